#pragma once
// The base of every sub-track command editor (the 3D commands and the DMX fades): the
// command editor base with the stretch-to-next setting, which follows the duration's
// "all selected" box, and a "Parameters" page whose tab the derived dialogs show.
// User-interface thread only.
#include <initializer_list>
#include <memory>

#include "foundation/Global_StartupManager.h"
#include "ui/CustomCommandEditor_DLG.h"

class QCheckBox;

class TCustomSubTrackCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_CustomSubTrackCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_CustomSubTrackCommandEditor(QWidget* parent = nullptr);
  void UpdateControls(QObject* sender) override;

  QCheckBox* CheckBox_StretchToNext = nullptr;
  QWidget* TabSheet_SubtrackCommandParameters = nullptr;

 protected:
  // A derived dialog's page: the tab shown, with caption.
  void ShowParametersPage(const char* caption = "Parameters");
};

// The dialog of editor as T, or nullptr.
template <class T>
T* EditorDialogAs(const TCustomCommandEditor& editor) {
  return dynamic_cast<T*>(editor.Dialog());
}

// A unit's start (first instance only): its editor object, registered for the classes.
template <class E>
void StartCommandEditorUnit(const char* unit, std::unique_ptr<E>& editor,
                            std::initializer_list<const TCommandClassDescriptor*> classes) {
  if (!StartupManager_InitUnit(unit)) return;
  editor = std::make_unique<E>();
  for (const TCommandClassDescriptor* c : classes) RegisterCommandEditor(c, editor.get());
}
template <class E>
void EndCommandEditorUnit(const char* unit, std::unique_ptr<E>& editor,
                          std::initializer_list<const TCommandClassDescriptor*> classes) {
  if (IsFirstApplicationInstance()) {
    for (const TCommandClassDescriptor* c : classes) UnregisterCommandEditor(c);
    editor.reset();
  }
  StartupManager_FinalizeUnit(unit);
}

// The base editor object (never chosen for a command); nullptr before the unit's start.
extern TCustomSubTrackCommandEditor* CustomSubTrackCommandEditor;

// Unit start and end ("CustomSubtrackCommandEditor_DLG").
void InitUnit_CustomSubtrackCommandEditor_DLG();
void FinalizeUnit_CustomSubtrackCommandEditor_DLG();
