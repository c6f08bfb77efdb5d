/*
 * Keeps images in one file buffer and maps each image's area into memory only while it is used.
 * Store reserves an area, either the first free one large enough or the end of the file, growing
 * the file by grow_step_. Load maps it and keeps loaded_ oldest-used first, unmapping the front
 * once MaxLoaded blocks are mapped; Release unmaps. An area holds the pixel rows bottom row first,
 * then, with alpha, one flag byte and the 8-bit alpha rows. GetBitmap lends one counted TIEBitmap
 * per entry through shared_, and ReleaseBitmap takes it back, optionally writing its pixels into
 * the area.
 */
#include "imaging/model/TIEVirtualImageList.h"

#include <algorithm>
#include <cstring>

#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/TIEBitmap.h"

namespace {
int64_t RowBytes(int32_t Width, int32_t BitCount) { return AlignedRowLength(Width, BitCount, 32); }
}  // namespace

// The backing file (and its storage key) comes with the first image stored:
// a list is made with every thumbnail view, also those of dialogs the user
// may never open, and making the file costs the program's start.
TIEVirtualImageList::TIEVirtualImageList(const std::string& Prefix) : prefix_(Prefix) {}

TIEVirtualImageList::~TIEVirtualImageList() { Clear(); }

// Every block is unmapped before the file is resized or allocated, and the free-area list is
// emptied, so growing the file also forgets areas freed earlier.
void TIEVirtualImageList::Reset() {
  while (!loaded_.empty()) Release(loaded_.front());
  if (file_buffer_.IsAllocated())
    file_buffer_.SetFileSize(file_size_);
  else
    file_buffer_.AllocateFile(prefix_, file_size_);
  free_areas_.clear();
}

bool TIEVirtualImageList::Store(TIEVirtualImageEntry* Entry, int32_t Width, int32_t Height,
                                int32_t BitCount, TIEPixelFormat Format, bool HasAlpha) {
  if (!file_buffer_.IsAllocated()) Reset();  // the first image, or the first after Clear
  // Pixel rows, plus one flag byte and the alpha rows with alpha; a 64 x 10 image at 24 bits with
  // alpha needs 192 x 10 + 64 x 10 + 1 = 2561 bytes.
  int64_t need = RowBytes(Width, BitCount) * Height;
  if (HasAlpha) need += RowBytes(Width, 8) * Height + 1;
  bool appended = false;
  // First fit; AreaSize becomes need at the end, so on Delete only need bytes go back to the free
  // list.
  auto fit = std::find_if(free_areas_.begin(), free_areas_.end(),
                          [&](const FreeArea& a) { return a.size >= need; });
  if (fit != free_areas_.end()) {
    Entry->Position = fit->position;  // the rest of the area is not kept
    free_areas_.erase(fit);
  } else {
    // An image larger than the step raises it to its own size plus the previous image's size, so
    // one growth always holds it: with a step of 1000, a previous image of 400 and need 2561, the
    // step becomes 2961.
    if (need > grow_step_) grow_step_ = need + last_size_;
    last_size_ = need;
    if (end_position_ + need > file_size_) {
      file_size_ += grow_step_;
      Reset();
    }
    Entry->Position = end_position_;
    appended = true;
  }
  Entry->AreaSize = Entry->MapSize = need;
  Entry->Width = Width;
  Entry->Height = Height;
  Entry->SourceWidth = Width;
  Entry->SourceHeight = Height;
  Entry->HasAlpha = HasAlpha;
  Entry->BitCount = BitCount;
  Entry->PixelFormat = Format;
  Entry->InUse = false;
  // end_position_ advances only once the block is mapped, so a failed map leaves the end of the
  // file for the next image.
  if (!Load(Entry, iedWrite)) return false;
  if (appended) end_position_ += need;
  return true;
}

bool TIEVirtualImageList::Load(TIEVirtualImageEntry* Entry, uint8_t Access) {
  // A block mapped with other access is unmapped and mapped again; with the same access it only
  // moves to the back, as the most recently used.
  if (Entry->Block && Entry->Access != Access) Release(Entry);
  if (Entry->Block) {
    loaded_.remove(Entry);
    loaded_.push_back(Entry);
    return true;
  }
  while (!loaded_.empty() && MaxLoaded < LoadedCount() + 1) Release(loaded_.front());
  if (!file_buffer_.IsAllocated() || Entry->MapSize <= 0) return false;
  Entry->Block = file_buffer_.MapBlock(Access, Entry->Position, Entry->MapSize);
  if (!Entry->Block) return false;
  Entry->Access = Access;
  loaded_.push_back(Entry);
  return true;
}

void TIEVirtualImageList::Release(TIEVirtualImageEntry* Entry) {
  if (!Entry->Block) return;
  file_buffer_.UnmapBlock(Entry->Block);  // written back when mapped for writing
  Entry->Block = nullptr;
  Entry->Access = 0;
  loaded_.remove(Entry);
}

// Needs Entry->Block mapped for writing. Block row i takes scanline Height - 1 - i, and each copy
// is cut to the shorter of the two row lengths.
void TIEVirtualImageList::WriteRows(TIEVirtualImageEntry* Entry, TIEBaseBitmap* Image) {
  const int64_t row = RowBytes(Entry->Width, Entry->BitCount);
  const int64_t n = std::min(row, Image->GetRowLen());
  uint8_t* p = Entry->Block;
  for (int32_t i = 0; i < Entry->Height; ++i, p += row)
    std::memcpy(p, Image->GetScanline(Entry->Height - 1 - i), static_cast<size_t>(n));
  auto* bitmap = dynamic_cast<TIEBitmap*>(Image);
  // The flag byte is 1 for a full alpha channel, 0 when the alpha rows carry values; an image
  // without a channel leaves that part unwritten.
  if (Entry->HasAlpha && bitmap && bitmap->HasAlphaChannel()) {
    TIEBitmap* alpha = bitmap->GetAlphaChannel();
    *p++ = alpha->Full ? 1 : 0;
    const int64_t arow = RowBytes(Entry->Width, 8);
    for (int32_t i = 0; i < Entry->Height; ++i, p += arow)
      std::memcpy(p, alpha->GetScanline(Entry->Height - 1 - i),
                  static_cast<size_t>(std::min(arow, alpha->RowLen())));
    alpha->UnmapRows();
  }
  if (bitmap) bitmap->UnmapRows();
}

TIEVirtualImageEntry* TIEVirtualImageList::AddBitmap(TIEBaseBitmap* Image) {
  // The entry is listed and returned even when Store fails; its pixels are then not written.
  if (!Image || Image->GetWidth() <= 0 || Image->GetHeight() <= 0) return nullptr;
  auto* bitmap = dynamic_cast<TIEBitmap*>(Image);
  const bool alpha = bitmap && bitmap->HasAlphaChannel();
  images_.push_back(std::make_unique<TIEVirtualImageEntry>());
  TIEVirtualImageEntry* e = images_.back().get();
  if (Store(e, Image->GetWidth(), Image->GetHeight(), Image->GetBitCount(), Image->GetPixelFormat(),
            alpha))
    WriteRows(e, Image);
  return e;
}

TIEVirtualImageList::Shared* TIEVirtualImageList::FindShared(const TIEVirtualImageEntry* Entry) {
  for (Shared& s : shared_)
    if (s.entry == Entry) return &s;
  return nullptr;
}

TIEVirtualImageList::Shared* TIEVirtualImageList::FindShared(const TIEBitmap* Bitmap) {
  for (Shared& s : shared_)
    if (s.bitmap.get() == Bitmap) return &s;
  return nullptr;
}

// A bitmap already lent for this entry is shared and counted; a new one is built from the block as
// 1-bit when stored so, else 24-bit.
TIEBitmap* TIEVirtualImageList::GetBitmap(TIEVirtualImageEntry* Entry) {
  if (!Load(Entry, iedRead)) return nullptr;
  if (Shared* s = FindShared(Entry)) {
    ++s->count;
    return s->bitmap.get();
  }
  shared_.push_back({Entry, std::make_unique<TIEBitmap>(), 1});
  TIEBitmap* b = shared_.back().bitmap.get();
  const TIEPixelFormat f = Entry->BitCount == 1 ? ieMono1 : ieRGB24;
  b->Allocate(Entry->Width, Entry->Height, f);
  const int64_t row = RowBytes(Entry->Width, Entry->BitCount);
  const int64_t n = std::min(row, b->RowLen());
  const uint8_t* p = Entry->Block;
  for (int32_t i = 0; i < Entry->Height; ++i, p += row)
    std::memcpy(b->GetScanline(Entry->Height - 1 - i), p, static_cast<size_t>(n));
  // p now stands on the flag byte: a full channel (flag 1) or an entry without alpha gets no
  // channel.
  if (!Entry->HasAlpha || *p != 0) {
    b->RemoveAlphaChannel();
  } else {
    ++p;
    TIEBitmap* a = b->GetAlphaChannel();
    a->Full = false;
    const int64_t arow = RowBytes(Entry->Width, 8);
    for (int32_t i = 0; i < Entry->Height; ++i, p += arow)
      std::memcpy(a->GetScanline(Entry->Height - 1 - i), p, static_cast<size_t>(std::min(arow, a->RowLen())));
    a->UnmapRows();
  }
  b->UnmapRows();
  Entry->InUse = true;
  return b;
}

void TIEVirtualImageList::ReleaseBitmap(TIEBitmap* Bitmap, bool WriteBack) {
  Shared* s = Bitmap ? FindShared(Bitmap) : nullptr;
  if (!s) return;
  TIEVirtualImageEntry* e = s->entry;
  --s->count;
  // The count falls first; the write-back maps the area for reading and writing.
  if (WriteBack && Load(e, iedRead | iedWrite)) {
    const bool alpha = Bitmap->HasAlphaChannel();
    // A changed size, depth or alpha gets a new area through Store; the old area is not put on the
    // free list.
    if (Bitmap->Width() != e->Width || Bitmap->Height() != e->Height ||
        Bitmap->BitCount() != e->BitCount || alpha != e->HasAlpha) {
      // A new area; the old one is abandoned.
      Release(e);
      if (!Store(e, Bitmap->Width(), Bitmap->Height(), Bitmap->BitCount(), Bitmap->PixelFormat(),
                 alpha))
        e = nullptr;
      else
        Load(e, iedRead | iedWrite);
      if (e) e->InUse = true;  // still lent until the last release
    }
    if (e) WriteRows(e, Bitmap);
  }
  s = FindShared(Bitmap);
  // The last release clears InUse and destroys the lent bitmap.
  if (s && s->count <= 0) {
    s->entry->InUse = false;
    shared_.erase(shared_.begin() + (s - shared_.data()));
  }
}

void TIEVirtualImageList::ReleaseBitmapOfEntry(TIEVirtualImageEntry* Entry, bool WriteBack) {
  if (Shared* s = FindShared(Entry)) ReleaseBitmap(s->bitmap.get(), WriteBack);
}

int32_t TIEVirtualImageList::GetImageWidth(TIEVirtualImageEntry* Entry) {
  // While lent, the bitmap may have changed, so its values are given instead of the stored ones.
  Shared* s = Entry->InUse ? FindShared(Entry) : nullptr;
  return s ? s->bitmap->Width() : Entry->Width;
}

int32_t TIEVirtualImageList::GetImageHeight(TIEVirtualImageEntry* Entry) {
  Shared* s = Entry->InUse ? FindShared(Entry) : nullptr;
  return s ? s->bitmap->Height() : Entry->Height;
}

int32_t TIEVirtualImageList::GetImageBitCount(TIEVirtualImageEntry* Entry) {
  Shared* s = Entry->InUse ? FindShared(Entry) : nullptr;
  return s ? s->bitmap->BitCount() : Entry->BitCount;
}

TIEPixelFormat TIEVirtualImageList::GetImagePixelFormat(TIEVirtualImageEntry* Entry) {
  Shared* s = Entry->InUse ? FindShared(Entry) : nullptr;
  return s ? s->bitmap->PixelFormat() : Entry->PixelFormat;
}

uint8_t* TIEVirtualImageList::GetImageBits(TIEVirtualImageEntry* Entry) {
  if (Shared* s = Entry->InUse ? FindShared(Entry) : nullptr)
    return s->bitmap->GetScanline(s->bitmap->Height() - 1);
  return Load(Entry, iedRead) ? Entry->Block : nullptr;
}

uint8_t* TIEVirtualImageList::GetImageAlphaBits(TIEVirtualImageEntry* Entry) {
  if (!Entry->HasAlpha) return nullptr;
  if (Shared* s = Entry->InUse ? FindShared(Entry) : nullptr) {
    if (!s->bitmap->HasAlphaChannel()) return nullptr;
    TIEBitmap* a = s->bitmap->GetAlphaChannel();
    return a->GetScanline(a->Height() - 1);
  }
  if (!Load(Entry, iedRead)) return nullptr;
  // The flag byte after the pixel rows; 0 means alpha rows follow it.
  uint8_t* full = Entry->Block + RowBytes(Entry->Width, Entry->BitCount) * Entry->Height;
  return *full == 0 ? full + 1 : nullptr;
}

void TIEVirtualImageList::Delete(TIEVirtualImageEntry* Entry) {
  auto it = std::find_if(images_.begin(), images_.end(),
                         [&](const auto& e) { return e.get() == Entry; });
  if (it == images_.end()) return;
  // Any lent bitmap of the entry is dropped without write-back.
  free_areas_.push_back({Entry->Position, Entry->AreaSize});
  shared_.erase(std::remove_if(shared_.begin(), shared_.end(),
                               [&](const Shared& s) { return s.entry == Entry; }),
                shared_.end());
  Release(Entry);
  images_.erase(it);
  // With no image left, the file shrinks to one grow step and new images start at its beginning.
  if (images_.empty()) {
    file_size_ = grow_step_;
    end_position_ = 0;
    Reset();
  }
}

void TIEVirtualImageList::Clear() {
  while (!loaded_.empty()) Release(loaded_.front());
  shared_.clear();
  images_.clear();
  free_areas_.clear();
  // The next Store allocates a new file through Reset.
  file_buffer_.DeallocateFile();
  end_position_ = 0;
}
