// CRC-32 over 22 MB (the compressed data of a 24-megapixel PNG photograph)
// on one thread: UpdateCRC32 as the program calls it, each of its block
// paths alone, the byte-at-a-time table loop it replaced, and zlib's crc32
// beside them; and UpdateCRC32 a PNG chunk of 8 KB at a time. Run it pinned to one core (taskset -c
// N) on a quiet machine.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

#include "crypto/CRC32Folding.h"
#include "crypto/CRC32Slicing.h"
#include "crypto/CodingRoutines.h"

namespace {

constexpr size_t kSize = 22 << 20;

const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kSize);
    std::mt19937 rng(22);
    for (uint8_t& c : b) c = static_cast<uint8_t>(rng());
    return b;
  }();
  return buffer;
}

template <typename Crc>
void Run(benchmark::State& state, Crc crc) {
  const auto& b = Buffer();
  for (auto _ : state) benchmark::DoNotOptimize(crc(b.data(), b.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void UpdateCRC32Whole(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) {
    return UpdateCRC32(0xFFFFFFFFu, p, static_cast<int64_t>(n));
  });
}

// A chunk at a time, as a PNG reader checks a file whose writer cut its
// data into chunks of 8 KB (and four bytes of chunk type before each).
void UpdateCRC32InChunks(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) {
    uint32_t all = 0;
    for (size_t at = 0; at < n; at += 8196) {
      const size_t chunk = std::min<size_t>(8196, n - at);
      all ^= UpdateCRC32(0xFFFFFFFFu, p + at, static_cast<int64_t>(chunk));
    }
    return all;
  });
}

void Folding(benchmark::State& state) {
  if (!CRC32FoldingAvailable()) return state.SkipWithError("no carry-less multiplication");
  Run(state, [](const uint8_t* p, size_t n) { return UpdateCRC32Folding(0xFFFFFFFFu, p, n); });
}

void Slicing(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) { return UpdateCRC32Slicing(0xFFFFFFFFu, p, n); });
}

// The loop UpdateCRC32 was before it took blocks: one table step a byte.
void ByteAtATime(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) c = (c >> 8) ^ CRC32Table[(c ^ p[i]) & 0xFF];
    return c;
  });
}

void Zlib(benchmark::State& state) {
  Run(state, [](const uint8_t* p, size_t n) { return crc32(0, p, static_cast<uInt>(n)); });
}

BENCHMARK(UpdateCRC32Whole)->Name("CRC32/UpdateCRC32")->Unit(benchmark::kMillisecond);
BENCHMARK(UpdateCRC32InChunks)->Name("CRC32/UpdateCRC32-8KB-chunks")->Unit(benchmark::kMillisecond);
BENCHMARK(Folding)->Name("CRC32/folding")->Unit(benchmark::kMillisecond);
BENCHMARK(Slicing)->Name("CRC32/slicing-by-8")->Unit(benchmark::kMillisecond);
BENCHMARK(ByteAtATime)->Name("CRC32/byte-at-a-time")->Unit(benchmark::kMillisecond);
BENCHMARK(Zlib)->Name("CRC32/zlib")->Unit(benchmark::kMillisecond);

}  // namespace
