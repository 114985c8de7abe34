#pragma once
// The main window's toolbar area: toolbars ("bands") in rows, each at a left and a top of
// its own. A band never overlaps its left neighbour in the row, and no row between two
// shown bands stays empty; the grabber left of each band moves it with the mouse. The area draws a tiled background picture behind the bands.
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

class TMehrspurEditorControlBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 28;
  static constexpr int kBandHeight = 26;
  static constexpr int kGrabberWidth = 9;

  explicit TMehrspurEditorControlBar(QWidget* parent = nullptr);

  // Bands in the order added (the bar's order).
  void AddBand(QWidget* band);

  // Puts the band at that place (the top snaps to its row) and lays the row out again.
  void PlaceBand(QWidget* band, int left, int top);
  // 0 takes the band's natural width.
  void SetBandWidth(QWidget* band, int width);
  // Moves the band left until it touches its neighbour (or the bar's left edge).
  void PackBandLeft(QWidget* band);
  // The band's place as laid out.
  int BandLeft(QWidget* band) const;
  int BandTop(QWidget* band) const;
  // The right edge of the rightmost and the bottom of the lowest visible band.
  int BandsRight() const;
  int BandsBottom() const;
  // The visible child control under the point (bar coordinates, every level), skipping
  // disabled ones; nullptr over empty space.
  QWidget* ControlAt(QPoint point) const;

  void SetBackgroundPicture(const QImage& picture);
  const QImage& BackgroundPicture() const { return background_; }

  void Relayout();

  // Mouse presses and releases on the bar itself (not on a band's controls).
  std::function<void(Qt::MouseButtons buttons)> OnMouseDown;
  std::function<void(Qt::MouseButton button)> OnMouseUp;
  // A band was moved with the mouse.
  std::function<void()> OnBandMove;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TBand {
    QPointer<QWidget> Widget;
    int Left = 0;
    int Row = 0;
    int Width = 0;  // 0: natural
  };
  TBand* Find(QWidget* band);
  const TBand* Find(QWidget* band) const;
  int NaturalWidth(const TBand& band) const;
  void LayoutRow(int row);
  // Numbers the rows that hold a shown band 0, 1, ... in their order: no empty row.
  void CompactRows();
  QWidget* GrabberAt(QPoint point) const;

  std::vector<TBand> bands_;
  QImage background_;
  QPointer<QWidget> dragged_;
  int dragOffset_ = 0;
  bool inLayout_ = false;
  // Each row's shown bands where the last layout put them (their grabbers are drawn there).
  std::map<int, std::vector<std::pair<const QWidget*, QRect>>> placed_;
};
