// imaging_hostile_fields: the field generator's runner, and the generator
// of combinations'.
//
//   imaging_hostile_fields [--combinations] [--every K] [--only TEXT] [--no-time]
//       runs every case (every K-th; those whose reader or name holds TEXT),
//       each in a child process of its own, and prints the worst ten by
//       processor time and by memory, then every case over its bound or
//       that did not end by itself (a crash, a sanitizer's report, a hang).
//       A case over its bound is read by its format's peer tool (giftopnm,
//       tifftopnm, opj_decompress, ...) as well: one that cost no more than
//       the peer's read of it was loaded as the peer loads it, and passes.
//       Exits 1 when there is a case that fails. --no-time leaves time
//       unjudged (a sanitizer's build). --combinations runs the generator
//       of combinations instead, every case beside its peer's figures.
//   imaging_hostile_fields [--combinations] --list
//       prints the cases, a number, reader and name a line.
//   imaging_hostile_fields [--combinations] --case N[,M...]
//       loads the cases in this process and reports each one's cost on
//       standard error.
//   imaging_hostile_fields [--combinations] --file N
//       writes the file of case N to standard output.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "HostileFieldRuns.h"
#include "HostileFields.h"
#include "HostileLoad.h"

// Memory freed by a load counts as free: the address sanitizer's quarantine
// of freed blocks would otherwise add up every buffer a load ever had.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=4"; }

namespace {

// Cases a child process: its start-up is paid once for them.
constexpr size_t kBatch = 20;

// The cases of the field generator, or of the generator of combinations.
std::vector<hostile::TCase> CaseList(bool combinations) {
  return combinations ? hostile::Combinations() : hostile::Cases();
}

// Loads the cases of a list ("3,17,40") one after the other in this
// process, each reported as it ends.
int RunCases(const char* list, bool combinations) {
  const std::vector<hostile::TCase> cases = CaseList(combinations);
  for (const char* p = list; *p;) {
    char* end = nullptr;
    const size_t index = std::strtoull(p, &end, 10);
    if (end == p || index >= cases.size()) return 2;
    const hostile::TCase& k = cases[index];
    const std::vector<uint8_t> file = k.make();
    // The program's own memory threshold, and the file read from disk: the
    // time of a load is judged as a user meets it.
    std::function<void(TImagoIO&)> setup;
    if (k.thumbnail)
      setup = [](TImagoIO& io) {
        io.Params()->JpegScale = 0;
        io.Params()->Width = hostile::kThumbnailSide;
        io.Params()->Height = hostile::kThumbnailSide;
      };
    const hostile::Cost c = hostile::Load(file, k.type, setup, k.index, -1, /*FromFile=*/true);
    std::fprintf(stderr, "%s\n", hostile::CostLine(index, c, file.size()).c_str());
    p = *end == ',' ? end + 1 : end;
  }
  return 0;
}

struct TRow {
  size_t index;
  std::string name;
  hostile::TRun run;
  hostile::TPeerRun peer;
  // Over its own bound, but no worse than the peer's read of the file.
  bool as_peer = false;
};

std::string MiB(int64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
  return b;
}

void Print(const TRow& r) {
  const hostile::Cost& c = r.run.cost;
  std::printf("  %5zu  %-70.70s %9lld B  %7.3f s cpu (bound %6.2f)  %9s (bound %s)  %s%s\n", r.index, r.name.c_str(),
              static_cast<long long>(r.run.file_bytes), c.cpu_seconds, hostile::TimeBound(r.run.file_bytes, c.picture_bytes, c.proven_seconds),
              MiB(std::max(c.peak_memory, c.temp_bytes)).c_str(),
              MiB(hostile::MemoryBound(r.run.file_bytes, c.picture_bytes)).c_str(), c.aborted ? "refused: " : "read",
              c.aborted ? c.reason.substr(0, 60).c_str() : "");
  if (r.peer.ran)
    std::printf("  %5s  %-70.70s %11s  %7.3f s cpu %22s  %9s %13s  %s%s\n", "", ("  beside " + r.peer.tool).c_str(), "",
                r.peer.cpu_seconds, "", MiB(r.peer.peak_memory).c_str(), "", r.peer.read ? "read" : "refused",
                r.as_peer ? " (loaded as the peer loads it)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  size_t every = 1;
  std::string only;
  bool judge_time = true;
  bool combinations = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--combinations") {
      combinations = true;
      continue;
    }
    if (a == "--case" && i + 1 < argc) return RunCases(argv[i + 1], combinations);
    if (a == "--file" && i + 1 < argc) {
      const std::vector<hostile::TCase> cases = CaseList(combinations);
      const size_t index = std::strtoull(argv[i + 1], nullptr, 10);
      if (index >= cases.size()) return 2;
      const std::vector<uint8_t> file = cases[index].make();
      return std::fwrite(file.data(), 1, file.size(), stdout) == file.size() ? 0 : 1;
    }
    if (a == "--list") {
      const std::vector<hostile::TCase> cases = CaseList(combinations);
      for (size_t k = 0; k < cases.size(); ++k) std::printf("%zu\t%s\t%s\n", k, cases[k].reader.c_str(), cases[k].name.c_str());
      return 0;
    }
    if (a == "--every" && i + 1 < argc) {
      every = std::max<size_t>(1, std::strtoull(argv[++i], nullptr, 10));
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (a == "--no-time") {
      judge_time = false;
    } else {
      std::fprintf(stderr, "usage: imaging_hostile_fields [--combinations] [--every K] [--only TEXT] [--no-time] | "
                           "[--combinations] --list | --case N[,M...] | --file N\n");
      return 2;
    }
  }
  char self[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 2;
  self[n] = 0;
  const std::vector<hostile::TCase> cases = CaseList(combinations);
  std::vector<size_t> chosen;
  for (size_t i = 0; i < cases.size(); i += every) {
    const std::string name = cases[i].reader + ": " + cases[i].name;
    if (only.empty() || name.find(only) != std::string::npos) chosen.push_back(i);
  }
  std::vector<TRow> rows;
  for (size_t b = 0; b < chosen.size(); b += kBatch) {
    const std::vector<size_t> batch(chosen.begin() + static_cast<std::ptrdiff_t>(b),
                                    chosen.begin() + static_cast<std::ptrdiff_t>(std::min(b + kBatch, chosen.size())));
    for (hostile::TRun& run : hostile::RunInChild(self, batch, combinations)) {
      const std::string name = cases[run.index].reader + ": " + cases[run.index].name;
      if (!run.finished) std::fprintf(stderr, "case %zu (%s) did not end by itself\n", run.index, name.c_str());
      TRow row{run.index, name, std::move(run), {}, false};
      // The peer reads every combination, and every other case over its bound.
      if (row.run.finished && (combinations || row.run.Fault(judge_time))) {
        row.peer = hostile::RunPeer(cases[row.index].type, cases[row.index].make());
        row.as_peer = row.run.Fault(judge_time) && !hostile::FailsBesidePeer(row.run, row.peer, judge_time);
      }
      rows.push_back(std::move(row));
    }
  }
  if (combinations)
    std::printf("%zu cases: fields at their extremes two and three at a time, and the repeated elements a million "
                "times\n",
                rows.size());
  else
    std::printf("%zu cases: the fields of %zu sound samples and the repeated elements\n", rows.size(),
                hostile::Samples().size());
  auto worst = [&](const char* title, auto key) {
    std::vector<const TRow*> sorted;
    for (const TRow& r : rows)
      if (r.run.finished) sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [&](const TRow* a, const TRow* b) { return key(*a) > key(*b); });
    std::printf("\nThe worst ten by %s:\n", title);
    for (size_t k = 0; k < sorted.size() && k < 10; ++k) Print(*sorted[k]);
  };
  worst("processor time", [](const TRow& r) { return r.run.cost.cpu_seconds; });
  worst("memory", [](const TRow& r) { return std::max(r.run.cost.peak_memory, r.run.cost.temp_bytes); });
  int faults = 0;
  std::printf("\nOver their bound or not ended by themselves:\n");
  for (const TRow& r : rows) {
    if (!r.run.Fault(judge_time) || r.as_peer) continue;
    ++faults;
    if (!r.run.finished) {
      std::printf("  %5zu  %s: did not end by itself\n%s\n", r.index, r.name.c_str(), r.run.output.substr(0, 2000).c_str());
    } else {
      Print(r);
    }
  }
  if (!faults) std::printf("  none\n");
  std::printf("\nOver their own bound, loaded as the peer loads them:\n");
  bool any = false;
  for (const TRow& r : rows)
    if (r.as_peer) {
      any = true;
      Print(r);
    }
  if (!any) std::printf("  none\n");
  std::printf("\n%zu passed, %d failed\n", rows.size() - static_cast<size_t>(faults), faults);
  return faults ? 1 : 0;
}
