// Fuzz target: our entropy decoder of a sequential Huffman-coded scan on
// arbitrary bytes, beside the library's own. Where ours takes the whole
// scan as good data ending at the end of the image, the library must read
// the same coefficients, without a warning. Half the time the first half
// of the data comes as bytes already read, as a reader's buffer holds them;
// a third of the time the decoder reads through a small buffer of ours.
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/io/formats/JPEGScanDecoder.h"
#include "imaging/model/IEStreams.h"
#include "tests/imaging/io/JpegLibrarySupport.h"

namespace {

// The picture's scan through ours; false where ours does not take it.
// Coefficients: every MCU's blocks in turn.
bool DecodeOurs(j_decompress_ptr c, TStream* s, const uint8_t* Data, int64_t start,
                std::vector<JCOEF>& Coefficients) {
  using jpeg_library::TJpegScanDecoder;
  const size_t mcus = size_t{c->MCUs_per_row} * c->MCU_rows_in_scan;
  const auto n = static_cast<size_t>(c->blocks_in_MCU);
  // Bounded by what the data could hold: one bit a block at the least.
  if (mcus * n > static_cast<size_t>(s->Size()) * 8 + 64) return false;
  Coefficients.assign(mcus * n * DCTSIZE2, 0);
  const auto rest = static_cast<size_t>(s->Size() - start);
  const bool head = s->Size() % 2 != 0;
  const uint8_t* head_at = head ? Data + start : nullptr;
  size_t head_size = head ? rest / 2 : 0;
  // A third of the inputs lend the decoder a small buffer to read through,
  // so that the data cross many of its windows; the bytes already read
  // then lie in it, as in a reader's buffer.
  std::vector<uint8_t> window(s->Size() % 3 == 0 ? 16 + static_cast<size_t>(s->Size() % 7) * 8 : 0);
  if (head && !window.empty()) {
    head_size = std::min(head_size, window.size());
    std::memcpy(window.data(), head_at, head_size);
    head_at = window.data();
  }
  TJpegScanDecoder ours(c, s, start, head_at, head_size, window.data(), window.size());
  JBLOCKROW at[D_MAX_BLOCKS_IN_MCU];
  for (size_t m = 0; m < mcus; ++m) {
    for (size_t b = 0; b < n; ++b) at[b] = reinterpret_cast<JBLOCKROW>(&Coefficients[(m * n + b) * DCTSIZE2]);
    if (!ours.DecodeMcu(at)) return false;
  }
  return ours.EndsAtEndOfImage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  jpeg_decompress_struct c{};
  jpeg_support::TErrors err;
  jpeg_support::UseErrors(reinterpret_cast<jpeg_common_struct*>(&c), err);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&c);
    return 0;
  }
  jpeg_create_decompress(&c);
  c.mem->max_memory_to_use = 64 << 20;
  if (!jpeg_support::StartDecoding(c, Data, Size, uint64_t{1} << 22)) {
    jpeg_destroy_decompress(&c);
    return 0;
  }
  std::vector<JCOEF> ours;
  bool taken = false;
  if (jpeg_library::TJpegScanDecoder::Decodes(&c)) {
    TIEMemStream s(Data, static_cast<int64_t>(Size));
    taken = DecodeOurs(&c, &s, Data, jpeg_support::ScanStart(c, Data), ours);
  }
  jpeg_abort_decompress(&c);
  if (taken) {
    // The library's coefficients of the same data.
    jpeg_mem_src(&c, Data, static_cast<unsigned long>(Size));
    jpeg_read_header(&c, TRUE);
    const int warned = err.warnings;
    jvirt_barray_ptr* arrays = jpeg_read_coefficients(&c);
    size_t k = 0;
    const size_t n = static_cast<size_t>(c.blocks_in_MCU);
    const bool one = c.comps_in_scan == 1;
    for (JDIMENSION mcu_row = 0; mcu_row < c.MCU_rows_in_scan; ++mcu_row)
      for (JDIMENSION col = 0; col < c.MCUs_per_row; ++col) {
        size_t b = 0;
        for (int ci = 0; ci < c.comps_in_scan; ++ci) {
          jpeg_component_info* comp = c.cur_comp_info[ci];
          const int h = one ? 1 : comp->MCU_width, v = one ? 1 : comp->MCU_height;
          for (int y = 0; y < v; ++y) {
            const JDIMENSION row = mcu_row * static_cast<JDIMENSION>(v) + static_cast<JDIMENSION>(y);
            JBLOCKARRAY rows = (*c.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&c),
                                                           arrays[comp->component_index], row, 1, FALSE);
            for (int x = 0; x < h; ++x, ++b) {
              const JDIMENSION column = col * static_cast<JDIMENSION>(h) + static_cast<JDIMENSION>(x);
              if (std::memcmp(rows[0][column], &ours[(k * n + b) * DCTSIZE2], sizeof(JBLOCK)) != 0) __builtin_trap();
            }
          }
        }
        ++k;
      }
    if (err.warnings != warned) __builtin_trap();
  }
  jpeg_destroy_decompress(&c);
  return 0;
}
