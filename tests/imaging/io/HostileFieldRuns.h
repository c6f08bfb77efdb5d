// Runs the field generator's cases each in a child process of the runner
// (imaging_hostile_fields --case N) and judges what each cost against its
// bound. The runner's whole run and the test's sample share it.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
// What the address sanitizer's shadow of the untouched blocks of a claim
// may add to a load's resident memory (TCase::claimed_bytes): an eighth of
// the blocks as they are taken, and again as they are freed. Nothing in a
// build without it, where the bound holds as it stands.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kShadowed = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kShadowed = true;
#else
constexpr bool kShadowed = false;
#endif
#else
constexpr bool kShadowed = false;
#endif
inline int64_t ShadowAllowance(int64_t claimed_bytes) { return kShadowed ? claimed_bytes / 4 : 0; }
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
// case's own. Combinations: the cases are the generator of combinations'
// (Combinations()), not the field generator's.
inline std::vector<TRun> RunInChild(const std::string& runner, const std::vector<size_t>& indexes,
                                    bool combinations = false) {
  std::string list;
  for (size_t i : indexes) list += (list.empty() ? "" : ",") + std::to_string(i);
  const int limit = kHangSeconds * static_cast<int>(indexes.size() > 1 ? 4 : 1);
  std::vector<std::string> argv = {"timeout", "-s", "KILL", std::to_string(limit), runner};
  if (combinations) argv.push_back("--combinations");
  argv.insert(argv.end(), {"--case", list});
  const bench::TChildRun child = bench::RunChild("/usr/bin/timeout", argv, "/dev/null");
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
  for (TRun& run : runs) run = RunInChild(runner, std::vector<size_t>{run.index}, combinations)[0];
  return runs;
}

// What a peer tool (an independent reader of the format) cost on the same
// file, read as a process of its own: its peak resident memory, its
// processor time, and whether it read the file (ended with status 0).
struct TPeerRun {
  bool ran = false;  // a peer of the format is at hand and was started
  bool read = false;
  std::string tool;
  int64_t peak_memory = 0;
  double cpu_seconds = 0;
};

// The peer of a format and the arguments that read File, its output thrown
// away; empty when the format has none at hand. Output names a file the
// peer may be told to write to (a JPEG-2000 decoder writes only to a file).
inline std::vector<std::string> PeerCommand(int32_t type, const std::string& file, const std::string& output) {
  auto netpbm = [&](const char* tool) { return std::vector<std::string>{std::string("/usr/bin/") + tool, file}; };
  switch (type) {
    case ieftGIF: return netpbm("giftopnm");
    case ieftTIFF: return netpbm("tifftopnm");
    case ieftPNG: return netpbm("pngtopam");
    case ieftJPEG: return netpbm("djpeg");
    case ieftBMP: return netpbm("bmptopnm");
    case ieftPCX: return netpbm("pcxtoppm");
    case ieftTGA: return netpbm("tgatoppm");
    case ieftPXM: return netpbm("pamtopnm");
    case ieftWBMP: return netpbm("wbmptopbm");
    case ieftICO:
    case ieftCUR: return netpbm("winicontopam");
    case ieftJ2K:
    case ieftJP2: return {"/usr/bin/opj_decompress", "-i", file, "-o", output};
    default: return {};
  }
}

// Runs the peer of Type on File (named with the extension the peer needs),
// its decoded pixels thrown away: a JPEG-2000 decoder's output file is a
// link to the null device.
inline TPeerRun RunPeer(int32_t type, const std::vector<uint8_t>& file) {
  TPeerRun peer;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("hostile-peer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const bool j2k = type == ieftJ2K || type == ieftJP2;
  const std::string name = (dir / (j2k ? (type == ieftJP2 ? "case.jp2" : "case.j2k") : "case")).string();
  const std::string output = (dir / "decoded.raw").string();
  std::error_code ec;
  std::filesystem::create_symlink("/dev/null", output, ec);
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::vector<std::string> argv = PeerCommand(type, name, output);
  if (!argv.empty() && ::access(argv[0].c_str(), X_OK) == 0) {
    std::vector<std::string> timed = {"timeout", "-s", "KILL", std::to_string(kHangSeconds)};
    timed.insert(timed.end(), argv.begin(), argv.end());
    const bench::TChildRun child = bench::RunChild("/usr/bin/timeout", timed, "/dev/null");
    peer.ran = true;
    peer.read = child.ok;
    peer.tool = argv[0].substr(argv[0].rfind('/') + 1);
    peer.peak_memory = child.peak_memory;
    peer.cpu_seconds = child.cpu;
  }
  std::filesystem::remove_all(dir, ec);
  return peer;
}

// Whether a load took no more memory than the peer's read of the same
// file (a quarter more, and 16 MB besides), and no more processor time
// (twice its time, and a quarter second besides); a peer that read nothing
// proves nothing.
inline bool MemoryAsThePeer(const Cost& c, const TPeerRun& peer) {
  const int64_t most = peer.peak_memory + peer.peak_memory / 4 + (int64_t{16} << 20);
  return peer.ran && peer.read && c.peak_memory <= most && c.temp_bytes <= most;
}
inline bool TimeAsThePeer(const Cost& c, const TPeerRun& peer) {
  return peer.ran && peer.read && c.cpu_seconds <= 2 * peer.cpu_seconds + 0.25;
}

// Whether a run failed: it did not end by itself, or it went over its bound
// in memory (or in time, when time is judged) where it also cost more than
// the peer's read of the file.
inline bool FailsBesidePeer(const TRun& r, const TPeerRun& peer, bool judge_time) {
  return !r.finished || (r.over_memory && !MemoryAsThePeer(r.cost, peer)) ||
         (judge_time && r.over_time && !TimeAsThePeer(r.cost, peer));
}

// Case numbers of a sample: every sound sample and every K-th of the rest,
// from a fixed start, so that a failure repeats.
inline std::vector<size_t> Sample(size_t count, size_t every, size_t start) {
  std::vector<size_t> out;
  for (size_t i = start % every; i < count; i += every) out.push_back(i);
  return out;
}

}  // namespace hostile
