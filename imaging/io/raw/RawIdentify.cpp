#include "imaging/io/raw/RawIdentify.h"

#include <cstring>
#include <vector>

#include "imaging/io/raw/RawCameraTable.h"
#include "imaging/io/raw/RawColor.h"
#include "imaging/io/raw/RawContainers.h"
#include "imaging/io/raw/RawHuffmanLoaders.h"
#include "imaging/io/raw/RawPackedLoaders.h"

const TIERawFileSize kRawFileSizes[16] = {
    {62464, "Kodak", "DC20"},
    {124928, "Kodak", "DC20"},
    {2465792, "NIKON", "E950"},
    {2940928, "NIKON", "E2100"},
    {4771840, "NIKON", "E990"},
    {5865472, "NIKON", "E4500"},
    {5869568, "NIKON", "E4300"},
    {787456, "Creative", "PC-CAM 600"},
    {1976352, "Casio", "QV-2000UX"},
    {3217760, "Casio", "QV-3*00EX"},
    {6218368, "Casio", "QV-5700"},
    {7684000, "Casio", "QV-4000"},
    {9313536, "Casio", "EX-P600"},
    {4841984, "Pentax", "Optio S"},
    {6114240, "Pentax", "Optio S4"},
    {12582980, "Sinar", ""},
};

namespace {

const char* const kMakers[] = {"Canon", "NIKON", "Kodak", "PENTAX", "MINOLTA", "Minolta", "Konica"};

bool StartsWith(const std::string& S, const char* Prefix) {
  return S.compare(0, std::strlen(Prefix), Prefix) == 0;
}

void TrimRight(std::string& S) {
  while (!S.empty() && S.back() == ' ') S.pop_back();
}

uint32_t LongAt(TIERawContext& Ctx, int64_t Position) {
  RawSeek(Ctx, Position);
  return GetLong(Ctx);
}

uint16_t WordAt(TIERawContext& Ctx, int64_t Position) {
  RawSeek(Ctx, Position);
  return GetWord(Ctx);
}

// Sizes no camera can have, or a pixel count neither the camera table nor
// the file's size can account for.
bool PlausibleGeometry(const TIERawContext& Ctx) {
  auto side = [](int32_t v) { return v > 0 && v <= kRawMaxSide; };
  if (!side(Ctx.Height) || !side(Ctx.Width) || !side(Ctx.RawHeight) || !side(Ctx.RawWidth)) return false;
  if (Ctx.TopMargin < 0 || Ctx.LeftMargin < 0) return false;
  const int64_t limit = std::max<int64_t>(kRawLargestSensor, Ctx.StreamSize * 4);
  return int64_t{Ctx.Height} * Ctx.Width <= limit && int64_t{Ctx.RawHeight} * Ctx.RawWidth <= limit;
}

}  // namespace

bool NikonIsCompressed(TIERawContext& Ctx) {
  if (Ctx.Compression != 34713) return false;
  if (Ctx.Model != "D100") return true;
  uint8_t test[256];
  RawSeek(Ctx, Ctx.DataOffset);
  RawRead(Ctx, test, 256);
  for (int32_t i = 15; i < 256; i += 16)
    if (test[i]) return true;
  return false;
}

bool IsNikonE990(TIERawContext& Ctx) {
  static const uint8_t kOften[] = {0x00, 0x55, 0xAA, 0xFF};
  std::vector<uint8_t> buf(2000);
  int32_t histo[256] = {};
  RawSeek(Ctx, 2383920);
  RawRead(Ctx, buf.data(), 2000);
  for (uint8_t b : buf) ++histo[b];
  for (uint8_t v : kOften)
    if (histo[v] > 400) return true;
  return false;
}

bool IsNikonE2100(TIERawContext& Ctx) {
  uint8_t t[12];
  RawSeek(Ctx, 0);
  for (int32_t i = 0; i < 1024; ++i) {
    RawRead(Ctx, t, 12);
    if ((((t[2] & t[4] & t[7] & t[9]) >> 4) & t[1] & t[6] & t[8] & t[11] & 3) != 3) return false;
  }
  return true;
}

bool IsMinoltaZ2(TIERawContext& Ctx) {
  uint8_t tail[424];
  RawSeek(Ctx, Ctx.StreamSize - 424);
  RawRead(Ctx, tail, 424);
  for (uint8_t b : tail)
    if (b) return true;
  return false;
}

namespace {

// What the containers fill is cleared, so that nothing of an earlier file
// is taken for this one's.
void ClearIdentity(TIERawContext& Ctx) {
  Ctx.RawHeight = Ctx.RawWidth = 0;
  Ctx.Make.clear();
  Ctx.Model.clear();
  Ctx.Model2.clear();
  std::memset(Ctx.White, 0, sizeof Ctx.White);
  Ctx.CameraRed = Ctx.CameraBlue = 0;
  Ctx.DataOffset = Ctx.CurveOffset = 0;
  Ctx.Compression = 0;
  Ctx.ZeroAfterFF = false;
}

// The first 32 bytes of the file, which tell its container.
struct FileHead {
  uint8_t bytes[32] = {};
  uint32_t hlen = 0;  // the header length of a CIFF file
};

// A Phase One file: the raw block's size at a fixed distance behind its tag.
void ParsePhaseOne(TIERawContext& Ctx, int64_t At) {
  Ctx.Make = "Phase One";
  Ctx.DataOffset = At;
  RawSeek(Ctx, At + 8);
  RawSkip(Ctx, int64_t{GetLong(Ctx)} + 136);
  Ctx.RawWidth = RawFileSide(GetLong(Ctx));
  RawSkip(Ctx, 12);
  Ctx.RawHeight = RawFileSide(GetLong(Ctx));
}

// Minolta's own container: a TIFF structure at 48, the size in the header
// and the white balance in the second block.
void ParseMinoltaMRM(TIERawContext& Ctx) {
  ParseTiff(Ctx, 48);
  Ctx.DataOffset = int64_t{LongAt(Ctx, 4)} + 8;
  Ctx.RawHeight = WordAt(Ctx, 24);
  Ctx.RawWidth = WordAt(Ctx, 26);
  RawSeek(Ctx, 12);
  RawSkip(Ctx, int64_t{GetLong(Ctx)} + 4);
  RawSkip(Ctx, int64_t{GetLong(Ctx)} + 12);
  const double a = GetWord(Ctx), b = GetWord(Ctx), c = GetWord(Ctx), d = GetWord(Ctx);
  Ctx.CameraRed = RawRatio(a, b);
  Ctx.CameraBlue = RawRatio(d, c);
}

// A Nucore file ("BR", or "BM" with the resolution fields at 2834 dots per
// metre); another "BM" file is a plain bitmap and names no camera.
void ParseNucore(TIERawContext& Ctx, const FileHead& Head) {
  bool nucore = true;
  if (Head.bytes[1] == 'M') {
    Ctx.DataOffset = 4096;
    Ctx.ByteOrder = kRawIntel;
    if (LongAt(Ctx, 38) == 2834 && GetLong(Ctx) == 2834)
      Ctx.Model = "BMQ";
    else
      nucore = false;
  } else {
    Ctx.Model = "RAW";
  }
  if (!nucore) return;
  Ctx.Make = "Nucore";
  Ctx.ByteOrder = kRawIntel;
  Ctx.DataOffset += LongAt(Ctx, 10);
  RawSkip(Ctx, 4);
  Ctx.RawWidth = RawFileSide(GetLong(Ctx));
  Ctx.RawHeight = RawFileSide(GetLong(Ctx));
  if (StartsWith(Ctx.Model, "B") && Ctx.RawWidth == 2597) {
    Ctx.RawWidth = 2598;
    Ctx.DataOffset -= 4096;
  }
}

// The containers told by a signature in the head other than a byte order,
// and, for a file with none, the camera its exact size names.
void ParseBySignature(TIERawContext& Ctx, const FileHead& Head) {
  const uint8_t* head = Head.bytes;
  if (std::memcmp(head, "BM", 2) == 0 || std::memcmp(head, "BR", 2) == 0) {
    ParseNucore(Ctx, Head);
  } else if (std::memcmp(head + 25, "ARECOYK", 7) == 0) {
    Ctx.Make = "CONTAX";
    Ctx.Model = "N DIGITAL";
  } else if (std::memcmp(head, "FUJIFILM", 8) == 0) {
    ParseTiff(Ctx, int64_t{LongAt(Ctx, 84)} + 12);
    Ctx.ByteOrder = kRawMotorola;
    Ctx.DataOffset = LongAt(Ctx, 100);
  } else if (std::memcmp(head, "DSC-Image", 9) == 0) {
    ParseRollei(Ctx);
  } else if (std::memcmp(head, "FOVb", 4) != 0) {
    for (const TIERawFileSize& f : kRawFileSizes)
      if (f.Size == Ctx.StreamSize) {
        Ctx.Make = f.Maker;
        Ctx.Model = f.Model;
      }
  } else {
    parse_foveon(Ctx);
  }
}

// The container the head names, parsed for make, model, sizes and the
// sensor data's place.
void ParseContainer(TIERawContext& Ctx, const FileHead& Head) {
  const uint8_t* head = Head.bytes;
  const uint8_t* phase = static_cast<const uint8_t*>(memmem(head, 32, "MMMMRawT", 8));
  if (phase) {
    ParsePhaseOne(Ctx, phase - head);
  } else if (Ctx.ByteOrder == kRawIntel || Ctx.ByteOrder == kRawMotorola) {
    if (std::memcmp(head + 6, "HEAPCCDR", 8) == 0) {
      Ctx.DataOffset = Head.hlen;
      ParseCiff(Ctx, Head.hlen, Ctx.StreamSize - Head.hlen);
    } else {
      ParseTiff(Ctx, 0);
      // A NIKON file without a raw image is one of its JPEG files.
      if (StartsWith(Ctx.Make, "NIKON") && Ctx.RawWidth == 0) Ctx.Make.clear();
    }
  } else if (std::memcmp(head, "\0MRM", 4) == 0) {
    ParseMinoltaMRM(Ctx);
  } else if (!(head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF && head[3] == 0xE1 &&
               std::memcmp(head + 6, "Exif", 4) == 0)) {
    ParseBySignature(Ctx, Head);
  } else {
    // A JPEG file with an EXIF block: the TIFF structure after the APP1
    // segment's header, unless another marker follows at once.
    RawSeek(Ctx, 4 + int64_t{WordAt(Ctx, 4)});
    if (RawGetByte(Ctx) != 0xFF) ParseTiff(Ctx, 12);
  }
}

// The maker's name as the camera table knows it, the model without the
// maker's name in front. False when no maker was found.
bool NormaliseNames(TIERawContext& Ctx) {
  for (const char* maker : kMakers)
    if (Ctx.Make.find(maker) != std::string::npos) Ctx.Make = maker;
  if (StartsWith(Ctx.Make, "KODAK")) {
    if (Ctx.Make.size() > 16) Ctx.Make.resize(16);
    if (Ctx.Model.size() > 16) Ctx.Model.resize(16);
  }
  TrimRight(Ctx.Make);
  TrimRight(Ctx.Model);
  if (!Ctx.Make.empty() && StartsWith(Ctx.Model, Ctx.Make.c_str()))
    Ctx.Model.erase(0, std::min(Ctx.Model.size(), Ctx.Make.size() + 1));
  return !Ctx.Make.empty();
}

// The geometry and colour settings every camera starts from, before its
// table row changes them.
void SetDefaults(TIERawContext& Ctx) {
  Ctx.LoadRaw = nullptr;
  Ctx.Height = Ctx.RawHeight;
  Ctx.Width = Ctx.RawWidth;
  Ctx.TopMargin = Ctx.LeftMargin = 0;
  Ctx.Colors = 3;
  Ctx.Filters = 0x94949494;
  Ctx.Black = 0;
  Ctx.IsCmy = Ctx.IsFoveon = Ctx.UseCoeff = false;
  for (float& m : Ctx.PreMul) m = 1;
  Ctx.YMag = 1;
  Ctx.RgbMax = 0x4000;
}

// The loaders of the makers whose files all share one: Canon's lossless
// JPEG or CIFF compression, NIKON's compressed or packed data.
void ChooseMakerLoader(TIERawContext& Ctx, const FileHead& Head) {
  Ctx.IsCanon = Ctx.Make == "Canon";
  if (Ctx.IsCanon) {
    if (std::memcmp(Head.bytes + 6, "HEAPCCDR", 8) != 0) {
      Ctx.Filters = 0x61616161;
      Ctx.LoadRaw = LoadLosslessJpegRaw;
    } else if (Ctx.RawWidth != 0) {
      Ctx.LoadRaw = canon_compressed_load_raw;
    }
  }
  if (Ctx.Make == "NIKON") Ctx.LoadRaw = NikonIsCompressed(Ctx) ? nikon_compressed_load_raw : LoadNikonPackedRaw;
}

// The colour matrix scaled by the red and blue scales, and a three-colour
// mosaic told to be read as four colours (the second green its own colour).
void AdjustColours(TIERawContext& Ctx) {
  if (Ctx.Colors == 4 && !Ctx.UseCoeff) ComputeCmygCoeff(Ctx);
  if (Ctx.UseCoeff)
    for (int32_t i = 0; i < Ctx.Colors && i < 4; ++i) {
      Ctx.Coeff[0][i] *= Ctx.RedScale;
      Ctx.Coeff[2][i] *= Ctx.BlueScale;
    }
  if (!(Ctx.FourColorRGB && Ctx.Filters && Ctx.Colors == 3)) return;
  uint32_t f = 0;
  for (int32_t k = 0; k < 32; k += 4) {
    uint32_t g = (Ctx.Filters >> k) & 15;
    if (g == 9) g += 2;
    if (g == 6) g += 8;
    f |= g << k;
  }
  Ctx.Filters = f;
  Ctx.Colors = 4;
  Ctx.PreMul[3] = Ctx.PreMul[1];
  if (Ctx.UseCoeff)
    for (auto& row : Ctx.Coeff) row[3] = row[1] /= 2;
}

}  // namespace

int32_t IdentifyCamera(TIERawContext& Ctx) {
  ClearIdentity(Ctx);
  // Byte order and header length come from the head whatever the container.
  FileHead head;
  RawSeek(Ctx, 0);
  RawRead(Ctx, head.bytes, 32);
  Ctx.ByteOrder = static_cast<uint16_t>(head.bytes[0] | (head.bytes[1] << 8));
  head.hlen = LongAt(Ctx, 2);
  ParseContainer(Ctx, head);
  if (!NormaliseNames(Ctx)) return 1;
  SetDefaults(Ctx);
  ChooseMakerLoader(Ctx, head);
  if (!ApplyCameraTable(Ctx, head.bytes)) return 1;
  // A camera without a loader or a picture is not one the decoder reads.
  if (!Ctx.LoadRaw || Ctx.Height == 0) return 1;
  if (Ctx.RawHeight == 0) Ctx.RawHeight = Ctx.Height;
  if (Ctx.RawWidth == 0) Ctx.RawWidth = Ctx.Width;
  if (!PlausibleGeometry(Ctx)) return 1;
  AdjustColours(Ctx);
  // The caller's loader starts at the sensor data.
  RawSeek(Ctx, Ctx.DataOffset);
  return 0;
}
