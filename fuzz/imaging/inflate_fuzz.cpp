// Fuzz target: our deflate decoder against zlib's inflate on arbitrary
// bytes. The first byte chooses how the data are fed (pieces of input and
// rooms of output, each of 1 byte up to the whole, the rooms anywhere in a
// buffer) and whether they are raw deflate data, checked against zlib's
// raw inflate, or a zlib stream, read through the inflater's fast engine
// and checked against its zlib engine. Every call's verdict and every byte
// made must be zlib's; a difference traps. Output is cut at 4 MB, the same
// for both.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/io/DeflateDecoder.h"
#include "imaging/io/ZlibInflater.h"

namespace {

constexpr size_t kMostOut = size_t{4} << 20, kMostRoom = size_t{1} << 20;
constexpr size_t kSizes[] = {1, 2, 3, 7, 64, 300, 4096, 65536};

enum class TVerdict { More, End, Corrupt, ChecksumBad };

struct TResult {
  TVerdict verdict = TVerdict::More;
  std::vector<uint8_t> out;
  size_t used = 0;
};

size_t SizeOf(unsigned Choice) { return Choice >= 8 ? kMostOut : kSizes[Choice]; }

// zlib's raw inflate over all of Data, into one room of kMostOut bytes.
TResult ZlibRaw(const uint8_t* Data, size_t Size) {
  static std::vector<uint8_t> room(kMostOut);
  TResult r;
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<Bytef*>(Data);
  z.avail_in = static_cast<uInt>(Size);
  z.next_out = room.data();
  z.avail_out = static_cast<uInt>(kMostOut);
  const int rc = inflate(&z, Z_NO_FLUSH);
  r.verdict = rc == Z_STREAM_END ? TVerdict::End : rc == Z_DATA_ERROR ? TVerdict::Corrupt : TVerdict::More;
  r.out.assign(room.begin(), room.begin() + static_cast<std::ptrdiff_t>(z.total_out));
  r.used = Size - z.avail_in;
  inflateEnd(&z);
  return r;
}

// Data fed in pieces of Piece bytes into rooms of Room bytes, each at
// another place of a buffer, by Decode (a call of the decoder or the
// inflater), until a verdict, kMostOut bytes, or a call that takes nothing
// and makes nothing.
template <class TDecode>
TResult Fed(const uint8_t* Data, size_t Size, size_t Piece, size_t Room, TDecode&& Decode) {
  // Rooms at most a megabyte, in a buffer kept from run to run.
  static std::vector<uint8_t> scratch(2 * kMostRoom + 64);
  TResult r;
  size_t fed = 0;
  for (unsigned call = 0;; ++call) {
    const int64_t piece = static_cast<int64_t>(std::min(Size - fed, Piece));
    const size_t room = std::min({Room, kMostOut - r.out.size(), kMostRoom});
    uint8_t* const at = scratch.data() + (call * 7919u) % (scratch.size() - room + 1);
    const uint8_t* in = Data + fed;
    int64_t in_left = piece, out_left = static_cast<int64_t>(room);
    uint8_t* out = at;
    r.verdict = Decode(in, in_left, out, out_left);
    fed = static_cast<size_t>(in - Data);
    r.out.insert(r.out.end(), at, out);
    if (r.verdict != TVerdict::More || r.out.size() == kMostOut) break;
    if (piece == in_left && out == at && fed == Size) break;
  }
  r.used = fed;
  return r;
}

TVerdict VerdictOf(TDeflateDecoder::TStatus S) {
  return S == TDeflateDecoder::TStatus::End ? TVerdict::End
         : S == TDeflateDecoder::TStatus::More ? TVerdict::More
                                                : TVerdict::Corrupt;
}

TVerdict VerdictOf(TZlibInflater::TStatus S) {
  switch (S) {
    case TZlibInflater::TStatus::More: return TVerdict::More;
    case TZlibInflater::TStatus::End: return TVerdict::End;
    case TZlibInflater::TStatus::ChecksumBad: return TVerdict::ChecksumBad;
    default: return TVerdict::Corrupt;
  }
}

void Same(const TResult& A, const TResult& B, bool Used) {
  if (A.verdict != B.verdict || A.out != B.out) __builtin_trap();
  if (Used && A.verdict == TVerdict::End && A.used != B.used) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1) return 0;
  const size_t piece = SizeOf(Data[0] & 15), room = SizeOf(Data[0] >> 4 & 7);
  const bool wrapped = Data[0] & 128;
  ++Data;
  --Size;
  if (!wrapped) {
    TDeflateDecoder decoder;
    const TResult ours =
        Fed(Data, Size, piece, room, [&](const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft) {
          return VerdictOf(decoder.Decode(In, InLeft, Out, OutLeft));
        });
    Same(ours, ZlibRaw(Data, Size), true);
    return 0;
  }
  // The fast engine and zlib's, fed alike, at zlib's widest window.
  TResult engines[2];
  for (const auto engine : {TZlibInflater::TEngine::Fast, TZlibInflater::TEngine::Zlib}) {
    TZlibInflater inflater(engine, static_cast<int64_t>(kMostOut), TZlibInflater::TWindow::Widest);
    engines[engine == TZlibInflater::TEngine::Zlib] =
        Fed(Data, Size, piece, room, [&](const uint8_t*& In, int64_t& InLeft, uint8_t*& Out, int64_t& OutLeft) {
          return VerdictOf(inflater.Inflate(In, InLeft, Out, OutLeft));
        });
  }
  Same(engines[0], engines[1], true);
  return 0;
}
