// Any-map and wireless bitmap files made by netpbm load as netpbm decodes
// them, and our files read back in netpbm and ImageMagick to our pixels.
#include <cctype>

#include <gtest/gtest.h>

#include "CodecTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/model/PixelHelpers.h"

namespace {

class PxmInterop : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available("/usr/bin/pamdepth") || !peer::Available("/usr/bin/pbmtowbmp") ||
        !peer::Available(peer::kConvert))
      GTEST_SKIP() << "netpbm or ImageMagick is not installed";
    src = dir / "src.ppm";
    peer::WritePPM(src, kW, kH, codec::Picture(kW, kH));
  }
  TOwned<TImagoIO> Load(const std::string& file, bool native = false) {
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->SetNativePixelFormat(native);
    io->LoadFromFile(file);
    EXPECT_FALSE(io->Aborted()) << file;
    return io;
  }
  static constexpr int kW = 45, kH = 19;
  peer::Folder dir;
  std::string src;
};

}  // namespace

TEST_F(PxmInterop, NetpbmVariantsLoadAsNetpbmReadsThem) {
  // Each command makes a file from the source picture; the expected pixels
  // are the file's own samples scaled to bytes (maximum values that divide
  // 255 scale exactly).
  struct Case {
    const char* name;
    const char* ext;
    std::string make;
  } cases[] = {
      {"P6", "ppm", "cat {src}"},
      {"P3", "ppm", "pnmtoplainpnm {src}"},
      {"P5", "pgm", "ppmtopgm {src}"},
      {"P2", "pgm", "ppmtopgm {src} | pnmtoplainpnm"},
      {"P4", "pbm", "ppmtopgm {src} | pgmtopbm -threshold"},
      {"P1", "pbm", "ppmtopgm {src} | pgmtopbm -threshold | pnmtoplainpnm"},
      {"P6 max 15", "ppm", "pamdepth 15 {src}"},
      {"P5 max 51", "pgm", "ppmtopgm {src} | pamdepth 51"},
      {"P3 max 85", "ppm", "pamdepth 85 {src} | pnmtoplainpnm"},
      {"P6 16 bits", "ppm", "pamdepth 65535 {src}"},
      {"P5 16 bits", "pgm", "ppmtopgm {src} | pamdepth 65535"},
      {"P6 max 4095", "ppm", "pamdepth 4095 {src}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string("peer.") + c.ext);
    std::string cmd = c.make;
    cmd.replace(cmd.find("{src}"), 5, "'" + src + "'");
    ASSERT_TRUE(peer::Run(cmd + " > '" + file + "'")) << cmd;
    // netpbm's own decoding: the binary form of the same file.
    peer::PNM pnm;
    ASSERT_TRUE(peer::ReadPNM(file, pnm) ||
                (peer::Run("pnmtopnm '" + file + "' > '" + file + ".bin'") &&
                 peer::ReadPNM(file + ".bin", pnm)));
    for (const bool native : {false, true}) {
      auto io = Load(file, native);
      TIEBitmap* b = io->IEBitmap();
      ASSERT_EQ(b->Width(), kW);
      ASSERT_EQ(b->Height(), kH);
      const bool wide48 = native && pnm.depth == 3 && pnm.maxval > 255;
      EXPECT_EQ(b->PixelFormat(), pnm.bits ? ieMono1 : wide48 ? ieRGB48 : ieRGB24);
      int bad = 0;
      for (int y = 0; y < kH && bad < 3; ++y)
        for (int x = 0; x < kW && bad < 3; ++x) {
          if (wide48) {
            const TRGB48 v = b->GetRGB48(x, y);
            const uint16_t want[3] = {pnm.At(x, y, 0), pnm.At(x, y, 1), pnm.At(x, y, 2)};
            auto up = [&](uint16_t s) { return static_cast<uint16_t>(uint32_t{s} * 65535 / pnm.maxval); };
            if (v.r != up(want[0]) || v.g != up(want[1]) || v.b != up(want[2])) ++bad;
            continue;
          }
          uint8_t want[3];
          for (int k = 0; k < 3; ++k) {
            const uint16_t s = pnm.At(x, y, pnm.depth == 3 ? k : 0);
            want[k] = pnm.bits ? (s ? 255 : 0)
                      : pnm.maxval == 65535 && pnm.depth == 3 ? static_cast<uint8_t>(s >> 8)
                                                              : static_cast<uint8_t>(s * 255 / pnm.maxval);
          }
          if (b->GetPixelRGB(x, y) != MakeRGB(want[0], want[1], want[2])) {
            ADD_FAILURE() << x << "," << y;
            ++bad;
          }
        }
      EXPECT_EQ(bad, 0) << "native " << native;
    }
  }
}

TEST_F(PxmInterop, OurFilesReadInNetpbmAndImageMagick) {
  auto io = Load(src);
  struct Case {
    const char* name;
    const char* ext;
    int bits, samples;
    const char* magic;
  } cases[] = {{"P6", "ppm", 8, 3, "P6"}, {"P5", "pgm", 8, 1, "P5"},
               {"P6 16 bits", "ppm", 16, 3, "P6"}, {"P4", "pbm", 1, 1, "P4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir / (std::string("ours.") + c.ext);
    io->Params()->BitsPerSample = c.bits;
    io->Params()->SamplesPerPixel = c.samples;
    io->Params()->PxmComments = {"made by", "the tests"};
    TOwned<TImagoIO> saver(new TImagoIO(nullptr));
    TIEBitmap copy;
    copy.Assign(io->IEBitmap());
    saver->AttachIEBitmap(&copy);
    saver->Params()->Assign(io->Params());
    saver->SaveToFile(file);
    ASSERT_FALSE(saver->Aborted());
    auto back = Load(file);
    EXPECT_EQ(back->Params()->PxmComments, (std::vector<std::string>{"made by", "the tests"}));
    // netpbm checks the file and decodes it to the samples we read back.
    const std::string out = dir / "check.pam";
    ASSERT_TRUE(peer::Run("pamfile '" + file + "' && pnmtopnm '" + file + "' > '" + out + "'"));
    peer::PNM pnm;
    ASSERT_TRUE(peer::ReadPNM(out, pnm));
    ASSERT_EQ(pnm.width, kW);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const TRGB c = back->IEBitmap()->GetPixelRGB(x, y);
        const uint16_t s = pnm.At(x, y, 0);
        const uint8_t first = pnm.bits ? (s ? 255 : 0) : static_cast<uint8_t>(pnm.maxval > 255 ? s >> 8 : s);
        ASSERT_EQ(c.r, first) << x << "," << y;
      }
    EXPECT_EQ(codec::Capture(std::string(peer::kConvert) + " '" + file + "' -format '%w %h' info:"),
              std::to_string(kW) + " " + std::to_string(kH));
  }
  // 16-bit samples saved from the 24-bit image are the bytes times 257.
  peer::PNM wide;
  ASSERT_TRUE(peer::ReadPNM(dir / "ours.ppm", wide));
  EXPECT_EQ(wide.maxval, 65535);
  EXPECT_EQ(wide.At(3, 2, 1), io->IEBitmap()->GetPixelRGB(3, 2).g * 257);
}

// A binary map whose data go on past its picture by more than a row, into
// no other picture, is damaged: netpbm reads those bytes as its next picture
// and fails on their magic number, and here it is flagged with no row
// counted the file's, every row shown. White space after the picture, a few
// bytes of padding (less than a row, which netpbm refuses too), and more
// pictures after it (netpbm reads them as the file's next) leave it sound:
// the first picture, as it loads alone.
TEST_F(PxmInterop, BinaryDataPastThePictureAreDamage) {
  struct Kind {
    const char* name;
    const char* make;
    size_t row;  // a row's bytes
  } kinds[] = {
      {"P6", "cat {src}", kW * 3},
      {"P5", "ppmtopgm {src}", kW},
      {"P4", "ppmtopgm {src} | pgmtopbm -threshold", (kW + 7) / 8},
      {"P6 16 bits", "pamdepth 65535 {src}", kW * 6},
  };
  using Bytes = std::vector<uint8_t>;
  const auto plus = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // The height's last digit lost: 19 read as 1, the data of 19 rows after.
  const auto height_cut = [](Bytes f) {
    const std::string head(f.begin(), f.begin() + 16);
    const size_t at = head.find(" 19");
    f.erase(f.begin() + static_cast<long>(at + 2));
    return f;
  };
  struct Tail {
    const char* name;
    std::function<Bytes(const Bytes& File, size_t Row)> make;
    bool damaged;
    int peer_reads;  // pamfile -allimages reads it (1), fails (0), not asked (-1)
  } tails[] = {
      {"the height's last digit lost", [&](const Bytes& f, size_t) { return height_cut(f); }, true, 0},
      {"a row and a byte of other bytes", [&](const Bytes& f, size_t row) { return plus(f, Bytes(row + 1, 0x80)); },
       true, 0},
      {"a row of other bytes", [&](const Bytes& f, size_t row) { return plus(f, Bytes(row, 0x80)); }, true, 0},
      // The width one less (a byte less in a bitmap): each row read short of
      // the file's, the rows' missing bytes left after the picture.
      {"a pixel's bytes a row of other bytes",
       [&](const Bytes& f, size_t row) { return plus(f, Bytes(std::max<size_t>(row / kW, 1) * kH, 0x80)); }, true,
       0},
      {"a line feed", [&](const Bytes& f, size_t) { return plus(f, {'\n'}); }, false, 1},
      {"padding of a row less a byte", [&](const Bytes& f, size_t row) { return plus(f, Bytes(row - 1, 0)); }, false,
       -1},
      {"the picture again", [&](const Bytes& f, size_t) { return plus(f, f); }, false, 1},
      {"white space, then the picture again",
       [&](const Bytes& f, size_t) { return plus(plus(f, {'\n', ' ', '\t', '\r', '\n'}), f); }, false, 1},
  };
  for (const Kind& k : kinds) {
    const std::string sound_file = dir / "sound.ppm", file = dir / "tail.ppm";
    std::string cmd = k.make;
    cmd.replace(cmd.find("{src}"), 5, "'" + src + "'");
    ASSERT_TRUE(peer::Run(cmd + " > '" + sound_file + "'")) << cmd;
    const Bytes sound = peer::ReadFile(sound_file);
    auto alone = Load(sound_file);
    for (const Tail& t : tails) {
      SCOPED_TRACE(std::string(k.name) + ", " + t.name);
      codec::WriteFile(file, t.make(sound, k.row));
      if (t.peer_reads >= 0) {
        EXPECT_EQ(peer::Run("pamfile -allimages '" + file + "' >/dev/null"), t.peer_reads == 1);
      }
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromFile(file);
      EXPECT_EQ(io->Aborted(), t.damaged) << io->AbortReason();
      const int32_t height = io->IEBitmap()->Height();
      if (t.damaged) {
        EXPECT_EQ(io->LoadOutcome().Reason, PXMReason(TPxmReason::PixelsPastLastRow)) << io->AbortReason();
        EXPECT_EQ(io->ValidRows(), 0);
        EXPECT_EQ(io->DecodedRows(), height);
        continue;
      }
      ASSERT_EQ(height, kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), alone->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
    }
  }
}

// What a transfer or an editor leaves after a picture: the fill of a last
// block (zeros, or the Ctrl-Z of older systems, longer than a row of a
// narrow picture) and comment lines. ImageMagick and pamfile read the
// picture alone from such a file, silently; it loads sound here, its pixels
// those of the picture alone. Other bytes after the fill are still damage.
TEST_F(PxmInterop, FillAndCommentsAfterThePictureStaySound) {
  using Bytes = std::vector<uint8_t>;
  const char* makes[] = {"cat {src}", "ppmtopgm {src}", "ppmtopgm {src} | pgmtopbm -threshold", "pnmtoplainpnm {src}"};
  const std::string comment = "\n# written by a scanner's tool\n";
  struct Tail {
    const char* name;
    Bytes bytes;
    bool damaged;
  } tails[] = {
      {"a block's fill of Ctrl-Z", Bytes(127, 0x1A), false},
      {"a sector's fill of zeros", Bytes(509, 0), false},
      {"a comment line", Bytes(comment.begin(), comment.end()), false},
      {"zeros, then a row of other bytes", [] {
         Bytes b(300, 0);
         b.insert(b.end(), kW * 3, 0x80);
         return b;
       }(), true},
  };
  for (const char* make : makes) {
    const std::string sound_file = dir / "sound.ppm", file = dir / "tail.ppm";
    std::string cmd = make;
    cmd.replace(cmd.find("{src}"), 5, "'" + src + "'");
    ASSERT_TRUE(peer::Run(cmd + " > '" + sound_file + "'")) << cmd;
    Bytes bytes = peer::ReadFile(sound_file);
    const bool text = bytes[1] <= '3';
    auto alone = Load(sound_file);
    for (const Tail& t : tails) {
      if (t.damaged && text) continue;  // a text map's junk has its own reason
      SCOPED_TRACE(cmd + ", " + t.name);
      Bytes f = bytes;
      f.insert(f.end(), t.bytes.begin(), t.bytes.end());
      codec::WriteFile(file, f);
      if (!t.damaged) {
        EXPECT_TRUE(peer::Run("pamfile '" + file + "' >/dev/null"));
        EXPECT_TRUE(peer::Run("test \"$(identify '" + file + "' 2>&1 | wc -l)\" = 1"));
      }
      TOwned<TImagoIO> io(new TImagoIO(nullptr));
      io->LoadFromFile(file);
      EXPECT_EQ(io->Aborted(), t.damaged) << io->AbortReason();
      if (t.damaged) {
        EXPECT_EQ(io->LoadOutcome().Reason, PXMReason(TPxmReason::PixelsPastLastRow)) << io->AbortReason();
        continue;
      }
      ASSERT_EQ(io->IEBitmap()->Height(), kH);
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
          ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y), alone->IEBitmap()->GetPixelRGB(x, y)) << x << "," << y;
    }
  }
}

// Zeros written over the end of a text map take the place of its last
// number's end and of some of its digits: netpbm fails on the first zero.
// The last row is flagged, the rows above it are the file's, and fill after
// a whole last number (the test above) stays sound.
TEST_F(PxmInterop, ZerosOverATextMapsLastNumberFlagItsRow) {
  using Bytes = std::vector<uint8_t>;
  for (const char* make : {"pnmtoplainpnm {src}", "ppmtopgm {src} | pnmtoplainpnm"}) {
    SCOPED_TRACE(make);
    const std::string sound_file = dir / "sound.ppm", file = dir / "zeroed.ppm";
    std::string cmd = make;
    cmd.replace(cmd.find("{src}"), 5, "'" + src + "'");
    ASSERT_TRUE(peer::Run(cmd + " > '" + sound_file + "'")) << cmd;
    Bytes f = peer::ReadFile(sound_file);
    while (!f.empty() && !std::isdigit(f.back())) f.pop_back();
    ASSERT_GE(f.size(), 2u);
    f.back() = 0;  // the last digit and what follows it, zeros
    f.insert(f.end(), 64, 0);
    codec::WriteFile(file, f);
    EXPECT_FALSE(peer::Run("pamtopnm '" + file + "' >/dev/null 2>&1"));
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->LoadFromFile(file);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->ValidRows(), kH - 1) << io->AbortReason();
    EXPECT_EQ(io->IEBitmap()->Height(), kH);
  }
}

TEST_F(PxmInterop, WirelessBitmapsBothWays) {
  const std::string pbm = dir / "bw.pbm", wbmp = dir / "peer.wbmp";
  // Wider than 255 pixels.
  ASSERT_TRUE(peer::Run("pamscale -xsize 301 -ysize 7 '" + src + "' | ppmtopgm | pgmtopbm -threshold > '" + pbm + "'"));
  ASSERT_TRUE(peer::Run("pbmtowbmp '" + pbm + "' > '" + wbmp + "'"));
  auto io = Load(wbmp);
  peer::PNM ref;
  ASSERT_TRUE(peer::ReadPNM(pbm, ref));
  ASSERT_EQ(io->IEBitmap()->Width(), 301);
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x)
      ASSERT_EQ(io->IEBitmap()->GetPixelRGB(x, y).r, ref.At(x, y, 0) ? 255 : 0) << x << "," << y;
  const std::string ours = dir / "ours.wbmp", back = dir / "back.pbm";
  io->SaveToFile(ours);
  ASSERT_FALSE(io->Aborted());
  ASSERT_TRUE(peer::Run("wbmptopbm '" + ours + "' > '" + back + "'"));
  EXPECT_EQ(peer::ReadFile(back), peer::ReadFile(pbm));
}

// Pictures loaded as the program loads them and saved by the extension
// with the parameters they were loaded with: palette pictures in colour,
// and two colours other than black and white, are pixmaps; grey pictures
// greymaps and black and white bitmaps. netpbm, Pillow, gdk-pixbuf and
// ImageMagick read each as the picture it was.
TEST_F(PxmInterop, SavedPalettePicturesKeepTheirColoursInThePeers) {
  if (!peer::HasPillow() || !peer::HasPixbuf()) GTEST_SKIP() << "Pillow or gdk-pixbuf is not installed";
  const struct {
    const char* name;
    const char* magic;
  } cases[] = {{"256 colours", "P6"}, {"8-bit BMP", "P6"}, {"16 colours", "P6"},     {"two colours", "P6"},
               {"grey", "P5"},        {"black and white", "P4"}, {"photo", "P6"}};
  std::vector<std::string> names;
  for (const auto& c : cases) names.push_back(c.name);
  const auto sources = peer::MakeLayoutSources(dir, src, names);
  ASSERT_EQ(sources.size(), names.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(sources[i].name);
    auto io = Load(sources[i].file);
    TIEBitmap* picture = io->IEBitmap();
    const std::string file = dir / "saved.ppm";
    io->SaveToFile(file);
    ASSERT_FALSE(io->Aborted());
    const std::vector<uint8_t> bytes = peer::ReadFile(file);
    ASSERT_GT(bytes.size(), 2u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), cases[i].magic);
    peer::Image netpbm, pillow, pixbuf, magick;
    const std::string out = dir / "check.ppm";
    ASSERT_TRUE(peer::Run("pnmtopnm '" + file + "' | ppmtoppm > '" + out + "'"));
    ASSERT_TRUE(peer::ReadPNM(out, netpbm));
    ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + file + "' -depth 8 ppm:'" + out + "'"));
    ASSERT_TRUE(peer::ReadPNM(out, magick));
    ASSERT_TRUE(peer::DecodeWithPillow(file, pillow));
    ASSERT_TRUE(peer::DecodeWithPixbuf(file, pixbuf));
    const std::pair<const char*, const peer::Image*> peers[] = {
        {"netpbm", &netpbm}, {"ImageMagick", &magick}, {"Pillow", &pillow}, {"gdk-pixbuf", &pixbuf}};
    for (const auto& [name, theirs] : peers) {
      ASSERT_EQ(theirs->width, kW) << name;
      ASSERT_EQ(theirs->height, kH) << name;
      int bad = 0;
      for (int y = 0; y < kH && bad < 3; ++y)
        for (int x = 0; x < kW && bad < 3; ++x) {
          const uint8_t* p = theirs->At(x, y);
          if (picture->GetPixelRGB(x, y) != MakeRGB(p[0], p[1], p[2])) {
            ADD_FAILURE() << name << " at " << x << "," << y;
            ++bad;
          }
        }
    }
  }
}
