// JPEG-2000 against the OpenJPEG tools: files opj_compress makes (lossless
// and lossy, J2K and JP2, grey and RGB with and without alpha, 8 and 16
// bits) and
// 4-bit files load as opj_decompress decodes them, and our saves decode in
// opj_decompress to the pixels we saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

#include "J2000TestSupport.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;

namespace {

const char* kCompress = "/usr/bin/opj_compress";
const char* kDecompress = "/usr/bin/opj_decompress";

// Writes P5 (1 channel), P6 (3) or P7 GRAYSCALE_ALPHA (2) or RGB_ALPHA (4)
// with 8- or 16-bit samples.
void WritePNM(const std::string& file, int w, int h, int depth, int maxval,
              const std::vector<uint16_t>& samples) {
  std::ofstream out(file, std::ios::binary);
  if (depth == 2 || depth == 4)
    out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH " << depth << "\nMAXVAL " << maxval
        << "\nTUPLTYPE " << (depth == 2 ? "GRAYSCALE_ALPHA" : "RGB_ALPHA") << "\nENDHDR\n";
  else
    out << (depth == 1 ? "P5\n" : "P6\n") << w << " " << h << "\n" << maxval << "\n";
  for (uint16_t v : samples) {
    if (maxval > 255) out.put(static_cast<char>(v >> 8));
    out.put(static_cast<char>(v));
  }
}

// What our reader makes of one sample of the given maximum.
uint8_t To8(uint16_t v, int maxval) {
  if (maxval == 255) return static_cast<uint8_t>(v);
  if (maxval > 255) {
    int bits = 0;
    while ((1 << bits) - 1 < maxval) ++bits;
    return static_cast<uint8_t>(v >> (bits - 8));
  }
  return static_cast<uint8_t>(std::lround(v * 255.0 / maxval));
}

TRGB Expected(const PNM& p, int x, int y) {
  if (p.depth < 3) {
    const uint8_t g = To8(p.At(x, y, 0), p.maxval);
    return MakeRGBTriple(g, g, g);
  }
  return MakeRGBTriple(To8(p.At(x, y, 0), p.maxval), To8(p.At(x, y, 1), p.maxval),
                       To8(p.At(x, y, 2), p.maxval));
}

// Data loaded as the viewer loads a damaged file, its verdict checked:
// damaged for Reason, Sound rows counted the file's and Decoded rows
// given, at W x H.
TOwned<TImagoIO> LoadDamaged(const std::vector<uint8_t>& Data, const TIEReason& Reason, int32_t Sound,
                             int32_t Decoded, int W, int H) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromBuffer(Data.data(), static_cast<int64_t>(Data.size()), ieftJ2K);
  EXPECT_TRUE(io->Aborted());
  EXPECT_EQ(io->LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_EQ(io->LoadOutcome().Reason, Reason) << io->AbortReason();
  EXPECT_EQ(io->ValidRows(), Sound);
  EXPECT_EQ(io->DecodedRows(), Decoded);
  EXPECT_EQ(io->IEBitmap()->Width(), W);
  EXPECT_EQ(io->IEBitmap()->Height(), H);
  return io;
}

class J2000Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(kCompress) || !peer::Available(kDecompress))
      GTEST_SKIP() << "the OpenJPEG tools are not installed";
  }
  Folder folder;
};

}  // namespace

TEST_F(J2000Interop, OpjCompressFilesLoadAsOpjDecompressDecodesThem) {
  constexpr int w = 45, h = 38;  // opj_compress needs 32 pixels a side
  struct Source {
    const char* name;
    int depth, maxval;
  } sources[] = {{"grey8", 1, 255},    {"rgb8", 3, 255},    {"rgba8", 4, 255},
                 {"greya8", 2, 255},   {"grey16", 1, 65535}, {"rgb16", 3, 65535}};
  for (const Source& s : sources) {
    std::vector<uint16_t> samples(static_cast<size_t>(w) * h * s.depth);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < s.depth; ++c)
          samples[(static_cast<size_t>(y) * w + x) * s.depth + c] =
              static_cast<uint16_t>((x * 977 + y * 131 * (c + 1) + c * 4099) % (s.maxval + 1));
    const bool alpha = s.depth == 2 || s.depth == 4;
    const std::string src = folder / (std::string(s.name) + (alpha ? ".pam" : ".pnm"));
    WritePNM(src, w, h, s.depth, s.maxval, samples);
    for (const char* ext : {".j2k", ".jp2"}) {
      for (const char* rate : {"", " -r 20"}) {
        const std::string what = std::string(s.name) + ext + rate;
        const std::string coded = folder / (std::string(s.name) + ext);
        // Named .pnm, the peer writes the alpha too.
        const std::string decoded = folder / (alpha ? "out.pnm" : s.depth == 1 ? "out.pgm" : "out.ppm");
        ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + rate)) << what;
        ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + decoded)) << what;
        PNM peer;
        ASSERT_TRUE(ReadPNM(decoded, peer)) << what;
        ASSERT_EQ(peer.maxval, s.maxval) << what;
        // Lossless coding gives the source back.
        if (!*rate) {
          ASSERT_EQ(peer.samples, samples) << what;
        }

        j2k::Loaded d;
        j2k::Load(ReadFile(coded), d);
        ASSERT_FALSE(d.aborted) << what;
        ASSERT_EQ(d.bitmap.Width(), w);
        ASSERT_EQ(d.bitmap.Height(), h);
        EXPECT_EQ(d.params.SamplesPerPixel, s.depth <= 2 ? 1 : 3) << what;
        ASSERT_EQ(d.bitmap.HasAlphaChannel(), alpha) << what;
        ASSERT_EQ(peer.depth, s.depth) << what;
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            ASSERT_EQ(d.bitmap.GetRGB24(x, y), Expected(peer, x, y)) << what << " " << x << "," << y;
            if (alpha) {
              ASSERT_EQ(d.bitmap.GetAlpha(x, y), To8(peer.At(x, y, s.depth - 1), s.maxval))
                  << what << " " << x << "," << y;
            }
          }
      }
    }
  }
}

// Grids of 4,096 tiny tiles as opj_compress writes them: 64 x 64 in tiles
// of one pixel (115 KB), and 256 x 256 in tiles of 4 x 4 with a tile-part
// for each resolution. The library sets up every tile before a pixel is
// decoded (48 MB for the first); both load as opj_decompress decodes them.
TEST_F(J2000Interop, GridsOfThousandsOfTinyTilesLoadAsOpjDecompressDecodesThem) {
  const struct {
    const char* name;
    int side;
    const char* options;
  } grids[] = {{"64 x 64 in 1 x 1 tiles", 64, " -t 1,1 -n 1"}, {"256 x 256 in 4 x 4 tiles", 256, " -t 4,4 -n 3 -TP R"}};
  for (const auto& g : grids) {
    SCOPED_TRACE(g.name);
    const int w = g.side, h = g.side;
    std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>((i * 2654435761u) >> 24 & 255);
    const std::string src = folder / "grid.ppm", coded = folder / "grid.j2k", decoded = folder / "grid-out.ppm";
    WritePNM(src, w, h, 3, 255, samples);
    ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + g.options));
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + decoded));
    PNM peer;
    ASSERT_TRUE(ReadPNM(decoded, peer));
    j2k::Loaded d;
    j2k::Load(ReadFile(coded), d);
    ASSERT_FALSE(d.aborted) << d.reason;
    ASSERT_EQ(d.bitmap.Width(), w);
    ASSERT_EQ(d.bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(d.bitmap.GetRGB24(x, y), Expected(peer, x, y)) << x << "," << y;
  }
}

TEST_F(J2000Interop, OurSavesDecodeInOpjDecompress) {
  constexpr int w = 41, h = 27;
  const auto rgb = Picture(w, h);
  // The record's bits are those of what the picture was loaded from; the
  // samples written are the picture's own 8 (one for a 1-bit picture).
  struct Case {
    const char* name;
    bool mono;
    int bits;
    uint8_t space;
    double rate;
    bool two_colours = false;
  } cases[] = {{"rgb8", false, 8, 1, 1.0},          {"grey8", false, 8, 0, 1.0},
               {"mono", true, 1, 0, 1.0},           {"rgb-asked-16", false, 16, 1, 1.0},
               {"grey-asked-12", false, 12, 0, 1.0}, {"lossy", false, 8, 1, 0.05},
               {"rgb-asked-4", false, 4, 1, 1.0},    {"rgb555-asked-5", false, 5, 1, 1.0},
               {"two-colours-asked-1", false, 1, 1, 1.0, true}};
  for (const Case& c : cases) {
    for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
      const std::string what = std::string(c.name) + (format == ieJ2000JP2 ? ".jp2" : ".j2k");
      TIEBitmap src;
      FillBitmap(src, w, h, rgb);
      if (c.mono) src.ConvertFormat(ieMono1);
      if (c.two_colours)
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x)
            src.SetRGB24(x, y, (x + y) % 3 ? MakeRGBTriple(240, 140, 20) : MakeRGBTriple(20, 30, 110));
      TIOParamsVals p(nullptr);
      p.BitsPerSample = c.bits;
      p.J2000ColorSpace = c.space;
      p.J2000Rate = c.rate;
      const auto data = j2k::Save(src, p, format);
      const std::string coded = folder / what;
      WriteFile(coded, data);
      const bool grey = c.space == 0;
      const std::string decoded = folder / (grey ? "out.pgm" : "out.ppm");
      ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + decoded)) << what;
      PNM peer;
      ASSERT_TRUE(ReadPNM(decoded, peer)) << what;
      ASSERT_EQ(peer.width, w);
      ASSERT_EQ(peer.depth, grey ? 1 : 3) << what;
      const int written = c.mono ? 1 : 8;
      ASSERT_EQ(peer.maxval, (1 << written) - 1) << what;
      // Lossy data: the peer decodes what we decode.
      j2k::Loaded own;
      if (c.rate < 1) j2k::Load(data, own);
      const int64_t max = (int64_t{1} << written) - 1;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          if (c.rate < 1) {
            ASSERT_EQ(Expected(peer, x, y), own.bitmap.GetRGB24(x, y)) << what << " " << x << "," << y;
            continue;
          }
          const TRGB s = src.GetPixelRGB(x, y);
          if (grey) {
            const int64_t g = c.mono ? (s.r ? 1 : 0) : (s.r * 21 + s.g * 71 + s.b * 8) / 100 * max / 255;
            ASSERT_EQ(peer.At(x, y, 0), g) << what << " " << x << "," << y;
          } else {
            ASSERT_EQ(peer.At(x, y, 0), s.r * max / 255) << what;
            ASSERT_EQ(peer.At(x, y, 1), s.g * max / 255) << what;
            ASSERT_EQ(peer.At(x, y, 2), s.b * max / 255) << what;
          }
        }
    }
  }
}

// opj_compress widens samples of fewer than 8 bits to 8: the library codes
// them, opj_decompress gives them back with a maximum of 15, and we scale
// that maximum to 255.
TEST_F(J2000Interop, FourBitSamplesLoadAsOpjDecompressScalesThem) {
  constexpr uint32_t w = 19, h = 7;
  j2k::Component g{1, 1, 4, false, [](uint32_t x, uint32_t y) { return int32_t((x * 7 + y) % 16); }};
  for (bool jp2 : {true, false}) {
    const auto data = j2k::Encode(w, h, {g}, OPJ_CLRSPC_GRAY, jp2);
    ASSERT_FALSE(data.empty());
    const std::string coded = folder / (jp2 ? "g4.jp2" : "g4.j2k");
    WriteFile(coded, data);
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + (folder / "out.pgm")));
    PNM peer;
    ASSERT_TRUE(ReadPNM(folder / "out.pgm", peer));
    ASSERT_EQ(peer.maxval, 15);
    j2k::Loaded d;
    j2k::Load(data, d);
    ASSERT_FALSE(d.aborted);
    EXPECT_EQ(d.params.BitsPerSample, 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        ASSERT_EQ(d.bitmap.GetRGB24(int(x), int(y)), Expected(peer, int(x), int(y))) << x << "," << y;
      }
  }
}

// Damaged code streams that opj_decompress refuses, and decodes when it is
// allowed partial data: ours shows the same pixels and marks the load as
// damaged. Cut inside the data of a single tile and of a tiled picture,
// and after whole tiles. Short of the end marker alone, every pixel is
// there: the load is sound.
TEST_F(J2000Interop, DamagedStreamsShowWhatOpjDecompressDecodesOfThem) {
  constexpr int w = 90, h = 70;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 64 + (i / 3 % w) * 2);
  const std::string src = folder / "photo.ppm";
  WritePNM(src, w, h, 3, 255, samples);
  for (const char* tiles : {"", " -t 32,32"}) {
    const std::string coded = folder / "whole.j2k";
    ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + " -n 3" + tiles));
    const std::vector<uint8_t> whole = ReadFile(coded);
    const int64_t second_tile = j2k::FindMarker(
        std::vector<uint8_t>(whole.begin() + j2k::FindMarker(whole, 0xFF90) + 2, whole.end()), 0xFF90);
    std::vector<size_t> cuts = {whole.size() * 3 / 4, whole.size() / 2, whole.size() - 2};
    if (second_tile > 0) cuts.push_back(static_cast<size_t>(j2k::FindMarker(whole, 0xFF90) + 2 + second_tile));
    for (size_t cut : cuts) {
      const std::string what = std::string(tiles) + " cut at " + std::to_string(cut) + " of " + std::to_string(whole.size());
      const std::string damaged = folder / "damaged.j2k", decoded = folder / "damaged.ppm";
      WriteFile(damaged, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
      EXPECT_FALSE(codec::Run(std::string(kDecompress) + " -i " + damaged + " -o " + decoded)) << what;
      ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -allow-partial -i " + damaged + " -o " + decoded)) << what;
      PNM peer;
      ASSERT_TRUE(ReadPNM(decoded, peer)) << what;
      j2k::Loaded d;
      j2k::Load(ReadFile(damaged), d);
      if (cut == whole.size() - 2) {
        EXPECT_FALSE(d.aborted) << what << ": " << d.reason;
      } else {
        EXPECT_TRUE(d.aborted) << what;
        EXPECT_EQ(d.why, J2000Reason(TJ2000Reason::DataCut)) << what << ": " << d.reason;
      }
      ASSERT_EQ(d.bitmap.Width(), w) << what;
      ASSERT_EQ(d.bitmap.Height(), h) << what;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(d.bitmap.GetRGB24(x, y), Expected(peer, x, y)) << what << " " << x << "," << y;
    }
  }
}

// Pictures of 2 x 3 tiles cut inside their last tile-part: of whole tiles,
// of tile-parts by resolution and by quality layer. The rows of the tiles
// whose parts are all there are counted sound, and are those Pillow shows
// (it decodes tile after tile and keeps those before the first it cannot);
// the cut tile shows what the library decodes of its parts, and the rows it
// crosses count as decoded, not sound. A picture of one tile cut in its
// later quality layers, or in its higher resolutions, shows every row
// decoded, none counted sound. Every pixel is opj_decompress
// -allow-partial's.
TEST_F(J2000Interop, CutTilePartsKeepTheirWholeTilesAndShowWhatTheRestDecodes) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  constexpr int w = 128, h = 96;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 64 + (i / 3 % w) * 1.5);
  const std::string src = folder / "photo.ppm";
  WritePNM(src, w, h, 3, 255, samples);
  const struct {
    const char* options;
    int sound_rows, decoded_rows;
  } kinds[] = {{" -t 64,32 -n 3", 64, 96},
               {" -t 64,32 -n 3 -TP R", 64, 96},
               {" -t 64,32 -n 3 -r 40,10,1 -TP L", 64, 96},
               {" -n 3 -r 40,10,1", 0, 96},
               {" -n 4 -p RLCP", 0, 96}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.options);
    const std::string coded = folder / "whole.j2k", damaged = folder / "cut.j2k";
    ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + k.options));
    const std::vector<uint8_t> whole = ReadFile(coded);
    // The last tile-part, cut half way through its data.
    size_t last = 0;
    for (size_t i = static_cast<size_t>(j2k::FindMarker(whole, 0xFF90)); i + 10 < whole.size();) {
      last = i;
      i += size_t{whole[i + 6]} << 24 | size_t{whole[i + 7]} << 16 | size_t{whole[i + 8]} << 8 | whole[i + 9];
    }
    const size_t cut = last + (whole.size() - last) * 6 / 10;
    WriteFile(damaged, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
    const std::string sound = folder / "whole.ppm", partial = folder / "cut.ppm";
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + sound));
    PNM peer_sound;
    ASSERT_TRUE(ReadPNM(sound, peer_sound));
    EXPECT_FALSE(codec::Run(std::string(kDecompress) + " -i " + damaged + " -o " + partial));
    PNM peer_partial;
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -allow-partial -i " + damaged + " -o " + partial));
    ASSERT_TRUE(ReadPNM(partial, peer_partial));
    peer::Image pillow;
    ASSERT_TRUE(peer::DecodeWithPillow(damaged, pillow, /*Truncated=*/true));

    TOwned<TImagoIO> io =
        LoadDamaged(ReadFile(damaged), J2000Reason(TJ2000Reason::DataCut), k.sound_rows, k.decoded_rows, w, h);
    TIEBitmap& got = *io->IEBitmap();
    ASSERT_TRUE(got.Width() == w && got.Height() == h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // Rows counted sound: the picture's, as Pillow keeps them; the
        // whole tile beside the cut one as well.
        if (y < k.sound_rows || (k.sound_rows > 0 && x < 64)) {
          ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_sound, x, y)) << x << "," << y;
          const uint8_t* p = pillow.At(x, y);
          ASSERT_EQ(got.GetRGB24(x, y), MakeRGBTriple(p[0], p[1], p[2])) << x << "," << y;
        }
        ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_partial, x, y)) << x << "," << y;
      }
  }
}

// Code streams of precincts in every order, cut short at several places:
// the rows counted the file's own are the sound picture's (opj_decompress
// of the whole file), never fewer than Pillow keeps right, and in the
// orders by position, whose first packets hold the top of the tile at
// every resolution, the rows above the first that a lost packet reaches
// (none of them before).
TEST_F(J2000Interop, CutStreamsOfPrecinctsKeepTheRowsTheirWholePacketsHold) {
  if (!peer::HasPillow()) GTEST_SKIP() << "Pillow is not installed";
  constexpr int w = 160, h = 120;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 48 + (i / 3 % w) + (i / 3 / w) % 64);
  const std::string src = folder / "photo.ppm";
  WritePNM(src, w, h, 3, 255, samples);
  const struct {
    const char* options;
    bool by_position;
  } kinds[] = {{" -n 3 -c [32,32],[32,32],[32,32] -p RPCL", true},
               {" -n 3 -c [32,32],[32,32],[32,32] -p PCRL", true},
               {" -n 3 -c [32,32],[32,32],[32,32] -p CPRL", true},
               {" -t 96,96 -n 3 -c [32,32],[32,32],[32,32] -p PCRL -TP R", true},
               {" -t 96,96 -n 3 -c [32,32],[32,32],[32,32] -p RPCL -TP R -SOP -EPH", true},
               {" -n 3 -c [32,32],[32,32],[32,32] -r 20,5,1 -p LRCP", false},
               {" -n 3 -c [32,32],[32,32],[32,32] -p RLCP", false}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.options);
    const std::string coded = folder / "whole.j2k", damaged = folder / "cut.j2k", sound = folder / "whole.ppm";
    ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + k.options));
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + sound));
    PNM peer_sound;
    ASSERT_TRUE(ReadPNM(sound, peer_sound));
    const std::vector<uint8_t> whole = ReadFile(coded);
    const auto first_part = static_cast<size_t>(j2k::FindMarker(whole, 0xFF90));
    int32_t kept = 0;
    // NOBRIVO_J2000_CUT_STEP (percent) cuts at every step from 10 % to 95 %
    // instead, and prints each cut's rows beside Pillow's.
    const char* step_text = std::getenv("NOBRIVO_J2000_CUT_STEP");
    const int step = step_text ? std::atoi(step_text) : 0;
    std::vector<double> places = {0.2, 0.45, 0.6, 0.72, 0.9};
    if (step > 0) {
      places.clear();
      for (int percent = 10; percent <= 95; percent += step) places.push_back(percent / 100.0);
    }
    for (const double at : places) {
      SCOPED_TRACE(at);
      const auto cut = first_part + static_cast<size_t>(at * static_cast<double>(whole.size() - first_part));
      const std::vector<uint8_t> data(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      WriteFile(damaged, data);
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromBuffer(data.data(), static_cast<int64_t>(data.size()), ieftJ2K);
      ASSERT_TRUE(io->Aborted());
      TIEBitmap& got = *io->IEBitmap();
      const int32_t rows = got.IsEmpty() ? 0 : io->ValidRows();
      ASSERT_TRUE(got.IsEmpty() || (got.Width() == w && got.Height() == h));
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_sound, x, y)) << x << "," << y;
      // Pillow's rows right, from the top.
      peer::Image pillow;
      int32_t right = 0;
      if (peer::DecodeWithPillow(damaged, pillow, /*Truncated=*/true) && pillow.width == w && pillow.height == h)
        for (bool same = true; right < h && same; right += same ? 1 : 0)
          for (int x = 0; x < w && same; ++x) {
            const uint8_t* p = pillow.At(x, right);
            same = MakeRGBTriple(p[0], p[1], p[2]) == Expected(peer_sound, x, right);
          }
      EXPECT_GE(rows, right);
      if (step > 0) std::printf("%s cut at %.2f: %d rows, Pillow's right %d\n", k.options, at, rows, right);
      kept += rows;
    }
    if (k.by_position) {
      EXPECT_GT(kept, 0);
    }
  }
}

// A picture of 2 x 3 tiles, each sent in three tile-parts (one a
// resolution), one later part of a tile holding in its header a segment of
// the main header alone, which the library refuses there (opj_decompress
// refuses the file whole). The tile-parts end where that part begins: the
// tiles whose parts all come before it are kept sound, the tile it belongs
// to shows what its earlier parts decode, and every pixel is opj_decompress's
// of the stream ended there.
TEST_F(J2000Interop, ALaterTilePartHoldingAMisplacedSegmentKeepsWhatTheEarlierPartsDecode) {
  constexpr int w = 128, h = 96;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 64 + (i / 3 % w) * 1.5);
  const std::string src = folder / "photo.ppm", coded = folder / "whole.j2k";
  WritePNM(src, w, h, 3, 255, samples);
  ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + " -t 64,32 -n 3 -TP R"));
  const std::vector<uint8_t> whole = ReadFile(coded);
  const std::string sound = folder / "whole.ppm";
  ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + sound));
  PNM peer_sound;
  ASSERT_TRUE(ReadPNM(sound, peer_sound));
  // Each tile-part's start-of-tile marker, by tile and part.
  std::map<std::pair<int, int>, size_t> part_at;
  for (size_t i = static_cast<size_t>(j2k::FindMarker(whole, 0xFF90)); i + 12 < whole.size();) {
    part_at[{whole[i + 4] << 8 | whole[i + 5], whole[i + 10]}] = i;
    const size_t length =
        size_t{whole[i + 6]} << 24 | size_t{whole[i + 7]} << 16 | size_t{whole[i + 8]} << 8 | whole[i + 9];
    if (length == 0) break;
    i += length;
  }
  ASSERT_EQ(part_at.size(), 18u);
  const struct {
    int tile, part;
    int sound_rows, decoded_rows;
  } cases[] = {{5, 1, 64, 96}, {2, 2, 32, 64}, {0, 1, 0, 32}};
  for (const auto& k : cases) {
    const std::string what = "tile " + std::to_string(k.tile) + ", part " + std::to_string(k.part);
    SCOPED_TRACE(what);
    const size_t at = part_at[{k.tile, k.part}];
    // A tile-part lengths segment after the part's start-of-tile segment,
    // the part's length grown by its six bytes.
    std::vector<uint8_t> misplaced = whole;
    const uint8_t lengths[6] = {0xFF, 0x55, 0x00, 0x04, 0x00, 0x00};
    misplaced.insert(misplaced.begin() + static_cast<std::ptrdiff_t>(at + 12), lengths, lengths + 6);
    uint32_t part_length = uint32_t{misplaced[at + 6]} << 24 | uint32_t{misplaced[at + 7]} << 16 |
                           uint32_t{misplaced[at + 8]} << 8 | misplaced[at + 9];
    part_length += 6;
    for (int b = 0; b < 4; ++b) misplaced[at + 6 + b] = static_cast<uint8_t>(part_length >> (24 - 8 * b));
    const std::string damaged = folder / "misplaced.j2k", ended = folder / "ended.j2k", decoded = folder / "ended.ppm";
    WriteFile(damaged, misplaced);
    EXPECT_FALSE(codec::Run(std::string(kDecompress) + " -allow-partial -i " + damaged + " -o " + decoded));
    // The stream ended before that part, with its end marker.
    std::vector<uint8_t> before(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(at));
    before.insert(before.end(), {0xFF, 0xD9});
    WriteFile(ended, before);
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + ended + " -o " + decoded));
    PNM peer_ended;
    ASSERT_TRUE(ReadPNM(decoded, peer_ended));

    TOwned<TImagoIO> io =
        LoadDamaged(misplaced, J2000Reason(TJ2000Reason::MarkerSegment), k.sound_rows, k.decoded_rows, w, h);
    TIEBitmap& got = *io->IEBitmap();
    ASSERT_TRUE(got.Width() == w && got.Height() == h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (y < k.sound_rows) ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_sound, x, y)) << x << "," << y;
        ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_ended, x, y)) << x << "," << y;
      }
  }
}

// Flat pictures, mid grey among them (whose packets are all empty), load as
// opj_decompress decodes them: made by opj_compress and ImageMagick, grey
// and RGB, J2K and JP2, and by our writer at 640 x 480 in a few hundred
// bytes, an all-white one-bit page included.
TEST_F(J2000Interop, FlatPicturesLoadAsOpjDecompressDecodesThem) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (int depth : {1, 3})
    for (uint16_t level : {128, 37}) {
      const std::string pnm = folder / (depth == 1 ? "flat.pgm" : "flat.ppm");
      WritePNM(pnm, 50, 30, depth, 255, std::vector<uint16_t>(50 * 30 * depth, level));
      for (const char* ext : {".j2k", ".jp2"}) {
        const std::string name = "opj-" + std::to_string(depth) + "-" + std::to_string(level) + ext;
        ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + pnm + " -o " + (folder / name) + " -n 4"));
        files.emplace_back(name, ReadFile(folder / name));
        if (peer::Available(peer::kConvert)) {
          const std::string im = "im-" + name;
          ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " " + pnm + " " + (folder / im)));
          files.emplace_back(im, ReadFile(folder / im));
        }
      }
    }
  for (TRGB colour : {MakeRGBTriple(128, 128, 128), MakeRGBTriple(255, 128, 0), MakeRGBTriple(20, 30, 110)})
    for (uint8_t space : {0, 1})
      for (int32_t format : {ieJ2000JP2, ieJ2000J2K}) {
        TIEBitmap flat;
        flat.Allocate(640, 480, ieRGB24);
        for (int y = 0; y < 480; ++y)
          for (int x = 0; x < 640; ++x) flat.SetRGB24(x, y, colour);
        TIOParamsVals p(nullptr);
        p.J2000ColorSpace = space;
        files.emplace_back("ours-" + std::to_string(colour.r) + "-" + std::to_string(space) +
                               (format == ieJ2000JP2 ? ".jp2" : ".j2k"),
                           j2k::Save(flat, p, format));
      }
  TIEBitmap page;
  page.Allocate(640, 480, ieMono1);
  page.Fill(255);
  TIOParamsVals p(nullptr);
  files.emplace_back("ours-white-page.jp2", j2k::Save(page, p, ieJ2000JP2));
  for (const auto& [name, data] : files) {
    SCOPED_TRACE(name + ", " + std::to_string(data.size()) + " bytes");
    const std::string coded = folder / name;
    WriteFile(coded, data);
    const std::string decoded = folder / "out.pnm";
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + decoded));
    PNM peer;
    ASSERT_TRUE(ReadPNM(decoded, peer));
    j2k::Loaded d;
    j2k::Load(data, d);
    ASSERT_FALSE(d.aborted) << d.reason;
    ASSERT_EQ(d.bitmap.Width(), peer.width);
    ASSERT_EQ(d.bitmap.Height(), peer.height);
    for (int y = 0; y < peer.height; y += 7)
      for (int x = 0; x < peer.width; x += 5) ASSERT_EQ(d.bitmap.GetPixelRGB(x, y), Expected(peer, x, y)) << x << "," << y;
  }
}

// The user's road: GIFs of 16 and of two colours (orange and navy), loaded
// and saved as JP2 with the record the load left (4 and 1 bits): the
// library's tool decodes every colour of the picture.
TEST_F(J2000Interop, GifsResavedAsJP2KeepTheirColours) {
  if (!peer::Available(peer::kConvert)) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string sixteen = folder / "sixteen.gif", two = folder / "two.gif";
  ASSERT_TRUE(codec::Run(std::string(peer::kConvert) + " -size 37x23 -seed 5 plasma:fractal -colors 16 " + sixteen));
  ASSERT_TRUE(codec::Run(std::string(peer::kConvert) +
                         " -size 37x23 pattern:checkerboard +level-colors '#141E6E,#F08C14' " + two));
  for (const std::string& gif : {sixteen, two}) {
    SCOPED_TRACE(gif);
    TImagoIO io(nullptr);
    io.LoadFromFile(gif);
    ASSERT_FALSE(io.Aborted());
    EXPECT_EQ(io.Params()->BitsPerSample, gif == two ? 1 : 4);
    const std::string jp2 = folder / "resaved.jp2", decoded = folder / "out.ppm";
    io.SaveToFile(jp2);
    ASSERT_FALSE(io.Aborted());
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + jp2 + " -o " + decoded));
    PNM peer;
    ASSERT_TRUE(ReadPNM(decoded, peer));
    ASSERT_EQ(peer.width, 37);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x) ASSERT_EQ(Expected(peer, x, y), io.IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
  }
}

namespace {

// What opj_decompress makes of a file, as an 8-bit triple a pixel: its grey
// or colour map, or, for components of differing precisions, which it
// writes as one grey map each, those maps by their own maximums.
bool PeerPixels(const std::string& File, const std::string& Options, const std::string& Out, int& Width,
                int& Height, std::vector<TRGB>& Pixels) {
  if (!codec::Run(std::string(kDecompress) + " " + Options + " -i " + File + " -o " + Out + ".ppm")) return false;
  std::vector<PNM> maps(1);
  if (!ReadPNM(Out + ".ppm", maps[0])) {
    maps.resize(3);
    for (int c = 0; c < 3; ++c)
      if (!ReadPNM(Out + "_" + std::to_string(c) + ".pgm", maps[static_cast<size_t>(c)])) return false;
  }
  Width = maps[0].width;
  Height = maps[0].height;
  Pixels.clear();
  for (int y = 0; y < Height; ++y)
    for (int x = 0; x < Width; ++x) {
      if (maps.size() == 3) {
        auto at = [&](int c) { return To8(maps[c].At(x, y, 0), maps[c].maxval); };
        Pixels.push_back(MakeRGBTriple(at(0), at(1), at(2)));
      } else {
        Pixels.push_back(Expected(maps[0], x, y));
      }
    }
  return true;
}

}  // namespace

// Files kept with the tests: two code streams of the standard's conformance
// set, files whose every pixel decodes though the library has words about
// them, components of differing precisions, colours in CMYK and e-sYCC, and
// files that really lose pixels. Each loads as opj_decompress decodes it;
// the sound ones load without a word, the damaged ones are refused with
// what they lost and the rows that are sound.
TEST_F(J2000Interop, KeptFilesLoadAsOpjDecompressDecodesThem) {
  struct Case {
    const char* file;
    const char* peer_options = "";
    // The file the peer decodes: the same, or one holding the same picture
    // where the peer cannot decode this one whole.
    const char* peer_file = nullptr;
    // Conversions whose rounding differs from the peer's own (CMYK and
    // YCbCr to RGB).
    int tolerance = 0;
    TIEReason damage = {};  // what a damaged file lost
    int sound_rows = 0;
  } cases[] = {
      {"conformance/f2_mono.j2c"},  // packets with and without their start marker
      {"conformance/p1_05.j2k"},    // code blocks with predictable termination
      {"tile_part_counts_one_low.j2k"},
      {"other_bytes_for_end_marker.j2k"},
      {"no_end_marker.j2k", "-allow-partial"},
      {"no_end_marker_last_part_to_end.j2k", "", "other_bytes_for_end_marker.j2k"},
      {"colour_transform_on_grey.j2k"},
      {"flat_5x12416.j2k"},
      {"precisions_8_4_4.j2k"},
      {"precisions_8_12_12.j2k"},
      {"colour_transform_precisions_edited_8_4_4.j2k"},
      {"cmyk.jp2", "", nullptr, 1},
      {"cmyk_tile_part_counts_one_low.jp2", "", nullptr, 1},
      {"esycc.jp2", "", nullptr, 1},
      {"flat_5x12416_193_tiles_missing.j2k", "", nullptr, 0,
       J2000Reason(TJ2000Reason::TilesMissing, 193, 194), 64},
      {"third_tile_missing.j2k", "", nullptr, 0, J2000Reason(TJ2000Reason::TileMissing, 4), 18},
      {"cut_in_third_tile.j2k", "-allow-partial", nullptr, 0, J2000Reason(TJ2000Reason::DataCut),
       18},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int w = 0, h = 0;
    std::vector<TRGB> peer;
    ASSERT_TRUE(PeerPixels(j2k::Fixture(c.peer_file ? c.peer_file : c.file), c.peer_options,
                           folder / ("peer" + std::to_string(n++)), w, h, peer));
    j2k::Loaded d;
    j2k::Load(ReadFile(j2k::Fixture(c.file)), d);
    if (c.damage.Given()) {
      EXPECT_TRUE(d.aborted);
      EXPECT_EQ(d.why, c.damage) << d.reason;
      EXPECT_EQ(d.params.ValidRows, c.sound_rows);
    } else {
      EXPECT_FALSE(d.aborted) << d.reason;
      EXPECT_EQ(d.reason, "");
    }
    ASSERT_EQ(d.bitmap.Width(), w);
    ASSERT_EQ(d.bitmap.Height(), h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TRGB o = d.bitmap.GetRGB24(x, y), p = peer[static_cast<size_t>(y) * w + x];
        ASSERT_LE(std::abs(o.r - p.r), c.tolerance) << x << "," << y;
        ASSERT_LE(std::abs(o.g - p.g), c.tolerance) << x << "," << y;
        ASSERT_LE(std::abs(o.b - p.b), c.tolerance) << x << "," << y;
      }
  }
}


// A component sampled every 5 x 3 points on a grid of tiles some of which
// hold none of its samples: those tiles have no tile-part and nothing is
// missing. Each pixel shows the sample it lies in, of the component as
// opj_decompress decodes it (the pixels left of or above the first sample
// show the first).
TEST_F(J2000Interop, TilesHoldingNoSampleOfASubsampledComponentAreNotMissing) {
  const std::string file = j2k::Fixture("conformance/b2_mono.j2c"), decoded = folder / "b2.pgm";
  ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + file + " -o " + decoded));
  PNM peer;
  ASSERT_TRUE(ReadPNM(decoded, peer));
  // 1518 x 537 pixels from (1, 160) on the reference grid: samples from
  // (1, 54) of the component's own.
  ASSERT_EQ(peer.width, 303);
  ASSERT_EQ(peer.height, 179);
  j2k::Loaded d;
  j2k::Load(ReadFile(file), d);
  ASSERT_FALSE(d.aborted) << d.reason;
  ASSERT_EQ(d.bitmap.Width(), 1518);
  ASSERT_EQ(d.bitmap.Height(), 537);
  const auto sample = [](int Pixel, int Origin, int Step, int First, int Count) {
    const int s = (Origin + Pixel) / Step - First;
    return s >= 0 && s < Count ? s : 0;
  };
  for (int y = 0; y < 537; ++y)
    for (int x = 0; x < 1518; ++x)
      ASSERT_EQ(d.bitmap.GetRGB24(x, y), Expected(peer, sample(x, 1, 5, 1, 303), sample(y, 160, 3, 54, 179)))
          << x << "," << y;
}

// Code streams whose data are damaged inside: bytes zeroed, lost or changed
// in the packets, a tile-part's length made 0 (to the end of the data)
// while other parts follow, a packet header's bit changed before a cut
// (which the walk through the packets may read as packets all but empty).
// Where the damage lies is not known, so a flagged load counts as the
// file's own no row but the sound picture's (opj_decompress of the whole
// file).
TEST_F(J2000Interop, DamageInsideThePacketsCountsNoChangedRowSound) {
  constexpr int w = 160, h = 120;
  std::vector<uint16_t> samples(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint16_t>((i * 2654435761u >> 13) % 48 + (i % w) + (i / w) % 64);
  const std::string src = folder / "grey.pgm";
  WritePNM(src, w, h, 1, 255, samples);
  const char* kinds[] = {" -n 3 -c [32,32],[32,32],[32,32] -p RPCL -TP R",
                         " -p RLCP -I -c [32,32] -b 16,16 -q 30,40,50",
                         " -p LRCP -M 63 -b 8,8 -r 20,5,1 -TP L", " -p LRCP"};
  for (const char* options : kinds) {
    SCOPED_TRACE(options);
    const std::string coded = folder / "whole.j2k", sound = folder / "whole.pgm";
    ASSERT_TRUE(codec::Run(std::string(kCompress) + " -i " + src + " -o " + coded + options));
    ASSERT_TRUE(codec::Run(std::string(kDecompress) + " -i " + coded + " -o " + sound));
    PNM peer_sound;
    ASSERT_TRUE(ReadPNM(sound, peer_sound));
    const std::vector<uint8_t> whole = ReadFile(coded);
    const auto part = static_cast<size_t>(j2k::FindMarker(whole, 0xFF90));
    const size_t data = part + 14, span = whole.size() - 2 - data;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> damaged;
    std::vector<uint8_t> d = whole;
    std::fill_n(d.begin() + static_cast<std::ptrdiff_t>(part) + 6, 4, 0);
    damaged.emplace_back("first part's length 0", d);
    for (size_t i = 1; i < 20; ++i) {
      const auto at = static_cast<std::ptrdiff_t>(data + span * i / 20);
      d = whole;
      std::fill_n(d.begin() + at, 8, 0);
      damaged.emplace_back("8 bytes zeroed at " + std::to_string(at), d);
      d = whole;
      d.erase(d.begin() + at);
      damaged.emplace_back("a byte lost at " + std::to_string(at), d);
      d = whole;
      d[static_cast<size_t>(at)] ^= 0xFF;
      damaged.emplace_back("a byte changed at " + std::to_string(at), d);
      d = whole;
      d[data + i % 6] ^= static_cast<uint8_t>(1u << (i % 8));
      damaged.emplace_back("a packet header's bit changed at " + std::to_string(data + i % 6), d);
      d = whole;
      d[data] ^= 0x40;
      d.resize(static_cast<size_t>(at));
      damaged.emplace_back("the first packet header's second bit changed, the data cut at " + std::to_string(at), d);
    }
    for (const auto& [what, bytes] : damaged) {
      SCOPED_TRACE(what);
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftJ2K);
      if (!io->Aborted()) continue;
      TIEBitmap& got = *io->IEBitmap();
      const int32_t rows = got.IsEmpty() ? 0 : io->ValidRows();
      ASSERT_TRUE(got.IsEmpty() || (got.Width() == w && got.Height() == h));
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < w; ++x) ASSERT_EQ(got.GetRGB24(x, y), Expected(peer_sound, x, y)) << x << "," << y;
    }
  }
}
