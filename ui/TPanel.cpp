/*
 * Draws a panel that can hold other controls: a frame made of an optional one-pixel border line,
 * an outer bevel, a band in the panel's color and an inner bevel, then a filled centre with the
 * caption. Paint builds the frame from the outside in, and each Frame3D call shrinks the rectangle
 * for the next layer. AdjustClientRect removes the same widths from the area that children are
 * aligned in, so the two must stay in step. Setters that change a frame width therefore realign
 * the children as well as repainting.
 */
#include "ui/TPanel.h"

#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/PenBrush.h"
#include "platform/Text.h"

RTL_DEFINE_CLASS(TCustomPanel, TCustomControl,
                 Published("BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner),
                 Published("BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter),
                 Published("BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth),
                 Published("BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth),
                 Published("BorderStyle", &TCustomPanel::BorderStyle, &TCustomPanel::SetBorderStyle),
                 Published("Alignment", &TCustomPanel::Alignment, &TCustomPanel::SetAlignment))
RTL_DEFINE_CLASS(TPanel, TCustomPanel)

void Frame3D(HDC DC, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width) {
  // Draws Width nested one-pixel rectangles, with the top and left edges in TopColor and the
  // bottom and right edges in BottomColor, and leaves Rect shrunk by Width on every side. For
  // example, Rect 0,0,100,50 with Width 2 comes back as 2,2,98,48; a Width of 0 draws nothing and
  // leaves Rect as it was.
  const TOwnedGdiObject<HPEN> top(CreatePen(PS_SOLID, 1, ColorToRGB(TopColor)));
  const TOwnedGdiObject<HPEN> bottom(CreatePen(PS_SOLID, 1, ColorToRGB(BottomColor)));
  const TSelectedObject selected(DC, top.get());
  for (int32_t i = 0; i < Width; ++i) {
    // Right and Bottom are exclusive edges, so they are pulled in first so that the lines fall on
    // the last pixel inside the rectangle.
    --Rect.Bottom;
    --Rect.Right;
    SelectObject(DC, top.get());
    MoveToEx(DC, Rect.Left, Rect.Bottom, nullptr);
    LineTo(DC, Rect.Left, Rect.Top);
    LineTo(DC, Rect.Right, Rect.Top);
    SelectObject(DC, bottom.get());
    LineTo(DC, Rect.Right, Rect.Bottom);
    // LineTo leaves out its end point, so ending at Left - 1 makes the bottom line also cover the
    // bottom-left pixel.
    LineTo(DC, Rect.Left - 1, Rect.Bottom);
    ++Rect.Left;
    ++Rect.Top;
  }
}

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                csOpaque, csDoubleClicks};
  SetBounds(0, 0, 185, 41);
}

void TCustomPanel::BordersChanged() {
  Realign();
  Invalidate();
}
// A frame change alters the client area that AdjustClientRect reports, so BordersChanged realigns
// the children and then repaints.
void TCustomPanel::SetBevelInner(TBevelCut v) { if (bevelInner_ != v) { bevelInner_ = v; BordersChanged(); } }
void TCustomPanel::SetBevelOuter(TBevelCut v) { if (bevelOuter_ != v) { bevelOuter_ = v; BordersChanged(); } }
// Zero or negative bevel widths are ignored, while a border width of 0 is accepted and simply
// draws no colored band.
void TCustomPanel::SetBevelWidth(int32_t v) { if (bevelWidth_ != v && v > 0) { bevelWidth_ = v; BordersChanged(); } }
void TCustomPanel::SetBorderWidth(int32_t v) { if (borderWidth_ != v && v >= 0) { borderWidth_ = v; BordersChanged(); } }
void TCustomPanel::SetBorderStyle(TBorderStyle v) { if (borderStyle_ != v) { borderStyle_ = v; BordersChanged(); } }
// The alignment only moves the caption, so a repaint is enough and no realign is needed.
void TCustomPanel::SetAlignment(TAlignment v) { if (alignment_ != v) { alignment_ = v; Invalidate(); } }

// Mirrors the layers Paint draws. For example, BorderWidth 0, both bevels set, BevelWidth 1 and a
// border style give w = 3, so a 185x41 client area becomes 3,3,182,38.
void TCustomPanel::AdjustClientRect(TRect& Rect) {
  int32_t w = borderWidth_;
  if (bevelOuter_ != bvNone) w += bevelWidth_;
  if (bevelInner_ != bvNone) w += bevelWidth_;
  if (borderStyle_ != bsNone) w += 1;
  InflateRect(&Rect, -w, -w);
}

void TCustomPanel::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) Invalidate();
  TCustomControl::Dispatch(Message);
}

void TCustomPanel::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  // A single line in the window-frame color; this is the extra 1 counted in AdjustClientRect.
  if (borderStyle_ != bsNone) Frame3D(dc, r, clWindowFrame, clWindowFrame, 1);
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvNone) return;
    if (cut == bvSpace) {
      // A space bevel takes up its width but is drawn in the panel's own color, so it shows as a
      // gap.
      Frame3D(dc, r, Color(), Color(), bevelWidth_);
      return;
    }
    // A lowered cut swaps the highlight and shadow colors, so the edge appears pressed in.
    bool lowered = cut == bvLowered;
    Frame3D(dc, r, lowered ? clBtnShadow : clBtnHighlight, lowered ? clBtnHighlight : clBtnShadow,
            bevelWidth_);
  };
  bevel(bevelOuter_);
  Frame3D(dc, r, Color(), Color(), borderWidth_);
  bevel(bevelInner_);
  Canvas()->Brush()->SetColor(Color());
  // r is now the rectangle left inside every frame layer, so the caption is centred within the
  // frame rather than the whole panel.
  Canvas()->FillRect(r);
  if (!Caption().empty()) {
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    UINT fmt = DT_VCENTER | DT_SINGLELINE |
               (alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT);
    DrawText(dc, Caption(), &r, fmt);
  }
}
