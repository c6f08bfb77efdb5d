// A short run of the JPEG fuzz target: files of every colour space and
// coding, then thousands of deterministic mutations of them (flipped bytes,
// cut files, extreme bytes in the headers). The target traps on any
// inconsistency and the sanitizers catch any out-of-bounds access.
#include <gtest/gtest.h>

#include <filesystem>

#include "JpegFuzzSeeds.h"
#include "PeerSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(JpegFuzzSmoke, MutatedFilesNeverMisbehave) {
  const auto seeds = jpeg_seeds::Write(19, 11, 70,
                                       {{2, false, false},
                                        {2, true, false},
                                        {1, false, true},
                                        {0, false, false},
                                        {3, false, false},
                                        {4, true, false}},
                                       [](TIOParamsVals& p) {
                                         p.JpegMarkerList.AddMarker(0xE2, "ICC_PROFILE\0\1\1abcd", 18);
                                         p.JpegMarkerList.AddMarker(0xFE, "comment", 7);
                                       });
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, jpeg_seeds::Mutations(), 1000);
  EXPECT_EQ(runs, 1000 * static_cast<int>(seeds.size()));
}

// The files the fuzzer met that are kept with the tests, each read once as
// it was met (tests/imaging/io/fixtures/jpeg, whose README says what each
// must do).
TEST(JpegFuzzSmoke, KeptFilesNeverMisbehave) {
  const std::filesystem::path kept = std::string(NOBRIVO_SOURCE_DIR) + "/tests/imaging/io/fixtures/jpeg";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(kept)) {
    if (e.path().extension() != ".jpg") continue;
    SCOPED_TRACE(e.path().filename().string());
    const std::vector<uint8_t> file = peer::ReadFile(e.path().string());
    LLVMFuzzerTestOneInput(file.data(), file.size());
    ++files;
  }
  EXPECT_GT(files, 0);
}
