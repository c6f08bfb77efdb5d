#include "imaging/io/formats/PNGTexts.h"

#include <algorithm>
#include <cstring>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/ZlibInflater.h"
#include "platform/PngLibrary.h"

int64_t TPNGTexts::Budget(int64_t FileBytes) {
  return kAllowance + 4 * std::clamp<int64_t>(FileBytes, 0, INT64_MAX / 8);
}

TPNGTexts::TPNGTexts(png_structp Png, png_infop Info, int64_t FileBytes)
    : png_(Png), info_(Info), left_(Budget(FileBytes)),
      library_most_(PngLibrary().get_chunk_malloc_max(Png)) {}

void TPNGTexts::ChunkHeaderRead(const uint8_t* Header) noexcept {
  Take();
  const uint32_t length = uint32_t{Header[0]} << 24 | uint32_t{Header[1]} << 16 | uint32_t{Header[2]} << 8 | Header[3];
  international_ = std::memcmp(Header + 4, "iTXt", 4) == 0;
  compressed_ = std::memcmp(Header + 4, "zTXt", 4) == 0 || international_;
  compressed_length_ = length;
  // The library's limit counts, beside the keyword and the text, all else
  // the chunk holds before its text (a zTXt's separator and method, an
  // iTXt's flags, language tag and translated keyword) and a terminating
  // zero: what is left is given with those bytes besides, at most the
  // chunk's length and 6, so that a text that fits is never refused by the
  // library (one that does not is left out when taken). Its limit 0 means
  // none: a budget spent asks for 1, which no text chunk fits.
  png_alloc_size_t most = library_most_;
  if (compressed_) {
    const auto left = static_cast<png_alloc_size_t>(left_ > 0 ? left_ + int64_t{length} + 6 : 1);
    most = most == 0 ? left : std::min(most, left);
  }
  most_ = most;
  data_.clear();
  kept_ = true;
  PngLibrary().set_chunk_malloc_max(png_, most);
}

void TPNGTexts::ChunkDataRead(const uint8_t* Data, size_t Length) noexcept {
  if (!compressed_ || !kept_) return;
  try {
    data_.insert(data_.end(), Data, Data + Length);
  } catch (...) {
    data_.clear();
    data_.shrink_to_fit();
    kept_ = false;
  }
}

int64_t TPNGTexts::RefusedTextCost() const {
  // Past the keyword and its zero, a zTXt holds its method; an iTXt its
  // compression flag and method, a language tag and a translated keyword,
  // each ended by a zero. The library inflates nothing of one it cannot
  // find its stream in.
  if (data_.empty()) return 0;
  const uint8_t* p = data_.data();
  const uint8_t* end = p + data_.size();
  auto past_zero = [&](const uint8_t* from) {
    const uint8_t* z = std::find(from, end, uint8_t{0});
    return z == end ? end : z + 1;
  };
  p = past_zero(p);
  if (international_) {
    if (end - p < 2 || p[0] == 0) return 0;  // a text stored as it is
    p = past_zero(past_zero(p + 2));
  } else if (p < end) {
    ++p;
  }
  TZlibInflater inflater(TZlibInflater::TEngine::Zlib, static_cast<int64_t>(most_));
  uint8_t room[16384];
  int64_t in_left = end - p, made = 0;
  for (;;) {
    uint8_t* out = room;
    int64_t out_left = sizeof room;
    const TZlibInflater::TStatus s = inflater.Inflate(p, in_left, out, out_left);
    made += static_cast<int64_t>(sizeof room) - out_left;
    if (s != TZlibInflater::TStatus::More || made >= static_cast<int64_t>(most_) ||
        (in_left == 0 && out_left > 0))
      return std::min<int64_t>(made, static_cast<int64_t>(most_));
  }
}

void TPNGTexts::Take() noexcept {
  png_textp text = nullptr;
  const int n = PngLibrary().get_text(png_, info_, &text, nullptr);
  for (int i = 0; i < n; ++i) {
    const char* key = text[i].key ? text[i].key : "";
    const size_t key_length = std::strlen(key);
    // The library gives an international text's length apart.
    const size_t length = !text[i].text ? 0 : text[i].compression > 0 ? text[i].itxt_length : text[i].text_length;
    const int64_t size = static_cast<int64_t>(key_length + length);
    if (size > left_) {
      left_ = 0;
      continue;
    }
    try {
      keys.emplace_back(key, key_length);
      values.emplace_back(text[i].text ? text[i].text : "", length);
      left_ -= size;
    } catch (...) {
      keys.resize(values.size());
      left_ = 0;
    }
  }
  if (n > 0) {
    PngLibrary().free_data(png_, info_, PNG_FREE_TEXT, -1);
  } else if (compressed_) {
    // A compressed text that gave nothing, damaged or over what was left,
    // cost the library what it inflated of it (its data inflate to at
    // most their length at deflate's largest ratio, where they could not
    // be kept to tell).
    const int64_t cost =
        kept_ ? RefusedTextCost() : int64_t{compressed_length_} * kIEDeflateMaxRatio;
    left_ -= std::min<int64_t>(left_, cost);
  }
  compressed_ = false;
  data_.clear();
}
