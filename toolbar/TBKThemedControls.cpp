/*
 * Bridges toolbar items and host controls to the current theme. It turns item paint info into
 * state flags and asks controls for their view kind or parent color through custom messages. It
 * also paints what lies behind a control, refreshes window frames after a theme change and sizes
 * the image column of popup menus. The status helpers decode a packed flags word into a paint info
 * record and hand it to CurrentTheme; with no theme set they draw nothing or fall back to a system
 * color.
 */
#include "toolbar/TBKThemedControls.h"

#include <algorithm>

#include "platform/DC.h"
#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/Window.h"
#include "toolbar/TBKDrawUtils.h"
#include "toolbar/TDKDock.h"
#include "toolbar/TDKItemViewer.h"
#include "toolbar/TDKView.h"
#include "toolbar/TTBKItemViewer.h"
#include "ui/TCanvas.h"
#include "ui/TControl.h"
#include "ui/TForm.h"
#include "ui/TImageList.h"

int32_t ItemStateFlags(const TTBKItemPaintInfo& ItemInfo) {
  int32_t f = 0;
  if (!ItemInfo.Enabled) f |= tbkisDisabled;
  if (ItemInfo.Pushed) f |= tbkisPushed;
  // Only a hover value of 2 counts as hot; any other nonzero hover value adds no flag.
  if (ItemInfo.Hover == 2) f |= tbkisHot;
  if (ItemInfo.Checked) f |= tbkisChecked;
  return f;
}

uint32_t QueryComponentViewKind(TComponent* Component) {
  auto* c = dynamic_cast<TControl*>(Component);
  return c ? uint32_t(c->Perform(TBKM_QUERYVIEWKIND, 0, 0)) : 0;
}

uint32_t QueryViewKind(TDKView* View) {
  if (!View || !View->Window()) return 0;
  return QueryComponentViewKind(View->Window());
}

TColor GetParentColor(TControl* Control) {
  if (!Control) return clBtnFace;
  // WParam starts as clBtnFace. A handler that sets Result nonzero must also leave its color in
  // WParam, which is read back below; left unanswered, the control's own color is used.
  TMessage m{TBKM_QUERYPARENTCOLOR, WPARAM(uint32_t(clBtnFace)), 0, 0};
  Control->Dispatch(m);
  if (m.Result) return TColor(uint32_t(m.WParam));
  return Control->Color();
}

void DrawParentBackground(TControl* Control, HDC DC, const TRect& Rect) {
  TWinControl* parent = Control ? Control->Parent() : nullptr;
  if (!parent) {
    FillRectColor(DC, Rect, clBtnFace);
    return;
  }
  TPoint old;
  // Shifting the window origin by the control's position lets the parent paint in its own client
  // coordinates onto the control's context.
  OffsetWindowOrgEx(DC, Control->Left(), Control->Top(), &old);
  // The context is offered as a buffer to fill (lParam = the context), so a
  // double-buffered parent erases into it instead of leaving it alone.
  LRESULT answered =
      parent->HandleAllocated() ? SendMessage(parent->Handle(), WM_ERASEBKGND, WPARAM(DC), LPARAM(DC)) : 0;
  if (answered && dynamic_cast<TCustomControl*>(parent) && !dynamic_cast<TDKDock*>(parent)) {
    // A control that paints itself (a gradient or white panel) answers the
    // erase message without painting, as its paint covers every pixel: what
    // lies behind the control is its paint. Without it the control would
    // show whatever its fresh buffer held: black.
    int saved = SaveDC(DC);
    TRect clip = Rect;
    OffsetRect(&clip, Control->Left(), Control->Top());
    IntersectClipRect(DC, clip.Left, clip.Top, clip.Right, clip.Bottom);
    SendMessage(parent->Handle(), WM_PRINTCLIENT, WPARAM(DC), LPARAM(PRF_CLIENT));
    RestoreDC(DC, saved);
  }
  // The origin is restored before any fallback, so the dock and color fills below start again from
  // the control's own coordinates.
  SetWindowOrgEx(DC, old.X, old.Y, nullptr);
  if (answered) return;
  if (auto* dock = dynamic_cast<TDKDock*>(parent)) {
    TPoint o2;
    OffsetWindowOrgEx(DC, Control->Left(), Control->Top(), &o2);
    // The rect is moved into dock coordinates to match the origin shift just applied; e.g. a
    // control at (10,4) asking for (0,0,20,20) gets the dock area (10,4,30,24).
    TRect r = Rect;
    r.Left += Control->Left();
    r.Right += Control->Left();
    r.Top += Control->Top();
    r.Bottom += Control->Top();
    dock->DrawDockBackground(DC, r);
    SetWindowOrgEx(DC, o2.X, o2.Y, nullptr);
    return;
  }
  FillRectColor(DC, Rect, GetParentColor(parent));
}

void RecreateFrame(TControl* Control) {
  auto* w = dynamic_cast<TWinControl*>(Control);
  if (!w || !w->HandleAllocated()) return;
  // The client area keeps its size; the frame around it follows the theme.
  const int32_t cw = w->ClientWidth(), ch = w->ClientHeight();
  // SWP_FRAMECHANGED makes the window recompute its nonclient area, so a theme border of another
  // thickness changes the client size, which is put back next.
  SetWindowPos(w->Handle(), 0, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (w->ClientWidth() != cw || w->ClientHeight() != ch) w->SetClientSize(cw, ch);
  w->Invalidate();
}

void RedrawFrame(TControl* Control) {
  auto* w = dynamic_cast<TWinControl*>(Control);
  if (!w || !w->HandleAllocated()) return;
  RedrawWindow(w->Handle(), nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

int32_t ImageColumnWidth(TDKItemViewer* Viewer) {
  // Image size used when neither the themed viewer nor an image list gives one.
  int32_t w = 16, h = 16;
  if (auto* themed = dynamic_cast<TTBKItemViewer*>(Viewer)) {
    TSize s = themed->GetImageSize();
    w = s.cx;
    h = s.cy;
  } else if (TCustomImageList* il = Viewer ? Viewer->ImageListInUse() : nullptr) {
    w = il->Width();
    h = il->Height();
  }
  int32_t t = 13;
  if (Viewer && Viewer->View()) {
    HDC dc = MeasureBitmap()->Canvas()->Handle();
    const TSelectedObject selected(dc, Viewer->View()->ItemFont()->Handle());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // Row height of the view's item font, measured on a shared bitmap's context with the font
    // selected for this scope.
    t = tm.tmHeight + tm.tmExternalLeading;
  }
  TTBKPartMargins m;
  if (CurrentTheme) CurrentTheme->GetPartMargins(tbkpPopupMenuItem, m);
  int32_t a = m.TopHeight + m.BottomHeight;
  if (h + a <= 0) return 0;
  // The column is as tall as the larger of text and image plus the part margins, and its width
  // keeps the image's aspect at that height: 16x16 images, 20-pixel text and margins of 4 give
  // max(24,20)*20/20 = 24. A non-positive h+a returns 0 before dividing.
  return std::max(t + a, h + a) * (w + a) / (h + a);
}

TTBKItemPaintInfo StatusItemInfo(int32_t Flags) {
  TTBKItemPaintInfo info;
  // Bits 8-11 pick the view kind: 0 is a toolbar with toolbar-style options, 1 a dock panel, 2 a
  // status bar; e.g. Flags 0x200 gives a status bar. Any other value keeps the record's default
  // view kind.
  switch ((Flags >> 8) & 0xF) {
    case 0:
      info.ViewKind = tbkvToolbar;
      info.Options = tbkoToolbarStyle;
      break;
    case 1:
      info.ViewKind = tbkvDockPanel;
      break;
    case 2:
      info.ViewKind = tbkvStatusBar;
      break;
    default:
      break;
  }
  info.Enabled = !(Flags & tbksfDisabled);
  info.Pushed = Flags & tbksfPushed;
  info.Hover = (Flags & tbksfHot) ? 2 : 0;
  info.Checked = Flags & tbksfChecked;
  return info;
}

TColor StatusTextColor(int32_t Flags) {
  return CurrentTheme ? CurrentTheme->GetItemForeColor(StatusItemInfo(Flags)) : clBtnText;
}

void StatusDrawText(TCanvas* Canvas, const TRect& R, const std::string& Text, int32_t Flags, UINT Format) {
  if (CurrentTheme) CurrentTheme->DrawItemText(Canvas, R, StatusItemInfo(Flags), Text, Format, false);
}

void StatusDrawImage(TCanvas* Canvas, const TRect& R, TCustomImageList* Images, int32_t Flags, int32_t Index) {
  if (CurrentTheme) CurrentTheme->DrawGlyph(Canvas, R, Images, Index, StatusItemInfo(Flags));
}
