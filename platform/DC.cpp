/*
 * Emulates GDI device contexts: window DCs that draw on a surface and memory DCs that draw on a
 * selected bitmap, with saved drawing states, logical-to-surface mapping, clip regions, object
 * selection and simple attribute setters and getters. Each DC holds a current DCState and a stack
 * of saved copies. Every pen, brush, font and bitmap referenced by any of these states has its
 * selected count raised through RetainState and lowered through ReleaseState, so the counts follow
 * saves, restores, selections and deletion. Changes to the clip, the bitmap or the restored state
 * call InvalidateClip, so Clip() rebuilds the combined region only when it is next asked for.
 */
#include "platform/DC.h"

#include <algorithm>
#include <cstdint>

#include "platform/DCInternal.h"

namespace {

// Reported by GetDeviceCaps for HORZRES and VERTRES until SetScreenSize replaces them.
int32_t gScreenWidth = 1024;
int32_t gScreenHeight = 768;

void Retain(HGDIOBJ o) {
  if (o) ++o->selected;
}
// Null handles are skipped, and a count already at 0 stays at 0.
void Release(HGDIOBJ o) {
  if (o && o->selected > 0) --o->selected;
}

// A 1 x 1 monochrome bitmap that every new memory DC starts with.
HBITMAP DefaultBitmap() {
  // Built once on first use and never freed. The stock flag lets SelectObject put it into several
  // memory DCs at once. The two palette entries make index 0 black and index 1 white.
  static HBITMAP b = [] {
    auto* bm = new BitmapObject();
    bm->stock = true;
    bm->width = 1;
    bm->height = 1;
    bm->bitsPerPixel = 1;
    bm->rowBytes = 4;
    bm->Allocate();
    bm->colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
    return bm;
  }();
  return b;
}

// Every DC starts with the stock black pen, the white brush and the system font, and a memory DC
// also starts with the default bitmap. RetainState counts these first selections, so the
// destructor's ReleaseState is balanced.
HDC NewDC(DWORD kind) {
  auto* dc = new DeviceContext(kind);
  dc->st.pen = StockPen(BLACK_PEN);
  dc->st.brush = StockBrush(WHITE_BRUSH);
  dc->st.font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  if (kind == OBJ_MEMDC) dc->st.bitmap = DefaultBitmap();
  RetainState(dc->st);
  return dc;
}

}  // namespace

void RetainState(const DCState& s) {
  Retain(s.pen);
  Retain(s.brush);
  Retain(s.font);
  Retain(s.bitmap);
}

void ReleaseState(const DCState& s) {
  Release(s.pen);
  Release(s.brush);
  Release(s.font);
  Release(s.bitmap);
}

// Releases the current state and every saved one, which matches the retains from NewDC and SaveDC.
DeviceContext::~DeviceContext() {
  ReleaseState(st);
  for (const DCState& s : saved) ReleaseState(s);
}

int32_t DeviceContext::TargetWidth() const {
  // The size comes from the selected bitmap for a memory DC and from the surface for a window DC.
  // If either is missing the result is 0, and Clip() then becomes an empty region.
  if (IsMemory()) return st.bitmap ? st.bitmap->width : 0;
  return surface ? surface->Width() : 0;
}

int32_t DeviceContext::TargetHeight() const {
  if (IsMemory()) return st.bitmap ? st.bitmap->height : 0;
  return surface ? surface->Height() : 0;
}

// PixelsHandedOut is set even when null is returned. A memory DC yields the bitmap's surface only
// when that bitmap is plain 32-bit.
Surface* DeviceContext::Target32() const {
  PixelsHandedOut = true;
  if (IsMemory()) {
    if (st.bitmap && st.bitmap->Plain32()) return &st.bitmap->surface;
    return nullptr;
  }
  return surface;
}

// Combines the target bounds, the visible region and the state clip. The state clip is kept in
// device coordinates and is shifted by origin into surface coordinates. For example, with origin
// (10, 20), a clip rectangle (0, 0, 5, 5) becomes (10, 20, 15, 25).
const Region& DeviceContext::Clip() {
  if (clipValid_) return clip_;
  clip_ = Region(TRect{0, 0, TargetWidth(), TargetHeight()});
  if (hasVisible) clip_ = Region::Intersect(clip_, visible);
  if (st.hasClip) {
    Region c = st.clip;
    c.Offset(origin.X, origin.Y);
    clip_ = Region::Intersect(clip_, c);
  }
  clipValid_ = true;
  return clip_;
}

bool IsDC(HDC dc) {
  return IsGdiObject(dc) && (dc->kind == OBJ_DC || dc->kind == OBJ_MEMDC);
}

// origin is where device (0, 0) lies on the surface, and the visible region is copied in surface
// coordinates.
HDC CreateSurfaceDC(Surface* surface, TPoint origin, const Region* visible) {
  HDC dc = NewDC(OBJ_DC);
  dc->surface = surface;
  dc->origin = origin;
  if (visible) {
    dc->hasVisible = true;
    dc->visible = *visible;
  }
  return dc;
}

// A null region handle means there is no visible-region limit.
HDC CreateSurfaceDC(Surface* surface, TPoint origin, HRGN visible) {
  return CreateSurfaceDC(surface, origin, visible ? &RegionOf(visible) : nullptr);
}

// The argument is ignored: every memory DC starts with the 1 x 1 default bitmap.
HDC CreateCompatibleDC(HDC) {
  return NewDC(OBJ_MEMDC);
}

BOOL DeleteDC(HDC dc) {
  if (!IsDC(dc)) return FALSE;
  delete dc;
  return TRUE;
}

Surface* DCSurface(HDC dc) {
  return IsDC(dc) ? dc->Target32() : nullptr;
}

BOOL GetDCOrgEx(HDC dc, TPoint* p) {
  if (!IsDC(dc) || !p) return FALSE;
  *p = dc->origin;
  return TRUE;
}

// Both the current state and its pushed copy now refer to the same objects, so they are retained a
// second time. The returned depth is the level that RestoreDC accepts.
int SaveDC(HDC dc) {
  if (!IsDC(dc)) return 0;
  dc->saved.push_back(dc->st);
  RetainState(dc->st);
  return int(dc->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
  if (!IsDC(dc)) return FALSE;
  int n = int(dc->saved.size());
  // A negative level counts back from the top: with 3 saves, -1 gives 3. Restoring level 2 of 3
  // first pops and releases save 3, then makes save 2 current and leaves 1 save on the stack.
  if (level < 0) level = n + 1 + level;
  if (level < 1 || level > n) return FALSE;
  while (int(dc->saved.size()) > level) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  // The old current state is released. The restored state keeps the retains taken when it was
  // saved, so it needs no new retain.
  ReleaseState(dc->st);
  dc->st = std::move(dc->saved.back());
  dc->saved.pop_back();
  dc->InvalidateClip();
  return TRUE;
}

// Coordinates

BOOL SetWindowOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  if (old) *old = dc->st.windowOrg;
  // The clip is stored in device coordinates, so moving the origins leaves the cached clip valid.
  dc->st.windowOrg = TPoint{x, y};
  return TRUE;
}

BOOL GetWindowOrgEx(HDC dc, TPoint* p) {
  if (!IsDC(dc) || !p) return FALSE;
  *p = dc->st.windowOrg;
  return TRUE;
}

BOOL OffsetWindowOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  return SetWindowOrgEx(dc, dc->st.windowOrg.X + dx, dc->st.windowOrg.Y + dy, old);
}

BOOL SetViewportOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  if (old) *old = dc->st.viewportOrg;
  dc->st.viewportOrg = TPoint{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, TPoint* p) {
  if (!IsDC(dc) || !p) return FALSE;
  *p = dc->st.viewportOrg;
  return TRUE;
}

BOOL OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  return SetViewportOrgEx(dc, dc->st.viewportOrg.X + dx, dc->st.viewportOrg.Y + dy, old);
}

// Only the offset viewportOrg - windowOrg is applied, with no scaling. For example, window origin
// (100, 0) with viewport (0, 0) maps logical (150, 5) to device (50, 5). A count of zero or less
// succeeds without doing anything.
BOOL LPtoDP(HDC dc, TPoint* pts, int count) {
  if (!IsDC(dc) || (!pts && count > 0)) return FALSE;
  TPoint d = dc->DeviceOffset();
  for (int i = 0; i < count; ++i) pts[i].X += d.X, pts[i].Y += d.Y;
  return TRUE;
}

BOOL DPtoLP(HDC dc, TPoint* pts, int count) {
  if (!IsDC(dc) || (!pts && count > 0)) return FALSE;
  TPoint d = dc->DeviceOffset();
  for (int i = 0; i < count; ++i) pts[i].X -= d.X, pts[i].Y -= d.Y;
  return TRUE;
}

// Clipping

namespace {

// The whole device, for combining with an absent clip region.
Region DeviceRegion(HDC dc) {
  // Gives the target bounds and the visible region in device coordinates, that is, shifted by
  // -origin. It serves as the starting clip when none is set, so AND, XOR and DIFF work against
  // the whole visible device.
  TRect r{-dc->origin.X, -dc->origin.Y, dc->TargetWidth() - dc->origin.X,
          dc->TargetHeight() - dc->origin.Y};
  if (dc->hasVisible) {
    Region v = dc->visible;
    v.Offset(-dc->origin.X, -dc->origin.Y);
    return Region::Intersect(v, Region(r));
  }
  return Region(r);
}

// A logical rectangle in device coordinates (limited like all coordinates).
TRect DeviceRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  TPoint d = dc->DeviceOffset();
  // The coordinates are widened to 64 bits before the offset is added, so huge values such as
  // "everything" clamp to ±2^29 instead of overflowing.
  return TRect{DeviceContext::Limit(int64_t(left) + d.X), DeviceContext::Limit(int64_t(top) + d.Y),
               DeviceContext::Limit(int64_t(right) + d.X),
               DeviceContext::Limit(int64_t(bottom) + d.Y)};
}

// Every clip function returns the complexity of the final combined clip, not of the state clip
// alone.
int ClipComplexity(HDC dc) {
  const Region& c = dc->Clip();
  return c.Complexity();
}

}  // namespace

int SelectClipRgn(HDC dc, HRGN rgn) {
  return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
  if (!IsDC(dc)) return ERROR;
  // A null region is accepted only with RGN_COPY, where it removes the clip.
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->st.hasClip = false;
    dc->st.clip.SetEmpty();
    dc->InvalidateClip();
    return ClipComplexity(dc);
  }
  if (!IsGdiObject(rgn) || rgn->kind != OBJ_REGION) return ERROR;
  const Region& r = rgn->rgn;
  // The region handle's coordinates are taken as device coordinates.
  Region cur = dc->st.hasClip ? dc->st.clip : DeviceRegion(dc);
  switch (mode) {
    case RGN_COPY:
      cur = r;
      break;
    case RGN_AND:
      cur = Region::Intersect(cur, r);
      break;
    case RGN_OR:
      cur = Region::Union(cur, r);
      break;
    case RGN_XOR:
      cur = Region::Xor(cur, r);
      break;
    case RGN_DIFF:
      cur = Region::Subtract(cur, r);
      break;
    default:
      return ERROR;
  }
  // Copying an empty region still sets hasClip, so an empty clip blocks all output instead of
  // meaning no clip.
  dc->st.hasClip = true;
  dc->st.clip = std::move(cur);
  dc->InvalidateClip();
  return ClipComplexity(dc);
}

int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsDC(dc)) return ERROR;
  // The logical rectangle is turned into device coordinates by the current origins.
  Region r(DeviceRect(dc, left, top, right, bottom));
  dc->st.clip =
      dc->st.hasClip ? Region::Intersect(dc->st.clip, r) : Region::Intersect(DeviceRegion(dc), r);
  dc->st.hasClip = true;
  dc->InvalidateClip();
  return ClipComplexity(dc);
}

int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (!IsDC(dc)) return ERROR;
  Region r(DeviceRect(dc, left, top, right, bottom));
  dc->st.clip = Region::Subtract(dc->st.hasClip ? dc->st.clip : DeviceRegion(dc), r);
  dc->st.hasClip = true;
  dc->InvalidateClip();
  return ClipComplexity(dc);
}

// dx and dy are applied in device units. When no clip is set, nothing changes.
int OffsetClipRgn(HDC dc, int32_t dx, int32_t dy) {
  if (!IsDC(dc)) return ERROR;
  if (dc->st.hasClip) {
    dc->st.clip.Offset(dx, dy);
    dc->InvalidateClip();
  }
  return ClipComplexity(dc);
}

// The surface box is converted back to logical coordinates by removing origin and the device
// offset. For example, origin (10, 10) with zero offsets turns (10, 10, 50, 50) into (0, 0, 40,
// 40). An empty box is returned unshifted.
int GetClipBox(HDC dc, TRect* r) {
  if (!IsDC(dc) || !r) return ERROR;
  const Region& c = dc->Clip();
  TRect b = c.Box();
  if (!c.Empty()) {
    TPoint d = dc->DeviceOffset();
    OffsetRect(&b, -dc->origin.X - d.X, -dc->origin.Y - d.Y);
  }
  *r = b;
  return c.Complexity();
}

int GetClipRgn(HDC dc, HRGN rgn) {
  if (!IsDC(dc) || !IsGdiObject(rgn) || rgn->kind != OBJ_REGION) return -1;
  // rgn is left untouched when there is no clip. Otherwise it receives the clip in device
  // coordinates.
  if (!dc->st.hasClip) return 0;
  rgn->rgn = dc->st.clip;
  return 1;
}

BOOL PtVisible(HDC dc, int32_t x, int32_t y) {
  return IsDC(dc) && dc->Clip().Contains(dc->SX(x), dc->SY(y));
}

BOOL RectVisible(HDC dc, const TRect* r) {
  if (!IsDC(dc) || !r) return FALSE;
  TRect s = dc->ToSurface(*r);
  // The rectangle is normalized because callers may pass right < left or bottom < top.
  TRect n{std::min(s.Left, s.Right), std::min(s.Top, s.Bottom), std::max(s.Left, s.Right),
          std::max(s.Top, s.Bottom)};
  return dc->Clip().Intersects(n);
}

// Selected objects

namespace {
template <class T>
T Swap(T& slot, T obj) {
  // Returns the previous object. Selecting the object already in the slot leaves its count
  // unchanged, since it is incremented and then decremented.
  T old = slot;
  ++obj->selected;
  if (old && old->selected > 0) --old->selected;
  slot = obj;
  return old;
}
}  // namespace

HPEN SelectObject(HDC dc, HPEN pen) {
  if (!IsDC(dc) || !IsGdiObject(pen) || pen->kind != OBJ_PEN) return nullptr;
  return Swap(dc->st.pen, pen);
}

HBRUSH SelectObject(HDC dc, HBRUSH brush) {
  if (!IsDC(dc) || !IsGdiObject(brush) || brush->kind != OBJ_BRUSH) return nullptr;
  return Swap(dc->st.brush, brush);
}

HFONT SelectObject(HDC dc, HFONT font) {
  if (!IsDC(dc) || !IsGdiObject(font) || font->kind != OBJ_FONT) return nullptr;
  return Swap(dc->st.font, font);
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap) {
  if (!IsDC(dc) || !dc->IsMemory() || !IsGdiObject(bitmap) || bitmap->kind != OBJ_BITMAP)
    return nullptr;
  // A bitmap can be selected into one memory DC at a time.
  if (bitmap != dc->st.bitmap && bitmap->selected > 0 && !bitmap->stock) {
    bool elsewhere = true;
    for (const DCState& s : dc->saved)
      if (s.bitmap == bitmap) elsewhere = false;
    if (elsewhere) return nullptr;
  }
  HBITMAP old = Swap(dc->st.bitmap, bitmap);
  // The bitmap sets the target size, so the clip bounds change.
  dc->InvalidateClip();
  return old;
}

int SelectObject(HDC dc, HRGN rgn) {
  return SelectClipRgn(dc, rgn);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
  if (!IsGdiObject(obj)) return nullptr;
  switch (obj->kind) {
    case OBJ_PEN:
      return SelectObject(dc, static_cast<HPEN>(obj));
    case OBJ_BRUSH:
      return SelectObject(dc, static_cast<HBRUSH>(obj));
    case OBJ_FONT:
      return SelectObject(dc, static_cast<HFONT>(obj));
    case OBJ_BITMAP:
      return SelectObject(dc, static_cast<HBITMAP>(obj));
    case OBJ_REGION: {
      int r = SelectObject(dc, static_cast<HRGN>(obj));
      // The region case returns the clip complexity cast to a handle, and ERROR becomes null.
      return r == ERROR ? nullptr : reinterpret_cast<HGDIOBJ>(uintptr_t(r));
    }
    default:
      return nullptr;
  }
}

// Regions are not reported here, so OBJ_REGION and any other kind give null.
HGDIOBJ GetCurrentObject(HDC dc, UINT kind) {
  if (!IsDC(dc)) return nullptr;
  switch (kind) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_BITMAP:
      return dc->st.bitmap;
    default:
      return nullptr;
  }
}

// Colours and modes

#define DC_FIELD(Set, Get, T, field, Bad) \
  T Set(HDC dc, T v) {                    \
    if (!IsDC(dc)) return Bad;            \
    T old = dc->st.field;                 \
    dc->st.field = v;                     \
    return old;                           \
  }                                       \
  T Get(HDC dc) {                         \
    return IsDC(dc) ? dc->st.field : Bad; \
  }

// Each setter returns the old value. An invalid DC gives the listed sentinel from both the setter
// and the getter.
DC_FIELD(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
DC_FIELD(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
DC_FIELD(SetTextAlign, GetTextAlign, UINT, textAlign, 0xFFFFFFFFu)
DC_FIELD(SetTextCharacterExtra, GetTextCharacterExtra, int, charExtra, INT32_MIN)
#undef DC_FIELD

int SetBkMode(HDC dc, int mode) {
  // A mode outside the accepted values returns 0 and leaves the state unchanged. 0 is also what
  // the getter returns for an invalid DC.
  if (!IsDC(dc) || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = dc->st.bkMode;
  dc->st.bkMode = mode;
  return old;
}
int GetBkMode(HDC dc) {
  return IsDC(dc) ? dc->st.bkMode : 0;
}

int SetROP2(HDC dc, int mode) {
  if (!IsDC(dc) || mode < R2_BLACK || mode > R2_WHITE) return 0;
  int old = dc->st.rop2;
  dc->st.rop2 = mode;
  return old;
}
int GetROP2(HDC dc) {
  return IsDC(dc) ? dc->st.rop2 : 0;
}

int SetStretchBltMode(HDC dc, int mode) {
  if (!IsDC(dc) || mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->st.stretchMode;
  dc->st.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC dc) {
  return IsDC(dc) ? dc->st.stretchMode : 0;
}

int SetPolyFillMode(HDC dc, int mode) {
  if (!IsDC(dc) || (mode != ALTERNATE && mode != WINDING)) return 0;
  int old = dc->st.polyFillMode;
  dc->st.polyFillMode = mode;
  return old;
}
int GetPolyFillMode(HDC dc) {
  return IsDC(dc) ? dc->st.polyFillMode : 0;
}

BOOL SetBrushOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  if (old) *old = dc->st.brushOrg;
  dc->st.brushOrg = TPoint{x, y};
  return TRUE;
}

BOOL GetBrushOrgEx(HDC dc, TPoint* p) {
  if (!IsDC(dc) || !p) return FALSE;
  *p = dc->st.brushOrg;
  return TRUE;
}

// The position is stored as given, in logical coordinates, and is not mapped.
BOOL MoveToEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  if (!IsDC(dc)) return FALSE;
  if (old) *old = dc->st.curPos;
  dc->st.curPos = TPoint{x, y};
  return TRUE;
}

BOOL GetCurrentPositionEx(HDC dc, TPoint* p) {
  if (!IsDC(dc) || !p) return FALSE;
  *p = dc->st.curPos;
  return TRUE;
}

// Capabilities

void SetScreenSize(int32_t width, int32_t height) {
  gScreenWidth = width;
  gScreenHeight = height;
}

int GetDeviceCaps(HDC dc, int index) {
  switch (index) {
    case HORZRES:
      return gScreenWidth;
    case VERTRES:
      return gScreenHeight;
    case BITSPIXEL:
      // A memory DC reports its bitmap's depth, so a DC still holding the default bitmap reports
      // 1. Any other DC reports 32.
      if (IsDC(dc) && dc->IsMemory() && dc->st.bitmap) return dc->st.bitmap->bitsPerPixel;
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return 0;
    case LOGPIXELSX:
    case LOGPIXELSY:
      // A fixed 96 pixels per inch on both axes.
      return 96;
    case SIZEPALETTE:
      return 0;
    case COLORRES:
      return 24;
    default:
      return 0;
  }
}
