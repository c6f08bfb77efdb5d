// The generator of combinations: files whose fields are at their extremes
// two or three at a time, where each field alone is harmless (a claimed size
// with a coding parameter, a count with the offsets it lists, a code size
// with a flood of clear codes, a tile grid with empty parts), sound files
// whose cost is the peer's (a grid of 65,535 one-pixel tiles, a million
// one-byte strips, a palette of 65,536 colours), and every format's repeated
// element a million times. Each case is made afresh from its number.
#include <openjpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "HostileBytes.h"
#include "HostileFields.h"
#include "J2000TestSupport.h"
#include "JpegLibrarySupport.h"
#include "imaging/io/IEFormats.h"

namespace hostile {

namespace {

// ---- GIF: codes written least significant bit first, in sub-blocks

class TCodes {
 public:
  void Put(uint32_t code, int width) {
    acc_ |= uint64_t{code} << bits_;
    bits_ += width;
    while (bits_ >= 8) {
      bytes_.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  // The code size byte, the sub-blocks and their terminator.
  std::vector<uint8_t> Blocks(uint8_t code_size) {
    if (bits_ > 0) bytes_.push_back(static_cast<uint8_t>(acc_));
    bits_ = 0;
    acc_ = 0;
    std::vector<uint8_t> out = {code_size};
    for (size_t at = 0; at < bytes_.size(); at += 255) {
      const size_t n = std::min<size_t>(255, bytes_.size() - at);
      out.push_back(static_cast<uint8_t>(n));
      out.insert(out.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  int bits_ = 0;
};

// What a frame's codes are.
enum class TFlood : uint8_t {
  kClears,    // N clear codes and nothing else
  kLiterals,  // a clear code, then N literal codes of one pixel each (the table grows, then stays full)
  kEnd,       // a clear code and the end code at once
  kSound,     // every pixel, a literal each (and a clear code whenever the table fills)
  kFlat,      // N pixels of one colour, each code one pixel longer than the one before, as encoders code them
};

std::vector<uint8_t> GIFCodes(int code_size, TFlood flood, int64_t n) {
  const uint32_t clear = 1u << code_size, end = clear + 1;
  TCodes c;
  int width = code_size + 1;
  uint32_t next = end + 1;
  const auto literal = [&](uint32_t value, bool restart_when_full) {
    c.Put(value & (clear - 1), width);
    if (next < 4096) {
      ++next;
      if (next > (1u << width) && width < 12) ++width;
    } else if (restart_when_full) {
      c.Put(clear, width);
      width = code_size + 1;
      next = end + 1;
    }
  };
  switch (flood) {
    case TFlood::kClears:
      for (int64_t i = 0; i < n; ++i) c.Put(clear, width);
      break;
    case TFlood::kLiterals:
      c.Put(clear, width);
      for (int64_t i = 0; i < n; ++i) literal(static_cast<uint32_t>(i % 7), false);
      c.Put(end, width);
      break;
    case TFlood::kEnd:
      c.Put(clear, width);
      c.Put(end, width);
      break;
    case TFlood::kFlat: {
      // Each code is the next free one: the string before it and one pixel
      // more. The last is a shorter string of the table where fewer
      // pixels are left.
      int64_t left = n, length = 0;
      while (left > 0) {
        if (length == 0 || next == 4096) {
          c.Put(clear, width);
          width = code_size + 1;
          next = end + 1;
          c.Put(0, width);
          --left;
          length = 1;
          continue;
        }
        const int64_t take = std::min(length + 1, left);
        c.Put(take == 1 ? 0 : take <= length ? end + static_cast<uint32_t>(take) - 1 : next, width);
        left -= take;
        length = take;
        if (++next == (1u << width) && width < 12) ++width;
      }
      c.Put(end, width);
      break;
    }
    case TFlood::kSound:
      c.Put(clear, width);
      // The first literal adds no entry: the table grows from the second.
      c.Put(0, width);
      for (int64_t i = 1; i < n; ++i) literal(static_cast<uint32_t>(i % 3), true);
      c.Put(end, width);
      break;
  }
  return c.Blocks(static_cast<uint8_t>(code_size));
}

// The blocks a GIF frame of W x H claims: its indexes, its frame of
// colours (three bytes a pixel at most), and its mask when transparent.
int64_t GIFClaimedBytes(int w, int h, bool transparent) { return int64_t{w} * h * (transparent ? 5 : 4); }

struct TGifFrame {
  int w = 1, h = 1, left = 0, top = 0;
  bool interlaced = false, transparent = false;
  int code_size = 8;
  TFlood flood = TFlood::kSound;
  int64_t n = 1;
};

std::vector<uint8_t> GIFFile(int screen_w, int screen_h, const std::vector<TGifFrame>& frames) {
  TBytes f;
  f.Text("GIF89a").LE(static_cast<uint32_t>(screen_w), 2).LE(static_cast<uint32_t>(screen_h), 2);
  // A global table of 256 entries.
  f.LE(0xF7, 1).LE(0, 1).LE(0, 1);
  for (int i = 0; i < 256; ++i) f.LE(static_cast<uint32_t>(i * 0x010203), 3);
  for (const TGifFrame& fr : frames) {
    f.Add({0x21, 0xF9, 4, static_cast<uint8_t>(fr.transparent ? 1 : 0), 0, 0, 3, 0});
    f.LE(0x2C, 1).LE(static_cast<uint32_t>(fr.left), 2).LE(static_cast<uint32_t>(fr.top), 2);
    f.LE(static_cast<uint32_t>(fr.w), 2).LE(static_cast<uint32_t>(fr.h), 2).LE(fr.interlaced ? 0x40 : 0, 1);
    f.Add(GIFCodes(fr.code_size, fr.flood, fr.n));
  }
  f.LE(0x3B, 1);
  return f.b;
}

// ---- TIFF: a little-endian page of entries over data

std::vector<uint8_t> TIFFFile(const std::vector<uint8_t>& data, std::vector<TEntry> entries) {
  TBytes f = TIFFStart();
  f.Add(data);
  std::sort(entries.begin(), entries.end(), [](const TEntry& a, const TEntry& b) { return a.tag < b.tag; });
  DirectoryAt(f, 4, entries);
  return f.b;
}

// How a page's blocks lie.
enum class TBlocks : uint8_t {
  kSharedNoCount,     // every block at one offset, byte count 0
  kSharedPastEnd,     // every block at one offset, byte count past the end
  kPastEnd,           // every block past the end of the file
  kOneThenShared,     // the first block its own bytes, the others at one offset with count 0
  kCountsMissing,     // one offset for all, no byte counts listed
};

// A page of W x H, Spp samples of Bits, Compression, in strips of one row
// or tiles of Tile square, its blocks laid as Blocks says over 16 bytes of
// data (and a first block of Real bytes).
std::vector<uint8_t> TIFFBlocksPage(uint32_t w, uint32_t h, uint32_t spp, uint32_t bits, uint32_t compression,
                                    uint32_t tile, TBlocks blocks, uint32_t real = 64) {
  const uint32_t count = tile ? ((w + tile - 1) / tile) * ((h + tile - 1) / tile) : h;
  std::vector<uint8_t> data(16 + real, 0x55);
  const uint32_t shared = 8, own = 8 + 16;
  std::vector<uint32_t> offsets(count, shared), counts(count, 0);
  switch (blocks) {
    case TBlocks::kSharedNoCount:
    case TBlocks::kCountsMissing:
      break;
    case TBlocks::kSharedPastEnd:
      counts.assign(count, 0x7FFFFFFF);
      break;
    case TBlocks::kPastEnd:
      offsets.assign(count, 0x7FFFFFF0);
      counts.assign(count, 64);
      break;
    case TBlocks::kOneThenShared:
      offsets[0] = own;
      counts[0] = real;
      break;
  }
  std::vector<TEntry> e = {{256, 4, {w}},           {257, 4, {h}},
                           {258, 3, std::vector<uint32_t>(spp, bits)},
                           {259, 3, {compression}}, {262, 3, {spp >= 3 ? 2u : 1u}},
                           {277, 3, {spp}}};
  if (tile) {
    e.push_back({322, 4, {tile}});
    e.push_back({323, 4, {tile}});
    e.push_back({324, 4, offsets});
    if (blocks != TBlocks::kCountsMissing) e.push_back({325, 4, counts});
  } else {
    e.push_back({273, 4, offsets});
    e.push_back({278, 4, {1}});
    if (blocks != TBlocks::kCountsMissing) e.push_back({279, 4, counts});
  }
  return TIFFFile(data, e);
}

// A sound page of N strips of one byte each: 8 x N bilevel (Bits 1) or
// 1 x N grey, uncompressed or PackBits (two bytes a strip).
std::vector<uint8_t> TIFFByteStrips(uint32_t n, uint32_t bits, bool packbits) {
  std::vector<uint8_t> data;
  data.reserve(n * 2u);
  std::vector<uint32_t> offsets(n), counts(n, packbits ? 2 : 1);
  for (uint32_t i = 0; i < n; ++i) {
    offsets[i] = 8 + static_cast<uint32_t>(data.size());
    if (packbits) data.push_back(0);
    data.push_back(static_cast<uint8_t>(i * 37));
  }
  return TIFFFile(data, {{256, 4, {bits == 1 ? 8u : 1u}},
                         {257, 4, {n}},
                         {258, 3, {bits}},
                         {259, 3, {packbits ? 32773u : 1u}},
                         {262, 3, {1}},
                         {273, 4, offsets},
                         {277, 3, {1}},
                         {278, 4, {1}},
                         {279, 4, counts}});
}

// A palette page of W x H with 16-bit indexes and a colour map of Entries x 3
// (65,536 x 3 is the whole map).
std::vector<uint8_t> TIFFPalette16(uint32_t w, uint32_t h, uint32_t entries) {
  std::vector<uint8_t> data;
  for (uint32_t i = 0; i < w * h; ++i) {
    const uint32_t index = (i * 2654435761u) >> 16;
    data.push_back(static_cast<uint8_t>(index));
    data.push_back(static_cast<uint8_t>(index >> 8));
  }
  std::vector<uint32_t> map(entries * 3);
  std::mt19937 random(7);
  for (uint32_t& v : map) v = random() & 0xFFFF;
  return TIFFFile(data, {{256, 4, {w}},
                         {257, 4, {h}},
                         {258, 3, {16}},
                         {259, 3, {1}},
                         {262, 3, {3}},
                         {273, 4, {8}},
                         {277, 3, {1}},
                         {278, 4, {h}},
                         {279, 4, {w * h * 2}},
                         {320, 3, map}});
}

// ---- JPEG-2000

// A lossless code stream of W x H in Three (or one) components of samples
// drawn from a fixed seed, in tiles of Tile square, of one resolution level
// (a tile of one pixel has no other).
std::vector<uint8_t> J2KTiled(uint32_t w, uint32_t h, bool three, uint32_t tile) {
  std::mt19937 random(11);
  std::vector<j2k::Component> comps(three ? 3 : 1);
  for (j2k::Component& c : comps) {
    auto samples = std::make_shared<std::vector<int32_t>>(size_t{w} * h);
    for (int32_t& v : *samples) v = static_cast<int32_t>(random() & 255);
    c.sample = [samples, w](uint32_t x, uint32_t y) { return (*samples)[size_t{y} * w + x]; };
  }
  return j2k::Encode(w, h, comps, three ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY, false, tile, 1);
}

// A code stream of W x H in tiles of TW x TH, one grey component, whose
// tile-parts are Empty (no byte after the start of data), of empty packets
// (a zero byte each), or missing after the first Parts.
std::vector<uint8_t> J2KGrid(uint32_t w, uint32_t h, uint32_t tw, uint32_t th, int packet_bytes, uint32_t parts) {
  TBytes f = J2KMainHeader(w, h, tw, th);
  const uint64_t tiles = uint64_t{(w + tw - 1) / tw} * ((h + th - 1) / th);
  for (uint64_t t = 0; t < std::min<uint64_t>(tiles, parts); ++t) {
    f.BE(0xFF90, 2).BE(10, 2).BE(t, 2).BE(14 + static_cast<uint32_t>(packet_bytes), 4).BE(0, 1).BE(1, 1);
    f.BE(0xFF93, 2);
    for (int k = 0; k < packet_bytes; ++k) f.LE(0, 1);
  }
  f.BE(0xFFD9, 2);
  return f.b;
}

// ---- PNG, BMP, PCX, Targa, any-map: sizes with codings, over little data

// W x H of Depth bits, colour type Colour, Interlace, whose data are Rows
// rows of zeros deflated (the rest missing).
std::vector<uint8_t> PNGOfRows(uint32_t w, uint32_t h, uint8_t depth, uint8_t colour, bool interlace, uint32_t rows) {
  TBytes f;
  f.Add({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  TBytes ihdr;
  ihdr.BE(w, 4).BE(h, 4).Add({depth, colour, 0, 0, static_cast<uint8_t>(interlace ? 1 : 0)});
  PNGChunk(f, "IHDR", ihdr.b);
  const int channels = colour == 2 ? 3 : colour == 6 ? 4 : colour == 4 ? 2 : 1;
  const uint64_t row = 1 + (uint64_t{w} * channels * depth + 7) / 8;
  std::vector<uint8_t> raw(static_cast<size_t>(std::min<uint64_t>(row * rows, uint64_t{64} << 20)), 0);
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  PNGChunk(f, "IDAT", z);
  PNGChunk(f, "IEND", {});
  return f.b;
}

// W x H RGB, interlaced, whose data chunk holds one row of its first pass
// deflated and then Junk zero bytes past the stream's end: a length that
// makes the claim plausible, data that prove one row.
std::vector<uint8_t> PNGInterlacedOverJunk(uint32_t w, uint32_t h, size_t junk) {
  TBytes f;
  f.Add({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  TBytes ihdr;
  ihdr.BE(w, 4).BE(h, 4).Add({8, 2, 0, 0, 1});
  PNGChunk(f, "IHDR", ihdr.b);
  std::vector<uint8_t> raw(1 + size_t{(w + 7) / 8} * 3, 0);
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(n + junk, 0);
  PNGChunk(f, "IDAT", z);
  PNGChunk(f, "IEND", {});
  return f.b;
}

std::vector<uint8_t> BMPOf(int32_t w, int32_t h, uint16_t bits, uint32_t compression, const std::vector<uint8_t>& data) {
  TBytes f;
  const uint32_t colours = bits <= 8 ? 1u << bits : 0;
  const uint32_t offset = 54 + 4 * colours;
  f.Text("BM").LE(offset + data.size(), 4).LE(0, 4).LE(offset, 4);
  f.LE(40, 4).LE(static_cast<uint32_t>(w), 4).LE(static_cast<uint32_t>(h), 4).LE(1, 2).LE(bits, 2);
  f.LE(compression, 4).LE(data.size(), 4).LE(2835, 4).LE(2835, 4).LE(colours, 4).LE(0, 4);
  for (uint32_t i = 0; i < colours; ++i) f.LE(i * 0x010101u, 4);
  f.Add(data);
  return f.b;
}

std::vector<uint8_t> PCXOf(uint16_t w, uint16_t h, uint8_t planes, const std::vector<uint8_t>& data) {
  TBytes f;
  f.Add({10, 5, 1, 8}).LE(0, 2).LE(0, 2).LE(w - 1u, 2).LE(h - 1u, 2).LE(72, 2).LE(72, 2);
  f.Add(std::vector<uint8_t>(48, 0)).LE(0, 1).LE(planes, 1).LE(w + (w & 1u), 2).LE(1, 2).Add(std::vector<uint8_t>(58, 0));
  f.Add(data);
  return f.b;
}

std::vector<uint8_t> TGAOf(uint16_t w, uint16_t h, uint8_t type, uint8_t bits, const std::vector<uint8_t>& data) {
  TBytes f;
  f.Add({0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0}).LE(w, 2).LE(h, 2).Add({bits, 0x20});
  f.Add(data);
  return f.b;
}

std::vector<uint8_t> Runs(size_t n, std::vector<uint8_t> run) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < n; ++i) out.insert(out.end(), run.begin(), run.end());
  return out;
}

std::vector<uint8_t> JPEGClaiming(uint16_t w, uint16_t h, bool progressive) {
  std::vector<uint8_t> grey(64, 0x70);
  std::vector<uint8_t> j = jpeg_support::Compress(8, 8, 1, grey.data(), 0, 75, [&](jpeg_compress_struct& c) {
    if (progressive) jpeg_simple_progression(&c);
  });
  // The frame's size: height then width, after its marker, length and precision.
  for (size_t at = 2; at + 9 < j.size();) {
    const uint8_t m = j[at + 1];
    const size_t len = static_cast<size_t>(j[at + 2] << 8 | j[at + 3]);
    if (m == 0xC0 || m == 0xC2) {
      j[at + 5] = static_cast<uint8_t>(h >> 8);
      j[at + 6] = static_cast<uint8_t>(h);
      j[at + 7] = static_cast<uint8_t>(w >> 8);
      j[at + 8] = static_cast<uint8_t>(w);
      break;
    }
    at += 2 + len;
  }
  return j;
}

}  // namespace

std::vector<TCase> Combinations() {
  std::vector<TCase> cases;
  const auto add = [&](const char* reader, std::string name, int32_t type, std::function<std::vector<uint8_t>()> make,
                       bool full_run_only = false) {
    TCase c{reader, std::move(name), type, 0, std::move(make)};
    c.full_run_only = full_run_only;
    cases.push_back(std::move(c));
  };

  // GIF: claimed frames with code sizes and floods, plain, interlaced and
  // transparent, alone and after a sound first frame.
  struct TSize {
    int w, h;
  };
  for (const TSize s : {TSize{65535, 65535}, TSize{16384, 16384}, TSize{65535, 1}, TSize{1, 65535}})
    for (const int k : {2, 8, 11})
      for (const TFlood flood : {TFlood::kClears, TFlood::kLiterals, TFlood::kEnd})
        for (const int kind : {0, 1, 2}) {
          const char* flood_name = flood == TFlood::kClears ? "clear codes" : flood == TFlood::kLiterals ? "one-pixel codes" : "the end code";
          const char* kind_name = kind == 0 ? "" : kind == 1 ? ", interlaced" : ", transparent";
          const std::string name = std::to_string(s.w) + " x " + std::to_string(s.h) + ", code size " +
                                   std::to_string(k) + ", 200,000 " + flood_name + kind_name;
          add("GIF", name, ieftGIF, [s, k, flood, kind] {
            TGifFrame f{s.w, s.h, 0, 0, kind == 1, kind == 2, k, flood, 200000};
            return GIFFile(s.w, s.h, {f});
          });
          cases.back().claimed_bytes = GIFClaimedBytes(s.w, s.h, kind == 2);
        }
  add("GIF", "65535 x 65535, code size 11, 2,000,000 clear codes", ieftGIF, [] {
    return GIFFile(65535, 65535, {TGifFrame{65535, 65535, 0, 0, false, false, 11, TFlood::kClears, 2000000}});
  });
  cases.back().claimed_bytes = GIFClaimedBytes(65535, 65535, false);
  add("GIF", "a sound 4 x 4 frame, then 16384 x 16384 of 200,000 clear codes, the second loaded", ieftGIF, [] {
    return GIFFile(16384, 16384, {TGifFrame{4, 4, 0, 0, false, false, 8, TFlood::kSound, 16},
                                  TGifFrame{16384, 16384, 0, 0, false, true, 8, TFlood::kClears, 200000}});
  });
  cases.back().claimed_bytes = GIFClaimedBytes(16384, 16384, true);
  cases.back().index = 1;
  add("GIF", "16384 x 16384 of 200,000 clear codes, then a sound 4 x 4 frame, the second loaded", ieftGIF, [] {
    return GIFFile(16384, 16384, {TGifFrame{16384, 16384, 0, 0, false, false, 8, TFlood::kClears, 200000},
                                  TGifFrame{4, 4, 0, 0, false, false, 8, TFlood::kSound, 16}});
  });
  cases.back().claimed_bytes = GIFClaimedBytes(16384, 16384, true);
  cases.back().index = 1;
  // An animation's screen claimed huge over small frames: the frames are
  // what the file shows.
  const TGifFrame sound4{4, 4, 0, 0, false, false, 8, TFlood::kSound, 16};
  for (const int32_t index : {0, 1}) {
    add("GIF",
        std::string("a 65535 x 65535 screen, sound 4 x 4 frames at 0, 0 and 2, 2, the ") +
            (index ? "second" : "first") + " loaded",
        ieftGIF, [sound4] {
          TGifFrame moved = sound4;
          moved.left = moved.top = 2;
          return GIFFile(65535, 65535, {sound4, moved});
        });
    cases.back().index = index;
  }
  add("GIF",
      "a 65535 x 65535 screen, a sound 4 x 4 frame, then 16384 x 16384 of 200,000 one-pixel codes, "
      "the second loaded",
      ieftGIF, [sound4] {
        return GIFFile(
            65535, 65535,
            {sound4, TGifFrame{16384, 16384, 0, 0, false, true, 8, TFlood::kLiterals, 200000}});
      });
  cases.back().claimed_bytes = GIFClaimedBytes(16384, 16384, true);
  cases.back().index = 1;
  add("GIF",
      "a 65535 x 65535 screen, a sound 4 x 4 frame, then a 1 x 1 frame at 65534, 65534, the second "
      "loaded",
      ieftGIF, [sound4] {
        return GIFFile(65535, 65535,
                       {sound4, TGifFrame{1, 1, 65534, 65534, false, false, 8, TFlood::kSound, 1}});
      });
  cases.back().index = 1;
  // Frames that each reach one pixel further, the last loaded: each frame
  // grows the part of the screen the frames reach.
  for (const bool diagonal : {false, true}) {
    add("GIF",
        std::string("a 65535 x 65535 screen, 65,000 1 x 1 frames each one pixel ") +
            (diagonal ? "right and down" : "right") + " of the one before, the last loaded",
        ieftGIF, [diagonal] {
          std::vector<TGifFrame> frames(65000);
          for (size_t i = 0; i < frames.size(); ++i) {
            frames[i].left = static_cast<int>(i);
            frames[i].top = diagonal ? static_cast<int>(i) : 0;
          }
          return GIFFile(65535, 65535, frames);
        },
        true);
    cases.back().index = 64999;
  }
  // A screen that costs little, of many frames of one pixel: composing
  // each costs its pixel, not the screen.
  add("GIF", "a 2000 x 2000 screen, 100,000 1 x 1 frames, the last loaded", ieftGIF, [] {
    std::vector<TGifFrame> frames(100000);
    for (size_t i = 0; i < frames.size(); ++i) {
      frames[i].left = static_cast<int>(i * 7 % 2000);
      frames[i].top = static_cast<int>(i * 13 % 2000);
    }
    return GIFFile(2000, 2000, frames);
  }, true);
  cases.back().index = 99999;
  // Frames stacked on one spot cover it once, however many they are: a
  // dot far off on the screen is no nearer to being shown by them.
  for (const int stacked : {100, 400}) {
    const int far = stacked == 100 ? 7000 : 12000;
    add("GIF",
        "a 65535 x 65535 screen, " + std::to_string(stacked) + " flat 1000 x 1000 frames at 0, 0, then a 1 x 1 frame at " +
            std::to_string(far) + ", " + std::to_string(far) + ", the last loaded",
        ieftGIF, [stacked, far] {
          std::vector<TGifFrame> frames(static_cast<size_t>(stacked), TGifFrame{1000, 1000, 0, 0, false, false, 8, TFlood::kFlat, 1000000});
          frames.push_back(TGifFrame{1, 1, far, far, false, false, 8, TFlood::kSound, 1});
          return GIFFile(65535, 65535, frames);
        });
    cases.back().index = stacked;
  }
  // A sound animation that tiles a large screen with flat frames at odd
  // offsets, row by row: the frames prove the screen as they come, all but
  // the rest of the row of tiles being laid.
  add("GIF", "a sound 5000 x 3000 screen tiled by 9 flat frames at odd offsets, the last loaded", ieftGIF, [] {
    const int xs[] = {0, 1999, 3001, 5000}, ys[] = {0, 997, 2003, 3000};
    std::vector<TGifFrame> frames;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        const int w = xs[k + 1] - xs[k], h = ys[r + 1] - ys[r];
        frames.push_back(TGifFrame{w, h, xs[k], ys[r], false, false, 8, TFlood::kFlat, int64_t{w} * h});
      }
    return GIFFile(5000, 3000, frames);
  });
  cases.back().index = 8;
  // A sound animation whose last frame covers its screen: the canvas is
  // the picture, not copied into it beside the frame drawn on it.
  add("GIF", "a 100 x 100 frame, then a flat frame of 4000 x 4000 over the screen, the last loaded", ieftGIF, [] {
    return GIFFile(4000, 4000, {TGifFrame{100, 100, 0, 0, false, false, 8, TFlood::kSound, 100 * 100},
                                TGifFrame{4000, 4000, 0, 0, false, false, 8, TFlood::kFlat, 4000 * 4000}});
  });
  cases.back().index = 1;
  // Frames that each cover the whole screen with pixels of their own: the
  // last shows none of those before it, which cost their places alone.
  add("GIF", "a 100 x 100 screen, 100,000 flat 100 x 100 frames over it, the last loaded", ieftGIF, [] {
    return GIFFile(100, 100, std::vector<TGifFrame>(100000, TGifFrame{100, 100, 0, 0, false, false, 8, TFlood::kFlat, 100 * 100}));
  }, true);
  cases.back().index = 99999;
  // Frames on one spot of a screen claimed far larger than they prove: the
  // picture is that spot, which each frame covers whole, and the last
  // shows none of those before it.
  add("GIF", "a 65535 x 65535 screen, 20,000 flat 100 x 100 frames at 0, 0, the last loaded", ieftGIF, [] {
    return GIFFile(65535, 65535, std::vector<TGifFrame>(20000, TGifFrame{100, 100, 0, 0, false, false, 8, TFlood::kFlat, 100 * 100}));
  });
  cases.back().index = 19999;
  // A sound staircase, frame k a row of k + 1 pixels at 0, k: the frames
  // prove half the canvas they reach, which grows with each of them.
  add("GIF", "a 5000 x 5000 screen, a staircase of 5,000 flat frames, k + 1 x 1 at 0, k, the last loaded", ieftGIF, [] {
    std::vector<TGifFrame> frames;
    for (int k = 0; k < 5000; ++k) frames.push_back(TGifFrame{k + 1, 1, 0, k, false, false, 8, TFlood::kFlat, k + 1});
    return GIFFile(5000, 5000, frames);
  });
  cases.back().index = 4999;
  // Frames stacked one under another, each a row as wide as the screen: the
  // frames prove every row they reach, and the canvas grows in rows with
  // them, not copied at each growth.
  add("GIF", "a 65535 x 65535 screen, 1,500 flat 65535 x 1 frames stacked one under another, the last loaded", ieftGIF, [] {
    std::vector<TGifFrame> frames;
    for (int k = 0; k < 1500; ++k) frames.push_back(TGifFrame{65535, 1, 0, k, false, false, 8, TFlood::kFlat, 65535});
    return GIFFile(65535, 65535, frames);
  }, true);
  cases.back().index = 1499;
  // A checkerboard of flat frames, row by row: half of each row of them
  // proven, as far as a load may spend unproven on the rest.
  for (const int32_t index : {900, 1799}) {
    add("GIF", "a 6000 x 6000 screen, a checkerboard of 1,800 flat 100 x 100 frames, frame " + std::to_string(index) + " loaded", ieftGIF, [] {
      std::vector<TGifFrame> frames;
      for (int y = 0; y < 6000; y += 100)
        for (int x = (y / 100) % 2 * 100; x < 6000; x += 200)
          frames.push_back(TGifFrame{100, 100, x, y, false, false, 8, TFlood::kFlat, 100 * 100});
      return GIFFile(6000, 6000, frames);
    });
    cases.back().index = index;
  }
  // A flat frame over all but the last rows of the screen, then a dot in
  // its far corner: the rows left are more than a load may spend unproven,
  // and the frames' areas, however they lie, cannot prove them.
  add("GIF", "a 8000 x 8000 screen, a flat 8000 x 6400 frame, then a 1 x 1 frame at 7999, 7999, the last loaded", ieftGIF, [] {
    return GIFFile(8000, 8000, {TGifFrame{8000, 6400, 0, 0, false, false, 8, TFlood::kFlat, 8000 * 6400},
                                TGifFrame{1, 1, 7999, 7999, false, false, 8, TFlood::kSound, 1}});
  });
  cases.back().index = 1;
  add("GIF", "a 65535 x 65535 screen, a 1 x 1 frame at 65534, 65534", ieftGIF, [] {
    return GIFFile(65535, 65535, {TGifFrame{1, 1, 65534, 65534, false, false, 8, TFlood::kSound, 1}});
  });
  add("GIF", "a sound 4000 x 3000 frame of one-pixel literals", ieftGIF, [] {
    return GIFFile(4000, 3000, {TGifFrame{4000, 3000, 0, 0, false, false, 8, TFlood::kSound, 4000 * 3000}});
  });

  // TIFF: sizes with compressions, blocks laid in one place, counted 0, past
  // the end, or missing.
  struct TBlockCase {
    TBlocks blocks;
    const char* name;
  };
  for (const TBlockCase b : {TBlockCase{TBlocks::kSharedNoCount, "at one offset, counted 0"},
                             TBlockCase{TBlocks::kSharedPastEnd, "at one offset, counted past the end"},
                             TBlockCase{TBlocks::kPastEnd, "past the end"},
                             TBlockCase{TBlocks::kOneThenShared, "the first its own, the rest at one offset counted 0"},
                             TBlockCase{TBlocks::kCountsMissing, "at one offset, without counts"}})
    for (const uint32_t compression : {1u, 32773u, 5u, 8u})
      for (const uint32_t tile : {0u, 64u}) {
        const std::string name = std::string(tile ? "100,000 tiles " : "6,400 strips ") + b.name + ", 64000 x 6400 RGB, compression " +
                                 std::to_string(compression);
        add("TIFF", name, ieftTIFF, [b, compression, tile] {
          return TIFFBlocksPage(64000, 6400, 3, 8, compression, tile, b.blocks);
        });
      }
  for (const uint32_t compression : {1u, 32773u, 5u, 8u, 3u, 4u})
    add("TIFF", "65535 x 65535 grey in strips of one row at one offset counted 0, compression " + std::to_string(compression),
        ieftTIFF, [compression] {
          return TIFFBlocksPage(65535, 65535, 1, compression == 3 || compression == 4 ? 1 : 8, compression, 0,
                                TBlocks::kSharedNoCount);
        });
  add("TIFF", "a sound page of 1,000,000 one-byte strips, 8 x 1,000,000 bilevel", ieftTIFF,
      [] { return TIFFByteStrips(1000000, 1, false); }, true);
  add("TIFF", "a sound page of 1,000,000 one-byte strips, 1 x 1,000,000 grey", ieftTIFF,
      [] { return TIFFByteStrips(1000000, 8, false); }, true);
  add("TIFF", "a sound page of 1,000,000 PackBits strips, 1 x 1,000,000 grey", ieftTIFF,
      [] { return TIFFByteStrips(1000000, 8, true); }, true);
  add("TIFF", "a sound 64 x 64 palette page of 16-bit indexes, its colour map 3 x 65,536", ieftTIFF,
      [] { return TIFFPalette16(64, 64, 65536); });
  add("TIFF", "a 64 x 64 palette page of 16-bit indexes, its colour map 3 x 256", ieftTIFF,
      [] { return TIFFPalette16(64, 64, 256); });

  // JPEG-2000: sound grids of one-pixel tiles, grids of empty parts,
  // claimed sizes with tile sizes.
  add("JPEG-2000 code stream", "a sound 255 x 257 RGB picture in 65,535 tiles of one pixel", ieftJ2K,
      [] { return J2KTiled(255, 257, true, 1); }, true);
  add("JPEG-2000 code stream", "a sound 128 x 128 grey picture in 16,384 tiles of one pixel", ieftJ2K,
      [] { return J2KTiled(128, 128, false, 1); }, true);
  for (const int packet : {0, 1})
    for (const uint32_t side : {256u, 1024u}) {
      const std::string name = std::to_string(side) + " square in tiles of one pixel, every tile-part " +
                               (packet ? "an empty packet" : "empty");
      add("JPEG-2000 code stream", name, ieftJ2K, [side, packet] { return J2KGrid(side, side, 1, 1, packet, side * side); });
    }
  add("JPEG-2000 code stream", "1024 square in tiles of one pixel, one tile-part in the data", ieftJ2K,
      [] { return J2KGrid(1024, 1024, 1, 1, 1, 1); });
  add("JPEG-2000 code stream", "2^31 - 1 square in one tile, one empty packet", ieftJ2K,
      [] { return J2KGrid(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 1, 1); });
  add("JPEG-2000 code stream", "65535 square in tiles of 16, 1,000 tile-parts of an empty packet", ieftJ2K,
      [] { return J2KGrid(65535, 65535, 16, 16, 1, 1000); });

  // Sizes with codings over little data, in the other readers.
  add("PNG", "65535 x 65535 grey, one row of zeros deflated", ieftPNG, [] { return PNGOfRows(65535, 65535, 8, 0, false, 1); });
  add("PNG", "65535 x 65535 RGBA of 16 bits, interlaced, one row of zeros", ieftPNG,
      [] { return PNGOfRows(65535, 65535, 16, 6, true, 1); });
  add("PNG", "16384 x 16384 grey, 1,000 rows of zeros", ieftPNG, [] { return PNGOfRows(16384, 16384, 8, 0, false, 1000); });
  add("JPEG", "65500 x 65500 baseline over one 8 x 8 block", ieftJPEG, [] { return JPEGClaiming(65500, 65500, false); });
  add("JPEG", "65500 x 65500 progressive over one 8 x 8 block", ieftJPEG, [] { return JPEGClaiming(65500, 65500, true); });
  // A length that makes the claim plausible, past the data's end: the read
  // measured as the data go is begun again by the library alone, and the
  // image it takes again must not be cleared whole.
  add("JPEG", "16000 x 16000 baseline over one 8 x 8 block, 2 MB after its end", ieftJPEG, [] {
    std::vector<uint8_t> j = JPEGClaiming(16000, 16000, false);
    j.resize(j.size() + (size_t{2} << 20), 0);
    return j;
  });
  cases.back().claimed_bytes = int64_t{16000} * 16000 * 3;
  add("JPEG", "65500 x 65500 baseline over one 8 x 8 block, 20 MB after its end", ieftJPEG, [] {
    std::vector<uint8_t> j = JPEGClaiming(65500, 65500, false);
    j.resize(j.size() + (size_t{20} << 20), 0);
    return j;
  }, true);
  // The passes read again after a fault clear the rows they wrote, not the
  // picture's.
  add("PNG", "16384 x 16384 RGB, interlaced, one row of its first pass, 1 MB past the stream's end", ieftPNG,
      [] { return PNGInterlacedOverJunk(16384, 16384, size_t{1} << 20); });
  cases.back().claimed_bytes = int64_t{16384} * 16384 * 3;
  add("PNG", "40000 x 40000 RGB, interlaced, one row of its first pass, 5 MB past the stream's end", ieftPNG,
      [] { return PNGInterlacedOverJunk(40000, 40000, size_t{5} << 20); }, true);
  add("BMP RLE8", "65535 x 65535, its end at once", ieftBMP, [] { return BMPOf(65535, 65535, 8, 1, {0, 1}); });
  add("BMP RLE8", "65535 x 65535, 100,000 runs of 255", ieftBMP,
      [] { return BMPOf(65535, 65535, 8, 1, Runs(100000, {255, 7})); });
  add("BMP RLE4", "65535 x 65535, 100,000 row ends", ieftBMP, [] { return BMPOf(65535, 65535, 4, 2, Runs(100000, {0, 0})); });
  add("BMP 24-bit", "65535 x -65535 top-down, 4 KB of rows", ieftBMP,
      [] { return BMPOf(65535, -65535, 24, 0, std::vector<uint8_t>(4096, 9)); });
  add("PCX 24-bit", "65535 x 65535, 100,000 runs of 63", ieftPCX,
      [] { return PCXOf(65535, 65535, 3, Runs(100000, {0xFF, 7})); });
  add("Targa true-colour run-length", "65535 x 65535, 100,000 runs of 128", ieftTGA,
      [] { return TGAOf(65535, 65535, 10, 24, Runs(100000, {0xFF, 1, 2, 3})); });
  add("PNM P5", "65535 x 65535 of 65535 levels, 16 bytes", ieftPXM, [] {
    std::vector<uint8_t> f;
    const std::string head = "P5\n65535 65535\n65535\n";
    f.assign(head.begin(), head.end());
    f.resize(f.size() + 16, 3);
    return f;
  });

  // Every repeated element a million times.
  for (TCase& r : Repeats(1000000)) {
    r.full_run_only = true;
    cases.push_back(std::move(r));
  }
  return cases;
}

}  // namespace hostile
