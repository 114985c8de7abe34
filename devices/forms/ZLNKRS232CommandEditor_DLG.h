#pragma once
// The editor of Z-LNK RS-232/MIDI commands: TZLNKRS232CommandEditor (registered for
// TZLNKRS232Command) and its dialog "Edit RS232 / MIDI command": a grid of up to 30 bytes,
// each as a character, a decimal and a hexadecimal number, and the delay between the bytes.
// A command may hold more bytes than the grid shows: a grid edit keeps the ones beyond.
// User-interface thread only.
#include <cstdint>
#include <vector>

#include "ui/CustomCommandEditor_DLG.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QSpinBox;
class QTableWidget;

class TZLNKRS232CommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
};

class TForm_ZLNKRS232CommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  static constexpr int kMaxBytes = 30;
  static constexpr int kMaxColumns = kMaxBytes + 1;
  enum : int { RowNumber, RowSTR, RowINT, RowHEX, RowCount };

  explicit TForm_ZLNKRS232CommandEditor(QWidget* parent = nullptr);

  void AfterApply() override;

  // Fills the grid with the first bytes (the rest are kept aside) and an empty column.
  void FillGrid(const std::vector<uint8_t>& data);
  // The bytes of the grid's INT row, empty cells skipped, then the ones kept aside.
  std::vector<uint8_t> GridData() const;

  // ---- Handlers ----
  // A cell's new text (the user's typing).
  void StringGrid_RS2332DataSetEditText(int column, int row, const QString& value);
  void StringGrid_RS2332DataKeyUp(int key);

  // ---- Working values ----
  bool GridEdited = false;
  std::vector<uint8_t> BytesBeyond;  // the command's bytes after the grid's 30
  int32_t LoadedDelay = 0;           // what the spin edit showed after loading

  // ---- Controls ----
  QWidget* TabSheet_Parameters = nullptr;
  QGroupBox* GroupBox_Data = nullptr;
  QTableWidget* StringGrid_RS2332Data = nullptr;
  QLabel* Label_Delay = nullptr;
  QLabel* Label_DelayUnit = nullptr;
  QSpinBox* SpinEdit_RS232Delay = nullptr;
  QCheckBox* CheckBox_Selected_RS232Data = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString Cell(int column, int row) const;
  void SetCell(int column, int row, const QString& text);
  void ShowByte(int column, int value);
  void SetColumnCount(int count);
  bool filling_ = false;
};

// The one editor object of RS-232/MIDI commands; nullptr before the unit's start.
extern TZLNKRS232CommandEditor* ZLNKRS232CommandEditor;

// Unit start and end ("ZLNKRS232CommandEditor_DLG").
void InitUnit_ZLNKRS232CommandEditor_DLG();
void FinalizeUnit_ZLNKRS232CommandEditor_DLG();
