// Our entropy decoder of a sequential Huffman-coded scan (TJpegScanDecoder)
// against the JPEG library's own coefficients of the same data
// (jpeg_read_coefficients). The scans are made to order: every block's
// coefficients chosen at random from what the tables can code, then coded
// by the library with tables that put codes where the decoder's look-ups
// end (codes of 9, 10 and 11 bits, a code and its bits across the ten bits
// of one look, blocks whose last coefficient is the 63rd and so have no end
// of block before the next one). A damaged copy (a code no table holds,
// data cut short) must stop our decoder, after the same coefficients as the
// library's up to there.
#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "JpegLibrarySupport.h"
#include "imaging/io/formats/JPEGScanDecoder.h"
#include "imaging/model/IEStreams.h"

using jpeg_library::TJpegScanDecoder;

namespace {

// A block's coefficients in natural order.
using TBlock = std::array<JCOEF, DCTSIZE2>;

using jpeg_support::TErrors;
using jpeg_support::UseErrors;

// A Huffman table as a file holds it: symbols by code length, 1 to 16 bits.
using TTable = std::array<std::vector<uint8_t>, 17>;

// Codes of 9, 10 and 11 bits only: every symbol is past the first look-up
// of nine bits, and most pass the ten bits of the pair look-up with their
// extra bits.
const TTable kLongDC = {{{}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 11}}};
const TTable kLongAC = {{{}, {}, {}, {}, {}, {}, {}, {}, {},
                         {0x00, 0x01, 0x11, 0x02},
                         {0x21, 0x03, 0x31, 0x12},
                         {0x41, 0x04, 0x51, 0x05, 0x61, 0x71, 0x81, 0x91, 0xA1, 0xB1, 0xC1, 0xD1, 0xE1, 0xF1}}};
// Two codes of each length from 2 to 14 bits: pairs of short codes fill the
// ten bits of one look exactly, or pass them by a bit or two.
const TTable kStairAC = {{{},
                          {},
                          {0x00, 0x01},
                          {0x02, 0x11},
                          {0x03, 0x21},
                          {0x04, 0x31},
                          {0x05, 0x41},
                          {0x06, 0x51},
                          {0x07, 0x61},
                          {0x08, 0x71},
                          {0x09, 0x81},
                          {0x0A, 0x91},
                          {0xA1, 0xB1},
                          {0xC1, 0xD1},
                          {0xE1, 0xF1}}};

// The zigzag order of a block's coefficients.
std::array<int, 64> Zigzag() {
  std::array<int, 64> order{};
  int i = 0;
  for (int sum = 0; sum < 15; ++sum)
    for (int j = 0; j <= sum; ++j) {
      const int row = sum % 2 ? j : sum - j, column = sum - row;
      if (row < 8 && column < 8) order[i++] = row * 8 + column;
    }
  return order;
}

std::vector<uint8_t> Symbols(const TTable& t) {
  std::vector<uint8_t> all;
  for (const auto& l : t) all.insert(all.end(), l.begin(), l.end());
  return all;
}

// A value of S bits, either sign.
int ValueOfSize(std::mt19937& rng, int s) {
  const int v = (1 << (s - 1)) + static_cast<int>(rng() % (1u << (s - 1)));
  return rng() % 2 ? v : -v;
}

// Blocks in natural order, each made of symbols the tables hold: a DC
// difference, then runs and coefficients until an end of block or the
// 63rd coefficient, which a third of the blocks reach.
std::vector<TBlock> RandomBlocks(size_t Count, const std::vector<uint8_t>& Dc, const std::vector<uint8_t>& Ac,
                                 uint32_t Seed) {
  static const std::array<int, 64> zigzag = Zigzag();
  std::mt19937 rng(Seed);
  std::vector<TBlock> blocks(Count, TBlock{});
  int dc = 0;
  for (TBlock& b : blocks) {
    const int s = Dc[rng() % Dc.size()];
    int diff = s ? ValueOfSize(rng, s) : 0;
    if (std::abs(dc + diff) > 1023) diff = -diff;
    if (std::abs(dc + diff) > 1023) diff = 0;
    dc += diff;
    b[0] = static_cast<JCOEF>(dc);
    const bool to_last = rng() % 3 == 0;
    for (int k = 1; k < 64;) {
      // The symbols that fit from here on, and those that put a coefficient
      // at the 63rd place.
      std::vector<uint8_t> fit, last;
      for (const uint8_t rs : Ac) {
        const int run = rs >> 4, size = rs & 15;
        if (size && k + run <= 63) fit.push_back(rs);
        if (size && k + run == 63) last.push_back(rs);
      }
      if (fit.empty() || (!to_last && rng() % 6 == 0)) break;
      const uint8_t rs = to_last && !last.empty() && rng() % 2 ? last[rng() % last.size()] : fit[rng() % fit.size()];
      k += rs >> 4;
      b[zigzag[k]] = static_cast<JCOEF>(ValueOfSize(rng, rs & 15));
      ++k;
    }
  }
  return blocks;
}

void SetTable(j_compress_ptr c, JHUFF_TBL*& slot, const TTable& t) {
  if (!slot) slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(c));
  std::memset(slot->bits, 0, sizeof slot->bits);
  size_t n = 0;
  for (int l = 1; l <= 16; ++l) {
    slot->bits[l] = static_cast<UINT8>(t[l].size());
    for (const uint8_t v : t[l]) slot->huffval[n++] = v;
  }
  slot->sent_table = FALSE;
}

// A grey picture of W x H whose blocks, row by row, are Blocks, coded with
// the tables given (the library's standard ones where none is).
std::vector<uint8_t> Code(int W, int H, const std::vector<TBlock>& Blocks, const TTable* Dc, const TTable* Ac) {
  jpeg_compress_struct c{};
  TErrors e;
  UseErrors(reinterpret_cast<jpeg_common_struct*>(&c), e);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  if (setjmp(e.jump)) {
    jpeg_destroy_compress(&c);
    std::free(out);
    ADD_FAILURE() << "the library could not code the scan";
    return {};
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(W);
  c.image_height = static_cast<JDIMENSION>(H);
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  if (Dc) SetTable(&c, c.dc_huff_tbl_ptrs[0], *Dc);
  if (Ac) SetTable(&c, c.ac_huff_tbl_ptrs[0], *Ac);
  const auto across = static_cast<JDIMENSION>((W + 7) / 8), down = static_cast<JDIMENSION>((H + 7) / 8);
  jvirt_barray_ptr arrays[1] = {
      c.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, TRUE, across, down, 1)};
  jpeg_write_coefficients(&c, arrays);
  for (JDIMENSION y = 0; y < down; ++y) {
    JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[0], y, 1, TRUE);
    for (JDIMENSION x = 0; x < across; ++x) std::memcpy(row[0][x], Blocks[size_t{y} * across + x].data(), sizeof(JBLOCK));
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return file;
}

// What a decoder made of a file's scan: the blocks of the MCUs it took, in
// order, and whether it took the whole scan up to the end of the image.
struct TDecoded {
  std::vector<TBlock> blocks;
  bool whole = false;
  int warnings = 0;
  TJpegScanDecoder::TStop stop = TJpegScanDecoder::TStop::None;
};

// Our decoder, MCU by MCU, until it stops.
TDecoded DecodeOurs(const std::vector<uint8_t>& File) {
  TDecoded d;
  jpeg_decompress_struct c{};
  TErrors e;
  UseErrors(reinterpret_cast<jpeg_common_struct*>(&c), e);
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    ADD_FAILURE() << "the library could not read the header";
    return d;
  }
  jpeg_create_decompress(&c);
  EXPECT_TRUE(jpeg_support::StartDecoding(c, File.data(), File.size()));
  EXPECT_TRUE(TJpegScanDecoder::Decodes(&c));
  TIEMemStream s(File.data(), static_cast<int64_t>(File.size()));
  TJpegScanDecoder ours(&c, &s, jpeg_support::ScanStart(c, File.data()));
  const size_t mcus = size_t{c.MCUs_per_row} * c.MCU_rows_in_scan;
  for (size_t m = 0; m < mcus; ++m) {
    TBlock block{};
    JBLOCKROW at[1] = {reinterpret_cast<JBLOCKROW>(block.data())};
    if (!ours.DecodeMcu(at)) break;
    d.blocks.push_back(block);
  }
  d.whole = d.blocks.size() == mcus && ours.EndsAtEndOfImage();
  d.stop = ours.Stopped();
  if (d.whole) {
    EXPECT_EQ(ours.MarkerAt(), static_cast<int64_t>(File.size()) - 2);
  }
  jpeg_destroy_decompress(&c);
  return d;
}

// The library's coefficients of the scan, block by block.
TDecoded DecodeLibrary(const std::vector<uint8_t>& File) {
  TDecoded d;
  jpeg_decompress_struct c{};
  TErrors e;
  UseErrors(reinterpret_cast<jpeg_common_struct*>(&c), e);
  if (setjmp(e.jump)) {
    jpeg_destroy_decompress(&c);
    ADD_FAILURE() << "the library could not read the file";
    return d;
  }
  jpeg_create_decompress(&c);
  jpeg_mem_src(&c, File.data(), static_cast<unsigned long>(File.size()));
  jpeg_read_header(&c, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&c);
  const jpeg_component_info& comp = c.comp_info[0];
  for (JDIMENSION y = 0; y < comp.height_in_blocks; ++y) {
    JBLOCKARRAY row = c.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&c), arrays[0], y, 1, FALSE);
    for (JDIMENSION x = 0; x < comp.width_in_blocks; ++x) {
      TBlock block;
      std::memcpy(block.data(), row[0][x], sizeof(JBLOCK));
      d.blocks.push_back(block);
    }
  }
  d.warnings = e.warnings;
  jpeg_finish_decompress(&c);
  d.whole = e.warnings == 0;
  jpeg_destroy_decompress(&c);
  return d;
}

// Where the scan's coded data begin and end (the end-of-image marker).
std::pair<size_t, size_t> ScanData(const std::vector<uint8_t>& f) {
  for (size_t i = 2; i + 3 < f.size();) {
    const size_t len = size_t{f[i + 2]} << 8 | f[i + 3];
    if (f[i + 1] == 0xDA) return {i + 2 + len, f.size() - 2};
    i += 2 + len;
  }
  return {0, 0};
}

// The first block where A and B differ, among the first N.
size_t FirstDifference(const TDecoded& a, const TDecoded& b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a.blocks[i] != b.blocks[i]) return i;
  return n;
}

struct TFixture {
  const char* name;
  const TTable* dc;  // null: the library's standard table
  const TTable* ac;
};

const TFixture kFixtures[] = {
    {"codes of 9, 10 and 11 bits", &kLongDC, &kLongAC},
    {"codes of every length from 2 to 14 bits", nullptr, &kStairAC},
    {"the standard tables", nullptr, nullptr},
};

constexpr int kW = 160, kH = 96;  // 20 x 12 blocks

std::vector<uint8_t> SoundFile(const TFixture& f, uint32_t Seed, std::vector<TBlock>& Blocks) {
  std::vector<uint8_t> dc{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ac;
  if (f.dc) dc = Symbols(*f.dc);
  if (f.ac) {
    ac = Symbols(*f.ac);
  } else {
    // The standard table holds every run and size.
    for (int run = 0; run < 16; ++run)
      for (int size = 1; size <= 10; ++size) ac.push_back(static_cast<uint8_t>(run << 4 | size));
  }
  Blocks = RandomBlocks(size_t{kW / 8} * (kH / 8), dc, ac, Seed);
  return Code(kW, kH, Blocks, f.dc, f.ac);
}

}  // namespace

TEST(JpegScanDecoder, GivesTheLibrarysCoefficientsAtTheEdgesOfItsLookUps) {
  for (const TFixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    std::vector<TBlock> blocks;
    const std::vector<uint8_t> file = SoundFile(f, 7, blocks);
    ASSERT_FALSE(file.empty());
    size_t to_last = 0;
    for (const TBlock& b : blocks) to_last += b[63] != 0;
    ASSERT_GT(to_last, blocks.size() / 5) << "blocks whose last coefficient is the 63rd";
    const TDecoded lib = DecodeLibrary(file), ours = DecodeOurs(file);
    ASSERT_EQ(lib.warnings, 0);
    ASSERT_EQ(lib.blocks.size(), blocks.size());
    EXPECT_EQ(FirstDifference(lib, TDecoded{blocks}, blocks.size()), blocks.size()) << "the library's own";
    ASSERT_EQ(ours.blocks.size(), blocks.size());
    EXPECT_EQ(FirstDifference(ours, lib, blocks.size()), blocks.size());
    EXPECT_TRUE(ours.whole);
  }
}

TEST(JpegScanDecoder, StopsAtABadCodeOrTheEndOfCutDataAfterTheLibrarysCoefficients) {
  for (const TFixture& f : kFixtures) {
    std::vector<TBlock> blocks;
    const std::vector<uint8_t> sound = SoundFile(f, 11, blocks);
    ASSERT_FALSE(sound.empty());
    const auto [from, to] = ScanData(sound);
    ASSERT_LT(from + 16, to);
    // 64 bits of ones in the middle of the data: no table holds a code of
    // all ones, and the symbol that begins before them (a code and its
    // bits) takes 31 of them at the most, so the next code is none.
    size_t at = from + (to - from) / 2;
    while (sound[at - 1] == 0xFF) ++at;
    std::vector<uint8_t> bad = sound;
    for (size_t i = 0; i < 16; ++i) bad[at + i] = i % 2 ? 0x00 : 0xFF;
    if (bad[at + 16] == 0x00) bad[at + 16] = 0x01;
    // Cut at two thirds, with and without an end marker behind.
    std::vector<uint8_t> cut(sound.begin(), sound.begin() + static_cast<long>(from + (to - from) * 2 / 3));
    while (cut.back() == 0xFF) cut.pop_back();
    std::vector<uint8_t> cut_marked = cut;
    cut_marked.insert(cut_marked.end(), {0xFF, 0xD9});
    using TStop = TJpegScanDecoder::TStop;
    const struct {
      const char* name;
      const std::vector<uint8_t>& data;
      TStop stop;
    } damaged[] = {{"a code no table holds", bad, TStop::BadCode},
                   {"cut short", cut, TStop::PastData},
                   {"cut short before an end marker", cut_marked, TStop::PastData}};
    for (const auto& d : damaged) {
      SCOPED_TRACE(std::string(f.name) + ", " + d.name);
      const TDecoded lib = DecodeLibrary(d.data), ours = DecodeOurs(d.data);
      EXPECT_FALSE(ours.whole);
      EXPECT_EQ(ours.stop, d.stop);
      ASSERT_LT(ours.blocks.size(), blocks.size());
      EXPECT_EQ(FirstDifference(ours, lib, ours.blocks.size()), ours.blocks.size());
      // It went as far as the data allowed: at least to the block before the
      // damage's.
      EXPECT_GT(ours.blocks.size(), blocks.size() / 4);
    }
  }
}
