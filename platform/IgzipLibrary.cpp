/*
 * Opens the igzip library at the first call and binds its four functions once; binding stops at
 * the first missing name, and the loader's error is kept.
 */
#include "platform/IgzipLibrary.h"

#include "platform/SharedLibrary.h"

const TIgzipLibrary& IgzipLibrary() {
  static const TIgzipLibrary& api = []() -> const TIgzipLibrary& {
    static TSharedLibrary lib({kIgzipLibraryName});
    static TIgzipLibrary g;
    g.ready = lib.Bind(g.inflate_init, "isal_inflate_init") && lib.Bind(g.inflate, "isal_inflate") &&
              lib.Bind(g.adler32, "isal_adler32") && lib.Bind(g.crc32, "crc32_gzip_refl");
    if (!g.ready) g.failure = lib.Error();
    return g;
  }();
  return api;
}
