// A generator of hostile files: for each reader, a small sound file with its
// header fields listed (where each lies, its width and byte order, the
// largest value its format allows), each field set in turn to 0, 1, the
// largest value, one past it, -1 and INT_MIN; and for each element a
// format repeats (segments, chunks, strips, tiles, frames, records,
// entries), a file of 100,000 of them. Every case is made afresh from its
// number, so that a child process can run case N alone. The combinations of
// fields, and the repeated elements a million times, are a list of their
// own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostile {

// How many times a repeated element is repeated.
constexpr int kRepeats = 100000;

enum class TOrder : uint8_t { kLE, kBE, kText };

struct TField {
  std::string name;
  size_t at = 0;
  int width = 0;  // bytes; of a text field, the digits it has in the sample
  TOrder order = TOrder::kLE;
  uint64_t largest = 0;  // 0: the largest a signed number of its width holds
};

// A sound file and its fields. Mend, when given, puts right what a field's
// new value leaves wrong that is not the field's business (checksums).
struct TSample {
  std::string reader;
  int32_t type = 0;
  std::vector<uint8_t> bytes;
  std::vector<TField> fields;
  std::function<void(std::vector<uint8_t>&)> mend;
};

// Writes a file field by field, noting each named field.
class TFieldWriter {
 public:
  std::vector<uint8_t> bytes;
  std::vector<TField> fields;

  size_t Size() const { return bytes.size(); }
  void Bytes(const std::vector<uint8_t>& b) { bytes.insert(bytes.end(), b.begin(), b.end()); }
  void Text(const std::string& t) { bytes.insert(bytes.end(), t.begin(), t.end()); }
  // A number of Width bytes; a field when Name is given.
  void Number(const char* Name, uint64_t Value, int Width, TOrder Order, uint64_t Largest = 0);
  void U8(const char* Name, uint64_t Value, uint64_t Largest = 0) { Number(Name, Value, 1, TOrder::kLE, Largest); }
  void U16(const char* Name, uint64_t Value, uint64_t Largest = 0) { Number(Name, Value, 2, TOrder::kLE, Largest); }
  void U32(const char* Name, uint64_t Value, uint64_t Largest = 0) { Number(Name, Value, 4, TOrder::kLE, Largest); }
  void U16BE(const char* Name, uint64_t Value, uint64_t Largest = 0) { Number(Name, Value, 2, TOrder::kBE, Largest); }
  void U32BE(const char* Name, uint64_t Value, uint64_t Largest = 0) { Number(Name, Value, 4, TOrder::kBE, Largest); }
  // A decimal number in text.
  void Decimal(const char* Name, int64_t Value);
  // Notes a field already written at At.
  void Mark(const std::string& Name, size_t At, int Width, TOrder Order, uint64_t Largest = 0);
  void Put(size_t At, uint64_t Value, int Width, TOrder Order);
};

struct TCase {
  std::string reader;
  std::string name;
  int32_t type = 0;     // a registry type, or kAVI (HostileLoad.h)
  int32_t index = 0;    // the image of a file of many that is loaded
  std::function<std::vector<uint8_t>()> make;
  // Loaded as a thumbnail is: at the smallest scale a reader has that still
  // covers a view of kThumbnailSide square.
  bool thumbnail = false;
  // Left to the whole run of its script: a case whose files take seconds to
  // make, or whose load costs what the peer's does (a sound file of a
  // million elements), beyond what `make test` spends on a sample.
  bool full_run_only = false;
  // The bytes of the blocks a reader takes for the picture the case claims
  // and leaves untouched (a frame whose codes gave nothing): nothing in
  // memory, but under the address sanitizer its allocator writes an eighth
  // of them in shadow memory as it takes them and again as it frees them.
  int64_t claimed_bytes = 0;
};

constexpr int32_t kThumbnailSide = 16;

// The sound samples, one or more a reader (made once a process).
const std::vector<TSample>& Samples();
// Files of repeated elements, each repeated N times.
std::vector<TCase> Repeats(uint32_t N = kRepeats);
// Claims past a file's data, loaded as a thumbnail is.
std::vector<TCase> Thumbnails();
// Every case: each field of each sample at each extreme, then the repeats
// and the thumbnails.
std::vector<TCase> Cases();
// The combinations (HostileCombinations.cpp): fields at their extremes two
// or three at a time, sound files of a peer's cost, and the repeated
// elements a million times.
std::vector<TCase> Combinations();

// The sample with its field set to Value (of the field's width; a text
// field takes it as a signed number), its mend applied.
std::vector<uint8_t> WithField(const TSample& Sample, const TField& Field, uint64_t Value);

}  // namespace hostile
