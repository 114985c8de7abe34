/*
 * Implements the track headers of the global device and of the numbered object devices in the
 * track editor. Each track looks its devices up through EngineLumaGRIDManager when it needs them
 * and keeps no pointer, so it copes with a missing engine. UpdateHeaderAndCursor picks up changes
 * from the devices, while enabling and selecting a track passes the state on to them. For object
 * tracks, painting also renames the shader rows, collects the status lines and draws thumbnails
 * and text. The unit start fills the shared row tables before it registers the track classes, and
 * the unit end undoes this.
 */
#include "presentation/forms/LumaGRID_SpurControl.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_ObjectImageValues.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/ProjektSettings.h"
#include "renderer/KEL_Renderer_Types.h"
#include "ui/KEL_Components.h"

namespace {

struct TLumaGRIDPictures {
  QImage Global, Object;
};
// Kept behind a pointer so that the unit end can free the images at a chosen moment. A later call
// of Pictures() would draw them again.
std::unique_ptr<TLumaGRIDPictures> gPictures;

QImage TrackIconPicture(bool global) {
  // A cube; the global one carries a frame around it.
  QImage icon(16, 16, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined pixels, so it must be cleared before anything is painted on it.
  icon.fill(Qt::transparent);
  QPainter p(&icon);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(global ? QColor(90, 160, 255) : QColor(120, 220, 140));
  p.drawPolygon(QPolygonF({QPointF(8, 2), QPointF(14, 5), QPointF(8, 8), QPointF(2, 5)}));
  // Each darkening starts from the current brush, so the faces get darker step by step. Brightness
  // is divided by 1.3 each time: the top has the full colour, the left face about 77 percent and
  // the right face about 59 percent.
  p.setBrush(p.brush().color().darker(130));
  p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(8, 8), QPointF(8, 15), QPointF(2, 12)}));
  p.setBrush(p.brush().color().darker(130));
  p.drawPolygon(QPolygonF({QPointF(14, 5), QPointF(8, 8), QPointF(8, 15), QPointF(14, 12)}));
  if (global) {
    p.setBrush(Qt::NoBrush);
    // The half-pixel offset puts the one-pixel pen on pixel centres: the frame runs from 0.5 to
    // 15.5 and so covers the outermost pixels 0 and 15 instead of blurring over two.
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
  }
  return icon;
}

// Draws both icons on first use. The returned reference, and the two icon accessors built on it,
// are valid until the unit end resets gPictures.
const TLumaGRIDPictures& Pictures() {
  if (!gPictures) {
    gPictures = std::make_unique<TLumaGRIDPictures>();
    gPictures->Global = TrackIconPicture(true);
    gPictures->Object = TrackIconPicture(false);
  }
  return *gPictures;
}

// Row tables and command classes for the two kinds of track. The class descriptors return
// references into this object, so the lists are refilled in place and never replaced by other
// objects.
struct TTables {
  TSubTrackClassList GlobalRows, GlobalClasses, ObjectRows, ObjectClasses;
};
// A static inside the function is built on first use, so it exists whenever a class descriptor
// asks for it, whatever the order of static initialisation. The lists are empty until the unit is
// started.
TTables& Tables() {
  static TTables tables;
  return tables;
}

bool IsLumaGRIDInsertMode(int32_t mode) {
  return mode == EditModeLumaGRIDInsertSingle || mode == EditModeLumaGRIDInsertGroup ||
         mode == EditModeLumaGRIDInsertComplete;
}

TBaseCustomSpurControl* AppendGlobalTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TLumaGRIDGlobalSpurControl>(owner);
}
TBaseCustomSpurControl* AppendObjectTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TLumaGRIDObjectSpurControl>(owner);
}

}  // namespace

// Gives null while there is no engine, and also when the engine's manager is of another type.
// Callers ask anew each time and must check the result.
TLumaGRIDManager* EngineLumaGRIDManager() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TLumaGRIDManager*>(engine->LumaGRIDManager()) : nullptr;
}

const QImage& LumaGRIDGlobalTrackIcon() { return Pictures().Global; }
const QImage& LumaGRIDObjectTrackIcon() { return Pictures().Object; }

void LogTrackMessage(const std::string& text) { WriteLogLine(text, true, "lumaGRID track"); }

// ---------------------------------------------------------------------------------------
// The common base

TLumaGRIDCustomSpurControl::TLumaGRIDCustomSpurControl(TSpurPanel* row, const TClass& trackClass)
    : TCustomSubTracksSpurControl(row, trackClass) {
  PopupMenu = LumaGRIDSpurPopupMenu();
  HeaderPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HeaderPanel, &QWidget::customContextMenuRequested, this, [this] { PopupLumaGRIDHeaderMenu(*this); });
  AddressButton->setToolTip("Address of displayed lumaGRID device");
}

// The three insert modes of this device family take their cursor straight from the edit mode table
// and skip the inherited handling. Other modes, and a track without an owner, go to the base
// class.
void TLumaGRIDCustomSpurControl::EditModeChanged() {
  if (Owner && IsLumaGRIDInsertMode(Owner->GetEditMode())) {
    SetWantedCursor(int16_t(EditModeTable[Owner->GetEditMode()].Cursor));
    return;
  }
  TCustomSubTracksSpurControl::EditModeChanged();
}

// ---------------------------------------------------------------------------------------
// The global track

const TSubTrackClassList& TLumaGRIDGlobalSpurControl::TClass::GetSubTrackTable() const { return Tables().GlobalRows; }
const TSubTrackClassList& TLumaGRIDGlobalSpurControl::TClass::GetSubTrackCommandClasses() const {
  return Tables().GlobalClasses;
}

// One descriptor for the whole program, built on the first call. Registration and the unit end
// refer to it by address, so it must not be copied.
const TLumaGRIDGlobalSpurControl::TClass& TLumaGRIDGlobalSpurControl::ClassDescriptor() {
  static const TClass descriptor("TLumaGRIDGlobalSpurControl", &CustomSubTracksSpurControlClass(),
                                 &CreateSpurControlInRow<TLumaGRIDGlobalSpurControl>, &AppendGlobalTrack);
  return descriptor;
}

// The BT button has to exist before the two calls at the end: UpdateAddressDisplay sets its state
// and AlignHeaderControls places it.
TLumaGRIDGlobalSpurControl::TLumaGRIDGlobalSpurControl(TSpurPanel* row)
    : TLumaGRIDCustomSpurControl(row, ClassDescriptor()) {
  Icon->setPixmap(QPixmap::fromImage(LumaGRIDGlobalTrackIcon()));
  AddressButton->show();
  // Device() takes the manager's single global device without using an address, so there is
  // nothing to choose with this button.
  AddressButton->setEnabled(false);
  AddressButton->setToolTip(kAddressHint);
  btButton_ = new TKELSpeedButton(HeaderPanel);
  btButton_->setObjectName("BTButton");
  btButton_->setAutoRaise(true);
  btButton_->SetGroupIndex(1);
  btButton_->SetAllowAllUp(true);
  btButton_->setText("BT");
  btButton_->setToolTip("Enable backbuffer-texture (BT)\r\n(Changing causes screen reinitialization)");
  // Keeps a right-click on the button from being passed on to the header panel, where it would
  // open the track menu.
  btButton_->setContextMenuPolicy(Qt::PreventContextMenu);
  connect(btButton_, &QToolButton::clicked, this, [this] { BTButtonClick(); });
  OnRowHint = [](std::string& text, const TCustomSubTrackCommand::TClass* cls) { text += LumaGRIDGlobalRowHint(cls); };
  UpdateAddressDisplay();
  AlignHeaderControls();
}

// Acts just when the cursor is still over the button, so a click triggered in another way changes
// nothing. The setting goes into the project first and from there to the engine.
void TLumaGRIDGlobalSpurControl::BTButtonClick() {
  if (!btButton_ || !btButton_->rect().contains(btButton_->mapFromGlobal(CurrentCursorPos()))) return;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  auto* control = engine ? dynamic_cast<TMehrSpurControl*>(engine->ActiveControl()) : nullptr;
  TProjektSettingsClass* settings = control ? control->GetProjectSettings() : nullptr;
  if (!settings) return;
  settings->LumaGRIDSettings.GlobalDeviceSettings["BackbufferTextureEnabled"] = btButton_->GetDown() ? "1" : "0";
  settings->ApplyToEngine();
  // Reading back after applying lets the project settings hold what the engine reports, not merely
  // what was asked for. The order matters: fetching first would overwrite the new setting.
  settings->FetchFromEngine();
  control->SetProjectModified(true);
}

TLumaGRID_GlobalDevice* TLumaGRIDGlobalSpurControl::Device() const {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  return manager ? &manager->GetGlobalDevice() : nullptr;
}

// Puts the BT button one pixel below the enable button at the same height. With the enable button
// at y = 2 and 16 pixels high, it starts at y = 19.
void TLumaGRIDGlobalSpurControl::AlignHeaderControls() {
  TLumaGRIDCustomSpurControl::AlignHeaderControls();
  TKELSpeedButtonNoSubClassing* enable = GetEnableButton();
  if (!btButton_ || !enable) return;
  btButton_->setGeometry(enable->x(), enable->y() + enable->height() + 1, 20, enable->height());
}

void TLumaGRIDGlobalSpurControl::UpdateAddressDisplay() {
  TLumaGRIDCustomSpurControl::UpdateAddressDisplay();
  HeaderHint = kStatusTitle;
  if (TLumaGRID_GlobalDevice* d = Device(); d && btButton_) {
    const auto it = d->Settings.find("BackbufferTextureEnabled");
    // A missing entry shows the button as up, and so does "0"; any other text shows it as down.
    // BTButtonClick writes "1" or "0" to match.
    btButton_->SetDown(it != d->Settings.end() && it->second != "0");
    d->SettingsChanged = false;  // shown
  }
  ShowEnabledGlyph(IsTrackEnabled());
  MarkHeaderChanged();
}

// The device's state is mirrored into the track before the inherited update, which then works with
// current values. Nothing is done without an engine or while the program is busy.
void TLumaGRIDGlobalSpurControl::UpdateHeaderAndCursor() {
  if (!GlobalMediaManager.load() || IsProgramBusy()) return;
  MirrorDeviceState(Device());
  TLumaGRIDCustomSpurControl::UpdateHeaderAndCursor();
}

void TLumaGRIDGlobalSpurControl::SetTrackEnabled(bool enabled) { SetDeviceEnabled(Device(), enabled); }

bool TLumaGRIDGlobalSpurControl::IsTrackEnabled() { return IsDeviceEnabled(Device()); }

// Returns early when the device and the track both already have the wanted state. Without a device
// that test fails, so the track still records its own selection. The device is told just when it
// differs, which avoids needless repeated notifications.
void TLumaGRIDGlobalSpurControl::SetTrackSelected(bool selected) {
  TLumaGRID_GlobalDevice* d = Device();
  if (d && d->Selected() == selected && IsTrackSelected() == selected) return;
  TLumaGRIDCustomSpurControl::SetTrackSelected(selected);
  if (d && d->Selected() != selected) d->SetSelected(selected);
}

// ---------------------------------------------------------------------------------------
// The object track

int32_t TLumaGRIDObjectSpurControl::TClass::GetMaxTrackAddress() const { return LumaGRIDMaxAddress; }
const TSubTrackClassList& TLumaGRIDObjectSpurControl::TClass::GetSubTrackTable() const { return Tables().ObjectRows; }
const TSubTrackClassList& TLumaGRIDObjectSpurControl::TClass::GetSubTrackCommandClasses() const {
  return Tables().ObjectClasses;
}

const TLumaGRIDObjectSpurControl::TClass& TLumaGRIDObjectSpurControl::ClassDescriptor() {
  static const TClass descriptor("TLumaGRIDObjectSpurControl", &CustomSubTracksSpurControlClass(),
                                 &CreateSpurControlInRow<TLumaGRIDObjectSpurControl>, &AppendObjectTrack);
  return descriptor;
}

// Sets up the rows first and builds the groups from them, since the button loop needs the finished
// groups. Visibility and layout come last, when all the buttons exist.
TLumaGRIDObjectSpurControl::TLumaGRIDObjectSpurControl(TSpurPanel* row)
    : TLumaGRIDCustomSpurControl(row, ClassDescriptor()) {
  Icon->setPixmap(QPixmap::fromImage(LumaGRIDObjectTrackIcon()));
  AddressButton->show();
  AddressButton->setToolTip("Address of displayed lumaGRID object-device");
  // Runs at each header paint. The row names are refreshed before the row headers are painted, so
  // a new shader name appears in the same pass.
  HeaderPanel->OnPaintOverlay = [this](QPainter& p) {
    UpdateShaderRowNames();
    PaintSubTrackHeaders(p);
    PaintObjectHeader(p);
  };
  OnRowHint = [this](std::string& text, const TCustomSubTrackCommand::TClass* cls) {
    // Holds access to the command store while the hint text is put together. A track without an
    // owner passes null. Address is read at the time of the call, so the hint follows a change of
    // address.
    TCommandStoreAccess access(GetOwner() ? GetOwner()->Store() : nullptr, false);
    text += LumaGRIDObjectRowHint(cls, Address);
  };
  TSubTrackSettings* settings = Settings();
  settings->BeginUpdate();
  // The empty row, the load-object row and the colour row are always there, in no group.
  for (int32_t i = 0; i <= 2; ++i) settings->SetAlwaysVisible(i, true);
  // The empty row has a fixed height of 16 pixels and takes no part in scaling, while the
  // load-object row gets one and a half times the normal weight.
  settings->SetFixedHeight(0, true);
  settings->SetFixedPixels(0, 16);
  settings->SetSubTrackWeight(1, 1.5f);
  settings->BuildGroups();
  settings->EndUpdate(false);
  const int32_t height = GetEnableButton() ? GetEnableButton()->height() : 16;
  // Makes one button per group. The position in groupButtons_ must equal the group number, because
  // SyncGroupButtons uses it as such. The tag property carries the same number.
  for (int32_t g = 0; g < settings->GetGroupCount(); ++g) {
    TSubtrackGroupData group;
    settings->GetGroup(g, group);
    auto* button = new TKELSpeedButton(HeaderPanel);
    button->setAutoRaise(true);
    // Each button gets a group index of its own, starting at 1, so that several can be down at
    // once, just as several subtrack groups can be visible.
    button->SetGroupIndex(g + 1);
    button->SetAllowAllUp(true);
    button->setText(QString::fromStdString(group.Name.substr(0, 1)));
    button->setToolTip(QString::fromStdString("Show / hide [" + group.Name + "] subtracks\r\nRight-click to show only [" +
                                              group.Name + "] subtracks"));
    button->setProperty("tag", g);
    button->resize(10, height);
    // The click decides by the button's state before it toggles: that of its group.
    connect(button, &QToolButton::pressed, this, [this, button] {
      SyncGroupButtons();
      GroupButtonClick(button);
    });
    button->OnRightClick = [this](TKELSpeedButton* sender) { GroupButtonRightClick(sender); };
    groupButtons_.push_back(button);
  }
  ResetSubTrackVisibility(true);
  UpdateAddressDisplay();
  AlignHeaderControls();
}

// The buttons are children of the header panel. Deleting them here removes them from their parent,
// so Qt does not delete them a second time.
TLumaGRIDObjectSpurControl::~TLumaGRIDObjectSpurControl() {
  for (TKELSpeedButton* button : groupButtons_) delete button;
  groupButtons_.clear();
}

TLumaGRID_ObjectDevice* TLumaGRIDObjectSpurControl::Device() const {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  return manager ? manager->GetObjectDevice(Address) : nullptr;
}

// The object device must stay first, since SetTrackEnabled treats element 0 specially. The list is
// empty without a manager, and single entries can be null, so users check each one.
std::vector<TLumaGRID_Device*> TLumaGRIDObjectSpurControl::AddressDevices() const {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (!manager) return {};
  return {manager->GetObjectDevice(Address),  manager->GetMaskCoordsDevice(Address),
          manager->GetModifierDevice(Address), manager->GetLightDevice(Address),
          manager->GetFogDevice(Address),      manager->GetSceneDevice(Address)};
}

// Hides the subtracks and then shows the "Object" group again, inside one update so that no layout
// happens in between. The relayout flag decides what happens at its end.
void TLumaGRIDObjectSpurControl::ResetSubTrackVisibility(bool relayout) {
  TSubTrackSettings* settings = Settings();
  if (!settings) return;
  settings->BeginUpdate();
  settings->HideAllSubTracks(false);
  settings->ShowSubTracksByGroupName("Object", true);
  settings->EndUpdate(relayout);
}

void TLumaGRIDObjectSpurControl::AlignHeaderControls() {
  TLumaGRIDCustomSpurControl::AlignHeaderControls();
  TKELSpeedButtonNoSubClassing* enable = GetEnableButton();
  if (!enable || groupButtons_.empty() || !HeaderPanel) return;
  const int32_t left = enable->x() + enable->width();
  // Shares the space right of the enable button, within 12 to 20 pixels each. With a panel of 120,
  // left = 40 and 5 buttons each gets 16; with a panel of 60 the result 4 is raised to 12, so the
  // row runs past the edge. The check above for an empty list also prevents a division by zero.
  const int32_t width = std::clamp<int32_t>((HeaderPanel->width() - left) / int32_t(groupButtons_.size()), 12, 20);
  for (size_t i = 0; i < groupButtons_.size(); ++i)
    groupButtons_[i]->setGeometry(left + int32_t(i) * width, 0, width, enable->height());
}

std::string TLumaGRIDObjectSpurControl::StatusTitle() const {
  return "lumaGRID Object-track " + std::to_string(Address);
}

void TLumaGRIDObjectSpurControl::UpdateAddressDisplay() {
  if (!GlobalMediaManager.load()) return;
  TLumaGRIDCustomSpurControl::UpdateAddressDisplay();
  HeaderHint = StatusTitle();
  ShowEnabledGlyph(IsTrackEnabled());
}

// A hidden track returns before it touches the flags, so changes made meanwhile are kept until it
// is visible again.
void TLumaGRIDObjectSpurControl::UpdateHeaderAndCursor() {
  if (!GlobalMediaManager.load() || IsProgramBusy() || !isVisible()) return;
  bool settingsChanged = HeaderChanged, displayChanged = false;
  for (TLumaGRID_Device* d : AddressDevices()) {
    if (!d) continue;
    // Reading and clearing happen in one atomic step, so a change flagged just afterwards is kept
    // for the next call. The loop goes on after a hit, because the flags of all the devices have
    // to be cleared.
    if (d->SettingsChanged.exchange(false)) settingsChanged = true;
    if (d->DisplayChanged.exchange(false)) displayChanged = true;
  }
  if (settingsChanged) {
    MarkHeaderChanged();
    UpdateAddressDisplay();
  }
  if (displayChanged) update();
  TLumaGRIDCustomSpurControl::UpdateHeaderAndCursor();
}

// Returns 3 when the track's device is the manager's selected object or the one the renderer is
// forced to show, 2 for a selected track and 0 otherwise. The extra null test keeps two missing
// devices from counting as a match.
uint8_t TLumaGRIDObjectSpurControl::GetHeaderHighlight() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  if (manager && manager->SelectedObjectDevice() && manager->SelectedObjectDevice() == Device()) return 3;
  if (manager && Device() && manager->Renderer().GetForcedVisibleObjectID() == Device()->Address()) return 3;
  return IsTrackSelected() ? 2 : 0;
}

void TLumaGRIDObjectSpurControl::SetTrackEnabled(bool enabled) {
  const std::vector<TLumaGRID_Device*> devices = AddressDevices();
  // The object device first (or the track's own state without the manager), then the rest.
  SetDeviceEnabled(devices.empty() ? nullptr : devices[0], enabled);
  for (size_t i = 1; i < devices.size(); ++i)
    if (devices[i]) devices[i]->SetEnabled(enabled);
}

bool TLumaGRIDObjectSpurControl::IsTrackEnabled() {
  return IsDeviceEnabled(Device());
}

void TLumaGRIDObjectSpurControl::SetTrackSelected(bool selected) {
  TLumaGRIDCustomSpurControl::SetTrackSelected(selected);
  // Here the selection goes to all the devices at this address, not just the object, and those
  // already in the wanted state are left alone.
  for (TLumaGRID_Device* d : AddressDevices())
    if (d && d->Selected() != selected) d->SetSelected(selected);
}

// The visibility of the groups is the master and the buttons merely reflect it. Called before a
// click is handled and at each paint. Without settings all the buttons go up.
void TLumaGRIDObjectSpurControl::SyncGroupButtons() {
  TSubTrackSettings* settings = Settings();
  for (size_t g = 0; g < groupButtons_.size(); ++g) {
    const bool visible = settings && settings->IsGroupVisible(int32_t(g));
    if (groupButtons_[g]->GetDown() != visible) groupButtons_[g]->SetDown(visible);
  }
}

std::vector<std::string> TLumaGRIDObjectSpurControl::StatusLines() const {
  std::vector<std::string> texts;
  for (const TLumaGRIDHeaderLine& line : HeaderLines()) texts.push_back(line.Text);
  return texts;
}

// Collects what the object currently shows, each entry with a short text for the header and a
// longer one for the tooltip. Picture pointers are borrowed from the devices, so the result is for
// immediate use and should not be stored.
std::vector<TLumaGRIDHeaderLine> TLumaGRIDObjectSpurControl::HeaderLines() const {
  std::vector<TLumaGRIDHeaderLine> lines;
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  TLumaGRID_ObjectDevice* object = Device();
  if (!manager || !object) return lines;
  // The hint starts with its own line break, so PaintObjectHeader can simply append the hints to
  // the title.
  const auto plain = [&lines](const std::string& text) { lines.push_back({text, "\r\n " + text}); };
  if (manager->SelectedObjectDevice() == object) plain("Actual track");
  // What the object shows: its own load command, or that of the device whose object it draws.
  TLumaGRIDObjectLoadObjectCommand* own = object->CurrentLoadCommand();
  TLumaGRIDObjectLoadObjectCommand* shown = own;
  if (object->ContentSource() != Address)
    if (TLumaGRID_ObjectDevice* source = manager->GetObjectDevice(object->ContentSource()))
      shown = source->CurrentLoadCommand();
  if (shown && !shown->IsDeleted()) AppendLoadObjectStatusLines(*shown, lines);
  if (object->ContentSource() != Address) {
    // Shows a chain when the directly connected object itself draws another. At address 5 with a
    // connection of 2 and content from 9 the line reads "Draw[7] -> [9]"; without a connection it
    // is just "Draw[9]".
    const int32_t drawn =
        own && own->IndexConnectedObject() != 0 && own->IndexConnectedObject() != LumaGRIDNotConnected
            ? Address + own->IndexConnectedObject()
            : object->ContentSource();
    std::string line = "Draw[" + std::to_string(drawn) + "]";
    if (drawn != object->ContentSource()) line += " -> [" + std::to_string(object->ContentSource()) + "]";
    plain(line);
  }
  const TKEL_SetParametersStatus& status = object->Parameters();
  // The status holds offsets from this track, while the header shows real addresses: at address 5,
  // an offset of -2 gives "[3]".
  const auto shortForm = [this](int32_t relative) { return "[" + std::to_string(Address + relative) + "]"; };
  // An object offset of 0 is still listed, whereas a scene offset of 0, the scene at the track's
  // own address, is left out below.
  if (status.ConnectedToObject != LumaGRIDNotConnected) plain("Connected " + shortForm(status.ConnectedToObject));
  if (status.ConnectedToScene != LumaGRIDNotConnected && status.ConnectedToScene != 0)
    plain("Scene " + shortForm(status.ConnectedToScene));
  if (status.Rendertarget_RelativeDevice != 0)
    plain("RTarget " + shortForm(status.Rendertarget_RelativeDevice) + " TL [" +
          std::to_string(status.Rendertarget_TextureLevel) + "]");
  // The stored count is limited before it is used as an index bound, so an odd value cannot lead
  // the loop past the maximum or below zero.
  const int32_t modifiers = std::clamp<int32_t>(status.UsedModifiers.Count, 0, MaxUsedModifiers);
  for (int32_t i = 0; i < modifiers; ++i) {
    // Unlike the connections above, this is already a real address and gets no offset.
    const int32_t address = status.UsedModifiers.Items[size_t(i)].DeviceAddress;
    TLumaGRID_ModifierDevice* modifier = manager->GetModifierDevice(address);
    TKEL_Bitmap* picture = modifier ? modifier->Picture() : nullptr;
    // Modifiers without a prepared picture are left out, but the others keep their number, so the
    // list can show 0 and 2 without 1.
    if (!picture || !picture->IsPrepared()) continue;
    const std::string prefix = "Modifier " + std::to_string(i) + " Dev[" + std::to_string(address) + "]: ";
    lines.push_back({prefix + picture->GetDescription(true), "\r\n" + prefix + picture->GetDescription(false), picture});
  }
  const TLumaGRID_SimpleDevice* scene = manager->GetSceneDevice(Address);
  // Two cases count as a free camera: the scene device says so itself, or it is switched off while
  // the object is on.
  if (scene && (scene->FreeCamera.load() || (!scene->Enabled() && object->Enabled()))) plain("Free camera");
  if (scene && manager->ActualSceneDevice() == scene) plain("Actual camera");
  return lines;
}

// Describes the content of each image slot, slot 0 being the main image and the others masks. For
// each slot the first match wins: video, then render target, then image file. A slot with none of
// them adds no content line.
void AppendLoadObjectStatusLines(TLumaGRIDObjectLoadObjectCommand& command, std::vector<TLumaGRIDHeaderLine>& lines) {
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  const auto fileOf = [](const std::string& name) { return std::filesystem::path(name).filename().string(); };
  const auto plain = [&lines](const std::string& text) { lines.push_back({text, "\r\n " + text}); };
  // A prepared picture gets its thumbnail; a file not prepared (yet) its name alone.
  const auto picture = [&](const std::string& prefix, const std::string& hintPrefix, const TImageDatei* file,
                           const std::string& fileName) {
    TKEL_Bitmap* bitmap = LumaGRIDPreparedBitmap(file);
    if (bitmap && bitmap->IsPrepared())
      lines.push_back({prefix + bitmap->GetDescription(true), "\r\n" + hintPrefix + bitmap->GetDescription(false), bitmap});
    else
      lines.push_back({prefix + fileOf(fileName), "\r\n" + hintPrefix + fileName});
  };
  for (int32_t slot = 0; slot < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++slot) {
    const std::string n = std::to_string(slot);
    // If video is set but there is no media object, the slot falls through to the render target
    // and image file checks.
    if (command.GetVideoPlayback(slot) && media) {
      // The sound is mentioned at slot 0 alone, so the masks always carry the plain "V".
      const std::string prefix = slot == 0 && command.HasAudioStream() ? "AV" : "V";
      if (slot == 0)
        lines.push_back({prefix + ": " + media->GetDisplayName(), "\r\n" + prefix + " - " + media->GetSourceName()});
      else
        lines.push_back({"M" + n + " " + prefix + " - " + media->GetDisplayName(),
                         "\r\nMask" + n + " " + prefix + " - " + media->GetSourceName()});
    } else if (command.GetRendertarget(slot)) {
      plain("RT[" + n + "]: " + LoadObjectRenderTargetSize(command, slot) + " @" +
            GetD3DFormatName(uint32_t(command.GetRenderTargetTextureFormat(slot))));
      if (std::string buffers = LoadObjectRenderTargetBuffers(command, slot); !buffers.empty()) plain(buffers);
    } else if (!command.GetImageFileName(slot).empty()) {
      picture(slot == 0 ? "I - " : "M" + n + " - ", slot == 0 ? "Image - " : "Mask" + n + " - ",
              command.GetImageFileObject(slot), command.GetImageFileName(slot));
    }
    // The basic form and the Z-image belong to the main image, so they are listed once, right
    // after slot 0 and before the masks.
    if (slot != 0) continue;
    // Form 3 is not listed. The size comparison keeps the number within the table of names.
    if (command.ImageForm() != 3 && command.ImageForm() < std::size(LumaGRIDBasicFormNames))
      plain(std::string(LumaGRIDBasicFormNames[command.ImageForm()]));
    if (!command.ZImageFile().empty()) picture("Z - ", "Z-image - ", command.ZImage(), command.ZImageFile());
  }
  // Covers media with sound but no picture. With a video stream as well, the sound is covered by
  // the "AV" prefix at slot 0.
  if (media && command.HasAudioStream() && !command.HasVideoStream())
    lines.push_back({"A: " + media->GetDisplayName(), "\r\nAudio: " + media->GetSourceName()});
}

// Called at each header paint, so it ends early unless the device reports refreshed names. Then it
// looks for the rows of the ten shader fade classes and renames them.
void TLumaGRIDObjectSpurControl::UpdateShaderRowNames() {
  TLumaGRID_ObjectDevice* object = Device();
  TSubTrackSettings* settings = Settings();
  if (!object || !settings || !object->RefreshShaderVariableNames()) return;
  const auto& names = object->ShaderVariableNames();
  const bool described = std::any_of(names.begin(), names.end(), [](const std::string& n) { return !n.empty(); });
  TLumaGRIDObjectLoadObjectCommand* load = object->CurrentLoadCommand();
  for (int32_t row = 0; row < settings->GetSubTrackCount(); ++row)
    for (int32_t k = 0; k < 10; ++k) {
      // Each k has a command class of its own, and rows are matched by the address of its
      // descriptor. Rows of other classes keep their names.
      const TCustomSubTrackCommand::TClass* cls = &LumaGRIDShaderFadeValueClass(k);
      if (settings->GetSubTrackCommandClass(row) != cls) continue;
      // Without descriptions the rows keep their command names.
      const TLumaGRIDShaderAssignment a = load ? load->ShaderAssignment(k) : DefaultShaderAssignment(k);
      // The name belongs to the variable the fade is assigned to, not to k itself. If fade 3 is
      // assigned to 12 and names[12] is "Speed", the row reads " - [3] Speed". A destination
      // beyond the list gives an empty name.
      const std::string parameter = a.Destination < names.size() ? names[a.Destination] : "";
      settings->SetSubTrackName(row, described ? " - [" + std::to_string(k) + "] " + parameter : cls->GetCommandName());
    }
}

// Draws the thumbnails first and then the remaining lines as text below them. The tooltip is built
// from the hints of all lines, including those whose picture is drawn.
void TLumaGRIDObjectSpurControl::PaintObjectHeader(QPainter& painter) {
  SyncGroupButtons();
  if (!GlobalMediaManager.load() || IsProgramBusy()) return;
  const std::vector<TLumaGRIDHeaderLine> lines = HeaderLines();
  HeaderHint = StatusTitle();
  for (const TLumaGRIDHeaderLine& line : lines) HeaderHint += line.Hint;
  // The pictures one below the other from the top; they share the height when it is short,
  // and with 16 pixels or less there is no room for any.
  constexpr int32_t kTop = 22;
  int32_t pictures = 0;
  // Lines whose picture has no thumbnail are not counted, as they are drawn as text and need no
  // square.
  for (const TLumaGRIDHeaderLine& line : lines) pictures += line.Picture && line.Picture->GetThumbnail() ? 1 : 0;
  const int32_t room = HeaderPanel->height() - kTop;
  // The square is as wide as the space left of the labels. With labels at 64 a side is 60; three
  // pictures would need 180, so with 120 pixels of room the side shrinks to 40.
  int32_t side = GetLabelX() - 4;
  if (pictures > 0 && pictures * side > room) side = room / pictures;
  const bool drawPictures = pictures > 0 && room > 16 && side > 0;
  HeaderTextY = kTop;
  for (const TLumaGRIDHeaderLine& line : lines) {
    const QImage* thumbnail = line.Picture ? line.Picture->GetThumbnail() : nullptr;
    if (!drawPictures || !thumbnail) continue;
    const QRect square(3, HeaderTextY, side, side);
    const QImage scaled = thumbnail->scaled(square.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Scaling keeps the proportions, so the picture is centred in its square. With a side of 40, a
    // 160 by 80 thumbnail becomes 40 by 20 and is moved down by 10.
    painter.drawImage(square.topLeft() + QPoint((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled);
    const QFontMetrics metrics(painter.font());
    // The width is kept from going below zero when the squares are very small.
    const QString text = metrics.elidedText(QString::fromStdString(line.Text), Qt::ElideRight, std::max(0, side - 6));
    const int32_t baseline = square.bottom() - metrics.descent();
    painter.setPen(Qt::black);
    // A black copy one pixel to the right and below, then the white text over it, stays readable
    // on light and dark pictures.
    painter.drawText(square.left() + 4, baseline + 1, text);
    painter.setPen(Qt::white);
    painter.drawText(square.left() + 3, baseline, text);
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(square.left(), square.bottom() + 1, square.right(), square.bottom() + 1);
    // Two pixels are added for the separator line below the square. After the loop this position
    // lies beneath the last picture, where the text lines begin.
    HeaderTextY += side + 2;
  }
  for (const TLumaGRIDHeaderLine& line : lines)
    if (!drawPictures || !line.Picture || !line.Picture->GetThumbnail()) DrawHeaderTextLine(painter, line.Text, true);
  HeaderPanel->setToolTip(QString::fromStdString(HeaderHint));
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_LumaGRID_SpurControl() {
  // When the startup manager refuses the start, nothing below is set up.
  if (!StartupManager_InitUnit("LumaGRID_SpurControl")) return;
  TTables& t = Tables();
  t.GlobalRows = LumaGRIDGlobalSubTrackTable();
  t.ObjectRows = LumaGRIDObjectSubTrackTable();
  // The class lists are emptied first, so starting the unit again does not add the same classes
  // twice.
  t.GlobalClasses.clear();
  t.ObjectClasses.clear();
  // The tables must be complete before the track classes are registered below, because a track's
  // descriptor hands them out as its rows and command classes.
  RegisterSubTrackClasses(t.GlobalRows, t.GlobalClasses);
  RegisterSubTrackClasses(t.ObjectRows, t.ObjectClasses);
  TLumaGRIDGlobalSpurControl::ClassDescriptor().ResetAddressUsage(false);
  TLumaGRIDObjectSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetLumaGRIDGlobalSpurControlClass(&TLumaGRIDGlobalSpurControl::ClassDescriptor());
  SetLumaGRIDObjectSpurControlClass(&TLumaGRIDObjectSpurControl::ClassDescriptor());
  RegisterTrackClass(&TLumaGRIDGlobalSpurControl::ClassDescriptor());
  RegisterTrackClass(&TLumaGRIDObjectSpurControl::ClassDescriptor());
  InstallLoadObjectTrackHooks();
  InstallLoadCommandTrackHooks();
}

// The teardown is limited to the first application instance, but the startup manager is told about
// the end in either case.
void FinalizeUnit_LumaGRID_SpurControl() {
  if (IsFirstApplicationInstance()) {
    RemoveLoadObjectTrackHooks();
    RemoveLoadCommandTrackHooks();
    FreeLumaGRIDTrackMenus();
    SetLumaGRIDGlobalSpurControlClass(nullptr);
    SetLumaGRIDObjectSpurControlClass(nullptr);
    // Must come after the two reset calls above: the accessor then no longer returns this unit's
    // class, and what it returns is registered in place of the entry found under that name.
    if (FindTrackClassByName("TLumaGRIDGlobalSpurControl")) RegisterTrackClass(&LumaGRIDGlobalSpurControlClass());
    if (FindTrackClassByName("TLumaGRIDObjectSpurControl")) RegisterTrackClass(&LumaGRIDObjectSpurControlClass());
    TLumaGRIDGlobalSpurControl::ClassDescriptor().ResetAddressUsage(false);
    TLumaGRIDObjectSpurControl::ClassDescriptor().ResetAddressUsage(false);
    // Icon references handed out earlier become invalid here. The track headers are not affected,
    // since their constructors turned the images into pixmaps.
    gPictures.reset();
    ResetAutoSelection();
  }
  StartupManager_FinalizeUnit("LumaGRID_SpurControl");
}
