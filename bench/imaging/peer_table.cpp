// The codecs beside their peers, like with like, in one table:
//
//   whole process   imaging_convert FILE > /dev/null  against the peer's tool
//                   (djpeg, pngtopam, tifftopnm, giftopnm, pcxtoppm, pamtopnm,
//                   bmptopnm, opj_decompress; cjpeg, ppmtogif, tiffcp for
//                   saves): starting the process, loading its libraries,
//                   decoding and writing, as a user of either pays it;
//   first load      the first load of a fresh process, timed inside it, with
//                   the libraries already mapped: imaging_convert --loads
//                   against the peer's library in imaging_peer_decode
//                   (libjpeg-turbo, libpng, libtiff, OpenJPEG, giflib,
//                   libvips; the faster where a format has two);
//   warm            the later loads of the same processes.
//
// Every figure is the median of rounds in which ours and the peer's runs
// alternate, so that a burst of load on the shared machine slows both alike;
// the whole processes have a processor-time column too (user and system
// time of all their threads), as a side that wins on the clock by burning
// several cores has not won on a busy machine. The inputs, camera-like
// photographs of each size asked for, are written when the table runs (by
// our writers, or by tiffcp from ours for codings we do not write) and
// removed at its end. The machine's load average is printed with each row.
// This program starts processes and reads their clocks, so it is a plain
// program rather than a Google Benchmark one.
//
//   imaging_peer_table [--rounds N] [--cores LIST] [--megapixels LIST] [--whole] [ROW...]
//
// --cores pins this program to the cores of LIST (as taskset takes it:
// 0-3 or 0,2,4), and with it every process it starts, ours and the peers'
// alike. --megapixels makes every row at each size of LIST (4, 24 and 64
// are 2448 x 1632, 6000 x 4000 and 9792 x 6528; default 24). --whole times
// the whole processes only. Rows by name, e.g. jpeg png gif-save-photo.
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

// A size of the inputs.
struct TInputSize {
  int w, h;
  std::string tag;  // in the names of its rows and files
};

struct TRun {
  bool ok = false;
  double wall = 0;              // seconds, start to exit
  double cpu = 0;               // seconds of processor time, all threads
  std::vector<double> loads;    // the seconds the process printed, one per load
  std::string said;             // the first line of its error stream
};

// Runs Argv with standard output to /dev/null (or to Out when given), its
// input from In when given, and standard error read back as the times of
// the loads.
TRun Run(const std::vector<std::string>& Argv, const std::string& Out = "/dev/null", const std::string& In = {}) {
  TRun r;
  const bench::TChildRun child =
      bench::RunChild(Argv[0].c_str(), Argv, Out.c_str(), In.empty() ? nullptr : In.c_str());
  r.wall = child.wall;
  r.cpu = child.cpu;
  r.ok = child.ok;
  const std::string& text = child.err;
  r.said = text.substr(0, text.find('\n'));
  for (size_t pos = 0; pos < text.size();) {
    const size_t end = text.find('\n', pos);
    char* stop = nullptr;
    const double v = std::strtod(text.c_str() + pos, &stop);
    if (stop != text.c_str() + pos) r.loads.push_back(v);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return r;
}

using bench::Median;

// One line of the table: our command and the peer's, and for a decode the
// peer libraries that imaging_peer_decode calls.
struct TRow {
  std::string name, what;
  std::vector<std::string> ours, peer;
  std::vector<std::string> libraries;
  std::string input;  // for the in-process loads
  std::string out = "/dev/null";  // our standard output, where the peer writes a file
  std::string peer_in;  // the peer's standard input, for a filter
};

// W x H with at most 256 colours, for GIF and its peers: no quantizer on
// either side.
void FillIndexed(TIEBitmap* b, int W, int H) {
  b->MemoryThreshold = int64_t{1} << 40;
  b->Allocate(W, H, ieRGB24);
  for (int y = 0; y < H; ++y) {
    uint8_t* row = b->GetScanline(y);
    for (int x = 0; x < W; ++x) {
      const int i = (x / 40 + y / 30) % 16, j = (x / 7 + (x ^ y) / 64) % 16;
      row[x * 3] = static_cast<uint8_t>(i * 16);
      row[x * 3 + 1] = static_cast<uint8_t>(j * 16);
      row[x * 3 + 2] = static_cast<uint8_t>((i + j) * 8);
    }
  }
}

// Writes the inputs of a size; each is made once and named after its row.
std::string Make(const TInputSize& Size, const std::string& Name, bool Indexed, void (*Set)(TIOParamsVals*)) {
  const std::string path = image_bench::Dir() + "/" + Size.tag + "-" + Name;
  if (fs::exists(path)) return path;
  TImagoIO io(nullptr);
  if (Indexed) FillIndexed(io.IEBitmap(), Size.w, Size.h);
  else image_bench::FillCameraPhoto(io.IEBitmap(), Size.w, Size.h);
  io.Params()->BitsPerSample = 8;
  io.Params()->SamplesPerPixel = 3;
  if (Set) Set(io.Params());
  io.SaveToFile(path);
  return io.Aborted() ? std::string() : path;
}

// A coding our writer does not make (deflate): tiffcp's copy of our
// uncompressed page, with Compression as tiffcp's -c takes it.
std::string MakeByTiffcp(const TInputSize& Size, const std::string& Name, const std::string& Compression) {
  const std::string plain = Make(Size, "photo.tif", false, [](TIOParamsVals* p) { p->TiffCompression = 0; });
  const std::string path = image_bench::Dir() + "/" + Size.tag + "-" + Name;
  if (fs::exists(path)) return path;
  if (plain.empty()) return {};
  const TRun r = Run({"/usr/bin/tiffcp", "-c", Compression, plain, path});
  return r.ok ? path : std::string();
}

std::string Here(const char* Argv0) { return fs::absolute(Argv0).parent_path().string(); }

std::string LoadAverage() {
  std::ifstream f("/proc/loadavg");
  double one = 0;
  f >> one;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", one);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 15;
  bool whole_only = false;
  std::string cores = "all";
  std::vector<TInputSize> sizes;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(15, std::atoi(argv[++i]));
    } else if (a == "--whole") {
      whole_only = true;
    } else if (a == "--cores" && i + 1 < argc) {
      cores = argv[++i];
      if (!bench::PinToCores(cores)) {
        std::fprintf(stderr, "imaging_peer_table: cannot run on cores %s\n", cores.c_str());
        return 2;
      }
    } else if (a == "--megapixels" && i + 1 < argc) {
      std::stringstream in(argv[++i]);
      for (std::string mp; std::getline(in, mp, ',');) {
        const int m = std::atoi(mp.c_str());
        if (m == 4) sizes.push_back({2448, 1632, "4mp"});
        else if (m == 24) sizes.push_back({6000, 4000, "24mp"});
        else if (m == 64) sizes.push_back({9792, 6528, "64mp"});
        else if (m == 1) sizes.push_back({1224, 816, "1mp"});
      }
    } else {
      only.push_back(a);
    }
  }
  if (sizes.empty()) sizes.push_back({image_bench::kW, image_bench::kH, "24mp"});
  const std::string here = Here(argv[0]);
  const std::string convert = here + "/imaging_convert", peer = here + "/imaging_peer_decode";
  const std::string dir = image_bench::Dir();
  const auto want = [&](const std::string& n) {
    return only.empty() || std::find(only.begin(), only.end(), n) != only.end();
  };

  std::vector<TRow> rows;
  for (const TInputSize& size : sizes) {
    const std::string at = " " + size.tag;
    const auto decode = [&](const std::string& name, const std::string& what, const std::string& file,
                            std::vector<std::string> tool, std::vector<std::string> libs) {
      if (!want(name) || file.empty()) return;
      tool.push_back(file);
      rows.push_back({name, what + at, {convert, file}, tool, libs, file, "/dev/null", {}});
    };
    // A save; a peer tool that writes a file rather than standard output
    // (tiffcp, ImageMagick) is given ToFile, and ours then writes a file
    // beside it too.
    const auto save = [&](const std::string& name, const std::string& what, const std::string& file,
                          std::vector<std::string> ours, std::vector<std::string> tool,
                          const std::string& ToFile = std::string()) {
      if (!want(name) || file.empty()) return;
      ours.insert(ours.begin(), convert);
      ours.push_back(file);
      tool.push_back(file);
      TRow row{name, what + at, ours, tool, {}, {}, "/dev/null", {}};
      if (!ToFile.empty()) {
        tool.push_back(dir + "/peer-" + ToFile);
        row.peer = tool;
        row.out = dir + "/ours-" + ToFile;
      }
      rows.push_back(row);
    };
    const auto plain_tiff = [&] { return Make(size, "photo.tif", false, [](TIOParamsVals* p) { p->TiffCompression = 0; }); };
    if (want("jpeg"))
      decode("jpeg", "JPEG baseline q90", Make(size, "photo.jpg", false, [](TIOParamsVals* p) { p->JpegQuality = 90; }),
             {"/usr/bin/djpeg"}, {"jpeg", "vips"});
    if (want("png"))
      decode("png", "PNG", Make(size, "photo.png", false, nullptr), {"/usr/bin/pngtopam"}, {"png", "vips"});
    // tifftopnm at its fastest: -byrow reads the strips as they lie instead
    // of through libtiff's whole-picture RGBA road.
    if (want("tiff"))
      decode("tiff", "TIFF uncompressed", plain_tiff(), {"/usr/bin/tifftopnm", "-quiet", "-byrow"}, {"tiff", "vips"});
    if (want("tiff-lzw"))
      decode("tiff-lzw", "TIFF LZW predictor 2",
             Make(size, "photo-lzw.tif", false, [](TIOParamsVals* p) { p->TiffCompression = 5; }),
             {"/usr/bin/tifftopnm", "-quiet", "-byrow"}, {"tiff", "vips"});
    if (want("tiff-deflate"))
      decode("tiff-deflate", "TIFF deflate predictor 2 (tiffcp's)", MakeByTiffcp(size, "photo-zip.tif", "zip:2"),
             {"/usr/bin/tifftopnm", "-quiet", "-byrow"}, {"tiff", "vips"});
    if (want("gif"))
      // With a comment: the writer's empty comment extension (0x21 0xFE 0x00,
      // no sub-block) makes giflib's whole-file read fail, which would leave
      // the row without its giflib figure.
      decode("gif", "GIF 256 colours",
             Make(size, "indexed.gif", true, [](TIOParamsVals* p) { p->GifComments = {"benchmark"}; }),
             {"/usr/bin/giftopnm"}, {"gif", "vips"});
    if (want("pcx"))
      decode("pcx", "PCX 24-bit", Make(size, "photo.pcx", false, nullptr), {"/usr/bin/pcxtoppm"}, {});
    if (want("ppm")) {
      // ppmtoppm, netpbm's plain copy of a PPM, reads standard input only.
      const std::string file = Make(size, "photo.ppm", false, nullptr);
      if (!file.empty()) {
        rows.push_back({"ppm", "PPM" + at, {convert, file}, {"/usr/bin/ppmtoppm"}, {"vips"}, file, "/dev/null", file});
      }
    }
    if (want("bmp"))
      decode("bmp", "BMP 24-bit", Make(size, "photo.bmp", false, nullptr), {"/usr/bin/bmptopnm"}, {});
    if (want("jpeg2000"))
      decode("jpeg2000", "JPEG-2000 (JP2, 1/20)",
             Make(size, "photo.jp2", false, [](TIOParamsVals* p) { p->J2000Rate = 0.05; }),
             {"/usr/bin/opj_decompress", "-quiet", "-o", dir + "/opj-out.ppm", "-i"}, {"openjpeg"});
    if (want("jpeg-save"))
      save("jpeg-save", "JPEG save q90", Make(size, "photo.ppm", false, nullptr), {"--to", "jpg", "--quality", "90"},
           {"/usr/bin/cjpeg", "-quality", "90"});
    if (want("gif-save"))
      save("gif-save", "GIF save, 256 colours", Make(size, "indexed.ppm", true, nullptr), {"--to", "gif"},
           {"/usr/bin/ppmtogif"});
    // From a photograph the colours must be chosen: ImageMagick's
    // quantizer and dither against ours.
    if (want("gif-save-photo"))
      save("gif-save-photo", "GIF save from a 24-bit photo", Make(size, "photo.ppm", false, nullptr), {"--to", "gif"},
           {"/usr/bin/convert"}, "photo.gif");
    // The same job on both sides: LZW with the horizontal predictor, as our
    // writer codes a colour page.
    if (want("tiff-lzw-save"))
      save("tiff-lzw-save", "TIFF LZW predictor-2 save", plain_tiff(), {"--to", "tif", "--tiff-compression", "5"},
           {"/usr/bin/tiffcp", "-c", "lzw:2"}, "lzw.tif");
  }

  std::printf("Camera-like photographs; whole processes pinned to cores %s (this program's affinity, which every "
              "process it starts inherits), ours and the peer's alternating, medians of %d rounds; ms, and ours / "
              "peer; load average at the start %s\n\n",
              cores.c_str(), rounds, LoadAverage().c_str());
  std::printf("%-36s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %8s %8s %6s | %s\n", "", "ours", "tool", "ratio",
              "ours", "tool", "ratio", "ours", "library", "ratio", "ours", "library", "ratio", "");
  std::printf("%-36s | %-24s | %-24s | %-24s | %-24s | %s\n", "operation", "whole process, wall",
              "whole process, CPU", "first load in process", "warm load in process", "how obtained");
  for (const TRow& row : rows) {
    std::fflush(stdout);
    std::vector<double> ours_whole, peer_whole, ours_cpu, peer_cpu, ours_first, ours_warm;
    std::vector<std::vector<double>> lib_first(row.libraries.size()), lib_warm(row.libraries.size());
    std::vector<bool> lib_ok(row.libraries.size(), true);
    const bool in_process = !whole_only && !row.input.empty();
    const std::string load_before = LoadAverage();
    bool ok = true;
    std::string failure;  // which side failed, and what it said
    for (int r = 0; r < rounds && ok; ++r) {
      // The order turns each round: neither side always runs on a cache the
      // other has just warmed.
      const bool ours_first_now = r % 2 == 0;
      for (int side = 0; side < 2; ++side) {
        const bool ours = (side == 0) == ours_first_now;
        const TRun t = ours ? Run(row.ours, row.out) : Run(row.peer, "/dev/null", row.peer_in);
        if (ok && !t.ok) failure = std::string(ours ? "ours" : fs::path(row.peer[0]).filename().c_str()) + ": " + t.said;
        ok = ok && t.ok;
        (ours ? ours_whole : peer_whole).push_back(t.wall);
        (ours ? ours_cpu : peer_cpu).push_back(t.cpu);
      }
      if (!in_process) continue;
      // Ours and every peer library in turn, starting one further on each
      // round: no library always runs right after another has warmed the
      // caches, or always first after the whole processes above.
      const size_t sides = row.libraries.size() + 1;
      for (size_t k = 0; k < sides && ok; ++k) {
        const size_t which = (k + size_t(r)) % sides;
        if (which == 0) {
          const TRun t = Run({convert, "--loads", "3", row.input});
          ok = t.ok && t.loads.size() == 3;
          if (!ok) {
            failure = "ours, loading in process: " + t.said;
            break;
          }
          ours_first.push_back(t.loads[0]);
          ours_warm.push_back((t.loads[1] + t.loads[2]) / 2);
          continue;
        }
        const size_t l = which - 1;
        if (!lib_ok[l]) continue;
        const TRun p = Run({peer, "--loads", "3", row.libraries[l], row.input});
        if (!p.ok || p.loads.size() != 3) {
          lib_ok[l] = false;
          continue;
        }
        lib_first[l].push_back(p.loads[0]);
        lib_warm[l].push_back((p.loads[1] + p.loads[2]) / 2);
      }
    }
    if (!ok) {
      std::printf("%-36s | failed (%s)\n", row.what.c_str(), failure.c_str());
      continue;
    }
    char how[160];
    std::snprintf(how, sizeof how, "%s vs %s, %zu alternating runs each, cores %s, load %s..%s",
                  fs::path(row.ours[0]).filename().c_str(), fs::path(row.peer[0]).filename().c_str(),
                  ours_whole.size(), cores.c_str(), load_before.c_str(), LoadAverage().c_str());
    const double ow = Median(ours_whole), pw = Median(peer_whole), oc = Median(ours_cpu), pc = Median(peer_cpu);
    std::printf("%-36s | %8.1f %8.1f %5.2fx | %8.1f %8.1f %5.2fx", row.what.c_str(), ow * 1e3, pw * 1e3, ow / pw,
                oc * 1e3, pc * 1e3, oc / pc);
    if (!in_process) {
      std::printf(" | %24s | %24s | %s\n", "-", "-", how);
      continue;
    }
    const double of = Median(ours_first), owarm = Median(ours_warm);
    // The best peer library of the row, by its first load.
    int best = -1;
    for (size_t l = 0; l < row.libraries.size(); ++l)
      if (lib_ok[l] && (best < 0 || Median(lib_first[l]) < Median(lib_first[size_t(best)]))) best = int(l);
    if (best < 0) {
      std::printf(" | %8.1f %8s %6s | %8.1f %8s %6s | %s\n", of * 1e3, "-", "", owarm * 1e3, "-", "", how);
      continue;
    }
    const double pf = Median(lib_first[size_t(best)]), pwarm = Median(lib_warm[size_t(best)]);
    // The library shown is the fastest first load of the row; every
    // library's median is printed beside it, so that the choice can be seen.
    std::string all;
    for (size_t l = 0; l < row.libraries.size(); ++l) {
      if (!all.empty()) all += ", ";
      char figure[64];
      if (lib_ok[l]) std::snprintf(figure, sizeof figure, "%s %.1f", row.libraries[l].c_str(), Median(lib_first[l]) * 1e3);
      else std::snprintf(figure, sizeof figure, "%s failed", row.libraries[l].c_str());
      all += figure;
    }
    std::printf(" | %8.1f %8.1f %5.2fx | %8.1f %8.1f %5.2fx | %s (%s; first loads: %s)\n", of * 1e3, pf * 1e3,
                of / pf, owarm * 1e3, pwarm * 1e3, owarm / pwarm, how, row.libraries[size_t(best)].c_str(),
                all.c_str());
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
