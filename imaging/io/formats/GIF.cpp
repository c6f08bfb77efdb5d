#include "imaging/io/formats/GIF.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/IEReasonWords.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/ByteReader.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/FormatWriter.h"
#include "imaging/io/formats/GIFCanvas.h"
#include "imaging/io/formats/GIFLZW.h"
#include "imaging/io/formats/StreamPositionGuard.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEMask.h"
#include "imaging/model/TIEQuantizer.h"
#include "platform/ZeroedBlock.h"
#include "platform/ZeroedMemory.h"
#include "rtl/ByteOrder.h"
#include "rtl/Exception.h"
#include "rtl/FileUtils.h"
#include "rtl/Numeric.h"
#include "rtl/ScopeExit.h"
#include "rtl/TStream.h"
#include "rtl/TThreadPool.h"

namespace {

using formats::ReadUpTo;
using formats::TFormatWriter;

// Block introducers and extension labels (GIF89a).
constexpr uint8_t kExtensionIntroducer = 0x21;  // "!"
constexpr uint8_t kImageSeparator = 0x2C;       // ","
constexpr uint8_t kTrailer = 0x3B;              // ";"
constexpr uint8_t kGraphicControlLabel = 0xF9;
constexpr uint8_t kCommentLabel = 0xFE;

constexpr int64_t kHeaderSize = 13;
constexpr int64_t kDescriptorSize = 9;
constexpr int32_t kMaxSubBlock = 255;

// The indexes a byte of codes gives in a plain picture, about: as far as
// the workers bring in the indexes' pages before the codes have given them.
constexpr int64_t kIndexesPrefaultedPerByte = 8;

bool ReadByte(TStream* s, uint8_t& b) { return s->Read(&b, 1) == 1; }

// Skips sub-blocks up to the zero length or the end of the stream; false
// when the stream ended inside them.
bool SkipSubBlocks(TStream* s) {
  uint8_t n = 0;
  while (ReadByte(s, n)) {
    if (n == 0) return true;
    const int64_t pos = s->Position();
    if (pos + n > s->Size()) {
      s->SetPosition(s->Size());
      return false;
    }
    s->SetPosition(pos + n);
  }
  return false;
}

// A colour table of Entries red, green, blue triples, held blue first.
std::vector<TRGB> ReadColorTable(TStream* s, int32_t entries) {
  std::vector<uint8_t> raw(static_cast<size_t>(entries) * 3, 0);
  ReadUpTo(s, raw.data(), static_cast<int64_t>(raw.size()));
  std::vector<TRGB> table(static_cast<size_t>(entries));
  for (int32_t i = 0; i < entries; ++i)
    table[static_cast<size_t>(i)] = MakeRGBTriple(raw[i * 3], raw[i * 3 + 1], raw[i * 3 + 2]);
  return table;
}

int32_t TableEntries(uint8_t flags) { return 2 << (flags & 7); }

struct GraphicControl {
  uint8_t flags = 0;
  uint16_t delay = 0;
  uint8_t transparent = 0;
};

// The extension is read as sub-blocks: its first holds the four fields, and
// whatever follows (a longer block, more blocks) is passed over.
void ReadGraphicControl(TStream* s, GraphicControl& gc) {
  uint8_t n = 0;
  if (!ReadByte(s, n) || n == 0) return;
  formats::TByteReader block = formats::TByteReader::FromStream(s, n);
  const uint8_t flags = block.U8();
  const uint16_t delay = block.U16LE();
  const uint8_t transparent = block.U8();
  // A block too short for the fields leaves the defaults.
  if (!block.Failed()) {
    gc.flags = flags;
    gc.delay = delay;
    gc.transparent = transparent;
  }
  if (block.Size() == n) SkipSubBlocks(s);
}

// Lines kept before a file's comments are taken for many: room for all the
// lines its bytes left could hold is then made at once, up to this many.
constexpr size_t kCommentLinesByDoubling = 4096;
constexpr int64_t kMostCommentLinesAtOnce = int64_t{1} << 22;

// Keeps Line. Past the first few thousand lines, the room the list grows
// to is taken once for as many lines as the rest of the file could hold
// (a sub-block of one character a line): memory reserved is only touched
// as lines come, where room made by doubling touches all the lines' memory
// again at each step (a million lines cost half a second so).
void KeepCommentLine(TStream* s, std::string&& Line, std::vector<std::string>& Lines) {
  if (Lines.size() == Lines.capacity() && Lines.size() >= kCommentLinesByDoubling) {
    const int64_t left = std::max<int64_t>(s->Size() - s->Position(), 0);
    Lines.reserve(Lines.size() + 1 + static_cast<size_t>(std::min(left / 2, kMostCommentLinesAtOnce)));
  }
  Lines.push_back(std::move(Line));
}

// Every non-empty line of a comment extension; a full sub-block continues
// with the next one, so that lines longer than one sub-block come back whole.
void ReadComment(TStream* s, std::vector<std::string>& lines) {
  std::string line;
  uint8_t n = 0;
  char text[kMaxSubBlock];
  while (ReadByte(s, n) && n != 0) {
    const int64_t got = ReadUpTo(s, text, n);
    line.append(text, strnlen(text, static_cast<size_t>(got)));
    if (got < n) break;
    if (n < kMaxSubBlock) {
      if (!line.empty()) KeepCommentLine(s, std::move(line), lines);
      line.clear();
    }
  }
  if (!line.empty()) KeepCommentLine(s, std::move(line), lines);
}

struct FrameInfo {
  int32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  std::vector<TRGB> table;  // local, else global; empty: neither
  int32_t table_bits = 0;
};

// The rows of a frame that its first Decoded indexes reach, whole or in
// part, in the order the decoder writes them: from the top, or the four
// interlace passes (rows 0, 8, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...).
// Rows it never reached hold nothing of the file: they are left as the
// frame was allocated, untouched, so that a frame claimed far larger than
// its codes costs what the codes gave and no more.
template <typename Each>
void ForRowsReached(const FrameInfo& F, int64_t Decoded, const Each& each) {
  const int64_t width = std::max(F.width, 1);
  int64_t rows = std::min<int64_t>((Decoded + width - 1) / width, F.height);
  if (!F.interlaced) {
    for (int32_t y = 0; y < rows; ++y) each(y);
    return;
  }
  static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int32_t p = 0; p < 4 && rows > 0; ++p)
    for (int32_t y = kStart[p]; y < F.height && rows > 0; y += kStep[p], --rows) each(y);
}

// The bytes of a frame's rows that its first Decoded indexes reach.
int64_t ReachedRowBytes(const FrameInfo& F, int64_t Decoded, const TIEBitmap* Bitmap) {
  const int64_t width = std::max(F.width, 1);
  return std::min<int64_t>((Decoded + width - 1) / width, F.height) * Bitmap->RowLen();
}

// The bitmap of the frame, in the format its colour table makes (the
// parameters hold the frame's table), allocated once its indexes are
// decoded: its memory is untouched until rows are written, and workers
// bring in the pages of the rows the indexes reached (the only ones
// written) while they are built, so that the thread that builds them does
// not take a fault (on a virtual machine, a trap to the host) for every
// page.
void AllocateFrame(const FrameInfo& f, TIEBitmap* Bitmap, const TIOParamsVals& Params, int64_t Decoded) {
  const std::vector<TRGB>& map = Params.ColorMap;
  const bool two_colour = Params.BitsPerSample == 1 && map.size() >= 2 &&
                          SameRGB(map[0], TRGB{0, 0, 0}) && SameRGB(map[1], TRGB{255, 255, 255});
  const TIEPixelFormat format =
      two_colour ? ieMono1 : Params.IsNativePixelFormat ? iePalette8 : ieRGB24;
  Bitmap->Allocate(f.width, f.height, format);
  Bitmap->PrefaultRows(ReachedRowBytes(f, Decoded, Bitmap));
}

// The frame's indexes into its bitmap (and the mask).
void BuildPixels(const FrameInfo& f, const TZeroedMemory& idx, int64_t Decoded, const GraphicControl& gc,
                 TIEBitmap* Bitmap, bool WithoutMask, std::unique_ptr<TIEMask>& Mask,
                 TIOParamsVals& Params) {
  const std::vector<TRGB>& map = Params.ColorMap;
  const TIEPixelFormat format = Bitmap->PixelFormat();
  // Without a transparent colour every pixel shows: the mask would be full,
  // and a full mask is no mask.
  const bool masked = !WithoutMask && (gc.flags & 1);
  if (!WithoutMask && !masked) Mask.reset();
  if (masked) {
    if (!Mask) Mask = std::make_unique<TIEMask>();
    // Every pixel of the rows reached is written below, and the rows not
    // reached stay hidden: the plane is not filled first.
    Mask->AllocateBits(f.width, f.height, 8);
  }
  // Indexes beyond the colour table show black.
  TRGB lookup[256] = {};
  for (size_t i = 0; i < std::min<size_t>(map.size(), 256); ++i) lookup[i] = map[i];
  if (format == iePalette8)
    for (int32_t i = 0; i < 256; ++i) Bitmap->SetPaletteEntry(i, lookup[i]);

  const bool transparent = masked;
  // The rows the codes did not reach are hidden.
  bool any_hidden = Decoded < int64_t{f.width} * f.height;
  int32_t box_left = INT32_MAX, box_top = INT32_MAX, box_right = -1, box_bottom = -1;
  ForRowsReached(f, Decoded, [&](int32_t y) {
    const uint8_t* src = idx.data() + static_cast<int64_t>(y) * f.width;
    uint8_t* row = Bitmap->GetScanline(y);
    switch (format) {
      case iePalette8:
        std::memcpy(row, src, static_cast<size_t>(f.width));
        break;
      case ieRGB24: {
        TRGB* px = reinterpret_cast<TRGB*>(row);
        for (int32_t x = 0; x < f.width; ++x) px[x] = lookup[src[x]];
        break;
      }
      default:
        std::memset(row, 0, static_cast<size_t>((f.width + 7) / 8));
        for (int32_t x = 0; x < f.width; ++x)
          if (src[x] == 1) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        break;
    }
    if (transparent) {
      // The shown pixels are 255, and their bounding box grows row by row.
      uint8_t* m = Mask->GetScanline(y);
      int32_t first = -1, last = -1;
      for (int32_t x = 0; x < f.width; ++x) {
        const bool shown = src[x] != gc.transparent;
        m[x] = shown ? 255 : 0;
        if (shown) {
          if (first < 0) first = x;
          last = x;
        } else {
          any_hidden = true;
        }
      }
      if (first >= 0) {
        box_left = std::min(box_left, first);
        box_right = std::max(box_right, last);
        box_top = std::min(box_top, y);
        box_bottom = std::max(box_bottom, y);
      }
    }
  });
  Bitmap->UnmapRows();
  if (masked) {
    if (!any_hidden) {
      Mask.reset();  // every pixel shows
    } else if (box_left <= box_right) {
      Mask->Left = box_left, Mask->Top = box_top, Mask->Right = box_right, Mask->Bottom = box_bottom;
    }
  }
}

// The header and the logical screen: version, screen size, aspect, the
// global colour table and the background colour. The reason the header is
// not read for, none when it is: data that do not begin "GIF", or that end
// inside the header.
TIEReason ReadScreen(TIEBufferedReadStream& In, TGIFScreen& Screen, std::vector<TRGB>& Global, int32_t& GlobalBits) {
  formats::TByteReader h = formats::TByteReader::FromStream(&In, kHeaderSize);
  const size_t got = h.Size();
  char version[6] = {};
  h.Bytes(version, std::min<size_t>(sizeof version, got));
  const uint16_t width = h.U16LE(), height = h.U16LE();
  const uint8_t flags = h.U8(), background = h.U8(), ratio = h.U8();
  if (std::memcmp(version, "GIF", std::min<size_t>(3, got)) != 0 || got == 0)
    return IECommonReason(TIECommonReason::NotOfFormat, ieftGIF);
  if (h.Failed()) return IECommonReason(TIECommonReason::DataEndsEarly);
  Screen.version.assign(version, sizeof version);
  Screen.width = width;
  Screen.height = height;
  Screen.ratio = ratio;
  // The background is the global table's entry; a file without one, or
  // whose index lies past it, has the record's own (black), whatever file
  // the record was read from before.
  Screen.background = TRGB{0, 0, 0};
  if (flags & 0x80) {
    GlobalBits = (flags & 7) + 1;
    Global = ReadColorTable(&In, TableEntries(flags));
    if (background < Global.size()) Screen.background = Global[background];
  }
  return {};
}

// Gives the record the logical screen, and what a GIF file's header implies
// beside it.
void GiveScreen(const TGIFScreen& Screen, TIOParamsVals& Params) {
  Params.GifVersion = Screen.version;
  Params.GifWinWidth = Screen.width;
  Params.GifWinHeight = Screen.height;
  Params.GifRatio = Screen.ratio;
  Params.GifBackground = Screen.background;
  Params.SetDpiX(DefaultDpiX);
  Params.SetDpiY(DefaultDpiY);
  Params.SamplesPerPixel = 1;
}

// An image descriptor (after its separator) and its local colour table.
// False when the data end inside them: the frame is there, but not its
// pixels.
bool ReadImageDescriptor(TIEBufferedReadStream& In, FrameInfo& F) {
  formats::TByteReader d = formats::TByteReader::FromStream(&In, kDescriptorSize);
  F.left = d.U16LE();
  F.top = d.U16LE();
  F.width = d.U16LE();
  F.height = d.U16LE();
  const uint8_t flags = d.U8();
  if (d.Failed()) {
    F = FrameInfo();
    return false;
  }
  F.interlaced = (flags & 0x40) != 0;
  if (flags & 0x80) {
    const int64_t left = In.Size() - In.Position();
    F.table = ReadColorTable(&In, TableEntries(flags));
    F.table_bits = (flags & 7) + 1;
    if (left < int64_t{TableEntries(flags)} * 3) return false;
  }
  return true;
}

// The frame's colours: its own table, else the global one, else a grey
// ramp.
void ChooseFrameTable(FrameInfo& F, const std::vector<TRGB>& Global, int32_t GlobalBits) {
  if (F.table.empty()) {
    F.table = Global;
    F.table_bits = GlobalBits;
  }
  if (F.table.empty()) {
    F.table_bits = 8;
    F.table.resize(256);
    for (int32_t i = 0; i < 256; ++i)
      F.table[static_cast<size_t>(i)] = TRGB{static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i)};
  }
}

// The frame's place, size, timing, transparency and disposal.
void SetFrameParams(const FrameInfo& F, const GraphicControl& Gc, TIOParamsVals& Params) {
  Params.GifTranspColor = Gc.transparent < F.table.size() ? F.table[Gc.transparent] : TRGB{0, 0, 0};
  Params.GifXPos = F.left;
  Params.GifYPos = F.top;
  Params.Width = F.width;
  Params.Height = F.height;
  Params.GifDelayTime = Gc.delay;
  Params.GifTransparent = Gc.flags & 1;
  Params.GifInterlaced = F.interlaced;
  Params.GifAction = (Gc.flags >> 2) & 7;
}

// The frame's colour indexes from its code stream into Idx. False when the
// read stops here (the load aborted, or refused as implausible).
// Passes over a code stream (its code size, then the sub-blocks).
void SkipImageData(TIEBufferedReadStream& In) {
  uint8_t code_size = 0;
  if (ReadByte(&In, code_size)) SkipSubBlocks(&In);
}

// Decoded: the indexes the code stream gave; Failed: it met a code that is
// not defined; PastEnd: its codes go on past the last pixel; Cut: the file
// ends inside its data; BeforeCutBlock: the indexes given before the codes
// of the sub-block the file's end cut short (-1: none).
bool DecodeFrameIndexes(TIEBufferedReadStream& In, const FrameInfo& F, bool WithoutMask,
                        const TIOParamsVals& Params, TIOProgressRec& Progress, TZeroedMemory& Idx,
                        TIEBitmap* Bitmap, int64_t& Decoded, bool& Failed, bool& PastEnd, bool& Cut,
                        int64_t& BeforeCutBlock) {
  const int64_t pixels = int64_t{F.width} * F.height;
  if (pixels == 0) {
    Progress.Refuse(GIFReason(TGifReason::EmptyImage, F.width, F.height));
    return false;
  }
  // The indexes, the frame and its mask all come from the frame's own code
  // stream, its sub-blocks up to their end, not from whatever follows it in
  // the file: a small frame followed by junk read as a frame must not claim
  // the junk's bytes.
  const int64_t pos = In.Position();
  SkipImageData(In);
  const int64_t coded = In.Position() - pos;
  In.SetPosition(pos);
  if (!IEClaimPlausible(Progress, F.width, F.height, ieRGB24, !WithoutMask,
                        IEDataCanHold(pixels, coded, kGIFLZWMaxExpansion)))
    return false;
  try {
    Idx = TZeroedMemory(static_cast<size_t>(pixels));
  } catch (const std::bad_alloc&) {
    Progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForMachine, F.width, F.height, IEMegabytes(pixels)));
    return false;
  }
  // The indexes' memory is touched only as the decoder writes them, from
  // the first on, more slowly than workers can bring their pages in: as
  // many of them as the codes would give at a plain picture's ratio are
  // brought in ahead of it, no more before the codes have given them.
  PrefaultZeroedBlock(Idx.data(), Idx.size(), TFillOrder::FromStart,
                      static_cast<size_t>(std::min(pixels, coded * kIndexesPrefaultedPerByte)));
  // The record's own decoder, else the installed one. Only the built-in
  // decoder tells how far its code stream went; another is taken at its
  // word.
  const TGIFLZWDecompressProc decode =
      Params.GifLZWDecompress ? Params.GifLZWDecompress : DefaultGIFLZWDecompress;
  Decoded = pixels;
  if (decode == GIFLZWDecode)
    Decoded = GIFLZWDecodeCounted(&In, F.height, F.width, F.interlaced, Idx.data(), &PastEnd, &Cut,
                                  &BeforeCutBlock);
  else if (decode)
    decode(&In, F.height, F.width, F.interlaced, Idx.data());
  // A code stream that failed puts the position back; one that gave nothing
  // at all is no image.
  Failed = In.Position() == pos;
  // A bad code after the last pixel costs no pixel: the frame is whole
  // (though flagged for its codes past the end), and the blocks after it
  // are read past its data.
  if (Failed && decode == GIFLZWDecode && Decoded >= pixels) {
    SkipImageData(In);
    Failed = false;
  }
  if (Failed && Decoded == 0) {
    Bitmap->FreeImage(true);
    Progress.Refuse(GIFReason(TGifReason::NoPixels));
    return false;
  }
  AllocateFrame(F, Bitmap, Params, Decoded);
  return true;
}

// How many indexes, in the order the decoder wrote them, come before the
// first that the frame's colour table lacks (the transparent one aside: it
// takes no colour); -1 where none does.
int64_t IndexesBeforeOnePastTable(const FrameInfo& F, const TZeroedMemory& Idx, int64_t Decoded,
                                  const GraphicControl& Gc) {
  const size_t colours = F.table.size();
  if (colours >= 256) return -1;
  int64_t before = 0, found = -1;
  ForRowsReached(F, Decoded, [&](int32_t y) {
    if (found >= 0) return;
    const uint8_t* row = Idx.data() + static_cast<int64_t>(y) * F.width;
    const int64_t count = std::min<int64_t>(F.width, Decoded - before);
    for (int64_t x = 0; x < count; ++x)
      if (row[x] >= colours && !((Gc.flags & 1) && row[x] == Gc.transparent)) {
        found = before + x;
        return;
      }
    before += F.width;
  });
  return found;
}

// The rows of a frame, from the top, that Decoded indexes fill whole, in the
// order the decoder writes them (the interlace passes put row 1 in the last
// pass); Given receives how many rows from the top hold any index the
// decoder wrote (a later pass's rows lie further down than the whole ones).
int32_t WholeRowsFromTop(const FrameInfo& F, int64_t Decoded, int32_t& Given) {
  const int64_t width = std::max(F.width, 1);
  const int64_t rows = Decoded / width, touched = (Decoded + width - 1) / width;
  if (!F.interlaced || rows >= F.height) {
    Given = static_cast<int32_t>(std::min<int64_t>(touched, F.height));
    return static_cast<int32_t>(std::min<int64_t>(rows, F.height));
  }
  std::vector<bool> whole(static_cast<size_t>(F.height), false);
  int64_t n = 0;
  Given = 0;
  static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
  for (int32_t p = 0; p < 4 && n < touched; ++p)
    for (int32_t r = kStart[p]; r < F.height && n < touched; r += kStep[p], ++n) {
      if (n < rows) whole[static_cast<size_t>(r)] = true;
      Given = std::max(Given, r + 1);
    }
  int32_t top = 0;
  while (top < F.height && whole[static_cast<size_t>(top)]) ++top;
  return top;
}

// Judges a decoded frame's rows against its data: false when the frame is
// damaged before its last pixel (the load refused, its rows told), else the
// load is flagged where its data go on past the last pixel or are cut there.
bool JudgeFrameRows(const FrameInfo& F, const TZeroedMemory& Idx, const GraphicControl& Gc, int64_t Decoded,
                    bool Failed, bool PastEnd, bool Cut, int64_t BeforeCutBlock, TIOProgressRec& Progress,
                    TIOParamsVals& Params) {
  // An index the colour table lacks stands for no colour of the file:
  // the codes went wrong at that pixel at the latest, however well they
  // decode after it. Its row and the rows after it are not the file's;
  // every row decoded is shown.
  if (const int64_t stray = IndexesBeforeOnePastTable(F, Idx, Decoded, Gc); stray >= 0) {
    int32_t given = 0, unused = 0;
    WholeRowsFromTop(F, Decoded, given);
    Params.ValidRows = WholeRowsFromTop(F, stray, unused);
    Params.DecodedRows = given;
    Progress.Refuse(GIFReason(TGifReason::IndexPastTable, static_cast<int64_t>(F.table.size())));
    return false;
  }
  // A frame whose data end, or go wrong, before its last pixel is
  // damaged: its whole rows stay, the load is refused.
  if (Failed || Decoded < int64_t{F.width} * F.height) {
    // Codes that fail in a sub-block the file's end cut short: its
    // length claimed bytes the file lacks, its blocks out of step with
    // their lengths (a block removed, a length damaged), and none of its
    // codes is vouched for. A file only cut keeps every code it holds.
    const int64_t vouched = Failed && Cut && BeforeCutBlock >= 0 ? std::min(Decoded, BeforeCutBlock) : Decoded;
    int32_t unused = 0;
    Params.ValidRows = WholeRowsFromTop(F, vouched, unused);
    WholeRowsFromTop(F, Decoded, Params.DecodedRows);
    Progress.Refuse(Failed ? GIFReason(TGifReason::UndefinedCode)
                           : IECommonReason(TIECommonReason::DataEndsBeforeLastRow));
    return false;
  }
  // Codes past the last pixel: the frame's codes and its pixels do not
  // agree, and nothing tells which of them went wrong where. As for any
  // data that go on past a picture's last row, the fault is met there:
  // every row is shown, the file flagged. The passes of an interlaced
  // frame have all been written by then too.
  // A file cut inside the data after the last pixel holds the whole
  // frame, but not all the file it was: flagged the same way.
  if (PastEnd)
    Progress.ReportFault(GIFReason(TGifReason::DataPastLastPixel), F.height);
  else if (Cut)
    Progress.ReportFault(GIFReason(TGifReason::DataEndsAfterLastPixel), F.height);
  return true;
}

}  // namespace

void ReadGIFStream(TStream* Stream, TIEBitmap* Bitmap, int32_t& FrameCount, bool WithoutMask,
                   std::unique_ptr<TIEMask>& Mask, bool ParamsOnly, TIOProgressRec& Progress,
                   TIOParamsVals& Params, TGIFResume* Resume) {
  FrameCount = 0;
  if (!WithoutMask) Mask.reset();
  Progress.Per1 = 1;
  Progress.Report(0);
  if (Progress.IsAborting()) return;

  // Byte-sized reads through a read-ahead buffer; the caller's stream is put
  // after what was read. A read that goes on from the frame before starts
  // there, with the header the first read kept, and reads one frame: a
  // small buffer, filled once, costs that frame's bytes, not the file's.
  const bool resumed = Resume && Resume->position > 0 && Resume->frame <= Params.GifImageIndex;
  if (resumed) Stream->SetPosition(Resume->position);
  TIEBufferedReadStream in(Stream, std::clamp<int64_t>(Stream->Size() - Stream->Position(), 1,
                                                       resumed ? 1 << 12 : 1 << 16));
  const formats::TStreamPositionGuard sync(Stream, &in);

  std::vector<TRGB> global;
  int32_t global_bits = 0;
  if (resumed) {
    global = Resume->global;
    global_bits = Resume->global_bits;
  } else {
    TGIFScreen screen;
    if (const TIEReason refused = ReadScreen(in, screen, global, global_bits); refused.Given())
      return Progress.Refuse(refused);
    GiveScreen(screen, Params);
    if (Resume) Resume->screen = std::move(screen);
    if (in.Position() >= in.Size()) return Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  }

  // The blocks up to the trailer: extensions, and images counted as frames;
  // only the wanted frame is decoded, the others are passed over.
  const int32_t wanted = Params.GifImageIndex;
  GraphicControl gc;
  int32_t frame = resumed ? Resume->frame : 0;
  bool stray_met = false;
  // A row past every frame's last one.
  constexpr int64_t kAfterLastRow = int64_t{1} << 40;
  // Where the next frame's blocks begin, and its control flags, for a
  // first read that tells each frame's place.
  TGIFCoverFrame* const cover = Resume && !resumed ? Resume->cover : nullptr;
  int64_t blocks_at = in.Position();
  GraphicControl met;
  while (!Progress.IsAborting()) {
    uint8_t b = 0;
    if (!ReadByte(&in, b) || b == kTrailer) break;
    if (b == kExtensionIntroducer) {
      uint8_t label = 0;
      if (!ReadByte(&in, label)) break;
      if (label == kGraphicControlLabel && frame == wanted) {
        gc = GraphicControl();
        ReadGraphicControl(&in, gc);
        met = gc;
      } else if (label == kGraphicControlLabel && cover) {
        met = GraphicControl();
        ReadGraphicControl(&in, met);
      } else if (label == kCommentLabel) {
        ReadComment(&in, Params.GifComments);
      } else {
        SkipSubBlocks(&in);
      }
      continue;
    }
    if (b != kImageSeparator) {
      // Stray bytes between blocks: data out of place, the blocks before
      // them lost or damaged. Before the frame asked for, its descriptor
      // and data are those of a damaged file; after it, its rows are whole.
      if (!stray_met && !ParamsOnly)
        Progress.ReportFault(IECommonReason(TIECommonReason::DamagedData), frame > wanted ? kAfterLastRow : 0);
      stray_met = true;
      continue;
    }

    FrameInfo f;
    const bool described = ReadImageDescriptor(in, f);
    const TGIFFrameRect place{static_cast<uint16_t>(f.left), static_cast<uint16_t>(f.top),
                              static_cast<uint16_t>(f.width), static_cast<uint16_t>(f.height)};
    if (Resume && Resume->places && !resumed && described)
      Resume->places->Take(Params.GifWinWidth, Params.GifWinHeight, place);
    if (cover && described) cover->Take(frame, blocks_at, place, met.flags, Params.GifWinWidth, Params.GifWinHeight);
    met = GraphicControl();
    if (!described) {
      // The file ends in the frame's descriptor or colour table: a frame,
      // none of whose pixels are there.
      if (frame == wanted && !ParamsOnly) {
        SetFrameParams(f, gc, Params);
        Progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
      }
      ++frame;
      break;
    }
    if (frame != wanted) {
      uint8_t code_size = 0;
      if (!ReadByte(&in, code_size)) break;
      SkipSubBlocks(&in);
      ++frame;
      blocks_at = in.Position();
      continue;
    }

    Progress.Report(30);
    if (Progress.IsAborting()) break;
    ChooseFrameTable(f, global, global_bits);
    SetFrameParams(f, gc, Params);

    // Fresh zeroed memory: indexes the code stream does not reach stay 0
    // without a pass that clears 24 MB of a large frame first.
    TZeroedMemory idx;
    int64_t decoded = 0, before_cut_block = -1;
    bool failed = false, past_end = false, cut = false;
    Params.BitsPerSample = f.table_bits;
    Params.ColorMap.assign(static_cast<size_t>(1) << f.table_bits, TRGB{0, 0, 0});
    std::copy_n(f.table.begin(), std::min(f.table.size(), Params.ColorMap.size()),
                Params.ColorMap.begin());
    // Composing, a frame of no pixels shows nothing: its data are passed over.
    const bool no_pixels = Resume && int64_t{f.width} * f.height == 0;
    if (ParamsOnly || no_pixels)
      SkipImageData(in);
    else if (!DecodeFrameIndexes(in, f, WithoutMask, Params, Progress, idx, Bitmap, decoded, failed,
                                 past_end, cut, before_cut_block))
      break;
    Progress.Report(70);
    if (Progress.IsAborting()) break;
    if (!ParamsOnly && !no_pixels) {
      // A frame up to the 65535 pixels a side that GIF holds reads whatever
      // follows its data: what it may cost was weighed against its code
      // stream before its memory was taken.
      BuildPixels(f, idx, decoded, gc, Bitmap, WithoutMask, Mask, Params);
      if (!JudgeFrameRows(f, idx, gc, decoded, failed, past_end, cut, before_cut_block, Progress, Params)) {
        ++frame;
        break;
      }
    }
    ++frame;
    blocks_at = in.Position();
    if (Resume) {
      Resume->position = in.Position();
      Resume->frame = frame;
      if (!resumed) {
        Resume->global = global;
        Resume->global_bits = global_bits;
      }
    }
    if (resumed) break;
  }
  Params.SetImageCount(frame);
  FrameCount = frame;
  if (!Progress.IsAborting()) Progress.Report(100);
}

// ---- writer

namespace {

// Comment lines: the lines that fit a sub-block share one extension; a longer
// line gets an extension of its own, cut into full sub-blocks, which the
// reader joins again. Empty lines are left out (a zero length ends a chain).
// Without any line no extension is written at all: an extension whose first
// sub-block is the terminator is legal, but readers built on the common
// GIF library refuse the whole file for it. Our reader takes both.
void WriteComments(TFormatWriter& w, const std::vector<std::string>& lines) {
  bool open = false;
  auto begin = [&] {
    w.Byte(kExtensionIntroducer);
    w.Byte(kCommentLabel);
    open = true;
  };
  auto end = [&] {
    w.Byte(0);
    open = false;
  };
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    if (line.size() < static_cast<size_t>(kMaxSubBlock)) {
      if (!open) begin();
      w.Byte(static_cast<uint8_t>(line.size()));
      w.Put(line.data(), static_cast<int64_t>(line.size()));
      continue;
    }
    if (open) end();
    begin();
    for (size_t at = 0; at < line.size(); at += kMaxSubBlock) {
      const size_t n = std::min<size_t>(kMaxSubBlock, line.size() - at);
      w.Byte(static_cast<uint8_t>(n));
      w.Put(line.data() + at, static_cast<int64_t>(n));
    }
    end();
  }
  if (open) end();
}

}  // namespace

namespace {

// The picture the writer encodes: the given one or a copy in a format it
// writes (1 bit, a palette or 24 bits), its colour table and one index byte
// for each pixel.
struct GifPicture {
  int32_t width = 0, height = 0;
  TIEBitmap* work = nullptr;
  std::unique_ptr<TIEBitmap> owned;  // the copy, when one was made
  // The two entries of a 1-bit table: black and white, or the picture's own
  // two colours, which the table holds as well as any others.
  TRGB ink0{0, 0, 0}, ink1{255, 255, 255};
  bool alpha = false;
  TIEBitmap* alpha_channel = nullptr;  // the given picture's
  int32_t table_bits = 0;
  // The entries for colours; with alpha the next one is the transparent one.
  int32_t colours = 0;
  std::vector<TRGB> palette = std::vector<TRGB>(256, TRGB{0, 0, 0});
  std::unique_ptr<TIEQuantizer> quantizer;
  TZeroedMemory idx;
};

// The working image for a table of Bits bits.
void ChooseWorkingImage(TIEBitmap* Bitmap, int32_t Bits, GifPicture& P) {
  P.work = Bitmap;
  const TIEPixelFormat format = Bitmap->PixelFormat();
  if (format != ieMono1 && format != iePalette8 && format != ieRGB24) {
    P.owned = std::make_unique<TIEBitmap>();
    P.owned->Assign(Bitmap);
    P.owned->ConvertFormat(ieRGB24);
    P.work = P.owned.get();
  }
  if (Bits == 1 && P.work->PixelFormat() != ieMono1) {
    TRGB c1, c2;
    std::unique_ptr<TIEBitmap> two(BuildTwoColorBitmap(P.work, c1, c2));
    if (two) {
      P.ink0 = c1;
      P.ink1 = c2;
    } else {
      two = std::make_unique<TIEBitmap>();
      two->Assign(P.work);
      two->ConvertFormat(ieMono1);
    }
    P.owned = std::move(two);
    P.work = P.owned.get();
  } else if (Bits > 1 && P.work->PixelFormat() == ieMono1) {
    P.owned = std::make_unique<TIEBitmap>();
    P.owned->Assign(P.work);
    P.owned->ConvertFormat(ieRGB24);
    P.work = P.owned.get();
  }
}

// The indexes of a 1-bit picture: its bits, with the transparent entry
// where its alpha is below half, as the other pictures below.
void IndexOneBitPixels(GifPicture& P) {
  P.palette[0] = P.ink0;
  P.palette[1] = P.ink1;
  for (int32_t y = 0; y < P.height; ++y) {
    const uint8_t* row = P.work->GetScanline(y);
    uint8_t* out = P.idx.data() + static_cast<int64_t>(y) * P.width;
    for (int32_t x = 0; x < P.width; ++x) out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (P.alpha_channel) {
      const uint8_t* a = P.alpha_channel->GetScanline(y);
      for (int32_t x = 0; x < P.width; ++x)
        if (a[x] < 128) out[x] = static_cast<uint8_t>(P.colours);
      P.alpha_channel->UnmapRows();
    }
  }
  P.work->UnmapRows();
}

// The indexes of a picture of a palette or of 24 bits, through a quantizer
// that also fills the table.
void IndexByQuantizer(GifPicture& P) {
  // With alpha the transparent entry leaves a grey ramp one short of the
  // levels: a grey picture keeps its own levels while they fit. The colours
  // of hidden pixels take no entry: four colours and the transparent one
  // fit two bits.
  const auto greys = P.alpha ? TIEQuantizer::gqOwnLevels : TIEQuantizer::gqRampUnlessItMovesLevels;
  P.quantizer = std::make_unique<TIEQuantizer>(P.work, P.colours, P.palette.data(), -1, greys, P.alpha_channel);
  const bool paletted = P.work->PixelFormat() == iePalette8;
  const auto map_rows = [&P, paletted](int64_t first, int64_t last) {
    std::vector<uint8_t> alpha_row(P.alpha ? static_cast<size_t>(P.width) : 0);
    for (int64_t r = first; r < last; ++r) {
      const auto y = static_cast<int32_t>(r);
      if (P.alpha_channel) {
        std::memcpy(alpha_row.data(), P.alpha_channel->GetScanline(y), static_cast<size_t>(P.width));
        P.alpha_channel->UnmapRows();
      }
      const uint8_t* row = P.work->GetScanline(y);
      uint8_t* out = P.idx.data() + r * P.width;
      if (!paletted) P.quantizer->RGBToIndexes(reinterpret_cast<const TRGB*>(row), P.width, out);
      for (int32_t x = 0; x < P.width; ++x) {
        // GIF shows a pixel or hides it: soft alpha is cut at half, as
        // other writers cut it; a cut at 255 hid every pixel not wholly
        // opaque.
        if (P.alpha && alpha_row[static_cast<size_t>(x)] < 128)
          out[x] = static_cast<uint8_t>(P.colours);
        else if (paletted)
          out[x] = row[x] < P.colours
                       ? row[x]
                       : static_cast<uint8_t>(P.quantizer->RGBToIndex(P.work->GetPaletteEntry(row[x])));
      }
    }
  };
  // Rows of a picture in memory map on their own: on the pool's threads,
  // some tens of thousands of pixels a band at least.
  if (P.work->Location() == ieMemory && (!P.alpha_channel || P.alpha_channel->Location() == ieMemory))
    TThreadPool::Shared().ParallelFor(P.height, std::max<int64_t>(1, (int64_t{1} << 16) / std::max(P.width, 1)),
                                      map_rows);
  else
    map_rows(0, P.height);
  P.work->UnmapRows();
}

// Whether a pixel of Image is Colour exactly.
bool SomePixelIs(TIEBitmap* Image, const TRGB& Colour) {
  const TIEPixelFormat format = Image->PixelFormat();
  std::vector<bool> entry;  // of a palette: whether the entry is the colour
  if (format == iePalette8) {
    for (int32_t i = 0; i < Image->GetPaletteLen(); ++i) entry.push_back(Image->GetPaletteEntry(i) == Colour);
    if (std::find(entry.begin(), entry.end(), true) == entry.end()) return false;
  }
  bool found = false;
  for (int32_t y = 0; y < Image->Height() && !found; ++y) {
    const uint8_t* row = Image->GetScanline(y);
    if (format == ieRGB24) {
      const auto* px = reinterpret_cast<const TRGB*>(row);
      found = std::find(px, px + Image->Width(), Colour) != px + Image->Width();
    } else if (format == iePalette8) {
      for (int32_t x = 0; x < Image->Width() && !found; ++x) found = row[x] < entry.size() && entry[row[x]];
    } else {
      for (int32_t x = 0; x < Image->Width() && !found; ++x) found = Image->PixelRGBInRow(row, x) == Colour;
    }
  }
  Image->UnmapRows();
  return found;
}

// The table's index of a colour of the parameters (background, transparent).
int32_t TableIndexOf(const GifPicture& P, const TRGB& Colour) {
  if (P.quantizer && P.work->PixelFormat() == ieRGB24) return P.quantizer->RGBToIndex(Colour);
  return NearestPaletteIndex(P.palette.data(), P.work->PixelFormat() == ieMono1 ? 2 : P.colours, Colour);
}

// The header and the global colour table.
void WriteScreen(TFormatWriter& W, const GifPicture& P, const TIOParamsVals& Params) {
  // Extensions follow, so the version is always 89a.
  uint8_t head[kHeaderSize] = {'G', 'I', 'F', '8', '9', 'a'};
  StoreLE16(head + 6, static_cast<uint32_t>(P.width));
  StoreLE16(head + 8, static_cast<uint32_t>(P.height));
  head[10] = static_cast<uint8_t>(0x80 | (P.table_bits - 1) << 4 | (P.table_bits - 1));
  head[11] = static_cast<uint8_t>(TableIndexOf(P, Params.GifBackground));
  head[12] = 0;
  W.Put(head, kHeaderSize);
  std::vector<uint8_t> table(static_cast<size_t>(3) << P.table_bits);
  for (int32_t i = 0; i < (1 << P.table_bits); ++i) {
    table[static_cast<size_t>(i) * 3] = P.palette[static_cast<size_t>(i)].r;
    table[static_cast<size_t>(i) * 3 + 1] = P.palette[static_cast<size_t>(i)].g;
    table[static_cast<size_t>(i) * 3 + 2] = P.palette[static_cast<size_t>(i)].b;
  }
  W.Put(table.data(), static_cast<int64_t>(table.size()));
}

// The graphic control extension and the image descriptor.
void WriteFrameHead(TFormatWriter& W, const GifPicture& P, const TIOParamsVals& Params, bool Transparent) {
  W.Byte(kExtensionIntroducer);
  W.Byte(kGraphicControlLabel);
  W.Byte(4);
  W.Byte(static_cast<uint8_t>((Params.GifAction & 7) << 2 | (Transparent ? 1 : 0)));
  W.Word(static_cast<uint32_t>(Params.GifDelayTime));
  W.Byte(static_cast<uint8_t>(P.alpha ? P.colours : TableIndexOf(P, Params.GifTranspColor)));
  W.Byte(0);

  uint8_t desc[1 + kDescriptorSize] = {kImageSeparator};
  StoreLE16(desc + 1, static_cast<uint32_t>(Params.GifXPos));
  StoreLE16(desc + 3, static_cast<uint32_t>(Params.GifYPos));
  StoreLE16(desc + 5, static_cast<uint32_t>(P.width));
  StoreLE16(desc + 7, static_cast<uint32_t>(P.height));
  desc[9] = static_cast<uint8_t>(Params.GifInterlaced ? 0x40 : 0);
  W.Put(desc, sizeof desc);
}

// Whether an alpha channel has a pixel below half.
bool HidesAPixel(TIEBitmap* Alpha) {
  bool hides = false;
  for (int32_t y = 0; y < Alpha->Height() && !hides; ++y) {
    const uint8_t* a = Alpha->GetScanline(y);
    for (int32_t x = 0; x < Alpha->Width() && !hides; ++x) hides = a[x] < 128;
  }
  Alpha->UnmapRows();
  return hides;
}

}  // namespace

void WriteGIFStream(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                    TIOProgressRec& Progress) {
  Progress.Per1 = 1;
  Progress.Report(0);
  if (Progress.IsAborting()) return;
  const int32_t bits = std::clamp(Params.BitsPerSample, 1, 8);
  GifPicture p;
  p.width = Bitmap->Width();
  p.height = Bitmap->Height();
  if (p.width <= 0 || p.height <= 0) return Progress.Refuse(IECommonReason(TIECommonReason::NothingToSave));
  // The screen and the frame hold each side in 16 bits.
  if (p.width > 0xFFFF || p.height > 0xFFFF)
    return Progress.Refuse(
        IECommonReason(TIECommonReason::PictureTooLargeForFormat, ieftGIF, p.width, p.height, 0xFFFF));
  ChooseWorkingImage(Bitmap, bits, p);

  // Alpha that hides no pixel (none below half, where a pixel turns
  // transparent) takes no entry from the picture's colours.
  p.alpha = Bitmap->HasAlphaChannel() && HidesAPixel(Bitmap->GetAlphaChannel());
  p.alpha_channel = p.alpha ? Bitmap->GetAlphaChannel() : nullptr;
  // One bit holds two colours or one colour and the transparent entry, not
  // both: a one-bit picture with alpha gets a table of two bits, its two
  // colours and the transparent entry last.
  p.table_bits = bits == 1 && p.alpha ? 2 : bits;
  p.colours = 1 << p.table_bits;
  if (p.alpha) {
    --p.colours;
    Params.GifTransparent = 1;
  }
  // Every index is written below; fresh memory needs no clearing pass.
  p.idx = TZeroedMemory(static_cast<size_t>(p.width) * p.height);
  if (p.work->PixelFormat() == ieMono1)
    IndexOneBitPixels(p);
  else
    IndexByQuantizer(p);
  Progress.Report(30);
  if (Progress.IsAborting()) return;

  // A transparent colour of the record hides the pixels of that colour; one
  // that no pixel has (a file's unused transparent entry) hides nothing,
  // where its entry would hide the pixels of the colour nearest to it.
  const bool transparent =
      Params.GifTransparent && (p.alpha || SomePixelIs(Bitmap, Params.GifTranspColor));

  TFormatWriter w(Stream, Progress);
  WriteScreen(w, p, Params);
  WriteFrameHead(w, p, Params, transparent);
  Progress.Report(70);
  if (Progress.IsAborting()) return;

  const TGIFLZWCompressProc encode = Params.GifLZWCompress ? Params.GifLZWCompress : DefaultGIFLZWCompress;
  // A program that left no encoder in place writes no GIF file.
  if (!encode) return Progress.Refuse(IECommonReason(TIECommonReason::NoWriter, ieftGIF));
  try {
    encode(Stream, p.height, p.width, Params.GifInterlaced != 0, p.idx.data(), p.table_bits);
  } catch (const EStreamError& e) {
    return Progress.Refuse(IEReasonOfSystemError(e.ErrorCode(), /*Writing=*/true));
  }
  WriteComments(w, Params.GifComments);
  w.Byte(kTrailer);
  if (!Progress.IsAborting()) Progress.Report(100);
}

void WriteGIFFile(const std::string& FileName, TIEBitmap* Bitmap, TIOParamsVals& Params,
                  TIOProgressRec& Progress) {
  TFileStream file(FileName, fmCreate);
  WriteGIFStream(&file, Bitmap, Params, Progress);
}

// ---- frame removal

int32_t DeleteGIFImage(const std::string& FileName, int32_t Index, bool SaveBack) {
  TMemoryStream copy;
  int32_t kept = 0;
  // Only a copy of a file read to its end replaces it.
  bool whole = false;
  {
    TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
    TIEBufferedReadStream in(&file, std::clamp<int64_t>(file.Size(), 1, 1 << 16));
    formats::TByteReader h = formats::TByteReader::FromStream(&in, kHeaderSize);
    if (h.Size() < kHeaderSize || std::memcmp(h.Here(), "GIF", 3) != 0) return 0;
    std::vector<uint8_t> head(h.Here(), h.Here() + kHeaderSize);
    std::memcpy(head.data() + 3, "89a", 3);
    copy.WriteBuffer(head.data(), kHeaderSize);
    h.Seek(10);  // past the version and the screen size
    const uint8_t screen_flags = h.U8();
    std::vector<uint8_t> buf(3 * 256);
    if (screen_flags & 0x80) {
      const int64_t got = ReadUpTo(&in, buf.data(), TableEntries(screen_flags) * 3);
      copy.WriteBuffer(buf.data(), got);
    }
    // Copies sub-blocks up to the zero length; false when the file ended
    // inside them.
    auto copy_sub_blocks = [&]() {
      uint8_t n = 0;
      while (ReadByte(&in, n)) {
        copy.WriteBuffer(&n, 1);
        if (n == 0) return true;
        const int64_t got = ReadUpTo(&in, buf.data(), n);
        copy.WriteBuffer(buf.data(), got);
        if (got < n) return false;
      }
      return false;
    };
    int32_t frame = 0;
    for (;;) {
      uint8_t b = 0;
      if (!ReadByte(&in, b) || b == kTrailer) {
        whole = true;
        break;
      }
      if (b == kExtensionIntroducer) {
        uint8_t label = 0;
        if (!ReadByte(&in, label)) break;
        if (label == kGraphicControlLabel && frame == Index) {
          if (!SkipSubBlocks(&in)) break;
        } else {
          copy.WriteBuffer(&b, 1);
          copy.WriteBuffer(&label, 1);
          if (!copy_sub_blocks()) break;
        }
        continue;
      }
      if (b != kImageSeparator) continue;
      formats::TByteReader d = formats::TByteReader::FromStream(&in, kDescriptorSize);
      if (d.Size() < kDescriptorSize) break;
      const uint8_t* descriptor = d.Here();
      d.Skip(8);  // place and size
      const uint8_t flags = d.U8();
      const int64_t table = (flags & 0x80) ? TableEntries(flags) * 3 : 0;
      bool complete = true;
      if (frame == Index) {
        const int64_t after = in.Position() + table + 1;
        if (after > in.Size()) break;
        in.SetPosition(after);
        complete = SkipSubBlocks(&in);
      } else {
        ++kept;
        copy.WriteBuffer(&b, 1);
        copy.WriteBuffer(descriptor, kDescriptorSize);
        const int64_t got = ReadUpTo(&in, buf.data(), table);
        copy.WriteBuffer(buf.data(), got);
        uint8_t code_size = 0;
        complete = got == table && ReadByte(&in, code_size);
        if (complete) {
          copy.WriteBuffer(&code_size, 1);
          complete = copy_sub_blocks();
        }
      }
      ++frame;
      if (!complete) break;
    }
    const uint8_t trailer = kTrailer;
    copy.WriteBuffer(&trailer, 1);
  }
  if (SaveBack && whole) {
    TAtomicFileWriter out(FileName);
    out.Stream()->WriteBuffer(copy.Memory(), copy.Size());
    out.Commit();
  }
  return kept;
}

// ---- the load of the input/output component

namespace {

// Whether a picture of one frame can hand its memory to the caller's bitmap
// instead of being copied whole once more: not into a platform bitmap or a
// caller's block (their rows stay where they are), nor where the caller
// would have kept a picture of this size in a temporary file.
bool TakesFrameMemory(const TIEBitmap& Target, const TIEBitmap& Frame) {
  const int64_t bytes = int64_t{(Frame.Width() * IEBitsPerPixel[Frame.PixelFormat()] + 31) / 32 * 4} * Frame.Height();
  return Frame.Location() == ieMemory && Target.Location() != ieTBitmap && !Target.ExternalBitmap() &&
         !Target.ExternalMemory() && bytes <= Target.MemoryThreshold;
}

// Gives Frame the alpha channel of Mask, the pixels its transparent index
// hides. A mask is kept only where it hides some pixel, and its rows outside
// the box of the shown ones hide every pixel: the alpha channel starts
// hidden (its memory untouched) and takes the box's rows alone, so that a
// frame whose codes reached a few of its rows costs those.
void TakeMaskAsAlpha(TIEBitmap& Frame, const TIEMask& Mask) {
  TIEBitmap* a = Frame.AllocateAlphaChannel();
  if (!Mask.IsEmpty())
    for (int32_t y = std::max(Mask.Top, 0); y <= std::min(Mask.Bottom, Frame.Height() - 1); ++y) {
      std::memcpy(a->GetScanline(y), Mask.GetScanline(y), static_cast<size_t>(Frame.Width()));
      a->UnmapRows();
    }
  a->Full = false;
}

// Gives Bitmap the picture the frames drawn on Composed make. It holds the
// colours of every table drawn, not the last frame's only: a save writes it
// as a picture of 8 bits a pixel, where a two-colour frame over colour ones
// left it written in 1.
void ShowComposed(TGIFCanvas& Composed, TIEBitmap* Bitmap, TIOParamsVals& Params) {
  Params.BitsPerSample = 8;
  TIEBitmap scratch;
  TIEBitmap* picture = Composed.Picture(scratch);
  if (!picture) return;
  // Composing ends once the picture is shown: the canvas's memory is the
  // picture's where it is the picture.
  if ((picture == &scratch || picture == &Composed.canvas) && TakesFrameMemory(*Bitmap, *picture))
    picture->MoveDataTo(Bitmap);
  else
    Bitmap->Assign(picture);
  if (Bitmap->HasAlphaChannel() && Bitmap->GetAlphaChannel()->Full) Bitmap->RemoveAlphaChannel();
}

// Gives Bitmap the one frame of a file read alone: the frame's memory where
// the bitmap would keep a picture of its size.
void ShowAlone(TIEBitmap& Frame, TIEBitmap* Bitmap) {
  if (TakesFrameMemory(*Bitmap, Frame))
    Frame.MoveDataTo(Bitmap);
  else
    Bitmap->Assign(&Frame);
  if (Bitmap->HasAlphaChannel() && Bitmap->GetAlphaChannel()->Full) Bitmap->RemoveAlphaChannel();
}

// An animation whose frames' places, which the first read gave, show a
// canvas they could not cover is refused before its frames are decoded:
// true when it is. Later reads give no places.
bool PlacesRefused(TGIFResume& Resume, const TGIFPlaces& Places, int32_t Frames, TIOProgressRec& Progress) {
  Resume.places = nullptr;
  if (Frames <= 1 || Progress.IsAborting() || Places.Hold()) return false;
  Progress.Refuse(IECommonReason(TIECommonReason::ClaimTooLargeForData, Places.Width(), Places.Height()));
  return true;
}

// Asked for a frame after the first, the frames' places are weighed in a
// pass over the file's blocks before the first frame is decoded: a large
// first frame, then a dot far from it, is refused for the canvas their
// places make before the first frame costs its pixels. True when it is.
// The pass also finds the last frame up to the one asked for that hides
// every frame before it (Cover), and gives Resume the file's colour table,
// Params its logical screen, Frames the frames it counted and Comments the
// file's comments, for a read that starts at that frame. True too when the load was stopped
// during the pass.
bool PlacesRefusedFirst(TStream* In, int64_t Start, TGIFPlaces& Places, TGIFCoverFrame& Cover, TGIFResume& Resume,
                        int32_t& Frames, std::vector<std::string>& Comments, TIOParamsVals& Params,
                        TIOProgressRec& Progress) {
  In->SetPosition(Start);
  TIOParamsVals walked(nullptr);
  walked.GifImageIndex = 0;
  TGIFResume walk;
  walk.places = &Places;
  walk.cover = &Cover;
  TIEBitmap nothing;
  std::unique_ptr<TIEMask> no_mask;
  Frames = 0;
  // The pass stops with the load (stopped by the user, or by a load started
  // meanwhile), as the read of each frame does. Reading parameters only, it
  // refuses no more than a header the read of the first frame would refuse
  // the same; the faults it meets are met again by that read, and told
  // then.
  TIOProgressRec quiet;
  quiet.Aborting = Progress.Aborting;
  quiet.RefusalReason = Progress.RefusalReason;
  ReadGIFStream(In, &nothing, Frames, true, no_mask, true, quiet, walked, &walk);
  // The record has the logical screen from the pass, read once: a read
  // that starts at a later frame does not read the header.
  if (walk.screen) GiveScreen(*walk.screen, Params);
  if (Progress.IsAborting()) return true;
  Resume.global = std::move(walk.global);
  Resume.global_bits = walk.global_bits;
  Comments = std::move(walked.GifComments);
  return PlacesRefused(walk, Places, Frames, Progress);
}

// What a frame's read told of the frame shown: damaged, read alone (the
// file's only frame), the first read after frames passed over; its rows
// sound and given, where it stands and its height.
struct TShownFrame {
  bool damaged = false, alone = false, after_passed = false;
  int32_t rows = 0, given = 0, y = 0, height = 0;
};

// Gives Bitmap the frame shown, alone or on the canvas, with its faults and
// its sound rows.
void ShowFrame(TIEBitmap& Frame, TIEBitmap* Bitmap, TGIFCanvas& Composed, TIOParamsVals& Params,
               const TShownFrame& F, TIEFaultLog& FrameFaults, TIEFaultLog* Faults) {
  if (F.alone) {
    ShowAlone(Frame, Bitmap);
  } else {
    // Drawn, the frame is no part of the picture's memory.
    Frame.FreeImage(true);
    ShowComposed(Composed, Bitmap, Params);
  }
  // The faults of the frame shown are the picture's. A fault past the
  // frame's last row spoils none of its pixels, nor any of the canvas:
  // every row stands. An earlier frame's fault of that kind is no fault of
  // the later frames at all (a frame that lost pixels ends the composing).
  if (const std::optional<TIEFault> fault = FrameFaults.First(); fault && Faults)
    Faults->Report({fault->Reason, fault->Row >= F.height ? int64_t{Bitmap->Height()}
                                   : F.alone              ? fault->Row
                                                          : std::clamp<int64_t>(F.y + fault->Row, 0, Bitmap->Height())});
  FrameFaults.Clear();
  if (!F.damaged) return;
  // The canvas holds the frames before whole: the rows above the damaged
  // frame's sound ones are the picture's too.
  Params.ValidRows = F.alone ? F.rows : std::clamp(F.y + F.rows, 0, Bitmap->Height());
  // Shown on the canvas, the frame's rows lie among those of the frames
  // before, which the decoder gave, unless they were passed over.
  Params.DecodedRows = F.alone          ? F.given
                       : F.after_passed ? std::clamp(F.y + std::max(F.given, F.rows), 0, Bitmap->Height())
                                        : Bitmap->Height();
}

// Passes over the frames before the last that covers the canvas whole,
// the first one included: the read starts at that one, and the canvas
// reaches as far as their places. The frame read first.
int32_t PassOverCovered(const TGIFCoverFrame& Cover, TGIFResume& Resume, TGIFFramesShown& Shown) {
  if (Cover.Frame() < 1) return 0;
  Resume.position = Cover.Position();
  Resume.frame = Cover.Frame();
  Shown.right = std::max(Shown.right, Cover.Right());
  Shown.bottom = std::max(Shown.bottom, Cover.Bottom());
  return Cover.Frame();
}

void ReadComposed(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
                  TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) {
  int32_t count = 0;
  if (ParamsOnly) {
    std::unique_ptr<TIEMask> none;
    ReadGIFStream(Stream, Bitmap, count, true, none, true, Progress, Params);
    return;
  }
  // The frames are read in turn through one read-ahead buffer: a read of
  // each frame from the file would cost calls of the file each, and an
  // animation may have a hundred thousand frames of a few bytes.
  const int64_t start = Stream->Position();
  TIEBufferedReadStream file_in(Stream, std::clamp<int64_t>(Stream->Size() - start, 1, 1 << 16));
  const formats::TStreamPositionGuard sync(Stream, &file_in);
  const int32_t wanted = Params.GifImageIndex;
  // Composing reports progress per frame only.
  TIOProgressRec quiet;
  quiet.Aborting = Progress.Aborting;
  quiet.RefusalReason = Progress.RefusalReason;
  TIOProgressRec& frame_progress = wanted < 1 ? Progress : quiet;
  // A frame's faults are met at its own rows; the picture's are the
  // canvas's, where the frame stands on it.
  TIEFaultLog frame_faults;
  TIEFaultLog* const faults = Progress.Faults;
  quiet.Faults = &frame_faults;
  const auto frames_faults = ScopedValue(Progress.Faults, &frame_faults);
  TGIFCanvas composed;
  // The first frame's read passes over the whole file: it counts the
  // frames and gathers the file's comments, which the record keeps. Each
  // later frame's read goes on from where the one before it stopped, so
  // that composing frame N costs one read of the file, not N.
  const std::vector<std::string> comments = Params.GifComments;
  std::vector<std::string> gathered;
  int32_t total = 0;
  TGIFFramesShown frames_shown;
  frames_shown.file_bytes = file_in.Size() - start;
  TGIFResume resume;
  TGIFPlaces places(frames_shown.file_bytes, wanted < 0 ? std::numeric_limits<int64_t>::max() : int64_t{wanted} + 1);
  resume.places = &places;
  // Asked for a later frame, the read starts at the last frame up to it
  // that hides the frames before it, the first one included: a damaged
  // frame there, the first as well as any other, refuses nothing after it.
  TGIFCoverFrame cover(wanted, frames_shown.file_bytes);
  int32_t covering = 0;
  if (wanted != 0) {
    if (PlacesRefusedFirst(&file_in, start, places, cover, resume, total, gathered, Params, Progress)) return;
    covering = PassOverCovered(cover, resume, frames_shown);
  }
  for (int32_t i = covering;; ++i) {
    TIEBitmap frame;
    // The frame lies where the caller's bitmap would keep a picture of its
    // size, so that its memory is handed over rather than copied (a copy
    // would touch every row of a frame whose codes reached only a few).
    frame.MemoryThreshold = Bitmap->MemoryThreshold;
    // A read that does not go on from the one before reads from the start.
    if (resume.position == 0 || resume.frame > i) file_in.SetPosition(start);
    Params.SetImageIndex(i);
    Params.GifComments = comments;
    std::unique_ptr<TIEMask> mask;
    Params.ValidRows = 0;
    Params.DecodedRows = -1;
    ReadGIFStream(&file_in, &frame, count, false, mask, false, frame_progress, Params, &resume);
    // The comments are gathered once, by the first frame's read (the
    // record holds them at the end); a later frame's read gives only some.
    if (i == 0) {
      total = count;
      gathered = std::move(Params.GifComments);
      if (PlacesRefused(resume, places, total, Progress)) break;
    }
    count = total;
    Params.SetImageCount(total);
    Params.GifComments.clear();
    // A frame of no pixels draws nothing: the frames after it are read as
    // though it were not there. Asked for, it is no picture.
    if (frame.IsEmpty() && !Progress.IsAborting() && i < count) {
      frame_faults.Clear();
      if (i != wanted && i + 1 < count) continue;
      Progress.Refuse(GIFReason(TGifReason::EmptyImage, Params.Width, Params.Height));
    }
    // A file of no image at all (its header, then its end) has nothing to
    // show: a load that ends without a picture is refused.
    if (frame.IsEmpty() && i == 0 && !Progress.IsAborting()) Progress.Refuse(IECommonReason(TIECommonReason::NoPicture));
    if (frame.IsEmpty()) {
      // The frame asked for has none of its pixels (the file ends in its
      // descriptor or colour table): the canvas shows the frames before,
      // and only its rows above the frame, untouched by a disposal, are
      // the picture's.
      // The first frame read, after the frames passed over or not, has
      // drawn nothing: the picture loaded before is no part of this one.
      if (i > covering) ShowComposed(composed, Bitmap, Params);
      if (i == wanted && i > covering && Progress.IsAborting() && !Bitmap->IsEmpty()) {
        Params.ValidRows = composed.previous_disposal >= 2
                               ? std::clamp(std::min(composed.py, Params.GifYPos), 0, Bitmap->Height())
                               : std::clamp(Params.GifYPos, 0, Bitmap->Height());
        Params.DecodedRows = Bitmap->Height();
      }
      break;
    }
    // A damaged frame comes back built and refused. Shown, its sound rows
    // count; under a later frame, nothing of the picture asked for is known.
    const bool damaged = Progress.IsAborting();
    const int32_t frame_rows = Params.ValidRows, frame_given = Params.DecodedRows, frame_y = Params.GifYPos,
                  frame_h = frame.Height();
    Params.ValidRows = 0;
    Params.DecodedRows = -1;
    if (damaged && i < wanted) {
      ShowComposed(composed, Bitmap, Params);
      break;
    }
    if (mask) TakeMaskAsAlpha(frame, *mask);
    mask.reset();
    // A damaged frame covers its whole rows, and reaches down as far as
    // the rows its codes gave.
    const TGIFFramePlace place{Params.GifXPos, frame_y, frame.Width(), frame_h, damaged ? frame_rows : frame_h};
    frames_shown.right = std::max(frames_shown.right, Params.GifXPos + frame.Width());
    frames_shown.bottom = std::max(
        frames_shown.bottom,
        frame_y + (damaged ? std::clamp(std::max(frame_given, frame_rows), 0, frame_h) : frame_h));
    // An animation's canvas is filled before a frame is drawn on it, each
    // time a frame would make it grow (a small first frame on a tall,
    // narrow screen, then a wide frame): it costs what the frames show.
    const bool alone = count <= 1;
    // A canvas refused for its size shows nothing: a copy of it would cost
    // as much again.
    if (!alone && !composed.Plan(Progress, frames_shown, Params.GifWinWidth, Params.GifWinHeight, place)) break;
    if (!alone) composed.Draw(frame, Params);
    // Only the frame shown makes the picture: each frame before it is drawn
    // on the canvas at the cost of its own pixels, not of the canvas's.
    const bool shown = damaged || i == wanted || i + 1 >= count;
    if (!shown) {
      frame_faults.Clear();
      Progress.Per1 = 1;
      Progress.Report(static_cast<int64_t>(Trunc(i * (100.0 / count))));
      continue;
    }
    ShowFrame(frame, Bitmap, composed, Params, {damaged, alone, covering > 0 && i == covering, frame_rows, frame_given, frame_y, frame_h},
              frame_faults, faults);
    if (damaged) break;
    Progress.Per1 = 1;
    if (count > 0) Progress.Report(static_cast<int64_t>(Trunc(i * (100.0 / count))));
    break;
  }
  Params.SetImageIndex(wanted);
  Params.GifComments = std::move(gathered);
  (void)AlphaMask;  // the alpha channel comes with the image
}

}  // namespace

namespace {

using G = TGifReason;
constexpr TIEReasonWords kGifWords[] = {
    {G::UndefinedCode, "SReasonGifUndefinedCode",
     "The file's data are damaged (its image data hold a code that stands for nothing)."},
    {G::IndexPastTable, "SReasonGifIndexPastTable",
     "The file's data are damaged (its image data hold a colour past the %0:d of its colour table)."},
    {G::EmptyImage, "SReasonGifEmptyImage",
     "The GIF file's image has a size of %0:d x %1:d pixels, which no picture has: the file is damaged."},
    {G::NoPixels, "SReasonGifNoPixels", "The GIF file's image data give no pixel: the file is damaged."},
    {G::DataPastLastPixel, "SReasonGifDataPastLastPixel",
     "The file's data are damaged (its image data go on past the last pixel of the image)."},
    {G::DataEndsAfterLastPixel, "SReasonGifDataEndsAfterLastPixel",
     "The file's data are damaged (the file ends inside its image data, after the last pixel of the image)."},
};

}  // namespace

TIEReason GIFReason(TGifReason Reason, int64_t First, int64_t Second) {
  return IEReason(ieftGIF, Reason, First, Second);
}

std::string GIFReasonText(const TIEReason& Reason, const TIEReasonLanguage& Language) {
  return IEWordReason(kGifWords, Reason, Language);
}

TIEFormatHandler GIFFormatHandler() {
  TIEFormatHandler h;
  h.TypeId = ieftGIF;
  h.Read = ReadComposed;
  h.Write = WriteGIFStream;
  // Detected by its "GIF" signature among the fixed header checks.
  h.Test = nullptr;
  h.HeaderTest = [](TStream* Head) {
    uint8_t signature[3] = {};
    return Head->Read(signature, 3) == 3 && std::memcmp(signature, "GIF", 3) == 0;
  };
  h.TellsViewDpi = 0;
  h.SaveFormats = 0;
  h.ReasonText = GIFReasonText;
  h.ReasonWords = kGifWords;
  h.CountImages = [](const std::string& FileName) {
    try {
      return DeleteGIFImage(FileName, -1, false);
    } catch (const std::exception&) {
      return 0;
    }
  };
  return h;
}
