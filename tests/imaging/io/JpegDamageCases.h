// Damaged JPEG files made from sound ones, as a seeded generator makes them
// for the verdict tables: the kinds of damage users' files come with, at a
// place through the picture's coded data. Free of the test framework.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace jpeg_damage {

// The segments and coded data of a sound file, as the generator finds them.
struct TLayout {
  std::vector<size_t> sos;       // each scan's header (its FF)
  std::vector<size_t> data;      // where each scan's coded data begin
  std::vector<size_t> restarts;  // the restart markers (their FF)
  size_t sof = 0, dht = 0, eoi = 0;
  bool Valid() const { return !sos.empty() && sof > 0 && eoi > data.front(); }
};

inline size_t SegmentLength(const std::vector<uint8_t>& f, size_t at) {
  return at + 3 < f.size() ? (size_t{f[at + 2]} << 8 | f[at + 3]) : 0;
}

inline bool IsFrame(uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

inline TLayout Layout(const std::vector<uint8_t>& f) {
  TLayout l;
  size_t i = 2;
  while (i + 1 < f.size()) {
    if (f[i] != 0xFF) return {};
    const uint8_t m = f[i + 1];
    if (m == 0xD9) {
      l.eoi = i;
      break;
    }
    if (IsFrame(m) && l.sof == 0) l.sof = i;
    if (m == 0xC4 && l.dht == 0) l.dht = i;
    if (m != 0xDA) {
      i += 2 + SegmentLength(f, i);
      continue;
    }
    l.sos.push_back(i);
    i += 2 + SegmentLength(f, i);
    l.data.push_back(i);
    // The coded data run to the next marker that is no restart marker.
    while (i + 1 < f.size()) {
      if (f[i] == 0xFF && f[i + 1] != 0 && f[i + 1] != 0xFF) {
        if (f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7) {
          l.restarts.push_back(i);
          i += 2;
          continue;
        }
        break;
      }
      ++i;
    }
  }
  return l;
}

enum class TKind {
  Cut,                // the file ends inside the coded data
  FlippedBit,         // one bit of the coded data flipped
  FF00Lost,           // the zero of a stuffed FF 00 lost: a false marker
  RestartRemoved,     // a restart marker taken out
  RestartDoubled,     // a restart marker written twice
  RestartRenumbered,  // a restart marker of the wrong number
  StrayBeforeRestart, // sixteen bytes before a restart marker
  TablesInScan,       // a table segment inside the coded data
  FrameInScan,        // a frame header inside the coded data
  MissingScan,        // a later scan of a progressive picture taken out
  HeightInDNL,        // no height in the frame header, a DNL segment after the data
  NoEndMarker,        // the end-of-image marker missing
  GarbageAfterEnd,    // bytes after the end-of-image marker
  // A progressive picture's passes:
  CutAfterScan,       // the file ends right after a scan's data
  StrayBetweenScans,  // bytes between a scan's data and the next segment
  FlipInLaterScan,    // one bit flipped in the data of a scan after the first
  LaterScansGone,     // a sound file: the first scans kept, then the end marker
  // Any picture:
  StrayBeforeEnd,     // three to eight bytes before the end-of-image marker
  ShortFrame,         // the frame header declares fewer rows than the data hold
};

inline const char* KindName(TKind k) {
  switch (k) {
    case TKind::Cut: return "cut";
    case TKind::FlippedBit: return "flipped bit";
    case TKind::FF00Lost: return "FF 00 lost its 00";
    case TKind::RestartRemoved: return "restart marker removed";
    case TKind::RestartDoubled: return "restart marker doubled";
    case TKind::RestartRenumbered: return "restart marker renumbered";
    case TKind::StrayBeforeRestart: return "stray bytes before a restart";
    case TKind::TablesInScan: return "tables inside the scan";
    case TKind::FrameInScan: return "frame header inside the scan";
    case TKind::MissingScan: return "later scan missing";
    case TKind::HeightInDNL: return "height in a DNL";
    case TKind::NoEndMarker: return "no end marker";
    case TKind::GarbageAfterEnd: return "garbage after the end";
    case TKind::CutAfterScan: return "cut after a scan";
    case TKind::StrayBetweenScans: return "stray bytes between scans";
    case TKind::FlipInLaterScan: return "flipped bit in a later scan";
    case TKind::LaterScansGone: return "sound: first scans only";
    case TKind::StrayBeforeEnd: return "stray bytes before the end";
    case TKind::ShortFrame: return "frame header rows short";
  }
  return "?";
}

constexpr TKind kKinds[] = {TKind::Cut,          TKind::FlippedBit,         TKind::FF00Lost,
                            TKind::RestartRemoved, TKind::RestartDoubled,   TKind::RestartRenumbered,
                            TKind::StrayBeforeRestart, TKind::TablesInScan, TKind::FrameInScan,
                            TKind::MissingScan,  TKind::HeightInDNL,        TKind::NoEndMarker,
                            TKind::GarbageAfterEnd, TKind::CutAfterScan,    TKind::StrayBetweenScans,
                            TKind::FlipInLaterScan, TKind::LaterScansGone,  TKind::StrayBeforeEnd,
                            TKind::ShortFrame};

// Whether the kind damages the passes of a progressive picture (only such
// pictures take it).
inline bool OfPasses(TKind k) {
  return k == TKind::MissingScan || k == TKind::CutAfterScan || k == TKind::StrayBetweenScans ||
         k == TKind::FlipInLaterScan || k == TKind::LaterScansGone;
}

// Whether the kind takes a place in the data (the others are one file each).
inline bool Placed(TKind k) {
  return k != TKind::HeightInDNL && k != TKind::NoEndMarker && k != TKind::GarbageAfterEnd;
}

// Sound file F with damage of kind K at the place At (0..1 through its coded
// data); empty where the kind does not apply to the file.
inline std::vector<uint8_t> Damage(const std::vector<uint8_t>& F, const TLayout& L, TKind K, double At,
                                   std::mt19937& Rng) {
  if (!L.Valid()) return {};
  std::vector<uint8_t> f = F;
  const size_t from = L.data.front(), to = L.eoi;
  size_t at = from + static_cast<size_t>(static_cast<double>(to - from) * At);
  at = std::clamp(at, from + 1, to - 1);
  // A place between two bytes that splits no marker or stuffed pair.
  auto whole = [&](size_t p) {
    while (p < to && (f[p - 1] == 0xFF || f[p] == 0x00 || (f[p] == 0xFF && p + 1 < f.size() && f[p + 1] != 0))) ++p;
    return p;
  };
  auto nearest_restart = [&]() -> size_t {
    if (L.restarts.empty()) return 0;
    size_t best = L.restarts.front();
    for (size_t r : L.restarts)
      if ((r > at ? r - at : at - r) < (best > at ? best - at : at - best)) best = r;
    return best;
  };
  // Where the coded data of scan k end: at the next marker that is no
  // restart marker.
  auto scan_end = [&](size_t k) {
    size_t e = L.data[k];
    while (e + 1 < f.size() && !(f[e] == 0xFF && f[e + 1] != 0 && f[e + 1] != 0xFF && !(f[e + 1] >= 0xD0 && f[e + 1] <= 0xD7)))
      ++e;
    return e;
  };
  // A scan picked by the place: one of First.. the last but Less.
  auto pick_scan = [&](size_t First, size_t Less) -> size_t {
    const size_t n = L.sos.size() - Less - First;
    return First + std::min(n - 1, static_cast<size_t>(At * static_cast<double>(n)));
  };
  auto segment = [&](size_t s) { return std::vector<uint8_t>(f.begin() + static_cast<long>(s), f.begin() + static_cast<long>(s + 2 + SegmentLength(f, s))); };
  switch (K) {
    case TKind::Cut:
      f.resize(at);
      return f;
    case TKind::FlippedBit:
      f[at] ^= static_cast<uint8_t>(1u << (Rng() % 8));
      return f;
    case TKind::FF00Lost: {
      size_t p = at;
      while (p + 1 < to && !(f[p] == 0xFF && f[p + 1] == 0x00)) ++p;
      if (p + 1 >= to) return {};
      f.erase(f.begin() + static_cast<long>(p + 1));
      return f;
    }
    case TKind::RestartRemoved:
    case TKind::RestartDoubled:
    case TKind::RestartRenumbered:
    case TKind::StrayBeforeRestart: {
      const size_t r = nearest_restart();
      if (r == 0) return {};
      if (K == TKind::RestartRemoved) f.erase(f.begin() + static_cast<long>(r), f.begin() + static_cast<long>(r + 2));
      if (K == TKind::RestartDoubled) f.insert(f.begin() + static_cast<long>(r), {0xFF, f[r + 1]});
      if (K == TKind::RestartRenumbered) f[r + 1] = static_cast<uint8_t>(0xD0 + (f[r + 1] - 0xD0 + 1 + Rng() % 6) % 8);
      if (K == TKind::StrayBeforeRestart) f.insert(f.begin() + static_cast<long>(r), 16, 0x5A);
      return f;
    }
    case TKind::TablesInScan:
    case TKind::FrameInScan: {
      const size_t s = K == TKind::TablesInScan ? L.dht : L.sof;
      if (s == 0) return {};
      const std::vector<uint8_t> seg = segment(s);
      const size_t p = whole(at);
      if (p >= to) return {};
      f.insert(f.begin() + static_cast<long>(p), seg.begin(), seg.end());
      return f;
    }
    case TKind::MissingScan: {
      if (L.sos.size() < 3) return {};
      // A scan after the first, picked by the place.
      const size_t k = 1 + static_cast<size_t>(At * static_cast<double>(L.sos.size() - 1)) % (L.sos.size() - 1);
      const size_t end = k + 1 < L.sos.size() ? L.sos[k + 1] : L.eoi;
      // Tables between the scans stay: the scan alone goes.
      size_t scan_end = L.data[k];
      while (scan_end + 1 < end && !(f[scan_end] == 0xFF && f[scan_end + 1] != 0 &&
                                      !(f[scan_end + 1] >= 0xD0 && f[scan_end + 1] <= 0xD7)))
        ++scan_end;
      f.erase(f.begin() + static_cast<long>(L.sos[k]), f.begin() + static_cast<long>(scan_end));
      return f;
    }
    case TKind::HeightInDNL: {
      const size_t h = size_t{f[L.sof + 5]} << 8 | f[L.sof + 6];
      f[L.sof + 5] = f[L.sof + 6] = 0;
      f.insert(f.begin() + static_cast<long>(L.eoi),
               {0xFF, 0xDC, 0x00, 0x04, static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h)});
      return f;
    }
    case TKind::NoEndMarker:
      f.resize(L.eoi);
      return f;
    case TKind::GarbageAfterEnd:
      for (int i = 0; i < 64; ++i) f.push_back(static_cast<uint8_t>(Rng()));
      return f;
    case TKind::CutAfterScan:
    case TKind::StrayBetweenScans:
    case TKind::LaterScansGone: {
      if (L.sos.size() < 2) return {};
      const size_t k = pick_scan(0, 1), e = scan_end(k);
      if (K == TKind::CutAfterScan) f.resize(e);
      if (K == TKind::LaterScansGone) {
        f.resize(e);
        f.insert(f.end(), {0xFF, 0xD9});
      }
      if (K == TKind::StrayBetweenScans) {
        const size_t n = 1 + Rng() % 16;
        for (size_t i = 0; i < n; ++i) f.insert(f.begin() + static_cast<long>(e), static_cast<uint8_t>(Rng() % 0xFF));
      }
      return f;
    }
    case TKind::FlipInLaterScan: {
      if (L.sos.size() < 2) return {};
      const size_t k = 1 + Rng() % (L.sos.size() - 1), e = scan_end(k);
      if (e <= L.data[k]) return {};
      const size_t p = L.data[k] + static_cast<size_t>(At * static_cast<double>(e - L.data[k]));
      f[std::min(p, e - 1)] ^= static_cast<uint8_t>(1u << (Rng() % 8));
      return f;
    }
    case TKind::StrayBeforeEnd: {
      // A byte or two there are a writer's padding (the interop tests keep
      // such a file sound).
      const size_t n = 3 + std::min<size_t>(5, static_cast<size_t>(At * 6));
      for (size_t i = 0; i < n; ++i) f.insert(f.begin() + static_cast<long>(L.eoi), static_cast<uint8_t>(Rng() % 0xFF));
      return f;
    }
    case TKind::ShortFrame: {
      const size_t h = size_t{f[L.sof + 5]} << 8 | f[L.sof + 6];
      const size_t fewer = 1 + std::min<size_t>(39, static_cast<size_t>(At * 40));
      if (h <= fewer) return {};
      f[L.sof + 5] = static_cast<uint8_t>((h - fewer) >> 8);
      f[L.sof + 6] = static_cast<uint8_t>(h - fewer);
      return f;
    }
  }
  return {};
}

}  // namespace jpeg_damage
