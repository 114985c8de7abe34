#pragma once
// The demo show on a timeline of its own, for the screenshots of its tracks: the program
// state a loaded show needs, the engine with the output managers the caller gives, and only
// the track and command classes the caller names (tracks of other classes are left out).
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "project/GlobalMedia_Manager.h"

class TCommandClassDescriptor;
class TGlobalMehrspurProjektDateiManager;
class TMehrSpurControl;
class TMehrSpurProjekt;
class TTrackClassDescriptor;

struct TDemoTimelineSetup {
  std::vector<const TTrackClassDescriptor*> Tracks;
  std::vector<const TCommandClassDescriptor*> Commands;
  std::function<void(TEngineOutputManagers&)> Managers;
  QSize Size{1280, 260};
  int64_t ViewLength = 60 * TGlobalMediaManager::UnitsPerSecond;
  int64_t Position = 0;
  // After the show is shown and located: what the output threads would have set there.
  std::function<void(TGlobalMediaManager&, TMehrSpurProjekt&, TMehrSpurControl&)> AtPosition;
};

// The units a loaded show's timeline needs, started once.
void StartDemoUnits();

// The demo show loaded into a timeline laid into a sheet, with an engine that owns the managers
// given and runs no thread.
class TDemoShow {
 public:
  TDemoShow(QWidget* sheet, TEngineOutputManagers managers);
  ~TDemoShow();

  // Editing on and the engine's active timeline: called once the tracks are as wanted.
  void Activate();
  // The play position and the locator at a time.
  void MoveTo(int64_t position);

  bool Loaded() const { return loaded_; }
  TMehrSpurControl* Control() const { return control_; }
  TGlobalMediaManager& Engine() const { return *engine_; }
  TMehrSpurProjekt& Project() const { return *project_; }

 private:
  std::unique_ptr<TGlobalMediaManager> engine_;
  std::unique_ptr<TGlobalMehrspurProjektDateiManager> projects_;
  std::unique_ptr<TMehrSpurProjekt> project_;
  TMehrSpurControl* control_ = nullptr;
  bool loaded_ = false;
};

// The demo show on a timeline in sheet, activated, with an engine that owns a control
// manager and the managers more adds.
std::unique_ptr<TDemoShow> OpenDemoShow(QWidget* sheet, const std::function<void(TEngineOutputManagers&)>& more = {});

class TDemoTimeline : public QWidget {
 public:
  explicit TDemoTimeline(const TDemoTimelineSetup& setup);
  ~TDemoTimeline() override;

 private:
  std::unique_ptr<TDemoShow> show_;
};
