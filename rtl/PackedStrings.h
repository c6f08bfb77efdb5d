#pragma once

// A list of texts kept end to end in one buffer, with the end of each: a
// file's flood of short texts (a million empty comment lines) costs its own
// bytes and four more a text, where a string object each would cost 32.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class TPackedStrings {
 public:
  class const_iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using reference = std::string_view;
    using pointer = void;
    using iterator_category = std::forward_iterator_tag;
    const_iterator() = default;
    const_iterator(const TPackedStrings* list, size_t index) : list_(list), index_(index) {}
    std::string_view operator*() const { return (*list_)[index_]; }
    const_iterator& operator++() {
      ++index_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const const_iterator& o) const { return index_ == o.index_; }

   private:
    const TPackedStrings* list_ = nullptr;
    size_t index_ = 0;
  };

  using iterator = const_iterator;
  using value_type = std::string_view;

  TPackedStrings() = default;
  TPackedStrings(std::initializer_list<std::string_view> texts) {
    for (std::string_view t : texts) push_back(t);
  }

  // Raises std::length_error when the texts would pass 4 GB together.
  void push_back(std::string_view text) {
    if (text.size() > UINT32_MAX - text_.size()) throw std::length_error("TPackedStrings: texts too long");
    text_.append(text);
    ends_.push_back(static_cast<uint32_t>(text_.size()));
  }
  void clear() {
    text_.clear();
    text_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
  }
  size_t size() const { return ends_.size(); }
  // The memory the list holds, its spare room included.
  size_t HeldBytes() const { return text_.capacity() + ends_.capacity() * sizeof(uint32_t); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](size_t i) const {
    const uint32_t start = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(start, ends_[i] - start);
  }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, ends_.size()}; }

  bool operator==(const TPackedStrings& o) const = default;
  friend bool operator==(const TPackedStrings& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

 private:
  std::string text_;
  std::vector<uint32_t> ends_;
};
