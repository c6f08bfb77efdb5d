#include "crypto/CRC32Slicing.h"

#include <array>

#include "crypto/CodingRoutines.h"

namespace {

// Row k holds the register after a byte b followed by k zero bytes, from a
// zero register: row 0 is CRC32Table, row k the next step of row k - 1.
// Rows 1 to 7 are kept here; row 0 is read from CRC32Table itself.
constexpr std::array<std::array<uint32_t, 256>, 7> MakeSlices() {
  std::array<uint32_t, 256> first{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    first[b] = c;
  }
  std::array<std::array<uint32_t, 256>, 7> rows{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t c = first[b];
    for (auto& row : rows) {
      c = (c >> 8) ^ first[c & 0xFF];
      row[b] = c;
    }
  }
  return rows;
}
constexpr auto kSlices = MakeSlices();

inline uint32_t Row(int k, uint32_t Byte) {
  return k ? kSlices[k - 1][Byte] : CRC32Table[Byte];
}

}  // namespace

uint32_t UpdateCRC32Slicing(uint32_t CRC, const uint8_t* Data, size_t Size) {
  // A group's first byte is followed by seven more, so it goes through row
  // 7; its last byte through row 0. The register enters with the first four.
  for (size_t i = 0; i + 8 <= Size; i += 8) {
    const uint32_t a = LoadLE32(Data + i) ^ CRC;
    const uint32_t b = LoadLE32(Data + i + 4);
    CRC = Row(7, a & 0xFF) ^ Row(6, a >> 8 & 0xFF) ^ Row(5, a >> 16 & 0xFF) ^ Row(4, a >> 24) ^
          Row(3, b & 0xFF) ^ Row(2, b >> 8 & 0xFF) ^ Row(1, b >> 16 & 0xFF) ^ Row(0, b >> 24);
  }
  return CRC;
}
