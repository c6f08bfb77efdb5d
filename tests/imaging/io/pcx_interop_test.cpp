// PCX and DCX files made by netpbm and ImageMagick load as those tools decode
// them, and our files (and pages) decode in both to our pixels. ImageMagick
// reads one-bit images the other way round from their palette (a set bit is
// black to it), so those are checked with netpbm only; netpbm reads no files
// of coding 0, which our uncompressed ones are not.
#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/PixelHelpers.h"

namespace {

using peer::Image;

class PcxInterop : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(peer::kConvert) || !peer::Available("/usr/bin/pcxtoppm"))
      GTEST_SKIP() << "ImageMagick or netpbm is not installed";
  }
  // Colours: 0 smooth, else at most that many.
  std::string Source(int colours, const std::string& name = "src.ppm", int w = kW, int h = kH) {
    std::vector<uint8_t> rgb = codec::Picture(w, h);
    if (colours == 2)
      for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = rgb[i + 1] = rgb[i + 2] = rgb[i] > 127 ? 255 : 0;
    else if (colours)
      for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = rgb[i] > 127 ? 255 : (i % 3 ? 0 : 128);
    const std::string f = dir / name;
    peer::WritePPM(f, w, h, rgb);
    return f;
  }
  Image Decode(const std::string& file, bool netpbm) {
    const std::string out = dir / "decoded.ppm";
    const std::string cmd = netpbm ? "pcxtoppm '" + file + "' > '" + out + "'"
                                   : std::string(peer::kConvert) + " '" + file + "' -depth 8 ppm:'" + out + "'";
    EXPECT_TRUE(peer::Run(cmd)) << cmd;
    Image img;
    EXPECT_TRUE(peer::ReadPNM(out, img)) << cmd;
    return img;
  }
  void ExpectSame(TIEBitmap* ours, const Image& theirs, const std::string& what) {
    ASSERT_EQ(ours->Width(), theirs.width) << what;
    ASSERT_EQ(ours->Height(), theirs.height) << what;
    for (int y = 0; y < theirs.height; ++y)
      for (int x = 0; x < theirs.width; ++x) {
        const uint8_t* p = theirs.At(x, y);
        ASSERT_EQ(ours->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << what << " " << x << "," << y;
      }
  }
  TOwned<TImagoIO> Load(const std::string& file, int page = 0) {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->DcxImageIndex = page;
    io->LoadFromFile(file);
    EXPECT_FALSE(io->Aborted()) << file;
    return io;
  }
  static constexpr int kW = 37, kH = 13;
  peer::Folder dir;
};

}  // namespace

TEST_F(PcxInterop, FilesOfNetpbmAndImageMagick) {
  struct Case {
    const char* name;
    int colours;
    std::string command;
  } cases[] = {
      {"ppmtopcx 24 bits", 0, "ppmtopcx -24bit {src} > {out}"},
      {"ppmtopcx 8 bits", 6, "ppmtopcx -8bit {src} > {out}"},
      {"ppmtopcx planes of bits", 6, "ppmtopcx {src} > {out}"},
      {"ppmtopcx packed", 6, "ppmtopcx -packed {src} > {out}"},
      {"ppmtopcx black and white", 2, "ppmtopgm {src} | pgmtopbm -threshold | ppmtopcx > {out}"},
      {"ImageMagick 24 bits", 0, std::string(peer::kConvert) + " {src} {out}"},
      {"ImageMagick palette", 6, std::string(peer::kConvert) + " {src} -type palette {out}"},
      {"ImageMagick bilevel", 2, std::string(peer::kConvert) + " {src} -type bilevel {out}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir / "peer.pcx";
    std::string cmd = c.command;
    cmd.replace(cmd.find("{src}"), 5, "'" + Source(c.colours) + "'");
    cmd.replace(cmd.find("{out}"), 5, "'" + out + "'");
    ASSERT_TRUE(peer::Run(cmd)) << cmd;
    auto io = Load(out);
    ExpectSame(io->IEBitmap(), Decode(out, true), c.name);
    if (io->Params()->BitsPerSample != 1) ExpectSame(io->IEBitmap(), Decode(out, false), c.name);
  }
}

// The reader takes a file's data from the stream a piece at a time: files
// of many pieces, with runs that cross from one piece into the next, read
// as the peers read them, the palette at the end included.
TEST_F(PcxInterop, LargeFilesReadPieceByPiece) {
  const std::string src = Source(0, "large.ppm", 611, 333);
  for (const char* option : {"-24bit", "-8bit"}) {
    SCOPED_TRACE(option);
    const std::string out = dir / "large.pcx";
    const std::string source = std::string(option) == "-8bit"
                                   ? "pnmquant 200 '" + src + "' 2>/dev/null"
                                   : "cat '" + src + "'";
    const std::string cmd = source + " | ppmtopcx " + option + " > '" + out + "'";
    ASSERT_TRUE(peer::Run(cmd)) << cmd;
    auto io = Load(out);
    ExpectSame(io->IEBitmap(), Decode(out, true), option);
  }
}

TEST_F(PcxInterop, OurFilesDecodeInThePeers) {
  struct Case {
    const char* name;
    int colours, bps, spp;
    bool rle;
  } cases[] = {{"24 bits", 0, 8, 3, true}, {"24 bits plain", 0, 8, 3, false},
               {"8 bits", 6, 8, 1, true}, {"4 bits", 6, 4, 1, true}, {"1 bit", 2, 1, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto src = Load(Source(c.colours));
    src->Params()->BitsPerSample = c.bps;
    src->Params()->SamplesPerPixel = c.spp;
    src->Params()->PcxCompression = c.rle;
    const std::string file = dir / "ours.pcx";
    src->SaveToFile(file);
    ASSERT_FALSE(src->Aborted());
    auto back = Load(file);
    ExpectSame(back->IEBitmap(), Decode(file, true), c.name);
    if (c.bps != 1) ExpectSame(back->IEBitmap(), Decode(file, false), c.name);
    // Every case has few enough colours to come back exactly.
    Image source;
    ASSERT_TRUE(peer::ReadPNM(dir / "src.ppm", source));
    ExpectSame(back->IEBitmap(), source, "the source");
  }
}

TEST_F(PcxInterop, DcxPagesBothWays) {
  const std::string a = Source(0, "a.ppm"), b = Source(6, "b.ppm"), c = Source(2, "c.ppm");
  const std::string theirs = dir / "peer.dcx";
  ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + a + "' '" + b + "' '" + c + "' '" + theirs + "'"));
  const std::string pages[3] = {a, b, c};
  for (int k = 0; k < 3; ++k) {
    auto io = Load(theirs, k);
    EXPECT_EQ(CountFileImages(theirs), 3);
    Image source;
    ASSERT_TRUE(peer::ReadPNM(pages[k], source));
    ExpectSame(io->IEBitmap(), source, "page " + std::to_string(k));
  }
  // Ours: three pages added to one stream, read back by ImageMagick.
  TMemoryStream s;
  for (int k = 0; k < 3; ++k) {
    auto io = Load(pages[k]);
    io->Params()->DcxImageIndex = k;
    s.SetPosition(0);  // the DCX begins at the stream's position
    io->SaveToStream(&s, ieftDCX);
    ASSERT_FALSE(io->Aborted());
  }
  const std::string ours = dir / "ours.dcx";
  codec::WriteFile(ours, codec::Bytes(s));
  for (int k = 0; k < 3; ++k) {
    const std::string out = dir / "page.ppm";
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + ours + "[" + std::to_string(k) +
                          "]' -depth 8 ppm:'" + out + "'"));
    Image img;
    ASSERT_TRUE(peer::ReadPNM(out, img));
    auto io = Load(pages[k]);
    ExpectSame(io->IEBitmap(), img, "our page " + std::to_string(k));
  }
}

// A DCX file whose table lists a page past its end: cut short by a
// download (inside its first page), or its table damaged (its first page
// whole). The first page keeps the rows the file holds of it, as pcxtoppm
// decodes them from the page alone: all of them, unflagged, where the page
// is whole; else those above the cut, flagged as pcxtoppm finds the page
// cut.
TEST_F(PcxInterop, ADcxListingAPagePastItsEndKeepsItsFirstPage) {
  const std::string a = Source(0, "a.ppm", kW, 40), b = Source(6, "b.ppm", kW, 40);
  const std::string file = dir / "peer.dcx";
  ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + a + "' '" + b + "' '" + file + "'"));
  const std::vector<uint8_t> dcx = codec::ReadFile(file);
  ASSERT_GT(dcx.size(), 16u);
  const auto u32 = [&](size_t at) { return static_cast<uint32_t>(dcx[at] | dcx[at + 1] << 8 | dcx[at + 2] << 16 | dcx[at + 3] << 24); };
  const uint32_t first = u32(4), second = u32(8);
  ASSERT_LT(first, second);
  ASSERT_LT(second, dcx.size());
  const std::string page = dir / "page.pcx";
  codec::WriteFile(page, std::vector<uint8_t>(dcx.begin() + first, dcx.begin() + second));
  const Image whole = Decode(page, true);
  // The table damaged: page 2 listed past the end.
  std::vector<uint8_t> past = dcx;
  past[8] = static_cast<uint8_t>(dcx.size() + 100);
  past[9] = static_cast<uint8_t>((dcx.size() + 100) >> 8);
  past[10] = static_cast<uint8_t>((dcx.size() + 100) >> 16);
  past[11] = 0;
  codec::WriteFile(file, past);
  {
    auto io = Load(file, 0);
    ExpectSame(io->IEBitmap(), whole, "page 2 listed past the end");
  }
  // Cut in the middle of page 1.
  const size_t cut = first + (second - first) / 2;
  codec::WriteFile(file, std::vector<uint8_t>(dcx.begin(), dcx.begin() + static_cast<long>(cut)));
  codec::WriteFile(page, std::vector<uint8_t>(dcx.begin() + first, dcx.begin() + static_cast<long>(cut)));
  EXPECT_FALSE(peer::Run("pcxtoppm '" + page + "' >/dev/null"));
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromFile(file);
  EXPECT_TRUE(io->Aborted());
  TIEBitmap* got = io->IEBitmap();
  ASSERT_EQ(got->Width(), whole.width);
  ASSERT_EQ(got->Height(), whole.height);
  EXPECT_GT(io->ValidRows(), 5);
  EXPECT_LT(io->ValidRows(), whole.height);
  for (int y = 0; y < io->ValidRows(); ++y)
    for (int x = 0; x < whole.width; ++x) {
      const uint8_t* p = whole.At(x, y);
      ASSERT_EQ(got->GetPixelRGB(x, y), MakeRGB(p[0], p[1], p[2])) << x << "," << y;
    }
}

// Pictures of every layout users open, loaded as the program loads them
// and saved by the extension with the parameters they were loaded with,
// come back as the same picture in netpbm, Pillow, ImageMagick and our own
// reader: layouts PCX does not hold are written in the nearest one it does,
// two colours keep their colours, 16 colours are four planes of one bit,
// and the uncompressed option writes what netpbm and Pillow read. DCX pages
// of the same pictures read in ImageMagick and Pillow.
// Peer bugs: ImageMagick reads one-bit PCX the other way round, whoever
// wrote it (shown on netpbm's); Pillow reads the rows of a 256-colour DCX
// page from byte 128 of the file rather than of the page (shown on
// ImageMagick's DCX).
TEST_F(PcxInterop, SavedPicturesOfEveryLayoutReadAsTheyWereInThePeers) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  const std::vector<std::string> names = {
      "photo",      "RGBA",        "grey with alpha", "16-bit RGB", "16-bit grey",
      "4 colours",  "8 colours",   "32 colours",      "16 colours", "256 colours",
      "two colours", "black and white", "RGB555",     "CMYK"};
  const auto sources = peer::MakeLayoutSources(dir, Source(0), names);
  ASSERT_EQ(sources.size(), names.size());
  for (const peer::LayoutSource& source : sources) {
    auto loaded = Load(source.file);
    TIEBitmap* picture = loaded->IEBitmap();
    for (const bool rle : {true, false}) {
      SCOPED_TRACE(source.name + (rle ? "" : ", uncompressed"));
      TOwned<TImagoIO> saver(new TImagoIO(nullptr));
      TIEBitmap copy;
      copy.Assign(picture);
      saver->AttachIEBitmap(&copy);
      saver->Params()->Assign(loaded->Params());
      saver->Params()->PcxCompression = rle;
      const std::string file = dir / "saved.pcx";
      saver->SaveToFile(file);
      ASSERT_FALSE(saver->Aborted());
      const std::vector<uint8_t> bytes = peer::ReadFile(file);
      ASSERT_GT(bytes.size(), 128u);
      const bool one_bit = bytes[3] == 1 && bytes[65] == 1;
      ExpectSame(picture, Decode(file, true), "netpbm");
      if (!one_bit) ExpectSame(picture, Decode(file, false), "ImageMagick");
      Image pillow;
      ASSERT_TRUE(peer::DecodeWithPillow(file, pillow));
      ExpectSame(picture, pillow, "Pillow");
      ExpectSame(Load(file)->IEBitmap(), pillow, "ours");
    }
    if (source.name == "black and white") continue;
    SCOPED_TRACE(source.name + ", DCX");
    TOwned<TImagoIO> saver(new TImagoIO(nullptr));
    TIEBitmap copy;
    copy.Assign(picture);
    saver->AttachIEBitmap(&copy);
    saver->Params()->Assign(loaded->Params());
    const std::string dcx = dir / "saved.dcx";
    saver->SaveToFile(dcx);
    ASSERT_FALSE(saver->Aborted());
    ExpectSame(picture, Decode(dcx, false), "ImageMagick");
    const std::vector<uint8_t> bytes = peer::ReadFile(dcx);
    ASSERT_GT(bytes.size(), 8u);
    const size_t page = bytes[4] | bytes[5] << 8;  // the first offset of the table
    ASSERT_GT(bytes.size(), page + 128);
    if (bytes[page + 3] == 8 && bytes[page + 65] == 1) continue;  // Pillow's bug, below
    Image pillow;
    ASSERT_TRUE(peer::DecodeWithPillow(dcx, pillow));
    ExpectSame(picture, pillow, "Pillow");
  }
  // ImageMagick's bug on a peer's file: netpbm's black and white, with its
  // header palette black and white, comes out inverted.
  const std::string bw = dir / "netpbm-bw.pcx";
  ASSERT_TRUE(peer::Run("ppmtopgm '" + Source(2) + "' | pgmtopbm -threshold | ppmtopcx > '" + bw + "'"));
  const Image netpbm = Decode(bw, true), inverted = Decode(bw, false);
  ASSERT_EQ(netpbm.rgba.size(), inverted.rgba.size());
  for (size_t i = 0; i < netpbm.rgba.size(); i += 4) ASSERT_EQ(netpbm.rgba[i], 255 - inverted.rgba[i]) << i / 4;
  // Pillow's bug on a peer's file: ImageMagick's own 256-colour DCX.
  const std::string theirs = dir / "theirs.dcx";
  ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + Source(6) + "' -type palette '" + theirs + "'"));
  const std::vector<uint8_t> bytes = peer::ReadFile(theirs);
  ASSERT_GT(bytes.size(), 8u);
  const size_t page = bytes[4] | bytes[5] << 8;
  ASSERT_GT(bytes.size(), page + 128);
  ASSERT_EQ(bytes[page + 3], 8);
  ASSERT_EQ(bytes[page + 65], 1);
  Image misread;
  ASSERT_TRUE(peer::DecodeWithPillow(theirs, misread));
  const Image right = Decode(theirs, false);
  EXPECT_NE(misread.rgba, right.rgba);
}
