// The popups of the DMX track, its header and the 3D tracks' set and fade commands, side by
// side as they open.
#include <QLabel>
#include <QMenu>
#include <QPainter>

#include "UiScreenshots.h"
#include "devices/forms/DMX_SpurControl.h"
#include "foundation/Global_StartupManager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"

std::unique_ptr<QWidget> MakeSampleTrackPopups() {
  if (StartupManager_InitUnit("ui_screenshots_dmx")) InitUnit_DMX_SpurControl();
  std::vector<QPixmap> menus;
  for (QMenu* menu : {DMXSpurPopupMenu(), DMXSpurHeaderPopupMenu(), LumaGRIDSetStatusCommandPopupMenu()}) {
    menu->adjustSize();
    menus.push_back(menu->grab());
  }
  int width = 0, height = 0;
  for (const QPixmap& m : menus) {
    width += m.width() + 8;
    height = std::max(height, m.height());
  }
  QPixmap all(width, height);
  all.fill(Qt::white);
  QPainter painter(&all);
  int x = 0;
  for (const QPixmap& m : menus) {
    painter.drawPixmap(x, 0, m);
    x += m.width() + 8;
  }
  painter.end();
  auto label = std::make_unique<QLabel>();
  label->setPixmap(all);
  label->resize(all.size());
  return label;
}
