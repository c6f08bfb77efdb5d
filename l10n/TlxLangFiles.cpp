// The translation text file: ini-style sections per kind, keys of all
// windows side by side ("TfrmMain.btnOK"), values with each language's text
// followed by the delimiter string.
#include <algorithm>

#include "l10n/LangUtils.h"
#include "l10n/TLNBFileManager.h"
#include "l10n/TMemIniFile.h"
#include "l10n/TlxCustomLang.h"
#include "l10n/TlxLangDispatcher.h"
#include "rtl/FileUtils.h"
#include "rtl/ScopeExit.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

namespace {
// Section holding Language_1, Language_2 ... with the language names; a second section with a
// differently spelled name is erased whenever the names are written.
const char* const kNamesSection = "Language names - for internal use only!";
const char* const kMisspelledNamesSection = "Language names - for intenal use only!";
// Used when the file gives no delimiter or an empty one, and when a caller passes an empty one.
const char* const kDefaultDelimiter = "~!@#";
// Translation files are small; anything beyond this is not one.
constexpr int64_t kMaxFileSize = int64_t{256} << 20;

// Rewinds first, so several loaders can read the same stream in turn; the buffer is cut to the
// bytes actually read.
std::string ReadWholeStream(TStream* Stream) {
  Stream->SetPosition(0);
  const int64_t size = Stream->Size();
  if (size < 0 || size > kMaxFileSize) throw EReadError("Translation file too large");
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(static_cast<size_t>(Stream->Read(bytes.data(), size)));
  return bytes;
}

// The stored bytes are converted to UTF-8 before the ini parser sees them.
void LoadIni(TMemIniFile& Ini, TStream* Stream) {
  Ini.SetText(StoredTextToUtf8(ReadWholeStream(Stream)));
}

// Rewinds and truncates, so the stream holds only the new text even if it is shorter than the old.
void WriteIni(TMemIniFile& Ini, TStream* Stream) {
  const std::string text = Ini.GetText();
  Stream->SetPosition(0);
  Stream->SetSize(0);
  Stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

std::string FileBytes(const std::string& FileName) {
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  return ReadWholeStream(&f);
}

// Runs Save on the file's current content in memory, then replaces the file
// as a whole: a failed save never leaves a truncated file behind.
template <typename F>
void SaveFileAtomically(const std::string& FileName, F Save) {
  // Starts from the file's current bytes, so the sections and keys of other windows in the file
  // are kept and only this component's entries are rewritten.
  TStringStream memory(FileExists(FileName) ? FileBytes(FileName) : std::string());
  Save(&memory);
  TAtomicFileWriter writer(FileName);
  writer.Stream()->WriteBuffer(memory.DataString().data(),
                               static_cast<int64_t>(memory.DataString().size()));
  writer.Commit();
}

// Bracketed keys of collections and list items are stored with '-' and '+', e.g. "lv.Items[0]"
// becomes "lv.Items-0+"; LoadKindFromIni turns them back.
std::string KeyToFile(std::string Key, TStringsType Kind) {
  if (Kind == stCollections || Kind == stListView_TreeView_Items) {
    std::replace(Key.begin(), Key.end(), '[', '-');
    std::replace(Key.begin(), Key.end(), ']', '+');
  }
  return Key;
}

bool IsDelimiterStringUsable(const std::string& Delimiter) {
  return !Delimiter.empty();
}
}  // namespace

// Names are read in order until the first empty one; the names and the language count are replaced
// only when at least one name is found.
void TlxCustomLang::ReadNames(TMemIniFile& Ini) {
  if (Ini.SectionExists(kNamesSection)) {
    TStringList names;
    for (int n = 1;; ++n) {
      std::string name = Ini.ReadString(kNamesSection, "Language_" + IntToStr(n), "");
      if (name.empty()) break;
      names.Add(name);
    }
    if (names.Count() > 0) {
      lang_names_->Assign(&names);
      num_of_languages_ = names.Count();
    }
  }
  // A language is fixed when OPTIONS holds a nonzero Language_FixedN for it; only numbers within
  // both the count and the name list are checked.
  fixed_languages_->Clear();
  for (int n = 1; n <= num_of_languages_ && n <= lang_names_->Count(); ++n)
    if (Ini.ReadInteger("OPTIONS", "Language_Fixed" + IntToStr(n), 0) != 0)
      fixed_languages_->Add(lang_names_->Strings(n - 1));
}

// Writes one name per language; a missing or empty name is written as "Language N" plus its
// number, e.g. "Language N3".
void TlxCustomLang::WriteNames(TMemIniFile& Ini) {
  Ini.EraseSection(kNamesSection);
  for (int n = 1; n <= num_of_languages_; ++n) {
    std::string name = n <= lang_names_->Count() ? lang_names_->Strings(n - 1) : "";
    if (name.empty()) name = "Language N" + IntToStr(n);
    Ini.WriteString(kNamesSection, "Language_" + IntToStr(n), name);
  }
  Ini.EraseSection(kMisspelledNamesSection);
}

// Returns -1 when the kind has no list; otherwise Keys and the result are the section's key count,
// including keys skipped as other windows' or not translated.
int TlxCustomLang::LoadKindFromIni(TStringsType Kind, TMemIniFile& Ini, bool ClearFirst,
                                   int& Keys) {
  TStrings* list = GetKindList(Kind);
  if (!list) return -1;
  if (ClearFirst) list->Clear();
  std::string delimiter = Ini.ReadString("OPTIONS", "DELIMITER", kDefaultDelimiter);
  if (delimiter.empty()) delimiter = kDefaultDelimiter;
  // Reading the names can change num_of_languages_ before the lines are built.
  ReadNames(Ini);
  const char D = Delim();
  const std::string class_name = OwnerClassName(), owner_name = OwnerName();
  TStringList keys, values;
  Ini.ReadSection(KindSectionNames[Kind], &keys);
  Ini.ReadSectionValues(KindSectionNames[Kind], &values);
  Keys = keys.Count();
  list->BeginUpdate();
  for (int i = 0; i < keys.Count(); ++i) {
    std::string entry = keys.Strings(i) + D;
    // Only the first '-' and the first '+' are turned back, e.g. "TfrmMain.lv.Items-0+" becomes
    // "TfrmMain.lv.Items[0]".
    if (Kind == stCollections || Kind == stListView_TreeView_Items) {
      size_t m = entry.find('-');
      if (m != std::string::npos) entry[m] = '[';
      size_t p = entry.find('+');
      if (p != std::string::npos) entry[p] = ']';
    }
    // The prefix that matched (letter case ignored) is the one removed.
    bool by_owner_name = false;
    // The instance-name prefix is tried before the class-name prefix; keys with neither belong to
    // other windows and are skipped. E.g. "TfrmMain.btnOK" for class TfrmMain leaves "btnOK" plus
    // D.
    if (!owner_name.empty() && StartsText(owner_name + ".", entry)) {
      entry.erase(0, owner_name.size() + 1);
      by_owner_name = true;
    } else if (!class_name.empty() && StartsText(class_name + ".", entry)) {
      entry.erase(0, class_name.size() + 1);
    } else {
      continue;
    }
    // The component name is the text before the first dot, or the whole key when there is no dot.
    size_t dot = entry.find('.');
    const std::string component =
        dot != std::string::npos ? entry.substr(0, dot) : entry.substr(0, entry.size() - 1);
    if (do_not_translate_->IndexOf(component) >= 0) continue;
    std::string value = values.Strings(i);
    // A value without the delimiter is one text and gets D appended; otherwise each delimiter
    // becomes D, e.g. "OK~!@#Okay~!@#" becomes "OK" D "Okay" D.
    if (value.find(delimiter) == std::string::npos)
      entry += value + D;
    else
      entry += ReplaceText(value, delimiter, std::string(1, D), true);
    // Line breaks are decoded only after the columns are split.
    entry = DecodeLineBreaks(entry);
    // A line keyed by the owner itself (its class name, or its instance name when that prefix
    // matched) goes to the top; all others are appended in file order.
    const bool own_line =
        StartsText(class_name + D, entry) || (by_owner_name && StartsText(owner_name + D, entry));
    if (own_line)
      list->Insert(0, entry);
    else
      list->Add(entry);
  }
  list->EndUpdate();
  return Keys;
}

// Does nothing during a bulk load, so whole-file loads and merges move orphans, rebuild caches and
// apply only once at the end.
void TlxCustomLang::AfterKindChange(TStrings* List, TStringsType Kind) {
  if (bulk_load_) return;
  MoveOrphanEntries(List, Kind);
  if (Kind == stStrings) RebuildCaches();
  ApplyLanguage();
}

// Any std::exception while parsing or filling gives -1; otherwise the section's key count is
// returned and the change is applied unless a bulk load is running.
int TlxCustomLang::LoadKindFromLng(TStringsType Kind, TStream* Stream, bool ClearFirst) {
  TStrings* list = GetKindList(Kind);
  if (!list) return -1;
  try {
    TMemIniFile ini;
    LoadIni(ini, Stream);
    int keys = 0;
    LoadKindFromIni(Kind, ini, ClearFirst, keys);
    AfterKindChange(list, Kind);
    return keys;
  } catch (const std::exception&) {
    return -1;
  }
}

// Reads the stream's current content so other sections survive, writes the delimiter and names,
// then one key per line: "btnOK" D "OK" D "Okay" D becomes key "TfrmMain.btnOK" with value
// "OK~!@#Okay~!@#". A line without D gives its whole text as key and an empty value.
int TlxCustomLang::SaveKindToLng(TStringsType Kind, TStream* Stream, const std::string& Delimiter) {
  TStrings* list = GetKindList(Kind);
  if (!list) return -1;
  const std::string delimiter = IsDelimiterStringUsable(Delimiter) ? Delimiter : kDefaultDelimiter;
  TMemIniFile ini;
  LoadIni(ini, Stream);
  ini.WriteString("OPTIONS", "DELIMITER", delimiter);
  WriteNames(ini);
  const char D = Delim();
  const std::string class_name = OwnerClassName();
  for (int i = 0; i < list->Count(); ++i) {
    const std::string line = list->Strings(i);
    size_t d = line.find(D);
    std::string key = KeyToFile(line.substr(0, d), Kind);
    std::string value = d == std::string::npos ? std::string() : line.substr(d + 1);
    value = EncodeLineBreaks(ReplaceText(value, std::string(1, D), delimiter, true));
    ini.WriteString(KindSectionNames[Kind], class_name + "." + key, value);
  }
  // Keys written under the owner's instance name give way to the class name.
  const std::string owner_name = OwnerName();
  // Without this a later load would match both the class-name and the instance-name keys and add
  // each entry twice; the comparison here keeps letter case.
  if (!owner_name.empty() && owner_name != class_name) {
    TStringList keys;
    ini.ReadSection(KindSectionNames[Kind], &keys);
    for (int i = 0; i < keys.Count(); ++i)
      if (keys.Strings(i).compare(0, owner_name.size() + 1, owner_name + ".") == 0)
        ini.DeleteKey(KindSectionNames[Kind], keys.Strings(i));
  }
  WriteIni(ini, Stream);
  // The result counts the list's lines, not the keys in the file.
  return list->Count();
}

// ---- The "Extended" section

void TlxCustomLang::LoadExtended(TMemIniFile& Ini, bool ClearFirst) {
  // Only keys under this owner's class name are read; "_TypeKind" keys are companions of other
  // keys, not items. Known identifiers update their item, unknown ones add an item.
  if (ClearFirst) extended_->Clear();
  std::string delimiter = Ini.ReadString("Options", "Delimiter", kDefaultDelimiter);
  if (delimiter.empty()) delimiter = kDefaultDelimiter;
  const std::string prefix = OwnerClassName() + ".";
  TStringList keys;
  Ini.ReadSection("Extended", &keys);
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = keys.Strings(i);
    if (key.compare(0, prefix.size(), prefix) != 0) continue;
    if (key.size() >= 9 && key.compare(key.size() - 9, 9, "_TypeKind") == 0) continue;
    const std::string id = key.substr(prefix.size());
    TlxExtendedItem* item = extended_->Find(id);
    if (!item) {
      item = extended_->Add();
      item->SetIdentifier(id);
    }
    item->SetValues(
        ReplaceText(Ini.ReadString("Extended", key, ""), delimiter, std::string(1, Delim()), true));
    std::string kind = Ini.ReadString("Extended", key + "_TypeKind", "tkUnknown");
    size_t cut = kind.find(delimiter);
    // The type kind text is cut at the first delimiter before it is converted.
    if (cut != std::string::npos) kind.resize(cut);
    item->SetPropertyType(StringToTypeKind(kind));
  }
}

void TlxCustomLang::SaveExtended(TMemIniFile& Ini, const std::string& Delimiter) {
  Ini.WriteString("Options", "Delimiter", Delimiter);
  WriteNames(Ini);
  const std::string prefix = OwnerClassName() + ".";
  for (int i = 0; i < extended_->Count(); ++i) {
    TlxExtendedItem* item = extended_->Items(i);
    const std::string key = prefix + item->Identifier();
    Ini.WriteString("Extended", key,
                    ReplaceText(item->Values(), std::string(1, Delim()), Delimiter, true));
    // A kind outside tkUnknown..tkDynArray is stored as "tkUnknown".
    const int kind = item->PropertyType();
    Ini.WriteString("Extended", key + "_TypeKind",
                    kind >= tkUnknown && kind <= tkDynArray
                        ? std::string(TypeKindName(static_cast<TTypeKind>(kind)))
                        : std::string("tkUnknown"));
  }
}

void TlxCustomLang::LoadExtendedFromStream(TStream* Stream, bool ClearFirst) {
  TMemIniFile ini;
  LoadIni(ini, Stream);
  LoadExtended(ini, ClearFirst);
}

void TlxCustomLang::SaveExtendedToStream(TStream* Stream, const std::string& Delimiter) {
  TMemIniFile ini;
  LoadIni(ini, Stream);
  SaveExtended(ini, IsDelimiterStringUsable(Delimiter) ? Delimiter : kDefaultDelimiter);
  WriteIni(ini, Stream);
}

// ---- Whole files

void TlxCustomLang::LoadFromLngStream(TStream* Stream, bool ClearFirst) {
  {
    // The bulk-load flag holds for the scope and comes back on every path
    // (an error used to leave it set, which stopped every later apply).
    const auto bulk = ScopedValue(bulk_load_, true);
    // Every kind reads the same stream, which LoadIni rewinds each time; orphans are moved here
    // because the bulk flag makes AfterKindChange skip it.
    for (int k = 0; k < StringsTypeCount; ++k) {
      const auto kind = static_cast<TStringsType>(k);
      LoadKindFromLng(kind, Stream, ClearFirst);
      if (TStrings* l = GetKindList(kind)) MoveOrphanEntries(l, kind);
    }
    // A broken Extended section leaves the kind lists already loaded in place.
    try {
      LoadExtendedFromStream(Stream, ClearFirst);
    } catch (const std::exception&) {
    }
    RebuildCaches();
    // Runs while the bulk flag is still set, before the scope ends.
    ApplyLanguage();
  }
}

void TlxCustomLang::SaveToLngStream(TStream* Stream, const std::string& Delimiter) {
  // Each kind reads and rewrites the whole stream in turn, so the sections accumulate; a kind
  // without a list returns -1 and leaves the stream untouched.
  for (int k = 0; k < StringsTypeCount; ++k)
    SaveKindToLng(static_cast<TStringsType>(k), Stream, Delimiter);
  SaveExtendedToStream(Stream, Delimiter);
}

void TlxCustomLang::LoadFromLngFile(const std::string& FileName, bool ClearFirst) {
  // A missing file is no error: nothing is loaded or applied.
  if (!FileExists(FileName)) return;
  TStringStream memory(FileBytes(FileName));
  LoadFromLngStream(&memory, ClearFirst);
}

// Unlike LoadFromLngFile, the file is read once per kind, and the language is not applied; only
// the caches are rebuilt.
void TlxCustomLang::LoadAllKindsFromLngFile(const std::string& FileName, bool ClearFirst) {
  const auto bulk = ScopedValue(bulk_load_, true);
  for (int k = 0; k < StringsTypeCount; ++k) {
    const auto kind = static_cast<TStringsType>(k);
    LoadKindFromLngFile(kind, FileName, ClearFirst);
    if (TStrings* l = GetKindList(kind)) MoveOrphanEntries(l, kind);
  }
  if (FileExists(FileName)) {
    TStringStream memory(FileBytes(FileName));
    LoadExtendedFromStream(&memory, ClearFirst);
  }
  RebuildCaches();
}

void TlxCustomLang::SaveToLngFile(const std::string& FileName, const std::string& Delimiter) {
  SaveFileAtomically(FileName, [&](TStream* s) { SaveToLngStream(s, Delimiter); });
}

int TlxCustomLang::LoadKindFromLngFile(TStringsType Kind, const std::string& FileName,
                                       bool ClearFirst) {
  // A missing file and any read failure both give -1.
  if (!FileExists(FileName)) return -1;
  try {
    TStringStream memory(FileBytes(FileName));
    return LoadKindFromLng(Kind, &memory, ClearFirst);
  } catch (const std::exception&) {
    return -1;
  }
}

int TlxCustomLang::SaveKindToLngFile(TStringsType Kind, const std::string& FileName,
                                     const std::string& Delimiter) {
  // Without a list the file is not touched.
  if (!GetKindList(Kind)) return -1;
  int result = -1;
  SaveFileAtomically(FileName, [&](TStream* s) { result = SaveKindToLng(Kind, s, Delimiter); });
  return result;
}

int TlxCustomLang::LoadStringsFromLngFile(const std::string& FileName, bool ClearFirst) {
  return LoadKindFromLngFile(stStrings, FileName, ClearFirst);
}

int TlxCustomLang::SaveStringsToLngFile(const std::string& FileName, const std::string& Delimiter) {
  return SaveKindToLngFile(stStrings, FileName, Delimiter);
}

// ---- Merging

namespace {
// Appends the kept lines whose key the list does not hold now.
void AppendMissing(TStrings* List, TStringList& Kept, char D) {
  // Keys are compared in upper case through a sorted set; e.g. list "btnOK" and kept "btnok" and
  // "lblOld" append only "lblOld".
  TStringList present;
  present.SetSorted(true);
  present.SetDuplicates(dupIgnore);
  for (int i = 0; i < List->Count(); ++i) present.Add(AnsiUpperCase(LineKey(List->Strings(i), D)));
  for (int i = 0; i < Kept.Count(); ++i) {
    int at;
    if (!present.Find(AnsiUpperCase(LineKey(Kept.Strings(i), D)), at)) List->Add(Kept.Strings(i));
  }
}
}  // namespace

// Snapshots the list, reloads the kind with clearing, restores the snapshot on failure, and
// otherwise adds back the old lines whose key the stream lacks; on equal keys the stream's line
// wins.
bool TlxCustomLang::MergeKindFromLngStream(TStringsType Kind, TStream* Stream) {
  TStrings* list = GetKindList(Kind);
  if (!list) return false;
  TStringList kept;
  kept.Assign(list);
  int loaded;
  {
    const auto bulk = ScopedValue(bulk_load_, true);
    loaded = LoadKindFromLng(Kind, Stream, true);
  }
  if (loaded < 0) {
    list->Assign(&kept);
    return false;
  }
  AppendMissing(list, kept, Delim());
  AfterKindChange(list, Kind);
  return true;
}

bool TlxCustomLang::MergeKindFromFile(TStringsType Kind, const std::string& FileName) {
  TStrings* list = GetKindList(Kind);
  if (!list || !FileExists(FileName)) return false;
  TStringList kept;
  kept.Assign(list);
  bool ok = true;
  {
    const auto bulk = ScopedValue(bulk_load_, true);
    try {
      // The extension is compared in upper case, so ".lnb" also goes to the binary loader, which
      // fills the list after it is cleared.
      if (UpperCase(ExtractFileExt(FileName)) == ".LNB") {
        list->Clear();
        LoadKindFromSibFile(Kind, FileName);
      } else {
        ok = LoadKindFromLngFile(Kind, FileName, true) >= 0;
      }
    } catch (const std::exception&) {
      // Any exception from either loader restores the snapshot.
      ok = false;
    }
  }
  if (!ok) {
    list->Assign(&kept);
    return false;
  }
  AppendMissing(list, kept, Delim());
  AfterKindChange(list, Kind);
  return true;
}

// Kinds without a list (the reserved kind, or those a linked component does
// not keep) are passed over: they used to end the merge with a failure
// before the caches were rebuilt, so merged free strings were never found.
bool TlxCustomLang::MergeEveryKind(const std::function<bool(TStringsType)>& MergeKind) {
  // The flag stays set across each MergeKind, so their AfterKindChange calls do nothing and the
  // orphan moves and cache rebuild happen here.
  const auto bulk = ScopedValue(bulk_load_, true);
  for (int k = 0; k < StringsTypeCount; ++k) {
    const auto kind = static_cast<TStringsType>(k);
    TStrings* list = GetKindList(kind);
    if (!list) continue;
    if (!MergeKind(kind)) return false;
    MoveOrphanEntries(list, kind);
  }
  RebuildCaches();
  return true;
}

bool TlxCustomLang::MergeAllFromLngStream(TStream* Stream) {
  return MergeEveryKind([&](TStringsType Kind) { return MergeKindFromLngStream(Kind, Stream); });
}

bool TlxCustomLang::MergeAllFromFile(const std::string& FileName) {
  // A missing file gives false; a text file is read into memory once and merged from there.
  if (!FileExists(FileName)) return false;
  if (UpperCase(ExtractFileExt(FileName)) == ".LNB")
    return MergeEveryKind([&](TStringsType Kind) { return MergeKindFromFile(Kind, FileName); });
  TStringStream memory(FileBytes(FileName));
  return MergeAllFromLngStream(&memory);
}

bool TlxCustomLang::MergeLngStreamAndApply(TStream* Stream) {
  // The language is applied whatever the merge returned, and the result is always true.
  MergeAllFromLngStream(Stream);
  ApplyLanguage();
  return true;
}

bool TlxCustomLang::MergeFileAndApply(const std::string& FileName) {
  MergeAllFromFile(FileName);
  ApplyLanguage();
  return true;
}

// ---- Importing one language by name

namespace {
struct TImportSource {
  TMemIniFile Ini;
  std::string Delimiter;
  // Column stays 0 until OpenImport finds the language.
  int Column = 0;  // the language's number in the file
};

bool OpenImport(TImportSource& Src, const std::string& FileName, const std::string& LanguageName,
                bool Raise) {
  // A missing file or an empty name gives false without raising.
  if (!FileExists(FileName) || LanguageName.empty()) return false;
  Src.Ini.SetText(StoredTextToUtf8(FileBytes(FileName)));
  Src.Delimiter = Src.Ini.ReadString("OPTIONS", "DELIMITER", kDefaultDelimiter);
  if (Src.Delimiter.empty()) Src.Delimiter = kDefaultDelimiter;
  // The language is found by exact name among Language_1, Language_2 ... up to the first empty
  // one; its number is the column to read.
  for (int n = 1;; ++n) {
    std::string name = Src.Ini.ReadString(kNamesSection, "Language_" + IntToStr(n), "");
    if (name.empty()) break;
    if (name == LanguageName) {
      Src.Column = n;
      return true;
    }
  }
  if (Raise) throw Exception(LanguageName + " not found in " + FileName);
  return false;
}

// The k-th text of a value.
std::string NthText(const std::string& Value, const std::string& Delimiter, int K) {
  // E.g. Value "OK~!@#Okay~!@#": K 2 gives "Okay", K 3 gives an empty text, and K 4 also gives an
  // empty text because no delimiter follows; a K of 1 or less gives the first text.
  size_t start = 0;
  for (int i = 1; i < K; ++i) {
    size_t at = Value.find(Delimiter, start);
    if (at == std::string::npos) return {};
    start = at + Delimiter.size();
  }
  size_t end = Value.find(Delimiter, start);
  return Value.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
}  // namespace

// The column the imported language goes to: its own if it is known, else a
// new last one.
int TlxCustomLang::ImportColumn(const std::string& LanguageName) {
  // IndexOf gives -1 for an unknown name, so column 0 means add one: with names English and
  // German, importing French returns 3 and raises the count to 3.
  const int column = lang_names_->IndexOf(LanguageName) + 1;
  if (column != 0) return column;
  lang_names_->Add(LanguageName);
  num_of_languages_ += 1;
  return num_of_languages_;
}

void TlxCustomLang::ImportLanguageKind(TStringsType Kind, const std::string& FileName,
                                       const std::string& LanguageName) {
  TStrings* list = GetKindList(Kind);
  if (!list) return;
  TImportSource src;
  if (!OpenImport(src, FileName, LanguageName, do_raise_exceptions_)) return;
  try {
    const int target = ImportColumn(LanguageName);
    const char D = Delim();
    const std::string prefix = OwnerClassName() + ".";
    TStringList keys, values;
    src.Ini.ReadSection(KindSectionNames[Kind], &keys);
    src.Ini.ReadSectionValues(KindSectionNames[Kind], &values);
    for (int i = 0; i < keys.Count(); ++i) {
      const std::string key = keys.Strings(i);
      // Only keys under the class name are imported, not those under the instance name.
      if (key.compare(0, prefix.size(), prefix) != 0) continue;
      const std::string id = key.substr(prefix.size());
      const std::string text = NthText(values.Strings(i), src.Delimiter, src.Column);
      bool found = false;
      // An entry exists when some line starts with the identifier followed by D.
      for (int j = 0; j < list->Count() && !found; ++j)
        found = list->Strings(j).compare(0, id.size() + 1, id + D) == 0;
      if (found) {
        SetEntryValue(list, text, target, id);
      } else {
        // A new line holds the text in the target column and empty texts elsewhere, e.g. with
        // three languages and target 3: id D D D text D.
        std::string line = id + D;
        for (int n = 1; n <= num_of_languages_; ++n) line += (n == target ? text : "") + D;
        list->Add(line);
      }
    }
    // Under ImportLanguage's bulk flag this does nothing.
    AfterKindChange(list, Kind);
  } catch (const std::exception&) {
  }
}

void TlxCustomLang::ImportLanguageExtended(const std::string& FileName,
                                           const std::string& LanguageName) {
  TImportSource src;
  if (!OpenImport(src, FileName, LanguageName, do_raise_exceptions_)) return;
  try {
    const int target = ImportColumn(LanguageName);
    const char D = Delim();
    const std::string prefix = OwnerClassName() + ".";
    TStringList keys;
    src.Ini.ReadSection("Extended", &keys);
    for (int i = 0; i < keys.Count(); ++i) {
      const std::string key = keys.Strings(i);
      if (key.compare(0, prefix.size(), prefix) != 0) continue;
      if (key.size() >= 9 && key.compare(key.size() - 9, 9, "_TypeKind") == 0) continue;
      const std::string id = key.substr(prefix.size());
      const std::string text =
          NthText(src.Ini.ReadString("Extended", key, ""), src.Delimiter, src.Column);
      // The values are rebuilt for every column: the imported text in the target one, the item's
      // current text in the others, empty ones for a new item.
      TlxExtendedItem* item = extended_->Find(id);
      std::string values;
      for (int n = 1; n <= num_of_languages_; ++n)
        values += (n == target ? text : item ? ExtractWord(n, item->Values(), D) : "") + D;
      if (!item) {
        item = extended_->Add();
        item->SetIdentifier(id);
        // The type kind is set only for new items and is taken as read, without the delimiter cut
        // that LoadExtended applies.
        std::string kind = src.Ini.ReadString("Extended", key + "_TypeKind", "tkUnknown");
        item->SetPropertyType(StringToTypeKind(kind));
      }
      item->SetValues(values);
    }
    // During a bulk import the caller applies the language once at the end.
    if (!bulk_load_) ApplyLanguage();
  } catch (const std::exception&) {
  }
}

void TlxCustomLang::ImportLanguage(const std::string& FileName, const std::string& LanguageName) {
  // Each kind opens and parses the file anew; the orphan moves, cache rebuild and one apply
  // follow. With DoRaiseExceptions an unknown language throws out of the first kind.
  const auto bulk = ScopedValue(bulk_load_, true);
  for (int k = 0; k < StringsTypeCount; ++k) {
    const auto kind = static_cast<TStringsType>(k);
    ImportLanguageKind(kind, FileName, LanguageName);
    if (TStrings* l = GetKindList(kind)) MoveOrphanEntries(l, kind);
  }
  ImportLanguageExtended(FileName, LanguageName);
  RebuildCaches();
  ApplyLanguage();
}
