// The Z-LNK track's popup and its header's: the insert modes, and the device functions the
// header adds (the scan of its device and the device settings); the command popups and the
// removal of the selected commands' curves.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "devices/forms/FlashCommandCurveSelector_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "project/Curve.h"
#include "project/forms/Form_CurveEditor.h"
#include "foundation/InputState.h"
#include "project/BaseSpurControl.h"
#include "project/GlobalMedia_Manager.h"

namespace {

// The menus are built on first request, shared by all Z-LNK tracks and owned here until
// FreeZLNKSpurPopupMenus.
std::unique_ptr<QMenu> gTrackMenu, gHeaderMenu;
// Lamp, flash, transport, shutter, standby, relay.
enum { MenuLamp, MenuFlash, MenuTransport, MenuShutter, MenuStandby, MenuRelay, MenuCount };
// One slot per kind, indexed by the result of MenuOf. MenuCount has to stay last in the enum,
// since it gives the size.
std::unique_ptr<QMenu> gCommandMenus[MenuCount];

// Finds the command a menu acts on. The menus are shared and store no command, so this is asked
// anew at every opening and click. Null when there is no engine, store or focused command, or when
// that command is neither lamp nor flash.
TZLNKLampCommand* FocusedLamp() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  TCommandListmanager* store = engine ? engine->ActiveStore() : nullptr;
  return store ? dynamic_cast<TZLNKLampCommand*>(store->GetFocusedCommand()) : nullptr;
}

// Brings the curve editor to the front with the curve's sheet active.
void ShowCurveInCurveEditor(const std::string& fileName) {
  if (!FormCurveEditor || fileName.empty()) return;
  if (FormMehrspurEditor) FormMehrspurEditor->ShowAndActivateWindow(FormCurveEditor, false);
  // A sheet that is already open is just activated; the curve is loaded only when there is none,
  // so it does not get a second sheet.
  if (FormCurveEditor->ActivateSheetByFileName(fileName) || !GlobalCurveManager) return;
  // The sheet takes the name the opened curve reports, not the one passed in. If the curve cannot
  // be opened, nothing is shown.
  if (TCurve* curve = GlobalCurveManager->OpenCurve(fileName)) FormCurveEditor->OpenCurveSheet(curve->GetFileName(), curve);
}

// The focused lamp's fade curve (0), a flash's up (1) or down (2) curve.
std::string FocusedCurve(int which) {
  const TZLNKLampCommand* lamp = FocusedLamp();
  // A cast of a null pointer gives null, so it may stand before the test of the lamp. A plain lamp
  // has no flash curves, and asking for 1 or 2 then gives an empty name.
  const auto* flash = dynamic_cast<const TZLNKFlashCommand*>(lamp);
  if (!lamp) return {};
  return which == 0 ? lamp->Curve() : !flash ? std::string() : which == 1 ? flash->UpCurve() : flash->DownCurve();
}

// Builds the menu for fades, or the flash variant with three curves to show instead of one. Which
// command it concerns is settled later, through FocusedLamp.
QMenu* BuildLampMenu(bool flash) {
  QAction* remove = nullptr;
  std::vector<QAction*> show;
  TCommandPopupParts parts;
  parts.CutCopies = false;
  // Captures the local variables by reference, which holds because the builder fills the menu
  // before this function returns. The handlers that outlive it capture by value.
  parts.AfterUnselect = [&](QMenu* m) {
    remove = m->addAction(flash ? "Remove curves (all selected)" : "Remove curve (all selected)", [] {
      if (FormMehrspurEditor) FormMehrspurEditor->MI_PFLCommand_SelectedRemoveCurveClick();
    });
    remove->setObjectName("MI_PFLCommand_SelectedRemoveCurve");
    const auto entry = [&show](QMenu* into, const QString& caption, int which) {
      QAction* a = into->addAction(caption, [which] { ShowCurveInCurveEditor(FocusedCurve(which)); });
      // The property lets the handler below ask for the matching curve without a separate case for
      // each entry.
      a->setProperty("Curve", which);
      show.push_back(a);
    };
    if (flash) {
      QMenu* sub = m->addMenu("Show in curve-editor");
      sub->setObjectName("MI_ShowInCurveEditor");
      entry(sub, "fade-curve", 0);
      entry(sub, "flash-up-curve", 1);
      entry(sub, "flash-down-curve", 2);
    } else {
      entry(m, "Show in curve-editor", 0);
    }
  };
  parts.AfterUngroup = &AddCommandViewEntries;
  QMenu* menu = BuildCommandPopupMenu(flash ? "PopupMenu_ZLNKDeviceFlashCommand" : "PopupMenu_ZLNKDeviceLampCommand",
                                      flash ? "- Flash lamp - " : "- Fade lamp - ", parts);
  // Connected after the menu is built, because the copies of remove and show must already be
  // filled. The entries are enabled anew at each opening, as the focused command may have changed.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [remove, flash, show] {
    for (QAction* a : show) a->setEnabled(FormCurveEditor && !FocusedCurve(a->property("Curve").toInt()).empty());
    const TZLNKLampCommand* lamp = FocusedLamp();
    const auto* f = flash ? dynamic_cast<const TZLNKFlashCommand*>(lamp) : nullptr;
    // One curve is enough to enable the removal: a flash with an up curve alone can remove it,
    // while its entries for the fade and down curves are greyed.
    remove->setEnabled(lamp && (!lamp->Curve().empty() || (f && (!f->UpCurve().empty() || !f->DownCurve().empty()))));
  });
  return menu;
}

// The two entries act on the selected transports through the editor window, not on the focused one
// alone, and do nothing when that window does not exist.
QMenu* BuildTransportMenu() {
  TCommandPopupParts parts;
  parts.CutCopies = false;
  parts.AfterUnselect = [](QMenu* m) {
    m->addAction("Selected transports are relative", [] {
      if (FormMehrspurEditor) FormMehrspurEditor->MI_PSTCommand_SelectedToSlideStepsClick();
    });
    m->addAction("Selected transports are absolute", [] {
      if (FormMehrspurEditor) FormMehrspurEditor->MI_PSTCommand_SelectedToSlidePosClick();
    });
  };
  return BuildCommandPopupMenu("PopupMenu_ZLNKDeviceTransportCommand", "- Slide transport - ", parts);
}

int MenuOf(const TZLNKCommand& command) {
  // A flash is a lamp too, so it has to be tested first; the other way round it would get the lamp
  // menu and lose its up and down curves.
  if (dynamic_cast<const TZLNKFlashCommand*>(&command)) return MenuFlash;
  if (dynamic_cast<const TZLNKLampCommand*>(&command)) return MenuLamp;
  if (dynamic_cast<const TZLNKTransportCommand*>(&command)) return MenuTransport;
  if (dynamic_cast<const TZLNKShutterCommand*>(&command)) return MenuShutter;
  if (dynamic_cast<const TZLNKStandbyCommand*>(&command)) return MenuStandby;
  return MenuRelay;  // the RS-232 and infrared commands too
}

QMenu* BuildCommandMenu(int kind) {
  switch (kind) {
    case MenuLamp: return BuildLampMenu(false);
    case MenuFlash: return BuildLampMenu(true);
    case MenuTransport: return BuildTransportMenu();
    case MenuShutter: return BuildCommandPopupMenu("PopupMenu_ZLNKDeviceShutterCommand", "- Close shutter - ");
    case MenuStandby: return BuildCommandPopupMenu("PopupMenu_ZLNKDeviceStandbyCommand", "- Close shutter - ");
    // Serves the relay kind, which MenuOf also returns for RS-232 and infrared commands, so these
    // share one menu and its caption.
    default: return BuildCommandPopupMenu("PopupMenu_ZLNKDeviceRelaisCommand", "- Switch relais - ");
  }
}

// popup returns at once while the menu stays open, so the menu must outlive this call; its slot in
// gCommandMenus sees to that.
void PopupZLNKCommandMenu(TZLNKCommand& command) { ZLNKCommandPopupMenu(command)->popup(CurrentCursorPos()); }
// The track whose header opened the menu. The shared menu can outlive a track, and a QPointer
// turns null when its track is destroyed, which the handlers test before use.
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
    // An entry with a mode carries it as the "EditMode" property. The rows for standby, RS232 /
    // MIDI and IR hold 0 and get none, though they are linked to their actions like the others.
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
  // Both are set while BuildHeaderPopupMenu runs its callback, which is why the handler that
  // copies them is connected afterwards.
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
  // A scan needs a bus with open ports, and the settings are closed while the show plays. Without
  // an engine both entries are greyed.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [scan, settings] {
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    IZLnkManager* bus = engine ? engine->ZLnkManager() : nullptr;
    scan->setEnabled(bus && bus->PortsOpen());
    settings->setEnabled(engine && engine->TransportState() != TransportPlay);
  });
  return menu;
}

}  // namespace

// The menu stays owned here; a caller may show it but must not delete it.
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
  // Has to be set before the menu opens, because its entries ask for this track both when it is
  // built and when they are clicked.
  gHeaderMenuTrack = this;
  ZLNKSpurHeaderPopupMenu()->popup(CurrentCursorPos());
}

// Gives the one menu all commands of a kind share, built at the first request. It works on the
// focused command, not on the one passed in, which serves to choose the kind.
QMenu* ZLNKCommandPopupMenu(const TZLNKCommand& command) {
  const int kind = MenuOf(command);
  if (!gCommandMenus[kind]) gCommandMenus[kind].reset(BuildCommandMenu(kind));
  return gCommandMenus[kind].get();
}

// Pointers returned earlier are invalid after this; a new request builds the menu again.
void FreeZLNKSpurPopupMenus() {
  gTrackMenu.reset();
  gHeaderMenu.reset();
  for (std::unique_ptr<QMenu>& menu : gCommandMenus) menu.reset();
}

// With false the hook is set to null, so commands no longer reach the menus through it.
void InstallZLNKCommandPopupMenus(bool install) { TZLNKCommand::SetPopupHook(install ? &PopupZLNKCommandMenu : nullptr); }

// Gathers the selected lamps, asks once if there are flashes among them, and then clears the
// curves under a second store access. Does nothing in the locked mode or when no lamp is selected.
void RemoveCurvesOfSelectedCommands(TMehrSpurControl* timeline) {
  TCommandListmanager* store = timeline ? timeline->Store() : nullptr;
  if (!store || timeline->GetEditMode() == EditModeLocked) return;
  std::vector<TZLNKLampCommand*> lamps;
  bool flashes = false;
  {
    // Held just for gathering, so the store is free while the chooser waits for the user.
    TCommandStoreAccess access(store, false);
    if (!access) return;
    for (int32_t i = 0; i < store->SelectedCount(); ++i)
      if (auto* lamp = dynamic_cast<TZLNKLampCommand*>(store->GetSelected(i)); lamp && !lamp->IsDeleted()) {
        lamps.push_back(lamp);
        // A single flash among the selected commands is enough to bring up the chooser.
        flashes = flashes || dynamic_cast<TZLNKFlashCommand*>(lamp);
      }
  }
  if (lamps.empty()) return;
  // One question for all flashes; a cancel leaves every command as it is.
  bool fade = true, up = true, down = true;
  // Without a flash there is no question and the three flags stay true, so plain lamps lose their
  // curve at once.
  if (flashes) {
    if (!FlashCommandCurveSelectorDLG || FlashCommandCurveSelectorDLG->Execute("Select curve to remove") != mrOk) return;
    fade = FlashCommandCurveSelectorDLG->FadeCurve;
    up = FlashCommandCurveSelectorDLG->FlashUpCurve;
    down = FlashCommandCurveSelectorDLG->FlashDownCurve;
  }
  constexpr const char* kUndo = "Removed curves from selected commands";
  if (flashes) timeline->SaveUndoVersion(kUndo, true, false, false);
  {
    TCommandStoreAccess access(store, true);
    if (!access) return;
    for (TZLNKLampCommand* lamp : lamps) {
      // Commands may have been deleted while the store was free, so the state seen at gathering no
      // longer counts.
      if (lamp->IsDeleted()) continue;
      auto* flash = dynamic_cast<TZLNKFlashCommand*>(lamp);
      // The choices apply to flashes alone. With a lamp and a flash selected and just the up curve
      // chosen, the lamp loses its fade curve, while the flash loses its up curve and keeps the
      // other two.
      if (!flash || fade) lamp->SetCurveFile({});
      if (flash && up) flash->SetUpCurveFile({});
      if (flash && down) flash->SetDownCurveFile({});
    }
  }
  if (flashes) timeline->SaveUndoVersion(kUndo, false, true, false);
  // The redraw is asked for after the write access has ended, for every gathered lamp.
  for (TZLNKLampCommand* lamp : lamps) lamp->InvalidateArea();
}
