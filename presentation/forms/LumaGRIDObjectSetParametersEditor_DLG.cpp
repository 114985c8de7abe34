/*
 * Runs the tabbed dialog that edits a set-parameters command and carries the edit over to other
 * commands. LoadFromCommand copies the command's status into the form's Status, the working copy,
 * and fills the lists, which are empty until then. Handlers write Status through OnUserChange or,
 * for the texture combos, ReadStage; UpdateControls then redraws the widgets from it, with
 * showing_ raised so that the redraw is not taken for input. The used modifier and light lists and
 * the two light flags stay in their widgets instead. ApplyToCommand works on one command per call
 * and copies the groups that their "selected" boxes let through.
 */
#include "presentation/forms/LumaGRIDObjectSetParametersEditor_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "ui/KEL_Components.h"

using TForm = TForm_LumaGRIDObjectSetParametersCommandEditor;

namespace {

// Bounds the relative addresses on both sides: the address spins run from -kMaxOffset to
// kMaxOffset, and the available lists hold 2 * kMaxOffset + 1 rows with offset 0 in row
// kMaxOffset.
constexpr int kMaxOffset = LumaGRIDMaxAddress;
// Left open on purpose: FillLists appends the device's maximum and the closing bracket, because
// the number is known only once the caps have been read.
constexpr const char* kAnisotropyHint =
    "Anisotropy level for texture-filter (if is selected above),\r\n[1 = disabled, maximum supported by current device = ";
// The position is the page's identity. The constructor and BuildDrawingPages pick pages by number
// (5 is the image, 7 is blending), so a name moved or inserted here needs the same change there,
// and the count must match the constructor's array of 11.
const char* const kPageNames[] = {"Connections",  "Drawing",  "Rotation order", "Depth",  "Alpha", "Image-texture",
                                  "Mask-texture(s)", "Blending", "Modifiers",     "Lights", "Fog"};

// Handed to StartCommandEditorUnit and EndCommandEditorUnit by the two unit functions at the end;
// the accessor returns null as long as it is empty.
std::unique_ptr<TLumaGRIDObjectSetParametersCommandEditor> gSetParametersEditor;

// The length is passed along because a string_view need not end with a zero byte.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// A list's texts, "!" in place of the first blank where the device lacks the row.
template <size_t N>
QStringList MarkedNames(std::string_view (*name)(int32_t), const TKEL_D3DParameter (&rows)[N]) {
  // Item i is row i of the option table, so a list's current row can be stored as the field's
  // value without a lookup. That is why an unsupported row is marked and not left out: dropping
  // row 1 would turn the old row 2 into value 1.
  QStringList items;
  for (size_t i = 0; i < N; ++i) {
    QString text = Q(name(int32_t(i)));
    // The empty test guards text[0], which has no character to replace when the index has no name.
    if (!rows[i].Supported && !text.isEmpty()) text[0] = '!';
    items << text;
  }
  return items;
}
// Wraps the two-argument name lookup into the one-argument form that MarkedNames takes as a
// function pointer; MipName and AddressName do the same for their tables.
std::string_view FilterName(int32_t i) {
  // Static storage, because the returned view points into these strings and must outlive the call.
  // They are built once, at the first call.
  static const std::string names[] = {SetParametersOptionName(TSetParametersNames::Filter, 0),
                                      SetParametersOptionName(TSetParametersNames::Filter, 1),
                                      SetParametersOptionName(TSetParametersNames::Filter, 2)};
  // An index outside 0..2 gives an empty view, so FilterName(3) turns into an empty item text and
  // does not read past the array.
  return i >= 0 && i < 3 ? std::string_view(names[i]) : std::string_view();
}
std::string_view MipName(int32_t i) {
  static const std::string names[] = {SetParametersOptionName(TSetParametersNames::Mip, 0),
                                      SetParametersOptionName(TSetParametersNames::Mip, 1),
                                      SetParametersOptionName(TSetParametersNames::Mip, 2)};
  return i >= 0 && i < 3 ? std::string_view(names[i]) : std::string_view();
}
std::string_view AddressName(int32_t i) {
  static const std::string names[] = {
      SetParametersOptionName(TSetParametersNames::Addressing, 0), SetParametersOptionName(TSetParametersNames::Addressing, 1),
      SetParametersOptionName(TSetParametersNames::Addressing, 2), SetParametersOptionName(TSetParametersNames::Addressing, 3),
      SetParametersOptionName(TSetParametersNames::Addressing, 4)};
  // Five addressing modes here, against three entries in the two tables above; the bound has to
  // follow the array if a mode is added.
  return i >= 0 && i < 5 ? std::string_view(names[i]) : std::string_view();
}
// Texts without a support mark, for tables that have no device-dependent rows here. Item i stands
// for value i, as in MarkedNames.
QStringList Names(TSetParametersNames table, int count) {
  QStringList items;
  for (int i = 0; i < count; ++i) items << Q(SetParametersOptionName(table, i));
  return items;
}
QStringList ArgNames() {
  QStringList items;
  for (int i = 0; i < kTexArgRows; ++i) items << Q(TextureArgOptionName(i));
  return items;
}

// A refill changes the current index, so signals are held back while it runs. Afterwards the combo
// stands on item 0, whatever the field holds, until ShowIndex sets it again.
void SetItems(QComboBox* combo, const QStringList& items) {
  const QSignalBlocker block(combo);
  combo->clear();
  combo->addItems(items);
}
// Here the block matters for the fields: currentRowChanged is bound to them, and a refill raising
// it could store a row nobody chose. The list is left without a current row until ShowRow runs.
void SetItems(QListWidget* list, const QStringList& items) {
  const QSignalBlocker block(list);
  list->clear();
  list->addItems(items);
}

// As with the other small factories here, the Qt parent owns the widget, so the form keeps plain
// pointers and deletes nothing itself. The object name is set for lookup by name.
QComboBox* Combo(QWidget* parent, const QString& name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return combo;
}
QListWidget* List(QWidget* parent, const char* name) {
  auto* list = new QListWidget(parent);
  list->setObjectName(name);
  return list;
}
QPushButton* Button(QWidget* parent, const QString& name, const char* caption, const char* hint = nullptr) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(name);
  if (hint) button->setToolTip(hint);
  return button;
}
QCheckBox* Check(QWidget* parent, const QString& name, const char* caption, const char* hint = nullptr) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  if (hint) box->setToolTip(hint);
  return box;
}
// An empty name leaves the object name unset, which suits captions that nothing refers to later.
QLabel* Label(QWidget* parent, const char* name = "", const char* text = "") {
  auto* label = new QLabel(text, parent);
  if (*name) label->setObjectName(name);
  return label;
}
QCheckBox* Box(QWidget* parent, const QString& name, const char* caption, const char* hint) {
  return Check(parent, name, caption, hint);
}

// Showing a value must not look like choosing one: without the blocker, setCurrentRow would raise
// currentRowChanged and run the handler that writes the field.
void ShowRow(QListWidget* list, int row) {
  const QSignalBlocker block(list);
  list->setCurrentRow(row);
}
// The hint repeats the chosen text, so it has to be set after the index; read earlier, currentText
// would still be the previous choice.
void ShowIndex(QComboBox* combo, int index) {
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
  combo->setToolTip(combo->currentText());
}
void ShowCheck(QCheckBox* box, bool on) {
  const QSignalBlocker block(box);
  box->setChecked(on);
}

// The used lists keep their addresses as item texts and nowhere else. ApplyToCommand hands these
// texts to LumaGRIDUsedListOffsets to get the offsets back, so the wording made by
// LumaGRIDDeviceItemText and what that function reads must stay in step.
std::vector<std::string> ItemTexts(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
  return texts;
}

}  // namespace

// Binds a control to a working field: the user's change writes it, UpdateControls shows it.
struct TSetParametersBinder {
  // The handlers copy this pointer (f = f) and do not capture the binder, because binders are
  // often temporaries, as in TSetParametersBinder{this}.Spin(...), and are gone when the signal
  // arrives.
  TForm* f;
  // The first half carries the user's choice into the field, the second adds a closure to shows_
  // that UpdateControls runs to bring the field back into the widget. A binding with only one half
  // would leave the two out of step.
  void List(QListWidget* list, std::function<int32_t()> get, std::function<void(int32_t)> set) const {
    QObject::connect(list, &QListWidget::currentRowChanged, f, [f = f, set](int row) {
      // Row -1 means that nothing is current and is no value to store, so the field keeps what it
      // had.
      if (row >= 0) f->OnUserChange([&] { set(row); });
    });
    // get runs at each redraw and not here, so the list follows the Status of that moment.
    f->shows_.push_back([list, get] { ShowRow(list, get()); });
  }
  void Check(QCheckBox* box, std::function<bool()> get, std::function<void(bool)> set) const {
    // clicked comes from the user's action and not from setChecked, so a redraw does not start
    // this handler.
    QObject::connect(box, &QCheckBox::clicked, f, [f = f, set](bool on) { f->OnUserChange([&] { set(on); }); });
    f->shows_.push_back([box, get] { ShowCheck(box, get()); });
  }
  // A spin's whole number; an empty or partial text keeps the field.
  void Spin(QSpinBox* spin, std::function<void(int32_t)> set) const {
    QObject::connect(spin, &QSpinBox::textChanged, f, [f = f, spin, set] {
      int32_t v = 0;
      if (SpinTextValue(spin, v)) f->OnUserChange([&] { set(v); });
    });
  }
  // The button's id is the stored value, which FillLists arranges by numbering the buttons from 0.
  void Radio(QButtonGroup* group, std::function<int32_t()> get, std::function<void(int32_t)> set) const {
    QObject::connect(group, &QButtonGroup::idClicked, f, [f = f, set](int id) { f->OnUserChange([&] { set(id); }); });
    // The button is looked up by id at each redraw, so the binding survives FillLists replacing
    // the buttons. A value without a button changes nothing and the previous choice stays checked.
    f->shows_.push_back([group, get] {
      const QSignalBlocker block(group);
      if (QAbstractButton* b = group->button(get())) b->setChecked(true);
    });
  }
};

// Expands to two arguments, a getter and a setter, for the binder's List and Radio. The setter
// casts to the field's own type, so enum and narrow integer fields go through the same int32_t
// path. It captures this and is therefore usable only inside the form's methods.
#define FIELD(expr)                                                                   \
  [this]() { return int32_t(expr); }, [this](int32_t v) {                             \
    expr = std::remove_reference_t<decltype(expr)>(v);                                \
  }
// The counterpart of FIELD for Check: a stored value other than 0 reads as checked, and a change
// stores exactly 1 or 0. A field holding 2 shows as checked and becomes 1 once the box is cleared
// and checked again.
#define FLAG(expr) [this]() { return (expr) != 0; }, [this](bool on) { expr = on ? 1 : 0; }

// ---------------------------------------------------------------------------------------
// Editor object

TLumaGRIDObjectSetParametersCommandEditor* LumaGRIDObjectSetParametersCommandEditor() {
  // Lends the pointer; ownership stays with the unit's unique_ptr, so it must not be deleted or
  // kept beyond the unit's finalization.
  return gSetParametersEditor.get();
}

TCommandEditorFormClass TLumaGRIDObjectSetParametersCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm>;
}

// Fills a dialog from the command it was opened for. Without a dialog of this form, or with a
// command of another class, only the base class's part is done.
void TLumaGRIDObjectSetParametersCommandEditor::LoadFromCommand() {
  TCustomSubTrackCommandEditor::LoadFromCommand();
  auto* dialog = EditorDialogAs<TForm>(*this);
  auto* command = dialog ? dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(dialog->Command) : nullptr;
  if (!command) return;
  // Has to come before FillLists, which reads the two light flags from Status, and just as
  // MaskStage below, which it uses to preselect the mask number.
  dialog->Status = command->Status();
  // The remembered stage counts from 0, MaskStage from 1, because index 0 of the stage arrays is
  // the image. Remembered 0 gives mask 1 and 1 gives mask 2; a stray 5 becomes 6 and is clamped to
  // 2.
  dialog->MaskStage = std::clamp(RememberedMaskStage + 1, 1, 2);
  std::vector<int32_t> modifiers, lights;
  const TKEL_SetParametersStatus& st = command->Status();
  // The stored count is clamped before it is used as an index: -1 gives no items, and a count
  // above MaxUsedModifiers stops at the last slot.
  for (int32_t i = 0; i < std::clamp<int32_t>(st.UsedModifiers.Count, 0, MaxUsedModifiers); ++i)
    modifiers.push_back(st.UsedModifiers.Items[size_t(i)].RelativeAddress);
  for (int32_t i = 0; i < std::clamp<int32_t>(st.Lights.Count, 0, MaxUsedLights); ++i)
    lights.push_back(st.Lights.Items[size_t(i)].RelativeAddress);
  dialog->FillLists(command->Address(), modifiers, lights);
  QTabWidget* inner = dialog->PageControl_SetParametersStatus;
  // Brings back the page that was open at the last apply. The clamp keeps the index within the
  // tabs, 0 to 10 for the 11 pages.
  inner->setCurrentIndex(std::clamp(RememberedInnerPage, 0, inner->count() - 1));
}

// Transfers the dialog into one command, which may be the edited one or another. The base part
// runs for any command; the rest needs a set-parameters command and returns early for other
// classes.
void TLumaGRIDObjectSetParametersCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomSubTrackCommandEditor::ApplyToCommand(customCommand);
  auto* dialog = EditorDialogAs<TForm>(*this);
  auto* command = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(customCommand);
  if (!dialog || !command) return;
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectSetParametersCommand::ClassDescriptor();
  // The steps below go from w, the dialog's working state, to c, the target's own status. Since c
  // is a reference, an assignment changes the command at once.
  const TKEL_SetParametersStatus& w = dialog->Status;
  TKEL_SetParametersStatus& c = command->Status();
  // The used lists need to know whether the target is the very command the dialog was opened for;
  // the other steps leave that distinction to the AppliesToCommand call in applies.
  const bool isEdited = command == dialog->Command;
  auto applies = [&](QCheckBox* box) { return AppliesToCommand(command, box->isChecked(), cls); };
  // Assigns on a difference alone, so that the changed mark stands for a real change. Writing
  // DepthFunc 3 over 3 does nothing, and an apply without any difference asks for no device
  // refresh at the end.
  auto write = [&](auto& field, auto value) {
    if (field == value) return;
    MarkChanged(true);
    field = value;
  };
  auto scope = [&](QCheckBox* absolute, QCheckBox* relative) {
    // An offset counts from the command that holds it, so the same number means different devices
    // in different commands. The address helpers therefore get the target's address and the
    // dialog's, besides the two box states.
    return TLumaGRIDAddressScope{command->Address(), dialog->Address, applies(absolute), applies(relative)};
  };
  // The address helpers write their fields themselves and report whether they did. This turns the
  // report into the changed mark and passes it on, so the rendertarget step can make its
  // aspect-ratio fit depend on it.
  auto address = [&](bool changed) {
    if (changed) MarkChanged(true);
    return changed;
  };
  // 1.
  if (applies(dialog->CheckBox_Selected_Depth)) {
    // The depth fields share one box and travel as a group, so a target cannot end up with the new
    // function but the old z-buffer options.
    write(c.DepthTestEnabled, w.DepthTestEnabled);
    write(c.DepthFunc, w.DepthFunc);
    write(c.ZBufferReadOnly, w.ZBufferReadOnly);
    write(c.ZBufferClearBefore, w.ZBufferClearBefore);
    write(c.ZBufferClearValue, w.ZBufferClearValue);
  }
  // 2. - 4. The image stage, then the mask stage shown; the other mask stage stays.
  auto stage = [&](const TForm::TStageControls& k, size_t s) {
    // Each group of a stage has its own box, so another command can take over the filter, for
    // example, and keep its own addressing and operation.
    if (applies(k.SelectedFilter)) {
      write(c.TexFilterMIN[s], w.TexFilterMIN[s]);
      write(c.TexFilterMAG[s], w.TexFilterMAG[s]);
      write(c.MaxAnisotropy[s], w.MaxAnisotropy[s]);
      write(c.TexFilterMIP[s], w.TexFilterMIP[s]);
    }
    if (applies(k.SelectedAddressing)) {
      write(c.TexAddressU[s], w.TexAddressU[s]);
      write(c.TexAddressV[s], w.TexAddressV[s]);
    }
    if (applies(k.SelectedOperation)) {
      write(c.TexColorOp[s], w.TexColorOp[s]);
      write(c.TexColorArg1[s], w.TexColorArg1[s]);
      write(c.TexColorArg2[s], w.TexColorArg2[s]);
      write(c.TexAlphaOp[s], w.TexAlphaOp[s]);
      write(c.TexAlphaArg1[s], w.TexAlphaArg1[s]);
      write(c.TexAlphaArg2[s], w.TexAlphaArg2[s]);
    }
    if (applies(k.SelectedAutoTexCoordGen)) write(c.TexCoordOp[s], w.TexCoordOp[s]);
    // The coordinate device is an address and goes by its relative and absolute boxes. Those two
    // are not tied by MakeExclusivePair as the other address pairs are, so both can be checked;
    // this step uses the relative-first helper where the other addresses use the absolute-first
    // one.
    address(ApplyAddressRelativeFirst(c.UsedMaskCoords[s], w.UsedMaskCoords[s],
                                      scope(k.SelectedCoordinatesAbsolute, k.SelectedCoordinatesRelative)));
  };
  stage(dialog->Image, 0);
  // The inverse of the + 1 in LoadFromCommand: mask 2 is remembered as 1 and comes back as 2.
  RememberedMaskStage = dialog->MaskStage - 1;
  stage(dialog->Mask, size_t(dialog->MaskStage));
  // 5.
  if (applies(dialog->CheckBox_Selected_Blending)) {
    write(c.BlendModeEnabled, w.BlendModeEnabled);
    write(c.BlendSourceFunc, w.BlendSourceFunc);
    write(c.BlendDestFunc, w.BlendDestFunc);
  }
  // The automatic switch belongs to the same group as the manual one, because it decides whether
  // the manual one can be used at all (see the Alpha page).
  if (applies(dialog->CheckBox_Selected_AlphaTesting)) {
    write(c.AutoAlphaTestEnabled, w.AutoAlphaTestEnabled);
    write(c.AlphaTestEnabled, w.AlphaTestEnabled);
    write(c.AlphaFunc, w.AlphaFunc);
  }
  // 6.
  address(ApplyAddressAbsoluteFirst(c.ConnectedToObject, w.ConnectedToObject,
                                    scope(dialog->CheckBox_Selected_ConnectedToTrack_Absolute,
                                          dialog->CheckBox_Selected_ConnectedToTrack_Relative)));
  // Like the object connection just above, decided by its own pair of boxes, so the object and the
  // scene can be spread to other commands independently.
  address(ApplyAddressAbsoluteFirst(c.ConnectedToScene, w.ConnectedToScene,
                                    scope(dialog->CheckBox_Selected_ConnectedToScene_Absolute,
                                          dialog->CheckBox_Selected_ConnectedToScene_Relative)));
  // 7.
  if (address(ApplyRendertargetAddress(c.Rendertarget_RelativeDevice, c.Rendertarget_TextureLevel,
                                       w.Rendertarget_RelativeDevice, w.Rendertarget_TextureLevel,
                                       scope(dialog->CheckBox_Selected_Rendertarget_Object_Absolute,
                                             dialog->CheckBox_Selected_Rendertarget_Object_Relative))) &&
      dialog->CheckBox_Rendertarget_FitBaseAspectRatio->isChecked() && command->FitAspectRatioToRendertarget())
    MarkChanged(true);
  // 8.
  if (applies(dialog->CheckBox_Selected_RotationOrder)) write(c.RotationOrder, w.RotationOrder);
  // 9. A relative step reaches every selected set-parameters command, whatever its boxes.
  address(dialog->DrawOrderStep.Apply(c.DrawOrder, w.DrawOrder, applies(dialog->CheckBox_Selected_DrawOrder_Absolute)));
  // 10.
  if (applies(dialog->CheckBox_Selected_DrawMethod)) write(c.DrawMethod, w.DrawMethod);
  if (applies(dialog->CheckBox_Selected_DrawingFillMode)) write(c.DrawFillMethod, w.DrawFillMethod);
  // 11. - 12.
  auto usedList = [&](const TForm::TUsedListControls& k, int32_t& count, std::span<TKEL_DeviceReference> items) {
    // With neither box letting the command through, its list stays as it is, however much the
    // dialog's list was edited.
    if (!applies(k.Absolute) && !applies(k.Relative)) return;
    // The offsets are read back from the item texts, with the capacity passed along. Both scope
    // flags are true because the gate above has already been passed and the box states go in as
    // separate arguments.
    address(ApplyUsedList(count, items, LumaGRIDUsedListOffsets(ItemTexts(k.Used), k.Capacity), k.Absolute->isChecked(),
                          k.Relative->isChecked(), isEdited,
                          TLumaGRIDAddressScope{command->Address(), dialog->Address, true, true}));
  };
  // The count goes in by reference and the items as a span over the command's own array, so the
  // helper rewrites the two together and in place.
  usedList(dialog->Modifiers, c.UsedModifiers.Count, c.UsedModifiers.Items);
  usedList(dialog->Lights, c.Lights.Count, c.Lights.Items);
  // 13.
  if (applies(dialog->CheckBox_Selected_CalcNormalVectorsType))
    write(c.Lights.InvertNormalVectors, uint8_t(dialog->CheckBox_CalcNormalVectorType->isChecked()));
  // Both light flags are read from their check boxes and not from Status, since no handler writes
  // them there; Status still has the values from loading.
  if (applies(dialog->CheckBox_Selected_FlatLights))
    write(c.Lights.FlatLights, uint8_t(dialog->CheckBox_FlatLights->isChecked()));
  // 14.
  address(ApplyAddressAbsoluteFirst(c.UsedFogDevice, w.UsedFogDevice,
                                    scope(dialog->CheckBox_Selected_Fog_Absolute, dialog->CheckBox_Selected_Fog_Relative)));
  // 15. The flags are the device's own atomics: the frame takes them at its next evaluation.
  if (ValueChanged())
    if (TLumaGRIDManager* manager = EngineLumaGRIDManager())
      if (TLumaGRID_ObjectDevice* device = manager->GetObjectDevice(command->Address())) {
        // Reached only when a change was marked. Without a manager, or a device at the command's
        // address, the command keeps the new values and there is nothing to refresh.
        device->SetParametersRefresh = true;
        device->GeometryRefresh = true;
      }
  // 16.
  RememberedInnerPage = dialog->PageControl_SetParametersStatus->currentIndex();
}

// ---------------------------------------------------------------------------------------
// Dialog

TForm::TForm_LumaGRIDObjectSetParametersCommandEditor(QWidget* parent) : TForm_CustomSubTrackCommandEditor(parent) {
  // Builds the widgets without any values: the option lists, radio buttons and used lists are
  // filled later by FillLists.
  setObjectName("Form_LumaGRIDObjectSetParametersCommandEditor");
  setWindowTitle("Edit Set-parameters command");
  ShowParametersPage();
  auto* outer = new QVBoxLayout(TabSheet_SubtrackCommandParameters);
  PageControl_SetParametersStatus = new QTabWidget(TabSheet_SubtrackCommandParameters);
  PageControl_SetParametersStatus->setObjectName("PageControl_SetParametersStatus");
  outer->addWidget(PageControl_SetParametersStatus);
  // The pages are created and added to the tab widget before any content, because
  // BuildDrawingPages fetches its pages back from the tab widget by index.
  std::array<QWidget*, 11> pages{};
  for (size_t i = 0; i < pages.size(); ++i) {
    pages[i] = new QWidget(PageControl_SetParametersStatus);
    PageControl_SetParametersStatus->addTab(pages[i], kPageNames[i]);
  }
  BuildConnectionsPage(pages[0]);
  BuildDrawingPages();
  // The control sets are returned by value and stored here. UpdateControls follows the pointers in
  // Image and Mask, so it must not run before both assignments are done.
  Image = BuildStagePage(pages[5], false);
  Mask = BuildStagePage(pages[6], true);
  Modifiers = BuildUsedListPage(pages[8], false);
  Lights = BuildUsedListPage(pages[9], true);
  BuildFogPage(pages[10]);
}

// The gate for user input. A signal raised while the widgets are being set (showing_) or loaded
// (Loading) is dropped; otherwise a redraw would write back into Status and start another redraw.
// The callback runs before this returns, so callers may capture their locals by reference.
void TForm::OnUserChange(const std::function<void()>& set) {
  if (showing_ || Loading) return;
  set();
  // Redraws everything, not just the changed control, since one field can affect others: the
  // automatic alpha test, for example, disables the manual check box.
  UpdateControls(nullptr);
}

// Lays out three address groups, for object, scene and rendertarget. They share a pattern: the
// spin writes an offset into Status, a show closure brings back the offset and an info text, and a
// relative/absolute pair says how other commands take it over.
void TForm::BuildConnectionsPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  const char* relativeHint = "Set relative address for all selected commands";
  const char* absoluteHint = "Set absolute destination address for all selected commands";

  GroupBox_TrackConnection = MakeGroup(page, "GroupBox_TrackConnection", "Object-coordinates connection");
  auto* object = new QGridLayout(GroupBox_TrackConnection);
  CheckBox_ConnectToObject_Used = Check(GroupBox_TrackConnection, "CheckBox_ConnectToObject_Used", "",
                                        "Check, if you want to connect this object to another one...");
  SpinEdit_ConnectToObject = MakeSpin(GroupBox_TrackConnection, "SpinEdit_ConnectToObject", -kMaxOffset, kMaxOffset);
  Label_ConnectToObjectInfo = Label(GroupBox_TrackConnection, "Label_ConnectToObjectInfo");
  Button_ConnectToTrackDefaultValues = Button(GroupBox_TrackConnection, "Button_ConnectToTrackDefaultValues", "Default");
  CheckBox_Selected_ConnectedToTrack_Relative =
      Box(GroupBox_TrackConnection, "CheckBox_Selected_ConnectedToTrack_Relative", "relative", relativeHint);
  CheckBox_Selected_ConnectedToTrack_Absolute =
      Box(GroupBox_TrackConnection, "CheckBox_Selected_ConnectedToTrack_Absolute", "absolute", absoluteHint);
  object->addWidget(CheckBox_ConnectToObject_Used, 0, 0);
  object->addWidget(Label(GroupBox_TrackConnection, "", "Relative address:"), 0, 1);
  object->addWidget(SpinEdit_ConnectToObject, 0, 2);
  object->addWidget(Label_ConnectToObjectInfo, 0, 3);
  object->addWidget(Button_ConnectToTrackDefaultValues, 0, 4);
  object->addWidget(CheckBox_Selected_ConnectedToTrack_Relative, 1, 3);
  object->addWidget(CheckBox_Selected_ConnectedToTrack_Absolute, 1, 4);
  // Relative and absolute are two ways to hand over the same address and give different results on
  // another command, so at most one of the two may be chosen.
  MakeExclusivePair(CheckBox_Selected_ConnectedToTrack_Relative, CheckBox_Selected_ConnectedToTrack_Absolute);
  layout->addWidget(GroupBox_TrackConnection);
  connect(CheckBox_ConnectToObject_Used, &QCheckBox::clicked, this, [this](bool on) {
    // Unconnected is stored as the special value LumaGRIDNotConnected and not as a separate flag.
    // Checking the box takes the spin's number, which is 0 while unconnected, so the connection
    // starts at offset 0 and the user adjusts it from there.
    OnUserChange([&] { Status.ConnectedToObject = on ? SpinEdit_ConnectToObject->value() : LumaGRIDNotConnected; });
  });
  TSetParametersBinder{this}.Spin(SpinEdit_ConnectToObject, [this](int32_t v) { Status.ConnectedToObject = v; });
  // The default may itself be the unconnected value; the redraw then clears the check box and
  // disables the spin without extra code here.
  connect(Button_ConnectToTrackDefaultValues, &QPushButton::clicked, this,
          [this] { OnUserChange([&] { Status.ConnectedToObject = DefaultSetParametersStatus().ConnectedToObject; }); });
  // While unconnected, the spin shows 0 in place of the special value. showing_ keeps that 0 from
  // coming back through the Spin binding, where it would overwrite LumaGRIDNotConnected and
  // connect the object to offset 0.
  shows_.push_back([this] {
    const bool connected = Status.ConnectedToObject != LumaGRIDNotConnected;
    ShowCheck(CheckBox_ConnectToObject_Used, connected);
    SpinEdit_ConnectToObject->setEnabled(connected);
    ShowSpinValue(SpinEdit_ConnectToObject, connected ? Status.ConnectedToObject : 0);
    Label_ConnectToObjectInfo->setText(Q(LumaGRIDObjectConnectionInfo(Address, Status.ConnectedToObject)));
  });

  GroupBox_SceneConnection = MakeGroup(page, "GroupBox_SceneConnection", "Object is part of scene");
  auto* scene = new QGridLayout(GroupBox_SceneConnection);
  // The scene has no check box and no unconnected state: whatever number the spin holds is the
  // address.
  SpinEdit_ConnectToScene = MakeSpin(GroupBox_SceneConnection, "SpinEdit_ConnectToScene", -kMaxOffset, kMaxOffset);
  Label_ConnectToSceneInfo = Label(GroupBox_SceneConnection, "Label_ConnectToSceneInfo");
  Button_Default_ConnectToScene = Button(GroupBox_SceneConnection, "Button_Default_ConnectToScene", "Default");
  CheckBox_Selected_ConnectedToScene_Relative =
      Box(GroupBox_SceneConnection, "CheckBox_Selected_ConnectedToScene_Relative", "relative", relativeHint);
  CheckBox_Selected_ConnectedToScene_Absolute =
      Box(GroupBox_SceneConnection, "CheckBox_Selected_ConnectedToScene_Absolute", "absolute", absoluteHint);
  scene->addWidget(Label(GroupBox_SceneConnection, "", "Relative address:"), 0, 0);
  scene->addWidget(SpinEdit_ConnectToScene, 0, 1);
  scene->addWidget(Label_ConnectToSceneInfo, 0, 2);
  scene->addWidget(Button_Default_ConnectToScene, 0, 3);
  scene->addWidget(CheckBox_Selected_ConnectedToScene_Relative, 1, 2);
  scene->addWidget(CheckBox_Selected_ConnectedToScene_Absolute, 1, 3);
  MakeExclusivePair(CheckBox_Selected_ConnectedToScene_Relative, CheckBox_Selected_ConnectedToScene_Absolute);
  layout->addWidget(GroupBox_SceneConnection);
  TSetParametersBinder{this}.Spin(SpinEdit_ConnectToScene, [this](int32_t v) { Status.ConnectedToScene = v; });
  connect(Button_Default_ConnectToScene, &QPushButton::clicked, this,
          [this] { OnUserChange([&] { Status.ConnectedToScene = DefaultSetParametersStatus().ConnectedToScene; }); });
  shows_.push_back([this] {
    ShowSpinValue(SpinEdit_ConnectToScene, Status.ConnectedToScene);
    Label_ConnectToSceneInfo->setText(Q(LumaGRIDSceneConnectionInfo(Address, Status.ConnectedToScene)));
  });

  QGroupBox* target = MakeGroup(page, "GroupBox_Rendertarget", "Rendertarget object");
  auto* grid = new QGridLayout(target);
  SpinEdit_Rendertarget_Object = MakeSpin(target, "SpinEdit_Rendertarget_Object", -kMaxOffset, kMaxOffset);
  SpinEdit_Rendertarget_Object->setToolTip("Relative address of device to render to (0 = Screen)");
  // Selects the texture of the target object to draw into. It belongs to the address above it:
  // both are applied in one step and reset by one button.
  SpinEdit_Rendertarget_TexLevel = MakeSpin(target, "SpinEdit_Rendertarget_TexLevel", 0, 2);
  SpinEdit_Rendertarget_TexLevel->setToolTip(
      "0 = Image, 1 = mask1 (This level must be set to rendertarget in the referenced object)");
  Label_ConnectToRendertargetInfo = Label(target, "Label_ConnectToRendertargetInfo");
  Button_Default_RendertargetObject = Button(target, "Button_Default_RendertargetObject", "Default");
  CheckBox_Selected_Rendertarget_Object_Relative =
      Box(target, "CheckBox_Selected_Rendertarget_Object_Relative", "relative", relativeHint);
  CheckBox_Selected_Rendertarget_Object_Absolute =
      Box(target, "CheckBox_Selected_Rendertarget_Object_Absolute", "absolute", absoluteHint);
  // Not part of Status. ApplyToCommand reads it directly and fits the ratio only if that apply has
  // changed the target's rendertarget address or level, so checking it alone alters nothing.
  CheckBox_Rendertarget_FitBaseAspectRatio =
      Check(target, "CheckBox_Rendertarget_FitBaseAspectRatio", "Fit base aspect ratio to rendertarget",
            "Try to fit own load-object commands base aspect ratio to referenced rendertarget (if there is one...)");
  grid->addWidget(Label(target, "", "Relative address:"), 0, 0);
  grid->addWidget(SpinEdit_Rendertarget_Object, 0, 1);
  grid->addWidget(Label_ConnectToRendertargetInfo, 0, 2);
  grid->addWidget(Button_Default_RendertargetObject, 0, 3);
  grid->addWidget(Label(target, "", "Texture level:"), 1, 0);
  grid->addWidget(SpinEdit_Rendertarget_TexLevel, 1, 1);
  grid->addWidget(CheckBox_Selected_Rendertarget_Object_Relative, 1, 2);
  grid->addWidget(CheckBox_Selected_Rendertarget_Object_Absolute, 1, 3);
  grid->addWidget(CheckBox_Rendertarget_FitBaseAspectRatio, 2, 0, 1, 4);
  MakeExclusivePair(CheckBox_Selected_Rendertarget_Object_Relative, CheckBox_Selected_Rendertarget_Object_Absolute);
  layout->addWidget(target);
  layout->addStretch(1);
  TSetParametersBinder{this}.Spin(SpinEdit_Rendertarget_Object, [this](int32_t v) { Status.Rendertarget_RelativeDevice = v; });
  TSetParametersBinder{this}.Spin(SpinEdit_Rendertarget_TexLevel, [this](int32_t v) { Status.Rendertarget_TextureLevel = v; });
  connect(Button_Default_RendertargetObject, &QPushButton::clicked, this, [this] {
    // Both fields are reset inside one change, so there is one redraw and the info label never
    // sees a new address with the old level.
    OnUserChange([&] {
      Status.Rendertarget_RelativeDevice = DefaultSetParametersStatus().Rendertarget_RelativeDevice;
      Status.Rendertarget_TextureLevel = DefaultSetParametersStatus().Rendertarget_TextureLevel;
    });
  });
  shows_.push_back([this] {
    ShowSpinValue(SpinEdit_Rendertarget_Object, Status.Rendertarget_RelativeDevice);
    ShowSpinValue(SpinEdit_Rendertarget_TexLevel, Status.Rendertarget_TextureLevel);
    Label_ConnectToRendertargetInfo->setText(Q(LumaGRIDRendertargetInfo(Address, Status.Rendertarget_RelativeDevice)));
  });
}

// Builds the pages numbered 1, 2, 3, 4 and 7: drawing, rotation order, depth, alpha and blending.
// Their fields are single values and not per texture stage, so most can use the binder directly.
void TForm::BuildDrawingPages() {
  const TSetParametersBinder bind{this};
  // The button handlers below capture this reference and run long after the function has returned.
  // DefaultSetParametersStatus must therefore refer to an object that outlives the dialog; a copy
  // returned by value would end with this function.
  const TKEL_SetParametersStatus& def = DefaultSetParametersStatus();
  QTabWidget* pages = PageControl_SetParametersStatus;

  // Drawing
  QWidget* drawing = pages->widget(1);
  auto* layout = new QVBoxLayout(drawing);
  QGroupBox* order = MakeGroup(drawing, "GroupBox_DrawOrder", "Draw order   (Tracks with lower value are drawn first)");
  auto* orderRow = new QHBoxLayout(order);
  SpinEdit_DrawOrder = MakeSpin(order, "SpinEdit_DrawOrder", -1000000, 1000000);
  Button_DrawOrderDefaultValue = Button(order, "Button_DrawOrderDefaultValue", "0");
  CheckBox_Selected_DrawOrder_Absolute =
      Box(order, "CheckBox_Selected_DrawOrder_Absolute", "absolute", "Set this draw order for all selected commands");
  CheckBox_Selected_DrawOrder_Relative = Box(order, "CheckBox_Selected_DrawOrder_Relative", "relative",
                                             "Change draw order relative for all selected commands");
  // For the draw order, absolute sets the same number everywhere and relative shifts each command
  // by the user's step, so the two cannot be combined.
  MakeExclusivePair(CheckBox_Selected_DrawOrder_Absolute, CheckBox_Selected_DrawOrder_Relative);
  orderRow->addWidget(SpinEdit_DrawOrder, 1);
  orderRow->addWidget(Button_DrawOrderDefaultValue);
  orderRow->addWidget(CheckBox_Selected_DrawOrder_Absolute);
  orderRow->addWidget(CheckBox_Selected_DrawOrder_Relative);
  layout->addWidget(order);
  connect(SpinEdit_DrawOrder, &QSpinBox::textChanged, this, [this] {
    int32_t v = 0;
    // An empty or partial text keeps the value: the spin's reading would be its minimum.
    if (!SpinTextValue(SpinEdit_DrawOrder, v)) return;
    OnUserChange([&] {
      // Must run before the assignment below, because it needs the old value next to the new one.
      // Going from 10 to 13, it receives 13 and 10; after the assignment both would be 13 and the
      // step would be lost.
      DrawOrderStep.SpinChanged(SpinEdit_DrawOrder->cleanText().toStdString(), v, Status.DrawOrder,
                                CheckBox_Selected_DrawOrder_Relative->isChecked());
      Status.DrawOrder = v;
    });
  });
  connect(Button_DrawOrderDefaultValue, &QPushButton::clicked, this,
          [this] { OnUserChange([&] { Status.DrawOrder = DefaultSetParametersStatus().DrawOrder; }); });
  // Redrawing the spin raises no step: its handler passes through OnUserChange, which drops
  // changes made while showing_ is set.
  shows_.push_back([this] { ShowSpinValue(SpinEdit_DrawOrder, Status.DrawOrder); });

  // Creates a group with nothing but its "all selected" box. The button group and the box are
  // passed by reference to pointer so that the form's members get filled; the radio buttons follow
  // in FillLists, which inserts them above the box.
  auto radio = [&](const char* name, const char* caption, QButtonGroup*& buttons, QCheckBox*& box, const char* boxName) {
    QGroupBox* group = MakeGroup(drawing, name, caption);
    auto* column = new QVBoxLayout(group);
    buttons = new QButtonGroup(group);
    box = MakeAllSelectedBox(group, boxName);
    column->addWidget(box);
    layout->addWidget(group);
    return group;
  };
  RadioGroup_DrawingMethod = radio("RadioGroup_DrawingMethod", "Drawing method", DrawingMethodButtons,
                                   CheckBox_Selected_DrawMethod, "CheckBox_Selected_DrawMethod");
  RadioGroup_DrawingFillMode = radio("RadioGroup_DrawingFillMode", "Fillmode", DrawingFillModeButtons,
                                     CheckBox_Selected_DrawingFillMode, "CheckBox_Selected_DrawingFillMode");
  layout->addStretch(1);
  // Bound while the group is still empty; this works because ids and buttons are looked up when a
  // click or a redraw happens.
  bind.Radio(DrawingMethodButtons, FIELD(Status.DrawMethod));
  bind.Radio(DrawingFillModeButtons, FIELD(Status.DrawFillMethod));

  // Rotation order
  QWidget* rotation = pages->widget(2);
  auto* rotationLayout = new QGridLayout(rotation);
  ListBox_RotationOrder = List(rotation, "ListBox_RotationOrder");
  Button_RotationOrderDefaultValues = Button(rotation, "Button_RotationOrderDefaultValues", "Default");
  CheckBox_Selected_RotationOrder = MakeAllSelectedBox(rotation, "CheckBox_Selected_RotationOrder");
  rotationLayout->addWidget(Label(rotation, "", "Rotation order"), 0, 0);
  rotationLayout->addWidget(ListBox_RotationOrder, 1, 0, 3, 1);
  rotationLayout->addWidget(Button_RotationOrderDefaultValues, 1, 1);
  rotationLayout->addWidget(CheckBox_Selected_RotationOrder, 2, 1);
  // The row is the stored rotation order, so the six names given by FillLists must stay in the
  // order of the values.
  bind.List(ListBox_RotationOrder, FIELD(Status.RotationOrder));
  connect(Button_RotationOrderDefaultValues, &QPushButton::clicked, this,
          [this, &def] { OnUserChange([&] { Status.RotationOrder = def.RotationOrder; }); });

  // Depth
  QWidget* depth = pages->widget(3);
  auto* depthLayout = new QGridLayout(depth);
  CheckBox_DepthTesting = Check(depth, "CheckBox_DepthTesting", "Depth-testing enabled");
  ListBox_DepthFunction = List(depth, "ListBox_DepthFunction");
  QGroupBox* zbuffer = MakeGroup(depth, "GroupBox_ZBuffer", "Z-buffer options");
  auto* zLayout = new QGridLayout(zbuffer);
  CheckBox_ZBufferReadOnly = Check(zbuffer, "CheckBox_ZBufferReadOnly", "Don\u00b4t modify z-buffer");
  CheckBox_ZBufferClearBefore = Check(zbuffer, "CheckBox_ZBufferClearBefore", "Clear z-buffer before drawing");
  MouseUpDownEdit_ZBufferClearValue = MakeValueEdit(zbuffer, "MouseUpDownEdit_ZBufferClearValue");
  zLayout->addWidget(CheckBox_ZBufferReadOnly, 0, 0, 1, 2);
  zLayout->addWidget(CheckBox_ZBufferClearBefore, 1, 0, 1, 2);
  zLayout->addWidget(Label(zbuffer, "", "clear value (0..1)"), 2, 0);
  zLayout->addWidget(MouseUpDownEdit_ZBufferClearValue, 2, 1);
  Button_DepthTestingDefaultValues = Button(depth, "Button_DepthTestingDefaultValues", "Default");
  CheckBox_Selected_Depth = MakeAllSelectedBox(depth, "CheckBox_Selected_Depth");
  depthLayout->addWidget(CheckBox_DepthTesting, 0, 0);
  depthLayout->addWidget(Label(depth, "", "Depth function"), 1, 0);
  depthLayout->addWidget(ListBox_DepthFunction, 2, 0, 3, 1);
  depthLayout->addWidget(zbuffer, 2, 1);
  depthLayout->addWidget(Button_DepthTestingDefaultValues, 3, 1);
  depthLayout->addWidget(CheckBox_Selected_Depth, 4, 1);
  bind.Check(CheckBox_DepthTesting, FLAG(Status.DepthTestEnabled));
  bind.List(ListBox_DepthFunction, FIELD(Status.DepthFunc));
  bind.Check(CheckBox_ZBufferReadOnly, FLAG(Status.ZBufferReadOnly));
  bind.Check(CheckBox_ZBufferClearBefore, FLAG(Status.ZBufferClearBefore));
  // Text that is not a number keeps the last clear value, so a half-typed entry does no harm to
  // Status.
  MouseUpDownEdit_ZBufferClearValue->OnChange = [this](TMouseUpDownEdit* edit) {
    float v = 0;
    if (ReadEditNumber(edit->text(), v)) OnUserChange([&] { Status.ZBufferClearValue = v; });
  };
  shows_.push_back([this] {
    // While the edit has the focus its text is left alone. Each valid keystroke leads to a redraw,
    // which would otherwise replace the text by its formatted version under the user's cursor.
    if (!MouseUpDownEdit_ZBufferClearValue->hasFocus())
      MouseUpDownEdit_ZBufferClearValue->SetText(FormatFixed7(Status.ZBufferClearValue));
  });
  connect(Button_DepthTestingDefaultValues, &QPushButton::clicked, this, [this, &def] {
    // Resets the same five fields that the depth step of ApplyToCommand copies; a new depth field
    // has to be added in both places.
    OnUserChange([&] {
      Status.DepthTestEnabled = def.DepthTestEnabled;
      Status.DepthFunc = def.DepthFunc;
      Status.ZBufferReadOnly = def.ZBufferReadOnly;
      Status.ZBufferClearBefore = def.ZBufferClearBefore;
      Status.ZBufferClearValue = def.ZBufferClearValue;
    });
  });

  // Alpha
  QWidget* alpha = pages->widget(4);
  auto* alphaLayout = new QGridLayout(alpha);
  CheckBox_AlphaTesting = Check(alpha, "CheckBox_AlphaTesting", "Alpha-testing enabled");
  CheckBox_AutoAlphaTesting = Check(alpha, "CheckBox_AutoAlphaTesting", "Automatic Alpha testing",
                                    "Enable Alpha-testing, if (ALPHA-channel <> 0), disable it if (ALPHA = 0)");
  ListBox_AlphaFunction = List(alpha, "ListBox_AlphaFunction");
  Button_AlphaTestingDefaultValues = Button(alpha, "Button_AlphaTestingDefaultValues", "Default");
  CheckBox_Selected_AlphaTesting = MakeAllSelectedBox(alpha, "CheckBox_Selected_AlphaTesting");
  alphaLayout->addWidget(CheckBox_AutoAlphaTesting, 0, 0);
  alphaLayout->addWidget(CheckBox_AlphaTesting, 1, 0);
  alphaLayout->addWidget(Label(alpha, "", "Alpha function"), 2, 0);
  alphaLayout->addWidget(ListBox_AlphaFunction, 3, 0, 2, 1);
  alphaLayout->addWidget(Button_AlphaTestingDefaultValues, 3, 1);
  alphaLayout->addWidget(CheckBox_Selected_AlphaTesting, 4, 1);
  bind.Check(CheckBox_AlphaTesting, FLAG(Status.AlphaTestEnabled));
  bind.Check(CheckBox_AutoAlphaTesting, FLAG(Status.AutoAlphaTestEnabled));
  bind.List(ListBox_AlphaFunction, FIELD(Status.AlphaFunc));
  // The manual switch cannot be used while the automatic one is on. Its value in Status is kept
  // and can be edited again once the automatic test is switched off.
  shows_.push_back([this] { CheckBox_AlphaTesting->setEnabled(Status.AutoAlphaTestEnabled == 0); });
  connect(Button_AlphaTestingDefaultValues, &QPushButton::clicked, this, [this, &def] {
    OnUserChange([&] {
      Status.AlphaTestEnabled = def.AlphaTestEnabled;
      Status.AlphaFunc = def.AlphaFunc;
      Status.AutoAlphaTestEnabled = def.AutoAlphaTestEnabled;
    });
  });

  // Blending
  QWidget* blending = pages->widget(7);
  auto* blendLayout = new QGridLayout(blending);
  CheckBox_Blending = Check(blending, "CheckBox_Blending", "Blending enabled", "Enable / Disable blend-mode");
  ListBox_BlendFuncSource = List(blending, "ListBox_BlendFuncSource");
  ListBox_BlendFuncDest = List(blending, "ListBox_BlendFuncDest");
  Button_BlendingDefaultValues = Button(blending, "Button_BlendingDefaultValues", "Default");
  CheckBox_Selected_Blending = MakeAllSelectedBox(blending, "CheckBox_Selected_Blending");
  blendLayout->addWidget(CheckBox_Blending, 0, 0, 1, 2);
  blendLayout->addWidget(Label(blending, "", "Source"), 1, 0);
  blendLayout->addWidget(Label(blending, "", "Destination"), 1, 1);
  blendLayout->addWidget(ListBox_BlendFuncSource, 2, 0);
  blendLayout->addWidget(ListBox_BlendFuncDest, 2, 1);
  blendLayout->addWidget(Button_BlendingDefaultValues, 3, 0);
  blendLayout->addWidget(CheckBox_Selected_Blending, 3, 1);
  // The switch and the two functions are bound separately, so turning blending off leaves the
  // chosen functions in place for the next time it is turned on.
  bind.Check(CheckBox_Blending, FLAG(Status.BlendModeEnabled));
  bind.List(ListBox_BlendFuncSource, FIELD(Status.BlendSourceFunc));
  bind.List(ListBox_BlendFuncDest, FIELD(Status.BlendDestFunc));
  connect(Button_BlendingDefaultValues, &QPushButton::clicked, this, [this, &def] {
    OnUserChange([&] {
      Status.BlendModeEnabled = def.BlendModeEnabled;
      Status.BlendSourceFunc = def.BlendSourceFunc;
      Status.BlendDestFunc = def.BlendDestFunc;
    });
  });
}

// Builds the image page or the mask page from one layout and returns the controls. The image page
// stands for stage 0; the mask page serves stages 1 and 2 in turn, with the number box choosing
// which one is shown.
TForm::TStageControls TForm::BuildStagePage(QWidget* page, bool mask) {
  TStageControls k;
  // Goes into the object names and keeps them apart between the two pages, as in
  // ComboBox_ImageFilterMIN and ComboBox_MaskFilterMIN.
  const QString p = mask ? "Mask" : "Image";
  auto* layout = new QGridLayout(page);
  // The mask page has the number box in front, so its groups start at row 1 where those of the
  // image start at row 0. The positions below are counted from here for that reason.
  int row = 0;
  if (mask) {
    ComboBox_MaskNumber = Combo(page, "ComboBox_MaskNumber");
    layout->addWidget(ComboBox_MaskNumber, row++, 0);
    // activated comes from the user alone, so preselecting the mask number in FillLists does not
    // start a stage change.
    connect(ComboBox_MaskNumber, &QComboBox::activated, this, [this] { ComboBox_MaskNumberChange(); });
  }
  QGroupBox* filter = MakeGroup(page, mask ? "GroupBox_MaskFilter" : "GroupBox_ImageFilter", "Texture-filter",
                                mask ? "Filter-method used if one pixel of the mask is smaller than one pixel of the "
                                       "screen (minification)"
                                     : nullptr);
  auto* f = new QGridLayout(filter);
  k.FilterMIN = Combo(filter, "ComboBox_" + p + "FilterMIN");
  k.FilterMAG = Combo(filter, "ComboBox_" + p + "FilterMAG");
  k.FilterMIP = Combo(filter, "ComboBox_" + p + "FilterMIP");
  // A first range of 1 to 32. FillLists sets a new one for the mask spin from the device's caps;
  // the image spin keeps this one.
  k.MaxAnisotropy = MakeSpin(filter, ("SpinEdit_" + p + "MaxAnisotropy").toLatin1().constData(), 1, 32);
  k.SelectedFilter = MakeAllSelectedBox(filter, ("CheckBox_Selected_" + p + "TexFilter").toLatin1().constData());
  k.FilterDefault = Button(filter, "Button_" + p + "TextureFilterDefaultValues", "Default");
  f->addWidget(Label(filter, "", "MIN"), 0, 0);
  f->addWidget(k.FilterMIN, 0, 1);
  f->addWidget(Label(filter, "", "MAG"), 1, 0);
  f->addWidget(k.FilterMAG, 1, 1);
  f->addWidget(Label(filter, "", "MIP"), 2, 0);
  f->addWidget(k.FilterMIP, 2, 1);
  f->addWidget(k.MaxAnisotropy, 3, 1);
  f->addWidget(k.FilterDefault, 4, 0);
  f->addWidget(k.SelectedFilter, 4, 1);
  layout->addWidget(filter, row, 0, 2, 1);

  QGroupBox* addressing = MakeGroup(page, mask ? "GroupBox_MaskAddressing" : "GroupBox_ImageAddressing",
                                    "Texture-addressing", "Texture-addressing-mode");
  auto* a = new QGridLayout(addressing);
  k.AddressU = Combo(addressing, "ComboBox_" + p + "TextureAddressingU");
  k.AddressV = Combo(addressing, "ComboBox_" + p + "TextureAddressingV");
  k.SelectedAddressing = MakeAllSelectedBox(addressing, ("CheckBox_Selected_" + p + "TexAddressing").toLatin1().constData());
  k.AddressingDefault = Button(addressing, mask ? "Button_MaskTextureAddressingDefaultValues" : "Button1", "Default");
  a->addWidget(Label(addressing, "", "U (X)"), 0, 0);
  a->addWidget(k.AddressU, 0, 1);
  a->addWidget(Label(addressing, "", "V (Y)"), 1, 0);
  a->addWidget(k.AddressV, 1, 1);
  a->addWidget(k.AddressingDefault, 2, 0);
  a->addWidget(k.SelectedAddressing, 2, 1);
  layout->addWidget(addressing, row, 1);

  QGroupBox* coordinates = MakeGroup(page, mask ? "GroupBox_MaskCoordinates" : "GroupBox_ImageCoordinates",
                                     "Auto. texture-coordinate-generation",
                                     "Enable automatic calculation of texture-coordinates");
  auto* c = new QGridLayout(coordinates);
  k.AutoTexCoordGen = Combo(coordinates, "ComboBox_" + p + "_AutoTexCoordGen");
  k.SelectedAutoTexCoordGen =
      MakeAllSelectedBox(coordinates, ("CheckBox_Selected_" + p + "_AutoTexCoordGen").toLatin1().constData());
  c->addWidget(k.AutoTexCoordGen, 0, 0);
  c->addWidget(k.SelectedAutoTexCoordGen, 0, 1);
  layout->addWidget(coordinates, row + 1, 1);

  QGroupBox* operation = MakeGroup(page, mask ? "GroupBox_MaskOperation" : "GroupBox_ImageOperation", "Texture-operation");
  auto* o = new QGridLayout(operation);
  const char* captions[] = {"color op.", "color arg. 1", "color arg. 2", "alpha op.", "alpha arg. 1", "alpha arg. 2"};
  const char* names[] = {"ColorOp", "ColorArg1", "ColorArg2", "AlphaOp", "AlphaArg1", "AlphaArg2"};
  // Pointers to the members of k, so that the loop can fill them. The three arrays run in parallel
  // and must keep the same order, or a caption would stand beside the wrong combo.
  QComboBox** combos[] = {&k.ColorOp, &k.ColorArg1, &k.ColorArg2, &k.AlphaOp, &k.AlphaArg1, &k.AlphaArg2};
  for (int i = 0; i < 6; ++i) {
    *combos[i] = Combo(operation, "ComboBox_" + p + names[i]);
    // Color goes to the left half and alpha to the right. For i = 4, the row is 4 % 3 = 1 and the
    // label column (4 / 3) * 2 = 2, with the combo in column 3, beside the color argument of the
    // same row.
    o->addWidget(Label(operation, "", captions[i]), i % 3, (i / 3) * 2);
    o->addWidget(*combos[i], i % 3, (i / 3) * 2 + 1);
  }
  k.SelectedOperation = MakeAllSelectedBox(operation, ("CheckBox_Selected_" + p + "TexOperation").toLatin1().constData());
  k.OperationDefault = Button(operation, "Button_" + p + "TextureOperationDefaultValues", "Default");
  o->addWidget(k.OperationDefault, 3, 0);
  o->addWidget(k.SelectedOperation, 3, 1);
  layout->addWidget(operation, row + 2, 0, 1, 2);

  QGroupBox* device = MakeGroup(page, mask ? "GroupBox_MaskCoordinateDevice" : "GroupBox_ImageCoordinateDevice",
                                "Coordinate device");
  auto* d = new QGridLayout(device);
  k.CoordinateDevice = Check(device, mask ? "CheckBox_MaskCoordinateDevice" : "CheckBox_ImageCoordinateDevice",
                             mask ? "Coordinates" : "Stage 0 coordinates", "Check, if you want to animate this mask");
  k.CoordinateDeviceToUse =
      MakeSpin(device, ("SpinEdit_" + p + "CoordinateDeviceToUse").toLatin1().constData(), -kMaxOffset, kMaxOffset);
  k.CoordinateDeviceToUse->setToolTip("Select the relative address of the device to use the mask-coordinates from");
  k.CoordinateDeviceInfo = Label(device, "");
  k.CoordinateDeviceInfo->setObjectName("Label_" + p + "CoordinateDeviceInfo");
  k.SelectedCoordinatesRelative = Box(device, "CheckBox_Selected_" + p + "CoordinateDeviceToUse_Relative", "relative",
                                      "Set relative coordinate addresses for all selected commands");
  k.SelectedCoordinatesAbsolute = Box(device, "CheckBox_Selected_" + p + "CoordinateDeviceToUse_Absolute", "absolute",
                                      "Set absolute coordinate devices for all selected commands");
  d->addWidget(k.CoordinateDevice, 0, 0);
  d->addWidget(k.CoordinateDeviceToUse, 0, 1);
  d->addWidget(k.CoordinateDeviceInfo, 0, 2);
  d->addWidget(k.SelectedCoordinatesRelative, 1, 1);
  d->addWidget(k.SelectedCoordinatesAbsolute, 1, 2);
  layout->addWidget(device, row + 3, 0, 1, 2);
  layout->setRowStretch(row + 4, 1);

  // The stage shown: the image's 0, the mask page's MaskStage.
  auto stageOf = [this, mask] { return mask ? MaskStage : 0; };
  // One handler serves these combos: UpdateImageSection reads whole stages back, so it need not
  // know which field belongs to the sender.
  for (QComboBox* combo : {k.FilterMIN, k.FilterMAG, k.FilterMIP, k.AddressU, k.AddressV, k.ColorOp, k.ColorArg1,
                           k.ColorArg2, k.AlphaOp, k.AlphaArg1, k.AlphaArg2, k.AutoTexCoordGen})
    connect(combo, &QComboBox::activated, this, [this, combo] { UpdateImageSection(combo); });
  // The handlers get copies of the widget pointers and not k, which is a local that is returned
  // and gone when they run.
  QSpinBox* spin = k.CoordinateDeviceToUse;
  QCheckBox* used = k.CoordinateDevice;
  connect(spin, &QSpinBox::textChanged, this, [this, spin, used, stageOf] {
    int32_t v = 0;
    if (used->isChecked() && SpinTextValue(spin, v)) OnUserChange([&] { Status.UsedMaskCoords[size_t(stageOf())] = v; });
  });
  connect(used, &QCheckBox::clicked, this, [this, spin, stageOf](bool on) {
    // Stores the spin's number or the unconnected value, as the object connection does, but in the
    // slot of the stage shown: with mask 2 on display that is UsedMaskCoords[2].
    OnUserChange([&] { Status.UsedMaskCoords[size_t(stageOf())] = on ? spin->value() : LumaGRIDNotConnected; });
  });
  TSetParametersBinder{this}.Spin(k.MaxAnisotropy,
                                  [this, stageOf](int32_t v) { Status.MaxAnisotropy[size_t(stageOf())] = v; });
  // The second argument picks the group in StageDefaults: 0 for filter, 1 for addressing, 2 for
  // operation. The two places must agree.
  connect(k.FilterDefault, &QPushButton::clicked, this, [this, stageOf] { StageDefaults(stageOf(), 0); });
  connect(k.AddressingDefault, &QPushButton::clicked, this, [this, stageOf] { StageDefaults(stageOf(), 1); });
  connect(k.OperationDefault, &QPushButton::clicked, this, [this, stageOf] { StageDefaults(stageOf(), 2); });
  return k;
}

// Resets one group of one stage in Status and lets the redraw update the widgets. Coordinate
// generation and the coordinate device belong to none of the groups and keep their values.
void TForm::StageDefaults(int s, int group) {
  const TKEL_SetParametersStatus& def = DefaultSetParametersStatus();
  const size_t i = size_t(s);
  OnUserChange([&] {
    switch (group) {
      case 0:  // the MIP filter is not reset
        Status.TexFilterMIN[i] = def.TexFilterMIN[i];
        Status.TexFilterMAG[i] = def.TexFilterMAG[i];
        Status.MaxAnisotropy[i] = def.MaxAnisotropy[i];
        break;
      case 1:
        Status.TexAddressU[i] = def.TexAddressU[i];
        Status.TexAddressV[i] = def.TexAddressV[i];
        break;
      // Group 2 ends up here, and so would any other number, so a new group needs its own case
      // above this one.
      default:
        Status.TexColorOp[i] = def.TexColorOp[i];
        Status.TexColorArg1[i] = def.TexColorArg1[i];
        Status.TexColorArg2[i] = def.TexColorArg2[i];
        Status.TexAlphaOp[i] = def.TexAlphaOp[i];
        Status.TexAlphaArg1[i] = def.TexAlphaArg1[i];
        Status.TexAlphaArg2[i] = def.TexAlphaArg2[i];
        break;
    }
  });
}

// Builds the modifier page or the light page: a list of available addresses, the used list and the
// buttons between them. The used list itself is the working state; its changes go neither through
// OnUserChange nor into Status, and ApplyToCommand reads the items.
TForm::TUsedListControls TForm::BuildUsedListPage(QWidget* page, bool lights) {
  TUsedListControls k;
  k.Capacity = lights ? MaxUsedLights : MaxUsedModifiers;
  // Decides in MoveSelected whether the selection follows the moved item: yes for modifiers, no
  // for lights.
  k.UpDownMovesSelection = !lights;
  const QString p = lights ? "Lights" : "Modifiers";
  auto* layout = new QGridLayout(page);
  k.Available = List(page, lights ? "ListBox_AvailableLights" : "ListBox_AvailableModifiers");
  k.Used = List(page, lights ? "ListBox_UsedLights" : "ListBox_UsedModifiers");
  k.UseSelected = Button(page, "BitBtn_" + p + "_UseSelected", "--->",
                         lights ? nullptr : "Add selected available-modifier to modifier-list");
  k.UnUseSelected = Button(page, "BitBtn_" + p + "_UnUseSelected", "<---",
                           lights ? nullptr : "Remove selected used-modifier from Used-modifier list");
  k.Up = Button(page, lights ? "BitBtn_Lights_Selected_Up" : "BitBtn_Modifiers_SelectedUp", "UP",
                "Move selected item to another position in list");
  k.Down = Button(page, lights ? "BitBtn_Lights_Selected_Down" : "BitBtn_Modifiers_SelectedDown", "DOWN",
                  "Move selected item to another position in list");
  k.Absolute = Box(page, "CheckBox_Selected_" + p + "_Absolute", "absolute",
                   lights ? "Set absolute light addresses for all selected commands"
                          : "Set absolute modifier addresses for all selected commands");
  k.Relative = Box(page, "CheckBox_Selected_" + p + "_Relative", "relative",
                   lights ? "Set relative light indexes for all selected commands"
                          : "Set relative modifier indexes for all selected commands");
  MakeExclusivePair(k.Absolute, k.Relative);
  k.Info = Label(page, lights ? "Label_UsedLightsInfo" : "Label_UsedModifiersInfo");
  k.Info->setText(lights ? "Used Lights (Max. " + QString::number(MaxUsedLights) + " items):"
                         : "Used modifiers (Max. " + QString::number(MaxUsedModifiers) + " items):");
  layout->addWidget(Label(page, "", lights ? "Available lights:" : "Available modifiers:"), 0, 0);
  layout->addWidget(k.Info, 0, 2);
  layout->addWidget(k.Available, 1, 0, 4, 1);
  layout->addWidget(k.UseSelected, 1, 1);
  layout->addWidget(k.UnUseSelected, 2, 1);
  layout->addWidget(k.Up, 3, 1);
  layout->addWidget(k.Down, 4, 1);
  layout->addWidget(k.Used, 1, 2, 4, 1);
  layout->addWidget(k.Absolute, 5, 1);
  layout->addWidget(k.Relative, 5, 2);
  // The handlers need a set that lives as long as the form, so they point at the member and not at
  // the local k. This relies on the constructor storing the result in that same member: Lights for
  // true, Modifiers for false.
  TUsedListControls* self = lights ? &Lights : &Modifiers;
  connect(k.UseSelected, &QPushButton::clicked, this, [this, self] { UseSelected(*self); });
  connect(k.Available, &QListWidget::itemDoubleClicked, this, [this, self] { UseSelected(*self); });
  connect(k.UnUseSelected, &QPushButton::clicked, this, [this, self] { UnUseSelected(*self); });
  connect(k.Used, &QListWidget::itemDoubleClicked, this, [this, self] { UnUseSelected(*self); });
  connect(k.Up, &QPushButton::clicked, this, [this, self] { MoveSelected(*self, -1); });
  connect(k.Down, &QPushButton::clicked, this, [this, self] { MoveSelected(*self, 1); });
  // These boxes have no binding. FillLists sets them from Status when the dialog loads, and from
  // then on they hold the values themselves until the apply.
  if (lights) {
    const char* hint = "If unchecked, the front gets illuminated, otherwise the back.";
    CheckBox_FlatLights = Check(page, "CheckBox_FlatLights", "Object is flat", hint);
    CheckBox_Selected_FlatLights = MakeAllSelectedBox(page, "CheckBox_Selected_FlatLights");
    CheckBox_CalcNormalVectorType = Check(page, "CheckBox_CalcNormalVectorType", "Light backside of the object", hint);
    CheckBox_Selected_CalcNormalVectorsType = MakeAllSelectedBox(page, "CheckBox_Selected_CalcNormalVectorsType");
    layout->addWidget(CheckBox_FlatLights, 6, 0);
    layout->addWidget(CheckBox_Selected_FlatLights, 6, 1);
    layout->addWidget(CheckBox_CalcNormalVectorType, 7, 0);
    layout->addWidget(CheckBox_Selected_CalcNormalVectorsType, 7, 1);
  }
  return k;
}

// Works as the object connection does: the box switches between the unconnected value and an
// offset, and the spin changes the offset.
void TForm::BuildFogPage(QWidget* page) {
  auto* layout = new QVBoxLayout(page);
  QGroupBox* group = MakeGroup(page, "GroupBox_FogDevice", "Select fog-device to use");
  auto* grid = new QGridLayout(group);
  CheckBox_FogDevice_Used = Check(group, "CheckBox_FogDevice_Used", "", "Check, if you want to use fog...");
  SpinEdit_UsedFogDevice = MakeSpin(group, "SpinEdit_UsedFogDevice", -kMaxOffset, kMaxOffset);
  SpinEdit_UsedFogDevice->setToolTip("Select a relative address for fog-device to use");
  Label_FogDeviceInfo = Label(group, "Label_FogDeviceInfo");
  CheckBox_Selected_Fog_Absolute =
      Box(group, "CheckBox_Selected_Fog_Absolute", "absolute", "Set absolute address to all selected commands");
  CheckBox_Selected_Fog_Relative =
      Box(group, "CheckBox_Selected_Fog_Relative", "relative", "Set relative index to all selected commands");
  MakeExclusivePair(CheckBox_Selected_Fog_Absolute, CheckBox_Selected_Fog_Relative);
  grid->addWidget(CheckBox_FogDevice_Used, 0, 0);
  grid->addWidget(SpinEdit_UsedFogDevice, 0, 1);
  grid->addWidget(Label_FogDeviceInfo, 0, 2);
  grid->addWidget(CheckBox_Selected_Fog_Relative, 1, 1);
  grid->addWidget(CheckBox_Selected_Fog_Absolute, 1, 2);
  layout->addWidget(group);
  layout->addStretch(1);
  connect(CheckBox_FogDevice_Used, &QCheckBox::clicked, this, [this](bool on) {
    OnUserChange([&] { Status.UsedFogDevice = on ? SpinEdit_UsedFogDevice->value() : LumaGRIDNotConnected; });
  });
  TSetParametersBinder{this}.Spin(SpinEdit_UsedFogDevice, [this](int32_t v) { Status.UsedFogDevice = v; });
  // While no fog is used, the spin is disabled and shows 0 in place of LumaGRIDNotConnected; the
  // info text still gets the real value.
  shows_.push_back([this] {
    const bool used = Status.UsedFogDevice != LumaGRIDNotConnected;
    ShowCheck(CheckBox_FogDevice_Used, used);
    SpinEdit_UsedFogDevice->setEnabled(used);
    ShowSpinValue(SpinEdit_UsedFogDevice, used ? Status.UsedFogDevice : 0);
    Label_FogDeviceInfo->setText(Q(LumaGRIDFogDeviceInfo(Address, Status.UsedFogDevice)));
  });
}

// Gives the empty widgets their choices, for a command at the given address. Status and MaskStage
// must be set beforehand, because the mask number and the light flags are shown from them here.
void TForm::FillLists(int32_t address, const std::vector<int32_t>& modifiers, const std::vector<int32_t>& lights) {
  // Stands ahead of the list filling because MarkedNames reads the Supported flags of the option
  // tables; the caps returned are used further down for the anisotropy and mask texts.
  const TKEL_DeviceParameterCaps caps = MarkLumaGRIDOptionRows();
  const QStringList drawMethods = Names(TSetParametersNames::DrawMethod, 2);
  const QStringList fillModes = Names(TSetParametersNames::FillMethod, 3);
  // Replaces the buttons of a group, so a second call does not add them twice. Deleting inside the
  // loop is possible because buttons() returns a separate list, which does not shrink as buttons
  // leave the group.
  auto radios = [](QGroupBox* group, QButtonGroup* buttons, const QStringList& items) {
    for (QAbstractButton* b : buttons->buttons()) delete b;
    // The cast relies on the radio helper in BuildDrawingPages having given the group a
    // QVBoxLayout; another layout type there would break it.
    auto* column = static_cast<QVBoxLayout*>(group->layout());
    for (int i = 0; i < items.size(); ++i) {
      auto* button = new QRadioButton(items[i], group);
      buttons->addButton(button, i);
      // Inserting at i puts the buttons in value order above the "all selected" box, which was
      // added first and moves down one place with each insertion.
      column->insertWidget(i, button);
    }
  };
  radios(RadioGroup_DrawingMethod, DrawingMethodButtons, drawMethods);
  radios(RadioGroup_DrawingFillMode, DrawingFillModeButtons, fillModes);
  SetItems(ListBox_RotationOrder, Names(TSetParametersNames::RotationOrder, 6));
  // Depth and alpha use the same function names but separate support tables, so a row can be
  // marked in one list and not in the other.
  SetItems(ListBox_DepthFunction, MarkedNames(DepthFuncOptionName, DepthFuncParameters));
  SetItems(ListBox_AlphaFunction, MarkedNames(DepthFuncOptionName, AlphaFuncParameters));
  SetItems(ListBox_BlendFuncSource, MarkedNames(BlendSourceOptionName, BlendSourceParameters));
  SetItems(ListBox_BlendFuncDest, MarkedNames(BlendDestOptionName, BlendDestParameters));
  for (TStageControls* k : {&Image, &Mask}) {
    // MIN and MAG likewise share their names and differ in the table that says what the device
    // supports.
    SetItems(k->FilterMIN, MarkedNames(FilterName, TexFilterMinParameters));
    SetItems(k->FilterMAG, MarkedNames(FilterName, TexFilterMagParameters));
    SetItems(k->FilterMIP, MarkedNames(MipName, TexFilterMipParameters));
    SetItems(k->AddressU, MarkedNames(AddressName, TexAddressParameters));
    SetItems(k->AddressV, MarkedNames(AddressName, TexAddressParameters));
    for (QComboBox* op : {k->ColorOp, k->AlphaOp}) SetItems(op, MarkedNames(TextureOpOptionName, TexOpParameters));
    for (QComboBox* arg : {k->ColorArg1, k->ColorArg2, k->AlphaArg1, k->AlphaArg2}) SetItems(arg, ArgNames());
    SetItems(k->AutoTexCoordGen, Names(TSetParametersNames::TexCoord, kTexCoordOpRows));
  }
  GroupBox_TrackConnection->setToolTip(
      "Enter the address of the object, you want to connect this object to.\r\nThe objects coordinates will be "
      "relative the connected objects coordinates.");
  GroupBox_SceneConnection->setToolTip(
      "Select the scene you want to assign this object to.\r\n(This assigns another camera...)");
  const QString anisotropyHint = QString(kAnisotropyHint) + QString::number(caps.MaxAnisotropy) + "]";
  Image.MaxAnisotropy->setToolTip(anisotropyHint);
  Mask.MaxAnisotropy->setToolTip(anisotropyHint);
  // The upper limit is the device's maximum but at least 16: caps of 8 or 15 give 16, and caps of
  // 32 give 32.
  Mask.MaxAnisotropy->setRange(1, caps.MaxAnisotropy > 15 ? caps.MaxAnisotropy : 16);
  QStringList stages;
  // Masks beyond the device's number of textures are marked but can still be chosen. With a
  // maximum of 1 the entries read "Mask 1" and "! Mask 2".
  for (int n = 1; n <= 2; ++n) stages << (n > caps.MaxSimultaneousTextures ? "! Mask " : "Mask ") + QString::number(n);
  SetItems(ComboBox_MaskNumber, stages);
  // Needed after the refill, which leaves the box on its first entry; MaskStage 2 is entry 1.
  ShowIndex(ComboBox_MaskNumber, MaskStage - 1);
  for (TUsedListControls* k : {&Modifiers, &Lights}) {
    QStringList available;
    // Offset r lands in row r + kMaxOffset, so the row tells the offset. The call below uses this
    // to select row kMaxOffset, the entry for offset 0.
    for (int32_t r = -kMaxOffset; r <= kMaxOffset; ++r) available << Q(LumaGRIDDeviceItemText(address, r));
    SetItems(k->Available, available);
    ShowRow(k->Available, kMaxOffset);
    QStringList used;
    // The offsets are turned into item texts in their stored order. The texts are the only copy
    // the dialog keeps, and the apply reads the list back from them.
    for (int32_t r : k == &Modifiers ? modifiers : lights) used << Q(LumaGRIDDeviceItemText(address, r));
    SetItems(k->Used, used);
  }
  ShowCheck(CheckBox_CalcNormalVectorType, Status.Lights.InvertNormalVectors != 0);
  ShowCheck(CheckBox_FlatLights, Status.Lights.FlatLights != 0);
}

// Copies a page's combos and its coordinate device into stage s of Status. The page must be
// showing that stage, or the values of one mask would land in the other. Anisotropy is left out,
// as its own Spin binding writes it and can ignore partial text.
void TForm::ReadStage(const TStageControls& k, int s) {
  const size_t i = size_t(s);
  Status.TexFilterMIN[i] = k.FilterMIN->currentIndex();
  Status.TexFilterMAG[i] = k.FilterMAG->currentIndex();
  Status.TexFilterMIP[i] = k.FilterMIP->currentIndex();
  Status.TexAddressU[i] = k.AddressU->currentIndex();
  Status.TexAddressV[i] = k.AddressV->currentIndex();
  Status.TexColorOp[i] = k.ColorOp->currentIndex();
  Status.TexColorArg1[i] = k.ColorArg1->currentIndex();
  Status.TexColorArg2[i] = k.ColorArg2->currentIndex();
  Status.TexAlphaOp[i] = k.AlphaOp->currentIndex();
  Status.TexAlphaArg1[i] = k.AlphaArg1->currentIndex();
  Status.TexAlphaArg2[i] = k.AlphaArg2->currentIndex();
  Status.TexCoordOp[i] = k.AutoTexCoordGen->currentIndex();
  Status.UsedMaskCoords[i] = k.CoordinateDevice->isChecked() ? k.CoordinateDeviceToUse->value() : LumaGRIDNotConnected;
}

// The reverse of ReadStage, plus the anisotropy. A new per-stage control has to be added to both,
// or a combo change would store a value that the page does not show.
void TForm::ShowStage(const TStageControls& k, int s) {
  const size_t i = size_t(s);
  ShowIndex(k.FilterMIN, Status.TexFilterMIN[i]);
  ShowIndex(k.FilterMAG, Status.TexFilterMAG[i]);
  ShowIndex(k.FilterMIP, Status.TexFilterMIP[i]);
  ShowIndex(k.AddressU, Status.TexAddressU[i]);
  ShowIndex(k.AddressV, Status.TexAddressV[i]);
  ShowIndex(k.ColorOp, Status.TexColorOp[i]);
  ShowIndex(k.ColorArg1, Status.TexColorArg1[i]);
  ShowIndex(k.ColorArg2, Status.TexColorArg2[i]);
  ShowIndex(k.AlphaOp, Status.TexAlphaOp[i]);
  ShowIndex(k.AlphaArg1, Status.TexAlphaArg1[i]);
  ShowIndex(k.AlphaArg2, Status.TexAlphaArg2[i]);
  ShowIndex(k.AutoTexCoordGen, Status.TexCoordOp[i]);
  // The image's anisotropy is always shown, the mask's unless it is being typed.
  ShowSpinValue(k.MaxAnisotropy, Status.MaxAnisotropy[i], &k == &Mask);
  // The comparison with &Mask above goes by address, so callers must pass the form's own Image and
  // Mask; a copy of Mask would be treated like the image.
  const bool used = Status.UsedMaskCoords[i] != LumaGRIDNotConnected;
  ShowCheck(k.CoordinateDevice, used);
  k.CoordinateDeviceToUse->setEnabled(used);
  ShowSpinValue(k.CoordinateDeviceToUse, used ? Status.UsedMaskCoords[i] : 0, false);
  k.CoordinateDeviceInfo->setText(Q(LumaGRIDCoordinateDeviceInfo(Address, Status.UsedMaskCoords[i])));
}

// Writes Status into the widgets. The shows_ closures cover the bound controls, and the two
// texture stages follow separately because the mask's index changes with MaskStage.
void TForm::UpdateControls(QObject* sender) {
  TForm_CustomSubTrackCommandEditor::UpdateControls(sender);
  // Raised for the whole redraw, so that signals from the widgets being set end in OnUserChange or
  // UpdateImageSection without effect. It is a plain flag and not a counter: a nested call would
  // lower it too early.
  showing_ = true;
  for (const auto& show : shows_) show();
  ShowStage(Image, 0);
  ShowStage(Mask, MaskStage);
  showing_ = false;
}

void TForm::AfterApply() {
  TForm_CustomSubTrackCommandEditor::AfterApply();
  // The step has been handed to the commands by now. Left standing, it would be added again at the
  // next apply: a step of 3 applied twice would move the draw order by 6.
  DrawOrderStep.Pending = 0;
}

// Handles a choice in a texture combo. It reads both pages back in full, which is harmless for the
// unchanged controls because they already show what Status holds.
void TForm::UpdateImageSection(QObject* sender) {
  if (showing_ || Loading) return;
  ReadStage(Image, 0);
  ReadStage(Mask, MaskStage);
  // Must follow both reads; a redraw before them would set the combos back to the old values and
  // lose the user's choice.
  UpdateControls(sender);
  if (auto* combo = qobject_cast<QComboBox*>(sender)) UpdateComboBoxHint(combo);
}

void TForm::UpdateComboBoxHint(QComboBox* comboBox) {
  if (comboBox) comboBox->setToolTip(comboBox->currentText());
}

// Switches the mask page to the other stage. Nothing has to be saved first, because edits to the
// old stage went into Status as they were made.
void TForm::ComboBox_MaskNumberChange() {
  // Turns the box's index into a stage: entry 0 is mask 1 and entry 1 is mask 2. With no entry
  // chosen, the index -1 gives 0 and is clamped to 1.
  const int stage = std::clamp(ComboBox_MaskNumber->currentIndex() + 1, 1, 2);
  if (stage != MaskStage) {
    // The boxes speak for the stage on display. If they stayed checked after going from mask 1 to
    // mask 2, the next apply would spread mask 2's settings, which the user did not tick. Choosing
    // the same mask again leaves them as they are.
    for (QCheckBox* box : {Mask.SelectedCoordinatesRelative, Mask.SelectedCoordinatesAbsolute, Mask.SelectedOperation,
                           Mask.SelectedAutoTexCoordGen, Mask.SelectedFilter, Mask.SelectedAddressing})
      box->setChecked(false);
  }
  MaskStage = stage;
  // Comes after the new MaskStage, since the redraw picks the stage from it. No field has changed,
  // so OnUserChange is not involved.
  UpdateControls(ComboBox_MaskNumber);
}

// Appends the chosen address to the used list. The same address can be added more than once, and
// the capacity is not tested here; it is passed on when ApplyToCommand reads the list.
void TForm::UseSelected(TUsedListControls& k) {
  const int row = k.Available->currentRow();
  if (row < 0) return;
  k.Used->addItem(k.Available->item(row)->text());
  // Moves on to the next address, so repeated clicks add a run of neighbours. On the last row the
  // selection stays and a further click adds the same address again.
  if (row + 1 < k.Available->count()) k.Available->setCurrentRow(row + 1);
}

void TForm::UnUseSelected(TUsedListControls& k) {
  const int row = k.Used->currentRow();
  if (row < 0) return;
  // takeItem removes the item from the list and hands over its ownership, so it has to be deleted
  // here.
  delete k.Used->takeItem(row);
  // The item that moved up into the gap becomes current. After removing row 2 of three there is
  // none, and the new last row, 1, is taken; an empty list is left without a selection.
  if (k.Used->count() > 0) k.Used->setCurrentRow(std::min(row, k.Used->count() - 1));
}

// Moves the chosen item by one place, up for -1 and down for 1. Without a selection, or at the end
// of the list, nothing happens.
void TForm::MoveSelected(TUsedListControls& k, int direction) {
  const int row = k.Used->currentRow();
  const int other = row + direction;
  if (row < 0 || other < 0 || other >= k.Used->count()) return;
  QListWidgetItem* item = k.Used->takeItem(row);
  // The target index is right in both directions although the list is one item shorter now. Moving
  // A down in A, B, C leaves B, C, and inserting at 1 gives B, A, C.
  k.Used->insertItem(other, item);
  // Moving row 2 up selects row 1 for modifiers, so further clicks carry the same item on. For
  // lights row 2 stays selected, which now holds the item that was passed.
  k.Used->setCurrentRow(k.UpDownMovesSelection ? other : row);
}

// Registers the editor for the set-parameters command class. The unit name and the class list must
// match those in the finalizer below.
void InitUnit_LumaGRIDObjectSetParametersEditor_DLG() {
  StartCommandEditorUnit("LumaGRIDObjectSetParametersEditor_DLG", gSetParametersEditor,
                         {&TLumaGRIDObjectSetParametersCommand::ClassDescriptor()});
}

// Undoes the registration with the same name, pointer and class list; pointers obtained from
// LumaGRIDObjectSetParametersCommandEditor must not be used afterwards.
void FinalizeUnit_LumaGRIDObjectSetParametersEditor_DLG() {
  EndCommandEditorUnit("LumaGRIDObjectSetParametersEditor_DLG", gSetParametersEditor,
                       {&TLumaGRIDObjectSetParametersCommand::ClassDescriptor()});
}
