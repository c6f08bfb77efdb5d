#pragma once
// A context or drop-down menu made of toolbar items: the children of Items
// show in the library's own popup window at the point, the library's menu
// loop runs it, and the chosen item is clicked once the menu has closed and
// the application's message loop is back.

#include <cstdint>

#include "toolbar/TDKCustomItem.h"
#include "ui/TPopupMenu.h"

class TDKPopupMenu : public TPopupMenu {
  RTL_CLASS(TDKPopupMenu, TPopupMenu)
 public:
  explicit TDKPopupMenu(TComponent* AOwner);
  // The root whose children are the menu's lines; owned by the menu.
  TDKCustomItem* Items() const { return items_; }
  // Opens the menu; the alignment tells which side of the point it lies on.
  void Popup(int32_t X, int32_t Y) override;
  TPopupAlignment Alignment() const { return alignment_; }
  void SetAlignment(TPopupAlignment v) { alignment_ = v; }

 private:
  TDKCustomItem* items_ = nullptr;
  TPopupAlignment alignment_ = paLeft;
};
