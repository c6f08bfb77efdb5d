// The verdict on damaged TIFF pages beside libtiff's own. A seeded
// generator damages sound pages of every compression read here, as the
// writers at hand make them: libtiff's tools (strips of 16 rows,
// uncompressed, PackBits, LZW and deflate with and without the predictor,
// JPEG, bilevel pages of Group 3 one- and two-dimensional and Group 4 fax
// coding; pages in planes; tiles of 48 x 32 with edge tiles), deflate of the
// older code 32946, CCITT modified Huffman from Pillow, and old-style JPEG
// strips as scanners wrote them. A strip or tile through the page is cut
// short, zeroed or filled with garbage from a place in it on, a byte of it
// flipped, a block of it removed, or it lies past the end of the file; at a
// size decoded on one thread and one decoded on several. Each is loaded as
// the viewer loads it, and read by libtiff as its tools read a page
// (tiff_fault_probe). Each verdict agrees with libtiff's or is better
// (DamageTableSupport.h). The rows the viewer shows past those it counts
// sound are set beside tiff2rgba's picture of the file, and the table
// counts where they are the same.
//
// make test runs a sample; scripts/damage-table runs more
// (NOBRIVO_DAMAGE_PLACES places of each kind, NOBRIVO_TIFF_DAMAGE_SIZES).
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "TiffTestSupport.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;
using namespace damage_table;

namespace {

// How a sound page is made: by tiffcp from the colour or bilevel source;
// as tiffcp's deflate page with the older code of deflate; from Pillow's
// CCITT modified Huffman page, cut in strips by tiffcp; as old-style JPEG
// strips.
enum class TMaker { Tiffcp, DeflateOld, CCITTHuffman, OldJPEG };

struct TCoding {
  const char* name;
  const char* options;  // tiffcp's: the compression, and the layout
  bool bilevel;
  TMaker maker = TMaker::Tiffcp;
  // Run at the large size only by the script: the codings of a page's
  // decoding on several threads that the others do not already take.
  bool small_only = false;
};

const TCoding kCodings[] = {
    {"uncompressed", "none", false},
    {"PackBits", "packbits", false},
    {"LZW", "lzw", false},
    {"deflate", "zip", false},
    {"JPEG", "jpeg:90", false},
    {"Group 3 2-D", "g3:2d", true},
    {"Group 4", "g4", true},
    {"LZW with predictor", "lzw:2", false, TMaker::Tiffcp, true},
    {"deflate with predictor", "zip:2", false, TMaker::Tiffcp, true},
    {"deflate of code 32946", "zip", false, TMaker::DeflateOld, true},
    {"old-style JPEG", "", false, TMaker::OldJPEG, true},
    {"CCITT Huffman", "", true, TMaker::CCITTHuffman, true},
    {"Group 3 1-D", "g3:1d", true, TMaker::Tiffcp, true},
    {"uncompressed in planes", "none -p separate", false, TMaker::Tiffcp, true},
    {"LZW in planes", "lzw:2 -p separate", false, TMaker::Tiffcp, true},
    {"uncompressed tiles", "none -t -w 48 -l 32", false, TMaker::Tiffcp, true},
    {"PackBits tiles", "packbits -t -w 48 -l 32", false, TMaker::Tiffcp, true},
    {"LZW tiles", "lzw:2 -t -w 48 -l 32", false, TMaker::Tiffcp, true},
    {"deflate tiles", "zip -t -w 48 -l 32", false, TMaker::Tiffcp, true},
    {"JPEG tiles", "jpeg:90 -t -w 48 -l 32", false, TMaker::Tiffcp, true},
    {"Group 4 tiles", "g4 -t -w 48 -l 32", true, TMaker::Tiffcp, true},
};

enum class TKind { CutShort, Zeroed, Garbage, FlippedByte, BlockRemoved, PastTheEnd };
constexpr TKind kKinds[] = {TKind::CutShort,    TKind::Zeroed,       TKind::Garbage,
                            TKind::FlippedByte, TKind::BlockRemoved, TKind::PastTheEnd};

const char* KindName(TKind k) {
  switch (k) {
    case TKind::CutShort: return "strip cut short";
    case TKind::Zeroed: return "strip zeroed from a place";
    case TKind::Garbage: return "garbage in a strip";
    case TKind::FlippedByte: return "byte of a strip flipped";
    case TKind::BlockRemoved: return "block of a strip removed";
    case TKind::PastTheEnd: return "strip past the end";
  }
  return "?";
}

// Page F damaged in strip K of its strips S, from the part Q of it on.
std::vector<uint8_t> Damage(std::vector<uint8_t> f, const tifftest::Strips& s, size_t k, double q, TKind kind,
                            std::mt19937& rng) {
  const uint32_t at = s.at.at(k), bytes = s.bytes.at(k);
  const auto from = static_cast<uint32_t>(q * bytes);
  switch (kind) {
    case TKind::CutShort:
      return tifftest::WithNumber(f, s.count_at.at(k), std::max<uint32_t>(1, from), s.count_size);
    case TKind::Zeroed:
      std::fill(f.begin() + at + from, f.begin() + at + bytes, 0);
      return f;
    case TKind::Garbage:
      for (uint32_t i = from; i < bytes; ++i) f[at + i] = static_cast<uint8_t>(rng());
      return f;
    case TKind::FlippedByte:
      f[at + std::min(from, bytes - 1)] ^= static_cast<uint8_t>(1 + rng() % 255);
      return f;
    case TKind::BlockRemoved: {
      // The bytes after the block move up, and the strip's count tells the
      // fewer bytes it holds.
      const uint32_t n = std::min<uint32_t>(1 + rng() % 64, bytes - std::min(from, bytes - 1) - 1);
      if (n == 0 || from + n >= bytes) return f;
      std::copy(f.begin() + at + from + n, f.begin() + at + bytes, f.begin() + at + from);
      return tifftest::WithNumber(f, s.count_at.at(k), bytes - n, s.count_size);
    }
    case TKind::PastTheEnd:
      return tifftest::WithNumber(f, s.offset_at.at(k), static_cast<uint32_t>(f.size() + 4096), s.offset_size);
  }
  return f;
}

// Of the rows [From, To) of Ours, those tiff2rgba shows otherwise: with
// pixels of its own, or empty (it left them out). Shown holds its picture
// as the probe writes it ("width height", a line feed and RGBA bytes).
struct TRowsBeside {
  long other = 0, empty = 0;
};

TRowsBeside RowsBeside(TIEBitmap& Ours, const std::string& Shown, long From, long To) {
  const std::vector<uint8_t> d = ReadFile(Shown);
  unsigned w = 0, h = 0;
  const size_t line = std::find(d.begin(), d.end(), '\n') - d.begin();
  if (line >= d.size() || std::sscanf(reinterpret_cast<const char*>(d.data()), "%u %u", &w, &h) != 2 ||
      static_cast<int>(w) != Ours.Width() || d.size() - line - 1 < size_t{w} * h * 4)
    return {0, To - From};
  const uint8_t* rgba = d.data() + line + 1;
  TRowsBeside rows;
  for (long y = From; y < To && y < static_cast<long>(h); ++y) {
    const uint8_t* row = rgba + static_cast<size_t>(y) * w * 4;
    if (std::all_of(row, row + size_t{w} * 4, [](uint8_t b) { return b == 0; })) {
      ++rows.empty;
      continue;
    }
    for (unsigned x = 0; x < w; ++x) {
      const uint8_t* p = row + size_t{x} * 4;
      if (Ours.GetPixelRGB(static_cast<int>(x), static_cast<int>(y)) != MakeRGBTriple(p[0], p[1], p[2])) {
        ++rows.other;
        break;
      }
    }
  }
  return rows;
}

// Of the files shown past the rows counted sound, by coding: how many;
// in how many those rows are tiff2rgba's, in how many it leaves some of
// them out (and shows the others as ours), and in how many it shows some
// otherwise.
struct TShown {
  int files = 0, same = 0, left_out = 0, otherwise = 0;
};

}  // namespace

// Every damaged page gets libtiff's verdict or a better one.
TEST(TiffDamageTable, EveryVerdictAgreesWithLibtiffOrIsBetter) {
  if (!peer::Available("/usr/bin/tiffcp") || !peer::Available(peer::kConvert))
    GTEST_SKIP() << "libtiff's tools or ImageMagick are not installed";
  const bool full = std::getenv("NOBRIVO_TIFF_DAMAGE_SIZES") != nullptr;
  const bool pillow = peer::HasPillow();
  // Strips of a page of 2048 x 1536 are decoded on several threads.
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_TIFF_DAMAGE_SIZES", {{320, 240}, {2048, 1536}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 2);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)));
  Folder dir;
  const std::string src = dir / "src.ppm", plain = dir / "plain.tif", mono = dir / "mono.tif",
                    made = dir / "made.tif", sound_tif = dir / "sound.tif", damaged_tif = dir / "damaged.tif",
                    shown = dir / "shown.rgba";
  TTable table;
  std::map<std::string, TShown> shown_by_coding;
  int cases = 0, wrong_kept = 0;
  for (const TPictureSize& size : sizes) {
    const bool large = size.w * size.h >= 1 << 20;
    std::vector<uint8_t> rgb(static_cast<size_t>(size.w) * size.h * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
      rgb[i] = static_cast<uint8_t>(((i * 2654435761u) >> 13 & 0x3F) | (i / 97 % 4) << 6);
    WritePPM(src, size.w, size.h, rgb);
    ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + src + " -depth 8 -compress none " + plain));
    ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + src + " -monochrome -type bilevel -depth 1 -compress none " + mono));
    for (const TCoding& coding : kCodings) {
      if (large && !full && (coding.bilevel || coding.small_only)) continue;
      const std::string source = coding.bilevel ? mono : plain;
      switch (coding.maker) {
        case TMaker::Tiffcp:
        case TMaker::DeflateOld:
          ASSERT_TRUE(codec::Run("/usr/bin/tiffcp -c " + std::string(coding.options) + " -r 16 " + source + " " +
                                 sound_tif));
          break;
        case TMaker::CCITTHuffman:
          if (!pillow) continue;
          ASSERT_TRUE(codec::Run(std::string(peer::kPython) + " -c 'import sys, PIL.Image; PIL.Image.open(sys.argv[1])"
                                 ".save(sys.argv[2], compression=\"tiff_ccitt\")' " + source + " " + made));
          ASSERT_TRUE(codec::Run("/usr/bin/tiffcp -r 16 " + made + " " + sound_tif));
          break;
        case TMaker::OldJPEG:
          WriteFile(sound_tif,
                    tifftest::OldJpegStripsPage(size.w, size.h, 16, rgb, tifftest::OldJpegHeader::kStream));
          break;
      }
      std::vector<uint8_t> sound = ReadFile(sound_tif);
      if (coding.maker == TMaker::DeflateOld) {
        sound = tifftest::WithNumber(sound, tifftest::EntryAt(sound, 259) + 8, 32946, 2);
        WriteFile(sound_tif, sound);
      }
      tifftest::Strips strips = tifftest::ReadStrips(sound);
      if (strips.at.empty()) strips = tifftest::ReadStrips(sound, 324, 325);
      ASSERT_GE(strips.at.size(), 8u) << coding.name;
      TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
      sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftTIFF);
      ASSERT_FALSE(sound_io->Aborted()) << coding.name << ": " << sound_io->AbortReason();
      const int coding_places = full || !coding.small_only ? places : 1;
      for (const TKind kind : kKinds) {
        if (large && !full && kind != TKind::Garbage && kind != TKind::CutShort) continue;
        for (int k = 0; k < coding_places; ++k) {
          const double at = (k + std::uniform_real_distribution<double>(0, 1)(rng)) / coding_places;
          const size_t strip = 1 + static_cast<size_t>(at * static_cast<double>(strips.at.size() - 1));
          const double q = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
          const std::vector<uint8_t> damaged = Damage(sound, strips, std::min(strip, strips.at.size() - 1), q, kind, rng);
          const std::string name = std::string(KindName(kind)) + " (strip " + std::to_string(strip) + " at " +
                                   std::to_string(q) + "), " + coding.name + ", " + SizeName(size);
          SCOPED_TRACE(name);
          WriteFile(damaged_tif, damaged);
          TProbe p;
          ASSERT_TRUE(RunProbe(TIFF_FAULT_PROBE, damaged_tif, sound_tif, p, shown));
          TOwned<TImagoIO> io(new TImagoIO(nullptr));
          io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftTIFF);
          const TOurs o = OurVerdict(*io, *sound_io->IEBitmap());
          table.Add(KindName(kind), coding.name, SizeName(size), ExpectAgreeOrBetter(name, o, p, "libtiff"));
          ++cases;
          if (o.flagged && o.wrong_row >= 0 && o.wrong_row < o.rows) ++wrong_kept;
          // The rows shown past those counted sound, beside tiff2rgba's.
          const long decoded = io->DecodedRows();
          TRowsBeside beside;
          if (o.flagged && decoded > o.rows) {
            beside = RowsBeside(*io->IEBitmap(), shown, o.rows, decoded);
            TShown& s = shown_by_coding[coding.name];
            ++s.files;
            (beside.other > 0 ? s.otherwise : beside.empty > 0 ? s.left_out : s.same) += 1;
          }
          if (EnvInt("NOBRIVO_DAMAGE_TABLE", 0) > 1)
            std::printf("shown %s | ours %ld | tiff2rgba shows %ld of the rows past the sound ones otherwise, %ld none\n",
                        name.c_str(), decoded, beside.other, beside.empty);
        }
      }
    }
  }
  EXPECT_GT(cases, 50);
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) {
    table.Print();
    // Rows a decoder gave before it met damage some way after it, counted
    // as libtiff counts them: no checksum tells where the damage began.
    std::printf("cases keeping a row that differs from the sound page's as sound: %d of %d\n", wrong_kept, cases);
    std::printf("%-32s %6s %6s %6s %6s\n", "rows shown past the sound ones", "files", "same", "none", "other");
    for (const auto& [coding, s] : shown_by_coding)
      std::printf("%-32s %6d %6d %6d %6d\n", coding.c_str(), s.files, s.same, s.left_out, s.otherwise);
  }
}
