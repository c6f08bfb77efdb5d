/*
 * Loads a Windows metafile (with or without a placeable header) or an enhanced metafile into an
 * owned byte copy and replays its records onto a device context. Load checks the headers, works
 * out the picture size in 96-dpi pixels and, for Windows metafiles, the logical box that the
 * records draw in. Play builds one TMetafilePlayer per call. The player keeps its own mapping
 * state (map mode, window, viewport, world transform) and turns each logical coordinate into
 * device pixels itself; every saved copy of that state goes with a DC save. Objects created by
 * records wait in numbered slots and become drawing objects only when selected, and every object
 * made is deleted once the DC is restored. Each record counts as played or skipped, and text or
 * raster operations that depend on the pixels beneath set reads_destination_.
 */
#include "platform/Metafile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Draw.h"
#include "platform/Font.h"
#include "platform/PenBrush.h"
#include "platform/Region.h"
#include "platform/Text.h"
#include "rtl/ByteOrder.h"
#include "rtl/Codepage.h"

namespace {

// Reads a little-endian word or dword and reinterprets it as signed, so the bytes FF FF give -1
// rather than 65535.
int16_t S16(const uint8_t* p) { return static_cast<int16_t>(LoadLE16(p)); }
int32_t S32(const uint8_t* p) { return static_cast<int32_t>(LoadLE32(p)); }

// a * b / c rounded half away from zero; 0 when c is 0. Not rtl's MulDiv:
// that one works within 32 bits and gives -1 for c = 0 or an overflow, and
// a picture frame in 0.01 mm units can exceed 32 bits once multiplied.
int64_t ScaleRounded(int64_t a, int64_t b, int64_t c) {
  if (c == 0) return 0;
  // Done in double so that a 32-bit frame difference times 2540 cannot overflow; for example 21000
  // * 96 / 2540 is about 793.7.
  const double v = static_cast<double>(a) * static_cast<double>(b) / static_cast<double>(c);
  // Rounds half away from zero: 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) = -3.
  return static_cast<int64_t>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Load compares the first dword of the input with this key to detect a placeable header.
constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
// The standard header begins this many bytes into a file that has a placeable header.
constexpr size_t kPlaceableSize = 22;
constexpr size_t kStandardHeaderSize = 18;
// Load expects this value at byte 40 of the first record of an enhanced metafile.
constexpr uint32_t kEmfSignature = 0x464D4520;
// Load reads header fields up to byte 84, so this is the smallest input it treats as enhanced.
constexpr size_t kEmfHeaderSize = 88;
// A picture size beyond this many pixels a side counts as broken.
constexpr int64_t kMaxPictureSide = int64_t{1} << 24;
// Device coordinates are held within this; the drawing layer clips anyway.
constexpr double kCoordLimit = double(int64_t{1} << 26);
// Bounds on what one playback may build up.
constexpr size_t kMaxMadeObjects = 4096;
// Save ignores SAVEDC records beyond this depth, and a later RESTOREDC can only reach the saved
// states that were kept.
constexpr size_t kMaxSavedStates = 256;
// Caps the slot count taken from the enhanced header, which bounds the slot numbers that NewSlotAt
// accepts.
constexpr uint32_t kMaxObjectSlots = 65536;
// Dib refuses bitmaps wider or taller than this, whether the height is positive or negative.
constexpr int32_t kMaxDibSide = 1 << 16;
// Upper bound for a scaled pen width in Select; the lower bound there is one pixel.
constexpr int32_t kMaxPenWidth = 1 << 14;
// Upper bound on font_limit_, which in turn bounds scaled font heights and widths.
constexpr int32_t kMaxFontHeight = 1 << 14;

// Windows metafile records.
enum : uint16_t {
  // PlayWindowsRecord dispatches on these function numbers; any other number counts as skipped.
  // META_EOF ends both playback and the window scan in Load.
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_RESTOREDC = 0x0127,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

// Enhanced metafile records.
enum : uint32_t {
  // PlayEnhancedRecord counts EMR_HEADER as played without reading it, and EMR_EOF ends playback.
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_LINETO = 54,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTW = 84,
  // EnhancedPolyRecord detects 16-bit points by testing type >= EMR_POLYBEZIER16 and type >=
  // EMR_POLYPOLYLINE16, so every 16-bit record type must stay numerically above its 32-bit
  // counterpart.
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_EXTCREATEPEN = 95,
};

// Mapping modes.
constexpr int kMapText = 1, kMapLoMetric = 2, kMapHiMetric = 3, kMapLoEnglish = 4,
              kMapHiEnglish = 5, kMapTwips = 6, kMapIsotropic = 7, kMapAnisotropic = 8;

// Decodes count little-endian UTF-16 units. Surrogate pairs are joined: D83D followed by DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
std::string Utf16ToUtf8(const uint8_t* p, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    char32_t c = LoadLE16(p + 2 * i);
    // A high surrogate is paired only when another unit follows it, so the read at i + 1 stays
    // inside count.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count) {
      const char32_t lo = LoadLE16(p + 2 * (i + 1));
      if (lo >= 0xDC00 && lo < 0xE000) {
        c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
        ++i;
      }
    }
    // A surrogate left unpaired, either a high one at the end or a low one alone, becomes U+FFFD.
    if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
    // A zero unit ends the string, so a face name padded with zeros in a fixed 32-unit field
    // yields just the name.
    if (c == 0) break;
    Utf8Append(out, c);
  }
  return out;
}

}  // namespace

// Plays one metafile on one device context.
class TMetafilePlayer {
 public:
  // Sets up the mapping from the picture to Rect. Windows metafiles map through the window and
  // viewport of the initial state. Enhanced metafiles map through a second page-to-rectangle scale
  // that ToDevice applies.
  TMetafilePlayer(const TMetafile& Mf, HDC Dc, const TRect& Rect) : mf_(Mf), dc_(Dc) {
    // Text far taller than the picture shows no more of itself.
    const int64_t side = std::max<int64_t>(std::llabs(int64_t{Rect.Right} - Rect.Left),
                                           std::llabs(int64_t{Rect.Bottom} - Rect.Top));
    // Font sizes are capped at twice the longer side of Rect, never below 16 or above
    // kMaxFontHeight. A 100 by 50 rectangle gives a limit of 200, and a 5 by 5 one gives 16.
    font_limit_ = static_cast<int32_t>(std::clamp<int64_t>(2 * side, 16, kMaxFontHeight));
    if (mf_.enhanced_) {
      const uint8_t* h = mf_.data_.data();
      // Header bytes 72 to 84 hold the reference device size in pixels and then in millimetres.
      // Their ratio gives pixels per millimetre, and 96 dpi is used when any of them is not
      // positive.
      const double devX = S32(h + 72), devY = S32(h + 76);
      const double mmX = S32(h + 80), mmY = S32(h + 84);
      px_per_mm_x_ = devX > 0 && mmX > 0 ? devX / mmX : 96.0 / 25.4;
      px_per_mm_y_ = devY > 0 && mmY > 0 ? devY / mmY : 96.0 / 25.4;
      // frame_ is the picture frame in reference-device pixels, as set by Load. With a frame from
      // 0 to 200 and Rect from 10 to 110, pb_sx_ is 0.5 and pb_x_ is 10, so frame x 200 lands on
      // 110.
      const double fw = mf_.frame_[2] - mf_.frame_[0], fh = mf_.frame_[3] - mf_.frame_[1];
      pb_sx_ = fw != 0 ? (Rect.Right - Rect.Left) / fw : 1.0;
      pb_sy_ = fh != 0 ? (Rect.Bottom - Rect.Top) / fh : 1.0;
      pb_x_ = Rect.Left - mf_.frame_[0] * pb_sx_;
      pb_y_ = Rect.Top - mf_.frame_[1] * pb_sy_;
      // NewSlotAt accepts only slot numbers below this value, which is taken from the 16-bit count
      // at header offset 56.
      slot_limit_ = std::min<uint32_t>(LoadLE16(h + 56), kMaxObjectSlots);
    } else {
      // The window (the placeable box until the records set one) is
      // stretched over the rectangle.
      st_.mapMode = kMapAnisotropic;
      // Window origin and extent start as the logical box (the placeable box or the one found by
      // Load), so records that never set a window still fill Rect.
      st_.winOrgX = mf_.box_.Left;
      st_.winOrgY = mf_.box_.Top;
      st_.winExtX = mf_.box_.Right - mf_.box_.Left;
      st_.winExtY = mf_.box_.Bottom - mf_.box_.Top;
      st_.vpOrgX = Rect.Left;
      st_.vpOrgY = Rect.Top;
      st_.vpExtX = Rect.Right - Rect.Left;
      st_.vpExtY = Rect.Bottom - Rect.Top;
      // FreeSlot hands out only indices below the object count in the standard header.
      slot_limit_ = static_cast<uint32_t>(mf_.objects_);
    }
  }

  void Play() {
    mf_.reads_destination_ = false;
    // Every change that playback makes to the DC is undone by the RestoreDC(level) below, so the
    // caller's DC comes back as it was.
    const int level = SaveDC(dc_);
    base_clip_ = CreateRectRgn(0, 0, 0, 0);
    // The caller's clip region is captured here so that ResetClip can return to it instead of
    // removing all clipping. A result other than 1 is treated as no clip region.
    has_base_clip_ = GetClipRgn(dc_, base_clip_) == 1;
    // Records then start from fixed defaults, whatever state the caller left in the DC.
    SetBkMode(dc_, OPAQUE);
    SetBkColor(dc_, RGB(255, 255, 255));
    SetTextColor(dc_, RGB(0, 0, 0));
    SetROP2(dc_, R2_COPYPEN);
    SetPolyFillMode(dc_, ALTERNATE);
    SetTextAlign(dc_, TA_LEFT | TA_TOP);
    SelectObject(dc_, StockPen(BLACK_PEN));
    SelectObject(dc_, StockBrush(WHITE_BRUSH));
    MoveToEx(dc_, 0, 0, nullptr);
    if (mf_.enhanced_)
      PlayEnhanced();
    else
      PlayWindows();
    // Restoring first deselects any object that playback made, before the loop below deletes them.
    RestoreDC(dc_, level);
    DeleteObject(base_clip_);
    for (HGDIOBJ o : made_) DeleteObject(o);
  }

 private:
  // Mapping state that the player applies itself. Save pushes a copy of it together with each DC
  // save, and Restore brings the copy back.
  struct State {
    int mapMode = kMapText;
    double winOrgX = 0, winOrgY = 0, winExtX = 1, winExtY = 1;
    double vpOrgX = 0, vpOrgY = 0, vpExtX = 1, vpExtY = 1;
    // Affine matrix applied in Page as x' = x*w0 + y*w2 + w4 and y' = x*w1 + y*w3 + w5.
    double world[6] = {1, 0, 0, 1, 0, 0};
  };
  // Other marks a slot taken by a record that is never drawn with; slots of kind None or Other
  // cannot be selected.
  enum class Kind { None, Pen, Brush, Font, Other };
  // The logical description read from a record, plus the object made from it and the scale it was
  // made at. Pens and fonts are rebuilt when that scale changes.
  struct Slot {
    Kind kind = Kind::None;
    LOGPEN pen{};
    LOGBRUSH brush{};
    LOGFONT font{};
    HGDIOBJ made = nullptr;
    double madeScale = 0;
  };

  // ---- coordinates

  void Page(double x, double y, double& ox, double& oy) const {
    // The world transform is applied first and the window-to-viewport mapping second.
    const double* w = st_.world;
    const double wx = x * w[0] + y * w[2] + w[4], wy = x * w[1] + y * w[3] + w[5];
    double sx = 1, sy = 1;
    switch (st_.mapMode) {
      case kMapIsotropic:
      case kMapAnisotropic: {
        // Scale is the viewport extent over the window extent. A zero window extent gives a scale
        // of 1 instead of dividing by zero.
        sx = st_.winExtX != 0 ? st_.vpExtX / st_.winExtX : 1;
        sy = st_.winExtY != 0 ? st_.vpExtY / st_.winExtY : 1;
        // Isotropic mode uses the smaller magnitude on both axes and keeps each sign: sx 2 and sy
        // -3 become 2 and -2.
        if (st_.mapMode == kMapIsotropic) {
          const double m = std::min(std::fabs(sx), std::fabs(sy));
          sx = sx < 0 ? -m : m;
          sy = sy < 0 ? -m : m;
        }
        break;
      }
      case kMapLoMetric:
      case kMapHiMetric:
      case kMapLoEnglish:
      case kMapHiEnglish:
      case kMapTwips: {
        // Millimetres per logical unit for map modes 2 to 6, indexed by mode - kMapLoMetric, so
        // those mode constants must stay consecutive. Twips are 1/1440 inch, or 25.4/1440 mm.
        static constexpr double kMm[] = {0.1, 0.01, 0.254, 0.0254, 25.4 / 1440};
        const double mm = kMm[st_.mapMode - kMapLoMetric];
        sx = mm * px_per_mm_x_;
        // The y scale is negative, so a larger logical y in these modes lands higher on the
        // device.
        sy = -mm * px_per_mm_y_;
        break;
      }
      // Text mode and any mode not listed keep one device pixel per logical unit; only the origins
      // shift.
      default:
        break;
    }
    // Example: window origin 100, viewport origin 10 and scale 0.5 map x 300 to (300 - 100) * 0.5
    // + 10 = 110.
    ox = (wx - st_.winOrgX) * sx + st_.vpOrgX;
    oy = (wy - st_.winOrgY) * sy + st_.vpOrgY;
  }

  void ToDevice(double x, double y, double& ox, double& oy) const {
    Page(x, y, ox, oy);
    // Only enhanced metafiles need the page-to-rectangle step, because Windows metafiles already
    // reach Rect through the viewport that the constructor set.
    if (mf_.enhanced_) {
      ox = ox * pb_sx_ + pb_x_;
      oy = oy * pb_sy_ + pb_y_;
    }
  }

  static int32_t Clamp(double v) {
    // NaN is the only value that compares unequal to itself; it maps to 0.
    if (!(v == v)) return 0;  // NaN
    v = std::clamp(v, -kCoordLimit, kCoordLimit);
    // The clamp to 2^26 keeps the int32 conversion in range. Rounding is half up: 2.5 becomes 3
    // and -2.5 becomes -2.
    return static_cast<int32_t>(std::floor(v + 0.5));
  }

  TPoint Pt(double x, double y) const {
    double ox, oy;
    ToDevice(x, y, ox, oy);
    return TPoint{Clamp(ox), Clamp(oy)};
  }

  // The device rectangle of a logical one (corners in any order).
  TRect Box(double l, double t, double r, double b) const {
    // Mirroring or a negative extent can swap corners, so the result is normalised to left <=
    // right and top <= bottom.
    const TPoint a = Pt(l, t), c = Pt(r, b);
    return TRect{std::min(a.X, c.X), std::min(a.Y, c.Y), std::max(a.X, c.X), std::max(a.Y, c.Y)};
  }

  // Device pixels per logical unit along x and along y.
  double ScaleX() const {
    double x0, y0, x1, y1;
    ToDevice(0, 0, x0, y0);
    ToDevice(1, 0, x1, y1);
    // Measures the device length of one logical x step, which stays positive under rotation or
    // mirroring; for example a 90-degree rotation with scale 2 gives 2. Pen widths and round-rect
    // corners use it.
    return std::hypot(x1 - x0, y1 - y0);
  }
  double ScaleY() const {
    double x0, y0, x1, y1;
    ToDevice(0, 0, x0, y0);
    ToDevice(0, 1, x1, y1);
    return std::hypot(x1 - x0, y1 - y0);
  }

  // ---- objects

  // The object in slot Index, or null.
  Slot* SlotAt(uint32_t Index) {
    auto it = slots_.find(Index);
    return it == slots_.end() ? nullptr : &it->second;
  }

  // Enhanced metafiles name the slot of a new object (0 is the file's own).
  Slot* NewSlotAt(uint32_t Index) {
    // Slot 0 and numbers at or above slot_limit_ are refused. An existing slot at Index is reset;
    // any object made for it remains in made_ and is freed at the end of playback.
    if (Index == 0 || Index >= slot_limit_) return nullptr;
    Slot& s = slots_[Index];
    s = Slot{};
    return &s;
  }

  // Windows metafiles put a new object in the lowest free slot.
  Slot* FreeSlot() {
    uint32_t index;
    // freed_ is a min-heap, so the lowest freed index is reused first. With slots 0 to 3 in use
    // and 1 and 3 deleted, new objects get 1, then 3, then 4.
    if (!freed_.empty()) {
      index = freed_.top();
      freed_.pop();
    } else if (next_slot_ < slot_limit_) {
      index = next_slot_++;
    } else {
      // All slots below slot_limit_ are taken, so the creating record is skipped.
      return nullptr;
    }
    Slot& s = slots_[index];
    s = Slot{};
    return &s;
  }

  void DeleteSlot(uint32_t Index) {
    // What was made for it stays until the end of the playback (it may be
    // selected).
    auto it = slots_.find(Index);
    if (it == slots_.end()) return;
    Drop(it->second.made);
    slots_.erase(it);
    // Only Windows metafiles reuse deleted indices, because enhanced records name the slot they
    // create.
    if (!mf_.enhanced_) freed_.push(Index);
  }

  bool Keep(HGDIOBJ o) {
    // A failed creation returns false, and the caller then keeps its previous object.
    if (!o) return false;
    made_.push_back(o);
    return true;
  }

  // Frees an object made for a slot unless a state still holds it selected.
  void Drop(HGDIOBJ o) {
    // If DeleteObject fails, the object stays in made_ and is deleted after playback. If it
    // succeeds, the object is removed from made_ so that it is not deleted twice.
    if (!o || !DeleteObject(o)) return;
    auto it = std::find(made_.begin(), made_.end(), o);
    if (it != made_.end()) {
      *it = made_.back();
      made_.pop_back();
    }
  }

  void Select(Slot& s) {
    // Once made_ holds kMaxMadeObjects objects, no selection happens at all, including of objects
    // already made, and the current selection stays.
    if (made_.size() >= kMaxMadeObjects) return;
    switch (s.kind) {
      case Kind::Pen: {
        const double scale = ScaleX();
        // Pen width is in logical units, so the pen is rebuilt whenever the x scale has changed
        // since it was made.
        if (!s.made || s.madeScale != scale) {
          // A width of zero or less gives one pixel. Width 3 at scale 2.5 gives 7.5, which rounds
          // to 8 and is then clamped to 1..kMaxPenWidth.
          const double w = s.pen.lopnWidth.X <= 0 ? 1.0 : s.pen.lopnWidth.X * scale;
          const int width = static_cast<int>(std::clamp(std::floor(w + 0.5), 1.0, double(kMaxPenWidth)));
          int style = static_cast<int>(s.pen.lopnStyle & PS_STYLE_MASK);
          // Style numbers above PS_INSIDEFRAME become solid.
          if (style > PS_INSIDEFRAME) style = PS_SOLID;
          HPEN p = CreatePen(style, width, s.pen.lopnColor & 0xFFFFFF);
          // The new pen is kept before the old one is dropped, so a failed creation leaves the
          // slot with its previous pen.
          if (!Keep(p)) return;
          Drop(s.made);
          s.made = p;
          s.madeScale = scale;
        }
        SelectObject(dc_, static_cast<HPEN>(s.made));
        break;
      }
      case Kind::Brush: {
        // A brush does not depend on scale, so it is made once per slot.
        if (!s.made) {
          LOGBRUSH b = s.brush;
          // Only solid, null and hatched styles are passed on; any other style becomes solid, and
          // hatch numbers above HS_DIAGCROSS are clamped to it.
          if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL && b.lbStyle != BS_HATCHED)
            b.lbStyle = BS_SOLID;
          if (b.lbStyle == BS_HATCHED && b.lbHatch > HS_DIAGCROSS) b.lbHatch = HS_DIAGCROSS;
          b.lbColor &= 0xFFFFFF;
          HBRUSH h = CreateBrushIndirect(&b);
          if (!Keep(h)) return;
          s.made = h;
        }
        SelectObject(dc_, static_cast<HBRUSH>(s.made));
        break;
      }
      case Kind::Font: {
        // Font size follows the y scale and is rebuilt when that scale changes.
        const double scale = ScaleY();
        if (!s.made || s.madeScale != scale) {
          LOGFONT lf = s.font;
          auto scaled = [&](LONG v) {
            // Height -12 at scale 0.5 becomes -6. Results are clamped to plus or minus
            // font_limit_.
            return static_cast<LONG>(std::clamp(std::floor(v * scale + 0.5),
                                                -double(font_limit_), double(font_limit_)));
          };
          lf.lfHeight = scaled(lf.lfHeight);
          lf.lfWidth = std::abs(scaled(lf.lfWidth));
          // A nonzero height that scales to 0 becomes plus or minus 1 with its sign kept; height 0
          // would otherwise pick a default size. For example, -12 at scale 0.01 rounds to 0 and is
          // reset to -1.
          if (s.font.lfHeight != 0 && lf.lfHeight == 0) lf.lfHeight = s.font.lfHeight < 0 ? -1 : 1;
          // Forces a terminator at the end of the face-name buffer.
          lf.lfFaceName[LF_FACESIZE - 1] = 0;
          HFONT f = CreateFontIndirect(&lf);
          if (!Keep(f)) return;
          Drop(s.made);
          s.made = f;
          s.madeScale = scale;
        }
        SelectObject(dc_, static_cast<HFONT>(s.made));
        break;
      }
      default:
        break;
    }
  }

  void SelectStock(uint32_t Index) {
    // Indices above DC_PEN are ignored. Of the stock objects, only pens, brushes and fonts are
    // selected.
    if (Index > DC_PEN) return;
    HGDIOBJ o = GetStockObject(static_cast<int>(Index));
    const DWORD kind = GetObjectType(o);
    if (kind == OBJ_PEN || kind == OBJ_BRUSH || kind == OBJ_FONT) SelectObject(dc_, o);
  }

  // ---- drawing helpers

  void Poly(const std::vector<TPoint>& p, bool Filled) {
    // Fewer than two points draw nothing.
    if (p.size() < 2) return;
    if (Filled)
      Polygon(dc_, p.data(), static_cast<int>(p.size()));
    else
      Polyline(dc_, p.data(), static_cast<int>(p.size()));
  }

  // Rings filled together, so that an inner ring can cut a hole; rings of
  // fewer than two points are left out.
  void Rings(const std::vector<std::vector<TPoint>>& rings) {
    std::vector<TPoint> all;
    std::vector<int> counts;
    for (const std::vector<TPoint>& r : rings) {
      if (r.size() < 2) continue;
      all.insert(all.end(), r.begin(), r.end());
      counts.push_back(static_cast<int>(r.size()));
    }
    // Every ring goes into one PolyPolygon call, so the current fill mode decides whether overlaps
    // become holes.
    if (!counts.empty()) PolyPolygon(dc_, all.data(), counts.data(), static_cast<int>(counts.size()));
  }

  void LineToLogical(double x, double y) {
    const TPoint p = Pt(x, y);
    LineTo(dc_, p.X, p.Y);
  }

  void MoveToLogical(double x, double y) {
    const TPoint p = Pt(x, y);
    MoveToEx(dc_, p.X, p.Y, nullptr);
  }

  void Text(double x, double y, const std::string& Utf8, UINT Options, const TRect* Clip) {
    // Empty text is still played when ETO_OPAQUE is set, because the opaque rectangle is painted
    // without any text.
    if (Utf8.empty() && !(Options & ETO_OPAQUE)) return;
    // Smoothed glyph edges are blended with what lies beneath.
    mf_.reads_destination_ = true;
    const TPoint p = Pt(x, y);
    // Only the opaque and clipped options reach the drawing layer, with Clip already in device
    // coordinates. No spacing array is passed.
    ExtTextOut(dc_, p.X, p.Y, Options & (ETO_OPAQUE | ETO_CLIPPED), Clip, Utf8.data(),
               static_cast<UINT>(Utf8.size()), nullptr);
  }

  // Raster operations whose result depends on what lies beneath mark the
  // playback (see TMetafile::ReadsDestination).
  void SetRop2(int Mode) {
    // Only these modes give a result that does not depend on the destination; every other mode
    // sets reads_destination_.
    if (Mode != R2_BLACK && Mode != R2_NOTCOPYPEN && Mode != R2_NOP && Mode != R2_COPYPEN && Mode != R2_WHITE)
      mf_.reads_destination_ = true;
    SetROP2(dc_, Mode);
  }
  void NoteRop3(DWORD Rop) {
    // Bit i of the operation's index is its result for pattern, source and
    // destination bits (i >> 2, i >> 1, i) & 1: independent of the
    // destination when each pair of bits differing only there is equal.
    const uint32_t code = (Rop >> 16) & 0xFF;
    // For code 0xF0, (0xF0 >> 1) & 0x55 = 0x50 and 0xF0 & 0x55 = 0x50, so the destination is not
    // read. For code 0x66 the two sides are 0x11 and 0x44, so it is read.
    if (((code >> 1) & 0x55) != (code & 0x55)) mf_.reads_destination_ = true;
  }
  void PatFill(const TRect& b, DWORD Rop) {
    NoteRop3(Rop);
    // Box has already normalised b, so its width and height are not negative.
    PatBlt(dc_, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, Rop);
  }

  void ClipRect(const TRect& r, bool Exclude) {
    if (Exclude)
      ExcludeClipRect(dc_, r.Left, r.Top, r.Right, r.Bottom);
    else
      IntersectClipRect(dc_, r.Left, r.Top, r.Right, r.Bottom);
  }

  // Returns to the clip region the caller had when Play started, or to no clip region.
  void ResetClip() { SelectClipRgn(dc_, has_base_clip_ ? base_clip_ : nullptr); }

  // A device-independent bitmap of Info (InfoLen bytes: header and colour
  // table) and Bits (BitsLen bytes), checked before the drawing layer sees
  // it; false when it is not drawable.
  bool Dib(const TRect& Dest, int32_t Sx, int32_t Sy, int32_t Sw, int32_t Sh, const uint8_t* Info,
           size_t InfoLen, const uint8_t* Bits, size_t BitsLen, uint32_t Usage, DWORD Rop) {
    // Only bitmaps with RGB colour tables are drawn; palette-index usages are refused.
    if (Usage != DIB_RGB_COLORS || InfoLen < sizeof(BITMAPINFOHEADER)) return false;
    const uint32_t headerSize = LoadLE32(Info);
    const int32_t w = S32(Info + 4), h = S32(Info + 8);
    const uint16_t bits = LoadLE16(Info + 14);
    const uint32_t compression = LoadLE32(Info + 16), used = LoadLE32(Info + 32);
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > InfoLen) return false;
    // A negative height means the rows run top-down and is allowed within the same size limit.
    if (w <= 0 || w > kMaxDibSide || h == 0 || h < -kMaxDibSide || h > kMaxDibSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // Only uncompressed data, or bitfields at 16 or 32 bits, is accepted.
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bits == 16 || bits == 32)))
      return false;
    size_t table = 0;
    // Table size is biClrUsed entries, or 2^bits when that is 0, capped at 2^bits. An 8-bit bitmap
    // with biClrUsed 0 needs 256 * 4 = 1024 bytes.
    if (bits <= 8)
      table = std::min<uint32_t>(used ? used : 1u << bits, 1u << bits) * sizeof(RGBQUAD);
    else if (compression == BI_BITFIELDS)
      table = 12;
    if (table > InfoLen - headerSize) return false;
    const int64_t rows = h < 0 ? -int64_t{h} : h;
    // The pixel data must cover every row at DibRowBytes each, computed in 64 bits.
    if (int64_t{DibRowBytes(w, bits)} * rows > static_cast<int64_t>(BitsLen)) return false;
    // An aligned copy of the header (in its plain 40-byte form) and table.
    std::vector<uint32_t> info((sizeof(BITMAPINFOHEADER) + std::max<size_t>(table, 4) + 3) / 4);
    auto* bytes = reinterpret_cast<uint8_t*>(info.data());
    std::memcpy(bytes, Info, sizeof(BITMAPINFOHEADER));
    std::memcpy(bytes + sizeof(BITMAPINFOHEADER), Info + headerSize, table);
    auto* bmi = reinterpret_cast<BITMAPINFO*>(bytes);
    bmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // biClrUsed is set to the number of entries actually copied.
    bmi->bmiHeader.biClrUsed = bits <= 8 ? static_cast<DWORD>(table / 4) : 0;
    NoteRop3(Rop);
    StretchDIBits(dc_, Dest.Left, Dest.Top, Dest.Right - Dest.Left, Dest.Bottom - Dest.Top, Sx, Sy,
                  Sw, Sh, Bits, bmi, DIB_RGB_COLORS, Rop);
    return true;
  }

  void Save() {
    // Beyond kMaxSavedStates the save is ignored for both st_ and the DC, which keeps stack_ the
    // same depth as this player's DC saves.
    if (stack_.size() >= kMaxSavedStates) return;
    stack_.push_back(st_);
    SaveDC(dc_);
  }

  void Restore(int32_t Relative) {
    // -n: the n-th latest; a positive level counts from the first save.
    int64_t keep;
    // With three saves, -1 restores stack_[2] and drops one level, 1 restores stack_[0] and drops
    // three, and 0 or an out-of-range level is ignored.
    if (Relative < 0)
      keep = static_cast<int64_t>(stack_.size()) + Relative;
    else
      keep = int64_t{Relative} - 1;
    if (keep < 0 || keep >= static_cast<int64_t>(stack_.size())) return;
    const int32_t drop = static_cast<int32_t>(stack_.size() - keep);
    st_ = stack_[static_cast<size_t>(keep)];
    stack_.resize(static_cast<size_t>(keep));
    // Undoes as many DC saves as entries were dropped, which keeps the DC in step with stack_.
    RestoreDC(dc_, -drop);
  }

  // ---- Windows metafiles

  void PlayWindows() {
    const std::vector<uint8_t>& d = mf_.data_;
    size_t at = mf_.records_at_;
    while (at + 6 <= d.size()) {
      const uint8_t* r = d.data() + at;
      // The size field counts 16-bit words, so a size of 3 is the smallest record: 6 bytes holding
      // the size and the function number.
      const uint64_t size = uint64_t{LoadLE32(r)} * 2;
      const uint16_t fn = LoadLE16(r + 4);
      if (size < 6 || size > d.size() - at) return;  // a size beyond the file ends it
      if (fn == META_EOF) return;
      if (PlayWindowsRecord(fn, r, static_cast<size_t>(size)))
        ++mf_.played_;
      else
        ++mf_.skipped_;
      at += static_cast<size_t>(size);
    }
  }

  // Points of 16-bit pairs at p, n of them.
  std::vector<TPoint> Points16(const uint8_t* p, size_t n) const {
    // Each point is an x word followed by a y word, mapped to device pixels through Pt.
    std::vector<TPoint> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Pt(S16(p + 4 * i), S16(p + 4 * i + 2));
    return out;
  }
  std::vector<TPoint> Points32(const uint8_t* p, size_t n) const {
    std::vector<TPoint> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = Pt(S32(p + 8 * i), S32(p + 8 * i + 4));
    return out;
  }

  // Whether a record's parameters hold Bytes more.
  static bool Holds(size_t Size, size_t Bytes) { return Size >= Bytes; }

  bool PlayWindowsRecord(uint16_t fn, const uint8_t* r, size_t size) {
    const uint8_t* p = r + 6;  // the parameters, after the size and function words
    const size_t n = size - 6;
    switch (fn) {
      case META_SETBKCOLOR:
      case META_SETTEXTCOLOR:
      case META_SETBKMODE:
      case META_SETROP2:
      case META_SETPOLYFILLMODE:
      case META_SETSTRETCHBLTMODE:
      case META_SETTEXTALIGN:
      case META_INTERSECTCLIPRECT:
      case META_EXCLUDECLIPRECT:
      case META_SAVEDC:
      case META_RESTOREDC:
        return WindowsStateRecord(fn, p, n);
      case META_SETWINDOWORG:
      case META_SETWINDOWEXT:
      case META_OFFSETWINDOWORG:
      case META_SCALEWINDOWEXT:
        return WindowsMappingRecord(fn, p, n);
      case META_MOVETO:
      case META_LINETO:
      case META_RECTANGLE:
      case META_ELLIPSE:
      case META_ROUNDRECT:
      case META_POLYGON:
      case META_POLYLINE:
      case META_POLYPOLYGON:
      case META_SETPIXEL:
      case META_PATBLT:
        return WindowsDrawingRecord(fn, p, n);
      case META_CREATEPENINDIRECT:
      case META_CREATEBRUSHINDIRECT:
      case META_CREATEFONTINDIRECT:
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION:
      case META_SELECTOBJECT:
      case META_DELETEOBJECT:
        return WindowsObjectRecord(fn, p, n);
      case META_TEXTOUT:
      case META_EXTTEXTOUT:
        return WindowsTextRecord(fn, p, n);
      case META_STRETCHDIB:
      case META_DIBSTRETCHBLT:
      case META_DIBBITBLT:
        // Bitmap handlers receive the whole record because they recognise the bitmap-less form by
        // its total size.
        return WindowsBitmapRecord(fn, r, size);
      default:
        return false;
    }
  }

  bool WindowsStateRecord(uint16_t fn, const uint8_t* p, size_t n) {
    switch (fn) {
      case META_SETBKCOLOR:
        if (!Holds(n, 4)) return false;
        SetBkColor(dc_, LoadLE32(p) & 0xFFFFFF);
        return true;
      case META_SETTEXTCOLOR:
        if (!Holds(n, 4)) return false;
        SetTextColor(dc_, LoadLE32(p) & 0xFFFFFF);
        return true;
      case META_SETBKMODE:
        if (!Holds(n, 2)) return false;
        // Any value other than TRANSPARENT sets opaque mode.
        SetBkMode(dc_, LoadLE16(p) == TRANSPARENT ? TRANSPARENT : OPAQUE);
        return true;
      case META_SETROP2:
        // Modes outside R2_BLACK..R2_WHITE are skipped, not clamped.
        if (!Holds(n, 2) || LoadLE16(p) < R2_BLACK || LoadLE16(p) > R2_WHITE) return false;
        SetRop2(LoadLE16(p));
        return true;
      case META_SETPOLYFILLMODE:
        if (!Holds(n, 2)) return false;
        SetPolyFillMode(dc_, LoadLE16(p) == WINDING ? WINDING : ALTERNATE);
        return true;
      case META_SETSTRETCHBLTMODE:
        if (!Holds(n, 2)) return false;
        // Out-of-range stretch modes are clamped into BLACKONWHITE..HALFTONE.
        SetStretchBltMode(dc_, std::clamp<int>(LoadLE16(p), BLACKONWHITE, HALFTONE));
        return true;
      case META_SETTEXTALIGN:
        if (!Holds(n, 2)) return false;
        // Only bits within TA_UPDATECP, TA_CENTER and TA_BASELINE are kept.
        SetTextAlign(dc_, LoadLE16(p) & (TA_UPDATECP | TA_CENTER | TA_BASELINE));
        return true;
      case META_INTERSECTCLIPRECT:
      case META_EXCLUDECLIPRECT: {
        if (!Holds(n, 8)) return false;
        // Windows records store their parameters last to first, so left is at p + 6 and bottom is
        // at p.
        ClipRect(Box(S16(p + 6), S16(p + 4), S16(p + 2), S16(p)), fn == META_EXCLUDECLIPRECT);
        return true;
      }
      case META_SAVEDC:
        Save();
        return true;
      case META_RESTOREDC:
        if (!Holds(n, 2)) return false;
        Restore(S16(p));
        return true;
      default:
        return false;
    }
  }

  bool WindowsMappingRecord(uint16_t fn, const uint8_t* p, size_t n) {
    switch (fn) {
      case META_SETWINDOWORG:
        if (!Holds(n, 4)) return false;
        // y comes before x in these records as well.
        st_.winOrgY = S16(p);
        st_.winOrgX = S16(p + 2);
        return true;
      case META_SETWINDOWEXT:
        if (!Holds(n, 4)) return false;
        st_.winExtY = S16(p);
        st_.winExtX = S16(p + 2);
        return true;
      case META_OFFSETWINDOWORG:
        if (!Holds(n, 4)) return false;
        st_.winOrgY += S16(p);
        st_.winOrgX += S16(p + 2);
        return true;
      case META_SCALEWINDOWEXT: {
        if (!Holds(n, 8)) return false;
        const int16_t yd = S16(p), yn = S16(p + 2), xd = S16(p + 4), xn = S16(p + 6);
        // A zero denominator is skipped rather than dividing by zero.
        if (xd == 0 || yd == 0) return false;
        // Extent 1000 with xn 1 and xd 2 becomes 500.
        st_.winExtX = st_.winExtX * xn / xd;
        st_.winExtY = st_.winExtY * yn / yd;
        return true;
      }
      default:
        return false;
    }
  }

  bool WindowsDrawingRecord(uint16_t fn, const uint8_t* p, size_t n) {
    switch (fn) {
      case META_MOVETO:
        if (!Holds(n, 4)) return false;
        MoveToLogical(S16(p + 2), S16(p));
        return true;
      case META_LINETO:
        if (!Holds(n, 4)) return false;
        LineToLogical(S16(p + 2), S16(p));
        return true;
      case META_RECTANGLE:
      case META_ELLIPSE: {
        if (!Holds(n, 8)) return false;
        const TRect b = Box(S16(p + 6), S16(p + 4), S16(p + 2), S16(p));
        if (fn == META_RECTANGLE)
          Rectangle(dc_, b.Left, b.Top, b.Right, b.Bottom);
        else
          Ellipse(dc_, b.Left, b.Top, b.Right, b.Bottom);
        return true;
      }
      case META_ROUNDRECT: {
        if (!Holds(n, 12)) return false;
        const TRect b = Box(S16(p + 10), S16(p + 8), S16(p + 6), S16(p + 4));
        // Corner sizes are logical lengths, scaled by ScaleX and ScaleY and made positive.
        const int32_t cw = Clamp(std::fabs(S16(p + 2) * ScaleX()));
        const int32_t ch = Clamp(std::fabs(S16(p) * ScaleY()));
        RoundRect(dc_, b.Left, b.Top, b.Right, b.Bottom, cw, ch);
        return true;
      }
      case META_POLYGON:
      case META_POLYLINE: {
        if (!Holds(n, 2)) return false;
        const size_t count = LoadLE16(p);
        // Each point takes 4 bytes after the 2-byte count.
        if (!Holds(n, 2 + 4 * count)) return false;
        Poly(Points16(p + 2, count), fn == META_POLYGON);
        return true;
      }
      case META_POLYPOLYGON: {
        if (!Holds(n, 2)) return false;
        const size_t polys = LoadLE16(p);
        // A count word for each polygon comes first, then the points of all of them in order.
        if (!Holds(n, 2 + 2 * polys)) return false;
        size_t at = 2 + 2 * polys;
        std::vector<std::vector<TPoint>> rings;
        for (size_t i = 0; i < polys; ++i) {
          const size_t count = LoadLE16(p + 2 + 2 * i);
          if (!Holds(n, at + 4 * count)) return false;
          rings.push_back(Points16(p + at, count));
          at += 4 * count;
        }
        Rings(rings);
        return true;
      }
      case META_SETPIXEL: {
        if (!Holds(n, 8)) return false;
        const TPoint q = Pt(S16(p + 6), S16(p + 4));
        SetPixelV(dc_, q.X, q.Y, LoadLE32(p) & 0xFFFFFF);
        return true;
      }
      case META_PATBLT: {
        if (!Holds(n, 12)) return false;
        // Parameters are rop, height, width, y, x, so the box runs from (x, y) to (x + width, y +
        // height).
        const TRect b = Box(S16(p + 10), S16(p + 8), S16(p + 10) + S16(p + 6), S16(p + 8) + S16(p + 4));
        PatFill(b, LoadLE32(p));
        return true;
      }
      default:
        return false;
    }
  }

  bool WindowsObjectRecord(uint16_t fn, const uint8_t* p, size_t n) {
    switch (fn) {
      case META_CREATEPENINDIRECT: {
        Slot* s = FreeSlot();
        if (!s) return false;
        // Because the slot is claimed before the length check, a short record still takes its
        // index, and the numbers that later select and delete records use stay in step.
        s->kind = Kind::Other;  // the slot is taken whatever the record holds
        if (!Holds(n, 10)) return false;
        s->kind = Kind::Pen;
        s->pen.lopnStyle = LoadLE16(p);
        // Only the x component of the width is read.
        s->pen.lopnWidth = TPoint{S16(p + 2), 0};
        s->pen.lopnColor = LoadLE32(p + 6);
        return true;
      }
      case META_CREATEBRUSHINDIRECT: {
        Slot* s = FreeSlot();
        if (!s) return false;
        s->kind = Kind::Other;
        if (!Holds(n, 8)) return false;
        s->kind = Kind::Brush;
        s->brush.lbStyle = LoadLE16(p);
        s->brush.lbColor = LoadLE32(p + 2);
        s->brush.lbHatch = LoadLE16(p + 6);
        return true;
      }
      case META_CREATEFONTINDIRECT: {
        Slot* s = FreeSlot();
        if (!s) return false;
        s->kind = Kind::Other;
        if (!Holds(n, 18)) return false;
        s->kind = Kind::Font;
        LOGFONT& lf = s->font;
        // Zeroed first, so the face name copied below ends with a terminator and the two bytes at
        // 14 and 15 stay 0.
        lf = LOGFONT{};
        lf.lfHeight = S16(p);
        lf.lfWidth = S16(p + 2);
        lf.lfEscapement = S16(p + 4);
        lf.lfOrientation = S16(p + 6);
        lf.lfWeight = S16(p + 8);
        lf.lfItalic = p[10];
        lf.lfUnderline = p[11];
        lf.lfStrikeOut = p[12];
        lf.lfCharSet = p[13];
        lf.lfQuality = p[16];
        lf.lfPitchAndFamily = p[17];
        std::string face;
        // Reads at most 31 bytes and stops at the first zero byte or the end of the record.
        for (size_t i = 18; i < n && i < 18 + LF_FACESIZE - 1 && p[i]; ++i)
          face += static_cast<char>(p[i]);
        // The name is converted from code page 1252 to UTF-8 and cut to 31 bytes, so the final
        // zeroed byte remains a terminator.
        face = Cp1252ToUtf8(face).substr(0, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, face.data(), face.size());
        return true;
      }
      case META_CREATEPALETTE:
      case META_CREATEPATTERNBRUSH:
      case META_DIBCREATEPATTERNBRUSH:
      case META_CREATEREGION: {
        // Not drawn with, but they take a slot.
        Slot* s = FreeSlot();
        if (s) s->kind = Kind::Other;
        // Returns false, so the record counts as skipped although it took a slot.
        return false;
      }
      case META_SELECTOBJECT: {
        if (!Holds(n, 2)) return false;
        Slot* s = SlotAt(LoadLE16(p));
        if (!s || s->kind == Kind::None || s->kind == Kind::Other) return false;
        Select(*s);
        return true;
      }
      case META_DELETEOBJECT: {
        if (!Holds(n, 2)) return false;
        // Deleting a slot that holds nothing counts as skipped.
        if (!SlotAt(LoadLE16(p))) return false;
        DeleteSlot(LoadLE16(p));
        return true;
      }
      default:
        return false;
    }
  }

  bool WindowsTextRecord(uint16_t fn, const uint8_t* p, size_t n) {
    switch (fn) {
      case META_TEXTOUT: {
        if (!Holds(n, 2)) return false;
        const size_t len = LoadLE16(p);
        // The string is padded to an even length, so a length of 5 occupies 6 bytes before the y
        // and x words.
        const size_t padded = (len + 1) & ~size_t{1};
        if (!Holds(n, 2 + padded + 4)) return false;
        const std::string text(reinterpret_cast<const char*>(p + 2), len);
        Text(S16(p + 2 + padded + 2), S16(p + 2 + padded), Cp1252ToUtf8(text), 0, nullptr);
        return true;
      }
      case META_EXTTEXTOUT: {
        if (!Holds(n, 8)) return false;
        const int16_t y = S16(p), x = S16(p + 2);
        const size_t len = LoadLE16(p + 4);
        const UINT options = LoadLE16(p + 6);
        size_t at = 8;
        TRect clip{};
        // The rectangle is present only when the opaque or clipped option is set; without it the
        // string begins at byte 8. The spacing values after the string are not read.
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        if (hasRect) {
          if (!Holds(n, 16)) return false;
          // Unlike most Windows records, this rectangle is stored as left, top, right, bottom.
          clip = Box(S16(p + 8), S16(p + 10), S16(p + 12), S16(p + 14));
          at = 16;
        }
        if (!Holds(n, at + len)) return false;
        const std::string text(reinterpret_cast<const char*>(p + at), len);
        Text(x, y, Cp1252ToUtf8(text), hasRect ? options : 0, hasRect ? &clip : nullptr);
        return true;
      }
      default:
        return false;
    }
  }

  bool WindowsBitmapRecord(uint16_t fn, const uint8_t* r, size_t size) {
    const uint8_t* p = r + 6;  // the parameters
    const size_t n = size - 6;
    switch (fn) {
      case META_STRETCHDIB: {
        if (!Holds(n, 22)) return false;
        // Parameters are rop, usage, source height, width, y and x, then destination height,
        // width, y and x, with the packed bitmap starting at byte 22.
        const TRect b = Box(S16(p + 20), S16(p + 18), S16(p + 20) + S16(p + 16), S16(p + 18) + S16(p + 14));
        return DibBits(p + 22, n - 22, b, S16(p + 12), S16(p + 10), S16(p + 8), S16(p + 6),
                       LoadLE16(p + 4), LoadLE32(p));
      }
      case META_DIBSTRETCHBLT: {
        // A 28-byte record carries no bitmap, only a raster operation and the destination
        // rectangle.
        if (size == 28) {  // no bitmap: a pattern fill of the destination
          const TRect b = Box(S16(p + 20), S16(p + 18), S16(p + 20) + S16(p + 16), S16(p + 18) + S16(p + 14));
          PatFill(b, LoadLE32(p));
          return true;
        }
        if (!Holds(n, 20)) return false;
        const TRect b = Box(S16(p + 18), S16(p + 16), S16(p + 18) + S16(p + 14), S16(p + 16) + S16(p + 12));
        return DibBits(p + 20, n - 20, b, S16(p + 10), S16(p + 8), S16(p + 6), S16(p + 4),
                       DIB_RGB_COLORS, LoadLE32(p));
      }
      case META_DIBBITBLT: {
        // A 24-byte record carries no bitmap. The source size is taken from the destination width
        // and height.
        if (size == 24) {  // no bitmap
          const TRect b = Box(S16(p + 16), S16(p + 14), S16(p + 16) + S16(p + 12), S16(p + 14) + S16(p + 10));
          PatFill(b, LoadLE32(p));
          return true;
        }
        if (!Holds(n, 16)) return false;
        const int16_t w = S16(p + 10), h = S16(p + 8);
        const TRect b = Box(S16(p + 14), S16(p + 12), S16(p + 14) + w, S16(p + 12) + h);
        return DibBits(p + 16, n - 16, b, S16(p + 6), S16(p + 4), w, h, DIB_RGB_COLORS, LoadLE32(p));
      }
      default:
        return false;
    }
  }

  // A packed DIB (header, colour table, pixels) of Len bytes at P drawn into
  // Dest from the source rectangle. The source's y counts from the top of
  // the picture, as the records give it.
  bool DibBits(const uint8_t* P, size_t Len, const TRect& Dest, int32_t Sx, int32_t Sy, int32_t Sw,
               int32_t Sh, uint32_t Usage, DWORD Rop) {
    if (Len < sizeof(BITMAPINFOHEADER)) return false;
    const uint32_t headerSize = LoadLE32(P);
    if (headerSize < sizeof(BITMAPINFOHEADER) || headerSize > Len) return false;
    const uint16_t bits = LoadLE16(P + 14);
    const uint32_t compression = LoadLE32(P + 16), used = LoadLE32(P + 32);
    size_t table = 0;
    // For 8-bit data with biClrUsed 0 the table is 256 * 4 = 1024 bytes. Zero bits per pixel has
    // no table unless bitfields are used.
    if (bits <= 8 && bits > 0)
      table = std::min<uint32_t>(used ? used : 1u << std::min<uint16_t>(bits, 8), 256) * 4;
    else if (compression == BI_BITFIELDS)
      table = 12;
    if (table > Len - headerSize) return false;
    // Pixels start directly after the header and colour table, and Dib checks the whole bitmap
    // again.
    const size_t info = headerSize + table;
    return Dib(Dest, Sx, Sy, Sw, Sh, P, info, P + info, Len - info, Usage, Rop);
  }

  // ---- enhanced metafiles

  void PlayEnhanced() {
    const std::vector<uint8_t>& d = mf_.data_;
    size_t at = 0;
    while (at + 8 <= d.size()) {
      const uint8_t* r = d.data() + at;
      // Each record starts with its type and its size in bytes; the size must be a multiple of 4.
      const uint32_t type = LoadLE32(r), size = LoadLE32(r + 4);
      if (size < 8 || size % 4 != 0 || size > d.size() - at) return;  // beyond the file: the end
      if (type == EMR_EOF) return;
      if (PlayEnhancedRecord(type, r, size))
        ++mf_.played_;
      else
        ++mf_.skipped_;
      at += size;
    }
  }

  bool PlayEnhancedRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_SETWINDOWEXTEX:
      case EMR_SETWINDOWORGEX:
      case EMR_SETVIEWPORTEXTEX:
      case EMR_SETVIEWPORTORGEX:
      case EMR_SCALEVIEWPORTEXTEX:
      case EMR_SCALEWINDOWEXTEX:
      case EMR_SETMAPMODE:
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM:
        return EnhancedMappingRecord(type, r, size);
      case EMR_SETBKMODE:
      case EMR_SETPOLYFILLMODE:
      case EMR_SETROP2:
      case EMR_SETSTRETCHBLTMODE:
      case EMR_SETTEXTALIGN:
      case EMR_SETTEXTCOLOR:
      case EMR_SETBKCOLOR:
      case EMR_SETBRUSHORGEX:
      case EMR_SAVEDC:
      case EMR_RESTOREDC:
      case EMR_EXCLUDECLIPRECT:
      case EMR_INTERSECTCLIPRECT:
      case EMR_EXTSELECTCLIPRGN:
        return EnhancedStateRecord(type, r, size);
      case EMR_MOVETOEX:
      case EMR_LINETO:
      case EMR_SETPIXELV:
      case EMR_RECTANGLE:
      case EMR_ELLIPSE:
      case EMR_ROUNDRECT:
        return EnhancedDrawingRecord(type, r, size);
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIER:
      case EMR_POLYLINETO:
      case EMR_POLYBEZIERTO:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYBEZIER16:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIERTO16:
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16:
        return EnhancedPolyRecord(type, r, size);
      case EMR_SELECTOBJECT:
      case EMR_DELETEOBJECT:
      case EMR_CREATEPEN:
      case EMR_EXTCREATEPEN:
      case EMR_CREATEBRUSHINDIRECT:
      case EMR_EXTCREATEFONTINDIRECTW:
        return EnhancedObjectRecord(type, r, size);
      case EMR_EXTTEXTOUTW:
        return EnhancedTextRecord(type, r, size);
      case EMR_BITBLT:
      case EMR_STRETCHBLT:
      case EMR_STRETCHDIBITS:
        return EnhancedBitmapRecord(type, r, size);
      case EMR_HEADER:  // read by Load
        return true;
      default:
        return false;
    }
  }

  bool EnhancedMappingRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_SETWINDOWEXTEX:
        if (!Holds(size, 16)) return false;
        st_.winExtX = S32(r + 8);
        st_.winExtY = S32(r + 12);
        return true;
      case EMR_SETWINDOWORGEX:
        if (!Holds(size, 16)) return false;
        st_.winOrgX = S32(r + 8);
        st_.winOrgY = S32(r + 12);
        return true;
      case EMR_SETVIEWPORTEXTEX:
        if (!Holds(size, 16)) return false;
        st_.vpExtX = S32(r + 8);
        st_.vpExtY = S32(r + 12);
        return true;
      case EMR_SETVIEWPORTORGEX:
        if (!Holds(size, 16)) return false;
        st_.vpOrgX = S32(r + 8);
        st_.vpOrgY = S32(r + 12);
        return true;
      case EMR_SCALEVIEWPORTEXTEX:
      case EMR_SCALEWINDOWEXTEX: {
        if (!Holds(size, 24)) return false;
        const int32_t xn = S32(r + 8), xd = S32(r + 12), yn = S32(r + 16), yd = S32(r + 20);
        if (xd == 0 || yd == 0) return false;
        // One piece of code scales either the window or the viewport extents, by numerator over
        // denominator on each axis.
        double& ex = type == EMR_SCALEWINDOWEXTEX ? st_.winExtX : st_.vpExtX;
        double& ey = type == EMR_SCALEWINDOWEXTEX ? st_.winExtY : st_.vpExtY;
        ex = ex * xn / xd;
        ey = ey * yn / yd;
        return true;
      }
      case EMR_SETMAPMODE: {
        if (!Holds(size, 12)) return false;
        const uint32_t m = LoadLE32(r + 8);
        // Map modes outside 1..8 are skipped.
        if (m < kMapText || m > kMapAnisotropic) return false;
        st_.mapMode = static_cast<int>(m);
        return true;
      }
      case EMR_SETWORLDTRANSFORM:
      case EMR_MODIFYWORLDTRANSFORM: {
        // Six floats start at byte 8, and a modify record adds its mode at byte 32.
        if (!Holds(size, type == EMR_SETWORLDTRANSFORM ? 32 : 36)) return false;
        double m[6];
        for (int i = 0; i < 6; ++i) {
          float f;
          const uint32_t bits = LoadLE32(r + 8 + 4 * i);
          std::memcpy(&f, &bits, 4);
          // A non-finite entry rejects the record, even in mode 1, which ignores the matrix.
          if (!std::isfinite(f)) return false;
          m[i] = f;
        }
        const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? 4 : LoadLE32(r + 32);
        double* w = st_.world;
        // Composes two affine matrices so that applying out equals applying a first and then b.
        auto product = [](const double* a, const double* b, double* out) {
          out[0] = a[0] * b[0] + a[1] * b[2];
          out[1] = a[0] * b[1] + a[1] * b[3];
          out[2] = a[2] * b[0] + a[3] * b[2];
          out[3] = a[2] * b[1] + a[3] * b[3];
          out[4] = a[4] * b[0] + a[5] * b[2] + b[4];
          out[5] = a[4] * b[1] + a[5] * b[3] + b[5];
        };
        double out[6];
        switch (mode) {
          case 1:  // identity
            std::copy_n(State{}.world, 6, w);
            return true;
          case 2:  // the new transform first
            product(m, w, out);
            break;
          case 3:  // the new transform last
            product(w, m, out);
            break;
          case 4:  // replace
            std::copy_n(m, 6, out);
            break;
          default:
            return false;
        }
        std::copy_n(out, 6, w);
        return true;
      }
      default:
        return false;
    }
  }

  bool EnhancedStateRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_SETBKMODE:
        if (!Holds(size, 12)) return false;
        SetBkMode(dc_, LoadLE32(r + 8) == TRANSPARENT ? TRANSPARENT : OPAQUE);
        return true;
      case EMR_SETPOLYFILLMODE:
        if (!Holds(size, 12)) return false;
        SetPolyFillMode(dc_, LoadLE32(r + 8) == WINDING ? WINDING : ALTERNATE);
        return true;
      case EMR_SETROP2:
        if (!Holds(size, 12) || LoadLE32(r + 8) < R2_BLACK || LoadLE32(r + 8) > R2_WHITE) return false;
        SetRop2(static_cast<int>(LoadLE32(r + 8)));
        return true;
      case EMR_SETSTRETCHBLTMODE:
        if (!Holds(size, 12)) return false;
        SetStretchBltMode(dc_, static_cast<int>(std::clamp<uint32_t>(LoadLE32(r + 8), BLACKONWHITE, HALFTONE)));
        return true;
      case EMR_SETTEXTALIGN:
        if (!Holds(size, 12)) return false;
        SetTextAlign(dc_, LoadLE32(r + 8) & (TA_UPDATECP | TA_CENTER | TA_BASELINE));
        return true;
      case EMR_SETTEXTCOLOR:
        if (!Holds(size, 12)) return false;
        SetTextColor(dc_, LoadLE32(r + 8) & 0xFFFFFF);
        return true;
      case EMR_SETBKCOLOR:
        if (!Holds(size, 12)) return false;
        SetBkColor(dc_, LoadLE32(r + 8) & 0xFFFFFF);
        return true;
      case EMR_SETBRUSHORGEX:
        // Counted as played but has no effect.
        return true;  // brush patterns start at the device origin
      case EMR_SAVEDC:
        Save();
        return true;
      case EMR_RESTOREDC:
        if (!Holds(size, 12)) return false;
        Restore(S32(r + 8));
        return true;
      case EMR_EXCLUDECLIPRECT:
      case EMR_INTERSECTCLIPRECT:
        if (!Holds(size, 24)) return false;
        ClipRect(Box(S32(r + 8), S32(r + 12), S32(r + 16), S32(r + 20)), type == EMR_EXCLUDECLIPRECT);
        return true;
      case EMR_EXTSELECTCLIPRGN:
        // Only the reset to no clip region (no region data, mode copy).
        if (!Holds(size, 16) || LoadLE32(r + 8) != 0 || LoadLE32(r + 12) != RGN_COPY) return false;
        ResetClip();
        return true;
      default:
        return false;
    }
  }

  bool EnhancedDrawingRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_MOVETOEX:
        if (!Holds(size, 16)) return false;
        MoveToLogical(S32(r + 8), S32(r + 12));
        return true;
      case EMR_LINETO:
        if (!Holds(size, 16)) return false;
        LineToLogical(S32(r + 8), S32(r + 12));
        return true;
      case EMR_SETPIXELV: {
        if (!Holds(size, 20)) return false;
        const TPoint q = Pt(S32(r + 8), S32(r + 12));
        SetPixelV(dc_, q.X, q.Y, LoadLE32(r + 16) & 0xFFFFFF);
        return true;
      }
      case EMR_RECTANGLE:
      case EMR_ELLIPSE: {
        if (!Holds(size, 24)) return false;
        const TRect b = Box(S32(r + 8), S32(r + 12), S32(r + 16), S32(r + 20));
        if (type == EMR_RECTANGLE)
          Rectangle(dc_, b.Left, b.Top, b.Right, b.Bottom);
        else
          Ellipse(dc_, b.Left, b.Top, b.Right, b.Bottom);
        return true;
      }
      case EMR_ROUNDRECT: {
        if (!Holds(size, 32)) return false;
        const TRect b = Box(S32(r + 8), S32(r + 12), S32(r + 16), S32(r + 20));
        RoundRect(dc_, b.Left, b.Top, b.Right, b.Bottom, Clamp(std::fabs(S32(r + 24) * ScaleX())),
                  Clamp(std::fabs(S32(r + 28) * ScaleY())));
        return true;
      }
      default:
        return false;
    }
  }

  bool EnhancedPolyRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_POLYGON:
      case EMR_POLYLINE:
      case EMR_POLYBEZIER:
      case EMR_POLYLINETO:
      case EMR_POLYBEZIERTO:
      case EMR_POLYGON16:
      case EMR_POLYLINE16:
      case EMR_POLYBEZIER16:
      case EMR_POLYLINETO16:
      case EMR_POLYBEZIERTO16: {
        // bounds, count, points
        if (!Holds(size, 28)) return false;
        // type is a 16-bit record exactly when it is at or above EMR_POLYBEZIER16.
        const bool small = type >= EMR_POLYBEZIER16;
        const size_t count = LoadLE32(r + 24);
        const size_t each = small ? 4 : 8;
        // The count is limited by the bytes after the 28-byte fixed part, divided before
        // multiplying so that it cannot overflow.
        if (count > (size - 28) / each) return false;
        std::vector<TPoint> pts = small ? Points16(r + 28, count) : Points32(r + 28, count);
        const bool bezier =
            type == EMR_POLYBEZIER || type == EMR_POLYBEZIERTO || type == EMR_POLYBEZIER16 ||
            type == EMR_POLYBEZIERTO16;
        const bool to = type == EMR_POLYLINETO || type == EMR_POLYBEZIERTO ||
                        type == EMR_POLYLINETO16 || type == EMR_POLYBEZIERTO16;
        // Beziers are flattened into line points before drawing, in device coordinates.
        if (bezier) pts = Bezier(pts, to);
        if (to) {
          // The to forms draw from the current position and move it to the last point.
          if (!pts.empty()) PolylineTo(dc_, pts.data(), static_cast<int>(pts.size()));
        } else {
          Poly(pts, type == EMR_POLYGON || type == EMR_POLYGON16);
        }
        return true;
      }
      case EMR_POLYPOLYLINE:
      case EMR_POLYPOLYGON:
      case EMR_POLYPOLYLINE16:
      case EMR_POLYPOLYGON16: {
        // bounds, polygon count, point count, counts, points
        if (!Holds(size, 32)) return false;
        const bool small = type >= EMR_POLYPOLYLINE16;
        const size_t polys = LoadLE32(r + 24), total = LoadLE32(r + 28);
        const size_t each = small ? 4 : 8;
        // The per-polygon counts must fit in the record, and then the total point count must fit
        // in what follows them.
        if (polys > (size - 32) / 4) return false;
        const size_t pointsAt = 32 + 4 * polys;
        if (total > (size - pointsAt) / each) return false;
        size_t used = 0;
        const bool filled = type == EMR_POLYPOLYGON || type == EMR_POLYPOLYGON16;
        std::vector<std::vector<TPoint>> rings;
        for (size_t i = 0; i < polys; ++i) {
          const size_t count = LoadLE32(r + 32 + 4 * i);
          // The polygon counts together may not exceed the declared total, so each slice of points
          // stays inside the record.
          if (count > total - used) return false;
          const uint8_t* q = r + pointsAt + used * each;
          std::vector<TPoint> ring = small ? Points16(q, count) : Points32(q, count);
          if (filled)
            rings.push_back(std::move(ring));
          else
            Poly(ring, false);
          used += count;
        }
        if (filled) Rings(rings);
        return true;
      }
      default:
        return false;
    }
  }

  bool EnhancedObjectRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_SELECTOBJECT: {
        if (!Holds(size, 12)) return false;
        const uint32_t index = LoadLE32(r + 8);
        // A set high bit marks a stock object, whose number is in the lower 31 bits.
        if (index & 0x80000000u) {
          SelectStock(index & 0x7FFFFFFFu);
          return true;
        }
        Slot* s = SlotAt(index);
        if (!s || s->kind == Kind::None || s->kind == Kind::Other) return false;
        Select(*s);
        return true;
      }
      case EMR_DELETEOBJECT: {
        if (!Holds(size, 12)) return false;
        if (!SlotAt(LoadLE32(r + 8))) return false;
        DeleteSlot(LoadLE32(r + 8));
        return true;
      }
      case EMR_CREATEPEN: {
        // index, style, width (x, y), colour
        if (!Holds(size, 28)) return false;
        Slot* s = NewSlotAt(LoadLE32(r + 8));
        if (!s) return false;
        s->kind = Kind::Pen;
        // The width's y at byte 20 is not read.
        s->pen.lopnStyle = LoadLE32(r + 12);
        s->pen.lopnWidth = TPoint{S32(r + 16), 0};
        s->pen.lopnColor = LoadLE32(r + 24);
        return true;
      }
      case EMR_EXTCREATEPEN: {
        // index, bitmap offsets and sizes (4 fields), style, width, brush
        // style, colour, hatch
        if (!Holds(size, 44)) return false;
        Slot* s = NewSlotAt(LoadLE32(r + 8));
        if (!s) return false;
        s->kind = Kind::Pen;
        const uint32_t style = LoadLE32(r + 28);
        const bool geometric = (style & 0x00010000u) != 0;
        s->pen.lopnStyle = style & PS_STYLE_MASK;
        // Pens without the tested style bit get width 0, which Select draws one pixel wide.
        s->pen.lopnWidth = TPoint{geometric ? S32(r + 32) : 0, 0};
        s->pen.lopnColor = LoadLE32(r + 40);
        // A pen with a null brush style draws nothing.
        if (LoadLE32(r + 36) == BS_NULL) s->pen.lopnStyle = PS_NULL;
        return true;
      }
      case EMR_CREATEBRUSHINDIRECT: {
        if (!Holds(size, 24)) return false;
        Slot* s = NewSlotAt(LoadLE32(r + 8));
        if (!s) return false;
        s->kind = Kind::Brush;
        // Stored as read; Select normalises style, hatch and colour when it makes the brush.
        s->brush.lbStyle = LoadLE32(r + 12);
        s->brush.lbColor = LoadLE32(r + 16);
        s->brush.lbHatch = LoadLE32(r + 20);
        return true;
      }
      case EMR_EXTCREATEFONTINDIRECTW: {
        // index, then the logical font with a UTF-16 face name
        if (!Holds(size, 12 + 28 + 64)) return false;
        Slot* s = NewSlotAt(LoadLE32(r + 8));
        if (!s) return false;
        s->kind = Kind::Font;
        const uint8_t* f = r + 12;
        LOGFONT& lf = s->font;
        lf.lfHeight = S32(f);
        lf.lfWidth = S32(f + 4);
        lf.lfEscapement = S32(f + 8);
        lf.lfOrientation = S32(f + 12);
        lf.lfWeight = S32(f + 16);
        lf.lfItalic = f[20];
        lf.lfUnderline = f[21];
        lf.lfStrikeOut = f[22];
        lf.lfCharSet = f[23];
        lf.lfQuality = f[26];
        lf.lfPitchAndFamily = f[27];
        // The name stops at the first zero unit and is cut to 31 bytes, leaving the terminator
        // from the freshly reset slot.
        const std::string face = Utf16ToUtf8(f + 28, 32).substr(0, LF_FACESIZE - 1);
        std::memcpy(lf.lfFaceName, face.data(), face.size());
        return true;
      }
      default:
        return false;
    }
  }

  bool EnhancedTextRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_EXTTEXTOUTW: {
        // bounds, graphics mode, scales, then the text record at 36:
        // reference point, count, string offset, options, rectangle, dx offset
        if (!Holds(size, 76)) return false;
        const int32_t x = S32(r + 36), y = S32(r + 40);
        const uint32_t count = LoadLE32(r + 44), offString = LoadLE32(r + 48), options = LoadLE32(r + 52);
        // The string, at 2 bytes per unit, must lie within the record, with the count divided
        // rather than multiplied.
        if (offString > size || count > (size - offString) / 2) return false;
        // The rectangle is always converted but passed on only when the options call for it.
        TRect clip = Box(S32(r + 56), S32(r + 60), S32(r + 64), S32(r + 68));
        const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
        Text(x, y, Utf16ToUtf8(r + offString, count), hasRect ? options : 0, hasRect ? &clip : nullptr);
        return true;
      }
      default:
        return false;
    }
  }

  bool EnhancedBitmapRecord(uint32_t type, const uint8_t* r, size_t size) {
    switch (type) {
      case EMR_BITBLT: {
        // bounds, destination (x, y, cx, cy), rop, source (x, y), source
        // transform, background, usage, bitmap offsets and sizes
        if (!Holds(size, 100)) return false;
        // Layout: destination at 24, rop at 40, source origin at 44, background at 76, usage at
        // 80, then header offset and size and pixel offset and size at 84 to 96. The source size
        // equals the destination size.
        const int32_t x = S32(r + 24), y = S32(r + 28), cx = S32(r + 32), cy = S32(r + 36);
        const TRect b = Box(x, y, double(x) + cx, double(y) + cy);
        // A zero header size means there is no source bitmap, so the destination is filled with
        // the current brush.
        if (LoadLE32(r + 88) == 0) {
          PatFill(b, LoadLE32(r + 40));
          return true;
        }
        return EnhancedDib(r, size, b, S32(r + 44), S32(r + 48), cx, cy, LoadLE32(r + 84), LoadLE32(r + 88),
                           LoadLE32(r + 92), LoadLE32(r + 96), LoadLE32(r + 80), LoadLE32(r + 40));
      }
      case EMR_STRETCHBLT: {
        if (!Holds(size, 108)) return false;
        const int32_t x = S32(r + 24), y = S32(r + 28), cx = S32(r + 32), cy = S32(r + 36);
        const TRect b = Box(x, y, double(x) + cx, double(y) + cy);
        if (LoadLE32(r + 88) == 0) {
          PatFill(b, LoadLE32(r + 40));
          return true;
        }
        // StretchBlt adds the source width and height at bytes 100 and 104.
        return EnhancedDib(r, size, b, S32(r + 44), S32(r + 48), S32(r + 100), S32(r + 104),
                           LoadLE32(r + 84), LoadLE32(r + 88), LoadLE32(r + 92), LoadLE32(r + 96), LoadLE32(r + 80),
                           LoadLE32(r + 40));
      }
      case EMR_STRETCHDIBITS: {
        if (!Holds(size, 80)) return false;
        const int32_t x = S32(r + 24), y = S32(r + 28);
        // The destination size comes last, at bytes 72 and 76, after the source rectangle,
        // offsets, usage and rop.
        const TRect b = Box(x, y, double(x) + S32(r + 72), double(y) + S32(r + 76));
        return EnhancedDib(r, size, b, S32(r + 32), S32(r + 36), S32(r + 40), S32(r + 44),
                           LoadLE32(r + 48), LoadLE32(r + 52), LoadLE32(r + 56), LoadLE32(r + 60), LoadLE32(r + 64),
                           LoadLE32(r + 68));
      }
      default:
        return false;
    }
  }

  // A bitmap whose header and pixels lie at offsets of the record.
  bool EnhancedDib(const uint8_t* r, size_t size, const TRect& Dest, int32_t Sx, int32_t Sy,
                   int32_t Sw, int32_t Sh, uint32_t OffInfo, uint32_t InfoLen, uint32_t OffBits,
                   uint32_t BitsLen, uint32_t Usage, DWORD Rop) {
    // Offsets and lengths are checked by subtraction, so a large length cannot wrap around past
    // the record end.
    if (OffInfo > size || InfoLen > size - OffInfo || OffBits > size || BitsLen > size - OffBits)
      return false;
    return Dib(Dest, Sx, Sy, Sw, Sh, r + OffInfo, InfoLen, r + OffBits, BitsLen, Usage, Rop);
  }

  // Bezier curves as line points: (to: from the current position) each
  // three points make a curve from the last end point; 16 steps a curve.
  std::vector<TPoint> Bezier(const std::vector<TPoint>& p, bool To) const {
    std::vector<TPoint> out;
    size_t i = 0;
    TPoint start;
    if (To) {
      GetCurrentPositionEx(dc_, &start);
    } else {
      if (p.empty()) return out;
      start = p[0];
      out.push_back(start);
      i = 1;
    }
    // With seven points and not to, the output is p0 followed by 16 points for each of the curves
    // (p1, p2, p3) and (p4, p5, p6). Trailing points that do not make a full curve are ignored.
    for (; i + 3 <= p.size(); i += 3) {
      const TPoint a = start, b = p[i], c = p[i + 1], d = p[i + 2];
      for (int k = 1; k <= 16; ++k) {
        const double t = k / 16.0, u = 1 - t;
        const double x = u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X;
        const double y = u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y;
        out.push_back(TPoint{Clamp(x), Clamp(y)});
      }
      start = d;
    }
    return out;
  }

  // played_, skipped_ and reads_destination_ are written through this const reference.
  const TMetafile& mf_;
  HDC dc_;
  State st_;
  // One entry per DC save made by Save, in the same order.
  std::vector<State> stack_;
  // Object slots in use, below slot_limit_; Windows metafiles hand out the
  // lowest free one: one freed before, else the next never used.
  std::unordered_map<uint32_t, Slot> slots_;
  // next_slot_ is the lowest Windows slot index never handed out.
  uint32_t slot_limit_ = 0, next_slot_ = 0;
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> freed_;
  // Objects made and not yet deleted by Drop; Play deletes them after RestoreDC.
  std::vector<HGDIOBJ> made_;
  int32_t font_limit_ = kMaxFontHeight;
  // The caller's clip region captured by Play, which ResetClip reselects when has_base_clip_ is
  // set.
  HRGN base_clip_ = nullptr;
  bool has_base_clip_ = false;
  // Pixels per millimetre of the reference device, used by the metric and English map modes.
  double px_per_mm_x_ = 96.0 / 25.4, px_per_mm_y_ = 96.0 / 25.4;
  // Scale and offset from enhanced page coordinates to Rect, set in the constructor.
  double pb_sx_ = 1, pb_sy_ = 1, pb_x_ = 0, pb_y_ = 0;
};

// frame_ is left unchanged; it is read only when enhanced_ is set, and Load writes it before
// setting that flag.
void TMetafile::Clear() {
  data_.clear();
  enhanced_ = false;
  records_at_ = 0;
  objects_ = 0;
  box_ = TRect{};
  has_box_ = false;
  width_ = height_ = 0;
}

bool TMetafile::Load(const uint8_t* Data, size_t Size) {
  Clear();
  if (!Data) return false;
  // Enhanced: the header record with its signature.
  if (Size >= kEmfHeaderSize && LoadLE32(Data) == 1 && LoadLE32(Data + 40) == kEmfSignature) {
    const uint32_t headerSize = LoadLE32(Data + 4);
    // The header record's own size must cover the fields read here and fit within the input.
    if (headerSize < kEmfHeaderSize || headerSize > Size) return false;
    const double devX = S32(Data + 72), devY = S32(Data + 76);
    const double mmX = S32(Data + 80), mmY = S32(Data + 84);
    const double ppmX = devX > 0 && mmX > 0 ? devX / mmX : 96.0 / 25.4;
    const double ppmY = devY > 0 && mmY > 0 ? devY / mmY : 96.0 / 25.4;
    // The frame is in hundredths of a millimetre.
    const int32_t fl = S32(Data + 24), ft = S32(Data + 28), fr = S32(Data + 32), fb = S32(Data + 36);
    // The frame is converted from 0.01 mm to reference-device pixels; 2540 at 3.78 pixels per
    // millimetre gives about 96.
    frame_[0] = fl * ppmX / 100;
    frame_[1] = ft * ppmY / 100;
    frame_[2] = fr * ppmX / 100;
    frame_[3] = fb * ppmY / 100;
    // Size at 96 dpi: a frame 21000 wide (210 mm) gives 21000 * 96 / 2540, about 793.7, which
    // rounds to 794.
    const int64_t w = std::llabs(ScaleRounded(int64_t{fr} - fl, 96, 2540));
    const int64_t h = std::llabs(ScaleRounded(int64_t{fb} - ft, 96, 2540));
    if (w > kMaxPictureSide || h > kMaxPictureSide) return false;
    width_ = static_cast<int32_t>(w);
    height_ = static_cast<int32_t>(h);
    enhanced_ = true;
    data_.assign(Data, Data + Size);
    return true;
  }
  // Windows: an optional placeable header, then the standard one.
  size_t at = 0;
  bool placeable = false;
  if (Size >= 4 && LoadLE32(Data) == kPlaceableKey) {
    if (Size < kPlaceableSize) return false;
    placeable = true;
    at = kPlaceableSize;
  }
  if (Size - at < kStandardHeaderSize) return false;
  const uint8_t* h = Data + at;
  // The first word must be 1 or 2 and the header-size word must be 9, meaning nine 16-bit words,
  // or 18 bytes.
  if (LoadLE16(h) != 1 && LoadLE16(h) != 2) return false;
  if (LoadLE16(h + 2) != 9) return false;
  // The header's object count, which becomes the number of slots FreeSlot can hand out.
  objects_ = LoadLE16(h + 10);
  records_at_ = at + kStandardHeaderSize;
  if (placeable) {
    const int16_t l = S16(Data + 6), t = S16(Data + 8), r = S16(Data + 10), b = S16(Data + 12);
    int64_t inch = LoadLE16(Data + 14);
    // A zero units-per-inch value is read as 1440.
    if (inch == 0) inch = 1440;
    box_ = TRect{l, t, r, b};
    has_box_ = true;
    // Logical units go to 0.01 mm and then to 96-dpi pixels: a box 1440 wide at 1440 per inch
    // becomes 2540 and then 96.
    width_ = static_cast<int32_t>(std::llabs(ScaleRounded(ScaleRounded(int64_t{r} - l, 2540, inch), 96, 2540)));
    height_ = static_cast<int32_t>(std::llabs(ScaleRounded(ScaleRounded(int64_t{b} - t, 2540, inch), 96, 2540)));
  } else {
    // A plain metafile is sized by its window, one unit a pixel.
    int32_t ox = 0, oy = 0;
    // Scans for the first SETWINDOWEXT, using the last SETWINDOWORG before it as the origin, and
    // stops at EOF or at a size that leaves the data.
    for (size_t p = records_at_; p + 6 <= Size;) {
      const uint64_t size = uint64_t{LoadLE32(Data + p)} * 2;
      const uint16_t fn = LoadLE16(Data + p + 4);
      if (size < 6 || size > Size - p || fn == META_EOF) break;
      if (fn == META_SETWINDOWORG && size >= 10) {
        oy = S16(Data + p + 6);
        ox = S16(Data + p + 8);
      } else if (fn == META_SETWINDOWEXT && size >= 10) {
        const int16_t ey = S16(Data + p + 6), ex = S16(Data + p + 8);
        box_ = TRect{ox, oy, ox + ex, oy + ey};
        has_box_ = true;
        break;
      }
      p += static_cast<size_t>(size);
    }
    // A plain metafile that never sets its window extent is refused.
    if (!has_box_) return false;
    width_ = std::abs(box_.Right - box_.Left);
    height_ = std::abs(box_.Bottom - box_.Top);
  }
  data_.assign(Data, Data + Size);
  return true;
}

void TMetafile::Play(HDC Dc, const TRect& Rect) const {
  // The counters are reset before the checks, so a play that draws nothing reports zero played and
  // zero skipped.
  played_ = skipped_ = 0;
  if (data_.empty() || !IsDC(Dc)) return;
  // A fresh player for each call, so no slot or state carries over from one play to the next.
  TMetafilePlayer(*this, Dc, Rect).Play();
}
