#pragma once
// "Select heads to show": which head of the current multi-head preset each of this
// machine's heads (client heads 0, 1, ...) shows.
#include <QGroupBox>
#include <cstdint>
#include <functional>
#include <vector>

#include "ui/Form_MOX.h"

class QPushButton;
class QScrollArea;
class QSpinBox;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

// One row: a client head and the preset head assigned to it.
class TFrame_RenderMultihead_SelectHeadToShow : public QGroupBox {
  Q_OBJECT

 public:
  TFrame_RenderMultihead_SelectHeadToShow(QWidget* parent, int32_t clientHead, int32_t assignedHead);

  int32_t ClientHead() const { return clientHead_; }
  int32_t AssignedHead() const { return assignedHead_; }
  QSpinBox* SpinEdit_AssignedHead = nullptr;
  std::function<void(TFrame_RenderMultihead_SelectHeadToShow&)> OnChange;

 private:
  void SpinEdit_AssignedHeadChange();

  int32_t clientHead_;
  int32_t assignedHead_;
};

class TForm_RenderMultihead_HeadsToShow : public TFormMOXDialog {
  Q_OBJECT

 public:
  static constexpr int32_t RowHeight = 48;

  explicit TForm_RenderMultihead_HeadsToShow(TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager,
                                             QWidget* parent = nullptr);

  QSpinBox* SpinEdit_NumberOfHeads = nullptr;
  QScrollArea* ScrollBox_Heads = nullptr;
  QWidget* Panel_Heads = nullptr;
  QPushButton* Button_OK = nullptr;
  std::vector<TFrame_RenderMultihead_SelectHeadToShow*> Rows;
  // Frees the rows beyond the spin's value and appends the missing ones.
  void SpinEdit_NumberOfHeadsChange();

 private:

  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager_;
};

class TRenderMultihead_HeadsToShow_Dialog {
 public:
  // Runs the dialog for the manager; true when confirmed.
  static bool Run(TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager);
};

// Makes the dialog the one the preset managers run.
void InitUnit_RenderMultihead_HeadsToShow_Dialog();
void FinalizeUnit_RenderMultihead_HeadsToShow_Dialog();
