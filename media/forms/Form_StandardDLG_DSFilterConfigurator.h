#pragma once
// "Select and configurate filter": any device of any category of the system's device
// enumeration, chosen in two steps, into a filter configuration. One dialog serves the
// whole program; it lives until the unit's end.
//
// User-interface thread only.
#include <memory>

#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "ui/Form_StandardDLG.h"

class QComboBox;
class QGroupBox;
class QPushButton;

class TForm_StandardDLG_DSFilterConfigurator : public TForm_StandardDLG {
  Q_OBJECT

 public:
  explicit TForm_StandardDLG_DSFilterConfigurator(QWidget* parent = nullptr);
  ~TForm_StandardDLG_DSFilterConfigurator() override;

  void FillCategories();
  void RefreshLists();
  void ComboBox_CategoryChange();
  void ComboBox_FilterChange();
  void SetCategory(int32_t index);
  void SetFilter(int32_t index);
  // Components have no property pages: both buttons stay disabled and show nothing.
  void Button_Configurate_FilterClick() {}
  void Button_Configurate_PinsClick() {}

  TKEL_SystemDeviceEnumerator& Enumerator() { return *enumerator_; }
  TKEL_DShowFilterConfiguration Working{nullptr};
  bool CategoryChanged = false;
  bool FilterChanged = false;

  QGroupBox* GroupBox_Select_Category = nullptr;
  QComboBox* ComboBox_Category = nullptr;
  QGroupBox* GroupBox_CategoryFilter = nullptr;
  QComboBox* ComboBox_Filter = nullptr;
  QGroupBox* GroupBox_CurrentFilterConfiguration = nullptr;
  QPushButton* Button_Configurate_Filter = nullptr;
  QPushButton* Button_Configurate_Pins = nullptr;

 private:
  std::unique_ptr<TKEL_SystemDeviceEnumerator> enumerator_;
};

// Runs the dialog for the configuration (none: for nothing); true when closed with OK, the
// configuration then a copy of the dialog's.
bool ExecuteDSFilterConfigurator(TKEL_DShowFilterConfiguration* config);
// The one dialog once made (null before the first run and after the unit's end).
TForm_StandardDLG_DSFilterConfigurator* DSFilterConfiguratorDialog();

// Unit start and end ("Form_StandardDLG_DSFilterConfigurator").
void InitUnit_Form_StandardDLG_DSFilterConfigurator();
void FinalizeUnit_Form_StandardDLG_DSFilterConfigurator();
