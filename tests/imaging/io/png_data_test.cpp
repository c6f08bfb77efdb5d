// PNG pixel data read through the streaming inflater: the data chunks'
// bytes inflated a slice at a time, the rows unfiltered and laid into the
// picture as they are published, on two threads or one. Pictures of every
// layout, depth and interlacing, sizes around the unfiltering's groups and
// the rows' padding, every filter, read as libpng reads them; slices and
// rings small enough that each side waits for the other; both engines; and
// damage, whose verdict is libpng's, with every row libpng gives kept (or
// more, each as the sound file has it).
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CodecTestSupport.h"
#include "PngTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PNGData.h"
#include "rtl/ByteOrder.h"
#include "rtl/TObject.h"
#include "rtl/TThreadPool.h"

using namespace codec;
using namespace pngtest;

namespace {

TOwned<TImagoIO> Load(const std::vector<uint8_t>& Png, bool Native = false) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->Params()->IsNativePixelFormat = Native;
  io->LoadFromBuffer(Png.data(), static_cast<int64_t>(Png.size()), ieftPNG);
  return io;
}

// Whether the bitmap's first Rows rows (and its alpha channel) hold the
// rows libpng gave: Raw through no transform (1-bit, or the bytes of a
// native picture), Transformed as blue, green, red (and alpha).
::testing::AssertionResult SameRows(TIEBitmap& b, const TShape& s, const TReference& Raw, const TReference& Transformed,
                                    int Rows) {
  const bool alpha = b.HasAlphaChannel();
  for (int y = 0; y < Rows; ++y) {
    const uint8_t* got = b.GetScanline(y);
    if (b.PixelFormat() != ieRGB24) {
      const size_t bytes = b.PixelFormat() == ieMono1 ? (static_cast<size_t>(s.w) + 7) / 8 : static_cast<size_t>(s.w);
      if (std::memcmp(got, Raw.rows[static_cast<size_t>(y)].data(), bytes) != 0)
        return ::testing::AssertionFailure() << "row " << y << " of format " << static_cast<int>(b.PixelFormat())
                                             << ": " << int{got[0]} << " beside " << int{Raw.rows[static_cast<size_t>(y)][0]};
      continue;
    }
    const std::vector<uint8_t>& want = Transformed.rows[static_cast<size_t>(y)];
    const size_t step = want.size() / static_cast<size_t>(s.w);
    const uint8_t* a = alpha ? b.GetAlphaChannel()->GetScanline(y) : nullptr;
    for (int x = 0; x < s.w; ++x) {
      const uint8_t* w = &want[static_cast<size_t>(x) * step];
      if (std::memcmp(got + 3 * x, w, 3) != 0) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
      if ((step == 4) != alpha) return ::testing::AssertionFailure() << "alpha " << alpha << " beside " << step;
      if (a && a[x] != w[3]) return ::testing::AssertionFailure() << "alpha of pixel " << x << "," << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// Reads the data chunks of Png, a picture of S, through Road into B (made
// for it, with alpha where S has it), as the reader does after the header.
TPNGDataOutcome ReadDataOf(const std::vector<uint8_t>& Png, const TShape& s, TIEBitmap& b, const TPNGDataRoad& Road) {
  b.Allocate(s.w, s.h, ieRGB24);
  if (s.colour & 4) b.AllocateAlphaChannel();
  TPNGPixels pixels;
  pixels.colour_type = s.colour;
  pixels.depth = s.depth;
  pixels.alpha = (s.colour & 4) != 0;
  const TPNGRowLayout layout(s.w, s.h, s.depth, SamplesOf(s.colour), s.interlaced);
  TIEMemStream stream(Png.data(), static_cast<int64_t>(Png.size()));
  Progress p;
  return ReadPNGData(&stream, 33 + 8, layout, pixels, &b, p.rec, Road);
}

// The whole rows of Stride bytes (at most Height) zlib makes of the first
// Bytes of a zlib stream, inflated at once.
int32_t RowsZlibMakes(const uint8_t* Data, size_t Bytes, int64_t Stride, int32_t Height) {
  std::vector<uint8_t> out(static_cast<size_t>(Stride * Height) + 64);
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<Bytef*>(Data);
  z.avail_in = static_cast<uInt>(Bytes);
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  inflate(&z, Z_SYNC_FLUSH);
  const auto rows = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(z.total_out) / Stride, Height));
  inflateEnd(&z);
  return rows;
}

// Whether a damaged load was flagged and kept at least AtLeast rows as
// sound, every one of them as the sound file's load has it.
::testing::AssertionResult KeptAtLeast(TImagoIO& Damaged, TImagoIO& Sound, int32_t AtLeast) {
  if (!Damaged.Aborted()) return ::testing::AssertionFailure() << "not flagged";
  if (Damaged.ValidRows() < AtLeast)
    return ::testing::AssertionFailure() << Damaged.ValidRows() << " rows kept of " << AtLeast << ": "
                                         << Damaged.AbortReason();
  TIEBitmap& got = *Damaged.IEBitmap();
  TIEBitmap& want = *Sound.IEBitmap();
  for (int32_t y = 0; y < Damaged.ValidRows(); ++y)
    for (int32_t x = 0; x < want.Width(); ++x)
      if (got.GetPixelRGB(x, y) != want.GetPixelRGB(x, y)) return ::testing::AssertionFailure() << "pixel " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// Nothing after each row's pixels is left of what the memory held before:
// the padding of every row is zero.
::testing::AssertionResult NothingBesideTheRows(TIEBitmap& b) {
  const int64_t pixels = (int64_t{b.Width()} * b.BitCount() + 7) / 8;
  for (int32_t y = 0; y < b.Height(); ++y) {
    const uint8_t* row = b.GetScanline(y);
    for (int64_t at = pixels; at < b.RowLen(); ++at)
      if (row[at] != 0) return ::testing::AssertionFailure() << "byte " << at << " of row " << y;
  }
  return ::testing::AssertionSuccess();
}

// The zlib stream of random rows of Shape, drawn from Seed, in stored
// blocks: they copy any byte into the rows, so damage to the data shows in
// the rows themselves.
std::vector<uint8_t> StoredRandomRows(const TShape& s, uint32_t Seed) {
  std::mt19937 rng(Seed);
  return Zlib(Scanlines(s, TFilters::Random, rng), 0);
}

// A file of Shape of random rows, with a palette of Entries colours (and
// Alphas of them with alpha), or a transparent colour (Keyed) where the
// layout has none.
std::vector<uint8_t> RandomPng(const TShape& s, TFilters f, std::mt19937& rng, bool Keyed, size_t ChunkBytes,
                               int Level = 6, int Strategy = Z_DEFAULT_STRATEGY) {
  std::vector<uint8_t> before;
  if (s.colour == kPalette) {
    const int most = 1 << std::min(s.depth, 8);
    const int entries = 1 + static_cast<int>(rng() % static_cast<uint32_t>(most));
    before = PaletteChunks(entries, Keyed ? static_cast<int>(rng() % static_cast<uint32_t>(entries + 1)) : 0, rng);
  } else if (Keyed && !(s.colour & 4)) {
    // The transparent colour: a value the rows hold now and then.
    std::vector<uint8_t> trns;
    const uint32_t mask = s.depth == 16 ? 0xFFFF : (1u << s.depth) - 1;
    for (int i = 0; i < (s.colour == kRGB ? 3 : 1); ++i) AppendBE16(trns, static_cast<uint16_t>(rng() & mask));
    Chunk(before, "tRNS", trns);
  }
  return PngOf(s, Zlib(Scanlines(s, f, rng), Level, Strategy), ChunkBytes, before);
}

// Every layout the format has: colour type and depth.
std::vector<std::pair<int, int>> Layouts() {
  return {{kGrey, 1},      {kGrey, 2},      {kGrey, 4},     {kGrey, 8},     {kGrey, 16},
          {kRGB, 8},       {kRGB, 16},      {kPalette, 1},  {kPalette, 2},  {kPalette, 4},
          {kPalette, 8},   {kGreyAlpha, 8}, {kGreyAlpha, 16}, {kRGBAlpha, 8}, {kRGBAlpha, 16}};
}

}  // namespace

// Every layout, with and without a transparent colour or palette alphas,
// interlaced or not, native 8-bit pixels asked for or not, sizes around the
// filters' groups and the passes, every filter: the picture is libpng's.
TEST(PngData, EveryLayoutReadsAsLibpngReadsIt) {
  std::mt19937 rng(96);
  int cases = 0;
  for (const auto& [colour, depth] : Layouts())
    for (const bool interlaced : {false, true})
      for (int w : {1, 2, 3, 5, 8, 9, 33, 301})
        for (int h : {1, 2, 7, 9, 33}) {
          const TShape s{w, h, colour, depth, interlaced};
          const TFilters f = static_cast<TFilters>(rng() % 4);
          const bool keyed = rng() % 3 == 0, native = rng() % 4 == 0;
          SCOPED_TRACE(testing::Message() << w << " x " << h << ", colour " << colour << ", depth " << depth
                                          << (interlaced ? ", interlaced" : "") << (keyed ? ", keyed" : "")
                                          << (native ? ", native" : ""));
          const std::vector<uint8_t> png = RandomPng(s, f, rng, keyed, 1 + rng() % 3000);
          const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
          ASSERT_TRUE(raw.whole) << raw.message;
          TOwned<TImagoIO> io = Load(png, native);
          ASSERT_FALSE(io->Aborted()) << io->AbortReason();
          ASSERT_TRUE(SameRows(*io->IEBitmap(), s, raw, transformed, h));
          ASSERT_TRUE(NothingBesideTheRows(*io->IEBitmap()));
          ++cases;
        }
  EXPECT_GT(cases, 1000);
}

// Pictures large enough for their rows to go on another thread, of every
// width a row's padding can take, each kind of filter on their rows: as
// libpng reads them, on two threads and on one.
TEST(PngData, LargePicturesReadOnTwoThreadsAsOnOne) {
  std::mt19937 rng(12);
  std::vector<TShape> shapes;
  for (int w : {1500, 1501, 1502, 1503}) shapes.push_back({w, 240, kRGB, 8, false});
  for (int w : {3000, 3001}) shapes.push_back({w, 360, kGrey, 8, false});
  shapes.push_back({1000, 270, kRGBAlpha, 8, false});
  shapes.push_back({1200, 440, kGreyAlpha, 8, false});
  shapes.push_back({700, 500, kRGB, 16, true});
  // Each picture with filters of one kind, the kinds in turn.
  for (size_t k = 0; k < shapes.size(); ++k) {
    const TShape& s = shapes[k];
    const TFilters f = static_cast<TFilters>(k % 4);
    {
      SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", colour " << s.colour << ", filters "
                                      << static_cast<int>(f));
      const std::vector<uint8_t> png = RandomPng(s, f, rng, false, 1 + rng() % 90000);
      const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
      ASSERT_TRUE(raw.whole);
      for (const auto threads : {TPNGDataRoad::TThreads::Beside, TPNGDataRoad::TThreads::Serial}) {
        TIEBitmap b;
        TPNGDataRoad road;
        road.threads = threads;
        const TPNGDataOutcome o = ReadDataOf(png, s, b, road);
        ASSERT_FALSE(o.faulted);
        EXPECT_EQ(o.end, static_cast<int64_t>(png.size()));
        ASSERT_EQ(o.valid_rows, s.h);
        ASSERT_TRUE(SameRows(b, s, raw, transformed, s.h));
      }
    }
  }
}

// Slices of a few bytes and a ring of three rows: the rows' side waits for
// rows the inflating has not published, the inflating waits for room the
// rows' side holds. Stored, fixed and dynamic blocks, data chunks of one
// byte, both engines: every row is libpng's, and none is taken before the
// inflating published its last byte.
TEST(PngData, EachSideWaitsForTheOther) {
  std::mt19937 rng(5);
  struct Coding {
    const char* name;
    int level, strategy;
  };
  const Coding codings[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}};
  for (const TShape& s : {TShape{97, 41, kRGB, 8, false}, TShape{64, 50, kRGBAlpha, 16, true},
                          TShape{200, 13, kGrey, 4, false}})
    for (const Coding& c : codings)
      for (const auto engine : {TZlibInflater::TEngine::Fast, TZlibInflater::TEngine::Zlib})
        for (const int64_t slice : {int64_t{1}, int64_t{7}, int64_t{301}})
          for (const size_t chunk : {size_t{1}, size_t{4096}}) {
            SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", " << c.name << ", engine "
                                            << static_cast<int>(engine) << ", slice " << slice << ", chunks of "
                                            << chunk);
            const std::vector<uint8_t> png = RandomPng(s, TFilters::Random, rng, false, chunk, c.level, c.strategy);
            const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
            ASSERT_TRUE(raw.whole);
            TIEBitmap b;
            TPNGDataRoad road;
            road.beside_from = 0;
            road.engine = engine;
            road.slice = slice;
            road.ring = 1;  // the least the road allows: three of the widest rows
            std::atomic<int64_t> taken{0}, early{0};
            road.on_take = [&](int64_t RowEnd, int64_t Published) {
              ++taken;
              if (RowEnd > Published) ++early;
            };
            const TPNGDataOutcome o = ReadDataOf(png, s, b, road);
            ASSERT_FALSE(o.faulted);
            EXPECT_EQ(o.valid_rows, s.h);
            EXPECT_EQ(early.load(), 0);
            EXPECT_GE(taken.load(), s.h);
            ASSERT_TRUE(SameRows(b, s, raw, transformed, s.h));
          }
}

// A road asked to go beside on a thread the pool will not lend (the read
// starts from a band of the pool, as a loader thread's work may) takes
// turns on the one thread it has: every row is taken there, none before it
// was published, and the picture is libpng's, whichever engine inflates.
TEST(PngData, ARoadRefusedASecondThreadTakesTurnsOnItsOwn) {
  std::mt19937 rng(19);
  const TShape s{301, 90, kRGBAlpha, 8, false};
  const std::vector<uint8_t> png = RandomPng(s, TFilters::Random, rng, false, 977, 9, Z_DEFAULT_STRATEGY);
  const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
  ASSERT_TRUE(raw.whole);
  for (const auto engine : {TZlibInflater::TEngine::Fast, TZlibInflater::TEngine::Zlib}) {
    SCOPED_TRACE(testing::Message() << "engine " << static_cast<int>(engine));
    TIEBitmap b;
    TPNGDataRoad road;
    road.beside_from = 0;
    road.engine = engine;
    road.slice = 5;
    road.ring = 1;
    std::thread::id reader;
    std::atomic<int64_t> taken{0}, early{0}, elsewhere{0};
    road.on_take = [&](int64_t RowEnd, int64_t Published) {
      ++taken;
      if (RowEnd > Published) ++early;
      if (std::this_thread::get_id() != reader) ++elsewhere;
    };
    TPNGDataOutcome o;
    const bool lent = TThreadPool::Shared().TryRunBeside(
        1, [](int64_t) {},
        [&] {
          reader = std::this_thread::get_id();
          o = ReadDataOf(png, s, b, road);
        });
    if (!lent) GTEST_SKIP() << "the pool has no thread to lend here";
    ASSERT_FALSE(o.faulted);
    EXPECT_EQ(o.valid_rows, s.h);
    EXPECT_EQ(o.end, static_cast<int64_t>(png.size()));
    EXPECT_GE(taken.load(), s.h);
    EXPECT_EQ(early.load(), 0);
    EXPECT_EQ(elsewhere.load(), 0);
    EXPECT_TRUE(SameRows(b, s, raw, transformed, s.h));
  }
}

// The view holds its picture in a platform bitmap: the next picture of its
// size is read over the last one's rows, and reads as libpng reads it.
TEST(PngData, TheNextPictureReadsOverTheViewsRows) {
  std::mt19937 rng(12);
  for (const TShape& s : {TShape{1501, 240, kRGB, 8}, TShape{1000, 270, kRGBAlpha, 8}, TShape{3001, 360, kGrey, 8}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", colour " << s.colour);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->IEBitmap()->SetLocation(ieTBitmap);
    for (int picture = 0; picture < 2; ++picture) {
      const std::vector<uint8_t> png = RandomPng(s, TFilters::Random, rng, false, 1 + rng() % 9000);
      const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
      ASSERT_TRUE(raw.whole);
      io->LoadFromBuffer(png.data(), static_cast<int64_t>(png.size()), ieftPNG);
      ASSERT_FALSE(io->Aborted()) << io->AbortReason();
      EXPECT_EQ(io->IEBitmap()->Location(), ieTBitmap);
      ASSERT_TRUE(SameRows(*io->IEBitmap(), s, raw, transformed, s.h)) << "picture " << picture;
      ASSERT_TRUE(NothingBesideTheRows(*io->IEBitmap())) << "picture " << picture;
    }
  }
}

// A file followed in its stream by other bytes, of a layout read straight
// and of one converted (a palette): the reader leaves the stream at the
// end of the file, after its end chunk, whatever it read ahead of it.
TEST(PngData, TheReaderLeavesTheStreamAfterTheFile) {
  std::mt19937 rng(7);
  for (const TShape& s : {TShape{40, 30, kRGB, 8}, TShape{40, 30, kPalette, 8}}) {
    const std::vector<uint8_t> png = RandomPng(s, TFilters::Random, rng, false, 300);
    std::vector<uint8_t> stream_bytes = png;
    stream_bytes.insert(stream_bytes.end(), 40000, 0x33);
    TIEMemStream stream(stream_bytes.data(), static_cast<int64_t>(stream_bytes.size()));
    TIEBitmap b;
    TIOParamsVals params(nullptr);
    Progress p;
    ReadPNGStream(&stream, &b, params, p.rec, false);
    EXPECT_FALSE(p.aborted);
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(png.size()));
    EXPECT_EQ(b.Width(), 40);
  }
}

// Thousands of empty chunks before the data and after them, and data
// chunks of one byte: the picture loads as libpng reads it.
TEST(PngData, FilesOfManySmallChunksLoad) {
  std::mt19937 rng(11);
  const TShape s{6, 6, kRGB, 8};
  const std::vector<uint8_t> data = Zlib(Scanlines(s, TFilters::Random, rng));
  std::vector<uint8_t> many;
  for (int i = 0; i < 5000; ++i) Chunk(many, "abCd", {});
  for (const std::vector<uint8_t>& png : {PngOf(s, data, 100, many), PngOf(s, data, 100, {}, many), PngOf(s, data, 1)}) {
    const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
    ASSERT_TRUE(raw.whole);
    TOwned<TImagoIO> io = Load(png);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_TRUE(SameRows(*io->IEBitmap(), s, raw, transformed, s.h));
  }
}

// Files damaged in their data or chunks: libpng's verdict (flagged or not),
// every row libpng gives kept and none that differs from the sound file's;
// the same with a transparent colour, whose rows take another conversion,
// and with the rows on two threads or one.
TEST(PngData, DamageGetsLibpngsVerdictAndKeepsItsRows) {
  std::mt19937 rng(3);
  const TShape s{200, 40, kRGB, 8};  // rows of 601 bytes: matches reach past 256 bytes
  std::vector<uint8_t> rows = Scanlines(s, TFilters::Random, rng);
  // Every row a copy of the one above, so that the data hold far matches.
  for (int y = 1; y < s.h; ++y) std::copy_n(rows.begin() + 1, 600, rows.begin() + static_cast<long>(y * 601 + 1));
  const std::vector<uint8_t> data = Zlib(rows);
  const size_t chunk = data.size() / 3 + 1;
  const std::vector<uint8_t> sound = PngOf(s, data, chunk);
  // The first data chunk's data begin at 33 + 8; the second chunk's checksum
  // is 12 bytes before the third chunk's data.
  const size_t first = 41, second_sum = first + chunk + 12 + chunk;
  auto with = [](std::vector<uint8_t> f, size_t at, uint8_t v) {
    f.at(at) = v;
    return f;
  };
  auto cut = [](const std::vector<uint8_t>& f, size_t n) {
    return std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(n));
  };
  std::vector<uint8_t> text_bad_sum, unknown_critical, end_with_data, text_then_data, bad_critical;
  Chunk(text_bad_sum, "tEXt", {'k', 0, 'v'}, false);
  Chunk(unknown_critical, "ABCD", {1, 2});
  Chunk(bad_critical, "ABCD", {1, 2}, false);
  Chunk(text_then_data, "tEXt", {'k', 0, 'v'});
  Chunk(text_then_data, "IDAT", {});
  std::vector<uint8_t> short_rows = rows;
  short_rows.resize(rows.size() - 601);
  std::vector<uint8_t> extra = data;
  extra.insert(extra.end(), {1, 2, 3, 4});
  std::vector<uint8_t> bad_adler = data;
  bad_adler.back() ^= 0x55;
  // The zlib header declaring a window of 256 bytes: zlib refuses the
  // matches beyond it.
  std::vector<uint8_t> small_window = data;
  small_window[0] = 0x08;
  small_window[1] = static_cast<uint8_t>((small_window[1] & 0xE0) |
                                         (31 - ((0x08 * 256 + (small_window[1] & 0xE0)) % 31)) % 31);
  std::vector<uint8_t> bad_filter = rows;
  bad_filter[3 * 601] = 5;
  std::vector<uint8_t> end_data = sound;
  end_data.resize(end_data.size() - 12);
  Chunk(end_data, "IEND", {0, 0, 0, 0});
  std::vector<uint8_t> broken_type = sound;
  broken_type.at(first + chunk + 4 + 7) = 0x1E;  // the second data chunk's type
  // The last data chunk claiming more bytes than the file holds after it,
  // which ends with its end chunk.
  std::vector<uint8_t> long_last = sound;
  const size_t last_length = first + 2 * (chunk + 12) - 8;
  StoreBE32(&long_last.at(last_length), LoadBE32(&long_last[last_length]) + 4000);
  // Proves: the rows the file proves where they are fewer than libpng's
  // (-1: libpng's at least): no checksum says which of a stream's bytes are
  // wrong where its own fails, so none of its rows is the file's, though
  // every row decoded is shown.
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t proves = -1;
  } cases[] = {
      {"a data chunk's checksum wrong", with(sound, second_sum, static_cast<uint8_t>(sound[second_sum] ^ 1))},
      {"cut in its data", cut(sound, first + chunk + chunk / 2)},
      {"cut before its end chunk", cut(sound, sound.size() - 12)},
      {"an ancillary chunk after the data with its checksum wrong", PngOf(s, data, chunk, {}, text_bad_sum)},
      {"a critical chunk of an unknown type after the data", PngOf(s, data, chunk, {}, unknown_critical)},
      {"a critical chunk after the data with its checksum wrong", PngOf(s, data, chunk, {}, bad_critical)},
      {"an end chunk holding bytes", end_data},
      {"a data chunk after an ancillary chunk after the data", PngOf(s, data, chunk, {}, text_then_data)},
      {"a data chunk of a broken type", broken_type},
      {"bytes after the zlib stream", PngOf(s, extra, chunk)},
      {"a zlib stream one row short", PngOf(s, Zlib(short_rows), chunk)},
      {"the zlib stream's checksum wrong", PngOf(s, bad_adler, chunk), 0},
      {"a window smaller than the matches", PngOf(s, small_window, chunk)},
      {"a row of a filter the format does not have", PngOf(s, Zlib(bad_filter), chunk)},
      {"the last data chunk claiming bytes past the end chunk", long_last},
  };
  TOwned<TImagoIO> reference = Load(sound);
  ASSERT_FALSE(reference->Aborted());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TReference ref = LibpngReads(c.file);
    TOwned<TImagoIO> io = Load(c.file);
    EXPECT_EQ(io->Aborted(), !ref.whole) << io->AbortReason() << " / libpng: " << ref.message;
    if (io->Aborted()) {
      if (c.proves < 0) {
        EXPECT_GE(io->ValidRows(), ref.whole_rows) << io->AbortReason();
      } else {
        EXPECT_EQ(io->ValidRows(), c.proves) << io->AbortReason();
        EXPECT_EQ(io->LoadOutcome().DecodedRows, s.h);
      }
      EXPECT_FALSE(io->AbortReason().empty());
    }
    const int32_t kept = io->Aborted() ? io->ValidRows() : s.h;
    for (int32_t y = 0; y < kept; ++y)
      for (int32_t x = 0; x < s.w; ++x)
        ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), reference->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
    // The same file with a transparent colour: the fault, its row and its
    // reason are the same.
    std::vector<uint8_t> keyed = c.file;
    std::vector<uint8_t> trns;
    Chunk(trns, "tRNS", {0, 1, 0, 2, 0, 3});
    keyed.insert(keyed.begin() + 33, trns.begin(), trns.end());
    TOwned<TImagoIO> other = Load(keyed);
    const TIELoadOutcome& a = io->LoadOutcome();
    const TIELoadOutcome& b = other->LoadOutcome();
    EXPECT_EQ(a.Verdict, b.Verdict) << io->AbortReason() << " / " << other->AbortReason();
    EXPECT_EQ(a.ValidRows, b.ValidRows);
    EXPECT_EQ(a.DecodedRows, b.DecodedRows);
    EXPECT_TRUE(a.Reason == b.Reason) << io->AbortReason() << " / " << other->AbortReason();
  }
  // A picture large enough for its rows to go on another thread, whose
  // stream's sum is wrong: libpng refuses it, and so does the reader.
  const TShape large{1500, 700, kRGB, 8};
  std::vector<uint8_t> large_data = Zlib(Scanlines(large, TFilters::Random, rng));
  large_data.back() ^= 0x55;
  const std::vector<uint8_t> large_png = PngOf(large, large_data, 65536);
  EXPECT_FALSE(LibpngReads(large_png).whole);
  TOwned<TImagoIO> io = Load(large_png);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Reason, PNGReason(TPngReason::CorruptImageData)) << io->AbortReason();
}

// Each damaged file read through the fast engine and through zlib alone
// comes to the same rows and the same fault: where the fast engine meets
// damage the data are read again through zlib, which says how far they go.
// Cuts at every byte of a small file's data, and flips at every byte; of an
// interlaced picture, whose passes write its rows in turns, nothing of the
// fast engine's read is left in any row.
TEST(PngData, TheFastEngineLeavesDamageToZlib) {
  std::mt19937 rng(21);
  int faulted = 0;
  for (const TShape& s : {TShape{23, 17, kRGB, 8, false}, TShape{19, 13, kRGB, 8, true}}) {
    const std::vector<uint8_t> sound = RandomPng(s, TFilters::Random, rng, false, 200);
    auto read = [&](const std::vector<uint8_t>& File, TZlibInflater::TEngine Engine, TIEBitmap& b) {
      TPNGDataRoad road;
      road.engine = Engine;
      road.threads = TPNGDataRoad::TThreads::Serial;
      return ReadDataOf(File, s, b, road);
    };
    for (size_t at = 41; at < sound.size(); ++at)
      for (const bool flip : {false, true}) {
        std::vector<uint8_t> f = sound;
        if (flip) f[at] ^= static_cast<uint8_t>(1 << (at % 8));
        else f.resize(at);
        SCOPED_TRACE(testing::Message() << (s.interlaced ? "interlaced, " : "") << (flip ? "flipped at " : "cut at ")
                                        << at);
        TIEBitmap fast, zlib;
        const TPNGDataOutcome a = read(f, TZlibInflater::TEngine::Fast, fast);
        const TPNGDataOutcome b = read(f, TZlibInflater::TEngine::Zlib, zlib);
        ASSERT_EQ(a.faulted, b.faulted);
        ASSERT_EQ(a.valid_rows, b.valid_rows);
        ASSERT_EQ(a.decoded_rows, b.decoded_rows);
        ASSERT_TRUE(a.reason == b.reason);
        const int rows = s.interlaced ? s.h : a.decoded_rows;
        for (int y = 0; y < rows; ++y)
          ASSERT_EQ(std::memcmp(fast.GetScanline(y), zlib.GetScanline(y), static_cast<size_t>(s.w) * 3), 0) << y;
        faulted += a.faulted;
      }
  }
  EXPECT_GT(faulted, 200);
}

// A file cut anywhere in its data keeps every row the bytes before the cut
// hold whole, however far zlib had got with them when the file ended: the
// count of whole rows is zlib's own inflate of those bytes, all at once.
// Narrow rows repeating those above them make long matches, which zlib
// gives a row at a time: a match whose code is the last the bytes before
// the cut hold may span several rows zlib has not given yet when it asks for
// more input.
TEST(PngData, ACutKeepsEveryRowTheBytesBeforeItHold) {
  std::mt19937 rng(165);
  int held = 0;
  for (const TShape& s : {TShape{2, 40, kGrey, 2}, TShape{7, 30, kRGB, 8}, TShape{3, 25, kGreyAlpha, 16}})
    for (const int strategy : {Z_HUFFMAN_ONLY, Z_DEFAULT_STRATEGY}) {
      const size_t chunk = 5;
      std::vector<uint8_t> rows = Scanlines(s, TFilters::Random, rng);
      // Rows 5 to 14 repeat the row above.
      const long stride_bytes = 1 + static_cast<long>(RowBytes(s, s.w));
      for (long y = 5; y < 15; ++y)
        std::copy_n(rows.begin() + (y - 1) * stride_bytes, stride_bytes, rows.begin() + y * stride_bytes);
      const std::vector<uint8_t> data = Zlib(rows, 9, strategy);
      const std::vector<uint8_t> sound = PngOf(s, data, chunk);
      TOwned<TImagoIO> whole = Load(sound);
      ASSERT_FALSE(whole->Aborted()) << whole->AbortReason();
      const int64_t stride = 1 + static_cast<int64_t>(RowBytes(s, s.w));
      for (size_t at = 41; at + 12 < sound.size(); ++at) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", strategy " << strategy << ", cut at " << at);
        // The data chunks' bytes before the cut, inflated by zlib at once.
        std::vector<uint8_t> before;
        for (size_t c = 41, i = 0; c < at && i < data.size(); c += chunk + 12, i += chunk)
          before.insert(before.end(), data.begin() + static_cast<long>(i),
                        data.begin() + static_cast<long>(std::min({i + chunk, data.size(), i + (at - c)})));
        const int32_t rows = RowsZlibMakes(before.data(), before.size(), stride, s.h);
        TOwned<TImagoIO> io = Load(std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<long>(at)));
        ASSERT_TRUE(KeptAtLeast(*io, *whole, rows));
        held += io->ValidRows() > 0;
      }
    }
  EXPECT_GT(held, 100);
}

// A data chunk whose length, damaged, runs past the file's end: its own
// bytes end where its checksum stands, and what follows them (the checksum,
// the next chunks) is no data of the picture. Stored blocks copy whatever
// they are given into the rows, so rows made of those bytes would show no
// fault of their own: the rows kept are those of the chunks' own bytes,
// every one as the sound file has it.
TEST(PngData, AChunkLengthRunningPastTheEndKeepsOnlyTheChunksOwnRows) {
  const TShape s{9, 20, kGrey, 8};
  const size_t chunk = 40;
  const std::vector<uint8_t> data = StoredRandomRows(s, 111);
  const std::vector<uint8_t> sound = PngOf(s, data, chunk);
  TOwned<TImagoIO> whole = Load(sound);
  ASSERT_FALSE(whole->Aborted()) << whole->AbortReason();
  const int64_t stride = 1 + static_cast<int64_t>(RowBytes(s, s.w));
  int kept = 0;
  for (size_t k = 0; k * chunk < data.size(); ++k) {
    SCOPED_TRACE(testing::Message() << "chunk " << k);
    const size_t at = 33 + k * (chunk + 12);
    std::vector<uint8_t> damaged = sound;
    // The length grows to run 100 bytes past the file's end.
    const uint32_t length = static_cast<uint32_t>(sound.size() - (at + 8) + 100);
    for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    // The rows the chunks' own bytes hold, up to this chunk's end.
    const size_t own = std::min(data.size(), (k + 1) * chunk);
    const int32_t rows = RowsZlibMakes(data.data(), own, stride, s.h);
    TOwned<TImagoIO> io = Load(damaged);
    ASSERT_TRUE(KeptAtLeast(*io, *whole, std::min(rows, s.h - 1)));
    kept += io->ValidRows();
  }
  EXPECT_GT(kept, 20);
}

// Damage that leaves every data chunk's checksum right but the stream's own
// wrong (a byte changed and its chunk's checksum made right again, a data
// chunk repeated, the stream's checksum changed) proves no row: libpng only
// warns where the stream's checksum is met after the last row, and its rows
// may be wrong. The file is flagged with no row counted its own, and every
// row decoded is shown. A chunk whose own checksum is wrong says where the
// damage lies: the rows the chunks before it hold stand.
TEST(PngData, AStreamWhoseChecksumFailsCountsNoRowItCannotProve) {
  const TShape s{9, 20, kGrey, 8};
  const size_t chunk = 40;
  const int64_t stride = 1 + static_cast<int64_t>(RowBytes(s, s.w));
  // Stored blocks copy any byte into the rows: damage shows in a row and
  // the stream reads on to its end.
  const std::vector<uint8_t> data = StoredRandomRows(s, 7);
  const std::vector<uint8_t> sound = PngOf(s, data, chunk);
  TOwned<TImagoIO> whole = Load(sound);
  ASSERT_FALSE(whole->Aborted()) << whole->AbortReason();
  const size_t chunks = (data.size() + chunk - 1) / chunk;
  ASSERT_GE(chunks, 5u);
  // The data of chunk K begin at 41 + K * (chunk + 12).
  auto data_at = [&](size_t K) { return 41 + K * (chunk + 12); };
  auto sum_right = [&](std::vector<uint8_t>& f, size_t K) {
    const size_t length = std::min(chunk, data.size() - K * chunk);
    StoreBE32(&f[data_at(K) + length], static_cast<uint32_t>(crc32(0, &f[data_at(K) - 4], static_cast<uInt>(length + 4))));
  };
  // The rows zlib makes of the data before chunk K, all at once.
  auto rows_before = [&](size_t K) { return RowsZlibMakes(data.data(), K * chunk, stride, s.h); };
  std::vector<uint8_t> flipped = sound, flipped_sum_wrong = sound, stream_sum = sound, repeated = sound;
  flipped[data_at(2) + 8] ^= 0x10;
  sum_right(flipped, 2);
  flipped_sum_wrong[data_at(2) + 8] ^= 0x10;
  // The stream's checksum, the data's last byte.
  stream_sum[data_at(chunks - 1) + (data.size() - (chunks - 1) * chunk) - 1] ^= 0x01;
  sum_right(stream_sum, chunks - 1);
  // Data chunks of a byte: the stream's checksum is met only after the
  // last row's call, when the stream is read on to its end.
  std::vector<uint8_t> flipped_data = data;
  flipped_data[2 * chunk + 8] ^= 0x10;
  const std::vector<uint8_t> flipped_small_chunks = PngOf(s, flipped_data, 1);
  // Chunk 1 once more after itself.
  repeated.insert(repeated.begin() + static_cast<long>(data_at(2) - 8), sound.begin() + static_cast<long>(data_at(1) - 8),
                  sound.begin() + static_cast<long>(data_at(2) - 8));
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t proves;
  } cases[] = {
      {"a byte changed, its chunk's checksum made right", flipped, 0},
      {"a byte changed in data chunks of a byte, their checksums right", flipped_small_chunks, 0},
      {"the stream's checksum changed, its chunk's checksum made right", stream_sum, 0},
      {"a data chunk repeated", repeated, 0},
      {"a byte changed, its chunk's checksum wrong", flipped_sum_wrong, rows_before(2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOwned<TImagoIO> io = Load(c.file);
    EXPECT_FALSE(io->AbortReason().empty());
    EXPECT_EQ(io->ValidRows(), c.proves) << io->AbortReason();
    EXPECT_EQ(io->LoadOutcome().DecodedRows, s.h) << io->AbortReason();
    ASSERT_EQ(io->IEBitmap()->Height(), s.h);
    ASSERT_TRUE(KeptAtLeast(*io, *whole, c.proves));
  }
  EXPECT_GT(rows_before(2), 0);
}

// A large picture cut early, its data far too few for the rows it claims:
// it shows, flagged, every row the bytes before the cut hold whole, as
// libpng gives them, and is allocated for no more rows than its data can
// hold.
TEST(PngData, ALargePictureCutEarlyShowsTheRowsItsDataHold) {
  const TShape s{700, 700, kRGB, 16};
  const size_t stride = 1 + RowBytes(s, s.w);
  // Gradients coded with the filter of the pixel to the left: each row
  // deflates into a few bytes.
  std::vector<uint8_t> rows(stride * s.h);
  for (int y = 0; y < s.h; ++y) {
    uint8_t* r = &rows[y * stride];
    r[0] = 1;
    for (int x = 0; x < s.w; ++x)
      for (int c = 0; c < 3; ++c) {
        const int step = (c + 1) * (y % 5 + 1) * 3;
        StoreBE16(r + 1 + (x * 3 + c) * 2, static_cast<uint16_t>(x == 0 ? y * 97 + c * 1000 : step));
      }
  }
  const std::vector<uint8_t> sound = PngOf(s, Zlib(rows, 9), 100);
  TOwned<TImagoIO> whole = Load(sound);
  ASSERT_FALSE(whole->Aborted()) << whole->AbortReason();
  int kept = 0;
  for (const size_t at : {size_t{300}, size_t{1350}, size_t{2000}}) {
    SCOPED_TRACE(at);
    const std::vector<uint8_t> cut(sound.begin(), sound.begin() + static_cast<long>(at));
    const TReference ref = LibpngReads(cut);
    TOwned<TImagoIO> io = Load(cut);
    EXPECT_GT(ref.whole_rows, 0);
    ASSERT_TRUE(KeptAtLeast(*io, *whole, ref.whole_rows));
    // No more rows than 1,032 bytes a byte of the data after the header
    // can hold, and the one they end in.
    EXPECT_LE(io->IEBitmap()->Height(), static_cast<int32_t>((at - 41) * 1032 / stride + 1));
    kept += io->ValidRows();
  }
  EXPECT_GT(kept, 0);
}

// Data ending in a long run of empty blocks, and a large chunk after the
// data: read as libpng reads them.
TEST(PngData, LongRunsOfEmptyBlocksAndLargeChunksAfterTheDataRead) {
  std::mt19937 rng(5);
  const TShape s{1000, 700, kRGB, 8};
  std::vector<uint8_t> rows = Scanlines(s, TFilters::Random, rng);
  for (int y = 1; y < s.h; ++y) std::copy_n(rows.begin() + 1, 3000, rows.begin() + static_cast<long>(y * 3001 + 1));
  // The rows' stream flushed to a byte's edge, then 150,000 empty stored
  // blocks (750 KB) and an empty last block before the sum.
  z_stream z{};
  deflateInit(&z, 6);
  std::vector<uint8_t> padded(deflateBound(&z, static_cast<uLong>(rows.size())) + 64);
  z.next_in = rows.data();
  z.avail_in = static_cast<uInt>(rows.size());
  z.next_out = padded.data();
  z.avail_out = static_cast<uInt>(padded.size());
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  padded.resize(z.total_out);
  deflateEnd(&z);
  for (int i = 0; i < 150000; ++i) padded.insert(padded.end(), {0x00, 0x00, 0x00, 0xFF, 0xFF});
  padded.insert(padded.end(), {0x01, 0x00, 0x00, 0xFF, 0xFF});
  AppendBE32(padded, static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size()))));
  std::vector<uint8_t> big_chunk;
  Chunk(big_chunk, "abCd", std::vector<uint8_t>(300000, 0x5A));
  for (const std::vector<uint8_t>& png : {PngOf(s, padded, 65536), PngOf(s, Zlib(rows), 65536, {}, big_chunk)}) {
    const TReference raw = LibpngReads(png), transformed = LibpngReads(png, true);
    ASSERT_TRUE(raw.whole);
    TOwned<TImagoIO> io = Load(png);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_TRUE(SameRows(*io->IEBitmap(), s, raw, transformed, s.h));
  }
}

// A data chunk removed from a picture of stored blocks, the end chunk after
// the data intact: libpng reads on past the gap, the rows after it shifted,
// and keeps them until the data end. Every chunk left has its checksum
// right, and nothing tells where the gap was: the file is flagged with no
// row counted its own, every row decoded still shown.
TEST(PngData, AChunkRemovedBeforeTheEndChunkProvesNoRow) {
  const TShape s{30, 40, kRGB, 8};
  const size_t chunk = 100;
  const std::vector<uint8_t> data = StoredRandomRows(s, 404);
  const std::vector<uint8_t> sound = PngOf(s, data, chunk);
  const TReference sound_rows = LibpngReads(sound);
  ASSERT_TRUE(sound_rows.whole);
  int shifted = 0;
  for (const size_t k : {size_t{3}, size_t{15}, data.size() / chunk - 2}) {
    SCOPED_TRACE(testing::Message() << "chunk " << k << " removed");
    const size_t at = 33 + k * (chunk + 12);
    std::vector<uint8_t> damaged = sound;
    damaged.erase(damaged.begin() + static_cast<long>(at), damaged.begin() + static_cast<long>(at + chunk + 12));
    const TReference peer = LibpngReads(damaged);
    ASSERT_FALSE(peer.whole);
    // libpng keeps rows that are not the file's.
    int wrong = 0;
    while (wrong < peer.whole_rows && peer.rows[static_cast<size_t>(wrong)] == sound_rows.rows[static_cast<size_t>(wrong)])
      ++wrong;
    shifted += wrong < peer.whole_rows;
    TOwned<TImagoIO> io = Load(damaged);
    ASSERT_TRUE(io->Aborted());
    EXPECT_EQ(io->ValidRows(), 0) << io->AbortReason();
    EXPECT_FALSE(io->AbortReason().empty());
  }
  EXPECT_GT(shifted, 0);
}
