// The one way out of a reader, under the fuzzer: a load through the
// input/output component that gives no whole picture names its reason (only
// a load stopped from outside has none, and nothing stops these).
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/io/TImagoIO.h"

inline void LoadNamingItsReason(const uint8_t* Data, size_t Size, int32_t FileType) {
  TImagoIO io(nullptr);
  io.LoadFromBuffer(Data, static_cast<int64_t>(Size), FileType);
  const TIELoadOutcome& o = io.LoadOutcome();
  if (o.Verdict != TIELoadVerdict::Sound && !o.Reason.Given()) __builtin_trap();
}
