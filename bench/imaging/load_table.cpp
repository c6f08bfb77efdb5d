// Ours beside the peer's library, a picture at a time, in two kinds of row:
//
//   third load       the next picture of a running viewer: the third load of
//                    a process that has loaded the picture twice already,
//                    timed inside the process (the libraries are mapped,
//                    their tables built, the earlier picture's memory kept);
//   fresh process    a picture opened by a fresh process, as a double-click
//                    in a file manager starts one: the whole process timed
//                    from outside, from its fork to its exit;
//
// each in wall and processor time of all the process's threads, and in two
// columns:
//
//   back to back     each load right after the one before, as a slide show
//                    or a held arrow key asks for pictures;
//   after a pause    the process idles PAUSE seconds before each load but
//                    the first (for a fresh process, this table idles before
//                    starting it), as a picture is looked at before the next
//                    is asked for: meanwhile the system may take back the
//                    memory given up (on a virtual machine, the host its
//                    backing) and let the cores sleep.
//
// The third load, not the second: a process's second picture still
// settles it in (the C library's heap sets its threshold for mappings by
// the first picture freed, so a peer's second picture takes fresh pages
// where its third reuses them).
//
// Ours is imaging_convert: --loads 3 [--pause S] FILE for the third load,
// FILE (a PPM to /dev/null) for a fresh process. The peer is
// imaging_peer_decode built over the peer's library alone (libjpeg-turbo
// for JPEG, OpenJPEG for JPEG-2000), which holds the whole picture in one
// buffer as our loads do: --loads 3 [--pause S], the buffer kept across
// loads as our image keeps its memory, and --ppm, the same PPM from a fresh
// process. Each
// round runs every kind and column, ours and the peer's run in turn, the
// first to run turning each round, so that a burst of load on a shared
// machine slows both alike. Every figure is the median of the rounds,
// beside the slowest round (a viewer is judged by its slow pictures as
// well: the slowest of 20 should be within 1.5 times the median). The
// pictures, camera-like photographs coded by our writers, are written into
// a scratch folder under /tmp when the table runs and removed at its end.
// The load average is printed with each picture.
//
//   imaging_load_table [--rounds N] [--pause SECONDS] [--cores LIST]
//                      [--kind third-load|fresh-process] [ROW...]
//
// --rounds defaults to 15, the fewest a median is taken of, and --pause to
// 3 s: each round of a picture idles six times the pause (four in the
// third-load processes, two before fresh ones). Rows by name: jpeg-1mp
// jpeg-4mp jpeg-24mp jpeg-24mp-grey jpeg2000-12mp (all by default).
// --cores pins the table, and so both sides, to the cores of LIST (as
// taskset takes it); --kind runs one kind of row only.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Cores.h"
#include "bench/LoadClock.h"
#include "bench/Median.h"
#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"

namespace {

namespace fs = std::filesystem;

struct TRow {
  const char* name;
  const char* what;
  int w, h;
  const char* extension;
  const char* program;  // the peer's program: imaging_peer_decode over its library alone
  const char* library;  // imaging_peer_decode's name of the peer's library
  void (*set)(TIOParamsVals*);
};

void Quality90(TIOParamsVals* p) { p->JpegQuality = 90; }

void GreyQuality90(TIOParamsVals* p) {
  p->JpegQuality = 90;
  p->JpegColorSpace = 1;  // one grey component
}

const char* const kJpegPeer = "imaging_peer_decode_jpeg";

const TRow kRows[] = {
    {"jpeg-1mp", "JPEG 1 MP q90", 1224, 816, "jpg", kJpegPeer, "jpeg", Quality90},
    {"jpeg-4mp", "JPEG 4 MP q90", 2448, 1632, "jpg", kJpegPeer, "jpeg", Quality90},
    {"jpeg-24mp", "JPEG 24 MP q90", 6000, 4000, "jpg", kJpegPeer, "jpeg", Quality90},
    {"jpeg-24mp-grey", "JPEG 24 MP grey q90", 6000, 4000, "jpg", kJpegPeer, "jpeg", GreyQuality90},
    {"jpeg2000-12mp", "JPEG-2000 12 MP (JP2, 1/20)", 4240, 2832, "jp2", "imaging_peer_decode_openjpeg",
     "openjpeg-threads", [](TIOParamsVals* p) { p->J2000Rate = 0.05; }},
};

std::string Make(const TRow& Row) {
  const std::string path = image_bench::Dir() + "/" + Row.name + "." + Row.extension;
  TImagoIO io(nullptr);
  image_bench::FillCameraPhoto(io.IEBitmap(), Row.w, Row.h);
  io.Params()->BitsPerSample = 8;
  io.Params()->SamplesPerPixel = 3;
  Row.set(io.Params());
  io.SaveToFile(path);
  return io.Aborted() ? std::string() : path;
}

// The two kinds of row.
enum EKind { kThirdLoad, kFreshProcess, kKinds };
const char* const kKindNames[kKinds] = {"third-load", "fresh-process"};
const char* const kKindTitles[kKinds] = {"third load", "fresh process"};

// One column of one side: the wall and processor seconds of each round.
struct TTimes {
  std::vector<double> wall, cpu;
};

// The figures of a third-load process: those of its last load (the line
// "WALL CPU" it printed last), or -1 when it printed none.
void LastLoad(const std::string& Err, double& Wall, double& Cpu) {
  Wall = Cpu = -1;
  for (size_t pos = 0; pos < Err.size();) {
    size_t end = Err.find('\n', pos);
    if (end == std::string::npos) end = Err.size();
    const std::string line = Err.substr(pos, end - pos);
    char* stop = nullptr;
    const double w = std::strtod(line.c_str(), &stop);
    char* stop2 = nullptr;
    const double c = std::strtod(stop, &stop2);
    if (stop != line.c_str() && stop2 != stop) {
      Wall = w;
      Cpu = c;
    }
    pos = end + 1;
  }
}

// Runs a side's process, its picture output to /dev/null, and keeps its
// figures: a third load's as it printed them, a fresh process's as this
// table saw them (fork to exit, and the processor time of all its threads
// the system accounted at its exit); false, with what it said, when it
// failed.
bool Measure(EKind Kind, const std::vector<std::string>& Argv, TTimes& Into, std::string& Said) {
  const bench::TChildRun run = bench::RunChild(Argv[0].c_str(), Argv, "/dev/null");
  double wall = run.wall, cpu = run.cpu;
  if (Kind == kThirdLoad) LastLoad(run.err, wall, cpu);
  if (!run.ok || wall < 0) {
    Said = run.err.substr(0, run.err.find('\n'));
    return false;
  }
  Into.wall.push_back(wall);
  Into.cpu.push_back(cpu);
  return true;
}

double Slowest(const std::vector<double>& V) { return V.empty() ? 0 : *std::max_element(V.begin(), V.end()); }

// Median and slowest of each side in ms, and ours / peer of the medians.
void PrintGroup(const std::vector<double>& Ours, const std::vector<double>& Peer) {
  const double o = bench::Median(Ours), p = bench::Median(Peer);
  std::printf(" | %7.1f %7.1f %7.1f %7.1f %5.2fx", o * 1e3, Slowest(Ours) * 1e3, p * 1e3, Slowest(Peer) * 1e3,
              p > 0 ? o / p : 0.0);
}

double LoadAverage() {
  double l[3] = {0, 0, 0};
  return ::getloadavg(l, 3) >= 1 ? l[0] : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  double pause = 3;
  std::string cores = "all";
  bool kinds[kKinds] = {true, true};
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(15, std::atoi(argv[++i]));
    } else if (a == "--pause" && i + 1 < argc) {
      pause = std::max(0.0, std::atof(argv[++i]));
    } else if (a == "--cores" && i + 1 < argc) {
      cores = argv[++i];
      if (!bench::PinToCores(cores)) {
        std::fprintf(stderr, "imaging_load_table: cannot run on cores %s\n", cores.c_str());
        return 2;
      }
    } else if (a == "--kind" && i + 1 < argc && (argv[i + 1] == std::string(kKindNames[kThirdLoad]) ||
                                                  argv[i + 1] == std::string(kKindNames[kFreshProcess]))) {
      const std::string kind = argv[++i];
      for (int k = 0; k < kKinds; ++k) kinds[k] = kind == kKindNames[k];
    } else if (!a.empty() && a[0] != '-') {
      only.push_back(a);
    } else {
      std::fprintf(stderr, "usage: imaging_load_table [--rounds N] [--pause SECONDS] [--cores LIST] "
                           "[--kind third-load|fresh-process] [ROW...]\n");
      return 2;
    }
  }
  const fs::path here = fs::absolute(argv[0]).parent_path();
  const std::string convert = (here / "imaging_convert").string();
  char pause_text[32];
  std::snprintf(pause_text, sizeof pause_text, "%g", pause);

  std::printf("Ours (imaging_convert) beside the peer's library holding the whole picture (imaging_peer_decode_*), "
              "taking turns; third load: the third picture of a process, timed in it; fresh process: a whole process "
              "writing the picture as a PPM to /dev/null, timed from its fork to its exit. %d rounds, cores %s, pause "
              "%s s. Each group: ours median, ours slowest, peer median, peer slowest (ms), ours / peer of the "
              "medians.\n\n",
              rounds, cores.c_str(), pause_text);
  std::printf("%-28s %-13s | %-37s | %-37s | %-37s | %-37s | %s\n", "", "", "back to back, wall", "back to back, CPU",
              "after a pause, wall", "after a pause, CPU", "");
  std::printf("%-28s %-13s | %s | %s | %s | %s | %s\n", "picture", "", "   ours slowest    peer slowest  ratio",
              "   ours slowest    peer slowest  ratio", "   ours slowest    peer slowest  ratio",
              "   ours slowest    peer slowest  ratio", "peer, load average before..after");
  for (const TRow& row : kRows) {
    if (!only.empty() && std::find(only.begin(), only.end(), row.name) == only.end()) continue;
    std::fflush(stdout);
    const std::string file = Make(row);
    if (file.empty()) {
      std::printf("%-28s | could not be written\n", row.what);
      continue;
    }
    // A side's command for a kind of row and a column (0 back to back, 1
    // after a pause).
    const std::string peer = (here / row.program).string();
    const auto command = [&](int Kind, bool Ours, int Column) {
      if (Kind == kFreshProcess)
        return Ours ? std::vector<std::string>{convert, file}
                    : std::vector<std::string>{peer, "--ppm", row.library, file};
      const std::string wait = Column == 1 ? pause_text : "0";
      return Ours ? std::vector<std::string>{convert, "--loads", "3", "--pause", wait, file}
                  : std::vector<std::string>{peer, "--loads", "3", "--pause", wait, row.library, file};
    };
    bool ok = true;
    std::string failure;
    const auto measure = [&](int Kind, bool Ours, int Column, TTimes& Into) {
      std::string said;
      ok = Measure(EKind(Kind), command(Kind, Ours, Column), Into, said);
      if (!ok) failure = std::string(Ours ? "ours" : row.library) + ": " + said;
    };
    const double load_before = LoadAverage();
    // Fresh processes back to back: one of each side first, not counted, so
    // that the first round's do not read the programs and the picture from
    // the disk when the later ones find them in memory.
    TTimes warm;
    for (int side = 0; side < 2 && ok && kinds[kFreshProcess]; ++side) measure(kFreshProcess, side == 0, 0, warm);
    // [kind][column][side]: column 0 back to back, 1 after a pause; side 0 ours.
    TTimes times[kKinds][2][2];
    for (int r = 0; r < rounds && ok; ++r)
      for (int kind = 0; kind < kKinds && ok; ++kind)
        for (int column = 0; column < 2 && ok && kinds[kind]; ++column)
          for (int k = 0; k < 2 && ok; ++k) {
            const int side = (k + r) % 2;
            // A fresh process after a pause: this table idles before it, so
            // that nothing of either side runs meanwhile.
            if (kind == kFreshProcess && column == 1) bench::Idle(pause);
            measure(kind, side == 0, column, times[kind][column][side]);
          }
    const double load_after = LoadAverage();
    fs::remove(file);
    if (!ok) {
      std::printf("%-28s | failed (%s)\n", row.what, failure.c_str());
      continue;
    }
    bool first = true;
    for (int kind = 0; kind < kKinds; ++kind) {
      if (!kinds[kind]) continue;
      std::printf("%-28s %-13s", first ? row.what : "", kKindTitles[kind]);
      for (int column = 0; column < 2; ++column) {
        PrintGroup(times[kind][column][0].wall, times[kind][column][1].wall);
        PrintGroup(times[kind][column][0].cpu, times[kind][column][1].cpu);
      }
      if (first) std::printf(" | %s, %.1f..%.1f", row.library, load_before, load_after);
      std::printf("\n");
      first = false;
    }
  }
  std::error_code ec;
  fs::remove_all(image_bench::Dir(), ec);
  return 0;
}
