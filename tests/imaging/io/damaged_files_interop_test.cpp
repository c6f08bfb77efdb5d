// Files the peers write, in the layouts users meet (interlaced, progressive,
// palette, grey, 16-bit, alpha, LZW and deflate pages), cut short or with
// flipped bits past their fixed header, loaded as the viewer loads them:
// every refusal says why. Damaged TIFF pages and cut JPEG files keep the
// rows before the damage as the peers decode the sound file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "TiffTestSupport.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/model/IEStreams.h"

namespace {

TEST(DamagedPeerFiles, EveryRefusalSaysWhy) {
  if (!peer::Available(peer::kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
  peer::Folder dir;
  const std::string src = dir / "src.ppm";
  peer::WritePPM(src, 53, 37, codec::Picture(53, 37));
  const struct {
    const char* options;
    const char* name;
    int32_t type;
  } files[] = {
      {"", "plain.png", ieftPNG},
      {"-interlace PNG", "interlaced.png", ieftPNG},
      {"-colors 16", "palette.png", ieftPNG},
      {"-colorspace Gray -depth 16", "grey16.png", ieftPNG},
      {"-alpha on -channel A -evaluate set 60% +channel", "alpha.png", ieftPNG},
      {"", "plain.gif", ieftGIF},
      {"-interlace GIF", "interlaced.gif", ieftGIF},
      {"", "baseline.jpg", ieftJPEG},
      {"-interlace JPEG", "progressive.jpg", ieftJPEG},
      {"-colorspace CMYK", "cmyk.jpg", ieftJPEG},
      {"-compress LZW", "lzw.tif", ieftTIFF},
      {"-compress Zip", "deflate.tif", ieftTIFF},
      {"-compress None", "plain.tif", ieftTIFF},
  };
  std::mt19937 rng(51);
  int refused = 0;
  for (const auto& f : files) {
    const std::string file = dir / f.name;
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + src + "' " + f.options + " '" + file + "'")) << f.name;
    const std::vector<uint8_t> whole = peer::ReadFile(file);
    ASSERT_GT(whole.size(), 260u) << f.name;
    std::vector<std::vector<uint8_t>> damaged;
    for (int k = 1; k < 24; ++k) damaged.emplace_back(whole.begin(), whole.begin() + static_cast<long>(130 + (whole.size() - 130) * k / 24));
    for (int k = 0; k < 48; ++k) {
      std::vector<uint8_t> d = whole;
      for (int n = 0; n < 1 + k % 3; ++n) d[16 + rng() % (d.size() - 16)] ^= static_cast<uint8_t>(1u << (rng() % 8));
      damaged.push_back(std::move(d));
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromBuffer(damaged[i].data(), static_cast<int64_t>(damaged[i].size()), f.type);
      if (!io->Aborted()) continue;
      ++refused;
      EXPECT_FALSE(io->AbortReason().empty()) << f.name << " #" << i << " of " << damaged[i].size() << " bytes";
    }
  }
  EXPECT_GT(refused, 50);
}

using tifftest::EntryAt;
using tifftest::ReadStrips;
using tifftest::Strips;
using tifftest::WithNumber;

// F with the byte count of strip I set to N.
std::vector<uint8_t> WithCount(const std::vector<uint8_t>& f, const Strips& s, size_t i, uint32_t n) {
  return WithNumber(f, s.count_at.at(i), n, s.count_size);
}
// F with the entry of tag Tag of its first page listing N values (fewer
// than it holds: they stay where they are).
std::vector<uint8_t> WithListed(const std::vector<uint8_t>& f, uint16_t Tag, uint32_t N) {
  return WithNumber(f, EntryAt(f, Tag) + 4, N);
}

// Whether the rows from the top of Got match the peer's decoding of the
// sound file exactly; the first differing sample otherwise.
std::string RowsDiffer(TIEBitmap& got, const peer::PNM& sound, int32_t rows) {
  if (got.Width() != sound.width || got.Height() != sound.height) return "the size differs";
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < sound.width; ++x) {
      const TRGB p = got.GetPixelRGB(x, y);
      const int v[3] = {p.r, p.g, p.b};
      for (int k = 0; k < 3; ++k)
        if (v[k] != sound.At(x, y, k))
          return "at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(v[k]) + " for " +
                 std::to_string(sound.At(x, y, k));
    }
  return "";
}

// The sample of Picture at X, Y as a colour.
TRGB PixelOf(const peer::PNM& Picture, int32_t x, int32_t y) {
  return MakeRGBTriple(static_cast<uint8_t>(Picture.At(x, y, 0)), static_cast<uint8_t>(Picture.At(x, y, 1)),
                       static_cast<uint8_t>(Picture.At(x, y, 2)));
}

// The test picture of 96 x 96 (Source) in a folder of its own, the pages
// libtiff's tiffcp writes of it, and what libtiff's tools show of a damaged
// one. The tests are passed over where the tools are not installed.
class DamagedPeerPages : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available("/usr/bin/tiffcp") || !peer::Available("/usr/bin/tifftopnm"))
      GTEST_SKIP() << "libtiff's tools or netpbm are not installed";
    const std::string src = dir / "src.ppm";
    peer::WritePPM(src, 96, 96, codec::Picture(96, 96));
    ASSERT_TRUE(peer::Run("/usr/bin/convert '" + src + "' -compress none '" + plain + "'"));
    ASSERT_TRUE(peer::ReadPNM(src, source));
  }

  // The page tiffcp writes with Options from ImageMagick's uncompressed
  // one; empty where it fails.
  std::vector<uint8_t> Page(const std::string& Options) const {
    const std::string sound = dir / "sound.tif";
    if (!peer::Run("/usr/bin/tiffcp " + Options + " '" + plain + "' '" + sound + "'")) return {};
    return peer::ReadFile(sound);
  }

  // Writes File to Damaged and reads into Shown the picture tifftopnm
  // shows of it, or of the copy tiff2rgba makes of it (ViaRGBA); false
  // where there is none.
  bool ShownByLibtiff(const std::vector<uint8_t>& File, peer::PNM& Shown, bool ViaRGBA = false) const {
    codec::WriteFile(damaged, File);
    const std::string rgba = dir / "shown.tif", pnm = dir / "shown.ppm";
    if (ViaRGBA && !peer::Run("/usr/bin/tiff2rgba '" + damaged + "' '" + rgba + "'")) return false;
    // tifftopnm fails on a strip it cannot read, having written the rest.
    std::remove(pnm.c_str());
    peer::Run("/usr/bin/tifftopnm '" + (ViaRGBA ? rgba : damaged) + "' > '" + pnm + "'");
    return peer::ReadPNM(pnm, Shown);
  }

  peer::Folder dir;
  const std::string plain = dir / "plain.tif", damaged = dir / "damaged.tif";
  peer::PNM source;
};

// Pages of libtiff's tools in strips of 8 rows (53 pixels of 3 bytes a row),
// damaged in their third strip: the load is refused with a reason and keeps
// the rows above the damage as tifftopnm decodes the sound file. libtiff
// refuses each damaged file too.
TEST(DamagedPeerFiles, TiffPagesKeepTheRowsAboveTheirDamage) {
  if (!peer::Available("/usr/bin/tiffcp") || !peer::Available("/usr/bin/tifftopnm"))
    GTEST_SKIP() << "libtiff's tools or netpbm are not installed";
  peer::Folder dir;
  const std::string src = dir / "src.ppm", plain = dir / "plain.tif";
  peer::WritePPM(src, 53, 37, codec::Picture(53, 37));
  ASSERT_TRUE(peer::Run("/usr/bin/convert '" + src + "' -compress none '" + plain + "'") ||
              peer::Run("/usr/bin/pnmtotiff -none '" + src + "' > '" + plain + "'"));
  constexpr uint32_t kRow = 53 * 3;
  struct Case {
    const char* name;
    const char* coding;
    // The damage, given the sound file and its strips.
    std::function<std::vector<uint8_t>(std::vector<uint8_t>, const Strips&)> damage;
    int32_t min_rows, max_rows;
  };
  auto short_count = [](std::vector<uint8_t> f, const Strips& s) { return WithCount(f, s, 2, s.bytes[2] / 2); };
  const Case cases[] = {
      {"uncompressed, its third strip's byte count ending in row 20", "none",
       [](std::vector<uint8_t> f, const Strips& s) { return WithCount(f, s, 2, 3 * kRow + 7); }, 19, 19},
      {"PackBits, its third strip's byte count halved", "packbits", short_count, 16, 23},
      {"LZW, a code undefined in its third strip", "lzw",
       [](std::vector<uint8_t> f, const Strips& s) {
         for (size_t k = 0; k < 3; ++k) f.at(s.at[2] + s.bytes[2] / 2 + k) = 0xFF;
         return f;
       },
       16, 23},
      {"LZW, its third strip's byte count halved", "lzw", short_count, 16, 23},
      // libtiff reads the strips it lacks from the file's start.
      {"LZW, its strip offsets listing two strips of five", "lzw",
       [](std::vector<uint8_t> f, const Strips&) { return WithListed(f, 273, 2); }, 16, 16},
  };
  const std::string pnm = dir / "sound.ppm";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sound = dir / "sound.tif", damaged = dir / "damaged.tif";
    ASSERT_TRUE(peer::Run("/usr/bin/tiffcp -c " + std::string(c.coding) + " -r 8 '" + plain + "' '" + sound + "'"));
    ASSERT_TRUE(peer::Run("/usr/bin/tifftopnm '" + sound + "' > '" + pnm + "'"));
    peer::PNM peer_rows;
    ASSERT_TRUE(peer::ReadPNM(pnm, peer_rows));
    const std::vector<uint8_t> whole = peer::ReadFile(sound);
    const Strips strips = ReadStrips(whole);
    ASSERT_EQ(strips.at.size(), 5u);
    ASSERT_EQ(strips.bytes.size(), 5u);
    codec::WriteFile(damaged, c.damage(whole, strips));
    EXPECT_FALSE(peer::Run("/usr/bin/tiffcp '" + damaged + "' '" + dir / "copy.tif" + "'"));

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(damaged);
    EXPECT_TRUE(io->Aborted());
    EXPECT_FALSE(io->AbortReason().empty());
    const int32_t rows = io->ValidRows();
    EXPECT_GE(rows, c.min_rows);
    EXPECT_LE(rows, c.max_rows);
    EXPECT_EQ(RowsDiffer(*io->IEBitmap(), peer_rows, rows), "");
  }
}

// Fax pages of 16 x 4 in Group 4 and Group 3 two-dimensional coding whose
// last row codes a pass over the reference row's last change: row 0
// alternates white and black, row 1 is white, row 2 white but its last
// pixel, and row 3 codes V0, VL1 and then a pass, which would take a0 past
// the end of the reference row (no writer codes it: a pass skips a change
// that lies before the row's next one). libtiff finds the length of that
// row wrong; the load is flagged with rows 0 to 2 kept as coded. In a tile
// (of 16 x 16, Group 4), which libtiff's tools read whole, no row is kept.
TEST(DamagedPeerFiles, AFaxRowPassingTheReferenceRowsEndIsACodingError) {
  if (!peer::Available("/usr/bin/tiffcp")) GTEST_SKIP() << "libtiff's tools are not installed";
  std::string rows[4];
  for (int k = 0; k < 8; ++k) rows[0] += "001" "000111" "010";
  for (int k = 0; k < 7; ++k) rows[1] += "0001";
  rows[1] += "011";
  rows[2] = "010" "1";
  rows[3] = "1" "010" "0001";
  const std::string eol = "000000000001";
  enum Layout { G4Strip, G3Strip, G4Tile };
  for (const Layout layout : {G4Strip, G3Strip, G4Tile}) {
    SCOPED_TRACE(layout == G4Strip ? "Group 4" : layout == G3Strip ? "Group 3 two-dimensional" : "Group 4 tile");
    std::string bits;
    for (const std::string& r : rows) bits += layout == G3Strip ? eol + "0" + r : r;
    if (layout != G3Strip) bits += eol + eol;
    std::vector<uint8_t> data((bits.size() + 7) / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
      if (bits[i] == '1') data[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    const auto n = static_cast<uint32_t>(data.size());
    std::vector<tifftest::Entry> e;
    if (layout == G4Tile) {
      e = {{256, 4, {16}}, {257, 4, {4}},   {258, 3, {1}},   {259, 3, {4}},  {262, 3, {0}},
           {277, 3, {1}},  {322, 4, {16}},  {323, 4, {16}},  {324, 4, {0}},  {325, 4, {n}}};
    } else {
      e = tifftest::StripPage(16, 4, 1, 1, 0, n);
      e[3].values = {layout == G4Strip ? 4u : 3u};
      if (layout == G3Strip) e.push_back({292, 4, {1}});
    }
    tifftest::Builder b;
    b.AddPage({e, data});
    peer::Folder dir;
    const std::string damaged = dir / "damaged.tif";
    codec::WriteFile(damaged, b.Bytes());
    const std::string said =
        peer::Capture("/usr/bin/tiffcp '" + damaged + "' '" + dir / "copy.tif" + "' 2>&1");
    EXPECT_NE(said.find("at line 3 of"), std::string::npos) << said;
    EXPECT_EQ(said.find("at line 2 of"), std::string::npos) << said;

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromBuffer(b.Bytes().data(), static_cast<int64_t>(b.Bytes().size()), ieftTIFF);
    EXPECT_TRUE(io->Aborted());
    const int32_t kept = layout == G4Tile ? 0 : 3;
    EXPECT_EQ(io->ValidRows(), kept) << io->AbortReason();
    for (int32_t y = 0; y < kept; ++y)
      for (int32_t x = 0; x < 16; ++x) {
        const bool black = y == 0 ? x % 2 == 1 : y == 2 && x == 15;
        EXPECT_EQ(io->IEBitmap()->GetPixelRGB(x, y), black ? MakeRGBTriple(0, 0, 0) : MakeRGBTriple(255, 255, 255))
            << x << "," << y;
      }
  }
}

// Deflate pages in strips of 16 rows (96 x 96) whose every strip's
// checksum fails, its rows all given first: no row is the file's for sure,
// and every row is shown as the strips gave it, equal to the source and to
// tifftopnm's picture of the damaged file. The same page in tiles of 32 x 32
// with the middle tile cut short: the rows above its row of tiles are the
// file's, and the tiles beside it and below it are shown whole, as
// tiff2rgba shows them.
TEST_F(DamagedPeerPages, TiffStripsAndTilesShowTheRowsTheirDecoderGave) {
  std::vector<uint8_t> strips_page = Page("-c zip -r 16");
  const Strips strips = ReadStrips(strips_page);
  ASSERT_EQ(strips.at.size(), 6u);
  // The last byte of each strip's stream is its checksum's.
  for (size_t k = 0; k < strips.at.size(); ++k) strips_page.at(strips.at[k] + strips.bytes[k] - 1) ^= 0x55;
  peer::PNM shown;
  ASSERT_TRUE(ShownByLibtiff(strips_page, shown));
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromBuffer(strips_page.data(), static_cast<int64_t>(strips_page.size()), ieftTIFF);
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_EQ(io->LoadOutcome().Reason, TIFFReason(TTiffReason::CorruptData, 0, 96, 96)) << io->AbortReason();
  EXPECT_EQ(io->ValidRows(), 0);
  EXPECT_EQ(io->DecodedRows(), 96);
  EXPECT_EQ(RowsDiffer(*io->IEBitmap(), source, 96), "");
  EXPECT_EQ(RowsDiffer(*io->IEBitmap(), shown, 96), "");

  const std::vector<uint8_t> tiles_page = Page("-c zip -t -w 32 -l 32");
  const Strips tiles = ReadStrips(tiles_page, 324, 325);
  ASSERT_EQ(tiles.at.size(), 9u);
  ASSERT_TRUE(ShownByLibtiff(WithCount(tiles_page, tiles, 4, tiles.bytes[4] / 2), shown, true));
  io.reset(new TImagoIO(nullptr));
  io->LoadFromFile(damaged);
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_EQ(io->ValidRows(), 32) << io->AbortReason();
  EXPECT_EQ(io->DecodedRows(), 96);
  TIEBitmap& got = *io->IEBitmap();
  EXPECT_EQ(RowsDiffer(got, source, 32), "");
  // The tiles beside the cut one, and the row of tiles below.
  for (int32_t y = 32; y < 96; ++y)
    for (int32_t x = 0; x < 96; ++x) {
      if (y < 64 && x >= 32 && x < 64) continue;
      const TRGB p = got.GetPixelRGB(x, y);
      ASSERT_EQ(p, PixelOf(source, x, y)) << x << "," << y;
      ASSERT_EQ(p, PixelOf(shown, x, y)) << x << "," << y;
    }
}

// An LZW page of libtiff's tools in strips of 16 rows (96 x 96) whose third
// strip's data are not in the file (its place past the end), not listed
// (its byte count 0) or not all of it (its count past the end): libtiff
// refuses to copy each, and its tools show the strips below it. So does the
// load: it is flagged at the first row the file does not hold, and every
// strip but the damaged one is shown as the source and as tifftopnm's
// picture of the damaged file; a strip whose data are not there is shown
// blank, one of count 0 as its bytes up to the next strip decode (here the
// source's rows, which libtiff leaves out).
TEST_F(DamagedPeerPages, TiffStripsBelowAStripWhoseDataAreNotThereAreShown) {
  const std::vector<uint8_t> whole = Page("-c lzw -r 16");
  const Strips strips = ReadStrips(whole);
  ASSERT_EQ(strips.at.size(), 6u);
  const auto size = static_cast<uint32_t>(whole.size());
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int32_t valid;
    bool blank;  // the third strip shown blank, else as the source
  } cases[] = {
      {"its place past the end", WithNumber(whole, strips.offset_at[2], size + 4096, strips.offset_size), 32, true},
      {"its byte count 0", WithCount(whole, strips, 2, 0), 32, false},
      {"its byte count past the end", WithCount(whole, strips, 2, size), 48, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer::PNM shown;
    ASSERT_TRUE(ShownByLibtiff(c.file, shown));
    EXPECT_FALSE(peer::Run("/usr/bin/tiffcp '" + damaged + "' '" + dir / "copy.tif" + "'"));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(damaged);
    EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
    EXPECT_EQ(io->ValidRows(), c.valid) << io->AbortReason();
    EXPECT_EQ(io->DecodedRows(), 96);
    TIEBitmap& got = *io->IEBitmap();
    EXPECT_EQ(RowsDiffer(got, source, c.valid), "");
    for (int32_t y = 0; y < 96; ++y) {
      const bool damaged_strip = y >= 32 && y < 48;
      for (int32_t x = 0; x < 96; ++x) {
        const TRGB p = got.GetPixelRGB(x, y);
        if (damaged_strip && c.blank) {
          ASSERT_EQ(p, MakeRGBTriple(0, 0, 0)) << x << "," << y;
          continue;
        }
        ASSERT_EQ(p, PixelOf(source, x, y)) << x << "," << y;
        if (damaged_strip) continue;
        ASSERT_EQ(p, PixelOf(shown, x, y)) << x << "," << y;
      }
    }
  }
}

// An uncompressed page in strips of 16 rows (96 x 96) whose first or second
// strip is listed with fewer bytes than its rows hold, the bytes all there:
// the counts of the first two strips differ, so they are wrong, and each
// strip holds its rows, as libtiff reads it (tiffcp copies it, tifftopnm
// shows every row as the source). The load is sound with every row the
// source's.
TEST_F(DamagedPeerPages, UncompressedStripsListedWithCountsThatDisagreeAreReadWhole) {
  const std::vector<uint8_t> whole = Page("-c none -r 16");
  const Strips strips = ReadStrips(whole);
  ASSERT_EQ(strips.at.size(), 6u);
  for (const size_t strip : {0u, 1u}) {
    SCOPED_TRACE("strip " + std::to_string(strip));
    peer::PNM shown;
    ASSERT_TRUE(ShownByLibtiff(WithCount(whole, strips, strip, strips.bytes[strip] * 3 / 4), shown));
    EXPECT_TRUE(peer::Run("/usr/bin/tiffcp '" + damaged + "' '" + dir / "copy.tif" + "'"));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(damaged);
    EXPECT_FALSE(io->Aborted()) << io->AbortReason();
    EXPECT_EQ(RowsDiffer(*io->IEBitmap(), source, 96), "");
    EXPECT_EQ(RowsDiffer(*io->IEBitmap(), shown, 96), "");
  }
}

// JPEG files cut inside their scan, as a broken download leaves them: the
// load is refused as damaged and keeps the rows before the cut as djpeg
// decodes the sound file. A progressive file cut short keeps no row as the
// file has it (every row lacks its later scans).
TEST(DamagedPeerFiles, CutJpegFilesKeepTheRowsBeforeTheCut) {
  if (!peer::Available(peer::kConvert) || !peer::Available("/usr/bin/djpeg"))
    GTEST_SKIP() << "ImageMagick or djpeg is not installed";
  peer::Folder dir;
  const std::string src = dir / "src.ppm";
  peer::WritePPM(src, 96, 80, codec::Picture(96, 80));
  const struct {
    const char* options;
    const char* name;
    int32_t min_rows, max_rows;
    // A progressive picture cut in a later pass shows every row, lacking
    // that pass's detail on.
    TJpegReason reason;
  } files[] = {
      {"-quality 95 -sampling-factor 2x2", "h2v2.jpg", 16, 64, TJpegReason::DataEndsBeforeLastRow},
      {"-quality 95 -sampling-factor 1x1", "h1v1.jpg", 16, 64, TJpegReason::DataEndsBeforeLastRow},
      {"-quality 95 -colorspace Gray", "grey.jpg", 16, 64, TJpegReason::DataEndsBeforeLastRow},
      {"-quality 95 -interlace JPEG", "progressive.jpg", 0, 0, TJpegReason::LaterPassDamaged},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string whole = dir / f.name, cut = dir / "cut.jpg", pnm = dir / "sound.pnm";
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + src + "' " + f.options + " '" + whole + "'"));
    ASSERT_TRUE(peer::Run("/usr/bin/djpeg -pnm '" + whole + "' > '" + pnm + "'"));
    peer::PNM sound;
    ASSERT_TRUE(peer::ReadPNM(pnm, sound));
    if (sound.depth == 1) {
      // Grey as three equal samples, as the bitmap gives them.
      std::vector<uint16_t> rgb;
      for (uint16_t v : sound.samples) rgb.insert(rgb.end(), {v, v, v});
      sound.samples = rgb;
      sound.depth = 3;
    }
    std::vector<uint8_t> bytes = peer::ReadFile(whole);
    // The same stream as an old-style JPEG page of a TIFF file, cut as
    // much: the page is refused as a damaged TIFF page is.
    std::vector<uint8_t> page = tifftest::OldJpegPage(96, 80, bytes);
    page.resize(page.size() - (bytes.size() - bytes.size() * 3 / 5));
    bytes.resize(bytes.size() * 3 / 5);
    codec::WriteFile(cut, bytes);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(cut);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Reason.Format, ieftJPEG);
    EXPECT_EQ(io->LoadOutcome().Reason.Code, static_cast<int32_t>(f.reason)) << io->AbortReason();
    const int32_t rows = io->ValidRows();
    EXPECT_GE(rows, f.min_rows);
    EXPECT_LE(rows, f.max_rows);
    EXPECT_EQ(RowsDiffer(*io->IEBitmap(), sound, rows), "");

    // (The page says its samples are YCbCr: a grey stream is no such page.)
    if (std::string(f.name) == "grey.jpg") continue;
    TOwned<TImagoIO> tiff(new TImagoIO(nullptr));
    tiff->LoadFromBuffer(page.data(), static_cast<int64_t>(page.size()), ieftTIFF);
    EXPECT_TRUE(tiff->Aborted());
    EXPECT_EQ(tiff->LoadOutcome().Reason, TIFFReason(TTiffReason::DataEndsEarly, rows, 80, 80)) << tiff->AbortReason();
    EXPECT_EQ(tiff->ValidRows(), rows);
    // Below, the rows the JPEG library made of the cut data are shown.
    EXPECT_EQ(tiff->DecodedRows(), 80);
    EXPECT_EQ(RowsDiffer(*tiff->IEBitmap(), sound, tiff->ValidRows()), "");
  }
}

// The first row where two pictures of one size differ; their height where
// none does.
int32_t FirstRowDiffering(const peer::PNM& a, const peer::PNM& b) {
  const size_t row = static_cast<size_t>(a.width) * a.depth;
  for (int32_t y = 0; y < a.height; ++y)
    if (!std::equal(a.samples.begin() + static_cast<long>(row * y), a.samples.begin() + static_cast<long>(row * (y + 1)),
                    b.samples.begin() + static_cast<long>(row * y)))
      return y;
  return a.height;
}

// An arithmetic-coded progressive JPEG cut inside its last scan: the
// decoder makes up zeros for the data that are gone, which spoils the rows
// from the cut's row of blocks on (the rows are made once every scan is in,
// so the library's warning names none). The load is flagged as damaged in
// that last pass, and keeps the rows above them, each as djpeg decodes the
// sound file, and none of those djpeg's read of the cut file gets wrong.
TEST(DamagedPeerFiles, AnArithmeticProgressiveJpegCutInItsLastScanKeepsTheRowsAboveTheCut) {
  if (!peer::Available("/usr/bin/cjpeg") || !peer::Available("/usr/bin/djpeg"))
    GTEST_SKIP() << "cjpeg or djpeg is not installed";
  peer::Folder dir;
  const std::string src = dir / "src.ppm", whole = dir / "whole.jpg", cut = dir / "cut.jpg";
  peer::WritePPM(src, 203, 157, codec::Picture(203, 157));
  ASSERT_TRUE(peer::Run("/usr/bin/cjpeg -arithmetic -progressive -outfile '" + whole + "' '" + src + "'"));
  const std::vector<uint8_t> bytes = peer::ReadFile(whole);
  // The last scan's data: from the last scan header to the end marker.
  size_t last_scan = 0;
  int64_t scans = 0;
  for (size_t i = 2; i + 4 < bytes.size(); ++i)
    if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) {
      last_scan = i + 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
      ++scans;
    }
  ASSERT_GT(last_scan, 0u);
  for (const double at : {0.5, 0.95}) {
    SCOPED_TRACE(at);
    const size_t keep = last_scan + static_cast<size_t>(static_cast<double>(bytes.size() - 2 - last_scan) * at);
    codec::WriteFile(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
    peer::PNM sound, damaged;
    ASSERT_TRUE(peer::Run("/usr/bin/djpeg -pnm '" + whole + "' > '" + dir / "sound.ppm" + "'"));
    // djpeg warns of the file's early end, and says so in its exit code.
    peer::Run("/usr/bin/djpeg -pnm '" + cut + "' > '" + dir / "cut.ppm" + "'");
    ASSERT_TRUE(peer::ReadPNM(dir / "sound.ppm", sound));
    ASSERT_TRUE(peer::ReadPNM(dir / "cut.ppm", damaged));
    const int32_t wrong = FirstRowDiffering(sound, damaged);
    ASSERT_LT(wrong, 157) << "the cut spoils no row";

    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(cut);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Reason, JPEGReason(TJpegReason::LaterPassDamaged, scans)) << io->AbortReason();
    EXPECT_LE(io->ValidRows(), wrong);
    EXPECT_GE(io->ValidRows(), wrong - 16);
    EXPECT_EQ(RowsDiffer(*io->IEBitmap(), sound, io->ValidRows()), "");
  }
}

}  // namespace
