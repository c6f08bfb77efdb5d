// The streaming inflater: zlib streams of every coding zlib writes (stored,
// fixed and dynamic blocks, every level and strategy, windows of 512 bytes
// to 32 KB) fed a random number of bytes at a time into rooms of random
// sizes give back exactly what was deflated, through either engine, and
// leave the bytes after the stream as they are; damage never comes back as
// a sound stream, and either engine makes the same bytes of it with the
// same verdict; a window smaller than the output goes to zlib, which
// refuses what lies beyond it.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imaging/io/ZlibInflater.h"

namespace {

using TEngine = TZlibInflater::TEngine;
using TStatus = TZlibInflater::TStatus;

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& Raw, int Level, int Strategy, int Window) {
  z_stream z{};
  deflateInit2(&z, Level, Z_DEFLATED, Window, 8, Strategy);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(Raw.size())) + 64);
  z.next_in = const_cast<Bytef*>(Raw.data());
  z.avail_in = static_cast<uInt>(Raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Text-like bytes: runs, repeats from near and far, and noise.
std::vector<uint8_t> Sample(size_t N, std::mt19937& rng) {
  std::vector<uint8_t> v;
  while (v.size() < N) {
    const uint32_t kind = rng() % 4, len = 1 + rng() % 300;
    for (uint32_t i = 0; i < len && v.size() < N; ++i) {
      if (kind == 0) v.push_back(static_cast<uint8_t>(rng()));
      else if (kind == 1) v.push_back(static_cast<uint8_t>(len));
      else if (v.size() > 5000 && kind == 2) v.push_back(v[v.size() - 5000 + i % 100]);
      else v.push_back(v.empty() ? 0 : v[v.size() - 1 - rng() % std::min<size_t>(v.size(), 64)]);
    }
  }
  return v;
}

struct TResult {
  TStatus status = TStatus::More;
  std::vector<uint8_t> out;
  int64_t left = 0;  // input left after the end
  TEngine engine = TEngine::Fast;
};

// Feeds Stream a random number of bytes at a time into rooms of random
// sizes, up to Most bytes of input a call and of room.
TResult Inflate(const std::vector<uint8_t>& Stream, TEngine Engine, int64_t MostOut, int64_t Most, std::mt19937& rng) {
  TZlibInflater inflater(Engine, MostOut);
  TResult r;
  r.out.resize(static_cast<size_t>(MostOut) + 100000);
  uint8_t* out = r.out.data();
  const uint8_t* in = Stream.data();
  int64_t fed = 0;
  for (int calls = 0; calls < 10000000; ++calls) {
    int64_t in_left = std::min<int64_t>(static_cast<int64_t>(Stream.size()) - fed, 1 + rng() % Most);
    int64_t room = std::min<int64_t>(r.out.data() + r.out.size() - out, 1 + rng() % Most);
    const uint8_t* at = in + fed;
    const int64_t given = in_left;
    const uint8_t* const before = out;
    r.status = inflater.Inflate(at, in_left, out, room);
    fed += given - in_left;
    if (r.status != TStatus::More) break;
    // All input given, and all it made taken out.
    if (given == 0 && out == before) break;
  }
  r.out.resize(static_cast<size_t>(out - r.out.data()));
  r.left = static_cast<int64_t>(Stream.size()) - fed;
  r.engine = inflater.Engine();
  return r;
}

}  // namespace

TEST(ZlibInflater, EveryCodingInflatesInSlicesOfAnySize) {
  std::mt19937 rng(1950);
  struct Coding {
    int level, strategy, window;
  };
  const Coding codings[] = {{0, Z_DEFAULT_STRATEGY, 15}, {1, Z_DEFAULT_STRATEGY, 15}, {6, Z_DEFAULT_STRATEGY, 15},
                            {9, Z_DEFAULT_STRATEGY, 15}, {6, Z_FIXED, 15},            {6, Z_HUFFMAN_ONLY, 15},
                            {6, Z_RLE, 15},              {6, Z_DEFAULT_STRATEGY, 9},  {9, Z_DEFAULT_STRATEGY, 12}};
  for (const Coding& c : codings)
    for (const size_t n : {size_t{0}, size_t{1}, size_t{300}, size_t{70000}, size_t{400000}})
      for (const TEngine engine : {TEngine::Fast, TEngine::Zlib})
        for (const int64_t most : {int64_t{1}, int64_t{17}, int64_t{4096}, int64_t{1} << 20}) {
          if (most == 1 && n > 70000) continue;
          SCOPED_TRACE(testing::Message() << "level " << c.level << ", strategy " << c.strategy << ", window "
                                          << c.window << ", " << n << " bytes, engine " << static_cast<int>(engine)
                                          << ", at most " << most << " a call");
          const std::vector<uint8_t> raw = Sample(n, rng);
          std::vector<uint8_t> stream = Deflated(raw, c.level, c.strategy, c.window);
          // Bytes after the stream are left where they are.
          stream.insert(stream.end(), {7, 7, 7});
          const TResult r = Inflate(stream, engine, static_cast<int64_t>(raw.size()), most, rng);
          ASSERT_EQ(r.status, TStatus::End);
          ASSERT_EQ(r.left, 3);
          ASSERT_TRUE(r.out == raw);
        }
}

// Damage anywhere in a stream: no engine gives End unless the bytes are
// the ones deflated (a flip that leaves them so: a bit after the last
// block's end, or an extra bit of a match that copies the same bytes from
// elsewhere), a wrong checksum is told apart, and both engines give the
// same verdict and make the same bytes before it.
TEST(ZlibInflater, DamageNeverPassesForASoundStream) {
  std::mt19937 rng(31), flips(32);
  const std::vector<uint8_t> raw = Sample(20000, rng);
  const std::vector<uint8_t> sound = Deflated(raw, 6, Z_DEFAULT_STRATEGY, 15);
  int ends = 0;
  for (size_t at = 0; at < sound.size(); ++at) {
    std::vector<uint8_t> f = sound;
    f[at] ^= static_cast<uint8_t>(1 << (flips() % 8));
    const TResult fast = Inflate(f, TEngine::Fast, static_cast<int64_t>(raw.size()), 1 << 12, rng);
    const TResult zlib = Inflate(f, TEngine::Zlib, static_cast<int64_t>(raw.size()), 1 << 12, rng);
    ASSERT_EQ(fast.status, zlib.status) << "flip at " << at;
    ASSERT_TRUE(fast.out == zlib.out) << "flip at " << at;
    if (fast.status == TStatus::End) {
      ASSERT_TRUE(fast.out == raw) << "flip at " << at;
      ++ends;
    }
    if (at >= sound.size() - 4) {
      EXPECT_EQ(fast.status, TStatus::ChecksumBad) << "flip at " << at;
    }
  }
  EXPECT_LE(ends, 16);
  // A header that is no zlib header.
  for (const std::vector<uint8_t>& header : {std::vector<uint8_t>{0x78, 0x9D}, std::vector<uint8_t>{0x77, 0x9C},
                                             std::vector<uint8_t>{0x88, 0x98}, std::vector<uint8_t>{0x78, 0xBB}}) {
    std::vector<uint8_t> f = sound;
    f[0] = header[0];
    f[1] = header[1];
    for (const TEngine engine : {TEngine::Fast, TEngine::Zlib})
      EXPECT_EQ(Inflate(f, engine, static_cast<int64_t>(raw.size()), 64, rng).status, TStatus::Corrupt)
          << int{header[0]} << " " << int{header[1]};
  }
}

// A header that asks for a preset dictionary: zlib reads the dictionary's
// four-byte identifier after it, then refuses the stream, and so does the
// fast engine; cut before the identifier's end, it waits for more.
TEST(ZlibInflater, AStreamAskingForADictionaryIsRefusedOnceItsIdentifierIsRead) {
  const std::vector<uint8_t> stream = {0x78, 0x20, 1, 2, 3, 4, 0x03, 0x00};
  for (const TEngine engine : {TEngine::Fast, TEngine::Zlib})
    for (size_t cut = 0; cut <= stream.size(); ++cut) {
      TZlibInflater inflater(engine, 100, TZlibInflater::TWindow::Widest);
      const uint8_t* in = stream.data();
      int64_t in_left = static_cast<int64_t>(cut), room = 100;
      uint8_t out[100];
      uint8_t* o = out;
      EXPECT_EQ(inflater.Inflate(in, in_left, o, room), cut < 6 ? TStatus::More : TStatus::Corrupt)
          << static_cast<int>(engine) << " " << cut;
    }
}

// A stream declaring a window of 512 bytes whose matches reach further:
// zlib refuses them, and the fast engine leaves such a stream to zlib. The
// same window over an output no longer than it stays with the fast engine.
TEST(ZlibInflater, ASmallWindowIsZlibsToJudge) {
  std::mt19937 rng(9);
  const std::vector<uint8_t> raw = Sample(40000, rng);
  std::vector<uint8_t> far = Deflated(raw, 9, Z_DEFAULT_STRATEGY, 15);
  far[0] = 0x18;  // a window of 2^9 bytes
  far[1] = static_cast<uint8_t>((far[1] & 0xE0) | (31 - ((0x18 * 256 + (far[1] & 0xE0)) % 31)) % 31);
  for (const TEngine engine : {TEngine::Fast, TEngine::Zlib}) {
    const TResult r = Inflate(far, engine, static_cast<int64_t>(raw.size()), 4096, rng);
    EXPECT_EQ(r.engine, TEngine::Zlib);
    EXPECT_EQ(r.status, TStatus::Corrupt);
  }
  const std::vector<uint8_t> small(raw.begin(), raw.begin() + 500);
  const std::vector<uint8_t> near = Deflated(small, 9, Z_DEFAULT_STRATEGY, 9);
  const TResult r = Inflate(near, TEngine::Fast, static_cast<int64_t>(small.size()), 4096, rng);
  EXPECT_EQ(r.status, TStatus::End);
  EXPECT_TRUE(r.out == small);
}

// libtiff's reading holds no stream to the window it declares: the same
// far matches read whole there, through either engine.
TEST(ZlibInflater, AtTheWidestWindowASmallOneIsNoFault) {
  std::mt19937 rng(9);
  const std::vector<uint8_t> raw = Sample(40000, rng);
  std::vector<uint8_t> far = Deflated(raw, 9, Z_DEFAULT_STRATEGY, 15);
  far[0] = 0x18;
  far[1] = static_cast<uint8_t>((far[1] & 0xE0) | (31 - ((0x18 * 256 + (far[1] & 0xE0)) % 31)) % 31);
  for (const TEngine engine : {TEngine::Fast, TEngine::Zlib}) {
    TZlibInflater inflater(engine, static_cast<int64_t>(raw.size()), TZlibInflater::TWindow::Widest);
    std::vector<uint8_t> out(raw.size());
    const uint8_t* in = far.data();
    int64_t in_left = static_cast<int64_t>(far.size()), room = static_cast<int64_t>(out.size());
    uint8_t* o = out.data();
    EXPECT_EQ(inflater.Inflate(in, in_left, o, room), TStatus::End);
    EXPECT_EQ(inflater.Engine(), engine);
    EXPECT_TRUE(out == raw);
  }
}

// One inflater set up once reads stream after stream, sound or not, each
// as a new one would, through the engine each asks for.
TEST(ZlibInflater, ARestartedInflaterReadsEachStreamAsANewOne) {
  std::mt19937 rng(17);
  TZlibInflater kept(TEngine::Fast, 1, TZlibInflater::TWindow::Widest);
  for (int k = 0; k < 60; ++k) {
    const std::vector<uint8_t> raw = Sample(1 + rng() % 30000, rng);
    std::vector<uint8_t> stream = Deflated(raw, static_cast<int>(rng() % 10), Z_DEFAULT_STRATEGY, 15);
    if (k % 3 == 0) stream[rng() % stream.size()] ^= 0x24;
    const TEngine engine = k % 2 ? TEngine::Fast : TEngine::Zlib;
    kept.Restart(engine, static_cast<int64_t>(raw.size()));
    TZlibInflater fresh(engine, static_cast<int64_t>(raw.size()), TZlibInflater::TWindow::Widest);
    std::vector<uint8_t> a(raw.size()), b(raw.size());
    const uint8_t *ia = stream.data(), *ib = stream.data();
    int64_t la = static_cast<int64_t>(stream.size()), lb = la, ra = static_cast<int64_t>(raw.size()), rb = ra;
    uint8_t *oa = a.data(), *ob = b.data();
    const TStatus sa = kept.Inflate(ia, la, oa, ra), sb = fresh.Inflate(ib, lb, ob, rb);
    ASSERT_EQ(sa, sb) << k;
    // The bytes made; the room past them is the engine's scratch.
    ASSERT_EQ(ra, rb) << k;
    const auto made = static_cast<std::ptrdiff_t>(raw.size()) - ra;
    ASSERT_TRUE(std::equal(a.begin(), a.begin() + made, b.begin())) << k;
    if (sa == TStatus::End) {
      ASSERT_TRUE(a == raw) << k;
    }
    if (k % 3 != 0) {
      ASSERT_EQ(sa, TStatus::End) << k;
    }
  }
}

TEST(ZlibInflater, TheChecksumOfChunksIsZlibsCrc32) {
  std::mt19937 rng(4);
  for (const size_t n : {size_t{0}, size_t{1}, size_t{9}, size_t{100000}}) {
    const std::vector<uint8_t> v = Sample(n, rng);
    const auto want = static_cast<uint32_t>(crc32(0, v.data(), static_cast<uInt>(v.size())));
    EXPECT_EQ(ZlibCrc32(0, v.data(), static_cast<int64_t>(v.size())), want);
    // In two pieces.
    const size_t half = n / 3;
    EXPECT_EQ(ZlibCrc32(ZlibCrc32(0, v.data(), static_cast<int64_t>(half)), v.data() + half,
                        static_cast<int64_t>(n - half)),
              want);
  }
}
