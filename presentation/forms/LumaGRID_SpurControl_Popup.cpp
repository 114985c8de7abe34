// The context menu of the load commands on the LumaGRID tracks and their tick while
// focused.
#include <QAction>
#include <QMenu>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/InputState.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"

namespace {

std::unique_ptr<QMenu> gLoadImageCommandMenu;

TCommandListmanager* ActiveCommandStore() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? engine->ActiveStore() : nullptr;
}

// The entries that run a main-window action, with the keys shown; they follow its state.
struct TLoadMenuEntry {
  const char* Caption;
  const char* Action;
  QKeyCombination Keys;
};

QMenu* BuildLoadImageCommandMenu() {
  auto* menu = new QMenu;
  menu->setObjectName("PopupMenu_LumaGRID_LoadImageCommand");
  menu->addAction("- Load-object command - ")->setEnabled(false);
  menu->addSeparator();
  menu->addAction("Edit...", [] {
    if (FormMehrspurEditor) FormMehrspurEditor->EditActualCommand();
  });
  menu->addAction("Unselect", [] {
    TCommandListmanager* store = ActiveCommandStore();
    if (TCustomCommand* focused = store ? store->GetFocusedCommand() : nullptr) focused->SetSelected(false);
  });
  // As in the other command popups, "Cut" copies: the commands stay.
  static const TLoadMenuEntry kEntries[] = {
      {"Group", "Action_Edit_Group", QKeyCombination(Qt::Key_G)},
      {"Total UnGroup", "Action_Edit_TotalUngroup", QKeyCombination(Qt::CTRL, Qt::Key_G)},
      {"Save as macro...", "Action_Edit_SaveAsMacro", QKeyCombination()},
      {"Cut", "Action_Edit_Copy", QKeyCombination(Qt::CTRL, Qt::Key_X)},
      {"Copy", "Action_Edit_Copy", QKeyCombination(Qt::CTRL, Qt::Key_C)},
      {"Paste", "Action_Edit_Paste", QKeyCombination(Qt::CTRL, Qt::Key_V)},
      {"Delete", "Action_Edit_Delete", QKeyCombination(Qt::Key_Delete)},
  };
  for (const TLoadMenuEntry& e : kEntries) {
    const char* name = e.Action;
    QAction* entry = menu->addAction(e.Caption, [name] {
      QAction* action = FormMehrspurEditor ? FormMehrspurEditor->Action(name) : nullptr;
      if (action && action->isEnabled()) action->trigger();
    });
    entry->setProperty("MainAction", name);
    if (e.Keys.key() != Qt::Key_unknown) entry->setShortcut(QKeySequence(e.Keys));
  }
  menu->addAction("Reload image(s)", [] { ReloadSelectedCommands(false); });
  menu->addAction("Rebuild image(s)", [] { ReloadSelectedCommands(true); });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
    for (QAction* entry : menu->actions())
      if (const QVariant name = entry->property("MainAction"); name.isValid()) {
        QAction* action = FormMehrspurEditor ? FormMehrspurEditor->Action(name.toString().toStdString()) : nullptr;
        entry->setEnabled(action && action->isEnabled());
      }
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

QMenu* LumaGRIDLoadImageCommandPopupMenu() {
  if (!gLoadImageCommandMenu) gLoadImageCommandMenu.reset(BuildLoadImageCommandMenu());
  return gLoadImageCommandMenu.get();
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
}

void RemoveLoadCommandTrackHooks() {
  TLumaGRIDCustomLoadObjectCommand::SetTrackHooks(nullptr, nullptr);
  gLoadImageCommandMenu.reset();
}
