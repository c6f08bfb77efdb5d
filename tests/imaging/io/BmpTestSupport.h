// Builds bitmap files byte by byte for the reader's tests, and runs the
// reader on them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"

// BuildBMP lays these fields out as a file. A header_size of 12 gives 16-bit width, height, planes
// and bits, and 3-byte palette entries. Any other size gives the 40-byte field set, padded with
// zeros to header_size.
struct BmpSpec {
  uint32_t header_size = 40;  // 12: the OS/2 1.x header
  int32_t width = 1, height = 1;
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint32_t> masks;    // red, green, blue [, alpha]
  uint32_t colors_used = 0;
  int32_t ppm = 0;
  std::vector<uint8_t> pixels;  // the pixel area as stored
};

// Appends the low n bytes of x, least significant first. For example, Put(v, 0x1234, 2) appends
// 0x34, 0x12.
inline void Put(std::vector<uint8_t>& v, uint32_t x, int n) {
  for (int i = 0; i < n; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

inline std::vector<uint8_t> BuildBMP(const BmpSpec& s) {
  std::vector<uint8_t> h;
  Put(h, s.header_size, 4);
  if (s.header_size == 12) {
    Put(h, static_cast<uint32_t>(s.width), 2);
    Put(h, static_cast<uint32_t>(s.height), 2);
    Put(h, 1, 2);
    Put(h, s.bits, 2);
  } else {
    Put(h, static_cast<uint32_t>(s.width), 4);
    Put(h, static_cast<uint32_t>(s.height), 4);
    Put(h, 1, 2);
    Put(h, s.bits, 2);
    Put(h, s.compression, 4);
    // The image-size field is always the stored pixel byte count, even when that is zero.
    Put(h, static_cast<uint32_t>(s.pixels.size()), 4);
    Put(h, static_cast<uint32_t>(s.ppm), 4);
    Put(h, static_cast<uint32_t>(s.ppm), 4);
    // A nonzero colors_used replaces the palette count, so a test can declare more or fewer
    // entries than it stores.
    Put(h, s.colors_used ? s.colors_used : static_cast<uint32_t>(s.palette.size()), 4);
    Put(h, 0, 4);
    // Masks go inside the header as far as they fit. At 52 bytes the first three fit (40 + 3 × 4 =
    // 52), and at 56 or more all four do.
    if (s.header_size >= 52)
      for (size_t i = 0; i < 4 && h.size() + 4 <= s.header_size; ++i)
        Put(h, i < s.masks.size() ? s.masks[i] : 0, 4);
    while (h.size() < s.header_size) h.push_back(0);
  }
  // With 12- or 40-byte headers the masks follow the header instead, ahead of the palette.
  if (s.header_size < 52)
    for (uint32_t m : s.masks) Put(h, m, 4);
  for (uint32_t c : s.palette) Put(h, c, s.header_size == 12 ? 3 : 4);
  std::vector<uint8_t> f = {'B', 'M'};
  Put(f, static_cast<uint32_t>(14 + h.size() + s.pixels.size()), 4);
  Put(f, 0, 4);
  // The pixel offset points just past the header, masks and palette.
  Put(f, static_cast<uint32_t>(14 + h.size()), 4);
  f.insert(f.end(), h.begin(), h.end());
  f.insert(f.end(), s.pixels.begin(), s.pixels.end());
  return f;
}

// The fault log lives on the heap, so the pointer the reader gets stays valid after the result is
// returned.
struct BmpReadResult {
  bool aborted = false;
  // The faults the reader met in the data (the component flags a file for
  // them).
  std::unique_ptr<TIEFaultLog> faults = std::make_unique<TIEFaultLog>();
  // Refused, or a fault met: the load is flagged.
  bool Flagged() const { return aborted || faults->First().has_value(); }
  std::unique_ptr<TIEBitmap> bitmap = std::make_unique<TIEBitmap>();
  std::unique_ptr<TIOParamsVals> params = std::make_unique<TIOParamsVals>(nullptr);
  std::unique_ptr<TIEMask> alpha;
};

inline BmpReadResult ReadBMPBytes(const std::vector<uint8_t>& data, bool native = false,
                                  bool params_only = false) {
  BmpReadResult r;
  r.params->IsNativePixelFormat = native;
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  TIOProgressRec p;
  // The reader reports through this record into the result's own flag and log, which Flagged()
  // then reads.
  p.Aborting = &r.aborted;
  p.Faults = r.faults.get();
  ReadBMPStream(&s, r.bitmap.get(), 0, false, r.alpha, false, params_only, p, *r.params);
  return r;
}
