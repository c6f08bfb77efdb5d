// The verdict on damaged JPEG files beside the JPEG library's own. A seeded
// generator damages sound files of every road (sequential, restart-coded,
// progressive and arithmetic-coded, and both; 4:2:0, 4:4:4 and grey) at places
// through their coded data, at sizes read on one thread and on several
// (JpegDamageCases.h). Each is loaded as the viewer loads it, and read by the
// library as djpeg reads it (jpeg_fault_probe): the row where the library
// first finds fault with the data, and the first row its picture differs
// from the sound file's. Each verdict agrees with the library's or is better
// (DamageTableSupport.h).
//
// make test runs a sample; scripts/damage-table runs thousands
// (NOBRIVO_DAMAGE_PLACES places of each kind, NOBRIVO_DAMAGE_SIZES, a seed of
// NOBRIVO_DAMAGE_SEED) and prints the table of kind x road x size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "JpegDamageCases.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGLibrary.h"

using namespace codec;
using namespace jpeg_damage;
using namespace damage_table;

namespace {

struct TRoad {
  const char* name;
  const char* options;
  bool restart, progressive;
};

const TRoad kRoads[] = {
    {"sequential 4:2:0", "", false, false},
    {"sequential 4:4:4", "-sample 1x1", false, false},
    {"sequential grey", "-grayscale", false, false},
    {"restart-coded 4:2:0", "-restart 1", true, false},
    {"restart-coded 4:4:4", "-restart 1 -sample 1x1", true, false},
    {"restart-coded grey", "-restart 1 -grayscale", true, false},
    {"progressive 4:2:0", "-progressive", false, true},
    {"progressive 4:4:4", "-progressive -sample 1x1", false, true},
    {"progressive grey", "-progressive -grayscale", false, true},
    {"arithmetic 4:2:0", "-arithmetic", false, false},
    {"arithmetic 4:4:4", "-arithmetic -sample 1x1", false, false},
    {"arithmetic grey", "-arithmetic -grayscale", false, false},
    {"arithmetic progressive 4:2:0", "-arithmetic -progressive", false, true},
};

bool Applies(TKind k, const TRoad& road) {
  switch (k) {
    case TKind::RestartRemoved:
    case TKind::RestartDoubled:
    case TKind::RestartRenumbered:
    case TKind::StrayBeforeRestart: return road.restart;
    default: return !OfPasses(k) || road.progressive;
  }
}

}  // namespace

// Every damaged file gets the library's verdict or a better one: flagged as
// the library flags it, the rows above its first fault kept as sound, and
// no row that differs from the sound picture counted sound. The sample
// covers every kind on every road at three sizes read on one thread (a tiny
// one among them, whose data the library reads without taking bytes ahead),
// and the kinds that stop the decoders in bands at a size read on several
// threads.
TEST(JpegDamageTable, EveryVerdictAgreesWithTheLibraryOrIsBetter) {
  if (!peer::Available("/usr/bin/cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
  ASSERT_GE(2048 * 2048, jpeg_library::kBandsFromPixels);
  const bool full = std::getenv("NOBRIVO_DAMAGE_SIZES") != nullptr;
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_DAMAGE_SIZES", {{17, 9}, {480, 360}, {720, 480}, {2048, 2048}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 1);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)));
  // The kinds of a progressive picture's passes, and the bytes before the
  // end and the short frame headers, draw from a generator of their own: the
  // places of the kinds before them stay where they were.
  std::mt19937 passes_rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)) ^ 0x5EEDu);
  Folder dir;
  const std::string src = dir / "src.ppm", sound_jpg = dir / "sound.jpg", damaged_jpg = dir / "damaged.jpg";

  TTable table;
  std::map<std::string, int> reasons;
  int cases = 0;
  for (const TPictureSize& size : sizes) {
    const bool large = int64_t{size.w} * size.h >= jpeg_library::kBandsFromPixels;
    WritePPM(src, size.w, size.h, Photo(size.w, size.h, static_cast<uint32_t>(size.w)));
    for (const TRoad& road : kRoads) {
      // Read on several threads: the roads of bands (restart markers, and
      // arithmetic coding through the ring); the sample takes a few kinds.
      const bool banded = road.restart || (std::string(road.name).rfind("arithmetic", 0) == 0 && !road.progressive);
      if (large && !full && !banded) continue;
      ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 " + std::string(road.options) + " -outfile " + sound_jpg + " " + src));
      const std::vector<uint8_t> sound = ReadFile(sound_jpg);
      const TLayout layout = Layout(sound);
      ASSERT_TRUE(layout.Valid()) << road.name;
      TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
      sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftJPEG);
      ASSERT_FALSE(sound_io->Aborted()) << road.name << ": " << sound_io->AbortReason();
      for (const TKind kind : kKinds) {
        if (!Applies(kind, road)) continue;
        if (large && !full && kind != TKind::Cut && kind != TKind::FlippedBit && kind != TKind::FF00Lost &&
            kind != TKind::RestartRenumbered)
          continue;
        // Pictures read on several threads take longer: a quarter of the places.
        const int n = !Placed(kind) ? 1 : large ? std::max(1, places / 4) : places;
        std::mt19937& g = static_cast<int>(kind) >= static_cast<int>(TKind::CutAfterScan) ? passes_rng : rng;
        for (int k = 0; k < n; ++k) {
          const double at = Placed(kind) ? 0.02 + 0.96 * (k + std::uniform_real_distribution<double>(0, 1)(g)) / n : 0;
          const std::vector<uint8_t> damaged = Damage(sound, layout, kind, at, g);
          if (damaged.empty()) continue;
          const std::string name = std::string(KindName(kind)) + " at " + std::to_string(at) + ", " + road.name + ", " +
                                   SizeName(size);
          SCOPED_TRACE(name);
          WriteFile(damaged_jpg, damaged);
          TProbe p;
          ASSERT_TRUE(RunProbe(JPEG_FAULT_PROBE, damaged_jpg, sound_jpg, p));
          TOwned<TImagoIO> io(new TImagoIO(nullptr));
          io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftJPEG);
          const TOurs o = OurVerdict(*io, *sound_io->IEBitmap());
          // Bytes put before the end marker are stray whatever the library's
          // decoder saw of them.
          table.Add(KindName(kind), road.name, SizeName(size),
                    ExpectAgreeOrBetter(name, o, p, "the library", kind == TKind::StrayBeforeEnd));
          ++cases;
          if (o.flagged) ++reasons[o.reason];
        }
      }
    }
  }
  EXPECT_GT(cases, 150);
  // No reason in the library's spelling, nor with bytes of the file.
  for (const auto& [reason, count] : reasons) {
    SCOPED_TRACE(reason);
    for (const char* library : {"Corrupt JPEG", "Invalid JPEG", "marker type", "DNL not", "SOF", "0x", "?"})
      EXPECT_EQ(reason.find(library), std::string::npos) << library;
  }
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) {
    table.Print();
    for (const auto& [reason, count] : reasons) std::printf("%6d  %s\n", count, reason.c_str());
  }
}

// An arithmetic-coded picture whose data meet a table or a frame header
// mid-scan (the decoder reads on past the marker as if zeros followed) keeps
// as sound exactly the rows above the first one the segment spoils: in
// 4:2:0 the last row given before that row of blocks is sound though it
// came in the same call of the library, and the row above it takes colour
// from below. At seeded places, in every sampling.
TEST(JpegDamageTable, AnArithmeticPictureMeetingASegmentMidScanKeepsEverySoundRow) {
  if (!peer::Available("/usr/bin/cjpeg")) GTEST_SKIP() << "cjpeg is not installed";
  Folder dir;
  const std::string src = dir / "src.ppm", sound_jpg = dir / "sound.jpg";
  WritePPM(src, 480, 360, Photo(480, 360, 480));
  std::mt19937 rng(1010);
  for (const char* sampling : {"", "-sample 1x1", "-sample 2x1", "-sample 1x2", "-grayscale"}) {
    ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -arithmetic " + std::string(sampling) + " -outfile " +
                           sound_jpg + " " + src));
    const std::vector<uint8_t> sound = ReadFile(sound_jpg);
    const TLayout layout = Layout(sound);
    TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
    sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftJPEG);
    ASSERT_FALSE(sound_io->Aborted());
    for (const TKind kind : {TKind::TablesInScan, TKind::FrameInScan})
      for (int k = 0; k < 4; ++k) {
        const double at = 0.1 + 0.8 * std::uniform_real_distribution<double>(0, 1)(rng);
        const std::vector<uint8_t> damaged = Damage(sound, layout, kind, at, rng);
        if (damaged.empty()) continue;
        SCOPED_TRACE(std::string(KindName(kind)) + " at " + std::to_string(at) + ", " + sampling);
        TOwned<TImagoIO> io(new TImagoIO(nullptr));
        io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftJPEG);
        ASSERT_TRUE(io->Aborted());
        const long wrong = FirstWrongRow(*io->IEBitmap(), *sound_io->IEBitmap());
        ASSERT_GT(wrong, 0);
        EXPECT_EQ(io->ValidRows(), wrong);
      }
  }
}
