// Every reason a reader gives, each with a small file that gives it: the
// load is refused with that reason as a value (its words are the format's
// one text function's, and the translations' business). A reason of a
// table that no case here shows is named by the last test, whose count of
// them only goes down.
#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "AviTestSupport.h"
#include "JpegDamageCases.h"
#include "JpegLibrarySupport.h"
#include "SilentFormat.h"
#include "TiffTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/AVI.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/GIF.h"
#include "imaging/io/formats/ICO.h"
#include "imaging/io/formats/J2000.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/Metafile.h"
#include "imaging/io/formats/PCX.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/io/formats/RawPixels.h"
#include "imaging/io/formats/TGA.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/raw/CameraRAW.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/ByteOrder.h"
#include "rtl/TObject.h"
#include "rtl/TStream.h"
#include "tests/platform/LoopbackHttpServer.h"
#include "tests/support/FileFaults.h"
#include "tests/support/ScratchDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Returns the characters of T followed by Pad bytes of 0x40. Text("", 64) is 64 bytes of that one
// value, which the cases use as data no reader takes for its own.
Bytes Text(const std::string& t, size_t pad = 0) {
  Bytes b(t.begin(), t.end());
  b.resize(b.size() + pad, 0x40);
  return b;
}

// A bitmap file: its file header (unless Bare), an information header of
// HeaderSize bytes with the fields given, and Pixels bytes of 0x55.
Bytes Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t header_size = 40, size_t pixels = 256,
             bool bare = false) {
  // With Bare set, the 14-byte file header is left out and the information header comes first; the
  // reader refuses that as NoFileHeader.
  Bytes b;
  if (!bare) {
    b = {'B', 'M'};
    // The size field counts both headers and the pixels, 14 + 40 + 256 = 310 bytes by default.
    // With no palette the pixel offset points right after the headers, at 54.
    AppendLE32(b, static_cast<uint32_t>(14 + header_size + pixels));
    AppendLE32(b, 0);
    AppendLE32(b, 14 + header_size);
  }
  // The first 20 bytes of the information header: its own size, width, height, one plane, the
  // depth and the compression code, each little-endian. Negative sides go in as their
  // two's-complement bits through the unsigned cast.
  AppendLE32(b, header_size);
  AppendLE32(b, static_cast<uint32_t>(w));
  AppendLE32(b, static_cast<uint32_t>(h));
  AppendLE16(b, 1);
  AppendLE16(b, bits);
  AppendLE32(b, compression);
  // A header shorter than the fields above ends inside them.
  if (header_size > 20) b.resize(b.size() + (header_size - 20), 0);
  // The pixel count is what the size field already claimed. So large sides with few pixel bytes
  // give a file whose size agrees with its header but not with its rows.
  b.resize(b.size() + pixels, 0x55);
  return b;
}

// A bitmap of 4 x 2 pixels of 8 bits, of two colours, whose run-length
// codes are Codes.
Bytes RunLengthBitmap(const Bytes& Codes) {
  // Compression 1 is 8-bit runs, as the case "24-bit bitmap of 8-bit runs" shows. No pixel bytes
  // are made here, so the codes can follow the palette. The size field at byte 2 still says 54,
  // the two headers alone.
  Bytes b = Bitmap(4, 2, 8, 1, 40, 0);
  // Byte 10 is the low byte of the pixel offset, here 14 + 40 + 8 = 62.
  b[10] = 14 + 40 + 8;  // the pixels after the palette
  // Byte 46 is 14 + 32, the low byte of the information header's colour count field.
  b[46] = 2;            // two colours
  // Two palette entries of four bytes each (blue, green, red and a zero): black, then white.
  b.insert(b.end(), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0});
  // The codes follow as given. The size field stays at 54 unless a case rewrites it.
  b.insert(b.end(), Codes.begin(), Codes.end());
  return b;
}

// A PCX file's 128-byte header, then Data bytes of 0x00.
Bytes Pcx(uint8_t encoding, uint8_t bits, uint8_t planes, uint16_t xmax, uint16_t ymax, uint16_t line,
          size_t data = 256) {
  // The maker byte 10, version 5, the encoding and the bits a pixel per plane. Then come the
  // window's left, top, right and bottom edges and two resolutions of 72.
  Bytes b = {10, 5, encoding, bits};
  AppendLE16(b, 0);
  AppendLE16(b, 0);
  AppendLE16(b, xmax);
  AppendLE16(b, ymax);
  AppendLE16(b, 72);
  AppendLE16(b, 72);
  // Padding to 65 puts the plane count at byte 65 and the bytes a line at 66. With the left and
  // top edges at 0, the picture is Xmax + 1 pixels wide and Ymax + 1 rows high.
  b.resize(65, 0);
  b.push_back(planes);
  AppendLE16(b, line);
  // The header is filled out to 128 bytes, then Data zero bytes follow. Since they are zeros, no
  // palette marker is among them, which the PaletteMissing case counts on.
  b.resize(128 + data, 0);
  return b;
}

// An icon file of one image whose bitmap header gives the size and depth.
Bytes Icon(int32_t w, int32_t h, uint16_t bits, uint8_t entry_colours = 0, uint16_t entry_bits = 0) {
  // A directory of one entry (reserved 0, type 1, count 1), then a 16-byte entry. The entry's
  // width and height bytes keep only the low 8 bits of W and H.
  Bytes b;
  AppendLE16(b, 0);
  AppendLE16(b, 1);
  AppendLE16(b, 1);
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(h));
  b.push_back(entry_colours);
  b.push_back(0);
  AppendLE16(b, 1);
  AppendLE16(b, entry_bits);
  // The entry claims 40 + 512 bytes at offset 22, just past the 6-byte directory and the 16-byte
  // entry, where the bitmap header below starts.
  AppendLE32(b, 40 + 512);
  AppendLE32(b, 22);
  AppendLE32(b, 40);
  AppendLE32(b, static_cast<uint32_t>(w));
  // The bitmap header gives twice the height, an icon's image holding its colour rows and its
  // mask. The NoSize case's numbers (0, 16) show the reason reporting H, not 2H.
  AppendLE32(b, static_cast<uint32_t>(2 * h));
  AppendLE16(b, 1);
  AppendLE16(b, bits);
  // Zeros pad the resource to the length the entry claims. No compression field is written, so it
  // stays 0.
  b.resize(22 + 40 + 512, 0);
  return b;
}

// A GIF file of a 4 x 4 screen and one image of the size given.
Bytes Gif(uint16_t w, uint16_t h, const Bytes& data) {
  // The header and a 4 x 4 logical screen. The image's own size is given separately and may differ
  // from it.
  Bytes b = Text("GIF89a");
  AppendLE16(b, 4);
  AppendLE16(b, 4);
  b.insert(b.end(), {0x80, 0, 0});  // a global table of two colours
  // Black, then white: indexes 0 and 1 exist, so index 2 is past the table, as the IndexPastTable
  // case uses.
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  // An image descriptor: the separator, left and top 0, the size, then a zero flag byte, so there
  // is no local colour table and no interlacing.
  b.push_back(',');
  AppendLE16(b, 0);
  AppendLE16(b, 0);
  AppendLE16(b, w);
  AppendLE16(b, h);
  b.push_back(0);
  // Data starts with the LZW minimum code size, then length-prefixed sub-blocks ending in a 0
  // byte. With a minimum of 2, the clear code is 4, the end code 5, and codes start at 3 bits.
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(';');
  return b;
}

// A true-colour Targa file's header giving the size W x H, and 64 bytes.
Bytes Tga(uint16_t W, uint16_t H) {
  // An 18-byte header: no ID field, no colour map, type 2, a zeroed map specification and origin,
  // then the sides at bytes 12 to 15. Cases change the map type at byte 1, the type at byte 2 and
  // the depth at byte 16.
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  AppendLE16(b, W);
  AppendLE16(b, H);
  // Depth 24 and a zero descriptor byte. The 64 zero bytes after them are more than the 48 that 4
  // x 4 pixels of 3 bytes need.
  b.insert(b.end(), {24, 0});
  b.resize(b.size() + 64, 0);
  return b;
}

// A 32 x 32 baseline JPEG file the program writes, and the position of
// its frame header.
// A 32 x 32 colour picture the program writes as a file of Type.
Bytes Saved(int32_t Type, const std::function<void(TIOParamsVals&)>& Adjust = nullptr) {
  // Each call builds a fresh component and fills it with bytes that depend on x and y. Adjust may
  // then change the save parameters, and the call returns what SaveToStream wrote.
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(32, 32, ieRGB24);
  for (int32_t y = 0; y < 32; ++y)
    for (int32_t x = 0; x < 32 * 3; ++x) io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 7 + y * 13);
  if (Adjust) Adjust(*io->Params());
  TMemoryStream out;
  io->SaveToStream(&out, Type);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return Bytes(b, b + out.Size());
}
// Cases take marker positions from one Jpeg() call and patch another. That holds only while the
// writer gives the same bytes on every call.
Bytes Jpeg() {
  return Saved(ieftJPEG);
}
Bytes ProgressiveJpeg() {
  return Saved(ieftJPEG, [](TIOParamsVals& p) { p.JpegProgressive = 1; });
}
// The same picture coded by the JPEG library with a restart marker after
// every block row's first MCU.
Bytes RestartJpeg() {
  // Built through the JPEG library directly, with restart_interval set before compression, so the
  // stream holds restart markers the program's own writer is not asked for.
  Bytes pixels(32 * 32 * 3);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  return jpeg_support::Compress(32, 32, 3, pixels.data(), 32 * 3, 90,
                                [](jpeg_compress_struct& c) { c.restart_interval = 1; });
}
// Removes N bytes at At; At + N must not pass the end.
Bytes Erased(Bytes b, size_t At, size_t N) {
  b.erase(b.begin() + static_cast<std::ptrdiff_t>(At), b.begin() + static_cast<std::ptrdiff_t>(At + N));
  return b;
}
// Inserts Values before byte At, moving the rest back.
Bytes Inserted(Bytes b, size_t At, const Bytes& Values) {
  b.insert(b.begin() + static_cast<std::ptrdiff_t>(At), Values.begin(), Values.end());
  return b;
}
// Overwrites bytes from At on and keeps the size; the values must fit inside B.
Bytes With(Bytes b, size_t At, const Bytes& Values) {
  std::copy(Values.begin(), Values.end(), b.begin() + static_cast<std::ptrdiff_t>(At));
  return b;
}
// A segment's length is the big-endian word after the marker, counting itself but not the marker.
// A segment at 100 whose length reads 17 ends at 100 + 2 + 17 = 119.
size_t SegmentEnd(const Bytes& b, size_t At) {
  return At + 2 + (size_t{b[At + 2]} << 8 | b[At + 3]);
}
// The position of the first 0xFF followed by M, or B's size when there is none. A case always gets
// the earliest occurrence.
size_t Marker(const Bytes& b, uint8_t M) {
  for (size_t i = 0; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == M) return i;
  return b.size();
}
// Values are copied over a fresh Jpeg() at At, the caller having taken At from another Jpeg()
// call.
Bytes JpegWith(size_t At, std::vector<uint8_t> Values) {
  Bytes b = Jpeg();
  std::copy(Values.begin(), Values.end(), b.begin() + static_cast<std::ptrdiff_t>(At));
  return b;
}

// A one-page TIFF of 4 x 4 grey bytes (16 of 0x55 in one strip), the
// entries Changes give put in place of the usual ones or beside them.
Bytes Tiff(std::vector<tifftest::Entry> Changes, uint32_t Spp = 1, Bytes Data = {}) {
  // With no Data given, each sample gets 16 bytes of 0x55, a 4 x 4 page. Data's size is what
  // StripPage is given, so a shorter Data changes it too.
  if (Data.empty()) Data.assign(16 * Spp, 0x55);
  std::vector<tifftest::Entry> e = tifftest::StripPage(4, 4, 8, Spp, 1, static_cast<uint32_t>(Data.size()));
  // Each change replaces the entry of its tag or goes before the first entry of a higher tag. The
  // list thus stays in ascending tag order as long as StripPage's was, and a tag changed twice
  // keeps the later change.
  for (const tifftest::Entry& c : Changes) {
    auto at = std::find_if(e.begin(), e.end(), [&c](const tifftest::Entry& x) { return x.tag >= c.tag; });
    if (at != e.end() && at->tag == c.tag)
      *at = c;
    else
      e.insert(at, c);
  }
  tifftest::Builder b;
  b.AddPage({e, Data});
  return b.Bytes();
}

// Appends the low N bytes of V, most significant first: PutBE(b, 0x0102, 2) appends 01 02.
void PutBE(Bytes& b, uint32_t v, int n) {
  for (int k = n - 1; k >= 0; --k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// A PNG file of the chunks given, after its signature: type, data, and
// whether the checksum is the chunk's.
struct Chunk {
  std::string type;
  Bytes data;
  // False writes the bitwise complement of the right checksum, which can never match it.
  bool sound = true;
};
Bytes Png(const std::vector<Chunk>& Chunks) {
  // The 8-byte PNG signature, then each chunk as its length, type, data and checksum.
  Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const Chunk& c : Chunks) {
    // The length counts the data only, not the type or the checksum.
    PutBE(b, static_cast<uint32_t>(c.data.size()), 4);
    Bytes body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    b.insert(b.end(), body.begin(), body.end());
    // The checksum is zlib's CRC-32 over the type and data, without the length.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    PutBE(b, c.sound ? crc : ~crc, 4);
  }
  return b;
}
// A header chunk of 4 x 4 pixels of the depth and colour type given.
Bytes Ihdr(uint8_t Depth, uint8_t ColourType) {
  // 13 bytes: width 4 and height 4 as big-endian words, the depth and colour type, then
  // compression, filter method and interlace, all 0.
  Bytes d;
  PutBE(d, 4, 4);
  PutBE(d, 4, 4);
  d.insert(d.end(), {Depth, ColourType, 0, 0, 0});
  return d;
}
// Image data of Rows rows of 4 grey bytes, filtered by Filter.
Bytes Idat(size_t Rows = 4, uint8_t Filter = 0) {
  // Each row is a filter-type byte and 4 zero samples, 5 bytes. Idat(2) gives 10 bytes, two rows
  // short of the 4-row header.
  Bytes rows(Rows * 5, 0);
  for (size_t r = 0; r < Rows; ++r) rows[r * 5] = Filter;
  // The 64 spare bytes leave room for zlib's overhead on these short inputs; out is then cut to
  // what compress wrote.
  Bytes out(64 + Rows * 5);
  uLongf n = out.size();
  compress(out.data(), &n, rows.data(), rows.size());
  out.resize(n);
  return out;
}

// A JPEG-2000 code stream's start and size marker: a picture of W x H from
// its origin (X0, Y0), tiles of TW x TH from (TX0, TY0), components of the
// sampling steps Steps (8-bit each).
Bytes J2k(uint32_t W, uint32_t H, uint32_t TW, uint32_t TH, std::vector<std::pair<uint8_t, uint8_t>> Steps,
          uint32_t X0 = 0, uint32_t TX0 = 0) {
  // The start marker 0xFF4F, then the size marker 0xFF51 and its length, 38 plus 3 a component: 41
  // for one.
  Bytes b = {0xFF, 0x4F, 0xFF, 0x51};
  PutBE(b, static_cast<uint32_t>(38 + 3 * Steps.size()), 2);
  PutBE(b, 0, 2);
  // The picture's right and bottom edges, its origin, the tile sides and the tile grid's origin,
  // as 4-byte words. A TX0 past X0, as J2k(8, 4, 4, 4, ..., 0, 2) gives, puts the first tile right
  // of the picture's left edge.
  for (uint32_t v : {W, H, X0, 0u, TW, TH, TX0, 0u}) PutBE(b, v, 4);
  PutBE(b, static_cast<uint32_t>(Steps.size()), 2);
  // Each component is 7, an 8-bit unsigned depth, then its horizontal and vertical sampling steps.
  // A step of 0 is what NoSamplingStep refuses.
  for (const auto& [dx, dy] : Steps) b.insert(b.end(), {7, dx, dy});
  // 64 zero bytes stand for the rest of the stream; the small-tiles case cuts them off again.
  b.resize(b.size() + 64, 0);
  return b;
}

// Sets the name a reason carries, such as a chunk type, and returns the reason so a case can
// compare it whole.
TIEReason Named(TIEReason Reason, const std::string& Name) {
  IESetReasonName(Reason, Name);
  return Reason;
}

// The reason of a load that did not give the whole picture (refused, or
// damaged from a row on); none for a sound one.
TIEReason ReasonOf(const TImagoIO& Io) {
  // A sound load gives an empty reason, so a case expecting a refusal fails against a whole load.
  // A refused or damaged load gives the reason recorded with its verdict.
  const TIELoadOutcome& o = Io.LoadOutcome();
  return o.Verdict == TIELoadVerdict::Sound ? TIEReason() : o.Reason;
}

// ieftUnknown lets LoadFromStream find the format from the bytes; any other type forces that
// format's reader.
TIEReason Loaded(const Bytes& file, int32_t type) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
  if (type == ieftUnknown)
    io->LoadFromStream(&stream);
  else
    io->LoadFromStreamOfType(&stream, type);
  return ReasonOf(*io);
}

// A file on disk, for the formats read from a file only.
std::string OnDisk(const test_files::TScratchDir& Dir, const std::string& Name, const Bytes& File) {
  // The ofstream is a temporary, closed at the end of the statement, so the bytes are on disk
  // before the path is returned.
  const std::string path = Dir.Path(Name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(File.data()), static_cast<std::streamsize>(File.size()));
  return path;
}

Bytes Fixture(const std::string& Name) {
  // Fixtures are read from the source tree. A file that does not open gives no bytes, and its case
  // then meets whatever an empty stream gives.
  std::ifstream in(std::string(NOBRIVO_SOURCE_DIR) + "/tests/imaging/io/fixtures/j2000/" + Name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The reasons no case below shows, each with why: what the machine, not
// the file, decides, and what the libraries or the reader's own checks
// leave no file to bring about. Every other reason has its case.
struct Unshown {
  // The format whose table holds the reason, or kIECommonReasons for the shared table.
  int32_t format;
  // The reason's code within that table.
  int32_t code;
  // Why no case shows it, printed when the last test fails on its row.
  const char* cause;
};
template <typename E>
constexpr Unshown Without(int32_t Format, E Code, const char* Cause) {
  return {Format, static_cast<int32_t>(Code), Cause};
}
// The last test fails for a row here that gets a case, or whose format has no table, so an entry
// must leave once a case shows its reason.
const Unshown kUnshown[] = {
    Without(kIECommonReasons, TIECommonReason::ClaimTooLargeForMachine,
            "the machine's free memory and disk decide: a claim past any machine's is past what a "
            "file's data hold"),
    Without(ieftTIFF, TTiffReason::LibraryMissing, "the machine lacks the library, whatever the file"),
    Without(ieftPNG, TPngReason::LibraryMissing, "the machine lacks the library, whatever the file"),
    Without(ieftJ2K, TJ2000Reason::LibraryMissing, "the machine lacks the library, whatever the file"),
    Without(ieftRAW, TRawReason::OutOfMemory, "the machine's memory fails an allocation the claim checks let through"),
    Without(ieftJPEG, TJpegReason::Structure,
            "the library's errors no stream raises past the checks before it (a stream of no start "
            "marker shows no JPEG)"),
    Without(ieftPNG, TPngReason::TooMuchImageData,
            "the library raises it as a benign error, which a read takes as a warning"),
    Without(ieftPNG, TPngReason::ChunkBroken, "the library's chunk errors a read meets are benign ones or named above"),
    Without(ieftPNG, TPngReason::Structure,
            "no stream found whose error the library words without a chunk or a fault named above"),
    Without(ieftJ2K, TJ2000Reason::NoStartMarker, "the reader's own size-marker check refuses such a stream first"),
    Without(ieftJ2K, TJ2000Reason::ComponentStep,
            "a step is one byte: 0, the only one out of range, the reader refuses first"),
    Without(ieftJ2K, TJ2000Reason::OtherSpace, "the library names no colour space besides those the reader reads"),
    Without(ieftJ2K, TJ2000Reason::Undecodable,
            "no stream found that the library fails without words or in words not known"),
    Without(ieftJ2K, TJ2000Reason::ComponentsNotDecoded,
            "no stream found that the library decodes leaving a component empty"),
    Without(ieftRAW, TRawReason::SensorDataDamaged, "no camera file built yet whose loader raises"),
    Without(kIECommonReasons, TIECommonReason::ReadOnlyDisk,
            "a disk mounted read-only, which a test brings about only with privileges (IESystemReasons' table "
            "test gives its error number)"),
    Without(kIECommonReasons, TIECommonReason::QuotaFull,
            "a disk of quotas, which a test brings about only with privileges (the table test gives its number)"),
    Without(kIECommonReasons, TIECommonReason::ReadFailed,
            "a disk whose reads fail, which no file brings about (the table test gives an error number)"),
    Without(ieftJPEG, TJpegReason::EncodeFailed,
            "the library's errors no picture the writer hands it raises (its sides are checked before)"),
    Without(ieftJ2K, TJ2000Reason::EncodeFailed, "the library codes every picture the writer hands it"),
    Without(ieftTIFF, TTiffReason::ThumbnailTooLarge,
            "only the read of a thumbnail inside another file gives it, which is no load's refusal"),
};

struct Case {
  const char* name;
  // ieftUnknown means the format is found from the bytes.
  int32_t type;
  Bytes file;
  // Compared by == with the reason the load gives.
  TIEReason reason;
};

// The common reasons a file gives in memory.
std::vector<Case> CommonCases() {
  using C = TIECommonReason;
  Bytes gif_of_no_image = Text("GIF89a");
  // A 4 x 4 screen with a zero flag byte, so no global table, background and aspect 0, then the
  // trailer with no image between.
  gif_of_no_image.insert(gif_of_no_image.end(), {4, 0, 4, 0, 0, 0, 0, ';'});
  return {
      // Its file header gives the length of the file before the cut.
      {"bitmap cut inside its pixels", ieftBMP, With(Bitmap(4, 4, 24, 0, 40, 24), 2, {14 + 40 + 48}),
       IECommonReason(C::DataEndsBeforeLastRow)},
      {"GIF of no image", ieftGIF, gif_of_no_image, IECommonReason(C::NoPicture)},
      {"noise of no format named", ieftUnknown, Text("", 64), IECommonReason(C::NotOfAnyFormat)},
      {"PCX of a width below nothing", ieftPCX,
       [] {
         // Encoding 1, 8 bits, one plane, right and bottom edges at 3, lines of 4 bytes. With the
         // left edge moved to 10, the width is 3 - 10 + 1 = -6 and the height 3 - 0 + 1 = 4, the
         // NoSize numbers.
         Bytes b = Pcx(1, 8, 1, 3, 3, 4);
         b[4] = 10;  // the left edge right of the right one
         return b;
       }(),
       PCXReason(TPcxReason::NoSize, -6, 4)},
      // Codes of 3 bits: clear, pixel 0, then 7 where 6 is the next code.
      {"GIF image data of a code that stands for nothing", ieftGIF, Gif(4, 4, Bytes{2, 2, 0xC4, 0x01, 0}),
       GIFReason(TGifReason::UndefinedCode)},
  };
}

// JPEG files, damaged where a user's files are.
std::vector<Case> JpegCases() {
  using R = TJpegReason;
  // The layouts give the positions the cases below damage: data starts (data), scan headers (sos)
  // and restart markers (restarts).
  const Bytes jpeg = Jpeg();
  const jpeg_damage::TLayout layout = jpeg_damage::Layout(jpeg);
  const Bytes progressive = ProgressiveJpeg();
  const jpeg_damage::TLayout scans = jpeg_damage::Layout(progressive);
  const Bytes restarts = RestartJpeg();
  const jpeg_damage::TLayout intervals = jpeg_damage::Layout(restarts);
  // Within the frame header, counting from its marker: the length is at +2, precision at +4,
  // height at +5, width at +7 and the component count at +9. Then come three bytes a component, so
  // the first component's sampling byte is at +11.
  const size_t sof = Marker(jpeg, 0xC0);
  return {
      {"JPEG of codes no table holds", ieftJPEG,
       With(jpeg, layout.data[0] + 8, Bytes{0xFF, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0}), JPEGReason(R::CorruptData)},
      {"progressive JPEG cut in its last scan", ieftJPEG, Bytes(progressive.begin(), progressive.begin() + static_cast<std::ptrdiff_t>(scans.data.back() + 4)),
       JPEGReason(R::LaterPassDamaged, static_cast<int64_t>(scans.sos.size()))},
      {"progressive JPEG without its first scan", ieftJPEG,
       Erased(progressive, scans.sos[0], scans.sos[1] - scans.sos[0]), JPEGReason(R::ScansOutOfOrder)},
      {"JPEG of bytes before a restart marker", ieftJPEG, Inserted(restarts, intervals.restarts[0], Bytes(16, 0x5A)),
       JPEGReason(R::StrayBytes)},
      {"JPEG of a restart marker out of turn", ieftJPEG, With(restarts, intervals.restarts[0] + 1, {0xD5}),
       JPEGReason(R::RestartOutOfTurn)},
      {"JPEG of a marker of no kind", ieftJPEG, Inserted(jpeg, 2, {0xFF, 0x02}), JPEGReason(R::UnknownMarker)},
      {"JPEG of two frame headers", ieftJPEG,
       Inserted(jpeg, sof,
                Bytes(jpeg.begin() + static_cast<std::ptrdiff_t>(sof),
                      jpeg.begin() + static_cast<std::ptrdiff_t>(SegmentEnd(jpeg, sof)))),
       JPEGReason(R::SecondFrame)},
      {"JPEG of two start markers", ieftJPEG, Inserted(jpeg, 2, {0xFF, 0xD8}), JPEGReason(R::MarkerOutOfPlace)},
      {"JPEG of a quantization table numbered 5", ieftJPEG, With(jpeg, Marker(jpeg, 0xDB) + 4, {0x05}),
       JPEGReason(R::BadTables)},
      {"JPEG of a component sampled 0 x 0", ieftJPEG, With(jpeg, sof + 11, {0x00}), JPEGReason(R::BadHeader)},
  };
}

// PNG files the library finds fault with.
std::vector<Case> PngCases() {
  using R = TPngReason;
  // 8-bit grey, colour type 0.
  const Bytes header = Ihdr(8, 0);
  // After the header chunk comes a length of 0x80000000 for a chunk of type IDAT, beyond the 2^31
  // - 1 a PNG chunk may claim. Then 64 zero bytes follow, and no checksum.
  Bytes too_long = Png({{"IHDR", header}});
  too_long.insert(too_long.end(), {0x80, 0, 0, 0, 'I', 'D', 'A', 'T'});
  too_long.resize(too_long.size() + 64, 0);
  return {
      {"PNG without its end chunk", ieftPNG, Png({{"IHDR", header}, {"IDAT", Idat()}}),
       PNGReason(R::EndsBeforeEndChunk)},
      {"PNG of a chunk claiming 2 GB", ieftPNG, too_long, PNGReason(R::ChunkTooLong)},
      {"PNG of rows of filter 5", ieftPNG, Png({{"IHDR", header}, {"IDAT", Idat(4, 5)}, {"IEND", {}}}),
       PNGReason(R::UnknownFilter)},
      {"PNG of two header chunks", ieftPNG, Png({{"IHDR", header}, {"IHDR", header}, {"IDAT", Idat()}, {"IEND", {}}}),
       Named(PNGReason(R::ChunkOutOfPlace), "IHDR")},
      {"PNG of a palette of 5 bytes", ieftPNG,
       Png({{"IHDR", Ihdr(8, 3)}, {"PLTE", {1, 2, 3, 4, 5}}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(R::BadPalette)},
      {"PNG of image data for 2 of its 4 rows", ieftPNG, Png({{"IHDR", header}, {"IDAT", Idat(2)}, {"IEND", {}}}),
       PNGReason(R::ImageDataEndEarly)},
      {"PNG of image data that are no compressed stream", ieftPNG,
       Png({{"IHDR", header}, {"IDAT", {1, 2, 3, 4, 5, 6, 7, 8}}, {"IEND", {}}}), PNGReason(R::CorruptImageData)},
  };
}

// TIFF pages damaged in their data, and old-style JPEG pages.
std::vector<Case> TiffCases() {
  using R = TTiffReason;
  // A zlib stream of the 16 grey bytes. zlib ends its stream with the Adler-32 of the data, so a
  // bit flipped in the last byte leaves the data inflating but failing that check.
  Bytes deflated(64);
  {
    Bytes rows(16, 0x55);
    uLongf n = deflated.size();
    compress(deflated.data(), &n, rows.data(), rows.size());
    deflated.resize(n);
    deflated.back() ^= 1;  // the checksum of the rows
  }
  const Bytes jpeg = Jpeg();
  // A W x W page in one strip of three samples whose data are the whole JPEG file, with
  // compression and photometric both 6. More adds the tags for the JPEG data's offset and length.
  auto old_style = [&jpeg](uint32_t W, std::vector<tifftest::Entry> More) {
    std::vector<tifftest::Entry> e = {{259, 3, {6}}, {262, 3, {6}}, {279, 4, {static_cast<uint32_t>(jpeg.size())}},
                                      {256, 4, {W}}, {257, 4, {W}}, {278, 4, {W}}};
    e.insert(e.end(), More.begin(), More.end());
    return Tiff(e, 3, jpeg);
  };
  // A page of 16 x 16 tiles, Across of them side by side, the page Height
  // rows high.
  auto tiled = [](uint32_t Compression, uint32_t Spp, uint32_t Height, std::vector<uint32_t> Offsets,
                  std::vector<uint32_t> Counts, Bytes Data, std::vector<tifftest::Entry> More = {}) {
    // Two offsets with a height of 16 make the page 32 wide, two tiles side by side; otherwise the
    // page is one tile wide.
    const uint32_t width = Offsets.size() > 1 && Height == 16 ? 32 : 16;
    // Tiles of 16 x 16 at the given offsets and byte counts. Three samples get photometric 6, one
    // sample gets 1.
    std::vector<tifftest::Entry> e = {{256, 4, {width}},
                                      {257, 4, {Height}},
                                      {258, 3, std::vector<uint32_t>(Spp, 8)},
                                      {259, 3, {Compression}},
                                      {262, 3, {Spp == 3 ? 6u : 1u}},
                                      {277, 3, {Spp}},
                                      {322, 4, {16}},
                                      {323, 4, {16}},
                                      {324, 4, Offsets},
                                      {325, 4, Counts}};
    e.insert(e.end(), More.begin(), More.end());
    // More is appended after the base entries, so the list is sorted back into tag order.
    std::sort(e.begin(), e.end(), [](const tifftest::Entry& a, const tifftest::Entry& b) { return a.tag < b.tag; });
    tifftest::Builder b;
    b.AddPage({e, Data});
    return b.Bytes();
  };
  return {
      {"TIFF strip of half its bytes", ieftTIFF, Tiff({{279, 4, {8}}}), TIFFReason(R::DataEndsEarly, 2, 4)},
      {"TIFF strip of LZW codes that are noise", ieftTIFF, Tiff({{259, 3, {5}}}), TIFFReason(R::CodingError, 0, 4)},
      {"TIFF deflate strip of a wrong checksum", ieftTIFF, Tiff({{259, 3, {8}}}, 1, deflated),
       TIFFReason(R::CorruptData, 0, 4, 4)},
      {"TIFF of two strips listed one", ieftTIFF, Tiff({{278, 4, {2}}}), TIFFReason(R::NoStripListed, 2, 4)},
      {"TIFF of 12-bit grey", ieftTIFF, Tiff({{258, 3, {12}}}), TIFFReason(R::UnreadDepth, 12)},
      {"TIFF of two tiles down listed one", ieftTIFF, tiled(1, 1, 32, {0}, {256}, Bytes(256, 0x55)),
       TIFFReason(R::NoTileListed, 16, 32)},
      {"old-style JPEG TIFF of tiles side by side apart from its JPEG data", ieftTIFF,
       tiled(6, 3, 16, {0, static_cast<uint32_t>(jpeg.size())}, {static_cast<uint32_t>(jpeg.size()), 100},
             [&jpeg] {
               // The JPEG file, then the 100 zeros that the second tile's offset and count point
               // at.
               Bytes d = jpeg;
               d.resize(d.size() + 100, 0);
               return d;
             }(),
             {{513, 4, {8}}, {514, 4, {static_cast<uint32_t>(jpeg.size())}}}),
       TIFFReason(R::OldJPEGTilesAcross)},
      {"old-style JPEG TIFF whose JPEG data lie past its end", ieftTIFF, old_style(32, {{513, 4, {1u << 20}}}),
       TIFFReason(R::OldJPEGPastEnd)},
      {"old-style JPEG TIFF of 64 x 64 over a JPEG picture of 32 x 32", ieftTIFF, old_style(64, {}),
       TIFFReason(R::OldJPEGOtherSize, 64, 64, 32, 32)},
  };
}

// JPEG-2000 code streams and JP2 files the library or the reader finds
// fault with.
std::vector<Case> J2000Cases() {
  using R = TJ2000Reason;
  // A code stream and a JP2 file the program writes from one 32 x 32 picture; the cases patch them
  // at marker and box positions found in them.
  const Bytes j2k = Saved(ieftJ2K);
  const Bytes jp2 = Saved(ieftJP2);
  // The first occurrence of Type's four bytes, a box's type field. Its length field lies 4 bytes
  // before, and its contents start 4 bytes after.
  auto box = [&jp2](const char* Type) {
    return static_cast<size_t>(std::search(jp2.begin(), jp2.end(), Type, Type + 4) - jp2.begin());
  };
  // The first coding-style and tile-part markers. The tile-part's tile index is the word at +4.
  // The coding style's decomposition count is the byte at +9, so 40 levels give 41 resolutions.
  const size_t cod = Marker(j2k, 0x52), sot = Marker(j2k, 0x90);
  // The colour box gets 12 in the low byte of its enumerated colour space, 10 bytes past the type
  // field, declaring CMYK over the fixture's three components. A fixture without a colour box is
  // left as read.
  Bytes cmyk_of_three = Fixture("esycc.jp2");
  {
    const auto colr = std::search(cmyk_of_three.begin(), cmyk_of_three.end(), "colr", "colr" + 4);
    if (colr != cmyk_of_three.end()) colr[10] = 12;
  }
  // 2048 x 2048 in tiles of 9 x 8 gives 228 across (2048 / 9 rounded up) and 256 down, 58,368
  // tiles. The 64 pad bytes are dropped so the tile-parts follow the size marker directly.
  Bytes small_tiles = J2k(2048, 2048, 9, 8, {{1, 1}});
  small_tiles.resize(small_tiles.size() - 64);
  // One tile-part for each tile: the marker, length 10, the tile index in two bytes, and a part
  // length of 14 covering this 12-byte segment and the start-of-data marker. Then part 0 of 1, and
  // the start of data with no coded bytes.
  for (uint32_t t = 0; t < 228 * 256; ++t) {
    small_tiles.insert(small_tiles.end(), {0xFF, 0x90, 0, 10});
    PutBE(small_tiles, t, 2);
    PutBE(small_tiles, 14, 4);
    small_tiles.insert(small_tiles.end(), {0, 1, 0xFF, 0x93});
  }
  // The end-of-codestream marker closes the stream.
  small_tiles.insert(small_tiles.end(), {0xFF, 0xD9});
  return {
      {"JP2 file without its code stream", ieftJP2, With(jp2, box("jp2c"), Text("xxxx")),
       J2000Reason(R::CodeStreamMissing)},
      {"JP2 file whose code stream's size marker is another", ieftJP2, With(jp2, box("jp2c") + 7, {0x52}),
       J2000Reason(R::NoSizeMarker)},
      {"code stream of 40,000 tiles in 100 bytes", ieftJ2K, J2k(200, 200, 1, 1, {{1, 1}}),
       J2000Reason(R::TilesBeyondData, 40000)},
      {"code stream of 58,368 tiles each with its header", ieftJ2K, small_tiles,
       J2000Reason(R::TileGridTooLarge, 58368, 574, 799)},
      {"code stream of a size marker longer than its fields", ieftJ2K, With(j2k, 5, {static_cast<uint8_t>(j2k[5] + 3)}),
       J2000Reason(R::SizeMarkerMalformed)},
      {"code stream of 128-bit samples", ieftJ2K, With(j2k, 42, {0x7F}), J2000Reason(R::ComponentPrecision)},
      {"JP2 whose image header gives no height", ieftJP2, With(jp2, box("ihdr") + 4, {0, 0, 0, 0}),
       J2000Reason(R::ImageHeaderBox)},
      {"code stream without its coding style", ieftJ2K, Erased(j2k, cod, SegmentEnd(j2k, cod) - cod),
       J2000Reason(R::MainHeaderLacksMarker)},
      {"code stream of a tile-part of tile 200", ieftJ2K, With(j2k, sot + 4, {0, 200}), J2000Reason(R::TilePartHeader)},
      {"code stream of 41 resolutions", ieftJ2K, With(j2k, cod + 9, {40}), J2000Reason(R::CodingParameters)},
      {"JP2 of a colour box of 8 bytes", ieftJP2, With(jp2, box("colr") - 4, {0, 0, 0, 8}),
       J2000Reason(R::BoxMalformed)},
      {"code stream of a comment marker of length 1", ieftJ2K, Inserted(j2k, cod, {0xFF, 0x64, 0, 1}),
       J2000Reason(R::MarkerSegment)},
      {"code stream of noise for coded data", ieftJ2K,
       [&j2k] {
         // Every byte from just after the first start-of-data marker up to the last two, the end
         // marker, becomes 0xFE.
         Bytes b = j2k;
         for (size_t i = Marker(b, 0x93) + 2; i + 2 < b.size(); ++i) b[i] = 0xFE;
         return b;
       }(),
       J2000Reason(R::CorruptData)},
      {"code stream of one tile of four missing", ieftJ2K, Fixture("third_tile_missing.j2k"),
       J2000Reason(R::TileMissing, 4)},
      {"code stream of 193 tiles of 194 missing", ieftJ2K, Fixture("flat_5x12416_193_tiles_missing.j2k"),
       J2000Reason(R::TilesMissing, 193, 194)},
      {"JP2 in CIELab", ieftJP2, Fixture("cielab.jp2"), J2000Reason(R::UnreadSpace, 14)},
      {"code stream cut in its third tile", ieftJ2K, Fixture("cut_in_third_tile.j2k"), J2000Reason(R::DataCut)},
      {"code stream of a quantization for its sixth component", ieftJ2K,
       [&j2k] {
         // The main quantization segment again, for component 5.
         const size_t qcd = Marker(j2k, 0x5C), end = SegmentEnd(j2k, qcd);
         // The new segment's length is the main one's plus one byte for the component index. (end
         // - qcd) is the main length plus 2, so end - qcd - 1 is that length plus 1.
         Bytes qcc = {0xFF, 0x5D};
         PutBE(qcc, static_cast<uint32_t>(end - qcd - 1), 2);
         qcc.push_back(5);
         // The main segment's style and values, from after its marker and length to its end; the
         // new segment is inserted right after the main one.
         qcc.insert(qcc.end(), j2k.begin() + static_cast<std::ptrdiff_t>(qcd + 4),
                    j2k.begin() + static_cast<std::ptrdiff_t>(end));
         return Inserted(j2k, end, qcc);
       }(),
       J2000Reason(R::NoSuchComponent)},
      {"JP2 in CMYK of three components", ieftJP2, cmyk_of_three, J2000Reason(R::TooFewComponents, 4, 3, 3)},
  };
}

// What a reader met where it stopped, told as it met it: a file of no bytes,
// a kind of a format whose coding comes before its depth, a header that
// does not hold together.
std::vector<Case> OneWayOutCases() {
  using C = TIECommonReason;
  // A TIFF page of old-style JPEG data whose stream is noise.
  Bytes noise_jpeg = Tiff({{259, 3, {6}}, {513, 4, {8}}, {514, 4, {16}}});
  return {
      {"file of no bytes named as a bitmap", ieftBMP, Bytes{}, IECommonReason(C::EmptyFile)},
      {"PostScript file loaded", ieftPS, Text("%!PS-Adobe-3.0\n", 16), IECommonReason(C::NoReader, ieftPS)},
      // A bitmap that holds another file gives its pixels no depth: its
      // compression says what they are.
      {"bitmap of no depth holding a JPEG file", ieftBMP, Bitmap(4, 4, 0, 4), BMPReason(TBmpReason::HoldsJPEG)},
      {"bitmap of no depth holding a PNG file", ieftBMP, Bitmap(4, 4, 0, 5), BMPReason(TBmpReason::HoldsPNG)},
      // After an OS/2 header, codes 3 and 4 are that format's own codings.
      {"OS/2 bitmap of 24-bit runs", ieftBMP, Bitmap(4, 4, 24, 4, 64), BMPReason(TBmpReason::OS2RunLength24)},
      {"OS/2 bitmap of Huffman codes", ieftBMP, Bitmap(4, 4, 1, 3, 64), BMPReason(TBmpReason::OS2Huffman)},
      {"bitmap cut inside its file header", ieftBMP, Bytes{'B', 'M', 0x40, 0}, IECommonReason(C::DataEndsEarly)},
      // The signature box (12 bytes) and the file-type box (20) whole, then
      // 8 bytes of the header box: a file cut short, its code stream there
      // or not.
      {"JP2 cut inside its header box", ieftJP2, [] {
         // The first 40 bytes of a JP2 the program wrote.
         const Bytes jp2 = Saved(ieftJP2);
         return Bytes(jp2.begin(), jp2.begin() + 40);
       }(),
       IECommonReason(C::DataEndsEarly)},
      {"Targa of 7-bit pixels", ieftTGA, With(Tga(4, 4), 16, {7}), TGAReason(TTgaReason::ImpossibleDepth, 7)},
      {"Targa of 15-bit pixels", ieftTGA, With(Tga(4, 4), 16, {15}), TGAReason(TTgaReason::Depth, 15)},
      // Colour-mapped pixels (types 1 and 9, 8 bits) with no map announced.
      {"Targa of colour-mapped pixels and map type 0", ieftTGA, With(With(Tga(4, 4), 1, {0, 1}), 16, {8}),
       TGAReason(TTgaReason::MapType, 0)},
      {"Targa of run-length colour-mapped pixels and map type 2", ieftTGA, With(With(Tga(4, 4), 1, {2, 9}), 16, {8}),
       TGAReason(TTgaReason::MapType, 2)},
      // Run lengths: a packet of 6 pixels across rows 0 and 1, then no more.
      {"Targa of a run-length packet across rows, cut", ieftTGA,
       [] {
         // Type 10, with only the 18-byte header kept. Then 0x85: the high bit marks a run and the
         // low bits are the count less one, so 6 pixels of 9, 9, 9 go past row 0's 4 into row 1,
         // and nothing follows.
         Bytes b = With(Tga(4, 4), 2, {10});
         b.resize(18);
         b.insert(b.end(), {0x85, 9, 9, 9});
         return b;
       }(),
       TGAReason(TTgaReason::PacketsAcrossRows)},
      // Plain by its type: a run packet of all 16 pixels, then the end.
      {"Targa of plain type holding run-length packets", ieftTGA,
       [] {
         // Type 2 is left plain, the header cut to 18 bytes, then 0x8F, a run packet of 16 pixels.
         // As plain data, these 4 bytes fall far short of the 48 a 4 x 4 page needs.
         Bytes b = Tga(4, 4);
         b.resize(18);
         b.insert(b.end(), {0x8F, 9, 9, 9});
         return b;
       }(),
       TGAReason(TTgaReason::PlainTypeHoldsPackets)},
      {"TIFF header of no page", ieftTIFF, Bytes{'I', 'I', 42, 0, 0, 0, 0, 0}, TIFFReason(TTiffReason::NoPage)},
      {"TIFF cut inside its header", ieftTIFF, Bytes{'I', 'I', 42, 0, 8}, IECommonReason(C::DataEndsEarly)},
      {"TIFF of samples of three depths", ieftTIFF, Tiff({{258, 3, {8, 4, 8}}}, 3), TIFFReason(TTiffReason::MixedDepths)},
      {"TIFF of tiles no wider than nothing", ieftTIFF,
       Tiff({{322, 4, {0}}, {323, 4, {16}}, {324, 4, {8}}, {325, 4, {16}}}), TIFFReason(TTiffReason::TileSize, 0, 16)},
      {"TIFF of 4-bit inks", ieftTIFF, Tiff({{258, 3, {4, 4, 4, 4}}, {262, 3, {5}}}, 4),
       TIFFReason(TTiffReason::UnreadLayout, 4, 4, 5)},
      // Run lengths by the type: 48 bytes, the plain rows' length, that
      // are no packets of 16 pixels.
      {"Targa of run-length type holding plain rows", ieftTGA,
       [] {
         // The resize shortens the 82 bytes of header and padding to 66, keeping the zeros. Its
         // fill value applies to no byte, so std::fill is what makes the 48 data bytes 9.
         Bytes b = With(Tga(4, 4), 2, {10});
         b.resize(18 + 48, 9);
         std::fill(b.begin() + 18, b.end(), 9);
         return b;
       }(),
       TGAReason(TTgaReason::PacketTypeHoldsPlain)},
      // Run lengths: a packet of row 0, then 60 zeros read as packets of one
      // pixel, 12 of them left after the last row.
      {"Targa of run lengths ending in zeros past its last row", ieftTGA,
       [] {
         // 0x83 runs 4 pixels, row 0. Each zero after it is a raw packet of one pixel, header plus
         // 3 bytes, so 12 packets (48 bytes) fill rows 1 to 3 and 12 bytes remain.
         Bytes b = With(Tga(4, 4), 2, {10});
         b.resize(18);
         b.insert(b.end(), {0x83, 9, 9, 9});
         b.resize(b.size() + 60, 0);
         return b;
       }(),
       TGAReason(TTgaReason::ZeroFilled)},
      // Run lengths: a packet of row 0, then a packet of 16 pixels from row
      // 1 on, 3 of them past the last.
      {"Targa of run lengths past its last pixel", ieftTGA,
       [] {
         // 0x83 runs 4 pixels, row 0; 0x8F is then a run of 16 pixels with fewer than that left in
         // the picture.
         Bytes b = With(Tga(4, 4), 2, {10});
         b.resize(18);
         b.insert(b.end(), {0x83, 9, 9, 9, 0x8F, 7, 7, 7});
         return b;
       }(),
       TGAReason(TTgaReason::PacketPastPicture)},
      // Run lengths: a packet of row 0 and half of row 1, then one of the
      // rest, then a packet more.
      {"Targa of run lengths across rows with data left", ieftTGA,
       [] {
         // 0x85 runs 6 pixels and 0x89 the 10 left to the end of row 3, so the final 0x83 packet
         // has nowhere to go.
         Bytes b = With(Tga(4, 4), 2, {10});
         b.resize(18);
         b.insert(b.end(), {0x85, 9, 9, 9, 0x89, 7, 7, 7, 0x83, 5, 5, 5});
         return b;
       }(),
       TGAReason(TTgaReason::PacketsAcrossRowsLeaveData)},
      {"TIFF of old-style JPEG data of noise", ieftTIFF, noise_jpeg, TIFFReason(TTiffReason::OldJPEGNotJPEG)},
  };
}

// Each call builds every case anew, the files the program writes included.
std::vector<Case> Cases() {
  using C = TIECommonReason;
  // 14 bytes starting with 'BA' and then zeros, followed by a whole bitmap file.
  Bytes array = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes inner = Bitmap(4, 4, 24, 0);
  array.insert(array.end(), inner.begin(), inner.end());
  std::vector<Case> cases = {
      // The reasons any reader gives.
      {"bitmap claiming more than its data hold", ieftBMP, Bitmap(30000, 30000, 24, 0),
       IECommonReason(C::ClaimTooLargeForData, 30000, 30000)},
      {"PCX file cut inside its header", ieftPCX, Bytes{10, 5, 1, 8}, IECommonReason(C::DataEndsEarly)},
      {"icon directory of no image", ieftICO, Bytes{0, 0, 1, 0, 0, 0}, IECommonReason(C::NoPictureData)},
      {"PNG named as an any-map", ieftPXM, Text("\x89PNG\r\n\x1a\n", 64),
       IECommonReason(C::OtherFormat, ieftPNG, ieftPXM)},
      {"noise named as a bitmap", ieftBMP, Text("", 64), IECommonReason(C::NotOfFormat, ieftBMP)},
      // Bitmaps.
      {"OS/2 array of bitmaps", ieftBMP, array, BMPReason(TBmpReason::BitmapArray)},
      {"bitmap without its file header", ieftBMP, Bitmap(4, 4, 24, 0, 40, 256, true),
       BMPReason(TBmpReason::NoFileHeader)},
      {"bitmap of 3-bit pixels", ieftBMP, Bitmap(4, 4, 3, 0), BMPReason(TBmpReason::ImpossibleDepth, 3)},
      {"bitmap of 2-bit pixels", ieftBMP, Bitmap(4, 4, 2, 0), BMPReason(TBmpReason::Depth, 2)},
      {"bitmap of CMYK pixels", ieftBMP, Bitmap(4, 4, 32, 11), BMPReason(TBmpReason::UnreadCompression, 11)},
      {"bitmap holding a JPEG file", ieftBMP, Bitmap(4, 4, 24, 4), BMPReason(TBmpReason::HoldsJPEG)},
      {"bitmap holding a PNG file", ieftBMP, Bitmap(4, 4, 24, 5), BMPReason(TBmpReason::HoldsPNG)},
      {"24-bit bitmap of 8-bit runs", ieftBMP, Bitmap(4, 4, 24, 1), BMPReason(TBmpReason::CompressionDepth, 1, 24)},
      {"bitmap of compression 9", ieftBMP, Bitmap(4, 4, 24, 9), BMPReason(TBmpReason::UnknownCompression, 9)},
      {"bitmap of an 8-byte header", ieftBMP, Bitmap(4, 4, 24, 0, 8), BMPReason(TBmpReason::HeaderTooShort, 8)},
      {"bitmap of a negative width", ieftBMP, Bitmap(-4, 4, 24, 0), BMPReason(TBmpReason::NoSize, -4, 4)},
      {"bitmap of a run-length move past its last row", ieftBMP, RunLengthBitmap({4, 1, 0, 0, 0, 2, 0, 3, 0, 1}),
       BMPReason(TBmpReason::MoveOutOfPicture)},
      {"bitmap of run lengths without their end code", ieftBMP, RunLengthBitmap({4, 1, 0, 0, 4, 0, 0, 0}),
       BMPReason(TBmpReason::RunLengthEndMissing)},
      {"bitmap of run lengths past its last row", ieftBMP, RunLengthBitmap({4, 1, 0, 0, 4, 0, 0, 0, 4, 1, 0, 1}),
       BMPReason(TBmpReason::RunLengthPastLastRow)},
      // No move: a row of 2 pixels of 4, then a whole one.
      {"bitmap of a run-length row ended early", ieftBMP, RunLengthBitmap({2, 1, 0, 0, 4, 1, 0, 0, 0, 1}),
       BMPReason(TBmpReason::RunLengthRowEndsEarly)},
      // An end code in row 1 of 2, then a row's codes the file's size holds.
      {"bitmap of run-length data after its end code", ieftBMP,
       [] {
         // A run and an end of line, then a run and the end code 0, 1, then another run and end of
         // line after it. Rewriting the size field at byte 2 to the real length puts those last
         // codes inside the size the header claims.
         Bytes b = RunLengthBitmap({4, 1, 0, 0, 4, 2, 0, 1, 4, 1, 0, 0});
         StoreLE32(&b[2], static_cast<uint32_t>(b.size()));
         return b;
       }(),
       BMPReason(TBmpReason::RunLengthPastEndCode)},
      // Two rows of 12 bytes, then 40 more.
      {"bitmap of plain pixels past its last row", ieftBMP, Bitmap(4, 2, 24, 0, 40, 64),
       BMPReason(TBmpReason::PixelsPastLastRow)},
      // Four rows of 12 bytes in a file of 24 bytes of pixels, as long as
      // its file header says.
      {"bitmap whole by its size, its rows past its end", ieftBMP, Bitmap(4, 4, 24, 0, 40, 24),
       BMPReason(TBmpReason::RowsPastWholeFile)},
      // Pixels placed at byte 20, inside the information header.
      {"bitmap of a pixel offset inside its headers", ieftBMP, With(Bitmap(4, 4, 24, 0, 40, 64), 10, {20}),
       BMPReason(TBmpReason::PixelOffsetInHeaders)},
      // A header of 44 bytes giving two colours: the palette read after it
      // ends 8 bytes past where the pixels begin, right after the header.
      {"bitmap of a header size that misplaces its palette", ieftBMP, With(Bitmap(4, 2, 8, 0, 44, 24), 46, {2}),
       BMPReason(TBmpReason::HeaderSizeMisplacesColours, 44)},
      // Two rows of four 16-bit pixels after the OS/2 1.x header.
      {"OS/2 bitmap of 16-bit pixels", ieftBMP,
       [] {
         // An OS/2 1.x file with a 12-byte core header of 16-bit fields: the pixel offset is 14 +
         // 12 = 26, and the size is 26 + 16.
         Bytes b = {'B', 'M'};
         AppendLE32(b, 14 + 12 + 16);
         AppendLE32(b, 0);
         AppendLE32(b, 14 + 12);
         AppendLE32(b, 12);
         // Width 4, height 2, one plane, 16 bits. The 16 pixel bytes are 2 rows of 4 pixels of 2
         // bytes.
         for (const uint16_t v : {4, 2, 1, 16}) AppendLE16(b, v);
         b.resize(b.size() + 16, 0x55);
         return b;
       }(),
       BMPReason(TBmpReason::CoreHeaderDepth, 16)},
      // Any-maps.
      {"pixmap of a negative width", ieftPXM, Text("P6\n-5 5\n255\n", 75), PXMReason(TPxmReason::NegativeNumber)},
      {"pixmap of no width", ieftPXM, Text("P6\n0 5\n255\n", 75), PXMReason(TPxmReason::NoSize)},
      {"pixmap of a maximum of 0", ieftPXM, Text("P6\n5 5\n0\n", 75), PXMReason(TPxmReason::Maximum)},
      // Five rows of 15 bytes, then 40 more bytes of no picture.
      {"pixmap of data past its last row", ieftPXM, Text("P6\n5 5\n255\n", 115),
       PXMReason(TPxmReason::PixelsPastLastRow)},
      // PCX files.
      {"PCX of no planes", ieftPCX, Pcx(1, 8, 0, 3, 3, 4), PCXReason(TPcxReason::NoPlanes)},
      {"PCX of no bits", ieftPCX, Pcx(1, 0, 1, 3, 3, 4), PCXReason(TPcxReason::NoBits)},
      {"PCX of one 16-bit plane", ieftPCX, Pcx(1, 16, 1, 3, 3, 8), PCXReason(TPcxReason::LayoutOfOnePlane, 16)},
      {"PCX of five 1-bit planes", ieftPCX, Pcx(1, 1, 5, 3, 3, 2), PCXReason(TPcxReason::LayoutOfOneBit, 5)},
      {"PCX of two 8-bit planes", ieftPCX, Pcx(1, 8, 2, 3, 3, 4), PCXReason(TPcxReason::Layout, 2, 8)},
      {"PCX of encoding 7", ieftPCX, Pcx(7, 8, 1, 3, 3, 4), PCXReason(TPcxReason::UnknownEncoding, 7)},
      {"PCX of lines shorter than its rows", ieftPCX, Pcx(1, 8, 1, 99, 3, 2),
       PCXReason(TPcxReason::LineTooShort, 2, 100, 8)},
      // Room for a palette at the end, but no marker before it.
      {"PCX of 256 colours without the palette's marker", ieftPCX, Pcx(1, 8, 1, 3, 3, 4, 1024),
       PCXReason(TPcxReason::PaletteMissing)},
      // Icons.
      {"icon of no width", ieftICO, Icon(0, 16, 8), ICOReason(TIcoReason::NoSize, 0, 16)},
      {"icon of 2-bit pixels", ieftICO, Icon(16, 16, 2), ICOReason(TIcoReason::Depth, 2)},
      {"icon of no depth anywhere", ieftICO, Icon(16, 16, 0), ICOReason(TIcoReason::NoDepth)},
      // GIF files.
      {"GIF image of no width", ieftGIF, Gif(0, 4, Bytes{2, 2, 0x4C, 0x01, 0}),
       GIFReason(TGifReason::EmptyImage, 0, 4)},
      {"GIF image data of an undefined code first", ieftGIF, Gif(4, 4, Bytes{2, 1, 0x07, 0}),
       GIFReason(TGifReason::NoPixels)},
      // Codes of 3 bits: clear, pixel 0 (the image's one), pixel 1, end.
      {"GIF image data going on past the image's one pixel", ieftGIF, Gif(1, 1, Bytes{2, 2, 0x44, 0x0A, 0}),
       GIFReason(TGifReason::DataPastLastPixel)},
      // Codes of 3 bits: clear, pixel 2 (past the two colours), end.
      {"GIF image data of a colour past its table", ieftGIF, Gif(1, 1, Bytes{2, 2, 0x54, 0x01, 0}),
       GIFReason(TGifReason::IndexPastTable, 2)},
      // The same pixel and the end code in a sub-block of 5 bytes, the file
      // ending 2 bytes short of it (the trailer read as its third).
      {"GIF image data cut after the image's one pixel", ieftGIF, Gif(1, 1, Bytes{2, 5, 0x44, 0x01}),
       GIFReason(TGifReason::DataEndsAfterLastPixel)},
      // JPEG files.
      {"JPEG of 12-bit samples", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 4, {12}),
       JPEGReason(TJpegReason::Precision, 12)},
      {"lossless JPEG", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 1, {0xC3}),
       JPEGReason(TJpegReason::UnsupportedCoding)},
      {"JPEG giving its height after its data", ieftJPEG, JpegWith(Marker(Jpeg(), 0xC0) + 5, {0, 0}),
       JPEGReason(TJpegReason::HeightAfterData)},
      {"JPEG of tables and no picture", ieftJPEG,
       [] {
         // Cut at the frame header and closed with the end marker, so everything before the frame
         // header is all that is left.
         Bytes b = Jpeg();
         b.resize(Marker(b, 0xC0));
         b.insert(b.end(), {0xFF, 0xD9});
         return b;
       }(),
       JPEGReason(TJpegReason::NoPicture)},
      {"JPEG cut after its scan header", ieftJPEG,
       [] {
         // The scan marker and 12 bytes, a scan header's length for three components (6 + 2 a
         // component), so the file ends where the coded data would begin.
         Bytes b = Jpeg();
         b.resize(Marker(b, 0xDA) + 2 + 12);
         return b;
       }(),
       JPEGReason(TJpegReason::DataEndsEarly)},
      {"JPEG without its end marker", ieftJPEG,
       [] {
         // The last two bytes are the end marker.
         Bytes b = Jpeg();
         b.resize(b.size() - 2);
         return b;
       }(),
       JPEGReason(TJpegReason::EndMarkerMissing)},
      {"JPEG of bytes after its picture's data", ieftJPEG,
       [] {
         // 16 bytes of 0x5A go before the end marker, after the coded data.
         Bytes b = Jpeg();
         b.insert(b.end() - 2, 16, 0x5A);
         return b;
       }(),
       JPEGReason(TJpegReason::DataBeyondPicture)},
      // Targa files.
      {"Targa of no width", ieftTGA, Tga(0, 4), TGAReason(TTgaReason::NoSize, 0, 4)},
      {"Targa cut inside its header", ieftTGA, Bytes{0, 0, 2, 0, 0, 0}, IECommonReason(C::DataEndsEarly)},
      // TIFF pages.
      {"TIFF of compression 12345", ieftTIFF, Tiff({{259, 3, {12345}}}),
       TIFFReason(TTiffReason::UnknownCompression, 12345)},
      {"TIFF in LZMA", ieftTIFF, Tiff({{259, 3, {34925}}}), TIFFReason(TTiffReason::UnreadCompression, 34925)},
      {"TIFF of floating-point samples", ieftTIFF, Tiff({{339, 3, {3}}}), TIFFReason(TTiffReason::FloatSamples)},
      {"TIFF of complex samples", ieftTIFF, Tiff({{339, 3, {5}}}), TIFFReason(TTiffReason::ComplexSamples)},
      {"TIFF of 40-bit samples", ieftTIFF, Tiff({{258, 3, {40}}}), TIFFReason(TTiffReason::ImpossibleDepth, 40)},
      {"TIFF of no samples", ieftTIFF, Tiff({{277, 3, {0}}}), TIFFReason(TTiffReason::NoSamples)},
      {"TIFF of 40 samples, two depths listed", ieftTIFF, Tiff({{258, 3, {8, 8}}, {277, 3, {40}}}),
       TIFFReason(TTiffReason::DepthsListedFewer, 40, 2)},
      {"TIFF of 40 samples", ieftTIFF, Tiff({}, 40), TIFFReason(TTiffReason::TooManySamples, 40)},
      {"TIFF palette without its colour map", ieftTIFF, Tiff({{262, 3, {3}}}), TIFFReason(TTiffReason::NoColourMap)},
      {"TIFF of RGB in one sample", ieftTIFF, Tiff({{262, 3, {2}}}), TIFFReason(TTiffReason::TooFewSamples, 1, 3)},
      {"TIFF of ICC Lab", ieftTIFF, Tiff({{262, 3, {9}}}), TIFFReason(TTiffReason::UnreadColourSpace, 9)},
      {"TIFF of photometric 12345", ieftTIFF, Tiff({{262, 3, {12345}}}),
       TIFFReason(TTiffReason::UnknownColourSpace, 12345)},
      {"TIFF of no width", ieftTIFF, Tiff({{256, 4, {0}}}), TIFFReason(TTiffReason::NoPixels, 0, 4)},
      {"TIFF whose strip lies past its end", ieftTIFF, Tiff({{273, 4, {1u << 20}}}),
       TIFFReason(TTiffReason::BlocksPastEnd, 0)},
      {"BigTIFF", ieftTIFF, Bytes{'I', 'I', 43, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       TIFFReason(TTiffReason::BigTIFF)},
      {"TIFF whose directory lies past its end", ieftTIFF, Bytes{'I', 'I', 42, 0, 0, 1, 0, 0, 0, 0, 0, 0},
       TIFFReason(TTiffReason::DirectoryPastEnd)},
      // PNG files.
      {"PNG without its header", ieftPNG, Png({{"IDAT", Idat()}, {"IEND", {}}}), PNGReason(TPngReason::NoHeader)},
      {"PNG of 3-bit grey", ieftPNG, Png({{"IHDR", Ihdr(3, 0)}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::BadHeader)},
      {"PNG palette without its palette", ieftPNG, Png({{"IHDR", Ihdr(8, 3)}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::NoPalette)},
      {"PNG of a critical chunk of no known kind", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0)}, {"ABCD", {1}}, {"IDAT", Idat()}, {"IEND", {}}}),
       Named(PNGReason(TPngReason::UnknownCriticalChunk), "ABCD")},
      {"PNG of a chunk type of a digit", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0)}, {"AB1D", {1}}, {"IDAT", Idat()}, {"IEND", {}}}),
       PNGReason(TPngReason::BrokenChunkType)},
      {"PNG whose header's checksum is wrong", ieftPNG,
       Png({{"IHDR", Ihdr(8, 0), false}, {"IDAT", Idat()}, {"IEND", {}}}),
       Named(PNGReason(TPngReason::ChunkChecksum), "IHDR")},
      // JPEG-2000 code streams.
      {"code stream cut inside its size marker", ieftJ2K, Bytes{0xFF, 0x4F, 0xFF, 0x51, 0, 41, 0, 0, 0, 0},
       J2000Reason(TJ2000Reason::SizeMarkerCut)},
      {"code stream of no component", ieftJ2K, J2k(4, 4, 4, 4, {}), J2000Reason(TJ2000Reason::ComponentCount, 0)},
      {"code stream of no width", ieftJ2K, J2k(0, 4, 4, 4, {{1, 1}}), J2000Reason(TJ2000Reason::NoPixels)},
      {"code stream of tiles of no width", ieftJ2K, J2k(4, 4, 0, 4, {{1, 1}}), J2000Reason(TJ2000Reason::NoTileSize)},
      {"code stream whose first tile starts right of the picture", ieftJ2K, J2k(8, 4, 4, 4, {{1, 1}}, 0, 2),
       J2000Reason(TJ2000Reason::FirstTileBeside)},
      {"code stream of a component of no step", ieftJ2K, J2k(4, 4, 4, 4, {{0, 1}}),
       J2000Reason(TJ2000Reason::NoSamplingStep)},
      {"code stream of a million tiles", ieftJ2K, J2k(1000, 1000, 1, 1, {{1, 1}}),
       J2000Reason(TJ2000Reason::TooManyTiles, 1000, 1000, 65535)},
  };
  // Damage, and what a later reader, a road or the machine decides: each
  // group below adds to the table.
  for (const std::vector<Case>& more :
       {CommonCases(), JpegCases(), PngCases(), TiffCases(), J2000Cases(), OneWayOutCases()})
    cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

// Reasons a load gives on a road of its own: a file read from disk only, a
// format registered later, a claim no machine holds; what a save comes to.
struct RoadCase {
  const char* name;
  // Runs the load or save with the scratch folder and returns its reason; most cases ignore the
  // folder.
  std::function<TIEReason(const test_files::TScratchDir&)> load;
  TIEReason reason;
};

// The clip is written as clip.avi in Dir, overwriting the last case's. Only an open with a
// positive result goes on to load Frame, so otherwise the open's refusal is the reason read.
TIEReason AviOpened(const test_files::TScratchDir& Dir, const Bytes& File, int32_t Frame = 0) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  if (io->OpenAVIFile(OnDisk(Dir, "clip.avi", File)) > 0) io->LoadAVIFrame(Frame);
  return ReasonOf(*io);
}

std::vector<RoadCase> RoadCases() {
  using C = TIECommonReason;
  using A = TAviReason;
  // One 4 x 4 frame of 24-bit pixels, 48 bytes of 0x40.
  const Bytes frame(4 * 4 * 3, 0x40);
  auto avi = [](const char* Handler, uint32_t Compression, uint16_t Bits, int W, int H, std::vector<Bytes> Frames) {
    return avi::VideoAVI(Handler, Compression, Bits, W, H, {}, Frames);
  };
  // A 4 x 4 clip of one frame; asked for frame 2 it gives NoSuchFrame with 2 and the count 1.
  const Bytes sound = avi("DIB ", 0, 24, 4, 4, {frame});
  // A RIFF of form WAVE. Its size field of 60 counts the form type and the 56 pad bytes after it.
  Bytes wave = Text("RIFF");
  AppendLE32(wave, 60);
  const Bytes rest = Text("WAVE", 56);
  wave.insert(wave.end(), rest.begin(), rest.end());
  // An AVI form holding a header list whose main header is 56 zero bytes, and no stream list.
  Bytes no_video = Text("AVI ");
  const Bytes hdrl = avi::List("hdrl", avi::Chunk("avih", Bytes(56, 0)));
  no_video.insert(no_video.end(), hdrl.begin(), hdrl.end());
  no_video = avi::Chunk("RIFF", no_video);
  // 64 bytes of which four are set. Loaded from a .wmf file, it is to be refused as having no
  // size.
  Bytes unsized_wmf(64, 0);
  unsized_wmf[0] = 1;
  unsized_wmf[2] = 9;
  unsized_wmf[5] = 3;
  unsized_wmf[6] = 32;
  // 65500 x 65500 of one grey in 125 bytes, arithmetic-coded.
  const Bytes grey65500 = {
      0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
      0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08, 0x07, 0x07, 0x07, 0x09,
      0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12, 0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F,
      0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20, 0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29,
      0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27, 0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF,
      0xC9, 0x00, 0x0B, 0x08, 0xFF, 0xDC, 0xFF, 0xDC, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xCC, 0x00, 0x06, 0x00, 0x10,
      0x10, 0x05, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x1E, 0xB7, 0x80, 0xFF, 0xD9,
  };
  // The same as a progressive picture, whose coefficients the library keeps.
  const Bytes huge_progressive = With(grey65500, Marker(grey65500, 0xC9) + 1, {0xCA});
  // Each lambda captures its bytes by value, so they outlive this function's locals when the cases
  // run.
  return {
      {"RIFF file of a sound", [wave](const auto& d) { return AviOpened(d, wave); }, AVIReason(A::NotAVI)},
      {"AVI without a video stream", [no_video](const auto& d) { return AviOpened(d, no_video); },
       AVIReason(A::NoVideo)},
      {"AVI of frames 0 pixels wide", [=](const auto& d) { return AviOpened(d, avi("DIB ", 0, 24, 0, 4, {frame})); },
       AVIReason(A::FrameSize, 0, 4)},
      {"AVI of no frame", [=](const auto& d) { return AviOpened(d, avi("DIB ", 0, 24, 4, 4, {})); },
       AVIReason(A::NoFrames)},
      {"AVI asked for its third frame of one", [sound](const auto& d) { return AviOpened(d, sound, 2); },
       AVIReason(A::NoSuchFrame, 2, 1)},
      {"AVI of frames in an unknown coding",
       [=](const auto& d) { return AviOpened(d, avi("abcd", avi::FourCC("abcd"), 24, 4, 4, {frame})); },
       AVIReason(A::Coding)},
      {"AVI of an empty first frame", [=](const auto& d) { return AviOpened(d, avi("DIB ", 0, 24, 4, 4, {{}})); },
       AVIReason(A::FrameMissing)},
      {"AVI of packed frames that draw one bit a pixel",
       [=](const auto& d) { return AviOpened(d, avi("YUY2", avi::FourCC("YUY2"), 1, 4, 4, {frame})); },
       AVIReason(A::FrameFormat)},
      {"AVI of a motion-JPEG frame that is noise",
       [](const auto& d) { return AviOpened(d, avi::MotionJPEGAVI(Text("", 64), 4, 4)); }, AVIReason(A::JPEGFrame)},
      {"metafile of no size",
       [unsized_wmf](const auto& d) {
         // Metafiles are loaded by file name here, so the bytes go to disk first.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->LoadFromFile(OnDisk(d, "unsized.wmf", unsized_wmf));
         return ReasonOf(*io);
       },
       MetafileReason(TMetafileReason::NoSize)},
      {"raw pixels without a picture sized for them",
       [](const auto&) {
         // A fresh component's bitmap has no size, and these bytes give none, so the load is
         // refused for want of one.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         const Bytes data(64, 0);
         TIEMemStream stream(data.data(), static_cast<int64_t>(data.size()));
         io->LoadRawPixelsFromStream(&stream);
         return ReasonOf(*io);
       },
       RawPixelsReason(TRawPixelsReason::NoSize)},
      {"format registered later whose reader raises",
       [](const auto&) {
         // silent is held through the load that names its type id; the bytes are 'SIL' and one
         // 0x40.
         const TSilentFormat silent;
         return Loaded(Text("SIL", 1), TSilentFormat::kTypeId);
       },
       IECommonReason(C::DamagedData)},
      {"arithmetic-coded JPEG of 65500 square in 125 bytes",
       [grey65500](const auto&) { return Loaded(grey65500, ieftJPEG); },
       IECommonReason(C::PictureTooLarge, 65500, 65500, 1)},
      {"arithmetic-coded progressive JPEG of 65500 square",
       [huge_progressive](const auto&) { return Loaded(huge_progressive, ieftJPEG); },
       IECommonReason(C::PictureTooLargeToDecode, 65500, 65500, 20459)},
  };
}

// A 24 x 16 picture (W x H when given) the program saves: what the save came
// to, into a stream of Type or under Name. Before writes into the stream
// ahead of the save.
TIEReason SavedReason(int32_t Type, const std::string& Name = {}, int32_t W = 24, int32_t H = 16,
                      const std::function<void(TImagoIO&, TMemoryStream&)>& Before = nullptr) {
  // A side of 0 leaves the bitmap unallocated, which the save refuses as NothingToSave; otherwise
  // the save gets a W x H page of one colour.
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  if (W > 0 && H > 0) {
    io->IEBitmap()->Allocate(W, H, ieRGB24);
    io->IEBitmap()->Fill(0x336699);
  }
  TMemoryStream out;
  // Before runs first, so whatever it writes into Out lies ahead of the save, at the position it
  // leaves.
  if (Before) Before(*io, out);
  // A save to a file may end in a stream exception; the reason is read from SaveOutcome either
  // way.
  try {
    if (Name.empty())
      io->SaveToStream(&out, Type);
    else
      io->SaveToFile(Name);
  } catch (const EStreamError&) {
  }
  // A Saved verdict gives an empty reason, so a save expected to fail that succeeds shows as a
  // mismatch.
  return io->SaveOutcome().Verdict == TIESaveVerdict::Saved ? TIEReason() : io->SaveOutcome().Reason;
}

// A load by a file's name: what it came to, the file not opening included.
TIEReason LoadedByName(const std::string& Name, const std::function<void(TImagoIO&)>& Before = nullptr) {
  // Before can change the component ahead of the load, such as taking its bitmap away. An
  // exception from a failed open is dropped, and the reason is read as after any load.
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  if (Before) Before(*io);
  try {
    io->LoadFromFile(Name);
  } catch (const EStreamError&) {
  }
  return ReasonOf(*io);
}

// A stream that takes its first Room bytes and no more.
class TShortStream : public TMemoryStream {
 public:
  explicit TShortStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    // Count is cut to the room left past the position, never below 0. With room 10, position 6 and
    // 8 bytes to write, 4 go in; at position 10 or past it, nothing goes in and 0 is returned.
    const int64_t n = std::max<int64_t>(0, std::min(Count, room_ - Position()));
    return n > 0 ? TMemoryStream::Write(Buffer, n) : 0;
  }

 private:
  int64_t room_;
};

// A format registered later whose reader the machine's memory fails.
class TGreedyFormat {
 public:
  // The type id the format is registered and loaded under.
  static constexpr int32_t kTypeId = 0x7A12;
  TGreedyFormat() {
    TIOFormatEntry e;
    e.TypeId = kTypeId;
    e.Description = "Greedy Test";
    e.ExtensionList = "GRD";
    // The reader does nothing but throw std::bad_alloc, which the load is to report as
    // OutOfMemory.
    e.ReadProc = [](TStream*, TIEBitmap*, TIOParamsVals&, bool, TIOProgressRec&) { throw std::bad_alloc(); };
    RegisterFormat(e);
  }
  // Unregisters when the object goes, so the format exists only while a case holds one.
  ~TGreedyFormat() { UnregisterFormat(kTypeId); }
  // Not copyable, so each registration has one matching unregistration.
  TGreedyFormat(const TGreedyFormat&) = delete;
  TGreedyFormat& operator=(const TGreedyFormat&) = delete;
};

// The reasons of a road that meets no reader's data, or of a save: what the
// system says of a file, what a writer says of a picture.
std::vector<RoadCase> SystemCases() {
  using C = TIECommonReason;
  // A whole 4 x 4 24-bit bitmap. The cases that use it fail for reasons outside its bytes: its
  // name, its place or its permissions.
  const Bytes bmp = Bitmap(4, 4, 24, 0);
  return {
      {"file that does not exist", [](const auto& d) { return LoadedByName(d.Path("none.bmp")); },
       IECommonReason(C::FileMissing)},
      {"folder named as a bitmap",
       [](const auto& d) {
         // A folder made under a .bmp name.
         std::filesystem::create_directory(d.Path("folder.bmp"));
         return LoadedByName(d.Path("folder.bmp"));
       },
       IECommonReason(C::IsFolder)},
      {"pipe named as a bitmap",
       [](const auto& d) {
         ::mkfifo(d.Path("pipe.bmp").c_str(), 0600);
         // The named pipe mkfifo made, a file-system entry that is not a regular file.
         return LoadedByName(d.Path("pipe.bmp"));
       },
       IECommonReason(C::NotAFile)},
      {"bitmap nobody may read",
       [bmp](const auto& d) {
         // The file is written, then made unreadable by the guard for as long as it lives, which
         // spans the load.
         const std::string name = OnDisk(d, "locked.bmp", bmp);
         const test_faults::TUnreadableFile locked(name);
         return LoadedByName(name);
       },
       IECommonReason(C::NoReadPermission)},
      {"name of no format read", [bmp](const auto& d) { return LoadedByName(OnDisk(d, "picture.xyz", bmp)); },
       IECommonReason(C::NoFormatOfName)},
      {"load without an image to load into",
       [bmp](const auto& d) {
         // UseIEBitmap(nullptr) leaves the component no image to load into.
         return LoadedByName(OnDisk(d, "picture.bmp", bmp), [](TImagoIO& io) { io.UseIEBitmap(nullptr); });
       },
       IECommonReason(C::NoImage)},
      {"TIFF without its stream header",
       [](const auto&) {
         // With StreamHeaders set, the load looks for a header ahead of the TIFF data, and a plain
         // TIFF has none.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->StreamHeaders = true;
         const Bytes tiff = Tiff({});
         TIEMemStream stream(tiff.data(), static_cast<int64_t>(tiff.size()));
         io->LoadTIFFFromStream(&stream);
         return ReasonOf(*io);
       },
       IECommonReason(C::NoStreamHeader, ieftTIFF)},
      {"TIFF page past the last",
       [](const auto&) {
         // Page index 3 of a one-page TIFF; the reason gives the index asked for and the page
         // count.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->Params()->TiffImageIndex = 3;
         const Bytes tiff = Tiff({});
         TIEMemStream stream(tiff.data(), static_cast<int64_t>(tiff.size()));
         io->LoadFromStreamOfType(&stream, ieftTIFF);
         return ReasonOf(*io);
       },
       TIFFReason(TTiffReason::NoSuchPage, 3, 1)},
      {"DCX page past the last",
       [](const auto&) {
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         // DCX index 1 asks for the second page.
         io->Params()->DcxImageIndex = 1;
         Bytes dcx;
         // A page table: the magic, one page at offset 12, then the 0 that ends the list. The PCX
         // at byte 12 is the only page.
         AppendLE32(dcx, 987654321);  // the DCX magic
         AppendLE32(dcx, 12);
         AppendLE32(dcx, 0);
         const Bytes pcx = Pcx(1, 8, 1, 3, 3, 4);
         dcx.insert(dcx.end(), pcx.begin(), pcx.end());
         TIEMemStream stream(dcx.data(), static_cast<int64_t>(dcx.size()));
         io->LoadFromStreamOfType(&stream, ieftDCX);
         return ReasonOf(*io);
       },
       PCXReason(TPcxReason::NoSuchPage, 1, 1)},
      {"reader the memory fails",
       [](const auto&) {
         // greedy keeps its format registered through the load and unregisters it when it goes.
         const TGreedyFormat greedy;
         return Loaded(Text("GRD", 1), TGreedyFormat::kTypeId);
       },
       IECommonReason(C::OutOfMemory)},
      {"address of no web scheme",
       [](const auto&) {
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         // A scheme that is not a web one is refused.
         io->LoadFromURL("gopher://127.0.0.1/x.bmp");
         return ReasonOf(*io);
       },
       IECommonReason(C::NotAWebAddress)},
      {"web address no server answers",
       [](const auto&) {
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         // Port 1 on the loopback address, where the case expects nothing to answer.
         io->LoadFromURL("http://127.0.0.1:1/x.bmp");
         return ReasonOf(*io);
       },
       IECommonReason(C::WebFailed)},
      {"web address the server has nothing at",
       [](const auto&) {
         // The server answers every request with a 404 and a 4-byte body.
         LoopbackHttpServer server([](const std::string&, int Fd) {
           LoopbackHttpServer::Send(Fd, "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 4\r\n\r\nnone");
         });
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->LoadFromURL(server.URL("/x.bmp"));
         return ReasonOf(*io);
       },
       IECommonReason(C::WebRefused)},
      {"web picture past the cap",
       [](const auto&) {
         LoopbackHttpServer server([](const std::string&, int Fd) {
           // 4096 bytes with no length header, against a MaxURLBytes of 1000.
           LoopbackHttpServer::Send(Fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(4096, 'x'));
         });
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->MaxURLBytes = 1000;
         io->LoadFromURL(server.URL("/x.bmp"));
         return ReasonOf(*io);
       },
       IECommonReason(C::WebTooLarge, 1)},
      // Saves.
      {"save onto a full disk",
       [](const auto&) {
         // The device every write to fails as on a full disk.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         // /dev/full fails every write for lack of space, as a full disk does.
         io->IEBitmap()->Allocate(24, 16, ieRGB24);
         io->SaveBMPToFile("/dev/full");
         return io->SaveOutcome().Reason;
       },
       IECommonReason(C::DiskFull)},
      {"save past the size the system allows",
       [](const auto& d) {
         // disk lives through the save.
         const test_faults::TFullDisk disk(16);
         return SavedReason(ieftBMP, d.Path("small.bmp"));
       },
       IECommonReason(C::FileTooLargeForDisk)},
      {"save into a folder that takes no new file",
       [](const auto& d) {
         // The folder is made, then locked against new files by the guard for as long as the save
         // runs.
         std::filesystem::create_directory(d.Path("locked"));
         const test_faults::TReadOnlyFolder locked(d.Path("locked"));
         return SavedReason(ieftBMP, d.Path("locked/x.bmp"));
       },
       IECommonReason(C::NoWritePermission)},
      {"save into a folder that does not exist",
       [](const auto& d) { return SavedReason(ieftBMP, d.Path("none/x.bmp")); }, IECommonReason(C::FolderMissing)},
      {"save under a name of no format written",
       [](const auto& d) { return SavedReason(ieftBMP, d.Path("x.xyz")); }, IECommonReason(C::NoFormatToSave)},
      {"save as a metafile", [](const auto&) { return SavedReason(ieftWMF); }, IECommonReason(C::NoWriter, ieftWMF)},
      {"save of an empty picture", [](const auto&) { return SavedReason(ieftBMP, {}, 0, 0); },
       IECommonReason(C::NothingToSave)},
      {"GIF of 70000 pixels across", [](const auto&) { return SavedReason(ieftGIF, {}, 70000, 1); },
       IECommonReason(C::PictureTooLargeForFormat, ieftGIF, 70000, 1, 65535)},
      {"Targa of palette indexes",
       [](const auto&) {
         // The writer is called directly with a palette-index bitmap, and the reason it stores
         // through RefusalReason is returned.
         TIEBitmap indexes;
         indexes.Allocate(4, 4, iePalette8);
         TIOParamsVals params(nullptr);
         bool aborted = false;
         TIEReason why;
         TIOProgressRec progress;
         progress.Aborting = &aborted;
         progress.RefusalReason = &why;
         TMemoryStream out;
         WriteTGAStream(&out, &indexes, params, progress, nullptr);
         return why;
       },
       IECommonReason(C::PixelFormatNotWritten, ieftTGA)},
      {"save into a stream that takes 10 bytes",
       [](const auto&) {
         // A 24 x 16 BMP is far longer than 10 bytes, so the stream takes 10 and then takes no
         // more.
         TOwned<TImagoIO> io(new TImagoIO(nullptr));
         io->IEBitmap()->Allocate(24, 16, ieRGB24);
         TShortStream out(10);
         io->SaveToStream(&out, ieftBMP);
         return io->SaveOutcome().Reason;
       },
       IECommonReason(C::WriteFailed)},
      {"JPEG of a marker longer than a segment",
       [](const auto&) {
         return SavedReason(ieftJPEG, {}, 24, 16, [](TImagoIO& io, TMemoryStream&) {
           // 70,000 bytes cannot fit a JPEG segment, whose 16-bit length counts its own two bytes
           // and so allows at most 65,533 bytes of data.
           const Bytes big(70000, 0x41);
           io.Params()->JpegMarkerList.AddMarker(0xE5, big.data(), static_cast<int32_t>(big.size()));
         });
       },
       JPEGReason(TJpegReason::MarkerTooLong)},
      {"page added to data that are no DCX file",
       [](const auto&) {
         // Sixteen bytes of text, with the position put back to 0, so the DCX save meets them as
         // the file it is to add a page to.
         return SavedReason(ieftDCX, {}, 24, 16, [](TImagoIO&, TMemoryStream& out) {
           out.WriteBuffer("not a page table", 16);
           out.SetPosition(0);
         });
       },
       PCXReason(TPcxReason::NotDCXToAddTo)},
      {"page added to a full DCX file",
       [](const auto&) {
         return SavedReason(ieftDCX, {}, 24, 16, [](TImagoIO&, TMemoryStream& out) {
           Bytes table;
           AppendLE32(table, 987654321);  // the DCX magic
           // Each entry points past the magic and 1025 four-byte slots, 4 + 4100 = 4104, where the
           // one PCX starts. The 1024 entries and the closing 0 fill the table.
           const uint32_t page = 4 + 1025 * 4;
           for (int i = 0; i < 1024; ++i) AppendLE32(table, page);
           AppendLE32(table, 0);
           const Bytes pcx = Pcx(1, 8, 1, 3, 3, 4);
           table.insert(table.end(), pcx.begin(), pcx.end());
           out.WriteBuffer(table.data(), static_cast<int64_t>(table.size()));
           out.SetPosition(0);
         });
       },
       PCXReason(TPcxReason::TooManyPages, 1024)},
      {"page inserted into data that are no TIFF file",
       [](const auto&) {
         TIEBitmap page;
         page.Allocate(4, 4, ieRGB24);
         TIOParamsVals params(nullptr);
         bool aborted = false;
         TIEReason why;
         TIOProgressRec progress;
         progress.Aborting = &aborted;
         progress.RefusalReason = &why;
         TMemoryStream out;
         // Eight bytes are written, and the position is left at their end before the insert.
         out.WriteBuffer("MM\0*\0\0\0\x08", 8);
         WriteTIFFStream(&out, /*Insert=*/true, &page, params, progress);
         return why;
       },
       TIFFReason(TTiffReason::NotTIFFToAddTo)},
  };
}

// Spells out a reason's table, code, four numbers and the words IEReasonText gives, for failure
// messages.
std::string Told(const TIEReason& Got) {
  return "format " + std::to_string(Got.Format) + " code " + std::to_string(Got.Code) + " (" +
         std::to_string(Got.Numbers[0]) + ", " + std::to_string(Got.Numbers[1]) + ", " +
         std::to_string(Got.Numbers[2]) + ", " + std::to_string(Got.Numbers[3]) + "): \"" + IEReasonText(Got) + "\"";
}

TEST(ReasonTable, EachCaseGivesItsReason) {
  // Each in-memory case loads its bytes as its type and must give its reason.
  for (const Case& c : Cases()) {
    const TIEReason got = Loaded(c.file, c.type);
    EXPECT_TRUE(got == c.reason) << c.name << ": " << Told(got);
  }
  // One scratch folder serves every road case; the AVI cases share clip.avi, each writing it
  // afresh before opening it.
  const test_files::TScratchDir dir("reason-table");
  std::vector<RoadCase> roads = RoadCases();
  // SystemCases are moved onto the road cases, and each runs once against the same folder.
  for (RoadCase& c : SystemCases()) roads.push_back(std::move(c));
  for (const RoadCase& c : roads) {
    const TIEReason got = c.load(dir);
    EXPECT_TRUE(got == c.reason) << c.name << ": " << Told(got);
  }
}

// Each table's codes (and their variants) are its own, and each has words
// and a translation key of its own.
TEST(ReasonTable, EveryReasonHasWordsAndAKeyOfItsOwn) {
  std::set<std::string> keys;
  // Code and variant pairs must not repeat within a table. keys gathers every table's rows, so a
  // key must not repeat across tables. Each code must give non-empty words through IEReasonText.
  auto check = [&keys](int32_t format, std::span<const TIEReasonWords> table) {
    std::set<std::pair<int32_t, int32_t>> codes;
    for (const TIEReasonWords& row : table) {
      EXPECT_TRUE(codes.insert({row.Code, row.Variant}).second) << row.Key;
      EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
      EXPECT_FALSE(IEReasonText(IEReason(format, row.Code)).empty()) << row.Key;
    }
  };
  for (const auto& [format, table] : ReasonTables()) check(format, table);
  // A floor on the number of keys, so an empty or short list of tables fails here.
  EXPECT_GT(keys.size(), 80u);
}

// Every reason has a case above but those named with their cause, and a
// reason named so has none.
TEST(ReasonTable, EveryReasonHasACaseButThoseNamedWithTheirCause) {
  // A reader of two formats files its table under one of them: the cases
  // are matched to tables, not to file-type ids.
  auto table_of = [](int32_t format) {
    // The common table is looked up directly, not through FindFormatHandler.
    if (format == kIECommonReasons) return IECommonReasonWords().data();
    // A format with no handler gives null, which the check on kUnshown reports.
    const TIEFormatHandler* h = FindFormatHandler(format);
    return h ? h->ReasonWords.data() : nullptr;
  };
  // Reasons are matched by the table's address and code, so type ids sharing one reader's table
  // reach the same rows.
  std::set<std::pair<const TIEReasonWords*, int32_t>> shown;
  for (const Case& c : Cases()) shown.insert({table_of(c.reason.Format), c.reason.Code});
  for (const RoadCase& c : RoadCases()) shown.insert({table_of(c.reason.Format), c.reason.Code});
  for (const RoadCase& c : SystemCases()) shown.insert({table_of(c.reason.Format), c.reason.Code});
  std::set<std::pair<const TIEReasonWords*, int32_t>> unshown;
  for (const Unshown& u : kUnshown) {
    // A kUnshown entry whose format has no table fails here, with its cause as the message.
    EXPECT_TRUE(table_of(u.format)) << u.cause;
    unshown.insert({table_of(u.format), u.code});
  }
  for (const auto& [format, table] : ReasonTables())
    for (const TIEReasonWords& row : table) {
      // Exactly one of the two must hold for each row: it has a case, or it has a place in
      // kUnshown.
      const bool has_case = shown.contains({table.data(), row.Code});
      const bool named = unshown.contains({table.data(), row.Code});
      EXPECT_TRUE(has_case != named) << row.Key
                                     << (has_case ? ": has a case, and is named without one"
                                                  : ": has no case, and is not named without one");
    }
}

}  // namespace
