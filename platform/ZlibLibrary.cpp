/*
 * Opens the zlib library on the first call, binds its inflate and crc32 functions, and returns the
 * same table to every caller.
 */
#include "platform/ZlibLibrary.h"

#include "platform/SharedLibrary.h"

const TZlibLibrary& ZlibLibrary() {
  static const TZlibLibrary& api = []() -> const TZlibLibrary& {
    static TSharedLibrary lib({kZlibLibraryName});
    static TZlibLibrary z;
    // The && chain stops at the first function not found, so ready stays false.
    z.ready = lib.Bind(z.inflateInit_, "inflateInit_") && lib.Bind(z.inflateInit2_, "inflateInit2_") &&
              lib.Bind(z.inflate, "inflate") && lib.Bind(z.inflateEnd, "inflateEnd") && lib.Bind(z.crc32, "crc32");
    return z;
  }();
  return api;
}
