/*
 * Edits a private copy of the manager's current preset and hands it back through SelectPreset. The
 * two pages write into the copy and raise change flags; ApplyChanges, called on each host tick,
 * collects the flags, recalculates the copy and selects it. The selector and the buttons replace,
 * rename, save or delete presets, then run through RefreshSelector, SelectorChosen and Apply so
 * that combo, pages and manager agree again. Both pages hold the address of workingRef_, so that
 * pointer must be null or valid whenever they are shown.
 */
#include "output/forms/Frame_MultiheadEditor.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <filesystem>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "output/OutputRendererPeer.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "ui/KEL_Components.h"

namespace fs = std::filesystem;

namespace {
// The entry's preset: the manager's list index, -1 for none.
int32_t EntryIndex(const QComboBox* combo, int entry) {
  // Item data is used instead of the row because RefreshSelector skips null presets: if list index
  // 1 is null, row 1 carries index 2.
  return entry < 0 ? -1 : combo->itemData(entry).toInt();
}
}  // namespace

TFrame_MultiheadEditor::TFrame_MultiheadEditor(QWidget* parent) : TOutputMultiheadEditorFrame(parent) {
  setObjectName("Frame_MultiheadEditor");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* top = new QHBoxLayout;
  ComboBox_PresetSelector = new TDropDownComboBox(this);
  ComboBox_PresetSelector->setObjectName("ComboBox_PresetSelector");
  ComboBox_PresetSelector->installEventFilter(this);
  top->addWidget(ComboBox_PresetSelector, 1);
  Button_Save = new QPushButton("Save", this);
  Button_Save->setObjectName("Button_Save");
  Button_Save->setToolTip("Updates and activates this preset, then saves it to disk");
  Button_Delete = new QPushButton("Delete", this);
  Button_Delete->setObjectName("Button_Delete");
  Button_SaveAs = new QPushButton("Save as...", this);
  Button_SaveAs->setObjectName("Button_SaveAs");
  Button_SaveAs->setToolTip("Save active preset to another file (creates new preset)...");
  top->addWidget(Button_Save);
  top->addWidget(Button_Delete);
  top->addWidget(Button_SaveAs);
  layout->addLayout(top);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  // Made without a parent: addTab hands both frames to the tab widget, so deleting PageControl
  // deletes them too.
  Frame_Settings = new TFrame_Multihead_MainConfigurator_Editor;
  Frame_Heads = new TFrame_Multihead_HeadList_Editor;
  PageControl->addTab(Frame_Settings, "Settings");
  PageControl->addTab(Frame_Heads, "Heads");
  layout->addWidget(PageControl, 1);

  ComboBox_PresetSelector->OnDropDown = [this] { RefreshSelector(true); };
  // The page shown lays out again on the next tick.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { Frame_Heads->Relayout(); });
  connect(ComboBox_PresetSelector, &QComboBox::activated, this, [this](int i) { SelectorChosen(i); });
  connect(Button_Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(Button_Delete, &QPushButton::clicked, this, [this] { DeleteClick(); });
  connect(Button_SaveAs, &QPushButton::clicked, this, [this] { SaveAsClick(); });
  // Acts when focus goes from a child to a place outside the frame or to nothing; a move between
  // two children is ignored.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (old && isAncestorOf(old) && !(now && isAncestorOf(now))) SaveIfUnapplied();
  });
  ChooseSaveFile = [this](std::string& fileName) {
    TKELSaveDialog dialog(this);
    dialog.setNameFilter(QString("MOX Multihead configuration (.MOX_MultiHeadPreset) (*") + kMultiHeadPresetExt + ")");
    dialog.setDefaultSuffix(QString(kMultiHeadPresetExt).mid(1));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.SetInitialDir(fs::path(fileName).parent_path().string());
    dialog.SetFileName(fileName);
    if (!dialog.Execute()) return false;
    fileName = dialog.GetFileName();
    return true;
  };
}

TFrame_MultiheadEditor::~TFrame_MultiheadEditor() {
  // The focus moves while the children go: no save from a frame half freed.
  disconnect(qApp, nullptr, this, nullptr);
  // The embedded frames go first: they point at the working preset.
  delete PageControl;
  PageControl = nullptr;
  Frame_Settings = nullptr;
  Frame_Heads = nullptr;
}

// For a new manager the order matters: the pages are first shown a null preset, so the head
// editors let go of their head pointers, and then the old working preset is freed. With the same
// manager the working preset is kept and just copied afresh. A null manager leaves the pages
// empty.
void TFrame_MultiheadEditor::SetPresetManager(TManager* manager) {
  if (manager != manager_) {
    manager_ = manager;
    workingRef_ = nullptr;
    Frame_Settings->ShowPreset(&workingRef_);
    Frame_Heads->ShowPreset(&workingRef_);
    working_.reset();
    if (manager) working_ = std::make_unique<TPreset>(manager);
    workingRef_ = working_.get();
  }
  if (!manager) return;
  working_->Assign(&manager->CurrentPreset(), true, true);
  RefreshSelector(true);
}

// With true the working copy is overwritten first, dropping edits not yet selected into the
// manager. Either way the redraw resets the change flags of the heads shown.
void TFrame_MultiheadEditor::ShowPreset(bool copyFromManager) {
  if (copyFromManager && manager_ && working_) working_->Assign(&manager_->CurrentPreset(), true, true);
  Frame_Settings->ShowPreset(&workingRef_);
  Frame_Heads->ShowPreset(&workingRef_);
}

void TFrame_MultiheadEditor::RefreshSelector(bool selectCurrent) {
  {
    const QSignalBlocker block(ComboBox_PresetSelector);
    ComboBox_PresetSelector->clear();
  }
  if (manager_ && working_) {
    manager_->CreateDefaultPresets();
    // Copied after CreateDefaultPresets, so the working copy matches the current preset as that
    // call leaves it.
    working_->Assign(&manager_->CurrentPreset(), true, true);
    const QSignalBlocker block(ComboBox_PresetSelector);
    for (int32_t i = 0; i < manager_->GetPresetCount(); ++i)
      if (TPreset* p = manager_->GetPreset(i)) ComboBox_PresetSelector->addItem(QString::fromStdString(p->GetName()), i);
  }
  if (selectCurrent) {
    const QSignalBlocker block(ComboBox_PresetSelector);
    // No entry makes SelectorChosen take its second branch, which looks up the current preset by
    // name.
    ComboBox_PresetSelector->setCurrentIndex(-1);
  }
  SelectorChosen(ComboBox_PresetSelector->currentIndex());
}

void TFrame_MultiheadEditor::Apply() {
  if (manager_ && working_) manager_->SelectPreset(working_.get());
  ShowPreset(false);
}

// A manager that drives the output has its renderer told at once; otherwise changed_ is left for
// the host to collect.
void TFrame_MultiheadEditor::ForwardToOutput() {
  if (!manager_) return;
  if (manager_->DrivesOutput()) {
    if (IKEL_OutputRendererPeer* renderer = manager_->Renderer()) renderer->SetHeadSettingsChanged();
  } else {
    changed_ = true;
  }
}

void TFrame_MultiheadEditor::SaveUnsaved() {
  if (!unsaved_ || !working_) return;
  unsaved_ = false;
  working_->SaveToFile();
}

// A listed entry is copied into the working preset; index -1 instead reloads the manager's current
// preset and moves the combo to the entry of that name, or to none if no name matches. Both ways
// end by selecting the result into the manager.
void TFrame_MultiheadEditor::SelectorChosen(int index) {
  if (selectorGuard_ || !manager_ || !working_) return;
  const int32_t listIndex = EntryIndex(ComboBox_PresetSelector, index);
  TPreset* chosen = listIndex >= 0 ? manager_->GetPreset(listIndex) : nullptr;
  if (chosen) {
    // Must come before Assign, which overwrites the edits that are still to be written.
    SaveUnsaved();
    working_->Assign(chosen, true, false);
  } else {
    working_->Assign(&manager_->CurrentPreset(), true, false);
    selectorGuard_ = true;
    const QString name = QString::fromStdString(working_->GetName());
    int found = -1;
    for (int i = 0; i < ComboBox_PresetSelector->count() && found < 0; ++i)
      if (SameTextLocked(ComboBox_PresetSelector->itemText(i).toStdString(), name.toStdString())) found = i;
    {
      const QSignalBlocker block(ComboBox_PresetSelector);
      ComboBox_PresetSelector->setCurrentIndex(found);
    }
    selectorGuard_ = false;
  }
  Apply();
  ForwardToOutput();
}

// Handles a selector text that differs from the working preset's name. An unknown name stores the
// working preset under it as a new preset; a known one loads that preset.
void TFrame_MultiheadEditor::SelectorLeft() {
  if (!manager_ || !working_) return;
  const std::string text = ComboBox_PresetSelector->currentText().toStdString();
  if (SameTextLocked(text, working_->GetName())) return;
  int32_t index = -1;
  if (!manager_->FindPreset(text, index)) {
    working_->SetName(text);
    working_->SaveToFile();
    Apply();
    RefreshSelector(true);
    return;
  }
  SaveUnsaved();
  // Found, but without a list entry to copy from, so the preset is read from its file by name.
  if (index < 0) {
    working_->SetName(text);
    working_->LoadFromFile();
  } else if (TPreset* p = manager_->GetPreset(index)) {
    working_->Assign(p, true, true);
  }
  Apply();
}

void TFrame_MultiheadEditor::SaveClick() {
  if (!manager_) return;
  // This saves the manager's current preset, not the working copy; edits reach it through
  // SelectPreset in ApplyChanges.
  manager_->SaveCurrentPreset(true, true, true);
  RefreshSelector(true);
}

void TFrame_MultiheadEditor::DeleteClick() {
  if (!manager_ || !working_) return;
  manager_->DeletePreset(working_->GetFileName().string());
  RefreshSelector(true);
}

void TFrame_MultiheadEditor::SaveAsClick() {
  if (!manager_ || !working_ || !ChooseSaveFile) return;
  std::string fileName = working_->GetFileName().string();
  if (!ChooseSaveFile(fileName)) return;
  const std::string oldName = working_->GetName();
  // Just the stem counts: a chosen path ending in Wall.ext gives the preset name Wall.
  working_->SetName(fs::path(fileName).stem().string());
  // The preset is written into the presets folder, whatever folder was chosen.
  if (!working_->GetName().empty() && working_->SaveToFile(working_->GetFileName())) {
    // The manager must have the new preset before RefreshSelector, which copies the manager's
    // current preset back over the working one.
    manager_->CurrentPreset().Assign(working_.get(), true, false);
    RefreshSelector(true);
    Apply();
    ForwardToOutput();
  } else {
    working_->SetName(oldName);
  }
}

void TFrame_MultiheadEditor::ApplyChanges(uint32_t tick) {
  Frame_Settings->PeriodicUpdate(tick);
  Frame_Heads->PeriodicUpdate(tick);
  if (!live_ || !manager_ || !working_) return;
  // Display changes, such as which description is shown, are selected into the manager without
  // marking the preset unsaved.
  if (Frame_Heads->IsAnyHeadDisplayChanged()) {
    manager_->SelectPreset(working_.get());
    displayApplied_ = true;
    Frame_Heads->ClearHeadsDisplayChanged();
  }
  // Both flags are read up front because ShowPreset below resets those of the heads.
  const bool settings = Frame_Settings->IsChanged();
  const bool heads = Frame_Heads->IsAnyHeadChanged();
  if (!settings && !heads) return;
  unsaved_ = true;
  working_->Recalculate();
  if (settings) {
    ShowPreset(false);
    Frame_Settings->SetChanged(false);
  }
  if (heads) Frame_Heads->ClearHeadsChanged();
  manager_->SelectPreset(working_.get());
  changed_ = true;
}

void TFrame_MultiheadEditor::SaveIfUnapplied() {
  if (manager_ && (Frame_Settings->IsChanged() || Frame_Heads->IsAnyHeadChanged()))
    manager_->SaveCurrentPreset(false, true, true);
}

void TFrame_MultiheadEditor::wheelEvent(QWheelEvent* event) {
  QScrollArea* box =
      PageControl->currentWidget() == Frame_Heads ? Frame_Heads->ScrollBox_Heads : Frame_Settings->ScrollBox;
  // An event the box did not use stays unaccepted, so Qt offers it to the parent widget.
  event->setAccepted(WheelScrollSettings(box, event->angleDelta().y(), event->modifiers() & Qt::ShiftModifier));
}

bool TFrame_MultiheadEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ComboBox_PresetSelector && event->type() == QEvent::FocusOut) SelectorLeft();
  return TOutputMultiheadEditorFrame::eventFilter(watched, event);
}
