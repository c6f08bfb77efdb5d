// A zlib stream (RFC 1950) inflated in slices the caller chooses. It takes
// its input as it comes (a chunk or a strip at a time, a byte at a time if
// need be) and gives its output into whatever room the caller lends it, so
// that the thread that inflates can publish how far it got and another
// thread read only what was published.
//
// Two engines: our own decoder of the deflate data (DeflateDecoder.h), the
// fast one, compiled into the program, and zlib's inflate, the one the
// formats' own libraries read through. Both make the same bytes of any
// stream, and of a damaged one the same bytes before the damage, with the
// same verdict. zlib inflates where a stream declares a window smaller than
// what it inflates into and the format's library holds it to that window
// (zlib refuses the distances beyond it, as far as each call's output
// leaves them beyond it, and only zlib's word on them is the library's),
// and wherever a caller asks exactly how far the data go in the pieces the
// library hands zlib (a block's end, libpng's reading of damage).
#pragma once

#include <cstdint>
#include <memory>

class TZlibInflater {
 public:
  enum class TEngine : uint8_t { Fast, Zlib };
  enum class TStatus : uint8_t {
    More,         // the input is used up or the room filled: give more of either
    End,          // the stream ended, its checksum right; the input after it is
                  // left
    Corrupt,      // the header or the deflate data break the format
    ChecksumBad,  // the data inflated to their end, and their checksum is wrong
    NoLibrary,    // zlib's engine was asked for, and zlib cannot be had here
  };

  // The window a stream is held to: the one its header declares (libpng's
  // reading), or zlib's widest whatever it declares (libtiff's).
  enum class TWindow : uint8_t { AsDeclared, Widest };

  // MostOut: the most the stream is to inflate into (a picture's rows), by
  // which a small window is weighed.
  TZlibInflater(TEngine Engine, int64_t MostOut, TWindow Window = TWindow::AsDeclared);
  ~TZlibInflater();
  TZlibInflater(const TZlibInflater&) = delete;
  TZlibInflater& operator=(const TZlibInflater&) = delete;

  // Starts over on another stream, through Engine, keeping what the engines
  // allocated: a reader of many small streams (a page's strips) sets up one.
  void Restart(TEngine Engine, int64_t MostOut);

  // Inflates from In (InLeft bytes) into Out (OutLeft bytes of room),
  // moving both on past what was used and made. The room past what was
  // made is the engine's to use meanwhile: it holds nothing after the call.
  // Once a status other than More is given, every later call gives it
  // again.
  TStatus Inflate(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft);

  // The engine at work: Fast turns Zlib on a small window.
  TEngine Engine() const { return engine_; }

  // Whether zlib's last call stopped right after a block's end (a writer's
  // flush point, or the stream's end): false for the fast engine, whose
  // word on it is not asked.
  bool AtBlockEnd() const;

 private:
  struct TFast;
  struct TReference;
  TStatus Start(const uint8_t*& In, int64_t& InLeft);
  TStatus InflateFast(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft);
  TStatus InflateReference(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft);

  TEngine engine_;
  int64_t most_out_;
  const TWindow window_;
  // The stream's header, gathered before the fast engine starts (and the
  // bytes of a preset dictionary's identifier after it, counted).
  uint8_t header_[2] = {};
  int header_bytes_ = 0;
  bool started_ = false;
  TStatus ended_ = TStatus::More;
  std::unique_ptr<TFast> fast_;
  std::unique_ptr<TReference> reference_;
};

// The CRC-32 of zlib's crc32 (PNG's chunks, gzip's members), by the
// program's own (crypto/CodingRoutines.h): Crc as it stands after the bytes
// before (0 before any), moved on over N bytes.
uint32_t ZlibCrc32(uint32_t Crc, const uint8_t* Data, int64_t N);
