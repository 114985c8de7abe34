// Curve files dropped on the Z-LNK track's fade and flash commands.
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "devices/forms/FlashCommandCurveSelector_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "project/CommandList_Manager.h"
#include "project/Curve.h"

namespace {

// The same text opens the undo step before the first change and closes it after the last, so both
// saves carry one name.
constexpr const char* kDropUndo = "Dropped curve over Z-LNK command";

// Returns the first name the curve manager accepts, in the order of the list, or an empty string
// when it accepts none. Both callers take empty as nothing to do, so of several dropped curves
// just the first is used.
std::string FirstCurveFileOf(const std::vector<std::string>& files) {
  for (const std::string& name : files)
    if (TGlobalCurveManager::IsCurveFileName(name)) return name;
  return {};
}

}  // namespace

void TZLNKSpurControl::DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y,
                                        uint8_t state, bool& accept) {
  // The base takes project and macro files and, entering, clears the selection for a macro's
  // preview; a drag of curve files alone keeps the selection the drop applies to.
  const bool curvesOnly = !files.empty() && std::all_of(files.begin(), files.end(), [](const std::string& f) {
    return TGlobalCurveManager::IsCurveFileName(f);
  });
  // Cleared here because a drag of curves alone skips the base call, and the early returns below
  // would then leave the caller's old value standing.
  accept = false;
  if (!curvesOnly) TCustomSpurControl::DragOverFileList(sender, files, x, y, state, accept);
  // A drag the base has accepted stays accepted; the lamp test at the end would otherwise
  // overwrite that answer.
  if (accept || state == 1 || !Owner || Owner->GetEditMode() == EditModeLocked) return;
  if (FirstCurveFileOf(files).empty()) return;
  TCommandStoreAccess access(Owner->Store(), false);
  if (!access) return;
  // The pointer itself becomes the answer: when the cast yields null, because no lamp or flash
  // command lies under the pointer, the drop is refused.
  accept = dynamic_cast<TZLNKLampCommand*>(FindCommandAtPoint(GetCommandListByIndex(ListFade, Address), QPoint(x, y)));
}

void TZLNKSpurControl::DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) {
  TCustomSpurControl::DropFileList(sender, files, x, y);
  if (!Owner || Owner->GetEditMode() == EditModeLocked || !Owner->Store()) return;
  const std::string name = FirstCurveFileOf(files);
  if (name.empty()) return;
  TCommandListmanager* store = Owner->Store();
  TZLNKLampCommand* target = nullptr;
  std::vector<TZLNKLampCommand*> selected;
  {
    // This access covers just the search and the copying of the selection. It ends with the block,
    // so it is not held while the chooser waits for the user.
    TCommandStoreAccess access(store, false);
    if (!access) return;
    target = dynamic_cast<TZLNKLampCommand*>(FindCommandAtPoint(GetCommandListByIndex(ListFade, Address), QPoint(x, y)));
    if (!target) return;
    // A drop on a selected command reaches the selected lamps and flashes as well; a drop on an
    // unselected one, or in single mode, changes the target alone.
    if (target->IsSelected() && !store->Host().IsSingleModeActive())
      for (int32_t i = 0; i < store->SelectedCount(); ++i)
        if (auto* lamp = dynamic_cast<TZLNKLampCommand*>(store->GetSelected(i)); lamp && !lamp->IsDeleted())
          selected.push_back(lamp);
  }
  bool asked = false;
  bool stepOpen = false;
  bool fade = true, up = true, down = true;
  // Opens the undo step once, right before the first change. If the chooser is cancelled for every
  // flash and no plain lamp is involved, no step is opened and the function ends without saving
  // one.
  const auto openStep = [&] {
    if (!stepOpen) SaveUndoStep(kDropUndo, true, true, false);
    stepOpen = true;
  };
  // A cancelled chooser leaves the flash it asked for alone; the next flash asks again.
  const auto ask = [&] {
    if (!FlashCommandCurveSelectorDLG || FlashCommandCurveSelectorDLG->Execute("Select curves to set") != mrOk)
      return false;
    asked = true;
    fade = FlashCommandCurveSelectorDLG->FadeCurve;
    up = FlashCommandCurveSelectorDLG->FlashUpCurve;
    down = FlashCommandCurveSelectorDLG->FlashDownCurve;
    openStep();
    return true;
  };
  // Asking and opening the undo step come before the write access is taken. The store was free in
  // between, so the command is tested for deletion again before it is changed.
  const auto take = [&](TZLNKLampCommand* command) {
    auto* flash = dynamic_cast<TZLNKFlashCommand*>(command);
    if (flash && !asked && !ask()) return;
    if (!flash) openStep();
    TCommandStoreAccess access(store, true);
    if (!access || command->IsDeleted()) return;
    // A plain lamp takes the file as its fade curve whatever the chooser said; a flash follows the
    // three choices. With fade off, up on and down off, a flash changes its up curve and keeps the
    // other two.
    if (!flash || fade) command->SetCurveFile(name);
    if (flash && up) flash->SetUpCurveFile(name);
    if (flash && down) flash->SetDownCurveFile(name);
    command->InvalidateArea();
  };
  take(target);
  for (TZLNKLampCommand* command : selected) take(command);
  if (!stepOpen) return;
  SaveUndoStep(kDropUndo, false, true, false);
  if (asked && FormMehrspurEditor) {
    FormMehrspurEditor->raise();
    FormMehrspurEditor->activateWindow();
  }
}
