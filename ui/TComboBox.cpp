/*
 * Implements a combo box drawn by the control itself, with its drop-down list as a separate
 * top-level pop-up window. TCustomComboBox holds the items, the chosen index and the style, and
 * opens or closes the list through SetDroppedDown. While the list is open, it holds the mouse
 * capture and keeps a hot row and a top row; keys typed into the box move the hot row. A choice
 * made by the user, by click, Enter or typing, always goes through Choose, which sets ItemIndex
 * and then fires the click and select or change events.
 */
#include "ui/TComboBox.h"

#include <algorithm>
#include <cctype>

#include "platform/Draw.h"
#include "platform/Input.h"
#include "ui/ControlPaint.h"
#include "platform/ScrollBar.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "rtl/Codepage.h"
#include "ui/TScreen.h"

RTL_DEFINE_CLASS(TComboListBox, TCustomControl)
RTL_DEFINE_CLASS(TCustomComboBox, TCustomControl,
                 Published("Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems),
                 Published("ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex),
                 Published("Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle),
                 Published("DropDownCount", &TCustomComboBox::DropDownCount,
                           &TCustomComboBox::SetDropDownCount),
                 Published("Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted),
                 Published("MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength),
                 Published("Text", &TCustomComboBox::Text, &TCustomComboBox::SetText))
RTL_DEFINE_CLASS(TComboBox, TCustomComboBox)

// ---- TComboListBox

TComboListBox::TComboListBox(TCustomComboBox* Combo) : TCustomControl(Combo), combo_(Combo) {
  controlStyle_ = TControlStyle{csCaptureMouse};
  SetVisible(false);
  color_ = clWindow;
}

void TComboListBox::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  // The list is a top-level pop-up with no parent, so it is not clipped to the form, and it never
  // takes activation from the form that owns the box.
  Params.Style = WS_POPUP | WS_BORDER | WS_VSCROLL;
  Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE;
  Params.WndParent = nullptr;
}

int32_t TComboListBox::ItemHeight() {
  MatchCanvasFont(Canvas(), combo_->Font());
  // The row height is the text height in the combo box's font plus 2; for example, a 13-pixel font
  // gives 15-pixel rows.
  return Canvas()->TextHeight("Ag") + 2;
}

int32_t TComboListBox::VisibleRows() {
  // Both max calls keep the result at 1 or more and avoid dividing by zero, so the scrolling code
  // never works with zero rows; a 120-pixel client area with 15-pixel rows gives 8.
  return std::max(1, ClientHeight() / std::max(1, ItemHeight()));
}

int32_t TComboListBox::ItemAtPos(int32_t Y) {
  if (Y < 0 || Y >= ClientHeight()) return -1;
  // For example, with top_ 3 and 15-pixel rows, Y 40 falls in row 3 + 40 / 15 = 5; a row past the
  // last item gives -1.
  int32_t i = top_ + Y / ItemHeight();
  return i < combo_->Items()->Count() ? i : -1;
}

void TComboListBox::SetTopIndex(int32_t v) {
  // The last page is kept full: with 20 items and 8 visible rows, top_ is held within 0 .. 12, and
  // with fewer items than rows it stays 0.
  v = std::clamp(v, 0, std::max(0, combo_->Items()->Count() - VisibleRows()));
  if (v == top_) return;
  top_ = v;
  UpdateScrollBar();
  Invalidate();
}

void TComboListBox::SetHotIndex(int32_t v) {
  // Values past the end are taken as the last item, while -1 is kept and means that no row is hot.
  if (v >= combo_->Items()->Count()) v = combo_->Items()->Count() - 1;
  if (v == hot_) return;
  hot_ = v;
  if (hot_ >= 0) {
    // Scrolls just far enough to show the hot row; for example, hot 10 with top 0 and 8 rows sets
    // top to 10 - 8 + 1 = 3.
    if (hot_ < top_) SetTopIndex(hot_);
    else if (hot_ >= top_ + VisibleRows()) SetTopIndex(hot_ - VisibleRows() + 1);
  }
  Invalidate();
}

void TComboListBox::UpdateScrollBar() {
  if (!HandleAllocated()) return;
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  si.nMin = 0;
  // The range covers every item and the page is one screenful, so the thumb size shows what
  // fraction of the items is visible.
  si.nMax = combo_->Items()->Count() - 1;
  si.nPage = UINT(VisibleRows());
  si.nPos = top_;
  SetScrollInfo(Handle(), SB_VERT, &si, true);
}

void TComboListBox::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TRect r = ClientRect();
  if (PtInRect(&r, TPoint{X, Y})) SetHotIndex(ItemAtPos(Y));
  TCustomControl::MouseMove(Shift, X, Y);
}

void TComboListBox::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  TRect r = ClientRect();
  if (Button == mbLeft && PtInRect(&r, TPoint{X, Y})) {
    int32_t i = ItemAtPos(Y);
    // The list closes before Choose, so the OnSelect or OnChange handlers run with the list
    // already hidden; a release below the last item closes the list without a choice.
    combo_->SetDroppedDown(false);
    if (i >= 0) combo_->Choose(i);
  }
}

bool TComboListBox::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  // Each 120-unit wheel notch scrolls 3 rows, with positive deltas moving up; for example, -120
  // gives top_ + 3, while a delta below 120 moves nothing because of integer division.
  SetTopIndex(top_ - WheelDelta / 120 * 3);
  return true;
}

void TComboListBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
      // Clicking the list never activates it, so keyboard focus stays in the combo box that
      // handles the keys.
      Message.Result = MA_NOACTIVATE;
      return;
    case WM_LBUTTONDOWN: {
      // A press outside the list (the capture brings it here) closes it.
      TPoint p{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)};
      TRect r = ClientRect();
      if (!PtInRect(&r, p)) {
        TPoint s = ClientToScreen(p);
        TRect w;
        GetWindowRect(Handle(), w);
        // The window rectangle includes the border and the scroll bar, so presses there pass on to
        // normal handling, and only presses fully outside the window close the list.
        if (!PtInRect(&w, s)) {
          combo_->SetDroppedDown(false);
          return;
        }
      }
      break;
    }
    case WM_VSCROLL: {
      int32_t code = LOWORD(Message.WParam);
      switch (code) {
        case SB_LINEUP: SetTopIndex(top_ - 1); break;
        case SB_LINEDOWN: SetTopIndex(top_ + 1); break;
        case SB_PAGEUP: SetTopIndex(top_ - VisibleRows()); break;
        case SB_PAGEDOWN: SetTopIndex(top_ + VisibleRows()); break;
        case SB_THUMBTRACK:
        // The thumb position is read from the high word as a signed 16-bit value, and SetTopIndex
        // then clamps it into range.
        case SB_THUMBPOSITION: SetTopIndex(int16_t(HIWORD(Message.WParam))); break;
      }
      return;
    }
    case WM_SHOWWINDOW:
      break;
  }
  TCustomControl::Dispatch(Message);
}

void TComboListBox::Paint() {
  TRect r = ClientRect();
  HDC dc = OpenPaint(Canvas(), combo_->Font(), clWindow, r);
  int32_t h = ItemHeight();
  // The loop draws rows from top_ until the items run out or the client area is full.
  for (int32_t i = top_, y = 0; i < combo_->Items()->Count() && y < r.Bottom; ++i, y += h) {
    TRect ir = Rect(0, y, r.Right, y + h);
    if (i == hot_) {
      Canvas()->Brush()->SetColor(clHighlight);
      Canvas()->FillRect(ir);
      SetTextColor(dc, ColorToRGB(clHighlightText));
    } else {
      SetTextColor(dc, ColorToRGB(combo_->Font()->Color()));
    }
    TRect tr = ir;
    tr.Left += 2;
    // Filling a highlight makes the canvas paint text backgrounds again.
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, combo_->Items()->Strings(i), &tr, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

// ---- TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TCustomControl(AOwner), items_(new TStringList) {
  // No click events of its own: OnClick reports a choice of an item.
  controlStyle_ = TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks};
  // The default size of the box is 145 x 21 pixels.
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  color_ = clWindow;
  // Every change to the items goes through ItemsChanged, which keeps itemIndex_ and the shown text
  // consistent with the list of items.
  items_->OnChange = [this](TObject* s) { ItemsChanged(s); };
  list_ = new TComboListBox(this);
}

TCustomComboBox::~TCustomComboBox() {
  // The handler is unhooked before the list is freed, so freeing the items cannot call back into a
  // box that is partly destroyed.
  items_->OnChange = nullptr;
  items_->Free();
}

void TCustomComboBox::BeforeDestruction() {
  // Closing the list here releases the mouse capture and hides the pop-up while the object is
  // still complete.
  if (droppedDown_) SetDroppedDown(false);
  TCustomControl::BeforeDestruction();
}

void TCustomComboBox::ItemsChanged(TObject*) {
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
  // In csDropDownList style, the text is always the chosen item's text, or empty when nothing is
  // chosen.
  if (style_ == csDropDownList) TCustomControl::SetText(itemIndex_ >= 0 ? items_->Strings(itemIndex_) : "");
  Invalidate();
  if (droppedDown_) list_->Invalidate();
}

void TCustomComboBox::SetSorted(bool v) {
  sorted_ = v;
  items_->SetSorted(v);
}

void TCustomComboBox::SetItemIndex(int32_t v) {
  // Any index out of range, including negative values other than -1, clears the choice.
  if (v < -1 || v >= items_->Count()) v = -1;
  itemIndex_ = v;
  TCustomControl::SetText(v >= 0 ? items_->Strings(v) : "");
  Invalidate();
}

void TCustomComboBox::SetText(const std::string& v) {
  if (style_ == csDropDownList) {
    // Only an item's text can show; another text clears the choice.
    SetItemIndex(items_->IndexOf(v));
    return;
  }
  // A MaxLength of 0 means no limit; otherwise the text is cut to that many bytes, so MaxLength 3
  // turns "abcdef" into "abc".
  std::string s = maxLength_ > 0 && int32_t(v.size()) > maxLength_ ? v.substr(0, size_t(maxLength_)) : v;
  // In an editable box, the index follows the text: it is the item that IndexOf finds with exactly
  // that text.
  itemIndex_ = items_->IndexOf(s);
  TCustomControl::SetText(s);
  Invalidate();
}

void TCustomComboBox::Clear() {
  items_->Clear();
  SetItemIndex(-1);
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
  style_ = v;
  // Switching to csDropDownList resets the text to the chosen item, which drops any text that was
  // typed by hand.
  if (v == csDropDownList) SetItemIndex(itemIndex_);
  Invalidate();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Choose(int32_t Index) {
  if (Index < 0 || Index >= items_->Count()) return;
  // Choosing the shown item again fires no events, but in an editable box whose typed text differs
  // from the item, the text is reset and the events still run.
  if (Index == itemIndex_ && Text() == items_->Strings(Index)) return;
  SetItemIndex(Index);
  // A choice by the user is a click; then OnSelect when set, else OnChange.
  TCustomControl::Click();
  if (OnSelect) OnSelect(this);
  else Change();
}

void TCustomComboBox::SetDroppedDown(bool v) {
  if (v == droppedDown_) return;
  if (v) {
    // OnDropDown runs before the size of the list is worked out, so a handler can still fill in
    // the items.
    if (OnDropDown) OnDropDown(this);
    droppedDown_ = true;
    // For example, 3 items with DropDownCount 8 give 3 rows, and an empty list still gets 1 row;
    // the height is the rows times the row height plus 2 for the border.
    int32_t rows = std::clamp(items_->Count(), 1, dropDownCount_);
    TPoint p = ClientToScreen(TPoint{0, Height()});
    int32_t h = rows * list_->ItemHeight() + 2;
    // When the list would run past the bottom of the screen, it opens above the box instead.
    if (Screen && p.Y + h > Screen->Height()) p = ClientToScreen(TPoint{0, -h});
    // The window handle must exist before SetWindowPos and the scroll-bar update use it.
    list_->HandleNeeded();
    list_->top_ = 0;
    list_->hot_ = -1;
    // The list is as wide as its widest entry, when that is wider than the
    // box: entries are not cut off.
    MatchCanvasFont(list_->Canvas(), Font());
    int32_t w = Width();
    // Room for the scroll bar is added only when not every item fits in the rows shown.
    int32_t scroll = items_->Count() > rows ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    for (int32_t i = 0; i < items_->Count(); ++i)
      w = std::max(w, list_->Canvas()->TextWidth(items_->Strings(i)) + 8 + scroll);
    if (Screen) {
      w = std::min(w, Screen->Width());
      // A list that would run past the right edge of the screen is moved left, but never past the
      // screen's left edge.
      if (p.X + w > Screen->Width()) p.X = std::max(0, Screen->Width() - w);
    }
    SetWindowPos(list_->Handle(), HWND_TOPMOST, p.X, p.Y, w, h, SWP_NOACTIVATE);
    list_->SetBounds(p.X, p.Y, w, h);
    // The scroll bar is updated only after the new bounds are set, so VisibleRows reflects the new
    // height.
    list_->UpdateScrollBar();
    list_->SetHotIndex(itemIndex_);
    // SetHotIndex first scrolls the chosen item into view, then this line centres it; for example,
    // item 20 with 8 rows gives top 16, and SetTopIndex then clamps that value.
    list_->SetTopIndex(itemIndex_ >= 0 ? itemIndex_ - rows / 2 : 0);
    list_->SetVisible(true);
    SetWindowPos(list_->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    // With the capture held, presses anywhere reach the list's Dispatch, which closes the list on
    // presses outside it.
    SetCaptureControl(list_);
  } else {
    droppedDown_ = false;
    // The capture is released only if the list still holds it, so a capture taken by another
    // control is left alone.
    if (GetCaptureControl() == list_) SetCaptureControl(nullptr);
    list_->SetVisible(false);
    if (list_->HandleAllocated()) ShowWindow(list_->Handle(), SW_HIDE);
    if (OnCloseUp) OnCloseUp(this);
  }
  Invalidate();
}

void TCustomComboBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    // The button zone is the scroll-bar width plus 2 pixels from the right edge; in csDropDownList
    // style a press anywhere toggles the list.
    bool onButton = X >= Width() - GetSystemMetrics(SM_CXVSCROLL) - 2;
    if (style_ == csDropDownList || onButton) {
      SetDroppedDown(!droppedDown_);
      if (droppedDown_) {
        // When the press opens the list, the base handler is skipped and csLButtonDown is cleared,
        // so this control does not treat the opening press as a held left button.
        controlState_.Exclude(csLButtonDown);
        return;
      }
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomComboBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (Key == 0) return;
  int32_t n = items_->Count();
  if (droppedDown_) {
    int32_t hot = list_->HotIndex();
    int32_t page = list_->VisibleRows();
    switch (Key) {
      case VK_UP: list_->SetHotIndex(std::max(0, hot - 1)); break;
      case VK_DOWN:
        if (Shift.Contains(ssAlt)) SetDroppedDown(false);
        else list_->SetHotIndex(std::min(n - 1, hot + 1));
        break;
      case VK_PRIOR: list_->SetHotIndex(std::max(0, hot - page)); break;
      case VK_NEXT: list_->SetHotIndex(std::min(n - 1, hot + page)); break;
      case VK_HOME: list_->SetHotIndex(0); break;
      case VK_END: list_->SetHotIndex(n - 1); break;
      case VK_RETURN:
      case VK_F4:
        SetDroppedDown(false);
        // The list closes before the choice, in the same order as in a mouse choice.
        if (hot >= 0) Choose(hot);
        break;
      case VK_ESCAPE: SetDroppedDown(false); break;
      default: return;
    }
    // Setting Key to 0 marks the key as handled, so it is not processed any further.
    Key = 0;
    return;
  }
  // Without items, only F4 does anything: it opens a list with one empty row.
  if (n == 0 && Key != VK_F4) return;
  int32_t i = itemIndex_;
  bool vertOnly = style_ != csDropDownList;  // an editable box keeps Left and Right for its text
  switch (Key) {
    case VK_F4: SetDroppedDown(true); Key = 0; return;
    case VK_DOWN:
      if (Shift.Contains(ssAlt)) {
        SetDroppedDown(true);
        Key = 0;
        return;
      }
      i = std::min(n - 1, i + 1);
      break;
    case VK_RIGHT: if (vertOnly) return; i = std::min(n - 1, i + 1); break;
    case VK_UP: i = std::max(0, i - 1); break;
    case VK_LEFT: if (vertOnly) return; i = std::max(0, i - 1); break;
    // A page step is DropDownCount - 1 items; for example, index 10 with a count of 8 moves to 3,
    // and with no choice (-1) Page Down moves to 7.
    case VK_PRIOR: i = std::max(0, i - dropDownCount_ + 1); break;
    case VK_NEXT: i = std::min(n - 1, std::max(0, i) + dropDownCount_ - 1); break;
    case VK_HOME: if (vertOnly) return; i = 0; break;
    case VK_END: if (vertOnly) return; i = n - 1; break;
    default: return;
  }
  Key = 0;
  // Choose runs only when the index changes, so pressing Up on the first item fires no events.
  if (i != itemIndex_) Choose(i);
}

namespace {
// Whether Text begins with Prefix, ignoring the letter case of ASCII letters.
bool BeginsWith(const std::string& Text, const std::string& Prefix) {
  if (Text.size() < Prefix.size()) return false;
  for (size_t k = 0; k < Prefix.size(); ++k)
    if (std::tolower(uint8_t(Text[k])) != std::tolower(uint8_t(Prefix[k]))) return false;
  return true;
}
}  // namespace

int32_t TCustomComboBox::TypeAhead(const std::string& Typed, uint32_t Time) {
  // Characters typed in quick succession make one prefix ("rc4"); after a
  // pause the next one starts a new search.
  if (typed_.empty() || Time - typedTime_ > TypeAheadTimeout()) typed_.clear();
  typed_ += Typed;
  typedTime_ = Time;
  const int32_t n = items_->Count();
  if (n == 0) return -1;
  const int32_t current = droppedDown_ ? list_->HotIndex() : itemIndex_;
  // The first item from Start on (wrapping round) that begins with Prefix.
  auto find = [&](int32_t Start, const std::string& Prefix) {
    for (int32_t k = 0; k < n; ++k) {
      // Adding n before the final modulo keeps the index non-negative; a Start of n wraps round to
      // item 0.
      const int32_t i = ((Start % n) + k + n) % n;
      if (BeginsWith(items_->Strings(i), Prefix)) return i;
    }
    return int32_t{-1};
  };
  // A new search moves on from the item shown; a longer prefix keeps the
  // item it already names, else takes the next one that begins with it.
  if (typed_ == Typed) return find(current + 1, typed_);
  const int32_t found = find(std::max(current, 0), typed_);
  if (found >= 0) return found;
  // One letter typed again and again ("bbb") steps through the items that
  // begin with it.
  bool repeated = typed_.size() % Typed.size() == 0;
  for (size_t k = 0; repeated && k < typed_.size(); k += Typed.size())
    repeated = BeginsWith(typed_.substr(k), Typed);
  return repeated ? find(current + 1, Typed) : -1;
}

uint32_t TCustomComboBox::TypeAheadTimeout() { return 4 * GetDoubleClickTime(); }

void TCustomComboBox::WMChar(TMessage& Message) {
  uint32_t cp = uint32_t(Message.WParam);
  if (DoKeyPress(Message)) return;
  if (cp < 0x80) cp = uint32_t(Message.WParam);
  if (style_ == csDropDownList) {
    // Control characters and DEL are not used for type-ahead.
    if (cp < 0x20 || cp == 0x7F) return;
    std::string typed;
    Utf8Append(typed, char32_t(cp));
    const int32_t i = TypeAhead(typed, uint32_t(GetMessageTime()));
    if (i < 0) return;
    // While the list is open, typing only moves the highlight; Enter or a click then makes the
    // choice.
    if (droppedDown_) list_->SetHotIndex(i);
    else if (i != itemIndex_) Choose(i);
    return;
  }
  // The editable box: typing appends; Backspace takes the last character back.
  std::string t = Text();
  if (cp == VK_BACK) {
    if (t.empty()) return;
    size_t p = t.size() - 1;
    while (p > 0 && (uint8_t(t[p]) & 0xC0) == 0x80) --p;
    t.resize(p);
  } else if (cp >= 0x20 && cp < 0x80) {
    t += char(cp);
  } else {
    return;
  }
  // SetText applies MaxLength and works out the matching item; then Change runs OnChange.
  SetText(t);
  Change();
}

void TCustomComboBox::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // While the list is open, the box asks for every key, so Enter, Escape and Tab reach KeyDown
      // instead of the dialog.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (droppedDown_ ? LRESULT(DLGC_WANTALLKEYS) : LRESULT(0));
      return;
    case CM_WANTSPECIALKEY:
      if (droppedDown_ && (Message.WParam == VK_RETURN || Message.WParam == VK_ESCAPE)) {
        Message.Result = 1;
        return;
      }
      break;
    case WM_KILLFOCUS:
    case CM_CANCELMODE:
      // Losing focus always closes the list; a cancel-mode notice closes it only when the control
      // it names is not the list itself.
      if (Message.Msg == WM_KILLFOCUS || reinterpret_cast<TControl*>(Message.LParam) != list_)
        SetDroppedDown(false);
      Invalidate();
      break;
    case WM_SETFOCUS:
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED:
      Invalidate();
      break;
  }
  TCustomControl::Dispatch(Message);
}

void TCustomComboBox::Paint() {
  TRect r = ClientRect();
  HDC dc = OpenPaint(Canvas(), Font(), Enabled() ? Color() : clBtnFace, r, true);
  int32_t bw = GetSystemMetrics(SM_CXVSCROLL);
  TRect btn = Rect(r.Right - bw, r.Top, r.Right, r.Bottom);
  // The button shows as pushed while the list is open and as inactive when the box is disabled.
  DrawFrameControl(dc, &btn, DFC_SCROLL,
                   DFCS_SCROLLCOMBOBOX | (droppedDown_ ? DFCS_PUSHED | DFCS_FLAT : 0) |
                       (Enabled() ? 0 : DFCS_INACTIVE));
  TRect t = Rect(r.Left + 1, r.Top + 1, btn.Left - 1, r.Bottom - 1);
  // Only a focused csDropDownList box with its list closed shows its text highlighted with a focus
  // rectangle.
  bool focusedList = Focused() && !droppedDown_ && style_ == csDropDownList;
  if (focusedList) {
    Canvas()->Brush()->SetColor(clHighlight);
    Canvas()->FillRect(t);
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(!Enabled() ? clGrayText : focusedList ? clHighlightText : Font()->Color()));
  TRect tt = t;
  tt.Left += 2;
  DrawText(dc, Text(), &tt, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  if (focusedList) DrawFocusRect(dc, &t);
}
