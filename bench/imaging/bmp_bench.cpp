// Loading a 6000 x 4000 24-bit bitmap file through TImagoIO beside
// ImageMagick decoding the same file (`convert x.bmp ppm:-`), in one run.
// ImageMagick's figure includes starting its process and writing its decoded
// pixels to /dev/null, a small part of its time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"

namespace {
using image_bench::Dir;
using image_bench::kH;
using image_bench::kW;
using image_bench::Timed;

// The test file, written once by our own writer: a smooth picture with fine
// detail, as a photograph has.
const std::string& File() {
  static std::string path = [] {
    const std::string p = Dir() + "/x.bmp";
    TImagoIO io(nullptr);
    image_bench::FillPhoto(io.IEBitmap());
    io.SaveToFile(p);
    return p;
  }();
  return path;
}

void OursLoad(benchmark::State& state) {
  const std::string& file = File();
  Timed(state, "ours", [&] {
    TImagoIO io(nullptr);
    io.LoadFromFile(file);
    return !io.Aborted() && io.IEBitmap()->Width() == kW;
  });
}

void ImageMagickLoad(benchmark::State& state) {
  image_bench::TimedPeer(state, "imagemagick", {"/usr/bin/convert", File(), "ppm:-"});
}

}  // namespace

BENCHMARK(OursLoad)->Name("load_bmp_6000x4000x24/ours")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(ImageMagickLoad)->Name("load_bmp_6000x4000x24/imagemagick")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const image_bench::TMedian ours = image_bench::MedianOf("ours"), peer = image_bench::MedianOf("imagemagick");
  if (ours.runs && peer.runs)
    std::printf("\nload 6000x4000 24-bit BMP: %s (aim: 3x)\n",
                image_bench::Beside("ours", ours, "ImageMagick", peer, image_bench::TRatio::BOverA).c_str());
  image_bench::RemoveDir();
  return 0;
}
