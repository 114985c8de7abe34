#include "audio/forms/Wave_SpurControl.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <algorithm>
#include <cmath>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/KEL_Components.h"
#include "ui/SchiebeRegler_Component.h"

namespace {

constexpr const char* kPlayerHint = "Assigned waveplayer(s) for this track";
const QColor kFace(212, 208, 200), kHighlight(255, 255, 255), kShadow(128, 128, 128);

int32_t Volume1024ToPercent(int32_t volume) { return int32_t(std::lround(double(volume) * 100.0 / 1024.0)); }
int32_t PercentToVolume1024(int32_t percent) { return int32_t(std::lround(double(percent) * 1024.0 / 100.0)); }

QImage TrackIcon() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 90, 200), 1.4));
  QPainterPath wave;
  for (int x = 0; x <= 15; ++x) {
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
    p.drawArc(QRectF(6, 2, 6, 9), -60 * 16, 120 * 16);
    p.drawArc(QRectF(6, 0, 9, 13), -60 * 16, 120 * 16);
  }
  return QIcon(QPixmap::fromImage(image));
}

TBaseCustomSpurControl* AppendWaveTrack(TBaseCustomMehrSpurControl* owner) {
  return AppendSpurControlTo<TWaveSpurControl>(owner);
}

}  // namespace

TCommandList* TWaveSpurControl::TClass::GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                                              int32_t address) const {
  if (!store) return nullptr;
  if (classIndex == 0) return store->GetCommandList(&TWaveReferenceCommand::ClassDescriptor(), address, false);
  if (classIndex == 1) return store->GetCommandList(&TWaveVolumeCommand::ClassDescriptor(), address, false);
  return nullptr;
}

const TWaveSpurControl::TClass& TWaveSpurControl::ClassDescriptor() {
  static const TClass descriptor("TWaveSpurControl", &TCustomSpurControl::ClassDescriptor(),
                                 &CreateSpurControlInRow<TWaveSpurControl>, &AppendWaveTrack);
  return descriptor;
}

TWaveSpurControl::TWaveSpurControl(TSpurPanel* row) : TCustomSpurControl(row) {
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
  UpdateAddressDisplay();
  AlignHeaderControls();
}

TWaveSpurControl::~TWaveSpurControl() = default;

TWaveMixer* TWaveSpurControl::Mixer() const {
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  return engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr;
}

void TWaveSpurControl::AlignHeaderControls() {
  TCustomSpurControl::AlignHeaderControls();
  if (!HeaderPanel) return;
  const int32_t width = HeaderPanel->width();
  const QRect address = AddressButton->geometry();
  playerButton_->move(address.right() + 2, 0);
  muteButton_->move(playerButton_->geometry().right() + 2, 0);
  if (TKELSpeedButtonNoSubClassing* name = GetNameButton()) {
    const int32_t left = muteButton_->geometry().right() + 2;
    name->setGeometry(left, 0, std::max(1, width - left), 16);
  }
  volumeSlider_->setGeometry(1, 17, std::max(1, width - 4), 16);
  balanceSlider_->setGeometry(1, 34, std::max(1, width - 4), 16);
}

void TWaveSpurControl::UpdateAddressDisplay() {
  TCustomSpurControl::UpdateAddressDisplay();
  TWaveMixer* mixer = Mixer();
  if (!mixer || !playerButton_) return;
  const std::string name = mixer->GetAddressName(Address);
  if (TKELSpeedButtonNoSubClassing* button = GetNameButton()) button->setText(QString::fromStdString(name));
  HeaderPanel->setToolTip(QString::fromStdString(name + " " + std::to_string(Address)));
  const int32_t routing = mixer->GetAddressPlayer(Address);
  const auto status = [&](int32_t p) {
    auto* player = dynamic_cast<TDirectSoundStreamPlayer*>(mixer->GetWavePlayer(p));
    return std::string("\r\nWaveplayer ") + char('A' + p) + "  --> " + (player ? player->StatusText() : std::string());
  };
  std::string hint = kPlayerHint;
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
  palette.setColor(QPalette::ButtonText, usable ? palette.color(QPalette::WindowText) : QColor(Qt::red));
  playerButton_->setPalette(palette);
  playerButton_->setToolTip(QString::fromStdString(hint));
  const int32_t muted = mixer->IsAddressMuted(Address) ? 1 : 0;
  if (muted != shownMute_) {
    muteButton_->setIcon(MuteGlyph(muted));
    shownMute_ = muted;
  }
  volumeSlider_->SetValueSilent(Volume1024ToPercent(mixer->GetAddressVolume(Address)));
  balanceSlider_->SetValueSilent(mixer->GetAddressBalance(Address));
}

void TWaveSpurControl::SetTrackSelected(bool selected) {
  if (TWaveMixer* mixer = Mixer()) mixer->SetAddressSelected(Address, selected);
  TCustomSpurControl::SetTrackSelected(selected);
}

bool TWaveSpurControl::IsTrackSelected() {
  if (TWaveMixer* mixer = Mixer()) {
    const bool selected = mixer->IsAddressSelected(Address);
    if (selected != Selected) TCustomSpurControl::SetTrackSelected(selected);
  }
  return Selected;
}

void TWaveSpurControl::SetTrackEnabled(bool enabled) {
  if (TWaveMixer* mixer = Mixer()) mixer->SetAddressMuted(Address, !enabled);
  UpdateAddressDisplay();
}

bool TWaveSpurControl::IsTrackEnabled() {
  TWaveMixer* mixer = Mixer();
  return !mixer || !mixer->IsAddressMuted(Address);
}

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
  const bool muted = mixer->IsAddressMuted(Address);
  for (TWaveSpurControl* track : LinkedTracks()) {
    mixer->SetAddressMuted(track->Address, !muted);
    track->InvalidateTrack();
  }
  for (TWaveSpurControl* track : LinkedTracks()) track->UpdateAddressDisplay();
}

void TWaveSpurControl::VolumeSliderChanged() {
  TWaveMixer* mixer = Mixer();
  if (!mixer) return;
  const int32_t value = volumeSlider_->GetValue();
  for (TWaveSpurControl* track : LinkedTracks()) {
    mixer->SetAddressVolume(track->Address, PercentToVolume1024(value));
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

bool TWaveSpurControl::IsLinkedAddress(int32_t address) {
  TWaveMixer* mixer = Mixer();
  return address == Address || (mixer && mixer->IsAddressSelected(Address) && mixer->IsAddressSelected(address));
}

void TWaveSpurControl::PlayerButtonClick() {
  TWaveMixer* mixer = Mixer();
  if (!mixer || !SelectWaveplayerDLG) return;
  bool chosen = false;
  const int32_t player = SelectWaveplayerDLG->Execute(mixer->GetAddressPlayer(Address), &chosen);
  // A dialog closed without a pick leaves the other linked addresses as they were.
  if (chosen)
    for (int32_t address = 0; address <= ClassDescriptor().GetMaxTrackAddress(); ++address)
      if (IsLinkedAddress(address)) mixer->SetAddressPlayer(address, player);
  if (Owner) Owner->RefreshTrackHeaders();
}

// ---------------------------------------------------------------------------------------
// Painting

void TWaveSpurControl::FillVolumeColumns(TCommandList* points, int32_t left, int32_t right) {
  // Sized per paint, so that a track of any width is covered.
  columnOrigin_ = left;
  const size_t count = size_t(std::max(0, right - left + 1));
  volumeL_.assign(count, 1.0);
  volumeR_.assign(count, 1.0);
  if (!points || points->Size() == 0) return;
  std::vector<std::pair<int64_t, std::pair<double, double>>> corners;
  for (int32_t i = 0; i < points->Size(); ++i)
    if (auto* point = dynamic_cast<TWaveVolumeCommand*>(points->At(i)); point && !point->IsDeleted())
      corners.push_back({point->StartTime(), {point->GetVolumeL() / 1024.0, point->GetVolumeR() / 1024.0}});
  if (corners.empty()) return;
  size_t next = 0;
  for (size_t c = 0; c < count; ++c) {
    const int64_t t = PixelToTime(left + int32_t(c), false);
    while (next < corners.size() && corners[next].first <= t) ++next;
    std::pair<double, double> v;
    if (next == 0) {
      v = corners.front().second;
    } else if (next == corners.size()) {
      v = corners.back().second;
    } else {
      const auto& a = corners[next - 1];
      const auto& b = corners[next];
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
  const int64_t t1 = PixelToTime(clip.right() + 1, false);
  TCommandList* points = GetCommandListByIndex(1, Address);
  FillVolumeColumns(points, clip.left(), clip.right());
  QPainter& p = canvas.Painter;
  if (TCommandList* list = GetCommandListByIndex(0, Address); list && list->Size() > 0) {
    const int32_t first = std::max(0, list->IndexOfFirstEndAtOrAfter(0, t0));
    const int32_t last = std::min(list->Size() - 1, list->IndexOfTime(t1));
    for (int32_t pass = 0; pass <= 2; ++pass)
      for (int32_t i = first; i <= last; ++i)
        if (auto* command = dynamic_cast<TWaveReferenceCommand*>(list->At(i)); command && !command->IsDeleted())
          DrawReference(p, *command, pass, clip);
  }
  DrawVolumePoints(p, points, clip);
}

void TWaveSpurControl::DrawReference(QPainter& p, TWaveReferenceCommand& command, int32_t pass, const QRect& clip) {
  const int64_t start = command.StartTime(), duration = command.Duration(), end = start + duration;
  const int32_t xs = TimeToPixel(false, start), xe = TimeToPixel(false, end);
  if (xs > clip.right() || xe < clip.left()) return;
  const int32_t height = GetClientHeight();
  const int32_t h2 = height / 2;
  const int64_t fadeIn = command.GetFadeIn(), fadeOut = command.GetFadeOut();
  const int32_t xi = TimeToPixel(false, start + fadeIn), xo = TimeToPixel(false, end - fadeOut);
  const int32_t hL = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeL()) * h2 / 1024));
  const int32_t hR = int32_t(std::max<int64_t>(1, int64_t(command.GetVolumeR()) * (height - h2 - 1) / 1024));
  const QPolygon upper({QPoint(xs, h2), QPoint(xi, h2 - hL), QPoint(xo, h2 - hL), QPoint(xe, h2)});
  const QPolygon lower({QPoint(xs, h2), QPoint(xi, h2 + hR), QPoint(xo, h2 + hR), QPoint(xe, h2)});
  const auto outline = [&](const QColor& top, const QColor& bottom) {
    p.setBrush(Qt::NoBrush);
    p.setPen(top);
    p.drawPolyline(upper);
    p.setPen(bottom);
    p.drawPolyline(lower);
  };
  const bool selected = command.IsSelected();
  if (pass == 0) {
    QPolygon area = upper;
    for (int i = lower.size() - 1; i >= 0; --i) area << lower[i];
    p.setPen(kFace);
    p.setBrush(kFace);
    p.drawPolygon(area);
    return;
  }
  if (pass == 2) {
    if (!selected) return;
    const QColor pen = xe - xs < 16 ? QColor(255, 0, 255) : QColor(Qt::red);
    outline(pen, pen);
    return;
  }
  // Pass 1: the waveform of the columns in the clip range.
  TWaveMixer* mixer = Mixer();
  const bool muted = mixer && mixer->IsAddressMuted(Address);
  p.setPen(muted ? kShadow : (selected ? QColor(Qt::red) : QColor(Qt::yellow)));
  const int32_t xa = std::max(xs, clip.left()), xb = std::min(xe, clip.right() + 1);
  const int64_t ta = PixelToTime(xa, false), tb = PixelToTime(xb, false);
  const int32_t rate = mixer ? mixer->GetSampleRate() : 44100;
  const int64_t playFrom = int64_t((__int128)command.GetPlayFromPosition() * 10000000 / rate);
  const int64_t fs = start < ta ? playFrom + (ta - start) : playFrom;
  const int64_t fe = tb < end ? fs + (tb - std::max(ta, start)) : playFrom + duration;
  const auto frames = [&](int64_t t) { return int64_t((__int128)t * rate / 10000000); };
  TWaveDatei* file = command.GetWaveFile();
  peaks_.assign(size_t(std::max(1, xb + 1)), TWavePeakRecord{});
  if (xb <= xa || !file || !file->IsOpen() ||
      !file->GetPeaks(peaks_.data(), xa, frames(fe) * 10000, frames(fs) * 10000, xb)) {
    p.drawLine(xa, h2, xb, h2);
  } else {
    const int32_t sL = std::max(1, 32767 / hL), sR = std::max(1, 32767 / hR);
    for (int32_t x = xa; x < xb; ++x) {
      const int64_t t = PixelToTime(x, false);
      double f = 1.0;
      if (fadeIn > 0 && t < start + fadeIn) f = std::clamp(double(t - start) / double(fadeIn), 0.0, 1.0);
      else if (fadeOut > 0 && t > end - fadeOut) f = std::clamp(double(end - t) / double(fadeOut), 0.0, 1.0);
      const TWavePeakRecord& r = peaks_[size_t(x)];
      const int32_t peakL = std::max<int32_t>(r.MaxL, -int32_t(r.MinL));
      const int32_t peakR = std::max<int32_t>(r.MaxR, -int32_t(r.MinR));
      const size_t column = size_t(std::clamp(x - columnOrigin_, 0, int32_t(volumeL_.size()) - 1));
      const double vL = volumeL_.empty() ? 1.0 : volumeL_[column];
      const double vR = volumeR_.empty() ? 1.0 : volumeR_[column];
      p.drawLine(x, h2 - int32_t(peakL * vL * f) / sL, x, h2 + int32_t(peakR * vR * f) / sR + 1);
    }
  }
  if (!selected) outline(kHighlight, kShadow);
}

void TWaveSpurControl::DrawVolumePoints(QPainter& p, TCommandList* points, const QRect& clip) {
  if (!points || points->Size() == 0 || volumeL_.empty()) return;
  const int32_t height = GetClientHeight();
  const int32_t h2 = height / 2;
  // The envelope: the upper line for the left channel, the lower for the right.
  QPolygon left, right;
  for (size_t c = 0; c < volumeL_.size(); c += 2) {
    const int32_t x = columnOrigin_ + int32_t(c);
    left << QPoint(x, h2 - int32_t(volumeL_[c] * h2));
    right << QPoint(x, h2 + int32_t(volumeR_[c] * (height - h2 - 1)));
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(0, 160, 255), 1));
  p.drawPolyline(left);
  p.drawPolyline(right);
  for (int32_t i = 0; i < points->Size(); ++i) {
    auto* point = dynamic_cast<TWaveVolumeCommand*>(points->At(i));
    if (!point || point->IsDeleted()) continue;
    const int32_t x = TimeToPixel(false, point->StartTime());
    if (x < clip.left() - 6 || x > clip.right() + 6) continue;
    p.setPen(point->IsSelected() ? QColor(Qt::red) : QColor(0, 90, 200));
    p.setBrush(point->IsSelected() ? QColor(255, 200, 200) : QColor(Qt::white));
    p.drawRect(x - 3, h2 - int32_t(point->GetVolumeL() * h2 / 1024) - 3, 5, 5);
    p.drawRect(x - 3, h2 + int32_t(point->GetVolumeR() * (height - h2 - 1) / 1024) - 3, 5, 5);
  }
}

// ---------------------------------------------------------------------------------------

void InitUnit_Wave_SpurControl() {
  if (!StartupManager_InitUnit("Wave_SpurControl")) return;
  TWaveSpurControl::ClassDescriptor().ResetAddressUsage(false);
  SetWaveSpurControlClass(&TWaveSpurControl::ClassDescriptor());
  RegisterTrackClass(&TWaveSpurControl::ClassDescriptor());
}

void FinalizeUnit_Wave_SpurControl() {
  if (IsFirstApplicationInstance()) {
    SetWaveSpurControlClass(nullptr);
    if (FindTrackClassByName("TWaveSpurControl")) RegisterTrackClass(&WaveSpurControlClass());
    TWaveSpurControl::ClassDescriptor().ResetAddressUsage(false);
  }
  StartupManager_FinalizeUnit("Wave_SpurControl");
}
