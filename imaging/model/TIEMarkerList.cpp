/*
 * Stores each marker as an offset, length and code into one shared byte buffer, with entries kept
 * in insertion order. Payloads sit back to back, so every entry's offset equals the sum of the
 * lengths before it. Adding a marker appends to the end of the buffer. SetMarker and DeleteMarker
 * splice the buffer and shift the offsets of later entries, and DeleteMarkersWhere compacts the
 * buffer in a single pass. A pointer returned by GetMarkerData or AppendMarker is invalid once the
 * buffer reallocates.
 */
#include "imaging/model/TIEMarkerList.h"

#include <algorithm>
#include <cstring>

int32_t TIEMarkerList::IndexOf(uint8_t Code) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].code == Code) return static_cast<int32_t>(i);
  return -1;
}

void TIEMarkerList::AddMarker(uint8_t Code, const void* Data, int32_t Length) {
  // A null Data or a non-positive Length still adds the entry, with an empty payload.
  const int32_t n = Data && Length > 0 ? Length : 0;
  entries_.push_back({bytes_.size(), n, Code});
  const auto* b = static_cast<const uint8_t*>(Data);
  if (n > 0) bytes_.insert(bytes_.end(), b, b + n);
}

uint8_t* TIEMarkerList::AppendMarker(uint8_t Code, int32_t Length) {
  // A negative Length becomes zero, and resize fills the new bytes with zeros until the caller
  // writes them.
  const int32_t n = std::max(Length, 0);
  entries_.push_back({bytes_.size(), n, Code});
  bytes_.resize(bytes_.size() + static_cast<size_t>(n));
  return bytes_.data() + entries_.back().offset;
}

void TIEMarkerList::DeleteMarkersWhere(const std::function<bool(int32_t Index, uint8_t Code)>& Drop) {
  size_t kept = 0, to = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry e = entries_[i];
    if (Drop(static_cast<int32_t>(i), e.code)) continue;
    // Kept payloads only ever move down (to <= e.offset), and memmove is used because source and
    // target may overlap.
    if (to != e.offset && e.length > 0) std::memmove(bytes_.data() + to, bytes_.data() + e.offset, static_cast<size_t>(e.length));
    entries_[kept++] = {to, e.length, e.code};
    to += static_cast<size_t>(e.length);
  }
  entries_.resize(kept);
  bytes_.resize(to);
}

void TIEMarkerList::Reserve(int64_t Count, int64_t Bytes) {
  // Negative counts are treated as zero, and the room is added on top of the current sizes.
  entries_.reserve(entries_.size() + static_cast<size_t>(std::max<int64_t>(Count, 0)));
  bytes_.reserve(bytes_.size() + static_cast<size_t>(std::max<int64_t>(Bytes, 0)));
}

void TIEMarkerList::SetMarker(int32_t Index, uint8_t Code, const void* Data, int32_t Length) {
  // The entry goes, and its new payload takes the place of the old one.
  const Entry old = entries_[Index];
  const int32_t n = Data && Length > 0 ? Length : 0;
  const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(old.offset);
  bytes_.erase(at, at + old.length);
  const auto* b = static_cast<const uint8_t*>(Data);
  bytes_.insert(bytes_.begin() + static_cast<std::ptrdiff_t>(old.offset), b, b + n);
  entries_[Index] = {old.offset, n, Code};
  // The signed difference is added to an unsigned offset, which wraps to the right value; for
  // example, an old length of 10 and a new length of 4 lower every later offset by 6.
  for (size_t i = static_cast<size_t>(Index) + 1; i < entries_.size(); ++i) entries_[i].offset += n - old.length;
}

void TIEMarkerList::DeleteMarker(int32_t Index) {
  const Entry old = entries_[Index];
  const auto at = bytes_.begin() + static_cast<std::ptrdiff_t>(old.offset);
  bytes_.erase(at, at + old.length);
  entries_.erase(entries_.begin() + Index);
  for (size_t i = static_cast<size_t>(Index); i < entries_.size(); ++i) entries_[i].offset -= old.length;
}

void TIEMarkerList::Clear() {
  entries_.clear();
  bytes_.clear();
}

void TIEMarkerList::Assign(const TIEMarkerList* Source) {
  // Assigning to itself would copy nothing new, so it returns at once.
  if (!Source || Source == this) return;
  entries_ = Source->entries_;
  bytes_ = Source->bytes_;
}
