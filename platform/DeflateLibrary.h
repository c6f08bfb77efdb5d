#pragma once
// libdeflate, opened when a road first inflates a whole buffer rather than by
// the loader at start-up (platform/SharedLibrary.h): PNG pictures and
// deflate-compressed TIFF pages whose data are read whole inflate through it
// in one call, about twice as fast as zlib's stream. Where it cannot be
// opened those roads inflate through zlib's stream as before. The functions
// are those the program calls, by their names without the "libdeflate_"
// prefix.

#include <libdeflate.h>

#include <memory>
#include <string>

struct TDeflateLibrary {
  decltype(&::libdeflate_alloc_decompressor) alloc_decompressor = nullptr;
  decltype(&::libdeflate_free_decompressor) free_decompressor = nullptr;
  decltype(&::libdeflate_deflate_decompress_ex) deflate_decompress_ex = nullptr;
  decltype(&::libdeflate_zlib_decompress_ex) zlib_decompress_ex = nullptr;
  decltype(&::libdeflate_crc32) crc32 = nullptr;
  decltype(&::libdeflate_adler32) adler32 = nullptr;
  // All of the above are bound; else why not, in the loader's words and
  // naming the library.
  bool ready = false;
  std::string failure;
};

// The library's functions, the library opened at the first call (on any
// thread).
const TDeflateLibrary& DeflateLibrary();

// A decompressor of the library, freed with it; null where the library is
// not ready or has no memory. One thread uses it at a time.
struct TDeflateDecompressorFree {
  void operator()(libdeflate_decompressor* d) const { DeflateLibrary().free_decompressor(d); }
};
using TDeflateDecompressor = std::unique_ptr<libdeflate_decompressor, TDeflateDecompressorFree>;
TDeflateDecompressor NewDeflateDecompressor();
