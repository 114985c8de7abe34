// The output window "Screen" with its screen disabled, its caption buttons shown, and its
// menu beside it as it pops up.
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

#include "UiScreenshots.h"
#include "output/forms/Form_LumaGRIDOutput.h"

std::unique_ptr<QWidget> MakeSampleOutputWindowMenu() {
  TFormLumaGRIDOutput window(nullptr);
  window.resize(640, 360);
  window.show();
  window.FormResize();
  window.DisabledPanel()->show();
  window.CaptionButtons()->show();
  window.CaptionButtons()->raise();
  const QPixmap screen = window.grab();
  window.PrepareOutputMenu();
  window.OutputMenu()->adjustSize();
  const QPixmap menu = window.OutputMenu()->grab();
  QPixmap both(screen.width() + 8 + menu.width(), std::max(screen.height(), menu.height()));
  both.fill(Qt::white);
  QPainter painter(&both);
  painter.drawPixmap(0, 0, screen);
  painter.drawPixmap(screen.width() + 8, 0, menu);
  painter.end();
  auto label = std::make_unique<QLabel>();
  label->setPixmap(both);
  label->resize(both.size());
  return label;
}
