// A stream that counts the reads it is asked for, over any stream class of
// the runtime or the imaging library: a test shows with it that a reader
// takes its file in blocks, not in a call for every field.
#pragma once

#include <cstdint>

namespace test_streams {

template <class TBase>
class TReadCountingStream : public TBase {
 public:
  using TBase::TBase;
  int64_t Read(void* Buffer, int64_t Count) override {
    ++Reads;
    return TBase::Read(Buffer, Count);
  }
  int64_t Reads = 0;
};

}  // namespace test_streams
