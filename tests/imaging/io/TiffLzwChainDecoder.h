// The TIFF LZW decoder as it was before it copied each string from where
// it already lies in its output: every string written backwards, one byte
// per prefix code. Kept whole as the reference the decoder's results on
// sound and damaged code streams are checked against (the bytes of each
// row, how many came from codes, and the call that gives up).
//
// It shares one quirk the decoder no longer has: the bytes a row's last
// string put beyond the row are moved forward by the length of the next
// call's row, not the last one's, so rows of changing length repeat or skip
// bytes. Compare it only over rows of one length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tifflzwtest {

class TChainDecoder {
 public:
  TChainDecoder(const uint8_t* Data, int64_t Size) : data_(Data), size_(Size < 0 ? 0 : Size) {
    for (int32_t i = 0; i < 256; ++i) {
      suffix_[i] = first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
  }

  // The next L bytes, or null on a coding error.
  const uint8_t* Row(int32_t L) {
    if (L < 0) return nullptr;
    const int64_t room = int64_t{L} + kTableSize;
    if (static_cast<int64_t>(buffer_.size()) < room) buffer_.resize(static_cast<size_t>(room));
    if (fill_ > L) {
      std::memmove(buffer_.data(), buffer_.data() + L, static_cast<size_t>(fill_ - L));
      fill_ -= L;
    } else {
      fill_ = 0;
    }
    while (fill_ < L && !ended_) {
      int32_t code = ReadCode();
      if (code == kClearCode) {
        while (code == kClearCode) {
          next_ = kFirstFree;
          width_ = 9;
          code = ReadCode();
        }
        if (code == kEndCode) {
          ended_ = true;
          break;
        }
        if (!Valid(code)) return nullptr;
        Output(code);
        prev_ = code;
        continue;
      }
      if (code == kEndCode) {
        ended_ = true;
        break;
      }
      bool ok;
      if (prev_ < 0) {
        ok = Valid(code);
        if (ok) Output(code);
      } else if (Valid(code)) {
        Output(code);
        ok = AddEntry(prev_, first_[code]);
      } else {
        ok = AddEntry(prev_, first_[prev_]) && Valid(code);
        if (ok) Output(code);
      }
      if (!ok) return nullptr;
      prev_ = code;
    }
    decoded_ = std::min<int64_t>(fill_, L);
    return buffer_.data();
  }

  // How many bytes of the last row returned came from codes.
  int64_t Decoded() const { return decoded_; }

 private:
  static constexpr int32_t kClearCode = 256, kEndCode = 257, kFirstFree = 258, kTableSize = 4097;

  int32_t ReadCode() {
    if (bit_pos_ + width_ > size_ * 8) return kEndCode;
    const int64_t at = bit_pos_ >> 3;
    uint32_t word = 0;
    for (int64_t k = 0; k < 3; ++k) word = word << 8 | (at + k < size_ ? data_[at + k] : 0);
    const auto shift = static_cast<int32_t>(bit_pos_ & 7);
    bit_pos_ += width_;
    return static_cast<int32_t>((word << shift >> (24 - width_)) & ((1u << width_) - 1));
  }
  bool Valid(int32_t code) const { return code < next_ && (code < kClearCode || code >= kFirstFree); }
  bool AddEntry(int32_t prefix_code, uint8_t last) {
    if (prefix_code < 0 || !Valid(prefix_code) || next_ >= kTableSize) return false;
    prefix_[next_] = static_cast<uint16_t>(prefix_code);
    suffix_[next_] = last;
    first_[next_] = first_[prefix_code];
    length_[next_] = static_cast<uint16_t>(length_[prefix_code] + 1);
    ++next_;
    if (next_ == 511) width_ = 10;
    else if (next_ == 1023) width_ = 11;
    else if (next_ == 2047) width_ = 12;
    return true;
  }
  void Output(int32_t code) {
    const int32_t n = length_[code];
    uint8_t* at = buffer_.data() + fill_ + n;
    for (int32_t k = n; k > 0; --k) {
      *--at = suffix_[code];
      code = prefix_[code];
    }
    fill_ += n;
  }

  const uint8_t* data_;
  int64_t size_;
  int64_t bit_pos_ = 0;
  int32_t width_ = 9, prev_ = -1, next_ = kFirstFree;
  bool ended_ = false;
  uint16_t prefix_[kTableSize]{};
  uint8_t suffix_[kTableSize]{};
  uint8_t first_[kTableSize]{};
  uint16_t length_[kTableSize]{};
  std::vector<uint8_t> buffer_;
  int64_t fill_ = 0, decoded_ = 0;
};

}  // namespace tifflzwtest
