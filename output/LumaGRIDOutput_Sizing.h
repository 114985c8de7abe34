#pragma once
// The output window's aspect keeping, as pure functions of rectangles (X11 has no sizing
// message, so the window runs them itself: during its own edge resizing and after the
// window manager's). The rectangles are the window's outer bounds; borderWidth and
// borderHeight are the window's size minus its client size. Wherever the aspect ratio
// divides, a value that is not finite and positive counts as 1.
#include <QPoint>
#include <QRect>

// The aspect ratio the sizing divides by: the value, or 1 when it is not finite and positive.
double SafeOutputAspect(double aspect);

// Which edges the operator drags.
struct TOutputSizingEdges {
  bool Left = false, Right = false, Top = false, Bottom = false;
  bool Horizontal() const { return Left || Right; }
};

// The edges a resize from outside (the window manager's) moved, from the bounds before and
// after it: a side whose opposite stayed. A plain move, or both sides moving, gives none.
TOutputSizingEdges ResizedEdges(const QRect& before, const QRect& after);

// The sizing step: the proposed rectangle, clipped to the work area, gets the client aspect;
// the edge the cursor lies nearer to (from the rectangle's centre) moves.
QRect AspectSizingRect(QRect proposed, const QRect& workArea, TOutputSizingEdges edges, QPoint cursor,
                       double aspect, int borderWidth, int borderHeight);

// The periodic correction of a normal window: when the client's height differs from its
// width / aspect by more than 1, the height follows the width (limited to the work area's
// height, the width then following that height); left and top stay.
QRect AspectCorrectedBounds(const QRect& bounds, const QSize& client, int workAreaHeight, double aspect,
                            int borderWidth, int borderHeight);

// The window's own edge resizing: the edges of the active zones move by the cursor's
// movement; with aspect keeping a moved side edge sets the height and a moved top or bottom
// edge the width, growing towards the cursor's side of the middle. Then the rectangle is
// shifted (not resized) into fit.
QRect EdgeResizedBounds(const QRect& bounds, TOutputSizingEdges edges, QPoint delta, QPoint cursor, bool keepAspect,
                        double aspect, const QRect& fit);
