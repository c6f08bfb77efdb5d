/*
 * Takes the status bar's simple panel for progress text, repainting only when the text changes.
 * Destruction gives the panels back.
 */
#include "app/StatusProgress.h"

#include "toolbar/TTBKStatusBar.h"

TStatusProgress::~TStatusProgress() {
  if (!showing_) return;
  bar_->SetSimplePanel(false);
  bar_->SetSimpleText("");
}

void TStatusProgress::Show(const std::string& Text) {
  if (showing_ && Text == shown_) return;
  shown_ = Text;
  showing_ = true;
  bar_->SetSimpleText(Text);
  bar_->SetSimplePanel(true);
  bar_->Update();
}
