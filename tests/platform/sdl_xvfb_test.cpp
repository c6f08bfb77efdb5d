// The SDL backend on a virtual X server: a window shows a known pattern on
// the screen, read back with ImageMagick's import, at the two depths that
// take different roads to the screen (the backend's own shared band, SDL's
// converting window surface). Without a display the program says so in one
// line and stops.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/Backend.h"
#include "platform/DebugOutput.h"
#include "platform/Draw.h"
#include "platform/PenBrush.h"
#include "platform/Window.h"
#include "tests/platform/X11Probe.h"
#include "tests/support/Command.h"

namespace {

using TRun = test_command::TCommandRun;
using test_command::SelfPath;

// The colour of a screen pixel of an image file, as "r,g,b".
std::string PixelOf(const std::string& file, int x, int y) {
  std::string p = "p{" + std::to_string(x) + "," + std::to_string(y) + "}";
  TRun r =
      test_command::Run("/usr/bin/convert " + file + " -format '%[fx:int(255*" + p +
                 ".r+0.5)],%[fx:int(255*" + p + ".g+0.5)],%[fx:int(255*" + p + ".b+0.5)]' info:");
  return r.Output;
}

// Runs inside xvfb-run (started by the test below).
TEST(SdlOnScreen, Child) {
  const char* shot = std::getenv("NOBRIVO_SDL_CHILD_SHOT");
  if (!shot) GTEST_SKIP() << "runs only under the virtual display test";
  std::string reason;
  ASSERT_TRUE(InitPlatformWith("sdl", &reason)) << reason;
  WNDCLASS wc;
  wc.lpszClassName = "Pattern";
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
      HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
      RECT left{0, 0, 100, 100}, right{100, 0, 200, 100}, bottom{0, 600, 200, 700};
      FillRect(dc, &left, red);
      FillRect(dc, &right, blue);
      FillRect(dc, &bottom, green);
      DeleteObject(red);
      DeleteObject(blue);
      DeleteObject(green);
      EndPaint(h, &ps);
      return 0;
    }
    return DefWindowProc(h, m, w, l);
  };
  ASSERT_TRUE(RegisterClass(wc));
  HWND w = CreateWindowEx(WS_EX_TOPMOST, "Pattern", "pattern", WS_POPUP | WS_VISIBLE, 20, 30, 200,
                          700, nullptr);
  ASSERT_NE(w, nullptr);
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  MSG msg;
  while (std::chrono::steady_clock::now() < until) {
    while (PeekMessage(msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(msg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  TRun shotRun = test_command::Run(std::string("/usr/bin/import -window root ") + shot);
  ASSERT_EQ(shotRun.Status, 0) << shotRun.Output;
  DestroyWindow(w);
  ShutdownPlatform();
}

TEST(SdlOnScreen, KnownPatternReachesTheScreen) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  if (access("/usr/bin/import", X_OK) != 0) GTEST_SKIP() << "ImageMagick's import is not installed";
  // 24 bits: the pixels go to the server through the backend's own shared
  // band, several bands for a window this tall; 16 bits: through SDL's
  // window surface, which converts them.
  for (const char* depth : {"24", "16"}) {
    SCOPED_TRACE(std::string("screen depth ") + depth);
    std::string shot = testing::TempDir() + "nobrivo-sdl-" + std::to_string(getpid()) + "-" + depth + ".png";
    // The children are checked for what they do, not for what the system's
    // libraries leave allocated at exit.
    TRun r = test_command::Run("ASAN_OPTIONS=detect_leaks=0 NOBRIVO_SDL_CHILD_SHOT=" + shot +
                        " /usr/bin/xvfb-run -a -s '-screen 0 320x760x" + depth + "' " + SelfPath() +
                        " --gtest_filter=SdlOnScreen.Child");
    ASSERT_EQ(r.Status, 0) << r.Output;
    EXPECT_EQ(PixelOf(shot, 20, 30), "255,0,0");
    EXPECT_EQ(PixelOf(shot, 119, 129), "255,0,0");
    EXPECT_EQ(PixelOf(shot, 120, 30), "0,0,255");
    EXPECT_EQ(PixelOf(shot, 219, 129), "0,0,255");
    EXPECT_NE(PixelOf(shot, 220, 30), "0,0,255");
    EXPECT_NE(PixelOf(shot, 19, 30), "255,0,0");
    // The lowest rows, in the last band, land where they belong.
    EXPECT_NE(PixelOf(shot, 20, 629), "0,255,0");
    EXPECT_EQ(PixelOf(shot, 20, 630), "0,255,0");
    EXPECT_EQ(PixelOf(shot, 219, 729), "0,255,0");
    EXPECT_NE(PixelOf(shot, 20, 730), "0,255,0");
    std::remove(shot.c_str());
  }
}

// Started under a virtual display by the test below: a window of the
// program comes and goes while its thread waits for a timer, then another
// thread wakes that wait, as a picture loading on the pool does right after
// the Open dialog has closed. Nothing may be sent to the window that is
// gone: the child reports every protocol error it meets.
TEST(SdlWakeups, Child) {
  if (!std::getenv("NOBRIVO_SDL_WAKE_CHILD")) GTEST_SKIP() << "runs only under the virtual display test";
  std::mutex linesLock;
  std::vector<std::string> lines;
  SetDebugOutputListener([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(linesLock);
    lines.push_back(line);
  });
  std::string reason;
  ASSERT_TRUE(InitPlatformWith("sdl", &reason)) << reason;
  WNDCLASS wc;
  wc.lpszClassName = "Brief";
  ASSERT_TRUE(RegisterClass(wc));
  HWND stays = CreateWindowEx(WS_EX_TOOLWINDOW, "Brief", "stays", WS_POPUP | WS_VISIBLE, 100, 100, 60, 40, nullptr);
  ASSERT_NE(stays, nullptr);
  std::atomic<int> wakeRequests{0};
  std::atomic<bool> stop{false};
  std::thread waker([&] {
    int done = 0;
    while (!stop) {
      if (wakeRequests.load() > done) {
        ++done;
        PostThreadMessage(WM_APP, 0, 0);
      }
      std::this_thread::yield();
    }
  });
  auto waitFor = [](UINT message) {
    MSG msg;
    while (GetMessage(msg, nullptr, 0, 0)) {
      DispatchMessage(msg);
      if (msg.message == message) return;
    }
  };
  for (int i = 0; i < 40; ++i) {
    HWND w = CreateWindowEx(WS_EX_TOOLWINDOW, "Brief", "brief", WS_POPUP | WS_VISIBLE, 10 + i, 10, 60, 40, nullptr);
    ASSERT_NE(w, nullptr);
    // The wait ends by its time, not by a wake-up.
    SetTimer(stays, 1, 5);
    waitFor(WM_TIMER);
    KillTimer(stays, 1);
    DestroyWindow(w);
    ++wakeRequests;
    waitFor(WM_APP);
  }
  stop = true;
  waker.join();
  DestroyWindow(stays);
  ShutdownPlatform();
  SetDebugOutputListener(nullptr);
  for (const std::string& line : lines) ADD_FAILURE() << line;
}

// Started under a virtual display by the test below: a request that fails
// on the server is reported and the program goes on.
TEST(SdlProtocolErrors, Child) {
  if (!std::getenv("NOBRIVO_SDL_ERROR_CHILD")) GTEST_SKIP() << "runs only under the virtual display test";
  std::vector<std::string> lines;
  SetDebugOutputListener([&](const std::string& line) { lines.push_back(line); });
  std::string reason;
  ASSERT_TRUE(InitPlatformWith("sdl", &reason)) << reason;
  WNDCLASS wc;
  wc.lpszClassName = "Plain";
  ASSERT_TRUE(RegisterClass(wc));
  HWND h = CreateWindowEx(0, "Plain", "plain", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr);
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(SendToAMissingX11Window());
  DestroyWindow(h);
  ShutdownPlatform();
  SetDebugOutputListener(nullptr);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("BadWindow"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("0x1fffff"), std::string::npos) << lines[0];
  std::printf("still running\n");
}

TEST(SdlOnScreen, WindowsComeAndGoWhileOtherThreadsWakeTheLoop) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TRun r = test_command::Run("ASAN_OPTIONS=detect_leaks=0 NOBRIVO_SDL_WAKE_CHILD=1 "
                             "/usr/bin/xvfb-run -a -s '-screen 0 320x240x24' " +
                             SelfPath() + " --gtest_filter=SdlWakeups.Child");
  EXPECT_EQ(r.Status, 0) << r.Output;
}

TEST(SdlOnScreen, AProtocolErrorIsReportedAndTheProgramGoesOn) {
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TRun r = test_command::Run("ASAN_OPTIONS=detect_leaks=0 NOBRIVO_SDL_ERROR_CHILD=1 "
                             "/usr/bin/xvfb-run -a -s '-screen 0 320x240x24' " +
                             SelfPath() + " --gtest_filter=SdlProtocolErrors.Child");
  EXPECT_EQ(r.Status, 0) << r.Output;
  EXPECT_NE(r.Output.find("still running"), std::string::npos) << r.Output;
}

// Started without a display by the test below: the first window needs the backend.
TEST(SdlWithoutDisplay, Child) {
  if (!std::getenv("NOBRIVO_NODISPLAY_CHILD")) GTEST_SKIP() << "runs only without a display";
  WNDCLASS wc;
  wc.lpszClassName = "Any";
  RegisterClass(wc);
  CreateWindowEx(0, "Any", "", WS_POPUP, 0, 0, 10, 10, nullptr);
  FAIL() << "a window without a display";
}

TEST(SdlWithoutDisplay, SaysSoInOneLineAndStops) {
  TRun r = test_command::Run(
      "env -u DISPLAY -u WAYLAND_DISPLAY NOBRIVO_BACKEND=sdl NOBRIVO_NODISPLAY_CHILD=1 "
      "ASAN_OPTIONS=detect_leaks=0 " +
      SelfPath() + " --gtest_filter=SdlWithoutDisplay.Child");
  EXPECT_NE(r.Status, 0);
  size_t at = r.Output.find("nobrivo: ");
  ASSERT_NE(at, std::string::npos) << r.Output;
  std::string line = r.Output.substr(at, r.Output.find('\n', at) - at);
  EXPECT_NE(line.find("display"), std::string::npos) << line;
}

}  // namespace
