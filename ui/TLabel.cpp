/*
 * The label control. AutoSize fits the bounds to the text measured with the same flags Paint uses,
 * so the measured size and the drawn text always agree. Every property setter remeasures and
 * repaints, and so do text and font changes; an enabled change only remeasures, because a disabled
 * label draws a one-pixel raised copy. CM_DIALOGCHAR hands an accelerator key to FocusControl, and
 * Notification clears that pointer when the control is freed.
 */
#include "ui/TLabel.h"

#include "platform/GdiHolders.h"
#include "platform/Text.h"
#include "ui/TButton.h"

RTL_DEFINE_CLASS(TLabel, TGraphicControl,
                 Published("Alignment", &TLabel::Alignment, &TLabel::SetAlignment),
                 Published("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize),
                 Published("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap),
                 Published("Transparent", &TLabel::Transparent, &TLabel::SetTransparent),
                 Published("Layout", &TLabel::Layout, &TLabel::SetLayout),
                 Published("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar))

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner) {
  controlStyle_ += TControlStyle{csOpaque, csReplicatable};
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
}

UINT TLabel::TextFlags() const {
  UINT f = DT_EXPANDTABS;
  if (wordWrap_) f |= DT_WORDBREAK;
  if (!showAccelChar_) f |= DT_NOPREFIX;
  if (alignment_ == taRightJustify) f |= DT_RIGHT;
  else if (alignment_ == taCenter) f |= DT_CENTER;
  return f;
}

void TLabel::AdjustBounds() {
  // While the form is loading, no measuring is done; later property changes measure again.
  if (!autoSize_ || ComponentState().Contains(csLoading)) return;
  // Width 0 without wrapping lets DT_CALCRECT report the natural width; with wrapping, the current
  // width is kept and only the height is measured.
  TRect r = Rect(0, 0, wordWrap_ ? Width() : 0, 0);
  {
    TMemoryDC dc;
    SelectObject(dc, Font()->Handle());
    // An empty caption is measured as a space, so the label keeps one line of height.
    std::string text = Caption().empty() ? std::string(" ") : Caption();
    DrawText(dc, text, &r, TextFlags() | DT_CALCRECT);
  }
  // A disabled label draws its text raised: a light copy lies one pixel
  // right and below the grey one, and is part of what the label shows.
  const int32_t raised = Enabled() ? 0 : 1;
  int32_t l = Left();
  // A right-aligned label keeps its right edge.
  if (alignment_ == taRightJustify && !wordWrap_) l = Left() + Width() - r.Width() - raised;
  SetBounds(l, Top(), wordWrap_ ? Width() : r.Width() + raised, r.Height() + raised);
}

#define LABEL_SETTER(Method, Field, Type) \
  void TLabel::Method(Type v) {           \
    if (Field == v) return;               \
    Field = v;                            \
    AdjustBounds();                       \
    Invalidate();                         \
  }
LABEL_SETTER(SetAlignment, alignment_, TAlignment)
LABEL_SETTER(SetAutoSize, autoSize_, bool)
LABEL_SETTER(SetWordWrap, wordWrap_, bool)
LABEL_SETTER(SetLayout, layout_, TTextLayout)
LABEL_SETTER(SetShowAccelChar, showAccelChar_, bool)
#undef LABEL_SETTER

void TLabel::SetTransparent(bool v) {
  if (transparent_ == v) return;
  transparent_ = v;
  // csOpaque follows the setting, so a transparent label lets its parent paint behind it.
  if (v) controlStyle_.Exclude(csOpaque);
  else controlStyle_.Include(csOpaque);
  Invalidate();
}

void TLabel::SetFocusControl(TWinControl* v) {
  focusControl_ = v;
  // FreeNotification makes Notification clear focusControl_ when that control is freed.
  if (v) v->FreeNotification(this);
}

void TLabel::Notification(TComponent* AComponent, TOperation Operation) {
  TGraphicControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == focusControl_) focusControl_ = nullptr;
}

void TLabel::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
      AdjustBounds();
      Invalidate();
      return;
    case CM_ENABLEDCHANGED:
      AdjustBounds();
      break;
    case CM_DIALOGCHAR:
      // The key is used only when the accelerator matches the caption and the target can take
      // focus; either way the message is not passed on.
      if (focusControl_ && Enabled() && showAccelChar_ && IsAccel(uint32_t(Message.WParam), Caption()) &&
          focusControl_->CanFocus()) {
        focusControl_->SetFocus();
        Message.Result = 1;
      }
      return;
  }
  TGraphicControl::Dispatch(Message);
}

void TLabel::Paint() {
  HDC dc = Canvas()->Handle();
  TRect r = ClientRect();
  if (!transparent_) {
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(r);
  }
  SetBkMode(dc, TRANSPARENT);
  UINT flags = TextFlags();
  if (layout_ != tlTop) {
    TRect m = r;
    DrawText(dc, Caption(), &m, flags | DT_CALCRECT);
    int32_t h = m.Height();
    // For example, a 17-pixel-high label with 13-pixel text gets its top at 4 with tlBottom, or at
    // (0 + 17 - 13) / 2 = 2 with tlCenter.
    if (layout_ == tlBottom) r.Top = r.Bottom - h;
    else r.Top = (r.Top + r.Bottom - h) / 2;
  }
  if (!Enabled()) {
    // The light copy is drawn one pixel right and down first, and the shadow-coloured text goes
    // over it.
    TRect s = r;
    OffsetRect(&s, 1, 1);
    SetTextColor(dc, ColorToRGB(clBtnHighlight));
    DrawText(dc, Caption(), &s, flags);
    SetTextColor(dc, ColorToRGB(clBtnShadow));
  } else {
    SetTextColor(dc, ColorToRGB(Font()->Color()));
  }
  DrawText(dc, Caption(), &r, flags);
}
