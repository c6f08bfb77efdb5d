// Old-style JPEG pages of TIFF files: pages whose picture is one JPEG
// stream, stored whole or cut into strips.
#pragma once

#include <cstdint>

#include "imaging/io/IEIOTypes.h"

class TStream;
class TIEBitmap;
class TTIFFDirectory;
struct TTIFFVars;

// Whether the page is one JPEG stream (old-style JPEG). The compression
// says so; a pointer to a JPEG stream in a page of another compression is a
// thumbnail or a leftover of an editor, and its strips are the page. Only a
// page that names no compression and has no strips, as some camera
// thumbnails are written, is taken by the pointer alone.
bool IsOldJPEGPage(const TTIFFDirectory& Dir, const TTIFFVars& Vars);

// Decodes the page's JPEG stream into Bitmap, at the stream's own size:
// stored whole at the offset the page names, or in its strips (or tiles of
// the page's width), alone or behind the stream the page names (its header,
// or its tables alone, the rest of the header opening the first piece).
// Data damaged from a row on keep the rows above and refuse the load, as
// any TIFF page's do; a stream of a picture narrower or shorter than the
// page claims is refused (not for a Thumbnail read, whose page may name no
// size).
void ReadTIFFOldJPEG(const TTIFFDirectory& Dir, TTIFFVars& Vars, TStream* Stream, int64_t Base, TIEBitmap* Bitmap,
                     TIOProgressRec& Progress, bool Thumbnail);
