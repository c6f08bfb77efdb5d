#pragma once
// Deflate's prefix codes (RFC 1951, 3.2.2 and 3.2.5) as decoding tables:
// the next bits of input, the first one read in the lowest bit, index a
// table of 2^Root entries; a code longer than Root bits goes on into a
// sub-table, which its root entry points at, indexed by the bits after the
// first Root.
//
// The literal/length table's root entries decode what its Root bits hold
// whole: a literal, two literals, or a length with its extra bits, a
// literal before it and the code of its distance after it, each where it
// fits. A decoder then takes a literal and the match after it in one step,
// with one look-up, and the choice between a literal and a match, which the
// data make at random, comes up fewer times.

#include <cstdint>

namespace deflate_codes {

// ---- the literal/length table's entries, in 32 bits
// Literals (bit 31 set):
//   bit 30       a second literal
//   bits 16-23   the second literal
//   bits 8-15    the first literal
//   bits 0-4     the bits of both codes (of the first alone where one)
// Any other entry:
//   bit 30       a literal before the length
//   bits 25-29   the distance's symbol, where the entry holds its code
//   bits 25-27   the length's extra bits still to read, where it does not
//                (none where the entry holds them, as it does where a
//                literal goes before the length)
//   bits 16-24   the length, or its base where extra bits are to read; a
//                sub-table's offset in the table (bits 16-27)
//   bits 8-15    the literal before the length; a sub-table's index bits
//   bits 6-7     the kind: a length, the end of the block, a sub-table, no code
//   bit 5        the entry holds the distance's code
//   bits 0-4     the bits the entry takes: the literal's code, the length's
//                code and extra bits, the distance's code; a sub-table
//                pointer: Root
constexpr uint32_t kLiteral = 0x80000000u;
constexpr uint32_t kSecondLiteral = 0x40000000u;
constexpr uint32_t kLeadingLiteral = 0x40000000u;
constexpr uint32_t kHoldsDistance = 0x20;
enum TLiteralLengthKind : uint32_t { kLength = 0, kEndOfBlock = 1, kLiteralSubTable = 2, kNoLiteralLength = 3 };

constexpr uint32_t TakenBits(uint32_t E) { return E & 0x1F; }
constexpr bool IsLiteral(uint32_t E) { return (E & kLiteral) != 0; }
// A literal entry's literals (1 or 2); its first, and the one before a
// length.
constexpr uint32_t Literals(uint32_t E) { return 1 + (E >> 30 & 1); }
constexpr uint8_t FirstLiteral(uint32_t E) { return static_cast<uint8_t>(E >> 8); }
// Another entry's kind, its literal before the length (0 or 1), the length
// and its extra bits, the distance's symbol.
constexpr uint32_t KindOf(uint32_t E) { return E >> 6 & 3; }
constexpr uint32_t LeadingLiterals(uint32_t E) { return E >> 30 & 1; }
constexpr bool StartsWithLiteral(uint32_t E) { return (E & (kLiteral | kLeadingLiteral)) != 0; }
constexpr uint32_t LengthOf(uint32_t E) { return E >> 16 & 0x1FF; }
constexpr bool HoldsDistance(uint32_t E) { return (E & kHoldsDistance) != 0; }
constexpr uint32_t LengthExtraBits(uint32_t E) { return HoldsDistance(E) ? 0 : E >> 25 & 7; }
constexpr uint32_t HeldDistanceSymbol(uint32_t E) { return E >> 25 & 0x1F; }
constexpr bool IsLiteralSubTable(uint32_t E) { return (E & (kLiteral | 3u << 6)) == uint32_t{kLiteralSubTable} << 6; }
constexpr uint32_t LiteralSubTableAt(uint32_t E) { return E >> 16 & 0xFFF; }
constexpr uint32_t LiteralSubTableBits(uint32_t E) { return E >> 8 & 0xFF; }

// A distance symbol's extra bits and base (RFC 1951, 3.2.5): symbols 0-3
// are the distances 1-4; from 4 on, each two symbols double the span.
constexpr uint32_t DistanceExtraBitsOf(uint32_t Sym) { return Sym < 4 ? 0 : (Sym >> 1) - 1; }
constexpr uint32_t DistanceBaseOf(uint32_t Sym) {
  return Sym < 4 ? Sym + 1 : ((2 | (Sym & 1)) << DistanceExtraBitsOf(Sym)) + 1;
}

// ---- the distance and code-length tables' entries, in 32 bits
//   bits 16-30   the value: a distance's base, a code-length symbol, a
//                sub-table's offset in the table
//   bits 12-15   the kind
//   bits 8-11    the extra bits after the code (of a distance), or a
//                sub-table's index bits
//   bits 0-4     the bits of the code and its extra bits (a sub-table
//                pointer: Root)
constexpr uint32_t kBase = 0x1000;  // a distance, a code-length symbol
constexpr uint32_t kSubTable = 0x4000;
constexpr uint32_t kInvalid = 0x8000;  // a code the data may not use

constexpr uint32_t ValueOf(uint32_t E) { return E >> 16 & 0x7FFF; }
constexpr uint32_t ExtraBits(uint32_t E) { return E >> 8 & 0xF; }
constexpr bool IsSubTable(uint32_t E) { return (E & kSubTable) != 0; }
// The bits of the code alone.
constexpr uint32_t CodeBits(uint32_t E) { return TakenBits(E) - ExtraBits(E); }

// The three alphabets: the code lengths of a dynamic block's codes (0-18),
// literals and lengths (0-287), distances (0-31).
enum class TAlphabet : uint8_t { CodeLengths, LiteralLength, Distance };

// Root bits of each alphabet's table, and the most entries a table of a
// code zlib accepts can take (its sub-tables included): a complete code's
// sub-table of 2^k entries holds at least k + 1 codes, so with sub-tables
// of 16 entries (five codes each at the least) 288 codes fill 2048 + 916
// entries, and 32 distances in sub-tables of 128 fill 256 + 512.
constexpr int kCodeLengthRoot = 7, kLiteralRoot = 11, kDistanceRoot = 8;
constexpr int kCodeLengthEntries = 1 << kCodeLengthRoot;
constexpr int kLiteralEntries = (1 << kLiteralRoot) + 1024;
constexpr int kDistanceEntries = (1 << kDistanceRoot) + 512;

// Builds Table (Capacity entries) for the code whose lengths are
// Lengths[0 .. N): false where zlib refuses the code, as over-subscribed,
// or as incomplete where it is not a single code of one bit. A code of no
// codes at all is taken: its table gives no code, in one bit, for literals,
// lengths and distances, and for code lengths (where zlib reads it so) a
// length of 0 in one bit. The literal/length table's entries hold the codes
// of Distances (the block's distance table, built before it).
bool BuildTable(const uint8_t* Lengths, int N, TAlphabet Alphabet, uint32_t* Table, int Capacity,
                const uint32_t* Distances = nullptr);

// The fixed block's tables (3.2.6), built once, and its literal/length
// code lengths.
const uint32_t* FixedLiteralTable();
const uint32_t* FixedDistanceTable();
const uint8_t* FixedLiteralLengths();

// The order in which a dynamic block gives its code-length code's lengths.
extern const uint8_t kCodeLengthOrder[19];

}  // namespace deflate_codes
