// The floating window parent: frame metrics, hit testing, caption and close
// button, activation, frame painting, and the loop that resizes a floating
// window.
#include "toolbar/TDKFloatingWindow.h"

#include <algorithm>

#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/Input.h"
#include "platform/PenBrush.h"
#include "platform/Region.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "rtl/ScopeExit.h"
#include "toolbar/DKCommon.h"
#include "ui/TApplication.h"

RTL_DEFINE_CLASS(TDKFloatingWindowParent, TCustomForm)

int32_t SmallCaptionHeight() { return GetSystemMetrics(SM_CYSMCAPTION); }

// ---- Frame metrics of the dockable window

TSize TDKCustomDockableWindow::FloatingFrameSize() {
  // A resizable window takes the sizing frame metrics; otherwise the fixed frame metrics apply.
  if (resizable_) return TSize{GetSystemMetrics(SM_CXSIZEFRAME), GetSystemMetrics(SM_CYSIZEFRAME)};
  return TSize{GetSystemMetrics(SM_CXFIXEDFRAME), GetSystemMetrics(SM_CYFIXEDFRAME)};
}

void TDKCustomDockableWindow::FloatingFrameMetrics(TSize& TopLeft, TSize& BottomRight) {
  TSize f = FloatingFrameSize();
  TopLeft = f;
  // The caption only adds to the top; the bottom-right stays the bare frame.
  if (showCaption_) TopLeft.cy += SmallCaptionHeight();
  BottomRight = f;
}

TSize TDKCustomDockableWindow::AddFloatingFrame(TSize Size) {
  TSize tl, br;
  FloatingFrameMetrics(tl, br);
  // Example: a frame of 3 and a caption of 17 turn 100 x 50 into 106 x 73.
  return TSize{Size.cx + tl.cx + br.cx, Size.cy + tl.cy + br.cy};
}

// ---- The parent window

TDKFloatingWindowParent::TDKFloatingWindowParent(TComponent* AOwner) : TCustomForm(AOwner) {
  // The window is created hidden; CMShowingChanged decides when it appears.
  SetVisible(false);
}

TDKFloatingWindowParent::~TDKFloatingWindowParent() = default;

void TDKFloatingWindowParent::CreateParams(TCreateParams& Params) {
  TCustomForm::CreateParams(Params);
  // Without CS_HREDRAW and CS_VREDRAW, resizing does not invalidate the whole window.
  Params.ClassStyle &= ~UINT(CS_HREDRAW | CS_VREDRAW);
  // A popup with a thin border; the thick sizing frame is added only for resizable hosted windows.
  // Owning the window by OwnerForm keeps it above that form.
  Params.Style = WS_POPUP | WS_BORDER;
  if (HostedWindow && HostedWindow->Resizable()) Params.Style |= WS_THICKFRAME;
  Params.ExStyle = WS_EX_TOOLWINDOW;
  if (OwnerForm && OwnerForm->HandleAllocated()) Params.WndParent = OwnerForm->Handle();
}

void TDKFloatingWindowParent::FreeWhenIdle() {
  // handlerDepth_ is raised by Dispatch for every message except CM_RELEASE.
  if (handlerDepth_ > 0) {
    // Freed inside one of its own handlers (a double click on the caption
    // docks the window): the free waits until the handler has returned.
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    // freePending_ makes repeated calls post only one Release.
    if (!freePending_) {
      freePending_ = true;
      Release();
    }
    return;
  }
  Free();
}

void TDKFloatingWindowParent::SetClosePressed(bool Pressed) {
  if (closePressed_ == Pressed) return;
  closePressed_ = Pressed;
  RedrawFloatingFrame(this, fpCloseButton);
}

TRect TDKFloatingWindowParent::CaptionRect(bool Offset, bool WithoutClose) {
  // The caption is one pixel shorter than the caption metric; DrawFrame fills that row with a
  // separator line. Example: client width 100 and caption 15 give {0, 0, 100, 14}, or {0, 0, 86,
  // 14} without the close button.
  TRect r{0, 0, ClientWidth(), SmallCaptionHeight() - 1};
  if (WithoutClose) r.Right -= r.Height();
  if (Offset && HostedWindow) {
    TSize f = HostedWindow->FloatingFrameSize();
    // Offset turns the rect into window coordinates by skipping the frame.
    OffsetRect(&r, f.cx, f.cy);
  }
  return r;
}

TRect TDKFloatingWindowParent::CloseButtonRect(bool Offset) {
  TRect r = CaptionRect(Offset, false);
  // The close button is the square at the right end, exactly the part WithoutClose cuts off.
  r.Left = r.Right - SmallCaptionHeight() + 1;
  return r;
}

void RedrawFloatingFrame(TDKFloatingWindowParent* Parent, TDKFloatFrameParts Parts) {
  // Nothing is drawn for a missing, handleless or hidden parent; visible ones are painted at once
  // through a whole-window DC.
  if (!Parent || !Parent->HandleAllocated() || !IsWindowVisible(Parent->Handle())) return;
  TWindowDC dc = TWindowDC::Whole(Parent->Handle());
  Parent->DrawFrame(true, dc, Parts, nullptr);
}

void TDKFloatingWindowParent::DrawFrame(bool ToDC, HDC DC, TDKFloatFrameParts Parts, HRGN Clip) {
  // Parts picks what is painted, so callers can redraw only the caption or only the close button.
  if (!HandleAllocated() || !HostedWindow) return;
  TNonClientPaintDC dc(Handle(), ToDC, DC, Clip);
  TRect r{0, 0, Width(), Height()};
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  UINT gradient = 0;
  bool gradientOn = SystemParametersInfo(SPI_GETGRADIENTCAPTIONS, 0, &gradient, 0) && gradient != 0;
  TSize f = HostedWindow->FloatingFrameSize();
  // The raised outer border and the face inside it.
  if (Parts & fpBorder) {
    TRect e = r;
    DrawEdge(dc, &e, EDGE_RAISED, BF_RECT);
    int s2 = SaveDC(dc);
    // Only the ring between the edge and the frame thickness is filled with the face colour; the
    // inner area is excluded.
    ExcludeClipRect(dc, r.Left + f.cx, r.Top + f.cy, r.Right - f.cx, r.Bottom - f.cy);
    TRect in = r;
    InflateRect(&in, -2, -2);
    HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &in, face);
    RestoreDC(dc, s2);
  }
  // The small caption with its text and close button.
  if (HostedWindow->ShowCaption()) {
    bool inactive = HostedWindow->CaptionInactive();
    TRect closeR = CloseButtonRect(true);
    int s3 = SaveDC(dc);
    // When both parts are painted, the caption fill leaves out the close rect, which gets its own
    // fill further down.
    if ((Parts & fpCaption) && (Parts & fpCloseButton) && HostedWindow->CloseButton())
      ExcludeClipRect(dc, closeR.Left, closeR.Top, closeR.Right, closeR.Bottom);
    int32_t capColor = inactive ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION;
    // With gradients on, capColor is the gradient's end colour; it also fills the area around the
    // close button.
    if (gradientOn) capColor = inactive ? COLOR_GRADIENTINACTIVECAPTION : COLOR_GRADIENTACTIVECAPTION;
    if (Parts & fpCaption) {
      // The small caption: its colour and the text in the caption font.
      TRect cap = CaptionRect(true, HostedWindow->CloseButton());
      const COLORREF from = GetSysColor(inactive ? COLOR_INACTIVECAPTION : COLOR_ACTIVECAPTION);
      if (gradientOn) {
        // From the caption colour on the left to the gradient colour, which
        // then surrounds the close button.
        auto vertex = [](int32_t x, int32_t y, COLORREF c) {
          // TRIVERTEX channels are 16-bit, so each 8-bit value is shifted up by 8.
          return TRIVERTEX{x, y, uint16_t(GetRValue(c) << 8), uint16_t(GetGValue(c) << 8),
                           uint16_t(GetBValue(c) << 8), 0};
        };
        const TRIVERTEX v[2] = {vertex(cap.Left, cap.Top, from), vertex(cap.Right, cap.Bottom, GetSysColor(capColor))};
        const GRADIENT_RECT mesh{0, 1};
        GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_H);
      } else {
        TOwnedGdiObject<HBRUSH> b(CreateSolidBrush(from));
        FillRect(dc, &cap, b.get());
      }
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(inactive ? COLOR_INACTIVECAPTIONTEXT : COLOR_CAPTIONTEXT));
      TRect t = cap;
      t.Left += 2;
      // The text starts 2 pixels in, is cut with an ellipsis, and shows ampersands literally.
      DrawText(dc, Caption().c_str(), int(Caption().size()), &t, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
      TRect full = CaptionRect(true, false);
      // The separator is the caption row that CaptionRect leaves out.
      TRect line{full.Left, full.Bottom, full.Right, full.Bottom + 1};
      FillRect(dc, &line, GetSysColorBrush(COLOR_BTNFACE));
    }
    RestoreDC(dc, s3);
    if (HostedWindow->CloseButton()) {
      // The button face is the close square less 2 pixels at the top, bottom and right.
      TRect B = closeR;
      B.Top += 2;
      B.Bottom -= 2;
      B.Right -= 2;
      if (Parts & fpCaption) {
        int s4 = SaveDC(dc);
        // The margin around the face is filled with capColor, so the caption colour runs out to
        // the frame.
        ExcludeClipRect(dc, B.Left, B.Top, B.Right, B.Bottom);
        TOwnedGdiObject<HBRUSH> b(CreateSolidBrush(GetSysColor(capColor)));
        FillRect(dc, &closeR, b.get());
        RestoreDC(dc, s4);
      }
      if (Parts & fpCloseButton)
        DrawFrameControl(dc, &B, DFC_CAPTION, DFCS_CAPTIONCLOSE | (closePressed_ ? DFCS_PUSHED : 0));
    }
  }
  RestoreDC(dc, saved);
}

void TDKFloatingWindowParent::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  // The window shows only when both Showing() and ShowWanted are true. It is never activated,
  // moved, resized or reordered here.
  bool show = Showing() && ShowWanted;
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW) | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
}

void TDKFloatingWindowParent::CMDialogKey(TMessage& Message) {
  // Escape with no Shift, Ctrl or Alt held gives the focus back to the owner form.
  if (Message.WParam == VK_ESCAPE && (GetShiftState() * TShiftState{ssShift, ssCtrl, ssAlt}).Empty() &&
      OwnerForm) {
    OwnerForm->SetFocus();
    Message.Result = 1;
    return;
  }
  TCustomForm::CMDialogKey(Message);
}

void TDKFloatingWindowParent::HitTestFrame(TMessage& Message) {
  TCustomForm::Dispatch(Message);
  TDKCustomDockableWindow* hosted = HostedWindow;
  if (Message.Result == HTCLIENT || !hosted) return;
  // Anything in the frame that no rule below claims is HTNOWHERE.
  Message.Result = HTNOWHERE;
  TRect wr;
  GetWindowRect(Handle(), wr);
  TPoint p = PointOfLParam(Message.LParam);
  p.X -= wr.Left;
  p.Y -= wr.Top;
  if (hosted->ShowCaption()) {
    TRect cap = CaptionRect(true, false);
    if (PtInRect(&cap, p)) {
      TRect cb = CloseButtonRect(true);
      Message.Result = hosted->CloseButton() && PtInRect(&cb, p) ? htCloseButton : htFloatCaption;
      return;
    }
  }
  // Caption hits come first; a window that is not resizable has no border zones.
  if (!hosted->Resizable()) return;
  TSize f = hosted->FloatingFrameSize();
  int32_t w = wr.Width(), h = wr.Height();
  // The right and bottom zones are one pixel wider than the left and top ones.
  bool left = p.X >= 0 && p.X < f.cx, right = p.X >= w - f.cx - 1 && p.X < w;
  bool top = p.Y >= 0 && p.Y < f.cy, bottom = p.Y >= h - f.cy - 1 && p.Y < h;
  if (hosted->ResizeOptions() & roEightCorners) {
    // With eight corners, the corner zone runs c pixels along each edge: frame 4 and caption 15
    // give 18, so the left border at y 10 is HTTOPLEFT.
    int32_t c = SmallCaptionHeight() + f.cx - 1;
    if (left || right) {
      if (p.Y < c) Message.Result = left ? HTTOPLEFT : HTTOPRIGHT;
      else if (p.Y >= h - c) Message.Result = left ? HTBOTTOMLEFT : HTBOTTOMRIGHT;
      else Message.Result = left ? HTLEFT : HTRIGHT;
    } else if (top || bottom) {
      if (p.X < c) Message.Result = top ? HTTOPLEFT : HTBOTTOMLEFT;
      else if (p.X >= w - c) Message.Result = top ? HTTOPRIGHT : HTBOTTOMRIGHT;
      else Message.Result = top ? HTTOP : HTBOTTOM;
    }
  } else {
    // Without eight corners, top and bottom win over the sides, so a corner point sizes only
    // vertically.
    if (top) Message.Result = HTTOP;
    else if (bottom) Message.Result = HTBOTTOM;
    else if (left) Message.Result = HTLEFT;
    else if (right) Message.Result = HTRIGHT;
  }
}

bool TDKFloatingWindowParent::PressOnFrame(TMessage& Message) {
  TDKCustomDockableWindow* hosted = HostedWindow;
  if (!hosted) return false;
  WPARAM code = Message.WParam;
  // The sizing codes map to TDKSizeHandle by subtracting HTLEFT, so that enum must follow the
  // order HTLEFT to HTBOTTOMRIGHT. The press is consumed even when the window is not resizable.
  if (code >= HTLEFT && code <= HTBOTTOMRIGHT) {
    if (hosted->Resizable()) hosted->TrackResize(TDKSizeHandle(code - HTLEFT));
    return true;
  }
  if (code == WPARAM(htCloseButton)) {
    TRect b = CloseButtonRect(true);
    TRect wr;
    GetWindowRect(Handle(), wr);
    OffsetRect(&b, wr.Left, wr.Top);
    if (TrackCloseButton(Handle(), b, [this](bool pressed) { SetClosePressed(pressed); })) hosted->RequestClose();
    return true;
  }
  if (code == WPARAM(htFloatCaption)) {
    // A caption press starts a drag at the point in the hosted window's client coordinates, which
    // are negative over the caption.
    TPoint p = hosted->ScreenToClient(PointOfLParam(Message.LParam));
    hosted->TrackDrag(p.X, p.Y);
    return true;
  }
  return false;
}

void TDKFloatingWindowParent::RaiseWithoutActivation(TMessage& Message) {
  TDKCustomDockableWindow* hosted = HostedWindow;
  // A click never activates this window; it is only raised to the top of the z-order.
  Message.Result = MA_NOACTIVATE;
  SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
  // For windows floating on top of their parent form, the MDI frame of the owner is activated
  // instead, and the owner is brought forward when it differs from that frame.
  if (TCustomForm* frame = MDIFrameOf(OwnerForm); hosted && hosted->FloatingMode() == fmOnTopOfParentForm &&
      hosted->ActivateParent() && frame && frame->HandleAllocated() && GetActiveWindow() != Handle()) {
    SetActiveWindow(frame->Handle());
    if (OwnerForm != frame && OwnerForm->HandleAllocated()) BringWindowToTop(OwnerForm->Handle());
  }
}

void TDKFloatingWindowParent::ShowFrameActive(TMessage& Message) {
  if (TCustomForm* frame = MDIFrameOf(OwnerForm); frame && frame->HandleAllocated()) {
    // The frame's caption is drawn active or inactive to match this window. Activation then moves
    // to the frame unless the frame itself is the window being deactivated.
    SendMessage(frame->Handle(), WM_NCACTIVATE, LOWORD(Message.WParam) != WA_INACTIVE, 0);
    if (LOWORD(Message.WParam) != WA_INACTIVE && reinterpret_cast<HWND>(Message.LParam) != frame->Handle())
      SetActiveWindow(frame->Handle());
  }
  // The base handler is not called.
  Message.Result = 0;
}

void TDKFloatingWindowParent::Dispatch(TMessage& Message) {
  // CM_RELEASE is checked before the depth counter is raised, so handlerDepth_ counts only other
  // handlers still running.
  if (Message.Msg == CM_RELEASE) {
    // The put-off free: it waits again while a handler of this window still
    // runs (a modal loop inside it pumps the queue).
    if (handlerDepth_ > 0) {
      Release();
      return;
    }
    TCustomForm::Dispatch(Message);  // frees this window
    return;
  }
  ++handlerDepth_;
  // The scope guard lowers the counter however the handler exits, including by an exception.
  const TScopeExit depth([this] { --handlerDepth_; });
  TDKCustomDockableWindow* hosted = HostedWindow;
  switch (Message.Msg) {
    case WM_NCCALCSIZE: {
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
      if (p && hosted) {
        TSize tl, br;
        hosted->FloatingFrameMetrics(tl, br);
        p->rgrc[0].Left += tl.cx;
        p->rgrc[0].Top += tl.cy;
        p->rgrc[0].Right -= br.cx;
        p->rgrc[0].Bottom -= br.cy;
      }
      Message.Result = 0;
      return;
    }
    case WM_GETMINMAXINFO: {
      if (auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam)) {
        // The track size is left nearly open; TrackResize applies the hosted window's own limits.
        mm->ptMinTrackSize = TPoint{1, 1};
        mm->ptMaxTrackSize = TPoint{32767, 32767};
      }
      Message.Result = 0;
      return;
    }
    case WM_NCHITTEST: HitTestFrame(Message); return;
    case WM_NCLBUTTONDOWN:
      if (PressOnFrame(Message)) return;
      break;
    case WM_NCLBUTTONDBLCLK:
      // Docking may free this window, which FreeWhenIdle puts off. No double click reaches the
      // base handler.
      if (hosted && Message.WParam == WPARAM(htFloatCaption)) hosted->ToggleDocking();
      return;
    case WM_NCRBUTTONUP:
      if (hosted) hosted->ForwardContextMenu(PointOfLParam(Message.LParam));
      return;
    case WM_CLOSE:
      // Close is passed on to the owner's MDI frame; this window itself does not close.
      if (TCustomForm* frame = MDIFrameOf(OwnerForm); frame && frame->HandleAllocated())
        SendMessage(frame->Handle(), WM_CLOSE, 0, 0);
      return;
    case WM_MOVE:
      TCustomForm::Dispatch(Message);
      if (hosted) hosted->NotifyMoved();
      return;
    case WM_MOUSEACTIVATE: RaiseWithoutActivation(Message); return;
    case WM_ACTIVATE: ShowFrameActive(Message); return;
    case WM_NCPAINT:
      DrawFrame(false, nullptr, fpBorder | fpCaption | fpCloseButton, reinterpret_cast<HRGN>(Message.WParam));
      Message.Result = 0;
      return;
    case WM_PRINT:
      Message.Result = ServePrintMessage(
          Handle(), Message.WParam, Message.LParam,
          [this](HWND, HDC dc, void*) { DrawFrame(true, dc, fpBorder | fpCaption | fpCloseButton, nullptr); },
          nullptr);
      return;
    case CM_TEXTCHANGED:
      TCustomForm::Dispatch(Message);
      // The caption text is repainted whenever it changes.
      RedrawFloatingFrame(this, fpCaption);
      return;
    default: break;
  }
  TCustomForm::Dispatch(Message);
}

// ---- Resizing a floating window

void TDKCustomDockableWindow::TrackResize(TDKSizeHandle Handle) {
  // The method runs only while floating and parented to its own host window.
  if (!isFloating_ || !hostWindow_ || Parent() != hostWindow_) return;
  TDKFloatingWindowParent* host = hostWindow_;
  // The size limits, grown by the frame the host adds.
  int32_t minW = 0, minH = 0, maxW = 0, maxH = 0;
  GetSizeLimits(minW, minH, maxW, maxH);
  // fw and fh are the host's frame, so the limits apply to the host's bounds; a maximum of 0 means
  // no limit.
  int32_t fw = host->Width() - Width(), fh = host->Height() - Height();
  minW += fw;
  minH += fh;
  if (maxW > 0) maxW += fw;
  if (maxH > 0) maxH += fh;
  // horz and vert say which axes the handle moves; corners move both.
  bool horz = Handle != shTop && Handle != shBottom;
  bool vert = Handle != shLeft && Handle != shRight;
  bool leftEdge = Handle == shLeft || Handle == shTopLeft || Handle == shBottomLeft;
  bool topEdge = Handle == shTop || Handle == shTopLeft || Handle == shTopRight;
  // The window hears when sizing starts and (however it ends) when it ends.
  SizingStarted(Handle);
  const TScopeExit ender([this] { SizingEnded(); });
  // Pending paints are handled before the screen is locked for the outline.
  PumpPaintMessages();
  const bool smooth = SmoothDrag();
  // Without smooth dragging, desktop updates are locked while an XOR outline of the frame
  // thickness marks the size.
  if (!smooth) LockWindowUpdate(GetDesktopWindow());
  // The pointer is captured and each move sizes the frame.
  HWND capWnd = host->Handle();
  SetCapture(capWnd);
  TRect startR = host->BoundsRect(), cur = startR;
  TSize frame = FloatingFrameSize();
  if (!smooth) XorHalftoneFrameRectsOnScreen(&cur, nullptr, frame, frame);
  TPoint startP, lastP;
  GetCursorPos(&startP);
  lastP = startP;
  // LockArrange is paired by hand with UnlockArrange, on both the normal and the exception path;
  // the hosted window then fills the host's client.
  auto apply = [&](const TRect& R) {
    LockArrange();
    try {
      SizingApply();
      host->SetBounds(R.Left, R.Top, R.Width(), R.Height());
      TRect c = host->ClientRect();
      SetBounds(0, 0, c.Width(), c.Height());
    } catch (...) {
      UnlockArrange();
      throw;
    }
    UnlockArrange();
    KeepOnScreen(true);
  };
  auto step = [&]() {
    TPoint p;
    GetCursorPos(&p);
    // An unchanged cursor position does nothing.
    if (p.X == lastP.X && p.Y == lastP.Y) return;
    lastP = p;
    // Each step starts from startR and the total displacement, so clamping never builds up drift.
    // Example: a 200-wide window with minW 150 and its left edge dragged +80 is 120 wide, so Left
    // becomes Right - 150.
    TRect n = startR;
    int32_t dx = p.X - startP.X, dy = p.Y - startP.Y;
    if (horz) {
      if (leftEdge) n.Left += dx;
      else n.Right += dx;
    }
    if (vert) {
      if (topEdge) n.Top += dy;
      else n.Bottom += dy;
    }
    auto limitW = [&](int32_t w) {
      if (leftEdge) n.Left = n.Right - w;
      else n.Right = n.Left + w;
    };
    auto limitH = [&](int32_t h) {
      if (topEdge) n.Top = n.Bottom - h;
      else n.Bottom = n.Top + h;
    };
    if (n.Width() < minW) limitW(minW);
    // The minimum is checked before the maximum, so the maximum wins if minW exceeds maxW.
    if (maxW > 0 && n.Width() > maxW) limitW(maxW);
    if (n.Height() < minH) limitH(minH);
    if (maxH > 0 && n.Height() > maxH) limitH(maxH);
    SizingTrack(n, startR);
    if (smooth) {
      apply(n);
    } else {
      // One XOR call draws the new outline and erases the old one; cur always holds what is on
      // screen.
      XorHalftoneFrameRectsOnScreen(&n, &cur, frame, frame);
    }
    cur = n;
  };
  // The loop runs until a button comes up or Escape cancels.
  bool accept = false;
  try {
    accept = DKCaptureLoop(
        capWnd, [](const MSG& msg) { return msg.wParam == VK_ESCAPE; }, [&](const MSG&) { step(); });
  } catch (...) {
    // On an exception the capture, outline and update lock are undone before rethrowing.
    if (GetCapture() == capWnd) ReleaseCapture();
    if (!smooth) {
      XorHalftoneFrameRectsOnScreen(nullptr, &cur, frame, frame);
      LockWindowUpdate(nullptr);
    }
    throw;
  }
  // The capture and the outline go; an accepted size is applied.
  if (GetCapture() == capWnd) ReleaseCapture();
  // In smooth mode each step is already applied, so Escape keeps the last size; in outline mode
  // the size is applied only when accepted.
  if (!smooth) {
    XorHalftoneFrameRectsOnScreen(nullptr, &cur, frame, frame);
    LockWindowUpdate(nullptr);
    if (accept) apply(cur);
  }
}
