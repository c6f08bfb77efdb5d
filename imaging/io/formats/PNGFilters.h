// The row filters of PNG data, undone for a
// picture's inflated rows in groups: each row a couple of pixels behind the
// one above it, so that the processor works on several rows' dependency
// chains at once.
#pragma once

#include <cstdint>

// Undoes the filters of rows First to Last - 1 in place. Row k lies at Rows +
// k * Stride: its filter byte, then RowBytes filtered bytes (Stride at least
// RowBytes + 1). Unfiltered, its RowBytes bytes lie from the row's first byte
// on, in the filter byte's place; the byte after them is left undefined. The
// row above First is unfiltered already (zeros above row 0). Bpp is the bytes
// of a pixel, 1 to 4 (8-bit samples). The 16 bytes after the last row must
// be readable (they are not written). False, and nothing changed, when a
// filter byte names no filter.
bool UnfilterPNGRows(uint8_t* Rows, int64_t Stride, int64_t First, int64_t Last, int64_t RowBytes, int Bpp);
