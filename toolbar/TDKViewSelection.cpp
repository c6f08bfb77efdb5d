// Selection, hot-tracking, view timers, popup scrolling, accelerator
// underlines and the keys of a chain of views.
#include <algorithm>
#include <climits>

#include "platform/Input.h"
#include "platform/Locale.h"
#include "rtl/StrUtils.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TDKAccessibility.h"
#include "toolbar/TDKCustomItem.h"
#include "toolbar/TDKItemViewer.h"
#include "toolbar/TDKPopupWindow.h"
#include "toolbar/TDKView.h"
#include "ui/TControl.h"

namespace {

// The control under a screen point, disabled ones included.
HWND WindowUnder(TPoint P) { return WindowFromPoint(P); }

// GetMessagePos packs x in the low word and y in the high word; the int16_t casts keep positions
// left of or above the primary monitor negative, so 0xFFF6000A gives x 10 and y -10.
TPoint CurrentMessagePos() {
  DWORD pos = GetMessagePos();
  return TPoint{int16_t(pos & 0xFFFF), int16_t(pos >> 16)};
}

// Case folding of one character, as the locale-aware text routines fold it.
uint32_t FoldCase(uint32_t c) { return uint32_t(AnsiLowerChar(char32_t(c))); }

}  // namespace

// ---- Timers

void TDKView::ArmTimer(TDKViewTimer Kind, UINT Interval) {
  // Disarming first restarts a running timer. Only a popup window with a handle gets one, and bit
  // Kind of armedTimers_ records it.
  DisarmTimer(Kind);
  if (!IsPopupWindowWithHandle()) return;
  SetTimer(window_->Handle(), kViewTimerIdBase + Kind, Interval);
  armedTimers_ |= uint8_t(1u << Kind);
}

void TDKView::DisarmTimer(TDKViewTimer Kind) {
  // Kinds above 7 have no bit in the 8-bit mask, and a kind that is not armed is left alone.
  if (unsigned(Kind) > 7 || !(armedTimers_ & (1u << Kind))) return;
  if (!IsPopupWindowWithHandle()) return;
  KillTimer(window_->Handle(), kViewTimerIdBase + Kind);
  armedTimers_ &= uint8_t(~(1u << Kind));
}

void TDKView::DisarmAllTimers() {
  for (int k = vtmOpenPopup; k <= vtmScrollDown; ++k) DisarmTimer(TDKViewTimer(k));
}

// The popup kinds fire once, because OpenSelectedPopup and ClosePopups disarm them; the scroll
// kinds move one item per tick until scrolling hides their arrow.
void TDKView::HandleViewTimer(TDKViewTimer Kind) {
  switch (Kind) {
    case vtmOpenPopup:
      ClosePopups();
      OpenSelectedPopup(false);
      break;
    case vtmClosePopup:
      ClosePopups();
      break;
    case vtmScrollUp:
      if (showUpArrow_)
        ScrollByItem(false);
      else
        DisarmTimer(vtmScrollUp);
      break;
    case vtmScrollDown:
      if (showDownArrow_)
        ScrollByItem(true);
      else
        DisarmTimer(vtmScrollDown);
      break;
  }
}

// ---- Popups of the selection

bool TDKView::OpenSelectedPopup(bool SelectFirst) {
  // Cancelling both delayed timers keeps a pending hover open or close from firing later. A popup
  // opens only for an enabled submenu item that is not already open; the result tells whether a
  // child view is open afterwards.
  DisarmTimer(vtmClosePopup);
  DisarmTimer(vtmOpenPopup);
  if (selected_ != openViewer_) {
    ClosePopups();
    if (selected_ && selected_->Item()->Enabled() && selected_->Item()->HasStyle(dksfSubmenu))
      selected_->Item()->OpenPopupWindow(this, selected_, paLeft, TPoint{0, 0}, false, SelectFirst, !isToolbar_);
  }
  return openViewerView_ != nullptr;
}

void TDKView::ClosePopups() {
  // Closes the deepest popup first. The fields are cleared before the window is freed, so nothing
  // reached while freeing finds a popup still recorded as open.
  if (openViewerView_) openViewerView_->ClosePopups();
  DisarmTimer(vtmClosePopup);
  TDKPopupWindow* w = openViewerWindow_;
  openViewer_ = nullptr;
  openViewerView_ = nullptr;
  openViewerWindow_ = nullptr;
  if (w) {
    w->RemoveFreeNotification(this);
    FreePopupWindow(w);
  }
}

void TDKView::ClosePopupsAndLeaveDropDown() {
  if (isToolbar_) SetState(vstDropDownMode, false);
  ClosePopups();
}

// ---- Selection

void TDKView::ReleaseMouseCapture() {
  // INT32_MIN makes the next real cursor position compare as changed.
  if (!capture_) return;
  capture_ = false;
  LastCursorPos.X = INT32_MIN;
  if (selected_) selected_->CaptureReleased();
}

void TDKView::AnnounceFocus() {
  // The child id is the 1-based place among viewers that count for accessibility: with A (counts),
  // B (does not) and C selected, child ends at 2. Otherwise the question goes up the parent chain,
  // and the top view announces its client area with 0.
  if (!HasState(vstMenuMode) || !TopView()->HasState(vstMenuMode)) return;
  if (!window_ || !window_->HandleAllocated() || !IsWindowVisible(window_->Handle())) return;
  if (selected_ && selected_->CountsForAccessibility()) {
    int32_t child = 1;
    for (TDKItemViewer* v : ViewerList()) {
      if (v == selected_) break;
      if (v->CountsForAccessibility()) ++child;
    }
    RaiseAccessibilityEvent(EVENT_OBJECT_FOCUS, window_->Handle(), OBJID_CLIENT, child);
  } else if (parentView_) {
    parentView_->AnnounceFocus();
  } else {
    RaiseAccessibilityEvent(EVENT_OBJECT_FOCUS, window_->Handle(), OBJID_CLIENT, 0);
  }
}

// With the same viewer only the hover state and its repaint change; a new viewer also moves
// popups, capture, repaint and accessibility along with it.
void TDKView::ChangeSelection(TDKItemViewer* Viewer, bool ViaMouse) {
  TDKItemViewer* old = selected_;
  const bool changed = Viewer != old;
  if (changed) {
    // Entering a submenu marks the parent's popup owner as selected again and cancels the parent's
    // pending timers.
    if (Viewer && parentView_ && parentView_->openViewer_ && parentView_->openViewer_ != parentView_->selected_) {
      parentView_->SetSelected(parentView_->openViewer_);
      parentView_->DisarmTimer(vtmClosePopup);
      parentView_->DisarmTimer(vtmOpenPopup);
    }
    // Keyboard moves and toolbars close a popup at once unless the new viewer owns it; mouse moves
    // in a popup only arm the delayed close, so the cursor can cross other items on its way into
    // the submenu.
    if (HasState(vstMenuMode)) {
      if (isToolbar_ || !ViaMouse) {
        DisarmTimer(vtmClosePopup);
        if (Viewer != openViewer_) ClosePopups();
      } else if (openViewerView_ && !TimerArmed(vtmClosePopup)) {
        ArmTimer(vtmClosePopup, UINT(QueryMenuPopupDelay()));
      }
    }
    ReleaseMouseCapture();
    if (old) old->SelectionLeft();
    selected_ = Viewer;
    selectedViaMouse_ = ViaMouse;
  }
  // Hover needs the current message's cursor position on this window over the viewer and, under
  // capture, inside its button part.
  bool mouseOver = false;
  if (Viewer && window_ && window_->HandleAllocated()) {
    TPoint p = CurrentMessagePos();
    if (WindowUnder(p) == window_->Handle()) {
      TPoint c = window_->ScreenToClient(p);
      if (ViewerAtPoint(c) == Viewer) {
        mouseOver = true;
        TPoint vp = Viewer->ScreenToViewer(p);
        if (capture_ && !Viewer->PointInButtonPart(vp.X, vp.Y)) mouseOver = false;
      }
    }
  }
  if (!changed) {
    if (mouseOver != mouseOverSelected_) {
      mouseOverSelected_ = mouseOver;
      if (capture_ && Viewer && Viewer->Item()->HasStyle(dksfRedrawOnHover)) InvalidateViewerRect(Viewer);
    }
    return;
  }
  mouseOverSelected_ = mouseOver;
  if (old && old->Item()->HasStyle(dksfRedrawOnSelect)) InvalidateViewerRect(old);
  if (Viewer) {
    if (Viewer->Item()->HasStyle(dksfRedrawOnSelect)) InvalidateViewerRect(Viewer);
    Viewer->SelectionEntered(old);
  }
  AnnounceFocus();
  if (!HasState(vstMenuMode)) return;
  // Popups open submenus only after the menu delay on mouse hover. On a toolbar, drop-down mode
  // opens the popup at once, selecting its first item when reached by keyboard, except when a
  // keyboard move lands on a dksfNoAutoOpen item.
  if (isPopup_) {
    DisarmTimer(vtmOpenPopup);
    if (ViaMouse && Viewer && Viewer->Item()->HasStyle(dksfSubmenu))
      ArmTimer(vtmOpenPopup, UINT(QueryMenuPopupDelay()));
  } else if (Viewer) {
    if (ViaMouse && parentView_) SetState(vstDropDownMode, true);
    if (HasState(vstDropDownMode) && !(!ViaMouse && Viewer->Item()->HasStyle(dksfNoAutoOpen)))
      OpenSelectedPopup(!ViaMouse);
  }
}

// firstVisited marks a full lap: with n = 3, From null and nothing selectable, it tries 0, 1, 2,
// then 0 again and returns nullptr. When From is the only selectable viewer, it is returned
// itself.
TDKItemViewer* TDKView::NextSelectableViewer(TDKItemViewer* From, bool Forward) {
  EnsureLayout();
  const int32_t n = ViewerCount();
  if (n == 0) return nullptr;
  int32_t start = ViewerIndex(From);
  int32_t i = start;
  int32_t firstVisited = -2;
  for (;;) {
    i = Forward ? i + 1 : i - 1;
    // The arrows wrap around the ends, as the user expects of a menu; the
    // first index seen ends the search when nothing is selectable. (No
    // viewer, index -1, starts before the first or after the last.)
    if (i >= n) i = 0;
    if (i < 0) i = n - 1;
    if (i == firstVisited) return nullptr;
    if (firstVisited == -2) firstVisited = i;
    TDKItemViewer* v = viewers_[size_t(i)].get();
    if ((v->Shown || v->Clipped) && v->Item()->Visible() && v->Item()->HasStyle(dksfSelectable)) return v;
  }
}

// If every selectable item has dksfNoSelectFirst, the walk wraps back and returns the first one.
TDKItemViewer* TDKView::FirstViewerForSelection() {
  TDKItemViewer* first = NextSelectableViewer(nullptr, true);
  TDKItemViewer* v = first;
  while (v && v->Item()->HasStyle(dksfNoSelectFirst)) {
    v = NextSelectableViewer(v, true);
    if (v == first) return first;
  }
  return v;
}

void TDKView::SelectNeighbour(bool Forward) {
  SetSelected(NextSelectableViewer(selected_, Forward));
  ScrollSelectionIntoView();
}

// When no popup opens, a selectable item is activated; no selection, a disabled item or an
// unselectable one leaves the menu.
void TDKView::ActivateSelected(bool GivePriority) {
  if (selected_ && selected_->Item()->Enabled()) {
    TDKCustomItem* item = selected_->Item();
    if (!item->HasStyle(dksfSplit) && item->HasStyle(dksfSubmenu) && OpenSelectedPopup(true)) return;
    if (item->HasStyle(dksfSelectable)) {
      selected_->Activate(GivePriority);
      return;
    }
  }
  LeaveMenu();
}

// In menu mode the selection survives a cursor outside a toolbar; popups drop it there unless it
// is a submenu item whose popup is open. A capture pins it.
void TDKView::TrackMouse(const TPoint* ScreenPoint, bool AllowNewSelection) {
  EnsureLayout();
  TDKItemViewer* candidate = HasState(vstMenuMode) ? selected_ : nullptr;
  bool wasInside = HasState(vstMouseInside);
  if (ScreenPoint && window_ && window_->HandleAllocated() && WindowUnder(*ScreenPoint) == window_->Handle()) {
    SetState(vstMouseInside, true);
    if (isPopup_) candidate = nullptr;
    if (AllowNewSelection || selected_) {
      if (TDKItemViewer* v = ViewerAtPoint(window_->ScreenToClient(*ScreenPoint))) candidate = v;
    }
  } else {
    SetState(vstMouseInside, false);
  }
  if (capture_) candidate = selected_;
  if (isPopup_ && wasInside && !HasState(vstMouseInside) && !capture_) {
    if (!(openViewerView_ && candidate && candidate->Item()->HasStyle(dksfSubmenu))) candidate = nullptr;
  }
  ChangeSelection(candidate, true);
  // Hovering an arrow band runs that band's scroll timer every 100 ms and stops the other one.
  if (HasState(vstMenuMode) && HasState(vstMouseInside) && ScreenPoint) {
    TPoint c = window_->ScreenToClient(*ScreenPoint);
    TRect client = window_->ClientRect();
    if (PtInRect(&client, c)) {
      if (showUpArrow_ && c.Y < kScrollArrowBand) {
        DisarmTimer(vtmScrollDown);
        if (!TimerArmed(vtmScrollUp)) ArmTimer(vtmScrollUp, 100);
      } else if (showDownArrow_ && c.Y >= client.Bottom - kScrollArrowBand) {
        DisarmTimer(vtmScrollUp);
        if (!TimerArmed(vtmScrollDown)) ArmTimer(vtmScrollDown, 100);
      } else {
        DisarmTimer(vtmScrollUp);
        DisarmTimer(vtmScrollDown);
      }
    }
  }
}

// Down takes the smallest bottom among clipped non-separators reaching the lower band:
// heightLimit_ 200, band 10 and bottoms 195 and 230 give best 195 and scrollOffset_ +5. Up adds
// the largest top minus the band, so a top of 3 gives -7.
void TDKView::ScrollByItem(bool Down) {
  EnsureLayout();
  if (Down) {
    bool found = false;
    int32_t best = INT32_MAX;
    for (TDKItemViewer* v : ViewerList())
      if (v->Clipped && !v->IsSeparatorViewer() && v->BoundsRect.Bottom > heightLimit_ - kScrollArrowBand) {
        best = std::min(best, v->BoundsRect.Bottom);
        found = true;
      }
    if (!found) return;
    scrollOffset_ += best + kScrollArrowBand - heightLimit_;
  } else {
    bool found = false;
    int32_t best = INT32_MIN;
    for (TDKItemViewer* v : ViewerList())
      if (v->Clipped && !v->IsSeparatorViewer() && v->BoundsRect.Top < kScrollArrowBand) {
        best = std::max(best, v->BoundsRect.Top);
        found = true;
      }
    if (!found) return;
    scrollOffset_ += best - kScrollArrowBand;
  }
  Relayout();
}

// A top inside the upper band lowers scrollOffset_ by band minus top (top 4, band 10: -6);
// heightLimit_ 200, bottom 215 and band 10 raise it by 25.
void TDKView::ScrollSelectionIntoView() {
  EnsureLayout();
  if (!selected_ || !selected_->Clipped) return;
  if (selected_->BoundsRect.Top < kScrollArrowBand)
    scrollOffset_ -= kScrollArrowBand - selected_->BoundsRect.Top;
  else if (selected_->BoundsRect.Bottom > heightLimit_ - kScrollArrowBand)
    scrollOffset_ -= heightLimit_ - selected_->BoundsRect.Bottom - kScrollArrowBand;
  Relayout();
}

// When hiding is asked for and vsyHideAccels is set, the system keyboard-cue setting decides; only
// a change repaints the viewers that have an accelerator.
void TDKView::ShowAccelerators(bool Show) {
  bool shown = (!Show && (style_ & vsyHideAccels)) ? KeyboardCuesShown() : true;
  if (shown == HasState(vstAccelsShown)) return;
  SetState(vstAccelsShown, shown);
  if (window_ && window_->HandleAllocated() && IsWindowVisible(window_->Handle()))
    for (TDKItemViewer* v : ViewerList())
      if (v->ShowsCaption() && AcceleratorCharOf(v->CaptionBeforeTab()) != 0) InvalidateViewerRect(v);
}

// Enabled items come first, then disabled ones unless EnabledOnly; in each pass explicit
// accelerators are tried before first letters, and a space never matches a first letter. An
// accelerator match is Unique only if the next match wraps back to itself: "&Open" and "&Options"
// with key o give "&Open" with Unique false.
TDKItemViewer* TDKView::FindViewerForKey(TDKItemViewer* From, uint32_t Key, bool& Unique, bool EnabledOnly) {
  Unique = false;
  EnsureLayout();
  const int32_t n = ViewerCount();
  if (n == 0) return nullptr;
  const uint32_t key = FoldCase(Key);
  auto firstChar = [](const std::string& s) -> uint32_t { return FirstCodePoint(s); };
  for (int pass = 0; pass < (EnabledOnly ? 1 : 2); ++pass) {
    const bool wantEnabled = pass == 0;
    for (int kind = 0; kind < 2; ++kind) {
      auto matches = [&](TDKItemViewer* v) {
        TDKCustomItem* it = v->Item();
        if (!(v->Shown || v->Clipped) || !it->HasStyle(dksfSelectable) || !it->Visible() ||
            it->Enabled() != wantEnabled || !v->ShowsCaption())
          return false;
        std::string cap = v->CaptionBeforeTab();
        uint32_t accel = AcceleratorCharOf(cap);
        if (kind == 0) return accel != 0 && FoldCase(accel) == key;
        return accel == 0 && Key != ' ' && FoldCase(firstChar(cap)) == key;
      };
      int32_t start = ViewerIndex(From);
      for (int32_t step = 1; step <= n; ++step) {
        // The extra + n keeps the index non-negative when From has index -1.
        TDKItemViewer* v = viewers_[size_t(((start + step) % n + n) % n)].get();
        if (!matches(v)) continue;
        if (kind == 1) {
          Unique = true;
        } else {
          int32_t at = ViewerIndex(v);
          for (int32_t s = 1; s <= n; ++s) {
            TDKItemViewer* w = viewers_[size_t((at + s) % n)].get();
            if (matches(w)) {
              Unique = w == v;
              break;
            }
          }
        }
        return v;
      }
    }
  }
  return nullptr;
}

// ---- Keys

void TDKView::HandleKeyDown(uint16_t& Key, TShiftState Shift) {
  // Handled keys end by clearing Key; other keys return with it unchanged.
  TDKView* T = NearestToolbarView();
  const bool tVertical = T && T->orientation_ == vorVertical;
  auto openFirst = [&]() { return OpenSelectedPopup(true); };
  switch (Key) {
    case VK_TAB:
      SelectNeighbour(!Shift.Contains(ssShift));
      break;
    case VK_RETURN:
      ActivateSelected(true);
      break;
    case VK_ESCAPE:
      if (isPopup_ && parentView_) {
        parentView_->ClosePopupsAndLeaveDropDown();
      } else {
        LeaveMenu();
      }
      break;
    case VK_MENU:
    case VK_F10:
      LeaveMenu();
      break;
    case VK_HOME:
    case VK_END:
      SetSelected(Key == VK_HOME ? NextSelectableViewer(nullptr, true) : NextSelectableViewer(nullptr, false));
      ScrollSelectionIntoView();
      break;
    case VK_LEFT:
    case VK_RIGHT:
      // Left closes this popup when there is no horizontal toolbar, moves a horizontal toolbar,
      // and from deeper popups closes back to the parent. Right tries the submenu first, then
      // moves a horizontal toolbar on.
      if (this == T && tVertical) {
        openFirst();
      } else if (Key == VK_LEFT) {
        if (!T || tVertical) {
          if (parentView_) parentView_->ClosePopupsAndLeaveDropDown();
        } else if (this == T) {
          SelectNeighbour(false);
        } else if (parentView_ == T) {
          T->SelectNeighbour(false);
        } else if (parentView_) {
          parentView_->ClosePopups();
        }
      } else {
        if ((this == T || !openFirst()) && T && !tVertical) T->SelectNeighbour(true);
      }
      break;
    case VK_UP:
    case VK_DOWN:
      // On a horizontal toolbar, Up and Down open the selected popup with its first item chosen.
      if (this != T || tVertical)
        SelectNeighbour(Key == VK_DOWN);
      else
        openFirst();
      break;
    case VK_F1: {
      // The first selected item up the chain with a non-zero help context wins.
      for (TDKView* v = this; v; v = v->parentView_)
        if (v->selected_ && v->selected_->Item()->HelpContext() != 0) {
          LeaveMenuWithHelp(v->selected_->Item()->HelpContext());
          break;
        }
      break;
    }
    default:
      return;
  }
  Key = 0;
}
