// Every way a file can fail a reader or a writer, for every reader and
// writer, as the viewer meets them: by the file's name. Each load that gives
// no whole picture, and each save that writes no whole file, has a named
// reason; where the system's facts decide the reason (a missing file, a
// folder, a full disk), it is the one those facts bring about. The cuts
// and the damage are drawn from a seeded generator: `make test` runs a few
// of each (NOBRIVO_FAILURE_PLACES, 3 by default; NOBRIVO_FAILURE_SEED, 102),
// scripts/failure-table many.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AviTestSupport.h"
#include "RawSeeds.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ScratchDir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using R = TIECommonReason;

int32_t Setting(const char* Name, int32_t Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::atoi(v) : Default;
}

// A 24 x 16 picture of the program's own writer, as a file of Type.
Bytes Written(int32_t Type) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(24, 16, ieRGB24);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 24 * 3; ++x) io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  TMemoryStream out;
  io->SaveToStream(&out, Type);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return Bytes(b, b + out.Size());
}

// The files a reader reads, by the extensions the viewer opens them by: a
// sound one of each.
struct TReadable {
  const char* ext;
  std::function<Bytes()> sound;
};
std::vector<TReadable> Readables() {
  return {
      {".bmp", [] { return Written(ieftBMP); }},
      {".gif", [] { return Written(ieftGIF); }},
      {".jpg", [] { return Written(ieftJPEG); }},
      {".png", [] { return Written(ieftPNG); }},
      {".tif", [] { return Written(ieftTIFF); }},
      {".pcx", [] { return Written(ieftPCX); }},
      {".dcx", [] { return Written(ieftDCX); }},
      {".ico", [] { return Written(ieftICO); }},
      {".cur",
       [] {
         Bytes b = Written(ieftICO);
         b[2] = 2;  // the directory's kind: a cursor
         return b;
       }},
      {".tga", [] { return Written(ieftTGA); }},
      {".ppm", [] { return Written(ieftPXM); }},
      {".wbmp", [] { return Written(ieftWBMP); }},
      {".jp2", [] { return Written(ieftJP2); }},
      {".j2k", [] { return Written(ieftJ2K); }},
      {".avi", [] { return avi::RunLengthAVI(); }},
      {".raw", [] { return rawtest::RawSeedFiles()[0]; }},
      {".wmf", [] { return Bytes(); }},
      {".emf", [] { return Bytes(); }},
  };
}

void Put(const std::string& Path, const Bytes& File) {
  std::ofstream(Path, std::ios::binary)
      .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
}

// What a load of Path by its name came to; a file that does not open
// raises, and the outcome says why all the same.
TIELoadOutcome LoadByName(const std::string& Path) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  try {
    io->LoadFromFile(Path);
  } catch (const EStreamError&) {
    EXPECT_TRUE(io->Aborted()) << Path;
  }
  return io->LoadOutcome();
}

std::string Told(const TIELoadOutcome& O) {
  return "verdict " + std::to_string(static_cast<int>(O.Verdict)) + ", reason " + std::to_string(O.Reason.Format) +
         ":" + std::to_string(O.Reason.Code) + " \"" + IEReasonText(O.Reason) + "\"";
}

// An outcome without the whole picture names why.
void ExpectNamed(const TIELoadOutcome& O, const std::string& Case) {
  if (O.Verdict == TIELoadVerdict::Sound) return;
  EXPECT_TRUE(O.Reason.Given()) << Case << ": " << Told(O);
  EXPECT_FALSE(IEReasonText(O.Reason).empty()) << Case << ": " << Told(O);
  EXPECT_NE(O.Verdict, TIELoadVerdict::GivenUp) << Case << ": nobody gave it up";
}

void ExpectReason(const TIELoadOutcome& O, const TIEReason& Reason, const std::string& Case) {
  EXPECT_NE(O.Verdict, TIELoadVerdict::Sound) << Case;
  EXPECT_EQ(O.Reason, Reason) << Case << ": " << Told(O);
}

class FailureGenerator : public ::testing::Test {
 protected:
  test_files::TScratchDir dir_{"failure-generator"};
  std::mt19937 rng_{static_cast<uint32_t>(Setting("NOBRIVO_FAILURE_SEED", 102))};
  const int32_t places_ = Setting("NOBRIVO_FAILURE_PLACES", 3);
};

// The ways a file fails to open: it is missing, a folder, a pipe, not to be
// read, or gone between the choice of its name and its read.
TEST_F(FailureGenerator, AFileThatDoesNotOpenIsToldWhy) {
  for (const TReadable& r : Readables()) {
    const std::string base = dir_.Path(std::string("open") + (r.ext + 1));
    const std::string missing = base + "-missing" + r.ext;
    ExpectReason(LoadByName(missing), IECommonReason(R::FileMissing), missing);

    const std::string folder = base + "-folder" + r.ext;
    fs::create_directory(folder);
    ExpectReason(LoadByName(folder), IECommonReason(R::IsFolder), folder);

    const std::string fifo = base + "-fifo" + r.ext;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ExpectReason(LoadByName(fifo), IECommonReason(R::NotAFile), fifo);

    const std::string locked = base + "-locked" + r.ext;
    Put(locked, r.sound());
    {
      const test_faults::TUnreadableFile unreadable(locked);
      ExpectReason(LoadByName(locked), IECommonReason(R::NoReadPermission), locked);
    }

    // Told by its name, then gone.
    const std::string gone = base + "-gone" + r.ext;
    Put(gone, r.sound());
    const TImagoIO::TNameRoute route = TImagoIO::RouteOfName(gone);
    fs::remove(gone);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    try {
      io->LoadFromRoute(route);
    } catch (const EStreamError&) {
    }
    ExpectReason(io->LoadOutcome(), IECommonReason(R::FileMissing), gone);

    const std::string empty = base + "-empty" + r.ext;
    Put(empty, {});
    ExpectReason(LoadByName(empty), IECommonReason(R::EmptyFile), empty);
  }
}

// A file cut anywhere, damaged anywhere, made smaller while it is read, of
// noise, or of another format under the name of this one: whatever its
// reader makes of it, a load without the whole picture names its reason.
TEST_F(FailureGenerator, AFileThatDoesNotReadIsToldWhy) {
  const Bytes png = Written(ieftPNG);
  for (const TReadable& r : Readables()) {
    const Bytes sound = r.sound();
    const std::string base = dir_.Path(std::string("read") + (r.ext + 1));
    if (!sound.empty()) {
      const std::string whole = base + r.ext;
      Put(whole, sound);
      EXPECT_EQ(LoadByName(whole).Verdict, TIELoadVerdict::Sound) << whole << " as written";
    }
    // Cut at every place of its first bytes, where a reader reads its
    // header: a file cut in its header ends early, whatever it is.
    for (size_t at = 1; at < std::min<size_t>(sound.size(), 48); ++at) {
      const std::string cut = base + "-head" + std::to_string(at) + r.ext;
      Put(cut, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(at)));
      ExpectNamed(LoadByName(cut), cut);
    }
    for (int32_t k = 0; k < places_ && sound.size() > 1; ++k) {
      const size_t at = 1 + rng_() % (sound.size() - 1);
      const std::string cut = base + "-cut" + std::to_string(at) + r.ext;
      Put(cut, Bytes(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(at)));
      ExpectNamed(LoadByName(cut), cut);

      Bytes damaged = sound;
      const size_t flips = 1 + rng_() % 4;
      std::string where;
      for (size_t i = 0; i < flips; ++i) {
        const size_t place = rng_() % damaged.size();
        damaged[place] = static_cast<uint8_t>(rng_());
        where += "-" + std::to_string(place);
      }
      const std::string hurt = base + "-damaged" + where + r.ext;
      Put(hurt, damaged);
      ExpectNamed(LoadByName(hurt), hurt);

      // Made smaller after the viewer opened it, before its reader ran.
      const std::string shrinking = base + "-shrinking" + std::to_string(at) + r.ext;
      Put(shrinking, sound);
      const TImagoIO::TNameRoute route = TImagoIO::RouteOfName(shrinking);
      if (route.ReadsThroughStream()) {
        TFileStream file(shrinking, fmOpenRead | fmShareDenyWrite);
        ASSERT_EQ(::truncate(shrinking.c_str(), static_cast<off_t>(at)), 0);
        TOwned<TImagoIO> io(new TImagoIO(nullptr));
        io->LoadFromFileStream(&file, route);
        ExpectNamed(io->LoadOutcome(), shrinking);
      }
    }
    Bytes noise(600);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(rng_());
    const std::string noisy = base + "-noise" + r.ext;
    Put(noisy, noise);
    ExpectNamed(LoadByName(noisy), noisy);

    const std::string other = base + "-png" + r.ext;
    Put(other, png);
    const TIELoadOutcome o = LoadByName(other);
    ExpectNamed(o, other);
    // A reader of its own format's files says what the data show.
    if (std::string(r.ext) != ".png" && FindFormatInfoByExtension(r.ext) &&
        FindFormatHandler(FindFormatInfoByExtension(r.ext)->TypeId) &&
        FindFormatHandler(FindFormatInfoByExtension(r.ext)->TypeId)->Read)
      EXPECT_EQ(o.Reason, IECommonReason(R::OtherFormat, ieftPNG, FindFormatInfoByExtension(r.ext)->TypeId))
          << other << ": " << Told(o);
  }
  // A name of no format the viewer reads.
  const std::string unknown = dir_.Path("picture.xyz");
  Put(unknown, png);
  ExpectReason(LoadByName(unknown), IECommonReason(R::NoFormatOfName), unknown);
}

// The extensions the viewer saves by, a writer each.
const char* const kWritten[] = {".bmp", ".gif", ".jpg", ".png", ".tif", ".pcx", ".dcx", ".ico",
                                ".tga", ".ppm", ".wbmp", ".jp2", ".j2k", ".ps", ".pdf"};

// What a save of a W x H picture under Path came to; a file that cannot be
// made raises, and the outcome says why all the same.
TIESaveOutcome SaveByName(const std::string& Path, int32_t W = 24, int32_t H = 16) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  if (W > 0 && H > 0) {
    io->IEBitmap()->Allocate(W, H, ieRGB24);
    io->IEBitmap()->Fill(0x336699);
  }
  try {
    io->SaveToFile(Path);
  } catch (const EStreamError&) {
    EXPECT_TRUE(io->Aborted()) << Path;
  }
  return io->SaveOutcome();
}

std::string Told(const TIESaveOutcome& O) {
  return "verdict " + std::to_string(static_cast<int>(O.Verdict)) + ", reason " + std::to_string(O.Reason.Format) +
         ":" + std::to_string(O.Reason.Code) + " \"" + IEReasonText(O.Reason) + "\"";
}

void ExpectRefused(const TIESaveOutcome& O, const TIEReason& Reason, const std::string& Case) {
  EXPECT_EQ(O.Verdict, TIESaveVerdict::Refused) << Case;
  EXPECT_EQ(O.Reason, Reason) << Case << ": " << Told(O);
}

// The ways a save fails in the system's hands: a full disk, a disk that
// takes no file of its size, a folder that takes no new file, a folder that
// is not there, a name that is a folder.
TEST_F(FailureGenerator, ASaveTheSystemRefusesIsToldWhy) {
  for (const char* ext : kWritten) {
    const std::string name = std::string("picture") + ext;
    // The device every write to fails as on a full disk: the writer's type
    // is chosen here, the device's name having no extension.
    {
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->IEBitmap()->Allocate(24, 16, ieRGB24);
      io->IEBitmap()->Fill(0x336699);
      const TIOFormatEntry* e = FindFormatInfoByExtension(ext);
      ASSERT_TRUE(e) << ext;
      io->SaveFormatToFile(e->TypeId, "/dev/full");
      ExpectRefused(io->SaveOutcome(), IECommonReason(R::DiskFull), std::string("/dev/full as ") + ext);
    }
    {
      const test_faults::TFullDisk disk(16);
      ExpectRefused(SaveByName(dir_.Path("small-" + name)), IECommonReason(R::FileTooLargeForDisk),
                    std::string("a disk of 16 bytes, ") + ext);
    }
    const std::string locked = dir_.Path(std::string("locked") + (ext + 1));
    fs::create_directory(locked);
    {
      const test_faults::TReadOnlyFolder folder(locked);
      ExpectRefused(SaveByName(locked + "/" + name), IECommonReason(R::NoWritePermission), locked);
    }
    ExpectRefused(SaveByName(dir_.Path("none/" + name)), IECommonReason(R::FolderMissing), "no folder");
    const std::string folder = dir_.Path(std::string("folder") + ext);
    fs::create_directory(folder);
    ExpectRefused(SaveByName(folder), IECommonReason(R::IsFolder), folder);
    ExpectRefused(SaveByName(dir_.Path("empty-" + name), 0, 0), IECommonReason(R::NothingToSave),
                  std::string("an empty picture as ") + ext);
  }
  ExpectRefused(SaveByName(dir_.Path("picture.xyz")), IECommonReason(R::NoFormatToSave), "picture.xyz");
}

// A stream that takes its first Room bytes and no more, as a device that
// fills up without saying why.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t n = std::max<int64_t>(0, std::min(Count, room_ - Position()));
    return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
  }

 private:
  int64_t room_;
};

// A stream that takes part of a file at any place: every writer's save is
// refused, for the system's reason or its own, never reported written.
TEST_F(FailureGenerator, AWriterWhoseStreamFillsUpIsToldWhy) {
  for (const char* ext : kWritten) {
    const TIOFormatEntry* e = FindFormatInfoByExtension(ext);
    ASSERT_TRUE(e) << ext;
    const int64_t size = static_cast<int64_t>(Written(e->TypeId).size());
    for (int32_t k = 0; k < places_; ++k) {
      const int64_t room = static_cast<int64_t>(rng_() % static_cast<uint32_t>(size));
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->IEBitmap()->Allocate(24, 16, ieRGB24);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 24 * 3; ++x) io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
      TShortStream out(room);
      io->SaveToStream(&out, e->TypeId);
      const TIESaveOutcome& o = io->SaveOutcome();
      EXPECT_EQ(o.Verdict, TIESaveVerdict::Refused) << ext << " into " << room << " of " << size << " bytes";
      EXPECT_TRUE(o.Reason.Given()) << ext << " into " << room << " bytes: " << Told(o);
    }
  }
}

// A stream that takes its first Room bytes, then refuses every write as a
// full disk does, saying so.
class TRefusingStream : public TMemoryStream {
 public:
  explicit TRefusingStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    const int64_t n = std::max<int64_t>(0, std::min(Count, room_ - Position()));
    if (n < Count) {
      if (n > 0) TMemoryStream::Write(Buffer, n);
      throw EWriteError("Stream write error: no space left on device", ENOSPC);
    }
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  int64_t room_;
};

// A disk that fills up at any byte of a file: every writer, and the TIFF
// writer in each of its codings (the fax codings a black-and-white page
// takes among them), is refused for the full disk, told as the system's
// refusal, whatever the writer made of the failed write.
TEST_F(FailureGenerator, AWriterWhoseDiskFillsUpIsToldTheDiskIsFull) {
  struct TWriterCase {
    const char* ext;
    int32_t tiffCompression;
    bool mono;
  };
  std::vector<TWriterCase> cases;
  for (const char* ext : kWritten) cases.push_back({ext, 0, false});
  for (int32_t c : {1, 2, 3, 4}) cases.push_back({".tif", c, true});
  for (int32_t c : {5, 6, 7, 8}) cases.push_back({".tif", c, false});
  for (const TWriterCase& w : cases) {
    const TIOFormatEntry* e = FindFormatInfoByExtension(w.ext);
    ASSERT_TRUE(e) << w.ext;
    const auto save = [&](TStream& Out) {
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->IEBitmap()->Allocate(24, 16, w.mono ? ieMono1 : ieRGB24);
      for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < io->IEBitmap()->RowLen(); ++x)
          io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
      io->Params()->TiffCompression = static_cast<uint8_t>(w.tiffCompression);
      io->SaveToStream(&Out, e->TypeId);
      return io->SaveOutcome();
    };
    TMemoryStream whole;
    ASSERT_EQ(save(whole).Verdict, TIESaveVerdict::Saved) << w.ext << " " << w.tiffCompression;
    for (int32_t k = 0; k < places_ + 1; ++k) {
      // The first place is the file's first byte.
      const int64_t room = k == 0 ? 0 : static_cast<int64_t>(rng_() % static_cast<uint32_t>(whole.Size()));
      TRefusingStream out(room);
      const TIESaveOutcome o = save(out);
      const std::string place = std::string(w.ext) + " coding " + std::to_string(w.tiffCompression) + " refused at " +
                                std::to_string(room) + " of " + std::to_string(whole.Size());
      ExpectRefused(o, IECommonReason(R::DiskFull), place);
      EXPECT_TRUE(o.WriteRefused) << place;
    }
  }
}

}  // namespace
