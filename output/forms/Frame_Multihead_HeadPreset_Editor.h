#pragma once
// One head of a multi-head preset (its alignment, eye, black-out, view-plane offsets and
// zoom, camera offsets, soft edges with their masks, warp and mask warps), and the list of
// such frames for every head of a preset. Head frames write into the head record and set
// their changed flags; the host recalculates and applies.
#include <QComboBox>
#include <QGroupBox>
#include <QSize>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/OutputSettingsFrames.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"

class QCheckBox;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QToolButton;
class QPushButton;

// A combo box that asks for its items when it drops down.
class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> OnDropDown;
  void showPopup() override;
};

class TFrame_Multihead_HeadPreset_Editor : public QGroupBox {
  Q_OBJECT

 public:
  using THead = TKEL_SingleAdapterPresentationConfiguration;
  static constexpr int kDecimals = 5;
  static constexpr uint32_t kCannotEditTimeOutMs = 20000;

  explicit TFrame_Multihead_HeadPreset_Editor(QWidget* parent = nullptr);

  void ShowHead(THead* head);
  void UpdateEnabled();
  THead* Head() const { return head_; }
  bool IsChanged() const { return changed_; }
  bool IsDisplayChanged() const { return displayChanged_; }
  void ClearChanged() { changed_ = false; }
  void ClearDisplayChanged() { displayChanged_ = false; }
  TOutputFrameChange OnChange;

  QLineEdit* Edit_Description = nullptr;
  QToolButton* Button_Black = nullptr;
  QComboBox* ComboBox_Alignment = nullptr;
  QCheckBox* CheckBox_RightEye = nullptr;
  QWidget* Panel_ViewPlane = nullptr;
  QLineEdit* Edit_ViewPlaneX = nullptr;
  QLineEdit* Edit_ViewPlaneY = nullptr;
  QWidget* Panel_Zoom = nullptr;
  QLineEdit* Edit_ZoomX = nullptr;
  QLineEdit* Edit_ZoomY = nullptr;
  std::array<QLineEdit*, 3> Edit_CamDirection{};
  std::array<QLineEdit*, 3> Edit_CamPosition{};
  QLineEdit* Edit_CamViewingAngle = nullptr;
  // Indexed by edge: 0 centre, 1 left, 2 right, 3 top, 4 bottom (centre: the check only).
  std::array<QCheckBox*, kEdgeCount> CheckBox_DrawMask{};
  std::array<QLineEdit*, kEdgeCount> Edit_MaskCorrection{};
  std::array<QLineEdit*, kEdgeCount> Edit_ManualPosition{};
  std::array<TDropDownComboBox*, kEdgeCount> ComboBox_Mask{};
  std::array<QPushButton*, kEdgeCount> Button_EditMask{};
  std::array<QCheckBox*, kEdgeCount> CheckBox_MaskWarp{};
  std::array<TDropDownComboBox*, kEdgeCount> ComboBox_MaskWarp{};
  std::array<QPushButton*, kEdgeCount> Button_EditMaskWarp{};
  QSpinBox* SpinEdit_CenterBrightness = nullptr;
  QCheckBox* CheckBox_EnableWarp = nullptr;
  TDropDownComboBox* ComboBox_Warp = nullptr;
  QPushButton* Button_EditWarp = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  // Sets the changed flag and notifies.
  void Changed();
  void Notify();
  // A value edit: stores the typed number through `store` when the edit has the focus.
  void NumberEdit(QLineEdit* edit, std::function<void(THead&, double)> store);
  void CheckEdit(QCheckBox* box, std::function<void(THead&, bool)> store, bool updateEnabled);
  void StoreDescription();
  void BlackPressed();
  void BlackReleased();
  void FillMasks(TDropDownComboBox* combo);
  void FillWarps(TDropDownComboBox* combo, bool maskWarps);
  void StoreMask(int edge);
  void StoreWarp();
  void StoreMaskWarp(int edge);
  void TellCannotEdit(const std::string& what, const std::string& why);
  void EditMask(int edge);
  void EditWarp();
  void EditMaskWarp(int edge);
  void ShowManualPosition(int edge);
  void ShowHighlight(bool on);
  void ShowBlack(bool on);
  float Overlap(int edge) const;

  THead* head_ = nullptr;
  bool changed_ = false;
  bool displayChanged_ = false;
  bool leftPressed_ = false, rightPressed_ = false;
  bool highlighted_ = false;
};

class TFrame_Multihead_HeadList_Editor : public TOutputHeadListFrame {
  Q_OBJECT

 public:
  static constexpr int kMinFrameWidth = 613;
  static constexpr int kMinFrameHeight = 95;

  explicit TFrame_Multihead_HeadList_Editor(QWidget* parent = nullptr);

  void ShowPreset(TMultiheadPresetRef presetRef) override;
  bool IsAnyHeadChanged() const override;
  bool IsAnyHeadDisplayChanged() const override;
  void ClearHeadsChanged() override;
  void ClearHeadsDisplayChanged() override;
  void SetOnChange(TOutputFrameChange onChange) override;
  void PeriodicUpdate(uint32_t tick) override;
  // The next periodic update sizes the frames and the panel again.
  void Relayout() { relayout_ = true; }

  QScrollArea* ScrollBox_Heads = nullptr;
  QWidget* Panel_Heads = nullptr;
  std::vector<TFrame_Multihead_HeadPreset_Editor*> Frames;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TMultiheadPresetRef presetRef_ = nullptr;
  TOutputFrameChange onChange_;
  bool showing_ = false;
  bool relayout_ = true;
  QSize frameSize_;
};
