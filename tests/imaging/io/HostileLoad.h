// A load of a hostile file through the input/output component, with what it
// cost: its peak resident memory and temporary-file bytes above what was
// there before, its processor and wall time, and how often it read its
// data. The hostile-file tables and the field generator's runner share it.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/AVI.h"
#include "imaging/io/formats/Metafile.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Bitmap.h"
#include "platform/GdiHolders.h"
#include "platform/Metafile.h"
#include "tests/support/ResidentMemory.h"

// The address sanitizer's allocator keeps what a load freed; given back to
// the system before the next load, it is not counted as that load's own.
extern "C" void __sanitizer_purge_allocator() __attribute__((weak));

namespace hostile {

// ThreadSanitizer keeps shadow memory and history for every byte a load
// touches, several times its size, in the same resident figure: under it
// the load's own memory cannot be told apart, and only time, temporary bytes
// and outcomes are checked. The address sanitizer's shadow is an eighth of
// what is touched and stays within the allowance.
#if defined(__SANITIZE_THREAD__)
constexpr bool kResidentMemoryIsTheLoads = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool kResidentMemoryIsTheLoads = false;
#else
constexpr bool kResidentMemoryIsTheLoads = true;
#endif
#else
constexpr bool kResidentMemoryIsTheLoads = true;
#endif

// Bytes on disk of this process's open temporary image files (unlinked at
// creation, so only their descriptors find them).
inline int64_t TemporaryImageBytes() {
  int64_t total = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (ec || target.find("/IMG-") == std::string::npos) continue;
    struct stat st;
    if (::fstat(std::atoi(e.path().filename().c_str()), &st) == 0) total += int64_t{st.st_blocks} * 512;
  }
  return total;
}

struct Cost {
  bool aborted = false;
  std::string reason;
  TIEReason reason_value;   // the load's reason as a value
  int passes = 0;           // reads of the data from their start
  double file_reads = 0;    // bytes read, in lengths of the file
  int64_t peak_memory = 0;  // above the resident memory before the load
  int64_t temp_bytes = 0;
  double seconds = 0;       // wall time of the load
  double cpu_seconds = 0;   // processor time of the load, all threads
  int64_t picture_bytes = 0;  // of the picture a load that was not refused made
  // Of a metafile, the processor time of drawing its records once at the
  // size it was loaded at: what its records prove.
  double proven_seconds = 0;
};

// A memory stream that counts how often a reader begins to read it from its
// start a buffer's worth at a time (4 KB or more), as a coding library does
// each time it decodes the data; a reader's own look at a header reads less.
// It also counts every byte read, wherever from: a reader that reads its
// blocks at their offsets reads the file once over when it reads as many
// bytes as the file holds.
class TPassCountingStream : public TIEMemStream {
 public:
  using TIEMemStream::TIEMemStream;
  int64_t Read(void* Buffer, int64_t Count) override {
    if (Position() == 0 && Count >= 4096) ++passes;
    const int64_t got = TIEMemStream::Read(Buffer, Count);
    bytes_read += std::max<int64_t>(got, 0);
    return got;
  }
  int passes = 0;
  int64_t bytes_read = 0;
};

inline double ProcessorSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  const auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return s(u.ru_utime) + s(u.ru_stime);
}

inline int64_t PictureBytes(TIEBitmap* b) {
  if (!b || b->IsEmpty()) return 0;
  int64_t bytes = int64_t{b->Width()} * b->Height() * std::max<int32_t>(b->BitCount(), 1) / 8;
  if (b->HasAlphaChannel()) bytes += int64_t{b->Width()} * b->Height();
  return bytes;
}

// The AVI reader as the program uses it: its headers and index, then its
// first and last frames.
inline bool LoadAVI(TStream& Stream, TIEBitmap& Frame, std::string& Reason) {
  TIEAVIReader reader;
  if (!reader.Open(&Stream) || reader.FrameCount() == 0) {
    Reason = IEReasonText(reader.Refusal());
    return false;
  }
  bool aborted = false;
  TIEReason why;
  TIOProgressRec progress;
  progress.Aborting = &aborted;
  progress.RefusalReason = &why;
  for (const int32_t index : {int32_t{0}, reader.FrameCount() - 1})
    if (!reader.ReadFrame(index, &Frame, progress)) {
      Reason = IEReasonText(why);
      return false;
    }
  return true;
}

// The processor time of one playback of a metafile on a 32-bit memory DC
// of the size a load draws it at.
inline double MetafileDrawingSeconds(const std::vector<uint8_t>& file) {
  TMetafile metafile;
  int32_t w = -1, h = -1;
  if (!metafile.Load(file.data(), file.size()) || !MetafileTargetSize(metafile.Width(), metafile.Height(), w, h))
    return 0;
  BITMAPINFO bmi{};
  bmi.bmiHeader.biWidth = w;
  bmi.bmiHeader.biHeight = -h;
  bmi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const TOwnedGdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap) return 0;
  TMemoryDC dc(nullptr);
  TSelectedObject selected(dc, bitmap.get());
  const double start = ProcessorSeconds();
  metafile.Play(dc, TRect{0, 0, w, h});
  return ProcessorSeconds() - start;
}

// Type ieftAVI stands for the AVI reader, which has no place in the registry.
constexpr int32_t kAVI = -1000;

// Loads File as Type (image Index of a file of many), as the program does.
// Setup, when given, sets up the load (the raw-pixel reader takes its layout
// and image size from the caller). Rows of an image above MemoryThreshold
// bytes go to a temporary file, as a picture too large for memory would;
// -1 leaves the threshold the program's own (half the memory available).
// FromFile reads every kind from a file, as the program reads what it
// opens: a reader's many small reads then cost a call of the file each.
inline Cost Load(const std::vector<uint8_t>& file, int32_t type, const std::function<void(TImagoIO&)>& setup = nullptr,
                 int32_t index = 0, int64_t memory_threshold = 1 << 20, bool FromFile = false) {
  Cost c;
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->Params()->SetImageIndex(index);
  if (setup) setup(*io);
  if (memory_threshold >= 0) io->IEBitmap()->MemoryThreshold = memory_threshold;
  // Looked at once a percent: a reader of many blocks reports each.
  int32_t last_percent = -1;
  io->OnProgress = [&](TObject*, int32_t percent) {
    if (percent == last_percent) return;
    last_percent = percent;
    c.temp_bytes = std::max(c.temp_bytes, TemporaryImageBytes());
  };
  TPassCountingStream stream(file.data(), static_cast<int64_t>(file.size()));
  // Metafiles and videos are read from their files only.
  const bool metafile = type == ieftWMF || type == ieftEMF;
  const bool from_file = FromFile || metafile || type == ieftAVI;
  const std::string name =
      std::filesystem::temp_directory_path() /
      ("hostile-" + std::to_string(::getpid()) +
       (type == ieftWMF ? ".wmf" : type == kAVI || type == ieftAVI ? ".avi" : type == ieftEMF ? ".emf" : ".case"));
  if (from_file) std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                              static_cast<std::streamsize>(file.size()));
  TIEBitmap avi_frame;
  // Memory a former load freed is counted as free, not as what this one may
  // take without its resident figure growing.
  ::malloc_trim(0);
  if (__sanitizer_purge_allocator) __sanitizer_purge_allocator();
  const int64_t before = test_memory::ResidentBytes();
  test_memory::ResetPeakResident();
  const double cpu_start = ProcessorSeconds();
  const auto start = std::chrono::steady_clock::now();
  if (type == kAVI) {
    if (from_file) {
      TFileStream avi(name, fmOpenRead | fmShareDenyWrite);
      c.aborted = !LoadAVI(avi, avi_frame, c.reason);
    } else {
      c.aborted = !LoadAVI(stream, avi_frame, c.reason);
    }
  } else {
    if (metafile || type == ieftAVI)
      io->LoadFromFile(name);
    else if (from_file)
      io->LoadFromFileOfType(name, type);
    else
      io->LoadFromStreamOfType(&stream, type);
    c.aborted = io->Aborted();
    c.reason = io->AbortReason();
    c.reason_value = io->LoadOutcome().Reason;
  }
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.cpu_seconds = ProcessorSeconds() - cpu_start;
  c.peak_memory = std::max<int64_t>(0, test_memory::PeakResidentBytes() - before);
  c.temp_bytes = std::max(c.temp_bytes, TemporaryImageBytes());
  c.passes = stream.passes;
  c.file_reads = file.empty() ? 0 : static_cast<double>(stream.bytes_read) / static_cast<double>(file.size());
  // A picture read whole proves its bytes; a damaged one, shown flagged,
  // the rows its decoder gave of it; a refused one, nothing.
  if (!c.aborted) {
    c.picture_bytes = PictureBytes(type == kAVI ? &avi_frame : io->IEBitmap());
  } else if (type != kAVI && !io->IEBitmap()->IsEmpty()) {
    const int64_t rows = std::clamp<int64_t>(io->DecodedRows(), 0, io->IEBitmap()->Height());
    c.picture_bytes = PictureBytes(io->IEBitmap()) / io->IEBitmap()->Height() * rows;
  }
  if (from_file) std::filesystem::remove(name);
  if (metafile && !c.aborted) c.proven_seconds = MetafileDrawingSeconds(file);
  return c;
}

}  // namespace hostile
