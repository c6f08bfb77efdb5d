// imaging_peer_decode: the peers' libraries called in a process of their own,
// the counterpart of `imaging_convert --loads N`: each load decodes the whole
// picture into one buffer (as our loads hold the whole picture), taken by the
// first load and kept for the next ones as our image keeps its memory, and
// its seconds are printed on standard error, one line each: the wall time,
// then the processor time of all the process's threads. With --pause the
// process idles S seconds before each load but the first. With --ppm it is
// the counterpart of `imaging_convert FILE` instead, a whole process timed
// from outside: it decodes the picture once into one buffer, red first, and
// writes it to standard output as a binary PPM.
//
//   imaging_peer_decode --loads N [--pause S] LIBRARY FILE
//   imaging_peer_decode --ppm LIBRARY FILE
//
// LIBRARY is one of jpeg (libjpeg-turbo, with the exact integer transform as
// our reader asks), png (libpng), tiff (libtiff, strip by strip), openjpeg
// (on one thread, the library's default), openjpeg-threads (on as many
// threads as the process has cores), gif (giflib) and vips (libvips, the
// whole picture into memory). --ppm takes jpeg, png, openjpeg,
// openjpeg-threads and gif, for pictures of three samples a pixel (a grey
// JPEG widened to colour, as ours writes it).
//
// Built as imaging_peer_decode over every library whose headers were found
// at build time, and over one library as imaging_peer_decode_jpeg and
// imaging_peer_decode_openjpeg: a process timed whole maps the peer's
// library alone then, as the peer's own small program would (mapping all of
// them, libvips and the libraries behind it, takes longer than decoding a
// small picture). A library not built in answers "not built".
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#ifdef NOBRIVO_BENCH_LIBJPEG
#include <jpeglib.h>
#endif
#ifdef NOBRIVO_BENCH_LIBPNG
#include <png.h>
#endif
#ifdef NOBRIVO_BENCH_LIBTIFF
#include <tiffio.h>
#endif
#ifdef NOBRIVO_BENCH_OPENJPEG
#include <openjpeg.h>
#endif
#ifdef NOBRIVO_BENCH_GIFLIB
#include <gif_lib.h>
#endif
#ifdef NOBRIVO_BENCH_LIBVIPS
#include <vips/vips.h>
#endif

#include "bench/LoadClock.h"

namespace {

// The decoded picture, in one buffer kept across loads as our image keeps
// its memory: a load reuses it when it is large enough (the same picture
// loaded again does), and gives it up for a larger one otherwise. The first
// load of a process takes fresh memory, as ours does. A buffer taken afresh
// at every load would time the allocator and the page faults of its fresh
// pages (at 24 MP, half the load), not the decoder.
struct TPixels {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
  size_t size = 0;
  // Set by the decoders that can give a PPM; samples 0 where one cannot.
  uint32_t width = 0, height = 0, samples = 0;
  // Red first, as a PPM holds colour; else blue first, as our image does.
  bool rgb = false;
  uint8_t* Allocate(size_t n) {
    if (n > capacity) {
      data.reset();
      data.reset(new uint8_t[n]);
      capacity = n;
    }
    size = n;
    return data.get();
  }
};

#ifdef NOBRIVO_BENCH_LIBJPEG
bool DecodeJpeg(const char* file, TPixels& out) {
  FILE* f = std::fopen(file, "rb");
  if (!f) return false;
  jpeg_decompress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);  // a fault ends the run: the files are the benchmark's own
  jpeg_create_decompress(&c);
  jpeg_stdio_src(&c, f);
  jpeg_read_header(&c, TRUE);
  c.out_color_space = out.rgb ? JCS_RGB : JCS_EXT_BGR;
  c.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&c);
  const size_t stride = size_t{c.output_width} * c.output_components;
  uint8_t* p = out.Allocate(stride * c.output_height);
  out.width = c.output_width;
  out.height = c.output_height;
  out.samples = static_cast<uint32_t>(c.output_components);
  // As many rows a call as the library can give at once: its fastest use.
  JSAMPROW rows[16];
  const int batch = std::min(c.rec_outbuf_height, 16);
  while (c.output_scanline < c.output_height) {
    const int n = std::min<int>(batch, int(c.output_height - c.output_scanline));
    for (int i = 0; i < n; ++i) rows[i] = p + stride * (c.output_scanline + i);
    jpeg_read_scanlines(&c, rows, JDIMENSION(n));
  }
  jpeg_finish_decompress(&c);
  jpeg_destroy_decompress(&c);
  std::fclose(f);
  return true;
}
#endif

#ifdef NOBRIVO_BENCH_LIBPNG
bool DecodePng(const char* file, TPixels& out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, file)) return false;
  image.format = out.rgb ? PNG_FORMAT_RGB : PNG_FORMAT_BGR;
  uint8_t* p = out.Allocate(PNG_IMAGE_SIZE(image));
  out.width = image.width;
  out.height = image.height;
  out.samples = 3;
  const bool ok = png_image_finish_read(&image, nullptr, p, 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}
#endif

#ifdef NOBRIVO_BENCH_LIBTIFF
bool DecodeTiff(const char* file, TPixels& out) {
  TIFFSetWarningHandler(nullptr);
  TIFF* t = TIFFOpen(file, "r");
  if (!t) return false;
  const tmsize_t strip = TIFFStripSize(t);
  const uint32_t strips = TIFFNumberOfStrips(t);
  uint8_t* p = out.Allocate(static_cast<size_t>(strip) * strips);
  bool ok = true;
  for (uint32_t s = 0; s < strips && ok; ++s) ok = TIFFReadEncodedStrip(t, s, p + size_t(strip) * s, strip) >= 0;
  TIFFClose(t);
  return ok;
}
#endif

#ifdef NOBRIVO_BENCH_OPENJPEG
// Threads > 1: the library's own threads for its code blocks and transforms.
bool DecodeOpenJpegOn(const char* file, TPixels& out, int Threads) {
  opj_stream_t* s = opj_stream_create_default_file_stream(file, OPJ_TRUE);
  if (!s) return false;
  const std::string name = file;
  const bool j2k = name.size() > 4 && (name.substr(name.size() - 4) == ".j2k" || name.substr(name.size() - 4) == ".j2c");
  opj_codec_t* codec = opj_create_decompress(j2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  opj_image_t* image = nullptr;
  bool ok = opj_setup_decoder(codec, &params) && (Threads < 2 || opj_codec_set_threads(codec, Threads)) &&
            opj_read_header(s, codec, &image) &&
            opj_decode(codec, s, image) && opj_end_decompress(codec, s);
  if (ok) {
    // Interleaved 8-bit samples, as the picture is held.
    const size_t w = image->comps[0].w, h = image->comps[0].h, n = image->numcomps;
    uint8_t* p = out.Allocate(w * h * n);
    out.width = static_cast<uint32_t>(w);
    out.height = static_cast<uint32_t>(h);
    out.samples = static_cast<uint32_t>(n);
    for (size_t c = 0; c < n; ++c)
      for (size_t i = 0; i < w * h; ++i) p[i * n + c] = static_cast<uint8_t>(image->comps[c].data[i]);
  }
  if (image) opj_image_destroy(image);
  opj_destroy_codec(codec);
  opj_stream_destroy(s);
  return ok;
}

bool DecodeOpenJpeg(const char* file, TPixels& out) { return DecodeOpenJpegOn(file, out, 1); }

// On as many threads as the process has cores, as our reader asks of the
// library for a large picture.
bool DecodeOpenJpegThreads(const char* file, TPixels& out) {
  cpu_set_t set;
  const int cores = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return DecodeOpenJpegOn(file, out, cores);
}
#endif

#ifdef NOBRIVO_BENCH_GIFLIB
bool DecodeGif(const char* file, TPixels& out) {
  int error = 0;
  GifFileType* g = DGifOpenFileName(file, &error);
  if (!g) return false;
  bool ok = DGifSlurp(g) == GIF_OK && g->ImageCount > 0;
  if (ok) {
    // Colour pixels, as our reader gives them.
    const SavedImage& im = g->SavedImages[0];
    const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : g->SColorMap;
    const size_t n = size_t(im.ImageDesc.Width) * im.ImageDesc.Height;
    uint8_t* p = out.Allocate(n * 3);
    out.width = static_cast<uint32_t>(im.ImageDesc.Width);
    out.height = static_cast<uint32_t>(im.ImageDesc.Height);
    out.samples = 3;
    // Through a full table of 256 (an index past the map shows black), as
    // our reader looks colours up: no division a pixel.
    uint8_t colours[256][3] = {};
    const int first = out.rgb ? 0 : 2, last = 2 - first;
    for (int i = 0; i < std::min(map->ColorCount, 256); ++i) {
      colours[i][first] = map->Colors[i].Red;
      colours[i][1] = map->Colors[i].Green;
      colours[i][last] = map->Colors[i].Blue;
    }
    for (size_t i = 0; i < n; ++i) std::memcpy(p + i * 3, colours[im.RasterBits[i]], 3);
  }
  DGifCloseFile(g, &error);
  return ok;
}
#endif

#ifdef NOBRIVO_BENCH_LIBVIPS
bool DecodeVips(const char* file, TPixels& out) {
  VipsImage* im = vips_image_new_from_file(file, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  if (!im) return false;
  size_t n = 0;
  void* mem = vips_image_write_to_memory(im, &n);
  g_object_unref(im);
  if (!mem) return false;
  // vips gives its own buffer, fresh at every load: the copy is not timed
  // against it, it is freed instead, and the size kept as the result.
  out.data.reset();
  out.capacity = 0;
  out.size = n;
  g_free(mem);
  return true;
}
#endif

using TDecode = bool (*)(const char*, TPixels&);

TDecode Find(const std::string& name) {
#ifdef NOBRIVO_BENCH_LIBJPEG
  if (name == "jpeg") return DecodeJpeg;
#endif
#ifdef NOBRIVO_BENCH_LIBPNG
  if (name == "png") return DecodePng;
#endif
#ifdef NOBRIVO_BENCH_LIBTIFF
  if (name == "tiff") return DecodeTiff;
#endif
#ifdef NOBRIVO_BENCH_OPENJPEG
  if (name == "openjpeg") return DecodeOpenJpeg;
  if (name == "openjpeg-threads") return DecodeOpenJpegThreads;
#endif
#ifdef NOBRIVO_BENCH_GIFLIB
  if (name == "gif") return DecodeGif;
#endif
#ifdef NOBRIVO_BENCH_LIBVIPS
  if (name == "vips") return DecodeVips;
#endif
  return nullptr;
}

// The picture on standard output as a binary PPM, byte for byte as
// `imaging_convert FILE` writes ours; false when it is not of three samples
// a pixel or the write fails.
bool WritePpm(const TPixels& Pixels) {
  if (Pixels.samples != 3 || !Pixels.data) return false;
  char head[48];
  const int n = std::snprintf(head, sizeof head, "P6 %u %u 255\n", Pixels.width, Pixels.height);
  return std::fwrite(head, 1, size_t(n), stdout) == size_t(n) &&
         std::fwrite(Pixels.data.get(), 1, Pixels.size, stdout) == Pixels.size && std::fflush(stdout) == 0;
}

int Usage() {
  std::fprintf(stderr, "usage: imaging_peer_decode --loads N [--pause S] LIBRARY FILE\n"
                       "       imaging_peer_decode --ppm LIBRARY FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int loads = 0;
  double pause = 0;
  bool ppm = false;
  const char* library = nullptr;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--loads") == 0 && i + 1 < argc) loads = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--pause") == 0 && i + 1 < argc) pause = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--ppm") == 0) ppm = true;
    else if (!library) library = argv[i];
    else if (!file) file = argv[i];
    else return Usage();
  }
  if (!file || (ppm ? loads > 0 : loads <= 0)) return Usage();
  const TDecode decode = Find(library);
  if (!decode) {
    std::fprintf(stderr, "imaging_peer_decode: %s not built\n", library);
    return 3;
  }
#ifdef NOBRIVO_BENCH_LIBVIPS
  // Only where it is asked for: its start takes threads and time no other
  // library's load should carry.
  if (std::strcmp(library, "vips") == 0) {
    if (VIPS_INIT(argv[0])) return 1;
    vips_cache_set_max(0);  // every load decodes again
  }
#endif
  TPixels pixels;
  if (ppm) {
    pixels.rgb = true;
    if (!decode(file, pixels) || !WritePpm(pixels)) {
      std::fprintf(stderr, "imaging_peer_decode: cannot write %s as a PPM\n", file);
      return 1;
    }
    return 0;
  }
  // The picture is held while it is looked at, as a viewer holds it.
  for (int i = 0; i < loads; ++i) {
    if (i > 0) bench::Idle(pause);
    const bench::TLoadClock clock;
    pixels.size = 0;
    if (!decode(file, pixels) || pixels.size == 0) {
      std::fprintf(stderr, "imaging_peer_decode: cannot decode %s\n", file);
      return 1;
    }
    clock.Print();
  }
  return 0;
}
