// Decoding a 4000 x 3000 GIF of 256 colours through TImagoIO beside giftopnm,
// in one run, with the medians of both and their ratio at the end. The
// peer's figure includes starting its process and writing the decoded pixels
// to /dev/null; ours includes expanding the indexes to 24-bit pixels.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"

namespace {
using image_bench::Dir;

constexpr int kW = 4000, kH = 3000;

using image_bench::Timed;

// A photograph-like picture of 256 colours, written once by our writer.
const std::string& File() {
  static const std::string path = [] {
    const std::string p = Dir() + "/picture.gif";
    TIEBitmap b;
    b.MemoryThreshold = int64_t{1} << 40;
    b.Allocate(kW, kH, iePalette8);
    for (int i = 0; i < 256; ++i)
      b.SetPaletteEntry(i, MakeRGBTriple(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                         static_cast<uint8_t>(i * 7)));
    for (int y = 0; y < kH; ++y) {
      uint8_t* row = b.GetScanline(y);
      for (int x = 0; x < kW; ++x) row[x] = static_cast<uint8_t>(x / 16 + y / 12 + (x * y) % 3);
    }
    TImagoIO io(nullptr);
    io.AttachIEBitmap(&b);
    io.Params()->BitsPerSample = 8;
    io.SaveToFile(p);
    return p;
  }();
  return path;
}

void Ours(benchmark::State& state) {
  const std::string& f = File();
  Timed(state, "ours", [&] {
    TImagoIO io(nullptr);
    io.LoadFromFile(f);
    return !io.Aborted() && io.IEBitmap()->Width() == kW && io.IEBitmap()->Height() == kH;
  });
}

void Giftopnm(benchmark::State& state) { image_bench::TimedPeer(state, "giftopnm", {"/usr/bin/giftopnm", File()}); }

}  // namespace

BENCHMARK(Ours)->Name("decode_gif_4000x3000/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Giftopnm)->Name("decode_gif_4000x3000/giftopnm")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  image_bench::InitializeInTurns(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const image_bench::TMedian ours = image_bench::MedianOf("ours"), peer = image_bench::MedianOf("giftopnm");
  if (ours.runs && peer.runs)
    std::printf("\ndecode 12-megapixel GIF (medians of %zu and %zu runs): %s\n", ours.runs, peer.runs,
                image_bench::Beside("ours", ours, "giftopnm", peer).c_str());
  image_bench::RemoveDir();
  return 0;
}
