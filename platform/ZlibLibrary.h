#pragma once
// zlib, opened when a road first needs it rather than by the loader at
// start-up (platform/SharedLibrary.h): the inflater's reference engine
// (imaging/io/ZlibInflater.h), through which deflate data are read where a
// format's library is to be followed exactly (damage, small windows, a
// TIFF block our decoder does not read whole), and the CRC-32 of PNG's
// chunks (libpng, opened for PNG files, brings it in as a library of its
// own). The functions are those the program calls, by their own names.

#include <zlib.h>


struct TZlibLibrary {
  decltype(&::inflateInit_) inflateInit_ = nullptr;
  decltype(&::inflateInit2_) inflateInit2_ = nullptr;
  decltype(&::inflate) inflate = nullptr;
  decltype(&::inflateEnd) inflateEnd = nullptr;
  decltype(&::crc32) crc32 = nullptr;
  // All of the above are bound.
  bool ready = false;

  // What zlib's inflateInit macro expands to: the version and stream size
  // the program was built with, which the library checks against its own.
  int InflateInit(z_stream* Stream) const {
    return inflateInit_(Stream, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  }
  // inflateInit2's: WindowBits 0 takes the window the stream's header
  // declares, and refuses distances beyond it.
  int InflateInit2(z_stream* Stream, int WindowBits) const {
    return inflateInit2_(Stream, WindowBits, ZLIB_VERSION, static_cast<int>(sizeof(z_stream)));
  }
};

// The library as the loader opens it, which a refusal names when it cannot
// be used.
constexpr const char* kZlibLibraryName = "libz.so.1";

// The library's functions, the library opened at the first call (on any
// thread). When it cannot be opened or lacks a function, ready is false and
// the road that needs it refuses its work.
const TZlibLibrary& ZlibLibrary();
