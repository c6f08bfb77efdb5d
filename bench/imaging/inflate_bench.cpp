// The inflating of PNG files' pixel data, alone, as the PNG road inflates
// it: the zlib stream of the data chunks handed over 32 KB at a time, the
// output into 64 KB slices of a ring of four, the checksum checked. Ours
// (the inflater's fast engine) beside zlib's inflate, on one core, the
// best of five runs of each, and the Adler-32 of the output alone.
//
//   imaging_inflate_bench [FILE.png ...]
//
// Without files: the 24-megapixel photograph of the shared whole-process
// kit (~/.cache/nobrivo-whole-process/in/png24.png) where it is there, and
// pictures ImageMagick makes once into a folder of the bench's own (a
// palette picture and a flat, synthetic one with long matches, each at
// zlib's levels 1 and 9).
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/io/Adler32.h"
#include "imaging/io/ZlibInflater.h"
#include "rtl/ByteOrder.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kPiece = 32 << 10, kSlice = 64 << 10, kRing = 4 * kSlice;
constexpr int kRuns = 5;

struct TData {
  std::string name;
  std::vector<uint8_t> zlib;  // the data chunks' bytes, one after another
  size_t inflated = 0;
};

bool Gather(const std::string& Path, TData& D) {
  std::ifstream f(Path, std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (b.size() < 8 || std::memcmp(b.data(), "\x89PNG", 4) != 0) return false;
  for (size_t at = 8; at + 12 <= b.size();) {
    const uint32_t length = LoadBE32(&b[at]);
    if (length > b.size() - at - 12) break;
    if (std::memcmp(&b[at + 4], "IDAT", 4) == 0) D.zlib.insert(D.zlib.end(), &b[at + 8], &b[at + 8] + length);
    at += 12 + length;
  }
  D.name = fs::path(Path).filename().string();
  // Its inflated size, as zlib finds it.
  z_stream z{};
  inflateInit(&z);
  std::vector<uint8_t> out(kSlice);
  z.next_in = D.zlib.data();
  z.avail_in = static_cast<uInt>(D.zlib.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = out.data();
    z.avail_out = kSlice;
    rc = inflate(&z, Z_NO_FLUSH);
  }
  D.inflated = z.total_out;
  inflateEnd(&z);
  return rc == Z_STREAM_END;
}

// The best of kRuns runs of F, in seconds; F says whether it made the data.
double Best(const std::function<bool()>& F) {
  double best = 1e9;
  for (int r = 0; r < kRuns; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!F()) return -1;
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

// Ours: the fast engine, as the road calls it.
bool Ours(const TData& D, std::vector<uint8_t>& Ring) {
  TZlibInflater z(TZlibInflater::TEngine::Fast, static_cast<int64_t>(D.inflated), TZlibInflater::TWindow::Widest);
  size_t fed = 0, made = 0, at = 0;
  const uint8_t* in = nullptr;
  int64_t in_left = 0;
  for (;;) {
    if (in_left == 0 && fed < D.zlib.size()) {
      in = D.zlib.data() + fed;
      in_left = static_cast<int64_t>(std::min(kPiece, D.zlib.size() - fed));
      fed += static_cast<size_t>(in_left);
    }
    uint8_t* out = Ring.data() + at;
    int64_t room = kSlice;
    const int64_t had = in_left;
    const TZlibInflater::TStatus s = z.Inflate(in, in_left, out, room);
    made += kSlice - static_cast<size_t>(room);
    at = (at + kSlice) % kRing;
    if (s == TZlibInflater::TStatus::End) return made == D.inflated;
    if (s != TZlibInflater::TStatus::More || (had == 0 && room == kSlice && fed == D.zlib.size())) return false;
  }
}

bool Zlib(const TData& D, std::vector<uint8_t>& Ring) {
  z_stream z{};
  inflateInit(&z);
  size_t fed = 0, at = 0;
  int rc = Z_OK;
  while (rc == Z_OK || rc == Z_BUF_ERROR) {
    if (z.avail_in == 0 && fed < D.zlib.size()) {
      z.next_in = const_cast<Bytef*>(D.zlib.data() + fed);
      z.avail_in = static_cast<uInt>(std::min(kPiece, D.zlib.size() - fed));
      fed += z.avail_in;
    }
    z.next_out = Ring.data() + at;
    z.avail_out = kSlice;
    rc = inflate(&z, Z_NO_FLUSH);
    at = (at + kSlice) % kRing;
    if (rc == Z_BUF_ERROR && fed == D.zlib.size()) break;
  }
  const bool ok = rc == Z_STREAM_END && z.total_out == D.inflated;
  inflateEnd(&z);
  return ok;
}

std::vector<std::string> DefaultFiles() {
  std::vector<std::string> files;
  const char* home = std::getenv("HOME");
  const std::string photo = std::string(home ? home : "") + "/.cache/nobrivo-whole-process/in/png24.png";
  if (fs::exists(photo)) files.push_back(photo);
  const fs::path dir = fs::temp_directory_path() / "nobrivo-inflate-bench";
  fs::create_directories(dir);
  const struct {
    const char* name;
    const char* picture;  // ImageMagick's arguments that make it
    const char* type;     // the file's kind of PNG
  } made[] = {
      {"palette", "-size 3000x2000 -seed 7 plasma:fractal -blur 0x2 -colors 200", "PNG8"},
      {"flat",
       "-size 4000x3000 xc:white -fill '#3060a0' -draw 'rectangle 500,400 3300,2500' -fill '#c02020' "
       "-draw 'circle 2000,1500 2000,2300' -fill black -draw 'line 0,0 3999,2999'",
       "PNG24"},
  };
  for (const auto& m : made)
    for (const int level : {1, 9}) {
      const fs::path p = dir / (std::string(m.name) + "_level" + std::to_string(level) + ".png");
      const std::string command = "convert " + std::string(m.picture) + " -define png:compression-level=" +
                                  std::to_string(level) + " " + m.type + ":'" + p.string() + "' 2>/dev/null";
      if (fs::exists(p) || std::system(command.c_str()) == 0) files.push_back(p.string());
    }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> files(argv + 1, argv + argc);
  if (files.empty()) files = DefaultFiles();
  std::vector<uint8_t> ring(kRing);
  std::printf("%-22s %9s %9s | %9s %9s | %6s | %9s\n", "file", "MB in", "MB out", "ours ms", "zlib ms", "zlib/o",
              "adler ms");
  for (const std::string& path : files) {
    TData d;
    if (!Gather(path, d)) {
      std::printf("%-22s no zlib stream zlib reads\n", path.c_str());
      continue;
    }
    const double ours = Best([&] { return Ours(d, ring); });
    const double zlib = Best([&] { return Zlib(d, ring); });
    // The checksum alone, over the output's size in slices of the ring.
    const double adler = Best([&] {
      uint32_t a = 1;
      for (size_t done = 0; done < d.inflated; done += kSlice)
        a = Adler32(a, ring.data() + done % kRing, static_cast<int64_t>(std::min(kSlice, d.inflated - done)));
      return a != 0;
    });
    std::printf("%-22s %9.2f %9.2f | %9.1f %9.1f | %6.2f | %9.1f\n", d.name.c_str(), d.zlib.size() / 1e6,
                d.inflated / 1e6, ours * 1e3, zlib * 1e3, zlib / ours, adler * 1e3);
  }
  return 0;
}
