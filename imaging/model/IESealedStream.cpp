#include "imaging/model/IESealedStream.h"

#include <algorithm>

#include "rtl/Wipe.h"

namespace {
// Pieces of this size go out sealed: large enough that the system call is
// the smaller cost, small enough to stay in the cache.
constexpr int64_t kPiece = 64 * 1024;
}  // namespace

TIESealedStream::~TIESealedStream() {
  if (!scratch_.empty()) WipeMemory(scratch_.data(), scratch_.size());
}

int64_t TIESealedStream::Read(void* Buffer, int64_t Count) {
  const int64_t at = target_.Position();
  const int64_t got = target_.Read(Buffer, Count);
  if (got > 0) cipher_.Apply(at, static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer), got);
  return got;
}

int64_t TIESealedStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (scratch_.empty()) scratch_.resize(size_t(kPiece));
  const auto* from = static_cast<const uint8_t*>(Buffer);
  int64_t at = target_.Position(), done = 0;
  while (done < Count) {
    const int64_t n = std::min(kPiece, Count - done);
    cipher_.Apply(at, from + done, scratch_.data(), n);
    const int64_t put = target_.Write(scratch_.data(), n);
    if (put <= 0) break;
    done += put;
    at += put;
    // A piece taken in part: the rest is sealed again at its own offset.
    if (put < n) target_.SetPosition(at);
  }
  return done;
}
