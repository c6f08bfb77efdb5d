/*
 * Three TStream types for the imaging code: a null stream that tracks only a position and the
 * highest size reached, a read-only view of a caller's memory, and a read-ahead stream. The
 * read-ahead stream keeps its own logical position. Its window of Source bytes starts at position_
 * - buffer_index_ and holds buffer_valid_ bytes, and each refill seeks Source back to position_.
 */
#include "imaging/model/IEStreams.h"

#include <algorithm>
#include <cstring>

#include "rtl/Exception.h"

// ---- TNulStream

int64_t TNulStream::Read(void*, int64_t Count) {
  // Nothing is copied: Buffer is left as it was, yet Count bytes are reported as read.
  position_ += Count;
  size_ = std::max(size_, position_);
  return Count;
}

int64_t TNulStream::Write(const void*, int64_t Count) {
  position_ += Count;
  size_ = std::max(size_, position_);
  return Count;
}

int64_t TNulStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning:
      // Seeking past the end grows the size, so a gap that a writer skips over is measured too.
      position_ = Offset;
      size_ = std::max(size_, position_);
      break;
    case soCurrent:
      position_ += Offset;
      size_ = std::max(size_, position_);
      break;
    case soEnd:
      position_ = size_ - Offset;
      break;
  }
  return position_;
}

// ---- TIEMemStream

TIEMemStream::TIEMemStream(const void* Ptr, int64_t Size) {
  // A null pointer gives an empty stream whatever Size says.
  SetPointer(const_cast<void*>(Ptr), Ptr ? Size : 0);
}

// ---- TIEBufferedReadStream

TIEBufferedReadStream::TIEBufferedReadStream(TStream* Source, int64_t BufferSize)
    : source_(Source) {
  // The size is taken once here, so later growth of Source is not seen.
  size_ = Source->Size();
  position_ = Source->Position();
  buffer_.resize(static_cast<size_t>(std::max<int64_t>(BufferSize, 1)));
  Fill();
}

void TIEBufferedReadStream::Fill() {
  source_->Seek(position_, soBeginning);
  // A negative result from Source counts as an empty fill.
  buffer_valid_ = std::max<int64_t>(0, source_->Read(buffer_.data(), static_cast<int64_t>(buffer_.size())));
  buffer_index_ = 0;
}

int64_t TIEBufferedReadStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // A large request gets a buffer of its size, but never larger than what
  // is left of the stream: a hostile count must not become an allocation.
  int64_t left = std::max<int64_t>(0, size_ - position_);
  if (Count > static_cast<int64_t>(buffer_.size()) && left > static_cast<int64_t>(buffer_.size())) {
    // With a 4096-byte buffer, a 1 MB Count and 10 KB left, the buffer becomes 10 KB and keeps
    // that size afterwards.
    buffer_.resize(static_cast<size_t>(std::min(Count, left)));
    Fill();
  }
  auto* out = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count && position_ < size_) {
    if (buffer_index_ >= buffer_valid_) {
      Fill();
      if (buffer_valid_ == 0) break;  // the source ended before its size
    }
    int64_t n = std::min({Count - done, buffer_valid_ - buffer_index_, size_ - position_});
    std::memcpy(out + done, buffer_.data() + buffer_index_, static_cast<size_t>(n));
    buffer_index_ += n;
    position_ += n;
    done += n;
  }
  return done;
}

int64_t TIEBufferedReadStream::Write(const void*, int64_t) {
  throw EStreamError("TIEBufferedReadStream cannot write!");
}

int64_t TIEBufferedReadStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t target = position_;
  switch (Origin) {
    case soBeginning: target = Offset; break;
    case soCurrent: target = position_ + Offset; break;
    case soEnd: target = size_ - Offset; break;
  }
  // A target past the end is accepted; reads there then return 0.
  if (target < 0) throw EStreamError("Invalid stream position");
  if (target != position_) {
    // Within the buffered window only the index moves.
    int64_t window_start = position_ - buffer_index_;
    // With a window at 1000 holding 4096 bytes, a seek to 3000 only sets the index to 2000.
    if (target >= window_start && target < window_start + buffer_valid_) {
      buffer_index_ = target - window_start;
      position_ = target;
    } else {
      position_ = target;
      Fill();
    }
  }
  return position_;
}

