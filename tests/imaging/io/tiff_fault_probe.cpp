// libtiff on a damaged page, as its tools read a page: strips one scan line
// a call, as tifftopnm and tiffcp do, plane after plane for a page in
// planes; tiles row of tiles after row of tiles; old-style JPEG strips as
// RGBA, strip after strip, as tiff2rgba does. It tells where libtiff
// first finds fault with the data: the rows it had given when it first
// warned or failed (for tiles, the first row of the tiles it was reading;
// for a page in planes, the least of its planes'), and how many rows it
// decoded. Given the sound file as well, it tells the first row where the
// two pages differ (the rows it did not decode count as differing). Given a
// third name, it writes there the damaged page as tiff2rgba shows it, read
// whole as RGBA going on past errors: "width height" and a line feed, then
// the RGBA bytes, the top row first.
//
//   tiff_fault_probe DAMAGED [SOUND [RGBA]]
//   height=H decoded=D fault_row=R fatal=0|1 wrong_row=W
//
// R is -1 where libtiff found no fault, W -1 where no sound file was given
// or every row is the sound file's.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace {

long g_row = 0;
long g_fault_row = -1;

void Note(const char* Module, const char* Format, va_list) {
  // Every old-style JPEG page is warned of as such: no fault of its data.
  if (Module && Format && std::strcmp(Module, "OJPEGSetupDecode") == 0 && std::strstr(Format, "Deprecated")) return;
  if (g_fault_row < 0) g_fault_row = g_row;
}

// The page's rows of each plane, plane after plane.
struct TPage {
  long height = 0, decoded = 0;
  size_t stride = 0;  // of a plane's row
  size_t planes = 1;
  std::vector<unsigned char> rows;
  unsigned char* Row(size_t Plane, long Y) { return rows.data() + (Plane * height + Y) * stride; }
};

// Reads plane Plane of a page of strips; the rows it decoded.
long ReadStrips(TIFF* tif, TPage& Page, size_t Plane, bool& Fatal) {
  for (long y = 0; y < Page.height; ++y) {
    g_row = y;
    if (TIFFReadScanline(tif, Page.Row(Plane, y), static_cast<uint32_t>(y), static_cast<uint16_t>(Plane)) < 0) {
      Note(nullptr, nullptr, nullptr);
      Fatal = true;
      return y;
    }
  }
  return Page.height;
}

// Reads an old-style JPEG page strip after strip, as libtiff reads such
// pages: in RGBA, its only sound road (scan lines of subsampled pages
// fail); the rows it decoded.
long ReadOldJPEGStrips(TIFF* tif, TPage& Page, uint32_t Width, bool& Fatal) {
  uint32_t rps = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  rps = std::clamp<uint32_t>(rps, 1, static_cast<uint32_t>(Page.height));
  std::vector<uint32_t> raster(static_cast<size_t>(Width) * rps);
  for (long y = 0; y < Page.height; y += rps) {
    g_row = y;
    if (!TIFFReadRGBAStrip(tif, static_cast<uint32_t>(y), raster.data())) {
      Note(nullptr, nullptr, nullptr);
      Fatal = true;
      return y;
    }
    // The strip's rows come bottom up.
    const long rows = std::min<long>(rps, Page.height - y);
    for (long k = 0; k < rows; ++k)
      std::memcpy(Page.Row(0, y + k), &raster[static_cast<size_t>(rows - 1 - k) * Width], Page.stride);
  }
  return Page.height;
}

// Reads plane Plane of a page of tiles, row of tiles after row of tiles;
// the rows of the rows of tiles it decoded whole.
long ReadTiles(TIFF* tif, TPage& Page, size_t Plane, uint32_t Width, bool& Fatal) {
  uint32_t tw = 0, tl = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &tl);
  const auto tile_row = static_cast<size_t>(TIFFTileRowSize(tif));
  std::vector<unsigned char> tile(static_cast<size_t>(TIFFTileSize(tif)));
  if (tw == 0 || tl == 0 || tile.empty()) {
    Fatal = true;
    return 0;
  }
  for (long ty = 0; ty < Page.height; ty += tl) {
    g_row = ty;
    for (uint32_t tx = 0; tx < Width; tx += tw) {
      if (TIFFReadTile(tif, tile.data(), tx, static_cast<uint32_t>(ty), 0, static_cast<uint16_t>(Plane)) < 0) {
        Note(nullptr, nullptr, nullptr);
        Fatal = true;
        return ty;
      }
      // Tiles are a whole number of bytes wide: tile k of a row begins k
      // tile rows into the page's row.
      const size_t at = tx / tw * tile_row;
      const size_t n = std::min(tile_row, Page.stride - std::min(at, Page.stride));
      for (long k = 0; k < static_cast<long>(tl) && ty + k < Page.height; ++k)
        std::memcpy(Page.Row(Plane, ty + k) + at, tile.data() + static_cast<size_t>(k) * tile_row, n);
    }
  }
  return Page.height;
}

bool Read(const char* Name, TPage& Page, long& FaultRow, bool& Fatal) {
  g_row = 0;
  g_fault_row = -1;
  Fatal = false;
  TIFF* tif = TIFFOpen(Name, "r");
  if (!tif) {
    FaultRow = 0;
    Fatal = true;
    return false;
  }
  uint32_t w = 0, h = 0;
  uint16_t compression = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, spp = 1;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  // JPEG pages of YCbCr samples as their tools show them.
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  const bool tiled = TIFFIsTiled(tif), old_jpeg = compression == COMPRESSION_OJPEG && !tiled;
  Page.height = h;
  Page.planes = planar == PLANARCONFIG_SEPARATE && !old_jpeg ? spp : 1;
  Page.stride = old_jpeg ? size_t{w} * 4 : static_cast<size_t>(TIFFScanlineSize(tif));
  Page.rows.assign(Page.stride * h * Page.planes, 0);
  // Each plane is read through; a row is decoded and sound where every
  // plane's is.
  Page.decoded = h;
  long fault = -1;
  for (size_t p = 0; p < Page.planes; ++p) {
    g_fault_row = -1;
    bool fatal = false;
    const long decoded = old_jpeg ? ReadOldJPEGStrips(tif, Page, w, fatal)
                         : tiled  ? ReadTiles(tif, Page, p, w, fatal)
                                  : ReadStrips(tif, Page, p, fatal);
    Page.decoded = std::min(Page.decoded, decoded);
    if (g_fault_row >= 0) fault = fault < 0 ? g_fault_row : std::min(fault, g_fault_row);
    Fatal = Fatal || fatal;
  }
  TIFFClose(tif);
  FaultRow = fault;
  return true;
}

// The page as tiff2rgba shows it, into File.
void WriteRGBA(const char* Name, const char* File) {
  g_fault_row = -1;
  TIFF* tif = TIFFOpen(Name, "r");
  uint32_t w = 0, h = 0;
  std::vector<uint32_t> raster;
  if (tif) {
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    raster.assign(static_cast<size_t>(w) * h, 0);
    if (!raster.empty()) TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0);
    TIFFClose(tif);
  }
  FILE* out = std::fopen(File, "wb");
  if (!out) return;
  std::fprintf(out, "%u %u\n", w, h);
  for (const uint32_t px : raster) {
    const unsigned char rgba[4] = {static_cast<unsigned char>(TIFFGetR(px)), static_cast<unsigned char>(TIFFGetG(px)),
                                   static_cast<unsigned char>(TIFFGetB(px)), static_cast<unsigned char>(TIFFGetA(px))};
    std::fwrite(rgba, 1, 4, out);
  }
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DAMAGED [SOUND [RGBA]]\n", argv[0]);
    return 2;
  }
  TIFFSetWarningHandler(Note);
  TIFFSetErrorHandler(Note);
  TPage damaged, sound;
  long fault_row = -1, sound_fault = -1;
  bool fatal = false, sound_fatal = false;
  Read(argv[1], damaged, fault_row, fatal);
  long wrong = -1;
  if (argc > 2 && Read(argv[2], sound, sound_fault, sound_fatal)) {
    if (sound.stride != damaged.stride || sound.planes != damaged.planes) wrong = 0;
    for (long y = 0; y < sound.height && wrong < 0; ++y) {
      if (y >= damaged.decoded) wrong = y;
      for (size_t p = 0; p < sound.planes && wrong < 0; ++p)
        if (std::memcmp(sound.Row(p, y), damaged.Row(p, y), sound.stride) != 0) wrong = y;
    }
  }
  if (argc > 3) WriteRGBA(argv[1], argv[3]);
  std::printf("height=%ld decoded=%ld fault_row=%ld fatal=%d wrong_row=%ld\n", damaged.height, damaged.decoded,
              fault_row, fatal ? 1 : 0, wrong);
  return 0;
}
