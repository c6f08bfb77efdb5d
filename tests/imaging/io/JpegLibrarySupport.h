// The system's JPEG library as tests and fuzz targets drive it: an error
// manager that jumps back instead of ending the process, a decoding started
// up to the first byte of the scan (where our entropy decoder takes over),
// and baseline compression of rows in memory. Free of the test framework,
// so that fuzz targets include it too.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace jpeg_support {

// An error jumps to jump, which the caller sets with setjmp in its own frame
// (a frame that has returned cannot be jumped to); warnings are counted;
// nothing is printed.
struct TErrors {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int warnings = 0;
};

inline void UseErrors(jpeg_common_struct* c, TErrors& e) {
  c->err = jpeg_std_error(&e.pub);
  e.pub.error_exit = [](j_common_ptr p) { std::longjmp(reinterpret_cast<TErrors*>(p->err)->jump, 1); };
  e.pub.emit_message = [](j_common_ptr p, int level) {
    if (level < 0) ++reinterpret_cast<TErrors*>(p->err)->warnings;
  };
  e.pub.output_message = [](j_common_ptr) {};
}

// Reads the header of the JPEG at Data into c (created) and starts the
// library's decoding; false for a header that is not whole or a picture of
// more than MaxPixels. The library's source then stands at the first byte
// of the scan: ScanStart.
inline bool StartDecoding(jpeg_decompress_struct& c, const uint8_t* Data, size_t Size,
                          uint64_t MaxPixels = UINT64_MAX) {
  jpeg_mem_src(&c, Data, static_cast<unsigned long>(Size));
  if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK || uint64_t{c.image_width} * c.image_height > MaxPixels)
    return false;
  jpeg_start_decompress(&c);
  return true;
}

// Where the scan's data begin in Data, after StartDecoding.
inline int64_t ScanStart(const jpeg_decompress_struct& c, const uint8_t* Data) {
  return c.src->next_input_byte - Data;
}

// The JPEG file of a W x H picture of Components samples a pixel (3: RGB,
// red first; 1: grey) coded by the library's defaults at Quality; Adjust
// changes the parameters (sampling, restart interval, coding) before the
// coding starts. Row y is read at Pixels + y * RowStride: a RowStride of 0
// repeats one row.
inline std::vector<uint8_t> Compress(int W, int H, int Components, const uint8_t* Pixels, size_t RowStride,
                                     int Quality,
                                     const std::function<void(jpeg_compress_struct&)>& Adjust = nullptr) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = static_cast<JDIMENSION>(W);
  c.image_height = static_cast<JDIMENSION>(H);
  c.input_components = Components;
  c.in_color_space = Components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, Quality, TRUE);
  if (Adjust) Adjust(c);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(Pixels + size_t{c.next_scanline} * RowStride);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return file;
}

}  // namespace jpeg_support
