// Every reason a reader gives, each with a small file that gives it: the
// load is refused with that reason as a value (its words are the format's
// one text function's, and the translations' business). A reason of a
// table that no case here shows is named by the last test.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/BMP.h"
#include "imaging/io/formats/GIF.h"
#include "imaging/io/formats/ICO.h"
#include "imaging/io/formats/PCX.h"
#include "imaging/io/formats/PXM.h"
#include "imaging/model/IEStreams.h"
#include "rtl/TObject.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
Bytes Text(const std::string& t, size_t pad = 0) {
  Bytes b(t.begin(), t.end());
  b.resize(b.size() + pad, 0x40);
  return b;
}

// A bitmap file: its file header (unless Bare), an information header of
// HeaderSize bytes with the fields given, and Pixels bytes of 0x55.
Bytes Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t compression, uint32_t header_size = 40,
             size_t pixels = 256, bool bare = false) {
  Bytes b;
  if (!bare) {
    b = {'B', 'M'};
    Put32(b, static_cast<uint32_t>(14 + header_size + pixels));
    Put32(b, 0);
    Put32(b, 14 + header_size);
  }
  Put32(b, header_size);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(h));
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  // A header shorter than the fields above ends inside them.
  if (header_size > 20) b.resize(b.size() + (header_size - 20), 0);
  b.resize(b.size() + pixels, 0x55);
  return b;
}

// A PCX file's 128-byte header, then Data bytes of 0x00.
Bytes Pcx(uint8_t encoding, uint8_t bits, uint8_t planes, uint16_t xmax, uint16_t ymax, uint16_t line,
          size_t data = 256) {
  Bytes b = {10, 5, encoding, bits};
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, xmax);
  Put16(b, ymax);
  Put16(b, 72);
  Put16(b, 72);
  b.resize(65, 0);
  b.push_back(planes);
  Put16(b, line);
  b.resize(128 + data, 0);
  return b;
}

// An icon file of one image whose bitmap header gives the size and depth.
Bytes Icon(int32_t w, int32_t h, uint16_t bits, uint8_t entry_colours = 0, uint16_t entry_bits = 0) {
  Bytes b;
  Put16(b, 0);
  Put16(b, 1);
  Put16(b, 1);
  b.push_back(static_cast<uint8_t>(w));
  b.push_back(static_cast<uint8_t>(h));
  b.push_back(entry_colours);
  b.push_back(0);
  Put16(b, 1);
  Put16(b, entry_bits);
  Put32(b, 40 + 512);
  Put32(b, 22);
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(w));
  Put32(b, static_cast<uint32_t>(2 * h));
  Put16(b, 1);
  Put16(b, bits);
  b.resize(22 + 40 + 512, 0);
  return b;
}

// A GIF file of a 4 x 4 screen and one image of the size given.
Bytes Gif(uint16_t w, uint16_t h, const Bytes& data) {
  Bytes b = Text("GIF89a");
  Put16(b, 4);
  Put16(b, 4);
  b.insert(b.end(), {0x80, 0, 0});  // a global table of two colours
  b.insert(b.end(), {0, 0, 0, 255, 255, 255});
  b.push_back(',');
  Put16(b, 0);
  Put16(b, 0);
  Put16(b, w);
  Put16(b, h);
  b.push_back(0);
  b.insert(b.end(), data.begin(), data.end());
  b.push_back(';');
  return b;
}

TIEReason Loaded(const Bytes& file, int32_t type) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  TIEMemStream stream(file.data(), static_cast<int64_t>(file.size()));
  io->LoadFromStreamOfType(&stream, type);
  return io->Aborted() ? io->LoadOutcome().Reason : TIEReason();
}

struct Case {
  const char* name;
  int32_t type;
  Bytes file;
  TIEReason reason;
};

std::vector<Case> Cases() {
  using C = TIECommonReason;
  Bytes array = {'B', 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes inner = Bitmap(4, 4, 24, 0);
  array.insert(array.end(), inner.begin(), inner.end());
  return {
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
      {"bitmap of 3-bit pixels", ieftBMP, Bitmap(4, 4, 3, 0), BMPReason(TBmpReason::Depth, 3)},
      {"bitmap holding a JPEG file", ieftBMP, Bitmap(4, 4, 24, 4), BMPReason(TBmpReason::HoldsJPEG)},
      {"bitmap holding a PNG file", ieftBMP, Bitmap(4, 4, 24, 5), BMPReason(TBmpReason::HoldsPNG)},
      {"24-bit bitmap of 8-bit runs", ieftBMP, Bitmap(4, 4, 24, 1), BMPReason(TBmpReason::CompressionDepth, 1, 24)},
      {"bitmap of compression 9", ieftBMP, Bitmap(4, 4, 24, 9), BMPReason(TBmpReason::UnknownCompression, 9)},
      {"bitmap of an 8-byte header", ieftBMP, Bitmap(4, 4, 24, 0, 8), BMPReason(TBmpReason::HeaderTooShort, 8)},
      {"bitmap of a negative width", ieftBMP, Bitmap(-4, 4, 24, 0), BMPReason(TBmpReason::NoSize, -4, 4)},
      // Any-maps.
      {"pixmap of a negative width", ieftPXM, Text("P6\n-5 5\n255\n", 75), PXMReason(TPxmReason::NegativeNumber)},
      {"pixmap of no width", ieftPXM, Text("P6\n0 5\n255\n", 75), PXMReason(TPxmReason::NoSize)},
      {"pixmap of a maximum of 0", ieftPXM, Text("P6\n5 5\n0\n", 75), PXMReason(TPxmReason::Maximum)},
      // PCX files.
      {"PCX of no planes", ieftPCX, Pcx(1, 8, 0, 3, 3, 4), PCXReason(TPcxReason::NoPlanes)},
      {"PCX of no bits", ieftPCX, Pcx(1, 0, 1, 3, 3, 4), PCXReason(TPcxReason::NoBits)},
      {"PCX of one 16-bit plane", ieftPCX, Pcx(1, 16, 1, 3, 3, 8), PCXReason(TPcxReason::LayoutOfOnePlane, 16)},
      {"PCX of five 1-bit planes", ieftPCX, Pcx(1, 1, 5, 3, 3, 2), PCXReason(TPcxReason::LayoutOfOneBit, 5)},
      {"PCX of two 8-bit planes", ieftPCX, Pcx(1, 8, 2, 3, 3, 4), PCXReason(TPcxReason::Layout, 2, 8)},
      {"PCX of encoding 7", ieftPCX, Pcx(7, 8, 1, 3, 3, 4), PCXReason(TPcxReason::UnknownEncoding, 7)},
      {"PCX of lines shorter than its rows", ieftPCX, Pcx(1, 8, 1, 99, 3, 2),
       PCXReason(TPcxReason::LineTooShort, 2, 100, 8)},
      // Icons.
      {"icon of no width", ieftICO, Icon(0, 16, 8), ICOReason(TIcoReason::NoSize, 0, 16)},
      {"icon of 2-bit pixels", ieftICO, Icon(16, 16, 2), ICOReason(TIcoReason::Depth, 2)},
      {"icon of no depth anywhere", ieftICO, Icon(16, 16, 0), ICOReason(TIcoReason::NoDepth)},
      // GIF files.
      {"GIF image of no width", ieftGIF, Gif(0, 4, Bytes{2, 2, 0x4C, 0x01, 0}), GIFReason(TGifReason::EmptyImage, 0, 4)},
      {"GIF image data of an undefined code first", ieftGIF, Gif(4, 4, Bytes{2, 1, 0x07, 0}),
       GIFReason(TGifReason::NoPixels)},
  };
}

TEST(ReasonTable, EachCaseIsRefusedWithItsReason) {
  for (const Case& c : Cases()) {
    const TIEReason got = Loaded(c.file, c.type);
    EXPECT_TRUE(got == c.reason) << c.name << ": format " << got.Format << " code " << got.Code << " ("
                                 << got.Numbers[0] << ", " << got.Numbers[1] << ", " << got.Numbers[2]
                                 << "): \"" << IEReasonText(got) << "\"";
  }
}

// Each table's codes are its own, and each has words and a translation key
// of its own.
TEST(ReasonTable, EveryReasonHasWordsAndAKeyOfItsOwn) {
  std::set<std::string> keys;
  auto check = [&keys](int32_t format, std::span<const TIEReasonWords> table) {
    std::set<int32_t> codes;
    for (const TIEReasonWords& row : table) {
      EXPECT_TRUE(codes.insert(row.Code).second) << row.Key;
      EXPECT_TRUE(keys.insert(row.Key).second) << row.Key;
      EXPECT_FALSE(IEReasonText(IEReason(format, row.Code)).empty()) << row.Key;
    }
  };
  for (const auto& [format, table] : ReasonTables()) check(format, table);
  EXPECT_GT(keys.size(), 80u);
}

}  // namespace
