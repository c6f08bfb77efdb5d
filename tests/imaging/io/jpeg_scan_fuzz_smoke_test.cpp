// A short run of the fuzz target of our JPEG entropy decoder: sequential
// files of every colour space, then thousands of deterministic mutations of
// them (flipped bytes, cut files, extreme bytes in the headers, markers in
// the coded data). The target traps where our decoder takes a scan the
// library reads otherwise, and the sanitizers catch any out-of-bounds
// access.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/formats/JPEG.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

std::vector<std::vector<uint8_t>> Seeds() {
  std::vector<std::vector<uint8_t>> seeds;
  TIEBitmap card;
  codec::FillBitmap(card, 37, 21, codec::Picture(37, 21));
  struct Layout {
    uint8_t space;
    bool optimal;
  } layouts[] = {{2, false}, {1, true}, {0, false}, {3, false}, {4, false}};
  for (const Layout& l : layouts) {
    TIOParamsVals p(nullptr);
    p.JpegColorSpace = l.space;
    p.JpegOptimalHuffman = l.optimal;
    p.JpegQuality = 80;
    TMemoryStream s;
    codec::Progress pr;
    WriteJPEGStream(&s, &card, p, pr.rec);
    seeds.push_back(codec::Bytes(s));
  }
  return seeds;
}

}  // namespace

TEST(JpegScanFuzzSmoke, MutatedFilesNeverMisbehave) {
  const auto seeds = Seeds();
  const std::vector<codec::Mutation> own = {
      // an extreme byte in the headers (sizes, tables, counts)
      [](std::vector<uint8_t>& m, std::mt19937& rng) {
        m[2 + rng() % std::min<size_t>(m.size() - 2, 400)] = static_cast<uint8_t>(rng() % 2 ? 0 : 0xFF);
      },
      // a marker byte in the coded data
      [](std::vector<uint8_t>& m, std::mt19937& rng) { m[m.size() / 2 + rng() % (m.size() / 2)] = 0xFF; }};
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, own, 1000);
  EXPECT_EQ(runs, 1000 * static_cast<int>(seeds.size()));
}
