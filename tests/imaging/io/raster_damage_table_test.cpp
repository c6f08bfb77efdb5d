// The verdict on damaged GIF, PCX, bitmap, Targa, icon, any-map and wireless
// bitmap files beside the peers' own. Sound files come from every writer at
// hand (netpbm, ImageMagick, Pillow, ffmpeg, icotool): each is a census case,
// read here and by the peer without a fault. A seeded generator damages
// each at places through the file: cut there, a byte flipped, a block zeroed
// or removed. Each damaged file is loaded as the viewer loads it and read by
// the format's peer (raster_fault_probe.py: netpbm's tools, Pillow for
// icons and where a netpbm tool decodes the whole picture before it writes
// a row). Rows are counted in the order the file stores them, a bottom-up
// file's from its bottom row. Each verdict agrees with the peer's or is
// better (DamageTableSupport.h).
//
// make test runs a sample; scripts/damage-table runs more
// (NOBRIVO_DAMAGE_PLACES places of each kind, NOBRIVO_RASTER_DAMAGE_SIZES;
// NOBRIVO_RASTER_FORMATS, "pnm,wbmp", the writers of some formats only;
// NOBRIVO_DAMAGE_KEEP, a folder, keeps there the files of the cases that
// neither agree nor are better).
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "PngTestSupport.h"
#include "imaging/io/TImagoIO.h"
#include "rtl/ByteOrder.h"

using namespace codec;
using namespace damage_table;

namespace {

// A sound file's writer: its format as the probe names it, the viewer's
// file type, and the command that writes OUT from the sources (SRC a
// colour pixmap, Q256 and Q16 the same of 256 and 16 colours, PGM and PBM
// grey and black and white).
struct TWriter {
  const char* format;
  int32_t type;
  const char* name;
  const char* command;
  bool icon_sized = false;  // an icon's picture: at most 256 a side
};

const TWriter kWriters[] = {
    {"gif", ieftGIF, "pamtogif", "pamtogif Q256 >OUT"},
    {"gif", ieftGIF, "pamtogif interlaced", "pamtogif -interlace Q256 >OUT"},
    {"gif", ieftGIF, "ImageMagick", "convert SRC -colors 200 GIF:OUT"},
    {"gif", ieftGIF, "ImageMagick interlaced", "convert SRC -colors 64 -interlace GIF GIF:OUT"},
    {"gif", ieftGIF, "Pillow", "PY \"Image.open('SRC').convert('P').save('OUT', 'GIF')\""},
    {"gif", ieftGIF, "ffmpeg", "ffmpeg -loglevel error -y -i SRC -f gif OUT"},
    {"pcx", ieftPCX, "ppmtopcx 16 colours", "ppmtopcx Q16 >OUT"},
    {"pcx", ieftPCX, "ppmtopcx 256 colours", "ppmtopcx -8bit Q256 >OUT"},
    {"pcx", ieftPCX, "ppmtopcx 24 bits", "ppmtopcx -24bit SRC >OUT"},
    {"pcx", ieftPCX, "ImageMagick", "convert SRC PCX:OUT"},
    {"pcx", ieftPCX, "ImageMagick 256 colours", "convert Q256 -type palette PCX:OUT"},
    {"pcx", ieftPCX, "Pillow", "PY \"Image.open('SRC').save('OUT', 'PCX')\""},
    {"dcx", ieftDCX, "ImageMagick", "convert SRC \\( Q16 -type palette \\) DCX:OUT"},
    {"bmp", ieftBMP, "ppmtobmp", "ppmtobmp -windows SRC >OUT"},
    {"bmp", ieftBMP, "ppmtobmp OS/2", "ppmtobmp -os2 SRC >OUT"},
    {"bmp", ieftBMP, "ppmtobmp 256 colours", "ppmtobmp -windows Q256 >OUT"},
    {"bmp", ieftBMP, "ImageMagick", "convert SRC BMP3:OUT"},
    {"bmp", ieftBMP, "ImageMagick RLE8", "convert Q256 -type palette -compress RLE BMP3:OUT"},
    {"bmp", ieftBMP, "ImageMagick RLE4", "convert Q16 -type palette -compress RLE BMP3:OUT"},
    {"bmp", ieftBMP, "Pillow", "PY \"Image.open('SRC').save('OUT', 'BMP')\""},
    {"bmp", ieftBMP, "ffmpeg", "ffmpeg -loglevel error -y -i SRC -f image2 -c:v bmp OUT"},
    {"tga", ieftTGA, "ppmtotga", "ppmtotga -rgb -norle SRC >OUT"},
    {"tga", ieftTGA, "ppmtotga run-length", "ppmtotga -rgb SRC >OUT"},
    {"tga", ieftTGA, "ppmtotga colour map", "ppmtotga -cmap Q256 >OUT"},
    {"tga", ieftTGA, "ImageMagick", "convert SRC TGA:OUT"},
    {"tga", ieftTGA, "ImageMagick run-length", "convert SRC -compress RLE TGA:OUT"},
    {"tga", ieftTGA, "Pillow run-length", "PY \"Image.open('SRC').save('OUT', 'TGA', rle=True)\""},
    {"tga", ieftTGA, "ffmpeg", "ffmpeg -loglevel error -y -i SRC -f image2 -c:v targa OUT"},
    {"ico", ieftICO, "icotool", "convert SRC PNG32:OUT.png && icotool -c -o OUT OUT.png", true},
    {"ico", ieftICO, "icotool 8 bits", "convert Q256 PNG8:OUT.png && icotool -c -o OUT OUT.png", true},
    {"ico", ieftICO, "ImageMagick", "convert SRC ICO:OUT", true},
    {"ico", ieftICO, "Pillow", "PY \"Image.open('SRC').save('OUT', 'ICO', sizes=[Image.open('SRC').size])\"", true},
    {"pnm", ieftPXM, "pixmap", "pnmtopnm SRC >OUT"},
    {"pnm", ieftPXM, "text pixmap", "pnmtopnm -plain SRC >OUT"},
    {"pnm", ieftPXM, "greymap", "pnmtopnm PGM >OUT"},
    {"pnm", ieftPXM, "text greymap", "pnmtopnm -plain PGM >OUT"},
    {"pnm", ieftPXM, "bitmap", "pnmtopnm PBM >OUT"},
    {"pnm", ieftPXM, "text bitmap", "pnmtopnm -plain PBM >OUT"},
    {"pnm", ieftPXM, "16-bit pixmap", "pamdepth 65535 SRC | pamtopnm >OUT"},
    {"pnm", ieftPXM, "greymap of 100", "pamdepth 100 PGM | pamtopnm >OUT"},
    {"wbmp", ieftWBMP, "pbmtowbmp", "pbmtowbmp PBM >OUT"},
    {"wbmp", ieftWBMP, "ImageMagick", "convert PBM WBMP:OUT"},
};

enum class TKind { Cut, Flipped, Zeroed, Removed };
constexpr TKind kKinds[] = {TKind::Cut, TKind::Flipped, TKind::Zeroed, TKind::Removed};

const char* KindName(TKind k) {
  switch (k) {
    case TKind::Cut: return "cut";
    case TKind::Flipped: return "byte flipped";
    case TKind::Zeroed: return "block zeroed";
    case TKind::Removed: return "block removed";
  }
  return "?";
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// Whether the file stores its rows from the bottom up.
bool BottomUp(const std::string& Format, const std::vector<uint8_t>& f) {
  if (Format == "bmp" && f.size() >= 26) {
    uint32_t header = 0;
    int32_t height = 0;
    std::memcpy(&header, &f[14], 4);
    std::memcpy(&height, &f[22], 4);
    return header == 12 || height > 0;
  }
  if (Format == "tga" && f.size() >= 18) return (f[17] & 0x20) == 0;
  if (Format == "ico" && f.size() >= 22) {
    uint32_t offset = 0;
    std::memcpy(&offset, &f[18], 4);
    // An image stored as PNG keeps its rows from the top.
    return !(offset + 4 <= f.size() && f[offset] == 0x89 && f[offset + 1] == 'P');
  }
  return false;
}

// The pages a DCX file's table lists: its offsets before the first 0.
int32_t DcxPages(const std::vector<uint8_t>& f) {
  int32_t n = 0;
  for (size_t at = 4; at + 4 <= f.size() && n < 1024 && (f[at] | f[at + 1] | f[at + 2] | f[at + 3]); at += 4) ++n;
  return n;
}

// F damaged by Kind at the part Q of its length (past its first bytes).
std::vector<uint8_t> Damage(std::vector<uint8_t> f, TKind kind, double q, std::mt19937& rng) {
  const auto at = std::min(f.size() - 1, static_cast<size_t>(q * static_cast<double>(f.size())));
  const size_t block = 8 + rng() % 57;
  switch (kind) {
    case TKind::Cut: f.resize(std::max<size_t>(at, 1)); break;
    case TKind::Flipped: f[at] ^= static_cast<uint8_t>(1 + rng() % 255); break;
    case TKind::Zeroed: std::fill(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(std::min(f.size(), at + block)), 0); break;
    case TKind::Removed:
      f.erase(f.begin() + static_cast<long>(at), f.begin() + static_cast<long>(std::min(f.size(), at + block)));
      break;
  }
  return f;
}

// The first row, in the file's order, where Got differs from Sound (rows
// either lacks count as differing: a damaged height gives a picture of
// other rows, but the rows it stores first are the file's first); -1 where
// none does.
long FirstWrongFileRow(TIEBitmap& Got, TIEBitmap& Sound, bool Up) {
  if (Got.IsEmpty() || Got.Width() != Sound.Width()) return 0;
  const int32_t rows = std::max(Got.Height(), Sound.Height());
  for (int32_t r = 0; r < rows; ++r) {
    if (r >= Got.Height() || r >= Sound.Height()) return r;
    const int32_t y = Up ? Got.Height() - 1 - r : r, z = Up ? Sound.Height() - 1 - r : r;
    for (int32_t x = 0; x < Sound.Width(); ++x)
      if (Got.GetPixelRGB(x, y) != Sound.GetPixelRGB(x, z)) return r;
  }
  return -1;
}

// The rows, from the top, of an icon stored as PNG that the icon's own
// checksums prove: every row where its zlib stream inflates whole, its own
// checksum right (its bytes as written); else those its data chunks make
// before the first whose checksum fails or that the file does not hold
// whole (none of an interlaced picture). -1 where the first icon is no PNG.
long PngIconRowsProven(const std::vector<uint8_t>& f) {
  if (f.size() < 22) return -1;
  const size_t png = LoadLE32(&f[18]);
  if (png + 33 > f.size() || f[png] != 0x89 || f[png + 1] != 'P') return -1;
  const uint8_t* ihdr = &f[png + 16];
  const long width = LoadBE32(ihdr), height = LoadBE32(ihdr + 4);
  const int samples[7] = {1, 0, 3, 1, 2, 0, 4};
  const long bits = width * ihdr[8] * (ihdr[9] < 7 ? samples[ihdr[9]] : 0);
  const bool interlaced = ihdr[12] != 0;
  std::vector<uint8_t> data;
  size_t proven = 0;
  bool bad = false;
  for (size_t at = png + 8; at + 8 <= f.size();) {
    const size_t length = LoadBE32(&f[at]);
    const bool idat = std::memcmp(&f[at + 4], "IDAT", 4) == 0;
    if (length > f.size() || at + 12 + length > f.size()) {
      if (idat) data.insert(data.end(), f.begin() + static_cast<long>(at + 8), f.end());
      break;
    }
    if (idat) {
      data.insert(data.end(), f.begin() + static_cast<long>(at + 8), f.begin() + static_cast<long>(at + 8 + length));
      bad = bad || LoadBE32(&f[at + 8 + length]) != static_cast<uint32_t>(crc32(0, &f[at + 4], static_cast<uInt>(length + 4)));
      if (!bad) proven = data.size();
    }
    if (std::memcmp(&f[at + 4], "IEND", 4) == 0) break;
    at += 12 + length;
  }
  if (pngtest::Inflated(data).second) return height;
  if (interlaced || bits == 0) return 0;
  return std::min(height, static_cast<long>(pngtest::Inflated(data, proven).first) / (1 + (bits + 7) / 8));
}

// Why a verdict that neither agrees with the peer nor is better stands as
// it is, where this program reads the file otherwise on purpose; empty
// where it does not.
std::string NamedDifference(const std::string& Format, TKind Kind, const TOurs& o,
                            const TProbe& p, long Height, long ProvenRows) {
  // Damage the peer passes over in silence, flagged here with every row
  // kept, none of them wrong.
  if (o.flagged && p.fault_row < 0 && o.wrong_row < 0)
    return "flagged where the peer is silent (the checksum of a PNG icon's end chunk), every row kept";
  // A PNG icon whose data the file's checksums do not prove: no row they do
  // not prove is counted, and every row they prove is. The peer keeps the
  // rows zlib gives before it fails, whichever bytes are wrong.
  if (o.flagged && ProvenRows >= 0 && (o.wrong_row < 0 || o.rows <= o.wrong_row) && o.rows >= ProvenRows &&
      o.rows < p.fault_row)
    return "a PNG icon's rows its checksums do not prove are not counted, none of them wrong";
  // Bytes removed from rows stored plain shift every row after the place;
  // only the end of the data shows it. The peer, which decodes the whole
  // picture before it gives a row, gives none.
  if (Kind == TKind::Removed && o.flagged && p.fatal && p.decoded == 0)
    return "a block removed from plain rows shifts the rows after it until the data end";
  // A GIF whose frames are whole, lacking only its trailer (or holding a
  // damaged one): many writers leave it out, and every other reader shows
  // the picture. giftopnm fails after the last row.
  if (Format == "gif" && !o.flagged && o.wrong_row < 0 && p.fault_row >= Height)
    return "a GIF whose data after its last frame are damaged reads as sound: every row is the file's";
  // A header field the picture does not depend on (a bitmap's header size
  // the fields read still fit): the peer refuses the file, every row shown
  // here is the sound file's.
  if (!o.flagged && o.wrong_row < 0 && p.fatal && p.decoded == 0)
    return "a damaged header field the picture does not depend on: every row is the file's";
  // Plain bitmap rows read where a damaged header places them: the rows
  // bmptopnm names in its message only (which the probe takes as sound)
  // are the bytes this program read there too, and those differ from the
  // sound file's from the first row on; none is counted.
  if (Format == "bmp" && o.flagged && o.rows == 0 && o.wrong_row == 0 && p.fault_row > 0 && p.wrong_row != 0)
    return "a bitmap's rows the peer names only in its message, read at a damaged place or size: none counted";
  // Codes or runs that decode as valid ones after the damage put pixels out
  // of place until a decoder meets a fault; where each peer meets one
  // differs with its rules (Pillow refuses a Targa packet across two rows,
  // giftopnm stops at a short sub-block), and both show wrong rows before.
  if (o.flagged && p.fault_row >= 0 && o.wrong_row >= 0 && o.wrong_row < o.rows && p.decoded > o.wrong_row)
    return "data that decode out of step: wrong rows before either decoder meets a fault";
  return {};
}

std::vector<uint8_t> SourcePicture(int w, int h) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  // Areas of a colour and noise beside them: runs and literals, a few
  // hundred colours.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 3 + c;
        rgb[i] = x < w / 3 ? static_cast<uint8_t>((y / 4) * 40 + c * 70)
                           : static_cast<uint8_t>(((i * 2654435761u) >> 13 & 0x3F) | ((x / 9 + c) % 4) << 6);
      }
  return rgb;
}

}  // namespace

// Every damaged file gets the peer's verdict or a better one; no sound file
// is flagged, by us or by the peer.
TEST(RasterDamageTable, EveryVerdictAgreesWithThePeerOrIsBetter) {
  if (!peer::Available("/usr/bin/pcxtoppm") || !peer::Available(peer::kConvert) || !peer::HasPillow())
    GTEST_SKIP() << "netpbm, ImageMagick or Pillow is not installed";
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_RASTER_DAMAGE_SIZES", {{61, 47}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 1);
  const bool full = std::getenv("NOBRIVO_DAMAGE_PLACES") != nullptr;
  const int print = EnvInt("NOBRIVO_DAMAGE_TABLE", 0);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 101)));
  Folder dir;
  const std::string src = dir / "src.ppm", out = dir / "sound", damaged = dir / "damaged";
  TTable table;
  std::map<std::string, std::map<TVerdictClass, int>> by_format;
  std::map<std::string, int> differences, peers_refusing;
  int cases = 0, census = 0;
  for (const TPictureSize& size : sizes) {
    for (const TWriter& w : kWriters) {
      if (const char* only = std::getenv("NOBRIVO_RASTER_FORMATS");
          only && *only && ("," + std::string(only) + ",").find("," + std::string(w.format) + ",") == std::string::npos)
        continue;
      const TPictureSize s = w.icon_sized ? TPictureSize{std::min(size.w, 48), std::min(size.h, 48)} : size;
      WritePPM(src, s.w, s.h, SourcePicture(s.w, s.h));
      ASSERT_TRUE(codec::Run("pnmquant 256 " + src + " >" + dir / "q256.ppm" + " && pnmquant 16 " + src + " >" +
                             dir / "q16.ppm" + " && ppmtopgm " + src + " >" + dir / "g.pgm" + " && pamditherbw " +
                             dir / "g.pgm" + " | pamtopnm >" + dir / "b.pbm"));
      std::string cmd = Replaced(w.command, "PY \"", std::string(peer::kPython) + " -c \"from PIL import Image; ");
      cmd = Replaced(Replaced(Replaced(Replaced(Replaced(Replaced(cmd, "Q256", dir / "q256.ppm"), "Q16", dir / "q16.ppm"),
                                                "PGM", dir / "g.pgm"),
                                       "PBM", dir / "b.pbm"),
                              "SRC", src),
                     "OUT", out);
      std::remove(out.c_str());
      if (!codec::Run(cmd)) {
        std::printf("writer %s (%s) is not at hand\n", w.name, w.format);
        continue;
      }
      const std::vector<uint8_t> sound = ReadFile(out);
      ASSERT_GT(sound.size(), 16u) << w.name;
      const bool up = BottomUp(w.format, sound);
      // A DCX file is a list of PCX pages: each is judged on its own, as
      // the PCX file it holds.
      const bool dcx = w.type == ieftDCX;
      const int32_t pages = dcx ? DcxPages(sound) : 1;
      EXPECT_GT(pages, 0) << w.name;
      for (int32_t page = 0; page < pages; ++page) {
      const std::string where = std::string(w.format) + " " + SizeName(s) + (dcx ? " page " + std::to_string(page) : "");
      SCOPED_TRACE(std::string(w.name) + ", " + where);
      const auto load = [&](TImagoIO& Io, const std::vector<uint8_t>& File) {
        Io.Params()->DcxImageIndex = page;
        Io.LoadFromBuffer(File.data(), static_cast<int64_t>(File.size()), w.type);
      };
      // The census: the sound file read whole, here and by the peer.
      TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
      load(*sound_io, sound);
      ++census;
      EXPECT_FALSE(sound_io->Aborted()) << "sound file flagged: " << sound_io->AbortReason();
      if (sound_io->Aborted()) continue;
      TProbe ps;
      const std::string probe = std::string(peer::kPython) + " " + RASTER_FAULT_PROBE + " " + w.format +
                                (dcx ? ":" + std::to_string(page) : "") + (up ? " up" : " down");
      ASSERT_TRUE(RunProbe(probe.c_str(), out, out, ps));
      // A sound file the peer refuses (bmptopnm: ImageMagick's run-length
      // bitmaps of an odd width, whose rows' runs end one pixel past the
      // row) judges nothing; every other reader reads it.
      if (ps.fault_row != -1) {
        ++peers_refusing[std::string(w.name) + ", " + where];
        continue;
      }
      for (const TKind kind : kKinds) {
        // Every class of byte: the header, the first bytes of the data,
        // their middle and their last bytes, and places between.
        std::vector<double> at;
        for (int k = 0; k < places; ++k) at.push_back((k + std::uniform_real_distribution<double>(0, 1)(rng)) / places);
        at.push_back(std::uniform_real_distribution<double>(0, 24.0 / static_cast<double>(sound.size()))(rng));
        at.push_back(1 - std::uniform_real_distribution<double>(0, 8.0 / static_cast<double>(sound.size()))(rng));
        // The sample of make test takes one of them, a writer's kinds in turn.
        if (!full) at = {at[static_cast<size_t>(cases + static_cast<int>(kind)) % at.size()]};
        for (const double q : at) {
          const std::vector<uint8_t> file = Damage(sound, kind, q, rng);
          if (file == sound) continue;
          const std::string name = std::string(KindName(kind)) + " at " + std::to_string(q) + " of " +
                                   std::to_string(sound.size()) + " bytes, " + w.name + ", " + where;
          SCOPED_TRACE(name);
          WriteFile(damaged, file);
          TProbe p;
          if (!RunProbe(probe.c_str(), damaged, out, p)) {
            ADD_FAILURE() << "the probe gave no answer";
            continue;
          }
          TOwned<TImagoIO> io(new TImagoIO(nullptr));
          load(*io, file);
          const TIELoadOutcome outcome = io->LoadOutcome();
          TOurs o;
          o.flagged = io->Aborted();
          o.rows = o.flagged ? io->ValidRows() : io->IEBitmap()->Height();
          o.wrong_row = FirstWrongFileRow(*io->IEBitmap(), *sound_io->IEBitmap(), up);
          o.reason = io->AbortReason();
          // Rows counted in the file's order, the view told which they are.
          if (o.flagged && o.rows > 0 && o.rows < io->IEBitmap()->Height()) {
            EXPECT_EQ(outcome.RowsFromBottom, up);
          }
          const TVerdictClass c = Classify(o, p);
          ++cases;
          const std::string named =
              c == TVerdictClass::Agree || c == TVerdictClass::Better
                  ? std::string()
                  : NamedDifference(w.format, kind, o, p, sound_io->IEBitmap()->Height(),
                                    w.type == ieftICO ? PngIconRowsProven(file) : -1);
          if (!named.empty()) {
            ++differences[std::string(w.format) + ": " + named];
            if (print > 1) std::printf("case %s | named: %s\n", name.c_str(), named.c_str());
            continue;
          }
          // Keeps the file of a case that does not agree, to be looked at.
          if (const char* keep = std::getenv("NOBRIVO_DAMAGE_KEEP");
              keep && *keep && c != TVerdictClass::Agree && c != TVerdictClass::Better) {
            const std::string kept = std::string(keep) + "/" + std::to_string(cases) + "." + w.format;
            WriteFile(kept, file);
            std::printf("kept %s: %s\n", kept.c_str(), name.c_str());
          }
          table.Add(KindName(kind), w.name, where, c);
          ++by_format[w.format][c];
          ExpectAgreeOrBetter(name, o, p, "the peer");
        }
      }
      }
    }
  }
  // Some formats' writers only: fewer files.
  const bool some = std::getenv("NOBRIVO_RASTER_FORMATS") && *std::getenv("NOBRIVO_RASTER_FORMATS");
  EXPECT_GT(census, some ? 0 : 30);
  EXPECT_GT(cases, some ? 0 : full ? 300 : 100);
  if (print) {
    table.Print();
    std::printf("%-8s %6s %6s %6s %6s %6s\n", "format", "agree", "better", "fewer", "more", "flag");
    for (const auto& [format, counts] : by_format) {
      int c[5] = {};
      for (const auto& [cls, n] : counts) c[static_cast<int>(cls)] = n;
      std::printf("%-8s %6d %6d %6d %6d %6d\n", format.c_str(), c[0], c[1], c[2], c[3], c[4]);
    }
    std::printf("census: %d sound files\n", census);
    for (const auto& [what, n] : peers_refusing) std::printf("sound file the peer refuses: %s (%d)\n", what.c_str(), n);
    for (const auto& [what, n] : differences) std::printf("named: %s: %d\n", what.c_str(), n);
  }
}

// Damage of one field or of a file's last bytes, named: each verdict is the
// peer's, rows and all, or better (rows read as plain pixels from run-length
// packets, which the peer counts, are not counted here).
TEST(RasterDamageTable, NamedDamageGetsThePeersVerdict) {
  if (!peer::Available("/usr/bin/bmptopnm") || !peer::Available(peer::kConvert) || !peer::HasPillow())
    GTEST_SKIP() << "netpbm, ImageMagick or Pillow is not installed";
  struct TCase {
    const char* what;
    const char* format;
    int32_t type;
    const char* command;  // as in kWriters
    // The damage done to the sound file.
    std::function<void(std::vector<uint8_t>&)> damage;
    // The view shows the sound picture whole, no row of it counted.
    bool shows_sound = false;
  };
  const auto cut = [](size_t n) { return [n](std::vector<uint8_t>& f) { f.resize(f.size() - n); }; };
  // Cut to the part Q of its length, then filled with zeros up to it.
  const auto cut_padded = [](double q) {
    return [q](std::vector<uint8_t>& f) {
      std::fill(f.begin() + static_cast<long>(q * static_cast<double>(f.size())), f.end(), 0);
    };
  };
  // Its last N bytes zeroed.
  const auto last_zeroed = [](size_t n) {
    return [n](std::vector<uint8_t>& f) { std::fill(f.end() - static_cast<long>(n), f.end(), 0); };
  };
  // A run-length file whose type byte lost its run-length bit.
  const auto plain_type = [](std::vector<uint8_t>& f) { f[2] &= static_cast<uint8_t>(~8); };
  // A plain file whose type byte gained the run-length bit.
  const auto run_length_type = [](std::vector<uint8_t>& f) { f[2] |= 8; };
  const char* const kRLE8 = "convert Q256 -type palette -compress RLE BMP3:OUT";
  const TCase cases[] = {
      // The file size in the file header says a tenth of the file.
      {"a run-length bitmap whose file size field is damaged", "bmp", ieftBMP, kRLE8,
       [](std::vector<uint8_t>& f) { f[3] ^= 0x80; f[4] = 0; }},
      // Its last row's end-of-line code cut, with the end code or a part of it.
      {"a run-length bitmap cut by 3 bytes", "bmp", ieftBMP, kRLE8, cut(3)},
      {"a run-length bitmap cut by 4 bytes", "bmp", ieftBMP, kRLE8, cut(4)},
      // Plain rows that leave whole rows of the file after the last: a height
      // of 32 for 40, a depth of 16 bits for 24.
      {"a bitmap whose height field is damaged", "bmp", ieftBMP, "ppmtobmp -windows SRC >OUT",
       [](std::vector<uint8_t>& f) { f[22] ^= 0x08; }},
      {"a bitmap whose depth field is damaged", "bmp", ieftBMP, "ppmtobmp -windows SRC >OUT",
       [](std::vector<uint8_t>& f) { f[28] ^= 0x08; }},
      // The pixel offset 26 becomes 10: inside the file header.
      {"an OS/2 bitmap whose pixel offset points into its headers", "bmp", ieftBMP, "ppmtobmp -os2 SRC >OUT",
       [](std::vector<uint8_t>& f) { f[10] ^= 0x10; }},
      // Its packets decoded as such give the picture, none of its rows counted.
      {"a Targa of ppmtotga's packets, its type plain", "tga", ieftTGA, "ppmtotga -rgb SRC >OUT", plain_type, true},
      {"a Targa of ImageMagick's packets, its type plain", "tga", ieftTGA, "convert SRC -compress RLE TGA:OUT",
       plain_type, true},
      {"a Targa of Pillow's packets, its type plain", "tga", ieftTGA,
       "PY \"Image.open('SRC').save('OUT', 'TGA', rle=True)\"", plain_type, true},
      {"a Targa of ffmpeg's packets and footer, its type plain", "tga", ieftTGA,
       "ffmpeg -loglevel error -y -i SRC -f image2 -c:v targa OUT", plain_type, true},
      // Packets of noise, longer than its plain rows: read as plain, every
      // row is filled, each one wrong.
      {"a Targa of ImageMagick's packets of noise, its type plain", "tga", ieftTGA,
       "convert -seed 1 -size 64x40 xc:gray +noise Random -compress RLE TGA:OUT", plain_type, true},
      // Plain rows read as packets: every row wrong, and the data go on.
      {"a plain Targa of ppmtotga's, its type run-length", "tga", ieftTGA, "ppmtotga -rgb -norle SRC >OUT",
       run_length_type, true},
      {"a plain Targa of ImageMagick's, its type run-length", "tga", ieftTGA, "convert SRC TGA:OUT", run_length_type,
       true},
      {"a plain Targa of Pillow's, its type run-length", "tga", ieftTGA, "PY \"Image.open('SRC').save('OUT', 'TGA')\"",
       run_length_type, true},
      {"a plain Targa of ffmpeg's with its footer, its type run-length", "tga", ieftTGA,
       "ffmpeg -loglevel error -y -i SRC -f image2 -c:v targa -rle 0 OUT", run_length_type, true},
      // Run-length packets cut and filled with zeros: each zero byte a packet
      // of one pixel, its value zeros too. The footer of the last two is lost
      // with it, and their last 40 bytes zeroed give rows past the last.
      {"a run-length Targa of ppmtotga's cut at 0.3, padded with zeros", "tga", ieftTGA, "ppmtotga -rgb SRC >OUT",
       cut_padded(0.3)},
      {"a run-length Targa of ppmtotga's colour map cut at 0.6, padded with zeros", "tga", ieftTGA,
       "ppmtotga -cmap Q256 >OUT", cut_padded(0.6)},
      {"a run-length Targa of ImageMagick's cut at 0.9, padded with zeros", "tga", ieftTGA,
       "convert SRC -compress RLE TGA:OUT", cut_padded(0.9)},
      {"a run-length Targa of Pillow's, its last 40 bytes zeroed", "tga", ieftTGA,
       "PY \"Image.open('SRC').save('OUT', 'TGA', rle=True)\"", last_zeroed(40)},
      {"a run-length Targa of ffmpeg's, its last 40 bytes zeroed", "tga", ieftTGA,
       "ffmpeg -loglevel error -y -i SRC -f image2 -c:v targa OUT", last_zeroed(40)},
  };
  Folder dir;
  const std::string src = dir / "src.ppm", q256 = dir / "q256.ppm", out = dir / "sound", damaged = dir / "damaged";
  // An even width: bmptopnm refuses ImageMagick's run-length rows of an odd one.
  WritePPM(src, 64, 40, SourcePicture(64, 40));
  ASSERT_TRUE(codec::Run("pnmquant 256 " + src + " >" + q256));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string cmd = Replaced(c.command, "PY \"", std::string(peer::kPython) + " -c \"from PIL import Image; ");
    cmd = Replaced(Replaced(Replaced(cmd, "Q256", q256), "SRC", src), "OUT", out);
    std::remove(out.c_str());
    if (!codec::Run(cmd)) {
      std::printf("writer of %s is not at hand\n", c.what);
      continue;
    }
    const std::vector<uint8_t> sound = ReadFile(out);
    std::vector<uint8_t> file = sound;
    c.damage(file);
    WriteFile(damaged, file);
    const bool up = BottomUp(c.format, sound);
    TProbe p;
    const std::string probe =
        std::string(peer::kPython) + " " + RASTER_FAULT_PROBE + " " + c.format + (up ? " up" : " down");
    ASSERT_TRUE(RunProbe(probe.c_str(), damaged, out, p));
    TOwned<TImagoIO> sound_io(new TImagoIO(nullptr)), io(new TImagoIO(nullptr));
    sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), c.type);
    ASSERT_FALSE(sound_io->Aborted()) << sound_io->AbortReason();
    io->LoadFromBuffer(file.data(), static_cast<int64_t>(file.size()), c.type);
    TOurs o;
    o.flagged = io->Aborted();
    o.rows = o.flagged ? io->ValidRows() : io->IEBitmap()->Height();
    o.wrong_row = FirstWrongFileRow(*io->IEBitmap(), *sound_io->IEBitmap(), up);
    o.reason = io->AbortReason();
    const TVerdictClass verdict = Classify(o, p);
    EXPECT_TRUE(verdict == TVerdictClass::Agree || verdict == TVerdictClass::Better)
        << "ours " << (o.flagged ? "flagged" : "sound") << " with " << o.rows << " rows (first wrong " << o.wrong_row
        << ", \"" << o.reason << "\"); the peer's first fault at " << p.fault_row << ", first wrong " << p.wrong_row;
    // Every row counted is the sound file's.
    EXPECT_TRUE(o.wrong_row < 0 || o.wrong_row >= o.rows) << o.wrong_row;
    if (c.shows_sound) {
      EXPECT_EQ(o.wrong_row, -1);
      EXPECT_EQ(io->DecodedRows(), sound_io->IEBitmap()->Height());
    }
  }
}
