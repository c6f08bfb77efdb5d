// A JPEG photograph with something between its scan and its end marker (a
// comment segment, fill bytes, a restart marker), loaded through TImagoIO
// beside the same file without it, at 1 and 3 megapixels (read in order,
// by our entropy decoder). A sound file is decoded once whatever follows
// its scan: each row's ratio to the plain file should stay at 1.05 or
// below. The files are made in memory by our own writer and loaded from
// memory, the next into the last one's image; every figure is the median of rounds in which the variants take
// turns, so that a burst of load on a shared machine slows all alike.
//
//   imaging_jpeg_trailer_bench [--rounds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/Median.h"
#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"

namespace {

std::vector<uint8_t> Photo(int W, int H) {
  TImagoIO io(nullptr);
  image_bench::FillCameraPhoto(io.IEBitmap(), W, H);
  io.Params()->JpegQuality = 90;
  TMemoryStream out;
  io.SaveToStream(&out, ieftJPEG);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// F with Bytes put in before its end marker.
std::vector<uint8_t> BeforeEnd(std::vector<uint8_t> F, const std::vector<uint8_t>& Bytes) {
  F.insert(F.end() - 2, Bytes.begin(), Bytes.end());
  return F;
}

// One load from memory into Io, in seconds; false where it did not load
// whole. One component serves every load, as a viewer's does: the next
// picture takes the last one's memory, and fresh memory (whose cost varies
// with the machine's other work) weighs on no variant.
bool Load(TImagoIO& io, const std::vector<uint8_t>& F, double& Seconds) {
  TIEMemStream s(F.data(), static_cast<int64_t>(F.size()));
  const auto t0 = std::chrono::steady_clock::now();
  io.LoadFromStreamOfType(&s, ieftJPEG);
  Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return !io.Aborted() && io.Params()->JpegWarningTotal == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 41;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(5, std::atoi(argv[++i]));
  const struct {
    const char* name;
    int w, h;
  } sizes[] = {{"1 MP", 1224, 816}, {"3 MP", 2048, 1536}};
  const std::vector<uint8_t> comment = {0xFF, 0xFE, 0x00, 0x12, 'w', 'r', 'i', 't', 't', 'e', 'n', ' ',
                                        'b', 'y', ' ', 'a', ' ', 'c', 'a', 'm'};
  bool all_within = true;
  for (const auto& size : sizes) {
    const std::vector<uint8_t> plain = Photo(size.w, size.h);
    const struct {
      const char* name;
      std::vector<uint8_t> file;
    } variants[] = {
        {"as written", plain},
        {"a comment before the end", BeforeEnd(plain, comment)},
        {"fill bytes before the end", BeforeEnd(plain, {0xFF, 0xFF, 0xFF})},
        {"a restart marker before the end", BeforeEnd(plain, {0xFF, 0xD0})},
    };
    constexpr size_t kVariants = sizeof variants / sizeof variants[0];
    std::vector<double> times[kVariants];
    double t = 0;
    TImagoIO io(nullptr);
    for (const auto& v : variants)
      if (!Load(io, v.file, t)) {
        std::printf("%s, %s: does not load whole\n", size.name, v.name);
        return 1;
      }
    for (int r = 0; r < rounds; ++r)
      for (size_t k = 0; k < kVariants; ++k) {
        // The first to run turns each round.
        const size_t i = (k + static_cast<size_t>(r)) % kVariants;
        Load(io, variants[i].file, t);
        times[i].push_back(t);
      }
    const double base = bench::Median(times[0]);
    std::printf("%s (%d x %d, %zu bytes), median of %d loads:\n", size.name, size.w, size.h, plain.size(), rounds);
    for (size_t k = 0; k < kVariants; ++k) {
      const double m = bench::Median(times[k]);
      const double ratio = m / base;
      if (k > 0 && ratio > 1.05) all_within = false;
      std::printf("  %-34s %8.3f ms  %5.3f x\n", variants[k].name, m * 1e3, ratio);
    }
  }
  std::printf(all_within ? "every ratio within 1.05\n" : "a ratio above 1.05\n");
  return 0;
}
