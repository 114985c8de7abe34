/*
 * Runs the timeline track of one DMX device: header, popup menus, mouse presses and inserting
 * commands. The track stores no device pointer; Device() looks it up from Address at each use, and
 * name, enabled state, selection and value go through that lookup. A press is offered to the
 * commands near the mouse first; in the insert mode a miss creates a fade-value command per chosen
 * device, groups them and continues as a duration drag. The icon and both menus are built on first
 * use and live until the unit is finalized. InitUnit_DMX_SpurControl fills the sub-track table
 * that the class descriptor hands out.
 */
#include "devices/forms/DMX_SpurControl.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <algorithm>
#include <memory>

#include "devices/DMX_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "foundation/InputState.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/KEL_Components.h"

namespace {

struct TDMXPictures {
  QImage TrackIcon;
};
// Empty until Pictures() first runs and reset when the unit ends, so a reference obtained from
// DMXTrackIcon() must not be kept past that point.
std::unique_ptr<TDMXPictures> gPictures;

const TDMXPictures& Pictures() {
  if (!gPictures) {
    gPictures = std::make_unique<TDMXPictures>();
    // A spot with its beam.
    QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before anything is drawn.
    icon.fill(Qt::transparent);
    {
      // The inner scope ends the painter before the image is stored below; copying a QImage that
      // is still being painted on makes a deep copy.
      QPainter p(&icon);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(QPen(QColor(0, 0, 0, 200), 1));
      p.setBrush(QColor(255, 220, 60, 170));
      p.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(11, 2), QPointF(15, 15), QPointF(1, 15)}));
      p.setBrush(QColor(60, 60, 60));
      p.drawRect(QRectF(4, 0.5, 8, 3));
    }
    gPictures->TrackIcon = icon;
  }
  return *gPictures;
}

// Function-local statics are built on their first call, so other units can ask for the lists
// without depending on the order of global construction. Both stay empty until
// InitUnit_DMX_SpurControl runs.
TSubTrackClassList& Table() {
  static TSubTrackClassList table;
  return table;
}
TSubTrackClassList& Classes() {
  static TSubTrackClassList classes;
  return classes;
}

TBaseCustomSpurControl* AppendDMXTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TDMXSpurControl>(owner);
}

// Without the editor window the mode is 0, which InsertCommand treats as keeping the command's
// default values.
uint8_t InsertValuesMode() { return FormMehrspurEditor ? FormMehrspurEditor->InsertValuesMode() : 0; }

}  // namespace

const QImage& DMXTrackIcon() { return Pictures().TrackIcon; }

// ---------------------------------------------------------------------------------------
// The class

const TSubTrackClassList& TDMXSpurControl::TClass::GetSubTrackTable() const { return Table(); }
const TSubTrackClassList& TDMXSpurControl::TClass::GetSubTrackCommandClasses() const { return Classes(); }

// The descriptor's address is the identity of the class: it is registered, installed and passed to
// FindTrackOf, so it has to stay one static object.
const TDMXSpurControl::TClass& TDMXSpurControl::ClassDescriptor() {
  static const TClass descriptor("TDMXSpurControl", &CustomSubTracksSpurControlClass(),
                                 &CreateSpurControlInRow<TDMXSpurControl>, &AppendDMXTrack);
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// The track

namespace {

std::unique_ptr<QMenu> gDMXTrackMenu, gDMXHeaderMenu;
// The track whose header was clicked last. QPointer turns null by itself when that track is
// deleted, so the menu's callback then yields nullptr instead of a dangling pointer.
QPointer<TDMXSpurControl> gDMXHeaderMenuTrack;

QMenu* DMXTrackMenu() {
  if (!gDMXTrackMenu)
    gDMXTrackMenu.reset(BuildTrackPopupMenu("PopupMenu_DMXSpur", "- DMX-track -", [](QMenu* menu) {
      // As on the 3D tracks' popup, only the editing, area and rectangle entries show the mode.
      AddMainActionEntry(menu, "Insert DMX command", "Action_EditMode_DMX_InsertFadeCommands");
    }));
  return gDMXTrackMenu.get();
}

// One menu serves the headers of the DMX tracks. The callback reads gDMXHeaderMenuTrack when it is
// called, so the target has to be set before the menu pops up.
QMenu* DMXHeaderMenu() {
  if (!gDMXHeaderMenu)
    gDMXHeaderMenu.reset(BuildHeaderPopupMenu("PopupMenu_HeaderPanel_DMXSpur", "- DMX-track-header -",
                                              [] { return gDMXHeaderMenuTrack.data(); }, "(un)select all DMX-tracks", {}));
  return gDMXHeaderMenu.get();
}

}  // namespace

QMenu* DMXSpurPopupMenu() { return DMXTrackMenu(); }
QMenu* DMXSpurHeaderPopupMenu() { return DMXHeaderMenu(); }

// The name button has to exist before UpdateAddressDisplay() writes the device's name on it and
// before AlignHeaderControls() places it; without that button both skip their part for the name.
TDMXSpurControl::TDMXSpurControl(TSpurPanel* row) : TCustomSubTracksSpurControl(row, ClassDescriptor()) {
  Icon->setPixmap(QPixmap::fromImage(DMXTrackIcon()));
  PopupMenu = DMXTrackMenu();
  HeaderPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HeaderPanel, &QWidget::customContextMenuRequested, this, [this] {
    if (!Owner) return;
    gDMXHeaderMenuTrack = this;
    DMXHeaderMenu()->popup(CurrentCursorPos());
  });
  AddressButton->show();
  AddressButton->setToolTip("Address of displayed DMX device");
  if (TKELSpeedButtonNoSubClassing* enable = GetEnableButton()) enable->setIconSize(QSize(14, 14));
  CreateNameButton();
  HeaderPanel->OnPaintOverlay = [this](QPainter& p) {
    PaintSubTrackHeaders(p);
    PaintDMXHeader(p);
  };
  UpdateAddressDisplay();
  AlignHeaderControls();
}

TDMXSpurControl::~TDMXSpurControl() = default;

TDMXDevice* TDMXSpurControl::Device() const { return DMXDeviceOfAddress(Address); }

// The name button takes the rest of the header after the enable button and a gap of one pixel.
// With the enable button at x 2 and 16 wide, left is 19, and a panel 120 wide gives the name 101
// pixels. The width never drops below 1 on a narrow panel.
void TDMXSpurControl::AlignHeaderControls() {
  TCustomSubTracksSpurControl::AlignHeaderControls();
  TKELSpeedButtonNoSubClassing* enable = GetEnableButton();
  TKELSpeedButtonNoSubClassing* name = GetNameButton();
  if (!enable || !name || !HeaderPanel) return;
  const int32_t left = enable->x() + enable->width() + 1;
  name->setGeometry(left, 0, std::max(1, HeaderPanel->width() - left), enable->height());
}

// The selection is copied to the device because InsertClick() picks its targets by the devices'
// Selected() flag, not by the tracks.
void TDMXSpurControl::SetTrackSelected(bool selected) {
  TCustomSubTracksSpurControl::SetTrackSelected(selected);
  if (TDMXDevice* d = Device()) d->SetSelected(selected);
}

// Shows a blank name when the address has no device. SettingsChanged is cleared last, once name
// and enabled state are on the header.
void TDMXSpurControl::UpdateAddressDisplay() {
  TCustomSubTracksSpurControl::UpdateAddressDisplay();
  TDMXDevice* d = Device();
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton()) {
    const QString text = QString::fromStdString(d ? d->Name() : std::string());
    name->setText(text);
    name->setToolTip(text);
  }
  ShowEnabledGlyph(IsTrackEnabled());
  if (d) d->SettingsChanged = false;  // shown
}

void TDMXSpurControl::UpdateHeaderAndCursor() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine && !IsProgramBusy()) MirrorDeviceState(Device());
  TCustomSubTracksSpurControl::UpdateHeaderAndCursor();
}

// The enabled state is kept with the device, so setting and querying it both go through Device()
// and not through a flag of this class.
void TDMXSpurControl::SetTrackEnabled(bool enabled) { SetDeviceEnabled(Device(), enabled); }

bool TDMXSpurControl::IsTrackEnabled() { return IsDeviceEnabled(Device()); }

// The base's edit has to run first: the name stored in the device is read from the button's text
// afterwards.
void TDMXSpurControl::EditTrackName() {
  TCustomSubTracksSpurControl::EditTrackName();
  if (TDMXDevice* d = Device(); d && GetNameButton()) d->SetName(GetNameButton()->text().toStdString());
}

void TDMXSpurControl::EditModeChanged() {
  if (Owner && Owner->GetEditMode() == EditModeDMXInsertFades) {
    SetWantedCursor(int16_t(EditModeTable[EditModeDMXInsertFades].Cursor));
    return;
  }
  TCustomSubTracksSpurControl::EditModeChanged();
}

void TDMXSpurControl::UpdateHeaderHint() {
  HeaderHint = isEnabled() ? "DMX status:" : "DMX is disabled";
}

std::string TDMXSpurControl::ValueLine() const {
  const TDMXDevice* d = Device();
  return "Value: " + std::to_string(d ? d->Value() : 0);
}

void TDMXSpurControl::PaintDMXHeader(QPainter& painter) {
  if (!GlobalMediaManager.load() || IsProgramBusy()) return;
  const TDMXDevice* d = Device();
  // The hint is rebuilt at each painting, starting from the device's name. The tooltip is set last
  // so that it takes HeaderHint as it stands after the value line was added.
  HeaderHint = d ? d->Name() : std::string();
  HeaderTextY = 16;
  AddHeaderHintLine(painter, ValueLine(), false, true);
  HeaderPanel->setToolTip(QString::fromStdString(HeaderHint));
}

// ---- The mouse ----

uint8_t TDMXSpurControl::BeginMouseAction() {
  if (!Owner || InsertDragRuns()) return TCustomSubTracksSpurControl::BeginMouseAction();
  TCommandListmanager* store = Owner->Store();
  const int32_t mode = Owner->GetEditMode();
  if (!store || store->KeepEditedCommand() || (mode != EditModeEditing && mode != EditModeDMXInsertFades) ||
      IsCommandEditorOpen())
    return TCustomSubTracksSpurControl::BeginMouseAction();
  // The focused command gets the press before the search by range, so it wins where several
  // commands lie close together.
  if (const uint8_t action = OfferPressToFocusedCommand()) return action;
  uint8_t taken = 0;
  {
    // This scope must close before RecordPressUndo() and InsertClick(): InsertCommand asks for the
    // store's exclusive access, which must not be requested while the shared one is still held
    // here.
    TCommandStoreAccess access(store, false);
    // A press counts for commands within 5 pixels to either side: at x 100 the range is the time
    // from pixel 95 to pixel 105. The search stops at the first command class that starts an
    // action.
    const int64_t from = PixelToTime(MousePoint.x() - kClickRangePixels, true);
    const int64_t to = PixelToTime(MousePoint.x() + kClickRangePixels, true);
    for (int32_t i = 0; i < GetCommandClassCount() && !taken; ++i) {
      int32_t started = 0;
      if (ClickCommandInRange(GetCommandListByIndex(i, Address), from, to, &started)) taken = uint8_t(started);
    }
  }
  if (taken) {
    RecordPressUndo();
    return taken;
  }
  // Nothing was hit. Editing mode leaves the press to the base, and in the insert mode a command
  // is made for the left button alone.
  if (mode == EditModeEditing || !(KeyFlags & MK_LBUTTON)) return TCustomSubTracksSpurControl::BeginMouseAction();
  return InsertClick();
}

int32_t TDMXSpurControl::FindInsertClass() {
  if (!Owner || Owner->GetEditMode() != EditModeDMXInsertFades) return kInsertNothing;
  TCommandStoreAccess access(Owner->Store(), false);
  const int32_t row = RowAtY(MousePoint.y());
  const TCustomSubTrackCommand::TClass* cls = row >= 0 && Settings() ? Settings()->GetSubTrackCommandClass(row) : nullptr;
  if (!cls) return kInsertNothing;
  // The hint is set for whatever class the row holds, even when the result below is
  // kInsertNothing.
  insertHint_ = "Insert " + cls->GetCommandName();
  return cls == &TDMXFadeValueCommand::ClassDescriptor() ? kInsertFadeValue : kInsertNothing;
}

TCustomSubTrackFadeValuesCommand* TDMXSpurControl::InsertCommand(const TCommandClassDescriptor* commandClass,
                                                                 int32_t address, int64_t time) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!store || !commandClass) return nullptr;
  TCommandStoreAccess access(store, true);
  if (!access) return nullptr;
  auto* command = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(commandClass->Create(store));
  if (!command) return nullptr;
  command->SetAddress(address);
  // Address and start time are set before the neighbours are asked for, as they decide the
  // command's place. A time left of the start becomes 0.
  command->SetStartTime(std::max<int64_t>(0, time));
  command->GetCommandList();
  switch (InsertValuesMode()) {
    case 1:  // the device's value now
      if (const TDMXDevice* d = DMXDeviceOfAddress(address)) command->SetValue(0, float(d->Value()));
      break;
    case 2:  // the previous command's values
      // The first command of a device has no predecessor and keeps its defaults.
      if (auto* previous = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(command->GetNeighbour(-1)))
        for (int32_t i = 0; i < command->GetValueCount(); ++i) command->SetValue(i, previous->GetValue(i));
      break;
    default: break;  // the defaults
  }
  store->SelectCommand(command);
  command->UpdateDuration();
  // The predecessor now has a new command behind it, so its duration is worked out again as well.
  if (TCustomCommand* previous = command->GetNeighbour(-1)) previous->UpdateDuration();
  command->InvalidateArea();
  if (address == Address) store->SetFocusedCommand(command);
  return command;
}

uint8_t TDMXSpurControl::InsertClick() {
  TCommandListmanager* store = Owner->Store();
  const int32_t kind = FindInsertClass();
  const int64_t time = PixelToTime(MousePoint.x(), true);
  store->DeselectAll();
  // SelectCommand() in InsertCommand then adds to the selection instead of replacing it, so the
  // loop ends with the new commands selected together for GroupSelected(). The mode has to be
  // switched off again before returning.
  store->SetAddToSelection(true);
  const bool selected = IsTrackSelected();
  TDMXManager* manager = EngineDMXManager();
  int32_t inserted = 0;
  for (int32_t j = 0; j < DMXDeviceCount; ++j) {
    // The clicked track's device is taken in any case, the others when this track is selected too.
    // With devices 3, 5 and 9 selected, a click on track 3 inserts three commands; a click on the
    // unselected track 4 inserts one.
    const bool chosen = j == Address || (selected && manager && manager->Device(j).Selected());
    if (!chosen || kind != kInsertFadeValue) continue;
    if (InsertCommand(&TDMXFadeValueCommand::ClassDescriptor(), j, time)) ++inserted;
    // A device may have no track in this editor; it still gets its command, and just the repaint
    // is skipped.
    if (TCustomSpurControl* track = Owner->FindTrackOf(&ClassDescriptor(), j, false)) track->update();
  }
  store->SetAddToSelection(false);
  if (inserted == 0) return TCustomSubTracksSpurControl::BeginMouseAction();
  store->GroupSelected(false, "");
  SetMouseAction(MouseActionMoveDuration);
  SetWantedCursor(20);
  Owner->SaveUndoVersion(kInsertUndoName, true, true, true);
  Owner->SaveUndoVersion(kInsertUndoName, false, true, false);
  store->ClearNewCommands();
  Owner->MarkTracksChanged();
  MouseMoved = true;
  return MouseActionMoveDuration;
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_DMX_SpurControl() {
  if (!StartupManager_InitUnit("DMX_SpurControl")) return;
  // The position in this list is the row of the sub-track. It has to be filled before
  // RegisterSubTrackClasses() reads it.
  Table() = {&TDMXFadeValueCommand::ClassDescriptor()};
  Classes().clear();
  RegisterSubTrackClasses(Table(), Classes());
  TDMXSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetDMXSpurControlClass(&TDMXSpurControl::ClassDescriptor());
  RegisterTrackClass(&TDMXSpurControl::ClassDescriptor());
}

void FinalizeUnit_DMX_SpurControl() {
  if (IsFirstApplicationInstance()) {
    SetDMXSpurControlClass(nullptr);
    if (FindTrackClassByName("TDMXSpurControl")) RegisterTrackClass(&DMXSpurControlClass());
    TDMXSpurControl::ClassDescriptor().ResetAddressUsage(false);
    gPictures.reset();
    // Menus are widgets and must be destroyed while the QApplication still exists, so they are not
    // left to static destruction.
    gDMXTrackMenu.reset();
    gDMXHeaderMenu.reset();
  }
  StartupManager_FinalizeUnit("DMX_SpurControl");
}
