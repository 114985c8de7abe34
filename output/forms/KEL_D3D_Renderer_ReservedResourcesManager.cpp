/*
 * Lets the operator edit the list of textures and video surfaces that are reserved in advance. The
 * frame works on edited_, a copy of the list given to SetList; the table model shows that copy,
 * and ApplyChanges writes it back. Rows are changed by the item editor dialog, the assistant
 * dialog or a loaded file, each of which leaves the copy alone when it is cancelled or fails.
 * After a change the model is notified, the memory total is recomputed and modified_ is set. Both
 * dialogs can be run by a replacement function instead of on screen.
 */
#include "output/forms/KEL_D3D_Renderer_ReservedResourcesManager.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <set>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_VideoObjects_Manager.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_ReservedResources.h"
#include "ui/KEL_Components.h"

namespace fs = std::filesystem;

namespace {
using TList = TKELReservedTextureOrSurfaceList;
using TItem = TKELReservedTextureOrSurfaceListItem;

// Lies just behind the four format numbers 0 to 3, so one combo value can carry either a format or
// "Video"; TakeItem separates them by testing for more than 3.
constexpr int kVideoEntry = 4;
// Indexed by FormatType, so the order must match its values.
const char* const kFormatNames[] = {"ARGB", "RGB", "Bump", "BumpLuminance"};

// Holds the replacement for showing the dialog. While it is empty, Execute opens the real window.
// As a local static it exists from its first use, whatever the start-up order of other globals.
std::function<int(TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor&)>& ItemEditorRun() {
  static std::function<int(TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor&)> run;
  return run;
}
std::function<int(TForm_ReservedResourcesManager_NewProjectSettingsDialog&)>& AssistantRun() {
  static std::function<int(TForm_ReservedResourcesManager_NewProjectSettingsDialog&)> run;
  return run;
}

// The video flag wins over FormatType, which a video item may still carry from earlier. An unknown
// format gives an empty name instead of reading past the table.
std::string TypeName(const TItem& item) {
  if (item.IsVideoConverter) return "Video";
  return item.FormatType < 4 ? kFormatNames[item.FormatType] : "";
}

// The whole text as a decimal integer (surrounding blanks allowed); false for anything else.
bool ReadInteger(const std::string& text, int64_t& value) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return false;
  const size_t last = text.find_last_not_of(" \t");
  const char* begin = text.data() + first;
  const char* end = text.data() + last + 1;
  // std::from_chars does not accept a leading plus, so it is skipped by hand.
  if (*begin == '+') ++begin;
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // The parser must have consumed everything up to the last non-blank: " 512 " gives 512, while
  // "512px" and numbers too large for 64 bits give false.
  return ec == std::errc() && ptr == end;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, const char* hint) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(hint);
  return b;
}
}  // namespace

// ---- Item editor ----

TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor::TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor(QWidget* parent)
    : TFormMOXDialog(parent) {
  setObjectName("Form_KEL_D3D_Renderer_ReservedResources_ItemEditor");
  setWindowTitle("Edit resource properties");
  setWindowFlag(Qt::Tool);
  auto* row = new QHBoxLayout(this);
  // Wraps a control in its own titled box. The controls are created without a parent and get their
  // owner here.
  auto group = [&](const char* caption, QWidget* control) {
    auto* g = new QGroupBox(caption, this);
    auto* l = new QHBoxLayout(g);
    l->setContentsMargins(4, 2, 4, 2);
    control->setParent(g);
    l->addWidget(control);
    row->addWidget(g);
  };
  SpinEdit_Number = new QSpinBox;
  SpinEdit_Number->setObjectName("SpinEdit_Number");
  // The full int range, so that ShowItem can display any stored number without clipping it.
  SpinEdit_Number->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  group("Number", SpinEdit_Number);
  ComboBox_Size = new QComboBox;
  ComboBox_Size->setObjectName("ComboBox_Size");
  // Free text is allowed besides the offered sizes, which is why TakeItem has to parse and correct
  // it.
  ComboBox_Size->setEditable(true);
  ComboBox_Size->addItems({"256", "512", "1024", "2048", "4096"});
  group("Size", ComboBox_Size);
  ComboBox_Type = new QComboBox;
  ComboBox_Type->setObjectName("ComboBox_Type");
  group("Type", ComboBox_Type);
  Button_OK = Button(this, "Button_OK", "OK", nullptr);
  Button_Cancel = Button(this, "Button_Cancel", "CANCEL", nullptr);
  row->addWidget(Button_OK);
  row->addWidget(Button_Cancel);
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Fills the controls from the item without changing it. The type list is rebuilt each time, with
// the number that TakeItem reads back stored beside each caption.
void TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor::ShowItem(const TItem& item) {
  SpinEdit_Number->setValue(item.Number);
  ComboBox_Size->setEditText(QString::number(item.Size));
  ComboBox_Type->clear();
  // The bump types are not offered.
  ComboBox_Type->addItem("ARGB", 0);
  ComboBox_Type->addItem("RGB", 1);
  ComboBox_Type->addItem("Video", kVideoEntry);
  const int wanted = item.IsVideoConverter ? kVideoEntry : item.FormatType;
  // For a bump format findData returns -1, so the box shows no type. TakeItem then leaves the type
  // as it was, and editing the number or size does not turn a bump item into something else.
  ComboBox_Type->setCurrentIndex(ComboBox_Type->findData(wanted));
}

bool TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor::TakeItem(TItem& item, int32_t maxTextureWidth) {
  // Every field is read before anything is taken: a bad size leaves the item whole.
  const std::string sizeText = ComboBox_Size->currentText().toStdString();
  int64_t size = 0;
  if (!ReadInteger(sizeText, size)) {
    ShowConversionMessage("'" + sizeText + "' is not a valid integer value");
    return false;
  }
  // A floor of 2 keeps the limit at or above the smallest side, even if the adapter reports 0.
  const int64_t max = std::max<int64_t>(2, maxTextureWidth);
  // Cutting to the limit before rounding also keeps the doubling below short and free of overflow
  // for a huge input.
  size = std::min(size, max);
  // Rounds up to a power of two: 600 becomes 1024, and zero or a negative number becomes 2. The
  // cut after the loop matters if the limit itself is no power of two: 5000 with a limit of 6000
  // rises to 8192 and ends at 6000.
  int64_t side = 2;
  while (side < size) side <<= 1;
  side = std::min(side, max);
  item.Number = SpinEdit_Number->value();
  item.Size = static_cast<int32_t>(side);
  // No selected type means that the item keeps its present one.
  if (ComboBox_Type->currentIndex() >= 0) {
    const int value = ComboBox_Type->currentData().toInt();
    item.IsVideoConverter = value > 3;
    // An item turned into a video keeps its old FormatType; only the flag changes.
    if (value <= 3) item.FormatType = static_cast<uint8_t>(value);
  }
  return true;
}

// Returns the limit of the adapter in use, or 8192 as long as there is no renderer or it has no
// adapters.
int32_t TKEL_D3D_Renderer_ReservedResources_ItemEditor::MaxTextureWidth() {
  TKEL_D3D_Renderer* renderer = GRenderer.load();
  if (!renderer || renderer->FAdapters.empty()) return 8192;
  // Forces the index into the list: -1 becomes 0, and 3 with two adapters becomes 1.
  const size_t index = std::min<size_t>(static_cast<size_t>(std::max(0, renderer->FUsedAdapterIndex)),
                                        renderer->FAdapters.size() - 1);
  return renderer->FAdapters[index].MaxTextureWidth;
}

void TKEL_D3D_Renderer_ReservedResources_ItemEditor::SetRunForTests(
    std::function<int(TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor&)> run) {
  // Passing an empty function brings the real dialog back.
  ItemEditorRun() = std::move(run);
}

// True means that the item was changed. A null item, a cancelled dialog and an unreadable size all
// give false and leave the item as it was.
bool TKEL_D3D_Renderer_ReservedResources_ItemEditor::Execute(TItem* item) {
  if (!item) return false;
  TForm_KEL_D3D_Renderer_ReservedResources_ItemEditor form;
  form.ShowItem(*item);
  const int result = ItemEditorRun() ? ItemEditorRun()(form) : form.ShowModal();
  // The order matters: TakeItem writes to the item, so it must not run before the result is known
  // to be OK.
  return result == mrOk && form.TakeItem(*item, MaxTextureWidth());
}

// ---- Assistant ----

TForm_ReservedResourcesManager_NewProjectSettingsDialog::TForm_ReservedResourcesManager_NewProjectSettingsDialog(
    QWidget* parent)
    : TFormMOXDialog(parent) {
  setObjectName("Form_ReservedResourcesManager_NewProjectSettingsDialog");
  setWindowTitle("Reserve resources for VIDEO");
  setWindowFlag(Qt::Tool);
  auto* column = new QVBoxLayout(this);
  // Adds one titled row and returns its spin box. The maximum passed in limits how many videos of
  // that size can be reserved.
  auto group = [&](const char* caption, const char* name, int max) {
    auto* g = new QGroupBox(caption, this);
    auto* l = new QHBoxLayout(g);
    l->addWidget(new QLabel("Number of videos to reserve resources for ", g));
    auto* spin = new QSpinBox(g);
    spin->setObjectName(name);
    spin->setRange(0, max);
    l->addWidget(spin);
    column->addWidget(g);
    return spin;
  };
  SpinEdit_Number_2048 = group("HIGH-resolution videos (Size: 2048..1025 pixels)", "SpinEdit_Number_2048", 3);
  SpinEdit_Number_1024 = group("STANDARD-resolution videos (Size: 1024..513 pixels)", "SpinEdit_Number_1024", 6);
  SpinEdit_Number_512 = group("LOW-resolution videos (Size: 512..257 pixels)", "SpinEdit_Number_512", 6);
  auto* memo = new QPlainTextEdit(this);
  memo->setPlainText(
      "Reserving (=Pre-loading) resources for video-playback\n- makes video-loading faster,\n"
      "- but permanently needs Video-RAM.\nChange settings any time within the project-settings.");
  memo->setReadOnly(true);
  // Disabled besides being read-only, so the note takes no focus and looks like plain information.
  memo->setEnabled(false);
  memo->setMaximumHeight(70);
  column->addWidget(memo);
  auto* buttons = new QHBoxLayout;
  Button_OK = Button(this, "Button_OK", "OK", nullptr);
  Button_OK->setDefault(true);
  Button_Cancel = Button(this, "Button_Cancel", "CANCEL", nullptr);
  buttons->addWidget(Button_OK);
  buttons->addWidget(Button_Cancel);
  column->addLayout(buttons);
  connect(Button_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
  connect(Button_Cancel, &QPushButton::clicked, this, [this] { SetModalResult(mrCancel); });
}

// Replaces the whole list. Each group with a count adds two rows of the same size, one for video
// and one for ARGB textures: counts of 2, 0 and 1 give 2 x 2048 Video, 2 x 2048 ARGB, 1 x 512
// Video and 1 x 512 ARGB.
void TForm_ReservedResourcesManager_NewProjectSettingsDialog::FillList(TList& list) const {
  list.Clear();
  const std::pair<QSpinBox*, int32_t> groups[] = {
      {SpinEdit_Number_2048, 2048}, {SpinEdit_Number_1024, 1024}, {SpinEdit_Number_512, 512}};
  for (const auto& [spin, size] : groups) {
    const int n = spin->value();
    if (n <= 0) continue;
    TItem* video = list.Add();
    video->Number = n;
    video->Size = size;
    video->IsVideoConverter = true;
    TItem* texture = list.Add();
    texture->Number = n;
    texture->Size = size;
    texture->IsVideoConverter = false;
    texture->FormatType = 0;
  }
}

void TReservedResourcesManager_NewProjectSettingsDialog::SetRunForTests(
    std::function<int(TForm_ReservedResourcesManager_NewProjectSettingsDialog&)> run) {
  AssistantRun() = std::move(run);
}

// Returns true only after OK, when the list has been replaced. A negative player count stands for
// the size of the video pool; a count of 0 means there is nothing to reserve for, so no dialog
// opens.
bool TReservedResourcesManager_NewProjectSettingsDialog::Execute(TList* list, int32_t playerCount) {
  if (playerCount < 0) playerCount = TGlobal_VideoObjectsManager::PoolSize;
  if (!list || playerCount == 0) return false;
  TForm_ReservedResourcesManager_NewProjectSettingsDialog form;
  form.resize(280, 229);
  form.SetOpenAtCursor(true);
  int result = mrCancel;
  if (AssistantRun()) {
    result = AssistantRun()(form);
  } else {
    // Queued so that it runs inside the dialog's event loop, once the window is up. The form is
    // also the context object, so the call is dropped if the form is gone by then.
    QMetaObject::invokeMethod(
        &form, [&form] { form.Button_OK->setFocus(); }, Qt::QueuedConnection);
    result = form.ShowModal();
  }
  if (result != mrOk) return false;
  form.FillList(*list);
  return true;
}

// ---- The list's rows ----

int TReservedResourcesModel::rowCount(const QModelIndex& parent) const {
  // The rows form a flat list: a valid parent is a row, and rows have no children. Without this
  // check the tree view would find the whole list again below each row.
  return parent.isValid() ? 0 : list_.Count();
}
int TReservedResourcesModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

// Reads the list anew for each cell and keeps no copy, so whoever changes the list must tell the
// view through Reset, RowChanged or the insert and remove calls.
QVariant TReservedResourcesModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  TItem* item = list_.GetItem(index.row());
  if (!item) return {};
  switch (index.column()) {
    case 0: return item->Number;
    case 1: return item->Size;
    case 2: return QString::fromStdString(TypeName(*item));
    case 3: return QString::fromStdString(item->GetDescription());
  }
  return {};
}

QVariant TReservedResourcesModel::headerData(int section, Qt::Orientation orientation, int role) const {
  static const char* const kColumns[] = {"Number", "Size", "Type", "Description"};
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 3) return {};
  return kColumns[section];
}

Qt::ItemFlags TReservedResourcesModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// For changes that replace the whole list. The view reads all rows again and loses its selection.
void TReservedResourcesModel::Reset() {
  beginResetModel();
  endResetModel();
}

// Covers all four columns, since one edit can alter the number, size, type and description
// together.
void TReservedResourcesModel::RowChanged(int row) { emit dataChanged(index(row, 0), index(row, 3)); }

// ---- The frame ----

TFrame_KEL_D3D_Renderer_ReservedResourcesManager::TFrame_KEL_D3D_Renderer_ReservedResourcesManager(QWidget* parent)
    : TOutputReservedResourcesFrame(parent), edited_(std::make_unique<TList>()) {
  setObjectName("Frame_KEL_D3D_Renderer_ReservedResourcesManager");
  auto* column = new QVBoxLayout(this);
  auto* actions = new QGroupBox("Actions", this);
  auto* row = new QHBoxLayout(actions);
  Button_Add = Button(actions, "Button_Add", "Add", "Add new item to list");
  Button_Remove = Button(actions, "Button_Remove", "Remove", "Delete selected item(s)");
  Button_Assistant =
      Button(actions, "Button_Assistant", "Assistent", "Use an assistent to quickly reserve resources for video-playback");
  Button_Load = Button(actions, "Button_Load", "Load", "Load list from file");
  Button_Save = Button(actions, "Button_Save", "Save", "Save list to file");
  for (QPushButton* b : {Button_Add, Button_Remove, Button_Assistant, Button_Load, Button_Save}) row->addWidget(b);
  row->addStretch(1);
  Label_TotalSize = new QLabel("Total:", actions);
  Label_TotalSize->setObjectName("Label_TotalSize");
  row->addWidget(Label_TotalSize);
  column->addWidget(actions);
  auto* listGroup = new QGroupBox("List of reserved resources", this);
  auto* listLayout = new QVBoxLayout(listGroup);
  VirtualStringTree_ReservedResourcesList = new QTreeView(listGroup);
  QTreeView* tree = VirtualStringTree_ReservedResourcesList;
  tree->setObjectName("VirtualStringTree_ReservedResourcesList");
  // The model is built on *edited_ and stays tied to that object. New contents therefore go into
  // it through Assign; edited_ itself must not be exchanged for another list.
  Model = new TReservedResourcesModel(*edited_, tree);
  tree->setModel(Model);
  tree->setRootIsDecorated(false);
  tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Cells are not edited in place; a double click opens the item editor for the row instead.
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setAllColumnsShowFocus(true);
  tree->header()->setSectionsMovable(true);
  tree->setColumnWidth(1, 70);
  tree->setColumnWidth(2, 90);
  tree->setColumnWidth(3, 300);
  tree->setStyleSheet("QTreeView::item { border: 1px solid #d0d0d0; }");
  listLayout->addWidget(tree);
  column->addWidget(listGroup, 1);

  connect(Button_Add, &QPushButton::clicked, this, [this] { AddClick(); });
  connect(Button_Remove, &QPushButton::clicked, this, [this] { RemoveClick(); });
  connect(Button_Assistant, &QPushButton::clicked, this, [this] { AssistantClick(); });
  connect(Button_Load, &QPushButton::clicked, this, [this] { LoadClick(); });
  connect(Button_Save, &QPushButton::clicked, this, [this] { SaveClick(); });
  connect(tree, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) { RowDoubleClicked(i); });

  // Stray list files of earlier layouts were moved at start-up.
  std::error_code ec;
  // The error code keeps a folder that cannot be created from throwing out of the constructor; the
  // frame still opens.
  if (!ReservedResourcesPresetsPath.empty()) fs::create_directories(ReservedResourcesPresetsPath, ec);
  OpenFileName = SaveFileName = (ReservedResourcesPresetsPath / "unnamed").string();
  // Kept as a replaceable function, so file names can also come from elsewhere. It returns false
  // on cancel and writes fileName only after a choice; LoadClick and SaveClick rely on both.
  ChooseFile = [this](bool open, std::string& fileName) {
    std::unique_ptr<TKELOpenDialog> dialog =
        open ? std::make_unique<TKELOpenDialog>(this) : std::make_unique<TKELSaveDialog>(this);
    dialog->setWindowTitle(open ? "Load resourcelist" : "Save resourcelist");
    dialog->setNameFilter(QString("Reserved resources (*") + kReservedListExt + ")");
    // The filter takes the extension whole, the default suffix takes it without its first
    // character.
    dialog->setDefaultSuffix(QString(kReservedListExt).mid(1));
    if (open) dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->SetInitialDir(fs::path(fileName).parent_path().string());
    dialog->SetFileName(fileName);
    if (!dialog->Execute()) return false;
    fileName = dialog->GetFileName();
    return true;
  };
  UpdateTotal();
}

TFrame_KEL_D3D_Renderer_ReservedResourcesManager::~TFrame_KEL_D3D_Renderer_ReservedResourcesManager() {
  // edited_ is a member and is destroyed before the child widgets are. Taking the model off the
  // tree first keeps the view from asking for rows of a list that no longer exists.
  VirtualStringTree_ReservedResourcesList->setModel(nullptr);
}

// Binding the same list again returns early and so keeps edits not yet applied; binding another
// one discards them. The bound list must stay alive, because ApplyChanges writes through the
// pointer.
void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::SetList(TList* list) {
  if (list == bound_) return;
  bound_ = list;
  modified_ = false;
  edited_->Assign(list);
  Rebuild();
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::ApplyChanges() {
  // Equal lists are skipped, so the bound list is not rewritten without need.
  if (bound_ && !edited_->IsEqual(bound_)) bound_->Assign(edited_.get());
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::Rebuild() {
  Model->Reset();
  UpdateTotal();
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::UpdateTotal() {
  // The shift divides by 1048576 and rounds down: 1572864 shows as 1 MB.
  const int64_t megabytes = static_cast<int64_t>(edited_->GetTotalVideoMemory() >> 20);
  Label_TotalSize->setText(QString::fromStdString("Total: " + FormatInt64Dotted(megabytes) + " MB"));
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::AddClick() {
  // The count before adding is the index of the new last row. The model has to announce it before
  // the list grows and confirm it afterwards, or the view's row count would no longer match.
  const int row = edited_->Count();
  Model->beginInsertRows({}, row, row);
  TItem* item = edited_->Add();
  item->Number = 2;
  item->IsVideoConverter = false;
  item->FormatType = 0;
  Model->endInsertRows();
  UpdateTotal();
  modified_ = true;
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::RemoveClick() {
  QTreeView* tree = VirtualStringTree_ReservedResourcesList;
  if (!tree->currentIndex().isValid()) return;
  // The row numbers are copied first, since the selection shrinks while rows are removed. The set
  // also sorts them for the loop below.
  std::set<int> rows;
  for (const QModelIndex& i : tree->selectionModel()->selectedRows()) rows.insert(i.row());
  // From the bottom up, so that a deletion does not shift the rows still to come: with rows 1 and
  // 3 selected, 3 goes first and 1 is still the right row.
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    Model->beginRemoveRows({}, *r, *r);
    edited_->Delete(*r);
    Model->endRemoveRows();
  }
  UpdateTotal();
  modified_ = true;
}

// Acts only if the clicked row is also the current one. The editor works directly on the item in
// edited_, so redrawing that one row is enough.
void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::RowDoubleClicked(const QModelIndex& index) {
  if (!index.isValid() || index.row() != VirtualStringTree_ReservedResourcesList->currentIndex().row()) return;
  if (!TKEL_D3D_Renderer_ReservedResources_ItemEditor::Execute(edited_->GetItem(index.row()))) return;
  Model->RowChanged(index.row());
  UpdateTotal();
  modified_ = true;
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::AssistantClick() {
  // The assistant clears the list before it fills it, but not before OK, so a cancelled run loses
  // no rows.
  if (!TReservedResourcesManager_NewProjectSettingsDialog::Execute(edited_.get())) return;
  Rebuild();
  modified_ = true;
}

bool TFrame_KEL_D3D_Renderer_ReservedResourcesManager::LoadListFile(const std::string& fileName) {
  // Read into a list of its own: a file that cannot be read whole changes nothing.
  TList read;
  TSectionItemDatei file;
  file.SetFileName(fileName);
  if (!file.OpenForReading()) return false;
  try {
    read.LoadFromSectionItemFile(file);
  } catch (const std::exception& e) {
    LogSettingsFrameError(e);
    return false;
  }
  file.Close();
  // Reached only after the whole file was read. The two forced video settings are carried over by
  // their own setters. The bound list stays as it is until ApplyChanges.
  edited_->Assign(&read);
  edited_->SetVideoForcedFormat(read.GetVideoForcedFormat());
  edited_->SetVideoForcedType(read.GetVideoForcedType());
  Rebuild();
  modified_ = true;
  return true;
}

// Writes the edited copy, so changes not yet applied are saved too. The result of Close is
// returned, so an error that shows up only at the end still counts as a failure.
bool TFrame_KEL_D3D_Renderer_ReservedResourcesManager::SaveListFile(const std::string& fileName) {
  TSectionItemDatei file;
  file.SetFileName(fileName);
  if (!file.OpenForWriting()) return false;
  edited_->SaveToSectionItemFile(file);
  return file.Close();
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::LoadClick() {
  // Works on a copy of the name, so a cancelled choice leaves the remembered one. After a choice
  // both names change, and the next save suggests the file just loaded.
  std::string name = OpenFileName;
  if (!ChooseFile || !ChooseFile(true, name)) return;
  OpenFileName = SaveFileName = name;
  LoadListFile(name);
}

void TFrame_KEL_D3D_Renderer_ReservedResourcesManager::SaveClick() {
  // The same in the other direction: the next load starts from the file chosen here.
  std::string name = SaveFileName;
  if (!ChooseFile || !ChooseFile(false, name)) return;
  SaveFileName = OpenFileName = name;
  SaveListFile(name);
}

// Each of these pairs gives the startup manager the same unit name for start and end, so a name
// must be changed in both places.
void InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog() {
  StartupManager_InitUnit("MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog");
}
void FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog() {
  StartupManager_FinalizeUnit("MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog");
}
void InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor() {
  StartupManager_InitUnit("MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor");
}
void FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor() {
  StartupManager_FinalizeUnit("MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor");
}
