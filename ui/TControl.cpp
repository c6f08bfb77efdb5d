/*
 * Implements the base behaviour of every control: placement (bounds, size limits, auto-size,
 * alignment and anchors), state properties that announce each change as a CM_* notice, repainting
 * of windowless controls through the parent's window, mouse input, context menus and action links.
 * Every message takes the same road: Perform calls WindowProc (WndProc by default), WndProc
 * preprocesses and calls Dispatch, and Dispatch hands the message to a handler or to
 * DefaultHandler. A change of bounds goes SetBounds, then LimitSize, then BoundsChanged, which
 * refreshes the anchor reference, asks the parent to realign and fires Resize. The parent's
 * resizing comes back through AnchorTo. The one piece of module state is gCaptureControl, which
 * GetCaptureControl checks against the platform's capture on every call.
 */
#include "ui/TControl.h"

#include <algorithm>

#include "platform/Draw.h"
#include "rtl/Wipe.h"
#include "ui/ControlInternals.h"
#include "ui/TAction.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/TPopupMenu.h"
#include "ui/TScreen.h"

// Each published property is registered with its getter and setter, so the type information can
// read and write it by name.
RTL_DEFINE_CLASS(TControl, TComponent,
                 Published("Left", &TControl::Left, &TControl::SetLeft),
                 Published("Top", &TControl::Top, &TControl::SetTop),
                 Published("Width", &TControl::Width, &TControl::SetWidth),
                 Published("Height", &TControl::Height, &TControl::SetHeight),
                 Published("Align", &TControl::Align, &TControl::SetAlign),
                 Published("Anchors", &TControl::Anchors, &TControl::SetAnchors),
                 Published("Visible", &TControl::Visible, &TControl::SetVisible),
                 Published("Enabled", &TControl::Enabled, &TControl::SetEnabled),
                 Published("Caption", &TControl::Caption, &TControl::SetCaption),
                 Published("Color", &TControl::Color, &TControl::SetColor),
                 Published("ParentColor", &TControl::ParentColor, &TControl::SetParentColor),
                 Published("Font", &TControl::Font, &TControl::SetFont),
                 Published("ParentFont", &TControl::ParentFont, &TControl::SetParentFont),
                 Published("Hint", &TControl::Hint, &TControl::SetHint),
                 Published("ShowHint", &TControl::ShowHint, &TControl::SetShowHint),
                 Published("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint),
                 Published("Cursor", &TControl::Cursor, &TControl::SetCursor),
                 Published("Constraints", &TControl::Constraints, &TControl::SetConstraints))

namespace ui_detail {

// Set only by SetCaptureControl. It is cleared when the capture is released, when the control is
// destroyed, and lazily by GetCaptureControl once the platform capture has moved elsewhere.
TControl* gCaptureControl = nullptr;

// The guard (the control's autoSizing_) stops re-entry, since CanAutoSize may itself set bounds.
// It is cleared again even when CanAutoSize throws. CanAutoSize works on copies, so a false answer
// leaves w and h as requested even if it wrote to them.
void LimitSize(TControl* c, TSizeConstraints* k, bool autoSize, bool& guard, int32_t& w, int32_t& h) {
  if (autoSize && !guard) {
    guard = true;
    int32_t nw = w, nh = h;
    try {
      if (c->CanAutoSize(nw, nh)) {
        w = nw;
        h = nh;
      }
    } catch (...) {
      guard = false;
      throw;
    }
    guard = false;
  }
  // Constraints are applied after auto-sizing, so an auto size still respects the limits. The
  // final clamp turns a negative size into 0; for example, a width of -5 with no constraints
  // becomes 0.
  if (k) k->Apply(w, h);
  if (w < 0) w = 0;
  if (h < 0) h = 0;
}

}  // namespace ui_detail

using namespace ui_detail;

namespace {

// The reference size for anchors: the parent's client width and height, not its outer bounds.
TSize ParentClientSize(TWinControl* p) {
  TRect r = p->ClientRect();
  return TSize{r.Width(), r.Height()};
}

}  // namespace

// ---- Helpers

TShiftState KeysToShiftState(WORD Keys) {
  // MK_* flags carry no Alt bit, so Alt is read from the current key state. GetKeyState is
  // negative while a key is held down.
  TShiftState s;
  if (Keys & MK_SHIFT) s.Include(ssShift);
  if (Keys & MK_CONTROL) s.Include(ssCtrl);
  if (Keys & MK_LBUTTON) s.Include(ssLeft);
  if (Keys & MK_RBUTTON) s.Include(ssRight);
  if (Keys & MK_MBUTTON) s.Include(ssMiddle);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Shift and Ctrl come from the current key state. Alt counts when either the key data's flag or
// the current state says it is down.
TShiftState KeyDataToShiftState(LPARAM KeyData) {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if ((KeyData & 0x20000000) || GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  return s;
}

// Everything here is read from the live key and button state. ssDouble is never set.
TShiftState GetShiftState() {
  TShiftState s;
  if (GetKeyState(VK_SHIFT) < 0) s.Include(ssShift);
  if (GetKeyState(VK_CONTROL) < 0) s.Include(ssCtrl);
  if (GetKeyState(VK_MENU) < 0) s.Include(ssAlt);
  if (GetKeyState(VK_LBUTTON) < 0) s.Include(ssLeft);
  if (GetKeyState(VK_RBUTTON) < 0) s.Include(ssRight);
  if (GetKeyState(VK_MBUTTON) < 0) s.Include(ssMiddle);
  return s;
}

// For "Save|Saves the file" this gives "Save". Without a bar it gives the whole hint.
std::string GetShortHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(0, bar);
}

// Only the first bar splits the hint, so "a|b|c" gives "b|c". An empty hint gives an empty string.
std::string GetLongHint(const std::string& Hint) {
  size_t bar = Hint.find('|');
  return bar == std::string::npos ? Hint : Hint.substr(bar + 1);
}

// The remembered control must still match the platform capture. A windowed control must own the
// capturing window, and a graphic control's parent must own it. Otherwise it is forgotten, and the
// result is the framework control whose window holds the capture, or null.
TControl* GetCaptureControl() {
  if (gCaptureControl) {
    // The capture may have been taken away by someone else.
    HWND want = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(gCaptureControl))
      want = w->HandleAllocated() ? w->Handle() : nullptr;
    else if (gCaptureControl->Parent() && gCaptureControl->Parent()->HandleAllocated())
      want = gCaptureControl->Parent()->Handle();
    // A windowed control without a window, or a graphic control without a windowed parent, can
    // never be the capturer.
    if (!want || GetCapture() != want) gCaptureControl = nullptr;
  }
  // The fallback is not stored, so the next call looks it up again.
  if (!gCaptureControl) return TWinControl::FindControl(GetCapture());
  return gCaptureControl;
}

// The remembered control is cleared first. Null releases the capture, and a graphic control
// without a parent captures nothing and leaves it null.
void SetCaptureControl(TControl* Control) {
  gCaptureControl = nullptr;
  if (!Control) {
    ReleaseCapture();
    return;
  }
  if (auto* w = dynamic_cast<TWinControl*>(Control)) {
    SetCapture(w->Handle());
    gCaptureControl = Control;
  } else if (Control->Parent()) {
    SetCapture(Control->Parent()->Handle());
    gCaptureControl = Control;
  }
}

// The walk climbs to the topmost ancestor. The result is null for null input or when that ancestor
// is not a form.
TCustomForm* GetParentForm(TControl* Control) {
  while (Control && Control->Parent()) Control = Control->Parent();
  return dynamic_cast<TCustomForm*>(Control);
}

// The walk climbs from the window under the point through its parents until one belongs to the
// framework. Foreign child windows therefore resolve to their framework host.
TControl* FindVCLWindow(TPoint Pos) {
  HWND h = WindowFromPoint(Pos);
  while (h) {
    if (TWinControl* c = TWinControl::FindControl(h)) return c;
    h = GetAncestor(h, GA_PARENT);
  }
  return nullptr;
}

// A windowed hit is refined to a child at the point (ControlAtPos, graphic children by default).
// If there is none, the windowed control itself is returned.
TControl* FindDragTarget(TPoint Pos, bool AllowDisabled) {
  TControl* c = FindVCLWindow(Pos);
  auto* w = dynamic_cast<TWinControl*>(c);
  if (!w) return c;
  if (TControl* g = w->ControlAtPos(w->ScreenToClient(Pos), AllowDisabled)) return g;
  return w;
}

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Events for the control are routed to its own WndProc until someone replaces WindowProc. The
  // font and constraints are owned here and deleted in the destructor.
  InitControls();
  constraints_ = new TSizeConstraints(this);
  WindowProc = [this](TMessage& m) { WndProc(m); };
  controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  font_ = new TFont();
  font_->OnChange = [this](TObject* s) { FontChanged(s); };
  // The font is matched to the screen's resolution only when a Screen exists at construction.
  if (Screen) font_->SetPixelsPerInch(Screen->PixelsPerInch());
}

TControl::~TControl() {
  // Secret text is wiped before the string's memory is given back.
  if (secretText_) WipeString(text_);
  delete font_;
  delete constraints_;
}

// Turning auto-size on resizes at once. Turning it off keeps the current size.
void TControl::SetAutoSize(bool v) {
  if (autoSize_ == v) return;
  autoSize_ = v;
  if (v) AdjustSize();
}

// Current bounds are re-applied so that LimitSize consults CanAutoSize. This is skipped while
// streaming and while a size is already being computed.
void TControl::AdjustSize() {
  if (!autoSize_ || autoSizing_ || ComponentState().Contains(csLoading)) return;
  SetBounds(left_, top_, width_, height_);
}

// This runs before the destructor, while virtual calls still reach derived classes. It detaches
// the control from the application, the capture, its action link and its parent in that order.
void TControl::BeforeDestruction() {
  Destroying();
  if (Application) Application->ControlDestroyed(this);
  if (gCaptureControl == this) gCaptureControl = nullptr;
  if (actionLink_) {
    // The link pointer is cleared before deletion, so anything reached while the link goes sees
    // none.
    TControlActionLink* l = actionLink_;
    actionLink_ = nullptr;
    delete l;
  }
  if (parent_) parent_->RemoveControl(this);
  inherited::BeforeDestruction();
}

// The call is synchronous through WindowProc, so a replaced WindowProc sees it too. Result stays 0
// unless a handler sets it.
LRESULT TControl::Perform(UINT Msg, WPARAM WParam, LPARAM LParam) {
  TMessage m{Msg, WParam, LParam, 0};
  WindowProc(m);
  return m.Result;
}

void TControl::WndProc(TMessage& Message) {
  if (IsMouseMessage(Message.Msg)) {
    if (Message.Msg == WM_MOUSEMOVE && Application) Application->HintMouseMessage(this, Message);
    // A control that does not take double clicks gets the second press of
    // one as a plain press.
    if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) {
      // For a control without csDoubleClicks, the second press is rewritten, so Dispatch routes it
      // to WMLButtonDown and a Click can follow.
      if (!controlStyle_.Contains(csDoubleClicks) && Message.Msg == WM_LBUTTONDBLCLK)
        Message.Msg = WM_LBUTTONDOWN;
    }
  }
  Dispatch(Message);
}

// Messages with no case, CM_CURSORCHANGED and CM_SHOWHINTCHANGED among them, end in
// DefaultHandler. For a plain TControl that handler ignores them.
void TControl::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_LBUTTONDOWN: WMLButtonDown(Message); return;
    case WM_RBUTTONDOWN: WMRButtonDown(Message); return;
    case WM_MBUTTONDOWN: WMMButtonDown(Message); return;
    case WM_LBUTTONDBLCLK: WMLButtonDblClk(Message); return;
    case WM_LBUTTONUP: WMLButtonUp(Message); return;
    case WM_RBUTTONUP: WMRButtonUp(Message); return;
    case WM_MBUTTONUP: WMMButtonUp(Message); return;
    case WM_MOUSEMOVE: WMMouseMove(Message); return;
    case WM_MOUSEWHEEL: WMMouseWheel(Message); return;
    case WM_CONTEXTMENU: WMContextMenu(Message); return;
    case CM_ENABLEDCHANGED: CMEnabledChanged(Message); return;
    case CM_VISIBLECHANGED: CMVisibleChanged(Message); return;
    case CM_COLORCHANGED: CMColorChanged(Message); return;
    case CM_FONTCHANGED: CMFontChanged(Message); return;
    case CM_TEXTCHANGED: CMTextChanged(Message); return;
    case CM_PARENTCOLORCHANGED: CMParentColorChanged(Message); return;
    case CM_PARENTFONTCHANGED: CMParentFontChanged(Message); return;
    case CM_PARENTSHOWHINTCHANGED: CMParentShowHintChanged(Message); return;
    case CM_HITTEST: CMHitTest(Message); return;
    case CM_MOUSEENTER: CMMouseEnter(Message); return;
    case CM_MOUSELEAVE: CMMouseLeave(Message); return;
    case CM_HINTSHOW: CMHintShow(Message); return;
    default: DefaultHandler(Message);
  }
}

void TControl::DefaultHandler(TMessage& Message) {}

// -- Placement

void TControl::SetParent(TWinControl* AParent) {
  // The control leaves the old parent before joining the new one. Anchor distances are then
  // recorded against the new parent. A null parent only removes the control.
  if (parent_ == AParent) return;
  if (AParent == this) throw EInvalidOperation("A control cannot have itself as its parent");
  if (parent_) parent_->RemoveControl(this);
  if (AParent) {
    AParent->InsertControl(this);
    UpdateAnchorRules();
  }
}

// Limits are applied before the comparison, so a request clamped back to the current bounds counts
// as no change and repaints nothing.
void TControl::SetBounds(int32_t ALeft, int32_t ATop, int32_t AWidth, int32_t AHeight) {
  LimitSize(this, constraints_, autoSize_, autoSizing_, AWidth, AHeight);
  if (ALeft == left_ && ATop == top_ && AWidth == width_ && AHeight == height_) return;
  // The old rectangle and the new one are both invalidated, so a graphic control leaves no trail
  // in its parent.
  InvalidateControl(Visible(), false);
  TSize old{width_, height_};
  left_ = ALeft;
  top_ = ATop;
  width_ = AWidth;
  height_ = AHeight;
  InvalidateControl(Visible(), false);
  BoundsChanged(old);
}

// Resize fires only when the size changed, not on a pure move.
void TControl::BoundsChanged(TSize oldSize) {
  UpdateAnchorRules();
  RequestAlign();
  if (oldSize.cx != width_ || oldSize.cy != height_) Resize();
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// This is the whole control at origin 0,0; windowed controls override it.
TRect TControl::ClientRect() { return Rect(0, 0, width_, height_); }

void TControl::SetClientSize(int32_t w, int32_t h) { SetBounds(left_, top_, w, h); }

TPoint TControl::ClientOrigin() {
  // Without a parent, its own left and top serve as the screen position.
  if (!parent_) return TPoint{left_, top_};
  TPoint p = parent_->ClientOrigin();
  return TPoint{p.X + left_, p.Y + top_};
}

TPoint TControl::ClientToScreen(TPoint p) {
  TPoint o = ClientOrigin();
  return TPoint{p.X + o.X, p.Y + o.Y};
}

TPoint TControl::ScreenToClient(TPoint p) {
  TPoint o = ClientOrigin();
  return TPoint{p.X - o.X, p.Y - o.Y};
}

// The sides an aligned control fills become its anchors.
void TControl::SetAlign(TAlign v) {
  if (align_ == v) return;
  TAlign old = align_;
  align_ = v;
  // Aligned controls hold to the sides they fill.
  switch (v) {
    case alTop: anchors_ = TAnchors{akLeft, akTop, akRight}; break;
    case alBottom: anchors_ = TAnchors{akLeft, akRight, akBottom}; break;
    case alLeft: anchors_ = TAnchors{akLeft, akTop, akBottom}; break;
    case alRight: anchors_ = TAnchors{akRight, akTop, akBottom}; break;
    case alClient: anchors_ = TAnchors{akLeft, akTop, akRight, akBottom}; break;
    default:
      // Only leaving a side or client alignment resets the anchors to left and top. Coming from
      // alNone or alCustom keeps the anchors the user set.
      if (old != alNone && old != alCustom) anchors_ = TAnchors{akLeft, akTop};
  }
  RequestAlign();
}

void TControl::SetAnchors(TAnchors v) {
  if (anchors_ == v) return;
  anchors_ = v;
  UpdateAnchorRules();
}

void TControl::UpdateAnchorRules() {
  // This is skipped while AnchorTo places the control, so its own move cannot overwrite the
  // reference, and when there is no parent.
  if (anchorMoving_ || !parent_) return;
  anchorRect_ = BoundsRect();
  anchorParentSize_ = ParentClientSize(parent_);
}

// Offsets are always measured from the recorded rectangle, not the current bounds, so repeated
// resizes do not accumulate. For example, with akRight only, a recorded parent width of 200, left
// at 150 and a new width of 260, dx is 60 and left becomes 210. With akLeft and akRight the width
// grows by 60 instead, and with neither the left edge moves 30.
void TControl::AnchorTo(TSize ps) {
  if (align_ != alNone || anchors_ == TAnchors{akLeft, akTop}) return;
  // With no parent size recorded yet, there is nothing to measure against.
  if (anchorParentSize_.cx == 0 && anchorParentSize_.cy == 0) return;
  TRect r = anchorRect_;
  int32_t dx = ps.cx - anchorParentSize_.cx, dy = ps.cy - anchorParentSize_.cy;
  int32_t l = r.Left, t = r.Top, w = r.Width(), h = r.Height();
  if (anchors_.Contains(akRight)) {
    if (anchors_.Contains(akLeft)) w = std::max(0, w + dx);
    else l += dx;
  } else if (!anchors_.Contains(akLeft)) {
    l += dx / 2;  // neither side: keeps its place relative to the centre
  }
  if (anchors_.Contains(akBottom)) {
    if (anchors_.Contains(akTop)) h = std::max(0, h + dy);
    else t += dy;
  } else if (!anchors_.Contains(akTop)) {
    t += dy / 2;
  }
  // The flag is reset even when SetBounds throws; otherwise anchor rules would stay frozen.
  anchorMoving_ = true;
  try {
    SetBounds(l, t, w, h);
  } catch (...) {
    anchorMoving_ = false;
    throw;
  }
  anchorMoving_ = false;
}

void TControl::RequestAlign() {
  // No realign is requested while the component is being destroyed.
  if (parent_ && !ComponentState().Contains(csDestroying)) parent_->AlignControl(this);
}

void TControl::BringToFront() {
  // Without a parent, only the platform window is raised. No SWP_NOACTIVATE is given here, so
  // activation may follow.
  if (!parent_) {
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
      SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    return;
  }
  // The parent's list runs bottom first, so the last entry is drawn on top. A graphic control
  // needs a repaint to show its new place.
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    Invalidate();
}

void TControl::SendToBack() {
  if (!parent_) {
    if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
      SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  // The first entry is the bottom of the z-order.
  list.insert(list.begin(), this);
  if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated())
    SetWindowPos(w->Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  else
    Invalidate();
}

// -- State

void TControl::SetVisible(bool v) {
  if (visible_ == v) return;
  // VisibleChanging sees the old value. RequestAlign then lets the parent give a hidden control's
  // space to others.
  VisibleChanging();
  visible_ = v;
  Perform(CM_VISIBLECHANGED, v ? 1 : 0);
  RequestAlign();
}

void TControl::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  Perform(CM_ENABLEDCHANGED);
}

// Every parent up the chain must be showing. TWinControl answers from its own showing flag
// instead.
bool TControl::Showing() const { return visible_ && parent_ && parent_->Showing(); }

void TControl::SetText(const std::string& v) {
  if (text_ == v) return;
  // Secret text is replaced through ReplaceSecretText rather than plain assignment.
  if (secretText_)
    ReplaceSecretText(text_, v);
  else
    text_ = v;
  Perform(CM_TEXTCHANGED);
}

void TControl::SetColor(TColor v) {
  // Assigning a colour always stops following the parent, even when the value is unchanged.
  // CMParentColorChanged restores the flag after its own SetColor.
  if (color_ != v) {
    color_ = v;
    Perform(CM_COLORCHANGED);
  }
  parentColor_ = false;
}

void TControl::SetParentColor(bool v) {
  if (parentColor_ == v) return;
  // Turning this on takes the parent's colour at once when there is a parent. Turning it off keeps
  // the current colour.
  parentColor_ = v;
  if (v && parent_) Perform(CM_PARENTCOLORCHANGED);
}

void TControl::SetParentFont(bool v) {
  if (parentFont_ == v) return;
  // Same as ParentColor: turning it on copies the parent's font immediately when parented.
  parentFont_ = v;
  if (v && parent_) Perform(CM_PARENTFONTCHANGED);
}

void TControl::FontChanged(TObject*) {
  // A direct font change stops following the parent. A change made by CMParentFontChanged's Assign
  // is recognised by fontFromParent_ and keeps it.
  if (!fontFromParent_) parentFont_ = false;
  Perform(CM_FONTCHANGED);
}

void TControl::SetShowHint(bool v) {
  // Setting the value always ends following the parent. Children are notified even when nothing
  // changed, and each follows only if its own ParentShowHint is set.
  const bool changed = showHint_ != v;
  showHint_ = v;
  parentShowHint_ = false;
  // The control itself hears of it too (a toolbar passes it to its view).
  if (changed) Perform(CM_SHOWHINTCHANGED);
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
  if (parentShowHint_ == v) return;
  parentShowHint_ = v;
  // Turning this on pulls the parent's value through CMParentShowHintChanged.
  if (v) Perform(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetCursor(TCursor v) {
  if (cursor_ == v) return;
  cursor_ = v;
  Perform(CM_CURSORCHANGED);
}

// -- Painting

void TControl::InvalidateControl(bool IsVisible, bool IsOpaque) {
  // Only graphic controls are invalidated here, in the parent's window. The background is erased
  // unless the control or the caller says it is opaque.
  if (!IsVisible || !parent_ || !parent_->HandleAllocated()) return;
  if (dynamic_cast<TWinControl*>(this)) return;
  TRect r = BoundsRect();
  InvalidateRect(parent_->Handle(), &r, !(IsOpaque || controlStyle_.Contains(csOpaque)));
}

void TControl::Invalidate() { InvalidateControl(Visible(), controlStyle_.Contains(csOpaque)); }

void TControl::Update() {
  // A graphic control has no window of its own, so painting is flushed through the parent.
  if (parent_) parent_->Update();
}

void TControl::Repaint() {
  if (!Visible() || !parent_ || !parent_->HandleAllocated()) return;
  Invalidate();
  Update();
}

// -- Messages

void TControl::DoMouseDown(TMessage& Message, TMouseButton Button, TShiftState Shift) {
  // Flags from the message are merged with the extra state, such as ssDouble for a double click.
  TPoint p = MsgPoint(Message);
  MouseDown(Button, Shift + KeysToShiftState(WORD(Message.WParam)), p.X, p.Y);
}

void TControl::DoMouseUp(TMessage& Message, TMouseButton Button) {
  TPoint p = MsgPoint(Message);
  MouseUp(Button, KeysToShiftState(WORD(Message.WParam)), p.X, p.Y);
}

void TControl::WMLButtonDown(TMessage& Message) {
  // Other mouse modes end first. csClicked marks a press whose release may become a Click.
  SendCancelMode(this);
  if (controlStyle_.Contains(csCaptureMouse)) SetCaptureControl(this);
  if (controlStyle_.Contains(csClickEvents)) controlState_.Include(csClicked);
  controlState_.Include(csLButtonDown);
  DoMouseDown(Message, mbLeft, {});
}

// csClicked is not set, so the release after a double click produces no Click. DblClick runs
// before MouseDown, which carries ssDouble.
void TControl::WMLButtonDblClk(TMessage& Message) {
  SendCancelMode(this);
  if (controlStyle_.Contains(csCaptureMouse)) SetCaptureControl(this);
  if (controlStyle_.Contains(csClickEvents)) DblClick();
  DoMouseDown(Message, mbLeft, TShiftState{ssDouble});
}

void TControl::WMRButtonDown(TMessage& Message) { DoMouseDown(Message, mbRight, {}); }
void TControl::WMMButtonDown(TMessage& Message) { DoMouseDown(Message, mbMiddle, {}); }

void TControl::WMLButtonUp(TMessage& Message) {
  // The capture is released only when this control holds it. Click fires only when the release
  // lies inside the client rectangle, so dragging off before releasing cancels the click.
  if (controlStyle_.Contains(csCaptureMouse) && GetCaptureControl() == this) SetCaptureControl(nullptr);
  controlState_.Exclude(csLButtonDown);
  if (controlState_.Contains(csClicked)) {
    controlState_.Exclude(csClicked);
    TRect r = ClientRect();
    if (PtInRect(&r, MsgPoint(Message))) Click();
  }
  DoMouseUp(Message, mbLeft);
}

void TControl::WMRButtonUp(TMessage& Message) {
  DoMouseUp(Message, mbRight);
  // The window's default handling turns the release into a context-menu
  // request.
  DefaultHandler(Message);
}
void TControl::WMMButtonUp(TMessage& Message) { DoMouseUp(Message, mbMiddle); }

void TControl::WMMouseMove(TMessage& Message) {
  if (Application) Application->MouseOver(this);
  TPoint p = MsgPoint(Message);
  MouseMove(KeysToShiftState(WORD(Message.WParam)), p.X, p.Y);
}

void TControl::DoContextPopup(TPoint MousePos, bool& Handled) {
  if (OnContextPopup) OnContextPopup(this, MousePos, Handled);
}

// A context-menu request inside the client area; others (the frame, a
// child's unhandled request) go on to the default handling and the parent.
void TControl::WMContextMenu(TMessage& Message) {
  // A non-zero Result means the request was already handled lower down. Nothing happens while
  // designing.
  if (Message.Result != 0 || ComponentState().Contains(csDesigning)) return;
  TPoint screen{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  // A request from the keyboard carries -1,-1 in LParam. The client point then stays -1,-1, which
  // no mouse request can reach, since such a point fails the client-area test.
  TPoint p{-1, -1};  // from the keyboard
  if (screen.X != -1 || screen.Y != -1) {
    p = ScreenToClient(screen);
    TRect cr = ClientRect();
    if (!PtInRect(&cr, p)) {
      DefaultHandler(Message);
      return;
    }
  }
  bool handled = false;
  DoContextPopup(p, handled);
  // A popup event that sets Handled wins. Otherwise the control's own menu is tried.
  if (handled || PopupContextMenu(screen, p.X == -1 && p.Y == -1)) {
    Message.Result = 1;
    return;
  }
  DefaultHandler(Message);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
  if (popupMenu_ == v) return;
  // A free notification lets Notification clear the pointer when the menu is destroyed.
  if (popupMenu_) popupMenu_->RemoveFreeNotification(this);
  popupMenu_ = v;
  if (v) v->FreeNotification(this);
}

bool TControl::PopupContextMenu(TPoint Screen, bool FromKeyboard) {
  if (!popupMenu_ || !popupMenu_->AutoPopup()) return false;
  // A press that started a mouse mode (a drag, a pressed button) ends
  // before the menu takes the mouse.
  SendCancelMode(nullptr);
  popupMenu_->SetPopupComponent(this);
  // A keyboard request opens the menu at the control's client origin on screen.
  if (FromKeyboard) Screen = ClientToScreen(TPoint{0, 0});
  popupMenu_->Popup(Screen.X, Screen.Y);
  return true;
}

void TControl::WMMouseWheel(TMessage& Message) {
  TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
  // A wheel that the event leaves unhandled passes to the parent, and so up the chain, with the
  // parent's answer returned. The position is in screen coordinates.
  if (DoMouseWheel(KeysToShiftState(LOWORD(Message.WParam)), GET_WHEEL_DELTA_WPARAM(Message.WParam), p)) {
    Message.Result = 1;
    return;
  }
  if (parent_) {
    Message.Result = parent_->Perform(WM_MOUSEWHEEL, Message.WParam, Message.LParam);
    return;
  }
  DefaultHandler(Message);
}

bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  return handled;
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

// OnClick takes precedence; the action runs only when no OnClick is assigned.
void TControl::Click() {
  if (OnClick) OnClick(this);
  else if (actionLink_) actionLink_->Execute(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::SendCancelMode(TControl* Sender) {
  // The cancel goes to the topmost ancestor, and only a form passes it on.
  TControl* c = this;
  while (c->parent_) c = c->parent_;
  if (auto* f = dynamic_cast<TCustomForm*>(c)) f->SendCancelMode(Sender);
}

void TControl::CMEnabledChanged(TMessage&) { Invalidate(); }

// The control is invalidated whether shown or hidden. The background is erased when hiding, or
// when showing a control that is not opaque.
void TControl::CMVisibleChanged(TMessage&) { InvalidateControl(true, visible_ && controlStyle_.Contains(csOpaque)); }

void TControl::CMColorChanged(TMessage&) { Invalidate(); }

void TControl::CMFontChanged(TMessage&) { Invalidate(); }

void TControl::CMTextChanged(TMessage&) { Invalidate(); }

void TControl::CMParentColorChanged(TMessage& Message) {
  if (!parentColor_) return;
  // With WParam non-zero, the colour comes in LParam. Otherwise it comes from the parent, and the
  // control keeps its own colour when it has none.
  TColor c = Message.WParam ? TColor(Message.LParam) : (parent_ ? parent_->Color() : color_);
  SetColor(c);
  parentColor_ = true;
}

void TControl::CMParentFontChanged(TMessage&) {
  if (!parentFont_ || !parent_) return;
  // This flag keeps FontChanged from clearing parentFont_ during the copy, and is reset even if
  // Assign throws.
  fontFromParent_ = true;
  try {
    font_->Assign(parent_->Font());
  } catch (...) {
    fontFromParent_ = false;
    throw;
  }
  fontFromParent_ = false;
}

void TControl::CMParentShowHintChanged(TMessage&) {
  if (!parentShowHint_ || !parent_) return;
  // The field is set directly, so SetShowHint does not clear following. The notice then passes on
  // to the children.
  showHint_ = parent_->ShowHint();
  if (auto* w = dynamic_cast<TWinControl*>(this)) w->NotifyControls(CM_PARENTSHOWHINTCHANGED);
}

// By default, every point counts as a hit.
void TControl::CMHitTest(TMessage& Message) { Message.Result = 1; }

void TControl::CMMouseEnter(TMessage& Message) {
  // The notice climbs the chain with the same LParam, so every ancestor hears it. Only the control
  // named in LParam, or any control when it is 0, fires OnMouseEnter.
  if (parent_) parent_->Perform(CM_MOUSEENTER, 0, Message.LParam);
  if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this))
    if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::CMMouseLeave(TMessage& Message) {
  // Leaving follows the same rule as entering: the notice climbs, and only the named control fires
  // its event.
  if (parent_) parent_->Perform(CM_MOUSELEAVE, 0, Message.LParam);
  if (Message.LParam == 0 || Message.LParam == reinterpret_cast<LPARAM>(this))
    if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // When the linked action is removed, the link is dropped; when the popup menu is removed, its
  // pointer is cleared.
  if (Operation == opRemove && actionLink_ && AComponent == actionLink_->Action()) SetAction(nullptr);
  if (Operation == opRemove && AComponent == popupMenu_) popupMenu_ = nullptr;
}

void TControl::Loaded() {
  inherited::Loaded();
  if (parent_) {
    // Parent colour and font are applied only after streaming, when the parent is known. The
    // control then asks for alignment.
    if (parentColor_) Perform(CM_PARENTCOLORCHANGED);
    if (parentFont_) Perform(CM_PARENTFONTCHANGED);
  }
  RequestAlign();
}

// -- Actions

TBasicAction* TControl::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TControl::SetAction(TBasicAction* v) {
  // Clearing the action deletes the link, drops the free notification and removes csActionClient.
  if (!v) {
    if (actionLink_) {
      TBasicAction* old = actionLink_->Action();
      delete actionLink_;
      actionLink_ = nullptr;
      if (old) old->RemoveFreeNotification(this);
    }
    controlStyle_.Exclude(csActionClient);
    return;
  }
  // The link is created once and reused. While loading, ActionChange copies only into defaults, so
  // streamed values win.
  if (!actionLink_) actionLink_ = new TControlActionLink(this);
  actionLink_->SetAction(v);
  controlStyle_.Include(csActionClient);
  ActionChange(v, ComponentState().Contains(csLoading));
  v->FreeNotification(this);
}

void TControl::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  // With CheckDefaults, an empty caption or one equal to the component name counts as a default. A
  // control that is enabled or visible takes the action's value. Senders that are not
  // TCustomAction are ignored.
  if (!CheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
  if (!CheckDefaults || Enabled()) SetEnabled(a->Enabled());
  if (!CheckDefaults || Hint().empty()) SetHint(a->Hint());
  if (!CheckDefaults || Visible()) SetVisible(a->Visible());
}

void TControl::InitiateAction() {
  // The link refreshes the control from its action during idle time; nothing happens without a
  // link.
  if (actionLink_) actionLink_->Update();
}
