// The file an open road works on: the format its extension names, whether a
// plain read goes through the open file or by the name, and the file opened
// once, at the first read, and held for the road's later reads even when the
// name comes to stand for another file meanwhile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/TFileBeingOpened.h"
#include "imaging/io/IEIOTypes.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ScratchDir.h"

namespace {

void WriteText(const std::string& Name, const std::string& Text) {
  std::ofstream(Name, std::ios::binary | std::ios::trunc) << Text;
}

std::string ReadAll(TStream& S) {
  std::string text(static_cast<size_t>(S.Size()), '\0');
  S.SetPosition(0);
  S.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  return text;
}

}  // namespace

TEST(FileBeingOpened, TheExtensionTellsTheFormatAndTheWayOfThePlainRead) {
  struct Case {
    const char* name;
    int32_t type;
    bool through_stream;
  };
  const Case cases[] = {
      {"/pics/photo.jpg", ieftJPEG, true},
      {"/pics/PHOTO.JPG", ieftJPEG, true},
      {"/pics/scan.bmp", ieftBMP, true},
      // Metafiles and web addresses are read by their names.
      {"/pics/drawing.wmf", ieftWMF, false},
      {"https://example.org/photo.jpg", ieftJPEG, false},
      // No reader takes these: the load by the name fails as on any file.
      {"/pics/notes.txt", ieftUnknown, false},
      {"/pics/no-extension", ieftUnknown, false},
  };
  for (const Case& c : cases) {
    const TFileBeingOpened file(c.name);
    EXPECT_EQ(file.Name(), c.name);
    EXPECT_EQ(file.Type(), c.type) << c.name;
    EXPECT_EQ(file.ReadThroughStream(), c.through_stream) << c.name;
  }
}

TEST(FileBeingOpened, TheFileOpenedAtTheFirstReadIsHeldForTheLaterOnes) {
  const test_files::TScratchDir dir("nobrivo-file-opened");
  const std::string name = dir.Path("picture.bmp");
  WriteText(name, "first");
  TFileBeingOpened file(name);
  // Not opened yet: the size is the file system's, as it is now.
  EXPECT_EQ(file.Size(), 5);
  WriteText(name, "grown longer");
  EXPECT_EQ(file.Size(), 12);

  TFileStream& stream = file.Stream();
  EXPECT_EQ(ReadAll(stream), "grown longer");
  // The name now stands for another file: the road keeps reading the one it
  // opened, and its size.
  std::filesystem::remove(name);
  WriteText(name, "another");
  EXPECT_EQ(&file.Stream(), &stream);
  EXPECT_EQ(file.StreamIfOpens(), &stream);
  EXPECT_EQ(file.Size(), 12);
  EXPECT_EQ(ReadAll(file.Stream()), "grown longer");
}

TEST(FileBeingOpened, AFileThatCannotBeOpenedRaisesOrGivesNoStream) {
  const test_files::TScratchDir dir("nobrivo-file-opened");
  for (const std::string& name : {dir.Path("missing.bmp"), dir.Dir().string()}) {
    TFileBeingOpened file(name);
    EXPECT_LE(file.Size(), 0) << name;
    EXPECT_EQ(file.StreamIfOpens(), nullptr) << name;
    EXPECT_THROW(file.Stream(), EFOpenError) << name;
  }
  // A file that appears later opens at the next read.
  const std::string late = dir.Path("late.bmp");
  TFileBeingOpened file(late);
  EXPECT_EQ(file.StreamIfOpens(), nullptr);
  WriteText(late, "here");
  ASSERT_NE(file.StreamIfOpens(), nullptr);
  EXPECT_EQ(ReadAll(file.Stream()), "here");
}

// Why a file does not open, told by what the system said: each way a name
// fails to be a file the road can read, and the road's own file, open once
// it opened.
TEST(FileBeingOpened, OpenTellsWhyAFileDoesNotOpen) {
  const test_files::TScratchDir dir("nobrivo-file-opened");
  const std::string plain = dir.Path("plain.bmp"), pipe = dir.Path("pipe.bmp"), loop = dir.Path("loop.bmp");
  WriteText(plain, "bytes");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(dir.Path("pipe.txt").c_str(), 0600), 0);
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  std::filesystem::create_directory(dir.Path("folder.bmp"));
  const struct {
    std::string name;
    TOpenFailure failure;
    int system_error;
  } cases[] = {
      {plain, TOpenFailure::kNone, 0},
      {dir.Path("missing.bmp"), TOpenFailure::kMissing, ENOENT},
      {dir.Path("no-folder/x.bmp"), TOpenFailure::kNoFolder, ENOENT},
      {plain + "/x.bmp", TOpenFailure::kNoFolder, ENOTDIR},
      {dir.Path("folder.bmp"), TOpenFailure::kFolder, EISDIR},
      {pipe, TOpenFailure::kNotAFile, kNotRegularFileError},
      {"/dev/null", TOpenFailure::kNotAFile, kNotRegularFileError},
      // Names no reader takes are opened all the same.
      {dir.Path("pipe.txt"), TOpenFailure::kNotAFile, kNotRegularFileError},
      {loop, TOpenFailure::kOther, ELOOP},
      // A web address is fetched by its load, not opened here.
      {"https://example.org/photo.jpg", TOpenFailure::kNone, 0},
  };
  for (const auto& c : cases) {
    TFileBeingOpened file(c.name);
    EXPECT_EQ(file.Open(), c.failure) << c.name;
    EXPECT_EQ(file.Failure(), c.failure) << c.name;
    EXPECT_EQ(file.SystemError(), c.system_error) << c.name;
  }
  // Opened, the file is the one the road reads.
  TFileBeingOpened opened(plain);
  ASSERT_EQ(opened.Open(), TOpenFailure::kNone);
  std::filesystem::remove(plain);
  EXPECT_EQ(ReadAll(opened.Stream()), "bytes");
  // A file the system will not let this user read.
  WriteText(plain, "bytes");
  TFileBeingOpened locked(plain);
  {
    const test_faults::TUnreadableFile unreadable(plain);
    EXPECT_EQ(locked.Open(), TOpenFailure::kNoPermission);
    EXPECT_EQ(locked.SystemError(), EACCES);
  }
  // It opens once the system lets it.
  EXPECT_EQ(locked.Open(), TOpenFailure::kNone);
  EXPECT_EQ(ReadAll(locked.Stream()), "bytes");
}
