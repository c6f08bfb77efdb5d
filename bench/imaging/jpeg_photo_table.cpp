// JPEG photographs as a camera writes them, decoded by a whole process of
// ours beside djpeg, wall and processor time:
//
//   ours   imaging_convert FILE > /dev/null  (decodes, writes a PPM)
//   peer   djpeg -outfile /dev/null FILE     (decodes, writes a PPM; its
//          defaults are its fastest settings that give the same pixels: the
//          exact integer transform and smooth upsampling, as ours)
//
// The inputs are made when the table runs, as photographs look to a codec:
// ImageMagick's fractal plasma (detail at every scale) with Gaussian noise
// (a sensor's grain), piped into cjpeg at quality 90 in the subsampling
// cameras use (4:2:0, 4:2:2), from 1 to 64 megapixels, one with a restart
// marker after every row of blocks and one progressive. Nothing of them is
// kept unless --dir names a folder to keep them in (made again only where
// missing).
//
// Every figure is the median of rounds in which ours and djpeg alternate,
// the first to run turning each round, so that a burst of load on a shared
// machine slows both alike. Processor time is the children's user and
// system time (wait4), all threads counted. --cores pins the table, and so
// both sides, to the same cores (as taskset would): the table prints the
// cores it may use and the load average before and after each row, since
// the machine's other work shows in the figures. At least 15 rounds.
//
//   imaging_jpeg_photo_table [--cores LIST] [--rounds N] [--dir DIR] [ROW...]
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Cores.h"
#include "bench/Median.h"

namespace {

namespace fs = std::filesystem;

struct TPhoto {
  const char* name;
  int w, h;
  const char* what;
  const char* cjpeg;  // options beside -quality 90
};

const TPhoto kPhotos[] = {
    {"1mp-420", 1224, 816, "1 MP 4:2:0", ""},
    {"4mp-420", 2448, 1632, "4 MP 4:2:0", ""},
    {"4mp-422", 2448, 1632, "4 MP 4:2:2", "-sample 2x1"},
    {"12mp-420", 4240, 2832, "12 MP 4:2:0", ""},
    {"12mp-422", 4240, 2832, "12 MP 4:2:2", "-sample 2x1"},
    {"24mp-420", 6000, 4000, "24 MP 4:2:0", ""},
    {"24mp-422", 6000, 4000, "24 MP 4:2:2", "-sample 2x1"},
    {"24mp-420-restart", 6000, 4000, "24 MP 4:2:0 restarts", "-restart 1"},
    {"24mp-progressive", 6000, 4000, "24 MP progressive", "-progressive"},
    {"64mp-420", 9792, 6528, "64 MP 4:2:0", ""},
    {"64mp-422", 9792, 6528, "64 MP 4:2:2", "-sample 2x1"},
};

std::string Make(const TPhoto& p, const std::string& dir, int seed) {
  const std::string file = dir + "/" + p.name + ".jpg";
  if (fs::exists(file)) return file;
  // Straight from ImageMagick into cjpeg: no plain picture on disk.
  const std::string cmd = "/usr/bin/convert -size " + std::to_string(p.w) + "x" + std::to_string(p.h) +
                          " -seed " + std::to_string(seed) +
                          " plasma:fractal -attenuate 0.4 +noise Gaussian -depth 8 ppm:- | /usr/bin/cjpeg -quality 90 " +
                          p.cjpeg + " -outfile " + file;
  if (std::system(cmd.c_str()) != 0) {
    std::remove(file.c_str());
    return {};
  }
  return file;
}

double Load() {
  double l[3] = {0, 0, 0};
  return ::getloadavg(l, 3) >= 1 ? l[0] : -1;
}

struct TSide {
  std::vector<double> wall, cpu;
};

bool Time(const std::vector<std::string>& argv, TSide& side) {
  const bench::TChildRun r = bench::RunChild(argv[0].c_str(), argv, "/dev/null");
  side.wall.push_back(r.wall);
  side.cpu.push_back(r.cpu);
  return r.ok;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  std::string dir;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) rounds = std::max(15, std::atoi(argv[++i]));
    else if (a == "--cores" && i + 1 < argc) {
      if (!bench::PinToCores(argv[++i])) {
        std::fprintf(stderr, "imaging_jpeg_photo_table: cannot run on cores %s\n", argv[i]);
        return 2;
      }
    }
    else if (a == "--dir" && i + 1 < argc) dir = argv[++i];
    else only.push_back(a);
  }
  const bool keep = !dir.empty();
  if (!keep) {
    char made[] = "/tmp/jpeg-photo-table-XXXXXX";
    if (!::mkdtemp(made)) return 1;
    dir = made;
  }
  fs::create_directories(dir);
  const std::string convert = (fs::absolute(argv[0]).parent_path() / "imaging_convert").string();
  cpu_set_t set;
  CPU_ZERO(&set);
  ::sched_getaffinity(0, sizeof set, &set);
  std::printf("whole processes, medians of %d alternating rounds, both sides on the same %d cores\n", rounds,
              CPU_COUNT(&set));
  std::printf("ours: imaging_convert FILE > /dev/null; peer: djpeg -outfile /dev/null FILE\n\n");
  std::printf("%-22s %6s | %8s %8s %6s | %8s %8s %6s | %s\n", "photo (q90)", "MB", "ours ms", "djpeg", "wall",
              "ours ms", "djpeg", "CPU", "load before/after");
  int seed = 1;
  for (const TPhoto& p : kPhotos) {
    ++seed;
    if (!only.empty() && std::find(only.begin(), only.end(), p.name) == only.end()) continue;
    const std::string file = Make(p, dir, seed);
    if (file.empty()) {
      std::printf("%-22s could not be made (ImageMagick and cjpeg needed)\n", p.what);
      continue;
    }
    const double before = Load();
    TSide ours, peer;
    bool ok = true;
    for (int r = 0; r < rounds && ok; ++r)
      for (int side = 0; side < 2 && ok; ++side)
        ok = (side == r % 2) ? Time({convert, file}, ours) : Time({"/usr/bin/djpeg", "-outfile", "/dev/null", file}, peer);
    if (!ok) {
      std::printf("%-22s failed\n", p.what);
      continue;
    }
    using bench::Median;
    const double ow = Median(ours.wall), pw = Median(peer.wall), oc = Median(ours.cpu), pc = Median(peer.cpu);
    std::printf("%-22s %6.1f | %8.1f %8.1f %6.2f | %8.1f %8.1f %6.2f | %.1f / %.1f\n", p.what,
                static_cast<double>(fs::file_size(file)) / 1e6, ow * 1e3, pw * 1e3, ow / pw, oc * 1e3, pc * 1e3,
                oc / pc, before, Load());
    std::fflush(stdout);
  }
  if (!keep) fs::remove_all(dir);
  return 0;
}
