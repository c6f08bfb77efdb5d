// The TIFF LZW decoder alone beside libtiff's, in one process on the same
// strips: pages of 6000 x 4000 RGB (a camera photograph with the horizontal
// differences a predictor leaves and without, one grey, and noise) coded by libtiff in
// strips of 48 rows, decoded strip by strip, ours row by row into the page
// as the TIFF reader calls it, libtiff's by TIFFReadEncodedStrip. Given
// TIFF files on the command line, their LZW strips are timed too, the
// predictor left undone on both sides. Medians and ratios at the end.
//
//   imaging_tiff_lzw_bench [FILE.tif ...] [benchmark flags]
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/imaging/ImageBench.h"
#include "imaging/io/formats/TIFFLZW.h"
#include "imaging/model/TIEBitmap.h"

namespace {
using image_bench::MedianOf;
using image_bench::Timed;

constexpr uint32_t kRowsPerStrip = 48;

// A file of LZW strips, read once: its raw strips for us, the open file for
// libtiff, and the page both decode into.
struct TStrips {
  std::string name, path;
  uint32_t row = 0, rows = 0, strip_rows = 0;  // bytes of a row, rows of the page and of a strip
  std::vector<std::vector<uint8_t>> coded;
  std::vector<uint8_t> page;
};

// Writes Rows rows of Row bytes (samples of 3 a pixel) as LZW strips.
bool WriteLzw(const std::string& path, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t rows) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, rows);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  const size_t row = size_t{width} * 3;
  bool ok = true;
  for (uint32_t s = 0; ok && s * kRowsPerStrip < rows; ++s) {
    const uint32_t n = std::min(kRowsPerStrip, rows - s * kRowsPerStrip);
    ok = TIFFWriteEncodedStrip(t, s, const_cast<uint8_t*>(pixels.data() + s * kRowsPerStrip * row),
                               static_cast<tmsize_t>(n * row)) >= 0;
  }
  TIFFClose(t);
  return ok;
}

// The made pages: a camera photograph differenced as the horizontal
// predictor leaves it and as it is, one grey, and noise.
std::vector<uint8_t> MadePixels(const std::string& kind) {
  const size_t row = size_t{image_bench::kW} * 3;
  std::vector<uint8_t> pixels(row * image_bench::kH);
  if (kind == "photo" || kind == "undifferenced photo") {
    TIEBitmap b;
    image_bench::FillCameraPhoto(&b, image_bench::kW, image_bench::kH);
    const bool differenced = kind == "photo";
    for (int y = 0; y < image_bench::kH; ++y) {
      const uint8_t* in = b.GetScanline(y);
      uint8_t* out = pixels.data() + y * row;
      for (size_t i = 0; i < row; ++i)
        out[i] = static_cast<uint8_t>(in[i] - (differenced && i >= 3 ? in[i - 3] : 0));
    }
  } else if (kind == "grey") {
    std::fill(pixels.begin(), pixels.end(), uint8_t{128});
  } else {
    std::mt19937 rng(5);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng());
  }
  return pixels;
}

// The LZW strips of a file; false when it has none of one plane.
bool ReadStrips(TStrips& s) {
  TIFF* t = TIFFOpen(s.path.c_str(), "r");
  if (!t) return false;
  uint16_t compression = 0, planar = PLANARCONFIG_CONTIG;
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &planar);
  const bool ok = compression == COMPRESSION_LZW && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(t);
  if (ok) {
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &s.rows);
    s.strip_rows = s.rows;
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &s.strip_rows);
    s.strip_rows = std::min(s.strip_rows, s.rows);
    s.row = static_cast<uint32_t>(TIFFScanlineSize(t));
    std::vector<uint8_t> raw;
    for (uint32_t i = 0; i < TIFFNumberOfStrips(t); ++i) {
      raw.resize(static_cast<size_t>(TIFFRawStripSize(t, i)));
      const tmsize_t n = TIFFReadRawStrip(t, i, raw.data(), static_cast<tmsize_t>(raw.size()));
      s.coded.emplace_back(raw.begin(), raw.begin() + std::max<tmsize_t>(n, 0));
    }
    s.page.resize(size_t{s.row} * s.rows);
  }
  TIFFClose(t);
  return ok;
}

// Every strip row by row into the page, as the TIFF reader decodes a block.
bool DecodeOurs(TStrips& s) {
  for (size_t i = 0; i < s.coded.size(); ++i) {
    TTIFFLZWDecodeHandle state;
    const uint32_t first = static_cast<uint32_t>(i) * s.strip_rows, n = std::min(s.strip_rows, s.rows - first);
    for (uint32_t r = 0; r < n; ++r) {
      const uint8_t* row = TIFFLZWDecode(s.coded[i].data(), static_cast<int64_t>(s.coded[i].size()),
                                         static_cast<int32_t>(s.row), state);
      if (!row || TIFFLZWDecodedBytes(state) != s.row) return false;
      std::memcpy(s.page.data() + size_t{first + r} * s.row, row, s.row);
    }
  }
  return true;
}

// libtiff's decode of every strip, its predictor (if any) switched off so
// that both sides do the same work.
bool DecodeLibtiff(TStrips& s, std::vector<uint8_t>& page) {
  TIFF* t = TIFFOpen(s.path.c_str(), "r");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
  page.resize(s.page.size());
  bool ok = true;
  const size_t strip = size_t{s.row} * s.strip_rows;
  for (uint32_t i = 0; ok && i < TIFFNumberOfStrips(t); ++i)
    ok = TIFFReadEncodedStrip(t, i, page.data() + i * strip, -1) >= 0;
  TIFFClose(t);
  return ok;
}

std::vector<TStrips>& Files() {
  static std::vector<TStrips> files;
  return files;
}

void Ours(benchmark::State& state, TStrips* s) {
  Timed(state, s->name + "/ours", [&] { return DecodeOurs(*s); });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s->page.size()));
}

void Libtiff(benchmark::State& state, TStrips* s) {
  std::vector<uint8_t> page;
  Timed(state, s->name + "/libtiff", [&] { return DecodeLibtiff(*s, page); });
  // Both sides must have decoded the same bytes.
  if (DecodeOurs(*s) && page != s->page) state.SkipWithError("ours and libtiff differ");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(s->page.size()));
}

}  // namespace

int main(int argc, char** argv) {
  TIFFSetWarningHandler(nullptr);
  std::vector<char*> rest = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] == '-') {
      rest.push_back(argv[i]);
      continue;
    }
    TStrips& file = Files().emplace_back();
    file.path = argv[i];
    file.name = file.path.substr(file.path.find_last_of('/') + 1);
  }
  for (const char* kind : {"photo", "undifferenced photo", "grey", "noise"}) {
    std::string path = image_bench::Dir() + "/" + kind + ".tif";
    std::replace(path.begin(), path.end(), ' ', '_');
    if (!WriteLzw(path, MadePixels(kind), image_bench::kW, image_bench::kH)) return 1;
    TStrips& made = Files().emplace_back();
    made.name = kind;
    made.path = path;
  }
  std::vector<TStrips*> ready;
  for (TStrips& s : Files()) {
    if (ReadStrips(s)) ready.push_back(&s);
    else std::fprintf(stderr, "%s: no LZW strips of one plane\n", s.path.c_str());
  }
  for (TStrips* s : ready) {
    benchmark::RegisterBenchmark(("lzw_decode/" + s->name + "/ours").c_str(), Ours, s)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("lzw_decode/" + s->name + "/libtiff").c_str(), Libtiff, s)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
  }
  int n = static_cast<int>(rest.size());
  image_bench::InitializeInTurns(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n");
  for (TStrips* s : ready) {
    const image_bench::TMedian ours = MedianOf(s->name + "/ours"), peer = MedianOf(s->name + "/libtiff");
    if (ours.runs && peer.runs)
      std::printf("LZW strips of %s (medians): %s\n", s->name.c_str(), image_bench::Beside("ours", ours, "libtiff", peer).c_str());
  }
  image_bench::RemoveDir();
  return 0;
}
