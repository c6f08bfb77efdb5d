// What the verdict tables share: a peer's read of a damaged file (a probe
// on the peer's library), the verdict of ours beside it, the seeded
// generator's settings and the printed table.
//
// A verdict agrees when it flags the file as the peer does and keeps the
// rows above the peer's first fault as sound. It is better where it keeps no
// row that differs from the sound picture, and either keeps more rows than
// the peer (all of them right) or stops before a wrong row the peer kept, or
// flags damage the peer passed over in silence; or where it keeps fewer rows
// than the peer, all of those it leaves out below the first row the peer got
// wrong. Where the file certainly holds damage (stray bytes the peer's
// decoder took in unseen), flagging it with every row kept and right is
// better than the peer's silence.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "PeerSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"

namespace damage_table {

// What the peer made of a file: its rows, the rows it had given at its
// first fault (-1: none), and the first row that differs from the sound
// file's (-1: none).
struct TProbe {
  long height = 0, decoded = 0, fault_row = -1, wrong_row = -1;
  int fault_code = 0;
  bool fatal = false;
};

// Runs Probe on Damaged beside Sound and reads its line; a probe that
// shows the damaged picture as its tools do writes it to Shown, where one
// is named.
inline bool RunProbe(const char* Probe, const std::string& Damaged, const std::string& Sound, TProbe& p,
                     const std::string& Shown = "") {
  const std::string out = peer::Capture(std::string(Probe) + " '" + Damaged + "' '" + Sound + "'" +
                                        (Shown.empty() ? "" : " '" + Shown + "'"));
  const auto field = [&out](const char* Name, long& Value) {
    const size_t at = out.find(std::string(Name) + "=");
    if (at == std::string::npos) return false;
    Value = std::strtol(out.c_str() + at + std::string(Name).size() + 1, nullptr, 10);
    return true;
  };
  long code = 0, fatal = 0;
  field("fault_code", code);
  p.fault_code = static_cast<int>(code);
  const bool ok = field("height", p.height) && field("decoded", p.decoded) && field("fault_row", p.fault_row) &&
                  field("fatal", fatal) && field("wrong_row", p.wrong_row);
  p.fatal = fatal != 0;
  return ok;
}

// The first row of Got that differs from Sound (the rows Got lacks count
// as differing); -1 where none does.
inline long FirstWrongRow(TIEBitmap& Got, TIEBitmap& Sound) {
  if (Got.IsEmpty() || Got.Width() != Sound.Width()) return 0;
  for (int32_t y = 0; y < Sound.Height(); ++y) {
    if (y >= Got.Height()) return y;
    for (int32_t x = 0; x < Sound.Width(); ++x)
      if (Got.GetPixelRGB(x, y) != Sound.GetPixelRGB(x, y)) return y;
  }
  return -1;
}

enum class TVerdictClass { Agree, Better, FewerRows, MoreRows, FlagDiffers };
constexpr const char* kClassNames[] = {"agree", "better", "fewer rows", "more rows", "flag differs"};

// Our verdict on a damaged file.
struct TOurs {
  bool flagged = false;
  long rows = 0;        // the rows kept as sound
  long wrong_row = -1;  // the first row shown that differs from the sound picture
  std::string reason;
};

inline TVerdictClass Classify(const TOurs& o, const TProbe& p, bool DamageCertain = false) {
  const bool peer_flagged = p.fault_row >= 0;
  const long never = 1L << 40;
  const long ours_wrong = o.wrong_row < 0 ? never : o.wrong_row;
  const long peer_wrong = p.wrong_row < 0 ? never : p.wrong_row;
  if (!peer_flagged && !o.flagged) return TVerdictClass::Agree;
  if (DamageCertain && !peer_flagged && o.rows >= p.height && ours_wrong == never && peer_wrong == never)
    return TVerdictClass::Better;
  // Damage that changes no pixel of the picture (bytes a tile holds past
  // the picture's edge): read unflagged with every row right, where the
  // peer refuses the block those bytes are in.
  if (peer_flagged && !o.flagged && ours_wrong == never) return TVerdictClass::Better;
  // Damage the peer passed over, its picture wrong: flagged with no wrong
  // row counted, or with none left out above the first the peer got wrong.
  if (peer_flagged != o.flagged)
    return o.flagged && peer_wrong < never && (o.rows <= ours_wrong || o.rows >= peer_wrong) ? TVerdictClass::Better
                                                                                            : TVerdictClass::FlagDiffers;
  const long peer_rows = std::min(p.fault_row, p.height);
  if (o.rows == peer_rows) return TVerdictClass::Agree;
  if (o.rows <= ours_wrong && (o.rows > peer_rows || peer_wrong < peer_rows)) return TVerdictClass::Better;
  // Fewer rows than the peer, all of those left out below the first row
  // the peer got wrong: fewer wrong rows counted sound.
  if (o.rows < peer_rows && peer_wrong <= o.rows) return TVerdictClass::Better;
  return o.rows < peer_rows ? TVerdictClass::FewerRows : TVerdictClass::MoreRows;
}

inline int EnvInt(const char* Name, int Default) {
  const char* v = std::getenv(Name);
  return v && *v ? std::atoi(v) : Default;
}

// Our verdict on a damaged file as Io loaded it, beside the sound picture.
inline TOurs OurVerdict(TImagoIO& Io, TIEBitmap& Sound) {
  TOurs o;
  o.flagged = Io.Aborted();
  o.rows = o.flagged ? Io.ValidRows() : Io.IEBitmap()->Height();
  o.wrong_row = FirstWrongRow(*Io.IEBitmap(), Sound);
  o.reason = Io.AbortReason();
  return o;
}

// Judges a case: ours must agree with the peer (named Peer in the messages)
// or do better, and a flagged file must say why; DamageCertain as Classify
// takes it. With NOBRIVO_DAMAGE_TABLE above 1 the case is printed as well.
inline TVerdictClass ExpectAgreeOrBetter(const std::string& Name, const TOurs& o, const TProbe& p, const char* Peer,
                                         bool DamageCertain = false) {
  const TVerdictClass c = Classify(o, p, DamageCertain);
  const std::string peer_fault = (p.fault_code ? ", code " + std::to_string(p.fault_code) : std::string()) +
                                 (p.fatal ? ", fatal" : "");
  if (EnvInt("NOBRIVO_DAMAGE_TABLE", 0) > 1)
    std::printf("case %s | %s | ours %s %ld wrong %ld | %s %ld%s decoded %ld wrong %ld | %s\n", Name.c_str(),
                kClassNames[static_cast<int>(c)], o.flagged ? "flagged" : "sound", o.rows, o.wrong_row, Peer,
                p.fault_row, peer_fault.c_str(), p.decoded, p.wrong_row, o.reason.c_str());
  EXPECT_TRUE(c == TVerdictClass::Agree || c == TVerdictClass::Better)
      << kClassNames[static_cast<int>(c)] << ": ours " << (o.flagged ? "flagged" : "sound") << " with " << o.rows
      << " rows (first wrong " << o.wrong_row << ", \"" << o.reason << "\"); " << Peer << "'s first fault at "
      << p.fault_row << peer_fault << ", " << p.decoded << " rows decoded, first wrong " << p.wrong_row;
  if (o.flagged) {
    EXPECT_FALSE(o.reason.empty());
  }
  return c;
}

struct TPictureSize {
  int w, h;
};

inline std::string SizeName(const TPictureSize& s) { return std::to_string(s.w) + " x " + std::to_string(s.h); }

// The sizes of Variable ("480x360,4000x3000"), else Default.
inline std::vector<TPictureSize> EnvSizes(const char* Variable, const std::vector<TPictureSize>& Default) {
  const char* v = std::getenv(Variable);
  if (!v || !*v) return Default;
  std::vector<TPictureSize> sizes;
  std::istringstream in(v);
  std::string item;
  while (std::getline(in, item, ',')) {
    TPictureSize s{};
    if (std::sscanf(item.c_str(), "%dx%d", &s.w, &s.h) == 2) sizes.push_back(s);
  }
  return sizes;
}

// The verdicts counted by kind of damage, road and size.
class TTable {
 public:
  void Add(const std::string& Kind, const std::string& Road, const std::string& Size, TVerdictClass C) {
    ++counts_[{Kind, Road, Size}][C];
  }
  void Print() const {
    std::printf("%-32s %-24s %-12s %6s %6s %6s %6s %6s\n", "kind", "road", "size", "agree", "better", "fewer",
                "more", "flag");
    int totals[5] = {};
    for (const auto& [key, counts] : counts_) {
      int c[5] = {};
      for (const auto& [cls, count] : counts) c[static_cast<int>(cls)] = count;
      for (int i = 0; i < 5; ++i) totals[i] += c[i];
      std::printf("%-32s %-24s %-12s %6d %6d %6d %6d %6d\n", std::get<0>(key).c_str(), std::get<1>(key).c_str(),
                  std::get<2>(key).c_str(), c[0], c[1], c[2], c[3], c[4]);
    }
    std::printf("%-32s %-24s %-12s %6d %6d %6d %6d %6d\n", "all", "", "", totals[0], totals[1], totals[2], totals[3],
                totals[4]);
  }

 private:
  std::map<std::tuple<std::string, std::string, std::string>, std::map<TVerdictClass, int>> counts_;
};

// A photograph's worth of detail (gradients, edges and noise) of w x h
// pixels of three bytes, drawn from seed: the sound picture the damaged
// files are made from.
inline std::vector<uint8_t> Photo(int w, int h, uint32_t seed) {
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      const int noise = static_cast<int>(rng() % 48) - 24;
      const int edge = ((x / 37 + y / 29) % 3) * 40;
      p[0] = static_cast<uint8_t>(std::clamp(x * 200 / w + edge + noise, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(y * 200 / h + noise, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(((x * y) >> 6) % 200 + noise, 0, 255));
    }
  return rgb;
}

}  // namespace damage_table
