#pragma once
// The plain parts of a Z-LNK track's commands (unselected fills, outlines and straight lines)
// drawn into a layer of the track's own, one pixel after the other in the order the commands
// give them, and put on the canvas in one image: zoomed out, a track draws thousands of
// one-pixel commands and each painter call costs more than the pixels it writes, more so
// when overlapping commands of different colours must keep their order.
//
// The layer holds the last opaque colour of each pixel, and how many half-transparent fills
// of one colour lie over it since; the image puts the colours down (an empty pixel leaves
// the canvas as it is), the fills follow as often as they lie over a pixel. That is the
// picture of drawing each part in turn. A part the layer cannot take as the painter would
// draw it (not straight, not inside the layer, an empty or inverted rectangle) is drawn by
// the painter, after what is gathered.
//
// A canvas on an image of its own needs no layer: the opaque parts go straight into its
// pixels, the half-transparent fills to the painter in their turn.
#include <QColor>
#include <QImage>
#include <QLine>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "project/CustomCommand.h"

class TZLNKPaintBatch {
 public:
  // `height`: the track's; the layer covers the clip rectangle two pixels around.
  TZLNKPaintBatch(TTrackCanvas& canvas, int32_t height) : canvas_(canvas), p_(canvas.Painter) {
    if (!Gather || !PlainPainter(p_)) return;
    QRect area = canvas.ClipRect.adjusted(-2, 0, 2, 0);
    area.setTop(-2);
    area.setBottom(height + 2);
    device_ = QRect(0, 0, p_.device()->width(), p_.device()->height());
    area &= device_;
    if (area.isEmpty()) return;
    if (DrawsOnTheImage(area)) return;
    Layer& layer = SharedLayer();
    if (layer.busy) return;
    layer.busy = true;
    layer_ = &layer;
    area_ = area;
    if (layer.image.width() < area.width() || layer.image.height() < area.height()) {
      layer.image = QImage(std::max(layer.image.width(), area.width()), std::max(layer.image.height(), area.height()),
                           QImage::Format_ARGB32_Premultiplied);
      layer.image.fill(0);
      layer.dark.assign(size_t(layer.image.width()) * size_t(layer.image.height()), 0);
    }
    bits_ = reinterpret_cast<QRgb*>(layer.image.bits());
    stride_ = layer.image.bytesPerLine() / int32_t(sizeof(QRgb));
  }
  TZLNKPaintBatch(const TZLNKPaintBatch&) = delete;
  TZLNKPaintBatch& operator=(const TZLNKPaintBatch&) = delete;
  ~TZLNKPaintBatch() {
    Flush();
    if (layer_) layer_->busy = false;
  }

  // False makes the track draw each command itself, call by call: the picture the gathered
  // one must equal.
  static inline bool Gather = true;

  // False when the track draws each command itself (nothing to gather into).
  bool Active() const { return layer_ || direct_; }

  void AddFill(const QRect& r, const QColor& colour) {
    const QRgb rgba = colour.rgba();
    if (r.isEmpty() || !Takes(r) || qAlpha(rgba) == 0) {
      Flush();
      p_.fillRect(r, colour);
      return;
    }
    if (qAlpha(rgba) == 255) {
      Put(Clip(r), rgba);
      return;
    }
    // Fills of one half-transparent colour are counted; another one, or more than a count
    // holds, draws what is gathered first.
    if (direct_) {
      p_.fillRect(r, colour);
      return;
    }
    if ((darkMost_ > 0 && darkColour_ != rgba) || darkMost_ == 255) Flush();
    darkColour_ = rgba;
    Darken(Clip(r));
  }
  // QPainter::drawRect's outline of `r`: its edges one pixel right of and below `r`.
  void AddOutline(const QRect& r, const QColor& colour) {
    const QRect outer(r.left(), r.top(), r.width() + 1, r.height() + 1);
    if (r.width() < 0 || r.height() < 0 || !Takes(outer) || colour.alpha() < 255) {
      Flush();
      p_.setPen(colour);
      p_.setBrush(Qt::NoBrush);
      p_.drawRect(r);
      return;
    }
    const QRgb rgba = colour.rgba();
    for (const QRect& edge : {QRect(outer.left(), outer.top(), outer.width(), 1),
                              QRect(outer.left(), outer.bottom(), outer.width(), 1),
                              QRect(outer.left(), outer.top(), 1, outer.height()),
                              QRect(outer.right(), outer.top(), 1, outer.height())})
      Put(Clip(edge), rgba);
  }
  // Both end points are drawn, as the painter draws them.
  void AddLine(const QLine& l, const QColor& colour) {
    const QRect span(QPoint(std::min(l.x1(), l.x2()), std::min(l.y1(), l.y2())),
                     QPoint(std::max(l.x1(), l.x2()), std::max(l.y1(), l.y2())));
    if ((l.x1() != l.x2() && l.y1() != l.y2()) || !Takes(span) || colour.alpha() < 255) {
      Flush();
      p_.setPen(colour);
      p_.drawLine(l);
      return;
    }
    Put(Clip(span), colour.rgba());
  }
  // A command's in-progress icon goes over its own parts and under those of the next.
  void AddProgressIcon(TCustomCommand& command, const TRect& rect) {
    const TCommandsInProgressObject* progress = command.InProgress();
    if (!progress || progress->Mode == 0) return;
    Flush();
    command.DrawProgressIcon(0, rect, canvas_);
  }

  void Flush() {
    if (direct_ || dirty_.isEmpty()) return;
    p_.drawImage(dirty_.topLeft(), layer_->image, dirty_.translated(-area_.topLeft()));
    if (darkMost_ > 0) {
      p_.setPen(Qt::NoPen);
      p_.setBrush(QColor::fromRgba(darkColour_));
      for (int32_t pass = 1; pass <= darkMost_; ++pass) {
        DarkRects(pass);
        p_.drawRects(rects_.data(), int(rects_.size()));
      }
      p_.setBrush(Qt::NoBrush);
    }
    for (int32_t y = dirty_.top(); y <= dirty_.bottom(); ++y)
      std::memset(Row(y) + (dirty_.left() - area_.left()), 0, size_t(dirty_.width()) * sizeof(QRgb));
    for (int32_t y = darkDirty_.top(); y <= darkDirty_.bottom(); ++y)
      std::memset(DarkRow(y) + (darkDirty_.left() - area_.left()), 0, size_t(darkDirty_.width()));
    dirty_ = darkDirty_ = QRect();
    darkMost_ = 0;
  }

 private:
  struct Layer {
    QImage image;
    std::vector<uint8_t> dark;
    bool busy = false;
  };
  // One layer serves every track: they paint one after the other.
  static Layer& SharedLayer() {
    static Layer layer;
    return layer;
  }
  // Pixels of the layer land on the same pixels of the device only without scaling and at
  // whole-pixel offsets, and the painter draws the parts as the layer does only aliased.
  static bool PlainPainter(QPainter& p) {
    const QTransform& device = p.deviceTransform();
    return p.device() && p.device()->devicePixelRatio() == 1.0 && p.worldTransform().isIdentity() &&
           device.type() <= QTransform::TxTranslate && device.dx() == std::floor(device.dx()) &&
           device.dy() == std::floor(device.dy()) && p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           p.opacity() == 1.0 && !(p.renderHints() & QPainter::Antialiasing);
  }

  // Pixels off the device are never seen: the layer takes what it covers of the rest.
  bool Takes(const QRect& r) const {
    const QRect seen = Clip(r);
    return seen.isEmpty() || (seen.left() >= area_.left() && seen.right() <= area_.right() &&
                              seen.top() >= area_.top() && seen.bottom() <= area_.bottom());
  }
  // The part on the device (QRect's own operators are not inlined).
  QRect Clip(const QRect& r) const {
    return QRect(QPoint(std::max(r.left(), device_.left()), std::max(r.top(), device_.top())),
                 QPoint(std::min(r.right(), device_.right()), std::min(r.bottom(), device_.bottom())));
  }
  void Touch(const QRect& r) {
    if (dirty_.isEmpty()) {
      dirty_ = r;
      return;
    }
    dirty_.setCoords(std::min(dirty_.left(), r.left()), std::min(dirty_.top(), r.top()),
                     std::max(dirty_.right(), r.right()), std::max(dirty_.bottom(), r.bottom()));
  }
  // A canvas on an image of its own, unshared and of 32-bit pixels, takes the opaque parts
  // straight into its pixels (the painter writes nothing else for them) and the
  // half-transparent fills from the painter at once, within a clip of one rectangle.
  bool DrawsOnTheImage(const QRect& area) {
    if (p_.device()->devType() != QInternal::Image || !p_.deviceTransform().isIdentity()) return false;
    auto* image = static_cast<QImage*>(p_.device());
    const QImage::Format format = image->format();
    if (!image->isDetached() || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
                                 format != QImage::Format_ARGB32_Premultiplied))
      return false;
    QRect drawn = area;
    if (p_.hasClipping()) {
      const QRegion clip = p_.clipRegion();
      if (clip.rectCount() != 1) return false;
      drawn &= clip.boundingRect();
      device_ &= clip.boundingRect();  // what the painter would draw of a part
    }
    if (drawn.isEmpty()) return false;
    direct_ = true;
    area_ = drawn;
    stride_ = image->bytesPerLine() / int32_t(sizeof(QRgb));
    bits_ = reinterpret_cast<QRgb*>(image->bits()) + ptrdiff_t(area_.top()) * stride_ + area_.left();
    return true;
  }
  QRgb* Row(int32_t y) { return bits_ + ptrdiff_t(y - area_.top()) * stride_; }
  uint8_t* DarkRow(int32_t y) { return layer_->dark.data() + ptrdiff_t(y - area_.top()) * stride_; }

  void Put(const QRect& r, QRgb rgba) {
    if (r.isEmpty()) return;
    if (!direct_) Touch(r);
    const int32_t left = r.left() - area_.left(), width = r.width(), height = r.height();
    QRgb* at = Row(r.top()) + left;
    if (width == 1)  // a curve's column, an edge
      for (int32_t y = 0; y < height; ++y, at += stride_) *at = rgba;
    else
      for (int32_t y = 0; y < height; ++y, at += stride_) std::fill_n(at, width, rgba);
    if (darkMost_ > 0)
      for (int32_t y = r.top(); y <= r.bottom(); ++y) std::memset(DarkRow(y) + left, 0, size_t(width));
  }
  void Darken(const QRect& r) {
    if (r.isEmpty()) return;
    Touch(r);
    darkDirty_ = darkDirty_.isEmpty() ? r : darkDirty_.united(r);
    const int32_t left = r.left() - area_.left();
    for (int32_t y = r.top(); y <= r.bottom(); ++y) {
      uint8_t* row = DarkRow(y) + left;
      for (int32_t x = 0; x < r.width(); ++x) darkMost_ = std::max<int32_t>(darkMost_, ++row[x]);
    }
  }
  // The pixels darkened at least `pass` times, as rectangles: runs of a row, joined with the
  // same run of the rows below.
  void DarkRects(int32_t pass) {
    rects_.clear();
    open_.clear();
    const int32_t right = darkDirty_.right();
    for (int32_t y = darkDirty_.top(); y <= darkDirty_.bottom(); ++y) {
      const uint8_t* row = DarkRow(y) - area_.left();
      next_.clear();
      size_t o = 0;
      for (int32_t x = darkDirty_.left(); x <= right;) {
        uint64_t eight;
        if (x + 8 <= right + 1 && (std::memcpy(&eight, row + x, 8), eight == 0)) {  // most of a row is bare
          x += 8;
          continue;
        }
        if (row[x] < pass) {
          ++x;
          continue;
        }
        const int32_t start = x;
        while (x <= right && row[x] >= pass) ++x;
        while (o < open_.size() && open_[o].left() < start) rects_.push_back(open_[o++]);
        if (o < open_.size() && open_[o].left() == start && open_[o].right() == x - 1) {
          QRect grown = open_[o++];
          grown.setBottom(y);
          next_.push_back(grown);
        } else {
          next_.emplace_back(start, y, x - start, 1);
        }
      }
      rects_.insert(rects_.end(), open_.begin() + ptrdiff_t(o), open_.end());
      open_.swap(next_);
    }
    rects_.insert(rects_.end(), open_.begin(), open_.end());
  }

  TTrackCanvas& canvas_;
  QPainter& p_;
  Layer* layer_ = nullptr;
  bool direct_ = false;  // into the canvas's own pixels
  QRect device_;  // the device's pixels
  QRect area_;    // those the layer covers
  QRect dirty_;   // what is gathered
  QRect darkDirty_;  // where fills are counted
  QRgb* bits_ = nullptr;
  int32_t stride_ = 0;
  QRgb darkColour_ = 0;
  int32_t darkMost_ = 0;  // the most fills over one gathered pixel
  std::vector<QRect> rects_, open_, next_;
};
