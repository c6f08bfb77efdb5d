// libtiff on a damaged page, as its tools read a page of strips (one
// scan line a call, as tifftopnm and tiffcp do), telling where it first
// finds fault with the data: the rows it had given when it first warned or
// failed, and how many rows it decoded. Given the sound file as well, it
// tells the first row where the two pages differ (the rows it did not
// decode count as differing).
//
//   tiff_fault_probe DAMAGED [SOUND]
//   height=H decoded=D fault_row=R fatal=0|1 wrong_row=W
//
// R is -1 where libtiff found no fault, W -1 where no sound file was given
// or every row is the sound file's.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include <tiffio.h>

namespace {

long g_row = 0;
long g_fault_row = -1;

void Note(const char*, const char*, va_list) {
  if (g_fault_row < 0) g_fault_row = g_row;
}

struct TPage {
  long height = 0, decoded = 0;
  size_t stride = 0;
  std::vector<unsigned char> rows;
};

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
  uint32_t h = 0;
  uint16_t compression = 1, photometric = 0;
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
  // JPEG pages of YCbCr samples as their tools show them.
  if (compression == COMPRESSION_JPEG && photometric == PHOTOMETRIC_YCBCR)
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  Page.height = h;
  Page.stride = static_cast<size_t>(TIFFScanlineSize(tif));
  Page.rows.assign(Page.stride * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    g_row = y;
    if (TIFFReadScanline(tif, Page.rows.data() + Page.stride * y, y, 0) < 0) {
      Note(nullptr, nullptr, nullptr);
      Fatal = true;
      break;
    }
    Page.decoded = y + 1;
  }
  g_row = Page.decoded;
  TIFFClose(tif);
  FaultRow = g_fault_row;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DAMAGED [SOUND]\n", argv[0]);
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
    if (sound.stride != damaged.stride) wrong = 0;
    for (long y = 0; y < sound.height && wrong < 0; ++y)
      if (y >= damaged.decoded || std::memcmp(&sound.rows[sound.stride * y], &damaged.rows[sound.stride * y],
                                              sound.stride) != 0)
        wrong = y;
  }
  std::printf("height=%ld decoded=%ld fault_row=%ld fatal=%d wrong_row=%ld\n", damaged.height, damaged.decoded,
              fault_row, fatal ? 1 : 0, wrong);
  return 0;
}
