// A short run of the fuzz target of our JPEG entropy decoder: sequential
// files of every colour space, then thousands of deterministic mutations of
// them (flipped bytes, cut files, extreme bytes in the headers, markers in
// the coded data). The target traps where our decoder takes a scan the
// library reads otherwise, and the sanitizers catch any out-of-bounds
// access.
#include <gtest/gtest.h>

#include "JpegFuzzSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(JpegScanFuzzSmoke, MutatedFilesNeverMisbehave) {
  const auto seeds = jpeg_seeds::Write(
      37, 21, 80, {{2, false, false}, {1, false, true}, {0, false, false}, {3, false, false}, {4, false, false}});
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, jpeg_seeds::Mutations(), 1000);
  EXPECT_EQ(runs, 1000 * static_cast<int>(seeds.size()));
}
