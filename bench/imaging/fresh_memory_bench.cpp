// What a picture's memory costs this machine, by the way it is had: the
// block is taken and every byte of it written, as a reader fills a picture,
// after the process has idled 0, 1, 3 and 10 seconds (on a virtual machine
// whose host takes back the memory its guest frees, the first touch after a
// pause makes the host back the page again). The ways:
//
//   small pages, written       a fresh mapping of 4 KB pages, a fault each
//                              (a heap block past the C library's threshold)
//   small pages, populated     the same, brought in with one request first
//   huge pages, written        a fresh block of the platform's (2 MB pages)
//   huge pages, populated      the same, brought in with one request first
//   kept                       the last picture's block, given back and
//                              taken again: wiped by the load, its pages
//                              still in
//
// The platform's blocks are kept ones (see platform/HugeMappings.h).
//
//   imaging_fresh_memory_bench [--megabytes N] [--rounds R]
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/Median.h"
#include "platform/HugeMappings.h"
#include "platform/ZeroedBlock.h"

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point Start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - Start).count();
}

enum class TWay { SmallWritten, SmallPopulated, HugeWritten, HugePopulated, Kept };

struct TWayName {
  TWay way;
  const char* name;
};
constexpr TWayName kWays[] = {
    {TWay::SmallWritten, "small pages, written"},     {TWay::SmallPopulated, "small pages, populated"},
    {TWay::HugeWritten, "huge pages, written"},       {TWay::HugePopulated, "huge pages, populated"},
    {TWay::Kept, "kept"},
};

// The picture shown while the process idles, where a way has one.
struct TShown {
  uint8_t* block = nullptr;
};

// Sets up what the load finds after the pause: nothing for the fresh ways
// (what was kept goes back to the system first), the last picture for the
// kept one.
TShown Prepare(TWay Way, size_t Bytes) {
  ReleaseKeptHuge();
  TShown shown;
  if (Way == TWay::Kept) {
    shown.block = AllocateZeroedBlock(Bytes);
    std::memset(shown.block, 1, Bytes);
  }
  return shown;
}

uint8_t* MapSmall(size_t Bytes) {
  void* p = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
#ifdef MADV_NOHUGEPAGE
  madvise(p, Bytes, MADV_NOHUGEPAGE);
#endif
  return static_cast<uint8_t*>(p);
}

void Populate(uint8_t* Block, size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(Block, Bytes, MADV_POPULATE_WRITE);
#else
  (void)Block;
  (void)Bytes;
#endif
}

// The load: the last picture given up, the block taken, every byte
// written. Milliseconds.
double Load(TWay Way, size_t Bytes, TShown Shown) {
  const auto t0 = Clock::now();
  uint8_t* block = nullptr;
  switch (Way) {
    case TWay::SmallWritten:
    case TWay::SmallPopulated:
      block = MapSmall(Bytes);
      if (Way == TWay::SmallPopulated) Populate(block, Bytes);
      break;
    case TWay::HugeWritten:
    case TWay::HugePopulated:
      block = AllocateZeroedBlock(Bytes);
      if (Way == TWay::HugePopulated) PopulateZeroedBlock(block, Bytes);
      break;
    case TWay::Kept:
      ReleaseZeroedBlock(Shown.block, Bytes);
      block = AllocateZeroedBlock(Bytes);
      break;
  }
  std::memset(block, 2, Bytes);
  const double ms = MsSince(t0);
  if (Way == TWay::SmallWritten || Way == TWay::SmallPopulated)
    munmap(block, Bytes);
  else
    ReleaseZeroedBlock(block, Bytes);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  size_t megabytes = 72;
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--megabytes" && i + 1 < argc) megabytes = std::strtoul(argv[++i], nullptr, 10);
    else if (a == "--rounds" && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: imaging_fresh_memory_bench [--megabytes N] [--rounds R]\n");
      return 2;
    }
  }
  if (megabytes < 2 || rounds < 1) return 2;
  const size_t bytes = megabytes << 20;
  const double pauses[] = {0, 1, 3, 10};
  constexpr int kWayCount = sizeof kWays / sizeof kWays[0];
  std::vector<double> ms[kWayCount][4];
  // Every round takes each way after each pause, the ways in turn.
  for (int r = 0; r < rounds; ++r)
    for (int p = 0; p < 4; ++p)
      for (int w = 0; w < kWayCount; ++w) {
        const TShown shown = Prepare(kWays[w].way, bytes);
        std::this_thread::sleep_for(std::chrono::duration<double>(pauses[p]));
        ms[w][p].push_back(Load(kWays[w].way, bytes, shown));
      }
  ReleaseKeptHuge();
  std::printf("A picture's memory: %zu MB taken and written after an idle pause, ms, medians of %d rounds\n\n",
              megabytes, rounds);
  std::printf("%-28s |", "way");
  for (double p : pauses) std::printf(" %6.0f s |", p);
  std::printf("\n");
  for (int w = 0; w < kWayCount; ++w) {
    std::printf("%-28s |", kWays[w].name);
    for (int p = 0; p < 4; ++p) std::printf(" %8.2f |", bench::Median(ms[w][p]));
    std::printf("\n");
  }
  // A picture of 24 bits holds 3 bytes a pixel.
  std::printf("\n%zu MB: the pixels of a %.1f MP picture of 24 bits.\n", megabytes,
              static_cast<double>(bytes) / 3 / 1e6);
  return 0;
}
