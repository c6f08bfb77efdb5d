/*
 * Opens, places, paints and frees the popup windows that host a menu, submenu or chevron view.
 * OpenPopupWindow builds a window through the item's window factory, lets its view lay out,
 * proposes a position and hands it to DKPlacePopup. DKPlacePopup keeps the popup on the monitor
 * and picks a slide direction, and the popup is then registered with the parent view and shown.
 * The window draws its own border and scroll arrows and may animate when shown. FreePopupWindow
 * queues a window in pendingFrees while its own WndProc is running (counted by inWndProc_);
 * FlushDeferredPopupFrees later frees those that have left it.
 */
#include "toolbar/TDKPopupWindow.h"

#include <algorithm>
#include <vector>

#include "platform/GdiHolders.h"
#include "platform/Draw.h"
#include "platform/Input.h"
#include "platform/PenBrush.h"
#include "platform/SysInfo.h"
#include "rtl/ScopeExit.h"
#include "toolbar/DKAnim.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TDKAccessibility.h"
#include "toolbar/TDKCustomItem.h"
#include "toolbar/TDKItemViewer.h"
#include "ui/TApplication.h"
#include "ui/TCanvas.h"
#include "ui/TForm.h"

RTL_DEFINE_CLASS(TDKPopupView, TDKView)
RTL_DEFINE_CLASS(TDKPopupWindow, TCustomControl)

namespace {
// Windows whose freeing was asked for while inside their own window procedure; each appears at
// most once, and the destructor erases its own entry.
std::vector<TDKPopupWindow*> pendingFrees;
}  // namespace

// Sizes the window so its client area is Width by Height, adding the border on both sides: content
// 100x60 with a 3x3 border gives a 106x66 window. Does nothing when the view's window is not a
// popup window.
void TDKPopupView::ApplyContentSize(int32_t Width, int32_t Height) {
  auto* w = dynamic_cast<TDKPopupWindow*>(Window());
  if (!w) return;
  TSize nc = w->GetNCSize();
  w->SetBounds(w->Left(), w->Top(), Width + 2 * nc.cx, Height + 2 * nc.cy);
}

// Popup items use the window's font, which the constructor copied from the parent view or from the
// library default.
TFont* TDKPopupView::ItemFont() { return Window() ? Window()->Font() : TDKView::ItemFont(); }

TDKPopupWindow::TDKPopupWindow(TComponent* AOwner, TDKView* ParentView, TDKCustomItem* Item, bool Customizing)
    : TCustomControl(AOwner) {
  SetVisible(false);
  // The starting size only; OpenPopupWindow sets the real bounds after layout.
  SetBounds(0, 0, 320, 240);
  ControlStyle() -= TControlStyle{csCaptureMouse};
  SetShowHint(true);
  SetColor(clMenu);
  view_ = MakeView(ParentView, Item, Customizing);
  // The view starts as part of a surrounding menu loop; TDKPopupMenu clears this for a top-level
  // menu that runs the loop itself.
  view_->SetState(vstMenuMode, true);
  Font()->Assign(ParentView ? ParentView->ItemFont() : DKItemFont());
  if (ParentView) {
    // A submenu takes its parent's accelerator-hiding flag and current shown state and keeps its
    // other style bits; a menu without a parent starts hidden, and CreateWnd decides whether to
    // show them.
    view_->SetStyle(TDKViewStyleFlags((view_->Style() & ~vsyHideAccels) | (ParentView->Style() & vsyHideAccels)));
    view_->SetState(vstAccelsShown, ParentView->HasState(vstAccelsShown));
  } else {
    view_->SetStyle(view_->Style() | vsyHideAccels);
  }
}

TDKPopupWindow::~TDKPopupWindow() {
  // Leaving the deferred list first means FlushDeferredPopupFrees cannot free this window a second
  // time.
  pendingFrees.erase(std::remove(pendingFrees.begin(), pendingFrees.end(), this), pendingFrees.end());
  // Child popups close before this window's handle and view go.
  if (view_) view_->ClosePopups();
  if (HandleAllocated()) DestroyHandle();
  view_->Free();
  view_ = nullptr;
}

TDKPopupWindow* TDKPopupWindow::Make(TComponent* Owner, TDKView* ParentView, TDKCustomItem* Item, bool Customizing) {
  return new TDKPopupWindow(Owner, ParentView, Item, Customizing);
}

// The default window factory for items; OpenPopupWindow calls it through PopupWindowClass.
TDKPopupWindowClass TDKCustomItem::PopupWindowClass() { return &TDKPopupWindow::Make; }

TDKView* TDKPopupWindow::MakeView(TDKView* ParentView, TDKCustomItem* Item, bool Customizing) {
  // The view has no owner; the destructor frees it.
  return new TDKPopupView(nullptr, ParentView, Item, this, false, Customizing, false);
}

void TDKPopupWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // An unframed, topmost tool window; CS_SAVEBITS lets the system restore what it covered, and the
  // drop shadow is added only on XP or later. It is owned by the main form when that form has a
  // handle.
  Params.Style = WS_POPUP;
  Params.ExStyle = WS_EX_TOPMOST | WS_EX_TOOLWINDOW;
  Params.ClassStyle |= CS_SAVEBITS;
  if (IsXPOrLater()) Params.ClassStyle |= CS_DROPSHADOW;
  Params.WndParent = (Application && Application->MainForm() && Application->MainForm()->HandleAllocated())
                         ? Application->MainForm()->Handle()
                         : nullptr;
}

void TDKPopupWindow::CreateWnd() {
  TCustomControl::CreateWnd();
  if (view_ && !view_->ParentView()) {
    // A top-level popup menu shows the underlines unless the keyboard cues
    // are off.
    view_->ShowAccelerators(false);
  }
}

void TDKPopupWindow::DestroyWnd() {
  // The animation stops and timers are disarmed before the handle goes, and the menu-end event is
  // raised while the handle is still valid.
  if (HandleAllocated()) FinishPopupAnimation(Handle());
  if (view_) view_->DisarmAllTimers();
  if (HandleAllocated()) RaiseAccessibilityEvent(EVENT_SYSTEM_MENUPOPUPEND, Handle(), OBJID_CLIENT, CHILDID_SELF);
  TCustomControl::DestroyWnd();
}

void TDKPopupWindow::CMShowingChanged(TMessage&) {
  if (!HandleAllocated()) return;
  bool show = Showing();
  HWND h = Handle();
  if (show) {
    TDKView* parent = view_ ? view_->ParentView() : nullptr;
    BOOL animate = FALSE;
    SystemParametersInfo(SPI_GETMENUANIMATION, 0, &animate, 0);
    // Animation needs system menu animation on, a window not yet visible, no selection, and a
    // parent that has not just closed a child. It also needs fade or a slide direction, and a zero
    // reply to WM_DK_POPUPSHOWING with 1; the animated path returns here, and its finish posts
    // code 2.
    if ((!parent || !parent->HasState(vstChildJustClosed)) && view_ && !view_->Selected() && !IsWindowVisible(h) &&
        animate) {
      BOOL fade = FALSE;
      SystemParametersInfo(SPI_GETMENUFADE, 0, &fade, 0);
      if ((fade || animationDirection_ != 0) && SendMessage(h, WM_DK_POPUPSHOWING, 1, 0) == 0) {
        StartPopupAnimation(h, 150, fade != FALSE, animationDirection_);
        return;
      }
    }
  } else {
    FinishPopupAnimation(h);
  }
  // Without animation the window is shown or hidden directly, and a shown window is told with code
  // 3.
  SetWindowPos(h, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | (show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW));
  if (show) PostMessage(h, WM_DK_POPUPSHOWING, 3, 0);
}

void TDKPopupWindow::WndProc(TMessage& Message) {
  // inWndProc_ counts nested calls so FreePopupWindow can tell the window is still on the stack;
  // the guard decrements it on every return, early ones included.
  ++inWndProc_;
  const TScopeExit leave([this] { --inWndProc_; });
  switch (Message.Msg) {
    case WM_GETOBJECT:
      // Answered here with 0, without passing to the base class.
      Message.Result = 0;
      return;
    case WM_CLOSE:
      return;  // a popup cannot be closed by the system's close command
    case CM_HINTSHOW: {
      // The hint of the highlighted entry, valid while the pointer stays on it.
      auto* info = reinterpret_cast<THintInfo*>(Message.LParam);
      TDKItemViewer* v = view_ ? view_->Selected() : nullptr;
      // 0 lets the hint show.
      Message.Result = info && v && v->FillHintInfo(*info) ? 0 : 1;
      return;
    }
    case MsgAnimationStep:
      HandleAnimationStep(Message.LParam);
      return;
    case MsgAnimationFinished:
      PostMessage(Handle(), WM_DK_POPUPSHOWING, 2, 0);
      return;
    case WM_ERASEBKGND:
    case WM_PAINT:
      // Painting or erasing first ends a running animation, then the base class paints as usual.
      FinishPopupAnimation(Handle());
      break;
    case WM_DESTROY:
      // However the window goes, its animation goes first.
      FinishPopupAnimation(Handle());
      break;
    case WM_NCCALCSIZE: {
      auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(Message.LParam);
      TSize nc = GetNCSize();
      // The client area shrinks by the border on each side: a 100x50 window with a 3x2 border
      // leaves 94x46.
      InflateRect(&p->rgrc[0], -nc.cx, -nc.cy);
      Message.Result = 0;
      return;
    }
    case WM_NCPAINT: {
      // The border is drawn on the whole-window DC and default non-client painting is skipped.
      TWindowDC dc = TWindowDC::Whole(Handle());
      PaintBorder(dc);
      Message.Result = 0;
      return;
    }
    case WM_PRINT:
      Message.Result = ServePrintMessage(
          Handle(), Message.WParam, Message.LParam,
          [this](HWND, HDC dc, void*) { PaintBorder(dc); }, nullptr);
      return;
    case WM_PRINTCLIENT:
      ServePrintClientMessage(this, Message.WParam);
      return;
    default:
      break;
  }
  TCustomControl::WndProc(Message);
}

void TDKPopupWindow::PaintBorder(HDC DC) {
  TRect r;
  GetWindowRect(Handle(), r);
  // Window coordinates become window-relative. Both branches give a three-pixel border: one shadow
  // ring plus two rings in the window colour, or a two-pixel raised edge plus one button-face
  // ring.
  OffsetRect(&r, -r.Left, -r.Top);
  if (FlatMenusEnabled()) {
    TOwnedGdiObject<HBRUSH> shadow(CreateSolidBrush(GetSysColor(COLOR_BTNSHADOW)));
    FrameRect(DC, &r, shadow.get());
    TOwnedGdiObject<HBRUSH> own(CreateSolidBrush(ColorToRGB(Color())));
    for (int i = 0; i < 2; ++i) {
      InflateRect(&r, -1, -1);
      FrameRect(DC, &r, own.get());
    }
  } else {
    DrawEdge(DC, &r, EDGE_RAISED, BF_RECT);
    InflateRect(&r, -2, -2);
    TOwnedGdiObject<HBRUSH> face(CreateSolidBrush(GetSysColor(COLOR_BTNFACE)));
    FrameRect(DC, &r, face.get());
  }
}

void TDKPopupWindow::Paint() {
  Canvas()->Brush()->SetColor(Color());
  Canvas()->FillRect(ClientRect());
  view_->PaintAllViewers(Canvas());
  PaintScrollArrows();
}

void TDKPopupWindow::PaintScrollArrows() {
  TRect c = ClientRect();
  // Each arrow is a filled triangle three pixels high, centred one pixel above the band's middle:
  // a band 200 wide and 10 high gives an up arrow (97,7), (103,7), (100,4).
  auto arrow = [&](TRect band, bool up) {
    int32_t cx = (band.Left + band.Right) / 2;
    int32_t cy = (band.Top + band.Bottom) / 2 - 1;
    std::vector<TPoint> pts = up ? std::vector<TPoint>{{cx - 3, cy + 3}, {cx + 3, cy + 3}, {cx, cy}}
                                 : std::vector<TPoint>{{cx - 3, cy}, {cx + 3, cy}, {cx, cy + 3}};
    Canvas()->Pen()->SetColor(clMenuText);
    Canvas()->Brush()->SetColor(clMenuText);
    Canvas()->Polygon(pts);
  };
  // The bands are kScrollArrowBand tall at the top and bottom of the client area.
  if (view_->ShowUpArrow()) arrow(TRect{0, 0, c.Right, kScrollArrowBand}, true);
  if (view_->ShowDownArrow()) arrow(TRect{0, c.Bottom - kScrollArrowBand, c.Right, c.Bottom}, false);
}

void FreePopupWindow(TDKPopupWindow* Window) {
  // Null does nothing. A window still in its own procedure is hidden and queued once; any other is
  // freed at once.
  if (!Window) return;
  if (Window->InWindowProcedure()) {
    if (Window->HandleAllocated()) ShowWindow(Window->Handle(), SW_HIDE);
    if (std::find(pendingFrees.begin(), pendingFrees.end(), Window) == pendingFrees.end())
      pendingFrees.push_back(Window);
    PostDeferredPopupFrees();
    return;
  }
  Window->Free();
}

void FlushDeferredPopupFrees() {
  // Iterating a copy is needed because each Free runs the destructor, which erases from
  // pendingFrees. Windows still inside their procedure stay queued.
  std::vector<TDKPopupWindow*> list;
  for (TDKPopupWindow* w : pendingFrees)
    if (!w->InWindowProcedure()) list.push_back(w);
  for (TDKPopupWindow* w : list) w->Free();
}

// ---- Placement

int32_t CountCoveredViewers(TDKView* ParentView, const TRect& R) {
  // Counts the parent's shown viewers lying wholly inside R, in screen coordinates after shifting
  // by the parent window's client origin; partial overlaps do not count. Without a parent view the
  // count is 0.
  if (!ParentView) return 0;
  int32_t n = 0;
  TPoint origin{0, 0};
  if (ParentView->Window() && ParentView->Window()->HandleAllocated()) origin = ParentView->Window()->ClientOrigin();
  for (int32_t i = 0; i < ParentView->ViewerCount(); ++i) {
    TDKItemViewer* v = ParentView->Viewers(i);
    if (!v->Shown) continue;
    TRect b = v->BoundsRect;
    OffsetRect(&b, origin.X, origin.Y);
    if (b.Left >= R.Left && b.Top >= R.Top && b.Right <= R.Right && b.Bottom <= R.Bottom) ++n;
  }
  return n;
}

namespace {
bool Overlaps(const TRect& a, const TRect& b) {
  // Strict comparisons: rectangles that only share an edge do not overlap.
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}
}  // namespace

void DKPlacePopup(TDKView* ParentView, TDKView* PopupView, TDKPopupPlacement& P) {
  // Adjusts P in place: vertical fitting first, then the across rules for menus or submenus, then
  // the slide direction.
  const bool vertical = ParentView && ParentView->Orientation() == vorVertical;
  const TRect& M = P.MonitorRect;
  const TRect& PR = P.ParentItemRect;
  auto popupRect = [&](int32_t x, int32_t y) { return TRect{x, y, x + P.W, y + P.H}; };
  // A popup running off the monitor's bottom moves up, above its item when it hangs from one.
  if (P.Y + P.H > M.Bottom && !vertical) {
    // For a menu with item top 700 and H 300, top is 400. A submenu ends at the item's bottom plus
    // the border instead; either is used only if it stays on the monitor.
    int32_t top = (P.AsSubmenu ? PR.Bottom + P.NCSizeY : PR.Top) - P.H;
    if (top >= M.Top) P.Y = top;
  }
  // The bottom clamp comes before the top one, so a popup taller than the monitor starts at its
  // top.
  if (P.Y + P.H > M.Bottom) P.Y = M.Bottom - P.H;
  if (P.Y < M.Top) P.Y = M.Top;
  if (!P.AsSubmenu) {
    // Across, the popup stays on the monitor; one aligned to a side of its
    // point flips to the other side rather than leave the monitor.
    if (!ParentView && P.Alignment == paRight && P.X < M.Left) P.X += P.W;
    if (P.X + P.W > M.Right) {
      // Past the right edge, a left-aligned menu at a point flips to the point's left; every other
      // case is pushed against the edge.
      if (ParentView || P.Alignment != paLeft)
        P.X = M.Right - P.W;
      else
        P.X -= P.W;
    }
    if (P.X < M.Left) P.X = M.Left;
    if (!vertical) {
      // Above the item when that covers less of the parent view.
      int32_t above = PR.Top - P.H;
      if (above >= M.Top && above + P.H <= M.Bottom) {
        if (CountCoveredViewers(ParentView, popupRect(P.X, above)) <
                CountCoveredViewers(ParentView, popupRect(P.X, P.Y)) ||
            Overlaps(popupRect(P.X, P.Y), PR))
          P.Y = above;
      }
      // A popup still over its item moves beside it: to the right if it fits, else to the left.
      if (Overlaps(popupRect(P.X, P.Y), PR)) {
        P.X = PR.Right + P.W > M.Right ? PR.Left - P.W : PR.Right;
        if (P.X < M.Left) P.X = M.Left;
      }
    } else {
      // Right of the item of a vertical toolbar.
      if (PR.Right + P.W <= M.Right) {
        if (CountCoveredViewers(ParentView, popupRect(PR.Right, P.Y)) <
                CountCoveredViewers(ParentView, popupRect(P.X, P.Y)) ||
            Overlaps(popupRect(P.X, P.Y), PR))
          P.X = PR.Right;
      }
      // On a vertical bar, a popup still over its item moves below it if it fits, else above.
      if (Overlaps(popupRect(P.X, P.Y), PR)) {
        P.Y = PR.Bottom + P.H > M.Bottom ? PR.Top - P.H : PR.Bottom;
        if (P.Y < M.Top) P.Y = M.Top;
      }
    }
  } else {
    // Submenus open to the right, or to the left near the right edge and
    // then keep to the left while they fit.
    auto leftHand = [&]() { return (ParentView ? PR.Left + P.NCSizeX : P.X) - P.W; };
    // Opposite means the parent opened leftwards; the submenu keeps left while that fits, else
    // goes right unless right overflows too. With M.Right 1920, X 1800 and W 200, a non-opposite
    // submenu goes left and is flagged vstOpposite.
    if (P.Opposite || P.X + P.W > M.Right) {
      int32_t left = leftHand();
      if (!P.Opposite) {
        P.X = left;
        if (PopupView) PopupView->SetState(vstOpposite, true);
      } else if (left < M.Left) {
        P.Opposite = false;
        if (P.X + P.W > M.Right) {
          P.X = left;
          if (PopupView) PopupView->SetState(vstOpposite, true);
        }
      } else {
        P.X = left;
        if (PopupView) PopupView->SetState(vstOpposite, true);
      }
    }
    if (P.X < M.Left) P.X = M.Left;
  }
  // The direction the popup would slide in from.
  P.AnimationDir = 0;
  if (P.AsSubmenu) {
    // A submenu slides left when its centre lies left of the item's centre, otherwise right.
    P.AnimationDir = (P.X + P.W / 2 < PR.Left + (PR.Right - PR.Left) / 2) ? padLeft : padRight;
  } else {
    // A menu gets a flag for each side of the item it lies wholly beyond; flags can combine, or
    // stay 0 when it overlaps the item.
    if (P.Y >= PR.Bottom) P.AnimationDir |= padDown;
    if (P.Y + P.H <= PR.Top) P.AnimationDir |= padUp;
    if (P.X + P.W <= PR.Left) P.AnimationDir |= padLeft;
    if (P.X >= PR.Right) P.AnimationDir |= padRight;
  }
}

void TDKCustomItem::PlacePopup(TDKView* ParentView, TDKPopupWindow* Window, TDKPopupPlacement& Placement) {
  DKPlacePopup(ParentView, Window ? Window->View() : nullptr, Placement);
}

TDKPopupWindow* TDKCustomItem::OpenPopupWindow(TDKView* ParentView, TDKItemViewer* ParentViewer,
                                               TPopupAlignment Alignment, TPoint PopupPoint, bool Customizing,
                                               bool SelectFirst, bool PositionAsSubmenu) {
  // The item's popup handlers fill it in before its viewers are made.
  TDKCustomItem* content = ContentItemOf(this);
  if (content != this) content->HandlePopup(this, true);
  HandlePopup(this, false);
  // The window: a chevron popup shows the items of the toolbar it belongs to.
  TDKView* chevronView = GetChevronOwnerView();
  TDKCustomItem* shown = chevronView ? chevronView->SourceItem() : this;
  // A submenu of a popup that opened leftwards starts out opposite too.
  bool opposite = ParentView && ParentView->HasState(vstOpposite);
  // Created without an owner; callers free it with FreePopupWindow, and the catch below frees it
  // on failure.
  TDKPopupWindow* window = PopupWindowClass()(nullptr, ParentView, shown, Customizing);
  try {
    TDKView* view = window->View();
    // A chevron popup is a toolbar-style view of the hidden items.
    if (chevronView) {
      view->SetChevronParentView(chevronView);
      view->SetIsToolbarStyle(true);
      view->SetStyle(TDKViewStyleFlags((view->Style() & ~vsyShowHints) | (chevronView->Style() & vsyShowHints)));
      window->SetColor(clBtnFace);
    }
    // The parent item's screen rectangle and the monitor the popup opens on.
    TRect parentRect, monitor;
    if (ParentView) {
      ParentView->EnsureLayout();
      // Without a viewer, an empty rectangle at the client origin.
      parentRect = ParentViewer ? ParentViewer->BoundsRect : TRect{0, 0, 0, 0};
      if (ParentView->Window() && ParentView->Window()->HandleAllocated()) {
        TPoint o = ParentView->Window()->ClientOrigin();
        OffsetRect(&parentRect, o.X, o.Y);
      }
      monitor = ParentView->MonitorRect();
      // Falls back to the monitor of the item's rectangle when the parent view reports none.
      if (IsRectEmpty(&monitor)) monitor = MonitorRectOfRect(parentRect, false);
    } else {
      // Without a parent, a zero-size rectangle at the point takes the item's place.
      parentRect = TRect{PopupPoint.X, PopupPoint.Y, PopupPoint.X, PopupPoint.Y};
      monitor = MonitorRectOfPoint(PopupPoint, false);
    }
    // A chevron popup wraps at the monitor's width, a menu scrolls past its height.
    view->SetMonitorRect(monitor);
    TSize nc = window->GetNCSize();
    // Both limits are the monitor size less the border on both sides.
    if (chevronView)
      view->SetWrapLimit(monitor.Width() - 2 * nc.cx);
    else
      view->SetHeightLimit(monitor.Height() - 2 * nc.cy);
    // The first selection, then the size the layout gives.
    if (SelectFirst) view->SetSelected(view->FirstViewerForSelection());
    view->Relayout();
    // Read after Relayout, which gives the window its size.
    int32_t W = window->Width(), H = window->Height();
    // The proposed position: the given point without a parent view, beside
    // the item for a submenu, under (or beside, on a vertical bar) a toolbar item.
    int32_t X, Y;
    if (!ParentView) {
      X = PopupPoint.X;
      Y = PopupPoint.Y;
      // paRight puts the right edge at the point and paCenter centres on it: W 200 at X 500 gives
      // X 300 or 400.
      if (Alignment == paRight) X -= W;
      if (Alignment == paCenter) X -= W / 2;
    } else if (PositionAsSubmenu) {
      // The submenu starts one border-width back and up, so its first line lines up with the item.
      X = parentRect.Right - nc.cx;
      Y = parentRect.Top - nc.cy;
    } else if (chevronView) {
      if (chevronView->Orientation() == vorVertical) {
        X = parentRect.Left - W;
        Y = parentRect.Top;
      } else {
        X = parentRect.Right - W;
        Y = parentRect.Bottom;
      }
    } else if (ParentView->Orientation() == vorVertical) {
      X = parentRect.Left - W;
      Y = parentRect.Top;
    } else {
      // A nonzero SM_MENUDROPALIGNMENT right-aligns the drop-down with the item.
      X = GetSystemMetrics(SM_MENUDROPALIGNMENT) ? parentRect.Right - W : parentRect.Left;
      Y = parentRect.Bottom;
    }
    // Placement keeps the popup on the monitor and picks its slide direction.
    TDKPopupPlacement p;
    p.AsSubmenu = PositionAsSubmenu;
    p.Alignment = Alignment;
    p.Opposite = opposite;
    p.MonitorRect = monitor;
    p.ParentItemRect = parentRect;
    p.NCSizeX = nc.cx;
    p.NCSizeY = nc.cy;
    p.X = X;
    p.Y = Y;
    p.W = W;
    p.H = H;
    p.AnimationDir = 0;
    p.PlaySound = true;
    PlacePopup(ParentView, window, p);
    window->SetAnimationDirection(p.AnimationDir);
    window->SetBounds(p.X, p.Y, p.W, p.H);
    // The parent view learns its open popup; a toolbar repaints the item as dropped down at once,
    // before the popup covers the screen under it.
    if (ParentView) {
      ParentView->SetOpenPopup(ParentViewer, view, window);
      if (ParentView->IsToolbar()) {
        ParentView->SetState(vstDropDownMode, true);
        ParentView->InvalidateViewerRect(ParentViewer);
        // Update paints the dropped-down item now rather than on a later message.
        if (ParentView->Window() && ParentView->Window()->HandleAllocated()) ParentView->Window()->Update();
      }
    }
    // Showing; there is no sound scheme, so no "MenuPopup" sound.
    view->SetState(vstFirstPaint, true);
    window->Show();
    // Screen readers learn that a menu opened and which line is selected.
    RaiseAccessibilityEvent(EVENT_SYSTEM_MENUPOPUPSTART, window->Handle(), OBJID_CLIENT, CHILDID_SELF);
    if (view->Selected()) view->AnnounceFocus();
    return window;
  } catch (...) {
    // On any failure the parent forgets the window if it was registered, the window is freed, and
    // the exception is rethrown.
    if (ParentView && ParentView->OpenViewerWindow() == window) ParentView->SetOpenPopup(nullptr, nullptr, nullptr);
    window->Free();
    throw;
  }
}
