#pragma once
// A whole multi-head preset editor bound to one preset manager: the preset selector with
// "Save", "Delete" and "Save as...", and the pages "Settings" and "Heads". It edits its own
// working preset and pushes every edit into the manager by selecting the working preset
// there; the host's timer drives it through ApplyChanges. User-interface thread only.
#include <functional>
#include <memory>
#include <string>

#include "editor/OutputSettingsFrames.h"

class QPushButton;
class QTabWidget;
class QWheelEvent;
class TDropDownComboBox;
class TFrame_Multihead_HeadList_Editor;
class TFrame_Multihead_MainConfigurator_Editor;

class TFrame_MultiheadEditor : public TOutputMultiheadEditorFrame {
  Q_OBJECT

 public:
  using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
  using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

  explicit TFrame_MultiheadEditor(QWidget* parent = nullptr);
  ~TFrame_MultiheadEditor() override;

  void SetPresetManager(TManager* manager) override;
  void ShowPreset(bool copyFromManager) override;
  void ApplyChanges(uint32_t tick) override;
  void RefreshSelector(bool selectCurrent) override;
  void SetLive(bool live) override { live_ = live; }
  bool Live() const override { return live_; }
  bool Changed() const override { return changed_; }
  void SetChanged(bool value) override { changed_ = value; }
  bool DisplayApplied() const override { return displayApplied_; }
  void SetDisplayApplied(bool value) override { displayApplied_ = value; }

  TPreset* WorkingPreset() const { return working_.get(); }
  TManager* PresetManager() const { return manager_; }
  bool Unsaved() const { return unsaved_; }
  // "Save as...": the chosen file (whole path); the save dialog unless a test sets it.
  std::function<bool(std::string& fileName)> ChooseSaveFile;

  TDropDownComboBox* ComboBox_PresetSelector = nullptr;
  QPushButton* Button_Save = nullptr;
  QPushButton* Button_Delete = nullptr;
  QPushButton* Button_SaveAs = nullptr;
  QTabWidget* PageControl = nullptr;
  TFrame_Multihead_MainConfigurator_Editor* Frame_Settings = nullptr;
  TFrame_Multihead_HeadList_Editor* Frame_Heads = nullptr;

  // The handlers, as the controls call them.
  void SelectorChosen(int index);
  void SelectorLeft();
  void SaveClick();
  void DeleteClick();
  void SaveAsClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A wheel over the frame outside the pages' boxes scrolls the box of the page shown.
  void wheelEvent(QWheelEvent* event) override;

 private:
  void Apply();
  void ForwardToOutput();
  void SaveUnsaved();
  // Leaving the frame with edits not yet applied stores them through the manager.
  void SaveIfUnapplied();

  TManager* manager_ = nullptr;
  std::unique_ptr<TPreset> working_;
  TPreset* workingRef_ = nullptr;  // what the embedded frames edit
  bool live_ = false;
  bool unsaved_ = false;
  bool selectorGuard_ = false;
  bool changed_ = false;
  bool displayApplied_ = false;
};
