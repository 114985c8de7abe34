/*
 * Draws and operates the track that carries the control commands (cues) on the timeline. Painting
 * walks the command list of the track's address and draws a line, an action picture and text lines
 * for the cues near the clip; a change repaints from the preceding cue to the end of the view. A
 * left press in insert mode creates a cue, records it as one undo step and goes on as a move. The
 * header shows the enabled state and the comment at the locator, both taken from the control
 * manager when there is one. Pictures and popup menus are built on first use, shared by the tracks
 * and released at unit end, which also undoes the registrations made at unit start.
 */
#include "control/forms/Control_SpurControl.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/TrackPopupMenus.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"

namespace {

// Distance between the text lines of a cue in pixels, and the height of the box each is drawn in.
constexpr int32_t kLineHeight = 16;
constexpr const char* kCreateUndoName = "Control-track: Create command";

// ---- Pictures ----

struct TControlPictures {
  // Indexed by action value, one picture for each value below ControlActionCount, so the push
  // order in Pictures() must follow the values.
  std::vector<QImage> Actions;
  QImage TrackIcon;
  QImage Enabled, Disabled;
};
// Filled by the first call of Pictures(). The references handed out by ControlActionImage and its
// neighbours point in here and end with the reset at unit end.
std::unique_ptr<TControlPictures> gPictures;

// The fill is needed because a QImage created by size starts with undefined pixels, which would
// show around the glyphs.
QImage NewPicture(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

const QColor kPlayColour(0, 190, 0);
const QColor kPauseColour(240, 190, 0);
const QColor kStopColour(220, 0, 0);
const QColor kJumpColour(0, 140, 255);

// Sets pen and brush and draws nothing itself. Both stay on the painter until replaced, so call it
// directly before the shape it is meant for.
void Outlined(QPainter& p, const QColor& fill) {
  p.setPen(QPen(QColor(0, 0, 0, 200), 1));
  p.setBrush(fill);
}

void DrawPlayGlyph(QPainter& p, const QRectF& r) {
  Outlined(p, kPlayColour);
  p.drawPolygon(QPolygonF({r.topLeft(), QPointF(r.right(), r.center().y()), r.bottomLeft()}));
}

// Two bars of 36 % of the width leave a gap of 28 %: a rectangle 11 wide gets bars of 3.96 and a
// gap of 3.08.
void DrawPauseGlyph(QPainter& p, const QRectF& r) {
  Outlined(p, kPauseColour);
  const double bar = r.width() * 0.36;
  p.drawRect(QRectF(r.left(), r.top(), bar, r.height()));
  p.drawRect(QRectF(r.right() - bar, r.top(), bar, r.height()));
}

void DrawStopGlyph(QPainter& p, const QRectF& r) {
  Outlined(p, kStopColour);
  p.drawRect(r);
}

// "|<": back to the start of the show.
void DrawZeroGlyph(QPainter& p, const QRectF& r) {
  // The bar is 1.5 wide and the tip of the triangle starts at 2.5, which keeps one unit of space
  // between them.
  Outlined(p, kJumpColour);
  p.drawRect(QRectF(r.left(), r.top(), 1.5, r.height()));
  p.drawPolygon(QPolygonF({QPointF(r.left() + 2.5, r.center().y()), r.topRight(), r.bottomRight()}));
}

// "#": to the cue of an ID.
void DrawIDGlyph(QPainter& p, const QRectF& r) {
  // Lines need no brush, so only the pen is set. The two upright strokes lean: their lower ends
  // lie a tenth of the width further left.
  p.setPen(QPen(kJumpColour, 1.6));
  const double w = r.width(), h = r.height();
  p.drawLine(QPointF(r.left() + w * 0.35, r.top()), QPointF(r.left() + w * 0.25, r.bottom()));
  p.drawLine(QPointF(r.left() + w * 0.8, r.top()), QPointF(r.left() + w * 0.7, r.bottom()));
  p.drawLine(QPointF(r.left(), r.top() + h * 0.33), QPointF(r.right(), r.top() + h * 0.33));
  p.drawLine(QPointF(r.left(), r.top() + h * 0.67), QPointF(r.right(), r.top() + h * 0.67));
}

// A plain action gets one large glyph. A jump gets two small ones: the target on the left (start
// of show or ID) and on the right the state that follows the jump.
QImage ActionPicture(uint8_t action) {
  QImage image = NewPicture(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The half-pixel origins put a one-pixel outline exactly on a pixel column or row, which keeps
  // it sharp under antialiasing. The left rectangle ends at 7.5 and the right one starts at 9.5,
  // so the pair does not touch.
  const QRectF full(2.5, 2.5, 11, 11);
  const QRectF left(0.5, 3.5, 7, 9);
  const QRectF right(9.5, 4.5, 6, 7);
  // Takes the state after a jump, written as the matching plain action; caNoAction stands for
  // playing on. Other values draw nothing.
  const auto state = [&](uint8_t kind) {
    if (kind == caPause) DrawPauseGlyph(p, right);
    if (kind == caStop) DrawStopGlyph(p, right);
    if (kind == caNoAction) DrawPlayGlyph(p, right);
  };
  switch (action) {
    case caPause: DrawPauseGlyph(p, full); break;
    case caStop: DrawStopGlyph(p, full); break;
    case caGotoZeroAndPause: DrawZeroGlyph(p, left); state(caPause); break;
    case caGotoZeroAndStop: DrawZeroGlyph(p, left); state(caStop); break;
    case caGotoZeroAndStart: DrawZeroGlyph(p, left); state(caNoAction); break;
    case caGotoIDAndPause: DrawIDGlyph(p, left); state(caPause); break;
    case caGotoIDAndStop: DrawIDGlyph(p, left); state(caStop); break;
    case caGotoIDAndStart: DrawIDGlyph(p, left); state(caNoAction); break;
    case caExecuteCommand: {
      p.setPen(QPen(QColor(0, 0, 0), 1));
      p.setBrush(QColor(20, 30, 90));
      p.drawRoundedRect(QRectF(0.5, 2.5, 15, 11), 2, 2);
      p.setPen(QPen(QColor(80, 255, 80), 1.5));
      p.drawPolyline(QPolygonF({QPointF(3, 5), QPointF(6, 8), QPointF(3, 11)}));
      p.drawLine(QPointF(8, 11), QPointF(12.5, 11));
      break;
    }
    default: DrawPlayGlyph(p, full); break;  // the marker
  }
  return image;
}

QImage TrackIconPicture() {
  QImage image = NewPicture(16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.drawLine(QPointF(3.5, 1.5), QPointF(3.5, 15));
  Outlined(p, QColor(230, 30, 30));
  p.drawPolygon(QPolygonF({QPointF(4.5, 2), QPointF(14.5, 5.5), QPointF(4.5, 9)}));
  return image;
}

// The size of 14 matches the icon size that the constructor sets on the enable button.
QImage EnableGlyph(bool enabled) {
  QImage image = NewPicture(14);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  Outlined(p, enabled ? QColor(40, 200, 40) : QColor(150, 150, 150));
  p.drawEllipse(QRectF(1, 1, 12, 12));
  if (enabled) {
    p.setPen(QPen(Qt::white, 1.8));
    p.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(6, 9.5), QPointF(10, 4.5)}));
  } else {
    p.setPen(QPen(QColor(220, 0, 0), 1.8));
    p.drawLine(QPointF(4, 4), QPointF(10, 10));
    p.drawLine(QPointF(10, 4), QPointF(4, 10));
  }
  return image;
}

// The set is completed in a local object and moved to gPictures last, so an exception on the way
// leaves no half-filled set behind. The loop counter is a uint8_t, so ControlActionCount must not
// exceed 255 or the loop would not end. There is no lock here; calls belong on one thread.
TControlPictures& Pictures() {
  if (!gPictures) {
    auto pictures = std::make_unique<TControlPictures>();
    for (uint8_t a = 0; a < ControlActionCount; ++a) pictures->Actions.push_back(ActionPicture(a));
    pictures->TrackIcon = TrackIconPicture();
    pictures->Enabled = EnableGlyph(true);
    pictures->Disabled = EnableGlyph(false);
    gPictures = std::move(pictures);
  }
  return *gPictures;
}

// ---- Popup menus ----

struct TControlMenus {
  // Each menu is created when its accessor is first called and is shared by the tracks; callers
  // get a plain pointer and must not delete it.
  std::unique_ptr<QMenu> Track, Header, Command;
};
std::unique_ptr<TControlMenus> gMenus;
// The track whose header menu was opened last. QPointer turns null when that track is destroyed,
// so the menu's callback then yields nullptr and not a dangling pointer.
QPointer<TControlSpurControl> gHeaderMenuTrack;

QMenu* BuildTrackMenu() {
  return BuildTrackPopupMenu("PopupMenu_ControlSpur", "- Control-track -", [](QMenu* menu) {
    QAction* insert = AddMainActionEntry(menu, "Insert control command", "Action_EditMode_InsertControlCommands");
    insert->setObjectName("MI_ControlSpur_InsertControlCommands");
    insert->setProperty("EditMode", 18);
  });
}

// One header menu serves the control tracks, so it holds no fixed track; the callback reads
// gHeaderMenuTrack afresh at each call.
QMenu* BuildHeaderMenu() {
  return BuildHeaderPopupMenu(
      "PopupMenu_HeaderPanel_ControlSpur", "- Control-track header -", [] { return gHeaderMenuTrack.data(); }, {}, {});
}

QMenu* BuildCommandMenu() { return BuildCommandPopupMenu("PopupMenu_ControlCommand", "- Control command - "); }

TControlMenus& Menus() {
  if (!gMenus) gMenus = std::make_unique<TControlMenus>();
  return *gMenus;
}

// The hook that InitUnit installs for cues. QMenu::popup returns at once, without waiting for a
// choice.
void PopupControlCommandMenu(TControlCommand& /*command*/) {
  if (QMenu* menu = ControlCommandPopupMenu()) menu->popup(CurrentCursorPos());
}

TBaseCustomSpurControl* AppendControlTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TControlSpurControl>(owner);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Pictures and texts

const QImage& ControlActionImage(uint8_t action) {
  const TControlPictures& pictures = Pictures();
  // A value outside the table falls back to picture 0, so a bad action value cannot index past the
  // end.
  return pictures.Actions[action < ControlActionCount ? action : 0];
}

const QImage& ControlTrackIcon() { return Pictures().TrackIcon; }

const QImage& ControlTrackEnabledGlyph(bool enabled) { return enabled ? Pictures().Enabled : Pictures().Disabled; }

// Goto-ID formats hold a "%s" that is replaced by the ID; the other formats get the text appended.
// With the ID "7", a format "A %s B" gives "A 7 B", while a non-ID format "A " gives "A 7". An
// unknown action has an empty format and returns the text alone.
std::string FormatControlActionText(uint8_t action, const std::string& gotoID) {
  const std::string format(action < ControlActionCount ? ControlActionFormats[action] : std::string_view());
  // The test relies on the goto-ID actions having consecutive values, from caGotoIDAndPause up to
  // caGotoIDAndStart.
  if (action >= caGotoIDAndPause && action <= caGotoIDAndStart) {
    std::string text = format;
    // One plain replacement instead of printf formatting: a percent sign inside the ID is copied
    // as it stands.
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, gotoID);
    return text;
  }
  return format + gotoID;
}

// Builds the text from top to bottom as it is painted beside the cue. Index 3 with the comment
// "Intro" and the ID "A" begins with "#3 Intro" and "[ID: A]"; the lines after that appear only
// for settings that are in use.
std::vector<std::string> ControlCommandTextLines(const TControlCommand& command) {
  std::vector<std::string> lines =
      SplitTextLines("#" + std::to_string(command.ListIndex()) + " " + command.GetComment());
  // Guarantees a first line with the index, even if splitting gave nothing.
  if (lines.empty()) lines.emplace_back("#" + std::to_string(command.ListIndex()) + " ");
  if (!command.GetID().empty()) lines.push_back("[ID: " + command.GetID() + "]");
  const uint8_t action = command.GetAction();
  // The goto text also holds the command of an execute action, hence the range up to
  // caExecuteCommand. For an action outside the range a leftover goto text is not shown.
  if (!command.GetGotoID().empty() && action >= caGotoIDAndPause && action <= caExecuteCommand)
    lines.push_back("[" + FormatControlActionText(action, command.GetGotoID()) + "]");
  if (!command.GetOnJumpHereExecuteCommand().empty())
    lines.push_back("[On jump here: " + command.GetOnJumpHereExecuteCommand() + "]");
  if (command.GetOnContinue_SyncToVideoEnd()) lines.emplace_back("[On start from here: Sync to looping video end]");
  if (command.GetOnGotoFrom_SyncToVideoEnd()) lines.emplace_back("[On goto from here: Sync to looping video end]");
  if (const std::string freeze = FreezeScreenText(command); !freeze.empty())
    lines.push_back("[Freeze-screen: " + freeze + "]");
  return lines;
}

// ---------------------------------------------------------------------------------------
// The class

TCommandList* TControlSpurControl::TClass::GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                                                 int32_t address) const {
  // The track has a single command class at index 0. Another index or a missing store gives
  // nullptr, which callers have to check.
  return store && classIndex == 0 ? store->GetCommandList(&TControlCommand::ClassDescriptor(), address, false)
                                  : nullptr;
}

const TControlSpurControl::TClass& TControlSpurControl::ClassDescriptor() {
  // Built on the first call, so it does not depend on the order of static initialisation, and its
  // address stays the same for the registrations.
  static const TClass descriptor("TControlSpurControl", &TCustomSpurControl::ClassDescriptor(),
                                 &CreateSpurControlInRow<TControlSpurControl>, &AppendControlTrack);
  return descriptor;
}

// ---------------------------------------------------------------------------------------
// The track

TControlSpurControl::TControlSpurControl(TSpurPanel* row) : TCustomSpurControl(row) {
  PopupMenu = ControlSpurPopupMenu();
  Icon->setPixmap(QPixmap::fromImage(ControlTrackIcon()));
  AddressButton->hide();
  // The header panel is passed as parent and the members are plain pointers; the destructor here
  // deletes nothing itself.
  enableButton_ = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  enableButton_->setObjectName("EnableButton");
  enableButton_->setAutoRaise(true);
  enableButton_->setFixedSize(20, 16);
  enableButton_->setToolTip("Enable or disable this track");
  enableButton_->setIconSize(QSize(14, 14));
  connect(enableButton_, &QToolButton::clicked, this, [this] { ToggleTrackEnabled(); });
  CreateNameButton();
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton()) {
    name->setText("Control-track");
    // A fixed caption: the button is disabled so that it takes no clicks.
    name->setEnabled(false);
    HeaderPanel->setToolTip(name->text());
  }
  commentLabel_ = new QLabel(HeaderPanel);
  commentLabel_->setObjectName("Label_Comment");
  commentLabel_->setWordWrap(true);
  commentLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  commentLabel_->setAttribute(Qt::WA_TranslucentBackground);
  commentLabel_->setToolTip("Comment at locator-position");
  QFont bold = commentLabel_->font();
  bold.setBold(true);
  commentLabel_->setFont(bold);
  commentLabel_->move(0, 16);
  // Presses and drags on the label reach the header, so that the track is moved by it.
  commentLabel_->installEventFilter(this);
  HeaderPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HeaderPanel, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { PopupHeaderMenu(pos); });
  // Has to follow the creation of the button and the label: it sets the first icon and comment,
  // and would skip both while the pointers are null.
  UpdateAddressDisplay();
  AlignHeaderControls();
}

TControlSpurControl::~TControlSpurControl() = default;

// Runs the base layout first and then overrides it, so the order matters. With the icon at 0 and
// 16 wide, the address button sits at 17, the enable button at 18 and the name at 39; a header 120
// wide leaves the name 77 pixels.
void TControlSpurControl::AlignHeaderControls() {
  TCustomSpurControl::AlignHeaderControls();
  if (!HeaderPanel) return;
  // The hidden address button keeps its place right of the icon; the enable button starts
  // one pixel into it.
  if (Icon && AddressButton) AddressButton->move(Icon->x() + Icon->width() + 1, 0);
  if (enableButton_ && AddressButton) enableButton_->move(AddressButton->x() + 1, 0);
  const int32_t headerWidth = HeaderPanel->width();
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton(); name && enableButton_) {
    const int32_t left = enableButton_->x() + enableButton_->width() + 1;
    name->setGeometry(left, 0, std::max(1, headerWidth - left - 4), 16);
  }
  if (commentLabel_) {
    // The label takes what remains below the top 19 pixels. A header 40 high gives it 21; one 24
    // high gives 5, which is too little for text, so the label is hidden. The lower limit of 1
    // keeps the geometry valid when the header is shorter still.
    const int32_t height = std::min(1000, HeaderPanel->height() - 19);
    commentLabel_->setGeometry(3, 19, std::max(1, headerWidth - 3), std::max(1, height));
    commentLabel_->setVisible(height > 5);
  }
}

bool TControlSpurControl::eventFilter(QObject* watched, QEvent* event) {
  if (watched == commentLabel_ && HeaderPanel) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Positions arrive relative to the label and must be converted: with the label at (3, 19),
        // a press at (10, 5) reaches the header as (13, 24). The global position needs no change.
        const QPointF at = commentLabel_->mapTo(HeaderPanel, mouse->position().toPoint());
        QMouseEvent forwarded(mouse->type(), at, mouse->globalPosition(), mouse->button(), mouse->buttons(),
                              mouse->modifiers());
        // sendEvent delivers before it returns, so the event may live on the stack. Returning true
        // afterwards keeps the label from handling the same event too.
        QApplication::sendEvent(HeaderPanel, &forwarded);
        return true;
      }
      case QEvent::ContextMenu:
        // The menu opens at the cursor, so the point passed here has no influence on its place.
        PopupHeaderMenu(commentLabel_->mapTo(HeaderPanel, QPoint(0, 0)));
        return true;
      default: break;
    }
  }
  return TCustomSpurControl::eventFilter(watched, event);
}

void TControlSpurControl::PopupHeaderMenu(const QPoint& /*pos*/) {
  if (!Owner || Owner->GetEditMode() == EditModeLocked) return;
  // Must be set before the menu opens, because the shared menu finds its track through this
  // pointer.
  gHeaderMenuTrack = this;
  if (QMenu* menu = ControlSpurHeaderPopupMenu()) menu->popup(CurrentCursorPos());
}

void TControlSpurControl::UpdateAddressDisplay() {
  TCustomSpurControl::UpdateAddressDisplay();
  const int32_t glyph = IsTrackEnabled() ? 1 : 0;
  // The icon is rebuilt only when the state differs from the one shown last, as this method also
  // runs for other header updates.
  if (enableButton_ && glyph != enableGlyph_) {
    enableGlyph_ = glyph;
    enableButton_->setIcon(QIcon(QPixmap::fromImage(ControlTrackEnabledGlyph(glyph == 1))));
  }
  UpdateHeaderAndCursor();
}

// While the program is busy or the media manager does not exist, the label keeps its old text; the
// base class update runs in either case. Without a control manager the comment is empty and the
// label is cleared.
void TControlSpurControl::UpdateHeaderAndCursor() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine && !IsProgramBusy() && commentLabel_ && Owner) {
    TControlManager* manager = GetControlManager();
    std::string comment = manager ? manager->GetCommentAtPosition(Owner->GetLocator()) : std::string();
    QString text = QString::fromStdString(comment);
    // The pair has to be replaced first: "a\r\nb" becomes "a\nb", while replacing the single "\r"
    // first would give "a\n\nb" with an extra blank line.
    text.replace("\r\n", "\n").replace('\r', '\n');
    // Setting the text only on a difference avoids needless layout and repainting as the locator
    // moves.
    if (commentLabel_->text() != text) commentLabel_->setText(text);
  }
  TCustomSpurControl::UpdateHeaderAndCursor();
}

// The state belongs to the control manager when there is one, and ownEnabled_ stands in only
// without it. IsTrackEnabled has to choose between the two in the same way, or the button would
// show a state that was not the one set.
void TControlSpurControl::SetTrackEnabled(bool enabled) {
  if (enabled == IsTrackEnabled()) return;
  if (TControlManager* manager = GetControlManager())
    manager->SetEnabled(enabled);
  else
    ownEnabled_ = enabled;
  UpdateAddressDisplay();
}

bool TControlSpurControl::IsTrackEnabled() {
  TControlManager* manager = GetControlManager();
  return manager ? manager->GetEnabled() : ownEnabled_;
}

// Insert mode sets its own cursor from the mode table and returns early, because the base class
// would otherwise choose one afterwards.
void TControlSpurControl::EditModeChanged() {
  if (Owner && Owner->GetEditMode() == EditModeControlInsert) {
    SetWantedCursor(int16_t(EditModeTable[EditModeControlInsert].Cursor));
    return;
  }
  TCustomSpurControl::EditModeChanged();
}

// ---- Painting ----

void TControlSpurControl::PaintCommands(TTrackCanvas& canvas) {
  TCommandList* list = GetCommandListByIndex(0, Address);
  if (!list || list->Size() == 0) return;
  const int64_t from = PixelToTime(canvas.ClipRect.left(), false);
  const int64_t to = PixelToTime(canvas.ClipRect.right() + 1, false);
  // One cue before the clip: its texts reach into it.
  const int32_t first = std::max(0, list->IndexOfFirstEndAtOrAfter(0, from) - 1);
  // One cue beyond the clip is included and the index is held inside the list. With 10 cues, a
  // first match at 4 and a last at 6, cues 3 to 7 are drawn.
  const int32_t last = std::min(list->Size() - 1, list->IndexOfTime(to) + 1);
  const int32_t lastPass = TControlCommand::ClassDescriptor().GetLastDrawPass();
  // Passes form the outer loop, so a later pass of one cue lies above the earlier passes of its
  // neighbours. Deleted cues can still be in the list and are skipped.
  for (int32_t pass = 0; pass <= lastPass; ++pass)
    for (int32_t i = first; i <= last; ++i)
      if (auto* command = dynamic_cast<TControlCommand*>(list->At(i)); command && !command->IsDeleted())
        DrawControlCommand(*command, pass, canvas);
}

// Widens the changed range on both sides. To the left it takes in the preceding cue, whose text
// ends where the next cue starts. To the right it goes to the end of the view, as the texts there
// carry list indexes that an inserted or removed cue can shift. With the preceding cue at 1000, a
// change at 5000 and a view ending at 20000, 1000 to 20000 is repainted.
void TControlSpurControl::InvalidateCommandArea(const TCommandClassDescriptor* commandClass, int64_t fromTime,
                                                int64_t toTime) {
  if (!Owner || !IsVisibleInView()) return;
  int64_t from = std::min(fromTime, toTime);
  {
    // The block ends the store access before the base class is called.
    TCommandStoreAccess access(Owner->Store(), false);
    if (TCommandList* list = GetCommandListByIndex(0, Address); list && list->Size() > 0) {
      const int32_t before = list->IndexOfFirstEndAtOrAfter(0, from) - 1;
      if (before >= 0 && list->At(before)) from = std::min(from, list->At(before)->StartTime());
    }
  }
  TCustomSpurControl::InvalidateCommandArea(commandClass, from, std::max(Owner->GetViewStart() + Owner->GetViewLength(),
                                                                         std::max(fromTime, toTime)));
}

void TControlSpurControl::DrawControlCommand(TControlCommand& command, int32_t pass, TTrackCanvas& canvas) {
  if (pass != 0) return;
  QPainter& p = canvas.Painter;
  const int32_t left = TimeToPixel(false, command.StartTime());
  const TCustomCommand* next = command.GetNeighbour(1);
  // Looks for the next cue that is not deleted; the first neighbour is already fetched, so the
  // steps start at 2. If neighbours 1 and 2 are deleted and 3 is not, the loop stops at 3; if none
  // is left, next is null.
  for (int32_t step = 2; next && next->IsDeleted(); ++step) next = command.GetNeighbour(step);
  // The last cue has no right neighbour and gets a limit well outside the track, 1600 for a width
  // of 800, so its text is not cut short.
  const int32_t right = next ? TimeToPixel(false, next->StartTime()) : 2 * width();
  const int32_t bottom = height();
  const bool selected = command.IsSelected();
  p.save();
  p.setPen(selected ? QColor(255, 0, 0) : QColor(255, 255, 255));
  p.drawLine(left, 0, left, bottom);
  const QImage& picture = ControlActionImage(command.GetAction());
  // drawImage scales the picture into the target rectangle, so a close neighbour squeezes it: with
  // this cue at 100 and the next at 110, a picture 16 wide is drawn 10 wide.
  const int32_t pictureRight = std::min(left + picture.width(), right);
  const int32_t pictureBottom = std::min(picture.height(), bottom);
  if (pictureRight > left && pictureBottom > 0)
    p.drawImage(QRect(left, 0, pictureRight - left, pictureBottom), picture);
  // Has no positive width when the next cue is too near: from 100 with a 16 pixel picture the text
  // starts at 117, and a neighbour at 110 gives a width of -6, so no text is drawn.
  const QRect textArea(QPoint(left + picture.width() + 1, 0), QPoint(right, bottom));
  if (textArea.width() > 0) {
    // IntersectClip narrows the clip already set on the painter and does not replace it.
    p.setClipRect(textArea, Qt::IntersectClip);
    p.setBrush(Qt::NoBrush);
    p.setFont(TrackDrawingResources().Font8);
    p.setPen(selected ? QColor(255, 0, 0) : QApplication::palette().color(QPalette::Active, QPalette::WindowText));
    const std::vector<std::string> lines = ControlCommandTextLines(command);
    for (size_t i = 0; i < lines.size(); ++i) {
      // Lines start at 1, 17, 33 and so on; in a track 40 high the fourth, at 49, ends the loop.
      const int32_t y = int32_t(i) * kLineHeight + 1;
      if (y > bottom) break;
      p.drawText(QRect(textArea.left(), y, std::max(1, right - textArea.left()), kLineHeight),
                 Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromStdString(lines[i]));
    }
  }
  p.restore();
  // Comes after restore(), so that the text clip does not cut off the icon.
  command.DrawProgressIcon(pass, TRect{left, 0, right, bottom}, canvas);
}

// ---- The mouse ----

uint8_t TControlSpurControl::BeginMouseAction() {
  // Without an owner, or while an insert drag runs, the press belongs to the base class.
  if (!Owner || InsertDragRuns()) return TCustomSpurControl::BeginMouseAction();
  const int32_t mode = Owner->GetEditMode();
  if ((mode == EditModeEditing || mode == EditModeControlInsert) && !IsCommandEditorOpen())
    if (const uint8_t action = OfferPressToCommands()) return action;
  if (mode == EditModeControlInsert && (KeyFlags & MK_LBUTTON) && Owner->Store()) {
    InsertControlCommand();
    // The same press continues as a move, so the new cue can be dragged into place before the
    // button is released.
    return MouseActionMoveCommands;
  }
  return TCustomSpurControl::BeginMouseAction();
}

void TControlSpurControl::InsertControlCommand() {
  // The caller has checked Owner and the store; neither is tested again here.
  TCommandListmanager* store = Owner->Store();
  TControlCommand* command = nullptr;
  {
    // Write access lasts for this block only and is given up before the undo versions are saved.
    // If it is refused, command stays null.
    TCommandStoreAccess access(store, true);
    if (access) {
      command = NewCommand<TControlCommand>(store);
      if (command) {
        command->SetAddress(Address);
        // A press left of time zero is held at 0, so no cue gets a negative start time.
        command->SetStartTime(std::max<int64_t>(0, PixelToTime(MousePoint.x(), true)));
        command->SetComment("");
        command->GetCommandList();
        command->SetSelected(true);
      }
    }
  }
  // Without a cue nothing is recorded, and the edit mode stays as it was.
  if (!command) return;
  // One step: the state before names the new cue (undoing it removes the cue), the state
  // after holds its record. The new cue then counts as recorded, so that the next cue's step
  // does not take it along.
  Owner->SaveUndoVersion(kCreateUndoName, true, true, true);
  Owner->SaveUndoVersion(kCreateUndoName, false, true, false);
  store->ClearNewCommands();
  store->SetFocusedCommand(command);
  SetMouseAction(MouseActionMoveCommands);
  Owner->MarkTracksChanged();
  command->InvalidateArea();
  MouseMoved = true;
  // With Ctrl held the insert mode stays on for further cues and no editor opens. Otherwise the
  // mode returns to editing and the editor opens for the new cue.
  if (KeyFlags & MK_CONTROL) return;
  Owner->SetEditMode(EditModeEditing);
  if (TCustomCommandEditor* editor = FindCommandEditor(command)) editor->EditCommand(command);
}

// ---------------------------------------------------------------------------------------
// Menus

QMenu* ControlSpurPopupMenu() {
  TControlMenus& menus = Menus();
  if (!menus.Track) menus.Track.reset(BuildTrackMenu());
  return menus.Track.get();
}

// Set gHeaderMenuTrack before showing this menu, as PopupHeaderMenu does; the entries work on that
// track.
QMenu* ControlSpurHeaderPopupMenu() {
  TControlMenus& menus = Menus();
  if (!menus.Header) menus.Header.reset(BuildHeaderMenu());
  return menus.Header.get();
}

QMenu* ControlCommandPopupMenu() {
  TControlMenus& menus = Menus();
  if (!menus.Command) menus.Command.reset(BuildCommandMenu());
  return menus.Command.get();
}

// ---------------------------------------------------------------------------------------
// Unit

void InitUnit_Control_SpurControl() {
  // If the startup manager declines the unit, nothing is registered.
  if (!StartupManager_InitUnit("Control_SpurControl")) return;
  TControlSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetControlSpurControlClass(&TControlSpurControl::ClassDescriptor());
  RegisterTrackClass(&TControlSpurControl::ClassDescriptor());
  TControlCommand::SetPopupHook(&PopupControlCommandMenu);
}

void FinalizeUnit_Control_SpurControl() {
  // The clean-up runs in the first application instance only, while the report to the startup
  // manager below is made in either case.
  if (IsFirstApplicationInstance()) {
    // The hook goes before the menus are freed; a cue's popup request after that point would build
    // the command menu anew.
    TControlCommand::SetPopupHook(nullptr);
    // The plain class takes the name back, for whatever still looks it up.
    SetControlSpurControlClass(nullptr);
    // Comes after the class was reset above, so that ControlSpurControlClass() no longer returns
    // the descriptor of this unit.
    if (FindTrackClassByName("TControlSpurControl")) RegisterTrackClass(&ControlSpurControlClass());
    TControlSpurControl::ClassDescriptor().ResetAddressUsage(false);
    // Menus are widgets, which Qt requires to be deleted while the QApplication exists, so unit
    // end must run before that.
    gMenus.reset();
    gPictures.reset();
  }
  StartupManager_FinalizeUnit("Control_SpurControl");
}
