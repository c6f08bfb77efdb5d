// Libraries that only some roads need are opened by those roads, not by the
// loader: a process that loads a picture, on a worker as the program does,
// maps neither the crypto library (temporary storage) nor the font
// libraries (text); the first use of either maps it. This binary holds
// nothing else, so that no other test has opened them first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEFileBuffer.h"
#include "platform/DC.h"
#include "platform/Surface.h"
#include "platform/Text.h"
#include "tests/support/MappedLibraries.h"

namespace fs = std::filesystem;

namespace {

using test_maps::LibraryMapped;

const char* const kLibraries[] = {"libcrypto.so", "libfontconfig.so", "libfreetype.so"};

// Loads Path on a worker of the input/output component into Into.
void LoadOnAWorker(const fs::path& Path, TIEBitmap& Into) {
  TImagoIO io(nullptr);
  io.AttachIEBitmap(&Into);
  io.AsyncMode = true;
  io.LoadFromFile(Path.string());
  io.WaitThreads(false);
  ASSERT_FALSE(io.Aborted());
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
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

}  // namespace

TEST_F(LazyLibraries, LoadingASmallPictureMapsNoCryptoOrFontLibrary) {
  for (const char* lib : kLibraries) ASSERT_FALSE(LibraryMapped(lib)) << lib << " mapped at start";
  TIEBitmap picture;
  LoadOnAWorker(dir_ / "small.jpg", picture);
  EXPECT_EQ(picture.Width(), 8);
  // The worker's end releases the crypto library's thread state only if
  // the library is there: it must not have opened it to find out.
  for (const char* lib : kLibraries) EXPECT_FALSE(LibraryMapped(lib)) << lib << " mapped by a picture load";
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
