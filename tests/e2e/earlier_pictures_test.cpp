// A save writes the picture being saved and nothing of the pictures opened
// before it. Pictures of telling kinds are opened first (a transparent GIF
// placed on a larger screen with a delay and a background, a grey run-length
// Targa, an OS/2 bitmap, an LZW palette TIFF, a grey progressive JPEG, an
// interlaced PNG with a background colour, an uncompressed PCX, a grey
// JPEG-2000 file); then a picture is opened and saved in every format the
// save dialog writes, all through the main window's roads. Each file must
// hold the bytes the same save gives in a program that opened nothing else.
// Nor does a save of the picture in one format change what a later save of
// it in another writes.

#include "tests/e2e/ProgramTestSupport.h"
#include "tests/imaging/io/GifTestSupport.h"

#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/view/TfIOPreviews.h"
#include "rtl/FileUtils.h"
#include "ui/TCheckBox.h"

namespace {

// The formats of the save dialog's list, each saved as the picture is.
const char* const kFormats[] = {"bmp", "png", "tga", "gif", "tif", "pcx", "dcx", "ppm",
                                "pgm", "pbm", "jpg", "jp2", "j2k", "wbmp", "ico"};

class EarlierPicturesTest : public ProgramTest {
 protected:
  std::string Pic(const std::string& Name) const { return dir_ + "/pics/" + Name; }

  // A new run of the program.
  void Restart() {
    StopPlatform();
    StartPlatform();
    StartProgram();
    saveDialog_ = frmMain->SaveDialogExecute;
  }

  // Saved from the toolbar's save item through the save dialog: the name
  // typed, the Advanced button, Choose run on the parameter dialog before
  // its OK, then Save.
  void SaveThroughAdvanced(const std::string& Path, const std::function<void(TfIOPreviews*)>& Choose) {
    frmMain->SaveDialogExecute = saveDialog_;
    WithSteps(StepsThroughAdvanced(Path,
                                   [&](TfIOPreviews* form) {
                                     Choose(form);
                                     ClickCentre(form->Button1);
                                   }),
              [&] { ClickItem(frmMain->btnSave); });
  }

  // A user's pick of an item of a list.
  static void Pick(TComboBox* Box, int32_t Item) {
    Box->SetItemIndex(Item);
    if (Box->OnChange) Box->OnChange(Box);
  }

  TFileNameDialog saveDialog_;

  // Opened from the toolbar's open item, through the open road.
  void Open(const std::string& Path) {
    UseFileDialogs(Path, Path);
    ClickItem(frmMain->btnLoad);
    ASSERT_EQ(frmMain->Caption(), std::string(kTitle) + " - [" + ExtractFileName(Path) + "]") << Path;
  }

  // Saved from the toolbar's save item in each format, in the list's order
  // or the other way round: the files' bytes in the list's order.
  std::vector<std::string> SaveInEveryFormat(const std::string& Stem, bool Backwards = false) {
    std::vector<std::string> files(std::size(kFormats));
    for (size_t k = 0; k < std::size(kFormats); ++k) {
      const size_t i = Backwards ? std::size(kFormats) - 1 - k : k;
      const char* ext = kFormats[i];
      const std::string out = dir_ + "/out/" + Stem + "." + ext;
      UseFileDialogs(out, out);
      ClickItem(frmMain->btnSave);
      files[i] = ReadFileBytes(out);
      EXPECT_FALSE(files[i].empty()) << out << " was not written";
    }
    return files;
  }
};

TEST_F(EarlierPicturesTest, ASaveHoldsNothingOfThePicturesOpenedBefore) {
  // The GIF of four entries, red the transparent one, its 30 x 20 frame at
  // 3, 2 of a 40 x 30 screen, a delay and a background of its own.
  gif::File transparent;
  transparent.width = 40;
  transparent.height = 30;
  transparent.global = {0xFF0000, 0x1EC8C8, 0xFAF014, 0x0A0A5A};
  transparent.background = 2;
  gif::Frame frame;
  frame.left = 3;
  frame.top = 2;
  frame.width = 30;
  frame.height = 20;
  frame.bits = 2;
  for (int i = 0; i < 30 * 20; ++i) frame.indexes.push_back(static_cast<uint8_t>(i / 7 % 4));
  frame.control = gif::Control(1, 0, 50);
  transparent.frames = {frame};
  const std::vector<uint8_t> gif_bytes = gif::Build(transparent);
  std::ofstream(Pic("transparent.gif"), std::ios::binary)
      .write(reinterpret_cast<const char*>(gif_bytes.data()), std::streamsize(gif_bytes.size()));

  // ImageMagick's pictures: the options, and the coder the file is
  // written with where its name does not choose it.
  struct TMade {
    const char* file;
    const char* options;
    const char* coder;
  };
  const TMade earlier[] = {
      {"grey.tga", "gradient:black-white -type Grayscale -compress RLE", ""},
      {"os2.bmp", "plasma:fractal -seed 3", "BMP2:"},
      {"palette.tif", "plasma:fractal -seed 4 -colors 16 -compress LZW", ""},
      {"grey.jpg", "plasma:fractal -seed 5 -colorspace Gray -interlace Plane", ""},
      {"background.png", "plasma:fractal -seed 6 -interlace PNG -background '#FF8000'", "PNG24:"},
      {"plain.pcx", "plasma:fractal -seed 7 -compress None", ""},
      {"grey.jp2", "plasma:fractal -seed 8 -colorspace Gray", ""},
  };
  // The pictures saved: the opaque two-colour PNG of the report, and a
  // palette of 200 colours in a run-length bitmap.
  const TMade saved[] = {
      {"two.png", "'xc:rgb(200,30,30)' -size 19x24 'xc:rgb(30,200,200)' +append", ""},
      {"palette.bmp", "plasma:fractal -seed 9 -colors 200 -type Palette", "BMP3:"},
  };
  if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const auto make = [this](const TMade& m) {
    const std::string size = std::string(m.file) == "two.png" ? "18x24" : "37x24";
    std::system(("/usr/bin/convert -size " + size + " " + m.options + " '" + m.coder + Pic(m.file) + "'").c_str());
    ASSERT_TRUE(fs::exists(Pic(m.file))) << m.file;
  };
  for (const TMade& m : earlier) make(m);
  for (const TMade& m : saved) make(m);
  fs::create_directory(dir_ + "/out");

  std::vector<std::string> before = {"transparent.gif"};
  for (const auto& e : earlier) before.push_back(e.file);
  for (const auto& s : saved) {
    SCOPED_TRACE(s.file);
    Restart();
    Open(Pic(s.file));
    const std::vector<std::string> fresh = SaveInEveryFormat(std::string("fresh-") + s.file);
    for (const std::string& first : before) {
      SCOPED_TRACE("after " + first);
      Restart();
      Open(Pic(first));
      Open(Pic(s.file));
      const std::vector<std::string> after = SaveInEveryFormat(first + "-" + s.file);
      for (size_t i = 0; i < std::size(kFormats); ++i)
        EXPECT_TRUE(after[i] == fresh[i]) << "saved as " << kFormats[i] << ", the file differs";
    }
  }

  // The report's case read back: the two colours, both opaque.
  TOwned<TImagoIO> back(new TImagoIO(nullptr));
  back->LoadFromFile(dir_ + "/out/transparent.gif-two.png.gif");
  ASSERT_FALSE(back->Aborted());
  EXPECT_FALSE(back->IEBitmap()->HasAlphaChannel());
  EXPECT_EQ(back->IEBitmap()->GetPixelRGB(0, 0), MakeRGBTriple(200, 30, 30));
  EXPECT_EQ(back->IEBitmap()->GetPixelRGB(36, 23), MakeRGBTriple(30, 200, 200));
}

// A choice made through the save dialog's Advanced button is that save's
// own: the same picture saved afterwards without the button, in any format,
// and another picture opened since, are written as in a program where
// nobody chose. A TIFF chosen with JPEG compression does not make the next
// picture's TIFF lossy, nor a GIF chosen black and white the bitmap saved
// next.
TEST_F(EarlierPicturesTest, AChoiceOfTheAdvancedButtonIsThatSavesOwn) {
  if (!MakeImage(Pic("photo.png"), "plasma:fractal -seed 11", "37x24") ||
      !MakeImage(Pic("two.png"), "'xc:rgb(200,30,30)' -size 19x24 'xc:rgb(30,200,200)' +append", "18x24"))
    GTEST_SKIP() << "ImageMagick is not installed";
  fs::create_directory(dir_ + "/out");
  std::vector<std::string> fresh[2];
  const char* const pictures[] = {"photo.png", "two.png"};
  for (int i = 0; i < 2; ++i) {
    Restart();
    Open(Pic(pictures[i]));
    fresh[i] = SaveInEveryFormat(std::string("fresh-") + pictures[i]);
  }
  struct TChoice {
    const char* ext;
    const char* what;
    std::function<void(TfIOPreviews*)> choose;
  };
  const TChoice choices[] = {
      {"tif", "JPEG compression", [](TfIOPreviews* f) { Pick(f->ComboBox16, 6); }},
      {"tif", "16 colours under PackBits", [](TfIOPreviews* f) { Pick(f->ComboBox16, 7), Pick(f->ComboBox17, 1); }},
      {"gif", "black and white", [](TfIOPreviews* f) { Pick(f->ComboBox18, 0); }},
      {"bmp", "16 colours, run-length coded", [](TfIOPreviews* f) { Pick(f->ComboBox6, 1), Pick(f->ComboBox7, 1); }},
      {"png", "black and white", [](TfIOPreviews* f) { Pick(f->ComboBox10, 0); }},
      {"tga", "256 colours, uncompressed", [](TfIOPreviews* f) {
         Pick(f->ComboBox14, 1);
         f->CheckBox1->SetChecked(false);
       }},
      {"pcx", "16 colours", [](TfIOPreviews* f) { Pick(f->ComboBox9, 1); }},
  };
  for (size_t k = 0; k < std::size(choices); ++k) {
    const TChoice& c = choices[k];
    SCOPED_TRACE(std::string(c.ext) + ", " + c.what);
    Restart();
    Open(Pic("photo.png"));
    const std::string chosen = dir_ + "/out/chosen-" + std::to_string(k) + "." + c.ext;
    SaveThroughAdvanced(chosen, c.choose);
    ASSERT_TRUE(fs::exists(chosen));
    const size_t at = size_t(std::find_if(std::begin(kFormats), std::end(kFormats),
                                          [&](const char* e) { return std::string(e) == c.ext; }) -
                             std::begin(kFormats));
    EXPECT_NE(ReadFileBytes(chosen), fresh[0][at]) << "the choice was not the saved file's";
    const std::vector<std::string> same = SaveInEveryFormat("same-" + std::to_string(k));
    Open(Pic("two.png"));
    const std::vector<std::string> next = SaveInEveryFormat("next-" + std::to_string(k));
    for (size_t i = 0; i < std::size(kFormats); ++i) {
      EXPECT_TRUE(same[i] == fresh[0][i]) << "the same picture saved next as " << kFormats[i] << " differs";
      EXPECT_TRUE(next[i] == fresh[1][i]) << "the picture opened next, saved as " << kFormats[i] << ", differs";
    }
  }
}

// Pictures whose depth a writer could take for another (two colours of a
// small palette, sixteen of a four-bit one, black and white) saved in every
// format one way round, again, and the other way round in a new program:
// each format's file is the same whatever was saved before it.
TEST_F(EarlierPicturesTest, ASaveHoldsNothingOfTheSavesBefore) {
  if (access("/usr/bin/convert", X_OK) != 0) GTEST_SKIP() << "ImageMagick is not installed";
  // ImageMagick's pictures: the file, the options, and the coder where the
  // name does not choose it.
  const char* const made[][3] = {
      {"two.png", "-size 19x24 'xc:rgb(200,30,30)' -size 18x24 'xc:rgb(30,200,200)' +append -type Palette", ""},
      {"sixteen.bmp", "-size 37x24 plasma:fractal -seed 4 -colors 16 -type Palette", "BMP3:"},
      {"mono.png", "-size 37x24 pattern:checkerboard -type Bilevel", ""},
  };
  for (const auto& m : made) {
    std::system(("/usr/bin/convert " + std::string(m[1]) + " '" + m[2] + Pic(m[0]) + "'").c_str());
    ASSERT_TRUE(fs::exists(Pic(m[0]))) << m[0];
  }
  fs::create_directory(dir_ + "/out");
  for (const char* file : {"two.png", "sixteen.bmp", "mono.png"}) {
    SCOPED_TRACE(file);
    Restart();
    Open(Pic(file));
    const std::vector<std::string> first = SaveInEveryFormat(std::string("first-") + file);
    const std::vector<std::string> again = SaveInEveryFormat(std::string("again-") + file);
    Restart();
    Open(Pic(file));
    const std::vector<std::string> backwards = SaveInEveryFormat(std::string("backwards-") + file, true);
    for (size_t i = 0; i < std::size(kFormats); ++i) {
      EXPECT_TRUE(again[i] == first[i]) << "saved as " << kFormats[i] << " again, the file differs";
      EXPECT_TRUE(backwards[i] == first[i]) << "saved as " << kFormats[i] << " after the others, the file differs";
    }
  }
}

}  // namespace
