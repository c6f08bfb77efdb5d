// Every reader's header fields at their extremes and its repeated elements
// 100,000 times: a sample of the field generator's cases, each loaded in a
// child process of the runner, must end by itself (no crash, no sanitizer
// report, no leak) within its memory bound. Time is judged by
// scripts/hostile-fields on a Release build, which runs every case.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "HostileFieldRuns.h"
#include "HostileFields.h"

namespace {

// Cases that read the same file with each reader's own quirks: every field
// of every sample is numbered, so that a sample of every K-th case from a
// fixed start takes some of each reader.
constexpr size_t kEvery = 15;
constexpr size_t kStart = 7;
// Cases a child process: its start-up is paid once for them.
constexpr size_t kBatch = 25;

TEST(HostileFields, EveryReaderHasSamplesWhoseSoundFilesLoad) {
  const std::vector<hostile::TCase> cases = hostile::Cases();
  std::set<int32_t> types;
  std::vector<size_t> sound;
  for (size_t i = 0; i < cases.size(); ++i) {
    types.insert(cases[i].type);
    if (cases[i].name == "sound") sound.push_back(i);
  }
  for (const hostile::TRun& run : hostile::RunInChild(HOSTILE_FIELDS_RUNNER, sound)) {
    EXPECT_TRUE(run.finished) << cases[run.index].reader << ":\n" << run.output;
    EXPECT_FALSE(run.cost.aborted) << cases[run.index].reader << ": " << run.cost.reason;
  }
  // The registry's seventeen readers and the AVI reader.
  EXPECT_EQ(types.size(), 18u);
}

TEST(HostileFields, ASampleOfFieldsAndRepeatsStaysWithinItsMemoryBound) {
  const std::vector<hostile::TCase> cases = hostile::Cases();
  const std::vector<size_t> sample = hostile::Sample(cases.size(), kEvery, kStart);
  for (size_t b = 0; b < sample.size(); b += kBatch) {
    const std::vector<size_t> batch(sample.begin() + static_cast<std::ptrdiff_t>(b),
                                    sample.begin() + static_cast<std::ptrdiff_t>(std::min(b + kBatch, sample.size())));
    for (const hostile::TRun& run : hostile::RunInChild(HOSTILE_FIELDS_RUNNER, batch)) {
    const size_t i = run.index;
    SCOPED_TRACE(std::to_string(i) + " " + cases[i].reader + ": " + cases[i].name);
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_FALSE(run.over_memory) << "memory " << run.cost.peak_memory << ", temporary files " << run.cost.temp_bytes
                                  << ", bound " << hostile::MemoryBound(run.file_bytes, run.cost.picture_bytes);
    }
  }
}

}  // namespace
