#include "imaging/model/TIEBitmap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "imaging/model/ColorSpaces.h"
#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/PlatformBitmaps.h"
#include "platform/Bitmap.h"
#include "platform/HugeMappings.h"
#include "platform/ZeroedBlock.h"
#include "rtl/DirectSystemCalls.h"
#include "rtl/Exception.h"
#include "rtl/Numeric.h"
#include "ui/TBitmap.h"

namespace {
int64_t g_memory_threshold = -1;

// Bytes per pixel of the formats CopyRectTo copies whole pixels of.
int32_t BytesPerPixel(TIEPixelFormat f) {
  switch (f) {
    case iePalette8: case ieGray8: return 1;
    case ieGray16: return 2;
    case ieRGB24: case ieCIELab: return 3;
    case ie32f: case ieCMYK: return 4;
    case ieRGB48: return 6;
    default: return 0;
  }
}

// The pixel of type T at column x of Row, and its store: a row holds bytes,
// and a pixel's bytes need not lie where a T may be read.
template <class T>
T LoadPixel(const uint8_t* Row, int32_t x) {
  T v;
  std::memcpy(&v, Row + int64_t{x} * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void StorePixel(uint8_t* Row, int32_t x, const T& v) {
  std::memcpy(Row + int64_t{x} * sizeof(T), &v, sizeof(T));
}

// Clips the copy of a Width x Height area at (SrcX, SrcY) of a picture of
// SrcW x SrcH to (DstX, DstY) of one of DstW x DstH: a destination corner
// left or above the picture moves the source's with it, and the area
// shrinks to what both pictures hold. False when nothing is left to copy.
bool ClipCopy(int32_t& SrcX, int32_t& SrcY, int32_t& DstX, int32_t& DstY, int32_t& Width, int32_t& Height,
              int32_t SrcW, int32_t SrcH, int32_t DstW, int32_t DstH) {
  if (SrcW <= 0 || SrcH <= 0 || DstW <= 0 || DstH <= 0) return false;
  if (DstX < 0) {
    SrcX -= DstX;
    Width += DstX;
  }
  if (DstY < 0) {
    SrcY -= DstY;
    Height += DstY;
  }
  DstX = std::clamp(DstX, 0, DstW - 1);
  DstY = std::clamp(DstY, 0, DstH - 1);
  SrcX = std::clamp(SrcX, 0, SrcW - 1);
  SrcY = std::clamp(SrcY, 0, SrcH - 1);
  Width = std::min({Width, SrcW - SrcX, DstW - DstX});
  Height = std::min({Height, SrcH - SrcY, DstH - DstY});
  return Width > 0 && Height > 0;
}
}  // namespace

int64_t GlobalMemoryThreshold() { return g_memory_threshold; }
void SetGlobalMemoryThreshold(int64_t Value) { g_memory_threshold = Value; }

// Read with the system's own calls: a process's first file stream costs
// more than the whole file (its locale is set up on first use), and every
// picture asks this when it is made. The memory this process keeps for its
// next pictures counts as available: the next block takes it.
int64_t AvailablePhysicalMemory() {
  const auto kept = static_cast<int64_t>(KeptHugeBytes());
  const int fd = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[8192];
  size_t n = 0;
  for (ssize_t got; n < sizeof text - 1 && (got = ::read(fd, text + n, sizeof text - 1 - n)) > 0;)
    n += static_cast<size_t>(got);
  ::close(fd);
  text[n] = 0;
  // "MemAvailable:   1234567 kB", a line of its own.
  static constexpr char kKey[] = "MemAvailable:";
  for (const char* line = text; *line;) {
    if (std::strncmp(line, kKey, sizeof kKey - 1) == 0) {
      // Read without the C library's conversions, whose character tables
      // a short process would otherwise never bring in.
      const char* digits = line + sizeof kKey - 1;
      while (*digits == ' ' || *digits == '\t') ++digits;
      int64_t kb = 0;
      const auto [end, error] = std::from_chars(digits, text + n, kb);
      return error == std::errc() && kb > 0 && kb < (INT64_MAX - kept) / 1024 ? kb * 1024 + kept : 0;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return 0;
}

// ---- construction and storage

namespace {

// The memory available as a new bitmap's threshold takes it: read at most
// once in a short while, since a reader of many small frames makes
// thousands of bitmaps a second and the figure changes slowly. Blocks that
// could exceed it (allocate_memory below) still read it afresh.
int64_t RecentAvailablePhysicalMemory() {
  static std::atomic<int64_t> value{0};
  static std::atomic<int64_t> read_at{std::numeric_limits<int64_t>::min()};
  constexpr int64_t kFreshFor = 50'000'000;  // nanoseconds
  const int64_t now = MonotonicNanoseconds();
  const int64_t at = read_at.load(std::memory_order_acquire);
  if (at != std::numeric_limits<int64_t>::min() && now - at < kFreshFor) return value.load(std::memory_order_relaxed);
  const int64_t available = AvailablePhysicalMemory();
  value.store(available, std::memory_order_relaxed);
  read_at.store(now, std::memory_order_release);
  return available;
}

// The system promises more than it has: a block beyond the memory
// available now would fail page by page while it is filled. Blocks of up to
// 64 MB are not weighed.
bool MemoryHoldsBlock(int64_t Bytes) {
  constexpr int64_t kAskAbove = int64_t{64} << 20;
  if (Bytes <= kAskAbove) return true;
  const int64_t available = AvailablePhysicalMemory();
  return available <= 0 || Bytes <= available;
}

}  // namespace

TIEBitmap::TIEBitmap() : file_buffer_(std::make_unique<TIEFileBuffer>()) {
  if (g_memory_threshold != -1) {
    MemoryThreshold = g_memory_threshold;
  } else {
    int64_t available = RecentAvailablePhysicalMemory();
    MemoryThreshold = available > 0 ? available / 2 : 0x2000000;
  }
}

TIEBitmap::~TIEBitmap() { FreeImage(true); }

std::unique_ptr<TIEBitmap> TIEBitmap::CreateAlphaChannel(int32_t Width, int32_t Height,
                                                         TIELocation Location, bool Opaque) {
  auto alpha = std::make_unique<TIEBitmap>();
  alpha->IsAlphaChannel = true;
  alpha->location_ = Location == ieTBitmap ? ieMemory : Location;
  // The image went to disk because memory could not spare it: its alpha
  // channel, a third of its size or more, follows it there.
  if (alpha->location_ == ieTempFile) alpha->MemoryThreshold = 0;
  alpha->Allocate(Width, Height, ieGray8);
  if (Opaque) alpha->Fill(255);
  return alpha;
}

void TIEBitmap::ResetGeometry() {
  width_ = height_ = bit_count_ = channel_count_ = 0;
  row_len_ = 0;
  bits_ = nullptr;
}

void TIEBitmap::FreeImage(bool WithAlpha) {
  // Rows not written yet go with the block, which is wiped on release.
  unwritten_from_ = -1;
  block_in_memory_ = false;
  palette_.reset();
  palette_len_ = 0;
  UnmapRows();
  file_buffer_->DeallocateFile();
  if (memory_block_ && !external_memory_) {
    if (MemoryAllocator == 1)
      PageFree(memory_block_);
    else
      // Wiped on release where the memory stays in the process: the pixels
      // may be a decrypted picture's.
      ReleaseZeroedBlock(static_cast<uint8_t*>(memory_block_), static_cast<size_t>(memory_size_));
  }
  memory_block_ = nullptr;
  memory_size_ = 0;
  room_ = 0;
  if (platform_bitmap_ && !external_bitmap_) platform_bitmap_->Free();
  platform_bitmap_ = nullptr;
  if (WithAlpha) alpha_.reset();
  ResetGeometry();
  external_memory_ = false;
  external_bitmap_ = false;
}

void TIEBitmap::Allocate(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
  if (external_bitmap_) {
    // A wrapped bitmap stays; only the alpha channel goes.
    alpha_.reset();
    unwritten_from_ = -1;
    block_in_memory_ = false;
  } else {
    FreeImage(true);
  }
  width_ = Width;
  height_ = Height;
  pixel_format_ = PixelFormat;
  AllocateBits();
}

void TIEBitmap::AllocateForRowWrites(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat, int64_t Room) {
  room_asked_ = std::max<int64_t>(Room, 0);
  if (!RetakeMemory(Width, Height, PixelFormat)) Allocate(Width, Height, PixelFormat);
  room_asked_ = 0;
  // A platform bitmap's rows are the platform's to allocate.
  if (location_ == ieTBitmap && Room > 0) ReservePlatformRoom(Room);
}

uint8_t* TIEBitmap::RowsBlock(int64_t& Bytes) {
  Bytes = 0;
  if (location_ == ieTBitmap) return PlatformRowsBlock(Bytes);
  if (location_ != ieMemory || !memory_block_ || external_memory_ || !bits_) return nullptr;
  Bytes = row_len_ * height_ + room_;
  return bits_;
}

bool TIEBitmap::RetakeMemory(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) {
  if (location_ == ieTBitmap) return RetakePlatformBitmap(Width, Height, PixelFormat);
  if (external_bitmap_ || external_memory_ || location_ != ieMemory || !memory_block_ || MemoryAllocator == 1 ||
      Width <= 0 || Height <= 0 || PixelFormat == ieNoFormat || PixelFormat == iePalette8 ||
      PixelFormat > ieCIELab)
    return false;
  const int64_t row_len = AlignedRowLength(Width, IEBitsPerPixel[PixelFormat], RowAlign);
  const int64_t size = row_len * Height + room_asked_;
  if (size > MemoryThreshold) return false;
  auto* block = static_cast<uint8_t*>(memory_block_);
  const auto old_size = static_cast<size_t>(memory_size_);
  if (!RetakeZeroedBlock(block, old_size, static_cast<size_t>(size + 32))) return false;
  const int64_t room = room_asked_;
  // Everything else of the last picture goes as FreeImage lets it go.
  memory_block_ = nullptr;
  memory_size_ = 0;
  FreeImage(true);
  memory_block_ = block;
  memory_size_ = size + 32;
  width_ = Width;
  height_ = Height;
  pixel_format_ = PixelFormat;
  room_ = room;
  LayOutRows();
  bits_ = AlignedBits(block);
  // The bytes around the rows are no reader's to write.
  std::memset(block, 0, static_cast<size_t>(bits_ - block));
  std::memset(bits_ + size, 0, static_cast<size_t>(block + memory_size_ - (bits_ + size)));
  unwritten_from_ = 0;
  block_in_memory_ = true;
  Full = false;
  return true;
}

void TIEBitmap::RowsWritten(int32_t Rows) {
  if (unwritten_from_ < 0) return;
  Rows = std::min(Rows, height_);
  const int64_t pixels = (int64_t{width_} * bit_count_ + 7) / 8;
  if (row_len_ > pixels)
    for (int32_t y = unwritten_from_; y < Rows; ++y)
      std::memset(GetScanline(y) + pixels, 0, static_cast<size_t>(row_len_ - pixels));
  unwritten_from_ = std::max(unwritten_from_, Rows);
}

void TIEBitmap::EndRowWrites() {
  if (unwritten_from_ < 0) return;
  if (location_ == ieTBitmap) {
    for (int32_t y = unwritten_from_; y < height_; ++y) std::memset(GetScanline(y), 0, static_cast<size_t>(row_len_));
  } else {
    // Row 0 is the last in memory: the rows from unwritten_from_ on are the
    // first bytes of the block. Memory taken again as the last picture's may
    // never have been written where a claim larger than its data was: the
    // pages of its own block are handed back rather than written, so that
    // the rows a file's data never reached cost nothing.
    const auto bytes = static_cast<size_t>(row_len_ * (int64_t{height_} - unwritten_from_));
    if (memory_block_ && !external_memory_ && MemoryAllocator != 1)
      ClearZeroedSpan(bits_, bytes);
    else
      std::memset(bits_, 0, bytes);
  }
  unwritten_from_ = -1;
}

void TIEBitmap::LayOutRows() {
  bit_count_ = IEBitsPerPixel[pixel_format_];
  channel_count_ = IEChannelCount[pixel_format_];
  row_len_ = AlignedRowLength(width_, bit_count_, RowAlign);
}

// The rows come from the system (calloc or an anonymous mapping, zeroed:
// platform/ZeroedBlock.h) or from a platform bitmap's block of the same
// kind, which create the objects their users access. A 24-bit row is used
// as an array of TRGB: three bytes with no padding and no alignment of
// their own, so every access through the struct is a byte access, which
// may stand for any object's bytes. No row is read or written through a
// wider scalar type: 16-bit and 32-bit samples are copied in and out
// (LoadPixel, rtl/ByteOrder.h), and the vector routines load and store
// through the vector types, which the compilers declare may-alias.
static_assert(sizeof(TRGB) == 3 && alignof(TRGB) == 1 && std::is_trivially_copyable_v<TRGB>);

uint8_t* TIEBitmap::AlignedBits(void* Block) {
  // The rows start on 32 bytes, for whole vectors: a block holds 32 bytes
  // more than its rows.
  return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(Block) + 31) & ~uintptr_t{31});
}

void TIEBitmap::AllocateBits() {
  if (width_ <= 0 || height_ <= 0 || pixel_format_ == ieNoFormat || pixel_format_ > ieCIELab) {
    // Nothing to hold: the image stays empty (a negative size is no size).
    int32_t w = width_, h = height_;
    ResetGeometry();
    width_ = std::max(w, 0);
    height_ = std::max(h, 0);
    return;
  }
  if (pixel_format_ == iePalette8) {
    palette_ = std::make_unique<TRGB[]>(256);  // zeroed: no undefined entries
    palette_len_ = 256;
  }
  LayOutRows();
  const int64_t size = row_len_ * height_;  // 64-bit: no wrap for large images
  // The room a whole-picture reader asked for lies after the rows of a block
  // in memory; an image in a temporary file needs none (no such reader
  // takes it).
  const int64_t room = std::exchange(room_asked_, 0);

  if (location_ == ieTBitmap) {
    AllocatePlatformBitmap();
    Full = false;
    return;
  }

  if (location_ == ieTempFile && size < MemoryThreshold) location_ = ieMemory;
  if (location_ == ieMemory && size > MemoryThreshold) location_ = ieTempFile;

  auto allocate_memory = [&]() -> bool {
    if (!MemoryHoldsBlock(size + room + 32)) return false;
    memory_size_ = size + room + 32;
    room_ = room;
    if (MemoryAllocator == 1) {
      memory_block_ = PageAlloc(memory_size_);
    } else {
      // Large images are filled row after row right after allocation: zeroed
      // pages that nothing writes but the reader, kept from the last picture
      // where they can be.
      try {
        memory_block_ = AllocateZeroedBlock(static_cast<size_t>(memory_size_));
      } catch (const std::bad_alloc&) {
        return false;
      }
    }
    if (!memory_block_) return false;
    bits_ = AlignedBits(memory_block_);
    return true;
  };

  if (location_ == ieTempFile) {
    if (!file_buffer_->AllocateFile("IMG", size)) {
      location_ = ieMemory;
      if (!allocate_memory()) {
        FreeImage(true);
        throw EOutOfMemory("Out of memory: the image does not fit in memory or the temporary folder");
      }
    }
  } else if (location_ == ieMemory) {
    if (!allocate_memory()) {
      // Too large for memory: the temporary folder may still hold it.
      location_ = ieTempFile;
      if (!file_buffer_->AllocateFile("IMG", size)) {
        FreeImage(true);
        throw EOutOfMemory("Out of memory: the image does not fit in memory or the temporary folder");
      }
    }
  }
  Full = false;
}

void TIEBitmap::PrefaultRows(int64_t MostBytes, bool FromBlockStart) {
  if (location_ == ieTBitmap && platform_bitmap_ && MostBytes > 0) {
    if (!block_in_memory_) PrefaultBitmapRows(platform_bitmap_->Handle(), static_cast<size_t>(MostBytes), FromBlockStart);
    return;
  }
  if (location_ != ieMemory || !memory_block_ || external_memory_ || MemoryAllocator == 1 || block_in_memory_ ||
      MostBytes <= 0)
    return;
  // Row 0 is the last in memory: the pages come in from the block's end.
  PrefaultZeroedBlock(static_cast<uint8_t*>(memory_block_), static_cast<size_t>(memory_size_),
                      FromBlockStart ? TFillOrder::FromStart : TFillOrder::FromEnd, static_cast<size_t>(MostBytes));
}

void TIEBitmap::KeepFirstRows(int32_t Rows) {
  EndRowWrites();
  if (Rows < 0 || Rows >= height_) return;
  if (Rows == 0) {
    FreeImage(true);
    return;
  }
  if (location_ == ieMemory) {
    // Row 0 is the last in memory: the first rows already lie where an
    // image of their number keeps them, from a later start.
    UnmapRows();
    bits_ += row_len_ * (int64_t{height_} - Rows);
    height_ = Rows;
    if (alpha_) alpha_->KeepFirstRows(Rows);
    return;
  }
  TIEBitmap kept;
  kept.MemoryThreshold = MemoryThreshold;
  kept.RowAlign = RowAlign;
  kept.MemoryAllocator = MemoryAllocator;
  kept.DitherMethod = DitherMethod;
  kept.IsAlphaChannel = IsAlphaChannel;
  kept.location_ = location_;
  kept.Allocate(width_, Rows, pixel_format_);
  kept.CopyRowsFrom(this);
  for (int32_t i = 0; i < std::min(palette_len_, kept.palette_len_); ++i) kept.palette_[i] = palette_[i];
  auto alpha = std::move(alpha_);
  const bool full = Full;
  kept.MoveDataTo(this);
  alpha_ = std::move(alpha);
  if (alpha_) alpha_->KeepFirstRows(Rows);
  Full = full;
}

void TIEBitmap::SetLocation(TIELocation Location) {
  if (Location == location_) return;
  TIEBitmap temp;
  MoveDataTo(&temp);
  location_ = Location;
  Allocate(temp.width_, temp.height_, temp.pixel_format_);
  CopyRowsFrom(&temp);
  for (int32_t i = 0; i < std::min(palette_len_, temp.palette_len_); ++i) palette_[i] = temp.palette_[i];
  // A platform bitmap keeps its own colour table, which every size query
  // copies back over the palette: it must get the colours now.
  SyncPlatformPalette();
  IsAlphaChannel = temp.IsAlphaChannel;
  alpha_ = std::move(temp.alpha_);
  Full = temp.Full;
}

void TIEBitmap::EncapsulateMemory(uint8_t* Bits, int32_t Width, int32_t Height,
                                  TIEPixelFormat PixelFormat, bool FreeFirst) {
  if (FreeFirst) FreeImage(true);
  if (!Bits) return;
  FreeImage(false);
  location_ = ieMemory;
  width_ = Width;
  height_ = Height;
  pixel_format_ = PixelFormat;
  bit_count_ = IEBitsPerPixel[PixelFormat];
  channel_count_ = IEChannelCount[PixelFormat];
  row_len_ = AlignedRowLength(Width, bit_count_, RowAlign);
  bits_ = Bits;
  external_memory_ = true;
  if (PixelFormat == iePalette8) {
    palette_ = std::make_unique<TRGB[]>(256);
    palette_len_ = 256;
  }
}

void TIEBitmap::MoveDataTo(TIEBitmap* Target) {
  if (Target == this) return;
  EndRowWrites();
  UnmapRows();
  Target->FreeImage(true);
  std::swap(Target->file_buffer_, file_buffer_);
  file_buffer_ = std::make_unique<TIEFileBuffer>();
  Target->width_ = width_;
  Target->height_ = height_;
  Target->bit_count_ = bit_count_;
  Target->channel_count_ = channel_count_;
  Target->row_len_ = row_len_;
  Target->pixel_format_ = pixel_format_;
  Target->location_ = location_;
  Target->palette_ = std::move(palette_);
  Target->palette_len_ = palette_len_;
  Target->alpha_ = std::move(alpha_);
  Target->bits_ = bits_;
  Target->memory_block_ = memory_block_;
  Target->memory_size_ = memory_size_;
  Target->room_ = room_;
  Target->external_memory_ = external_memory_;
  Target->platform_bitmap_ = platform_bitmap_;
  Target->external_bitmap_ = external_bitmap_;
  Target->DitherMethod = DitherMethod;
  Target->RowAlign = RowAlign;
  Target->MemoryAllocator = MemoryAllocator;
  Target->Full = Full;
  Target->IsAlphaChannel = IsAlphaChannel;
  palette_len_ = 0;
  memory_block_ = nullptr;
  memory_size_ = 0;
  room_ = 0;
  external_memory_ = false;
  platform_bitmap_ = nullptr;
  external_bitmap_ = false;
  ResetGeometry();
}

uint8_t* TIEBitmap::GetScanline(int32_t Row) {
  if (location_ == ieTBitmap) return static_cast<uint8_t*>(platform_bitmap_->ScanLine(Row));
  if (location_ == ieTempFile) {
    if (mapped_row_) file_buffer_->UnmapBlock(mapped_row_);
    mapped_row_ = file_buffer_->MapBlock(Access, int64_t{Row} * row_len_, row_len_);
    return mapped_row_;
  }
  return bits_ + row_len_ * (int64_t{height_} - Row - 1);
}

void TIEBitmap::UnmapRows() {
  if (mapped_row_) {
    file_buffer_->UnmapBlock(mapped_row_);
    mapped_row_ = nullptr;
  }
}

void TIEBitmap::CopyRowsFrom(TIEBitmap* Source) {
  const auto access = RowCopyAccess(Source);
  const int64_t n = std::min(row_len_, Source->row_len_);
  const int32_t rows = std::min(height_, Source->height_);
  if (n <= 0) return;
  // The rows are copied into an image allocated afresh, all zeros (one of
  // its own, not a caller's): a row of a temporary file that nothing wrote
  // is zeros too, and is left out. A frame claimed far larger than its
  // data, kept on disk, costs the rows its data gave, not a read of its
  // whole claim.
  const bool fresh = !external_bitmap_ && !external_memory_;
  const auto unwritten = [Source, n, fresh](int32_t y) {
    return fresh && Source->location_ == ieTempFile &&
           Source->file_buffer_->NeverWritten(int64_t{y} * Source->row_len_, n);
  };
  if (location_ == ieTempFile && Source->location_ == ieTempFile) {
    // Both on disk: one row in flight at a time through a buffer.
    std::vector<uint8_t> row(static_cast<size_t>(n));
    for (int32_t y = 0; y < rows; ++y) {
      if (unwritten(y)) continue;
      std::memcpy(row.data(), Source->GetScanline(y), static_cast<size_t>(n));
      std::memcpy(GetScanline(y), row.data(), static_cast<size_t>(n));
    }
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    if (unwritten(y)) continue;
    const uint8_t* src = Source->GetScanline(y);
    std::memcpy(GetScanline(y), src, static_cast<size_t>(n));
  }
}

// ---- palette and alpha

TRGB TIEBitmap::GetPaletteEntry(int32_t Index) {
  if (Index < 0 || Index >= palette_len_) return TRGB{0, 0, 0};
  return palette_[Index];
}

void TIEBitmap::SetPaletteEntry(int32_t Index, const TRGB& Value) {
  if (Index < 0 || Index >= palette_len_) return;
  palette_[Index] = Value;
  if (location_ == ieTBitmap) SyncPlatformPalette();
}

TIEBitmap* TIEBitmap::GetAlphaChannel() {
  if (IsAlphaChannel) return nullptr;
  if (!alpha_) alpha_ = CreateAlphaChannel(width_, height_, location_);
  return alpha_.get();
}

TIEBitmap* TIEBitmap::AllocateAlphaChannel() {
  if (IsAlphaChannel) return nullptr;
  alpha_.reset();
  alpha_ = CreateAlphaChannel(width_, height_, location_, false);
  return alpha_.get();
}

void TIEBitmap::RemoveAlphaChannel() { alpha_.reset(); }

std::unique_ptr<TIEBitmap> TIEBitmap::ReleaseAlphaChannel() { return std::move(alpha_); }

void TIEBitmap::ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> Alpha) {
  if (!IsAlphaChannel) alpha_ = std::move(Alpha);
}

uint8_t TIEBitmap::GetAlpha(int32_t x, int32_t y) {
  if (IsAlphaChannel) return GetByte(x, y);
  return GetAlphaChannel()->GetByte(x, y);
}

void TIEBitmap::SetAlpha(int32_t x, int32_t y, uint8_t Value) {
  if (IsAlphaChannel)
    SetByte(x, y, Value);
  else
    GetAlphaChannel()->SetByte(x, y, Value);
}

// ---- pixel accessors

void TIEBitmap::SetByte(int32_t x, int32_t y, uint8_t v) {
  GetScanline(y)[x] = v;
  if (v != 255) Full = false;
}

uint16_t TIEBitmap::GetWord(int32_t x, int32_t y) { return LoadPixel<uint16_t>(GetScanline(y), x); }

void TIEBitmap::SetWord(int32_t x, int32_t y, uint16_t v) {
  StorePixel(GetScanline(y), x, v);
  if (v != 65535) Full = false;
}

float TIEBitmap::GetFloat(int32_t x, int32_t y) { return LoadPixel<float>(GetScanline(y), x); }

void TIEBitmap::SetFloat(int32_t x, int32_t y, float v) {
  StorePixel(GetScanline(y), x, v);
  if (v < 1.0f) Full = false;
}

uint32_t TIEBitmap::GetCMYKValue(int32_t x, int32_t y) { return LoadPixel<uint32_t>(GetScanline(y), x); }

void TIEBitmap::SetCMYKValue(int32_t x, int32_t y, uint32_t v) { StorePixel(GetScanline(y), x, v); }

TRGB TIEBitmap::GetRGB24(int32_t x, int32_t y) { return LoadPixel<TRGB>(GetScanline(y), x); }

void TIEBitmap::SetRGB24(int32_t x, int32_t y, const TRGB& v) { StorePixel(GetScanline(y), x, v); }

TRGB48 TIEBitmap::GetRGB48(int32_t x, int32_t y) { return LoadPixel<TRGB48>(GetScanline(y), x); }

void TIEBitmap::SetRGB48(int32_t x, int32_t y, const TRGB48& v) {
  StorePixel(GetScanline(y), x, v);
  if (v.r != 65535 || v.g != 65535 || v.b != 65535) Full = false;
}

// ---- copies

void TIEBitmap::Assign(TIEBaseBitmap* Source) {
  auto* source = dynamic_cast<TIEBitmap*>(Source);
  if (!source || source == this) return;
  if (location_ == ieTBitmap) {
    AssignToPlatform(source);
    return;
  }
  FreeImage(true);
  width_ = source->width_;
  height_ = source->height_;
  pixel_format_ = source->pixel_format_;
  RowAlign = source->RowAlign;
  AllocateBits();
  if (location_ == ieTempFile && source->location_ == ieTempFile && row_len_ == source->row_len_) {
    UnmapRows();
    source->UnmapRows();
    source->file_buffer_->CopyTo(file_buffer_.get(), 0, row_len_ * height_);
  } else {
    CopyRowsFrom(source);
  }
  Full = source->Full;
  if (!IsAlphaChannel) {
    // The alpha channel is made for the copy, not filled first: every byte
    // of it is the source's.
    if (source->alpha_)
      AllocateAlphaChannel()->Assign(source->alpha_.get());
    else
      RemoveAlphaChannel();
  }
  for (int32_t i = 0; i < std::min(palette_len_, source->palette_len_); ++i)
    palette_[i] = source->palette_[i];
  DitherMethod = source->DitherMethod;
}

void TIEBitmap::AssignTIEBitmap(TIEBitmap* Source) {
  if (!Source || Source == this || Source->IsEmpty()) return;
  FreeImage(false);
  width_ = Source->width_;
  height_ = Source->height_;
  pixel_format_ = Source->pixel_format_;
  AllocateBits();
  CopyRowsFrom(Source);
  Full = false;
  for (int32_t i = 0; i < std::min(palette_len_, Source->palette_len_); ++i)
    palette_[i] = Source->palette_[i];
}

void TIEBitmap::CopyRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                           int32_t Width, int32_t Height) {
  if (!Dest || IsEmpty() || Dest->IsEmpty()) return;
  if (!ClipCopy(SrcX, SrcY, DstX, DstY, Width, Height, width_, height_, Dest->width_, Dest->height_)) return;

  const TIEPixelFormat sf = pixel_format_, df = Dest->pixel_format_;
  const int32_t bpp = BytesPerPixel(sf);
  if (!(sf == ieMono1 && (df == ieMono1 || df == ieRGB24)) && !(sf == df && bpp > 0)) return;
  std::vector<uint8_t> row(static_cast<size_t>(row_len_));
  uint8_t saved_access = Access;
  Access = iedRead;
  for (int32_t y = 0; y < Height; ++y) {
    std::memcpy(row.data(), GetScanline(SrcY + y), static_cast<size_t>(row_len_));
    uint8_t* dst = Dest->GetScanline(DstY + y);
    if (sf == ieMono1 && df == ieMono1) {
      CopyBits(dst, row.data(), DstX, row_len_, Width, SrcX);
    } else if (sf == ieMono1) {
      for (int32_t x = 0; x < Width; ++x) {
        uint8_t v = GetBit(row.data(), SrcX + x) ? 255 : 0;
        std::memset(dst + int64_t{DstX + x} * 3, v, 3);
      }
    } else {
      std::memcpy(dst + int64_t{DstX} * bpp, row.data() + int64_t{SrcX} * bpp,
                  static_cast<size_t>(Width) * bpp);
    }
  }
  Access = saved_access;
  UnmapRows();
  Dest->UnmapRows();
}

void TIEBitmap::MergeAlphaRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX,
                                 int32_t DstY, int32_t Width, int32_t Height) {
  TIEBitmap* sa = GetAlphaChannel();
  TIEBitmap* da = Dest ? Dest->GetAlphaChannel() : nullptr;
  if (!sa || !da || sa->pixel_format_ != ieGray8 || da->pixel_format_ != ieGray8) return;
  if (!ClipCopy(SrcX, SrcY, DstX, DstY, Width, Height, sa->width_, sa->height_, da->width_, da->height_)) return;
  for (int32_t y = 0; y < Height; ++y)
    for (int32_t x = 0; x < Width; ++x)
      da->SetByte(DstX + x, DstY + y,
                  std::max(sa->GetByte(SrcX + x, SrcY + y), da->GetByte(DstX + x, DstY + y)));
}

// ---- size and content

void TIEBitmap::ResizeKeepingTopLeft(int32_t NewWidth, int32_t NewHeight) {
  if (pixel_format_ == ieNoFormat || NewWidth <= 0 || NewHeight <= 0 || IsEmpty()) {
    width_ = std::max(NewWidth, 0);
    height_ = std::max(NewHeight, 0);
    if (pixel_format_ != ieNoFormat && width_ > 0 && height_ > 0 && IsEmpty()) {
      TIEPixelFormat f = pixel_format_;
      Allocate(width_, height_, f);
    }
    return;
  }
  TIEBitmap temp;
  MoveDataTo(&temp);
  Allocate(NewWidth, NewHeight, temp.pixel_format_);
  // Rows are new and zero: what the old image does not cover stays zero.
  CopyRowsFrom(&temp);
  // The padding bits of a row's last byte may carry old pixels past the new
  // width; clear them so that the grown part is really zero.
  if (NewWidth > temp.width_) {
    const int64_t first_bit = int64_t{temp.width_} * bit_count_;
    for (int32_t y = 0; y < std::min(height_, temp.height_); ++y) {
      uint8_t* row = GetScanline(y);
      for (int64_t bit = first_bit; bit < std::min<int64_t>(row_len_ * 8, (first_bit + 7) / 8 * 8); ++bit)
        SetBit(row, bit, false);
      int64_t first_byte = (first_bit + 7) / 8;
      if (first_byte < row_len_) std::memset(row + first_byte, 0, static_cast<size_t>(row_len_ - first_byte));
    }
    UnmapRows();
  }
  if (pixel_format_ == iePalette8)
    for (int32_t i = 0; i < 256; ++i) palette_[i] = temp.palette_[i];
  if (temp.alpha_) alpha_ = std::move(temp.alpha_);
  IsAlphaChannel = temp.IsAlphaChannel;
  DitherMethod = temp.DitherMethod;
  Full = false;
}

void TIEBitmap::SetWidth(int32_t NewWidth) {
  if (NewWidth == width_) return;
  if (alpha_) alpha_->SetWidth(NewWidth);
  if (location_ == ieTBitmap) {
    ResizePlatform(NewWidth, height_);
    return;
  }
  std::unique_ptr<TIEBitmap> alpha = std::move(alpha_);
  ResizeKeepingTopLeft(NewWidth, height_);
  alpha_ = std::move(alpha);
}

bool TIEBitmap::GrowHeightInPlace(int32_t NewHeight) {
  if (location_ != ieMemory || !memory_block_ || external_memory_ || MemoryAllocator == 1 || !bits_ ||
      NewHeight <= height_ || height_ <= 0)
    return false;
  EndRowWrites();
  UnmapRows();
  auto* block = static_cast<uint8_t*>(memory_block_);
  const int64_t added = row_len_ * (int64_t{NewHeight} - height_);
  if (row_len_ * NewHeight + room_ + 32 > MemoryThreshold) return false;
  // Bytes before the rows: a few of alignment, or rows cut earlier
  // (KeepFirstRows).
  const int64_t before = bits_ - block;
  if (added > before) {
    if (!MemoryHoldsBlock(added)) return false;
    auto size = static_cast<size_t>(memory_size_ + added - before);
    try {
      block = GrowZeroedBlockAtFront(block, static_cast<size_t>(memory_size_), size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    const int64_t moved_by = static_cast<int64_t>(size) - memory_size_;
    memory_block_ = block;
    memory_size_ = static_cast<int64_t>(size);
    bits_ = block + moved_by + before;
    block_in_memory_ = false;
  }
  // What lay before the rows (rows cut earlier) is no pixel of the new ones.
  const int64_t stale = std::min(added, before);
  std::memset(bits_ - stale, 0, static_cast<size_t>(stale));
  bits_ -= added;
  height_ = NewHeight;
  Full = false;
  return true;
}

void TIEBitmap::SetHeight(int32_t NewHeight) {
  if (NewHeight == height_) return;
  if (alpha_) alpha_->SetHeight(NewHeight);
  if (location_ == ieTBitmap) {
    ResizePlatform(width_, NewHeight);
    return;
  }
  if (GrowHeightInPlace(NewHeight)) return;
  std::unique_ptr<TIEBitmap> alpha = std::move(alpha_);
  ResizeKeepingTopLeft(width_, NewHeight);
  alpha_ = std::move(alpha);
}

void TIEBitmap::MoveRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t DstX,
                           int32_t DstY, double FillValue) {
  TIEBitmap temp;
  temp.location_ = location_;
  temp.Allocate(X2 - X1 + 1, Y2 - Y1 + 1, pixel_format_);
  if (temp.IsEmpty()) return;
  CopyRectTo(&temp, X1, Y1, 0, 0, temp.width_, temp.height_);
  FillRect(X1, Y1, X2, Y2, FillValue);
  temp.CopyRectTo(this, 0, 0, DstX, DstY, temp.width_, temp.height_);
}

void TIEBitmap::Resize(int32_t NewWidth, int32_t NewHeight, double FillValue,
                       double AlphaFillValue, int32_t HorizAlign, int32_t VertAlign) {
  const int32_t w = width_, h = height_;
  // Before shrinking: bring the kept part to the top-left corner.
  if (NewWidth < w) {
    if (HorizAlign == 1)
      MoveRegion((w - NewWidth) / 2, 0, (w - NewWidth) / 2 + NewWidth - 1, h - 1, 0, 0, FillValue);
    else if (HorizAlign == 2)
      MoveRegion(w - NewWidth, 0, w - 1, h - 1, 0, 0, FillValue);
  }
  if (NewHeight < h) {
    if (VertAlign == 1)
      MoveRegion(0, (h - NewHeight) / 2, w - 1, (h - NewHeight) / 2 + NewHeight - 1, 0, 0, FillValue);
    else if (VertAlign == 2)
      MoveRegion(0, h - NewHeight, w - 1, h - 1, 0, 0, FillValue);
  }
  std::unique_ptr<TIEBitmap> alpha = std::move(alpha_);
  if (alpha) alpha->Resize(NewWidth, NewHeight, AlphaFillValue, AlphaFillValue, HorizAlign, VertAlign);
  SetWidth(NewWidth);
  SetHeight(NewHeight);
  // After growing: fill the new part and move the old block into place.
  if (w < NewWidth) {
    FillRect(w, 0, NewWidth - 1, height_ - 1, FillValue);
    if (HorizAlign == 1)
      MoveRegion(0, 0, w - 1, h - 1, (NewWidth - w) / 2, 0, FillValue);
    else if (HorizAlign == 2)
      MoveRegion(0, 0, w - 1, h - 1, NewWidth - w, 0, FillValue);
  }
  if (h < NewHeight) {
    FillRect(0, h, width_ - 1, NewHeight - 1, FillValue);
    if (VertAlign == 1)
      MoveRegion(0, 0, width_ - 1, h - 1, 0, (NewHeight - h) / 2, FillValue);
    else if (VertAlign == 2)
      MoveRegion(0, 0, width_ - 1, h - 1, 0, NewHeight - h, FillValue);
  }
  alpha_ = std::move(alpha);
}

void TIEBitmap::Fill(double Value) {
  if (IsEmpty()) return;
  const int64_t v = Trunc(Value);
  switch (pixel_format_) {
    case ieMono1:
    case iePalette8:
    case ieGray8: {
      // Whole rows, padding included.
      uint8_t byte = pixel_format_ == ieMono1 ? (v != 0 ? 255 : 0) : static_cast<uint8_t>(v);
      for (int32_t y = 0; y < height_; ++y) std::memset(GetScanline(y), byte, static_cast<size_t>(row_len_));
      UnmapRows();
      Full = pixel_format_ == ieMono1 ? v != 0 : v == 255;
      return;
    }
    case ie32f: {
      // The value itself, where FillRect stores its integer part.
      const float f = static_cast<float>(Value);
      for (int32_t y = 0; y < height_; ++y) {
        uint8_t* row = GetScanline(y);
        for (int32_t x = 0; x < width_; ++x) std::memcpy(row + int64_t{x} * 4, &f, 4);
      }
      UnmapRows();
      Full = Value == 1.0;
      return;
    }
    case ieGray16:
      FillRect(0, 0, width_ - 1, height_ - 1, Value);
      Full = (v & 0xFFFF) == 65535;
      return;
    default:
      FillRect(0, 0, width_ - 1, height_ - 1, Value);
      Full = ColorToRGBTriple(static_cast<TColor>(v)) == TRGB{255, 255, 255};
      return;
  }
}

void TIEBitmap::FillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Value) {
  X1 = std::max(X1, 0);
  Y1 = std::max(Y1, 0);
  X2 = std::min(X2, width_ - 1);
  Y2 = std::min(Y2, height_ - 1);
  if (Y2 < Y1 || X2 < X1 || IsEmpty()) return;
  const int64_t v = Trunc(Value);
  uint8_t pixel[6] = {};
  int32_t size = 0;
  switch (pixel_format_) {
    case iePalette8: case ieGray8: pixel[0] = static_cast<uint8_t>(v); size = 1; break;
    case ieGray16: { uint16_t w = static_cast<uint16_t>(v); std::memcpy(pixel, &w, 2); size = 2; break; }
    case ie32f: { float f = static_cast<float>(v); std::memcpy(pixel, &f, 4); size = 4; break; }
    case ieRGB24: { TRGB c = ColorToRGBTriple(static_cast<TColor>(v)); std::memcpy(pixel, &c, 3); size = 3; break; }
    case ieCMYK: { TCMYK c = RGBToCMYK(ColorToRGBTriple(static_cast<TColor>(v))); std::memcpy(pixel, &c, 4); size = 4; break; }
    case ieRGB48: {
      TRGB c = ColorToRGBTriple(static_cast<TColor>(v));
      TRGB48 w{static_cast<uint16_t>(c.r * 257), static_cast<uint16_t>(c.g * 257), static_cast<uint16_t>(c.b * 257)};
      std::memcpy(pixel, &w, 6);
      size = 6;
      break;
    }
    case ieCIELab: { TCIELab c = RGBToCIELab(ColorToRGBTriple(static_cast<TColor>(v))); std::memcpy(pixel, &c, 3); size = 3; break; }
    default: break;
  }
  for (int32_t y = Y1; y <= Y2; ++y) {
    uint8_t* row = GetScanline(y);
    if (pixel_format_ == ieMono1) {
      for (int32_t x = X1; x <= X2; ++x) SetBit(row, x, v != 0);
    } else if (size == 1) {
      std::memset(row + X1, pixel[0], static_cast<size_t>(X2 - X1 + 1));
    } else {
      for (int32_t x = X1; x <= X2; ++x) std::memcpy(row + int64_t{x} * size, pixel, static_cast<size_t>(size));
    }
  }
  UnmapRows();
}

// ---- image tests

void SyncAlphaFull(TIEBitmap* Bitmap) {
  bool full = true;
  for (int32_t y = 0; y < Bitmap->Height() && full; ++y) {
    const uint8_t* row = Bitmap->GetScanline(y);
    for (int64_t i = 0; i < Bitmap->RowLen(); ++i)
      if (row[i] != 255) { full = false; break; }
  }
  Bitmap->UnmapRows();
  Bitmap->Full = full;
}

bool IsBlankBitmap(TIEBitmap* Bitmap) {
  bool blank = true;
  for (int32_t y = 0; y < Bitmap->Height() && blank; ++y) {
    const uint8_t* row = Bitmap->GetScanline(y);
    for (int64_t i = 0; i < Bitmap->RowLen(); ++i)
      if (row[i] != 0) { blank = false; break; }
  }
  Bitmap->UnmapRows();
  return blank;
}

bool IsGrayScaleImage(TIEBitmap* Bitmap) {
  if (Bitmap->PixelFormat() == iePalette8) {
    for (int32_t i = 0; i < Bitmap->GetPaletteLen(); ++i) {
      TRGB c = Bitmap->GetPaletteEntry(i);
      if (c.r != c.g || c.g != c.b) return false;
    }
    return true;
  }
  if (Bitmap->PixelFormat() == ieRGB24) {
    bool grey = true;
    for (int32_t y = 0; y < Bitmap->Height() && grey; ++y) {
      const auto* row = reinterpret_cast<const TRGB*>(Bitmap->GetScanline(y));
      for (int32_t x = 0; x < Bitmap->Width(); ++x)
        if (row[x].r != row[x].g || row[x].g != row[x].b) { grey = false; break; }
    }
    Bitmap->UnmapRows();
    return grey;
  }
  return true;
}
