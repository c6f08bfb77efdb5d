/*
 * Keeps the pointer to the popup component valid by registering for the component's free
 * notification and clearing the pointer when that component is removed.
 */
#include "ui/TPopupMenu.h"

RTL_DEFINE_CLASS(TPopupMenu, TComponent)

void TPopupMenu::SetPopupComponent(TComponent* v) {
  if (popupComponent_ == v) return;
  if (popupComponent_) popupComponent_->RemoveFreeNotification(this);
  popupComponent_ = v;
  if (v) v->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == popupComponent_) popupComponent_ = nullptr;
}
