#pragma once
// The main window: toolbar, navigation bar with the folder browser and the
// pass-phrase box, the image view and the status bar; the roads of opening,
// saving, browsing, full screen and rotation start here.

#include <functional>
#include <initializer_list>
#include <string>

#include "imaging/io/IELoadOutcome.h"
#include "rtl/StrUtils.h"
#include "ui/TForm.h"

class TAppImago;
class TComboBox;
class TEdit;
class TListView;
class TSplitter;
class TCipherManager;
class TFileBeingOpened;
class TGradientLabel;
class THashManager;
class TImageList;
class TImago;
class TImagoProc;
class TTBKCheckBox;
class TTBKDock;
class TTBKItem;
class TTBKSeparatorItem;
class TTBKStatusBar;
class TTBKToolbar;
struct TIEFormatHandler;
class TTimer;
class TUxNavBar;
class TUxNavBarPanel;
class TOpenImagoDialog;
class TlxLang;
class TlxLangDispatcher;
class TSaveImagoDialog;

constexpr const char* kTitle = "Nobrivo 1.40";
// After a wrong pass phrase the program says so in Spanish, whatever the
// language of the window.
constexpr const char* kWrongPhraseText = "Clave incorrecta, no se puede cargar la imagen";
// The main window's own messages in English; the translation data carry
// them in every language of the window.
constexpr const char* kNotAPictureText = "The file \"%s\" cannot be opened as a picture:";
constexpr const char* kNotAPictureEitherText = "Without decryption, the file \"%s\" cannot be opened as a picture either:";
// A file the open road cannot read, named with its folder; where the system
// refused for a reason of its own, its words follow on the next line.
constexpr const char* kOpenMissingText = "The file \"%s\" cannot be opened: there is no file of that name in the folder %s.";
constexpr const char* kOpenNoFolderText = "The file \"%s\" cannot be opened: the folder %s does not exist.";
constexpr const char* kOpenFolderText = "\"%s\" cannot be opened as a picture: it is a folder, not a file (in the folder %s).";
constexpr const char* kOpenNotAFileText =
    "\"%s\" cannot be opened as a picture: it is a pipe, a device or a socket, not a file (in the folder %s).";
constexpr const char* kOpenNoPermissionText =
    "The file \"%s\" cannot be opened: you are not allowed to read it (in the folder %s).";
constexpr const char* kOpenFailedText = "The file \"%s\" in the folder %s cannot be opened:";
// A damaged picture whose rows are shown: the rows read (in the file's own
// order) before the damage was found, of all its rows, and whether more
// were decoded. A decoder meets damage where it can no longer go on, which
// may be some way after the damage itself: the rows before that point are
// told as read before it, not as sure to be right. The reason follows on
// the next line.
constexpr const char* kDamagedRowsText =
    "The file \"%s\" is damaged: the %d of its picture's %d rows read before the damage was found are shown.";
constexpr const char* kDamagedAfterText = "The file \"%s\" is damaged after its picture: the whole picture is shown.";
constexpr const char* kDamagedDecodedText =
    "The file \"%s\" is damaged: its picture is shown as far as it could be decoded; the damage was found after %d of "
    "its %d rows.";
constexpr const char* kDamagedFromStartText =
    "The file \"%s\" is damaged from its picture's first row on: the picture is shown as far as it could be "
    "decoded, but no row is sure to be right.";
constexpr const char* kTooLargeToDecryptText =
    "The file takes %d MB, more than the %d MB of free memory it would be decrypted in: it cannot be opened.";
constexpr const char* kNotSavedUnreadableText =
    "The image was not saved as \"%s\": the file written would not open again as a picture.";
constexpr const char* kNotSavedText = "The image could not be saved as \"%s\".";
constexpr const char* kNoWriterText =
    "The image could not be saved as \"%s\": the program reads %s files but does not write them.";
constexpr const char* kNoFormatText = "The image could not be saved as \"%s\": no picture format has the extension %s.";
constexpr const char* kNoExtensionText =
    "The image could not be saved as \"%s\": the name has no extension to tell the picture format.";
constexpr const char* kNotWrittenText = "The image could not be saved as \"%s\" in the folder %s:";
constexpr const char* kWriteProtectedText = "%s is write-protected.";
constexpr const char* kReplaceAnywayText = "Do you want to replace it anyway?";
constexpr const char* kDecryptingText = "Decrypting: %d%%";
constexpr const char* kSavingText = "Saving: %d%%";
constexpr const char* kNotSavedPhraseText =
    "The image was not saved as \"%s\": encrypted under this pass phrase, the file would open as another "
    "picture without asking for it. Choose another pass phrase.";

// Asks for a file name; false when cancelled. FileName holds the preset.
using TFileNameDialog = std::function<bool(std::string& FileName)>;

enum class TOpenFailure : uint8_t;

class TfrmMain : public TForm {
  RTL_CLASS(TfrmMain, TForm)
 public:
  explicit TfrmMain(TComponent* AOwner);

  TAppImago* Imago1;
  TUxNavBar* UxNavBar1;
  TUxNavBarPanel* UxNavBarPanel1;
  TListView* lvDirs;
  TUxNavBarPanel* UxNavBarPanel2;
  TGradientLabel* GradientLabel1;
  TGradientLabel* GradientLabel2;
  TComboBox* cbCipher;
  TEdit* edPassword;
  TTBKCheckBox* cbPassWordMain;
  TSplitter* Splitter1;
  TTBKDock* TBKDock1;
  TTBKToolbar* TBKToolbar1;
  TTBKItem* btnClear;
  TTBKItem* btnLoad;
  TTBKItem* btnSave;
  TTBKItem* btnSaveCrypted;
  TTBKItem* btnFullScreen;
  TTBKItem* btnRotLeft;
  TTBKItem* btnRotRight;
  TTBKItem* btnOptions;
  TTBKItem* btnAbout;
  TTBKStatusBar* TBKStatusBar;
  TImageList* ImageListButtons;
  TImagoProc* ImagoProc1;
  // Never runs as a timer: its Enabled is the busy flag of the key
  // navigation, held by every open road and every step of the keys
  // (HoldBusy).
  TTimer* Timer1;
  // The window's texts in every language, and the switch of all windows.
  TlxLang* lxLang1;
  TlxLangDispatcher* lxLangDispatcher1;

  TOpenImagoDialog* OpenImagoDialog1;
  TSaveImagoDialog* SaveImagoDialog1;
  // The runs of the file dialogs. The save dialog proposes the name of the
  // picture shown, however it was opened.
  TFileNameDialog OpenDialogExecute;
  TFileNameDialog SaveDialogExecute;
  std::string OpenDialogFileName;
  std::string SaveDialogFileName;

  // The user-interface language: 1 English, 2 French, 3 German, 4 Italian,
  // 5 Portuguese, 6 Spanish.
  int32_t ActiveLanguage() const { return FActiveLanguage; }
  static int32_t LanguageOfLangId(uint16_t LangId);

  const std::string& CurrentDir() const { return FCurrentDir; }
  THashManager* HashManager() const { return FHashManager; }
  TCipherManager* CipherManager() const { return FCipherManager; }

  // The open road of FileName: its plain read, then the pass phrases when
  // that is refused. What the road came to: the load that ended it, or
  // given up (Escape during a decryption, or another file opened meanwhile).
  // A file that cannot be read is told and ends the road before any load:
  // Refused, with the words told.
  TIELoadOutcome OpenImage(const std::string& FileName);
  // Why FileName cannot be opened, as the user is told.
  std::string NotOpenedText(const std::string& FileName, TOpenFailure Failure, int SystemError) const;
  // What the user is told of a damaged picture of FileName whose rows are
  // shown: which rows, of its Height, with the reason of Outcome.
  std::string DamagedText(const std::string& FileName, const TIELoadOutcome& Outcome, int32_t Height) const;
  // The message for a file that memory cannot hold decrypted.
  std::string TooLargeToDecryptText(int64_t FileBytes, int64_t FreeBytes) const;
  // The messages of the file FileName whose plain read was refused for
  // Reason: when no phrase was tried, and after a wrong phrase.
  std::string NotAPictureText(const std::string& FileName, const std::string& Reason) const;
  // Why a load came to Outcome, in the active language (English where the
  // translation has no words for its reason).
  std::string ReasonText(const TIELoadOutcome& Outcome) const;
  std::string ReasonText(const TIEReason& Reason) const;
  std::string NotDecryptedEitherText(const std::string& FileName, const std::string& Reason) const;
  // Why the picture could not be saved under FileName: its extension names
  // no format, or one the program reads but does not write, or the writer
  // failed (then followed by the writer's reason).
  std::string NotSavedText(const std::string& FileName) const;
  // A save the file system refused: the file, its folder and what the
  // system said, in the active language.
  std::string NotWrittenText(const std::string& FileName, const TIEReason& Reason) const;
  // The status bar's text while a file is decrypted.
  std::string DecryptingText(int32_t Percent) const;
  // The status bar's text while a picture is written.
  std::string SavingText(int32_t Percent) const;
  void BrowseFolder(const std::string& Dir);
  void UpdateStatusBar();
  // The view shows its image again.
  void RefreshView();

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void btnClearClick(TObject* Sender);
  void btnLoadClick(TObject* Sender);
  void btnSaveClick(TObject* Sender);
  void btnSaveCryptedClick(TObject* Sender);
  void btnFullScreenClick(TObject* Sender);
  void btnRotLeftClick(TObject* Sender);
  void btnOptionsClick(TObject* Sender);
  void btnAboutClick(TObject* Sender);
  void lvDirsDblClick(TObject* Sender);
  void Imago1KeyUp(TObject* Sender, uint16_t& Key, TShiftState Shift);
  // Escape gives up a decryption under way.
  void FormKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);

 private:
  // How the pass phrases tried on a file ended.
  enum class TPhraseOutcome {
    kOpened,               // a phrase opened the file
    kOvertaken,            // a road started meanwhile took the view over
    kGivenUp,              // the user gave a decryption up
    kWrongPhrase,          // the dialog's phrase did not open the file
    kNoPhrase,             // the user gave no phrase, and none was tried
    kNoPhraseAfterDefault, // the main window's phrase failed, and the user gave no other
    kTooLarge              // the file is larger than the memory it would be decrypted in
  };
  // The plain read of the file into the view; false when the file could not
  // be opened (File tells why).
  bool ReadPlainly(TFileBeingOpened& File);
  // Tells why the file cannot be opened; the road ends with that.
  TIELoadOutcome TellNotOpened(const TFileBeingOpened& File);
  // The pass-phrase road of a file whose plain read failed: the phrases are
  // tried, the view is left showing what is left of the file, and Message
  // receives what the user is to be told of it (empty: nothing). kOvertaken
  // when a road started meanwhile took the view over.
  TPhraseOutcome OpenWithPassPhrase(TFileBeingOpened& File, uint32_t Road, std::string& Message);
  // The main window's phrase when its box says so, then the dialog's.
  TPhraseOutcome TryPassPhrases(TFileBeingOpened& File, uint32_t Road);
  // What the user is told after the phrases ended so: of the damaged
  // picture of the plain read now shown (DamagedShown; empty when none is),
  // or of the plain read of FileName refused for PlainReason (empty when it
  // found no format); empty for nothing to tell.
  std::string PhraseOutcomeText(TPhraseOutcome Outcome, const std::string& FileName, const std::string& DamagedShown,
                                const std::string& PlainReason) const;
  // Decrypts the file with the cipher at CipherIndex of the cipher list and
  // a key from PassPhrase, and reads the result into the view: the outcome
  // of that load, refused as a load is when no decryption can give a
  // picture, or given up.
  TIELoadOutcome DecryptAndLoad(TFileBeingOpened& File, int32_t CipherIndex, const std::string& PassPhrase);
  // Whether the decrypted header of a large file, with the prepared cipher,
  // shows the phrase to be wrong to the header test of the file's format's
  // Handler (null: the file's format has none).
  bool HeaderRulesOutPhrase(class TStream& Source, const TIEFormatHandler* Handler);
  // Whether the memory free now can hold the file decrypted.
  static bool DecryptableInMemory(TFileBeingOpened& File);
  // Decrypts all of Source into Dest with the prepared cipher, keeping the
  // window answering; false when given up.
  bool DecryptWithProgress(class TStream& Source, class TStream& Dest);
  // The end of an open road of FileName: the status bar, the title, the
  // image items and the full-screen copy tell what the view now shows.
  void ShowOpenOutcome(const std::string& FileName);
  // What the view shows after a load: the whole picture of a sound file,
  // the rows its decoder gave of a damaged one, or nothing.
  enum class TShown : uint8_t { kPicture, kDamaged, kNothing };
  TShown Shown() const;

  // Writes the file's bytes for a save to FileName of the format Type;
  // false when it gave up (after telling the user why). A write the file
  // system refuses raises.
  // Its progress is told through Progress.
  using TSaveEncoder = std::function<bool(const std::string& FileName, int32_t Type,
                                          class TStream& File, class TSaveProgress& Progress)>;
  // The steps both save roads share: the JPEG quality of the options, the
  // save dialog proposing the picture's own name, the question before a
  // protected file is replaced, the window busy while the file is written,
  // and the file put in place whole.
  void SaveAs(const TSaveEncoder& Encode);
  // Writes the view's image, encoded as Type, into Stream, its progress in
  // the status bar when it takes long; false (after an error box) when the
  // writer failed, or the file system refused a write (told with the
  // file's folder and the system's reason).
  bool WriteImage(const std::string& FileName, int32_t Type, class TStream& Stream, class TSaveProgress& Progress);
  // The view's image encoded as Type and encrypted under the pass-phrase
  // dialog's cipher and phrase into File, when the file would open again as
  // itself.
  bool EncryptImage(const std::string& FileName, int32_t Type, class TStream& File, class TSaveProgress& Progress);
  // A save road's failure told in an error box, the pointer no longer busy.
  void TellSaveFailure(const std::string& Text);
  // False when FileName is write-protected and the user keeps it.
  bool MayReplace(const std::string& FileName);
  // One of the window's messages in the active language, English when the
  // translation has none.
  std::string MessageText(const char* Identifier, const char* English) const;
  // MessageText with Args put into it.
  std::string FormatMessageText(const char* Identifier, const char* English,
                                std::initializer_list<TVarRec> Args) const;
  // Whether Data, read with the reader of Type, gives a picture; the read's
  // progress told through Progress when given.
  static bool ReadsAsPicture(class TStream& Data, int32_t Type, class TSaveProgress* Progress = nullptr);
  // After attempts to decrypt the file failed: the view shows again the
  // rows its plain read kept of a damaged picture, else nothing.
  void ShowPlainReadAgain(TFileBeingOpened& File, int32_t PlainRows);
  // An empty load into the view: it then holds no picture, and no rows of one.
  TIELoadOutcome LoadNothing();
  // An open refused so far: the view is emptied when the read kept no Rows,
  // the title names no file and the status bar tells what the view shows.
  void ShowRefusal(int32_t Rows);
  void BuildToolbar();
  void BuildNavBar();

  // The window title is kept out of translation.
  void ShowTitle(const std::string& Title);
  std::string FTitle;
  bool FFirstActivation = true;
  std::string FCurrentDir;
  // The file of the picture the view shows: the last one an open road loaded.
  std::string FPictureFileName;
  // Counts the open roads; a road that finds it changed after letting the
  // message loop run was overtaken by a later one.
  uint32_t FRoadCount = 0;
  // Where the window's decryption stands: Escape asks the running one to
  // give up, and the decryption ends given up at its next pause.
  enum class TDecryption : uint8_t { kNone, kRunning, kGiveUpAsked };
  TDecryption FDecryption = TDecryption::kNone;
  THashManager* FHashManager = nullptr;
  TCipherManager* FCipherManager = nullptr;
  int32_t FActiveLanguage = 1;
};

extern TfrmMain* frmMain;
