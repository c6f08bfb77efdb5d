// The verdict on damaged PNG files beside libpng's own. A seeded generator
// makes sound files of several layouts (8-bit RGB, RGB with alpha, 16-bit
// grey, an 8-bit palette, interlaced RGB, interlaced 16-bit grey with
// alpha), their data deflated in stored, fixed or dynamic blocks and cut
// into data chunks of one byte, of a kilobyte or of 8 KB, and damages each
// at places drawn through the file: cut there; a byte of a data chunk
// flipped, its checksum left wrong or made right again; a data chunk zeroed
// from a place on, likewise; a data chunk removed; a data chunk's checksum
// wrong; the zlib stream's own checksum wrong; any byte after the header
// flipped. Each is loaded as the viewer loads it and read by libpng row by
// row (png_fault_probe); each verdict agrees with libpng's or is better
// (DamageTableSupport.h).
//
// make test runs a sample (one coding and chunk size a layout, drawn);
// scripts/damage-table runs them all (NOBRIVO_DAMAGE_PLACES places of each
// kind, NOBRIVO_PNG_DAMAGE_SIZES; NOBRIVO_PNG_DAMAGE_CHUNKS, "1000,8192",
// the sizes of data chunks, where not all: a 480 x 360 picture in chunks of
// one byte takes a third of a second a case without sanitizers, several
// with them; NOBRIVO_PNG_DAMAGE_PART, "2/3", judges every third case drawn
// from the second on only, so that three processes share a run, each
// drawing every case alike, and their tables add up to the whole).
#include <gtest/gtest.h>

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "CodecTestSupport.h"
#include "DamageTableSupport.h"
#include "PngTestSupport.h"
#include "imaging/io/TImagoIO.h"

using namespace codec;
using namespace damage_table;
using namespace pngtest;

namespace {

struct TLayout {
  const char* name;
  int colour, depth;
  bool interlaced;
};
const TLayout kLayouts[] = {
    {"RGB", kRGB, 8, false},           {"RGB with alpha", kRGBAlpha, 8, false},
    {"16-bit grey", kGrey, 16, false}, {"palette", kPalette, 8, false},
    {"interlaced RGB", kRGB, 8, true}, {"interlaced 16-bit grey with alpha", kGreyAlpha, 16, true},
};

struct TCoding {
  const char* name;
  int level, strategy;
};
const TCoding kCodings[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}};
const size_t kChunkSizes[] = {1, 1000, 8192};

enum class TKind {
  Cut,
  FlipSumWrong,
  FlipSumRight,
  ZeroedSumWrong,
  ZeroedSumRight,
  ChunkRemoved,
  ChunkSum,
  StreamSum,
  FlipAnywhere
};
constexpr TKind kKinds[] = {TKind::Cut,          TKind::FlipSumWrong, TKind::FlipSumRight,
                            TKind::ZeroedSumWrong, TKind::ZeroedSumRight, TKind::ChunkRemoved,
                            TKind::ChunkSum,      TKind::StreamSum,    TKind::FlipAnywhere};

const char* KindName(TKind k) {
  switch (k) {
    case TKind::Cut: return "cut";
    case TKind::FlipSumWrong: return "data byte flipped";
    case TKind::FlipSumRight: return "data byte flipped, sum right";
    case TKind::ZeroedSumWrong: return "data zeroed from a place";
    case TKind::ZeroedSumRight: return "data zeroed, sum right";
    case TKind::ChunkRemoved: return "data chunk removed";
    case TKind::ChunkSum: return "data chunk's sum wrong";
    case TKind::StreamSum: return "stream's sum wrong";
    case TKind::FlipAnywhere: return "any byte flipped";
  }
  return "?";
}

struct TChunkAt {
  size_t at, length;
  std::array<char, 4> type;
  bool Is(std::string_view Type) const { return std::string_view(type.data(), type.size()) == Type; }
};

// The chunks of f, in turn; a file of one-byte data chunks holds hundreds
// of thousands of them.
std::vector<TChunkAt> ChunksOf(const std::vector<uint8_t>& f) {
  std::vector<TChunkAt> c;
  c.reserve(f.size() / 12);
  for (size_t at = 8; at + 12 <= f.size();) {
    const size_t length = LoadBE32(&f[at]);
    c.push_back({at, length, {static_cast<char>(f[at + 4]), static_cast<char>(f[at + 5]), static_cast<char>(f[at + 6]),
                              static_cast<char>(f[at + 7])}});
    at += 12 + length;
  }
  return c;
}

// The chunk at At's checksum made right for its bytes.
void SumRight(std::vector<uint8_t>& f, const TChunkAt& c) {
  StoreBE32(&f[c.at + 8 + c.length],
            static_cast<uint32_t>(crc32(0, &f[c.at + 4], static_cast<uInt>(c.length + 4))));
}

// The data chunks of f that hold bytes, in turn.
std::vector<TChunkAt> DataChunksOf(const std::vector<uint8_t>& f) {
  std::vector<TChunkAt> data = ChunksOf(f);
  std::erase_if(data, [](const TChunkAt& c) { return !c.Is("IDAT") || c.length == 0; });
  return data;
}

// Sound (its data chunks Data) damaged by Kind at the part Q of what it
// damages; Chunk: which of its data chunks (by count) it damages.
std::vector<uint8_t> Damage(std::vector<uint8_t> f, const std::vector<TChunkAt>& data, TKind Kind, double Q,
                            std::mt19937& rng, size_t& Chunk) {
  const TChunkAt& d = data[std::min(data.size() - 1, static_cast<size_t>(Q * static_cast<double>(data.size())))];
  Chunk = static_cast<size_t>(&d - data.data());
  // A place in the chunk's data, by where Q falls within its chunk.
  const double within = Q * static_cast<double>(data.size()) - static_cast<double>(&d - data.data());
  const size_t byte = d.at + 8 + std::min(d.length - 1, static_cast<size_t>(within * static_cast<double>(d.length)));
  const auto bit = static_cast<uint8_t>(1 << (rng() % 8));
  switch (Kind) {
    case TKind::Cut: f.resize(33 + static_cast<size_t>(Q * static_cast<double>(f.size() - 33))); break;
    case TKind::FlipSumWrong: f[byte] ^= bit; break;
    case TKind::FlipSumRight:
      f[byte] ^= bit;
      SumRight(f, d);
      break;
    case TKind::ZeroedSumWrong:
    case TKind::ZeroedSumRight:
      std::fill(f.begin() + static_cast<long>(byte), f.begin() + static_cast<long>(d.at + 8 + d.length), 0);
      if (Kind == TKind::ZeroedSumRight) SumRight(f, d);
      break;
    case TKind::ChunkRemoved: f.erase(f.begin() + static_cast<long>(d.at), f.begin() + static_cast<long>(d.at + 12 + d.length)); break;
    case TKind::ChunkSum: f[d.at + 8 + d.length + rng() % 4] ^= bit; break;
    case TKind::StreamSum: {
      // One of the stream's last four bytes, in whichever chunk it lies.
      size_t k = 1 + rng() % 4;
      for (auto c = data.rbegin(); c != data.rend(); ++c) {
        if (k <= c->length) {
          f[c->at + 8 + c->length - k] ^= bit;
          SumRight(f, *c);
          break;
        }
        k -= c->length;
      }
      break;
    }
    case TKind::FlipAnywhere: f[33 + static_cast<size_t>(Q * static_cast<double>(f.size() - 33 - 1))] ^= bit; break;
  }
  return f;
}

// A sound file of Layout and Size.
std::vector<uint8_t> SoundFile(const TLayout& l, const TPictureSize& size, const TCoding& coding, size_t ChunkBytes,
                               std::mt19937& rng) {
  const TShape s{size.w, size.h, l.colour, l.depth, l.interlaced};
  const int bytes = SamplesOf(l.colour) * l.depth / 8;
  std::vector<uint8_t> picture = SmoothPicture(size.w, size.h, bytes, rng);
  std::vector<uint8_t> before;
  if (l.colour == kPalette) {
    for (uint8_t& p : picture) p = static_cast<uint8_t>(p % 200);
    before = PaletteChunks(200, 0, rng);
  }
  return PngOf(s, Zlib(FilteredRows(s, picture, rng), coding.level, coding.strategy), ChunkBytes, before);
}

// The data chunks' bytes of File, in turn from the first, the chunks of
// them before chunk Before (by count) only.
std::vector<uint8_t> DataOf(const std::vector<uint8_t>& File, size_t Before = SIZE_MAX) {
  std::vector<uint8_t> d;
  size_t k = 0;
  bool begun = false;
  for (const TChunkAt& c : ChunksOf(File)) {
    if (!c.Is("IDAT")) {
      if (begun) break;
      continue;
    }
    begun = true;
    if (c.length > 0 && k++ >= Before) break;
    d.insert(d.end(), File.begin() + static_cast<long>(c.at + 8), File.begin() + static_cast<long>(c.at + 8 + c.length));
  }
  return d;
}

// File with its data in chunks of ChunkBytes, its other chunks as they
// were: the same picture, which libpng reads in a fraction of the time where
// File's data chunks are of a byte.
std::vector<uint8_t> Rechunked(const std::vector<uint8_t>& File, size_t ChunkBytes) {
  std::vector<uint8_t> out(File.begin(), File.begin() + 8);
  bool data_done = false;
  for (const TChunkAt& c : ChunksOf(File)) {
    if (!c.Is("IDAT")) {
      out.insert(out.end(), File.begin() + static_cast<long>(c.at), File.begin() + static_cast<long>(c.at + 12 + c.length));
      continue;
    }
    if (data_done) continue;
    data_done = true;
    const std::vector<uint8_t> data = DataOf(File);
    for (size_t at = 0; at < data.size(); at += ChunkBytes)
      Chunk(out, "IDAT", std::vector<uint8_t>(data.begin() + static_cast<long>(at),
                                              data.begin() + static_cast<long>(std::min(data.size(), at + ChunkBytes))));
  }
  return out;
}

// What a damaged file's own checksums prove of its rows: all of them,
// where its zlib stream inflates whole with its checksum right (its bytes
// as written); else, the rows of the data chunks before one whose checksum
// Kind left wrong (rows of one pass; 0 for an interlaced picture), none
// where Kind left every chunk's checksum right.
struct TProof {
  bool all = false;
  long rows = 0;
};
TProof ProofOf(const std::vector<uint8_t>& Damaged, const std::vector<uint8_t>& Sound, TKind Kind, size_t Chunk,
               const TLayout& Layout, const TPictureSize& Size) {
  TProof p;
  p.all = Inflated(DataOf(Damaged)).second;
  const bool chunk_sum_wrong = Kind == TKind::FlipSumWrong || Kind == TKind::ZeroedSumWrong || Kind == TKind::ChunkSum;
  if (!p.all && chunk_sum_wrong && !Layout.interlaced) {
    const TShape s{Size.w, Size.h, Layout.colour, Layout.depth, false};
    const auto stride = static_cast<long>(1 + RowBytes(s, s.w));
    p.rows = std::min<long>(static_cast<long>(Inflated(DataOf(Sound, Chunk)).first) / stride, Size.h);
  }
  return p;
}

}  // namespace

// Every damaged file gets libpng's verdict or a better one. Where the
// file's own checksums prove fewer rows than libpng keeps (libpng only
// warns of a zlib stream whose checksum fails after the rows; it keeps the
// rows a chunk of a wrong checksum made before it checks it), counting no
// more than they prove, none of them wrong, is better.
TEST(PngDamageTable, EveryVerdictAgreesWithLibpngOrIsBetter) {
  const bool full = std::getenv("NOBRIVO_PNG_DAMAGE_SIZES") != nullptr;
  const std::vector<TPictureSize> sizes = EnvSizes("NOBRIVO_PNG_DAMAGE_SIZES", {{61, 47}});
  const int places = EnvInt("NOBRIVO_DAMAGE_PLACES", 1);
  const char* chunks_asked = std::getenv("NOBRIVO_PNG_DAMAGE_CHUNKS");
  auto chunk_asked = [&](size_t Bytes) {
    if (!chunks_asked || !*chunks_asked) return true;
    const std::string list = std::string(",") + chunks_asked + ",";
    return list.find("," + std::to_string(Bytes) + ",") != std::string::npos;
  };
  int part = 1, parts = 1;
  if (const char* v = std::getenv("NOBRIVO_PNG_DAMAGE_PART"))
    if (std::sscanf(v, "%d/%d", &part, &parts) != 2 || parts < 1 || part < 1 || part > parts) part = parts = 1;
  std::mt19937 rng(static_cast<uint32_t>(EnvInt("NOBRIVO_DAMAGE_SEED", 93)));
  Folder dir;
  const std::string sound_png = dir / "sound.png", damaged_png = dir / "damaged.png";
  TTable table;
  int cases = 0, wrong_kept = 0, proven_better = 0;
  long drawn = 0;
  for (const TPictureSize& size : sizes)
    for (const TLayout& layout : kLayouts) {
      // The sample takes one coding and one size of chunks a layout.
      const size_t coding_pick = rng() % std::size(kCodings), chunk_pick = rng() % std::size(kChunkSizes);
      for (size_t ci = 0; ci < std::size(kCodings); ++ci)
        for (size_t ki = 0; ki < std::size(kChunkSizes); ++ki) {
          if (!full && (ci != coding_pick || ki != chunk_pick)) continue;
          if (!chunk_asked(kChunkSizes[ki])) continue;
          const TCoding& coding = kCodings[ci];
          const size_t chunk = kChunkSizes[ki];
          const std::vector<uint8_t> sound = SoundFile(layout, size, coding, chunk, rng);
          // The sound picture libpng compares each damaged one with.
          WriteFile(sound_png, Rechunked(sound, 8192));
          TOwned<TImagoIO> sound_io(new TImagoIO(nullptr));
          sound_io->LoadFromBuffer(sound.data(), static_cast<int64_t>(sound.size()), ieftPNG);
          ASSERT_FALSE(sound_io->Aborted()) << layout.name << ": " << sound_io->AbortReason();
          const std::vector<TChunkAt> sound_data = DataChunksOf(sound);
          const std::string road = std::string(layout.name) + ", " + coding.name + ", chunks of " + std::to_string(chunk);
          for (const TKind kind : kKinds)
            for (int k = 0; k < places; ++k) {
              const double q = (k + std::uniform_real_distribution<double>(0, 1)(rng)) / places;
              size_t damaged_chunk = 0;
              const std::vector<uint8_t> damaged = Damage(sound, sound_data, kind, q, rng, damaged_chunk);
              if (drawn++ % parts != part - 1) continue;
              const std::string name = std::string(KindName(kind)) + " at " + std::to_string(q) + ", " + road + ", " +
                                       SizeName(size);
              SCOPED_TRACE(name);
              WriteFile(damaged_png, damaged);
              TProbe p;
              ASSERT_TRUE(RunProbe(PNG_FAULT_PROBE, damaged_png, sound_png, p));
              TOwned<TImagoIO> io(new TImagoIO(nullptr));
              io->LoadFromBuffer(damaged.data(), static_cast<int64_t>(damaged.size()), ieftPNG);
              TOurs o;
              o.flagged = io->Aborted();
              o.rows = o.flagged ? io->ValidRows() : io->IEBitmap()->Height();
              o.wrong_row = FirstWrongRow(*io->IEBitmap(), *sound_io->IEBitmap());
              o.reason = io->AbortReason();
              TVerdictClass c = Classify(o, p);
              if (c != TVerdictClass::Agree && c != TVerdictClass::Better && o.flagged &&
                  (o.wrong_row < 0 || o.rows <= o.wrong_row)) {
                const TProof proof = ProofOf(damaged, sound, kind, damaged_chunk, layout, size);
                if (!proof.all && o.rows >= proof.rows) {
                  c = TVerdictClass::Better;
                  ++proven_better;
                }
              }
              table.Add(KindName(kind), road, SizeName(size), c);
              ++cases;
              if (o.wrong_row >= 0 && o.wrong_row < o.rows) ++wrong_kept;
              if (EnvInt("NOBRIVO_DAMAGE_TABLE", 0) > 1)
                std::printf("case %s | %s | ours %s %ld wrong %ld | libpng %ld%s decoded %ld wrong %ld | %s\n",
                            name.c_str(), kClassNames[static_cast<int>(c)], o.flagged ? "flagged" : "sound", o.rows,
                            o.wrong_row, p.fault_row, p.fatal ? " fatal" : "", p.decoded, p.wrong_row,
                            o.reason.c_str());
              EXPECT_TRUE(c == TVerdictClass::Agree || c == TVerdictClass::Better)
                  << kClassNames[static_cast<int>(c)] << ": ours " << (o.flagged ? "flagged" : "sound") << " with "
                  << o.rows << " rows (first wrong " << o.wrong_row << ", \"" << o.reason << "\"); libpng's first fault at "
                  << p.fault_row << (p.fatal ? " (fatal)" : "") << ", " << p.decoded << " rows decoded, first wrong "
                  << p.wrong_row;
              if (o.flagged) {
                EXPECT_FALSE(o.reason.empty());
              }
            }
        }
    }
  EXPECT_GT(cases, 50 / parts);
  if (std::getenv("NOBRIVO_DAMAGE_TABLE")) {
    table.Print();
    std::printf("cases keeping a row that differs from the sound file's as sound: %d of %d\n", wrong_kept, cases);
    std::printf("cases better for counting no more rows than the file's checksums prove: %d\n", proven_better);
  }
}
