#include "imaging/io/formats/J2000Packets.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "imaging/io/formats/ByteReader.h"

namespace formats {

namespace {

constexpr uint16_t kCOD = 0xFF52, kCOC = 0xFF53, kPOC = 0xFF5F, kPPM = 0xFF60, kPPT = 0xFF61;
constexpr int kMaxLevels = 32;
// What one tile may ask of this walk: precincts of all its components and
// resolutions, code blocks of one precinct's band, positions of an order by
// position. A tile past them is not followed.
constexpr int64_t kMaxPrecincts = int64_t{1} << 20;
constexpr int64_t kMaxBlocks = int64_t{1} << 16;
constexpr int64_t kMaxPositions = int64_t{1} << 22;
// And in all: code blocks set up (the decoder has set up every one of the
// tile's before), and the steps of an order through layers, components and
// resolutions, or positions and resolutions, whether they hold packets or
// not.
constexpr int64_t kMaxTileBlocks = int64_t{1} << 21;
constexpr int64_t kMaxSteps = int64_t{1} << 24;
// Coding passes: one segment for all (at most 109), the arithmetic coder
// bypassed after the tenth, a segment for each, or the high-throughput
// kind, whose segments this does not follow.
constexpr uint8_t kStyleBypass = 0x01, kStyleEachPass = 0x04, kStyleHighThroughput = 0x40;
constexpr int32_t kMaxZeroPlanes = 255;
constexpr size_t kMaxSegments = 1024;
constexpr int64_t kNever = std::numeric_limits<int64_t>::max();

enum TOrder { kLRCP, kRLCP, kRPCL, kPCRL, kCPRL };

int64_t CeilDiv(int64_t A, int64_t B) { return A >= 0 ? (A + B - 1) / B : -((-A) / B); }
int64_t FloorPow2(int64_t A, int E) { return A >> E; }
int64_t CeilPow2(int64_t A, int E) { return -((-A) >> E); }

// ---- coding parameters

struct TCompCoding {
  int levels = 0;
  int xcb = 6, ycb = 6;  // code-block size exponents
  uint8_t style = 0;
  bool reversible = true;
  std::array<uint8_t, kMaxLevels + 1> precincts{};  // PPx in the low nibble, PPy in the high
};

struct TCoding {
  int order = kLRCP;
  int layers = 1;
  bool sop = false, eph = false;
  std::vector<TCompCoding> comps;
};

bool ReadCodingOfComponent(TByteReader& R, bool Precincts, TCompCoding& C) {
  C.levels = R.U8();
  C.xcb = R.U8() + 2;
  C.ycb = R.U8() + 2;
  C.style = R.U8();
  C.reversible = R.U8() == 1;
  if (R.Failed() || C.levels > kMaxLevels || C.xcb > 10 || C.ycb > 10 || C.xcb + C.ycb > 12) return false;
  if (C.style & kStyleHighThroughput) return false;
  for (int i = 0; i <= C.levels; ++i) {
    C.precincts[static_cast<size_t>(i)] = Precincts ? R.U8() : 0xFF;
    const uint8_t pp = C.precincts[static_cast<size_t>(i)];
    if (i > 0 && ((pp & 15) == 0 || (pp >> 4) == 0)) return false;
  }
  return !R.Failed();
}

// Calls Visit(marker, content) for each marker segment of Bytes; false
// where the segments do not walk, or Visit refuses one.
template <class F>
bool WalkSegments(const std::vector<uint8_t>& Bytes, F Visit) {
  size_t at = 0;
  while (at + 4 <= Bytes.size()) {
    const auto marker = static_cast<uint16_t>(Bytes[at] << 8 | Bytes[at + 1]);
    const auto length = static_cast<size_t>(Bytes[at + 2] << 8 | Bytes[at + 3]);
    if (marker >> 8 != 0xFF || length < 2 || at + 2 + length > Bytes.size()) return false;
    TByteReader r(Bytes.data() + at + 4, length - 2);
    r.SetBigEndian(true);
    if (!Visit(marker, r)) return false;
    at += 2 + length;
  }
  return at == Bytes.size();
}

// The coding style segments of the main header, then of the tile's, each
// over what came before (a tile's style over the components' of the main
// header, as the decoder takes them).
bool ReadCoding(const TJ2000TileData& T, TCoding& C) {
  const size_t comps = T.steps.size();
  C.comps.assign(comps, TCompCoding{});
  bool styled = false;
  const auto visit = [&](uint16_t Marker, TByteReader& R) {
    if (Marker == kPOC || Marker == kPPM || Marker == kPPT) return false;
    if (Marker == kCOD) {
      const uint8_t scod = R.U8();
      C.order = R.U8();
      C.layers = R.U16();
      R.U8();  // the component transform
      TCompCoding cc;
      if (!ReadCodingOfComponent(R, scod & 1, cc) || C.order > kCPRL || C.layers == 0) return false;
      C.sop = scod & 2;
      C.eph = scod & 4;
      std::fill(C.comps.begin(), C.comps.end(), cc);
      styled = true;
      return true;
    }
    if (Marker == kCOC) {
      const size_t comp = comps < 257 ? R.U8() : R.U16();
      const uint8_t scoc = R.U8();
      return comp < comps && ReadCodingOfComponent(R, scoc & 1, C.comps[comp]);
    }
    return true;
  };
  return WalkSegments(T.main_header, visit) && WalkSegments(T.tile_headers, visit) && styled;
}

// ---- the tile's geometry

struct TRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
};

struct TBand {
  TRect rect;  // in the band's coordinates
  int yo = 0;  // 1 for a band of high vertical frequencies
};

struct TResolution {
  TRect rect;
  int pdx = 15, pdy = 15;
  int64_t pw = 0, ph = 0;
  // The precinct grid in the bands' coordinates, and the code blocks'
  // size exponents.
  int64_t grid_x0 = 0, grid_y0 = 0;
  int grid_w = 15, grid_h = 15, block_w = 6, block_h = 6;
  std::vector<TBand> bands;
  int64_t first = 0;  // its first precinct's index among the tile's
};

struct TComponent {
  TRect rect;
  int64_t dx = 1, dy = 1;
  TCompCoding coding;
  std::vector<TResolution> res;
};

TResolution MakeResolution(const TComponent& C, int R) {
  const TCompCoding& k = C.coding;
  const int levelno = k.levels - R;
  TResolution res;
  res.rect = {CeilPow2(C.rect.x0, levelno), CeilPow2(C.rect.y0, levelno), CeilPow2(C.rect.x1, levelno),
              CeilPow2(C.rect.y1, levelno)};
  res.pdx = k.precincts[static_cast<size_t>(R)] & 15;
  res.pdy = k.precincts[static_cast<size_t>(R)] >> 4;
  const int64_t px0 = FloorPow2(res.rect.x0, res.pdx) << res.pdx, py0 = FloorPow2(res.rect.y0, res.pdy) << res.pdy;
  const int64_t px1 = CeilPow2(res.rect.x1, res.pdx) << res.pdx, py1 = CeilPow2(res.rect.y1, res.pdy) << res.pdy;
  res.pw = res.rect.x0 == res.rect.x1 ? 0 : (px1 - px0) >> res.pdx;
  res.ph = res.rect.y0 == res.rect.y1 ? 0 : (py1 - py0) >> res.pdy;
  res.grid_x0 = R == 0 ? px0 : CeilPow2(px0, 1);
  res.grid_y0 = R == 0 ? py0 : CeilPow2(py0, 1);
  res.grid_w = R == 0 ? res.pdx : res.pdx - 1;
  res.grid_h = R == 0 ? res.pdy : res.pdy - 1;
  res.block_w = std::min(k.xcb, res.grid_w);
  res.block_h = std::min(k.ycb, res.grid_h);
  if (R == 0) {
    res.bands.push_back({res.rect, 0});
  } else {
    const int nb = levelno + 1;
    for (int b = 1; b <= 3; ++b) {
      const int xo = b & 1, yo = b >> 1;
      const int64_t ox = int64_t{xo} << levelno, oy = int64_t{yo} << levelno;
      res.bands.push_back({{CeilPow2(C.rect.x0 - ox, nb), CeilPow2(C.rect.y0 - oy, nb), CeilPow2(C.rect.x1 - ox, nb),
                            CeilPow2(C.rect.y1 - oy, nb)},
                           yo});
    }
  }
  return res;
}

// The components of the tile, their resolutions and precincts; false past
// the limits.
bool MakeComponents(const TJ2000TileData& T, const TCoding& K, std::vector<TComponent>& Comps, int64_t& Precincts) {
  Precincts = 0;
  for (size_t c = 0; c < T.steps.size(); ++c) {
    TComponent comp;
    comp.dx = T.steps[c].first;
    comp.dy = T.steps[c].second;
    if (comp.dx <= 0 || comp.dy <= 0) return false;
    comp.rect = {CeilDiv(T.x0, comp.dx), CeilDiv(T.y0, comp.dy), CeilDiv(T.x1, comp.dx), CeilDiv(T.y1, comp.dy)};
    comp.coding = K.comps[c];
    for (int r = 0; r <= comp.coding.levels; ++r) {
      TResolution res = MakeResolution(comp, r);
      res.first = Precincts;
      if (res.pw > kMaxPrecincts || res.ph > kMaxPrecincts) return false;
      Precincts += res.pw * res.ph;
      if (Precincts > kMaxPrecincts) return false;
      comp.res.push_back(std::move(res));
    }
    Comps.push_back(std::move(comp));
  }
  return true;
}

// Precinct P of a band, in the band's coordinates.
TRect PrecinctInBand(const TResolution& Res, const TBand& Band, int64_t P) {
  const int64_t x0 = Res.grid_x0 + (P % Res.pw) * (int64_t{1} << Res.grid_w);
  const int64_t y0 = Res.grid_y0 + (P / Res.pw) * (int64_t{1} << Res.grid_h);
  return {std::max(x0, Band.rect.x0), std::max(y0, Band.rect.y0),
          std::min(x0 + (int64_t{1} << Res.grid_w), Band.rect.x1),
          std::min(y0 + (int64_t{1} << Res.grid_h), Band.rect.y1)};
}

// ---- where a lost coefficient reaches

// The first sample of a signal [Start, End) that the inverse transform
// changes through the coefficient at position P (even: low-pass, odd:
// high-pass). The reversible filter reaches one sample from a low-pass
// coefficient and two from a high-pass one, the irreversible three and
// four; near the start, through the signal's mirror image, and in a short
// signal, the first sample.
int64_t FirstReached(int64_t P, bool High, int64_t Start, int64_t End, bool Reversible) {
  const int64_t reach = Reversible ? (High ? 2 : 1) : (High ? 4 : 3);
  if (P - Start <= reach || End - Start <= 2 * reach + 2) return Start;
  return P - reach;
}

// The first row of component C that precinct P of resolution R reaches;
// kNever for a precinct that holds no coefficient.
int64_t FirstRowOfPrecinct(const TComponent& C, int R, int64_t P) {
  const TResolution& res = C.res[static_cast<size_t>(R)];
  const bool rev = C.coding.reversible;
  int64_t row = kNever;
  for (const TBand& band : res.bands) {
    if (band.rect.Empty()) continue;
    const TRect prc = PrecinctInBand(res, band, P);
    if (prc.Empty()) continue;
    const int64_t first = R == 0 ? prc.y0 : FirstReached(2 * prc.y0 + band.yo, band.yo == 1, res.rect.y0, res.rect.y1, rev);
    row = std::min(row, first);
  }
  if (row == kNever) return row;
  for (size_t r = static_cast<size_t>(R) + 1; r < C.res.size(); ++r)
    row = FirstReached(2 * row, false, C.res[r].rect.y0, C.res[r].rect.y1, rev);
  return row;
}

// ---- packet headers

// The bits of a packet header: after a byte of 0xFF, the next gives seven.
class TBits {
 public:
  TBits(const uint8_t* P, size_t N) : p_(P), n_(N) {}
  // The next Count bits; false where the data end first.
  bool Read(int Count, uint32_t& Value) {
    Value = 0;
    for (int i = 0; i < Count; ++i) {
      if (ct_ == 0 && !ByteIn()) return false;
      --ct_;
      Value = Value << 1 | ((buf_ >> ct_) & 1);
    }
    return true;
  }
  bool Align() {
    if ((buf_ & 0xFF) == 0xFF && !ByteIn()) return false;
    ct_ = 0;
    return true;
  }
  size_t Used() const { return pos_; }

 private:
  bool ByteIn() {
    buf_ = (buf_ << 8) & 0xFFFF;
    ct_ = buf_ == 0xFF00 ? 7 : 8;
    if (pos_ >= n_) return false;
    buf_ |= p_[pos_++];
    return true;
  }
  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  uint32_t buf_ = 0;
  int ct_ = 0;
};

class TTagTree {
 public:
  void Init(int64_t W, int64_t H) {
    for (;;) {
      dims_.emplace_back(W, H);
      value_.emplace_back(static_cast<size_t>(W * H), 999);
      low_.emplace_back(static_cast<size_t>(W * H), 0);
      if (W * H <= 1) break;
      W = (W + 1) / 2;
      H = (H + 1) / 2;
    }
  }
  // Whether leaf (X, Y) is below Threshold: 1, 0, or -1 where the bits end.
  int Decode(TBits& B, int64_t X, int64_t Y, int32_t Threshold) {
    int32_t low = 0;
    for (size_t k = dims_.size(); k-- > 0;) {
      const auto at = static_cast<size_t>((Y >> k) * dims_[k].first + (X >> k));
      int32_t& node_low = low_[k][at];
      int32_t& node_value = value_[k][at];
      if (low > node_low) node_low = low;
      else low = node_low;
      while (low < Threshold && low < node_value) {
        uint32_t bit = 0;
        if (!B.Read(1, bit)) return -1;
        if (bit) node_value = low;
        else ++low;
      }
      node_low = low;
    }
    return value_[0][static_cast<size_t>(Y * dims_[0].first + X)] < Threshold ? 1 : 0;
  }

 private:
  std::vector<std::pair<int64_t, int64_t>> dims_;
  std::vector<std::vector<int32_t>> value_, low_;
};

struct TSegment {
  int32_t max_passes = 0, passes = 0;
};

struct TBlock {
  int32_t length_bits = 3;
  std::vector<TSegment> segments;
};

struct TBandState {
  int64_t cw = 0, ch = 0;
  TTagTree inclusion, zero_planes;
  std::vector<TBlock> blocks;
};

struct TPrecinctState {
  std::vector<TBandState> bands;
};

// The code blocks of precinct P in each band of resolution R; false past
// the limits.
bool MakePrecinctState(const TResolution& Res, int64_t P, TPrecinctState& S, int64_t& Blocks) {
  for (const TBand& band : Res.bands) {
    TBandState b;
    if (!band.rect.Empty()) {
      const TRect prc = PrecinctInBand(Res, band, P);
      b.cw = std::max<int64_t>(0, ((CeilPow2(prc.x1, Res.block_w) << Res.block_w) -
                                   (FloorPow2(prc.x0, Res.block_w) << Res.block_w)) >> Res.block_w);
      b.ch = std::max<int64_t>(0, ((CeilPow2(prc.y1, Res.block_h) << Res.block_h) -
                                   (FloorPow2(prc.y0, Res.block_h) << Res.block_h)) >> Res.block_h);
      if (b.cw > kMaxBlocks || b.ch > kMaxBlocks || b.cw * b.ch > kMaxBlocks) return false;
      Blocks += b.cw * b.ch;
      if (Blocks > kMaxTileBlocks) return false;
      if (b.cw * b.ch > 0) {
        b.inclusion.Init(b.cw, b.ch);
        b.zero_planes.Init(b.cw, b.ch);
        b.blocks.resize(static_cast<size_t>(b.cw * b.ch));
      }
    }
    S.bands.push_back(std::move(b));
  }
  return true;
}

void OpenSegment(TBlock& B, uint8_t Style) {
  TSegment s;
  if (Style & kStyleEachPass) s.max_passes = 1;
  else if (Style & kStyleBypass)
    s.max_passes = B.segments.empty() ? 10
                   : (B.segments.back().max_passes == 1 || B.segments.back().max_passes == 10) ? 2 : 1;
  else s.max_passes = 109;
  B.segments.push_back(s);
}

int FloorLog2(uint32_t N) {
  int l = 0;
  while (N >>= 1) ++l;
  return l;
}

// A code block's part of a packet header of layer Layer: its new coding
// passes and the bytes they take (Body grows by them). False where the bits
// end first, or say what no encoder writes.
bool ReadBlock(TBits& B, TBandState& Band, int64_t Index, int32_t Layer, uint8_t Style, int64_t& Body) {
  TBlock& blk = Band.blocks[static_cast<size_t>(Index)];
  const int64_t x = Index % Band.cw, y = Index / Band.cw;
  uint32_t bit = 0;
  int included;
  if (blk.segments.empty()) {
    included = Band.inclusion.Decode(B, x, y, Layer + 1);
  } else {
    included = B.Read(1, bit) ? static_cast<int>(bit) : -1;
  }
  if (included <= 0) return included == 0;
  if (blk.segments.empty()) {
    int32_t planes = 0;
    for (;;) {
      const int below = Band.zero_planes.Decode(B, x, y, planes);
      if (below < 0 || planes > kMaxZeroPlanes) return false;
      if (below) break;
      ++planes;
    }
  }
  // The count of new passes, then the growth of the length's bits.
  uint32_t passes = 0, v = 0;
  if (!B.Read(1, v)) return false;
  if (!v) passes = 1;
  else if (!B.Read(1, v)) return false;
  else if (!v) passes = 2;
  else if (!B.Read(2, v)) return false;
  else if (v != 3) passes = 3 + v;
  else if (!B.Read(5, v)) return false;
  else if (v != 31) passes = 6 + v;
  else if (!B.Read(7, v)) return false;
  else passes = 37 + v;
  for (;;) {
    if (!B.Read(1, v)) return false;
    if (!v) break;
    if (++blk.length_bits > 32) return false;
  }
  if (blk.segments.empty() || blk.segments.back().passes == blk.segments.back().max_passes) OpenSegment(blk, Style);
  while (passes > 0) {
    TSegment& seg = blk.segments.back();
    const auto n = static_cast<uint32_t>(std::min<int64_t>(seg.max_passes - seg.passes, passes));
    const int bits = blk.length_bits + FloorLog2(n);
    uint32_t length = 0;
    if (n == 0 || bits > 32 || !B.Read(bits, length)) return false;
    Body += length;
    seg.passes += static_cast<int32_t>(n);
    passes -= n;
    if (passes > 0) {
      if (blk.segments.size() >= kMaxSegments) return false;
      OpenSegment(blk, Style);
    }
  }
  return true;
}

// The end of the packet of layer Layer of a precinct that starts at Pos of
// the tile's packets; -1 where the data end before it does, or its header
// says what no encoder writes.
int64_t ReadPacket(const std::vector<uint8_t>& Data, int64_t Pos, const TCoding& K, uint8_t Style,
                   TPrecinctState& S, int32_t Layer) {
  const auto size = static_cast<int64_t>(Data.size());
  const auto marker = [&](int64_t At, uint8_t Second) {
    return At + 2 <= size && Data[static_cast<size_t>(At)] == 0xFF && Data[static_cast<size_t>(At + 1)] == Second;
  };
  if (K.sop && marker(Pos, 0x91) && Pos + 6 <= size) Pos += 6;
  if (Pos >= size) return -1;
  TBits bits(Data.data() + Pos, static_cast<size_t>(size - Pos));
  uint32_t present = 0;
  int64_t body = 0;
  if (!bits.Read(1, present)) return -1;
  if (present) {
    for (TBandState& band : S.bands)
      for (int64_t i = 0; i < band.cw * band.ch; ++i)
        if (!ReadBlock(bits, band, i, Layer, Style, body)) return -1;
  }
  if (!bits.Align()) return -1;
  Pos += static_cast<int64_t>(bits.Used());
  if (K.eph && marker(Pos, 0x92)) Pos += 2;
  if (body > size - Pos) return -1;
  return Pos + body;
}

// ---- the order of the packets

// The precinct of resolution R of C whose packets come at position (X, Y)
// of the tile's reference grid, as the decoder steps through positions; -1
// where none does.
int64_t PrecinctAt(const TComponent& C, int R, const TJ2000TileData& T, int64_t X, int64_t Y) {
  const TResolution& res = C.res[static_cast<size_t>(R)];
  const int levelno = static_cast<int>(C.res.size()) - 1 - R;
  const int64_t rx0 = res.rect.x0, ry0 = res.rect.y0;
  const int rpx = res.pdx + levelno, rpy = res.pdy + levelno;
  if (!(Y % (C.dy << rpy) == 0 || (Y == T.y0 && ((ry0 << levelno) % (int64_t{1} << rpy)) != 0))) return -1;
  if (!(X % (C.dx << rpx) == 0 || (X == T.x0 && ((rx0 << levelno) % (int64_t{1} << rpx)) != 0))) return -1;
  if (res.pw == 0 || res.ph == 0 || res.rect.Empty()) return -1;
  const int64_t i = FloorPow2(CeilDiv(X, C.dx << levelno), res.pdx) - FloorPow2(rx0, res.pdx);
  const int64_t j = FloorPow2(CeilDiv(Y, C.dy << levelno), res.pdy) - FloorPow2(ry0, res.pdy);
  return i + j * res.pw;
}

// The step between positions: the least precinct size on the reference
// grid among the components (all, or Only) and their resolutions; 0 where
// one is past what the decoder counts with.
std::pair<int64_t, int64_t> PositionSteps(const std::vector<TComponent>& Comps, int Only = -1) {
  int64_t sx = 0, sy = 0;
  for (size_t c = 0; c < Comps.size(); ++c) {
    if (Only >= 0 && static_cast<int>(c) != Only) continue;
    const TComponent& comp = Comps[c];
    for (size_t r = 0; r < comp.res.size(); ++r) {
      const int levelno = static_cast<int>(comp.res.size() - 1 - r);
      const int ex = comp.res[r].pdx + levelno, ey = comp.res[r].pdy + levelno;
      if (ex >= 31 || ey >= 31) return {0, 0};
      const int64_t dx = comp.dx << ex, dy = comp.dy << ey;
      if (dx > INT32_MAX || dy > INT32_MAX) return {0, 0};
      sx = sx ? std::min(sx, dx) : dx;
      sy = sy ? std::min(sy, dy) : dy;
    }
  }
  return {sx, sy};
}

// Whether the positions of steps S over the tile, each visiting Resolutions
// resolutions, are few enough to walk.
bool FewPositions(const TJ2000TileData& T, std::pair<int64_t, int64_t> S, int64_t Resolutions) {
  if (S.first <= 0 || S.second <= 0) return false;
  const int64_t positions = ((T.x1 - T.x0) / S.first + 2) * ((T.y1 - T.y0) / S.second + 2);
  return positions <= kMaxPositions && positions * Resolutions <= kMaxSteps;
}

// Calls Packet(c, r, p, layer) for each packet of the tile in its order,
// until it returns false; false where the order cannot be walked.
template <class F>
bool ForEachPacket(const TJ2000TileData& T, const TCoding& K, const std::vector<TComponent>& Comps,
                   int64_t Precincts, F Packet) {
  size_t max_res = 0;
  int64_t resolutions = 0;
  for (const TComponent& c : Comps) {
    max_res = std::max(max_res, c.res.size());
    resolutions += static_cast<int64_t>(c.res.size());
  }
  const int layers = K.layers;
  const auto precinct = [&](size_t c, size_t r, int64_t p, int first_layer, int end_layer) {
    for (int l = first_layer; l < end_layer; ++l)
      if (!Packet(c, r, p, l)) return false;
    return true;
  };
  if (K.order == kLRCP || K.order == kRLCP) {
    if (layers * static_cast<int64_t>(max_res) * static_cast<int64_t>(Comps.size()) > kMaxSteps) return false;
    const bool by_layer = K.order == kLRCP;
    for (size_t outer = 0; outer < (by_layer ? static_cast<size_t>(layers) : max_res); ++outer)
      for (size_t inner = 0; inner < (by_layer ? max_res : static_cast<size_t>(layers)); ++inner) {
        const size_t r = by_layer ? inner : outer;
        const int l = static_cast<int>(by_layer ? outer : inner);
        for (size_t c = 0; c < Comps.size(); ++c) {
          if (r >= Comps[c].res.size()) continue;
          const TResolution& res = Comps[c].res[r];
          for (int64_t p = 0; p < res.pw * res.ph; ++p)
            if (!precinct(c, r, p, l, l + 1)) return true;
        }
      }
    return true;
  }
  std::vector<bool> seen(static_cast<size_t>(Precincts), false);
  const auto at = [&](size_t c, size_t r, int64_t x, int64_t y) {
    if (r >= Comps[c].res.size()) return true;
    const int64_t p = PrecinctAt(Comps[c], static_cast<int>(r), T, x, y);
    if (p < 0) return true;
    const auto id = static_cast<size_t>(Comps[c].res[r].first + p);
    if (seen[id]) return true;
    seen[id] = true;
    return precinct(c, r, p, 0, layers);
  };
  const auto walk = [&](std::pair<int64_t, int64_t> S, auto&& Inner) {
    for (int64_t y = T.y0; y < T.y1; y += S.second - (y % S.second))
      for (int64_t x = T.x0; x < T.x1; x += S.first - (x % S.first))
        if (!Inner(x, y)) return false;
    return true;
  };
  if (K.order == kCPRL) {
    for (size_t c = 0; c < Comps.size(); ++c) {
      const auto steps = PositionSteps(Comps, static_cast<int>(c));
      if (!FewPositions(T, steps, static_cast<int64_t>(Comps[c].res.size()))) return false;
      const bool go_on = walk(steps, [&](int64_t x, int64_t y) {
        for (size_t r = 0; r < Comps[c].res.size(); ++r)
          if (!at(c, r, x, y)) return false;
        return true;
      });
      if (!go_on) return true;
    }
    return true;
  }
  const auto steps = PositionSteps(Comps);
  if (!FewPositions(T, steps, resolutions)) return false;
  if (K.order == kPCRL) {
    walk(steps, [&](int64_t x, int64_t y) {
      for (size_t c = 0; c < Comps.size(); ++c)
        for (size_t r = 0; r < Comps[c].res.size(); ++r)
          if (!at(c, r, x, y)) return false;
      return true;
    });
    return true;
  }
  for (size_t r = 0; r < max_res; ++r) {  // RPCL
    const bool go_on = walk(steps, [&](int64_t x, int64_t y) {
      for (size_t c = 0; c < Comps.size(); ++c)
        if (!at(c, r, x, y)) return false;
      return true;
    });
    if (!go_on) return true;
  }
  return true;
}

}  // namespace

int64_t J2000FirstRowOfLostPackets(const TJ2000TileData& T, bool* EveryPacketHeld) {
  TCoding coding;
  if (T.steps.empty() || T.x1 <= T.x0 || T.y1 <= T.y0 || !ReadCoding(T, coding)) return -1;
  std::vector<TComponent> comps;
  int64_t precincts = 0;
  if (!MakeComponents(T, coding, comps, precincts)) return -1;
  std::vector<int32_t> held(static_cast<size_t>(precincts), 0);
  std::vector<std::unique_ptr<TPrecinctState>> states(static_cast<size_t>(precincts));
  int64_t pos = 0;
  size_t part = 0;  // the part the next packet starts in
  int64_t blocks = 0;
  bool limits = false;
  const bool walked = ForEachPacket(T, coding, comps, precincts, [&](size_t c, size_t r, int64_t p, int l) {
    const TResolution& res = comps[c].res[r];
    const auto id = static_cast<size_t>(res.first + p);
    if (!states[id]) {
      states[id] = std::make_unique<TPrecinctState>();
      if (!MakePrecinctState(res, p, *states[id], blocks)) {
        limits = true;
        return false;
      }
    }
    while (part < T.part_ends.size() && T.part_ends[part] <= pos) ++part;
    const int64_t end = ReadPacket(T.packets, pos, coding, comps[c].coding.style, *states[id], l);
    if (end < 0 || part >= T.part_ends.size() || end > T.part_ends[part]) return false;
    pos = end;
    ++held[id];
    return true;
  });
  if (!walked || limits) return -1;
  // Every precinct short of a layer has lost coefficients.
  int64_t first = T.y1;
  if (EveryPacketHeld)
    *EveryPacketHeld = std::all_of(held.begin(), held.end(), [&](int32_t n) { return n >= coding.layers; });
  for (const TComponent& comp : comps)
    for (size_t r = 0; r < comp.res.size(); ++r) {
      const TResolution& res = comp.res[r];
      for (int64_t p = 0; p < res.pw * res.ph; ++p) {
        if (held[static_cast<size_t>(res.first + p)] >= coding.layers) continue;
        const int64_t row = FirstRowOfPrecinct(comp, static_cast<int>(r), p);
        if (row != kNever) first = std::min(first, row * comp.dy);
      }
    }
  return std::clamp(first, T.y0, T.y1);
}

}  // namespace formats
