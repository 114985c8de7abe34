/*
 * Draws and edits a track of wave references and volume points, and shows the wavemixer channel of
 * the track's address in its header. Mute, volume, balance, player and selection live in the
 * mixer; the header controls write them there for linked tracks and UpdateAddressDisplay reads
 * them back. A paint first turns the points into volumes per pixel column, then draws the
 * references in three passes and the points over them. A mouse press goes to existing commands
 * first and inserts something new only when none takes it and the edit mode asks for it.
 * Insertions change the command store inside an access block and save their undo versions after
 * that block has closed.
 */
#include "audio/forms/Wave_SpurControl.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/WaveEditControl.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "project/InteractiveEditing.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/KEL_Components.h"
#include "ui/SchiebeRegler_Component.h"

namespace {

constexpr const char* kPlayerHint = "Assigned waveplayer(s) for this track";
const QColor kFace(212, 208, 200), kHighlight(255, 255, 255), kShadow(128, 128, 128);

// The mixer counts 1024 as unity and the slider shows percent: 512 gives 50, 1024 gives 100, 2048
// gives 200. One percent is 10.24 volume units, so a slider value turned into a volume and back
// returns unchanged: 33 becomes 338, and 338 becomes 33 again.
int32_t SliderPercentOf(int32_t volume) { return int32_t(std::lround(double(volume) * 100.0 / 1024.0)); }
int32_t SliderVolumeOf(int32_t percent) { return int32_t(std::lround(double(percent) * 1024.0 / 100.0)); }

QImage TrackIcon() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 90, 200), 1.4));
  QPainterPath wave;
  for (int x = 0; x <= 15; ++x) {
    // A sine damped by the exponential, so the drawn wave starts on row 8 and its swing shrinks
    // towards the right.
    const double y = 8 - 6 * std::sin(x * 0.8) * std::exp(-0.08 * x);
    x == 0 ? wave.moveTo(x, y) : wave.lineTo(x, y);
  }
  p.drawPath(wave);
  return image;
}

// The speaker glyph of the mute button, struck through when muted.
QIcon MuteGlyph(bool muted) {
  QImage image(16, 13, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(muted ? QColor(150, 150, 150) : QColor(40, 180, 40));
  p.drawPolygon(QPolygonF({QPointF(1, 4), QPointF(4, 4), QPointF(8, 1), QPointF(8, 12), QPointF(4, 9), QPointF(1, 9)}));
  if (muted) {
    p.setPen(QPen(QColor(220, 0, 0), 1.6));
    p.drawLine(QPointF(10, 3), QPointF(15, 10));
    p.drawLine(QPointF(15, 3), QPointF(10, 10));
  } else {
    // QPainter counts angles in sixteenths of a degree: the arc starts at -60 degrees and spans
    // 120, so it opens to the right of the speaker.
    p.drawArc(QRectF(6, 2, 6, 9), -60 * 16, 120 * 16);
    p.drawArc(QRectF(6, 0, 9, 13), -60 * 16, 120 * 16);
  }
  return QIcon(QPixmap::fromImage(image));
}

// The volume point's handle: a small white square, red when selected.
QImage VolumePointHandle(bool selected) {
  QImage image(6, 6, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setPen(selected ? QColor(160, 0, 0) : QColor(0, 60, 160));
  p.setBrush(selected ? QColor(255, 0, 0) : QColor(255, 255, 255));
  // With the one-pixel pen a 5 by 5 rectangle covers 6 by 6 pixels, which is the whole image.
  p.drawRect(0, 0, 5, 5);
  return image;
}

// The fade factor of the command at time t: rising through the fade-in, falling through the
// fade-out, 1 between.
double FadeFactorAt(const TWaveReferenceCommand& command, int64_t t) {
  // Times are absolute. With a start of 1000 and a fade-in of 400, t = 1100 gives 0.25. Where the
  // two fades overlap, the fade-in wins because it is tested first. The tests for a positive
  // length also keep a missing fade from dividing by zero.
  const int64_t start = command.StartTime(), end = start + command.Duration();
  const int64_t fadeIn = command.GetFadeIn(), fadeOut = command.GetFadeOut();
  if (fadeIn > 0 && t < start + fadeIn) return std::clamp(double(t - start) / double(fadeIn), 0.0, 1.0);
  if (fadeOut > 0 && t > end - fadeOut) return std::clamp(double(end - t) / double(fadeOut), 0.0, 1.0);
  return 1.0;
}

// The rows one waveform column covers: its peaks scaled to the track by the volumes, the fade
// factor and the envelope.
void WaveColumnRows(const TWavePeakRecord& r, int32_t h2, int32_t sL, int32_t sR, double vL, double vR, double f,
                    int32_t& top, int32_t& bottom) {
  // The larger swing of either sign counts, so a column is drawn upwards for the left channel and
  // downwards for the right one whatever the polarity of the samples.
  const int32_t peakL = std::max<int32_t>(r.MaxL, -int32_t(r.MinL));
  const int32_t peakR = std::max<int32_t>(r.MaxR, -int32_t(r.MinR));
  // The scaled peak is cut to an integer before the division by sL. With h2 = 40, sL = 819 and a
  // peak of 16384 at full volume, 16384 / 819 is 20, so the top is row 20.
  top = h2 - int32_t(peakL * vL * f) / sL;
  // The extra row keeps a silent column visible: it runs from h2 to h2 + 1.
  bottom = h2 + int32_t(peakR * vR * f) / sR + 1;
}

// The volume envelope of the points at time t (unity without points).
std::pair<double, double> EnvelopeAt(TCommandList* points, int64_t t) {
  // The neighbours of t are found in one walk: before ends as the last point at or ahead of t,
  // after as the first one behind it. They are the nearest points only if the list is ordered by
  // start time.
  const TWaveVolumeCommand* before = nullptr;
  const TWaveVolumeCommand* after = nullptr;
  for (int32_t i = 0; points && i < points->Size(); ++i) {
    auto* point = dynamic_cast<TWaveVolumeCommand*>(points->At(i));
    if (!point || point->IsDeleted()) continue;
    if (point->StartTime() <= t) before = point;
    else if (!after) after = point;
  }
  const auto of = [](const TWaveVolumeCommand* p) { return std::pair{p->GetVolumeL() / 1024.0, p->GetVolumeR() / 1024.0}; };
  // Ahead of the first point and behind the last one the nearest point's level holds, as in
  // FillVolumeColumns, so that the hit test agrees with the paint.
  if (!before && !after) return {1.0, 1.0};
  if (!before) return of(after);
  if (!after) return of(before);
  // Linear between the two points: with 1024 at time 0 and 512 at time 1000, t = 250 gives f =
  // 0.25 and a level of 0.875.
  const double f = double(t - before->StartTime()) / double(std::max<int64_t>(1, after->StartTime() - before->StartTime()));
  const auto a = of(before), b = of(after);
  return {a.first + f * (b.first - a.first), a.second + f * (b.second - a.second)};
}

constexpr const char* kCreateVolumePointUndo = "Wave-track: Create volume-point command";
constexpr const char* kCreateReferenceUndo = "Wave-track: Create wave-reference command";
constexpr const char* kAutoFadeDownUndo = "Volume auto-fade-down function";

// The query sits in a function-local static, so it exists from the first use, whatever the order
// in which other statics are initialised.
TWaveSpurControl::TOpenWaveFileQuery& OpenWaveFileQuery() {
  static TWaveSpurControl::TOpenWaveFileQuery query;
  return query;
}

// Until the wave editor's own dialog: a plain open dialog for wave files.
bool AskForWaveFile(std::string& fileName) {
  // An installed query replaces the dialog entirely; its result and the file name it leaves are
  // taken as they are.
  if (const auto& query = OpenWaveFileQuery()) return query(fileName);
  TKELOpenDialog dialog;
  dialog.setWindowTitle("Open a wave file...");
  dialog.setNameFilters({"Wave files (*.wav *.WAV)", "All files (*)"});
  dialog.SetFileName(fileName);
  if (!dialog.Execute()) return false;
  fileName = dialog.GetFileName();
  return !fileName.empty();
}

// The file chosen last, offered again by the next insertion. It changes only after a confirmed
// choice.
std::string gLastWaveFile;

TBaseCustomSpurControl* AppendWaveTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TWaveSpurControl>(owner);
}

}  // namespace

// Both images are built on the first call and live until the program ends, so callers may keep the
// reference.
const QImage& WaveVolumePointHandle(bool selected) {
  static const QImage normal = VolumePointHandle(false), marked = VolumePointHandle(true);
  return selected ? marked : normal;
}

// Index 0 stands for the wave references and 1 for the volume points; another index or a missing
// store gives nullptr. Callers have to test the result before using it.
TCommandList* TWaveSpurControl::TClass::GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                                              int32_t address) const {
  if (!store) return nullptr;
  if (classIndex == 0) return store->GetCommandList(&TWaveReferenceCommand::ClassDescriptor(), address, false);
  if (classIndex == 1) return store->GetCommandList(&TWaveVolumeCommand::ClassDescriptor(), address, false);
  return nullptr;
}

// One descriptor for the class, built on the first call. It carries the two functions that create
// such a track, in an existing row or appended to an owner.
const TWaveSpurControl::TClass& TWaveSpurControl::ClassDescriptor() {
  static const TClass descriptor("TWaveSpurControl", &TCustomSpurControl::ClassDescriptor(),
                                 &CreateSpurControlInRow<TWaveSpurControl>, &AppendWaveTrack);
  return descriptor;
}

TWaveSpurControl::TWaveSpurControl(TSpurPanel* row) : TCustomSpurControl(row) {
  // The menu and the header's right click are wired here; customContextMenuRequested is emitted
  // only under the CustomContextMenu policy set on the next line.
  PopupMenu = WaveSpurPopupMenu();
  HeaderPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(HeaderPanel, &QWidget::customContextMenuRequested, this, [this] { PopupHeaderMenu(); });
  Icon->setPixmap(QPixmap::fromImage(TrackIcon()));
  AddressButton->show();
  AddressButton->setToolTip("Number of displayed wavemixer-channel");
  playerButton_ = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  playerButton_->setObjectName("PlayerButton");
  playerButton_->setAutoRaise(true);
  playerButton_->setFixedSize(26, 16);
  playerButton_->setToolTip(kPlayerHint);
  connect(playerButton_, &QToolButton::clicked, this, [this] { PlayerButtonClick(); });
  muteButton_ = new TKELSpeedButtonNoSubClassing(HeaderPanel);
  muteButton_->setObjectName("MuteButton");
  muteButton_->setAutoRaise(true);
  muteButton_->setFixedSize(20, 16);
  muteButton_->setToolTip("Mute this track");
  muteButton_->setIconSize(QSize(16, 13));
  connect(muteButton_, &QToolButton::clicked, this, [this] { MuteButtonClick(); });
  CreateNameButton();
  volumeSlider_ = new TVolumeRegler(HeaderPanel);
  volumeSlider_->setObjectName("VolumeSlider");
  volumeSlider_->SetTransparent(true);
  volumeSlider_->SetMinValue(0);
  // Percent of unity: 200 is a mixer volume of 2048, and the standard value 100 is 1024.
  // SliderVolumeOf does the conversion.
  volumeSlider_->SetMaxValue(200);
  volumeSlider_->SetStandardValue(100);
  volumeSlider_->OnValueChanged = [this](TSchiebeRegler*, bool) { VolumeSliderChanged(); };
  balanceSlider_ = new TBalanceRegler(HeaderPanel);
  balanceSlider_->setObjectName("BalanceSlider");
  balanceSlider_->SetTransparent(true);
  balanceSlider_->SetMinValue(-100);
  balanceSlider_->SetMaxValue(100);
  balanceSlider_->SetStandardValue(0);
  balanceSlider_->OnValueChanged = [this](TSchiebeRegler*, bool) { BalanceSliderChanged(); };
  // These two calls come last because they read and place the buttons and sliders created above.
  UpdateAddressDisplay();
  AlignHeaderControls();
}

TWaveSpurControl::~TWaveSpurControl() = default;

// Looked up anew on each call instead of being stored, since the engine pointer may change. The
// result is nullptr without an engine or when its mixer is of another type, so callers test it.
TWaveMixer* TWaveSpurControl::Mixer() const {
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr;
}

void TWaveSpurControl::AlignHeaderControls() {
  TCustomSpurControl::AlignHeaderControls();
  if (!HeaderPanel) return;
  // Three rows: the buttons at 0, the volume slider at 17 and the balance slider at 34, each 16
  // pixels high.
  const int32_t width = HeaderPanel->width();
  const QRect address = AddressButton->geometry();
  // QRect::right() is the last pixel inside, so adding 2 leaves one pixel free. An address button
  // ending at pixel 19 puts the player button at 21; being 26 wide it ends at 46, and the mute
  // button starts at 48.
  playerButton_->move(address.right() + 2, 0);
  muteButton_->move(playerButton_->geometry().right() + 2, 0);
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton()) {
    const int32_t left = muteButton_->geometry().right() + 2;
    // The name takes what is left of the row; the lower bound of 1 keeps the width positive when
    // the header is narrower than the buttons.
    name->setGeometry(left, 0, std::max(1, width - left), 16);
  }
  volumeSlider_->setGeometry(1, 17, std::max(1, width - 4), 16);
  balanceSlider_->setGeometry(1, 34, std::max(1, width - 4), 16);
}

void TWaveSpurControl::UpdateAddressDisplay() {
  TCustomSpurControl::UpdateAddressDisplay();
  TWaveMixer* mixer = Mixer();
  // Without a mixer only the base class's part of the display is refreshed, and the controls keep
  // what they showed.
  if (!mixer || !playerButton_) return;
  const std::string name = mixer->GetAddressName(Address);
  if (TKELSpeedButtonNoSubClassing* button = GetNameButton()) button->setText(QString::fromStdString(name));
  HeaderPanel->setToolTip(QString::fromStdString(name + " " + std::to_string(Address)));
  // A negative player number means that the address plays on all players; otherwise 0 is player A,
  // 1 is B and so on.
  const int32_t routing = mixer->GetAddressPlayer(Address);
  const auto status = [&](int32_t p) {
    auto* player = dynamic_cast<TDirectSoundStreamPlayer*>(mixer->GetWavePlayer(p));
    return std::string("\r\nWaveplayer ") + char('A' + p) + "  --> " + (player ? player->StatusText() : std::string());
  };
  std::string hint = kPlayerHint;
  // Stays true for the routing to all players and when the player is not a DirectSound stream
  // player; the device is checked for a single stream player alone.
  bool usable = true;
  if (routing < 0) {
    playerButton_->setText("ALL");
    for (int32_t p = 0; p < WaveMixerPlayerCount; ++p) hint += status(p);
  } else {
    playerButton_->setText(QString(QChar('A' + routing)));
    hint += status(routing);
    if (auto* player = dynamic_cast<TDirectSoundStreamPlayer*>(mixer->GetWavePlayer(routing))) {
      const TGlobalMediaManager* engine = GlobalMediaManager.load();
      auto* sound = engine ? dynamic_cast<TDirectSoundManager*>(engine->DirectSoundManager()) : nullptr;
      usable = sound && sound->IsDeviceUsable(player->GetDevice());
    }
  }
  QPalette palette = playerButton_->palette();
  // The palette is a copy of the button's current one, so the usable case has to set the normal
  // text colour again, or a button once red would stay red.
  palette.setColor(QPalette::ButtonText, usable ? palette.color(QPalette::WindowText) : QColor(Qt::red));
  playerButton_->setPalette(palette);
  playerButton_->setToolTip(QString::fromStdString(hint));
  const int32_t muted = mixer->IsAddressMuted(Address) ? 1 : 0;
  // shownMute_ is the state last drawn. The glyph is painted anew only when it differs, which
  // keeps frequent refreshes cheap.
  if (muted != shownMute_) {
    muteButton_->setIcon(MuteGlyph(muted));
    shownMute_ = muted;
  }
  // Set through the silent setter: a refresh must not count as a move by the user, which
  // VolumeSliderChanged would carry to the linked tracks.
  volumeSlider_->SetValueSilent(SliderPercentOf(mixer->GetAddressVolume(Address)));
  balanceSlider_->SetValueSilent(mixer->GetAddressBalance(Address));
}

void TWaveSpurControl::SetTrackSelected(bool selected) {
  // The mixer keeps the selection per address, so other tracks showing the same address pick it up
  // in IsTrackSelected.
  if (TWaveMixer* mixer = Mixer()) mixer->SetAddressSelected(Address, selected);
  TCustomSpurControl::SetTrackSelected(selected);
}

bool TWaveSpurControl::IsTrackSelected() {
  if (TWaveMixer* mixer = Mixer()) {
    const bool selected = mixer->IsAddressSelected(Address);
    // Brings the track's own flag into line with the mixer. The base class's setter is called
    // directly, because the override would write the value back to the mixer.
    if (selected != Selected) TCustomSpurControl::SetTrackSelected(selected);
  }
  return Selected;
}

void TWaveSpurControl::SetTrackEnabled(bool enabled) {
  // Enabled is the opposite of muted; the track keeps no flag of its own, and without a mixer it
  // counts as enabled.
  if (TWaveMixer* mixer = Mixer()) mixer->SetAddressMuted(Address, !enabled);
  UpdateAddressDisplay();
}

bool TWaveSpurControl::IsTrackEnabled() {
  TWaveMixer* mixer = Mixer();
  return !mixer || !mixer->IsAddressMuted(Address);
}

// The tracks that a header control acts on: those showing the same address and, if this address is
// selected in the mixer, those of the other selected addresses. For an unselected address the
// selection of others plays no part. Without an owner it is this track alone.
std::vector<TWaveSpurControl*> TWaveSpurControl::LinkedTracks() {
  std::vector<TWaveSpurControl*> linked;
  TWaveMixer* mixer = Mixer();
  if (!Owner) return {this};
  const bool selected = mixer && mixer->IsAddressSelected(Address);
  for (int32_t i = 0; i < Owner->GetTrackCount(); ++i)
    if (auto* track = dynamic_cast<TWaveSpurControl*>(Owner->GetTrack(i)))
      if (track->Address == Address || (selected && mixer->IsAddressSelected(track->Address))) linked.push_back(track);
  return linked;
}

void TWaveSpurControl::MuteButtonClick() {
  TWaveMixer* mixer = Mixer();
  if (!mixer) return;
  // Read once before the loop, so that linked tracks with mixed states all get the same new one.
  // Toggling each by itself would also flip an address shown by two tracks twice.
  const bool muted = mixer->IsAddressMuted(Address);
  for (TWaveSpurControl* track : LinkedTracks()) {
    mixer->SetAddressMuted(track->Address, !muted);
    track->InvalidateTrack();
  }
  // A second loop, so that the headers are refreshed only after the mixer has the new state of
  // each linked address.
  for (TWaveSpurControl* track : LinkedTracks()) track->UpdateAddressDisplay();
}

void TWaveSpurControl::VolumeSliderChanged() {
  TWaveMixer* mixer = Mixer();
  if (!mixer) return;
  // Taken before the loop, which sets the sliders of the linked tracks, this one included.
  const int32_t value = volumeSlider_->GetValue();
  for (TWaveSpurControl* track : LinkedTracks()) {
    mixer->SetAddressVolume(track->Address, SliderVolumeOf(value));
    track->volumeSlider_->SetValueSilent(value);
  }
}

void TWaveSpurControl::BalanceSliderChanged() {
  TWaveMixer* mixer = Mixer();
  if (!mixer) return;
  const int32_t value = balanceSlider_->GetValue();
  for (TWaveSpurControl* track : LinkedTracks()) {
    mixer->SetAddressBalance(track->Address, value);
    track->balanceSlider_->SetValueSilent(value);
  }
}

// The same rule as in LinkedTracks, but asked of an address, so that it also holds for addresses
// which no track displays at the moment.
bool TWaveSpurControl::IsLinkedAddress(int32_t address) {
  TWaveMixer* mixer = Mixer();
  return address == Address || (mixer && mixer->IsAddressSelected(Address) && mixer->IsAddressSelected(address));
}

void TWaveSpurControl::PlayerButtonClick() {
  TWaveMixer* mixer = Mixer();
  // SelectWaveplayerDLG is a global object and may not exist; then the click does nothing.
  if (!mixer || !SelectWaveplayerDLG) return;
  bool chosen = false;
  const int32_t player = SelectWaveplayerDLG->Execute(mixer->GetAddressPlayer(Address), &chosen);
  // A dialog closed without a pick leaves the other linked addresses as they were.
  if (chosen)
    for (int32_t address = 0; address <= ClassDescriptor().GetMaxTrackAddress(); ++address)
      if (IsLinkedAddress(address)) mixer->SetAddressPlayer(address, player);
  // The headers of the whole owner are refreshed, since the new player may concern tracks other
  // than this one.
  if (Owner) Owner->RefreshTrackHeaders();
}

// ---------------------------------------------------------------------------------------
// Painting

void TWaveSpurControl::FillVolumeColumns(TCommandList* points, int32_t left, int32_t right) {
  // Sized per paint, so that a track of any width is covered.
  columnOrigin_ = left;
  // One entry per pixel column with both ends included: 10 to 19 gives 10 entries, and a reversed
  // range gives none.
  const size_t count = size_t(std::max(0, right - left + 1));
  // Unity is the value without points, so the early returns below leave a usable envelope.
  volumeL_.assign(count, 1.0);
  volumeR_.assign(count, 1.0);
  if (!points || points->Size() == 0) return;
  // The live points are copied out first, so the walk over the columns need not cast and test them
  // again for each pixel.
  std::vector<std::pair<int64_t, std::pair<double, double>>> corners;
  for (int32_t i = 0; i < points->Size(); ++i)
    if (auto* point = dynamic_cast<TWaveVolumeCommand*>(points->At(i)); point && !point->IsDeleted())
      corners.push_back({point->StartTime(), {point->GetVolumeL() / 1024.0, point->GetVolumeR() / 1024.0}});
  if (corners.empty()) return;
  // next only moves forward, because times grow from column to column. That makes the fill linear
  // in columns plus points, but it needs the points in order of time.
  size_t next = 0;
  for (size_t c = 0; c < count; ++c) {
    const int64_t t = PixelToTime(left + int32_t(c), false);
    while (next < corners.size() && corners[next].first <= t) ++next;
    std::pair<double, double> v;
    // Three cases: ahead of the first point its level holds, behind the last one that one's level
    // holds, and between two points the level is interpolated.
    if (next == 0) {
      v = corners.front().second;
    } else if (next == corners.size()) {
      v = corners.back().second;
    } else {
      const auto& a = corners[next - 1];
      const auto& b = corners[next];
      // a is at or ahead of t and b is behind it. Of two points at the same time the later one in
      // the list becomes a, so the pair makes a sudden step.
      const double f = double(t - a.first) / double(std::max<int64_t>(1, b.first - a.first));
      v = {a.second.first + f * (b.second.first - a.second.first), a.second.second + f * (b.second.second - a.second.second)};
    }
    volumeL_[c] = v.first;
    volumeR_[c] = v.second;
  }
}

void TWaveSpurControl::PaintCommands(TTrackCanvas& canvas) {
  const QRect clip = canvas.ClipRect;
  const int64_t t0 = PixelToTime(clip.left(), false);
  // QRect::right() is still inside the rectangle, so the right border in time is the start of the
  // pixel after it.
  const int64_t t1 = PixelToTime(clip.right() + 1, false);
  TCommandList* points = GetCommandListByIndex(1, Address);
  // Has to run before the references are drawn: DrawReference reads volumeL_, volumeR_ and
  // columnOrigin_ for the same clip range.
  FillVolumeColumns(points, clip.left(), clip.right());
  if (TCommandList* list = GetCommandListByIndex(0, Address); list && list->Size() > 0) {
    // Both indices are held within the list; when no reference touches the clip range, first may
    // exceed last and the loops do nothing.
    const int32_t first = std::max(0, list->IndexOfFirstEndAtOrAfter(0, t0));
    const int32_t last = std::min(list->Size() - 1, list->IndexOfTime(t1));
    // The passes run over all visible references in turn: faces, then waveforms, then the outlines
    // of selected ones. Finishing one reference at a time would let the face of the next cover an
    // overlapping waveform.
    for (int32_t pass = 0; pass <= 2; ++pass)
      for (int32_t i = first; i <= last; ++i)
        if (auto* command = dynamic_cast<TWaveReferenceCommand*>(list->At(i)); command && !command->IsDeleted())
          DrawReference(canvas, *command, pass);
  }
  // The points' shading over the waveforms, then their handles.
  for (const int32_t pass : {1, 2}) DrawVolumePoints(canvas, points, pass);
}

// Eight corners: 0 to 3 are the upper line from left to right, 4 to 7 the lower one in the same
// order. DrawWaveOutline and the face polygon rely on this order. With h2 = 40, hL = 40 and a
// factor of 0.5 an upper corner lies on row 20.
TWaveOutline WaveOutlineOf(int32_t xs, int32_t xi, int32_t xo, int32_t xe, int32_t h2, int32_t hL, int32_t hR,
                           double kS, double kE, double g) {
  const auto up = [&](double k) { return h2 - int32_t(std::lround(hL * k)); };
  const auto down = [&](double k) { return h2 + int32_t(std::lround(hR * k)); };
  return {{QPoint(xs, up(kS)), QPoint(xi, up(g)), QPoint(xo, up(g)), QPoint(xe, up(kE)), QPoint(xs, down(kS)),
           QPoint(xi, down(g)), QPoint(xo, down(g)), QPoint(xe, down(kE))}};
}

void DrawWaveOutline(QPainter& p, const TWaveOutline& o, const QColor& light, const QColor& dark) {
  p.setBrush(Qt::NoBrush);
  // The upper line lit, its last segment in shadow where it falls more steeply than it runs;
  // the lower one in shadow, its last segment lit where it climbs so: the shape looks raised.
  p.setPen(light);
  p.drawPolyline(o.data(), 3);
  // Rows grow downwards, so a positive difference in y is a fall. From (100, 0) to (110, 40) the
  // line runs 10 and falls 40, which makes it dark.
  p.setPen(o[3].x() - o[2].x() < o[3].y() - o[2].y() ? dark : light);
  p.drawLine(o[2], o[3]);
  p.setPen(dark);
  // Copied into an array of its own because drawPolyline needs its points one after the other,
  // here from right to left.
  const QPoint lower[] = {o[7], o[6], o[5]};
  p.drawPolyline(lower, 3);
  p.setPen(o[5].x() - o[4].x() < o[5].y() - o[4].y() ? light : dark);
  p.drawLine(o[5], o[4]);
}

// Draws one reference for one of the passes of PaintCommands. The geometry is worked out in each
// pass; pass 0 and pass 2 then return early, and what follows them belongs to pass 1.
void TWaveSpurControl::DrawReference(TTrackCanvas& canvas, TWaveReferenceCommand& command, int32_t pass) {
  QPainter& p = canvas.Painter;
  const QRect clip = canvas.ClipRect;
  const int64_t start = command.StartTime(), duration = command.Duration(), end = start + duration;
  const int32_t xs = TimeToPixel(false, start), xe = TimeToPixel(false, end);
  if (xs > clip.right() || xe < clip.left()) return;
  const int32_t height = GetClientHeight();
  const int32_t h2 = height / 2;
  const int64_t fadeIn = command.GetFadeIn(), fadeOut = command.GetFadeOut();
  const int32_t xi = TimeToPixel(false, start + fadeIn), xo = TimeToPixel(false, end - fadeOut);
  // The height of the left half at the reference's own volume: 512 with h2 = 40 gives 20. The
  // product is taken in 64 bits, and the minimum of 1 matters because 32767 is divided by it
  // below.
  const int32_t hL = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeL()) * h2 / 1024));
  const int32_t hR = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeR()) * (height - h2 - 1) / 1024));
  // The fade factors of the outline's corners.
  const auto fadeInAt = [&](int32_t x) {
    // A missing fade gives 0, which puts the outer corner on the middle line. As xi then equals
    // xs, the outline rises straight up at the start.
    return fadeIn > 0 ? std::clamp(double(PixelToTime(x, false) - start) / double(fadeIn), 0.0, 1.0) : 0.0;
  };
  const auto fadeOutAt = [&](int32_t x) {
    return fadeOut > 0 ? std::clamp(double(end - PixelToTime(x, false)) / double(fadeOut), 0.0, 1.0) : 0.0;
  };
  // The inner corners stand lower when the end of the fade-in or the start of the fade-out
  // lies outside the track (a missing fade is no lowering).
  double g = 1.0;
  if (xi > width() && fadeIn > 0)
    g = fadeInAt(xi);
  else if (xo < 0 && fadeOut > 0)
    g = fadeOutAt(xo);
  const TWaveOutline outline = WaveOutlineOf(xs, xi, xo, xe, h2, hL, hR, fadeInAt(xs - 1), fadeOutAt(xe + 1), g);
  const bool selected = command.IsSelected();
  if (pass == 0) {
    // The upper corners from left to right, then the lower ones back from right to left, so that
    // the polygon runs round the shape without crossing itself.
    const QPoint area[] = {outline[0], outline[1], outline[2], outline[3],
                           outline[7], outline[6], outline[5], outline[4]};
    p.setPen(kFace);
    p.setBrush(kFace);
    p.drawPolygon(area, 8);
    return;
  }
  if (pass == 2) {
    if (!selected) return;
    // A selected reference under 16 pixels wide gets no grips and is marked by another colour
    // instead. The test for the grips below uses the same limit.
    const QColor pen = xe - xs < 16 ? QColor(255, 0, 255) : QColor(Qt::red);
    DrawWaveOutline(p, outline, pen, pen);
    if (xe - xs > 15 && Owner && Owner->Store() && Owner->Store()->GetFocusedCommand() == &command) DrawGrips(p, command);
    command.DrawProgressIcon(pass, TRect{xs, 0, xe, height}, canvas);
    return;
  }
  // Pass 1: the waveform of the columns in the clip range.
  TWaveMixer* mixer = Mixer();
  const bool muted = mixer && mixer->IsAddressMuted(Address);
  const QColor waveColour = muted ? kShadow : (selected ? QColor(Qt::red) : QColor(Qt::yellow));
  p.setPen(waveColour);
  // The columns are cut to the clip range, so peaks are fetched just for what is repainted.
  const TWaveformColumns columns = WaveformColumnsOf(command, clip.left(), clip.right(), false);
  const int32_t xa = columns.Xa, xb = columns.Xb;
  TWaveDatei* file = command.GetWaveFile();
  // Indexed by the absolute pixel x, not by the distance from xa, hence the size xb + 1. Fresh
  // records are silent.
  peaks_.assign(size_t(std::max(1, xb + 1)), TWavePeakRecord{});
  // Tested from left to right, so GetPeaks is reached only with a real range and an open file. In
  // each failing case a flat middle line stands for the waveform.
  if (xb <= xa || !file || !file->IsOpen() ||
      !file->GetPeaks(peaks_.data(), xa, columns.EndFrame * 10000, columns.FirstFrame * 10000, xb)) {
    p.drawLine(xa, h2, xb, h2);
  } else {
    // Sample units per pixel row: hL = 40 gives 819, and a full peak of 32767 / 819 is 40 rows
    // again. The minimum of 1 keeps the divisor from becoming zero in a very high track.
    const int32_t sL = std::max(1, 32767 / hL), sR = std::max(1, 32767 / hR);
    // Grid marks where the grid is on and its lines lie more than five pixels apart.
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    const double gridLength = engine ? engine->ProjectBlock.Grid_Length : 0.0;
    const bool gridMarks = engine && gridLength > 0.0 && !GetMehrSpurEditorWindow()->IsGridOff() &&
                           GetZoomTimePerPixel() < gridLength / 5.0;
    // The snapped time may lie to the left of xa; the loop below steps over such lines without
    // drawing them.
    int64_t gridTime = gridMarks ? engine->SnapToGrid(PixelToTime(xa, false)) : 0;
    int32_t gridX = gridMarks ? TimeToPixel(false, gridTime) : 0;
    for (int32_t x = xa; x < xb; ++x) {
      const double f = FadeFactorAt(command, PixelToTime(x, false));
      // Catches up with x: grid lines already passed are skipped and one that falls exactly on x
      // is drawn, before the waveform column that goes over it.
      while (gridMarks && x >= gridX) {
        if (x == gridX) {
          // The mark is as high as a full-scale peak would be here, so it follows the fades but
          // not the volume points.
          const int32_t full = int32_t(std::trunc(f * 32767.0));
          p.setPen(QColor(192, 192, 192));
          p.drawLine(x, h2 - full / sL, x, h2 + full / sR + 1);
          // The waveform column after the loop uses the same painter and needs its colour back.
          p.setPen(waveColour);
        }
        gridTime += int64_t(std::llround(gridLength));
        gridX = TimeToPixel(false, gridTime);
      }
      // The envelope is stored from columnOrigin_ on, while peaks_ is indexed by x itself: with an
      // origin of 200, x = 215 reads entry 15.
      const size_t column = size_t(std::clamp(x - columnOrigin_, 0, int32_t(volumeL_.size()) - 1));
      const double vL = volumeL_.empty() ? 1.0 : volumeL_[column];
      const double vR = volumeR_.empty() ? 1.0 : volumeR_[column];
      int32_t top = 0, bottom = 0;
      WaveColumnRows(peaks_[size_t(x)], h2, sL, sR, vL, vR, f, top, bottom);
      p.drawLine(x, top, x, bottom);
    }
  }
  // A selected reference gets its outline in pass 2 instead, above the waveforms of its
  // neighbours.
  if (!selected) DrawWaveOutline(p, outline, kHighlight, kShadow);
}

void TWaveSpurControl::DrawVolumePoints(TTrackCanvas& canvas, TCommandList* points, int32_t pass) {
  if (!points || points->Size() == 0) return;
  QPainter& p = canvas.Painter;
  const QRect clip = canvas.ClipRect;
  const int32_t height = GetClientHeight();
  const int32_t h2 = height / 2;
  // Unity reaches the track's upper edge and 0 the middle: with h2 = 40 a volume of 512 gives row
  // 19, and yR gives row 61 for it.
  const auto yL = [&](int32_t volume) { return h2 - int32_t(int64_t(volume) * h2 / 1024) - 1; };
  const auto yR = [&](int32_t volume) { return h2 + int32_t(int64_t(volume) * h2 / 1024) + 1; };
  // One point more on each side, because the line between two points can cross the clip range
  // while both of them lie outside it.
  const int32_t first = std::max(0, points->IndexOfFirstEndAtOrAfter(0, PixelToTime(clip.left(), false)) - 1);
  const int32_t last = std::min(points->Size() - 1, points->IndexOfTime(PixelToTime(clip.right() + 1, false)) + 1);
  p.save();
  for (int32_t i = first; i <= last; ++i) {
    auto* point = dynamic_cast<TWaveVolumeCommand*>(points->At(i));
    if (!point || point->IsDeleted()) continue;
    const auto* previous = dynamic_cast<TWaveVolumeCommand*>(point->GetNeighbour(-1));
    const int32_t x1 = TimeToPixel(false, point->StartTime());
    // Each point draws the segment that leads to it. The first one has no predecessor and starts
    // at time 0 with its own volume, which makes a level line.
    int32_t x0 = TimeToPixel(false, previous ? previous->StartTime() : 0);
    // Two points on the same pixel still get a segment one pixel wide.
    if (x0 >= x1) x0 = x1 - 1;
    const int32_t left = point->GetVolumeL(), right = point->GetVolumeR();
    const int32_t prevLeft = previous ? previous->GetVolumeL() : left;
    const int32_t prevRight = previous ? previous->GetVolumeR() : right;
    if (pass == 1) {
      // Aqua by AND: what lies above the left line and below the right one is darkened.
      p.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
      // The AND clears red and keeps green and blue: a yellow waveform (255, 255, 0) turns into
      // (0, 255, 0). Doing it twice changes nothing more, so the columns shared by neighbouring
      // segments do not get darker.
      p.setPen(QColor(0, 255, 255));
      p.setBrush(QColor(0, 255, 255));
      const auto shade = [&](int32_t a, int32_t b, int32_t la, int32_t lb, int32_t ra, int32_t rb) {
        // The corners lie one pixel beyond the track's upper and lower edge, so that the polygon's
        // border does not show there.
        const QPoint top[] = {QPoint(a, -1), QPoint(b, -1), QPoint(b, yL(lb)), QPoint(a, yL(la))};
        const QPoint bottom[] = {QPoint(a, yR(ra)), QPoint(b, yR(rb)), QPoint(b, height + 1), QPoint(a, height + 1)};
        p.drawPolygon(top, 4);
        p.drawPolygon(bottom, 4);
      };
      shade(x0, x1, prevLeft, left, prevRight, right);
      // Behind the last point its level goes on to the right end of the clip range, as it does in
      // FillVolumeColumns.
      if (!point->GetNeighbour(1) && x1 < clip.right()) shade(x1, clip.right() + 1, left, left, right, right);
      // Back to normal painting, or the next drawing with this painter would be combined by AND as
      // well.
      p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else if (x1 >= clip.left() - 6 && x1 <= clip.right() + 6) {
      const QImage& handle = WaveVolumePointHandle(point->IsSelected());
      // The handles are kept three pixels inside the track, half their size, so that they stay
      // whole and can be seen at full volume.
      const int32_t top = std::max(3, yL(left)), bottom = std::min(height - 3, yR(right));
      p.drawImage(x1 - handle.width() / 2, top - handle.height() / 2, handle);
      p.drawImage(x1 - handle.width() / 2, bottom - handle.height() / 2, handle);
      point->DrawProgressIcon(pass, TRect{x1 - 3, top, x1 + 3, bottom}, canvas);
    }
  }
  p.restore();
}

// Works out which pixel columns of the reference fall between left and right, and which part of
// its file they show. Xb is the first column after the range, so Xb <= Xa means that nothing is
// visible.
TWaveSpurControl::TWaveformColumns TWaveSpurControl::WaveformColumnsOf(TWaveReferenceCommand& command, int32_t left,
                                                                         int32_t right, bool useTrackView) {
  const int64_t start = command.StartTime(), duration = command.Duration(), end = start + duration;
  TWaveformColumns columns;
  columns.Xa = std::max(TimeToPixel(useTrackView, start), left);
  columns.Xb = std::min(TimeToPixel(useTrackView, end), right + 1);
  const int64_t ta = PixelToTime(columns.Xa, useTrackView), tb = PixelToTime(columns.Xb, useTrackView);
  // File positions count in the file's own frames.
  const int64_t playFrom = command.FramesToTime(command.GetPlayFromPosition());
  // What is cut off on the left moves the file position on by the same time: start 1000, play-from
  // 5000 and ta = 3000 give 7000.
  const int64_t fs = start < ta ? playFrom + (ta - start) : playFrom;
  // Cut off on the right, the end is the visible length after fs: with tb = 8000 in the same
  // example it is 7000 + 5000 = 12000. Uncut it is the play-from time plus the duration.
  const int64_t fe = tb < end ? fs + (tb - std::max(ta, start)) : playFrom + duration;
  columns.FirstFrame = command.TimeToFrames(fs);
  columns.EndFrame = command.TimeToFrames(fe);
  return columns;
}

// Needs a reference at least 16 pixels wide, which DrawReference checks. The heights hL and hR are
// calculated as there, so that the grips sit on the outline.
void TWaveSpurControl::DrawGrips(QPainter& p, TWaveReferenceCommand& command) {
  const QImage& marker = AnfasserNormalBitmap();
  const int32_t m = 6;
  const int64_t start = command.StartTime(), end = start + command.Duration();
  const int32_t xs = TimeToPixel(false, start), xe = TimeToPixel(false, end);
  const int32_t xi = TimeToPixel(false, start + command.GetFadeIn());
  const int32_t xo = TimeToPixel(false, end - command.GetFadeOut());
  const int32_t height = GetClientHeight(), h2 = height / 2;
  const int32_t hL = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeL()) * h2 / 1024));
  const int32_t hR = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeR()) * (height - h2 - 1) / 1024));
  const auto grip = [&](int32_t left, int32_t top) { p.drawImage(QRect(left, top, m, m), marker); };
  grip(xs, height - m);  // play-from: its bottom-left corner at the start's foot
  // The fade grips are held inside the reference. Without a fade-in xi equals xs = 100, so fadeInX
  // becomes 106 and the grip covers pixels 100 to 105.
  const int32_t fadeInX = std::max(xi, xs + m), fadeOutX = std::min(xo, xe - m);
  for (const int32_t y : {h2 - hL, h2 + hR - m}) {
    grip(fadeInX - m, y);  // the top-right corner at the fade-in's end
    grip(fadeOutX, y);     // the top-left corner at the fade-out's start
  }
  grip(xs, h2 - m / 2);      // start
  grip(xe - m, h2 - m / 2);  // end
}

// ---------------------------------------------------------------------------------------
// The mouse

void TWaveSpurControl::SetOpenWaveFileQuery(TOpenWaveFileQuery query) { OpenWaveFileQuery() = std::move(query); }

bool TWaveSpurControl::IsYFineModeActive() { return GetMehrSpurEditorWindow()->IsYFineModeActive(); }

int32_t TWaveSpurControl::GetStartedMouseAction() { return Owner ? Owner->GetStartedMouseAction() : 0; }

void TWaveSpurControl::MoveMouseToY(int32_t y) { SetMousePoint(QPoint(MousePoint.x(), y), true); }

// Tells whether the point lies on the drawn waveform and not merely within the reference's time.
// It repeats the calculation of pass 1 for a single column, so a change to the one has to be made
// in the other too.
bool TWaveSpurControl::WaveformCovers(TWaveReferenceCommand& command, const TPoint& point) {
  // The column as a paint of the whole width draws it.
  const TWaveformColumns columns = WaveformColumnsOf(command, 0, width() - 1, true);
  const int32_t x = point.X;
  if (x < columns.Xa || x >= columns.Xb) return false;
  const int32_t height = GetClientHeight(), h2 = height / 2;
  int32_t top = h2, bottom = h2 + 1;  // without a waveform: the middle line
  TWaveDatei* file = command.GetWaveFile();
  if (file && file->IsOpen()) {
    const int64_t startPos = columns.FirstFrame * 10000, endPos = columns.EndFrame * 10000;
    // The span of one column in the file: 1000000 over 100 columns is 10000, and the column three
    // to the right of Xa starts 30000 after startPos.
    const int64_t w = std::llround(double(endPos - startPos) / double(std::max(1, columns.Xb - columns.Xa)));
    const int64_t at = startPos + w * (x - columns.Xa);
    std::array<TWavePeakRecord, 2> column{};
    if (endPos >= startPos && file->GetPeaks(column.data(), 0, at + w, at, 1)) {
      const int32_t hL = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeL()) * h2 / 1024));
      const int32_t hR = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeR()) * (height - h2 - 1) / 1024));
      const int64_t t = PixelToTime(x, true);
      // The envelope is computed for this one time, because the column arrays hold just the clip
      // range of the last paint.
      const auto [vL, vR] = EnvelopeAt(GetCommandListByIndex(1, Address), t);
      WaveColumnRows(column[0], h2, std::max(1, 32767 / hL), std::max(1, 32767 / hR), vL, vR,
                     FadeFactorAt(command, t), top, bottom);
    }
  }
  // One pixel of tolerance above and below, so that a quiet passage two rows high can still be
  // hit.
  return point.Y + 1 >= top && point.Y - 1 <= bottom;
}

void TWaveSpurControl::EditModeChanged() {
  if (!Owner) return;
  const int32_t mode = Owner->GetEditMode();
  // These three modes show their own cursor from the table on a wave track; the base class decides
  // for the others.
  if (mode == EditModeWaveInsertSample || mode == EditModeWaveInsertVolumePoints || mode == EditModeWaveAutoFadeDown)
    WantedCursor = int16_t(EditModeTable[size_t(mode)].Cursor);
  else
    TCustomSpurControl::EditModeChanged();
}

uint8_t TWaveSpurControl::OfferPressInView(int32_t classIndex, int32_t phase) {
  TCommandList* list = GetCommandListByIndex(classIndex, Address);
  if (!list || list->Size() == 0) return 0;
  // The search covers the commands in the visible width. Both times are taken with the track view,
  // as in the other mouse functions.
  const int32_t hi = list->IndexOfTime(PixelToTime(width(), true));
  const int32_t lo = list->IndexOfFirstEndAtOrAfter(0, PixelToTime(0, true));
  // Backwards, because later commands are painted over earlier ones and the one on top should get
  // the press first. The first command that answers with an action ends the search.
  for (int32_t i = std::min(hi, list->Size() - 1); i >= lo && i >= 0; --i) {
    TCustomCommand* command = list->At(i);
    if (!command || command->IsDeleted()) continue;
    if (const int32_t action = command->HandleMouseDown(*this, phase)) return uint8_t(action);
  }
  return 0;
}

uint8_t TWaveSpurControl::BeginMouseAction() {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  // Without a store, during an insert drag or while a command editor is open, the base class
  // handles the press alone.
  if (!store || InsertDragRuns() || IsCommandEditorOpen()) return TCustomSpurControl::BeginMouseAction();
  const int32_t mode = Owner->GetEditMode();
  const bool left = KeyFlags & MK_LBUTTON;
  uint8_t action = 0;
  {
    // The block ends the access before RecordPressUndo and the insert functions are called; the
    // latter open an access of their own.
    TCommandStoreAccess access(store, false);
    if (mode == EditModeEditing || mode == EditModeWaveInsertSample || mode == EditModeWaveInsertVolumePoints) {
      // The focused command comes first, so its grips win over whatever lies above them, then the
      // volume points, which are drawn over the waveforms.
      action = OfferPressToFocusedCommand();
      if (action == 0) action = OfferPressInView(1, 0);
    }
    if (action == 0 && mode == EditModeEditing) {
      // References take a press in editing mode alone; in the insert modes a click on a waveform
      // has to insert. Phase 2 is offered to all visible references before phase 1, so a hit there
      // wins even on a lower one.
      action = OfferPressInView(0, 2);
      if (action == 0) action = OfferPressInView(0, 1);
    }
  }
  if (action != 0) {
    // A press that started a command edit records the state before it.
    RecordPressUndo();
    return action;
  }
  if (mode == EditModeWaveInsertVolumePoints && left) {
    InsertVolumePoint();
    // InsertVolumePoint has already begun a drag of the new point, so its action is passed on; the
    // other insertions leave nothing to drag.
    return GetMouseAction();
  }
  if (mode == EditModeWaveInsertSample && left) {
    InsertWaveReference();
    return MouseActionIdle;
  }
  if (mode == EditModeWaveAutoFadeDown && left) {
    // With no reference highlighted the cast gives nullptr, the call returns false and the mode
    // stays on for another try.
    if (AddAutoFadeDownPoints(dynamic_cast<TWaveReferenceCommand*>(store->GetHighlightedCommand())))
      Owner->SetEditMode(EditModeEditing);
    return MouseActionIdle;
  }
  return TCustomSpurControl::BeginMouseAction();
}

// Relies on the caller for an owner and a store. The point is built inside the access block,
// recorded after it, and then takes over the press.
void TWaveSpurControl::InsertVolumePoint() {
  TCommandListmanager* store = Owner->Store();
  const int32_t h2 = GetClientHeight() / 2;
  const int32_t y = MousePoint.y();
  // With Shift held, only the channel of the clicked half is set and the other keeps the new
  // command's value.
  const bool both = !(KeyFlags & MK_SHIFT);
  TWaveVolumeCommand* point = nullptr;
  {
    TCommandStoreAccess access(store, true);
    // h2 is a divisor below, so a track without height cannot take a point.
    if (!access || h2 <= 0) return;
    store->DeselectAll();
    point = NewCommand<TWaveVolumeCommand>(store);
    if (!point) return;
    point->SetAddress(Address);
    point->SetStartTime(std::max<int64_t>(0, PixelToTime(MousePoint.x(), true)));
    if (y < h2) {
      // The inverse of the drawing: with h2 = 40 a click on row 10 is 30 rows above the middle,
      // and 30 * 1024 / 40 gives 768.
      const int32_t volume = int32_t(int64_t(h2 - y) * 1024 / h2);
      point->SetVolumeL(volume);
      if (both) point->SetVolumeR(volume);
    } else {
      const int32_t volume = int32_t(int64_t(y - h2) * 1024 / h2);
      point->SetVolumeR(volume);
      if (both) point->SetVolumeL(volume);
    }
    point->GetCommandList();
    point->SetSelected(true);
  }
  // One step, as with every inserted command; the new point then counts as recorded.
  Owner->SaveUndoVersion(kCreateVolumePointUndo, true, true, true);
  Owner->SaveUndoVersion(kCreateVolumePointUndo, false, true, false);
  store->ClearNewCommands();
  // The press goes on as a drag of the new point's line, a step of its own when it moves.
  {
    TCommandStoreAccess access(store, false);
    // If the point does not take the press by itself, it is focused and the action set by hand, so
    // that a drag follows in either case.
    if (point->HandleMouseDown(*this, 0) == 0) {
      store->SetFocusedCommand(point);
      SetMouseAction(y < h2 ? MouseActionVolumeMoveLeft : MouseActionVolumeMoveRight);
    }
  }
  RecordPressUndo();
  InvalidateTrack();
}

void TWaveSpurControl::InsertWaveReference() {
  // A copy, so that a cancelled dialog does not change the remembered file.
  std::string fileName = gLastWaveFile;
  // The time and the Ctrl key are read before the dialog opens, because the mouse and the keys may
  // change while it is up.
  const int64_t at = std::max<int64_t>(0, PixelToTime(MousePoint.x(), true));
  const bool keepMode = KeyFlags & MK_CONTROL;
  if (!AskForWaveFile(fileName)) return;
  gLastWaveFile = fileName;
  // The longest: the file's length, up to the next command's end.
  if (!AddReference(at, fileName, 0, MaxShowTime, kCreateReferenceUndo)) return;
  // Ctrl held during the click keeps the insert mode on, for placing several files one after the
  // other.
  if (!keepMode) Owner->SetEditMode(EditModeEditing);
}

// Shared by clicking and dropping. Returns nullptr, with no undo version saved, when there is no
// store, no access or no new command.
TWaveReferenceCommand* TWaveSpurControl::AddReference(int64_t at, const std::string& fileName, int64_t playFrom,
                                                      int64_t duration, const char* undo) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!store) return nullptr;
  TWaveReferenceCommand* command = nullptr;
  {
    TCommandStoreAccess access(store, true);
    if (!access) return nullptr;
    store->DeselectAll();
    command = NewCommand<TWaveReferenceCommand>(store);
    if (!command) return nullptr;
    command->SetAddress(Address);
    command->SetWaveFile(fileName);
    command->SetPlayFromPosition(playFrom);
    command->SetStartTime(at);
    command->GetCommandList();
    // The wanted duration may be far too long, as MaxShowTime is; UpdateDuration follows once
    // file, play-from position and start time are all set.
    command->SetDuration(duration);
    command->UpdateDuration();
    command->UpdatePreviousDuration();
    command->SetSelected(true);
  }
  // The same text is saved twice, first with the new-command flags set and then without, and
  // ClearNewCommands comes after both. The other insertions keep this order too.
  Owner->SaveUndoVersion(undo, true, true, true);
  Owner->SaveUndoVersion(undo, false, true, false);
  store->ClearNewCommands();
  store->SetFocusedCommand(command);
  command->InvalidateArea();
  InvalidateTrack();
  Owner->MarkTracksChanged();
  return command;
}

namespace {

std::string FirstWaveFileOf(const std::vector<std::string>& files) {
  for (const std::string& name : files) {
    std::string ext = std::filesystem::path(name).extension().string();
    // std::toupper is undefined for negative values, so the characters pass through unsigned char;
    // file names may hold bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (ext == ".WAV") return name;
  }
  return {};
}

}  // namespace

void TWaveSpurControl::DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y,
                                        uint8_t state, bool& accept) {
  TCustomSpurControl::DragOverFileList(sender, files, x, y, state, accept);
  // If the base class has already accepted the drag, its decision and its hint stand.
  if (accept || state == 1 || !Owner || Owner->GetEditMode() == EditModeLocked) return;
  // A drag from the wave editor is known by its control, so the file list is not looked at.
  // DropFileList tests in the same order.
  if (TWaveEditControl::DraggedControl()) {
    accept = true;
    return;
  }
  const std::string name = FirstWaveFileOf(files);
  if (name.empty()) return;
  accept = true;
  MouseHint = "Insert: " + name;
  ShowMouseHint();
}

void TWaveSpurControl::DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) {
  TCustomSpurControl::DropFileList(sender, files, x, y);
  if (!Owner || Owner->GetEditMode() == EditModeLocked) return;
  std::string name;
  int64_t playFrom = 0;
  int64_t duration = MaxShowTime;
  // MaxShowTime above stands for the whole file; a marked range replaces both the play-from
  // position and the length.
  if (TWaveEditControl* dragged = TWaveEditControl::DraggedControl()) {
    // The wave editor's file, or its marked range.
    name = dragged->GetDateiName();
    if (dragged->HasMarkedRange()) {
      playFrom = dragged->GetMarkedSampleStart();
      const TGlobalMediaManager* engine = GlobalMediaManager.load();
      // Without an engine the samples cannot be converted; the length 0 then ends the drop at the
      // next check, as an empty range does.
      duration = engine ? int64_t(engine->SamplesToRefTime(dragged->GetMarkedSampleStop() - playFrom)) : 0;
    }
  } else {
    name = FirstWaveFileOf(files);
  }
  if (name.empty() || duration <= 0) return;
  const int64_t at = std::max<int64_t>(0, PixelToTime(x, true));
  if (!AddReference(at, name, playFrom, duration, "Wave-track: Dropping wave-file")) return;
  // A dropped file may reach beyond the project's end, so the project is lengthened.
  if (IMehrSpurControlProject* project = Owner->GetProject()) project->ExtendLengthToCommands(false);
  InvalidateTrack();
}

// Adds four volume points around the reference, which lower the track at its start and raise it
// again at its end, and groups them with it. Returns false when nothing was done; the caller then
// stays in the mode.
bool TWaveSpurControl::AddAutoFadeDownPoints(TWaveReferenceCommand* command) {
  TCommandListmanager* store = Owner ? Owner->Store() : nullptr;
  if (!command || command->IsDeleted() || !store) return false;
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  const TAutomaticCommandValues values = engine ? TAutomaticCommandValues(engine->ProjectBlock) : TAutomaticCommandValues{};
  {
    TCommandStoreAccess access(store, true);
    if (!access) return false;
    store->DeselectAll();
    const bool wasAdding = store->AddToSelection();
    // While this is on, each SetSelected adds to the selection instead of replacing it. The
    // reference and the points must all be selected for GroupSelected below; the former setting is
    // put back at the end of the block.
    store->SetAddToSelection(true);
    command->SetSelected(true);
    const int64_t start = command->StartTime(), end = start + command->Duration();
    // Two corners count from the start and two from the end, in milliseconds. With FadeDownStart
    // -500 and FadeDownEnd 0, a reference at 10 s gets unity at 9.5 s and the lowered level from
    // 10 s on.
    const struct {
      int64_t Time;
      int32_t Volume;
    } corners[] = {
        {start + TGlobalMediaManager::MSToRefTime(values.AutoFadeDown_FadeDownStart), 1024},
        {start + TGlobalMediaManager::MSToRefTime(values.AutoFadeDown_FadeDownEnd), values.AutoFadeDown_VolumeLevel},
        {end + TGlobalMediaManager::MSToRefTime(values.AutoFadeDown_FadeUpStart), values.AutoFadeDown_VolumeLevel},
        {end + TGlobalMediaManager::MSToRefTime(values.AutoFadeDown_FadeUpEnd), 1024},
    };
    for (const auto& corner : corners) {
      auto* point = NewCommand<TWaveVolumeCommand>(store);
      if (!point) continue;
      point->SetAddress(Address);
      // A negative offset near the project's start would give a time below zero, so the point is
      // moved to 0.
      point->SetStartTime(std::max<int64_t>(0, corner.Time));
      point->SetVolumeL(corner.Volume);
      point->SetVolumeR(corner.Volume);
      point->GetCommandList();
      point->SetSelected(true);
    }
    store->SetAddToSelection(wasAdding);
  }
  Owner->SaveUndoVersion(kAutoFadeDownUndo, true, true, true);
  Owner->SaveUndoVersion(kAutoFadeDownUndo, false, true, false);
  store->ClearNewCommands();
  // Grouping comes after the insertion is recorded and has its own undo text.
  store->GroupSelected(true, std::string(kAutoFadeDownUndo) + " (Grouping)");
  InvalidateTrack();
  return true;
}

// ---------------------------------------------------------------------------------------

void InitUnit_Wave_SpurControl() {
  // Ends here when the startup manager refuses the unit, so the registrations below do not take
  // place.
  if (!StartupManager_InitUnit("Wave_SpurControl")) return;
  TWaveSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetWaveSpurControlClass(&TWaveSpurControl::ClassDescriptor());
  RegisterTrackClass(&TWaveSpurControl::ClassDescriptor());
  InstallWaveSpurPopupMenus();
  // The automatic volume reduction works on a selected wave reference.
  TMehrSpurControl::SetEditModeCondition(EditModeWaveAutoFadeDown, [](TMehrSpurControl& control) {
    TCommandListmanager* store = control.Store();
    TCustomCommand* highlighted = store ? store->GetHighlightedCommand() : nullptr;
    return dynamic_cast<TWaveReferenceCommand*>(highlighted) && highlighted->IsSelected();
  });
}

void FinalizeUnit_Wave_SpurControl() {
  // The first application instance takes back what the start registered; the startup manager is
  // told in either case.
  if (IsFirstApplicationInstance()) {
    TMehrSpurControl::SetEditModeCondition(EditModeWaveAutoFadeDown, nullptr);
    FreeWaveSpurPopupMenus();
    SetWaveSpurControlClass(nullptr);
    // Has to follow the reset above: WaveSpurControlClass() is asked again, and the class it now
    // gives is registered.
    if (FindTrackClassByName("TWaveSpurControl")) RegisterTrackClass(&WaveSpurControlClass());
    TWaveSpurControl::ClassDescriptor().ResetAddressUsage(false);
  }
  StartupManager_FinalizeUnit("Wave_SpurControl");
}
