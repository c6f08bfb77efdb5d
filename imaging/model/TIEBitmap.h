// TIEBitmap: the image every imaging part passes around. Width, height,
// pixel format, bottom-up rows padded to RowAlign bits, a palette, an
// optional alpha channel, and the place where the rows live: one memory
// block or a temporary file read row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "imaging/model/IEPixelTypes.h"
#include "imaging/model/TIEFileBuffer.h"
#include "rtl/ScopeExit.h"
#include "rtl/TObject.h"

class TIEMask;
class TIEQuantizer;
class TBitmap;
class TCanvas;

// The abstract image that renderers and list stores accept.
class TIEBaseBitmap : public TObject {
 public:
  // iedRead | iedWrite: whether a mapped temporary-file row is read from the
  // file and written back.
  uint8_t Access = iedRead | iedWrite;

  virtual uint8_t* GetScanline(int32_t Row) = 0;
  virtual int32_t GetBitCount() = 0;
  virtual int32_t GetHeight() = 0;
  virtual int32_t GetWidth() = 0;
  virtual TIEPixelFormat GetPixelFormat() = 0;
  virtual int64_t GetRowLen() = 0;
  virtual TRGB GetPaletteEntry(int32_t Index) = 0;
  virtual void SetPaletteEntry(int32_t Index, const TRGB& Value) = 0;
  virtual int32_t GetPaletteLen() = 0;
  virtual void Allocate(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) = 0;
  virtual void Assign(TIEBaseBitmap* Source) = 0;
};

// The threshold every new image starts with: -1 chooses half of the
// available physical memory per image.
int64_t GlobalMemoryThreshold();
void SetGlobalMemoryThreshold(int64_t Value);
// Available physical memory in bytes; 0 when unknown.
int64_t AvailablePhysicalMemory();

class TIEBitmap : public TIEBaseBitmap {
 public:
  TIEBitmap();
  ~TIEBitmap() override;
  // An alpha channel: Width x Height ieGray8, all 255; unfilled (Full false)
  // when not Opaque. It lives where its image lives: on a temporary-file
  // image it is kept in a temporary file too, whatever its size.
  static std::unique_ptr<TIEBitmap> CreateAlphaChannel(int32_t Width, int32_t Height,
                                                       TIELocation Location, bool Opaque = true);

  // ---- the abstract image
  uint8_t* GetScanline(int32_t Row) override;
  // On a platform-bitmap image these first re-read size and format from the
  // bitmap, which drawing on its canvas may have changed.
  int32_t GetBitCount() override { SyncIfPlatform(); return bit_count_; }
  int32_t GetHeight() override { SyncIfPlatform(); return height_; }
  int32_t GetWidth() override { SyncIfPlatform(); return width_; }
  TIEPixelFormat GetPixelFormat() override { SyncIfPlatform(); return pixel_format_; }
  int64_t GetRowLen() override { SyncIfPlatform(); return row_len_; }
  TRGB GetPaletteEntry(int32_t Index) override;
  void SetPaletteEntry(int32_t Index, const TRGB& Value) override;
  int32_t GetPaletteLen() override { return palette_len_; }
  // Frees the current image and allocates a new one, placed in memory or in a
  // temporary file by its size. Pixels (and palette entries) start as zero.
  // Raises EOutOfMemory when neither memory nor the temporary folder holds it.
  void Allocate(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat) override;
  void Assign(TIEBaseBitmap* Source) override;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  TIEPixelFormat PixelFormat() const { return pixel_format_; }
  int32_t BitCount() const { return bit_count_; }
  int32_t ChannelCount() const { return channel_count_; }
  int64_t RowLen() const { return row_len_; }
  TIELocation Location() const { return location_; }
  bool IsEmpty() const { return width_ == 0 || height_ == 0 || row_len_ == 0 || bit_count_ == 0; }
  TRGB* Palette() { return palette_.get(); }
  TIEFileBuffer* FileBuffer() { return file_buffer_.get(); }

  // Settings.
  bool Full = false;
  bool IsAlphaChannel = false;
  int64_t MemoryThreshold = 0;
  uint8_t DitherMethod = 1;  // 0 ordered dither, 1 threshold at the mean
  int32_t PaletteColors = 256;
  double GrayMin = 0, GrayMax = 0;
  int32_t RedOffset = 0, GreenOffset = 0, BlueOffset = 0;
  bool AdjustEnabled = false;
  int32_t Contrast = 0;
  int32_t RowAlign = 32;
  uint8_t MemoryAllocator = 0;

  void SetLocation(TIELocation Location);
  // For a reader about to fill a freshly allocated image from row 0 on:
  // workers bring in the pages of its first MostBytes (the most its data
  // have shown they can hold) while it decodes, so that the system's zeroing
  // of fresh pages is off the reader's path; a later call with a larger
  // MostBytes lets them go further. Nothing for an image in a temporary file
  // or in a caller's memory.
  // FromBlockStart: for a reader that writes the image's block from its first
  // byte on (RowsBlock below) rather than its rows from row 0 on.
  void PrefaultRows(int64_t MostBytes, bool FromBlockStart = false);
  // For a reader that writes the pixels of every row it reads, from row 0
  // on: Allocate, except that memory this image holds with the same room
  // (its last picture's, as the next picture of a viewer mostly has; a
  // 24-bit platform bitmap of the same size, as the view's image is) is
  // taken again as it is, not wiped first, which would write every byte
  // twice. Rows the reader has not said it wrote (RowsWritten) are cleared
  // when it says it is done (EndRowWrites), and before the image is kept
  // short, handed over or given up; the padding after each row's pixels is
  // cleared as the rows are said to be written. Pixels a caller reads
  // before that may be the last picture's.
  // Room: bytes the block holds beyond the rows, for a reader that decodes
  // its whole picture into the image's own memory before it lays the rows
  // out there (RowsBlock); they are wiped with the block.
  void AllocateForRowWrites(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat, int64_t Room = 0);
  // The image's memory as one block, row 0 last: its first byte, and in
  // Bytes how many bytes from there its rows and the room asked for with
  // AllocateForRowWrites hold. Null (Bytes 0) when the image is not one
  // block of its own memory (or its platform bitmap's): in a temporary
  // file, in a caller's memory.
  uint8_t* RowsBlock(int64_t& Bytes);
  // Whether the rows nobody has written since the image was allocated read
  // as zeros, their memory untouched (an image allocated afresh, in memory
  // or a temporary file): false for memory taken again as the last
  // picture's (AllocateForRowWrites) until EndRowWrites. A reader that
  // leaves rows blank need not write zeros there: a picture claimed far
  // larger than its data costs the rows the data gave.
  bool UnwrittenRowsAreZero() const { return unwritten_from_ < 0; }
  // Rows 0 to Rows - 1 hold the reader's pixels now.
  void RowsWritten(int32_t Rows);
  void EndRowWrites();
  // Drops the rows from Rows on (a reader whose data ended there): the rows
  // before it keep their pixels, in place where the image is in memory.
  void KeepFirstRows(int32_t Rows);
  void FreeImage(bool WithAlpha);
  // Wraps a caller's bottom-up block laid out by the row-length rule.
  void EncapsulateMemory(uint8_t* Bits, int32_t Width, int32_t Height,
                         TIEPixelFormat PixelFormat, bool FreeFirst);
  // Hands everything over to Target in O(1); this image is left empty.
  void MoveDataTo(TIEBitmap* Target);
  void UnmapRows();
  // For a copy from Source's rows into this bitmap's, row by row: Source's
  // rows are only read and these only written, so that temporary-file rows
  // are read once and written once. The returned guard, however the copy
  // ends, lets both bitmaps' mapped rows go and puts their accesses back.
  [[nodiscard]] auto RowCopyAccess(TIEBitmap* Source) {
    const uint8_t source_access = std::exchange(Source->Access, iedRead);
    const uint8_t target_access = std::exchange(Access, iedWrite);
    return TScopeExit([this, Source, source_access, target_access] {
      Source->UnmapRows();
      UnmapRows();
      Source->Access = source_access;
      Access = target_access;
    });
  }

  // ---- platform bitmap
  // Moves the image into a platform bitmap and returns it (or its canvas).
  TBitmap* GetPlatformBitmap();
  TCanvas* GetCanvas();
  // Wraps a caller's platform bitmap without owning it.
  void EncapsulateTBitmap(TBitmap* Bitmap, bool FreeFirst);
  // Imports a platform bitmap of any depth.
  void CopyFromTBitmap(TBitmap* Bitmap);
  void SyncPlatformPalette();
  void SyncWithPlatformBitmap();
  bool ExternalBitmap() const { return external_bitmap_; }
  // Whether the pixels lie in a caller's block (EncapsulateMemory).
  bool ExternalMemory() const { return external_memory_; }

  // ---- alpha channel
  bool HasAlphaChannel() const { return alpha_ != nullptr; }
  // Created on demand (all 255); null on an image that is itself an alpha channel.
  TIEBitmap* GetAlphaChannel();
  // A new alpha channel, replacing any, for a caller that writes every one of
  // its rows: not filled first. Null on an image that is itself an alpha
  // channel.
  TIEBitmap* AllocateAlphaChannel();
  void RemoveAlphaChannel();
  uint8_t GetAlpha(int32_t x, int32_t y);
  void SetAlpha(int32_t x, int32_t y, uint8_t Value);
  // Hands the alpha channel object over (null when there is none).
  std::unique_ptr<TIEBitmap> ReleaseAlphaChannel();
  void ReplaceAlphaChannel(std::unique_ptr<TIEBitmap> Alpha);

  // ---- pixels, row y and column x, unchecked
  uint8_t GetByte(int32_t x, int32_t y) { return GetScanline(y)[x]; }
  void SetByte(int32_t x, int32_t y, uint8_t v);
  uint16_t GetWord(int32_t x, int32_t y);
  void SetWord(int32_t x, int32_t y, uint16_t v);
  float GetFloat(int32_t x, int32_t y);
  void SetFloat(int32_t x, int32_t y, float v);
  uint32_t GetCMYKValue(int32_t x, int32_t y);
  void SetCMYKValue(int32_t x, int32_t y, uint32_t v);
  TRGB GetRGB24(int32_t x, int32_t y);
  void SetRGB24(int32_t x, int32_t y, const TRGB& v);
  TRGB48 GetRGB48(int32_t x, int32_t y);
  void SetRGB48(int32_t x, int32_t y, const TRGB48& v);

  // ---- copies
  // Like Assign but nothing for an empty source; keeps this image's RowAlign,
  // alpha channel and DitherMethod; clears Full.
  void AssignTIEBitmap(TIEBitmap* Source);
  void CopyRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                  int32_t Width, int32_t Height);
  void MergeAlphaRectTo(TIEBitmap* Dest, int32_t SrcX, int32_t SrcY, int32_t DstX, int32_t DstY,
                        int32_t Width, int32_t Height);
  // A 1-bit mask gives ieMono1, an 8-bit one ieGray8; null fills with 255.
  void CopyFromTIEMask(TIEMask* Mask);
  // ieMono1 gives a 1-bit mask, ieGray8 an 8-bit one; other formats nothing.
  static void CopyToTIEMask(TIEBitmap* Bitmap, TIEMask* Mask);
  // A 1-, 8- or 24-bit DIB section's rows.
  void CopyFromTDibBitmap(TIEBaseBitmap* Dib);

  // ---- size and content
  void SetWidth(int32_t NewWidth);
  // New rows are zero; the rows kept keep their pixels. An image in memory
  // of its own grows in its block: the rows added come before it (row 0 is
  // its last) as new pages, the old ones moved by the system rather than
  // copied (GrowZeroedBlockAtFront), so that an image grown row by row
  // costs what it holds, not its copies. (KeepFirstRows cuts in place.)
  void SetHeight(int32_t NewHeight);
  void Resize(int32_t NewWidth, int32_t NewHeight, double FillValue, double AlphaFillValue,
              int32_t HorizAlign, int32_t VertAlign);
  void MoveRegion(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t DstX, int32_t DstY,
                  double FillValue);
  void Fill(double Value);
  void FillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, double Value);

  // ---- pixel-format conversion
  void SetPixelFormat(TIEPixelFormat Format);
  void ConvertFormat(TIEPixelFormat Format);
  // Fills this image, allocated in its target format, from Source of another
  // format and the same size; takes Source's alpha channel object over.
  // Source itself is not changed otherwise.
  void CopyConvertFrom(TIEBitmap* Source);
  TRGB GetPixelRGB(int32_t x, int32_t y) { return PixelRGBInRow(GetScanline(y), x); }
  // The RGB view of pixel x of a row of this image.
  TRGB PixelRGBInRow(const uint8_t* Row, int32_t x);

 private:
  void AllocateBits();
  void AllocatePlatformBitmap();
  void SyncIfPlatform() {
    if (location_ == ieTBitmap) SyncWithPlatformBitmap();
  }
  void ConvertPlatformFormat(TIEPixelFormat Format);
  // RowsBlock and the room of AllocateForRowWrites on a platform bitmap.
  void ReservePlatformRoom(int64_t Room);
  uint8_t* PlatformRowsBlock(int64_t& Bytes);
  void AssignToPlatform(TIEBitmap* Source);
  void ResizePlatform(int32_t NewWidth, int32_t NewHeight);
  void ResetGeometry();
  // Source's rows into this image's, allocated afresh (all zeros where the
  // memory is the image's own).
  void CopyRowsFrom(TIEBitmap* Source);
  // The steps of CopyConvertFrom: a pair that goes through a 24-bit copy, a
  // black-and-white target by threshold (each true when it did the whole
  // conversion), the target's palette (and the quantizer an RGB source
  // maps through), and the rows converted one by one.
  bool ConvertThroughRGB(TIEBitmap* Source);
  bool ThresholdFrom(TIEBitmap* Source);
  std::unique_ptr<TIEQuantizer> PrepareTargetPalette(TIEBitmap* Source);
  void ConvertRowsFrom(TIEBitmap* Source, const TIEQuantizer* Quantizer);
  void ResizeKeepingTopLeft(int32_t NewWidth, int32_t NewHeight);
  // SetHeight to a greater height in the image's own block; false where the
  // rows are elsewhere (a temporary file, a platform bitmap, a caller's
  // memory) or the system has no room for them.
  bool GrowHeightInPlace(int32_t NewHeight);
  bool RetakeMemory(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat);
  bool RetakePlatformBitmap(int32_t Width, int32_t Height, TIEPixelFormat PixelFormat);
  // Bit count, channels and row length from the size and format.
  void LayOutRows();
  static uint8_t* AlignedBits(void* Block);

  std::unique_ptr<TIEFileBuffer> file_buffer_;
  uint8_t* mapped_row_ = nullptr;
  std::unique_ptr<TRGB[]> palette_;
  int32_t palette_len_ = 0;
  std::unique_ptr<TIEBitmap> alpha_;
  uint8_t* bits_ = nullptr;
  void* memory_block_ = nullptr;
  int64_t memory_size_ = 0;
  int32_t width_ = 0, height_ = 0, bit_count_ = 0, channel_count_ = 0;
  int64_t row_len_ = 0;
  TIEPixelFormat pixel_format_ = ieNoFormat;
  TIELocation location_ = ieTempFile;
  bool external_memory_ = false;
  TBitmap* platform_bitmap_ = nullptr;
  bool external_bitmap_ = false;
  // The first row a reader has not written yet, of memory taken again as it
  // was (AllocateForRowWrites); -1 when every row holds this image's pixels.
  int32_t unwritten_from_ = -1;
  // The block is the last picture's, taken again: its pages are in already.
  bool block_in_memory_ = false;
  // Bytes after the rows the next allocation of a block adds (taken by it),
  // and those the block holds now.
  int64_t room_asked_ = 0, room_ = 0;
};

// Sets Full when every byte of every row (padding included) is 255.
void SyncAlphaFull(TIEBitmap* Bitmap);
// True when every byte of every row is 0.
bool IsBlankBitmap(TIEBitmap* Bitmap);
bool IsGrayScaleImage(TIEBitmap* Bitmap);
