#pragma once
// What commands, the store and the project document ask of a track and of the multi-track
// timeline, declared here so that the command model builds and runs without the window
// layer. The timeline implements both interfaces; tests implement them with small fakes.
// Every operation beyond the first block of each class has a neutral body, so a timeline
// overrides what it has and the rest answers as a timeline without that feature would.
#include <cstdint>
#include <string>

#include "foundation/Datei_SectionItem.h"  // TRect

class TTrackClassDescriptor;
class TCommandClassDescriptor;
class TCustomProjektSettingsClass;
class TMehrSpurProjekt;

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Where a command draws: defined by the timeline around its painter.
class TTrackCanvas;

// The timeline's edit modes, in the order of the mode table (the values are stored in the
// settings and index the table).
enum : int32_t {
  EditModeLocked = 0,  // playback only
  EditModeEditing = 1,
  EditModeMarkArea = 2,
  EditModeRectangleSelect = 3,
  EditModePaste = 4,
  EditModeScale = 5,
  EditModeWaveInsertSample = 6,
  EditModeWaveInsertVolumePoints = 7,
  EditModeWaveAutoFadeDown = 8,
  EditModeZLNKInsertFades = 9,
  EditModeZLNKInsertFadesWithTransport = 10,
  EditModeZLNKInsertFlash = 11,
  EditModeZLNKInsertTransport = 12,
  EditModeZLNKInsertShutter = 13,
  EditModeZLNKInsertStandby = 14,
  EditModeZLNKInsertRelay = 15,
  EditModeZLNKInsertRS232 = 16,
  EditModeZLNKInsertIR = 17,
  EditModeControlInsert = 18,
  EditModeLumaGRIDInsertSingle = 19,
  EditModeLumaGRIDInsertGroup = 20,
  EditModeLumaGRIDInsertComplete = 21,
  EditModeDMXInsertFades = 22,
};

class TBaseCustomSpurControl {
 public:
  virtual ~TBaseCustomSpurControl() = default;

  // The track's class; its GetMinTrackAddress and GetMaxTrackAddress answer for the class.
  virtual const TTrackClassDescriptor& TrackClass() const = 0;
  virtual int32_t GetTrackAddress() const = 0;
  virtual void SetTrackEnabled(bool enabled) = 0;

  virtual int64_t PixelToTime(int32_t x, bool local) = 0;
  virtual int32_t TimeToPixel(bool local, int64_t time) = 0;
  virtual int32_t TimeFloatToPixel(bool local, double time) = 0;
  virtual void ScrollTimeIntoView(bool flag, bool flag2, int64_t time) = 0;

  // ---- What the project document asks of a track ----
  // Clamped to the class's address range.
  virtual void SetAddress(int32_t /*address*/) {}
  // The track's own keys in its "TrackInfos_%d" section of the project file.
  virtual void LoadTrackSettings(TSectionItemDatei& /*sectionFile*/, const std::string& /*section*/) {}
  virtual void SaveTrackSettings(TSectionItemDatei& /*sectionFile*/, const std::string& /*section*/) {}
  // The timeline's edit mode changed (also after the track was created by a load).
  virtual void EditModeChanged() {}
  // Tracks made of sub-tracks fit their rows to the track's height; others do nothing.
  virtual void UpdateSubTrackLayout(bool /*force*/, bool /*resizeTrack*/) {}
};

class TGlobalMediaManager;

class TBaseCustomMehrSpurControl {
 public:
  // A timeline that the engine plays lets go of it first: the engine never keeps a
  // timeline past its life.
  virtual ~TBaseCustomMehrSpurControl();

  // The track of that class at that address; with create, made when missing.
  virtual TBaseCustomSpurControl* FindTrack(const TTrackClassDescriptor* trackClass, int32_t address,
                                            bool create) = 0;
  // Appends a track of the class at position index (-1: at the end).
  virtual TBaseCustomSpurControl* AddTrack(int32_t index, const TTrackClassDescriptor* trackClass,
                                           bool flag, bool flag2) = 0;
  virtual void SetCurrentTrack(TBaseCustomSpurControl* track) = 0;
  virtual bool AnyTrackSelected() = 0;
  virtual bool IsTrackSelectedAt(const TTrackClassDescriptor* trackClass, int32_t address) = 0;

  virtual void MarkTracksChanged() = 0;
  virtual void InvalidateAllTracks() = 0;
  // Repaints the span from .. to of the track of that class at that address.
  virtual void InvalidateTrackTime(const TTrackClassDescriptor* trackClass, int32_t address, int64_t from,
                                   int64_t to) = 0;

  virtual int32_t GetEditMode() = 0;  // EditMode...
  // A macro file dragged over the timeline is being previewed.
  virtual bool IsPreviewingMacro() = 0;

  virtual bool IsControlVisible() = 0;
  virtual void SetControlVisible(bool visible) = 0;
  virtual void ArrangeTrackPanels() = 0;

  // ---- What the project document asks of its timeline ----
  // The project the timeline shows; called when the project binds the timeline.
  virtual void SetProject(TMehrSpurProjekt* /*project*/) {}
  // The timeline's own settings snapshot; nullptr: the project keeps one for it.
  virtual TCustomProjektSettingsClass* GetProjectSettings() const { return nullptr; }

  // Tracks in row order.
  virtual int32_t GetTrackCount() const { return 0; }
  virtual TBaseCustomSpurControl* GetTrack(int32_t /*index*/) const { return nullptr; }
  // A track of the registered class of that name at the section's "Address" (the project
  // loader then reads its settings); nullptr for an unknown class or an address outside
  // the class's range.
  virtual TBaseCustomSpurControl* AddTrackFromSection(int32_t /*index*/, const std::string& /*className*/,
                                                      const std::string& /*section*/,
                                                      TSectionItemDatei& /*sectionFile*/, bool /*scrollIntoView*/,
                                                      bool /*enable*/) {
    return nullptr;
  }
  virtual void SetHeaderWidth(int32_t /*width*/) {}
  virtual int32_t GetHeaderWidth() const { return 150; }
  // The control lays its rows out again (after tracks were added while it was hidden).
  virtual void Relayout() {}
  // Paints what is pending at once.
  virtual void RepaintNow() {}

  // 0 locked, 1 editing, ... (the edit-mode table). The change may be refused.
  virtual void SetEditMode(uint8_t /*mode*/) {}
  // The mouse action in progress; 0 when none.
  virtual uint8_t GetMouseAction() const { return 0; }
  // Forgets the command the current mouse edit began on.
  virtual void ClearMouseEditChanged() {}

  // ---- The time ruler: range, view, locator, marked area ----
  virtual void SetMax(int64_t /*value*/) {}
  virtual int64_t GetMax() const { return 0; }
  virtual void SetViewStart(int64_t /*value*/) {}
  virtual void SetViewLength(int64_t /*value*/) {}
  virtual void SetViewLengthAndStart(int64_t /*length*/, int64_t /*start*/) {}
  virtual void SetLocator(int64_t /*position*/) {}
  virtual int64_t GetLocator() { return 0; }
  virtual void SetAreaStart(int64_t /*value*/) {}
  virtual void SetAreaStop(int64_t /*value*/) {}
  virtual int64_t GetAreaStart() const { return 0; }
  virtual int64_t GetAreaStop() const { return 0; }
  virtual void UpdateZoomFactors() {}
  // The ruler's range becomes the project's length (the project's length-changed handler).
  virtual void UpdateMaxFromProject() {}
  // The timeline's snapshot takes the engine's current settings.
  virtual void UpdateProjectSettingsFromEngine() {}

  // ---- Repaints ----
  // trackClass nullptr: every track; address -1: any; commandClass nullptr: every class.
  virtual void InvalidateTracksCommandArea(const TTrackClassDescriptor* trackClass, int32_t address,
                                           int64_t fromTime, int64_t toTime,
                                           const TCommandClassDescriptor* /*commandClass*/) {
    InvalidateTrackTime(trackClass, address, fromTime, toTime);
  }
  virtual void RefreshTrackHeaders() {}

 private:
  friend class TGlobalMediaManager;
  TGlobalMediaManager* playingEngine_ = nullptr;  // the engine whose play target this is
};
