// Targa images (with or without the extension area and footer): reader,
// writer and the content test. Alpha travels as a TIEMask.
#pragma once

#include <memory>
#include <string>

#include "imaging/io/IEFormats.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

// The 18-byte header describes an image: type 1, 2, 3, 9, 10 or 11, depth
// 1, 4, 8, 16, 24 or 32, colour-map type 0 or 1, non-zero size. The position
// is kept.
bool IsTGAStream(TStream* Stream);
// Unless NoAlpha, AlphaMask receives the image's alpha (null when there is
// none or it selects nothing). Bad data are refused through Progress, with
// their reason.
void ReadTGAStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                   TIOProgressRec& Progress, bool ParamsOnly, std::unique_ptr<TIEMask>& AlphaMask,
                   bool NoAlpha);
// Writes an ieRGB24 or ieMono1 bitmap (others write nothing) with the
// extension area and footer; AlphaMask null or full: no alpha.
void WriteTGAStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress, TIEMask* AlphaMask);

// Why a Targa file is refused, beside the reasons any reader gives.
enum class TTgaReason : int32_t {
  NoSize = 1,  // a header giving a size of Numbers[0] x Numbers[1] pixels, one of them 0
  Depth,            // pixels of Numbers[0] bits, a depth Targa files have but not read here
  ImpossibleDepth,  // pixels of Numbers[0] bits, a depth no Targa file has
  PacketsAcrossRows,  // run-length packets across rows whose data end before the last row
  MapType,  // a colour-mapped picture whose header gives map type Numbers[0], not 1 (a map follows)
  PlainTypeHoldsPackets,  // a type of plain pixels, data of run-length packets that give the picture whole
  ZeroFilled,  // run-length data that end in zero packets reaching the zeros the pixel data end in
  PacketTypeHoldsPlain,  // a run-length type, data of plain rows exactly as long as the picture's
  PacketPastPicture,     // a last run-length packet that goes on past the picture's last pixel
  PacketsAcrossRowsLeaveData,  // run-length packets across rows that give the picture before the data end
};
TIEReason TGAReason(TTgaReason Reason, int64_t First = 0, int64_t Second = 0);
std::string TGAReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language = {});

TIEFormatHandler TGAFormatHandler();
