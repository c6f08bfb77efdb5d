#pragma once
// ISA-L's igzip, opened when a road first inflates deflate data rather than
// by the loader at start-up (platform/SharedLibrary.h). Its inflater is a
// stream that takes input and gives output in slices the caller chooses,
// about three times as fast as zlib's; where the library cannot be opened
// the roads inflate through zlib (ZlibLibrary.h). The functions are those
// the program calls, by their own names.

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <string>

struct TIgzipLibrary {
  decltype(&::isal_inflate_init) inflate_init = nullptr;
  decltype(&::isal_inflate) inflate = nullptr;
  decltype(&::isal_adler32) adler32 = nullptr;
  // The CRC-32 of zlib and of PNG's chunks (reflected, inverted at both
  // ends).
  decltype(&::crc32_gzip_refl) crc32 = nullptr;
  // All of the above are bound; else why not, in the loader's words and
  // naming the library.
  bool ready = false;
  std::string failure;
};

// The library as the loader opens it.
constexpr const char* kIgzipLibraryName = "libisal.so.2";

// The library's functions, the library opened at the first call (on any
// thread).
const TIgzipLibrary& IgzipLibrary();
