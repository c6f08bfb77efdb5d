// File-type lists from the format registry, the pattern and extension rules
// of the dialogs, and the information texts of a previewed file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/GIFLZW.h"
#include "imaging/view/IEDialogFilter.h"
#include "imaging/view/IEImageInfo.h"
#include "rtl/StrUtils.h"

namespace {

// Splits a filter string at every '|' and keeps empty fields, so "A|*.a" gives {"A", "*.a"}, "a|"
// gives {"a", ""}, and the result always has one more element than there are bars.
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : s) {
    if (c == '|') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The pattern an entry must show: every extension of the registry, lower case.
std::string RegistryPattern(const TIOFormatEntry& e) {
  // Builds the pattern as "*.x;*.y" in registry order; extensions JPG and JPEG give
  // "*.jpg;*.jpeg", and an entry with no extensions gives an empty string.
  std::string p;
  for (int32_t k = 0; k < CountFormatExtensions(e.TypeId); ++k)
    p += (k ? ";*." : "*.") + LowerCase(GetFormatExtension(e.TypeId, k));
  return p;
}

// Empty handlers: only whether ReadProc or WriteProc is set matters, because that decides which of
// the two lists an entry joins.
void ReadNothing(TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec&) {}
void WriteNothing(TStream*, TIEBitmap*, TIOParamsVals&, TIOProgressRec&) {}

// Type ids of the two plug-in entries that each test registers in SetUp and removes in TearDown.
constexpr int32_t kReadOnlyPlugin = 9001;
constexpr int32_t kWriteOnlyPlugin = 9002;

// Each test sees the registry with one read-only plug-in of two extensions and one write-only
// plug-in of one extension; TearDown unregisters both so later tests see the registry without
// them.
class DialogFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    FillDialogWords();
    TIOFormatEntry r;
    r.TypeId = kReadOnlyPlugin;
    r.Description = "Plug Reader";
    r.ExtensionList = "PLR;PLRX";
    r.ReadProc = ReadNothing;
    RegisterFormat(r);
    TIOFormatEntry w;
    w.TypeId = kWriteOnlyPlugin;
    w.Description = "Plug Writer";
    w.ExtensionList = "PLW";
    w.WriteProc = WriteNothing;
    w.DialogPages = ieppTGA;
    RegisterFormat(w);
  }
  void TearDown() override {
    UnregisterFormat(kReadOnlyPlugin);
    UnregisterFormat(kWriteOnlyPlugin);
  }
};

// Each readable (or writable) registry entry, in registry order, as
// "description (patterns)|patterns"; the "all" entry names the first
// extension of each built-in one and takes all of their extensions.
TEST_F(DialogFilter, ListsFollowTheRegistry) {
  // Builds the expected list for the open list and then for the save list straight from the
  // registry, so the test follows the registry as it changes.
  for (bool save : {false, true}) {
    std::vector<std::string> expected;
    std::string all, names;
    for (int32_t i = 0; i < FormatCount(); ++i) {
      const TIOFormatEntry* e = FormatAt(i);
      // An entry without the procedure for this direction is left out, so the read-only plug-in is
      // in only the open list and the write-only one in only the save list.
      if (save ? !e->WriteProc : !e->ReadProc) continue;
      const std::string p = RegistryPattern(*e);
      expected.push_back(e->Description + " (" + p + ")");
      expected.push_back(p);
      // Only built-in entries feed the common entry: its pattern joins their full patterns, and
      // its description names just each one's first extension.
      if (e->IsBuiltIn) all += (all.empty() ? "" : ";") + p;
      if (e->IsBuiltIn) names += (names.empty() ? "*." : ";*.") + LowerCase(GetFormatExtension(e->TypeId, 0));
    }
    // Only the open list begins with the common entry and "All Files"; the save list starts with
    // its first format.
    if (!save) {
      expected.insert(expected.begin(), {"Common Graphic Files (" + names + ")", all,
                                         "All Files (*.*)", "*.*"});
    }
    // Comparing the split fields checks their order and every separator, not just that the texts
    // appear.
    EXPECT_EQ(Split(BuildImageFilter(save, msEnglish, false)), expected) << save;
  }
  const std::string open = BuildImageFilter(false, msEnglish, false);
  // The leading '|' makes the match begin a field rather than fall inside another entry's text.
  EXPECT_NE(open.find("|Plug Reader (*.plr;*.plrx)|*.plr;*.plrx"), std::string::npos);
  EXPECT_EQ(open.find("Plug Writer"), std::string::npos);
  // A plug-in joins no "all" list.
  EXPECT_EQ(Split(open)[1].find("plr"), std::string::npos);
  const std::string save = BuildImageFilter(true, msEnglish, false);
  EXPECT_NE(save.find("Plug Writer (*.plw)|*.plw"), std::string::npos);
  EXPECT_EQ(save.find("Plug Reader"), std::string::npos);
  EXPECT_EQ(save.find("All Files"), std::string::npos);
  // The save list must not start with a separator, which would give it an empty first description.
  EXPECT_NE(save[0], '|');
  // A program's format keeps its own description in every language.
  EXPECT_NE(BuildImageFilter(false, msFrench, false).find("|Plug Reader (*.plr;*.plrx)|*.plr;*.plrx"),
            std::string::npos);
}

TEST_F(DialogFilter, BuiltInReadersOfThisBuild) {
  const std::vector<std::string> f = Split(BuildImageFilter(false, msGerman, false));
  // At least four fields are needed because the checks below read fields 0 and 2.
  ASSERT_GE(f.size(), 4u);
  // The "all" entry lists every readable built-in format; more join it as
  // their readers land.
  EXPECT_TRUE(f[0].starts_with("Allgemeine Bilddateien (*.")) << f[0];
  for (const char* ext : {"*.tif", "*.gif", "*.jpg", "*.bmp", "*.png", "*.jp2", "*.j2k"})
    EXPECT_NE(f[0].find(ext), std::string::npos) << ext;
  EXPECT_EQ(f[2], "Alle Dateien (*.*)");
  const std::string open = BuildImageFilter(false, msEnglish, false);
  EXPECT_NE(open.find("|JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)|*.jpg;*.jpeg;*.jpe;*.jif"),
            std::string::npos);
  EXPECT_NE(open.find("|Windows Bitmap (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle"), std::string::npos);
  EXPECT_NE(open.find("|Portable Network Graphics (*.png)|*.png"), std::string::npos);
  EXPECT_NE(open.find("|JPEG2000 Code Stream (*.j2k;*.jpc;*.j2c)|*.j2k;*.jpc;*.j2c"), std::string::npos);
  EXPECT_NE(open.find("|CompuServe Bitmap (*.gif)|*.gif"), std::string::npos);
  // The built-in formats' names speak the list's language, but for names
  // that are the format's own.
  const std::string german = BuildImageFilter(false, msGerman, false);
  EXPECT_NE(german.find("|JPEG-Bild (*.jpg;*.jpeg;*.jpe;*.jif)|*.jpg;*.jpeg;*.jpe;*.jif"), std::string::npos);
  EXPECT_NE(german.find("|Portable Network Graphics (*.png)|*.png"), std::string::npos);
  const std::string french = BuildImageFilter(true, msFrench, false);
  EXPECT_NE(french.find("Image bitmap Windows (*.bmp;*.dib;*.rle)|*.bmp;*.dib;*.rle"), std::string::npos);
  EXPECT_NE(french.find("|Flux de code JPEG2000 (*.j2k;*.jpc;*.j2c)|*.j2k;*.jpc;*.j2c"), std::string::npos);
}

// The global routines are kept and put back; EXPECT rather than ASSERT lets the restore run even
// after a failure, so later tests still see both routines.
TEST_F(DialogFilter, GifFollowsItsLzwRoutines) {
  // A program that takes the GIF encoder (or decoder) away is offered no GIF
  // saving (or opening); with the routines back GIF returns.
  const TGIFLZWCompressProc encoder = DefaultGIFLZWCompress;
  const TGIFLZWDecompressProc decoder = DefaultGIFLZWDecompress;
  // With only the encoder gone, GIF leaves the save list but stays in the open list.
  DefaultGIFLZWCompress = nullptr;
  EXPECT_EQ(BuildImageFilter(true, msEnglish, false).find("*.gif"), std::string::npos);
  EXPECT_NE(BuildImageFilter(false, msEnglish, false).find("|CompuServe Bitmap (*.gif)|*.gif"), std::string::npos);
  DefaultGIFLZWDecompress = nullptr;
  EXPECT_EQ(BuildImageFilter(false, msEnglish, false).find("*.gif"), std::string::npos);
  DefaultGIFLZWCompress = encoder;
  DefaultGIFLZWDecompress = decoder;
  EXPECT_NE(BuildImageFilter(true, msEnglish, false).find("|CompuServe Bitmap (*.gif)|*.gif"), std::string::npos);
  EXPECT_NE(BuildImageFilter(false, msEnglish, false).find("|CompuServe Bitmap (*.gif)|*.gif"), std::string::npos);
}

TEST_F(DialogFilter, VideoTypes) {
  // The third argument adds video types: the common entry's description ends with the three video
  // extensions, and the three video entries follow one another.
  const std::string open = BuildImageFilter(false, msEnglish, true);
  EXPECT_NE(open.find(";*.avi;*.mpg;*.wmv)|"), std::string::npos);
  EXPECT_NE(open.find("|Video for Windows (*.avi)|*.avi|Mpeg (*.mpeg;*.mpg)|*.mpeg;*.mpg"
                      "|Windows Media Video (*.wmv)|*.wmv"),
            std::string::npos);
  const std::string save = BuildImageFilter(true, msEnglish, true);
  // The save list offers only AVI among the videos, as its last entry.
  EXPECT_TRUE(save.ends_with("|Video for Windows (*.avi)|*.avi")) << save;
}

TEST(DialogFilterText, EntriesPatternsAndIndexes) {
  const std::string f = "All (*.jpg;*.tif)|*.jpg;*.tif|JPEG (*.jpg;*.jpeg)|*.jpg;*.jpeg"
                        "|TIFF (*.tif;*.tiff)|*.tif;*.tiff|PNG (*.png)|*.png";
  // Entries are counted as description and pattern pairs: eight fields give 4, and an empty string
  // gives 0.
  EXPECT_EQ(FilterEntryCount(f), 4);
  EXPECT_EQ(FilterEntryCount(""), 0);
  EXPECT_EQ(FilterPattern(f, 1), "*.jpg;*.tif");
  EXPECT_EQ(FilterPattern(f, 3), "*.tif;*.tiff");
  EXPECT_EQ(FilterPattern(f, 4), "*.png");
  EXPECT_EQ(FilterPattern(f, 5), "");
  // Indexes start at 1, so 0 and 5 (one past the last) give an empty pattern.
  EXPECT_EQ(FilterPattern(f, 0), "");
  const struct {
    const char* name;
    int32_t index;
  } cases[] = {{"a.jpg", 1},     {"/x/a.PNG", 4},  {"b.tiff", 3},   {"c.jpeg", 2},
               {"no_ext", 1},    {"d.gif", 1},     {"e.", 1},       {"f.jp", 1},
               {"g.tif", 1},     {"h.ti", 1}};
  // The extension is matched without regard to case, and the first entry that lists it wins:
  // "a.jpg" gives 1 because the first entry lists *.jpg, while "c.jpeg" gives 2. An unknown,
  // partial or missing extension falls back to 1.
  for (const auto& c : cases) EXPECT_EQ(FilterIndexOfFileName(f, c.name), c.index) << c.name;
  const std::string z = FilterToZeroList("A|*.a|B|*.b");
  // The length 13 is passed because a string built from a char pointer would stop at the first
  // NUL; each '|' becomes a NUL and the list ends with two.
  EXPECT_EQ(z, std::string("A\0*.a\0B\0*.b\0\0", 13));
}

TEST(DialogFilterText, PatternExtensions) {
  EXPECT_EQ(PatternFirstExtension("*.jpg;*.jpeg"), ".jpg");
  EXPECT_EQ(PatternFirstExtension("*.png"), ".png");
  // A mask as the first extension is none (no ".*" added to a name).
  for (const char* p : {"*.*", "*.jp?;*.png", "*.", "*"}) EXPECT_EQ(PatternFirstExtension(p), "") << p;
  EXPECT_EQ(PatternLastExtension("*.tif;*.tiff"), ".tiff");
  EXPECT_EQ(PatternLastExtension("*.*"), "");
  EXPECT_EQ(PatternLastExtension(""), "");
}

// The name is cut before its first dot (one that begins the name does not
// count) and the new extension appended.
TEST(DialogFilterText, ReplaceNameExtensionCutsAtTheFirstDot) {
  const struct {
    const char* spec;
    const char* ext;
    const char* result;
  } cases[] = {{"my.photo.jpg", ".png", "my.png"},
               {"a.b.c", ".bmp", "a.bmp"},
               {"plain", ".jpg", "plain.jpg"},
               {"/home/u/pic.jpeg", ".png", "pic.png"},
               {"dir.v2/pic", ".png", "pic.png"},
               {".hidden", ".png", ".hidden.png"},
               {"/home/u/.x.jpg", ".png", ".x.png"},
               {"..png", ".jpg", "..jpg"},
               {"/home/u/.x.y.jpg", ".png", ".x.png"}};
  // The directory is dropped and a leading dot is skipped: ".x.y.jpg" cuts at the dot after x and
  // gives ".x.png", and "..png" keeps its leading dot and gives "..jpg".
  for (const auto& c : cases) EXPECT_EQ(ReplaceNameExtension(c.spec, c.ext), c.result) << c.spec;
}

// A name's extension starts at its last dot unless that dot begins the name;
// the file dialog (through the standard library's rule) sees the same.
TEST(DialogFilterText, NameExtensionFollowsTheFileDialogsRule) {
  const struct {
    const char* name;
    const char* ext;
  } cases[] = {{"a.jpg", ".jpg"},     {"my.photo.JPG", ".JPG"}, {".hidden", ""}, {"/d/.png", ""},
               {"dir.v2/pic", ""},    {"..png", ".png"},        {"/d/.x.tif", ".tif"}, {"plain", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(NameExtension(c.name), c.ext) << c.name;
    // Each case is checked against std::filesystem::path::extension too, so the two rules cannot
    // drift apart.
    EXPECT_EQ(NameExtension(c.name), std::filesystem::path(c.name).extension().string()) << c.name;
  }
}

TEST(DialogFilterText, FormatOfAName) {
  // The name's own extension decides first, without regard to case; without one, the given
  // extension (written without a dot) decides, and then the pattern.
  TIENameFormat f = FindNameFormat("/t/x.JPG", "", "");
  EXPECT_EQ(f.TypeId, ieftJPEG);
  EXPECT_EQ(f.Pages, ieppJPEG);
  f = FindNameFormat("/t/x", "png", "");
  EXPECT_EQ(f.TypeId, ieftPNG);
  f = FindNameFormat("/t/x", "", "*.tif;*.bmp");
  // From the pattern "*.tif;*.bmp" the result is BMP, not TIFF.
  EXPECT_EQ(f.TypeId, ieftBMP);
  f = FindNameFormat("/t/x.zzz", "", "");
  // An unknown extension gives type 0 and no dialog pages.
  EXPECT_EQ(f.TypeId, 0);
  EXPECT_EQ(f.Pages, 0);
}

// Fills the fields the information texts read, with the same dpi on both axes.
void Fill(TIOParamsVals& p, int32_t type, int32_t w, int32_t h, int32_t s, int32_t b, int32_t dpi) {
  p.FileType = type;
  p.Width = w;
  p.Height = h;
  p.SamplesPerPixel = s;
  p.BitsPerSample = b;
  p.SetDpiX(dpi);
  p.SetDpiY(dpi);
}

TEST(ImageInfo, TwentyFourBitImageOf640x480) {
  TIOParamsVals p(nullptr);
  Fill(p, ieftBMP, 640, 480, 3, 8, 96);
  const TIEImageInfoTexts t = MakeImageInfoTexts(p, 1, 42 * 1024, msEnglish);
  EXPECT_EQ(t.Size, "640 x 480 pixel");
  EXPECT_EQ(t.Colors, "16777216 Colors (24 bit)");
  EXPECT_EQ(t.Resolution, "96 x 96 dpi");
  // Memory is 640 x 480 x 3 = 921600 bytes = 900 KB; the file size of 42 x 1024 bytes shows as 42
  // KB.
  EXPECT_EQ(t.Sizes, "File: 42 KB   Mem: 900 KB");
  EXPECT_EQ(t.Format.rfind("Windows Bitmap (BMP)", 0), 0u) << t.Format;
  // Ten frames add a frame count to the size text, and 1023 bytes, below 1 KB, stay in bytes.
  const TIEImageInfoTexts g = MakeImageInfoTexts(p, 10, 1023, msGerman);
  EXPECT_EQ(g.Size, "640 x 480 pixel , 10 frames");
  EXPECT_EQ(g.Colors, "16777216 Farben (24 bit)");
  EXPECT_EQ(g.Sizes, "Datei: 1023 byte   RAM: 900 KB");
}

TEST(ImageInfo, JpegTellsItsOriginalSize) {
  TIOParamsVals p(nullptr);
  Fill(p, ieftJPEG, 500, 375, 3, 8, 72);
  p.JpegOriginalWidth = 4000;
  p.JpegOriginalHeight = 3000;
  // The size and the memory use the original 4000 x 3000, not the decoded 500 x 375: 36000000
  // bytes / 1024 = 35156.25, shown as 35156 KB, and the file's 5000 bytes show as 4 KB.
  const TIEImageInfoTexts t = MakeImageInfoTexts(p, 1, 5000, msEnglish);
  EXPECT_EQ(t.Size, "4000 x 3000 pixel");
  // Memory of the full image: 3000 rows of 12000 bytes.
  EXPECT_EQ(t.Sizes, "File: 4 KB   Mem: 35156 KB");
}

TEST(ImageInfo, SizesAndColourCounts) {
  EXPECT_EQ(SizeText(0), "0 byte");
  EXPECT_EQ(SizeText(1023), "1023 byte");
  EXPECT_EQ(SizeText(1024), "1 KB");
  // Kilobytes are truncated, so 2047 bytes give 1 KB, and 5 << 40 bytes give 5 << 30 = 5368709120
  // KB.
  EXPECT_EQ(SizeText(2047), "1 KB");
  EXPECT_EQ(SizeText(int64_t(5) << 40), "5368709120 KB");
  const struct {
    int32_t s, b;
    const char* text;
  } colours[] = {{1, 1, "2"},  {1, 4, "16"},    {1, 8, "256"},     {3, 8, "16777216"},
                 {4, 8, "16777216"}, {3, 16, "2^48"}, {1, 16, "65536"}, {4, 16, "2^64"},
                 {1, 32, "2^32"}};
  // In these cases a fourth 8-bit sample adds no colours (4 x 8 gives the same as 3 x 8), and
  // counts from 2^32 up are written as powers.
  for (const auto& c : colours) EXPECT_EQ(ColorCountText(c.s, c.b), c.text) << c.s << "x" << c.b;
  // Rows padded to 32 bits; 1 bit for one sample of one bit, else 24.
  EXPECT_EQ(ImageMemorySize(33, 2, 1, 1), 16);
  // One 8-bit sample counts as 24 bits, padded to 32, so one pixel takes 4 bytes.
  EXPECT_EQ(ImageMemorySize(1, 1, 1, 8), 4);
  // 640 x 3 = 1920 bytes per row, already a multiple of 4, times 480 rows.
  EXPECT_EQ(ImageMemorySize(640, 480, 3, 8), 921600);
  // Beyond 32 bits: 100000 x 100000 at 24 bits is 3e10 bytes.
  EXPECT_EQ(ImageMemorySize(100000, 100000, 3, 8), int64_t(30000000000));
  // 30000000000 / 1024 = 29296875 exactly, so no truncation shows here.
  EXPECT_EQ(SizeText(ImageMemorySize(100000, 100000, 3, 8)), "29296875 KB");
  // A zero width makes zero bytes whatever the height.
  EXPECT_EQ(ImageMemorySize(0, 10, 3, 8), 0);
}

}  // namespace
