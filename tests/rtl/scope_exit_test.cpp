// The scope guard: its action runs once whichever way the scope ends, not at
// all once released, and a value given for a scope comes back after it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "rtl/ScopeExit.h"

TEST(ScopeExit, TheActionRunsOnceOnEveryWayOutButNotWhenReleased) {
  struct TCase {
    const char* way;
    bool raise;
    bool release;
    int runs;
  } cases[] = {{"return", false, false, 1}, {"exception", true, false, 1}, {"released", false, true, 0},
               {"released, then an exception", true, true, 0}};
  for (const TCase& c : cases) {
    int runs = 0;
    try {
      TScopeExit exit([&] { ++runs; });
      if (c.release) exit.Release();
      if (c.raise) throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(runs, c.runs) << c.way;
  }
}

TEST(ScopeExit, AScopedValueComesBackAfterNestedScopesAndExceptions) {
  bool flag = false;
  std::string text = "before";
  {
    const auto outer = ScopedValue(flag, true);
    const auto words = ScopedValue(text, "during");
    EXPECT_TRUE(flag);
    EXPECT_EQ(text, "during");
    try {
      const auto inner = ScopedValue(flag, false);
      EXPECT_FALSE(flag);
      throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(flag) << "the inner scope gives back the outer scope's value, not the first one";
  }
  EXPECT_FALSE(flag);
  EXPECT_EQ(text, "before");
}
