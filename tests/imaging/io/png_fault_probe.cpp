// libpng on a damaged file, read row by row as its tools read one
// (png_read_row, no transform but the passes of an interlaced file put
// together into one picture, then png_read_end), telling where it first
// fails: the rows of the picture that were whole when it did, and how many
// were whole at the end. A row of an interlaced picture is whole once every
// pass that holds pixels of it has given them. Given the sound file as
// well, it tells the first row where the two pictures differ (the rows not
// whole count as differing). Warnings pass, as libpng's readers let them.
//
//   png_fault_probe DAMAGED [SOUND]
//   height=H decoded=D fault_row=R fatal=0|1 wrong_row=W message=...
//
// R is -1 where libpng found no fault (H where it failed after the last
// row), W -1 where no sound file was given or every row is the sound
// file's.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Adam7: where each pass starts and how far apart its pixels are.
constexpr int kStartX[7] = {0, 4, 0, 2, 0, 1, 0}, kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
constexpr int kStartY[7] = {0, 0, 4, 0, 2, 0, 1}, kStepY[7] = {8, 8, 8, 4, 4, 2, 2};

struct TPicture {
  long height = 0, decoded = 0;
  size_t stride = 0;
  std::vector<unsigned char> rows;
};

struct TRead {
  long fault_row = -1;
  bool fatal = false;
  std::string message;
};

void Warn(png_structp, png_const_charp) {}

void Fail(png_structp png, png_const_charp Message) {
  auto* r = static_cast<TRead*>(png_get_error_ptr(png));
  if (r->message.empty()) r->message = Message ? Message : "";
  png_longjmp(png, 1);
}

// The rows of the picture whole once Done[p] rows of each pass p are read.
long WholeRows(long Width, long Height, bool Interlaced, const long* Done) {
  if (!Interlaced) return Done[0];
  long y = 0;
  for (; y < Height; ++y)
    for (int p = 0; p < 7; ++p) {
      if (Width <= kStartX[p] || y % kStepY[p] != kStartY[p]) continue;
      if ((y - kStartY[p]) / kStepY[p] >= Done[p]) return y;
    }
  return y;
}

bool Read(const char* Name, TPicture& Picture, TRead& r) {
  FILE* f = std::fopen(Name, "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, Fail, Warn);
  png_infop info = png_create_info_struct(png);
  // Kept out of the frame the long jump lands in.
  static long done[7];
  static long width, height;
  static bool interlaced, reading;
  std::fill(done, done + 7, 0);
  width = height = 0;
  interlaced = reading = false;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, f);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    Picture.height = height;
    Picture.stride = png_get_rowbytes(png, info);
    Picture.rows.assign(Picture.stride * height, 0);
    reading = true;
    for (int pass = 0; pass < passes; ++pass)
      for (long y = 0; y < height; ++y) {
        const int p = interlaced ? pass : 0;
        const bool holds = !interlaced || (width > kStartX[p] && y % kStepY[p] == kStartY[p]);
        png_read_row(png, Picture.rows.data() + Picture.stride * y, nullptr);
        if (holds) ++done[p];
      }
    reading = false;
    Picture.decoded = height;
    png_read_end(png, nullptr);
  } else {
    r.fatal = true;
    const long whole = reading || Picture.decoded == height ? WholeRows(width, height, interlaced, done) : 0;
    r.fault_row = Picture.height == 0 ? 0 : whole;
    Picture.decoded = whole;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DAMAGED [SOUND]\n", argv[0]);
    return 2;
  }
  TPicture damaged, sound;
  TRead d, s;
  Read(argv[1], damaged, d);
  long wrong = -1;
  if (argc > 2 && Read(argv[2], sound, s)) {
    if (sound.stride != damaged.stride) wrong = 0;
    for (long y = 0; y < sound.height && wrong < 0; ++y)
      if (y >= damaged.decoded ||
          std::memcmp(&sound.rows[sound.stride * y], &damaged.rows[sound.stride * y], sound.stride) != 0)
        wrong = y;
  }
  std::printf("height=%ld decoded=%ld fault_row=%ld fatal=%d wrong_row=%ld message=%s\n", damaged.height,
              damaged.decoded, d.fault_row, d.fatal ? 1 : 0, wrong, d.message.c_str());
  return 0;
}
