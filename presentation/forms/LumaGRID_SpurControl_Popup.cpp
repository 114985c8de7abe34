// The popups of the LumaGRID tracks and their headers, the context menu of the load
// commands on them and their tick while focused.
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "foundation/InputState.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

std::unique_ptr<QMenu> gLoadImageCommandMenu, gSetStatusCommandMenu, gTrackMenu, gHeaderMenu;
QPointer<TLumaGRIDCustomSpurControl> gHeaderMenuTrack;

TCommandListmanager* ActiveCommandStore() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->ActiveStore() : nullptr;
}

// The command popup of the 3D commands; the load-object commands' adds the image entries.
QMenu* BuildCommandMenu(const char* objectName, const QString& title, bool imageEntries) {
  QMenu* menu = BuildCommandPopupMenu(objectName, title);
  if (imageEntries) {
    menu->addAction("Reload image(s)", [] { ReloadSelectedCommands(false); });
    menu->addAction("Rebuild image(s)", [] { ReloadSelectedCommands(true); });
  }
  return menu;
}

void PopupSetStatusCommandMenu(TLumaGRIDCustomFadeValuesCommand& /*command*/) {
  LumaGRIDSetStatusCommandPopupMenu()->popup(CurrentCursorPos());
}

QMenu* BuildTrackMenu() {
  return BuildTrackPopupMenu("PopupMenu_LumaGRIDSpur", "- lumaGRID-track -", [](QMenu* menu) {
    AddMainActionEntry(menu, "Insert a single command", "Action_EditMode_lumaGRID_InsertSingleCommand");
    AddMainActionEntry(menu, "Insert a group of commands", "Action_EditMode_lumaGRID_InsertGroupOfCommands");
    AddMainActionEntry(menu, "Insert all commands (complete status)",
                       "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands");
  });
}

TLumaGRID_SceneDevice* HeaderTrackCamera(TLumaGRIDManager* manager) {
  return manager && gHeaderMenuTrack ? manager->GetSceneDevice(gHeaderMenuTrack->GetTrackAddress()) : nullptr;
}

// Only while the output is enabled: the header track's camera follows the project again
// (leaving free-camera mode), and the actual camera stays the actual one.
void EnableHeaderCamera() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  TLumaGRID_SceneDevice* camera = HeaderTrackCamera(manager);
  if (!camera || !manager->OutputEnabled()) return;
  TLumaGRID_SceneDevice* actual = manager->ActualSceneDevice();
  camera->SetEnabled(true);
  manager->SetActualSceneDevice(actual);
}

void MakeHeaderCameraActual() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (TLumaGRID_SceneDevice* camera = HeaderTrackCamera(manager)) manager->SetActualSceneDevice(camera);
}

QMenu* BuildHeaderMenu() {
  QAction* enable = nullptr;
  QAction* actual = nullptr;
  QMenu* menu = BuildHeaderPopupMenu(
      "PopupMenu_HeaderPanel_LumaGRIDSpur", "- lumaGRID-track-header -", [] { return gHeaderMenuTrack.data(); },
      "(un)select all lumaGRID-tracks", [&](QMenu* m) {
        enable = m->addAction("Camera enabled  (Sync. to project)", [] { EnableHeaderCamera(); });
        enable->setObjectName("MI_EnableCameraSynctoproject");
        enable->setCheckable(true);
        actual = m->addAction("Actual camera", [] { MakeHeaderCameraActual(); });
        actual->setObjectName("MI_ActualCamera");
        actual->setCheckable(true);
        m->addSeparator();
      });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [enable, actual] {
    TLumaGRIDManager* manager = EngineLumaGRIDManager();
    const TLumaGRID_SceneDevice* camera = HeaderTrackCamera(manager);
    const TLumaGRID_SceneDevice* current = manager ? manager->ActualSceneDevice() : nullptr;
    enable->setChecked(camera && camera->Enabled());
    if (current) actual->setText("Actual camera (Device[" + QString::number(current->Address()) + "])");
    actual->setChecked(current && gHeaderMenuTrack && current->Address() == gHeaderMenuTrack->GetTrackAddress());
  });
  return menu;
}

void PopupLoadImageCommandMenu(TLumaGRIDCustomLoadObjectCommand& /*command*/) {
  LumaGRIDLoadImageCommandPopupMenu()->popup(CurrentCursorPos());
}

void LoadCommandPreviewTick(TLumaGRIDCustomLoadObjectCommand& command, uint32_t /*nowMs*/) {
  TCommandListmanager* store = command.Store();
  if (command.IsDeleted() || !store || !store->UpdatesEnabled()) return;
  if (command.Descriptor().InheritsFrom(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()))
    UpdateAutoSelection(static_cast<TLumaGRIDObjectLoadObjectCommand&>(command), 0, nullptr);
}

}  // namespace

QMenu* LumaGRIDSpurPopupMenu() {
  if (!gTrackMenu) gTrackMenu.reset(BuildTrackMenu());
  return gTrackMenu.get();
}

QMenu* LumaGRIDSpurHeaderPopupMenu() {
  if (!gHeaderMenu) gHeaderMenu.reset(BuildHeaderMenu());
  return gHeaderMenu.get();
}

void PopupLumaGRIDHeaderMenu(TLumaGRIDCustomSpurControl& track) {
  if (!track.GetOwner()) return;
  gHeaderMenuTrack = &track;
  LumaGRIDSpurHeaderPopupMenu()->popup(CurrentCursorPos());
}

void FreeLumaGRIDTrackMenus() {
  gTrackMenu.reset();
  gHeaderMenu.reset();
}

QMenu* LumaGRIDLoadImageCommandPopupMenu() {
  if (!gLoadImageCommandMenu)
    gLoadImageCommandMenu.reset(BuildCommandMenu("PopupMenu_LumaGRID_LoadImageCommand", "- Load-object command - ", true));
  return gLoadImageCommandMenu.get();
}

QMenu* LumaGRIDSetStatusCommandPopupMenu() {
  if (!gSetStatusCommandMenu)
    gSetStatusCommandMenu.reset(
        BuildCommandMenu("PopupMenu_LumaGRID_SetStatusCommand", "- Set-status command - ", false));
  return gSetStatusCommandMenu.get();
}

void ReloadSelectedCommands(bool rebuild) {
  TCommandListmanager* store = ActiveCommandStore();
  TCommandStoreAccess access(store, false);
  if (!access) return;
  for (TCustomCommand* command : store->SelectedCommands()) {
    if (command->IsDeleted()) continue;
    if (command->Descriptor().InheritsFrom(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()))
      static_cast<TLumaGRIDObjectLoadObjectCommand*>(command)->UpdateImageFiles(rebuild, true);
    else if (command->Descriptor().InheritsFrom(&TLumaGRIDModifierLoadObjectCommand::ClassDescriptor()))
      static_cast<TLumaGRIDModifierLoadObjectCommand*>(command)->UpdateModifierImage(rebuild);
  }
}

void InstallLoadCommandTrackHooks() {
  TLumaGRIDCustomLoadObjectCommand::SetTrackHooks(&PopupLoadImageCommandMenu, &LoadCommandPreviewTick);
  TLumaGRIDCustomFadeValuesCommand::SetSetStatusPopupHook(&PopupSetStatusCommandMenu);
}

void RemoveLoadCommandTrackHooks() {
  TLumaGRIDCustomLoadObjectCommand::SetTrackHooks(nullptr, nullptr);
  TLumaGRIDCustomFadeValuesCommand::SetSetStatusPopupHook(nullptr);
  gLoadImageCommandMenu.reset();
  gSetStatusCommandMenu.reset();
}
