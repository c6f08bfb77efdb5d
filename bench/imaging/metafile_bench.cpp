// A placeable metafile of 900,000 rectangles (each of 1 to 64 pixels a side
// on a picture of 1000 square) loaded through TImagoIO, beside the cost of
// drawing them: the same rectangles drawn with Rectangle on a 32-bit memory
// DC of the picture's size. What a playback adds to its drawing (reading the
// records, mapping their coordinates, the picture's copy) is the difference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Bitmap.h"
#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/PenBrush.h"

namespace {

using image_bench::Dir;
using image_bench::Timed;

constexpr int kSide = 1000;
constexpr int kRectangles = 900000;

struct Box {
  int16_t l, t, r, b;
};

const std::vector<Box>& Boxes() {
  static const std::vector<Box> boxes = [] {
    std::mt19937 rng(94);
    std::vector<Box> v(kRectangles);
    for (Box& b : v) {
      const int w = 1 + static_cast<int>(rng() % 64), h = 1 + static_cast<int>(rng() % 64);
      const int x = static_cast<int>(rng() % (kSide - w)), y = static_cast<int>(rng() % (kSide - h));
      b = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(x + w), static_cast<int16_t>(y + h)};
    }
    return v;
  }();
  return boxes;
}

void Put(std::vector<uint8_t>& f, uint32_t v, int n) {
  for (int i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

const std::string& File() {
  static const std::string path = [] {
    std::vector<uint8_t> f;
    Put(f, 0x9AC6CDD7u, 4);
    Put(f, 0, 2);
    for (int v : {0, 0, kSide, kSide}) Put(f, static_cast<uint32_t>(v), 2);
    Put(f, 96, 2);  // one unit a pixel
    Put(f, 0, 4);
    uint16_t sum = 0;
    for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(f[i] | f[i + 1] << 8);
    Put(f, sum, 2);
    const uint32_t words = 9 + 7 * kRectangles + 3;
    for (uint32_t v : {1u, 9u, 0x300u}) Put(f, v, 2);
    Put(f, words, 4);
    Put(f, 0, 2);
    Put(f, 7, 4);
    Put(f, 0, 2);
    for (const Box& b : Boxes()) {
      Put(f, 7, 4);
      Put(f, 0x041B, 2);
      for (int16_t v : {b.b, b.r, b.t, b.l}) Put(f, static_cast<uint16_t>(v), 2);
    }
    Put(f, 3, 4);
    Put(f, 0, 2);
    const std::string p = Dir() + "/rectangles.wmf";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    return p;
  }();
  return path;
}

void Ours(benchmark::State& state) {
  const std::string& f = File();
  Timed(state, "ours", [&] {
    TImagoIO io(nullptr);
    io.LoadFromFile(f);
    return !io.Aborted() && io.IEBitmap()->Width() == kSide && io.IEBitmap()->Height() == kSide;
  });
}

// The rectangles drawn straight on a memory DC, with the pen and brush a
// playback starts with.
void Drawn(benchmark::State& state) {
  const std::vector<Box>& boxes = Boxes();
  Timed(state, "drawn", [&] {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biWidth = kSide;
    bmi.bmiHeader.biHeight = -kSide;
    bmi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const TOwnedGdiObject<HBITMAP> bitmap(CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return false;
    TMemoryDC dc(nullptr);
    TSelectedObject selected(dc, bitmap.get());
    SelectObject(dc, StockPen(BLACK_PEN));
    SelectObject(dc, StockBrush(WHITE_BRUSH));
    for (const Box& b : boxes) Rectangle(dc, b.l, b.t, b.r, b.b);
    return true;
  });
}

}  // namespace

BENCHMARK(Ours)->Name("metafile_900000_rectangles/ours")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(Drawn)->Name("metafile_900000_rectangles/drawn")->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  image_bench::InitializeInTurns(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const image_bench::TMedian ours = image_bench::MedianOf("ours"), drawn = image_bench::MedianOf("drawn");
  if (ours.runs && drawn.runs)
    std::printf("\nmetafile of 900,000 rectangles (medians of %zu and %zu runs): %s\n", ours.runs, drawn.runs,
                image_bench::Beside("load", ours, "drawing them", drawn, image_bench::TRatio::AOverB, "load/drawing")
                    .c_str());
  image_bench::RemoveDir();
  return 0;
}
