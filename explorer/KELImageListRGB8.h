#pragma once
// A list of square 24-bit pictures with optional 1-bit masks (black: drawn), the store the
// thumbnail cache draws from. Plain data: the owner guards it with its own lock.
#include <QColor>
#include <QImage>

#include <vector>

class QPainter;

// Off a full list Add answers -1; the thumbnail cache then empties it and starts again. A
// slot of the three lists holds about 124 KB, so this bounds them to about 250 MB.
inline constexpr int kImageListMaxCount = 2048;

enum TImageListDrawStyle : unsigned {
  idsNormal = 0,
  idsBlend50 = 1,  // half the blend colour over the picture, as a selected item
  idsLinkOverlay = 2,  // the shortcut arrow in the top-left corner
};

class TKELImageListRGB8 {
 public:
  TKELImageListRGB8(int size, int capacity, bool masked, int maxCount = kImageListMaxCount);

  // Index of the new image; -1 without picture or when the list is full. The picture is
  // scaled to the list's size; the mask counts only in a masked list.
  int Add(const QImage& picture, const QImage& mask = QImage());
  bool Replace(int index, const QImage& picture, const QImage& mask = QImage());
  // -1 removes every image.
  bool Delete(int index);
  void Clear() { Delete(-1); }
  int Count() const { return int(images_.size()); }
  int Size() const { return size_; }
  bool Masked() const { return masked_; }
  const QImage& Image(int index) const { return images_.at(size_t(index)).Picture; }
  // Draws image index with its top-left corner at (x, y); false for a bad index.
  bool Draw(QPainter& painter, int index, int x, int y, unsigned style = idsNormal,
            QColor blend = QColor()) const;

 private:
  struct TItem {
    QImage Picture;  // RGB888, size x size
    QImage Mask;     // Mono, null when unmasked
    QImage Shown;    // the picture with the mask as alpha, ready to draw
  };
  bool Make(const QImage& picture, const QImage& mask, TItem& item) const;

  int size_;
  bool masked_;
  int maxCount_;
  std::vector<TItem> images_;
};

// The small shortcut arrow (11 x 11) drawn over thumbnails of links.
const QImage& LinkOverlayBitmap();
