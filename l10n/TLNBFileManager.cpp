/*
 * Reads and writes binary translation files. A file holds a header text with its zero byte, a
 * 16-bit entry count, a 16-bit flag announcing an optional zero-terminated list of fixed
 * languages, a table of owner class names with 32-bit offsets, and then one component stream per
 * entry. ReadSibStream finds the entry for an owner class, loads it with ReadLangComponent into a
 * temporary window and copies its lists into the target component. WriteSibStream writes the table
 * with zero offsets, then writes each component and patches in its offset. All numbers are
 * little-endian.
 */
#include "l10n/TLNBFileManager.h"

#include <cstring>

#include "l10n/LangComponentStream.h"
#include "l10n/LangUtils.h"
#include "l10n/TlxLangDispatcher.h"
#include "rtl/ByteOrder.h"
#include "rtl/FileUtils.h"
#include "rtl/ScopeExit.h"
#include "rtl/StrUtils.h"
#include "rtl/TStream.h"

RTL_DEFINE_CLASS(TLNBFileManager, TPersistent)

namespace {
// The header is compared together with its zero byte, so a file whose header only begins with this
// text is refused.
const char kHeaderText[] = "LNB file: TlxLang binary translation data";
constexpr size_t kHeaderSize = sizeof(kHeaderText);  // with its zero byte

// Unlike ReadBuffer, Read returns how many bytes it got; a short count throws EReadError.
uint16_t ReadU16(TStream* S) {
  uint8_t b[2];
  if (S->Read(b, 2) != 2) throw EReadError("Binary translation file truncated");
  return LoadLE16(b);
}
uint32_t ReadU32(TStream* S) {
  uint8_t b[4];
  if (S->Read(b, 4) != 4) throw EReadError("Binary translation file truncated");
  return LoadLE32(b);
}
void WriteU16(TStream* S, uint16_t v) {
  uint8_t b[2];
  StoreLE16(b, v);
  S->WriteBuffer(b, 2);
}
void WriteU32(TStream* S, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  S->WriteBuffer(b, 4);
}
}  // namespace

// fixed_ is kept sorted and ignores duplicates, so a fixed-language name repeated in a file is
// kept only once.
TLNBFileManager::TLNBFileManager()
    : header_(kHeaderText, kHeaderSize),
      fixed_(std::make_unique<TStringList>()),
      owner_names_(std::make_unique<TStringList>()) {
  fixed_->SetSorted(true);
  fixed_->SetDuplicates(dupIgnore);
}

TLNBFileManager::~TLNBFileManager() = default;

void TLNBFileManager::ReadSibStream(TlxCustomLang* Lang, const std::string& OwnerClassName,
                                    TStream* Stream) {
  // The size is taken once and then bounds the name-length and offset checks; it is also the read
  // limit passed to ReadLangComponent.
  const int64_t size = Stream->Size();
  // The header: bytes up to and including the first zero, at most its length.
  std::string head;
  // Reading stops at the zero byte, after kHeaderSize bytes, or when only two bytes remain.
  while (head.size() < kHeaderSize && size - Stream->Position() > 2) {
    char c;
    if (Stream->Read(&c, 1) != 1) break;
    head.push_back(c);
    if (c == '\0') break;
  }
  if (head != header_) throw Exception("Unrecognized stream format!");
  const uint16_t count = ReadU16(Stream);
  const uint16_t flag = ReadU16(Stream);
  // fixed_ is cleared even when the flag is zero or no entry matches.
  fixed_->Clear();
  if (flag != 0) {
    // The names run to a zero byte (or to the end, leaving no entries). Read
    // in blocks, not a byte at a time: a file stream would make one system
    // call per byte of a long, hostile text. The stream then goes back to
    // just after the zero.
    std::string text;
    char block[4096];
    for (;;) {
      const int64_t got = Stream->Read(block, sizeof block);
      if (got <= 0) break;
      const void* zero = std::memchr(block, '\0', static_cast<size_t>(got));
      if (!zero) {
        text.append(block, static_cast<size_t>(got));
        continue;
      }
      const int64_t used = static_cast<const char*>(zero) - block;
      text.append(block, static_cast<size_t>(used));
      // For example, a block of got = 4096 bytes with its zero at used = 10 seeks by 10 + 1 - 4096
      // = -4085, leaving the stream just past the zero.
      Stream->Seek(used + 1 - got, soCurrent);
      break;
    }
    TStringList lines;
    lines.SetText(StoredTextToUtf8(text));
    for (int i = 0; i < lines.Count(); ++i) fixed_->Add(lines.Strings(i));
  }
  // The whole table is scanned. Only the first entry whose name equals OwnerClassName exactly,
  // case included, is loaded, and the method then returns. If no entry matches, Lang's lists are
  // left as they were.
  for (uint16_t e = 0; e < count; ++e) {
    const uint16_t len = ReadU16(Stream);
    // The length is checked against the remaining bytes before the name is allocated.
    if (len > size - Stream->Position()) throw EReadError("Binary translation file truncated");
    std::string name(len, '\0');
    if (len && Stream->Read(name.data(), len) != len)
      throw EReadError("Binary translation file truncated");
    const uint32_t offset = ReadU32(Stream);
    if (name != OwnerClassName) continue;
    // Offsets are positions from the start of the stream, and the reader seeks straight to them.
    if (offset >= static_cast<uint64_t>(size)) throw EReadError("Invalid component offset");
    // A temporary window holds the component read, until its texts are copied.
    TOwned<TComponent> window(new TComponent(nullptr));
    // Lang stays quiet while its lists are replaced, and speaks again on
    // every way out.
    Lang->SetSuppressed(true);
    const TScopeExit unsuppress([Lang] { Lang->SetSuppressed(false); });
    Stream->SetPosition(offset);
    TlxCustomLang* read = ReadLangComponent(Stream, window.get(), size);
    read->SetSuppressed(true);
    const char D = Lang->Delim();
    for (int k = 0; k < StringsTypeCount; ++k) {
      const auto kind = static_cast<TStringsType>(k);
      TStrings* src = read->GetKindList(kind);
      TStrings* dst = Lang->GetKindList(kind);
      if (!src || !dst) continue;
      dst->Assign(src);
      if (kind == stCaptions || kind == stHints || kind == stFonts || kind == stCharSets) {
        for (int i = 1; i < dst->Count(); ++i)
          if (dst->Strings(i).compare(0, OwnerClassName.size() + 1, OwnerClassName + D) == 0) {
            dst->Move(i, 0);
            break;
          }
      }
    }
    // SetLangNames also resets NumOfLanguages to the number of names, at least 1.
    Lang->SetLangNames(read->LangNames());
    Lang->ExtendedTranslations()->Clear();
    for (int i = 0; i < read->ExtendedTranslations()->Count(); ++i)
      Lang->ExtendedTranslations()->Add()->Assign(read->ExtendedTranslations()->Items(i));
    return;
  }
}

void TLNBFileManager::LoadFromFile(TlxCustomLang* Lang, const std::string& OwnerClassName,
                                   const std::string& FileName) {
  // Other processes may read the file while it loads, but not write to it.
  TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
  ReadSibStream(Lang, OwnerClassName, &f);
}

// Loads the file into a throwaway TlxLang with no owner and copies only the Kind list into Lang.
// Lang's other lists, language names and extended translations stay untouched.
void TLNBFileManager::LoadKind(TStringsType Kind, const std::string& FileName,
                               const std::string& OwnerClassName, TlxCustomLang* Lang) {
  TOwned<TlxLang> temp(new TlxLang(nullptr));
  LoadFromFile(temp.get(), OwnerClassName, FileName);
  TStrings* src = temp->GetKindList(Kind);
  TStrings* dst = Lang->GetKindList(Kind);
  if (src && dst) dst->Assign(src);
}

// Makes a deep copy. Each stored component round-trips through WriteLangComponent and
// ReadLangComponent in memory, so Dest gets its own ownerless copies, each unsuppressed after
// reading. A destination that is not a TLNBFileManager goes to the base class.
void TLNBFileManager::AssignTo(TPersistent* Dest) {
  auto* other = dynamic_cast<TLNBFileManager*>(Dest);
  if (!other) return TPersistent::AssignTo(Dest);
  other->header_ = header_;
  other->fixed_->Assign(fixed_.get());
  other->owner_names_->Assign(owner_names_.get());
  other->stored_.clear();
  for (auto& c : stored_) {
    TStringStream s;
    WriteLangComponent(&s, c.get());
    s.SetPosition(0);
    other->stored_.emplace_back(ReadLangComponent(&s, nullptr, s.Size()));
    other->stored_.back()->SetSuppressed(false);
  }
}

void TLNBFileManager::WriteSibStream(
    TStream* Stream, const std::vector<std::pair<std::string, TlxCustomLang*>>& Entries,
    TStrings* FixedLanguages) {
  // The file holds counts and name lengths in 16 bits and offsets in 32:
  // what does not fit is refused rather than written truncated.
  if (Entries.size() > 0xFFFF) throw EWriteError("Too many windows for a binary translation file");
  // Offsets are stored relative to base: if writing starts at 100 and a component begins at 300,
  // the value stored is 200.
  const int64_t base = Stream->Position();
  Stream->WriteBuffer(kHeaderText, kHeaderSize);
  WriteU16(Stream, static_cast<uint16_t>(Entries.size()));
  const bool with_fixed = FixedLanguages && FixedLanguages->Count() > 0;
  WriteU16(Stream, with_fixed ? 1 : 0);
  if (with_fixed) {
    std::string text = FixedLanguages->Text();
    Stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    Stream->WriteBuffer("", 1);
  }
  // The table first, with offsets filled in once the components are written.
  std::vector<int64_t> offset_at;
  for (auto& [name, lang] : Entries) {
    if (name.size() > 0xFFFF) throw EWriteError("Class name too long");
    WriteU16(Stream, static_cast<uint16_t>(name.size()));
    Stream->WriteBuffer(name.data(), static_cast<int64_t>(name.size()));
    // Remembers where each zero offset sits, so it can be patched once its component's start is
    // known.
    offset_at.push_back(Stream->Position());
    WriteU32(Stream, 0);
  }
  for (size_t i = 0; i < Entries.size(); ++i) {
    const int64_t at = Stream->Position() - base;
    if (at > 0xFFFFFFFFLL) throw EWriteError("Binary translation file too large");
    WriteLangComponent(Stream, Entries[i].second);
    const int64_t end = Stream->Position();
    // The writer jumps back to patch the offset, then returns to the end so the next component
    // follows directly.
    Stream->SetPosition(offset_at[i]);
    WriteU32(Stream, static_cast<uint32_t>(at));
    Stream->SetPosition(end);
  }
}

void TLNBFileManager::SaveToFile(const std::string& FileName,
                                 const std::vector<std::pair<std::string, TlxCustomLang*>>& Entries,
                                 TStrings* FixedLanguages) {
  // Commit is reached only when WriteSibStream returns; an exception skips it.
  TAtomicFileWriter writer(FileName);
  WriteSibStream(writer.Stream(), Entries, FixedLanguages);
  writer.Commit();
}

// ---- The component's entry points

void TlxCustomLang::LoadFromSibFile(const std::string& FileName) {
  // A component without an owner has no class name to match in the table, so nothing is loaded.
  if (!Owner()) return;
  // The dispatcher's reader is shared only when its file name matches without regard to case;
  // otherwise a temporary manager does the work.
  TLNBFileManager* shared = dispatcher_ && SameText(dispatcher_->FileName(), FileName)
                                ? dispatcher_->SibReader()
                                : nullptr;
  TOwned<TLNBFileManager> temp(shared ? nullptr : new TLNBFileManager());
  (shared ? shared : temp.get())->LoadFromFile(this, OwnerClassName(), FileName);
  // The caches are rebuilt from the new Strings list before the language is applied.
  RebuildCaches();
  ApplyLanguage();
}

void TlxCustomLang::LoadKindFromSibFile(TStringsType Kind, const std::string& FileName) {
  TOwned<TLNBFileManager> reader(new TLNBFileManager());
  reader->LoadKind(Kind, FileName, OwnerClassName(), this);
  // Only the Strings list feeds the caches, so other kinds need no rebuild.
  if (Kind == stStrings) RebuildCaches();
}
