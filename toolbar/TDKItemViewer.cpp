/*
 * Item viewers stand between a view and one of its items: each viewer measures, paints, hit-tests
 * and takes mouse input for its item, in either the toolbar look or the menu look. An item picks
 * its viewer by returning a factory from ViewerClassFor, and separator items get a subclass that
 * only measures and draws a line. A press either opens the item's popup or takes the view's
 * capture, and a release over the still-selected viewer activates it. Activating ends the whole
 * menu with this item as the outcome. Hints are built from the item's hint or caption, and an
 * accessibility object is created only when first asked for.
 */
#include "toolbar/TDKItemViewer.h"

#include <algorithm>

#include "platform/GdiHolders.h"
#include "platform/Draw.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "rtl/Numeric.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TDKAccessibility.h"
#include "toolbar/TDKCustomItem.h"
#include "toolbar/TDKView.h"
#include "ui/TApplication.h"
#include "ui/TCanvas.h"
#include "ui/TImageList.h"

TDKItemViewer::TDKItemViewer(TDKView* View, TDKCustomItem* Item, int32_t AGroupLevel)
    : GroupLevel(AGroupLevel), item_(Item), view_(View) {
  // Paired with DeferredClickUserRemoved in the destructor, so every viewer counts as one user for
  // as long as it exists.
  DeferredClickUserAdded();
}

TDKItemViewer::~TDKItemViewer() {
  // Clicks queued by QueueAccessibleAction name this viewer, so they are cancelled before it goes.
  CancelDeferredClicks(this);
  if (accObject_) {
    // The accessibility object is not freed here; it is only detached from this viewer and the
    // pointer is forgotten.
    accObject_->DetachClient();
    accObject_ = nullptr;
  }
  DeferredClickUserRemoved();
}

TDKItemViewer* TDKItemViewer::Make(TDKView* View, TDKCustomItem* Item, int32_t GroupLevel) {
  return new TDKItemViewer(View, Item, GroupLevel);
}

TDKItemViewer* TDKSeparatorItemViewer::Make(TDKView* View, TDKCustomItem* Item, int32_t GroupLevel) {
  return new TDKSeparatorItemViewer(View, Item, GroupLevel);
}

// Both shown overrides ignore the view and always answer the same factory.
TDKItemViewerClass TDKCustomItem::ViewerClassFor(TDKView*) { return &TDKItemViewer::Make; }
TDKItemViewerClass TDKSeparatorItem::ViewerClassFor(TDKView*) { return &TDKSeparatorItemViewer::Make; }

// Goes by the item's style, not by the viewer's class.
bool TDKItemViewer::IsSeparatorViewer() const { return item_->HasStyle(dksfSeparator); }

int32_t TDKItemViewer::IndexInView() const { return view_->ViewerIndex(this); }

TPoint TDKItemViewer::ScreenToViewer(TPoint Screen) const {
  TPoint p = Screen;
  // Without a window handle the screen point is used as it is. In both cases the viewer's origin
  // is subtracted: a client point (50,20) with BoundsRect at (40,10) gives (10,10).
  if (view_->Window() && view_->Window()->HandleAllocated()) p = view_->Window()->ScreenToClient(Screen);
  return TPoint{p.X - BoundsRect.Left, p.Y - BoundsRect.Top};
}

// ---- Virtual operations

bool TDKItemViewer::ScheduleClick() {
  // The base viewer clicks by ending the menu with its item as the outcome. Answering true tells
  // Activate that the click was scheduled.
  view_->LeaveMenuWithClick(this);
  return true;
}

void TDKItemViewer::SelectionEntered(TDKItemViewer*) {
  if (item_->OnSelect) item_->OnSelect(item_, this, true);
}

void TDKItemViewer::SelectionLeft() {
  if (item_->OnSelect) item_->OnSelect(item_, this, false);
}

void TDKItemViewer::CaptureReleased() { view_->InvalidateViewerRect(this); }

// The order decides overlaps: a submenu item inside a popup or a menu bar is reported as a menu
// item, not as a button menu.
int32_t TDKItemViewer::AccessibleRole() {
  if (dynamic_cast<TDKControlItem*>(item_)) return ROLE_SYSTEM_CLIENT;
  if (item_->HasStyle(dksfSeparator)) return ROLE_SYSTEM_SEPARATOR;
  if (view_->IsPopup() || (view_->Style() & vsyMenuBar)) return ROLE_SYSTEM_MENUITEM;
  if (item_->HasStyle(dksfSubmenu)) return ROLE_SYSTEM_BUTTONMENU;
  return ROLE_SYSTEM_PUSHBUTTON;
}

// Only the text before the first tab counts, so "Open\tCtrl+O" gives "Open".
std::string TDKItemViewer::CaptionBeforeTab() {
  const std::string& c = item_->Caption();
  size_t tab = c.find('\t');
  return tab == std::string::npos ? c : c.substr(0, tab);
}

// A toolbar view forces both the toolbar size and the toolbar style; elsewhere an item opts in
// through its options.
bool TDKItemViewer::UsesToolbarSize() { return view_->IsToolbar() || item_->HasOption(dkoToolbarSize); }
bool TDKItemViewer::UsesToolbarStyle() { return view_->IsToolbar() || item_->HasOption(dkoToolbarStyle); }

// A split item's right strip is its arrow, 11 pixels wide in toolbar style and one menu-check
// width otherwise. With a 40-pixel width in toolbar style, only X < 29 is the button. Without a
// split, the whole item is the button unless it has a submenu. Y is not used.
bool TDKItemViewer::PointInButtonPart(int32_t X, int32_t) {
  if (item_->HasStyle(dksfSplit)) {
    int32_t arrow = UsesToolbarStyle() ? 11 : GetSystemMetrics(SM_CXMENUCHECK);
    return X < BoundsRect.Width() - arrow;
  }
  return !item_->HasStyle(dksfSubmenu);
}

bool TDKItemViewer::WantsSameWidth() {
  return item_->HasOption(dkoImageAboveCaption) && item_->HasOption(dkoSameWidth) && UsesToolbarSize();
}

// ---- Queries

bool TDKItemViewer::ShowsCaption() {
  // An image above the caption forces the caption on, even an empty one. Otherwise the caption
  // shows in menus, on items with no image, or in the two text display modes.
  if (item_->HasOption(dkoImageAboveCaption)) return true;
  if (CaptionBeforeTab().empty()) return false;
  return !UsesToolbarSize() || item_->ImageIndex() < 0 || item_->DisplayMode() == nbdmTextOnly ||
         item_->DisplayMode() == nbdmImageAndText;
}

bool TDKItemViewer::ShowsItemImage() {
  // nbdmTextOnlyInMenus shows the image only in toolbar style. The image list is not checked here;
  // callers pair this with ImageListInUse.
  if (item_->ImageIndex() < 0) return false;
  TDKItemDisplayMode m = item_->DisplayMode();
  return m == nbdmDefault || m == nbdmImageAndText || (m == nbdmTextOnlyInMenus && UsesToolbarStyle());
}

TCustomImageList* TDKItemViewer::ImageListInUse() {
  // The item's own list wins. Otherwise the nearest view up the parent chain supplies one, trying
  // its content item before its source item.
  if (item_->Images()) return item_->Images();
  for (TDKView* v = view_; v; v = v->ParentView()) {
    if (v->ContentItem() && v->ContentItem()->SubitemImages()) return v->ContentItem()->SubitemImages();
    if (v->SourceItem() && v->SourceItem()->SubitemImages()) return v->SourceItem()->SubitemImages();
  }
  return nullptr;
}

bool TDKItemViewer::DrawsRotated() {
  // Vertical views rotate text unless the item opts out or stacks its image above the caption.
  return view_->Orientation() == vorVertical && !item_->HasOption(dkoNoRotation) &&
         !item_->HasOption(dkoImageAboveCaption);
}

std::string TDKItemViewer::BuildHint() {
  std::string hint = GetShortHint(item_->Hint());
  // The caption becomes the fallback hint unless the item is a plain submenu that already shows
  // its caption. The trailing colon or ellipsis and the ampersands are stripped from it.
  if (hint.empty() && !item_->HasOption(dkoNoAutoHint) &&
      (!item_->HasStyle(dksfSubmenu) || item_->HasStyle(dksfSplit) || !ShowsCaption()))
    hint = StripAmpersands(StripTrailingColonOrEllipsis(CaptionBeforeTab()));
  // A full action may change the hint, or keep it from showing.
  if (auto* action = dynamic_cast<TCustomAction*>(item_->Action()))
    if (!action->DoHint(hint)) hint.clear();
  // Example: the hint "Save" with a shortcut becomes "Save (Ctrl+S)". Nothing is added to an empty
  // hint.
  if (!hint.empty() && Application && Application->HintShortCuts() && item_->ShortCut() != 0)
    hint = hint + " (" + ShortCutToText(item_->ShortCut()) + ")";
  return hint;
}

bool TDKItemViewer::FillHintInfo(THintInfo& Info) {
  std::string hint = BuildHint();
  // An empty hint means no hint is shown. The cursor rectangle is this viewer's bounds, so the
  // hint belongs to this item's area.
  if (hint.empty()) return false;
  Info.HintStr = hint;
  Info.CursorRect = BoundsRect;
  return true;
}

void TDKItemViewer::Activate(bool GivePriority) {
  // The viewer is promoted only when the click was scheduled and priority was asked for.
  if (ScheduleClick() && GivePriority) view_->PromoteViewer(this);
}

TDKItemViewerAccObject* TDKItemViewer::AccessibilityObject() {
  // Created on first use, and only when accessibility is available, so this may answer null;
  // RunAccessibleAction checks for that.
  if (!accObject_ && AccessibilityAvailable()) accObject_ = new TDKItemViewerAccObject(this);
  return accObject_;
}

// Forgets the object without freeing it. The next call to AccessibilityObject may create a new
// one.
void TDKItemViewer::DetachAccessibilityObject() { accObject_ = nullptr; }

void TDKItemViewer::QueueAccessibleAction(bool Execute) { QueueDeferredClick(this, Execute ? 1 : 0); }

void TDKItemViewer::RunAccessibleAction(bool Execute) {
  if (TDKItemViewerAccObject* a = AccessibilityObject()) a->PerformAction(Execute);
}

// ---- Mouse

void TDKItemViewer::MouseDown(TShiftState Shift, int32_t X, int32_t Y, bool& MouseDownOnMenu) {
  // Top level means a view with no parent that is not a popup. A disabled press there leaves the
  // menu; inside a popup it is ignored.
  bool topLevel = !view_->ParentView() && !view_->IsPopup();
  if (!item_->Enabled()) {
    if (topLevel) view_->LeaveMenu();
    return;
  }
  if (!PointInButtonPart(X, Y)) {
    // This is read before the popup opens. A press on an item whose popup was already open on a
    // top-level view sets MouseDownOnMenu, and MouseUp then closes the menu, so a second press
    // toggles it shut.
    bool wasOpen = view_->OpenViewer() == this;
    view_->OpenSelectedPopup(false);
    if (view_->OpenViewerView()) {
      if (wasOpen && topLevel) MouseDownOnMenu = true;
      // A double click on a non-split submenu item activates the first enabled, visible,
      // selectable default item of the popup.
      if (Shift.Contains(ssDouble) && !item_->HasStyle(dksfSplit)) {
        TDKView* popup = view_->OpenViewerView();
        for (int32_t i = 0; i < popup->ViewerCount(); ++i) {
          TDKItemViewer* v = popup->Viewers(i);
          TDKCustomItem* it = v->Item();
          if (it->Enabled() && it->Visible() && it->HasStyle(dksfSelectable) && it->HasOption(dkoDefault)) {
            v->Activate(true);
            break;
          }
        }
      }
    }
    return;
  }
  // In toolbar style the pushed look starts with the press: the capture is taken and the item
  // repainted. Menu-style items wait for the release.
  if (UsesToolbarStyle()) {
    view_->ClosePopupsAndLeaveDropDown();
    view_->TakeCapture();
    view_->InvalidateViewerRect(this);
  }
}

void TDKItemViewer::MouseUp(int32_t X, int32_t Y, bool MouseDownOnMenu) {
  // The capture is read before it is released, so the code can tell whether the press began on
  // this view.
  bool hadCapture = view_->Capture();
  view_->ReleaseMouseCapture();
  bool topLevel = !view_->ParentView() && !view_->IsPopup();
  // Activation needs the viewer to still be selected and the pointer to still be over it. Items
  // that pass clicks through never activate here.
  if (view_->Selected() == this && view_->MouseOverSelected() && item_->Enabled() &&
      !item_->HasStyle(dksfPassClicks)) {
    if (!PointInButtonPart(X, Y)) {
      if (MouseDownOnMenu && topLevel) view_->LeaveMenu();
    } else if (hadCapture || !UsesToolbarStyle()) {
      Activate(true);
    }
    return;
  }
  // A release anywhere else leaves a top-level menu.
  if (topLevel) view_->LeaveMenu();
}

// ---- Measuring and painting

void TDKItemViewer::PaintCaptionText(TCanvas* Canvas, TRect R, const std::string& Caption, UINT Format,
                                     bool Embossed) {
  HDC dc = Canvas->Handle();
  auto draw = [&](TRect r) {
    if (DrawsRotated())
      DrawVerticalText(dc, Caption, r, Format);
    else
      DrawText(dc, Caption, &r, Format);
  };
  SetBkMode(dc, TRANSPARENT);
  // Embossed text draws a highlight copy one pixel down and right, then a shadow copy on top. This
  // gives the disabled look, and the old text colour is restored afterwards.
  if (Embossed) {
    COLORREF old = GetTextColor(dc);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    TRect r = R;
    OffsetRect(&r, 1, 1);
    draw(r);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    draw(R);
    SetTextColor(dc, old);
  } else {
    draw(R);
  }
}

// Toolbar example: a 40-pixel caption in a 13-pixel font gives 6+40+6 = 52 by 6+13 = 19. A 16x16
// image beside it makes this 69 by max(19,22) = 22, and a split arrow adds 11 for 80.
void TDKItemViewer::MeasureItem(TCanvas* Canvas, int32_t& Width, int32_t& Height) {
  const bool T = UsesToolbarStyle();
  TCustomImageList* L = ImageListInUse();
  HDC dc = Canvas->Handle();
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  Width = Height = T ? 6 : 0;
  std::string caption = CaptionBeforeTab();
  // Menus always measure the caption; the toolbar style measures it only when it is shown.
  if (!T || ShowsCaption()) {
    int32_t textW = MeasureTextWidth(dc, caption, true);
    if (DrawsRotated()) {
      {
        // The vertical font is used only inside this block. selected is destroyed before vf, in
        // reverse order of declaration.
        TOwnedGdiObject<HFONT> vf(MakeVerticalFont(dc));
        const TSelectedObject selected(dc, vf.get());
        // Rotated text swaps the axes: the width is one line height and the height is the text's
        // length.
        Width += TextHeightOfDC(dc);
        Height += MeasureTextWidth(dc, caption, true);
      }
      if (T) Height += 6;
    } else {
      Height += tm.tmHeight;
      Width += textW;
      if (T) Width += 6;
    }
  }
  if (T && ShowsItemImage() && L) {
    // A stacked image adds its height and keeps the width at least the image width plus 7; an
    // image beside the caption adds its width plus 1.
    if (DrawsRotated() || item_->HasOption(dkoImageAboveCaption)) {
      Height += L->Height();
      Width = std::max(Width, L->Width() + 7);
    } else {
      Width += L->Width() + 1;
      Height = std::max(Height, L->Height() + 6);
    }
  }
  if (T) {
    // The 11 pixels match the arrow strip in PointInButtonPart and RenderItem. The 8 for a
    // dropdown arrow is added along the view's orientation.
    if (item_->HasStyle(dksfSubmenu)) {
      if (item_->HasStyle(dksfSplit))
        Width += 11;
      else if (item_->HasOption(dkoDropdownArrow)) {
        if (view_->Orientation() == vorVertical)
          Height += 8;
        else
          Width += 8;
      }
    }
    return;
  }
  // The menu height replaces anything summed above. For example, a 13-pixel font with no leading
  // gives 17, raised to 19 for a 16-pixel image list.
  Height = tm.tmHeight + tm.tmExternalLeading + 4;
  int32_t column;
  if (L) {
    if (Height < L->Height() + 3) Height = L->Height() + 3;
    // The image column scales the list's padded width by the row height: for 16x16 images in a
    // 19-pixel row this is MulDiv(19,19,19) = 19.
    column = MulDiv(L->Width() + 3, Height, L->Height() + 3);
  } else {
    column = Height;
  }
  Width += column + 6;
  std::string sc = item_->GetShortCutText();
  // A shortcut adds its width plus a gap of Height-6. The final Height is the strip where
  // RenderItem stops the shortcut text, at R.Right - R.Height().
  if (!sc.empty()) Width += MeasureTextWidthRaw(dc, sc) + Height - 6;
  Width += Height;
}

namespace {

void DrawEdgeRect(HDC dc, TRect r, UINT edge) { DrawEdge(dc, &r, edge, BF_RECT); }

// The left arrow is a 3-by-6 triangle pointing left; the other is a small 4-wide triangle pointing
// down. Both are filled and outlined in the one colour.
void DrawArrow(HDC dc, TPoint centre, bool left, COLORREF colour) {
  TOwnedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, colour));
  TOwnedGdiObject<HBRUSH> brush(CreateSolidBrush(colour));
  const TSelectedObject pen_selected(dc, pen.get()), brush_selected(dc, brush.get());
  TPoint pts[3];
  if (left) {
    pts[0] = {centre.X + 1, centre.Y - 3};
    pts[1] = {centre.X + 1, centre.Y + 3};
    pts[2] = {centre.X - 2, centre.Y};
  } else {
    pts[0] = {centre.X - 2, centre.Y - 1};
    pts[1] = {centre.X + 2, centre.Y - 1};
    pts[2] = {centre.X, centre.Y + 1};
  }
  Polygon(dc, pts, 3);
}

}  // namespace

void TDKItemViewer::RenderItem(TCanvas* Canvas, TRect R, bool IsSelected, bool IsPushed, bool UseDisabledShadow) {
  HDC dc = Canvas->Handle();
  // While the view is customizing, disabled items paint as enabled.
  const bool E = item_->Enabled() || view_->Customizing();
  const bool T = UsesToolbarStyle();
  TCustomImageList* L = ImageListInUse();
  const bool image = ShowsItemImage() && L;
  const bool arrow = item_->HasStyle(dksfSubmenu) && (item_->HasStyle(dksfSplit) || item_->HasOption(dkoDropdownArrow));
  const bool split = item_->HasStyle(dksfSplit);
  const bool vertical = view_->Orientation() == vorVertical;
  // Accelerator underlines are hidden only while the view hides them, has not been told to show
  // them, and the system's keyboard cues are off.
  UINT hide = ((view_->Style() & vsyHideAccels) && !view_->HasState(vstAccelsShown) && !KeyboardCuesShown())
                  ? DT_HIDEPREFIX
                  : 0;
  if (T) {
    TRect button = R, arrowPart{0, 0, 0, 0};
    // A split item's arrow is an 11-pixel strip inset 2 from the right, and the button ends where
    // it starts. An unsplit dropdown arrow is an 8-pixel strip at the bottom or right that
    // overlaps the button.
    if (split) {
      arrowPart = TRect{R.Right - 11, R.Top, R.Right - 2, R.Bottom};
      button.Right = arrowPart.Left;
    } else if (arrow) {
      arrowPart = vertical ? TRect{R.Left, R.Bottom - 11, R.Right, R.Bottom - 3}
                           : TRect{R.Right - 11, R.Top, R.Right - 3, R.Bottom};
    }
    if ((IsSelected && E) || item_->Checked()) {
      if (split) {
        // The button part looks pushed only when a press on it took the capture. The arrow part
        // looks pushed when it is pressed without the capture, that is when the popup opened from
        // the arrow.
        DrawEdgeRect(dc, button, ((IsPushed && view_->Capture()) || item_->Checked()) ? BDR_SUNKENOUTER : BDR_RAISEDINNER);
        if (IsSelected && E)
          DrawEdgeRect(dc, arrowPart, (IsPushed && !view_->Capture()) ? BDR_SUNKENOUTER : BDR_RAISEDINNER);
      } else {
        DrawEdgeRect(dc, R, (IsPushed || item_->Checked()) ? BDR_SUNKENOUTER : BDR_RAISEDINNER);
      }
    }
    if (arrow) {
      TPoint c{(arrowPart.Left + arrowPart.Right) / 2, (arrowPart.Top + arrowPart.Bottom) / 2};
      if (!split && IsPushed) c = TPoint{c.X + 1, c.Y + 1};
      // Only an unsplit dropdown in a vertical view gets the left-pointing arrow.
      bool left = !split && vertical;
      if (UseDisabledShadow) {
        DrawArrow(dc, TPoint{c.X + 1, c.Y + 1}, left, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawArrow(dc, c, left, GetSysColor(COLOR_BTNSHADOW));
      } else {
        DrawArrow(dc, c, left, GetTextColor(dc));
      }
    }
    TRect content = R;
    InflateRect(&content, -1, -1);
    // A checked item that is not hot is filled with a halftone of the face and highlight colours
    // inside its edge.
    if (item_->Checked() && !(IsSelected && E)) {
      TOwnedGdiObject<HBRUSH> b(MakeHalftoneBrush());
      SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
      SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
      FillRect(dc, &content, b.get());
    }
    // Pushed or checked content shrinks by one more pixel and shifts one pixel down and right. For
    // a split item this happens only when the button part holds the capture.
    if (item_->Checked() || (IsPushed && (!split || view_->Capture()))) {
      InflateRect(&content, -1, -1);
      OffsetRect(&content, 1, 1);
    }
    if (arrow && !split) {
      if (vertical)
        content.Bottom -= 8;
      else
        content.Right -= 8;
    }
    if (split) content.Right = std::min(content.Right, button.Right);
    bool above = DrawsRotated() || item_->HasOption(dkoImageAboveCaption);
    TRect textRect = content;
    // The caption skips the image plus 1 pixel, either below it or beside it.
    if (ShowsCaption() && image) {
      if (above)
        textRect.Top += L->Height() + 1;
      else
        textRect.Left += L->Width() + 1;
    }
    if (ShowsCaption())
      PaintCaptionText(Canvas, textRect, CaptionBeforeTab(), DT_CENTER | DT_VCENTER | DT_SINGLELINE | hide,
                       UseDisabledShadow);
    if (image) {
      TRect area = content;
      if (ShowsCaption()) {
        if (above)
          area.Bottom = area.Top + L->Height() + 2;
        else
          area.Right = area.Left + L->Width() + 2;
      }
      // The image is centred in its area: in a 24-pixel strip a 16-pixel image starts 4 in.
      L->Draw(Canvas, area.Left + (area.Width() - L->Width()) / 2, area.Top + (area.Height() - L->Height()) / 2,
              item_->ImageIndex(), E);
    }
    return;
  }
  // The menu look.
  int32_t column = L ? MulDiv(L->Width() + 3, R.Height(), L->Height() + 3) : R.Height();
  int32_t checkW = GetSystemMetrics(SM_CXMENUCHECK);
  // The highlight starts after the image column when an image or a check is drawn, so the column
  // keeps its own edge. A split item also leaves its arrow box out of the highlight.
  if (IsSelected) {
    TRect f = R;
    if (image || item_->Checked()) f.Left = column + 1;
    if (split && E) f.Right -= checkW;
    FillRect(dc, &f, Canvas->Brush()->Handle());
  }
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  TRect text = R;
  text.Left += column + 3;
  // A row exactly the height MeasureItem gives loses one pixel at the bottom of its text
  // rectangle.
  if (text.Height() == tm.tmHeight + tm.tmExternalLeading + 4) text.Bottom -= 1;
  text.Top += tm.tmExternalLeading;
  PaintCaptionText(Canvas, text, CaptionBeforeTab(), DT_VCENTER | DT_SINGLELINE | hide, UseDisabledShadow);
  std::string sc = item_->GetShortCutText();
  if (!sc.empty()) {
    TRect s = text;
    // The shortcut is right-aligned and ends one row height from the right edge. DT_NOPREFIX shows
    // an ampersand in it as a literal character.
    s.Right = R.Right - R.Height();
    PaintCaptionText(Canvas, s, sc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, UseDisabledShadow);
  }
  if (item_->HasStyle(dksfSubmenu)) {
    TRect a{R.Right - checkW, R.Top, R.Right, R.Bottom};
    // A split submenu's arrow box is sunken when hot and enabled. Otherwise only its left side is
    // drawn as a divider.
    if (split) {
      if (IsSelected && E)
        DrawEdgeRect(dc, a, BDR_SUNKENOUTER);
      else {
        TRect line{a.Left, a.Top, a.Left + 2, a.Bottom};
        DrawEdge(dc, &line, IsSelected ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_LEFT);
      }
    }
    TPoint c{a.Left + a.Width() / 2, (a.Top + a.Bottom) / 2};
    COLORREF col = UseDisabledShadow ? GetSysColor(COLOR_BTNSHADOW) : GetTextColor(dc);
    DrawArrow(dc, c, false, col);
  }
  TRect col{R.Left, R.Top, R.Left + column, R.Bottom};
  // The column looks sunken when the item is checked, and raised when it is hot and enabled.
  if (item_->Checked() || (IsSelected && E)) DrawEdgeRect(dc, col, item_->Checked() ? BDR_SUNKENOUTER : BDR_RAISEDINNER);
  if (image) {
    int32_t off = item_->Checked() ? 1 : 0;
    L->Draw(Canvas, col.Left + (col.Width() - L->Width()) / 2 + off, col.Top + (col.Height() - L->Height()) / 2 + off,
            item_->ImageIndex(), E);
  } else if (item_->Checked()) {
    int32_t cx = (col.Left + col.Right) / 2 - 2, cy = (col.Top + col.Bottom) / 2 + 1;
    static const TPoint dark[] = {{-2, -2}, {0, 0}, {4, -4}, {4, -3}, {0, 1}, {-2, -1}, {-2, -2}};
    static const TPoint light[] = {{-3, -2}, {-3, -1}, {0, 2}, {5, -3}, {5, -5}};
    auto poly = [&](const TPoint* p, int n, COLORREF c) {
      std::vector<TPoint> pts;
      for (int i = 0; i < n; ++i) pts.push_back(TPoint{cx + p[i].X, cy + p[i].Y});
      TOwnedGdiObject<HPEN> pen(CreatePen(PS_SOLID, 1, c));
      const TSelectedObject selected(dc, pen.get());
      Polyline(dc, pts.data(), int(pts.size()));
    };
    poly(dark, 7, GetSysColor(COLOR_BTNTEXT));
    poly(light, 5, GetSysColor(COLOR_BTNHIGHLIGHT));
  }
}

// ---- Separators

void TDKSeparatorItemViewer::MeasureItem(TCanvas* Canvas, int32_t& Width, int32_t& Height) {
  // A toolbar separator is a fixed square. A menu separator adds two thirds of the text height,
  // rounded out, to the incoming Height (13 gives 9) and leaves Width unchanged.
  if (UsesToolbarStyle()) {
    Width = Height = kToolbarSeparatorSize;
    return;
  }
  TEXTMETRIC tm{};
  GetTextMetrics(Canvas->Handle(), &tm);
  Height += DivideRoundingOut(tm.tmHeight * 2, 3);
}

void TDKSeparatorItemViewer::RenderItem(TCanvas* Canvas, TRect R, bool, bool, bool) {
  auto* sep = dynamic_cast<TDKSeparatorItem*>(item_);
  // A blank separator keeps its size but paints nothing.
  if (sep && sep->Blank()) return;
  HDC dc = Canvas->Handle();
  bool between = (StateFlags & vsfLineBetweenRows) != 0;
  bool horizontal = !UsesToolbarStyle() || view_->Orientation() == vorVertical;
  // Menus and vertical toolbars draw a horizontal line and horizontal toolbars a vertical one. A
  // line between rows flips this.
  if (between) horizontal = !horizontal;
  if (horizontal) {
    // Insets are 12 in menus, 4 for a line between rows, 0 otherwise, and 1 in a floating view.
    int32_t inset = !UsesToolbarStyle() ? 12 : between ? 4 : 0;
    if (view_->Orientation() == vorFloating) inset = 1;
    TRect line{R.Left + inset, R.Height() / 2 - 1, R.Right - inset, R.Bottom};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
  } else {
    int32_t inset = between ? 4 : 0;
    TRect line{R.Width() / 2 - 1, R.Top + inset, R.Right, R.Bottom - inset};
    DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
  }
}
