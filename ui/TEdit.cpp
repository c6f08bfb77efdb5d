/*
 * A single-line text box that stores its text as UTF-8 bytes and keeps the caret and selection as
 * byte offsets snapped to character boundaries. Selection state is selStart_, selLength_ and
 * caretAtStart_. CaretPos and Anchor give its moving and fixed ends, and MoveCaret rebuilds all
 * three from them. Typing, deleting, cutting and pasting all go through SetSelText, which applies
 * case, the first-line rule and MaxLength before calling Change. ScrollToCaret keeps scrollX_ so
 * the caret stays visible, UpdateCaret places the system caret, and Paint draws the text with the
 * selection over it. When secretText_ is set, working copies of the text are wiped as they leave
 * scope.
 */
#include "ui/TEdit.h"

#include <algorithm>
#include <cctype>

#include "platform/Draw.h"
#include "ui/ControlPaint.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "rtl/ScopeExit.h"
#include "rtl/Wipe.h"
#include "ui/TClipboard.h"

RTL_DEFINE_CLASS(TCustomEdit, TCustomControl,
                 Published("Text", &TCustomEdit::Text, &TCustomEdit::SetText),
                 Published("MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength),
                 Published("PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar),
                 Published("ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly),
                 Published("AutoSelect", &TCustomEdit::AutoSelect, &TCustomEdit::SetAutoSelect),
                 Published("BorderStyle", &TCustomEdit::BorderStyle, &TCustomEdit::SetBorderStyle),
                 Published("CharCase", &TCustomEdit::CharCase, &TCustomEdit::SetCharCase))
RTL_DEFINE_CLASS(TEdit, TCustomEdit)

TClipboard* Clipboard() {
  // A function-local static, so every edit shares one clipboard object, built on first use.
  static TClipboard clipboard;
  return &clipboard;
}

// Steps one byte, then skips continuation bytes (10xxxxxx). For "aé" (bytes 61 C3 A9), Utf8Next(s,
// 1) reaches 2, skips the A9 and returns 3. At or past the end it returns the size.
int32_t Utf8Next(const std::string& s, int32_t Pos) {
  int32_t n = int32_t(s.size());
  if (Pos >= n) return n;
  ++Pos;
  while (Pos < n && (uint8_t(s[size_t(Pos)]) & 0xC0) == 0x80) ++Pos;
  return Pos;
}

// Mirrors Utf8Next: for "aé", Utf8Prev(s, 3) lands on 2, which is a continuation byte, and backs
// up to the lead byte at 1.
int32_t Utf8Prev(const std::string& s, int32_t Pos) {
  if (Pos <= 0) return 0;
  --Pos;
  while (Pos > 0 && (uint8_t(s[size_t(Pos)]) & 0xC0) == 0x80) --Pos;
  return Pos;
}

namespace {

// The nearest character boundary at or before Pos.
int32_t Utf8Floor(const std::string& s, int32_t Pos) {
  // Clamping first sends negative or too-large positions to 0 or to the size, and the size itself
  // counts as a boundary.
  Pos = std::clamp(Pos, 0, int32_t(s.size()));
  while (Pos > 0 && Pos < int32_t(s.size()) && (uint8_t(s[size_t(Pos)]) & 0xC0) == 0x80) --Pos;
  return Pos;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Chooses 1 to 4 bytes by range, so 0xE9 gives C3 A9. Code points at or above 0x110000 give an
// empty string, so nothing gets inserted.
std::string EncodeUtf8(uint32_t cp) {
  std::string r;
  if (cp < 0x80) {
    r += char(cp);
  } else if (cp < 0x800) {
    r += char(0xC0 | (cp >> 6));
    r += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    r += char(0xE0 | (cp >> 12));
    r += char(0x80 | ((cp >> 6) & 0x3F));
    r += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    r += char(0xF0 | (cp >> 18));
    r += char(0x80 | ((cp >> 12) & 0x3F));
    r += char(0x80 | ((cp >> 6) & 0x3F));
    r += char(0x80 | (cp & 0x3F));
  }
  return r;
}

// Every byte with the high bit set counts as a word byte, so non-ASCII characters join words
// whole. The uint8_t cast keeps isalnum away from negative values.
bool IsWordByte(char c) { return std::isalnum(uint8_t(c)) || (uint8_t(c) & 0x80) || c == '_'; }

}  // namespace

TCustomEdit::TCustomEdit(TComponent* AOwner) : TCustomControl(AOwner) {
  controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks};
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  color_ = clWindow;
  SetCursor(crIBeam);
}

namespace {
// Wipes a working copy of a secret text when it goes out of scope.
auto WipeWhenGone(std::string& Copy, bool Secret) {
  // The guard holds a reference, so it must be declared after the string it wipes, which makes it
  // run before that string is destroyed.
  return TScopeExit([&Copy, Secret] {
    if (Secret) WipeString(Copy);
  });
}
}  // namespace

void TCustomEdit::SetText(const std::string& v) {
  std::string s = Cased(v);
  const auto wipe = WipeWhenGone(s, secretText_);
  // MaxLength counts bytes but never splits a character. With a limit of 2, "aé" floors to 1
  // because byte 2 is a continuation, leaving "a".
  if (maxLength_ > 0 && int32_t(s.size()) > maxLength_) s.resize(size_t(Utf8Floor(s, maxLength_)));
  // The comparison comes after casing and truncation, so a call that would yield the current text
  // fires no OnChange.
  if (s == Text()) return;
  TCustomControl::SetText(s);
  // Clamped and then floored, so the caret stays inside the new text and on a character boundary.
  selStart_ = std::min(selStart_, int32_t(s.size()));
  selStart_ = Utf8Floor(s, selStart_);
  selLength_ = 0;
  Invalidate();
  UpdateCaret();
  // A text set by the program is a change too; it does not mark the box modified.
  if (OnChange) OnChange(this);
}

std::string TCustomEdit::Cased(const std::string& s) const {
  if (charCase_ == ecNormal) return s;
  std::string r = s;
  // Only ASCII bytes are changed, so the byte length and any multibyte characters stay as they
  // were.
  for (char& c : r)
    if (!(uint8_t(c) & 0x80)) c = char(charCase_ == ecUpperCase ? std::toupper(uint8_t(c)) : std::tolower(uint8_t(c)));
  return r;
}

void TCustomEdit::Change() {
  modified_ = true;
  if (OnChange) OnChange(this);
}

void TCustomEdit::SetSelStart(int32_t v) {
  selStart_ = Utf8Floor(Text(), v);
  selLength_ = 0;
  caretAtStart_ = false;
  ScrollToCaret();
}

void TCustomEdit::SetSelLength(int32_t v) {
  // A negative length counts as zero, and the end is floored, so the length can shrink to keep the
  // end on a boundary.
  int32_t end = Utf8Floor(Text(), selStart_ + std::max(0, v));
  selLength_ = end - selStart_;
  caretAtStart_ = false;
  ScrollToCaret();
}

std::string TCustomEdit::SelText() const { return Text().substr(size_t(selStart_), size_t(selLength_)); }

void TCustomEdit::SetSelText(const std::string& v) {
  // Room for the result at once: a secret is not left in a block it grew out of.
  std::string t;
  t.reserve(Text().size() + v.size());
  t = Text();
  std::string ins = Cased(v);
  const auto wipeText = WipeWhenGone(t, secretText_);
  const auto wipeInsert = WipeWhenGone(ins, secretText_);
  // A line edit takes the first line only.
  size_t nl = ins.find_first_of("\r\n");
  if (nl != std::string::npos) ins.resize(nl);
  if (maxLength_ > 0) {
    // Room is the byte budget left once the selection is removed. With MaxLength 5, text "abcd"
    // and one byte selected, room is 2, so "xyz" becomes "xy". If room is negative, the insert
    // becomes empty.
    int32_t room = maxLength_ - (int32_t(t.size()) - selLength_);
    if (room < int32_t(ins.size())) ins.resize(size_t(Utf8Floor(ins, std::max(0, room))));
  }
  t.replace(size_t(selStart_), size_t(selLength_), ins);
  int32_t caret = selStart_ + int32_t(ins.size());
  // Worked out before the base SetText, since Text() returns the new value afterwards.
  bool changed = t != Text();
  // The base setter skips this class's casing, truncation and OnChange, so the only OnChange comes
  // from Change.
  TCustomControl::SetText(t);
  selStart_ = caret;
  selLength_ = 0;
  caretAtStart_ = false;
  Invalidate();
  ScrollToCaret();
  if (changed) Change();
}

void TCustomEdit::SelectAll() {
  selStart_ = 0;
  selLength_ = int32_t(Text().size());
  caretAtStart_ = false;
  Invalidate();
  ScrollToCaret();
}

void TCustomEdit::CopyToClipboard() {
  // A masked text is never copied.
  if (passwordChar_ == 0 && selLength_ > 0) Clipboard()->SetAsText(SelText());
}

void TCustomEdit::CutToClipboard() {
  // CopyToClipboard copies nothing while a mask is set, so this check keeps Cut from deleting text
  // that was never copied.
  if (passwordChar_ != 0 || readOnly_ || selLength_ == 0) return;
  CopyToClipboard();
  SetSelText("");
}

void TCustomEdit::PasteFromClipboard() {
  if (readOnly_ || !Clipboard()->HasText()) return;
  const std::string text = Clipboard()->AsText();
  // One non-digit byte rejects the whole paste. An empty clipboard text passes all_of and just
  // deletes the selection.
  if (numbersOnly_ && !std::all_of(text.begin(), text.end(), IsDigit)) {
    MessageBeep(0);
    return;
  }
  SetSelText(text);
}

// Zero means no limit, because the setters test maxLength_ > 0. Text already over a new limit is
// not shortened.
void TCustomEdit::SetMaxLength(int32_t v) { maxLength_ = std::max(0, v); }
void TCustomEdit::SetPasswordChar(char v) { if (passwordChar_ != v) { passwordChar_ = v; Invalidate(); UpdateCaret(); } }
void TCustomEdit::SetBorderStyle(TBorderStyle v) { if (borderStyle_ != v) { borderStyle_ = v; Invalidate(); } }
void TCustomEdit::SetCharCase(TEditCharCase v) {
  charCase_ = v;
  // Reapplies the new case to the current text, which fires OnChange only if the text differs.
  SetText(Text());
}

// For selStart_ 2 and selLength_ 3, the caret is at 5 and the anchor at 2, unless caretAtStart_
// swaps them.
int32_t TCustomEdit::CaretPos() const { return caretAtStart_ ? selStart_ : selStart_ + selLength_; }
int32_t TCustomEdit::Anchor() const { return caretAtStart_ ? selStart_ + selLength_ : selStart_; }

std::string TCustomEdit::DisplayText() const {
  if (passwordChar_ == 0) return Text();
  const std::string& t = Text();
  std::string r;
  // One mask per character, not per byte, so "aé" shows two masks.
  for (int32_t i = 0; i < int32_t(t.size()); i = Utf8Next(t, i)) r += passwordChar_;
  return r;
}

int32_t TCustomEdit::DisplayOffset(int32_t Pos) const {
  if (passwordChar_ == 0) return Pos;
  int32_t n = 0;
  // Counts the characters before Pos, which is where the masked string's offset lies.
  for (int32_t i = 0; i < Pos; i = Utf8Next(Text(), i)) ++n;
  return n;
}

TRect TCustomEdit::TextRect() {
  TRect r = ClientRect();
  // Insets 3 by 2 pixels inside a single border, otherwise 1 by 1.
  InflateRect(&r, borderStyle_ == bsSingle ? -3 : -1, borderStyle_ == bsSingle ? -2 : -1);
  return r;
}

int32_t TCustomEdit::PositionAt(int32_t X) {
  MatchCanvasFont(Canvas(), Font());
  std::string d = DisplayText();
  const auto wipeShown = WipeWhenGone(d, secretText_);
  const std::string& t = Text();
  // Turns the client X into text coordinates by adding the scroll. Position 0 starts as the best
  // match, at distance |x|.
  int32_t x = X - TextRect().Left + scrollX_;
  int32_t best = 0, bestDist = std::abs(x);
  // Measures the masked prefix up to each character boundary and keeps the nearest one. Ties keep
  // the earlier position. An empty text returns 0.
  for (int32_t i = Utf8Next(t, 0); i <= int32_t(t.size()) && !t.empty(); i = Utf8Next(t, i)) {
    int32_t w = Canvas()->TextWidth(d.substr(0, size_t(DisplayOffset(i))));
    if (std::abs(x - w) < bestDist) {
      best = i;
      bestDist = std::abs(x - w);
    }
    // Needed because Utf8Next returns the size forever once it reaches the end, so the loop would
    // otherwise never stop.
    if (i == int32_t(t.size())) break;
  }
  return best;
}

void TCustomEdit::MoveCaret(int32_t Pos, bool Extend) {
  Pos = Utf8Floor(Text(), Pos);
  // Without Extend, the anchor is the new position itself, which collapses the selection.
  int32_t anchor = Extend ? Anchor() : Pos;
  selStart_ = std::min(anchor, Pos);
  selLength_ = std::abs(Pos - anchor);
  // Records that the caret went left of the anchor, so a later extension keeps the same anchor.
  caretAtStart_ = Pos < anchor;
  Invalidate();
  ScrollToCaret();
}

void TCustomEdit::ScrollToCaret() {
  if (!HandleAllocated()) return;
  MatchCanvasFont(Canvas(), Font());
  std::string d = DisplayText();
  const auto wipeShown = WipeWhenGone(d, secretText_);
  int32_t cx = Canvas()->TextWidth(d.substr(0, size_t(DisplayOffset(CaretPos()))));
  int32_t w = TextRect().Width();
  // Past the right edge, the caret is brought a quarter width inside. With w 100, scroll 0 and cx
  // 120, scrollX_ becomes 46 and the caret shows at 74.
  if (cx - scrollX_ > w - 1) scrollX_ = cx - w + 1 + w / 4;
  if (cx < scrollX_) scrollX_ = std::max(0, cx - w / 4);
  // If the end of the text leaves empty space on the right, scrolls back so the text ends at the
  // edge, never below 0.
  if (scrollX_ > 0 && Canvas()->TextWidth(d) - scrollX_ < w - 1)
    scrollX_ = std::max(0, Canvas()->TextWidth(d) - w + 1);
  Invalidate();
  UpdateCaret();
}

void TCustomEdit::UpdateCaret() {
  // A caret exists only while focused, since it is created on WM_SETFOCUS.
  if (!HandleAllocated() || !Focused()) return;
  MatchCanvasFont(Canvas(), Font());
  std::string d = DisplayText();
  const auto wipeShown = WipeWhenGone(d, secretText_);
  TRect r = TextRect();
  int32_t cx = Canvas()->TextWidth(d.substr(0, size_t(DisplayOffset(CaretPos()))));
  SetCaretPos(r.Left + cx - scrollX_, r.Top);
}

void TCustomEdit::DoEnter() {
  // Skipped when focus comes with the left button down, so the click places the caret.
  if (autoSelect_ && !controlState_.Contains(csLButtonDown)) SelectAll();
  TCustomControl::DoEnter();
}

void TCustomEdit::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    if (CanFocus() && !Focused()) SetFocus();
    if (Shift.Contains(ssDouble)) {
      // A double click selects the word under the pointer.
      const std::string& t = Text();
      // Scans outward over word bytes. Non-ASCII bytes all count as word bytes, so a and b stop
      // only next to ASCII bytes, which are character boundaries.
      int32_t p = PositionAt(X), a = p, b = p;
      while (a > 0 && IsWordByte(t[size_t(a - 1)])) --a;
      while (b < int32_t(t.size()) && IsWordByte(t[size_t(b)])) ++b;
      // Collapsing at a and then extending to b leaves a as the anchor.
      MoveCaret(a, false);
      MoveCaret(b, true);
    } else {
      MoveCaret(PositionAt(X), Shift.Contains(ssShift));
      // Lets MouseMove extend the selection by dragging. It is cleared once the button is up or
      // focus is lost.
      mouseSelecting_ = true;
    }
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomEdit::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (mouseSelecting_ && controlState_.Contains(csLButtonDown)) MoveCaret(PositionAt(X), true);
  else mouseSelecting_ = false;
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // A zero Key after the inherited handler means the key was already handled.
  if (Key == 0) return;
  const std::string& t = Text();
  bool shift = Shift.Contains(ssShift), ctrl = Shift.Contains(ssCtrl);
  int32_t caret = CaretPos();
  // Skips the gap, then the word, landing at the start of the previous word. wordRight skips the
  // rest of the word, then the gap.
  auto wordLeft = [&](int32_t p) {
    while (p > 0 && !IsWordByte(t[size_t(p - 1)])) --p;
    while (p > 0 && IsWordByte(t[size_t(p - 1)])) --p;
    return p;
  };
  auto wordRight = [&](int32_t p) {
    int32_t n = int32_t(t.size());
    while (p < n && IsWordByte(t[size_t(p)])) ++p;
    while (p < n && !IsWordByte(t[size_t(p)])) ++p;
    return p;
  };
  switch (Key) {
    case VK_LEFT:
      // With a selection and no Shift, the key collapses to the selection's edge instead of
      // moving.
      if (!shift && selLength_ > 0) MoveCaret(selStart_, false);
      else MoveCaret(ctrl ? wordLeft(caret) : Utf8Prev(t, caret), shift);
      break;
    case VK_RIGHT:
      if (!shift && selLength_ > 0) MoveCaret(selStart_ + selLength_, false);
      else MoveCaret(ctrl ? wordRight(caret) : Utf8Next(t, caret), shift);
      break;
    case VK_HOME: MoveCaret(0, shift); break;
    case VK_END: MoveCaret(int32_t(t.size()), shift); break;
    case VK_BACK:
      if (readOnly_) break;
      // Selects one character or word to the left and deletes it through SetSelText. At position 0
      // the selection is empty and nothing changes.
      if (selLength_ == 0) MoveCaret(ctrl ? wordLeft(caret) : Utf8Prev(t, caret), true);
      SetSelText("");
      break;
    case VK_DELETE:
      if (readOnly_) break;
      // Shift+Delete on a selection cuts it.
      if (shift && selLength_ > 0) {
        CutToClipboard();
        break;
      }
      if (selLength_ == 0) MoveCaret(ctrl ? wordRight(caret) : Utf8Next(t, caret), true);
      SetSelText("");
      break;
    case VK_INSERT:
      if (ctrl) CopyToClipboard();
      else if (shift) PasteFromClipboard();
      break;
    default:
      // Ctrl+Alt combinations are left alone. Unknown Ctrl keys return with Key unchanged.
      if (ctrl && !Shift.Contains(ssAlt)) {
        switch (Key) {
          case 'A': SelectAll(); break;
          case 'C': CopyToClipboard(); break;
          case 'X': CutToClipboard(); break;
          case 'V': PasteFromClipboard(); break;
          default: return;
        }
        Key = 0;
      }
      // Other keys pass on unhandled, and navigation keys are consumed below.
      return;
  }
  Key = 0;
}

void TCustomEdit::WMChar(TMessage& Message) {
  uint32_t cp = uint32_t(Message.WParam);
  // A true result from DoKeyPress means the character was handled.
  if (DoKeyPress(Message)) return;
  if (cp < 0x80) cp = uint32_t(Message.WParam);
  // Control characters (Ctrl+letter, Backspace, Enter, Escape, Tab) are keys, not text.
  if (cp < 0x20 || cp == 0x7F || readOnly_) return;
  // Ctrl-held characters are shortcuts that KeyDown handles.
  if (GetShiftState().Contains(ssCtrl) && !GetShiftState().Contains(ssAlt)) return;
  if (numbersOnly_ && !(cp < 0x80 && IsDigit(char(cp)))) {
    MessageBeep(0);
    return;
  }
  SetSelText(EncodeUtf8(cp));
}

void TCustomEdit::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // Asks the dialog manager to deliver arrow keys and characters to this control.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | DLGC_HASSETSEL;
      return;
    case WM_SETFOCUS:
      // The base runs first, then a caret 1 pixel wide and one text-rect tall is created. The
      // early return avoids a second base call.
      TCustomControl::Dispatch(Message);
      if (HandleAllocated()) {
        CreateCaret(Handle(), nullptr, 1, TextRect().Height());
        UpdateCaret();
        ShowCaret(Handle());
      }
      Invalidate();
      return;
    case WM_KILLFOCUS:
      // The repaint hides the selection, since Paint highlights only when focused or disabled.
      DestroyCaret();
      mouseSelecting_ = false;
      Invalidate();
      break;
    case WM_SIZE:
      // A new width can call for a new scroll.
      ScrollToCaret();
      break;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
      Invalidate();
      break;
    case CM_TEXTCHANGED:
      Invalidate();
      break;
  }
  TCustomControl::Dispatch(Message);
}

void TCustomEdit::Paint() {
  TRect r = ClientRect();
  HDC dc = OpenPaint(Canvas(), Font(), Enabled() ? Color() : clBtnFace, r, borderStyle_ == bsSingle);
  TRect tr = TextRect();
  // Clips to the text rect, so scrolled text does not draw over the border.
  IntersectClipRect(dc, tr.Left, tr.Top, tr.Right, tr.Bottom);
  std::string d = DisplayText();
  const auto wipeShown = WipeWhenGone(d, secretText_);
  int32_t x = tr.Left - scrollX_;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
  // The whole text is drawn first, and the selection is filled and redrawn over it in highlight
  // colours.
  TextOut(dc, x, tr.Top, d.data(), int(d.size()));
  if (selLength_ > 0 && (Focused() || !Enabled())) {
    // Byte offsets are turned into masked offsets, so a masked selection covers the right number
    // of masks.
    int32_t a = DisplayOffset(selStart_), b = DisplayOffset(selStart_ + selLength_);
    int32_t xa = x + Canvas()->TextWidth(d.substr(0, size_t(a)));
    int32_t xb = x + Canvas()->TextWidth(d.substr(0, size_t(b)));
    // The height of "Ag" serves as the line height.
    TRect sel = Rect(xa, tr.Top, xb, tr.Top + Canvas()->TextHeight("Ag"));
    Canvas()->Brush()->SetColor(clHighlight);
    Canvas()->FillRect(sel);
    SetTextColor(dc, ColorToRGB(clHighlightText));
    std::string part = d.substr(size_t(a), size_t(b - a));
    TextOut(dc, xa, tr.Top, part.data(), int(part.size()));
  }
}
