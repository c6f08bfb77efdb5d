// Files of the hostile-file generators written a field at a time: bytes of
// either order, PNG chunks, little-endian TIFF directories and the main
// header of a JPEG-2000 code stream of one grey component.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostile {

struct TBytes {
  std::vector<uint8_t> b;
  TBytes& LE(uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  TBytes& BE(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  TBytes& Add(const std::vector<uint8_t>& v) {
    b.insert(b.end(), v.begin(), v.end());
    return *this;
  }
  TBytes& Text(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  size_t Size() const { return b.size(); }
  void PutLE(size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// ---- PNG

// A chunk of Type holding Data, its length before and its checksum after.
inline void PNGChunk(TBytes& f, const char* type, const std::vector<uint8_t>& data) {
  f.BE(data.size(), 4);
  const size_t start = f.Size();
  f.Text(type).Add(data);
  f.BE(crc32(0, f.b.data() + start, static_cast<uInt>(f.Size() - start)), 4);
}

// ---- TIFF, little-endian

// An entry: its tag, its type (3: 16 bits a value, any other: 32) and
// values.
struct TEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};

// The header, its first directory's offset 8 until a directory is pointed
// to.
inline TBytes TIFFStart() {
  TBytes f;
  f.Text("II").LE(42, 2).LE(8, 4);
  return f;
}

// Writes a directory of Entries, in their order, at the end of F (the
// values its entries cannot hold first, each on a word's edge, as the
// directory is), and points the offset at At to it; returns the place of
// its own next-directory offset, written 0.
inline size_t DirectoryAt(TBytes& f, size_t at, const std::vector<TEntry>& entries) {
  std::vector<uint32_t> where(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    const int size = entries[i].type == 3 ? 2 : 4;
    if (size * entries[i].values.size() <= 4) continue;
    if (f.Size() % 2) f.LE(0, 1);
    where[i] = static_cast<uint32_t>(f.Size());
    for (uint32_t v : entries[i].values) f.LE(v, size);
  }
  if (f.Size() % 2) f.LE(0, 1);
  f.PutLE(at, f.Size(), 4);
  f.LE(entries.size(), 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TEntry& e = entries[i];
    const int size = e.type == 3 ? 2 : 4;
    f.LE(e.tag, 2).LE(e.type, 2).LE(e.values.size(), 4);
    if (size * e.values.size() <= 4) {
      for (uint32_t v : e.values) f.LE(v, size);
      for (size_t k = size * e.values.size(); k < 4; ++k) f.LE(0, 1);
    } else {
      f.LE(where[i], 4);
    }
  }
  const size_t next = f.Size();
  f.LE(0, 4);
  return next;
}

// ---- JPEG-2000

// The start of a code stream of W x H in tiles of TW x TH, one component
// of 8 bits: its size, a coding style of one layer and no decomposition
// level, and no quantization.
inline TBytes J2KMainHeader(uint32_t w, uint32_t h, uint32_t tw, uint32_t th) {
  TBytes f;
  f.BE(0xFF4F, 2).BE(0xFF51, 2).BE(41, 2).BE(0, 2);
  for (uint32_t v : {w, h, 0u, 0u, tw, th, 0u, 0u}) f.BE(v, 4);
  f.BE(1, 2).Add({7, 1, 1});
  f.BE(0xFF52, 2).BE(12, 2).Add({0, 0, 0, 1, 0, 0, 4, 4, 0, 1});
  f.BE(0xFF5C, 2).BE(4, 2).Add({0x40, 0x40});
  return f;
}

}  // namespace hostile
