// TImagoView: the selection. It is held as polygons in image coordinates
// (what the user drew) and as a mask of the image's size built from them or
// written by the magic wand; the view draws its outline with moving dashes
// and grips, moves and resizes it, and saves it to a stream.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "imaging/model/IEBitRoutines.h"
#include "imaging/model/MagicWand.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/view/TIELayer.h"
#include "imaging/view/TImagoView.h"
#include "rtl/Numeric.h"
#include "rtl/TStream.h"
#include "ui/TCanvas.h"
#include "ui/TTimer.h"

namespace {

int32_t RoundInt(double v) {
  if (!(v == v)) return 0;
  return SaturateInt32(static_cast<int64_t>(std::clamp(std::nearbyint(v), -9.2e18, 9.2e18)));
}
// Same path as RoundInt but rounds toward zero, so -1.7 gives -1 and 1.7 gives 1.
int32_t TruncInt(double v) {
  if (!(v == v)) return 0;
  return SaturateInt32(static_cast<int64_t>(std::clamp(std::trunc(v), -9.2e18, 9.2e18)));
}

// Writes the low byte first, so 0x01020304 goes out as 04 03 02 01. BlockReader::Int reads this
// order back.
void PutInt(TStream* s, int32_t v) {
  const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                        static_cast<uint8_t>(v >> 24)};
  s->WriteBuffer(b, 4);
}

// A little-endian reader over a block read whole; a short block fails.
struct BlockReader {
  // Held by reference, so the vector must outlive the reader.
  const std::vector<uint8_t>& data;
  size_t pos = 0;
  // Once a read falls short this stays false. Callers read every field and then test it once. A
  // failed read returns 0 and leaves pos where it was.
  bool ok = true;
  int32_t Int() {
    // pos never passes data.size(), so this subtraction cannot wrap.
    if (data.size() - pos < 4) {
      ok = false;
      return 0;
    }
    const uint8_t* b = data.data() + pos;
    pos += 4;
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
  }
  uint8_t Byte() {
    if (data.size() - pos < 1) {
      ok = false;
      return 0;
    }
    return data[pos++];
  }
};

}  // namespace

// ------------------------------------------------------------ conversions

int32_t TImagoView::ClientToLayerX(int32_t X) const {
  // Without a current layer, client and layer coordinates are taken to be the same.
  const TIELayer* l = CurrentLayer();
  return l ? l->ClientToLayerX(X) : X;
}
int32_t TImagoView::ClientToLayerY(int32_t Y) const {
  const TIELayer* l = CurrentLayer();
  return l ? l->ClientToLayerY(Y) : Y;
}
int32_t TImagoView::LayerToClientX(int32_t X) const {
  const TIELayer* l = CurrentLayer();
  return l ? l->LayerToClientX(X) : X;
}
int32_t TImagoView::LayerToClientY(int32_t Y) const {
  const TIELayer* l = CurrentLayer();
  return l ? l->LayerToClientY(Y) : Y;
}

// ------------------------------------------------------------ settings

void TImagoView::EnsureMask() {
  // With no bitmap the wanted size is 0 x 0.
  const int32_t w = ie_bitmap_ ? ie_bitmap_->Width() : 0, h = ie_bitmap_ ? ie_bitmap_->Height() : 0;
  // The mask is reallocated only when its size or depth differs. A mask that already matches keeps
  // its bits.
  if (mask_.Width() != w || mask_.Height() != h || mask_.BitsPerPixel() != mask_depth_)
    mask_.AllocateBits(w, h, mask_depth_);  // comes cleared
}

void TImagoView::DropSelectionForNewSize() {
  // Unlike Deselect this neither repaints nor clears the mask itself. It leaves the clearing to
  // the reallocation in EnsureMask.
  has_selection_ = false;
  sel_.Clear();
  sel_.Visible = false;
  rect_sel_ = circle_sel_ = poly_sel_ = lasso_sel_ = false;
  sel_grip_ = ieNone;
  sel_move_ = -1;
  moved_rect_ = false;
  // The mask of the new size costs no pass over it: its plane comes zeroed
  // from the system and a page is paid for only when a selection touches it.
  EnsureMask();
}

void TImagoView::SetSelectionOptions(TIESelectionOptions Value) {
  sel_options_ = Value;
  // The polygon object keeps its own copies of these two flags, so every options change must go
  // through here.
  sel_.Animated = Value.Contains(iesoAnimated);
  sel_.Sizeable = Value.Contains(iesoSizeable);
  Update();
}

void TImagoView::SetSelectionAspect(double Value) {
  if (Value == sel_aspect_) return;
  sel_aspect_ = Value;
  // A fixed size cannot be resized.
  TIESelectionOptions o = sel_options_;
  // An aspect of 0 turns resizing off. A negative one leaves it on; SelectRectCore reads a
  // negative aspect as "square when asked" and a positive one as height per unit of width.
  o.Set(iesoSizeable, Value != 0);
  SetSelectionOptions(o);
}

void TImagoView::SetSelectionColors(TColor Colour1, TColor Colour2) {
  // Nothing is repainted here; the colours take effect the next time the outline is drawn.
  sel_.Colour1 = Colour1;
  sel_.Colour2 = Colour2;
}

void TImagoView::SetSelectionMaskDepth(int32_t Value) {
  // Any depth other than 8 becomes 1, so 24 gives 1.
  Value = Value == 8 ? 8 : 1;
  if (Value == mask_depth_) return;
  mask_depth_ = Value;
  // Deselect runs first so the old mask is cleared at the old depth. EnsureMask then reallocates,
  // because BitsPerPixel no longer matches.
  Deselect();
  EnsureMask();
}

void TImagoView::SetSelectionShown(bool Value) {
  if (Value == sel_shown_) return;
  sel_shown_ = Value;
  Update();
}

void TImagoView::FireSelectionCallback(const TIEViewNotifyEvent& Event) {
  if (!Event) return;
  // The application sees SelectionBase as it set it.
  const TIESelectionBase mine = sel_base_;
  // During a mouse event the handler sees the application's base. Anything it writes there is kept
  // in app_sel_base_, and the view's own base is restored afterwards. Outside mouse events the
  // handler works on sel_base_ directly.
  if (in_mouse_event_) sel_base_ = app_sel_base_;
  Event(this);
  if (in_mouse_event_) {
    app_sel_base_ = sel_base_;
    sel_base_ = mine;
  }
}

// ------------------------------------------------------------ building

void TImagoView::SelectRectCore(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op, bool Square,
                                bool KeepInside) {
  // A zero-width or zero-height rectangle is rejected while the coordinates are still in the
  // caller's base.
  if (X1 == X2 || Y1 == Y2) return;
  if (sel_base_ == iesbClientArea) {
    X1 = ClientToLayerX(X1);
    Y1 = ClientToLayerY(Y1);
    X2 = ClientToLayerX(X2);
    Y2 = ClientToLayerY(Y2);
  }
  EnsureMask();
  // Dereferenced without a check, so a bitmap must be attached before selecting.
  const int32_t w = ie_bitmap_->Width(), h = ie_bitmap_->Height();
  has_selection_ = true;
  // Op 1 starts another polygon after a break and keeps the earlier ones. Any other Op replaces
  // the polygon list. Only Op 0 also wipes the mask, so other ops leave earlier mask bits for the
  // new polygon to be added to.
  if (Op == 1 && sel_.Count() > 0)
    sel_.AppendBreak();
  else
    sel_.Clear();
  if (Op == 0) mask_.Clear();
  if (Square && sel_aspect_ < 0) {
    // Example: X1=10, X2=40, Y1=5 gives Y2=35.
    Y2 = SaturateInt32(int64_t{Y1} + X2 - X1);
  } else if (sel_aspect_ > 0) {
    const double a = sel_aspect_;
    // Example: aspect 0.5, X1=0, X2=100, Y1=10 gives Y2=60. If that passes the bottom with h=50,
    // X2 becomes (50-10-1+0)/0.5 = 78, and Y2 is clamped below.
    Y2 = SaturateInt32(int64_t{RoundInt((double(X2) - X1) * a)} + Y1);
    if (Y2 >= h) X2 = RoundInt(((double(h) - Y1 - 1) + X1 * a) / a);
    if (Y2 < 0) X2 = RoundInt((X1 * a - Y1) / a);
  }
  if (KeepInside) {
    // Shifted whole so that it starts at 0 or more and ends before the edges.
    auto keep = [](int32_t& a, int32_t& b, int32_t limit) {
      // Example with limit 100, a=90, b=120: hi exceeds 99 by 21, so shift=-21, giving a=69 and
      // b=99. If the span is wider than the limit, the second rule wins: the range starts at 0 and
      // its end is clamped later.
      int64_t lo = std::min(a, b), hi = std::max(a, b), shift = 0;
      if (hi > limit - 1) shift = limit - 1 - hi;
      if (lo + shift < 0) shift = -lo;
      a = SaturateInt32(a + shift);
      b = SaturateInt32(b + shift);
    };
    keep(X1, X2, w);
    keep(Y1, Y2, h);
  }
  if (X1 > X2) std::swap(X1, X2);
  if (Y1 > Y2) std::swap(Y1, Y2);
  // Starts must be existing pixels, while ends may equal the width or height because right and
  // bottom are exclusive. max(...,0) keeps clamp's upper bound from falling below 0 on an empty
  // bitmap.
  X1 = std::clamp(X1, 0, std::max(w - 1, 0));
  Y1 = std::clamp(Y1, 0, std::max(h - 1, 0));
  X2 = std::clamp(X2, 0, w);
  Y2 = std::clamp(Y2, 0, h);
  // Corners go clockwise from top-left. GetGripAt depends on this order, with index 0 at top-left
  // and 2 at bottom-right.
  sel_.Append(X1, Y1);
  sel_.Append(X2, Y1);
  sel_.Append(X2, Y2);
  sel_.Append(X1, Y2);
  sel_.Visible = true;
  // Only the outline is drawn; the mask is not built here.
  DrawSelection();
}

void TImagoView::Select(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t Op) {
  if (X1 == X2 || Y1 == Y2) return;
  SelectRectCore(X1, Y1, X2, Y2, Op, false, false);
  if (Op == 0) mask_.Clear();
  // Fills every polygon in sel_, so after Op 1 the earlier polygons are filled again together with
  // the new one.
  BuildSelectionMask();
  dirty_ = true;
  Paint();
}

void TImagoView::AddSelectionPoint(int32_t X, int32_t Y) {
  EnsureMask();
  if (sel_base_ == iesbClientArea) {
    // Points are clamped to the image only when given in client coordinates, and up to Width
    // inclusive because edges are exclusive. Image-based points are appended as given. The mask is
    // not rebuilt here.
    X = std::clamp(ClientToLayerX(X), 0, ie_bitmap_->Width());
    Y = std::clamp(ClientToLayerY(Y), 0, ie_bitmap_->Height());
  }
  sel_.Append(X, Y);
  has_selection_ = true;
  sel_.Visible = true;
  DrawSelection();
  dirty_ = true;
  Paint();
}

void TImagoView::BuildSelectionMask() {
  // The mask as it stands: a loaded one may still have its stored size.
  if (mask_.Width() == 0 && mask_.Height() == 0) EnsureMask();
  // The fill goes into the mask as it stands. Callers that want a fresh selection clear it first,
  // as Select does for Op 0 and MagicWandAt does without Add.
  mask_.FillPolygons(SelectionIntensity, sel_.Points(), sel_.Count());
  // A polygon that covers no pixel, such as one of zero area, leaves the mask empty and drops the
  // selection entirely.
  if (mask_.IsEmpty()) {
    has_selection_ = false;
    sel_.Clear();
  }
}

void TImagoView::Deselect() {
  if (has_selection_) {
    has_selection_ = false;
    sel_.Visible = false;
    // The repaint is skipped while updates are locked. The polygon, mask and gesture state are
    // reset below either way.
    if (UpdateLockCount() == 0) {
      dirty_ = true;
      Paint();
    }
  }
  sel_.Clear();
  EnsureMask();
  mask_.Clear();
  rect_sel_ = circle_sel_ = poly_sel_ = lasso_sel_ = false;
  sel_grip_ = ieNone;
  sel_move_ = -1;
  moved_rect_ = false;
  rubber_band_ = false;
  RestoreCursor();
  Update();
}

int32_t TImagoView::SelectionX1() const {
  // While a gesture runs, or after a rectangle was moved, the polygon box is current;
  // MoveSelection does not shift mask bits for rectangles. Otherwise the mask bounds are used. The
  // box's right and bottom are exclusive, hence the -1 in X2 and Y2, so all four getters return
  // inclusive pixels.
  return GestureInProgress() || moved_rect_ ? sel_.BoxLeft : mask_.Left;
}
int32_t TImagoView::SelectionY1() const {
  return GestureInProgress() || moved_rect_ ? sel_.BoxTop : mask_.Top;
}
int32_t TImagoView::SelectionX2() const {
  return GestureInProgress() || moved_rect_ ? sel_.BoxRight - 1 : mask_.Right;
}
int32_t TImagoView::SelectionY2() const {
  return GestureInProgress() || moved_rect_ ? sel_.BoxBottom - 1 : mask_.Bottom;
}

// ------------------------------------------------------------ moving and resizing

void TImagoView::MoveSelection(int32_t DX, int32_t DY) {
  // Tested before anything moves, because the point clamping below can change the shape.
  const bool rect = sel_.IsRectangle();
  const bool cut = sel_options_.Contains(iesoCutBorders);
  // Mask bits of a non-rectangular selection are shifted by the requested amount, before the
  // clamping below.
  if (!rect) mask_.MoveBits(DX, DY, cut);
  // A zero move returns after MoveBits, without a repaint.
  if (DX == 0 && DY == 0) return;
  if (UpdateLockCount() == 0) {
    dirty_ = true;
    Paint();
  }
  const int64_t w = ie_bitmap_->Width(), h = ie_bitmap_->Height();
  const int64_t l = sel_.BoxLeft, t = sel_.BoxTop, r = sel_.BoxRight, b = sel_.BoxBottom;
  int64_t dx = DX, dy = DY;
  if (cut) {
    // The box may leave the image partly, never entirely.
    dx = std::clamp<int64_t>(dx, 1 - r, w - 1 - l);
    dy = std::clamp<int64_t>(dy, 1 - b, h - 1 - t);
  } else {
    // Without cut borders the box must stay whole. With the same numbers dx ranges from -10 to 70.
    dx = std::min(std::max(dx, -l), w - r);
    dy = std::min(std::max(dy, -t), h - b);
    if (l + dx >= w || t + dy >= h || r + dx <= 0 || b + dy <= 0) return;
  }
  auto cx = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, w)); };
  auto cy = [&](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, h)); };
  sel_.BoxLeft = cx(l + dx);
  sel_.BoxRight = cx(r + dx);
  sel_.BoxTop = cy(t + dy);
  sel_.BoxBottom = cy(b + dy);
  for (int32_t i = 0; i < sel_.Count(); ++i)
    if (!sel_.IsBreak(i)) sel_.SetPoint(i, cx(sel_.X(i) + dx), cy(sel_.Y(i) + dy));
  // Records that the rectangle's mask was left where it was, so the Selection getters read the
  // box.
  if (rect) moved_rect_ = true;
  DrawSelection();
}

void TImagoView::RememberSelectionBox() {
  // Stored inclusive (right and bottom minus one), so the ratio code in ResizeSelection computes
  // width as x20-x10+1.
  sel_box_at_press_[0] = sel_.BoxLeft;
  sel_box_at_press_[1] = sel_.BoxTop;
  sel_box_at_press_[2] = sel_.BoxRight - 1;
  sel_box_at_press_[3] = sel_.BoxBottom - 1;
}

// X and Y arrive in client coordinates. The return value is the grip after any flip past the
// opposite edge, so the caller can go on dragging with it. Only rectangles are resized.
TIEGrip TImagoView::ResizeSelection(TIEGrip Grip, int32_t X, bool KeepAspect, int32_t Y) {
  if (!sel_.IsRectangle()) return Grip;
  // Called outside a grip drag, the box at hand is the one to keep the ratio of.
  if (sel_grip_ == ieNone) RememberSelectionBox();
  const int32_t iw = ie_bitmap_->Width(), ih = ie_bitmap_->Height();
  int32_t x = ClientToLayerX(X), y = ClientToLayerY(Y);
  int32_t g = Grip;
  if (KeepAspect) {
    const double x10 = sel_box_at_press_[0], y10 = sel_box_at_press_[1];
    const double x20 = sel_box_at_press_[2], y20 = sel_box_at_press_[3];
    const double height = y20 - y10 + 1;
    if (height == 0) return Grip;
    // r is width per height, and a positive aspect is height per width, hence 1/aspect. Example: a
    // pressed box 0..99 by 0..49 gives r = 100/50 = 2.
    const double r = sel_aspect_ > 0 ? 1 / sel_aspect_ : (x20 - x10 + 1) / height;
    // A box of no width has no ratio to keep.
    if (!(r > 0) || !std::isfinite(r)) return Grip;
    // The steps end at the latest when the coordinate has crossed the image.
    const int32_t guard = std::max(iw, ih) + 2;
    // Each case derives the other coordinate from the dragged one so the box keeps ratio r against
    // its fixed corner, and side grips become corner grips. Example for top-left with the box
    // above, dragged to x=50: y = 50 + (50-100)/2 = 25, leaving a 50 x 25 box. The loops step the
    // dragged coordinate back toward the fixed corner until the derived one is inside the image.
    switch (g) {
      case ieTopLeft:
      case ieLeftSide:
        g = ieTopLeft;
        y = RoundInt(y20 + 1 + (x - x20 - 1) / r);
        for (int32_t k = 0; y < 0 && k < guard; ++k) y = RoundInt(y20 + 1 + (++x - x20 - 1) / r);
        break;
      case ieTopRight:
        y = RoundInt(y20 + (x10 - x - 1) / r);
        for (int32_t k = 0; y < 0 && k < guard; ++k) y = RoundInt(y20 + (x10 - --x - 1) / r);
        break;
      case ieBottomRight:
      case ieRightSide:
        g = ieBottomRight;
        y = RoundInt(y10 + (x - x10 + 1) / r - 1);
        break;
      case ieBottomLeft:
        y = RoundInt(y10 + 1 + (x20 - x + 1) / r);
        for (int32_t k = 0; y > ih && k < guard; ++k) y = RoundInt(y10 + 1 + (x20 - ++x + 1) / r);
        break;
      case ieTopSide:
        g = ieTopLeft;
        x = RoundInt(x20 + 1 + r * (y - y20 - 1));
        for (int32_t k = 0; x < 0 && k < guard; ++k) x = RoundInt(x20 + 1 + r * (++y - y20 - 1));
        break;
      case ieBottomSide:
        g = ieBottomRight;
        x = RoundInt(x10 - 1 + r * (y - y10 + 1));
        for (int32_t k = 0; x > iw && k < guard; ++k) x = RoundInt(x10 - 1 + r * (--y - y10 + 1));
        break;
      default:
        break;
    }
  }
  // Right and bottom edges are exclusive.
  if (g == ieTopRight || g == ieBottomRight || g == ieRightSide) ++x;
  if (g == ieBottomRight || g == ieBottomLeft || g == ieBottomSide) ++y;
  int32_t x1 = sel_.BoxLeft, y1 = sel_.BoxTop, x2 = sel_.BoxRight, y2 = sel_.BoxBottom;
  // A dragged edge landing on the opposite edge is pushed one pixel past it, so the box keeps at
  // least one pixel. For example x==x2==40 gives x1=39.
  if (g == ieTopLeft || g == ieBottomLeft || g == ieLeftSide) x1 = x == x2 ? x - 1 : x;
  if (g == ieTopRight || g == ieBottomRight || g == ieRightSide) x2 = x == x1 ? x + 1 : x;
  if (g == ieTopLeft || g == ieTopRight || g == ieTopSide) y1 = y == y2 ? y - 1 : y;
  if (g == ieBottomRight || g == ieBottomLeft || g == ieBottomSide) y2 = y == y1 ? y + 1 : y;
  TIEGrip result = Grip;
  // The flip starts from the grip the caller passed, not from the corner a side grip was turned
  // into.
  if (x1 > x2) {
    switch (result) {
      case ieTopLeft: result = ieTopRight; break;
      case ieTopRight: result = ieTopLeft; break;
      case ieBottomLeft: result = ieBottomRight; break;
      case ieBottomRight: result = ieBottomLeft; break;
      case ieLeftSide: result = ieRightSide; break;
      case ieRightSide: result = ieLeftSide; break;
      default: break;
    }
  }
  if (y1 > y2) {
    switch (result) {
      case ieTopRight: result = ieBottomRight; break;
      case ieBottomRight: result = ieTopRight; break;
      case ieTopLeft: result = ieBottomLeft; break;
      case ieBottomLeft: result = ieTopLeft; break;
      case ieTopSide: result = ieBottomSide; break;
      case ieBottomSide: result = ieTopSide; break;
      default: break;
    }
  }
  sel_.Clear();
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (KeepAspect) {
    // One edge comes back into the image along the ratio.
    const double x10 = sel_box_at_press_[0], y10 = sel_box_at_press_[1];
    const double x20 = sel_box_at_press_[2], y20 = sel_box_at_press_[3];
    const double r = sel_aspect_ > 0 ? 1 / sel_aspect_ : (x20 - x10 + 1) / (y20 - y10 + 1);
    const double c = 1 / r;
    // Example: ih=50, y1=0, x1=0 and height per width c=0.5 give x2 = (0 + 50 - 0 - 1)/0.5 = 98.
    // Only the first out-of-image edge in this chain is corrected.
    if (y2 >= ih)
      x2 = RoundInt((c * x1 + ih - y1 - 1) / c);
    else if (y1 < 0)
      x1 = RoundInt((c * x2 - y2) / c);
    else if (x2 >= iw)
      y2 = RoundInt(c * (double(iw) - x1 - 1) + y1);
    else if (x1 < 0)
      y1 = RoundInt(y2 - c * x2);
  }
  x1 = std::clamp(x1, 0, iw);
  x2 = std::clamp(x2, 0, iw);
  y1 = std::clamp(y1, 0, ih);
  y2 = std::clamp(y2, 0, ih);
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  sel_.Append(x1, y1);
  sel_.Append(x2, y1);
  sel_.Append(x2, y2);
  sel_.Append(x1, y2);
  sel_.Visible = true;
  // While updates are locked the new outline is drawn over the old one without a repaint.
  if (UpdateLockCount() == 0) {
    // The repaint takes the outline and grips of the previous size away and
    // draws them at the new one.
    dirty_ = true;
    Paint();
  } else {
    DrawSelection();
  }
  return result;
}

TIEGrip TImagoView::GetGripAt(int32_t X, int32_t Y, TShiftState Shift) {
  // Grips exist only on a visible, sizeable, four-point rectangle, not while rect_sel_ is set, and
  // not with Shift held.
  if (!sel_.Visible || !sel_options_.Contains(iesoSizeable) || !sel_.IsRectangle() || rect_sel_ ||
      Shift.Contains(ssShift))
    return ieNone;
  int32_t cx[4], cy[4];
  for (int32_t i = 0; i < 4; ++i) {
    cx[i] = LayerToClientX(sel_.X(i));
    cy[i] = LayerToClientY(sel_.Y(i));
  }
  static const TIEGrip corners[4] = {ieTopLeft, ieTopRight, ieBottomRight, ieBottomLeft};
  // Corners are tested first and win over sides. A hit lies within GripSize client pixels on both
  // axes.
  for (int32_t i = 0; i < 4; ++i)
    if (std::abs(int64_t{X} - cx[i]) <= GripSize && std::abs(int64_t{Y} - cy[i]) <= GripSize) return corners[i];
  const int32_t l = std::min(cx[0], cx[2]), r = std::max(cx[0], cx[2]);
  const int32_t t = std::min(cy[0], cy[2]), b = std::max(cy[0], cy[2]);
  const bool along_y = Y >= t && Y <= b, along_x = X >= l && X <= r;
  // A side hit lies within 2 pixels of the edge and within the edge's span.
  if (along_y && std::abs(int64_t{X} - l) < 3) return ieLeftSide;
  if (along_y && std::abs(int64_t{X} - r) < 3) return ieRightSide;
  if (along_x && std::abs(int64_t{Y} - t) < 3) return ieTopSide;
  if (along_x && std::abs(int64_t{Y} - b) < 3) return ieBottomSide;
  return ieNone;
}

int32_t TImagoView::MovableSelectionAt(int32_t X, int32_t Y, TShiftState Shift) {
  if (Shift.Contains(ssShift) || mask_.IsEmpty() || GestureInProgress()) return -1;
  const int32_t x = ClientToLayerX(X), y = ClientToLayerY(Y);
  // The hit test uses the mask pixel under the cursor, not the polygon, and the bounds check comes
  // before IsPointInside.
  if (x < 0 || y < 0 || x >= mask_.Width() || y >= mask_.Height() || !mask_.IsPointInside(x, y)) return -1;
  // 0 means "movable here" and -1 means not.
  return sel_options_.Contains(iesoMoveable) ? 0 : -1;
}

void TImagoView::ZoomSelection(bool KeepAspect) {
  if (!has_selection_) return;
  // The bounds are read before Deselect, which clears the mask the getters may read from.
  const int32_t left = SelectionX1(), top = SelectionY1();
  const int64_t w = int64_t{SelectionX2()} - left + 1, h = int64_t{SelectionY2()} - top + 1;
  if (left < 0 || top < 0 || w < 2 || h < 2) return;
  Deselect();
  if (KeepAspect) {
    // The zoom is a percentage. Example: a view 800 wide and a selection 200 wide give 800/2 =
    // 400. Taking the smaller of the two ratios keeps the whole selection in view.
    SetZoom(std::min(Height() / (h / 100.0), Width() / (w / 100.0)));
  } else {
    SetZoomX(Width() / (w / 100.0));
    SetZoomY(Height() / (h / 100.0));
  }
  const double zx = zoom_x_ / 100, zy = zoom_y_ / 100;
  // Centres the scaled selection. Example: left=100, zoom factor 4, w=200, view 800 gives 400 -
  // (800-800)/2 = 400.
  SetViewXY(SaturateInt32(int64_t{TruncInt(left * zx)} - (int64_t{GetViewWidth()} - TruncInt(w * zx)) / 2),
            SaturateInt32(int64_t{TruncInt(top * zy)} - (int64_t{GetViewHeight()} - TruncInt(h * zy)) / 2));
}

void TImagoView::MagicWandAt(int32_t X, int32_t Y, bool Add) {
  if (sel_base_ == iesbClientArea) {
    X = ClientToLayerX(X);
    Y = ClientToLayerY(Y);
  }
  // A click outside the image changes nothing.
  if (X < 0 || Y < 0 || X >= ie_bitmap_->Width() || Y >= ie_bitmap_->Height()) return;
  EnsureMask();
  int32_t count = 0;
  std::vector<int32_t> points;
  // Mode 0 traces an outline. points holds count x,y pairs interleaved.
  if (MagicWandMode == 0) points = MagicWandPolygon(ie_bitmap_, X, Y, count, MagicWandTolerance, MagicWandGrow);
  // A region whose outline is too large to trace is selected as a region.
  const int32_t mode = MagicWandMode == 0 && count == 0 ? 1 : MagicWandMode;
  // Modes 1 and 2 write straight into the mask. When adding, sel_ keeps its earlier polygons, and
  // the selected state is read back from the mask.
  if (mode == 1 || mode == 2) {
    if (!Add) {
      sel_.Clear();
      mask_.Clear();
    }
    if (mode == 1)
      MagicWandFill(ie_bitmap_, X, Y, SelectionIntensity, &mask_, MagicWandTolerance, MagicWandGrow);
    else
      SelectSimilarColors(ie_bitmap_, X, Y, SelectionIntensity, &mask_, MagicWandTolerance);
    mask_.SyncFull();
    has_selection_ = !mask_.IsEmpty();
    sel_.Visible = true;
  } else if (count > 0) {
    has_selection_ = true;
    if (Add)
      sel_.AppendBreak();
    else
      sel_.Clear();
    const int32_t w = ie_bitmap_->Width(), h = ie_bitmap_->Height();
    // Traced points are clamped to the image, up to width and height inclusive, before the mask is
    // filled from them.
    for (int32_t i = 0; i < count; ++i)
      sel_.Append(std::clamp(points[2 * i], 0, w), std::clamp(points[2 * i + 1], 0, h));
    if (!Add) mask_.Clear();
    BuildSelectionMask();
    sel_.Visible = true;
  }
  dirty_ = true;
  Paint();
}

// ------------------------------------------------------------ streams

void TImagoView::SaveSelectionToStream(TStream* Stream) {
  // The mask is sized to the image first, so the dimensions written match the rows written.
  EnsureMask();
  PutInt(Stream, mask_.Width());
  PutInt(Stream, mask_.Height());
  // The layout is width, height, point count, the x,y pairs, the polygon box, the selected byte,
  // the depth, the inclusive mask box, the full byte, and then the rows. Every int is
  // little-endian. The fixed part after the points is the 38 bytes counted by kTail in the loader.
  PutInt(Stream, sel_.Count());
  for (int32_t i = 0; i < sel_.Count(); ++i) {
    PutInt(Stream, sel_.X(i));
    PutInt(Stream, sel_.Y(i));
  }
  for (int32_t v : {sel_.BoxLeft, sel_.BoxTop, sel_.BoxRight, sel_.BoxBottom}) PutInt(Stream, v);
  const uint8_t flag = has_selection_ ? 1 : 0;
  Stream->WriteBuffer(&flag, 1);
  PutInt(Stream, mask_.BitsPerPixel());
  for (int32_t v : {mask_.Left, mask_.Top, mask_.Right, mask_.Bottom}) PutInt(Stream, v);
  const uint8_t full = mask_.Full ? 1 : 0;
  Stream->WriteBuffer(&full, 1);
  // Rows bottom-up, as the mask keeps them.
  for (int32_t y = mask_.Height() - 1; y >= 0; --y) Stream->WriteBuffer(mask_.GetScanline(y), mask_.RowLen());
}

bool TImagoView::LoadSelectionFromStream(TStream* Stream) {
  // The block carries no length: its sizes are checked against what the
  // stream holds, and nothing changes until all of it has been read.
  const int64_t start = Stream->Position();
  const int64_t available = Stream->Size() - start;
  auto refuse = [&] {
    Stream->SetPosition(start);
    return false;
  };
  // The header holds width, height and point count at 4 bytes each.
  if (available < 12) return refuse();
  std::vector<uint8_t> head(12);
  Stream->ReadBuffer(head.data(), 12);
  BlockReader hr{head};
  const int32_t mw = hr.Int(), mh = hr.Int(), n = hr.Int();
  if (mw < 0 || mh < 0 || n < 0) return refuse();
  constexpr int64_t kTail = 16 + 1 + 4 + 16 + 1;
  const int64_t point_bytes = int64_t{n} * 8;
  // n fits in int64 after multiplying by 8. Example: with exactly 12+38 bytes available only n=0
  // passes.
  if (point_bytes > available - 12 - kTail) return refuse();
  std::vector<uint8_t> body(static_cast<size_t>(point_bytes + kTail));
  Stream->ReadBuffer(body.data(), static_cast<int64_t>(body.size()));
  BlockReader r{body};
  std::vector<int32_t> points(static_cast<size_t>(n) * 2);
  for (int32_t& v : points) v = r.Int();
  int32_t poly_box[4];
  for (int32_t& v : poly_box) v = r.Int();
  const uint8_t flag = r.Byte();
  const int32_t bpp = r.Int();
  int32_t box[4];
  for (int32_t& v : box) v = r.Int();
  const uint8_t full = r.Byte();
  // Only 0 and 1 are accepted as flag bytes, and 1 or 8 as depths.
  if (!r.ok || flag > 1 || full > 1 || (bpp != 1 && bpp != 8)) return refuse();
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = points[2 * i], y = points[2 * i + 1];
    const bool brk = x == TIESelectionPolygon::kBreak && y == TIESelectionPolygon::kBreak;
    // Points may lie on the far edges (x==mw, y==mh), matching the exclusive edges used when
    // selecting. A pair whose coordinates are both kBreak is a separator.
    if (!brk && (x < 0 || y < 0 || x > mw || y > mh)) return refuse();
  }
  // INT32_MAX, INT32_MAX, 0, 0 is accepted as the empty-mask box. Any other box must be an
  // inclusive pixel range inside the stored size.
  const bool empty_box = box[0] == INT32_MAX && box[1] == INT32_MAX && box[2] == 0 && box[3] == 0;
  if (!empty_box && !(box[0] >= 0 && box[0] <= box[2] && box[2] < mw && box[1] >= 0 && box[1] <= box[3] &&
                      box[3] < mh))
    return refuse();
  const int64_t row_len = AlignedRowLength(mw, bpp, 32);
  // Comparing against the remaining bytes divided by mh avoids multiplying row_len by mh before it
  // is known to fit.
  if (mh > 0 && row_len > (available - 12 - static_cast<int64_t>(body.size())) / mh) return refuse();
  const int64_t rows_bytes = row_len * mh;
  std::vector<uint8_t> rows(static_cast<size_t>(rows_bytes));
  if (rows_bytes > 0) Stream->ReadBuffer(rows.data(), rows_bytes);

  // 1. The block becomes the selection.
  sel_.Assign(points.data(), n);
  sel_.BoxLeft = poly_box[0];
  sel_.BoxTop = poly_box[1];
  sel_.BoxRight = poly_box[2];
  sel_.BoxBottom = poly_box[3];
  has_selection_ = flag != 0;
  // The stored depth replaces the one chosen through SetSelectionMaskDepth.
  mask_depth_ = bpp;
  mask_.AllocateBits(mw, mh, bpp);
  for (int32_t i = 0; i < mh; ++i)
    std::memcpy(mask_.GetScanline(mh - 1 - i), rows.data() + row_len * i, static_cast<size_t>(row_len));
  mask_.Left = box[0];
  mask_.Top = box[1];
  mask_.Right = box[2];
  mask_.Bottom = box[3];
  mask_.Full = full != 0;
  rect_sel_ = circle_sel_ = poly_sel_ = lasso_sel_ = false;
  moved_rect_ = false;
  // 2. Shown.
  sel_.Visible = true;
  DrawSelection();
  Update();
  // 3. A selection stored for an image of another size is moved to fit and
  // its mask resized to the image.
  const int32_t iw = ie_bitmap_->Width(), ih = ie_bitmap_->Height();
  if (iw == mw && ih == mh) return true;
  if (!mask_.IsEmpty()) {
    if (iw < mask_.Right) {
      // Moves the selection so its right edge lands on the image's last column. Example: iw=100,
      // Left=80, Right=119 (40 wide) give dx = 100-40-80 = -20, for a new range of 60..99. The
      // mask is then filled again from the moved polygons.
      MoveSelection((iw - (mask_.Right - mask_.Left + 1)) - mask_.Left, 0);
      BuildSelectionMask();
    }
    if (ih < mask_.Bottom) {
      MoveSelection(0, (ih - (mask_.Bottom - mask_.Top + 1)) - mask_.Top);
      BuildSelectionMask();
    }
  }
  // The mask takes the image's size whether or not the selection was moved.
  mask_.Resize(iw, ih);
  // A selection larger than the image cannot be moved inside it: its points
  // are clamped to the image like the mask, so that it saves and loads again.
  for (int32_t i = 0; i < sel_.Count(); ++i) {
    const int32_t x = sel_.X(i), y = sel_.Y(i);
    if (x == TIESelectionPolygon::kBreak && y == TIESelectionPolygon::kBreak) continue;
    sel_.SetPoint(i, std::clamp(x, 0, iw), std::clamp(y, 0, ih));
  }
  return true;
}

void TImagoView::SaveSelection() {
  auto s = std::make_unique<TMemoryStream>();
  SaveSelectionToStream(s.get());
  // Snapshots stack up; RestoreSelection takes them back in reverse order.
  saved_selections_.push_back(std::move(s));
}

bool TImagoView::RestoreSelection() {
  if (saved_selections_.empty()) return false;
  std::unique_ptr<TMemoryStream> s = std::move(saved_selections_.back());
  // The snapshot is removed even when loading it fails, and the return value reports the failure.
  saved_selections_.pop_back();
  s->SetPosition(0);
  return LoadSelectionFromStream(s.get());
}
