/*
 * Loads libdeflate once, binds its decompression and checksum functions, and hands out
 * decompressors, which are null when the library or any of the bound functions is missing.
 */
#include "platform/DeflateLibrary.h"

#include "platform/SharedLibrary.h"

const TDeflateLibrary& DeflateLibrary() {
  static const TDeflateLibrary& api = []() -> const TDeflateLibrary& {
    static TSharedLibrary lib({"libdeflate.so.0"});
    static TDeflateLibrary d;
    // Binding stops at the first missing symbol. ready is true only when all six are bound, and
    // failure keeps the loader's error text.
    d.ready = lib.Bind(d.alloc_decompressor, "libdeflate_alloc_decompressor") &&
              lib.Bind(d.free_decompressor, "libdeflate_free_decompressor") &&
              lib.Bind(d.deflate_decompress_ex, "libdeflate_deflate_decompress_ex") &&
              lib.Bind(d.zlib_decompress_ex, "libdeflate_zlib_decompress_ex") &&
              lib.Bind(d.crc32, "libdeflate_crc32") && lib.Bind(d.adler32, "libdeflate_adler32");
    if (!d.ready) d.failure = lib.Error();
    return d;
  }();
  return api;
}

TDeflateDecompressor NewDeflateDecompressor() {
  const TDeflateLibrary& lib = DeflateLibrary();
  return TDeflateDecompressor(lib.ready ? lib.alloc_decompressor() : nullptr);
}
