// The caption panel on the headless window system: the body and caption bar
// as the pass-phrase dialog sets them up, collapse and expand by the caption
// button (at once and animated), the close button, anchors, auto size, and
// the faults mended: the animation meeting a panel that goes, and the body
// colour after an animated collapse.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "panels/TUxPanel.h"
#include "tests/panels/MarkupTestSupport.h"
#include "tests/panels/PanelsTestSupport.h"
#include "rtl/TypInfo.h"
#include "ui/TCheckBox.h"

namespace {

// Fixture for the caption-panel tests. The base SetUp runs first because it supplies form and
// host; the form is then shown and pumped, so the form is on screen before a test adds its panels.
class CaptionPanel : public PanelsTest {
 protected:
  void SetUp() override {
    PanelsTest::SetUp();
    form->Show();
    Pump();
  }
  // A panel set up as the pass-phrase dialog sets up its two panels.
  TUxPanel* DialogPanel(const char* Name, int32_t Top, int32_t Height) {
    // Owned by form and parented to host. The 392-pixel width fixes the pixel coordinates the
    // tests check: x runs 0..391, with the 1-pixel raised bevel at x 0 and x 391.
    auto* p = new TUxPanel(form);
    p->SetName(Name);
    p->SetParent(host);
    p->SetBevelOuter(bvRaised);
    p->SetBevelWidth(1);
    p->SetBorderWidth(0);
    p->SetBounds(0, Top, 392, Height);
    return p;
  }
  // The lower dialog panel: 68 high, with a visible caption and a collapse button. Its two check
  // boxes sit at y 24 and y 44, both below the 20-pixel collapsed height, so a collapse has
  // children to hide.
  TUxPanel* OptionsPanel() {
    TUxPanel* p = DialogPanel("Lower", 121, 68);
    TPanelCaption* c = p->Caption();
    c->SetVisible(true);
    c->SetText("Options");
    c->Font()->SetName("MS Sans Serif");
    c->Font()->SetHeight(-11);
    c->SetMinMaxButton(true);
    // The check boxes are the panel's only children. The collapse test expects every one of them
    // to flip Visible, and that loop reads them back through ControlCount and Controls.
    for (int i = 0; i < 2; ++i) {
      auto* cb = new TCheckBox(form);
      cb->SetParent(p);
      cb->SetBounds(16, 24 + 20 * i, 300, 17);
    }
    return p;
  }
};

// With bevel width 1, the top-left pixel takes the highlight and the bottom-right pixel takes the
// shadow. The gradient fills the inner rows 1..119, so row 1 is pure clBtnFace.
TEST_F(CaptionPanel, UpperDialogPanelPaintsAGradientInsideARaisedBevel) {
  TUxPanel* p = DialogPanel("Upper", 0, 121);
  p->SetColor(clBtnFace);
  p->SetColorTo(clInfoBk);
  Snap(p);
  EXPECT_EQ(At(0, 0), Hex(clBtnHighlight));
  EXPECT_EQ(At(391, 120), Hex(clBtnShadow));
  EXPECT_EQ(At(200, 1), Hex(clBtnFace));
  // 64 bands top to bottom; the last row carries band 63.
  EXPECT_EQ(At(200, 119), Blend(Hex(clBtnFace), Hex(clInfoBk), 63, 64));
  // The bands match band = (row - 1) * 64 / 119 over the 119 inner rows. Row 100 gives 99 * 64 /
  // 119 = 53, and row 119 gives 63.
  EXPECT_EQ(At(200, 100), Blend(Hex(clBtnFace), Hex(clInfoBk), 53, 64));
}

TEST_F(CaptionPanel, CaptionButtonCollapsesAndExpandsTheOptionsPanel) {
  TUxPanel* p = OptionsPanel();
  // One counter per event, so each toggle can be checked for firing exactly its own events.
  int ends = 0, minimised = 0, maximised = 0;
  p->OnEndCollapsExpand = [&](TObject*) { ++ends; };
  p->OnMinimize = [&](TObject*) { ++minimised; };
  p->OnMaximize = [&](TObject*) { ++maximised; };
  // Snapshot before any click, to check the expanded look: highlight bar, tip-up triangle.
  Snap(p);
  // The bar inside the bevel, the white upward triangle at its right end.
  EXPECT_EQ(At(200, 10), Hex(clHighlight));
  EXPECT_EQ(At(1, 1), Hex(clHighlight));
  EXPECT_EQ(At(200, 19), Hex(clBtnFace)) << "the bar ends at the caption height less the bevels";
  EXPECT_EQ(At(384, 6), 0xFFFFFFu) << "tip up";
  EXPECT_EQ(At(384, 8), 0xFFFFFFu);
  EXPECT_EQ(At(384, 10), Hex(clHighlight));

  // The triangle at (384, 8) toggles Collaps. The height drops to the caption's 20, while
  // FullHeight keeps 68 so the expand can restore it.
  Click(p, 384, 8);
  EXPECT_TRUE(p->Collaps());
  EXPECT_EQ(p->Height(), 20);
  EXPECT_EQ(p->FullHeight(), 68);
  // Every child must be hidden while collapsed, not just covered by the smaller bounds.
  for (int32_t i = 0; i < p->ControlCount(); ++i) EXPECT_FALSE(p->Controls(i)->Visible());
  Snap(p);
  EXPECT_EQ(At(200, 10), Hex(clBtnFace)) << "the collapsed caption takes CloseColor";
  EXPECT_EQ(At(384, 9), 0xFFFFFFu) << "tip down";
  EXPECT_EQ(At(384, 6), 0xFFFFFFu);
  EXPECT_EQ(At(384, 4), Hex(clBtnFace));
  EXPECT_EQ(At(384, 11), Hex(clBtnFace));

  // The button sits at the same point in the collapsed bar, so the same click expands again.
  Click(p, 384, 8);
  EXPECT_FALSE(p->Collaps());
  EXPECT_EQ(p->Height(), 68);
  for (int32_t i = 0; i < p->ControlCount(); ++i) EXPECT_TRUE(p->Controls(i)->Visible());
  Snap(p);
  EXPECT_EQ(At(200, 10), Hex(clHighlight));
  // Two toggles give two end events, but one minimise and one maximise, one for each direction.
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(minimised, 1);
  EXPECT_EQ(maximised, 1);
}

TEST_F(CaptionPanel, PressOnTheCollapseButtonIsACaptionClickToo) {
  TUxPanel* p = OptionsPanel();
  // The close button takes the outermost slot, which moves the collapse button in to x 372.
  p->Caption()->SetCloseButton(true);
  int clicks = 0, closed = 0;
  p->OnCaptionClick = [&](TObject*) { ++clicks; };
  p->OnClose = [&](TObject*) { ++closed; };
  // The presses run in order and the panel's state carries from row to row. Collapsed and Clicks
  // are therefore cumulative: the second row is still collapsed from the first.
  struct {
    TPoint At;
    bool Collapsed;
    int Clicks;
  } presses[] = {
      {{372, 8}, true, 1},    // the collapse button, next to the close button
      {{200, 8}, true, 2},    // the caption between text and buttons
      {{372, 8}, false, 3},   // the collapse button again
      {{200, 40}, false, 3},  // the body is no caption
  };
  for (const auto& c : presses) {
    Click(p, c.At.X, c.At.Y);
    EXPECT_EQ(p->Collaps(), c.Collapsed) << c.At.X << "," << c.At.Y;
    EXPECT_EQ(clicks, c.Clicks) << c.At.X << "," << c.At.Y;
  }
  EXPECT_EQ(closed, 0);
  // (384, 8) is now the cross, so this press closes. clicks stays at 3, so OnCaptionClick is not
  // raised by it.
  Click(p, 384, 8);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(clicks, 3) << "a press that closes the panel is no caption click";
}

// The caption text lies between the bar's far edge and the buttons: the
// close button takes its own 12 pixels (or its glyph's width), then every
// button 20 more. A right-aligned line shows the room's right edge.
TEST_F(CaptionPanel, CaptionTextRoomLeavesTheButtonsTheirWidths) {
  // Runs drawn while dev lives are recorded in dev.Runs and looked up with Find. The right-edge
  // check counts characters as 6 pixels each.
  TFixedMarkupDevice dev;
  TUxPanel* p = OptionsPanel();
  p->Caption()->SetIndent(3);
  TBitmap glyph;
  glyph.SetSize(16, 14);
  glyph.Canvas()->Brush()->SetColor(clRed);
  glyph.Canvas()->FillRect(TRect{0, 0, 16, 14});
  // Worked case: right-side buttons with close and collapse give a right edge of 391 - 12 - 40 =
  // 339, so right-aligned "ab" starts at 339 - 12 = 327. On the left, 1 + 12 + 40 = 53, and the
  // text starts at 53 + 3 + 1 = 57.
  struct {
    TCaptionButtonPosition Position;
    bool Close, MinMax, CloseGlyphs;
    int32_t Left, Right;  // the room inside the 1-pixel bevel: 1 .. 391
  } cases[] = {
      {cbpRight, false, false, false, 1, 391},
      {cbpRight, false, true, false, 1, 391 - 20},
      {cbpRight, true, false, false, 1, 391 - 12 - 20},
      {cbpRight, true, true, false, 1, 391 - 12 - 40},
      {cbpRight, true, true, true, 1, 391 - 16 - 40},
      {cbpLeft, true, true, false, 1 + 12 + 40, 391},
      {cbpLeft, false, true, false, 1 + 20, 391},
  };
  for (const auto& c : cases) {
    TPanelCaption* cap = p->Caption();
    cap->SetButtonPosition(c.Position);
    cap->SetCloseButton(c.Close);
    cap->SetMinMaxButton(c.MinMax);
    // An empty bitmap clears any glyph from the previous case, so the close button falls back to
    // 12 pixels. The 16-wide red glyph widens it to 16.
    TBitmap none;
    cap->SetCloseMinGlyph(c.CloseGlyphs ? &glyph : &none);
    cap->SetCloseMaxGlyph(c.CloseGlyphs ? &glyph : &none);
    const std::string what = std::string(c.Position == cbpLeft ? "left" : "right") +
                             (c.Close ? " close" : "") + (c.MinMax ? " collapse" : "") +
                             (c.CloseGlyphs ? " glyphs" : "");
    cap->SetText("ab");
    // Runs are cleared before each Snap, so Find sees only this paint and not an "ab" from an
    // earlier case.
    dev.Runs.clear();
    Snap(p);
    ASSERT_NE(dev.Find("ab"), nullptr) << what;
    EXPECT_EQ(dev.Find("ab")->Rect.Left, c.Left + 3 + 1) << what << ": indent, then one pixel in";
    // A right-aligned paragraph puts the text against the room's right edge, which shows where the
    // buttons' space begins.
    cap->SetText("<P align=\"right\">ab</P>");
    dev.Runs.clear();
    Snap(p);
    ASSERT_NE(dev.Find("ab"), nullptr) << what;
    EXPECT_EQ(dev.Find("ab")->Rect.Left, c.Right - 12) << what << ": two characters of 6 pixels";
  }
}

TEST_F(CaptionPanel, CaptionSettings) {
  TPanelCaption c, d;
  // 100 reads back as 200, while 230 below is kept as given.
  c.SetShadeLight(100);
  EXPECT_EQ(c.ShadeLight(), 200);
  c.SetShadeLight(230);
  c.SetText("kept apart");
  c.SetColor(clRed);
  c.SetVisible(true);
  // Assign copies shade, colour and visibility, but the text stays empty.
  d.Assign(&c);
  EXPECT_EQ(d.ShadeLight(), 230);
  EXPECT_EQ(d.Color(), clRed);
  EXPECT_TRUE(d.Visible());
  EXPECT_EQ(d.Text(), "") << "the text is not copied";
}

TEST_F(CaptionPanel, MovedByItsCaptionAndSizedByItsGrip) {
  TUxPanel* p = DialogPanel("Movable", 100, 80);
  // Panel at (50, 100), 200 by 80. The first drag starts on the caption at (100, 10).
  p->SetBounds(50, 100, 200, 80);
  p->Caption()->SetVisible(true);
  p->SetCanMove(true);
  p->SetCanSize(true);
  p->SetFixedTop(true);
  int ends = 0;
  p->OnEndMoveSize = [&](TObject*) { ++ends; };
  // The mouse moves there and pumps first, so the panel sees the pointer before the press. The
  // button goes down, the mouse moves, and the button comes up. A final pump delivers it all.
  auto drag = [&](TPoint from, TPoint to) {
    InjectMouseMove(p->ClientToScreen(from));
    Pump();
    InjectMouseButton(VK_LBUTTON, true);
    InjectMouseMove(p->ClientToScreen(to));
    InjectMouseButton(VK_LBUTTON, false);
    Pump();
  };
  // A +30, +30 drag moves Left from 50 to 80. Top stays at 100 because FixedTop is set.
  drag(TPoint{100, 10}, TPoint{130, 40});
  EXPECT_EQ(p->Left(), 80);
  EXPECT_EQ(p->Top(), 100) << "FixedTop holds the top";
  EXPECT_EQ(ends, 1);
  // Pressed near the bottom-right corner (195, 75), a +20, +20 drag sizes the panel to 220 by 100.
  // FullHeight follows the new height.
  drag(TPoint{195, 75}, TPoint{215, 95});
  EXPECT_EQ(p->Width(), 220);
  EXPECT_EQ(p->Height(), 100);
  EXPECT_EQ(p->FullHeight(), 100);
  EXPECT_EQ(ends, 2);
}

TEST_F(CaptionPanel, CaptionHandleSeesThePointerRaisesThePanelAndShowsTheMoveCursor) {
  TUxPanel* p = DialogPanel("Handle", 100, 80);
  p->SetBounds(20, 20, 200, 80);
  p->Caption()->SetVisible(true);
  p->SetCanMove(true);
  p->SetShowMoveCursor(true);
  TUxPanel* q = DialogPanel("Sibling", 100, 80);
  // q overlaps p and is brought to the front. The ASSERT confirms the shared point belongs to q
  // before p is touched.
  q->SetBounds(120, 60, 200, 80);
  q->BringToFront();
  Pump();
  const TPoint overlap = p->ClientToScreen(TPoint{150, 60});
  ASSERT_EQ(WindowFromPoint(overlap), q->Handle());
  std::vector<TPoint> moves;
  p->OnMouseMove = [&](TObject*, TShiftState, int32_t X, int32_t Y) { moves.push_back(TPoint{X, Y}); };
  const HCURSOR sizeAll = LoadCursor(nullptr, IDC_SIZEALL);

  // Over the caption at (50, 8), OnMouseMove gets client coordinates. p is also raised above q,
  // and the size-all cursor shows.
  InjectMouseMove(p->ClientToScreen(TPoint{50, 8}));
  Pump();
  ASSERT_FALSE(moves.empty()) << "a move over the handle still reaches the panel";
  EXPECT_EQ(moves.back(), (TPoint{50, 8}));
  EXPECT_EQ(WindowFromPoint(overlap), p->Handle()) << "the panel came to the top";
  EXPECT_EQ(GetCursor(), sizeAll);

  // Over the body the move event still arrives, but the cursor is no longer size-all.
  InjectMouseMove(p->ClientToScreen(TPoint{50, 50}));
  Pump();
  EXPECT_EQ(moves.back(), (TPoint{50, 50}));
  EXPECT_NE(GetCursor(), sizeAll) << "off the handle the move cursor goes";

  // With ShowMoveCursor off, the cursor stays away from size-all even on the handle.
  p->SetShowMoveCursor(false);
  InjectMouseMove(p->ClientToScreen(TPoint{60, 8}));
  Pump();
  EXPECT_EQ(moves.back(), (TPoint{60, 8}));
  EXPECT_NE(GetCursor(), sizeAll);
}

TEST_F(CaptionPanel, PublishedSettingsForStoredForms) {
  TUxPanel* p = DialogPanel("Published", 0, 60);
  // Each name must be reachable through GetPropInfo on the panel, or the loop reports it by name.
  for (const char* name : {"AnchorHint", "AutoHideChildren", "Background", "BorderColor", "Caption", "Collaps",
                           "CollapsSteps", "ColorTo", "FullHeight", "Images", "PictureContainer", "Position",
                           "Styler", "TextVAlign", "URLColor", "Version"})
    EXPECT_NE(GetPropInfo(p, name), nullptr) << name;
  EXPECT_EQ(GetStrProp(p, GetPropInfo(p, "Version")), "1.5.0.0");
  // Caption and Position are nested objects that carry their own published properties.
  EXPECT_NE(GetPropInfo(p->Caption(), "ShadeType"), nullptr);
  EXPECT_NE(GetPropInfo(p->Position(), "Location"), nullptr);
}

TEST_F(CaptionPanel, AnimatedCollapseTakesEqualStepsAndTheRestAtTheEnd) {
  TUxPanel* p = DialogPanel("Animated", 0, 123);
  p->Caption()->SetVisible(true);
  // From 123 with a 20-pixel caption and 4 steps, each step is (123 - 20) / 4 = 25 in integer
  // terms: 98, 73, 48, 23. The final step takes the remaining 3, down to 20.
  p->SetCollapsSteps(4);
  p->SetCollapsDelay(20);
  std::vector<int32_t> heights;
  p->OnResize = [&](TObject*) { heights.push_back(p->Height()); };
  const auto start = std::chrono::steady_clock::now();
  p->SetCollaps(true);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(heights, (std::vector<int32_t>{98, 73, 48, 23, 20}));
  // Four steps with a 20 ms delay each make at least 80 ms.
  EXPECT_GE(took, std::chrono::milliseconds(80));
  heights.clear();
  p->SetCollaps(false);
  // Expanding mirrors this: 45, 70, 95, 120, then 123 as the last 3.
  EXPECT_EQ(heights, (std::vector<int32_t>{45, 70, 95, 120, 123}));
}

TEST_F(CaptionPanel, AnimationEndsWhenThePanelGoesMeanwhile) {
  TUxPanel* p = DialogPanel("Going", 0, 120);
  p->Caption()->SetVisible(true);
  p->SetCollapsSteps(5);
  p->SetCollapsDelay(1);
  int ends = 0;
  p->OnEndCollapsExpand = [&](TObject*) { ++ends; };
  // Freed by the first message the animation lets through.
  PostMessage(p->Handle(), CM_RELEASE, 0, 0);
  p->SetCollaps(true);
  EXPECT_EQ(form->FindComponent("Going"), nullptr);
  EXPECT_EQ(ends, 0) << "nothing of the panel is used once it went";
}

TEST_F(CaptionPanel, BodyColourComesBackOnExpandWhateverTheSteps) {
  TUxPanel* p = DialogPanel("Coloured", 0, 100);
  p->Caption()->SetVisible(true);
  p->SetColor(TColor(0x123456));
  // Two animated steps with no delay leave the body in clGray. The expand then runs at once with
  // zero steps, and must still bring back 0x123456.
  p->SetCollapsSteps(2);
  p->SetCollapsDelay(0);
  p->SetCollaps(true);
  EXPECT_EQ(p->Color(), clGray) << "CollapsColor while the animation runs";
  p->SetCollapsSteps(0);
  p->SetCollaps(false);
  EXPECT_EQ(p->Color(), TColor(0x123456));
}

TEST_F(CaptionPanel, CloseButtonHidesOrFreesThePanel) {
  TUxPanel* p = OptionsPanel();
  p->Caption()->SetCloseButton(true);
  int closed = 0;
  p->OnClose = [&](TObject*) { ++closed; };
  // The cross is drawn at x 384 and the collapse triangle at x 372.
  Snap(p);
  EXPECT_EQ(At(384, 8), 0xFFFFFFu) << "the cross";
  EXPECT_EQ(At(372, 8), 0xFFFFFFu) << "the collapse button moved inwards";
  // OnClose fires and the panel is hidden but remains owned by form, because FreeOnClose is not
  // set.
  Click(p, 384, 8);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(p->Visible());
  EXPECT_NE(form->FindComponent("Lower"), nullptr) << "FreeOnClose is off";

  TUxPanel* q = DialogPanel("Freed", 0, 60);
  q->Caption()->SetVisible(true);
  q->Caption()->SetCloseButton(true);
  q->SetFreeOnClose(true);
  // The Pump before the click shows q. The Pump after it lets any freeing that goes through the
  // message queue run before the lookup.
  Pump();
  Click(q, 384, 8);
  Pump();
  EXPECT_EQ(form->FindComponent("Freed"), nullptr);
}

TEST_F(CaptionPanel, BorderColourNoneFramesTheBodyInItsColour) {
  TUxPanel* p = DialogPanel("Framed", 0, 60);
  // With no bevel, the frame is the outermost pixel. Color and ColorTo differ, so the frame's
  // colour shows which one it takes. (200, 58), one row inside the bottom edge, must not match it.
  p->SetBevelOuter(bvNone);
  p->SetColor(TColor(0x0000FF));
  p->SetColorTo(TColor(0xFF0000));
  p->SetBorderColor(clNone);
  Snap(p);
  EXPECT_EQ(At(0, 30), 0xFF0000u) << "the frame in the body colour";
  EXPECT_EQ(At(391, 59), 0xFF0000u);
  EXPECT_NE(At(200, 58), 0xFF0000u);
}

// The opener records what it was asked to open.
class PanelAnchors : public CaptionPanel {
 protected:
  // Each test gets a fresh temporary directory holding an executable shell script that appends its
  // first argument to the log. The opener variable points at that script, so any open request
  // shows up in the log.
  void SetUp() override {
    CaptionPanel::SetUp();
    char tmpl[] = "/tmp/nobrivo-opener-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl. A failed ASSERT here ends the test before anything uses
    // dir_.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    log_ = dir_ + "/opened";
    const std::string script = dir_ + "/opener";
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << log_ << "'\n";
    chmod(script.c_str(), 0755);
    setenv("NOBRIVO_OPENER", script.c_str(), 1);
  }
  void TearDown() override {
    // The variable is unset before the directory is removed, so nothing later is pointed at a
    // deleted script.
    unsetenv("NOBRIVO_OPENER");
    std::system(("rm -rf '" + dir_ + "'").c_str());
    CaptionPanel::TearDown();
  }
  std::string Opened(int WaitMs) {
    // Polls the log every 20 ms, at most WaitMs / 20 times: 3000 gives 150 polls, 200 gives 10. It
    // returns the first non-empty content, or "" if nothing was written.
    for (int i = 0; i < WaitMs / 20; ++i) {
      std::ifstream in(log_);
      std::string s((std::istreambuf_iterator<char>(in)), {});
      if (!s.empty()) return s;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
  }
  void Press(TControl* c, int32_t x, int32_t y, int32_t vk) {
    // Move, press and release are injected back to back, with one pump at the end.
    InjectMouseMove(c->ClientToScreen(TPoint{x, y}));
    InjectMouseButton(vk, true);
    InjectMouseButton(vk, false);
    Pump();
  }
  std::string dir_, log_;
};

// Any button follows an anchor; only web and mail addresses reach the
// desktop's opener, every other reference goes to OnAnchorClick.
TEST_F(PanelAnchors, OnlyWebAndMailAddressesOpenAnyButtonFollows) {
  TUxPanel* p = DialogPanel("Linked", 0, 100);
  p->SetBevelOuter(bvNone);
  std::vector<std::string> clicked;
  p->OnAnchorClick = [&](TObject*, const std::string& a) { clicked.push_back(a); };
  struct {
    const char* Ref;
    int32_t Button;
    bool Opens;
    bool ToEvent;
  } cases[] = {
      {"https://example.org/a", VK_LBUTTON, true, false},
      {"mailto:someone@example.org", VK_RBUTTON, true, false},
      {"file:///etc/passwd", VK_LBUTTON, false, true},
      {"javascript://x", VK_MBUTTON, false, true},
      {"chapter2", VK_RBUTTON, false, true},
  };
  for (const auto& c : cases) {
    clicked.clear();
    // The log is removed before each press, so Opened sees only this case's request.
    std::remove(log_.c_str());
    // Eight wide characters make an anchor that covers the press point (3, 4).
    p->SetText(std::string("<A href=\"") + c.Ref + "\">WWWWWWWW</A>");
    Press(p, 3, 4, c.Button);
    EXPECT_EQ(clicked.size(), c.ToEvent ? 1u : 0u) << c.Ref;
    // The wait is long only when an open is expected. For the other cases, 200 ms with an empty
    // log counts as "not opened".
    const std::string opened = Opened(c.Opens ? 3000 : 200);
    EXPECT_EQ(opened, c.Opens ? std::string(c.Ref) + "\n" : "") << c.Ref;
  }
  // The last case's text is still set. The point below the single line, (3, 80), is on no anchor.
  EXPECT_EQ(p->IsAnchor(3, 4), "chapter2");
  EXPECT_EQ(p->IsAnchor(3, 80), "");
}

TEST_F(CaptionPanel, AutoSizeFitsTheBodyText) {
  TFixedMarkupDevice dev;
  TUxPanel* p = DialogPanel("Sized", 0, 100);
  // With the fixed device, "wide world" is 10 characters of 6 pixels, so the width is 2 bevel
  // pixels + 60 + 3 indent = 65. The height is two lines of 13 plus 2.
  p->Font()->SetSize(8);
  p->SetIndent(3);
  p->SetText("Hello<BR>wide world");
  p->AutoSizing()->SetEnabled(true);
  EXPECT_EQ(p->Width(), 2 + 60 + 3);
  EXPECT_EQ(p->Height(), 26 + 2);
  // Showing the caption adds its 20 pixels above the one remaining line: 20 + 13 + 2.
  p->Caption()->SetVisible(true);
  p->SetText("Hello");
  EXPECT_EQ(p->Height(), 20 + 13 + 2);
}

}  // namespace
