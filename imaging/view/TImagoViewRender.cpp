// TImagoView: the render of the image, its layers, the background and the
// marks over them into a bitmap the size of the view.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "imaging/model/IEDrawRoutines.h"
#include "imaging/model/RenderEngine.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/view/TIELayer.h"
#include "imaging/view/TImagoView.h"
#include "rtl/Numeric.h"
#include "ui/TCanvas.h"
#include "ui/TGraphic.h"
#include "ui/TPicture.h"

namespace {

// Placements within this range are handed to the engine as they are; larger
// ones are cut to the buffer first.
constexpr int64_t kEngineRange = int64_t{1} << 30;

// Cuts the span D..D+DW (source S..S+SW) to 0..Limit the way the engine
// clips, with the source moved by the same proportion.
void CutSpan(int64_t& D, int64_t& DW, int64_t& S, int64_t& SW, int64_t Limit) {
  if (DW <= 0) return;
  const double r = static_cast<double>(SW) / static_cast<double>(DW);
  if (D < 0) {
    const int64_t cut = -D;
    const auto t = static_cast<int64_t>(std::trunc(cut * r));
    S += t;
    SW -= t;
    DW -= cut;
    D = 0;
  }
  if (D + DW > Limit) {
    SW -= static_cast<int64_t>(std::trunc((D + DW - Limit) * r));
    DW = Limit - D;
  }
}

// The image column drawn at each destination column of a placement and the
// row at each destination row, from the tables the engine drew with (its
// own, handed back, or the view's): they begin at the first column and row
// it draws, and a value past the image is not drawn. Empty when neither the
// view gave tables nor the engine built any (an unzoomed copy, a resampled
// drawing): the marks then scale the image's rectangle evenly.
TIEZoomMap DrawnMap(const TIEMapTable* Cols, const TIEMapTable* Rows, int32_t DX, int32_t DY, int32_t DW,
                    int32_t DH, const TIEBitmap* Image) {
  TIEZoomMap m;
  if (!Cols || !Rows || DW <= 0 || DH <= 0 || int64_t{DW} * DH > (int64_t{1} << 28)) return m;
  auto axis = [](const TIEMapTable& t, int32_t d, int32_t n, int32_t size) {
    std::vector<int32_t> out(static_cast<size_t>(n), -1);
    const int64_t from = std::max(d, 0);
    for (int32_t j = 0; j < n; ++j) {
      const int64_t k = int64_t{d} + j - from;
      if (k < 0 || k >= static_cast<int64_t>(t.size())) continue;
      const int32_t v = t[static_cast<size_t>(k)];
      if (v >= 0 && v < size) out[static_cast<size_t>(j)] = v;
    }
    return out;
  };
  m.Cols = axis(*Cols, DX, DW, Image->Width());
  m.Rows = axis(*Rows, DY, DH, Image->Height());
  return m;
}

}  // namespace

// What a render looked at before the background handler ran, which may
// replace the image or the layers: compared afterwards.
struct TImagoView::RenderSnapshot {
  std::vector<std::pair<TIELayer*, TIEBitmap*>> layers;
  TIEBitmap* image = nullptr;
};

// Where one layer is drawn in this render: destination and source
// rectangles, its box (which may lie far outside the buffer), and the tables
// that map the destination onto the image when the view's own drive it.
struct TImagoView::LayerPlacement {
  TIELayer* layer = nullptr;
  TIEBitmap* image = nullptr;
  TIELayer* mask = nullptr;  // a mask layer right above, if any
  bool magnifier = false;
  int32_t dx = 0, dy = 0, dw = 0, dh = 0, sx = 0, sy = 0, sw = 0, sh = 0;
  int64_t box_l = 0, box_t = 0, box_r = 0, box_b = 0;
  bool on_screen = true;
  std::unique_ptr<TIEMapTable> cols, rowt;
};

bool TImagoView::LayersChanged(const RenderSnapshot& Seen) const {
  if (ie_bitmap_ != Seen.image || layers_.size() != Seen.layers.size()) return true;
  for (size_t k = 0; k < Seen.layers.size(); ++k)
    if (layers_[k].get() != Seen.layers[k].first || layers_[k]->Bitmap != Seen.layers[k].second) return true;
  return false;
}

void TImagoView::RenderToBitmap(TIEBitmap* Target) {
  render_stopped_ = false;
  SyncLayers();
  UpdateVisibleArea();
  UpdateCoordTables();
  if (!Target || Target->IsEmpty() || ie_bitmap_->Width() == 0 || ie_bitmap_->Height() == 0) return;
  if (ie_bitmap_->HasAlphaChannel()) {
    TIEBitmap* a = ie_bitmap_->GetAlphaChannel();
    if (a->Width() != ie_bitmap_->Width() || a->Height() != ie_bitmap_->Height()) return;
  }
  RenderSnapshot seen;
  seen.layers.reserve(layers_.size());
  for (auto& l : layers_) seen.layers.emplace_back(l.get(), l->Bitmap);
  seen.image = ie_bitmap_;
  // Each visible layer over the background, the background painted under
  // the first one drawn.
  bool drawn = false;
  for (size_t i = 0; i < layers_.size(); ++i) {
    LayerPlacement p;
    p.layer = layers_[i].get();
    p.image = p.layer->Bitmap;
    if (!p.layer->Visible || p.layer->IsMask || dest_w_ == 0 || dest_h_ == 0 || !p.image) continue;
    if (p.image->Width() < MinLayerSize && p.image->Height() < MinLayerSize) continue;
    p.mask = i + 1 < layers_.size() && layers_[i + 1]->IsMask ? layers_[i + 1].get() : nullptr;
    TResampleFilter filter;
    if (delay_countdown_ > 0 || (p.layer->Width == 0 && p.layer->Height == 0 && zoom_x_ == 100 && zoom_y_ == 100))
      filter = rfNone;
    else
      filter = p.layer->UseOwnFilter ? p.layer->OwnFilter : zoom_filter_;
    // Rows may be copied from the row above only over a background of one
    // colour: no wallpaper and no background handler on top of the style.
    const bool solid = !drawn && background_style_ == iebsSolid && !OnDrawBackground &&
                       (!wallpaper_->Graphic() || wallpaper_->Graphic()->Empty());
    const TIELayer* l = p.layer;
    if (!LayersSync && (i != 0 || l->Width != 0 || l->Height != 0 || l->PosX != 0 || l->PosY != 0)) {
      if (!PlaceFreeLayer(i, Target, p)) continue;
    } else {
      PlaceByViewTables(p);
    }
    p.magnifier = i > 0 && l->MagnifierEnabled && l->MagnifierRate >= 1;
    if (!drawn && !PaintBackgroundUnder(p, Target, seen)) return;
    DrawPlacedLayer(p, Target, solid, filter);
    drawn = true;
  }
  if (!drawn) {
    PaintBackgroundInto(Target);
    if (LayersChanged(seen)) {
      render_stopped_ = true;
      return;
    }
  }
  DrawLayerDecorations(Target);
  DrawSelectionMarks(Target);
  DrawPixelGrid(Target);
}

bool TImagoView::PlaceFreeLayer(size_t Index, TIEBitmap* Target, LayerPlacement& P) {
  TIELayer* layer = P.layer;
  // Placement in 64 bits: a huge layer far off must not overflow.
  int64_t x = ImageToScreen64(0, layer->PosX);
  int64_t y = ImageToScreen64(1, layer->PosY);
  int64_t w = ImageToScreen64(0, int64_t{layer->PosX} + layer->LayerWidth()) - x;
  int64_t h = ImageToScreen64(1, int64_t{layer->PosY} + layer->LayerHeight()) - y;
  P.sx = P.sy = 0;
  P.sw = P.image->Width();
  P.sh = P.image->Height();
  if (layer->Cropped && Index != 0) CropToBase(layer, x, y, w, h, P.sx, P.sy, P.sw, P.sh);
  if (w <= 0 || h <= 0 || P.sw <= 0 || P.sh <= 0) return false;
  P.box_l = x;
  P.box_t = y;
  P.box_r = x + w;
  P.box_b = y + h;
  // A layer wholly outside the buffer is not drawn.
  P.on_screen = x < Target->Width() && y < Target->Height() && x + w > 0 && y + h > 0;
  auto in_range = [](int64_t v) { return v >= -kEngineRange && v <= kEngineRange; };
  if (P.on_screen &&
      !(in_range(x) && in_range(w) && in_range(x + w) && in_range(y) && in_range(h) && in_range(y + h))) {
    int64_t s0 = P.sx, s1 = P.sy, n0 = P.sw, n1 = P.sh;
    CutSpan(x, w, s0, n0, Target->Width());
    CutSpan(y, h, s1, n1, Target->Height());
    P.sx = SaturateInt32(s0);
    P.sy = SaturateInt32(s1);
    P.sw = SaturateInt32(n0);
    P.sh = SaturateInt32(n1);
    P.on_screen = w > 0 && h > 0 && P.sw > 0 && P.sh > 0;
  }
  P.dx = SaturateInt32(x);
  P.dy = SaturateInt32(y);
  P.dw = SaturateInt32(w);
  P.dh = SaturateInt32(h);
  return true;
}

void TImagoView::PlaceByViewTables(LayerPlacement& P) {
  P.dx = off_x_;
  P.dy = off_y_;
  P.dw = dest_w_;
  P.dh = dest_h_;
  P.sx = src_[0].pos;
  P.sy = src_[1].pos;
  P.sw = src_[0].size;
  P.sh = src_[1].size;
  // The view's tables drive the engine, so what is drawn agrees pixel
  // for pixel with the conversions.
  if (tables_exist_ && P.dx >= 0 && P.dy >= 0) {
    P.cols = std::make_unique<TIEMapTable>(static_cast<size_t>(P.dw));
    P.rowt = std::make_unique<TIEMapTable>(static_cast<size_t>(P.dh));
    const Tables& tx = tables_[0];
    const Tables& ty = tables_[1];
    for (int32_t d = 0; d < P.dw; ++d) {
      const size_t k = static_cast<size_t>(tx.s2i_win) + static_cast<size_t>(d);
      (*P.cols)[static_cast<size_t>(d)] = k < tx.s2i.size() ? tx.s2i[k] : P.image->Width();
    }
    for (int32_t d = 0; d < P.dh; ++d) {
      const size_t k = static_cast<size_t>(ty.s2i_win) + static_cast<size_t>(d);
      (*P.rowt)[static_cast<size_t>(d)] = k < ty.s2i.size() ? ty.s2i[k] : P.image->Height();
    }
  }
  P.box_l = P.dx;
  P.box_t = P.dy;
  P.box_r = int64_t{P.dx} + P.dw;
  P.box_b = int64_t{P.dy} + P.dh;
}

bool TImagoView::PaintBackgroundUnder(const LayerPlacement& P, TIEBitmap* Target, const RenderSnapshot& Seen) {
  const bool opaque = P.on_screen && P.layer->Transparency == 255 && !P.mask && !P.magnifier &&
                      (!enable_alpha_ || !P.image->HasAlphaChannel() || P.image->GetAlphaChannel()->Full);
  // The background stays hidden under an opaque image whose box, where it
  // really is drawn, covers the whole buffer.
  const bool covered =
      opaque && P.box_l <= 0 && P.box_t <= 0 && P.box_r >= Target->Width() && P.box_b >= Target->Height();
  if (covered) return true;
  // Under an opaque image that covers only part of the buffer (a picture
  // fitted to the window) the background is painted around it alone.
  const TRect hidden{int32_t(std::clamp<int64_t>(P.box_l, 0, Target->Width())),
                     int32_t(std::clamp<int64_t>(P.box_t, 0, Target->Height())),
                     int32_t(std::clamp<int64_t>(P.box_r, 0, Target->Width())),
                     int32_t(std::clamp<int64_t>(P.box_b, 0, Target->Height()))};
  PaintBackgroundInto(Target, opaque ? &hidden : nullptr);
  if (!LayersChanged(Seen)) return true;
  // The update the handler caused draws again with the new objects.
  render_stopped_ = true;
  return false;
}

void TImagoView::DrawPlacedLayer(LayerPlacement& P, TIEBitmap* Target, bool Solid, TResampleFilter Filter) {
  TIELayer* layer = P.layer;
  // A mask layer right above multiplies into this layer's alpha for this render.
  bool had_alpha = false;
  std::unique_ptr<TIEBitmap> own_alpha;
  if (P.mask) own_alpha = ApplyMaskLayer(layer, P.mask, had_alpha);
  if (P.on_screen) {
    if (P.magnifier) {
      FillMagnifier(layer, Target, P.dx, P.dy, P.dw, P.dh);
      P.sw = P.image->Width();
      P.sh = P.image->Height();
    }
    std::unique_ptr<TIERowPointers> rows;
    RenderToTIEBitmapEx(P.image, Target, rows, P.cols, P.rowt, nullptr, P.dx, P.dy, P.dw, P.dh, P.sx, P.sy, P.sw,
                        P.sh, enable_alpha_ || P.mask != nullptr || P.magnifier, Solid, layer->Transparency, Filter,
                        false, 0);
  }
  layer->DrawMap =
      P.on_screen ? DrawnMap(P.cols.get(), P.rowt.get(), P.dx, P.dy, P.dw, P.dh, P.image) : TIEZoomMap{};
  if (P.mask) P.image->ReplaceAlphaChannel(had_alpha ? std::move(own_alpha) : nullptr);
  layer->ClientLeft = SaturateInt32(P.box_l);
  layer->ClientTop = SaturateInt32(P.box_t);
  layer->ClientRight = SaturateInt32(P.box_r);
  layer->ClientBottom = SaturateInt32(P.box_b);
  layer->DrawDestX = P.dx;
  layer->DrawDestY = P.dy;
  layer->DrawDestW = P.dw;
  layer->DrawDestH = P.dh;
  layer->DrawSrcX = P.sx;
  layer->DrawSrcY = P.sy;
  layer->DrawSrcW = P.sw;
  layer->DrawSrcH = P.sh;
}

void TImagoView::DrawSelectionMarks(TIEBitmap* Target) {
  // The selected area inverted, the rest shaded.
  if (!sel_shown_ || !sel_.Visible || mask_.IsEmpty()) return;
  const TIELayer* l = CurrentLayer();
  if (sel_options_.Contains(iesoFilled))
    mask_.DrawInvert(Target->GetCanvas(), l->DrawDestX, l->DrawDestY, l->DrawDestW, l->DrawDestH, l->DrawSrcX,
                     l->DrawSrcY, l->DrawSrcW, l->DrawSrcH, &l->DrawMap);
  if (sel_options_.Contains(iesoMarkOuter))
    mask_.ShadeOutside(Target->GetPlatformBitmap(), l->DrawDestX, l->DrawDestY, l->DrawDestW, l->DrawDestH,
                       l->DrawSrcX, l->DrawSrcY, l->DrawSrcW, l->DrawSrcH, &l->DrawMap);
}

void TImagoView::DrawPixelGrid(TIEBitmap* Target) {
  // From 400 % on, a line between every two image rows and columns.
  if (!PixelGrid || (zoom_x_ < 400 && zoom_y_ < 400) || (img_w_ <= 1 && img_h_ <= 1)) return;
  TCanvas* c = Target->GetCanvas();
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetMode(pmNot);
  c->Pen()->SetWidth(1);
  const int32_t sx = src_[0].pos, sy = src_[1].pos, sw = src_[0].size, sh = src_[1].size;
  const int32_t x1 = ImageToScreenX(sx), x2 = ImageToScreenX(sx + sw);
  const int32_t y1 = ImageToScreenY(sy), y2 = ImageToScreenY(sy + sh);
  for (int32_t r = sy; r <= sy + sh; ++r) {
    const int32_t y = ImageToScreenY(r);
    c->MoveTo(x1, y);
    c->LineTo(x2, y);
  }
  for (int32_t col = sx; col <= sx + sw; ++col) {
    const int32_t x = ImageToScreenX(col);
    c->MoveTo(x, y1);
    c->LineTo(x, y2);
  }
  c->Pen()->SetMode(pmCopy);
}
