/*
 * Lets the user pick how many client heads are listed and which preset head each one shows. Run
 * fills the form from the manager, and the number spin then adds or deletes rows to match its
 * value. Edits stay in the rows until OK; only then does Run copy them to the manager, so any
 * other way of closing leaves the manager as it was.
 */
#include "output/forms/RenderMultihead_HeadsToShow_Dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"

using TManager = TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;

TFrame_RenderMultihead_SelectHeadToShow::TFrame_RenderMultihead_SelectHeadToShow(QWidget* parent, int32_t clientHead,
                                                                                 int32_t assignedHead)
    : QGroupBox(parent), clientHead_(clientHead), assignedHead_(assignedHead) {
  setTitle(QString("Client-head [%1]").arg(clientHead));
  auto* layout = new QHBoxLayout(this);
  layout->addWidget(new QLabel("assigned to local-head:", this));
  SpinEdit_AssignedHead = new QSpinBox(this);
  SpinEdit_AssignedHead->setObjectName("SpinEdit_AssignedHead");
  SpinEdit_AssignedHead->setRange(0, kMaxPresetHeads);
  SpinEdit_AssignedHead->setValue(assignedHead);
  layout->addWidget(SpinEdit_AssignedHead);
  // Connected after setValue, so the starting value does not count as a change.
  connect(SpinEdit_AssignedHead, &QSpinBox::valueChanged, this, [this] { SpinEdit_AssignedHeadChange(); });
}

void TFrame_RenderMultihead_SelectHeadToShow::SpinEdit_AssignedHeadChange() {
  const int32_t v = SpinEdit_AssignedHead->value();
  if (v == assignedHead_) return;
  assignedHead_ = v;
  if (OnChange) OnChange(*this);
}

TForm_RenderMultihead_HeadsToShow::TForm_RenderMultihead_HeadsToShow(TManager* manager, QWidget* parent)
    : TFormMOXDialog(parent), manager_(manager) {
  setObjectName("Form_RenderMultihead_HeadsToShow");
  setWindowTitle("Select heads to show");
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  top->addWidget(new QLabel("Number of heads (0 = ALL)", this));
  SpinEdit_NumberOfHeads = new QSpinBox(this);
  SpinEdit_NumberOfHeads->setObjectName("SpinEdit_NumberOfHeads");
  SpinEdit_NumberOfHeads->setRange(0, kMaxPresetHeads);
  top->addWidget(SpinEdit_NumberOfHeads);
  layout->addLayout(top);
  ScrollBox_Heads = new QScrollArea(this);
  Panel_Heads = new QWidget();
  ScrollBox_Heads->setWidget(Panel_Heads);
  // The panel keeps the size it is given, so the row code has to resize it whenever the number of
  // rows changes.
  ScrollBox_Heads->setWidgetResizable(false);
  layout->addWidget(ScrollBox_Heads);
  Button_OK = new QPushButton("OK", this);
  Button_OK->setObjectName("Button_OK");
  Button_OK->setDefault(true);
  layout->addWidget(Button_OK);
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(SpinEdit_NumberOfHeads, &QSpinBox::valueChanged, this, [this] { SpinEdit_NumberOfHeadsChange(); });
  resize(320, 360);
}

// Does nothing when the rows already match, so repeated calls are harmless. Rows are removed from
// the end, which keeps index and client head equal.
void TForm_RenderMultihead_HeadsToShow::SpinEdit_NumberOfHeadsChange() {
  const size_t wanted = static_cast<size_t>(SpinEdit_NumberOfHeads->value());
  if (wanted == Rows.size()) return;
  while (Rows.size() > wanted) {
    delete Rows.back();
    Rows.pop_back();
  }
  const int32_t width = std::max(200, ScrollBox_Heads->viewport()->width());
  while (Rows.size() < wanted) {
    const int32_t i = static_cast<int32_t>(Rows.size());
    // Client heads the manager has no entry for start on the head of the same number: with 2
    // entries stored and 4 rows wanted, rows 2 and 3 get heads 2 and 3. A row removed and added
    // again loses its unsaved edit.
    const int32_t assigned = i < manager_->HeadsToShowCount() ? manager_->GetHeadToShow(i) : i;
    auto* row = new TFrame_RenderMultihead_SelectHeadToShow(Panel_Heads, i, assigned);
    row->setGeometry(0, RowHeight * (i + 1) - 2, width, RowHeight);
    // A child added to a parent that is already visible stays hidden until shown.
    row->show();
    Rows.push_back(row);
  }
  // Three rows start at 46, 94 and 142 and end at 190, inside a panel 192 high.
  Panel_Heads->resize(width, RowHeight * (static_cast<int32_t>(Rows.size()) + 1));
}

bool TRenderMultihead_HeadsToShow_Dialog::Run(TManager* manager) {
  if (!manager) return false;
  TForm_RenderMultihead_HeadsToShow form(manager);
  // Centred on the mouse, never above the top of the screen.
  const QPoint cursor = CurrentCursorPos();
  form.SetOpenAtCursor(false);
  form.move(cursor.x() - form.width() / 2, std::max(0, cursor.y() - form.height() / 2));
  form.SpinEdit_NumberOfHeads->setValue(manager->HeadsToShowCount());
  // With a count of 0 the spin's value does not change and no signal comes; this call brings the
  // rows in line in either case.
  form.SpinEdit_NumberOfHeadsChange();
  if (form.ShowModal() != mrOk) return false;
  manager->SetHeadsToShowCount(static_cast<int32_t>(form.Rows.size()));
  // The count is set first and read back here, so the loop stays within both the manager's entries
  // and the rows.
  for (int32_t i = 0; i < manager->HeadsToShowCount() && i < static_cast<int32_t>(form.Rows.size()); ++i)
    manager->SetHeadToShow(i, form.Rows[static_cast<size_t>(i)]->AssignedHead());
  manager->IncChangeCount();
  return true;
}

void InitUnit_RenderMultihead_HeadsToShow_Dialog() {
  if (StartupManager_InitUnit("RenderMultihead_HeadsToShow_Dialog"))
    TManager::SetHeadsToShowDialog([](TManager& m) { return TRenderMultihead_HeadsToShow_Dialog::Run(&m); });
}

void FinalizeUnit_RenderMultihead_HeadsToShow_Dialog() {
  TManager::SetHeadsToShowDialog(nullptr);
  StartupManager_FinalizeUnit("RenderMultihead_HeadsToShow_Dialog");
}
