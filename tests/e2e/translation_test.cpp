// The windows' translations: each window's own texts, the language taken
// from the user's locale, and the optional translation file in the current
// folder.
#include "tests/e2e/ProgramTestSupport.h"

#include <cerrno>

#include "app/CipherList.h"
#include "app/TFileBeingOpened.h"
#include "app/Translations.h"
#include "imaging/io/IEFormats.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TImagoIO.h"
#include "l10n/TlxCustomLang.h"
#include "l10n/TlxLangDispatcher.h"
#include "panels/TUxNavBar.h"
#include "panels/TUxPanel.h"
#include "toolbar/TTBKItem.h"
#include "imaging/view/TOpenImagoDialog.h"
#include "imaging/view/TSaveImagoDialog.h"
#include "ui/FileDialog.h"
#include "ui/MessageDlg.h"
#include "ui/TCheckBox.h"
#include "ui/TPageControl.h"
#include "tests/support/FileFaults.h"

#include <set>

namespace {

// The locales of the six languages, in the program's order.
const char* const kLocales[] = {"C", "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8", "pt_PT.UTF-8", "es_ES.UTF-8"};

class TranslationTest : public ProgramTest {
 protected:
  std::string cwd_;

  void SetUp() override {
    ProgramTest::SetUp();
    cwd_ = fs::current_path().string();
    fs::current_path(dir_);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
  }
  void TearDown() override {
    fs::current_path(cwd_);
    ProgramTest::TearDown();
  }
  // Ends the program and starts the platform again, as a new run would.
  void EndProgram() {
    StopPlatform();
    StartPlatform();
  }
  static void AddSpanish(TlxLang* Lang, const std::string& Key, const std::string& Text) {
    Lang->SetEntryValue(Lang->Captions(), Text, 6, Key);
  }
  // The texts a window shows of its own: its caption and those of its
  // controls, the entries of its lists, in the order of the controls; the
  // text the user typed or chose (an edit box's, a list's chosen entry) is
  // not the window's.
  static std::vector<std::string> WordsOn(TControl* C) {
    std::vector<std::string> all;
    if (auto* combo = dynamic_cast<TCustomComboBox*>(C)) {
      for (int32_t i = 0; i < combo->Items()->Count(); ++i) all.push_back(combo->Items()->Strings(i));
      return all;
    }
    if (dynamic_cast<TCustomEdit*>(C)) return all;
    all.push_back(C->Caption());
    if (auto* w = dynamic_cast<TWinControl*>(C))
      for (int32_t i = 0; i < w->ControlCount(); ++i) {
        const auto inner = WordsOn(w->Controls(i));
        all.insert(all.end(), inner.begin(), inner.end());
      }
    return all;
  }
  // Each text of Seen that is the English one, unless the language shares
  // it with English (Shared).
  static std::vector<std::string> LeftInEnglish(const std::vector<std::string>& English,
                                                const std::vector<std::string>& Seen,
                                                const std::set<std::string>& Shared) {
    std::vector<std::string> left;
    EXPECT_EQ(Seen.size(), English.size());
    for (size_t i = 0; i < std::min(Seen.size(), English.size()); ++i)
      if (!English[i].empty() && Seen[i] == English[i] && !Shared.count(English[i])) left.push_back(Seen[i]);
    return left;
  }
  // The captions of a window and of every control on it.
  static std::vector<std::string> CaptionsOn(TControl* C) {
    std::vector<std::string> all{C->Caption()};
    if (auto* w = dynamic_cast<TWinControl*>(C))
      for (int32_t i = 0; i < w->ControlCount(); ++i) {
        const auto inner = CaptionsOn(w->Controls(i));
        all.insert(all.end(), inner.begin(), inner.end());
      }
    return all;
  }
};

// The texts of the file dialogs, and of the message dialogs, as a run of the
// program leaves them: a test that changes the language puts them back.
struct TDialogTextsKept {
  std::vector<std::string> file, message;
  TDialogTextsKept() {
    for (int32_t i = 0; i < FileDlgTextCount; ++i) file.push_back(FileDlgText(i));
    for (int32_t i = 0; i < MsgDlgCaptionCount; ++i) message.push_back(MsgDlgCaption(i));
  }
  ~TDialogTextsKept() {
    for (int32_t i = 0; i < FileDlgTextCount; ++i) SetFileDlgText(i, file[size_t(i)]);
    for (int32_t i = 0; i < MsgDlgCaptionCount; ++i) SetMsgDlgCaption(i, message[size_t(i)]);
  }
};

}  // namespace

TEST_F(TranslationTest, EachWindowCarriesItsTextsAndFollowsTheDispatcher) {
  setenv("LANG", "es_ES.UTF-8", 1);
  StartProgram();
  TlxLangDispatcher* d = frmMain->lxLangDispatcher1;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Name(), "lxLangDispatcher1");
  EXPECT_EQ(d->FileName(), "bin/languages.lng");
  EXPECT_EQ(d->NumOfLanguages(), 6);
  EXPECT_EQ(d->ActiveLanguage(), 6);
  for (TForm* f : std::initializer_list<TForm*>{frmMain, frmPassword, frmOptions}) {
    TlxLang* lang = dynamic_cast<TlxLang*>(f->FindComponent("lxLang1"));
    ASSERT_NE(lang, nullptr) << f->Name();
    EXPECT_EQ(lang->LangDispatcher(), d) << f->Name();
    EXPECT_GT(lang->Captions()->Count(), 5) << f->Name();
  }
  EXPECT_EQ(frmMain->lxLang1->GetEntryText(frmMain->lxLang1->Captions(), "btnLoad", 1), "Open Image");
  EXPECT_EQ(frmMain->lxLang1->GetEntryText(frmMain->lxLang1->Hints(), "btnSave", 1), "Save without encription");
  EXPECT_EQ(frmPassword->lxLang1->GetEntryText(frmPassword->lxLang1->Captions(), "cbRemember", 1),
            "Remember secret phrase for next image");
  EXPECT_EQ(frmOptions->lxLang1->GetEntryText(frmOptions->lxLang1->Captions(), "cbFitOnWindow", 1),
            "Fit on window");
  // Without a translation file every window shows its own Spanish texts,
  // and the title is the program's.
  EXPECT_EQ(frmMain->btnLoad->Caption(), "Abrir imagen");
  EXPECT_EQ(frmMain->btnSaveCrypted->Hint(), "Guardar imagen cifrada");
  EXPECT_EQ(frmMain->UxNavBarPanel2->Caption(), "Contraseña");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EXPECT_EQ(frmPassword->Caption(), "Frase secreta");
  EXPECT_EQ(frmPassword->cbRemember->Caption(), "Recordar la frase secreta para la próxima imagen");
  EXPECT_EQ(frmPassword->TBKButton2->Caption(), "&Cancelar");
  EXPECT_EQ(frmOptions->Caption(), "Opciones");
  EXPECT_EQ(frmOptions->TabSheet3->Caption(), "Contraseña");
  EXPECT_EQ(frmOptions->cbMaxScreen->Caption(), "Iniciar con la ventana maximizada");
  EXPECT_EQ(frmOptions->btnCancel->Caption(), "Cancelar");

  // A switch of the dispatcher reaches every linked window.
  AddSpanish(frmMain->lxLang1, "btnLoad", "Abrir imagen");
  AddSpanish(frmMain->lxLang1, "TfrmMain", "Principal");
  AddSpanish(frmOptions->lxLang1, "btnCancel", "Anular");
  SwitchLanguage(d, 1);
  EXPECT_EQ(frmMain->btnLoad->Caption(), "Open Image");
  EXPECT_EQ(frmPassword->cbRemember->Caption(), "Remember secret phrase for next image");
  EXPECT_EQ(frmOptions->btnCancel->Caption(), "Cancel");
  SwitchLanguage(d, 6);
  EXPECT_EQ(frmMain->btnLoad->Caption(), "Abrir imagen");
  EXPECT_EQ(frmOptions->btnCancel->Caption(), "Anular");
  EXPECT_EQ(frmPassword->TBKButton1->Caption(), "&Aceptar");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40") << "the title is kept out of translation";
}

TEST_F(TranslationTest, TheTranslationFileReachesTheDialogsOnlyWhenItExists) {
  // A first run writes the translation file with Spanish texts.
  setenv("LANG", "C", 1);
  StartProgram();
  AddSpanish(frmMain->lxLang1, "btnLoad", "Abrir imagen");
  AddSpanish(frmPassword->lxLang1, "cbRemember", "Recordar la frase");
  AddSpanish(frmOptions->lxLang1, "btnCancel", "Cancelar");
  fs::create_directory(dir_ + "/bin");
  const std::string file = dir_ + "/bin/languages.lng";
  for (TlxLang* l : {frmMain->lxLang1, frmPassword->lxLang1, frmOptions->lxLang1}) l->SaveToLngFile(file, "~!@#");
  std::string saved = ReadFileBytes(file);
  EndProgram();

  // Spanish user with the file: every window shows its Spanish texts.
  setenv("LANG", "es_ES.UTF-8", 1);
  StartProgram();
  EXPECT_EQ(frmMain->btnLoad->Caption(), "Abrir imagen");
  EXPECT_EQ(frmMain->btnSave->Caption(), "Guardar imagen");
  EXPECT_EQ(frmPassword->cbRemember->Caption(), "Recordar la frase");
  EXPECT_EQ(frmOptions->btnCancel->Caption(), "Cancelar");
  EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
  EndProgram();

  // Without the file the dialogs show their own Spanish texts.
  fs::remove(file);
  StartProgram();
  EXPECT_EQ(frmMain->lxLang1->ActiveLanguage(), 6);
  EXPECT_EQ(frmPassword->cbRemember->Caption(), "Recordar la frase secreta para la próxima imagen");
  EXPECT_EQ(frmOptions->btnCancel->Caption(), "Cancelar");
  EndProgram();

  // A translation file that cannot be read or applied leaves the windows
  // with their own texts.
  for (const std::string& bad : {std::string("\xFF\xFE\x00garbage[Captions]\r\nTfrmMain.=\x01\x19\x1A", 26),
                                 saved.substr(0, saved.size() / 2)}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
    StartProgram();
    ASSERT_NE(frmMain, nullptr);
    EXPECT_EQ(frmMain->Caption(), "Nobrivo 1.40");
    EXPECT_FALSE(frmMain->btnLoad->Caption().empty());
    EndProgram();
  }
  fs::remove(file);
  fs::create_directory(file);  // a folder where the file should be
  StartProgram();
  ASSERT_NE(frmMain, nullptr);
  EXPECT_EQ(frmMain->btnLoad->Caption(), "Abrir imagen");
}

TEST_F(TranslationTest, MessageDialogsTakeTheMainWindowsLanguage) {
  std::vector<std::string> saved;
  for (int32_t i = 0; i < MsgDlgCaptionCount; ++i) saved.push_back(MsgDlgCaption(i));
  setenv("LANG", "es_ES.UTF-8", 1);
  StartProgram();
  EXPECT_EQ(MsgDlgCaption(mdcWarning), "Advertencia");
  EXPECT_EQ(MsgDlgCaption(mdcYes), "&Sí");
  EXPECT_EQ(MsgDlgCaption(mdcNoToAll), "N&o a todos");
  EXPECT_EQ(MsgDlgCaption(mdcHelp), "Ay&uda");
  SwitchLanguage(frmMain->lxLangDispatcher1, 3);
  EXPECT_EQ(MsgDlgCaption(mdcYesToAll), "Ja für &alle");
  SwitchLanguage(frmMain->lxLangDispatcher1, 1);
  EXPECT_EQ(MsgDlgCaption(mdcNoToAll), "N&o to All");
  for (int32_t i = 0; i < MsgDlgCaptionCount; ++i) SetMsgDlgCaption(i, saved[i]);
}

// The main window's own messages speak the user's language, each of the six
// with a text of its own; the reader's reason and the sizes are put in.
TEST_F(TranslationTest, TheMessagesOfAFileThatDoesNotOpenSpeakTheUsersLanguage) {
  const struct {
    const char* lang;
    const char* start;
  } cases[] = {{"C", "The file \"a b.png\" cannot be opened as a picture:"},
               {"fr_FR.UTF-8", "Le fichier « a b.png » ne peut pas être ouvert comme image :"},
               {"de_DE.UTF-8", "Die Datei „a b.png“ kann nicht als Bild geöffnet werden:"},
               {"it_IT.UTF-8", "Il file «a b.png» non può essere aperto come immagine:"},
               {"pt_PT.UTF-8", "O ficheiro «a b.png» não pode ser aberto como imagem:"},
               {"es_ES.UTF-8", "El archivo «a b.png» no se puede abrir como imagen:"}};
  std::vector<std::string> tooLarge;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    EXPECT_EQ(frmMain->NotAPictureText("/some/folder/a b.png", "why"), std::string(c.start) + "\nwhy");
    tooLarge.push_back(frmMain->TooLargeToDecryptText(int64_t{3} << 20, int64_t{2} << 20));
    EXPECT_NE(tooLarge.back().find('3'), std::string::npos) << tooLarge.back();
    EndProgram();
  }
  std::sort(tooLarge.begin(), tooLarge.end());
  EXPECT_EQ(std::unique(tooLarge.begin(), tooLarge.end()), tooLarge.end()) << "a language without its own text";
}

// The words for a file that cannot be read and for a damaged picture shown
// speak each of the six languages with a text of their own, and take the
// file's name, its folder and the counts of rows as the English words do.
TEST_F(TranslationTest, TheMessagesOfUnreadFilesAndDamagedPicturesSpeakTheUsersLanguage) {
  constexpr TOpenFailure kFailures[] = {TOpenFailure::kMissing,  TOpenFailure::kNoFolder,     TOpenFailure::kFolder,
                                        TOpenFailure::kNotAFile, TOpenFailure::kNoPermission, TOpenFailure::kOther};
  // Rows vouched for and decoded, of 24: before the damage, decoded past
  // it, none vouched for, all of them.
  constexpr int32_t kRows[][2] = {{7, 7}, {7, 20}, {0, 20}, {24, 24}};
  std::vector<std::vector<std::string>> said(std::size(kFailures) + std::size(kRows));
  for (const char* lang : kLocales) {
    SCOPED_TRACE(lang);
    setenv("LANG", lang, 1);
    StartProgram();
    size_t i = 0;
    for (const TOpenFailure f : kFailures) {
      const std::string text = frmMain->NotOpenedText("/pics/tree.png", f, ELOOP);
      EXPECT_NE(text.find("tree.png"), std::string::npos) << text;
      EXPECT_NE(text.find("/pics"), std::string::npos) << text;
      said[i++].push_back(text);
    }
    TIELoadOutcome damaged;
    damaged.Verdict = TIELoadVerdict::Damaged;
    damaged.Reason = IECommonReason(TIECommonReason::DataEndsBeforeLastRow);
    for (const auto& rows : kRows) {
      damaged.ValidRows = rows[0];
      damaged.DecodedRows = rows[1];
      const std::string text = frmMain->DamagedText("/pics/tree.png", damaged, 24);
      EXPECT_NE(text.find("tree.png"), std::string::npos) << text;
      if (rows[0] > 0 && rows[0] < 24) {
        EXPECT_NE(text.find(" 7 "), std::string::npos) << text;
        EXPECT_NE(text.find("24"), std::string::npos) << text;
      }
      // The reason follows, in the same language.
      EXPECT_TRUE(text.ends_with("\n" + frmMain->ReasonText(damaged))) << text;
      said[i++].push_back(text);
    }
    EndProgram();
  }
  for (std::vector<std::string>& texts : said) {
    SCOPED_TRACE(texts.front());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(std::unique(texts.begin(), texts.end()), texts.end()) << "a language without its own text";
  }
}

// A reader's reason for refusing a file speaks the user's language too: a
// picture cut short (a reason any reader gives) and a PNG whose image data
// fail their checksum (the PNG reader's own, naming the chunk) show, after
// the main window's words, their reason in each of the six languages, each
// in words of its own.
TEST_F(TranslationTest, TheReasonOfARefusedFileSpeaksTheUsersLanguage) {
  const std::string plain = dir_ + "/plain.bmp", cut = dir_ + "/pics/cut.bmp";
  const std::string png = dir_ + "/pics/damaged.png";
  if (!MakeImage(plain, "gradient:red-blue", "64x48") || !MakeImage(png, "gradient:red-blue", "64x48"))
    GTEST_SKIP() << "ImageMagick is not installed";
  fs::copy_file(plain, cut);
  fs::resize_file(cut, fs::file_size(plain) / 2);
  {
    std::fstream f(png, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), {});
    const size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const size_t length = size_t{uint8_t(bytes[idat - 4])} << 24 | size_t{uint8_t(bytes[idat - 3])} << 16 |
                          size_t{uint8_t(bytes[idat - 2])} << 8 | uint8_t(bytes[idat - 1]);
    f.seekp(static_cast<std::streamoff>(idat + 4 + length));
    f.put(static_cast<char>(bytes[idat + 4 + length] ^ 0xFF));
  }
  // The PNG reader's reason, by its key in the reader's table.
  TIEReason checksum;
  for (const TIEReasonWords& row : FindFormatHandler(ieftPNG)->ReasonWords)
    if (std::string(row.Key) == "SReasonPngChunkChecksum") checksum = IEReason(ieftPNG, row.Code);
  ASSERT_TRUE(checksum.Given());
  IESetReasonName(checksum, "IDAT");
  const struct {
    std::string file;
    TIEReason reason;
  } files[] = {{cut, IECommonReason(TIECommonReason::DataEndsBeforeLastRow)}, {png, checksum}};
  for (const auto& f : files) {
    std::vector<std::string> reasons;
    for (const char* lang : kLocales) {
      SCOPED_TRACE(std::string(lang) + " " + f.file);
      setenv("LANG", lang, 1);
      StartProgram();
      const TDamagedOpen seen = OpenDamaged([&] { frmMain->OpenImage(f.file); });
      EXPECT_EQ(frmMain->Imago1->GetIO()->LoadOutcome().Reason, f.reason);
      // The window's own words come first: the file cannot be opened as a
      // picture, or, when rows of it are shown, it is damaged (named).
      const size_t words = seen.shown.find('\n');
      ASSERT_NE(words, std::string::npos) << seen.shown;
      if (frmMain->Imago1->GetIO()->DecodedRows() > 0)
        EXPECT_NE(seen.shown.substr(0, words).find(fs::path(f.file).filename().string()), std::string::npos)
            << seen.shown;
      else
        EXPECT_EQ(seen.shown.substr(0, words + 1), frmMain->NotAPictureText(f.file, "")) << seen.shown;
      reasons.push_back(seen.shown.substr(words + 1));
      // The chunk's name in every language.
      EXPECT_NE(reasons.back().find(f.reason.Name), std::string::npos) << reasons.back();
      EndProgram();
    }
    EXPECT_EQ(reasons.front(), IEReasonText(f.reason));
    std::sort(reasons.begin(), reasons.end());
    EXPECT_EQ(std::unique(reasons.begin(), reasons.end()), reasons.end()) << "a language without its own words";
  }
}

// Every reason of every reader has its words in each of the six languages,
// and they take the reason's numbers and names as the English words do.
TEST_F(TranslationTest, EveryReasonOfEveryReaderIsTranslated) {
  const auto tables = ReasonTables();
  size_t count = 0;
  for (int32_t language = 1; language <= 6; ++language) {
    setenv("LANG", kLocales[language - 1], 1);
    StartProgram();
    for (const auto& [format, table] : tables)
      for (const TIEReasonWords& row : table) {
        SCOPED_TRACE(std::string(row.Key) + " in language " + std::to_string(language));
        const std::string words = frmMain->lxLang1->LookupStringOrDefault(row.Key);
        ASSERT_FALSE(words.empty());
        // The words take the reason's arguments: a translation that does
        // not is passed over for the English ones.
        TIEReason r = IEReason(format, row.Code, 7, 8, 9, 10);
        // Words that name a chunk are those of a reason with a name.
        if (std::string(row.English).find("%3:s") != std::string::npos) IESetReasonName(r, "IDAT");
        if (language == 1) {
          EXPECT_EQ(words, row.English);
        } else {
          EXPECT_NE(words, row.English);
          TIELoadOutcome refused;
          refused.Verdict = TIELoadVerdict::Refused;
          refused.Reason = r;
          EXPECT_NE(frmMain->ReasonText(refused), IEReasonText(r));
        }
        ++count;
      }
    EndProgram();
  }
  EXPECT_GT(count, 6 * 80u);
}

// The open and save dialogs speak the user's language, as the system's own
// dialogs do: their titles, labels, buttons and places, the preview's words,
// and the question asked before a file is replaced.
TEST_F(TranslationTest, TheFileDialogsSpeakTheUsersLanguage) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  TDialogTextsKept kept;
  const struct {
    const char* lang;
    std::vector<std::string> open;  // captions the open dialog shows
    std::vector<std::string> save;  // captions the save dialog shows
    const char* replace;            // the question, for photo.png
  } cases[] = {
      {"C",
       {"Open", "&Open", "Cancel", "Look in:", "File &name:", "Files of &type:", "Home", "Computer", "Preview"},
       {"Save As", "&Save", "Cancel", "Advanced..."},
       "photo.png already exists.\nDo you want to replace it?"},
      {"fr_FR.UTF-8",
       {"Ouvrir", "&Ouvrir", "Annuler", "Regarder dans :", "&Nom du fichier :", "&Type de fichier :",
        "Dossier personnel", "Ordinateur", "Prévisualisation"},
       {"Enregistrer sous", "&Enregistrer", "Annuler", "Avancé..."},
       "photo.png existe déjà.\nVoulez-vous le remplacer ?"},
      {"de_DE.UTF-8",
       {"Öffnen", "Ö&ffnen", "Abbrechen", "Suchen in:", "Datei&name:", "Datei&typ:", "Persönlicher Ordner",
        "Computer", "Vorschau"},
       {"Speichern unter", "&Speichern", "Abbrechen", "Erweitert..."},
       "photo.png ist bereits vorhanden.\nMöchten Sie die Datei ersetzen?"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    std::vector<std::string> open, save;
    std::string question;
    WithSteps({[&] {
                 TCustomForm* f = Screen->ActiveForm();
                 ASSERT_NE(f, nullptr);
                 open = CaptionsOn(f);
                 PressKey(VK_ESCAPE);
               }},
              [&] { ClickItem(frmMain->btnLoad); });
    frmMain->OpenImage(photo);
    WithSteps({[&] {
                 TCustomForm* f = Screen->ActiveForm();
                 ASSERT_NE(f, nullptr);
                 save = CaptionsOn(f);
                 InjectKey(VK_RETURN, true);
                 InjectKey(VK_RETURN, false);
               },
               [&] {
                 question = MessageBoxText();
                 PressKey(VK_ESCAPE);
               },
               [&] { PressKey(VK_ESCAPE); }},
              [&] { ClickItem(frmMain->btnSave); });
    for (const std::string& want : c.open)
      EXPECT_NE(std::find(open.begin(), open.end(), want), open.end()) << "the open dialog lacks " << want;
    for (const std::string& want : c.save)
      EXPECT_NE(std::find(save.begin(), save.end(), want), save.end()) << "the save dialog lacks " << want;
    EXPECT_EQ(question, c.replace);
    EndProgram();
  }
}

// The main window's own messages of the save roads, and the progress of a
// decryption, speak the user's language under the title of that language;
// English stays for the others.
TEST_F(TranslationTest, TheSaveMessagesAndTheProgressSpeakTheUsersLanguage) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  TDialogTextsKept kept;
  const struct {
    const char* lang;
    const char* title;
    const char* said;
    const char* progress;
  } cases[] = {
      {"C", "Error", "The image could not be saved as \"x.xyz\": no picture format has the extension .xyz.",
       "Decrypting: 42%"},
      {"fr_FR.UTF-8", "Erreur",
       "L'image n'a pas pu être enregistrée sous « x.xyz » : aucun format d'image n'a l'extension .xyz.",
       "Déchiffrement : 42 %"},
      {"de_DE.UTF-8", "Fehler",
       "Das Bild konnte nicht als „x.xyz“ gespeichert werden: Kein Bildformat hat die Endung .xyz.",
       "Entschlüsseln: 42 %"},
      {"it_IT.UTF-8", "Errore",
       "Non è stato possibile salvare l'immagine come «x.xyz»: nessun formato di immagine ha l'estensione .xyz.",
       "Decifratura: 42%"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    frmMain->OpenImage(photo);
    UseFileDialogs(photo, dir_ + "/pics/x.xyz");
    std::string title, said;
    WithSteps({[&] {
                TCustomForm* f = Screen->ActiveForm();
                ASSERT_NE(f, nullptr);
                title = f->Caption();
                said = MessageBoxText();
                PressKey(VK_RETURN);
              }},
              [&] { ClickItem(frmMain->btnSave); });
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(frmMain->DecryptingText(42), c.progress);
    EndProgram();
  }
}

// A save the folder refuses names the file and the folder in each of the
// main window's languages, and says why in them too.
TEST_F(TranslationTest, AFailedSaveNamesItsFileAndFolderInTheUsersLanguage) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string folder = dir_ + "/locked";
  fs::create_directory(folder);
  const struct {
    const char* lang;
    std::string said;
  } cases[] = {
      {"C", "The image could not be saved as \"x.png\" in the folder " + folder +
                ":\nYou are not allowed to write the file in its folder."},
      {"fr_FR.UTF-8", "L'image n'a pas pu être enregistrée sous « x.png » dans le dossier " + folder +
                          " :\nVous n'avez pas l'autorisation d'écrire le fichier dans son dossier."},
      {"de_DE.UTF-8", "Das Bild konnte nicht als „x.png“ im Ordner " + folder +
                          " gespeichert werden:\nSie haben keine Berechtigung, die Datei in ihren Ordner zu schreiben."},
      {"it_IT.UTF-8", "Non è stato possibile salvare l'immagine come «x.png» nella cartella " + folder +
                          ":\nNon si dispone dell'autorizzazione per scrivere il file nella sua cartella."},
      {"pt_PT.UTF-8", "Não foi possível guardar a imagem como «x.png» na pasta " + folder +
                          ":\nNão tem permissão para escrever o ficheiro na sua pasta."},
      {"es_ES.UTF-8", "No se pudo guardar la imagen como «x.png» en la carpeta " + folder +
                          ":\nNo tiene permiso para escribir el archivo en su carpeta."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    frmMain->OpenImage(photo);
    UseFileDialogs(photo, folder + "/x.png");
    std::string said;
    {
      test_faults::TReadOnlyFolder locked(folder);
      WithSteps({[&] {
                  said = MessageBoxText();
                  PressKey(VK_RETURN);
                }},
                [&] { ClickItem(frmMain->btnSave); });
    }
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(fs::is_empty(folder));
    EndProgram();
  }
}

// The pass-phrase and options dialogs speak each of the six languages whole:
// no text of theirs, the pass-phrase dialog's "Options" band included, stays
// English but the words a language shares with English.
TEST_F(TranslationTest, ThePassPhraseAndOptionsDialogsSpeakTheUsersLanguage) {
  const struct {
    const char* lang;
    const char* band;
    const char* cancel;
    const char* quality;
    std::set<std::string> shared;
  } cases[] = {
      {"C", "Options", "&Cancel", "Quality:", {}},
      {"fr_FR.UTF-8", "Options", "&Annuler", "Qualité :", {"Options"}},
      {"de_DE.UTF-8", "Optionen", "&Abbrechen", "Qualität:", {}},
      {"it_IT.UTF-8", "Opzioni", "&Annulla", "Qualità:", {"Password"}},
      {"pt_PT.UTF-8", "Opções", "&Cancelar", "Qualidade:", {}},
      {"es_ES.UTF-8", "Opciones", "&Cancelar", "Calidad:", {}},
  };
  std::vector<std::string> english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    std::string band;
    WithSteps({[&] {
                band = frmPassword->UxPanel2->Caption()->Text();
                PressKey(VK_ESCAPE);
              }},
              [] { frmPassword->ShowModal(); });
    std::vector<std::string> seen = WordsOn(frmPassword);
    const std::vector<std::string> options = WordsOn(frmOptions);
    seen.insert(seen.end(), options.begin(), options.end());
    seen.push_back(band);
    EXPECT_EQ(band, c.band);
    EXPECT_EQ(frmPassword->TBKButton2->Caption(), c.cancel);
    EXPECT_EQ(frmOptions->Label2->Caption(), c.quality);
    std::set<std::string> shared = c.shared;
    shared.insert({"OK", "&OK", "JPG"});
    shared.insert(std::begin(kCipherNames), std::end(kCipherNames));
    if (english.empty())
      english = seen;
    else
      EXPECT_EQ(LeftInEnglish(english, seen, shared), std::vector<std::string>{});
    EndProgram();
  }
}

// The save-parameter dialog of the save dialog's Advanced button speaks each
// of the six languages whole: its title, buttons, labels (with the colon as
// the language writes it) and the words among its lists' entries.
TEST_F(TranslationTest, TheSaveParameterDialogSpeaksTheUsersLanguage) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  const struct {
    const char* lang;
    const char* title;
    const char* quality;
    const char* cancel;
    const char* lock;
    std::set<std::string> shared;
  } cases[] = {
      {"C", "Parameters Preview", "Quality:", "Cancel", "Lock preview", {}},
      {"fr_FR.UTF-8", "Aperçu des paramètres", "Qualité :", "Annuler", "Aperçu automatique", {}},
      {"de_DE.UTF-8",
       "Parametervorschau",
       "Qualität:",
       "Abbrechen",
       "Automatische Vorschau",
       {"Original:", "Name:", "Filter:", "Transparent:", "Rate:", "Horiz. Position:", "Vert. Position:"}},
      {"it_IT.UTF-8", "Anteprima parametri", "Qualità:", "Annulla", "Anteprima automatica", {"Max"}},
      {"pt_PT.UTF-8",
       "Pré-visualização dos parâmetros",
       "Qualidade:",
       "Cancelar",
       "Pré-visualização automática",
       {"Original:"}},
      {"es_ES.UTF-8",
       "Vista previa de los parámetros",
       "Calidad:",
       "Cancelar",
       "Vista previa automática",
       {"Original:"}},
  };
  // Names of pages, codings and numbers of colours, the same in every
  // language.
  const std::set<std::string> names = {
      "OK", "---", "1/100 s", "JPEG", "TIFF", "GIF", "BMP", "PCX", "PNG", "TGA", "JPEG2000", "ISLOW", "IFAST",
      "FLOAT", "RGB", "YCbCr", "CMYK", "YCbCrK", "CCITT1D", "G3FAX1D", "G3FAX2D", "G4FAX", "LZW", "PACKBITS",
      "RLE", "WHITEISZERO/Gray", "BLACKISZERO/Gray", "RGBPALETTE", "TRANSPMASK", "YCBCR", "CIELAB", "Sub",
      "Paeth", "16M", "16M (32bit)"};
  std::vector<std::string> english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    frmMain->OpenImage(photo);
    std::vector<std::string> seen;
    std::string title, quality, cancel, lock;
    WithSteps(StepsThroughAdvanced(dir_ + "/pics/copy-" + std::string(c.lang).substr(0, 2) + ".jpg",
                                   [&](TfIOPreviews* form) {
                                     title = form->Caption();
                                     seen = WordsOn(form);
                                     ASSERT_EQ(form->ActivePage(), ppJPEG2);
                                     for (int32_t i = 0; i < form->Sheets[ppJPEG2]->ControlCount(); ++i)
                                       if (auto* l = dynamic_cast<TLabel*>(form->Sheets[ppJPEG2]->Controls(i));
                                           l && quality.empty())
                                         quality = l->Caption();
                                     cancel = form->Button2->Caption();
                                     lock = form->chkLockPreview->Caption();
                                     ClickCentre(form->Button2);
                                   }),
              [] { frmMain->btnSave->Click(); });
    EXPECT_EQ(title, c.title);
    EXPECT_EQ(quality, c.quality);
    EXPECT_EQ(cancel, c.cancel);
    EXPECT_EQ(lock, c.lock);
    std::set<std::string> shared = c.shared;
    shared.insert(names.begin(), names.end());
    const auto number = [](const std::string& t) { return !t.empty() && std::isdigit(uint8_t(t[0])); };
    std::erase_if(seen, number);
    if (english.empty())
      english = seen;
    else
      EXPECT_EQ(LeftInEnglish(english, seen, shared), std::vector<std::string>{});
    EndProgram();
  }
}

// The file-type lists of the open and save dialogs name the formats in the
// user's language, but for the names that are the formats' own.
TEST_F(TranslationTest, TheFileTypeListsSpeakTheUsersLanguage) {
  const std::string photo = dir_ + "/pics/photo.png";
  if (!MakeImage(photo)) GTEST_SKIP() << "ImageMagick is not installed";
  const struct {
    const char* lang;
    const char* all;   // the open list's first entry, up to its patterns
    const char* jpeg;  // the JPEG entry of the save list
    std::set<std::string> shared;
  } cases[] = {
      {"C", "Common Graphic Files (", "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)", {}},
      {"fr_FR.UTF-8", "Fichiers image courants (", "Image JPEG (*.jpg;*.jpeg;*.jpe;*.jif)", {}},
      {"de_DE.UTF-8", "Allgemeine Bilddateien (", "JPEG-Bild (*.jpg;*.jpeg;*.jpe;*.jif)", {"PostScript Level 2"}},
      {"it_IT.UTF-8", "File grafici comuni (", "Immagine JPEG (*.jpg;*.jpeg;*.jpe;*.jif)", {}},
      {"pt_PT.UTF-8", "Ficheiros de imagem comuns (", "Imagem JPEG (*.jpg;*.jpeg;*.jpe;*.jif)", {}},
      {"es_ES.UTF-8", "Archivos de imagen comunes (", "Imagen JPEG (*.jpg;*.jpeg;*.jpe;*.jif)", {}},
  };
  const std::set<std::string> names = {"Portable Network Graphics", "Portable Pixmap, GrayMap, BitMap", "JPEG2000",
                                       "Adobe PDF", "Mpeg", "Windows Media Video"};
  std::vector<std::string> english;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lang);
    setenv("LANG", c.lang, 1);
    StartProgram();
    frmMain->OpenImage(photo);
    std::vector<std::string> open, save;
    const auto typesShown = [this](std::vector<std::string>& Into) {
      return [this, &Into] {
        auto* types = dynamic_cast<TComboBox*>(Screen->ActiveForm()->FindComponent("TypeCombo"));
        ASSERT_NE(types, nullptr);
        for (int32_t i = 0; i < types->Items()->Count(); ++i) Into.push_back(types->Items()->Strings(i));
        PressKey(VK_ESCAPE);
      };
    };
    WithSteps({typesShown(open)}, [] { frmMain->btnLoad->Click(); });
    WithSteps({typesShown(save)}, [] { frmMain->btnSave->Click(); });
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.front().rfind(c.all, 0), 0u) << open.front();
    EXPECT_NE(std::find(save.begin(), save.end(), c.jpeg), save.end());
    // The descriptions without their patterns.
    std::vector<std::string> seen;
    for (const auto* list : {&open, &save})
      for (const std::string& entry : *list) seen.push_back(entry.substr(0, entry.rfind(" (")));
    std::set<std::string> shared = c.shared;
    shared.insert(names.begin(), names.end());
    if (english.empty())
      english = seen;
    else
      EXPECT_EQ(LeftInEnglish(english, seen, shared), std::vector<std::string>{});
    EndProgram();
  }
}
