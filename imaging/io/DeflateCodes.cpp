#include "imaging/io/DeflateCodes.h"

#include <array>
#include <cstddef>

namespace deflate_codes {

namespace {

// RFC 1951, 3.2.5: the lengths of the literal/length codes 257-285 and the
// distances of the distance codes 0-29, each a base and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

constexpr int kLongestCode = 15;

// The distances' arithmetic (DeflateCodes.h) gives the table.
constexpr bool DistanceArithmeticIsTheTable() {
  for (uint32_t sym = 0; sym < 30; ++sym)
    if (DistanceBaseOf(sym) != kDistanceBase[sym] || DistanceExtraBitsOf(sym) != kDistanceExtra[sym]) return false;
  return true;
}
static_assert(DistanceArithmeticIsTheTable());

constexpr int RootOf(TAlphabet A) {
  return A == TAlphabet::CodeLengths ? kCodeLengthRoot : A == TAlphabet::LiteralLength ? kLiteralRoot : kDistanceRoot;
}

constexpr uint32_t CodeEntry(uint32_t Kind, uint32_t Value, uint32_t Extra, uint32_t Bits) {
  return Kind | Value << 16 | Extra << 8 | Bits;
}
constexpr uint32_t LiteralLengthEntry(uint32_t Kind, uint32_t Value, uint32_t Extra, uint32_t Bits) {
  return Kind << 6 | Extra << 25 | Value << 16 | Bits;
}

// The entry of symbol Sym, its code Bits long, on its own.
constexpr uint32_t SymbolEntry(TAlphabet A, int Sym, uint32_t Bits) {
  const auto sym = static_cast<uint32_t>(Sym);
  switch (A) {
    case TAlphabet::CodeLengths: return CodeEntry(kBase, sym, 0, Bits);
    case TAlphabet::LiteralLength:
      if (Sym < 256) return kLiteral | sym << 8 | Bits;
      if (Sym == 256) return LiteralLengthEntry(kEndOfBlock, 0, 0, Bits);
      if (Sym < 286) {
        const uint32_t extra = kLengthExtra[Sym - 257];
        return LiteralLengthEntry(kLength, kLengthBase[Sym - 257], extra, Bits + extra);
      }
      return LiteralLengthEntry(kNoLiteralLength, 0, 0, Bits);
    case TAlphabet::Distance:
      if (Sym < 30) return CodeEntry(kBase, kDistanceBase[Sym], kDistanceExtra[Sym], Bits + kDistanceExtra[Sym]);
      return CodeEntry(kInvalid, 0, 0, Bits);
  }
  return CodeEntry(kInvalid, 0, 0, Bits);
}

// An entry that says no code, and the bits it takes.
constexpr uint32_t NoCode(TAlphabet A, uint32_t Bits) {
  return A == TAlphabet::LiteralLength ? LiteralLengthEntry(kNoLiteralLength, 0, 0, Bits)
                                       : CodeEntry(kInvalid, 0, 0, Bits);
}

constexpr uint32_t SubTableEntry(TAlphabet A, uint32_t At, uint32_t IndexBits, uint32_t Root) {
  return A == TAlphabet::LiteralLength ? LiteralLengthEntry(kLiteralSubTable, At, 0, Root) | IndexBits << 8
                                       : CodeEntry(kSubTable, At, IndexBits, Root);
}

// Code, Length bits long, with its bits in reading order: deflate sends a
// code's first (most significant) bit first.
constexpr uint32_t Reversed(uint32_t Code, int Length) {
  uint32_t r = Code;
  r = (r & 0x5555) << 1 | (r >> 1 & 0x5555);
  r = (r & 0x3333) << 2 | (r >> 2 & 0x3333);
  r = (r & 0x0F0F) << 4 | (r >> 4 & 0x0F0F);
  r = (r & 0x00FF) << 8 | (r >> 8 & 0x00FF);
  return r >> (16 - Length);
}

// The symbol of the distance of this base and extra bits.
constexpr uint32_t DistanceSymbolOf(uint32_t Base, uint32_t Extra) {
  return Extra == 0 ? Base - 1 : 2 * Extra + 2 + ((Base - 1) >> Extra & 1);
}

// What a literal/length entry takes of a distance code, by its distances
// table's root entry: the bits of the entry that holds it (kHoldsDistance
// and the symbol) and the code's bits (in the low five); more bits than
// any entry has where no code may be held there.
constexpr uint32_t HeldDistance(uint32_t D) {
  if (!(D & kBase)) return 0x1F;
  return kHoldsDistance | DistanceSymbolOf(ValueOf(D), ExtraBits(D)) << 25 | CodeBits(D);
}

// The entry of a length's code (its single entry E, whose code and extra
// bits follow Before bits of the entry's), resolved where it fits in the
// root: its extra bits read from Rest (the bits after its code), then the
// code of its distance, where the bits after the extra bits hold it whole
// (Held: the HeldDistance of the distances' root entries). Lead: what goes
// before it (a literal). 0 where the length's extra bits do not fit.
constexpr uint32_t ResolvedLength(uint32_t E, uint32_t Before, uint32_t Rest, uint32_t Lead, const uint32_t* Held) {
  const uint32_t extra = LengthExtraBits(E), used = Before + TakenBits(E);
  if (used > kLiteralRoot) return 0;
  const uint32_t length = LiteralLengthEntry(kLength, LengthOf(E) + (Rest & ((1u << extra) - 1)), 0, used) | Lead;
  const uint32_t held = Held[(Rest >> extra) & ((1u << kDistanceRoot) - 1)];
  const uint32_t bits_with = used + TakenBits(held);
  return bits_with > kLiteralRoot ? length : (length & ~0x1Fu) | (held & ~0x1Fu) | bits_with;
}

// The literal/length table's root entries of each code no longer than the
// root (Code: its reversed code, E: its single entry), from Single (the
// root entries of one code each): the most of what each entry's bits hold
// whole, of a literal, two literals, or a length with its extra bits, a
// literal before it and its distance's code after it.
constexpr void CombineRoot(uint32_t Code, int Len, uint32_t E, const uint32_t* Single, const uint32_t* Held,
                           uint32_t* Table) {
  const uint32_t span = 1u << (kLiteralRoot - Len);
  const auto len = static_cast<uint32_t>(Len);
  if (!IsLiteral(E)) {
    for (uint32_t k = 0; k < span; ++k) {
      const uint32_t resolved = KindOf(E) == kLength ? ResolvedLength(E, 0, k, 0, Held) : 0;
      Table[Code | k << len] = resolved ? resolved : E;
    }
    return;
  }
  // A literal, and the code its bits after it hold, by the single entry of
  // their index: where it takes no more of them than there are.
  for (uint32_t k = 0; k < span; ++k) {
    const uint32_t second = Single[k], second_bits = TakenBits(second);
    uint32_t e = E;
    if (len + second_bits <= kLiteralRoot) {
      if (IsLiteral(second))
        e = kLiteral | kSecondLiteral | uint32_t{FirstLiteral(second)} << 16 | uint32_t{FirstLiteral(E)} << 8 |
            (len + second_bits);
      else if (KindOf(second) == kLength)
        e = ResolvedLength(second, len, k >> (second_bits - LengthExtraBits(second)),
                           kLeadingLiteral | uint32_t{FirstLiteral(E)} << 8, Held);
    }
    Table[Code | k << len] = e ? e : E;
  }
}

// Builds the table; see BuildTable. The literal/length table's root
// entries of one code each are built first in Single, then combined into
// Table.
constexpr bool Build(const uint8_t* Lengths, int N, TAlphabet A, uint32_t* Table, int Capacity,
                     const uint32_t* Distances = nullptr) {
  int count[kLongestCode + 1] = {};
  int longest = 0;
  for (int i = 0; i < N; ++i) {
    ++count[Lengths[i]];
    if (Lengths[i] > longest) longest = Lengths[i];
  }
  count[0] = 0;
  // The codes each length leaves free: none may be wanting (over-
  // subscribed), and none may be left but where zlib allows it.
  int left = 1;
  for (int len = 1; len <= kLongestCode; ++len) {
    left = 2 * left - count[len];
    if (left < 0) return false;
  }
  if (left > 0 && longest > 0 && (A == TAlphabet::CodeLengths || longest != 1)) return false;

  const int root = RootOf(A);
  const bool combine = A == TAlphabet::LiteralLength;
  uint32_t single[1 << kLiteralRoot];
  uint32_t* const roots = combine ? single : Table;
  // Entries no code reaches (of an incomplete code) say no code.
  if (left > 0) {
    const uint32_t none = A == TAlphabet::CodeLengths && longest == 0 ? CodeEntry(kBase, 0, 0, 1) : NoCode(A, 1);
    for (int i = 0; i < 1 << root; ++i) Table[i] = roots[i] = none;
  }
  if (longest == 0) return true;

  // The first code of each length (3.2.2).
  uint32_t first[kLongestCode + 1] = {};
  for (int len = 1, code = 0; len <= kLongestCode; ++len) {
    code = (code + count[len - 1]) << 1;
    first[len] = static_cast<uint32_t>(code);
  }
  uint32_t next[kLongestCode + 1] = {};
  // The codes longer than the root, grouped by their first root bits: each
  // group's sub-table is as deep as its longest code, and lies at `at` in
  // the table.
  uint8_t depth[1 << kLiteralRoot];
  uint16_t sub_at[1 << kLiteralRoot];
  if (longest > root) {
    for (int i = 0; i < 1 << root; ++i) depth[i] = 0;
    uint16_t groups[288] = {};
    int group_count = 0;
    for (int len = 0; len <= kLongestCode; ++len) next[len] = first[len];
    for (int sym = 0; sym < N; ++sym) {
      const int len = Lengths[sym];
      if (len <= root) continue;
      const uint32_t at = Reversed(next[len]++, len) & ((1u << root) - 1);
      if (!depth[at]) groups[group_count++] = static_cast<uint16_t>(at);
      if (len - root > depth[at]) depth[at] = static_cast<uint8_t>(len - root);
    }
    int used = 1 << root;
    for (int g = 0; g < group_count; ++g) {
      const uint16_t at = groups[g];
      if (used + (1 << depth[at]) > Capacity) return false;
      Table[at] = roots[at] = SubTableEntry(A, static_cast<uint32_t>(used), depth[at], static_cast<uint32_t>(root));
      sub_at[at] = static_cast<uint16_t>(used);
      used += 1 << depth[at];
    }
  }
  // Each code fills every entry whose index begins with its bits.
  for (int len = 0; len <= kLongestCode; ++len) next[len] = first[len];
  for (int sym = 0; sym < N; ++sym) {
    const int len = Lengths[sym];
    if (!len) continue;
    const uint32_t code = Reversed(next[len]++, len);
    const uint32_t e = SymbolEntry(A, sym, static_cast<uint32_t>(len));
    if (len <= root) {
      for (uint32_t i = code; i < 1u << root; i += 1u << len) roots[i] = e;
    } else {
      const uint32_t at = code & ((1u << root) - 1);
      for (uint32_t i = code >> root; i < 1u << depth[at]; i += 1u << (len - root)) Table[sub_at[at] + i] = e;
    }
  }
  if (!combine) return true;
  uint32_t held[1 << kDistanceRoot] = {};
  for (int i = 0; i < 1 << kDistanceRoot; ++i) held[i] = HeldDistance(Distances[i]);
  for (int sym = 0; sym < N; ++sym) {
    const int len = Lengths[sym];
    if (!len || len > root) continue;
    const uint32_t code = Reversed(first[len]++, len);
    CombineRoot(code, len, single[code], single, held, Table);
  }
  return true;
}

// 3.2.6: literals 0-143 of 8 bits, 144-255 of 9, 256-279 of 7, 280-287 of
// 8; the distances all of 5 bits, 30 and 31 among them.
constexpr std::array<uint8_t, 288> FixedLengths() {
  std::array<uint8_t, 288> lengths{};
  for (int i = 0; i < 288; ++i) lengths[static_cast<size_t>(i)] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return lengths;
}
constexpr std::array<uint8_t, 288> kFixedLengths = FixedLengths();

constexpr std::array<uint32_t, 1 << kDistanceRoot> FixedDistances() {
  uint8_t lengths[32] = {};
  for (uint8_t& l : lengths) l = 5;
  std::array<uint32_t, 1 << kDistanceRoot> t{};
  Build(lengths, 32, TAlphabet::Distance, t.data(), static_cast<int>(t.size()));
  return t;
}
constexpr std::array<uint32_t, 1 << kDistanceRoot> kFixedDistances = FixedDistances();
constexpr std::array<uint32_t, 1 << kLiteralRoot> FixedLiterals() {
  std::array<uint32_t, 1 << kLiteralRoot> t{};
  Build(kFixedLengths.data(), 288, TAlphabet::LiteralLength, t.data(), static_cast<int>(t.size()),
        kFixedDistances.data());
  return t;
}
constexpr std::array<uint32_t, 1 << kLiteralRoot> kFixedLiterals = FixedLiterals();

}  // namespace

const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

bool BuildTable(const uint8_t* Lengths, int N, TAlphabet Alphabet, uint32_t* Table, int Capacity,
                const uint32_t* Distances) {
  return Build(Lengths, N, Alphabet, Table, Capacity, Distances);
}

const uint32_t* FixedLiteralTable() { return kFixedLiterals.data(); }
const uint32_t* FixedDistanceTable() { return kFixedDistances.data(); }
const uint8_t* FixedLiteralLengths() { return kFixedLengths.data(); }

}  // namespace deflate_codes
