// The program's main loop and the application's events: one pass of ApplicationEventsIdle
// (the playback rules, the engine's tick, every window's periodic update and the slower
// duties every 500 ms), the keyboard router, the media keys and the application's
// activation, hints and display changes.
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <cmath>

#include "control/Control_Manager.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrspurEditor_AtExit.h"
#include "editor/MehrspurEditor_ControlBar.h"
#include "editor/MehrspurEditor_Peers.h"
#include "editor/MehrspurEditor_Rules.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Program_Log.h"
#include "project/GlobalMedia_Manager.h"
#include "ui/AboutMeridon2_DLG.h"
#include "ui/Form_HintText.h"
#include "foundation/InputState.h"
#include "ui/KEL_Components.h"
#include "ui/WaveAussteuerung_Component.h"

namespace {

// A timer drives one idle pass at a time: it reads the playback position, compares it with that of
// the pass before to decide jumps and the end of the project, ticks the engine, then updates the
// windows and, at longer intervals, the slower duties. The other events mostly leave flags and
// ticks that a later pass acts on, such as a pending window arrangement or a mouse repeat. Keys
// arrive through the event filter, which asks the router first and swallows what the router takes.
// Tick differences are taken so that they survive the wrap of the 32-bit millisecond counter.
void LogApplicationException(const std::exception& e) {
  WriteEditorLogLine(std::string(typeid(e).name()) + " exception (" + e.what() + ")");
}

}  // namespace

void TFormMehrspurEditor::Timer_IdleUpdateTimer() { ApplicationEventsIdle(); }

void TFormMehrspurEditor::ApplicationEventsIdle() {
  // 1. Whatever happens, the timer runs again at 50 ms.
  if (idleTimer_) idleTimer_->stop();
  // Declared before the re-entry test, so a pass that is refused there still restarts the timer.
  // The guards of this method unwind in reverse order: the pass tick is stamped first, then the
  // running flag falls, and the timer starts last.
  TAtExit rearm{[this] {
    if (!idleTimer_) return;
    if (idleTimer_->interval() != static_cast<int>(kIdleTimerIntervalMs)) idleTimer_->setInterval(kIdleTimerIntervalMs);
    idleTimer_->start();
  }};
  // 2.
  if (IdlePassRunning.load() || ProgramClosing.load()) return;
  // A call made from here may run its own event loop, for example for a dialog, and the timer can
  // then fire inside this pass. The flag makes that inner call return before it touches any
  // positions or windows.
  IdlePassRunning = true;
  TAtExit running{[] { IdlePassRunning = false; }};
  // What the user did while an exchange held the thread was its answer; from here on input
  // counts again.
  EndQueuedInputDrop();
  // 3.
  const uint32_t nowMs = GetMasterTickMS();
  CurrentIdleTick = nowMs;
  PublishedIdleTick.exchange(static_cast<int32_t>(nowMs));
  // 4. At most one pass every 20 ms.
  if (ProgramClosing.load() || static_cast<uint32_t>(nowMs - FLastIdlePassTick) < kIdlePassGateMs) return;
  // The stamp is taken when the pass ends, so the gate measures the pause between passes and not
  // their distance. A pass that starts at 1000 and takes 45 ms stamps 1045, and the next one may
  // run from 1065. A call stopped by the gate returns before this guard exists and so does not
  // push the gate further.
  TAtExit stamp{[this] { FLastIdlePassTick = GetMasterTickMS(); }};
  try {
    IMehrspurEditorPeers& peers = MehrspurEditorPeers();
    TGlobalMediaManager* engine = GlobalMediaManager.load();
    // 5. Until the explorer has set itself up, nothing else runs.
    if (!peers.ExplorerInitialized()) {
      // One attempt per pass: the next pass asks again whether the explorer is ready. The return
      // still goes through the three guards.
      peers.InitializeExplorer();
      return;
    }
    // 6. Idle frequency.
    if (isVisible()) {
      ++FIdlePassCount;
      if (static_cast<uint32_t>(nowMs - FIdleFrequencyStartTick) >= 1000) {
        try {
          const double seconds = (static_cast<double>(nowMs - FIdleFrequencyStartTick) + 1000.0) / 1000.0;
          const long rounded = std::lround(static_cast<double>(FIdlePassCount) / seconds);
          controlBar_->setToolTip(QString::fromStdString(
              "Right-click to configure visible toolbars.\r\nIdle frequnecy: " + std::to_string(rounded) + " "));
        } catch (...) {
          controlBar_->setToolTip("Idle frequnecy: Error");
        }
        FIdlePassCount = 0;
        FIdleFrequencyStartTick = nowMs;
      }
    }
    // 7. Mouse repeat of the zoom buttons.
    if (FMouseRepeatAction && static_cast<uint32_t>(nowMs - FLastMouseRepeatTick) >= 100) {
      if (IsMouseButtonDownIfActive(PrimaryMouseButtonKey)) {
        // The action is copied because running it may clear or replace FMouseRepeatAction, which
        // would destroy the function object while it executes.
        const std::function<void()> action = FMouseRepeatAction;
        action();
        FLastMouseRepeatTick = nowMs;
      } else {
        // Dropping the action ends the repeat until another one is set. A release is noticed here
        // at the earliest 100 ms after the last repeat, since the button is not looked at before
        // that.
        FMouseRepeatAction = nullptr;
      }
    }
    // 8. Texts of numbers use "." everywhere here (the program's own formatting), so there
    // is no separator to force.
    // 9. With a project open.
    TMehrSpurControl* control = nullptr;
    if (engine && GetActiveMehrSpurControl(control)) {
      std::string panelText;
      // The visibility is tested first, so a text waiting for the status bar is not taken, and
      // thereby lost, while the timeline is hidden.
      if (control->isVisible() && statusText_->TakePendingText(panelText)) {
        StatusBar_Panel0->setText(QString::fromStdString(panelText));
        // repaint() draws at once, whereas update() would wait for the event loop, which does not
        // run before this pass is over.
        StatusBar_Infos->repaint();
      }
      FIdleCurrentPosition = engine->GetPosition();
      try {
        // The rules move the transport themselves. They are left out while a timecode sync is
        // active or the engine is an accepted client.
        if (!peers.IsTimecodeSyncActive(nowMs) && !engine->IsAcceptedClient()) ApplyPlaybackRules(*control, nowMs);
      } catch (...) {
        // The previous position must advance on a failure too. Otherwise the next pass would
        // examine the same stretch again and could trigger the same crossing a second time. The
        // rethrow leaves the logging to the outer handler.
        FIdlePreviousPosition = FIdleCurrentPosition;
        throw;
      }
      // The next stretch begins where this one ended. After a jump the rules have put the new
      // position into FIdleCurrentPosition, so the jump itself is not taken for playback across
      // everything between.
      FIdlePreviousPosition = FIdleCurrentPosition;
      if (isVisible()) {
        control->SetLocator(FIdleCurrentPosition);
        if (IWaveMixer* mixer = engine->WaveMixer(); mixer && control->GetLevelMeter()) {
          int32_t left = 0, right = 0;
          mixer->GetPeakLevels(left, right);
          control->GetLevelMeter()->SetLevels(left, right);
        }
      }
    }
    // 11. The engine's tick (its first one starts the engine thread); the start is then
    // complete and the splash goes.
    if (engine) engine->IdleTick(nowMs);
    if (ProgramStarted.load() && AboutMeridon2Dialog && AboutMeridon2Dialog->ShownAsSplash() &&
        AboutMeridon2Dialog->IsShowing())
      AboutMeridon2Dialog->CloseSplash();
    // 12. The periodic updates that always run.
    IdleUpdate(this, nowMs);
    IdleUpdateWindow(TProgramWindowRole::OutputWindow, nowMs);
    if (TFormHintText* hint = GetProgramHintWindow()) hint->Tick(this, nowMs);
    IdleUpdateWindow(TProgramWindowRole::MOXNETClient, nowMs);
    IdleUpdateWindow(TProgramWindowRole::MOXNETServer, nowMs);
    IdleUpdateMOXDialogs(this, nowMs);
    // 13. Those that wait while the program is busy or a project opens.
    if (!IsProgramBusy() && !ProjectLoadingOrClosing.load()) {
      peers.RemoteCommandsTick();
      IdleUpdateWindow(TProgramWindowRole::LANAdapterManager, nowMs);
      peers.LANAdaptersTick(nowMs);
      for (TProgramWindowRole role :
           {TProgramWindowRole::ToolsContainer, TProgramWindowRole::Comments, TProgramWindowRole::WaveEditor,
            TProgramWindowRole::CurveEditor, TProgramWindowRole::RemoteControl, TProgramWindowRole::Explorer,
            TProgramWindowRole::Infos, TProgramWindowRole::MediaPlayer, TProgramWindowRole::TCPIPClient,
            TProgramWindowRole::TCPIPServer})
        IdleUpdateWindow(role, nowMs);
    }
    // 14. The active timeline's own update.
    if (GetActiveMehrSpurControl(control)) control->IdleUpdate(nowMs);
    // 15. The slower duties.
    if (static_cast<uint32_t>(nowMs - FLast500msTick) >= kSlowDutiesMs) {
      // Stamped before the duties run, so an exception in one of them delays the next attempt by a
      // full interval instead of repeating it on the next pass.
      FLast500msTick = nowMs;
      RunSlowDuties(nowMs);
    }
  } catch (const std::exception& e) {
    // An exception costs the rest of this pass and nothing more: the steps after the failing one
    // are skipped, and the guards let the timer go on.
    LogApplicationException(e);
  }
}

void TFormMehrspurEditor::IdleUpdateWindow(TProgramWindowRole role, uint32_t nowMs) {
  if (TFormMOX* window = GetProgramWindow(role)) window->IdleUpdate(this, nowMs);
}

// Called right before the position is set in a loop jump. Without an engine or a LumaGRID manager
// it does nothing, and the jump goes ahead.
void TFormMehrspurEditor::FreezeOutputBeforeJump() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine && engine->LumaGRIDManager()) engine->LumaGRIDManager()->GlobalFreezeScreen();
}

// Judges the stretch from FIdlePreviousPosition to FIdleCurrentPosition. The order is a priority:
// preroll jump, crossed control commands, the area's border, the project's end. The first two end
// the method when they report that they acted. The caller has already made sure that the engine
// exists.
void TFormMehrspurEditor::ApplyPlaybackRules(TMehrSpurControl& control, uint32_t) {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (engine->TransportState() != TransportPlay || ProjectLoadingOrClosing.load()) {
    // Also reached while a project loads or closes, whatever the transport does. The request flag
    // is read here but not cleared.
    if (ResumePlaybackRequest.load()) Global_StartPlaying();
    return;
  }
  const int64_t previous = FIdlePreviousPosition;
  const int64_t current = FIdleCurrentPosition;
  IControlManager* controlManager = engine->ControlManager();
  if (engine->CheckPrerollJump(previous, current)) return;
  if (controlManager && controlManager->ProcessCrossedCommands(previous, current)) return;

  const float rate = engine->GetPlaybackRate();
  const int64_t areaStart = control.GetAreaStart();
  const int64_t areaEnd = control.GetAreaStop();
  const TAreaCrossing crossing = FindAreaCrossing(FPlayMode, previous, current, areaStart, areaEnd, rate);
  if (crossing.Crossed) {
    // The ignore flag lets playback run through one border. It is read before the jump and cleared
    // after any crossing, used or not, so it can't suppress a later one. Without a crossing it
    // stays set.
    const bool continuePlayback = controlManager && controlManager->GetIgnoreNextJumpPoint();
    if (!continuePlayback) {
      FreezeOutputBeforeJump();
      engine->SetPosition(crossing.Target);
      // The engine is asked where it stands instead of trusting the target. The end-of-project
      // test below and the next pass both work with this figure.
      FIdleCurrentPosition = engine->GetPosition();
      if (FPlayMode == pmLoopArea && FScrollMode != 0) {
        const int64_t viewStart = control.GetViewStart();
        const int64_t width = control.GetViewLength();
        // Half a view width is subtracted so that the area's start lands in the middle of the
        // view: with a start of 10000 and a width of 4000 the view begins at 8000 and shows 10000
        // at its centre. A start that is not left of the view leaves the view alone.
        if (crossing.Forward && areaStart < viewStart) control.SetViewStart(areaStart - width / 2);
        if (!crossing.Forward && areaEnd > viewStart) control.SetViewStart(areaEnd - width / 2);
      }
    }
    if (controlManager) controlManager->SetIgnoreNextJumpPoint(false);
  }

  const int64_t projectEnd = control.GetMax();
  // Uses the position as it stands after a possible area jump, so a jump away from the end does
  // not count as reaching it.
  if (EndOfProjectReached(FIdleCurrentPosition, projectEnd, rate, engine->IsAcceptedClient())) {
    if (FPlayMode == pmLoopArea) {
      FreezeOutputBeforeJump();
      // The loop restarts at the end it came from: at 0 for forward playback, at the project's end
      // for a negative rate.
      engine->SetPosition(rate > 0.0f ? 0 : projectEnd);
      FIdleCurrentPosition = engine->GetPosition();
      control.SetViewStart(FIdleCurrentPosition);
    } else {
      // After the pause a position outside the project is pulled back to the nearer border: with
      // an end of 60000 a position of 60035 becomes 60000. A position inside the range is not set
      // again.
      engine->SetTransportState(TransportPause);
      const int64_t position = engine->GetPosition();
      if (position < 0)
        engine->SetPosition(0);
      else if (position > projectEnd)
        engine->SetPosition(projectEnd);
    }
  }
}

void TFormMehrspurEditor::RunSlowDuties(uint32_t nowMs) {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  // 1.
  AudioMixer_SystemControlChange();
  // 2.
  if (FUpdateFilesPending && (ApplicationActive.load() || IsAcceptedMoxNetClient())) {
    // The flag is raised by ApplicationEventsActivate after a longer absence and waits here until
    // the program is active or an accepted client. It is lowered first, so one absence leads to
    // one run.
    FUpdateFilesPending = false;
    PrimaryMouseButtonKey = Qt::LeftButton;
    SecondaryMouseButtonKey = Qt::RightButton;
  }
  // 3. One queued picture per block.
  if (!IsProgramBusy() && peers.RendererReady()) {
    uintptr_t first = 0;
    {
      std::lock_guard<std::mutex> lock(FBitmapQueueLock);
      if (!FBitmapQueue.empty()) {
        first = *FBitmapQueue.begin();
        FBitmapQueue.erase(FBitmapQueue.begin());
        // Marked as being refreshed under the same lock that takes it out of the queue. Another
        // thread therefore finds the picture either queued or in work, never in neither state.
        FBitmapRefreshing = first;
      }
    }
    if (first != 0) {
      // The refresh runs without the lock, so other threads can go on queueing pictures meanwhile.
      // Zero stands for an empty queue, which skips this part.
      peers.RefreshQueuedBitmap(reinterpret_cast<void*>(first));
      {
        std::lock_guard<std::mutex> lock(FBitmapQueueLock);
        FBitmapRefreshing = 0;
      }
      // Woken after the lock is released, so that a waiting thread can take it at once and find
      // FBitmapRefreshing back at 0.
      FBitmapRefreshDone.notify_all();
    }
  }
  // 4. A pending window arrangement.
  const uint8_t pending = PendingWindowArrangement.load();
  // The value is read once so that the branches agree on it. 1 saves the arrangement, 2 restores
  // it, 3 only clears the request, and 4 is left untouched. While the program is busy or inactive
  // the request stays for a later block.
  if (pending != 0 && pending != 4 && !IsProgramBusy() && ApplicationActive.load()) {
    if (pending == 1) {
      // With the button held the user may still be dragging a window. The save waits for a block
      // in which the button is up.
      if (!IsMouseButtonDownIfActive(PrimaryMouseButtonKey)) {
        SaveWindowArrangement(-1);
        peers.HoldRenderingUntil(nowMs + 500);
      }
    } else if (pending == 2) {
      RestoreWindowArrangement(-1);
    } else if (pending == 3) {
      PendingWindowArrangement = 0;
    }
  }
  // 5. The sampling thread, tried again every block until it runs; then the indicators.
  if (!FCPUInfosThread) {
    // The block that creates the thread does not update the indicators; that begins with the next
    // one. A failed start is logged and leaves the pointer empty, which is what brings the next
    // block back here.
    WriteEditorLogLine("TCPU_Infos_Thread.Create...");
    try {
      FCPUInfosThread = std::make_unique<TCPU_Infos_Thread>(this);
      WriteEditorLogLine("TCPU_Infos_Thread.Create... DONE");
    } catch (const std::exception& e) {
      FCPUInfosThread.reset();
      LogApplicationException(e);
    }
  } else {
    UpdateLoadIndicators();
  }
  // 6. The poll for what a second start handed over.
  if (HandOverPollAllowed()) {
    // An interval of 0 means that the poll was never allowed before. The first allowed block only
    // notes the time, and a later one does the first check once 100 ms have passed. From then on
    // 10 ms are enough.
    if (FOpenFilesPollInterval == 0) {
      FLastOpenFilesPollTick = GetMasterTickMS();
      FOpenFilesPollInterval = 100;
    } else if (static_cast<uint32_t>(GetMasterTickMS() - FLastOpenFilesPollTick) >= FOpenFilesPollInterval) {
      CheckFilesToOpen();
      // The clock is read anew because opening files can take long, and the wait should count from
      // the end of the check.
      FLastOpenFilesPollTick = GetMasterTickMS();
      FOpenFilesPollInterval = 10;
    }
  }
}

bool TFormMehrspurEditor::HandOverPollAllowed() {
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // The engine pointer is tested before it is used, so the order matters. The renderer must be
  // ready only when the screen is enabled; otherwise the poll would never start without a screen.
  return ProgramStarted.load() && peers.ExplorerInitialized() && engine && engine->EngineStarted() &&
         peers.LumaGRIDOutputStarted() && !ProjectLoadingOrClosing.load() &&
         (!peers.ScreenEnabled() || peers.RendererReady());
}

void TFormMehrspurEditor::UpdateLoadIndicators() {
  TLoadFigures figures;
  bool changed = false;
  {
    std::lock_guard<std::mutex> lock(FCPUInfoLock);
    // The flag is taken, lowered and the figures copied under one lock. A sample that arrives
    // afterwards raises the flag again and is shown in the next block. Drawing uses the copy, so
    // the sampling thread is not held up by it.
    changed = FLoadFiguresChanged;
    FLoadFiguresChanged = false;
    figures = FLoadFigures;
  }
  // Set up once each (the property stands for the indicator's Tag).
  const auto setUp = [](TKELMultiValueInformator* informator) {
    // Returns true on the first call for an indicator and false afterwards, which keeps captions
    // and scales from being set again in each block.
    if (informator->property("Tag").toInt() != 0) return false;
    informator->setProperty("Tag", 1);
    return true;
  };
  if (FInformatorHD) {
    FInformatorHD->Lock();
    if (setUp(FInformatorHD)) {
      // At least one meter must exist before the first one is given its caption.
      FInformatorHD->SetCount(std::max(1, FInformatorHD->GetCount()));
      if (auto* first = FInformatorHD->GetInformator(0)) first->SetCaption("HD(s)...");
    }
    const int disks = FCPUInfosThread ? FCPUInfosThread->DiskCount() : 1;
    if (FInformatorHD->GetCount() != disks) FInformatorHD->SetCount(disks);
    if (changed) {
      // Bounded by both counts, because the thread's disk count may already differ from the
      // figures copied above. With three meters and two figures the third meter keeps what it
      // shows.
      for (int i = 0; i < FInformatorHD->GetCount() && i < static_cast<int>(figures.Disks.size()); ++i) {
        auto* meter = FInformatorHD->GetInformator(i);
        const TDiskLoadFigure& disk = figures.Disks[static_cast<size_t>(i)];
        meter->SetCaption(disk.Caption);
        meter->SetUnitText(" kB/s");
        meter->AddValue(disk.RateKBs);
        meter->SetValueText(disk.ValueText);
        meter->setToolTip(QString::fromStdString(disk.Hint));
      }
      FInformatorHD->SetChangedFlag(true);
    }
    FInformatorHD->Unlock();
  }
  if (FInformatorCPU) {
    FInformatorCPU->Lock();
    if (setUp(FInformatorCPU)) {
      FInformatorCPU->SetCount(1);
      auto* meter = FInformatorCPU->GetInformator(0);
      meter->SetUnitText("%");
      meter->SetCaption("CPU");
      // Both values are percentages, so both scales are fixed at 100.
      meter->SetMaxValue(100);
      meter->SetMaxValue2(100);
    }
    if (changed) {
      auto* meter = FInformatorCPU->GetInformator(0);
      meter->SetValue2(figures.CPUOwnLoad);
      meter->AddValue(figures.CPUTotalLoad);
      meter->SetValueText(figures.CPULoadText);
      FInformatorCPU->setToolTip(QString::fromStdString(figures.CPUHint));
      FInformatorCPU->SetChangedFlag(true);
    }
    FInformatorCPU->Unlock();
  }
  if (FInformatorFPS) {
    FInformatorFPS->Lock();
    if (setUp(FInformatorFPS)) {
      FInformatorFPS->SetCount(1);
      auto* meter = FInformatorFPS->GetInformator(0);
      meter->SetUnitText(" f/s");
      meter->SetCaption("FPS");
    }
    double fps = 0;
    if (MehrspurEditorPeers().GetFramesPerSecond(fps)) {
      auto* meter = FInformatorFPS->GetInformator(0);
      // The meter takes whole numbers, so the rate is stored in hundredths: 59.94 becomes 5994,
      // while the text shows 59.9. Unlike the disk and CPU figures this one is fetched in each
      // block, without the changed flag.
      meter->AddValue(std::llround(fps * 100));
      meter->SetValueText(QString::number(fps, 'f', 1).toStdString());
      FInformatorFPS->SetChangedFlag(true);
    }
    FInformatorFPS->Unlock();
  }
  QToolBar* sysInfos = Toolbar("ToolBar_SysInfos");
  if (sysInfos && sysInfos->isVisible() && isVisible()) {
    for (TKELMultiValueInformator* informator : {FInformatorCPU, FInformatorHD, FInformatorFPS}) {
      if (!informator || !informator->GetChangedFlag()) continue;
      // The changed flag is lowered only when the toolbar is really visible. Figures that came in
      // while it was hidden are therefore painted after it is shown again.
      informator->SetChangedFlag(false);
      informator->update();
    }
  }
}

// ---- The media keys ----

bool TFormMehrspurEditor::HandleApplicationCommandKey(int key, Qt::KeyboardModifiers modifiers) {
  if (ProgramClosing.load()) return false;
  // True means that the key was taken, and keyPressEvent then accepts the event. While the program
  // closes no key is taken.
  switch (key) {
    case Qt::Key_VolumeMute:
    case Qt::Key_VolumeDown:
    case Qt::Key_VolumeUp:
      AudioMixer_SystemControlChange();
      return true;
    case Qt::Key_MediaNext:
      Action_Goto_NextControlCommandExecute();
      return true;
    case Qt::Key_MediaPrevious:
      Action_Goto_PrevControlCommandExecute();
      return true;
    case Qt::Key_MediaStop:
      Global_StopPlaying();
      return true;
    case Qt::Key_MediaTogglePlayPause:
      // Control is tested first and wins when both modifiers are held: it starts, Shift pauses,
      // and the bare key toggles.
      if (modifiers & Qt::ControlModifier)
        Global_StartPlaying();
      else if (modifiers & Qt::ShiftModifier)
        Global_PausePlaying();
      else
        StartPause();
      return true;
    case Qt::Key_MediaPlay:
      Global_StartPlaying();
      return true;
    case Qt::Key_MediaPause:
      Global_PausePlaying();
      return true;
    default:
      return false;
  }
}

void TFormMehrspurEditor::keyPressEvent(QKeyEvent* event) {
  // Repeats of a held key go to the base class, so holding the next-track key jumps one command
  // and not a whole series.
  if (!event->isAutoRepeat() && HandleApplicationCommandKey(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  TForm_Editor::keyPressEvent(event);
}

// ---- The keyboard router ----

bool TFormMehrspurEditor::ApplicationEventsMessage(QObject*, QEvent* event) {
  if (ProgramClosing.load() || KeysBelongToPopupOrDialog()) return false;
  if (HandlePhysicalKey(event)) return true;
  if (event->type() == QEvent::ShortcutOverride) {
    // Keys the router itself takes reach it as key presses, not as action shortcuts.
    auto* key = static_cast<QKeyEvent*>(event);
    const int code = key->key();
    if ((code == Qt::Key_Delete && MehrspurEditorPeers().HasPendingIDString()) ||
        (FPresenterMode && (code == Qt::Key_Escape || code == Qt::Key_F5))) {
      // Accepting the override makes Qt send the key as an ordinary press. The keys tested here
      // must match the ones that the press branch below handles, otherwise an action's shortcut
      // would run in their place.
      event->accept();
      return true;
    }
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const int code = key->key();
  const bool repeated = key->isAutoRepeat();
  bool handled = false;
  // 1. A key closes the splash and goes on.
  if (AboutMeridon2Dialog && AboutMeridon2Dialog->IsShowing() && AboutMeridon2Dialog->ShownAsSplash())
    AboutMeridon2Dialog->CloseSplash();
  IMehrspurEditorPeers& peers = MehrspurEditorPeers();
  if (code == Qt::Key_Delete && peers.HasPendingIDString()) {
    // 2.
    peers.ClearIDString();
    handled = true;
  } else if (FPresenterMode && (code == Qt::Key_Escape || code == Qt::Key_F5)) {
    // 3. A held key toggles once.
    if (!repeated) StartPause();
    // Set for repeats as well, so that a held key does not fall through to the focused widget.
    handled = true;
  } else if (code == Qt::Key_Escape) {
    // 4.
    handled = true;
    // Each press of Escape undoes one layer, the first that applies: pending ID string,
    // full-screen output, maximised output window, keyboard focus, another window in front, and
    // last the edit mode. The key counts as handled even if none applies.
    QWidget* active = QApplication::activeWindow();
    IMOXOutputWindow* output = GetMOXOutputWindow();
    QWidget* outputWidget = output ? output->OutputWindowWidget() : nullptr;
    if (peers.HasPendingIDString()) {
      peers.ClearIDString();
    } else if (output && output->IsOutputFullScreen()) {
      output->EscapeFullscreen();
    } else if (outputWidget && outputWidget->isMaximized() && active == outputWidget) {
      outputWidget->showNormal();
    } else if (active && active->focusWidget() && active->focusWidget() != active &&
               (qobject_cast<QLineEdit*>(active->focusWidget()) || active == this)) {
      active->focusWidget()->clearFocus();
    } else if (active && active != this && !(active->windowFlags() & Qt::WindowStaysOnTopHint) &&
               !active->isModal()) {
      ShowMainWindow();
    } else {
      TMehrSpurControl* control = nullptr;
      // A mode numbered at or below EditModeEditing is left as it is; higher ones fall back to
      // normal editing.
      if (GetActiveMehrSpurControl(control) && control->GetEditMode() > EditModeEditing)
        control->SetEditMode(EditModeEditing);
    }
  }
  return handled;
}

// ---- Application events ----

void TFormMehrspurEditor::ApplicationEventsActivate() {
  ApplicationActive = true;
  ApplicationIsActive = true;
  WriteEditorLogLine("Message: Application activate...");
  const uint32_t now = GetMasterTickMS();
  // The stored tick lies 100 ms after the minimising, so an activation that comes along with it
  // does not restore the window. Minimised at 5000 the tick is 5100: an activation at 5060 gives
  // -40 and does nothing, one at 5300 restores. Zero means never minimised.
  if (FMinimizedTick != 0 && static_cast<int32_t>(now - FMinimizedTick) > 0 && isMinimized()) {
    WriteEditorLogLine("Application activate: Application.Restore...");
    showNormal();
  }
  if (FDeactivatedTick != 0 && static_cast<int32_t>(now - FDeactivatedTick) > 0) {
    // The tick lies 2000 ms after the deactivation, so a short switch to another program raises
    // nothing. After leaving at 10000, a return at 11500 is too early and one at 13000 counts.
    FUpdateFilesPending = true;
    FDeactivatedTick = 0;
  }
}

void TFormMehrspurEditor::ApplicationEventsDeactivate() {
  // Both flags fall before the closing test, so they are right during shutdown too.
  ApplicationActive = false;
  ApplicationIsActive = false;
  if (ProgramClosing.load()) return;
  WriteEditorLogLine("Message: Application deactivate");
  const uint32_t now = GetMasterTickMS();
  MehrspurEditorPeers().RendererIdleAction(now);
  FDeactivatedTick = now + 2000;
  // Zero is reserved for "no deactivation noted". A sum that wraps exactly to 0, as 4294965296 +
  // 2000 does, is moved to 1.
  if (FDeactivatedTick == 0) FDeactivatedTick = 1;
}

void TFormMehrspurEditor::ApplicationEventsMinimize() { FMinimizedTick = GetMasterTickMS() + 100; }

void TFormMehrspurEditor::ApplicationEventsHint(const std::string& hint) {
  if (ProgramClosing.load()) return;
  // An empty hint leaves the status bar's text standing but is still handed to the hint window.
  if (!hint.empty()) SetStatusBarText(hint);
  if (TFormHintText* window = GetProgramHintWindow()) window->SetHint(hint);
}

// The restore is only requested here and carried out by RunSlowDuties, so several changes in a row
// lead to one request. A pending 4 is not overwritten.
void TFormMehrspurEditor::DisplayChanged() {
  if (PendingWindowArrangement.load() == 4) return;
  // The renderer's own output mode keeps its monitors; without one every change restores.
  if (!MehrspurEditorPeers().IsOutputFullScreen() || !MehrspurEditorPeers().RendererReady())
    PendingWindowArrangement = 2;
}

void TFormMehrspurEditor::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && isMinimized()) ApplicationEventsMinimize();
  TForm_Editor::changeEvent(event);
}

bool TFormMehrspurEditor::eventFilter(QObject* watched, QEvent* event) {
  // A click on another project's tab asks first whether the sheet may change.
  if (watched == PageControl_Dateien->tabBar() && event->type() == QEvent::MouseButtonPress) {
    const int index = PageControl_Dateien->tabBar()->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint());
    if (index >= 0 && index != PageControl_Dateien->currentIndex()) {
      bool allow = true;
      PageControl_DateienChanging(allow);
      // Swallowing the press keeps the tab bar from switching the sheet. Clicks beside the tabs
      // (index -1) and on the current tab are not asked about.
      if (!allow) return true;
    }
  }
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == "ToolButton_Modes_ZLNK_AutomaticStandby" &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    OpenGlobalSettingsDialog("TabSheet_ZLNKSettings", "");
    return true;
  }
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == "ToolButton_Modes_Grid" &&
      static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
    Grid_ChangeValue_FromMouseUpEvent();
    return true;
  }
  switch (event->type()) {
    case QEvent::Shortcut:
      // An action of this window runs from its key.
      if (auto* action = qobject_cast<QAction*>(watched); action && action->parent() == this) {
        FExecutingShortCut = true;
        TAtExit done{[this] { FExecutingShortCut = false; }};
        // The action is run here directly so that it falls inside the guarded flag. The call goes
        // through QObject because event() is protected in QAction.
        return static_cast<QObject*>(action)->event(event);
      }
      break;
    case QEvent::MouseButtonDblClick:
      // The double click of a time display changes the time format; of the speed and volume
      // labels it resets them.
      if (watched == MouseUpDownEdit_ZeitAnzeige || watched == Edit_Anzeige_AreaStart ||
          watched == Edit_Anzeige_AreaEnd || watched == MouseUpDownEdit_Grid_Length ||
          watched == MouseUpDownEdit_Grid_Offset || watched == MouseUpDownEdit_XFine ||
          watched == MouseUpDownEdit_YFine) {
        ChangeZeitAnzeigeFormat();
        return true;
      }
      if (watched == Label_Speed) {
        Label_SpeedDblClick();
        return true;
      }
      if (watched == Label_PlaybackVolume) {
        Label_PlaybackVolumeDblClick();
        return true;
      }
      break;
    case QEvent::ShortcutOverride:
      if (ApplicationEventsMessage(watched, event)) return true;  // accepted: it comes as a key press
      break;
    case QEvent::KeyPress:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow() == false &&
          QApplication::focusWidget() != watched)
        break;  // each key once, at the widget it is delivered to
      if (ApplicationEventsMessage(watched, event)) return true;
      break;
    case QEvent::ToolTip:
      // The program shows hints in its hint window and status bar, not in the framework's.
      if (auto* widget = qobject_cast<QWidget*>(watched)) {
        const std::string hint = widget->toolTip().toStdString();
        // The same text is not sent twice in a row. A widget without a tooltip counts as an empty
        // hint, and moving onto it passes that on.
        if (hint != lastIdleHint_) {
          lastIdleHint_ = hint;
          ApplicationEventsHint(hint);
        }
        return true;
      }
      break;
    case QEvent::ApplicationPaletteChange:
      // The system's colours changed.
      if (watched == qApp) ApplySystemSettings();
      break;
    case QEvent::ApplicationStateChange:
      if (watched == qApp) {
        if (QGuiApplication::applicationState() == Qt::ApplicationActive)
          ApplicationEventsActivate();
        else
          ApplicationEventsDeactivate();
      }
      break;
    default:
      break;
  }
  if (watched == Panel_LocatorAndAreaInfo && event->type() == QEvent::Resize) Panel_LocatorAndAreaInfoResize();
  const QEvent::Type type = event->type();
  if (watched == FSizerAll &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseMove || type == QEvent::MouseButtonRelease)) {
    // Cast only once the type says it is a mouse event.
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) {
      sysInfosDragging_ = true;
      sysInfosDragX_ = mouse->globalPosition().toPoint().x();
      // With the mouse grabbed, moves and the release still arrive when the pointer leaves the
      // handle.
      FSizerAll->grabMouse();
      return true;
    }
    if (event->type() == QEvent::MouseMove && sysInfosDragging_) {
      const int x = mouse->globalPosition().toPoint().x();
      // Passes the step since the last move, not the whole distance: pressed at 500, moves to 510
      // and 525 give 10 and 15. Global coordinates are used because the handle can shift under the
      // pointer as the widths change.
      DistributeSysInfosWidth(x - sysInfosDragX_);
      sysInfosDragX_ = x;
      return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && sysInfosDragging_) {
      sysInfosDragging_ = false;
      FSizerAll->releaseMouse();
      return true;
    }
  }
  return TForm_Editor::eventFilter(watched, event);
}
