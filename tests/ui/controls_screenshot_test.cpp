// A dialog holding every standard control, shown by the SDL backend on a
// virtual X server and photographed from the X screen. The test starts
// itself again under xvfb-run; without xvfb-run or import it is skipped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Backend.h"
#include "tests/support/ScreenShot.h"
#include "ui/TApplication.h"
#include "ui/TButton.h"
#include "ui/TCheckBox.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TForm.h"
#include "ui/TGroupBox.h"
#include "ui/TLabel.h"
#include "ui/TListView.h"
#include "ui/TNotebook.h"
#include "ui/TPageControl.h"
#include "ui/TPanel.h"
#include "ui/TProgressBar.h"
#include "ui/TScreen.h"
#include "ui/TSpeedButton.h"
#include "ui/TSplitter.h"
#include "ui/TTrackBar.h"
#include "ui/TUpDown.h"

namespace {

// Name of the environment variable that marks the inner run. The outer run sets it to the path the
// screenshot goes to, and the inner run hands that value to Shoot.
constexpr const char* kInner = "NOBRIVO_SCREENSHOT_INNER";

using test_screen::Hex;
using Image = test_screen::TScreenImage;

// Reorders a COLORREF, which has red in its low byte, into the 0xRRGGBB order the probes compare
// against img.At values. For kMarker, a COLORREF of 0x336699 becomes 0x990000 | 0x6600 | 0x33 =
// 0x996633.
uint32_t Rgb(TColor c) {
  COLORREF r = ColorToRGB(c);
  return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// The test runs in two phases in one binary: the outer run only launches itself under xvfb-run,
// and the inner run, recognised by kInner, builds the dialog and checks the picture.
TEST(ControlsScreenshot, EveryStandardControlUnderXvfb) {
  const char* inner = std::getenv(kInner);
  // Outer run: both tools are looked for at fixed paths, so a tool installed elsewhere still skips
  // the test.
  if (!inner) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0)
      GTEST_SKIP() << "xvfb-run or import is not installed";
    char self[4096];
    // readlink does not add a terminating NUL, so one byte is held back for the one written on the
    // next lines.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // A relative path, so the picture lands in the working directory the test was started from.
    std::string shot = "./controls_screenshot.ppm";
    // The -a flag lets xvfb-run pick a free display, and the screen is 1024x768 at 24 bits. The
    // filter restricts the inner run to this one test, so the other tests do not run again on the
    // virtual display.
    std::string cmd = std::string(kInner) + "=" + shot +
                      // The X and SDL libraries keep memory to the end; only this run ignores it.
                      " ASAN_OPTIONS=detect_leaks=0 NOBRIVO_BACKEND=sdl /usr/bin/xvfb-run -a -s '-screen 0 1024x768x24' '" +
                      self + "' --gtest_filter=ControlsScreenshot.EveryStandardControlUnderXvfb";
    // A failing inner test makes the inner binary exit nonzero, and that status shows up here
    // through xvfb-run as a failure of the outer test.
    int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << "the run under xvfb-run failed: " << cmd;
    return;
  }

  std::string reason;
  // Inner run: the SDL backend is required, and the reason for a failure is printed with the
  // assertion.
  ASSERT_TRUE(InitPlatformWith("sdl", &reason)) << reason;
  InitControls();
  {
    auto* f = new TForm(Application);
    f->SetBorderStyle(bsDialog);
    f->SetCaption("Standard controls");
    f->SetBounds(40, 40, 10, 10);
    // The 10 x 10 size passed to SetBounds is replaced here; only the 40,40 position is kept.
    f->SetClientSize(640, 440);

    // A marker panel of a colour found nowhere else: it tells where the
    // form's client area landed on the X screen.
    constexpr TColor kMarker = TColor(0x00336699);  // blue 0x33, green 0x66, red 0x99
    auto* marker = new TPanel(f);
    marker->SetBevelOuter(bvNone);
    marker->SetColor(kMarker);
    marker->SetBounds(0, 0, 20, 20);
    marker->SetParent(f);

    auto* label = new TLabel(f);
    label->SetCaption("&Name:");
    label->SetBounds(30, 8, 50, 17);
    label->SetParent(f);
    auto* edit = new TEdit(f);
    edit->SetBounds(90, 6, 150, 21);
    edit->SetText("picture.jpg");
    edit->SetParent(f);
    auto* updownEdit = new TEdit(f);
    updownEdit->SetBounds(260, 6, 50, 21);
    updownEdit->SetParent(f);
    auto* ud = new TUpDown(f);
    ud->SetAssociate(updownEdit);
    ud->SetPosition(42);
    auto* combo = new TComboBox(f);
    combo->SetStyle(csDropDownList);
    combo->Items()->SetText("Fit\n25%\n50%\n100%\n");
    combo->SetItemIndex(0);
    combo->SetBounds(340, 6, 100, 21);
    combo->SetParent(f);
    auto* check = new TCheckBox(f);
    check->SetCaption("Preview");
    check->SetChecked(true);
    check->SetBounds(460, 8, 100, 17);
    check->SetParent(f);

    auto* group = new TGroupBox(f);
    group->SetCaption("Options");
    group->SetBounds(10, 40, 300, 170);
    group->SetParent(f);
    auto* pages = new TPageControl(f);
    pages->SetBounds(10, 16, 280, 140);
    pages->SetParent(group);
    for (const char* name : {"General", "Files", "About"}) {
      // The sheets are owned by the form but placed in the page control through SetPageControl, so
      // they end up in its Pages list in creation order.
      auto* sheet = new TTabSheet(f);
      sheet->SetCaption(name);
      sheet->SetPageControl(pages);
    }
    auto* track = new TTrackBar(f);
    track->SetMax(10);
    track->SetPosition(3);
    track->SetBounds(5, 5, 200, 40);
    // Pages(0) is the "General" sheet, the one shown first.
    track->SetParent(pages->Pages(0));
    auto* button = new TButton(f);
    button->SetCaption("OK");
    button->SetDefault(true);
    button->SetBounds(5, 55, 75, 25);
    button->SetParent(pages->Pages(0));

    auto* holder = new TPanel(f);
    holder->SetBevelOuter(bvLowered);
    holder->SetBevelInner(bvRaised);
    holder->SetBorderWidth(2);
    holder->SetBounds(320, 40, 310, 170);
    holder->SetParent(f);
    auto* list = new TListView(f);
    list->SetBounds(0, 0, 150, 10);
    list->SetAlign(alLeft);
    list->SetParent(holder);
    for (int i = 0; i < 20; ++i) list->Items()->Add()->SetCaption("image" + std::to_string(i) + ".png");
    list->SetItemIndex(1);
    auto* splitter = new TSplitter(f);
    splitter->SetLeft(200);
    splitter->SetParent(holder);
    splitter->SetBeveled(true);
    auto* book = new TNotebook(f);
    book->SetAlign(alClient);
    book->SetParent(holder);
    auto* inBook = new TPanel(f);
    inBook->SetCaption("Notebook page");
    inBook->SetAlign(alClient);
    inBook->SetParent(book->Page(0));

    auto* progress = new TProgressBar(f);
    progress->SetSmooth(true);
    progress->SetBounds(10, 230, 302, 20);
    progress->SetPosition(50);
    progress->SetParent(f);
    auto* speedA = new TSpeedButton(f);
    speedA->SetCaption("A");
    speedA->SetGroupIndex(1);
    speedA->SetDown(true);
    speedA->SetBounds(330, 228, 25, 24);
    speedA->SetParent(f);
    auto* speedB = new TSpeedButton(f);
    speedB->SetCaption("B");
    speedB->SetGroupIndex(1);
    speedB->SetFlat(true);
    speedB->SetBounds(358, 228, 25, 24);
    speedB->SetParent(f);

    // Twenty rounds of 25 ms, about half a second, give the X server time to draw the dialog
    // before import takes the picture.
    f->Show();
    edit->SetFocus();
    for (int i = 0; i < 20; ++i) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    Image img;
    ASSERT_TRUE(test_screen::Shoot(inner, img)) << "import could not photograph the screen";

    // Non-blank: many colours.
    std::vector<uint32_t> colours;
    // Samples every third pixel and stops collecting at 64 distinct colours. A blank screen would
    // give only one, so needing at least eight shows real drawing.
    for (int32_t y = 0; y < img.Height; y += 3)
      for (int32_t x = 0; x < img.Width; x += 3) {
        uint32_t c = img.At(x, y);
        if (std::find(colours.begin(), colours.end(), c) == colours.end() && colours.size() < 64)
          colours.push_back(c);
      }
    EXPECT_GE(colours.size(), 8u);

    // Where the marker landed.
    uint32_t mark = Rgb(kMarker);
    int32_t mx = -1, my = -1;
    // Scans row by row and stops at the first hit, which is the marker's top-left pixel because
    // nothing else has that colour.
    for (int32_t y = 0; y < img.Height && mx < 0; ++y)
      for (int32_t x = 0; x < img.Width; ++x)
        if (img.At(x, y) == mark) {
          mx = x;
          my = y;
          break;
        }
    ASSERT_GE(mx, 0) << "marker colour not on the screen";
    // The marker is 20 x 20, so offset 19 is its bottom-right pixel; finding the colour there
    // shows a whole square rather than a stray pixel.
    EXPECT_EQ(img.At(mx + 19, my + 19), mark);
    TPoint origin = marker->ClientOrigin();
    // The offset between the framework's screen coordinates and the X screen. For example, a
    // marker origin of (43,62) found at (45,84) gives dx 2 and dy 22, which every probe then adds.
    int32_t dx = mx - origin.X, dy = my - origin.Y;
    // Maps a point in a control's client coordinates to the matching pixel of the screenshot.
    auto at = [&](TControl* c, int32_t x, int32_t y) {
      TPoint p = c->ClientToScreen(TPoint{x, y});
      return img.At(p.X + dx, p.Y + dy);
    };
    struct Probe {
      const char* What;
      uint32_t Got;
      uint32_t Want;
    };
    // The probe points stay clear of text and borders. The form point 620,420 lies below and right
    // of every control. For the progress bar, 50 of a 302-pixel width means point 30 is in the
    // filled half and 280 in the empty half. The group box point 5,100 is left of the page
    // control, which starts at x 10.
    const Probe probes[] = {
        {"form face", at(f, 620, 420), Rgb(clBtnFace)},
        {"edit background after its text", at(edit, 140, 15), Rgb(clWindow)},
        {"progress filled half", at(progress, 30, 10), Rgb(clHighlight)},
        {"progress empty half", at(progress, 280, 10), Rgb(clBtnFace)},
        {"list view background", at(list, 140, list->ClientHeight() - 5), Rgb(clWindow)},
        {"track bar channel (its middle row)", at(track, 30, 18), Rgb(clWindow)},
        {"down speed button face", at(speedA, 3, 3), Rgb(clBtnFace)},
        {"group box face", at(group, 5, 100), Rgb(clBtnFace)},
    };
    // Hex makes a mismatch print as readable colour values.
    for (const Probe& p : probes) EXPECT_EQ(Hex(p.Got), Hex(p.Want)) << p.What;
    // Freeing the form also frees every control created with it as owner.
    f->Free();
  }
  // Teardown runs in the reverse order of InitPlatformWith and InitControls.
  DoneControls();
  ShutdownPlatform();
}

}  // namespace
