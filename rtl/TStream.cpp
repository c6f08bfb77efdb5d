/*
 * Provides byte streams over file descriptors, caller-supplied memory blocks, growable vectors and
 * strings. Each class implements Read, Write and Seek, and the base class builds ReadBuffer,
 * WriteBuffer, CopyFrom and Size on those three calls. A file opened only for reading keeps its
 * own position and reads with pread, so the descriptor's offset never moves. The memory and string
 * streams keep their own position_ and share their seek arithmetic through SeekWithin, which
 * allows positions past the end but never below zero. Writes past the end leave zero bytes in the
 * gap.
 */
#include "rtl/TStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "rtl/Exception.h"
#include "rtl/FileOpenHook.h"

RTL_DEFINE_CLASS(TStream, TObject)
RTL_DEFINE_CLASS(THandleStream, TStream)
RTL_DEFINE_CLASS(TFileStream, THandleStream)
RTL_DEFINE_CLASS(TCustomMemoryStream, TStream)
RTL_DEFINE_CLASS(TMemoryStream, TCustomMemoryStream)
RTL_DEFINE_CLASS(TStringStream, TStream)

namespace {
// Base + Offset, where that is a position a stream can have.
bool PositionFrom(int64_t base, int64_t offset, int64_t& position) {
  // Checks for overflow before adding. For example, base 10 with offset -15 gives -5 and fails,
  // and base INT64_MAX-3 with offset 5 fails the first test.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) return false;
  position = base + offset;
  return true;
}

// Position arithmetic shared by the in-memory streams.
int64_t SeekWithin(int64_t position, int64_t size, int64_t offset, TSeekOrigin origin) {
  // For example, soEnd with size 100 and offset -10 gives 90. A position past the end is accepted;
  // reads there return 0.
  const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position : size;
  if (!PositionFrom(base, offset, position)) throw EStreamError("Invalid stream position");
  return position;
}
}  // namespace

// ---- TStream

int64_t TStream::Size() {
  // Saves the current position and restores it afterwards, so asking for the size leaves the
  // position where it was.
  int64_t pos = Seek(0, soCurrent);
  int64_t size = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return size;
}

void TStream::SetSize(int64_t) { throw EStreamError(ClassName() + " cannot change its size"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count < 0) throw EReadError("Stream read error");
  auto* p = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    // Read may return fewer bytes than asked for, so the loop continues until all Count bytes have
    // arrived. A return of 0 means the end, which is an error here.
    int64_t n = Read(p, Count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count < 0) throw EWriteError("Stream write error");
  auto* p = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    int64_t n = Write(p, Count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    Count -= n;
  }
}

int64_t TStream::CopyFrom(TStream* Source, int64_t Count) {
  if (Count < 0) throw EReadError("Stream read error");
  // Count 0 rewinds Source and copies all of it. An empty Source gives a zero-length buffer and
  // copies nothing.
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  constexpr int64_t kChunk = 1 << 16;
  // The buffer is never larger than one chunk. For example, Count 150000 moves 65536, 65536 and
  // then 18928 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(Count, kChunk)));
  int64_t done = 0;
  while (done < Count) {
    int64_t n = std::min(Count - done, kChunk);
    Source->ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    done += n;
  }
  return done;
}

int64_t TStream::ReadAt(int64_t, void*, int64_t) {
  throw EStreamError(ClassName() + " cannot read at an offset");
}

// ---- THandleStream

THandleStream::~THandleStream() {
  // handle_ is -1 when a constructor threw after closing or never opening it, so only an open
  // descriptor is closed.
  if (handle_ >= 0) ::close(handle_);
}

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* p = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    // Each system call moves at most 1 GiB. EINTR retries the same call, and a return of 0 at end
    // of file ends the loop early with a short count.
    ssize_t n = ::read(handle_, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw EReadError(std::string("Stream read error: ") + std::strerror(error), error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  auto* p = static_cast<const uint8_t*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    // Uses the same 1 GiB cap and EINTR retry as Read. A write of 0 bytes stops the loop, and the
    // caller sees a short count.
    ssize_t n = ::write(handle_, p + done, static_cast<size_t>(std::min<int64_t>(Count - done, 1 << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw EWriteError(std::string("Stream write error: ") + std::strerror(error), error);
    }
    if (n == 0) break;
    done += n;
  }
  return done;
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  off_t r = ::lseek(handle_, static_cast<off_t>(Offset), whence);
  // Reports lseek failures, such as seeking on a pipe or to a negative position, as EStreamError.
  if (r < 0) throw EStreamError(std::string("Stream seek error: ") + std::strerror(errno));
  return r;
}

// Asks for the current offset without moving it. Only a descriptor that can seek passes this test.
bool THandleStream::CanReadAt() { return ::lseek(handle_, 0, SEEK_CUR) >= 0; }

int64_t THandleStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  return ReadAtHandle(Offset, Buffer, Count, false);
}

int64_t THandleStream::ReadAtHandle(int64_t Offset, void* Buffer, int64_t Count, bool ShortReadEnds) {
  if (Count <= 0) return 0;
  if (Offset < 0) throw EStreamError("Invalid stream position");
  auto* p = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  // The condition keeps Offset + done from overflowing. The cap on most keeps each read's end at
  // or below INT64_MAX.
  while (done < Count && Offset <= INT64_MAX - done) {
    // No read may end beyond the largest offset, which the system refuses.
    const int64_t most = std::min({Count - done, int64_t{1} << 30, INT64_MAX - (Offset + done)});
    if (most == 0) break;
    // pread takes an explicit offset, so neither the descriptor's offset nor any stream position
    // changes, and several threads can read at once.
    ssize_t n = ::pread(handle_, p + done, static_cast<size_t>(most), static_cast<off_t>(Offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      throw EReadError(std::string("Stream read error: ") + std::strerror(error), error);
    }
    if (n == 0) break;
    done += n;
    // Only a caller that knows the handle is a regular file sets ShortReadEnds. This saves one
    // more pread that would just return 0.
    if (ShortReadEnds && n < most) break;
  }
  return done;
}

void THandleStream::SetSize(int64_t NewSize) {
  if (NewSize < 0 || ::ftruncate(handle_, static_cast<off_t>(NewSize)) != 0)
    throw EStreamError(std::string("Stream size error: ") + std::strerror(errno));
  // Pulls the position back when the file was truncated below it.
  if (Position() > NewSize) Seek(NewSize, soBeginning);
}

// ---- TFileStream

namespace {
std::atomic<TFileOpenHook> file_open_hook{nullptr};
}  // namespace

void SetFileOpenHook(TFileOpenHook Hook) { file_open_hook.store(Hook); }

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : file_name_(FileName) {
  // The hook is called with the name before any open is tried, including for opens that then fail.
  if (const TFileOpenHook hook = file_open_hook.load(std::memory_order_relaxed)) hook(FileName);
  // fmCreate is tested on the high byte alone, so the share flags cannot turn a create into an
  // open.
  if ((Mode & 0xFF00) == fmCreate) {
    handle_ = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (handle_ < 0) {
      const int error = errno;
      throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(error), error);
    }
    return;
  }
  // The low two bits choose the access mode. 1 opens for writing and 2 for reading and writing; 0,
  // and also 3, take the read-only path below.
  int flags = (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
  if (flags != O_RDONLY) {
    handle_ = ::open(FileName.c_str(), flags | O_CLOEXEC);
    if (handle_ < 0) {
      const int error = errno;
      throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(error), error);
    }
    return;
  }
  // A file to read is a regular file: a pipe, a device or a folder is refused,
  // and opening one must not wait for a writer.
  handle_ = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle_ < 0) {
    const int error = errno;
    throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(error), error);
  }
  struct stat st;
  const bool known = ::fstat(handle_, &st) == 0;
  // A failed fstat counts as not regular, so the open is refused with fstat's errno.
  const bool regular = known && S_ISREG(st.st_mode);
  // Of the status flags, only O_NONBLOCK was set: clearing them all clears it.
  if (!regular || ::fcntl(handle_, F_SETFL, 0) != 0) {
    // A folder is told as the system tells one opened for writing.
    const int error = regular || !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : kNotRegularFileError;
    ::close(handle_);
    // Resets the handle so the destructor does not close the descriptor a second time.
    handle_ = -1;
    throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                          (error == kNotRegularFileError ? "Not a regular file" : std::strerror(error)),
                      error);
  }
  // From here on, Read, Seek, Size and ReadAt work from position_ and fstat, not from the
  // descriptor's offset.
  read_only_ = true;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (!read_only_) return THandleStream::Read(Buffer, Count);
  // Reads at position_ with pread, then advances position_ by what arrived. A position past the
  // end reads 0 bytes.
  const int64_t n = ReadAt(position_, Buffer, Count);
  position_ += n;
  return n;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  if (!read_only_) return THandleStream::Seek(Offset, Origin);
  // The size is asked for only from the end: it costs a system call.
  const int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? position_ : Size();
  // Any position at or above zero is accepted, even beyond the file's end, just as lseek allows.
  if (!PositionFrom(base, Offset, position_))
    throw EStreamError(std::string("Stream seek error: ") + std::strerror(EINVAL));
  return position_;
}

int64_t TFileStream::Size() {
  if (!read_only_) return THandleStream::Size();
  struct stat st;
  if (::fstat(handle_, &st) != 0)
    throw EStreamError(std::string("Stream size error: ") + std::strerror(errno));
  // Reads the size from fstat, which leaves the position untouched, unlike the base Size with its
  // three seeks.
  return st.st_size;
}

// A read-only file was already checked to be regular, so it answers yes without a system call.
bool TFileStream::CanReadAt() { return read_only_ || THandleStream::CanReadAt(); }

int64_t TFileStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  // A regular file gives fewer bytes than asked for only at its end.
  return ReadAtHandle(Offset, Buffer, Count, read_only_);
}

// ---- TCustomMemoryStream

void TCustomMemoryStream::SetPointer(void* Ptr, int64_t Size) {
  // Only records the block and its size. Ownership of the memory stays with whoever manages it.
  memory_ = Ptr;
  size_ = Size;
}

int64_t TCustomMemoryStream::Read(void* Buffer, int64_t Count) {
  // Both a zero count and a position at or past the end give 0 bytes.
  if (Count <= 0 || position_ >= size_) return 0;
  // For example, size_ 100, position_ 95 and Count 10 copy 5 bytes.
  int64_t n = std::min(Count, size_ - position_);
  std::memcpy(Buffer, static_cast<uint8_t*>(memory_) + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TCustomMemoryStream::ReadAt(int64_t Offset, void* Buffer, int64_t Count) {
  if (Offset < 0) throw EStreamError("Invalid stream position");
  // Unlike Read, this touches no position_, so concurrent readers do not interfere.
  if (Count <= 0 || Offset >= size_) return 0;
  const int64_t n = std::min(Count, size_ - Offset);
  std::memcpy(Buffer, static_cast<const uint8_t*>(memory_) + Offset, static_cast<size_t>(n));
  return n;
}

int64_t TCustomMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // A position so large that the end would overflow writes nothing.
  if (position_ > INT64_MAX - Count) return 0;
  int64_t end = position_ + Count;
  int64_t old_size = size_;
  // Reserve is asked only when the write reaches past size_. The base Reserve refuses any growth,
  // while TMemoryStream grows its buffer.
  if (end > size_ && !Reserve(end)) {
    // A fixed block takes what fits.
    if (position_ >= size_) return 0;
    // For example, size_ 100, position_ 90 and Count 20 write 10 bytes and leave the position at
    // 100.
    Count = size_ - position_;
    end = size_;
  }
  // A write past the end leaves zeros in the gap, never stale bytes.
  if (position_ > old_size)
    std::memset(static_cast<uint8_t*>(memory_) + old_size, 0, static_cast<size_t>(position_ - old_size));
  std::memcpy(static_cast<uint8_t*>(memory_) + position_, Buffer, static_cast<size_t>(Count));
  // end equals the grown size_ after Reserve, or the old size_ when the write was cut short.
  position_ = end;
  return Count;
}

int64_t TCustomMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  position_ = SeekWithin(position_, size_, Offset, Origin);
  return position_;
}

void TCustomMemoryStream::SaveToStream(TStream* Stream) {
  // Writes the whole block from its start, whatever the current position.
  if (size_ > 0) Stream->WriteBuffer(memory_, size_);
}

void TCustomMemoryStream::SaveToFile(const std::string& FileName) {
  // fmCreate truncates an existing file. The descriptor closes when file goes out of scope.
  TFileStream file(FileName, fmCreate);
  SaveToStream(&file);
}

// ---- TMemoryStream

TMemoryStream::~TMemoryStream() = default;

void TMemoryStream::Clear() {
  buffer_.clear();
  // Asks the vector to release its capacity as well as its contents, and the stream then points at
  // no memory.
  buffer_.shrink_to_fit();
  SetPointer(nullptr, 0);
  position_ = 0;
}

bool TMemoryStream::Reserve(int64_t NewSize) {
  // buffer_.size() is the capacity, and size_ is the stream's logical size. Smaller requests only
  // update the pointer.
  if (NewSize > static_cast<int64_t>(buffer_.size())) {
    // Rounding up to whole pages must not wrap a size near the top.
    if (NewSize > static_cast<int64_t>(std::min<size_t>(buffer_.max_size(), INT64_MAX / 2)))
      throw EOutOfMemory("Out of memory while expanding memory stream");
    try {
      // Grow by a quarter at least, so that a run of small writes stays linear.
      int64_t want = std::max<int64_t>(NewSize, static_cast<int64_t>(buffer_.size()) * 5 / 4);
      buffer_.resize(static_cast<size_t>((want + 0xFFF) & ~int64_t{0xFFF}));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory while expanding memory stream");
    } catch (const std::length_error&) {
      throw EOutOfMemory("Out of memory while expanding memory stream");
    }
  }
  // The pointer is reset on every call because resize may move the data. Reserve never shrinks the
  // logical size.
  SetPointer(buffer_.data(), std::max(size_, NewSize));
  return true;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  int64_t old = size_;
  if (NewSize > old) {
    Reserve(NewSize);
  } else {
    // Shrinking keeps the capacity and its old bytes.
    SetPointer(buffer_.data(), NewSize);
  }
  // Bytes beyond the old end read as zero, also after an earlier shrink.
  if (NewSize > old)
    std::memset(buffer_.data() + old, 0, static_cast<size_t>(NewSize - old));
  if (position_ > NewSize) position_ = NewSize;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  // Always loads the whole source from its start, whatever the source's position was.
  Stream->SetPosition(0);
  int64_t n = Stream->Size();
  SetSize(n);
  // Reads straight into the buffer that SetSize just sized.
  if (n > 0) Stream->ReadBuffer(memory_, n);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  // This is a read-only open, so the file must be regular, and Size and ReadBuffer take the fstat
  // and pread path.
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&file);
}

// ---- TStringStream

int64_t TStringStream::Read(void* Buffer, int64_t Count) {
  // The string's length is the stream's size. There is no separate capacity.
  const auto size = static_cast<int64_t>(data_.size());
  if (Count <= 0 || position_ >= size) return 0;
  int64_t n = std::min(Count, size - position_);
  std::memcpy(Buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TStringStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  // A position far past the end must neither wrap around nor escape as a
  // library exception.
  if (position_ > static_cast<int64_t>(data_.max_size()) - Count)
    throw EOutOfMemory("Out of memory while expanding string stream");
  if (position_ + Count > static_cast<int64_t>(data_.size())) {
    try {
      // std::string::resize fills any gap with zero bytes. For example, size 3, position 5 and a
      // 2-byte write give size 7 with bytes 3 and 4 zero.
      data_.resize(static_cast<size_t>(position_ + Count));
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory("Out of memory while expanding string stream");
    }
  }
  std::memcpy(data_.data() + position_, Buffer, static_cast<size_t>(Count));
  position_ += Count;
  return Count;
}

int64_t TStringStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  position_ = SeekWithin(position_, static_cast<int64_t>(data_.size()), Offset, Origin);
  return position_;
}

void TStringStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  // Growing pads with zero bytes, and shrinking drops the tail.
  data_.resize(static_cast<size_t>(NewSize));
  if (position_ > NewSize) position_ = NewSize;
}

std::string TStringStream::ReadString(int64_t Count) {
  // The outer max turns a negative remainder into 0 when the position lies past the end.
  int64_t n = std::max<int64_t>(0, std::min(Count, static_cast<int64_t>(data_.size()) - position_));
  if (n == 0) return {};  // also at a position past the end
  std::string out = data_.substr(static_cast<size_t>(position_), static_cast<size_t>(n));
  position_ += n;
  return out;
}

void TStringStream::WriteString(const std::string& Text) {
  // Writes at the current position. It overwrites existing bytes and extends the string as Write
  // does, so it appends only when the position is at the end.
  Write(Text.data(), static_cast<int64_t>(Text.size()));
}
