// The system's JPEG library on a damaged file, as djpeg reads it (its
// defaults, the standard file source, one row a call), telling where it
// first finds fault with the data: the rows it had given when it first
// warned or failed, the message's code, and how many rows it decoded. Given
// the sound file as well, it tells the first row where the two pictures
// differ (the rows it did not decode count as differing).
//
//   jpeg_fault_probe DAMAGED [SOUND]
//   height=H decoded=D fault_row=R fault_code=C fatal=0|1 wrong_row=W
//
// R is -1 where the library found no fault, W -1 where no sound file was
// given or every row is the sound file's.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

struct TProbeErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  j_decompress_ptr cinfo = nullptr;
  long fault_row = -1;
  int fault_code = 0;
  bool fatal = false;
};

void Note(TProbeErrors& e) {
  if (e.fault_row >= 0) return;
  e.fault_row = static_cast<long>(e.cinfo->output_scanline);
  e.fault_code = e.pub.msg_code;
}

// One picture decoded: its rows, as djpeg writes them.
struct TPicture {
  long height = 0, width = 0, components = 0, decoded = 0;
  std::vector<unsigned char> rows;
};

bool Decode(const char* Name, TPicture& Picture, TProbeErrors& e) {
  std::FILE* f = std::fopen(Name, "rb");
  if (!f) return false;
  jpeg_decompress_struct c{};
  e.cinfo = &c;
  c.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = [](j_common_ptr p) {
    auto* errors = reinterpret_cast<TProbeErrors*>(p->err);
    Note(*errors);
    errors->fatal = true;
    std::longjmp(errors->jump, 1);
  };
  e.pub.emit_message = [](j_common_ptr p, int level) {
    if (level < 0) Note(*reinterpret_cast<TProbeErrors*>(p->err));
  };
  e.pub.output_message = [](j_common_ptr) {};
  jpeg_create_decompress(&c);
  if (setjmp(e.jump) == 0) {
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    Picture.height = c.output_height;
    Picture.width = c.output_width;
    Picture.components = c.output_components;
    const size_t stride = static_cast<size_t>(c.output_width) * c.output_components;
    Picture.rows.assign(stride * c.output_height, 0);
    while (c.output_scanline < c.output_height) {
      JSAMPROW row = Picture.rows.data() + stride * c.output_scanline;
      jpeg_read_scanlines(&c, &row, 1);
      Picture.decoded = c.output_scanline;
    }
    jpeg_finish_decompress(&c);
  }
  jpeg_destroy_decompress(&c);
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
  TProbeErrors e, sound_errors;
  if (!Decode(argv[1], damaged, e)) return 2;
  long wrong = -1;
  if (argc > 2 && Decode(argv[2], sound, sound_errors) && sound.width == damaged.width &&
      sound.components == damaged.components) {
    const size_t stride = static_cast<size_t>(sound.width) * sound.components;
    for (long y = 0; y < sound.height && wrong < 0; ++y)
      if (y >= damaged.decoded || y >= damaged.height ||
          std::memcmp(&sound.rows[stride * y], &damaged.rows[stride * y], stride) != 0)
        wrong = y;
  }
  std::printf("height=%ld decoded=%ld fault_row=%ld fault_code=%d fatal=%d wrong_row=%ld\n", damaged.height,
              damaged.decoded, e.fault_row, e.fault_code, e.fatal ? 1 : 0, wrong);
  return 0;
}
