#pragma once
// The wave track: the wave references and volume points of one of the mixer's eight
// addresses on the timeline. Its header carries the address's routing to a wave player,
// mute, volume and balance (the state lives in the mixer); its area draws each reference's
// waveform, shaped by its fades and the track's volume envelope, inside an outline of its
// volumes and fades, and the envelope's points over them.
//
// User-interface thread only; painting reads the command store under its shared access.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "audio/WaveDatei.h"
#include "audio/Wave_Command.h"
#include "editor/MehrSpur_Component.h"

class QMenu;
class QPainter;

class TWaveMixer;
class TVolumeRegler;
class TBalanceRegler;

// The eight points of a wave reference's outline: P0..P3 on the upper line, P4..P7 on the
// lower one (start, end of the fade-in, start of the fade-out, end), the corners drawn at
// the fade factors kS and kE, the inner ones at g.
using TWaveOutline = std::array<QPoint, 8>;
TWaveOutline WaveOutlineOf(int32_t xs, int32_t xi, int32_t xo, int32_t xe, int32_t h2, int32_t hL, int32_t hR,
                           double kS, double kE, double g);
// Raised: the upper line light and the lower dark; a last segment steeper than it runs takes
// the other colour.
void DrawWaveOutline(QPainter& p, const TWaveOutline& outline, const QColor& light, const QColor& dark);
// "BM_ANFASSER_VOLUMEPOINT" and "..._SELEKTIERT", our own pictures.
const QImage& WaveVolumePointHandle(bool selected);

class TWaveSpurControl : public TCustomSpurControl, public IWaveEditingTrack {
  Q_OBJECT

 public:
  class TClass : public TSpurControlClass {
   public:
    using TSpurControlClass::TSpurControlClass;
    int32_t GetMinTrackAddress() const override { return 0; }
    int32_t GetMaxTrackAddress() const override { return 7; }
    int32_t GetCommandClassCount() const override { return 2; }
    TCommandList* GetCommandListByIndex(TCommandListmanager* store, int32_t classIndex,
                                        int32_t address) const override;
    std::string GetTrackTypeName() const override { return "Sound"; }
  };
  static const TClass& ClassDescriptor();
  const TSpurControlClass& SpurClass() const override { return ClassDescriptor(); }

  explicit TWaveSpurControl(TSpurPanel* row);
  ~TWaveSpurControl() override;

  // ---- The mouse ----
  // Editing and the wave insert modes: the focused command, the volume points and the
  // wave references take the press first; mode 7 makes a volume point, mode 6 a wave
  // reference of a chosen file, mode 8 the automatic volume reduction.
  uint8_t BeginMouseAction() override;
  // The wave insert modes show their cursors.
  void EditModeChanged() override;
  // Four selected volume points around the command that lower the address's audio while
  // it plays, grouped with it as one undo step; false without a command.
  bool AddAutoFadeDownPoints(TWaveReferenceCommand* command);
  // The question for the file of a new wave reference (mode 6): true with a name. Tests
  // install their answer; nullptr restores the open dialog.
  using TOpenWaveFileQuery = std::function<bool(std::string& fileName)>;
  static void SetOpenWaveFileQuery(TOpenWaveFileQuery query);

  // ---- IWaveEditingTrack ----
  bool IsYFineModeActive() override;
  int32_t GetStartedMouseAction() override;
  bool WaveformCovers(TWaveReferenceCommand& command, const TPoint& point) override;
  void MoveMouseToY(int32_t y) override;

  void AlignHeaderControls() override;
  void PaintCommands(TTrackCanvas& canvas) override;
  void UpdateAddressDisplay() override;
  void SetTrackSelected(bool selected) override;
  bool IsTrackSelected() override;
  void SetTrackEnabled(bool enabled) override;
  bool IsTrackEnabled() override;

  void MuteButtonClick();
  void VolumeSliderChanged();
  void BalanceSliderChanged();
  // The player button: the picked wave player routes every linked address.
  void PlayerButtonClick();
  // The track's own address, or one selected in the mixer together with it.
  bool IsLinkedAddress(int32_t address);

  // The volume envelope's factors of the last paint, a left and a right one per column of
  // its clip range (from ColumnOrigin on); they cover the whole range at any track width.
  const std::vector<double>& VolumeColumnsL() const { return volumeL_; }
  const std::vector<double>& VolumeColumnsR() const { return volumeR_; }
  int32_t ColumnOrigin() const { return columnOrigin_; }

  TKELSpeedButtonNoSubClassing* PlayerButton() const { return playerButton_; }
  TKELSpeedButtonNoSubClassing* MuteButton() const { return muteButton_; }
  TVolumeRegler* VolumeSlider() const { return volumeSlider_; }
  TBalanceRegler* BalanceSlider() const { return balanceSlider_; }
  void PopupHeaderMenu();

 private:
  TWaveMixer* Mixer() const;
  void FillVolumeColumns(TCommandList* points, int32_t left, int32_t right);
  void DrawReference(TTrackCanvas& canvas, TWaveReferenceCommand& command, int32_t pass);
  void DrawVolumePoints(TTrackCanvas& canvas, TCommandList* points, int32_t pass);
  void DrawGrips(QPainter& p, TWaveReferenceCommand& command);
  // The columns xa..xb of the command's waveform inside left..right and its file frames.
  struct TWaveformColumns {
    int32_t Xa = 0, Xb = 0;
    int64_t FirstFrame = 0, EndFrame = 0;
  };
  TWaveformColumns WaveformColumnsOf(TWaveReferenceCommand& command, int32_t left, int32_t right, bool useTrackView);
  // The press offered to the commands of one list that can be visible, last first.
  uint8_t OfferPressInView(int32_t classIndex, int32_t phase);
  void InsertVolumePoint();
  void InsertWaveReference();
  // A new wave reference at the track's address, selected, with its undo step.
  TWaveReferenceCommand* AddReference(int64_t at, const std::string& fileName, int64_t playFrom, int64_t duration,
                                      const char* undo);
  void DragOverFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y, uint8_t state,
                        bool& accept) override;
  void DropFileList(QObject* sender, const std::vector<std::string>& files, int32_t x, int32_t y) override;
  // The tracks that share this one's mixer state: same address, or selected with it.
  std::vector<TWaveSpurControl*> LinkedTracks();

  TKELSpeedButtonNoSubClassing* playerButton_ = nullptr;
  TKELSpeedButtonNoSubClassing* muteButton_ = nullptr;
  TVolumeRegler* volumeSlider_ = nullptr;
  TBalanceRegler* balanceSlider_ = nullptr;
  int32_t shownMute_ = -1;
  std::vector<double> volumeL_, volumeR_;
  std::vector<TWavePeakRecord> peaks_;
  int32_t columnOrigin_ = 0;
};

// The main window's popups of the wave track, its header and its commands.
QMenu* WaveSpurPopupMenu();
QMenu* WaveSpurHeaderPopupMenu();
QMenu* WaveReferenceCommandPopupMenu();
QMenu* WaveVolumeCommandPopupMenu();
// The wave editor in front with the command's file, its played frames marked and the
// locator at its play-from position; false when there is no editor or no such sheet.
bool ShowWaveReferenceInWaveEditor(TWaveReferenceCommand& command);
void InstallWaveSpurPopupMenus();
void FreeWaveSpurPopupMenus();

// Unit start and end ("Wave_SpurControl"): the track class is installed for the wave
// commands and registered.
void InitUnit_Wave_SpurControl();
void FinalizeUnit_Wave_SpurControl();
