// The sound samples of the field generator, one or more a reader, each
// written field by field (or, where a coding library writes the file, its
// fields found by walking its structure).
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "HostileFields.h"
#include "HostileLoad.h"
#include "JpegLibrarySupport.h"
#include "RawSeeds.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/GIFLZW.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace hostile {

namespace {

// A small picture of changing colours, written by the system's own writer.
std::vector<uint8_t> Written(int32_t type, int32_t w, int32_t h, const std::function<void(TIOParamsVals&)>& setup = nullptr) {
  // Builds the picture in the system's own reader and writer object and saves it with its encoder,
  // so the bytes are whatever that encoder makes for the type and parameters given; the JPEG-2000
  // samples find their fields afterwards by walking these bytes.
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->IEBitmap()->Allocate(w, h, ieRGB24);
  // Each byte of a row is x * 5 + y * 11 kept to its low eight bits, so neighbouring pixels and
  // rows differ: at x = 10, y = 2 the byte is 72.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w * 3; ++x) io->IEBitmap()->GetScanline(y)[x] = static_cast<uint8_t>(x * 5 + y * 11);
  // The hook, when given, changes the save parameters after the pixels are filled and before
  // SaveToStream reads them.
  if (setup) setup(*io->Params());
  TMemoryStream out;
  io->SaveToStream(&out, type);
  // The encoded file is copied out of the memory stream, which is destroyed when the function
  // returns.
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

std::vector<uint8_t> Ramp(size_t n, uint8_t step = 7) {
  // Byte i is i * step modulo 256, a pattern that repeats from run to run: with the default step
  // 7, byte 40 is 280 - 256 = 24.
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * step);
  return v;
}

// ---- TIFF structures: every entry of every directory (sub-directories
// and the EXIF directory included) with its type, count and value, and the
// first values of short arrays out of line.

void MarkTIFF(TFieldWriter& w, size_t base, const std::string& prefix) {
  // Offsets in the structure are read from Base, the start of the TIFF header, so the same walk
  // serves a bare TIFF (Base 0), a JPEG's EXIF block (Base 12) and a TIFF 48 bytes into a camera
  // file; a header shorter than eight bytes marks nothing.
  const std::vector<uint8_t>& f = w.bytes;
  if (base + 8 > f.size()) return;
  // The byte order comes from the first byte alone: 'M' means big-endian, and any other byte is
  // read as little-endian.
  const bool be = f[base] == 'M';
  const TOrder o = be ? TOrder::kBE : TOrder::kLE;
  auto u16 = [&](size_t at) { return be ? LoadBE16(&f[at]) : LoadLE16(&f[at]); };
  auto u32 = [&](size_t at) { return be ? LoadBE32(&f[at]) : LoadLE32(&f[at]); };
  w.Mark(prefix + "magic", base + 2, 2, o, 43);
  w.Mark(prefix + "first directory", base + 4, 4, o);
  // Directories to visit, as offsets from Base with their names; the list grows while it is
  // walked, as sub-directory entries and next links are found.
  std::vector<std::pair<size_t, std::string>> dirs = {{u32(base + 4), "directory 0"}};
  // At most eight directories are walked, which also ends the walk when a link points back to a
  // directory already seen; a directory whose count would lie past the end is skipped.
  for (size_t d = 0; d < dirs.size() && d < 8; ++d) {
    const size_t at = base + dirs[d].first;
    if (at + 2 > f.size()) continue;
    const std::string name = prefix + dirs[d].second;
    const uint16_t n = u16(at);
    w.Mark(name + " entry count", at, 2, o);
    // Entries are taken only while a whole 12-byte entry lies inside the file, so a count larger
    // than what follows is cut short rather than read past the end.
    for (uint16_t i = 0; i < n && at + 2 + 12 * (i + 1) <= f.size(); ++i) {
      const size_t e = at + 2 + 12 * size_t{i};
      const uint16_t tag = u16(e), type = u16(e + 2);
      const uint32_t count = u32(e + 4);
      const std::string t = name + " tag " + std::to_string(tag);
      w.Mark(t + " type", e + 2, 2, o, 18);
      w.Mark(t + " count", e + 4, 4, o);
      // Size of one value by type: 2 for SHORT, 4 for LONG, 1 for BYTE, ASCII and UNDEFINED, and 0
      // for any other type, such as a RATIONAL or an IFD value, which then always takes the offset
      // branch.
      const int size = type == 3 ? 2 : type == 4 ? 4 : type == 1 || type == 2 || type == 7 ? 1 : 0;
      // Values of four bytes or fewer sit in the entry itself; only shorts and longs are marked
      // there, inline bytes and text are not. The count is widened to 64 bits so a huge count
      // cannot wrap the product back under four.
      if (size && size * uint64_t{count} <= 4) {
        if (size == 2 || size == 4) w.Mark(t + " value", e + 8, size, o);
      } else {
        // Out of line, the entry holds an offset from Base; the first three values behind it are
        // marked too when they are shorts or longs and the whole array lies inside the file.
        w.Mark(t + " offset", e + 8, 4, o);
        const size_t values = base + u32(e + 8);
        if ((size == 2 || size == 4) && values + size * size_t{count} <= f.size())
          for (uint32_t k = 0; k < std::min<uint32_t>(count, 3); ++k)
            w.Mark(t + " [" + std::to_string(k) + "]", values + size * size_t{k}, size, o);
      }
      // Tags 330, 34665 and 0x8825 are followed when they hold one LONG or IFD value; the new
      // directory's name extends its parent's, as in "directory 0 sub 34665".
      if ((tag == 330 || tag == 34665 || tag == 0x8825) && (type == 4 || type == 13) && count == 1)
        dirs.push_back({u32(e + 8), dirs[d].second + " sub " + std::to_string(tag)});
    }
    // The 4-byte link to the next directory follows the last entry; zero ends the chain, any other
    // value queues a directory named by its place in the list.
    const size_t next = at + 2 + 12 * size_t{n};
    if (next + 4 <= f.size()) {
      w.Mark(name + " next", next, 4, o);
      if (u32(next) != 0) dirs.push_back({u32(next), "directory " + std::to_string(dirs.size())});
    }
  }
}

// One directory entry for TIFF(): Values holds its numbers, each written at the width its type
// asks; a RATIONAL (type 5) takes two numbers, numerator then denominator, for each value.
struct TTiffEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};

// A little-endian TIFF of one page: Data at 8, then its entries' values
// out of line, then the directory. Offsets of tags 273 and 324 are into Data.
std::vector<uint8_t> TIFF(std::vector<TTiffEntry> entries, const std::vector<uint8_t>& data) {
  // Bytes 4 to 7 will hold the directory's offset, set once the directory's place is known.
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 0, 0, 0, 0};
  auto put = [&f](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) f.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  f.insert(f.end(), data.begin(), data.end());
  // Entries arrive by value, so shifting the strip and tile offsets past the 8 header bytes
  // changes only this copy: strip offsets {0, 36} become {8, 44}.
  for (TTiffEntry& e : entries)
    if (e.tag == 273 || e.tag == 324)
      for (uint32_t& v : e.values) v += 8;
  // Values that do not fit in four bytes are written first, each at an even offset, and Where
  // keeps each one's place for its entry; it stays 0 for entries stored inline.
  std::vector<uint32_t> where(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    // Width of a value by type: 2 for SHORT, 8 for RATIONAL, 4 for LONG and 1 for anything else.
    const int size = entries[i].type == 3 ? 2 : entries[i].type == 5 ? 8 : entries[i].type == 4 ? 4 : 1;
    if (size * entries[i].values.size() <= 4) continue;
    if (f.size() & 1) f.push_back(0);
    where[i] = static_cast<uint32_t>(f.size());
    // A RATIONAL's two numbers go out as 4 bytes each, making its 8 bytes.
    for (uint32_t v : entries[i].values) put(v, size == 8 ? 4 : size);
  }
  if (f.size() & 1) f.push_back(0);
  // For the strips sample the 72 data bytes end at 80; the bits-per-sample shorts go to 80, the
  // strip offsets to 86, the byte counts to 94, the two resolutions to 102 and 110, and the
  // directory lands at 118.
  const uint32_t dir = static_cast<uint32_t>(f.size());
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(dir >> (8 * i));
  put(static_cast<uint32_t>(entries.size()), 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const TTiffEntry& e = entries[i];
    const int size = e.type == 3 ? 2 : e.type == 5 ? 8 : e.type == 4 ? 4 : 1;
    put(e.tag, 2);
    put(e.type, 2);
    // The count is the number of values, except for a RATIONAL, where it is the number of pairs.
    put(static_cast<uint32_t>(e.type == 5 ? e.values.size() / 2 : e.values.size()), 4);
    // Inline values are packed little-endian at their type's width and padded with zeros to the
    // field's four bytes.
    if (size * e.values.size() <= 4) {
      std::vector<uint8_t> v;
      for (uint32_t x : e.values)
        for (int k = 0; k < size; ++k) v.push_back(static_cast<uint8_t>(x >> (8 * k)));
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      put(where[i], 4);
    }
  }
  // A next link of zero: the file holds one directory.
  put(0, 4);
  return f;
}

// The writer takes over the bytes and MarkTIFF names every directory field in them; a TIFF has no
// checksum, so the sample has no mend.
TSample TIFFSample(const std::string& reader, std::vector<uint8_t> bytes, int32_t type = ieftTIFF, size_t base = 0) {
  TFieldWriter w;
  w.bytes = std::move(bytes);
  MarkTIFF(w, base, "");
  return {reader, type, w.bytes, w.fields, nullptr};
}

// ---- the samples

TSample BMP24() {
  // 5 x 3 at 24 bits: rows of 15 bytes padded to 16.
  TFieldWriter w;
  w.Text("BM");
  // 54 bytes of headers plus the 48 bytes of pixel rows; the pixels offset below is the same 54.
  w.U32("file size", 54 + 48);
  w.U16("reserved 1", 0);
  w.U16("reserved 2", 0);
  w.U32("pixels offset", 54);
  w.U32("info header size", 40, 124);
  w.U32("width", 5);
  w.U32("height", 3);
  w.U16("planes", 1, 1);
  w.U16("bits", 24, 32);
  w.U32("compression", 0, 6);
  w.U32("image size", 48);
  w.U32("x pixels a metre", 2835);
  w.U32("y pixels a metre", 2835);
  w.U32("colours used", 0, 256);
  w.U32("important colours", 0, 256);
  // 48 ramp bytes fill the 3 rows of 16, padding bytes included.
  w.Bytes(Ramp(48));
  return {"BMP 24-bit", ieftBMP, w.bytes, w.fields, nullptr};
}

TSample BMPRLE8() {
  TFieldWriter w;
  w.Text("BM");
  // Written as zero and set to the file's length at the end, like the image size.
  w.U32("file size", 0);
  w.U32(nullptr, 0);
  // The pixels start after 54 bytes of headers and a palette of four 4-byte entries.
  w.U32("pixels offset", 54 + 16);
  w.U32("info header size", 40, 124);
  w.U32("width", 8);
  w.U32("height", 2);
  w.U16("planes", 1, 1);
  w.U16("bits", 8, 32);
  w.U32("compression", 1, 6);
  // Where the image size lies, kept so it can be set to the length of the coded rows.
  const size_t image_size_at = w.Size();
  w.U32("image size", 0);
  w.U32(nullptr, 0);
  w.U32(nullptr, 0);
  w.U32("colours used", 4, 256);
  w.U32("important colours", 4, 256);
  // Four palette entries, each blue, green, red and a zero.
  w.Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0});
  // A run, a delta, an absolute run, end of line, end of bitmap.
  w.U8("run length", 4, 255);
  // With the run length 4 above, this index makes four pixels of entry 1.
  w.U8(nullptr, 1);
  // A zero escape followed by 2 starts a delta, whose two offsets follow.
  w.Bytes({0, 2});
  w.U8("delta x", 1);
  w.U8("delta y", 0);
  // A zero escape then the count 3 starts an absolute run: three indexes and a pad byte that keeps
  // the run's length even.
  w.U8(nullptr, 0);
  w.U8("absolute run", 3, 255);
  w.Bytes({2, 3, 1, 0});
  // End of line closes the first row at 4 + 1 + 3 = 8 pixels, the width; a run of 8 pixels of
  // entry 2 fills the second row, and 0, 1 ends the bitmap.
  w.Bytes({0, 0, 8, 2, 0, 1});
  // The coded data run from 70 to the end, 18 bytes here, which become the image size; offset 2
  // then takes the whole file's length.
  w.Put(image_size_at, w.Size() - 70, 4, TOrder::kLE);
  w.Put(2, w.Size(), 4, TOrder::kLE);
  return {"BMP RLE8", ieftBMP, w.bytes, w.fields, nullptr};
}

TSample BMPFields() {
  // 16 bits of 5-6-5 in a version 4 header.
  TFieldWriter w;
  w.Text("BM");
  w.U32(nullptr, 0);
  w.U32(nullptr, 0);
  // The pixels follow the 14-byte file header and the 108-byte version 4 header directly, with no
  // palette between.
  w.U32("pixels offset", 14 + 108);
  w.U32("info header size", 108, 124);
  w.U32("width", 4);
  // 0xFFFFFFFD is -3 as a signed height: three rows, stored top row first.
  w.U32("height", 0xFFFFFFFDu);  // top-down
  w.U16(nullptr, 1);
  w.U16("bits", 16, 32);
  // Compression 3 takes its colours through the masks below.
  w.U32("compression", 3, 6);
  // Image size, both resolutions and both colour counts, all zero.
  for (int i = 0; i < 5; ++i) w.U32(nullptr, 0);
  w.U32("red mask", 0xF800);
  w.U32("green mask", 0x07E0);
  w.U32("blue mask", 0x001F);
  w.U32("alpha mask", 0);
  w.U32("colour space", 0x73524742);
  // The rest of the version 4 header: 108 bytes less the 40 of the basic header, the 16 of the
  // masks and the 4 of the colour space.
  w.Bytes(std::vector<uint8_t>(48, 0));
  // Three rows of four 16-bit pixels are 8 bytes each and need no padding.
  w.Bytes(Ramp(24, 29));
  return {"BMP 16-bit bit fields", ieftBMP, w.bytes, w.fields, nullptr};
}

TSample GIF() {
  TFieldWriter w;
  w.Text("GIF89a");
  w.U16("screen width", 6);
  w.U16("screen height", 4);
  // 0x81 sets the global colour table flag with a size field of 1, that is 2^(1+1) = 4 entries:
  // the 12 bytes written next.
  w.U8("screen flags", 0x81);
  w.U8("background", 1);
  w.U8("aspect", 0);
  w.Bytes({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255});
  // An application extension of the looping kind; its sub-block holds 1 and then the loop count, 0
  // here.
  w.Bytes({0x21, 0xFF});
  w.U8("application block size", 11);
  w.Text("NETSCAPE2.0");
  w.U8("loop block size", 3);
  w.U8(nullptr, 1);
  w.U16("loops", 0);
  w.U8(nullptr, 0);
  // A graphic control extension: flag 1 makes index 3 transparent, with a delay of 10.
  w.Bytes({0x21, 0xF9});
  w.U8("control block size", 4);
  w.U8("control flags", 1);
  w.U16("delay", 10);
  w.U8("transparent index", 3);
  w.U8(nullptr, 0);
  // 0x2C starts the image descriptor; the 4 x 3 frame at (1, 1) lies inside the 6 x 4 screen.
  w.U8(nullptr, 0x2C);
  w.U16("frame left", 1);
  w.U16("frame top", 1);
  w.U16("frame width", 4);
  w.U16("frame height", 3);
  // 0x40 makes the frame interlaced, with no table of its own.
  w.U8("frame flags", 0x40);
  // Twelve indexes, one a pixel of the frame, cycling 0 to 3.
  std::vector<uint8_t> idx(12);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i % 4);
  TMemoryStream s;
  GIFLZWEncode(&s, 3, 4, true, idx.data(), 2);
  const auto* b = static_cast<const uint8_t*>(s.Memory());
  std::vector<uint8_t> data(b, b + s.Size());
  // The encoder's output is taken to begin with the code size and then the first sub-block's
  // length, so both are marked at their places before the data is appended.
  w.Mark("code size", w.Size(), 1, TOrder::kLE, 8);
  w.Mark("first data block size", w.Size() + 1, 1, TOrder::kLE);
  w.Bytes(data);
  // A comment extension of five bytes, then its terminator and the trailer 0x3B.
  w.Bytes({0x21, 0xFE});
  w.U8("comment block size", 5);
  w.Text("hello");
  w.U8(nullptr, 0);
  w.U8(nullptr, 0x3B);
  return {"GIF", ieftGIF, w.bytes, w.fields, nullptr};
}

// PNG chunks: the checksums of the sample's chunks (where they were) are
// made right again after a field changes.
struct TPNGWriter {
  // The constructor writes the PNG signature, so every chunk follows it.
  TFieldWriter w;
  std::vector<std::pair<size_t, size_t>> chunks;  // start, data length
  TPNGWriter() { w.Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}); }
  // Writes one chunk: a length field, the type, whatever Body writes, then the length is set and a
  // CRC filled in; Body must write only the chunk's data.
  void Chunk(const std::string& type, const std::function<void(TFieldWriter&)>& body) {
    const size_t start = w.Size();
    w.U32BE(("chunk " + type + " length").c_str(), 0);
    w.Text(type);
    body(w);
    // The data length leaves out the 4-byte length and the 4-byte type: an IHDR body of 13 bytes
    // gives 13.
    const size_t length = w.Size() - start - 8;
    w.Put(start, length, 4, TOrder::kBE);
    w.U32BE(nullptr, 0);
    chunks.push_back({start, length});
    Mend(w.bytes, chunks.back());
  }
  // The CRC covers the type and the data, Second + 4 bytes from First + 4, stored big-endian right
  // after the data; it uses the span as recorded, whatever the length field now says.
  static void Mend(std::vector<uint8_t>& f, std::pair<size_t, size_t> c) {
    const uLong crc = crc32(0, f.data() + c.first + 4, static_cast<uInt>(c.second + 4));
    for (int i = 0; i < 4; ++i) f[c.first + 8 + c.second + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  }
  // The mend recomputes each chunk's CRC at the spans recorded when the sample was written, so a
  // changed field reaches the reader behind a matching checksum; the spans are copied so the
  // closure outlives the writer.
  TSample Sample(const std::string& reader) {
    auto spans = chunks;
    return {reader, ieftPNG, w.bytes, w.fields, [spans](std::vector<uint8_t>& f) {
              for (const auto& c : spans) Mend(f, c);
            }};
  }
};

std::vector<uint8_t> Deflated(const std::vector<uint8_t>& raw) {
  // Compresses at level 9 into a buffer of the worst-case size, then shrinks it to the length
  // compress2 reports.
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> out(n);
  compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  out.resize(n);
  return out;
}

TSample PNG(uint8_t colour, uint8_t depth, bool interlaced) {
  TPNGWriter p;
  // A 5 x 4 picture: its odd size leaves some interlace passes without pixels.
  const uint32_t w = 5, h = 4;
  p.Chunk("IHDR", [&](TFieldWriter& f) {
    f.U32BE("width", w, 0x7FFFFFFF);
    f.U32BE("height", h, 0x7FFFFFFF);
    f.U8("bit depth", depth, 16);
    f.U8("colour type", colour, 6);
    f.U8("compression", 0, 0);
    f.U8("filter method", 0, 0);
    f.U8("interlace", interlaced, 1);
  });
  p.Chunk("gAMA", [](TFieldWriter& f) { f.U32BE("gamma", 45455); });
  p.Chunk("pHYs", [](TFieldWriter& f) {
    f.U32BE("x pixels a unit", 2835);
    f.U32BE("y pixels a unit", 2835);
    f.U8("unit", 1, 1);
  });
  // Samples a pixel by colour type: 3 for RGB, 4 for RGB with alpha, 2 for grey with alpha, and 1
  // for grey or palette.
  const int channels = colour == 2 ? 3 : colour == 6 ? 4 : colour == 4 ? 2 : 1;
  if (colour == 3) {
    // A palette of four entries (12 bytes) and transparency for its first two.
    p.Chunk("PLTE", [](TFieldWriter& f) { f.Bytes(Ramp(12, 40)); });
    p.Chunk("tRNS", [](TFieldWriter& f) { f.Bytes({0, 128}); });
  }
  // The keyword, a NUL separator and the text: 13 bytes, the NUL kept by giving the length.
  p.Chunk("tEXt", [](TFieldWriter& f) { f.Text(std::string("Comment\0hello", 13)); });
  // Rows of every filter in turn, in the seven passes of an interlaced
  // picture or as they come.
  std::vector<uint8_t> raw;
  // The seven interlace passes, each as first column, first row, column step and row step.
  static constexpr uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  size_t y_all = 0;
  for (int p = 0; p < (interlaced ? 7 : 1); ++p) {
    const uint32_t* q = interlaced ? kPasses[p] : nullptr;
    // A pass's columns and rows round up: pass 3 (2, 0, 4, 4) on 5 x 4 gives (5 - 2 + 3) / 4 = 1
    // column and (4 + 3) / 4 = 1 row.
    const uint32_t pw = q ? (w - q[0] + q[2] - 1) / q[2] : w, ph = q ? (h - q[1] + q[3] - 1) / q[3] : h;
    // A pass whose first column or row lies outside the picture has no pixels and is skipped, such
    // as pass 2, starting at row 4 of 4; the wrapped width computed for it is never used.
    if (pw == 0 || (q && q[0] >= w) || (q && q[1] >= h)) continue;
    for (uint32_t y = 0; y < ph; ++y, ++y_all) {
      // Each row starts with its filter type, 0 to 4 in turn by the running row count, so every
      // filter appears across the rows.
      raw.push_back(static_cast<uint8_t>(y_all % 5));
      // Row bytes round the bits up: colour 3 at 4 bits makes 5 x 4 = 20 bits, 3 bytes; colour 6
      // at 16 bits makes 5 x 64 bits, 40 bytes.
      const std::vector<uint8_t> r = Ramp((pw * channels * depth + 7) / 8, static_cast<uint8_t>(3 + y_all));
      raw.insert(raw.end(), r.begin(), r.end());
    }
  }
  const std::vector<uint8_t> z = Deflated(raw);
  // The compressed stream is split over two IDAT chunks, so a reader must join them to inflate it.
  p.Chunk("IDAT", [&](TFieldWriter& f) { f.Bytes({z.begin(), z.begin() + z.size() / 2}); });
  p.Chunk("IDAT", [&](TFieldWriter& f) { f.Bytes({z.begin() + z.size() / 2, z.end()}); });
  p.Chunk("IEND", [](TFieldWriter&) {});
  return p.Sample("PNG colour " + std::to_string(colour) + " of " + std::to_string(depth) + " bits" +
                  (interlaced ? ", interlaced" : ""));
}

// JPEG: every field of the frame, tables, scans, restart interval and the
// JFIF segment of a file the system's library wrote.
TSample JPEG(bool progressive) {
  std::vector<uint8_t> rgb(24 * 16 * 3);
  // Byte i is i * 13 + (i / 72) * 5 modulo 256, 72 being one row of 24 RGB pixels, so the rows are
  // shifted against each other.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 13 + i / 72 * 5);
  TFieldWriter w;
  w.bytes = jpeg_support::Compress(24, 16, 3, rgb.data(), 24 * 3, 85, [&](jpeg_compress_struct& c) {
    // A restart interval of 2 puts restart markers in the coded data, which the scan skip below
    // steps over.
    c.restart_interval = 2;
    if (progressive) jpeg_simple_progression(&c);
  });
  const std::vector<uint8_t>& f = w.bytes;
  int scans = 0;
  // The walk starts after the 2-byte start of image and stops at end of image, at any byte that is
  // not a marker, or when fewer than four bytes are left.
  for (size_t at = 2; at + 4 <= f.size();) {
    if (f[at] != 0xFF) break;
    const uint8_t m = f[at + 1];
    if (m == 0xD9) break;
    const size_t len = LoadBE16(&f[at + 2]);
    const size_t p = at + 4;
    char name[16];
    std::snprintf(name, sizeof name, "FF%02X", m);
    std::string seg = name;
    // Scans are numbered in order; on meeting a fourth scan the walk stops, so only the first
    // three scans are marked.
    if (m == 0xDA) seg += " scan " + std::to_string(scans++);
    if (scans > 3) break;
    w.Mark(seg + " length", at + 2, 2, TOrder::kBE);
    // Frame headers are the markers 0xC0 to 0xCF less 0xC4, 0xC8 and 0xCC; at most three
    // components are marked.
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      w.Mark(seg + " precision", p, 1, TOrder::kLE, 16);
      w.Mark(seg + " height", p + 1, 2, TOrder::kBE);
      w.Mark(seg + " width", p + 3, 2, TOrder::kBE);
      w.Mark(seg + " components", p + 5, 1, TOrder::kLE, 4);
      for (int c = 0; c < f[p + 5] && c < 3; ++c) {
        const std::string k = seg + " component " + std::to_string(c);
        w.Mark(k + " id", p + 6 + 3 * c, 1, TOrder::kLE);
        w.Mark(k + " sampling", p + 7 + 3 * c, 1, TOrder::kLE, 0x44);
        w.Mark(k + " table", p + 8 + 3 * c, 1, TOrder::kLE, 3);
      }
    } else if (m == 0xDB) {
      // Only the segment's first table is marked: its precision and number share one byte.
      w.Mark(seg + " precision and table", p, 1, TOrder::kLE, 0x13);
    } else if (m == 0xC4) {
      w.Mark(seg + " class and table", p, 1, TOrder::kLE, 0x13);
      // The counts of codes of 1 and of 16 bits, the first and last of the sixteen counts.
      w.Mark(seg + " codes of 1 bit", p + 1, 1, TOrder::kLE);
      w.Mark(seg + " codes of 16 bits", p + 16, 1, TOrder::kLE);
    } else if (m == 0xDD) {
      w.Mark(seg + " interval", p, 2, TOrder::kBE);
    } else if (m == 0xE0) {
      // p + 5 skips the five identifier bytes; the y density at p + 10 is left unmarked.
      w.Mark(seg + " version", p + 5, 2, TOrder::kBE);
      w.Mark(seg + " units", p + 7, 1, TOrder::kLE, 2);
      w.Mark(seg + " x density", p + 8, 2, TOrder::kBE);
      w.Mark(seg + " thumbnail width", p + 12, 1, TOrder::kLE);
      w.Mark(seg + " thumbnail height", p + 13, 1, TOrder::kLE);
    } else if (m == 0xDA) {
      // The component count is read from the file, so the spectral and approximation fields sit at
      // 1 + 2n, 2 + 2n and 3 + 2n after it.
      const int n = f[p];
      w.Mark(seg + " components", p, 1, TOrder::kLE, 4);
      for (int c = 0; c < n && c < 3; ++c) {
        w.Mark(seg + " component " + std::to_string(c) + " id", p + 1 + 2 * c, 1, TOrder::kLE);
        w.Mark(seg + " component " + std::to_string(c) + " tables", p + 2 + 2 * c, 1, TOrder::kLE, 0x33);
      }
      w.Mark(seg + " spectral start", p + 1 + 2 * n, 1, TOrder::kLE, 63);
      w.Mark(seg + " spectral end", p + 2 + 2 * n, 1, TOrder::kLE, 63);
      w.Mark(seg + " approximation", p + 3 + 2 * n, 1, TOrder::kLE, 0xDD);
      // The coded data up to the next marker that is no restart.
      size_t e = at + 2 + len;
      while (e + 1 < f.size() && !(f[e] == 0xFF && f[e + 1] != 0 && (f[e + 1] < 0xD0 || f[e + 1] > 0xD7))) ++e;
      // The coded data ends at the first 0xFF followed by a byte other than 0 (a stuffed 0xFF) or
      // 0xD0 to 0xD7 (a restart); the walk resumes at that marker.
      at = e;
      continue;
    }
    at += 2 + len;
  }
  return {progressive ? "JPEG progressive" : "JPEG baseline", ieftJPEG, w.bytes, w.fields, nullptr};
}

// The same in a JPEG's EXIF block.
TSample JPEGWithExif() {
  // A flat picture; the thumbnail below reads the same bytes with a stride of 48, so its 8 x 8
  // rows are the first halves of these rows.
  std::vector<uint8_t> rgb(16 * 8 * 3, 90);
  std::vector<uint8_t> jpeg = jpeg_support::Compress(16, 8, 3, rgb.data(), 16 * 3, 85, nullptr);
  // The block: orientation, a description, an EXIF directory with a maker
  // note, and a thumbnail's place and length in the second directory.
  const std::vector<uint8_t> thumb = jpeg_support::Compress(8, 8, 3, rgb.data(), 16 * 3, 50, nullptr);
  // Directory 0: a six-byte description, orientation 6, and the EXIF directory's offset, 0 until
  // that directory's place is known.
  std::vector<uint8_t> t = TIFF({{0x010E, 2, {'h', 'i', 'l', 'l', 's', 0}},
                                 {0x0112, 3, {6}},
                                 {0x8769, 4, {0}}},
                                {});
  // The EXIF directory and the second directory, behind the first.
  auto put = [&t](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) t.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const uint32_t exif = static_cast<uint32_t>(t.size());
  // Finds the EXIF entry among directory 0's three and sets its value to where the EXIF directory
  // begins.
  for (size_t e = LoadLE32(&t[4]) + 2, i = 0; i < 3; ++i, e += 12)
    if (LoadLE16(&t[e]) == 0x8769) StoreLE32(&t[e + 8], exif);
  // The EXIF directory, written by hand: two entries, each tag, type, count and value or offset.
  put(2, 2);
  put(0x9209, 2), put(3, 2), put(1, 4), put(1, 4);              // flash
  // The maker note's 16 bytes follow the directory's 2 + 2 x 12 + 4 = 30 bytes, hence Exif + 30.
  put(0x927C, 2), put(7, 2), put(16, 4), put(exif + 30, 4);     // maker note
  put(0, 4);
  t.insert(t.end(), 16, 'M');
  const uint32_t second = static_cast<uint32_t>(t.size());
  // Directory 0's next link lies after its count and three entries; it now points at the second
  // directory.
  const size_t next = LoadLE32(&t[4]) + 2 + 3 * 12;
  StoreLE32(&t[next], second);
  put(2, 2);
  // The second directory gives the thumbnail's offset, again 30 bytes past its own start, and its
  // length.
  put(0x0201, 2), put(4, 2), put(1, 4), put(second + 30, 4);
  put(0x0202, 2), put(4, 2), put(1, 4), put(static_cast<uint32_t>(thumb.size()), 4);
  put(0, 4);
  t.insert(t.end(), thumb.begin(), thumb.end());
  // The APP1 segment: marker, a length set below, and the six-byte EXIF identifier before the TIFF
  // bytes.
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), t.begin(), t.end());
  // The length counts itself and the data but not the 2-byte marker.
  app1[2] = static_cast<uint8_t>((app1.size() - 2) >> 8);
  app1[3] = static_cast<uint8_t>(app1.size() - 2);
  TFieldWriter w;
  // The segment goes right after the start of image, which puts the TIFF header at 2 + 2 + 2 + 6 =
  // 12, the Base given to MarkTIFF.
  w.Bytes({jpeg.begin(), jpeg.begin() + 2});
  w.Bytes(app1);
  w.Bytes({jpeg.begin() + 2, jpeg.end()});
  w.Mark("APP1 length", 4, 2, TOrder::kBE);
  MarkTIFF(w, 12, "EXIF ");
  return {"JPEG with EXIF", ieftJPEG, w.bytes, w.fields, nullptr};
}

TSample TIFFStrips() {
  // 6 x 4 RGB in two strips of two rows, LZW with the horizontal predictor
  // would hide the strips' lengths: plain data.
  const std::vector<uint8_t> data = Ramp(6 * 4 * 3, 11);
  // Two strips of two rows, each 6 x 2 x 3 = 36 bytes, at 0 and 36 of the data; the resolutions
  // are RATIONALs of 72 over 1.
  return TIFFSample("TIFF RGB strips",
                    TIFF({{256, 4, {6}},
                          {257, 4, {4}},
                          {258, 3, {8, 8, 8}},
                          {259, 3, {1}},
                          {262, 3, {2}},
                          {273, 4, {0, 36}},
                          {274, 3, {1}},
                          {277, 3, {3}},
                          {278, 4, {2}},
                          {279, 4, {36, 36}},
                          {282, 5, {72, 1}},
                          {283, 5, {72, 1}},
                          {284, 3, {1}},
                          {296, 3, {2}}},
                         data));
}

TSample TIFFTiles() {
  // 20 x 20 grey in four tiles of 16 x 16, PackBits of literal runs.
  std::vector<uint8_t> tile;
  // Each tile row is a PackBits literal: header 15 copies the next 16 bytes, so a tile is 16 x 17
  // = 272 bytes.
  for (int r = 0; r < 16; ++r) {
    tile.push_back(15);
    const std::vector<uint8_t> row = Ramp(16, static_cast<uint8_t>(r + 1));
    tile.insert(tile.end(), row.begin(), row.end());
  }
  std::vector<uint8_t> data;
  // A 20 x 20 picture needs 2 x 2 tiles of 16; all four hold the same coded bytes.
  for (int t = 0; t < 4; ++t) data.insert(data.end(), tile.begin(), tile.end());
  const uint32_t n = static_cast<uint32_t>(tile.size());
  // Tile offsets are into the data, shifted by TIFF(), each tile's byte count being N.
  return TIFFSample("TIFF grey tiles", TIFF({{256, 3, {20}},
                                              {257, 3, {20}},
                                              {258, 3, {8}},
                                              {259, 3, {32773}},
                                              {262, 3, {1}},
                                              {277, 3, {1}},
                                              {322, 3, {16}},
                                              {323, 3, {16}},
                                              {324, 4, {0, n, 2 * n, 3 * n}},
                                              {325, 4, {n, n, n, n}}},
                                             data));
}

TSample TIFFPalette() {
  // 8 x 2 of 4-bit indexes through a colour map, LZW-coded.
  std::vector<uint16_t> map(3 * 16);
  // Sixteen entries each for red, green and blue, each i x 1365; the largest, 47 x 1365 = 64155,
  // fits in 16 bits.
  for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint16_t>(i * 1365);
  // Two rows of eight 4-bit indexes, four bytes a row.
  const std::vector<uint8_t> rows = Ramp(8, 0x13);
  TFieldWriter lzw;
  std::vector<uint32_t> cmap(map.begin(), map.end());
  return TIFFSample("TIFF palette", TIFF({{256, 4, {8}},
                                          {257, 4, {2}},
                                          {258, 3, {4}},
                                          {259, 3, {1}},
                                          {262, 3, {3}},
                                          {273, 4, {0}},
                                          {277, 3, {1}},
                                          {278, 4, {2}},
                                          {279, 4, {8}},
                                          {320, 3, cmap}},
                                         rows));
}

// JPEG-2000: the code stream's size, coding style, quantization and
// tile-part fields, and a JP2 file's boxes.
void MarkCodeStream(TFieldWriter& w, size_t start) {
  const std::vector<uint8_t>& f = w.bytes;
  int tiles = 0;
  // The walk starts after the 2-byte start of the code stream and stops at its end marker or at
  // two bytes that are not a marker.
  for (size_t at = start + 2; at + 4 <= f.size();) {
    const uint16_t m = LoadBE16(&f[at]);
    if (m == 0xFFD9 || (m >> 8) != 0xFF) break;
    const size_t len = LoadBE16(&f[at + 2]);
    const size_t p = at + 4;
    char name[16];
    std::snprintf(name, sizeof name, "%04X", m);
    const std::string seg = name;
    w.Mark(seg + " length", at + 2, 2, TOrder::kBE);
    if (m == 0xFF51) {
      w.Mark("SIZ capabilities", p, 2, TOrder::kBE);
      // The eight 4-byte size fields follow the 2-byte capabilities in this order.
      const char* names[] = {"width", "height", "x offset", "y offset", "tile width", "tile height", "tile x offset",
                             "tile y offset"};
      for (int i = 0; i < 8; ++i) w.Mark(std::string("SIZ ") + names[i], p + 2 + 4 * i, 4, TOrder::kBE);
      w.Mark("SIZ components", p + 34, 2, TOrder::kBE, 16384);
      w.Mark("SIZ component 0 depth", p + 36, 1, TOrder::kLE, 0xA5);
      w.Mark("SIZ component 0 x step", p + 37, 1, TOrder::kLE);
      w.Mark("SIZ component 0 y step", p + 38, 1, TOrder::kLE);
      // Each component takes three bytes, so component 1's depth is at p + 39 and its x step at p
      // + 40; it is marked only when the file declares more than one component.
      if (LoadBE16(&f[p + 34]) > 1) w.Mark("SIZ component 1 x step", p + 40, 1, TOrder::kLE);
    } else if (m == 0xFF52) {
      w.Mark("COD style", p, 1, TOrder::kLE, 7);
      w.Mark("COD progression", p + 1, 1, TOrder::kLE, 4);
      w.Mark("COD layers", p + 2, 2, TOrder::kBE);
      w.Mark("COD colour transform", p + 4, 1, TOrder::kLE, 1);
      w.Mark("COD levels", p + 5, 1, TOrder::kLE, 32);
      w.Mark("COD block width", p + 6, 1, TOrder::kLE, 8);
      w.Mark("COD block height", p + 7, 1, TOrder::kLE, 8);
      w.Mark("COD block style", p + 8, 1, TOrder::kLE, 0x3F);
      w.Mark("COD transform", p + 9, 1, TOrder::kLE, 1);
    } else if (m == 0xFF5C) {
      w.Mark("QCD style", p, 1, TOrder::kLE, 0x42);
      w.Mark("QCD first step", p + 1, 1, TOrder::kLE);
    } else if (m == 0xFF90) {
      // The first tile-part's data follows its header and is sized by the SOT length rather than
      // the segment length, so the walk ends here.
      if (tiles++ > 0) break;
      w.Mark("SOT tile", p, 2, TOrder::kBE);
      w.Mark("SOT length", p + 2, 4, TOrder::kBE);
      w.Mark("SOT part", p + 6, 1, TOrder::kLE);
      w.Mark("SOT parts", p + 7, 1, TOrder::kLE);
      break;
    }
    at += 2 + len;
  }
}

TSample J2K() {
  TFieldWriter w;
  // The code stream comes from the system's own encoder; its fields are found by walking it.
  w.bytes = Written(ieftJ2K, 20, 12);
  MarkCodeStream(w, 0);
  return {"JPEG-2000 code stream", ieftJ2K, w.bytes, w.fields, nullptr};
}

TSample JP2() {
  TFieldWriter w;
  w.bytes = Written(ieftJP2, 20, 12);
  const std::vector<uint8_t>& f = w.bytes;
  // Boxes and the boxes of the header box.
  std::vector<std::pair<size_t, size_t>> spans = {{0, f.size()}};
  // Spans to walk for boxes: the whole file first, then the inside of each header box found.
  for (size_t s = 0; s < spans.size(); ++s)
    for (size_t at = spans[s].first; at + 8 <= spans[s].second;) {
      // The type is the four bytes after the length.
      const size_t len = LoadBE32(&f[at]);
      const std::string type(f.begin() + static_cast<std::ptrdiff_t>(at + 4), f.begin() + static_cast<std::ptrdiff_t>(at + 8));
      w.Mark("box " + type + " length", at, 4, TOrder::kBE);
      // The header box holds boxes too; its span is queued and walked after the top level.
      if (type == "jp2h") spans.push_back({at + 8, at + len});
      if (type == "ihdr") {
        w.Mark("ihdr height", at + 8, 4, TOrder::kBE);
        w.Mark("ihdr width", at + 12, 4, TOrder::kBE);
        w.Mark("ihdr components", at + 16, 2, TOrder::kBE, 16384);
        w.Mark("ihdr depth", at + 18, 1, TOrder::kLE, 37);
        w.Mark("ihdr compression", at + 19, 1, TOrder::kLE, 7);
      }
      if (type == "colr") {
        w.Mark("colr method", at + 8, 1, TOrder::kLE, 2);
        // The enumerated colour space follows the method, precedence and approximation bytes.
        w.Mark("colr space", at + 11, 4, TOrder::kBE, 24);
      }
      // The code stream box is marked before the length check below, so a last box whose length is
      // 0 or runs past the span still has its code stream marked.
      if (type == "jp2c") MarkCodeStream(w, at + 8);
      // A length under 8 or past the span ends this span's walk; otherwise the next box starts Len
      // bytes on.
      if (len < 8 || at + len > spans[s].second) break;
      at += len;
    }
  return {"JPEG-2000 file", ieftJP2, w.bytes, w.fields, nullptr};
}

TSample PXM(const std::string& magic, int maxval, size_t data_bytes, bool text) {
  TFieldWriter w;
  // A comment line sits between the magic and the width.
  w.Text(magic + "\n# a comment\n");
  w.Decimal("width", 5);
  w.Text(" ");
  w.Decimal("height", 3);
  w.Text("\n");
  // A maximum of 0 leaves out the maximum line, as the bitmap form P4 has none.
  if (maxval) {
    w.Decimal("maximum", maxval);
    w.Text("\n");
  }
  if (text) {
    // Each number is i modulo maxval + 1, or modulo 2 without a maximum, so all stay in range.
    for (size_t i = 0; i < data_bytes; ++i) w.Text(std::to_string(i % (maxval ? maxval + 1 : 2)) + " ");
  } else {
    w.Bytes(Ramp(data_bytes, 17));
  }
  return {"PNM " + magic, ieftPXM, w.bytes, w.fields, nullptr};
}

TSample WBMP() {
  TFieldWriter w;
  w.U8("type", 0);
  w.U8("fixed header", 0);
  // One byte each, as values under 128 take a single byte in the format's variable-length
  // integers.
  w.U8("width", 12);
  w.U8("height", 3);
  // Rows of 12 pixels at one bit round up to 2 bytes: 3 rows, 6 bytes.
  w.Bytes({0xF0, 0x30, 0x0F, 0xC0, 0x55, 0xA0});
  return {"WBMP", ieftWBMP, w.bytes, w.fields, nullptr};
}

TSample TGA(bool mapped) {
  TFieldWriter w;
  // The id field's length; its three bytes, "abc", follow the header.
  w.U8("id length", 3);
  w.U8("colour map type", mapped ? 1 : 0, 1);
  // Image type 9 is run-length colour-mapped, 10 run-length true colour.
  w.U8("image type", mapped ? 9 : 10, 11);
  w.U16("map first", 0);
  w.U16("map length", mapped ? 4 : 0);
  w.U8("map entry bits", mapped ? 24 : 0, 32);
  w.U16("x origin", 0);
  w.U16("y origin", 0);
  w.U16("width", 5);
  w.U16("height", 3);
  w.U8("depth", mapped ? 8 : 24, 32);
  // 0x20 puts the first row at the top.
  w.U8("descriptor", 0x20, 0x3F);
  w.Text("abc");
  // Four map entries of 24 bits, 12 bytes.
  if (mapped) w.Bytes(Ramp(12, 50));
  const int unit = mapped ? 1 : 3;
  // A packet header with the top bit set repeats the one following pixel (low bits + 1) times:
  // 0x82 gives three; 0x01 is a raw packet of two pixels. Together they fill a row of 5.
  for (int row = 0; row < 3; ++row) {
    // A run of three and a raw packet of two.
    w.U8(row == 0 ? "first run packet" : nullptr, 0x82);
    w.Bytes(Ramp(unit, static_cast<uint8_t>(row + 1)));
    w.U8(row == 0 ? "first raw packet" : nullptr, 0x01);
    w.Bytes(Ramp(2 * unit, 3));
  }
  return {mapped ? "Targa mapped run-length" : "Targa true-colour run-length", ieftTGA, w.bytes, w.fields, nullptr};
}

void PCXHeader(TFieldWriter& w, uint8_t bits, uint8_t planes, uint16_t width, uint16_t height, bool fields) {
  // With Fields false every name is null, so a DCX's pages carry their header numbers without
  // naming them.
  auto n = [fields](const char* s) { return fields ? s : nullptr; };
  w.U8(n("manufacturer"), 10);
  w.U8(n("version"), 5, 5);
  w.U8(n("encoding"), 1, 1);
  w.U8(n("bits"), bits, 8);
  w.U16(n("x min"), 0);
  w.U16(n("y min"), 0);
  w.U16(n("x max"), width - 1u);
  w.U16(n("y max"), height - 1u);
  w.U16(n("x dpi"), 72);
  w.U16(n("y dpi"), 72);
  w.Bytes(Ramp(48, 5));
  w.U8(nullptr, 0);
  w.U8(n("planes"), planes, 4);
  // The row's bits rounded up to an even count of bytes: 6 pixels of 8 bits give (48 + 15) / 16 x
  // 2 = 6; 16 pixels of 1 bit give 2.
  w.U16(n("bytes a line"), static_cast<uint16_t>((width * bits + 15) / 16 * 2));
  w.U16(n("palette kind"), 1, 2);
  // 58 filler bytes bring the header to 128.
  w.Bytes(std::vector<uint8_t>(58, 0));
}

std::vector<uint8_t> PCXRows(int planes, int bytes_per_line, int height) {
  std::vector<uint8_t> d;
  for (int i = 0; i < planes * height; ++i) {
    // Each line of each plane is one run: 0xC0 plus the count, then the value, so a line must be
    // under 64 bytes; 6 bytes a line makes 0xC6.
    d.push_back(0xC0 | static_cast<uint8_t>(bytes_per_line));
    d.push_back(static_cast<uint8_t>(i * 37));
  }
  return d;
}

TSample PCX(bool vga) {
  TFieldWriter w;
  const uint16_t width = 6, height = 3;
  PCXHeader(w, 8, vga ? 1 : 3, width, height, true);
  w.Bytes(PCXRows(vga ? 1 : 3, 6, height));
  if (vga) {
    // A 256-colour file ends with the mark 12 and a 768-byte palette.
    w.U8("palette mark", 12);
    w.Bytes(Ramp(768, 3));
  }
  return {vga ? "PCX 256 colours" : "PCX 24-bit", ieftPCX, w.bytes, w.fields, nullptr};
}

TSample DCX() {
  TFieldWriter w;
  w.U32("magic", 987654321);
  w.U32("page 0 offset", 16);
  // Set below, once page 0's length is known; the zero after it ends the list.
  w.U32("page 1 offset", 0);
  w.U32("end of list", 0);
  PCXHeader(w, 8, 3, 4, 2, false);
  w.Bytes(PCXRows(3, 4, 2));
  // Page 1 begins where page 0's rows end.
  w.Put(8, w.Size(), 4, TOrder::kLE);
  PCXHeader(w, 1, 1, 16, 2, false);
  w.Bytes(PCXRows(1, 2, 2));
  return {"DCX", ieftDCX, w.bytes, w.fields, nullptr};
}

// Icons: a directory of one entry over a bitmap or a PNG.
TSample ICO(uint16_t kind, uint16_t bits, bool png) {
  TFieldWriter w;
  const int side = 4;
  w.U16("reserved", 0);
  w.U16("kind", kind, 2);
  w.U16("count", 1);
  w.U8("entry width", side);
  w.U8("entry height", side);
  // The colour count for 1- and 4-bit entries, 2 and 16; deeper entries give 0.
  w.U8("entry colours", bits <= 4 ? 1u << bits : 0);
  w.U8("entry reserved", 0);
  // A cursor's entry holds the hot spot where an icon's holds planes and bits.
  w.U16(kind == 2 ? "hot spot x" : "entry planes", 1);
  w.U16(kind == 2 ? "hot spot y" : "entry bits", bits);
  const size_t size_at = w.Size();
  w.U32("entry size", 0);
  // The picture follows the 6-byte directory head and the one 16-byte entry, at 22.
  w.U32("entry offset", 22);
  const size_t image = w.Size();
  if (png) {
    TSample p = PNG(6, 8, false);
    w.Bytes(p.bytes);
    // Only the PNG's size, depth and colour type are offered, moved by the picture's place in the
    // file.
    for (const TField& f : p.fields)
      if (f.name == "width" || f.name == "height" || f.name == "colour type" || f.name == "bit depth")
        w.Mark("PNG " + f.name, image + f.at, f.width, f.order, f.largest);
    w.Put(size_at, w.Size() - image, 4, TOrder::kLE);
    // The PNG's mend works on offsets from the PNG's start, so the embedded part is copied out,
    // mended and copied back.
    return {"ICO of a PNG", ieftICO, w.bytes, w.fields, p.mend ? [m = p.mend, image](std::vector<uint8_t>& f) {
              std::vector<uint8_t> inner(f.begin() + static_cast<std::ptrdiff_t>(image), f.end());
              m(inner);
              std::copy(inner.begin(), inner.end(), f.begin() + static_cast<std::ptrdiff_t>(image));
            } : std::function<void(std::vector<uint8_t>&)>()};
  }
  w.U32("header size", 40, 124);
  w.U32("header width", side);
  // An icon's bitmap height counts both the colour rows and the mask rows, twice the entry's.
  w.U32("header height", 2 * side);
  w.U16("header planes", 1, 1);
  w.U16("header bits", bits, 32);
  w.U32("header compression", 0, 6);
  w.U32("header image size", 0);
  w.U32(nullptr, 0);
  w.U32(nullptr, 0);
  w.U32("header colours used", 0, 256);
  w.U32(nullptr, 0);
  if (bits <= 8) w.Bytes(Ramp(4 * (size_t{1} << bits), 33));
  // Rows pad to 4 bytes: 32 bits gives 16 bytes a row, 4 and 1 bits give 4.
  const size_t row = (side * bits + 31) / 32 * 4;
  w.Bytes(Ramp(row * side, 71));
  // Four mask rows of 4 bits, each padded to 4 bytes.
  w.Bytes(std::vector<uint8_t>(4 * side, 0x50));  // the mask
  // The entry size covers header, palette, rows and mask.
  w.Put(size_at, w.Size() - image, 4, TOrder::kLE);
  const std::string name = std::string(kind == 2 ? "CUR" : "ICO") + " of " + std::to_string(bits) + " bits";
  return {name, kind == 2 ? ieftCUR : ieftICO, w.bytes, w.fields, nullptr};
}

// An AVI of two uncompressed 24-bit frames of 4 x 3, with an index.
TSample AVI() {
  TFieldWriter w;
  std::vector<size_t> size_at;
  // Open writes a four-character code and a zero size and remembers where the size lies; close
  // takes the innermost one and sets it, so the two must be called in nested pairs.
  auto open = [&](const char* id, const char* name) {
    w.Text(id);
    size_at.push_back(w.Size());
    w.U32(name, 0);
  };
  auto close = [&] {
    const size_t at = size_at.back();
    size_at.pop_back();
    // The size counts what follows the size field: a frame chunk of 36 pixel bytes gets 36.
    w.Put(at, w.Size() - at - 4, 4, TOrder::kLE);
  };
  open("RIFF", "RIFF size");
  w.Text("AVI ");
  open("LIST", "header list size");
  w.Text("hdrl");
  open("avih", "main header size");
  w.U32("microseconds a frame", 40000);
  w.U32("bytes a second", 0);
  w.U32(nullptr, 0);
  w.U32("flags", 0x10);
  w.U32("total frames", 2);
  w.U32("initial frames", 0);
  w.U32("streams", 1);
  w.U32("buffer size", 0);
  w.U32("main width", 4);
  w.U32("main height", 3);
  for (int i = 0; i < 4; ++i) w.U32(nullptr, 0);
  close();
  open("LIST", "stream list size");
  w.Text("strl");
  open("strh", "stream header size");
  w.Text("vids");
  w.U32("handler", 0);
  w.U32("stream flags", 0);
  w.U32(nullptr, 0);
  w.U32("stream initial frames", 0);
  w.U32("scale", 1);
  w.U32("rate", 25);
  w.U32("start", 0);
  w.U32("length", 2);
  w.U32("stream buffer size", 0);
  w.U32("quality", 0xFFFFFFFFu);
  w.U32("sample size", 0);
  w.U16(nullptr, 0), w.U16(nullptr, 0), w.U16("frame right", 4), w.U16("frame bottom", 3);
  close();
  open("strf", "stream format size");
  w.U32("bitmap header size", 40);
  w.U32("bitmap width", 4);
  w.U32("bitmap height", 3);
  w.U16("bitmap planes", 1);
  w.U16("bitmap bits", 24, 32);
  w.U32("bitmap compression", 0);
  // 4 pixels of 3 bytes make 12 bytes a row, already a multiple of 4: 36 for 3 rows.
  w.U32("bitmap image size", 36);
  w.U32(nullptr, 0);
  w.U32(nullptr, 0);
  w.U32("bitmap colours used", 0, 256);
  w.U32(nullptr, 0);
  close();
  close();
  close();
  open("LIST", "movie list size");
  const size_t movi = w.Size();
  w.Text("movi");
  std::vector<size_t> frames;
  for (int i = 0; i < 2; ++i) {
    // Index offsets are counted from the "movi" code, so the first frame lies at 4.
    frames.push_back(w.Size() - movi);
    open("00db", i == 0 ? "frame 0 size" : "frame 1 size");
    w.Bytes(Ramp(36, static_cast<uint8_t>(5 + i)));
    close();
  }
  close();
  open("idx1", "index size");
  for (int i = 0; i < 2; ++i) {
    w.Text("00db");
    w.U32(i == 0 ? "index 0 flags" : nullptr, 0x10);
    w.U32(i == 0 ? "index 0 offset" : "index 1 offset", frames[static_cast<size_t>(i)]);
    w.U32(i == 0 ? "index 0 size" : "index 1 size", 36);
  }
  // The index closes before the RIFF chunk, which closes last around everything.
  close();
  close();
  return {"AVI", kAVI, w.bytes, w.fields, nullptr};
}

// The bitmap a metafile's bitmap record carries: the information header of
// a 2 x 2 picture of 24 bits, its size a field when SizeField names it,
// then the 16 bytes of its two rows.
void MetafileBitmap(TFieldWriter& w, const char* SizeField) {
  // A null SizeField writes the 40 without naming it, as the EMF record names the header's place
  // and size itself.
  w.U32(SizeField, 40);
  w.U32("bitmap header width", 2);
  w.U32("bitmap header height", 2);
  w.U16(nullptr, 1);
  w.U16("bitmap header bits", 24, 32);
  w.U32("bitmap header compression", 0, 6);
  for (int i = 0; i < 5; ++i) w.U32(nullptr, 0);
  // Two rows of two 3-byte pixels, 6 bytes each padded to 8: 16 bytes.
  w.Bytes(Ramp(16, 40));
}

// A placeable Windows metafile of 100 x 80 units drawing with each kind of
// record the player knows.
TSample WMF() {
  TFieldWriter w;
  // Key, handle, box, units an inch, reserved and checksum make a 22-byte placeable header.
  w.U32("placeable key", 0x9AC6CDD7u);
  w.U16("handle", 0);
  w.U16("box left", 0);
  w.U16("box top", 0);
  w.U16("box right", 100);
  w.U16("box bottom", 80);
  w.U16("units an inch", 96);
  w.U32("reserved", 0);
  w.U16("checksum", 0);
  w.U16("type", 1, 2);
  // The standard header is 9 words, 18 bytes.
  w.U16("header words", 9);
  w.U16("version", 0x300);
  const size_t size_at = w.Size();
  // The size in words, without the placeable header, set once every record is written.
  w.U32("size in words", 0);
  w.U16("objects", 4);
  w.U32("largest record", 0);
  w.U16("parameters", 0);
  // Records: size in words, function, parameters.
  auto record = [&](const std::string& name, uint16_t fn, const std::function<void()>& params) {
    const size_t at = w.Size();
    w.U32((name + " size").c_str(), 0);
    w.U16(nullptr, fn);
    params();
    // The size in words counts the 6-byte record head: the window origin's two parameters make (6
    // + 4) / 2 = 5 words.
    w.Put(at, (w.Size() - at) / 2, 4, TOrder::kLE);
  };
  record("window org", 0x020B, [&] { w.U16("window org y", 0), w.U16("window org x", 0); });
  record("window ext", 0x020C, [&] { w.U16("window ext y", 80), w.U16("window ext x", 100); });
  record("brush", 0x02FC, [&] {
    w.U16("brush style", 2, 9);
    w.U32("brush colour", 0x00FF00);
    w.U16("brush hatch", 3, 6);
  });
  // Objects are selected by slot, in the order they were made: brush 0, pen 1, font 2.
  record("select brush", 0x012D, [&] { w.U16("brush index", 0); });
  record("pen", 0x02FA, [&] {
    w.U16("pen style", 1, 8);
    w.U16("pen width", 3);
    w.U16(nullptr, 0);
    w.U32("pen colour", 0xFF);
  });
  record("select pen", 0x012D, [&] { w.U16("pen index", 1); });
  record("rectangle", 0x041B, [&] { w.U16("rectangle bottom", 70), w.U16("rectangle right", 90), w.U16("rectangle top", 10), w.U16("rectangle left", 10); });
  record("polygon", 0x0324, [&] {
    w.U16("polygon points", 3);
    for (int v : {5, 5, 50, 20, 30, 60}) w.U16(nullptr, static_cast<uint16_t>(v));
  });
  record("poly-polygon", 0x0538, [&] {
    w.U16("poly-polygon count", 2);
    w.U16("poly-polygon first points", 3);
    w.U16(nullptr, 3);
    for (int v : {5, 5, 50, 20, 30, 60, 60, 5, 90, 5, 70, 30}) w.U16(nullptr, static_cast<uint16_t>(v));
  });
  record("round rectangle", 0x061C, [&] { w.U16("corner height", 2000), w.U16("corner width", 10), w.U16(nullptr, 70), w.U16(nullptr, 90), w.U16(nullptr, 10), w.U16(nullptr, 10); });
  record("font", 0x02FB, [&] {
    // 0xFFF4 is -12 as a signed word.
    w.U16("font height", 0xFFF4);
    w.U16("font width", 0);
    w.U16("font escapement", 900);
    w.U16("font orientation", 0);
    w.U16("font weight", 700, 1000);
    w.Bytes({0, 0, 0, 0, 0, 0, 0, 0});
    w.Text("Sans");
    w.Bytes({0, 0, 0, 0});
  });
  record("select font", 0x012D, [&] { w.U16(nullptr, 2); });
  record("text", 0x0521, [&] {
    // Five characters and one zero byte fill whole words.
    w.U16("text length", 5);
    w.Text("hello");
    w.U8(nullptr, 0);
    w.U16("text y", 40);
    w.U16("text x", 20);
  });
  record("clip", 0x0416, [&] { w.U16("clip bottom", 75), w.U16(nullptr, 95), w.U16(nullptr, 5), w.U16(nullptr, 5); });
  record("save", 0x001E, [] {});
  // 0xFFFF is -1 as a signed word.
  record("restore", 0x0127, [&] { w.U16("restore level", 0xFFFF); });
  record("pixel", 0x041F, [&] { w.U32("pixel colour", 0xFF00FF), w.U16("pixel y", 3), w.U16("pixel x", 3); });
  record("bitmap", 0x0F43, [&] {
    w.U32("bitmap raster operation", 0xCC0020);
    w.U16("bitmap usage", 0, 2);
    w.U16("bitmap source height", 2), w.U16("bitmap source width", 2), w.U16(nullptr, 0), w.U16(nullptr, 0);
    w.U16("bitmap height", 20), w.U16("bitmap width", 20), w.U16(nullptr, 50), w.U16(nullptr, 50);
    MetafileBitmap(w, "bitmap header size");
  });
  record("delete", 0x01F0, [&] { w.U16("delete index", 0); });
  record("end", 0x0000, [] {});
  // (Size - 22) / 2: the file less the placeable header, in words.
  w.Put(size_at, (w.Size() - 22) / 2, 4, TOrder::kLE);
  // The placeable header's checksum: the exclusive or of its first ten words.
  auto mend = [](std::vector<uint8_t>& f) {
    uint16_t x = 0;
    for (size_t i = 0; i < 20; i += 2) x ^= LoadLE16(&f[i]);
    StoreLE16(&f[20], x);
  };
  // The checksum is set here and again by the sample's mend, so a changed placeable field still
  // passes it.
  mend(w.bytes);
  return {"WMF", ieftWMF, w.bytes, w.fields, mend};
}

// An enhanced metafile of 100 x 80 pixels drawing with each kind of record
// the player knows.
TSample EMF() {
  TFieldWriter w;
  // The header record: type 1, then its size, 88 bytes.
  w.U32(nullptr, 1);
  w.U32("header size", 88);
  for (const char* n : {"bounds left", "bounds top", "bounds right", "bounds bottom"}) w.U32(n, 0);
  // Bounds are inclusive: 0 to 99 and 0 to 79 for 100 x 80 pixels.
  w.Put(16, 99, 4, TOrder::kLE);
  w.Put(20, 79, 4, TOrder::kLE);
  w.U32("frame left", 0);
  w.U32("frame top", 0);
  // The frame in hundredths of a millimetre.
  w.U32("frame right", 2645);
  w.U32("frame bottom", 2116);
  w.U32("signature", 0x464D4520);
  w.U32("version", 0x10000);
  const size_t bytes_at = w.Size();
  w.U32("bytes", 0);
  const size_t records_at = w.Size();
  w.U32("records", 0);
  w.U16("handles", 4);
  w.U16(nullptr, 0);
  w.U32("description length", 0);
  w.U32("description offset", 0);
  w.U32("palette entries", 0);
  w.U32("device width", 1920);
  w.U32("device height", 1080);
  w.U32("device millimetres wide", 508);
  w.U32("device millimetres high", 286);
  // The count starts at 1 for the header record; each record adds one.
  int records = 1;
  auto record = [&](const std::string& name, uint32_t type, const std::function<void()>& params) {
    const size_t at = w.Size();
    w.U32(nullptr, type);
    w.U32((name + " size").c_str(), 0);
    params();
    // The size covers the whole record, its 8-byte head included.
    w.Put(at + 4, w.Size() - at, 4, TOrder::kLE);
    ++records;
  };
  record("map mode", 17, [&] { w.U32("map mode", 8, 8); });
  record("window ext", 9, [&] { w.U32("window ext x", 100), w.U32("window ext y", 80); });
  record("viewport ext", 11, [&] { w.U32("viewport ext x", 100), w.U32("viewport ext y", 80); });
  record("brush", 39, [&] {
    w.U32("brush slot", 1);
    w.U32("brush style", 2, 9);
    w.U32("brush colour", 0xFF00);
    w.U32("brush hatch", 3, 6);
  });
  record("select brush", 37, [&] { w.U32("brush select", 1); });
  record("pen", 38, [&] {
    w.U32("pen slot", 2);
    w.U32("pen style", 1, 8);
    w.U32("pen width", 3);
    w.U32(nullptr, 0);
    w.U32("pen colour", 0xFF);
  });
  record("select pen", 37, [&] { w.U32("pen select", 2); });
  record("world transform", 35, [&] {
    // The bit patterns of six floats: scale 1 on both axes and a shift of 2 and 3.
    for (float v : {1.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f}) {
      uint32_t u;
      std::memcpy(&u, &v, 4);
      w.U32(v == 1.0f ? "transform scale" : nullptr, u);
    }
  });
  record("rectangle", 43, [&] { w.U32("rectangle left", 10), w.U32("rectangle top", 10), w.U32("rectangle right", 90), w.U32("rectangle bottom", 70); });
  record("ellipse", 42, [&] { w.U32(nullptr, 20), w.U32(nullptr, 20), w.U32("ellipse right", 60), w.U32("ellipse bottom", 50); });
  record("round rectangle", 44, [&] {
    for (int v : {5, 5, 40, 40}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("corner width", 10), w.U32("corner height", 10);
  });
  record("polygon", 86, [&] {
    for (int v : {0, 0, 60, 60}) w.U32(nullptr, static_cast<uint32_t>(v));
    // The point count, then the points as 16-bit pairs after the bounds.
    w.U32("polygon points", 3);
    for (int v : {5, 5, 50, 20, 30, 60}) w.U16(nullptr, static_cast<uint16_t>(v));
    w.U16(nullptr, 0);
  });
  record("poly-polygon", 91, [&] {
    for (int v : {0, 0, 90, 60}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("poly-polygon count", 2);
    // Points of all polygons: 6 = 3 + 3.
    w.U32("poly-polygon points", 6);
    w.U32("poly-polygon first points", 3);
    w.U32(nullptr, 3);
    for (int v : {5, 5, 50, 20, 30, 60, 60, 5, 90, 5, 70, 30}) w.U16(nullptr, static_cast<uint16_t>(v));
  });
  record("bezier", 2, [&] {
    for (int v : {0, 0, 90, 60}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("bezier points", 4);
    for (int v : {5, 5, 50, 20, 30, 60, 80, 10}) w.U32(nullptr, static_cast<uint32_t>(v));
  });
  record("save", 33, [] {});
  record("clip", 30, [&] { w.U32("clip left", 2), w.U32(nullptr, 2), w.U32("clip right", 98), w.U32(nullptr, 78); });
  // 0xFFFFFFFF is -1.
  record("restore", 34, [&] { w.U32("restore level", 0xFFFFFFFFu); });
  record("font", 82, [&] {
    w.U32("font slot", 3);
    // 0xFFFFFFF4 is -12.
    w.U32("font height", 0xFFFFFFF4u);
    w.U32("font width", 0);
    w.U32("font escapement", 900);
    w.U32(nullptr, 0);
    w.U32("font weight", 700, 1000);
    w.Bytes({0, 0, 0, 0, 0, 0, 0, 0});
    // The face name in 16-bit characters: four, then 56 zero bytes, 64 bytes or 32 characters in
    // all.
    for (char c : std::string("Sans")) w.U16(nullptr, static_cast<uint8_t>(c));
    w.Bytes(std::vector<uint8_t>(56, 0));
  });
  record("select font", 37, [&] { w.U32(nullptr, 3); });
  record("text", 84, [&] {
    for (int v : {0, 0, 100, 80}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("text mode", 1, 2);
    w.U32(nullptr, 0), w.U32(nullptr, 0);
    w.U32("text x", 20), w.U32("text y", 40);
    w.U32("text characters", 5);
    // The string starts 76 bytes into the record: 8 of head, 16 of bounds, 4 of mode, 8 of the two
    // scales and 40 of the text structure.
    w.U32("text offset", 76);
    w.U32("text options", 0);
    for (int v : {0, 0, 0, 0}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("text spacing offset", 0);
    for (char c : std::string("hello")) w.U16(nullptr, static_cast<uint8_t>(c));
    w.U16(nullptr, 0);
  });
  record("bitmap", 81, [&] {
    for (int v : {50, 50, 70, 70}) w.U32(nullptr, static_cast<uint32_t>(v));
    w.U32("bitmap x", 50), w.U32("bitmap y", 50);
    w.U32(nullptr, 0), w.U32(nullptr, 0);
    w.U32("bitmap source width", 2), w.U32("bitmap source height", 2);
    // The record's fields end at 80, so the 40-byte header starts there and its 16 bytes of rows
    // at 120.
    w.U32("bitmap info offset", 80);
    w.U32("bitmap info size", 40);
    w.U32("bitmap bits offset", 120);
    w.U32("bitmap bits size", 16);
    w.U32("bitmap usage", 0, 2);
    w.U32("bitmap raster operation", 0xCC0020);
    w.U32("bitmap width", 20), w.U32("bitmap height", 20);
    MetafileBitmap(w, nullptr);
  });
  record("delete", 40, [&] { w.U32("delete slot", 1); });
  record("end", 14, [&] {
    w.U32(nullptr, 0);
    // The end record: no palette entries, then 16 and its own size, 20.
    w.U32(nullptr, 16);
    w.U32(nullptr, 20);
  });
  // Bytes is the whole file; records counts the header and each record.
  w.Put(bytes_at, w.Size(), 4, TOrder::kLE);
  w.Put(records_at, static_cast<uint64_t>(records), 4, TOrder::kLE);
  return {"EMF", ieftEMF, w.bytes, w.fields, nullptr};
}

// Camera files of each container: the TIFF-based ones' directories, and the
// numbers of the others' headers where the seeds put them.
std::vector<TSample> Raw() {
  // Only the first twelve seeds are used, one a name, and fewer if fewer exist.
  const std::vector<std::vector<uint8_t>> seeds = rawtest::RawSeedFiles();
  const char* names[] = {"Canon CR2", "Kodak DCR", "Kodak lossless", "Olympus", "Nikon", "Leaf", "Canon CRW",
                         "Rollei", "Foveon", "Minolta", "Nucore", "Phase One"};
  std::vector<TSample> out;
  for (size_t i = 0; i < 12 && i < seeds.size(); ++i) {
    // The Olympus seed is a TIFF to the detection (its sensor data are not
    // where an Olympus camera puts them).
    if (i == 3) continue;
    TFieldWriter w;
    w.bytes = seeds[i];
    const std::string name = std::string("camera RAW ") + names[i];
    // The TIFF-based seeds, whose directories are walked from offset 0.
    if (i <= 5) {
      MarkTIFF(w, 0, "");
    } else if (i == 6) {  // CIFF
      // Offsets into this seed's heap, starting at 26, and its table 0x400 into it; each table
      // record is 10 bytes, its length at 4 and offset at 8.
      const size_t s = 26, table = 0x400;
      w.Mark("header length", 2, 4, TOrder::kLE);
      w.Mark("sensor width", s + 0x42, 2, TOrder::kLE);
      w.Mark("sensor height", s + 0x44, 2, TOrder::kLE);
      w.Mark("record count", s + table, 2, TOrder::kLE);
      for (size_t r = 0; r < 8; ++r) {
        w.Mark("record " + std::to_string(r) + " length", s + table + 4 + 10 * r, 4, TOrder::kLE);
        w.Mark("record " + std::to_string(r) + " offset", s + table + 8 + 10 * r, 4, TOrder::kLE);
      }
      // The table offset is the heap's last four bytes.
      w.Mark("table offset", w.Size() - 4, 4, TOrder::kLE);
    } else if (i == 7) {  // Rollei: decimal text
      // These numbers are decimal text, marked by place and count of digits.
      w.Mark("header length", 4, 3, TOrder::kText);
      w.Mark("width", 128 + 4, 2, TOrder::kText);
      w.Mark("height", 256 + 4, 1, TOrder::kText);
    } else if (i == 8) {  // Foveon
      w.Mark("width", 248, 4, TOrder::kLE);
      w.Mark("height", 252, 4, TOrder::kLE);
      w.Mark("code 0", 260 + 2048, 4, TOrder::kLE);
      w.Mark("directory offset", w.Size() - 4, 4, TOrder::kLE);
    } else if (i == 9) {  // Minolta
      w.Mark("block length", 4, 4, TOrder::kBE);
      w.Mark("height", 24, 2, TOrder::kBE);
      w.Mark("width", 26, 2, TOrder::kBE);
      // The TIFF inside starts 48 bytes in, walked with that Base.
      MarkTIFF(w, 48, "TIFF ");
    } else if (i == 10) {  // Nucore
      w.Mark("data offset", 10, 4, TOrder::kLE);
      w.Mark("width", 18, 4, TOrder::kLE);
      w.Mark("height", 22, 4, TOrder::kLE);
    } else {  // Phase One
      w.Mark("width", 12 + 136, 4, TOrder::kBE);
      w.Mark("height", 12 + 152, 4, TOrder::kBE);
    }
    // Every camera sample has the one RAW type.
    out.push_back({name, ieftRAW, w.bytes, w.fields, nullptr});
  }
  return out;
}

}  // namespace

const std::vector<TSample>& Samples() {
  // Built once, on the first call, as a function-local static; the order is fixed, so a given
  // position names the same sample in every run.
  static const std::vector<TSample> samples = [] {
  // P6's 45 bytes are 5 x 3 x 3; P5 at 65535 takes 2 bytes a pixel, 30; P4's rows of 5 bits take a
  // byte each, 3.
  std::vector<TSample> s = {BMP24(), BMPRLE8(), BMPFields(), GIF(), PNG(3, 4, false), PNG(6, 16, true), PNG(0, 1, false),
                            JPEG(false), JPEG(true), JPEGWithExif(), TIFFStrips(), TIFFTiles(), TIFFPalette(), J2K(),
                            JP2(), PXM("P6", 255, 45, false), PXM("P5", 65535, 30, false), PXM("P4", 0, 3, false),
                            PXM("P3", 15, 45, true), WBMP(), TGA(false), TGA(true), PCX(false), PCX(true),
                            DCX(), ICO(1, 32, false), ICO(1, 4, false), ICO(1, 32, true), ICO(2, 1, false), AVI(),
                            WMF(), EMF()};
  // The camera samples come last, after the fixed list.
  for (TSample& r : Raw()) s.push_back(std::move(r));
  return s;
  }();
  return samples;
}

}  // namespace hostile
