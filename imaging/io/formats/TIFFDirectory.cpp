/*
 * Reads one TIFF image file directory from a stream and answers typed queries about its entries.
 * Load reads the two-byte entry count at Base + Offset, then as many whole 12-byte entries as the
 * stream holds, keeping each value field both as raw bytes and as a 32-bit number in the file's
 * byte order. The getters find an entry by tag, then take its data from the four-byte value field
 * when count times type size fits there, and otherwise from Base plus the stored offset, clipped
 * to the stream's size. Load must come before any getter, and each Load replaces the previous
 * entries. Getters that read outside the value field move the stream's position.
 */
#include "imaging/io/formats/TIFFDirectory.h"

#include <algorithm>

#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

// As much of Count bytes at Position as the stream holds, as fields in the
// file's byte order.
formats::TByteReader ReadAt(TStream* s, int64_t position, uint64_t count, bool big_endian) {
  const int64_t size = s->Size();
  // A position outside the stream, or a count of zero, gives an empty reader; callers check Failed
  // after reading from it.
  if (position < 0 || position >= size || count == 0) return {};
  // Clipped to what remains: with size 100, position 90 and count 16, 10 bytes are read.
  const uint64_t n = std::min<uint64_t>(count, static_cast<uint64_t>(size - position));
  s->SetPosition(position);
  formats::TByteReader r = formats::TByteReader::FromStream(s, static_cast<int64_t>(n));
  r.SetBigEndian(big_endian);
  return r;
}

// The next BYTE, SHORT or LONG of R, by its type size.
uint32_t Item(formats::TByteReader& R, int32_t TypeSize) {
  // Any size other than 1 or 2 reads four bytes.
  return TypeSize == 1 ? R.U8() : TypeSize == 2 ? R.U16() : R.U32();
}

// Texts longer than this are left alone.
constexpr uint32_t kMaxTextLength = 1048575;

}  // namespace

int32_t TIFFTypeSize(uint16_t Type) {
  static const int32_t kSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  // Indexed by type code, so RATIONAL (5) gives 8; code 0 and codes above 12 give 0, which the
  // getters treat as an unknown type.
  return Type <= 12 ? kSizes[Type] : 0;
}

TTIFFDirectory::TTIFFDirectory(TStream* Stream, int64_t Base, bool BigEndian)
    : stream_(Stream), base_(Base), big_endian_(BigEndian) {}

uint16_t TTIFFDirectory::U16(const uint8_t* p) const { return big_endian_ ? LoadBE16(p) : LoadLE16(p); }

uint32_t TTIFFDirectory::U32(const uint8_t* p) const { return big_endian_ ? LoadBE32(p) : LoadLE32(p); }

bool TTIFFDirectory::Load(int64_t Offset) {
  // Cleared first, so a failed load leaves none of an earlier directory's entries.
  Entries.clear();
  Cut = false;
  formats::TByteReader head = ReadAt(stream_, base_ + Offset, 2, big_endian_);
  const uint16_t n = head.U16();
  if (head.Failed()) return false;
  // The product is taken in 64 bits; at most 65535 entries give 786420 bytes.
  formats::TByteReader block = ReadAt(stream_, base_ + Offset + 2, uint64_t{n} * 12, big_endian_);
  // Only whole entries: one cut by the end of the stream is dropped.
  formats::TByteReader r = block.Sub(block.Size() - block.Size() % 12);
  // With 10 entries declared and 50 bytes left, r keeps 48 bytes (4 entries) and Cut is set.
  Cut = r.Size() < uint64_t{n} * 12;
  Entries.resize(r.Size() / 12);
  for (TTIFFEntry& e : Entries) {
    e.Tag = r.U16();
    e.Type = r.U16();
    e.Count = r.U32();
    r.Bytes(e.Raw, 4);
    e.Value = U32(e.Raw);
  }
  return true;
}

int32_t TTIFFDirectory::FindTIFFTag(uint16_t Tag) const {
  // The first entry wins when a tag appears twice.
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Tag == Tag) return static_cast<int32_t>(i);
  return -1;
}

const TTIFFEntry* TTIFFDirectory::Entry(uint16_t Tag) const {
  const int32_t i = FindTIFFTag(Tag);
  return i < 0 ? nullptr : &Entries[static_cast<size_t>(i)];
}

std::vector<uint8_t> TTIFFDirectory::Bytes(const TTIFFEntry& e, uint64_t MaxBytes) const {
  const int32_t ts = TIFFTypeSize(e.Type);
  if (ts == 0) return {};
  const uint64_t total = std::min<uint64_t>(uint64_t{e.Count} * static_cast<uint64_t>(ts), MaxBytes);
  // A value of four bytes or less lies in Raw itself; an ASCII count of 3 copies Raw's first 3
  // bytes.
  if (uint64_t{e.Count} * static_cast<uint64_t>(ts) <= 4) return std::vector<uint8_t>(e.Raw, e.Raw + total);
  // Data past the stream's end is cut off, so fewer than total bytes may come back.
  formats::TByteReader r = ReadAt(stream_, base_ + e.Value, total, big_endian_);
  return std::vector<uint8_t>(r.Here(), r.Here() + r.Remaining());
}

int64_t TTIFFDirectory::GetTIFFTagInt(uint16_t Tag, int64_t Default) const {
  const TTIFFEntry* e = Entry(Tag);
  if (!e) return Default;
  // Several values kept elsewhere: the first of them.
  if (uint64_t{e->Count} * static_cast<uint64_t>(TIFFTypeSize(e->Type)) > 4 &&
      (e->Type == TIFFType::SHORT || e->Type == TIFFType::BYTE || e->Type == TIFFType::LONG))
    return GetTIFFTagItem(Tag, 0);
  switch (e->Type) {
    case TIFFType::SHORT:
    case TIFFType::SSHORT:
      // A SHORT is taken from Raw rather than Value: a big-endian 5 stored as 00 05 00 00 has
      // Value 0x00050000.
      return e->Type == TIFFType::SSHORT ? static_cast<int16_t>(U16(e->Raw)) : U16(e->Raw);
    case TIFFType::BYTE:
    case TIFFType::UNDEFINED:
      return e->Raw[0];
    case TIFFType::SBYTE:
      return static_cast<int8_t>(e->Raw[0]);
    case TIFFType::SLONG:
      return static_cast<int32_t>(e->Value);
    default:
      return e->Value;
  }
}

double TTIFFDirectory::GetTIFFTagRationalItem(uint16_t Tag, uint32_t Index) const {
  const TTIFFEntry* e = Entry(Tag);
  // An index past the count, or a missing tag, gives 0.0.
  if (!e || Index >= e->Count) return 0.0;
  if (e->Type != TIFFType::RATIONAL && e->Type != TIFFType::SRATIONAL) {
    // Writers that store a whole number as SHORT or LONG.
    return e->Type == TIFFType::SHORT || e->Type == TIFFType::LONG ? GetTIFFTagItem(Tag, Index) : 0.0;
  }
  // Each rational takes 8 bytes, the numerator followed by the denominator.
  formats::TByteReader b = ReadAt(stream_, base_ + e->Value + int64_t{Index} * 8, 8, big_endian_);
  const uint32_t num = b.U32(), den = b.U32();
  if (b.Failed()) return 0.0;
  if (e->Type == TIFFType::SRATIONAL) {
    const int32_t n = static_cast<int32_t>(num), d = static_cast<int32_t>(den);
    // A zero denominator divides by 1, so 3/0 reads as 3.0.
    return static_cast<double>(n) / (d == 0 ? 1 : d);
  }
  return static_cast<double>(num) / (den == 0 ? 1 : den);
}

uint32_t TTIFFDirectory::GetTIFFTagItem(uint16_t Tag, uint32_t Index) const {
  const TTIFFEntry* e = Entry(Tag);
  if (!e || Index >= e->Count) return 0;
  const int32_t ts = TIFFTypeSize(e->Type);
  if (e->Type != TIFFType::BYTE && e->Type != TIFFType::SHORT && e->Type != TIFFType::LONG) return 0;
  if (uint64_t{e->Count} * static_cast<uint64_t>(ts) <= 4) {
    // Inline items sit side by side: with two SHORTs, Index 1 starts at Raw + 2.
    const uint8_t* p = e->Raw + Index * static_cast<uint32_t>(ts);
    return ts == 1 ? p[0] : ts == 2 ? U16(p) : U32(p);
  }
  formats::TByteReader b =
      ReadAt(stream_, base_ + e->Value + int64_t{Index} * ts, static_cast<uint64_t>(ts), big_endian_);
  const uint32_t v = Item(b, ts);
  // A read cut by the end of the stream gives 0.
  return b.Failed() ? 0 : v;
}

std::vector<uint32_t> TTIFFDirectory::GetTIFFTagArray(uint16_t Tag) const {
  std::vector<uint32_t> out;
  const TTIFFEntry* e = Entry(Tag);
  if (!e) return out;
  const int32_t ts = TIFFTypeSize(e->Type);
  if (e->Type != TIFFType::BYTE && e->Type != TIFFType::SHORT && e->Type != TIFFType::LONG) return out;
  const uint64_t total = uint64_t{e->Count} * static_cast<uint64_t>(ts);
  if (total <= 4) {
    for (uint32_t i = 0; i < e->Count; ++i) {
      const uint8_t* p = e->Raw + i * static_cast<uint32_t>(ts);
      out.push_back(ts == 1 ? p[0] : ts == 2 ? U16(p) : U32(p));
    }
    return out;
  }
  // The values the stream holds, read a slice at a time straight into the
  // list (a list of a million strips is read once, with no copy of it
  // whole): no more of them than the stream has bytes for.
  const int64_t at = base_ + e->Value, size = stream_->Size();
  if (at < 0 || at >= size) return out;
  // Only whole items that the stream holds: 1000 LONGs with 2002 bytes left give 500 values.
  const uint64_t held = std::min<uint64_t>(total, static_cast<uint64_t>(size - at)) / static_cast<uint64_t>(ts);
  out.resize(static_cast<size_t>(held));
  uint8_t slice[16384];
  // 16384 bytes hold 4096 LONGs or 8192 SHORTs.
  const size_t per_slice = sizeof slice / static_cast<size_t>(ts);
  stream_->SetPosition(at);
  size_t done = 0;
  while (done < out.size()) {
    const size_t n = std::min(per_slice, out.size() - done);
    const int64_t want = static_cast<int64_t>(n) * ts;
    const int64_t got = formats::ReadUpTo(stream_, slice, want);
    // A partial trailing item from a short read is not counted.
    const size_t items = static_cast<size_t>(got / ts);
    const uint8_t* p = slice;
    uint32_t* o = out.data() + done;
    if (ts == 4) {
      for (size_t i = 0; i < items; ++i, p += 4) o[i] = U32(p);
    } else if (ts == 2) {
      for (size_t i = 0; i < items; ++i, p += 2) o[i] = U16(p);
    } else {
      for (size_t i = 0; i < items; ++i) o[i] = p[i];
    }
    done += items;
    // A short read ends the loop, and the resize below trims the values that were never read.
    if (items < n) break;
  }
  out.resize(done);
  return out;
}

std::vector<uint8_t> TTIFFDirectory::GetTIFFTagData(uint16_t Tag) const {
  const TTIFFEntry* e = Entry(Tag);
  // No cap besides the stream itself.
  return e ? Bytes(*e, UINT64_MAX) : std::vector<uint8_t>{};
}

std::string TTIFFDirectory::GetTIFFTagString(uint16_t Tag) const {
  const TTIFFEntry* e = Entry(Tag);
  // Only one-byte types pass, and counts above kMaxTextLength give an empty string.
  if (!e || e->Count > kMaxTextLength || TIFFTypeSize(e->Type) != 1) return {};
  const std::vector<uint8_t> b = Bytes(*e, e->Count);
  std::string s(b.begin(), b.end());
  // The text ends at its first zero byte.
  const size_t z = s.find('\0');
  if (z != std::string::npos) s.resize(z);
  return s;
}

std::u16string TTIFFDirectory::GetTIFFTagWideString(uint16_t Tag) const {
  const TTIFFEntry* e = Entry(Tag);
  if (!e || e->Count > kMaxTextLength || TIFFTypeSize(e->Type) != 1) return {};
  const std::vector<uint8_t> b = Bytes(*e, e->Count);
  std::u16string s;
  for (size_t i = 0; i + 1 < b.size(); i += 2) {
    // The text is always read little-endian, whatever the file's byte order; an odd trailing byte
    // is ignored.
    const char16_t c = static_cast<char16_t>(LoadLE16(&b[i]));
    if (c == 0) break;
    s.push_back(c);
  }
  return s;
}
