// Dockable windows: their properties, the moves between docked, floating and
// plain-child states, arranging their content and the visibility of floating
// windows.
#include <algorithm>

#include "platform/GdiHolders.h"
#include "platform/Input.h"
#include "platform/SysInfo.h"
#include "rtl/Exception.h"
#include "toolbar/DKCommon.h"
#include "toolbar/DKHook.h"
#include "toolbar/TDKDock.h"
#include "toolbar/TDKFloatingWindow.h"
#include "ui/TApplication.h"

// Keeps each dockable window's place (docked, floating or a plain child of its host form) in step
// with its parent control. SetParent is the single path for a move: the docking setters,
// SetFloating, ToggleDocking and Notification all end in it, and it suspends the docks' layouts,
// hides the window, moves its native window and updates the dock lists before raising the move
// events. Rearrange asks the subclass to arrange its items and, when the window sizes itself,
// either relays out its dock or resizes it. A process-wide list of floating windows feeds a
// message hook that shows, hides, re-owns and re-orders their floating parents as the application
// and host forms change.
RTL_DEFINE_CLASS(TDKCustomDockableWindow, TCustomControl)

namespace {

// Holds the windows whose parent is a floating parent; it is made on the first add and freed when
// the last window leaves, so FloatingWindowList answers null while none float.
TLazyList<TDKCustomDockableWindow> floatingWindows;

// Walks a copy of the list so windows that join or leave the floating list during the calls do not
// disturb the loop.
void DockableWindowsHookProc(THookEventCode Code, HWND Wnd, WPARAM, LPARAM LParam) {
  if (!floatingWindows) return;
  std::vector<TDKCustomDockableWindow*> list(*floatingWindows);
  switch (Code) {
    case hecActivateApp:
      for (TDKCustomDockableWindow* w : list) w->RefreshVisibility();
      break;
    case hecWindowPosChanged: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(LParam);
      // Only a show, hide or frame change of some window can change what a floating window should
      // show.
      if (!wp || !(wp->flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED))) break;
      for (TDKCustomDockableWindow* w : list) {
        if (w->FloatingMode() != fmOnTopOfParentForm || !w->HandleAllocated()) continue;
        TCustomForm* host = HostFormOf(w);
        if (!host || !host->HandleAllocated()) continue;
        // A child form of the main form's client area is a window of its
        // own here, not a descendant of its frame: the frame counts too.
        TCustomForm* frame = MDIFrameOf(host);
        // IsChild(Wnd, host) holds when the host form lies inside the changed window, so a hidden
        // or minimized ancestor of the host is also caught.
        if (host->Handle() == Wnd || IsChild(Wnd, host->Handle()) ||
            (frame && frame != host && frame->HandleAllocated() && frame->Handle() == Wnd))
          w->RefreshVisibility();
      }
      break;
    }
    case hecPreDestroy:
      for (TDKCustomDockableWindow* w : list) {
        TDKFloatingWindowParent* p = w->HostWindow();
        // GetParent of a top-level floating parent answers its owner; owned windows are destroyed
        // with their owner, so the floating parent is handed to the application's window before
        // its owner goes.
        if (p && p->HandleAllocated() && GetParent(p->Handle()) == Wnd && Application)
          SetWindowLongPtr(p->Handle(), GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Application->Handle()));
      }
      break;
    default: break;
  }
}

}  // namespace

const std::vector<TDKCustomDockableWindow*>* FloatingWindowList() { return floatingWindows.get(); }

TCustomForm* HostFormOf(TControl* Control) {
  while (Control) {
    // A floating parent ends the walk with the form it was made for, which can be null once that
    // form has been removed.
    if (auto* f = dynamic_cast<TDKFloatingWindowParent*>(Control)) return f->OwnerForm;
    if (auto* f = dynamic_cast<TCustomForm*>(Control)) return f;
    Control = Control->Parent();
  }
  return nullptr;
}

TDKCustomDockableWindow::TDKCustomDockableWindow(TComponent* AOwner) : TCustomControl(AOwner) {
  ControlStyle() = TControlStyle{csAcceptsControls, csClickEvents, csDoubleClicks, csSetCaption};
  SetColor(clBtnFace);
  // Subscribes to the three hook events that DockableWindowsHookProc handles; the destructor
  // unsubscribes.
  RegisterHookProc(&DockableWindowsHookProc,
                   HookCode(hecActivateApp) | HookCode(hecWindowPosChanged) | HookCode(hecPreDestroy),
                   ComponentState().Contains(csDesigning));
}

TDKCustomDockableWindow::~TDKCustomDockableWindow() {
  ListRemoveAndFreeIfEmpty(floatingWindows, this);
  UnregisterHookProc(&DockableWindowsHookProc);
}

// Leaves the floating list and both docks' lists before inherited destruction, so no dock lays out
// or lists a window that is going away.
void TDKCustomDockableWindow::BeforeDestruction() {
  ListRemoveAndFreeIfEmpty(floatingWindows, this);
  if (currentDock_) {
    currentDock_->UpdateVisibleList(this, true);
    currentDock_->UpdateWindowList(this, false);
  }
  if (lastDock_ && lastDock_ != currentDock_) lastDock_->UpdateWindowList(this, false);
  TCustomControl::BeforeDestruction();
  if (hostWindow_) {
    TDKFloatingWindowParent* host = hostWindow_;
    hostWindow_ = nullptr;
    // The inherited SetParent is called directly, so none of this class's move handling or events
    // run; the floating parent is released to be freed later rather than at once.
    if (Parent() == host) TCustomControl::SetParent(nullptr);
    host->HostedWindow = nullptr;
    host->FreeWhenIdle();
  }
}

void TDKCustomDockableWindow::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // Without the redraw class styles a resize does not invalidate the whole client area.
  Params.ClassStyle &= ~UINT(CS_HREDRAW | CS_VREDRAW);
}

// ---- Properties

void TDKCustomDockableWindow::SetAutoResize(bool v) {
  if (autoResize_ == v) return;
  autoResize_ = v;
  if (v) Rearrange();
}

void TDKCustomDockableWindow::SetBorderStyle(TBorderStyle v) {
  if (borderStyle_ == v) return;
  borderStyle_ = v;
  if (IsDocked()) RefreshFrame();
}

void TDKCustomDockableWindow::SetCloseButton(bool v) {
  if (closeButton_ == v) return;
  closeButton_ = v;
  if (isFloating_) RedrawFloatingFrame(hostWindow_, fpCaption | fpCloseButton);
}

void TDKCustomDockableWindow::SetCloseButtonWhenDocked(bool v) {
  if (closeButtonWhenDocked_ == v) return;
  closeButtonWhenDocked_ = v;
  if (IsDocked()) RefreshFrame();
}

void TDKCustomDockableWindow::SetCurrentDock(TDKDock* v) {
  // Ignored while loading; a null dock makes the window a plain child of its host form, and
  // RequireHostForm throws when there is none.
  if (ComponentState().Contains(csLoading)) return;
  if (v) SetParent(v);
  else SetParent(RequireHostForm());
}

void TDKCustomDockableWindow::SetDefaultDock(TDKDock* v) {
  if (defaultDock_ == v) return;
  if (defaultDock_) defaultDock_->RemoveFreeNotification(this);
  defaultDock_ = v;
  if (v) v->FreeNotification(this);
}

void TDKCustomDockableWindow::SetDockPos(int32_t v) {
  // No equality check here, so every set relays out the current dock.
  dockPos_ = v;
  if (currentDock_) currentDock_->LayoutToolbars();
}

void TDKCustomDockableWindow::SetDockRow(int32_t v) {
  dockRow_ = v;
  if (currentDock_) currentDock_->LayoutToolbars();
}

void TDKCustomDockableWindow::SetDragHandleStyle(TDKDragHandleStyle v) {
  if (dragHandleStyle_ == v) return;
  dragHandleStyle_ = v;
  if (IsDocked()) RefreshFrame();
}

void TDKCustomDockableWindow::SetFloatingMode(TDKFloatingMode v) {
  floatingMode_ = v;
  // ShowingChanged re-evaluates the floating parent's owner, z-order and topmost state for the new
  // mode.
  if (HandleAllocated()) ShowingChanged();
}

void TDKCustomDockableWindow::SetFullSize(bool v) {
  if (fullSize_ == v) return;
  fullSize_ = v;
  if (currentDock_) currentDock_->LayoutToolbars();
}

void TDKCustomDockableWindow::SetResizable(bool v) {
  if (resizable_ == v) return;
  resizable_ = v;
  if (isFloating_ && hostWindow_ && hostWindow_->HandleAllocated()) hostWindow_->RecreateWnd();
}

void TDKCustomDockableWindow::SetShowCaption(bool v) {
  if (showCaption_ == v) return;
  showCaption_ = v;
  if (isFloating_ && hostWindow_) {
    // SWP_FRAMECHANGED makes the system recompute the floating parent's non-client area, so the
    // caption appears or goes.
    if (hostWindow_->HandleAllocated())
      SetWindowPos(hostWindow_->Handle(), nullptr, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Rearrange();
  }
}

void TDKCustomDockableWindow::SetStretch(bool v) {
  if (stretch_ == v) return;
  stretch_ = v;
  if (currentDock_) currentDock_->LayoutToolbars();
}

void TDKCustomDockableWindow::SetUseLastDock(bool v) {
  // Turning it on takes the current dock (null when not docked) as the last dock; turning it off
  // clears it.
  useLastDock_ = v;
  SetLastDock(v ? currentDock_ : nullptr);
}

void TDKCustomDockableWindow::SetLastDock(TDKDock* v) {
  // While docked with UseLastDock on, the last dock is always the current dock, whatever is
  // passed.
  if (useLastDock_ && currentDock_) v = currentDock_;
  if (lastDock_ == v) return;
  // A dock's window list holds both its docked windows and those that remember it, so the old last
  // dock keeps the window only while it is still the parent.
  if (lastDock_ && lastDock_ != Parent()) lastDock_->UpdateWindowList(this, false);
  if (lastDock_) lastDock_->RemoveFreeNotification(this);
  lastDock_ = v;
  if (v) {
    // Any non-null last dock turns UseLastDock on again.
    useLastDock_ = true;
    v->FreeNotification(this);
    v->UpdateWindowList(this, true);
  }
}

TCustomForm* TDKCustomDockableWindow::RequireHostForm() {
  TCustomForm* f = HostFormOf(this);
  if (!f) throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  return f;
}

// ---- Re-parenting

void TDKCustomDockableWindow::SetParent(TWinControl* AParent) {
  auto* newDock = dynamic_cast<TDKDock*>(AParent);
  bool newFloating = dynamic_cast<TDKFloatingWindowParent*>(AParent) != nullptr;
  TWinControl* oldParent = Parent();
  // The same parent: only the dock facts change.
  if (AParent == oldParent) {
    currentDock_ = newDock;
    isFloating_ = newFloating;
    TrackFloatingList();
    return;
  }
  // During destruction no change or recreate events are raised.
  const bool destroying = ComponentState().Contains(csDestroying);
  // The handlers hear of the change first.
  if (!destroying && AParent) {
    if (OnDockChanging) OnDockChanging(this, newFloating, newDock);
    if (OnRecreating) OnRecreating(this);
  }
  // The layouts and notifications wait until the move is done.
  auto* oldDock = dynamic_cast<TDKDock*>(oldParent);
  // hideLock_ makes ShouldShow false so the floating window hides during the move; moveNotifyLock_
  // holds back OnMove; BoundsUpdateDepth stops BoundsSizeChanged and the design-time row and pos
  // capture in SetBounds.
  ++hideLock_;
  ++moveNotifyLock_;
  RefreshVisibility();
  if (oldDock) oldDock->SuspendLayout();
  if (newDock) newDock->SuspendLayout();
  ++BoundsUpdateDepth;
  // Releases the locks in reverse order; it runs after both a completed and a failed move, and its
  // UnlockArrange pairs with the LockArrange below and may run the pending Rearrange.
  auto undo = [&]() {
    // A failed move lets the layouts and notifications go again.
    UnlockArrange();
    --BoundsUpdateDepth;
    if (newDock) newDock->ResumeLayout();
    if (oldDock) oldDock->ResumeLayout();
    --moveNotifyLock_;
    --hideLock_;
    RefreshVisibility();
  };
  // The window hides while it moves.
  if (AParent) DockChangingHidden(newFloating, newDock);
  LockArrange();
  // Any shrinking the old dock applied no longer holds on the new parent.
  shrunkLength_ = 0;
  try {
    // The old dock lets the window go.
    if (oldDock) {
      // The old dock keeps the window in its window list when it is the remembered last dock, so
      // ToggleDocking can return there.
      if (!(useLastDock_ && oldDock == lastDock_)) oldDock->UpdateWindowList(this, false);
      oldDock->UpdateVisibleList(this, true);
    }
    // The framework gives the window a new native window under its new
    // parent; its children follow.
    try {
      // With an existing handle and a new parent, csDocking is set around the inherited call and
      // the native window is then reparented and moved in place; if the new parent has no handle
      // yet, the window's handle is destroyed instead.
      bool keep = AParent != nullptr && HandleAllocated();
      if (keep) ControlState().Include(csDocking);
      try {
        TCustomControl::SetParent(AParent);
      } catch (...) {
        ControlState().Exclude(csDocking);
        throw;
      }
      ControlState().Exclude(csDocking);
      currentDock_ = newDock;
      isFloating_ = newFloating;
      if (keep) {
        if (AParent->HandleAllocated()) {
          ::SetParent(Handle(), AParent->Handle());
          SetWindowPos(Handle(), nullptr, Left(), Top(), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
          UpdateShowing();
        } else {
          DestroyHandle();
        }
      }
      // The docked frame differs from the floating and plain frames, so the non-client area is
      // recomputed.
      if (HandleAllocated())
        SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      // -1 marks a window that the new dock has not laid out yet.
      layoutRow_ = -1;
    } catch (...) {
      // On failure the facts are read back from whatever parent the framework left in place.
      currentDock_ = dynamic_cast<TDKDock*>(Parent());
      isFloating_ = dynamic_cast<TDKFloatingWindowParent*>(Parent()) != nullptr;
      throw;
    }
    // A window that leaves a floating frame takes it down (unless dragged live).
    if (!liveDragging_) {
      if (auto* oldFloat = dynamic_cast<TDKFloatingWindowParent*>(oldParent)) {
        if (hostWindow_ == oldFloat) hostWindow_ = nullptr;
        oldFloat->HostedWindow = nullptr;
        oldFloat->FreeWhenIdle();
      }
    }
    // The new dock takes the window into its lists.
    if (newDock) {
      // With UseLastDock (outside a live drag) SetLastDock adds the window to the dock's window
      // list and it joins the visible list here.
      if (!useLastDock_ || liveDragging_) {
        newDock->UpdateWindowList(this, true);
      } else {
        SetLastDock(newDock);
        newDock->UpdateVisibleList(this, false);
      }
    }
    // The floating list and the arrangement follow the new place.
    TrackFloatingList();
    Rearrange();
  } catch (...) {
    undo();
    throw;
  }
  undo();
  // The move is announced.
  if (Parent()) NotifyMoved();
  if (!destroying && AParent) {
    if (OnRecreated) OnRecreated(this);
    if (OnDockChanged) OnDockChanged(this);
  }
}

void TDKCustomDockableWindow::TrackFloatingList() {
  if (dynamic_cast<TDKFloatingWindowParent*>(Parent())) {
    ListAddOnce(floatingWindows, this);
    // The floating parent keeps its size and is placed at FloatingPos.
    if (TWinControl* p = Parent()) p->SetBounds(floatingPos_.X, floatingPos_.Y, p->Width(), p->Height());
  } else {
    ListRemoveAndFreeIfEmpty(floatingWindows, this);
  }
}

TDKFloatingWindowParent* TDKCustomDockableWindow::MakeFloatParent() {
  return new TDKFloatingWindowParent(nullptr);
}

void TDKCustomDockableWindow::SetFloating(bool Floating) {
  if (Floating == isFloating_) return;
  // Docking off, or any change in design mode, makes the window a plain child of its host form.
  if (!Floating || ComponentState().Contains(csDesigning)) {
    SetParent(RequireHostForm());
    return;
  }
  TCustomForm* host = RequireHostForm();
  // An existing floating parent is reused only when it was made for the same host form; otherwise
  // it is released and a new one built.
  if (!(hostWindow_ && hostWindowForm_ == host)) {
    if (hostWindow_) DestroyHostWindow();
    TDKFloatingWindowParent* p = MakeFloatParent();
    try {
      p->OwnerForm = host;
      p->HostedWindow = this;
      char name[64];
      // The parent's address keeps the component name unique among floating parents.
      std::snprintf(name, sizeof name, "NBFloatingWindowParent_%.8x", unsigned(reinterpret_cast<uintptr_t>(p)));
      p->SetName(name);
      p->SetCaption(Caption());
      p->SetBorderStyle(bsToolWindow);
      // The floating parent's outer size is the window's client size with the floating frame
      // added.
      TSize outer = AddFloatingFrame(TSize{ClientWidth(), ClientHeight()});
      p->SetBounds(floatingPos_.X, floatingPos_.Y, outer.cx, outer.cy);
      p->SetShowHint(true);
      p->SetVisible(true);
    } catch (...) {
      p->Free();
      throw;
    }
    hostWindow_ = p;
    hostWindowForm_ = host;
  }
  // Lets Notification release the floating parent when the host form is removed.
  host->FreeNotification(this);
  SetParent(hostWindow_);
  // Through SetBounds' floating branch this sizes the floating parent around the window and puts
  // the window at 0,0.
  SetBounds(0, 0, Width(), Height());
}

void TDKCustomDockableWindow::DestroyHostWindow() {
  TDKFloatingWindowParent* h = hostWindow_;
  hostWindow_ = nullptr;
  hostWindowForm_ = nullptr;
  if (!h) return;
  h->HostedWindow = nullptr;
  h->FreeWhenIdle();
}

// ---- Arranging

void TDKCustomDockableWindow::Rearrange() {
  // The arrangement waits while locked, loading or parentless; arrangePending_ lets UnlockArrange
  // or a later call run it.
  if (arrangeLock_ > 0 || ComponentState().Contains(csLoading) || !Parent()) {
    arrangePending_ = true;
    return;
  }
  arrangePending_ = false;
  TSize size{0, 0};
  ArrangeItems(true, DockTypeOf(currentDock_, isFloating_), isFloating_, currentDock_, size);
  // ArrangeItems reports the content size; it is applied only when AutoResize is on and the window
  // is docked or floating.
  if (SizesItself()) ResizeToContent(size);
}

void TDKCustomDockableWindow::ResizeToContent(TSize Size) {
  // A docked window's size comes from its dock's layout, so the content size is not applied
  // directly.
  if (currentDock_) {
    if (BoundsUpdateDepth == 0 || true) currentDock_->LayoutToolbars();
    return;
  }
  TSize nc = GetDockedNCAreaSize();
  // Example: content 120x22 with a non-client size of 6x4 gives 126x26; a plain child anchored
  // both left and right keeps its width instead.
  int32_t w = Size.cx + nc.cx, h = Size.cy + nc.cy;
  if (!isFloating_) {
    if (Anchors().Contains(akLeft) && Anchors().Contains(akRight)) w = Width();
    if (Anchors().Contains(akTop) && Anchors().Contains(akBottom)) h = Height();
  }
  // BoundsUpdateDepth keeps SetBounds from treating this internal resize as a size change from
  // outside.
  ++BoundsUpdateDepth;
  try {
    SetBounds(Left(), Top(), w, h);
  } catch (...) {
    --BoundsUpdateDepth;
    throw;
  }
  --BoundsUpdateDepth;
}

void TDKCustomDockableWindow::UnlockArrange() {
  if (arrangeLock_ > 0 && --arrangeLock_ == 0 && arrangePending_) Rearrange();
}

void TDKCustomDockableWindow::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // BoundsSizeChanged hears only of size changes made from outside, not those made while
  // BoundsUpdateDepth is raised.
  if (BoundsUpdateDepth == 0 && (AWidth != Width() || AHeight != Height())) BoundsSizeChanged(AWidth, AHeight);
  // While loading the bounds read are kept as they are until Loaded.
  if (isFloating_ && !ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading)) {
    if (TWinControl* p = Parent()) {
      TSize outer = AddFloatingFrame(TSize{AWidth, AHeight});
      p->SetBounds(p->Left(), p->Top(), outer.cx, outer.cy);
    }
    TCustomControl::SetBounds(0, 0, AWidth, AHeight);
    return;
  }
  // In design mode moving a docked window only records a row and pos and relays out. Example: on a
  // top dock ATop 30 and AHeight 22 give the offset 41, whose row becomes DockRow, and ALeft
  // becomes DockPos.
  if (ComponentState().Contains(csDesigning) && currentDock_ && BoundsUpdateDepth == 0) {
    bool vertical = currentDock_->IsVertical();
    dockRow_ = currentDock_->RowAtOffset(vertical ? ALeft + AWidth / 2 : ATop + AHeight / 2);
    dockPos_ = vertical ? ATop : ALeft;
    currentDock_->LayoutToolbars();
    return;
  }
  TCustomControl::SetBounds(ALeft, ATop, AWidth, AHeight);
}

// ---- Other operations

void TDKCustomDockableWindow::RequestClose() {
  bool canClose = true;
  // OnCloseQuery can veto the close; OnClose runs only after the window is hidden.
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  if (!canClose) return;
  Hide();
  if (OnClose) OnClose(this);
}

void TDKCustomDockableWindow::ToggleDocking() {
  if (IsDocked()) {
    // Undocking by double click needs DblClickUndock and a dock mode that allows floating;
    // KeepOnScreen then pulls the new floating parent onto a monitor if it lies wholly off.
    if (dblClickUndock_ && dockMode_ == dmCanFloat) {
      SetFloating(true);
      KeepOnScreen(true);
    }
  } else if (isFloating_) {
    // A floating window returns to its last dock at its remembered row and pos; only without one
    // does it go to the default dock at row 0 with the pos given here.
    if (lastDock_) {
      SetParent(lastDock_);
    } else if (defaultDock_) {
      dockRow_ = 0;
      dockPos_ = -8;
      SetParent(defaultDock_);
    }
  }
}

bool TDKCustomDockableWindow::DragAllowed() {
  // A floating window can always be dragged; a docked one only when its dock allows dragging.
  return (currentDock_ && currentDock_->AllowDrag()) || isFloating_;
}

void TDKCustomDockableWindow::KeepOnScreen(bool OnlyIfOff) {
  if (!isFloating_ || !Parent()) return;
  TWinControl* p = Parent();
  TRect r = p->BoundsRect();
  TRect m = MonitorRectOfRect(r, true);
  TRect inter;
  // With OnlyIfOff any overlap with the monitor leaves the window where it is.
  if (OnlyIfOff && IntersectRect(&inter, &r, &m)) return;
  int32_t w = r.Width(), h = r.Height();
  // Example: a 200-wide window at left 1850 on a monitor ending at 1920 moves to left 1720; the
  // later left clamp wins when the window is wider than the monitor.
  if (r.Right > m.Right) r.Left = m.Right - w;
  if (r.Bottom > m.Bottom) r.Top = m.Bottom - h;
  if (r.Left < m.Left) r.Left = m.Left;
  if (r.Top < m.Top) r.Top = m.Top;
  floatingPos_ = TPoint{r.Left, r.Top};
  p->SetBounds(r.Left, r.Top, w, h);
}

void TDKCustomDockableWindow::PlaceFloating(const TRect& R) {
  // FloatingPos is kept even while not floating, so the next float starts there.
  floatingPos_ = TPoint{R.Left, R.Top};
  if (isFloating_ && Parent()) Parent()->SetBounds(R.Left, R.Top, Parent()->Width(), Parent()->Height());
}

void TDKCustomDockableWindow::NotifyMoved() {
  if (ComponentState().Contains(csLoading) || moveNotifyLock_ > 0) return;
  if (OnMove) OnMove(this);
}

bool TDKCustomDockableWindow::AcceptsDock(TDKDock* Dock) {
  // Example: DockableTo holding only the left and right bits refuses a top dock, whose bit is 1.
  return (dockableTo_ & DockableBit(Dock->Position())) != 0;
}

void TDKCustomDockableWindow::PointBlocksDrag(TPoint ClientPoint, bool& Blocked) {
  // Blocked is only ever set to true, so the caller starts it at false; any visible child under
  // the point blocks a drag unless ChildIsDragArea claims it.
  for (int32_t i = 0; i < ControlCount(); ++i) {
    TControl* c = Controls(i);
    if (!c->Visible()) continue;
    TRect r = c->BoundsRect();
    if (PtInRect(&r, ClientPoint) && !ChildIsDragArea(c)) {
      Blocked = true;
      return;
    }
  }
}

void TDKCustomDockableWindow::DockChangingHidden(bool Floating, TDKDock* Dock) {
  if (!ComponentState().Contains(csDestroying) && OnDockChangingHidden) OnDockChangingHidden(this, Floating, Dock);
}

void TDKCustomDockableWindow::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == defaultDock_) defaultDock_ = nullptr;
  if (AComponent == lastDock_) lastDock_ = nullptr;
  if (AComponent == currentDock_) currentDock_ = nullptr;
  // When the host form goes: a floating parent not in use is released; a topmost-of-all one loses
  // its owner form but stays; otherwise the window leaves its parent.
  if (hostWindow_ && AComponent == hostWindowForm_) {
    hostWindowForm_ = nullptr;
    if (Parent() != hostWindow_) {
      DestroyHostWindow();
    } else if (floatingMode_ == fmOnTopOfAllForms) {
      hostWindow_->OwnerForm = nullptr;
    } else {
      hostWindow_->OwnerForm = nullptr;
      SetParent(nullptr);
    }
  }
  if (AComponent == hostWindow_) {
    hostWindow_ = nullptr;
    hostWindowForm_ = nullptr;
  }
}

void TDKCustomDockableWindow::Loaded() {
  TCustomControl::Loaded();
  bool runTime = savedAtRunTime_;
  // Reset so the next load starts without the flag.
  savedAtRunTime_ = false;
  // A stream without SavedAtRunTime kept a floating window's Left and Top relative to its owner
  // form's client area, so they are converted to screen coordinates and forced onto a monitor.
  if (!runTime && !ComponentState().Contains(csDesigning)) {
    if (auto* fp = dynamic_cast<TDKFloatingWindowParent*>(Parent()); fp && fp->OwnerForm) {
      TPoint p = fp->OwnerForm->ClientToScreen(TPoint{Left(), Top()});
      PlaceFloating(Bounds(p.X, p.Y, Width(), Height()));
      KeepOnScreen(false);
    }
  }
  // Resizes the floating parent around the loaded size, which SetBounds held back while loading.
  if (isFloating_ && !ComponentState().Contains(csDesigning)) SetBounds(0, 0, Width(), Height());
  Rearrange();
}

// ---- Visibility of floating windows

bool TDKCustomDockableWindow::ShouldShow() {
  // Nothing hidden by its own showing state or during a move shows; docked, plain and design-time
  // windows follow Showing alone.
  if (!Showing() || hideLock_ > 0) return false;
  if (!isFloating_ || ComponentState().Contains(csDesigning)) return true;
  // Over the parent form, the floating window hides when the host or its main frame lacks a
  // handle, is hidden or is minimized, or when the application is minimized.
  if (floatingMode_ == fmOnTopOfParentForm) {
    TCustomForm* host = hostWindow_ ? hostWindow_->OwnerForm : nullptr;
    TCustomForm* frame = MDIFrameOf(host);
    if (!host || !host->HandleAllocated() || !frame || !frame->HandleAllocated()) return false;
    if (Application && IsIconic(Application->Handle())) return false;
    if (!host->Visible() || IsIconic(host->Handle())) return false;
    if (frame != host && (!frame->Visible() || IsIconic(frame->Handle()))) return false;
  }
  if (hideWhenInactive_ && !AppHasActiveWindow()) return false;
  return true;
}

void TDKCustomDockableWindow::RefreshVisibility() {
  // A floating window that stays visible while the application is inactive gets an inactive
  // caption instead.
  SetCaptionInactive(isFloating_ && !hideWhenInactive_ && !AppHasActiveWindow());
  if (!HandleAllocated() || !isFloating_) return;
  ShowingChanged();
}

namespace {

bool OwnerChainHolds(HWND Wnd, HWND Owner) {
  for (HWND o = GetWindow(Wnd, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
    if (o == Owner) return true;
  return false;
}

bool OwnerChainHasNonTopmost(HWND Wnd) {
  for (HWND o = GetWindow(Wnd, GW_OWNER); o; o = GetWindow(o, GW_OWNER))
    if (!(GetWindowLong(o, GWL_EXSTYLE) & WS_EX_TOPMOST)) return true;
  return false;
}

// The first window above Form that Form does not own (a topmost Floater
// also passes over windows owned by a non-topmost one), or none.
HWND FirstForeignWindowAbove(HWND Form, HWND Floater) {
  bool topmost = (GetWindowLong(Floater, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  for (HWND w = GetWindow(Form, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV)) {
    // Windows owned by the form, and the floater itself, are passed over; the loop climbs the
    // z-order with GW_HWNDPREV.
    if (w == Floater || OwnerChainHolds(w, Form)) continue;
    if (topmost && OwnerChainHasNonTopmost(w)) continue;
    return w;
  }
  return nullptr;
}

}  // namespace

void TDKCustomDockableWindow::ShowingChanged() {
  if (!isFloating_ || !hostWindow_) return;
  bool show = ShouldShow();
  if (show && hostWindow_->HandleAllocated() && !IsWindowVisible(hostWindow_->Handle())) {
    // About to show: owned by the application's window, or by the host form
    // and just above it and the windows it owns.
    HWND ph = hostWindow_->Handle();
    // A topmost-of-all floating window is owned by the application's window.
    if (floatingMode_ == fmOnTopOfAllForms) {
      if (Application && GetWindow(ph, GW_OWNER) != Application->Handle())
        SetWindowLongPtr(ph, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(Application->Handle()));
    } else if (TCustomForm* host = MDIFrameOf(hostWindow_->OwnerForm); host && host->HandleAllocated()) {
      HWND frame = host->Handle();
      if (GetWindow(ph, GW_OWNER) != frame) SetWindowLongPtr(ph, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(frame));
      // SetWindowPos puts the floater just below the first foreign window, which is just above the
      // form and the windows it owns; with none it goes to the top.
      HWND above = FirstForeignWindowAbove(frame, ph);
      SetWindowPos(ph, above ? above : HWND_TOP, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
  }
  SyncTopmost();
  // The floating parent's showing handling reads ShowWanted to show or hide itself.
  hostWindow_->ShowWanted = show;
  TMessage m{CM_SHOWINGCHANGED, 0, 0, 0};
  hostWindow_->Dispatch(m);
}

void TDKCustomDockableWindow::SyncTopmost() {
  if (!hostWindow_ || !hostWindow_->HandleAllocated()) return;
  HWND h = hostWindow_->Handle();
  bool want = false;
  if (floatingMode_ == fmOnTopOfAllForms) {
    // A topmost-of-all window is topmost only while enabled; otherwise it copies its owner's
    // topmost state.
    want = Enabled();
  } else if (HWND owner = GetParent(h)) {
    want = (GetWindowLong(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  }
  bool is = (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
  if (want != is)
    SetWindowPos(h, want ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void TDKCustomDockableWindow::SetCaptionInactive(bool Inactive) {
  // Design mode always shows an active caption.
  if (ComponentState().Contains(csDesigning)) Inactive = false;
  if (captionInactive_ == Inactive) return;
  captionInactive_ = Inactive;
  if (hostWindow_) RedrawFloatingFrame(hostWindow_, fpBorder | fpCaption | fpCloseButton);
}

void TDKCustomDockableWindow::RefreshFrame() {
  if (!HandleAllocated()) return;
  SetWindowPos(Handle(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  if (currentDock_) currentDock_->LayoutToolbars();
}

void TDKCustomDockableWindow::RepaintFrame() {
  if (HandleAllocated()) RedrawWindow(Handle(), nullptr, RDW_FRAME | RDW_INVALIDATE);
}

void TDKCustomDockableWindow::RepaintNow() {
  if (!HandleAllocated()) return;
  HWND h = Handle();
  TRect cr;
  GetClientRect(h, cr);
  TRect upd;
  // When the whole client area is already due for painting, an invalidation that includes the
  // frame does the same work.
  if (GetUpdateRect(h, &upd, false) && EqualRect(&upd, &cr)) {
    // Everything is to be painted anyway: the frame joins it.
    RedrawWindow(h, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
    return;
  }
  {
    TWindowDC dc = TWindowDC::Client(h);
    // At least 1x1, so an empty client area still gets a bitmap; erase and paint draw into the
    // memory DC passed in WPARAM and the result is copied in one blit.
    TOwnedGdiObject<HBITMAP> bmp(
        CreateCompatibleBitmap(dc, std::max(1, cr.Width()), std::max(1, cr.Height())));
    TMemoryDC mem(dc);
    SelectObject(mem, bmp.get());
    SendMessage(h, WM_NCPAINT, 0, 0);
    SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.Handle()), 0);
    SendMessage(h, WM_PAINT, reinterpret_cast<WPARAM>(mem.Handle()), 0);
    BitBlt(dc, 0, 0, cr.Width(), cr.Height(), mem, 0, 0, SRCCOPY);
  }
  // The client area was just painted, so the pending paint is dropped.
  ValidateRect(h, nullptr);
}

// ---- Mouse

void TDKCustomDockableWindow::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  // Only the left button starts a drag or a double-click toggle, and only where DragAllowed holds
  // and no child blocks the point.
  if (Button != mbLeft || !DragAllowed()) return;
  bool blocked = false;
  PointBlocksDrag(TPoint{X, Y}, blocked);
  if (blocked) return;
  if (Shift.Contains(ssDouble)) ToggleDocking();
  else TrackDrag(X, Y);
  // The framework's button-up handling runs with a point outside, so no
  // click follows the drag.
  TMessage up{WM_LBUTTONUP, 0, MAKELPARAM(uint16_t(-1), uint16_t(-1)), 0};
  // Skipped once the window is being destroyed, since the toggle or drag may have started that.
  if (!ComponentState().Contains(csDestroying)) TCustomControl::Dispatch(up);
}
