// The pass-phrase dialog shown by the SDL backend on a virtual X server and
// photographed from the X screen: the upper panel's gradient, the lower
// panel's caption bar with its collapse button, collapsed and expanded. The
// test starts itself again under xvfb-run; without xvfb-run or import it is
// skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/TfrmPassword.h"
#include "panels/TUxPanel.h"
#include "platform/Backend.h"
#include "tests/support/ScreenShot.h"
#include "toolbar/TTBKCheckBox.h"
#include "ui/TApplication.h"
#include "ui/TPanel.h"

namespace {

constexpr const char* kInner = "NOBRIVO_PASSWORD_SHOT";

using test_screen::Hex;
using test_screen::Shoot;
using TImage = test_screen::TScreenImage;

// ColorToRGB's value and the picture's pixels hold red and blue in opposite bytes, so this swaps
// the lowest and third bytes: 0x00112233 becomes 0x00332211.
uint32_t Rgb(TColor c) {
  const COLORREF r = ColorToRGB(c);
  return ((r & 0xFF) << 16) | (r & 0xFF00) | ((r >> 16) & 0xFF);
}

// Twenty rounds of message processing, 25 ms apart, give the backend about half a second to paint
// before the X screen is photographed.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

TEST(PasswordDialogScreenshot, PanelsOnTheScreenUnderXvfb) {
  // The variable is set only in the run started under xvfb-run, where it holds the path the
  // photographs are written to. When it is unset, this run starts that inner run and only waits
  // for it.
  const char* inner = std::getenv(kInner);
  if (!inner) {
    if (access("/usr/bin/xvfb-run", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0)
      GTEST_SKIP() << "xvfb-run or import is not installed";
    // readlink does not end its result with a zero byte, so one byte is kept free for the
    // terminator added after it.
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = '\0';
    // The process id keeps apart the photograph files of runs that go side by side.
    const std::string shot = testing::TempDir() + "password_dialog_" + std::to_string(getpid()) + ".ppm";
    // The inner run gets the photograph path, no leak report, the SDL backend, and an 800x600
    // screen of 24 bits on a free display number (-a). It runs only this test.
    const std::string cmd = std::string(kInner) + "=" + shot +
                            " ASAN_OPTIONS=detect_leaks=0 NOBRIVO_BACKEND=sdl /usr/bin/xvfb-run -a -s "
                            "'-screen 0 800x600x24' '" +
                            self + "' --gtest_filter=PasswordDialogScreenshot.PanelsOnTheScreenUnderXvfb";
    // Failures of the inner run show up here only through its exit status.
    EXPECT_EQ(std::system(cmd.c_str()), 0) << "the run under xvfb-run failed: " << cmd;
    std::remove(shot.c_str());
    return;
  }

  std::string reason;
  ASSERT_TRUE(InitPlatformWith("sdl", &reason)) << reason;
  InitControls();
  {
    // The dialog is owned by Application and freed explicitly before the controls and the platform
    // are shut down.
    auto* dlg = new TfrmPassword(Application);
    // A marker in a corner of the button panel finds the dialog on the screen.
    constexpr TColor kMarker = TColor(0x00336699);
    auto* marker = new TPanel(dlg);
    marker->SetBevelOuter(bvNone);
    marker->SetCaption("");
    marker->SetColor(kMarker);
    marker->SetBounds(0, 0, 12, 12);
    marker->SetParent(dlg->Panel1);
    dlg->Show();
    Settle();

    TImage img;
    ASSERT_TRUE(Shoot(inner, img));
    const uint32_t mark = Rgb(kMarker);
    int32_t mx = -1, my = -1;
    // This finds the first pixel that has the marker's colour and whose pixel 11 to the right and
    // 11 down has it too. The mx < 0 test stops the outer loop once a match is found.
    for (int32_t y = 0; y < img.Height && mx < 0; ++y)
      for (int32_t x = 0; x < img.Width; ++x)
        if (img.At(x, y) == mark && img.At(x + 11, y + 11) == mark) {
          mx = x;
          my = y;
          break;
        }
    ASSERT_GE(mx, 0) << "the dialog is not on the screen";
    // The marker's place in the picture minus its place on the toolkit's screen gives the offset
    // that maps any control's client point to a pixel of the picture.
    const TPoint origin = marker->ClientOrigin();
    const int32_t dx = mx - origin.X, dy = my - origin.Y;
    auto at = [&](TControl* c, int32_t x, int32_t y) {
      const TPoint p = c->ClientToScreen(TPoint{x, y});
      return img.At(p.X + dx, p.Y + dy);
    };
    TUxPanel* upper = dlg->UxPanel1;
    TUxPanel* lower = dlg->UxPanel2;
    const int32_t w = lower->Width();
    struct TProbe {
      const char* What;
      uint32_t Got, Want;
    };
    // Each probe pairs a pixel with the colour expected there while the lower panel is expanded.
    const TProbe shown[] = {
        {"upper panel's raised bevel", at(upper, 0, 0), Rgb(clBtnHighlight)},
        {"upper panel's gradient starting at the button face", at(upper, 2, 1), Rgb(clBtnFace)},
        {"lower panel's caption bar", at(lower, w / 2, 10), Rgb(clHighlight)},
        {"lower panel's collapse triangle", at(lower, w - 8, 8), 0xFFFFFFu},
        {"lower panel's body below the bar", at(lower, w - 8, 30), Rgb(clBtnFace)},
    };
    for (const TProbe& p : shown) EXPECT_EQ(Hex(p.Got), Hex(p.Want)) << p.What;
    // Near the bottom of the upper panel, the gradient must have moved away from the button face.
    EXPECT_NE(Hex(at(upper, 2, 119)), Hex(Rgb(clBtnFace))) << "the gradient runs into the info colour";

    // Collapsing must repaint the bar in the button face, turn the triangle, and hide the remember
    // check box. The screen is photographed again after settling.
    lower->SetCollaps(true);
    Settle();
    ASSERT_TRUE(Shoot(inner, img));
    EXPECT_EQ(Hex(at(lower, w / 2, 10)), Hex(Rgb(clBtnFace))) << "collapsed: the bar in the button face";
    EXPECT_EQ(Hex(at(lower, w - 8, 9)), "FFFFFF") << "collapsed: the triangle points down";
    EXPECT_FALSE(dlg->cbRemember->Visible());

    lower->SetCollaps(false);
    Settle();
    ASSERT_TRUE(Shoot(inner, img));
    EXPECT_EQ(Hex(at(lower, w / 2, 10)), Hex(Rgb(clHighlight))) << "expanded again";
    dlg->Free();
  }
  // The controls and the platform are shut down in the reverse order of their start.
  DoneControls();
  ShutdownPlatform();
}

}  // namespace
