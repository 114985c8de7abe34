/*
 * Stores each picture in two forms: the plain RGB one that Image hands out and a ready one with
 * the mask turned into transparency, which Draw paints. Add and Replace both go through Make, so
 * the costly conversions happen once on storing and not at each drawing. Indices are positions in
 * the vector.
 */
#include "explorer/KELImageListRGB8.h"

#include <QPainter>

TKELImageListRGB8::TKELImageListRGB8(int size, int capacity, bool masked, int maxCount)
    : size_(size), masked_(masked), maxCount_(maxCount) {
  // A negative capacity cast to size_t would become a huge reservation and throw.
  images_.reserve(size_t(capacity > 0 ? capacity : 0));
}

bool TKELImageListRGB8::Make(const QImage& picture, const QImage& mask, TItem& item) const {
  if (picture.isNull()) return false;
  // Proportions are not kept: in a list of size 100, a 200 x 100 picture is squeezed to 100 x 100.
  item.Picture = picture.size() == QSize(size_, size_) ? picture : picture.scaled(size_, size_);
  item.Picture = item.Picture.convertToFormat(QImage::Format_RGB888);
  if (masked_ && !mask.isNull()) {
    QImage m = mask.size() == QSize(size_, size_) ? mask : mask.scaled(size_, size_);
    // Thresholding gives each mask pixel a plain black or white; a diffusing dither would scatter
    // holes through grey areas.
    item.Mask = m.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
  }
  item.Shown = item.Picture.convertToFormat(QImage::Format_ARGB32);
  if (!item.Mask.isNull()) {
    // Mask black is drawn, white lets the background through.
    for (int row = 0; row < size_; ++row) {
      QRgb* line = reinterpret_cast<QRgb*>(item.Shown.scanLine(row));
      for (int col = 0; col < size_; ++col)
        if (qGray(item.Mask.pixel(col, row)) > 127) line[col] = 0;
    }
  }
  // Done last, since the loop above writes plain ARGB values; the premultiplied form is the one
  // QPainter draws fastest.
  item.Shown = item.Shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  return true;
}

int TKELImageListRGB8::Add(const QImage& picture, const QImage& mask) {
  if (Count() >= maxCount_) return -1;
  TItem item;
  if (!Make(picture, mask, item)) return -1;
  images_.push_back(std::move(item));
  return Count() - 1;
}

bool TKELImageListRGB8::Replace(int index, const QImage& picture, const QImage& mask) {
  if (index < 0 || index >= Count()) return false;
  // Built aside first, so a null picture leaves the old image in place.
  TItem item;
  if (!Make(picture, mask, item)) return false;
  images_[size_t(index)] = std::move(item);
  return true;
}

bool TKELImageListRGB8::Delete(int index) {
  if (index == -1) {
    images_.clear();
    return true;
  }
  if (index < 0 || index >= Count()) return false;
  // Later images move down by one, so indices above this one that a caller holds no longer fit.
  images_.erase(images_.begin() + index);
  return true;
}

bool TKELImageListRGB8::Draw(QPainter& painter, int index, int x, int y, unsigned style, QColor blend) const {
  if (index < 0 || index >= Count()) return false;
  const TItem& item = images_[size_t(index)];
  if ((style & idsBlend50) && blend.isValid()) {
    // Painting on this copy detaches it from the stored image, which stays untinted.
    QImage shown = item.Shown;
    QPainter tint(&shown);
    // SourceAtop keeps the picture's own alpha, so masked-out pixels stay clear. At half opacity a
    // channel of 200 under a blend of 100 becomes about 150.
    tint.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    tint.setOpacity(0.5);
    tint.fillRect(shown.rect(), blend);
    tint.end();
    painter.drawImage(x, y, shown);
  } else {
    painter.drawImage(x, y, item.Shown);
  }
  if (style & idsLinkOverlay) painter.drawImage(x, y, LinkOverlayBitmap());
  return true;
}

const QImage& LinkOverlayBitmap() {
  // Built at the first call and shared from then on.
  static const QImage arrow = [] {
    QImage image(11, 11, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, 1));
    // A one-pixel outline of width 10 covers columns 0 to 10, which is the full 11 pixels.
    p.drawRect(0, 0, 10, 10);
    p.setPen(QPen(Qt::blue, 2));
    p.drawLine(3, 8, 8, 3);
    p.drawLine(5, 3, 8, 3);
    p.drawLine(8, 3, 8, 6);
    return image;
  }();
  return arrow;
}
