// The verdict on damaged JPEG-2000 files beside the peers'. A seeded
// generator damages sound code streams and JP2 files of opj_compress (one
// tile and grids of tiles, tile-parts by resolution, layer and component,
// precincts, resolution levels, quality layers, packet markers) at places
// through their tile-parts: cut there, a byte flipped, a block zeroed or
// removed, a whole tile-part removed. Each is loaded as the viewer loads it,
// and read by the peers (j2000_fault_probe.py): opj_decompress as it stands
// flags the file or not; Pillow, decoding tile after tile, shows the rows
// of the picture it keeps before the first tile it cannot decode; and
// opj_decompress -allow-partial shows what the library decodes of data cut
// short. Each verdict agrees with the peers' or is better
// (DamageTableSupport.h), and the rows shown beyond those counted sound are
// opj_decompress -allow-partial's, where it decodes the file.
//
// make test runs a sample; scripts/damage-table runs more
// (NOBRIVO_DAMAGE_PLACES places of each kind, NOBRIVO_J2000_DAMAGE_SIZES);
// NOBRIVO_DAMAGE_KEEP names a folder that receives the files whose verdicts
// are neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;
using namespace damage_table;

namespace {

struct TCoding {
  const char* name;
  const char* options;  // opj_compress's
  bool jp2;
};

const TCoding kCodings[] = {
    {"one tile", "-n 3", false},
    {"tiles", "-t 64,48 -n 3", false},
    {"tile-parts by resolution", "-t 64,48 -n 3 -TP R", false},
    {"tile-parts by layer", "-t 64,48 -n 3 -r 40,10,1 -TP L", false},
    {"tile-parts by component", "-t 64,48 -n 3 -TP C", false},
    {"precincts", "-n 3 -c [32,32],[32,32],[32,32] -p RPCL", false},
    {"precincts by position", "-t 96,96 -n 3 -c [32,32],[32,32],[32,32] -p PCRL -TP R", false},
    {"resolution levels", "-n 6", false},
    {"quality layers", "-n 3 -r 80,20,5", false},
    {"packet markers", "-t 64,48 -n 3 -SOP -EPH", false},
    {"JP2 tiles", "-t 64,48 -n 3", true},
    {"JP2 tile-parts", "-t 64,48 -n 3 -TP L -r 20,1", true},
};

enum class TKind { Cut, FlippedByte, ZeroedBlock, RemovedBlock, RemovedTilePart };
constexpr TKind kKinds[] = {TKind::Cut, TKind::FlippedByte, TKind::ZeroedBlock, TKind::RemovedBlock,
                            TKind::RemovedTilePart};

const char* KindName(TKind k) {
  switch (k) {
    case TKind::Cut: return "cut";
    case TKind::FlippedByte: return "byte flipped";
    case TKind::ZeroedBlock: return "block zeroed";
    case TKind::RemovedBlock: return "block removed";
    case TKind::RemovedTilePart: return "tile-part removed";
  }
  return "?";
}

uint32_t BE(const std::vector<uint8_t>& f, size_t At, int Bytes) {
  uint32_t v = 0;
  for (int k = 0; k < Bytes; ++k) v = v << 8 | f.at(At + static_cast<size_t>(k));
  return v;
}

// Where a file's tile-parts are: their starts, in the order of the code
// stream (a JP2 file's, in its code-stream box), and where the code
// stream's data end (before its end marker).
struct TParts {
  std::vector<size_t> at;
  size_t end = 0;
};

TParts FindParts(const std::vector<uint8_t>& f, bool JP2) {
  size_t pos = 0;
  if (JP2) {
    while (pos + 8 <= f.size() && BE(f, pos + 4, 4) != 0x6A703263) pos += BE(f, pos, 4);  // "jp2c"
    pos += 8;
  }
  pos += 2;  // the start of the code stream
  while (pos + 4 <= f.size() && BE(f, pos, 2) != 0xFF90) pos += 2 + BE(f, pos + 2, 2);
  TParts p;
  while (pos + 12 <= f.size() && BE(f, pos, 2) == 0xFF90) {
    p.at.push_back(pos);
    pos += BE(f, pos + 6, 4);
  }
  p.end = std::min(pos, f.size());
  return p;
}

// File F damaged by Kind at the part Q of its tile-parts' bytes.
std::vector<uint8_t> Damage(std::vector<uint8_t> f, const TParts& parts, TKind kind, double q, std::mt19937& rng) {
  const size_t first = parts.at.front();
  const auto at = first + static_cast<size_t>(q * static_cast<double>(parts.end - first));
  const size_t block = 8 + rng() % 120;
  switch (kind) {
    case TKind::Cut:
      f.resize(std::max(at, first + 1));
      return f;
    case TKind::FlippedByte:
      f[std::min(at, parts.end - 1)] ^= static_cast<uint8_t>(1 + rng() % 255);
      return f;
    case TKind::ZeroedBlock:
      std::fill(f.begin() + static_cast<std::ptrdiff_t>(at),
                f.begin() + static_cast<std::ptrdiff_t>(std::min(at + block, parts.end)), 0);
      return f;
    case TKind::RemovedBlock:
      f.erase(f.begin() + static_cast<std::ptrdiff_t>(at),
              f.begin() + static_cast<std::ptrdiff_t>(std::min(at + block, parts.end)));
      return f;
    case TKind::RemovedTilePart: {
      const auto k = std::min(static_cast<size_t>(q * static_cast<double>(parts.at.size())), parts.at.size() - 1);
      const size_t to = k + 1 < parts.at.size() ? parts.at[k + 1] : parts.end;
      f.erase(f.begin() + static_cast<std::ptrdiff_t>(parts.at[k]), f.begin() + static_cast<std::ptrdiff_t>(to));
      return f;
    }
  }
  return f;
}

// The first row of Got that differs from Sound (rows Got lacks differ); -1
// where none does.
long FirstWrongRow(const peer::Image& Got, TIEBitmap& Sound) {
  if (Got.width != Sound.Width()) return 0;
  for (int y = 0; y < Sound.Height(); ++y) {
    if (y >= Got.height) return y;
    for (int x = 0; x < Sound.Width(); ++x) {
      const uint8_t* p = Got.At(x, y);
      if (MakeRGBTriple(p[0], p[1], p[2]) != Sound.GetPixelRGB(x, y)) return y;
    }
  }
  return -1;
}

// The rows of [From, To) of Ours that differ from Peer's.
long RowsDiffering(TIEBitmap& Ours, const peer::Image& Peer, int32_t From, int32_t To) {
  if (Peer.width != Ours.Width() || Peer.height != Ours.Height()) return To - From;
  long rows = 0;
  for (int y = From; y < To; ++y)
    for (int x = 0; x < Ours.Width(); ++x) {
      const uint8_t* p = Peer.At(x, y);
      if (MakeRGBTriple(p[0], p[1], p[2]) != Ours.GetPixelRGB(x, y)) {
        ++rows;
        break;
      }
    }
  return rows;
}

struct TCase {
  TKind kind;
  std::string name, file;
  std::vector<uint8_t> data;
};

// What the probe says of each file.
std::map<std::string, std::map<std::string, bool>> RunProbe(const std::vector<TCase>& Cases) {
  std::string cmd = std::string(peer::kPython) + " " + J2000_FAULT_PROBE;
  for (const TCase& c : Cases) cmd += " '" + c.file + "'";
  const std::string out = peer::Capture(cmd);
  std::map<std::string, std::map<std::string, bool>> said;
  size_t at = 0;
  while (at < out.size()) {
    const size_t end = std::min(out.find('\n', at), out.size());
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    auto& fields = said[line.substr(0, space)];
    for (const char* k : {"strict", "partial", "pillow"})
      fields[k] = line.find(std::string(k) + "=1") != std::string::npos;
  }
  return said;
}

}  // namespace

// Every damaged file gets the peers' verdict or a better one, and shows
// what opj_decompress -allow-partial decodes of it.
TEST(J2000DamageTable, EveryVerdictAgreesWithThePeersOrIsBetter) {
  if (!peer::Available("/usr/bin/opj_compress") || !peer::Available("/usr/bin/opj_decompress") ||
      !peer::HasPillow())
    GTEST_SKIP() << "the OpenJPEG tools or Pillow are not installed";
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_J2000_DAMAGE_SIZES", {{160, 120}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 2);
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)));
  Folder dir;
  TTable table;
  int cases = 0;
  long shown_past_partial = 0;
  for (const TPictureSize& size : sizes) {
    const std::string src = dir / "src.ppm";
    WritePPM(src, size.w, size.h, Photo(size.w, size.h, 7));
    for (const TCoding& coding : kCodings) {
      SCOPED_TRACE(std::string(coding.name) + ", " + SizeName(size));
      const std::string ext = coding.jp2 ? ".jp2" : ".j2k";
      const int type = coding.jp2 ? ieftJP2 : ieftJ2K;
      const std::string sound_file = dir / ("sound" + ext);
      ASSERT_TRUE(codec::Run("/usr/bin/opj_compress -i " + src + " -o " + sound_file + " " + coding.options));
      const std::vector<uint8_t> sound = ReadFile(sound_file);
      const TParts parts = FindParts(sound, coding.jp2);
      ASSERT_FALSE(parts.at.empty());
      TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
      sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), type);
      ASSERT_FALSE(sound_io->Aborted()) << sound_io->AbortReason();
      TIEBitmap& picture = *sound_io->IEBitmap();
      const int32_t height = picture.Height();

      std::vector<TCase> batch;
      for (const TKind kind : kKinds) {
        if (kind == TKind::RemovedTilePart && parts.at.size() < 2) continue;
        for (int k = 0; k < places; ++k) {
          const double q = (k + std::uniform_real_distribution<double>(0, 1)(rng)) / places;
          TCase c;
          c.kind = kind;
          c.data = Damage(sound, parts, kind, q, rng);
          c.name = std::string(KindName(kind)) + " at " + std::to_string(q);
          c.file = dir / ("case" + std::to_string(batch.size()) + ext);
          WriteFile(c.file, c.data);
          batch.push_back(std::move(c));
        }
      }
      auto said = RunProbe(batch);
      for (const TCase& c : batch) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(said.count(c.file)) << "the probe said nothing of it";
        auto& peers = said[c.file];
        TProbe p;
        p.height = height;
        peer::Image strict, partial, pillow;
        const bool have_partial = peers["partial"] && peer::ReadPNM(c.file + ".partial.ppm", partial);
        if (peers["strict"] && peer::ReadPNM(c.file + ".strict.ppm", strict)) {
          p.wrong_row = FirstWrongRow(strict, picture);
          p.decoded = height;
        } else {
          // Flagged: the rows Pillow keeps right before the first tile it
          // cannot decode.
          const long wrong =
              peers["pillow"] && peer::ReadRGBADump(c.file + ".pillow", pillow) ? FirstWrongRow(pillow, picture) : 0;
          p.fault_row = p.wrong_row = wrong < 0 ? height : wrong;
          p.decoded = p.fault_row;
        }
        TOwned<TImagoIO> io(new TImagoIO(nullptr));
        io->LoadFromBuffer(c.data.data(), static_cast<int64_t>(c.data.size()), type);
        TOurs o;
        o.flagged = io->Aborted();
        o.rows = o.flagged ? io->ValidRows() : height;
        o.wrong_row = io->IEBitmap()->IsEmpty() ? 0 : damage_table::FirstWrongRow(*io->IEBitmap(), picture);
        o.reason = io->AbortReason();
        TVerdictClass v = Classify(o, p);
        // Data that lack only their end marker: every row is there, as the
        // file is shown whole and sound.
        if (v == TVerdictClass::FlagDiffers && !o.flagged && o.wrong_row < 0 && p.fault_row >= height)
          v = TVerdictClass::Better;
        table.Add(KindName(c.kind), coding.name, SizeName(size), v);
        ++cases;
        // The rows shown beyond those counted sound: the library's, as
        // opj_decompress -allow-partial decodes them.
        const int32_t decoded = io->DecodedRows();
        long shown_differ = 0;
        if (o.flagged && decoded > o.rows) {
          if (have_partial) {
            shown_differ = RowsDiffering(*io->IEBitmap(), partial, static_cast<int32_t>(o.rows), decoded);
          } else {
            ++shown_past_partial;
          }
        }
        if (EnvInt("NOBRIVO_DAMAGE_TABLE", 0) > 1)
          std::printf("case %s | %s | %s | ours %s %ld shown %d wrong %ld | peers strict %d partial %d pillow %d, "
                      "fault %ld wrong %ld | %s\n",
                      c.name.c_str(), coding.name, kClassNames[static_cast<int>(v)], o.flagged ? "flagged" : "sound",
                      o.rows, decoded, o.wrong_row, peers["strict"] ? 1 : 0, peers["partial"] ? 1 : 0,
                      peers["pillow"] ? 1 : 0, p.fault_row, p.wrong_row, o.reason.c_str());
        const bool fine = (v == TVerdictClass::Agree || v == TVerdictClass::Better) && shown_differ == 0;
        if (const char* keep = std::getenv("NOBRIVO_DAMAGE_KEEP"); keep && !fine) {
          WriteFile(std::string(keep) + "/" + std::to_string(cases) + ext, c.data);
        }
        EXPECT_TRUE(v == TVerdictClass::Agree || v == TVerdictClass::Better)
            << kClassNames[static_cast<int>(v)] << ": ours " << (o.flagged ? "flagged" : "sound") << " with " << o.rows
            << " rows (first wrong " << o.wrong_row << ", \"" << o.reason << "\"); opj_decompress "
            << (peers["strict"] ? "decodes it" : "refuses it") << ", the peers' rows right " << p.fault_row
            << ", first wrong " << p.wrong_row;
        EXPECT_EQ(shown_differ, 0) << "rows shown past the " << o.rows << " counted sound, up to " << decoded
                                   << ", differ from opj_decompress -allow-partial's";
        if (o.flagged) {
          EXPECT_FALSE(o.reason.empty());
        }
      }
    }
  }
  EXPECT_GT(cases, 50);
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) {
    table.Print();
    std::printf("flagged files showing rows past those counted sound where opj_decompress -allow-partial decodes "
                "none: %ld\n",
                shown_past_partial);
  }
}
