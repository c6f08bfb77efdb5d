// Windows: invalidation, painting, device contexts and the screen overlay.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/DCInternal.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "platform/WindowInternal.h"
#include "rtl/StrUtils.h"
#include "rtl/TThread.h"

namespace {

// Adds r, clipped to the client area, to the update region; a null r means the whole client area.
// The erase request is set only when something is pending afterwards, so an empty rectangle on an
// already valid window asks for no erase. Example: a 100×50 client and r = {80,40,200,90} add
// {80,40,100,50}.
void AddUpdate(TWindowObj* w, const TRect* r, bool erase) {
  TRect area = ClientBounds(w);
  if (r) IntersectRect(&area, r, &area);
  if (!IsRectEmpty(&area)) w->Update = Region::Union(w->Update, Region(area));
  if (erase && !w->Update.Empty()) w->UpdateErase = true;
}

// A null r clears the whole update region. The erase request goes once nothing remains; the frame
// and internal-paint requests are left alone.
void SubtractUpdate(TWindowObj* w, const TRect* r) {
  if (!r) {
    w->Update.SetEmpty();
  } else {
    w->Update = Region::Subtract(w->Update, Region(*r));
  }
  if (w->Update.Empty()) w->UpdateErase = false;
}

// Paints what a window procedure left unpainted, so that a window that
// ignores WM_PAINT does not get it again and again.
void FinishPaint(TWindowObj* w) {
  // The handle is kept because WM_NCPAINT may destroy the window; the pointer is looked up again
  // after the call. FrameDirty is cleared first, so a nested paint does not send the frame message
  // a second time.
  HWND h = w->Handle;
  if (w->FrameDirty) {
    w->FrameDirty = false;
    CallProc(w, WM_NCPAINT, 1, 0);
    if (!(w = FromHandle(h))) return;
  }
  // Whatever the procedure did not validate is dropped here, along with the internal-paint
  // request, so the window stops asking for WM_PAINT.
  w->Update.SetEmpty();
  w->UpdateErase = false;
  w->InternalPaint = false;
}

// WM_SETREDRAW false holds back all three reasons to paint: the update region, a dirty frame and
// an internal paint.
bool NeedsPaint(TWindowObj* w) {
  return !w->RedrawOff && (!w->Update.Empty() || w->FrameDirty || w->InternalPaint);
}

// What is drawn on the screen's own DC (the drag outlines drawn by
// inversion) lives in an overlay that starts black; the screen shows each
// window's pixels inverted where the overlay has bits set.
struct TScreenOverlay {
  // Screen-sized; ScreenDC creates it on first use and keeps its size matched to the current
  // screen metrics.
  std::unique_ptr<Surface> Pixels;
  // The DCs handed out by ScreenDC; ReleaseDC tells them apart from window DCs by this list.
  std::vector<HDC> OpenDCs;
  TRect Box;  // where the overlay is not black
};

// A function-local static, built on the first call and kept for the rest of the program.
TScreenOverlay& Overlay() {
  static TScreenOverlay overlay;
  return overlay;
}

// The DC has origin 0,0 and no clip region, so it can draw anywhere on the overlay. It is recorded
// in OpenDCs so that ReleaseDC knows to rescan the overlay.
HDC ScreenDC() {
  TScreenOverlay& o = Overlay();
  int32_t w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (!o.Pixels)
    o.Pixels = std::make_unique<Surface>(w, h);
  else if (o.Pixels->Width() != w || o.Pixels->Height() != h)
    o.Pixels->Resize(w, h);
  HDC dc = CreateSurfaceDC(o.Pixels.get(), TPoint{0, 0}, static_cast<const Region*>(nullptr));
  o.OpenDCs.push_back(dc);
  return dc;
}

// After drawing on the screen: find what the overlay covers now and let
// every window show it.
void ScreenDrawn() {
  // Scans every overlay pixel, ignoring the top byte, for the bounding box of the non-black ones.
  // Example: only (5,7) set gives Box {5,7,6,8}. When nothing is set, r stays 0 and l stays at the
  // width, so the box becomes empty and ScreenOverlay returns null. Every top-level window is
  // marked dirty because the box may have grown or shrunk.
  TScreenOverlay& o = Overlay();
  const Surface& s = *o.Pixels;
  int32_t l = s.Width(), t = s.Height(), r = 0, b = 0;
  for (int32_t y = 0; y < s.Height(); ++y) {
    const uint32_t* row = s.Row(y);
    for (int32_t x = 0; x < s.Width(); ++x)
      if (row[x] & 0xFFFFFF) {
        l = std::min(l, x);
        r = std::max(r, x + 1);
        t = std::min(t, y);
        b = std::max(b, y + 1);
      }
  }
  o.Box = r > l ? TRect{l, t, r, b} : TRect{0, 0, 0, 0};
  for (TWindowObj* top : WM().TopLevels) top->BufferDirty = true;
}

// Applies the RDW_* flags to w, then to its children with r moved into each child's client
// coordinates. Only the outermost call (top) paints. RDW_NOERASE comes after the invalidation, so
// in the same call it overrides RDW_ERASE.
void RedrawTree(TWindowObj* w, const TRect* r, UINT flags, bool top) {
  HWND h = w->Handle;
  if (flags & RDW_INVALIDATE) {
    AddUpdate(w, r, (flags & RDW_ERASE) != 0);
    if (flags & RDW_FRAME) w->FrameDirty = true;
  }
  if (flags & RDW_INTERNALPAINT) w->InternalPaint = true;
  if (flags & RDW_NOINTERNALPAINT) w->InternalPaint = false;
  if (flags & RDW_VALIDATE) {
    SubtractUpdate(w, r);
    if (flags & RDW_NOFRAME) w->FrameDirty = false;
  }
  if (flags & RDW_NOERASE) w->UpdateErase = false;
  if ((flags & RDW_ALLCHILDREN) && !(flags & RDW_NOCHILDREN)) {
    // The handles are collected first and each one is looked up again, so a child that is no
    // longer in the window map is skipped.
    std::vector<HWND> kids;
    for (TWindowObj* c : w->Children) kids.push_back(c->Handle);
    for (HWND k : kids) {
      TWindowObj* c = FromHandle(k);
      if (!c) continue;
      TRect cr;
      const TRect* pr = nullptr;
      if (r) {
        // r is in w's client coordinates, and so is the child's WindowRect. Taking off the child's
        // window origin and client offset gives child client coordinates. Example: r {0,0,50,50},
        // child at {10,10,40,40} with client offset 2,2 gives {-2,-2,28,28}, which AddUpdate then
        // clips.
        if (!IntersectRect(&cr, r, &c->WindowRect)) continue;
        OffsetRect(&cr, -c->WindowRect.Left - c->ClientRect.Left, -c->WindowRect.Top - c->ClientRect.Top);
        pr = &cr;
      }
      RedrawTree(c, pr, flags, false);
    }
  }
  // The tree is walked in pre-order, so parents paint before their children. Without
  // RDW_ALLCHILDREN only w itself is updated. RDW_ERASENOW also leads to a full UpdateWindow,
  // WM_PAINT included.
  if ((flags & (RDW_UPDATENOW | RDW_ERASENOW)) && top) {
    std::vector<HWND> tree;
    CollectPreOrder(w, tree);
    for (HWND t : tree) {
      if (t != h && !(flags & RDW_ALLCHILDREN)) continue;
      UpdateWindow(t);
    }
  }
}

}  // namespace

// The client area in its own coordinates: the origin is always 0,0.
TRect ClientBounds(TWindowObj* w) {
  return Rect(0, 0, w->ClientRect.Width(), w->ClientRect.Height());
}

// A depth-first search, parent before children and children top first, for the first window that
// needs painting. A hidden or minimized window hides its whole subtree. Once the filter window is
// reached, the filter is dropped for its descendants, so they qualify too.
TWindowObj* FindPaintWindow(TWindowObj* w, HWND filter) {
  if (!w->Visible() || w->Minimized) return nullptr;
  if ((!filter || filter == w->Handle) && NeedsPaint(w)) return w;
  for (TWindowObj* c : w->Children)
    if (TWindowObj* p = FindPaintWindow(c, filter == w->Handle ? nullptr : filter)) return p;
  return nullptr;
}

void ValidateAfterPaint(HWND hwnd) {
  if (TWindowObj* w = FromHandle(hwnd)) FinishPaint(w);
}

// Null or the desktop invalidates every top-level tree whole; r and erase are ignored then.
bool InvalidateRect(HWND hwnd, const TRect* r, bool erase) {
  if (!hwnd || hwnd == kDesktop) {
    for (TWindowObj* t : WM().TopLevels) InvalidateTree(t);
    return true;
  }
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  AddUpdate(w, r, erase);
  return true;
}

// Only without a rectangle does it also withdraw an internal-paint request.
bool ValidateRect(HWND hwnd, const TRect* r) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  SubtractUpdate(w, r);
  if (!r) w->InternalPaint = false;
  return true;
}

// The region is taken in client coordinates and clipped to the client area; a null region
// invalidates the whole client.
bool InvalidateRgn(HWND hwnd, HRGN rgn, bool erase) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  if (!rgn) return InvalidateRect(hwnd, nullptr, erase);
  Region add = RegionOf(rgn).Intersect(ClientBounds(w));
  w->Update = Region::Union(w->Update, add);
  if (erase && !w->Update.Empty()) w->UpdateErase = true;
  return true;
}

// A null region validates everything, which also drops an internal-paint request.
bool ValidateRgn(HWND hwnd, HRGN rgn) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  if (!rgn) return ValidateRect(hwnd, nullptr);
  w->Update = Region::Subtract(w->Update, RegionOf(rgn));
  if (w->Update.Empty()) w->UpdateErase = false;
  return true;
}

// For null or the desktop, every top-level window gets RDW_ALLCHILDREN and the whole area; the
// list of handles is taken first because painting can change TopLevels.
bool RedrawWindow(HWND hwnd, const TRect* r, UINT flags) {
  if (!hwnd || hwnd == kDesktop) {
    std::vector<HWND> tops;
    for (TWindowObj* t : WM().TopLevels) tops.push_back(t->Handle);
    for (HWND t : tops)
      if (TWindowObj* w = FromHandle(t)) RedrawTree(w, nullptr, flags | RDW_ALLCHILDREN, true);
    return true;
  }
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  RedrawTree(w, r, flags, true);
  return true;
}

// Only this window is painted, not its children, and only when it is really visible and has
// something to paint. If the procedure left it needing paint (for instance without calling
// BeginPaint), FinishPaint clears that, so WM_PAINT is not sent again and again.
bool UpdateWindow(HWND hwnd) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  if (!ReallyVisible(w) || !NeedsPaint(w)) return true;
  CallProc(w, WM_PAINT, 0, 0);
  if ((w = FromHandle(hwnd)) && NeedsPaint(w)) FinishPaint(w);
  return true;
}

// Gives the bounding box of the update region, in client coordinates; the result is true when the
// region is not empty.
bool GetUpdateRect(HWND hwnd, TRect* r, bool erase) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  if (r) *r = w->Update.Box();
  return !w->Update.Empty();
}

std::vector<TRect> GetUpdateRects(HWND hwnd) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return {};
  return w->Update.Rects();
}

// Copies the update region into rgn and reports its complexity; a null rgn or an unknown window
// gives ERROR.
int GetUpdateRgn(HWND hwnd, HRGN rgn, bool erase) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || !rgn) return ERROR;
  rgn->rgn = w->Update;
  return rgn->rgn.Complexity();
}

// Only one window can be locked at a time: locking the same one again succeeds, locking another
// fails, and null unlocks.
bool LockWindowUpdate(HWND hwnd) {
  TWindowManager& m = WM();
  if (hwnd && m.LockedUpdate && m.LockedUpdate != hwnd) return false;
  m.LockedUpdate = hwnd;
  return true;
}

// The caret is erased before painting, so it does not end up in the buffer, and EndPaint draws it
// again. The frame is painted first. The update region is taken and cleared before WM_ERASEBKGND
// is sent, so invalidations made during the paint are kept for the next one.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || !ps) return nullptr;
  CaretErase();
  if (w->FrameDirty) {
    w->FrameDirty = false;
    CallProc(w, WM_NCPAINT, 1, 0);
    if (!(w = FromHandle(hwnd))) return nullptr;
  }
  Region upd = w->Update.Intersect(ClientBounds(w));
  bool erase = w->UpdateErase;
  w->Update.SetEmpty();
  w->UpdateErase = false;
  w->InternalPaint = false;
  // upd is in client coordinates and the DC works in buffer coordinates, so the region moves by
  // the client origin. Example: co (4,24) and upd {0,0,10,10} give {4,24,14,34}, which is then cut
  // to the visible area.
  TPoint co = ClientOriginInTop(w);
  Region vis = VisibleRegion(w, true);
  Region updTop = upd;
  updTop.Offset(co.X, co.Y);
  vis = Region::Intersect(vis, updTop);
  TWindowObj* top = TopLevelOf(w);
  HDC dc = CreateSurfaceDC(top->Buffer.get(), co, &vis);
  top->OpenDCs.push_back(dc);
  ps->hdc = dc;
  ps->rcPaint = upd.Box();
  ps->fErase = FALSE;
  if (erase)
    ps->fErase = CallProc(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
  return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  // Releasing the DC marks the top-level buffer dirty, so the painted pixels get presented.
  if (ps && ps->hdc) ReleaseDC(hwnd, ps->hdc);
  CaretRedraw();
  return true;
}

// Null or the desktop gives a DC on the screen overlay. DCX_WINDOW gives the window origin and the
// whole-window visible area; otherwise the client area is used. A clip handle of 1 counts as no
// region.
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
  if (!hwnd || hwnd == kDesktop) return ScreenDC();
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return nullptr;
  bool window = (flags & DCX_WINDOW) != 0;
  TPoint origin = window ? WindowOriginInTop(w) : ClientOriginInTop(w);
  Region vis = VisibleRegion(w, !window);
  TWindowObj* top = TopLevelOf(w);
  if (clip && clip != reinterpret_cast<HRGN>(1) && (flags & (DCX_INTERSECTRGN | DCX_EXCLUDERGN))) {
    Region r = RegionOf(clip);  // screen coordinates
    // The clip region comes in screen coordinates and moves into the top-level buffer by its
    // screen position.
    r.Offset(-top->WindowRect.Left, -top->WindowRect.Top);
    vis = (flags & DCX_INTERSECTRGN) ? Region::Intersect(vis, r) : Region::Subtract(vis, r);
  }
  HDC dc = CreateSurfaceDC(top->Buffer.get(), origin, &vis);
  top->OpenDCs.push_back(dc);
  return dc;
}

HDC GetDC(HWND hwnd) {
  return GetDCEx(hwnd, nullptr, 0);
}
HDC GetWindowDC(HWND hwnd) {
  return GetDCEx(hwnd, nullptr, DCX_WINDOW);
}

// Screen DCs are checked first; a window DC marks its top-level buffer dirty for presenting. An
// unknown DC is still deleted if it is a DC, and any non-null dc returns 1.
int ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  auto& screenDCs = Overlay().OpenDCs;
  if (auto it = std::find(screenDCs.begin(), screenDCs.end(), dc); it != screenDCs.end()) {
    screenDCs.erase(it);
    // A DC taken only to ask about the screen (its depth) drew nothing: the
    // whole screen's overlay is not scanned, nor every window shown again.
    const bool drawn = IsDC(dc) && dc->PixelsHandedOut;
    if (IsDC(dc)) DeleteDC(dc);
    if (drawn) ScreenDrawn();
    return 1;
  }
  for (TWindowObj* t : WM().TopLevels) {
    auto it = std::find(t->OpenDCs.begin(), t->OpenDCs.end(), dc);
    if (it != t->OpenDCs.end()) {
      t->OpenDCs.erase(it);
      t->BufferDirty = true;
      break;
    }
  }
  if (IsDC(dc)) DeleteDC(dc);
  return 1;
}

// No pixels are moved: the scrolled area is invalidated with erase and repainted. Without a scroll
// rectangle, the children are first moved by dx,dy, going over a copy of the list because
// SetWindowPos can reorder it.
bool ScrollWindow(HWND hwnd, int32_t dx, int32_t dy, const TRect* scroll, const TRect* clip) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  if (!scroll) {
    // Children move with the contents.
    for (TWindowObj* c : std::vector<TWindowObj*>(w->Children))
      SetWindowPos(c->Handle, nullptr, c->WindowRect.Left + dx, c->WindowRect.Top + dy, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // SetWindowPos sends messages that may destroy the window, so it is looked up again.
  if (!(w = FromHandle(hwnd))) return false;
  TRect area = scroll ? *scroll : ClientBounds(w);
  if (clip) IntersectRect(&area, &area, clip);
  AddUpdate(w, &area, true);
  return true;
}

const Surface* ScreenOverlay(TRect* box) {
  TScreenOverlay& o = Overlay();
  if (!o.Pixels || IsRectEmpty(&o.Box)) return nullptr;
  if (box) *box = o.Box;
  return o.Pixels.get();
}

// out is the top-level's presented copy, in window coordinates; the overlay is in screen
// coordinates. Only their overlap is touched, and the XOR leaves the top byte of each pixel
// unchanged.
void ComposeWithOverlay(TWindowObj* top, Surface& out) {
  TRect box;
  const Surface* o = ScreenOverlay(&box);
  if (!o) return;
  TRect wr = top->WindowRect;
  TRect part;
  IntersectRect(&part, &box, &wr);
  for (int32_t y = part.Top; y < part.Bottom; ++y) {
    const uint32_t* src = o->Row(y);
    uint32_t* dst = out.Row(y - wr.Top);
    for (int32_t x = part.Left; x < part.Right; ++x) dst[x - wr.Left] ^= src[x] & 0xFFFFFFu;
  }
}

// Composes the screen: first the desktop colour, made opaque, then the top-level windows from
// bottom to top (TopLevels is top first), so higher windows overwrite lower ones. Each one's
// covered area moves from buffer to screen coordinates and is clipped to the screen, and the
// overlay inversion comes last.
Surface CopyScreen() {
  TWindowManager& m = WM();
  int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  Surface out(sw, sh);
  out.Fill(ColorRefToPixel(GetSysColor(COLOR_BACKGROUND)) | 0xFF000000u);
  for (auto it = m.TopLevels.rbegin(); it != m.TopLevels.rend(); ++it) {
    TWindowObj* t = *it;
    if (!t->Visible() || t->Minimized || !t->Buffer) continue;
    Region area = CoveredArea(t);
    area.Offset(t->WindowRect.Left, t->WindowRect.Top);
    area = area.Intersect(TRect{0, 0, sw, sh});
    for (const TRect& k : area.Rects())
      for (int32_t y = k.Top; y < k.Bottom; ++y)
        for (int32_t x = k.Left; x < k.Right; ++x)
          out.At(x, y) = t->Buffer->At(x - t->WindowRect.Left, y - t->WindowRect.Top);
  }
  TRect box;
  if (const Surface* o = ScreenOverlay(&box))
    for (int32_t y = box.Top; y < box.Bottom; ++y)
      for (int32_t x = box.Left; x < box.Right; ++x) out.At(x, y) ^= o->At(x, y) & 0xFFFFFFu;
  return out;
}

// Only a top-level window has a buffer; for a child, or an unknown handle, the result is null.
const Surface* GetWindowSurface(HWND topLevel) {
  TWindowObj* w = FromHandle(topLevel);
  return w && w->Buffer ? w->Buffer.get() : nullptr;
}
