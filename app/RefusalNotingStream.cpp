#include "app/RefusalNotingStream.h"

#include <cerrno>
#include <cstring>

int64_t TRefusalNotingStream::Write(const void* Buffer, int64_t Count) {
  try {
    const int64_t written = target_.Write(Buffer, Count);
    // A stream that takes fewer bytes without raising ran out of room.
    if (written < Count && Count > 0 && !refusal_)
      refusal_.emplace(std::string("Stream write error: ") + std::strerror(ENOSPC), ENOSPC);
    return written;
  } catch (const EStreamError& e) {
    if (!refusal_) refusal_.emplace(e.Message(), e.ErrorCode());
    throw;
  }
}
