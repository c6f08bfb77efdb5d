// Decoding PNG photographs through TImagoIO beside the inflating of their
// pixel data alone, in one run: our inflater in this process, the data
// gathered beforehand, into a buffer kept from run to run. That is the
// serial part no reader of one zlib stream gets under; the ratio says what
// our reader adds to it (unfiltering, laying out the rows, reading the
// file; aim: at most 1.3 times). Beside both, libpng's simplified reader decodes the same file into
// one kept buffer: the peer library alone.
//
// Last, the roads the pixel data may take (PNGData.h), each into the same
// kept picture, wall and processor time: the rows on a second thread as the
// inflating publishes them, the same on one thread taking turns, and the
// whole data inflated first and unfiltered after.
//
// Two pictures, written by our writer with libpng's adaptive choice of
// filters (rows of every filter): a 6000 x 4000 RGB camera-like photograph,
// and a 4000 x 3000 one with alpha. Our loads are a viewer's next picture:
// one component loads the file again and again into its image, whose memory
// is kept.
#include <benchmark/benchmark.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/io/ZlibInflater.h"
#include "imaging/io/formats/PNGData.h"
#include "imaging/model/IEStreams.h"
#include "rtl/ByteOrder.h"

namespace {
using image_bench::Dir;
using image_bench::MedianOf;
using image_bench::Timed;

struct Picture {
  const char* name;
  int width, height;
  bool alpha;
};
const Picture kPictures[] = {
    {"rgb_6000x4000", 6000, 4000, false},
    {"rgba_4000x3000", 4000, 3000, true},
};

// The picture's file, written once.
const std::string& File(const Picture& p) {
  static std::map<std::string, std::string> files;
  auto it = files.find(p.name);
  if (it != files.end()) return it->second;
  const std::string path = Dir() + "/" + p.name + ".png";
  TImagoIO io(nullptr);
  TIEBitmap* b = io.IEBitmap();
  image_bench::FillCameraPhoto(b, p.width, p.height);
  if (p.alpha) {
    // Opaque in the middle, fading towards the edges.
    TIEBitmap* a = b->GetAlphaChannel();
    for (int y = 0; y < p.height; ++y) {
      uint8_t* row = a->GetScanline(y);
      for (int x = 0; x < p.width; ++x) {
        const int edge = std::min({x, y, p.width - 1 - x, p.height - 1 - y});
        row[x] = static_cast<uint8_t>(std::min(255, edge / 2 + (x * 7 + y * 3) % 5));
      }
    }
    a->Full = false;
  }
  io.Params()->PngCompression = 6;
  io.Params()->PngFilter = 5;  // the library's adaptive choice
  io.SaveToFile(path);
  return files[p.name] = path;
}

double FileMB(const std::string& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_size / 1e6 : 0;
}

// The file's pixel data (its data chunks' data, one after another) and the
// bytes they inflate into.
struct Data {
  std::vector<uint8_t> zlib;
  size_t inflated = 0;
};

Data Gathered(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Data d;
  for (size_t at = 8; at + 12 <= f.size();) {
    const uint32_t length = LoadBE32(&f[at]);
    if (at + 12 + length > f.size()) break;
    if (std::memcmp(&f[at + 4], "IHDR", 4) == 0) {
      const uint32_t w = LoadBE32(&f[at + 8]), h = LoadBE32(&f[at + 12]);
      const int channels = f[at + 17] == 6 ? 4 : f[at + 17] == 2 ? 3 : f[at + 17] == 4 ? 2 : 1;
      d.inflated = (size_t{w} * channels + 1) * h;
    }
    if (std::memcmp(&f[at + 4], "IDAT", 4) == 0) d.zlib.insert(d.zlib.end(), &f[at + 8], &f[at + 8] + length);
    at += 12 + length;
  }
  return d;
}

void Ours(benchmark::State& state, const Picture* p) {
  const std::string& f = File(*p);
  static std::map<std::string, std::unique_ptr<TImagoIO>> viewers;
  auto& io = viewers[p->name];
  if (!io) {
    io = std::make_unique<TImagoIO>(nullptr);
    io->IEBitmap()->MemoryThreshold = int64_t{1} << 40;
  }
  Timed(state, std::string(p->name) + "/ours", [&] {
    io->LoadFromFile(f);
    return !io->Aborted() && io->IEBitmap()->Width() == p->width && io->IEBitmap()->Height() == p->height;
  });
}

void InflateAlone(benchmark::State& state, const Picture* p) {
  const Data d = Gathered(File(*p));
  std::vector<uint8_t> out(d.inflated);
  Timed(state, std::string(p->name) + "/inflate_alone", [&] {
    TZlibInflater z(TZlibInflater::TEngine::Fast, static_cast<int64_t>(out.size()));
    const uint8_t* in = d.zlib.data();
    int64_t in_left = static_cast<int64_t>(d.zlib.size()), room = static_cast<int64_t>(out.size());
    uint8_t* o = out.data();
    return z.Inflate(in, in_left, o, room) == TZlibInflater::TStatus::End && room == 0;
  });
}

void LibpngAlone(benchmark::State& state, const Picture* p) {
  const std::string& f = File(*p);
  std::vector<uint8_t> out;
  Timed(state, std::string(p->name) + "/libpng_alone", [&] {
    png_image im{};
    im.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&im, f.c_str())) return false;
    im.format = p->alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    out.resize(PNG_IMAGE_SIZE(im));
    const bool ok = png_image_finish_read(&im, nullptr, out.data(), 0, nullptr) != 0;
    png_image_free(&im);
    return ok;
  });
}

// Processor time of the whole process so far, all its threads.
double ProcessSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The roads the pixel data may take, each read into the picture a load
// left, median wall and processor time of Runs reads.
void Roads(const Picture& p, int Runs) {
  const std::string& f = File(p);
  std::ifstream in(f, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int64_t data_at = 8;
  while (data_at + 8 <= static_cast<int64_t>(bytes.size()) && std::memcmp(&bytes[data_at + 4], "IDAT", 4) != 0)
    data_at += 12 + LoadBE32(&bytes[data_at]);
  data_at += 8;
  TImagoIO io(nullptr);
  io.IEBitmap()->MemoryThreshold = int64_t{1} << 40;
  io.LoadFromFile(f);
  TIEBitmap* b = io.IEBitmap();
  TPNGPixels pixels;
  pixels.colour_type = p.alpha ? 6 : 2;
  pixels.alpha = p.alpha;
  const TPNGRowLayout layout(p.width, p.height, 8, p.alpha ? 4 : 3, false);
  struct Road {
    const char* name;
    TPNGDataRoad road;
  };
  Road roads[3];
  roads[0].name = "streamed, rows beside";
  roads[1].name = "streamed on one thread";
  roads[1].road.threads = TPNGDataRoad::TThreads::Serial;
  roads[2].name = "whole, then unfiltered";
  roads[2].road.threads = TPNGDataRoad::TThreads::Serial;
  roads[2].road.ring = layout.TotalBytes();
  for (const Road& r : roads) {
    std::vector<double> wall, cpu;
    for (int k = 0; k < Runs; ++k) {
      TIEMemStream stream(bytes.data(), static_cast<int64_t>(bytes.size()));
      bool aborted = false;
      TIOProgressRec progress;
      progress.Aborting = &aborted;
      const double c0 = ProcessSeconds();
      const auto t0 = std::chrono::steady_clock::now();
      const TPNGDataOutcome o = ReadPNGData(&stream, data_at, layout, pixels, b, progress, r.road);
      wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      cpu.push_back(ProcessSeconds() - c0);
      if (o.faulted || o.valid_rows != p.height) std::printf("  %s: not read whole\n", r.name);
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::printf("  %-26s wall %7.1f ms  cpu %7.1f ms\n", r.name, wall[wall.size() / 2] * 1e3, cpu[cpu.size() / 2] * 1e3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const Picture& p : kPictures) {
    const std::string name = std::string("decode_png_") + p.name;
    benchmark::RegisterBenchmark((name + "/ours").c_str(), Ours, &p)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/inflate_alone").c_str(), InflateAlone, &p)
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/libpng_alone").c_str(), LibpngAlone, &p)
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
  }
  image_bench::InitializeInTurns(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (const Picture& p : kPictures) {
    const std::string n = p.name;
    const image_bench::TMedian ours = MedianOf(n + "/ours"), inflate = MedianOf(n + "/inflate_alone"),
                               libpng = MedianOf(n + "/libpng_alone");
    if (!ours.runs || !inflate.runs) continue;
    std::printf("decode PNG %s (%.1f MB, medians): %s (aim: at most 1.30x)", p.name, FileMB(File(p)),
                image_bench::Beside("ours", ours, "inflate alone", inflate, image_bench::TRatio::AOverB, "ours/inflate")
                    .c_str());
    if (libpng.runs)
      std::printf(", libpng alone %.1f ms, ours/libpng %.2fx", libpng.seconds * 1e3, ours.seconds / libpng.seconds);
    std::printf("\n");
  }
  std::printf("\nthe roads of the pixel data (medians of 7 reads into a kept picture):\n");
  for (const Picture& p : kPictures) {
    std::printf("%s\n", p.name);
    Roads(p, 7);
  }
  image_bench::RemoveDir();
  return 0;
}
