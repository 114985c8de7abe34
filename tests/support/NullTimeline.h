#pragma once
// A timeline with no tracks and a project with no store, for driving the engine in tests
// and benchmarks; the locator and the modified count are kept.
#include "project/BaseSpurControl.h"
#include "project/OutputManagerInterfaces.h"

struct TNullEngineProject : IEngineProject {
  TCommandListmanager* CommandStore() override { return nullptr; }
  void SetModified() override { ++modified; }
  int modified = 0;
};

struct TNullTimeline : TBaseCustomMehrSpurControl, IEngineTimeline {
  TNullEngineProject project;
  int64_t locator = 0;
  TBaseCustomSpurControl* FindTrack(const TTrackClassDescriptor*, int32_t, bool) override { return nullptr; }
  TBaseCustomSpurControl* AddTrack(int32_t, const TTrackClassDescriptor*, bool, bool) override { return nullptr; }
  void SetCurrentTrack(TBaseCustomSpurControl*) override {}
  bool AnyTrackSelected() override { return false; }
  bool IsTrackSelectedAt(const TTrackClassDescriptor*, int32_t) override { return false; }
  void MarkTracksChanged() override {}
  void InvalidateAllTracks() override {}
  void InvalidateTrackTime(const TTrackClassDescriptor*, int32_t, int64_t, int64_t) override {}
  int32_t GetEditMode() override { return 1; }
  bool IsPreviewingMacro() override { return false; }
  bool IsControlVisible() override { return true; }
  void SetControlVisible(bool) override {}
  void ArrangeTrackPanels() override {}
  IEngineProject* EngineProject() override { return &project; }
  int64_t GetLocator() override { return locator; }
  void SetLocator(int64_t p) override { locator = p; }
  void RememberSelectedObjectDevice() override {}
};

// A timeline whose project holds a store of the caller's.
struct TStoreTimeline : TNullTimeline {
  struct TProject : IEngineProject {
    TCommandListmanager* store = nullptr;
    TCommandListmanager* CommandStore() override { return store; }
    void SetModified() override {}
  } storeProject;
  IEngineProject* EngineProject() override { return &storeProject; }
};
