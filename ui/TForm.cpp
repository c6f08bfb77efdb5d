/*
 * The program's top-level window. Its frame style comes from the border style, border icons and
 * stay-on-top setting, and it is centred once on its first showing. Showing runs through
 * CMShowingChanged: OnCreate fires once, then OnShow, then the window is placed and shown. Closing
 * asks OnCloseQuery and then OnClose, whose action hides, minimises, frees (a posted CM_RELEASE
 * that Dispatch turns into Free) or ends the program for the main form. activeControl_ is the
 * control to refocus when the form is activated, and focusedControl_ is the one that has focus;
 * SetFocusedControl and DefocusControl keep both up to date.
 */
#include "ui/TForm.h"

#include <algorithm>

#include "rtl/Exception.h"
#include "ui/TApplication.h"
#include "ui/TScreen.h"

RTL_DEFINE_CLASS(TCustomForm, TWinControl,
                 Published("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle),
                 Published("BorderIcons", &TCustomForm::BorderIcons, &TCustomForm::SetBorderIcons),
                 Published("Position", &TCustomForm::Position, &TCustomForm::SetPosition),
                 Published("FormStyle", &TCustomForm::FormStyle, &TCustomForm::SetFormStyle),
                 Published("WindowState", &TCustomForm::WindowState, &TCustomForm::SetWindowState),
                 Published("KeyPreview", &TCustomForm::KeyPreview, &TCustomForm::SetKeyPreview),
                 Published("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth),
                 Published("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight))
RTL_DEFINE_CLASS(TForm, TCustomForm)

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner) {
  InitControls();
  // fsCreating is set only while the constructor's own steps run and is cleared at its end.
  formState_.Include(fsCreating);
  controlStyle_.Include(csAcceptsControls);
  // A form starts hidden; Show or ShowModal makes it appear.
  SetVisible(false);
  SetParentFont(false);
  // These are outer bounds, frame included; ClientRect subtracts the frame from them.
  SetBounds(0, 0, 320, 240);
  canvas_ = new TControlCanvas();
  canvas_->SetControl(this);
  // BeforeDestruction takes the form off the screen's list again.
  Screen->AddForm(this);
  formState_.Exclude(fsCreating);
}

TCustomForm::~TCustomForm() { delete canvas_; }

TCanvas* TCustomForm::Canvas() const { return canvas_; }

void TCustomForm::BeforeDestruction() {
  Destroying();
  // created_ is set only by DoCreate, so a form that was never shown gets no OnDestroy.
  if (created_ && OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // A failing OnDestroy is reported; the form is freed all the same.
      if (Application) Application->HandleException(this);
    }
  }
  if (Application) Application->FormDestroyed(this);
  if (Screen) Screen->RemoveForm(this);
  inherited::BeforeDestruction();
}

void TCustomForm::DoCreate() {
  // created_ makes OnCreate fire on the first showing only, however often the form is shown again.
  if (created_) return;
  created_ = true;
  if (OnCreate) OnCreate(this);
}

// ---- Window

DWORD TCustomForm::FrameStyle(DWORD* exStyle) const {
  // Builds the window style and the extended style together so that ClientRect, before a window
  // exists, measures the same frame CreateParams later asks for.
  DWORD s = 0, ex = 0;
  DWORD icons = 0;
  // The minimise and maximise boxes need the system menu; without biSystemMenu no icon bit is set
  // at all.
  if (borderIcons_.Contains(biSystemMenu)) {
    icons |= WS_SYSMENU;
    if (borderIcons_.Contains(biMinimize)) icons |= WS_MINIMIZEBOX;
    if (borderIcons_.Contains(biMaximize)) icons |= WS_MAXIMIZEBOX;
  }
  switch (borderStyle_) {
    case bsNone: s = WS_POPUP; break;
    case bsSingle: s = WS_CAPTION | icons; break;
    case bsSizeable: s = WS_CAPTION | WS_THICKFRAME | icons; break;
    case bsDialog:
      // Dialog and tool-window frames keep only the system menu, so biMinimize and biMaximize have
      // no effect on them.
      s = WS_POPUP | WS_CAPTION | (icons & WS_SYSMENU);
      ex = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE;
      break;
    case bsToolWindow:
      s = WS_CAPTION | (icons & WS_SYSMENU);
      ex = WS_EX_TOOLWINDOW;
      break;
    case bsSizeToolWin:
      s = WS_CAPTION | WS_THICKFRAME | (icons & WS_SYSMENU);
      ex = WS_EX_TOOLWINDOW;
      break;
  }
  if (formStyle_ == fsStayOnTop) ex |= WS_EX_TOPMOST;
  if (exStyle) *exStyle = ex;
  return s | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
}

void TCustomForm::CreateParams(TCreateParams& Params) {
  TWinControl::CreateParams(Params);
  Params.Style = FrameStyle(&Params.ExStyle);
  if (!Enabled()) Params.Style |= WS_DISABLED;
  // Any form other than the main form is owned by the main form's window once that window exists;
  // the main form itself has no parent.
  Params.WndParent = nullptr;
  if (Application && Application->MainForm() && Application->MainForm() != this &&
      Application->MainForm()->HandleAllocated())
    Params.WndParent = Application->MainForm()->Handle();
}

void TCustomForm::CreateWnd() {
  TWinControl::CreateWnd();
  // The client size asked for before the window existed stays the client size.
  Realign();
}

TRect TCustomForm::ClientRect() {
  // Before a window exists, the client area is derived from width_ and height_. For example, if
  // the frame takes 16 pixels across, a 320-wide form has a 304-wide client. The result is never
  // negative.
  if (HandleAllocated()) return TWinControl::ClientRect();
  DWORD ex = 0;
  DWORD s = FrameStyle(&ex);
  TRect frame = Rect(0, 0, 0, 0);
  AdjustWindowRectEx(frame, s, false, ex);
  return Rect(0, 0, std::max(0, width_ - frame.Width()), std::max(0, height_ - frame.Height()));
}

void TCustomForm::SetClientSize(int32_t w, int32_t h) { TWinControl::SetClientSize(w, h); }

void TCustomForm::SetBorderStyle(TFormBorderStyle v) {
  if (borderStyle_ == v) return;
  // The client size is read under the old frame so that, without a window, SetClientSize can
  // resize the outer bounds to keep it; with a window, CreateWnd's Realign keeps it instead.
  TRect c = ClientRect();
  borderStyle_ = v;
  if (HandleAllocated()) RecreateWnd();
  else SetClientSize(c.Width(), c.Height());
}

void TCustomForm::SetBorderIcons(TBorderIcons v) {
  if (borderIcons_ == v) return;
  borderIcons_ = v;
  if (HandleAllocated()) RecreateWnd();
}

void TCustomForm::SetFormStyle(TFormStyle v) {
  if (formStyle_ == v) return;
  formStyle_ = v;
  // Stay-on-top is switched on the existing window, so the window does not have to be made again.
  if (HandleAllocated())
    SetWindowPos(Handle(), v == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

TWindowState TCustomForm::WindowState() {
  // With a window, the state is read from the window itself, because the user can change it from
  // the frame; windowState_ only records what was last asked for or seen.
  if (HandleAllocated()) {
    if (IsZoomed(Handle())) return wsMaximized;
    if (IsIconic(Handle())) return wsMinimized;
    return wsNormal;
  }
  return windowState_;
}

void TCustomForm::SetWindowState(TWindowState v) {
  windowState_ = v;
  // When the form is not showing, only windowState_ changes, and CMShowingChanged applies it when
  // the form is shown.
  if (HandleAllocated() && Showing())
    ShowWindow(Handle(), v == wsMaximized ? SW_SHOWMAXIMIZED : v == wsMinimized ? SW_MINIMIZE : SW_RESTORE);
}

void TCustomForm::PlaceOnScreen() {
  // placed_ makes placement happen once, on the first showing; positions outside the listed cases
  // leave the bounds as they are.
  if (placed_) return;
  placed_ = true;
  TRect area = Screen->WorkAreaRect();
  TCustomForm* center = nullptr;
  switch (position_) {
    case poScreenCenter:
    case poDesktopCenter:
      break;
    case poMainFormCenter:
      center = Application ? Application->MainForm() : nullptr;
      break;
    case poOwnerFormCenter:
      center = dynamic_cast<TCustomForm*>(Owner());
      if (!center && Application) center = Application->MainForm();
      break;
    default:
      return;
  }
  // The form centres on the screen's work area when it has no other form to centre on, when that
  // form is itself, or when that form is hidden.
  if (center == this || (center && !center->Visible())) center = nullptr;
  TRect r = center ? center->BoundsRect() : area;
  // For example, a work area 1920 wide and a form 400 wide give l = (1920 - 400) / 2 = 760.
  int32_t l = r.Left + (r.Width() - width_) / 2;
  int32_t t = r.Top + (r.Height() - height_) / 2;
  // Keep the title bar on the screen.
  l = std::max(area.Left, std::min(l, area.Right - width_));
  // The min is applied first and the max last, so a form taller than the work area keeps its top
  // at area.Top rather than going above it.
  t = std::max(area.Top, std::min(t, area.Bottom - height_));
  SetBounds(l, t, width_, height_);
}

// ---- Showing and closing

void TCustomForm::Show() {
  SetVisible(true);
  BringToFront();
}

void TCustomForm::DoShow() {
  if (OnShow) OnShow(this);
}

void TCustomForm::DoHide() {
  if (OnHide) OnHide(this);
}

void TCustomForm::CMShowingChanged(TMessage& Message) {
  // A window made again for a new frame shows again without the events.
  if (controlState_.Contains(csRecreating)) {
    if (Showing()) ShowWindow(Handle(), windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    return;
  }
  if (Showing()) {
    DoCreate();
    // fsShowing is set only while OnShow runs, and it is cleared even when OnShow throws.
    formState_.Include(fsShowing);
    try {
      DoShow();
    } catch (...) {
      formState_.Exclude(fsShowing);
      throw;
    }
    formState_.Exclude(fsShowing);
    // Placement comes after OnShow, so a size set in OnShow is the one that gets centred.
    PlaceOnScreen();
    ShowWindow(Handle(), windowState_ == wsMaximized ? SW_SHOWMAXIMIZED : SW_SHOW);
    formState_.Include(fsVisible);
  } else {
    DoHide();
    if (HandleAllocated()) ShowWindow(Handle(), SW_HIDE);
    formState_.Exclude(fsVisible);
  }
}

TModalResult TCustomForm::ShowModal() {
  // A form that is already visible, disabled or modal cannot be shown modally.
  if (Visible() || !Enabled() || formState_.Contains(fsModal))
    throw EInvalidOperation("Cannot make a visible window modal");
  // Any control still holding the mouse capture is told to cancel it, so that it does not keep
  // receiving mouse input while the modal window runs.
  if (GetCapture()) SendMessage(GetCapture(), WM_CANCELMODE, 0, 0);
  ReleaseCapture();
  if (Application) Application->CancelHint();
  formState_.Include(fsModal);
  HWND prevActive = GetActiveWindow();
  // While it shows, the modal window belongs to the window it was opened
  // from (the full-screen window, another dialog): the window system keeps
  // it above that window and gives the activation back to it, and a click on
  // that waiting window brings this one forward.
  HWND self = Handle();
  // The previous owner is saved so that restore can put it back after the window has been reowned
  // to its opener.
  const intptr_t ownerBefore = GetWindowLongPtr(self, GWL_HWNDPARENT);
  HWND opener = prevActive ? GetAncestor(prevActive, GA_ROOT) : nullptr;
  if (opener && opener != self) SetWindowLongPtr(self, GWL_HWNDPARENT, reinterpret_cast<intptr_t>(opener));
  // Every other window of the program waits.
  std::vector<HWND> disabled;
  // Only forms that are visible and enabled are disabled, and only these are recorded, so restore
  // does not enable a form that was already disabled.
  for (int32_t i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* f = Screen->Forms(i);
    if (f != this && f->HandleAllocated() && IsWindowVisible(f->Handle()) && IsWindowEnabled(f->Handle())) {
      disabled.push_back(f->Handle());
      EnableWindow(f->Handle(), false);
    }
  }
  // restore re-enables the other forms before reactivating the previous window, because a disabled
  // window cannot be made active. IsWindow skips windows that were destroyed in the meantime.
  auto restore = [&]() {
    for (HWND h : disabled)
      if (IsWindow(h)) EnableWindow(h, true);
    formState_.Exclude(fsModal);
    if (IsWindow(self)) SetWindowLongPtr(self, GWL_HWNDPARENT, ownerBefore);
    if (prevActive && IsWindow(prevActive)) SetActiveWindow(prevActive);
  };
  modalResult_ = mrNone;
  try {
    Show();
    // Close sets mrCancel and buttons set their own result; CloseModal then runs OnCloseQuery and
    // OnClose and may set the result back to mrNone, which keeps the loop running. When the
    // application terminates, the loop ends without asking.
    while (modalResult_ == mrNone) {
      Application->HandleMessage();
      if (Application->Terminated()) modalResult_ = mrCancel;
      else if (modalResult_ != mrNone) CloseModal();
      // A form that is being destroyed leaves the loop with whatever result it has.
      if (ComponentState().Contains(csDestroying)) break;
    }
    TModalResult result = modalResult_;
    Hide();
    restore();
    return result;
  } catch (...) {
    // A form that is being destroyed is not hidden, but the other windows are still restored
    // before the exception goes on.
    if (!ComponentState().Contains(csDestroying)) Hide();
    restore();
    throw;
  }
}

void TCustomForm::CloseModal() {
  // caHide is the default action. caNone cancels the close; caFree keeps the result and posts the
  // release, so the loop ends either way.
  TCloseAction action = caNone;
  if (CloseQuery()) {
    action = caHide;
    DoClose(action);
  }
  if (action == caNone) modalResult_ = mrNone;
  else if (action == caFree) Release();
}

bool TCustomForm::CloseQuery() {
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TCustomForm::DoClose(TCloseAction& Action) {
  if (OnClose) OnClose(this, Action);
}

void TCustomForm::Close() {
  // A modal form only records mrCancel here; the loop in ShowModal then asks CloseQuery through
  // CloseModal.
  if (formState_.Contains(fsModal)) {
    modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  // MDI children default to minimising instead of hiding.
  TCloseAction action = formStyle_ == fsMDIChild ? caMinimize : caHide;
  DoClose(action);
  if (action == caNone) return;
  // For the main form, any action other than caNone ends the program.
  if (Application && Application->MainForm() == this) {
    Application->Terminate();
  } else if (action == caHide) {
    Hide();
  } else if (action == caMinimize) {
    SetWindowState(wsMinimized);
  } else {
    Release();
  }
}

// The form is freed only when Dispatch takes CM_RELEASE from the queue, after the handler that
// called Release has returned.
void TCustomForm::Release() { PostMessage(Handle(), CM_RELEASE, 0, 0); }

// ---- Activation and focus

void TCustomForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TCustomForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

void TCustomForm::WMActivate(TMessage& Message) {
  bool activating = LOWORD(Message.WParam) != WA_INACTIVE;
  if (activating) {
    active_ = true;
    Screen->SetActiveForm(this);
    if (Application) Application->ActivateApp(true);
    // Focus goes to the remembered control if it can still take focus, otherwise to the first
    // control in the tab order, and only when there is none to the form itself.
    if (activeControl_ && activeControl_->CanFocus() && activeControl_ != this) {
      ::SetFocus(activeControl_->Handle());
    } else if (TWinControl* first = FindNextControl(nullptr, true, true, false)) {
      ::SetFocus(first->Handle());
    } else {
      ::SetFocus(Handle());
    }
    formState_.Include(fsActivated);
    Activate();
  } else {
    active_ = false;
    Deactivate();
  }
  Message.Result = 0;
}

void TCustomForm::WMSetFocusForm(TMessage& Message) {
  // The default handling runs first; then the remembered control takes the focus, or the form
  // records itself as focused.
  DefaultHandler(Message);
  if (activeControl_ && activeControl_ != this && activeControl_->CanFocus()) {
    ::SetFocus(activeControl_->Handle());
    return;
  }
  SetFocusedControl(this);
}

void TCustomForm::SetActiveControl(TWinControl* v) {
  if (activeControl_ == v) return;
  // Only a control that can take focus and belongs to this form can be made active.
  if (v && (!v->CanFocus() || GetParentForm(v) != this))
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  activeControl_ = v;
  // On an inactive form the control is only remembered, and WMActivate focuses it later.
  if (active_ && v && HandleAllocated()) ::SetFocus(v->Handle());
}

void TCustomForm::FocusControl(TWinControl* Control) {
  if (!Control->CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The focus moves at once only when the form is active and has a window; otherwise the control
  // is stored for WMActivate to use.
  if (active_ && HandleAllocated()) ::SetFocus(Control->Handle());
  else activeControl_ = Control;
}

// Sends CM_FOCUSCHANGED depth-first to every control in the tree below Root, windowed or not.
void TCustomForm::BroadcastFocusChanged(TWinControl* Root, TWinControl* Focused) {
  for (int32_t i = 0; i < Root->ControlCount(); ++i) {
    TControl* c = Root->Controls(i);
    c->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(Focused));
    if (auto* w = dynamic_cast<TWinControl*>(c)) BroadcastFocusChanged(w, Focused);
  }
}

bool TCustomForm::SetFocusedControl(TWinControl* Control) {
  if (focusedControl_ == Control) return true;
  TWinControl* old = focusedControl_;
  focusedControl_ = Control;
  // The form itself is never stored as the active control, so WMActivate cannot pick it over a
  // child.
  if (Control != this) activeControl_ = Control;
  if (Screen) Screen->SetActiveControl(Control);
  if (old && old != this) old->Perform(CM_EXIT);
  // CM_EXIT runs first; if its handler moved the focus elsewhere, focusedControl_ no longer
  // matches Control and the stale CM_ENTER is skipped.
  if (focusedControl_ == Control && Control != this) Control->Perform(CM_ENTER);
  BroadcastFocusChanged(this, Control);
  return true;
}

void TCustomForm::DefocusControl(TWinControl* Control, bool Removing) {
  // Control may be the focused control itself or one of its parents, because ContainsControl is
  // used for both checks.
  if (activeControl_ && Control->ContainsControl(activeControl_)) {
    bool hadFocus = activeControl_->Focused();
    activeControl_ = nullptr;
    // When the control is only being hidden or disabled, the form takes the focus so that the
    // keyboard is not left on it.
    if (hadFocus && !Removing && HandleAllocated()) ::SetFocus(Handle());
  }
  if (focusedControl_ && Control->ContainsControl(focusedControl_)) {
    focusedControl_ = nullptr;
    // When the control is being removed, the focus is pulled back only if it is still inside one
    // of the form's child windows.
    if (Removing && HandleAllocated() && GetFocus() && IsChild(Handle(), GetFocus())) ::SetFocus(Handle());
  }
}

void TCustomForm::SendCancelMode(TControl* Sender) {
  if (active_ && activeControl_) activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(Sender));
}

void TCustomForm::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  SetActiveWindow(Handle());
}

bool TCustomForm::CanFocus() { return Visible() && Enabled(); }

// ---- Keys and painting

void TCustomForm::CMDialogKey(TMessage& Message) {
  // Tab without Ctrl moves through the tab order, and Shift+Tab moves backwards. The arrow keys
  // move to the next control under the active control's parent, including controls that are not
  // tab stops. Result 1 marks the key as used.
  switch (Message.WParam) {
    case VK_TAB:
      if (GetKeyState(VK_CONTROL) >= 0) {
        SelectNext(activeControl_, GetKeyState(VK_SHIFT) >= 0, true);
        Message.Result = 1;
        return;
      }
      break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
      if (activeControl_ && activeControl_->Parent()) {
        activeControl_->Parent()->SelectNext(activeControl_,
                                             Message.WParam == VK_RIGHT || Message.WParam == VK_DOWN, false);
        Message.Result = 1;
        return;
      }
      break;
  }
  TWinControl::CMDialogKey(Message);
}

void TCustomForm::Paint() {
  if (OnPaint) OnPaint(this);
}

void TCustomForm::PaintWindow(HDC DC) {
  // The canvas is locked and bound to the paint DC only while Paint runs; the handle is released
  // even when Paint throws, so the canvas never keeps a DC that has gone.
  canvas_->Lock();
  canvas_->FreeHandle();
  canvas_->SetHandle(DC);
  try {
    Paint();
  } catch (...) {
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    throw;
  }
  canvas_->SetHandle(nullptr);
  canvas_->Unlock();
}

void TCustomForm::WMClose(TMessage&) { Close(); }

void TCustomForm::WMSysCommand(TMessage& Message) {
  // The low four bits of a system command are masked off before it is compared with the SC_
  // values.
  UINT cmd = UINT(Message.WParam & 0xFFF0);
  if (cmd == SC_KEYMENU && Application && Application->IsSysCommand(Message)) return;
  DefaultHandler(Message);
  // windowState_ is updated only after the default handling, so that it follows what the window
  // really did.
  if (cmd == SC_MAXIMIZE) windowState_ = wsMaximized;
  else if (cmd == SC_RESTORE) windowState_ = wsNormal;
  else if (cmd == SC_MINIMIZE) windowState_ = wsMinimized;
}

void TCustomForm::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_ACTIVATE: WMActivate(Message); return;
    case WM_SETFOCUS: WMSetFocusForm(Message); return;
    case WM_CLOSE: WMClose(Message); return;
    case WM_SYSCOMMAND: WMSysCommand(Message); return;
    case WM_SIZE:
      // The main form's minimise and restore are the whole program's.
      if (Application && Application->MainForm() == this) {
        if (Message.WParam == SIZE_MINIMIZED) Application->Minimize();
        else Application->Restore();
      }
      TWinControl::Dispatch(Message);
      return;
    case WM_ACTIVATEAPP:
      if (Application) Application->ActivateApp(Message.WParam != 0);
      DefaultHandler(Message);
      return;
    // Release's posted message ends here: the form frees itself.
    case CM_RELEASE: Free(); return;
    default: TWinControl::Dispatch(Message);
  }
}
