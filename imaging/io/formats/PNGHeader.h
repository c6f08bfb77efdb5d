// The chunks of a PNG file before its pixel data, as the reader uses them:
// the header, the palette, the transparency, the background colour and the
// resolution.
//
// A file whose chunks there are of the few kinds a photograph's writer puts
// there, each whole, with its checksum right, its values within the
// format's and in its place, is read here, without libpng (a picture of the
// usual kinds then never maps libpng and zlib, a third of a megabyte of
// code beside the picture). Any other file (texts, colour profiles, chunks
// of other kinds, anything damaged or out of place) is left to libpng,
// which knows every rule and says what breaks one: the two readers agree on
// every file this one takes.
#pragma once

#include <png.h>

#include <cstdint>
#include <optional>
#include <vector>

class TStream;

struct TPNGHeader {
  uint32_t width = 0, height = 0;
  int depth = 0, colour = 0, interlace = 0;
  std::vector<png_color> palette;
  // The transparency chunk: the alpha of the leading palette entries, or
  // the one colour that is transparent (its samples as the file gives them).
  bool has_trns = false;
  std::vector<uint8_t> trns_alpha;
  bool has_trns_key = false;
  png_color_16 trns_key{};
  // The background colour's samples (a palette index, a grey level or red,
  // green and blue), as the file gives them.
  bool has_bkgd = false;
  png_color_16 bkgd{};
  // Pixels per metre, 0 where the file gives none.
  uint32_t ppm_x = 0, ppm_y = 0;
};

// The chunks from the signature at Stream's position up to the first data
// chunk, whose data the stream is left at; nothing, the stream back where
// it was, when the file is not one this reader takes.
std::optional<TPNGHeader> ReadPNGHeaderChunks(TStream* Stream);
