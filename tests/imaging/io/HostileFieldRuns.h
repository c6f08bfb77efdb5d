// Runs the field generator's cases each in a child process of the runner
// (imaging_hostile_fields --case N) and judges what each cost against its
// bound. The runner's whole run and the test's sample share it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "HostileLoad.h"
#include "bench/ChildProcess.h"

namespace hostile {

// What a load may cost: 8 bytes a byte of the file plus a fixed allowance
// for the libraries, and twice the picture that a load which was not
// refused made (the rows prove themselves).
constexpr int64_t kAllowance = int64_t{48} << 20;
inline int64_t MemoryBound(int64_t file_bytes, int64_t picture_bytes) {
  return 8 * file_bytes + kAllowance + 2 * picture_bytes;
}
// About the time of two decodes of what the file proves: a decode reads its
// file at 50 MB a second and writes its picture at 100 MB a second, on top
// of a quarter second for the libraries' first use; a metafile's records
// prove the drawing they ask for.
inline double TimeBound(int64_t file_bytes, int64_t picture_bytes, double proven_seconds = 0) {
  return 0.25 + 2 * (static_cast<double>(file_bytes) * 2e-8 + static_cast<double>(picture_bytes) * 1e-8 +
                     proven_seconds);
}
// A child still running after this has met a loop without end.
constexpr int kHangSeconds = 120;

// The child's report of case Index, one line on its error stream.
inline std::string CostLine(size_t index, const Cost& c, size_t file_bytes) {
  std::ostringstream s;
  s << "cost " << index << ' ' << file_bytes << ' ' << c.aborted << ' ' << c.peak_memory << ' ' << c.temp_bytes
    << ' ' << c.seconds << ' ' << c.cpu_seconds << ' ' << c.passes << ' ' << c.file_reads << ' ' << c.picture_bytes
    << ' ' << c.proven_seconds << ' ' << c.reason;
  return s.str();
}

struct TRun {
  size_t index = 0;
  bool finished = false;  // the child ended by itself with status 0 and reported the case
  std::string output;     // what the child wrote to its error stream
  int64_t file_bytes = 0;
  Cost cost;
  bool over_memory = false, over_time = false;
  bool Fault(bool judge_time) const { return !finished || over_memory || (judge_time && over_time); }
};

// Runs the cases Indexes in one child, each measured on its own; a child
// that does not end by itself (a crash, a sanitizer's report, a leak, a
// hang) has its cases run again one a child, so that the fault is the
// case's own.
inline std::vector<TRun> RunInChild(const std::string& runner, const std::vector<size_t>& indexes) {
  std::string list;
  for (size_t i : indexes) list += (list.empty() ? "" : ",") + std::to_string(i);
  const int limit = kHangSeconds * static_cast<int>(indexes.size() > 1 ? 4 : 1);
  const bench::TChildRun child = bench::RunChild(
      "/usr/bin/timeout", {"timeout", "-s", "KILL", std::to_string(limit), runner, "--case", list}, "/dev/null");
  std::vector<TRun> runs(indexes.size());
  std::istringstream lines(child.err);
  std::string line;
  for (size_t k = 0; k < indexes.size(); ++k) runs[k].index = indexes[k];
  while (std::getline(lines, line)) {
    if (line.compare(0, 5, "cost ") != 0) continue;
    std::istringstream s(line.substr(5));
    size_t index = 0;
    TRun r;
    Cost& c = r.cost;
    s >> index >> r.file_bytes >> c.aborted >> c.peak_memory >> c.temp_bytes >> c.seconds >> c.cpu_seconds >>
        c.passes >> c.file_reads >> c.picture_bytes >> c.proven_seconds;
    if (s.fail()) continue;
    std::getline(s >> std::ws, c.reason);
    for (TRun& run : runs)
      if (run.index == index) {
        r.index = index;
        r.finished = true;
        const int64_t bound = MemoryBound(r.file_bytes, c.picture_bytes);
        r.over_memory = c.peak_memory > bound || c.temp_bytes > bound;
        r.over_time = c.cpu_seconds > TimeBound(r.file_bytes, c.picture_bytes, c.proven_seconds);
        run = r;
      }
  }
  if (child.ok) return runs;
  if (indexes.size() == 1) {
    runs[0].finished = false;
    runs[0].output = child.err;
    return runs;
  }
  for (TRun& run : runs) run = RunInChild(runner, std::vector<size_t>{run.index})[0];
  return runs;
}

// Case numbers of a sample: every sound sample and every K-th of the rest,
// from a fixed start, so that a failure repeats.
inline std::vector<size_t> Sample(size_t count, size_t every, size_t start) {
  std::vector<size_t> out;
  for (size_t i = start % every; i < count; i += every) out.push_back(i);
  return out;
}

}  // namespace hostile
