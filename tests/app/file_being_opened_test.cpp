// The file an open road works on: the format its extension names, whether a
// plain read goes through the open file or by the name, and the file opened
// once, at the first read, and held for the road's later reads even when the
// name comes to stand for another file meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/TFileBeingOpened.h"
#include "imaging/io/IEIOTypes.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"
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
