/*
 * Opens libpng the first time any code asks for it and binds every function the program calls into
 * one table, which each later call returns unchanged. The work sits in the initializer of a
 * function-local static, so it runs once even when the first callers arrive on several threads;
 * they wait until it has finished. The library handle and the table are statics themselves, so the
 * bound pointers stay valid for the life of the program.
 */
#include "platform/PngLibrary.h"

#include "platform/SharedLibrary.h"

const TPngLibrary& PngLibrary() {
  // The lambda yields a reference to the static p below, so api aliases that table and no copy is
  // ever made; later calls only pass the initialization guard.
  static const TPngLibrary& api = []() -> const TPngLibrary& {
    // The soname of the headers here; the create functions still check the
    // version the program was built with against the library's.
    static TSharedLibrary lib({kPngLibraryName});
    // Static so that the returned reference still points at live storage once the lambda returns;
    // its pointers start as nullptr.
    static TPngLibrary p;
    // The && chain stops at the first Bind that returns false, so that pointer and all after it
    // stay nullptr and ready is false; the earlier ones may already be set.
    p.ready = lib.Bind(p.create_info_struct, "png_create_info_struct") &&
              lib.Bind(p.create_read_struct_2, "png_create_read_struct_2") &&
              lib.Bind(p.create_write_struct, "png_create_write_struct") &&
              lib.Bind(p.destroy_read_struct, "png_destroy_read_struct") &&
              lib.Bind(p.destroy_write_struct, "png_destroy_write_struct") &&
              lib.Bind(p.error, "png_error") &&
              lib.Bind(p.free_data, "png_free_data") &&
              lib.Bind(p.get_bKGD, "png_get_bKGD") &&
              lib.Bind(p.get_channels, "png_get_channels") &&
              lib.Bind(p.get_chunk_malloc_max, "png_get_chunk_malloc_max") &&
              lib.Bind(p.get_current_row_number, "png_get_current_row_number") &&
              lib.Bind(p.get_error_ptr, "png_get_error_ptr") &&
              lib.Bind(p.get_IHDR, "png_get_IHDR") &&
              lib.Bind(p.get_io_state, "png_get_io_state") &&
              lib.Bind(p.get_io_ptr, "png_get_io_ptr") &&
              lib.Bind(p.get_PLTE, "png_get_PLTE") &&
              lib.Bind(p.get_text, "png_get_text") &&
              lib.Bind(p.get_tRNS, "png_get_tRNS") &&
              lib.Bind(p.get_valid, "png_get_valid") &&
              lib.Bind(p.get_x_pixels_per_meter, "png_get_x_pixels_per_meter") &&
              lib.Bind(p.get_y_pixels_per_meter, "png_get_y_pixels_per_meter") &&
              lib.Bind(p.image_begin_read_from_file, "png_image_begin_read_from_file") &&
              lib.Bind(p.image_finish_read, "png_image_finish_read") &&
              lib.Bind(p.image_free, "png_image_free") &&
              lib.Bind(p.init_io, "png_init_io") &&
              lib.Bind(p.longjmp, "png_longjmp") &&
              lib.Bind(p.read_end, "png_read_end") &&
              lib.Bind(p.read_info, "png_read_info") &&
              lib.Bind(p.read_row, "png_read_row") &&
              lib.Bind(p.read_update_info, "png_read_update_info") &&
              lib.Bind(p.set_bgr, "png_set_bgr") &&
              lib.Bind(p.set_bKGD, "png_set_bKGD") &&
              lib.Bind(p.set_chunk_malloc_max, "png_set_chunk_malloc_max") &&
              lib.Bind(p.set_compression_level, "png_set_compression_level") &&
              lib.Bind(p.set_expand, "png_set_expand") &&
              lib.Bind(p.set_filter, "png_set_filter") &&
              lib.Bind(p.set_gray_to_rgb, "png_set_gray_to_rgb") &&
              lib.Bind(p.set_IHDR, "png_set_IHDR") &&
              lib.Bind(p.set_interlace_handling, "png_set_interlace_handling") &&
              lib.Bind(p.set_longjmp_fn, "png_set_longjmp_fn") &&
              lib.Bind(p.set_packing, "png_set_packing") &&
              lib.Bind(p.set_pHYs, "png_set_pHYs") &&
              lib.Bind(p.set_PLTE, "png_set_PLTE") &&
              lib.Bind(p.set_read_fn, "png_set_read_fn") &&
              lib.Bind(p.set_strip_16, "png_set_strip_16") &&
              lib.Bind(p.set_text, "png_set_text") &&
              lib.Bind(p.set_tRNS, "png_set_tRNS") &&
              lib.Bind(p.set_tRNS_to_alpha, "png_set_tRNS_to_alpha") &&
              lib.Bind(p.set_write_fn, "png_set_write_fn") &&
              lib.Bind(p.write_end, "png_write_end") &&
              lib.Bind(p.write_info, "png_write_info") &&
              lib.Bind(p.write_row, "png_write_row");
    // Handed back even when ready is false, so callers must test ready before calling through any
    // pointer.
    return p;
  }();
  return api;
}
