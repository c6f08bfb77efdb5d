// What the open road tells, as a user meets it: a file that cannot be read
// (gone, a folder, a pipe, not the user's to read), reached through the open
// button's dialog, a double click in the folder list or the arrow keys, is
// told in an error box in the user's language, and the window keeps the
// picture it showed; a damaged picture shows the rows its decoder gave, the
// title names its file, and the box says it is damaged and which rows are
// shown.
#include "tests/e2e/ProgramTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "app/CipherList.h"
#include "app/Settings.h"
#include "rtl/FileOpenHook.h"
#include "tests/e2e/RowsFormat.h"
#include "tests/support/FileFaults.h"
#include "ui/MessageDlg.h"

namespace {

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// A file that the open road finds changed when it opens it, after the
// dialog or the folder list gave its name: gone, or a folder in its place.
struct TChangeAtOpen {
  std::mutex lock;
  std::string name;
  bool folder = false;
};
TChangeAtOpen& ChangeAtOpen() {
  static TChangeAtOpen change;
  return change;
}
void ChangeWhenOpened(const std::string& FileName) {
  TChangeAtOpen& c = ChangeAtOpen();
  std::lock_guard<std::mutex> hold(c.lock);
  if (c.name.empty() || FileName != c.name) return;
  fs::remove(c.name);
  if (c.folder) fs::create_directory(c.name);
  c.name.clear();
}

// What the user met at the end of a road: the box in front (its title and
// text), the window's title and the extent of the blue picture and of the
// red rows in the view while the box was up, and whether the pass-phrase
// dialog came first (then cancelled).
struct TSeen {
  bool asked = false;
  std::string caption, text, title;
  TRect blue, red, black;
};

class OpenRoadTold : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    rows_format::Register();
    pics_ = dir_ + "/pics/";
    WriteRegString("Options", "FitOnWindow", "0");
  }
  void TearDown() override {
    SetFileOpenHook(nullptr);
    ProgramTest::TearDown();
  }

  // The program started in the user's language Lang, showing a blue picture
  // opened from the folder list, the list on the folder of pictures.
  bool StartShowingAPicture(const char* Lang) {
    if (!MakeImage(pics_ + "a-blue.png", "xc:blue", "40x30")) return false;
    setenv("LANG", Lang, 1);
    StartProgram();
    frmMain->BrowseFolder(dir_ + "/pics");
    DoubleClickAt(frmMain->lvDirs, ListEntry(1).X, ListEntry(1).Y);
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [a-blue.png]");
    return true;
  }

  static TRect ExtentInView(uint32_t Rgb) {
    return ExtentOf(CopyWindowPixels(frmMain->Imago1->Handle()), Rgb);
  }
  // The step that looks at the box in front and closes it with Return.
  static std::function<void()> LookAtTheBox(TSeen& Seen) {
    return [&Seen] {
      TCustomForm* f = Screen->ActiveForm();
      ASSERT_NE(f, nullptr);
      if (f == frmPassword) {
        Seen.asked = true;
        CloseActive(mrCancel);
        return;
      }
      Seen.caption = f->Caption();
      Seen.text = MessageBoxText();
      Seen.title = frmMain->Caption();
      frmMain->Imago1->Repaint();
      Seen.blue = ExtentInView(kBlue);
      Seen.red = ExtentInView(kRed);
      Seen.black = ExtentInView(0x000000);
      InjectKey(VK_RETURN, true);
      InjectKey(VK_RETURN, false);
    };
  }
  // The pass-phrase dialog in front, cancelled with Escape.
  static std::function<void()> CancelThePhrase(TSeen& Seen) {
    return [&Seen] {
      Seen.asked = Screen->ActiveForm() == frmPassword;
      InjectKey(VK_ESCAPE, true);
      InjectKey(VK_ESCAPE, false);
    };
  }

  // Name opened through the open button: typed into the dialog's name box,
  // and Change made to the file as the road opens it.
  TSeen OpenThroughTheDialog(const std::string& Name, bool Gone = false, bool Folder = false) {
    TSeen seen;
    auto arm = [this, Name, Gone, Folder] {
      if (Gone || Folder) {
        std::lock_guard<std::mutex> hold(ChangeAtOpen().lock);
        ChangeAtOpen().name = Name;
        ChangeAtOpen().folder = Folder;
      }
      TypeFileName(Name)();
    };
    SetFileOpenHook(&ChangeWhenOpened);
    WithSteps({arm, LookAtTheBox(seen)}, [&] { ClickItem(frmMain->btnLoad); });
    SetFileOpenHook(nullptr);
    return seen;
  }

  // The folder list's entry Name (listed already) double-clicked.
  TSeen OpenFromTheList(const std::string& Name) {
    TSeen seen;
    const int32_t at = EntryOf(Name);
    EXPECT_GE(at, 0) << Name << " is not listed";
    WithSteps({LookAtTheBox(seen)}, [&] { DoubleClickAt(frmMain->lvDirs, ListEntry(at).X, ListEntry(at).Y); });
    return seen;
  }
  static int32_t EntryOf(const std::string& Name) {
    for (int32_t i = 0; i < frmMain->lvDirs->Items()->Count(); ++i)
      if (frmMain->lvDirs->Items()->Item(i)->Caption() == Name) return i;
    return -1;
  }

  // The window still shows the blue picture it showed, named in its title,
  // its items enabled.
  static void ExpectTheBluePictureKept(const TSeen& Seen) {
    EXPECT_FALSE(Seen.asked) << "a pass phrase was asked for a file that cannot be read";
    EXPECT_EQ(Seen.title, "Nobrivo 1.40 - [a-blue.png]");
    EXPECT_EQ(Seen.blue.Width(), 40);
    EXPECT_EQ(Seen.blue.Height(), 30);
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40 - [a-blue.png]");
    EXPECT_EQ(Status(1), "W: 40");
    EXPECT_TRUE(frmMain->btnSave->Enabled());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(frmMain->Timer1->Enabled());
  }

  std::string pics_;
};

}  // namespace

// A file the program cannot read is told at once, in the program's own
// words, naming it and its folder, in a box titled as every error box of the
// program: no pass phrase is asked, and the picture shown before stays, its
// name in the title.
TEST_F(OpenRoadTold, AFileThatCannotBeReadIsToldInEnglishAndThePictureStays) {
  if (!StartShowingAPicture("C")) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string folder = dir_ + "/pics";
  std::ofstream(pics_ + "gone.png") << "x";
  std::ofstream(pics_ + "turned-folder.png") << "x";
  std::ofstream(pics_ + "locked.png") << "x";
  ASSERT_EQ(mkfifo((pics_ + "pipe.png").c_str(), 0600), 0);

  // Through the open button's dialog: gone, or a folder, by the time the
  // road reads it; not the user's to read.
  TSeen seen = OpenThroughTheDialog(pics_ + "gone.png", true);
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text,
            "The file \"gone.png\" cannot be opened: there is no file of that name in the folder " + folder + ".");
  // A name typed into a folder that does not exist: the list keeps its
  // folder.
  seen = OpenThroughTheDialog(dir_ + "/nowhere/x.png");
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.text, "The file \"x.png\" cannot be opened: the folder " + dir_ + "/nowhere does not exist.");
  EXPECT_EQ(frmMain->CurrentDir(), folder);
  seen = OpenThroughTheDialog(pics_ + "turned-folder.png", false, true);
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.text,
            "\"turned-folder.png\" cannot be opened as a picture: it is a folder, not a file (in the folder " + folder +
                ").");
  {
    const test_faults::TUnreadableFile locked(pics_ + "locked.png");
    seen = OpenThroughTheDialog(pics_ + "locked.png");
  }
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text,
            "The file \"locked.png\" cannot be opened: you are not allowed to read it (in the folder " + folder + ").");

  // Through the folder list: a pipe, a file gone since the list was made, a
  // file not the user's to read.
  frmMain->BrowseFolder(folder);
  std::ofstream(pics_ + "vanishing.png") << "x";
  frmMain->BrowseFolder(folder);
  fs::remove(pics_ + "vanishing.png");
  seen = OpenFromTheList("pipe.png");
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.caption, "Error");
  EXPECT_EQ(seen.text, "\"pipe.png\" cannot be opened as a picture: it is a pipe, a device or a socket, not a file "
                       "(in the folder " + folder + ").");
  seen = OpenFromTheList("vanishing.png");
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.text, "The file \"vanishing.png\" cannot be opened: there is no file of that name in the folder " +
                           folder + ".");
  {
    const test_faults::TUnreadableFile locked(pics_ + "locked.png");
    seen = OpenFromTheList("locked.png");
  }
  ExpectTheBluePictureKept(seen);
  EXPECT_EQ(seen.text,
            "The file \"locked.png\" cannot be opened: you are not allowed to read it (in the folder " + folder + ").");
  // A folder in the list is entered, as always.
  const int32_t entries = frmMain->lvDirs->Items()->Count();
  DoubleClickAt(frmMain->lvDirs, ListEntry(EntryOf("turned-folder.png")).X,
                ListEntry(EntryOf("turned-folder.png")).Y);
  EXPECT_EQ(frmMain->CurrentDir(), pics_ + "turned-folder.png");
  EXPECT_NE(frmMain->lvDirs->Items()->Count(), entries);
}

// The arrow keys step through the folder list: each entry that cannot be
// read is told as the step reaches it, in the user's language (French and
// Spanish here), and the next step goes on from there.
TEST_F(OpenRoadTold, TheArrowKeysTellEachFileThatCannotBeReadInTheUsersLanguage) {
  const struct {
    const char* lang;
    const char* error;
    std::string pipe, gone;
  } cases[] = {
      {"fr_FR.UTF-8", "Erreur",
       "« b-pipe.png » ne peut pas être ouvert comme image : c'est un tube, un périphérique ou un socket, pas un "
       "fichier (dans le dossier " + dir_ + "/pics).",
       "Le fichier « c-gone.png » ne peut pas être ouvert : le dossier " + dir_ +
           "/pics ne contient aucun fichier de ce nom."},
      {"es_ES.UTF-8", "Error",
       "«b-pipe.png» no se puede abrir como imagen: es una tubería, un dispositivo o un socket, no un archivo (en la "
       "carpeta " + dir_ + "/pics).",
       "No se puede abrir el archivo «c-gone.png»: en la carpeta " + dir_ +
           "/pics no hay ningún archivo con ese nombre."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    fs::remove_all(dir_ + "/pics");
    fs::create_directory(dir_ + "/pics");
    ASSERT_EQ(mkfifo((pics_ + "b-pipe.png").c_str(), 0600), 0);
    std::ofstream(pics_ + "c-gone.png") << "x";
    if (!StartShowingAPicture(c.lang)) GTEST_SKIP() << "ImageMagick is not installed";
    fs::remove(pics_ + "c-gone.png");
    frmMain->Imago1->SetFocus();
    TSeen pipe, gone;
    WithSteps({LookAtTheBox(pipe)}, [&] { PressKey(VK_RIGHT); });
    EXPECT_EQ(frmMain->lvDirs->ItemIndex(), 2);
    ExpectTheBluePictureKept(pipe);
    EXPECT_EQ(pipe.caption, c.error);
    EXPECT_EQ(pipe.text, c.pipe);
    frmMain->Imago1->SetFocus();
    WithSteps({LookAtTheBox(gone)}, [&] { PressKey(VK_DOWN); });
    EXPECT_EQ(frmMain->lvDirs->ItemIndex(), 3);
    ExpectTheBluePictureKept(gone);
    EXPECT_EQ(gone.caption, c.error);
    EXPECT_EQ(gone.text, c.gone);
    StopPlatform();
    StartPlatform();
  }
}

// A damaged picture, whatever its reader: the rows its decoder gave are
// shown, also those it cannot vouch for, the title names the file, the
// viewing items are offered but not the saves, and the box (after the one
// question for a pass phrase) says the file is damaged, which rows are
// shown, and the reason. A file whose reader gave no row is refused as
// before: an empty view, a title naming no file, nothing offered.
TEST_F(OpenRoadTold, ADamagedPictureShowsTheRowsItsDecoderGaveAndNamesItsFile) {
  StartProgram();
  const std::string reason = IEReasonText(rows_format::Reason());
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* text;  // before the reason; empty: refused
    int32_t redTop, redBottom;
  } cases[] = {
      {"cut", rows_format::File(32, 24, 10, 10),
       "The file \"x.rows\" is damaged: the 10 of its picture's 24 rows read before the damage was found are shown.",
       0, 10},
      {"cut, bottom up", rows_format::File(32, 24, 10, 10, rows_format::kFromBottom),
       "The file \"x.rows\" is damaged: the 10 of its picture's 24 rows read before the damage was found are shown.",
       14, 24},
      {"decoded past the damage", rows_format::File(32, 24, 10, 24),
       "The file \"x.rows\" is damaged: its picture is shown as far as it could be decoded; the damage was found after "
       "10 of its 24 rows.",
       0, 24},
      {"decoded, none vouched for", rows_format::File(32, 24, 0, 20, rows_format::kFromBottom),
       "The file \"x.rows\" is damaged from its picture's first row on: the picture is shown as far as it could be "
       "decoded, but no row is sure to be right.",
       4, 24},
      {"whole, flagged after its last row", rows_format::File(32, 24, 24, 24, rows_format::kFaultAfterPicture),
       "The file \"x.rows\" is damaged after its picture: the whole picture is shown.", 0, 24},
      {"no row", rows_format::File(32, 24, 0, 0), "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(pics_ + "x.rows", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    TSeen seen;
    UseFileDialogs(pics_ + "x.rows", pics_ + "saved.png");
    WithSteps({CancelThePhrase(seen), LookAtTheBox(seen)}, [&] { ClickItem(frmMain->btnLoad); });
    EXPECT_TRUE(seen.asked) << "the file might be encrypted: a phrase is asked first";
    const bool shown = *c.text != 0;
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(seen.text, shown ? std::string(c.text) + "\n" + reason : frmMain->NotAPictureText("x.rows", reason));
    EXPECT_EQ(seen.title, shown ? "Nobrivo 1.40 - [x.rows]" : "Nobrivo 1.40") << "while the box is up";
    // The view is at the picture's own size: its red rows are the rows the
    // decoder gave, where the file has them, the black ones the rest.
    if (shown) {
      TRect whole = seen.red;
      if (seen.black.Width() > 0) {
        whole.Top = std::min(whole.Top, seen.black.Top);
        whole.Bottom = std::max(whole.Bottom, seen.black.Bottom);
      }
      EXPECT_EQ(whole.Height(), 24);
      EXPECT_EQ(seen.red.Width(), 32);
      EXPECT_EQ(seen.red.Top - whole.Top, c.redTop);
      EXPECT_EQ(seen.red.Bottom - whole.Top, c.redBottom);
      EXPECT_EQ(ExtentInView(kRed).Height(), c.redBottom - c.redTop) << "after the box";
    } else {
      EXPECT_TRUE(frmMain->Imago1->IsEmpty());
      EXPECT_EQ(seen.red.Width(), 0);
    }
    EXPECT_EQ(frmMain->Caption(), seen.title);
    EXPECT_EQ(Status(1), shown ? "W: 32" : "");
    EXPECT_EQ(Status(2), shown ? "H: 24" : "");
    EXPECT_EQ(frmMain->btnFullScreen->Enabled(), shown);
    EXPECT_EQ(frmMain->btnRotLeft->Enabled(), shown);
    EXPECT_EQ(frmMain->btnRotRight->Enabled(), shown);
    EXPECT_FALSE(frmMain->btnSave->Enabled());
    EXPECT_FALSE(frmMain->btnSaveCrypted->Enabled());
  }
}

// A wrong phrase for a damaged picture says so, then what the plain read
// found: the picture is damaged, and its rows are shown again.
TEST_F(OpenRoadTold, AWrongPhraseForADamagedPictureSaysBothAndShowsItsRowsAgain) {
  StartProgram();
  const std::vector<uint8_t> cut = rows_format::File(32, 24, 10, 10);
  std::ofstream(pics_ + "x.rows", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  TSeen seen;
  UseFileDialogs(pics_ + "x.rows", pics_ + "saved.png");
  WithSteps({AnswerPassword(21, "not the phrase"), LookAtTheBox(seen)}, [&] { ClickItem(frmMain->btnLoad); });
  EXPECT_EQ(seen.text, std::string(kWrongPhraseText) +
                           "\n\nThe file \"x.rows\" is damaged: the 10 of its picture's 24 rows read before the "
                           "damage was found are shown.\n" +
                           IEReasonText(rows_format::Reason()));
  EXPECT_EQ(seen.title, "Nobrivo 1.40 - [x.rows]");
  EXPECT_EQ(seen.red.Height(), 10);
  EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
}

// An encrypted picture cut short gives, with its phrase, rows its reader
// refuses as damaged, which the road takes for a wrong phrase: the window
// then shows and names nothing, the decryption's rows gone from the view,
// and the box says nothing of rows shown (not a damaged picture said to be
// shown whole in an empty view).
TEST_F(OpenRoadTold, AnEncryptedPictureCutShortLeavesNothingShownAndSaysNothingOfRowsShown) {
  StartProgram();
  const std::vector<uint8_t> cut = rows_format::File(32, 24, 10, 10);
  std::ofstream(dir_ + "/plain.rows", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  EncryptFile(dir_ + "/plain.rows", pics_ + "x.rows", kCipherNames[21], "the phrase");
  TSeen seen;
  UseFileDialogs(pics_ + "x.rows", pics_ + "saved.png");
  WithSteps({AnswerPassword(21, "the phrase"), LookAtTheBox(seen)}, [&] { ClickItem(frmMain->btnLoad); });
  // The phrase, then what the plain read of the encrypted bytes found; no
  // word of rows shown.
  EXPECT_EQ(seen.text.rfind(kWrongPhraseText, 0), 0u) << seen.text;
  EXPECT_EQ(seen.text.find("shown"), std::string::npos) << seen.text;
  EXPECT_EQ(seen.title, "Nobrivo 1.40");
  EXPECT_EQ(seen.red.Width(), 0);
  EXPECT_TRUE(frmMain->Imago1->IsEmpty());
  EXPECT_EQ(Status(1), "");
  EXPECT_FALSE(frmMain->btnFullScreen->Enabled());
  EXPECT_FALSE(frmMain->btnRotLeft->Enabled());
  EXPECT_FALSE(frmMain->btnSave->Enabled());
}

// Stepping with the arrow keys in full screen: the full-screen window shows
// what the main window shows, the rows of a damaged picture, and nothing
// once a file with no picture is refused; it keeps no copy of the picture
// before.
TEST_F(OpenRoadTold, FullScreenShowsWhatTheMainWindowShows) {
  const std::vector<uint8_t> cut = rows_format::File(32, 24, 10, 10);
  std::ofstream(pics_ + "b-cut.rows", std::ios::binary)
      .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
  MakeNoiseFile(pics_ + "c-noise.png");
  if (!StartShowingAPicture("C")) GTEST_SKIP() << "ImageMagick is not installed";
  const auto fullScreen = [](uint32_t Rgb) { return ExtentOf(CopyWindowPixels(frmFullScreen->Imago1->Handle()), Rgb); };
  const auto step = [] {
    InjectKey(VK_RIGHT, true);
    InjectKey(VK_RIGHT, false);
  };
  TSeen damaged, refused;
  TRect blueAtFirst, redOnDamaged, blueOnDamaged, redOnRefused, blueOnRefused;
  bool askedOnRefused = false;
  WithSteps({[&] {
               blueAtFirst = fullScreen(kBlue);
               step();
             },
             CancelThePhrase(damaged), LookAtTheBox(damaged),
             [&] {
               redOnDamaged = fullScreen(kRed);
               blueOnDamaged = fullScreen(kBlue);
               step();
             },
             [&] {
               askedOnRefused = Screen->ActiveForm() == frmPassword;
               CloseActive(mrCancel);
             },
             [&] {
               redOnRefused = fullScreen(kRed);
               blueOnRefused = fullScreen(kBlue);
               InjectKey(VK_ESCAPE, true);
               InjectKey(VK_ESCAPE, false);
             }},
            [] { frmMain->btnFullScreen->Click(); });
  EXPECT_GT(blueAtFirst.Width(), 0) << "the blue picture full screen";
  EXPECT_EQ(damaged.title, "Nobrivo 1.40 - [b-cut.rows]");
  EXPECT_GT(redOnDamaged.Height(), 0) << "the damaged picture's rows full screen";
  EXPECT_EQ(blueOnDamaged.Width(), 0) << "the picture before still full screen";
  EXPECT_TRUE(askedOnRefused);
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_EQ(redOnRefused.Width(), 0) << "the damaged picture still full screen after a refused file";
  EXPECT_EQ(blueOnRefused.Width(), 0);
}

namespace {

// The offsets of the strips of a little-endian TIFF's first page.
std::vector<uint32_t> StripOffsets(const std::string& Bytes) {
  auto u16 = [&](size_t At) { return uint32_t(uint8_t(Bytes[At])) | uint32_t(uint8_t(Bytes[At + 1])) << 8; };
  auto u32 = [&](size_t At) { return u16(At) | u16(At + 2) << 16; };
  std::vector<uint32_t> offsets;
  if (Bytes.size() < 8 || Bytes.compare(0, 2, "II") != 0) return offsets;
  const uint32_t ifd = u32(4);
  for (uint32_t i = 0, n = u16(ifd); i < n; ++i) {
    const size_t entry = ifd + 2 + 12 * i;
    if (u16(entry) != 273) continue;
    const uint32_t count = u32(entry + 4), type = u16(entry + 2);
    const size_t at = count * (type == 3 ? 2 : 4) <= 4 ? entry + 8 : u32(entry + 8);
    for (uint32_t k = 0; k < count; ++k) offsets.push_back(type == 3 ? u16(at + 2 * k) : u32(at + 4 * k));
  }
  return offsets;
}

}  // namespace

// Damaged files of real formats, opened through the open button in English,
// German and Italian: a PNG cut inside its image data, a PNG whose end chunk
// fails its checksum (every row whole, the file flagged), a TIFF with a
// damaged deflate strip, a bitmap cut short. Whatever rows their readers
// give are shown, those before the damage as the sound file has them; the
// box speaks the user's language and names the file whenever rows are
// shown, the title names it too; a file of which no row is shown is told it
// cannot be opened as a picture.
TEST_F(OpenRoadTold, DamagedFilesOfRealFormatsAreToldAsTheirRowsAreShown) {
  const std::string whole = dir_ + "/whole";
  if (!MakeImage(whole + ".png", "plasma:fractal -define png:compression-level=0", "200x150") ||
      !MakeImage(whole + "-small.png", "gradient:red-blue", "64x48") ||
      !MakeImage(whole + ".tif", "gradient:red-blue -compress zip -define tiff:rows-per-strip=8", "64x48") ||
      !MakeImage(whole + ".bmp", "gradient:red-blue", "64x48"))
    GTEST_SKIP() << "ImageMagick is not installed";
  const auto write = [](const std::string& Name, const std::string& Bytes) {
    std::ofstream(Name, std::ios::binary | std::ios::trunc).write(Bytes.data(), std::streamsize(Bytes.size()));
  };
  std::string png = ReadFileBytes(whole + ".png");
  write(pics_ + "cut.png", png.substr(0, png.size() * 6 / 10));
  std::string flagged = ReadFileBytes(whole + "-small.png");
  const size_t end = flagged.find("IEND");
  ASSERT_NE(end, std::string::npos);
  flagged[end + 4] = char(flagged[end + 4] ^ 0xFF);
  write(pics_ + "flagged.png", flagged);
  std::string tif = ReadFileBytes(whole + ".tif");
  const std::vector<uint32_t> strips = StripOffsets(tif);
  ASSERT_EQ(strips.size(), 6u);
  for (uint32_t k = 20; k < 40; ++k) tif[strips[3] + k] = char(~tif[strips[3] + k]);
  write(pics_ + "strip.tif", tif);
  const std::string bmp = ReadFileBytes(whole + ".bmp");
  write(pics_ + "cut.bmp", bmp.substr(0, bmp.size() / 2));

  const struct {
    const char* lang;
    const char* error;
    std::string damaged;  // the words a damaged file's box begins with, for %s
  } langs[] = {{"C", "Error", "The file \"%s\" is damaged"},
               {"de_DE.UTF-8", "Fehler", "Die Datei „%s“ ist"},
               {"it_IT.UTF-8", "Errore", "Il file «%s» è danneggiato"}};
  const struct {
    const char* name;
    std::string sound;
  } files[] = {{"cut.png", whole + ".png"},
               {"flagged.png", whole + "-small.png"},
               {"strip.tif", whole + ".tif"},
               {"cut.bmp", whole + ".bmp"}};
  int shownFiles = 0;
  for (const auto& l : langs) {
    setenv("LANG", l.lang, 1);
    StartProgram();
    for (const auto& f : files) {
      SCOPED_TRACE(std::string(l.lang) + " " + f.name);
      TSeen seen;
      UseFileDialogs(pics_ + f.name, pics_ + "saved.png");
      WithSteps({CancelThePhrase(seen), LookAtTheBox(seen)}, [&] { ClickItem(frmMain->btnLoad); });
      EXPECT_TRUE(seen.asked);
      EXPECT_EQ(seen.caption, l.error);
      TImagoIO* io = frmMain->Imago1->GetIO();
      const TIELoadOutcome& outcome = io->LoadOutcome();
      EXPECT_NE(outcome.Verdict, TIELoadVerdict::Sound);
      EXPECT_TRUE(seen.text.ends_with("\n" + frmMain->ReasonText(outcome))) << seen.text;
      if (io->DecodedRows() == 0) {
        EXPECT_EQ(seen.text.rfind(frmMain->NotAPictureText(f.name, ""), 0), 0u) << seen.text;
        EXPECT_EQ(seen.title, "Nobrivo 1.40");
        continue;
      }
      ++shownFiles;
      std::string words = l.damaged;
      words.replace(words.find("%s"), 2, f.name);
      EXPECT_EQ(seen.text.rfind(words, 0), 0u) << seen.text;
      // Every row of the flagged PNG is whole: it is shown whole.
      if (std::string(f.name) == "flagged.png") {
        EXPECT_EQ(outcome.ValidRows, 48);
        if (*l.lang == 'C')
          EXPECT_EQ(seen.text.substr(0, seen.text.find('\n')),
                    "The file \"flagged.png\" is damaged after its picture: the whole picture is shown.");
      }
      EXPECT_EQ(seen.title, std::string("Nobrivo 1.40 - [") + f.name + "]");
      EXPECT_FALSE(frmMain->btnSave->Enabled());
      EXPECT_TRUE(frmMain->btnRotLeft->Enabled());
      // The rows the file vouches for are the sound file's, where the file
      // has them.
      TOwned<TImagoIO> reader(new TImagoIO(nullptr));
      reader->LoadFromFile(f.sound);
      ASSERT_FALSE(reader->Aborted());
      TIEBitmap* sound = reader->IEBitmap();
      TIEBitmap* shown = frmMain->Imago1->GetIEBitmap();
      ASSERT_EQ(shown->Width(), sound->Width());
      ASSERT_EQ(shown->Height(), sound->Height());
      for (int32_t i = 0; i < outcome.ValidRows; ++i) {
        const int32_t y = outcome.RowsFromBottom ? sound->Height() - 1 - i : i;
        for (int32_t x = 0; x < sound->Width(); x += 3)
          ASSERT_EQ(shown->GetPixelRGB(x, y), sound->GetPixelRGB(x, y)) << x << "," << y;
      }
    }
    StopPlatform();
    StartPlatform();
  }
  EXPECT_GE(shownFiles, 3 * 3) << "the PNGs and the TIFF show rows in every language";
}
