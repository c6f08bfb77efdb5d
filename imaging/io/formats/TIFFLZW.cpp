#include "imaging/io/formats/TIFFLZW.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

constexpr int32_t kClearCode = 256;
constexpr int32_t kEndCode = 257;
constexpr int32_t kFirstFree = 258;
// Codes 0 .. 4096: the table may fill up to one entry past what 12 bits can
// name, as older writers let it, before a clear must come.
constexpr int32_t kTableSize = 4097;
// Where the decoder's output starts in its window, after the bytes 0 to 255.
constexpr int64_t kWindowStart = 256;

constexpr int32_t kHashSize = 5003;
// Doublings of the hash size up to 65,536, as the classic compress program
// counts them: the hash shift 8 - 4.
constexpr int32_t kHashShift = 4;
// The table is cleared once the next free code passes this, so that the
// width never exceeds 12 bits.
constexpr int32_t kMaxUsableCode = 4093;
// Bytes gathered before they go to the stream.
constexpr int32_t kBlockLimit = 253;

}  // namespace

// The decoder keeps its output since the last clear code in one window, and
// each table entry says where its string already lies there: a new entry is
// the previous code's string and the first byte of the one that follows it,
// and those lie side by side, so the entry is the previous string's place
// one byte longer. A code's string is then copied from its place, 16 bytes
// at a time, rather than written backwards one prefix code (one dependent
// load) per byte. The window's first 256 bytes hold the bytes 0 to 255, the
// strings of the single-byte codes, so that every code is copied alike.
// Rows are handed out as parts of the window; the output before both the
// last clear code and the current row is dropped when room runs short.
struct TTIFFLZWDecodeState {
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t bit_pos = 0;
  int32_t width = 9;
  int32_t prev = -1;
  int32_t next = kFirstFree;
  bool ended = false;
  bool failed = false;
  // Where the strings since the last clear code begin, the row the last
  // call returned and its length, where the previous code's string was
  // written, and the end of the output: places in the window.
  int64_t clear_at = kWindowStart;
  int64_t row_at = kWindowStart;
  int64_t row_length = 0;
  int64_t prev_at = kWindowStart;
  int64_t end = kWindowStart;
  int64_t decoded = 0;  // of the last row returned
  std::vector<uint8_t> window;
  // Each code's string: its place in the window and its length; and a
  // spare entry past the table's end, where the entry that overflows it
  // goes before the decoder gives up.
  uint32_t at[kTableSize + 1]{};
  uint16_t length[kTableSize + 1]{};

  TTIFFLZWDecodeState() {
    for (int32_t i = 0; i < 256; ++i) {
      at[i] = static_cast<uint32_t>(i);
      length[i] = 1;
    }
  }
};

namespace {

// A string is copied 16 bytes at a time, reading and writing up to 15
// bytes beyond it. Beyond a row's end the window has room for the longest
// string (shorter than the table) starting at the row's last byte, and for
// that overrun.
constexpr int64_t kCopyChunk = 16;
constexpr int64_t kRowSpill = kTableSize + kCopyChunk;

// Copies N > 0 bytes from Src to Dst, the source wholly before the
// destination: each chunk is read whole before it is written, and the bytes
// of a chunk that run past the source's end, which the chunks before may
// have overwritten, are bytes nobody asked for.
inline void CopyString(uint8_t* Dst, const uint8_t* Src, int64_t N) {
  do {
    uint8_t chunk[kCopyChunk];
    std::memcpy(chunk, Src, kCopyChunk);
    std::memcpy(Dst, chunk, kCopyChunk);
    Src += kCopyChunk;
    Dst += kCopyChunk;
    N -= kCopyChunk;
  } while (N > 0);
}

// Starts the row of L bytes after the last one, with room in the window for
// it and for the longest string and copy beyond it. The output before the
// last clear code and the row (before the row alone once the codes have
// ended) is no longer needed; it is dropped when room runs short and it is
// at least as long as what is kept, so that no byte is moved twice on
// average; else the window grows by what it holds besides the row.
void StartRow(TTIFFLZWDecodeState& s, int32_t L) {
  s.row_at += s.row_length;
  s.row_length = L;
  if (s.end < s.row_at) s.end = s.row_at;  // rows after the codes ended
  if (s.window.empty()) {
    s.window.resize(static_cast<size_t>(kWindowStart + L + kRowSpill));
    for (int32_t i = 0; i < 256; ++i) s.window[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
  }
  int64_t need = s.row_at + L + kRowSpill;
  if (need <= static_cast<int64_t>(s.window.size())) return;
  const int64_t keep = s.ended ? s.row_at : std::min(s.clear_at, s.row_at);
  const int64_t dropped = keep - kWindowStart, kept = s.end - keep;
  if (dropped > 0 && dropped >= kept) {
    std::memmove(s.window.data() + kWindowStart, s.window.data() + keep, static_cast<size_t>(kept));
    s.clear_at = std::max(s.clear_at - dropped, kWindowStart);
    s.row_at -= dropped;
    s.prev_at = std::max(s.prev_at - dropped, kWindowStart);
    s.end -= dropped;
    need -= dropped;
    // The strings of the codes since the last clear lie after it, which
    // was kept (the table is not used again once the codes ended).
    if (!s.ended)
      for (int32_t code = kFirstFree; code < s.next; ++code) s.at[code] -= static_cast<uint32_t>(dropped);
  }
  if (need > static_cast<int64_t>(s.window.size())) s.window.resize(static_cast<size_t>(need + (need - L)));
}

// Decodes codes into the window until the output reaches RowEnd, the end
// code or the end of the data; false on a coding error: a code not yet
// defined, or an entry past the table's end.
bool DecodeCodes(TTIFFLZWDecodeState& s, int64_t RowEnd) {
  // The loop works on copies of the state's fields, which go back to it on
  // every way out: the bytes it writes could otherwise stand for any of
  // them, and each would be read again after every byte.
  uint32_t* const at = s.at;
  uint16_t* const length = s.length;
  uint8_t* const w = s.window.data();
  const uint8_t* const data = s.data;
  const int64_t size = s.size, bits = s.size * 8;
  // Codes that start before this bit lie in data that holds four bytes
  // from their first: they are read whole, with no check of its end.
  const int64_t whole_before = (s.size - 3) * 8;
  int64_t bit_pos = s.bit_pos, end = s.end, prev_at = s.prev_at, clear_at = s.clear_at;
  int32_t width = s.width, prev = s.prev, next = s.next;
  int32_t prev_length = prev >= 0 ? length[prev] : 0;
  // The next free code at which codes grow one bit wider, one code early
  // as the writers do; at 12 bits, the entry past the table's end.
  int32_t widen_at = width < 12 ? (1 << width) - 1 : kTableSize + 1;
  bool ended = false, ok = true;
  // The next code, or the end code when the data cannot hold one more.
  const auto read_code = [&]() -> int32_t {
    const int64_t byte = bit_pos >> 3;
    uint32_t word;
    if (bit_pos < whole_before) {
      word = LoadBE32(data + byte);
    } else {
      if (bit_pos + width > bits) return kEndCode;
      word = 0;
      for (int64_t k = 0; k < 4; ++k) word = word << 8 | (byte + k < size ? data[byte + k] : 0);
    }
    const auto shift = static_cast<uint32_t>(bit_pos & 7);
    bit_pos += width;
    return static_cast<int32_t>((word << shift) >> (32 - width));
  };
  // The entry after the previous string: that string and the byte written
  // after it, where it lies. False once the table is past its end (the
  // entry went to the spare one beyond it).
  const auto add_entry = [&] {
    at[next] = static_cast<uint32_t>(prev_at);
    length[next] = static_cast<uint16_t>(prev_length + 1);
    if (++next != widen_at) return true;
    if (width == 12) return false;
    ++width;
    widen_at = width < 12 ? (1 << width) - 1 : kTableSize + 1;
    return true;
  };
  // The first code of a table, after clear codes or where the data does
  // not begin with one: a single byte, or the end code.
  const auto start_table = [&](int32_t code) {
    while (code == kClearCode) {
      next = kFirstFree;
      width = 9;
      widen_at = 511;
      code = read_code();
    }
    if (code == kEndCode) {
      ended = true;
      return false;
    }
    if (code >= kClearCode) {
      ok = false;
      return false;
    }
    clear_at = end;
    w[end] = static_cast<uint8_t>(code);
    prev_at = end++;
    prev = code;
    prev_length = 1;
    return true;
  };
  if (prev < 0 && end < RowEnd && !start_table(read_code())) RowEnd = end;
  while (end < RowEnd) {
    const int32_t code = read_code();
    if (code == kClearCode || code == kEndCode) {
      if (!start_table(code)) break;
    } else if (code < next) {
      if (!add_entry()) {
        ok = false;
        break;
      }
      const int32_t n = length[code];
      CopyString(w + end, w + at[code], n);
      prev_at = end;
      end += n;
      prev = code;
      prev_length = n;
    } else {
      // The code being defined: the previous string and its own first
      // byte, which is the byte the copy of that string writes first.
      if (code != next || !add_entry()) {
        ok = false;
        break;
      }
      CopyString(w + end, w + prev_at, prev_length);
      w[end + prev_length] = w[prev_at];
      prev_at = end;
      end += ++prev_length;
      prev = code;
    }
  }
  s.bit_pos = bit_pos;
  s.end = end;
  s.prev_at = prev_at;
  s.clear_at = clear_at;
  s.width = width;
  s.prev = prev;
  s.next = next;
  s.ended = ended;
  return ok;
}

}  // namespace

void TTIFFLZWDecodeStateDeleter::operator()(TTIFFLZWDecodeState* State) const { delete State; }

const uint8_t* TIFFLZWDecode(const uint8_t* Data, int64_t Size, int32_t L,
                             TTIFFLZWDecodeHandle& State) {
  if (!Data) {
    State.reset();
    return nullptr;
  }
  if (L < 0) return nullptr;
  if (!State) {
    State.reset(new TTIFFLZWDecodeState);
    State->data = Data;
    State->size = Size < 0 ? 0 : Size;
  }
  TTIFFLZWDecodeState& s = *State;
  s.decoded = 0;
  if (s.failed) return nullptr;
  StartRow(s, L);
  if (!s.ended && !DecodeCodes(s, s.row_at + L)) {
    s.failed = true;
    s.window = {};
    return nullptr;
  }
  s.decoded = std::clamp<int64_t>(s.end - s.row_at, 0, L);
  return s.window.data() + s.row_at;
}

int64_t TIFFLZWDecodedBytes(const TTIFFLZWDecodeHandle& State) { return State ? State->decoded : 0; }

struct TTIFFLZWEncodeState {
  TStream* stream = nullptr;
  bool ok = true;
  uint32_t acc = 0;
  int32_t bits = 0;
  int32_t width = 9;
  int32_t max_code = 511;
  int32_t next = kFirstFree;
  bool clear_pending = false;
  uint8_t block[kBlockLimit + 8]{};
  int32_t block_len = 0;
  int32_t hash_keys[kHashSize];
  uint16_t hash_codes[kHashSize]{};
  int32_t prefix = -1;

  TTIFFLZWEncodeState() { ClearHash(); }
  void ClearHash() {
    for (int32_t& k : hash_keys) k = -1;
  }

  void FlushBlock() {
    if (block_len == 0) return;
    int64_t done = 0;
    while (done < block_len) {
      const int64_t n = stream->Write(block + done, block_len - done);
      if (n <= 0) break;
      done += n;
    }
    if (done < block_len) ok = false;
    block_len = 0;
  }

  void WriteCode(int32_t code) {
    acc |= static_cast<uint32_t>(code) << (32 - bits - width);
    bits += width;
    while (bits >= 8) {
      block[block_len++] = static_cast<uint8_t>(acc >> 24);
      acc <<= 8;
      bits -= 8;
      if (block_len > kBlockLimit) FlushBlock();
    }
    if (clear_pending) {
      width = 9;
      max_code = 511;
      clear_pending = false;
    } else if (next >= max_code && width < 12) {
      // One code early, as the decoder expects.
      ++width;
      max_code = (1 << width) - 1;
    }
  }

  void Finish() {
    if (prefix >= 0) WriteCode(prefix);
    WriteCode(kEndCode);
    if (bits > 0) {
      block[block_len++] = static_cast<uint8_t>(acc >> 24);
      acc = 0;
      bits = 0;
    }
    FlushBlock();
  }

  void Encode(const uint8_t* data, int64_t count) {
    int64_t i = 0;
    if (prefix < 0 && count > 0) prefix = data[i++];
    for (; i < count; ++i) {
      const int32_t c = data[i];
      const int32_t key = (c << 12) + prefix;
      int32_t h = (c << kHashShift) ^ prefix;
      bool found = false;
      if (hash_keys[h] == key) {
        found = true;
      } else if (hash_keys[h] >= 0) {
        const int32_t step = h == 0 ? 1 : kHashSize - h;
        do {
          h -= step;
          if (h < 0) h += kHashSize;
          if (hash_keys[h] == key) {
            found = true;
            break;
          }
        } while (hash_keys[h] >= 0);
      }
      if (found) {
        prefix = hash_codes[h];
        continue;
      }
      WriteCode(prefix);
      prefix = c;
      if (next > kMaxUsableCode) {
        ClearHash();
        next = kFirstFree;
        clear_pending = true;
        WriteCode(kClearCode);
      } else {
        hash_codes[h] = static_cast<uint16_t>(next++);
        hash_keys[h] = key;
      }
    }
  }
};

void TTIFFLZWEncodeStateDeleter::operator()(TTIFFLZWEncodeState* State) const { delete State; }

bool TIFFLZWEncode(const uint8_t* Data, int64_t Count, TStream* Stream,
                   TTIFFLZWEncodeHandle& State) {
  if (!Data) {
    if (!State) return true;
    State->Finish();
    const bool ok = State->ok;
    State.reset();
    return ok;
  }
  if (!State) {
    State.reset(new TTIFFLZWEncodeState);
    State->stream = Stream;
    State->WriteCode(kClearCode);
  }
  State->Encode(Data, Count);
  return State->ok;
}

TTIFFLZWDecompressProc DefaultTIFFLZWDecompress = TIFFLZWDecode;
TTIFFLZWCompressProc DefaultTIFFLZWCompress = TIFFLZWEncode;
