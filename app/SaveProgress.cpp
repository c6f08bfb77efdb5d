/*
 * Shows a save's progress on the status bar, limited by tick count: nothing before
 * kProgressAfterMs, then at most one repaint every kPaintEveryMs. SetShare maps the percent of
 * each step into one running whole.
 */
#include "app/SaveProgress.h"

#include <algorithm>

#include "rtl/Clock.h"
#include "toolbar/DKCommon.h"

namespace {
constexpr uint64_t kProgressAfterMs = 500, kPaintEveryMs = 50;
}  // namespace

TSaveProgress::TSaveProgress(TTBKStatusBar* Bar, std::function<std::string(int32_t)> Text)
    : shown_(Bar), text_(std::move(Text)), next_(GetTickCount64() + kProgressAfterMs) {}

void TSaveProgress::SetShare(int32_t From, int32_t To) {
  from_ = From;
  to_ = To;
}

void TSaveProgress::Tell(int32_t Percent) {
  const uint64_t now = GetTickCount64();
  if (now < next_) return;
  next_ = now + kPaintEveryMs;
  // With a share of 40 to 75 and Percent 50: 40 + 35*50/100 = 57. Percent is clamped to 0..100
  // first.
  const int32_t whole = from_ + (to_ - from_) * std::clamp(Percent, 0, 100) / 100;
  shown_.Show(text_(whole));
  PumpPaintMessages();
}
