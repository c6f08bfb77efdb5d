/*
 * Keeps a tree of menu and toolbar items, where each item owns its children and tells registered
 * listeners of inserts, deletes, moves and property changes. Options resolve from the item's own,
 * its mask and its parent's. An item can show another item's children through a link; the linked
 * item keeps a list of its linkers, and notices reaching an embedded group are relayed upward
 * through its parent and its linkers' parents. Image lists and actions are followed through change
 * links and free notifications. Shortcut search follows links with a depth bound and a path check.
 */
#include "toolbar/TDKCustomItem.h"

#include <algorithm>

#include "toolbar/DKCommon.h"
#include "ui/TApplication.h"
#include "ui/TForm.h"
#include "ui/TImageList.h"

RTL_DEFINE_CLASS(TDKCustomItem, TComponent)
RTL_DEFINE_CLASS(TDKRootItem, TDKCustomItem)
RTL_DEFINE_CLASS(TDKSeparatorItem, TDKCustomItem)
RTL_DEFINE_CLASS(TDKControlItem, TDKCustomItem)

// Follows an image list's changes for one of the item's two lists.
class TDKImageChangeLink : public TChangeLink {
 public:
  TDKImageChangeLink(TDKCustomItem* Item) : item_(Item) {
    // The lambda carries this link, so the item can tell which of its two lists changed.
    OnChange = [this](TObject*) { item_->ImageListChanged(this); };
  }
  // Image size seen at the last notice, -1 before any; a changed size means relayout rather than
  // repaint.
  int32_t LastWidth = -1, LastHeight = -1;

 private:
  TDKCustomItem* item_;
};

namespace {

// Linked menus nest no deeper than this; deeper links yield nothing.
constexpr int32_t kMaxLinkDepth = 25;

void ShowHandlerException(TObject* Sender) {
  if (Application) Application->HandleException(Sender);
}

TDKCustomItem* FindByShortCutIn(TDKCustomItem* Root, TShortCut Key, int32_t LinkDepth,
                                std::vector<TDKCustomItem*>& Path) {
  // Searches the item's linked menu when it has one, else its own children.
  TDKCustomItem* content = ContentItemOf(Root);
  if (!content) return nullptr;
  if (content != Root) {
    // A link back to a menu already on the way down would never end.
    if (++LinkDepth > kMaxLinkDepth || std::find(Path.begin(), Path.end(), content) != Path.end())
      return nullptr;
  }
  // Path holds the content items on the current descent, pushed here and popped before returning,
  // so only true cycles are cut.
  Path.push_back(content);
  TDKCustomItem* result = nullptr;
  for (int32_t i = 0; i < content->ChildCount() && !result; ++i) {
    TDKCustomItem* child = content->GetItem(i);
    // Depth-first: a child's own shortcut is checked before its subtree, and the first match in
    // child order wins.
    if (child->ShortCut() == Key)
      result = child;
    else
      result = FindByShortCutIn(child, Key, LinkDepth, Path);
  }
  Path.pop_back();
  return result;
}

}  // namespace

TDKCustomItem* ContentItemOf(TDKCustomItem* Item) {
  if (!Item) return nullptr;
  // An item without a link is its own content.
  return Item->LinkSubitems() ? Item->LinkSubitems() : Item;
}

// The destructor removes this registration after cancelling any deferred clicks still pending for
// the item.
TDKCustomItem::TDKCustomItem(TComponent* AOwner) : TComponent(AOwner) { DeferredClickUserAdded(); }

TDKCustomItem::~TDKCustomItem() {
  CancelDeferredClicks(this);
  // Freed from the back: each child's destructor removes it from children_, so lower indexes stay
  // valid as the list shrinks.
  for (int32_t i = ChildCount() - 1; i >= 0; --i) {
    TDKCustomItem* child = children_[size_t(i)];
    child->Free();  // its destructor takes it out of this item
  }
  if (parent_) parent_->Remove(this);
  actionLink_.reset();
  if (images_ && imagesLink_) images_->UnRegisterChanges(imagesLink_.get());
  if (subitemImages_ && subitemImagesLink_) subitemImages_->UnRegisterChanges(subitemImagesLink_.get());
  imagesLink_.reset();
  subitemImagesLink_.reset();
  // This item stops being one of its linked item's linkers.
  if (linkSubitems_) ListRemoveAndFreeIfEmpty(linkSubitems_->linkingItems_, this);
  if (linkingItems_) {
    // Items linking here are unlinked over a copy of the list, so none keeps pointing at this
    // destroyed item.
    for (TDKCustomItem* linker : std::vector<TDKCustomItem*>(*linkingItems_)) linker->linkSubitems_ = nullptr;
  }
  listeners_.reset();
  linkingItems_.reset();
  DeferredClickUserRemoved();
}

bool TDKCustomItem::IsDesigning() const {
  TComponent* o = Owner();
  return ComponentState().Contains(csDesigning) || (o && o->ComponentState().Contains(csDesigning));
}

TDKCustomItem* TDKCustomItem::GetItem(int32_t Index) const {
  // Out-of-range indexes throw EDKItemError, here and in Insert, Delete and Move.
  if (Index < 0 || Index >= ChildCount()) throw EDKItemError(SDKItemIndexOutOfRange);
  return children_[size_t(Index)];
}

void TDKCustomItem::Insert(int32_t Index, TDKCustomItem* Item) {
  // An item has one parent at a time and must be removed before it is inserted elsewhere.
  if (Item->parent_) throw EDKItemError(SDKItemAlreadyInserted);
  // Index may equal ChildCount, which appends.
  if (Index < 0 || Index > ChildCount()) throw EDKItemError(SDKItemIndexOutOfRange);
  children_.insert(children_.begin() + Index, Item);
  Item->parent_ = this;
  // Listeners get a begin/end pair around the insert and option update; EndUpdate goes out even
  // when a listener or ResolveOptions throws, so no update is left open.
  NotifyListeners(dkcaBeginUpdate, -1, nullptr);
  try {
    NotifyListeners(dkcaInserted, Index, Item);
    // Resolved after parent_ is set, so an inheriting item takes its new parent's options.
    Item->ResolveOptions();
  } catch (...) {
    NotifyListeners(dkcaEndUpdate, -1, nullptr);
    throw;
  }
  NotifyListeners(dkcaEndUpdate, -1, nullptr);
}

void TDKCustomItem::Delete(int32_t Index) {
  if (Index < 0 || Index >= ChildCount()) throw EDKItemError(SDKItemIndexOutOfRange);
  TDKCustomItem* child = children_[size_t(Index)];
  // Listeners hear of the deletion while the child is still in the list at Index.
  NotifyListeners(dkcaDeleting, Index, child);
  child->parent_ = nullptr;
  // The listeners may have changed the list; take the child out where it is.
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it != children_.end()) children_.erase(it);
}

int32_t TDKCustomItem::IndexOf(const TDKCustomItem* Item) const {
  for (size_t i = 0; i < children_.size(); ++i)
    if (children_[i] == Item) return int32_t(i);
  return -1;
}

void TDKCustomItem::Remove(TDKCustomItem* Item) {
  int32_t i = IndexOf(Item);
  if (i >= 0) Delete(i);
}

void TDKCustomItem::Clear() {
  // Each Free removes its child through the destructor, so walking from the end skips none.
  for (int32_t i = ChildCount() - 1; i >= 0; --i) children_[size_t(i)]->Free();
}

void TDKCustomItem::Move(int32_t CurIndex, int32_t NewIndex) {
  // Equal indexes do nothing and send no notices.
  if (CurIndex == NewIndex) return;
  // Both indexes are checked before anything is sent, so a bad index leaves
  // the views neither locked nor changed.
  if (CurIndex < 0 || CurIndex >= ChildCount() || NewIndex < 0 || NewIndex >= ChildCount())
    throw EDKItemError(SDKItemIndexOutOfRange);
  NotifyListeners(dkcaBeginUpdate, -1, nullptr);
  try {
    TDKCustomItem* item = children_[size_t(CurIndex)];
    // NewIndex is taken in the list after deletion: moving 0 to 2 in [A,B,C] deletes A to give
    // [B,C], then inserts to give [B,C,A].
    Delete(CurIndex);
    Insert(NewIndex, item);
  } catch (...) {
    NotifyListeners(dkcaEndUpdate, -1, nullptr);
    throw;
  }
  NotifyListeners(dkcaEndUpdate, -1, nullptr);
}

void TDKCustomItem::RegisterListener(TDKItemChangedProc Proc, void* Data) {
  if (!listeners_) listeners_ = std::make_unique<std::vector<TListener>>();
  // Registering the same Proc and Data again only raises its count, and it takes as many
  // unregisters to remove it.
  for (TListener& l : *listeners_)
    if (l.Proc == Proc && l.Data == Data) {
      ++l.Count;
      return;
    }
  listeners_->push_back(TListener{Proc, Data, 1});
}

void TDKCustomItem::UnregisterListener(TDKItemChangedProc Proc, void* Data) {
  if (!listeners_) return;
  for (size_t i = 0; i < listeners_->size(); ++i) {
    TListener& l = (*listeners_)[i];
    if (l.Proc == Proc && l.Data == Data) {
      if (--l.Count <= 0) listeners_->erase(listeners_->begin() + ptrdiff_t(i));
      break;
    }
  }
  // The vector is dropped once empty, which is how the notify loop sees that no listeners remain.
  if (listeners_->empty()) {
    listeners_.reset();
  }
}

void TDKCustomItem::NotifyListeners(TDKChildAction Action, int32_t Index, TDKCustomItem* Child) {
  DispatchNotification(this, 0, Child, Index, Action);
}

void TDKCustomItem::DispatchNotification(TDKCustomItem* Changed, int32_t Depth, TDKCustomItem* Child,
                                         int32_t Index, TDKChildAction Action) {
  // Notices climb from an embedded group to its parent with Depth raised, stopping past 10 levels;
  // Changed stays the item that changed.
  if (HasStyle(dksfEmbeddedGroup) && parent_ && Depth <= 10)
    parent_->DispatchNotification(Changed, Depth + 1, Child, Index, Action);
  if (linkingItems_) {
    // A snapshot: a relayed notice may change who links here.
    std::vector<TDKCustomItem*> linkers(*linkingItems_);
    for (TDKCustomItem* linker : linkers)
      if (linker != parent_ && linker->HasStyle(dksfEmbeddedGroup) && linker->parent_ && Depth <= 10)
        linker->parent_->DispatchNotification(Changed, Depth + 1, Child, Index, Action);
  }
  if (!listeners_) return;
  size_t i = 0;
  while (listeners_ && i < listeners_->size()) {
    TListener l = (*listeners_)[i];
    // The third argument tells a listener whether the notice was relayed from another item.
    l.Proc(l.Data, Changed, Changed != this, Child, Index, Action);
    // A listener may unregister itself or others. If slot i still holds the same listener, the
    // loop moves on; if not, the entry that shifted down into i is called next.
    if (!listeners_ || listeners_->size() <= i) break;
    const TListener& now = (*listeners_)[i];
    if (now.Proc == l.Proc && now.Data == l.Data) ++i;
  }
}

std::string TDKCustomItem::GetShortCutText() const {
  // Text after a tab in the caption wins over the ShortCut property: "Open\tCtrl+O" yields
  // "Ctrl+O".
  size_t tab = caption_.find('\t');
  if (tab != std::string::npos) return caption_.substr(tab + 1);
  if (shortCut_ != 0) return ShortCutToText(shortCut_);
  return "";
}

void TDKCustomItem::NotifyChange(bool NeedResize) {
  if (!parent_) return;
  // Reported to the parent's listeners with this item's index, as relayout when size may change
  // and repaint otherwise.
  parent_->NotifyListeners(NeedResize ? dkcaRelayout : dkcaRepaint, parent_->IndexOf(this), this);
}

void TDKCustomItem::SetCaption(const std::string& v) {
  if (caption_ == v) return;
  caption_ = v;
  NotifyChange(true);
}

void TDKCustomItem::SetDisplayMode(TDKItemDisplayMode v) {
  if (displayMode_ == v) return;
  displayMode_ = v;
  NotifyChange(true);
}

void TDKCustomItem::SetVisible(bool v) {
  if (visible_ == v) return;
  visible_ = v;
  NotifyChange(true);
}

void TDKCustomItem::SetChecked(bool v) {
  if (checked_ == v) return;
  checked_ = v;
  NotifyChange(false);
  // Siblings are unchecked after this item's own notice; a sibling's SetChecked(false) does
  // nothing unless it was checked, so the recursion ends.
  if (v) UncheckGroupSiblings();
}

void TDKCustomItem::UncheckGroupSiblings() {
  // Group 0 means the item is in no radio group.
  if (groupIndex_ == 0 || !parent_) return;
  for (int32_t i = 0; i < parent_->ChildCount(); ++i) {
    TDKCustomItem* sib = parent_->children_[size_t(i)];
    if (sib != this && sib->groupIndex_ == groupIndex_) sib->SetChecked(false);
  }
}

void TDKCustomItem::SetEnabled(bool v) {
  if (enabled_ == v) return;
  enabled_ = v;
  NotifyRepaint();
}

void TDKCustomItem::SetGroupIndex(int32_t v) {
  if (groupIndex_ == v) return;
  groupIndex_ = v;
  if (checked_) UncheckGroupSiblings();
}

void TDKCustomItem::SetImageIndex(int32_t v) {
  if (imageIndex_ == v) return;
  // Only gaining or losing an image changes size: 3 to 5 repaints, -1 to 2 relayouts.
  bool resize = (imageIndex_ == -1) != (v == -1);
  imageIndex_ = v;
  NotifyChange(resize);
}

bool TDKCustomItem::ChangeImageList(TCustomImageList*& ListField, TCustomImageList* NewList,
                                    std::unique_ptr<TDKImageChangeLink>& ChangeLink) {
  // -1 marks no old list, so any new list counts as a size change.
  int32_t oldW = ListField ? ListField->Width() : -1, oldH = ListField ? ListField->Height() : -1;
  if (ListField && ChangeLink) ListField->UnRegisterChanges(ChangeLink.get());
  if (!NewList) {
    ChangeLink.reset();
    ListField = nullptr;
    // Clearing the list always reports a size change.
    return true;
  }
  ListField = NewList;
  bool changed = NewList->Width() != oldW || NewList->Height() != oldH;
  if (!ChangeLink) ChangeLink = std::make_unique<TDKImageChangeLink>(this);
  ChangeLink->LastWidth = NewList->Width();
  ChangeLink->LastHeight = NewList->Height();
  NewList->RegisterChanges(ChangeLink.get());
  // The free notification makes Notification clear the field when the list is destroyed.
  NewList->FreeNotification(this);
  return changed;
}

void TDKCustomItem::ImageListChanged(TDKImageChangeLink* Sender) {
  if (Sender == subitemImagesLink_.get() && subitemImages_) {
    Sender->LastWidth = subitemImages_->Width();
    Sender->LastHeight = subitemImages_->Height();
    NotifyListeners(dkcaRefresh, -1, nullptr);
  } else if (Sender == imagesLink_.get() && images_) {
    // Only the main list's size affects layout; every change of the subitem list refreshes.
    bool changed = images_->Width() != Sender->LastWidth || images_->Height() != Sender->LastHeight;
    Sender->LastWidth = images_->Width();
    Sender->LastHeight = images_->Height();
    NotifyChange(changed);
  }
}

void TDKCustomItem::SetImages(TCustomImageList* v) {
  if (images_ == v) return;
  NotifyChange(ChangeImageList(images_, v, imagesLink_));
}

void TDKCustomItem::SetSubitemImages(TCustomImageList* v) {
  if (subitemImages_ == v) return;
  ChangeImageList(subitemImages_, v, subitemImagesLink_);
  NotifyListeners(dkcaRefresh, -1, nullptr);
}

namespace {
TDKItemOptions NormaliseOptions(TDKItemOptions o) {
  // The toolbar-size option is kept only together with toolbar style.
  if (!(o & dkoBit(dkoToolbarStyle))) o &= TDKItemOptions(~dkoBit(dkoToolbarSize));
  return o;
}
}  // namespace

void TDKCustomItem::SetOptions(TDKItemOptions v) {
  v = NormaliseOptions(v);
  if (options_ == v) return;
  options_ = v;
  ResolveOptions();
}

void TDKCustomItem::SetMaskOptions(TDKItemOptions v) {
  if (maskOptions_ == v) return;
  maskOptions_ = v;
  ResolveOptions();
}

void TDKCustomItem::SetInheritOptions(bool v) {
  if (inheritOptions_ == v) return;
  inheritOptions_ = v;
  ResolveOptions();
}

void TDKCustomItem::ResolveOptions() {
  TDKItemOptions inherited = 0;
  // Inherited bits are the parent's resolved options minus Default, filtered by the mask, with the
  // item's own options added; e.g. a parent with ToolbarStyle and Default, an empty mask and no
  // own options give ToolbarStyle alone.
  if (inheritOptions_ && parent_) inherited = parent_->resolvedOptions_ & TDKItemOptions(~dkoBit(dkoDefault));
  TDKItemOptions now = NormaliseOptions(TDKItemOptions((inherited & ~maskOptions_) | options_));
  if (now == resolvedOptions_) return;
  TDKItemOptions changed = now ^ resolvedOptions_;
  resolvedOptions_ = now;
  constexpr TDKItemOptions layoutOptions = dkoBit(dkoDefault) | dkoBit(dkoDropdownArrow) |
                                           dkoBit(dkoImageAboveCaption) | dkoBit(dkoNoRotation) |
                                           dkoBit(dkoSameWidth) | dkoBit(dkoToolbarStyle) |
                                           dkoBit(dkoToolbarSize);
  // Only changes to layout options cause a relayout notice.
  if (changed & layoutOptions) NotifyChange(true);
  // Children re-resolve over a copy of the list, as their notices reach listeners that may change
  // it.
  for (TDKCustomItem* child : std::vector<TDKCustomItem*>(children_))
    if (child->inheritOptions_) child->ResolveOptions();
}

void TDKCustomItem::SetLinkSubitems(TDKCustomItem* v) {
  // Linking to itself is the same as having no link.
  if (v == this) v = nullptr;
  if (linkSubitems_ == v) return;
  if (linkSubitems_) {
    ListRemoveAndFreeIfEmpty(linkSubitems_->linkingItems_, this);
    linkSubitems_->RemoveFreeNotification(this);
  }
  linkSubitems_ = v;
  if (v) {
    v->FreeNotification(this);
    ListAddOnce(v->linkingItems_, this);
  }
  // Sent for every change of link, clearing included.
  NotifyListeners(dkcaLinksChanged, -1, nullptr);
}

void TDKCustomItem::SetName(const std::string& NewName) {
  TComponent::SetName(NewName);
  // Renames go to the parent's listeners like other changes of this item.
  if (parent_) parent_->NotifyListeners(dkcaRenamed, parent_->IndexOf(this), this);
}

void TDKCustomItem::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Compared by address: the component may be any kind, and half destroyed.
  if (linkingItems_)
    for (TDKCustomItem* p : *linkingItems_)
      if (static_cast<void*>(p) == static_cast<void*>(AComponent)) {
        ListRemoveAndFreeIfEmpty(linkingItems_, p);
        break;
      }
  // Each reference to the freed component is dropped through its setter, so listeners hear of the
  // change.
  if (actionLink_ && AComponent == actionLink_->Action()) SetAction(nullptr);
  if (AComponent == images_) SetImages(nullptr);
  if (AComponent == subitemImages_) SetSubitemImages(nullptr);
  if (AComponent == linkSubitems_) SetLinkSubitems(nullptr);
}

void TDKCustomItem::Loaded() {
  TComponent::Loaded();
  // After loading, the action's values fill only fields still holding their defaults.
  if (actionLink_ && actionLink_->Action()) ActionChange(actionLink_->Action(), true);
}

// ---- Actions

TBasicAction* TDKCustomItem::Action() const { return actionLink_ ? actionLink_->Action() : nullptr; }

void TDKCustomItem::SetAction(TBasicAction* Value) {
  if (!Value) {
    actionLink_.reset();
    onClickFromAction_ = false;
    return;
  }
  if (!actionLink_) actionLink_ = std::make_unique<TDKCustomItemActionLink>(this);
  actionLink_->SetAction(Value);
  // Later changes of the action come through DoActionChange, which ignores any sender but the
  // current action.
  actionLink_->OnChange = [this](TObject* Sender) { DoActionChange(Sender); };
  ActionChange(Value, Value->ComponentState().Contains(csLoading));
  Value->FreeNotification(this);
}

void TDKCustomItem::DoActionChange(TObject* Sender) {
  if (Sender == Action()) ActionChange(Sender, false);
}

void TDKCustomItem::ActionChange(TObject* Sender, bool CheckDefaults) {
  auto* a = dynamic_cast<TCustomAction*>(Sender);
  if (!a) return;
  // With CheckDefaults a field takes the action's value only while it is empty, zero, -1,
  // unchecked, enabled, visible or, for OnClick, unset; without it every field is overwritten.
  if (!CheckDefaults || !autoCheck_) autoCheck_ = a->AutoCheck();
  if (!CheckDefaults || caption_.empty()) SetCaption(a->Caption());
  if (!CheckDefaults || !checked_) SetChecked(a->Checked());
  if (!CheckDefaults || enabled_) SetEnabled(a->Enabled());
  if (!CheckDefaults || helpContext_ == 0) helpContext_ = a->HelpContext();
  if (!CheckDefaults || hint_.empty()) hint_ = a->Hint();
  if (!CheckDefaults || imageIndex_ == -1) SetImageIndex(a->ImageIndex());
  if (!CheckDefaults || shortCut_ == 0) shortCut_ = a->ShortCut();
  if (!CheckDefaults || visible_) SetVisible(a->Visible());
  if (!CheckDefaults || !OnClick) {
    OnClick = a->OnExecute;
    // OnClickIsActions relies on this flag, as callbacks cannot be compared later.
    onClickFromAction_ = true;
  }
}

bool TDKCustomItem::OnClickIsActions() const {
  TBasicAction* a = Action();
  if (!a) return false;
  // Callbacks cannot be compared; the item remembers that it copied the
  // action's and checks that the same kind of callback is still in place.
  if (!OnClick) return !a->OnExecute;
  return onClickFromAction_ && a->OnExecute && OnClick.target_type() == a->OnExecute.target_type();
}

void TDKCustomItem::InitiateAction() {
  if (actionLink_) actionLink_->Update();
}

void TDKCustomItem::Click() {
  if (!enabled_) return;
  if (autoCheck_ && !(actionLink_ && actionLink_->IsAutoCheckLinked())) SetChecked(!checked_);
  // An item's own handler set over an action runs first, even while designing; otherwise the
  // action executes, or the handler runs when there is no action, and a designing item does
  // neither.
  if (OnClick && Action() && !OnClickIsActions()) {
    OnClick(this);
  } else if (!IsDesigning()) {
    if (actionLink_)
      actionLink_->Execute(this);
    else if (OnClick)
      OnClick(this);
  }
}

void TDKCustomItem::HandlePopup(TDKCustomItem* Sender, bool FromLink) {
  if (OnBeforePopup) OnBeforePopup(Sender, FromLink);
  // Split items only run the popup handler; other items are also clicked.
  if (!HasStyle(dksfSplit)) Click();
}

// ---- Shortcuts

TDKCustomItem* TDKCustomItem::FindByShortCut(TDKCustomItem* Root, TShortCut Key, TDKCustomItem*& TopItem) {
  TopItem = nullptr;
  TDKCustomItem* content = ContentItemOf(Root);
  if (!content) return nullptr;
  // Depth starts at 1 when Root is itself linked, and the path holds both Root and its content, so
  // a link back to either ends that branch.
  int32_t depth = content != Root ? 1 : 0;
  std::vector<TDKCustomItem*> path{Root, content};
  for (int32_t i = 0; i < content->ChildCount(); ++i) {
    TDKCustomItem* child = content->GetItem(i);
    // A direct match leaves TopItem null; a deeper match sets TopItem to the root's child it lies
    // under.
    if (child->ShortCut() == Key) return child;
    if (TDKCustomItem* found = FindByShortCutIn(child, Key, depth, path)) {
      TopItem = child;
      return found;
    }
  }
  return nullptr;
}

bool TDKCustomItem::IsShortCut(TDKCustomItem* Root, TShortCut Key) {
  TDKCustomItem* top = nullptr;
  // Returns at once when no item has the key.
  if (!FindByShortCut(Root, Key, top)) return false;
  TDKCustomItem* current = Root;
  // Each pass goes one level down; the tree's depth (with links bounded)
  // bounds the passes, and a tree changed under the search is searched
  // again from the root once only.
  bool restarted = false;
  for (int32_t pass = 0; pass < 4 * kMaxLinkDepth + 4; ++pass) {
    if (!current->Enabled()) return false;
    TDKCustomItem* content = ContentItemOf(current);
    // Items at this level update from their actions first, unless designing.
    if (!Root->IsDesigning())
      for (int32_t i = 0; i < content->ChildCount(); ++i) content->GetItem(i)->InitiateAction();
    if (!current->HasStyle(dksfEmbeddedGroup)) {
      // A failing popup handler is shown, and the search goes on with the
      // items as they are: the key came through the form's key handling,
      // which has no way to report it. Each handler runs whatever the other
      // did.
      auto popup = [&](TDKCustomItem* Item, bool FromLink) {
        try {
          Item->HandlePopup(current, FromLink);
        } catch (...) {
          ShowHandlerException(Item);
        }
      };
      if (content != current) popup(content, true);
      popup(current, false);
    }
    // Searched again after the handlers ran, as they may have changed the items.
    TDKCustomItem* found = FindByShortCut(current, Key, top);
    if (!found) {
      if (restarted) return false;
      restarted = true;
      if (!FindByShortCut(Root, Key, top)) return false;
      current = Root;
      continue;
    }
    // A match below a child descends into that child, whose handlers run on the next pass.
    if (top) {
      current = top;
      continue;
    }
    // A disabled item at the end leaves the key unhandled.
    if (!found->Enabled()) return false;
    try {
      found->Click();
    } catch (...) {
      // Shown here for the same reason; the key still counts as taken.
      ShowHandlerException(found);
    }
    return true;
  }
  return false;
}

// ---- Separator and control items

TDKSeparatorItem::TDKSeparatorItem(TComponent* AOwner) : TDKCustomItem(AOwner) {
  // Separators are not selectable, are not redrawn on selection or hover, and pass clicks on.
  styleFlags_ = TDKItemStyleFlags((styleFlags_ & ~(dksfSelectable | dksfRedrawOnSelect | dksfRedrawOnHover)) |
                                  dksfSeparator | dksfPassClicks);
}

void TDKSeparatorItem::SetBlank(bool v) {
  if (blank_ == v) return;
  blank_ = v;
  NotifyChange(false);
}

TDKControlItem::TDKControlItem(TComponent* AOwner) : TDKCustomItem(AOwner) {
  // Control items are not selectable and pass clicks on.
  styleFlags_ = TDKItemStyleFlags((styleFlags_ & ~dksfSelectable) | dksfPassClicks);
}

TDKControlItem::TDKControlItem(TComponent* AOwner, TControl* AControl) : TDKControlItem(AOwner) {
  control_ = AControl;
  if (control_) control_->FreeNotification(this);
}

TDKControlItem::~TDKControlItem() {
  // The hosted control is freed with the item unless keepControl_ is set or it comes from an
  // ancestor; its free notification is removed first, so freeing it does not call back into this
  // half-destroyed item.
  if (control_ && !keepControl_ && !control_->ComponentState().Contains(csAncestor)) {
    TControl* c = control_;
    control_ = nullptr;
    c->RemoveFreeNotification(this);
    c->Free();
  }
}

void TDKControlItem::SetControl(TControl* v) {
  if (control_ == v) return;
  if (control_) control_->RemoveFreeNotification(this);
  control_ = v;
  if (v) v->FreeNotification(this);
  NotifyChange(true);
}

void TDKControlItem::Notification(TComponent* AComponent, TOperation Operation) {
  TDKCustomItem::Notification(AComponent, Operation);
  // A freed control is dropped through SetControl, which also asks for a relayout.
  if (Operation == opRemove && AComponent == control_) SetControl(nullptr);
}

// ---- Action link

TDKCustomItemActionLink::TDKCustomItemActionLink(TDKCustomItem* AClient)
    : TActionLink(AClient), item_(AClient) {}

namespace {
TCustomAction* FullAction(TBasicAction* a) { return dynamic_cast<TCustomAction*>(a); }
}  // namespace

// AutoCheck has no test of the framework's own: equal values link it.
bool TDKCustomItemActionLink::IsAutoCheckLinked() {
  TCustomAction* a = FullAction(action_);
  return a && a->AutoCheck() == item_->AutoCheck();
}
bool TDKCustomItemActionLink::IsCaptionLinked() {
  // Each check also requires the item's value to equal the action's, so a value set differently on
  // the item alone no longer counts as linked.
  return TActionLink::IsCaptionLinked() && item_->Caption() == FullAction(action_)->Caption();
}
bool TDKCustomItemActionLink::IsCheckedLinked() {
  return TActionLink::IsCheckedLinked() && item_->Checked() == FullAction(action_)->Checked();
}
bool TDKCustomItemActionLink::IsEnabledLinked() {
  return TActionLink::IsEnabledLinked() && item_->Enabled() == FullAction(action_)->Enabled();
}
bool TDKCustomItemActionLink::IsHelpContextLinked() {
  return TActionLink::IsHelpContextLinked() && item_->HelpContext() == FullAction(action_)->HelpContext();
}
bool TDKCustomItemActionLink::IsHintLinked() {
  return TActionLink::IsHintLinked() && item_->Hint() == FullAction(action_)->Hint();
}
bool TDKCustomItemActionLink::IsImageIndexLinked() {
  return TActionLink::IsImageIndexLinked() && item_->ImageIndex() == FullAction(action_)->ImageIndex();
}
bool TDKCustomItemActionLink::IsShortCutLinked() {
  return TActionLink::IsShortCutLinked() && item_->ShortCut() == FullAction(action_)->ShortCut();
}
bool TDKCustomItemActionLink::IsVisibleLinked() {
  return TActionLink::IsVisibleLinked() && item_->Visible() == FullAction(action_)->Visible();
}
bool TDKCustomItemActionLink::IsOnExecuteLinked() {
  // OnExecute counts as linked only while OnClick is still the action's own.
  return TActionLink::IsOnExecuteLinked() && item_->OnClickIsActions();
}
void TDKCustomItemActionLink::SetCaption(const std::string& Value) {
  // Each setter goes through the item's own setter, so notices and radio-group unchecking happen
  // as for direct changes.
  item_->SetCaption(Value);
}
void TDKCustomItemActionLink::SetAutoCheck(bool Value) { item_->SetAutoCheck(Value); }
void TDKCustomItemActionLink::SetChecked(bool Value) { item_->SetChecked(Value); }
void TDKCustomItemActionLink::SetHelpContext(int32_t Value) { item_->SetHelpContext(Value); }
void TDKCustomItemActionLink::SetEnabled(bool Value) { item_->SetEnabled(Value); }
void TDKCustomItemActionLink::SetHint(const std::string& Value) { item_->SetHint(Value); }
void TDKCustomItemActionLink::SetImageIndex(int32_t Value) { item_->SetImageIndex(Value); }
void TDKCustomItemActionLink::SetShortCut(TShortCut Value) { item_->SetShortCut(Value); }
void TDKCustomItemActionLink::SetVisible(bool Value) { item_->SetVisible(Value); }
