// A format registered after the built-in ones whose reader gives up without
// a word, on files that begin "SIL": what a refusal of a reader that names
// no reason comes to. Registered for the object's life.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/io/IEFormats.h"
#include "rtl/TStream.h"

class TSilentFormat {
 public:
  static constexpr int32_t kTypeId = 0x7A11;
  TSilentFormat() {
    TIOFormatEntry e;
    e.TypeId = kTypeId;
    e.Description = "Silent Test";
    e.ExtensionList = "SIL";
    e.ReadProc = [](TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec& Progress) { Progress.Abort(); };
    e.TestProc = [](TStream* s, int32_t) {
      uint8_t h[3];
      return s->Read(h, 3) == 3 && std::memcmp(h, "SIL", 3) == 0;
    };
    RegisterFormat(e);
  }
  ~TSilentFormat() { UnregisterFormat(kTypeId); }
  TSilentFormat(const TSilentFormat&) = delete;
  TSilentFormat& operator=(const TSilentFormat&) = delete;
};
