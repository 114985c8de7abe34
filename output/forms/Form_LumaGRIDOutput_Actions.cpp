// The main window's 3D output actions, run by the output window they mostly forward to.
#include "output/forms/Form_LumaGRIDOutput.h"

#include <QAction>
#include <QMenu>

#include "editor/Form_MehrspurEditor.h"
#include "foundation/Globale_Definitionen.h"
#include "presentation/LumaGRID_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

void TFormLumaGRIDOutput::ConnectMainWindowActions(const std::function<QAction*(const char* name)>& action) {
  // Each action also takes its keys here, so that they work while "Screen only" hides the
  // main window; a key this window's own menu has stays the menu's.
  const auto keyTaken = [this](const QAction* a) {
    for (const QKeySequence& key : a->shortcuts())
      for (const QAction* own : actions())
        if (own->shortcuts().contains(key)) return true;
    return false;
  };
  const auto on = [&](const char* name, auto handler) {
    QAction* a = action(name);
    if (!a) return;
    connect(a, &QAction::triggered, this, handler);
    if (!a->shortcuts().isEmpty() && !keyTaken(a)) addAction(a);
  };
  for (QAction* place : PopupMenu_LumaGRID_Output->actions()) {
    const QString name = place->property("mainWindowAction").toString();
    if (name.isEmpty()) continue;
    QAction* shared = action(name.toUtf8().constData());
    // Without a 3D output its actions are not there.
    if (shared && manager_) PopupMenu_LumaGRID_Output->insertAction(place, shared);
  }
  TLumaGRIDManager* m = manager_;
  if (!m) return;
  mainWindowAction_ = action;
  MI_BrightnessFullscreen->clear();
  for (const char* name : {"Action_lumaGRID_BrightnessFullscreen_Default", "Action_lumaGRID_BrightnessFullscreen_Increase",
                           "Action_lumaGRID_BrightnessFullscreen_Decrease"})
    if (QAction* shared = action(name)) MI_BrightnessFullscreen->addAction(shared);
  if (QAction* settings = action("Action_lumaGRID_SoftedgeSettings")) Softedge1->setTitle(settings->text());
  // The preset and warp-name entries open their lists, built as they open.
  const auto listMenu = [&](const char* name, auto fill) {
    QAction* a = action(name);
    if (!a || a->menu()) return;
    auto* list = new QMenu(this);
    a->setMenu(list);
    connect(list, &QMenu::aboutToShow, this, [list, fill] { fill(*list); });
  };
  listMenu("Action_lumaGRID_MultiheadPreset", [this](QMenu& list) { BuildMultiheadPresetsMenu(list); });
  listMenu("Action_Screen_GlobalWarp_Name", [m](QMenu& list) {
    TFormMehrspurEditor::FillWarpMenu(list, m->Renderer().FWarpManager, m->Renderer().FPresetManager);
  });
  on("Action_lumaGRID_EnableDisable", [m] { m->SetScreenEnabled(!m->ScreenEnabled()); });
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
  on("Action_Screen_GlobalWarp_Enabled", [m] {
    TKEL_WarpConfiguration_Manager& warps = m->Renderer().FWarpManager;
    warps.SetGlobalWarpEnabled(!warps.GlobalWarpEnabled());
  });
  on("Action_lumaGRID_Toggle_BlackScreen", [this] { MI_BlendoutClick(); });
  on("Action_Screen_FreezeScreenBegin", [this] { FreezeScreenBeginClick(); });
  on("Action_lumaGRID_Toggle_FreezeScreen", [this] { FreezeScreenBeginClick(); });
  on("Action_INC_RasterEventAtRelativePositionFactor", [m] { ++m->Renderer().FSyncToRasterStatusOffset; });
  on("Action_DEC_RasterEventAtRelativePositionFactor", [m] { --m->Renderer().FSyncToRasterStatusOffset; });
  on("Action_ScreenOnly", [this, action] {
    const bool hidden = ScreenOnlyClick();
    if (QAction* a = action("Action_ScreenOnly")) a->setChecked(hidden);
  });
  on("Action_ShortCut_ActivateLumaGRIDOutputwindow", [this] {
    show();
    raise();
    activateWindow();
  });
}

void TFormLumaGRIDOutput::RefreshMainWindowActions() {
  if (!mainWindowAction_ || !manager_) return;
  TKEL_D3D_Renderer& r = manager_->Renderer();
  const bool on = manager_->ScreenEnabled();
  const auto set = [this](const char* name, bool enabled, int checked = -1, const std::string& caption = {}) {
    QAction* a = mainWindowAction_(name);
    if (!a) return;
    a->setEnabled(enabled);
    if (checked >= 0 && a->isCheckable()) a->setChecked(checked == 1);
    if (!caption.empty()) a->setText(QString::fromStdString(caption));
  };
  const TKEL_FreezeScreen& freeze = r.FFreeze;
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
  const bool multihead = on && !manager_->IsServerPreview();
  set("Action_lumaGRID_Multihead", multihead, manager_->GetUseMultihead(),
      multihead ? "Multihead" : "Multihead (disabled by MOX-NET Server!)");
  for (const char* name : {"Action_lumaGRID_ToggleWindowedMultihead", "Action_Multihead_HeadsToShow",
                           "Action_lumaGRID_MultiheadPreset"})
    set(name, multihead);
  set("Action_Screen_GlobalWarp_Enabled", true, r.FWarpManager.GlobalWarpEnabled());
  set("Action_Screen_GlobalWarp_Name", true, -1, "[ " + r.FWarpManager.GlobalWarpName() + " ]");
}

void TFormLumaGRIDOutput::FreezeScreenBeginClick() {
  if (!manager_) return;
  const TKEL_FreezeScreen& freeze = manager_->Renderer().FFreeze;
  const bool active = freeze.FreezeActive.load() || freeze.FreezeCapturePending.load();
  const bool fading = freeze.FreezeReleaseRequested.load() || freeze.FreezeStandOver.load();
  if (active && !fading) {
    manager_->ReleaseFreezeScreen();
  } else if (!active) {
    const TLumaGRIDOutputOptions& o = manager_->Options();
    manager_->Renderer().ActivateFreezeScreen(o.GlobalFreezeScreenTimeOutMS, o.GlobalFreezeScreenFadeDurationMS, fmManual);
  }
}

bool TFormLumaGRIDOutput::ScreenOnlyClick() {
  if (isVisible()) setFocus();
  bool anyShown = false;
  for (TMainWindowListItem* item : MainWindowList) {
    auto* form = dynamic_cast<TFormMOX*>(item);
    if (form && form != this && form->isWindow() && form->isVisible()) anyShown = true;
  }
  const bool show = !anyShown;
  for (TMainWindowListItem* item : MainWindowList) {
    auto* form = dynamic_cast<TFormMOX*>(item);
    if (!form || form == this || !form->isWindow()) continue;
    form->setVisible(show);
  }
  return !show;
}
