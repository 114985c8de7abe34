#pragma once
// What commands and the store ask of a track and of the multi-track timeline, declared
// here so that the command model builds and runs without the window layer. The timeline
// implements both interfaces; tests implement them with small fakes.
#include <cstdint>

#include "foundation/Datei_SectionItem.h"  // TRect

class TTrackClassDescriptor;

struct TPoint {
  int32_t X = 0, Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Where a command draws: defined by the timeline around its painter.
class TTrackCanvas;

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
};

class TBaseCustomMehrSpurControl {
 public:
  virtual ~TBaseCustomMehrSpurControl() = default;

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

  // 0 is the locked mode.
  virtual int32_t GetEditMode() = 0;
  // A macro file dragged over the timeline is being previewed.
  virtual bool IsPreviewingMacro() = 0;

  virtual bool IsControlVisible() = 0;
  virtual void SetControlVisible(bool visible) = 0;
  virtual void ArrangeTrackPanels() = 0;
};
