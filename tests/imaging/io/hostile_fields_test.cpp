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
    const int64_t bound = hostile::MemoryBound(run.file_bytes, run.cost.picture_bytes);
    if (hostile::kResidentMemoryIsTheLoads) EXPECT_LE(run.cost.peak_memory, bound);
    EXPECT_LE(run.cost.temp_bytes, bound);
    }
  }
}

// Fields at their extremes two and three at a time (a claimed frame with a
// flood of clear codes, strips all at one offset counted 0, a grid of empty
// tile-parts): a sample of every few of the combinations, those that are
// not left to the whole run, each in a child process, within its memory
// bound. scripts/hostile-combinations runs them all beside the peers.
constexpr size_t kEveryCombination = 4;
constexpr size_t kCombinationStart = 1;

TEST(HostileCombinations, ASampleOfCombinationsStaysWithinItsMemoryBound) {
  const std::vector<hostile::TCase> cases = hostile::Combinations();
  std::vector<size_t> sample;
  for (size_t i : hostile::Sample(cases.size(), kEveryCombination, kCombinationStart))
    if (!cases[i].full_run_only) sample.push_back(i);
  ASSERT_GT(sample.size(), 20u);
  for (size_t b = 0; b < sample.size(); b += kBatch) {
    const std::vector<size_t> batch(sample.begin() + static_cast<std::ptrdiff_t>(b),
                                    sample.begin() + static_cast<std::ptrdiff_t>(std::min(b + kBatch, sample.size())));
    for (const hostile::TRun& run : hostile::RunInChild(HOSTILE_FIELDS_RUNNER, batch, /*combinations=*/true)) {
      const size_t i = run.index;
      SCOPED_TRACE(std::to_string(i) + " " + cases[i].reader + ": " + cases[i].name);
      EXPECT_TRUE(run.finished) << run.output;
      const int64_t bound =
          hostile::MemoryBound(run.file_bytes, run.cost.picture_bytes) + hostile::ShadowAllowance(cases[i].claimed_bytes);
      if (hostile::kResidentMemoryIsTheLoads) EXPECT_LE(run.cost.peak_memory, bound);
      EXPECT_LE(run.cost.temp_bytes, bound);
    }
  }
}

// The cases the issue of memory that follows proof names, each as its
// reader now ends it: a GIF frame of clear codes alone costs the codes, not
// the frame it claims; TIFF blocks at one offset counted 0 hold nothing and
// the page is refused before anything is reserved; a 16-bit palette page
// reads, and so do small frames on an animation's screen claimed huge.
TEST(HostileCombinations, ClaimsTheirDataDoNotProveCostNothing) {
  const std::vector<hostile::TCase> cases = hostile::Combinations();
  std::vector<size_t> named;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& n = cases[i].name;
    if (n == "16384 x 16384, code size 8, 200,000 clear codes" ||
        n == "65535 x 65535, code size 11, 200,000 clear codes, transparent" ||
        n == "100,000 tiles at one offset, counted 0, 64000 x 6400 RGB, compression 1" ||
        n == "6,400 strips at one offset, counted 0, 64000 x 6400 RGB, compression 32773" ||
        n == "a sound 64 x 64 palette page of 16-bit indexes, its colour map 3 x 65,536" ||
        n == "a 65535 x 65535 screen, sound 4 x 4 frames at 0, 0 and 2, 2, the second loaded")
      named.push_back(i);
  }
  ASSERT_EQ(named.size(), 6u);
  for (const hostile::TRun& run : hostile::RunInChild(HOSTILE_FIELDS_RUNNER, named, /*combinations=*/true)) {
    const hostile::TCase& c = cases[run.index];
    SCOPED_TRACE(c.reader + ": " + c.name);
    ASSERT_TRUE(run.finished) << run.output;
    // The claims cost what their data gave: a few megabytes, whatever they claim.
    if (hostile::kResidentMemoryIsTheLoads)
      EXPECT_LT(run.cost.peak_memory, (int64_t{24} << 20) + hostile::ShadowAllowance(c.claimed_bytes));
    EXPECT_LT(run.cost.temp_bytes, int64_t{1} << 20);
    if ((c.type == ieftTIFF && c.name.find("palette") != std::string::npos) ||
        c.name.find(" screen, sound ") != std::string::npos)
      EXPECT_FALSE(run.cost.aborted) << run.cost.reason;
    else
      EXPECT_TRUE(run.cost.aborted);
  }
}

}  // namespace

// Animations whose frames prove part of the canvas they reach as it grows
// with them: a staircase (half of it) and a checkerboard laid row by row
// load within their bound as far as a load may spend unproven on the rest,
// and past that the checkerboard is refused before its frames are
// composed, at the cost of weighing their places; so is a frame too large
// for the weighing's bits with a dot far from it.
TEST(HostileCombinations, GrowingAnimationsLoadAsFarAsTheirFramesProve) {
  const std::vector<hostile::TCase> cases = hostile::Combinations();
  std::vector<size_t> named;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].name.find("a staircase of 5,000") != std::string::npos ||
        cases[i].name.find("a checkerboard of 1,800") != std::string::npos ||
        cases[i].name.find("a flat 8000 x 6400 frame, then") != std::string::npos)
      named.push_back(i);
  ASSERT_EQ(named.size(), 4u);
  for (const hostile::TRun& run : hostile::RunInChild(HOSTILE_FIELDS_RUNNER, named, /*combinations=*/true)) {
    const hostile::TCase& c = cases[run.index];
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run.finished) << run.output;
    const bool dot = c.name.find("7999") != std::string::npos, past_proof = c.index == 1799 || dot;
    EXPECT_EQ(run.cost.aborted, past_proof) << run.cost.reason;
    if (hostile::kResidentMemoryIsTheLoads)
      EXPECT_LE(run.cost.peak_memory, hostile::MemoryBound(run.file_bytes, run.cost.picture_bytes));
    if (past_proof) {
      EXPECT_NE(run.cost.reason.find(dot ? "claims a picture of 8000 x 8000 pixels" : "claims a picture of 6000 x 4400 pixels"),
                std::string::npos)
          << run.cost.reason;
      if (hostile::kResidentMemoryIsTheLoads) EXPECT_LT(run.cost.peak_memory, int64_t{24} << 20);
    }
  }
}
