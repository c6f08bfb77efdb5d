#include "imaging/io/DeflateDecoder.h"

#include <algorithm>
#include <cstring>

#include "imaging/io/DeflateCodes.h"
#include "platform/ZeroedBlock.h"
#include "rtl/ByteOrder.h"

using namespace deflate_codes;

namespace {

// The farthest a distance reaches back, and so the output the decoder keeps.
constexpr uint64_t kWindow = 32768;
// The fast loop runs while this much input is left (two words read, at
// most seven bytes of each taken) and this much room: the longest match,
// and a word of the copy's overrun.
constexpr int64_t kFastInput = 16;
constexpr int64_t kFastRoom = 258 + 16;
constexpr uint32_t Mask(uint32_t Bits) { return (1u << Bits) - 1; }

enum class TMode : uint8_t {
  BlockHeader,
  StoredLengths,  // a stored block's length and its complement
  Stored,         // its bytes
  TableSizes,     // a dynamic block's counts of codes
  CodeLengthCode,
  CodeLengths,
  Codes,  // the block's literals, lengths and distances
  Done,
  Failed,
};

// What a step of the decoding came to.
enum class TStep : uint8_t {
  Next,  // on to the step its mode says
  Stop,  // the input ran out, or the room: the call returns
};

}  // namespace

struct TDeflateDecoder::TState {
  // The output, the byte made at position P (counted from the data's start)
  // at history[P % kWindow]: brought up to date at the end of each call.
  uint8_t history[kWindow];
  uint32_t literals[kLiteralEntries];
  uint32_t distances[kDistanceEntries];
  uint32_t code_lengths[kCodeLengthEntries];
  // A dynamic block's code lengths as they are read: literal/length codes,
  // then distance codes (a repeat may run from the one into the other).
  uint8_t lengths[286 + 30];
  uint8_t code_length_lengths[19];

  // The block's tables: its own, or the fixed ones; and its literal/length
  // code lengths.
  const uint32_t* literal_table = nullptr;
  const uint32_t* distance_table = nullptr;
  const uint8_t* literal_lengths = nullptr;

  // Input taken in and not used yet: its first bit in bit 0, nothing above
  // `held` bits (but within the fast loop).
  uint64_t bits = 0;
  unsigned held = 0;

  // Bytes made before the current call.
  uint64_t total = 0;
  TMode mode = TMode::BlockHeader;
  bool last = false;
  // A dynamic block's counts, and how many of the lengths are read.
  int literal_codes = 0, distance_codes = 0, length_codes = 0, have = 0;
  // The stored block's bytes to come.
  uint32_t stored_left = 0;
  // A match the room cut: its bytes still to make, and its distance.
  uint32_t copy_left = 0, copy_distance = 0;

  static void* operator new(size_t Size) { return AllocateWorkBlock(Size); }
  static void operator delete(void* Block, size_t Size) noexcept {
    ReleaseWorkBlock(static_cast<uint8_t*>(Block), Size);
  }
};

namespace {

using TState = TDeflateDecoder::TState;

// One call's input and room. The room begins at `room`, the output made
// in it so far ends at `out`.
struct TCall {
  const uint8_t* in;
  const uint8_t* in_end;
  uint8_t* room;
  uint8_t* out;
  uint8_t* out_end;
};

// ---- bits, in the careful steps: a byte of input taken in at a time, as
// far as a step needs it.

// Takes in one more byte of input; false where there is none.
bool Pull(TState& S, TCall& C) {
  if (C.in == C.in_end) return false;
  S.bits |= uint64_t{*C.in++} << S.held;
  S.held += 8;
  return true;
}

// Holds at least N bits (N at most 56); false where the input ends first.
bool Hold(TState& S, TCall& C, unsigned N) {
  while (S.held < N)
    if (!Pull(S, C)) return false;
  return true;
}


// N of the held bits (N at most 32) from bit At on.
uint32_t Peek(const TState& S, unsigned At, unsigned N) {
  return static_cast<uint32_t>(S.bits >> At & ((uint64_t{1} << N) - 1));
}

void Drop(TState& S, unsigned N) {
  S.bits >>= N;
  S.held -= N;
}


// The entry of the distance or code-length code at bit At of the input, of
// table T (Root bits); false where the input ends before the code's last
// bit. The bits not yet held read as zeros, so that an entry whose code is
// no longer than the bits held is the code's whatever follows.
bool Code(TState& S, TCall& C, const uint32_t* T, unsigned Root, unsigned At, uint32_t& E) {
  for (;;) {
    E = T[Peek(S, At, Root)];
    if (IsSubTable(E)) E = T[ValueOf(E) + Peek(S, At + Root, ExtraBits(E))];
    if (At + CodeBits(E) <= S.held) return true;
    if (!Pull(S, C)) return false;
  }
}

// The same for the literal/length code at the input's first bit. An entry
// of more than one code holds first a literal: the bits of its code alone
// must be held.
bool LiteralLengthCode(TState& S, TCall& C, uint32_t& E) {
  for (;;) {
    E = S.literal_table[Peek(S, 0, kLiteralRoot)];
    if (IsLiteralSubTable(E))
      E = S.literal_table[LiteralSubTableAt(E) + Peek(S, kLiteralRoot, LiteralSubTableBits(E))];
    const uint32_t bits =
        StartsWithLiteral(E) ? S.literal_lengths[FirstLiteral(E)] : TakenBits(E) - LengthExtraBits(E);
    if (bits <= S.held) return true;
    if (!Pull(S, C)) return false;
  }
}

TStep Fail(TState& S) {
  S.mode = TMode::Failed;
  return TStep::Next;
}

// ---- blocks

TStep BlockHeader(TState& S, TCall& C) {
  if (!Hold(S, C, 3)) return TStep::Stop;
  S.last = S.bits & 1;
  const uint32_t type = Peek(S, 1, 2);
  Drop(S, 3);
  switch (type) {
    case 0: S.mode = TMode::StoredLengths; break;
    case 1:
      S.literal_table = FixedLiteralTable();
      S.distance_table = FixedDistanceTable();
      S.literal_lengths = FixedLiteralLengths();
      S.mode = TMode::Codes;
      break;
    case 2: S.mode = TMode::TableSizes; break;
    default: return Fail(S);
  }
  return TStep::Next;
}

void BlockEnd(TState& S) { S.mode = S.last ? TMode::Done : TMode::BlockHeader; }

// A stored block begins at a byte: its length, then the length's
// complement.
TStep StoredLengths(TState& S, TCall& C) {
  Drop(S, S.held % 8);
  if (!Hold(S, C, 32)) return TStep::Stop;
  const uint32_t length = Peek(S, 0, 16), complement = Peek(S, 16, 16);
  if (length != (~complement & 0xFFFF)) return Fail(S);
  Drop(S, 32);
  S.stored_left = length;
  S.mode = TMode::Stored;
  return TStep::Next;
}

// The stored bytes, those held first (whole bytes: the block began at a
// byte), as far as the input and the room go.
TStep Stored(TState& S, TCall& C) {
  while (S.stored_left > 0 && S.held >= 8 && C.out < C.out_end) {
    *C.out++ = static_cast<uint8_t>(S.bits);
    Drop(S, 8);
    --S.stored_left;
  }
  const int64_t n = std::min({int64_t{S.stored_left}, C.in_end - C.in, C.out_end - C.out});
  if (n > 0) {
    std::memcpy(C.out, C.in, static_cast<size_t>(n));
    C.out += n;
    C.in += n;
    S.stored_left -= static_cast<uint32_t>(n);
  }
  if (S.stored_left > 0) return TStep::Stop;
  BlockEnd(S);
  return TStep::Next;
}

// A dynamic block's counts: of literal/length codes (257-286; 287 and 288
// are refused, as zlib refuses them), distance codes (1-30) and code-length
// codes (4-19).
TStep TableSizes(TState& S, TCall& C) {
  if (!Hold(S, C, 14)) return TStep::Stop;
  S.literal_codes = 257 + static_cast<int>(Peek(S, 0, 5));
  S.distance_codes = 1 + static_cast<int>(Peek(S, 5, 5));
  S.length_codes = 4 + static_cast<int>(Peek(S, 10, 4));
  if (S.literal_codes > 286 || S.distance_codes > 30) return Fail(S);
  Drop(S, 14);
  S.have = 0;
  S.mode = TMode::CodeLengthCode;
  return TStep::Next;
}

TStep CodeLengthCode(TState& S, TCall& C) {
  for (; S.have < S.length_codes; ++S.have) {
    if (!Hold(S, C, 3)) return TStep::Stop;
    S.code_length_lengths[kCodeLengthOrder[S.have]] = static_cast<uint8_t>(Peek(S, 0, 3));
    Drop(S, 3);
  }
  for (int i = S.length_codes; i < 19; ++i) S.code_length_lengths[kCodeLengthOrder[i]] = 0;
  if (!BuildTable(S.code_length_lengths, 19, TAlphabet::CodeLengths, S.code_lengths, kCodeLengthEntries))
    return Fail(S);
  S.have = 0;
  S.mode = TMode::CodeLengths;
  return TStep::Next;
}

// The code lengths, each a length (0-15) or a repeat: 16 the length before
// 3-6 times, 17 zero 3-10 times, 18 zero 11-138 times. Then the block's
// codes, which must hold an end-of-block code.
TStep CodeLengths(TState& S, TCall& C) {
  const int count = S.literal_codes + S.distance_codes;
  while (S.have < count) {
    uint32_t e = 0;
    if (!Code(S, C, S.code_lengths, kCodeLengthRoot, 0, e)) return TStep::Stop;
    const uint32_t symbol = ValueOf(e), bits = CodeBits(e);
    if (symbol < 16) {
      Drop(S, bits);
      S.lengths[S.have++] = static_cast<uint8_t>(symbol);
      continue;
    }
    const unsigned extra = symbol == 16 ? 2 : symbol == 17 ? 3 : 7;
    if (!Hold(S, C, bits + extra)) return TStep::Stop;
    if (symbol == 16 && S.have == 0) return Fail(S);
    const int times = static_cast<int>((symbol == 18 ? 11 : 3) + Peek(S, bits, extra));
    if (S.have + times > count) return Fail(S);
    const uint8_t value = symbol == 16 ? S.lengths[S.have - 1] : 0;
    Drop(S, bits + extra);
    std::memset(S.lengths + S.have, value, static_cast<size_t>(times));
    S.have += times;
  }
  if (S.lengths[256] == 0) return Fail(S);
  if (!BuildTable(S.lengths + S.literal_codes, S.distance_codes, TAlphabet::Distance, S.distances, kDistanceEntries) ||
      !BuildTable(S.lengths, S.literal_codes, TAlphabet::LiteralLength, S.literals, kLiteralEntries, S.distances))
    return Fail(S);
  S.literal_table = S.literals;
  S.distance_table = S.distances;
  S.literal_lengths = S.lengths;
  S.mode = TMode::Codes;
  return TStep::Next;
}

// ---- copies

// Len bytes from From, 16 at a time, to Out at least 16 bytes after it or
// anywhere before it: as much as 15 bytes past Out + Len written (the
// room's slack), and read past From + Len.
inline void CopyWords(uint8_t* Out, const uint8_t* From, uint32_t Len) {
  uint8_t* const end = Out + Len;
  do {
    std::memcpy(Out, From, 16);
    Out += 16;
    From += 16;
  } while (Out < end);
}

// Len bytes from Distance back, all of them in the room before Out: word
// by word, as much as 15 bytes past Out + Len written (the room's slack).
inline void CopyMatch(uint8_t* Out, uint32_t Distance, uint32_t Len) {
  uint8_t* const end = Out + Len;
  const uint8_t* from = Out - Distance;
  if (Distance >= 16) {
    CopyWords(Out, from, Len);
  } else if (Distance >= 8) {
    do {
      std::memcpy(Out, from, 8);
      Out += 8;
      from += 8;
    } while (Out < end);
  } else {
    // A pattern shorter than a word: repeated to 16 bytes, stored at steps
    // of its largest multiple within them.
    uint8_t pattern[16] = {};
    for (uint32_t i = 0; i < 16; ++i) pattern[i] = i < Distance ? from[i] : pattern[i - Distance];
    const uint32_t step = 16 - 16 % Distance;
    do {
      std::memcpy(Out, pattern, 16);
      Out += step;
    } while (Out < end);
  }
}

// A match that reaches back before the room (Made bytes made in it, the
// room at Total in the output): its first bytes from the history, the rest
// (if any) from the room's start on.
[[gnu::noinline]] void CopyFromHistory(const uint8_t* History, uint64_t Total, uint8_t* Out, uint64_t Made,
                                       uint32_t Distance, uint32_t Len) {
  const uint64_t before = Distance - Made;  // the match's bytes before the room
  const auto from_history = static_cast<uint32_t>(std::min<uint64_t>(Len, before));
  const uint64_t at = (Total - before) % kWindow;
  const auto first = static_cast<uint32_t>(std::min<uint64_t>(from_history, kWindow - at));
  std::memcpy(Out, History + at, first);
  std::memcpy(Out + first, History, from_history - first);
  if (Len > from_history) CopyMatch(Out + from_history, Distance, Len - from_history);
}

// A match of Len bytes from Distance back, to Out, Made bytes into a room at
// Total in the output: as much as 15 bytes past Out + Len written.
inline void Copy(const uint8_t* History, uint64_t Total, uint8_t* Out, uint64_t Made, uint32_t Distance,
                 uint32_t Len) {
  if (Distance <= Made) {
    CopyMatch(Out, Distance, Len);
  } else if (const uint64_t at = (Total + Made - Distance) % kWindow;
             Distance - Made >= Len && at + Len + 16 <= kWindow) {
    // From the history alone, in one piece: a word at a time.
    CopyWords(Out, History + at, Len);
  } else {
    CopyFromHistory(History, Total, Out, Made, Distance, Len);
  }
}

// As much of the match the room cut as the room takes now, a byte at a time.
void CopyCarefully(TState& S, TCall& C) {
  const auto n = static_cast<uint32_t>(std::min<int64_t>(S.copy_left, C.out_end - C.out));
  for (uint32_t i = 0; i < n; ++i, ++C.out) {
    const uint64_t made = static_cast<uint64_t>(C.out - C.room);
    *C.out = S.copy_distance <= made ? C.out[-static_cast<int64_t>(S.copy_distance)]
                                     : S.history[(S.total + made - S.copy_distance) % kWindow];
  }
  S.copy_left -= n;
}

// ---- the codes of a block

// The codes decoded while much input and room are left: the input taken a
// word at a time, the output written a word at a time. It stops at the
// block's end (true), or where the input or the room gets short, or before
// a code the careful step is to judge (an invalid code, a distance before
// the data's start), that code not taken. What the loop reads and writes is
// held in locals: a byte stored through `out` could be any memory of the
// state's, as far as the compiler knows.
bool CodesFast(TState& S, TCall& C) {
  uint64_t bits = S.bits;
  unsigned held = S.held;
  const uint8_t* in = C.in;
  uint8_t* out = C.out;
  const uint8_t* const in_end = C.in_end;
  uint8_t* const room = C.room;
  uint8_t* const out_end = C.out_end;
  const uint64_t total = S.total;
  const uint32_t* const lt = S.literal_table;
  const uint32_t* const dt = S.distance_table;
  bool block_end = false;

  // Tops the bits up to 56 or more: the next word of input read whole, and
  // as many of its bytes taken as fit. The bits above `held` are then the
  // input's next ones, which the next refill writes over with themselves.
  const auto refill = [&] {
    bits |= LoadLE64(in) << held;
    in += (63 - held) >> 3;
    held |= 56;
  };
  const auto literal_entry = [&] {
    uint32_t e = lt[bits & Mask(kLiteralRoot)];
    if (IsLiteralSubTable(e))
      e = lt[LiteralSubTableAt(e) + (bits >> kLiteralRoot & Mask(LiteralSubTableBits(e)))];
    return e;
  };
  const auto take = [&](unsigned N) {
    bits >>= N;
    held -= N;
  };

  // Each turn starts with the next entry looked up and 56 bits or more
  // held. A code's entry is looked up in the bits held before the refill
  // that follows the code before it: the refill's read of the input, whose
  // place turns on the bits that code took, is then no step of the chain
  // from one code to the next.
  refill();
  uint32_t e = literal_entry();
  while (in_end - in >= kFastInput && out_end - out >= kFastRoom) {
    if (IsLiteral(e)) {
      // One or two literals, written as two bytes whatever (the second,
      // where there is none, is written over next); 15 bits at most.
      const auto two = static_cast<uint16_t>(e >> 8);
      std::memcpy(out, &two, 2);
      out += Literals(e);
      take(TakenBits(e));
      e = literal_entry();
      refill();
      continue;
    }
    if (KindOf(e) != kLength) {
      if (KindOf(e) == kEndOfBlock) {
        take(TakenBits(e));
        block_end = true;
      }
      break;
    }
    // A length, a literal before it where the entry holds one, and its
    // distance. The literal is written whatever (where there is none, the
    // match writes over it).
    *out = FirstLiteral(e);
    const uint64_t made = static_cast<uint64_t>(out - room) + LeadingLiterals(e);
    if (HoldsDistance(e)) {
      // The length, the distance's code (11 bits at most with what goes
      // before them), the distance's extra bits (13 at most).
      const uint32_t symbol = HeldDistanceSymbol(e), extra = DistanceExtraBitsOf(symbol);
      const uint32_t distance = DistanceBaseOf(symbol) + static_cast<uint32_t>(bits >> TakenBits(e) & Mask(extra));
      if (distance > total + made) break;
      const uint32_t len = LengthOf(e);
      take(TakenBits(e) + extra);
      e = literal_entry();
      refill();
      out = room + made;
      Copy(S.history, total, out, made, distance, len);
      out += len;
      continue;
    }
    // The length (20 bits at most with a literal before it), then its
    // distance (28 at most), read in the bits held before the refill after
    // the length.
    const uint32_t extra = LengthExtraBits(e);
    const uint32_t len = LengthOf(e) + static_cast<uint32_t>(bits >> (TakenBits(e) - extra) & Mask(extra));
    const uint64_t bits_before = bits;
    const unsigned held_before = held;
    const uint8_t* const in_before = in;
    take(TakenBits(e));
    const uint64_t after_length = bits;
    refill();
    uint32_t d = dt[after_length & Mask(kDistanceRoot)];
    if (IsSubTable(d)) d = dt[ValueOf(d) + (after_length >> kDistanceRoot & Mask(ExtraBits(d)))];
    const uint32_t distance = ValueOf(d) + static_cast<uint32_t>(after_length >> CodeBits(d) & Mask(ExtraBits(d)));
    if (!(d & kBase) || distance > total + made) {
      bits = bits_before;
      held = held_before;
      in = in_before;
      break;
    }
    take(TakenBits(d));
    e = literal_entry();
    refill();
    out = room + made;
    Copy(S.history, total, out, made, distance, len);
    out += len;
  }
  S.bits = bits & ((uint64_t{1} << held) - 1);
  S.held = held;
  C.in = in;
  C.out = out;
  return block_end;
}

// Checks a match's distance against the data made, and takes its Bits
// bits: the match is then to copy.
TStep Match(TState& S, const TCall& C, unsigned Bits, uint32_t Len, uint32_t Distance) {
  if (Distance > S.total + static_cast<uint64_t>(C.out - C.room)) return Fail(S);
  Drop(S, Bits);
  S.copy_left = Len;
  S.copy_distance = Distance;
  return TStep::Next;
}

// A match whose entry holds its length and its distance's code: the
// distance's extra bits follow.
TStep HeldMatchCarefully(TState& S, TCall& C, uint32_t E) {
  const uint32_t symbol = HeldDistanceSymbol(E), extra = DistanceExtraBitsOf(symbol);
  if (!Hold(S, C, TakenBits(E) + extra)) return TStep::Stop;
  return Match(S, C, TakenBits(E) + extra, LengthOf(E), DistanceBaseOf(symbol) + Peek(S, TakenBits(E), extra));
}

// One code of the block, or as much of a cut match as the room takes, its
// input taken a byte at a time as far as it needs: a code the input cuts
// is left whole for the next call, a literal waits for room.
TStep CodeCarefully(TState& S, TCall& C) {
  if (S.copy_left > 0) {
    CopyCarefully(S, C);
    return S.copy_left > 0 ? TStep::Stop : TStep::Next;
  }
  uint32_t e = 0;
  if (!LiteralLengthCode(S, C, e)) return TStep::Stop;
  if (StartsWithLiteral(e)) {
    if (C.out == C.out_end) return TStep::Stop;
    *C.out++ = FirstLiteral(e);
    Drop(S, S.literal_lengths[FirstLiteral(e)]);
    return TStep::Next;
  }
  if (KindOf(e) == kEndOfBlock) {
    Drop(S, TakenBits(e));
    BlockEnd(S);
    return TStep::Next;
  }
  if (KindOf(e) != kLength) return Fail(S);
  if (HoldsDistance(e)) return HeldMatchCarefully(S, C, e);
  const uint32_t extra = LengthExtraBits(e);
  unsigned at = TakenBits(e) - extra;
  if (!Hold(S, C, at + extra)) return TStep::Stop;
  const uint32_t len = LengthOf(e) + Peek(S, at, extra);
  at += extra;
  uint32_t d = 0;
  if (!Code(S, C, S.distance_table, kDistanceRoot, at, d)) return TStep::Stop;
  if (d & kInvalid) return Fail(S);
  at += CodeBits(d);
  if (!Hold(S, C, at + ExtraBits(d))) return TStep::Stop;
  const uint32_t distance = ValueOf(d) + Peek(S, at, ExtraBits(d));
  return Match(S, C, at + ExtraBits(d), len, distance);
}

TStep Codes(TState& S, TCall& C) {
  while (S.mode == TMode::Codes) {
    if (S.copy_left == 0 && C.in_end - C.in >= kFastInput && C.out_end - C.out >= kFastRoom && CodesFast(S, C)) {
      BlockEnd(S);
      break;
    }
    if (CodeCarefully(S, C) == TStep::Stop) return TStep::Stop;
  }
  return TStep::Next;
}

TStep Step(TState& S, TCall& C) {
  switch (S.mode) {
    case TMode::BlockHeader: return BlockHeader(S, C);
    case TMode::StoredLengths: return StoredLengths(S, C);
    case TMode::Stored: return Stored(S, C);
    case TMode::TableSizes: return TableSizes(S, C);
    case TMode::CodeLengthCode: return CodeLengthCode(S, C);
    case TMode::CodeLengths: return CodeLengths(S, C);
    case TMode::Codes: return Codes(S, C);
    case TMode::Done:
    case TMode::Failed: break;
  }
  return TStep::Stop;
}

// N bytes from From to To, which do not overlap, 16 at a time. (The C
// library's copy of these 32 KB, by the processor's string move, took
// a tenth of the whole inflating of a photograph, six times this loop.)
void CopyBytes(uint8_t* To, const uint8_t* From, uint64_t N) {
  uint64_t i = 0;
  for (; i + 16 <= N; i += 16) std::memcpy(To + i, From + i, 16);
  for (; i < N; ++i) To[i] = From[i];
}

// The call's output kept as the history: its last 32 KB.
void Remember(TState& S, const uint8_t* Room, uint64_t Made) {
  if (Made == 0) return;
  const uint64_t n = std::min(Made, kWindow);
  const uint8_t* from = Room + (Made - n);
  const uint64_t at = (S.total + Made - n) % kWindow;
  const uint64_t first = std::min(n, kWindow - at);
  CopyBytes(S.history + at, from, first);
  CopyBytes(S.history, from + first, n - first);
}

}  // namespace

TDeflateDecoder::TDeflateDecoder() : s_(new TState) {}

TDeflateDecoder::~TDeflateDecoder() = default;

void TDeflateDecoder::Restart() {
  TState& s = *s_;
  s.literal_table = s.distance_table = nullptr;
  s.literal_lengths = nullptr;
  s.bits = 0;
  s.held = 0;
  s.total = 0;
  s.mode = TMode::BlockHeader;
  s.last = false;
  s.literal_codes = s.distance_codes = s.length_codes = s.have = 0;
  s.stored_left = s.copy_left = s.copy_distance = 0;
}

TDeflateDecoder::TStatus TDeflateDecoder::Decode(const uint8_t*& In, int64_t& InLeft, uint8_t*& Out,
                                                 int64_t& OutLeft) {
  TState& s = *s_;
  TCall c{In, In + InLeft, Out, Out, Out + OutLeft};
  while (s.mode != TMode::Done && s.mode != TMode::Failed && Step(s, c) == TStep::Next) {
  }
  const auto made = static_cast<uint64_t>(c.out - c.room);
  Remember(s, c.room, made);
  s.total += made;
  if (s.mode == TMode::Done) Drop(s, s.held % 8);
  // The whole bytes taken in and not used go back, where they were taken
  // in this call: those of a code the input cuts stay.
  if (s.mode == TMode::Done || c.out == c.out_end) {
    const auto back = std::min<int64_t>(s.held / 8, c.in - In);
    c.in -= back;
    s.held -= static_cast<unsigned>(8 * back);
    s.bits &= (uint64_t{1} << s.held) - 1;
  }
  InLeft -= c.in - In;
  In = c.in;
  OutLeft -= c.out - Out;
  Out = c.out;
  if (s.mode == TMode::Failed) return TStatus::Corrupt;
  return s.mode == TMode::Done ? TStatus::End : TStatus::More;
}

int64_t TDeflateDecoder::TakeFollowing(const uint8_t*& In, int64_t& InLeft, uint8_t* Into, int64_t N) {
  TState& s = *s_;
  int64_t n = 0;
  for (; n < N && s.held >= 8; ++n) {
    Into[n] = static_cast<uint8_t>(s.bits);
    Drop(s, 8);
  }
  const int64_t k = std::min(N - n, InLeft);
  if (k > 0) std::memcpy(Into + n, In, static_cast<size_t>(k));
  In += k;
  InLeft -= k;
  return n + k;
}

uint64_t TDeflateDecoder::TotalOut() const { return s_->total; }
