// The format registry: one record per image file format (id, description,
// extensions, dialog pages, read/write/test routines), looked up by id and
// by extension; the operations of the formats the input/output component
// reads and writes itself; and detection of a format from content.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReasonWords.h"

class TStream;
class TIEBitmap;
class TIEMask;
class TIOParamsVals;

using TIEReadProc = void (*)(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                             bool ParamsOnly, TIOProgressRec& Progress);
using TIEWriteProc = void (*)(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params,
                              TIOProgressRec& Progress);
using TIETestProc = bool (*)(TStream* Stream, int32_t TypeId);

// Save-parameter dialog pages (bits of DialogPages).
enum : uint16_t {
  ieppCurrent = 1 << 1,
  ieppJPEG = 1 << 2,
  ieppTIFF = 1 << 3,
  ieppGIF = 1 << 4,
  ieppBMP = 1 << 5,
  ieppPCX = 1 << 6,
  ieppPNG = 1 << 7,
  ieppTGA = 1 << 8,
  ieppJ2000 = 1 << 9
};

struct TIOFormatEntry {
  int32_t TypeId = ieftUnknown;
  std::string Description;    // at most 80 characters
  std::string ExtensionList;  // upper case, no dots, ";"-separated; at most 80 characters
  // The input/output component reads and writes it with its own operations;
  // then the routines are only marks of what is possible.
  bool IsBuiltIn = false;
  uint16_t DialogPages = 0;
  TIEReadProc ReadProc = nullptr;
  TIEWriteProc WriteProc = nullptr;
  TIETestProc TestProc = nullptr;
};

// ---- registry (created with the built-in entries on first use)
void RegisterFormat(const TIOFormatEntry& Entry);
void UnregisterFormat(int32_t TypeId);
// The first entry of the id, or null. The pointer stays valid until the
// entry is unregistered.
const TIOFormatEntry* FindFormatInfo(int32_t TypeId);
// Case is ignored and one leading dot dropped; the earliest entry wins.
const TIOFormatEntry* FindFormatInfoByExtension(const std::string& Extension);
int32_t CountFormatExtensions(int32_t TypeId);
// 0-based; empty when the entry or the extension does not exist.
std::string GetFormatExtension(int32_t TypeId, int32_t Index);
// The id of the extension's entry, or ieftUnknown.
int32_t FindFileTypeByExtension(const std::string& Extension);
// Whether a file named with the extension (".cur"; case ignored) is opened
// or saved as a picture: a registry format with a read (write) routine; the
// frames of AVI files are read too.
bool ReadsExtension(const std::string& Extension);
bool WritesExtension(const std::string& Extension);
int32_t FormatCount();
const TIOFormatEntry* FormatAt(int32_t Index);
// The GIF entry's read and write marks follow the GIF LZW routines a program
// left in place (DefaultGIFLZWDecompress, DefaultGIFLZWCompress): the file
// dialogs call it before they list the formats, so that without an encoder
// no GIF saving is offered.
void RefreshGIFFormatInfo();

// ---- operations of a format the component runs itself ("built-in")
// How a load or save of the format behaves inside the component's frame.
struct TIEFormatHandler {
  int32_t TypeId = ieftUnknown;
  // Reads the image (or only the parameters) at the stream's position;
  // refuses data it does not read through Progress.Refuse, with the reason
  // met (data that do not begin as the format's do: NotOfFormat of the
  // common reasons), or reports a fault at its row. AlphaMask receives an
  // alpha plane when the format carries one. Null: the format cannot be
  // read.
  void (*Read)(TStream* Stream, TIEBitmap* Bitmap, TIOParamsVals& Params, bool ParamsOnly,
               TIOProgressRec& Progress, std::unique_ptr<TIEMask>& AlphaMask) = nullptr;
  // Null: the format cannot be written.
  TIEWriteProc Write = nullptr;
  // Content test at the stream's position (which it may move); null: none.
  bool (*Test)(TStream* Stream) = nullptr;
  // Place of the test in content detection; the built-in tests run in
  // ascending order before the registry's own test routines.
  int32_t DetectOrder = 0;
  // Whether a file that begins with the stream's bytes can be one the
  // reader reads, judged on those bytes alone: the stream holds only the
  // file's first bytes (the first 48 KiB of a large one, decrypted under a
  // phrase being tried), so neither its size nor a table the file may keep
  // past them can count against it. The stream is at its start; the test
  // may move it. Null: the format's files cannot be told by how they begin.
  bool (*HeaderTest)(TStream* Head) = nullptr;
  // The file load sets the abort flag before opening the file, so that a
  // file that cannot be opened leaves it set.
  bool AbortBeforeOpen = false;
  // The load tells the attached view the file's resolution: 0 never,
  // 1 file loads only, 2 file and stream loads.
  uint8_t TellsViewDpi = 2;
  // Pixel formats the writer takes as they are; anything else is converted
  // to ieRGB24 first. 0 means every format.
  uint16_t SaveFormats = 0;
  // Pages or frames of a file of a multi-image format; null: one image.
  int32_t (*CountImages)(const std::string& FileName) = nullptr;
  // With StreamHeaders, stream saves put a 12-byte header with this tag
  // ("TIFF", "PCX2", "JFIF") in front of the image data; null: none.
  const char* StreamHeaderTag = nullptr;
  // Whether the header is written also when the writer aborted.
  bool StreamHeaderAfterAbort = true;
  // The reader's reasons (TIEReason of this format) in this program's words;
  // null: its reader gives none.
  std::string (*ReasonText)(const TIEReason& Reason, const TIEReasonLanguage& Language) = nullptr;
  // Every reason of the format, with its words and its translations' key
  // (ReasonText words them from it); empty where its reader gives none.
  std::span<const TIEReasonWords> ReasonWords;
};

// Called by the format's own registration at start-up.
void RegisterFormatHandler(const TIEFormatHandler& Handler);
// The handler of a built-in format, or null when this build cannot run it.
const TIEFormatHandler* FindFormatHandler(int32_t TypeId);
// Every table of reasons once, with the Format its reasons are of: the
// reasons any reader gives (kIECommonReasons) first, then each reader's.
std::vector<std::pair<int32_t, std::span<const TIEReasonWords>>> ReasonTables();

// ---- detection by content
// The id of the data at the stream's position (0 when nothing matches); the
// position is the same afterwards.
int32_t FindStreamFormat(TStream* Stream);
// The id of a file's content; with CheckExtension only when it agrees with
// the file's extension (0 otherwise). A missing file gives 0.
int32_t FindFileFormat(const std::string& FileName, bool CheckExtension);
// "RIFF" at the position and "AVI " 8 bytes further; the position is restored.
bool IsAVIStream(TStream* Stream);

// The number of images in a file by its extension's format: the format's own
// counter, else 1 (the written-only PostScript and PDF pages included). A
// name whose extension no format lists (".avi" among them) counts the
// frames of the media file (0 when it cannot be played).
int32_t CountFileImages(const std::string& FileName);

// A text for dialogs: "Windows Bitmap (BMP) ver.3".
std::string DescribeImageParams(const TIOParamsVals* Params);
