// A short run of the identification fuzz target: small files of every
// container, then deterministic mutations of their headers and directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CodecTestSupport.h"
#include "RawSeeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(RawIdentifyFuzzSmoke, MutatedFilesNeverMisbehave) {
  const auto seeds = rawtest::RawSeedFiles();
  // With RAW_SEED_DIR set, the seeds are written there as a fuzzing corpus.
  if (const char* dir = std::getenv("RAW_SEED_DIR"))
    for (size_t i = 0; i < seeds.size(); ++i) codec::WriteFile(std::string(dir) + "/seed" + std::to_string(i), seeds[i]);
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, rawtest::RawMutations(), 60);
  EXPECT_EQ(runs, 60 * static_cast<int>(seeds.size()));
}
