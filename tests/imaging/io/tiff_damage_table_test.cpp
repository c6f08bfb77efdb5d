// The verdict on damaged TIFF pages beside libtiff's own. A seeded
// generator damages sound pages of libtiff's tools (strips of 16 rows,
// uncompressed, PackBits, LZW, deflate and JPEG, and bilevel pages of Group 3
// two-dimensional and Group 4 fax coding) in a strip through the page: a
// strip cut short, zeroed or filled with garbage from a place in it on, or a
// byte of it flipped; at a size decoded on one thread and one decoded on
// several. Each is loaded as the viewer loads it, and read by libtiff as its
// tools read a page of strips (tiff_fault_probe). Each verdict agrees with
// libtiff's or is better (DamageTableSupport.h).
//
// make test runs a sample; scripts/damage-table runs more
// (NOBRIVO_DAMAGE_PLACES places of each kind, NOBRIVO_TIFF_DAMAGE_SIZES).
#include <gtest/gtest.h>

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

struct TCoding {
  const char* name;
  const char* option;  // tiffcp's
  bool bilevel;
};

const TCoding kCodings[] = {
    {"uncompressed", "none", false}, {"PackBits", "packbits", false},   {"LZW", "lzw", false},
    {"deflate", "zip", false},       {"JPEG", "jpeg:90", false},        {"Group 3 2-D", "g3:2d", true},
    {"Group 4", "g4", true},
};

enum class TKind { CutShort, Zeroed, Garbage, FlippedByte };
constexpr TKind kKinds[] = {TKind::CutShort, TKind::Zeroed, TKind::Garbage, TKind::FlippedByte};

const char* KindName(TKind k) {
  switch (k) {
    case TKind::CutShort: return "strip cut short";
    case TKind::Zeroed: return "strip zeroed from a place";
    case TKind::Garbage: return "garbage in a strip";
    case TKind::FlippedByte: return "byte of a strip flipped";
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
  }
  return f;
}

}  // namespace

// Every damaged page gets libtiff's verdict or a better one.
TEST(TiffDamageTable, EveryVerdictAgreesWithLibtiffOrIsBetter) {
  if (!peer::Available("/usr/bin/tiffcp") || !peer::Available(peer::kConvert))
    GTEST_SKIP() << "libtiff's tools or ImageMagick are not installed";
  const bool full = std::getenv("NOBRIVO_TIFF_DAMAGE_SIZES") != nullptr;
  // Strips of a page of 2048 x 1536 are decoded on several threads.
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_TIFF_DAMAGE_SIZES", {{320, 240}, {2048, 1536}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 2);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)));
  Folder dir;
  const std::string src = dir / "src.ppm", plain = dir / "plain.tif", mono = dir / "mono.tif",
                    sound_tif = dir / "sound.tif", damaged_tif = dir / "damaged.tif";
  TTable table;
  int cases = 0;
  for (const TPictureSize& size : sizes) {
    const bool large = size.w * size.h >= 1 << 20;
    std::vector<uint8_t> rgb(static_cast<size_t>(size.w) * size.h * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 2654435761u) >> 13 & 0x3F | (i / 97 % 4) << 6);
    WritePPM(src, size.w, size.h, rgb);
    ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + src + " -depth 8 -compress none " + plain));
    ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + src + " -monochrome -type bilevel -depth 1 -compress none " + mono));
    for (const TCoding& coding : kCodings) {
      if (large && !full && coding.bilevel) continue;
      ASSERT_TRUE(codec::Run("/usr/bin/tiffcp -c " + std::string(coding.option) + " -r 16 " +
                             (coding.bilevel ? mono : plain) + " " + sound_tif));
      const std::vector<uint8_t> sound = ReadFile(sound_tif);
      const tifftest::Strips strips = tifftest::ReadStrips(sound);
      ASSERT_GE(strips.at.size(), 8u) << coding.name;
      TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
      sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftTIFF);
      ASSERT_FALSE(sound_io->Aborted()) << coding.name << ": " << sound_io->AbortReason();
      for (const TKind kind : kKinds) {
        if (large && !full && kind != TKind::Garbage && kind != TKind::CutShort) continue;
        for (int k = 0; k < places; ++k) {
          const double at = (k + std::uniform_real_distribution<double>(0, 1)(rng)) / places;
          const size_t strip = 1 + static_cast<size_t>(at * static_cast<double>(strips.at.size() - 1));
          const double q = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
          const std::vector<uint8_t> damaged = Damage(sound, strips, std::min(strip, strips.at.size() - 1), q, kind, rng);
          const std::string name = std::string(KindName(kind)) + " (strip " + std::to_string(strip) + " at " +
                                   std::to_string(q) + "), " + coding.name + ", " + SizeName(size);
          SCOPED_TRACE(name);
          WriteFile(damaged_tif, damaged);
          TProbe p;
          ASSERT_TRUE(RunProbe(TIFF_FAULT_PROBE, damaged_tif, sound_tif, p));
          TOwned<TImagoIO> io(new TImagoIO(nullptr));
          io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftTIFF);
          table.Add(KindName(kind), coding.name, SizeName(size),
                    ExpectAgreeOrBetter(name, OurVerdict(*io, *sound_io->IEBitmap()), p, "libtiff"));
          ++cases;
        }
      }
    }
  }
  EXPECT_GT(cases, 50);
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) table.Print();
}
