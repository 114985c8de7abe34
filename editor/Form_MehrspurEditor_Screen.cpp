// The main window's warp preset menu of the 3D output.
#include <QMenu>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Routines.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/warp/KEL_WarpConfiguration_Manager.h"

void TFormMehrspurEditor::FillWarpMenu(QMenu& menu, TKEL_WarpConfiguration_Manager& warps,
                                       const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets) {
  presets.Lock();
  struct TUnlock {
    const TKEL_MultiAdapterPresentationConfiguration_Preset_Manager& presets;
    ~TUnlock() { presets.Unlock(); }
  } unlock{presets};
  menu.clear();
  const std::string global = warps.GlobalWarpName();
  for (int32_t i = 0; i < warps.GetWarpNameCount(); ++i) {
    const QString name = QString::fromStdString(warps.GetWarpName(i));
    // "&&" shows a name's "&" as it is: no accelerator is made of it.
    QAction* entry = menu.addAction(QString(name).replace("&", "&&"));
    entry->setToolTip(name);
    entry->setCheckable(true);
    entry->setChecked(SameTextLocked(name.toStdString(), global));
    QObject::connect(entry, &QAction::triggered, &menu, [&warps, entry] {
      warps.SetGlobalWarpName(entry->text().remove('&').toStdString());
    });
  }
}
