/*
 * A list of items laid out in columns, filled top to bottom and then left to right, that scrolls
 * sideways by whole columns from leftColumn_. TListItems owns the TListItem objects; each change
 * is reported through ItemChanged, which drops the cached column width and lays out again unless
 * BeginUpdate is in effect. Selection is a flag on each item, while the view keeps the focused
 * item and anchor_, the index where Shift ranges start. Mouse, keys and the scroll bar all end in
 * SetSelected, SelectRange, SetItemFocused or SetLeftColumn.
 */
#include "ui/TListView.h"

#include <algorithm>

#include "platform/Draw.h"
#include "ui/ControlPaint.h"
#include "platform/ScrollBar.h"
#include "platform/Text.h"

RTL_DEFINE_CLASS(TListItem, TPersistent,
                 Published("Caption", &TListItem::Caption, &TListItem::SetCaption),
                 Published("ImageIndex", &TListItem::ImageIndex, &TListItem::SetImageIndex))
RTL_DEFINE_CLASS(TListItems, TPersistent)
RTL_DEFINE_CLASS(TCustomListView, TCustomControl,
                 Published("ViewStyle", &TCustomListView::ViewStyle, &TCustomListView::SetViewStyle),
                 Published("MultiSelect", &TCustomListView::MultiSelect, &TCustomListView::SetMultiSelect),
                 Published("ReadOnly", &TCustomListView::ReadOnly, &TCustomListView::SetReadOnly),
                 Published("HideSelection", &TCustomListView::HideSelection,
                           &TCustomListView::SetHideSelection),
                 Published("BorderStyle", &TCustomListView::BorderStyle, &TCustomListView::SetBorderStyle),
                 Published("SmallImages", &TCustomListView::SmallImages, &TCustomListView::SetSmallImages),
                 Published("LargeImages", &TCustomListView::LargeImages, &TCustomListView::SetLargeImages),
                 Published("ItemIndex", &TCustomListView::ItemIndex, &TCustomListView::SetItemIndex))
RTL_DEFINE_CLASS(TListView, TCustomListView)

// ---- TListItem

TCustomListView* TListItem::ListView() const { return owner_->Owner(); }
// The index is found by a linear search and is -1 for an item that is not in the list.
int32_t TListItem::Index() const { return owner_->IndexOf(this); }

void TListItem::SetCaption(const std::string& v) {
  if (caption_ == v) return;
  caption_ = v;
  ListView()->ItemChanged(this, ctText);
}

void TListItem::SetImageIndex(int32_t v) {
  if (imageIndex_ == v) return;
  imageIndex_ = v;
  ListView()->ItemChanged(this, ctImage);
}

void TListItem::SetSelected(bool v) {
  if (selected_ == v) return;
  TCustomListView* lv = ListView();
  // Without MultiSelect, the other selected items are cleared first; each of them raises its own
  // SelectionChanged before this one does.
  if (v && !lv->MultiSelect())
    for (TListItem* o : owner_->items_)
      if (o != this && o->selected_) o->SetSelected(false);
  selected_ = v;
  lv->SelectionChanged(this);
}

bool TListItem::Focused() const { return ListView()->focused_ == this; }

void TListItem::SetFocused(bool v) {
  TCustomListView* lv = ListView();
  if (v) lv->SetItemFocused(this);
  else if (lv->focused_ == this) lv->SetItemFocused(nullptr);
}

void TListItem::MakeVisible(bool PartialOK) {
  TCustomListView* lv = ListView();
  int32_t rows = lv->RowsPerColumn();
  // For example, with 5 rows, item 12 is in column 2. With 2 columns visible and leftColumn_ at 0,
  // the view scrolls to column 1.
  int32_t col = Index() / rows;
  int32_t vis = std::max(1, lv->VisibleColumns(PartialOK));
  if (col < lv->leftColumn_) lv->SetLeftColumn(col);
  else if (col >= lv->leftColumn_ + vis) lv->SetLeftColumn(col - vis + 1);
}

TRect TListItem::DisplayRect() { return ListView()->ItemRect(Index()); }

void TListItem::Delete() { owner_->Delete(Index()); }

// ---- TListItems

TListItems::~TListItems() {
  for (TListItem* i : items_) i->Free();
}

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int32_t Index) {
  // An index out of range is clamped, so any index past the end appends.
  Index = std::clamp(Index, 0, Count());
  auto* item = new TListItem(this);
  items_.insert(items_.begin() + Index, item);
  owner_->ItemChanged(nullptr, ctText);
  return item;
}

void TListItems::Delete(int32_t Index) {
  if (Index < 0 || Index >= Count()) return;
  TListItem* item = items_[size_t(Index)];
  // ItemRemoved runs while the item is still in the list, because it needs its index; OnDeletion
  // runs before the item is freed.
  owner_->ItemRemoved(item);
  items_.erase(items_.begin() + Index);
  if (owner_->OnDeletion) owner_->OnDeletion(owner_, item);
  item->Free();
  owner_->ItemChanged(nullptr, ctText);
}

void TListItems::Clear() {
  BeginUpdate();
  while (Count() > 0) Delete(Count() - 1);
  EndUpdate();
}

int32_t TListItems::IndexOf(const TListItem* Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : int32_t(it - items_.begin());
}

void TListItems::BeginUpdate() { ++owner_->updateCount_; }
void TListItems::EndUpdate() {
  // Calls must be paired; the layout and repaint run only when the last EndUpdate brings the count
  // back to zero.
  if (--owner_->updateCount_ == 0) owner_->ItemChanged(nullptr, ctText);
}

// ---- TCustomListView

TCustomListView::TCustomListView(TComponent* AOwner)
    : TCustomControl(AOwner), items_(new TListItems(this)), imageLink_(new TChangeLink) {
  controlStyle_ = TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
  SetBounds(0, 0, 250, 150);
  SetTabStop(true);
  color_ = clWindow;
  // Any change in the small image list lays the items out again.
  imageLink_->OnChange = [this](TObject*) { ItemChanged(nullptr, ctImage); };
}

TCustomListView::~TCustomListView() {
  items_->Free();
  imageLink_->Free();
}

void TCustomListView::BeforeDestruction() {
  // The image lists and event handlers are let go first, so that nothing calls back into the view
  // while it is torn down; a fresh empty item list keeps items_ valid until the destructor frees
  // it.
  SetSmallImages(nullptr);
  SetLargeImages(nullptr);
  OnDeletion = nullptr;
  OnSelectItem = nullptr;
  OnChange = nullptr;
  focused_ = nullptr;
  items_->Free();
  items_ = new TListItems(this);
  TCustomControl::BeforeDestruction();
}

void TCustomListView::CreateParams(TCreateParams& Params) {
  TCustomControl::CreateParams(Params);
  Params.Style |= WS_HSCROLL;
}

void TCustomListView::CreateWnd() {
  TCustomControl::CreateWnd();
  Layout();
}

void TCustomListView::SetViewStyle(TViewStyle v) {
  viewStyle_ = v;
  ItemChanged(nullptr, ctText);
}

void TCustomListView::SetMultiSelect(bool v) {
  if (multiSelect_ == v) return;
  multiSelect_ = v;
  if (!v) {
    // Turning MultiSelect off keeps only the first selected item.
    TListItem* keep = Selected();
    for (int32_t i = 0; i < items_->Count(); ++i)
      if (items_->Item(i) != keep) items_->Item(i)->SetSelected(false);
  }
}

void TCustomListView::SetBorderStyle(TBorderStyle v) {
  borderStyle_ = v;
  Layout();
  Invalidate();
}

void TCustomListView::SetSmallImages(TCustomImageList* v) {
  if (smallImages_) {
    // The old list is unregistered before the new one is taken, so changes in a list no longer
    // used do not reach imageLink_.
    smallImages_->UnRegisterChanges(imageLink_);
    smallImages_->RemoveFreeNotification(this);
  }
  smallImages_ = v;
  if (v) {
    v->RegisterChanges(imageLink_);
    v->FreeNotification(this);
  }
  ItemChanged(nullptr, ctImage);
}

void TCustomListView::SetLargeImages(TCustomImageList* v) {
  // The large images are tracked only so the pointer can be cleared when they are freed; their
  // changes are not followed.
  if (largeImages_) largeImages_->RemoveFreeNotification(this);
  largeImages_ = v;
  if (v) v->FreeNotification(this);
}

void TCustomListView::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  if (AComponent == smallImages_) {
    smallImages_ = nullptr;
    ItemChanged(nullptr, ctImage);
  }
  if (AComponent == largeImages_) largeImages_ = nullptr;
}

void TCustomListView::ItemChanged(TListItem* Item, TItemChange Change) {
  // The cached width is dropped even during an update, so the next ColumnWidth measures again.
  // OnChange fires only for a change to a single item, not for a change to the whole list.
  columnWidth_ = 0;
  if (updateCount_ > 0) return;
  Layout();
  Invalidate();
  if (Item && OnChange) OnChange(this, Item, Change);
}

void TCustomListView::SelectionChanged(TListItem* Item) {
  Invalidate();
  if (OnSelectItem) OnSelectItem(this, Item, Item->selected_);
  if (OnChange) OnChange(this, Item, ctState);
}

void TCustomListView::ItemRemoved(TListItem* Item) {
  if (focused_ == Item) focused_ = nullptr;
  int32_t i = items_->IndexOf(Item);
  // The anchor keeps pointing at the same item. For example, with anchor 5, removing item 3 or
  // item 5 makes it 4, while an anchor of 0 stays 0.
  if (anchor_ >= i && anchor_ > 0) --anchor_;
  if (Item->selected_) {
    Item->selected_ = false;
    // The item is deselected without SelectionChanged, so no repaint or OnChange follows from it.
    if (OnSelectItem) OnSelectItem(this, Item, false);
  }
}

TListItem* TCustomListView::Selected() const { return GetNextSelected(nullptr); }

TListItem* TCustomListView::GetNextSelected(TListItem* Start) const {
  // A Start that is not in the list gives IndexOf -1, so the search begins at item 0.
  int32_t from = Start ? items_->IndexOf(Start) + 1 : 0;
  for (int32_t i = from; i < items_->Count(); ++i)
    if (items_->Item(i)->selected_) return items_->Item(i);
  return nullptr;
}

void TCustomListView::SetSelected(TListItem* v) {
  // Everything else is deselected before v is selected, and the selected item becomes the anchor
  // for later Shift ranges.
  for (int32_t i = 0; i < items_->Count(); ++i)
    if (items_->Item(i) != v) items_->Item(i)->SetSelected(false);
  if (v) {
    v->SetSelected(true);
    anchor_ = v->Index();
  }
}

int32_t TCustomListView::SelCount() const {
  int32_t n = 0;
  for (int32_t i = 0; i < items_->Count(); ++i) n += items_->Item(i)->selected_ ? 1 : 0;
  return n;
}

void TCustomListView::SetItemFocused(TListItem* v) {
  if (focused_ == v) return;
  focused_ = v;
  Invalidate();
}

int32_t TCustomListView::ItemIndex() const {
  TListItem* s = Selected();
  return s ? s->Index() : -1;
}

void TCustomListView::SetItemIndex(int32_t v) {
  TListItem* item = v >= 0 && v < items_->Count() ? items_->Item(v) : nullptr;
  SetSelected(item);
  if (item) SetItemFocused(item);
}

void TCustomListView::SelectAll() {
  if (!multiSelect_) return;
  for (int32_t i = 0; i < items_->Count(); ++i) items_->Item(i)->SetSelected(true);
}

void TCustomListView::ClearSelection() { SetSelected(nullptr); }

int32_t TCustomListView::ItemHeight() {
  MatchCanvasFont(Canvas(), Font());
  int32_t h = Canvas()->TextHeight("Ag");
  if (smallImages_) h = std::max(h, smallImages_->Height());
  // A row is as high as the text or the small image, whichever is taller, plus 2 pixels.
  return h + 2;
}

int32_t TCustomListView::ColumnWidth() {
  // The width is measured only when the cache is 0, and it is never below 14, so the divisions by
  // it elsewhere are safe.
  if (columnWidth_ == 0) {
    MatchCanvasFont(Canvas(), Font());
    int32_t w = 0;
    for (int32_t i = 0; i < items_->Count(); ++i)
      w = std::max(w, Canvas()->TextWidth(items_->Item(i)->caption_));
    columnWidth_ = w + (smallImages_ ? smallImages_->Width() + 2 : 0) + 14;
  }
  return columnWidth_;
}

// At least one row, even in a client area lower than an item.
int32_t TCustomListView::RowsPerColumn() { return std::max(1, ClientHeight() / ItemHeight()); }

int32_t TCustomListView::ColumnCount() {
  int32_t rows = RowsPerColumn();
  // Rounded up: for example, 11 items in 5 rows take 3 columns.
  return (items_->Count() + rows - 1) / rows;
}

int32_t TCustomListView::VisibleColumns(bool Partial) {
  int32_t w = ClientWidth(), cw = ColumnWidth();
  // For example, a 250-wide client with 100-wide columns counts 3 columns when partly visible ones
  // count, and 2 otherwise; the second count is never below 1.
  return Partial ? (w + cw - 1) / cw : std::max(1, w / cw);
}

TRect TCustomListView::ItemRect(int32_t Index) {
  if (Index < 0 || Index >= items_->Count()) return Rect(0, 0, 0, 0);
  int32_t rows = RowsPerColumn(), h = ItemHeight(), cw = ColumnWidth();
  int32_t col = Index / rows, row = Index % rows;
  // Columns left of leftColumn_ get a negative x.
  return Bounds((col - leftColumn_) * cw, row * h, cw, h);
}

TListItem* TCustomListView::GetItemAt(int32_t X, int32_t Y) {
  if (X < 0 || Y < 0) return nullptr;
  int32_t rows = RowsPerColumn(), h = ItemHeight(), cw = ColumnWidth();
  int32_t row = Y / h;
  if (row >= rows) return nullptr;
  // For example, 5 rows, leftColumn_ 2, X 150 and a column width of 100 give column 3, so Y in row
  // 1 is item 3 * 5 + 1 = 16.
  int32_t i = (leftColumn_ + X / cw) * rows + row;
  if (i >= items_->Count()) return nullptr;
  // Only the image and the text count, not the free room after them.
  TRect r = ItemRect(i);
  MatchCanvasFont(Canvas(), Font());
  // Room for the image, the text, and the 6 pixels of padding that Paint puts around the text.
  int32_t used = (smallImages_ ? smallImages_->Width() + 2 : 0) + Canvas()->TextWidth(items_->Item(i)->caption_) + 6;
  return X < r.Left + used ? items_->Item(i) : nullptr;
}

TListItem* TCustomListView::TopItem() {
  int32_t i = leftColumn_ * RowsPerColumn();
  return i < items_->Count() ? items_->Item(i) : nullptr;
}

void TCustomListView::Layout() {
  if (!HandleAllocated()) return;
  // Twice: the bar, appearing or going, changes the rows per column.
  for (int pass = 0; pass < 2; ++pass) {
    int32_t cols = ColumnCount(), vis = VisibleColumns(false);
    // leftColumn_ is kept where the last full page of columns still fills the view.
    leftColumn_ = std::clamp(leftColumn_, 0, std::max(0, cols - vis));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = std::max(0, cols - 1);
    // When every column fits, the page is made larger than the range, which makes the bar go away.
    si.nPage = UINT(cols > vis ? vis : cols + 1);
    si.nPos = leftColumn_;
    FlatSB_SetScrollInfo(Handle(), SB_HORZ, &si, true);
  }
}

void TCustomListView::SetLeftColumn(int32_t v) {
  // Values beyond either end are clamped, so the callers can pass any number, ColumnCount
  // included.
  v = std::clamp(v, 0, std::max(0, ColumnCount() - VisibleColumns(false)));
  if (v == leftColumn_) return;
  leftColumn_ = v;
  if (HandleAllocated()) FlatSB_SetScrollPos(Handle(), SB_HORZ, v, true);
  Invalidate();
}

void TCustomListView::Scroll(int32_t DX, int32_t DY) {
  int32_t cw = std::max(1, ColumnWidth());
  // DX in pixels becomes whole columns, truncated toward zero, so a move of less than a column
  // does nothing.
  SetLeftColumn(leftColumn_ + DX / cw);
}

void TCustomListView::SelectRange(int32_t From, int32_t To) {
  if (From > To) std::swap(From, To);
  // Items outside the range are deselected, so a new Shift range replaces the old one.
  for (int32_t i = 0; i < items_->Count(); ++i) items_->Item(i)->SetSelected(i >= From && i <= To);
}

void TCustomListView::MoveFocus(int32_t Index, TShiftState Shift) {
  if (items_->Count() == 0) return;
  // The index is clamped, so the key handlers can pass indexes past either end.
  Index = std::clamp(Index, 0, items_->Count() - 1);
  TListItem* item = items_->Item(Index);
  if (multiSelect_ && Shift.Contains(ssShift) && anchor_ >= 0) {
    SelectRange(anchor_, Index);
  } else if (multiSelect_ && Shift.Contains(ssCtrl)) {
    // Ctrl moves the focus alone; the space bar then selects.
  } else {
    SetSelected(item);
  }
  SetItemFocused(item);
  item->MakeVisible(false);
}

void TCustomListView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (CanFocus() && !Focused()) SetFocus();
  TListItem* item = GetItemAt(X, Y);
  if (Button == mbLeft) {
    if (!item) {
      // A click on empty room clears the selection unless Ctrl or Shift is held.
      if (!Shift.Contains(ssCtrl) && !Shift.Contains(ssShift)) ClearSelection();
    } else if (multiSelect_ && Shift.Contains(ssCtrl)) {
      item->SetSelected(!item->Selected());
      // A Ctrl click toggles the item and moves the anchor there, so that a later Shift click
      // ranges from it.
      anchor_ = item->Index();
      SetItemFocused(item);
    } else if (multiSelect_ && Shift.Contains(ssShift) && anchor_ >= 0) {
      SelectRange(anchor_, item->Index());
      SetItemFocused(item);
    } else {
      SetSelected(item);
      SetItemFocused(item);
    }
    if (item) item->MakeVisible(false);
  } else if (Button == mbRight && item && !item->Selected()) {
    SetSelected(item);
    SetItemFocused(item);
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomListView::KeyDown(uint16_t& Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  // A key handler that zeroed Key takes the key from the list.
  if (Key == 0) return;
  int32_t cur = focused_ ? focused_->Index() : -1;
  int32_t rows = RowsPerColumn();
  int32_t n = items_->Count();
  switch (Key) {
    case VK_UP: MoveFocus(cur < 0 ? 0 : cur - 1, Shift); break;
    case VK_DOWN: MoveFocus(cur < 0 ? 0 : cur + 1, Shift); break;
    // Left from the first column and Right from the last move to the same row or the last item:
    // with 12 items in 5 rows, Right from item 9 goes to 11.
    case VK_LEFT: MoveFocus(cur < 0 ? 0 : (cur - rows >= 0 ? cur - rows : cur), Shift); break;
    case VK_RIGHT: MoveFocus(cur < 0 ? 0 : (cur + rows < n ? cur + rows : n - 1), Shift); break;
    case VK_HOME: MoveFocus(0, Shift); break;
    case VK_END: MoveFocus(n - 1, Shift); break;
    // A page is the visible columns less one, and never less than one column; MoveFocus clamps the
    // result.
    case VK_PRIOR: MoveFocus(cur - rows * std::max(1, VisibleColumns(false) - 1) , Shift); break;
    case VK_NEXT: MoveFocus(cur + rows * std::max(1, VisibleColumns(false) - 1), Shift); break;
    case VK_SPACE:
      if (focused_) {
        if (multiSelect_ && Shift.Contains(ssCtrl)) focused_->SetSelected(!focused_->Selected());
        else focused_->SetSelected(true);
        anchor_ = focused_->Index();
      }
      break;
    case VK_RETURN:
      if (Selected()) DblClick();
      break;
    default:
      if (Key == 'A' && Shift.Contains(ssCtrl)) {
        SelectAll();
        break;
      }
      // Other keys keep Key, so they can still be used elsewhere.
      return;
  }
  // Without Shift, the anchor follows the focus; Space sets it itself, and Return leaves it alone.
  if (!Shift.Contains(ssShift) && focused_ && Key != VK_SPACE && Key != VK_RETURN) anchor_ = focused_->Index();
  Key = 0;
}

bool TCustomListView::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, TPoint MousePos) {
  if (TCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  // Each 120 units of the wheel moves one column; turning it away from the user moves left, and
  // smaller deltas truncate to no move.
  SetLeftColumn(leftColumn_ - WheelDelta / 120);
  return true;
}

// The second press of a double click first does what a press does (focus,
// the entry under the pointer selected), as the system's list does, and only
// then is the double click told. What its handler does is the last word: a
// file opened gives the focus to its view, a folder entered shows its
// listing without a selection, and the press does not take either back.
void TCustomListView::WMLButtonDblClk(TMessage& Message) {
  const bool clickEvents = controlStyle_.Contains(csClickEvents);
  // While the base handler runs, the flag is off, and the double click is raised here afterwards;
  // if the flag was already off, no double click is raised.
  controlStyle_.Exclude(csClickEvents);  // the press alone
  try {
    TCustomControl::WMLButtonDblClk(Message);
  } catch (...) {
    if (clickEvents) controlStyle_.Include(csClickEvents);
    throw;
  }
  if (!clickEvents) return;
  controlStyle_.Include(csClickEvents);
  DblClick();
}

void TCustomListView::Dispatch(TMessage& Message) {
  switch (Message.Msg) {
    case WM_GETDLGCODE:
      // The list takes the arrow keys and characters itself, so the dialog does not use them to
      // move the focus.
      Message.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
      return;
    case WM_HSCROLL: {
      int32_t vis = VisibleColumns(false);
      switch (LOWORD(Message.WParam)) {
        case SB_LINELEFT: SetLeftColumn(leftColumn_ - 1); break;
        case SB_LINERIGHT: SetLeftColumn(leftColumn_ + 1); break;
        case SB_PAGELEFT: SetLeftColumn(leftColumn_ - vis); break;
        case SB_PAGERIGHT: SetLeftColumn(leftColumn_ + vis); break;
        case SB_LEFT: SetLeftColumn(0); break;
        case SB_RIGHT: SetLeftColumn(ColumnCount()); break;
        case SB_THUMBTRACK:
        // The 16-bit thumb position is read as signed and then clamped by SetLeftColumn.
        case SB_THUMBPOSITION: SetLeftColumn(int16_t(HIWORD(Message.WParam))); break;
      }
      return;
    }
    case WM_SIZE:
      TCustomControl::Dispatch(Message);
      Layout();
      Invalidate();
      return;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case CM_FONTCHANGED:
      // The highlight colours depend on the focus, so these messages repaint; a font change also
      // needs the column width measured again.
      columnWidth_ = 0;
      Invalidate();
      break;
  }
  TCustomControl::Dispatch(Message);
}

void TCustomListView::Paint() {
  TRect r = ClientRect();
  HDC dc = OpenPaint(Canvas(), Font(), Color(), r);
  int32_t rows = RowsPerColumn();
  int32_t first = leftColumn_ * rows;
  // Only the columns that are at least partly visible are drawn.
  int32_t last = std::min(items_->Count(), first + rows * VisibleColumns(true));
  int32_t iw = smallImages_ ? smallImages_->Width() + 2 : 0;
  // A list without focus shows its selection only when HideSelection is off, and then in the
  // button-face colour.
  bool showSel = Focused() || !hideSelection_;
  // The focus shows on the focused item; while none is (the list was
  // reached with Tab before anything was chosen) it shows on the first one,
  // where the arrow keys start.
  const TListItem* marked = focused_ ? focused_ : (items_->Count() > 0 ? items_->Item(0) : nullptr);
  for (int32_t i = first; i < last; ++i) {
    TListItem* item = items_->Item(i);
    TRect ir = ItemRect(i);
    if (smallImages_ && item->imageIndex_ >= 0 && item->imageIndex_ < smallImages_->Count())
      smallImages_->Draw(Canvas(), ir.Left + 2, ir.Top + (ir.Height() - smallImages_->Height()) / 2,
                         item->imageIndex_, Enabled());
    // The highlight covers only the image offset and the text plus 4 pixels, not the whole column.
    TRect tr = Rect(ir.Left + 2 + iw, ir.Top, ir.Left + 2 + iw + Canvas()->TextWidth(item->caption_) + 4,
                    ir.Bottom);
    if (item->selected_ && showSel) {
      Canvas()->Brush()->SetColor(Focused() ? clHighlight : clBtnFace);
      Canvas()->FillRect(tr);
      SetTextColor(dc, ColorToRGB(Focused() ? clHighlightText : Font()->Color()));
    } else {
      SetTextColor(dc, ColorToRGB(Enabled() ? Font()->Color() : clGrayText));
    }
    TRect tt = tr;
    tt.Left += 2;
    // Filling a highlight makes the canvas paint text backgrounds again.
    SetBkMode(dc, TRANSPARENT);
    DrawText(dc, item->caption_, &tt, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (item == marked && Focused()) DrawFocusRect(dc, &tr);
  }
  // An empty list shows the focus around its inside.
  if (!marked && Focused()) {
    TRect f = r;
    InflateRect(&f, -1, -1);
    DrawFocusRect(dc, &f);
  }
}
