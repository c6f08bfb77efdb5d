// PNG pixel data read whole: the data chunks inflated at once, the rows
// unfiltered in groups and laid out in the picture. Pictures of every 8-bit
// layout, sizes around the groups, the pixel steps and the rows' padding,
// with every filter on their rows, read as libpng reads them; and every kind
// of damage left to libpng's reading, which gives the verdict and the rows
// libpng gives.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PNGWholeData.h"
#include "imaging/model/IEBitRoutines.h"
#include "rtl/ByteOrder.h"
#include "rtl/TObject.h"

using namespace codec;

namespace {

void PutBE32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 3; i >= 0; --i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A chunk of Type and Data; Sum false: its checksum is wrong.
void Chunk(std::vector<uint8_t>& png, const std::string& type, const std::vector<uint8_t>& data, bool sum = true) {
  PutBE32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type.begin(), type.end());
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutBE32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))) ^ (sum ? 0 : 1));
}

struct Shape {
  int w, h, channels;
};

int ColourType(int channels) {
  switch (channels) {
    case 1: return PNG_COLOR_TYPE_GRAY;
    case 2: return PNG_COLOR_TYPE_GRAY_ALPHA;
    case 3: return PNG_COLOR_TYPE_RGB;
    default: return PNG_COLOR_TYPE_RGB_ALPHA;
  }
}

// How the rows' filters are chosen: at random, or all of a kind (the
// groups that take a road of their own).
enum class Filters { kRandom, kPaeth, kUpOrNone, kSubOrAverage };

// Filtered rows of random samples: a filter byte and the row's bytes each.
std::vector<uint8_t> Scanlines(const Shape& s, Filters f, std::mt19937& rng) {
  const size_t row = static_cast<size_t>(s.w) * s.channels;
  std::vector<uint8_t> out;
  for (int y = 0; y < s.h; ++y) {
    const uint32_t r = rng();
    uint8_t filter = static_cast<uint8_t>(r % 5);
    if (f == Filters::kPaeth) filter = 4;
    if (f == Filters::kUpOrNone) filter = r % 2 ? 2 : 0;
    if (f == Filters::kSubOrAverage) filter = r % 2 ? 1 : 3;
    out.push_back(filter);
    for (size_t i = 0; i < row; ++i) out.push_back(static_cast<uint8_t>(rng() >> 24));
  }
  return out;
}

std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(raw.size())));
  z.next_in = const_cast<Bytef*>(raw.data());
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A PNG of Shape whose data are Data in chunks of Chunk bytes, with the
// chunks After after them, then the end chunk.
std::vector<uint8_t> PngOf(const Shape& s, const std::vector<uint8_t>& data, size_t chunk,
                           const std::vector<std::vector<uint8_t>>& after = {}) {
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> ihdr;
  PutBE32(ihdr, static_cast<uint32_t>(s.w));
  PutBE32(ihdr, static_cast<uint32_t>(s.h));
  ihdr.insert(ihdr.end(), {8, static_cast<uint8_t>(ColourType(s.channels)), 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  for (size_t at = 0; at < data.size(); at += chunk)
    Chunk(png, "IDAT", std::vector<uint8_t>(data.begin() + static_cast<long>(at),
                                            data.begin() + static_cast<long>(std::min(data.size(), at + chunk))));
  for (const auto& c : after) png.insert(png.end(), c.begin(), c.end());
  Chunk(png, "IEND", {});
  return png;
}

// What libpng makes of a file, read row by row as it stores them: the rows
// it gave before any error, and whether it read the file to its end.
struct Reference {
  std::vector<std::vector<uint8_t>> rows;
  bool whole = false;
};

void ReadBytes(png_structp png, png_bytep out, size_t n) {
  auto* in = static_cast<std::pair<const std::vector<uint8_t>*, size_t>*>(png_get_io_ptr(png));
  if (in->second + n > in->first->size()) png_error(png, "Read Error");
  std::memcpy(out, in->first->data() + in->second, n);
  in->second += n;
}

void Quiet(png_structp, png_const_charp) {}
void QuietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

Reference LibpngReads(const std::vector<uint8_t>& file) {
  Reference r;
  std::pair<const std::vector<uint8_t>*, size_t> in{&file, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, QuietError, Quiet);
  png_infop info = png_create_info_struct(png);
  std::vector<uint8_t> row;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &in, ReadBytes);
    png_read_info(png, info);
    row.resize(png_get_rowbytes(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y) {
      png_read_row(png, row.data(), nullptr);
      r.rows.push_back(row);
    }
    png_read_end(png, nullptr);
    r.whole = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return r;
}

// Whether Bitmap's first Rows rows (and its alpha channel) hold the rows
// libpng gave: red first turned blue first, grey spread unless kept.
::testing::AssertionResult SameRows(TIEBitmap& b, const Shape& s, const std::vector<std::vector<uint8_t>>& rows) {
  for (size_t y = 0; y < rows.size(); ++y) {
    const uint8_t* got = b.GetScanline(static_cast<int32_t>(y));
    const uint8_t* alpha = b.HasAlphaChannel() ? b.GetAlphaChannel()->GetScanline(static_cast<int32_t>(y)) : nullptr;
    for (int x = 0; x < s.w; ++x) {
      const uint8_t* want = &rows[y][static_cast<size_t>(x) * s.channels];
      uint8_t bgr[3], a = 255;
      switch (s.channels) {
        case 1:
        case 2: bgr[0] = bgr[1] = bgr[2] = want[0]; a = s.channels == 2 ? want[1] : 255; break;
        default: bgr[0] = want[2], bgr[1] = want[1], bgr[2] = want[0], a = s.channels == 4 ? want[3] : 255; break;
      }
      const bool grey = b.PixelFormat() == ieGray8;
      const bool same = grey ? got[x] == want[0] : std::memcmp(got + 3 * x, bgr, 3) == 0;
      if (!same || (alpha && alpha[x] != a))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// The file read whole as the reader reads it, into a bitmap allocated as
// the reader allocates it.
TPNGWholeOutcome ReadWhole(const std::vector<uint8_t>& png, const Shape& s, TIEPixelFormat format, TIEBitmap& b) {
  int64_t data_at = 8;
  while (data_at + 8 <= static_cast<int64_t>(png.size()) && std::memcmp(&png[data_at + 4], "IDAT", 4) != 0)
    data_at += 12 + LoadBE32(&png[data_at]);
  data_at += 8;
  const TPNGWholeLayout layout{s.w, s.h, s.channels, format};
  const int64_t row_len = AlignedRowLength(s.w, IEBitsPerPixel[format], b.RowAlign);
  b.AllocateForRowWrites(s.w, s.h, format, PNGRowsInPlace(layout) ? PNGRoomAfterRows(layout, row_len) : 0);
  if (s.channels % 2 == 0) b.AllocateAlphaChannel();
  TIEMemStream stream(png.data(), static_cast<int64_t>(png.size()));
  Progress p;
  int64_t end = 0;
  const TPNGWholeOutcome outcome = ReadPNGWholeData(&stream, data_at, layout, &b, p.rec, end);
  if (outcome == TPNGWholeOutcome::kRead) {
    EXPECT_EQ(end, static_cast<int64_t>(png.size()));
  }
  return outcome;
}

// Nothing after each row's pixels and after the rows is left of the rows as
// they were inflated there.
::testing::AssertionResult NothingBesideTheRows(TIEBitmap& b) {
  int64_t bytes = 0;
  const uint8_t* block = b.RowsBlock(bytes);
  if (!block) return ::testing::AssertionSuccess();
  const int64_t pixels = (int64_t{b.Width()} * b.BitCount() + 7) / 8, rows = b.RowLen() * b.Height();
  for (int64_t at = 0; at < bytes; ++at) {
    const bool padding = at >= rows || at % b.RowLen() >= pixels;
    if (padding && block[at] != 0) return ::testing::AssertionFailure() << "byte " << at << " of the block";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

TEST(PngWholeData, EveryLayoutAndFilterReadsAsLibpngReadsIt) {
  std::mt19937 rng(96);
  struct Layout {
    int channels;
    TIEPixelFormat format;
  };
  const Layout layouts[] = {{1, ieGray8}, {1, ieRGB24}, {2, ieRGB24}, {3, ieRGB24}, {4, ieRGB24}};
  std::vector<std::pair<Shape, TIEPixelFormat>> cases;
  for (const Layout& l : layouts)
    for (int w : {1, 2, 3, 4, 5, 7, 8, 33, 64, 301})
      for (int h : {1, 2, 7, 8, 9, 17, 33}) cases.push_back({Shape{w, h, l.channels}, l.format});
  // Pictures large enough to be unfiltered and laid out on several threads,
  // of every width a row's padding can take.
  for (int w : {1500, 1501, 1502, 1503}) cases.push_back({Shape{w, 240, 3}, ieRGB24});
  for (int w : {3000, 3001, 3002, 3003}) cases.push_back({Shape{w, 360, 1}, ieGray8});
  cases.push_back({Shape{1000, 270, 4}, ieRGB24});
  cases.push_back({Shape{1200, 440, 2}, ieRGB24});
  for (const auto& [s, format] : cases) {
    for (const Filters f : {Filters::kRandom, Filters::kPaeth, Filters::kUpOrNone, Filters::kSubOrAverage}) {
      SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", " << s.channels << " samples into format "
                                      << format << ", filters " << static_cast<int>(f));
      const std::vector<uint8_t> png = PngOf(s, Zlib(Scanlines(s, f, rng)), 1 + rng() % 9000);
      const Reference ref = LibpngReads(png);
      ASSERT_TRUE(ref.whole);
      TIEBitmap b;
      ASSERT_EQ(ReadWhole(png, s, format, b), TPNGWholeOutcome::kRead);
      ASSERT_TRUE(SameRows(b, s, ref.rows));
      ASSERT_TRUE(NothingBesideTheRows(b));
      if (s.w > 1000) break;  // one filter choice for the large pictures
    }
  }
}

// The view holds its picture in a platform bitmap: the next picture of its
// size is inflated and laid out over the last one's rows, and reads as
// libpng reads it, nothing of the last picture left beside its rows.
TEST(PngWholeData, TheNextPictureReadsOverTheViewsRows) {
  std::mt19937 rng(12);
  for (const auto& [s, format] : {std::pair{Shape{1501, 240, 3}, ieRGB24}, std::pair{Shape{1000, 270, 4}, ieRGB24},
                                  std::pair{Shape{3001, 360, 1}, ieGray8}}) {
    SCOPED_TRACE(testing::Message() << s.w << " x " << s.h << ", " << s.channels << " samples");
    TIEBitmap b;
    b.SetLocation(ieTBitmap);
    for (int picture = 0; picture < 2; ++picture) {
      const std::vector<uint8_t> png = PngOf(s, Zlib(Scanlines(s, Filters::kRandom, rng)), 1 + rng() % 9000);
      const Reference ref = LibpngReads(png);
      ASSERT_TRUE(ref.whole);
      ASSERT_EQ(ReadWhole(png, s, format, b), TPNGWholeOutcome::kRead);
      b.EndRowWrites();
      EXPECT_EQ(b.Location(), ieTBitmap);
      ASSERT_TRUE(SameRows(b, s, ref.rows)) << "picture " << picture;
      ASSERT_TRUE(NothingBesideTheRows(b)) << "picture " << picture;
    }
  }
}

// The reader through both roads: a file the whole-data road reads, and one
// libpng reads row by row (a palette), each followed in its stream by other
// bytes. Both leave the stream at the end of the file, after its end chunk,
// whatever they read ahead of it.
TEST(PngWholeData, TheReaderLeavesTheStreamAfterTheFile) {
  std::mt19937 rng(7);
  const Shape rgb{40, 30, 3};
  std::vector<uint8_t> palette_png = PngOf(Shape{40, 30, 1}, Zlib(Scanlines(Shape{40, 30, 1}, Filters::kRandom, rng)), 700);
  // The grey picture as a palette of 256 greys: its rows are read by libpng.
  {
    std::vector<uint8_t> plte;
    for (int i = 0; i < 256; ++i) plte.insert(plte.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)});
    palette_png[8 + 8 + 9] = PNG_COLOR_TYPE_PALETTE;
    std::vector<uint8_t> fixed(palette_png.begin(), palette_png.begin() + 8);
    Chunk(fixed, "IHDR", std::vector<uint8_t>(palette_png.begin() + 16, palette_png.begin() + 29));
    Chunk(fixed, "PLTE", plte);
    fixed.insert(fixed.end(), palette_png.begin() + 33, palette_png.end());
    palette_png = fixed;
  }
  for (const std::vector<uint8_t>& png : {PngOf(rgb, Zlib(Scanlines(rgb, Filters::kRandom, rng)), 300), palette_png}) {
    std::vector<uint8_t> stream_bytes = png;
    stream_bytes.insert(stream_bytes.end(), 40000, 0x33);
    TIEMemStream s(stream_bytes.data(), static_cast<int64_t>(stream_bytes.size()));
    TIEBitmap b;
    TIOParamsVals params(nullptr);
    Progress p;
    ReadPNGStream(&s, &b, params, p.rec, false);
    EXPECT_FALSE(p.aborted);
    EXPECT_EQ(s.Position(), static_cast<int64_t>(png.size()));
    EXPECT_EQ(b.Width(), 40);
  }
}

// Thousands of empty chunks before the data and after them (the reader
// reads the file ahead of libpng's requests for each chunk's header and
// checksum): the picture loads as libpng reads it.
TEST(PngWholeData, FilesOfManySmallChunksLoad) {
  std::mt19937 rng(11);
  const Shape s{6, 6, 3};
  const std::vector<uint8_t> data = Zlib(Scanlines(s, Filters::kRandom, rng));
  std::vector<uint8_t> many;
  for (int i = 0; i < 5000; ++i) Chunk(many, "abCd", {});
  std::vector<uint8_t> before = PngOf(s, data, 100);
  before.insert(before.begin() + 33, many.begin(), many.end());
  for (const std::vector<uint8_t>& png : {before, PngOf(s, data, 100, {many})}) {
    const Reference ref = LibpngReads(png);
    ASSERT_TRUE(ref.whole);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(png.data(), static_cast<int64_t>(png.size()), ieftPNG);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_TRUE(SameRows(*io->IEBitmap(), s, ref.rows));
  }
}

// Files whose data or chunks are damaged, or which libpng reads in a way of
// its own, are left to libpng: the whole-data road declines them, and the
// reader's verdict and rows are libpng's, its fault reported at the row and
// for the reason the reader gives where libpng reads every row.
TEST(PngWholeData, DamageIsLeftToLibpngWhoseVerdictAndRowsStand) {
  std::mt19937 rng(3);
  const Shape s{200, 40, 3};  // rows of 601 bytes: matches reach past 256 bytes
  std::vector<uint8_t> rows = Scanlines(s, Filters::kRandom, rng);
  // Every row a copy of the one above, so that the data hold far matches.
  for (int y = 1; y < s.h; ++y)
    std::copy_n(rows.begin() + 1, 600, rows.begin() + static_cast<long>(y * 601 + 1));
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
  auto cut = [](const std::vector<uint8_t>& f, size_t n) { return std::vector<uint8_t>(f.begin(), f.begin() + static_cast<long>(n)); };
  std::vector<uint8_t> text_bad_sum, unknown_critical, end_with_data, text_then_data;
  Chunk(text_bad_sum, "tEXt", {'k', 0, 'v'}, false);
  Chunk(unknown_critical, "ABCD", {1, 2});
  Chunk(text_then_data, "tEXt", {'k', 0, 'v'});
  Chunk(text_then_data, "IDAT", {});
  std::vector<uint8_t> short_rows = rows;
  short_rows.resize(rows.size() - 601);
  std::vector<uint8_t> extra = data;
  extra.insert(extra.end(), {1, 2, 3, 4});
  std::vector<uint8_t> bad_adler = data;
  bad_adler.back() ^= 0x55;
  // The zlib header declaring a window of 256 bytes: zlib refuses the
  // matches beyond it, libdeflate does not look.
  std::vector<uint8_t> small_window = data;
  small_window[0] = 0x08;
  small_window[1] = static_cast<uint8_t>((small_window[1] & 0xE0) | (31 - ((0x08 * 256 + (small_window[1] & 0xE0)) % 31)) % 31);
  std::vector<uint8_t> bad_filter = rows;
  bad_filter[3 * 601] = 5;
  std::vector<uint8_t> end_data = sound;
  end_data.resize(end_data.size() - 12);
  Chunk(end_data, "IEND", {0, 0, 0, 0});
  std::vector<uint8_t> broken_type = sound;
  broken_type.at(first + chunk + 4 + 7) = 0x1E;  // the second data chunk's type
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"a data chunk's checksum wrong", with(sound, second_sum, static_cast<uint8_t>(sound[second_sum] ^ 1))},
      {"cut in its data", cut(sound, first + chunk + chunk / 2)},
      {"cut before its end chunk", cut(sound, sound.size() - 12)},
      {"an ancillary chunk after the data with its checksum wrong", PngOf(s, data, chunk, {text_bad_sum})},
      {"a critical chunk of an unknown type after the data", PngOf(s, data, chunk, {unknown_critical})},
      {"an end chunk holding bytes", end_data},
      {"a data chunk after an ancillary chunk after the data", PngOf(s, data, chunk, {text_then_data})},
      {"a data chunk of a broken type", broken_type},
      {"bytes after the zlib stream", PngOf(s, extra, chunk)},
      {"a zlib stream one row short", PngOf(s, Zlib(short_rows), chunk)},
      {"the zlib stream's checksum wrong", PngOf(s, bad_adler, chunk)},
      {"a window smaller than the matches", PngOf(s, small_window, chunk)},
      {"a row of a filter the format does not have", PngOf(s, Zlib(bad_filter), chunk)},
  };
  {
    TIEBitmap b;
    ASSERT_EQ(ReadWhole(sound, s, ieRGB24, b), TPNGWholeOutcome::kRead) << "the sound file";
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIEBitmap whole;
    EXPECT_EQ(ReadWhole(c.file, s, ieRGB24, whole), TPNGWholeOutcome::kDeclined);
    const Reference ref = LibpngReads(c.file);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftPNG);
    EXPECT_EQ(io->Aborted(), !ref.whole) << io->AbortReason();
    // A refused file keeps no row libpng did not give before its error.
    if (io->Aborted()) {
      EXPECT_LE(io->ValidRows(), static_cast<int32_t>(ref.rows.size())) << io->AbortReason();
    }
    const size_t kept = std::min(ref.rows.size(), static_cast<size_t>(std::max(0, io->ValidRows())));
    if (io->IEBitmap()->Width() == s.w) {
      EXPECT_TRUE(SameRows(*io->IEBitmap(), s,
                           std::vector<std::vector<uint8_t>>(ref.rows.begin(), ref.rows.begin() + static_cast<long>(kept))));
    }
    // The same file with a transparent colour, whose rows libpng reads
    // from the first: the fault, its row and its reason are the same.
    std::vector<uint8_t> keyed = c.file;
    std::vector<uint8_t> trns;
    Chunk(trns, "tRNS", {0, 1, 0, 2, 0, 3});
    keyed.insert(keyed.begin() + 33, trns.begin(), trns.end());
    TOwned<TImagoIO> by_rows(new TImagoIO(nullptr));
    by_rows->LoadFromBuffer(keyed.data(), static_cast<int64_t>(keyed.size()), ieftPNG);
    const TIELoadOutcome& a = io->LoadOutcome();
    const TIELoadOutcome& b = by_rows->LoadOutcome();
    EXPECT_EQ(a.Verdict, b.Verdict) << io->AbortReason() << " / " << by_rows->AbortReason();
    EXPECT_EQ(a.ValidRows, b.ValidRows);
    EXPECT_TRUE(a.Reason == b.Reason) << io->AbortReason() << " / " << by_rows->AbortReason();
  }
  // A picture large enough for its rows to be taken as they are inflated,
  // whose stream's sum is wrong: libpng refuses it.
  const Shape large{1500, 700, 3};
  std::vector<uint8_t> large_data = Zlib(Scanlines(large, Filters::kRandom, rng));
  large_data.back() ^= 0x55;
  const std::vector<uint8_t> large_png = PngOf(large, large_data, 65536);
  TIEBitmap b;
  EXPECT_EQ(ReadWhole(large_png, large, ieRGB24, b), TPNGWholeOutcome::kDeclined);
  EXPECT_FALSE(LibpngReads(large_png).whole);
}

// The data are gathered after the rows, in the memory the rows are inflated
// into: files whose data end in more than they inflate to (a run of empty
// blocks longer than the room the rows leave, which the inflating would
// reach before reading it), or whose data are followed by chunks that the
// data are moved past, still read as libpng reads them.
TEST(PngWholeData, DataGatheredAfterTheRowsReadAsLibpngReadsThem) {
  std::mt19937 rng(5);
  const Shape s{1000, 700, 3};
  std::vector<uint8_t> rows = Scanlines(s, Filters::kRandom, rng);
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
  PutBE32(padded, static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(rows.size()))));
  std::vector<uint8_t> big_chunk;
  Chunk(big_chunk, "abCd", std::vector<uint8_t>(300000, 0x5A));
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    TPNGWholeOutcome whole;
  } cases[] = {
      {"data ending in a long run of empty blocks", PngOf(s, padded, 65536), TPNGWholeOutcome::kDeclined},
      {"a large chunk after the data", PngOf(s, Zlib(rows), 65536, {big_chunk}), TPNGWholeOutcome::kRead},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Reference ref = LibpngReads(c.file);
    ASSERT_TRUE(ref.whole);
    TIEBitmap whole;
    EXPECT_EQ(ReadWhole(c.file, s, ieRGB24, whole), c.whole);
    if (c.whole == TPNGWholeOutcome::kRead) {
      EXPECT_TRUE(SameRows(whole, s, ref.rows));
      EXPECT_TRUE(NothingBesideTheRows(whole));
    }
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(c.file.data(), static_cast<int64_t>(c.file.size()), ieftPNG);
    ASSERT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_TRUE(SameRows(*io->IEBitmap(), s, ref.rows));
  }
}
