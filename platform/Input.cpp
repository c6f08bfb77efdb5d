// Input: routing of mouse and key input to windows, capture, focus,
// activation, mouse tracking, key state, translation, cursors and the caret.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/SysInfo.h"
#include "platform/WindowInternal.h"

namespace {

// One row of kKeys, which KeyByVk and KeyByScan search in either direction for MapVirtualKey and
// GetKeyNameText.
struct TKeyInfo {
  int32_t Vk;
  uint8_t Scan;
  const char* Name;
};

// Scan codes of the usual keyboard (set 1) and the names shown for them.
const TKeyInfo kKeys[] = {
    {VK_ESCAPE, 0x01, "Esc"},
    {'1', 0x02, "1"},
    {'2', 0x03, "2"},
    {'3', 0x04, "3"},
    {'4', 0x05, "4"},
    {'5', 0x06, "5"},
    {'6', 0x07, "6"},
    {'7', 0x08, "7"},
    {'8', 0x09, "8"},
    {'9', 0x0A, "9"},
    {'0', 0x0B, "0"},
    {VK_OEM_MINUS, 0x0C, "-"},
    {VK_OEM_PLUS, 0x0D, "="},
    {VK_BACK, 0x0E, "Backspace"},
    {VK_TAB, 0x0F, "Tab"},
    {'Q', 0x10, "Q"},
    {'W', 0x11, "W"},
    {'E', 0x12, "E"},
    {'R', 0x13, "R"},
    {'T', 0x14, "T"},
    {'Y', 0x15, "Y"},
    {'U', 0x16, "U"},
    {'I', 0x17, "I"},
    {'O', 0x18, "O"},
    {'P', 0x19, "P"},
    {VK_OEM_4, 0x1A, "["},
    {VK_OEM_6, 0x1B, "]"},
    {VK_RETURN, 0x1C, "Enter"},
    {VK_CONTROL, 0x1D, "Ctrl"},
    {'A', 0x1E, "A"},
    {'S', 0x1F, "S"},
    {'D', 0x20, "D"},
    {'F', 0x21, "F"},
    {'G', 0x22, "G"},
    {'H', 0x23, "H"},
    {'J', 0x24, "J"},
    {'K', 0x25, "K"},
    {'L', 0x26, "L"},
    {VK_OEM_1, 0x27, ";"},
    {VK_OEM_7, 0x28, "'"},
    {VK_OEM_3, 0x29, "`"},
    {VK_SHIFT, 0x2A, "Shift"},
    {VK_OEM_5, 0x2B, "\\"},
    {'Z', 0x2C, "Z"},
    {'X', 0x2D, "X"},
    {'C', 0x2E, "C"},
    {'V', 0x2F, "V"},
    {'B', 0x30, "B"},
    {'N', 0x31, "N"},
    {'M', 0x32, "M"},
    {VK_OEM_COMMA, 0x33, ","},
    {VK_OEM_PERIOD, 0x34, "."},
    {VK_OEM_2, 0x35, "/"},
    {VK_MULTIPLY, 0x37, "Num *"},
    {VK_MENU, 0x38, "Alt"},
    {VK_SPACE, 0x39, "Space"},
    {VK_CAPITAL, 0x3A, "Caps Lock"},
    {VK_F1, 0x3B, "F1"},
    {VK_F2, 0x3C, "F2"},
    {VK_F3, 0x3D, "F3"},
    {VK_F4, 0x3E, "F4"},
    {VK_F5, 0x3F, "F5"},
    {VK_F6, 0x40, "F6"},
    {VK_F7, 0x41, "F7"},
    {VK_F8, 0x42, "F8"},
    {VK_F9, 0x43, "F9"},
    {VK_F10, 0x44, "F10"},
    {VK_NUMLOCK, 0x45, "Num Lock"},
    {VK_SCROLL, 0x46, "Scroll Lock"},
    {VK_HOME, 0x47, "Home"},
    {VK_UP, 0x48, "Up"},
    {VK_PRIOR, 0x49, "Page Up"},
    {VK_SUBTRACT, 0x4A, "Num -"},
    {VK_LEFT, 0x4B, "Left"},
    {VK_RIGHT, 0x4D, "Right"},
    {VK_ADD, 0x4E, "Num +"},
    {VK_END, 0x4F, "End"},
    {VK_DOWN, 0x50, "Down"},
    {VK_NEXT, 0x51, "Page Down"},
    {VK_INSERT, 0x52, "Insert"},
    {VK_DELETE, 0x53, "Delete"},
    {VK_F11, 0x57, "F11"},
    {VK_F12, 0x58, "F12"},
};

// Linear search where the first match wins; a code absent from kKeys gives nullptr, which
// MapVirtualKey turns into 0.
const TKeyInfo* KeyByVk(int32_t vk) {
  for (const TKeyInfo& k : kKeys)
    if (k.Vk == vk) return &k;
  return nullptr;
}

// GetKeyNameText passes only lParam's bits 16-23, so the extended-key flag never reaches this
// search.
const TKeyInfo* KeyByScan(uint32_t scan) {
  for (const TKeyInfo& k : kKeys)
    if (k.Scan == scan) return &k;
  return nullptr;
}

// Builds a mouse message's MK_ flags from the down bit (0x80) of the asynchronous state, so they
// describe buttons and modifiers at the moment the message is queued.
WPARAM MouseKeyFlags() {
  TWindowManager& m = WM();
  WPARAM f = 0;
  if (m.AsyncKeyState[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
  if (m.AsyncKeyState[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
  if (m.AsyncKeyState[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
  if (m.AsyncKeyState[VK_SHIFT] & 0x80) f |= MK_SHIFT;
  if (m.AsyncKeyState[VK_CONTROL] & 0x80) f |= MK_CONTROL;
  return f;
}

// Posts straight to one window with the current tick and the last recorded cursor position; the
// leave notifications use it because they name their window rather than being hit-tested.
void PostSimple(TWindowObj* w, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG msg;
  msg.hwnd = w->Handle;
  msg.message = message;
  msg.wParam = wParam;
  msg.lParam = lParam;
  msg.time = GetTickCount();
  msg.pt = WM().CursorPos;
  PostInputMessage(msg);
}

// Runs on every pointer move. A tracked window gets a single leave message once the pointer is off
// it or in the other area, and its tracking ends there. Hover and HoverHit keep the last hit test
// for TrackMouseEvent.
void UpdateLeaveTracking(TWindowObj* under, int32_t hit) {
  TWindowManager& m = WM();
  if (TWindowObj* t = m.LeaveTracked) {
    bool nonClient = (m.LeaveFlags & TME_NONCLIENT) != 0;
    // For example, with client tracking, a move onto the same window's caption gives under == t
    // but a hit other than HTCLIENT, so the leave is posted.
    bool inside = under == t && (nonClient ? hit != HTCLIENT : hit == HTCLIENT);
    if (!inside) {
      m.LeaveTracked = nullptr;
      PostSimple(t, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    }
  }
  m.Hover = under;
  m.HoverHit = hit;
}

// The window that a disabled top-level window waits for: the topmost
// visible, enabled window it owns (directly or through others), as a modal
// dialog is owned by the window it was opened from.
TWindowObj* EnabledPopupOf(TWindowObj* w) {
  // The first match in TopLevels is returned, so the list's order decides between several owned
  // popups.
  for (TWindowObj* t : WM().TopLevels) {
    if (t == w || !t->Visible() || t->Minimized || (t->Style & WS_DISABLED) || (t->ExStyle & WS_EX_NOACTIVATE))
      continue;
    // The whole owner chain is walked, so a dialog opened from w's dialog also counts as w's
    // popup.
    for (TWindowObj* o = t->Owner; o; o = o->Owner)
      if (o == w) return t;
  }
  return nullptr;
}

// Returns the previously active handle. The old window is told first, then the application is
// activated if needed, focus in another top level is dropped, and w is raised and told. Any
// CallProc or SendMessage can run code that destroys windows, so handles are re-resolved after
// each call, and the function returns early once the new window is gone.
HWND SetActiveWindowImpl(TWindowObj* w, UINT how) {
  TWindowManager& m = WM();
  if (w) w = TopLevelOf(w);
  // A disabled window never takes the activation: while it waits for a
  // modal window, that window takes it in its place (or nothing changes).
  if (w && (w->Style & WS_DISABLED)) {
    w = EnabledPopupOf(w);
    if (!w) return nullptr;
  }
  TWindowObj* old = m.Active;
  HWND oldHandle = HandleOf(old);
  if (w == old) return oldHandle;
  HWND newHandle = HandleOf(w);
  if (old) {
    CallProc(old, WM_NCACTIVATE, FALSE, 0);
    // The old window may destroy itself while handling WM_NCACTIVATE, so it is looked up again
    // before WM_ACTIVATE.
    if ((old = FromHandle(oldHandle)))
      CallProc(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, old->Minimized),
               reinterpret_cast<LPARAM>(newHandle));
  }
  if (w && !FromHandle(newHandle)) return oldHandle;
  // The handles are copied before WM_ACTIVATEAPP is sent, because handlers may create or destroy
  // top levels while the loop runs.
  if (w && !m.AppActive) {
    m.AppActive = true;
    std::vector<HWND> tops;
    for (TWindowObj* t : m.TopLevels) tops.push_back(t->Handle);
    for (HWND t : tops) SendMessage(t, WM_ACTIVATEAPP, TRUE, 0);
    if (!FromHandle(newHandle)) return oldHandle;
  }
  m.Active = w;
  // Deactivating clears the focus as well, so RouteMouse then finds no target for keys and drops
  // them.
  if (!w) {
    if (m.Focus) SetFocus(nullptr);
    return oldHandle;
  }
  // InjectAppActivation activates this remembered window again when the application regains
  // activation.
  m.LastActive = newHandle;
  // Focus is cleared before WM_KILLFOCUS, so the handler already sees no focus; the message's
  // wParam is 0.
  if (m.Focus && TopLevelOf(m.Focus) != w) {
    // The focus leaves with the window that was active.
    TWindowObj* f = m.Focus;
    HWND fh = f->Handle;
    m.Focus = nullptr;
    CallProc(f, WM_KILLFOCUS, 0, 0);
    (void)fh;
  }
  if (!(w = FromHandle(newHandle))) return oldHandle;
  // A minimized window is activated without being raised.
  if (!w->Minimized)
    SetWindowPos(newHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!(w = FromHandle(newHandle))) return oldHandle;
  // The order is non-client message first, then WM_ACTIVATE, the same order the old window got.
  // WM_ACTIVATE carries how (WA_ACTIVE or WA_CLICKACTIVE) and the previous handle.
  CallProc(w, WM_NCACTIVATE, TRUE, 0);
  if ((w = FromHandle(newHandle)))
    CallProc(w, WM_ACTIVATE, MAKEWPARAM(how, w->Minimized), reinterpret_cast<LPARAM>(oldHandle));
  return oldHandle;
}

// Owns every created cursor. The HCURSOR handed out is the raw pointer, which stays valid until
// DestroyCursor erases its entry.
std::vector<std::unique_ptr<TCursorObject>>& Cursors() {
  static std::vector<std::unique_ptr<TCursorObject>> cursors;
  return cursors;
}

// ---------------------------------------------------------------------------
// Caret drawing: an inverted rectangle in the caret window's client area.

void InvertCaret() {
  TWindowManager& m = WM();
  TWindowObj* w = m.CaretWindow;
  if (!w) return;
  TWindowObj* top = TopLevelOf(w);
  if (!top->Buffer) return;
  TPoint o = ClientOriginInTop(w);
  TRect r{o.X + m.CaretPos.X, o.Y + m.CaretPos.Y, o.X + m.CaretPos.X + m.CaretSize.cx,
          o.Y + m.CaretPos.Y + m.CaretSize.cy};
  // Clipping to the caret window's visible region keeps the inversion off windows that overlap it.
  Region clip = VisibleRegion(w, true).Intersect(r);
  for (const TRect& k : clip.Rects())
    for (int32_t y = k.Top; y < k.Bottom; ++y) {
      uint32_t* row = top->Buffer->Row(y);
      // XOR of the low 24 bits inverts the colour and keeps the alpha byte, so a second pass
      // restores the pixels exactly; CaretOn records which of the two states the buffer is in.
      for (int32_t x = k.Left; x < k.Right; ++x) row[x] ^= 0x00FFFFFFu;
    }
  top->BufferDirty = true;
}

}  // namespace

// Clears the hover window, the leave tracking, the caret and the remembered LastActive handle when
// they refer to w, so none of them later points at a destroyed window.
void ForgetWindowInInput(TWindowObj* w) {
  TWindowManager& m = WM();
  if (m.Hover == w) m.Hover = nullptr;
  if (m.LeaveTracked == w) m.LeaveTracked = nullptr;
  if (m.CaretWindow == w) {
    m.CaretWindow = nullptr;
    m.CaretOn = false;
  }
  if (m.LastActive == w->Handle) m.LastActive = nullptr;
}

// ---------------------------------------------------------------------------
// Injected input

void InjectMouseMove(TPoint screen) {
  // The position is written under QueueLock, which readers on other threads also take. Leave
  // tracking is updated at once, but which window gets the queued move is decided later by
  // RouteMouse.
  TWindowManager& m = WM();
  {
    std::lock_guard<std::mutex> lock(m.QueueLock);
    m.CursorPos = screen;
  }
  int32_t hit = HTNOWHERE;
  TWindowObj* under = HitTestScreen(screen, &hit);
  UpdateLeaveTracking(under, hit);
  MSG raw;
  raw.message = WM_MOUSEMOVE;
  raw.wParam = MouseKeyFlags();
  raw.time = GetTickCount();
  raw.pt = screen;
  PostRawMouse(raw);
}

void InjectMouseButton(int32_t button, bool down) {
  TWindowManager& m = WM();
  if (button != VK_LBUTTON && button != VK_RBUTTON && button != VK_MBUTTON) return;
  BYTE& s = m.AsyncKeyState[button];
  if (down) {
    // Bit 0x80 means down, and bit 0x01 flips on each fresh press only, so a repeated down leaves
    // the toggle alone.
    if (!(s & 0x80)) s ^= 0x01;
    s |= 0x80;
  } else {
    s &= ~0x80;
  }
  // A window manager that focuses on click does so before the program
  // sees the press.
  if (down && m.Backend && !m.Capture) m.Backend->PointerPressed(m.CursorPos);
  UINT base = button == VK_LBUTTON   ? WM_LBUTTONDOWN
              : button == VK_RBUTTON ? WM_RBUTTONDOWN
                                     : WM_MBUTTONDOWN;
  MSG raw;
  // Each up message follows its down message by one.
  raw.message = down ? base : base + 1;
  raw.wParam = MouseKeyFlags();
  raw.time = GetTickCount();
  {
    std::lock_guard<std::mutex> lock(m.QueueLock);
    raw.pt = m.CursorPos;
  }
  PostRawMouse(raw);
}

// Turns a raw queued message into the one delivered and returns false when it is dropped. With
// commit false, nothing is sent and the double-click record is left alone, so a message can be
// examined without side effects.
bool RouteMouse(const MSG& raw, MSG& out, bool commit) {
  TWindowManager& m = WM();
  if ((raw.message >= WM_KEYFIRST && raw.message <= WM_KEYLAST) || raw.message == WM_MOUSEWHEEL) {
    // Keys go to the focus; without one, to the active window as system keys.
    TWindowObj* target = m.Focus ? m.Focus : m.Active;
    if (!target) return false;
    out = raw;
    out.hwnd = target->Handle;
    // For example, WM_KEYDOWN with no focus but an active window becomes WM_SYSKEYDOWN for that
    // window; character messages pass unchanged.
    if (!m.Focus) {
      if (raw.message == WM_KEYDOWN) out.message = WM_SYSKEYDOWN;
      if (raw.message == WM_KEYUP) out.message = WM_SYSKEYUP;
    }
    return true;
  }
  TPoint p = raw.pt;
  UINT msgId = raw.message;
  bool isDown = msgId == WM_LBUTTONDOWN || msgId == WM_RBUTTONDOWN || msgId == WM_MBUTTONDOWN;
  int32_t hit = HTCLIENT;
  // A capturing window gets every mouse message with hit left at HTCLIENT, so it receives client
  // coordinates even when the pointer is outside it.
  TWindowObj* target = m.Capture;
  if (!target) {
    target = HitTestScreen(p, &hit);
    if (!target) return false;
  }
  HWND h = target->Handle;
  if (!m.Capture) {
    // On HTERROR the window only gets a WM_SETCURSOR carrying HTERROR, and the message itself is
    // dropped.
    if (hit == HTERROR) {
      if (commit)
        SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTERROR, msgId));
      return false;
    }
    if (commit) {
      // A press on an inactive top level asks WM_MOUSEACTIVATE first. MA_ACTIVATE and
      // MA_ACTIVATEANDEAT activate it with WA_CLICKACTIVE, and both EAT answers drop the press.
      // The handle is re-checked because handlers can destroy the window.
      if (isDown) {
        TWindowObj* top = TopLevelOf(target);
        if (top != m.Active) {
          LRESULT r = SendMessage(h, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->Handle),
                                  MAKELPARAM(hit, msgId));
          if ((r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT) && FromHandle(h))
            SetActiveWindowImpl(TopLevelOf(FromHandle(h)), WA_CLICKACTIVE);
          if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return false;
        }
        if (!FromHandle(h)) return false;
      }
      // WM_SETCURSOR is sent for every routed mouse message without capture, moves included.
      SendMessage(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(hit, msgId));
      if (!(target = FromHandle(h))) return false;
    }
  }
  if (isDown) {
    // Two presses of one button on one window, close in time and place,
    // make a double click; a third press starts over.
    bool allowed = hit != HTCLIENT || (target->ClassStyle & CS_DBLCLKS);
    // A non-client press may always pair, but a client press only when the class has CS_DBLCLKS.
    // If SM_CXDOUBLECLK were 4, presses at x=100 and x=102 would pair, while x=103 would not (3 >
    // 2). The unsigned time difference also survives tick wrap.
    bool dbl = allowed && m.LastClickMsg == msgId && m.LastClickWindow == h &&
               !m.LastClickWasDouble && raw.time - m.LastClickTime <= GetDoubleClickTime() &&
               std::abs(p.X - m.LastClickPos.X) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
               std::abs(p.Y - m.LastClickPos.Y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    if (commit) {
      m.LastClickMsg = msgId;
      m.LastClickWindow = h;
      m.LastClickTime = raw.time;
      m.LastClickPos = p;
      m.LastClickWasDouble = dbl;
    }
    // Each double-click message is two above its down message.
    if (dbl) msgId += 2;
  }
  out = MSG{};
  out.hwnd = h;
  out.time = raw.time;
  out.pt = p;
  // Client messages carry coordinates relative to the client origin. Non-client messages carry the
  // hit code in wParam and screen coordinates in lParam.
  if (hit == HTCLIENT) {
    TPoint o = ClientOriginOnScreen(target);
    out.message = msgId;
    out.wParam = raw.wParam;
    out.lParam = MAKELPARAM(p.X - o.X, p.Y - o.Y);
  } else {
    // The offset between WM_NCMOUSEMOVE and WM_MOUSEMOVE also holds for the button messages, so
    // WM_LBUTTONDOWN becomes WM_NCLBUTTONDOWN.
    out.message = msgId - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
    out.wParam = WPARAM(intptr_t(hit));
    out.lParam = MAKELPARAM(p.X, p.Y);
  }
  return true;
}

// Keys, characters and the wheel are queued raw too: they go to the window
// that has the focus when they are taken.
void PostRawKeyboard(UINT message, WPARAM wParam, LPARAM lParam) {
  // Using the same raw queue as the mouse keeps keys and clicks in the order they were injected.
  TWindowManager& m = WM();
  MSG raw;
  raw.message = message;
  raw.wParam = wParam;
  raw.lParam = lParam;
  raw.time = GetTickCount();
  {
    std::lock_guard<std::mutex> lock(m.QueueLock);
    raw.pt = m.CursorPos;
  }
  PostRawMouse(raw);
}

void InjectMouseWheel(int32_t delta) {
  TWindowManager& m = WM();
  PostRawKeyboard(WM_MOUSEWHEEL, MAKEWPARAM(int32_t(MouseKeyFlags()), delta),
                  MAKELPARAM(m.CursorPos.X, m.CursorPos.Y));
}

// Updates the asynchronous state of the key and of its generic code, then queues the message. The
// mask keeps vk within the 256-entry state array.
void InjectKey(int32_t vk, bool down) {
  TWindowManager& m = WM();
  vk &= 0xFF;
  int32_t generic = vk;
  if (vk == VK_LSHIFT || vk == VK_RSHIFT) generic = VK_SHIFT;
  if (vk == VK_LCONTROL || vk == VK_RCONTROL) generic = VK_CONTROL;
  if (vk == VK_LMENU || vk == VK_RMENU) generic = VK_MENU;
  // This is read before the update and supplies lParam's previous-state bit, so a key held down
  // reports its repeats as repeats.
  bool wasDown = (m.AsyncKeyState[generic] & 0x80) != 0;
  // The loop breaks after one pass when vk is already generic, and runs twice for a left or right
  // key.
  for (int32_t k : {vk, generic}) {
    BYTE& s = m.AsyncKeyState[k];
    if (down) {
      if (!(s & 0x80)) s ^= 0x01;
      s |= 0x80;
    } else {
      s &= ~0x80;
    }
    if (k == generic) break;
  }
  // For example, left Shift down and then right Shift up leaves VK_SHIFT down, because VK_LSHIFT
  // still is. l + 1 is taken as the right-hand code.
  if (vk != generic) {  // the generic state follows both sides
    int32_t l = generic == VK_SHIFT ? VK_LSHIFT : generic == VK_CONTROL ? VK_LCONTROL : VK_LMENU;
    bool any = (m.AsyncKeyState[l] & 0x80) || (m.AsyncKeyState[l + 1] & 0x80);
    m.AsyncKeyState[generic] = BYTE((m.AsyncKeyState[generic] & 0x01) | (any ? 0x80 : 0));
  }
  bool alt = (m.AsyncKeyState[VK_MENU] & 0x80) != 0;
  bool ctrl = (m.AsyncKeyState[VK_CONTROL] & 0x80) != 0;
  // Alt without Ctrl, F10, or Alt itself without Ctrl make system keys; Ctrl+Alt combinations stay
  // plain key messages.
  bool sys = (alt && !ctrl) || generic == VK_F10 || (generic == VK_MENU && !ctrl);
  UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // lParam holds a repeat count of 1, the scan code in bits 16-23, bit 29 while Alt is held, bit
  // 30 for the previous state and bit 31 on release. Sided codes are not in kKeys, so the generic
  // scan code is used.
  LPARAM lp = 1 | (LPARAM(MapVirtualKey(UINT(generic), 0)) << 16);
  if (alt) lp |= LPARAM(1) << 29;
  if (wasDown || !down) lp |= LPARAM(1) << 30;
  if (!down) lp |= LPARAM(1) << 31;
  // wParam is always the generic code, so the program never receives the sided codes.
  PostRawKeyboard(msg, WPARAM(generic), lp);
}

void InjectChar(uint32_t codePoint) {
  // A zero code point is ignored; lParam 1 is a repeat count of one.
  if (codePoint) PostRawKeyboard(WM_CHAR, WPARAM(codePoint), 1);
}

// On gaining activation, the remembered window is activated, or else the first visible, enabled
// top level; with none, only the flag changes and no WM_ACTIVATEAPP is sent. On losing it, the
// window that was active is remembered and each top level gets WM_ACTIVATEAPP FALSE.
void InjectAppActivation(bool active) {
  TWindowManager& m = WM();
  if (active == m.AppActive) return;
  if (active) {
    TWindowObj* w = FromHandle(m.LastActive);
    if (!w)
      for (TWindowObj* t : m.TopLevels)
        if (ReallyVisible(t) && ReallyEnabled(t)) {
          w = t;
          break;
        }
    if (w) {
      SetActiveWindowImpl(w, WA_ACTIVE);
    } else {
      m.AppActive = true;
    }
    return;
  }
  HWND last = HandleOf(m.Active);
  SetActiveWindowImpl(nullptr, WA_INACTIVE);
  m.LastActive = last;
  m.AppActive = false;
  std::vector<HWND> tops;
  for (TWindowObj* t : m.TopLevels) tops.push_back(t->Handle);
  for (HWND t : tops) SendMessage(t, WM_ACTIVATEAPP, FALSE, 0);
}

// Only live top-level windows are accepted. The result is the active window after the attempt,
// which differs from hwnd when hwnd is disabled and its popup took the activation.
HWND InjectWindowFocus(HWND hwnd) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || w->Parent) return GetActiveWindow();
  if (WM().Active != w) SetActiveWindowImpl(w, WA_ACTIVE);
  return GetActiveWindow();
}

void InjectCloseRequest(HWND hwnd) {
  // Posted rather than sent, so the close is handled later from the queue through the top level's
  // WM_SYSCOMMAND.
  if (TWindowObj* w = FromHandle(hwnd))
    PostMessage(TopLevelOf(w)->Handle, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void InjectWindowMinimize(HWND hwnd, bool minimized) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || w->Parent || w->Minimized == minimized) return;
  // SW_SHOWMINNOACTIVE minimizes without moving the activation.
  ShowWindow(hwnd, minimized ? SW_SHOWMINNOACTIVE : SW_RESTORE);
}

void InjectWindowBounds(HWND hwnd, const TRect& r) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w || w->Parent) return;
  SetWindowPos(hwnd, nullptr, r.Left, r.Top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------
// Key state and translation

int16_t GetKeyState(int32_t vk) {
  // Reads KeyState, not the asynchronous array. The down bit sets 0x8000, which makes the result
  // negative, and the toggle bit gives 1; for example, Caps Lock toggled on and released gives 1.
  BYTE s = WM().KeyState[vk & 0xFF];
  return int16_t(((s & 0x80) ? 0x8000 : 0) | (s & 0x01));
}

int16_t GetAsyncKeyState(int32_t vk) {
  BYTE s = WM().AsyncKeyState[vk & 0xFF];
  return int16_t((s & 0x80) ? 0x8000 : 0);
}

bool GetKeyboardState(BYTE state[256]) {
  // Copies all 256 entries, so the caller's array must hold 256.
  std::memcpy(state, WM().KeyState, 256);
  return true;
}

UINT MapVirtualKey(UINT code, UINT mapType) {
  // Type 0 maps a virtual key to its scan code, type 1 a scan code to its virtual key, and type 2
  // a virtual key to its unshifted character. Unknown codes and other types give 0.
  switch (mapType) {
    case 0: {
      const TKeyInfo* k = KeyByVk(int32_t(code));
      return k ? k->Scan : 0;
    }
    case 1: {
      const TKeyInfo* k = KeyByScan(code);
      return k ? UINT(k->Vk) : 0;
    }
    case 2:
      if ((code >= 'A' && code <= 'Z') || (code >= '0' && code <= '9') || code == VK_SPACE)
        return code;
      // Numpad digits give the same characters as the top-row digits.
      if (code >= VK_NUMPAD0 && code <= VK_NUMPAD9) return '0' + (code - VK_NUMPAD0);
      switch (code) {
        case VK_OEM_1:
          return ';';
        case VK_OEM_PLUS:
          return '=';
        case VK_OEM_COMMA:
          return ',';
        case VK_OEM_MINUS:
          return '-';
        case VK_OEM_PERIOD:
          return '.';
        case VK_OEM_2:
          return '/';
        case VK_OEM_3:
          return '`';
        case VK_OEM_4:
          return '[';
        case VK_OEM_5:
          return '\\';
        case VK_OEM_6:
          return ']';
        case VK_OEM_7:
          return '\'';
        case VK_BACK:
          return 8;
        case VK_TAB:
          return 9;
        case VK_RETURN:
          return 13;
        case VK_ESCAPE:
          return 27;
      }
      return 0;
  }
  return 0;
}

int32_t GetKeyNameText(LPARAM lParam, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  // An unknown scan code gives an empty name and 0. The copy is cut to size - 1 characters and
  // always terminated, and the count copied is returned.
  const TKeyInfo* k = KeyByScan(uint32_t((lParam >> 16) & 0xFF));
  const char* name = k ? k->Name : "";
  int32_t n = std::min<int32_t>(int32_t(std::strlen(name)), size - 1);
  std::memcpy(buffer, name, size_t(n));
  buffer[n] = 0;
  return n;
}

bool TranslateMessage(const MSG& msg) {
  // Only key-downs make characters, and the character depends on KeyState. Letters and punctuation
  // come from the key only for system keys or when the backend reports TextFromKeys.
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
  TWindowManager& m = WM();
  int32_t vk = int32_t(msg.wParam);
  bool shift = m.KeyState[VK_SHIFT] & 0x80;
  bool ctrl = m.KeyState[VK_CONTROL] & 0x80;
  bool alt = m.KeyState[VK_MENU] & 0x80;
  bool caps = m.KeyState[VK_CAPITAL] & 0x01;
  bool sys = msg.message == WM_SYSKEYDOWN;
  bool printable = sys || (m.Backend && m.Backend->TextFromKeys());
  uint32_t ch = 0;
  if (ctrl && !alt) {
    if (vk >= 'A' && vk <= 'Z')
      ch = uint32_t(vk - 'A' + 1);
    else if (vk == VK_BACK)
      ch = 127;
    else if (vk == VK_RETURN)
      ch = 10;
    else if (vk == VK_ESCAPE || vk == VK_OEM_4)
      ch = 27;
    else if (vk == VK_OEM_5)
      ch = 28;
    else if (vk == VK_OEM_6)
      ch = 29;
  } else if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) {
    // These four keys give their characters even when the backend does not supply text from keys.
    ch = MapVirtualKey(UINT(vk), 2);
  } else if (printable) {
    static const char kShiftedDigits[] = ")!@#$%^&*(";
    // Shift and Caps Lock cancel each other, so with both held 'A' gives 'a'; the +32 gives the
    // lower-case letter.
    if (vk >= 'A' && vk <= 'Z')
      ch = uint32_t((shift != caps) ? vk : vk + 32);
    else if (vk >= '0' && vk <= '9')
      ch = uint32_t(shift ? kShiftedDigits[vk - '0'] : vk);
    else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
      ch = uint32_t('0' + vk - VK_NUMPAD0);
    else if (vk == VK_SPACE)
      ch = ' ';
    else if (vk == VK_MULTIPLY)
      ch = '*';
    else if (vk == VK_ADD)
      ch = '+';
    else if (vk == VK_SUBTRACT)
      ch = '-';
    else if (vk == VK_DECIMAL)
      ch = '.';
    else if (vk == VK_DIVIDE)
      ch = '/';
    else {
      static const struct {
        int32_t vk;
        char plain, shifted;
      } kOem[] = {{VK_OEM_1, ';', ':'},     {VK_OEM_PLUS, '=', '+'},   {VK_OEM_COMMA, ',', '<'},
                  {VK_OEM_MINUS, '-', '_'}, {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                  {VK_OEM_3, '`', '~'},     {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
                  {VK_OEM_6, ']', '}'},     {VK_OEM_7, '\'', '"'}};
      // A key missing from this table leaves ch at 0, so no character is made.
      for (const auto& o : kOem)
        if (o.vk == vk) ch = uint32_t(uint8_t(shift ? o.shifted : o.plain));
    }
  }
  if (!ch) return false;
  MSG c = msg;
  c.message = sys ? WM_SYSCHAR : WM_CHAR;
  c.wParam = ch;
  std::lock_guard<std::mutex> lock(m.QueueLock);
  // push_front places the character ahead of everything already posted, under the lock that other
  // posting threads take.
  m.Posted.push_front(TQueued{c, false, m.NextQueuedId++});  // the character is the next message
  ++m.PostSerial;
  return true;
}

// ---------------------------------------------------------------------------
// Capture, focus, activation

HWND SetCapture(HWND hwnd) {
  TWindowManager& m = WM();
  TWindowObj* w = FromHandle(hwnd);
  TWindowObj* old = m.Capture;
  HWND oldHandle = HandleOf(old);
  // An unknown handle, or the window that already has the capture, changes nothing and returns the
  // current capture.
  if (!w || w == old) return oldHandle;
  m.Capture = w;
  // The old window learns the new holder's handle.
  if (old) CallProc(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  if (m.Backend) m.Backend->CaptureChanged(m.Capture);
  return oldHandle;
}

bool ReleaseCapture() {
  TWindowManager& m = WM();
  TWindowObj* old = m.Capture;
  // Releasing with no capture still succeeds.
  if (!old) return true;
  m.Capture = nullptr;
  CallProc(old, WM_CAPTURECHANGED, 0, 0);
  if (m.Backend) m.Backend->CaptureChanged(m.Capture);
  // The window under the pointer learns where the pointer is.
  if (!m.Capture) InjectMouseMove(m.CursorPos);
  return true;
}

HWND GetCapture() {
  return HandleOf(WM().Capture);
}

bool GetCursorPos(TPoint* p) {
  if (!p) return false;
  TWindowManager& m = WM();
  // On the UI thread the backend supplies the live position when it can. Otherwise the last
  // recorded position is read under QueueLock.
  if (OnUiThread() && m.Backend && m.Backend->QueryCursor(*p)) return true;
  std::lock_guard<std::mutex> lock(m.QueueLock);
  *p = m.CursorPos;
  return true;
}

bool SetCursorPos(int32_t x, int32_t y) {
  TWindowManager& m = WM();
  // The backend moves the pointer, and the move is then injected as the user's would be, so
  // windows get WM_MOUSEMOVE and leave notifications.
  if (m.Backend) m.Backend->CursorMoved(TPoint{x, y});
  InjectMouseMove(TPoint{x, y});
  return true;
}

UINT GetDoubleClickTime() {
  return 500;
}

bool SwapMouseButton(bool swap) {
  TWindowManager& m = WM();
  bool old = m.ButtonsSwapped;
  m.ButtonsSwapped = swap;
  return old;
}

HWND SetFocus(HWND hwnd) {
  TWindowManager& m = WM();
  TWindowObj* w = FromHandle(hwnd);
  // A non-null handle that is no longer alive fails with nullptr, while nullptr itself clears the
  // focus.
  if (hwnd && !w) return nullptr;
  TWindowObj* old = m.Focus;
  HWND oldHandle = HandleOf(old);
  if (w == old) return oldHandle;
  // Activating another top level can move the focus itself, so the old focus is read again
  // afterwards.
  if (w && TopLevelOf(w) != m.Active) {
    SetActiveWindowImpl(TopLevelOf(w), WA_ACTIVE);
    if (!(w = FromHandle(hwnd))) return oldHandle;
    // A window that cannot be activated (disabled: it waits for a modal
    // one) keeps its controls from the keyboard too.
    if (TopLevelOf(w) != m.Active) return nullptr;
    old = m.Focus;
    oldHandle = HandleOf(old);
    if (old == w) return oldHandle;
  }
  // The old window gets the new handle. The new window gets the old handle, or nullptr when the
  // old window was destroyed in between.
  if (old) CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && !(w = FromHandle(hwnd))) return oldHandle;
  m.Focus = w;
  if (w)
    CallProc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(FromHandle(oldHandle) ? oldHandle : nullptr),
             0);
  return oldHandle;
}

HWND GetFocus() {
  return HandleOf(WM().Focus);
}

HWND SetActiveWindow(HWND hwnd) {
  TWindowObj* w = FromHandle(hwnd);
  if (hwnd && !w) return nullptr;
  return SetActiveWindowImpl(w, WA_ACTIVE);
}

HWND GetActiveWindow() {
  return HandleOf(WM().Active);
}

bool SetForegroundWindow(HWND hwnd) {
  // The || covers activation from nothing, where SetActiveWindow returns nullptr even though hwnd
  // became active.
  return SetActiveWindow(hwnd) || GetActiveWindow() == hwnd;
}

HWND GetForegroundWindow() {
  return GetActiveWindow();
}

bool LockSetForegroundWindow(UINT) {
  return true;
}

bool IsApplicationActive() {
  return WM().AppActive;
}

bool TrackMouseEvent(TRACKMOUSEEVENT* tme) {
  if (!tme) return false;
  TWindowManager& m = WM();
  // TME_QUERY reports the current tracking and overwrites the caller's flags.
  if (tme->dwFlags & TME_QUERY) {
    tme->hwndTrack = HandleOf(m.LeaveTracked);
    tme->dwFlags = m.LeaveTracked ? (TME_LEAVE | (m.LeaveFlags & TME_NONCLIENT)) : 0;
    return true;
  }
  TWindowObj* w = FromHandle(tme->hwndTrack);
  if (!w) return false;
  if (tme->dwFlags & TME_CANCEL) {
    if (m.LeaveTracked == w) m.LeaveTracked = nullptr;
    return true;
  }
  // Requests without TME_LEAVE succeed without doing anything.
  if (!(tme->dwFlags & TME_LEAVE)) return true;
  bool nonClient = (tme->dwFlags & TME_NONCLIENT) != 0;
  bool inside = m.Hover == w && (nonClient ? m.HoverHit != HTCLIENT : m.HoverHit == HTCLIENT);
  // When the pointer is already outside the requested area, the leave is posted at once and no
  // tracking is kept. Otherwise this window replaces any window tracked before.
  if (!inside) {
    PostSimple(w, nonClient ? WM_NCMOUSELEAVE : WM_MOUSELEAVE, 0, 0);
    return true;
  }
  m.LeaveTracked = w;
  m.LeaveFlags = tme->dwFlags;
  return true;
}

void MessageBeep(UINT) {}

void NotifyWinEvent(DWORD, HWND, LONG, LONG) {}

// ---------------------------------------------------------------------------
// Cursors

HCURSOR LoadCursor(void* instance, int32_t id) {
  static const int32_t kStandard[] = {
      IDC_ARROW,  IDC_IBEAM,  IDC_WAIT,    IDC_CROSS, IDC_UPARROW, IDC_SIZENWSE,    IDC_SIZENESW,
      IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,    IDC_HAND,    IDC_APPSTARTING, IDC_HELP};
  // A non-null instance is never looked up. Each standard id has one static object, so the same id
  // always returns the same pointer; these objects are not in Cursors(), so DestroyCursor rejects
  // them.
  if (instance) return nullptr;
  static TCursorObject table[std::size(kStandard)];
  for (size_t i = 0; i < std::size(kStandard); ++i)
    if (kStandard[i] == id) {
      table[i].StandardId = id;
      return &table[i];
    }
  return nullptr;
}

HCURSOR CreateCursorFromPixels(int32_t width, int32_t height, const uint32_t* pixels, int32_t hotX,
                               int32_t hotY) {
  // Each side may be up to 256 pixels, and the hot spot is clamped inside, e.g. hotX 300 on a
  // 32-wide cursor becomes 31. The width*height pixels are copied, so the caller may free its
  // buffer.
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !pixels) return nullptr;
  auto c = std::make_unique<TCursorObject>();
  c->Image.Width = width;
  c->Image.Height = height;
  c->Image.HotX = std::clamp(hotX, 0, width - 1);
  c->Image.HotY = std::clamp(hotY, 0, height - 1);
  c->Image.Pixels.assign(pixels, pixels + size_t(width) * size_t(height));
  HCURSOR h = c.get();
  Cursors().push_back(std::move(c));
  return h;
}

HCURSOR CreateDrawnCursor(int32_t width, int32_t height, int32_t hotX, int32_t hotY,
                          std::function<std::vector<uint32_t>()> Draw) {
  if (width <= 0 || height <= 0 || width > 256 || height > 256 || !Draw) return nullptr;
  auto c = std::make_unique<TCursorObject>();
  c->Image.Width = width;
  c->Image.Height = height;
  c->Image.HotX = std::clamp(hotX, 0, width - 1);
  c->Image.HotY = std::clamp(hotY, 0, height - 1);
  // The drawing runs only when CursorImageOf first needs the pixels.
  c->PendingDraw = std::move(Draw);
  HCURSOR h = c.get();
  Cursors().push_back(std::move(c));
  return h;
}

TCursorImage& CursorImageOf(TCursorObject* cursor) {
  TCursorImage& im = cursor->Image;
  if (cursor->PendingDraw) {
    // exchange clears PendingDraw before the call, so a drawing runs at most once.
    std::vector<uint32_t> px = std::exchange(cursor->PendingDraw, nullptr)();
    // A drawing of the wrong size shows as a transparent cursor rather than
    // reading past its end.
    px.resize(size_t(im.Width) * size_t(im.Height), 0);
    im.Pixels = std::move(px);
  }
  return im;
}

bool DestroyCursor(HCURSOR cursor) {
  auto& list = Cursors();
  auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == cursor; });
  if (it == list.end()) return false;
  TWindowManager& m = WM();
  // A current cursor is replaced with the arrow first, and the backend is told while the pointer
  // still refers to a live object.
  if (m.Cursor == cursor) SetCursor(LoadCursor(nullptr, IDC_ARROW));
  if (m.Backend) m.Backend->CursorDestroyed(cursor);
  list.erase(it);
  return true;
}

HCURSOR SetCursor(HCURSOR cursor) {
  TWindowManager& m = WM();
  HCURSOR old = m.Cursor;
  // The backend is told only on a real change.
  if (cursor != old) {
    m.Cursor = cursor;
    if (m.Backend) m.Backend->CursorChanged(cursor);
  }
  return old;
}

HCURSOR GetCursor() {
  return WM().Cursor;
}

int32_t ShowCursor(bool show) {
  TWindowManager& m = WM();
  // The count may go below zero; the backend is notified with the unchanged cursor.
  m.CursorShowCount += show ? 1 : -1;
  if (m.Backend) m.Backend->CursorChanged(m.Cursor);
  return m.CursorShowCount;
}

// Gives 0 for null and for created cursors, and the IDC_ id for standard ones.
int32_t CursorStandardId(HCURSOR cursor) {
  return cursor ? cursor->StandardId : 0;
}

const TCursorImage* CursorImage(HCURSOR cursor) {
  // Standard cursors have no pixel image; created ones are drawn now if their drawing is still
  // pending.
  return cursor && cursor->StandardId == 0 ? &CursorImageOf(cursor) : nullptr;
}

// ---------------------------------------------------------------------------
// Caret

void CaretErase() {
  TWindowManager& m = WM();
  // Erasing inverts only while the caret is on, and redrawing only while it is off, so the XOR
  // never doubles up and leaves stray pixels.
  if (m.CaretOn) {
    InvertCaret();
    m.CaretOn = false;
  }
}

void CaretRedraw() {
  TWindowManager& m = WM();
  if (m.CaretWindow && m.CaretHideCount == 0 && m.CaretPhase && !m.CaretOn) {
    InvertCaret();
    m.CaretOn = true;
  }
}

void CaretBlinkStep(DWORD now) {
  TWindowManager& m = WM();
  if (!m.CaretWindow || m.CaretHideCount != 0) return;
  // The signed difference copes with tick wrap: now 5 against a deadline of 0xFFFFFFF0 gives 21,
  // which is past due.
  if (int32_t(now - m.CaretNextBlink) < 0) return;
  m.CaretPhase = !m.CaretPhase;
  if (m.CaretPhase)
    CaretRedraw();
  else
    CaretErase();
  // The next deadline counts from now, so a late step delays later blinks instead of making them
  // bunch up.
  m.CaretNextBlink = now + m.CaretBlinkTime;
}

bool NextCaretDeadline(DWORD* when) {
  TWindowManager& m = WM();
  // Without a shown caret there is no deadline to wait for.
  if (!m.CaretWindow || m.CaretHideCount != 0) return false;
  *when = m.CaretNextBlink;
  return true;
}

bool CreateCaret(HWND hwnd, HBITMAP, int32_t width, int32_t height) {
  TWindowObj* w = FromHandle(hwnd);
  if (!w) return false;
  // Any existing caret is replaced, even one in another window.
  DestroyCaret();
  TWindowManager& m = WM();
  m.CaretWindow = w;
  // The bitmap is ignored, and a width or height of zero or less falls back to the border metric.
  m.CaretSize = TSize{width > 0 ? width : GetSystemMetrics(SM_CXBORDER),
                      height > 0 ? height : GetSystemMetrics(SM_CYBORDER)};
  m.CaretPos = TPoint{0, 0};
  // The caret starts hidden with a count of 1, so ShowCaret is needed before it appears.
  m.CaretHideCount = 1;
  m.CaretOn = false;
  m.CaretPhase = true;
  return true;
}

bool DestroyCaret() {
  TWindowManager& m = WM();
  if (!m.CaretWindow) return false;
  CaretErase();
  m.CaretWindow = nullptr;
  return true;
}

bool ShowCaret(HWND hwnd) {
  TWindowManager& m = WM();
  if (!m.CaretWindow || (hwnd && m.CaretWindow->Handle != hwnd)) return false;
  // Only the call that brings the count to 0 shows the caret and restarts the blink in the on
  // phase. Further calls at 0 do nothing.
  if (m.CaretHideCount > 0 && --m.CaretHideCount == 0) {
    m.CaretPhase = true;
    m.CaretNextBlink = GetTickCount() + m.CaretBlinkTime;
    CaretRedraw();
  }
  return true;
}

bool HideCaret(HWND hwnd) {
  TWindowManager& m = WM();
  if (!m.CaretWindow || (hwnd && m.CaretWindow->Handle != hwnd)) return false;
  CaretErase();
  // Hides nest, and each one needs its own ShowCaret.
  ++m.CaretHideCount;
  return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
  TWindowManager& m = WM();
  if (!m.CaretWindow) return false;
  CaretErase();
  m.CaretPos = TPoint{x, y};
  // Moving a shown caret redraws it at once and restarts the blink, so the caret stays visible
  // while it moves.
  m.CaretPhase = true;
  m.CaretNextBlink = GetTickCount() + m.CaretBlinkTime;
  CaretRedraw();
  return true;
}

bool GetCaretPos(TPoint* p) {
  TWindowManager& m = WM();
  if (!p || !m.CaretWindow) return false;
  *p = m.CaretPos;
  return true;
}

UINT GetCaretBlinkTime() {
  return WM().CaretBlinkTime;
}

bool SetCaretBlinkTime(UINT ms) {
  // Values below 10 ms are raised to 10, so 0 becomes 10.
  WM().CaretBlinkTime = std::max<UINT>(ms, 10);
  return true;
}
