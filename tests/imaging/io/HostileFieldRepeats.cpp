// Files of the field generator in which one element of the format is
// repeated kRepeats times: segments, chunks, strips, tiles, pages, frames,
// records, entries, runs.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "HostileBytes.h"
#include "HostileFields.h"
#include "HostileLoad.h"
#include "JpegLibrarySupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/formats/GIFLZW.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace hostile {

namespace {

// How many times the element is repeated in the file being made: each
// case's maker sets it before it makes its file (Repeats(N)).
uint32_t n_repeats = kRepeats;

// ---- BMP

std::vector<uint8_t> BMPHeader(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t colours,
                               uint32_t data_bytes) {
  // Writes the 14-byte file header and the 40-byte info header, then a colour table of Colours
  // entries, so pixel data starts at 54 + 4 × Colours; with 4 colours the offset is 70 and the
  // declared file size is 70 + Data_bytes.
  TBytes f;
  const uint32_t offset = 54 + 4 * colours;
  f.Text("BM").LE(offset + data_bytes, 4).LE(0, 4).LE(offset, 4);
  f.LE(40, 4).LE(static_cast<uint32_t>(w), 4).LE(static_cast<uint32_t>(h), 4).LE(1, 2).LE(bits, 2);
  f.LE(compression, 4).LE(data_bytes, 4).LE(2835, 4).LE(2835, 4).LE(colours, 4).LE(0, 4);
  // Entry i is i × 0x010101 stored little-endian, which puts i in each of the three colour bytes,
  // so indices up to 255 give a grey ramp.
  for (uint32_t i = 0; i < colours; ++i) f.LE(i * 0x010101u, 4);
  return f.b;
}

std::vector<uint8_t> BMPDeltas() {
  // 10^5 deltas of (0, 0), then a run: RLE8 on 16 x 16.
  std::vector<uint8_t> d;
  // Each 0, 2, 0, 0 is the RLE8 delta escape with a move of (0, 0), four bytes that move nothing;
  // with 10^5 of them the stream is 400,000 bytes before any pixel.
  for (uint32_t i = 0; i < n_repeats; ++i) d.insert(d.end(), {0, 2, 0, 0});
  // A run of 16 pixels of index 1 fills one row, then 0, 1 ends the bitmap.
  d.insert(d.end(), {16, 1, 0, 1});
  TBytes f;
  f.Add(BMPHeader(16, 16, 8, 1, 4, static_cast<uint32_t>(d.size()))).Add(d);
  return f.b;
}

std::vector<uint8_t> BMPRowEnds() {
  // 10^5 ends of line on a picture of 4 rows.
  std::vector<uint8_t> d;
  // 0, 0 is the end-of-line escape; the picture has 4 rows, so almost all of these ask for a row
  // past the last.
  for (uint32_t i = 0; i < n_repeats; ++i) d.insert(d.end(), {0, 0});
  d.insert(d.end(), {0, 1});
  TBytes f;
  f.Add(BMPHeader(16, 4, 8, 1, 4, static_cast<uint32_t>(d.size()))).Add(d);
  return f.b;
}

std::vector<uint8_t> BMPPalette() {
  // A colour table of 10^5 entries before 8-bit rows of 4 x 2.
  TBytes f;
  // Colours is the repeat count, so the table takes 4 × N bytes and the data offset moves to 54 +
  // 4N; the 8 pixel bytes are two rows of 4, already a multiple of 4, all index 3.
  f.Add(BMPHeader(4, 2, 8, 0, n_repeats, 8)).Add(std::vector<uint8_t>(8, 3));
  return f.b;
}

// ---- GIF

std::vector<uint8_t> GIFHead(int w, int h) {
  TBytes f;
  // Flags 0x81 say a global colour table follows with a size field of 1, meaning 2^(1+1) = 4
  // entries, the 12 bytes on the next line.
  f.Text("GIF89a").LE(static_cast<uint32_t>(w), 2).LE(static_cast<uint32_t>(h), 2).LE(0x81, 1).LE(0, 1).LE(0, 1);
  f.Add({0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 255, 0});
  return f.b;
}

std::vector<uint8_t> GIFFrame(int w, int h) {
  // Every pixel takes index 1 of the four-colour table.
  std::vector<uint8_t> idx(static_cast<size_t>(w * h), 1);
  TMemoryStream s;
  GIFLZWEncode(&s, h, w, false, idx.data(), 2);
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  TBytes f;
  // Image descriptor at (0, 0) with flags 0, so no local table; the encoder's output is appended
  // as it stands, code size byte and sub-blocks included.
  f.LE(0x2C, 1).LE(0, 2).LE(0, 2).LE(static_cast<uint32_t>(w), 2).LE(static_cast<uint32_t>(h), 2).LE(0, 1);
  f.Add({p, p + s.Size()});
  return f.b;
}

std::vector<uint8_t> GIFFrames() {
  TBytes f;
  f.Add(GIFHead(2, 2));
  // The frame is encoded once and its bytes reused, so all N frames are identical 1 x 1 images on
  // a 2 x 2 screen.
  const std::vector<uint8_t> frame = GIFFrame(1, 1);
  // Each frame is preceded by a graphic control extension of 4 data bytes and its terminator,
  // eight bytes in all.
  for (uint32_t i = 0; i < n_repeats; ++i) f.Add({0x21, 0xF9, 4, 4, 1, 0, 0, 0}).Add(frame);
  f.LE(0x3B, 1);
  return f.b;
}

std::vector<uint8_t> GIFComments() {
  TBytes f;
  f.Add(GIFHead(2, 2));
  // A comment extension with one sub-block of the single byte 'x' and a zero terminator, five
  // bytes each.
  for (uint32_t i = 0; i < n_repeats; ++i) f.Add({0x21, 0xFE, 1, 'x', 0});
  f.Add(GIFFrame(2, 2)).LE(0x3B, 1);
  return f.b;
}

std::vector<uint8_t> GIFSubBlocks() {
  // A frame of 4 x 4 whose codes come one byte a sub-block, behind them
  // 10^5 sub-blocks more.
  TBytes f;
  f.Add(GIFHead(4, 4));
  std::vector<uint8_t> idx(16, 2);
  TMemoryStream s;
  GIFLZWEncode(&s, 4, 4, false, idx.data(), 2);
  const auto* p = static_cast<const uint8_t*>(s.Memory());
  std::vector<uint8_t> codes;
  // Code size, then the sub-blocks' bytes.
  for (size_t at = 1; at < static_cast<size_t>(s.Size()) && p[at] != 0; at += 1 + p[at])
    codes.insert(codes.end(), p + at + 1, p + at + 1 + p[at]);
  f.LE(0x2C, 1).LE(0, 2).LE(0, 2).LE(4, 2).LE(4, 2).LE(0, 1).LE(p[0], 1);
  // Each code byte goes out as its own sub-block of length 1, so the decoder must join them across
  // block boundaries.
  for (uint8_t c : codes) f.LE(1, 1).LE(c, 1);
  // N further sub-blocks of one zero byte, none of them holding image codes.
  for (uint32_t i = 0; i < n_repeats; ++i) f.LE(1, 1).LE(0, 1);
  // Block terminator, then the trailer.
  f.LE(0, 1).LE(0x3B, 1);
  return f.b;
}

// ---- PNG

// A grey picture of 16 x 16 of Depth bits a sample.
std::vector<uint8_t> PNGWith(const char* type, bool split_data, uint8_t depth = 8) {
  TBytes f;
  f.Add({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  // IHDR gives 16 x 16 at Depth bits, colour type 0 (grey), with no interlace.
  PNGChunk(f, "IHDR", {0, 0, 0, 16, 0, 0, 0, 16, depth, 0, 0, 0, 0});
  // Each row is one filter byte plus 16 × Depth / 8 = 2 × Depth bytes, so Depth 8 gives 16 × 17 =
  // 272 bytes and Depth 16 gives 16 × 33 = 528.
  std::vector<uint8_t> raw(16 * (1 + 2 * depth), 0);
  uLongf n = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> z(n);
  compress2(z.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 9);
  z.resize(n);
  if (split_data) {
    // The data a byte a chunk, then empty data chunks.
    for (uint8_t b : z) PNGChunk(f, "IDAT", {b});
    for (uint32_t i = 0; i < n_repeats; ++i) PNGChunk(f, "IDAT", {});
  } else {
    // tEXt needs a keyword, a NUL separator and text, here "a" and "b"; other chunk types repeat
    // with an empty body.
    const std::vector<uint8_t> body = std::string(type) == "tEXt" ? std::vector<uint8_t>{'a', 0, 'b'}
                                                                  : std::vector<uint8_t>{};
    for (uint32_t i = 0; i < n_repeats; ++i) PNGChunk(f, type, body);
    PNGChunk(f, "IDAT", z);
  }
  PNGChunk(f, "IEND", {});
  return f.b;
}

// ---- JPEG

std::vector<uint8_t> SmallJPEG(int w, int h, int restart = 0) {
  std::vector<uint8_t> grey(static_cast<size_t>(w), 0x70);
  return jpeg_support::Compress(w, h, 1, grey.data(), 0, 75, [&](jpeg_compress_struct& c) {
    // A restart interval of 0 means no restart markers; with 1, every MCU is followed by one, so a
    // grey 2560 x 2560 picture has (2560 / 8)² = 102,400 markers.
    c.restart_interval = static_cast<unsigned>(restart);
  });
}

// A JPEG with Segment repeated right behind its start marker.
std::vector<uint8_t> JPEGWith(const std::vector<uint8_t>& segment) {
  const std::vector<uint8_t> j = SmallJPEG(16, 16);
  TBytes f;
  // Keeps the two-byte start marker first, so the repeated segments come before everything the
  // encoder wrote.
  f.Add({j[0], j[1]});
  for (uint32_t i = 0; i < n_repeats; ++i) f.Add(segment);
  f.Add({j.begin() + 2, j.end()});
  return f.b;
}

std::vector<uint8_t> JPEGTables(uint8_t marker) {
  // Each table again, copied from a sound file.
  const std::vector<uint8_t> j = SmallJPEG(16, 16);
  // Walks marker segments from offset 2; each length is big-endian and counts itself but not its
  // two marker bytes, hence the step of 2 + len.
  for (size_t at = 2; at + 4 < j.size();) {
    const size_t len = static_cast<size_t>(j[at + 2] << 8 | j[at + 3]);
    // Copies the first segment with the matching marker, marker bytes included, and repeats it N
    // times right after the start marker.
    if (j[at + 1] == marker) return JPEGWith({j.begin() + static_cast<std::ptrdiff_t>(at),
                                               j.begin() + static_cast<std::ptrdiff_t>(at + 2 + len)});
    at += 2 + len;
  }
  // When no segment matches, the plain file is returned unchanged.
  return j;
}

// ---- TIFF: a little-endian page of Entries (tag, type, values) over Data

std::vector<uint8_t> TIFFStrips() {
  // 64 x 10^5 grey, a strip a row, each row its own bytes.
  TBytes f = TIFFStart();
  // The strip data begins right after the header written by TIFFStart.
  const uint32_t data = static_cast<uint32_t>(f.Size());
  // Row r is 64 bytes of r's low byte, one strip per row.
  for (uint32_t r = 0; r < n_repeats; ++r) f.Add(std::vector<uint8_t>(64, static_cast<uint8_t>(r)));
  std::vector<uint32_t> offsets(n_repeats), counts(n_repeats, 64);
  // Strip r starts 64 × r bytes after the first, matching how the rows were appended.
  for (uint32_t r = 0; r < n_repeats; ++r) offsets[r] = data + 64 * r;
  // Width 64, height N, 8 bits, no compression, one sample, one row per strip, so there are N
  // offsets and N byte counts of 64.
  DirectoryAt(f, 4, {{256, 4, {64}}, {257, 4, {n_repeats}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                     {273, 4, offsets}, {277, 3, {1}}, {278, 4, {1}}, {279, 4, counts}});
  return f.b;
}

std::vector<uint8_t> TIFFTiles() {
  // 5120 x 5120 grey in 16 x 16 tiles (102,400), each PackBits of 16 runs;
  // at a million tiles, 16000 x 16000.
  const uint32_t across = n_repeats > kRepeats ? 1000 : 320, tiles = across * across;
  TBytes f = TIFFStart();
  std::vector<uint8_t> tile;
  // A PackBits header of 0xF1 is −15, which repeats the next byte 16 times, so 16 such pairs, 32
  // bytes, fill a 16 x 16 tile; row r takes the value r × 9.
  for (int r = 0; r < 16; ++r) tile.insert(tile.end(), {0xF1, static_cast<uint8_t>(r * 9)});
  const uint32_t data = static_cast<uint32_t>(f.Size());
  for (uint32_t t = 0; t < tiles; ++t) f.Add(tile);
  std::vector<uint32_t> offsets(tiles), counts(tiles, static_cast<uint32_t>(tile.size()));
  for (uint32_t t = 0; t < tiles; ++t) offsets[t] = data + static_cast<uint32_t>(tile.size()) * t;
  // Compression 32773 is PackBits; tags 322 and 323 give 16 x 16 tiles, and 324 and 325 list each
  // tile's offset and its 32-byte count.
  DirectoryAt(f, 4, {{256, 4, {16 * across}}, {257, 4, {16 * across}}, {258, 3, {8}}, {259, 3, {32773}},
                     {262, 3, {1}}, {277, 3, {1}}, {322, 3, {16}}, {323, 3, {16}}, {324, 4, offsets},
                     {325, 4, counts}});
  return f.b;
}

std::vector<uint8_t> TIFFPages() {
  // 10^5 pages of 2 x 2 grey, each its own directory, all over one strip.
  TBytes f = TIFFStart();
  const uint32_t data = static_cast<uint32_t>(f.Size());
  f.Add({10, 20, 30, 40});
  // Link starts at the header's first-directory pointer; each DirectoryAt call returns where the
  // new directory's next pointer sits, so the pages form one chain.
  size_t link = 4;
  for (uint32_t p = 0; p < n_repeats; ++p)
    link = DirectoryAt(f, link, {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                 {273, 4, {data}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {4}}});
  return f.b;
}

std::vector<uint8_t> TIFFEntries() {
  // A directory of 65,535 entries (the most it can count), all but nine of
  // them an unknown tag.
  TBytes f = TIFFStart();
  const uint32_t data = static_cast<uint32_t>(f.Size());
  f.Add({10, 20, 30, 40});
  std::vector<TEntry> e = {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                           {273, 4, {data}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {4}}};
  // Fills up to 65,535 entries with 65,526 tags drawn from 40000 to 59999 in turn, so each of
  // those numbers appears more than once.
  for (uint32_t i = 0; e.size() < 65535; ++i) e.push_back({static_cast<uint16_t>(40000 + i % 20000), 3, {1}});
  DirectoryAt(f, 4, e);
  return f.b;
}

std::vector<uint8_t> TIFFSubDirectories() {
  // A page listing 10^5 sub-directories, all the same one.
  TBytes f = TIFFStart();
  const uint32_t data = static_cast<uint32_t>(f.Size());
  f.Add({10, 20, 30, 40});
  const std::vector<TEntry> page = {{256, 3, {2}}, {257, 3, {2}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                                    {273, 4, {data}}, {277, 3, {1}}, {278, 3, {2}}, {279, 4, {4}}};
  // The sub-directory first, pointed to by the header until the page is.
  DirectoryAt(f, 4, page);
  // After the first call the header's bytes 4 to 7 hold this directory's offset, read here before
  // the second call writes over it.
  const uint32_t sub_dir = LoadLE32(&f.b[4]);
  std::vector<TEntry> main = page;
  // Tag 330 lists the same sub-directory offset N times.
  main.push_back({330, 4, std::vector<uint32_t>(n_repeats, sub_dir)});
  // Writing at link 4 again makes the header point to the main page, so the first directory is
  // reached only through tag 330.
  DirectoryAt(f, 4, main);
  return f.b;
}

// ---- JPEG-2000: a code stream of W x H in tiles of TW x TH, one grey
// component, with Parts tile-parts a tile that are empty but the first
// (each tile-part of the first holds empty packets), and Comments comment
// markers in its main header.
std::vector<uint8_t> J2KStream(uint32_t w, uint32_t h, uint32_t tw, uint32_t th, uint32_t parts, uint32_t comments) {
  TBytes f = J2KMainHeader(w, h, tw, th);
  // Each comment segment has length 6 (itself, the 2-byte registration value 1 and the two text
  // bytes).
  for (uint32_t i = 0; i < comments; ++i) f.BE(0xFF64, 2).BE(6, 2).BE(1, 2).Text("ab");
  // Tiles are counted by rounding up in each direction; 320 x 320 in 1 x 1 tiles gives 102,400.
  const uint32_t tiles = ((w + tw - 1) / tw) * ((h + th - 1) / th);
  for (uint32_t t = 0; t < tiles; ++t)
    for (uint32_t p = 0; p < parts; ++p) {
      const uint32_t packets = p == 0 ? 1 : 0;
      // Psot is 14 + packets: the 12-byte tile-part header, the 2-byte data marker and any packet
      // bytes; the tile-part count field is 0 when Parts exceeds 255.
      f.BE(0xFF90, 2).BE(10, 2).BE(t, 2).BE(14 + packets, 4).BE(p, 1).BE(parts > 255 ? 0 : parts, 1);
      f.BE(0xFF93, 2);
      // A single zero byte is a packet header saying the packet is empty.
      for (uint32_t k = 0; k < packets; ++k) f.LE(0, 1);
    }
  f.BE(0xFFD9, 2);
  return f.b;
}

// ---- any-map, wireless bitmap, Targa, PCX, DCX

std::vector<uint8_t> PNMComments() {
  TBytes f;
  f.Text("P5\n");
  // Each "#\n" is an empty comment line between the magic and the width.
  for (uint32_t i = 0; i < n_repeats; ++i) f.Text("#\n");
  f.Text("4 4\n255\n").Add(std::vector<uint8_t>(16, 9));
  return f.b;
}

std::vector<uint8_t> WBMPExtensions() {
  TBytes f;
  // Type 0, then a header byte with its top bit set, which says another byte follows.
  f.LE(0, 1).LE(0x80, 1);
  // Each 0x81 also has its top bit set, so the chain continues for all N bytes.
  for (uint32_t i = 0; i < n_repeats; ++i) f.LE(0x81, 1);
  // 0x01 ends the chain; width 8 and height 2 follow, then one byte per row.
  f.LE(0x01, 1).LE(8, 1).LE(2, 1).Add({0x55, 0xAA});
  return f.b;
}

std::vector<uint8_t> TGAPackets() {
  // 400 x 250 true colour (4000 x 250 at a million), every pixel its own raw
  // packet.
  TBytes f;
  // Type 10 is run-length true colour with no colour map; width N / 250 and height 250 make 400 x
  // 250 for N = 10^5, and descriptor 0x20 puts row 0 at the top.
  f.Add({0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0}).LE(n_repeats / 250, 2).LE(250, 2).Add({24, 0x20});
  // A packet header of 0 is a raw packet of one pixel, followed by its three colour bytes.
  for (uint32_t i = 0; i < n_repeats; ++i) f.Add({0, static_cast<uint8_t>(i), 2, 3});
  return f.b;
}

std::vector<uint8_t> TGAMap() {
  TBytes f;
  // Colour map type 1 with image type 1 (mapped, uncompressed); the map starts at index 0 with
  // 65,535 entries of 24 bits, for a 4 x 2 picture of 8-bit indices.
  f.Add({0, 1, 1, 0, 0}).LE(65535, 2).LE(24, 1).Add({0, 0, 0, 0}).LE(4, 2).LE(2, 2).Add({8, 0x20});
  f.Add(std::vector<uint8_t>(65535 * 3, 77)).Add({1, 2, 3, 4, 5, 6, 7, 8});
  return f.b;
}

std::vector<uint8_t> PCXHead(uint16_t w, uint16_t h, uint8_t planes, uint16_t line) {
  TBytes f;
  // The header is 128 bytes: signature, version 5, run-length encoding, 8 bits, a window from (0,
  // 0) to (w − 1, h − 1) and 72 dpi, then a 48-byte palette, planes, bytes per line and filler.
  f.Add({10, 5, 1, 8}).LE(0, 2).LE(0, 2).LE(w - 1u, 2).LE(h - 1u, 2).LE(72, 2).LE(72, 2);
  f.Add(std::vector<uint8_t>(48, 0)).LE(0, 1).LE(planes, 1).LE(line, 2).LE(1, 2).Add(std::vector<uint8_t>(58, 0));
  return f.b;
}

std::vector<uint8_t> PCXRuns() {
  // 400 x 250 grey in runs of one byte: 10^5 runs (4000 x 250 at a million).
  TBytes f;
  f.Add(PCXHead(static_cast<uint16_t>(n_repeats / 250), 250, 1, static_cast<uint16_t>(n_repeats / 250)));
  // 0xC1 has its top two bits set with a count of 1, a run of one byte; N of them make N / 250 ×
  // 250 pixels.
  for (uint32_t i = 0; i < n_repeats; ++i) f.Add({0xC1, static_cast<uint8_t>(i)});
  // The byte 12 marks a 256-colour palette of 768 bytes after the data.
  f.LE(12, 1).Add(std::vector<uint8_t>(768, 5));
  return f.b;
}

std::vector<uint8_t> DCXPages() {
  // A list of 10^5 pages, every one the same PCX.
  TBytes f;
  f.LE(987654321, 4);
  // The page starts after the 4-byte magic and N + 1 offsets including the zero terminator; for N
  // = 10^5 that is 400,008.
  const uint32_t page = 4 + 4 * (n_repeats + 1);
  for (uint32_t i = 0; i < n_repeats; ++i) f.LE(page, 4);
  f.LE(0, 4).Add(PCXHead(4, 2, 3, 4));
  // 0xC4 is a run of 4 bytes; six runs give 24 bytes, 2 rows × 3 planes × 4 bytes per line.
  for (int i = 0; i < 6; ++i) f.Add({0xC4, static_cast<uint8_t>(i * 40)});
  return f.b;
}

// ---- icons: 65,535 entries (the most the directory counts), all the same
// image of 16 x 16 at 32 bits.
std::vector<uint8_t> IconEntries(uint16_t kind) {
  TBytes f;
  // The single image follows the 6-byte header and 16 bytes per entry.
  const uint32_t n = 65535, image = 6 + 16 * n;
  // Info header of 40 bytes, 16 × 16 × 4 pixel bytes, and an AND mask of 16 rows, each 2 bytes
  // padded to 4.
  const uint32_t bytes = 40 + 16 * 16 * 4 + 16 * 4;
  f.LE(0, 2).LE(kind, 2).LE(n, 2);
  // Every entry gives 16 x 16, 1 and 32 in the two 16-bit fields, the same size and the same
  // offset.
  for (uint32_t i = 0; i < n; ++i) f.Add({16, 16, 0, 0}).LE(1, 2).LE(32, 2).LE(bytes, 4).LE(image, 4);
  // The info header's height of 32 is twice 16, covering the colour image and its mask.
  f.LE(40, 4).LE(16, 4).LE(32, 4).LE(1, 2).LE(32, 2);
  for (int i = 0; i < 6; ++i) f.LE(0, 4);
  f.Add(std::vector<uint8_t>(16 * 16 * 4 + 16 * 4, 0x44));
  return f.b;
}

// ---- AVI: 10^5 frames of 4 x 2 at 24 bits with an index, or 10^5 junk
// chunks in its header list.
std::vector<uint8_t> AVIFile(uint32_t frames, uint32_t junk) {
  TBytes hdrl;
  hdrl.Text("hdrl");
  // avih is 56 bytes: 40,000 microseconds a frame, flags 0x10 (an index is present), the frame
  // count, one stream, and a 4 x 2 frame.
  hdrl.Text("avih").LE(56, 4).LE(40000, 4).LE(0, 4).LE(0, 4).LE(0x10, 4).LE(frames, 4).LE(0, 4).LE(1, 4).LE(0, 4);
  hdrl.LE(4, 4).LE(2, 4).Add(std::vector<uint8_t>(16, 0));
  // Each junk chunk has size 0, so it is just its 8-byte header.
  for (uint32_t i = 0; i < junk; ++i) hdrl.Text("JUNK").LE(0, 4);
  TBytes strl;
  strl.Text("strl").Text("strh").LE(56, 4).Text("vids").LE(0, 4).LE(0, 4).LE(0, 4).LE(0, 4).LE(1, 4).LE(25, 4);
  // Quality 0xFFFFFFFF is −1, the default; the last 8 bytes are an empty frame rectangle.
  strl.LE(0, 4).LE(frames, 4).LE(0, 4).LE(0xFFFFFFFFu, 4).LE(0, 4).LE(0, 8);
  // The stream format is a 40-byte info header for 4 x 2 at 24 bits; a row is 12 bytes, already a
  // multiple of 4, so a frame is 24 bytes.
  strl.Text("strf").LE(40, 4).LE(40, 4).LE(4, 4).LE(2, 4).LE(1, 2).LE(24, 2).LE(0, 4).LE(24, 4).Add(std::vector<uint8_t>(16, 0));
  hdrl.Text("LIST").LE(strl.Size(), 4).Add(strl.b);
  TBytes movi;
  movi.Text("movi");
  TBytes idx;
  for (uint32_t i = 0; i < frames; ++i) {
    // Offset is movi's size before the frame is added, counted from the "movi" type word; flags
    // 0x10 mark each frame as a key frame.
    idx.Text("00db").LE(0x10, 4).LE(movi.Size(), 4).LE(24, 4);
    movi.Text("00db").LE(24, 4).Add(std::vector<uint8_t>(24, static_cast<uint8_t>(i)));
  }
  TBytes body;
  // Each list size covers its four-character type as well as its chunks.
  body.Text("AVI ").Text("LIST").LE(hdrl.Size(), 4).Add(hdrl.b).Text("LIST").LE(movi.Size(), 4).Add(movi.b);
  body.Text("idx1").LE(idx.Size(), 4).Add(idx.b);
  TBytes f;
  f.Text("RIFF").LE(body.Size(), 4).Add(body.b);
  return f.b;
}

// ---- metafiles: 10^5 records of one kind between a sound beginning and end

std::vector<uint8_t> WMFRecords(const std::vector<uint16_t>& record, uint16_t objects = 4) {
  TBytes f;
  // Placeable header: bounding box from (0, 0) to (200, 160) at 96 units an inch.
  f.LE(0x9AC6CDD7u, 4).LE(0, 2).LE(0, 2).LE(0, 2).LE(200, 2).LE(160, 2).LE(96, 2).LE(0, 4);
  uint16_t sum = 0;
  // The checksum is the XOR of the first ten 16-bit words, all of the header before it.
  for (size_t i = 0; i < 20; i += 2) sum ^= static_cast<uint16_t>(f.b[i] | f.b[i + 1] << 8);
  f.LE(sum, 2);
  // Size in words: the 9-word header, N copies of the record, and the 3-word end record.
  const uint32_t words = 9 + n_repeats * static_cast<uint32_t>(record.size()) + 3;
  // The largest-record field is the record's size in words, e.g. 7 for a rectangle.
  f.LE(1, 2).LE(9, 2).LE(0x300, 2).LE(words, 4).LE(objects, 2).LE(record.size(), 4).LE(0, 2);
  for (uint32_t i = 0; i < n_repeats; ++i)
    for (uint16_t w : record) f.LE(w, 2);
  // End-of-file record: size 3 words, function 0.
  f.LE(3, 4).LE(0, 2);
  return f.b;
}

std::vector<uint8_t> EMFRecords(const std::vector<uint32_t>& record) {
  TBytes f;
  // Bytes: the 88-byte header, N records of 4 bytes a word, and the 20-byte end record.
  const uint32_t bytes = 88 + n_repeats * 4 * static_cast<uint32_t>(record.size()) + 20;
  f.LE(1, 4).LE(88, 4).LE(0, 4).LE(0, 4).LE(199, 4).LE(159, 4).LE(0, 4).LE(0, 4).LE(5292, 4).LE(4233, 4);
  // Record count N + 2 counts the header and the end record as well; 4 handles.
  f.LE(0x464D4520u, 4).LE(0x10000, 4).LE(bytes, 4).LE(n_repeats + 2, 4).LE(4, 2).LE(0, 2).LE(0, 4).LE(0, 4).LE(0, 4);
  f.LE(1920, 4).LE(1080, 4).LE(508, 4).LE(286, 4);
  for (uint32_t i = 0; i < n_repeats; ++i)
    for (uint32_t w : record) f.LE(w, 4);
  // End record: type 14, size 20, no palette, palette offset 16, and its size again.
  f.LE(14, 4).LE(20, 4).LE(0, 4).LE(16, 4).LE(20, 4);
  return f.b;
}

// ---- camera files: a TIFF-based camera file whose main directory chains
// to 10^5 more
std::vector<uint8_t> RawChain() {
  TBytes f = TIFFStart();
  f.Add(std::vector<uint8_t>(64, 0x21));
  size_t link = 4;
  for (uint32_t p = 0; p < n_repeats; ++p)
    link = DirectoryAt(f, link, {{271, 2, {0x4B444F4B, 0x4B}}, {256, 4, {16}}, {257, 4, {8}}, {273, 4, {8}}});
  return f.b;
}

}  // namespace

// Wraps each maker so the case name ends in " (xN)" and the file-wide count is set to N right
// before making; the index picks the frame, page or entry to load.
std::vector<TCase> Repeats(uint32_t N) {
  auto c = [N](const char* reader, const char* name, int32_t type, std::vector<uint8_t> (*make)(),
               int32_t index = 0) {
    return TCase{reader, std::string(name) + " (x" + std::to_string(N) + ")", type, index, [N, make] {
                   // Every maker reads n_repeats, so it is set just before make runs, not when the
                   // list is built.
                   n_repeats = N;
                   return make();
                 }};
  };
  // Cases named "the last loaded" pass index N − 1; the ICO case passes 65534, the last of its
  // 65,535 entries.
  return {
      c("BMP RLE8", "deltas", ieftBMP, BMPDeltas),
      c("BMP RLE8", "ends of line", ieftBMP, BMPRowEnds),
      c("BMP 8-bit", "colour table entries", ieftBMP, BMPPalette),
      c("GIF", "frames, the first loaded", ieftGIF, GIFFrames),
      c("GIF", "frames, the last loaded", ieftGIF, GIFFrames, static_cast<int32_t>(N) - 1),
      c("GIF", "comment extensions", ieftGIF, GIFComments),
      c("GIF", "data sub-blocks", ieftGIF, GIFSubBlocks),
      c("PNG", "unknown chunks", ieftPNG, [] { return PNGWith("prIv", false); }),
      c("PNG", "text chunks", ieftPNG, [] { return PNGWith("tEXt", false); }),
      c("PNG", "data chunks", ieftPNG, [] { return PNGWith("IDAT", true); }),
      c("PNG", "data chunks of 16-bit samples", ieftPNG, [] { return PNGWith("IDAT", true, 16); }),
      c("JPEG", "comments", ieftJPEG, [] { return JPEGWith({0xFF, 0xFE, 0, 2}); }),
      c("JPEG", "APP5 segments", ieftJPEG, [] { return JPEGWith({0xFF, 0xE5, 0, 4, 'a', 'b'}); }),
      c("JPEG", "restart intervals", ieftJPEG, [] { return JPEGWith({0xFF, 0xDD, 0, 4, 0, 1}); }),
      c("JPEG", "quantization tables", ieftJPEG, [] { return JPEGTables(0xDB); }),
      c("JPEG", "Huffman tables", ieftJPEG, [] { return JPEGTables(0xC4); }),
      c("JPEG", "restart markers", ieftJPEG, [] { return SmallJPEG(2560, 2560, 1); }),
      c("TIFF", "strips", ieftTIFF, TIFFStrips),
      c("TIFF", "tiles", ieftTIFF, TIFFTiles),
      c("TIFF", "pages, the first loaded", ieftTIFF, TIFFPages),
      c("TIFF", "pages, the last loaded", ieftTIFF, TIFFPages, static_cast<int32_t>(N) - 1),
      c("TIFF", "directory entries (65,535)", ieftTIFF, TIFFEntries),
      c("TIFF", "sub-directories", ieftTIFF, TIFFSubDirectories),
      c("JPEG-2000 code stream", "comments", ieftJ2K, [] { return J2KStream(16, 16, 16, 16, 1, n_repeats); }),
      c("JPEG-2000 code stream", "tiles of 1 x 1", ieftJ2K, [] {
        // As with TIFF tiles: 320 a side gives 102,400 tiles of 1 x 1, and 1000 a side gives a
        // million.
        const uint32_t side = n_repeats > kRepeats ? 1000 : 320;
        return J2KStream(side, side, 1, 1, 1, 0);
      }),
      c("JPEG-2000 code stream", "tile-parts of one tile", ieftJ2K, [] { return J2KStream(16, 16, 16, 16, 255, 0); }),
      c("PNM P5", "comment lines", ieftPXM, PNMComments),
      c("WBMP", "extension bytes", ieftWBMP, WBMPExtensions),
      c("Targa true-colour run-length", "raw packets", ieftTGA, TGAPackets),
      c("Targa mapped", "colour map entries (65,535)", ieftTGA, TGAMap),
      c("PCX 8-bit", "runs", ieftPCX, PCXRuns),
      c("DCX", "pages, the first loaded", ieftDCX, DCXPages),
      c("DCX", "pages, the last loaded", ieftDCX, DCXPages, static_cast<int32_t>(N) - 1),
      c("ICO", "entries (65,535), the last loaded", ieftICO, [] { return IconEntries(1); }, 65534),
      c("CUR", "entries (65,535), the first loaded", ieftCUR, [] { return IconEntries(2); }),
      c("AVI", "frames", kAVI, [] { return AVIFile(n_repeats, 0); }),
      c("AVI", "junk chunks", kAVI, [] { return AVIFile(2, n_repeats); }),
      c("WMF", "rectangles", ieftWMF, [] { return WMFRecords({7, 0, 0x041B, 150, 190, 10, 10}); }),
      c("WMF", "small rectangles", ieftWMF, [] { return WMFRecords({7, 0, 0x041B, 12, 12, 10, 10}); }),
      c("WMF", "brushes made", ieftWMF, [] { return WMFRecords({7, 0, 0x02FC, 0, 0xFF, 0, 0}); }),
      c("WMF", "brushes made and selected", ieftWMF,
        [] { return WMFRecords({7, 0, 0x02FC, 0, 0xFF, 0, 0, 4, 0, 0x012D, 0, 4, 0, 0x01F0, 0}, 1); }),
      c("WMF", "saved states", ieftWMF, [] { return WMFRecords({3, 0, 0x001E}); }),
      c("WMF", "clip rectangles excluded", ieftWMF, [] { return WMFRecords({7, 0, 0x0415, 100, 100, 99, 99}); }),
      c("WMF", "polygons", ieftWMF, [] { return WMFRecords({10, 0, 0x0324, 3, 0, 0, 200, 0, 100, 160}); }),
      c("WMF", "texts", ieftWMF, [] { return WMFRecords({8, 0, 0x0521, 4, 'a' | 'b' << 8, 'c' | 'd' << 8, 50, 50}); }),
      c("EMF", "rectangles", ieftEMF, [] { return EMFRecords({43, 24, 10, 10, 190, 150}); }),
      c("EMF", "saved states", ieftEMF, [] { return EMFRecords({33, 8}); }),
      c("EMF", "clip rectangles excluded", ieftEMF, [] { return EMFRecords({29, 24, 99, 99, 100, 100}); }),
      c("EMF", "world transforms", ieftEMF, [] { return EMFRecords({36, 36, 0x3F800000, 0, 0, 0x3F800000, 0, 0, 2}); }),
      c("EMF", "pens made and selected", ieftEMF,
        [] { return EMFRecords({38, 28, 1, 0, 5, 0, 0xFF, 37, 12, 1, 40, 12, 1}); }),
      c("camera RAW", "chained directories", ieftRAW, RawChain),
  };
}

}  // namespace hostile
