// The generated save table: cases drawn from a seed, so that a failure
// repeats from its seed alone. A case is a picture of one pixel layout the
// model holds, written as a source file that one reader takes, opened as the
// program opens it, saved in one format with one choice of the save
// dialog's options, and the file read back by our reader and the peers.
//
// The pictures: palettes of 1, 2, 4 and 8 bits (opaque, with a transparent
// entry, with half-transparent entries), greys of 1, 2, 4, 8 and 16 bits
// with black and white among them, RGB and RGB with alpha of 8 and 16 bits a
// channel; one pixel, one row, one column, odd sizes, and 65535 pixels on a
// side where both formats hold it. The sources are made here byte by byte,
// not by our writers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/view/IEPreviewsParams.h"

class TControl;
class TfIOPreviews;

namespace savetable {

// ---- seeds

// The generator's numbers, the same on every machine for a seed.
class TRng {
 public:
  explicit TRng(uint64_t Seed) : s_(Seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t Next();
  // 0 .. N-1 (N > 0).
  uint32_t Below(uint32_t N) { return static_cast<uint32_t>(Next() % N); }
  bool Chance(uint32_t Percent) { return Below(100) < Percent; }

 private:
  uint64_t s_;
};

// ---- layouts and pictures

enum class TKind { kPalette, kGrey, kRGB };
enum class TAlphaKind { kNone, kEntry, kHalf, kChannel };

struct TLayout {
  std::string name;
  TKind kind;
  int32_t bits;  // of a palette index, a grey sample or a colour sample
  TAlphaKind alpha;
};
const std::vector<TLayout>& Layouts();

// A picture as the generator means it: four samples a pixel (red, green,
// blue, alpha) of 8 bits, or of 16 for layouts of 16 bits; palette layouts
// also as their palette (0xAARRGGBB) and indexes.
struct TPicture {
  int32_t width = 0, height = 0;
  bool sixteen = false;
  std::vector<uint16_t> rgba;
  std::vector<uint32_t> palette;
  std::vector<uint8_t> indexes;
  uint16_t At(int32_t X, int32_t Y, int C) const { return rgba[(size_t(Y) * size_t(width) + size_t(X)) * 4 + size_t(C)]; }
  // A sample at 8 bits.
  uint8_t At8(int32_t X, int32_t Y, int C) const {
    const uint16_t v = At(X, Y, C);
    return sixteen ? uint8_t(v >> 8) : uint8_t(v);
  }
};

// ---- source files

// A reader's format and the layouts its files hold, with the side it holds
// at most; Write makes the file.
struct TSource {
  const char* ext;
  int32_t maxSide;
  std::function<bool(const TLayout&)> holds;
  std::function<std::vector<uint8_t>(const TPicture&, const TLayout&)> write;
};
const std::vector<TSource>& Sources();

// ---- what the save dialog offers

// One control of a page of the save-parameter dialog as the program shows
// it, and the values the generator gives it: every item of a list, both
// states of a box, a spread of a number's range.
enum class TControlKind { kList, kCheck, kNumber };
struct TControlSpec {
  const char* name;
  TControlKind kind;
  std::function<TControl*(TfIOPreviews*)> control;
  // A list: its item count. A number: the range, drawn from.
  int32_t items = 0, low = 0, high = 0;
  // Controls that stand for this one's value (a number's track bar).
  std::vector<std::function<TControl*(TfIOPreviews*)>> companions = {};
};
struct TPageSpec {
  TIEPreviewsPage page;
  std::vector<TControlSpec> controls;
};
// The pages of the program's (simplified) dialog, by file type.
const std::vector<TPageSpec>& DialogPages();
const TPageSpec* PageForType(int32_t FileType);

// A target of a save: the name's extension, as the save dialog's list or a
// name typed offers it, the largest side the format holds, and whether the
// dialog has a page of options for it.
struct TTarget {
  const char* ext;
  int32_t maxWidth, maxHeight;
};
const std::vector<TTarget>& Targets();

// The dialog's choice for one save: absent (saved as the picture was
// opened) or a value for each control of its page.
struct TChoice {
  bool dialog = false;
  std::vector<int32_t> values;  // one per control of the page
  std::string Label(const TPageSpec* Page) const;
};
// Sets the page's controls as a user does and accepts the dialog.
void ApplyChoice(TfIOPreviews* Form, const TPageSpec& Page, const TChoice& Choice);

// ---- cases

struct TCase {
  uint64_t seed = 0;
  size_t layout = 0;         // index into Layouts()
  size_t source = 0;         // index into Sources()
  size_t target = 0;         // index into Targets()
  TChoice choice;
  TPicture picture;
  std::string Name() const;  // "seed N: layout from ext as ext, option"
};
// The case of a seed. Seeds of a shard of the table run from First on.
TCase DrawCase(uint64_t Seed);

// The pictures opened before a save in the comparison: one of each layout,
// from a source of its own, drawn from a fixed seed.
struct TPrevious {
  std::string name, ext;
  std::vector<uint8_t> file;
};
const std::vector<TPrevious>& PreviousPictures();

}  // namespace savetable

class TIOParamsVals;

namespace savetable {

// ---- judging a file read back

// A picture as a reader gives it, RGBA; with the palette the file holds
// (0xRRGGBB) where the reader tells it, the transparent entry not among
// them.
struct TRead {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint32_t> palette;
  const uint8_t* At(int32_t X, int32_t Y) const { return &rgba[(size_t(Y) * size_t(width) + size_t(X)) * 4]; }
};

enum class TOutcome { kExact, kWithinPromise, kLost };
const char* OutcomeName(TOutcome Outcome);

// What a format keeps of alpha: all of it; each palette entry's where the
// colours with their alphas fit the palette, else cut at half or else
// nothing; all of it where the colours alone fit, else nothing (a palette
// picture written as colour samples with alpha); opaque from half on;
// opaque pixels only (an icon's mask); or nothing.
enum class TAlphaKept { kKept, kPerEntry, kPerEntryElseDropped, kWholeIfFits, kCutAtHalf, kOpaqueOnly, kDropped };

// What a file of a format holds, at the depth the record asks for.
struct THolds {
  int32_t colours = 0;           // palette entries; 0 for any colour
  bool blackAndWhite = false;    // black and white only
  bool grey = false;             // grey levels only
  TAlphaKept alpha = TAlphaKept::kDropped;
  double lossy = 0;              // a JPEG copy in a TIFF page (against the peer); 0 lossless
  bool jpeg = false;             // judged against the peer's coding
  double j2kRate = 0;            // a JPEG-2000 file cut to this rate: the same
  int32_t side = 0;              // an icon's side: the picture resampled
  std::string Describe() const;
};
THolds WhatTheFileHolds(const std::string& Ext, const TIOParamsVals& Params, bool Alpha);

struct TVerdict {
  TOutcome outcome = TOutcome::kExact;
  std::string why;
};
// Shown: the picture the program held. A picture the file holds comes back
// exactly; one it does not, within the promise of the reduction: each
// colour the palette entry nearest to it, black and white split by one grey
// level, a grey its colour's level, a lossy copy above its floor (a JPEG or
// JPEG-2000 file no worse than the peer's coding at its quality or rate,
// PeerPsnr).
TVerdict Judge(const TRead& Shown, bool Sixteen, const THolds& Holds, const TRead& Back, double PeerPsnr);

// The peak signal-to-noise ratio of the colours (alpha too when Alpha), in
// dB; infinite when equal.
double Psnr(const TRead& A, const TRead& B, bool Alpha);

}  // namespace savetable
