// Builds a palette of at most N colours for an image and maps colours to
// palette indexes: the image's own palette, a grey ramp, its exact colours
// when there are few enough, else median cut (below 128 colours) or the
// NeuQuant network (from 128 colours on).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "imaging/model/IEPixelTypes.h"
#include "rtl/TObject.h"

class TIEBitmap;

class TIEQuantizer : public TObject {
 public:
  // The largest palette built (the colour reduction's upper count); N is
  // held to 1..kMaxColors.
  static constexpr int32_t kMaxColors = 1024;
  // The palette of a grey 24-bit image. The ramp (entry i grey 256 / N x i,
  // a level mapped to the entry nearest to it) holds every level at 256
  // entries, and below that only its own (0, 16, ... 240 at 16 entries).
  enum TGreys {
    // Its own levels when they are at most N and the ramp would move one of
    // them (100 and 200 at four entries, white at 16); else the ramp.
    gqRampUnlessItMovesLevels,
    // Its own levels whenever they are at most N (a GIF's 255 beside its
    // transparent entry); else the ramp.
    gqOwnLevels,
    // The levels k x 255 / (N - 1) of grey samples of a depth of N levels,
    // for a writer whose samples mean them.
    gqRamp,
  };
  // Fills Palette (N entries) for Image. Quality -1 lets NeuQuant choose its
  // sampling factor from the image size; 0..100 sets it. Hidden: an alpha
  // channel of the image whose pixels below half a writer hides behind a
  // transparent entry of its own; their colours take no entry here.
  TIEQuantizer(TIEBitmap* Image, int32_t N, TRGB* Palette, int32_t Quality,
               TGreys Greys = gqRampUnlessItMovesLevels, TIEBitmap* Hidden = nullptr);
  ~TIEQuantizer() override;
  // Always an index into the N-entry palette: a colour missing from an exact
  // list or from an image palette maps to the nearest entry.
  int32_t RGBToIndex(const TRGB& Colour) const;
  // Count colours of a row mapped at once, each to what RGBToIndex gives:
  // for whole pictures, as the network's colours are then looked up
  // through a table of the entries that can be nearest in each small
  // cube of colours instead of searched for. Safe to call from several
  // threads at once. The byte form needs a palette of at most 256 entries.
  void RGBToIndexes(const TRGB* Colours, int32_t Count, uint8_t* Indexes) const;
  void RGBToIndexes(const TRGB* Colours, int32_t Count, uint16_t* Indexes) const;
  // 0 NeuQuant, 1 median cut.
  int32_t Method() const { return method_; }
  bool IsGrey() const { return grey_; }
  bool HasExactColors() const { return exact_ != nullptr; }

  struct MedianCut;
  struct NeuQuant;
  struct NetworkCells;

 private:
  template <typename Index>
  void MapColours(const TRGB* Colours, int32_t Count, Index* Indexes) const;

  int32_t method_ = -1;
  bool grey_ = false;
  bool depth_levels_ = false;  // a grey image's palette is gqRamp's levels
  bool own_palette_ = false;  // Palette is the image's own
  int32_t n_ = 0;
  TIEBitmap* image_ = nullptr;
  std::unique_ptr<std::vector<TRGB>> exact_;
  // The exact colours by value: slots of packed colour + 1 (0 is free) and
  // their indexes, so that mapping a pixel is one probe, not a search.
  std::vector<uint32_t> exact_keys_;
  std::vector<uint16_t> exact_slots_;
  std::unique_ptr<MedianCut> median_;
  std::unique_ptr<NeuQuant> neuquant_;
  // The network's cell table, made on the first row mapped.
  mutable std::once_flag cells_made_;
  mutable std::unique_ptr<NetworkCells> cells_;
  std::vector<TRGB> palette_;  // what was handed out, for nearest-entry answers
};
