#include "app/TfrmMain.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "app/ButtonImages.h"
#include "app/CipherList.h"
#include "app/PassPhraseFields.h"
#include "app/PhraseCipher.h"
#include "app/SaveProgress.h"
#include "app/Settings.h"
#include "app/StatusProgress.h"
#include "app/TAppImago.h"
#include "app/TFileBeingOpened.h"
#include "app/TfrmFullScreen.h"
#include "app/TfrmOptions.h"
#include "app/TfrmPassword.h"
#include "app/TfrmSplash.h"
#include "app/Translations.h"
#include "crypto/TCipherManager.h"
#include "crypto/THashManager.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/IESystemReasons.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/IESealedStream.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TImagoProc.h"
#include "imaging/view/TImago.h"
#include "imaging/view/TOpenImagoDialog.h"
#include "imaging/view/TSaveImagoDialog.h"
#include "l10n/TlxCustomLang.h"
#include "l10n/TlxLangDispatcher.h"
#include "panels/TUxNavBar.h"
#include "platform/Input.h"
#include "platform/Locale.h"
#include "platform/ZeroedMemoryStream.h"
#include "rtl/Clock.h"
#include "rtl/Exception.h"
#include "rtl/FileUtils.h"
#include "rtl/ScopeExit.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"
#include "rtl/TWipedMemoryStream.h"
#include "toolbar/DKCommon.h"
#include "toolbar/TTBKCheckBox.h"
#include "toolbar/TTBKDock.h"
#include "toolbar/TTBKItem.h"
#include "toolbar/TTBKStatusBar.h"
#include "toolbar/TTBKToolbar.h"
#include "ui/MessageDlg.h"
#include "ui/NewControl.h"
#include "ui/TApplication.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TImageList.h"
#include "ui/TListView.h"
#include "ui/TScreen.h"
#include "ui/TSplitter.h"
#include "ui/TTimer.h"

RTL_DEFINE_CLASS(TfrmMain, TForm)

TfrmMain* frmMain = nullptr;

namespace {
// Sky blue, the image area's background.
constexpr TColor kSkyBlue = 0xF0CAA6;

constexpr int32_t kIconEntry = 86;
constexpr int32_t kIconJpeg = 116;
constexpr int32_t kIconFolder = 115;
// Half the longest path name the system takes.
constexpr size_t kLongFolderName = 2048;

// Sets the key navigation's busy flag (the Enabled of a timer that never
// runs) for the life of the returned guard, which leaves the flag as it
// found it: a road started inside a key's step keeps the step's flag.
auto HoldBusy(TTimer* Flag) {
  const bool was = Flag->Enabled();
  Flag->SetEnabled(true);
  return TScopeExit([Flag, was] { Flag->SetEnabled(was); });
}

// Puts the screen cursor and the view's fitting back when a road ends early;
// a road that ends as planned does that itself and releases the guard.
auto RestoreOnEarlyEnd(TImago* View) {
  return TScopeExit([View] {
    View->AutoFit = false;
    Screen->SetCursor(crDefault);
  });
}

// Items join the toolbar as a stored window reads them, so the order in
// which they give way to the chevron starts as their order.
void AddToBar(TTBKToolbar* Bar, TDKCustomItem* Item) {
  Item->BeginLoading();
  Bar->Items()->Add(Item);
  Item->EndLoading();
}

TTBKItem* MakeItem(TfrmMain* Form, TTBKToolbar* Bar, const char* Name, const char* Caption, const char* Hint,
                   int32_t Image, bool Enabled, TNotifyEvent Click) {
  auto* item = new TTBKItem(Form);
  item->SetName(Name);
  item->SetCaption(Caption);
  item->SetHint(Hint);
  item->SetImageIndex(Image);
  item->SetEnabled(Enabled);
  item->SetDisplayMode(nbdmImageAndText);
  item->SetLayout(tbklGlyphTop);
  item->OnClick = std::move(Click);
  AddToBar(Bar, item);
  return item;
}

void AddSeparator(TfrmMain* Form, TTBKToolbar* Bar, bool Blank) {
  auto* sep = new TTBKSeparatorItem(Form);
  sep->SetBlank(Blank);
  AddToBar(Bar, sep);
}
}  // namespace

TfrmMain::TfrmMain(TComponent* AOwner) : TForm(AOwner) {
  SetName("frmMain");
  ShowTitle(kTitle);
  SetBounds(0, 0, 900, 640);
  SetPosition(poScreenCenter);
  Font()->SetName("Tahoma");

  ImageListButtons = new TImageList(this);
  ImageListButtons->SetName("ImageListButtons");
  FillButtonImages(ImageListButtons);
  Timer1 = new TTimer(this);
  Timer1->SetName("Timer1");
  Timer1->SetEnabled(false);

  BuildToolbar();

  TBKStatusBar = NewControl<TTBKStatusBar>(this, "TBKStatusBar", this);
  for (int32_t i = 0; i < 4; ++i) TBKStatusBar->Panels()->Add()->SetSize(70);

  Imago1 = NewControl<TAppImago>(this, "Imago1", this);
  Imago1->SetAlign(alClient);
  Imago1->SetBackground(kSkyBlue);
  Imago1->SetBorderStyle(bsNone);
  Imago1->SetFlatScrollBars(true);
  Imago1->SetMouseInteract(TIEMouseInteract{miZoom, miScroll});
  Imago1->OnKeyUp = [this](TObject* s, uint16_t& k, TShiftState sh) { Imago1KeyUp(s, k, sh); };

  ImagoProc1 = new TImagoProc(this);
  ImagoProc1->SetName("ImagoProc1");
  ImagoProc1->SetAttachedImago(Imago1);

  BuildNavBar();

  // The open and save dialogs with preview; tests put their own runs in place.
  OpenImagoDialog1 = new TOpenImagoDialog(this);
  OpenImagoDialog1->SetName("OpenImagoDialog1");
  OpenImagoDialog1->SetFilterIndex(0);
  SaveImagoDialog1 = new TSaveImagoDialog(this);
  SaveImagoDialog1->SetName("SaveImagoDialog1");
  SaveImagoDialog1->SetFilterIndex(3);
  SaveImagoDialog1->SetExOptions(TIESaveDlgOpts{sdShowPreview, sdShowAdvanced});
  SaveImagoDialog1->SetZoomFilter(rfNone);
  // The Advanced button edits the parameters the view's picture is saved
  // with, and previews them on that picture; without it attached the button
  // would do nothing.
  SaveImagoDialog1->SetAttachedImagoIO(Imago1);
  // Both save roads ask before replacing a file: the name proposed is the
  // opened file's, and an encrypted original would otherwise give way to a
  // plain copy at one press of Enter.
  SaveImagoDialog1->SetOptions(SaveImagoDialog1->Options() + ofOverwritePrompt);
  OpenDialogExecute = [this](std::string& FileName) {
    OpenImagoDialog1->SetFileName(FileName);
    // The dialog starts in the folder of the file last chosen in it; before
    // any, in the folder the list shows, which at start is the one it showed
    // when the program last ran: the folder of the last picture opened
    // through this dialog, or the last one browsed.
    const bool fromList = OpenImagoDialog1->InitialDir().empty();
    if (fromList) OpenImagoDialog1->SetInitialDir(FCurrentDir);
    const TScopeExit listBack([this, fromList] {
      if (fromList) OpenImagoDialog1->SetInitialDir("");
    });
    if (!OpenImagoDialog1->Execute()) return false;
    FileName = OpenImagoDialog1->FileName();
    return true;
  };
  SaveDialogExecute = [this](std::string& FileName) {
    SaveImagoDialog1->SetFileName(FileName);
    if (!SaveImagoDialog1->Execute()) return false;
    FileName = SaveImagoDialog1->FileName();
    return true;
  };

  // Translations: the window's own data, then the translation file when
  // there is one; the title stays as the program sets it.
  lxLangDispatcher1 = CreateLangDispatcher(this);
  lxLang1 = AttachWindowTranslation(this, WindowTranslationData("frmMain"), lxLangDispatcher1);
  lxLang1->OnChangeLanguage = [this](TObject*) {
    SetCaption(FTitle);
    ApplyDialogCaptions(lxLang1);
  };
  SetCaption(FTitle);

  OnCreate = [this](TObject* s) { FormCreate(s); };
  OnActivate = [this](TObject* s) { FormActivate(s); };
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  // Escape reaches the window first, whichever control has the focus, so
  // that it can give up a long decryption.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* s, uint16_t& Key, TShiftState Shift) { FormKeyDown(s, Key, Shift); };
}

void TfrmMain::BuildToolbar() {
  TBKDock1 = new TTBKDock(this);
  TBKDock1->SetName("TBKDock1");
  TBKDock1->SetPosition(dpTop);
  TBKDock1->SetParent(this);
  TBKToolbar1 = new TTBKToolbar(this);
  TBKToolbar1->SetName("TBKToolbar1");
  TBKToolbar1->SetDockMode(dmCannotFloat);
  TBKToolbar1->SetFullSize(true);
  TBKToolbar1->SetShowHint(true);
  TBKToolbar1->SetImages(ImageListButtons);
  TBKToolbar1->SetCurrentDock(TBKDock1);

  TTBKToolbar* bar = TBKToolbar1;
  btnClear = MakeItem(this, bar, "btnClear", "Clear Image", "Clear image", 86, true,
                      [this](TObject* s) { btnClearClick(s); });
  btnLoad = MakeItem(this, bar, "btnLoad", "Open Image", "Load image", 72, true,
                     [this](TObject* s) { btnLoadClick(s); });
  btnSave = MakeItem(this, bar, "btnSave", "Save Image", "Save without encription", 73, false,
                     [this](TObject* s) { btnSaveClick(s); });
  btnSaveCrypted = MakeItem(this, bar, "btnSaveCrypted", "Save Encrypted", "Save encripted image", 114, false,
                            [this](TObject* s) { btnSaveCryptedClick(s); });
  AddSeparator(this, bar, false);
  btnFullScreen = MakeItem(this, bar, "btnFullScreen", "Full Screen", "", 20, false,
                           [this](TObject* s) { btnFullScreenClick(s); });
  btnRotLeft = MakeItem(this, bar, "btnRotLeft", "Rotate Left", "", 45, false,
                        [this](TObject* s) { btnRotLeftClick(s); });
  btnRotRight = MakeItem(this, bar, "btnRotRight", "Rotate Right", "", 37, false,
                         [this](TObject* s) { btnRotLeftClick(s); });
  AddSeparator(this, bar, false);
  btnOptions = MakeItem(this, bar, "btnOptions", "Options", "Options", 79, true,
                        [this](TObject* s) { btnOptionsClick(s); });
  AddSeparator(this, bar, false);
  AddSeparator(this, bar, true);
  btnAbout = MakeItem(this, bar, "btnAbout", "About", "", 111, true, [this](TObject* s) { btnAboutClick(s); });
}

void TfrmMain::BuildNavBar() {
  // Built as a stored form is read: the bar takes its pages, their order
  // and its splitter position when its loading ends.
  // The bar and its splitter sit beside the view, not on it: the view then
  // is the part of the window the user sees the picture in, so a fitted
  // picture is fitted and centred there and no part of it lies under the
  // bar, and the view's cursor stays off the bar.
  UxNavBar1 = new TUxNavBar(this);
  UxNavBar1->BeginLoading();
  UxNavBar1->SetName("UxNavBar1");
  UxNavBar1->SetParent(this);
  UxNavBar1->SetAlign(alLeft);
  UxNavBar1->SetWidth(201);
  UxNavBar1->CaptionFont()->SetName("Tahoma");
  UxNavBar1->CaptionFont()->SetHeight(-15);
  UxNavBar1->CaptionFont()->SetStyle(TFontStyles{fsBold});
  UxNavBar1->Font()->SetName("MS Sans Serif");
  UxNavBar1->Font()->SetHeight(-11);
  UxNavBar1->SetMinClientHeight(60);
  UxNavBar1->SetSplitterPosition(2);
  UxNavBar1->SetActiveTabIndex(0);
  UxNavBar1->SetStyle(esOffice2003Silver);

  UxNavBarPanel1 = new TUxNavBarPanel(this);
  UxNavBarPanel1->BeginLoading();
  UxNavBarPanel1->SetName("UxNavBarPanel1");
  UxNavBarPanel1->SetParent(UxNavBar1);
  UxNavBarPanel1->SetCaption("Browser");
  UxNavBarPanel1->SetPanelIndex(0);
  UxNavBarPanel1->ReadState();
  UxNavBarPanel1->EndLoading();
  lvDirs = NewControl<TListView>(this, "lvDirs", UxNavBarPanel1);
  lvDirs->SetAlign(alClient);
  lvDirs->SetViewStyle(vsList);
  lvDirs->SetReadOnly(true);
  lvDirs->SetHideSelection(false);
  lvDirs->SetSmallImages(ImageListButtons);
  lvDirs->OnDblClick = [this](TObject* s) { lvDirsDblClick(s); };

  UxNavBarPanel2 = new TUxNavBarPanel(this);
  UxNavBarPanel2->BeginLoading();
  UxNavBarPanel2->SetName("UxNavBarPanel2");
  UxNavBarPanel2->SetParent(UxNavBar1);
  UxNavBarPanel2->SetCaption("Password box");
  UxNavBarPanel2->SetPanelIndex(1);
  UxNavBarPanel2->SetVisible(false);
  UxNavBarPanel2->ReadState();
  UxNavBarPanel2->EndLoading();
  std::tie(GradientLabel1, cbCipher, GradientLabel2, edPassword) =
      MakePassPhraseFields(this, UxNavBarPanel2, 8, 8, 185);
  cbPassWordMain = NewControl<TTBKCheckBox>(this, "cbPassWordMain", UxNavBarPanel2, 8, 112, 185, 17,
                                            "Use this password as default");
  UxNavBar1->EndLoading();

  Splitter1 = NewControl<TSplitter>(this, "Splitter1", this);
  Splitter1->SetAlign(alLeft);
  Splitter1->SetLeft(UxNavBar1->Width());
}

int32_t TfrmMain::LanguageOfLangId(uint16_t LangId) {
  switch (LangId & 0xFF) {
    case 7: return 3;
    case 10: return 6;
    case 12: return 2;
    case 16: return 4;
    case 22: return 5;
    default: return 1;
  }
}

void TfrmMain::FormCreate(TObject*) {
  FFirstActivation = true;
  FActiveLanguage = LanguageOfLangId(GetUserDefaultLangID());
  FHashManager = new THashManager(nullptr);
  FCipherManager = new TCipherManager(nullptr);
  SwitchLanguage(lxLangDispatcher1, FActiveLanguage);
  // The dialogs take the window's language also when no switch was needed.
  ApplyDialogCaptions(lxLang1);
}

void TfrmMain::ShowTitle(const std::string& Title) {
  FTitle = Title;
  SetCaption(Title);
}

void TfrmMain::FormActivate(TObject*) {
  if (!FFirstActivation) return;
  FFirstActivation = false;
  ShowTitle(kTitle);
  {
    // The start-up screen goes also when reading the settings raises (a value
    // of another kind in a damaged store); the error is still reported.
    const TScopeExit splashEnd([] {
      if (frmSplash) {
        frmSplash->Free();
        frmSplash = nullptr;
      }
    });
    LoadSettings();
    if (frmOptions->cbMaxScreen->Checked()) SetWindowState(wsMaximized);
  }
  const std::string last = ReadRegString("Options", "Browser_Last_dir", "");
  if (!last.empty() && DirectoryExists(last)) BrowseFolder(last);
}

void TfrmMain::FormDestroy(TObject*) {
  if (FCipherManager) FCipherManager->SetHashManager(nullptr);
  FreeAndNil(FHashManager);
  FreeAndNil(FCipherManager);
}

void TfrmMain::UpdateStatusBar() {
  TIEBitmap* bmp = Imago1->GetIEBitmap();
  // A view that holds no picture (a refused open kept no rows of it) shows
  // an empty bar, as at start-up.
  if (!bmp || Imago1->IsEmpty()) {
    for (int32_t i = 0; i < 4; ++i) TBKStatusBar->Panels()->PanelAt(i)->SetCaption("");
    return;
  }
  TBKStatusBar->Panels()->PanelAt(0)->SetCaption(std::to_string(bmp->GetBitCount()));
  TBKStatusBar->Panels()->PanelAt(1)->SetCaption("W: " + std::to_string(bmp->GetWidth()));
  TBKStatusBar->Panels()->PanelAt(2)->SetCaption("H: " + std::to_string(bmp->GetHeight()));
  TBKStatusBar->Panels()->PanelAt(3)->SetCaption("DPI: " + std::to_string(Imago1->DpiX()));
}

void TfrmMain::RefreshView() {
  Imago1->Update();
  Imago1->Invalidate();
}

// ---- opening

void TfrmMain::btnLoadClick(TObject*) {
  std::string name = OpenDialogFileName;
  if (!OpenDialogExecute || !OpenDialogExecute(name)) return;
  OpenDialogFileName = name;
  OpenImage(name);
  // A name typed into a folder that does not exist opened nothing, and
  // leaves no folder to list: the list keeps the one it shows.
  const std::string dir = ExtractFileDir(name);
  if (dir.empty() || DirectoryExists(dir)) BrowseFolder(dir.empty() ? std::string("/") : dir);
}

TIELoadOutcome TfrmMain::OpenImage(const std::string& FileName) {
  // The key navigation's busy flag is held while any load runs, so that an
  // arrow key the message loop dispatches inside this road (step through a
  // double-clicked file, the pass-phrase dialog) cannot start a second load
  // into the same view.
  const auto busy = HoldBusy(Timer1);
  TFileBeingOpened file(FileName);
  // A file the program cannot read (gone, a folder, a pipe, not the user's
  // to read) is told before anything changes: the view, its title and its
  // items keep the picture they showed, and a road that let the message loop
  // run into this one goes on as if nothing had happened.
  if (file.Open() != TOpenFailure::kNone) return TellNotOpened(file);
  auto endEarly = RestoreOnEarlyEnd(Imago1);
  const uint32_t road = ++FRoadCount;
  Screen->SetCursor(crHourGlass);
  if (frmOptions->cbFitOnWindow->Checked()) Imago1->AutoFit = true;
  TImagoIO* io = Imago1->GetIO();
  Imago1->PrepareBackBuffer();
  if (!ReadPlainly(file)) return TellNotOpened(file);
  // A picture that loaded takes the focus before the messages below paint
  // it: the view repaints on a change of focus, and the change then joins
  // the load's own repaint instead of copying the whole view out again.
  TIELoadOutcome outcome = io->LoadOutcome();
  if (outcome.Verdict == TIELoadVerdict::Sound && Imago1->CanFocus()) Imago1->SetFocus();
  Application->ProcessMessages();
  // A road started from the messages (a double click in the list, the open
  // button) loaded its file into the view and told its outcome: this one
  // ends without claiming the view for its own file.
  TIELoadOutcome given_up;
  given_up.Verdict = TIELoadVerdict::GivenUp;
  if (FRoadCount != road) return given_up;
  std::string message;
  if (outcome.Verdict != TIELoadVerdict::Sound) {
    const TPhraseOutcome phrases = OpenWithPassPhrase(file, road, message);
    if (phrases == TPhraseOutcome::kOvertaken) return given_up;
    outcome = phrases == TPhraseOutcome::kGivenUp ? given_up : io->LoadOutcome();
  }
  ShowOpenOutcome(FileName);
  endEarly.Release();
  // Told once the window shows what is left of the file: its rows, and the
  // title naming it, when they are shown.
  if (!message.empty()) MessageDlg(message, mtError, TMsgDlgButtons{mbOK});
  return outcome;
}

TIELoadOutcome TfrmMain::TellNotOpened(const TFileBeingOpened& File) {
  Screen->SetCursor(crDefault);
  TIELoadOutcome refused;
  refused.Verdict = TIELoadVerdict::Refused;
  refused.Text = NotOpenedText(File.Name(), File.Failure(), File.SystemError());
  MessageDlg(refused.Text, mtError, TMsgDlgButtons{mbOK});
  return refused;
}

std::string TfrmMain::NotOpenedText(const std::string& FileName, TOpenFailure Failure, int SystemError) const {
  const std::string name = ExtractFileName(FileName);
  const std::string folder = ExtractFileDir(ExpandFileName(FileName));
  switch (Failure) {
    case TOpenFailure::kMissing: return FormatMessageText("SOpenMissing", kOpenMissingText, {name, folder});
    case TOpenFailure::kNoFolder: return FormatMessageText("SOpenNoFolder", kOpenNoFolderText, {name, folder});
    case TOpenFailure::kFolder: return FormatMessageText("SOpenFolder", kOpenFolderText, {name, folder});
    case TOpenFailure::kNotAFile: return FormatMessageText("SOpenNotAFile", kOpenNotAFileText, {name, folder});
    case TOpenFailure::kNoPermission:
      return FormatMessageText("SOpenNoPermission", kOpenNoPermissionText, {name, folder});
    // The system's own reason follows as the system words it.
    default:
      return FormatMessageText("SOpenFailed", kOpenFailedText, {name, folder}) + "\n" + std::strerror(SystemError);
  }
}

bool TfrmMain::ReadPlainly(TFileBeingOpened& File) {
  TImagoIO* io = Imago1->GetIO();
  if (File.ReadThroughStream()) {
    io->LoadFromFileStream(&File.Stream(), File.Route());
    return true;
  }
  // A load by the name opens the file again, and finds it gone when it went
  // since the road opened it.
  try {
    io->LoadFromRoute(File.Route());
  } catch (const EFOpenError& e) {
    File.NoteFailure(e);
    return false;
  }
  return true;
}

TfrmMain::TPhraseOutcome TfrmMain::OpenWithPassPhrase(TFileBeingOpened& File, uint32_t Road, std::string& Message) {
  TImagoIO* io = Imago1->GetIO();
  // An encrypted file is random bytes, which a reader now and then takes for
  // a damaged file of its format: a refusal, with a reason or without, goes
  // on to the pass phrases, and the plain read's reason is told only when no
  // phrase opens the file. The message waits for the end of the road, when
  // the view shows what is left.
  // Bytes that show no picture format at all (an encrypted file's mostly
  // do), an empty file and a name of no format (an encrypted file may bear
  // any) have nothing to tell beyond the failed load itself.
  const TIELoadOutcome plainRead = io->LoadOutcome();
  const bool nothingToTell = plainRead.Verdict == TIELoadVerdict::NotOfFormat ||
                             plainRead.Reason == IECommonReason(TIECommonReason::NoFormatOfName) ||
                             plainRead.Reason == IECommonReason(TIECommonReason::EmptyFile);
  const std::string plainReason = nothingToTell ? std::string() : ReasonText(plainRead);
  const int32_t plainRows = io->DecodedRows();
  // Until a phrase opens the file, the window names no file and tells the
  // facts of what the view shows: nothing, when the read kept no rows.
  ShowRefusal(plainRows);
  TPhraseOutcome outcome = TPhraseOutcome::kTooLarge;
  if (DecryptableInMemory(File)) {
    outcome = TryPassPhrases(File, Road);
    if (outcome == TPhraseOutcome::kOvertaken) return outcome;
    // A decryption tried left its own failed load in the view.
    if (outcome != TPhraseOutcome::kOpened && outcome != TPhraseOutcome::kNoPhrase)
      ShowPlainReadAgain(File, plainRows);
  }
  if (outcome == TPhraseOutcome::kOpened) return outcome;
  // What is now shown of the file is its plain read again, or nothing.
  const std::string shown = Shown() == TShown::kDamaged
                                ? DamagedText(File.Name(), io->LoadOutcome(), Imago1->GetIEBitmap()->Height())
                                : std::string();
  if (outcome == TPhraseOutcome::kTooLarge) {
    // Decrypted data live in memory only: a file larger than the memory
    // free now cannot be decrypted, whatever the pass phrase, and asking
    // for one would only lead to the system ending the program.
    const std::string tooLarge = TooLargeToDecryptText(File.Size(), AvailablePhysicalMemory());
    const std::string plain = !shown.empty() ? shown : plainReason.empty() ? std::string() : NotAPictureText(File.Name(), plainReason);
    Message = plain.empty() ? tooLarge : plain + "\n\n" + tooLarge;
  } else {
    Message = PhraseOutcomeText(outcome, File.Name(), shown, plainReason);
  }
  return outcome;
}

TfrmMain::TPhraseOutcome TfrmMain::TryPassPhrases(TFileBeingOpened& File, uint32_t Road) {
  const bool byDefault = cbPassWordMain->Checked();
  if (byDefault) {
    const TIELoadOutcome loaded = DecryptAndLoad(File, cbCipher->ItemIndex(), edPassword->Text());
    if (FRoadCount != Road) return TPhraseOutcome::kOvertaken;
    if (loaded.Verdict == TIELoadVerdict::Sound) return TPhraseOutcome::kOpened;
    if (loaded.Verdict == TIELoadVerdict::GivenUp) return TPhraseOutcome::kGivenUp;
  }
  // The phrase is asked once per file, also for a plain file that is merely
  // damaged: the user may know it to be encrypted. The dialog's box has
  // served once this ends: the phrase stays only where the user asked to
  // keep it (the dialog refills the box from what it remembers).
  const TScopeExit clearPhrase([] { frmPassword->edPassword->Clear(); });
  if (frmPassword->ShowModal() != mrOk)
    return byDefault ? TPhraseOutcome::kNoPhraseAfterDefault : TPhraseOutcome::kNoPhrase;
  const TIELoadOutcome loaded =
      DecryptAndLoad(File, frmPassword->cbCipher->ItemIndex(), frmPassword->edPassword->Text());
  if (FRoadCount != Road) return TPhraseOutcome::kOvertaken;
  if (loaded.Verdict == TIELoadVerdict::GivenUp) return TPhraseOutcome::kGivenUp;
  if (loaded.Verdict != TIELoadVerdict::Sound) return TPhraseOutcome::kWrongPhrase;
  if (frmPassword->cbRemember->Checked()) {
    cbCipher->SetItemIndex(frmPassword->cbCipher->ItemIndex());
    edPassword->SetText(frmPassword->edPassword->Text());
    cbPassWordMain->SetChecked(true);
  }
  return TPhraseOutcome::kOpened;
}

std::string TfrmMain::PhraseOutcomeText(TPhraseOutcome Outcome, const std::string& FileName, const std::string& DamagedShown,
                                        const std::string& PlainReason) const {
  switch (Outcome) {
    case TPhraseOutcome::kWrongPhrase:
      if (!DamagedShown.empty()) return std::string(kWrongPhraseText) + "\n\n" + DamagedShown;
      return PlainReason.empty() ? std::string(kWrongPhraseText)
                                 : std::string(kWrongPhraseText) + "\n\n" + NotDecryptedEitherText(FileName, PlainReason);
    // No phrase from the user: the file is taken for what its plain read
    // found, a damaged picture, and the user is told why.
    case TPhraseOutcome::kNoPhrase:
    case TPhraseOutcome::kNoPhraseAfterDefault:
      if (!DamagedShown.empty()) return DamagedShown;
      return PlainReason.empty() ? std::string() : NotAPictureText(FileName, PlainReason);
    // Given up by the user: nothing is known about the phrase, but a damaged
    // picture now shown is not shown without a word.
    default: return DamagedShown;
  }
}

std::string TfrmMain::DamagedText(const std::string& FileName, const TIELoadOutcome& Outcome, int32_t Height) const {
  const std::string name = ExtractFileName(FileName);
  const int32_t valid = std::clamp(Outcome.ValidRows, 0, Height);
  std::string told;
  if (valid == Height)
    told = FormatMessageText("SDamagedAfter", kDamagedAfterText, {name});
  else if (Outcome.DecodedRows <= valid)
    told = FormatMessageText("SDamagedRows", kDamagedRowsText, {name, valid, Height});
  else if (valid > 0)
    told = FormatMessageText("SDamagedDecoded", kDamagedDecodedText, {name, valid, Height});
  else
    told = FormatMessageText("SDamagedFromStart", kDamagedFromStartText, {name});
  return told + "\n" + ReasonText(Outcome);
}

TfrmMain::TShown TfrmMain::Shown() const {
  TImagoIO* io = Imago1->GetIO();
  // The view may have been emptied since the load (no plain rows to show
  // again after wrong phrases): what it holds decides, with the verdict.
  if (io->DecodedRows() == 0) return TShown::kNothing;
  return io->LoadOutcome().Verdict == TIELoadVerdict::Sound ? TShown::kPicture : TShown::kDamaged;
}

// The verdict and the view are two facts: a damaged picture shows the rows
// its decoder gave, and the title names its file, but only a sound one is
// offered to be saved. A saved copy would be a whole, sound file to every
// reader, the rows the damaged file does not vouch for in it as if they were
// the picture's and the damage no longer told; the damaged file itself stays
// for whatever reader may make more of it. Looking at the rows shown (full
// screen) and turning them is harmless.
void TfrmMain::ShowOpenOutcome(const std::string& FileName) {
  const TShown shown = Shown();
  // Whatever this road leaves in the view, the picture shown before is gone:
  // so are its copies kept for undoing a turn.
  ImagoProc1->ClearAllUndo();
  ImagoProc1->ClearAllRedo();
  // A refusal whose decoder gave no rows leaves nothing of this file in the
  // view, and perhaps the picture shown before, which the title and the
  // disabled items no longer name: the view is emptied to agree with them.
  // Rows it gave are shown, whether or not they are counted the file's.
  if (shown == TShown::kNothing) Imago1->Blank();
  UpdateStatusBar();
  Imago1->AutoFit = false;
  FPictureFileName = shown != TShown::kNothing ? FileName : std::string();
  // The full-screen window shows what the view shows; it keeps no copy of a
  // picture the main window no longer names.
  if (frmFullScreen->FIsOpen) {
    if (shown == TShown::kNothing)
      frmFullScreen->ReleaseImage();
    else
      frmFullScreen->CopyImageFrom(Imago1);
  }
  ShowTitle(shown != TShown::kNothing ? std::string(kTitle) + " - [" + ExtractFileName(FileName) + "]"
                                      : std::string(kTitle));
  const bool sound = shown == TShown::kPicture, seen = shown != TShown::kNothing;
  btnFullScreen->SetEnabled(seen);
  btnSave->SetEnabled(sound);
  btnSaveCrypted->SetEnabled(sound);
  btnRotLeft->SetEnabled(seen);
  btnRotRight->SetEnabled(seen);
  // A load updates the view itself, and the messages above usually painted
  // it already: rendering the same picture again would double the work the
  // open costs after the decode.
  if (shown == TShown::kNothing || Imago1->RenderDue()) RefreshView();
  if (Imago1->CanFocus()) Imago1->SetFocus();
  Screen->SetCursor(crDefault);
}

// Whether the first bytes of a large file, decrypted, rule the phrase out:
// they cannot begin a file that the reader of the format the file's
// extension names reads. A wrong pass phrase or cipher, or a file that is no
// encrypted picture at all, shows there: such a file is not read whole into
// memory to find out (a file of gigabytes would take minutes, or more memory
// than there is). Only what those bytes prove wrong rules a phrase out, never
// what lies past them (a TIFF's directory usually follows its pixels). Small
// files, and formats whose files cannot be told by how they begin, are never
// ruled out here. The source is back at its start afterwards, and the
// cipher's next coding starts again from its first block, as every coding
// does.
bool TfrmMain::HeaderRulesOutPhrase(TStream& Source, const TIEFormatHandler* Handler) {
  // Whole pieces of the coder (4096 bytes each) and whole blocks of every
  // cipher of the list: the header decrypts as it does within the file.
  constexpr int64_t kHeaderBytes = 48 * 1024;
  constexpr int64_t kLargeFile = int64_t{16} << 20;
  TCipher* cipher = FCipherManager->GetCipher();
  if (Source.Size() <= kLargeFile || !cipher || cipher->BlockSize() <= 0 ||
      kHeaderBytes % cipher->BlockSize() != 0 || !Handler || !Handler->HeaderTest)
    return false;
  TWipedMemoryStream head;
  head.SetSize(kHeaderBytes);
  Source.SetPosition(0);
  Source.ReadBuffer(head.Memory(), kHeaderBytes);
  Source.SetPosition(0);
  head.SetPosition(0);
  cipher->ProcessStream(&head, &head, kHeaderBytes, caDecode);
  head.SetPosition(0);
  return !Handler->HeaderTest(&head);
}

void TfrmMain::ShowPlainReadAgain(TFileBeingOpened& File, int32_t PlainRows) {
  // The attempts to decrypt left their own failed loads in the view: the
  // rows the plain read kept of a damaged picture are worth showing, the
  // bytes a wrong phrase made are not.
  if (PlainRows > 0) {
    ReadPlainly(File);
    return;
  }
  // The blanked view keeps one pixel, which the decryption's rows would
  // still be counted in: the view would be told to show a damaged picture,
  // named in the title, where it shows nothing. The load is undone too.
  LoadNothing();
  Imago1->Blank();
}

TIELoadOutcome TfrmMain::LoadNothing() {
  TImagoIO* io = Imago1->GetIO();
  TZeroedMemoryStream none(0);
  io->LoadFromStreamOfType(&none, ieftUnknown);
  return io->LoadOutcome();
}

void TfrmMain::ShowRefusal(int32_t Rows) {
  if (Rows == 0 && !Imago1->IsEmpty()) {
    Imago1->Blank();
    RefreshView();
  }
  ShowTitle(kTitle);
  UpdateStatusBar();
}

std::string TfrmMain::DecryptingText(int32_t Percent) const {
  return FormatMessageText("SDecrypting", kDecryptingText, {Percent});
}

std::string TfrmMain::SavingText(int32_t Percent) const {
  return FormatMessageText("SSaving", kSavingText, {Percent});
}

std::string TfrmMain::MessageText(const char* Identifier, const char* English) const {
  std::string text = lxLang1 ? lxLang1->LookupStringOrDefault(Identifier) : std::string();
  return text.empty() ? std::string(English) : text;
}

std::string TfrmMain::FormatMessageText(const char* Identifier, const char* English,
                                        std::initializer_list<TVarRec> Args) const {
  try {
    return Format(MessageText(Identifier, English), Args);
  } catch (const EConvertError&) {
    // A translation file's text that does not take these values.
    return Format(English, Args);
  }
}

std::string TfrmMain::NotAPictureText(const std::string& FileName, const std::string& Reason) const {
  return FormatMessageText("SNotAPicture", kNotAPictureText, {ExtractFileName(FileName)}) + "\n" + Reason;
}

std::string TfrmMain::ReasonText(const TIELoadOutcome& Outcome) const { return ReasonText(Outcome.Reason); }

std::string TfrmMain::ReasonText(const TIEReason& Reason) const {
  return IEReasonText(Reason, [this](const std::string& Key, const std::string&) {
    return lxLang1 ? lxLang1->LookupStringOrDefault(Key) : std::string();
  });
}

std::string TfrmMain::NotDecryptedEitherText(const std::string& FileName, const std::string& Reason) const {
  return FormatMessageText("SNotAPictureEither", kNotAPictureEitherText, {ExtractFileName(FileName)}) + "\n" + Reason;
}

bool TfrmMain::DecryptableInMemory(TFileBeingOpened& File) {
  // A file no reader takes is not decrypted at all.
  if (File.Type() == ieftUnknown) return true;
  const int64_t size = File.Size();
  const int64_t memory = AvailablePhysicalMemory();
  // A machine that does not tell its free memory is trusted.
  return size <= 0 || memory <= 0 || size <= memory;
}

std::string TfrmMain::TooLargeToDecryptText(int64_t FileBytes, int64_t FreeBytes) const {
  auto mib = [](int64_t b) { return (b >> 20) + ((b & 0xFFFFF) != 0 ? 1 : 0); };
  return FormatMessageText("STooLargeToDecrypt", kTooLargeToDecryptText, {mib(FileBytes), mib(FreeBytes)});
}

// Decrypting a large file takes a while (seconds for every hundred
// megabytes). Meanwhile the window keeps answering, the status bar shows how
// far it has come, and Escape gives it up, as does another file opened
// meanwhile. False when given up; Dest then holds only what was done.
bool TfrmMain::DecryptWithProgress(TStream& Source, TStream& Dest) {
  using Clock = std::chrono::steady_clock;
  // Often enough for the window to answer at once, seldom enough to cost
  // nothing beside the cipher.
  constexpr auto kPumpEvery = std::chrono::milliseconds(50);
  const uint32_t road = FRoadCount;
  const auto decrypting = ScopedValue(FDecryption, TDecryption::kRunning);
  TStatusProgress shown(TBKStatusBar);
  Clock::time_point next = Clock::now();
  const TProgressEvent progress = [&](TObject*, int64_t Current, int64_t Maximal) {
    if (Maximal <= 0 || Clock::now() < next) return;
    shown.Show(DecryptingText(static_cast<int32_t>(Current * 100 / Maximal)));
    Application->ProcessMessages();
    next = Clock::now() + kPumpEvery;
    // The coding stops at the silent exception, which leaves only this
    // function, and the decryption ends given up.
    if (FDecryption == TDecryption::kGiveUpAsked || FRoadCount != road || Application->Terminated()) Abort();
  };
  try {
    FCipherManager->GetCipher()->ProcessStream(&Source, &Dest, Source.Size(), caDecode, progress);
  } catch (const EAbort&) {
    return false;
  }
  return true;
}

void TfrmMain::FormKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_ESCAPE && FDecryption == TDecryption::kRunning) {
    FDecryption = TDecryption::kGiveUpAsked;
    Key = 0;
  }
}

// The file is decrypted into memory and read from there with the format of
// its extension: no plain image data reaches the disk, and no file beside it
// is created, overwritten or deleted.
TIELoadOutcome TfrmMain::DecryptAndLoad(TFileBeingOpened& File, int32_t CipherIndex,
                                        const std::string& PassPhrase) {
  TImagoIO* io = Imago1->GetIO();
  // A decryption that cannot give a picture (no reader takes the file's
  // type, or the decrypted header rules the phrase out) fails as the load
  // of the decrypted bytes would, without decrypting a file of any size.
  // The file the road opened before its plain read (a web address, which a
  // load fetches and the road never opens, raises here).
  TStream& source = File.Stream();
  if (File.Type() == ieftUnknown) return LoadNothing();
  // Decrypted into one block of the file's size whose pages cost only as
  // they are filled, and whose filled part is zeroed when the stream goes,
  // also when the load raises.
  std::unique_ptr<TZeroedMemoryStream> data;
  {
    PrepareCipher(*FCipherManager, *FHashManager, CipherIndex, PassPhrase);
    // The key goes as soon as the file is decrypted, whichever way this ends.
    const TScopeExit burnKey([this] { FCipherManager->Burn(); });
    if (HeaderRulesOutPhrase(source, File.Route().Handler)) return LoadNothing();
    try {
      data = std::make_unique<TZeroedMemoryStream>(source.Size());
    } catch (const std::bad_alloc&) {
      throw EOutOfMemory(TooLargeToDecryptText(source.Size(), AvailablePhysicalMemory()));
    }
    source.SetPosition(0);
    // Given up: the view keeps what the failed load left, or what a file
    // opened meanwhile put there.
    if (!DecryptWithProgress(source, *data)) {
      TIELoadOutcome given_up;
      given_up.Verdict = TIELoadVerdict::GivenUp;
      return given_up;
    }
  }
  data->SetPosition(0);
  io->LoadFromStreamOfRoute(data.get(), File.Route());
  return io->LoadOutcome();
}

// ---- saving

std::string TfrmMain::NotSavedText(const std::string& FileName) const {
  const std::string name = ExtractFileName(FileName), ext = LowerCase(ExtractFileExt(FileName));
  if (ext.empty() || ext == ".") return FormatMessageText("SNoExtension", kNoExtensionText, {name});
  if (WritesExtension(ext)) return FormatMessageText("SNotSaved", kNotSavedText, {name});
  if (ReadsExtension(ext)) return FormatMessageText("SNoWriter", kNoWriterText, {name, ext});
  return FormatMessageText("SNoFormat", kNoFormatText, {name, ext});
}

bool TfrmMain::WriteImage(const std::string& FileName, int32_t Type, TStream& Stream, TSaveProgress& Progress) {
  TImagoIO* io = Imago1->GetIO();
  // The name tells a writer of several kinds of file which one is meant (a
  // greymap named .pgm, a bitmap named .pbm).
  io->Params()->FileName = FileName;
  const auto progress = ScopedValue(
      io->OnProgress, TIEProgressEvent([&Progress](TObject*, int32_t Percent) { Progress.Tell(Percent); }));
  io->SaveToStream(&Stream, Type);
  const TIESaveOutcome& outcome = io->SaveOutcome();
  if (outcome.Verdict != TIESaveVerdict::Saved) {
    // The file system refused a write, whatever the writer made of it: the
    // file is told with its folder, and the system's reason.
    if (outcome.WriteRefused) {
      TellSaveFailure(NotWrittenText(FileName, outcome.Reason));
      return false;
    }
    Stream.SetSize(0);
    // Else the writer says why: a picture its format cannot hold, memory
    // the machine did not give.
    const std::string reason = ReasonText(outcome.Reason);
    TellSaveFailure(NotSavedText(FileName) + (reason.empty() ? std::string() : "\n" + reason));
    return false;
  }
  return true;
}

void TfrmMain::TellSaveFailure(const std::string& Text) {
  Screen->SetCursor(crDefault);
  MessageDlg(Text, mtError, TMsgDlgButtons{mbOK});
}

bool TfrmMain::ReadsAsPicture(TStream& Data, int32_t Type, TSaveProgress* Progress) {
  // Read as the open road reads, into a picture of its own that is wiped
  // when it goes.
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  if (Progress) io->OnProgress = [Progress](TObject*, int32_t Percent) { Progress->Tell(Percent); };
  Data.SetPosition(0);
  io->LoadFromStreamOfType(&Data, Type);
  Data.SetPosition(0);
  return io->LoadOutcome().Verdict == TIELoadVerdict::Sound;
}

bool TfrmMain::MayReplace(const std::string& FileName) {
  // A save goes through a new file renamed into place, which the folder's
  // permissions allow whatever the old file's say: the user is asked, as
  // editors do, before a file someone protected is replaced. The new file
  // keeps the old one's permissions, so it stays protected.
  if (!FileIsWriteProtected(FileName)) return true;
  return MessageDlgDef(FormatMessageText("SWriteProtected", kWriteProtectedText, {ExtractFileName(FileName)}) +
                           "\n" + MessageText("SReplaceAnyway", kReplaceAnywayText),
                       mtWarning, TMsgDlgButtons{mbYes, mbNo}, mbNo) == mrYes;
}

void TfrmMain::SaveAs(const TSaveEncoder& Encode) {
  // A save road writes a JPEG file with the quality the options dialog
  // shows, or with the one the user chose through the save dialog's Advanced
  // button, which starts from it. The picture keeps its own quality for
  // later uses.
  TIOParamsVals* params = Imago1->GetIO()->Params();
  const auto quality =
      ScopedValue(params->JpegQuality, std::clamp(ReadRegInteger("Options", "JPG_Quality", 100), 0, 100));
  // So are the other choices made through the Advanced button, and what the
  // writer notes in the record: the picture keeps the parameters it was
  // opened with, and neither a later save of it without the button (in
  // another format, say, where a black-and-white GIF would make a
  // black-and-white bitmap) nor a picture opened later (whose TIFF a JPEG
  // compression chosen here would make lossy) is written with them.
  TIOParamsVals opened(nullptr);
  opened.Assign(params);
  const TScopeExit keepOpened([params, &opened] { params->Assign(&opened); });
  SaveDialogFileName = FPictureFileName;
  std::string name = SaveDialogFileName;
  if (!SaveDialogExecute || !SaveDialogExecute(name)) return;
  SaveDialogFileName = name;
  if (!MayReplace(name)) return;
  // A name whose extension no writer takes is refused with its reason
  // before anything is written.
  const TIOFormatEntry* format = FindFormatInfoByExtension(ExtractFileExt(name));
  if (!format || !format->WriteProc) {
    MessageDlg(NotSavedText(name), mtError, TMsgDlgButtons{mbOK});
    return;
  }
  // From here the road works on its own: the pointer shows it busy, and the
  // window shows whole again where the dialogs were, before the writer
  // takes the thread.
  Screen->SetCursor(crHourGlass);
  const TScopeExit pointerBack([] { Screen->SetCursor(crDefault); });
  RedrawWindow(Handle(), nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  PumpPaintMessages();
  // The picture goes straight into a new file beside the target, linked
  // into place only when it is whole: a plain save is the picture the user
  // saves plainly, an encrypted one only its coding. A file the folder or
  // the disk does not take (no room, no permission) is named with the
  // folder, in the user's language, and the system's own reason follows as
  // the system words it. The old file stays as it was.
  TSaveProgress progress(TBKStatusBar, [this](int32_t Percent) { return SavingText(Percent); });
  try {
    TAtomicFileWriter out(name);
    if (!Encode(name, format->TypeId, *out.Stream(), progress)) return;
    out.Commit();
  } catch (const EStreamError& e) {
    TellSaveFailure(NotWrittenText(name, IEReasonOfSystemError(e.ErrorCode(), /*Writing=*/true)));
  }
}

std::string TfrmMain::NotWrittenText(const std::string& FileName, const TIEReason& Reason) const {
  const std::string folder = ExtractFileDir(ExpandFileName(FileName));
  const std::string reason = ReasonText(Reason);
  return FormatMessageText("SNotWritten", kNotWrittenText, {ExtractFileName(FileName), folder}) + "\n" + reason;
}

void TfrmMain::btnSaveClick(TObject*) {
  SaveAs([this](const std::string& Name, int32_t Type, TStream& File, TSaveProgress& Progress) {
    return WriteImage(Name, Type, File, Progress);
  });
}

void TfrmMain::btnSaveCryptedClick(TObject*) {
  if (frmPassword->ShowModal() != mrOk) return;
  // The dialog's box holds the phrase only until this road has used it, or
  // has ended without using it.
  const TScopeExit clearPhrase([] { frmPassword->edPassword->Clear(); });
  SaveAs([this](const std::string& Name, int32_t Type, TStream& File, TSaveProgress& Progress) {
    return EncryptImage(Name, Type, File, Progress);
  });
}

bool TfrmMain::EncryptImage(const std::string& FileName, int32_t Type, TStream& File, TSaveProgress& Progress) {
  // The writer writes into the file as into any other, a header it goes
  // back to included, but every byte reaches the file sealed under this
  // process's storage key; the file is then coded in place under the phrase,
  // a piece at a time. The plain file is whole nowhere: on disk it is
  // sealed, in memory only the piece being coded, wiped after.
  // The three steps share the bar as they share the time: reading the
  // picture back takes about as long as writing it.
  TIESealedStream sealed(File);
  Progress.SetShare(0, 40);
  if (!WriteImage(FileName, Type, sealed, Progress)) return false;
  // The open road finds an encrypted file only because its plain read fails,
  // and shows it only when the decrypted bytes read as a picture: a file is
  // written only when both hold, else the user could never open it again.
  Progress.SetShare(40, 75);
  if (!ReadsAsPicture(sealed, Type, &Progress)) {
    TellSaveFailure(FormatMessageText("SNotSavedUnreadable", kNotSavedUnreadableText, {ExtractFileName(FileName)}));
    return false;
  }
  Progress.SetShare(75, 100);
  sealed.SetPosition(0);
  File.SetPosition(0);
  // The coding goes over every byte the writer wrote, or raises: a sealed
  // file that ends early and a write the disk refuses both end the save
  // (the coder counts what it read and writes whole pieces), so the file
  // never keeps a tail sealed under the process's key instead of the phrase.
  EncryptWithPhrase(*FCipherManager, *FHashManager, frmPassword->cbCipher->ItemIndex(),
                    frmPassword->edPassword->Text(), sealed, File, [&Progress](TObject*, int64_t Done, int64_t All) {
                      if (All > 0) Progress.Tell(static_cast<int32_t>(Done * 100 / All));
                    });
  if (ReadsAsPicture(File, Type)) {
    TellSaveFailure(FormatMessageText("SNotSavedPhrase", kNotSavedPhraseText, {ExtractFileName(FileName)}));
    return false;
  }
  return true;
}

// ---- folder browser

void TfrmMain::BrowseFolder(const std::string& Dir) {
  FCurrentDir = Dir;
  lvDirs->Items()->Clear();
  struct TEntry {
    std::string name;
    bool folder;
  };
  // Every entry but ".", hidden ones too, a link to a folder as a folder;
  // the search gives ".." first, then the names ignoring case.
  std::vector<TEntry> entries;
  TSearchRec f;
  for (int rc = FindFirst(Dir + "/*", faAnyFile, f); rc == 0; rc = FindNext(f))
    if (f.Name != ".") entries.push_back(TEntry{f.Name, (f.Attr & faDirectory) != 0});
  FindClose(f);
  // One layout for the whole listing: a folder of thousands of entries would
  // otherwise be measured again after every added item.
  TListItems* items = lvDirs->Items();
  items->BeginUpdate();
  const TScopeExit updateEnd([items] { items->EndUpdate(); });
  for (const TEntry& e : entries) {
    int32_t icon = kIconEntry;
    if (LowerCase(e.name).find(".jpg") != std::string::npos) icon = kIconJpeg;
    // A plain folder; a hidden one keeps the other icons.
    if (e.folder && (e.name == ".." || e.name[0] != '.')) icon = kIconFolder;
    TListItem* item = items->Add();
    item->SetCaption(e.name);
    item->SetImageIndex(icon);
  }
  WriteRegString("Options", "Browser_Last_dir", Dir);
}

void TfrmMain::lvDirsDblClick(TObject*) {
  const TListItem* item = lvDirs->Selected();
  if (!item || FCurrentDir.empty()) return;
  // Every ".." adds to the folder's name; before it grows past what the
  // system takes (and the browser could go nowhere), the folder's real name
  // stands in for it.
  std::string dir = FCurrentDir;
  if (dir.size() > kLongFolderName) {
    if (char* real = ::realpath(dir.c_str(), nullptr)) {
      dir = real;
      ::free(real);
    }
  }
  const std::string path = dir + "/" + item->Caption();
  // A folder is listed. Anything else is opened, and what cannot be (a file
  // gone since the folder was listed, a pipe, a file the user may not read)
  // is told rather than passed over without a word.
  if (DirectoryExists(path)) {
    FCurrentDir = path;
    BrowseFolder(path);
  } else {
    OpenImage(path);
  }
}

void TfrmMain::Imago1KeyUp(TObject*, uint16_t& Key, TShiftState) {
  // Busy: a step or an open road runs, and this key came from its messages.
  if (Timer1->Enabled()) return;
  const auto busy = HoldBusy(Timer1);
  if (lvDirs->ItemIndex() >= 0 && !FCurrentDir.empty()) {
    const int32_t selected = lvDirs->ItemIndex();
    int32_t n = selected;
    if (Key == VK_RIGHT || Key == VK_DOWN) ++n;
    else if (Key == VK_LEFT || Key == VK_UP) --n;
    if (n >= 0 && n < lvDirs->Items()->Count() && n != selected) {
      lvDirs->SetItemIndex(n);
      lvDirs->Items()->Item(n)->MakeVisible(true);
      lvDirsDblClick(lvDirs);
    }
    Key = 0;
    Application->ProcessMessages();
  }
}

// ---- image commands

void TfrmMain::btnClearClick(TObject*) {
  Imago1->Clear();
  // The picture is gone, and so are its copies kept for undoing a turn; the
  // cleared image belongs to no file.
  ImagoProc1->ClearAllUndo();
  ImagoProc1->ClearAllRedo();
  FPictureFileName.clear();
  ShowTitle(kTitle);
  RefreshView();
}

void TfrmMain::btnFullScreenClick(TObject*) {
  frmFullScreen->CopyImageFrom(Imago1);
  frmFullScreen->FIsOpen = true;
  ShowCursor(false);
  frmFullScreen->ShowModal();
  // However the window ended, the cursor comes back once.
  if (frmFullScreen->FIsOpen) {
    frmFullScreen->FIsOpen = false;
    ShowCursor(true);
  }
}

void TfrmMain::btnRotLeftClick(TObject* Sender) {
  auto endEarly = RestoreOnEarlyEnd(Imago1);
  const bool autoFit = Imago1->AutoFit;
  Screen->SetCursor(crHourGlass);
  ImagoProc1->Rotate(Sender == btnRotRight ? 270 : 90, false, raNone, TColor(-1));
  // A picture fitted on opening is fitted again: turned, it has another
  // shape than the one it was fitted to.
  if (frmOptions->cbFitOnWindow->Checked()) Imago1->Fit();
  RefreshView();
  UpdateStatusBar();
  Screen->SetCursor(crDefault);
  Imago1->AutoFit = autoFit;
  endEarly.Release();
}

void TfrmMain::btnOptionsClick(TObject*) { frmOptions->ShowModal(); }

void TfrmMain::btnAboutClick(TObject*) { ShowAbout(); }
