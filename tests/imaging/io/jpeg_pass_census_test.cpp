// Sound progressive JPEG files of any number of passes, as the writers at
// hand make them: cjpeg and jpegtran with scan scripts drawn by a seeded
// generator (DC passes together or one component each, spectral bands,
// successive approximation), and the progressive files of ImageMagick,
// Pillow, vips, and ffmpeg's picture made progressive by jpegtran. A writer
// may stop after any pass, so each file is also cut after each of its
// passes and given its end marker: every one of them loads unflagged, every
// pixel djpeg's, as djpeg reads them without a word.
//
// make test runs a sample; NOBRIVO_PASS_CENSUS=full (scripts/damage-table
// sets it) runs every writer at every size with more scripts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "JpegDamageCases.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;

namespace {

// One pass of a scan script: its components, spectral band and bits.
struct TPass {
  std::vector<int> components;
  int ss, se, ah, al;
};

// A complete progression (cjpeg and jpegtran take no other) of a picture of
// Components components: the DC passes first, together or a component
// each, then each component's spectral bands, each band sent in one pass or
// in a first pass and refinements, the bands of the components interleaved
// at random while each keeps its own order.
std::vector<TPass> DrawProgression(int Components, std::mt19937& Rng) {
  std::vector<TPass> passes;
  const int dc_al = static_cast<int>(Rng() % 3);
  const bool together = Components > 1 && Rng() % 2 == 0;
  if (together) {
    TPass p{{}, 0, 0, 0, dc_al};
    for (int c = 0; c < Components; ++c) p.components.push_back(c);
    passes.push_back(p);
  } else {
    for (int c = 0; c < Components; ++c) passes.push_back({{c}, 0, 0, 0, dc_al});
  }
  // Each component's queue of AC passes, in their order.
  std::vector<std::vector<TPass>> queues(static_cast<size_t>(Components));
  for (int c = 0; c < Components; ++c) {
    int from = 1;
    while (from <= 63) {
      const int to = Rng() % 3 == 0 ? 63 : std::min(63, from + static_cast<int>(Rng() % 20));
      const int al = static_cast<int>(Rng() % 3);
      queues[static_cast<size_t>(c)].push_back({{c}, from, to, 0, al});
      for (int a = al; a > 0; --a) queues[static_cast<size_t>(c)].push_back({{c}, from, to, a, a - 1});
      from = to + 1;
    }
  }
  // DC refinements anywhere among the AC passes.
  std::vector<TPass> dc_refinements;
  for (int a = dc_al; a > 0; --a) {
    TPass p{{}, 0, 0, a, a - 1};
    for (int c = 0; c < Components; ++c) p.components.push_back(c);
    dc_refinements.push_back(p);
  }
  queues.push_back(dc_refinements);
  for (;;) {
    std::vector<size_t> left;
    for (size_t q = 0; q < queues.size(); ++q)
      if (!queues[q].empty()) left.push_back(q);
    if (left.empty()) break;
    std::vector<TPass>& q = queues[left[Rng() % left.size()]];
    passes.push_back(q.front());
    q.erase(q.begin());
  }
  return passes;
}

std::string ScriptText(const std::vector<TPass>& Passes) {
  std::ostringstream s;
  for (const TPass& p : Passes) {
    for (size_t i = 0; i < p.components.size(); ++i) s << (i ? "," : "") << p.components[i];
    s << ": " << p.ss << " " << p.se << " " << p.ah << " " << p.al << ";\n";
  }
  return s.str();
}

// The first Passes passes of progressive file F, and its end marker (the
// tables before the next pass go with it).
std::vector<uint8_t> FirstPasses(const std::vector<uint8_t>& F, const jpeg_damage::TLayout& L, size_t Passes) {
  size_t end = L.data[Passes - 1];
  while (end + 1 < F.size() && !(F[end] == 0xFF && F[end + 1] != 0 && !(F[end + 1] >= 0xD0 && F[end + 1] <= 0xD7)))
    ++end;
  std::vector<uint8_t> f(F.begin(), F.begin() + static_cast<long>(end));
  f.insert(f.end(), {0xFF, 0xD9});
  return f;
}

}  // namespace

TEST(JpegPassCensus, SoundProgressivePicturesOfAnyPassesLoadUnflaggedAsDjpegShowsThem) {
  if (!peer::Available("/usr/bin/cjpeg") || !peer::Available("/usr/bin/jpegtran"))
    GTEST_SKIP() << "cjpeg and jpegtran are not installed";
  const char* census = std::getenv("NOBRIVO_PASS_CENSUS");
  const bool full = census && std::string(census) == "full";
  const std::vector<damage_table::TPictureSize> sizes =
      full ? std::vector<damage_table::TPictureSize>{{17, 9}, {1, 1}, {33, 47}, {160, 120}, {257, 130}, {640, 480}}
           : std::vector<damage_table::TPictureSize>{{17, 9}, {160, 120}};
  const int scripts = full ? 24 : 3;
  std::mt19937 rng(101);
  Folder dir;
  const std::string src = dir / "src.ppm", jpg = dir / "w.jpg", cut = dir / "cut.jpg", ref = dir / "ref.pnm",
                    base = dir / "base.jpg";
  int files = 0, flagged = 0;
  for (const damage_table::TPictureSize& size : sizes) {
    WritePPM(src, size.w, size.h, damage_table::Photo(size.w, size.h, static_cast<uint32_t>(size.w * 31 + size.h)));
    // Each writer's progressive file, by the command that makes it.
    std::vector<std::pair<std::string, std::string>> writers = {
        {"cjpeg -progressive", "/usr/bin/cjpeg -progressive -quality 85 -outfile " + jpg + " " + src},
        {"cjpeg -progressive grey", "/usr/bin/cjpeg -progressive -grayscale -outfile " + jpg + " " + src},
        {"cjpeg -progressive 4:4:4 arithmetic",
         "/usr/bin/cjpeg -progressive -arithmetic -sample 1x1 -outfile " + jpg + " " + src},
    };
    if (peer::Available(peer::kConvert))
      writers.push_back({"ImageMagick", std::string(peer::kConvert) + " " + src + " -quality 80 -interlace JPEG " + jpg});
    if (peer::HasPillow())
      writers.push_back({"Pillow", std::string(peer::kPython) + " -c \"from PIL import Image; Image.open('" + src +
                                       "').save('" + jpg + "', progressive=True, quality=75)\""});
    if (peer::Available("/usr/bin/vips"))
      writers.push_back({"vips", "/usr/bin/vips jpegsave " + src + " " + jpg + " --interlace --Q 70"});
    if (peer::Available("/usr/bin/ffmpeg"))
      writers.push_back({"ffmpeg, made progressive by jpegtran",
                         "/usr/bin/ffmpeg -loglevel error -y -i " + src + " -q:v 3 -pix_fmt yuvj420p " + base +
                             " && /usr/bin/jpegtran -progressive -outfile " + jpg + " " + base});
    for (int s = 0; s < scripts; ++s) {
      const bool grey = s % 3 == 2;
      const std::string script = dir / ("scans" + std::to_string(s) + ".txt");
      WriteFile(script, [&] {
        const std::string text = ScriptText(DrawProgression(grey ? 1 : 3, rng));
        return std::vector<uint8_t>(text.begin(), text.end());
      }());
      const std::string colour = grey ? " -grayscale" : s % 3 == 1 ? " -sample 1x1" : "";
      writers.push_back({"cjpeg, scan script " + std::to_string(s),
                         "/usr/bin/cjpeg -quality 90" + colour + " -scans " + script + " -outfile " + jpg + " " + src});
      writers.push_back({"jpegtran, scan script " + std::to_string(s),
                         "/usr/bin/cjpeg -quality 90" + colour + " -outfile " + base + " " + src +
                             " && /usr/bin/jpegtran -scans " + script + " -outfile " + jpg + " " + base});
    }
    for (const auto& [writer, command] : writers) {
      SCOPED_TRACE(writer + ", " + damage_table::SizeName(size));
      std::remove(jpg.c_str());
      ASSERT_TRUE(codec::Run(command)) << command;
      const std::vector<uint8_t> whole = ReadFile(jpg);
      const jpeg_damage::TLayout layout = jpeg_damage::Layout(whole);
      ASSERT_TRUE(layout.Valid());
      ASSERT_GE(layout.sos.size(), 2u) << "not progressive";
      for (size_t k = 1; k <= layout.sos.size(); ++k) {
        SCOPED_TRACE("first " + std::to_string(k) + " of " + std::to_string(layout.sos.size()) + " passes");
        const std::vector<uint8_t> f = k == layout.sos.size() ? whole : FirstPasses(whole, layout, k);
        WriteFile(cut, f);
        const std::string warned = peer::Capture("/usr/bin/djpeg -outfile " + ref + " " + cut + " 2>&1");
        EXPECT_TRUE(warned.empty()) << "djpeg warns: " << warned;
        PNM want;
        ASSERT_TRUE(ReadPNM(ref, want));
        TOwned<TImagoIO> io(new TImagoIO(nullptr));
        io->LoadFromBuffer(f.data(), static_cast<int64_t>(f.size()), ieftJPEG);
        ++files;
        if (io->Aborted()) ++flagged;
        EXPECT_FALSE(io->Aborted()) << io->AbortReason();
        EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Sound);
        TIEBitmap& got = *io->IEBitmap();
        ASSERT_EQ(got.Width(), want.width);
        ASSERT_EQ(got.Height(), want.height);
        int64_t diffs = 0;
        for (int y = 0; y < want.height; ++y)
          for (int x = 0; x < want.width; ++x) {
            const TRGB p = got.GetRGB24(x, y);
            const int v[3] = {p.r, p.g, p.b};
            for (int c = 0; c < 3; ++c) diffs += v[c] != want.At(x, y, want.depth == 1 ? 0 : c);
          }
        EXPECT_EQ(diffs, 0);
      }
    }
  }
  if (full) std::printf("pass census: %d files, %d flagged\n", files, flagged);
  EXPECT_GT(files, 40);
}
