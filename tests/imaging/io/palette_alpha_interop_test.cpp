// Palette pictures with transparent and half-transparent entries, loaded as
// the viewer loads them and saved as the main window saves them (at the
// depth they were read at), read back by our reader, ImageMagick and
// Pillow: every pixel keeps its colour and its alpha where the format holds
// them (PNG's transparency chunk, TIFF's and Targa's alpha samples), and its
// colour with alpha cut at half where it holds one transparent entry (GIF).
// A GIF's transparent entry does not cost an opaque colour its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "GifTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "tests/imaging/io/ViewerLoad.h"

namespace {

using peer::Image;

// The first pixel that is not as saved: alpha equal (cut at half when
// CutAtHalf), colour equal where the pixel shows.
std::string Difference(const Image& want, const Image& got, bool CutAtHalf) {
  if (got.width != want.width || got.height != want.height)
    return "size " + std::to_string(got.width) + "x" + std::to_string(got.height);
  for (int y = 0; y < want.height; ++y)
    for (int x = 0; x < want.width; ++x) {
      const uint8_t *w = want.At(x, y), *g = got.At(x, y);
      const uint8_t alpha = CutAtHalf ? (w[3] >= 128 ? 255 : 0) : w[3];
      if (g[3] == alpha && (alpha == 0 || (g[0] == w[0] && g[1] == w[1] && g[2] == w[2]))) continue;
      return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(g[0]) + " " +
             std::to_string(g[1]) + " " + std::to_string(g[2]) + " alpha " + std::to_string(g[3]) + ", not " +
             std::to_string(w[0]) + " " + std::to_string(w[1]) + " " + std::to_string(w[2]) + " alpha " +
             std::to_string(alpha);
    }
  return "";
}

class PaletteAlpha : public testing::Test {
 protected:
  void SetUp() override {
    if (!peer::Available(peer::kConvert) || !peer::HasPillow())
      GTEST_SKIP() << "ImageMagick or Pillow is not installed";
  }
  peer::Folder dir;
};

TEST_F(PaletteAlpha, EveryEntryKeepsItsColourAndAlphaWhereTheFormatHoldsThem) {
  // The GIF of the report: four entries at two bits, red the transparent
  // one, then cyan, yellow and navy.
  std::vector<uint8_t> indexes;
  for (int i = 0; i < 48; ++i) indexes.push_back(static_cast<uint8_t>((i + i / 8) % 4));
  gif::File four = gif::OneFrame(8, 6, indexes, {0xFF0000, 0x1EC8C8, 0xFAF014, 0x0A0A5A}, 2);
  four.frames[0].control = gif::Control(1, 0);
  codec::WriteFile(dir / "four.gif", gif::Build(four));
  // A palette PNG whose transparency chunk gives entries alpha 0, 128, 64
  // and 200, and leaves two opaque; and one of four entries at two bits.
  ASSERT_TRUE(peer::Run(std::string(peer::kPython) +
                        " -c 'import PIL.Image as I\n"
                        "im = I.new(\"P\", (9, 5)); im.putpalette([255,0,0, 30,200,200, 250,240,20, 10,10,90, "
                        "0,128,0, 255,255,255])\n"
                        "im.putdata([(x * 7 + y * 3) % 6 for y in range(5) for x in range(9)])\n"
                        "im.save(\"" + dir / "half.png" + "\", transparency=bytes([0, 128, 64, 200]))\n"
                        "im = I.new(\"P\", (9, 5)); im.putpalette([255,0,0, 30,200,200, 250,240,20, 10,10,90])\n"
                        "im.putdata([(x + y) % 4 for y in range(5) for x in range(9)])\n"
                        "im.save(\"" + dir / "half2.png" + "\", bits=2, transparency=bytes([255, 128, 0]))'"));
  const char* sources[] = {"four.gif", "half.png", "half2.png"};
  const char* exts[] = {"gif", "png", "tif", "tga"};
  struct Cell {
    std::string where, file;
    Image shown;
    bool cut;
  };
  std::vector<Cell> cells;
  std::vector<std::string> failures;
  for (const char* source : sources) {
    auto loaded = LoadAsTheViewer(dir / source);
    ASSERT_FALSE(loaded->Aborted());
    ASSERT_TRUE(loaded->IEBitmap()->HasAlphaChannel()) << source;
    for (const char* ext : exts) {
      const std::string where = std::string(source) + " as " + ext;
      TOwned<TImagoIO> saver(new TImagoIO(nullptr));
      TIEBitmap copy;
      copy.Assign(loaded->IEBitmap());
      saver->AttachIEBitmap(&copy);
      saver->Params()->Assign(loaded->Params());
      const std::string out = dir / ("cell-" + std::to_string(cells.size()) + "." + ext);
      saver->SaveToFile(out);
      if (saver->Aborted()) {
        failures.push_back(where + ": the save failed");
        continue;
      }
      cells.push_back({where, out, Shown(loaded->IEBitmap()), std::string(ext) == "gif"});
      // PNG keeps them as a palette with a transparency chunk.
      const std::vector<uint8_t> bytes = peer::ReadFile(out);
      if (std::string(ext) == "png" &&
          (bytes.size() < 26 || bytes[25] != 3 || std::string(bytes.begin(), bytes.end()).find("tRNS") == std::string::npos))
        failures.push_back(where + ": no palette with a transparency chunk");
    }
  }
  std::vector<std::string> files;
  for (const Cell& cell : cells) files.push_back(cell.file);
  ReadBackByEveryReader(files, [&](size_t i, const std::string& reader, const Image* got) {
    const Cell& cell = cells[i];
    if (!got) failures.push_back(cell.where + ", " + reader + ": refused");
    else if (const std::string d = Difference(cell.shown, *got, cell.cut); !d.empty())
      failures.push_back(cell.where + ", " + reader + ": " + d);
  });
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

}  // namespace
