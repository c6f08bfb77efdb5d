#include "imaging/io/ZlibInflater.h"

#include <algorithm>
#include <cstring>

#include "crypto/CodingRoutines.h"
#include "imaging/io/Adler32.h"
#include "imaging/io/DeflateDecoder.h"
#include "platform/ZlibLibrary.h"
#include "rtl/ByteOrder.h"

namespace {

// zlib counts its buffers in 32 bits: slices are cut to this.
constexpr int64_t kMostAtOnce = int64_t{1} << 30;

// zlib's largest window: 2^15 bytes.
constexpr int kWidestWindowBits = 15;

// A stream's header, and with a preset dictionary's identifier after it.
constexpr int kHeaderWithDictionary = 2 + 4;

}  // namespace

// The fast engine: our decoder of the deflate data, and the stream's
// checksum, of the bytes made and as the trailer after the data gives it.
struct TZlibInflater::TFast {
  TDeflateDecoder decoder;
  uint32_t adler = 1;
  bool data_ended = false;
  uint8_t trailer[4] = {};
  int64_t trailer_bytes = 0;
};

struct TZlibInflater::TReference {
  z_stream z{};
  bool open = false;
  ~TReference() {
    if (open) ZlibLibrary().inflateEnd(&z);
  }
};

TZlibInflater::TZlibInflater(TEngine Engine, int64_t MostOut, TWindow Window)
    : engine_(Engine), most_out_(MostOut), window_(Window) {}

void TZlibInflater::Restart(TEngine Engine, int64_t MostOut) {
  engine_ = Engine;
  most_out_ = MostOut;
  header_bytes_ = 0;
  started_ = false;
  ended_ = TStatus::More;
  if (reference_ && reference_->open) {
    ZlibLibrary().inflateEnd(&reference_->z);
    reference_->open = false;
  }
}

TZlibInflater::~TZlibInflater() = default;

// The fast engine reads the stream's header here, as zlib would, and hands
// the deflate data after it to the decoder; a window smaller than the
// output is left to zlib, which is handed the header from the start.
TZlibInflater::TStatus TZlibInflater::Start(const uint8_t*& In, int64_t& InLeft) {
  if (engine_ == TEngine::Zlib) {
    const TZlibLibrary& zlib = ZlibLibrary();
    if (!zlib.ready) return TStatus::NoLibrary;
    if (!reference_) reference_ = std::make_unique<TReference>();
    reference_->z = z_stream{};
    // WindowBits 0: the window the header declares.
    if (zlib.InflateInit2(&reference_->z, window_ == TWindow::AsDeclared ? 0 : kWidestWindowBits) != Z_OK)
      return TStatus::NoLibrary;
    reference_->open = true;
    started_ = true;
    return TStatus::More;
  }
  while (header_bytes_ < 2 && InLeft > 0) {
    header_[header_bytes_++] = *In++;
    --InLeft;
  }
  if (header_bytes_ < 2) return TStatus::More;
  const int cmf = header_[0], flg = header_[1];
  const int window_bits = (cmf >> 4) + 8;
  // Deflate, a window of at most 32 KB, check bits.
  if ((cmf & 0x0F) != 8 || window_bits > kWidestWindowBits || (cmf * 256 + flg) % 31 != 0) return TStatus::Corrupt;
  // A preset dictionary, which no format here has: zlib reads its four
  // bytes' identifier before it refuses the stream.
  if (flg & 0x20) {
    const int64_t take = std::min<int64_t>(kHeaderWithDictionary - header_bytes_, InLeft);
    In += take;
    InLeft -= take;
    header_bytes_ += static_cast<int>(take);
    return header_bytes_ < kHeaderWithDictionary ? TStatus::More : TStatus::Corrupt;
  }
  if (window_ == TWindow::AsDeclared && window_bits < kWidestWindowBits && most_out_ > (int64_t{1} << window_bits)) {
    engine_ = TEngine::Zlib;
    const TStatus s = Start(In, InLeft);
    if (s != TStatus::More) return s;
    const uint8_t* header = header_;
    int64_t left = 2;
    uint8_t* none = nullptr;
    int64_t room = 0;
    return InflateReference(header, left, none, room);
  }
  if (!fast_) fast_ = std::make_unique<TFast>();
  fast_->decoder.Restart();
  fast_->adler = 1;
  fast_->data_ended = false;
  fast_->trailer_bytes = 0;
  started_ = true;
  return TStatus::More;
}

TZlibInflater::TStatus TZlibInflater::InflateFast(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out,
                                                  int64_t& OutLeft) {
  TFast& f = *fast_;
  if (!f.data_ended) {
    uint8_t* const from = Out;
    const TDeflateDecoder::TStatus s = f.decoder.Decode(In, InLeft, Out, OutLeft);
    f.adler = Adler32(f.adler, from, Out - from);
    if (s == TDeflateDecoder::TStatus::Corrupt) return TStatus::Corrupt;
    if (s == TDeflateDecoder::TStatus::More) return TStatus::More;
    f.data_ended = true;
  }
  // The checksum, big-endian, after the data.
  f.trailer_bytes += f.decoder.TakeFollowing(In, InLeft, f.trailer + f.trailer_bytes, 4 - f.trailer_bytes);
  if (f.trailer_bytes < 4) return TStatus::More;
  return LoadBE32(f.trailer) == f.adler ? TStatus::End : TStatus::ChecksumBad;
}

TZlibInflater::TStatus TZlibInflater::InflateReference(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out,
                                                       int64_t& OutLeft) {
  z_stream& z = reference_->z;
  // zlib never writes through a null room; a byte of its own stands in.
  uint8_t spare = 0;
  z.next_in = const_cast<Bytef*>(In);
  z.avail_in = static_cast<uInt>(std::min(InLeft, kMostAtOnce));
  z.next_out = Out ? Out : &spare;
  z.avail_out = static_cast<uInt>(Out ? std::min(OutLeft, kMostAtOnce) : 0);
  const uInt in_before = z.avail_in, out_before = z.avail_out;
  const int rc = ZlibLibrary().inflate(&z, Z_NO_FLUSH);
  const int64_t used = in_before - z.avail_in, made = out_before - z.avail_out;
  In += used;
  InLeft -= used;
  if (Out) {
    Out += made;
    OutLeft -= made;
  }
  switch (rc) {
    case Z_STREAM_END: return TStatus::End;
    case Z_OK:
    case Z_BUF_ERROR: return TStatus::More;
    case Z_DATA_ERROR:
      return z.msg && std::strcmp(z.msg, "incorrect data check") == 0 ? TStatus::ChecksumBad : TStatus::Corrupt;
    default: return TStatus::Corrupt;
  }
}

TZlibInflater::TStatus TZlibInflater::Inflate(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out,
                                              int64_t& OutLeft) {
  if (ended_ != TStatus::More) return ended_;
  TStatus s = TStatus::More;
  if (!started_) s = Start(In, InLeft);
  if (s == TStatus::More && started_)
    s = engine_ == TEngine::Zlib ? InflateReference(In, InLeft, Out, OutLeft) : InflateFast(In, InLeft, Out, OutLeft);
  if (s != TStatus::More) ended_ = s;
  return s;
}

bool TZlibInflater::AtBlockEnd() const {
  // zlib adds 128 to data_type where it returned right after an end-of-block
  // code.
  return engine_ == TEngine::Zlib && reference_ && reference_->open && (reference_->z.data_type & 128) != 0;
}

uint32_t ZlibCrc32(uint32_t Crc, const uint8_t* Data, int64_t N) {
  // zlib's convention (the register inverted at both ends) over the
  // program's own CRC-32.
  return ~UpdateCRC32(~Crc, Data, N);
}
