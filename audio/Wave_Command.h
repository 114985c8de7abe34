#pragma once
// The commands of the wave track: the wave reference (a stretch of a wave file played from
// its start for its duration, with fades and a left and right volume) and the volume
// point (one corner of a track's volume envelope). Both live at the mixer's eight wave
// track addresses and move as one group. The mixer reads them under the store's shared
// access; drawing and the mouse belong to the wave track, which fills in the base's hooks.
#include <cstdint>
#include <string>
#include <vector>

#include "project/CustomCommand.h"

class TWaveDatei;
class TWaveReferenceCommand;

// What the wave commands' mouse editing asks of the wave track beyond the track base's
// editing interface (IEditingSpurControl); the wave track implements it, and a track that
// does not is no wave track to them.
class IWaveEditingTrack {
 public:
  virtual ~IWaveEditingTrack() = default;
  // The main window's Y-fine mode: a volume changes one step per pixel of mouse movement.
  virtual bool IsYFineModeActive() = 0;
  // The mouse action the last look at the mouse (hover or press) answered.
  virtual int32_t GetStartedMouseAction() = 0;
  // The command's drawn waveform covers the point or a pixel above or below it.
  virtual bool WaveformCovers(TWaveReferenceCommand& command, const TPoint& point) = 0;
  // The mouse record and the pointer go to row y (the same x).
  virtual void MoveMouseToY(int32_t y) = 0;
};

// The track class of the wave commands. The wave track's window unit installs its own
// descriptor of that name (which makes the tracks); until then, and without windows, a
// plain descriptor that makes no tracks stands in.
class TWaveSpurControlClass : public TTrackClassDescriptor {
 public:
  TWaveSpurControlClass();
  int32_t GetMinTrackAddress() const override { return 0; }
  int32_t GetMaxTrackAddress() const override { return 7; }
};
const TTrackClassDescriptor& WaveSpurControlClass();
// nullptr: back to the plain descriptor.
void SetWaveSpurControlClass(const TTrackClassDescriptor* trackClass);

// The common base of the two (type 1, never created).
class TWaveCommand : public TCustomCommand {
 public:
  static constexpr int32_t MaxAddress = 7;  // the mixer's eight wave track addresses

  class TClass : public TCommandClassDescriptor {
   public:
    TClass(std::string className, const TCommandClassDescriptor* base, TFactory factory);
    int32_t GetCommandTypeID() const override { return 1; }
    const TTrackClassDescriptor* GetSpurControlClass() const override { return &WaveSpurControlClass(); }
    int32_t GetMinAddress() const override { return 0; }
    int32_t GetMaxAddress() const override { return MaxAddress; }
    const TCommandClassDescriptor* GetMoveGroupClass() const override;
    std::string GetTrackTypeName() const override { return "Wave-track"; }
    int32_t GetLastDrawPass() const override { return 2; }
  };

  using TCustomCommand::TCustomCommand;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  // The popups live with the track's unit, which sets the hook.
  void PopupAtCursor() override;
  using TPopupHook = void (*)(TWaveCommand& command);
  static void SetPopupHook(TPopupHook hook);

 protected:
  // The wave track this command can be edited on; nullptr for any other control.
  IWaveEditingTrack* WaveTrackOf(TBaseCustomSpurControl& control) const;
  // The drag reference of a volume drag: the row of the dragged line.
  int32_t dragReferenceY_ = 0;
};

// The scaler's snapshot of a wave reference: its fade boundaries too.
class TWaveReferenceCommandScalerData : public TCommandScalerData {
 public:
  int64_t FadeInEnd = 0;
  int64_t FadeOutStart = 0;
};

class TWaveReferenceCommand : public TWaveCommand {
 public:
  // 2^53 div 1000: fades stay exact as doubles of milliseconds.
  static constexpr int64_t MaxFade = 9007199254740;
  static constexpr int32_t UnityVolume = 1024;

  class TClass : public TWaveCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 2; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Wave-reference"; }
    // A wave reference may overlap the beginning of the next one.
    bool LimitToNextCommandEnd() const override { return true; }
    std::unique_ptr<TCommandScalerData> CreateScalerData() const override;
  };

  explicit TWaveReferenceCommand(TCommandListmanager* store);
  ~TWaveReferenceCommand() override;
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  // ---- Values ----
  // Opens the file through the wave file manager (searching and asking as it does); the
  // stored name is the file's, or the name as the look-up left it.
  void SetWaveFile(const std::string& fileName);
  // Leaves the old file's users (which may free it) and joins the new one's.
  void AttachWaveFile(TWaveDatei* file);
  TWaveDatei* GetWaveFile() const { return waveFile_; }
  const std::string& GetWaveFileName() const { return waveFileName_; }
  // A frame of the file; with a file, limited so that the duration fits in it.
  void SetPlayFromPosition(int64_t frame);
  int32_t GetPlayFromPosition() const { return playFromPosition_; }
  void SetFadeIn(int64_t fadeIn);
  void SetFadeOut(int64_t fadeOut);
  int64_t GetFadeIn() const { return fadeIn_; }
  int64_t GetFadeOut() const { return fadeOut_; }
  void SetVolumeL(int32_t volume);
  void SetVolumeR(int32_t volume);
  int32_t GetVolumeL() const { return volumeL_; }
  int32_t GetVolumeR() const { return volumeR_; }
  // The file's sample rate (the mixer's without a file): play-from positions count in it.
  int32_t FileSampleRate() const;

  // ---- Overrides ----
  int64_t GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest, int64_t rangeStart,
                      int64_t rangeEnd) override;
  // With a file, no longer than the frames after the play-from position.
  void SetDuration(int64_t duration) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void ApplyScaler() override;
  void StoreScalerData() override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // After a change of length the fade-in keeps its length as far as it fits, the
  // fade-out gets at most the rest.
  bool UpdateDuration() override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;
  // The file was rewritten: it is taken again as it now stands.
  void ReloadMedia() override;
  bool UsesFile(const std::string& fileName) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;

  // A new wave reference in this one's store at its address, with its file and volumes
  // (the split at the locator makes its second part so); nullptr when none was made.
  TWaveReferenceCommand* NewLike();

  // ---- The mouse on the wave track ----
  // A hit only on the drawn waveform, within the volumes' height.
  bool HitTest(TBaseCustomSpurControl& control, const TPoint& point, TRect& rect) override;
  // The grips of a selected command (play-from, fades, volumes, end, start), else its body.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;

  // Show time and frames of the file (at the file's rate), truncated.
  int64_t FramesToTime(int64_t frames) const;
  int64_t TimeToFrames(int64_t time) const;

 private:
  int64_t LongestDuration() const;  // with a file; MaxShowTime without
  void ReapplyFades();

  TWaveDatei* waveFile_ = nullptr;
  std::string waveFileName_;
  int32_t playFromPosition_ = 0;
  int32_t dragPlayFrom_ = 0;  // the play-from position at the press of a play-from drag
  int32_t volumeL_ = UnityVolume;
  int32_t volumeR_ = UnityVolume;
  int64_t fadeIn_ = 0;
  int64_t fadeOut_ = 0;
};

class TWaveVolumeCommand : public TWaveCommand {
 public:
  class TClass : public TWaveCommand::TClass {
   public:
    TClass();
    int32_t GetCommandTypeID() const override { return 3; }
    const TCommandClassDescriptor* GetListClass() const override { return this; }
    std::string GetCommandName() const override { return "Volume-point"; }
  };

  explicit TWaveVolumeCommand(TCommandListmanager* store);
  static const TClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  void SetVolumeL(int32_t volume);
  void SetVolumeR(int32_t volume);
  int32_t GetVolumeL() const { return volumeL_; }
  int32_t GetVolumeR() const { return volumeR_; }

  // A point: the duration stays 0 and the end is the start.
  void SetStartTime(int64_t time) override;
  void SetDuration(int64_t duration) override;
  int64_t GetEndTime() override { return StartTime(); }
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;
  // Moving one point changes the envelope on both sides of it.
  void InvalidateArea() override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;

  // ---- The mouse on the wave track ----
  // The rows top..bottom reach between the left and the right volume line.
  bool HitTestY(TBaseCustomSpurControl& control, int32_t top, int32_t bottom) override;
  // A press near the point on its left (15) or right (16) volume line.
  int32_t HandleMouseDown(TBaseCustomSpurControl& control, int32_t phase) override;
  int32_t HandleMouseDrag(TBaseCustomSpurControl& control) override;
  // The rows of the two lines on a track of that height.
  static int32_t LeftLineY(int32_t height, int32_t volume) { return height / 2 - height / 2 * volume / 1024; }
  static int32_t RightLineY(int32_t height, int32_t volume) { return height / 2 + height / 2 * volume / 1024; }

 private:
  int32_t volumeL_ = TWaveReferenceCommand::UnityVolume;
  int32_t volumeR_ = TWaveReferenceCommand::UnityVolume;
};
