/*
 * Builds the field cases. TFieldWriter appends a sample's bytes and records each named field's
 * offset, width and order. WithField copies a sample, rewrites one field and applies the sample's
 * mend. Extremes picks the distinct boundary values for a field. Cases lists, for each sample, the
 * sound file and then each field at each of its extremes, followed by the repeats and the
 * thumbnails. Each case's maker captures only indices and fetches Samples() again, so case N can
 * be rebuilt on its own.
 */
#include "HostileFields.h"

#include <string>
#include <utility>

namespace hostile {

void TFieldWriter::Put(size_t At, uint64_t Value, int Width, TOrder Order) {
  for (int i = 0; i < Width; ++i) {
    // Big-endian puts the high byte first. For example, 0x1234 at width 2 gives 12 34 in
    // big-endian and 34 12 in little-endian. The bytes at At must already exist.
    const int shift = Order == TOrder::kBE ? 8 * (Width - 1 - i) : 8 * i;
    bytes[At + static_cast<size_t>(i)] = static_cast<uint8_t>(Value >> shift);
  }
}

void TFieldWriter::Number(const char* Name, uint64_t Value, int Width, TOrder Order, uint64_t Largest) {
  const size_t at = bytes.size();
  bytes.resize(at + static_cast<size_t>(Width));
  Put(at, Value, Width, Order);
  if (Name) fields.push_back({Name, at, Width, Order, Largest});
}

void TFieldWriter::Decimal(const char* Name, int64_t Value) {
  const std::string digits = std::to_string(Value);
  // The field is noted before Text appends, so its offset is where the digits begin and its width
  // is their count.
  if (Name) fields.push_back({Name, bytes.size(), static_cast<int>(digits.size()), TOrder::kText, 0});
  Text(digits);
}

void TFieldWriter::Mark(const std::string& Name, size_t At, int Width, TOrder Order, uint64_t Largest) {
  fields.push_back({Name, At, Width, Order, Largest});
}

std::vector<uint8_t> WithField(const TSample& Sample, const TField& Field, uint64_t Value) {
  std::vector<uint8_t> f = Sample.bytes;
  if (Field.order == TOrder::kText) {
    // Text numbers are signed: all ones of 32 bits is -1.
    const int64_t v = Value > 0xFFFFFFFFull ? static_cast<int64_t>(Value)
                                            : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(Value)));
    // This value would print as -2147483648, so it is written as 2147483648 instead.
    const std::string digits = Value == 0x80000000ull ? "2147483648" : std::to_string(v);
    // The new digits may be longer or shorter than the old ones, so they are erased and inserted
    // rather than overwritten, and later bytes shift.
    f.erase(f.begin() + static_cast<std::ptrdiff_t>(Field.at),
            f.begin() + static_cast<std::ptrdiff_t>(Field.at + static_cast<size_t>(Field.width)));
    f.insert(f.begin() + static_cast<std::ptrdiff_t>(Field.at), digits.begin(), digits.end());
  } else {
    for (int i = 0; i < Field.width; ++i) {
      const int shift = Field.order == TOrder::kBE ? 8 * (Field.width - 1 - i) : 8 * i;
      f[Field.at + static_cast<size_t>(i)] = static_cast<uint8_t>(Value >> shift);
    }
  }
  if (Sample.mend) Sample.mend(f);
  return f;
}

namespace {

struct TExtreme {
  const char* label;
  uint64_t value;
};

// 0, 1, the largest value, one past it, -1 and INT_MIN of the field's width,
// each value once. A text field is a 32-bit number, one past its largest
// INT_MIN read without its sign.
std::vector<TExtreme> Extremes(const TField& F) {
  const int bits = F.order == TOrder::kText ? 32 : 8 * F.width;
  const uint64_t all = bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  const uint64_t sign = uint64_t{1} << (bits - 1);
  // For a 2-byte field this gives all 0xFFFF, sign 0x8000 and largest 0x7FFF. The INT_MIN
  // candidate then repeats one past the largest (0x8000) and is dropped below.
  const uint64_t largest = F.largest ? F.largest : sign - 1;
  std::vector<TExtreme> candidates = {{"0", 0}, {"1", 1}, {"the largest", largest}};
  // When the largest is all ones, adding one would wrap to 0.
  if (largest < all) candidates.push_back({"one past the largest", largest + 1});
  candidates.push_back({"-1", all});
  candidates.push_back({"INT_MIN", sign});
  std::vector<TExtreme> out;
  for (const TExtreme& c : candidates) {
    bool seen = false;
    for (const TExtreme& o : out) seen = seen || o.value == c.value;
    if (!seen) out.push_back(c);
  }
  return out;
}

}  // namespace

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  const std::vector<TSample>& samples = Samples();
  for (size_t s = 0; s < samples.size(); ++s) {
    const TSample& sample = samples[s];
    // Capturing the index rather than the sample keeps each maker small and lets it rebuild its
    // bytes from the cached samples.
    cases.push_back({sample.reader, "sound", sample.type, 0, [s] { return Samples()[s].bytes; }});
    for (size_t f = 0; f < sample.fields.size(); ++f)
      for (const TExtreme& e : Extremes(sample.fields[f])) {
        const uint64_t value = e.value;
        cases.push_back({sample.reader, sample.fields[f].name + " = " + e.label, sample.type, 0, [s, f, value] {
                           const TSample& sample = Samples()[s];
                           return WithField(sample, sample.fields[f], value);
                         }});
      }
  }
  for (TCase& r : Repeats()) cases.push_back(std::move(r));
  for (TCase& t : Thumbnails()) cases.push_back(std::move(t));
  return cases;
}

}  // namespace hostile
