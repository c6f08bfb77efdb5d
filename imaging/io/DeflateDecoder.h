#pragma once
// Raw deflate data (RFC 1951) decoded in slices the caller chooses, both
// ways: the input as it comes (a chunk, a read, a byte at a time), the
// output into whatever room each call lends, the rooms of successive calls
// anywhere in memory (slices of a ring). The decoder keeps its own copy of
// the last 32 KB it made, for the distances that reach back before a call's
// room, and a few bits of input between calls where the input stops inside
// a code: every code the input holds whole is decoded, the one it cuts
// waits for the rest.
//
// Damage is judged as zlib's inflate judges it, at the same code and with
// the same bytes made before it: a block type of 3, a stored block whose
// length and its complement disagree, a code set over-subscribed or
// incomplete (an incomplete one is allowed only where its one code is a
// single bit, and for the distances where there are none), a code-length
// repeat with no length before it or past the lengths' count, more than
// 286 literal/length or 30 distance codes, the literal/length codes 286 and
// 287 or the distance codes 30 and 31 met in the data, a distance before
// the first byte made, a block with no end-of-block code.
//
// The state, some 48 KB, is taken once and reused by Restart.
#include <cstdint>
#include <memory>

class TDeflateDecoder {
 public:
  enum class TStatus : uint8_t {
    More,     // the input is used up or the room filled: give more of either
    End,      // the last block ended; the input's bytes after it are the caller's
    Corrupt,  // the data break the format
  };

  TDeflateDecoder();
  ~TDeflateDecoder();
  TDeflateDecoder(const TDeflateDecoder&) = delete;
  TDeflateDecoder& operator=(const TDeflateDecoder&) = delete;

  // Starts over on new data.
  void Restart();

  // Decodes from In (InLeft bytes) into Out (OutLeft bytes of room), moving
  // both on past what was used and made. The room past what was made is
  // the decoder's to use meanwhile: it holds nothing after the call. A call
  // that fills the room hands back the whole bytes of input it took in and
  // did not use (In moves back over them); one that runs out of input keeps
  // the bits of the cut code. Once a status other than More is given,
  // every later call gives it again.
  TStatus Decode(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft);

  // After End, the bytes that follow the data (a zlib stream's checksum):
  // up to N of them into Into, first any the decoder took in with the last
  // block's end, then In's. The count given.
  int64_t TakeFollowing(const uint8_t*& In, int64_t& InLeft, uint8_t* Into, int64_t N);

  // The bytes made since the start.
  uint64_t TotalOut() const;

  // The tables, the history and where the decoding stands (the source's).
  struct TState;

 private:
  std::unique_ptr<TState> s_;
};
