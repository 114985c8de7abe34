#pragma once
// The output window "Screen": the renderer presents the show into the native X11 window
// of its picture, a child filling the client that Qt paints nothing into, while the output
// is windowed; its caption buttons and the disabled-screen panel are native child windows
// above the picture. It switches the 3D
// output's display modes, keeps the window's aspect, stays on top and hides the cursor over
// the output. Stay-on-top and border changes keep the window id, so the renderer keeps its
// surface.
//
// User-interface thread only. Timed behaviour runs on the master tick the periodic update
// is given (the clock answers between updates).
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "output/LumaGRIDOutput_Sizing.h"
#include "presentation/LumaGRID_OutputWindow.h"
#include "renderer/forms/KEL_D3D_RendererOutputWindow.h"
#include "ui/Form_MOX.h"
#include "ui/MOX_WindowServices.h"

class QLabel;
class TKELPanel;
class TKELSpeedButton;
class TLumaGRIDManager;
class TKEL_D3D_Renderer;
struct TLumaGRIDMenu;

class TFormLumaGRIDOutput : public TFormMOX, public IMOXOutputWindow, public ILumaGRIDOutputWindow {
  Q_OBJECT

 public:
  static constexpr uint32_t TopmostCheckPeriodMS = 2000;
  static constexpr uint32_t PeriodicUpdatePeriodMS = 250;
  static constexpr uint32_t ClicksIgnoredAfterActivationMS = 200;
  static constexpr uint32_t CaptionButtonsLingerMS = 2000;
  static constexpr int ResizeZonePixels = 10;

  // manager may be null (no 3D output); clock null: the master tick.
  explicit TFormLumaGRIDOutput(TLumaGRIDManager* manager, std::function<uint32_t()> clock = {},
                               QWidget* parent = nullptr);
  ~TFormLumaGRIDOutput() override;

  // ---- IMOXOutputWindow ----
  QWidget* OutputWindowWidget() override { return this; }
  bool IsOutputFullScreen() override;
  bool IsOutputFullScreenOrSwitching() override;
  void UpdateMouseCursorHiding(bool force) override;
  QRect MoveRectOffFullscreenMonitors(const QRect& rect) override;
  QRect FitArrangedBounds(const QRect& box) override;
  void EscapeFullscreen() override;

  // ---- ILumaGRIDOutputWindow ----
  IRendererOutputWindow& RendererWindow() override;
  void RunPeriodicUpdate() override { IdleUpdate(this, Now()); }
  void BeforeFullscreenSwitch() override;
  void EnterFullscreen() override;
  void LeaveFullscreen() override;
  void FullscreenFailed() override;
  QRect WindowBounds() override { return Bounds(); }
  void RestoreMinimized() override;
  void OutputGone() override { manager_ = nullptr; }

  // ---- Window settings ("LumaGRID_Manager" of the global INI) ----
  bool ScreenOnTop() const { return screenOnTop_; }
  void SetScreenOnTop(bool value);
  bool MaximizeToDesktop() const { return maximizeToDesktop_; }
  void SetMaximizeToDesktop(bool value);
  // The client gets that size; the right edge stays.
  void SetClientSize(int width, int height);
  // Above every other window at those outer bounds, without activation (the remote
  // placement rows); the stay-on-top check leaves it so unless it made it topmost itself.
  void PlaceTopmost(const QRect& bounds);

  // ---- Sizing ----
  // The output's aspect: the effective preset's while multi-head output is active, else the
  // screen's.
  double OutputAspect() const;
  // Aspect keeping applies now (the setting, no multi-head, no automatic aspect, a project,
  // windowed and not switching).
  bool AspectKeeping() const;
  int BorderWidth() const { return borderWidth_; }
  int BorderHeight() const { return borderHeight_; }
  // The sizing step of a drag the window manager reports (the proposed outer bounds).
  QRect SizingRect(const QRect& proposed, TOutputSizingEdges edges, QPoint cursor) const;

  // ---- Periodic update ----
  void IdleUpdate(QObject* sender, uint32_t nowMs) override;
  void FormActivate() override;
  void FormResize() override;
  bool IsTopmost() const { return isTopmost_; }
  bool CursorHidden() const { return cursorHiddenApplied_; }

  // ---- Menus and caption buttons ----
  QMenu* OutputMenu() const { return PopupMenu_LumaGRID_Output; }
  QMenu* PresetsMenu() const { return PopupMenu_lumaGRID_MultiheadPresets; }
  QMenu* RefreshRatesMenu() const { return PopupMenu_FullscreenRefreshrates; }
  QWidget* CaptionButtons() const;
  TKELSpeedButton* CaptionButton(const std::string& name) const;
  QWidget* DisabledPanel() const;
  // Prepares the output menu's entries (checks, enabling, sub-menus) as on its popup.
  void PrepareOutputMenu();
  // The output menu at that global point (not waiting for the choice).
  void PopupOutputMenuAt(QPoint global);
  // Entries as the main window's actions call them.
  void MI_StayontopClick();
  void Toggle_MultiheadMode();
  // The simulated heads in windowed mode on or off.
  void ToggleWindowedMultihead();
  void BuildMultiheadPresetsMenu(QMenu& menu);
  void SelectPresetClick(const std::string& presetName);
  void MI_BlendoutClick();
  void MI_SoftedgeMasks_DefaultBrightnessClick();
  void MI_SoftedgeMasks_BrighterClick();
  void MI_SoftedgeMasks_DarkerClick();
  void MI_Softedge_NonoverlappedareatodefaultbrightnessClick();
  void MI_Softedge_NonoverlappedareabrighterClick();
  void MI_Softedge_NonoverlappedareadarkerClick();
  void MI_NoBordersWhenMaximizedClick();
  void MI_NoBordersWhenWindowedClick();
  void MI_MaximizedClick();
  void MI_Keep_AspectratioClick();
  void MI_StretchToScreenClick();
  void OpenMultiheadPresetsManagerDialog();
  // "Settings..." and the C key: the global settings dialog on its "Screen" page.
  void OpenScreenSettingsDialog();
  // The main window's 3D output actions run these handlers; action answers the action of a
  // name (nullptr: none).
  // control answers the main window's control of a name (the black/freeze toolbar's fade
  // times and levels; nullptr: none).
  void ConnectMainWindowActions(const std::function<QAction*(const char* name)>& action,
                                std::function<QWidget*(const char* name)> control = {});
  // The main window's 3D output actions follow the output (enabled, checked, captions); the
  // periodic update runs it.
  void RefreshMainWindowActions();
  // The freeze button: a frozen picture is released, one fading is left alone, else the
  // picture freezes by hand.
  void FreezeScreenBeginClick();
  // "Screen only": the other top-level program windows are hidden, or shown when none is
  // visible; true when they are hidden now.
  bool ScreenOnlyClick();
  // Opens the global settings dialog on a page (installed by the program; none in tests).
  std::function<void(const std::string& page, const std::string& subPage)> OpenSettingsDialog;

  // The child the renderer presents into.
  TKEL_D3D_RendererOutputWindow* Picture() const { return picture_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TRendererSide;
  TKEL_D3D_Renderer* Renderer() const;
  uint32_t Now() const;
  bool ScreenEnabled() const;
  bool RendererReady() const;
  bool CameraFree() const;
  void RememberBorderSizes();
  void SetBorderless(bool none);
  bool Borderless() const;
  void ApplyStayOnTop(uint32_t nowMs);
  // The window manager's top window (up its owner chain) is not this window.
  bool OtherWindowOnTop(const std::vector<uint32_t>& bottomToTop);
  void UpdateCaptionButtons(uint32_t nowMs);
  void RefreshCaptionButtonStates();
  void ReapplyBorders();
  void CorrectAspect();
  void FollowOutsideResize();
  void SetOwnBounds(const QRect& bounds);
  void ApplyCursorHidden(bool hide);
  void ToggleFullscreen();
  void NotifyMultiheadConfigChanged();
  void UpdateResizeZones(QPoint global);
  bool WithinActivationGrace() const;
  void BuildOutputMenu();
  // Fills a menu from the 3D output's menu data; a click hands the entry's tag on.
  static void FillFromOutputMenu(QMenu& menu, const TLumaGRIDMenu& data, std::function<void(int32_t)> pick);
  void ConnectFadeTimeEdits();
  void RefreshBlackFreezeToolbar();
  void BuildCaptionButtons();
  QAction* MenuEntry(const char* name) const;

  TLumaGRIDManager* manager_;
  std::function<uint32_t()> clock_;
  TKEL_D3D_RendererOutputWindow* picture_ = nullptr;
  std::unique_ptr<TRendererSide> output_;

  TMOXPopupMenu* PopupMenu_LumaGRID_Output = nullptr;
  TMOXPopupMenu* PopupMenu_lumaGRID_MultiheadPresets = nullptr;
  TMOXPopupMenu* PopupMenu_lumaGRID_AntiAliasingModes = nullptr;
  TMOXPopupMenu* PopupMenu_lumaGRID_AvailableWarps = nullptr;
  TMOXPopupMenu* PopupMenu_FullscreenRefreshrates = nullptr;
  TMOXPopupMenu* PopupMenu_FullscreenResolutions = nullptr;
  QMenu* MI_SetFullscreenResolution = nullptr;
  QMenu* MI_FullscreenRefreshrate = nullptr;
  QMenu* MI_BrightnessFullscreen = nullptr;
  QMenu* Softedge1 = nullptr;
  QLabel* Panel_EnableScreen = nullptr;
  TKELPanel* KELPanel_CaptionButtons = nullptr;

  int borderWidth_ = 0, borderHeight_ = 0;
  uint32_t nextTopmostCheck_ = 0;
  bool topmostForced_ = true;
  bool isTopmost_ = false;
  bool screenOnTop_ = false;
  bool maximizeToDesktop_ = false;
  bool inIdleUpdate_ = false;
  QRect savedBounds_;
  bool inResizeZone_ = false;
  TOutputSizingEdges resizeEdges_;
  QRect lastResizeBounds_, ownBounds_;
  bool followingResize_ = false;
  QPoint prevCursorPos_, cursorPos_;
  QPoint hideAnchor_;
  bool cursorHiddenApplied_ = false;
  uint32_t hideDeadline_ = 0;
  uint32_t nextPeriodicUpdate_ = 0;
  uint32_t activatedAt_ = 0;
  bool activatedOnce_ = false;
  QPoint dragOrigin_;
  std::optional<QPoint> dropMoveTo_;
  bool popupPending_ = false;
  bool leftDragArmed_ = false;
  bool borderRefreshPending_ = true;
  uint32_t captionButtonsUntil_ = 0;
  bool captionButtonsEnabled_ = false;
  // Kept by the full-screen switch.
  Qt::WindowFlags fullscreenSavedFlags_;
  Qt::WindowStates fullscreenSavedState_;
  QRect fullscreenSavedBounds_;
  std::vector<QPointer<QWidget>> hiddenForFullscreen_;
  std::function<QAction*(const char* name)> mainWindowAction_;
  std::function<QWidget*(const char* name)> mainWindowControl_;
};
