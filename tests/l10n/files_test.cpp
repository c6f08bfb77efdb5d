// The dispatcher, the translation text and binary files, the string cache,
// the linked component and the form storage.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "LangFixtures.h"
#include "l10n/LangComponentStream.h"
#include "l10n/LangUtils.h"
#include "tests/support/EnvironmentScope.h"
#include "tests/support/ReadCountingStream.h"
#include "tests/support/ScratchDir.h"
#include "l10n/TLNBFileManager.h"
#include "l10n/TlxFormStorage.h"
#include "l10n/TlxLangLinked.h"
#include "platform/Registry.h"
#include "rtl/FileUtils.h"
#include "rtl/ResourceStrings.h"
#include "rtl/TStream.h"

namespace {
// Six-language lines filling columns 1 (English) and 6 (Spanish), with French only for btnOK.
// There is one kind per section header, and the window's own caption line is keyed by its class
// name.
std::string MainPayload() {
  return Payload({"stCaptions", Line("TfrmMain", {"Main", "", "", "", "", "Principal"}),
                  Line("btnOK", {"OK", "D'accord", "", "", "", "Aceptar"}), "stStrings",
                  Line("IDS_4", {"About...", "", "", "", "", "Acerca de..."}), "stCollections",
                  Line("sbMain.Panels[1].Caption", {"Width", "", "", "", "", "Ancho"})});
}
// Only captions, with Spanish texts that differ from MainPayload's, so a test can tell which
// window's data were applied.
std::string OptionsPayload() {
  return Payload({"stCaptions", Line("TfrmOptions", {"Options", "", "", "", "", "Opciones"}),
                  Line("btnOK", {"OK", "", "", "", "", "Vale"})});
}

// Creates plain controls that BuildWindow does not make, so lines keyed by these names have a
// component to reach.
void AddControls(TComponent* Form, std::initializer_list<const char*> Names) {
  for (const char* n : Names) (new TFixControl(Form))->SetName(n);
}

// The static_cast assumes btnOK exists and is a TFixControl, which BuildWindow guarantees for
// every window built through it.
TFixControl* Ok(TComponent* f) {
  return static_cast<TFixControl*>(f->FindComponent("btnOK"));
}

// The process id in the name keeps concurrent test processes from sharing one file.
std::string TempName(const std::string& leaf) {
  return ::testing::TempDir() + "/nobrivo_l10n_" + std::to_string(getpid()) + "_" + leaf;
}

// Reads the whole file as raw bytes, so CR LF and control characters reach the assertions
// unchanged.
std::string ReadFile(const std::string& name) {
  TFileStream f(name, fmOpenRead);
  std::string s(static_cast<size_t>(f.Size()), '\0');
  f.ReadBuffer(s.data(), f.Size());
  return s;
}
void WriteFile(const std::string& name, const std::string& data) {
  TFileStream f(name, fmCreate);
  f.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

// A dispatcher carrying the same six names, in the same order, as BuildWindow, so column numbers
// agree between the dispatcher and every window linked to it.
struct Dispatcher {
  Dispatcher() {
    d.SetNumOfLanguages(6);
    TStringList names;
    for (const char* n : {"English", "French", "German", "Italian", "Portuguese", "Spanish"})
      names.Add(n);
    d.SetLangNames(&names);
  }
  TlxLangDispatcher d{nullptr};
};

TEST(Dispatcher, SwitchesEveryLinkedWindow) {
  Dispatcher dd;
  TOwned<TfrmMain> main(MakeWindow<TfrmMain>({MainPayload(), 6, &dd.d}));
  TOwned<TfrmOptions> options(MakeWindow<TfrmOptions>({OptionsPayload(), 6, &dd.d}));
  ASSERT_EQ(dd.d.LinkedCount(), 2);
  // Column 6 is Spanish, so each window shows the sixth column of its own payload.
  dd.d.SetActiveLanguage(6);
  EXPECT_EQ(main->Caption(), "Principal");
  EXPECT_EQ(Ok(main.get())->Caption(), "Aceptar");
  EXPECT_EQ(options->Caption(), "Opciones");
  EXPECT_EQ(Ok(options.get())->Caption(), "Vale");
  EXPECT_EQ(dd.d.Language(), "Spanish");
  // Setting a language by name selects its column: English is column 1, as the check on the
  // options window's component confirms.
  dd.d.SetLanguage("English");
  EXPECT_EQ(options->Caption(), "Options");
  EXPECT_EQ(LangOf(options.get())->ActiveLanguage(), 1);
  // Linking again moves a component to the end.
  dd.d.Link(LangOf(main.get()));
  EXPECT_EQ(dd.d.LinkedCount(), 2);
  EXPECT_EQ(dd.d.Linked(1), LangOf(main.get()));
  // Freeing a window unlinks its component.
  options.reset();
  EXPECT_EQ(dd.d.LinkedCount(), 1);
}

TEST(Dispatcher, ARangeErrorStopsTheLoop) {
  Dispatcher dd;
  TOwned<TfrmMain> a(MakeWindow<TfrmMain>({MainPayload(), 6, &dd.d}));
  TOwned<TfrmOptions> b(MakeWindow<TfrmOptions>({OptionsPayload(), 6, &dd.d}));
  // Cutting b to three languages puts column 4 out of range for b alone. a was linked first and
  // has already switched, b stays at 1, and the dispatcher still reports 4, although the exception
  // ended the loop.
  LangOf(b.get())->SetNumOfLanguages(3);
  EXPECT_THROW(dd.d.SetActiveLanguage(4), ELanguageError);
  EXPECT_EQ(LangOf(a.get())->ActiveLanguage(), 4);
  EXPECT_EQ(LangOf(b.get())->ActiveLanguage(), 1);
  EXPECT_EQ(dd.d.ActiveLanguage(), 4);
}

TEST(Dispatcher, NamesAndCounts) {
  TlxLangDispatcher d(nullptr);
  d.SetNumOfLanguages(3);
  // With no names given, the dispatcher makes one "Language N<i>" name for each of the three
  // languages.
  EXPECT_EQ(d.LangNames()->CommaText(), "\"Language N1\",\"Language N2\",\"Language N3\"");
  d.SetActiveLanguage(3);
  TStringList one;
  one.Add("Only");
  d.SetLangNames(&one);  // fewer names than the active language: no index error
  // The name list decides the count: one name leaves one language, even though the active language
  // was 3.
  EXPECT_EQ(d.NumOfLanguages(), 1);
  EXPECT_THROW(d.SetLanguage("Other"), ELanguageError);
}

// The language code picks a column in the six-name order; en_US and unknown codes give 1.
// "esperanto" begins like "es" yet still gives 1.
TEST(Dispatcher, UserLanguageFromLocale) {
  EXPECT_EQ(LanguageColumnOfLocale("es_ES.UTF-8"), 6);
  EXPECT_EQ(LanguageColumnOfLocale("de"), 3);
  EXPECT_EQ(LanguageColumnOfLocale("pt_BR"), 5);
  EXPECT_EQ(LanguageColumnOfLocale("en_US"), 1);
  EXPECT_EQ(LanguageColumnOfLocale("esperanto"), 1);
  // With no function set, the test environment yields 1; a function, once set, decides the result.
  EXPECT_EQ(UserDefaultLanguage(), 1);
  SetUserLanguageFunc([] { return 6; });
  EXPECT_EQ(UserDefaultLanguage(), 6);
  // Clearing the function restores the default for later tests.
  SetUserLanguageFunc(nullptr);
}

// The whole road: the main window's dispatcher names a text file; windows
// that link at run time take their texts from it when it exists.
TEST(Dispatcher, TranslationFileReplacesWindowData) {
  const std::string file = TempName("languages.lng");
  Dispatcher dd;
  dd.d.SetFileName(file);
  // The language is chosen before any window links, so each window that links later is set to
  // column 6 when it links.
  dd.d.SetActiveLanguage(6);
  {
    TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload(), 6, &dd.d}));
    // No file: the active language is set without applying.
    EXPECT_EQ(LangOf(w.get())->ActiveLanguage(), 6);
    EXPECT_EQ(w->Caption(), "Designed");
    // Row 1 of Captions is btnOK, since row 0 is the window's own line. Changing its Spanish text
    // lets the next window show whether it read the file or its payload.
    LangOf(w.get())->Captions()->SetStrings(1, Line("btnOK", {"OK", "", "", "", "", "De acuerdo"}));
    // "~!@#" is the column delimiter written into the text file.
    LangOf(w.get())->SaveToLngFile(file, "~!@#");
  }
  // The file now exists, so this window takes its texts from the file at link time: "De acuerdo"
  // instead of its payload's "Vale".
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload(), 6, &dd.d}));
  EXPECT_EQ(w->Caption(), "Opciones");
  EXPECT_EQ(Ok(w.get())->Caption(), "De acuerdo");
  std::remove(file.c_str());
}

TEST(TextFile, SavedReloadedAndMergedGiveTheSameTexts) {
  const std::string file = TempName("roundtrip.sil");
  TOwned<TfrmMain> a(MakeWindow<TfrmMain>({MainPayload()}));
  TlxLang* la = LangOf(a.get());
  // A CR LF inside a translation is stored in the file as bytes 0x19 0x1A, and reading it back
  // must restore the same text.
  la->Hints()->Add(Line("btnOK", {"Two\r\nlines", "", "", "", "", "Dos"}));
  auto* item = la->ExtendedTranslations()->Add();
  item->SetIdentifier("TfrmMain.Font.Size");
  item->SetPropertyType(tkInteger);
  // Line("", ...) starts with D; substr(1) drops it, leaving only the columns, each closed by D.
  item->SetValues(Line("", {"8", "", "", "", "", "10"}).substr(1));
  la->SaveToLngFile(file, "~!@#");
  TOwned<TfrmOptions> o(MakeWindow<TfrmOptions>({OptionsPayload()}));
  // The second save adds TfrmOptions' keys under its own prefix and keeps TfrmMain's.
  LangOf(o.get())->SaveToLngFile(file, "~!@#");  // both windows side by side

  const std::string text = ReadFile(file);
  EXPECT_NE(text.find("[Captions]\r\n"), std::string::npos);
  EXPECT_NE(text.find("TfrmMain.btnOK=OK~!@#D'accord~!@#~!@#~!@#~!@#Aceptar~!@#\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("TfrmMain.TfrmMain=Main~!@#"), std::string::npos);
  // Brackets in collection keys are stored as '-' and '+', so Panels[1] becomes Panels-1+.
  EXPECT_NE(text.find("TfrmMain.sbMain.Panels-1+.Caption=Width"), std::string::npos);
  EXPECT_NE(text.find("TfrmMain.btnOK=Two\x19\x1Alines"), std::string::npos);
  // An extended translation's type kind is stored under its identifier with a _TypeKind suffix.
  EXPECT_NE(text.find("TfrmMain.Font.Size_TypeKind=tkInteger"), std::string::npos);
  EXPECT_NE(text.find("Language_6=Spanish"), std::string::npos);
  EXPECT_NE(text.find("TfrmOptions.TfrmOptions=Options"), std::string::npos);

  // The window starts with no data, so everything compared afterwards comes from the file.
  TOwned<TfrmMain> b(MakeWindow<TfrmMain>({Payload({})}));
  TlxLang* lb = LangOf(b.get());
  lb->LoadFromLngFile(file, true);
  // Comparing each kind list as a whole checks that order and columns survive both the save and
  // the reload.
  for (TStringsType k : {stCaptions, stHints, stStrings, stCollections})
    EXPECT_EQ(LinesText(lb->GetKindList(k)), LinesText(la->GetKindList(k))) << KindName(k);
  EXPECT_EQ(lb->ExtendedTranslations()->Count(), 1);
  EXPECT_EQ(lb->ExtendedTranslations()->Items(0)->Values(), item->Values());
  EXPECT_EQ(lb->ExtendedTranslations()->Items(0)->PropertyType(), tkInteger);
  lb->SetActiveLanguage(6);
  EXPECT_EQ(b->Caption(), "Principal");
  // Font.Size takes its sixth column, 10, from the reloaded extended translation.
  EXPECT_EQ(b->Font()->Size(), 10);

  // Merging keeps the lines the file lacks and takes the file's texts.
  TOwned<TfrmMain> c(MakeWindow<TfrmMain>(
      {Payload({"stCaptions", Line("btnOK", {"Old"}), Line("btnExtra", {"Extra"}), "stStrings",
                Line("IDS_9", {"Nine"})})}));
  // btnExtra exists only in c's payload and not in the file; the control gives that line a target.
  AddControls(c.get(), {"btnExtra"});
  TlxLang* lc = LangOf(c.get());
  // The merge takes btnOK's columns from the file and keeps btnExtra and IDS_9, which the file
  // lacks.
  EXPECT_TRUE(lc->MergeAllFromFile(file));
  EXPECT_EQ(lc->GetEntryText(lc->Captions(), "btnOK", 6), "Aceptar");
  EXPECT_EQ(lc->GetEntryText(lc->Captions(), "btnExtra", 1), "Extra");
  // After the merge the owner's TfrmMain line comes first.
  EXPECT_EQ(lc->Captions()->Strings(0).substr(0, 8), "TfrmMain");
  lc->SetActiveLanguage(6);
  // The merged strings reach the cache.
  EXPECT_EQ(lc->LookupStringOrDefault("IDS_4"), "Acerca de...");
  EXPECT_EQ(lc->LookupStringOrDefault("IDS_9"), "Nine");
  EXPECT_FALSE(lc->BulkLoading());
  std::remove(file.c_str());
}

TEST(TextFile, ReadingRules) {
  // Language_Fixed2=1 marks language 2 as fixed; the names section makes it Spanish.
  const std::string ini =
      "[OPTIONS]\r\nDELIMITER=~!@#\r\nLanguage_Fixed2=1\r\n"
      "[Language names - for internal use only!]\r\nLanguage_1=English\r\nLanguage_2=Spanish\r\n"
      "[Captions]\r\nTfrmOptions.TfrmOptions=Options~!@#Opciones~!@#\r\n"
      "TfrmOptions.btnOK=OK~!@#~!@#\r\n"
      "TFRMOPTIONS.btnCancel=Cancel\r\n"
      "frmOptions.btnHelp=Help~!@#Ayuda~!@#\r\n"
      "FRMOPTIONS.btnApply=Apply~!@#Aplicar~!@#\r\n"
      "TfrmMain.btnOK=Other window\r\n"
      "[Collections]\r\nTfrmOptions.sbMain.Panels-0+.Caption=P~!@#Q~!@#\r\n";
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload(), 6}));
  AddControls(w.get(), {"btnCancel", "btnHelp", "btnApply"});
  TlxLang* lang = LangOf(w.get());
  TStringStream s(ini);
  // Captions come from lines whose prefix is the class name in any case or the instance name in
  // any case.
  lang->LoadFromLngStream(&s, true);
  TStrings* c = lang->Captions();
  // Columns come from the file, which has two languages, so each line holds two columns.
  EXPECT_EQ(c->Strings(0), Line("TfrmOptions", {"Options", "Opciones"}));
  EXPECT_NE(c->IndexOf(Line("btnOK", {"OK", ""})), -1);
  EXPECT_NE(c->IndexOf(Line("btnCancel", {"Cancel"})), -1);
  EXPECT_NE(c->IndexOf(Line("btnHelp", {"Help", "Ayuda"})), -1);
  // Matched by the owner's name in another case: that prefix is what goes
  // (the class name's length used to be cut off instead).
  EXPECT_NE(c->IndexOf(Line("btnApply", {"Apply", "Aplicar"})), -1);
  // The names section replaces the component's six languages with the file's two.
  EXPECT_EQ(lang->NumOfLanguages(), 2);
  EXPECT_EQ(lang->LangNames()->CommaText(), "English,Spanish");
  EXPECT_EQ(lang->FixedLanguages()->CommaText(), "Spanish");
  EXPECT_EQ(lang->Collections()->Strings(0), Line("sbMain.Panels[0].Caption", {"P", "Q"}));
  lang->SetActiveLanguage(2);
  EXPECT_EQ(w->Caption(), "Opciones");
  // Saving drops the keys written under the owner's instance name.
  TStringStream out(ini);
  lang->SaveKindToLng(stCaptions, &out, "~!@#");
  EXPECT_EQ(out.DataString().find("\nfrmOptions.btnHelp"), std::string::npos);
  EXPECT_NE(out.DataString().find("TfrmOptions.btnHelp=Help~!@#Ayuda~!@#"), std::string::npos);
  EXPECT_NE(out.DataString().find("TfrmMain.btnOK=Other window"), std::string::npos);
}

TEST(TextFile, LanguageBeyondTheFilesCountReadsEmpty) {
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload(), 6, nullptr, ttGetDefault}));
  TlxLang* lang = LangOf(w.get());
  lang->SetActiveLanguage(6);
  TStringStream s(
      "[Language names - for internal use only!]\r\nLanguage_1=English\r\nLanguage_2=French\r\n"
      "[Captions]\r\nTfrmOptions.btnOK=OK~!@#Bien~!@#\r\n");
  // Loading cuts the count to two while the active language is still 6. The test expects the
  // missing column to read as empty, so the caption falls back to the first column.
  lang->LoadFromLngStream(&s, true);
  EXPECT_EQ(lang->NumOfLanguages(), 2);
  EXPECT_EQ(Ok(w.get())->Caption(), "OK");  // column 6 is empty: English
}

TEST(TextFile, ImportOneLanguageByName) {
  const std::string file = TempName("import.sil");
  WriteFile(
      file,
      "[Language names - for internal use only!]\r\nLanguage_1=English\r\nLanguage_2=Klingon\r\n"
      "[Captions]\r\nTfrmOptions.btnOK=OK~!@#Qapla~!@#\r\nTfrmOptions.btnNew=New~!@#Chu~!@#\r\n");
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload(), 6}));
  AddControls(w.get(), {"btnNew"});
  TlxLang* lang = LangOf(w.get());
  // Only the Klingon column is taken, appended as language 7 after the existing six. btnNew, found
  // only in the file, gets a line whose seventh column is "Chu".
  lang->ImportLanguage(file, "Klingon");
  EXPECT_EQ(lang->NumOfLanguages(), 7);
  EXPECT_EQ(lang->LangNames()->Strings(6), "Klingon");
  EXPECT_EQ(lang->GetEntryText(lang->Captions(), "btnOK", 7), "Qapla");
  // Importing leaves the existing columns alone: column 6 still holds the payload's "Vale".
  EXPECT_EQ(lang->GetEntryText(lang->Captions(), "btnOK", 6), "Vale");
  EXPECT_EQ(lang->GetEntryText(lang->Captions(), "btnNew", 7), "Chu");
  // With exceptions enabled, asking for a language name the file lacks throws.
  lang->SetDoRaiseExceptions(true);
  EXPECT_THROW(lang->ImportLanguage(file, "Vulcan"), Exception);
  EXPECT_FALSE(lang->BulkLoading());  // cleared although the import failed
  std::remove(file.c_str());
}

TEST(TextFile, SaveReplacesTheFileWhole) {
  const std::string file = TempName("atomic.sil");
  WriteFile(file, "[Keep]\r\nk=v\r\n");
  struct stat before {};
  ASSERT_EQ(stat(file.c_str(), &before), 0);
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload()}));
  // The result 2 matches the two caption lines of OptionsPayload.
  EXPECT_EQ(LangOf(w.get())->SaveKindToLngFile(stCaptions, file, "~!@#"), 2);
  struct stat after {};
  ASSERT_EQ(stat(file.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);  // a new file renamed over the old one
  const std::string text = ReadFile(file);
  // Sections other than Captions are carried over into the new file.
  EXPECT_NE(text.find("[Keep]\r\nk=v\r\n"), std::string::npos);
  EXPECT_NE(text.find("TfrmOptions.btnOK=OK"), std::string::npos);
  std::remove(file.c_str());
}

TEST(TextFile, BulkFlagClearedWhenApplyFails) {
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({OptionsPayload()}));
  TlxLang* lang = LangOf(w.get());
  // The handler throws while the loaded data are applied. The load must pass the exception on and
  // still clear its bulk flag.
  lang->OnChangeLanguage = [](TObject*) { throw Exception("handler failed"); };
  TStringStream s("[Captions]\r\nTfrmOptions.btnOK=x\r\n");
  EXPECT_THROW(lang->LoadFromLngStream(&s, true), Exception);
  EXPECT_FALSE(lang->BulkLoading());
  // Without a names section the component keeps its own names.
  EXPECT_EQ(lang->NumOfLanguages(), 6);
  EXPECT_EQ(lang->LangNames()->Strings(5), "Spanish");
}

TEST(StringCache, BinarySearchStaysInside) {
  TOwned<TfrmMain> f(new TfrmMain);
  // Three languages, with keys M, C and X deliberately out of order to test the sorted cache.
  TlxLang* lang = BuildWindow(f.get(), {Payload({"stStrings", Line("M", {"m1", "", "m3"}),
                                                 Line("C", {"c"}), Line("X", {"A", "", "C"})}),
                                        3});
  TlxStringsCollection* cache = lang->StringsCache();
  ASSERT_EQ(cache->Count(), 3);
  // The cache is sorted by identifier, so C comes before M and X.
  EXPECT_EQ(cache->Items(0).Identifier, "C");
  EXPECT_EQ(cache->GetValue("X", 3), "C");
  // X's second column is empty, so an empty result appears here either way.
  EXPECT_EQ(cache->GetValue("x", 2), "");
  // Identifiers before the first entry, after the last, between two entries, and empty all return
  // "", so the binary search never leaves the table.
  for (const char* id : {"A", "ZZZ", "D", ""}) EXPECT_EQ(cache->GetValue(id, 1), "") << id;
  lang->SetActiveLanguage(2);
  // X's column 2 is empty, so the lookup falls back to column 1, "A".
  EXPECT_EQ(lang->LookupStringOrDefault("X"), "A");
  // IndexOf matches "m" to "M" at index 1, so its search ignores case.
  EXPECT_EQ(cache->IndexOf("m"), 1);
}

namespace {

// A window whose translation component of two languages takes over the
// resource strings, loaded with Data.
TlxLang* HookingLang(TfrmMain* Window, const std::string& Data) {
  // The hook flag is set before the data are read, and all of it happens inside loading, so by
  // EndLoading this component owns the resource-string hook.
  auto* lang = new TlxLang(Window);
  Window->BeginLoading();
  lang->SetNumOfLanguages(2);
  lang->SetHandleResourceStrings(true);
  lang->ReadTranslationDataText(Data);
  Window->EndLoading();
  return lang;
}

}  // namespace

TEST(StringCache, ResourceStringHook) {
  TOwned<TfrmMain> f(new TfrmMain);
  TlxLang* lang =
      HookingLang(f.get(), Payload({"stStrings", Line("S1", {"Open", "Abrir"}), Line("S2", {"Close", ""})}));
  ASSERT_EQ(ResourceStringHookOwner(), lang);
  // Texts are matched against column 1. Column 1 is also the active language here, so the text
  // comes back unchanged.
  EXPECT_EQ(TranslateResourceString("Open"), "Open");  // active language = resource language
  lang->SetActiveLanguage(2);
  EXPECT_EQ(TranslateResourceString("Open"), "Abrir");
  // S2 has no second column, so the text stays as it is. An unknown text also passes through
  // unchanged.
  EXPECT_EQ(TranslateResourceString("Close"), "Close");  // empty translation
  EXPECT_EQ(TranslateResourceString("Unknown"), "Unknown");
  // Freeing the window frees the component, which gives up the hook.
  f.reset();
  EXPECT_EQ(ResourceStringHookOwner(), nullptr);
  EXPECT_EQ(TranslateResourceString("Open"), "Open");
}

// A resource string the program loads once a component set the hook comes
// back in the active language.
TEST(StringCache, ResourceStringsLoadedAfterTheHookComeBackTranslated) {
  TOwned<TfrmMain> f(new TfrmMain);
  TlxLang* lang = HookingLang(f.get(), Payload({"stStrings", Line("SMsgDlgWarning", {"Warning", "Aviso"}),
                                                Line("SMsgDlgYes", {"&Yes", "&Sí"}), Line("SMsgDlgNo", {"&No", ""})}));
  ASSERT_EQ(ResourceStringHookOwner(), lang);
  // LoadResString goes through the redirection to the hooking component's table.
  EXPECT_EQ(LoadResString("Warning"), "Warning") << "the active language is the resource language";
  lang->SetActiveLanguage(2);
  struct {
    const char* Own;
    const char* Shown;
  } cases[] = {
      {"Warning", "Aviso"},
      {"&Yes", "&Sí"},
      {"&No", "&No"},      // an empty translation leaves the text
      {"&Help", "&Help"},  // a text not in the table
  };
  for (const auto& c : cases) EXPECT_EQ(LoadResString(c.Own), c.Shown) << c.Own;
  f.reset();
  // The loader redirection outlives the component; only the translating owner is gone, so texts
  // come back unchanged.
  EXPECT_NE(ResStringLoader(), nullptr) << "the redirection stays";
  EXPECT_EQ(LoadResString("Warning"), "Warning") << "the hooking component went";
}

TEST(BinaryFile, WrittenAndRead) {
  TOwned<TfrmMain> main(MakeWindow<TfrmMain>({MainPayload()}));
  TOwned<TfrmOptions> options(MakeWindow<TfrmOptions>({OptionsPayload()}));
  TlxLang* lo = LangOf(options.get());
  // The owner's line third: reading puts it first.
  lo->Captions()->Move(0, 1);
  lo->Captions()->Add(Line("btnX", {"X"}));
  lo->Captions()->Move(0, 2);
  auto* item = lo->ExtendedTranslations()->Add();
  item->SetIdentifier("TfrmOptions.Font.Size");
  item->SetPropertyType(tkInteger);
  item->SetValues(Line("", {"8", "", "", "", "", "11"}).substr(1));
  TStringStream s;
  TStringList fixed;
  // Writes a binary stream with one entry per window, each a class name paired with its component,
  // and no fixed-language list.
  TLNBFileManager::WriteSibStream(&s, {{"TfrmMain", LangOf(main.get())}, {"TfrmOptions", lo}});
  // The 42-byte signature includes its closing zero byte.
  EXPECT_EQ(s.DataString().substr(0, 42),
            std::string("LNB file: TlxLang binary translation data\0", 42));
  // The table as the stored format lays it out, little-endian: two entries,
  // no fixed languages, each name's length, the name and its component's
  // offset from the start of the file.
  {
    const std::string bytes = s.DataString();
    // 42 header bytes, a 2-byte entry count, a 2-byte fixed count, then (2-byte length + 8 chars +
    // 4-byte offset) and (2 + 11 + 4) give 77 = 0x4D. The first component starts right after the
    // table.
    const size_t first = 42 + 2 + 2 + (2 + 8 + 4) + (2 + 11 + 4);
    // The second component is the next "TPF0" after the first; its position is expected as four
    // little-endian offset bytes.
    const size_t second = bytes.find("TPF0", first + 1);
    ASSERT_NE(second, std::string::npos);
    const std::string table = std::string("\x02\x00\x00\x00", 4) + std::string("\x08\x00", 2) +
                              "TfrmMain" + std::string("\x4D\x00\x00\x00", 4) +
                              std::string("\x0B\x00", 2) + "TfrmOptions" +
                              std::string{char(second & 0xFF), char(second >> 8 & 0xFF),
                                          char(second >> 16 & 0xFF), char(second >> 24 & 0xFF)};
    EXPECT_EQ(first, 0x4Du);
    EXPECT_EQ(bytes.substr(42, table.size()), table);
    EXPECT_EQ(bytes.substr(first, 4), "TPF0");
  }

  // The window starts with two languages and no data; reading replaces its count and names with
  // the six stored ones.
  TOwned<TfrmOptions> fresh(MakeWindow<TfrmOptions>({Payload({}), 2}));
  TlxLang* lf = LangOf(fresh.get());
  TLNBFileManager reader;
  s.SetPosition(0);
  // The entry is chosen by class name, and the reader loads only that component's data into lf.
  reader.ReadSibStream(lf, "TfrmOptions", &s);
  // 12 characters: the 11 of "TfrmOptions" followed by D.
  EXPECT_EQ(lf->Captions()->Strings(0).substr(0, 12), "TfrmOptions" + std::string(1, D));
  EXPECT_EQ(lf->Captions()->Count(), 3);
  EXPECT_EQ(lf->NumOfLanguages(), 6);
  EXPECT_EQ(lf->LangNames()->Strings(5), "Spanish");
  ASSERT_EQ(lf->ExtendedTranslations()->Count(), 1);
  EXPECT_EQ(lf->ExtendedTranslations()->Items(0)->Values(), item->Values());
  // A successful read leaves the component not suppressed.
  EXPECT_FALSE(lf->Suppressed());
  lf->SetActiveLanguage(6);
  EXPECT_EQ(fresh->Caption(), "Opciones");
  EXPECT_EQ(fresh->Font()->Size(), 11);

  // Class names are compared exactly; another class changes nothing.
  TOwned<TfrmOptions> other(MakeWindow<TfrmOptions>({Payload({}), 2}));
  for (const char* cls : {"tfrmoptions", "TfrmAbout"}) {
    s.SetPosition(0);
    reader.ReadSibStream(LangOf(other.get()), cls, &s);
    EXPECT_EQ(LangOf(other.get())->Captions()->Count(), 0) << cls;
  }
}

// A component stream made by hand, with the value forms our writer does not
// produce itself: a 16-bit integer and UTF-16 text, both little-endian.
TEST(ComponentStream, ReadsSixteenBitIntegersAndUtf16Text) {
  using namespace std::string_literals;
  const std::string bytes = "TPF0"s + "\x07TlxLang"s + "\x02lx"s +
                            // NumOfLanguages = 300 as vaInt16.
                            "\x0ENumOfLanguages"s + "\x03\x2C\x01"s +
                            // LangNames.Strings: a list of two vaWString items.
                            "\x11LangNames.Strings"s + "\x01"s +
                            // "e" with acute, then U+1F600 as a surrogate pair.
                            "\x12\x03\x00\x00\x00"s + "\xE9\x00\x3D\xD8\x00\xDE"s +
                            // A lone low surrogate, then "A".
                            "\x12\x02\x00\x00\x00"s + "\x00\xDC\x41\x00"s + "\x00"s +
                            "\x00\x00"s;
  // A bare component serves as owner; the stream size passed in bounds the read, and the read must
  // end exactly at the last byte.
  TOwned<TComponent> window(new TComponent(nullptr));
  TStringStream s(bytes);
  TlxCustomLang* lang = ReadLangComponent(&s, window.get(), static_cast<int64_t>(bytes.size()));
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang->NumOfLanguages(), 300);
  ASSERT_GE(lang->LangNames()->Count(), 2);
  // The surrogate pair joins into one code point, U+1F600, after the acute e.
  EXPECT_EQ(lang->LangNames()->Strings(0), "\u00E9\U0001F600");
  // The lone low surrogate becomes U+FFFD, and the "A" after it is kept.
  EXPECT_EQ(lang->LangNames()->Strings(1), "\uFFFDA");
  EXPECT_EQ(s.Position(), static_cast<int64_t>(bytes.size()));
}

TEST(BinaryFile, DispatcherLoadsLnbFiles) {
  const std::string file = TempName("languages.LNB");
  TOwned<TfrmOptions> src(MakeWindow<TfrmOptions>({OptionsPayload()}));
  // Saves only TfrmOptions' data to the binary file.
  TLNBFileManager::SaveToFile(file, {{"TfrmOptions", LangOf(src.get())}});
  Dispatcher dd;
  dd.d.SetFileName(file);
  dd.d.SetActiveLanguage(6);
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({Payload({}), 6, &dd.d}));
  EXPECT_EQ(w->Caption(), "Opciones");
  // The dispatcher keeps a binary reader after loading the file for the linking window.
  EXPECT_NE(dd.d.SibReaderIfAny(), nullptr);
  // One kind merged from the binary file.
  TOwned<TfrmOptions> m(
      MakeWindow<TfrmOptions>({Payload({"stCaptions", Line("btnKeep", {"Keep"})})}));
  AddControls(m.get(), {"btnKeep"});
  EXPECT_TRUE(LangOf(m.get())->MergeKindFromFile(stCaptions, file));
  // Three lines: btnKeep, kept from the payload, plus TfrmOptions and btnOK from the file.
  EXPECT_EQ(LangOf(m.get())->Captions()->Count(), 3);
  std::remove(file.c_str());
}

TEST(BinaryFile, FixedLanguageNamesAreReadInBlocks) {
  TOwned<TfrmOptions> src(MakeWindow<TfrmOptions>({OptionsPayload()}));
  TStringList fixed;
  fixed.Add("German");
  fixed.Add("French");
  TStringStream good;
  // The fixed names are passed as German, French; the check on the written file expects
  // French,German.
  TLNBFileManager::WriteSibStream(&good, {{"TfrmOptions", LangOf(src.get())}}, &fixed);
  // A long text without its zero byte, and the written file itself (its
  // entry follows the names and must still be found).
  std::string hostile = good.DataString().substr(0, 46);
  // The first 46 bytes hold the header and both counts; zeroing the entry count leaves only the
  // fixed-name data, which is then padded with text to 1 MiB.
  hostile[42] = hostile[43] = '\0';  // no entries
  while (hostile.size() < (1u << 20)) hostile += "Language\n";
  for (const std::string& bytes : {hostile, good.DataString()}) {
    TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({Payload({}), 2}));
    TLNBFileManager reader;
    test_streams::TReadCountingStream<TStringStream> s(bytes);
    reader.ReadSibStream(LangOf(w.get()), "TfrmOptions", &s);
    // The counting stream records each read, so fewer than 2000 reads over a megabyte shows that
    // the names are read in blocks.
    EXPECT_LT(s.Reads, 2000) << bytes.size();
    if (bytes == hostile) {
      EXPECT_EQ(reader.FixedLanguages()->CommaText(), "Language");
      EXPECT_EQ(LangOf(w.get())->Captions()->Count(), 0);
    } else {
      EXPECT_EQ(reader.FixedLanguages()->CommaText(), "French,German");
      EXPECT_EQ(LangOf(w.get())->Captions()->Count(), 2);
    }
  }
}

TEST(BinaryFile, HostileFilesAreRefused) {
  TOwned<TfrmOptions> src(MakeWindow<TfrmOptions>({OptionsPayload()}));
  TStringStream good;
  TLNBFileManager::WriteSibStream(&good, {{"TfrmOptions", LangOf(src.get())}});
  const std::string bytes = good.DataString();
  TOwned<TfrmOptions> w(MakeWindow<TfrmOptions>({Payload({}), 2}));
  TLNBFileManager reader;
  auto read = [&](std::string data) {
    TStringStream s(std::move(data));
    reader.ReadSibStream(LangOf(w.get()), "TfrmOptions", &s);
  };
  try {
    read("Something else entirely, not a translation file");
    ADD_FAILURE();
  } catch (const Exception& e) {
    // Data without the signature are refused with this exact message before anything else is read.
    EXPECT_STREQ(e.what(), "Unrecognized stream format!");
  }
  // The offset of the only entry points past the end.
  std::string far = bytes;
  // The offset follows the header, the two 2-byte counts, the name's 2-byte length and the 11
  // chars of "TfrmOptions". Its byte +3 is the high byte of the little-endian value, so 0x7F moves
  // it far past the end.
  const size_t offset_at = 42 + 4 + 2 + 11;
  far[offset_at + 3] = '\x7F';
  EXPECT_THROW(read(far), EReadError);
  // Every truncation fails cleanly.
  for (size_t n = 0; n < bytes.size(); n += 7)
    EXPECT_THROW(read(bytes.substr(0, n)), Exception) << n;
  // A component of any other class is never created.
  const size_t cls = bytes.find("TPF0") + 5;
  std::string evil = bytes;
  evil.replace(cls, 7, "TObject");
  EXPECT_THROW(read(evil), EClassNotFound);
  // The refused read leaves the window's component untouched: not suppressed, and with no
  // captions.
  EXPECT_FALSE(LangOf(w.get())->Suppressed());
  EXPECT_EQ(LangOf(w.get())->Captions()->Count(), 0);
}

TEST(Linked, SharesDialogsAndLocalesOfItsContainer) {
  TOwned<TfrmMain> main(MakeWindow<TfrmMain>({MainPayload(), 2}));
  TlxLang* container = LangOf(main.get());
  // Delimiter 9 is a tab, which the linked component's shared dialog captions come through as D.
  container->SetLangDelim(9);
  TOwned<TfrmOptions> about(new TfrmOptions);
  auto* linked = new TlxLangLinked(about.get());
  about->BeginLoading();
  linked->SetCommonContainer(container);
  about->EndLoading();
  // The linked component has no dialog-caption or locale list of its own; DlgsCaptions serves the
  // container's data.
  EXPECT_EQ(linked->GetKindList(stDlgsCaptions), nullptr);
  EXPECT_EQ(linked->GetKindList(stLocales), nullptr);
  ASSERT_EQ(linked->DlgsCaptions()->Count(), 15);
  EXPECT_EQ(linked->DlgsCaptions()->Strings(0), Line("Warning", {"Warning"}));  // tabs became D
  // Naming itself as container is ignored, and the old container stays.
  linked->SetCommonContainer(linked);                                           // ignored
  EXPECT_EQ(linked->CommonContainer(), container);
  // Shared dialog captions are left out of the linked component's own translation text.
  EXPECT_EQ(linked->TranslationDataText().find("stDlgsCaptions"), std::string::npos);
  main.reset();
  // Freeing the container clears the link, but the 15 dialog captions already taken remain.
  EXPECT_EQ(linked->CommonContainer(), nullptr);
  EXPECT_EQ(linked->DlgsCaptions()->Count(), 15);
  EXPECT_EQ(GetClass("TlxLangLinked"), TlxLangLinked::StaticClass());
}

// An in-memory store keyed by root, key and name joined with backslashes, so the form storage can
// be checked without touching the platform store.
struct FakeRegistry : TlxRegistryStore {
  std::map<std::string, std::string> strings;
  std::map<std::string, int32_t> ints;
  int keys_created = 0;
  static std::string K(TMyHKeyType r, const std::string& k, const std::string& n) {
    return std::to_string(r) + "\\" + k + "\\" + n;
  }
  void CreateKey(TMyHKeyType, const std::string&) override { ++keys_created; }
  std::optional<std::string> ReadString(TMyHKeyType r, const std::string& k,
                                        const std::string& n) override {
    auto it = strings.find(K(r, k, n));
    return it == strings.end() ? std::nullopt : std::optional(it->second);
  }
  std::optional<int32_t> ReadInteger(TMyHKeyType r, const std::string& k,
                                     const std::string& n) override {
    auto it = ints.find(K(r, k, n));
    return it == ints.end() ? std::nullopt : std::optional(it->second);
  }
  void WriteString(TMyHKeyType r, const std::string& k, const std::string& n,
                   const std::string& v) override {
    strings[K(r, k, n)] = v;
  }
  void WriteInteger(TMyHKeyType r, const std::string& k, const std::string& n, int32_t v) override {
    ints[K(r, k, n)] = v;
  }
};

// The storage is created before loading ends, so EndLoading restores whatever the current store
// holds for this subkey.
TFixForm* StoredWindow() {
  auto* f = new TfrmMain;
  auto* st = new TlxFormStorage(f);
  st->SetSubKey("Software\\Nobrivo\\Main");
  f->BeginLoading();
  f->EndLoading();
  return f;
}

TEST(FormStorage, RestoresAndSavesPosition) {
  FakeRegistry reg;
  // Every window's storage uses this fake store until it is reset to nullptr.
  SetFormStorageRegistry(&reg);
  TFixForm* f = StoredWindow();  // first run: as designed
  EXPECT_EQ(f->Left(), 10);
  f->SetLeft(111);
  f->SetWidth(640);
  f->Free();
  EXPECT_EQ(
      reg.strings.at(FakeRegistry::K(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Main", "State")),
      "Normal");
  f = StoredWindow();
  EXPECT_EQ(f->Left(), 111);
  EXPECT_EQ(f->Width(), 640);
  f->SetWindowState(wsMaximized);
  f->SetLeft(5);
  f->Free();  // maximized: only the state is saved
  f = StoredWindow();
  EXPECT_EQ(f->Left(), 111);
  EXPECT_EQ(f->WindowState(), wsMaximized);
  f->Free();
  // A state without a position puts the window back as designed.
  reg.ints.clear();
  f = StoredWindow();
  EXPECT_EQ(f->Left(), 10);
  EXPECT_EQ(f->WindowState(), wsNormal);
  f->Free();
  SetFormStorageRegistry(nullptr);
  // A storage without an owner is refused with EInvalidCast.
  EXPECT_THROW(new TlxFormStorage(nullptr), EInvalidCast);
}
}  // namespace

TEST(FormStorage, PlatformStoreKeepsValuesInTheSettingsFile) {
  const test_files::TScratchDir dir("nobrivo-l10n-reg");
  const test_env::TEnvironmentScope env({"NOBRIVO_CONFIG_DIR"});
  // The scope restores NOBRIVO_CONFIG_DIR afterwards, so the settings file is written inside the
  // scratch folder.
  setenv("NOBRIVO_CONFIG_DIR", dir.Dir().c_str(), 1);
  // Resetting to nullptr makes FormStorageRegistry return the platform store, which the calls
  // below use.
  SetFormStorageRegistry(nullptr);
  TlxRegistryStore* store = FormStorageRegistry();
  store->WriteString(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Test", "State", "Normal");
  store->WriteInteger(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Test", "Left", -7);
  EXPECT_EQ(store->ReadString(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Test", "State"), "Normal");
  EXPECT_EQ(store->ReadInteger(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Test", "Left"), -7);
  // A value of another type, or none, reads as nothing.
  EXPECT_EQ(store->ReadInteger(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\Test", "State"), std::nullopt);
  EXPECT_EQ(store->ReadString(lxHKEY_CURRENT_USER, "Software\\Nobrivo\\None", "X"), std::nullopt);
  // The store goes before its folder does.
  SetFormStorageRegistry(nullptr);
}

// Without an injected store a window's storage keeps its position in the
// settings file, and a new window of the next run finds it there.
TEST(FormStorage, ShippedStoreKeepsThePositionInTheSettingsFile) {
  const test_files::TScratchDir dir("nobrivo-l10n-storage");
  const test_env::TEnvironmentScope env({"NOBRIVO_CONFIG_DIR"});
  setenv("NOBRIVO_CONFIG_DIR", dir.Dir().c_str(), 1);
  SetFormStorageRegistry(nullptr);
  // The settings file must lie inside the scratch folder, so the test never writes a real settings
  // file.
  ASSERT_EQ(RegistryFilePath().rfind(dir.Dir().string(), 0), 0u);
  auto fileText = [] {
    std::ifstream in(RegistryFilePath());
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };

  TFixForm* f = StoredWindow();
  EXPECT_EQ(f->Left(), 10) << "first run: as designed";
  f->SetLeft(111);
  f->SetTop(222);
  f->SetWidth(640);
  f->SetHeight(480);
  f->Free();
  std::string text = fileText();
  // Each stored item is written as one text line, "key <path>" or "value <name> <type> <data>",
  // with strings as sz and integers as dword.
  for (const char* line :
       {"key Software\\Nobrivo\\Main\n", "value State sz Normal\n", "value Top dword 222\n",
        "value Left dword 111\n", "value Height dword 480\n", "value Width dword 640\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;

  f = StoredWindow();
  EXPECT_EQ(f->Left(), 111);
  EXPECT_EQ(f->Top(), 222);
  EXPECT_EQ(f->Width(), 640);
  EXPECT_EQ(f->Height(), 480);
  EXPECT_EQ(f->WindowState(), wsNormal);
  f->SetWindowState(wsMaximized);
  f->SetLeft(5);
  f->Free();  // maximized: only the state is saved
  text = fileText();
  EXPECT_NE(text.find("value State sz Maximized\n"), std::string::npos) << text;
  // Left keeps 111 because a maximized window saves only its state; the 5 set earlier is never
  // written.
  EXPECT_NE(text.find("value Left dword 111\n"), std::string::npos) << text;

  f = StoredWindow();
  EXPECT_EQ(f->Left(), 111);
  EXPECT_EQ(f->WindowState(), wsMaximized);
  f->Free();
}
