/*
 * Decodes the data of a three-layer sensor and turns it into colour. LoadFoveonRaw reads a
 * difference table and a code table from fixed offsets and builds a Huffman tree from the codes.
 * It then accumulates per-layer predictions along each row into Image. foveon_interpolate runs
 * fixed passes over Image in order: colour transform, first-layer sharpening, despeckle, chroma
 * estimate, final matrix, and chroma restore from a quarter-size image. One RowWindow is shared by
 * the windowed passes. The fixed-point arithmetic uses ShiftDown, which rounds toward zero.
 */
#include "imaging/io/raw/RawFoveon.h"

#include <algorithm>
#include <array>
#include <vector>

#include "imaging/io/raw/RawBitReader.h"
#include "imaging/io/raw/RawFoveonTables.h"
#include "rtl/ByteOrder.h"

// The magnitude is shifted so negative values round toward zero. ShiftDown(-5, 1) gives -2, where
// -5 >> 1 gives -3.
int64_t ShiftDown(int64_t A, int32_t S) { return A < 0 ? -((-A) >> S) : A >> S; }

// Curve[0] holds the count n, and the next n entries give the values for 0 to n-1. Negative inputs
// mirror with a sign flip. Inputs at or beyond either end give one past the last value: with n 4,
// an input of 9 gives w[3]+1 and -9 gives -w[3]-1.
int32_t ApplyCurve(int64_t I, const int32_t* Curve) {
  const int64_t n = Curve[0];
  const int32_t* w = Curve + 1;
  if (I <= -n) return -w[n - 1] - 1;
  if (I < 0) return -w[-I];
  if (I < n) return w[I];
  return w[n - 1] + 1;
}

void SetFoveonCoeff(TIERawContext& Ctx) {
  for (int32_t i = 0; i < 3; ++i)
    for (int32_t j = 0; j < 3; ++j) Ctx.Coeff[i][j] = kFoveonCoeff[i][j] * Ctx.PreMul[i];
  Ctx.UseCoeff = true;
}

// Code packs a bit length in its top five bits and the path bits below it. A node becomes a leaf
// at the index of the first Codes entry equal to Code. Otherwise it branches to the 0 and 1
// extensions of the path, until the length reaches 27. Code 0 is never matched, so the root always
// branches; its children are 1<<27 and (1<<27)|1.
TIERawHuffNode* MakeFoveonDecoder(TIERawContext& Ctx, const uint32_t* Codes, uint32_t Code) {
  TIERawHuffNode* node = NewDecodeNode(Ctx);
  if (Code != 0)
    for (int32_t i = 0; i < 1024; ++i)
      if (Codes[i] == Code) {
        node->Leaf = i;
        return node;
      }
  const uint32_t len = Code >> 27;
  if (len < 27) {
    const uint32_t next = ((len + 1) << 27) | ((Code << 1) & 0x7FFFFFF);
    node->Branch[0] = MakeFoveonDecoder(Ctx, Codes, next);
    node->Branch[1] = MakeFoveonDecoder(Ctx, Codes, next | 1);
  }
  return node;
}

void LoadFoveonRaw(TIERawContext& Ctx) {
  // At byte 260 begin 1024 signed 16-bit differences, followed by 1024 32-bit codes.
  RawSeek(Ctx, 260);
  int16_t diff[1024];
  std::vector<uint32_t> codes(1024);
  for (int16_t& d : diff) d = static_cast<int16_t>(GetWord(Ctx));
  for (uint32_t& c : codes) c = GetLong(Ctx);
  InitDecoder(Ctx);
  const TIERawHuffNode* root = MakeFoveonDecoder(Ctx, codes.data(), 0);
  uint32_t bitbuf = 0;
  int32_t bit = -1;
  auto next32 = [&]() {
    uint8_t b[4];
    RawRead(Ctx, b, 4);
    return LoadBE32(b);
  };
  RawStartProgress(Ctx, Ctx.RawHeight);
  for (int32_t row = 0; row < Ctx.RawHeight; ++row) {
    RawRowProgress(Ctx, row);
    int16_t pred[3] = {0, 0, 0};
    // Each row starts on a fresh 32-bit word. Leftover bits of the last word are dropped. A row
    // that ended exactly on bit 0 has one whole word read and discarded. The first row has bit -1,
    // so nothing is skipped.
    if (bit == 0) next32();
    bit = 0;
    for (int32_t col = 0; col < Ctx.RawWidth; ++col) {
      for (int32_t c = 0; c < 3; ++c) {
        const TIERawHuffNode* node = root;
        while (node->Branch[0]) {
          if (bit == 0) bitbuf = next32();
          // Bits are taken from the most significant end. After a load, bit runs 31, 30 ... 0, and
          // at 0 the next step reloads.
          bit = (bit - 1) & 31;
          node = node->Branch[(bitbuf >> bit) & 1];
        }
        // The mask keeps the leaf within the diff table. Each layer's prediction starts at zero
        // for every row and accumulates along it.
        pred[c] = static_cast<int16_t>(pred[c] + diff[node->Leaf & 1023]);
      }
      const int32_t R = row - Ctx.TopMargin, C = col - Ctx.LeftMargin;
      // Only pixels inside the margins are stored, and only positive predictions; every other
      // sample keeps its value.
      if (R >= 0 && R < Ctx.Height && C >= 0 && C < Ctx.Width)
        for (int32_t c = 0; c < 3; ++c)
          if (pred[c] > 0) ImageSample(Ctx, R, C, c) = static_cast<uint16_t>(pred[c]);
    }
  }
}

namespace {

using Triple = std::array<int64_t, 3>;

uint16_t Store(int64_t V) { return static_cast<uint16_t>(std::clamp<int64_t>(V, 0, 65535)); }

// Five rows of Width triples, used as a window that moves down the image.
class RowWindow {
 public:
  explicit RowWindow(int32_t Width) : width_(Width) {
    for (auto& r : rows_) RawAllocate(r, static_cast<size_t>(Width), "foveon_interpolate()");
  }
  Triple& At(int32_t Row, int32_t Col) { return rows_[static_cast<size_t>(Row)][static_cast<size_t>(Col)]; }
  // Rotates: row 0 leaves, row 4 is free for the row brought in.
  void Rotate() { std::rotate(rows_.begin(), rows_.begin() + 1, rows_.end()); }
  int32_t Width() const { return width_; }

 private:
  int32_t width_;
  std::array<std::vector<Triple>, 5> rows_;
};

// The working image of a three-layer sensor: Height rows of Width pixels.
struct FoveonImage {
  TIERawContext& ctx;
  int32_t H, W;
  // The index r*W+c is formed in 64 bits; callers keep r within H and c within W.
  std::array<uint16_t, 4>& px(int32_t r, int32_t c) { return ctx.Image[static_cast<size_t>(int64_t{r} * W + c)]; }
};

// The layers' differences from their left neighbour and a polynomial of
// the three layers turn the sensor's values into colour.
void TransformColours(FoveonImage& f) {
  for (int32_t row = 0; row < f.H; ++row) {
    RawCheckAbort(f.ctx);
    Triple prev{f.px(row, 0)[0], f.px(row, 0)[1], f.px(row, 0)[2]};
    for (int32_t col = 0; col < f.W; ++col) {
      auto& P = f.px(row, col);
      int64_t I[3];
      for (int32_t c = 0; c < 3; ++c) {
        // prev holds the left neighbour's value before this pass, and at column 0 it is the pixel
        // itself, so d is 0 there.
        const int64_t d = P[static_cast<size_t>(c)] - prev[static_cast<size_t>(c)];
        prev[static_cast<size_t>(c)] = P[static_cast<size_t>(c)];
        // The difference plus a small square term is scaled by 13107/16384, about 0.8, and added
        // to the sample.
        I[c] = P[static_cast<size_t>(c)] + ShiftDown((d + ((d * d) >> 14)) * 13107, 14);
      }
      // The products are taken in 32 bits, as the transform was fitted.
      auto term = [](int64_t a, int64_t b) { return int64_t{static_cast<uint32_t>(a * b) >> 14}; };
      // w0 holds squares and w2 cubes. w1[2-j] holds the product of the two layers other than j,
      // so j 0 fills w1[2] with I1*I2.
      int64_t w0[3], w1[3], w2[3];
      for (int32_t j = 0; j < 3; ++j) {
        w0[j] = term(I[j], I[j]);
        w2[j] = term(I[j], w0[j]);
        w1[2 - j] = term(I[(j + 1) % 3], I[(j + 2) % 3]);
      }
      const int64_t terms[9] = {w0[0], w0[1], w0[2], w1[0], w1[1], w1[2], w2[0], w2[1], w2[2]};
      for (int32_t c = 0; c < 3; ++c) {
        int64_t s = 0;
        for (int32_t k = 0; k < 9; ++k) s += kFoveonTrans[c][k] * terms[k];
        // The fitted sum plus the layer is scaled by kFoveonMul in float. It is limited to ±1e9 so
        // the conversion to int64 stays in range, then clamped to 0..32000.
        const double v = static_cast<double>(static_cast<float>(ShiftDown(s, 14) + I[c]) * kFoveonMul[c]);
        const int64_t t = static_cast<int64_t>(std::clamp(v, -1.0e9, 1.0e9));
        P[static_cast<size_t>(c)] = static_cast<uint16_t>(std::clamp<int64_t>(t, 0, 32000));
      }
    }
  }
}

// The first layer is sharpened against a 5 x 5 blur of itself, kept in the
// row window as rows are passed.
void SharpenFirstLayer(FoveonImage& f, RowWindow& S) {
  const int32_t W = f.W;
  // brought is the last image row whose blur has entered window row 4. Bringing rows up to r+2
  // leaves image rows r-2..r+2 in window rows 0..4; for r 2 the first five bring calls load rows
  // 0..4.
  int32_t brought = -1;
  auto bring = [&](int32_t r) {
    S.Rotate();
    // Horizontal weights 1-4-6-4-1 sum to 16 and are rounded by +8 and >>4. Columns 0, 1, W-2 and
    // W-1 of the window are not written.
    for (int32_t col = 2; col < W - 2; ++col)
      S.At(4, col)[0] = (4 * (f.px(r, col - 1)[0] + f.px(r, col + 1)[0]) + 6 * f.px(r, col)[0] + f.px(r, col - 2)[0] +
                         f.px(r, col + 2)[0] + 8) >> 4;
  };
  for (int32_t r = 2; r < f.H - 2; ++r) {
    RawCheckAbort(f.ctx);
    while (brought < r + 2) bring(++brought);
    int64_t last = 0;
    for (int32_t col = 2; col < W - 2; ++col) {
      // The same weights, applied down the five window rows, give the 5 x 5 blur v at (r, col).
      const int64_t v = ShiftDown(4 * (S.At(1, col)[0] + S.At(3, col)[0]) + 6 * S.At(2, col)[0] + S.At(0, col)[0] +
                                      S.At(4, col)[0] + 8,
                                  4);
      if (col == 2) last = v;
      // v is blended with the previous column's blur at weight 1/8; the first column uses itself.
      // The sample then moves away from this blur by a quarter of the difference. P0 1000 against
      // y 800 becomes 1050, clamped to 0..10000.
      const int64_t y = ShiftDown(7 * v + last, 3);
      last = v;
      auto& P = f.px(r, col);
      P[0] = static_cast<uint16_t>(std::clamp<int64_t>(P[0] + ShiftDown(P[0] - y, 2), 0, 10000));
    }
  }
}

// Each sample is held within the range of its eight neighbours (the left
// one as it was before this pass changed it).
void Despeckle(FoveonImage& f) {
  for (int32_t row = 1; row < f.H - 1; ++row) {
    RawCheckAbort(f.ctx);
    Triple prev{f.px(row, 0)[0], f.px(row, 0)[1], f.px(row, 0)[2]};
    for (int32_t col = 1; col < f.W - 1; ++col) {
      auto& P = f.px(row, col);
      for (size_t c = 0; c < 3; ++c) {
        // The range starts from the left neighbour's value before the clamp and takes in the right
        // neighbour and the three above and below. A sample of 50 among neighbours spanning 10..20
        // becomes 20.
        int64_t mn = prev[c], mx = prev[c];
        auto take = [&](int64_t v) {
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        };
        take(f.px(row, col + 1)[c]);
        for (int32_t i = -1; i <= 1; ++i) {
          take(f.px(row - 1, col + i)[c]);
          take(f.px(row + 1, col + i)[c]);
        }
        // The unclamped value is saved first, so the next column compares against it.
        prev[c] = P[c];
        P[c] = static_cast<uint16_t>(std::clamp<int64_t>(P[c], mn, mx));
      }
    }
  }
}

// Each pixel's colour is pulled towards that of its 5 x 5 box at the
// pixel's own brightness, through the noise curves.
void EstimateChroma(FoveonImage& f, RowWindow& S) {
  const int32_t W = f.W;
  int32_t brought = -1;
  auto bring = [&](int32_t r) {
    S.Rotate();
    for (int32_t col = 2; col < W - 2; ++col)
      for (size_t c = 0; c < 3; ++c) {
        int64_t s = 0;
        // Window rows keep horizontal 5-sums per layer, so adding five window rows gives the 5 x 5
        // box total.
        for (int32_t i = -2; i <= 2; ++i) s += f.px(r, col + i)[c];
        S.At(4, col)[c] = s;
      }
  };
  for (int32_t r = 2; r < f.H - 2; ++r) {
    RawCheckAbort(f.ctx);
    while (brought < r + 2) bring(++brought);
    for (int32_t col = 2; col < W - 2; ++col) {
      auto& P = f.px(r, col);
      int64_t box[3] = {};
      for (int32_t k = 0; k < 5; ++k)
        for (size_t c = 0; c < 3; ++c) box[c] += S.At(k, col)[c];
      // ratio, in 16.16 fixed point, scales the box to the pixel's brightness. The offsets keep it
      // finite: a black pixel in a black box gives 60*65536/1500 = 2621.
      const int64_t ratio = (60 + int64_t{P[0]} + P[1] + P[2]) * 65536 / (1500 + box[0] + box[1] + box[2]);
      int64_t I[3];
      for (size_t k = 0; k < 3; ++k) {
        // a is the box's layer k at the pixel's brightness. Curve 1 limits how far the sample
        // moves toward it, and curve 2 of the result is then subtracted.
        const int64_t a = ShiftDown(ratio * box[k], 16);
        const int64_t y = ApplyCurve(a - P[k], kFoveonCurve1) + P[k] - 13 - (k == 1 ? 1 : 0);
        I[k] = y - ApplyCurve(y, kFoveonCurve2);
      }
      // m counts the middle layer twice. Each layer is pulled toward m through curve 2 and kept at
      // zero or above.
      const int64_t m = ShiftDown(I[0] + 2 * I[1] + I[2], 2);
      for (size_t k = 0; k < 3; ++k) P[k] = Store(std::max<int64_t>(0, I[k] - ApplyCurve(I[k] - m, kFoveonCurve2)));
    }
  }
}

// The final colour matrix, every pixel.
void ApplyFinalMatrix(FoveonImage& f) {
  for (auto& P : f.ctx.Image) {
    int64_t out[3];
    for (int32_t j = 0; j < 3; ++j)
      out[j] = std::clamp<int64_t>(
          ShiftDown(kFoveonFinal[j][0] * int64_t{P[0]} + kFoveonFinal[j][1] * int64_t{P[1]} +
                        kFoveonFinal[j][2] * int64_t{P[2]} + 4096,
                    13),
          0, 24000);
    for (size_t j = 0; j < 3; ++j) P[j] = static_cast<uint16_t>(out[j]);
  }
}

// A quarter-size image of 4 x 4 sums, smoothed upwards from the last row.
std::vector<std::array<int16_t, 3>> QuarterImage(FoveonImage& f) {
  // Rows and columns past a multiple of 4 are left out; a height of 10 gives 2 quarter rows.
  const int32_t qh = f.H / 4, qw = f.W / 4;
  std::vector<std::array<int16_t, 3>> Q;
  RawAllocate(Q, static_cast<size_t>(qh) * static_cast<size_t>(qw), "foveon_interpolate()");
  auto q = [&](int32_t r, int32_t c) -> std::array<int16_t, 3>& { return Q[static_cast<size_t>(r) * qw + c]; };
  for (int32_t qr = qh - 1; qr >= 0; --qr)
    for (int32_t qc = 0; qc < qw; ++qc) {
      int64_t t[3] = {};
      for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
          for (size_t c = 0; c < 3; ++c) t[c] += f.px(4 * qr + y, 4 * qc + x)[c];
      // The last quarter row holds its 16-pixel average. Each row above takes 1840/4096 of the row
      // below plus 141/4096 of its own 16-pixel sum, which is 2256/4096 of its average; the
      // weights total 4096.
      for (size_t c = 0; c < 3; ++c)
        q(qr, qc)[c] = static_cast<int16_t>(qr == qh - 1 ? t[c] >> 4 : ShiftDown(q(qr + 1, qc)[c] * int64_t{1840} + t[c] * 141, 12));
    }
  return Q;
}

// The colour of the quarter-size image, smoothed right to left, left to
// right and downwards in the row window, is brought back into each pixel
// through the restore curves, keeping its brightness.
void RestoreChroma(FoveonImage& f, RowWindow& S, const std::vector<std::array<int16_t, 3>>& Q) {
  const int32_t qw = f.W / 4;
  auto q = [&](int32_t r, int32_t c) -> const std::array<int16_t, 3>& { return Q[static_cast<size_t>(r) * qw + c]; };
  // Only the area whose sides are multiples of 4 is restored.
  const int32_t wd = f.W & ~3, hd = f.H & ~3;
  for (int32_t r = 0; r < hd; ++r) {
    RawCheckAbort(f.ctx);
    // Every fourth row, window row 0 is rebuilt from the quarter row by a right-to-left recursive
    // filter. Each step takes 1485/8192 of the new value and 6707/8192 of the carried one, summing
    // to 8192, so a constant input settles at itself.
    if ((r & 3) == 0) {
      Triple R{};
      for (int32_t col = wd - 1; col >= 0; --col) {
        for (size_t c = 0; c < 3; ++c) R[c] = ShiftDown(q(r / 4, col / 4)[c] * int64_t{1485} + R[c] * 6707, 13);
        S.At(0, col) = R;
      }
    }
    Triple R{};
    for (int32_t col = 0; col < wd; ++col) {
      // Window row 1 runs the same filter left to right over window row 0.
      for (size_t c = 0; c < 3; ++c) R[c] = ShiftDown(S.At(0, col)[c] * 1485 + R[c] * 6707, 13);
      S.At(1, col) = R;
    }
    for (int32_t col = 0; col < wd; ++col)
      for (size_t c = 0; c < 3; ++c)
        S.At(2, col)[c] = r > 0 ? ShiftDown(S.At(2, col)[c] * 6707 + S.At(1, col)[c] * 1485, 13) : S.At(1, col)[c];
    static const int32_t* const kCurves[3] = {kFoveonCurve3, kFoveonCurve4, kFoveonCurve5};
    for (int32_t col = 0; col < wd; ++col) {
      auto& P = f.px(r, col);
      const Triple& s2 = S.At(2, col);
      const int64_t den = 60 + s2[0] + s2[1] + s2[2];
      // ratio rescales the smoothed colour to this pixel's brightness. A non-positive den gives
      // ratio 0, so every target becomes 0.
      const int64_t ratio = den > 0 ? ((60 + int64_t{P[0]} + P[1] + P[2]) << 16) / den : 0;
      int64_t D[3];
      for (size_t k = 0; k < 3; ++k) D[k] = ApplyCurve(ShiftDown(ratio * s2[k], 16) - P[k], kCurves[k]);
      // dev is an eighth of the summed corrections and is taken from each layer, so the layers
      // shift against one another more than the total moves.
      const int64_t dev = ShiftDown(D[0] + D[1] + D[2], 3);
      for (size_t k = 0; k < 3; ++k) P[k] = Store(std::max<int64_t>(0, P[k] + D[k] - dev));
    }
  }
}

}  // namespace

// The passes depend on this order. Each reads Image as the pass before left it, and RowWindow is
// reused across the windowed passes.
void foveon_interpolate(TIERawContext& Ctx) {
  FoveonImage f{Ctx, Ctx.Height, Ctx.Width};
  // The filters need two pixels of border on every side.
  if (f.H < 5 || f.W < 5) return;
  TransformColours(f);
  RowWindow S(f.W);
  SharpenFirstLayer(f, S);
  Despeckle(f);
  EstimateChroma(f, S);
  ApplyFinalMatrix(f);
  // QuarterImage is built from the matrixed image before RestoreChroma changes any pixel.
  RestoreChroma(f, S, QuarterImage(f));
}
