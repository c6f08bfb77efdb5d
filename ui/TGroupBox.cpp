/*
 * A box that holds other controls, drawn as an etched frame whose top edge runs through the middle
 * of the caption. AdjustClientRect moves child controls below the caption line and 2 pixels in
 * from each edge. Paint measures the caption with DT_CALCRECT and draws it opaque over the frame
 * line.
 */
#include "ui/TGroupBox.h"

#include "platform/Draw.h"
#include "ui/ControlPaint.h"
#include "platform/Text.h"

RTL_DEFINE_CLASS(TGroupBox, TCustomControl)

TGroupBox::TGroupBox(TComponent* AOwner) : TCustomControl(AOwner) {
  controlStyle_ = TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption,
                                csDoubleClicks};
  SetBounds(0, 0, 185, 105);
}

void TGroupBox::AdjustClientRect(TRect& Rect) {
  int32_t h = Canvas()->TextHeight("0");
  // The children start one text line down, so they sit below the caption.
  Rect.Top += h;
  InflateRect(&Rect, -2, -2);
}

void TGroupBox::Dispatch(TMessage& Message) {
  if (Message.Msg == CM_TEXTCHANGED) Invalidate();
  TCustomControl::Dispatch(Message);
}

void TGroupBox::Paint() {
  TRect r = ClientRect();
  HDC dc = OpenPaint(Canvas(), Font(), Color(), r);
  int32_t h = Canvas()->TextHeight("0");
  // The frame's top edge is half a text height down, so it passes through the middle of the
  // caption.
  TRect frame = Rect(0, h / 2 - 1, r.Right, r.Bottom);
  DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  if (!Caption().empty()) {
    // The caption with a space on either side breaks the frame; the room
    // cleared for it is what it takes.
    const std::string text = " " + Caption() + " ";
    TRect t = Rect(7, 0, 7, h);
    // DT_CALCRECT only widens t to fit the padded caption, which starts 7 pixels from the left;
    // the second DrawText draws into that same rectangle.
    DrawText(dc, text, &t, DT_SINGLELINE | DT_CALCRECT);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, ColorToRGB(Color()));
    SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    DrawText(dc, text, &t, DT_SINGLELINE | DT_LEFT);
  }
}
