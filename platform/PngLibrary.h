#pragma once
// libpng, opened when a road first reads or writes a PNG file rather than by
// the loader at start-up (platform/SharedLibrary.h): loading a JPEG, the
// most common job, never touches it. The functions are those the program
// calls, by their names without the "png_" prefix.

#include <png.h>

#include <csetjmp>

struct TPngLibrary {
  decltype(&::png_create_info_struct) create_info_struct = nullptr;
  decltype(&::png_create_read_struct_2) create_read_struct_2 = nullptr;
  decltype(&::png_create_write_struct) create_write_struct = nullptr;
  decltype(&::png_destroy_read_struct) destroy_read_struct = nullptr;
  decltype(&::png_destroy_write_struct) destroy_write_struct = nullptr;
  decltype(&::png_error) error = nullptr;
  decltype(&::png_free_data) free_data = nullptr;
  decltype(&::png_get_bKGD) get_bKGD = nullptr;
  decltype(&::png_get_channels) get_channels = nullptr;
  decltype(&::png_get_chunk_malloc_max) get_chunk_malloc_max = nullptr;
  decltype(&::png_get_current_row_number) get_current_row_number = nullptr;
  decltype(&::png_get_error_ptr) get_error_ptr = nullptr;
  decltype(&::png_get_IHDR) get_IHDR = nullptr;
  decltype(&::png_get_io_state) get_io_state = nullptr;
  decltype(&::png_get_io_ptr) get_io_ptr = nullptr;
  decltype(&::png_get_PLTE) get_PLTE = nullptr;
  decltype(&::png_get_text) get_text = nullptr;
  decltype(&::png_get_tRNS) get_tRNS = nullptr;
  decltype(&::png_get_valid) get_valid = nullptr;
  decltype(&::png_get_x_pixels_per_meter) get_x_pixels_per_meter = nullptr;
  decltype(&::png_get_y_pixels_per_meter) get_y_pixels_per_meter = nullptr;
  decltype(&::png_image_begin_read_from_file) image_begin_read_from_file = nullptr;
  decltype(&::png_image_finish_read) image_finish_read = nullptr;
  decltype(&::png_image_free) image_free = nullptr;
  decltype(&::png_init_io) init_io = nullptr;
  decltype(&::png_longjmp) longjmp = nullptr;
  decltype(&::png_read_end) read_end = nullptr;
  decltype(&::png_read_info) read_info = nullptr;
  decltype(&::png_read_row) read_row = nullptr;
  decltype(&::png_read_update_info) read_update_info = nullptr;
  decltype(&::png_set_bgr) set_bgr = nullptr;
  decltype(&::png_set_bKGD) set_bKGD = nullptr;
  decltype(&::png_set_chunk_malloc_max) set_chunk_malloc_max = nullptr;
  decltype(&::png_set_compression_level) set_compression_level = nullptr;
  decltype(&::png_set_expand) set_expand = nullptr;
  decltype(&::png_set_filter) set_filter = nullptr;
  decltype(&::png_set_gray_to_rgb) set_gray_to_rgb = nullptr;
  decltype(&::png_set_IHDR) set_IHDR = nullptr;
  decltype(&::png_set_interlace_handling) set_interlace_handling = nullptr;
  decltype(&::png_set_longjmp_fn) set_longjmp_fn = nullptr;
  decltype(&::png_set_packing) set_packing = nullptr;
  decltype(&::png_set_pHYs) set_pHYs = nullptr;
  decltype(&::png_set_PLTE) set_PLTE = nullptr;
  decltype(&::png_set_read_fn) set_read_fn = nullptr;
  decltype(&::png_set_strip_16) set_strip_16 = nullptr;
  decltype(&::png_set_text) set_text = nullptr;
  decltype(&::png_set_tRNS) set_tRNS = nullptr;
  decltype(&::png_set_tRNS_to_alpha) set_tRNS_to_alpha = nullptr;
  decltype(&::png_set_write_fn) set_write_fn = nullptr;
  decltype(&::png_write_end) write_end = nullptr;
  decltype(&::png_write_info) write_info = nullptr;
  decltype(&::png_write_row) write_row = nullptr;
  // All of the above are bound.
  bool ready = false;
};

// The library as the loader opens it, which a refusal names when it cannot
// be used.
constexpr const char* kPngLibraryName = "libpng16.so.16";

// The library's functions, the library opened at the first call (on any
// thread). When it cannot be opened or lacks a function, ready is false and
// the road that needs it refuses its work.
const TPngLibrary& PngLibrary();

// What libpng's png_jmpbuf macro names: the buffer its error routine jumps
// back to, set with the C library's longjmp. Only when PngLibrary() is ready.
inline jmp_buf& PngJmpBuf(png_structp Png) {
  return *PngLibrary().set_longjmp_fn(Png, ::longjmp, sizeof(jmp_buf));
}
