// The thumbnail view and the user: selection and multi-selection by mouse
// and keyboard, dragging to scroll, scroll bars and wheel, focus, and timed
// playback of the images one after another in single display mode.
//
// Select and deselect events report only what the user did: they fire while
// a mouse, wheel or key handler runs, never for the same change made by a
// program call.
#include <algorithm>

#include "imaging/view/TImagoMView.h"
#include "platform/Input.h"
#include "platform/Messages.h"
#include "platform/ScrollBar.h"
#include "platform/Window.h"
#include "rtl/Numeric.h"
#include "rtl/ScopeExit.h"
#include "ui/TForm.h"

namespace {

// Timer identifier passed to SetTimer and KillTimer by PlayStep; WndProc sends only WM_TIMER
// messages with this identifier to PlayStep, and any other identifier goes to TIEView.
constexpr uintptr_t kPlayTimer = 1;

// Whether the control has a window or can make one: some control up its
// parent chain has one, or the chain ends in a form.
bool CanHaveWindow(TWinControl* Control) {
  // The walk stops at the top control, the one with no Parent. Control itself or any control above
  // it with a handle gives true. Otherwise the top control must have a handle or be a form.
  TWinControl* c = Control;
  for (; c->Parent(); c = c->Parent())
    if (c->HandleAllocated()) return true;
  return c->HandleAllocated() || dynamic_cast<TCustomForm*>(c) != nullptr;
}

}  // namespace

// ------------------------------------------------------------ events

void TImagoMView::DoImageSelect(int32_t idx) {
  // user_action_ is set only inside KeyDown, the mouse handlers and WMMouseWheel, so a program
  // call to SelectImage fires nothing.
  if (user_action_ && OnImageSelect) OnImageSelect(this, idx);
}

void TImagoMView::DoImageDeselect(int32_t idx) {
  // Deselect events are also held back while the view is being destroyed.
  if (user_action_ && !Destroying() && OnImageDeselect) OnImageDeselect(this, idx);
}

// ------------------------------------------------------------ selection

bool TImagoMView::IsMultiSelected(int32_t Index) const {
  return std::find(multi_selected_.begin(), multi_selected_.end(), Index) != multi_selected_.end();
}

void TImagoMView::ChangeSelection(int32_t Index) {
  // Reset first so a refused call (playing, or Index out of range) reports that nothing changed.
  selection_changed_ = false;
  if (playing_ || Index < 0 || Index >= ImageCount()) return;
  // Changes made through the lent bitmap reach the stored picture.
  if (selected_index_ >= 0) ReleaseSelectedBitmap(true);
  if (enable_multi_select_) {
    if (!add_mode_) {
      // clear() is still needed: a moved-from vector is only valid, not guaranteed empty. The
      // deselect handlers therefore already see an empty multi-selection.
      const std::vector<int32_t> was = std::move(multi_selected_);
      multi_selected_.clear();
      for (int32_t i : was) DoImageDeselect(i);
    } else if (IsMultiSelected(Index)) {
      multi_selected_.erase(std::find(multi_selected_.begin(), multi_selected_.end(), Index));
      DoImageDeselect(Index);
      if (!keep_on_toggle_) {
        selected_index_ = -1;
        selection_changed_ = true;
        return;
      }
    }
    multi_selected_.push_back(Index);
  }
  selected_index_ = Index;
  // The lent bitmap belonged to the previous selection, which was released above; the new one is
  // borrowed afresh when asked for.
  selected_bitmap_ = nullptr;
  selection_changed_ = true;
  CallBitmapChangeHandlers();
  DoImageSelect(Index);
}

void TImagoMView::SelectImage(int32_t Index) {
  if (playing_ || Index < 0 || Index >= ImageCount()) return;
  // Choosing the current image again does nothing, except in add mode, where it toggles.
  if (Index == selected_index_ && !add_mode_) return;
  ChangeSelection(Index);
  Relayout(false);
}

void TImagoMView::DeselectAll() {
  // Fires a deselect for each multi-selected image, or else for the single selected one. It
  // neither relayouts nor moves shift_anchor_.
  ReleaseSelectedBitmap(true);
  const std::vector<int32_t> was = std::move(multi_selected_);
  multi_selected_.clear();
  if (!was.empty()) {
    for (int32_t i : was) DoImageDeselect(i);
  } else if (selected_index_ >= 0) {
    DoImageDeselect(selected_index_);
  }
  selected_index_ = -1;
}

void TImagoMView::ClearSelection() {
  DeselectAll();
  Relayout(false);
}

void TImagoMView::SelectAtPos(int32_t X, int32_t Y, TShiftState Shift) {
  // Ctrl or Shift puts add mode on for this call only; ScopedValue restores it on return.
  const auto add = ScopedValue(add_mode_, add_mode_ || Shift.Contains(ssCtrl) || Shift.Contains(ssShift));
  const int32_t idx = ImageAtPos(X, Y);
  if (idx == -1) return;
  // add_mode_ is already true under Shift. So with multi-select enabled, a Shift-click always
  // builds a range, even on the current image.
  if (Shift.Contains(ssShift) && (idx != selected_index_ || (add_mode_ && enable_multi_select_))) {
    // The images between the selected one and idx join first.
    const int32_t from = selected_index_;
    // Images already multi-selected are skipped, so a range never toggles them off in add mode.
    const auto join = [this](int32_t i) {
      if (i >= 0 && i < ImageCount() && !IsMultiSelected(i)) ChangeSelection(i);
    };
    // Region mode joins the rectangle of cells spanned by the two images. Example: from at row 0
    // col 1 and idx at row 2 col 3 give 9 cells; 7 join here, and idx is added last.
    if (MultiSelectionOptions.Contains(iemoRegion)) {
      const int32_t r1 = std::min(GetImageRow(from), GetImageRow(idx));
      const int32_t r2 = std::max(GetImageRow(from), GetImageRow(idx));
      const int32_t c1 = std::min(GetImageColumn(from), GetImageColumn(idx));
      const int32_t c2 = std::max(GetImageColumn(from), GetImageColumn(idx));
      for (int32_t r = r1; r <= r2; ++r)
        for (int32_t c = c1; c <= c2; ++c) {
          const int32_t i = IndexOfCell(r, c);
          if (i != from && i != idx) join(i);
        }
    } else if (from < idx) {
      for (int32_t i = from + 1; i < idx; ++i) join(i);
    } else {
      for (int32_t i = from - 1; i > idx; --i) join(i);
    }
  }
  ChangeSelection(idx);
  if (visible_selection_) Relayout(false);
  CallBitmapChangeHandlers();
}

// Selects the range from Anchor to the image at X, Y as a Shift press does:
// the anchor alone first, then the rest joins it.
void TImagoMView::SelectRangeTo(int32_t Anchor, int32_t X, int32_t Y) {
  // keep_on_toggle_ holds for the whole call, so the final ChangeSelection cannot toggle off an
  // image that is already selected. Inside the block, add mode is off, so the anchor becomes the
  // only selected image before SelectAtPos extends from it.
  const auto keep = ScopedValue(keep_on_toggle_, true);
  {
    const auto add = ScopedValue(add_mode_, false);
    DeselectAll();
    if (Anchor >= 0 && Anchor < ImageCount()) ChangeSelection(Anchor);
  }
  SelectAtPos(X, Y, TShiftState{ssShift});
}

// ------------------------------------------------------------ keyboard

void TImagoMView::MoveSelection(int32_t Action) {
  const int32_t count = ImageCount();
  if (count == 0) return;
  const int32_t cols = GridColumns();
  // Whole rows that fit in the client area times the columns. Example: height 500, border 4, thumb
  // height 100 give 496/104 = 4 rows; with 5 columns a page is 20 images. The max guards against
  // dividing by zero.
  const int32_t page = cols * ((ViewClientHeight() - vert_border_) / std::max(1, vert_border_ + thumb_height_));
  const int32_t s = selected_index_;
  int32_t target;
  switch (Action) {
    case 0: target = s - 1; break;
    case 1: target = s + 1; break;
    // Up and Down move a whole row unless grid_width_ is 0; in that case they move one image.
    case 2: target = grid_width_ != 0 ? std::max(s - cols, 0) : s - 1; break;
    case 3: target = grid_width_ != 0 ? std::min(s + cols, count - 1) : s + 1; break;
    case 4: target = 0; break;
    case 5: target = count - 1; break;
    case 6: target = std::min(s + page, count - 1); break;
    case 7: target = std::max(s - page, 0); break;
    default: return;
  }
  // Left, Up and PageUp need a selection to move from.
  if (s < 0 && (Action == 0 || Action == 2 || Action == 7)) return;
  // The moves stop at the first and the last image: there is no cell
  // beyond them to select or to scroll to.
  target = std::clamp(target, 0, count - 1);
  SelectImage(target);
  if (Action == 4) {
    SetViewXY(0, 0);
    return;
  }
  // Only a cell that is not wholly inside the client area scrolls the view.
  if (ImageVisibility(target) == 2) return;
  const TIEMImageInfo* e = ImageInfo(target);
  const int32_t cw = ViewClientWidth(), ch = ViewClientHeight();
  // left and top place the cell and its border at the client's top-left corner; right and bottom
  // place its far edge at the client's far edge. Example: Y 520, thumb height 100, border 4,
  // client height 500 give bottom 124.
  const int32_t left = e->X - horiz_border_, top = e->Y - vert_border_;
  const int32_t right = e->X + thumb_width_ + horiz_border_ - cw;
  const int32_t bottom = e->Y + thumb_height_ + vert_border_ - ch;
  switch (Action) {
    case 0:
      SetViewXY(left, top);
      break;
    case 1:
      SetViewXY(right, bottom);
      break;
    case 2:
    case 7:
      // The vertical alignment comes first; X moves only if the cell is still not wholly visible.
      SetViewY(top);
      if (ImageVisibility(target) != 2) SetViewX(left);
      break;
    default:  // Down, End, PageDown
      SetViewY(bottom);
      if (ImageVisibility(target) != 2) SetViewX(right);
      break;
  }
}

void TImagoMView::KeyDown(uint16_t& Key, TShiftState Shift) {
  TIEView::KeyDown(Key, Shift);
  const auto user = ScopedValue(user_action_, true);
  if (playing_ || !key_interact_.Contains(mkiMoveSelected)) return;
  int32_t action;
  switch (Key) {
    case VK_PRIOR: action = 7; break;
    case VK_NEXT: action = 6; break;
    case VK_END: action = 5; break;
    case VK_HOME: action = 4; break;
    case VK_LEFT: action = 0; break;
    case VK_UP: action = 2; break;
    case VK_RIGHT: action = 1; break;
    case VK_DOWN: action = 3; break;
    default: return;
  }
  // With multi-select enabled, Ctrl or Shift arrows add to the selection. keep_on_toggle_ keeps
  // images selected when the selection moves back over them.
  const bool adding = enable_multi_select_ && (Shift.Contains(ssCtrl) || Shift.Contains(ssShift));
  {
    const auto add = ScopedValue(add_mode_, adding ? true : add_mode_);
    const auto keep = ScopedValue(keep_on_toggle_, adding ? true : keep_on_toggle_);
    MoveSelection(action);
    ViewChange(0);
  }
  // Runs after the scoped options are restored.
  Relayout(false);
}

void TImagoMView::KeyUp(uint16_t& Key, TShiftState Shift) { TIEView::KeyUp(Key, Shift); }

// ------------------------------------------------------------ mouse

void TImagoMView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // double_click_ is set by WM_LBUTTONDBLCLK in WndProc. press_pending_ was already cleared by the
  // first release, so this press's MouseUp does nothing either.
  if (double_click_) {
    // The second press of a double click leaves the selection alone.
    double_click_ = false;
    return;
  }
  TIEView::MouseDown(Button, Shift, X, Y);
  const auto user = ScopedValue(user_action_, true);
  if (CanFocus() && !Focused()) SetFocus();
  press_point_ = TPoint{X, Y};
  // DragScroll and MouseUp work from this recorded press state.
  press_view_ = TPoint{view_x_, view_y_};
  press_index_ = ImageAtPos(X, Y);
  last_met_index_ = press_index_;
  dragged_selection_ = false;
  press_pending_ = true;
  selection_changed_ = false;
  // With iemoSelectOnMouseUp, selection waits for the release.
  if (Button != mbLeft || !mouse_interact_.Contains(mmiSelect) ||
      MultiSelectionOptions.Contains(iemoSelectOnMouseUp))
    return;
  if (Shift.Contains(ssShift)) {
    // shift_anchor_ does not move here, so successive Shift-clicks all extend from the same
    // anchor. ChangeSelection sets selection_changed_, so MouseUp will not select again.
    SelectRangeTo(shift_anchor_, X, Y);
    dragged_selection_ = true;
  } else if (IsMultiSelected(press_index_)) {
    // The selection stays until the release shows what the click meant.
    shift_anchor_ = press_index_;
  } else {
    shift_anchor_ = press_index_;
    SelectAtPos(X, Y, Shift);
  }
}

void TImagoMView::DragScroll(int32_t X, int32_t Y) {
  // The origin moves against the pointer. Example: press at y 100 with the view at 200, pointer at
  // y 40, gives 260. The sum is taken in 64 bits and then saturated.
  SetViewXY(SaturateInt32(static_cast<int64_t>(press_view_.x) + press_point_.x - X),
            SaturateInt32(static_cast<int64_t>(press_view_.y) + press_point_.y - Y));
  ViewChange(0);
}

void TImagoMView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TIEView::MouseMove(Shift, X, Y);
  const auto user = ScopedValue(user_action_, true);
  if (GetCaptureControl() != this || !press_pending_) return;
  if (mouse_interact_.Contains(mmiSelect) && enable_multi_select_) {
    const int32_t idx = ImageAtPos(X, Y);
    // The range from the pressed image is rebuilt each time the pointer enters another image, so
    // dragging back shrinks it.
    if (idx != -1 && idx != last_met_index_) {
      last_met_index_ = idx;
      SelectRangeTo(press_index_, X, Y);
      dragged_selection_ = true;
    }
  }
  if (mouse_interact_.Contains(mmiScroll)) DragScroll(X, Y);
}

void TImagoMView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TIEView::MouseUp(Button, Shift, X, Y);
  const auto user = ScopedValue(user_action_, true);
  if (!press_pending_) return;
  // Cleared before the early returns, so a press is handled once.
  press_pending_ = false;
  if (playing_ || Button != mbLeft) return;
  if (MultiSelectionOptions.Contains(iemoSelectOnMouseUp)) {
    if (mouse_interact_.Contains(mmiSelect) && !dragged_selection_) SelectAtPos(X, Y, Shift);
  } else if (!selection_changed_) {
    SelectAtPos(X, Y, Shift);
  }
  if (mouse_interact_.Contains(mmiScroll)) DragScroll(X, Y);
}

// ------------------------------------------------------------ scrolling

void TImagoMView::Scroll(int Bar, int32_t Code, int32_t Pos) {
  // Bar 0 is horizontal. scroll_params_ is stored vertical first, while scroll_scale_ is stored
  // horizontal first, hence the swapped index. A step of -1 means one cell pitch for a line and
  // one client extent for a page.
  const TIEScrollBarParams& params = Bar == 0 ? scroll_params_[1] : scroll_params_[0];
  const int64_t origin = Bar == 0 ? view_x_ : view_y_;
  const int64_t line = params.LineStep == -1 ? (Bar == 0 ? thumb_width_ + horiz_border_ : thumb_height_ + vert_border_)
                                             : params.LineStep;
  const int64_t page = params.PageStep == -1 ? (Bar == 0 ? ViewClientWidth() : ViewClientHeight()) : params.PageStep;
  int64_t target;
  if (!ScrollBarTarget(Code, Pos, origin, line, page, Bar == 0 ? MaxViewX() : MaxViewY(), scroll_scale_[Bar],
                       params.Tracking, target))
    target = origin;
  if (Bar == 0)
    SetViewX(SaturateInt32(target));
  else
    SetViewY(SaturateInt32(target));
  ViewChange(0);
}

void TImagoMView::WMMouseWheel(TMessage& Message) {
  TIEView::WMMouseWheel(Message);
  const auto user = ScopedValue(user_action_, true);
  Message.Result = 1;
  // Each wheel message moves one row pitch (for example 100 + 4 = 104 pixels), whatever the size
  // of the delta; a positive delta scrolls up.
  const int32_t step = thumb_height_ + vert_border_;
  const int64_t y = GET_WHEEL_DELTA_WPARAM(Message.WParam) > 0 ? static_cast<int64_t>(view_y_) - step
                                                                 : static_cast<int64_t>(view_y_) + step;
  SetViewY(SaturateInt32(y));
  ViewChange(0);
}

void TImagoMView::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_SIZE:
      TIEView::WndProc(Message);
      Relayout(false);
      return;
    case WM_ERASEBKGND:
      // Nothing is erased; the base handler is not called.
      Message.Result = 0;
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The selection frame is wider while the view has the focus.
      TIEView::WndProc(Message);
      Invalidate();
      return;
    case WM_TIMER:
      if (Message.WParam == kPlayTimer) {
        PlayStep();
        return;
      }
      TIEView::WndProc(Message);
      return;
    case CM_WANTSPECIALKEY:
      TIEView::WndProc(Message);
      // VK_PRIOR through VK_DOWN are the page, end, home and arrow keys, so KeyDown receives them.
      if (Message.WParam >= VK_PRIOR && Message.WParam <= VK_DOWN) Message.Result = 1;
      return;
    case WM_LBUTTONDBLCLK:
      double_click_ = true;
      TIEView::WndProc(Message);
      return;
    default:
      TIEView::WndProc(Message);
  }
}

// ------------------------------------------------------------ playback

void TImagoMView::SetPlaying(bool Value) {
  if (Value == playing_) return;
  if (Value) {
    // ChangeSelection refuses to work while playing, so the selection and mode are saved and
    // cleared first. Stopping restores both after PlayStep has killed the timer.
    remembered_display_mode_ = display_mode_;
    remembered_selected_ = selected_index_;
    ClearSelection();
  }
  playing_ = Value;
  PlayStep();
  if (!playing_) {
    SetDisplayMode(remembered_display_mode_);
    SelectImage(remembered_selected_);
  }
}

void TImagoMView::PlayStep() {
  // The guard stops re-entry through Update, UpdateWindow or the handlers. Killing the timer first
  // leaves at most one pending at a time.
  if (in_play_step_ || Destroying()) return;
  const auto guard = ScopedValue(in_play_step_, true);
  if (play_timer_) {
    if (HandleAllocated()) KillTimer(Handle(), kPlayTimer);
    play_timer_ = 0;
  }
  if (!playing_) return;
  if (display_mode_ != mdSingle) {
    display_mode_ = mdSingle;
    Update();
  }
  current_frame_ = std::min(current_frame_, ImageCount() - 1);
  // An empty list resets the frame and returns with no timer set.
  if (ImageCount() == 0) {
    current_frame_ = 0;
    return;
  }
  current_frame_ = std::max(current_frame_, 0);
  // The frame's delay must be kept before current_frame_ advances to the next one.
  const int32_t shown = current_frame_;
  // Shown at once: the timer measures how long it stays.
  if (HandleAllocated()) {
    // Paints now and validates the rect so no second paint follows.
    Invalidate();
    UpdateWindow(Handle());
    ValidateRect(Handle(), nullptr);
  }
  // After the last frame comes frame 0 (with 3 images, 2 goes to 0). Without LoopPlayback,
  // playing_ is cleared here, which skips SetPlaying's restore.
  if (current_frame_ == ImageCount() - 1) {
    current_frame_ = 0;
    CallBitmapChangeHandlers();
    if (!LoopPlayback) {
      playing_ = false;
      return;
    }
  } else {
    ++current_frame_;
  }
  // Outside any window nothing can be timed: the steps wait for one.
  if (!CanHaveWindow(this)) return;
  // At least 10 ms: a Delay of 0 waits 10.
  const int32_t delay = std::max(ImageDelay(shown), 10);
  play_timer_ = SetTimer(Handle(), kPlayTimer, static_cast<UINT>(delay));
}
