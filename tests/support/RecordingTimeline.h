/*
 * Keeps a project's tracks and view state in plain public fields, so a test can set them up
 * beforehand and check them afterwards. The ways to make a track, by search or from a file
 * section, both end in AddTrack, which picks the position and a first address; the track's own
 * settings may then change that address. Tracks are owned here, while the project and the current
 * track are borrowed pointers. Calls logs just the track additions, edit mode changes, zoom
 * updates and settings fetches, in the order they came.
 */
#pragma once
// A timeline without windows for project tests and benchmarks: it keeps the state a project
// reads and sets (tracks in order, edit mode, ruler, area, header width) and records the
// calls the project makes. Tracks are created through the track-class registry by name, as
// the timeline does when a project loads.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Datei_SectionItem.h"
#include "project/BaseSpurControl.h"
#include "project/ClassDescriptors.h"
#include "project/MehrSpur_Projekt.h"
#include "project/OutputManagerInterfaces.h"
#include "project/ProjektSettings.h"

// A track reduced to its address, height and enabled flag, with counters for the notifications it
// gets. The class descriptor is held by reference and must outlive the track.
class TRecordingTrack : public TBaseCustomSpurControl {
 public:
  explicit TRecordingTrack(const TTrackClassDescriptor& trackClass) : class_(trackClass) {}
  const TTrackClassDescriptor& TrackClass() const override { return class_; }
  int32_t GetTrackAddress() const override { return address_; }
  void SetTrackEnabled(bool enabled) override { Enabled = enabled; }
  // There is no view to measure, so the conversions between pixels and time all give 0.
  int64_t PixelToTime(int32_t, bool) override { return 0; }
  int32_t TimeToPixel(bool, int64_t) override { return 0; }
  int32_t TimeFloatToPixel(bool, double) override { return 0; }
  void ScrollTimeIntoView(bool, bool, int64_t) override {}

  void SetAddress(int32_t address) override {
    // An address outside the class's range is moved to the nearest end: with a range of 0 to 63,
    // 70 becomes 63. Callers that must refuse such an address have to check it before calling.
    address_ = std::clamp(address, class_.GetMinTrackAddress(), class_.GetMaxTrackAddress());
  }
  void LoadTrackSettings(TSectionItemDatei& file, const std::string& section) override {
    // A missing height keeps the present one, while a missing address below is read as 0 and then
    // clamped, so it does not keep the present address.
    Height = int32_t(file.ReadInt64(section, "Height", Height));
    SetAddress(int32_t(file.ReadInt64(section, "Address", 0)));
    ++SettingsLoaded;
  }
  void SaveTrackSettings(TSectionItemDatei& file, const std::string& section) override {
    file.WriteInt64(section, "Address", address_);
    file.WriteInt64(section, "Height", Height);
  }
  void EditModeChanged() override { ++EditModeChanges; }
  void UpdateSubTrackLayout(bool, bool) override { ++LayoutUpdates; }

  int32_t Height = 50;
  bool Enabled = false;
  int SettingsLoaded = 0, EditModeChanges = 0, LayoutUpdates = 0;

 private:
  const TTrackClassDescriptor& class_;
  int32_t address_ = 0;
};

class TRecordingTimeline : public TBaseCustomMehrSpurControl, public IEngineTimeline {
 public:
  // ---- Tracks ----
  TBaseCustomSpurControl* FindTrack(const TTrackClassDescriptor* trackClass, int32_t address, bool create) override {
    // Classes are compared by descriptor address, not by name, and the first match in track order
    // wins.
    for (auto& t : Tracks)
      if (&t->TrackClass() == trackClass && t->GetTrackAddress() == address) return t.get();
    // The range is checked here because SetAddress would clamp, and the caller would get a track
    // at another address than the one asked for.
    if (!create || !trackClass || address < trackClass->GetMinTrackAddress() ||
        address > trackClass->GetMaxTrackAddress())
      return nullptr;
    // Index -1 appends. AddTrack chooses an address from the track before it, so the wanted one is
    // set afterwards. It can also return null, when the last track is of this class and already at
    // the highest address.
    TBaseCustomSpurControl* track = AddTrack(-1, trackClass, false, false);
    if (track) track->SetAddress(address);
    return track;
  }
  // As the timeline: a track right after one of its class takes the next address.
  TBaseCustomSpurControl* AddTrack(int32_t index, const TTrackClassDescriptor* trackClass, bool, bool) override {
    if (!trackClass) return nullptr;
    // Logged before the address check, so an addition refused for its address still shows in
    // Calls; one without a class does not.
    Calls.push_back("AddTrack " + trackClass->ClassName());
    // A negative index or one past the end appends. With three tracks, -1 and 7 both give position
    // 3.
    const size_t at = index < 0 || size_t(index) > Tracks.size() ? Tracks.size() : size_t(index);
    int32_t address = 0;
    // Only the track just before the position counts: after one of the same class at address 4 the
    // new track gets 5. At the front, or after another class, it starts from 0, which SetAddress
    // raises to the class's minimum if that is higher.
    if (at > 0 && &Tracks[at - 1]->TrackClass() == trackClass) {
      address = Tracks[at - 1]->GetTrackAddress() + 1;
      if (address > trackClass->GetMaxTrackAddress()) return nullptr;
    }
    auto track = std::make_unique<TRecordingTrack>(*trackClass);
    track->SetAddress(address);
    // Taken before the move empties the unique_ptr. The pointer stays valid when the vector grows
    // or shifts, since the tracks are separate heap objects.
    TRecordingTrack* raw = track.get();
    Tracks.insert(Tracks.begin() + std::ptrdiff_t(at), std::move(track));
    return raw;
  }
  TBaseCustomSpurControl* AddTrackFromSection(int32_t index, const std::string& className, const std::string& section,
                                              TSectionItemDatei& file, bool scrollIntoView, bool enable) override {
    const TTrackClassDescriptor* trackClass = FindTrackClassByName(className);
    // The name must match exactly; a class that the registry returns under another name is
    // refused.
    if (!trackClass || trackClass->ClassName() != className) return nullptr;
    // Kept in 64 bits for the range check, so that a huge value in the file cannot wrap into the
    // range. An address out of range makes no track at all instead of a clamped one.
    const int64_t address = file.ReadInt64(section, "Address", 0);
    if (address < trackClass->GetMinTrackAddress() || address > trackClass->GetMaxTrackAddress()) return nullptr;
    // The address read above is not handed on: the track has the one AddTrack chose until
    // LoadTrackSettings reads the section.
    return AddTrack(index, trackClass, scrollIntoView, enable);
  }
  int32_t GetTrackCount() const override { return int32_t(Tracks.size()); }
  TBaseCustomSpurControl* GetTrack(int32_t index) const override {
    return index >= 0 && size_t(index) < Tracks.size() ? Tracks[size_t(index)].get() : nullptr;
  }
  // The downcast holds because Tracks stores nothing but TRecordingTrack; an index out of range
  // still gives null.
  TRecordingTrack* Track(int32_t index) const { return static_cast<TRecordingTrack*>(GetTrack(index)); }

  void SetCurrentTrack(TBaseCustomSpurControl* track) override { CurrentTrack = track; }
  bool AnyTrackSelected() override { return false; }
  bool IsTrackSelectedAt(const TTrackClassDescriptor*, int32_t) override { return false; }
  void MarkTracksChanged() override {}
  void InvalidateAllTracks() override {}
  void InvalidateTrackTime(const TTrackClassDescriptor*, int32_t, int64_t, int64_t) override {}
  void ArrangeTrackPanels() override {}

  // ---- State the project reads and sets ----
  int32_t GetEditMode() override { return EditMode; }
  void SetEditMode(uint8_t mode) override {
    // The password is logged as it stands at the moment of the call, which shows whether the
    // project had set it before changing the mode. Mode 2 without a project is logged as
    // "SetEditMode 2 []".
    Calls.push_back("SetEditMode " + std::to_string(mode) + " [" + (Project ? Project->GetEditPassword() : "") + "]");
    EditMode = mode;
  }
  bool IsPreviewingMacro() override { return false; }
  bool IsControlVisible() override { return Visible; }
  void SetControlVisible(bool visible) override { Visible = visible; }
  // Borrowed: it has to be set to null or replaced before the project is destroyed, as several
  // methods here call through it.
  void SetProject(TMehrSpurProjekt* project) override { Project = project; }
  TCustomProjektSettingsClass* GetProjectSettings() const override { return Settings.get(); }
  // Held between 50 and 400, so a test that sets 20 reads back 50.
  void SetHeaderWidth(int32_t width) override { HeaderWidth = std::clamp(width, 50, 400); }
  int32_t GetHeaderWidth() const override { return HeaderWidth; }
  void Relayout() override {}
  uint8_t GetMouseAction() const override { return MouseAction; }
  void ClearMouseEditChanged() override {}
  void SetMax(int64_t value) override { Max = value; }
  int64_t GetMax() const override { return Max; }
  void SetViewStart(int64_t value) override { ViewStart = value; }
  void SetViewLength(int64_t value) override { ViewLength = value; }
  void SetViewLengthAndStart(int64_t length, int64_t start) override {
    ViewLength = length;
    ViewStart = start;
  }
  void SetAreaStart(int64_t value) override { AreaStart = value; }
  void SetAreaStop(int64_t value) override { AreaStop = value; }
  int64_t GetAreaStart() const override { return AreaStart; }
  int64_t GetAreaStop() const override { return AreaStop; }
  void UpdateZoomFactors() override { Calls.push_back("UpdateZoomFactors"); }
  void UpdateMaxFromProject() override {
    // Without a project the last Max stays.
    if (Project) Max = Project->GetLength();
  }
  void UpdateProjectSettingsFromEngine() override {
    // Logged even when there are no Settings to fetch into, so a test can count the requests
    // without making any.
    Calls.push_back("UpdateProjectSettingsFromEngine");
    if (Settings) Settings->FetchFromEngine();
  }
  void RefreshTrackHeaders() override {}

  // ---- IEngineTimeline ----
  IEngineProject* EngineProject() override { return Project ? Project->EngineProject() : nullptr; }
  int64_t GetLocator() override { return Locator; }
  void SetLocator(int64_t position) override { Locator = position; }
  void RememberSelectedObjectDevice() override {}

  // In display order. Erasing an entry destroys the track, and with it the pointers handed out by
  // FindTrack, AddTrack and GetTrack.
  std::vector<std::unique_ptr<TRecordingTrack>> Tracks;
  std::vector<std::string> Calls;
  TMehrSpurProjekt* Project = nullptr;
  std::unique_ptr<TProjektSettingsClass> Settings;  // set by a test that wants the timeline's own
  TBaseCustomSpurControl* CurrentTrack = nullptr;
  int32_t EditMode = 1;
  uint8_t MouseAction = 0;
  bool Visible = true;
  int32_t HeaderWidth = 150;
  int64_t Max = 0, ViewStart = 0, ViewLength = 0, Locator = 0, AreaStart = 0, AreaStop = 0;
};
