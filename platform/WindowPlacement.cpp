// Windows: position, size, z-order and visibility.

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

// WM_WINDOWPOSCHANGING receives wp by pointer and may change it, so the flags and values are read
// after the call. The result is false when the window is destroyed before the change is applied,
// and true when it is destroyed only during WM_WINDOWPOSCHANGED.
bool SetWindowPosImpl(TWindowObj* w, WINDOWPOS wp) {
  TWindowManager& m = WM();
  HWND h = w->Handle;
  wp.hwnd = h;
  if (!(wp.flags & SWP_NOSENDCHANGING)) {
    CallProc(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (!(w = FromHandle(h))) return false;
  }
  UINT f = wp.flags;
  TRect oldRect = w->WindowRect;
  TRect oldClient = w->ClientRect;
  bool wasVisible = ReallyVisible(w);
  TRect nr = oldRect;
  // The size is kept: the new Right and Bottom come from the old width and height before Left and
  // Top are overwritten. Example: {10,10,110,60} moved to 50,20 gives {50,20,150,70}.
  if (!(f & SWP_NOMOVE)) {
    nr.Right = wp.x + nr.Width();
    nr.Bottom = wp.y + nr.Height();
    nr.Left = wp.x;
    nr.Top = wp.y;
  }
  if (!(f & SWP_NOSIZE)) {
    // Negative sizes are clamped to zero.
    nr.Right = nr.Left + std::max(wp.cx, 0);
    nr.Bottom = nr.Top + std::max(wp.cy, 0);
  }
  bool sized = nr.Width() != oldRect.Width() || nr.Height() != oldRect.Height();
  bool moved = nr.Left != oldRect.Left || nr.Top != oldRect.Top;
  CaretErase();
  TRect newClient = oldClient;
  // The client area is recomputed only when the size or frame changes; CalcClient may send
  // messages, hence the second lookup.
  if (sized || (f & SWP_FRAMECHANGED)) {
    newClient = CalcClient(w, nr);
    if (!(w = FromHandle(h))) return false;
  }
  w->WindowRect = nr;
  w->ClientRect = newClient;
  if (w->Buffer && sized) w->Buffer->Resize(nr.Width(), nr.Height());
  bool zChanged = false;
  // For a top-level window the topmost style changes first, so that PlaceInList puts it into the
  // right group. zChanged compares the sibling list with a snapshot taken before.
  if (!(f & SWP_NOZORDER)) {
    if (!w->Parent) {
      if (wp.hwndInsertAfter == HWND_TOPMOST)
        w->ExStyle |= WS_EX_TOPMOST;
      else if (wp.hwndInsertAfter == HWND_NOTOPMOST || wp.hwndInsertAfter == HWND_BOTTOM)
        w->ExStyle &= ~WS_EX_TOPMOST;
    }
    auto& list = SiblingList(w);
    std::vector<TWindowObj*> before = list;
    PlaceInList(w, wp.hwndInsertAfter);
    if (!w->Parent && !(f & SWP_NOOWNERZORDER)) RaiseOwned(w);
    zChanged = before != SiblingList(w);
  }
  if (f & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
  if (f & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
  bool nowVisible = ReallyVisible(w);
  bool clientMoved = moved || newClient.Left != oldClient.Left || newClient.Top != oldClient.Top;
  bool clientSized =
      newClient.Width() != oldClient.Width() || newClient.Height() != oldClient.Height();
  // For a child, the area it left is repainted in its parent and in the siblings there. Top-level
  // buffers keep their pixels, so only a size or frame change, or a first showing, repaints them.
  if (!(f & SWP_NOREDRAW)) {
    if (wasVisible && (moved || sized || !nowVisible || zChanged) && w->Parent)
      InvalidateUncovered(w->Parent, w, oldRect);
    // A top-level window keeps its pixels when it moves or changes places
    // in the stack: they live in its own back buffer.
    bool repaint =
        sized || !wasVisible || (f & SWP_FRAMECHANGED) || (w->Parent && (moved || zChanged));
    if (nowVisible && repaint) InvalidateTree(w);
  } else if (w->Buffer && sized) {
    InvalidateTree(w);  // a new back buffer has nothing worth keeping
  }
  // Hiding the active window passes activation to another window.
  if (!nowVisible && wasVisible) {
    if (m.Active == w) ActivateNextAfter(w);
  }
  if (!(w = FromHandle(h))) return false;
  if (!w->Parent && m.Backend) m.Backend->TopLevelChanged(w);
  wp.x = nr.Left;
  wp.y = nr.Top;
  wp.cx = nr.Width();
  wp.cy = nr.Height();
  // The caller's SWP_NOCLIENTSIZE and SWP_NOCLIENTMOVE were stripped in SetWindowPos; here they
  // are set from what really changed, together with the final rectangle.
  wp.flags =
      f | (clientSized ? 0u : UINT(SWP_NOCLIENTSIZE)) | (clientMoved ? 0u : UINT(SWP_NOCLIENTMOVE));
  CallProc(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  if (!(w = FromHandle(h))) return true;
  // Activation comes last and is skipped with SWP_NOACTIVATE, with WS_EX_NOACTIVATE, or when the
  // window is already active.
  if (!w->Parent && nowVisible && !(f & SWP_NOACTIVATE) && !(w->ExStyle & WS_EX_NOACTIVATE) &&
      m.Active != w)
    SetActiveWindow(h);
  CaretRedraw();
  return true;
}

}  // namespace

bool SetWindowPos(HWND hwnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags) {
  TWindowObj* w = FromHandle(hwnd);
  // Placement only works on the user-interface thread; from any other thread it fails.
  if (!w || !OnUiThread()) return false;
  WINDOWPOS wp;
  wp.hwnd = hwnd;
  wp.hwndInsertAfter = insertAfter;
  wp.x = x;
  wp.y = y;
  wp.cx = cx;
  wp.cy = cy;
  wp.flags = flags & ~(SWP_NOCLIENTSIZE | SWP_NOCLIENTMOVE);
  return SetWindowPosImpl(w, wp);
}

// With repaint false the move becomes SWP_NOREDRAW, so nothing is invalidated (except for a
// resized top-level buffer).
bool MoveWindow(HWND hwnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : UINT(SWP_NOREDRAW)));
}

bool BringWindowToTop(HWND hwnd) {
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// Only for a hidden window: the flag and WS_MINIMIZE change together, and no message is sent.
bool SetHiddenWindowIconic(HWND hwnd, bool iconic) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || w->Visible()) return false;
  w->Minimized = iconic;
  if (iconic) w->Style |= WS_MINIMIZE;
  else w->Style &= ~WS_MINIMIZE;
  return true;
}

// The result is the earlier visibility, except that SW_HIDE returns false for a window already
// hidden and true after hiding it.
bool ShowWindow(HWND hwnd, int32_t cmd) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || !OnUiThread()) return false;
  bool wasVisible = w->Visible();
  bool top = w->IsTopLevel();
  UINT flags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  switch (cmd) {
    case SW_HIDE:
      if (!wasVisible) return false;
      CallProc(w, WM_SHOWWINDOW, FALSE, 0);
      if (!(w = FromHandle(hwnd))) return true;
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, flags | SWP_HIDEWINDOW | SWP_NOACTIVATE);
      return true;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
    case SW_SHOWMINNOACTIVE:
      // Minimizing does not go through SetWindowPos: WS_VISIBLE is set directly, nothing is
      // invalidated, and WM_SIZE carries lParam 0. An already minimized window gets nothing.
      if (!w->Minimized) {
        w->Minimized = true;
        w->Style |= WS_MINIMIZE;
        if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = FromHandle(hwnd))) return wasVisible;
        w->Style |= WS_VISIBLE;
        if (WM().Active == w) ActivateNextAfter(w);
        if (!(w = FromHandle(hwnd))) return wasVisible;
        if (top && WM().Backend) WM().Backend->TopLevelChanged(w);
        CallProc(w, WM_SIZE, SIZE_MINIMIZED, 0);
      }
      return wasVisible;
    case SW_SHOWMAXIMIZED:
      if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = FromHandle(hwnd))) return wasVisible;
      // A child or an already maximized window is only shown and raised; otherwise RestoreRect
      // keeps the rectangle for a later restore.
      if (top && !w->Maximized) {
        TRect work;
        // WS_CAPTION is two bits, and a caption needs both of them.
        if ((w->Style & WS_CAPTION) != WS_CAPTION) {
          // A window without a caption maximises over the whole screen,
          // task bar included: that is how a program goes full screen.
          work = TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        } else {
          SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
          // A frame drawn by the window system lies around the window: the
          // frame, not the window, fills the work area.
          if (WM().Backend && WM().Backend->NativeFrames()) {
            TRect frame = WM().Backend->FrameExtents(w);
            // The work area shrinks by the frame extents. Example: work {0,0,1920,1040} and frame
            // {8,31,8,8} give {8,31,1912,1032}.
            work = TRect{work.Left + frame.Left, work.Top + frame.Top, work.Right - frame.Right,
                         work.Bottom - frame.Bottom};
          }
        }
        w->RestoreRect = w->WindowRect;
        w->Maximized = true;
        w->Minimized = false;
        w->Style = (w->Style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        SetWindowPos(hwnd, HWND_TOP, work.Left, work.Top, work.Width(), work.Height(),
                     SWP_SHOWWINDOW | SWP_FRAMECHANGED);
      } else {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
      }
      return wasVisible;
    default: {
      // Only top-level windows shown with SW_SHOWNORMAL, SW_SHOW or SW_RESTORE are activated.
      bool activate = top && (cmd == SW_SHOWNORMAL || cmd == SW_SHOW || cmd == SW_RESTORE);
      if (!wasVisible) CallProc(w, WM_SHOWWINDOW, TRUE, 0);
      if (!(w = FromHandle(hwnd))) return wasVisible;
      bool restore = (cmd == SW_SHOWNORMAL || cmd == SW_RESTORE || cmd == SW_SHOWNOACTIVATE) &&
                     (w->Minimized || w->Maximized);
      // Coming back from maximized returns to RestoreRect through SetWindowPos. Coming back from
      // minimized keeps the rectangle: the tree is invalidated and WM_SIZE carries the current
      // client size.
      if (restore) {
        bool wasMax = w->Maximized;
        w->Minimized = false;
        w->Style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        if (wasMax) {
          w->Maximized = false;
          TRect r = w->RestoreRect;
          SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(),
                       SWP_NOZORDER | SWP_SHOWWINDOW | SWP_FRAMECHANGED |
                           (activate ? 0u : UINT(SWP_NOACTIVATE)));
          return wasVisible;
        }
        if (top && WM().Backend) WM().Backend->TopLevelChanged(w);
        InvalidateTree(w);
        CallProc(w, WM_SIZE, SIZE_RESTORED,
                 MAKELPARAM(w->ClientRect.Width(), w->ClientRect.Height()));
        if (!(w = FromHandle(hwnd))) return wasVisible;
      }
      // When activating, the window is also raised to the top because SWP_NOZORDER is dropped.
      UINT f = flags | SWP_SHOWWINDOW | (activate ? 0u : UINT(SWP_NOACTIVATE));
      if (activate) f &= ~SWP_NOZORDER;
      SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, f);
      return wasVisible;
    }
  }
}
