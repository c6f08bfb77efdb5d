// The progress of long work in the main window's status bar: the whole bar
// shows it, as its panels are too narrow for the text, and gives the panels
// back when the work ends, before the road tells how it went.
#pragma once

#include <string>

class TTBKStatusBar;

class TStatusProgress {
 public:
  explicit TStatusProgress(TTBKStatusBar* Bar) : bar_(Bar) {}
  ~TStatusProgress();
  TStatusProgress(const TStatusProgress&) = delete;
  TStatusProgress& operator=(const TStatusProgress&) = delete;

  // Shows Text, painted at once, unless it shows already.
  void Show(const std::string& Text);

 private:
  TTBKStatusBar* bar_;
  std::string shown_;
  bool showing_ = false;
};
