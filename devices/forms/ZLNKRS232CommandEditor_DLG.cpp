#include "devices/forms/ZLNKRS232CommandEditor_DLG.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "devices/ZLNK_Command.h"
#include "foundation/Global_StartupManager.h"

TZLNKRS232CommandEditor* ZLNKRS232CommandEditor = nullptr;

namespace {

std::unique_ptr<TZLNKRS232CommandEditor> gRS232Editor;

TForm_ZLNKRS232CommandEditor* RS232DialogOf(TCustomCommandEditor& editor) {
  return dynamic_cast<TForm_ZLNKRS232CommandEditor*>(editor.Dialog());
}

constexpr const char* kRowTitles[] = {"No.", "STR", "INT", "HEX"};

}  // namespace

// ---------------------------------------------------------------------------------------
// TZLNKRS232CommandEditor

TCommandEditorFormClass TZLNKRS232CommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_ZLNKRS232CommandEditor>;
}

void TZLNKRS232CommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  TForm_ZLNKRS232CommandEditor* dialog = RS232DialogOf(*this);
  auto* command = dialog ? dynamic_cast<TZLNKRS232Command*>(dialog->Command) : nullptr;
  if (!command) return;
  dialog->GridEdited = false;
  dialog->FillGrid(command->RS232Data);
  dialog->SpinEdit_RS232Delay->setValue(command->RS232Delay);  // the spin edit keeps 3..255
  dialog->LoadedDelay = dialog->SpinEdit_RS232Delay->value();
}

void TZLNKRS232CommandEditor::ApplyToCommand(TCustomCommand* base) {
  TForm_ZLNKRS232CommandEditor* dialog = RS232DialogOf(*this);
  auto* command = dynamic_cast<TZLNKRS232Command*>(base);
  if (dialog && command &&
      AppliesToCommand(command, dialog->CheckBox_Selected_RS232Data->isChecked(),
                       &TZLNKRS232Command::ClassDescriptor())) {
    // A stored delay below the spin edit's range stays as it is unless the user changed it.
    const int32_t shown = dialog->SpinEdit_RS232Delay->value();
    const uint8_t delay = shown != dialog->LoadedDelay ? uint8_t(shown) : command->RS232Delay;
    const std::vector<uint8_t> data = dialog->GridEdited ? dialog->GridData() : command->RS232Data;
    if (data != command->RS232Data || delay != command->RS232Delay) {
      MarkChanged(true);
      command->SetData(data, delay);
    }
  }
  TCustomCommandEditor::ApplyToCommand(base);
}

// ---------------------------------------------------------------------------------------
// TForm_ZLNKRS232CommandEditor

TForm_ZLNKRS232CommandEditor::TForm_ZLNKRS232CommandEditor(QWidget* parent) : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_ZLNKRS232CommandEditor");
  setWindowTitle("Edit RS232 / MIDI command");
  TabSheet_Parameters = new QWidget(PageControl_Editor);
  TabSheet_Parameters->setObjectName("TabSheet_Parameters");
  PageControl_Editor->addTab(TabSheet_Parameters, "RS232 / MIDI parameters");
  auto* page = new QVBoxLayout(TabSheet_Parameters);
  GroupBox_Data = MakeGroup(TabSheet_Parameters, "GroupBox_Data", "Data (max. 30 bytes, empty fields are ignored)");
  auto* data = new QVBoxLayout(GroupBox_Data);
  StringGrid_RS2332Data = new QTableWidget(RowCount, 2, GroupBox_Data);
  StringGrid_RS2332Data->setObjectName("StringGrid_RS2332Data");
  StringGrid_RS2332Data->horizontalHeader()->hide();
  StringGrid_RS2332Data->verticalHeader()->hide();
  StringGrid_RS2332Data->horizontalHeader()->setDefaultSectionSize(34);
  StringGrid_RS2332Data->installEventFilter(this);
  data->addWidget(StringGrid_RS2332Data);
  CheckBox_Selected_RS232Data = MakeAllSelectedBox(GroupBox_Data, "CheckBox_Selected_RS232Data");
  data->addWidget(CheckBox_Selected_RS232Data);
  page->addWidget(GroupBox_Data, 1);
  auto* delay = new QHBoxLayout;
  Label_Delay = new QLabel("Delay between sended bytes:", TabSheet_Parameters);
  Label_Delay->setObjectName("Label_Delay");
  SpinEdit_RS232Delay = new QSpinBox(TabSheet_Parameters);
  SpinEdit_RS232Delay->setObjectName("SpinEdit_RS232Delay");
  SpinEdit_RS232Delay->setRange(3, 255);
  Label_DelayUnit = new QLabel("ms (3..255)", TabSheet_Parameters);
  Label_DelayUnit->setObjectName("Label_DelayUnit");
  delay->addWidget(Label_Delay);
  delay->addWidget(SpinEdit_RS232Delay);
  delay->addWidget(Label_DelayUnit);
  delay->addStretch();
  page->addLayout(delay);
  FillGrid({});

  connect(StringGrid_RS2332Data, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    if (!filling_ && !Loading) StringGrid_RS2332DataSetEditText(item->column(), item->row(), item->text());
  });
}

QString TForm_ZLNKRS232CommandEditor::Cell(int column, int row) const {
  const QTableWidgetItem* item = StringGrid_RS2332Data->item(row, column);
  return item ? item->text() : QString();
}

void TForm_ZLNKRS232CommandEditor::SetCell(int column, int row, const QString& text) {
  const bool filling = filling_;
  filling_ = true;
  if (QTableWidgetItem* item = StringGrid_RS2332Data->item(row, column))
    item->setText(text);
  else
    StringGrid_RS2332Data->setItem(row, column, new QTableWidgetItem(text));
  filling_ = filling;
}

void TForm_ZLNKRS232CommandEditor::ShowByte(int column, int value) {
  SetCell(column, RowSTR, QString(QChar(value)));
  SetCell(column, RowINT, QString::number(value));
  SetCell(column, RowHEX, QString("%1").arg(value, 2, 16, QChar('0')).toUpper());
}

void TForm_ZLNKRS232CommandEditor::SetColumnCount(int count) {
  const bool filling = filling_;
  filling_ = true;
  const int before = StringGrid_RS2332Data->columnCount();
  StringGrid_RS2332Data->setColumnCount(count);
  for (int c = before; c < count; ++c) SetCell(c, RowNumber, QString::number(c));
  filling_ = filling;
}

void TForm_ZLNKRS232CommandEditor::FillGrid(const std::vector<uint8_t>& data) {
  filling_ = true;
  const int shown = std::min<int>(int(data.size()), kMaxBytes);
  BytesBeyond.assign(data.begin() + shown, data.end());
  StringGrid_RS2332Data->clearContents();
  StringGrid_RS2332Data->setColumnCount(0);
  SetColumnCount(std::min(shown + 2, kMaxColumns));
  StringGrid_RS2332Data->setColumnWidth(0, 32);
  for (int r = 0; r < RowCount; ++r) SetCell(0, r, kRowTitles[r]);
  for (int i = 0; i < shown; ++i) ShowByte(i + 1, data[size_t(i)]);
  filling_ = false;
}

std::vector<uint8_t> TForm_ZLNKRS232CommandEditor::GridData() const {
  std::vector<uint8_t> data;
  for (int c = 1; c < StringGrid_RS2332Data->columnCount(); ++c) {
    const QString text = Cell(c, RowINT).trimmed();
    if (text.isEmpty()) continue;
    bool ok = false;
    const int v = text.toInt(&ok);
    data.push_back(ok ? uint8_t(std::clamp(v, 0, 255)) : 0);
  }
  data.insert(data.end(), BytesBeyond.begin(), BytesBeyond.end());
  return data;
}

void TForm_ZLNKRS232CommandEditor::StringGrid_RS2332DataSetEditText(int column, int row, const QString& value) {
  if (column < 1 || row < RowSTR || row > RowHEX) return;
  GridEdited = true;
  const int count = StringGrid_RS2332Data->columnCount();
  if (column == count - 1 && !value.isEmpty() && count <= kMaxBytes) SetColumnCount(count + 1);
  if (column == count - 2 && value.isEmpty() && count > 2 && Cell(count - 1, row).isEmpty())
    SetColumnCount(count - 1);
  SetCell(column, RowNumber, QString::number(column));
  if (value.isEmpty()) {
    for (int r = RowSTR; r <= RowHEX; ++r) SetCell(column, r, QString());
    return;
  }
  int byte = 0;
  bool ok = false;
  switch (row) {
    case RowSTR:
      byte = value.at(0).unicode() & 0xFF;
      break;
    case RowINT:
      byte = value.trimmed().toInt(&ok);
      if (!ok) byte = -1;
      break;
    case RowHEX:
      byte = value.trimmed().toInt(&ok, 16);
      if (!ok) byte = -1;
      break;
  }
  ShowByte(column, std::clamp(byte, 0, 255));
}

void TForm_ZLNKRS232CommandEditor::StringGrid_RS2332DataKeyUp(int key) {
  if (key == Qt::Key_Shift || key == Qt::Key_Left || key == Qt::Key_Right) return;
  const int column = StringGrid_RS2332Data->currentColumn();
  const int row = StringGrid_RS2332Data->currentRow();
  const int count = StringGrid_RS2332Data->columnCount();
  if (column < 1) return;
  if (column < count - 1) {
    const QString text = Cell(column, row);
    const bool full = (row == RowSTR && text.size() >= 1) || (row == RowINT && text.size() >= 3) ||
                      (row == RowHEX && text.size() >= 2);
    if (full || key == Qt::Key_Return || key == Qt::Key_Enter) StringGrid_RS2332Data->setCurrentCell(row, column + 1);
  } else if (key == Qt::Key_Backspace && column > 1) {
    StringGrid_RS2332Data->setCurrentCell(row, column - 1);
  }
}

void TForm_ZLNKRS232CommandEditor::AfterApply() {
  TForm_CustomCommandEditor::AfterApply();
  GridEdited = false;
  LoadedDelay = SpinEdit_RS232Delay->value();
}

bool TForm_ZLNKRS232CommandEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == StringGrid_RS2332Data && event->type() == QEvent::KeyRelease)
    StringGrid_RS2332DataKeyUp(static_cast<QKeyEvent*>(event)->key());
  return TForm_CustomCommandEditor::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNKRS232CommandEditor_DLG() {
  if (!StartupManager_InitUnit("ZLNKRS232CommandEditor_DLG")) return;
  gRS232Editor = std::make_unique<TZLNKRS232CommandEditor>();
  ZLNKRS232CommandEditor = gRS232Editor.get();
  RegisterCommandEditor(&TZLNKRS232Command::ClassDescriptor(), ZLNKRS232CommandEditor);
}

void FinalizeUnit_ZLNKRS232CommandEditor_DLG() {
  if (IsFirstApplicationInstance()) {
    UnregisterCommandEditor(&TZLNKRS232Command::ClassDescriptor());
    ZLNKRS232CommandEditor = nullptr;
    gRS232Editor.reset();
  }
  StartupManager_FinalizeUnit("ZLNKRS232CommandEditor_DLG");
}
