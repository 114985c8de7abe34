/*
 * Keeps a working filter configuration and two combo boxes in step. A user's choice goes from the
 * combo box through SetCategory or SetFilter into Working, and RefreshLists then brings the boxes
 * back in line with Working. The device enumerator supplies the entries and has one selected
 * category at a time, which the filter list depends on. ExecuteDSFilterConfigurator copies the
 * caller's configuration into the shared dialog, runs it and copies the result back on OK.
 */
#include "media/forms/Form_StandardDLG_DSFilterConfigurator.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "foundation/Global_StartupManager.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"

namespace {
// Owned by this unit: made by the first ExecuteDSFilterConfigurator, deleted by the finalize
// function.
TForm_StandardDLG_DSFilterConfigurator* gConfigurator = nullptr;
}

TForm_StandardDLG_DSFilterConfigurator::TForm_StandardDLG_DSFilterConfigurator(QWidget* parent)
    : TForm_StandardDLG(parent), enumerator_(std::make_unique<TKEL_SystemDeviceEnumerator>()) {
  setObjectName("Form_StandardDLG_DSFilterConfigurator");
  setWindowTitle("Select and configurate filter");
  auto* layout = new QVBoxLayout(Panel_All_Settings);
  // Makes a captioned box, stores it in the member passed by reference and returns its row layout,
  // so the caller can add the content in the same expression.
  auto group = [&](QGroupBox*& g, const char* name, const char* caption) {
    g = new QGroupBox(caption, Panel_All_Settings);
    g->setObjectName(name);
    layout->addWidget(g);
    return new QHBoxLayout(g);
  };
  auto combo = [](QWidget* parent, const char* name, const char* text) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    // Editable so that the prompt can stand in the box while no entry is selected.
    c->setEditable(true);
    c->setEditText(text);
    c->setMinimumWidth(320);
    return c;
  };
  group(GroupBox_Select_Category, "GroupBox_Select_Category", "Category")
      ->addWidget(ComboBox_Category = combo(GroupBox_Select_Category, "ComboBox_Category", "1. Select Category"));
  group(GroupBox_CategoryFilter, "GroupBox_CategoryFilter", "Filter")
      ->addWidget(ComboBox_Filter = combo(GroupBox_CategoryFilter, "ComboBox_Filter", "2. Select Filter"));
  QHBoxLayout* buttons =
      group(GroupBox_CurrentFilterConfiguration, "GroupBox_CurrentFilterConfiguration", "Filter configuration");
  for (auto [button, name] : {std::pair{&Button_Configurate_Filter, "Button_Configurate_Filter"},
                              std::pair{&Button_Configurate_Pins, "Button_Configurate_Pins"}}) {
    *button = new QPushButton("Configurate filter", GroupBox_CurrentFilterConfiguration);
    (*button)->setObjectName(name);
    (*button)->setEnabled(false);
    buttons->addWidget(*button);
  }
  // The activated signal comes from user choices only, so setting an index in code does not lead
  // back into these handlers.
  connect(ComboBox_Category, &QComboBox::activated, this, [this] { ComboBox_CategoryChange(); });
  connect(ComboBox_Filter, &QComboBox::activated, this, [this] { ComboBox_FilterChange(); });
}

TForm_StandardDLG_DSFilterConfigurator::~TForm_StandardDLG_DSFilterConfigurator() {
  if (gConfigurator == this) gConfigurator = nullptr;
}

// Call it after Working is set: it ends in RefreshLists, which replaces the prompt with the stored
// category if there is one.
void TForm_StandardDLG_DSFilterConfigurator::FillCategories() {
  const QSignalBlocker block(ComboBox_Category);
  ComboBox_Category->clear();
  for (int32_t i = 0; i < enumerator_->CountCategories(); ++i)
    ComboBox_Category->addItem(QString::fromStdString(enumerator_->CategoryName(i)));
  // Qt selects the first item added to an empty combo box. Going back to -1 shows the prompt and
  // also makes RefreshLists see a difference from a stored category, so the filter list is loaded
  // afresh.
  ComboBox_Category->setCurrentIndex(-1);
  ComboBox_Category->setEditText("1. Select Category");
  RefreshLists();
}

void TForm_StandardDLG_DSFilterConfigurator::RefreshLists() {
  const QSignalBlocker blockCategory(ComboBox_Category);
  const QSignalBlocker blockFilter(ComboBox_Filter);
  if (Working.CategoryIndex < 0) {
    ComboBox_Filter->clear();
    return;
  }
  // The flag is needed for user choices. If Working holds 2 and the user picks 5, the box already
  // shows 5 when SetCategory stores 5, so the comparison alone would find nothing to do and the
  // old filter list would stay.
  if (ComboBox_Category->currentIndex() != Working.CategoryIndex || CategoryChanged) {
    CategoryChanged = false;
    ComboBox_Category->setCurrentIndex(Working.CategoryIndex);
    // ListDevices is given no category, so the enumerator must be switched before the list is
    // read.
    enumerator_->SelectCategory(Working.CategoryIndex);
    ComboBox_Filter->clear();
    TKEL_ListItems items;
    ListDevices(*enumerator_, items);
    FillFilterCombo(ComboBox_Filter, items);
    ComboBox_Filter->setCurrentIndex(-1);
    ComboBox_Filter->setEditText("2. Select Filter");
  }
  // A stored index outside the new list selects nothing and leaves the prompt in place.
  if (Working.FilterIndex >= 0 && Working.FilterIndex < ComboBox_Filter->count() &&
      (ComboBox_Filter->currentIndex() != Working.FilterIndex || FilterChanged)) {
    FilterChanged = false;
    ComboBox_Filter->setCurrentIndex(Working.FilterIndex);
  }
}

void TForm_StandardDLG_DSFilterConfigurator::ComboBox_CategoryChange() {
  // Choosing the current category again must not reload the list, as that would reset the filter
  // box.
  if (ComboBox_Category->currentIndex() == Working.CategoryIndex) return;
  CategoryChanged = true;
  SetCategory(ComboBox_Category->currentIndex());
}

void TForm_StandardDLG_DSFilterConfigurator::ComboBox_FilterChange() {
  if (ComboBox_Filter->currentIndex() == Working.FilterIndex) return;
  FilterChanged = true;
  SetFilter(ComboBox_Filter->currentIndex());
}

void TForm_StandardDLG_DSFilterConfigurator::SetCategory(int32_t index) {
  Working.SetCategoryIndex(index);
  Working.SetCategoryName(enumerator_->CategoryName(index));
  Working.SetCategoryCLSID(enumerator_->CategoryCLSID(index));
  // Comes last because RefreshLists reads the category index from Working.
  RefreshLists();
}

void TForm_StandardDLG_DSFilterConfigurator::SetFilter(int32_t index) {
  // The index is stored as given, but name, description and class id are emptied when it lies
  // outside the selected category's filters, so that no values of an earlier filter remain.
  const bool inside = index >= 0 && index < enumerator_->CountFilters();
  Working.SetFilterIndex(index);
  Working.SetFilterName(inside ? enumerator_->FilterFriendlyName(index) : std::string());
  // The description is the text shown in the list, while the name above comes from the enumerator.
  Working.SetFilterNameDescr(inside ? ComboBox_Filter->itemText(index).toStdString() : std::string());
  Working.SetFilterCLSID(inside ? enumerator_->FilterCLSID(index) : TGUID{});
  RefreshLists();
}

bool ExecuteDSFilterConfigurator(TKEL_DShowFilterConfiguration* config) {
  if (!gConfigurator) gConfigurator = new TForm_StandardDLG_DSFilterConfigurator();
  TForm_StandardDLG_DSFilterConfigurator& d = *gConfigurator;
  // With no configuration given, the dialog opens with whatever Working held after the previous
  // run.
  if (config) d.Working.Assign(config);
  d.FillCategories();
  const bool ok = d.ShowModal() == mrOk;
  // On cancel the caller's configuration stays untouched, though Working keeps the abandoned
  // choices.
  if (ok && config) config->Assign(&d.Working);
  return ok;
}

TForm_StandardDLG_DSFilterConfigurator* DSFilterConfiguratorDialog() { return gConfigurator; }

void InitUnit_Form_StandardDLG_DSFilterConfigurator() {
  // The dialog is made on its first run.
  StartupManager_InitUnit("Form_StandardDLG_DSFilterConfigurator");
}

void FinalizeUnit_Form_StandardDLG_DSFilterConfigurator() {
  // Deleting null is harmless, so this also holds when the dialog was never opened.
  delete gConfigurator;
  gConfigurator = nullptr;
  StartupManager_FinalizeUnit("Form_StandardDLG_DSFilterConfigurator");
}
