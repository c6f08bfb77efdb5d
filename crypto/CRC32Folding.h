// CRC-32 (reflected polynomial 0xEDB88320, no initial or final XOR) sixteen
// bytes at a time by carry-less multiplication, on processors that have it.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether this processor multiplies without carries (x86's PCLMULQDQ);
// found once.
bool CRC32FoldingAvailable();
// The register after the whole 16-byte blocks of the Size bytes at Data
// (the last Size mod 16 bytes are left to the caller): the same value as
// UpdateCRC32 over those blocks. Only when CRC32FoldingAvailable().
uint32_t UpdateCRC32Folding(uint32_t CRC, const uint8_t* Data, size_t Size);
