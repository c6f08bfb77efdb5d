// What a picture's memory costs this machine, by the way it is had: the
// block is taken and every byte of it written, as a reader fills a picture,
// after the process has idled 0, 1, 3 and 10 seconds (on a virtual machine
// whose host takes back the memory its guest frees, the first touch after a
// pause makes the host back the page again). The ways:
//
//   small pages, written       a fresh mapping of 4 KB pages, a fault each
//                              (a heap block past the C library's threshold)
//   small pages, populated     the same, brought in with one request first
//   huge pages, written        a fresh mapping asking for 2 MB pages
//   huge pages, populated      the same, brought in with one request first
//   platform, workers ahead    a fresh block of the platform's, its pages
//                              brought in by its workers ahead of the writer
//   kept                       the last picture's block, given back and
//                              taken again: wiped by the load, its pages
//                              still in
//
// Each way is timed twice: the wall time of the thread that writes (the
// decoder, for a reader) and the processor time of the whole process
// (workers included). The platform's blocks are fresh small pages brought
// in ahead, or kept ones (see platform/HugeMappings.h), by what this table
// shows.
//
//   imaging_fresh_memory_bench [--megabytes N] [--rounds R]
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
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

enum class TWay { SmallWritten, SmallPopulated, HugeWritten, HugePopulated, PlatformAhead, Kept };

struct TWayName {
  TWay way;
  const char* name;
};
constexpr TWayName kWays[] = {
    {TWay::SmallWritten, "small pages, written"},     {TWay::SmallPopulated, "small pages, populated"},
    {TWay::HugeWritten, "huge pages, written"},       {TWay::HugePopulated, "huge pages, populated"},
    {TWay::PlatformAhead, "platform, workers ahead"}, {TWay::Kept, "kept"},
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

// A mapping of whole huge pages, aligned to them; Unmap gives back what
// was mapped.
struct THugeMapping {
  uint8_t* mapped = nullptr;
  size_t span = 0;
  uint8_t* block = nullptr;
};
THugeMapping MapHugePages(size_t Bytes) {
  const size_t huge = size_t{2} << 20;
  THugeMapping m;
  m.span = (Bytes + huge - 1) / huge * huge + huge;
  void* p = mmap(nullptr, m.span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  m.mapped = static_cast<uint8_t*>(p);
  m.block = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + huge - 1) & ~uintptr_t(huge - 1));
#ifdef MADV_HUGEPAGE
  madvise(m.block, m.span - huge, MADV_HUGEPAGE);
#endif
  return m;
}

void Populate(uint8_t* Block, size_t Bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(Block, Bytes, MADV_POPULATE_WRITE);
#else
  (void)Block;
  (void)Bytes;
#endif
}

double ProcessCpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

struct TCost {
  double wall = 0, cpu = 0;
};

// The load: the last picture given up, the block taken, every byte written
// from its start. Milliseconds of the writer and of the process.
TCost Load(TWay Way, size_t Bytes, TShown Shown) {
  const double cpu0 = ProcessCpuMs();
  const auto t0 = Clock::now();
  uint8_t* block = nullptr;
  THugeMapping huge;
  switch (Way) {
    case TWay::SmallWritten:
    case TWay::SmallPopulated:
      block = MapSmall(Bytes);
      if (Way == TWay::SmallPopulated) Populate(block, Bytes);
      break;
    case TWay::HugeWritten:
    case TWay::HugePopulated:
      huge = MapHugePages(Bytes);
      block = huge.block;
      if (Way == TWay::HugePopulated) Populate(block, Bytes);
      break;
    case TWay::PlatformAhead:
      block = AllocateZeroedBlock(Bytes);
      PrefaultZeroedBlock(block, Bytes, TFillOrder::FromStart);
      break;
    case TWay::Kept:
      ReleaseZeroedBlock(Shown.block, Bytes);
      block = AllocateZeroedBlock(Bytes);
      break;
  }
  // Written as a reader writes rows, a step at a time.
  constexpr size_t kStep = size_t{64} << 10;
  for (size_t at = 0; at < Bytes; at += kStep) std::memset(block + at, 2, std::min(kStep, Bytes - at));
  const double ms = MsSince(t0);
  if (Way == TWay::SmallWritten || Way == TWay::SmallPopulated)
    munmap(block, Bytes);
  else if (huge.mapped)
    munmap(huge.mapped, huge.span);
  else
    ReleaseZeroedBlock(block, Bytes);
  // The workers are stopped by the release: what they spent is the load's.
  return {ms, ProcessCpuMs() - cpu0};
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
  std::vector<double> wall[kWayCount][4], cpu[kWayCount][4];
  // Every round takes each way after each pause, the ways in turn.
  for (int r = 0; r < rounds; ++r)
    for (int p = 0; p < 4; ++p)
      for (int w = 0; w < kWayCount; ++w) {
        const TShown shown = Prepare(kWays[w].way, bytes);
        std::this_thread::sleep_for(std::chrono::duration<double>(pauses[p]));
        const TCost cost = Load(kWays[w].way, bytes, shown);
        wall[w][p].push_back(cost.wall);
        cpu[w][p].push_back(cost.cpu);
      }
  ReleaseKeptHuge();
  std::printf("A picture's memory: %zu MB taken and written after an idle pause, ms, medians of %d rounds:\n"
              "the writing thread's wall time, then the process's processor time\n\n",
              megabytes, rounds);
  std::printf("%-28s |", "way");
  for (double p : pauses) std::printf(" %6.0f s |", p);
  for (double p : pauses) std::printf(" %6.0f s |", p);
  std::printf("\n");
  for (int w = 0; w < kWayCount; ++w) {
    std::printf("%-28s |", kWays[w].name);
    for (int p = 0; p < 4; ++p) std::printf(" %8.2f |", bench::Median(wall[w][p]));
    for (int p = 0; p < 4; ++p) std::printf(" %8.2f |", bench::Median(cpu[w][p]));
    std::printf("\n");
  }
  // A picture of 24 bits holds 3 bytes a pixel.
  std::printf("\n%zu MB: the pixels of a %.1f MP picture of 24 bits.\n", megabytes,
              static_cast<double>(bytes) / 3 / 1e6);
  return 0;
}
