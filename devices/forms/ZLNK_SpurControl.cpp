/*
 * Draws one Z-LNK device's commands as a timeline track and runs the controls in the track's
 * header. User actions in the header go through the bus manager to the track's own device, or to
 * the whole selected group, and the display is then refilled from the values the devices were last
 * sent. Brightness, output, tray and relay actions are ignored while the engine plays. A paint
 * pass first sets the paint members (batch, column map, colours, font metrics) and then walks the
 * command lists from back to front, so the drawing methods rely on values that hold only during
 * that pass. Unit start registers the track class and its menus, and unit end takes both back.
 */
#include "devices/forms/ZLNK_SpurControl.h"

#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_PaintBatch.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/SchiebeRegler_Component.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "ui/KEL_Components.h"

namespace {

// Named colours of the drawing.
const QColor kAqua(0, 255, 255), kYellow(255, 255, 0), kFuchsia(255, 0, 255), kRed(255, 0, 0), kSilver(192, 192, 192),
    kGrey(128, 128, 128), kWhite(255, 255, 255), kBlack(0, 0, 0);

// The pictures are drawn in code when the object is constructed. None is never painted and so
// stays a null QImage, which DrawRelayCommand tests with isNull() before it draws an action.
struct TZLNKPictures {
  QImage RelayOpen, RelayClose, RS232, IR, None;
  TZLNKPictures() {
    // A switch drawn open or closed on black (black is transparent).
    auto relay = [](bool closed) {
      QImage image(16, 16, QImage::Format_ARGB32);
      image.fill(Qt::transparent);
      QPainter p(&image);
      p.setPen(QPen(QColor(255, 255, 255), 2));
      p.drawLine(2, 12, 6, 12);
      p.drawLine(10, 12, 14, 12);
      // Both leads lie at y 12. A closed contact joins them on that height, while an open one ends
      // at y 5, seven pixels above the right lead.
      p.drawLine(6, 12, 10, closed ? 12 : 5);
      return image;
    };
    RelayOpen = relay(false);
    RelayClose = relay(true);
    // A plug with its pins, and a lamp sending rays.
    RS232 = QImage(16, 16, QImage::Format_ARGB32);
    RS232.fill(QColor(0, 0, 128));
    {
      QPainter p(&RS232);
      p.setPen(kWhite);
      p.drawRect(2, 4, 11, 7);
      for (int x = 4; x <= 11; x += 2) p.drawPoint(x, 7);
    }
    IR = QImage(16, 16, QImage::Format_ARGB32);
    IR.fill(QColor(96, 0, 0));
    {
      QPainter p(&IR);
      p.setPen(kWhite);
      p.drawEllipse(2, 5, 5, 5);
      p.drawLine(9, 4, 14, 2);
      p.drawLine(9, 7, 14, 7);
      p.drawLine(9, 10, 14, 12);
    }
  }
};
// Built on first use and dropped at the unit's end. The image functions below hand out references
// into this object, so a reference must not be kept beyond that point.
std::unique_ptr<TZLNKPictures> gZLNKPictures;
TZLNKPictures& ZLNKPictures() {
  if (!gZLNKPictures) gZLNKPictures = std::make_unique<TZLNKPictures>();
  return *gZLNKPictures;
}

TBaseCustomSpurControl* AppendZLNKTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TZLNKSpurControl>(owner);
}

// Ties the list indexes of this track to the command classes. An index outside the seven yields
// nullptr, which GetCommandListByIndex passes on as "no list" and PaintCommands skips.
const TCommandClassDescriptor* ListClassOf(int32_t index) {
  switch (index) {
    case TZLNKSpurControl::ListFade: return &TZLNKLampCommand::ClassDescriptor();
    case TZLNKSpurControl::ListTransport: return &TZLNKTransportCommand::ClassDescriptor();
    case TZLNKSpurControl::ListShutter: return &TZLNKShutterCommand::ClassDescriptor();
    case TZLNKSpurControl::ListStandby: return &TZLNKStandbyCommand::ClassDescriptor();
    case TZLNKSpurControl::ListRelay: return &TZLNKRelaisCommand::ClassDescriptor();
    case TZLNKSpurControl::ListRS232: return &TZLNKRS232Command::ClassDescriptor();
    case TZLNKSpurControl::ListIR: return &TZLNKIRCommand::ClassDescriptor();
    default: return nullptr;
  }
}

// The start of the next command of the command's list that is not deleted, or -1.
int64_t NextStart(const TCustomCommand& command) {
  // Deleted commands can still stand in the list, so the search steps on until it finds a live one
  // or runs out of neighbours. Callers test for a result of at least 0 and otherwise let the
  // command reach to the right end of the track.
  for (int32_t step = 1;; ++step) {
    const TCustomCommand* next = command.GetNeighbour(step);
    if (!next) return -1;
    if (!next->IsDeleted()) return next->StartTime();
  }
}

// A typed number: its digits only, a leading "-" negates.
int32_t TypedNumber(const QString& text) {
  // "100%" gives 100, "1a2" gives 12 and an empty text gives 0. The value is capped at INT32_MAX
  // after each digit, so even a very long entry can overflow neither the 64-bit sum nor the cast
  // below.
  int64_t value = 0;
  for (const QChar ch : text)
    if (ch.isDigit()) value = std::min<int64_t>(value * 10 + ch.digitValue(), INT32_MAX);
  return int32_t(text.trimmed().startsWith('-') ? -value : value);
}

// A command without a store counts as not focused.
bool IsFocused(const TCustomCommand& command) {
  TCommandListmanager* store = command.Store();
  return store && store->GetFocusedCommand() == &command;
}

// With bottomLeft set, y is the row just below the marker instead of its top row, so passing h - 2
// puts the marker's last row at h - 3.
void DrawMarker(QPainter& p, int32_t x, int32_t y, bool bottomLeft) {
  const QImage& marker = AnfasserNormalBitmap();
  p.drawImage(x, bottomLeft ? y - marker.height() : y, marker);
}

}  // namespace

const QImage& ZLNKRelayActionImage(uint8_t action) {
  TZLNKPictures& pictures = ZLNKPictures();
  return action == TZLNKRelaisCommand::Open ? pictures.RelayOpen
                                            : (action == TZLNKRelaisCommand::Close ? pictures.RelayClose : pictures.None);
}
const QImage& ZLNKRS232CommandImage() { return ZLNKPictures().RS232; }
const QImage& ZLNKIRCommandImage() { return ZLNKPictures().IR; }

// ---------------------------------------------------------------------------------------
// The class

TCommandList* TZLNKSpurControl::TClass::GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                                              int32_t address) const {
  const TCommandClassDescriptor* list = ListClassOf(classIndex);
  return store && list ? store->GetCommandList(list, address, false) : nullptr;
}

// The descriptor is created on the first call and is the same object from then on. Unit start
// registers its address and unit end resets it, so it has to be this static and not a copy.
const TZLNKSpurControl::TClass& TZLNKSpurControl::ClassDescriptor() {
  static const TClass descriptor("TZLNKSpurControl", &TCustomSpurControl::ClassDescriptor(),
                                 &CreateSpurControlInRow<TZLNKSpurControl>, &AppendZLNKTrack);
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// The track

TZLNKSpurControl::TZLNKSpurControl(TSpurPanel* row) : TCustomSpurControl(row) {
  if (AddressButton) {
    AddressButton->setFixedWidth(26);
    AddressButton->setToolTip("Number of displayed Z-LNK device");
  }
  CreateNameButton();
  busAddress_ = new TKELSpeedButtonNoSubClassing(GetHeaderPanel());
  busAddress_->setObjectName("BusAddressButton");
  busAddress_->setAutoRaise(true);
  busAddress_->setFixedSize(26, 16);
  connect(busAddress_, &QToolButton::clicked, this, [this] { ChooseBusAddress(); });
  enabled_ = new TKELSpeedButtonNoSubClassing(GetHeaderPanel());
  enabled_->setObjectName("EnabledButton");
  enabled_->setAutoRaise(true);
  enabled_->setFixedSize(20, 16);
  enabled_->setToolTip("Enable or disable this device");
  connect(enabled_, &QToolButton::clicked, this, [this] { ToggleTrackEnabled(); });
  typeLabel_ = new QLabel(GetHeaderPanel());
  typeLabel_->setObjectName("Label_DeviceType");
  typeLabel_->setToolTip("Type of device");
  typeLabel_->setAttribute(Qt::WA_TranslucentBackground);
  typeLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
  // Until the bus is scanned no type is known.
  typeLabel_->setText("not detected");
  // Holds the name of the picture on display. UpdateAddressDisplay compares against it and skips
  // an unchanged picture, so the name and the pixmap must be set together.
  iconName_ = "IC_TRACK_ZLNKDEVICE_PROJEKTOR";
  if (Icon) Icon->setPixmap(QPixmap::fromImage(ZLNKHeaderPicture(iconName_)));
  PopupMenu = ZLNKSpurPopupMenu();
  if (QWidget* header = GetHeaderPanel()) {
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this] { PopupHeaderMenu(); });
  }
  // This call creates the controls that depend on the device class and fills them; the alignment
  // after it then has the whole set to place.
  UpdateAddressDisplay();
  AlignHeaderControls();
}

TZLNKSpurControl::~TZLNKSpurControl() = default;

// Looked up afresh on each call because the address can change. The result can be null, and
// callers test it instead of keeping it.
TZLNKDevice* TZLNKSpurControl::Device() const { return ZLNKDeviceOfAddress(Address); }

// Null without an engine, and also when the engine's manager is not a TZLnkManager. The handlers
// then do nothing.
TZLnkManager* TZLNKSpurControl::Bus() const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TZLnkManager*>(engine->ZLnkManager()) : nullptr;
}

// The handlers for brightness, output, tray and relays ask this first, so manual input does not
// interfere with a running show. Without an engine nothing counts as playing.
bool TZLNKSpurControl::Playing() const {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine && engine->TransportState() == 3;
}

// An address out of range is clamped to the nearest device. The header is refreshed after the base
// call because the refresh finds its device through Address.
void TZLNKSpurControl::SetAddress(int32_t address) {
  address = std::clamp(address, 0, ZLNKDeviceCount - 1);
  if (TZLNKDevice* device = ZLNKDeviceOfAddress(address)) device->MarkAllChanged();
  TCustomSpurControl::SetAddress(address);
  UpdateAddressDisplay();
}

// The state belongs to the device whenever there is one, so tracks showing the same device share
// it. ownEnabled_ serves just a track without a device, and IsTrackEnabled reads by the same rule.
void TZLNKSpurControl::SetTrackEnabled(bool enabled) {
  if (TZLNKDevice* device = Device())
    device->SetEnabled(enabled);
  else
    ownEnabled_ = enabled;
  UpdateHeaderAndCursor();
}

bool TZLNKSpurControl::IsTrackEnabled() {
  const TZLNKDevice* device = Device();
  return device ? device->Enabled() : ownEnabled_;
}

// The track's own device comes first and is in the result even if nothing is selected. Others join
// only if the own device is selected too: with 1, 2 and 5 selected, track 2 gets {2, 1, 5} while
// track 3 gets {3}.
std::vector<int32_t> TZLNKSpurControl::GroupedDevices() const {
  std::vector<int32_t> devices{Address};
  TZLnkManager* bus = Bus();
  const TZLNKDevice* own = Device();
  if (!bus || !own || !own->Selected()) return devices;
  for (int32_t d = 0; d < ZLNKDeviceCount; ++d)
    if (d != Address && bus->GetDevice(d).Selected()) devices.push_back(d);
  return devices;
}

// Sets the momentary level and leaves the stored Output setting alone, unlike the two output
// handlers below. The bus takes tenths of a percent, so 75 goes out as 750. A shutter last sent as
// set is cleared before the level follows.
void TZLNKSpurControl::BrightnessMovedByUser(int32_t percent) {
  TZLnkManager* bus = Bus();
  if (!bus || Playing()) return;
  for (const int32_t d : GroupedDevices()) {
    if (bus->GetDevice(d).LastSentShutter()) bus->SendCommand(d, zcShutter, 0);
    bus->SendCommand(d, zcBrightness, percent * 10);
  }
}

// The new value is computed once from the own device and given to the whole group. With the own
// output at 80 and another at 60, a step up puts both at 81. Differences within the group are
// lost, unlike with the tray.
void TZLNKSpurControl::OutputStepped(bool up) {
  TZLnkManager* bus = Bus();
  TZLNKDevice* own = Device();
  if (!bus || !own || Playing()) return;
  const int32_t output = std::clamp(own->Settings().Output + (up ? 1 : -1), 0, 100);
  for (const int32_t d : GroupedDevices()) {
    TZLNKDevice& device = bus->GetDevice(d);
    device.SetOutput(output);
    if (device.LastSentShutter()) bus->SendCommand(d, zcShutter, 0);
    bus->SendCommand(d, zcBrightness, output * 10);
  }
  UpdateAddressDisplay();
}

// Called when the edit is left, whether or not the text was changed. Devices that already have the
// value are skipped, so merely passing through the edit sends nothing to them. The refresh at the
// end rewrites the text, so an entry of 250 is seen as 100%.
void TZLNKSpurControl::OutputEntered(const QString& text) {
  TZLnkManager* bus = Bus();
  if (!bus || Playing()) return;
  const int32_t output = std::clamp(TypedNumber(text), 0, 100);
  for (const int32_t d : GroupedDevices()) {
    TZLNKDevice& device = bus->GetDevice(d);
    if (device.Settings().Output == output) continue;
    device.SetOutput(output);
    bus->SendCommand(d, zcBrightness, output * 10);
  }
  UpdateAddressDisplay();
}

// Each device steps from its own last position, so the offsets within a group are kept until a
// limit is met.
void TZLNKSpurControl::TrayStepped(bool up) {
  TZLnkManager* bus = Bus();
  if (!bus || Playing()) return;
  for (const int32_t d : GroupedDevices()) {
    TZLNKDevice& device = bus->GetDevice(d);
    if (device.LastSentShutter()) bus->SendCommand(d, zcShutter, 0);
    int32_t position = std::max(0, device.LastSentSlidePosition() + (up ? 1 : -1));
    // Stepping may go one place past the tray size, but no further. With a tray of 80, a step up
    // from 81 gives 82 and is cut back to 81. That position was sent before, and the device is
    // marked as changed ahead of sending it again.
    if (position > device.Settings().TraySize + 1) {
      position = device.Settings().TraySize + 1;
      device.MarkAllChanged();
    }
    bus->SendCommand(d, zcSlidePosition, position);
  }
  UpdateHeaderAndCursor();
}

// The typed number is turned into a distance from the own device's position, and the group moves
// by that distance. With the own device at 10 and another at 20, typing 15 sends them to 15 and
// 25. The upper limit is the tray size itself, one less than when stepping.
void TZLNKSpurControl::TrayEntered(const QString& text) {
  TZLnkManager* bus = Bus();
  const TZLNKDevice* own = Device();
  if (!bus || !own || Playing()) return;
  const int32_t step = TypedNumber(text) - own->LastSentSlidePosition();
  for (const int32_t d : GroupedDevices()) {
    TZLNKDevice& device = bus->GetDevice(d);
    int32_t position = std::max(0, device.LastSentSlidePosition() + step);
    if (position > device.Settings().TraySize) {
      position = device.Settings().TraySize;
      device.MarkAllChanged();
    }
    bus->SendCommand(d, zcSlidePosition, position);
  }
  UpdateHeaderAndCursor();
}

void TZLNKSpurControl::RelayButtonClicked() {
  TZLnkManager* bus = Bus();
  if (!bus || Playing()) return;
  // The states of all the buttons go out as one mask, with button 1 in bit 0: buttons 1 and 3 down
  // give 5. Qt has already toggled a checkable button when it emits clicked, so the mask holds the
  // new state. Grouped devices take over the whole mask, not just the one relay that changed.
  int32_t bits = 0;
  for (size_t i = 0; i < relays_.size(); ++i)
    if (relays_[i] && relays_[i]->isChecked()) bits |= 1 << i;
  for (const int32_t d : GroupedDevices()) bus->SendCommand(d, zcRelays, bits);
}

void TZLNKSpurControl::ChooseBusAddress() {
  TZLnkManager* bus = Bus();
  if (!bus || !busAddress_) return;
  TForm_SelectZLNKAddressDLG dialog(this);
  // The dialog starts from the text on the button. If that text is no valid address, for instance
  // because it was never filled, Populate returns false and the dialog is not opened.
  if (!dialog.Populate(busAddress_->text().toStdString())) return;
  dialog.move(QCursor::pos());
  if (dialog.exec() != QDialog::Accepted) return;
  int32_t address = 0;
  if (!TZLnkManager::ParseAddress(dialog.ChosenText(), address)) return;
  // Two kinds of address meet here: Address is the device's number in the program, address its
  // place on the bus. The new place is assigned and scanned before the refresh, because the header
  // shows the type the bus reports for this device.
  bus->SetDeviceAddress(Address, address);
  bus->ScanDevice(address);
  UpdateAddressDisplay();
}

// Both refresh methods call this first, so the controls follow a change of device class wherever
// it is noticed. Without a device the projector's set is shown.
void TZLNKSpurControl::RebuildClassControls() {
  const TZLNKDevice* device = Device();
  const uint8_t deviceClass = device ? device->Settings().DeviceClass : uint8_t(zdcProjector);
  if (deviceClass == shownClass_) return;
  // Stored before anything is deleted or built, so a nested call returns at the test above.
  shownClass_ = deviceClass;
  // The old controls are deleted at once and not through the event loop. Nothing reached from one
  // of their own callbacks may therefore change the device's class. The pointers are cleared
  // because the placing and refresh methods use them to tell which controls exist.
  delete output_;
  delete tray_;
  delete slider_;
  delete status_;
  output_ = nullptr;
  tray_ = nullptr;
  slider_ = nullptr;
  status_ = nullptr;
  for (auto*& relay : relays_) {
    delete relay;
    relay = nullptr;
  }
  QWidget* header = GetHeaderPanel();
  if (!header) return;
  if (deviceClass == zdcProjector || deviceClass == zdcAnalog) {
    output_ = new TMouseUpDownEdit(header);
    output_->setObjectName("Edit_Output");
    output_->setFrame(false);
    // "100%" whole in the header's font: a narrower edit scrolls it and cuts its left edge.
    output_->setFixedSize(std::max(32, output_->fontMetrics().horizontalAdvance("100%") + 8), 16);
    output_->setAlignment(Qt::AlignCenter);
    output_->setToolTip("Maximum brightness / max-output / max-power");
    output_->OnMouseUpDown = [this](QObject*, bool up) { OutputStepped(up); };
    output_->OnExit = [this](TMouseUpDownEdit* edit) { OutputEntered(edit->text()); };
    // A child added to a header that is already visible stays hidden until it is shown, and
    // PlaceRow17 leaves hidden controls out of the row.
    output_->show();
    if (deviceClass == zdcProjector) {
      tray_ = new TMouseUpDownEdit(header);
      tray_->setObjectName("Edit_Tray");
      tray_->setFixedSize(32, 16);
      tray_->setFrame(false);
      tray_->setToolTip("Tray-position / slide-number");
      QFont bold = tray_->font();
      bold.setBold(true);
      tray_->setFont(bold);
      // The slide number in the projector commands' yellow, on dark ground to be read.
      tray_->setStyleSheet("color: yellow; background-color: black;");
      tray_->setAlignment(Qt::AlignCenter);
      tray_->OnMouseUpDown = [this](QObject*, bool up) { TrayStepped(up); };
      tray_->OnExit = [this](TMouseUpDownEdit* edit) { TrayEntered(edit->text()); };
      tray_->show();
    }
    slider_ = new TBrightnessRegler(header);
    slider_->setObjectName("BrightnessRegler");
    slider_->setFixedHeight(16);
    // Only movements made with the mouse are sent. Changes made by the program, such as following
    // the last sent level, must not go back to the bus as new commands.
    slider_->OnValueChanged = [this](TSchiebeRegler* sender, bool byMouse) {
      if (byMouse) BrightnessMovedByUser(sender->GetValue());
    };
    slider_->show();
  } else if (deviceClass == zdcRelay) {
    for (size_t i = 0; i < relays_.size(); ++i) {
      auto* relay = new TKELSpeedButtonNoSubClassing(header);
      relay->setObjectName(QString("RelayButton%1").arg(i + 1));
      relay->setCheckable(true);
      relay->setFixedSize(32, 16);
      relay->setText(QString::number(i + 1));
      relay->setToolTip(QString("State of relays %1").arg(i + 1));
      // The signal clicked is emitted for user action but not by setChecked, so
      // UpdateHeaderAndCursor can set the buttons without sending relay commands.
      connect(relay, &QToolButton::clicked, this, [this] { RelayButtonClicked(); });
      relay->show();
      relays_[i] = relay;
    }
  } else {
    status_ = new QLabel(header);
    status_->setObjectName("Label_Status");
    status_->setAttribute(Qt::WA_TranslucentBackground);
    status_->show();
  }
  UpdateFocusControl();
  PlaceRow17();
}

// Places the second header row from left to right and closes the gaps of missing or hidden
// controls; the slider takes what is left. In a header 200 wide with no focus control, an output
// edit of 38 and a tray of 32, the tray lies at 39 and the slider at 72 with a width of 128.
void TZLNKSpurControl::PlaceRow17() {
  int32_t x = 0;
  for (QWidget* w : std::initializer_list<QWidget*>{focus_, output_, tray_})
    if (w && !w->isHidden()) {
      w->move(x, 17);
      x += w->width() + 1;
    }
  const int32_t headerWidth = GetHeaderPanel() ? GetHeaderPanel()->width() : 0;
  if (slider_) slider_->setGeometry(x, 17, std::max(1, headerWidth - x), 16);
  for (size_t i = 0; i < relays_.size(); ++i)
    if (relays_[i]) relays_[i]->move(int32_t(i) * 33, 17);
  if (status_) status_->setGeometry(1, 17, std::max(1, headerWidth - 1), 16);
}

void TZLNKSpurControl::UpdateEnabledButton() {
  if (!enabled_) return;
  const TZLNKDevice* device = Device();
  TZLnkManager* bus = Bus();
  // The cases below are tested in order of precedence and the first match wins: global standby,
  // then a closed port, then the device's own standby. Global standby is the only one that also
  // replaces the picture of a disabled device.
  const bool on = IsTrackEnabled();
  std::string glyph = on ? "BM_BUTTON_ENABLED" : "BM_BUTTON_DISABLED";
  std::string hint = on ? "Device is enabled" : "Device is disabled";
  if (bus && bus->GlobalStandby()) {
    glyph = "BM_BUTTON_GLOBALSTANDBY";
    hint = "\"Global-standby-mode\" is active\r\n (Click to switch off \"Global-standby-mode\")";
  } else if (on && device && bus && !bus->IsDevicePortOpen(Address)) {
    glyph = "BM_BUTTON_COM_ERROR";
    hint = "Device is enabled, but the selected COM-port is not OK (" +
           bus->GetAddressPortName(bus->GetDeviceAddress(Address)) + ")";
  } else if (on && device && device->LastSentStandby()) {
    glyph = "BM_BUTTON_DEVICESTANDBY";
    hint = "Device is enabled, but a \"standby-command\" is active";
  } else if (on && device && device->Settings().DeviceClass == zdcProjector) {
    hint += "\r\n (Projector will transport to zero and lamp will be switched off,\r\n  EKTAPRO\u00B4s enter standby-mode)";
  }
  // This runs with each header refresh, so the icon is rebuilt only when the picture's name
  // changes. The hint is set each time because its port name can change while the picture stays
  // the same.
  if (glyph != enabledGlyph_) {
    enabledGlyph_ = glyph;
    enabled_->setIcon(QIcon(QPixmap::fromImage(ZLNKHeaderPicture(glyph))));
    enabled_->setIconSize(QSize(16, 14));
    enabled_->setText(QString());
  }
  enabled_->setToolTip(QString::fromStdString(hint));
}

void TZLNKSpurControl::AlignHeaderControls() {
  TCustomSpurControl::AlignHeaderControls();
  QWidget* header = GetHeaderPanel();
  if (!header) return;
  // The first row continues from wherever the base class has put the address button, so the base
  // alignment must have run before. The name button gets the remaining width, at least one pixel.
  int32_t x = AddressButton ? AddressButton->x() + AddressButton->width() + 1 : 0;
  for (QWidget* w : std::initializer_list<QWidget*>{busAddress_, enabled_})
    if (w) {
      w->move(x, 0);
      x += w->width() + 1;
    }
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton())
    name->setGeometry(x, 0, std::max(1, header->width() - x), 16);
  if (typeLabel_) {
    // The two rows above end at y 33. The type label needs five pixels below them: it shows in a
    // header of 38 but not in one of 37.
    const int32_t height = header->height() - 33;
    typeLabel_->setGeometry(0, 33, header->width(), std::max(1, height));
    typeLabel_->setVisible(height >= 5);
  }
  PlaceRow17();
}

void TZLNKSpurControl::UpdateAddressDisplay() {
  TCustomSpurControl::UpdateAddressDisplay();
  // Comes before the filling below, which writes into controls that this call may delete or
  // create.
  RebuildClassControls();
  UpdateFocusControl();
  PlaceRow17();
  TZLnkManager* bus = Bus();
  const TZLNKDevice* device = Device();
  if (device && Icon) {
    const std::string icon = ZLNKTrackIconName(*device);
    if (icon != iconName_) {
      iconName_ = icon;
      Icon->setPixmap(QPixmap::fromImage(ZLNKHeaderPicture(icon)));
    }
  }
  if (busAddress_ && bus) {
    const std::string text = TZLnkManager::FormatAddress(bus->GetDeviceAddress(Address));
    busAddress_->setText(QString::fromStdString(text));
    busAddress_->setToolTip(QString::fromStdString("Assigned Z-LNK address for this device: " + text + "  --> " +
                                                   bus->GetAddressPortName(bus->GetDeviceAddress(Address))));
  }
  if (device && output_) {
    const int32_t output = device->Settings().Output;
    output_->SetText(QString::number(output) + "%");
    // Moves the view back to the start of the text, so the number is seen and not just its end.
    output_->setCursorPosition(0);
    // An output held below 100 percent is marked in red; the empty style sheet takes the mark away
    // again.
    output_->setStyleSheet(output >= 100 ? QString() : QStringLiteral("background-color: red;"));
    if (slider_) slider_->SetOutputLimit(output);
  }
  // The status lines of a projector, each on a line of its own.
  std::string status;
  if (device && device->Settings().DeviceClass == zdcProjector) {
    if (device->MotorError)
      status += "\r\n FATAL ERROR: Projector indicates JAM. Turn it off and check the tray!";
    else if (device->NoResponse)
      status += "\r\n ERROR: No projector connected or connected projector is switched off.";
    if (device->Lamp1Defect && device->Lamp2Defect)
      status += "\r\n FATAL ERROR: Both lamps are defect. Change lamps!";
    else if (device->Lamp1Defect)
      status += "\r\n Lamp1 is defect.";
    else if (device->Lamp2Defect)
      status += "\r\n Lamp2 is defect.";
    if (device->StandbyOn) status += "\r\n Standby-mode is on.";
    if (device->HighLightOn) status += "\r\n HighLight is on.";
    if (device->LowLamp) status += "\r\n LowLight is active (Economy-mode).";
  }
  // The type the last scan found at the device's bus address.
  const int32_t scanned = bus ? bus->GetDeviceType(Address) : 0;
  // The scanned type is only shown in the label and the hints. Which controls the header has
  // depends on the class in the device's settings, so the two can differ.
  const std::string typeName = ZLNKDeviceInfo(scanned).Name;
  const std::string typeHint =
      "Scanned devicetype: " + typeName + "  " + (device ? device->StatusText : std::string()) + status;
  if (typeLabel_) {
    typeLabel_->setText(QString::fromStdString(typeName));
    typeLabel_->setToolTip(QString::fromStdString(typeHint));
  }
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton()) {
    const std::string text = device ? device->Name() : "Z-LNK device " + std::to_string(Address);
    name->setText(QString::fromStdString(text));
    name->setToolTip(QString::fromStdString(text + "\r\n " + typeHint));
    if (GetHeaderPanel())
      GetHeaderPanel()->setToolTip(
          QString::fromStdString(text + " [" + std::to_string(Address) + "]\r\n " + typeHint));
  }
  UpdateHeaderAndCursor();
}

// The lighter refresh: it copies the last sent values into the controls, whereas
// UpdateAddressDisplay also renews names, addresses and hints and ends by calling this method. The
// values must be set in ways that do not trigger the handlers, or each refresh would send
// commands.
void TZLNKSpurControl::UpdateHeaderAndCursor() {
  RebuildClassControls();
  const TZLNKDevice* device = Device();
  UpdateEnabledButton();
  if (device) {
    if (slider_) slider_->SetValueSilent(device->LastSentBrightness());
    if (tray_) {
      // A last position of 255 is shown as 0.
      const int32_t slide = device->LastSentSlidePosition();
      tray_->SetText(QString::number(slide == 255 ? 0 : slide));
    }
    for (size_t i = 0; i < relays_.size(); ++i)
      if (relays_[i]) relays_[i]->setChecked(device->GetLastSentRelay(int32_t(i)));
    if (status_)
      status_->setText(QString::fromStdString(device->Settings().DeviceClass == zdcInfrared ? device->LastSentIRText()
                                                                                             : device->LastSentSerialText()));
  }
  TCustomSpurControl::UpdateHeaderAndCursor();
}

// ---------------------------------------------------------------------------------------
// The address chooser

TForm_SelectZLNKAddressDLG::TForm_SelectZLNKAddressDLG(QWidget* parent) : QDialog(parent) {
  setObjectName("Form_SelectZLNKAddressDLG");
  setWindowTitle("Select Z-LNK address");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox_AvailableAddresses = new QListWidget(this);
  ListBox_AvailableAddresses->setObjectName("ListBox_AvailableAddresses");
  layout->addWidget(ListBox_AvailableAddresses);
  // A single click both selects and closes. ChosenText can read the list's current item
  // afterwards, since the click has made the clicked item current.
  connect(ListBox_AvailableAddresses, &QListWidget::itemClicked, this, [this] { accept(); });
}

// Returns false on a text that is no address, before the list is touched.
bool TForm_SelectZLNKAddressDLG::Populate(const std::string& currentText) {
  int32_t current = 0;
  if (!TZLnkManager::ParseAddress(currentText, current)) return false;
  ListBox_AvailableAddresses->clear();
  for (int32_t a = 0; a < ZLNKBusAddressCount; ++a) {
    // Only the first part of each address block is offered. If 4 of 8 were in use, the list would
    // hold 0 to 3, then 8 to 11. Rows and addresses therefore drift apart, which is why the
    // current row is taken from the list's count and not from the address.
    if (a % ZLNKAddressesPerBlock >= ZLNKUsedAddressesPerBlock) continue;
    ListBox_AvailableAddresses->addItem(QString::fromStdString(TZLnkManager::FormatAddress(a)));
    if (a == current) ListBox_AvailableAddresses->setCurrentRow(ListBox_AvailableAddresses->count() - 1);
  }
  // Qt reports -1 as the row height of an empty list, hence the lower bound of 1. The dialog grows
  // with its rows up to a height of 400.
  const int32_t rowHeight = std::max(1, ListBox_AvailableAddresses->sizeHintForRow(0));
  resize(120, std::min(rowHeight * ListBox_AvailableAddresses->count() + 4, 400));
  return true;
}

std::string TForm_SelectZLNKAddressDLG::ChosenText() const {
  const QListWidgetItem* item = ListBox_AvailableAddresses->currentItem();
  return item ? item->text().toStdString() : std::string();
}

// ---- Painting ----

namespace {
// Marks a column whose time is not computed yet. Zero would not do, as it is a valid time.
constexpr int64_t kUnknownColumnTime = INT64_MIN;

// The time of each column, for one view and width: the tracks of a timeline share it, so
// a repaint of them all takes each column's time once.
struct TZLNKColumnTimes {
  // No real view has a negative length or width, so the first paint finds a difference and sizes
  // the table.
  int64_t start = 0, length = -1;
  double width = -1.0;
  std::vector<int64_t> times;
};
TZLNKColumnTimes& ZLNKColumnTimes() {
  static TZLNKColumnTimes columnTimes;
  return columnTimes;
}
}  // namespace

void TZLNKSpurControl::PaintCommands(TTrackCanvas& canvas) {
  TCommandListmanager* store = GetOwner() ? GetOwner()->Store() : nullptr;
  if (!store) return;
  TZLNKDevice* device = Device();
  if (device) {
    // Before the transports and relays draw, their chains are brought up to date.
    if (device->TransportStatesChanged) device->RecomputeTransportCommands();
    if (device->RelayStatesChanged) device->RecomputeRelayStates();
  }
  // Held until the method returns, for as long as references to the commands are in use. If access
  // is not granted, nothing is painted.
  TCommandStoreAccess access(store, false);
  if (!access) return;
  paintAfterglowMS_ = device ? device->Settings().AfterglowTimeMS : TZLNKDeviceSettings{}.AfterglowTimeMS;
  const int64_t from = PixelToTime(canvas.ClipRect.left(), false);
  // One column past the clip, so that commands starting anywhere within the last visible column
  // are still in the range.
  const int64_t to = PixelToTime(canvas.ClipRect.right() + 1, false);
  const QPalette palette;
  paintLight_ = palette.color(QPalette::Light);
  paintDark_ = palette.color(QPalette::Dark);
  paintMetrics_ = std::make_unique<QFontMetrics>(TrackDrawingResources().Font8);
  QPainter& p = canvas.Painter;
  p.save();
  // The batch is destroyed after p.restore() below, when the painter has its old state back.
  // Nothing is left for its destructor to draw then, because each list ends with a flush.
  TZLNKPaintBatch batch(canvas, height());
  // When the batch has nothing to gather into, the pointer stays null and the drawing methods use
  // the painter directly.
  paintBatch_ = batch.Active() ? &batch : nullptr;
  paintColumns_ = ColumnMap(false);
  TZLNKColumnTimes& columnTimes = ZLNKColumnTimes();
  if (columnTimes.start != paintColumns_.start || columnTimes.length != paintColumns_.length ||
      columnTimes.width != paintColumns_.width) {
    columnTimes.start = paintColumns_.start;
    columnTimes.length = paintColumns_.length;
    columnTimes.width = paintColumns_.width;
    // One entry more than the width, because DrawLampCommand runs up to one column past the clip.
    // Times are discarded as soon as start, length or width differ from the last paint.
    columnTimes.times.assign(size_t(std::max(0, width() + 1)), kUnknownColumnTime);
  }
  const TColumnMap& column = paintColumns_;
  // The order of the indexes is the stacking order. Shutters have to follow the fades they darken,
  // and transports come after the shutters so that they are not darkened themselves.
  for (const int32_t index : {ListFade, ListShutter, ListTransport, ListRelay, ListStandby, ListRS232, ListIR}) {
    TCommandList* list = GetCommandListByIndex(index, Address);
    if (!list || list->Size() == 0) continue;
    // One command before the range: its hold area, relay states and bars reach into it.
    const int32_t first = std::max(0, list->IndexOfFirstEndAtOrAfter(0, from) - 1);
    const int32_t last = std::min(list->Size() - 1, list->IndexOfTime(to));
    for (int32_t i = first; i <= last; ++i) {
      TCustomCommand* c = list->At(i);
      // Fetching a later command into the cache only saves waiting time and changes no result.
      // Near the end of the list there is none ahead, hence the test.
      if (TCustomCommand* ahead = list->At(i + int32_t(TCommandList::kPrefetchAhead))) {
        ahead->PrefetchListFields();
        // A fade reads its own and its predecessor's level, which lie further in.
        if (index == ListFade)
          for (size_t at = 64; at < sizeof(TZLNKLampCommand); at += 64)
            __builtin_prefetch(reinterpret_cast<const char*>(ahead) + at);
      }
      if (!c || c->IsDeleted()) continue;
      const int32_t x1 = column(c->StartTime());
      if (x1 > canvas.ClipRect.right()) continue;
      // Zoomed out, a command that starts and ends in the column where the next one starts
      // is painted over by that one: it is left out (a selected one never).
      if (!c->IsSelected() && column(c->StartTime() + c->Duration()) == x1) {
        // Looks for the next live command, since a deleted one would paint nothing over this one.
        // Of ten short commands that all start and end in column 120, only the last is drawn.
        const TCustomCommand* next = nullptr;
        for (int32_t j = i + 1; j < list->Size() && !next; ++j)
          if (TCustomCommand* n = list->At(j); n && !n->IsDeleted()) next = n;
        if (next && column(next->StartTime()) == x1) continue;
      }
      switch (index) {
        case ListFade: DrawLampCommand(static_cast<TZLNKLampCommand&>(*c), canvas); break;
        case ListTransport: DrawTransportCommand(static_cast<TZLNKTransportCommand&>(*c), canvas); break;
        case ListShutter: DrawShutterOrStandby(static_cast<TZLNKCommand&>(*c), false, canvas); break;
        case ListStandby: DrawShutterOrStandby(static_cast<TZLNKCommand&>(*c), true, canvas); break;
        case ListRelay: DrawRelayCommand(static_cast<TZLNKRelaisCommand&>(*c), canvas); break;
        default: DrawPointCommand(static_cast<TZLNKCommand&>(*c), canvas); break;
      }
    }
    batch.Flush();  // the next list draws over this one
  }
  // The batch is a local object, so the member must not outlive this call.
  paintBatch_ = nullptr;
  p.restore();
}

// Takes a column's time from the shared table and fills it in on first use. A negative x becomes a
// huge index in the cast and is computed directly, like any column past the table. The table must
// already belong to the current view, which PaintCommands sees to.
int64_t TZLNKSpurControl::PaintColumnTime(int32_t x) {
  std::vector<int64_t>& times = ZLNKColumnTimes().times;
  const size_t i = size_t(x);
  if (i >= times.size()) return PixelToTime(x, false);
  if (times[i] == kUnknownColumnTime) times[i] = PixelToTime(x, false);
  return times[i];
}

void TZLNKSpurControl::DrawLampCommand(TZLNKLampCommand& command, TTrackCanvas& canvas) {
  QPainter& p = canvas.Painter;
  const int32_t w = width(), h = height();
  const int32_t base = h - 2, scale = h - 3;
  // Level 0 lies on the base row and level 100 on row 1. At a height of 43 the base is 41 and the
  // scale 40, so level 50 falls on row 21.
  auto row = [&](int32_t v) { return base - v * scale / 100; };
  const int32_t x1 = paintColumns_(command.StartTime());
  const int32_t x2 = paintColumns_(command.StartTime() + command.Duration());
  const int32_t c1 = std::clamp(x1, canvas.ClipRect.left(), canvas.ClipRect.right() + 1);
  const int32_t c2 = std::clamp(x2, canvas.ClipRect.left(), canvas.ClipRect.right() + 1);
  // The painted extent is also stored in the command, both whole and clipped. A command that
  // PaintCommands leaves out keeps the values of an earlier paint.
  command.PixelStart = x1;
  command.PixelEnd = x2;
  command.PixelStartClipped = c1;
  command.PixelEndClipped = c2;
  const bool selected = command.IsSelected();
  const QColor colour = selected ? kAqua : kYellow;
  // A fade starts from the level its predecessor in the list ends on, and the first one starts
  // from 0. A flash without a fade-in starts from 0 as well.
  int32_t startValue = 0;
  auto* flash = dynamic_cast<TZLNKFlashCommand*>(&command);
  if (!flash || flash->EffectiveFadeIn() > 0)
    if (const auto* previous = dynamic_cast<const TZLNKLampCommand*>(command.GetNeighbour(-1)))
      startValue = previous->DestBrightness();
  // Unselected and changing the level, a fade is only fills and lines of one colour.
  TZLNKPaintBatch* batch = !selected && startValue != command.DestBrightness() ? paintBatch_ : nullptr;
  // Whatever is painted directly must land on top of the commands gathered so far, so those go to
  // the canvas first.
  if (!batch && paintBatch_) paintBatch_->Flush();
  // The level held up to the next command of the list.
  int32_t xn = x2;
  if (command.DestBrightness() >= 1) {
    const int64_t next = NextStart(command);
    // Without a next command the level is held to the right edge of the track. A fade to 0 has no
    // hold area, and xn then stays at the fade's end.
    xn = next >= 0 ? paintColumns_(next) : w;
    if (x2 + 1 < xn) {
      const QRect hold(QPoint(x2 + 1, row(command.DestBrightness())), QPoint(xn, base));
      batch ? batch->AddFill(hold, colour) : p.fillRect(hold, colour);
    }
  }
  // The fade and its hold both end left of the clip, so there is nothing more to draw. A long hold
  // does reach into the view, which is why the test is on xn and not on x2.
  if (xn < canvas.ClipRect.left()) return;
  // The curve column by column; zoomed in, in the output's 50 ms steps.
  const bool steps = GetZoomTimePerPixel() < double(command.GetTimeResolution()) / 2.0;
  paintLines_.clear();
  // The end column is included, and the hold area above begins one column after it. Columns at
  // level 0 get no line, not even a dot on the base row.
  for (int32_t x = c1; x <= c2; ++x) {
    int64_t t = PaintColumnTime(x);
    if (steps) t = command.SnapToResolution(t);
    const int32_t v = int32_t(std::lround(command.BrightnessAt(startValue, t)));
    if (v > 0) paintLines_.emplace_back(x, row(v), x, base);
  }
  // The batch is chosen only for unselected fades that change the level, so the frames, markers
  // and cross below are never needed for it.
  if (batch) {
    for (const QLine& l : paintLines_) batch->AddLine(l, colour);
    batch->AddProgressIcon(command, TRect{x1, 0, x2, base});
    return;
  }
  p.setPen(colour);
  if (!paintLines_.empty()) p.drawLines(paintLines_.data(), int(paintLines_.size()));
  p.setBrush(Qt::NoBrush);
  if (selected) {
    // Under 16 pixels a selected fade is framed in fuchsia and has no markers. If start and end
    // share a column, a line stands in for the frame, as the outline of a rectangle would come out
    // two columns wide.
    if (x2 - x1 < 16) {
      p.setPen(kFuchsia);
      if (x1 == x2)
        p.drawLine(x1, 0, x1, base);
      else
        p.drawRect(QRect(QPoint(x1, 0), QPoint(x2, base)));
    } else {
      p.setPen(kRed);
      p.drawRect(QRect(QPoint(x1, 0), QPoint(x2, h - 1)));
      if (IsFocused(command)) DrawMarker(p, x2 - 3, TZLNKLampCommand::BrightnessToY(command.DestBrightness(), base) - 3, false);
    }
    if (flash && IsFocused(command) && x2 - x1 > 15) {
      // A focused flash has three more markers: the period at the bottom, the end of the fade-in
      // and the start of the fade-out at the top. The first two are measured from the command's
      // start, the last one back from its end.
      const int64_t s = command.StartTime(), e = command.StartTime() + command.Duration();
      DrawMarker(p, paintColumns_(s + flash->EffectivePeriod()) - 3, h - 2, true);
      DrawMarker(p, paintColumns_(s + flash->EffectiveFadeIn()) - 3, 0, false);
      DrawMarker(p, paintColumns_(e - flash->EffectiveFadeOut()) - 3, 0, false);
    }
  } else if (startValue == command.DestBrightness()) {
    // A fade that changes nothing.
    p.setPen(colour);
    p.drawRect(QRect(QPoint(x1 - 1, 0), QPoint(x2, base)));
    p.setPen(kSilver);
    p.drawLine(x1, 0, x2, base);
    p.drawLine(x1, base, x2, 0);
  }
  command.DrawProgressIcon(0, TRect{x1, 0, x2, base}, canvas);
}

void TZLNKSpurControl::DrawTransportCommand(TZLNKTransportCommand& command, TTrackCanvas& canvas) {
  QPainter& p = canvas.Painter;
  const int32_t afterglow = paintAfterglowMS_;
  // Three columns divide the command: start, end of the afterglow, and end. With these at 100, 110
  // and 160, columns 101 to 109 are black and the label has the 50 pixels from 110 on.
  const int32_t x1 = paintColumns_(command.StartTime());
  // Widened to 64 bits before the multiplication, which could exceed 32 bits.
  const int32_t xa = paintColumns_(command.StartTime() + int64_t(afterglow) * ShowTimePerMillisecond);
  const int32_t x2 = paintColumns_(command.StartTime() + command.Duration());
  const bool selected = command.IsSelected();
  const bool wide = selected && x2 - x1 > 6;
  const QString label = x2 - xa <= 1 ? QString()
                        : command.SlideNr() == TZLNKTransportCommand::NewTray ? QStringLiteral("NT")
                                                                               : QString::number(command.SlideNr());
  const bool labelled = !label.isEmpty() && paintMetrics_ && paintMetrics_->horizontalAdvance(label) < x2 - xa;
  // Unselected and unlabelled, a transport is only fills and lines.
  if (TZLNKPaintBatch* batch = !selected && !labelled ? paintBatch_ : nullptr) {
    // These calls repeat the painter's fill and lines further down in the same order, because a
    // later line wins the shared corner pixels. A change to one branch has to be made in the other
    // as well.
    if (x1 + 1 < xa) batch->AddFill(QRect(QPoint(x1 + 1, 2), QPoint(xa - 1, 14)), kBlack);
    batch->AddLine(QLine(x1, 14, x1, 1), paintLight_);
    batch->AddLine(QLine(x1, 1, x2, 1), paintLight_);
    batch->AddLine(QLine(x2, 1, x2, 14), paintDark_);
    batch->AddLine(QLine(x2, 14, x1, 14), paintDark_);
    batch->AddProgressIcon(command, TRect{x1, 0, x2, 14});
    return;
  }
  if (paintBatch_) paintBatch_->Flush();
  if (x1 + 1 < xa) p.fillRect(QRect(QPoint(x1 + 1, 2), QPoint(xa - 1, 14)), kBlack);
  p.setBrush(Qt::NoBrush);
  if (selected) {
    p.setPen(wide ? kRed : kFuchsia);
    p.drawRect(QRect(QPoint(x1, 1), QPoint(x2, 14)));
  } else {
    p.setPen(paintLight_);
    p.drawLine(x1, 14, x1, 1);
    p.drawLine(x1, 1, x2, 1);
    p.setPen(paintDark_);
    p.drawLine(x2, 1, x2, 14);
    p.drawLine(x2, 14, x1, 14);
  }
  if (wide && IsFocused(command)) DrawMarker(p, x1 + 1, 2, false);
  if (labelled) {
    p.setFont(TrackDrawingResources().Font8);
    // A relative transport shows its slide number in yellow and its steps on a second line; an
    // absolute one has the number alone, in white. Only the plus sign is added by hand, since a
    // negative number brings its own sign.
    p.setPen(command.IsRelative() ? kYellow : kWhite);
    p.drawText(QRect(xa, 0, std::max(1, x2 - xa), 16), Qt::AlignLeft | Qt::AlignTop, label);
    if (command.IsRelative()) {
      const int32_t steps = command.SlideSteps();
      p.drawText(QRect(xa, 17, std::max(1, x2 - xa), 16), Qt::AlignLeft | Qt::AlignTop,
                 (steps > 0 ? QStringLiteral("+") : QString()) + QString::number(steps));
    }
  }
  command.DrawProgressIcon(0, TRect{x1, 0, x2, 14}, canvas);
}

void TZLNKSpurControl::DrawShutterOrStandby(TZLNKCommand& command, bool standby, TTrackCanvas& canvas) {
  QPainter& p = canvas.Painter;
  const int32_t h = height();
  // The frame starts one pixel left of the start time. If that leaves no column between the two
  // edges, only the outline is drawn and no fill.
  const int32_t x1 = paintColumns_(command.StartTime()) - 1;
  const int32_t x2 = paintColumns_(command.StartTime() + command.Duration());
  const QColor pen = command.IsSelected() ? (x2 - x1 < 16 ? kFuchsia : kRed) : kSilver;
  // Unselected, a shutter is a fill and an outline; a standby's pattern is drawn at once.
  if (TZLNKPaintBatch* batch = !command.IsSelected() && !(standby && x1 + 1 < x2) ? paintBatch_ : nullptr) {
    // A standby reaches this branch only when it is too narrow for its pattern, so the dark fill
    // here is always a shutter's.
    if (x1 + 1 < x2) batch->AddFill(QRect(x1, 0, x2 - x1, h), QColor(0, 0, 0, 128));
    batch->AddOutline(QRect(QPoint(x1, 0), QPoint(x2, h)), pen);
    batch->AddProgressIcon(command, TRect{x1, 0, x2, h});
    return;
  }
  if (paintBatch_) paintBatch_->Flush();
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  if (x1 + 1 < x2) {
    if (standby) {
      p.fillRect(QRect(QPoint(x1, 0), QPoint(x2, h)), QBrush(kGrey, Qt::DiagCrossPattern));
    } else {
      // Half-transparent dark over what lies beneath (the fades).
      p.fillRect(QRect(x1, 0, x2 - x1, h), QColor(0, 0, 0, 128));
    }
  }
  p.drawRect(QRect(QPoint(x1, 0), QPoint(x2, h)));
  command.DrawProgressIcon(0, TRect{x1, 0, x2, h}, canvas);
}

void TZLNKSpurControl::DrawRelayCommand(TZLNKRelaisCommand& command, TTrackCanvas& canvas) {
  // Relay commands are drawn wholly by the painter, so what is gathered has to go down first to
  // keep the order.
  if (paintBatch_) paintBatch_->Flush();
  QPainter& p = canvas.Painter;
  const int32_t w = width(), h = height();
  const int32_t x1 = TimeToPixel(false, command.StartTime()) - 1;
  const int64_t next = NextStart(command);
  // A relay state lasts until the next live command, so the area is drawn up to there and not to
  // the command's own end.
  const int32_t xn = next >= 0 ? TimeToPixel(false, next) : w + 1;
  const bool selected = command.IsSelected();
  const bool wide = xn - x1 >= 16;
  p.setPen(selected ? (wide ? kRed : kFuchsia) : kWhite);
  p.drawLine(x1, 1, x1, h);
  if (x1 + 1 < xn) {
    // The track is split into four equal strips, one per relay. At a height of 77 each is 19 high,
    // and they start at rows 1, 20, 39 and 58.
    const int32_t r = (h - 1) / 4;
    // Action pictures are 10 pixels in size on a track higher than 44 and as high as the strip on
    // a lower one. Close to the next command they shrink further, and at 0 or below they are left
    // out.
    const int32_t q = std::min(h - 1 > 43 ? 10 : r, xn - x1 - 3);
    for (int32_t i = 0; i < 4; ++i) {
      const int32_t top = i * r + 1;
      // The grey strip shows the state in force after this command, brought up to date before
      // painting. The picture in a selected command shows what that command itself does; an action
      // that is neither open nor close has just the red frame.
      if (command.RelayStates[size_t(i)]) p.fillRect(QRect(QPoint(x1 + 1, top), QPoint(xn, top + r - 1)), kGrey);
      if (selected && wide && q > 0) {
        const QImage& image = ZLNKRelayActionImage(command.GetRelayAction(i));
        if (!image.isNull()) p.drawImage(QRect(x1 + 3, top, q, q), image);
        p.setPen(kRed);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(x1 + 3, top, q, q));
      }
    }
  }
  command.DrawProgressIcon(0, TRect{x1, 0, xn, h}, canvas);
}

void TZLNKSpurControl::DrawPointCommand(TZLNKCommand& command, TTrackCanvas& canvas) {
  if (paintBatch_) paintBatch_->Flush();
  QPainter& p = canvas.Painter;
  const int32_t w = width(), h = height();
  auto* rs232 = dynamic_cast<TZLNKRS232Command*>(&command);
  auto* ir = dynamic_cast<TZLNKIRCommand*>(&command);
  const int32_t x1 = TimeToPixel(false, command.StartTime());
  const int32_t c = x1 - 1;
  // The right end for the progress icon. It stays at the start unless an RS232 command has a
  // transfer bar to show.
  int32_t g = x1;
  if (rs232) {
    int64_t bytesPart = 0;
    // The call also fills bytesPart, which places the divider in the bar below, so it has to come
    // first.
    const int64_t transfer = rs232->GetTransferDuration(bytesPart);
    g = TimeToPixel(false, command.StartTime() + command.Duration());
    if (x1 < g) {
      p.fillRect(QRect(QPoint(c, h - 10), QPoint(g, h - 1)), kGrey);
      const int32_t xb = TimeToPixel(false, command.StartTime() + bytesPart);
      if (xb < g) {
        p.setPen(kSilver);
        p.drawLine(xb, h - 4, xb, h - 1);
      }
      if (command.Duration() < command.SnapToResolution(transfer)) {  // cut by the next command
        p.setPen(kBlack);
        p.drawLine(c, h - 10, g, h - 1);
        p.drawLine(c, h - 1, g, h - 10);
      }
    }
  }
  const int64_t next = NextStart(command);
  const int32_t xn = next >= 0 ? TimeToPixel(false, next) : w;
  const QImage& image = rs232 ? ZLNKRS232CommandImage() : ZLNKIRCommandImage();
  const int32_t iw = std::min(xn - x1, image.width()), ih = std::min(h, image.height());
  // Source and target have the same size, so the picture is cropped and not squeezed. If the next
  // command starts 9 pixels later, the left 9 columns of the picture are drawn.
  if (iw > 0 && ih > 0) p.drawImage(QRect(x1, 0, iw, ih), image, QRect(0, 0, iw, ih));
  std::string text = command.GetComment();
  if (ir) {
    text = "#" + std::to_string(ir->IR_Command_ID) + " " + text;
    if (const TZLNKDevice* device = Device()) {
      const std::string description = device->GetIRCommandDescription(ir->IR_Command_ID);
      if (!description.empty()) text += "  (" + description + ")";
    }
  }
  if (!text.empty() && xn - 3 > x1) {
    p.save();
    // Intersecting keeps the clip of the running paint in force while the text is also cut off
    // before the next command. The save and restore around it confine the clip to this text.
    p.setClipRect(QRect(QPoint(x1, 0), QPoint(xn - 3, h - 1)), Qt::IntersectClip);
    p.setFont(TrackDrawingResources().Font8);
    p.setPen(command.IsSelected() ? kAqua : kYellow);
    // The text goes below the picture if more than 15 rows remain there, otherwise beside it. With
    // a picture 16 high, a track of 43 has the text from row 17, and a track of 30 has it to the
    // right of the picture.
    const QPoint at = h - image.height() > 15 ? QPoint(x1, image.height() + 1) : QPoint(x1 + image.width(), 1);
    p.drawText(QRect(at, QPoint(xn - 3, h - 1)), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
               QString::fromStdString(text));
    p.restore();
  }
  p.setPen(command.IsSelected() ? kRed : kWhite);
  p.drawLine(c, 1, c, h);
  command.DrawProgressIcon(0, TRect{c, 0, g, h}, canvas);
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_ZLNK_SpurControl() {
  // If the startup manager declines, nothing is registered.
  if (!StartupManager_InitUnit("ZLNK_SpurControl")) return;
  TZLNKSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetZLNKSpurControlClass(&TZLNKSpurControl::ClassDescriptor());
  RegisterTrackClass(&TZLNKSpurControl::ClassDescriptor());
  InstallZLNKCommandPopupMenus(true);
}

void FinalizeUnit_ZLNK_SpurControl() {
  // Only the first application instance takes the registrations back and frees the pictures and
  // menus. The startup manager is told of the unit's end in either case.
  if (IsFirstApplicationInstance()) {
    InstallZLNKCommandPopupMenus(false);
    // The plain class takes the name back, for whatever still looks it up.
    SetZLNKSpurControlClass(nullptr);
    // Must follow the reset above: ZLNKSpurControlClass() then yields the plain class, which is
    // registered in place of this one. The step is skipped if the name is no longer registered.
    if (FindTrackClassByName("TZLNKSpurControl")) RegisterTrackClass(&ZLNKSpurControlClass());
    TZLNKSpurControl::ClassDescriptor().ResetAddressUsage(false);
    gZLNKPictures.reset();
    ReleaseZLNKHeaderPictures();
    FreeZLNKSpurPopupMenus();
  }
  StartupManager_FinalizeUnit("ZLNK_SpurControl");
}
