// The text chunks of a PNG file, as libpng reads them ahead of the pixel
// data, kept within a budget that follows the file's length.
//
// libpng inflates every compressed text it meets, each up to its own limit
// for a chunk, and keeps a copy of each until it is asked for them: a few
// kilobytes of compressed spaces repeated a hundred times would cost
// hundreds of megabytes before a pixel is read. Here each text is taken out
// of the library's structures as soon as the library is done with its chunk
// (the library's copy freed), and the library is told, before it inflates a
// compressed text, how much of the budget is left: a text that would not
// fit is never inflated much past what is left (by no more than its
// chunk's length). A compressed text the library refuses (damaged, or
// over what is left) costs what the library inflated of it, told by
// inflating its data again to the same limit. Texts are kept in file order
// while they fit; the first that does not fit, and every text after it, is
// left out, as the library leaves out a text over its own limit, and the
// picture loads as it would without them.
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

class TPNGTexts {
 public:
  // Bytes of text, keys and values together, that a file of FileBytes bytes
  // may bring: four times its length (any text stored as it is fits, and
  // prose compressed at deflate's usual ratios) and kAllowance besides.
  static constexpr int64_t kAllowance = int64_t{16} << 20;
  static int64_t Budget(int64_t FileBytes);

  // The texts of a file of FileBytes bytes, read by the library's Png and
  // Info.
  TPNGTexts(png_structp Png, png_infop Info, int64_t FileBytes);

  // The library has read a chunk's header (Header: its length and type, as
  // in the file): the texts of the chunk before it are taken, and the
  // library's limit for this one is set. Called from the library's read
  // callback: throws nothing, and calls nothing that can raise the
  // library's error.
  void ChunkHeaderRead(const uint8_t* Header) noexcept;
  // The library has read Length bytes of a chunk's data: a compressed
  // text's are kept until the chunk is done with, so that what the library
  // inflated of one it then refused can be told. Called as ChunkHeaderRead.
  void ChunkDataRead(const uint8_t* Data, size_t Length) noexcept;
  // Takes the texts the library holds now (once it has read the chunks
  // before the pixel data).
  void Take() noexcept;

  // The texts kept, in file order.
  std::vector<std::string> keys, values;
  // What is left of the budget.
  int64_t Left() const { return left_; }

 private:
  png_structp png_;
  png_infop info_;
  int64_t left_;
  // The library's own limit on a chunk's inflated bytes (0: none).
  png_alloc_size_t library_most_;
  // The chunk the library is reading is a compressed text of this length.
  bool compressed_ = false;
  bool international_ = false;
  uint32_t compressed_length_ = 0;
  // The limit the library was given for it, and its data as read (kept_
  // false where they could not all be kept).
  png_alloc_size_t most_ = 0;
  std::vector<uint8_t> data_;
  bool kept_ = true;
  // What the library inflated of the compressed text in data_ before it
  // refused it, at most most_ bytes.
  int64_t RefusedTextCost() const;
};
