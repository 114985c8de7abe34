#pragma once
// Base class of the small windows (log, media player, explorer, network windows, ...) that
// float on their own or sit as a tab in the tool-window container.
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "ui/Form_MOX.h"

class QTimer;
class TFormMOXToolsContainer;

// The container a window is docked in; nullptr while it floats.
TFormMOXToolsContainer* ToolsContainerOf(const QWidget* window);

// The visible Tools container whose page control holds the point (global coordinates), or
// nullptr: the dock sites a dragged tool window can drop on.
TFormMOXToolsContainer* FindToolsDockSiteAt(QPoint globalPos);

// The dock drag of a window: a frame captioned with the window's caption and " (@Tools drag)"
// shows where the window goes: the dock rectangle while over a dock site, else the window's
// floating size under the pointer (its top 2 pixels below the cursor). Only its border and
// caption strip are drawn; the rest is cut out so that what lies below stays in sight.
class TDragDockObjectEx_AlphaBlend {
 public:
  // grabX: where across the window the pointer took it. overSiteOnly: the window moves
  // itself (the window manager drags it by its title bar), so the frame shows only over a site.
  TDragDockObjectEx_AlphaBlend(TFormMOX* control, const QString& caption, int grabX,
                               bool overSiteOnly = false);
  ~TDragDockObjectEx_AlphaBlend();

  // Moves the frame for the pointer at the point (only when its rectangle changed) and shows it.
  void DrawDragDockImage(QPoint globalPos);
  // Ends the drag at the point: over a dock site the window docks as its tab; elsewhere it
  // floats at the frame's rectangle (with overSiteOnly it stays where it was moved to).
  void Drop(QPoint globalPos);

  TFormMOX* Control() const { return control_; }
  QWidget* DragWindow() const { return dragWindow_.get(); }
  TFormMOXToolsContainer* DockSite() const;
  QRect DockRect() const { return dockRect_; }

 private:
  QPointer<TFormMOX> control_;
  std::unique_ptr<QWidget> dragWindow_;
  QSize floatingSize_;
  int grabX_ = 0;
  bool overSiteOnly_ = false;
  QPointer<TFormMOX> site_;  // the container under the pointer
  QRect dockRect_;
};

// The drag-start routine of tool windows: a drag object carrying the window's caption.
std::unique_ptr<TDragDockObjectEx_AlphaBlend> StartAlphaBlendDock(TFormMOX* control, int grabX,
                                                                  bool overSiteOnly = false);

// A left-button press on a window's surface or tab, moved past the drag distance, drags the
// window for docking; the release drops it (after the release event has been handled) and
// Escape cancels. A move of the floating window by the window manager while a button is
// held is followed on the X server's live pointer and docks where it is released.
class TDockDragGesture : public QObject {
 public:
  TDockDragGesture();
  ~TDockDragGesture() override;

  void Press(TFormMOX* control, QPoint globalPos, int grabX);
  // True when the move belongs to a drag (the drag has started or goes on).
  bool Move(QPoint globalPos, Qt::MouseButtons buttons);
  // True when a drag ended here.
  bool Release(QPoint globalPos);
  void Cancel();
  void FollowWindowMove(TFormMOX* control);
  bool Dragging() const { return drag_ != nullptr; }
  TDragDockObjectEx_AlphaBlend* Drag() const { return drag_.get(); }

  // The gesture whose drag runs now, if any.
  static TDockDragGesture* Active();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PollWindowMove();

  QPointer<TFormMOX> control_;
  QPoint pressPos_;
  int grabX_ = 0;
  bool armed_ = false;
  std::unique_ptr<TDragDockObjectEx_AlphaBlend> drag_;
  QTimer* pollTimer_ = nullptr;
  QSize followedSize_;
};

class TFormMOXToolsWindow : public TFormMOX {
  Q_OBJECT

 public:
  explicit TFormMOXToolsWindow(QWidget* parent = nullptr, const std::string& name = {});
  ~TFormMOXToolsWindow() override;

  // The container the window is docked in; nullptr while it floats.
  TFormMOXToolsContainer* DockedIn() const;
  const TDockDragGesture& DockDrag() const { return dockDrag_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  TDockDragGesture dockDrag_;
};
