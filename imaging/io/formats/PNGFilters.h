// The row filters of PNG data, undone for a
// picture's inflated rows in groups: each row a couple of pixels behind the
// one above it, so that the processor works on several rows' dependency
// chains at once.
#pragma once

#include <cstdint>

// Undoes the filters of Count rows in place. Row k lies at Rows + k *
// Stride: its filter byte, then RowBytes filtered bytes (Stride at least
// RowBytes + 1). Unfiltered, its RowBytes bytes lie from the row's first byte
// on, in the filter byte's place; the byte after them is left undefined.
// Above: the unfiltered row above the first (its RowBytes bytes), or null
// for the first row of a pass, which has zeros above it. Bpp is the bytes of
// a pixel, 1 to 8 (1 for pixels of fewer bits, whose filters go byte by
// byte). No byte outside the rows and Above's row is read or written. False,
// and nothing changed, when a filter byte names no filter.
bool UnfilterPNGRows(uint8_t* Rows, int64_t Stride, int64_t Count, const uint8_t* Above, int64_t RowBytes, int Bpp);

// The first of Count rows laid out as for UnfilterPNGRows whose filter byte
// names no filter; Count where every one does.
int64_t FirstUnknownPNGFilter(const uint8_t* Rows, int64_t Stride, int64_t Count);
