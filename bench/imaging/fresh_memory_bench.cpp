// What fresh memory costs this machine, the way a picture's pixels take it:
// a block of the platform's (whole huge pages) brought in at once, beside the
// same bytes in small pages, as the heap and the buffers of a tool that
// streams its rows take them. Each is measured right after a block of the
// same size was given back (memory the system still holds at hand) and
// after a pause (on a virtual machine whose host takes back the memory its
// guest frees, the next first touch makes the host back it again). For
// small pages the first write to each page is timed apart from bringing the
// pages in: on a host that keeps its own copy of the guest's page tables,
// that write is a trap to the host as well.
//
// Read it beside the whole-process tables: a picture of 64 MP holds 192 MB
// of fresh memory, which a peer that streams rows through a small buffer
// never touches.
//
//   imaging_fresh_memory_bench [--megabytes N] [--rounds R] [--pause SECONDS]
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/Median.h"
#include "platform/ZeroedBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

constexpr size_t kPage = 4096;

// A block of the platform's, brought in with one request: ms.
double HugePagesIn(size_t Bytes) {
  uint8_t* block = AllocateZeroedBlock(Bytes);
  const auto t0 = Clock::now();
  PopulateZeroedBlock(block, Bytes);
  const double ms = MsSince(t0);
  ReleaseZeroedBlock(block, Bytes);
  return ms;
}

struct TSmallPages {
  double in = 0;     // brought in with one request
  double touch = 0;  // the first write to each page afterwards
};

// The same bytes in small pages only.
TSmallPages SmallPagesIn(size_t Bytes) {
  TSmallPages r;
  void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return r;
  auto* block = static_cast<volatile uint8_t*>(p);
#ifdef MADV_NOHUGEPAGE
  madvise(p, Bytes, MADV_NOHUGEPAGE);
#endif
  auto t0 = Clock::now();
#ifdef MADV_POPULATE_WRITE
  madvise(p, Bytes, MADV_POPULATE_WRITE);
#endif
  r.in = MsSince(t0);
  t0 = Clock::now();
  for (size_t i = 0; i < Bytes; i += kPage) block[i] = 1;
  r.touch = MsSince(t0);
  munmap(p, Bytes);
  return r;
}

struct TRow {
  const char* what;
  std::vector<double> ms;
};

void Print(const TRow& Row, size_t Megabytes) {
  const double ms = bench::Median(Row.ms);
  std::printf("%-52s | %9.2f | %9.3f | %9.1f\n", Row.what, ms, ms / Megabytes, ms / Megabytes * 192);
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = 64;
  int rounds = 7;
  double pause = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--megabytes" && i + 1 < argc) megabytes = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (a == "--pause" && i + 1 < argc) pause = std::atof(argv[++i]);
    else {
      std::fprintf(stderr, "usage: imaging_fresh_memory_bench [--megabytes N] [--rounds R] [--pause SECONDS]\n");
      return 2;
    }
  }
  if (megabytes < 2 || rounds < 1 || pause < 0) return 2;
  const size_t bytes = megabytes << 20;
  const auto wait = std::chrono::duration<double>(pause);

  TRow huge_reused{"huge pages, right after the same were given back", {}};
  TRow huge_paused{"huge pages, after a pause", {}};
  TRow small_reused{"small pages, right after the same were given back", {}};
  TRow small_touch_reused{"  then the first write to each page", {}};
  TRow small_paused{"small pages, after a pause", {}};
  TRow small_touch_paused{"  then the first write to each page", {}};
  // Each kind once unmeasured first, so that "given back" means memory of
  // that kind this process has just returned.
  HugePagesIn(bytes);
  for (int r = 0; r < rounds; ++r) {
    std::this_thread::sleep_for(wait);
    huge_paused.ms.push_back(HugePagesIn(bytes));
    huge_reused.ms.push_back(HugePagesIn(bytes));
    std::this_thread::sleep_for(wait);
    const TSmallPages paused = SmallPagesIn(bytes);
    small_paused.ms.push_back(paused.in);
    small_touch_paused.ms.push_back(paused.touch);
    const TSmallPages reused = SmallPagesIn(bytes);
    small_reused.ms.push_back(reused.in);
    small_touch_reused.ms.push_back(reused.touch);
  }
  std::printf("Fresh memory, %zu MB a block, medians of %d rounds, pauses of %.1f s\n\n", megabytes, rounds, pause);
  std::printf("%-52s | %9s | %9s | %9s\n", "memory", "ms", "ms a MB", "ms 192 MB");
  for (const TRow* row : {&huge_reused, &huge_paused, &small_reused, &small_touch_reused, &small_paused, &small_touch_paused})
    Print(*row, megabytes);
  std::printf("\n192 MB: the pixels of a 64 MP picture of 24 bits.\n");
  return 0;
}
