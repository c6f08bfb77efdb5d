#include "imaging/io/formats/PNGFilters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#define NOBRIVO_PNG_FILTERS_SSE2 1
#endif

namespace {

// Filter types of the one filter method PNG defines.
enum Filter : uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

// Rows unfiltered together: each row's pixel is a short chain of dependent
// steps on the pixel before it, and rows a couple of pixels apart keep the
// processor busy with several chains at once.
constexpr int kGroupRows = 8;
// How far each row of a group runs behind the row above it, in pixels: the
// row below reads the pixel above it and the first byte of the next one.
constexpr int64_t kLag = 2;

int PaethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Where the rows of a group are: row k's filtered bytes at Raw[k], its
// unfiltered ones written at Out[k] (Raw[k] - 1), the row above it at
// Up[k].
struct TGroup {
  const uint8_t* raw[kGroupRows];
  uint8_t* out[kGroupRows];
  const uint8_t* up[kGroupRows];
  uint8_t filter[kGroupRows];
  int rows;
};

// One row byte by byte, into Out (which may be Raw - 1): the road where no
// vector unit is, and the reference the vector road is held to.
void UnfilterRowBytes(uint8_t* out, const uint8_t* raw, const uint8_t* up, int64_t n, int bpp, uint8_t filter) {
  for (int64_t i = 0; i < n; ++i) {
    const int a = i >= bpp ? out[i - bpp] : 0, b = up[i], c = i >= bpp ? up[i - bpp] : 0;
    int p = 0;
    switch (filter) {
      case kSub: p = a; break;
      case kUp: p = b; break;
      case kAverage: p = (a + b) >> 1; break;
      case kPaeth: p = PaethPredictor(a, b, c); break;
      default: break;
    }
    out[i] = static_cast<uint8_t>(raw[i] + p);
  }
}

#ifdef NOBRIVO_PNG_FILTERS_SSE2

// A pixel's bytes in 16-bit lanes. Whole: a three-byte pixel is read with
// the next byte, in one load (its lane is never used), where that byte is
// still the row's; the last pixel of a row is read alone.
template <int Bpp, bool Whole = true>
inline __m128i LoadPixel(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, Bpp == 3 && Whole ? 4 : Bpp);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
}

// Stores a pixel's bytes from 16-bit lanes; a three-byte pixel is stored
// with one byte more, which the next pixel's store (or nobody) overwrites.
template <int Bpp>
inline void StorePixel(uint8_t* p, __m128i x) {
  const uint32_t v = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(x, x)));
  std::memcpy(p, &v, Bpp == 3 ? 4 : Bpp);
}

inline __m128i Abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }

inline __m128i Select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

inline __m128i Paeth(__m128i a, __m128i b, __m128i c) {
  const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
  const __m128i pa = Abs16(bc), pb = Abs16(ac), pc = Abs16(_mm_add_epi16(bc, ac));
  const __m128i least = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
  return Select(_mm_cmpeq_epi16(least, pa), a, Select(_mm_cmpeq_epi16(least, pb), b, c));
}

// Which predictors a group's rows need: Paeth alone, any but Paeth (cheap to
// compute every one and pick), or any.
enum class TPredictors { kPaeth, kNoPaeth, kAny };

// The rows of one group through their steps: at step t, row k takes its
// pixel t - kLag * k; each row's predictor is picked by its masks.
template <int Bpp, int G, TPredictors P>
class TGroupKernel {
 public:
  TGroupKernel(const TGroup& g, int64_t pixels) : g_(g), pixels_(pixels) {
    for (int k = 0; k < G; ++k) {
      a_[k] = c_[k] = _mm_setzero_si128();
      const uint8_t f = g.filter[k];
      auto mask = [](bool on) { return on ? _mm_set1_epi16(-1) : _mm_setzero_si128(); };
      sub_[k] = mask(f == kSub);
      up_[k] = mask(f == kUp);
      average_[k] = mask(f == kAverage);
      paeth_[k] = mask(f == kPaeth);
    }
  }
  static constexpr int64_t Steps(int64_t pixels) { return pixels + kLag * (G - 1); }

  // Steps [First, Last).
  void Run(int64_t First, int64_t Last) {
    // While every row has pixels to do, none of them its last, no row needs
    // a look at its place.
    const int64_t all_from = kLag * (G - 1), all_to = pixels_ - 1;
    int64_t t = First;
    for (; t < Last && t < all_from; ++t) StepRows<true>(t);
    for (; t < Last && t < all_to; ++t) StepRows<false>(t);
    for (; t < Last; ++t) StepRows<true>(t);
  }

 private:
  template <bool Check>
  inline void StepRows(int64_t t) {
    [&]<int... K>(std::integer_sequence<int, K...>) { (StepRow<K, Check>(t), ...); }
    (std::make_integer_sequence<int, G>{});
  }

  template <int K, bool Check>
  inline void StepRow(int64_t t) {
    const int64_t p = t - kLag * K;
    if (Check && (p < 0 || p >= pixels_)) return;
    const int64_t i = p * Bpp;
    // The byte after a row's last pixel is the next row's, which another
    // thread may be writing: it is not read.
    const bool last = Check && p == pixels_ - 1;
    const __m128i b = last ? LoadPixel<Bpp, false>(g_.up[K] + i) : LoadPixel<Bpp>(g_.up[K] + i);
    const __m128i r = last ? LoadPixel<Bpp, false>(g_.raw[K] + i) : LoadPixel<Bpp>(g_.raw[K] + i);
    const __m128i a = a_[K], c = c_[K];
    __m128i pred;
    if constexpr (P == TPredictors::kPaeth) {
      pred = Paeth(a, b, c);
    } else {
      const __m128i average = _mm_srli_epi16(_mm_add_epi16(a, b), 1);
      pred = _mm_or_si128(_mm_or_si128(_mm_and_si128(sub_[K], a), _mm_and_si128(up_[K], b)),
                          _mm_and_si128(average_[K], average));
      if constexpr (P == TPredictors::kAny) pred = _mm_or_si128(pred, _mm_and_si128(paeth_[K], Paeth(a, b, c)));
    }
    const __m128i x = _mm_and_si128(_mm_add_epi16(r, pred), _mm_set1_epi16(0xFF));
    StorePixel<Bpp>(g_.out[K] + i, x);
    a_[K] = x;
    c_[K] = b;
  }

  const TGroup& g_;
  const int64_t pixels_;
  __m128i a_[G], c_[G];
  __m128i sub_[G], up_[G], average_[G], paeth_[G];
};

template <int Bpp, int G, TPredictors P>
void RunGroup(const TGroup& g, int64_t pixels) {
  TGroupKernel<Bpp, G, P> kernel(g, pixels);
  kernel.Run(0, kernel.Steps(pixels));
}

// Rows of no filter, or of the filter that adds the row above, depend on no
// pixel of their own: 16 bytes at a time, a row after the other, with no
// group's steps.
void UnfilterRowsWhole(const TGroup& g, int64_t n) {
  for (int k = 0; k < g.rows; ++k) {
    const uint8_t* raw = g.raw[k];
    const uint8_t* up = g.up[k];
    uint8_t* out = g.out[k];
    const bool add = g.filter[k] == kUp;
    int64_t i = 0;
    // A store reaches one byte short of the 16 just loaded: Out is Raw - 1.
    for (; i + 16 <= n; i += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + i));
      if (add) v = _mm_add_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(up + i)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
    for (; i < n; ++i) out[i] = static_cast<uint8_t>(raw[i] + (add ? up[i] : 0));
  }
}

template <int Bpp, int G>
void RunGroupOfFilters(const TGroup& g, int64_t pixels) {
  const uint8_t* f = g.filter;
  if (std::all_of(f, f + g.rows, [](uint8_t x) { return x == kPaeth; }))
    return RunGroup<Bpp, G, TPredictors::kPaeth>(g, pixels);
  if (std::none_of(f, f + g.rows, [](uint8_t x) { return x == kPaeth; }))
    return RunGroup<Bpp, G, TPredictors::kNoPaeth>(g, pixels);
  RunGroup<Bpp, G, TPredictors::kAny>(g, pixels);
}

template <int Bpp>
void UnfilterGroupOf(const TGroup& g, int64_t pixels) {
  if (std::all_of(g.filter, g.filter + g.rows, [](uint8_t f) { return f == kNone || f == kUp; }))
    return UnfilterRowsWhole(g, pixels * Bpp);
  if (g.rows == kGroupRows) return RunGroupOfFilters<Bpp, kGroupRows>(g, pixels);
  RunGroupOfFilters<Bpp, 1>(g, pixels);
}

// False for a pixel of more bytes than the vector road takes.
bool UnfilterGroupVector(const TGroup& g, int64_t pixels, int Bpp) {
  switch (Bpp) {
    case 1: UnfilterGroupOf<1>(g, pixels); return true;
    case 2: UnfilterGroupOf<2>(g, pixels); return true;
    case 3: UnfilterGroupOf<3>(g, pixels); return true;
    case 4: UnfilterGroupOf<4>(g, pixels); return true;
    default: return false;
  }
}

#endif  // NOBRIVO_PNG_FILTERS_SSE2

}  // namespace

int64_t FirstUnknownPNGFilter(const uint8_t* Rows, int64_t Stride, int64_t Count) {
  for (int64_t k = 0; k < Count; ++k)
    if (Rows[k * Stride] > kPaeth) return k;
  return Count;
}

bool UnfilterPNGRows(uint8_t* Rows, int64_t Stride, int64_t Count, const uint8_t* Above, int64_t RowBytes, int Bpp) {
  if (Count <= 0 || RowBytes <= 0) return true;
  if (Bpp < 1 || Bpp > 8 || Stride < RowBytes + 1) return false;
  if (FirstUnknownPNGFilter(Rows, Stride, Count) < Count) return false;
  // The row above the first row of a pass: zeros.
  std::vector<uint8_t> zeros(Above ? 0 : static_cast<size_t>(RowBytes), 0);
  for (int64_t first = 0; first < Count;) {
    TGroup g{};
    g.rows = static_cast<int>(std::min<int64_t>(kGroupRows, Count - first));
    // A last group of fewer rows goes row by row.
    if (g.rows < kGroupRows) g.rows = 1;
    for (int k = 0; k < g.rows; ++k) {
      uint8_t* row = Rows + (first + k) * Stride;
      g.filter[k] = row[0];
      g.raw[k] = row + 1;
      g.out[k] = row;
      g.up[k] = first + k > 0 ? row - Stride : Above ? Above : zeros.data();
    }
#ifdef NOBRIVO_PNG_FILTERS_SSE2
    if (RowBytes % Bpp == 0 && UnfilterGroupVector(g, RowBytes / Bpp, Bpp)) {
      first += g.rows;
      continue;
    }
#endif
    for (int k = 0; k < g.rows; ++k) UnfilterRowBytes(g.out[k], g.raw[k], g.up[k], RowBytes, Bpp, g.filter[k]);
    first += g.rows;
  }
  return true;
}
