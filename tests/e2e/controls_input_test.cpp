// The main window's toolbar and the themed check boxes as a user meets
// them: keys typed into the picture, and what the check boxes of the
// pass-phrase panels show after a real paint.
#include "tests/e2e/ProgramTestSupport.h"

#include "imaging/model/TIEBitmap.h"
#include "imaging/view/TImago.h"
#include "panels/TUxNavBar.h"
#include "platform/Input.h"
#include "toolbar/TTBKCheckBox.h"
#include "toolbar/TTBKItem.h"
#include "ui/TSplitter.h"
#include "ui/TScreen.h"

namespace {

// The caption part of a check box (right of its glyph) as the user sees it:
// mostly the light background of its panel, with dark letters on it.
void ExpectCaptionOnLightBackground(TTBKCheckBox* Box, const std::string& What) {
  const Surface s = CopyWindowPixels(Box->Handle());
  ASSERT_GT(s.Width(), 40) << What;
  int light = 0, dark = 0, all = 0;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 20; x < s.Width(); ++x) {
      const uint32_t p = s.Get(x, y) & 0xFFFFFF;
      const int sum = int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
      light += sum >= 3 * 180;
      dark += sum < 3 * 100;
      ++all;
    }
  EXPECT_GT(light, all * 2 / 3) << What << ": the panel's background, not a black bar";
  EXPECT_GT(dark, 30) << What << ": the caption's letters";
  EXPECT_LT(dark, all / 3) << What;
}

}  // namespace

TEST_F(ProgramTest, ThePassPhraseCheckBoxesShowTheirCaptionsOnTheirPanels) {
  StartProgram();
  TUxNavBar* bar = frmMain->UxNavBar1;
  ClickAt(bar, 100, bar->TabRect(1).Top + 12);
  ASSERT_TRUE(frmMain->cbPassWordMain->Showing());
  frmMain->Repaint();
  Pump();
  ExpectCaptionOnLightBackground(frmMain->cbPassWordMain, "main window");
  WithSteps({[] {
    ASSERT_EQ(Screen->ActiveForm(), frmPassword);
    frmPassword->Repaint();
    Application->ProcessMessages();
    ExpectCaptionOnLightBackground(frmPassword->cbHideSecret, "hide");
    ExpectCaptionOnLightBackground(frmPassword->cbRemember, "remember");
    frmPassword->TBKButton2->Click();
  }},
            [] { EXPECT_EQ(frmPassword->ShowModal(), mrCancel); });
}

TEST_F(ProgramTest, PlainLettersTypedIntoThePictureFireNoToolbarButton) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo, "xc:red")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  int opens = 0;
  frmMain->OpenDialogExecute = [&](std::string& n) {
    ++opens;
    n = photo;
    return true;
  };
  frmMain->btnLoad->Click();
  ASSERT_EQ(opens, 1);
  ASSERT_EQ(frmMain->Imago1->GetIEBitmap()->Width(), 64);
  const TRGB before = frmMain->Imago1->GetIEBitmap()->GetPixelRGB(0, 0);
  ASSERT_EQ(before.r, 255);
  ClickCentre(frmMain->Imago1);
  ASSERT_TRUE(frmMain->Imago1->Focused());
  // c would clear the picture, f show it full screen, o open the dialog.
  for (int32_t vk : {'C', 'F', 'O'}) PressKey(vk);
  EXPECT_EQ(opens, 1) << "o opened the dialog";
  EXPECT_FALSE(frmFullScreen->Visible()) << "f went full screen";
  EXPECT_EQ(frmMain->Imago1->GetIEBitmap()->GetPixelRGB(0, 0), before) << "c cleared the picture";
  // Alt and the letter is the keyboard's way to the buttons.
  InjectKey(VK_MENU, true);
  InjectKey('O', true);
  InjectKey('O', false);
  InjectKey(VK_MENU, false);
  Pump();
  EXPECT_EQ(opens, 2);
}

// The pointer shows the cursor of the control under it: the picture's
// cross-hair only over the picture, never over the controls that lie on its
// left edge.
TEST_F(ProgramTest, EachControlShowsItsOwnCursor) {
  StartProgram();
  auto pointAt = [this](TControl* C, TPoint P) {
    InjectMouseMove(C->ClientToScreen(P));
    Pump();
    return GetCursor();
  };
  const HCURSOR cross = Screen->Cursors(frmMain->Imago1->Cursor());
  ASSERT_EQ(CursorStandardId(cross), 0) << "the picture has its own cross-hair";
  TImago* view = frmMain->Imago1;
  TUxNavBar* bar = frmMain->UxNavBar1;
  EXPECT_EQ(pointAt(view, TPoint{view->ClientWidth() - 40, view->ClientHeight() / 2}), cross);
  EXPECT_EQ(CursorStandardId(pointAt(frmMain->lvDirs, TPoint{60, 60})), IDC_ARROW) << "folder list";
  const TRect tab = bar->TabRect(1);
  EXPECT_EQ(CursorStandardId(pointAt(bar, TPoint{tab.Left + 30, (tab.Top + tab.Bottom) / 2})), IDC_ARROW)
      << "navigation-bar button";
  EXPECT_EQ(pointAt(frmMain->Splitter1, TPoint{1, 100}), Screen->Cursors(crHSplit));
  EXPECT_EQ(pointAt(view, TPoint{view->ClientWidth() - 40, view->ClientHeight() / 2}), cross);
  ClickAt(bar, tab.Left + 30, (tab.Top + tab.Bottom) / 2);
  ASSERT_TRUE(frmMain->cbCipher->Showing());
  EXPECT_EQ(CursorStandardId(pointAt(frmMain->cbCipher, TPoint{20, 8})), IDC_ARROW) << "cipher drop-down";
  TControl* panel = frmMain->UxNavBarPanel2;
  EXPECT_EQ(CursorStandardId(pointAt(panel, TPoint{panel->Width() - 3, panel->Height() - 10})), IDC_ARROW)
      << "panel background";
}

// Tab moves the focus with a visible mark: the control it reaches looks
// otherwise than before it had the focus.
TEST_F(ProgramTest, TabMarksTheControlItFocuses) {
  const std::string pics = dir_ + "/pics";
  if (!MakeImage(pics + "/a.png") || !MakeImage(pics + "/b.png")) GTEST_SKIP() << "ImageMagick is not installed";
  StartProgram();
  auto differing = [](const Surface& A, const Surface& B) {
    int32_t n = 0;
    for (int32_t y = 0; y < std::min(A.Height(), B.Height()); ++y)
      for (int32_t x = 0; x < std::min(A.Width(), B.Width()); ++x) n += (A.At(x, y) & 0xFFFFFF) != (B.At(x, y) & 0xFFFFFF);
    return n;
  };
  // From the picture to the folder list, with nothing in it chosen yet.
  frmMain->BrowseFolder(pics);
  ClickAt(frmMain->Imago1, frmMain->Imago1->ClientWidth() - 40, 40);
  ASSERT_TRUE(frmMain->Imago1->Focused());
  ASSERT_EQ(frmMain->lvDirs->ItemIndex(), -1);
  const Surface before = CopyWindowPixels(frmMain->lvDirs->Handle());
  PressKey(VK_TAB);
  ASSERT_TRUE(frmMain->lvDirs->Focused());
  EXPECT_GT(differing(before, CopyWindowPixels(frmMain->lvDirs->Handle())), 20) << "the folder list shows no mark";
  // Round the pass-phrase dialog and the options dialog.
  auto round = [&](TCustomForm* Form) {
    std::vector<std::string> unmarked;
    for (int32_t i = 0; i < 7; ++i) {
      TWinControl* from = Screen->ActiveControl();
      ASSERT_NE(from, nullptr);
      const Surface focused = CopyWindowPixels(from->Handle());
      PressKey(VK_TAB);
      ASSERT_NE(Screen->ActiveControl(), from) << from->Name() << " kept the focus";
      // An edit box's mark is its caret, one pixel wide.
      if (differing(focused, CopyWindowPixels(from->Handle())) < 10) unmarked.push_back(from->Name());
    }
    EXPECT_EQ(unmarked, std::vector<std::string>{}) << Form->Name() << ": focused without a mark";
  };
  frmMain->OpenImage(pics + "/a.png");
  ASSERT_TRUE(frmMain->btnSaveCrypted->Enabled());
  WithSteps({[&] {
              ASSERT_EQ(Screen->ActiveForm(), frmPassword);
              round(frmPassword);
              CloseActive(mrCancel);
            }},
            [&] { ClickItem(frmMain->btnSaveCrypted); });
  WithSteps({[&] {
              ASSERT_EQ(Screen->ActiveForm(), frmOptions);
              round(frmOptions);
              CloseActive(mrCancel);
            }},
            [&] { ClickItem(frmMain->btnOptions); });
}
