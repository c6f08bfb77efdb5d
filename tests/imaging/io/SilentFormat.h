// A format registered after the built-in ones whose reader raises on files
// that begin "SIL", as a reader of another's making may: what an exception
// of a reader comes to. Registered for the object's life.
#pragma once

#include <cstdint>
#include <cstring>

#include "imaging/io/IEFormats.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"

class TSilentFormat {
 public:
  static constexpr int32_t kTypeId = 0x7A11;
  TSilentFormat() {
    TIOFormatEntry e;
    e.TypeId = kTypeId;
    e.Description = "Silent Test";
    e.ExtensionList = "SIL";
    e.ReadProc = [](TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec&) {
      throw EInvalidOperation("the silent reader reads nothing");
    };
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
