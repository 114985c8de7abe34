// The Z-LNK header's pictures (track icons by device state, enabled-button glyphs) and its
// focus control.
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <map>
#include <memory>

#include "devices/ZLNK_Device.h"
#include "devices/ZLnk_Manager.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/MehrSpur_Component.h"
#include "foundation/InputState.h"
#include "foundation/MouseMessagePurge.h"

namespace {

// Both the picture table and ZLNKTrackIconName build their names from this prefix. The two must
// agree letter for letter, or the lookup ends in the empty picture.
constexpr const char* kIconPrefix = "IC_TRACK_ZLNKDEVICE_";

QImage TransparentImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage of a given size holds undefined pixels, so it has to be filled before anything is
  // drawn over it.
  image.fill(Qt::transparent);
  return image;
}

// A projector: body, the lens in the colour of its light, the two lamps below, and marks
// for defect lamps, a jam or standby.
QImage ProjectorIcon(const std::string& state) {
  // The state is matched partly as a whole and partly by substring, so combined names work without
  // cases of their own: "L1DEF_HIGHLIGHT" gives the white lens with its rays and also the red
  // cross under the first lamp.
  QImage image = TransparentImage(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const bool off = state == "OFF", jam = state == "FATALERROR";
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  p.setBrush(jam ? QColor(200, 40, 40) : (off ? QColor(90, 90, 90) : QColor(170, 170, 180)));
  p.drawRoundedRect(QRectF(0.5, 3.5, 12, 9), 2, 2);
  QColor lens(255, 230, 80);
  // The lens tests run in sequence and a later match replaces an earlier colour; yellow stays for
  // states that none of them names, such as the empty state or "L1DEF".
  if (off || state == "STANDBYACTIVE") lens = QColor(40, 40, 40);
  if (state.find("HIGHLIGHT") != std::string::npos) lens = QColor(255, 255, 255);
  if (state.find("ECONOMYLIGHT") != std::string::npos) lens = QColor(170, 150, 60);
  p.setBrush(lens);
  p.drawRect(QRectF(12.5, 5.5, 3, 5));
  if (state.find("HIGHLIGHT") != std::string::npos) {
    p.setPen(QPen(QColor(255, 255, 160), 1));
    p.drawLine(QPointF(15, 3), QPointF(15, 1));
    p.drawLine(QPointF(15, 13), QPointF(15, 15));
  }
  // "L12DEF" contains neither "L1DEF" nor "L2DEF", so the state with both lamps defect needs the
  // comparison with the whole name in both lines.
  const bool l1 = state.find("L1DEF") != std::string::npos || state == "L12DEF";
  const bool l2 = state.find("L2DEF") != std::string::npos || state == "L12DEF";
  // Each pair holds a lamp's left edge and its defect flag. For the first lamp, x = 3, the circle
  // spans 3 to 6 and the cross below it 2.5 to 6.5.
  for (const auto& [x, defect] : {std::pair{3.0, l1}, std::pair{8.0, l2}}) {
    p.setPen(QPen(QColor(0, 0, 0, 200), 1));
    p.setBrush(defect ? QColor(255, 0, 0) : QColor(255, 240, 150));
    p.drawEllipse(QRectF(x, 6.5, 3, 3));
    if (defect) {
      p.setPen(QPen(QColor(255, 0, 0), 1.5));
      p.drawLine(QPointF(x - 0.5, 11), QPointF(x + 3.5, 15));
      p.drawLine(QPointF(x + 3.5, 11), QPointF(x - 0.5, 15));
    }
  }
  if (jam) {
    p.setPen(QPen(Qt::white, 2));
    p.drawLine(QPointF(6.5, 4.5), QPointF(6.5, 8.5));
    p.drawPoint(QPointF(6.5, 11));
  }
  if (state == "STANDBYACTIVE") {
    p.setPen(QPen(QColor(255, 200, 0), 1.5));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The
    // arc starts at 120 degrees and sweeps 300, ending at 60, which leaves a gap at the top for
    // the vertical stroke.
    p.drawArc(QRectF(4, 4.5, 6, 6), 120 * 16, 300 * 16);
    p.drawLine(QPointF(7, 3.5), QPointF(7, 7));
  }
  return image;
}

// An adapter: a box with the sign of its kind.
QImage AdapterIcon(const std::string& kind) {
  QImage image = TransparentImage(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 0, 0, 220), 1));
  p.setBrush(QColor(60, 90, 150));
  p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
  p.setPen(QPen(Qt::white, 1.2));
  if (kind == "0TO10V_ADAPTER") {
    p.drawLine(QPointF(3, 5), QPointF(6, 11));
    p.drawLine(QPointF(6, 11), QPointF(9, 5));
    p.drawLine(QPointF(10, 11), QPointF(13, 5));
  } else if (kind == "RELAIS_ADAPTER") {
    p.drawLine(QPointF(2, 10), QPointF(6, 10));
    p.drawLine(QPointF(6, 10), QPointF(10, 5));
    p.drawLine(QPointF(10, 10), QPointF(14, 10));
  } else if (kind == "RS232_ADAPTER") {
    p.drawRect(QRectF(3, 5, 10, 6));
    // Draws four dots, at x = 5, 7, 9 and 11, inside the connector's outline.
    for (int x = 5; x <= 11; x += 2) p.drawPoint(QPointF(x, 8));
  } else {
    // Any kind not named above ends here; of the kinds in the picture table that is "IRA_ADAPTER",
    // drawn as a source with three rays.
    p.drawEllipse(QRectF(2.5, 6, 4, 4));
    p.drawLine(QPointF(8, 5), QPointF(13, 4));
    p.drawLine(QPointF(8, 8), QPointF(13, 8));
    p.drawLine(QPointF(8, 11), QPointF(13, 12));
  }
  return image;
}

// A round lamp for the enabled button, with the sign of its state.
QImage EnabledGlyph(const std::string& name) {
  QImage image = TransparentImage(16, 14);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // Green is the colour for a name that none of the tests below matches; in the picture table that
  // is "BM_BUTTON_ENABLED".
  QColor fill(0, 200, 0);
  if (name == "BM_BUTTON_DISABLED") fill = QColor(150, 150, 150);
  if (name == "BM_BUTTON_COM_ERROR") fill = QColor(220, 0, 0);
  if (name == "BM_BUTTON_DEVICESTANDBY") fill = QColor(255, 200, 0);
  if (name == "BM_BUTTON_GLOBALSTANDBY") fill = QColor(255, 120, 0);
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(3, 2, 10, 10));
  p.setPen(QPen(Qt::white, 1.5));
  if (name == "BM_BUTTON_COM_ERROR") {
    p.drawLine(QPointF(5.5, 4.5), QPointF(10.5, 9.5));
    p.drawLine(QPointF(10.5, 4.5), QPointF(5.5, 9.5));
  } else if (name == "BM_BUTTON_DEVICESTANDBY" || name == "BM_BUTTON_GLOBALSTANDBY") {
    p.setPen(QPen(Qt::black, 1.3));
    p.drawArc(QRectF(5, 4, 6, 6), 120 * 16, 300 * 16);
    p.drawLine(QPointF(8, 3.5), QPointF(8, 7));
    // Both standby glyphs share the power sign; the frame tells the global one from the device's
    // own without relying on colour.
    if (name == "BM_BUTTON_GLOBALSTANDBY") p.drawRect(QRectF(1.5, 0.5, 13, 13));
  }
  return image;
}

// Filled at the first request and kept until ReleaseZLNKHeaderPictures. The references handed out
// point into this map, so they live no longer than it does.
std::unique_ptr<std::map<std::string, QImage>> gHeaderPictures;

}  // namespace

// Looks a picture up by name and builds the whole table on the first call. Entries are not changed
// after that, so a returned reference stays good until the release.
const QImage& ZLNKHeaderPicture(const std::string& name) {
  if (!gHeaderPictures) {
    gHeaderPictures = std::make_unique<std::map<std::string, QImage>>();
    auto& pictures = *gHeaderPictures;
    const std::string prefix = kIconPrefix;
    pictures[prefix + "PROJEKTOR"] = ProjectorIcon("");
    for (const char* state : {"FATALERROR", "OFF", "STANDBYACTIVE", "L12DEF", "L1DEF_HIGHLIGHT", "L2DEF_HIGHLIGHT",
                              "HIGHLIGHT", "L1DEF_ECONOMYLIGHT", "L2DEF_ECONOMYLIGHT", "ECONOMYLIGHT", "L1DEF", "L2DEF"})
      pictures[prefix + "PROJEKTOR_" + state] = ProjectorIcon(state);
    for (const char* kind : {"0TO10V_ADAPTER", "RELAIS_ADAPTER", "RS232_ADAPTER", "IRA_ADAPTER"})
      pictures[prefix + kind] = AdapterIcon(kind);
    for (const char* glyph : {"BM_BUTTON_GLOBALSTANDBY", "BM_BUTTON_COM_ERROR", "BM_BUTTON_DEVICESTANDBY",
                              "BM_BUTTON_ENABLED", "BM_BUTTON_DISABLED"})
      pictures[glyph] = EnabledGlyph(glyph);
  }
  static const QImage none;
  // A find, not an index access, so an unknown name adds no entry; it yields the static null
  // image, which a caller can recognise with isNull.
  const auto found = gHeaderPictures->find(name);
  return found == gHeaderPictures->end() ? none : found->second;
}

// Ends the validity of every reference ZLNKHeaderPicture returned before. A request made
// afterwards builds the table anew.
void ReleaseZLNKHeaderPictures() { gHeaderPictures.reset(); }

// Turns the device's settings and state into a picture name. The device class comes first; for the
// remaining classes the order of the tests is the ranking, from motor error through no response
// and standby to the lamps. A projector that does not answer therefore shows as off even if a lamp
// defect is still noted.
std::string ZLNKTrackIconName(const TZLNKDevice& device) {
  const std::string prefix = kIconPrefix;
  switch (device.Settings().DeviceClass) {
    case zdcAnalog: return prefix + "0TO10V_ADAPTER";
    case zdcRelay: return prefix + "RELAIS_ADAPTER";
    case zdcSerial: return prefix + "RS232_ADAPTER";
    case zdcInfrared: return prefix + "IRA_ADAPTER";
    default: break;
  }
  const std::string projector = prefix + "PROJEKTOR";
  if (device.MotorError) return projector + "_FATALERROR";
  if (device.NoResponse) return projector + "_OFF";
  if (device.StandbyOn) return projector + "_STANDBYACTIVE";
  // Tested before the single lamps and returned without a light suffix, because the table has no
  // combined picture for it: two defect lamps with HighLightOn still give "_L12DEF".
  if (device.Lamp1Defect && device.Lamp2Defect) return projector + "_L12DEF";
  // At most one lamp is defect here. With Lamp1Defect and HighLightOn the name ends in
  // "_L1DEF_HIGHLIGHT"; HighLightOn wins over LowLamp if both are set.
  const std::string lamp = device.Lamp1Defect ? "_L1DEF" : (device.Lamp2Defect ? "_L2DEF" : "");
  if (device.HighLightOn) return projector + lamp + "_HIGHLIGHT";
  if (device.LowLamp) return projector + lamp + "_ECONOMYLIGHT";
  return projector + lamp;
}

// ---------------------------------------------------------------------------------------
// The focus control

void TZLNKSpurControl::UpdateFocusControl() {
  const TZLNKDevice* device = Device();
  TZLnkManager* bus = Bus();
  const bool projector = device && device->Settings().DeviceClass == zdcProjector;
  if (!projector) {
    // A running drag is ended while the label still exists, since FocusReleased does nothing
    // without it and the stop command would not be sent. The timer may be read here because a call
    // that creates the label also makes sure of the timer.
    if (focus_ && focusTimer_->isActive()) FocusReleased();
    delete focus_;
    // The event filter, the tick and the release all test this pointer, so it must not keep the
    // deleted label's address.
    focus_ = nullptr;
    return;
  }
  if (!focus_) {
    focus_ = new QLabel("<>", GetHeaderPanel());
    focus_->setObjectName("Panel_Focus");
    focus_->setFixedSize(17, 16);
    focus_->setAlignment(Qt::AlignCenter);
    focus_->setFrameShape(QFrame::Panel);
    focus_->setFrameShadow(QFrame::Raised);
    focus_->setAutoFillBackground(true);
    // The label has no mouse handling of its own here; its events arrive in eventFilter below.
    focus_->installEventFilter(this);
  }
  if (!focusTimer_) {
    focusTimer_ = new QTimer(this);
    // Ten ticks a second read the pointer while a drag runs. The timer is started by FocusPressed
    // and outlives the label, so a later label uses it again.
    focusTimer_->setInterval(100);
    connect(focusTimer_, &QTimer::timeout, this, [this] { FocusTick(); });
  }
  // The type the last scan found, and a projector answering.
  const int32_t type = bus ? bus->GetDeviceType(Address) : 0;
  // Visibility follows the device at each update, and FocusPressed refuses a hidden label, so no
  // drag can start on a projector that does not answer.
  focus_->setVisible(ZLNKHasRemoteFocus(type) && !device->NoResponse);
}

// Routes the focus label's left button to the drag. Presses and releases of other buttons and
// mouse moves on the label are consumed without effect; the rest goes to the base.
bool TZLNKSpurControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == focus_ && focus_) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) FocusPressed(mouse->globalPosition().toPoint());
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) FocusReleased();
      return true;
    }
    if (event->type() == QEvent::MouseMove) return true;  // the ticks read the pointer
  }
  return TCustomSpurControl::eventFilter(watched, event);
}

void TZLNKSpurControl::FocusPressed(const QPoint& globalPos) {
  // No focus drag starts while Playing() holds. A drag already running is not ended by this test.
  if (!focus_ || !focus_->isVisible() || Playing()) return;
  focusPressedAt_ = globalPos;
  // Zero means that no movement has been sent yet: pressing alone moves nothing, the first command
  // goes out when a tick finds the pointer displaced.
  focusDirection_ = 0;
  QPalette palette = focus_->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Highlight));
  palette.setColor(QPalette::WindowText, palette.color(QPalette::HighlightedText));
  focus_->setPalette(palette);
  focus_->setCursor(Qt::BlankCursor);
  focusTimer_->start();
}

void TZLNKSpurControl::FocusTick() {
  if (!focus_ || !focusTimer_->isActive()) return;
  // The button is polled as well, so a drag also ends when its release event does not reach the
  // label.
  if (!(CurrentMouseButtons() & Qt::LeftButton)) {
    FocusReleased();
    return;
  }
  // Just the sign counts, not the distance. Pressed at x = 500 and now at 496, the offset is -4:
  // forward is sent and "<<" shown. The pointer returns to 500, and a next tick without new
  // movement reads 0 and sends the stop.
  const int32_t offset = CurrentCursorPos().x() - focusPressedAt_.x();
  const int32_t direction = offset < 0 ? -1 : (offset > 0 ? 1 : 0);
  // A command is sent when the direction changes, not at every tick, so steady movement to one
  // side puts a single frame per device on the bus.
  if (direction != focusDirection_) {
    focusDirection_ = direction;
    SendFocus(direction < 0 ? zdFocusForward : (direction > 0 ? zdFocusBackward : zdFocusStop));
    focus_->setText(direction < 0 ? "<<" : (direction > 0 ? ">>" : "<>"));
  }
  // The pointer goes back, so that each tick reads the offset anew.
  MoveMousePointerTo(focusPressedAt_);
}

void TZLNKSpurControl::FocusReleased() {
  // Called by the release event, by the tick and when the control is removed. The timer's state
  // marks a running drag, so a second call for the same drag returns here.
  if (!focus_ || !focusTimer_ || !focusTimer_->isActive()) return;
  focusTimer_->stop();
  // Sent even if the last tick already sent a stop, so that a drag ends with a stop whatever its
  // state was.
  SendFocus(zdFocusStop);
  focusDirection_ = 0;
  // An empty palette drops the highlight colours set at the press and lets the label inherit its
  // colours again.
  focus_->setPalette(QPalette());
  focus_->setText("<>");
  focus_->unsetCursor();
  // The mouse moves and right-button messages queued while the drag ran and the pointer
  // was put back, and those of the two polls after it, are dropped.
  if (!focusPurge_) focusPurge_ = new TMouseMessagePurge(TMouseMessagePurge::TKind::MovesAndRightButton, this);
  static_cast<TMouseMessagePurge*>(focusPurge_)->Start();
}

// Sends one command to every device in this track's group, so grouped projectors focus together.
// Without a bus nothing is sent and the last command is not noted.
void TZLNKSpurControl::SendFocus(int32_t command) {
  TZLnkManager* bus = Bus();
  if (!bus) return;
  for (const int32_t d : GroupedDevices()) bus->SendCommandFrame(d, command);
  lastFocusCommand_ = command;
}
