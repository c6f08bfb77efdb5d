// imaging_convert: a small command-line front end over the imaging library,
// so that a whole process of ours can be timed beside a peer's tool (djpeg,
// pngtopam, tifftopnm, giftopnm, pcxtoppm, pamtopnm, opj_decompress, cjpeg,
// ppmtogif, tiffcp). It is a measuring instrument, not a feature of the
// program.
//
//   imaging_convert [--to EXT] [--quality Q] [--tiff-compression C] FILE
//       loads FILE (the reader chosen by its extension, as the program does)
//       and writes it to standard output in the format of EXT: by default a
//       binary PPM ("P6"; "P4" for a one-bit picture), as the netpbm tools
//       write it. C is the TIFF writer's compression (0 none, 5 LZW).
//   imaging_convert --loads N [--pause S] FILE
//       loads FILE N times in this process into one image, as the viewer
//       loads its next picture (the last one given up by the load), writes
//       nothing, and prints the seconds of each load on standard error, one
//       line each: the wall time, then the processor time of all the
//       process's threads. The first is the load of a fresh process
//       (libraries already mapped), the others are warm; with --pause, the
//       process idles S seconds before each of them, as a viewer does while
//       its picture is looked at.
//   imaging_convert --saves N [--to EXT] [--quality Q] FILE
//       loads FILE once, writes it N times to standard output in the format
//       of EXT, and prints the seconds of each write on standard error.
//   With --index N before FILE, frame or page N of it is loaded (0 the
//   first), asked for as the viewer asks for a frame of an animation.
//   With NOBRIVO_BENCH_SMAPS=PATH in the environment, a conversion copies
//   the process's mappings (/proc/self/smaps) to PATH after its writes.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "bench/LoadClock.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/backends/Backends.h"
#include "rtl/FileUtils.h"
#include "rtl/TStream.h"

// The front end never opens a window. Defined here, the window system's
// backend is not taken from the platform library into this program, and
// with the link's --as-needed neither is SDL with the fifty libraries behind
// it, whose mapping would be most of a short process's time.
std::unique_ptr<TBackend> CreateSdlBackend(std::string* reason) {
  if (reason) *reason = "imaging_convert has no window system";
  return nullptr;
}

namespace {

int Usage() {
  std::fprintf(stderr, "usage: imaging_convert [--index N] [--to EXT] [--quality Q] [--tiff-compression C] FILE\n"
                       "       imaging_convert [--index N] --loads N [--pause S] FILE\n"
                       "       imaging_convert [--index N] --saves N [--to EXT] [--quality Q] FILE\n");
  return 2;
}

// With NOBRIVO_BENCH_SMAPS=FILE, the process's mappings as the system
// counts them (/proc/self/smaps) are copied to FILE while the picture is
// still held: what of the program, its libraries, stacks and heaps a short
// process keeps resident beside the picture.
void WriteMappings() {
  const char* to = std::getenv("NOBRIVO_BENCH_SMAPS");
  if (!to || !*to) return;
  std::FILE* in = std::fopen("/proc/self/smaps", "rb");
  std::FILE* out = std::fopen(to, "wb");
  // On the heap: on the stack it would deepen every conversion's (the
  // function is inlined), a page more of it resident in every measurement.
  std::vector<char> buffer(4096);
  for (size_t n; in && out && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
    std::fwrite(buffer.data(), 1, n, out);
  if (in) std::fclose(in);
  if (out) std::fclose(out);
}

// Whole pictures of any size: a measurement never moves to temporary files.
void KeepInMemory(TImagoIO& io) { io.IEBitmap()->MemoryThreshold = int64_t{1} << 40; }

// The frame or page asked for; 0, the first, when none is.
int32_t g_index = 0;

bool Load(TImagoIO& io, const std::string& file) {
  KeepInMemory(io);
  io.Params()->SetImageIndex(g_index);
  try {
    io.LoadFromFile(file);
  } catch (const std::exception& e) {
    // A file that cannot be opened, as the viewer reports it.
    std::fprintf(stderr, "imaging_convert: cannot load %s: %s\n", file.c_str(), e.what());
    return false;
  }
  if (io.Aborted() || io.IEBitmap()->Width() <= 0) {
    std::fprintf(stderr, "imaging_convert: cannot load %s%s%s\n", file.c_str(),
                 io.AbortReason().empty() ? "" : ": ", io.AbortReason().c_str());
    return false;
  }
  return true;
}

// As the viewer does: the picture is held while it is looked at, and the
// next load into the same image gives it up first.
int TimeLoads(int n, double pause, const std::string& file) {
  TImagoIO io(nullptr);
  for (int i = 0; i < n; ++i) {
    if (i > 0) bench::Idle(pause);
    const bench::TLoadClock clock;
    if (!Load(io, file)) return 1;
    clock.Print();
  }
  return 0;
}

int Convert(const std::string& file, const std::string& ext, int quality, int tiff_compression, int saves) {
  const int32_t type = FindFileTypeByExtension(ext);
  if (type == 0) {
    std::fprintf(stderr, "imaging_convert: no writer for \"%s\"\n", ext.c_str());
    return 2;
  }
  TImagoIO io(nullptr);
  if (!Load(io, file)) return 1;
  TIOParamsVals* p = io.Params();
  if (type == ieftPXM) {
    // The netpbm tools' output: colour as "P6", one bit as "P4".
    if (io.IEBitmap()->PixelFormat() == ieMono1) {
      p->BitsPerSample = p->SamplesPerPixel = 1;
    } else {
      if (io.IEBitmap()->PixelFormat() != ieRGB24) io.IEBitmap()->ConvertFormat(ieRGB24);
      p->BitsPerSample = 8;
      p->SamplesPerPixel = 3;
    }
  }
  if (quality > 0) p->JpegQuality = quality;
  if (tiff_compression >= 0) p->TiffCompression = static_cast<uint8_t>(tiff_compression);
  THandleStream out(::dup(STDOUT_FILENO));
  for (int i = 0; i < std::max(saves, 1); ++i) {
    // Timed only when asked: a plain conversion is itself what is timed.
    const auto t0 = saves > 0 ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    io.SaveToStream(&out, type);
    if (io.Aborted()) {
      std::fprintf(stderr, "imaging_convert: cannot write %s\n", ext.c_str());
      return 1;
    }
    if (saves > 0)
      std::fprintf(stderr, "%.6f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  WriteMappings();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string to = "ppm", file;
  int loads = 0, saves = 0, quality = 0, tiff_compression = -1;
  double pause = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--to" && i + 1 < argc) to = argv[++i];
    else if (a == "--quality" && i + 1 < argc) quality = std::atoi(argv[++i]);
    else if (a == "--tiff-compression" && i + 1 < argc) tiff_compression = std::atoi(argv[++i]);
    else if (a == "--loads" && i + 1 < argc) loads = std::atoi(argv[++i]);
    else if (a == "--saves" && i + 1 < argc) saves = std::atoi(argv[++i]);
    else if (a == "--pause" && i + 1 < argc) pause = std::atof(argv[++i]);
    else if (a == "--index" && i + 1 < argc) g_index = std::atoi(argv[++i]);
    else if (!a.empty() && a[0] != '-' && file.empty()) file = a;
    else return Usage();
  }
  if (file.empty()) return Usage();
  if (!to.empty() && to[0] != '.') to = "." + to;
  return loads > 0 ? TimeLoads(loads, pause, file) : Convert(file, to, quality, tiff_compression, saves);
}
