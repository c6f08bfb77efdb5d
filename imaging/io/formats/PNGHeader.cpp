#include "imaging/io/formats/PNGHeader.h"

#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "imaging/io/ZlibInflater.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's own limits on a picture's width and height: a larger one is its
// to refuse.
constexpr uint32_t kMostSide = 1000000;
// The largest chunk of the kinds read here: a palette of 256 entries.
constexpr uint32_t kMostChunk = 768;

uint32_t TypeOf(const char (&Name)[5]) { return LoadBE32(Name); }

// What the walk has met so far.
struct TWalk {
  TPNGHeader h;
  bool palette = false, after_palette = false;  // a palette; a chunk that must follow one
  uint32_t seen = 0;  // the kinds met, of those below that appear once
};

// Reads N bytes at Stream's position into To; false where the stream has
// fewer or fails.
bool ReadBytes(TStream* Stream, uint8_t* To, int64_t N) {
  try {
    return Stream->Read(To, N) == N;
  } catch (const std::exception&) {
    return false;
  }
}

// Whether Depth is one the format has for Colour.
bool DepthFits(int Colour, int Depth) {
  switch (Colour) {
    case 0: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8 || Depth == 16;
    case 3: return Depth == 1 || Depth == 2 || Depth == 4 || Depth == 8;
    case 2:
    case 4:
    case 6: return Depth == 8 || Depth == 16;
    default: return false;
  }
}

bool TakeHeader(TPNGHeader& h, const uint8_t* d, uint32_t n) {
  if (n != 13) return false;
  h.width = LoadBE32(d);
  h.height = LoadBE32(d + 4);
  h.depth = d[8];
  h.colour = d[9];
  h.interlace = d[12];
  return h.width >= 1 && h.width <= kMostSide && h.height >= 1 && h.height <= kMostSide &&
         DepthFits(h.colour, h.depth) && d[10] == 0 && d[11] == 0 && h.interlace <= 1;
}

bool TakePalette(TWalk& w, const uint8_t* d, uint32_t n) {
  const TPNGHeader& h = w.h;
  // Grey pictures have none; a palette follows nothing that refers to it.
  if (h.colour == 0 || h.colour == 4 || w.after_palette || n == 0 || n % 3 != 0) return false;
  const uint32_t entries = n / 3;
  if (h.colour == 3 && entries > (1u << h.depth)) return false;
  for (uint32_t i = 0; i < entries; ++i) w.h.palette.push_back(png_color{d[3 * i], d[3 * i + 1], d[3 * i + 2]});
  w.palette = true;
  return true;
}

bool TakeTransparency(TWalk& w, const uint8_t* d, uint32_t n) {
  TPNGHeader& h = w.h;
  w.after_palette = true;
  if (h.colour == 3) {
    if (!w.palette || n == 0 || n > h.palette.size()) return false;
    h.trns_alpha.assign(d, d + n);
  } else if (h.colour == 0 && n == 2) {
    h.has_trns_key = true;
    h.trns_key.gray = LoadBE16(d);
  } else if (h.colour == 2 && n == 6) {
    h.has_trns_key = true;
    h.trns_key.red = LoadBE16(d);
    h.trns_key.green = LoadBE16(d + 2);
    h.trns_key.blue = LoadBE16(d + 4);
  } else {
    return false;
  }
  // A transparent colour whose samples the depth cannot hold is left to
  // libpng, which warns of it.
  const uint32_t most = (1u << h.depth) - 1;
  if (h.has_trns_key && (h.trns_key.gray > most || h.trns_key.red > most || h.trns_key.green > most ||
                         h.trns_key.blue > most))
    return false;
  h.has_trns = true;
  return true;
}

bool TakeBackground(TWalk& w, const uint8_t* d, uint32_t n) {
  TPNGHeader& h = w.h;
  w.after_palette = true;
  const uint32_t most = (1u << h.depth) - 1;
  if (h.colour == 3) {
    if (!w.palette || n != 1 || d[0] >= h.palette.size()) return false;
    h.bkgd.index = d[0];
  } else if ((h.colour == 0 || h.colour == 4) && n == 2) {
    h.bkgd.gray = LoadBE16(d);
    if (h.bkgd.gray > most) return false;
  } else if ((h.colour == 2 || h.colour == 6) && n == 6) {
    h.bkgd.red = LoadBE16(d);
    h.bkgd.green = LoadBE16(d + 2);
    h.bkgd.blue = LoadBE16(d + 4);
    if (h.bkgd.red > most || h.bkgd.green > most || h.bkgd.blue > most) return false;
  } else {
    return false;
  }
  h.has_bkgd = true;
  return true;
}

// One chunk after the header, of kind Kind and N bytes D; false when it is not
// one this reader takes where it stands.
bool TakeChunk(TWalk& w, uint32_t Kind, const uint8_t* d, uint32_t n) {
  // The kinds that appear once, each its bit.
  static constexpr struct {
    const char name[5];
    uint32_t size;  // 0: checked by its reader
    bool before_palette;
  } kKinds[] = {{"PLTE", 0, false}, {"tRNS", 0, false}, {"bKGD", 0, false}, {"pHYs", 9, false},
                {"gAMA", 4, true},  {"cHRM", 32, true}, {"sRGB", 1, true},  {"tIME", 7, false}};
  for (uint32_t k = 0; k < std::size(kKinds); ++k) {
    if (Kind != TypeOf(kKinds[k].name)) continue;
    if ((w.seen >> k & 1) || (kKinds[k].size != 0 && n != kKinds[k].size) || (kKinds[k].before_palette && w.palette))
      return false;
    w.seen |= 1u << k;
    switch (k) {
      case 0: return TakePalette(w, d, n);
      case 1: return TakeTransparency(w, d, n);
      case 2: return TakeBackground(w, d, n);
      case 3:
        // Pixels per unit, the unit a metre or none.
        if (d[8] > 1) return false;
        if (d[8] == 1) w.h.ppm_x = LoadBE32(d), w.h.ppm_y = LoadBE32(d + 4);
        return true;
      case 6: return d[0] <= 3;
      default: return true;  // colour management and time, not used here
    }
  }
  return false;
}

// The walk from the signature to the first data chunk's data.
bool Walk(TStream* Stream, TPNGHeader& Header) {
  uint8_t head[8];
  if (!ReadBytes(Stream, head, 8) || std::memcmp(head, kSignature, 8) != 0) return false;
  TWalk w;
  uint8_t data[kMostChunk + 4];
  for (bool first = true;; first = false) {
    if (!ReadBytes(Stream, head, 8)) return false;
    const uint32_t n = LoadBE32(head), type = LoadBE32(head + 4);
    if (type == TypeOf("IDAT")) {
      if (first || n > 0x7FFFFFFFu || (w.h.colour == 3 && !w.palette)) return false;
      Header = std::move(w.h);
      return true;
    }
    if (n > kMostChunk || !ReadBytes(Stream, data, n + 4)) return false;
    const uint32_t crc = ZlibCrc32(ZlibCrc32(0, head + 4, 4), data, n);
    if (crc != LoadBE32(data + n)) return false;
    if (first ? type != TypeOf("IHDR") || !TakeHeader(w.h, data, n) : !TakeChunk(w, type, data, n)) return false;
  }
}

}  // namespace

std::optional<TPNGHeader> ReadPNGHeaderChunks(TStream* Stream) {
  int64_t start = 0;
  try {
    start = Stream->Position();
  } catch (const std::exception&) {
    return std::nullopt;
  }
  TPNGHeader h;
  if (Walk(Stream, h)) return h;
  try {
    Stream->SetPosition(start);
  } catch (const std::exception&) {
  }
  return std::nullopt;
}
