// The Z-LNK track's popup and its header's: the insert modes, and the device functions the
// header adds (the scan of its device and the device settings).
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <memory>

#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "foundation/InputState.h"
#include "project/BaseSpurControl.h"
#include "project/GlobalMedia_Manager.h"

namespace {

std::unique_ptr<QMenu> gTrackMenu, gHeaderMenu;
QPointer<TZLNKSpurControl> gHeaderMenuTrack;

QMenu* BuildTrackMenu() {
  QMenu* menu = BuildTrackPopupMenu("PopupMenu_ProjektorSpur", "- Z-LNK-track -", [](QMenu* m) {
    struct TInsert {
      const char* caption;
      const char* action;
      int32_t mode;  // 0: no check mark
    };
    static constexpr TInsert kInserts[] = {
        {"Insert fade commands", "Action_EditMode_ZLNK_InsertFadeCommands", EditModeZLNKInsertFades},
        {"Insert fade commands with slide transport", "Action_EditMode_ZLNK_InsertFadeCommandsWithTransport",
         EditModeZLNKInsertFadesWithTransport},
        {"Insert flash commands", "Action_EditMode_ZLNK_InsertFlashCommands", EditModeZLNKInsertFlash},
        {"Insert transport commands", "Action_EditMode_ZLNK_InsertSlideTransportCommands", EditModeZLNKInsertTransport},
        {"Insert shutter commands", "Action_EditMode_ZLNK_InsertShutterCommands", EditModeZLNKInsertShutter},
        {"Insert standby commands", "Action_EditMode_ZLNK_InsertStandbyCommands", 0},
        {"Insert relays commands", "Action_EditMode_ZLNK_InsertRelaisCommands", EditModeZLNKInsertRelay},
        {"Insert RS232 / MIDI commands", "Action_EditMode_ZLNK_InsertRS232commands", 0},
        {"Insert IR commands", "Action_EditMode_ZLNK_InsertIRcommands", 0},
    };
    for (const TInsert& i : kInserts) {
      QAction* entry = AddMainActionEntry(m, i.caption, i.action);
      if (i.mode) entry->setProperty("EditMode", i.mode);
    }
  });
  // "Normal editing" shows the key N; the key has no command here.
  for (QAction* entry : menu->actions())
    if (entry->text() == "Normal editing") entry->setShortcut(QKeySequence(Qt::Key_N));
  return menu;
}

QMenu* BuildHeaderMenu() {
  QAction* scan = nullptr;
  QAction* settings = nullptr;
  QMenu* menu = BuildHeaderPopupMenu(
      "PopupMenu_HeaderPanel_ZLNKDeviceSpur", "- Z-LNK-track-header -", [] { return gHeaderMenuTrack.data(); },
      "(un)select all Z-LNK-tracks", [&](QMenu* m) {
        scan = m->addAction("scan connected Z-LNK-device", [] {
          if (FormMehrspurEditor && gHeaderMenuTrack) FormMehrspurEditor->ZLNK_Scan_Devices(gHeaderMenuTrack.data());
        });
        scan->setObjectName("MI_ZLNK_ScanDevice");
        scan->setShortcut(QKeySequence(Qt::Key_F11));
        settings = m->addAction("device settings...", [] {
          if (FormMehrspurEditor && gHeaderMenuTrack)
            FormMehrspurEditor->ZLNK_Call_ZLNKDeviceSettings_DLG(gHeaderMenuTrack.data());
        });
        settings->setObjectName("MI_ZLNK_DeviceSettings");
        settings->setShortcut(QKeySequence(Qt::Key_F12));
        m->addSeparator();
      });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [scan, settings] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
    scan->setEnabled(bus && bus->PortsOpen());
    settings->setEnabled(engine && engine->TransportState() != TransportPlay);
  });
  return menu;
}

}  // namespace

QMenu* ZLNKSpurPopupMenu() {
  if (!gTrackMenu) gTrackMenu.reset(BuildTrackMenu());
  return gTrackMenu.get();
}

QMenu* ZLNKSpurHeaderPopupMenu() {
  if (!gHeaderMenu) gHeaderMenu.reset(BuildHeaderMenu());
  return gHeaderMenu.get();
}

void TZLNKSpurControl::PopupHeaderMenu() {
  if (!Owner || Owner->GetEditMode() == EditModeLocked) return;
  gHeaderMenuTrack = this;
  ZLNKSpurHeaderPopupMenu()->popup(CurrentCursorPos());
}

void FreeZLNKSpurPopupMenus() {
  gTrackMenu.reset();
  gHeaderMenu.reset();
}
