// Libraries that only some roads need are opened by those roads, not by the
// loader: a process that loads a JPEG picture, on a worker as the program
// does, maps neither the crypto library (temporary storage), the font
// libraries (text), libpng (PNG files) nor zlib (deflate data); the first
// use of each maps it, and where one cannot be opened its road refuses with
// the reason (a PNG file's data inflate through our own decoder, and need
// no library). This binary holds nothing else, so that no other test has
// opened them first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEFileBuffer.h"
#include "platform/DC.h"
#include "platform/Surface.h"
#include "platform/Text.h"
#include "tests/support/Command.h"
#include "tests/support/MappedLibraries.h"

namespace fs = std::filesystem;

namespace {

using test_maps::LibraryMapped;

const char* const kLibraries[] = {"libcrypto.so", "libfontconfig.so", "libfreetype.so", "libpng16.so", "libz.so"};

// Both files hold the same 2 x 2 picture: red, green / blue, white.
// A PNG file, its data deflated by zlib.
const std::vector<uint8_t> kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0xFD, 0xD4, 0x9A,
    0x73, 0x00, 0x00, 0x00, 0x12, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xC0,
    0x00, 0xC2, 0x0C, 0xFF, 0x81, 0x00, 0x00, 0x1F, 0xEE, 0x05, 0xFB, 0xF1, 0xAB, 0xBA, 0x77, 0x00,
    0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
// A text chunk, which the PNG reader leaves to libpng: put after the header
// chunk of the file above (at byte 33), the file needs libpng.
const std::vector<uint8_t> kTextChunk = {0x00, 0x00, 0x00, 0x03, 0x74, 0x45, 0x58, 0x74,
                                         0x61, 0x00, 0x62, 0xDC, 0x49, 0xA2, 0x3B};
// A little-endian TIFF page of one RGB strip, compression 8 (deflate).
const std::vector<uint8_t> kDeflateTiff = {
    0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00,
    0x00, 0x00, 0x02, 0x01, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x86, 0x00, 0x00, 0x00, 0x03, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x11, 0x01, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x8C, 0x00,
    0x00, 0x00, 0x15, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x16, 0x01,
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x17, 0x01, 0x04, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x1C, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x78, 0xDA, 0xFB, 0xCF,
    0xC0, 0xC0, 0xF0, 0x1F, 0x84, 0x81, 0x00, 0x00, 0x1D, 0xEE, 0x05, 0xFB};
// Its rows as the bitmap holds them (blue, green, red).
const std::vector<uint8_t> kRows[2] = {{0, 0, 255, 0, 255, 0}, {255, 0, 0, 255, 255, 255}};

// Loads Path on a worker of the input/output component into Into.
void LoadOnAWorker(const fs::path& Path, TIEBitmap& Into) {
  TImagoIO io(nullptr);
  io.AttachIEBitmap(&Into);
  io.AsyncMode = true;
  io.LoadFromFile(Path.string());
  io.WaitThreads(false);
  ASSERT_FALSE(io.Aborted()) << io.AbortReason();
}

void Write(const fs::path& Path, const std::vector<uint8_t>& Bytes) {
  std::ofstream(Path, std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                               static_cast<std::streamsize>(Bytes.size()));
}

class LazyLibraries : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("nbv-lazylibs-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    TImagoIO io(nullptr);
    io.IEBitmap()->Allocate(8, 8, ieRGB24);
    for (int32_t y = 0; y < 8; ++y) {
      uint8_t* row = io.IEBitmap()->GetScanline(y);
      for (int32_t i = 0; i < 24; ++i) row[i] = static_cast<uint8_t>(i * 10 + y * 30);
    }
    io.SaveToFile((dir_ / "small.jpg").string());
    ASSERT_FALSE(io.Aborted());
    Write(dir_ / "small.png", kPng);
    std::vector<uint8_t> text = kPng;
    text.insert(text.begin() + 33, kTextChunk.begin(), kTextChunk.end());
    Write(dir_ / "text.png", text);
    Write(dir_ / "deflate.tif", kDeflateTiff);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST_F(LazyLibraries, LoadingASmallJpegMapsNoLibraryThatOnlyOtherRoadsNeed) {
  for (const char* lib : kLibraries) ASSERT_FALSE(LibraryMapped(lib)) << lib << " mapped at start";
  TIEBitmap picture;
  LoadOnAWorker(dir_ / "small.jpg", picture);
  EXPECT_EQ(picture.Width(), 8);
  // The worker's end releases the crypto library's thread state only if
  // the library is there: it must not have opened it to find out.
  for (const char* lib : kLibraries) EXPECT_FALSE(LibraryMapped(lib)) << lib << " mapped by a picture load";
}

// In this order: zlib alone does not bring libpng, a PNG file of the usual
// chunks does not need it, one with a text before its data does. Deflate
// data inflate through our own decoder.
TEST_F(LazyLibraries, EachCodecLibraryIsMappedByTheFirstFileThatNeedsIt) {
  ASSERT_FALSE(LibraryMapped("libz.so") || LibraryMapped("libpng16.so"))
      << "mapped at start";
  const struct {
    const char* file;
    bool zlib, libpng;  // mapped after it
  } loads[] = {{"deflate.tif", true, false}, {"small.png", true, false}, {"text.png", true, true}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.file);
    TIEBitmap picture;
    LoadOnAWorker(dir_ / load.file, picture);
    ASSERT_EQ(picture.Width(), 2);
    ASSERT_EQ(picture.Height(), 2);
    for (int32_t y = 0; y < 2; ++y)
      EXPECT_EQ(std::vector<uint8_t>(picture.GetScanline(y), picture.GetScanline(y) + 6), kRows[y]) << y;
    EXPECT_EQ(LibraryMapped("libz.so"), load.zlib);
    EXPECT_EQ(LibraryMapped("libpng16.so"), load.libpng);
  }
}

// Run by the test below, with a library of no codec's functions in front of
// the loader under the names of libpng and zlib.
TEST_F(LazyLibraries, StandInChild) {
  if (!std::getenv("NOBRIVO_STAND_IN_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
  const struct {
    const char* road;
    TIEReason reason;  // the refusal's, naming the library; not given: the road works
  } roads[] = {{"text.png", PNGReason(TPngReason::LibraryMissing)},
               {"small.png", {}},
               {"deflate.tif", TIFFReason(TTiffReason::LibraryMissing)},
               {"saved.png", PNGReason(TPngReason::LibraryMissing)},
               {"small.jpg", {}}};
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    TImagoIO io(nullptr);
    const bool save = std::string(r.road).starts_with("saved");
    if (save) {
      io.IEBitmap()->Allocate(4, 4, ieRGB24);
      io.SaveToFile((dir_ / r.road).string());
    } else {
      io.LoadFromFile((dir_ / r.road).string());
    }
    EXPECT_EQ(io.Aborted(), r.reason.Given()) << io.AbortReason();
    // A save has no load outcome: it tells its reason in words.
    if (save)
      EXPECT_EQ(io.AbortReason(), IEReasonText(r.reason));
    else
      EXPECT_EQ(io.LoadOutcome().Reason, r.reason) << io.AbortReason();
  }
  std::printf("roads done\n");
}

TEST_F(LazyLibraries, ARoadWhoseLibraryCannotBeUsedRefusesItsWorkAndSaysWhy) {
  for (const char* name : {"libpng16.so.16", "libz.so.1"})
    fs::copy_file(TEST_STAND_IN_LIBRARY, dir_ / name, fs::copy_options::overwrite_existing);
  const test_command::TCommandRun r =
      test_command::Run("LD_LIBRARY_PATH='" + dir_.string() + "' NOBRIVO_STAND_IN_CHILD=1 '" +
                        test_command::SelfPath() + "' --gtest_filter=LazyLibraries.StandInChild");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("roads done"), std::string::npos) << r.Output;
}

TEST_F(LazyLibraries, TextAndTemporaryStorageMapTheirLibrariesWhenFirstUsed) {
  {
    Surface surface(40, 20);
    HDC dc = CreateSurfaceDC(&surface, TPoint{0, 0}, static_cast<const Region*>(nullptr));
    TSize size{};
    ASSERT_TRUE(GetTextExtentPoint32(dc, "Wg", 2, &size));
    EXPECT_GT(size.cx, 0) << "the default face measures";
    DeleteDC(dc);
  }
  EXPECT_TRUE(LibraryMapped("libfontconfig.so"));
  EXPECT_TRUE(LibraryMapped("libfreetype.so"));

  TIEFileBuffer storage;
  ASSERT_TRUE(storage.AllocateFile("IMG", 4096));
  EXPECT_TRUE(LibraryMapped("libcrypto.so"));
  // With the library in, a worker's end releases its thread state.
  TIEBitmap picture;
  LoadOnAWorker(dir_ / "small.jpg", picture);
  EXPECT_EQ(picture.Width(), 8);
}
