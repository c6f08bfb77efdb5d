// A stream over another whose bytes are sealed under the temporary-storage
// cipher (IEStorageCipher.h) at their own offsets: what is written through
// it reaches the stream beneath encrypted under this process's key, and what
// is read through it comes back plain. A writer that goes back to fill in a
// header or a pointer works through it as through a file, so a picture can be
// written whole to a file that never holds its plain bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/model/IEStorageCipher.h"
#include "rtl/TStream.h"

class TIESealedStream : public TStream {
 public:
  // Offsets count from Target's start.
  explicit TIESealedStream(TStream& Target) : target_(Target) {}
  ~TIESealedStream() override;
  TIESealedStream(const TIESealedStream&) = delete;
  TIESealedStream& operator=(const TIESealedStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return target_.Seek(Offset, Origin); }
  int64_t Size() override { return target_.Size(); }
  void SetSize(int64_t NewSize) override { target_.SetSize(NewSize); }

 private:
  TStream& target_;
  TIEStorageCipher cipher_;
  // Where plain bytes are sealed on their way out; it holds only sealed ones
  // once a write returns.
  std::vector<uint8_t> scratch_;
};
