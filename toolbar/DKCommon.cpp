/*
 * Holds helpers shared by the toolbar and menu code: UTF-8 aware caption handling (ampersand
 * prefixes, accelerators, trailing colons and ellipses, shortening), a WM_PRINT responder, XOR
 * drag frames, monitor rectangles, system setting queries, a mouse-capture message loop and
 * rotated text drawing. The text helpers all step through strings with SafeCharLen, so no cut or
 * copy splits a multi-byte character. DrawVerticalText combines MakeVerticalFont,
 * MeasureTextWidthRaw and ShortenWithEllipsis. XorHalftoneFrameRects and its on-screen form build
 * a pattern brush and hand the drawing to XorFrameRects. The functions share no state apart from
 * the cached registry value in QueryMenuPopupDelay.
 */
#include "toolbar/DKCommon.h"

#include <cstdlib>

#include "platform/Bitmap.h"
#include "platform/DC.h"
#include "platform/Draw.h"
#include "platform/Font.h"
#include "platform/GdiHolders.h"
#include "platform/GdiObject.h"
#include "platform/Input.h"
#include "platform/Locale.h"
#include "platform/Registry.h"
#include "platform/PenBrush.h"
#include "platform/Region.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "rtl/StrUtils.h"
#include "ui/TControl.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"

#include <cstdio>

namespace {

// Length of the UTF-8 character that starts with byte c (1 for stray bytes).
size_t CharLen(unsigned char c) {
  // Lead bytes below 0xC0, including continuation bytes 0x80–0xBF, count as one byte, so a scan
  // over malformed text still moves forward; e.g. 0xE2 gives 3.
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The length is clamped to the bytes that remain: in a 5-byte string, a 0xF0 lead at index 4
// yields 1 rather than 4, so callers never read past the end.
size_t SafeCharLen(const std::string& s, size_t i) {
  size_t n = CharLen(static_cast<unsigned char>(s[i]));
  return i + n > s.size() ? s.size() - i : n;
}

// The length-marker bits of the lead byte and the 10 prefix of each continuation byte are masked
// off; e.g. bytes 0xC3 0xA9 give (0x03<<6)|0x29 = 0xE9.
uint32_t DecodeAt(const std::string& s, size_t i) {
  size_t n = SafeCharLen(s, i);
  auto b = [&](size_t k) { return uint32_t(static_cast<unsigned char>(s[i + k])); };
  if (n == 1) return b(0);
  if (n == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  if (n == 3) return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

// Hoare-style partition over the inclusive range l..r. The compare function must be consistent,
// because the inner scans rely on stopping at the pivot value.
void QuickSort(std::vector<void*>& L, int32_t l, int32_t r, const TListSortCompareEx& compare,
               intptr_t extra) {
  int32_t i, j;
  do {
    i = l;
    j = r;
    // The pivot is held by value, not by index, so swaps that move its slot do not change what is
    // being compared against.
    void* p = L[size_t((l + r) / 2)];
    do {
      while (compare(L[size_t(i)], p, extra) < 0) ++i;
      while (compare(L[size_t(j)], p, extra) > 0) --j;
      if (i <= j) {
        std::swap(L[size_t(i)], L[size_t(j)]);
        ++i;
        --j;
      }
    } while (i <= j);
    // Only the left part recurses; the right part becomes the next turn of the outer loop, which
    // removes one level of recursion per partition.
    if (l < j) QuickSort(L, l, j, compare, extra);
    l = i;
  } while (i < r);
}

}  // namespace

bool AppHasActiveWindow() { return GetActiveWindow() != nullptr; }

// An MDI child is mapped to the application's main form, or to null if there is no Application;
// any other form, null included, comes back unchanged.
TCustomForm* MDIFrameOf(TCustomForm* Form) {
  if (Form && Form->FormStyle() == fsMDIChild) return Application ? Application->MainForm() : nullptr;
  return Form;
}

void SortListWith(std::vector<void*>& List, const TListSortCompareEx& Compare, intptr_t Extra) {
  // Empty and single-element lists return here, which also keeps r from becoming -1.
  if (List.size() < 2) return;
  QuickSort(List, 0, int32_t(List.size()) - 1, Compare, Extra);
}

// Paints the window into the caller's DC in this order: non-client area via the callback,
// background, client area via WM_PRINTCLIENT, visible children, then owned windows. Each stage
// runs between SaveDC and RestoreDC, so an origin or clip change never leaks into the next stage.
// The result is always 1.
LRESULT ServePrintMessage(HWND Wnd, WPARAM DCParam, LPARAM Flags, const TServeNCPaintProc& NCPaint,
                          void* Data) {
  HDC dc = reinterpret_cast<HDC>(DCParam);
  // A hidden window asked to check visibility draws nothing but still reports 1.
  if ((Flags & PRF_CHECKVISIBLE) && !IsWindowVisible(Wnd)) return 1;
  int saved = SaveDC(dc);
  if ((Flags & PRF_NONCLIENT) && NCPaint) {
    int s = SaveDC(dc);
    NCPaint(Wnd, dc, Data);
    RestoreDC(dc, s);
  }
  TRect wr;
  GetWindowRect(Wnd, wr);
  TPoint origin{0, 0};
  ClientToScreen(Wnd, origin);
  // This is the client origin measured from the window's corner; e.g. a window at (100,50) whose
  // client starts at (104,72) gives (4,22). The DC uses window coordinates when the non-client
  // area is printed, so client drawing is shifted by this amount.
  TPoint offset{origin.X - wr.Left, origin.Y - wr.Top};
  if (Flags & PRF_CLIENT) {
    if (Flags & PRF_ERASEBKGND) {
      int s = SaveDC(dc);
      if (Flags & PRF_NONCLIENT) OffsetWindowOrgEx(dc, -offset.X, -offset.Y, nullptr);
      SendMessage(Wnd, WM_ERASEBKGND, WPARAM(dc), 0);
      RestoreDC(dc, s);
    }
    {
      int s = SaveDC(dc);
      if (Flags & PRF_NONCLIENT) OffsetWindowOrgEx(dc, -offset.X, -offset.Y, nullptr);
      SendMessage(Wnd, WM_PRINTCLIENT, WPARAM(dc), Flags);
      RestoreDC(dc, s);
    }
    OffsetWindowOrgEx(dc, -offset.X, -offset.Y, nullptr);
    auto printOne = [&](HWND child, LPARAM flags) {
      // A window qualifies if its owner/parent slot or GetParent names Wnd; windows without
      // WS_VISIBLE are skipped.
      if (HWND(GetWindowLongPtr(child, GWL_HWNDPARENT)) != Wnd && GetParent(child) != Wnd) return;
      if (!(GetWindowLong(child, GWL_STYLE) & WS_VISIBLE)) return;
      TRect r;
      GetWindowRect(child, r);
      TPoint tl{r.Left, r.Top};
      ScreenToClient(Wnd, tl);
      int s = SaveDC(dc);
      // The origin moves to the child's top-left in Wnd's client coordinates, and the clip limits
      // the child to its own size.
      OffsetWindowOrgEx(dc, -tl.X, -tl.Y, nullptr);
      IntersectClipRect(dc, 0, 0, r.Width(), r.Height());
      SendMessage(child, WM_PRINT, WPARAM(dc), flags);
      RestoreDC(dc, s);
    };
    if (Flags & PRF_CHILDREN) {
      for (HWND c = GetWindow(Wnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        printOne(c, PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
    }
    if (Flags & PRF_OWNED) {
      // Owned windows are top-level, so they are found by enumerating every top-level window; they
      // receive the caller's own flags.
      EnumWindows([&](HWND w) {
        if (w != Wnd && GetWindow(w, GW_OWNER) == Wnd) printOne(w, Flags);
        return true;
      });
    }
  }
  RestoreDC(dc, saved);
  return 1;
}

// A WM_PAINT message whose WParam carries the DC is dispatched to the control, so its paint
// handling draws into that DC; the DC state is saved around it.
void ServePrintClientMessage(TWinControl* Control, WPARAM DCParam) {
  HDC dc = reinterpret_cast<HDC>(DCParam);
  TMessage m;
  m.Msg = WM_PAINT;
  m.WParam = DCParam;
  int s = SaveDC(dc);
  Control->Dispatch(m);
  RestoreDC(dc, s);
}

// Rounds away from zero: 7/2 gives 4, -7/2 gives -4, 1/-2 gives -1, and 1/2 gives 1. A zero
// divisor gives 0.
int32_t DivideRoundingOut(int32_t A, int32_t B) {
  if (B == 0) return 0;
  int32_t q = A / B;
  if (A % B != 0) q += (q < 0 || (q == 0 && ((A < 0) != (B < 0)))) ? -1 : 1;
  return q;
}

int32_t TextHeightOfDC(HDC DC) {
  TEXTMETRIC tm{};
  GetTextMetrics(DC, &tm);
  return tm.tmHeight;
}

// Every single-byte '&' is dropped, both halves of "&&" included: "&File" becomes "File" and
// "A&&B" becomes "AB".
std::string StripAmpersands(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size();) {
    size_t n = SafeCharLen(Text, i);
    if (!(n == 1 && Text[i] == '&')) out.append(Text, i, n);
    i += n;
  }
  return out;
}

// "A&B" becomes "A&&B", so prefix-aware drawing shows one literal '&'.
std::string DoubleAmpersands(const std::string& Text) {
  std::string out;
  for (size_t i = 0; i < Text.size();) {
    size_t n = SafeCharLen(Text, i);
    out.append(Text, i, n);
    if (n == 1 && Text[i] == '&') out += '&';
    i += n;
  }
  return out;
}

// A colon goes only if at least two characters remain before stripping, and "..." only if there
// are four, so ":" and "..." on their own stay; "é:" is two characters (three bytes) and becomes
// "é".
std::string StripTrailingColonOrEllipsis(const std::string& Text) {
  // Counted in characters, as the caption's reader sees them.
  size_t chars = 0;
  for (size_t i = 0; i < Text.size(); i += SafeCharLen(Text, i)) ++chars;
  if (chars >= 2 && Text.back() == ':') return Text.substr(0, Text.size() - 1);
  if (chars >= 4 && Text.size() >= 3 && Text.compare(Text.size() - 3, 3, "...") == 0)
    return Text.substr(0, Text.size() - 3);
  return Text;
}

// "&&" is a literal and is skipped, a trailing '&' ends the scan, and the last single '&' wins:
// "&Open && &Save" yields 'S'. The result is 0 when there is no accelerator.
uint32_t AcceleratorCharOf(const std::string& Caption) {
  uint32_t result = 0;
  for (size_t i = 0; i < Caption.size();) {
    size_t n = SafeCharLen(Caption, i);
    if (n == 1 && Caption[i] == '&') {
      if (i + 1 >= Caption.size()) break;
      if (Caption[i + 1] == '&') {
        i += 2;
        continue;
      }
      result = DecodeAt(Caption, i + 1);
      i += 1 + SafeCharLen(Caption, i + 1);
      continue;
    }
    i += n;
  }
  return result;
}

uint32_t FirstCodePoint(const std::string& Text) { return Text.empty() ? 0 : DecodeAt(Text, 0); }

int32_t MeasureTextWidthRaw(HDC DC, const std::string& Text) {
  TSize sz{0, 0};
  GetTextExtentPoint32(DC, Text.c_str(), int(Text.size()), &sz);
  return sz.cx;
}

int32_t MeasureTextWidth(HDC DC, const std::string& Text, bool StripPrefix) {
  return MeasureTextWidthRaw(DC, StripPrefix ? StripAmpersands(Text) : Text);
}

// Runs while Wnd holds capture. It returns true only on a left-button release, and false on a left
// press or double-click, OnKey returning true, lost capture, a GetMessage error or quit. Key and
// mouse-move messages go to the callbacks and are not dispatched, and right and middle button
// messages are swallowed.
bool DKCaptureLoop(HWND Wnd, const std::function<bool(const MSG&)>& OnKey,
                   const std::function<void(const MSG&)>& OnMouseMove) {
  MSG msg;
  while (GetCapture() == Wnd) {
    int32_t r = GetMessage(msg, nullptr, 0, 0);
    if (r == -1) break;
    // The quit message is posted again with its exit code, so the outer message loop still ends.
    if (r == 0 || msg.message == WM_QUIT) {
      PostQuitMessage(int32_t(msg.wParam));
      break;
    }
    switch (msg.message) {
      case WM_KEYDOWN:
      case WM_KEYUP:
        if (OnKey(msg)) return false;
        break;
      case WM_MOUSEMOVE: OnMouseMove(msg); break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK: return false;
      case WM_LBUTTONUP: return true;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
      case WM_RBUTTONDBLCLK:
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
      case WM_MBUTTONDBLCLK: break;
      default:
        TranslateMessage(msg);
        DispatchMessage(msg);
    }
  }
  return false;
}

void PumpPaintMessages() {
  MSG msg;
  // Peeking first keeps the filtered GetMessage from blocking when no paint is pending.
  while (PeekMessage(msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE)) {
    int32_t r = GetMessage(msg, nullptr, WM_PAINT, WM_PAINT);
    if (r == -1) return;
    if (r == 0) {
      PostQuitMessage(int32_t(msg.wParam));
      return;
    }
    DispatchMessage(msg);
  }
}

void DiscardMessages(UINT First, UINT Last) {
  MSG msg;
  while (PeekMessage(msg, nullptr, First, Last, PM_REMOVE)) {
    // Should a WM_QUIT come out with the discarded range, it is posted again and discarding stops.
    if (msg.message == WM_QUIT) {
      PostQuitMessage(int32_t(msg.wParam));
      return;
    }
  }
}

// The whole text must be a decimal number in int32 range, otherwise the result is 0; negatives
// clamp to 0. "400" gives 400, "40x" gives 0 and "-5" gives 0.
int32_t ParseMenuShowDelay(const std::string& Text) {
  if (Text.empty()) return 0;
  char* end = nullptr;
  long v = std::strtol(Text.c_str(), &end, 10);
  if (!end || *end != '\0' || v > INT32_MAX || v < INT32_MIN) return 0;
  return v < 0 ? 0 : int32_t(v);
}

// A major version below 4 gets a fixed 400. The registry fallback is read once and cached in
// statics, so the first result holds for the rest of the process.
int32_t QueryMenuPopupDelay() {
  if ((GetVersion() & 0xFF) < 4) return 400;
  int32_t v = 0;
  if (SystemParametersInfo(SPI_GETMENUSHOWDELAY, 0, &v, 0)) return v < 0 ? 0 : v;
  // The platform answers the query; the stored text is read the way the
  // old registry fallback read it.
  static bool read = false;
  static int32_t stored = 400;
  if (!read) {
    read = true;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE, &key) != 0) {
      stored = 400;
    } else {
      BYTE buf[32] = {};
      // One byte is held back so the buffer stays zero-terminated even when the stored value has
      // no terminator.
      DWORD type = 0, size = sizeof(buf) - 1;
      LONG r = RegQueryValueEx(key, "MenuShowDelay", nullptr, &type, buf, &size);
      // A missing value means 400, while a failed read or a non-string type means 0.
      if (r == ERROR_FILE_NOT_FOUND)
        stored = 400;
      else if (r != 0 || type != REG_SZ)
        stored = 0;
      else
        stored = ParseMenuShowDelay(std::string(reinterpret_cast<char*>(buf)));
      RegCloseKey(key);
    }
  }
  return stored;
}

// A set high bit marks the non-NT line and gives false; otherwise the low byte is the major
// version and the next byte the minor, so 5.1 and 6.0 pass and 5.0 fails.
bool IsXPOrLater() {
  DWORD v = GetVersion();
  if (v & 0x80000000u) return false;
  int major = int(v & 0xFF), minor = int((v >> 8) & 0xFF);
  return major > 5 || (major == 5 && minor >= 1);
}

bool FlatMenusEnabled() {
  BOOL v = FALSE;
  return IsXPOrLater() && SystemParametersInfo(SPI_GETFLATMENU, 0, &v, 0) && v != FALSE;
}

bool KeyboardCuesShown() {
  BOOL v = FALSE;
  // Cues count as shown before major version 5 and whenever the query fails.
  if ((GetVersion() & 0xFF) < 5) return true;
  if (!SystemParametersInfo(SPI_GETKEYBOARDCUES, 0, &v, 0)) return true;
  return v != FALSE;
}

HRGN MakeEmptyRegion() { return CreateRectRgn(0, 0, 0, 0); }

// Frames are inverted with PATINVERT, so drawing the same frame again erases it. When old and new
// use one brush, the two frame regions are XORed and painted once, which erases the old frame and
// draws the new one without inverting their overlap twice. With different brushes, the old frame
// is inverted with its own brush first. A null OldBrush means NewBrush.
void XorFrameRects(HDC DC, const TRect* NewRect, const TRect* OldRect, TSize NewSize, TSize OldSize,
                   HBRUSH NewBrush, HBRUSH OldBrush) {
  if (!OldBrush) OldBrush = NewBrush;
  auto frame = [](const TRect* r, TSize size) {
    TOwnedGdiObject<HRGN> outer(MakeEmptyRegion());
    if (r) {
      SetRectRgn(outer.get(), r->Left, r->Top, r->Right, r->Bottom);
      TRect inner = *r;
      inner.Left += size.cx;
      inner.Top += size.cy;
      inner.Right -= size.cx;
      inner.Bottom -= size.cy;
      TRect in;
      // An inset bigger than the rectangle leaves an empty inner area, so the frame becomes the
      // whole rectangle; e.g. 10x10 with inset 6 gives inner left 6 and right 4, which is empty.
      if (!IntersectRect(&in, &inner, r)) in = TRect{0, 0, 0, 0};
      TOwnedGdiObject<HRGN> innerRgn(CreateRectRgnIndirect(&in));
      CombineRgn(outer.get(), outer.get(), innerRgn.get(), RGN_XOR);
    }
    return outer;
  };
  TOwnedGdiObject<HRGN> newRgn = frame(NewRect, NewSize);
  TOwnedGdiObject<HRGN> oldRgn, combined;
  if (OldRect) {
    oldRgn = frame(OldRect, OldSize);
    if (NewBrush == OldBrush) {
      combined.reset(MakeEmptyRegion());
      CombineRgn(combined.get(), oldRgn.get(), newRgn.get(), RGN_XOR);
    }
  }
  int saved = SaveDC(DC);
  TRect box;
  if (NewBrush != OldBrush && OldRect) {
    SelectClipRgn(DC, oldRgn.get());
    SelectObject(DC, OldBrush);
    GetClipBox(DC, &box);
    PatBlt(DC, box.Left, box.Top, box.Width(), box.Height(), PATINVERT);
  }
  // With a null NewRect the new frame region is empty, so only the old frame is affected.
  SelectClipRgn(DC, combined ? combined.get() : newRgn.get());
  SelectObject(DC, NewBrush);
  GetClipBox(DC, &box);
  PatBlt(DC, box.Left, box.Top, box.Width(), box.Height(), PATINVERT);
  RestoreDC(DC, saved);
}

// Alternate rows use complementary bits, each stored as a 16-bit word because monochrome bitmap
// rows are word-aligned. The caller owns the returned brush.
HBRUSH MakeHalftoneBrush() {
  uint16_t rows[8];
  for (int i = 0; i < 8; ++i) rows[i] = (i % 2 == 0) ? 0x5555 : 0xAAAA;
  // The brush keeps its own copy of the pattern.
  TOwnedGdiObject<HBITMAP> bm(CreateBitmap(8, 8, 1, 1, rows));
  return CreatePatternBrush(bm.get());
}

void XorHalftoneFrameRects(HDC DC, const TRect* NewRect, const TRect* OldRect, TSize NewSize,
                           TSize OldSize) {
  TOwnedGdiObject<HBRUSH> brush(MakeHalftoneBrush());
  XorFrameRects(DC, NewRect, OldRect, NewSize, OldSize, brush.get(), brush.get());
}

// If the work-area query fails or is not asked for, the full primary screen size at the origin is
// used.
TRect PrimaryMonitorRect(bool WorkArea) {
  TRect r;
  if (WorkArea && SystemParametersInfo(SPI_GETWORKAREA, 0, &r, 0)) return r;
  return TRect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

bool HasSeveralMonitors() {
  // A zero count, returned when the metric is unknown, is treated as a single monitor.
  int32_t n = GetSystemMetrics(SM_CMONITORS);
  return n != 0 && n != 1;
}

namespace {
TRect MonitorRectOf(HMONITOR m, bool WorkArea) {
  MONITORINFO info;
  // A null monitor or a failed query falls back to the primary monitor.
  if (m && GetMonitorInfoA(m, &info)) return WorkArea ? info.rcWork : info.rcMonitor;
  return PrimaryMonitorRect(WorkArea);
}
}  // namespace

TRect MonitorRectOfRect(const TRect& R, bool WorkArea) {
  if (!HasSeveralMonitors()) return PrimaryMonitorRect(WorkArea);
  // Nearest-monitor lookup maps a rectangle lying off every monitor to the closest one.
  return MonitorRectOf(MonitorFromRect(&R, MONITOR_DEFAULTTONEAREST), WorkArea);
}

TRect MonitorRectOfPoint(TPoint P, bool WorkArea) {
  if (!HasSeveralMonitors()) return PrimaryMonitorRect(WorkArea);
  return MonitorRectOf(MonitorFromPoint(P, MONITOR_DEFAULTTONEAREST), WorkArea);
}

bool RequestMouseTracking(HWND Wnd, DWORD Flags) {
  TRACKMOUSEEVENT tme;
  tme.cbSize = 16;
  tme.dwFlags = Flags;
  tme.hwndTrack = Wnd;
  tme.dwHoverTime = 0;
  return TrackMouseEvent(&tme);
}

HFONT MakeVerticalFont(HDC DC) {
  LOGFONT lf;
  HGDIOBJ cur = GetCurrentObject(DC, OBJ_FONT);
  GetObject(cur, sizeof(lf), &lf);
  // Escapement is in tenths of a degree, so 2700 makes the text run downward; the two listed sans
  // serif faces are swapped for Arial so the TrueType-only request can rotate. The caller owns the
  // font.
  lf.lfEscapement = 2700;
  lf.lfOrientation = 2700;
  lf.lfOutPrecision = 7;  // OUT_TT_ONLY_PRECIS
  std::string face = lf.lfFaceName;
  if (SameText(face, "MS Sans Serif") || SameText(face, "Microsoft Sans Serif")) face = "Arial";
  std::snprintf(lf.lfFaceName, sizeof(lf.lfFaceName), "%s", face.c_str());
  return CreateFontIndirect(&lf);
}

// Text that fits, or that has fewer than two characters, comes back unchanged. Otherwise
// characters are dropped from the end until text plus "..." fits, always losing at least one and
// keeping at least one. At 10 units per character and 9 for "...", "Hello" with a limit of 40
// tries "Hell..." (49) and then gives "Hel..." (39). AccelPos becomes -1 if its byte was cut off.
std::string ShortenWithEllipsis(const std::string& Text, int32_t Limit,
                                const std::function<int32_t(const std::string&)>& Width,
                                int32_t& AccelPos) {
  // Character starts, so that cutting never splits a multi-byte character.
  std::vector<size_t> starts;
  for (size_t i = 0; i < Text.size(); i += SafeCharLen(Text, i)) starts.push_back(i);
  if (starts.size() < 2 || Width(Text) <= Limit) return Text;
  std::string t;
  if (Limit <= 2) {
    t = Text.substr(0, starts.size() > 1 ? starts[1] : Text.size());
  } else {
    size_t keep = starts.size() - 1;
    t = Text.substr(0, starts[keep]);
    while (keep >= 2 && Width(t + "...") > Limit) {
      --keep;
      t = Text.substr(0, starts[keep]);
    }
  }
  if (AccelPos >= int32_t(t.size())) AccelPos = -1;
  return t + "...";
}

void DrawVerticalText(HDC DC, const std::string& Text, const TRect& R, UINT Format) {
  if (Text.empty()) return;
  TOwnedGdiObject<HFONT> font(MakeVerticalFont(DC));
  const TSelectedObject selected(DC, font.get());
  TEXTMETRIC tm{};
  GetTextMetrics(DC, &tm);
  // Centres the rotated line's height across R's width; e.g. width 20 and tmHeight 14 give Left+3.
  int32_t x = R.Left + (R.Width() - tm.tmHeight) / 2;
  std::string text = Text;
  int32_t accel = -1;
  if (!(Format & DT_NOPREFIX)) {
    // Rotated captions lose every '&', a doubled one too (unlike the
    // horizontal text drawing, which shows one '&' of "&&"); only a single
    // '&' marks the character after it as the accelerator.
    std::string out;
    for (size_t i = 0; i < text.size();) {
      size_t n = SafeCharLen(text, i);
      if (n == 1 && text[i] == '&') {
        if (i + 1 < text.size() && text[i + 1] == '&') {
          i += 2;
          continue;
        }
        if (i + 1 < text.size()) {
          accel = int32_t(out.size());
          out.append(text, i + 1, SafeCharLen(text, i + 1));
          i += 1 + SafeCharLen(text, i + 1);
          continue;
        }
        i += 1;
        continue;
      }
      out.append(text, i, n);
      i += n;
    }
    text = out;
  }
  auto width = [&](const std::string& s) { return MeasureTextWidthRaw(DC, s); };
  if (Format & DT_END_ELLIPSIS) text = ShortenWithEllipsis(text, R.Height(), width, accel);
  int32_t y = R.Top;
  // DT_CENTER centres the text's length along R's height.
  if (Format & DT_CENTER) y = R.Top + (R.Height() - width(text)) / 2;
  int saved = 0;
  if (!(Format & DT_NOCLIP)) {
    saved = SaveDC(DC);
    IntersectClipRect(DC, R.Left, R.Top, R.Right, R.Bottom);
  }
  UINT oldAlign = SetTextAlign(DC, TA_BOTTOM);
  TextOut(DC, x, y, text.c_str(), int(text.size()));
  SetTextAlign(DC, oldAlign);
  if (accel >= 0 && !(Format & DT_HIDEPREFIX)) {
    // Widths up to and through the accelerator character give the span of the underline along the
    // downward run, which is drawn beside the glyphs near the descent.
    int32_t w1 = width(text.substr(0, size_t(accel)));
    int32_t w2 = w1 + width(text.substr(size_t(accel), SafeCharLen(text, size_t(accel))));
    TOwnedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, GetTextColor(DC)));
    const TSelectedObject selected(DC, pen.get());
    MoveToEx(DC, x + tm.tmDescent - 2, y + w1, nullptr);
    LineTo(DC, x + tm.tmDescent - 2, y + w2);
  }
  if (saved) RestoreDC(DC, saved);
}

bool SoundSchemeHasEvent(const std::string&) { return false; }

// Always reports the UTF-8 code page, whatever the keyboard layout.
UINT KeyboardLayoutCodePage() { return 65001; }

void ClipToNCUpdateRegion(HWND Wnd, HDC DC, HRGN Rgn) {
  // A null region, or the value 1 that stands for the whole window, leaves the DC unclipped.
  // Otherwise the screen-coordinate region is shifted by the window's corner into window-DC
  // coordinates, and a failed select clips to the window rectangle instead.
  if (Rgn == nullptr || Rgn == reinterpret_cast<HRGN>(1)) return;
  TRect wr;
  GetWindowRect(Wnd, wr);
  if (SelectClipRgn(DC, Rgn) == ERROR) {
    TOwnedGdiObject<HRGN> r(CreateRectRgnIndirect(&wr));
    SelectClipRgn(DC, r.get());
  }
  OffsetClipRgn(DC, -wr.Left, -wr.Top);
}

// With ToDC the given DC is used as it is. Otherwise a whole-window DC is borrowed, held for this
// object's lifetime and clipped to the update region.
TNonClientPaintDC::TNonClientPaintDC(HWND Wnd, bool ToDC, HDC DC, HRGN Clip) : dc_(DC) {
  if (ToDC) return;
  borrowed_.emplace(TWindowDC::Whole(Wnd));
  dc_ = *borrowed_;
  ClipToNCUpdateRegion(Wnd, dc_, Clip);
}

void XorHalftoneFrameRectsOnScreen(const TRect* NewRect, const TRect* OldRect, TSize NewSize, TSize OldSize) {
  // The desktop DC requested with DCX_LOCKWINDOWUPDATE lets the frame be drawn across the screen
  // even while window updates are locked; if no DC is obtained, nothing is drawn.
  const TWindowDC dc = TWindowDC::Ex(GetDesktopWindow(), nullptr, DCX_WINDOW | DCX_CACHE | DCX_LOCKWINDOWUPDATE);
  if (dc) XorHalftoneFrameRects(dc, NewRect, OldRect, NewSize, OldSize);
}
