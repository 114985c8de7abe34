// The main window's 3D output actions, run by the output window they mostly forward to.
#include "output/forms/Form_LumaGRIDOutput.h"

#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <algorithm>
#include <cmath>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "presentation/LumaGRID_Devices.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/KEL_Components.h"

// Binds the main window's actions and fade-time edits to the output, then mirrors the output's
// state back onto them. ConnectMainWindowActions() looks each action up by name, skips the ones it
// gets no answer for, and stores the two lookups that the refreshes use later.
// RefreshMainWindowActions() runs repeatedly and writes enabling, check marks and captions; it
// ends with the fade times and level bars. Both refreshes do nothing until the connection has been
// made with a manager. The freeze and "Screen only" handlers read the live state on each click
// instead of trusting a check mark.
void TFormLumaGRIDOutput::ConnectMainWindowActions(const std::function<QAction*(const char* name)>& action,
                                                   std::function<QWidget*(const char* name)> control) {
  // Each action also takes its keys here, so that they work while "Screen only" hides the
  // main window; a key this window's own menu has stays the menu's.
  const auto keyTaken = [this](const QAction* a) {
    // Qt triggers neither action when one key is ambiguous within a window, so one shared key is
    // enough to keep the whole action out. Actions added here earlier count too: of two
    // main-window actions with the same key, only the first one connected brings it along.
    for (const QKeySequence& key : a->shortcuts())
      for (const QAction* own : actions())
        if (own->shortcuts().contains(key)) return true;
    return false;
  };
  // The handler is connected even when the action's keys are taken; only the extra registration
  // with this window is left out. With this as the connection's context, Qt drops the handler when
  // the window is destroyed.
  const auto on = [&](const char* name, auto handler) {
    QAction* a = action(name);
    if (!a) return;
    connect(a, &QAction::triggered, this, handler);
    if (!a->shortcuts().isEmpty() && !keyTaken(a)) addAction(a);
  };
  // Entries carrying the property mark places in the menu: the shared action goes in directly
  // before its mark, which keeps the menu's order. actions() returns a copy of the list, so
  // inserting during the loop does not disturb it.
  for (QAction* place : PopupMenu_LumaGRID_Output->actions()) {
    const QString name = place->property("mainWindowAction").toString();
    if (name.isEmpty()) continue;
    QAction* shared = action(name.toUtf8().constData());
    // Without a 3D output its actions are not there.
    if (shared && manager_) PopupMenu_LumaGRID_Output->insertAction(place, shared);
  }
  // Without a manager nothing below is connected and the lookups stay unset, which also makes
  // RefreshMainWindowActions() return at once.
  TLumaGRIDManager* m = manager_;
  if (!m) return;
  // Copied because the parameter is only a reference, while the periodic refresh calls the lookup
  // long after this method has returned.
  mainWindowAction_ = action;
  mainWindowControl_ = std::move(control);
  // Cleared first, so connecting a second time does not pile up entries. The menu takes the main
  // window's own action objects, so the enabling set by the refresh shows in both places.
  MI_BrightnessFullscreen->clear();
  for (const char* name : {"Action_lumaGRID_BrightnessFullscreen_Default", "Action_lumaGRID_BrightnessFullscreen_Increase",
                           "Action_lumaGRID_BrightnessFullscreen_Decrease"})
    if (QAction* shared = action(name)) MI_BrightnessFullscreen->addAction(shared);
  if (QAction* settings = action("Action_lumaGRID_SoftedgeSettings")) Softedge1->setTitle(settings->text());
  // The preset and warp-name entries open their lists, built as they open.
  const auto listMenu = [&](const char* name, const char* menuName, auto fill) {
    QAction* a = action(name);
    // An action that already has a menu keeps it, so a repeated call neither replaces the list nor
    // fills it twice.
    if (!a || a->menu()) return;
    auto* list = new QMenu(this);
    list->setObjectName(menuName);
    a->setMenu(list);
    // fill is captured by value because it is a parameter of this helper, while the menu opens
    // long after the helper has returned.
    connect(list, &QMenu::aboutToShow, this, [list, fill] { fill(*list); });
  };
  listMenu("Action_lumaGRID_MultiheadPreset", "MI_lumaGRID_MultiheadPreset",
           [this](QMenu& list) { BuildMultiheadPresetsMenu(list); });
  listMenu("Action_Screen_GlobalWarp_Name", "MI_lumaGRID_GlobalWarp_Warpselect", [m](QMenu& list) {
    TFormMehrspurEditor::FillWarpMenu(list, m->Renderer().FWarpManager, m->Renderer().FPresetManager);
  });
  // The mode, rate and antialiasing lists show the renderer's current choice as they open.
  const auto outputList = [&](const char* name, const char* menuName, TLumaGRIDMenu (TLumaGRIDManager::*build)() const,
                              void (TLumaGRIDManager::*pick)(int32_t)) {
    listMenu(name, menuName, [m, build, pick](QMenu& list) {
      // build runs at each opening and yields the current entries; the tag of the clicked entry
      // then goes to pick. For the refresh rates that means BuildRefreshRateMenu() first and
      // SelectRefreshRate(tag) on the click.
      FillFromOutputMenu(list, (m->*build)(), [m, pick](int32_t tag) { (m->*pick)(tag); });
    });
  };
  outputList("Action_lumaGRID_FullscreenResolution", "MI_lumaGRID_FullscreenResolution",
             &TLumaGRIDManager::BuildScreenModeMenu, &TLumaGRIDManager::SelectScreenMode);
  outputList("Action_FullscreenRefreshrate", "MI_lumaGRID_FullscreenRefreshrate", &TLumaGRIDManager::BuildRefreshRateMenu,
             &TLumaGRIDManager::SelectRefreshRate);
  outputList("Action_Screen_AnitAliasing", "MI_Screen_AntiAliasing", &TLumaGRIDManager::BuildAntiAliasingMenu,
             &TLumaGRIDManager::SelectAntiAliasing);
  on("Action_lumaGRID_Settings", [this] { OpenScreenSettingsDialog(); });
  on("Action_lumaGRID_Managepresets", [this] { OpenMultiheadPresetsManagerDialog(); });
  // The new state is derived from the manager, not from the action's check mark, which may lag
  // until the next refresh.
  on("Action_lumaGRID_EnableDisable", [m] { m->SetScreenEnabled(!m->ScreenEnabled()); });
  // The refresh disables this action only on its next run after the screen goes off, so the
  // handler tests the screen itself.
  on("Action_lumaGRID_Fullscreen", [m] {
    if (m->ScreenEnabled()) m->SetFullscreen(!m->FullScreen());
  });
  on("Action_ToggleFullscreen", [m] { m->SetFullscreen(!m->FullScreen()); });
  on("Action_lumaGRID_ReInitialize", [m] { m->ReInitialize(); });
  on("Action_lumaGRID_Informations", [m] { m->Renderer().InfoOverlayEnabled = !m->Renderer().InfoOverlayEnabled.load(); });
  on("Action_lumaGRID_Screenshot", [m] { m->TakeScreenshot({}); });
  on("Action_lumaGRID_BrightnessFullscreen_Increase", [m] { m->ChangeFullscreenBrightness(1); });
  on("Action_lumaGRID_BrightnessFullscreen_Decrease", [m] { m->ChangeFullscreenBrightness(-1); });
  on("Action_lumaGRID_BrightnessFullscreen_Default", [m] { m->ResetFullscreenBrightness(); });
  on("Action_lumaGRID_StayonTop", [this] { MI_StayontopClick(); });
  on("Action_lumaGRID_MaximizeToDesktop", [this] { SetMaximizeToDesktop(!maximizeToDesktop_); });
  on("Action_lumaGRID_Multihead", [this] { Toggle_MultiheadMode(); });
  on("Action_lumaGRID_ToggleWindowedMultihead", [this] { ToggleWindowedMultihead(); });
  on("Action_Multihead_HeadsToShow", [m] { m->Renderer().FPresetManager.ShowHeadsToShowDialog(); });
  on("Action_lumaGRID_Reload", [m] { m->ReloadAllObjects(); });
  on("MI_lumaGRID_ReloadObjects", [m] { m->ReloadAllObjects(); });
  on("MI_lumaGRID_ToggleBlackScreen", [this] { MI_BlendoutClick(); });
  on("MI_lumaGRID_Maximized", [this] { MI_MaximizedClick(); });
  on("MI_lumaGRID_NoBordersWhenMaximized", [this] { MI_NoBordersWhenMaximizedClick(); });
  on("MI_lumaGRID_NoBordersWhenWindowed", [this] { MI_NoBordersWhenWindowedClick(); });
  on("MI_lumaGRID_Keep_Aspectratio", [this] { MI_Keep_AspectratioClick(); });
  on("MI_lumaGRID_StretchToScreen", [this] { MI_StretchToScreenClick(); });
  on("MI_lumaGRID_SoftedgeMasks_DefaultBrightness", [this] { MI_SoftedgeMasks_DefaultBrightnessClick(); });
  on("MI_lumaGRID_SoftedgeMasks_Brighter", [this] { MI_SoftedgeMasks_BrighterClick(); });
  on("MI_lumaGRID_SoftedgeMasks_Darker", [this] { MI_SoftedgeMasks_DarkerClick(); });
  on("MI_lumaGRID_Softedge_Nonoverlappedareatodefaultbrightness",
     [this] { MI_Softedge_NonoverlappedareatodefaultbrightnessClick(); });
  on("MI_lumaGRID_Softedge_Nonoverlappedareabrighter", [this] { MI_Softedge_NonoverlappedareabrighterClick(); });
  on("MI_lumaGRID_Softedge_Nonoverlappedareadarker", [this] { MI_Softedge_NonoverlappedareadarkerClick(); });
  on("Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", [m] { m->EnableActualCamera(); });
  on("Action_lumaGRID_ActuaCamera_ToInitialPosition", [m] { m->ActualCameraToInitialPosition(); });
  on("Action_lumaGRID_EnableAllCameras", [m] { m->EnableAllCamerasSynchronized(); });
  on("Action_Screen_GlobalWarp_Enabled", [m] {
    TKEL_WarpConfiguration_Manager& warps = m->Renderer().FWarpManager;
    warps.SetGlobalWarpEnabled(!warps.GlobalWarpEnabled());
  });
  on("Action_Screen_GlobalWarp_Edit", [m] {
    TKEL_WarpConfiguration_Manager& warps = m->Renderer().FWarpManager;
    // A local copy goes to the editor. The global warp keeps its name when no configuration is
    // found under it or when ShowEditor() answers false.
    std::string name = warps.GlobalWarpName();
    TKEL_WarpConfiguration* warp = warps.GetWarpConfiguration(name);
    if (warp && warp->ShowEditor(name, -1, 0, true, nullptr)) warps.SetGlobalWarpName(name);
  });
  on("Action_lumaGRID_Toggle_BlackScreen", [this] { MI_BlendoutClick(); });
  on("Action_Screen_FreezeScreenBegin", [this] { FreezeScreenBeginClick(); });
  on("Action_lumaGRID_Toggle_FreezeScreen", [this] { FreezeScreenBeginClick(); });
  on("Action_INC_RasterEventAtRelativePositionFactor", [m] { ++m->Renderer().FSyncToRasterStatusOffset; });
  on("Action_DEC_RasterEventAtRelativePositionFactor", [m] { --m->Renderer().FSyncToRasterStatusOffset; });
  // Triggering a checkable action flips its mark by itself, so the mark is set again from what
  // really happened. setChecked() does not emit triggered, so the handler is not entered twice.
  on("Action_ScreenOnly", [this, action] {
    const bool hidden = ScreenOnlyClick();
    if (QAction* a = action("Action_ScreenOnly")) a->setChecked(hidden);
  });
  // The order matters: a hidden window cannot be activated, so it is shown first, then raised,
  // then given the input.
  on("Action_ShortCut_ActivateLumaGRIDOutputwindow", [this] {
    show();
    raise();
    activateWindow();
  });
  // Comes after the control lookup has been stored, since the edits are found through it.
  ConnectFadeTimeEdits();
}

// The edit's "Tag" holds the value the refresh last wrote, with -1 for none. Leaving the edit
// resets it, so the next refresh writes the stored time over whatever was typed. With 500 stored,
// typing "abc" changes nothing and stays visible while the edit has the focus; after leaving, -1
// differs from 500 and "500" returns.
void TFormLumaGRIDOutput::ConnectFadeTimeEdits() {
  if (!mainWindowControl_) return;
  const auto connectEdit = [this](const char* name, std::function<void(int32_t)> store) {
    auto* edit = qobject_cast<TMouseUpDownEdit*>(mainWindowControl_(name));
    if (!edit) return;
    edit->setProperty("Tag", -1);
    // Only the operator's own input counts, not the refresh writing the value.
    edit->OnChange = [store = std::move(store)](TMouseUpDownEdit* e) {
      if (!e->hasFocus()) return;
      bool ok = false;
      // Spaces around the number are accepted, so " 250 " stores 250. An empty text or "2.5" fails
      // the conversion, is logged and leaves the stored time as it was.
      const int32_t ms = e->text().trimmed().toInt(&ok);
      if (!ok) {
        WriteLogLine("Fade time: '" + e->text().toStdString() + "' is not a valid integer value", true,
                     "FormLumaGRIDOutput");
        return;
      }
      store(ms);
    };
    edit->OnExit = [](TMouseUpDownEdit* e) { e->setProperty("Tag", -1); };
  };
  connectEdit("MouseUpDownEdit_BlackScreen_FadeTime", [this](int32_t ms) {
    // manager_ is read at the moment of the change, not captured, because OutputGone() may have
    // cleared it by then.
    if (manager_) manager_->Renderer().SetBlackScreenFadeDuration(ms);
  });
  connectEdit("MouseUpDownEdit_FreezeScreen_FadeTime", [this](int32_t ms) {
    if (manager_) manager_->SetGlobalFreezeScreenFadeDuration(ms);
  });
}

void TFormLumaGRIDOutput::RefreshBlackFreezeToolbar() {
  if (!mainWindowControl_ || !manager_) return;
  TKEL_D3D_Renderer& r = manager_->Renderer();
  const auto fadeTime = [this](const char* name, int32_t ms) {
    auto* edit = qobject_cast<TMouseUpDownEdit*>(mainWindowControl_(name));
    // Text is written only when the value differs from the last one written, so repeated refreshes
    // leave typing alone. With "Tag" at 500 and a duration of 500 nothing happens; a duration of
    // 800 set elsewhere is written once. A hidden edit keeps its old "Tag" and therefore catches
    // up when it is visible again.
    if (!edit || !edit->isVisible() || edit->property("Tag").toInt() == ms) return;
    edit->setProperty("Tag", ms);
    edit->SetText(QString::number(ms));
  };
  fadeTime("MouseUpDownEdit_BlackScreen_FadeTime", r.FBlack.BlackFadeDurationMs.load());
  fadeTime("MouseUpDownEdit_FreezeScreen_FadeTime", manager_->Options().GlobalFreezeScreenFadeDurationMS);
  const auto level = [this](const char* name, float value) {
    auto* bar = qobject_cast<QProgressBar*>(mainWindowControl_(name));
    // Clamped before scaling to percent: 0.456 becomes 46, and 1.3 becomes 100.
    if (bar && bar->isVisible()) bar->setValue(int(std::lround(std::clamp(value, 0.0f, 1.0f) * 100.0f)));
  };
  level("ProgressBar_BlackScreen", r.FBlack.BlackLevel.load());
  level("ProgressBar_FreezeScreen", r.FFreeze.FreezeAlpha.load());
}

void TFormLumaGRIDOutput::RefreshMainWindowActions() {
  if (!mainWindowAction_ || !manager_) return;
  TKEL_D3D_Renderer& r = manager_->Renderer();
  const bool on = manager_->ScreenEnabled();
  // checked is tri-state: -1 leaves the mark alone, 1 sets it and 0 clears it. An empty caption
  // leaves the text alone.
  const auto set = [this](const char* name, bool enabled, int checked = -1, const std::string& caption = {}) {
    QAction* a = mainWindowAction_(name);
    if (!a) return;
    a->setEnabled(enabled);
    // Setting the mark emits no triggered signal, so this refresh never runs the handlers
    // connected to that signal.
    if (checked >= 0 && a->isCheckable()) a->setChecked(checked == 1);
    if (!caption.empty()) a->setText(QString::fromStdString(caption));
  };
  const TKEL_FreezeScreen& freeze = r.FFreeze;
  // A freeze whose capture is still pending already counts as frozen, matching the test in
  // FreezeScreenBeginClick(), so the mark shows what the next click will work from.
  const int frozen = freeze.FreezeActive.load() || freeze.FreezeCapturePending.load();
  set("Action_lumaGRID_EnableDisable", true, on);
  set("Action_lumaGRID_StayonTop", on, screenOnTop_);
  set("Action_lumaGRID_Informations", on, r.InfoOverlayEnabled.load());
  for (const char* name : {"Action_lumaGRID_ReInitialize", "Action_lumaGRID_Screenshot", "Action_lumaGRID_EnableAllCameras",
                           "Action_lumaGRID_BrightnessFullscreen_Default", "Action_lumaGRID_BrightnessFullscreen_Increase",
                           "Action_lumaGRID_BrightnessFullscreen_Decrease"})
    set(name, on);
  set("Action_lumaGRID_Fullscreen", on, manager_->FullScreen());
  set("Action_lumaGRID_MaximizeToDesktop", isVisible(), maximizeToDesktop_);
  set("Action_lumaGRID_BrightnessFullscreen", on, -1,
      "Fullscreen Brightness (" + std::to_string(manager_->GetFullscreenBrightness()) + ")");
  set("Action_Screen_FreezeScreenBegin", on, frozen);
  set("Action_lumaGRID_Toggle_FreezeScreen", on, frozen);
  set("Action_lumaGRID_Toggle_BlackScreen", on, r.FBlack.BlackScreenOn.load());
  // One condition governs the multihead switch, its preset list, windowed multihead and the heads
  // to show: the screen is on and the output is not a server preview.
  const bool multihead = on && !manager_->IsServerPreview();
  set("Action_lumaGRID_Multihead", multihead, manager_->GetUseMultihead(),
      multihead ? "Multihead" : "Multihead (disabled by MOX-NET Server!)");
  set("Action_lumaGRID_MultiheadPreset", multihead);
  set("Action_Screen_GlobalWarp_Enabled", true, r.FWarpManager.GlobalWarpEnabled());
  set("Action_Screen_GlobalWarp_Name", true, -1, "[ " + r.FWarpManager.GlobalWarpName() + " ]");
  set("Action_Screen_GlobalWarp_Edit", !r.IsMultiheadActive());
  // These do not depend on the screen being enabled. No check value is passed, so the mark that
  // the "Screen only" handler set survives the refresh.
  for (const char* name : {"Action_lumaGRID_FullscreenResolution", "Action_FullscreenRefreshrate",
                           "Action_Screen_AnitAliasing", "Action_ScreenOnly"})
    set(name, true);
  const TLumaGRIDOutputOptions& o = manager_->Options();
  set("MI_lumaGRID_ToggleBlackScreen", on, r.FBlack.BlackScreenOn.load());
  set("MI_lumaGRID_ReloadObjects", on);
  set("MI_lumaGRID_Maximized", on, isMaximized());
  set("MI_lumaGRID_NoBordersWhenMaximized", on, o.NoBordersIfMaximized);
  set("MI_lumaGRID_NoBordersWhenWindowed", on, o.NoBordersIfWindowed);
  set("MI_lumaGRID_Keep_Aspectratio", on, o.KeepAspectRatioInWindowMode);
  set("MI_lumaGRID_StretchToScreen", on, o.StretchOutputToScreen);
  // May be null. The caption then shows address 0 and both camera marks are cleared, while the
  // entries still follow the screen's enabling.
  const TLumaGRID_SceneDevice* scene = manager_->ActualSceneDevice();
  set("Action_lumaGRID_ActualCamera", on, -1,
      "Actual camera [" + std::to_string(scene ? scene->Address() : 0) + "]");
  set("Action_lumaGRID_ActualCamera_EnabledSyncronizedToProject", on, scene && scene->Enabled());
  set("Action_lumaGRID_ActuaCamera_ToInitialPosition", on, scene && manager_->IsActualCameraAtInitialPosition());
  set("Action_lumaGRID_ToggleWindowedMultihead", multihead, manager_->GetWindowedMultihead());
  const std::string heads = r.FPresetManager.HeadsToShowText();
  set("Action_Multihead_HeadsToShow", multihead, -1, "Heads to show: " + heads + " ...");
  if (QAction* a = mainWindowAction_("Action_Multihead_HeadsToShow"))
    a->setToolTip(QString::fromStdString("Select the preset\u00B4s head(s) to show.\r\nCurrently: " + heads));
  RefreshBlackFreezeToolbar();
}

void TFormLumaGRIDOutput::FreezeScreenBeginClick() {
  if (!manager_) return;
  const TKEL_FreezeScreen& freeze = manager_->Renderer().FFreeze;
  // Counting a pending capture as active keeps a quick second click from starting another freeze
  // on top of the first.
  const bool active = freeze.FreezeActive.load() || freeze.FreezeCapturePending.load();
  const bool fading = freeze.FreezeReleaseRequested.load() || freeze.FreezeStandOver.load();
  // Three outcomes: active and not fading releases; active and fading does nothing; not active
  // starts a manual freeze with the time-out and fade time from the options.
  if (active && !fading) {
    manager_->ReleaseFreezeScreen();
  } else if (!active) {
    const TLumaGRIDOutputOptions& o = manager_->Options();
    manager_->Renderer().ActivateFreezeScreen(o.GlobalFreezeScreenTimeOutMS, o.GlobalFreezeScreenFadeDurationMS, fmManual);
  }
}

// Works in two passes, since one visible form decides for all of them. With three other forms of
// which one is visible, all three end up hidden; the next click finds none visible and shows all
// three.
bool TFormLumaGRIDOutput::ScreenOnlyClick() {
  if (isVisible()) setFocus();
  bool anyShown = false;
  for (TMainWindowListItem* item : MainWindowList) {
    auto* form = dynamic_cast<TFormMOX*>(item);
    // isWindow() leaves out forms embedded in another widget, and the cast leaves out list items
    // that are not such forms. This window is excluded, otherwise its own visibility would decide
    // the outcome.
    if (form && form != this && form->isWindow() && form->isVisible()) anyShown = true;
  }
  const bool show = !anyShown;
  for (TMainWindowListItem* item : MainWindowList) {
    auto* form = dynamic_cast<TFormMOX*>(item);
    if (!form || form == this || !form->isWindow()) continue;
    form->setVisible(show);
  }
  // With no other top-level form in the list nothing counts as shown, so the answer is false.
  return !show;
}
