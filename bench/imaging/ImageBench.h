// The shared frame of the imaging benchmarks: a scratch folder, the test
// picture, the timings kept by name (ours and the peers' tools, each run as
// its own process) and the closing lines that print their medians side by
// side with their ratio.
#pragma once

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Median.h"
#include "imaging/model/TIEBitmap.h"

namespace image_bench {

constexpr int kW = 6000, kH = 4000;

// One folder under /tmp for the whole run.
inline const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/nobrivo-bench-XXXXXX";
    const char* d = mkdtemp(tmpl);
    return std::string(d ? d : "/tmp");
  }();
  return dir;
}

// Removes the folder of the run with the files in it, at the end of a run.
inline void RemoveDir() {
  const std::string& dir = Dir();
  if (dir == "/tmp") return;  // no folder of our own was made
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") std::remove((dir + "/" + e->d_name).c_str());
    ::closedir(d);
  }
  ::rmdir(dir.c_str());
}

// kW x kH 24-bit: smooth gradients with fine detail, as a photograph has.
inline void FillPhoto(TIEBitmap* b) {
  b->MemoryThreshold = int64_t{1} << 40;
  b->Allocate(kW, kH, ieRGB24);
  for (int y = 0; y < kH; ++y) {
    uint8_t* row = b->GetScanline(y);
    for (int x = 0; x < kW; ++x) {
      row[x * 3] = static_cast<uint8_t>(x / 24 + (x * y) % 7);
      row[x * 3 + 1] = static_cast<uint8_t>(y / 16 + x % 5);
      row[x * 3 + 2] = static_cast<uint8_t>((x + y) / 40);
    }
  }
}

// W x H 24-bit as a camera photograph is: light that changes slowly across
// the frame, objects with edges and texture, and sensor noise of a few
// levels on every sample, so that a quantizer sees hundreds of thousands of
// colours and a lossless coder the noise it meets in real pictures.
inline void FillCameraPhoto(TIEBitmap* b, int W, int H) {
  b->MemoryThreshold = int64_t{1} << 40;
  b->Allocate(W, H, ieRGB24);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = b->GetScanline(y);
    uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(y + 1);
    for (int x = 0; x < W; ++x) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      const int n = static_cast<int>(seed & 7) - 4;
      // Sky above a horizon that slopes, a disc (a face, a ball), and
      // ground with a woven texture.
      const int64_t dx = x - W / 3, dy = y - H / 2;
      int r, g, bl;
      if (dx * dx + dy * dy < int64_t{H} * H / 16) {
        r = 190 - static_cast<int>(dy * 60 / H);
        g = 120 + static_cast<int>(dx * 50 / W);
        bl = 90;
      } else if (y < H / 3 + x / 8 % (H / 6 + 1)) {
        r = 80 + y * 60 / H;
        g = 130 + y * 50 / H;
        bl = 220 - x * 40 / W;
      } else {
        const int weave = ((x / 6) ^ (y / 6)) & 7;
        r = 70 + weave * 6 + x * 30 / W;
        g = 95 + weave * 4 - y * 20 / H;
        bl = 40 + weave * 3;
      }
      row[x * 3] = static_cast<uint8_t>(std::clamp(bl + n, 0, 255));
      row[x * 3 + 1] = static_cast<uint8_t>(std::clamp(g + (n >> 1), 0, 255));
      row[x * 3 + 2] = static_cast<uint8_t>(std::clamp(r - n, 0, 255));
    }
  }
}

// Starts the benchmark library with our runs and the peers' taken in turns,
// in random order, three times over, so that a burst of load on a shared
// machine slows both sides alike. Flags given on the command line win.
inline void InitializeInTurns(int* argc, char** argv) {
  static std::vector<char*> args;
  static char repetitions[] = "--benchmark_repetitions=3";
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  args.assign({argv[0], repetitions, interleave});
  args.insert(args.end(), argv + 1, argv + *argc);
  int n = static_cast<int>(args.size());
  args.push_back(nullptr);
  benchmark::Initialize(&n, args.data());
  *argc = n;
}

// Every time taken, by name.
inline std::map<std::string, std::vector<double>>& Samples() {
  static std::map<std::string, std::vector<double>> m;
  return m;
}
inline void AddSample(const std::string& name, double seconds) { Samples()[name].push_back(seconds); }

// The median time of each named run (the best alone flatters whoever met a
// quiet moment of the machine).
inline std::map<std::string, double>& Seconds() {
  static std::map<std::string, double> m;
  m.clear();
  for (const auto& [name, times] : Samples())
    if (!times.empty()) m[name] = bench::Median(times);
  return m;
}

// Times f (which answers whether it worked) per iteration as manual time.
template <typename F>
void Timed(benchmark::State& state, const std::string& name, F&& f) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!f()) {
      state.SkipWithError(("failed: " + name).c_str());
      return;
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(t);
    AddSample(name, t);
  }
}

// Times a peer's tool per iteration as the run Name: Argv[0] (its path)
// started as its own process with Argv, no shell between, what it writes
// discarded. Its time includes starting the process, as a user's run does.
inline void TimedPeer(benchmark::State& state, const std::string& name, const std::vector<std::string>& argv) {
  Timed(state, name, [&] { return bench::RunChild(argv[0].c_str(), argv, "/dev/null").ok; });
}

// The median time of the run Name and how many times it ran (0: never).
struct TMedian {
  double seconds = 0;
  size_t runs = 0;
};
inline TMedian MedianOf(const std::string& name) {
  const auto it = Samples().find(name);
  if (it == Samples().end() || it->second.empty()) return {};
  return {bench::Median(it->second), it->second.size()};
}

// How a closing line gives the ratio of its two sides: A's time over B's to
// two places (what share of the other's time a side takes), or B's over A's
// to one (how many times faster A is).
enum class TRatio { AOverB, BOverA };

// Two medians side by side as the closing lines print them:
// "ours 12.3 ms, djpeg 45.6 ms, ours/djpeg 0.27x". Per names the ratio where
// the sides' names are too long for it ("load/drawing").
inline std::string Beside(const std::string& a, const TMedian& A, const std::string& b, const TMedian& B,
                          TRatio ratio = TRatio::AOverB, std::string per = {}) {
  const bool a_over_b = ratio == TRatio::AOverB;
  if (per.empty()) per = a_over_b ? a + "/" + b : b + "/" + a;
  char line[256];
  std::snprintf(line, sizeof line, a_over_b ? "%s %.1f ms, %s %.1f ms, %s %.2fx" : "%s %.1f ms, %s %.1f ms, %s %.1fx",
                a.c_str(), A.seconds * 1e3, b.c_str(), B.seconds * 1e3, per.c_str(),
                a_over_b ? A.seconds / B.seconds : B.seconds / A.seconds);
  return line;
}

}  // namespace image_bench
