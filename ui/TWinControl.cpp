/*
 * Lets controls own windows and hold child controls. Each control's window is created on demand,
 * parent first, and registered in a handle map, so that one shared window procedure routes every
 * message to MainWndProc, WindowProc, WndProc and Dispatch. Children are kept in paint and
 * hit-test order, and windowed children are also kept in a separate tab-order list. Children are
 * aligned in the client area in the order top, bottom, left, right, client, custom. Graphic
 * children, which have no window, are painted and sent mouse messages by their parent, and
 * painting can go through an off-screen bitmap. Key messages first pass through shortcut,
 * child-key and dialog-key checks before the control's own key handling.
 */
#include "ui/TControl.h"

#include <algorithm>
#include <map>

#include "platform/Bitmap.h"
#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "rtl/Exception.h"
#include "ui/ControlInternals.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/TScreen.h"

RTL_DEFINE_CLASS(TWinControl, TControl,
                 Published("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder),
                 Published("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop),
                 Published("DoubleBuffered", &TWinControl::DoubleBuffered,
                           &TWinControl::SetDoubleBuffered))

using namespace ui_detail;

namespace {
// Maps each window created here to its control; a local static is built on first use. Entries are
// removed on WM_NCDESTROY and in DestroyWindowHandle.
std::map<HWND, TWinControl*>& Handles() {
  static std::map<HWND, TWinControl*> m;
  return m;
}
}  // namespace

// The window procedure of every class registered in CreateWindowHandle. Messages for an unknown
// handle go to DefWindowProc until WM_NCCREATE arrives with the control pointer that
// CreateWindowHandle passed as the creation parameter; that binds the handle, so handle_ is set
// even before CreateWindowEx returns.
LRESULT ControlClassProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  auto& map = Handles();
  TWinControl* c = nullptr;
  auto it = map.find(hwnd);
  if (it != map.end()) {
    c = it->second;
  } else if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCT*>(l);
    c = static_cast<TWinControl*>(cs->lpCreateParams);
    if (c) {
      map[hwnd] = c;
      c->handle_ = hwnd;
    }
  }
  if (!c) return DefWindowProc(hwnd, msg, w, l);
  // Result starts at 0, and whatever the handlers leave in it is returned to the platform.
  TMessage m{msg, w, l, 0};
  c->MainWndProc(hwnd, m);
  return m.Result;
}

// Returns null for a null handle or for any window that was not created by this layer.
TWinControl* TWinControl::FindControl(HWND Handle) {
  if (!Handle) return nullptr;
  auto& map = Handles();
  auto it = map.find(Handle);
  return it == map.end() ? nullptr : it->second;
}

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {
  // The brush follows color_ (see CMColorChanged) and is used to erase the background.
  brush_ = new TBrush();
  brush_->SetColor(color_);
}

TWinControl::~TWinControl() { delete brush_; }

// Order matters here. Destroying() is called first, so that alignment and the realign in
// RemoveControl are skipped. The screen and the parent form drop their references before the
// window goes. Children are then taken off from the back, each one detached before it is freed.
void TWinControl::BeforeDestruction() {
  Destroying();
  if (Screen) Screen->ControlDestroyed(this);
  if (TCustomForm* f = GetParentForm(this); f && f != this) f->DefocusControl(this, true);
  if (handle_) DestroyWindowHandle();
  while (!controls_.empty()) {
    TControl* c = controls_.back();
    RemoveControl(c);
    c->Free();
  }
  inherited::BeforeDestruction();
}

void TWinControl::MainWndProc(HWND hwnd, TMessage& Message) {
  try {
    WindowProc(Message);
  } catch (...) {
    // An exception must not unwind through the platform's dispatch (and a
    // nested modal loop above it): it is reported here and the message
    // ends as handled.
    if (Application) Application->HandleException(this);
  }
  // The handle is cleared only if it still names this window, so a handle already replaced by a
  // newer window is left alone.
  if (Message.Msg == WM_NCDESTROY) {
    Handles().erase(hwnd);
    if (handle_ == hwnd) {
      handle_ = nullptr;
      showing_ = false;
    }
  }
}

// Creates the window on demand. For a control with the plain child style and no parent, CreateWnd
// throws instead.
HWND TWinControl::Handle() {
  HandleNeeded();
  return handle_;
}

void TWinControl::HandleNeeded() {
  if (handle_) return;
  // The parent's window is needed first because CreateParams asks for it. Creating the parent's
  // window also creates this one through its loop over the children, hence the second check.
  if (parent_) parent_->HandleNeeded();
  if (!handle_) CreateHandle();
}

// Creates this window, then the windows of all windowed children recursively, then syncs the
// showing state. A SetFocus made while there was no window is carried out now.
void TWinControl::CreateHandle() {
  if (handle_) return;
  CreateWnd();
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->CreateHandle();
  UpdateShowing();
  if (focusOnCreate_) {
    focusOnCreate_ = false;
    SetFocus();
  }
}

void TWinControl::CreateParams(TCreateParams& Params) {
  // With secretText_ the text is never handed to the window; SetText skips the window for the same
  // reason.
  Params.Caption = secretText_ ? std::string() : Text();
  Params.Style = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (Visible()) Params.Style |= WS_VISIBLE;
  if (!Enabled()) Params.Style |= WS_DISABLED;
  if (tabStop_) Params.Style |= WS_TABSTOP;
  Params.X = left_;
  Params.Y = top_;
  Params.Width = width_;
  Params.Height = height_;
  // Calling Handle() here may create the parent's window.
  Params.WndParent = parent_ ? parent_->Handle() : nullptr;
  // Each control class gets its own window class, named after the class and registered once in
  // CreateWindowHandle.
  Params.WinClassName = ClassName();
  Params.ClassStyle = CS_DBLCLKS;
}

void TWinControl::CreateWnd() {
  TCreateParams p;
  CreateParams(p);
  if ((p.Style & WS_CHILD) && !p.WndParent)
    throw EInvalidOperation("Control '" + Name() + "' has no parent window");
  // The parameters are recorded only once the parent check has passed.
  lastParams_ = p;
  CreateWindowHandle(p);
  if (!handle_) throw EOSError("Error creating window");
  TRect r;
  // Seeds the last client size, so that SetBounds and WMWindowPosChanged realign only when the
  // client size really changes.
  GetClientRect(handle_, r);
  lastClientSize_ = TSize{r.Width(), r.Height()};
}

void TWinControl::CreateWindowHandle(const TCreateParams& Params) {
  WNDCLASS wc;
  // A class is registered the first time its name is used; later windows of that class reuse it,
  // so their ClassStyle has no effect.
  if (!GetClassInfo(Params.WinClassName, wc)) {
    wc = WNDCLASS{};
    wc.lpszClassName = Params.WinClassName;
    wc.style = Params.ClassStyle;
    wc.lpfnWndProc = ControlClassProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClass(wc);
  }
  HWND h = CreateWindowEx(Params.ExStyle, Params.WinClassName, Params.Caption, Params.Style, Params.X,
                          Params.Y, Params.Width, Params.Height, Params.WndParent, 0, this);
  // handle_ is normally already set by ControlClassProc during WM_NCCREATE; a null h leaves it
  // null, and CreateWnd then throws.
  if (h) handle_ = h;
}

void TWinControl::DestroyHandle() {
  if (!handle_) return;
  // Child windows are destroyed before this control's own window.
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->DestroyHandle();
  DestroyWnd();
}

void TWinControl::DestroyWnd() { DestroyWindowHandle(); }

void TWinControl::DestroyWindowHandle() {
  controlState_.Include(csDestroyingHandle);
  HWND h = handle_;
  if (h && IsWindow(h)) DestroyWindow(h);
  // The map entry is removed even if the window is already gone, so no stale entry can route
  // messages to this control.
  Handles().erase(h);
  handle_ = nullptr;
  showing_ = false;
  controlState_.Exclude(csDestroyingHandle);
}

// Rebuilds the window from fresh CreateParams. Focus is read before the old window goes, because
// it is lost with that window. Nothing happens if no window exists yet.
void TWinControl::RecreateWnd() {
  if (!handle_) return;
  bool hadFocus = Focused();
  controlState_.Include(csRecreating);
  DestroyHandle();
  CreateHandle();
  controlState_.Exclude(csRecreating);
  if (hadFocus && CanFocus()) SetFocus();
}

void TWinControl::UpdateShowing() {
  // A child is showing only when its window exists, it is visible and its parent is showing; a
  // control with no parent needs only a window and visibility.
  bool show = handle_ && Visible() && (!parent_ || parent_->Showing());
  if (!parent_) show = handle_ && Visible();
  if (show == showing_) {
    // Even when showing_ is unchanged, the window's visible style is brought in line with
    // Visible().
    if (handle_ && bool(GetWindowLong(handle_, GWL_STYLE) & WS_VISIBLE) != Visible())
      ShowWindow(handle_, Visible() ? SW_SHOWNA : SW_HIDE);
    return;
  }
  showing_ = show;
  try {
    Perform(CM_SHOWINGCHANGED);
  } catch (...) {
    // If a handler throws, showing_ is put back so that the flag still matches what the window
    // shows.
    showing_ = !show;
    throw;
  }
  // Children are updated after the parent, so each of them sees the parent's new Showing().
  for (TControl* c : controls_)
    if (auto* w = dynamic_cast<TWinControl*>(c)) w->UpdateShowing();
}

void TWinControl::UpdateControlState() { UpdateShowing(); }

void TWinControl::CMShowingChanged(TMessage&) {
  if (!handle_) return;
  // Child windows are shown without being activated; only a window with no parent is shown
  // normally.
  if (parent_) ShowWindow(handle_, showing_ ? SW_SHOWNA : SW_HIDE);
  else ShowWindow(handle_, showing_ ? SW_SHOW : SW_HIDE);
}

void TWinControl::CMVisibleChanged(TMessage& Message) {
  // A control that becomes hidden gives up the focus through its form.
  if (!Visible() && parent_) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, false);
  }
  // If the control becomes visible and its parent (if any) already has a window, the control's
  // window is created now; CreateHandle runs UpdateShowing itself, hence the return.
  if (Visible() && !handle_ && (!parent_ ? true : parent_->HandleAllocated())) {
    HandleNeeded();
    return;
  }
  UpdateShowing();
}

void TWinControl::CMEnabledChanged(TMessage& Message) {
  // A control that becomes disabled gives up the focus through its form.
  if (!Enabled() && parent_) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(this, false);
  }
  if (handle_) EnableWindow(handle_, Enabled());
  Invalidate();
}

void TWinControl::CMColorChanged(TMessage&) {
  brush_->SetColor(color_);
  // Every child is told about the parent's new color, and each child decides whether to follow it.
  NotifyControls(CM_PARENTCOLORCHANGED);
  Invalidate();
}

void TWinControl::CMFontChanged(TMessage&) {
  NotifyControls(CM_PARENTFONTCHANGED);
  Invalidate();
}

void TWinControl::SetEnabled(bool v) { TControl::SetEnabled(v); }

void TWinControl::SetText(const std::string& v) {
  // TControl::SetText runs before SetWindowText, so when WM_SETTEXT arrives the text already
  // matches and the handler does not store it a second time.
  if (Text() == v) return;
  TControl::SetText(v);
  if (handle_ && !secretText_) SetWindowText(handle_, v);
}

// -- Children

void TWinControl::InsertControl(TControl* AControl) {
  // New controls go to the end of the list, so they are painted last and are found first by
  // ControlAtPos. Windowed controls also go to the end of the tab order and get a window at once
  // if this control already has one.
  AControl->parent_ = this;
  controls_.push_back(AControl);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    tabList_.push_back(w);
    if (handle_) w->CreateHandle();
  }
  if (AControl->parentColor_) AControl->Perform(CM_PARENTCOLORCHANGED);
  if (AControl->parentFont_) AControl->Perform(CM_PARENTFONTCHANGED);
  if (AControl->parentShowHint_) AControl->Perform(CM_PARENTSHOWHINTCHANGED);
  // An LParam of 1 marks an insertion and 0 marks a removal.
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 1);
  AControl->Invalidate();
  if (AControl->Align() != alNone) Realign();
}

// Does nothing for a control that is not a child. The list-change notice is sent while the control
// is still a child.
void TWinControl::RemoveControl(TControl* AControl) {
  auto it = std::find(controls_.begin(), controls_.end(), AControl);
  if (it == controls_.end()) return;
  Perform(CM_CONTROLLISTCHANGE, reinterpret_cast<WPARAM>(AControl), 0);
  if (auto* w = dynamic_cast<TWinControl*>(AControl)) {
    if (TCustomForm* f = GetParentForm(this)) f->DefocusControl(w, true);
    // A control moving to another parent with csDocking keeps its window;
    // the mover re-parents the window itself.
    if (w->HandleAllocated() && !w->ComponentState().Contains(csDestroying) &&
        !w->ControlState().Contains(csDocking))
      w->DestroyHandle();
    tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), w), tabList_.end());
  } else {
    // A graphic control has no window, so the part of this control it covered is invalidated
    // instead.
    AControl->InvalidateControl(AControl->Visible(), false);
  }
  // The control is searched for again because the handlers run above may have changed controls_
  // and invalidated it.
  controls_.erase(std::find(controls_.begin(), controls_.end(), AControl));
  AControl->parent_ = nullptr;
  if (AControl->Align() != alNone && !ComponentState().Contains(csDestroying)) Realign();
}

bool TWinControl::ContainsControl(TControl* Control) const {
  while (Control && Control != this) Control = Control->Parent();
  return Control == this;
}

TControl* TWinControl::ControlAtPos(TPoint Pos, bool AllowDisabled, bool AllowWinControls) {
  // Searches from the last control to the first, so the topmost control wins. Pos is in this
  // control's client coordinates, CM_HITTEST receives the point relative to the child, and a
  // result of 0 lets the search go on to the controls below.
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    TControl* c = *it;
    if (!AllowWinControls && dynamic_cast<TWinControl*>(c)) continue;
    if (!c->Visible() || (!AllowDisabled && !c->Enabled())) continue;
    TRect r = c->BoundsRect();
    if (!PtInRect(&r, Pos)) continue;
    if (c->Perform(CM_HITTEST, 0, MAKELPARAM(Pos.X - c->Left(), Pos.Y - c->Top())) == 0) continue;
    return c;
  }
  return nullptr;
}

void TWinControl::Broadcast(TMessage& Message) {
  // Stops at the first child that sets a nonzero Result, so that child claims a dialog key or
  // character.
  for (size_t i = 0; i < controls_.size(); ++i) {
    controls_[i]->WindowProc(Message);
    if (Message.Result != 0) return;
  }
}

void TWinControl::NotifyControls(UINT Msg) {
  TMessage m{Msg, 0, 0, 0};
  // Iterates over a copy because handlers may add or remove children; children removed in the
  // meantime are skipped. Result is reset for each child, so unlike Broadcast every child gets the
  // message.
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy) {
    if (std::find(controls_.begin(), controls_.end(), c) == controls_.end()) continue;
    m.Result = 0;
    c->WindowProc(m);
  }
}

// -- Bounds and alignment

TRect TWinControl::ClientRect() {
  // With a window, the client rectangle comes from the window and excludes any non-client area;
  // without one, it is the full bounds placed at 0,0.
  if (handle_) {
    TRect r;
    GetClientRect(handle_, r);
    return r;
  }
  return Rect(0, 0, width_, height_);
}

TPoint TWinControl::ClientOrigin() {
  if (handle_) {
    TPoint p{0, 0};
    ::ClientToScreen(handle_, p);
    return p;
  }
  return TControl::ClientOrigin();
}

void TWinControl::SetClientSize(int32_t w, int32_t h) {
  TRect c = ClientRect();
  // Keeps the non-client size: for example, a width of 200 with a client width of 196, given a
  // requested client width of 300, gives a width of 304.
  SetBounds(left_, top_, width_ + (w - c.Width()), height_ + (h - c.Height()));
}

void TWinControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  // Constraints may change AWidth and AHeight before the comparison, so a request that clamps back
  // to the current size does nothing.
  LimitSize(this, constraints_, AutoSize(), autoSizing_, AWidth, AHeight);
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  TSize old{width_, height_};
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  // The WM_WINDOWPOSCHANGED that this triggers finds the fields already updated, so BoundsChanged
  // is not called a second time.
  if (handle_) SetWindowPos(handle_, nullptr, ALeft, ATop, AWidth, AHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  BoundsChanged(old);
  TRect c = ClientRect();
  // Without a window, the client size is the bounds size. A pure move updates the record but
  // returns before realigning; with a window, only a change in client size causes a realign.
  if (c.Width() != lastClientSize_.cx || c.Height() != lastClientSize_.cy || !handle_) {
    lastClientSize_ = TSize{c.Width(), c.Height()};
    if (!handle_ && old.cx == width_ && old.cy == height_) return;
    Realign();
  }
}

// Picks up moves and resizes made outside SetBounds. A child's window rectangle is turned into
// parent client coordinates, while a control with no parent keeps screen coordinates.
void TWinControl::WMWindowPosChanged(TMessage& Message) {
  DefaultHandler(Message);
  if (!handle_) return;
  TRect r;
  GetWindowRect(handle_, r);
  if (parent_ && parent_->HandleAllocated()) {
    TPoint tl = r.TopLeft();
    ::ScreenToClient(parent_->Handle(), tl);
    r = Bounds(tl.X, tl.Y, r.Width(), r.Height());
  }
  TSize old{width_, height_};
  bool moved = r.Left != left_ || r.Top != top_ || r.Width() != width_ || r.Height() != height_;
  if (moved) {
    left_ = r.Left;
    top_ = r.Top;
    width_ = r.Width();
    height_ = r.Height();
    BoundsChanged(old);
  }
  TRect c;
  GetClientRect(handle_, c);
  if (c.Width() != lastClientSize_.cx || c.Height() != lastClientSize_.cy) {
    lastClientSize_ = TSize{c.Width(), c.Height()};
    Realign();
  }
}

void TWinControl::WMSize(TMessage& Message) { DefaultHandler(Message); }
void TWinControl::WMMove(TMessage& Message) { DefaultHandler(Message); }

// Calls nest through a counter. Realign requests made while the count is above 0 only set
// csAlignmentNeeded, and one Realign runs when EnableAlign brings the count back to 0.
void TWinControl::DisableAlign() { ++alignLevel_; }

void TWinControl::EnableAlign() {
  if (--alignLevel_ == 0 && controlState_.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() { AlignControl(nullptr); }

void TWinControl::AlignControl(TControl* AControl) {
  if (ComponentState().Contains(csDestroying)) return;
  if (alignLevel_ != 0) {
    controlState_.Include(csAlignmentNeeded);
    return;
  }
  // Alignment runs with alignment disabled, so that child SetBounds calls which ask this control
  // to realign only set the flag; clearing that flag before EnableAlign keeps the pass from
  // running itself again. The exception path restores the counter the same way.
  DisableAlign();
  try {
    TRect r = ClientRect();
    AlignControls(AControl, r);
  } catch (...) {
    controlState_.Exclude(csAlignmentNeeded);
    EnableAlign();
    throw;
  }
  controlState_.Exclude(csAlignmentNeeded);
  EnableAlign();
}

namespace {
// Whether C1 goes before C2 among the controls of one alignment.
bool InsertBefore(TControl* c1, TControl* c2, TAlign a) {
  // Orders top-aligned controls by their top edges and left-aligned controls by their left edges,
  // both ascending; bottom- and right-aligned controls are ordered by their far edges, descending,
  // so the control nearest that edge comes first. With equal keys, top and left controls go after
  // those already listed, while bottom and right ones go before.
  switch (a) {
    case alTop: return c1->Top() < c2->Top();
    case alBottom: return c1->Top() + c1->Height() >= c2->Top() + c2->Height();
    case alLeft: return c1->Left() < c2->Left();
    case alRight: return c1->Left() + c1->Width() >= c2->Left() + c2->Width();
    default: return false;
  }
}
}  // namespace

void TWinControl::DoAlign(TControl* AControl, TAlign AAlign, TRect& Rect, std::vector<TControl*>& List) {
  List.clear();
  // The control that set off the alignment goes first within its alignment, so it keeps its place
  // and the others are placed around it.
  if (AControl && AControl->Align() == AAlign && AControl->Visible() &&
      std::find(controls_.begin(), controls_.end(), AControl) != controls_.end())
    List.push_back(AControl);
  for (TControl* c : controls_) {
    if (c == AControl || c->Align() != AAlign || !c->Visible()) continue;
    size_t j = 0;
    while (j < List.size() && !InsertBefore(c, List[j], AAlign)) ++j;
    List.insert(List.begin() + ptrdiff_t(j), c);
  }
  for (TControl* c : List) {
    int32_t l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
    switch (AAlign) {
      case alTop:
        l = Rect.Left; t = Rect.Top; w = Rect.Width();
        break;
      case alBottom:
        l = Rect.Left; t = Rect.Bottom - h; w = Rect.Width();
        break;
      case alLeft:
        l = Rect.Left; t = Rect.Top; h = Rect.Height();
        break;
      case alRight:
        l = Rect.Right - w; t = Rect.Top; h = Rect.Height();
        break;
      case alClient:
        l = Rect.Left; t = Rect.Top; w = Rect.Width(); h = Rect.Height();
        break;
      case alCustom: {
        TRect ar = Rect;
        CustomAlignPosition(c, l, t, w, h, ar);
        break;
      }
      default: break;
    }
    // Negative sizes are clamped to 0.
    c->SetBounds(l, t, std::max(0, w), std::max(0, h));
    // The rectangle shrinks by what the control really took.
    switch (AAlign) {
      // The min and max keep Rect from turning inside out when a control is bigger than the space
      // left. Client and custom alignment do not shrink Rect, so several client-aligned controls
      // share the same area.
      case alTop: Rect.Top = std::min(Rect.Bottom, Rect.Top + c->Height()); break;
      case alBottom: Rect.Bottom = std::max(Rect.Top, Rect.Bottom - c->Height()); break;
      case alLeft: Rect.Left = std::min(Rect.Right, Rect.Left + c->Width()); break;
      case alRight: Rect.Right = std::max(Rect.Left, Rect.Right - c->Width()); break;
      default: break;
    }
  }
}

void TWinControl::AlignControls(TControl* AControl, TRect& Rect) {
  if (controls_.empty()) return;
  // ps is the client size before the frame adjustment, and it is what anchoring is based on.
  TSize ps{Rect.Width(), Rect.Height()};
  AdjustClientRect(Rect);
  std::vector<TControl*> list;
  // Top and bottom controls take the full width first, left and right controls take the height
  // left between them, and client-aligned controls get what remains.
  for (TAlign a : {alTop, alBottom, alLeft, alRight, alClient, alCustom}) DoAlign(AControl, a, Rect, list);
  // Iterates over a copy because anchoring may change the list.
  std::vector<TControl*> copy = controls_;
  for (TControl* c : copy)
    if (c != AControl) c->AnchorTo(ps);
}

// -- Focus and tab order

bool TWinControl::CanFocus() {
  // Returns false when there is no parent form. Every control from this one up to, but not
  // including, the form must be both visible and enabled.
  TCustomForm* form = GetParentForm(this);
  if (!form) return false;
  // The form itself may still be hidden: the control takes the focus when it shows.
  for (TControl* c = this; c && c != form; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

// False when there is no window.
bool TWinControl::Focused() { return handle_ && GetFocus() == handle_; }

void TWinControl::SetFocus() {
  TCustomForm* form = GetParentForm(this);
  if (form) {
    // Going through the form lets the form track which control has the focus.
    form->FocusControl(this);
  } else if (handle_) {
    ::SetFocus(handle_);
  } else {
    // A control with neither a form nor a window keeps the request until CreateHandle.
    focusOnCreate_ = true;
  }
}

int32_t TWinControl::TabOrder() const {
  // The position in the parent's tab list, or -1 when there is no parent.
  if (!parent_) return -1;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : int32_t(it - list.begin());
}

void TWinControl::SetTabOrder(int32_t v) {
  if (!parent_) return;
  auto& list = parent_->tabList_;
  auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) return;
  list.erase(it);
  // Values that are negative or past the end move the control to the end: for example, with 3
  // other entries, 7 becomes 3.
  if (v < 0 || size_t(v) > list.size()) v = int32_t(list.size());
  list.insert(list.begin() + v, this);
}

void TWinControl::SetTabStop(bool v) {
  if (tabStop_ == v) return;
  tabStop_ = v;
  if (handle_) {
    // The style bit is changed in place, so the window need not be recreated.
    DWORD s = DWORD(GetWindowLong(handle_, GWL_STYLE));
    SetWindowLong(handle_, GWL_STYLE, int32_t(v ? (s | WS_TABSTOP) : (s & ~DWORD(WS_TABSTOP))));
  }
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& List) {
  // Depth first: each child is followed by its own windowed descendants.
  for (TWinControl* c : tabList_) {
    List.push_back(c);
    c->GetTabOrderList(List);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* CurControl, bool GoForward, bool CheckTabStop,
                                          bool CheckParent) {
  std::vector<TWinControl*> list;
  // The candidates are all windowed descendants in tab order.
  GetTabOrderList(list);
  if (list.empty()) return nullptr;
  int32_t n = int32_t(list.size());
  int32_t start = -1;
  for (int32_t i = 0; i < n; ++i)
    if (list[size_t(i)] == CurControl) start = i;
  // An unknown CurControl starts the walk just outside the list, so the first step lands on the
  // first entry going forward or the last going backward (for n = 4 forward, start 3 gives i = 0).
  if (start < 0) start = GoForward ? n - 1 : 0;
  int32_t i = start;
  for (int32_t k = 0; k < n; ++k) {
    i = GoForward ? (i + 1) % n : (i - 1 + n) % n;
    TWinControl* c = list[size_t(i)];
    // CurControl is tried only as the last candidate, so it is returned only when nothing else
    // qualifies. CheckParent limits the result to direct children.
    if (c == CurControl && k < n - 1) continue;
    if ((!CheckTabStop || c->TabStop()) && (!CheckParent || c->Parent() == this) && c->CanFocus())
      return c;
  }
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* CurControl, bool GoForward, bool CheckTabStop) {
  // Without the tab-stop check, the search is limited to direct children; with it, any tab-stop
  // descendant may be chosen.
  TWinControl* c = FindNextControl(CurControl, GoForward, CheckTabStop, !CheckTabStop);
  if (c) c->SetFocus();
}

// -- Painting

void TWinControl::Invalidate() {
  // The background is erased unless the control paints all of its area itself (csOpaque).
  if (handle_) InvalidateRect(handle_, nullptr, !controlStyle_.Contains(csOpaque));
}

void TWinControl::Update() {
  if (handle_) UpdateWindow(handle_);
}

void TWinControl::Repaint() {
  Invalidate();
  Update();
}

void TWinControl::PaintTo(HDC DC, int32_t X, int32_t Y) {
  if (!handle_) return;
  // The viewport offset places the window at X,Y in DC; SaveDC and RestoreDC undo that afterwards.
  int saved = SaveDC(DC);
  OffsetViewportOrgEx(DC, X, Y, nullptr);
  SendMessage(handle_, WM_PRINT, reinterpret_cast<WPARAM>(DC),
              LPARAM(PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN));
  RestoreDC(DC, saved);
}

void TWinControl::PaintWindow(HDC DC) {
  TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(DC), 0, 0};
  DefaultHandler(m);
}

void TWinControl::PaintHandler(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  PAINTSTRUCT ps;
  // A DC passed in WParam (by printing or the double buffer) is used as given; otherwise
  // BeginPaint supplies one, and EndPaint is then due on every exit.
  if (!dc) dc = BeginPaint(handle_, &ps);
  try {
    bool graphic = false;
    for (TControl* c : controls_)
      if (!dynamic_cast<TWinControl*>(c) && c->Visible()) graphic = true;
    if (!graphic) {
      PaintWindow(dc);
    } else {
      int saved = SaveDC(dc);
      // Visible opaque graphic children are clipped out, so the control does not paint under areas
      // that those children cover completely.
      for (TControl* c : controls_)
        if (!dynamic_cast<TWinControl*>(c) && c->Visible() && c->ControlStyle().Contains(csOpaque))
          ExcludeClipRect(dc, c->Left(), c->Top(), c->Left() + c->Width(), c->Top() + c->Height());
      PaintWindow(dc);
      RestoreDC(dc, saved);
    }
    // Graphic children are painted last, on top of the control.
    PaintControls(dc, nullptr);
  } catch (...) {
    if (!Message.WParam) EndPaint(handle_, &ps);
    throw;
  }
  if (!Message.WParam) EndPaint(handle_, &ps);
}

void TWinControl::PaintControls(HDC DC, TControl* First) {
  auto it = controls_.begin();
  // When First is given but is not a child, the list is empty and nothing is painted.
  if (First) it = std::find(controls_.begin(), controls_.end(), First);
  // Iterates over a copy in case painting changes the child list.
  std::vector<TControl*> list(it, controls_.end());
  for (TControl* c : list) {
    if (dynamic_cast<TWinControl*>(c) || !c->Visible()) continue;
    TRect r = c->BoundsRect();
    // Children outside the DC's clip region are skipped. Each of the others is painted with its
    // top-left corner as the origin and is clipped to its own size.
    if (!RectVisible(DC, &r)) continue;
    int saved = SaveDC(DC);
    OffsetViewportOrgEx(DC, c->Left(), c->Top(), nullptr);
    IntersectClipRect(DC, 0, 0, c->Width(), c->Height());
    c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(DC), 0);
    RestoreDC(DC, saved);
  }
}

void TWinControl::WMPaint(TMessage& Message) {
  // Without double buffering, or when a DC is supplied, painting goes straight to the DC.
  if (Message.WParam || !doubleBuffered_) {
    PaintHandler(Message);
    return;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(handle_, &ps);
  TRect cr = ClientRect();
  try {
    TOwnedGdiObject<HBITMAP> bmp(
        CreateCompatibleBitmap(dc, std::max(1, cr.Width()), std::max(1, cr.Height())));
    TMemoryDC mem(dc);
    SelectObject(mem, bmp.get());
    // Passing the same DC as both WParam and LParam marks this as the buffer's own erase, which
    // WMEraseBkgnd carries out.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem.Handle()),
            reinterpret_cast<LPARAM>(mem.Handle()));
    TMessage m{WM_PAINT, reinterpret_cast<WPARAM>(mem.Handle()), 0, 0};
    PaintHandler(m);
    BitBlt(dc, ps.rcPaint.Left, ps.rcPaint.Top, ps.rcPaint.Width(), ps.rcPaint.Height(), mem,
           ps.rcPaint.Left, ps.rcPaint.Top, SRCCOPY);
  } catch (...) {
    EndPaint(handle_, &ps);
    throw;
  }
  EndPaint(handle_, &ps);
}

void TWinControl::WMEraseBkgnd(TMessage& Message) {
  HDC dc = reinterpret_cast<HDC>(Message.WParam);
  // A double-buffered control erases into its buffer only.
  if (doubleBuffered_ && Message.LParam != LPARAM(Message.WParam)) {
    Message.Result = 1;
    return;
  }
  // With clNone, or without a DC, nothing is filled.
  if (color_ != clNone && dc) {
    TRect r = ClientRect();
    ::FillRect(dc, &r, brush_->Handle());
  }
  Message.Result = 1;
}

// -- Messages

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The application's loop asks first (CN_KEYDOWN), so that a dialog
      // key makes no character; a key sent directly is asked here.
      if (keyPreprocessed_) {
        keyPreprocessed_ = false;
      } else if (PreprocessKey(Message)) {
        return;
      }
      break;
    case CN_KEYDOWN:
      // Result 1 tells the loop the key was consumed, so no WM_KEYDOWN is expected.
      Message.Result = PreprocessKey(Message) ? 1 : 0;
      if (!Message.Result) keyPreprocessed_ = true;
      return;
    case WM_CHAR:
    case WM_SYSCHAR: {
      TCustomForm* f = GetParentForm(this);
      bool wantsChars = (Perform(WM_GETDLGCODE) & (DLGC_WANTCHARS | DLGC_WANTALLKEYS)) != 0;
      // Alt-characters, and characters the control does not ask for, go to the form as dialog
      // characters first; a nonzero answer swallows them.
      if (f && (Message.Msg == WM_SYSCHAR || !wantsChars) &&
          f->Perform(CM_DIALOGCHAR, Message.WParam, Message.LParam) != 0) {
        Message.Result = 0;
        return;
      }
      break;
    }
    default:
      if (IsMouseMessage(Message.Msg) && Message.Msg != WM_MOUSEWHEEL) {
        TPoint p = MsgPoint(Message);
        TControl* target = nullptr;
        TControl* cap = gCaptureControl;
        // A graphic child of this control that holds the capture gets every mouse message;
        // otherwise the graphic child under the point gets it, unless this control is itself the
        // capture control.
        if (cap && cap->Parent() == this && !dynamic_cast<TWinControl*>(cap)) target = cap;
        else if (!cap || cap != this) target = ControlAtPos(p, false);
        // When this window holds the platform capture but no capture control is set, the message
        // stays with this control.
        if (target && GetCapture() == handle_ && !gCaptureControl) target = nullptr;
        if (target) {
          // The point is re-expressed relative to the child.
          LPARAM l = MAKELPARAM(p.X - target->Left(), p.Y - target->Top());
          Message.Result = target->Perform(Message.Msg, Message.WParam, l);
          return;
        }
      }
  }
  TControl::WndProc(Message);
}

bool TWinControl::PreprocessKey(TMessage& Message) {
  WPARAM key = Message.WParam;
  // Application-wide shortcuts come before the control's own keys.
  if (Application && !ComponentState().Contains(csDesigning) && Application->IsShortCut(key, Message.LParam))
    return true;
  // CMChildKey passes this up the parent chain, so any ancestor's handler can take the key.
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) return true;
  LRESULT mask = 0;
  switch (key) {
    case VK_TAB: mask = DLGC_WANTTAB; break;
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: mask = DLGC_WANTARROWS; break;
    case VK_RETURN: case VK_ESCAPE: case VK_CANCEL: mask = DLGC_WANTALLKEYS; break;
  }
  // Any other key is never treated as a dialog key.
  if (!mask) return false;
  if (Perform(CM_WANTSPECIALKEY, key, Message.LParam) != 0) return false;
  if (Perform(WM_GETDLGCODE) & (mask | DLGC_WANTALLKEYS)) return false;
  TCustomForm* f = GetParentForm(this);
  if (f && f->Perform(CM_DIALOGKEY, key, Message.LParam) != 0) return true;
  return false;
}

void TWinControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_PAINT: WMPaint(Message); return;
    case WM_ERASEBKGND: WMEraseBkgnd(Message); return;
    case WM_SETFOCUS: WMSetFocus(Message); return;
    case WM_KILLFOCUS: WMKillFocus(Message); return;
    case WM_KEYDOWN: case WM_SYSKEYDOWN: WMKeyDown(Message); return;
    case WM_KEYUP: case WM_SYSKEYUP: WMKeyUp(Message); return;
    case WM_CHAR: WMChar(Message); return;
    case WM_SIZE: WMSize(Message); return;
    case WM_MOVE: WMMove(Message); return;
    case WM_WINDOWPOSCHANGED: WMWindowPosChanged(Message); return;
    case WM_SETCURSOR: WMSetCursor(Message); return;
    case WM_MOUSELEAVE: WMMouseLeave(Message); return;
    case WM_GETDLGCODE: WMGetDlgCode(Message); return;
    case WM_GETMINMAXINFO: {
      DefaultHandler(Message);
      auto* mm = reinterpret_cast<MINMAXINFO*>(Message.LParam);
      // Only positive constraint values override the track sizes; 0 leaves a limit unset.
      if (mm && constraints_) {
        if (constraints_->MinWidth() > 0) mm->ptMinTrackSize.X = constraints_->MinWidth();
        if (constraints_->MinHeight() > 0) mm->ptMinTrackSize.Y = constraints_->MinHeight();
        if (constraints_->MaxWidth() > 0) mm->ptMaxTrackSize.X = constraints_->MaxWidth();
        if (constraints_->MaxHeight() > 0) mm->ptMaxTrackSize.Y = constraints_->MaxHeight();
      }
      return;
    }
    case WM_PRINTCLIENT: {
      // Painting into another context (WM_PRINT, PaintTo): what WM_PAINT draws.
      if (doubleBuffered_) Perform(WM_ERASEBKGND, Message.WParam, LPARAM(Message.WParam));
      TMessage m{WM_PAINT, Message.WParam, 0, 0};
      PaintHandler(m);
      return;
    }
    case WM_SETTEXT: {
      DefaultHandler(Message);
      // Keeps Text() in step with text set on the window directly; a null LParam counts as empty
      // text.
      std::string t = Message.LParam ? reinterpret_cast<const char*>(Message.LParam) : "";
      if (t != Text()) TControl::SetText(t);
      return;
    }
    case CM_ENTER: CMEnter(Message); return;
    case CM_EXIT: CMExit(Message); return;
    case CM_DIALOGKEY: CMDialogKey(Message); return;
    case CM_DIALOGCHAR: CMDialogChar(Message); return;
    case CM_CHILDKEY: CMChildKey(Message); return;
    case CM_SHOWINGCHANGED: CMShowingChanged(Message); return;
    case CM_CANCELMODE: CMCancelMode(Message); return;
    default: TControl::Dispatch(Message);
  }
}

void TWinControl::DefaultHandler(TMessage& Message) {
  // Only platform messages reach DefWindowProc; internal CM_ messages end with their Result
  // unchanged.
  if (handle_ && Message.Msg < CM_BASE)
    Message.Result = DefWindowProc(handle_, Message.Msg, Message.WParam, Message.LParam);
}

void TWinControl::WMSetFocus(TMessage& Message) {
  DefaultHandler(Message);
  // The form records this control as the focused one.
  if (TCustomForm* f = GetParentForm(this)) f->SetFocusedControl(this);
}

void TWinControl::WMKillFocus(TMessage& Message) { DefaultHandler(Message); }

void TWinControl::WMSetCursor(TMessage& Message) {
  // A child window asks its parent first; the parent answers only for its
  // own client area (and the graphic controls on it), so that a child keeps
  // its own cursor rather than showing the parent's.
  if (reinterpret_cast<HWND>(Message.WParam) == handle_ && LOWORD(uintptr_t(Message.LParam)) == HTCLIENT &&
      Screen) {
    TCursor cur = Screen->Cursor();
    // At the default screen cursor, the cursor of the graphic child under the pointer is used, or
    // else the control's own; if that is still crDefault, the platform decides.
    if (cur == crDefault) {
      TPoint p;
      GetCursorPos(&p);
      TControl* c = ControlAtPos(ScreenToClient(p), false);
      cur = c && c->Cursor() != crDefault ? c->Cursor() : Cursor();
    }
    if (cur != crDefault) {
      ::SetCursor(Screen->Cursors(cur));
      Message.Result = 1;
      return;
    }
  }
  DefaultHandler(Message);
}

void TWinControl::WMMouseLeave(TMessage& Message) {
  if (Application) Application->MouseLeftWindow(this);
  DefaultHandler(Message);
}

bool TWinControl::DoKeyDown(TMessage& Message) {
  TCustomForm* f = GetParentForm(this);
  // A parent form with KeyPreview sees the key first; the form itself is excluded so that it does
  // not handle its own key twice.
  if (f && f != this && f->KeyPreview() && f->DoKeyDown(Message)) return true;
  uint16_t key = uint16_t(Message.WParam);
  TShiftState shift = KeyDataToShiftState(Message.LParam);
  KeyDown(key, shift);
  // A handler may change or zero the key; the new value is written back, and 0 means consumed, so
  // DefaultHandler is then skipped.
  Message.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyUp(TMessage& Message) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->DoKeyUp(Message)) return true;
  uint16_t key = uint16_t(Message.WParam);
  KeyUp(key, KeyDataToShiftState(Message.LParam));
  Message.WParam = key;
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessage& Message) {
  TCustomForm* f = GetParentForm(this);
  if (f && f != this && f->KeyPreview() && f->DoKeyPress(Message)) return true;
  char c = char(Message.WParam);
  KeyPress(c);
  // The character is written back through uint8_t, so characters above 127 are not sign-extended
  // into WParam.
  Message.WParam = WPARAM(uint8_t(c));
  return c == 0;
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::DoEnter() {
  if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

void TWinControl::WMKeyDown(TMessage& Message) {
  if (!DoKeyDown(Message)) DefaultHandler(Message);
}

void TWinControl::WMKeyUp(TMessage& Message) {
  if (!DoKeyUp(Message)) DefaultHandler(Message);
}

void TWinControl::WMChar(TMessage& Message) {
  if (!DoKeyPress(Message)) DefaultHandler(Message);
}

void TWinControl::CMDialogKey(TMessage& Message) { Broadcast(Message); }

void TWinControl::CMDialogChar(TMessage& Message) { Broadcast(Message); }

void TWinControl::CMChildKey(TMessage& Message) {
  // A control with no parent leaves Result as it was, which is 0 unless an earlier handler set it.
  if (parent_) Message.Result = parent_->Perform(CM_CHILDKEY, Message.WParam, Message.LParam);
}

void TWinControl::CMCancelMode(TMessage& Message) {}
