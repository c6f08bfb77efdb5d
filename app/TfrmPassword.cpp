/*
 * Builds the pass-phrase dialog in code: a top band holds the cipher list and the phrase box from
 * MakePassPhraseFields, a collapsible band holds the hide and remember options, and OK and Cancel
 * sit below. On activation the cipher list gets the stored default only while nothing is chosen,
 * the mask follows the hide box, and the phrase box is refilled with the remembered phrase. OK
 * keeps the typed phrase for the next activation only when Remember is checked. Enter in the
 * phrase box also ends the dialog with mrOk.
 */
#include "app/TfrmPassword.h"

#include <tuple>

#include "app/CipherList.h"
#include "app/PassPhraseFields.h"
#include "app/Settings.h"
#include "app/TfrmMain.h"
#include "app/Translations.h"
#include "panels/TUxPanel.h"
#include "toolbar/TTBKButton.h"
#include "toolbar/TTBKCheckBox.h"
#include "l10n/TlxCustomLang.h"
#include "ui/NewControl.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TPanel.h"

RTL_DEFINE_CLASS(TfrmPassword, TForm)

TfrmPassword* frmPassword = nullptr;

TfrmPassword::TfrmPassword(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmPassword");
  SetCaption("Secret phrase dialog");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  Font()->SetName("Tahoma");
  SetClientSize(392, 230);

  // The two caption panels: a raised 1-pixel bevel, no border, no moving or
  // sizing, collapsing at once.
  auto newPanel = [this](const char* name) {
    TUxPanel* p = NewControl<TUxPanel>(this, name, this);
    p->SetBevelOuter(bvRaised);
    p->SetBevelWidth(1);
    p->SetBorderColor(clBlack);
    p->SetBorderWidth(0);
    p->SetCanMove(false);
    p->SetCanSize(false);
    p->SetCollapsSteps(0);
    p->SetCollapsDelay(20);
    p->SetAutoHideChildren(true);
    p->SetBuffered(true);
    return p;
  };
  UxPanel1 = newPanel("UxPanel1");
  UxPanel1->SetAlign(alTop);
  UxPanel1->SetHeight(121);
  UxPanel1->SetColor(clBtnFace);
  UxPanel1->SetColorTo(clInfoBk);

  // MakePassPhraseFields returns the two labels, the cipher list and the phrase box as one tuple,
  // placed from 16,10 and 360 wide; tie spreads them into the four fields in that order.
  std::tie(GradientLabel1, cbCipher, GradientLabel2, edPassword) =
      MakePassPhraseFields(this, UxPanel1, 16, 10, 360);
  edPassword->OnKeyPress = [this](TObject* s, char& k) { edPasswordKeyPress(s, k); };

  UxPanel2 = newPanel("UxPanel2");
  // The options band starts below the 121-pixel top band and, through alClient, takes the
  // remaining space above the button panel.
  UxPanel2->SetTop(121);
  UxPanel2->SetHeight(68);
  UxPanel2->SetAlign(alClient);
  {
    TPanelCaption* c = UxPanel2->Caption();
    c->SetVisible(true);
    c->SetHeight(20);
    c->SetText("Options");
    c->SetColor(clHighlight);
    c->SetCloseColor(clBtnFace);
    c->Font()->SetName("MS Sans Serif");
    c->Font()->SetHeight(-11);
    c->Font()->SetColor(clHighlightText);
    c->SetShadeType(stNormal);
    c->SetShape(csRectangle);
    c->SetButtonPosition(cbpRight);
    // Only the min/max button shows on the caption bar, so the band can be folded but not closed.
    c->SetMinMaxButton(true);
    c->SetMinMaxButtonColor(clWhite);
    c->SetCloseButton(false);
  }

  cbHideSecret = NewControl<TTBKCheckBox>(this, "cbHideSecret", UxPanel2, 16, 24, 360, 17,
                                          "Hide secret phrase when tiping");
  // The box is checked at creation, so the phrase is masked from the first showing; FormActivate
  // applies the mask.
  cbHideSecret->SetChecked(true);
  cbHideSecret->OnClick = [this](TObject* s) { cbHideSecretClick(s); };
  cbRemember = NewControl<TTBKCheckBox>(this, "cbRemember", UxPanel2, 16, 44, 360, 17,
                                        "Remember secret phrase for next image");

  Panel1 = NewControl<TPanel>(this, "Panel1", this);
  Panel1->SetCaption("");
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  TBKButton1 = NewControl<TTBKButton>(this, "TBKButton1", Panel1, 216, 8, 75, 25, "&OK");
  TBKButton1->SetModalResult(mrOk);
  TBKButton1->OnClick = [this](TObject* s) { TBKButton1Click(s); };
  TBKButton2 = NewControl<TTBKButton>(this, "TBKButton2", Panel1, 302, 8, 75, 25, "&Cancel");
  TBKButton2->SetModalResult(mrCancel);
  TBKButton2->SetCancel(true);  // Escape is Cancel, as in every dialog
  TBKButton2->OnClick = [this](TObject* s) { TBKButton2Click(s); };

  OnActivate = [this](TObject* s) { FormActivate(s); };

  lxLang1 = AttachWindowTranslation(this, WindowTranslationData("frmPassword"),
                                    frmMain ? frmMain->lxLangDispatcher1 : nullptr);
  // The band's title belongs to its caption bar, an object the translation
  // of captions does not reach: it takes the text of the band's line in each
  // language the window switches to.
  const auto bandTitle = [this](TObject*) {
    // An empty entry leaves the caption unchanged, so it stays "Options" until a language supplies
    // its own words.
    const std::string text = lxLang1->GetEntryText(lxLang1->Captions(), "UxPanel2", lxLang1->ActiveLanguage());
    if (!text.empty()) UxPanel2->Caption()->SetText(text);
  };
  lxLang1->OnChangeLanguage = bandTitle;
  // Runs once here so the caption matches the language already active when the window is made, not
  // only after a switch.
  bandTitle(lxLang1);
}

void TfrmPassword::FormActivate(TObject*) {
  // The value -1 means no cipher has been chosen yet; after the first showing the user's last
  // choice stays, and a new stored default arrives through ApplyDefaultCipher.
  if (cbCipher->ItemIndex() == -1)
    cbCipher->SetItemIndex(ReadRegInteger("Options", "Default Cipher", kDefaultCipher));
  cbHideSecretClick(cbHideSecret);
  // The remembered phrase is empty unless the last OK was made with Remember checked, because OK
  // clears it first.
  edPassword->SetText(FRememberedPhrase.Str());
  // Focus goes to the phrase box only when it can take focus, so the user can type the phrase at
  // once.
  if (edPassword->CanFocus()) edPassword->SetFocus();
}

void TfrmPassword::TBKButton1Click(TObject*) {
  FRememberedPhrase.Clear();
  // Clearing before the check means that unchecking Remember also forgets a phrase kept earlier.
  if (cbRemember->Checked()) FRememberedPhrase = edPassword->Text();
}

// Cancel empties the box, so the typed phrase is not left in edPassword after the dialog closes.
void TfrmPassword::TBKButton2Click(TObject*) { edPassword->SetText(""); }

// '#' masks each typed character; 0 shows the text plainly.
void TfrmPassword::cbHideSecretClick(TObject*) { edPassword->SetPasswordChar(cbHideSecret->Checked() ? '#' : 0); }

void TfrmPassword::edPasswordKeyPress(TObject*, char& Key) {
  if (Key == '\r') {
    // Setting Key to 0 keeps the Enter from reaching the edit; the form's modal result then ends
    // ShowModal with mrOk, as the OK button's result does.
    Key = 0;
    SetModalResult(mrOk);
  }
}
