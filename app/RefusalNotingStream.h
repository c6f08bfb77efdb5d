// The stream a save road writes a picture into, passing everything to the
// stream beneath and keeping the first write that one refused. A writer
// gives up on a refused write without saying why; the road then tells the
// file system's own reason (a full disk, a file too large) instead.
#pragma once

#include <optional>

#include "rtl/Exception.h"
#include "rtl/TStream.h"

class TRefusalNotingStream : public TStream {
 public:
  explicit TRefusalNotingStream(TStream& Target) : target_(Target) {}

  int64_t Read(void* Buffer, int64_t Count) override { return target_.Read(Buffer, Count); }
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return target_.Seek(Offset, Origin); }
  void SetSize(int64_t NewSize) override { target_.SetSize(NewSize); }

  // The first write refused, as the stream beneath raised it.
  const std::optional<EWriteError>& Refusal() const { return refusal_; }

 private:
  TStream& target_;
  std::optional<EWriteError> refusal_;
};
