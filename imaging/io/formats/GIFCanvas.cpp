#include "imaging/io/formats/GIFCanvas.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging/io/IEIOTypes.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/GIFLZW.h"

namespace {

// The canvas, or the places pass's coverage bits, grow with no room to
// spare at most this many times: a picture that grows at the edge of what
// its frames hold, frame by frame, would copy them once a frame.
constexpr int32_t kTightGrows = 4;

// A pixel of the canvas: its colour and its alpha.
constexpr int64_t kCanvasPixelBytes = 4;

// Weighing frames' places before they are decoded passes over the words of
// their rows in the coverage's bits: it may take this many words a byte of
// the file and this many more (a few hundredths of a second at most).
// Descriptors cost a few bytes whatever size they claim, and thousands of
// them claiming large frames on one spot would otherwise cost minutes.
constexpr int64_t kPlacesWordsPerByte = 64;
constexpr int64_t kPlacesWords = int64_t{1} << 24;

// The words of the coverage's bits a pass over W x H of them touches.
int64_t CoverageWords(int64_t W, int64_t H) { return H * ((W + 63) / 64 + 1); }

// Draws Frame (with its alpha) onto Canvas at (X, Y), no further than Right
// and Bottom, and merges the alphas.
void DrawFrame(TIEBitmap& Canvas, TIEBitmap& Frame, int32_t X, int32_t Y, int32_t Right,
               int32_t Bottom) {
  TIEBitmap* fa = Frame.HasAlphaChannel() ? Frame.GetAlphaChannel() : nullptr;
  TIEBitmap* ca = Canvas.GetAlphaChannel();
  const int32_t w = std::min(Frame.Width(), std::min(Right, Canvas.Width()) - X);
  const int32_t h = std::min(Frame.Height(), std::min(Bottom, Canvas.Height()) - Y);
  // A frame placed wholly outside the logical screen draws nothing.
  if (w <= 0 || h <= 0) return;
  std::vector<TRGB> src(static_cast<size_t>(w));
  std::vector<uint8_t> a(static_cast<size_t>(w), 255);
  // An opaque frame of colours covers the canvas with its own: its rows
  // are copied as they are.
  const bool opaque_rgb = !fa && Frame.PixelFormat() == ieRGB24;
  for (int32_t y = 0; y < h; ++y) {
    if (opaque_rgb) {
      std::memcpy(src.data(), Frame.GetScanline(y), static_cast<size_t>(w) * sizeof(TRGB));
      Frame.UnmapRows();
      std::memcpy(reinterpret_cast<TRGB*>(Canvas.GetScanline(Y + y)) + X, src.data(),
                  static_cast<size_t>(w) * sizeof(TRGB));
      Canvas.UnmapRows();
      std::memset(ca->GetScanline(Y + y) + X, 255, static_cast<size_t>(w));
      ca->UnmapRows();
      continue;
    }
    for (int32_t x = 0; x < w; ++x) src[static_cast<size_t>(x)] = Frame.GetPixelRGB(x, y);
    Frame.UnmapRows();
    if (fa) {
      std::memcpy(a.data(), fa->GetScanline(y), static_cast<size_t>(w));
      fa->UnmapRows();
    }
    TRGB* dst = reinterpret_cast<TRGB*>(Canvas.GetScanline(Y + y)) + X;
    for (int32_t x = 0; x < w; ++x) {
      const int32_t k = a[static_cast<size_t>(x)];
      const TRGB s = src[static_cast<size_t>(x)];
      dst[x] = TRGB{static_cast<uint8_t>((s.b * k + dst[x].b * (255 - k)) / 255),
                    static_cast<uint8_t>((s.g * k + dst[x].g * (255 - k)) / 255),
                    static_cast<uint8_t>((s.r * k + dst[x].r * (255 - k)) / 255)};
    }
    Canvas.UnmapRows();
    uint8_t* da = ca->GetScanline(Y + y) + X;
    for (int32_t x = 0; x < w; ++x) da[x] = std::max(da[x], a[static_cast<size_t>(x)]);
    ca->UnmapRows();
  }
}

// Fills W x H of the canvas at X, Y with Colour, alpha 0. Rows filled to
// the canvas's right edge get the padding of their alpha rows opaque: an
// alpha channel whose pixels are all opaque is then found full, and the
// picture shown without one.
void FillArea(TIEBitmap& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H, const TRGB& Colour) {
  TIEBitmap* ca = Canvas.GetAlphaChannel();
  const int32_t x2 = std::min(X + W, Canvas.Width()), y2 = std::min(Y + H, Canvas.Height());
  const int64_t padding = x2 == Canvas.Width() ? ca->RowLen() - x2 : 0;
  // One row of the colour, copied into each row.
  std::vector<TRGB> fill(static_cast<size_t>(std::max(x2 - X, 0)), Colour);
  for (int32_t y = Y; y < y2; ++y) {
    if (x2 > X) std::memcpy(reinterpret_cast<TRGB*>(Canvas.GetScanline(y)) + X, fill.data(), fill.size() * sizeof(TRGB));
    Canvas.UnmapRows();
    if (x2 > X) {
      uint8_t* a = ca->GetScanline(y);
      std::memset(a + X, 0, static_cast<size_t>(x2 - X));
      if (padding > 0) std::memset(a + x2, 255, static_cast<size_t>(padding));
    }
    ca->UnmapRows();
  }
}

// The canvas under a frame of disposal 3, alpha included, so that the next
// frame finds it as it was; null when the frame lies outside the canvas.
std::unique_ptr<TIEBitmap> SaveArea(TIEBitmap& Canvas, int32_t X, int32_t Y, int32_t W, int32_t H) {
  W = std::min(W, Canvas.Width() - X);
  H = std::min(H, Canvas.Height() - Y);
  if (W <= 0 || H <= 0 || X < 0 || Y < 0) return nullptr;
  auto saved = std::make_unique<TIEBitmap>();
  saved->Allocate(W, H, ieRGB24);
  Canvas.CopyRectTo(saved.get(), X, Y, 0, 0, W, H);
  Canvas.GetAlphaChannel()->CopyRectTo(saved->GetAlphaChannel(), X, Y, 0, 0, W, H);
  return saved;
}

void RestoreArea(TIEBitmap& Canvas, TIEBitmap& Saved, int32_t X, int32_t Y) {
  Saved.CopyRectTo(&Canvas, 0, 0, X, Y, Saved.Width(), Saved.Height());
  Saved.GetAlphaChannel()->CopyRectTo(Canvas.GetAlphaChannel(), 0, 0, X, Y, Saved.Width(),
                                      Saved.Height());
}

// Makes the canvas at least W x H. Its first Filled rows hold what was
// drawn and stay so; its other rows are left as memory not yet touched, to
// be filled as the picture reaches them (TGIFCanvas::Draw), so that room
// made for rows to come costs nothing until they come. A canvas that grows
// in height alone keeps its memory and gets new rows before it (its row 0
// is the last in memory); one that grows in width is laid out anew, its old
// memory moved aside rather than copied first: it holds its old and its new
// size at once, no more.
void GrowCanvas(TIEBitmap& Canvas, int32_t W, int32_t H, const TRGB& Background, int32_t& Filled) {
  if (Canvas.IsEmpty()) {
    Canvas.Allocate(W, H, ieRGB24);
    Canvas.AllocateAlphaChannel();
    Filled = 0;
    return;
  }
  if (Canvas.PixelFormat() != ieRGB24) Canvas.ConvertFormat(ieRGB24);
  if (Canvas.Width() >= W && Canvas.Height() >= H) return;
  if (Canvas.Width() >= W) {
    Canvas.SetHeight(H);
    return;
  }
  TIEBitmap old;
  Canvas.MoveDataTo(&old);
  const int32_t w = std::max(W, old.Width()), h = std::max(H, old.Height());
  Filled = std::min(Filled, old.Height());
  Canvas.Allocate(w, h, ieRGB24);
  Canvas.AllocateAlphaChannel();
  // Every pixel of the canvas's alpha with alpha 0 shows the background:
  // the old canvas's rows are copied as they are, the rest of them filled.
  FillArea(Canvas, old.Width(), 0, w - old.Width(), Filled, Background);
  old.CopyRectTo(&Canvas, 0, 0, 0, 0, old.Width(), Filled);
  old.GetAlphaChannel()->CopyRectTo(Canvas.GetAlphaChannel(), 0, 0, 0, 0, old.Width(), Filled);
}

}  // namespace

bool TGIFFramesShown::Holds(int64_t W, int64_t H, int64_t Held) const {
  return HoldsCovering(covered.Covered(), W, H, Held);
}

bool TGIFFramesShown::HoldsCovering(int64_t Covered, int64_t W, int64_t H, int64_t Held) const {
  if (IEClaimIsSmall(W, H)) return true;
  const int64_t pixels = W * H, proven = std::min(Covered, pixels);
  // The pixels the frames covered prove their memory; the rest of the
  // canvas is spent unproven (the rest of a row of tiles the frames lay
  // one after another). An older canvas held beside the new while it
  // grows is proven as far as the frames covered as much.
  const int64_t proven_bytes = kCanvasPixelBytes * proven;
  return pixels == proven ||
         (IEDataCanHold(pixels - proven, file_bytes, kGIFLZWMaxExpansion) &&
          IEImageBytes(W, H, ieRGB24, true) - proven_bytes + std::max<int64_t>(Held - proven_bytes, 0) <=
              IEUnprovenAllowance(file_bytes));
}

TGIFPlaces::TGIFPlaces(int64_t FileBytes, int64_t Frames)
    : most_bits_(IEUnprovenAllowance(FileBytes)),
      words_left_(kPlacesWords + kPlacesWordsPerByte * std::max<int64_t>(FileBytes, 0)),
      left_(Frames) {
  shown_.file_bytes = FileBytes;
}

void TGIFPlaces::Take(int32_t ScreenW, int32_t ScreenH, const TGIFFrameRect& Place) {
  if (!holds_ || left_ <= 0) return;
  --left_;
  // A frame of no pixels draws nothing: wherever it stands, it reaches
  // nowhere.
  if (Place.width == 0 || Place.height == 0) return;
  // As the plan takes them: the canvas reaches no further than the screen
  // and the frames drawn on it so far.
  cap_w_ = std::max<int32_t>({cap_w_, ScreenW, Place.width});
  cap_h_ = std::max<int32_t>({cap_h_, ScreenH, Place.height});
  const int32_t w = std::min<int32_t>(Place.width, cap_w_ - Place.left),
                h = std::min<int32_t>(Place.height, cap_h_ - Place.top);
  if (w > 0 && h > 0) claimed_ = std::min(claimed_ + int64_t{w} * h, kMostClaimed);
  shown_.right = std::max(shown_.right, Place.left + Place.width);
  shown_.bottom = std::max(shown_.bottom, Place.top + Place.height);
  w_ = std::max(std::min(shown_.right, cap_w_), 1);
  h_ = std::max(std::min(shown_.bottom, cap_h_), 1);
  // Past what the weighing may cost, or where its bits would cost more
  // than the file may unproven, the frames cover no more than their areas
  // together: a canvas those would not prove either is refused all the
  // same (a large frame, then a dot far off), and the rest is left to the
  // plan, which weighs each frame as its data are decoded.
  if (settled_) {
    holds_ = shown_.HoldsCovering(claimed_, w_, h_);
    return;
  }
  // The frame is covered, then marked by the hold.
  if (w > 0 && h > 0) words_left_ -= 2 * CoverageWords(w, h);
  if (words_left_ < 0) return Settle();
  shown_.covered.Cover(Place.left, Place.top, w, h);
  if (!shown_.Holds(w_, h_)) {
    holds_ = false;
    settled_ = true;
    return;
  }
  // The coverage's bits stay within what the file may cost unproven, and
  // make room for twice their side where the frames reach further, so
  // that frames that each reach a pixel further do not copy them once a
  // frame. This is not the canvas's growth (TGIFCanvas::Plan, by 2, 1.5,
  // 1.25 or 1.125 times): the canvas is the picture's memory, four bytes a
  // pixel, and grows as far as the frames decoded prove it; these are bits
  // of a pass that decodes nothing, one a pixel, bounded by what the pass
  // may cost, and simply doubled.
  if (w_ > bits_w_ || h_ > bits_h_) {
    int32_t room_w = std::max(w_, std::min(2 * bits_w_, cap_w_));
    int32_t room_h = std::max(h_, std::min(2 * bits_h_, cap_h_));
    if (int64_t{room_w} * room_h > most_bits_) {
      room_w = std::max(w_, bits_w_);
      room_h = std::max(h_, bits_h_);
      if (int64_t{room_w} * room_h > most_bits_ || ++tight_bit_grows_ > kTightGrows) return Settle();
    }
    // Bits that grow are copied whole.
    words_left_ -= CoverageWords(room_w, room_h);
    if (words_left_ < 0) return Settle();
    bits_w_ = room_w;
    bits_h_ = room_h;
  }
  shown_.covered.Hold(bits_w_, bits_h_);
}

void TGIFPlaces::Settle() {
  settled_ = true;
  holds_ = shown_.HoldsCovering(claimed_, w_, h_);
}

void TGIFCoverFrame::Take(int32_t Frame, int64_t BlocksAt, const TGIFFrameRect& Place, uint8_t Flags,
                          int32_t ScreenW, int32_t ScreenH) {
  if (asked_ >= 0 && Frame > asked_) return;
  screen_w_ = ScreenW;
  screen_h_ = ScreenH;
  // A frame of no pixels draws nothing: it neither grows the canvas nor
  // reaches anywhere, and covers nothing.
  if (Place.width == 0 || Place.height == 0) return;
  wide_ = std::max<int32_t>({wide_, ScreenW, Place.width});
  tall_ = std::max<int32_t>({tall_, ScreenH, Place.height});
  const bool opaque = (Flags & 1) == 0;
  // A frame of disposal 3 gives the frame after it the canvas it covered.
  const bool keeps_nothing_under = ((Flags >> 2) & 7) != 3 || Frame == asked_;
  if (Frame > 0 && Place.left == 0 && Place.top == 0 && opaque && keeps_nothing_under) {
    const TCandidate here{Frame, BlocksAt, reach_right_, reach_bottom_};
    if (Place.width >= wide_ && Place.height >= tall_) over_canvas_ = here;
    // The part of the canvas the frames before it reach, the canvas's
    // edge no further than it stands now.
    if (Place.width >= std::min(reach_right_, wide_) && Place.height >= std::min(reach_bottom_, tall_))
      over_reach_ = here;
  }
  reach_right_ = std::max(reach_right_, Place.left + Place.width);
  reach_bottom_ = std::max(reach_bottom_, Place.top + Place.height);
}

const TGIFCoverFrame::TCandidate& TGIFCoverFrame::Chosen() const {
  // The canvas is the screen once the frames drawn prove it; they cover
  // no more than what they all reach, and a canvas grown past the screen
  // is proven no more easily than the screen. Where even that would not
  // prove the screen, the picture is what the frames reach, frame by
  // frame, whichever frames before the covering one were drawn.
  TGIFFramesShown at_most;
  at_most.file_bytes = file_bytes_;
  const int64_t reach = int64_t{reach_right_} * reach_bottom_;
  const bool screen_never_shown = !at_most.HoldsCovering(reach, screen_w_, screen_h_);
  return screen_never_shown && over_reach_.frame > over_canvas_.frame ? over_reach_ : over_canvas_;
}

bool TGIFCanvas::Plan(const TIOProgressRec& Progress, TGIFFramesShown& Shown, int32_t ScreenW,
                      int32_t ScreenH, const TGIFFramePlace& Frame) {
  const int32_t cap_w = std::max({ScreenW, Frame.width, canvas.Width()});
  const int32_t cap_h = std::max({ScreenH, Frame.height, canvas.Height()});
  // The canvas never reaches past the caps: what of the frame lies beyond
  // them is not drawn, and covers nothing.
  Shown.covered.Cover(Frame.x, Frame.y, std::min(Frame.width, cap_w - Frame.x),
                      std::min(Frame.whole_rows, cap_h - Frame.y));
  const bool empty = canvas.IsEmpty();
  const int64_t held = empty ? 0 : IEImageBytes(canvas.Width(), canvas.Height(), ieRGB24, true);
  // The old canvas is held beside the new while the canvas grows in width;
  // grown in height alone, it keeps its memory (GrowCanvas).
  const auto held_beside = [&](int32_t RoomW) { return RoomW > canvas.Width() ? held : 0; };
  if (whole_screen_ && cap_w <= canvas.Width() && cap_h <= canvas.Height()) return Hold(Shown);
  if (Shown.Holds(cap_w, cap_h, held_beside(cap_w))) {
    whole_screen_ = true;
    width = alloc_w_ = cap_w;
    height = alloc_h_ = cap_h;
    return IEClaimPlausible(Progress, cap_w, cap_h, ieRGB24, true, true) && Hold(Shown);
  }
  whole_screen_ = false;
  const int32_t w = std::max({std::min(Shown.right, cap_w), width, 1});
  const int32_t h = std::max({std::min(Shown.bottom, cap_h), height, 1});
  if (!Shown.Holds(w, h)) return IEClaimPlausible(Progress, w, h, ieRGB24, true, false);
  width = w;
  height = h;
  if (!empty && w <= canvas.Width() && h <= canvas.Height()) return Hold(Shown);
  // Room for twice the canvas's side where the picture outgrows it, or
  // half, a quarter or an eighth again, so that a picture that grows frame
  // by frame copies the canvas a few times, not once a frame; else the
  // picture's size alone, a few times. (This rule weighs the picture's
  // memory against what the frames prove; the coverage bits of the places
  // pass, weighed against that pass's work, simply double.) The canvas grows
  // in width while its old memory is held beside the new, and the picture
  // is copied out of a canvas wider than itself (one as wide is cut to it
  // in place): room the frames' coverage does not hold is taken while those
  // cost no more than twice the picture the frames reach (whose unproven
  // part was weighed above) and what a load spends unproven. A staircase of
  // frames, each a row longer than the one before, proves half its canvas,
  // and grows it a few times; frames stacked one under another, as wide as
  // the canvas, double its rows, which cost nothing until drawn on.
  const int64_t picture = IEImageBytes(w, h, ieRGB24, true);
  const auto affords = [&](int32_t RoomW, int32_t RoomH) {
    const int64_t beside = held_beside(RoomW), copied = RoomW > w ? picture : 0;
    return Shown.Holds(RoomW, RoomH, beside) ||
           IEImageBytes(RoomW, RoomH, ieRGB24, true) + std::max(beside, copied) <=
               2 * picture + IEUnprovenAllowance(Shown.file_bytes);
  };
  const auto grown = [](int32_t Side, int32_t Eighths, int32_t Least, int32_t Most) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{Side} * Eighths / 8, Least, Most));
  };
  int32_t room_w = 0, room_h = 0;
  bool roomy = false;
  for (const int32_t eighths : {16, 12, 10, 9}) {
    room_w = std::max(w, canvas.Width());
    room_h = std::max(h, canvas.Height());
    if (!empty && w > canvas.Width()) room_w = grown(canvas.Width(), eighths, w, cap_w);
    if (!empty && h > canvas.Height()) room_h = grown(canvas.Height(), eighths, h, cap_h);
    if ((roomy = affords(room_w, room_h))) break;
  }
  if (!roomy) {
    room_w = std::max(w, canvas.Width());
    room_h = std::max(h, canvas.Height());
    if (!affords(room_w, room_h) || ++tight_grows_ > kTightGrows) {
      Progress.Refuse(
          IECommonReason(TIECommonReason::PictureTooLargeToDecode, w, h,
                         IEMegabytes(IEImageBytes(room_w, room_h, ieRGB24, true) + held_beside(room_w))));
      return false;
    }
  }
  alloc_w_ = room_w;
  alloc_h_ = room_h;
  return IEClaimPlausible(Progress, room_w, room_h, ieRGB24, true, true) && Hold(Shown);
}

bool TGIFCanvas::Hold(TGIFFramesShown& Shown) const {
  Shown.covered.Hold(alloc_w_, alloc_h_);
  return true;
}

void TGIFCanvas::Draw(TIEBitmap& Frame, TIOParamsVals& Params) {
  if (previous_disposal == 2 && !canvas.IsEmpty())
    FillArea(canvas, px, py, pw, ph, Params.GifBackground);
  else if (previous_disposal == 3 && under_)
    RestoreArea(canvas, *under_, px, py);
  GrowCanvas(canvas, alloc_w_, alloc_h_, Params.GifBackground, filled_);
  // The rows the picture reaches from now on show the background.
  if (filled_ < height) {
    FillArea(canvas, 0, filled_, canvas.Width(), height - filled_, Params.GifBackground);
    filled_ = height;
  }
  under_.reset();
  const int32_t x = Params.GifXPos, y = Params.GifYPos;
  if (Params.GifAction == 3)
    under_ = SaveArea(canvas, x, y, std::min(Frame.Width(), width - x),
                      std::min(Frame.Height(), height - y));
  DrawFrame(canvas, Frame, x, y, width, height);
  px = x;
  py = y;
  pw = Frame.Width();
  ph = Frame.Height();
  previous_disposal = Params.GifAction;
  Params.GifAction = 2;
  Params.GifXPos = Params.GifYPos = 0;
}

TIEBitmap* TGIFCanvas::Picture(TIEBitmap& Scratch) {
  if (canvas.IsEmpty()) return nullptr;
  TIEBitmap* picture = &canvas;
  // A canvas as wide as the picture is cut to it in place: its rows below
  // the picture are the first in memory.
  if (width == canvas.Width() && height < canvas.Height()) canvas.KeepFirstRows(height);
  if (width != canvas.Width() || height != canvas.Height()) {
    Scratch.Allocate(width, height, ieRGB24);
    canvas.CopyRectTo(&Scratch, 0, 0, 0, 0, width, height);
    canvas.GetAlphaChannel()->CopyRectTo(Scratch.GetAlphaChannel(), 0, 0, 0, 0, width, height);
    picture = &Scratch;
  }
  SyncAlphaFull(picture->GetAlphaChannel());
  return picture;
}
