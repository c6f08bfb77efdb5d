// The one scope guard: an action that runs when the scope holding it ends,
// however it ends (a return, an exception). A flag put back, a key burnt,
// a counter let down, a box emptied:
//
//   const TScopeExit burnKey([this] { FCipherManager->Burn(); });
//   const auto adding = ScopedValue(add_mode_, true);
#pragma once

#include <utility>

template <class TAction>
class [[nodiscard]] TScopeExit {
 public:
  explicit TScopeExit(TAction Action) : action_(std::move(Action)) {}
  // Runs on the way out of an exception too, so the action must not raise.
  ~TScopeExit() {
    if (armed_) action_();
  }
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;

  // The scope did the work itself on its planned way out: the action does
  // not run.
  void Release() { armed_ = false; }

 private:
  TAction action_;
  bool armed_ = true;
};

// Gives Variable the value Value until the returned guard goes, which puts
// back the value it had before.
template <class T, class U>
[[nodiscard]] auto ScopedValue(T& Variable, U&& Value) {
  T saved = std::exchange(Variable, std::forward<U>(Value));
  return TScopeExit([&Variable, saved = std::move(saved)]() mutable { Variable = std::move(saved); });
}
