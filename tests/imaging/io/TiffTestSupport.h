// A small TIFF builder for the reader's tests: one or more pages of given
// entries over given data, in either byte order.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

// After the standard headers: the library's header needs size_t and FILE.
#include <jpeglib.h>
#include <zlib.h>

#include "JpegLibrarySupport.h"

namespace tifftest {

struct Entry {
  uint16_t tag, type;
  std::vector<uint32_t> values;  // numbers of the entry's type, or bytes
};

struct Page {
  std::vector<Entry> entries;
  std::vector<uint8_t> data;  // placed before the page's directory
  // Offsets are patched: entries 273/324 hold offsets relative to data.
};

class Builder {
 public:
  explicit Builder(bool big_endian = false) : be_(big_endian) {
    out_ = {static_cast<uint8_t>(be_ ? 'M' : 'I'), static_cast<uint8_t>(be_ ? 'M' : 'I')};
    Put16(42);
    Put32(0);
  }
  // Appends a page; the entries 273 and 324 hold offsets into Data. Returns
  // the position of its directory.
  uint32_t AddPage(Page page) {
    const uint32_t data_at = static_cast<uint32_t>(out_.size());
    out_.insert(out_.end(), page.data.begin(), page.data.end());
    for (Entry& e : page.entries)
      if (e.tag == 273 || e.tag == 324)
        for (uint32_t& v : e.values) v += data_at;
    // Out-of-line values first.
    std::vector<uint32_t> where(page.entries.size(), 0);
    for (size_t i = 0; i < page.entries.size(); ++i) {
      const Entry& e = page.entries[i];
      if (Size(e) > 4) {
        if (out_.size() % 2) out_.push_back(0);
        where[i] = static_cast<uint32_t>(out_.size());
        PutValues(e);
      }
    }
    if (out_.size() % 2) out_.push_back(0);
    const uint32_t ifd = static_cast<uint32_t>(out_.size());
    Patch32(last_next_, ifd);
    Put16(static_cast<uint16_t>(page.entries.size()));
    for (size_t i = 0; i < page.entries.size(); ++i) {
      const Entry& e = page.entries[i];
      Put16(e.tag);
      Put16(e.type);
      Put32(static_cast<uint32_t>(Count(e)));
      if (Size(e) > 4) {
        Put32(where[i]);
      } else {
        const size_t at = out_.size();
        PutValues(e);
        while (out_.size() < at + 4) out_.push_back(0);
      }
    }
    last_next_ = out_.size();
    Put32(0);
    return ifd;
  }
  std::vector<uint8_t>& Bytes() { return out_; }
  void Patch32(size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) out_[at + k] = static_cast<uint8_t>(be_ ? v >> (24 - 8 * k) : v >> (8 * k));
  }
  size_t LastNextPointer() const { return last_next_; }

 private:
  static size_t TypeSize(uint16_t t) { return t == 3 || t == 8 ? 2 : t == 4 || t == 9 ? 4 : t == 5 || t == 10 ? 8 : 1; }
  static size_t Count(const Entry& e) { return e.type == 5 || e.type == 10 ? e.values.size() / 2 : e.values.size(); }
  static size_t Size(const Entry& e) { return Count(e) * TypeSize(e.type); }
  void Put16(uint32_t v) {
    if (be_) {
      out_.push_back(static_cast<uint8_t>(v >> 8));
      out_.push_back(static_cast<uint8_t>(v));
    } else {
      out_.push_back(static_cast<uint8_t>(v));
      out_.push_back(static_cast<uint8_t>(v >> 8));
    }
  }
  void Put32(uint32_t v) {
    if (be_) {
      Put16(v >> 16);
      Put16(v & 0xFFFF);
    } else {
      Put16(v & 0xFFFF);
      Put16(v >> 16);
    }
  }
  void PutValues(const Entry& e) {
    for (uint32_t v : e.values) {
      const size_t ts = e.type == 5 || e.type == 10 ? 4 : TypeSize(e.type);
      if (ts == 1) out_.push_back(static_cast<uint8_t>(v));
      else if (ts == 2) Put16(v);
      else Put32(v);
    }
  }
  bool be_;
  std::vector<uint8_t> out_;
  size_t last_next_ = 4;
};

// The usual entries of an uncompressed strip page.
inline std::vector<Entry> StripPage(uint32_t w, uint32_t h, uint32_t bits, uint32_t spp, uint32_t photometric,
                                    uint32_t data_size) {
  std::vector<Entry> e = {{256, 4, {w}}, {257, 4, {h}}, {258, 3, {}}, {259, 3, {1}}, {262, 3, {photometric}},
                          {273, 4, {0}}, {277, 3, {spp}}, {278, 4, {h}}, {279, 4, {data_size}}};
  for (uint32_t i = 0; i < spp; ++i) e[2].values.push_back(bits);
  return e;
}

// JPEG data of a TIFF page as some writers make it: RGB samples coded
// without conversion, components numbered 0, 1, 2 and no JFIF or Adobe
// marker to say so, the tables apart (the JPEGTables entry) and the image
// abbreviated. Rgb holds w x h pixels, red first.
struct JpegParts {
  std::vector<uint8_t> tables, image;
};
inline JpegParts UnmarkedRGBJpeg(int w, int h, const std::vector<uint8_t>& rgb) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  c.image_width = static_cast<JDIMENSION>(w);
  c.image_height = static_cast<JDIMENSION>(h);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_RGB);
  jpeg_set_quality(&c, 95, TRUE);
  c.write_JFIF_header = FALSE;
  c.write_Adobe_marker = FALSE;
  for (int i = 0; i < 3; ++i) c.comp_info[i].component_id = i;
  JpegParts parts;
  auto take = [](unsigned char*& buf, unsigned long size, std::vector<uint8_t>& to) {
    to.assign(buf, buf + size);
    std::free(buf);
    buf = nullptr;
  };
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  jpeg_write_tables(&c);
  take(buf, size, parts.tables);
  size = 0;
  jpeg_mem_dest(&c, &buf, &size);
  jpeg_start_compress(&c, FALSE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + size_t{c.next_scanline} * w * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  take(buf, size, parts.image);
  jpeg_destroy_compress(&c);
  return parts;
}

// A page of one JPEG-compressed strip with photometric RGB over Parts.
inline std::vector<uint8_t> JpegPage(int w, int h, const JpegParts& parts) {
  std::vector<Entry> e = StripPage(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 3, 2,
                                   static_cast<uint32_t>(parts.image.size()));
  e[3].values = {7};
  e.push_back({347, 7, std::vector<uint32_t>(parts.tables.begin(), parts.tables.end())});
  Builder b;
  b.AddPage({e, parts.image});
  return b.Bytes();
}

// Red rising from left to right, blue falling: the picture whose colours a
// wrong conversion turns red to green.
inline std::vector<uint8_t> BlueToRed(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = 0;
      p[2] = static_cast<uint8_t>(255 - p[0]);
    }
  return rgb;
}

// Chunky YCbCr units of a w x h page subsampled sh x sv: for each block its
// luma samples row by row, then Cb and Cr, from the picture's own
// functions of the pixel position.
template <typename Y, typename Cb, typename Cr>
std::vector<uint8_t> YCbCrUnits(int w, int h, int sh, int sv, Y luma, Cb cb, Cr cr) {
  std::vector<uint8_t> out;
  for (int by = 0; by < (h + sv - 1) / sv; ++by)
    for (int bx = 0; bx < (w + sh - 1) / sh; ++bx) {
      for (int j = 0; j < sv; ++j)
        for (int i = 0; i < sh; ++i) out.push_back(luma(bx * sh + i, by * sv + j));
      out.push_back(cb(bx, by));
      out.push_back(cr(bx, by));
    }
  return out;
}

// A w x h page of YCbCr units subsampled 2 x 2 in one deflate-compressed
// strip: a smooth picture whose colours change along both axes.
inline std::vector<uint8_t> DeflateYCbCrPage(int w, int h) {
  const std::vector<uint8_t> units = YCbCrUnits(
      w, h, 2, 2, [](int x, int y) { return static_cast<uint8_t>(30 + x * 4 + y * 3); },
      [](int bx, int by) { return static_cast<uint8_t>(70 + bx * 9 + by * 5); },
      [](int bx, int by) { return static_cast<uint8_t>(190 - bx * 7 - by * 6); });
  uLongf size = compressBound(static_cast<uLong>(units.size()));
  std::vector<uint8_t> data(size);
  compress2(data.data(), &size, units.data(), static_cast<uLong>(units.size()), 9);
  data.resize(size);
  std::vector<Entry> e = StripPage(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 3, 6,
                                   static_cast<uint32_t>(data.size()));
  e[3].values = {8};
  e.push_back({530, 3, {2, 2}});
  Builder b;
  b.AddPage({e, data});
  return b.Bytes();
}

// An old-style JPEG page of W x H (YCbCr) whose whole JPEG stream lies
// behind its directory, at the end of the file, as scanners write it: a
// file cut short is cut in its stream.
inline std::vector<uint8_t> OldJpegPage(uint32_t w, uint32_t h, const std::vector<uint8_t>& jpeg) {
  auto build = [&](uint32_t at) {
    const uint32_t n = static_cast<uint32_t>(jpeg.size());
    // The builder counts strip offsets from the page's data (none here,
    // after the 8 bytes of the header).
    std::vector<Entry> e = {{256, 4, {w}},  {257, 4, {h}},  {258, 3, {8, 8, 8}}, {259, 3, {6}},
                            {262, 3, {6}},  {273, 4, {at - 8}}, {277, 3, {3}},   {278, 4, {h}},
                            {279, 4, {n}},  {512, 3, {1}},  {513, 4, {at}},     {514, 4, {n}}};
    Builder b;
    b.AddPage({e, {}});
    return b.Bytes();
  };
  std::vector<uint8_t> f = build(static_cast<uint32_t>(build(8).size()));
  f.insert(f.end(), jpeg.begin(), jpeg.end());
  return f;
}

// Where an old-style JPEG page of pieces keeps the header of its stream:
// the stream the page names holds its tables alone; its frame and scan
// headers as well; or its tables and frame, the scan header opening the
// first piece.
enum class OldJpegHeader { kTables, kStream, kScanInFirstPiece };

// An old-style JPEG page of W x H (YCbCr, chroma halved across) as some
// writers store it: the JPEG stream the page names (JPEGInterchangeFormat)
// holds the part of its header Header says (never a restart interval), the
// page's JPEGQTables, JPEGDCTables and JPEGACTables tags hold its tables
// once more, and each strip of RowsPerStrip rows (a multiple of 8; with
// Tiles, each tile of the page's width, rounded up to a multiple of 16, and
// of RowsPerStrip rows, a multiple of 16) holds its coded data without any
// marker. Made from a baseline JPEG of Rgb (red first) coded with a restart
// interval of one piece, cut at its restart markers. Jpeg receives that
// JPEG.
inline std::vector<uint8_t> OldJpegStripsPage(int w, int h, int rows_per_strip, const std::vector<uint8_t>& rgb,
                                              OldJpegHeader Header, std::vector<uint8_t>* jpeg = nullptr,
                                              bool Tiles = false) {
  const bool frame = Header != OldJpegHeader::kTables, scan = Header == OldJpegHeader::kStream;
  const std::vector<uint8_t> stream =
      jpeg_support::Compress(w, h, 3, rgb.data(), size_t(w) * 3, 90, [&](jpeg_compress_struct& c) {
        c.comp_info[0].h_samp_factor = 2;
        c.comp_info[0].v_samp_factor = 1;
        c.restart_in_rows = rows_per_strip / 8;
      });
  if (jpeg) *jpeg = stream;
  // The tables' segments, and each table's bytes (64 quantization values;
  // 16 counts and the values of a Huffman table) by kind and number.
  std::vector<uint8_t> tables = {0xFF, 0xD8};
  std::vector<uint8_t> quant[2], dc[2], ac[2];
  size_t at = 2;
  while (at + 4 <= stream.size() && stream[at + 1] != 0xDA) {
    const uint8_t m = stream[at + 1];
    const size_t n = size_t{stream[at + 2]} << 8 | stream[at + 3];
    const uint8_t* body = &stream[at + 4];
    if (m == 0xDB || m == 0xC4 || (frame && m == 0xC0))
      tables.insert(tables.end(), stream.begin() + at, stream.begin() + at + 2 + n);
    for (size_t p = 0; p + 2 < n;) {
      if (m == 0xDB) {
        quant[body[p] & 1].assign(body + p + 1, body + p + 65);
        p += 65;
      } else if (m == 0xC4) {
        size_t values = 0;
        for (int k = 1; k <= 16; ++k) values += body[p + k];
        ((body[p] >> 4) ? ac : dc)[body[p] & 1].assign(body + p + 1, body + p + 17 + values);
        p += 17 + values;
      } else {
        break;
      }
    }
    at += 2 + n;
  }
  const size_t scan_header = 2 + (size_t{stream[at + 2]} << 8 | stream[at + 3]);
  if (scan) tables.insert(tables.end(), stream.begin() + at, stream.begin() + at + scan_header);
  // The first piece opens with the scan header.
  const size_t first_from = Header == OldJpegHeader::kScanInFirstPiece ? at : at + scan_header;
  at += scan_header;
  std::vector<std::pair<size_t, size_t>> intervals;           // from, to
  for (size_t from = at, i = at; i + 1 < stream.size(); ++i) {
    const bool restart = stream[i] == 0xFF && (stream[i + 1] & 0xF8) == 0xD0;
    if (restart || (stream[i] == 0xFF && stream[i + 1] == 0xD9)) {
      intervals.emplace_back(from, i);
      from = i + 2;
    }
  }
  // The file: the tables' stream, the tables one by one, then the strips.
  std::vector<uint8_t> data = tables;
  auto place = [&](const std::vector<uint8_t>& bytes) {
    const auto offset = static_cast<uint32_t>(8 + data.size());
    data.insert(data.end(), bytes.begin(), bytes.end());
    return offset;
  };
  const uint32_t q0 = place(quant[0]), q1 = place(quant[1]), dc0 = place(dc[0]), dc1 = place(dc[1]),
                 ac0 = place(ac[0]), ac1 = place(ac[1]);
  std::vector<uint32_t> offsets, counts;
  for (size_t i = 0; i < intervals.size(); ++i) {
    const size_t from = i == 0 ? first_from : intervals[i].first, to = intervals[i].second;
    offsets.push_back(static_cast<uint32_t>(data.size()));
    counts.push_back(static_cast<uint32_t>(to - from));
    data.insert(data.end(), stream.begin() + static_cast<std::ptrdiff_t>(from),
                stream.begin() + static_cast<std::ptrdiff_t>(to));
  }
  std::vector<Entry> e = StripPage(static_cast<uint32_t>(w), static_cast<uint32_t>(h), 8, 3, 6, 0);
  e[3].values = {6};
  e[5].values = offsets;
  e[7].values = {static_cast<uint32_t>(rows_per_strip)};
  e[8].values = counts;
  if (Tiles) {
    // The tags of strips give way to those of tiles (in the order of their
    // numbers, after the samples per pixel).
    const auto tile_w = static_cast<uint32_t>((w + 15) / 16 * 16);
    e.erase(e.begin() + 7, e.end());
    e.erase(e.begin() + 5);
    e.insert(e.end(), {{322, 3, {tile_w}}, {323, 3, {static_cast<uint32_t>(rows_per_strip)}}, {324, 4, offsets},
                       {325, 4, counts}});
  }
  e.push_back({512, 3, {1}});
  e.push_back({513, 4, {8}});
  e.push_back({514, 4, {static_cast<uint32_t>(tables.size())}});
  e.push_back({519, 4, {q0, q1, q1}});
  e.push_back({520, 4, {dc0, dc1, dc1}});
  e.push_back({521, 4, {ac0, ac1, ac1}});
  e.push_back({530, 3, {2, 1}});
  Builder b;
  b.AddPage({e, data});
  return b.Bytes();
}

// ---- reading and patching a little-endian file's first page

// Where the entry of tag Tag of the first page lies; a test failure and 0
// where it has none.
inline size_t EntryAt(const std::vector<uint8_t>& f, uint16_t Tag) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(f.at(i) | f.at(i + 1) << 8); };
  const size_t ifd = u16(4) | u16(6) << 16;
  for (uint32_t i = 0; i < u16(ifd); ++i)
    if (u16(ifd + 2 + i * 12) == Tag) return ifd + 2 + i * 12;
  ADD_FAILURE() << "no tag " << Tag;
  return 0;
}

// F with the little-endian number of Size bytes at At set to Value.
inline std::vector<uint8_t> WithNumber(std::vector<uint8_t> f, size_t At, uint32_t Value, size_t Size = 4) {
  for (size_t k = 0; k < Size; ++k) f.at(At + k) = static_cast<uint8_t>(Value >> (8 * k));
  return f;
}

// A Group 4 page 23 pixels wide whose ImageLength entry is damaged (of a
// type no TIFF file has, with a count of over a billion) and reads as
// kFaxClaimedRows rows, of which its codes give sixteen (white rows, one
// bit each), then bits of no code: the shape of a file the fuzzer found.
constexpr int32_t kFaxClaimedRows = 5535585;
inline std::vector<uint8_t> FaxPageOfDamagedLength(uint32_t Photometric) {
  Builder b;
  b.AddPage({{{256, 3, {23}}, {257, 4, {static_cast<uint32_t>(kFaxClaimedRows)}}, {258, 3, {1}}, {259, 3, {4}},
              {262, 3, {Photometric}}, {273, 4, {0}}, {277, 3, {1}}},
             {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}});
  const size_t length = EntryAt(b.Bytes(), 257);
  return WithNumber(WithNumber(b.Bytes(), length + 2, 0x4D03, 2), length + 4, 0x524D4D4D);
}

// The strips of the first page (or the blocks of the tags given: its
// tiles'): their offsets and byte counts, and where each is written (in
// offset_size and count_size bytes).
struct Strips {
  std::vector<uint32_t> at, bytes;
  std::vector<size_t> offset_at, count_at;
  size_t offset_size = 4, count_size = 4;
};

inline Strips ReadStrips(const std::vector<uint8_t>& f, uint16_t OffsetsTag = 273, uint16_t CountsTag = 279) {
  auto u16 = [&](size_t i) { return static_cast<uint32_t>(f.at(i) | f.at(i + 1) << 8); };
  auto u32 = [&](size_t i) { return u16(i) | u16(i + 2) << 16; };
  Strips s;
  const uint32_t ifd = u32(4);
  for (uint32_t i = 0; i < u16(ifd); ++i) {
    const size_t e = ifd + 2 + i * 12;
    const uint32_t tag = u16(e), type = u16(e + 2), n = u32(e + 4);
    if (tag != OffsetsTag && tag != CountsTag) continue;
    const size_t size = type == 3 ? 2 : 4;
    const size_t values = n * size <= 4 ? e + 8 : u32(e + 8);
    for (uint32_t k = 0; k < n; ++k) {
      const size_t v = values + k * size;
      const uint32_t value = size == 2 ? u16(v) : u32(v);
      if (tag == OffsetsTag) s.at.push_back(value), s.offset_at.push_back(v), s.offset_size = size;
      if (tag == CountsTag) s.bytes.push_back(value), s.count_at.push_back(v), s.count_size = size;
    }
  }
  return s;
}

}  // namespace tifftest
