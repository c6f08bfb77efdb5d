/*
 * Reads and writes one TlxCustomLang component in the platform's binary component-stream format.
 * The layout is a four-byte signature, the class name, the component name, name/value property
 * pairs ended by vaNull, and a vaNull for the empty child list. Writing walks the published
 * properties through WriteObjectProps and WriteProp with TWriterLite, then appends every
 * translation list as a single TranslationData binary. Reading runs ReadLangComponent,
 * ReadProperties and then ReadOneProperty, which resolves dotted names, decodes values with
 * ReadScalar or ReadCollectionInto and stores them through ApplyValue. TReaderLite's limit bounds
 * every read, and kMaxDepth bounds nesting.
 */
#include "l10n/LangComponentStream.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "l10n/LangUtils.h"
#include "l10n/TlxCustomLang.h"
#include "rtl/ByteOrder.h"
#include "rtl/Codepage.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

namespace {
// Value types of the component stream, as the platform numbered them.
enum TValueType : uint8_t {
  // These byte values are written to the stream and compared against it when reading, so
  // renumbering any of them would make stored components unreadable.
  vaNull = 0,
  vaList = 1,
  vaInt8 = 2,
  vaInt16 = 3,
  vaInt32 = 4,
  vaExtended = 5,
  vaString = 6,
  vaIdent = 7,
  vaFalse = 8,
  vaTrue = 9,
  vaBinary = 10,
  vaSet = 11,
  vaLString = 12,
  vaNil = 13,
  vaCollection = 14,
  vaSingle = 15,
  vaCurrency = 16,
  vaDate = 17,
  vaWString = 18,
  vaInt64 = 19,
  vaUTF8String = 20,
  vaDouble = 21,
};
// WriteLangComponent writes these four bytes first, and ReadLangComponent compares them byte for
// byte; the array holds no terminating zero.
const char kSignature[4] = {'T', 'P', 'F', '0'};
// More languages than any translation file holds; guards the lists that a
// language count sizes.
constexpr int64_t kMaxLanguages = 1024;
// This is the deepest list or collection nesting that ReadScalar, SkipCollection and
// ReadCollectionInto accept; a depth of 9 throws EReadError instead of recursing further.
constexpr int kMaxDepth = 8;

// ---- Writing

class TWriterLite {
 public:
  // The writer does not own the stream and writes at its current position.
  explicit TWriterLite(TStream* S) : s_(S) {}
  void Byte(uint8_t b) { s_->WriteBuffer(&b, 1); }
  void Bytes(const void* p, size_t n) { s_->WriteBuffer(p, static_cast<int64_t>(n)); }
  // The stream's numbers are little-endian.
  void U16(uint16_t v) {
    uint8_t b[2];
    StoreLE16(b, v);
    Bytes(b, 2);
  }
  void U32(uint32_t v) {
    uint8_t b[4];
    StoreLE32(b, v);
    Bytes(b, 4);
  }
  // Writes a length-prefixed name with no type byte, used for property names, identifiers and set
  // members. A name over 255 bytes throws, because a one-byte length cannot hold it and a
  // truncated name would throw the reader out of step.
  void ShortStr(const std::string& s) {
    if (s.size() > 255) throw EWriteError("Name too long for a component stream: " + s);
    Byte(static_cast<uint8_t>(s.size()));
    Bytes(s.data(), s.size());
  }
  // Picks the smallest encoding that holds the value. For example, 100 becomes vaInt8 64, 200
  // becomes vaInt16 C8 00, and 70000 becomes vaInt32. Anything wider than 32 bits becomes vaInt64,
  // written low half first.
  void Integer(int64_t v) {
    if (v >= -128 && v <= 127) {
      Byte(vaInt8);
      Byte(static_cast<uint8_t>(v));
    } else if (v >= -32768 && v <= 32767) {
      Byte(vaInt16);
      U16(static_cast<uint16_t>(v));
    } else if (v >= INT32_MIN && v <= INT32_MAX) {
      Byte(vaInt32);
      U32(static_cast<uint32_t>(v));
    } else {
      Byte(vaInt64);
      U32(static_cast<uint32_t>(v));
      U32(static_cast<uint32_t>(static_cast<uint64_t>(v) >> 32));
    }
  }
  // Text of up to 255 bytes takes vaString with a one-byte length; longer text takes vaLString
  // with a 32-bit length. The bytes are written as held, with no conversion.
  void String(const std::string& s) {
    if (s.size() <= 255) {
      Byte(vaString);
      Byte(static_cast<uint8_t>(s.size()));
    } else {
      Byte(vaLString);
      U32(static_cast<uint32_t>(s.size()));
    }
    Bytes(s.data(), s.size());
  }
  // Writes raw bytes with a 32-bit length; used for TranslationData and ValuesEx.
  void Binary(const std::string& data) {
    Byte(vaBinary);
    U32(static_cast<uint32_t>(data.size()));
    Bytes(data.data(), data.size());
  }

 private:
  TStream* s_;
};

// Returns true when Name matches a translation list property, that is, a KindName with its first
// two characters dropped, compared without case. Those lists travel inside the TranslationData
// block, so writing them as properties would store them twice.
bool IsListProperty(const std::string& Name) {
  for (int k = 0; k < StringsTypeCount; ++k)
    if (SameText(KindName(static_cast<TStringsType>(k)).substr(2), Name)) return true;
  return false;
}

// Declared defaults: a property holding its default is not stored.
bool IsDefault(const TPropInfo* P, const TValue& V) {
  // Only the names listed here have a default. Any other property is always written. A listed
  // property counts as default only when its value is ordinal and equal to the listed value, for
  // example LangDelim holding 9.
  static const std::pair<const char*, int64_t> defaults[] = {
      {"IsInheritedOwner", 0},      {"HandleResourceStrings", 0},
      {"ResourceLanguageIndex", 1}, {"UseInheritedData", 0},
      {"NumOfLanguages", 1},        {"ActiveLanguage", 1},
      {"ChangeLocales", 0},         {"LangDelim", 9},
      {"TranslateType", 0},         {"Options", 0},
      {"NeedAllDlgs", 0},           {"ChangingCursor", -1},
      {"DoRaiseExceptions", 0},     {"Tag", 0},
      {"PropertyType", 0}};
  for (auto& d : defaults)
    if (SameText(P->Name, d.first)) return V.IsOrdinal() && V.AsOrdinal() == d.second;
  return false;
}

void WriteObjectProps(TWriterLite& W, TObject* O, const std::string& Prefix);

// Writes one property as its prefixed name followed by a typed value, or writes nothing. For
// TlxExtendedItem the Values property is skipped, because WriteObjectProps stores it as the
// ValuesEx binary instead.
void WriteProp(TWriterLite& W, TObject* O, const TPropInfo* P, const std::string& Prefix) {
  if (!P->Readable() || SameText(P->Name, "Name") || SameText(P->Name, "IsRoot")) return;
  if (dynamic_cast<TlxCustomLang*>(O) && IsListProperty(P->Name)) return;
  if (SameText(P->Name, "Values") && dynamic_cast<TlxExtendedItem*>(O)) return;
  const TValue v = P->Get(O);
  const std::string name = Prefix + P->Name;
  switch (P->Kind()) {
    case tkInteger:
    case tkInt64:
      if (IsDefault(P, v)) return;
      W.ShortStr(name);
      W.Integer(v.AsOrdinal());
      return;
    case tkEnumeration:
      if (IsDefault(P, v)) return;
      W.ShortStr(name);
      // Boolean enumerations store only the vaTrue or vaFalse byte; every other enumeration stores
      // its identifier, which SetEnumProp maps back when reading.
      if (P->PropType->Name == "Boolean") {
        W.Byte(v.AsOrdinal() ? vaTrue : vaFalse);
      } else {
        W.Byte(vaIdent);
        W.ShortStr(GetEnumName(P->PropType, v.AsOrdinal()));
      }
      return;
    case tkSet: {
      if (IsDefault(P, v)) return;
      // Set members go out as names ended by an empty name, the terminator that ReadScalar's vaSet
      // loop looks for.
      W.ShortStr(name);
      W.Byte(vaSet);
      TStringList names;
      names.SetCommaText(SetToString(P->PropType, static_cast<uint64_t>(v.AsOrdinal())));
      for (int i = 0; i < names.Count(); ++i) W.ShortStr(names.Strings(i));
      W.ShortStr("");
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
      // An empty string is omitted, so reading leaves the property at its constructed value.
      if (v.AsString().empty()) return;
      W.ShortStr(name);
      W.String(v.AsString());
      return;
    case tkClass: {
      TObject* value = v.AsObject();
      // A string list is stored under "<name>.Strings" as a vaList of strings, and ReadOneProperty
      // walks the dotted path back to the list object. An empty list writes nothing.
      if (auto* list = dynamic_cast<TStrings*>(value)) {
        if (list->Count() == 0) return;
        W.ShortStr(name + ".Strings");
        W.Byte(vaList);
        for (int i = 0; i < list->Count(); ++i) W.String(list->Strings(i));
        W.Byte(vaNull);
      } else if (auto* coll = dynamic_cast<TCollection*>(value)) {
        // Each item is a vaList of its own properties ended by vaNull, and a further vaNull ends
        // the collection. Items get no prefix because their names are resolved against the item
        // itself.
        W.ShortStr(name);
        W.Byte(vaCollection);
        for (int i = 0; i < coll->Count(); ++i) {
          W.Byte(vaList);
          WriteObjectProps(W, coll->Items(i), "");
          W.Byte(vaNull);
        }
        W.Byte(vaNull);
      } else if (auto* comp = dynamic_cast<TComponent*>(value)) {
        if (comp->Name().empty()) return;
        W.ShortStr(name);
        W.Byte(vaIdent);
        W.ShortStr(comp->Name());
      }
      return;
    }
    default:
      return;
  }
}

// Writes the published properties first, then ValuesEx when a TlxExtendedItem holds non-empty
// values.
void WriteObjectProps(TWriterLite& W, TObject* O, const std::string& Prefix) {
  for (const TPropInfo* p : GetPropList(O->ClassType(), tkAny, false)) WriteProp(W, O, p, Prefix);
  if (auto* item = dynamic_cast<TlxExtendedItem*>(O); item && !item->Values().empty()) {
    W.ShortStr("ValuesEx");
    W.Binary(item->Values());
  }
}

// ---- Reading

class TReaderLite {
 public:
  // Limit is an absolute stream position, not a length. Remaining measures from the current
  // position to it, so callers pass the stream size.
  TReaderLite(TStream* S, int64_t Limit) : s_(S), limit_(Limit) {}
  int64_t Remaining() { return limit_ - s_->Position(); }
  // Every read goes through this check, so no length taken from the stream, including a negative
  // one, can read past the limit; EReadError is thrown first.
  void Need(int64_t n) {
    if (n < 0 || Remaining() < n) throw EReadError("Component stream truncated");
  }
  void Bytes(void* p, int64_t n) {
    Need(n);
    s_->ReadBuffer(p, n);
  }
  uint8_t Byte() {
    uint8_t b;
    Bytes(&b, 1);
    return b;
  }
  // Reads one byte and steps back; callers use it to look for a vaNull terminator without
  // consuming it.
  uint8_t Peek() {
    uint8_t b = Byte();
    s_->Seek(-1, soCurrent);
    return b;
  }
  uint16_t U16() {
    uint8_t b[2];
    Bytes(b, 2);
    return LoadLE16(b);
  }
  uint32_t U32() {
    uint8_t b[4];
    Bytes(b, 4);
    return LoadLE32(b);
  }
  // Need runs before the string is allocated, so a huge stored length fails before any memory is
  // reserved.
  std::string Raw(int64_t n) {
    Need(n);
    std::string s(static_cast<size_t>(n), '\0');
    if (n) s_->ReadBuffer(s.data(), n);
    return s;
  }
  std::string ShortStr() { return Raw(Byte()); }
  void Skip(int64_t n) {
    Need(n);
    s_->Seek(n, soCurrent);
  }

 private:
  TStream* s_;
  int64_t limit_;
};

// One value as read: what it is and its payload.
struct TReadValue {
  // Type keeps the type byte exactly as read; the fields that do not apply to that type keep their
  // defaults.
  uint8_t Type = vaNull;
  int64_t Int = 0;
  double Float = 0;
  std::string Text;                // strings, identifiers, binary data
  std::vector<std::string> Names;  // sets, string lists
};

bool IsIntType(uint8_t t) {
  return t == vaInt8 || t == vaInt16 || t == vaInt32 || t == vaInt64;
}

// Smaller types are sign-extended, so vaInt8 FF reads as -1. Any type other than the 8, 16 and
// 32-bit ones is read as 64 bits, low half first, so callers check IsIntType before calling.
int64_t ReadIntPayload(TReaderLite& R, uint8_t t) {
  switch (t) {
    case vaInt8:
      return static_cast<int8_t>(R.Byte());
    case vaInt16:
      return static_cast<int16_t>(R.U16());
    case vaInt32:
      return static_cast<int32_t>(R.U32());
    default: {
      uint64_t lo = R.U32(), hi = R.U32();
      return static_cast<int64_t>(lo | hi << 32);
    }
  }
}

// vaString and vaLString payloads pass through StoredTextToUtf8, while vaUTF8String is taken as
// is. Any other type is decoded as vaWString.
std::string ReadStringPayload(TReaderLite& R, uint8_t t) {
  switch (t) {
    case vaString:
      return StoredTextToUtf8(R.Raw(R.Byte()));
    case vaLString:
      return StoredTextToUtf8(R.Raw(R.U32()));
    case vaUTF8String:
      return R.Raw(R.U32());
    default: {  // vaWString: UTF-16 code units
      const uint32_t units = R.U32();
      // Checking all units at once makes a huge stored count fail before the loop starts.
      R.Need(int64_t{units} * 2);
      std::string out;
      for (uint32_t i = 0; i < units; ++i) {
        char32_t c = R.U16();
        // Surrogate pairs are combined, for example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = U+1F600. A high surrogate followed by a non-low unit still consumes that unit and
        // yields U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units) {
          const char32_t lo = R.U16();
          ++i;
          c = (lo >= 0xDC00 && lo <= 0xDFFF) ? 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00)
                                             : 0xFFFD;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
          c = 0xFFFD;
        }
        Utf8Append(out, c);
      }
      return out;
    }
  }
}

bool IsStringType(uint8_t t) {
  return t == vaString || t == vaLString || t == vaWString || t == vaUTF8String;
}

void SkipValue(TReaderLite& R, int Depth);
void SkipCollection(TReaderLite& R, int Depth);

// Reads the payload of type t, whose type byte the caller has already consumed. Only integers,
// strings, identifiers, binary data, sets and the string elements of lists are kept. Extended,
// single, currency, date and double values are skipped by size (10, 4 or 8 bytes), so Float stays
// 0.
TReadValue ReadScalar(TReaderLite& R, uint8_t t, int Depth) {
  TReadValue v;
  v.Type = t;
  if (IsIntType(t)) {
    v.Int = ReadIntPayload(R, t);
  } else if (IsStringType(t)) {
    v.Text = ReadStringPayload(R, t);
  } else if (t == vaIdent) {
    v.Text = R.ShortStr();
  } else if (t == vaBinary) {
    v.Text = R.Raw(R.U32());
  } else if (t == vaSet) {
    for (;;) {
      std::string n = R.ShortStr();
      if (n.empty()) break;
      v.Names.push_back(n);
    }
  } else if (t == vaList) {
    if (Depth > kMaxDepth) throw EReadError("Component stream nested too deeply");
    // String elements are collected into Names; other element values are read and dropped. The
    // loop ends at vaNull, which is consumed afterwards.
    while (R.Peek() != vaNull) {
      uint8_t it = R.Byte();
      if (IsStringType(it))
        v.Names.push_back(ReadStringPayload(R, it));
      else if (it == vaCollection)
        SkipCollection(R, Depth + 1);
      else
        ReadScalar(R, it, Depth + 1);
    }
    R.Byte();
  } else if (t == vaFalse || t == vaTrue || t == vaNil || t == vaNull) {
  } else if (t == vaExtended) {
    R.Skip(10);
  } else if (t == vaSingle) {
    R.Skip(4);
  } else if (t == vaCurrency || t == vaDate || t == vaDouble) {
    R.Skip(8);
  } else {
    // An unknown type has an unknown size, so the rest of the stream could not be parsed and
    // reading stops here.
    throw EReadError("Invalid property value type " + IntToStr(t));
  }
  return v;
}

// Consumes a collection that follows its vaCollection byte and keeps nothing. Each item may start
// with an integer, then has a vaList of name/value pairs ended by vaNull, and a final vaNull ends
// the collection.
void SkipCollection(TReaderLite& R, int Depth) {
  if (Depth > kMaxDepth) throw EReadError("Component stream nested too deeply");
  while (R.Peek() != vaNull) {
    if (IsIntType(R.Peek())) ReadIntPayload(R, R.Byte());
    if (R.Byte() != vaList) throw EReadError("Invalid collection item");
    while (R.Peek() != vaNull) {
      R.ShortStr();
      SkipValue(R, Depth + 1);
    }
    R.Byte();
  }
  R.Byte();
}

// Skips the value whose type byte is next.
void SkipValue(TReaderLite& R, int Depth) {
  uint8_t t = R.Byte();
  if (t == vaCollection)
    SkipCollection(R, Depth);
  else
    ReadScalar(R, t, Depth);
}

// Converts a read value to the property's kind and throws when the stored type does not fit that
// kind. NumOfLanguages is limited to 1..kMaxLanguages, so a stored count cannot size huge lists.
void ApplyValue(TObject* O, const TPropInfo* P, const TReadValue& V) {
  switch (P->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkChar:
      if (!IsIntType(V.Type)) throw EReadError("Invalid property value for " + P->Name);
      if (SameText(P->Name, "NumOfLanguages") && (V.Int < 1 || V.Int > kMaxLanguages))
        throw EReadError("Invalid number of languages");
      SetOrdProp(O, P, V.Int);
      return;
    case tkEnumeration:
      if (V.Type == vaTrue || V.Type == vaFalse)
        SetOrdProp(O, P, V.Type == vaTrue);
      else if (V.Type == vaIdent)
        SetEnumProp(O, P, V.Text);
      else
        throw EReadError("Invalid property value for " + P->Name);
      return;
    case tkSet: {
      if (V.Type != vaSet) throw EReadError("Invalid property value for " + P->Name);
      std::string text;
      // Joins the member names with commas, for example {"a", "b"} becomes "a,b", the same form
      // that SetToString produced when writing.
      for (auto& n : V.Names) text += (text.empty() ? "" : ",") + n;
      SetSetProp(O, P, text);
      return;
    }
    case tkString:
    case tkLString:
    case tkWString:
      if (!IsStringType(V.Type)) throw EReadError("Invalid property value for " + P->Name);
      SetStrProp(O, P, V.Text);
      return;
    default:
      // References to other components are not resolved here.
      return;
  }
}

void ReadProperties(TReaderLite& R, TObject* O, int Depth);

// Replaces the collection's contents: it is cleared first, so a stream with no items leaves it
// empty. An integer before an item is read and dropped. The 100000 cap bounds how many items a
// stream can add.
void ReadCollectionInto(TReaderLite& R, TCollection* C, int Depth) {
  if (Depth > kMaxDepth) throw EReadError("Component stream nested too deeply");
  C->Clear();
  while (R.Peek() != vaNull) {
    if (IsIntType(R.Peek())) ReadIntPayload(R, R.Byte());
    if (R.Byte() != vaList) throw EReadError("Invalid collection item");
    if (C->Count() >= 100000) throw EReadError("Too many collection items");
    TCollectionItem* item = C->Add();
    ReadProperties(R, item, Depth + 1);
  }
  R.Byte();
}

// Resolves a possibly dotted name on O and always consumes exactly one value. Each dotted step
// must be a readable class property; otherwise the target becomes null and the value is only
// skipped, so an unknown path does not stop the reading.
void ReadOneProperty(TReaderLite& R, TObject* O, const std::string& Path, int Depth) {
  // "StringsTypes.Strings": walk the object properties of the path.
  TObject* target = O;
  std::string name = Path;
  for (size_t dot; (dot = name.find('.')) != std::string::npos;) {
    const TPropInfo* p = target ? GetPropInfo(target, name.substr(0, dot)) : nullptr;
    target = p && p->Kind() == tkClass && p->Readable() ? p->Get(target).AsObject() : nullptr;
    name = name.substr(dot + 1);
  }
  if (!target) {
    SkipValue(R, Depth);
    return;
  }
  const uint8_t t = R.Byte();
  if (t == vaCollection) {
    const TPropInfo* p = GetPropInfo(target, name);
    auto* coll = p && p->Kind() == tkClass && p->Readable()
                     ? dynamic_cast<TCollection*>(p->Get(target).AsObject())
                     : nullptr;
    if (coll)
      ReadCollectionInto(R, coll, Depth + 1);
    else
      SkipCollection(R, Depth + 1);
    return;
  }
  // The value is read before the special cases, so the stream advances by one value whichever
  // branch ends up storing it.
  const TReadValue v = ReadScalar(R, t, Depth);
  if (auto* list = dynamic_cast<TStrings*>(target); list && SameText(name, "Strings")) {
    if (t != vaList) throw EReadError("Invalid string list");
    // The list is replaced wholesale inside BeginUpdate and EndUpdate.
    list->BeginUpdate();
    list->Clear();
    for (auto& s : v.Names) list->Add(s);
    list->EndUpdate();
    return;
  }
  if (auto* lang = dynamic_cast<TlxCustomLang*>(target);
      lang && SameText(name, "TranslationData")) {
    // TranslationData has no published property behind it; its bytes go to
    // ReadTranslationDataText, which replaces the lists.
    if (t != vaBinary) throw EReadError("Invalid translation data");
    lang->ReadTranslationDataText(v.Text);
    return;
  }
  if (auto* item = dynamic_cast<TlxExtendedItem*>(target); item && SameText(name, "ValuesEx")) {
    if (t != vaBinary) throw EReadError("Invalid extended values");
    item->SetValues(StoredTextToUtf8(v.Text));
    return;
  }
  // Missing properties, read-only properties and Name are ignored; their value has already been
  // consumed.
  const TPropInfo* p = GetPropInfo(target, name);
  if (!p || !p->Writable() || SameText(name, "Name")) return;
  ApplyValue(target, p, v);
}

// Reads name/value pairs up to vaNull and consumes it. The writer never produces an empty name, so
// an empty one is treated as corrupt data.
void ReadProperties(TReaderLite& R, TObject* O, int Depth) {
  while (R.Peek() != vaNull) {
    std::string name = R.ShortStr();
    if (name.empty()) throw EReadError("Invalid property name");
    ReadOneProperty(R, O, name, Depth);
  }
  R.Byte();
}
}  // namespace

// Writes the layout that ReadLangComponent expects. TranslationData comes after the published
// properties, so when reading it is applied last.
void WriteLangComponent(TStream* Stream, TlxCustomLang* Lang) {
  TWriterLite w(Stream);
  w.Bytes(kSignature, 4);
  w.ShortStr(Lang->ClassName());
  w.ShortStr(Lang->Name());
  WriteObjectProps(w, Lang, "");
  w.ShortStr("TranslationData");
  w.Binary(Lang->TranslationDataText());
  w.Byte(vaNull);  // end of properties
  w.Byte(vaNull);  // no children
}

// Creates a component of the stored class, owned by Owner, and loads it. RegisterLangClasses runs
// first so that GetClass can find the classes. The class must derive from TlxCustomLang and have a
// factory. On any failure the new component is freed and the exception is rethrown; on success the
// caller receives it still suppressed.
TlxCustomLang* ReadLangComponent(TStream* Stream, TComponent* Owner, int64_t Limit) {
  RegisterLangClasses();
  TReaderLite r(Stream, Limit);
  char sig[4];
  r.Bytes(sig, 4);
  if (std::memcmp(sig, kSignature, 4) != 0) throw EReadError("Invalid stream format");
  uint8_t first = r.Peek();
  // A high nibble of F marks a prefix byte (child position, inherited,
  // inline) that stored components may carry before the class name.
  if ((first & 0xF0) == 0xF0) {
    r.Byte();
    // A prefix byte such as F2 has bit 0x02 set, so an integer follows it and is read and dropped.
    if (first & 0x02) {  // child position
      uint8_t t = r.Byte();
      if (!IsIntType(t)) throw EReadError("Invalid stream format");
      ReadIntPayload(r, t);
    }
  }
  const std::string class_name = r.ShortStr();
  r.ShortStr();  // the stored component name is not needed
  TClass cls = GetClass(class_name);
  if (!cls || !cls->InheritsFrom(TlxCustomLang::StaticClass()) || !cls->Factory)
    throw EClassNotFound("Class " + class_name + " not found");
  auto* lang = dynamic_cast<TlxCustomLang*>(cls->Factory(Owner));
  if (!lang) throw EClassNotFound("Class " + class_name + " not found");
  try {
    lang->SetSuppressed(true);
    lang->BeginLoading();
    ReadProperties(r, lang, 0);
    // The writer always ends with an empty child list, so any child here makes the stream invalid.
    if (r.Byte() != vaNull) throw EReadError("Unexpected child components");
    lang->EndLoading();
  } catch (...) {
    lang->Free();
    throw;
  }
  return lang;
}
