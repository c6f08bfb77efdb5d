// The frame a dockable window draws around itself on a dock: border, drag
// handle with its grip bars, the optional close button; hit testing and the
// window's message handling.
#include "platform/GdiHolders.h"
#include "platform/Draw.h"
#include "platform/Input.h"
#include "platform/PenBrush.h"
#include "platform/Region.h"
#include "platform/SysInfo.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TDKDock.h"
#include "toolbar/TDKFloatingWindow.h"
#include "ui/TApplication.h"

namespace {

// Handle width and grip start offset by [CloseButtonWhenDocked][DragHandleStyle].
constexpr int32_t kHandleWidth[2][3] = {{9, 0, 6}, {14, 14, 14}};
// RenderNCArea adds 2 to this value to get the first grip bar's position across the handle,
// measured from the window's outer edge; a second bar, when drawn, starts 3 pixels further on.
constexpr int32_t kGripOffset[2][3] = {{2, 0, 1}, {3, 0, 5}};

// The close glyph: an X of 6 x 5 pixels, leftmost pixel in the high bit.
constexpr uint8_t kCloseGlyph[8] = {0x00, 0xCC, 0x78, 0x30, 0x78, 0xCC, 0x00, 0x00};

// Each row byte is tested with 0x80 >> x, so only the first 8 columns can be set. Every set bit
// becomes one SetPixel in Color, and clear bits leave the DC untouched, so there is no background.
void PaintGlyph(HDC DC, int32_t X, int32_t Y, const uint8_t* Rows, int32_t W, int32_t H, COLORREF Color) {
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x)
      if (Rows[y] & (0x80u >> x)) SetPixel(DC, X + x, Y + y, Color);
}

}  // namespace

// The style value indexes the table directly, so it must be 0, 1 or 2. With the close button every
// style gives 14 pixels; without it the first row applies, so index 2 gives 6.
int32_t TDKCustomDockableWindow::HandleWidth() const {
  return kHandleWidth[closeButtonWhenDocked_ ? 1 : 0][dragHandleStyle_];
}

// Adds 2 pixels on each side (4 per axis), plus the handle along the dock's axis only when the
// dock allows dragging. A vertical dock puts the handle on top, so it grows cy: vertical,
// draggable, with close button gives {4, 18}. Undocked gives {0, 0}.
TSize TDKCustomDockableWindow::GetDockedNCAreaSize() {
  if (!currentDock_) return TSize{0, 0};
  TSize s{4, 4};
  if (currentDock_->AllowDrag()) {
    if (currentDock_->IsVertical()) s.cy += HandleWidth();
    else s.cx += HandleWidth();
  }
  return s;
}

// Unlike GetDockedNCAreaSize, this always adds the handle, whatever AllowDrag says, and needs no
// dock, because the caller supplies the orientation.
void TDKCustomDockableWindow::DockedFrameMetrics(bool Vertical, TSize& TopLeft, TSize& BottomRight) {
  TopLeft = TSize{2, 2};
  BottomRight = TSize{2, 2};
  if (Vertical) TopLeft.cy += HandleWidth();
  else TopLeft.cx += HandleWidth();
}

TSize TDKCustomDockableWindow::AddDockedFrame(TSize Size, bool Vertical) {
  TSize tl, br;
  DockedFrameMetrics(Vertical, tl, br);
  // Example: a 100 x 20 client, horizontal, with the close button gives tl {16, 2} and br {2, 2},
  // so the result is 118 x 24.
  return TSize{Size.cx + tl.cx + br.cx, Size.cy + tl.cy + br.cy};
}

// A square of HandleWidth() - 3 pixels in window coordinates, the same origin the frame painting
// and the hit test use; handle 14 gives 11. Horizontal puts it at the start of the handle;
// vertical right-aligns it against the client's right edge plus the 2-pixel frame.
TRect TDKCustomDockableWindow::GetCloseButtonRect(bool Vertical) {
  int32_t w = HandleWidth() - 3;
  if (!Vertical) return Bounds(3, 2, w, w);
  return Bounds(ClientWidth() + 2 - w, 3, w, w);
}

void TDKCustomDockableWindow::RenderNCArea(bool ToDC, HDC DC, HRGN Clip) {
  // Undocked windows and windows without a handle get no docked frame painted at all.
  if (!currentDock_ || !HandleAllocated()) return;
  TNonClientPaintDC dc(Handle(), ToDC, DC, Clip);
  TRect r{0, 0, Width(), Height()};
  TOwnedGdiObject<HBRUSH> brush(CreateSolidBrush(ColorToRGB(Color())));
  // Where the client and the drag handle lie within the frame.
  bool bgMode = currentDock_->UsesBackground() && currentDock_->BackgroundOnToolbars();
  bool vertical = currentDock_->IsVertical();
  TRect cr;
  GetClientRect(Handle(), cr);
  TPoint co{0, 0};
  ::ClientToScreen(Handle(), co);
  TRect wr;
  GetWindowRect(Handle(), wr);
  // The client rect is moved from client to window coordinates by the client origin's offset from
  // the window's corner, so it can be excluded and can size the handle.
  OffsetRect(&cr, co.X - wr.Left, co.Y - wr.Top);
  // The border: a raised edge or a frame in the toolbar colour.
  if (borderStyle_ == bsSingle) {
    TRect e = r;
    DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
  } else {
    FrameRect(dc, &r, brush.get());
  }
  TRect r2 = r;
  InflateRect(&r2, -1, -1);
  // The second ring sits one pixel inside the border; in background mode the dock background is
  // drawn there instead.
  if (!bgMode) FrameRect(dc, &r2, brush.get());
  // The dock's background shows through the frame.
  if (bgMode) {
    int saved = SaveDC(dc);
    IntersectClipRect(dc, r2.Left, r2.Top, r2.Right, r2.Bottom);
    // The clip is cut down to the ring between r2 and the client, so the background only paints
    // the frame.
    ExcludeClipRect(dc, cr.Left, cr.Top, cr.Right, cr.Bottom);
    TPoint d = DockClientOffsetInParent();
    TRect b = r;
    // Shifting by the window's position plus the dock client's offset puts the background's origin
    // at the dock parent's client origin, so the pattern lines up with the dock behind the window.
    OffsetRect(&b, -(Left() + d.X), -(Top() + d.Y));
    currentDock_->DrawDockBackground(dc, b);
    RestoreDC(dc, saved);
  }
  // The drag handle's grip bars and the close button.
  if (currentDock_->AllowDrag()) {
    // The client length along the dock: width for a vertical dock (handle across the top), height
    // for a horizontal one (handle down the left).
    int32_t L = vertical ? cr.Width() : cr.Height();
    int32_t d = HandleWidth();
    int saved = SaveDC(dc);
    if (dragHandleStyle_ != dhNone) {
      int32_t s = 2, e = L + 2;
      if (closeButtonWhenDocked_) {
        // Bars stop short of the close button, which sits at the right end of a vertical handle
        // and at the top of a horizontal one; there s = d starts them below it.
        if (vertical) e = L - d + 4;
        else s = d;
      }
      // A single-bar style insets the bar by 1 pixel at each end.
      int32_t g = dragHandleStyle_ == dhSingle ? 1 : 0;
      int32_t p = kGripOffset[closeButtonWhenDocked_ ? 1 : 0][dragHandleStyle_] + 2;
      int32_t bars = dragHandleStyle_ == dhDouble ? 2 : 1;
      for (int32_t i = 0; i < bars; ++i) {
        TRect bar = vertical ? TRect{s + g, p, e - g, p + 3} : TRect{p, s + g, p + 3, e - g};
        TRect be = bar;
        DrawEdge(dc, &be, BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
        COLORREF hi = GetSysColor(COLOR_BTNHIGHLIGHT);
        if (vertical) SetPixel(dc, bar.Right - 1, bar.Top, hi);
        else SetPixel(dc, bar.Left, bar.Bottom - 1, hi);
        // Each drawn bar is excluded from the clip, so the handle fill that follows cannot paint
        // over it.
        ExcludeClipRect(dc, bar.Left, bar.Top, bar.Right, bar.Bottom);
        p += 3;
      }
    }
    if (!bgMode) {
      TRect h = vertical ? TRect{2, 2, L + 2, d + 2} : TRect{2, 2, d + 2, L + 2};
      FillRect(dc, &h, brush.get());
    }
    // Restoring drops the bar exclusions before the close button is drawn.
    RestoreDC(dc, saved);
    if (closeButtonWhenDocked_) {
      TRect b = GetCloseButtonRect(vertical);
      TRect e = b;
      // Pressed shows a sunken edge, hot a raised one; otherwise the button has no edge.
      if (closePressed_) DrawEdge(dc, &e, BDR_SUNKENOUTER, BF_RECT);
      else if (closeHot_) DrawEdge(dc, &e, BDR_RAISEDINNER, BF_RECT);
      InflateRect(&b, -2, -2);
      if (closePressed_) OffsetRect(&b, 1, 1);
      int saved2 = SaveDC(dc);
      // The 8 x 8 glyph paint is clipped to the button's inner box, which sits 2 pixels inside the
      // edge and shifts 1 pixel down-right while pressed.
      IntersectClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
      PaintGlyph(dc, b.Left, b.Top, kCloseGlyph, 8, 8, GetSysColor(COLOR_BTNTEXT));
      RestoreDC(dc, saved2);
    }
  }
}

// Where the dock's client area starts in the dock's parent: the dock's
// position plus its bound lines.
TPoint TDKCustomDockableWindow::DockClientOffsetInParent() const {
  // currentDock_ must be non-null here. The client origin minus the window corner is the dock's
  // border thickness, added to the dock's position.
  TDKDock* d = currentDock_;
  TRect wr;
  GetWindowRect(d->Handle(), wr);
  TPoint co{0, 0};
  ::ClientToScreen(d->Handle(), co);
  return TPoint{d->Left() + co.X - wr.Left, d->Top() + co.Y - wr.Top};
}

void TDKCustomDockableWindow::SetClosePressed(bool Pressed) {
  // The repaint happens only on a change, because TrackCloseButton calls this on every mouse move.
  if (closePressed_ == Pressed) return;
  closePressed_ = Pressed;
  RepaintFrame();
}

void TDKCustomDockableWindow::ClearCloseHot() {
  if (!closeHot_) return;
  closeHot_ = false;
  RepaintFrame();
}

void TDKCustomDockableWindow::ForwardContextMenu(TPoint ScreenPoint) {
  // Each coordinate is cut to 16 bits and packed into LPARAM; ShowFrameContextMenu reads the point
  // back with PointOfLParam.
  if (HandleAllocated())
    SendMessage(Handle(), WM_CONTEXTMENU, 0, MAKELPARAM(uint16_t(ScreenPoint.X), uint16_t(ScreenPoint.Y)));
}

// Rect is in screen coordinates. Draw gets whether the cursor is over Rect on start and on each
// loop step. The result is true only when DKCaptureLoop returns true and the cursor is over Rect
// at that moment, so releasing outside cancels.
bool TrackCloseButton(HWND Wnd, const TRect& Rect, const std::function<void(bool Pressed)>& Draw) {
  auto inside = [&]() {
    TPoint p;
    GetCursorPos(&p);
    return PtInRect(&Rect, p) != 0;
  };
  Draw(inside());
  SetCapture(Wnd);
  // Keys and the other mouse buttons change nothing while the button is held.
  const bool result =
      DKCaptureLoop(Wnd, [](const MSG&) { return false; }, [&](const MSG&) { Draw(inside()); }) && inside();
  // Capture is released only if this window still holds it. Draw(false) always leaves the button
  // drawn released.
  if (GetCapture() == Wnd) ReleaseCapture();
  Draw(false);
  return result;
}

// A docked window's client lies inside its 2-pixel frame and after the drag
// handle, which runs across the start of the window along the dock.
static void InsetClientForDockedFrame(TRect& Client, bool Vertical, bool AllowDrag, int32_t Handle) {
  // This matches DockedFrameMetrics and GetDockedNCAreaSize: a 2-pixel frame, plus the handle only
  // when dragging is allowed.
  InflateRect(&Client, -2, -2);
  if (!AllowDrag) return;
  if (Vertical)
    Client.Top += Handle;
  else
    Client.Left += Handle;
}

void TDKCustomDockableWindow::HitTestDockedFrame(TMessage& Message) {
  // Default hit testing runs first; points in the client keep HTCLIENT.
  TCustomControl::Dispatch(Message);
  if (!currentDock_ || Message.Result == HTCLIENT) return;
  TPoint p = PointOfLParam(Message.LParam);
  TRect wr;
  GetWindowRect(Handle(), wr);
  // The screen point is made window-relative to match GetCloseButtonRect.
  p.X -= wr.Left;
  p.Y -= wr.Top;
  TRect cb = GetCloseButtonRect(currentDock_->IsVertical());
  // The close button counts only when it is both enabled and drawn, and RenderNCArea draws it only
  // on a draggable dock. Every other frame point is drag area.
  if (closeButtonWhenDocked_ && currentDock_->AllowDrag() && PtInRect(&cb, p)) Message.Result = htCloseButton;
  else Message.Result = htDragArea;
}

bool TDKCustomDockableWindow::SetDockedFrameCursor(TMessage& Message) {
  // Declines, leaving default handling, unless this window's own drag area on a draggable dock
  // with visible grips is under the cursor.
  if (!currentDock_ || !currentDock_->AllowDrag() || reinterpret_cast<HWND>(Message.WParam) != Handle() ||
      LOWORD(Message.LParam) != htDragArea || dragHandleStyle_ == dhNone)
    return false;
  TPoint p;
  GetCursorPos(&p);
  TRect wr;
  GetWindowRect(Handle(), wr);
  int32_t dist = currentDock_->IsVertical() ? p.Y - wr.Top : p.X - wr.Left;
  // Only the handle strip gets the move cursor: the distance from the outer edge along the dock
  // axis must be below the handle plus the 2-pixel frame, so handle 14 covers offsets 0 to 15.
  if (dist >= HandleWidth() + 2) return false;
  ::SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
  Message.Result = 1;
  return true;
}

bool TDKCustomDockableWindow::PressOnDockedFrame(TMessage& Message) {
  // A press on the drag area is consumed even when dragging is not allowed, so default non-client
  // handling never sees it.
  if (currentDock_ && Message.WParam == WPARAM(htDragArea)) {
    if (DragAllowed()) {
      TPoint p = ScreenToClient(PointOfLParam(Message.LParam));
      TrackDrag(p.X, p.Y);
    }
    return true;
  }
  if (currentDock_ && Message.WParam == WPARAM(htCloseButton)) {
    TRect b = GetCloseButtonRect(currentDock_->IsVertical());
    TRect wr;
    GetWindowRect(Handle(), wr);
    // The button rect moves to screen coordinates, as TrackCloseButton expects; RequestClose runs
    // only on a release over it.
    OffsetRect(&b, wr.Left, wr.Top);
    if (TrackCloseButton(Handle(), b, [this](bool pressed) { SetClosePressed(pressed); })) RequestClose();
    return true;
  }
  return false;
}

void TDKCustomDockableWindow::TrackCloseHot(TMessage& Message) {
  TCustomControl::Dispatch(Message);
  // Asking for non-client leave tracking brings WM_NCMOUSELEAVE, which clears the hot look when
  // the pointer leaves the frame.
  RequestMouseTracking(Handle(), TME_LEAVE | TME_NONCLIENT);
  bool hot = Message.WParam == WPARAM(htCloseButton);
  if (hot != closeHot_) {
    closeHot_ = hot;
    RepaintFrame();
  }
}

bool TDKCustomDockableWindow::EraseWithDockBackground(TMessage& Message) {
  // Declining lets the default erase run.
  if (!currentDock_ || !currentDock_->UsesBackground() || !currentDock_->BackgroundOnToolbars()) return false;
  // The dock's background runs on under the window: its origin stays the
  // dock parent's client origin, here in client coordinates.
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  TRect c = ClientRect();
  IntersectClipRect(dc, c.Left, c.Top, c.Right, c.Bottom);
  TPoint d = DockClientOffsetInParent();
  TRect wr;
  GetWindowRect(Handle(), wr);
  TPoint co{0, 0};
  ::ClientToScreen(Handle(), co);
  TRect b = c;
  // The same origin as in RenderNCArea, reached from client coordinates: the client's offset in
  // the window plus the window's position plus the dock's client offset.
  OffsetRect(&b, -(d.X + Left() + co.X - wr.Left), -(d.Y + Top() + co.Y - wr.Top));
  currentDock_->DrawDockBackground(dc, b);
  // Returning 1 tells Windows the background is erased.
  Message.Result = 1;
  return true;
}

void TDKCustomDockableWindow::ShowFrameContextMenu(TMessage& Message) {
  // Default handling runs first; a nonzero result or design time ends it here.
  TCustomControl::Dispatch(Message);
  if (Message.Result != 0 || ComponentState().Contains(csDesigning)) return;
  // The frame's own request: the client area has menus of its own. A
  // request from the keyboard (negative x) keeps its point.
  const TPoint screen = PointOfLParam(Message.LParam);
  TPoint p = screen;
  if (p.X >= 0) {
    p = ScreenToClient(p);
    TRect cr = ClientRect();
    // The client point goes back unhandled, though default handling has already run once.
    if (PtInRect(&cr, p)) return;
  }
  bool handled = false;
  DoContextPopup(p, handled);
  if (handled || PopupContextMenu(screen, screen.X < 0)) {
    Message.Result = 1;
    return;
  }
  // Nobody wanted it: the control's own handling passes it on to the
  // parent once more.
  TCustomControl::Dispatch(Message);
}

void TDKCustomDockableWindow::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      // Returning 0 without the base call makes the client exactly the inset window rect; when
      // undocked the rect is left whole.
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
      if (currentDock_ && p)
        InsetClientForDockedFrame(p->rgrc[0], currentDock_->IsVertical(), currentDock_->AllowDrag(), HandleWidth());
      Message.Result = 0;
      return;
    }
    case WM_NCHITTEST: HitTestDockedFrame(Message); return;
    case WM_SETCURSOR:
      // Outside the handle the default cursor handling runs.
      if (SetDockedFrameCursor(Message)) return;
      break;
    case WM_NCLBUTTONDOWN:
      if (PressOnDockedFrame(Message)) return;
      break;
    case WM_NCLBUTTONDBLCLK:
      // A double click on the handle docks or floats the window, but only where dragging is
      // allowed; otherwise default handling gets it.
      if (currentDock_ && Message.WParam == WPARAM(htDragArea) && DragAllowed()) {
        ToggleDocking();
        return;
      }
      break;
    case WM_NCMOUSEMOVE: TrackCloseHot(Message); return;
    case WM_NCMOUSELEAVE:
      // While the window holds the capture (TrackCloseButton), leaving does not clear the hot
      // look.
      if (GetCapture() != Handle()) ClearCloseHot();
      break;
    case CM_MOUSELEAVE:
    // The pointer is over the client, so the close button is no longer hot.
    case WM_MOUSEMOVE: ClearCloseHot(); break;
    // A right click in the frame becomes WM_CONTEXTMENU at that screen point, which
    // ShowFrameContextMenu handles.
    case WM_NCRBUTTONUP: ForwardContextMenu(PointOfLParam(Message.LParam)); return;
    case WM_NCPAINT:
      // WParam carries the update region, which clips the frame painting.
      RenderNCArea(false, nullptr, reinterpret_cast<HRGN>(Message.WParam));
      Message.Result = 0;
      return;
    case WM_PRINT:
      Message.Result = ServePrintMessage(
          Handle(), Message.WParam, Message.LParam,
          [this](HWND, HDC dc, void*) { RenderNCArea(true, dc, nullptr); }, nullptr);
      return;
    case WM_PRINTCLIENT:
      ServePrintClientMessage(this, Message.WParam);
      Message.Result = 1;
      return;
    case WM_ERASEBKGND:
      if (EraseWithDockBackground(Message)) return;
      break;
    case WM_MOVE:
      TCustomControl::Dispatch(Message);
      wasMoved_ = true;
      NotifyMoved();
      // The background is aligned to the dock parent, so a move changes what shows in the window;
      // it is repainted at once.
      if (currentDock_ && currentDock_->UsesBackground()) RepaintNow();
      return;
    case WM_ENABLE:
      TCustomControl::Dispatch(Message);
      // Enabling or disabling can change the z-order, so the topmost state is set again.
      if (floatingMode_ == fmOnTopOfAllForms) SyncTopmost();
      return;
    case CM_VISIBLECHANGED:
      TCustomControl::Dispatch(Message);
      // The dock's visible list is not touched at design time.
      if (currentDock_ && !ComponentState().Contains(csDesigning)) currentDock_->UpdateVisibleList(this, false);
      if (isFloating_) RefreshVisibility();
      if (OnVisibleChanged) OnVisibleChanged(this);
      return;
    case CM_TEXTCHANGED:
      TCustomControl::Dispatch(Message);
      if (isFloating_ && hostWindow_) {
        hostWindow_->SetCaption(Caption());
        RedrawFloatingFrame(hostWindow_, fpCaption);
      }
      return;
    case CM_COLORCHANGED:
      TCustomControl::Dispatch(Message);
      // RDW_FRAME is included because the frame and the handle use the window colour.
      if (HandleAllocated()) RedrawWindow(Handle(), nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
      return;
    case WM_CONTEXTMENU: ShowFrameContextMenu(Message); return;
    default: break;
  }
  TCustomControl::Dispatch(Message);
}
