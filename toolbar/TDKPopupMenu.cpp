#include "toolbar/TDKPopupMenu.h"

#include "rtl/ScopeExit.h"
#include "toolbar/TDKPopupWindow.h"

RTL_DEFINE_CLASS(TDKPopupMenu, TPopupMenu)

TDKPopupMenu::TDKPopupMenu(TComponent* AOwner) : TPopupMenu(AOwner) { items_ = new TDKCustomItem(this); }

void TDKPopupMenu::Popup(int32_t X, int32_t Y) {
  if (OnPopup) OnPopup(this);
  TDKPopupWindow* window = items_->OpenPopupWindow(nullptr, nullptr, alignment_, TPoint{X, Y}, false, false, false);
  // The window goes whatever ends the loop; a click on one of its items
  // may still be inside its window procedure, which then frees it later.
  const TScopeExit free([window] { FreePopupWindow(window); });
  // A popup view starts in menu mode, as a part of its parent's loop; this
  // one has no parent and runs the loop itself.
  TDKView* view = window->View();
  view->SetState(vstMenuMode, false);
  view->RunMenuLoop(0);
}
