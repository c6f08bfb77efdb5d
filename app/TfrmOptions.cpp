/*
 * Builds the options dialog in code and moves its values between the controls and the stored
 * settings of the "Options" section. Each activation shows the first page and reloads every
 * control from the store. OK writes the controls back and then hands the stored default cipher to
 * the pass-phrase dialog. LoadSettings does the same load and hand-over at start; it dereferences
 * both frmOptions and frmPassword, so they must be created first.
 */
#include "app/TfrmOptions.h"

#include "app/CipherList.h"
#include "app/Settings.h"
#include "app/TfrmMain.h"
#include "app/TfrmPassword.h"
#include "app/Translations.h"
#include "toolbar/TTBKCheckBox.h"
#include "ui/NewControl.h"
#include "ui/TButton.h"
#include "ui/TComboBox.h"
#include "ui/TLabel.h"
#include "ui/TPageControl.h"
#include "ui/TPanel.h"
#include "ui/TTrackBar.h"

RTL_DEFINE_CLASS(TfrmOptions, TForm)

TfrmOptions* frmOptions = nullptr;

namespace {
// Every check box sits at left 16 on its page and is 320 wide and 17 high; only its top differs,
// 16 for the first row and 40 for the second.
TTBKCheckBox* MakeCheck(TForm* owner, TWinControl* parent, const char* name, const char* caption, int32_t top) {
  return NewControl<TTBKCheckBox>(owner, name, parent, 16, top, 320, 17, caption);
}

// The sheet is owned by the form and shown in the page control it is assigned to; the constructor
// makes the four pages in the order Cipher, Visual, Password, JPG.
TTabSheet* MakePage(TForm* owner, TPageControl* control, const char* name, const char* caption) {
  auto* page = new TTabSheet(owner);
  page->SetName(name);
  page->SetCaption(caption);
  page->SetPageControl(control);
  return page;
}

// Each page's heading is bold and placed at 16,16 of its page; the cipher list or track bar below
// it starts at top 40.
TLabel* MakeBoldLabel(TForm* owner, TWinControl* parent, const char* name, const char* caption) {
  auto* l = NewControl<TLabel>(owner, name, parent, 16, 16, 200, 16, caption);
  l->Font()->SetStyle(TFontStyles{fsBold});
  return l;
}
}  // namespace

TfrmOptions::TfrmOptions(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmOptions");
  SetCaption("Options");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons{biSystemMenu});
  SetPosition(poScreenCenter);
  Font()->SetName("Tahoma");
  SetClientSize(381, 213);

  Panel1 = NewControl<TPanel>(this, "Panel1", this);
  Panel1->SetCaption("");
  Panel1->SetAlign(alBottom);
  Panel1->SetHeight(41);
  btnOK = NewControl<TButton>(this, "btnOK", Panel1, 206, 8, 75, 25, "OK");
  // The button's modal result ends the dialog with mrOk once the click is handled, and btnOKClick
  // saves the settings in that click.
  btnOK->SetModalResult(mrOk);
  btnOK->OnClick = [this](TObject* s) { btnOKClick(s); };
  btnCancel = NewControl<TButton>(this, "btnCancel", Panel1, 292, 8, 75, 25, "Cancel");
  btnCancel->SetModalResult(mrCancel);
  btnCancel->SetCancel(true);  // Escape is Cancel, as in every dialog

  PageControl1 = NewControl<TPageControl>(this, "PageControl1", this);
  PageControl1->SetAlign(alClient);
  TabSheet1 = MakePage(this, PageControl1, "TabSheet1", "Cipher");
  TabSheet2 = MakePage(this, PageControl1, "TabSheet2", "Visual");
  TabSheet3 = MakePage(this, PageControl1, "TabSheet3", "Password");
  TabSheet4 = MakePage(this, PageControl1, "TabSheet4", "JPG");

  Label1 = MakeBoldLabel(this, TabSheet1, "Label1", "Default Cipher:");
  cbCipher = NewControl<TComboBox>(this, "cbCipher", TabSheet1);
  cbCipher->SetStyle(csDropDownList);
  cbCipher->SetBounds(16, 40, 320, 21);
  // The list holds kCipherNames in order, so an item index is the cipher's position in that list,
  // and that number is what is stored as Default Cipher.
  for (const char* name : kCipherNames) cbCipher->Items()->Add(name);

  cbFitOnWindow = MakeCheck(this, TabSheet2, "cbFitOnWindow", "Fit on window", 16);
  cbMaxScreen = MakeCheck(this, TabSheet2, "cbMaxScreen", "Application maximize to screen", 40);
  cbHideSecret = MakeCheck(this, TabSheet3, "cbHideSecret", "Hide secret phrase when tiping", 16);
  cbRemember = MakeCheck(this, TabSheet3, "cbRemember", "Remember secret phrase for next image", 40);

  Label2 = MakeBoldLabel(this, TabSheet4, "Label2", "Quality:");
  TBQualityJPG = NewControl<TTrackBar>(this, "TBQualityJPG", TabSheet4, 16, 40, 320, 45);
  // Quality runs from 0 to 100 with a tick every 10; when nothing has been stored yet, LoadOptions
  // sets it to 100.
  TBQualityJPG->SetMin(0);
  TBQualityJPG->SetMax(100);
  TBQualityJPG->SetFrequency(10);
  TBQualityJPG->SetTickMarks(tmTopLeft);
  TBQualityJPG->SetShowHint(true);

  OnActivate = [this](TObject* s) { FormActivate(s); };

  // Without frmMain the translation is attached with no dispatcher; with frmMain it is linked to
  // the main window's dispatcher.
  lxLang1 = AttachWindowTranslation(this, WindowTranslationData("frmOptions"),
                                    frmMain ? frmMain->lxLangDispatcher1 : nullptr);
}

void TfrmOptions::LoadOptions() {
  // Each setting falls back to a default when nothing is stored: kDefaultCipher, fit and maximise
  // on, phrase hidden, phrase not remembered, and quality 100.
  cbCipher->SetItemIndex(ReadRegInteger("Options", "Default Cipher", kDefaultCipher));
  cbFitOnWindow->SetChecked(ReadRegBool("Options", "FitOnWindow", true));
  cbMaxScreen->SetChecked(ReadRegBool("Options", "MaxScreen", true));
  cbHideSecret->SetChecked(ReadRegBool("Options", "HideSecret", true));
  cbRemember->SetChecked(ReadRegBool("Options", "Remember", false));
  TBQualityJPG->SetPosition(ReadRegInteger("Options", "JPG_Quality", 100));
}

void TfrmOptions::SaveOptions() {
  WriteRegInteger("Options", "Default Cipher", cbCipher->ItemIndex());
  WriteRegBool("Options", "FitOnWindow", cbFitOnWindow->Checked());
  WriteRegBool("Options", "MaxScreen", cbMaxScreen->Checked());
  WriteRegBool("Options", "HideSecret", cbHideSecret->Checked());
  WriteRegBool("Options", "Remember", cbRemember->Checked());
  WriteRegInteger("Options", "JPG_Quality", TBQualityJPG->Position());
}

void TfrmOptions::ApplyDefaultCipher() {
  // Reads the stored value rather than cbCipher, so the pass-phrase dialog gets the last saved
  // choice; frmPassword must already exist.
  frmPassword->cbCipher->SetItemIndex(ReadRegInteger("Options", "Default Cipher", kDefaultCipher));
}

void TfrmOptions::FormActivate(TObject*) {
  PageControl1->SetActivePage(TabSheet1);
  // Reloading on every activation means that edits left by Cancel are gone the next time the
  // dialog is shown, because the controls are refilled from the store.
  LoadOptions();
}

void TfrmOptions::btnOKClick(TObject*) {
  // Saving comes first because ApplyDefaultCipher reads the cipher back from the store; in the
  // other order, the pass-phrase dialog would keep the previous default.
  SaveOptions();
  ApplyDefaultCipher();
}

void LoadSettings() {
  frmOptions->LoadOptions();
  frmOptions->ApplyDefaultCipher();
}
