// Seed files and JPEG-aware mutations shared by the fuzz smokes of the JPEG
// reader and of our entropy decoder: small files written by our own writer in
// the layouts a smoke asks for, and the two mutations that reach the header
// parsers and the marker handling in the coded data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <random>
#include <vector>

#include "CodecTestSupport.h"
#include "imaging/io/formats/JPEG.h"

namespace jpeg_seeds {

struct Layout {
  uint8_t space;  // JpegColorSpace
  bool progressive, optimal;
};

// One file per layout of a Width x Height colour card; Extra may add to the
// parameters (markers, say) before each file is written.
inline std::vector<std::vector<uint8_t>> Write(int Width, int Height, int Quality,
                                               std::initializer_list<Layout> Layouts,
                                               const std::function<void(TIOParamsVals&)>& Extra = {}) {
  std::vector<std::vector<uint8_t>> seeds;
  TIEBitmap card;
  codec::FillBitmap(card, Width, Height, codec::Picture(Width, Height));
  for (const Layout& l : Layouts) {
    TIOParamsVals p(nullptr);
    p.JpegColorSpace = l.space;
    p.JpegProgressive = l.progressive;
    p.JpegOptimalHuffman = l.optimal;
    p.JpegQuality = Quality;
    if (Extra) Extra(p);
    TMemoryStream s;
    codec::Progress pr;
    WriteJPEGStream(&s, &card, p, pr.rec);
    seeds.push_back(codec::Bytes(s));
  }
  return seeds;
}

// An extreme byte in the headers (sizes, tables, counts) and a marker byte in
// the coded data.
inline std::vector<codec::Mutation> Mutations() {
  return {[](std::vector<uint8_t>& m, std::mt19937& rng) {
            m[2 + rng() % std::min<size_t>(m.size() - 2, 400)] = static_cast<uint8_t>(rng() % 2 ? 0 : 0xFF);
          },
          [](std::vector<uint8_t>& m, std::mt19937& rng) { m[m.size() / 2 + rng() % (m.size() / 2)] = 0xFF; }};
}

}  // namespace jpeg_seeds
