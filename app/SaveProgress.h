// The progress of a save in the main window's status bar: told from half a
// second on, painted at most every 50 ms, the window's paint messages pumped
// meanwhile (the save takes no other input: the picture being written stays
// as it is). A save of several steps gives each step a share of the whole,
// so the bar runs once from 0 to 100.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/StatusProgress.h"

class TSaveProgress {
 public:
  TSaveProgress(TTBKStatusBar* Bar, std::function<std::string(int32_t Percent)> Text);

  // The step that follows runs from From to To percent of the whole.
  void SetShare(int32_t From, int32_t To);
  // Percent of the step now running.
  void Tell(int32_t Percent);

 private:
  TStatusProgress shown_;
  std::function<std::string(int32_t)> text_;
  uint64_t next_;
  int32_t from_ = 0, to_ = 100;
};
