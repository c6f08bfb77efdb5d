/*
 * Writes a tree of PDF objects (references, booleans, numbers, strings, names, arrays,
 * dictionaries, streams) to a TStream, and builds a minimal PDF document around them. Each
 * object's WriteToStream records its Offset and writes its own syntax; arrays, dictionaries and
 * streams recurse into their elements. The document helpers number objects 1, 2, 3… in the order
 * they are added to a TIEPDFObjectList, so the catalog must be added first. Calls go in this
 * order: PDFWriteHeader, then PDFWriteObjects, then PDFWriteXrefAndTrailer, which reads the
 * Offsets that PDFWriteObjects leaves behind.
 */
#include "imaging/model/TIEPDFObject.h"

#include <charconv>
#include <algorithm>
#include <cmath>

#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

namespace {

void Write(TStream* Stream, const std::string& Text) {
  Stream->WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
}

// Bytes that end a name or start another token.
bool ReservedInName(unsigned char c) {
  // Escapes the delimiters, '#' itself (the escape character), and every byte outside printable
  // ASCII '!'..'~', which includes space, control bytes and bytes from 0x7F up.
  switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']':
    case '{': case '}': case '/': case '%': case '#':
      return true;
    default:
      return c < '!' || c > '~';
  }
}

// A name as written: "/" and its text, appended to the slash. GCC 12 takes
// the prepending of a literal to a temporary string for an overlapping copy
// (-Wrestrict), which it is not.
std::string NameToken(const std::string& Name) {
  std::string t(1, '/');
  return t.append(PDFNameText(Name));
}

}  // namespace

// Each reserved byte becomes '#' followed by its two hex digits, so "A B" becomes "A#20B". An
// empty Name gives empty text, and its token is a lone "/".
std::string PDFNameText(const std::string& Name) {
  std::string out;
  out.reserve(Name.size());
  for (unsigned char c : Name) {
    if (ReservedInName(c)) {
      out += '#';
      AppendHexByte(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void TIEPDFRefObject::WriteToStream(TStream* Stream) {
  // Offset is where the token starts; for objects written by PDFWriteObjects, that function
  // replaces it afterwards.
  Offset = Stream->Position();
  Write(Stream, std::to_string(Number) + " " + std::to_string(Generation) + " R");
}

void TIEPDFBooleanObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  Write(Stream, Value ? "true" : "false");
}

void TIEPDFNumericObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  char buf[64];
  // A finite whole value below 1e15 in magnitude is written as an integer, so 612.0 becomes "612";
  // the bound keeps the int64_t cast in range.
  if (std::isfinite(Value) && Value == std::trunc(Value) && std::fabs(Value) < 1e15) {
    Write(Stream, std::to_string(static_cast<int64_t>(Value)));
    return;
  }
  // PDF has no exponents; the point is always a point, whatever the locale.
  const double v = std::isfinite(Value) ? Value : 0;
  // Other values get six fixed decimals, and then trailing zeros and the point are trimmed: 0.5
  // becomes "0.500000" and then "0.5"; -0.0000001 becomes "-0.000000", then "-0", and is written
  // as "0".
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  std::string s(buf, r.ptr);
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  // Assigned as a character: GCC 12 takes the assignment of a literal here
  // for an overlapping copy (-Wrestrict), which it is not.
  if (s == "-0" || s.empty()) s.assign(1, '0');
  Write(Stream, s);
}

// Only backslash, the parentheses and these five control characters are escaped, so "a(b)" becomes
// "(a\(b\))"; other bytes are written as they are.
void TIEPDFStringObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  std::string out = "(";
  for (char c : Value) {
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  out += ')';
  Write(Stream, out);
}

void TIEPDFNameObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  Write(Stream, NameToken(Value));
}

void TIEPDFArrayObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  // Every element is followed by a space, so [1 2] is written as "[1 2 ]" and an empty array as
  // "[]".
  Write(Stream, "[");
  for (const auto& e : Items) {
    e->WriteToStream(Stream);
    Write(Stream, " ");
  }
  Write(Stream, "]");
}

// Takes the object by reference and wraps it with TIEPDFElement::Refer, where Add, Insert and Put
// hand a unique_ptr over.
void TIEPDFArrayObject::AddShared(TIEPDFObject& Element) {
  Items.push_back(TIEPDFElement::Refer(Element));
}

void TIEPDFDictionaryObject::AddShared(const std::string& Key, TIEPDFObject& Value) {
  Items.emplace_back(Key, TIEPDFElement::Refer(Value));
}

void TIEPDFDictionaryObject::Insert(size_t Index, const std::string& Key,
                                    std::unique_ptr<TIEPDFObject> Value) {
  // An Index past the end is clamped to the size, which appends; duplicate keys are not checked.
  Items.emplace(Items.begin() + static_cast<std::ptrdiff_t>(std::min(Index, Items.size())), Key,
                TIEPDFElement(std::move(Value)));
}

TIEPDFObject* TIEPDFDictionaryObject::Find(const std::string& Key) const {
  // Returns the first entry with this key; a linear scan.
  for (const auto& [k, v] : Items)
    if (k == Key) return v.get();
  return nullptr;
}

void TIEPDFDictionaryObject::Put(const std::string& Key, std::unique_ptr<TIEPDFObject> Value) {
  // Replaces the value of the first entry with this key in place, so that key keeps its position;
  // a new key is appended.
  for (auto& [k, v] : Items)
    if (k == Key) {
      v = TIEPDFElement(std::move(Value));
      return;
    }
  Add(Key, std::move(Value));
}

void TIEPDFDictionaryObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  Write(Stream, "<< ");
  for (const auto& [k, v] : Items) {
    // Keys are names too: a key with a space or a delimiter would otherwise
    // end early and break the dictionary.
    Write(Stream, NameToken(k) + " ");
    v->WriteToStream(Stream);
    Write(Stream, "\n");
  }
  Write(Stream, ">>");
}

TIEPDFStreamObject::TIEPDFStreamObject() : Dictionary(std::make_unique<TIEPDFDictionaryObject>()) {
  // Length is added first so it leads the dictionary; WriteToStream later replaces it with Put,
  // which keeps that position.
  Dictionary->Add("Length", std::make_unique<TIEPDFNumericObject>(0));
}

TIEPDFStreamObject::TIEPDFStreamObject(const void* Bytes, int64_t Length) : TIEPDFStreamObject() {
  const auto* b = static_cast<const uint8_t*>(Bytes);
  Data.assign(b, b + Length);
}

void TIEPDFStreamObject::WriteToStream(TStream* Stream) {
  Offset = Stream->Position();
  // Recomputed on every write, so changes to Data after construction still give the right Length.
  // The Length counts only Data, not the newlines around it.
  Dictionary->Put("Length", std::make_unique<TIEPDFNumericObject>(static_cast<double>(Data.size())));
  Dictionary->WriteToStream(Stream);
  Write(Stream, "\nstream\n");
  if (!Data.empty()) Stream->WriteBuffer(Data.data(), static_cast<int64_t>(Data.size()));
  Write(Stream, "\nendstream");
}

// ---- documents

void PDFWriteLine(TStream* Stream, const std::string& Text) { Write(Stream, Text + "\n"); }

void PDFWriteText(TStream* Stream, const std::string& Text) { Write(Stream, Text); }

// The list keeps raw pointers; the helpers return the unique_ptrs, so those objects must outlive
// any writing of the list.
void PDFAddObject(TIEPDFObjectList& Objects, TIEPDFObject* Object) {
  Objects.push_back(Object);
  Object->ObjectNumber = static_cast<int32_t>(Objects.size());
}

// The catalog must be the first object: the trailer hard-codes /Root 1 0 R, and PDFAddPages looks
// for it at Objects.front().
std::unique_ptr<TIEPDFDictionaryObject> PDFAddCatalog(TIEPDFObjectList& Objects) {
  auto catalog = std::make_unique<TIEPDFDictionaryObject>();
  catalog->Add("Type", std::make_unique<TIEPDFNameObject>("Catalog"));
  PDFAddObject(Objects, catalog.get());
  return catalog;
}

// A null Resources leaves out the /Resources key. /Parent is added later by PDFAddPages.
void PDFAddPage(TIEPDFObjectList& Objects, std::vector<std::unique_ptr<TIEPDFDictionaryObject>>& Pages,
                TIEPDFDictionaryObject* Resources, int32_t ContentsNumber,
                std::unique_ptr<TIEPDFArrayObject> MediaBox) {
  auto page = std::make_unique<TIEPDFDictionaryObject>();
  page->Add("Type", std::make_unique<TIEPDFNameObject>("Page"));
  if (Resources) page->Add("Resources", std::make_unique<TIEPDFRefObject>(Resources->ObjectNumber, 0));
  page->Add("MediaBox", std::move(MediaBox));
  page->Add("Contents", std::make_unique<TIEPDFRefObject>(ContentsNumber, 0));
  PDFAddObject(Objects, page.get());
  Pages.push_back(std::move(page));
}

std::unique_ptr<TIEPDFDictionaryObject> PDFAddPages(
    TIEPDFObjectList& Objects, std::vector<std::unique_ptr<TIEPDFDictionaryObject>>& Pages) {
  // The tree is numbered after the pages. With catalog 1 and pages 2 and 3, the tree is 4, Kids is
  // [2 0 R 3 0 R ], Count is 2, and each page gets /Parent 4 0 R.
  auto tree = std::make_unique<TIEPDFDictionaryObject>();
  tree->Add("Type", std::make_unique<TIEPDFNameObject>("Pages"));
  PDFAddObject(Objects, tree.get());
  auto kids = std::make_unique<TIEPDFArrayObject>();
  for (auto& page : Pages) {
    kids->Add(std::make_unique<TIEPDFRefObject>(page->ObjectNumber, 0));
    page->Add("Parent", std::make_unique<TIEPDFRefObject>(tree->ObjectNumber, 0));
  }
  tree->Add("Kids", std::move(kids));
  tree->Add("Count", std::make_unique<TIEPDFNumericObject>(static_cast<double>(Pages.size())));
  if (auto* catalog = dynamic_cast<TIEPDFDictionaryObject*>(Objects.front()))
    catalog->Add("Pages", std::make_unique<TIEPDFRefObject>(tree->ObjectNumber, 0));
  return tree;
}

void PDFWriteHeader(TStream* Stream) {
  PDFWriteLine(Stream, "%PDF-1.4");
  // A comment line of four bytes above 127, the usual sign that the file holds binary data.
  PDFWriteLine(Stream, "%\xC8\xD2\xF0\xFE");
}

void PDFWriteObjects(TStream* Stream, const TIEPDFObjectList& Objects) {
  for (TIEPDFObject* o : Objects) {
    // The position is taken before the "N 0 obj" line and assigned after WriteToStream, because
    // WriteToStream sets Offset to where the body starts; the xref table needs the header line's
    // position.
    const int64_t at = Stream->Position();
    PDFWriteLine(Stream, std::to_string(o->ObjectNumber) + " 0 obj");
    o->WriteToStream(Stream);
    PDFWriteText(Stream, "\n");
    PDFWriteLine(Stream, "endobj");
    o->Offset = at;
  }
}

void PDFWriteXrefAndTrailer(TStream* Stream, const TIEPDFObjectList& Objects, TIEPDFObject* Info) {
  const int64_t xref = Stream->Position();
  // Entry 0 is the head of the free list, so there is one more entry than objects: 3 objects give
  // "0 4". Info must already be numbered in Objects.
  const std::string count = std::to_string(Objects.size() + 1);
  std::string t = "xref\n0 " + count + "\n0000000000 65535 f \n";
  // Each entry is 20 bytes: a 10-digit offset, a 5-digit generation (always 0 here), the type,
  // then space and newline.
  for (TIEPDFObject* o : Objects) t += PadStringLeft(std::to_string(o->Offset), 10, '0') + " 00000 n \n";
  t += "trailer\n<< /Size " + count + "\n/Root 1 0 R\n/Info " + std::to_string(Info->ObjectNumber) +
       " 0 R\n>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  PDFWriteText(Stream, t);
}

// PadStringLeft("512", 10, '0') gives "0000000512"; text already at or over Width is returned
// unchanged.
std::string PadStringLeft(const std::string& Text, size_t Width, char Fill) {
  return Text.size() >= Width ? Text : std::string(Width - Text.size(), Fill) + Text;
}
