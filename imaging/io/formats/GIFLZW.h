// The variable-length-code LZW codec of GIF image data, and the routines the
// GIF reader and writer call (replaceable, installed with the codec).
#pragma once

#include <cstdint>

class TStream;

// The most indexes one byte of codes stands for: a 12-bit code stands for
// at most 4096 indexes (shorter codes stand for shorter strings).
constexpr int64_t kGIFLZWMaxExpansion = 4096 * 8 / 12 + 1;

// Reads the minimum-code-size byte and the data sub-blocks at the stream's
// position and writes Width x Height palette indexes, one byte each, row by
// row from the top, into Data. Failure puts the stream position back to
// where it was on entry.
using TGIFLZWDecompressProc = void (*)(TStream* Stream, int32_t Height, int32_t Width,
                                       bool Interlaced, uint8_t* Data);
// Writes the minimum-code-size byte, the code stream in sub-blocks and the
// zero terminator for the Width x Height index bytes of Data.
using TGIFLZWCompressProc = void (*)(TStream* Stream, int32_t Height, int32_t Width,
                                     bool Interlaced, const uint8_t* Data, int32_t BitsPerPixel);

void GIFLZWDecode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data);
// GIFLZWDecode, returning how many indexes the code stream gave before it
// ended or failed, at most Width x Height, counted in the order they are
// written (rows from the top, or the interlace passes). CodesPastEnd (when
// given) tells whether the code stream goes on past the frame's last pixel:
// a string that reaches beyond it, or a code after it other than clear
// codes and the end code (whole codes of the bits that fill the last byte
// included). DataCut (when given) tells whether the stream ends inside
// the data, before the zero-length block that ends them; BeforeCutBlock
// (when given) receives how many indexes were written before the first code
// of the sub-block the stream's end cut short (-1: none, or never reached).
int64_t GIFLZWDecodeCounted(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                            uint8_t* Data, bool* CodesPastEnd = nullptr, bool* DataCut = nullptr,
                            int64_t* BeforeCutBlock = nullptr);
void GIFLZWEncode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced,
                  const uint8_t* Data, int32_t BitsPerPixel);

// The routines the GIF reader and writer use; GIF is offered only while they
// are set. They start as the codec above.
extern TGIFLZWDecompressProc DefaultGIFLZWDecompress;
extern TGIFLZWCompressProc DefaultGIFLZWCompress;
