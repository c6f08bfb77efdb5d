// Collecting the current texts of the window into the kind lists: the
// inverse of applying, with the same keys.
#include <algorithm>

#include "l10n/LangControls.h"
#include "l10n/LangUtils.h"
#include "l10n/TlxCustomLang.h"
#include "l10n/TlxLangDispatcher.h"
#include "rtl/StrUtils.h"
#include "rtl/TCollection.h"

namespace {
// Accepts the three string kinds the harvest reads with GetStrProp; a class property never passes
// and is handled by its own step.
bool IsStringProp(const TPropInfo* p) {
  return p->Kind() == tkString || p->Kind() == tkLString || p->Kind() == tkWString;
}
// Walks the class chain from the object's own class up through each Parent, comparing names
// without case, so a subclass of the named class matches too; a null object has no class and
// answers false.
bool ClassNamed(TObject* o, std::string_view name) {
  for (TClass c = o ? o->ClassType() : nullptr; c; c = c->Parent)
    if (SameText(c->Name, name)) return true;
  return false;
}
// Builds a fresh entry: key, delimiter, text, then one delimiter per language and at least one.
// Key "Button1", text "OK", delimiter ';' and 3 languages give "Button1;OK;;;".
std::string NewLine(const std::string& Key, const std::string& Text, char D, int Languages) {
  return Key + D + Text + std::string(static_cast<size_t>(std::max(Languages, 1)), D);
}
// Linear scan that answers the index of the first line beginning with Prefix, or -1 when none
// does.
int FindLine(TStrings* List, const std::string& Prefix) {
  for (int i = 0; i < List->Count(); ++i)
    if (List->Strings(i).compare(0, Prefix.size(), Prefix) == 0) return i;
  return -1;
}
}  // namespace

// Looks among the entries in orphans_ for one whose text equals Text. It compares the active
// language's column, or column 1 when that column is empty, and returns the whole line with its
// old key so the caller can reuse its translations. It answers empty when orphans_ does not exist
// (outside the kind loop of HarvestStrings) or nothing matches.
std::string TlxCustomLang::FindOrphan(const std::string& Text) {
  if (!orphans_) return {};
  const char D = Delim();
  for (int i = 0; i < orphans_->Count(); ++i) {
    const std::string line = orphans_->Strings(i);
    std::string col = ExtractField(line, D, active_language_);
    if (col.empty()) col = ExtractField(line, D, 1);
    if (col == Text) return line;
  }
  return {};
}

void TlxCustomLang::DeleteEntry(TStrings* List, const std::string& Key, TStringsType Kind,
                                const std::string& PropName) {
  if (!List) return;
  const char D = Delim();
  // Multi-line and other-string keys are "Key.Prop" followed by the delimiter. Collection callers
  // pass a PropName ending at "[" or at an item path, so their prefix has no delimiter and catches
  // every longer key, such as each "Grid1.Columns[n]" line. The other kinds are keyed by the
  // component name alone.
  std::string prefix = Kind == stMultiLines || Kind == stOtherStrings ? Key + "." + PropName + D
                       : Kind == stCollections                        ? Key + "." + PropName
                                                                      : Key + D;
  // Scanning from the end keeps the indexes of lines not yet visited valid after a Delete.
  for (int i = List->Count() - 1; i >= 0; --i)
    if (List->Strings(i).compare(0, prefix.size(), prefix) == 0) {
      List->Delete(i);
      // Only a collection prefix can own several lines; for the other kinds only the first match
      // found from the end is removed.
      if (Kind != stCollections) break;
    }
}

namespace {
// The owner's own line: first in the list, keyed by the owner's class name.
void HarvestOwnerLine(TlxCustomLang* L, TStrings* List, const std::string& ClassName,
                      const std::string& OwnerName, const std::string& Value, char D) {
  const std::string fresh = NewLine(ClassName, Value, D, L->NumOfLanguages());
  // An empty list just receives the fresh line.
  if (List->Count() == 0) {
    List->Add(fresh);
  } else {
    std::string first = List->Strings(0);
    const std::string key = LineKey(first, D);
    // A first line keyed by the owner's object name is re-keyed to the class name;
    // substr(key.size()) keeps everything from the delimiter on, translations included.
    if (!OwnerName.empty() && key == OwnerName) {
      List->SetStrings(0, ClassName + first.substr(key.size()));
    } else if (key != ClassName && !Value.empty() && ExtractField(first, D, 1) == Value) {
      List->SetStrings(0, ClassName + first.substr(key.size()));
    } else if (first.find(ClassName) == std::string::npos &&
               (OwnerName.empty() || first.find(OwnerName) == std::string::npos)) {
      List->Insert(0, fresh);
    }
  }
  // Whichever branch ran, the active language's column then follows the current value, found by
  // the class name as key.
  if (ExtractField(List->Strings(0), D, L->ActiveLanguage()) != Value)
    L->SetEntryValue(List, Value, L->ActiveLanguage(), ClassName);
}
}  // namespace

void TlxCustomLang::HarvestStrings() {
  // Nothing is collected while suppressed or without an owner window.
  if (suppress_ || !Owner()) return;
  // Exceptions are switched off for the whole harvest, and the saved setting is put back at the
  // end.
  const bool raise = do_raise_exceptions_;
  do_raise_exceptions_ = false;
  const char D = Delim();
  const std::string cls = OwnerClassName(), own = OwnerName();
  try {
    struct {
      TStringsType Kind;
      const char* Prop;
    } owner_texts[] = {{stCaptions, lxnames::Caption}, {stHints, lxnames::Hint}};
    // The owner's Caption and Hint go first, each only when the owner has that string property. A
    // smart exclusion of "Class.Prop" removes the existing entry, while a plain exclusion or
    // TranslatesOwner() being false leaves the list untouched.
    for (auto& o : owner_texts) {
      if (!HasStringProperty(Owner(), o.Prop)) continue;
      TStrings* list = lists_[o.Kind].get();
      if (smart_exclude_->IndexOf(cls + "." + o.Prop) >= 0) {
        DeleteEntry(list, cls, o.Kind, o.Prop);
      } else if (excluded_props_->IndexOf(o.Prop) < 0 && TranslatesOwner()) {
        HarvestOwnerLine(this, list, cls, own, GetStrProp(Owner(), GetPropInfo(Owner(), o.Prop)),
                         D);
      }
    }
    // The owner's font name and charset live in two parallel lists. A smart exclusion of Font
    // removes both owner lines, while excluding only Charset keeps the font line.
    if (owner_has_font_) {
      TObject* font = GetObjectProp(Owner(), GetPropInfo(Owner(), lxnames::Font));
      if (smart_exclude_->IndexOf(cls + ".Font") >= 0) {
        DeleteEntry(lists_[stFonts].get(), cls, stFonts, "Font");
        DeleteEntry(lists_[stCharSets].get(), cls, stCharSets, "Font");
      } else if (font && excluded_props_->IndexOf("Font") < 0 && TranslatesOwner()) {
        HarvestOwnerLine(this, lists_[stFonts].get(), cls, own,
                         GetPropValue(font, lxnames::FontName).AsString(), D);
        if (excluded_props_->IndexOf("Charset") < 0)
          HarvestOwnerLine(this, lists_[stCharSets].get(), cls, own,
                           CharsetName(static_cast<int32_t>(
                               GetPropValue(font, lxnames::FontCharset).AsOrdinal())),
                           D);
      }
    }
    // orphans_ exists only during this loop; FindOrphan answers nothing outside it.
    orphans_ = std::make_unique<TStringList>();
    for (TStringsType k : {stCaptions, stHints, stDisplayLabels, stFonts, stMultiLines,
                           stOtherStrings, stCollections}) {
      // A kind whose property is excluded is skipped entirely, neither gathering orphans nor
      // harvesting; fonts also need an owner that has a font.
      if (k == stCaptions && excluded_props_->IndexOf("Caption") >= 0) continue;
      if (k == stHints && excluded_props_->IndexOf("Hint") >= 0) continue;
      if (k == stDisplayLabels && excluded_props_->IndexOf("DisplayLabel") >= 0) continue;
      if (k == stFonts && (excluded_props_->IndexOf("Font") >= 0 || !owner_has_font_)) continue;
      MoveOrphanEntries(lists_[k].get(), k);
      // Charset lines pair with font lines by key, so they are gathered with the fonts rather than
      // as a kind of their own.
      if (k == stFonts) MoveOrphanEntries(lists_[stCharSets].get(), stCharSets);
      HarvestKind(lists_[k].get(), k);
      // Clearing after each kind means FindOrphan, called from HarvestKind, only sees entries
      // gathered for the kind being harvested.
      orphans_->Clear();
    }
    // Stale removal runs after every kind has been harvested, so it also checks the keys just
    // added.
    RemoveStaleEntries();
    HarvestExtended();
  } catch (const std::exception&) {
  }
  // This is reached after a caught std::exception too, so the orphan list is dropped and the
  // caller's exception setting restored either way.
  orphans_.reset();
  do_raise_exceptions_ = raise;
}

// One harvest of a kind list: the list, its kind, and a step for each sort
// of property that holds a text of that kind.
struct TLangHarvestRun {
  // The language component whose lists and settings the run reads and writes; Take reaches its
  // private members directly.
  TlxCustomLang& L;
  TStrings* List;
  TStringsType Kind;
  char D;
  // IsDesigning() at the start of the run; only then may Take rewrite a column of an existing
  // line.
  bool design;

  void Take(TComponent* C, const std::string& Key, const std::string& Text);
  void Property(TComponent* C, const std::string& CName, const TPropInfo* P);
  void NamedText(TComponent* C, const std::string& CName, const TPropInfo* P);
  void Font(TComponent* C, const std::string& CName, const TPropInfo* P);
  void Lines(TComponent* C, const std::string& CName, const TPropInfo* P);
  void OtherString(TComponent* C, const std::string& CName, const TPropInfo* P);
  void Collection(TComponent* C, const std::string& CName, const TPropInfo* P);
  void CollectionItem(TComponent* C, const std::string& CName, const TPropInfo* P, int Index,
                      TCollectionItem* Item);
};

// The text of Key. A line already there keeps its translations; at design
// time the active column follows the component. A new line takes an
// orphan's translations when one has the same text. Every line is found by
// its key and the delimiter after it, so that a key never matches a longer
// one it begins.
void TLangHarvestRun::Take(TComponent* C, const std::string& Key, const std::string& Text) {
  const int at = FindLine(List, Key + D);
  if (at >= 0) {
    if (design) {
      const std::string col = ExtractField(List->Strings(at), D, L.active_language_);
      // A differing text is written when the active column already holds a text or is column 1. An
      // empty column of another language stays empty, so an untranslated entry is not filled with
      // the source text.
      if (col != Text && (!col.empty() || L.active_language_ == 1))
        L.SetEntryValue(List, Text, L.active_language_, Key);
    }
    return;
  }
  // Captions and hints of a control with an action come from the action.
  if ((Kind == stCaptions || Kind == stHints) && L.HasAssignedAction(C)) return;
  const std::string orphan = L.FindOrphan(Text);
  if (!orphan.empty()) {
    // The orphan's key is swapped for Key and the rest is kept: orphan "OldBtn;OK;Gut" under key
    // "Button2" becomes "Button2;OK;Gut".
    List->Add(Key + orphan.substr(orphan.find(D)));
    // A font line taken from an orphan also gets its charset line, rebuilt from the orphan key's
    // charset entries, one column per language, unless Charset is excluded for this component.
    if (Kind == stFonts && !L.IsExcludedProperty(C->Name(), "Charset")) {
      std::string line = Key + D;
      const std::string orphan_key = LineKey(orphan, D);
      for (int n = 1; n <= L.num_of_languages_; ++n)
        line += L.GetEntryText(L.lists_[stCharSets].get(), orphan_key, n) + D;
      L.lists_[stCharSets]->Add(line);
    }
  } else {
    // With no orphan, the new line holds the current text in column 1 only; a font line also gets
    // a charset line with the font's present charset in its first column.
    List->Add(NewLine(Key, Text, D, L.num_of_languages_));
    if (Kind == stFonts) {
      TObject* font = GetObjectProp(C, GetPropInfo(C, lxnames::Font));
      L.lists_[stCharSets]->Add(Key + D +
                                CharsetName(static_cast<int32_t>(
                                    GetPropValue(font, lxnames::FontCharset).AsOrdinal())) +
                                D);
    }
  }
}

// Routes each property to the step for the run's kind. Each step checks for itself whether the
// property is one it handles, so unrelated properties return at once. stCharSets and any other
// kind reach default and do nothing.
void TLangHarvestRun::Property(TComponent* C, const std::string& CName, const TPropInfo* P) {
  switch (Kind) {
    case stCaptions:
    case stHints:
    case stDisplayLabels: NamedText(C, CName, P); break;
    case stFonts: Font(C, CName, P); break;
    case stMultiLines: Lines(C, CName, P); break;
    case stOtherStrings: OtherString(C, CName, P); break;
    case stCollections: Collection(C, CName, P); break;
    default: break;
  }
}

// The Caption, Hint or DisplayLabel string property, as the kind says; a
// menu separator's "-" is no caption.
void TLangHarvestRun::NamedText(TComponent* C, const std::string& CName, const TPropInfo* P) {
  const char* want = Kind == stCaptions ? lxnames::Caption : Kind == stHints ? lxnames::Hint : lxnames::DisplayLabel;
  // The name comparison is exact, so only the property named for this kind passes. An excluded one
  // has its entry removed rather than harvested, and a property that cannot be both read and
  // written is skipped.
  if (P->Name != want || !IsStringProp(P)) return;
  if (L.IsExcludedProperty(CName, P->Name)) return L.DeleteEntry(List, CName, Kind, P->Name);
  if (!P->Readable() || !P->Writable()) return;
  const std::string text = GetStrProp(C, P);
  // ClassNamed also matches subclasses of the menu item class.
  if (Kind == stCaptions && ClassNamed(C, lxnames::MenuItemClass) && text == "-") return;
  Take(C, CName, text);
}

// The font's name; a component that takes its parent's font has none of
// its own.
void TLangHarvestRun::Font(TComponent* C, const std::string& CName, const TPropInfo* P) {
  if (P->Name != lxnames::Font || P->Kind() != tkClass) return;
  const TPropInfo* pf = GetPropInfo(C, lxnames::ParentFont);
  // ParentFont counts only as an enumeration property with a non-zero value; a component using its
  // parent's font has its own font entry deleted.
  const bool parent = pf && pf->Kind() == tkEnumeration && GetOrdProp(C, pf) != 0;
  if (L.IsExcludedProperty(CName, P->Name) || parent) return L.DeleteEntry(List, CName, Kind, P->Name);
  if (!P->Readable() || !P->Writable()) return;
  TObject* font = GetObjectProp(C, P);
  // A font object without a FontName property yields no entry.
  if (!font || !GetPropInfo(font, lxnames::FontName)) return;
  Take(C, CName, GetPropValue(font, lxnames::FontName).AsString());
}

// A string list property (of a translated list class), as comma text under
// "component.property".
void TLangHarvestRun::Lines(TComponent* C, const std::string& CName, const TPropInfo* P) {
  // Form storage components are never harvested for string lists.
  if (P->Kind() != tkClass || ClassNamed(C, lxnames::FormStorageClass)) return;
  const std::string tname(P->PropType->TypeName());
  // The property's declared type name decides, not the object's class: either the generic strings
  // class or one accepted by IsTranslatedStringsClass.
  if (!SameText(tname, lxnames::StringsClass) && !L.IsTranslatedStringsClass(tname)) return;
  if (L.IsExcludedProperty(CName, P->Name)) return L.DeleteEntry(List, CName, Kind, P->Name);
  if (!P->Readable() || !P->Writable()) return;
  auto* list = dynamic_cast<TStrings*>(GetObjectProp(C, P));
  // The dynamic_cast turns an object that is not a TStrings, or a null one, into a skipped
  // property.
  if (list) Take(C, CName + "." + P->Name, list->CommaText());
}

// Any other string property but the name, under "component.property".
void TLangHarvestRun::OtherString(TComponent* C, const std::string& CName, const TPropInfo* P) {
  // Caption, Hint and DisplayLabel have kinds of their own, and Name is the key itself, so all
  // four are left out here.
  if (!IsStringProp(P) || P->Name == "Name" || P->Name == lxnames::Caption || P->Name == lxnames::Hint ||
      P->Name == lxnames::DisplayLabel)
    return;
  if (L.IsExcludedProperty(CName, P->Name)) return L.DeleteEntry(List, CName, Kind, P->Name);
  if (!P->Readable() || !P->Writable()) return;
  Take(C, CName + "." + P->Name, GetStrProp(C, P));
}

// Every item of a collection property.
void TLangHarvestRun::Collection(TComponent* C, const std::string& CName, const TPropInfo* P) {
  if (P->Kind() != tkClass || !P->Readable()) return;
  auto* coll = dynamic_cast<TCollection*>(GetObjectProp(C, P));
  if (!coll) return;
  // Passing P->Name + "[" makes DeleteEntry's collection prefix cover every item of the collection
  // at once.
  if (L.IsExcludedProperty(CName, P->Name)) return L.DeleteEntry(List, CName, Kind, P->Name + "[");
  for (int j = 0; j < coll->Count(); ++j) CollectionItem(C, CName, P, j, coll->Items(j));
}

// An item's string properties, its string lists, and the string properties
// of the objects it holds (not components of the window, which are
// harvested as themselves), under "component.property[index].name".
void TLangHarvestRun::CollectionItem(TComponent* C, const std::string& CName, const TPropInfo* P, int Index,
                                     TCollectionItem* Item) {
  // Property "Columns", index 2 on component "Grid1" give at = "Columns[2]" and base =
  // "Grid1.Columns[2].", so the item's Title string is keyed "Grid1.Columns[2].Title".
  const std::string at = P->Name + "[" + IntToStr(Index) + "]";
  const std::string base = CName + "." + at + ".";
  for (const TPropInfo* ip : GetPropList(Item->ClassType(), tkProperties, false)) {
    if (IsStringProp(ip) && ip->Readable() && ip->Writable()) {
      // Exclusion is checked by the item property's name for the component, and removes every
      // entry that starts with this item's path.
      if (L.IsExcludedProperty(CName, ip->Name))
        L.DeleteEntry(List, CName, Kind, at + "." + ip->Name);
      else
        Take(C, base + ip->Name, GetStrProp(Item, ip));
      continue;
    }
    if (ip->Kind() != tkClass || !ip->Readable() || !ip->Writable()) continue;
    TObject* o = GetObjectProp(Item, ip);
    auto* oc = dynamic_cast<TComponent*>(o);
    // Objects that are components owned by the same window are skipped, as is anything excluded by
    // name; only one level of held objects is examined.
    if (!o || (oc && oc->Owner() == L.Owner()) || L.IsExcludedProperty(CName, ip->Name)) continue;
    if (auto* sl = dynamic_cast<TStrings*>(o)) {
      // A held string list is taken as LinesText, not as the CommaText used by Lines.
      Take(C, base + ip->Name, LinesText(sl));
      continue;
    }
    for (const TPropInfo* sp : GetPropList(o->ClassType(), tkProperties, false)) {
      if (!IsStringProp(sp) || !sp->Readable() || !sp->Writable()) continue;
      if (L.IsExcludedProperty(CName, sp->Name))
        L.DeleteEntry(List, CName, Kind, at + "." + ip->Name + "." + sp->Name);
      else
        Take(C, base + ip->Name + "." + sp->Name, GetStrProp(o, sp));
    }
  }
}

// Runs one kind over the window's components, passing every property of each through
// TLangHarvestRun::Property.
void TlxCustomLang::HarvestKind(TStrings* List, TStringsType Kind) {
  if (!List || !Owner()) return;
  // The design flag is read once for the whole run.
  TLangHarvestRun run{*this, List, Kind, Delim(), IsDesigning()};
  // Other strings include the owner's own; the other kinds have the
  // owner's lines written before.
  std::vector<TComponent*> visit;
  if (Kind == stOtherStrings) visit.push_back(Owner());
  for (int i = 0; i < Owner()->ComponentCount(); ++i) visit.push_back(Owner()->Components(i));
  for (TComponent* c : visit) {
    // Language components and dispatchers are never harvested.
    if (dynamic_cast<TlxCustomLang*>(c) || dynamic_cast<TlxLangDispatcher*>(c)) continue;
    // The owner is keyed by its class name, matching the keys of its own lines.
    const std::string cname = c == Owner() ? OwnerClassName() : c->Name();
    // Components without a name, and names listed in do_not_translate_, are skipped.
    if (cname.empty() || do_not_translate_->IndexOf(cname) >= 0) continue;
    for (const TPropInfo* p : GetPropList(c->ClassType(), tkProperties, false)) {
      try {
        run.Property(c, cname, p);
      } catch (const Exception&) {
        // A property that cannot be read in the component's present state
        // is left out; the rest of the window is still harvested.
      }
    }
  }
}

// Drops each line whose component, or whose property on that component, no longer exists.
void TlxCustomLang::RemoveStaleEntries() {
  if (!Owner()) return;
  const char D = Delim();
  for (TStringsType k : {stCaptions, stHints, stDisplayLabels, stFonts, stCharSets, stMultiLines,
                         stOtherStrings, stCollections}) {
    TStringList* l = lists_[k].get();
    for (int i = l->Count() - 1; i >= 0; --i) {
      const std::string key = LineKey(l->Strings(i), D);
      std::string comp = key, prop;
      // Dotted kinds split at the first dot: "Memo1.Lines" gives component "Memo1" and property
      // "Lines". For collections the property is cut at "[", so "Grid1.Columns[0].Title" checks
      // "Columns".
      if (k == stMultiLines || k == stOtherStrings || k == stCollections) {
        size_t dot = key.find('.');
        comp = key.substr(0, dot);
        prop = dot == std::string::npos ? "" : key.substr(dot + 1);
        if (k == stCollections) prop = prop.substr(0, prop.find('['));
      } else {
        // The other kinds are keyed by the component alone and imply the property; charset lines
        // reach the last choice and are checked for Font.
        prop = k == stCaptions        ? "Caption"
               : k == stHints         ? "Hint"
               : k == stDisplayLabels ? "DisplayLabel"
                                      : "Font";
      }
      // A name equal to the owner's object or class name, without case, resolves to the owner;
      // other names are looked up among the owner's components. An empty name resolves to nothing,
      // so its line is deleted.
      TComponent* c = comp.empty() ? nullptr
                      : (SameText(comp, OwnerName()) || SameText(comp, OwnerClassName()))
                          ? Owner()
                          : Owner()->FindComponent(comp);
      if (!c || !GetPropInfo(c, prop)) l->Delete(i);
    }
  }
}
