// Decoding JPEG-2000 as users and the peer do it: whole processes, ours (this
// program started again to load the file once and end, as opening it from
// the file manager does) against opj_decompress -threads N, both started
// through taskset on the same N cores, taken in turns (which goes first
// alternates), medians of the runs. Wall time is the process from start to
// end; CPU time is its user and system time. opj_decompress has no output
// to nowhere: it writes its cheapest, raw samples, into the scratch folder
// under /tmp (a PPM file costs it some 10 % more). The pictures are
// photograph-like (smooth gradients with fine detail), coded by our writer
// losslessly and at 1/20 of the raw size, at 4 MP and 24 MP. The load
// average before and after is printed, for a machine busy with other work
// shows in both columns.
//
//   imaging_j2000_bench [--cores 0-3] [--runs 15]
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/Median.h"
#include "bench/imaging/ImageBench.h"
#include "bench/imaging/PageFaults.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"

extern char** environ;

namespace {

struct Case {
  const char* name;
  int w, h;
  double rate;  // 1: lossless
};

const Case kCases[] = {
    {"4 MP lossless", 2448, 1632, 1.0},
    {"4 MP rate 0.05", 2448, 1632, 0.05},
    {"24 MP lossless", image_bench::kW, image_bench::kH, 1.0},
};

// The picture of the other imaging benchmarks, at the case's size.
std::string Write(const Case& c, int index) {
  const std::string path = image_bench::Dir() + "/case" + std::to_string(index) + ".jp2";
  TImagoIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  b->MemoryThreshold = int64_t{1} << 40;
  b->Allocate(c.w, c.h, ieRGB24);
  for (int y = 0; y < c.h; ++y) {
    uint8_t* row = b->GetScanline(y);
    for (int x = 0; x < c.w; ++x) {
      row[x * 3] = static_cast<uint8_t>(x / 24 + (x * y) % 7);
      row[x * 3 + 1] = static_cast<uint8_t>(y / 16 + x % 5);
      row[x * 3 + 2] = static_cast<uint8_t>((x + y) / 40);
    }
  }
  io.Params()->J2000Rate = c.rate;
  io.SaveToFile(path);
  return io.Aborted() ? std::string() : path;
}

struct Figures {
  bool ok = false;
  double wall_ms = 0, cpu_ms = 0;
};

// Runs Argv (through taskset) as a process of its own, its output thrown
// away: wall and CPU time from start to end.
Figures Run(const std::vector<std::string>& Argv) {
  Figures f;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const auto t0 = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return f;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid) return f;
  f.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  f.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

// The first N cores this process may run on, as taskset's list.
std::string FirstCores(int N, int& Got) {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  std::string list;
  Got = 0;
  for (int c = 0; c < CPU_SETSIZE && Got < N; ++c)
    if (CPU_ISSET(c, &set)) {
      list += (list.empty() ? "" : ",") + std::to_string(c);
      ++Got;
    }
  return list;
}

int CountCores(const std::string& List) {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Ranges "a-b" and single cores, comma-separated.
  for (size_t at = 0; at < List.size();) {
    const size_t end = std::min(List.find(',', at), List.size());
    const std::string part = List.substr(at, end - at);
    const size_t dash = part.find('-');
    const int a = std::atoi(part.c_str()), b = dash == std::string::npos ? a : std::atoi(part.c_str() + dash + 1);
    for (int c = a; c <= b && c < CPU_SETSIZE; ++c) CPU_SET(c, &set);
    at = end + 1;
  }
  return CPU_COUNT(&set);
}

std::string LoadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  image_bench::LoadIfAsked(argc, argv);
  int runs = 15, threads = 0;
  std::string cores = FirstCores(4, threads);
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--cores") == 0) {
      cores = argv[i + 1];
      threads = CountCores(cores);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::max(15, std::atoi(argv[i + 1]));
    }
  }
  const std::string self = "/proc/self/exe";
  char exe[4096] = {};
  if (::readlink(self.c_str(), exe, sizeof exe - 1) <= 0) return 1;
  std::printf("JPEG-2000 decode, whole processes on cores %s (taskset), opj_decompress -threads %d, "
              "medians of %d alternating runs; load average before: %s\n",
              cores.c_str(), threads, runs, LoadAverage().c_str());
  std::printf("%-16s %10s %10s %7s   %10s %10s %7s\n", "case", "ours ms", "opj ms", "wall", "ours CPU", "opj CPU",
              "CPU");
  int index = 0;
  for (const Case& c : kCases) {
    const std::string file = Write(c, index++);
    if (file.empty()) {
      std::printf("%-16s the save failed\n", c.name);
      continue;
    }
    const std::string out = image_bench::Dir() + "/out.raw";
    const std::vector<std::string> ours = {"/usr/bin/taskset", "-c", cores, exe, "--load", file};
    const std::vector<std::string> peer = {"/usr/bin/taskset", "-c", cores, "/usr/bin/opj_decompress",
                                           "-threads", std::to_string(threads), "-i", file, "-o", out};
    std::vector<double> our_wall, our_cpu, peer_wall, peer_cpu;
    bool ok = true;
    for (int r = 0; r < runs && ok; ++r) {
      Figures a, b;
      if (r % 2 == 0) {
        a = Run(ours);
        b = Run(peer);
      } else {
        b = Run(peer);
        a = Run(ours);
      }
      ok = a.ok && b.ok;
      our_wall.push_back(a.wall_ms);
      our_cpu.push_back(a.cpu_ms);
      peer_wall.push_back(b.wall_ms);
      peer_cpu.push_back(b.cpu_ms);
    }
    if (!ok) {
      std::printf("%-16s a decode failed\n", c.name);
    } else {
      const double ow = bench::Median(our_wall), pw = bench::Median(peer_wall);
      const double oc = bench::Median(our_cpu), pc = bench::Median(peer_cpu);
      std::printf("%-16s %10.1f %10.1f %7.2f   %10.1f %10.1f %7.2f\n", c.name, ow, pw, ow / pw, oc, pc, oc / pc);
    }
    std::fflush(stdout);
    std::remove(file.c_str());
    std::remove(out.c_str());
  }
  std::printf("load average after: %s\n", LoadAverage().c_str());
  ::rmdir(image_bench::Dir().c_str());
  return 0;
}
