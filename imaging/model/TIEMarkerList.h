// TIEMarkerList: the application markers of a JPEG file (APPn, COM) kept as
// opaque payloads with their marker code, in file order. The JPEG reader
// fills it, the JPEG writer writes every entry back.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "rtl/TObject.h"

class TIEMarkerList : public TObject {
 public:
  TIEMarkerList() = default;

  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  // The second byte of the marker (0xE1 for APP1).
  uint8_t GetMarkerType(int32_t Index) const { return entries_[Index].code; }
  int32_t GetMarkerLength(int32_t Index) const { return entries_[Index].length; }
  // Valid until the list changes.
  const uint8_t* GetMarkerData(int32_t Index) const { return bytes_.data() + entries_[Index].offset; }
  // First index whose code equals Code, -1 when none.
  int32_t IndexOf(uint8_t Code) const;
  void AddMarker(uint8_t Code, const void* Data, int32_t Length);
  // Room for a marker of Length bytes at the end, for the caller to fill;
  // valid until the list changes.
  uint8_t* AppendMarker(uint8_t Code, int32_t Length);
  // Every marker for which Drop(Index, Code) holds goes, in one pass over
  // the list (a deletion each would move the rest each time).
  void DeleteMarkersWhere(const std::function<bool(int32_t Index, uint8_t Code)>& Drop);
  // Room for Count more entries of Bytes bytes in all, added without moving
  // the ones before.
  void Reserve(int64_t Count, int64_t Bytes);
  void SetMarker(int32_t Index, uint8_t Code, const void* Data, int32_t Length);
  void DeleteMarker(int32_t Index);
  void Clear();
  // Nothing when Source is null; else a copy of Source's entries.
  void Assign(const TIEMarkerList* Source);

 private:
  // The payloads lie one after another in one buffer: a file may hold
  // hundreds of thousands of small segments, and an allocation of each
  // would cost more than reading them.
  struct Entry {
    size_t offset;
    int32_t length;
    uint8_t code;
  };
  std::vector<Entry> entries_;
  std::vector<uint8_t> bytes_;
};
