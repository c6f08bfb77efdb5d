#pragma once
// A menu that pops up at a screen point: a control's context menu
// (TControl::PopupMenu, opened by a right click or the menu key) or a
// button's drop-down. This layer draws no menus; a menu library above it
// (the toolbar library's popup menus) derives the menu that shows and runs.

#include <cstdint>

#include "rtl/TComponent.h"
#include "ui/TControl.h"

class TPopupMenu : public TComponent {
  RTL_CLASS(TPopupMenu, TComponent)
 public:
  explicit TPopupMenu(TComponent* AOwner) : TComponent(AOwner) {}

  // A control's context-menu request opens the menu by itself.
  bool AutoPopup() const { return autoPopup_; }
  void SetAutoPopup(bool v) { autoPopup_ = v; }
  // The control the menu was last opened for; cleared when it goes.
  TComponent* PopupComponent() const { return popupComponent_; }
  void SetPopupComponent(TComponent* v);

  // Runs OnPopup, shows the menu with its top-left corner at the screen
  // point (X, Y) and returns once it has closed; a chosen command runs after
  // that.
  virtual void Popup(int32_t X, int32_t Y) = 0;
  TNotifyEvent OnPopup;

  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  bool autoPopup_ = true;
  TComponent* popupComponent_ = nullptr;
};
