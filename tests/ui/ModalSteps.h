// Drives modal and menu loops on the headless backend: Body runs (and may start
// loops); each time a loop would wait, the next step runs. A loop that
// still waits after the steps fails the test and is ended. Returns how many
// steps ran.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/Backend.h"
#include "ui/TForm.h"
#include "ui/TScreen.h"

// Runs Body; each time a loop it starts would wait, the next step runs. A
// loop named Loop still waiting after the steps fails the test and is ended
// by EndLoop. Returns how many steps ran.
inline size_t RunLoopSteps(const std::vector<std::function<void()>>& Steps,
                           const std::function<void()>& Body, const char* Loop,
                           const std::function<void()>& EndLoop) {
  size_t next = 0;
  int idle = 0;
  HeadlessSetIdleHandler([&]() -> bool {
    if (next < Steps.size()) {
      Steps[next++]();
      return true;
    }
    if (++idle > 20) {
      ADD_FAILURE() << Loop << " loop still running after its steps";
      EndLoop();
      idle = 0;
      return true;
    }
    return false;
  });
  Body();
  HeadlessSetIdleHandler(nullptr);
  return next;
}

inline size_t RunModalSteps(const std::vector<std::function<void()>>& Steps,
                            const std::function<void()>& Body) {
  return RunLoopSteps(Steps, Body, "modal", [] {
    if (TCustomForm* f = Screen->ActiveForm()) f->SetModalResult(mrAbort);
  });
}
