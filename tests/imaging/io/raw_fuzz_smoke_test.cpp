// A short run of the decoder fuzz target: small files of every
// container, then deterministic mutations of their headers and directories.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "RawSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(RawFuzzSmoke, MutatedFilesNeverMisbehave) {
  const auto seeds = rawtest::RawSeedFiles();
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, rawtest::RawMutations(), 25);
  EXPECT_EQ(runs, 25 * static_cast<int>(seeds.size()));
}
