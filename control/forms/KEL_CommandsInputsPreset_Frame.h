#pragma once
// The editor of a window's current input preset: its name (choose, type, delete), its
// inputs as rows (command, input, description; the newest on top), adding with the
// command chooser, removing, editing in place while "Edit" is ticked, and saving. The
// frame edits the preset the link holds and sets the link's preset when another name is
// chosen. User-interface thread only.
#include <QGroupBox>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QMenu;
class TTCPIPCommandLink;
class TKEL_RemoteCommand_Input;
class TKEL_RemoteCommand_InputsPreset;
class TKEL_RemoteCommand_CustomCommand;

class TFrame_KEL_CommandsInputsPreset : public QGroupBox {
 public:
  explicit TFrame_KEL_CommandsInputsPreset(QWidget* parent = nullptr);
  ~TFrame_KEL_CommandsInputsPreset() override;

  void AttachPreset(TTCPIPCommandLink* link);
  TKEL_RemoteCommand_InputsPreset* Preset() const;
  void RefreshList();
  void UpdateControls();
  void SaveIfModified();
  bool Modified() const { return modified_; }

  void AddInput();
  void DeleteInput();
  void SavePreset();
  void DeleteThisPreset();
  // Enter in the name box, or leaving it.
  void PresetNameEntered();
  void PresetNameSelected(const QString& name);
  void RowDoubleClicked(QTreeWidgetItem* item, int column);

  // The command chooser (the menu of the command table); tests answer it.
  std::function<const TKEL_RemoteCommand_CustomCommand*()> OnChooseCommand;

  QComboBox* ComboBox_PresetName = nullptr;
  QPushButton* BitBtn_Add = nullptr;
  QPushButton* BitBtn_Remove = nullptr;
  QPushButton* BitBtn_Save = nullptr;
  QCheckBox* CheckBox_EditInputs = nullptr;
  QCheckBox* CheckBox_ChangedData = nullptr;
  QTreeWidget* VirtualStringTree_InputsPreset = nullptr;
  QMenu* PopupMenu_PresetName = nullptr;

 private:
  TKEL_RemoteCommand_Input* InputOf(QTreeWidgetItem* item) const;
  void ChooseCommandFor(TKEL_RemoteCommand_Input* input);
  void CellChanged(QTreeWidgetItem* item, int column);

  TTCPIPCommandLink* link_ = nullptr;
  bool modified_ = false;
  bool filling_ = false;
  int32_t lastChangeCount_ = -1;
};
