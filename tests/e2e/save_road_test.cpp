// The save road as the user meets it: the save dialog's name box and type
// list after the Advanced button, and the window while the picture is
// written.
#include "tests/e2e/ProgramTestSupport.h"

#include "rtl/Clock.h"
#include "rtl/TThread.h"
#include "tests/support/Command.h"

namespace {

// A clock that moves 40 ms each time the program reads it on its own
// thread, and looks at what the user sees at each such reading: a save of
// a few hundred rows takes seconds on it.
class TRunningClock : public TTestClock {
 public:
  std::function<void()> OnRead;
  uint64_t TickCount64() override {
    if (IsMainThread()) {
      Advance(40);
      if (OnRead && !reading_) {
        reading_ = true;
        OnRead();
        reading_ = false;
      }
    }
    return TTestClock::TickCount64();
  }

 private:
  bool reading_ = false;
};

class SaveRoadTest : public ProgramTest {
 protected:
  // Whether a part of the window or of a control on it waits to be painted.
  static bool PaintPending(TWinControl* Control) {
    if (!Control->HandleAllocated() || !Control->Showing()) return false;
    if (GetUpdateRect(Control->Handle(), nullptr, false)) return true;
    for (int32_t i = 0; i < Control->ControlCount(); ++i)
      if (auto* w = dynamic_cast<TWinControl*>(Control->Controls(i)); w && PaintPending(w)) return true;
    return false;
  }
  // The save dialog in front and one of its controls.
  template <class T>
  static T* DialogControl(const char* Name) {
    TCustomForm* f = Screen->ActiveForm();
    return f ? dynamic_cast<T*>(f->FindComponent(Name)) : nullptr;
  }
};

}  // namespace

// Back from the parameter dialog of the Advanced button, the keys the user
// types go to the file name box, and the type list follows the name typed
// there, leaving the name as typed: the picture is saved under that name in
// the type it names, and the next save starts on that type.
TEST_F(SaveRoadTest, AfterTheAdvancedButtonTheTypedNameIsTheSavedOne) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "xc:#2050C0", "40x30")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  frmMain->OpenImage(photo);
  ASSERT_TRUE(frmMain->btnSave->Enabled());
  bool nameBoxFocused = false;
  std::string typeShown, nextType;
  WithSteps({[this] {
               ASSERT_NO_FATAL_FAILURE(TypeSaveName("copy.jpg"));
               TButton* advanced = frmMain->SaveImagoDialog1->AdvancedButton;
               ASSERT_TRUE(advanced->Enabled());
               QueueClickAt(advanced, advanced->Width() / 2, advanced->Height() / 2);
             },
             [this] {
               auto* form = dynamic_cast<TfIOPreviews*>(Screen->ActiveForm());
               ASSERT_NE(form, nullptr) << "the Advanced button opened no parameter dialog";
               ClickCentre(form->Button1);
             },
             [&] {
               auto* edit = DialogControl<TEdit>("FileNameEdit");
               ASSERT_NE(edit, nullptr) << "no save dialog in front";
               nameBoxFocused = edit->Focused();
               // The user types over the name without touching the mouse.
               PressWith(VK_CONTROL, 'A');
               Type("final.v2.png");
               HeadlessAdvanceClock(200);
               Pump();
               typeShown = DialogControl<TComboBox>("TypeCombo")->Text();
               PressKey(VK_RETURN);
             }},
            [&] { ClickItem(frmMain->btnSave); });
  EXPECT_TRUE(nameBoxFocused) << "the keys went elsewhere than the name box";
  EXPECT_NE(typeShown.find("*.png"), std::string::npos) << typeShown;
  EXPECT_EQ(FolderEntries(dir_ + "/pics"), (std::vector<std::string>{"final.v2.png", "photo.png"}));
  EXPECT_EQ(test_command::Capture("/usr/bin/identify -format %m '" + dir_ + "/pics/final.v2.png'"), "PNG");

  WithSteps({[&] {
              nextType = DialogControl<TComboBox>("TypeCombo")->Text();
              PressKey(VK_ESCAPE);
            }},
            [&] { ClickItem(frmMain->btnSave); });
  EXPECT_NE(nextType.find("*.png"), std::string::npos) << nextType;
}

// While a picture is written the pointer shows the program busy and the
// window has nothing left to paint once the dialog has gone; a write
// that takes more than half a second shows how far it has come in the
// status bar, in the user's language. Afterwards the pointer and the status bar are as before.
TEST_F(SaveRoadTest, AWriteShowsTheProgramBusyAndALongOneItsProgress) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "gradient:red-blue", "64x400")) GTEST_SKIP() << "ImageMagick is not installed";
  for (const char* lang : {"C", "fr_FR.UTF-8"}) {
    SCOPED_TRACE(lang);
    setenv("LANG", lang, 1);
    StartProgram();
    frmMain->OpenImage(photo);
    ASSERT_EQ(Status(1), "W: 64");
    TTBKStatusBar* bar = frmMain->TBKStatusBar;
    struct TSeen {
      HCURSOR cursor;
      std::string text;
      bool unpainted;
    };
    std::vector<TSeen> seen;
    TRunningClock running;
    const std::string copy = dir_ + "/pics/copy-" + std::string(lang).substr(0, 2) + ".tif";
    // What the user sees until the file is in place.
    running.OnRead = [&] {
      if (Screen->ActiveForm() != frmMain || fs::exists(copy)) return;
      seen.push_back({GetCursor(), bar->SimplePanel() ? bar->SimpleText() : "", PaintPending(frmMain)});
    };
    TClock& ownClock = Clock();
    // The name is typed in the save dialog and Enter pressed; the clock
    // starts running as the dialog closes.
    WithSteps({[&] {
                ASSERT_NO_FATAL_FAILURE(TypeSaveName(copy));
                SetClock(&running);
                PressKey(VK_RETURN);
              }},
              [&] { ClickItem(frmMain->btnSave); });
    SetClock(&ownClock);
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(test_command::Capture("/usr/bin/identify -format %wx%h '" + copy + "'"), "64x400");
    ASSERT_FALSE(seen.empty()) << "the write read no clock";
    const HCURSOR busy = Screen->Cursors(crHourGlass);
    // The window is painted once the dialog has gone, before the writer
    // starts, and stays so while it writes.
    const auto painted = std::find_if(seen.begin(), seen.end(), [](const TSeen& s) { return !s.unpainted; });
    ASSERT_NE(painted, seen.end()) << "the window is left unpainted while the picture is written";
    std::vector<std::string> texts;
    for (auto s = seen.begin(); s != seen.end(); ++s) {
      EXPECT_EQ(s->cursor, busy) << "the pointer while the picture is written";
      if (s > painted) EXPECT_FALSE(s->unpainted) << "the window is left unpainted while the picture is written";
      if (!s->text.empty() && (texts.empty() || texts.back() != s->text)) texts.push_back(s->text);
    }
    ASSERT_GE(texts.size(), 2u) << "the status bar showed no progress";
    const std::string word = std::string(lang) == "C" ? "Saving: " : "Enregistrement : ";
    for (const std::string& t : texts) EXPECT_EQ(t.rfind(word, 0), 0u) << t;
    // Nothing is shown in the first half second.
    EXPECT_TRUE(seen.front().text.empty());
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_FALSE(bar->SimplePanel());
    EXPECT_EQ(Status(1), "W: 64");
    StopPlatform();
    StartPlatform();
  }
}

// An encrypted save tells one progress from the writer's start to the
// coding's end: the percentages only rise, the writer's part, the reading
// back of what it wrote and the coding's part all show (the bar never
// stands still over a step), and the bar is given back afterwards.
TEST_F(SaveRoadTest, AnEncryptedSaveTellsOneProgressAcrossWritingAndCoding) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "gradient:red-blue", "64x400")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  frmMain->OpenImage(photo);
  TTBKStatusBar* bar = frmMain->TBKStatusBar;
  std::vector<int> percents;
  TRunningClock running;
  const std::string copy = dir_ + "/pics/coded.tif";
  running.OnRead = [&] {
    if (Screen->ActiveForm() != frmMain || !bar->SimplePanel()) return;
    const std::string t = bar->SimpleText();
    ASSERT_EQ(t.rfind("Saving: ", 0), 0u) << t;
    const int p = std::atoi(t.c_str() + 8);
    if (percents.empty() || percents.back() != p) percents.push_back(p);
  };
  TClock& ownClock = Clock();
  WithSteps({AnswerPassword(1, "progress"),
             [&] {
               ASSERT_NO_FATAL_FAILURE(TypeSaveName(copy));
               SetClock(&running);
               PressKey(VK_RETURN);
             }},
            [&] { ClickItem(frmMain->btnSaveCrypted); });
  SetClock(&ownClock);
  ASSERT_TRUE(fs::exists(copy));
  ASSERT_FALSE(percents.empty()) << "the status bar showed no progress";
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << ::testing::PrintToString(percents);
  EXPECT_LT(percents.front(), 60) << "the writer's part is not shown";
  EXPECT_GE(percents.back(), 90) << "the coding's part is not shown";
  // A step that told nothing would leave its whole share as one jump.
  int widest = percents.front();
  for (size_t i = 1; i < percents.size(); ++i) widest = std::max(widest, percents[i] - percents[i - 1]);
  EXPECT_LE(widest, 10) << ::testing::PrintToString(percents);
  EXPECT_FALSE(bar->SimplePanel());
  EXPECT_EQ(Screen->Cursor(), crDefault);
}
