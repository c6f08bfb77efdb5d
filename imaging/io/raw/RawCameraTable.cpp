/*
 * Holds the camera table, which turns the make, model, Canon raw width or file header found by
 * identification into the decoder's settings: sizes, margins, data offset, mosaic pattern, loader,
 * black and white levels, multipliers and colour matrix. ApplyCameraTable walks kRows in order and
 * applies only the first row that matches. Apply copies every field the row names over the
 * context, leaving those at kRawKeep. It then runs the row's hook, which can choose by model, size
 * or file content and overwrite what the row set. The KODAK row's hook does the same with
 * kKodakRows and then picks the Kodak loader by compression.
 */
#include "imaging/io/raw/RawCameraTable.h"

#include <cstring>
#include <type_traits>

#include "imaging/io/raw/RawFoveon.h"
#include "imaging/io/raw/RawHuffmanLoaders.h"
#include "imaging/io/raw/RawIdentify.h"
#include "imaging/io/raw/RawPackedLoaders.h"
#include "rtl/StrUtils.h"

namespace {

using K = TIERawKey;

// Apply takes a first multiplier of 0 to mean the row names none, so rows write a multiplier of 1
// as this rather than leaving it out; {_, 1.068f, 1.036f, _} is still applied.
constexpr float _ = 1.0f;  // a multiplier the row leaves at 1

// All four pre-multipliers are replaced together, so a row or hook that names multipliers also
// resets the channels it leaves at 1.
void Mul(TIERawContext& Ctx, float A, float B, float C, float D) {
  Ctx.PreMul[0] = A;
  Ctx.PreMul[1] = B;
  Ctx.PreMul[2] = C;
  Ctx.PreMul[3] = D;
}

// Height comes first: Size(Ctx, 512, 768) gives 512 rows of 768 columns.
void Size(TIERawContext& Ctx, int32_t H, int32_t W) {
  Ctx.Height = H;
  Ctx.Width = W;
}

// When S is shorter than Prefix the compared part is shorter than Prefix and cannot equal it, so
// this is false rather than reading past S.
bool StartsWith(const std::string& S, const char* Prefix) {
  return S.compare(0, std::strlen(Prefix), Prefix) == 0;
}

bool Contains(const std::string& S, const char* Part) { return S.find(Part) != std::string::npos; }

// Returns '\0' past the end, so a name too short for the index falls to a switch's default;
// "DiMAGE G" has eight characters and At(m, 8) gives '\0'.
char At(const std::string& S, size_t I) { return I < S.size() ? S[I] : '\0'; }

// Multipliers from the file's white sample at Position, read with the
// unpacked loader's layout.
void WhiteBalanceAt(TIERawContext& Ctx, int64_t Position) {
  // Besides the multipliers this switches the loader, white level and byte order, and it runs
  // after a row's own loader and RgbMax, so its values win; the Minolta row's LoadUnpackedBEMinus2
  // and 15860 become LoadUnpackedBEMinus4 and 15856 for the DiMAGE G models. It leaves the stream
  // just past the four words.
  RawSeek(Ctx, Position);
  Ctx.LoadRaw = LoadUnpackedBEMinus4;
  Ctx.RgbMax = 15856;
  Ctx.ByteOrder = kRawMotorola;
  // The words are read in Motorola order, set on the line above. Worked numbers: a = 400 and c =
  // 200 give CameraRed 2.0; a zero divisor gives 0 instead of dividing.
  const double a = GetWord(Ctx), b = GetWord(Ctx), c = GetWord(Ctx), d = GetWord(Ctx);
  Ctx.CameraRed = c == 0 ? 0.0f : static_cast<float>(a / c);
  Ctx.CameraBlue = d == 0 ? 0.0f : static_cast<float>(b / d);
  Mul(Ctx, 1.42f, _, 1.25f, _);
}

// The Kodak loader by compression, then the DC models. False for an
// unsupported compression.
bool KodakLoader(TIERawContext& Ctx) {
  // The switch runs before the DC models below, so a DC model with a compression not listed here
  // is still refused.
  switch (Ctx.Compression) {
    case 0:
    case 1: Ctx.LoadRaw = kodak_easy_load_raw; break;
    case 7: Ctx.LoadRaw = LoadLosslessJpegRaw; break;
    // Compression 32867 keeps whatever loader was already chosen.
    case 32867: break;
    case 65000:
      if (Ctx.Photometric == 32803) {
        Ctx.LoadRaw = LoadKodakCompressedRaw;
      } else {
        // The YUV path rounds odd sizes up to even (a height of 1203 becomes 1204) and clears the
        // mosaic pattern.
        Ctx.LoadRaw = LoadKodakYuvRaw;
        Ctx.Height += Ctx.Height & 1;
        Ctx.Width += Ctx.Width & 1;
        Ctx.Filters = 0;
      }
      break;
    default: return false;
  }
  // Files over 99999 bytes take the wider DC20 and DC25 layouts.
  const bool large = Ctx.StreamSize > 99999;
  // row: "DC20"
  if (Ctx.Model == "DC20") {
    Ctx.Height = 242;
    if (large) {
      Ctx.Width = 501;
      Ctx.RawWidth = 512;
    } else {
      Ctx.Width = 249;
      Ctx.RawWidth = 256;
    }
    // The data starts one byte after the first raw row: at 513 for a large file, 257 otherwise.
    Ctx.DataOffset = Ctx.RawWidth + 1;
    Ctx.Colors = 4;
    Ctx.Filters = 0x8D8D8D8D;
    // With X at 0.5 the matrix is the average of SetBlendedCoeff's two tables; it also turns
    // UseCoeff on.
    SetBlendedCoeff(Ctx, 0.5f);
    Mul(Ctx, _, 1.179f, 1.209f, 1.036f);
    Ctx.LoadRaw = kodak_easy_load_raw;
    // row: "DC25"
  } else if (Contains(Ctx.Model, "DC25")) {
    Ctx.Model = "DC25";
    Ctx.Height = 242;
    if (large) {
      Ctx.Width = 501;
      Ctx.RawWidth = 512;
      Ctx.DataOffset = 15937;
    } else {
      Ctx.Width = 249;
      Ctx.RawWidth = 256;
      Ctx.DataOffset = 15681;
    }
    Ctx.Colors = 4;
    Ctx.Filters = 0xB4B4B4B4;
    Ctx.LoadRaw = kodak_easy_load_raw;
    // row: "Digital Camera 40"
  } else if (Ctx.Model == "Digital Camera 40") {
    Ctx.Model = "DC40";
    Size(Ctx, 512, 768);
    Ctx.DataOffset = 1152;
    Ctx.LoadRaw = LoadKodakRadcRaw;
    // row: "DC50"
  } else if (Contains(Ctx.Model, "DC50")) {
    Ctx.Model = "DC50";
    Size(Ctx, 512, 768);
    Ctx.DataOffset = 19712;
    Ctx.LoadRaw = LoadKodakRadcRaw;
    // row: "DC120"
  } else if (Contains(Ctx.Model, "DC120")) {
    Ctx.Model = "DC120";
    Size(Ctx, 976, 848);
    // Only compression 7 takes the JPEG loader; any other compression the switch accepted takes
    // the plain DC120 loader.
    Ctx.LoadRaw = Ctx.Compression == 7 ? LoadKodakDC120JpegRaw : LoadKodakDC120Raw;
  }
  // row: end of Kodak loaders
  return true;
}

// ---- hooks: the parts of rows that choose by model, size or content

// Canon sensors of 2144 columns: the G1 has a four-colour mosaic.
bool CanonG1(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // Other Canon sensors of this raw width keep three colours and the row's mosaic and get only the
  // multipliers below.
  if (Ctx.Model == "PowerShot G1") {
    Ctx.Colors = 4;
    Ctx.Filters = 0xB4B4B4B4;
    Mul(Ctx, 1.446f, 1.405f, 1.016f, _);
  } else {
    Mul(Ctx, 1.785f, _, 1.266f, _);
  }
  return true;
}

bool CanonG2(TIERawContext& Ctx, const uint8_t (&)[32]) {
  if (Ctx.Model == "PowerShot G2" || Ctx.Model == "PowerShot S40")
    Mul(Ctx, 1.965f, _, 1.208f, _);
  else
    Mul(Ctx, 1.855f, _, 1.339f, _);
  return true;
}

bool CanonKiss(TIERawContext& Ctx, const uint8_t (&)[32]) {
  if (Ctx.Model == "EOS Kiss Digital")
    Mul(Ctx, 1.882f, _, 1.094f, _);
  else
    Mul(Ctx, 2.242f, _, 1.245f, _);
  return true;
}

// The active area is the sensor less its margins.
bool SizeFromRaw(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // Runs after the row has set the raw size and margins. For the EOS-1D Mark II that gives 2360 -
  // 12 = 2348 rows and 3596 - 74 = 3522 columns.
  Ctx.Height = Ctx.RawHeight - Ctx.TopMargin;
  Ctx.Width = Ctx.RawWidth - Ctx.LeftMargin;
  return true;
}

// An uncompressed D100 file stores three more columns than it shows.
bool NikonD100(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // The D100 row names no loader, so the test looks at the loader chosen before the table.
  // RawWidth is taken from the width before it grows: a width of 3034 gives RawWidth 3040 and
  // width 3037.
  if (Ctx.Compression == 34713 && Ctx.LoadRaw == LoadNikonPackedRaw) {
    Ctx.RawWidth = Ctx.Width + 6;
    Ctx.Width += 3;
  }
  return true;
}

// The E990 and E995 share a file size; the data tell them apart.
bool NikonE990(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // A file IsNikonE990 rejects is taken as an E995 and renamed, with its own mosaic and
  // multipliers.
  if (IsNikonE990(Ctx)) {
    Ctx.Filters = 0xB4B4B4B4;
    SetNikonE950Coeff(Ctx);
    Mul(Ctx, 1.196f, 1.246f, 1.018f, _);
  } else {
    Ctx.Model = "E995";
    Ctx.Filters = 0xE1E1E1E1;
    Mul(Ctx, 1.253f, 1.178f, _, 1.035f);
  }
  return true;
}

// The E2100 and E2500 share a file size; the data tell them apart.
bool NikonE2100(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // The E2500 branch keeps the row's width of 1616 but sets four colours, its own mosaic and a
  // height two rows less than the E2100's.
  if (IsNikonE2100(Ctx)) {
    Ctx.Height = 1206;
    Ctx.LoadRaw = LoadNikonE2100Raw;
    Mul(Ctx, 1.945f, _, 1.04f, _);
  } else {
    Ctx.Model = "E2500";
    Ctx.Height = 1204;
    Ctx.Colors = 4;
    Ctx.Filters = 0x4B4B4B4B;
    Mul(Ctx, 1.3f, 1.3f, _, 1.148f);
  }
  return true;
}

// The Minolta DiMAGE Z2 writes files of the E4300's size.
bool NikonE4300(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // The Z2 keeps the E4300 row's size and mosaic and changes only its make, model and loader.
  if (IsMinoltaZ2(Ctx)) {
    Ctx.Make = "Minolta";
    Ctx.Model = "DiMAGE Z2";
    Ctx.LoadRaw = LoadNikonE2100Raw;
  }
  return true;
}

// Minolta models by name; the "DiMAGE G" models by the digit after it.
bool Minolta(TIERawContext& Ctx, const uint8_t (&)[32]) {
  const std::string& m = Ctx.Model;
  // "DiMAGE A1" (a '1' at index 8) gets white level 15916, and every other "DiMAGE A" gets 16380,
  // both with the packed 12-bit loader.
  if (StartsWith(m, "DiMAGE A")) {
    Ctx.LoadRaw = LoadPacked12Raw;
    Ctx.RgbMax = At(m, 8) == '1' ? 15916 : 16380;
    Mul(Ctx, 1.42f, _, 1.25f, _);
  } else if (!StartsWith(m, "DiMAGE G")) {
    // Minolta models that are neither A nor G keep the row's loader and white level and take only
    // these multipliers.
    Mul(Ctx, 1.42f, _, 1.25f, _);
  } else {
    switch (At(m, 8)) {
      case '4':
        Ctx.DataOffset = 5056;
        Size(Ctx, 1716, 2304);
        WhiteBalanceAt(Ctx, 2078);
        break;
      case '5':
        Ctx.DataOffset = 4016;
        Size(Ctx, 1956, 2607);
        Ctx.RawWidth = 2624;
        WhiteBalanceAt(Ctx, 1936);
        break;
      case '6':
        Ctx.DataOffset = 4032;
        Size(Ctx, 2136, 2848);
        WhiteBalanceAt(Ctx, 2030);
        break;
      // A G model whose digit is not 4, 5 or 6 keeps the sizes found so far and reads its white
      // sample at the stream's current position.
      default: WhiteBalanceAt(Ctx, RawTell(Ctx)); break;
    }
    // Every G model ends with this mosaic, whichever digit it has.
    Ctx.Filters = 0x61616161;
  }
  return true;
}

// Phase One backs by their sensor height; the mosaic follows the top margin.
bool PhaseOne(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // A raw height not listed keeps its sizes, margins and multipliers, and H10 sets no multipliers.
  switch (Ctx.RawHeight) {
    case 2060:
      Ctx.Model = "LightPhase";
      Size(Ctx, 2048, 3080);
      Ctx.TopMargin = 5;
      Ctx.LeftMargin = 22;
      Mul(Ctx, 1.331f, _, 1.154f, _);
      break;
    case 2682:
      Ctx.Model = "H10";
      Size(Ctx, 2672, 4012);
      Ctx.TopMargin = 5;
      Ctx.LeftMargin = 26;
      break;
    case 4128:
      Ctx.Model = "H20";
      Size(Ctx, 4098, 4098);
      Ctx.TopMargin = 20;
      Ctx.LeftMargin = 26;
      Mul(Ctx, 1.963f, _, 1.43f, _);
      break;
    case 5488:
      Ctx.Model = "H25";
      Size(Ctx, 5458, 4098);
      Ctx.TopMargin = 20;
      Ctx.LeftMargin = 26;
      Mul(Ctx, 2.8f, _, 1.2f, _);
      break;
    default: break;
  }
  // Runs for every height, so an unlisted height chooses the pattern by whatever top margin it
  // already has. LightPhase (margin 5, odd) gets 0x94949494 and H20 (margin 20, even) gets
  // 0x49494949.
  Ctx.Filters = (Ctx.TopMargin & 1) ? 0x94949494 : 0x49494949;
  return true;
}

// The size is stored in the file's own header.
bool SinarSize(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // Height and width are two longs starting at byte 14, read in the context's current byte order;
  // the Sinar row only matches files whose header begins "8BPS".
  RawSeek(Ctx, 14);
  Ctx.Height = RawFileSide(GetLong(Ctx));
  Ctx.Width = RawFileSide(GetLong(Ctx));
  return true;
}

// Portrait files have the mosaic turned with them.
bool LeafFilters(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // Only the pattern changes; the row's loader, white level and multipliers stay.
  if (Ctx.Width < Ctx.Height) Ctx.Filters = 0x16161616;
  return true;
}

// Other raw widths keep the sizes found so far; the row's mosaic, loader and multipliers apply
// either way.
bool RolleiSize(TIERawContext& Ctx, const uint8_t (&)[32]) {
  switch (Ctx.RawWidth) {
    case 1316:
      Size(Ctx, 1030, 1300);
      Ctx.TopMargin = 1;
      Ctx.LeftMargin = 6;
      break;
    case 2568:
      Size(Ctx, 1960, 2560);
      Ctx.TopMargin = 2;
      Ctx.LeftMargin = 8;
      break;
    default: break;
  }
  return true;
}

// The three-layer sensors by their size; a sensor twice as wide as high
// has its rows doubled. The matrix is made from the final multipliers.
bool Sigma(TIERawContext& Ctx, const uint8_t (&)[32]) {
  // Unlisted raw heights or widths keep their sizes and margins, and the two switches are
  // independent, so one can match without the other.
  switch (Ctx.RawHeight) {
    case 763:
      Ctx.Height = 756;
      Ctx.TopMargin = 2;
      break;
    case 1531:
      Ctx.Height = 1514;
      Ctx.TopMargin = 7;
      break;
    default: break;
  }
  switch (Ctx.RawWidth) {
    case 1152:
      Ctx.Width = 1136;
      Ctx.LeftMargin = 8;
      break;
    case 2304:
      Ctx.Width = 2271;
      Ctx.LeftMargin = 17;
      break;
    default: break;
  }
  // Worked numbers: 756 rows by 2271 columns gives 1512 < 2271, so rows are doubled; 756 by 1136
  // does not. The 64-bit product keeps a large height from overflowing.
  if (int64_t{Ctx.Height} * 2 < Ctx.Width) Ctx.YMag = 2;
  // The SIGMA row's multipliers are already set when the hook runs, so for the SD10 they become
  // about 1.179 × 2.07 = 2.44 and 0.713 × 2.3 = 1.64.
  if (Ctx.Model == "SD10") {
    Ctx.PreMul[0] *= 2.07f;
    Ctx.PreMul[2] *= 2.3f;
  }
  SetFoveonCoeff(Ctx);
  return true;
}

// Declared ahead because the last row of kRows names it as its hook while its body uses the Kodak
// table defined further down.
bool Kodak(TIERawContext& Ctx, const uint8_t (&)[32]);

// ---- the rows

constexpr TIERawCameraRow kRows[] = {
    {.Text = "PowerShot 600", .Height = 613, .Width = 854, .Colors = 4, .Filters = 0xE1E4E1E4,
     .Loader = LoadPowerShot600Raw, .Mul = {1.137f, 1.257f, _, _}},
    {.Text = "PowerShot A5", .Text2 = "PowerShot A5 Zoom", .Height = 776, .Width = 960, .RawWidth = 992, .Colors = 4,
     .Filters = 0x1E4E1E4E, .Loader = LoadPowerShotA5Raw, .Mul = {1.5842f, 1.2966f, 1.0419f, _}},
    {.Text = "PowerShot A50", .Height = 968, .Width = 1290, .RawWidth = 1320, .Colors = 4, .Filters = 0x1B4E4B1E,
     .Loader = LoadPowerShotA5Raw, .Mul = {1.75f, 1.381f, _, 1.182f}},
    {.Text = "PowerShot Pro70", .Height = 1024, .Width = 1552, .Colors = 4, .Filters = 0x1E4B4E1B,
     .Loader = LoadPowerShotA5Raw, .Mul = {1.389f, 1.343f, _, 1.034f}},
    {.Text = "PowerShot Pro90 IS", .Width = 1896, .Colors = 4, .Filters = 0xB4B4B4B4,
     .Mul = {1.496f, 1.509f, _, 1.009f}},
    {.Key = K::CanonRawWidth, .Number = 2144, .Height = 1550, .Width = 2088, .TopMargin = 8, .LeftMargin = 4,
     .Hook = CanonG1},
    {.Key = K::CanonRawWidth, .Number = 2224, .Height = 1448, .Width = 2176, .TopMargin = 6, .LeftMargin = 48,
     .Mul = {1.592f, _, 1.261f, _}},
    {.Key = K::CanonRawWidth, .Number = 2376, .Height = 1720, .Width = 2312, .TopMargin = 6, .LeftMargin = 12,
     .Hook = CanonG2},
    {.Key = K::CanonRawWidth, .Number = 2672, .Height = 1960, .Width = 2616, .TopMargin = 6, .LeftMargin = 12,
     .Mul = {1.895f, _, 1.403f, _}},
    {.Key = K::CanonRawWidth, .Number = 3152, .Height = 2056, .Width = 3088, .TopMargin = 12, .LeftMargin = 64,
     .RgbMax = 16000, .Hook = CanonKiss},
    {.Key = K::CanonRawWidth, .Number = 3160, .Height = 2328, .Width = 3112, .TopMargin = 12, .LeftMargin = 44,
     .Mul = {1.85f, _, 1.53f, _}},
    {.Key = K::CanonRawWidth, .Number = 3344, .Height = 2472, .Width = 3288, .TopMargin = 6, .LeftMargin = 4,
     .Mul = {1.621f, _, 1.528f, _}},
    {.Text = "EOS-1D", .Height = 1662, .Width = 2496, .DataOffset = 288912, .Mul = {1.976f, _, 1.282f, _}},
    {.Text = "EOS-1DS", .Height = 2718, .Width = 4082, .DataOffset = 289168, .RgbMax = 14464,
     .Mul = {1.66f, _, 1.13f, _}},
    {.Text = "EOS-1D Mark II", .Text2 = "EOS 20D", .RawHeight = 2360, .RawWidth = 3596, .TopMargin = 12,
     .LeftMargin = 74, .Filters = 0x94949494, .Mul = {1.95f, _, 1.36f, _}, .Hook = SizeFromRaw},
    {.Text = "EOS-1Ds Mark II", .RawHeight = 3349, .RawWidth = 5108, .TopMargin = 13, .LeftMargin = 98,
     .Filters = 0x94949494, .RgbMax = 0x3A00, .Mul = {1.609f, _, 1.848f, _}, .Hook = SizeFromRaw},
    {.Text = "EOS D2000C", .Black = 800, .Mul = {_, _, 1.25f, _}},
    {.Text = "D1", .Filters = 0x16161616, .Mul = {0.838f, _, 1.095f, _}},
    {.Text = "D1H", .Filters = 0x16161616, .Mul = {2.301f, _, 1.129f, _}},
    {.Text = "D1X", .Width = 4024, .Filters = 0x16161616, .YMag = 2, .Mul = {1.91f, _, 1.22f, _}},
    {.Text = "D100", .Filters = 0x61616161, .RgbMax = 15632, .Mul = {2.374f, _, 1.677f, _}, .Hook = NikonD100},
    {.Text = "D2H", .Width = 2482, .LeftMargin = 6, .Filters = 0x49494949, .Mul = {2.8f, _, 1.2f, _}},
    {.Text = "D70", .Filters = 0x16161616, .Mul = {2.043f, _, 1.625f, _}},
    {.Text = "E950", .Height = 1203, .Width = 1616, .Colors = 4, .Filters = 0x4B4B4B4B, .Loader = LoadNikonE950Raw,
     .Mul = {1.1819f, _, 1.1645f, 1.1725f}, .Coeff = SetNikonE950Coeff},
    {.Text = "E990", .Height = 1540, .Width = 2064, .Colors = 4, .Hook = NikonE990},
    {.Text = "E2100", .Width = 1616, .Hook = NikonE2100},
    {.Text = "E4300", .Height = 1710, .Width = 2288, .Filters = 0x16161616, .Hook = NikonE4300},
    {.Text = "E4500", .Height = 1708, .Width = 2288, .Colors = 4, .Filters = 0xB4B4B4B4,
     .Mul = {1.3f, 1.3f, _, 1.148f}},
    {.Text = "E5000", .Text2 = "E5700", .Colors = 4, .Filters = 0xB4B4B4B4, .Mul = {1.3f, 1.3f, _, 1.148f}},
    {.Text = "E5400", .Filters = 0x16161616, .Mul = {1.7f, _, 1.344f, _}},
    {.Text = "E8700", .Text2 = "E8800", .Filters = 0x16161616, .Mul = {2.131f, _, 1.3f, _}},
    {.Text = "FinePixS2Pro", .Height = 3584, .Width = 3583, .Filters = 0x61616161, .Loader = LoadFujiS2Raw,
     .Black = 512, .Mul = {1.424f, _, 1.718f, _}},
    {.Text = "FinePix S5000", .Height = 2499, .Width = 2500, .Filters = 0x49494949, .Loader = LoadFujiS5000Raw,
     .RgbMax = 0xF800, .Mul = {1.639f, _, 1.438f, _}},
    {.Text = "FinePix S7000", .Height = 3587, .Width = 3588, .Filters = 0x49494949, .Loader = LoadFujiS7000Raw,
     .RgbMax = 0xF800, .Mul = {1.62f, _, 1.38f, _}},
    {.Text = "FinePix E550", .Height = 3587, .Width = 3588, .Filters = 0x49494949, .Loader = LoadFujiS7000Raw,
     .RgbMax = 0xF800, .Mul = {1.45f, _, 1.25f, _}},
    // Listed last among the rows but tested here, before the maker rows.
    {.Text = "FinePix F700", .Text2 = "FinePix S20Pro", .Height = 2523, .Width = 2524, .Filters = 0x49494949,
     .Loader = LoadFujiF700Raw, .RgbMax = 0x3E00, .Mul = {1.639f, _, 1.438f, _}},
    {.Text = "Digital Camera KD-400Z", .Height = 1712, .Width = 2312, .RawWidth = 2336, .DataOffset = 4034,
     .WhiteBalanceAt = 2032},
    {.Text = "Digital Camera KD-510Z", .Height = 1956, .Width = 2607, .RawWidth = 2624, .DataOffset = 4032,
     .Filters = 0x61616161, .WhiteBalanceAt = 2032},
    {.Key = K::MakeNoCase, .Text = "MINOLTA", .Loader = LoadUnpackedBEMinus2, .RgbMax = 15860, .Hook = Minolta},
    {.Text = "*ist D", .Height = 2024, .Width = 3040, .DataOffset = 65536, .Loader = LoadUnpackedBEMinus2,
     .Mul = {1.76f, 1.07f, _, _}},
    {.Text = "Optio S", .Height = 1544, .Width = 2068, .RawWidth = 3136, .Loader = LoadPacked12Raw,
     .Mul = {1.506f, _, 1.152f, _}},
    {.Text = "Optio S4", .Height = 1737, .Width = 2324, .RawWidth = 3520, .Loader = LoadPacked12Raw,
     .Mul = {1.308f, _, 1.275f, _}},
    {.Key = K::Make, .Text = "Phase One", .Loader = LoadPhaseOneRaw, .RgbMax = 0xFFFF, .Hook = PhaseOne},
    {.Text = "Ixpress", .Height = 4084, .Width = 4080, .Filters = 0x49494949, .Loader = LoadIxpressRaw,
     .RgbMax = 0xFFFF, .Mul = {1.963f, _, 1.43f, _}},
    {.Key = K::Make, .Text = "Sinar", .Head = "8BPS", .DataOffset = 68, .Filters = 0x61616161,
     .Loader = LoadUnpackedBE0, .RgbMax = 0xFFFF, .Hook = SinarSize},
    {.Key = K::Make, .Text = "Leaf", .Loader = LoadUnpackedBE0, .RgbMax = 0xFFFF, .Mul = {1.1629f, _, 1.3556f, _},
     .Hook = LeafFilters},
    {.Text = "DIGILUX 2", .Height = 1928, .Width = 2568, .DataOffset = 1024, .Loader = LoadUnpackedLE2,
     .Mul = {1.883f, _, 1.367f, _}},
    {.Text = "DMC-LC1", .Height = 1928, .Width = 2568, .DataOffset = 1024, .Loader = LoadUnpackedLE2,
     .Mul = {1.883f, _, 1.367f, _}},
    {.Text = "E-1", .Filters = 0x61616161, .Loader = LoadUnpackedLE2, .Mul = {1.57f, _, 1.48f, _}},
    {.Text = "E-10", .Loader = LoadUnpackedBE2, .Mul = {1.43f, _, 1.77f, _}},
    {.Key = K::ModelPrefix, .Text = "E-20", .Loader = LoadUnpackedBE2, .Black = 640, .Mul = {1.43f, _, 1.77f, _}},
    {.Text = "C5050Z", .Filters = 0x16161616, .Loader = LoadOlympusCSeriesRaw, .Mul = {1.533f, _, 1.88f, _}},
    {.Text = "C5060WZ", .Loader = LoadOlympusCSeriesRaw, .Mul = {2.285f, _, 1.023f, _}},
    {.Text = "C8080WZ", .Filters = 0x16161616, .Loader = LoadOlympusCSeriesRaw, .Mul = {2.335f, _, 1.323f, _}},
    {.Text = "N DIGITAL", .Height = 2047, .Width = 3072, .DataOffset = 6656, .Filters = 0x61616161,
     .Loader = LoadPacked12Raw, .Mul = {1.366f, _, 1.251f, _}},
    {.Text = "DSC-F828", .Height = 2460, .Width = 3288, .RawWidth = 3360, .LeftMargin = 5, .Colors = 4,
     .Filters = 0xB4B4B4B4, .Loader = LoadSonyRaw, .Mul = {1.512f, 1.02f, 1.405f, _}, .Coeff = SetSonyF828Coeff},
    // From here to the Nucore row a Kodak file never matches: it goes on
    // to the Kodak block.
    {.Key = K::Make, .Text = "Rollei", .NotKodak = true, .Filters = 0x16161616, .Loader = LoadRolleiRaw,
     .Mul = {1.8f, _, 1.3f, _}, .Hook = RolleiSize},
    {.Key = K::Make, .Text = "SIGMA", .NotKodak = true, .Filters = 0, .Loader = LoadFoveonRaw, .RgbMax = 5600,
     .Mul = {1.179f, _, 0.713f, _}, .IsFoveon = true, .Hook = Sigma},
    {.Text = "PC-CAM 600", .NotKodak = true, .Height = 768, .Width = 1024, .DataOffset = 1024, .Filters = 0x49494949,
     .Loader = eight_bit_load_raw, .Mul = {1.14f, _, 2.73f, _}},
    {.Text = "QV-2000UX", .NotKodak = true, .Height = 1208, .Width = 1632, .DataOffset = 3264,
     .Loader = eight_bit_load_raw},
    {.Text = "QV-3*00EX", .NotKodak = true, .Height = 1546, .Width = 2070, .RawWidth = 2080,
     .Loader = eight_bit_load_raw},
    {.Text = "QV-4000", .NotKodak = true, .Height = 1700, .Width = 2260, .Loader = LoadUnpackedBE2},
    {.Text = "QV-5700", .NotKodak = true, .Height = 1924, .Width = 2576, .Loader = LoadCasioQV5700Raw},
    {.Text = "EX-P600", .NotKodak = true, .Height = 2142, .Width = 2844, .RawWidth = 4288, .Loader = LoadPacked12Raw,
     .Mul = {2.356f, 1.069f, _, _}},
    {.Key = K::Make, .Text = "Nucore", .NotKodak = true, .Filters = 0x61616161, .Loader = nucore_load_raw},
    {.Key = K::MakeNoCase, .Text = "KODAK", .Filters = 0x61616161, .Hook = Kodak},
};

// The Kodak block's rows, first match.
constexpr TIERawCameraRow kKodakRows[] = {
    {.Text = "NC2000F", .LeftMargin = 1, .NarrowBy = 4, .CurveLength = 176, .Mul = {1.509f, _, 2.686f, _}},
    {.Text = "EOSDCS3B", .LeftMargin = 2, .NarrowBy = 4, .Mul = {1.629f, _, 2.767f, _}},
    {.Text = "EOSDCS1", .LeftMargin = 2, .NarrowBy = 4, .Mul = {1.386f, _, 2.405f, _}},
    {.Text = "DCS315C", .Black = 32, .Mul = {_, 1.068f, 1.036f, _}},
    {.Text = "DCS330C", .Black = 32, .Mul = {_, 1.012f, 1.804f, _}},
    {.Text = "DCS420", .LeftMargin = 2, .NarrowBy = 4, .Mul = {1.327f, _, 2.074f, _}},
    {.Text = "DCS460", .LeftMargin = 2, .NarrowBy = 4, .Mul = {1.724f, _, 2.411f, _}},
    {.Text = "DCS460A", .LeftMargin = 2, .NarrowBy = 4, .Colors = 1, .Filters = 0},
    {.Text = "DCS520C", .Black = 720, .Mul = {1.006f, _, 1.858f, _}},
    {.Text = "DCS560C", .Black = 750, .Mul = {_, 1.053f, 1.703f, _}},
    {.Text = "DCS620C", .Black = 720, .Mul = {_, 1.002f, 1.818f, _}},
    {.Text = "DCS62$", .Black = 740, .Mul = {1.486f, _, 1.28f, _}, .IsCmy = true},
    {.Text = "DCS660C", .Black = 855, .Mul = {1.156f, _, 1.626f, _}},
    {.Text = "DCS660M", .Colors = 1, .Filters = 0, .Black = 855},
    {.Text = "DCS72$", .Mul = {1.35f, _, 1.18f, _}, .IsCmy = true},
    {.Text = "DCS760C", .Mul = {1.06f, _, 1.72f, _}},
    {.Text = "DCS760M", .Colors = 1, .Filters = 0},
    {.Text = "ProBack", .Mul = {1.06f, _, 1.385f, _}},
    {.Key = K::Model2Prefix, .Text = "PB645C", .Mul = {1.0497f, _, 1.3306f, _}},
    {.Key = K::Model2Prefix, .Text = "PB645H", .Mul = {1.201f, _, 1.5061f, _}},
    {.Key = K::Model2Prefix, .Text = "PB645M", .Mul = {1.0175f, _, 1.5424f, _}},
    {.Key = K::ModelNoCase, .Text = "DCS Pro 14n", .Mul = {_, 1.0323f, 1.258f, _}},
    {.Key = K::ModelNoCase, .Text = "DCS Pro 14nx", .Mul = {1.336f, _, 1.3155f, _}},
    {.Key = K::ModelNoCase, .Text = "DCS Pro SLR/c", .Mul = {1.425f, _, 1.293f, _}},
    {.Key = K::ModelNoCase, .Text = "DCS Pro SLR/n", .Mul = {1.324f, _, 1.483f, _}},
};

// IsKodak is tested before the key, so a NotKodak row cannot match a Kodak file whatever its text.
bool Matches(const TIERawCameraRow& Row, const TIERawContext& Ctx, const uint8_t (&Head)[32], bool IsKodak) {
  if (Row.NotKodak && IsKodak) return false;
  switch (Row.Key) {
    // The text is compared as it stands, so characters such as '*' or '$' in a row's name match
    // only themselves.
    case K::Model: return Ctx.Model == Row.Text || (Row.Text2 && Ctx.Model == Row.Text2);
    case K::ModelNoCase: return SameText(Ctx.Model, Row.Text);
    case K::ModelPrefix: return StartsWith(Ctx.Model, Row.Text);
    case K::Model2Prefix: return StartsWith(Ctx.Model2, Row.Text);
    case K::Make:
      // When the row names a header, only its first strlen(Head) bytes of the file's 32-byte head
      // are compared: four bytes for "8BPS".
      return Ctx.Make == Row.Text && (!Row.Head || std::memcmp(Head, Row.Head, std::strlen(Row.Head)) == 0);
    case K::MakeNoCase: return SameText(Ctx.Make, Row.Text);
    // The raw width counts only for files identification marked as Canon.
    case K::CanonRawWidth: return Ctx.IsCanon && Ctx.RawWidth == Row.Number;
  }
  return false;
}

bool Apply(const TIERawCameraRow& Row, TIERawContext& Ctx, const uint8_t (&Head)[32]) {
  // Fields left at kRawKeep are not written; other values are cast to the field's own type.
  auto set = [](auto& Field, int64_t Value) {
    if (Value != kRawKeep) Field = static_cast<std::remove_reference_t<decltype(Field)>>(Value);
  };
  set(Ctx.Height, Row.Height);
  set(Ctx.Width, Row.Width);
  set(Ctx.RawHeight, Row.RawHeight);
  set(Ctx.RawWidth, Row.RawWidth);
  set(Ctx.TopMargin, Row.TopMargin);
  set(Ctx.LeftMargin, Row.LeftMargin);
  // Subtracted without a check after the row's own width is set, so a row naming both a width and
  // a narrowing ends at the difference; an NC2000F width of 3012 becomes 3008.
  Ctx.Width -= Row.NarrowBy;
  set(Ctx.DataOffset, Row.DataOffset);
  set(Ctx.CurveLength, Row.CurveLength);
  set(Ctx.Colors, Row.Colors);
  set(Ctx.Filters, Row.Filters);
  // A row without a loader keeps the one identification chose, which hooks such as NikonD100 then
  // test.
  if (Row.Loader) Ctx.LoadRaw = Row.Loader;
  set(Ctx.Black, Row.Black);
  set(Ctx.RgbMax, Row.RgbMax);
  set(Ctx.YMag, Row.YMag);
  if (Row.Mul[0] != 0) Mul(Ctx, Row.Mul[0], Row.Mul[1], Row.Mul[2], Row.Mul[3]);
  // The colour flags below are only ever set here, never cleared, so a flag set during
  // identification survives a row that leaves it out.
  if (Row.IsCmy) Ctx.IsCmy = true;
  if (Row.IsFoveon) Ctx.IsFoveon = true;
  // The matrix setter runs after the multipliers, and the white sample after the loader and white
  // level, so both see and may overwrite the values the row just set.
  if (Row.Coeff) Row.Coeff(Ctx);
  if (Row.WhiteBalanceAt != kRawKeep) WhiteBalanceAt(Ctx, Row.WhiteBalanceAt);
  // The hook runs last, so its choices override the row. With no hook the row always succeeds;
  // otherwise the hook's answer is the row's answer.
  return !Row.Hook || Row.Hook(Ctx, Head);
}

// The Kodak block: its rows, then the loader by compression.
bool Kodak(TIERawContext& Ctx, const uint8_t (&Head)[32]) {
  // Only the first Kodak row that matches is applied; when none matches, the Kodak settings come
  // from the KODAK row and KodakLoader alone.
  for (const TIERawCameraRow& row : kKodakRows)
    if (Matches(row, Ctx, Head, true)) {
      // None of the Kodak rows has a hook, so Apply's result is not needed here.
      Apply(row, Ctx, Head);
      break;
    }
  // The loader is chosen even when no Kodak row matched, and its refusal of an unknown compression
  // becomes the table's refusal.
  return KodakLoader(Ctx);
}

}  // namespace

// Both tables are handed out as read-only views of the same rows the lookup uses.
std::span<const TIERawCameraRow> RawCameraRows() { return kRows; }
std::span<const TIERawCameraRow> RawKodakRows() { return kKodakRows; }

// Each entry is X·A + (1 − X)·B: X = 1 gives kA, X = 0 gives kB, and X = 0.5 gives Coeff[0][0] =
// 0.5 × 2.25 + 0.5 × 1 = 1.625.
void SetBlendedCoeff(TIERawContext& Ctx, float X) {
  static const float kA[3][4] = {{2.25f, 0.75f, -1.75f, -0.25f}, {-0.25f, 0.75f, 0.75f, -0.25f}, {-0.25f, -1.75f, 0.75f, 2.25f}};
  static const float kB[3][4] = {{1, 0, 0, 0}, {0, 0.5f, 0.5f, 0}, {0, 0, 0, 1}};
  for (int32_t r = 0; r < 3; ++r)
    for (int32_t c = 0; c < 4; ++c) Ctx.Coeff[r][c] = X * kA[r][c] + (1 - X) * kB[r][c];
  Ctx.UseCoeff = true;
}

// Copies a fixed 3×4 matrix over Coeff, the E950 row's matrix; NikonE990 also uses it, and it
// turns UseCoeff on.
void SetNikonE950Coeff(TIERawContext& Ctx) {
  static const float kM[3][4] = {{-1.93628f, 1.80044f, -1.44849f, 2.58432f},
                                 {1.40536f, -0.524955f, -0.28909f, 0.40868f},
                                 {-1.20496f, 1.0823f, 2.94137f, -1.8187f}};
  std::memcpy(Ctx.Coeff, kM, sizeof kM);
  Ctx.UseCoeff = true;
}

// The DSC-F828 row's fixed matrix; like the other setters it overwrites all twelve entries and
// turns UseCoeff on.
void SetSonyF828Coeff(TIERawContext& Ctx) {
  static const float kM[3][4] = {{1.32192f, 0, 0.149829f, -0.471747f},
                                 {-0.288764f, 1.12921f, -0.486517f, 0.646067f},
                                 {0.061336f, -0.199343f, 1.13801f, 0}};
  std::memcpy(Ctx.Coeff, kM, sizeof kM);
  Ctx.UseCoeff = true;
}

bool ApplyCameraTable(TIERawContext& Ctx, const uint8_t (&Head)[32]) {
  // The make is compared without regard to case, matching the KODAK row's own test.
  const bool kodak = SameText(Ctx.Make, "KODAK");
  // First match wins, so order matters: the KODAK row at the end is reached only when no earlier
  // row matched. With no match the result is true and the context stays as identification left it.
  // False can only come from a hook; of the hooks shown, only Kodak returns it.
  for (const TIERawCameraRow& row : kRows)
    if (Matches(row, Ctx, Head, kodak)) return Apply(row, Ctx, Head);
  return true;
}
