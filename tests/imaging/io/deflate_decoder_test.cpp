// Our deflate decoder against zlib's inflate, the judge throughout: streams
// zlib made of every level, strategy and window, with flush points, of
// bytes of every kind and up to megabytes, fed in pieces of random sizes
// (a byte at a time up to the whole) into rooms of random sizes scattered
// over a buffer (a ring's slices: nothing before a room is the output
// before it), give zlib's bytes and use the input zlib uses; damaged and
// cut streams give zlib's verdict and the bytes zlib makes before it; and
// hand-made streams of every fault and every edge of the format give their
// known answers, which zlib gives too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imaging/io/DeflateDecoder.h"
#include "tests/imaging/io/DeflateTestSupport.h"

namespace {

using namespace deflate_test;
using TStatus = TDeflateDecoder::TStatus;

// Decodes In through Decoder fed at most MostIn bytes a call into rooms of
// at most MostRoom bytes, each at a random place in a buffer of garbage.
TOutcome Ours(TDeflateDecoder& Decoder, const std::vector<uint8_t>& In, size_t MostIn, size_t MostRoom,
              std::mt19937& rng) {
  TOutcome o;
  MostRoom = std::min<size_t>(MostRoom, size_t{1} << 23);
  std::vector<uint8_t> scratch(2 * MostRoom + 64);
  size_t fed = 0;
  for (int idle = 0; idle < 3;) {
    const auto piece = static_cast<int64_t>(std::min<size_t>(In.size() - fed, 1 + rng() % MostIn));
    const size_t room = rng() % 8 == 0 ? 0 : 1 + rng() % MostRoom;
    uint8_t* const at = scratch.data() + rng() % (scratch.size() - room + 1);
    std::memset(at, static_cast<int>(rng()), room);
    const uint8_t* in = In.data() + fed;
    int64_t in_left = piece, out_left = static_cast<int64_t>(room);
    uint8_t* out = at;
    const TStatus s = Decoder.Decode(in, in_left, out, out_left);
    EXPECT_EQ(in - (In.data() + fed), piece - in_left);
    EXPECT_EQ(out - at, static_cast<int64_t>(room) - out_left);
    fed = static_cast<size_t>(in - In.data());
    o.out.insert(o.out.end(), at, out);
    if (s != TStatus::More) {
      o.verdict = s == TStatus::End ? TVerdict::End : TVerdict::Corrupt;
      o.used = fed;
      return o;
    }
    // Nothing made of the whole input into a room: no more will come.
    idle = fed == In.size() && out == at && room > 0 ? idle + 1 : 0;
  }
  return o;
}

TOutcome Ours(const std::vector<uint8_t>& In, size_t MostIn, size_t MostRoom, std::mt19937& rng) {
  TDeflateDecoder decoder;
  return Ours(decoder, In, MostIn, MostRoom, rng);
}

// Ours as zlib: the same verdict and bytes, and, where the data end, the
// same input used.
void ExpectAsZlib(const std::vector<uint8_t>& In, const TOutcome& Ours, const std::string& What) {
  const TOutcome z = ZlibInflated(In);
  ASSERT_EQ(static_cast<int>(Ours.verdict), static_cast<int>(z.verdict)) << What;
  ASSERT_EQ(Ours.out.size(), z.out.size()) << What;
  ASSERT_TRUE(Ours.out == z.out) << What;
  if (z.verdict == TVerdict::End) {
    ASSERT_EQ(Ours.used, z.used) << What;
  }
}

const size_t kPieces[] = {1, 3, 300, 65536, size_t{1} << 30};

}  // namespace

TEST(DeflateDecoder, StreamsOfEveryCodingDecodeAsZlibInAnySlices) {
  std::mt19937 rng(1951);
  const int kStrategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (int k = 0; k < 160; ++k) {
    const int level = static_cast<int>(rng() % 10), strategy = kStrategies[rng() % 5];
    const int window = 9 + static_cast<int>(rng() % 7);
    const auto kind = static_cast<TKind>(rng() % static_cast<int>(TKind::Count));
    const bool big = k % 40 == 0;
    // Megabytes in pieces of 300 bytes and more; up to 40 KB in smaller.
    const size_t most_in = kPieces[big ? 2 + rng() % 3 : rng() % 5];
    const size_t most_room = kPieces[big ? 2 + rng() % 3 : rng() % 5];
    const size_t n = big          ? (size_t{3} << 20) + rng() % 1000
                     : k % 7 == 0 ? rng() % 2
                                  : rng() % (std::min(most_in, most_room) < 300 ? 40000 : 400000);
    const bool flushes = rng() % 2;
    const std::string what = "case " + std::to_string(k) + ": level " + std::to_string(level) + ", strategy " +
                             std::to_string(strategy) + ", window " + std::to_string(window) + ", kind " +
                             std::to_string(static_cast<int>(kind)) + ", " + std::to_string(n) + " bytes, pieces " +
                             std::to_string(most_in) + ", rooms " + std::to_string(most_room);
    const std::vector<uint8_t> raw = Sample(kind, n, rng);
    std::vector<uint8_t> stream = RawDeflated(raw, level, strategy, window, flushes, rng);
    // Bytes after the data are left to the caller.
    stream.insert(stream.end(), {0xA5, 0x5A, 7, 7, 7, 7, 7, 7, 7, 7});
    const TOutcome o = Ours(stream, most_in, most_room, rng);
    ASSERT_EQ(static_cast<int>(o.verdict), static_cast<int>(TVerdict::End)) << what;
    ASSERT_TRUE(o.out == raw) << what;
    ASSERT_EQ(o.used, stream.size() - 10) << what;
    ExpectAsZlib(stream, o, what);
  }
}

// Damage anywhere: bytes changed at random places, and streams cut at every
// byte. A restarted decoder reads each as a new one would.
TEST(DeflateDecoder, DamagedAndCutStreamsGiveZlibsVerdictAndBytes) {
  std::mt19937 rng(1952);
  TDeflateDecoder kept;
  for (int k = 0; k < 400; ++k) {
    const auto kind = static_cast<TKind>(rng() % static_cast<int>(TKind::Count));
    const std::vector<uint8_t> raw = Sample(kind, rng() % 20000, rng);
    const int strategy = k % 5 == 0 ? Z_FIXED : k % 5 == 1 ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    std::vector<uint8_t> stream = RawDeflated(raw, static_cast<int>(rng() % 10), strategy, 15, rng() % 2, rng);
    if (stream.empty()) continue;
    const int changes = 1 + static_cast<int>(rng() % 3);
    for (int c = 0; c < changes; ++c) {
      // Mostly near the start, where the block headers and tables are.
      const size_t at = rng() % 2 ? rng() % std::min<size_t>(stream.size(), 64) : rng() % stream.size();
      stream[at] = rng() % 2 ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(stream[at] ^ (1 << rng() % 8));
    }
    const size_t most_in = kPieces[rng() % 5], most_room = kPieces[rng() % 4];
    kept.Restart();
    ExpectAsZlib(stream, Ours(kept, stream, most_in, most_room, rng), "damage " + std::to_string(k));
  }
  for (int k = 0; k < 6; ++k) {
    const std::vector<uint8_t> raw = Sample(static_cast<TKind>(k), 3000, rng);
    const std::vector<uint8_t> stream =
        RawDeflated(raw, 1 + k, k % 2 ? Z_FIXED : Z_DEFAULT_STRATEGY, 15, k > 2, rng);
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      const std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      kept.Restart();
      ExpectAsZlib(part, Ours(kept, part, kPieces[cut % 4], kPieces[cut % 3], rng),
                   "cut " + std::to_string(k) + " at " + std::to_string(cut));
    }
  }
}

namespace {

// A dynamic block's header: its code lengths, each written in a code-length
// code where 0-15 have four bits each.
TBits& DynamicHeader(TBits& B, bool Last, const std::vector<int>& Literals, const std::vector<int>& Distances) {
  B.Put(Last, 1).Put(2, 2);
  B.Put(static_cast<uint32_t>(Literals.size() - 257), 5).Put(static_cast<uint32_t>(Distances.size() - 1), 5);
  B.Put(19 - 4, 4);
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) B.Put(symbol < 16 ? 4 : 0, 3);
  for (const int l : Literals) B.Code(static_cast<uint32_t>(l), 4);
  for (const int l : Distances) B.Code(static_cast<uint32_t>(l), 4);
  return B;
}

// Lengths for symbols 0 .. N - 1, those named set.
std::vector<int> Lengths(size_t N, const std::vector<std::pair<int, int>>& Set) {
  std::vector<int> v(N, 0);
  for (const auto& [symbol, length] : Set) v[static_cast<size_t>(symbol)] = length;
  return v;
}

// A symbol of a code of these lengths.
TBits& Symbol(TBits& B, const std::vector<int>& Lengths, int Sym) {
  return B.Code(CanonicalCodes(Lengths)[static_cast<size_t>(Sym)], Lengths[static_cast<size_t>(Sym)]);
}

// A dynamic block's header of Literals and Distances codes in the code-length
// code of CodeLengths (19 lengths, by symbol): then Symbols, each a
// code-length symbol and its extra bits.
TBits& Header(TBits& B, bool Last, int Literals, int Distances, const std::vector<int>& CodeLengths,
              const std::vector<std::pair<int, int>>& Symbols) {
  B.Put(Last, 1).Put(2, 2).Put(static_cast<uint32_t>(Literals - 257), 5).Put(static_cast<uint32_t>(Distances - 1), 5);
  B.Put(19 - 4, 4);
  const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (const int symbol : order) B.Put(static_cast<uint32_t>(CodeLengths[static_cast<size_t>(symbol)]), 3);
  for (const auto& [symbol, extra] : Symbols) {
    Symbol(B, CodeLengths, symbol);
    if (symbol >= 16) B.Put(static_cast<uint32_t>(extra), symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
  }
  return B;
}

// A header of 257 and 1 codes, in a code-length code of 16, 17 and 18 of
// two bits and the lengths 0 and 8 of three, to its Symbols.
std::vector<uint8_t> RepeatHeader(const std::vector<std::pair<int, int>>& Symbols) {
  TBits b;
  return Header(b, true, 257, 1, Lengths(19, {{16, 2}, {17, 2}, {18, 2}, {0, 3}, {8, 3}}), Symbols).Done();
}

struct THandMade {
  const char* what;
  std::vector<uint8_t> stream;
  TVerdict verdict;
  std::vector<uint8_t> out;
};

std::vector<uint8_t> Repeated(uint8_t Byte, size_t N) { return std::vector<uint8_t>(N, Byte); }

std::vector<uint8_t> Counting(size_t N) {
  std::vector<uint8_t> v(N);
  for (size_t i = 0; i < N; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

std::vector<THandMade> HandMadeStreams() {
  std::vector<THandMade> t;
  const auto fixed = [](bool Last) {
    TBits b;
    b.Put(Last, 1).Put(1, 2);
    return b;
  };
  {
    TBits b;
    t.push_back({"block type 3", b.Put(1, 1).Put(3, 2).Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    b.Put(1, 1).Put(0, 2).Bytes({5, 0, 0xFA, 0xFE, 1, 2, 3, 4, 5});
    t.push_back({"stored length and complement disagree", b.Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    t.push_back({"empty stored block", b.Put(1, 1).Put(0, 2).Bytes({0, 0, 0xFF, 0xFF}).Done(), TVerdict::End, {}});
  }
  {
    TBits b;
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0, 0};
    const std::vector<uint8_t> data = Counting(65535);
    bytes.insert(bytes.end(), data.begin(), data.end());
    b.Put(0, 1).Put(0, 2).Bytes(bytes).Put(1, 1).Put(1, 2);
    FixedSymbol(b, 256);
    t.push_back({"stored block of 65535 bytes", b.Done(), TVerdict::End, data});
  }
  {
    TBits b = fixed(true);
    t.push_back({"a block of only its end", FixedSymbol(b, 256).Done(), TVerdict::End, {}});
  }
  {
    TBits b = fixed(true);
    FixedSymbol(b, 'x');
    FixedSymbol(FixedMatch(b, 258, 1), 256);
    t.push_back({"length 258 at distance 1", b.Done(), TVerdict::End, Repeated('x', 259)});
  }
  {
    TBits b;
    std::vector<uint8_t> bytes = {0x00, 0x80, 0xFF, 0x7F};
    const std::vector<uint8_t> data = Counting(32768);
    bytes.insert(bytes.end(), data.begin(), data.end());
    b.Put(0, 1).Put(0, 2).Bytes(bytes).Put(1, 1).Put(1, 2);
    FixedSymbol(FixedMatch(b, 4, 32768), 256);
    std::vector<uint8_t> out = data;
    out.insert(out.end(), data.begin(), data.begin() + 4);
    t.push_back({"distance 32768", b.Done(), TVerdict::End, out});
  }
  {
    TBits b = fixed(true);
    FixedSymbol(FixedSymbol(b, 'a'), 'b');
    FixedSymbol(FixedMatch(b, 3, 3), 256);
    t.push_back({"a distance before the first byte", b.Done(), TVerdict::Corrupt, {'a', 'b'}});
  }
  for (const int sym : {286, 287}) {
    TBits b = fixed(true);
    FixedSymbol(FixedSymbol(b, 'a'), sym);
    FixedSymbol(b, 256);
    t.push_back({sym == 286 ? "literal/length 286" : "literal/length 287", b.Done(), TVerdict::Corrupt, {'a'}});
  }
  for (const int sym : {30, 31}) {
    TBits b = fixed(true);
    FixedSymbol(FixedSymbol(b, 'a'), 257).Code(static_cast<uint32_t>(sym), 5);
    FixedSymbol(b, 256);
    t.push_back({sym == 30 ? "distance 30" : "distance 31", b.Done(), TVerdict::Corrupt, {'a'}});
  }
  {
    TBits b = fixed(false);
    FixedSymbol(FixedSymbol(b, 'a'), 256);
    t.push_back({"a block not the last, and nothing after it", b.Done(), TVerdict::More, {'a'}});
  }
  {
    TBits b;
    b.Put(1, 1).Put(2, 2).Put(30, 5).Put(0, 5).Put(0, 4);
    t.push_back({"287 literal/length codes", b.Put(0, 12).Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    b.Put(1, 1).Put(2, 2).Put(0, 5).Put(30, 5).Put(0, 4);
    t.push_back({"31 distance codes", b.Put(0, 12).Done(), TVerdict::Corrupt, {}});
  }
  // Code-length codes: four of one bit (over-subscribed), one of one bit
  // (incomplete), none (zlib reads each length as 0 in one bit, and then
  // finds no end-of-block code).
  for (const int ones : {4, 1, 0}) {
    TBits b;
    b.Put(1, 1).Put(2, 2).Put(0, 5).Put(0, 5).Put(0, 4);
    for (int i = 0; i < 4; ++i) b.Put(i < ones ? 1 : 0, 3);
    b.Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32).Put(0, 32);
    t.push_back({ones == 4 ? "code-length code over-subscribed" : ones == 1 ? "code-length code incomplete"
                                                                            : "code-length code of no codes",
                 b.Done(), TVerdict::Corrupt, {}});
  }
  t.push_back({"a repeat with no length before it", RepeatHeader({{16, 0}}), TVerdict::Corrupt, {}});
  t.push_back(
      {"a repeat past the lengths' count", RepeatHeader({{18, 127}, {18, 127}, {18, 0}}), TVerdict::Corrupt, {}});
  {
    // Literal/length codes 0 and 256 of one bit each, then zeros from the
    // unused length codes 257-259 on into the first distance code, and one
    // distance code of one bit.
    const std::vector<int> lit = Lengths(260, {{0, 1}, {256, 1}});
    TBits b;
    Header(b, true, 260, 2, Lengths(19, {{1, 2}, {17, 2}, {18, 1}}),
           {{1, 0}, {18, 127}, {18, 106}, {1, 0}, {17, 1}, {1, 0}});
    Symbol(Symbol(b, lit, 0), lit, 0);
    Symbol(b, lit, 256);
    t.push_back({"a repeat of zeros from the literal/length codes into the distance codes", b.Done(), TVerdict::End,
                 {0, 0}});
  }
  {
    TBits b;
    DynamicHeader(b, true, Lengths(257, {{'a', 1}, {'b', 1}}), Lengths(1, {{0, 1}}));
    t.push_back({"no end-of-block code", b.Put(0, 16).Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    DynamicHeader(b, true, Lengths(257, {{'a', 1}, {'b', 1}, {256, 1}}), Lengths(1, {{0, 1}}));
    t.push_back({"literal/length code over-subscribed", b.Put(0, 16).Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    DynamicHeader(b, true, Lengths(257, {{'a', 2}, {256, 2}}), Lengths(1, {{0, 1}}));
    t.push_back({"literal/length code incomplete", b.Put(0, 16).Done(), TVerdict::Corrupt, {}});
  }
  {
    // A single code of one bit, and none of distances: taken; its other
    // bit is no code.
    const std::vector<int> lit = Lengths(257, {{256, 1}});
    TBits b;
    DynamicHeader(b, false, lit, Lengths(1, {}));
    Symbol(b, lit, 256);
    DynamicHeader(b, true, lit, Lengths(1, {}));
    t.push_back({"a code of one code of one bit, and its other bit", b.Put(1, 1).Done(), TVerdict::Corrupt, {}});
  }
  {
    const std::vector<int> lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
    TBits b;
    DynamicHeader(b, true, lit, Lengths(1, {}));
    Symbol(Symbol(b, lit, 'a'), lit, 'a');
    Symbol(Symbol(b, lit, 257), lit, 256);
    t.push_back({"a length where there are no distances", b.Done(), TVerdict::Corrupt, {'a', 'a'}});
  }
  {
    const std::vector<int> lit = Lengths(258, {{'a', 1}, {256, 2}, {257, 2}});
    const std::vector<int> dist = Lengths(1, {{0, 1}});
    TBits b;
    DynamicHeader(b, true, lit, dist);
    Symbol(b, lit, 'a');
    Symbol(Symbol(b, lit, 257), dist, 0);
    Symbol(Symbol(b, lit, 257), dist, 0);
    Symbol(b, lit, 257).Put(1, 1);
    t.push_back({"a distance code of one code of one bit, and its other bit", b.Done(), TVerdict::Corrupt,
                 Repeated('a', 7)});
  }
  {
    TBits b;
    DynamicHeader(b, true, Lengths(257, {{'a', 1}, {256, 1}}), Lengths(2, {{0, 2}, {1, 2}}));
    t.push_back({"distance code incomplete", b.Put(0, 16).Done(), TVerdict::Corrupt, {}});
  }
  {
    TBits b;
    DynamicHeader(b, true, Lengths(257, {{'a', 1}, {256, 1}}), Lengths(3, {{0, 1}, {1, 1}, {2, 1}}));
    t.push_back({"distance code over-subscribed", b.Put(0, 16).Done(), TVerdict::Corrupt, {}});
  }
  return t;
}

}  // namespace

// Every fault and edge: its known answer, zlib's too; and cut at every
// bit's byte, zlib's verdict and bytes.
TEST(DeflateDecoder, HandMadeStreamsGiveTheirAnswersAsZlibDoes) {
  std::mt19937 rng(1953);
  for (const THandMade& h : HandMadeStreams()) {
    for (const size_t most : {size_t{1}, size_t{2}, size_t{5}, size_t{1} << 20}) {
      const TOutcome o = Ours(h.stream, most, most, rng);
      EXPECT_EQ(static_cast<int>(o.verdict), static_cast<int>(h.verdict)) << h.what << ", pieces of " << most;
      EXPECT_TRUE(o.out == h.out) << h.what << ", pieces of " << most << ": " << o.out.size() << " bytes";
      ExpectAsZlib(h.stream, o, h.what);
    }
    const size_t cuts = std::min<size_t>(h.stream.size(), 300);
    for (size_t cut = 0; cut < cuts; ++cut) {
      const std::vector<uint8_t> part(h.stream.begin(), h.stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ExpectAsZlib(part, Ours(part, 1 + cut % 3, 1 + cut % 5, rng),
                   std::string(h.what) + " cut at " + std::to_string(cut));
    }
  }
}

// The bytes after the data: those the decoder took in with the last block's
// end given first, then the input's; a call that fills its room hands back
// the input it took in and did not use.
TEST(DeflateDecoder, TheBytesAfterTheDataAreTheCallers) {
  std::mt19937 rng(1954);
  const std::vector<uint8_t> raw = Sample(TKind::Text, 5000, rng);
  std::vector<uint8_t> stream = RawDeflated(raw, 6, Z_DEFAULT_STRATEGY, 15, false, rng);
  const size_t data = stream.size();
  stream.insert(stream.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20});
  for (const int64_t room : {int64_t{1}, int64_t{100}, int64_t{4999}, int64_t{5000}, int64_t{1} << 20}) {
    TDeflateDecoder d;
    std::vector<uint8_t> out(raw.size() + 1000);
    const uint8_t* in = stream.data();
    int64_t in_left = static_cast<int64_t>(stream.size());
    uint8_t* o = out.data();
    TStatus s = TStatus::More;
    while (s == TStatus::More) {
      int64_t r = std::min<int64_t>(room, out.data() + out.size() - o);
      uint8_t* const before = o;
      s = d.Decode(in, in_left, o, r);
      // A filled room: the input not used is the caller's again.
      if (s == TStatus::More && o - before == std::min<int64_t>(room, out.data() + out.size() - before)) {
        ASSERT_LE(static_cast<size_t>(in - stream.data()), data) << room;
      }
    }
    ASSERT_EQ(s, TStatus::End) << room;
    ASSERT_EQ(static_cast<size_t>(o - out.data()), raw.size());
    ASSERT_EQ(d.TotalOut(), raw.size());
    uint8_t after[4] = {};
    ASSERT_EQ(d.TakeFollowing(in, in_left, after, 4), 4) << room;
    EXPECT_EQ(after[0], 1);
    EXPECT_EQ(after[3], 4);
    EXPECT_EQ(in_left, 16);
    // Once ended, it stays so.
    int64_t more_room = 10;
    EXPECT_EQ(d.Decode(in, in_left, o, more_room), TStatus::End);
  }
}
