#include "imaging/io/ZlibInflater.h"

#include <algorithm>
#include <cstring>

#include "platform/IgzipLibrary.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZlibLibrary.h"

namespace {

// The libraries count their buffers in 32 bits: slices are cut to this.
constexpr int64_t kMostAtOnce = int64_t{1} << 30;

// zlib's largest window: 2^15 bytes.
constexpr int kWidestWindowBits = 15;

}  // namespace

// The engine's state (some 87 KB, most of it a window the engine may not
// use) on pages of its own: fresh pages read as zeros, so it starts cleared
// without a write, and its pages leave with the inflater rather than stay
// in the heap beside the picture.
struct TZlibInflater::TFast {
  inflate_state state;
  static void* operator new(size_t Size) { return AllocateWorkBlock(Size); }
  static void operator delete(void* Block, size_t Size) noexcept {
    ReleaseWorkBlock(static_cast<uint8_t*>(Block), Size);
  }
};

struct TZlibInflater::TReference {
  z_stream z{};
  bool open = false;
  ~TReference() {
    if (open) ZlibLibrary().inflateEnd(&z);
  }
};

TZlibInflater::TZlibInflater(TEngine Engine, int64_t MostOut, TWindow Window)
    : engine_(Engine), most_out_(MostOut), window_(Window) {
  if (engine_ == TEngine::Fast && !IgzipLibrary().ready) engine_ = TEngine::Zlib;
}

void TZlibInflater::Restart(TEngine Engine, int64_t MostOut) {
  engine_ = Engine == TEngine::Fast && !IgzipLibrary().ready ? TEngine::Zlib : Engine;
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
// the deflate data after it to igzip; a window smaller than the output is
// left to zlib, which is handed the header from the start.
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
  // Deflate, a window of at most 32 KB, no preset dictionary, check bits.
  if ((cmf & 0x0F) != 8 || window_bits > kWidestWindowBits || (flg & 0x20) || (cmf * 256 + flg) % 31 != 0)
    return TStatus::Corrupt;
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
  // Cleared once (its block comes zeroed): what the engine copies from its
  // window before it finds a distance too far back is then nothing of the
  // process's other memory.
  if (!fast_) fast_.reset(new TFast);
  IgzipLibrary().inflate_init(&fast_->state);
  // The header is read: the deflate data follow, and the sum after them is
  // checked.
  fast_->state.crc_flag = ISAL_ZLIB_NO_HDR_VER;
  started_ = true;
  return TStatus::More;
}

TZlibInflater::TStatus TZlibInflater::InflateFast(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out,
                                                  int64_t& OutLeft) {
  inflate_state& s = fast_->state;
  s.next_in = const_cast<uint8_t*>(In);
  s.avail_in = static_cast<uint32_t>(std::min(InLeft, kMostAtOnce));
  s.next_out = Out;
  s.avail_out = static_cast<uint32_t>(std::min(OutLeft, kMostAtOnce));
  const uint32_t in_before = s.avail_in, out_before = s.avail_out;
  const int rc = IgzipLibrary().inflate(&s);
  const int64_t used = in_before - s.avail_in, made = out_before - s.avail_out;
  In += used;
  InLeft -= used;
  Out += made;
  OutLeft -= made;
  if (rc == ISAL_INCORRECT_CHECKSUM) return TStatus::ChecksumBad;
  if (rc != ISAL_DECOMP_OK) return TStatus::Corrupt;
  return s.block_state == ISAL_BLOCK_FINISH ? TStatus::End : TStatus::More;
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
  const TIgzipLibrary& igzip = IgzipLibrary();
  if (igzip.ready) return igzip.crc32(Crc, Data, static_cast<uint64_t>(N));
  const TZlibLibrary& zlib = ZlibLibrary();
  if (!zlib.ready) return 0;
  while (N > 0) {
    const auto n = static_cast<uInt>(std::min(N, kMostAtOnce));
    Crc = static_cast<uint32_t>(zlib.crc32(Crc, Data, n));
    Data += n;
    N -= n;
  }
  return Crc;
}
