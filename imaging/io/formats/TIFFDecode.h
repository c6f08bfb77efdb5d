// Decoding of the pixel data of one TIFF page (strips or tiles) into the
// bitmap the reader allocated.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/io/IEIOTypes.h"
#include "imaging/model/IEPixelTypes.h"

class TStream;
class TIEBitmap;
struct TTIFFVars;

// Whether the page lies in tiles: either tile size is given.
bool TIFFIsTiled(const TTIFFVars& Vars);
// Whether the page's blocks are its tiles: it lies in tiles and lists them
// (a tiled page that lists its tiles as strips is read from those).
bool TIFFBlocksAreTiles(const TTIFFVars& Vars);
// The offsets and byte counts of the page's blocks, its tiles' or strips';
// no counts where the page lists none, or lists every one 0.
const std::vector<uint32_t>& TIFFBlockOffsets(const TTIFFVars& Vars);
const std::vector<uint32_t>& TIFFBlockByteCounts(const TTIFFVars& Vars);

// Whether DataSize bytes of the page's compression could code its samples
// (a page without a compression must hold at least half of them); CCITT
// data is judged by its rows and by the ImageBytes of the image made.
bool TIFFDataCanHold(const TTIFFVars& Vars, int64_t DataSize, int64_t ImageBytes);

// Why the page's compression cannot be decoded here: its library (zlib for
// deflate, opened at the first such page) cannot be opened or lacks a
// function. None when it can be decoded.
TIEReason TIFFLibraryMissingReason(const TTIFFVars& Vars);

// Why the page, decoded into Format, cannot be read here, where the reason
// has a name: samples no TIFF file has (a damaged header), a compression, a
// kind of sample number, a sample depth or a colour space no decoder here
// reads. None otherwise.
TIEReason TIFFUnreadKindReason(const TTIFFVars& Vars, TIEPixelFormat Format);
// Whether a row conversion covers the page's layout, decoded into Format.
bool TIFFLayoutCovered(const TTIFFVars& Vars, TIEPixelFormat Format);
// The reason for refusing a page that lists no strip or tile, none of whose
// strips or tiles begins inside the stream of Size bytes (offsets counted
// from Base), or none of whose strips or tiles holds a byte (those of a byte
// count of 0, or of one that reaches past the end of the stream, whose place
// another one shares hold none); none when one does.
TIEReason TIFFBlocksMissingReason(const TTIFFVars& Vars, int64_t Base, int64_t Size);

// Whether an uncompressed page's strips or tiles hold half of its samples,
// each block counted for every strip or tile that names it: a writer may
// store one blank row once for all the strips of a page (offsets counted
// from Base in a stream of Size bytes). False for a compressed page.
bool TIFFBlocksHoldPicture(const TTIFFVars& Vars, int64_t Base, int64_t Size);

// For pages whose image (ImageBytes) is far larger than their data: whether
// the data really decode into half of the page's samples. LZW and deflate
// data are decoded (nothing of the image's size is allocated); other
// compressions are judged by TIFFDataCanHold alone.
bool TIFFDataYieldsPicture(const TTIFFVars& Vars, TStream* Stream, int64_t Base, int64_t ImageBytes);

// Decodes the page's strips or tiles, on several threads when the page is
// large (the result is the same). Layouts no row conversion covers, unknown
// compressions, undecodable data and a page without any data set
// Progress's abort flag. Data damaged from some row on (coding errors, data
// ending early, strips or tiles missing from their list) keep the rows above
// it and leave the rest blank; the first such fault is reported with its
// row (TIEFault of a TTiffReason). A page of strips writes or clears every
// row, and says so to the bitmap (TIEBitmap::RowsWritten): its memory may be
// the last picture's, taken again as it is (TIEBitmap::AllocateForRowWrites).
void DecodeTIFFImage(TTIFFVars& Vars, TStream* Stream, int64_t Base, TIEBitmap* Bitmap,
                     TIOProgressRec& Progress);
