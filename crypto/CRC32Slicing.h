// CRC-32 (reflected polynomial 0xEDB88320, no initial or final XOR) eight
// bytes at a time through eight tables, for processors without carry-less
// multiplication.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after the whole 8-byte groups of the Size bytes at Data (the
// last Size mod 8 bytes are left to the caller): the same value as
// UpdateCRC32 over those groups.
uint32_t UpdateCRC32Slicing(uint32_t CRC, const uint8_t* Data, size_t Size);
