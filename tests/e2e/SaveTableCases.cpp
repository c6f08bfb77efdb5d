// The generator's cases: a layout, a source, a picture, a target and the
// dialog's choice, all drawn from the case's seed; and the table of what
// the program's save dialog offers.

#include <algorithm>
#include <set>

#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/view/TfIOPreviews.h"
#include "tests/e2e/SaveTable.h"
#include "ui/TButton.h"
#include "ui/TCheckBox.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TTrackBar.h"

namespace savetable {

namespace {

// Takes the low 24 bits of the next number as 0xRRGGBB; the alpha byte stays zero.
uint32_t RandomColour(TRng& R) { return uint32_t(R.Next() & 0xFFFFFF); }
// Copies V into the red, green and blue bytes, so 0x80 gives 0x808080; V must stay below 256 for
// the bytes not to overlap.
uint32_t Grey(uint32_t V) { return V << 16 | V << 8 | V; }

// N colours, all apart: greys, black and white among others, or any.
std::vector<uint32_t> DistinctColours(TRng& R, size_t N, bool Greys) {
  // Black and white go in first: always for greys, otherwise with a 40% chance. With N of 1 only
  // black fits.
  std::vector<uint32_t> out;
  std::set<uint32_t> seen;
  if (R.Chance(40) || Greys)
    for (uint32_t c : {0x000000u, 0xFFFFFFu})
      if (out.size() < N) {
        out.push_back(c);
        seen.insert(c);
      }
  // Draws until N distinct values are held, and the set drops repeats. For greys only 256 values
  // exist, so N must be at most 256.
  while (out.size() < N) {
    const uint32_t c = Greys ? Grey(R.Below(256)) : RandomColour(R);
    if (seen.insert(c).second) out.push_back(c);
  }
  // Black and white anywhere in the palette, not only first.
  for (size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[R.Below(uint32_t(i))]);
  return out;
}

// Index I of W x H pixels: each of the first N pixels its own value, so
// that every value is in the picture, the rest drawn.
uint32_t Spread(TRng& R, size_t I, uint32_t N) { return I < N ? uint32_t(I) : R.Below(N); }

// Pixel I's four samples start at I * 4; each value is kept as 16 bits.
void SetPixel(TPicture& P, size_t I, uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  P.rgba[I * 4] = uint16_t(R);
  P.rgba[I * 4 + 1] = uint16_t(G);
  P.rgba[I * 4 + 2] = uint16_t(B);
  P.rgba[I * 4 + 3] = uint16_t(A);
}

TPicture MakePicture(const TLayout& L, TRng& R, int32_t W, int32_t H) {
  TPicture p;
  p.width = W;
  p.height = H;
  // Palette layouts have at most 8 bits, so only grey and RGB layouts of 16 bits become sixteen.
  p.sixteen = L.bits == 16;
  const size_t n = size_t(W) * size_t(H);
  p.rgba.assign(n * 4, 0);
  if (L.kind == TKind::kPalette) {
    // 8 bits gives 256 entries, the most a uint8_t index can reach.
    const uint32_t entries = 1u << L.bits;
    const std::vector<uint32_t> colours = DistinctColours(R, entries, R.Chance(25));
    // The palette keeps every entry, but only the first `used` indexes appear in the pixels: all
    // of them 60% of the time, else 1 to entries.
    const uint32_t used = R.Chance(60) ? entries : 1 + R.Below(entries);
    // Every entry starts opaque, with 0xFF in the top byte.
    for (uint32_t c : colours) p.palette.push_back(0xFF000000u | c);
    if (L.alpha == TAlphaKind::kEntry) {
      // Clears the alpha byte of one used entry, which makes that entry fully transparent.
      p.palette[R.Below(used)] &= 0xFFFFFF;
    } else if (L.alpha == TAlphaKind::kHalf) {
      // One entry half, others transparent, half or anything between.
      p.palette[R.Below(used)] = (p.palette[0] & 0xFFFFFF) | 128u << 24;
      // Each used entry has a 30% chance of a new alpha.
      for (uint32_t i = 0; i < used; ++i)
        if (R.Chance(30)) {
          // The new alpha is 0 30% of the time, 128 in 30% of the rest, else 1 to 254.
          const uint32_t a = R.Chance(30) ? 0 : R.Chance(30) ? 128 : 1 + R.Below(254);
          p.palette[i] = (p.palette[i] & 0xFFFFFF) | a << 24;
        }
    }
    p.indexes.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // Spread puts every used index in the picture once it has at least `used` pixels; a
      // one-pixel picture holds only index 0.
      const uint32_t k = Spread(R, i, used);
      p.indexes[i] = uint8_t(k);
      const uint32_t c = p.palette[k];
      // The pixel's samples come from the entry, its alpha from the top byte.
      SetPixel(p, i, (c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, c >> 24);
    }
    return p;
  }
  if (L.kind == TKind::kGrey) {
    std::vector<uint32_t> levels;
    if (L.bits < 16) {
      const uint32_t m = 1u << L.bits;
      // Levels evenly spread over 0 to 255: 2 bits (m = 4) gives 0, 85, 170, 255, and 1 bit gives
      // 0 and 255.
      for (uint32_t i = 0; i < m; ++i) levels.push_back(i * 255 / (m - 1));
      // m > 2 keeps both levels of a 1-bit layout, which are already just black and white.
      if (R.Chance(50) && m > 2) {
        // Some of the levels, black and white among them.
        std::vector<uint32_t> some = {0, 255};
        for (uint32_t i = 1; i + 1 < m; ++i)
          if (R.Chance(40)) some.push_back(levels[i]);
        levels = some;
      }
    } else {
      // At 16 bits, black and white plus either 300 drawn levels (30%) or 0 to 19 of them.
      levels = {0, 65535};
      const uint32_t more = R.Chance(30) ? 300 : R.Below(20);
      for (uint32_t i = 0; i < more; ++i) levels.push_back(R.Below(65536));
    }
    for (size_t i = 0; i < n; ++i) {
      const uint32_t v = levels[Spread(R, i, uint32_t(levels.size()))];
      // Grey pixels are opaque at the layout's maximum sample.
      SetPixel(p, i, v, v, v, L.bits == 16 ? 65535 : 255);
    }
    return p;
  }
  const uint32_t max = L.bits == 16 ? 65535 : 255;
  // At 16 bits an 8-bit value is widened by 257, so 128 gives 32896; half the time a jitter of 0
  // to 256 is added.
  auto sample = [&](uint32_t eight) { return L.bits == 16 ? eight * 257 + (R.Chance(50) ? R.Below(257) : 0) : eight; };
  // Few colours (the counts around what palettes hold), greys, or many.
  std::vector<uint32_t> colours;
  // Below 35 a few colours from counts around palette sizes, 35 to 49 greys, and otherwise no
  // list, so each pixel draws its own colour.
  const uint32_t mode = R.Below(100);
  if (mode < 35) {
    static const uint32_t kCounts[] = {1, 2, 3, 4, 5, 15, 16, 17, 255, 256, 257};
    colours = DistinctColours(R, kCounts[R.Below(11)], false);
  } else if (mode < 50) {
    static const uint32_t kCounts[] = {2, 4, 16, 200, 256};
    colours = DistinctColours(R, kCounts[R.Below(5)], true);
  }
  // Drawn once per picture. Below 10 the picture stays opaque, 10 to 39 each pixel is fully
  // transparent or opaque, and from 40 on 0, the maximum and sampled values mix.
  const uint32_t alphaMode = R.Below(100);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t c = colours.empty() ? RandomColour(R) : colours[Spread(R, i, uint32_t(colours.size()))];
    uint32_t a = max;
    if (L.alpha == TAlphaKind::kChannel && alphaMode >= 10)
      a = alphaMode < 40 ? (R.Chance(50) ? 0 : max) : R.Chance(20) ? 0 : R.Chance(20) ? max : sample(R.Below(256));
    SetPixel(p, i, sample((c >> 16) & 0xFF), sample((c >> 8) & 0xFF), sample(c & 0xFF), a);
  }
  return p;
}

// The size of a case's picture: one pixel, a row, a column, odd sizes, a
// few larger, and rarely 65535 on a side where both formats hold it.
void DrawSize(TRng& R, int32_t MaxSide, int32_t& W, int32_t& H) {
  // Out of 100: 8 gives 1 x 1, 10 a line of 1 to 60, 70 sizes of 2..41 x 2..31, 9 sizes of 60..139
  // x 40..99, and 3 a side of 65535.
  const uint32_t k = R.Below(100);
  if (k < 8) {
    W = H = 1;
  } else if (k < 18) {
    W = 1 + int32_t(R.Below(60));
    H = 1;
    if (R.Chance(50)) std::swap(W, H);
  } else if (k < 88) {
    W = 2 + int32_t(R.Below(40));
    H = 2 + int32_t(R.Below(30));
  } else if (k < 97 || MaxSide < 65535) {
    W = 60 + int32_t(R.Below(80));
    H = 40 + int32_t(R.Below(60));
  } else {
    W = 65535;
    H = 1;
    if (R.Chance(50)) std::swap(W, H);
  }
}

}  // namespace

// DrawCase picks a target by its index here, so reordering or adding entries changes the case of
// every seed.
const std::vector<TTarget>& Targets() {
  // The save dialog's list, then the names it writes by their extension.
  static const std::vector<TTarget> targets = {
      {"jpg", 65500, 65500},   {"gif", 65535, 65535},    {"tif", 1 << 20, 1 << 20}, {"pcx", 65534, 65535},
      {"png", 1 << 20, 1 << 20}, {"bmp", 1 << 20, 1 << 20}, {"tga", 65535, 65535},   {"pxm", 1 << 20, 1 << 20},
      {"ppm", 1 << 20, 1 << 20}, {"pgm", 1 << 20, 1 << 20}, {"pbm", 1 << 20, 1 << 20}, {"jp2", 1 << 20, 1 << 20},
      {"j2k", 1 << 20, 1 << 20}, {"dcx", 65534, 65535},   {"wbmp", 1 << 20, 1 << 20}, {"ico", 256, 256},
  };
  return targets;
}

const std::vector<TPageSpec>& DialogPages() {
  using F = TfIOPreviews;
  // A list spec sets only its item count; low and high stay 0.
  auto list = [](const char* Name, int32_t Items, TControl* (*Get)(F*)) {
    return TControlSpec{Name, TControlKind::kList, Get, Items};
  };
  // Number controls carry their range and the track bar that follows the edit: quality 0 to 100,
  // rate 1 to 1000.
  static const std::vector<TPageSpec> pages = {
      {ppJPEG2,
       {{"quality", TControlKind::kNumber, [](F* f) -> TControl* { return f->Edit16; }, 0, 0, 100,
         {[](F* f) -> TControl* { return f->TrackBar2; }}}}},
      {ppTIFF2,
       {list("compression", 8, [](F* f) -> TControl* { return f->ComboBox16; }),
        list("colours", 4, [](F* f) -> TControl* { return f->ComboBox17; })}},
      {ppGIF2, {list("colours", 8, [](F* f) -> TControl* { return f->ComboBox18; })}},
      {ppBMP,
       {list("compression", 2, [](F* f) -> TControl* { return f->ComboBox6; }),
        list("colours", 5, [](F* f) -> TControl* { return f->ComboBox7; })}},
      {ppPCX,
       {list("compression", 2, [](F* f) -> TControl* { return f->ComboBox8; }),
        list("colours", 4, [](F* f) -> TControl* { return f->ComboBox9; })}},
      {ppPNG, {list("colours", 3, [](F* f) -> TControl* { return f->ComboBox10; })}},
      {ppTGA,
       {list("colours", 3, [](F* f) -> TControl* { return f->ComboBox14; }),
        {"compressed", TControlKind::kCheck, [](F* f) -> TControl* { return f->CheckBox1; }}}},
      {ppJ2000,
       {{"rate", TControlKind::kNumber, [](F* f) -> TControl* { return f->Edit15; }, 0, 1, 1000,
         {[](F* f) -> TControl* { return f->TrackBar1; }}}}},
  };
  return pages;
}

// Returns the first page whose file type matches, with the JPEG-2000 page also serving JP2 files;
// nullptr where no page exists.
const TPageSpec* PageForType(int32_t FileType) {
  for (const TPageSpec& p : DialogPages())
    if (PreviewsPageFileType(p.page) == FileType || (p.page == ppJ2000 && FileType == ieftJP2)) return &p;
  return nullptr;
}

// Numbers are shown in tenths of the range top: quality 57 of 100 gives 57 * 10 / 100 = 5, printed
// as 50%; lists and boxes print their raw value.
std::string TChoice::Label(const TPageSpec* Page) const {
  if (!dialog || !Page) return "as opened";
  std::string s;
  for (size_t i = 0; i < Page->controls.size() && i < values.size(); ++i) {
    const TControlSpec& c = Page->controls[i];
    if (!s.empty()) s += ", ";
    s += std::string(c.name) + " ";
    // Numbers in tenths of their range: the counts stay few.
    s += c.kind == TControlKind::kNumber ? std::to_string(values[i] * 10 / (c.high ? c.high : 1) * 10) + "%"
                                         : std::to_string(values[i]);
  }
  return s;
}

// Choice.values is indexed without a check, so it must hold one value per control of Page.
void ApplyChoice(TfIOPreviews* Form, const TPageSpec& Page, const TChoice& Choice) {
  for (size_t i = 0; i < Page.controls.size(); ++i) {
    const TControlSpec& c = Page.controls[i];
    const int32_t v = Choice.values[i];
    TControl* control = c.control(Form);
    switch (c.kind) {
      case TControlKind::kList: {
        auto* box = static_cast<TComboBox*>(control);
        box->SetItemIndex(v);
        // Calls OnChange after setting the index, so the dialog's handler for the list runs.
        if (box->OnChange) box->OnChange(box);
        break;
      }
      case TControlKind::kCheck: static_cast<TCheckBox*>(control)->SetChecked(v != 0); break;
      // Only the edit gets the text; the track bar named as a companion is not set here.
      case TControlKind::kNumber: static_cast<TEdit*>(control)->SetText(std::to_string(v)); break;
    }
  }
  Form->Button1->Click();
}

std::string TCase::Name() const {
  const TTarget& t = Targets()[target];
  // Finds the page again from the extension, as DrawCase does, so the label reads the values
  // against the same controls.
  const TPageSpec* page = PageForType(FindFileTypeByExtension(std::string(".") + t.ext));
  return "seed " + std::to_string(seed) + ": " + Layouts()[layout].name + " from " + Sources()[source].ext + ", " +
         std::to_string(picture.width) + " x " + std::to_string(picture.height) + ", as " + t.ext + " (" +
         choice.Label(page) + ")";
}

// Draws in a fixed order: layout, source, target, dialog, control values, size, picture. Changing
// the order or the count of draws changes every later case of a seed.
TCase DrawCase(uint64_t Seed) {
  TRng r(Seed);
  TCase c;
  c.seed = Seed;
  c.layout = r.Below(uint32_t(Layouts().size()));
  const TLayout& layout = Layouts()[c.layout];
  std::vector<size_t> holders;
  for (size_t i = 0; i < Sources().size(); ++i)
    if (Sources()[i].holds(layout)) holders.push_back(i);
  // Every layout needs at least one source that holds it, or Below gets 0.
  c.source = holders[r.Below(uint32_t(holders.size()))];
  c.target = r.Below(uint32_t(Targets().size()));
  const TTarget& t = Targets()[c.target];
  if (const TPageSpec* page = PageForType(FindFileTypeByExtension(std::string(".") + t.ext))) {
    // The values below are drawn even when the dialog is not used, so the size and picture draws
    // do not depend on this chance.
    c.choice.dialog = r.Chance(85);
    for (const TControlSpec& s : page->controls) {
      int32_t v = 0;
      switch (s.kind) {
        case TControlKind::kList: v = int32_t(r.Below(uint32_t(s.items))); break;
        case TControlKind::kCheck: v = int32_t(r.Below(2)); break;
        case TControlKind::kNumber:
          // 40% of the time the top of the range, else any value from low to high.
          v = r.Chance(40) ? s.high : s.low + int32_t(r.Below(uint32_t(s.high - s.low + 1)));
          break;
      }
      c.choice.values.push_back(v);
    }
  }
  int32_t w = 1, h = 1;
  // The side is capped by the source and the target, so an icon target (256) never reaches the
  // 65535 branch.
  DrawSize(r, std::min({Sources()[c.source].maxSide, t.maxWidth, t.maxHeight}), w, h);
  c.picture = MakePicture(layout, r, w, h);
  return c;
}

const std::vector<TPrevious>& PreviousPictures() {
  // Built once from a fixed seed, so every run opens the same 23 x 17 pictures.
  static const std::vector<TPrevious> previous = [] {
    std::vector<TPrevious> out;
    TRng r(20240901);
    for (size_t i = 0; i < Layouts().size(); ++i) {
      const TLayout& l = Layouts()[i];
      std::vector<size_t> holders;
      for (size_t s = 0; s < Sources().size(); ++s)
        if (Sources()[s].holds(l)) holders.push_back(s);
      // A transparent entry as a GIF holds it: the setting a GIF leaves.
      size_t pick = holders[(i * 7) % holders.size()];
      if (l.alpha == TAlphaKind::kEntry)
        for (size_t s : holders)
          if (std::string(Sources()[s].ext) == "gif") pick = s;
      const TPicture p = MakePicture(l, r, 23, 17);
      out.push_back({l.name + " from " + Sources()[pick].ext, Sources()[pick].ext, Sources()[pick].write(p, l)});
    }
    return out;
  }();
  return previous;
}

}  // namespace savetable
