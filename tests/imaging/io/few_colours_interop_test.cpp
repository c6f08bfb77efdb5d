// Pictures of one and two colours (the red GIF of a one-colour palette, a
// navy and orange one, a white and a black page, a solid swatch) loaded as
// the viewer loads them, saved as the main window saves them (as loaded, and
// at the save pages' one bit), and read back by our reader, ImageMagick and
// Pillow: each shows the picture in its own colours. Two saves of a picture
// give the same bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "GifTestSupport.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "rtl/FileUtils.h"
#include "tests/imaging/io/ViewerLoad.h"

namespace {

using peer::Image;

std::string Difference(const Image& want, const Image& got) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x)
      for (int c = 0; c < 3; ++c)
        if (want.At(x, y)[c] != got.At(x, y)[c]) {
          const uint8_t* g = got.At(x, y);
          return "colour at " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(g[0]) + " " +
                 std::to_string(g[1]) + " " + std::to_string(g[2]);
        }
  return "";
}

// A saved picture: where it came from, its file and the picture it shows.
struct Cell {
  std::string where, file;
  Image shown;
};

// Each saved file read back by our reader, ImageMagick and Pillow, where
// Judged allows the reader: each that shows otherwise than the saved
// picture, or refuses the file, goes to Failures.
void JudgeReadBack(const std::vector<Cell>& cells, std::vector<std::string>& failures,
                   const std::function<bool(const Cell&, const std::string& Reader)>& Judged = nullptr) {
  std::vector<std::string> files;
  for (const Cell& cell : cells) files.push_back(cell.file);
  ReadBackByEveryReader(files, [&](size_t i, const std::string& reader, const Image* got) {
    const Cell& cell = cells[i];
    if (Judged && !Judged(cell, reader)) return;
    if (!got) failures.push_back(cell.where + ", " + reader + ": refused");
    else if (const std::string d = Difference(cell.shown, *got); !d.empty())
      failures.push_back(cell.where + ", " + reader + ": " + d);
  });
}

class FewColours : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(peer::kConvert) || !peer::Available("/usr/bin/ppmtogif") || !peer::HasPillow())
      GTEST_SKIP() << "ImageMagick, netpbm or Pillow is not installed";
  }
  peer::Folder dir;
};

TEST_F(FewColours, SavedInEveryFormatTheyComeBackInTheirColours) {
  // The peers' files: the GIFs hold palettes of two entries (red and black
  // for the red one), the pages are one-bit PNGs.
  const struct {
    const char* name;
    const char* ext;
    const char* make;
  } sources[] = {
      {"red GIF", "gif", "ppmmake red 40 30 | ppmtogif"},
      {"navy and orange GIF", "gif", "pbmmake -g 13 7 | pgmtoppm navy-orange | ppmtogif"},
      {"white page", "png", "pbmmake -white 17 3 | pnmtopng"},
      {"black page", "png", "pbmmake -black 17 3 | pnmtopng"},
      {"red swatch", "ppm", "ppmmake red 9 5"},
  };
  const char* exts[] = {"gif", "bmp", "tif", "tga", "ppm", "pcx", "png"};
  std::vector<Cell> cells;
  std::vector<std::string> failures;
  for (const auto& source : sources) {
    const std::string file = dir / (std::string(source.name) + "." + source.ext);
    ASSERT_TRUE(peer::Run(std::string(source.make) + " > '" + file + "'")) << source.name;
    auto loaded = LoadAsTheViewer(file);
    ASSERT_FALSE(loaded->Aborted());
    const Image shown = Shown(loaded->IEBitmap());
    for (const char* ext : exts)
      for (const bool one_bit : {false, true}) {
        const std::string where = std::string(source.name) + " as " + ext + (one_bit ? " at one bit" : "");
        std::vector<uint8_t> saved[2];
        for (auto& bytes : saved) {
          TOwned<TImagoIO> saver(new TImagoIO(nullptr));
          TIEBitmap copy;
          copy.Assign(loaded->IEBitmap());
          saver->AttachIEBitmap(&copy);
          saver->Params()->Assign(loaded->Params());
          if (one_bit) {
            saver->Params()->BitsPerSample = 1;
            saver->Params()->SamplesPerPixel = 1;
          }
          TMemoryStream data;
          saver->SaveToStream(&data, FindFileTypeByExtension(std::string(".") + ext));
          if (saver->Aborted()) break;
          bytes = codec::Bytes(data);
        }
        if (saved[0].empty() || saved[1].empty()) {
          failures.push_back(where + ": the save failed");
          continue;
        }
        if (saved[0] != saved[1]) failures.push_back(where + ": two saves differ");
        const std::string out = dir / ("cell-" + std::to_string(cells.size()) + "." + ext);
        codec::WriteFile(out, saved[0]);
        cells.push_back({where, out, shown});
      }
  }
  // ImageMagick reads one-bit PCX the other way round, whoever wrote it
  // (an exception of the save matrix, shown there on netpbm's file).
  auto one_bit_pcx = [](const std::string& file) {
    const std::vector<uint8_t> bytes = peer::ReadFile(file);
    return file.ends_with(".pcx") && bytes.size() > 128 && bytes[3] == 1 && bytes[65] == 1;
  };
  JudgeReadBack(cells, failures, [&](const Cell& cell, const std::string& reader) {
    return reader != "ImageMagick" || !one_bit_pcx(cell.file);
  });
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

// Greys that fit the depth they are saved at come back as they are: 16
// greys from black to white at 4 bits (as read from a 4-bit grey PNG and a
// GIF of 16 entries), two middle greys in a GIF of a 4-entry table at its 2
// bits, and pictures of at most 16 greys saved at the 16 colours the save
// pages offer. No level moves to a fixed ramp's (white to 240, 100 and 200
// to 64 and 192, or to TIFF's 85 and 255).
TEST_F(FewColours, GreysThatFitTheDepthComeBackAsTheyAre) {
  std::string ramp17 = "P2\n16 2\n255\n", ramp16 = ramp17;
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 16; ++i) {
      ramp17 += std::to_string(i * 17) + " ";
      ramp16 += std::to_string(i * 16) + " ";
    }
  codec::WriteFile(dir / "ramp17.pgm", std::vector<uint8_t>(ramp17.begin(), ramp17.end()));
  codec::WriteFile(dir / "ramp16.pgm", std::vector<uint8_t>(ramp16.begin(), ramp16.end()));
  std::vector<uint8_t> greys;
  for (int i = 0; i < 25; ++i) greys.push_back(static_cast<uint8_t>(i % 3 == 0));
  codec::WriteFile(dir / "two-greys.gif",
                   gif::Build(gif::OneFrame(5, 5, greys, {0x646464, 0xC8C8C8, 0x000000, 0xFFFFFF}, 2)));
  ASSERT_TRUE(peer::Run(std::string(peer::kConvert) + " '" + dir / "ramp17.pgm" + "' -depth 4 '" + dir / "ramp17.png" +
                        "' && " + peer::kConvert + " '" + dir / "ramp17.pgm" + "' '" + dir / "ramp17.gif" + "' && " +
                        peer::kConvert + " '" + dir / "ramp16.pgm" + "' -depth 8 '" + dir / "ramp16.png" + "'"));
  const struct {
    const char* name;
    const char* file;
    int bits;  // the depth the save asks for; 0: as the picture was read
  } sources[] = {
      {"16 greys of a 4-bit PNG", "ramp17.png", 0},
      {"16 greys of a 16-entry GIF", "ramp17.gif", 0},
      {"two greys of a 4-entry GIF", "two-greys.gif", 0},
      {"16 greys of an 8-bit PNG at 16 colours", "ramp16.png", 4},
      {"16 greys of a 4-bit PNG at 16 colours", "ramp17.png", 4},
      {"two greys of a GIF at 16 colours", "two-greys.gif", 4},
  };
  const char* exts[] = {"bmp", "pcx", "gif", "png", "tga", "tif"};
  std::vector<Cell> cells;
  std::vector<std::string> failures;
  for (const auto& source : sources) {
    auto loaded = LoadAsTheViewer(dir / source.file);
    ASSERT_FALSE(loaded->Aborted());
    for (const char* ext : exts) {
      const std::string where = std::string(source.name) + " as " + ext;
      TOwned<TImagoIO> saver(new TImagoIO(nullptr));
      TIEBitmap copy;
      copy.Assign(loaded->IEBitmap());
      saver->AttachIEBitmap(&copy);
      saver->Params()->Assign(loaded->Params());
      if (source.bits) {
        saver->Params()->BitsPerSample = source.bits;
        saver->Params()->SamplesPerPixel = 1;
      }
      const std::string out = dir / ("grey-" + std::to_string(cells.size()) + "." + ext);
      saver->SaveToFile(out);
      if (saver->Aborted()) {
        failures.push_back(where + ": the save failed");
        continue;
      }
      cells.push_back({where, out, Shown(loaded->IEBitmap())});
    }
  }
  JudgeReadBack(cells, failures);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
