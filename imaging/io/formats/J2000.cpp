#include "imaging/io/formats/J2000.h"

#include <openjpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/IESystemReasons.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/J2000Packets.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/ColorSpaces.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/LibraryAllocations.h"
#include "platform/SharedLibrary.h"
#include "rtl/Numeric.h"
#include "rtl/SaturatedProduct.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

// OpenJPEG, opened at the first JPEG-2000 load or save rather than at the
// program's start (platform/SharedLibrary.h). Its functions, by their names
// without the "opj_" prefix.
struct TOpenJpeg {
  decltype(&::opj_create_compress) create_compress = nullptr;
  decltype(&::opj_create_decompress) create_decompress = nullptr;
  decltype(&::opj_decode) decode = nullptr;
  decltype(&::opj_destroy_codec) destroy_codec = nullptr;
  decltype(&::opj_encode) encode = nullptr;
  decltype(&::opj_end_compress) end_compress = nullptr;
  decltype(&::opj_end_decompress) end_decompress = nullptr;
  decltype(&::opj_image_create) image_create = nullptr;
  decltype(&::opj_image_destroy) image_destroy = nullptr;
  decltype(&::opj_read_header) read_header = nullptr;
  decltype(&::opj_set_default_decoder_parameters) set_default_decoder_parameters = nullptr;
  decltype(&::opj_set_default_encoder_parameters) set_default_encoder_parameters = nullptr;
  decltype(&::opj_set_error_handler) set_error_handler = nullptr;
  decltype(&::opj_set_info_handler) set_info_handler = nullptr;
  decltype(&::opj_set_warning_handler) set_warning_handler = nullptr;
  decltype(&::opj_setup_decoder) setup_decoder = nullptr;
  decltype(&::opj_setup_encoder) setup_encoder = nullptr;
  decltype(&::opj_start_compress) start_compress = nullptr;
  decltype(&::opj_stream_create) stream_create = nullptr;
  decltype(&::opj_stream_destroy) stream_destroy = nullptr;
  decltype(&::opj_stream_set_read_function) stream_set_read_function = nullptr;
  decltype(&::opj_stream_set_seek_function) stream_set_seek_function = nullptr;
  decltype(&::opj_stream_set_skip_function) stream_set_skip_function = nullptr;
  decltype(&::opj_stream_set_user_data) stream_set_user_data = nullptr;
  decltype(&::opj_stream_set_user_data_length) stream_set_user_data_length = nullptr;
  decltype(&::opj_stream_set_write_function) stream_set_write_function = nullptr;
  // Since 2.5: without it, a stream that ends early is only refused.
  decltype(&::opj_decoder_set_strict_mode) decoder_set_strict_mode = nullptr;
  // Without these (a library built without threads), decoding runs on one.
  decltype(&::opj_has_thread_support) has_thread_support = nullptr;
  decltype(&::opj_codec_set_threads) codec_set_threads = nullptr;
  bool ready = false;
};

// The library, by the name the loader opens it by, which a refusal names
// when it cannot be used.
constexpr const char* kOpenJpegLibrary = "libopenjp2.so.7";

const TOpenJpeg& Opj() {
  static const TOpenJpeg& api = [] () -> const TOpenJpeg& {
    static TSharedLibrary lib({kOpenJpegLibrary});
    static TOpenJpeg o;
    o.ready = lib.Bind(o.create_compress, "opj_create_compress") &&
           lib.Bind(o.create_decompress, "opj_create_decompress") &&
           lib.Bind(o.decode, "opj_decode") &&
           lib.Bind(o.destroy_codec, "opj_destroy_codec") &&
           lib.Bind(o.encode, "opj_encode") &&
           lib.Bind(o.end_compress, "opj_end_compress") &&
           lib.Bind(o.end_decompress, "opj_end_decompress") &&
           lib.Bind(o.image_create, "opj_image_create") &&
           lib.Bind(o.image_destroy, "opj_image_destroy") &&
           lib.Bind(o.read_header, "opj_read_header") &&
           lib.Bind(o.set_default_decoder_parameters, "opj_set_default_decoder_parameters") &&
           lib.Bind(o.set_default_encoder_parameters, "opj_set_default_encoder_parameters") &&
           lib.Bind(o.set_error_handler, "opj_set_error_handler") &&
           lib.Bind(o.set_info_handler, "opj_set_info_handler") &&
           lib.Bind(o.set_warning_handler, "opj_set_warning_handler") &&
           lib.Bind(o.setup_decoder, "opj_setup_decoder") &&
           lib.Bind(o.setup_encoder, "opj_setup_encoder") &&
           lib.Bind(o.start_compress, "opj_start_compress") &&
           lib.Bind(o.stream_create, "opj_stream_create") &&
           lib.Bind(o.stream_destroy, "opj_stream_destroy") &&
           lib.Bind(o.stream_set_read_function, "opj_stream_set_read_function") &&
           lib.Bind(o.stream_set_seek_function, "opj_stream_set_seek_function") &&
           lib.Bind(o.stream_set_skip_function, "opj_stream_set_skip_function") &&
           lib.Bind(o.stream_set_user_data, "opj_stream_set_user_data") &&
           lib.Bind(o.stream_set_user_data_length, "opj_stream_set_user_data_length") &&
           lib.Bind(o.stream_set_write_function, "opj_stream_set_write_function");
    lib.Bind(o.decoder_set_strict_mode, "opj_decoder_set_strict_mode");
    if (!lib.Bind(o.has_thread_support, "opj_has_thread_support") || !o.has_thread_support() ||
        !lib.Bind(o.codec_set_threads, "opj_codec_set_threads"))
      o.codec_set_threads = nullptr;
    // The library keeps every sample of a picture as 32 bits in buffers of
    // its own: from fresh mappings in huge pages, they cost a fault every
    // 2 MB instead of every 4 KB, and go back to the system when freed.
    if (o.ready) RouteLargeLibraryAllocations(reinterpret_cast<const void*>(o.decode));
    return o;
  }();
  return api;
}

// Signature box: length 12, type "jP  ", content CR LF 0x87 LF.
constexpr uint32_t kJP2SignatureLength = 12;
constexpr uint32_t kJP2SignatureType = 0x6A502020;
constexpr uint32_t kJP2SignatureContent = 0x0D0A870A;
// Start of code stream and the image and tile size marker that must follow.
constexpr uint16_t kSOC = 0xFF4F;
constexpr uint16_t kSIZ = 0xFF51;

// The decoder keeps every sample as a 32-bit integer. A code stream that
// describes more samples than this many bytes per byte of data is refused
// unless its decoding costs no more than a load may spend unproven
// (IEUnprovenAllowance): a flat picture codes to a few hundred bytes
// whatever its size (its packets empty, or one code block of the lowest
// band), so the data alone cannot tell a real flat picture from a claim.
constexpr int64_t kMaxExpansion = 4096;
// Resolution levels of the encoder: its default, fewer for small pictures,
// whose lowest level must still hold a sample.
constexpr int32_t kMaxResolutions = 6;
constexpr int64_t kMinStreamBuffer = 4096;
// Pixels of the picture for each thread that converts its rows or decodes
// it: threads started for a small picture do not repay their start.
constexpr int64_t kPixelsPerThread = int64_t{1} << 18;
// Pixels of a tile for each of the library's decoding threads: it shares
// out the work of one tile at a time (its code blocks, the rows and
// columns of each level of its transform) and waits for the threads at
// every step, which the few pixels of a small tile do not repay: 58,368
// tiles of 64 x 64 took three to four times as long on two threads as on
// one.
constexpr int64_t kTilePixelsPerThread = int64_t{1} << 16;
constexpr int64_t kWriteBuffer = 64 * 1024;

// The next Count bytes, or as many as the stream holds, leaving its
// position where it was.
formats::TByteReader PeekBytes(TStream* Stream, int64_t Count) {
  const formats::TStreamPositionGuard keep(Stream);
  // A content test must not throw: a stream that fails to read holds no
  // picture of this kind.
  try {
    return formats::TByteReader::FromStream(Stream, Count);
  } catch (...) {
    return {};
  }
}

// ---- the library's stream on one of ours: offsets count from the position
// the bridge started at.

struct TStreamBridge {
  TStream* stream;
  int64_t base;
  // Bytes offered after the stream's own: the end-of-code-stream marker of
  // data that lack it, read, skipped and sought as if they were the
  // stream's; tail_read of them are behind the reader.
  const uint8_t* tail = nullptr;
  int64_t tail_size = 0;
  int64_t tail_read = 0;
  // Where the stream's own bytes end for the reader (-1: where the stream
  // does): data cut inside a tile-part's header end before that part.
  int64_t end = -1;
  // A tile-part's length told as the data hold it, in place of the four
  // bytes at length_at (-1: none): a part cut short claims more bytes than
  // there are, and the library, reading on past them for the next part of
  // the tile, would fail rather than decode what the tile has.
  int64_t length_at = -1;
  uint8_t length[4] = {};
};

int64_t OwnEnd(const TStreamBridge& Bridge) {
  const int64_t size = Bridge.stream->Size();
  return Bridge.end >= 0 ? std::min(Bridge.end, size) : size;
}

OPJ_SIZE_T BridgeRead(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  int64_t got;
  int64_t at = 0;
  try {
    at = bridge->stream->Position();
    const int64_t own = std::clamp<int64_t>(OwnEnd(*bridge) - at, 0, static_cast<int64_t>(Count));
    got = own > 0 ? bridge->stream->Read(Buffer, own) : 0;
  } catch (...) {
    got = 0;
  }
  got = std::max<int64_t>(got, 0);
  if (bridge->length_at >= 0)
    for (int64_t i = 0; i < 4; ++i)
      if (bridge->length_at + i >= at && bridge->length_at + i < at + got)
        static_cast<uint8_t*>(Buffer)[bridge->length_at + i - at] = bridge->length[i];
  if (got < static_cast<int64_t>(Count) && bridge->tail_read < bridge->tail_size) {
    const int64_t n = std::min(static_cast<int64_t>(Count) - got, bridge->tail_size - bridge->tail_read);
    std::memcpy(static_cast<uint8_t*>(Buffer) + got, bridge->tail + bridge->tail_read, static_cast<size_t>(n));
    bridge->tail_read += n;
    got += n;
  }
  return got > 0 ? static_cast<OPJ_SIZE_T>(got) : static_cast<OPJ_SIZE_T>(-1);
}

OPJ_SIZE_T BridgeWrite(void* Buffer, OPJ_SIZE_T Count, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  // A short write is a failure: the library would retry it for ever.
  try {
    if (bridge->stream->Write(Buffer, static_cast<int64_t>(Count)) == static_cast<int64_t>(Count))
      return Count;
  } catch (...) {
  }
  return static_cast<OPJ_SIZE_T>(-1);
}

// The data a reader sees: the stream's bytes from the bridge's start, then
// the tail. Where it reads next, as an offset into them.
int64_t ReaderOffset(const TStreamBridge& Bridge) {
  const int64_t pos = Bridge.stream->Position();
  return pos - Bridge.base + (pos >= OwnEnd(Bridge) ? Bridge.tail_read : 0);
}

int64_t ReaderEnd(const TStreamBridge& Bridge) { return OwnEnd(Bridge) - Bridge.base + Bridge.tail_size; }

void PlaceReader(TStreamBridge& Bridge, int64_t Offset) {
  const int64_t own = OwnEnd(Bridge) - Bridge.base;
  Bridge.stream->SetPosition(Bridge.base + std::min(Offset, own));
  Bridge.tail_read = std::max<int64_t>(0, Offset - own);
}

// A skip that moves nothing is -1, the end: the library takes a skip of
// nothing as a move and asks again, for ever.
OPJ_OFF_T ReaderSkip(OPJ_OFF_T Count, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  try {
    const int64_t at = ReaderOffset(*bridge);
    const int64_t target = std::clamp<int64_t>(at + Count, 0, ReaderEnd(*bridge));
    if (target == at) return Count == 0 ? 0 : -1;
    PlaceReader(*bridge, target);
    return target - at;
  } catch (...) {
    return -1;
  }
}

OPJ_BOOL ReaderSeek(OPJ_OFF_T Offset, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  try {
    if (Offset < 0 || Offset > ReaderEnd(*bridge)) return OPJ_FALSE;
    PlaceReader(*bridge, Offset);
    return OPJ_TRUE;
  } catch (...) {
    return OPJ_FALSE;
  }
}

// Moves a writer to Target (absolute); past the end it fills with zero
// bytes, which the library overwrites later.
bool MoveWriterTo(TStream* S, int64_t Target) {
  const int64_t size = S->Size();
  if (Target <= size) {
    S->SetPosition(Target);
    return true;
  }
  S->SetPosition(size);
  static const uint8_t kZeros[4096] = {};
  for (int64_t left = Target - size; left > 0;) {
    const int64_t n = std::min<int64_t>(left, sizeof kZeros);
    if (S->Write(kZeros, n) != n) return false;
    left -= n;
  }
  return true;
}

OPJ_OFF_T WriterSkip(OPJ_OFF_T Count, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  try {
    const int64_t pos = bridge->stream->Position();
    const int64_t target = std::max<int64_t>(bridge->base, pos + Count);
    if (!MoveWriterTo(bridge->stream, target)) return -1;
    return target - pos;
  } catch (...) {
    return -1;
  }
}

OPJ_BOOL WriterSeek(OPJ_OFF_T Offset, void* User) {
  auto* bridge = static_cast<TStreamBridge*>(User);
  if (Offset < 0) return OPJ_FALSE;
  try {
    return MoveWriterTo(bridge->stream, bridge->base + Offset) ? OPJ_TRUE : OPJ_FALSE;
  } catch (...) {
    return OPJ_FALSE;
  }
}

struct TStreamDeleter {
  void operator()(opj_stream_t* s) const { Opj().stream_destroy(s); }
};
struct TCodecDeleter {
  void operator()(opj_codec_t* c) const { Opj().destroy_codec(c); }
};
struct TImageDeleter {
  void operator()(opj_image_t* i) const { Opj().image_destroy(i); }
};
using TStreamPtr = std::unique_ptr<opj_stream_t, TStreamDeleter>;
using TCodecPtr = std::unique_ptr<opj_codec_t, TCodecDeleter>;
using TImagePtr = std::unique_ptr<opj_image_t, TImageDeleter>;

TStreamPtr OpenBridge(TStreamBridge& Bridge, bool Input) {
  // The library's buffer: no larger than the data to read, for small
  // pictures are common and the default buffer is a megabyte.
  const int64_t left = OwnEnd(Bridge) - Bridge.base;
  const auto buffer = static_cast<OPJ_SIZE_T>(
      Input ? std::clamp<int64_t>(left, kMinStreamBuffer, OPJ_J2K_STREAM_CHUNK_SIZE) : kWriteBuffer);
  TStreamPtr s(Opj().stream_create(buffer, Input ? OPJ_TRUE : OPJ_FALSE));
  if (!s) return s;
  Opj().stream_set_user_data(s.get(), &Bridge, nullptr);
  if (Input) {
    Opj().stream_set_user_data_length(
        s.get(), static_cast<OPJ_UINT64>(std::max<int64_t>(0, OwnEnd(Bridge) - Bridge.base) + Bridge.tail_size));
    Opj().stream_set_read_function(s.get(), BridgeRead);
    Opj().stream_set_skip_function(s.get(), ReaderSkip);
    Opj().stream_set_seek_function(s.get(), ReaderSeek);
  } else {
    Opj().stream_set_write_function(s.get(), BridgeWrite);
    Opj().stream_set_skip_function(s.get(), WriterSkip);
    Opj().stream_set_seek_function(s.get(), WriterSeek);
  }
  return s;
}

// What the library said while it worked: its first error, in its words.
// Whether work failed is told by the library's results, not by its words:
// it reports as errors things it goes past (a colour transform a grey
// picture cannot take), and as warnings things that lose no pixel (a
// marker it expected, a tile-part count one too low). Its worker threads
// report under the library's own lock; the mutex keeps this record whole
// whatever the library does.
struct TLibraryReport {
  std::mutex lock;
  bool error = false;
  std::string first;
  // The tiles (by index) whose samples a decoding of several tiles put into
  // the picture, in the order it did; it says so, tile by tile, in its
  // words of progress. A decoding of one tile says nothing of it.
  std::vector<uint32_t> delivered;

  void Note(const char* Message) {
    // A step it skips (a colour transform of tiles of several sizes) is no
    // cause for a failure that follows.
    if (!first.empty() || !Message || std::strstr(Message, "Skip the MCT step")) return;
    first = Message;
    while (!first.empty() && (first.back() == '\n' || first.back() == ' ')) first.pop_back();
  }
};

void Quiet(const char*, void*) {}
void NoteProgress(const char* Message, void* Data) {
  unsigned tile = 0;
  if (!Message || std::sscanf(Message, "Image data has been updated with tile %u.", &tile) != 1 || tile == 0) return;
  auto* r = static_cast<TLibraryReport*>(Data);
  const std::lock_guard<std::mutex> g(r->lock);
  r->delivered.push_back(tile - 1);
}
void NoteError(const char* Message, void* Data) {
  auto* r = static_cast<TLibraryReport*>(Data);
  const std::lock_guard<std::mutex> g(r->lock);
  r->error = true;
  r->Note(Message);
}

void SetHandlers(opj_codec_t* Codec, TLibraryReport* Report) {
  Opj().set_info_handler(Codec, NoteProgress, Report);
  Opj().set_warning_handler(Codec, Quiet, nullptr);
  Opj().set_error_handler(Codec, NoteError, Report);
}

// ---- reading

// Colour spaces a JP2 file's colour box (colr) names by number (the
// JP2 file format and its extension). The library tells grey, sRGB, sYCC,
// e-sYCC and CMYK apart; of the others it says only that it does not know
// them.
enum : int32_t {
  kEnumYCbCr1 = 1,
  kEnumYCbCr2 = 3,
  kEnumYCbCr3 = 4,
  kEnumPhotoYCC = 9,
  kEnumCMY = 11,
  kEnumYCCK = 13,
  kEnumCIELab = 14,
  kEnumCIEJab = 19,
  kEnumYPbPr60 = 22,
  kEnumYPbPr50 = 23,
};

// The name of a colour space whose components are neither grey nor red,
// green and blue, and which this reader does not convert; null for the
// others, whose pictures read by their component count.
const char* UnreadSpaceName(int32_t Enumcs) {
  switch (Enumcs) {
    case kEnumYCbCr1:
    case kEnumYCbCr2:
    case kEnumYCbCr3:
      return "YCbCr of video";
    case kEnumPhotoYCC:
      return "PhotoYCC";
    case kEnumCMY:
      return "CMY";
    case kEnumYCCK:
      return "YCCK";
    case kEnumCIELab:
      return "CIELab";
    case kEnumCIEJab:
      return "CIEJab";
    case kEnumYPbPr60:
    case kEnumYPbPr50:
      return "YPbPr";
    default:
      return nullptr;
  }
}

enum class TColourSpace { Grey, RGB, YCbCr, CMYK, Other };

// The colours of the decoded image and the components that carry them, in
// the order grey, or red, green, blue, or luma and the two chroma, or cyan,
// magenta, yellow, black; and the component of its opacity, if any. A
// layout this reader cannot show says why.
struct TLayout {
  TColourSpace space = TColourSpace::Other;
  std::array<uint32_t, 4> comps{};
  int32_t used = 0;
  int32_t alpha = -1;
  TIEReason refusal;
};

bool IsColourComponent(const TLayout& L, uint32_t Index) {
  for (int32_t k = 0; k < L.used; ++k)
    if (L.comps[static_cast<size_t>(k)] == Index) return true;
  return false;
}

// The opacity: the component a JP2 file's channel definitions call opacity
// (plain or premultiplied; the library marks it), else, in a file that
// defines none, the one component after the colours (grey and alpha, three
// colours and alpha, or four inks and alpha), as the other readers of these
// files take it.
int32_t ChooseAlpha(const opj_image_t* Image, const TLayout& L) {
  bool defined = false;
  for (uint32_t i = 0; i < Image->numcomps; ++i) {
    if (!Image->comps[i].alpha) continue;
    defined = true;
    if (!IsColourComponent(L, i)) return static_cast<int32_t>(i);
  }
  const auto next = static_cast<uint32_t>(L.used);
  if (defined || Image->numcomps != next + 1 || IsColourComponent(L, next)) return -1;
  return static_cast<int32_t>(next);
}

const char* SpaceWords(TColourSpace S) {
  switch (S) {
    case TColourSpace::Grey:
      return "grey";
    case TColourSpace::RGB:
      return "RGB";
    case TColourSpace::YCbCr:
      return "YCbCr";
    case TColourSpace::CMYK:
      return "CMYK";
    default:
      return "";
  }
}

// Enumcs: the colour space a JP2 file's colour box names by
// number, -1 for none (a profile, or a bare code stream).
TLayout ChooseLayout(const opj_image_t* Image, bool IsJP2, int32_t Enumcs) {
  TLayout layout;
  // A JP2 file says its colours; a bare code stream (or a file with an
  // embedded profile or an unspecified space) has only its component count:
  // one or two are grey (with alpha), three and more red, green, blue.
  // e-sYCC is sYCC whose values may reach beyond the RGB cube: the same
  // transform, clamped as sYCC is.
  switch (IsJP2 ? Image->color_space : OPJ_CLRSPC_UNSPECIFIED) {
    case OPJ_CLRSPC_SRGB:
      layout.space = TColourSpace::RGB;
      break;
    case OPJ_CLRSPC_GRAY:
      layout.space = TColourSpace::Grey;
      break;
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC:
      layout.space = TColourSpace::YCbCr;
      break;
    case OPJ_CLRSPC_CMYK:
      layout.space = TColourSpace::CMYK;
      break;
    case OPJ_CLRSPC_UNKNOWN:
    case OPJ_CLRSPC_UNSPECIFIED:
      if (IsJP2 && UnreadSpaceName(Enumcs)) {
        layout.refusal = J2000Reason(TJ2000Reason::UnreadSpace, Enumcs);
        return layout;
      }
      layout.space = Image->numcomps >= 3 ? TColourSpace::RGB : TColourSpace::Grey;
      break;
    default:
      layout.refusal = J2000Reason(TJ2000Reason::OtherSpace);
      return layout;
  }
  layout.used = layout.space == TColourSpace::Grey ? 1 : layout.space == TColourSpace::CMYK ? 4 : 3;
  // Colour components in order, alpha ones left out; when there are too few,
  // the components by position.
  int32_t n = 0;
  for (uint32_t i = 0; i < Image->numcomps && n < layout.used; ++i)
    if (!Image->comps[i].alpha) layout.comps[static_cast<size_t>(n++)] = i;
  if (n < layout.used) {
    if (Image->numcomps < static_cast<uint32_t>(layout.used)) {
      layout.refusal = J2000Reason(TJ2000Reason::TooFewComponents, layout.used, Image->numcomps,
                                   static_cast<int64_t>(layout.space));
      layout.space = TColourSpace::Other;
      return layout;
    }
    for (int32_t k = 0; k < layout.used; ++k) layout.comps[static_cast<size_t>(k)] = static_cast<uint32_t>(k);
  }
  layout.alpha = ChooseAlpha(Image, layout);
  return layout;
}

// YCbCr to RGB offsets of ITU-R BT.601, indexed by the 8-bit chroma sample.
struct TYCbCrTables {
  int32_t r[256], b[256], gcr[256], gcb[256];
  TYCbCrTables() {
    for (int32_t i = 0; i < 256; ++i) {
      const double c = i - 128;
      r[i] = static_cast<int32_t>(Round(1.402 * c));
      b[i] = static_cast<int32_t>(Round(1.772 * c));
      gcr[i] = -static_cast<int32_t>(Round(0.714136 * c));
      gcb[i] = -static_cast<int32_t>(Round(0.344136 * c));
    }
  }
};

const TYCbCrTables& YCC() {
  static const TYCbCrTables tables;
  return tables;
}

// One component's samples as 8-bit values, through its own sampling grid.
struct TChannel {
  const OPJ_INT32* data = nullptr;
  uint32_t width = 0;
  int32_t shift = 0;      // precision above 8: keep the top 8 bits
  int32_t max = 255;      // precision below 8: scale 0..max to 0..255
  int32_t offset = 0;     // signed samples are centred on zero
  int64_t top = 255;      // the largest sample of the precision
  std::vector<int64_t> columns;  // image column -> sample index in a row
  std::vector<int64_t> rows;     // image row -> first sample of the row
  // Eight bits unsigned, a sample for every pixel: columns[x] is x and At
  // only clamps.
  bool direct = false;

  uint8_t At(int64_t Row, int64_t Column) const {
    int64_t v = int64_t{data[Row + Column]} + offset;
    v = std::clamp<int64_t>(v, 0, top);
    if (shift > 0) return static_cast<uint8_t>(v >> shift);
    if (max == 255) return static_cast<uint8_t>(v);
    // The scale of a sample of fewer than 8 bits is its own maximum: a
    // 1-bit 1 is white, not the 128 its top bits would give. 255 / max is
    // never exactly half way, so the rounding needs no tie rule.
    return static_cast<uint8_t>((v * 255 + max / 2) / max);
  }
};

TChannel MakeChannel(const opj_image_t* Image, uint32_t Index, int32_t Width, int32_t Height) {
  const opj_image_comp_t& comp = Image->comps[Index];
  TChannel channel;
  channel.data = comp.data;
  channel.width = comp.w;
  const int32_t prec = static_cast<int32_t>(comp.prec);
  channel.shift = std::max(0, prec - 8);
  channel.max = prec >= 8 ? 255 : (1 << prec) - 1;
  channel.offset = comp.sgnd ? 1 << (prec - 1) : 0;
  channel.top = (int64_t{1} << prec) - 1;
  // Pixel x lies at x0 + x on the reference grid, inside sample
  // (x0 + x) div dx of the component, whose first sample is its own x0; a pixel
  // outside the component takes its first sample.
  channel.columns.resize(static_cast<size_t>(Width));
  for (int32_t x = 0; x < Width; ++x) {
    const int64_t sample = (int64_t{Image->x0} + x) / comp.dx - comp.x0;
    channel.columns[static_cast<size_t>(x)] = sample >= 0 && sample < comp.w ? sample : 0;
  }
  channel.rows.resize(static_cast<size_t>(Height));
  for (int32_t y = 0; y < Height; ++y) {
    const int64_t sample = (int64_t{Image->y0} + y) / comp.dy - comp.y0;
    channel.rows[static_cast<size_t>(y)] = (sample >= 0 && sample < comp.h ? sample : 0) * comp.w;
  }
  bool identity = true;
  for (int32_t x = 0; x < Width && identity; ++x) identity = channel.columns[static_cast<size_t>(x)] == x;
  channel.direct = identity && prec == 8 && !comp.sgnd;
  return channel;
}

void FillParams(TIOParamsVals& Params, const opj_image_t* Image, const TLayout& L) {
  Params.Width = static_cast<int32_t>(Image->x1 - Image->x0);
  Params.Height = static_cast<int32_t>(Image->y1 - Image->y0);
  Params.BitsPerSample = static_cast<int32_t>(Image->comps[L.comps[0]].prec);
  Params.SamplesPerPixel = L.used;
  Params.J2000ColorSpace = L.space == TColourSpace::Grey ? 0 : L.space == TColourSpace::YCbCr ? 2 : 1;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.FreeColorMap();
}

// What decoding allocates: the library's 32-bit samples of every component
// (its tile buffers, moved into the image when there is one tile, copied
// when there are several), and the picture made of them, three bytes a
// pixel and one more for an alpha (a second or fourth component); -1 for a
// header that describes no image.
int64_t DecodedBytes(const opj_image_t* Image, int64_t Tiles) {
  if (Image->numcomps == 0 || Image->x1 <= Image->x0 || Image->y1 <= Image->y0) return -1;
  if (Image->x1 - Image->x0 > INT32_MAX || Image->y1 - Image->y0 > INT32_MAX) return -1;
  int64_t bytes = 0;
  for (uint32_t i = 0; i < Image->numcomps; ++i) {
    const opj_image_comp_t& c = Image->comps[i];
    if (c.prec < 1 || c.prec > 31 || c.dx == 0 || c.dy == 0) return -1;
    const int64_t w = (int64_t{Image->x1} + c.dx - 1) / c.dx - (int64_t{Image->x0} + c.dx - 1) / c.dx;
    const int64_t h = (int64_t{Image->y1} + c.dy - 1) / c.dy - (int64_t{Image->y0} + c.dy - 1) / c.dy;
    bytes += std::min(SaturatedProduct({w, h, Tiles > 1 ? 8 : 4}), int64_t{1} << 48);
    if (bytes > (int64_t{1} << 48)) return int64_t{1} << 48;
  }
  const int64_t pixel = Image->numcomps == 2 || Image->numcomps >= 4 ? 4 : 3;
  return bytes + std::min(SaturatedProduct({int64_t{Image->x1 - Image->x0}, int64_t{Image->y1 - Image->y0}, pixel}),
                          int64_t{1} << 48);
}

bool ComponentDecoded(const opj_image_comp_t& c) {
  return c.data && c.w != 0 && c.h != 0 && c.prec >= 1 && c.prec <= 31 && c.dx != 0 && c.dy != 0;
}

bool DecodedWhole(const opj_image_t* Image, const TLayout& L) {
  for (int32_t k = 0; k < L.used; ++k)
    if (!ComponentDecoded(Image->comps[L.comps[static_cast<size_t>(k)]])) return false;
  return true;
}

// What the size marker of the code stream says, and where the code stream
// starts: at the position, or in the code-stream box of a JP2 file.
struct TCodeStream {
  int64_t at = -1;
  int64_t width = 0, height = 0;
  // The reference grid: the picture's origin and end, and the tile grid.
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int64_t tx0 = 0, ty0 = 0, tdx = 0, tdy = 0, tw = 0, th = 0, tiles = 0;
  int32_t comps = 0;
  // Each component's sampling steps on the reference grid; empty when the
  // size marker ends before them.
  std::vector<std::pair<int64_t, int64_t>> steps;
  // The colour space a JP2 file's first colour box names by
  // number; -1 for none (a profile, or a bare code stream).
  int32_t enumcs = -1;
  // What the main header's multiple-component transform segments cost each
  // tile of the grid (see TransformSetupBytes).
  int64_t transform_bytes = 0;
};

constexpr int32_t kMaxBoxes = 64;
constexpr uint32_t kBoxJP2Header = 0x6A703268;     // "jp2h"
constexpr uint32_t kBoxColour = 0x636F6C72;        // "colr"
constexpr uint32_t kBoxCodeStream = 0x6A703263;    // "jp2c"
constexpr uint8_t kColourEnumerated = 1;           // method of a colour box that names its space by number

formats::TByteReader ReadAt(TStream* Stream, int64_t Pos, int64_t Count) {
  Stream->SetPosition(Pos);
  formats::TByteReader r = formats::TByteReader::FromStream(Stream, Count);
  r.SetBigEndian(true);
  return r;
}

// The boxes from Pos to End: calls Visit(type, content start, content end)
// for each until it returns true; false when none did. 32-bit length (1: a
// 64-bit length follows; 0: to the end), then the type. Cut (when given) is
// set where the data end inside a box or its header.
template <typename F>
bool WalkBoxes(TStream* Stream, int64_t Pos, int64_t End, F Visit, bool* Cut = nullptr) {
  const auto cut = [Cut] {
    if (Cut) *Cut = true;
    return false;
  };
  for (int32_t i = 0; i < kMaxBoxes && Pos + 8 <= End; ++i) {
    formats::TByteReader box = ReadAt(Stream, Pos, 16);
    int64_t len = box.U32();
    const uint32_t type = box.U32();
    if (box.Failed()) return cut();
    int64_t head = 8;
    if (len == 1) {
      if (End - Pos < 16) return cut();
      len = static_cast<int64_t>(box.U64());
      head = 16;
    } else if (len == 0) {
      len = End - Pos;
    }
    // A box reaching past the end holds nothing behind it; the code stream
    // runs on to the end whatever its box says.
    if (type == kBoxCodeStream) return Visit(type, Pos + head, End);
    if (len < head) return false;
    if (len > End - Pos) return cut();
    if (Visit(type, Pos + head, Pos + len)) return true;
    Pos += len;
  }
  // A box header the data end inside.
  if (Pos < End && Pos + 8 > End) return cut();
  return false;
}

// Where the code stream starts: at the position, or in a JP2 file's
// code-stream box (-1 when there is none, Cut set where the file ends inside
// a box before it); a JP2 file's colour space is noted on the way.
int64_t LocateCodeStream(TStream* Stream, bool IsJP2, TCodeStream& C, bool& Cut) {
  const int64_t start = Stream->Position();
  if (!IsJP2) return start;
  int64_t at = -1;
  WalkBoxes(Stream, start, Stream->Size(), [&](uint32_t Type, int64_t From, int64_t To) {
    if (Type == kBoxCodeStream) {
      at = From;
      return true;
    }
    if (Type == kBoxJP2Header && C.enumcs < 0) {
      WalkBoxes(Stream, From, To, [&](uint32_t Sub, int64_t SubFrom, int64_t) {
        if (Sub != kBoxColour) return false;
        formats::TByteReader colr = ReadAt(Stream, SubFrom, 7);
        const uint8_t method = colr.U8();
        colr.Skip(2);  // precedence and approximation
        const uint32_t space = colr.U32();
        if (!colr.Failed() && method == kColourEnumerated && space <= INT32_MAX)
          C.enumcs = static_cast<int32_t>(space);
        return true;  // the first colour box is the file's
      });
    }
    return false;
  }, &Cut);
  return at;
}

// Limits of a code stream: tiles of a grid, components of a picture.
constexpr int64_t kMaxTiles = 65535;
constexpr int64_t kMaxComponents = 16384;

// The markers of a code stream that this reader walks by.
constexpr uint16_t kSOT = 0xFF90;
constexpr uint16_t kSOD = 0xFF93;
constexpr uint16_t kEOC = 0xFFD9;
constexpr uint16_t kMCT = 0xFF74;  // a multiple-component transform's data
constexpr uint16_t kMCC = 0xFF75;  // a transform's component collection
constexpr uint16_t kMCO = 0xFF77;  // the order of the transforms
constexpr int64_t kSOTSegmentLength = 10;
// The end marker, as offered after data that lack it.
constexpr uint8_t kEndMarker[2] = {kEOC >> 8, kEOC & 0xFF};

// The walks over the markers read them through a buffer of this size: a
// header of many small segments, or many tile-parts, would otherwise cost
// a call of the file each. It stays a look at headers, well below what a
// decode reads at a time.
constexpr int64_t kWalkBufferBytes = 2048;

// How the library takes a marker it meets in the main header: a segment of
// the main header; one it knows, of another place (the library refuses the
// header); or one it does not know.
enum class TMainHeaderMarker : uint8_t { Segment, Misplaced, Unknown };

TMainHeaderMarker MainHeaderMarker(uint16_t Marker) {
  switch (Marker) {
    case kSOT:
    case 0xFF50:  // capabilities
    case 0xFF52:  // coding style
    case 0xFF53:  // a component's coding style
    case 0xFF55:  // tile-part lengths
    case 0xFF57:  // packet lengths of the main header
    case 0xFF59:  // corresponding profile
    case 0xFF5C:  // quantization
    case 0xFF5D:  // a component's quantization
    case 0xFF5E:  // region of interest
    case 0xFF5F:  // progression order change
    case 0xFF60:  // packed packet headers of the main header
    case 0xFF63:  // component registration
    case 0xFF64:  // comment
    case kMCT:
    case kMCC:
    case kMCO:
    case 0xFF78:  // component bit depth
      return TMainHeaderMarker::Segment;
    case kSIZ:
    case 0xFF58:  // packet lengths of a tile-part
    case 0xFF61:  // packed packet headers of a tile-part
    case 0xFF91:  // start of packet
      return TMainHeaderMarker::Misplaced;
    default:
      return TMainHeaderMarker::Unknown;
  }
}

// Whether the library refuses Marker in a tile-part's header: one it
// knows that belongs to the main header alone, a start of packet, or a
// start of tile before the part's data. Markers of a tile-part's header and
// those it does not know are not.
bool MisplacedInTilePartHeader(uint16_t Marker) {
  switch (Marker) {
    case 0xFF50:  // capabilities
    case kSIZ:
    case 0xFF55:  // tile-part lengths
    case 0xFF57:  // packet lengths of the main header
    case 0xFF59:  // corresponding profile
    case 0xFF60:  // packed packet headers of the main header
    case 0xFF63:  // component registration
    case 0xFF78:  // component bit depth
    case kSOT:
    case 0xFF91:  // start of packet
      return true;
    default:
      return false;
  }
}

// Walks the main header's marker segments from the start of the code
// stream as the library reads them, calling Visit(marker, length) for each;
// the position of the first start-of-tile marker, -1 when the walk ends
// before one, or where the library refuses the header. A marker the library
// does not know is passed over as it passes one: two bytes at a time, to
// the next marker it knows (a walk that took its next two bytes for a
// length would miss the tile-parts the library goes on to read, and their
// lengths with them).
template <typename F>
int64_t WalkMainHeader(TStream* Stream, const TCodeStream& C, F Visit) {
  const int64_t end = Stream->Size();
  int64_t pos = C.at + 2;  // after the start of the code stream
  bool first = true;       // the size marker, which only opens the header
  while (pos + 4 <= end) {
    formats::TByteReader m = ReadAt(Stream, pos, 4);
    const uint16_t marker = m.U16(), length = m.U16();
    if (m.Failed() || marker >> 8 != 0xFF) break;
    const TMainHeaderMarker kind = MainHeaderMarker(marker);
    if (kind == TMainHeaderMarker::Unknown) {
      for (pos += 2; pos + 2 <= end; pos += 2) {
        const uint16_t next = ReadAt(Stream, pos, 2).U16();
        if (next >> 8 == 0xFF && MainHeaderMarker(next) != TMainHeaderMarker::Unknown) break;
      }
      continue;
    }
    if ((kind == TMainHeaderMarker::Misplaced && !(first && marker == kSIZ)) || length < 2) break;
    first = false;
    if (marker == kSOT) return pos;
    Visit(marker, length);
    pos += 2 + length;
  }
  return -1;
}

// The library copies what the main header's multiple-component transform
// segments hold into each tile of the grid as it sets the grid up, with a
// record of each and a decoding matrix of floats made of them (up to twice
// the bytes of a matrix of 16-bit elements): a header of a few such
// segments of 64 KB costs them again for every tile.
constexpr int64_t kTransformCopies = 3;
constexpr int64_t kTransformRecordBytes = 512;

int64_t TransformSetupBytes(TStream* Stream, const TCodeStream& C) {
  int64_t bytes = 0;
  WalkMainHeader(Stream, C, [&](uint16_t Marker, uint16_t Length) {
    if (Marker == kMCT || Marker == kMCC || Marker == kMCO)
      bytes += kTransformCopies * Length + kTransformRecordBytes;
  });
  return bytes;
}

// What makes a size marker describe no picture, as the refusal's reason;
// none when it describes one. The library refuses the same, in words of
// its own, once it has set up what the marker describes.
TIEReason SizeMarkerFault(const TCodeStream& C) {
  using R = TJ2000Reason;
  if (C.comps == 0 || C.comps > kMaxComponents) return J2000Reason(R::ComponentCount, C.comps);
  if (C.x1 <= C.x0 || C.y1 <= C.y0) return J2000Reason(R::NoPixels);
  if (C.tdx == 0 || C.tdy == 0) return J2000Reason(R::NoTileSize);
  // The first tile holds the picture's first pixel.
  if (C.tx0 > C.x0 || C.ty0 > C.y0 || C.tx0 + C.tdx <= C.x0 || C.ty0 + C.tdy <= C.y0)
    return J2000Reason(R::FirstTileBeside);
  for (const auto& [dx, dy] : C.steps)
    if (dx == 0 || dy == 0) return J2000Reason(R::NoSamplingStep);
  if (C.tiles > kMaxTiles) return J2000Reason(R::TooManyTiles, C.tw, C.th, kMaxTiles);
  return {};
}

// Reads the size marker, and a JP2 file's colour space; the position is
// restored. What leaves no picture to decode, as the refusal's reason;
// none for a size marker that describes one.
TIEReason ReadCodeStreamHeader(TStream* Source, bool IsJP2, TCodeStream& C) {
  const formats::TStreamPositionGuard keep(Source);
  TIEBufferedReadStream walk(Source, kWalkBufferBytes);
  TStream* Stream = &walk;
  bool cut = false;
  const int64_t at = LocateCodeStream(Stream, IsJP2, C, cut);
  // A file cut before its code stream's box ends early; a whole one without
  // that box lacks its code stream.
  if (at < 0) return cut ? IECommonReason(TIECommonReason::DataEndsEarly) : J2000Reason(TJ2000Reason::CodeStreamMissing);
  formats::TByteReader siz = ReadAt(Stream, at, 42);
  const uint16_t soc = siz.U16(), marker = siz.U16();
  siz.Skip(4);  // the segment's length and the capabilities
  const int64_t xsiz = siz.U32(), ysiz = siz.U32(), xosiz = siz.U32(), yosiz = siz.U32();
  const int64_t xtsiz = siz.U32(), ytsiz = siz.U32(), xtosiz = siz.U32(), ytosiz = siz.U32();
  const int64_t csiz = siz.U16();
  if (!siz.Failed() && (soc != kSOC || marker != kSIZ)) return J2000Reason(TJ2000Reason::NoSizeMarker);
  // Each component: its precision, then its horizontal and vertical step.
  formats::TByteReader comps = ReadAt(Stream, at + 42, 3 * std::min(csiz, kMaxComponents));
  for (int64_t i = 0; i < std::min(csiz, kMaxComponents); ++i) {
    comps.Skip(1);
    const int64_t dx = comps.U8(), dy = comps.U8();
    C.steps.emplace_back(dx, dy);
  }
  if (siz.Failed() || comps.Failed()) return J2000Reason(TJ2000Reason::SizeMarkerCut);
  C.at = at;
  C.width = xsiz - xosiz;
  C.height = ysiz - yosiz;
  C.x0 = xosiz;
  C.y0 = yosiz;
  C.x1 = xsiz;
  C.y1 = ysiz;
  C.tx0 = xtosiz;
  C.ty0 = ytosiz;
  C.tdx = xtsiz;
  C.tdy = ytsiz;
  C.comps = static_cast<int32_t>(csiz);
  if (xtsiz > 0 && ytsiz > 0 && xsiz > xtosiz && ysiz > ytosiz) {
    C.tw = (xsiz - xtosiz + xtsiz - 1) / xtsiz;
    C.th = (ysiz - ytosiz + ytsiz - 1) / ytsiz;
    C.tiles = SaturatedProduct({C.tw, C.th});
  }
  const TIEReason fault = SizeMarkerFault(C);
  if (!fault.Given()) C.transform_bytes = TransformSetupBytes(Stream, C);
  return fault;
}

// The library sets up every tile of the grid while it reads the main
// header, before any data can show the picture: 9,111 bytes a tile and
// 1,080 a component of it (measured on grids of 4,096 tiles of one and of
// three components; taken a little above). That set-up is spent unproven: a
// grid that costs more than a load may spend so is refused before the
// library is asked. A larger margin would refuse sound files whose grid
// costs what the allowance is for: 64 x 64 pixels of colour in tiles of one
// pixel each, as a peer's encoder writes them in 115 KB, take 48 MB. Each
// tile needs at least a tile-part header in the data (start-of-tile and
// start-of-data markers): a grid of more tiles than that is damage.
constexpr int64_t kMinTileBytes = 14;
constexpr int64_t kTileSetupBytes = 9 * 1024;
constexpr int64_t kTileComponentSetupBytes = 1088;

// What the library sets up for one tile of the grid.
int64_t TileSetupBytes(const TCodeStream& C) {
  return kTileSetupBytes + SaturatedProduct({kTileComponentSetupBytes, std::max(C.comps, 1)}) + C.transform_bytes;
}

int64_t TileGridSetupBytes(const TCodeStream& C) { return SaturatedProduct({C.tiles, TileSetupBytes(C)}); }

// The reason for refusing a grid whose set-up costs more than the data
// justify, though each tile may have its header.
TIEReason TileGridTooLarge(const TCodeStream& C, int64_t Bytes, int64_t DataBytes) {
  return J2000Reason(TJ2000Reason::TileGridTooLarge, C.tiles, IEMegabytes(Bytes), IEKilobytes(DataBytes));
}

// Whether tile Tile of the grid holds a sample of some component. A
// subsampled component's samples lie on every step-th point of the
// reference grid: a tile narrower or shorter than a step may hold none of
// them, and then has no data at all.
bool TileHoldsSamples(const TCodeStream& C, int64_t Tile) {
  if (C.steps.empty() || C.tw <= 0) return true;
  const int64_t column = Tile % C.tw, row = Tile / C.tw;
  const int64_t x0 = std::max(C.tx0 + column * C.tdx, C.x0), x1 = std::min(C.tx0 + (column + 1) * C.tdx, C.x1);
  const int64_t y0 = std::max(C.ty0 + row * C.tdy, C.y0), y1 = std::min(C.ty0 + (row + 1) * C.tdy, C.y1);
  const auto first = [](int64_t At, int64_t Step) { return (At + Step - 1) / Step; };
  for (const auto& [dx, dy] : C.steps) {
    if (dx <= 0 || dy <= 0) return true;
    if (first(x1, dx) > first(x0, dx) && first(y1, dy) > first(y0, dy)) return true;
  }
  return false;
}

// Tile-parts whose data hold the picture's pixels, seen in the code
// stream: for each tile of the grid, whether all its parts are there whole,
// and whether the data end before some part does.
struct TTileParts {
  std::vector<bool> whole;
  bool cut = false;
  // Whether the last part is followed by bytes that begin no other (its
  // end marker, or others in its place).
  bool followed = false;
  // The part the data end inside (its start-of-tile marker; -1: none), and
  // where its coded data begin (-1: the data end inside its header).
  int64_t cut_part = -1;
  int64_t cut_part_data = -1;
  // The first part whose header is malformed (-1: none): the data before it
  // are parts as the library reads them.
  int64_t malformed_part = -1;
  // For each tile, where the last of its parts the data hold whole ends (0:
  // none); where the first part starts.
  std::vector<int64_t> tile_end;
  int64_t first_part = -1;
  // The tiles whose parts code something (counted when asked for): bytes
  // after their start-of-data marker other than empty packets (a zero
  // byte each) and the markers that may frame packets.
  int64_t tiles_coded = 0;
};

// Whether the header of the tile-part at Pos, ending by End, holds a
// marker the library refuses there (MisplacedInTilePartHeader) before its
// data begin, or before a marker it does not know, which it passes over to
// the next one it knows.
bool TilePartHeaderRefused(TStream* Stream, int64_t Pos, int64_t End) {
  int64_t at = Pos + 2 + kSOTSegmentLength;
  while (at + 4 <= End) {
    formats::TByteReader m = ReadAt(Stream, at, 4);
    const uint16_t marker = m.U16(), length = m.U16();
    if (m.Failed() || marker >> 8 != 0xFF || marker == kSOD) return false;
    if (MisplacedInTilePartHeader(marker)) return true;
    if (MainHeaderMarker(marker) == TMainHeaderMarker::Unknown || length < 2) return false;
    at += 2 + length;
  }
  return false;
}

// Where the coded data of the tile-part at Pos begin, after its header's
// marker segments: -1 where the data end before they do.
int64_t TilePartData(TStream* Stream, int64_t Pos, int64_t End) {
  int64_t at = Pos + 2 + kSOTSegmentLength;
  while (at + 2 <= End) {
    formats::TByteReader m = ReadAt(Stream, at, 4);
    const uint16_t marker = m.U16();
    if (marker == kSOD) return at + 2;
    const uint16_t length = m.U16();
    if (m.Failed() || marker >> 8 != 0xFF || length < 2) return -1;
    at += 2 + length;
  }
  return -1;
}

// Whether the N bytes at P, the data of a tile-part after its start-of-data
// marker, code something: a byte other than the zero of an empty packet
// header, outside the start-of-packet (6 bytes) and end-of-packet-header (2
// bytes) markers that may frame packets.
bool PartDataCodes(const uint8_t* P, int64_t N) {
  for (int64_t i = 0; i < N; ++i) {
    if (P[i] == 0) continue;
    if (P[i] == 0xFF && i + 1 < N && P[i + 1] == 0x91) {
      i += 5;
      continue;
    }
    if (P[i] == 0xFF && i + 1 < N && P[i + 1] == 0x92) {
      ++i;
      continue;
    }
    return true;
  }
  return false;
}

// Whether the tile-part of Length bytes at Pos (its start-of-tile marker)
// codes something (PartDataCodes), its header's marker segments passed
// over (a part whose header does not end in the part codes nothing); read
// through Stream in pieces.
bool PartCodes(TStream* Stream, int64_t Pos, int64_t Length) {
  const int64_t end = Pos + Length;
  int64_t at = TilePartData(Stream, Pos, end);
  if (at < 0) return false;
  uint8_t piece[4096];
  while (at < end) {
    const int64_t n = std::min<int64_t>(end - at, sizeof piece);
    Stream->SetPosition(at);
    const int64_t got = Stream->Read(piece, n);
    if (got <= 0) return false;
    if (PartDataCodes(piece, got)) return true;
    at += got;
  }
  return false;
}

// Walks the main header's marker segments to the first tile-part, then the
// tile-parts by the lengths their start-of-tile markers give (the way the
// library finds them). A tile is whole when it has a part, no part reaches
// past the data, and it has as many parts as they announce (a count one
// too low, as some writers give, counts the parts there are: the library
// takes it so); a tile that holds no sample has nothing to miss. Data that
// cannot be walked count every tile whole: the library's verdict on them
// stands. CountCoded counts the tiles whose parts code something (reading
// every part's data).
TTileParts WalkTileParts(TStream* Source, const TCodeStream& C, bool CountCoded = false) {
  const formats::TStreamPositionGuard keep(Source);
  TIEBufferedReadStream walk(Source, kWalkBufferBytes);
  TStream* Stream = &walk;
  TTileParts parts;
  const auto tiles = static_cast<size_t>(C.tiles);
  parts.whole.assign(tiles, true);
  parts.tile_end.assign(tiles, 0);
  const int64_t start = Stream->Position();
  const int64_t end = Stream->Size();
  int64_t pos = WalkMainHeader(Stream, C, [](uint16_t, uint16_t) {});
  parts.first_part = pos;
  if (pos >= 0) {
    std::vector<uint32_t> seen(tiles, 0), announced(tiles, 0);
    std::vector<bool> cut(tiles, false), coded(CountCoded ? tiles : 0, false);
    // Whether the data end where a part should start, or inside one.
    bool ran_out = true;
    while (pos + 12 <= end) {
      ran_out = false;
      formats::TByteReader sot = ReadAt(Stream, pos, 12);
      const uint16_t marker = sot.U16(), length = sot.U16(), tile = sot.U16();
      const int64_t part_length = sot.U32();
      const uint8_t part_index = sot.U8(), part_count = sot.U8();
      if (sot.Failed() || marker != kSOT) break;
      // A part's header the library refuses: of another length, of no tile
      // of the grid, of an index its tile had, of a length too short, or
      // holding a marker of another place.
      if (length != kSOTSegmentLength || tile >= tiles || part_index < seen[tile] ||
          (part_length != 0 && part_length < 12 + 2) ||
          TilePartHeaderRefused(Stream, pos, part_length == 0 ? end : std::min(end, pos + part_length))) {
        parts.malformed_part = pos;
        break;
      }
      ++seen[tile];
      announced[tile] =
          std::max<uint32_t>(announced[tile], std::max<uint32_t>(part_count, part_count ? part_index + 1u : 0u));
      // Length 0: the last part, to the end of the data.
      if (part_length == 0) break;
      if (part_length > end - pos) {
        cut[tile] = ran_out = true;
        parts.cut_part = pos;
        parts.cut_part_data = TilePartData(Stream, pos, end);
        break;
      }
      if (CountCoded && !coded[tile] && PartCodes(Stream, pos, part_length)) {
        coded[tile] = true;
        ++parts.tiles_coded;
      }
      pos += part_length;
      parts.tile_end[tile] = pos;
      ran_out = true;
      if (pos + 2 > end) break;
      formats::TByteReader next = ReadAt(Stream, pos, 2);
      if (next.U16() != kSOT) {
        ran_out = false;
        parts.followed = true;
        break;
      }
    }
    // Data that end within a part's start-of-tile marker segment.
    if (ran_out && parts.cut_part < 0 && pos < end) parts.cut_part = pos;
    for (size_t i = 0; i < tiles; ++i) {
      parts.whole[i] = seen[i] > 0 ? !cut[i] && seen[i] >= announced[i]
                                   : !TileHoldsSamples(C, static_cast<int64_t>(i));
      if (!parts.whole[i] && ran_out) parts.cut = true;
    }
  }
  Stream->SetPosition(start);
  return parts;
}

// The picture's rows, from the top, that only the tiles Marked cover; or,
// AnyOfRow, whose every row of tiles has one marked.
int32_t RowsOfTiles(const TCodeStream& C, const std::vector<bool>& Marked, bool AnyOfRow = false) {
  int64_t rows = 0;
  if (static_cast<int64_t>(Marked.size()) < C.tiles) return 0;
  for (int64_t r = 0; r < C.th; ++r) {
    int64_t marked = 0;
    for (int64_t c = 0; c < C.tw; ++c) marked += Marked[static_cast<size_t>(r * C.tw + c)] ? 1 : 0;
    if (AnyOfRow ? marked == 0 : marked < C.tw) return static_cast<int32_t>(rows);
    rows = std::min(C.ty0 + (r + 1) * C.tdy, C.y1) - C.y0;
  }
  return static_cast<int32_t>(std::clamp<int64_t>(rows, 0, C.height));
}

// The library's decoder on the data from the bridge's start, its main
// header read.
struct TDecoder {
  TLibraryReport report;
  TStreamPtr stream;
  TCodecPtr codec;
  TImagePtr image;
};

// Threads for a picture of Pixels: one for each kPixelsPerThread, at most
// one for each core the process may run on.
int32_t PictureThreads(int64_t Pixels) {
  return static_cast<int32_t>(std::clamp<int64_t>(Pixels / kPixelsPerThread, 1, TThreadPool::UsableCores()));
}

// The library's own threads for decoding: those of the picture, and no
// more than its tiles' pixels give work for.
int32_t DecodingThreads(const TCodeStream& C) {
  const int64_t tile_pixels = SaturatedProduct({std::min(C.tdx, C.width), std::min(C.tdy, C.height)});
  return std::min(PictureThreads(SaturatedProduct({C.width, C.height})),
                  static_cast<int32_t>(std::clamp<int64_t>(tile_pixels / kTilePixelsPerThread, 1, INT32_MAX)));
}

// Strict, the decoder refuses data that end early; else it decodes what
// they hold. Threads: the library's own, for its code blocks and
// transforms. False when the header cannot be read.
bool OpenDecoder(TStreamBridge& Bridge, bool JP2, bool Strict, int32_t Threads, TDecoder& D) {
  Bridge.stream->SetPosition(Bridge.base);
  Bridge.tail_read = 0;
  D.stream = OpenBridge(Bridge, true);
  D.codec.reset(Opj().create_decompress(JP2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
  if (!D.stream || !D.codec) return false;
  SetHandlers(D.codec.get(), &D.report);
  opj_dparameters_t dp;
  Opj().set_default_decoder_parameters(&dp);
  if (!Opj().setup_decoder(D.codec.get(), &dp)) return false;
  if (!Strict && (!Opj().decoder_set_strict_mode || !Opj().decoder_set_strict_mode(D.codec.get(), OPJ_FALSE)))
    return false;
  // Between the set-up and the header, as the library asks; one thread is
  // its default, and a refusal leaves it.
  if (Threads > 1 && Opj().codec_set_threads) Opj().codec_set_threads(D.codec.get(), Threads);
  opj_image_t* raw = nullptr;
  const bool header = Opj().read_header(D.stream.get(), D.codec.get(), &raw);
  D.image.reset(raw);
  return header && D.image && !D.report.error;
}

// Decodes the picture's data: true when the library decoded all it found.
// Its words about what it went past are not its verdict.
bool DecodeData(TDecoder& D) {
  return Opj().decode(D.codec.get(), D.stream.get(), D.image.get()) &&
         Opj().end_decompress(D.codec.get(), D.stream.get());
}


}  // namespace

bool IsJP2Stream(TStream* Stream) {
  formats::TByteReader b = PeekBytes(Stream, 12);
  const uint32_t length = b.U32BE(), type = b.U32BE(), content = b.U32BE();
  return !b.Failed() && length == kJP2SignatureLength && type == kJP2SignatureType &&
         content == kJP2SignatureContent;
}

bool IsJ2KStream(TStream* Stream) {
  formats::TByteReader b = PeekBytes(Stream, 4);
  const uint16_t soc = b.U16BE(), siz = b.U16BE();
  return !b.Failed() && soc == kSOC && siz == kSIZ;
}

namespace {

// What the library's first error, Message, says of the data, as our
// reason: its own words name its functions, fields and numbers read from
// the file. Messages not known here say the code stream cannot be decoded.
TIEReason DamageReason(const std::string& Message) {
  using R = TJ2000Reason;
  auto has = [&Message](const char* Words) { return Message.find(Words) != std::string::npos; };
  auto any = [&has](std::initializer_list<const char*> Words) {
    return std::any_of(Words.begin(), Words.end(), has);
  };
  if (Message.empty()) return J2000Reason(R::Undecodable);
  if (any({"Stream too short", "Not enough bytes", "inconsistent with stream length"})) return J2000Reason(R::DataCut);
  if (has("Expected a SOC marker")) return J2000Reason(R::NoStartMarker);
  if (any({"SIZ marker", "IHDR w(", "Image coordinates above"})) return J2000Reason(R::SizeMarkerMalformed);
  if (has("prec=")) return J2000Reason(R::ComponentPrecision);
  if (has("dx=")) return J2000Reason(R::ComponentStep);
  if (has("ihdr")) return J2000Reason(R::ImageHeaderBox);
  if (any({"component index", "component number", "compno", "bad number of components", "palette index"}))
    return J2000Reason(R::NoSuchComponent);
  if (any({"required COD", "required QCD"})) return J2000Reason(R::MainHeaderLacksMarker);
  if (any({"SOT", "Psot", "tile-part", "tile part", "tile number", "tile index"})) return J2000Reason(R::TilePartHeader);
  if (any({"resolution", "layers", "precinct", "cblk", "Invalid transformation", "Scod", "progression order",
           "multiple component transformation", "Part-2", "code-block style", "SPCod", "SQcd"}))
    return J2000Reason(R::CodingParameters);
  if (any({"box", "Box", "JP Signature", "JP signature", "FTYP", "PCLR", "cmap", "cdef", "COLR"}))
    return J2000Reason(R::BoxMalformed);
  if (any({"marker", "Marker"})) return J2000Reason(R::MarkerSegment);
  if (any({"decode tile", "decoding component", "segment too long", "bit number", "codeblock", "PTERM",
           "Expected SOP", "Expected EPH"}))
    return J2000Reason(R::CorruptData);
  return J2000Reason(R::Undecodable);
}

// One load: what it reads, what the size marker says, the decoder that
// holds the picture, and what of the picture was lost.
struct TReadContext {
  TReadContext(TStream* s, TIEBitmap* b, TIOParamsVals* p, TIOProgressRec* r, bool ParamsOnly)
      : stream(s), bitmap(b), params(p), progress(r), params_only(ParamsOnly) {}
  TStream* stream;
  TIEBitmap* bitmap;
  TIOParamsVals* params;
  TIOProgressRec* progress;
  bool params_only;
  bool jp2 = false;
  TCodeStream code_stream;
  TStreamBridge bridge{nullptr, 0};
  int64_t data_size = 0;  // from the bridge's start to the end of the stream
  int32_t threads = 1;    // the library's own, for decoding
  std::unique_ptr<TDecoder> decoder;
  // Pixels lost, as the refusal's reason (none for a sound picture), and
  // the tiles that decoded whole: the rows only they cover are sound. The
  // tiles the library gave samples for, whole or of the parts and layers
  // the data hold: the rows they cover are shown.
  TIEReason damage;
  std::vector<bool> whole_tiles;
  std::vector<bool> decoded_tiles;
  // The tile-parts of the data, walked once when first asked for.
  std::optional<TTileParts> parts;

  const TTileParts& TileParts() {
    if (!parts) parts = WalkTileParts(stream, code_stream);
    return *parts;
  }
  // Stops the load for Reason; false, for the step that gives up to return.
  bool Refuse(const TIEReason& Reason) const {
    progress->Refuse(Reason);
    return false;
  }
};

// The signatures, the library and the size marker. The tile grid the
// marker describes is set up before any data can show the picture: a grid
// that costs more than a load may spend unproven is refused.
bool ReadSizeMarker(TReadContext& c) {
  c.jp2 = IsJP2Stream(c.stream);
  if (!c.jp2 && !IsJ2KStream(c.stream)) return c.Refuse(IECommonReason(TIECommonReason::NotOfFormat, ieftJ2K));
  if (!Opj().ready) return c.Refuse(J2000Reason(TJ2000Reason::LibraryMissing));
  const TCodeStream& cs = c.code_stream;
  const TIEReason fault = ReadCodeStreamHeader(c.stream, c.jp2, c.code_stream);
  if (fault.Given()) return c.Refuse(fault);
  c.bridge = TStreamBridge{c.stream, c.stream->Position()};
  c.data_size = c.stream->Size() - c.bridge.base;
  const int64_t grid_bytes = TileGridSetupBytes(cs);
  const int64_t allowance = IEUnprovenAllowance(c.data_size);
  if (cs.tiles > c.data_size / kMinTileBytes && grid_bytes > allowance)
    return c.Refuse(J2000Reason(TJ2000Reason::TilesBeyondData, cs.tiles));
  // A tile whose data code something is one the library sets up for a
  // reason, whatever the grid's size, as every decoder does: the grid is
  // weighed by what the library takes for it. The tiles whose data code
  // nothing (no part, empty parts, empty packets alone) cost what a load
  // spends unproven.
  if (grid_bytes > allowance) {
    const int64_t uncoded = cs.tiles - WalkTileParts(c.stream, cs, /*CountCoded=*/true).tiles_coded;
    if (SaturatedProduct({uncoded, TileSetupBytes(cs)}) > allowance)
      return c.Refuse(TileGridTooLarge(cs, grid_bytes, c.data_size));
  }
  if (grid_bytes > AvailablePhysicalMemory())
    return c.Refuse(
        IECommonReason(TIECommonReason::PictureTooLargeToDecode, cs.width, cs.height, IEMegabytes(grid_bytes)));
  return true;
}

// Data that end with their last tile-part, without the end marker, are
// offered one after them: data whose every tile-part is there then decode
// whole, and data cut short deliver the last tile they hold whole before
// the cut. Data whose tile-parts are followed by other bytes in its place
// decode whole as they stand, and the marker after them would be taken for
// a marker missing.
void OfferEndMarker(TReadContext& c) {
  formats::TByteReader last =
      c.data_size >= 2 ? ReadAt(c.stream, c.stream->Size() - 2, 2) : formats::TByteReader();
  c.stream->SetPosition(c.bridge.base);
  const TTileParts& parts = c.TileParts();
  // Data that end inside a tile-part's header end before that part.
  if (parts.cut_part >= 0 && parts.cut_part_data < 0) c.bridge.end = parts.cut_part;
  else if (last.U16() == kEOC || parts.followed) return;
  c.bridge.tail = kEndMarker;
  c.bridge.tail_size = sizeof kEndMarker;
}

// Opens the first decoder on the main header and weighs what decoding
// allocates against what the data can hold and the memory free. The grid
// is set up by then: it counts with the decoding.
bool OpenFirstDecoder(TReadContext& c) {
  const TCodeStream& cs = c.code_stream;
  // A code stream's parameters need no decoding.
  c.threads = c.params_only && !c.jp2 ? 1 : DecodingThreads(cs);
  c.decoder = std::make_unique<TDecoder>();
  if (!OpenDecoder(c.bridge, c.jp2, true, c.threads, *c.decoder)) return c.Refuse(DamageReason(c.decoder->report.first));
  const opj_image_t* header = c.decoder->image.get();
  const int64_t decoded_bytes = DecodedBytes(header, cs.tiles);
  if (decoded_bytes < 0) return c.Refuse(J2000Reason(TJ2000Reason::SizeMarkerMalformed));
  const int64_t spent = decoded_bytes + TileGridSetupBytes(cs);
  const int64_t width = header->x1 - header->x0, height = header->y1 - header->y0;
  if (!IEClaimPlausible(*c.progress, width, height, ieRGB24, false,
                        spent <= IEUnprovenAllowance(c.data_size) ||
                            IEDataCanHold(decoded_bytes, c.data_size, kMaxExpansion)))
    return false;
  // The library's buffers live in memory, not in the temporary folder.
  if (spent > AvailablePhysicalMemory())
    return c.Refuse(IECommonReason(TIECommonReason::PictureTooLargeToDecode, width, height, IEMegabytes(spent)));
  return true;
}

// A code stream's main header tells size, precision and components. A JP2
// file's colours, palette and channels are applied only when decoding, so
// its parameters come from the decoded image.
void ReadHeaderParams(TReadContext& c) {
  const opj_image_t* header = c.decoder->image.get();
  const TLayout layout = ChooseLayout(header, false, -1);
  if (layout.space == TColourSpace::Other) {
    c.Refuse(layout.refusal);
    return;
  }
  FillParams(*c.params, header, layout);
}

// The tiles whose every sample a decoding delivered, and those that hold
// no sample to lose.
std::vector<bool> WholeTiles(const TCodeStream& C, const std::vector<uint32_t>& Delivered) {
  std::vector<bool> whole(static_cast<size_t>(C.tiles), false);
  for (const uint32_t tile : Delivered)
    if (tile < whole.size()) whole[tile] = true;
  for (int64_t tile = 0; tile < C.tiles; ++tile)
    if (!TileHoldsSamples(C, tile)) whole[static_cast<size_t>(tile)] = true;
  return whole;
}

// The tiles a decoding gave samples for: those it says it delivered, or
// the one tile of a picture it decoded (of which it says nothing).
std::vector<bool> DecodedTiles(const TCodeStream& C, const TLibraryReport& Report) {
  if (C.tiles == 1) return {true};
  return WholeTiles(C, Report.delivered);
}

// A decoding that goes on where the data end early, on the bridge as set.
bool DecodeLeniently(TReadContext& c) {
  c.decoder = std::make_unique<TDecoder>();
  return OpenDecoder(c.bridge, c.jp2, false, c.threads, *c.decoder) && DecodeData(*c.decoder);
}

// Where the data of the tiles the first decoding delivered end: after the
// last part of the last of them (0: none delivered).
int64_t DeliveredEnd(const TTileParts& Parts, const std::vector<bool>& Delivered) {
  int64_t end = 0;
  for (size_t t = 0; t < Delivered.size() && t < Parts.tile_end.size(); ++t)
    if (Delivered[t]) end = std::max(end, Parts.tile_end[t]);
  return end;
}

// Data the first decoding refused, as those that end early, are decoded
// once more, as far as they go: what they hold is shown, marked as
// damaged, with the rows of the tiles the first decoding delivered before
// it stopped. This decoding goes without the first decoder, whose grid and
// picture are let go before it starts. Data cut inside a tile-part are told
// to the library as a part of the length they hold, followed by the end
// marker: it then decodes what every tile has of its parts, the tiles of
// parts still to come among them (as it does at the end of a stream), where
// a part claiming more than the data hold would stop it, and would take the
// memory it claims. Data that end with the start of a tile-part's data are
// offered two zero bytes after it, an empty packet: of a part with no byte
// of data at all the library would decode its buffer as it found it, bytes
// it never wrote. Data the library refuses even so (a tile-part header
// damaged, packets cut that their markers show incomplete) lose the picture
// of that decoding: they are decoded a third time, their data ended before
// the first tile-part whose header is malformed, or else after the last
// part of the tiles the first decoding delivered.
bool DecodeAsFarAsTheDataGo(TReadContext& c) {
  const TTileParts& parts = c.TileParts();
  const std::string& refused = c.decoder->report.first;
  c.damage = parts.cut ? J2000Reason(TJ2000Reason::DataCut) : DamageReason(refused);
  c.whole_tiles = WholeTiles(c.code_stream, c.decoder->report.delivered);
  const std::vector<bool> delivered = c.whole_tiles;
  c.decoder.reset();
  static const uint8_t kEmptyPacket[2] = {0, 0};
  static const uint8_t kEmptyPacketAndEnd[4] = {0, 0, kEOC >> 8, kEOC & 0xFF};
  const int64_t end = c.stream->Size();
  const bool no_data = parts.cut_part >= 0 ? parts.cut_part_data == end
                                           : c.data_size >= 2 && ReadAt(c.stream, end - 2, 2).U16() == kSOD;
  c.bridge.tail = no_data ? kEmptyPacket : nullptr;
  c.bridge.tail_size = no_data ? sizeof kEmptyPacket : 0;
  if (parts.cut_part >= 0 && parts.cut_part_data < 0) {
    c.bridge.end = parts.cut_part;
    c.bridge.tail = kEndMarker;
    c.bridge.tail_size = sizeof kEndMarker;
  } else if (parts.cut_part >= 0) {
    const int64_t held = end - parts.cut_part + (no_data ? sizeof kEmptyPacket : 0);
    c.bridge.length_at = parts.cut_part + 6;  // after the marker, the segment's length and the tile's index
    for (int i = 0; i < 4; ++i) c.bridge.length[i] = static_cast<uint8_t>(held >> (24 - 8 * i));
    c.bridge.tail = no_data ? kEmptyPacketAndEnd : kEndMarker;
    c.bridge.tail_size = no_data ? sizeof kEmptyPacketAndEnd : sizeof kEndMarker;
  }
  // The library stops at a tile-part header it refuses: data holding one
  // are decoded only up to it, a decoding spared. So are data whole to
  // their end that it refused after delivering tiles: decoded again as
  // they stand, it would refuse them again.
  const bool malformed = parts.malformed_part > parts.first_part;
  const bool cut = parts.cut || parts.cut_part >= 0;
  if (!malformed && (cut || DeliveredEnd(parts, delivered) <= 0) && DecodeLeniently(c)) {
    c.decoded_tiles = DecodedTiles(c.code_stream, c.decoder->report);
    for (size_t t = 0; t < c.decoded_tiles.size() && t < delivered.size(); ++t)
      c.decoded_tiles[t] = c.decoded_tiles[t] || delivered[t];
    return true;
  }
  c.bridge.length_at = -1;
  c.bridge.tail = kEndMarker;
  c.bridge.tail_size = sizeof kEndMarker;
  if (malformed) {
    c.bridge.end = parts.malformed_part;
    if (DecodeLeniently(c)) {
      c.decoded_tiles = DecodedTiles(c.code_stream, c.decoder->report);
      for (size_t t = 0; t < c.decoded_tiles.size() && t < parts.whole.size(); ++t)
        c.whole_tiles[t] = c.decoded_tiles[t] && parts.whole[t];
      return true;
    }
  }
  const int64_t delivered_end = DeliveredEnd(parts, delivered);
  if (delivered_end <= 0) return c.Refuse(c.damage);
  c.bridge.end = delivered_end;
  if (!DecodeLeniently(c)) return c.Refuse(c.damage);
  c.decoded_tiles = delivered;
  return true;
}

// Decodes the picture's data, three times at most; false when nothing can
// be shown. Damage is pixels lost, told by what the library decodes: data it
// refuses, or tiles it never met. Its warnings are not damage: they come
// with pictures whose every pixel decodes (a marker it expected before some
// packets, a termination check, a tile-part count one too low).
bool DecodePicture(TReadContext& c) {
  if (DecodeData(*c.decoder)) return true;
  return DecodeAsFarAsTheDataGo(c);
}

// The library decodes the tiles it meets and leaves the others blank.
void FindMissingTiles(TReadContext& c) {
  if (c.damage.Given()) return;
  const TTileParts& parts = c.TileParts();
  const auto missing = std::count(parts.whole.begin(), parts.whole.end(), false);
  if (missing == 0) return;
  c.damage = parts.cut        ? J2000Reason(TJ2000Reason::DataCut)
             : missing == 1 ? J2000Reason(TJ2000Reason::TileMissing, c.code_stream.tiles)
                            : J2000Reason(TJ2000Reason::TilesMissing, missing, c.code_stream.tiles);
  c.whole_tiles = parts.whole;
  c.decoded_tiles = DecodedTiles(c.code_stream, c.decoder->report);
}

// Appends bytes [From, To) of Stream to Out.
void AppendBytes(TStream* Stream, int64_t From, int64_t To, std::vector<uint8_t>& Out) {
  if (To <= From) return;
  const size_t at = Out.size();
  Out.resize(at + static_cast<size_t>(To - From));
  Stream->SetPosition(From);
  const int64_t got = Stream->Read(Out.data() + at, To - From);
  Out.resize(at + static_cast<size_t>(std::max<int64_t>(got, 0)));
}

// Tile Tile as the decoder read it from data that end at End: its place on
// the reference grid, the main header, and its parts' headers and data in
// the order of their indices, up to the first part lost before its turn or
// cut inside its header, or whose end is not known for its own: one not
// followed by another part or the end marker (a length damaged, or bytes
// lost inside it), or cut where the data go on to an end marker (a block
// lost inside it, not the data's end).
formats::TJ2000TileData GatherTile(TStream* Source, const TCodeStream& C, int64_t FirstPart, int64_t End, int64_t Tile) {
  const formats::TStreamPositionGuard keep(Source);
  TIEBufferedReadStream walk(Source, kWalkBufferBytes);
  TStream* Stream = &walk;
  const int64_t size = Stream->Size();
  const bool end_marked = size >= 2 && ReadAt(Stream, size - 2, 2).U16() == kEOC;
  formats::TJ2000TileData t;
  const int64_t column = Tile % C.tw, row = Tile / C.tw;
  t.x0 = std::max(C.tx0 + column * C.tdx, C.x0);
  t.y0 = std::max(C.ty0 + row * C.tdy, C.y0);
  t.x1 = std::min(C.tx0 + (column + 1) * C.tdx, C.x1);
  t.y1 = std::min(C.ty0 + (row + 1) * C.tdy, C.y1);
  t.steps = C.steps;
  AppendBytes(Stream, C.at + 2, FirstPart, t.main_header);
  uint32_t next_index = 0;
  for (int64_t pos = FirstPart; pos >= 0 && pos + 12 <= End;) {
    formats::TByteReader sot = ReadAt(Stream, pos, 12);
    const uint16_t marker = sot.U16();
    sot.Skip(2);
    const uint16_t tile = sot.U16();
    const int64_t length = sot.U32();
    const uint8_t index = sot.U8();
    if (sot.Failed() || marker != kSOT || (length != 0 && length < 14)) break;
    const int64_t claimed = length == 0 ? End : pos + length;
    const int64_t part_end = std::min(claimed, End);
    if (claimed > End ? End < size || end_marked
                      : claimed < End && claimed + 2 <= size && ReadAt(Stream, claimed, 2).U16() != kSOT &&
                            ReadAt(Stream, claimed, 2).U16() != kEOC)
      break;
    if (tile == Tile) {
      const int64_t data = TilePartData(Stream, pos, part_end);
      if (index != next_index++ || data < 0) break;
      AppendBytes(Stream, pos + 12, data - 2, t.tile_headers);
      AppendBytes(Stream, data, part_end, t.packets);
      t.part_ends.push_back(static_cast<int64_t>(t.packets.size()));
    }
    if (length == 0) break;
    pos += length;
  }
  return t;
}

// Tiles of one row followed packet by packet.
constexpr size_t kMaxTilesFollowed = 4;

// The rows from the top that are the file's own: those whole tiles cover,
// then, where the data end early, in the first row of tiles not all whole,
// those above the first row
// a packet lost from one of its decoded tiles reaches (each tile's own as
// far as its packets go: in an order by position its first packets hold
// the top of the tile whole).
int32_t RowsHeld(TReadContext& c) {
  const TCodeStream& cs = c.code_stream;
  const int32_t rows = RowsOfTiles(cs, c.whole_tiles);
  const auto tiles = static_cast<size_t>(cs.tiles);
  // Only data that end early lose the packets after a place; data damaged
  // inside (bytes changed or lost, a part's length wrong) may have changed
  // any packet the walk reads as whole, and the library's refusal does not
  // tell where.
  if (!(c.damage == J2000Reason(TJ2000Reason::DataCut))) return rows;
  if (rows >= cs.height || cs.tw <= 0 || cs.tdy <= 0 || c.whole_tiles.size() < tiles ||
      c.decoded_tiles.size() < tiles)
    return rows;
  const int64_t tile_row = (cs.y0 + rows - cs.ty0) / cs.tdy;
  if (tile_row >= cs.th) return rows;
  const TTileParts& parts = c.TileParts();
  // The row's tiles that lost packets; each is followed through all parts
  // of the data, so a few only (a cut leaves one).
  std::vector<int64_t> lost;
  for (int64_t column = 0; column < cs.tw; ++column) {
    const auto tile = static_cast<size_t>(tile_row * cs.tw + column);
    if (c.whole_tiles[tile]) continue;
    if (!c.decoded_tiles[tile] || parts.first_part < 0 || lost.size() >= kMaxTilesFollowed) return rows;
    lost.push_back(static_cast<int64_t>(tile));
  }
  int64_t held = std::min(cs.ty0 + (tile_row + 1) * cs.tdy, cs.y1);
  for (const int64_t tile : lost) {
    const formats::TJ2000TileData data = GatherTile(c.stream, cs, parts.first_part, OwnEnd(c.bridge), tile);
    bool every_packet = false;
    const int64_t first = formats::J2000FirstRowOfLostPackets(data, &every_packet);
    // A tile that lost data, yet whose every packet the walk reads whole,
    // was misread: bytes before the cut were changed too.
    if (first < 0 || every_packet) return rows;
    held = std::min(held, first);
  }
  return static_cast<int32_t>(std::clamp<int64_t>(held - cs.y0, rows, cs.height));
}

// The decoded picture's rows as the bitmap's: the colours through the
// layout, each component through its own sampling grid, and the opacity.
struct TRowConverter {
  explicit TRowConverter(const TLayout& L) : layout(L) {}
  const TLayout& layout;
  std::vector<TChannel> channels;
  TChannel opacity;
  bool mono = false;
  bool direct_rgb = false;  // DirectRGB(), once the channels are made
  TIEBitmap* bitmap = nullptr;
  TIEBitmap* alpha = nullptr;
  int32_t width = 0;
  const TYCbCrTables& tables = YCC();

  TRGB Colour(const uint8_t* Samples) const {
    switch (layout.space) {
      case TColourSpace::Grey:
        return MakeRGBTriple(Samples[0], Samples[0], Samples[0]);
      case TColourSpace::RGB:
        return MakeRGBTriple(Samples[0], Samples[1], Samples[2]);
      case TColourSpace::CMYK:  // 0 is no ink; the conversion takes 255 for none
        return CMYKToRGB(TCMYK{static_cast<uint8_t>(255 - Samples[0]), static_cast<uint8_t>(255 - Samples[1]),
                               static_cast<uint8_t>(255 - Samples[2]), static_cast<uint8_t>(255 - Samples[3])});
      case TColourSpace::YCbCr: {  // luma, blue and red chroma
        const int32_t luma = Samples[0];
        return MakeRGBTriple(ClampToByte(luma + tables.r[Samples[2]]),
                             ClampToByte(luma + tables.gcb[Samples[1]] + tables.gcr[Samples[2]]),
                             ClampToByte(luma + tables.b[Samples[1]]));
      }
      case TColourSpace::Other:
        break;
    }
    return TRGB{};
  }

  void MonoRow(int32_t Y, uint8_t* Row) const {
    std::memset(Row, 0, static_cast<size_t>((width + 7) / 8));
    const TChannel& grey = channels[0];
    const int64_t at = grey.rows[static_cast<size_t>(Y)];
    for (int32_t x = 0; x < width; ++x)
      if (grey.At(at, grey.columns[static_cast<size_t>(x)])) Row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  }

  // Red, green and blue of eight bits, each a sample for every pixel (the
  // common picture): only clamped, without the column maps and the colour
  // space's choice for every pixel, which took ten times as long.
  bool DirectRGB() const {
    return layout.space == TColourSpace::RGB && layout.used == 3 &&
           std::all_of(channels.begin(), channels.end(), [](const TChannel& c) { return c.direct; });
  }
  void DirectRGBRow(int32_t Y, uint8_t* Row) const {
    const auto y = static_cast<size_t>(Y);
    const OPJ_INT32* r = channels[0].data + channels[0].rows[y];
    const OPJ_INT32* g = channels[1].data + channels[1].rows[y];
    const OPJ_INT32* b = channels[2].data + channels[2].rows[y];
    auto* pixels = reinterpret_cast<TRGB*>(Row);
    for (int32_t x = 0; x < width; ++x) pixels[x] = MakeRGBTriple(ClampToByte(r[x]), ClampToByte(g[x]), ClampToByte(b[x]));
  }

  void ColourRow(int32_t Y, uint8_t* Row) const {
    if (direct_rgb) return DirectRGBRow(Y, Row);
    auto* pixels = reinterpret_cast<TRGB*>(Row);
    for (int32_t x = 0; x < width; ++x) {
      uint8_t samples[4];
      for (int32_t k = 0; k < layout.used; ++k) {
        const TChannel& channel = channels[static_cast<size_t>(k)];
        samples[k] = channel.At(channel.rows[static_cast<size_t>(Y)], channel.columns[static_cast<size_t>(x)]);
      }
      pixels[x] = Colour(samples);
    }
  }

  // Rows [Y0, Y1).
  void Rows(int32_t Y0, int32_t Y1) const {
    for (int32_t y = Y0; y < Y1; ++y) {
      uint8_t* row = bitmap->GetScanline(y);
      if (mono)
        MonoRow(y, row);
      else
        ColourRow(y, row);
      if (alpha) {
        uint8_t* a = alpha->GetScanline(y);
        const int64_t at = opacity.rows[static_cast<size_t>(y)];
        for (int32_t x = 0; x < width; ++x) a[x] = opacity.At(at, opacity.columns[static_cast<size_t>(x)]);
      }
    }
  }
};

// Where the library decoded on threads, the rows are converted on the pool
// too, a stretch of about a megapixel at a time: progress is told and an
// abort seen between stretches, on this thread. Rows in memory only: a row
// of a picture in a temporary file is mapped one at a time.
void ConvertRows(TReadContext& c, const TRowConverter& Converter) {
  const int32_t width = c.params->Width, height = c.params->Height;
  const bool split = PictureThreads(int64_t{width} * height) > 1 && c.bitmap->Location() == ieMemory &&
                     (!Converter.alpha || Converter.alpha->Location() == ieMemory);
  const int32_t stretch = split ? std::max<int32_t>(16, static_cast<int32_t>((int64_t{1} << 20) / width)) : 1;
  c.progress->Per1 = 100.0 / height;
  for (int32_t y = 0; y < height; y += stretch) {
    const int32_t end = std::min(height, y + stretch);
    if (split)
      TThreadPool::Shared().ParallelFor(end - y, 8, [&](int64_t First, int64_t Last) {
        Converter.Rows(y + static_cast<int32_t>(First), y + static_cast<int32_t>(Last));
      });
    else
      Converter.Rows(y, end);
    c.progress->Report(end - 1);
    if (c.progress->IsAborting()) break;
  }
  c.bitmap->UnmapRows();
  if (Converter.alpha) {
    Converter.alpha->UnmapRows();
    SyncAlphaFull(Converter.alpha);
  }
}

// Allocates the bitmap (and its alpha channel) and fills it from the
// decoded image; false when it cannot be allocated. An opacity component
// that did not decode leaves the picture opaque.
bool ShowPicture(TReadContext& c, const opj_image_t* Image, const TLayout& Layout) {
  const int32_t width = c.params->Width, height = c.params->Height;
  const bool alpha = Layout.alpha >= 0 && ComponentDecoded(Image->comps[Layout.alpha]);
  TRowConverter converter(Layout);
  converter.mono = Layout.space == TColourSpace::Grey && Image->comps[Layout.comps[0]].prec == 1 && !alpha;
  converter.bitmap = c.bitmap;
  converter.width = width;
  try {
    c.bitmap->Allocate(width, height, converter.mono ? ieMono1 : ieRGB24);
    // Every row is written below: no fill first.
    if (alpha) converter.alpha = c.bitmap->AllocateAlphaChannel();
  } catch (const std::exception&) {
    return c.Refuse(IEReasonOfException(std::current_exception(), /*Writing=*/false));
  }
  for (int32_t k = 0; k < Layout.used; ++k)
    converter.channels.push_back(MakeChannel(Image, Layout.comps[static_cast<size_t>(k)], width, height));
  if (alpha) converter.opacity = MakeChannel(Image, static_cast<uint32_t>(Layout.alpha), width, height);
  converter.direct_rgb = !converter.mono && converter.DirectRGB();
  ConvertRows(c, converter);
  return true;
}

}  // namespace

void ReadJ2000Stream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                     TIOProgressRec& Progress, bool ParamsOnly) {
  TReadContext c(Stream, Bitmap, &Params, &Progress, ParamsOnly);
  if (!ReadSizeMarker(c)) return;
  OfferEndMarker(c);
  if (!OpenFirstDecoder(c)) return;
  if (ParamsOnly && !c.jp2) return ReadHeaderParams(c);
  if (!DecodePicture(c)) return;
  FindMissingTiles(c);
  TImagePtr image = std::move(c.decoder->image);
  c.decoder.reset();
  const TLayout layout = ChooseLayout(image.get(), c.jp2, c.code_stream.enumcs);
  if (layout.space == TColourSpace::Other)
    return Progress.Refuse(layout.refusal);
  if (!DecodedWhole(image.get(), layout))
    return Progress.Refuse(c.damage.Given() ? c.damage : J2000Reason(TJ2000Reason::ComponentsNotDecoded));
  FillParams(Params, image.get(), layout);
  if (!ParamsOnly && !ShowPicture(c, image.get(), layout)) return;
  if (!c.damage.Given()) return;
  Progress.Refuse(c.damage);
  if (ParamsOnly) return;
  Params.ValidRows = std::min(RowsHeld(c), Params.Height);
  // A row some decoded tile crosses shows what the library gave of it.
  Params.DecodedRows =
      std::clamp(RowsOfTiles(c.code_stream, c.decoded_tiles, /*AnyOfRow=*/true), Params.ValidRows, Params.Height);
}

namespace {

// Whether every pixel of an alpha channel is 255: such a picture is written
// without its alpha, as one that has none.
bool IsOpaque(TIEBitmap* Alpha) {
  bool opaque = true;
  for (int32_t y = 0; y < Alpha->Height() && opaque; ++y) {
    const uint8_t* a = Alpha->GetScanline(y);
    for (int32_t x = 0; x < Alpha->Width() && opaque; ++x) opaque = a[x] == 255;
  }
  Alpha->UnmapRows();
  return opaque;
}

// The writer; OneBit false writes a 1-bit picture as 8-bit grey.
void WriteJ2000At(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress,
                  int32_t Format, bool OneBit) {
  const int32_t width = Bitmap->Width(), height = Bitmap->Height();
  const TIEPixelFormat format = Bitmap->PixelFormat();
  if (width <= 0 || height <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  if (format != ieRGB24 && format != ieMono1)
    return Progress.Refuse(IECommonReason(TIECommonReason::PixelFormatNotWritten, Format == ieJ2000J2K ? ieftJ2K : ieftJP2));
  if (!Opj().ready) return Progress.Refuse(J2000Reason(TJ2000Reason::LibraryMissing));
  // A 1-bit picture is written as one grey bit, any other with the 8 bits
  // its samples hold: the record's bits tell what the picture was loaded
  // from (4 for a 16-colour palette, 5 for RGB555, 1 for two colours),
  // and samples cut to them lose the colours. The record is left as the
  // caller set it: a later save of the picture in another format reads its
  // depth and would take what this one wrote for the picture's own.
  // The alpha of a picture that has any goes as one more component, of 8
  // bits, that the JP2 file's channel definitions call opacity (a code
  // stream's readers take the component after the colours as alpha). A
  // two-colour picture with alpha is written as grey, which holds it.
  TIEBitmap* alpha = Bitmap->HasAlphaChannel() ? Bitmap->GetAlphaChannel() : nullptr;
  if (alpha && IsOpaque(alpha)) alpha = nullptr;
  const bool mono = format == ieMono1 && !alpha && OneBit;
  const bool grey = format == ieMono1 || Params.J2000ColorSpace == 0;
  const int32_t prec = mono ? 1 : 8;
  const int64_t max = (int64_t{1} << prec) - 1;
  const uint32_t colours = grey ? 1 : 3;
  const uint32_t comps = colours + (alpha ? 1 : 0);

  opj_image_cmptparm_t cp[4];
  std::memset(cp, 0, sizeof cp);
  for (auto& c : cp) {
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(width);
    c.h = static_cast<OPJ_UINT32>(height);
    c.prec = static_cast<OPJ_UINT32>(prec);
    c.sgnd = 0;
  }
  TImagePtr image(Opj().image_create(comps, cp, grey ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
  // The library's image is its allocation.
  if (!image) return Progress.Refuse(IECommonReason(TIECommonReason::OutOfMemory));
  image->x0 = image->y0 = 0;
  image->x1 = static_cast<OPJ_UINT32>(width);
  image->y1 = static_cast<OPJ_UINT32>(height);
  // The library writes the channel definitions for one component marked so.
  if (alpha) image->comps[colours].alpha = 1;

  // Samples scale 0..255 to 0..max; in integers, so that 8 and 16 bits keep
  // every value exactly (v x 255 / 255 in floating point can fall short).
  Progress.Per1 = 100.0 / height;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = Bitmap->GetScanline(y);
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width);
    if (format == ieMono1) {
      // One grey bit, or 0 and 255 beside an alpha.
      const OPJ_INT32 white = mono ? 1 : 255;
      OPJ_INT32* g = image->comps[0].data + at;
      for (int32_t x = 0; x < width; ++x) g[x] = (row[x >> 3] >> (7 - (x & 7)) & 1) * white;
    } else {
      const auto* px = reinterpret_cast<const TRGB*>(row);
      if (grey) {
        OPJ_INT32* g = image->comps[0].data + at;
        for (int32_t x = 0; x < width; ++x)
          g[x] = static_cast<OPJ_INT32>(RGBToGrayLevel(px[x]) * max / 255);
      } else {
        OPJ_INT32 *r = image->comps[0].data + at, *gr = image->comps[1].data + at,
                  *b = image->comps[2].data + at;
        for (int32_t x = 0; x < width; ++x) {
          r[x] = static_cast<OPJ_INT32>(px[x].r * max / 255);
          gr[x] = static_cast<OPJ_INT32>(px[x].g * max / 255);
          b[x] = static_cast<OPJ_INT32>(px[x].b * max / 255);
        }
      }
    }
    if (alpha) {
      const uint8_t* a = alpha->GetScanline(y);
      OPJ_INT32* o = image->comps[colours].data + at;
      for (int32_t x = 0; x < width; ++x) o[x] = a[x];
    }
    Progress.Report(y);
    if (Progress.IsAborting()) {
      Bitmap->UnmapRows();
      if (alpha) alpha->UnmapRows();
      return;
    }
  }
  Bitmap->UnmapRows();
  if (alpha) alpha->UnmapRows();

  opj_cparameters_t ep;
  Opj().set_default_encoder_parameters(&ep);
  // One quality layer; the reversible wavelet, cut to the asked size when
  // the rate is a fraction (the library takes the inverse: a ratio).
  ep.tcp_numlayers = 1;
  ep.cp_disto_alloc = 1;
  const double rate = Params.J2000Rate;
  ep.tcp_rates[0] = rate > 0 && rate < 1 ? static_cast<float>(1.0 / rate) : 0.0f;
  ep.irreversible = 0;
  ep.prog_order = Params.J2000ProgressionOrder == 1 ? OPJ_RLCP : OPJ_LRCP;
  ep.tcp_mct = colours == 3 ? 1 : 0;
  int32_t levels = 1;
  while (levels < kMaxResolutions && (std::min(width, height) >> levels) > 0) ++levels;
  ep.numresolution = levels;

  TLibraryReport report;
  TCodecPtr codec(Opj().create_compress(Format == ieJ2000J2K ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
  if (!codec) return Progress.Refuse(IECommonReason(TIECommonReason::OutOfMemory));
  SetHandlers(codec.get(), &report);
  const int64_t start = Stream->Position();
  TStreamBridge bridge{Stream, start};
  TStreamPtr stream = OpenBridge(bridge, false);
  if (!stream || !Opj().setup_encoder(codec.get(), &ep, image.get()) ||
      !Opj().start_compress(codec.get(), image.get(), stream.get()) ||
      !Opj().encode(codec.get(), stream.get()) || !Opj().end_compress(codec.get(), stream.get()) ||
      report.error) {
    // The library sizes a tile's output by its samples' bits, which one
    // bit a sample of a busy picture overruns: such a picture is written
    // as grey levels of 8 bits, which hold it as exactly.
    stream.reset();
    if (Progress.IsAborting()) return;
    if (!mono) return Progress.Refuse(J2000Reason(TJ2000Reason::EncodeFailed));
    Stream->SetPosition(start);
    WriteJ2000At(Stream, Bitmap, Params, Progress, Format, false);
    if (!Progress.IsAborting() && Stream->Size() > Stream->Position()) Stream->SetSize(Stream->Position());
    return;
  }
  // The library writes through a buffer: the last bytes leave with the
  // stream.
  stream.reset();
}

}  // namespace

void WriteJ2000Stream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                      TIOProgressRec& Progress, int32_t Format) {
  WriteJ2000At(Stream, Bitmap, Params, Progress, Format, true);
}

// ---- the formats in the input/output component

namespace {

using R = TJ2000Reason;
// Most of the data's faults are told as "The file's data are damaged (...)",
// the words every reader's damage has.
constexpr TIEReasonWords kJ2000Words[] = {
    {R::LibraryMissing, "SReasonJ2000LibraryMissing",
     "Files of this kind need a library that cannot be used here (%4:s)."},
    {R::CodeStreamMissing, "SReasonJ2000CodeStreamMissing", "The file's data are damaged (its code stream is missing)."},
    {R::EncodeFailed, "SReasonJ2000EncodeFailed", "The JPEG-2000 library could not code the picture."},
    {R::NoSizeMarker, "SReasonJ2000NoSizeMarker",
     "The file's data are damaged (its code stream does not begin with its size marker)."},
    {R::SizeMarkerCut, "SReasonJ2000SizeMarkerCut", "The file's data are damaged (the data end inside its size marker)."},
    {R::ComponentCount, "SReasonJ2000ComponentCount",
     "The file's data are damaged (its size marker lists %0:d components)."},
    {R::NoPixels, "SReasonJ2000NoPixels", "The file's data are damaged (its size marker gives the picture no pixels)."},
    {R::NoTileSize, "SReasonJ2000NoTileSize", "The file's data are damaged (its size marker gives the tiles no size)."},
    {R::FirstTileBeside, "SReasonJ2000FirstTileBeside",
     "The file's data are damaged (its size marker puts the first tile beside the picture)."},
    {R::NoSamplingStep, "SReasonJ2000NoSamplingStep",
     "The file's data are damaged (its size marker gives a component no sampling step)."},
    {R::TooManyTiles, "SReasonJ2000TooManyTiles",
     "The file's data are damaged (its size marker divides the picture into %0:d x %1:d tiles, more than the %2:d a "
     "code stream may have)."},
    {R::TilesBeyondData, "SReasonJ2000TilesBeyondData",
     "The file's data are damaged (its size marker divides the picture into %0:d tiles, more than its data hold)."},
    {R::TileGridTooLarge, "SReasonJ2000TileGridTooLarge",
     "The file divides its picture into %0:d tiles, which need %1:d MB before a pixel is decoded, more than its "
     "%2:d KB of data justify: it is too large to open."},
    {R::Undecodable, "SReasonJ2000Undecodable", "The file's data are damaged (its code stream cannot be decoded)."},
    {R::DataCut, "SReasonJ2000DataCut",
     "The file's data are damaged (the data end before the picture is complete)."},
    {R::NoStartMarker, "SReasonJ2000NoStartMarker",
     "The file's data are damaged (its code stream does not begin with its start marker)."},
    {R::SizeMarkerMalformed, "SReasonJ2000SizeMarkerMalformed",
     "The file's data are damaged (its size marker is malformed)."},
    {R::ComponentPrecision, "SReasonJ2000ComponentPrecision",
     "The file's data are damaged (its size marker gives a component more bits than a code stream may have)."},
    {R::ComponentStep, "SReasonJ2000ComponentStep",
     "The file's data are damaged (its size marker gives a component a sampling step no code stream has)."},
    {R::ImageHeaderBox, "SReasonJ2000ImageHeaderBox",
     "The file's data are damaged (the image header box of its JP2 file is malformed)."},
    {R::NoSuchComponent, "SReasonJ2000NoSuchComponent",
     "The file's data are damaged (it names a colour component the picture does not have)."},
    {R::MainHeaderLacksMarker, "SReasonJ2000MainHeaderLacksMarker",
     "The file's data are damaged (its main header lacks a marker every code stream has)."},
    {R::TilePartHeader, "SReasonJ2000TilePartHeader",
     "The file's data are damaged (the header of one of its tile-parts is malformed)."},
    {R::CodingParameters, "SReasonJ2000CodingParameters",
     "The file's data are damaged (its coding parameters hold values the format does not allow)."},
    {R::BoxMalformed, "SReasonJ2000BoxMalformed", "The file's data are damaged (a box of its JP2 file is malformed)."},
    {R::MarkerSegment, "SReasonJ2000MarkerSegment",
     "The file's data are damaged (a marker segment of its code stream is malformed)."},
    {R::CorruptData, "SReasonJ2000CorruptData", "The file's data are damaged (its coded data are corrupt)."},
    {R::ComponentsNotDecoded, "SReasonJ2000ComponentsNotDecoded",
     "The file's data are damaged (its colour components did not decode)."},
    {R::TileMissing, "SReasonJ2000TileMissing", "The file's data are damaged (1 of its %0:d tiles is missing)."},
    {R::TilesMissing, "SReasonJ2000TilesMissing",
     "The file's data are damaged (%0:d of its %1:d tiles are missing)."},
    {R::UnreadSpace, "SReasonJ2000UnreadSpace",
     "The JPEG-2000 file's colours are in the %4:s colour space, which this program does not read."},
    {R::OtherSpace, "SReasonJ2000OtherSpace",
     "The JPEG-2000 file's colours are in a colour space this program does not read."},
    {R::TooFewComponents, "SReasonJ2000TooFewComponents",
     "The JPEG-2000 file's colours are %4:s, which take %0:d components, but it holds only %1:d."},
};

}  // namespace

TIEReason J2000Reason(TJ2000Reason Reason, int64_t First, int64_t Second, int64_t Third) {
  return IEReason(ieftJ2K, Reason, First, Second, Third);
}

std::string J2000ReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  // The words a reason names: the library, a colour space.
  std::string words;
  if (Reason.Code == static_cast<int32_t>(R::LibraryMissing)) words = kOpenJpegLibrary;
  if (Reason.Code == static_cast<int32_t>(R::UnreadSpace) && Reason.Numbers[0] >= 0 && Reason.Numbers[0] <= INT32_MAX)
    if (const char* name = UnreadSpaceName(static_cast<int32_t>(Reason.Numbers[0]))) words = name;
  if (Reason.Code == static_cast<int32_t>(R::TooFewComponents) && Reason.Numbers[2] >= 0 &&
      Reason.Numbers[2] < static_cast<int64_t>(TColourSpace::Other))
    words = SpaceWords(static_cast<TColourSpace>(Reason.Numbers[2]));
  return IEWordReason(kJ2000Words, Reason, Language, {words});
}

namespace {

void ReadForComponent(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                      TIOProgressRec& Progress, std::unique_ptr<TIEMask>&) {
  ReadJ2000Stream(Stream, Bitmap, Params, Progress, ParamsOnly);
}

TIEFormatHandler J2000Handler(int32_t TypeId) {
  TIEFormatHandler h;
  h.TypeId = TypeId;
  h.Read = ReadForComponent;
  h.ReasonText = J2000ReasonText;
  h.ReasonWords = kJ2000Words;
  h.AbortBeforeOpen = true;
  h.TellsViewDpi = 2;
  h.SaveFormats = PixelFormatBit(ieRGB24) | PixelFormatBit(ieMono1);
  return h;
}

}  // namespace

TIEFormatHandler JP2FormatHandler() {
  TIEFormatHandler h = J2000Handler(ieftJP2);
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    WriteJ2000Stream(Stream, Bitmap, Params, Progress, ieJ2000JP2);
  };
  h.Test = IsJP2Stream;
  // After the JPEG test, before the code-stream test.
  h.DetectOrder = 150;
  return h;
}

TIEFormatHandler J2KFormatHandler() {
  TIEFormatHandler h = J2000Handler(ieftJ2K);
  h.Write = [](TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, TIOProgressRec& Progress) {
    WriteJ2000Stream(Stream, Bitmap, Params, Progress, ieJ2000J2K);
  };
  h.Test = IsJ2KStream;
  // Before the video test.
  h.DetectOrder = 160;
  return h;
}
