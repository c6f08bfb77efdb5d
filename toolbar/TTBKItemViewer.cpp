/*
 * Sizes, paints and handles mouse releases for items drawn through the active theme, with
 * separator and chevron viewers alongside the general item viewer. Sizes come from the image list,
 * the caption measured on a canvas and the theme's integer metrics. RenderItem paints through one
 * TRenderPass record that it fills and reads in order: paint info, caption and font, face, caption
 * text, then image. Each face step shrinks the rectangle that the later steps place things in. The
 * theme is read from CurrentTheme on every call, and the painting methods return without drawing
 * when it is unset.
 */
#include "toolbar/TTBKItemViewer.h"

#include <algorithm>

#include "platform/GdiHolders.h"
#include "platform/Draw.h"
#include "platform/SysInfo.h"
#include "platform/Text.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TBKThemedControls.h"
#include "toolbar/TDKView.h"
#include "ui/TCanvas.h"
#include "ui/TImageList.h"

namespace {

bool ViewIsVertical(TDKView* View) { return View->Orientation() == vorVertical; }

// A view without a window never counts as designing.
bool ViewDesigning(TDKView* View) {
  return View->Window() && View->Window()->ComponentState().Contains(csDesigning);
}

// Null for items that are not themed items; callers then keep their defaults, such as the
// automatic layout.
TTBKCustomItem* Themed(TDKCustomItem* Item) { return dynamic_cast<TTBKCustomItem*>(Item); }

// Without a theme every metric is -1, and the size sums below add that value as it is.
int32_t Metric(int32_t Id) { return CurrentTheme ? CurrentTheme->GetIntMetric(Id) : -1; }

TRect CentredRect(const TRect& Area, int32_t W, int32_t H) {
  // Halving floors: area {0,0,10,10} with W and H of 3 gives l = t = (0+10-3)/2 = 3, so the rect
  // is {3,3,6,6}.
  int32_t l = (Area.Left + Area.Right - W) / 2, t = (Area.Top + Area.Bottom - H) / 2;
  return TRect{l, t, l + W, t + H};
}

}  // namespace

TTBKItemViewer::TTBKItemViewer(TDKView* View, TDKCustomItem* Item, int32_t GroupLevel)
    : TDKItemViewer(View, Item, GroupLevel) {
  StartThemes();
}

bool TTBKItemViewer::InToolBoxPopup() {
  return ViewKindIs(QueryViewKind(view_), tbkvToolBoxPopup);
}

int32_t TTBKItemViewer::AccessibleRole() {
  TTBKCustomItem* t = Themed(item_);
  // Only a submenu item whose themed item reports ToolBoxPopup() gets this role; every other item
  // keeps the base role.
  if (t && t->ToolBoxPopup() && item_->HasStyle(dksfSubmenu)) return 58;
  return TDKItemViewer::AccessibleRole();
}

// Items in a tool box popup view take toolbar size and style, whatever the base viewer decides.
bool TTBKItemViewer::UsesToolbarSize() { return TDKItemViewer::UsesToolbarSize() || InToolBoxPopup(); }
bool TTBKItemViewer::UsesToolbarStyle() { return TDKItemViewer::UsesToolbarStyle() || InToolBoxPopup(); }

TSize TTBKItemViewer::GetImageSize() {
  TCustomImageList* l = ImageListInUse();
  // A list with a zero side also means no image, because callers clear both sides when either is
  // not positive.
  return l ? TSize{l->Width(), l->Height()} : TSize{0, 0};
}

UINT TTBKItemViewer::GetTextFormat() {
  // Prefixes are hidden only when keyboard cues are off, the view asks to hide accelerators and it
  // is not in the accelerators-shown state.
  if (!KeyboardCuesShown() && (view_->Style() & vsyHideAccels) && !view_->HasState(vstAccelsShown))
    return DT_HIDEPREFIX;
  return 0;
}

bool TTBKItemViewer::ShowsImage() {
  // A negative index hides the image in every mode; text-only-in-menus still shows it in toolbar
  // style.
  if (item_->ImageIndex() < 0) return false;
  TDKItemDisplayMode m = item_->DisplayMode();
  return m == nbdmDefault || m == nbdmImageAndText || (m == nbdmTextOnlyInMenus && UsesToolbarStyle());
}

void TTBKItemViewer::AdjustItemFont(TFont* Font, int32_t StateFlags) {
  // Bold for a default item is set first, so the themed font settings and then the OnAdjustFont
  // hook can override it.
  if (item_->HasOption(dkoDefault)) Font->SetStyle(Font->Style().Include(fsBold));
  if (TTBKCustomItem* t = Themed(item_)) {
    ApplyFontSettings(*t->FontSettings(), Font);
    if (t->OnAdjustFont) t->OnAdjustFont(item_, this, Font, StateFlags);
  }
}

TSize TTBKItemViewer::MeasureCaption(TCanvas* Canvas, const std::string& Text, int32_t StateFlags, bool Rotated,
                                     UINT Format) {
  // An empty caption measures 0x0 and leaves the canvas font untouched.
  if (Text.empty()) return TSize{0, 0};
  Canvas->Font()->Assign(view_->ItemFont());
  AdjustItemFont(Canvas->Font(), StateFlags);
  HDC dc = Canvas->Handle();
  // The vertical font is selected only while measuring and is released at scope end. Width is the
  // line height and height is the text width.
  if (Rotated) {
    TOwnedGdiObject<HFONT> vf(MakeVerticalFont(dc));
    const TSelectedObject selected(dc, vf.get());
    return TSize{TextHeightOfDC(dc), MeasureTextWidth(dc, Text, true)};
  }
  // With Left and Top at 0, DT_CALCRECT leaves Right and Bottom as the text's width and height.
  TRect r{0, 0, 1, 0};
  DrawText(dc, Text, &r, Format | DT_CALCRECT);
  return TSize{r.Right, r.Bottom};
}

TTBKItemLayout TTBKItemViewer::EffectiveLayout() {
  TTBKCustomItem* t = Themed(item_);
  TTBKItemLayout l = t ? t->Layout() : tbklAuto;
  // The automatic layout puts the image on top when the item asks for it or the bar is vertical,
  // and on the left otherwise.
  if (l == tbklAuto)
    l = (item_->HasOption(dkoImageAboveCaption) || ViewIsVertical(view_)) ? tbklGlyphTop : tbklGlyphLeft;
  return l;
}

// Toolbar style sums padding, caption, image and arrow room; menu style sums text, margins,
// columns and shortcut. Both are then raised to a themed item's minimums. The rotation rules match
// PrepareCaption so that measuring and painting agree.
void TTBKItemViewer::MeasureItem(TCanvas* Canvas, int32_t& Width, int32_t& Height) {
  const bool style = UsesToolbarStyle();
  TSize is = GetImageSize();
  int32_t iw = is.cx, ih = is.cy;
  if (iw <= 0 || ih <= 0) iw = ih = 0;
  const TTBKItemLayout layout = EffectiveLayout();
  TTBKCustomItem* themed = Themed(item_);
  bool rotated = ViewIsVertical(view_) && style;
  std::string text;
  TSize ts{0, 0};
  if (ShowsCaption()) {
    text = CaptionBeforeTab();
    // An explicit layout, or the image-above option, keeps the caption upright on a vertical bar,
    // the same rule PrepareCaption applies.
    if ((themed && themed->Layout() != tbklAuto) || item_->HasOption(dkoImageAboveCaption)) rotated = false;
    // Rotated captions and menu lines are measured on one line; an upright toolbar caption may
    // span several.
    UINT format = (rotated || !style) ? DT_SINGLELINE : 0;
    ts = MeasureCaption(Canvas, text, 0, rotated, format);
  } else {
    // Without a caption the arrow placement below treats the item as upright.
    rotated = false;
  }
  const bool vertical = ViewIsVertical(view_);
  if (style) {
    // 6 pixels of padding each way, and a caption adds 4 more along its run: an upright 40x13
    // caption gives 50x19.
    Width = 6;
    Height = 6;
    if (!text.empty()) {
      Width += ts.cx;
      Height += ts.cy;
      if (rotated)
        Height += 4;
      else
        Width += 4;
    }
    if (ShowsImage() && iw > 0 && ih > 0) {
      if (layout == tbklGlyphLeft) {
        Width += iw + (Wide ? 1 : 0);
        Height = std::max(Height, ih + 6);
      } else {
        Height += ih;
        Width = std::max(Width, iw + 7);
      }
    }
    if (item_->HasStyle(dksfSubmenu)) {
      if (item_->HasStyle(dksfSplit)) {
        // A split item adds room for its arrow part, the same Metric(10) width that
        // PointInButtonPart and DrawToolbarFace take off the right.
        Width += Metric(10);
      } else if (item_->HasOption(dkoDropdownArrow)) {
        // With an image above an upright caption the arrow sits beside the image, so only that row
        // must fit it instead of the whole item growing.
        if (layout == tbklGlyphTop && iw > 0 && !rotated) {
          if (vertical)
            Height = std::max(Height, Metric(20) + ih + 9);
          else
            Width = std::max(Width, Metric(20) + iw + 9);
        } else if (vertical) {
          Height += Metric(20);
        } else {
          Width += Metric(20);
        }
      }
    }
  } else {
    int32_t th = ts.cy;
    if (!text.empty()) {
      Canvas->Font()->Assign(view_->ItemFont());
      AdjustItemFont(Canvas->Font(), 0);
      TEXTMETRIC tm{};
      GetTextMetrics(Canvas->Handle(), &tm);
      th += tm.tmExternalLeading;
    }
    Width = ts.cx;
    // A line is at least 16 high without an image, or at least the image's height with one: text
    // 15 high with no image gives 16.
    Height = std::max(th, ih == 0 ? 16 : ih);
    TTBKPartMargins m;
    if (CurrentTheme) CurrentTheme->GetPartMargins(tbkpPopupMenuItem, m);
    Width += m.LeftWidth + m.RightWidth;
    Height += m.TopHeight + m.BottomHeight;
    // The same offsets DrawMenuCaption adds to place the caption's left edge after the image
    // column.
    Width += Metric(32) + ImageColumnWidth(this) + Metric(33) + Metric(34);
    std::string sc = item_->GetShortCutText();
    // The shortcut adds its width plus a gap of the line height less 6. The final += Height then
    // keeps a square at the right, which DrawMenuCaption leaves clear.
    if (!sc.empty()) Width += MeasureTextWidth(Canvas->Handle(), sc, true) + Height - 6;
    Width += Height;
  }
  if (themed) {
    Width = std::max(Width, themed->MinWidth());
    Height = std::max(Height, themed->MinHeight());
  }
}

bool TTBKItemViewer::PointInButtonPart(int32_t X, int32_t) {
  // A non-split item is all button unless it opens a submenu; a split item's button part is
  // everything left of its arrow.
  if (!item_->HasStyle(dksfSplit)) return !item_->HasStyle(dksfSubmenu);
  int32_t arrow = UsesToolbarStyle() ? Metric(10) : GetSystemMetrics(SM_CXMENUCHECK);
  return X < BoundsRect.Width() - arrow;
}

void TTBKItemViewer::MouseUp(int32_t X, int32_t Y, bool MouseDownOnMenu) {
  // The inherited release activates an item pressed with the capture (or
  // any menu line); a themed item is also activated by a release without
  // it, once.
  const bool hadCapture = view_->Capture();
  // Repeats the inherited activation test, so an item that call already activated is not activated
  // again below.
  const bool inheritedActivates = view_->Selected() == this && view_->MouseOverSelected() && item_->Enabled() &&
                                  !item_->HasStyle(dksfPassClicks) && PointInButtonPart(X, Y) &&
                                  (hadCapture || !UsesToolbarStyle());
  TDKItemViewer::MouseUp(X, Y, MouseDownOnMenu);
  // Stops too when the inherited call moved the selection off this viewer.
  if (inheritedActivates || view_->Selected() != this) return;
  if (item_->Enabled() && (!item_->HasStyle(dksfSubmenu) || PointInButtonPart(X, Y)) && view_->MouseOverSelected())
    Activate(true);
}

void TTBKItemViewer::RenderItemImage(TCanvas* Canvas, const TRect& ImageRect, const TTBKItemPaintInfo& ItemInfo) {
  TCustomImageList* l = ImageListInUse();
  // An index outside the list, or no theme, draws nothing, and the hook is then not called either.
  if (!l || item_->ImageIndex() < 0 || item_->ImageIndex() >= l->Count() || !CurrentTheme) return;
  CurrentTheme->DrawGlyph(Canvas, ImageRect, l, item_->ImageIndex(), ItemInfo);
  TTBKCustomItem* t = Themed(item_);
  // The hook runs after the theme's glyph and gets the theme's image shift, so it can offset its
  // drawing the same way.
  if (t && t->OnDrawImage) {
    TPoint shift = CurrentTheme->GetImageShift(Canvas, ItemInfo, l);
    t->OnDrawImage(item_, this, Canvas, ImageRect, shift, ItemStateFlags(ItemInfo));
  }
}

// What one painting of an item works from, handed between the steps.
struct TTBKItemViewer::TRenderPass {
  TTBKTheme* Theme = nullptr;
  TTBKItemPaintInfo Info;
  bool Style = false, Split = false, ArrowPushed = false, Vertical = false;
  // ArrowInside puts the drop-down arrow beside an image above the caption; Rotated draws the
  // caption with the vertical font.
  bool HasArrow = false, DrawImage = false, ArrowInside = false, Rotated = false;
  int32_t Iw = 0, Ih = 0;  // the image's size, zero when none shows
  TTBKItemLayout Layout = tbklAuto;
  int32_t StateFlags = 0;
  // The font colour and style after AdjustItemFont, restored before each caption part.
  TColor KeptColor = clBlack;
  TFontStyles KeptStyle;
  UINT Format = 0;
  std::string Text;
  TSize Ts{0, 0};  // the caption's size
  // Filled only in menu style by DrawMenuFace, then read by DrawMenuCaption and DrawImageArea to
  // undo the inset.
  TTBKPartMargins Margins;
};

// The order matters: the face steps shrink R to the room inside, and the caption and image are
// placed in that smaller R.
void TTBKItemViewer::RenderItem(TCanvas* Canvas, TRect R, bool IsSelected, bool IsPushed, bool) {
  TRenderPass p;
  p.Theme = CurrentTheme;
  if (!p.Theme) return;
  FillPaintInfo(p, IsSelected, IsPushed);
  PrepareCaption(p, Canvas);
  if (p.Style)
    DrawToolbarFace(p, Canvas, R);
  else
    DrawMenuFace(p, Canvas, R);
  if (!p.Text.empty()) {
    if (p.Style)
      DrawToolbarCaption(p, Canvas, R);
    else
      DrawMenuCaption(p, Canvas, R);
  }
  if (p.DrawImage) DrawImageArea(p, Canvas, R);
}

// The facts the theme paints from: the kind of entry, which of its parts are
// pressed, its state, its image and whether it shows an arrow.
void TTBKItemViewer::FillPaintInfo(TRenderPass& P, bool IsSelected, bool IsPushed) {
  P.Style = UsesToolbarStyle();
  P.Split = item_->HasStyle(dksfSplit);
  // A split button's arrow part shows pressed while its popup is open (no
  // capture); the button part only while the mouse holds it.
  P.ArrowPushed = IsPushed && P.Split && !view_->Capture();
  if (P.Split) IsPushed = IsPushed && view_->Capture();
  P.Vertical = ViewIsVertical(view_);
  TTBKItemPaintInfo& info = P.Info;
  info.ViewKind = QueryViewKind(view_);
  if (P.Style) info.Options |= tbkoToolbarStyle;
  if (P.Split) info.Options |= tbkoSplit;
  if (item_->HasStyle(dksfSubmenu)) info.Options |= tbkoSubmenu;
  if (ViewDesigning(view_)) info.Options |= tbkoDesigning;
  if (AppHasActiveWindow()) info.Options |= tbkoAppActive;
  // While the view is customizing, disabled items paint as enabled.
  info.Enabled = item_->Enabled() || view_->Customizing();
  info.Pushed = IsPushed;
  info.Checked = item_->Checked();
  TSize is = GetImageSize();
  P.Iw = is.cx;
  P.Ih = is.cy;
  if (P.Iw <= 0 || P.Ih <= 0) P.Iw = P.Ih = 0;
  info.HasImage = ShowsImage() && P.Iw > 0;
  if (info.HasImage) {
    info.ImageWidth = P.Iw;
    info.ImageHeight = P.Ih;
  }
  // A disabled item selected by keyboard shows hot; under the mouse it does not.
  if (IsSelected) info.Hover = info.Enabled ? 2 : (!view_->MouseOverSelected() ? 1 : 0);
  // Only in toolbar style: a split item opens its popup while its arrow is pushed, any other item
  // while it is pushed itself.
  info.OpensPopup = P.Style &&
                    ((view_->HasState(vstMenuMode) && view_->OpenViewer()) || item_->HasStyle(dksfSubmenu)) &&
                    ((P.Split && P.ArrowPushed) || (IsPushed && !P.Split));
  // A split button keeps its paint info horizontal even on a vertical bar.
  info.Vertical = P.Vertical && !P.Split;
  info.ImageColumnWidth = ImageColumnWidth(this);
  P.HasArrow = item_->HasStyle(dksfSubmenu) && (P.Split || item_->HasOption(dkoDropdownArrow));
  // A menu line without image shows its check mark in the image's place.
  P.DrawImage = info.HasImage || (info.Checked && !P.Style);
  // With no image the size is cleared, so the layout steps reserve no image room for a menu check
  // mark.
  if (!info.HasImage) P.Iw = P.Ih = 0;
  P.Layout = EffectiveLayout();
}

// The canvas font for the state, the caption and its size, and whether the
// drop-down arrow sits inside the face beside an image above the caption.
void TTBKItemViewer::PrepareCaption(TRenderPass& P, TCanvas* Canvas) {
  // The state flags feed the font hook and the measuring; they drop to 0 when there is no caption.
  P.StateFlags = ItemStateFlags(P.Info);
  Canvas->Font()->Assign(view_->ItemFont());
  // The colour is set before AdjustItemFont, so the item's font settings or hook may override it.
  Canvas->Font()->SetColor(P.Theme->GetItemForeColor(P.Info));
  AdjustItemFont(Canvas->Font(), P.StateFlags);
  // A paint hook may change the font; every caption part starts from these.
  P.KeptColor = Canvas->Font()->Color();
  P.KeptStyle = Canvas->Font()->Style();
  P.Format = GetTextFormat();
  P.Rotated = P.Vertical && P.Style;
  TTBKCustomItem* themed = Themed(item_);
  if (ShowsCaption()) {
    P.Text = CaptionBeforeTab();
    // An item laid out on purpose keeps its caption upright on a vertical bar.
    if ((themed && themed->Layout() != tbklAuto) || item_->HasOption(dkoImageAboveCaption)) P.Rotated = false;
    if (P.Rotated || !P.Style) P.Format |= DT_SINGLELINE;
    P.Ts = MeasureCaption(Canvas, P.Text, P.StateFlags, P.Rotated, P.Format);
  } else {
    P.StateFlags = 0;
    P.Rotated = false;
  }
  // Checks the layout the item asks for rather than EffectiveLayout, so a vertical bar's automatic
  // image-top layout does not move the arrow inside.
  const bool ownTop = themed ? themed->Layout() == tbklGlyphTop ||
                                   (themed->Layout() == tbklAuto && item_->HasOption(dkoImageAboveCaption))
                             : item_->HasOption(dkoImageAboveCaption);
  // The arrow goes inside only for a non-split toolbar item that shows both an image and an
  // upright caption.
  P.ArrowInside = P.HasArrow && !P.Split && P.Style && ownTop && P.Iw >= 1 && !P.Rotated && P.Ts.cx >= 1;
}

// Toolbar style: the button face, the split arrow's part or the drop-down
// arrow; R shrinks to the room left inside the face.
void TTBKItemViewer::DrawToolbarFace(TRenderPass& P, TCanvas* Canvas, TRect& R) {
  // As used below, m10 is the split arrow part's width, m20 the drop-down arrow's width and m21
  // its distance from the far edge.
  const int32_t m10 = Metric(10), m20 = Metric(20), m21 = Metric(21);
  TTBKItemPaintInfo& info = P.Info;
  TRect a{0, 0, 0, 0};
  if (P.HasArrow) {
    // SplitPart is 1 for a face with a drop-down arrow, 2 for a split item's button part and 3 for
    // its arrow part, set below.
    info.SplitPart = 1;
    if (P.Split) {
      info.SplitPart = 2;
      // The arrow part takes the rightmost m10 pixels, and the button face shrinks to leave them.
      a = TRect{R.Right - m10, R.Top, R.Right, R.Bottom};
      R.Right -= m10;
    } else if (P.ArrowInside) {
      // Beside the image, which moves left by half the arrow.
      a.Right = (m20 + P.Iw + R.Left + R.Right + 4) / 2;
      a.Left = a.Right - m20;
      // Level with the image row, which DrawImageArea centres by the same sum after R's equal
      // 2-pixel inset.
      a.Top = (R.Top + R.Bottom - P.Ih - P.Ts.cy - 2) / 2;
      a.Bottom = a.Top + P.Ih;
    } else if (P.Vertical) {
      a = TRect{0, R.Bottom - m20 - m21, R.Right, R.Bottom - m21};
    } else {
      a = TRect{R.Right - m20 - m21, 0, R.Right - m21, R.Bottom};
    }
  }
  P.Theme->DrawButtonFace(Canvas, R, info);
  if (P.Split) {
    // The arrow part is never drawn checked: only the button part holds the state.
    TTBKItemPaintInfo arrow = info;
    arrow.Pushed = P.ArrowPushed;
    arrow.Checked = false;
    arrow.SplitPart = 3;
    P.Theme->DrawButtonFace(Canvas, a, arrow);
  } else if (P.HasArrow) {
    P.Theme->DrawDropDownArrow(Canvas, a, info);
    // An arrow outside the image takes its strip from R so the content centres in the rest; an
    // inside arrow leaves R whole.
    if (!P.ArrowInside) {
      if (P.Vertical)
        R.Bottom -= m20;
      else
        R.Right -= m20;
    }
  }
  // The content keeps a 2-pixel inset on every side.
  R = TRect{R.Left + 2, R.Top + 2, R.Right - 2, R.Bottom - 2};
}

// Menu style: the theme's menu item; R shrinks by its margins.
void TTBKItemViewer::DrawMenuFace(TRenderPass& P, TCanvas* Canvas, TRect& R) {
  // The margins are kept in the pass because later steps undo them to reach the line's full
  // height.
  P.Theme->GetPartMargins(tbkpPopupMenuItem, P.Margins);
  P.Theme->DrawMenuItem(Canvas, R, P.Info);
  R = TRect{R.Left + P.Margins.LeftWidth, R.Top + P.Margins.TopHeight, R.Right - P.Margins.RightWidth,
            R.Bottom - P.Margins.BottomHeight};
}

// One part of the caption in Tr, through the paint hook unless it paints it.
void TTBKItemViewer::PaintCaptionPart(TRenderPass& P, TCanvas* Canvas, const TRect& R, const std::string& S, TRect Tr,
                                      UINT F, bool Rotated) {
  // Every part starts from the kept font, because the hook or the theme may have changed it for an
  // earlier part.
  Canvas->Font()->SetColor(P.KeptColor);
  Canvas->Font()->SetStyle(P.KeptStyle);
  bool paintDefault = true;
  CaptionPaintHook(Canvas, R, paintDefault, Rotated, Tr);
  // The theme draws the text only when the hook leaves paintDefault set.
  if (paintDefault) P.Theme->DrawItemText(Canvas, Tr, P.Info, S, F, Rotated);
}

// Toolbar style: the caption centred beside or under the image.
void TTBKItemViewer::DrawToolbarCaption(TRenderPass& P, TCanvas* Canvas, const TRect& R) {
  TRect tr = R;
  UINT f = P.Format | DT_CENTER | DT_VCENTER;
  if (P.Info.HasImage) {
    if (P.Layout == tbklGlyphLeft) {
      tr.Top = (R.Top + R.Bottom - P.Ts.cy) / 2;
      tr.Bottom = tr.Top + P.Ts.cy;
      // The caption centres in the room after the image plus 3: R 0..80, Iw 16 and a caption 40
      // wide give left (0+16+3+80-40)/2 = 29. The box is exact, so DT_CENTER is dropped.
      tr.Left = (R.Left + P.Iw + 3 + R.Right - P.Ts.cx) / 2;
      tr.Right = tr.Left + P.Ts.cx;
      f &= ~DT_CENTER;
    } else {
      // The caption centres between the image's bottom (plus 1, and 3 more when rotated) and R's
      // bottom.
      tr.Top = R.Top + P.Ih + 1 + (P.Rotated ? 3 : 0);
      tr.Top = (tr.Top + R.Bottom - P.Ts.cy) / 2;
      tr.Bottom = tr.Top + P.Ts.cy;
      tr.Left = (R.Left + R.Right - P.Ts.cx) / 2;
      tr.Right = tr.Left + P.Ts.cx;
      f &= ~DT_VCENTER;
    }
  } else {
    // Without an image the caption box is centred in R both ways.
    tr = CentredRect(R, P.Ts.cx, P.Ts.cy);
  }
  PaintCaptionPart(P, Canvas, R, P.Text, tr, f, P.Rotated);
}

// Menu style: the caption after the image column, the shortcut text ending
// a square (the line's height) before the right edge, where a submenu's
// arrow goes.
void TTBKItemViewer::DrawMenuCaption(TRenderPass& P, TCanvas* Canvas, const TRect& R) {
  UINT f = P.Format | DT_VCENTER;
  // Measured again upright with the menu format; MeasureCaption also resets the canvas font that
  // the text metrics below read.
  P.Ts = MeasureCaption(Canvas, P.Text, P.StateFlags, false, f);
  TEXTMETRIC tm{};
  GetTextMetrics(Canvas->Handle(), &tm);
  TRect tr = R;
  // The same left offset that MeasureItem reserved.
  tr.Left = R.Left + Metric(32) + P.Info.ImageColumnWidth + Metric(33);
  tr.Right = tr.Left + P.Ts.cx;
  // When the line is just its text and bottom margin, the caption's box
  // ends a pixel higher, clear of the margin.
  if (R.Height() - (tm.tmHeight + tm.tmExternalLeading) == P.Margins.BottomHeight) tr.Bottom -= 1;
  tr.Top += tm.tmExternalLeading;
  PaintCaptionPart(P, Canvas, R, P.Text, tr, f, false);
  std::string sc = item_->GetShortCutText();
  if (!sc.empty()) {
    int32_t w = MeasureTextWidth(Canvas->Handle(), sc, true);
    TRect sr = tr;
    // Ends a square as wide as the line is high before the right edge, the room that MeasureItem's
    // final += Height reserved.
    sr.Right = R.Right - R.Height();
    sr.Left = sr.Right - w;
    PaintCaptionPart(P, Canvas, R, sc, sr, f, false);
  }
}

// The image, or a menu line's check mark, centred in its area: beside or
// above the caption on a toolbar, a square as high as the line at a menu
// line's left.
void TTBKItemViewer::DrawImageArea(TRenderPass& P, TCanvas* Canvas, const TRect& R) {
  TRect area = R;
  if (P.Style) {
    if (P.ArrowInside) {
      const int32_t m20 = Metric(20);
      // The image moves left by about half the arrow so the two centre as a pair: an arrow 9 wide
      // moves it 4.
      area.Left -= (m20 - 1) / 2;
      area.Right -= (m20 - 1) / 2;
    }
    if (P.Layout == tbklGlyphLeft) {
      // A column as wide as the image plus 2 at R's left, with the image centred in it.
      area.Right = area.Left + P.Iw + 2;
    } else {
      // The image and the caption under it, 2 pixels apart, centre as one block, and the image
      // takes its top Ih pixels.
      area.Top = (R.Top + R.Bottom - P.Ih - P.Ts.cy - 2) / 2;
      area.Bottom = area.Top + P.Ih;
    }
  } else {
    // The margins are undone to reach the line's full height, and the area is a square of that
    // height at the line's left.
    area = TRect{R.Left - P.Margins.LeftWidth, R.Top - P.Margins.TopHeight, 0, R.Bottom + P.Margins.BottomHeight};
    area.Right = area.Left + (area.Bottom - area.Top);
  }
  if (P.Info.HasImage)
    RenderItemImage(Canvas, CentredRect(area, P.Iw, P.Ih), P.Info);
  else if (P.Info.Checked && !P.Style)
    P.Theme->DrawCheckGlyph(Canvas, area, P.Info);
}

void TTBKSeparatorItemViewer::MeasureItem(TCanvas* Canvas, int32_t& Width, int32_t& Height) {
  auto* sep = dynamic_cast<TTBKSeparatorItem*>(item_);
  // Only a themed separator item has its own size; -1 means it has none.
  int32_t s = sep ? sep->Size() : -1;
  const bool explicitSize = s >= 0;
  if (s < 0) {
    // Otherwise a theme metric chosen by style; a negative one, which includes having no theme,
    // falls back to the base measurement.
    s = Metric(UsesToolbarStyle() ? 50 : 35);
    if (s < 0) {
      TDKSeparatorItemViewer::MeasureItem(Canvas, Width, Height);
      return;
    }
  }
  // An explicit size in menu style sets only the height and leaves the width at 0; every other
  // case is square.
  if (explicitSize && !UsesToolbarStyle()) {
    Width = 0;
    Height = s;
  } else {
    Width = s;
    Height = s;
  }
}

bool TTBKSeparatorItemViewer::UsesToolbarSize() {
  return TDKSeparatorItemViewer::UsesToolbarSize() || ViewKindIs(QueryViewKind(view_), tbkvToolBoxPopup);
}

bool TTBKSeparatorItemViewer::UsesToolbarStyle() {
  return TDKSeparatorItemViewer::UsesToolbarStyle() || ViewKindIs(QueryViewKind(view_), tbkvToolBoxPopup);
}

void TTBKSeparatorItemViewer::RenderItem(TCanvas* Canvas, TRect R, bool, bool IsPushed, bool) {
  auto* sep = dynamic_cast<TTBKSeparatorItem*>(item_);
  // A size of 0 hides the separator completely.
  if ((sep && sep->Size() == 0) || !CurrentTheme) return;
  TTBKItemPaintInfo info;
  info.ViewKind = QueryViewKind(view_);
  if (UsesToolbarSize()) info.Options |= tbkoToolbarStyle;
  if (ViewDesigning(view_)) info.Options |= tbkoDesigning;
  auto* base = dynamic_cast<TDKSeparatorItem*>(item_);
  // A blank separator paints as disabled.
  info.Enabled = !(base && base->Blank());
  info.Pushed = IsPushed;
  if (!UsesToolbarStyle()) info.ImageColumnWidth = ImageColumnWidth(this);
  const bool betweenRows = StateFlags & vsfLineBetweenRows;
  const bool vertical = ViewIsVertical(view_);
  // Between rows the line runs across the bar's direction; popup views always draw it horizontal,
  // and chevron popups follow the row flag alone.
  bool horizontal = (betweenRows != vertical) || view_->IsPopup();
  if (ViewKindIs(info.ViewKind, tbkvChevronPopup)) horizontal = betweenRows;
  CurrentTheme->DrawSeparatorLine(Canvas, R, info, horizontal, vertical);
}

void TTBKChevronItemViewer::RenderItem(TCanvas* Canvas, TRect R, bool IsSelected, bool IsPushed, bool) {
  if (!CurrentTheme) return;
  TTBKItemPaintInfo info;
  info.ViewKind = QueryViewKind(view_);
  // Always toolbar style, and a pushed chevron always reports that it opens its popup.
  info.Options = tbkoToolbarStyle;
  if (ViewDesigning(view_)) info.Options |= tbkoDesigning;
  info.Enabled = item_->Enabled() || view_->Customizing();
  info.Pushed = IsPushed;
  info.OpensPopup = IsPushed;
  if (IsSelected) info.Hover = info.Enabled ? 2 : (!view_->MouseOverSelected() ? 1 : 0);
  info.Vertical = ViewIsVertical(view_);
  CurrentTheme->DrawChevronButton(Canvas, R, info);
}
