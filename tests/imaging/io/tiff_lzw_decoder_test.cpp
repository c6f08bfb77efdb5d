// The TIFF LZW decoder beside libtiff and beside the decoder it replaced
// (TiffLzwChainDecoder.h). Strips libtiff codes from seeded contents
// (flat, noise, photographs, runs, text, one byte) decode to libtiff's
// bytes at rows of any lengths, changing from call to call. Damaged strips
// and generated code sequences (clear codes at every width, the code being
// defined, a full table, a missing first clear code, end codes, data
// ending mid-code) give the chain decoder's rows: the same bytes, the same
// counts of decoded bytes, and a null at the same call. Without clear
// codes the decoder's memory stays bounded, whatever the row length.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "TiffLzwChainDecoder.h"
#include "imaging/io/formats/TIFFLZW.h"
#include "tests/support/AllocationHook.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A TIFF file in memory, for libtiff's client procedures.
struct TMemoryFile {
  Bytes bytes;
  uint64_t pos = 0;
};

tsize_t MemoryRead(thandle_t h, tdata_t buf, tsize_t n) {
  auto& f = *static_cast<TMemoryFile*>(h);
  const uint64_t left = f.pos < f.bytes.size() ? f.bytes.size() - f.pos : 0;
  const auto k = static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(n), left));
  if (k) std::memcpy(buf, f.bytes.data() + f.pos, k);
  f.pos += k;
  return static_cast<tsize_t>(k);
}
tsize_t MemoryWrite(thandle_t h, tdata_t buf, tsize_t n) {
  auto& f = *static_cast<TMemoryFile*>(h);
  if (f.bytes.size() < f.pos + static_cast<uint64_t>(n)) f.bytes.resize(static_cast<size_t>(f.pos + n));
  if (n) std::memcpy(f.bytes.data() + f.pos, buf, static_cast<size_t>(n));
  f.pos += static_cast<uint64_t>(n);
  return n;
}
toff_t MemorySeek(thandle_t h, toff_t off, int whence) {
  auto& f = *static_cast<TMemoryFile*>(h);
  f.pos = whence == SEEK_SET ? off : whence == SEEK_CUR ? f.pos + off : f.bytes.size() + off;
  return f.pos;
}
int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<TMemoryFile*>(h)->bytes.size(); }
int MemoryMap(thandle_t, tdata_t*, toff_t*) { return 0; }
void MemoryUnmap(thandle_t, tdata_t, toff_t) {}

TIFF* OpenMemory(TMemoryFile& f, const char* mode) {
  f.pos = 0;
  return TIFFClientOpen("memory", mode, &f, MemoryRead, MemoryWrite, MemorySeek, MemoryClose, MemorySize,
                        MemoryMap, MemoryUnmap);
}

// libtiff's LZW code for Content as one strip (a grey row of its bytes).
Bytes LibtiffCode(const Bytes& content) {
  TMemoryFile f;
  TIFF* t = OpenMemory(f, "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(content.size()));
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  EXPECT_GE(TIFFWriteEncodedStrip(t, 0, const_cast<uint8_t*>(content.data()), static_cast<tmsize_t>(content.size())), 0);
  TIFFClose(t);
  t = OpenMemory(f, "r");
  Bytes code(static_cast<size_t>(TIFFRawStripSize(t, 0)));
  EXPECT_EQ(TIFFReadRawStrip(t, 0, code.data(), static_cast<tmsize_t>(code.size())), static_cast<tmsize_t>(code.size()));
  // libtiff's own decode of it is the content.
  Bytes back(content.size());
  EXPECT_EQ(TIFFReadEncodedStrip(t, 0, back.data(), static_cast<tmsize_t>(back.size())), static_cast<tmsize_t>(back.size()));
  EXPECT_EQ(back, content);
  TIFFClose(t);
  return code;
}

Bytes OurCode(const Bytes& content) {
  TMemoryStream out;
  TTIFFLZWEncodeHandle state;
  TIFFLZWEncode(content.data(), static_cast<int64_t>(content.size()), &out, state);
  TIFFLZWEncode(nullptr, 0, &out, state);
  return codec::Bytes(out);
}

// Seeded contents of the kinds strips hold.
enum class TKind { Flat, Noise, Photo, Runs, Text, Ramp };

Bytes Content(TKind kind, size_t n, std::mt19937& rng) {
  Bytes b(n);
  switch (kind) {
    case TKind::Flat:
      std::fill(b.begin(), b.end(), static_cast<uint8_t>(rng()));
      break;
    case TKind::Noise:
      for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
      break;
    case TKind::Photo: {
      // Light changing slowly, a little noise, differenced as the
      // horizontal predictor leaves an RGB row of 3,000 pixels.
      Bytes raw(n);
      for (size_t i = 0; i < n; ++i) {
        const size_t x = i % 9000 / 3, y = i / 9000;
        raw[i] = static_cast<uint8_t>(x / 17 + y / 5 + (i % 3) * 40 + static_cast<int>(rng() % 5));
      }
      for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(raw[i] - (i % 9000 >= 3 ? raw[i - 3] : 0));
      break;
    }
    case TKind::Runs:
      // Runs up to 6,000 long: strings past the longest a table holds.
      for (size_t i = 0; i < n;) {
        const size_t run = std::min<size_t>(n - i, 1 + rng() % (rng() % 4 == 0 ? 6000 : 40));
        std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(i), run, static_cast<uint8_t>(rng() % 3));
        i += run;
      }
      break;
    case TKind::Text:
      for (uint8_t& v : b) v = static_cast<uint8_t>("abcd"[rng() % 4]);
      break;
    case TKind::Ramp:
      for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
      break;
  }
  return b;
}

struct TCase {
  TKind kind;
  size_t size;
};
const TCase kSoundCases[] = {
    {TKind::Flat, 1},          {TKind::Noise, 2},        {TKind::Text, 3},       {TKind::Ramp, 255},
    {TKind::Ramp, 256},        {TKind::Ramp, 70000},     {TKind::Flat, 4097},    {TKind::Flat, 300000},
    {TKind::Noise, 4096},      {TKind::Noise, 200000},   {TKind::Photo, 9000},   {TKind::Photo, 1200000},
    {TKind::Runs, 65536},      {TKind::Runs, 400000},    {TKind::Text, 100000},  {TKind::Flat, 7500000},
};

// One decode of a code stream: each call's row (null on a coding error,
// and then the calls stop), how many of its bytes came from codes, and
// those bytes.
struct TCall {
  int32_t asked = 0;
  bool null = false;
  int64_t decoded = 0;
  Bytes bytes;
};

// Calls the decoder with the row lengths Lengths gives until Total bytes
// came back, a call gives fewer than asked, or a null.
template <typename NextLength>
std::vector<TCall> DecodeOurs(const Bytes& code, int64_t total, NextLength&& lengths) {
  std::vector<TCall> calls;
  TTIFFLZWDecodeHandle state;
  for (int64_t got = 0; got < total;) {
    const int32_t L = lengths();
    const uint8_t* row = TIFFLZWDecode(code.data(), static_cast<int64_t>(code.size()), L, state);
    TCall c{L, !row, TIFFLZWDecodedBytes(state), {}};
    if (row) c.bytes.assign(row, row + c.decoded);
    calls.push_back(std::move(c));
    if (!row || calls.back().decoded < L) break;
    got += L;
  }
  return calls;
}

std::vector<TCall> DecodeChain(const Bytes& code, int64_t total, int32_t L) {
  std::vector<TCall> calls;
  tifflzwtest::TChainDecoder chain(code.data(), static_cast<int64_t>(code.size()));
  for (int64_t got = 0; got < total;) {
    const uint8_t* row = chain.Row(L);
    TCall c{L, !row, row ? chain.Decoded() : 0, {}};
    if (row) c.bytes.assign(row, row + c.decoded);
    calls.push_back(std::move(c));
    if (!row || calls.back().decoded < L) break;
    got += L;
  }
  return calls;
}

Bytes Joined(const std::vector<TCall>& calls) {
  Bytes all;
  for (const TCall& c : calls) all.insert(all.end(), c.bytes.begin(), c.bytes.end());
  return all;
}

// Codes of the given widths packed most significant bit first; the last
// Cut bits left out.
Bytes Pack(const std::vector<std::pair<int32_t, int32_t>>& codes, int32_t cut = 0) {
  std::vector<bool> bits;
  for (auto [code, width] : codes)
    for (int32_t k = width - 1; k >= 0; --k) bits.push_back((code >> k) & 1);
  bits.resize(bits.size() - std::min<size_t>(bits.size(), static_cast<size_t>(cut)));
  Bytes out((bits.size() + 7) / 8);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

// Code sequences as a writer in trouble might make them, tracking the
// table and the code width as the decoder does: codes of the table, the
// code being defined, clear codes (sometimes twice, sometimes at a width's
// edge), codes not yet defined, the end code, a missing first clear code,
// long stretches without a clear code that fill the table, and data cut
// mid-code.
Bytes GeneratedCodes(std::mt19937& rng) {
  std::vector<std::pair<int32_t, int32_t>> codes;
  int32_t next = 258, width = 9;
  bool fresh = true;  // after a clear code: the next code defines nothing
  const auto grow = [&] {
    if (next < 4097) ++next;
    width = next >= 2047 ? 12 : next >= 1023 ? 11 : next >= 511 ? 10 : 9;
  };
  const uint32_t clear_per_mille = rng() % 3 == 0 ? 0 : 1 + rng() % 20;
  const uint32_t defined_per_mille = rng() % 2 ? 50 : 400;
  const int32_t count = 1 + static_cast<int32_t>(rng() % (rng() % 2 ? 600 : 6000));
  if (rng() % 8) codes.push_back({256, 9});
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t roll = rng() % 1000;
    int32_t code;
    if (roll < clear_per_mille || (clear_per_mille && next >= 4094 && rng() % 4 == 0)) {
      codes.push_back({256, width});
      if (rng() % 8 == 0) codes.push_back({256, 9});
      next = 258;
      width = 9;
      fresh = true;
      continue;
    }
    if (roll == 999) code = 257;
    else if (roll == 998) code = next + 1 + static_cast<int32_t>(rng() % 5);  // not yet defined
    else if (!fresh && roll < clear_per_mille + defined_per_mille) code = next;
    else if (fresh || rng() % 3 == 0) code = static_cast<int32_t>(rng() % 256);
    else code = 258 + static_cast<int32_t>(rng() % static_cast<uint32_t>(std::max(1, next - 258)));
    code = std::min(code, (1 << width) - 1);
    codes.push_back({code, width});
    if (!fresh) grow();
    fresh = false;
  }
  if (rng() % 2) codes.push_back({257, width});
  return Pack(codes, rng() % 4 == 0 ? static_cast<int32_t>(rng() % 12) : 0);
}

// One of the ways a strip is damaged.
Bytes Damaged(Bytes code, std::mt19937& rng) {
  if (code.empty()) return code;
  const auto at = [&] { return static_cast<std::ptrdiff_t>(rng() % code.size()); };
  switch (rng() % 5) {
    case 0:  // bytes changed
      for (uint32_t k = 1 + rng() % 4; k > 0; --k) code[static_cast<size_t>(at())] = static_cast<uint8_t>(rng());
      break;
    case 1:  // one bit flipped
      code[static_cast<size_t>(at())] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
    case 2:  // cut short
      code.resize(static_cast<size_t>(at()));
      break;
    case 3: {  // bytes lost
      const std::ptrdiff_t from = at();
      code.erase(code.begin() + from, code.begin() + std::min<std::ptrdiff_t>(from + 1 + rng() % 9, static_cast<std::ptrdiff_t>(code.size())));
      break;
    }
    default:  // bytes of other data in the middle
      code.insert(code.begin() + at(), 1 + rng() % 9, static_cast<uint8_t>(rng()));
      break;
  }
  return code;
}

// Decodes Code at rows of L bytes with both decoders and expects the same
// calls; true when they gave up.
bool SameAsChain(const Bytes& code, int64_t total, int32_t L, const std::string& what) {
  const std::vector<TCall> chain = DecodeChain(code, total, L);
  const std::vector<TCall> ours = DecodeOurs(code, total, [L] { return L; });
  EXPECT_EQ(ours.size(), chain.size()) << what;
  for (size_t i = 0; i < std::min(ours.size(), chain.size()); ++i) {
    EXPECT_EQ(ours[i].null, chain[i].null) << what << " call " << i;
    EXPECT_EQ(ours[i].decoded, chain[i].decoded) << what << " call " << i;
    if (ours[i].bytes != chain[i].bytes) {
      ADD_FAILURE() << what << " call " << i << ": other bytes";
      break;
    }
  }
  return !chain.empty() && chain.back().null;
}

}  // namespace

TEST(TiffLzwDecoder, LibtiffStripsDecodeToTheirContentAtAnyRowLengths) {
  std::mt19937 rng(2024);
  for (const TCase& c : kSoundCases) {
    const Bytes content = Content(c.kind, c.size, rng);
    const std::string what = "kind " + std::to_string(static_cast<int>(c.kind)) + " size " + std::to_string(c.size);
    for (const Bytes& code : {LibtiffCode(content), OurCode(content)}) {
      const auto n = static_cast<int64_t>(content.size());
      // One length a strip, the row of a page; lengths changing at every
      // call (none at times); rows of one byte.
      const int32_t fixed = 1 + static_cast<int32_t>(rng() % 20000);
      std::vector<std::vector<TCall>> runs = {DecodeOurs(code, n + fixed, [&] { return fixed; }),
                                              DecodeOurs(code, n + 5000, [&] { return static_cast<int32_t>(rng() % 5000); })};
      if (n <= 70000) runs.push_back(DecodeOurs(code, n + 1, [] { return 1; }));
      for (const std::vector<TCall>& calls : runs) {
        ASSERT_FALSE(calls.empty()) << what;
        EXPECT_FALSE(calls.back().null) << what;
        EXPECT_EQ(Joined(calls), content) << what;
        // Every call but the last was given its whole row.
        for (size_t i = 0; i + 1 < calls.size(); ++i) EXPECT_EQ(calls[i].decoded, calls[i].asked) << what;
      }
      // Rows of one length give the chain decoder's rows.
      EXPECT_FALSE(SameAsChain(code, n + fixed, fixed, what));
    }
  }
}

TEST(TiffLzwDecoder, DamagedStripsGiveUpWhereTheChainDecoderDid) {
  std::mt19937 rng(77);
  std::vector<Bytes> sound;
  for (TKind kind : {TKind::Flat, TKind::Noise, TKind::Photo, TKind::Runs, TKind::Text, TKind::Ramp})
    for (size_t n : {size_t{1}, size_t{700}, size_t{60000}}) {
      const Bytes content = Content(kind, n, rng);
      sound.push_back(LibtiffCode(content));
      sound.push_back(OurCode(content));
    }
  int gave_up = 0, ran_out = 0;
  for (int i = 0; i < 3000; ++i) {
    const Bytes code = Damaged(sound[rng() % sound.size()], rng);
    const auto L = static_cast<int32_t>(1 + rng() % (rng() % 2 ? 50 : 9000));
    (SameAsChain(code, 200000, L, "case " + std::to_string(i)) ? gave_up : ran_out)++;
  }
  // Both ends were met many times.
  EXPECT_GT(gave_up, 500);
  EXPECT_GT(ran_out, 500);
}

TEST(TiffLzwDecoder, GeneratedCodeSequencesGiveTheChainDecodersRows) {
  std::mt19937 rng(4099);
  int gave_up = 0, ran_out = 0;
  for (int i = 0; i < 3000; ++i) {
    const Bytes code = GeneratedCodes(rng);
    const auto L = static_cast<int32_t>(rng() % 3 == 0 ? 1 + rng() % 16 : 1 + rng() % 5000);
    (SameAsChain(code, int64_t{L} * 20000, L, "sequence " + std::to_string(i)) ? gave_up : ran_out)++;
  }
  EXPECT_GT(gave_up, 300);
  EXPECT_GT(ran_out, 300);
}

// Small code streams with their known rows: each call's decoded bytes as
// text, "null" where it gives up.
TEST(TiffLzwDecoder, KnownSequences) {
  struct TKnown {
    const char* what;
    std::vector<std::pair<int32_t, int32_t>> codes;
    int32_t cut, L, calls;
    std::vector<std::string> rows;
  };
  const std::vector<TKnown> known = {
      {"the code being defined", {{256, 9}, {'A', 9}, {258, 9}, {259, 9}, {257, 9}}, 0, 4, 3, {"AAAA", "AA", ""}},
      {"no first clear code", {{'A', 9}, {'B', 9}, {258, 9}, {257, 9}}, 0, 3, 2, {"ABA", "B"}},
      {"clear codes in a row", {{256, 9}, {256, 9}, {256, 9}, {'x', 9}, {257, 9}}, 0, 2, 1, {"x"}},
      {"a string over two rows", {{256, 9}, {'a', 9}, {'b', 9}, {258, 9}, {258, 9}, {257, 9}}, 0, 3, 3,
       {"aba", "bab", ""}},
      {"end code mid-row, data after it", {{256, 9}, {'q', 9}, {257, 9}, {'r', 9}}, 0, 5, 2, {"q", ""}},
      {"a code not yet defined", {{256, 9}, {'A', 9}, {'B', 9}, {300, 9}}, 0, 1, 3, {"A", "B", "null"}},
      {"the clear code's follower undefined", {{256, 9}, {'A', 9}, {256, 9}, {258, 9}}, 0, 1, 2, {"A", "null"}},
      // 36 bits in 5 bytes, but for the last 8: 'C' has 5 of its 9 bits.
      {"data ending mid-code", {{256, 9}, {'A', 9}, {'B', 9}, {'C', 9}}, 8, 2, 2, {"AB", ""}},
      {"the end code cut", {{256, 9}, {'A', 9}, {257, 9}}, 4, 2, 1, {"A"}},
      {"after giving up, nothing more", {{256, 9}, {300, 9}, {'A', 9}}, 0, 1, 3, {"null", "null", "null"}},
  };
  for (const TKnown& k : known) {
    const Bytes code = Pack(k.codes, k.cut);
    TTIFFLZWDecodeHandle state;
    std::vector<std::string> rows;
    for (int32_t i = 0; i < k.calls; ++i) {
      const uint8_t* row = TIFFLZWDecode(code.data(), static_cast<int64_t>(code.size()), k.L, state);
      rows.push_back(row ? std::string(row, row + TIFFLZWDecodedBytes(state)) : "null");
    }
    EXPECT_EQ(rows, k.rows) << k.what;
  }
}

// The longest strings without a clear code: after the clear code and 'A',
// codes 258 to 4095 each the code being defined (each string one 'A'
// longer), then 4095 twice; the second finds the table full. Rows of any
// length give the 7.4 MB of 'A's before it, and the decoder's largest
// block stays within twice that whatever the row length.
TEST(TiffLzwDecoder, TheLongestStringsStayWithinBoundedMemory) {
  std::vector<std::pair<int32_t, int32_t>> codes = {{256, 9}, {'A', 9}};
  int64_t total = 1;
  for (int32_t code = 258; code <= 4095; ++code) {
    codes.push_back({code, code >= 2047 ? 12 : code >= 1023 ? 11 : code >= 511 ? 10 : 9});
    total += code - 256;
  }
  codes.push_back({4095, 12});
  codes.push_back({4095, 12});
  total += 3839;
  const Bytes code = Pack(codes);
  const bool hooked = test_memory::HookInstalled();
  for (const int32_t L : {1, 7, 4096, 1 << 20}) {
    if (hooked) test_memory::ResetLargestBlock();
    TTIFFLZWDecodeHandle state;
    int64_t got = 0, other = 0;
    const uint8_t* row;
    while ((row = TIFFLZWDecode(code.data(), static_cast<int64_t>(code.size()), L, state))) {
      const int64_t n = TIFFLZWDecodedBytes(state);
      other += std::count_if(row, row + n, [](uint8_t b) { return b != 'A'; });
      got += n;
      if (n < L) break;
    }
    EXPECT_EQ(row, nullptr) << L;
    EXPECT_EQ(got, total / L * L) << L;
    EXPECT_EQ(other, 0) << L;
    if (hooked) {
      EXPECT_LT(test_memory::LargestBlock().load(), size_t{2 * 7500000} + 3 * size_t(L)) << L;
    }
  }
  EXPECT_TRUE(SameAsChain(code, total + 4096, 4096, "the longest strings"));
}
