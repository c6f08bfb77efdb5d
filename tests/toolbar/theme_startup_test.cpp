// The themes start without a window system (no system notices then) and
// stop cleanly; a program that ends through exit() frees what it holds once.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/Backend.h"
#include "tests/support/Command.h"
#include "toolbar/TTBKDock.h"
#include "toolbar/TTBKItem.h"
#include "toolbar/TTBKTheme.h"
#include "toolbar/TTBKToolbar.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"

TEST(ThemeStartUp, ThemesWorkWithoutAWindowSystem) {
  ShutdownPlatform();
  StartThemes();
  ASSERT_NE(CurrentTheme, nullptr);
  EXPECT_EQ(CurrentTheme->Name(), "Default");
  EXPECT_EQ(ThemeManager()->Handle(), nullptr);
  EXPECT_EQ(CurrentTheme->GetIntMetric(50), 6);
  StartThemes();  // a second start changes nothing
  EXPECT_EQ(ThemeUseCount("Default"), 1);
  StopThemes();
  EXPECT_EQ(CurrentTheme, nullptr);
  EXPECT_EQ(ThemeUseCount("Default"), 0);
}

// Started by the test below: a program with a themed, docked toolbar on a
// shown form that ends through exit() in the middle of its run, without its
// shut-down steps (as a library's fatal error handler ends it).
TEST(ProgramEnd, Child) {
  if (!std::getenv("NOBRIVO_EXIT_CHILD")) GTEST_SKIP() << "runs only as the child of the test below";
  ASSERT_TRUE(InitPlatformWith("headless"));
  InitControls();
  StartThemes();
  auto* form = new TForm(Application);
  form->SetBounds(100, 100, 400, 300);
  auto* dock = new TTBKDock(form);
  dock->SetParent(form);
  auto* bar = new TTBKToolbar(form);
  bar->SetCaption("Bar");
  auto* item = new TTBKItem(form);
  item->SetCaption("Item");
  bar->Items()->Add(item);
  bar->SetCurrentDock(dock);
  form->Show();
  Application->ProcessMessages();
  std::exit(std::atoi(std::getenv("NOBRIVO_EXIT_CHILD")));
}

TEST(ProgramEnd, ExitInTheMiddleOfARunFreesEachObjectOnce) {
  const test_command::TCommandRun r =
      test_command::Run("NOBRIVO_EXIT_CHILD=3 " + test_command::SelfPath() + " --gtest_filter=ProgramEnd.Child");
  EXPECT_EQ(r.Status, 3) << r.Output;
}
