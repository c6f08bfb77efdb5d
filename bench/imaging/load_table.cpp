// The next picture of a viewer, ours beside the peer's library: the third
// load of a process that has loaded the picture twice already, timed inside
// the process, wall and processor time of all its threads, in two columns:
//
//   back to back     each load right after the one before, as a slide show
//                    or a held arrow key asks for pictures;
//   after a pause    the process idles PAUSE seconds before each load but
//                    the first, as a picture is looked at before the next
//                    is asked for: meanwhile the system may take back the
//                    memory the process gave up (on a virtual machine, the
//                    host its backing) and let the cores sleep.
//
// The third load, not the second: a process's second picture still
// settles it in (the C library's heap sets its threshold for mappings by
// the first picture freed, so a peer's second picture takes fresh pages
// where its third reuses them).
//
// Ours is imaging_convert --loads 3 [--pause S], the peer is
// imaging_peer_decode --loads 3 [--pause S] with the peer's library, which
// holds the whole picture in one buffer as our loads do (libjpeg-turbo for
// JPEG, OpenJPEG for JPEG-2000). Each round runs both columns, ours and the
// peer's run in turn, the first to run turning each round, so that a burst
// of load on a shared machine slows both alike. Every figure is the median
// of the rounds, beside the slowest round (a viewer is judged by its slow
// pictures as well: the slowest of 20 should be within 1.5 times the
// median). The pictures, camera-like photographs coded by our writers, are
// written into a scratch folder under /tmp when the table runs and removed
// at its end. The load average is printed with each row.
//
//   imaging_load_table [--rounds N] [--pause SECONDS] [--cores LIST] [ROW...]
//
// --rounds defaults to 15, the fewest a median is taken of, and --pause to
// 3 s: each round of a row idles four times the pause. Rows by name: jpeg-1mp jpeg-4mp jpeg-24mp jpeg2000-12mp
// (all by default). --cores pins the table, and so both sides, to the cores
// of LIST (as taskset takes it).
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Cores.h"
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
  const char* library;  // imaging_peer_decode's name of the peer's library
  void (*set)(TIOParamsVals*);
};

const TRow kRows[] = {
    {"jpeg-1mp", "JPEG 1 MP q90", 1224, 816, "jpg", "jpeg", [](TIOParamsVals* p) { p->JpegQuality = 90; }},
    {"jpeg-4mp", "JPEG 4 MP q90", 2448, 1632, "jpg", "jpeg", [](TIOParamsVals* p) { p->JpegQuality = 90; }},
    {"jpeg-24mp", "JPEG 24 MP q90", 6000, 4000, "jpg", "jpeg", [](TIOParamsVals* p) { p->JpegQuality = 90; }},
    {"jpeg2000-12mp", "JPEG-2000 12 MP (JP2, 1/20)", 4240, 2832, "jp2", "openjpeg-threads",
     [](TIOParamsVals* p) { p->J2000Rate = 0.05; }},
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

// One column of one side: the wall and processor seconds of each round.
struct TTimes {
  std::vector<double> wall, cpu;
};

// Runs a side's process and keeps the figures of its last load (the line
// "WALL CPU" it printed last); false, with what it said, when it failed.
bool Measure(const std::vector<std::string>& Argv, TTimes& Into, std::string& Said) {
  const bench::TChildRun run = bench::RunChild(Argv[0].c_str(), Argv, "/dev/null");
  double wall = -1, cpu = -1;
  for (size_t pos = 0; pos < run.err.size();) {
    size_t end = run.err.find('\n', pos);
    if (end == std::string::npos) end = run.err.size();
    const std::string line = run.err.substr(pos, end - pos);
    char* stop = nullptr;
    const double w = std::strtod(line.c_str(), &stop);
    char* stop2 = nullptr;
    const double c = std::strtod(stop, &stop2);
    if (stop != line.c_str() && stop2 != stop) {
      wall = w;
      cpu = c;
    }
    pos = end + 1;
  }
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
    } else if (!a.empty() && a[0] != '-') {
      only.push_back(a);
    } else {
      std::fprintf(stderr, "usage: imaging_load_table [--rounds N] [--pause SECONDS] [--cores LIST] [ROW...]\n");
      return 2;
    }
  }
  const fs::path here = fs::absolute(argv[0]).parent_path();
  const std::string convert = (here / "imaging_convert").string(), peer = (here / "imaging_peer_decode").string();
  char pause_text[32];
  std::snprintf(pause_text, sizeof pause_text, "%g", pause);

  std::printf("The third picture of a process: ours (imaging_convert --loads) beside the peer's "
              "library holding the whole picture (imaging_peer_decode --loads), taking turns; %d rounds, cores %s, "
              "pause %s s. Each group: ours median, ours slowest, peer median, peer slowest (ms), ours / peer of the "
              "medians.\n\n",
              rounds, cores.c_str(), pause_text);
  std::printf("%-28s | %-37s | %-37s | %-37s | %-37s | %s\n", "", "back to back, wall", "back to back, CPU",
              "after a pause, wall", "after a pause, CPU", "");
  std::printf("%-28s | %s | %s | %s | %s | %s\n", "picture", "   ours slowest    peer slowest  ratio",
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
    const double load_before = LoadAverage();
    // [column][side]: column 0 back to back, 1 after a pause; side 0 ours.
    TTimes times[2][2];
    bool ok = true;
    std::string failure;
    for (int r = 0; r < rounds && ok; ++r)
      for (int column = 0; column < 2 && ok; ++column)
        for (int k = 0; k < 2 && ok; ++k) {
          const int side = (k + r) % 2;
          const std::string wait = column == 1 ? pause_text : "0";
          const std::vector<std::string> argv_ =
              side == 0 ? std::vector<std::string>{convert, "--loads", "3", "--pause", wait, file}
                        : std::vector<std::string>{peer, "--loads", "3", "--pause", wait, row.library, file};
          std::string said;
          ok = Measure(argv_, times[column][side], said);
          if (!ok) failure = std::string(side == 0 ? "ours" : row.library) + ": " + said;
        }
    fs::remove(file);
    if (!ok) {
      std::printf("%-28s | failed (%s)\n", row.what, failure.c_str());
      continue;
    }
    std::printf("%-28s", row.what);
    for (int column = 0; column < 2; ++column) {
      PrintGroup(times[column][0].wall, times[column][1].wall);
      PrintGroup(times[column][0].cpu, times[column][1].cpu);
    }
    std::printf(" | %s, %.1f..%.1f\n", row.library, load_before, LoadAverage());
  }
  std::error_code ec;
  fs::remove_all(image_bench::Dir(), ec);
  return 0;
}
