#pragma once
// The plain parts of a Z-LNK track's commands (unselected fills, outlines and lines) gathered
// and drawn in one call per colour: zoomed out, a track draws thousands of one-pixel commands
// and each painter call costs more than the pixels it writes. A command that reaches a column
// already gathered flushes first, and within a batch fills go before outlines before lines,
// the order each command draws its own parts in, so the picture is the one drawn call by call.
#include <QColor>
#include <QLine>
#include <QPainter>
#include <QRect>
#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "editor/MehrSpur_Component.h"
#include "project/CustomCommand.h"

class TZLNKPaintBatch {
 public:
  enum TKind : int32_t { Fill, Outline, Line };

  explicit TZLNKPaintBatch(TTrackCanvas& canvas) : canvas_(canvas), p_(canvas.Painter) {}
  TZLNKPaintBatch(const TZLNKPaintBatch&) = delete;
  TZLNKPaintBatch& operator=(const TZLNKPaintBatch&) = delete;
  ~TZLNKPaintBatch() { Flush(); }

  // False makes the track draw each command itself, call by call: the picture the gathered
  // one must equal.
  static inline bool Gather = true;

  // Before a command adds its parts: `left` is the leftmost column it paints.
  void BeginCommand(int32_t left) {
    order_.fill(-1);
    if (left <= right_) Flush();
  }
  // The same for a command that paints in one opaque colour only: over parts of that colour
  // alone, the order of drawing changes no pixel.
  void BeginCommand(int32_t left, const QColor& only) {
    order_.fill(-1);
    if (left > right_) return;
    const QRgb rgba = only.rgba();
    if (qAlpha(rgba) == 255 && std::all_of(slots_.begin(), slots_.end(), [&](const TSlot& s) {
          return s.used == 0 || s.colour == rgba;
        }))
      return;
    Flush();
  }
  void AddFill(const QRect& r, const QColor& colour) {
    Slot(Fill, colour).rects.push_back(r);
    Reach(r.right());
  }
  // QPainter::drawRect's outline of `r` (one pixel wider and higher than `r`).
  void AddOutline(const QRect& r, const QColor& colour) {
    Slot(Outline, colour).rects.push_back(r);
    Reach(r.right() + 1);
  }
  void AddLine(const QLine& l, const QColor& colour) {
    Slot(Line, colour).lines.push_back(l);
    Reach(std::max(l.x1(), l.x2()));
  }
  // Keeps a slot for `colour` ahead of those opened after it, for a command that leaves out
  // parts of that colour which other commands of its kind draw first.
  void OpenSlot(TKind kind, const QColor& colour) { Slot(kind, colour); }
  // A command's in-progress icon, drawn over the parts gathered with it.
  void AddProgressIcon(TCustomCommand& command, const TRect& rect) { icons_.push_back({&command, rect}); }

  void Flush() {
    if (right_ == INT32_MIN) return;
    for (const int32_t kind : {Fill, Outline, Line})
      for (TSlot& s : slots_) {
        if (s.used == 0 || s.kind != kind) continue;
        if (kind == Fill) {
          p_.setPen(Qt::NoPen);
          p_.setBrush(QColor::fromRgba(s.colour));
          const std::vector<QRect>& rects = qAlpha(s.colour) == 255 ? Union(s.rects) : s.rects;
          p_.drawRects(rects.data(), int(rects.size()));
        } else if (kind == Outline) {
          p_.setPen(QColor::fromRgba(s.colour));
          p_.setBrush(Qt::NoBrush);
          p_.drawRects(s.rects.data(), int(s.rects.size()));
        } else {
          p_.setPen(QColor::fromRgba(s.colour));
          p_.drawLines(s.lines.data(), int(s.lines.size()));
        }
        s.rects.clear();
        s.lines.clear();
        s.used = 0;
      }
    p_.setBrush(Qt::NoBrush);
    for (const TIcon& icon : icons_) icon.command->DrawProgressIcon(0, icon.rect, canvas_);
    icons_.clear();
    right_ = INT32_MIN;
    order_.fill(-1);
  }

 private:
  struct TSlot {
    int32_t kind = Fill;
    QRgb colour = 0;
    int32_t used = 0;
    std::vector<QRect> rects;
    std::vector<QLine> lines;
  };

  // A command's parts of one kind must lie in slots in the order it adds them: a slot an
  // earlier command opened ahead of this one's would draw them the other way round.
  TSlot& Slot(int32_t kind, const QColor& colour) {
    const QRgb rgba = colour.rgba();
    TSlot* free = nullptr;
    TSlot* found = nullptr;
    for (TSlot& s : slots_) {
      if (s.used > 0 && s.kind == kind && s.colour == rgba) {
        found = &s;
        break;
      }
      if (s.used == 0 && !free) free = &s;
    }
    if (found && found - slots_.data() < order_[size_t(kind)]) {
      Flush();
      found = nullptr;
      free = &slots_[0];
    }
    if (!found) {
      if (!free) {  // more styles than slots: draw what is gathered and start again
        Flush();
        free = &slots_[0];
      }
      free->kind = kind;
      free->colour = rgba;
      free->used = 1;
      found = free;
    }
    order_[size_t(kind)] = int32_t(found - slots_.data());
    return *found;
  }
  void Reach(int32_t x) { right_ = std::max(right_, x); }

  // Opaque fills of one colour, whatever their order: runs of touching rectangles on one
  // bottom row (a curve's columns, a held level) become their union in wide horizontal
  // bands, which fill in far fewer spans than column after column.
  const std::vector<QRect>& Union(const std::vector<QRect>& rects) {
    union_.clear();
    size_t i = 0;
    while (i < rects.size()) {
      const int32_t bottom = rects[i].bottom(), left = rects[i].left();
      int32_t right = rects[i].right();
      size_t j = i + 1;
      while (j < rects.size() && rects[j].bottom() == bottom && rects[j].left() >= left &&
             rects[j].left() <= right + 1 && rects[j].top() <= bottom)
        right = std::max(right, rects[j++].right());
      if (j == i + 1 || rects[i].top() > bottom || right - left > 1 << 16) {
        union_.insert(union_.end(), rects.begin() + ptrdiff_t(i), rects.begin() + ptrdiff_t(j));
        i = j;
        continue;
      }
      heights_.assign(size_t(right - left + 1), 0);
      for (size_t k = i; k < j; ++k)
        for (int32_t x = rects[k].left(); x <= rects[k].right(); ++x) {
          int32_t& h = heights_[size_t(x - left)];
          h = std::max(h, bottom - rects[k].top() + 1);
        }
      Bands(left, right, bottom);
      i = j;
    }
    return union_;
  }
  // The columns left..right, filled heights_ up from `bottom`, as bands: each pixel once.
  void Bands(int32_t left, int32_t right, int32_t bottom) {
    stack_.clear();
    for (int32_t x = left; x <= right + 1; ++x) {
      const int32_t h = x <= right ? heights_[size_t(x - left)] : 0;
      int32_t start = x;
      while (!stack_.empty() && stack_.back().second > h) {
        const auto [s, top] = stack_.back();
        stack_.pop_back();
        const int32_t lower = std::max(h, stack_.empty() ? 0 : stack_.back().second);
        union_.emplace_back(QPoint(s, bottom - top + 1), QPoint(x - 1, bottom - lower));
        start = s;
      }
      if (h > 0 && (stack_.empty() || stack_.back().second < h)) stack_.emplace_back(start, h);
    }
  }

  struct TIcon {
    TCustomCommand* command;
    TRect rect;
  };

  TTrackCanvas& canvas_;
  QPainter& p_;
  std::array<TSlot, 8> slots_;
  std::vector<TIcon> icons_;
  int32_t right_ = INT32_MIN;
  std::array<int32_t, 3> order_{-1, -1, -1};  // per kind, the last slot of the current command
  std::vector<QRect> union_;
  std::vector<int32_t> heights_;
  std::vector<std::pair<int32_t, int32_t>> stack_;  // band start column, height
};
