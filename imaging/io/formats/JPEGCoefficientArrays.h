// The memory of the coefficients a JPEG picture of several scans keeps.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "imaging/io/formats/JPEGLibrary.h"
#include "platform/ZeroedMemory.h"

namespace jpeg_library {

// ---- the coefficients of a picture of several scans
//
// A progressive picture keeps every coefficient until its last scan: about
// as much memory again as the picture itself, which the library would take
// from the heap and fault in page by page. It comes from the system as the
// picture's own memory does instead: zeroed already (the library asks for
// its arrays zeroed), in huge pages where the system has them, and wiped
// when freed. The library's arrays of blocks are ours from the request on;
// its other memory stays its own.
//
// An array takes its rows of blocks as the decoder first reaches them, each
// block of rows as large as all before it: a header claiming a picture its
// data cannot hold costs the rows its data reached before it was refused,
// not the claim, and a whole picture is held in a few blocks.
class TCoefficientArrays {
 public:
  TCoefficientArrays() = default;
  TCoefficientArrays(const TCoefficientArrays&) = delete;
  TCoefficientArrays& operator=(const TCoefficientArrays&) = delete;

  // Serves the arrays of blocks of c, which must be destroyed before this.
  void Serve(j_decompress_ptr c) {
    realize_ = c->mem->realize_virt_arrays;
    c->client_data = this;
    c->mem->request_virt_barray = Request;
    c->mem->realize_virt_arrays = Realize;
    c->mem->access_virt_barray = Access;
  }

 private:
  struct TArray {
    JDIMENSION blocks_per_row, rows, most_rows;
    JBLOCKROW* row_at = nullptr;  // in rows_, once realized
    JDIMENSION backed = 0;        // rows from the first that have memory
    std::vector<TZeroedMemory> blocks;
  };

  // The first block of rows an array takes: a row of blocks of the picture
  // (most_rows), or more up to this.
  static constexpr size_t kFirstBlockBytes = size_t{1} << 20;

  static TCoefficientArrays& Of(j_common_ptr c) {
    return *static_cast<TCoefficientArrays*>(reinterpret_cast<j_decompress_ptr>(c)->client_data);
  }

  // Each hook raises the library's errors only outside its try blocks: the
  // error exit jumps over this frame.
  static jvirt_barray_ptr Request(j_common_ptr c, int Pool, boolean, JDIMENSION BlocksPerRow, JDIMENSION Rows,
                                  JDIMENSION MostRows) {
    TCoefficientArrays& a = Of(c);
    if (Pool != JPOOL_IMAGE) ERREXIT1(c, JERR_BAD_POOL_ID, Pool);
    TArray* made = nullptr;
    try {
      a.arrays_.push_back(std::make_unique<TArray>(TArray{BlocksPerRow, Rows, MostRows}));
      made = a.arrays_.back().get();
    } catch (const std::exception&) {
    }
    if (!made) ERREXIT1(c, JERR_OUT_OF_MEMORY, 0);
    return reinterpret_cast<jvirt_barray_ptr>(made);
  }

  // Lays out each array's table of rows; no row has memory yet.
  static void Realize(j_common_ptr c) {
    TCoefficientArrays& a = Of(c);
    a.realize_(c);
    int64_t blocks = 0, rows = 0;
    for (const auto& array : a.arrays_) {
      blocks += int64_t{array->blocks_per_row} * array->rows;
      rows += array->rows;
    }
    // As the library refuses what it may not hold.
    if (blocks * static_cast<int64_t>(sizeof(JBLOCK)) > c->mem->max_memory_to_use) ERREXIT(c, JERR_NO_BACKING_STORE);
    bool made = false;
    try {
      a.rows_.assign(static_cast<size_t>(rows), nullptr);
      JBLOCKROW* row = a.rows_.data();
      for (const auto& array : a.arrays_) {
        array->row_at = row;
        row += array->rows;
      }
      made = true;
    } catch (const std::exception&) {
    }
    if (!made) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  }

  // Gives memory to the rows of Array up to End (and beyond it, up to as
  // many rows as it has already). False when the system has no room.
  static bool Back(TArray& Array, JDIMENSION End) {
    const size_t row_bytes = size_t{Array.blocks_per_row} * sizeof(JBLOCK);
    const size_t first_rows = row_bytes ? kFirstBlockBytes / row_bytes : Array.rows;
    const JDIMENSION first =
        std::max<JDIMENSION>(Array.most_rows, static_cast<JDIMENSION>(std::min<size_t>(first_rows, Array.rows)));
    const JDIMENSION to = std::min(Array.rows, std::max({End, Array.backed + std::max(Array.backed, first)}));
    try {
      Array.blocks.emplace_back(size_t{to - Array.backed} * row_bytes);
    } catch (const std::exception&) {
      return false;
    }
    auto* at = reinterpret_cast<JBLOCKROW>(Array.blocks.back().data());
    for (JDIMENSION y = Array.backed; y < to; ++y, at += Array.blocks_per_row) Array.row_at[y] = at;
    Array.backed = to;
    return true;
  }

  static JBLOCKARRAY Access(j_common_ptr c, jvirt_barray_ptr Array, JDIMENSION First, JDIMENSION Rows, boolean) {
    auto* array = reinterpret_cast<TArray*>(Array);
    if (!array->row_at || First > array->rows || Rows > array->rows - First || Rows > array->most_rows)
      ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
    if (First + Rows > array->backed && !Back(*array, First + Rows)) ERREXIT1(c, JERR_OUT_OF_MEMORY, 2);
    return array->row_at + First;
  }

  void (*realize_)(j_common_ptr) = nullptr;
  std::vector<std::unique_ptr<TArray>> arrays_;
  std::vector<JBLOCKROW> rows_;
};

}  // namespace jpeg_library
