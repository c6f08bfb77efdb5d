// Windows: the manager of the window objects, handle lookup, the coordinates
// of the window tree, visible regions and calls of window procedures.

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

// Never destroyed: a program that ends through exit() without shutting the
// platform down runs the finalisers of the other layers, which still give
// back their windows, hooks and timers through it. The process's end takes
// the window system's connection with it.
TWindowManager& WM() {
  // A function-local static is initialised once, on the first call, and C++ makes that
  // initialisation thread-safe.
  static auto* manager = new TWindowManager;
  return *manager;
}

bool OnUiThread() {
  // Until a user-interface thread is recorded (the default id), the main thread counts as that
  // thread; once one is recorded, only that thread does.
  std::thread::id ui = WM().UiThread.load();
  return ui == std::thread::id() ? IsMainThread() : ui == std::this_thread::get_id();
}

void EnsurePlatform() {
  TWindowManager& m = WM();
  // A backend means the platform is already up, so repeated calls cost one check.
  if (m.Backend) return;
  std::string reason;
  // On failure the reason goes to stderr and the process ends with status 1, so callers never go
  // on with a platform that is not up.
  if (!InitPlatform(&reason)) {
    std::fprintf(stderr, "nobrivo: %s\n", reason.c_str());
    std::exit(1);
  }
}

TWindowObj* FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  TWindowManager& m = WM();
  // Handles are keys of the manager's window map; null or an unknown handle yields nullptr.
  auto it = m.Windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return it == m.Windows.end() ? nullptr : it->second.get();
}

bool FromHandleLocked(HWND hwnd) {
  TWindowManager& m = WM();
  // Unlike FromHandle this holds HandleLock and answers only whether the handle exists, so no
  // object pointer leaves the lock.
  std::lock_guard<std::mutex> lock(m.HandleLock);
  return m.Windows.count(reinterpret_cast<uintptr_t>(hwnd)) != 0;
}

TWindowObj* TopLevelOf(TWindowObj* w) {
  while (w && w->Parent) w = w->Parent;
  return w;
}

// A top-level window's origin is (0, 0). A child's origin is its parent's client origin plus its
// WindowRect offset, so a child's WindowRect is relative to the parent's client area: parent
// client at (4, 24), child Left 10, Top 5 gives (14, 29).
TPoint WindowOriginInTop(TWindowObj* w) {
  if (!w->Parent) return TPoint{0, 0};
  TPoint p = ClientOriginInTop(w->Parent);
  return TPoint{p.X + w->WindowRect.Left, p.Y + w->WindowRect.Top};
}

TPoint ClientOriginInTop(TWindowObj* w) {
  TPoint p = WindowOriginInTop(w);
  return TPoint{p.X + w->ClientRect.Left, p.Y + w->ClientRect.Top};
}

TPoint ClientOriginOnScreen(TWindowObj* w) {
  TWindowObj* top = TopLevelOf(w);
  TPoint p = ClientOriginInTop(w);
  // Only the top-level window's WindowRect is in screen coordinates, so its position is added
  // last.
  return TPoint{p.X + top->WindowRect.Left, p.Y + top->WindowRect.Top};
}

TRect WindowRectOnScreen(TWindowObj* w) {
  TWindowObj* top = TopLevelOf(w);
  TPoint p = WindowOriginInTop(w);
  p.X += top->WindowRect.Left;
  p.Y += top->WindowRect.Top;
  return TRect{p.X, p.Y, p.X + w->WindowRect.Width(), p.Y + w->WindowRect.Height()};
}

bool ReallyVisible(TWindowObj* w) {
  for (; w; w = w->Parent)
    if (!w->Visible() || w->Minimized) return false;
  return true;
}

bool ReallyEnabled(TWindowObj* w) {
  for (; w; w = w->Parent)
    if (w->Style & WS_DISABLED) return false;
  return true;
}

// The whole window rectangle in top-level coordinates, cut down to the window region when there is
// one.
Region CoveredArea(TWindowObj* w) {
  TPoint o = WindowOriginInTop(w);
  TRect area = Rect(0, 0, w->WindowRect.Width(), w->WindowRect.Height());
  OffsetRect(&area, o.X, o.Y);
  Region r(area);
  if (w->WindowRgn) {
    Region wr = *w->WindowRgn;
    wr.Offset(o.X, o.Y);
    r = Region::Intersect(r, wr);
  }
  return r;
}

Region VisibleRegion(TWindowObj* w, bool clientOnly) {
  // A window that is hidden or minimised, or has such an ancestor, has an empty region.
  if (!ReallyVisible(w)) return Region();
  TPoint wo = WindowOriginInTop(w);
  TRect area = clientOnly ? w->ClientRect : Rect(0, 0, w->WindowRect.Width(), w->WindowRect.Height());
  OffsetRect(&area, wo.X, wo.Y);
  Region r(area);
  if (w->WindowRgn) {
    Region wr = *w->WindowRgn;
    wr.Offset(wo.X, wo.Y);
    r = Region::Intersect(r, wr);
  }
  // Children are always clipped out, as are siblings above, at every level.
  for (TWindowObj* c : w->Children)
    if (c->Visible()) r = Region::Subtract(r, CoveredArea(c));
  // At each level up, the ancestor's client area and window region bound the result. Siblings
  // listed before cur are above it (children are kept top first), so the scan stops at cur.
  for (TWindowObj* cur = w; cur->Parent; cur = cur->Parent) {
    TWindowObj* p = cur->Parent;
    TPoint po = WindowOriginInTop(p);
    TRect pc = p->ClientRect;
    OffsetRect(&pc, po.X, po.Y);
    r = r.Intersect(pc);
    if (p->WindowRgn) {
      Region pr = *p->WindowRgn;
      pr.Offset(po.X, po.Y);
      r = Region::Intersect(r, pr);
    }
    for (TWindowObj* s : p->Children) {
      if (s == cur) break;
      if (s->Visible()) r = Region::Subtract(r, CoveredArea(s));
    }
  }
  TWindowObj* top = TopLevelOf(w);
  // The result never reaches past the top-level window's own bounds.
  return r.Intersect(Rect(0, 0, top->WindowRect.Width(), top->WindowRect.Height()));
}

LRESULT CallProc(TWindowObj* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w) return 0;
  HWND h = w->Handle;
  // The hooks may destroy the window, so the handle is looked up again; a window gone by then gets
  // 0.
  RunCallWndProcHooks(h, msg, wParam, lParam);
  if (!(w = FromHandle(h))) return 0;
  return CallProcDirect(w, msg, wParam, lParam);
}

LRESULT CallProcDirect(TWindowObj* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!w) return 0;
  if (!w->Proc) return DefWindowProc(w->Handle, msg, wParam, lParam);
  WNDPROC proc = w->Proc;  // the window may change or lose its procedure meanwhile
  return proc(w->Handle, msg, wParam, lParam);
}

void MarkBufferDirty(TWindowObj* w) {
  if (TWindowObj* top = TopLevelOf(w)) top->BufferDirty = true;
}

void PresentDirtyBuffers() {
  TWindowManager& m = WM();
  if (!m.Backend) return;
  // Iterates over a copy, so Present may add or remove top-level windows without breaking the
  // loop.
  std::vector<TWindowObj*> tops = m.TopLevels;
  for (TWindowObj* t : tops)
    if (t->BufferDirty) {
      // The flag is cleared before Present, so drawing done during Present marks the buffer dirty
      // again for the next pass.
      t->BufferDirty = false;
      m.Backend->Present(t);
    }
}
