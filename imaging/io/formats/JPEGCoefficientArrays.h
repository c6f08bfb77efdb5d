// The memory of the coefficients a JPEG picture of several scans keeps.
#pragma once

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
    JBLOCKARRAY row_at = nullptr;  // in rows_, once realized
  };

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
      a.memory_ = TZeroedMemory(static_cast<size_t>(blocks) * sizeof(JBLOCK));
      a.rows_.resize(static_cast<size_t>(rows));
      auto* at = reinterpret_cast<JBLOCKROW>(a.memory_.data());
      JBLOCKROW* row = a.rows_.data();
      for (const auto& array : a.arrays_) {
        array->row_at = row;
        for (JDIMENSION y = 0; y < array->rows; ++y, at += array->blocks_per_row) *row++ = at;
      }
      made = true;
    } catch (const std::exception&) {
    }
    if (!made) ERREXIT1(c, JERR_OUT_OF_MEMORY, 1);
  }

  static JBLOCKARRAY Access(j_common_ptr c, jvirt_barray_ptr Array, JDIMENSION First, JDIMENSION Rows, boolean) {
    const auto* array = reinterpret_cast<const TArray*>(Array);
    if (!array->row_at || First > array->rows || Rows > array->rows - First || Rows > array->most_rows)
      ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
    return array->row_at + First;
  }

  void (*realize_)(j_common_ptr) = nullptr;
  std::vector<std::unique_ptr<TArray>> arrays_;
  std::vector<JBLOCKROW> rows_;
  TZeroedMemory memory_;
};

}  // namespace jpeg_library
