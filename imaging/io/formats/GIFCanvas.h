// The canvas an animation's frames are composed on, as the input/output
// component shows a frame of an animated GIF: each frame drawn where it
// stands once the one before it has been disposed of, on a canvas that
// costs what the frames have shown of the logical screen.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/io/formats/GIF.h"
#include "imaging/io/formats/GIFCoverage.h"
#include "imaging/model/TIEBitmap.h"

class TIOParamsVals;
struct TIOProgressRec;

// What an animation's frames have shown of its logical screen so far.
struct TGIFFramesShown {
  // The pixels of the canvas they covered, each counted once however many
  // frames stand on it: a damaged frame its whole rows.
  TGIFCoverage covered;
  // How far right and down of the screen's origin they reach: a damaged
  // frame as far as the rows its codes gave.
  int32_t right = 0, bottom = 0;
  // Bytes of the file from its start.
  int64_t file_bytes = 0;

  // Whether a canvas of W x H costs little, or what the frames have
  // shown, or no more than what they covered and what a load spends
  // unproven on a part its file could cover at the codes' best ratio, with
  // Held bytes of an older canvas beside it.
  bool Holds(int64_t W, int64_t H, int64_t Held = 0) const;
  // The same, were Covered pixels of the canvas covered.
  bool HoldsCovering(int64_t Covered, int64_t W, int64_t H, int64_t Held = 0) const;
};

// Where a frame stands on the logical screen, its size, and how many of
// its rows its data gave whole.
struct TGIFFramePlace {
  int32_t x = 0, y = 0, width = 0, height = 0, whole_rows = 0;
};

// The places of an animation's frames, met one after another as a read
// passes over the file, taken as the canvas's plan would take them were
// each frame whole and proving its rectangle: a canvas that even whole
// frames before it would not prove (many frames on one spot, then one far
// off) is found before a frame is decoded, where the plan would refuse it
// once they were. Frames reaching further than the file may cost unproven,
// or further frame by frame at the edge of that, are weighed by their areas
// alone, which cover no more than they add up to; what those hold is left
// to the plan.
class TGIFPlaces {
 public:
  // The places of the first Frames frames of a file of FileBytes count.
  TGIFPlaces(int64_t FileBytes, int64_t Frames);
  // The next frame's place on a logical screen of ScreenW x ScreenH.
  void Take(int32_t ScreenW, int32_t ScreenH, const TGIFFrameRect& Place);
  // False once a frame's canvas is not proven; its size then.
  bool Hold() const { return holds_; }
  int32_t Width() const { return w_; }
  int32_t Height() const { return h_; }

 private:
  void Settle();

  TGIFFramesShown shown_;
  // The frames' areas on the canvas added up (as far as this, which no
  // canvas reaches).
  static constexpr int64_t kMostClaimed = int64_t{1} << 62;
  int64_t claimed_ = 0;
  // words_left_: what the weighing may still cost, in words of the bits.
  int64_t most_bits_ = 0, words_left_ = 0, left_ = 0;
  // bits_w_, bits_h_: how far the coverage's bits reach, grown by doubling
  // (not the canvas's rule: these are the pass's bits, one a pixel, not the
  // picture's memory); tight_bit_grows_: their grows with no room to spare.
  int32_t cap_w_ = 0, cap_h_ = 0, bits_w_ = 0, bits_h_ = 0, tight_bit_grows_ = 0, w_ = 0, h_ = 0;
  bool holds_ = true, settled_ = false;
};

// The last frame, up to the one a load asks for, that no frame before it
// shows through: at the origin, every pixel its own (no transparent index),
// leaving nothing of the canvas under it for the frame after it to restore,
// and as large as the picture the frames up to it make. That picture is the
// canvas (the screen, grown to the largest frame) where a load may hold the
// screen; else it is the part of the canvas the frames reach, and where even
// every frame up to the one asked, covering all they reach, would not prove
// the screen, a frame that covers what the frames before it reach hides them
// all (a hundred frames on one spot of a screen claimed 65535 square). The
// picture of it or of any frame after it is then the same whether the frames
// before it were drawn or not: a load passes over them, their places
// weighed, their codes not decoded.
class TGIFCoverFrame {
 public:
  // Asked: the frame the load asks for; -1, the last one. FileBytes: the
  // file's bytes from its start.
  TGIFCoverFrame(int32_t Asked, int64_t FileBytes) : asked_(Asked), file_bytes_(FileBytes) {}
  // The next frame, number Frame, whose blocks (its control extension
  // first) begin at BlocksAt, met at Place with control flags Flags, on a
  // logical screen of ScreenW x ScreenH.
  void Take(int32_t Frame, int64_t BlocksAt, const TGIFFrameRect& Place, uint8_t Flags, int32_t ScreenW,
            int32_t ScreenH);
  // The frame (0: none after the first), where its blocks begin, and how
  // far right and down the frames before it reach as their descriptors
  // place them; told once every frame up to the one asked was taken.
  int32_t Frame() const { return Chosen().frame; }
  int64_t Position() const { return Chosen().position; }
  int32_t Right() const { return Chosen().right; }
  int32_t Bottom() const { return Chosen().bottom; }

 private:
  struct TCandidate {
    int32_t frame = 0;
    int64_t position = 0;
    int32_t right = 0, bottom = 0;
  };
  // The frame that covers the screen, or the one that covers what the
  // frames reach where the screen is never the picture.
  const TCandidate& Chosen() const;

  int32_t asked_ = -1;
  int64_t file_bytes_ = 0;
  // The last frame as large as the canvas, and the last as large as the
  // part of it the frames before it reach.
  TCandidate over_canvas_, over_reach_;
  // The screen, the canvas's size and the frames' reach up to the last
  // frame met.
  int32_t screen_w_ = 0, screen_h_ = 0, wide_ = 0, tall_ = 0, reach_right_ = 0, reach_bottom_ = 0;
};

struct TGIFCanvas {
  TIEBitmap canvas;
  // The part of the canvas the picture covers: all of it while it is the
  // logical screen; else the part the frames reach, and the canvas's
  // memory may reach further, so that a picture that grows with each frame
  // is not copied whole at each one.
  int32_t width = 0, height = 0;
  // The last frame drawn: its disposal and where it stood.
  int32_t previous_disposal = 0;
  int32_t px = 0, py = 0, pw = 0, ph = 0;

  // Counts the whole rows of Frame, where the canvas may hold them, as
  // covered in Shown, then plans the canvas for Frame on a logical screen
  // of ScreenW x ScreenH: the screen (grown to a frame larger than it)
  // while Shown holds it. A larger screen is the header's claim, not the data's:
  // the picture is then the part of the screen that the frames read so far
  // reach from its origin, and grows with the frames that come; a file of a
  // few small frames on a screen of 65535 square costs those frames. False,
  // with the load refused, when even that part is more than Shown holds
  // (frames set far apart on a large screen, or many frames stacked on a
  // small part of it and one far off), or grows on at the edge of it frame
  // by frame.
  bool Plan(const TIOProgressRec& Progress, TGIFFramesShown& Shown, int32_t ScreenW, int32_t ScreenH,
            const TGIFFramePlace& Frame);
  // Draws Frame where the record places it, on the canvas Plan made, once
  // the previous frame's disposal has applied; the record then places the
  // composed screen, a picture of its own, at the origin with disposal 2.
  void Draw(TIEBitmap& Frame, TIOParamsVals& Params);
  // The picture the frames drawn make: the canvas, or its part the frames
  // reach copied into Scratch; its alpha channel's fullness told.
  TIEBitmap* Picture(TIEBitmap& Scratch);

 private:
  // Makes Shown's coverage reach as far as the canvas planned; true.
  bool Hold(TGIFFramesShown& Shown) const;

  std::unique_ptr<TIEBitmap> under_;  // what a disposal-3 frame covered
  bool whole_screen_ = false;
  int32_t alloc_w_ = 0, alloc_h_ = 0;  // the canvas's size Plan asks for
  int32_t tight_grows_ = 0;            // grows of the canvas with no room to spare
  int32_t filled_ = 0;                 // rows of the canvas filled or drawn on
};
