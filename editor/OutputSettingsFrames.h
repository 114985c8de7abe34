#pragma once
// The output configuration frames the settings dialogs and the MOX-NET server window host.
// Their forms live in the output forms target, which the program installs at start-up;
// a host asks here for a frame, parents it and drives it through these operations.
#include <QWidget>
#include <cstdint>
#include <functional>

class TKEL_MultiAdapterPresentationConfiguration_Preset;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TKELReservedTextureOrSurfaceList;

// Where the host keeps its working preset: the frames always edit the one held there
// now (the place may hold none).
using TMultiheadPresetRef = TKEL_MultiAdapterPresentationConfiguration_Preset* const*;
using TOutputFrameChange = std::function<void(QWidget* sender)>;

// The global settings of one multi-head preset. Every handler calls the preset's setter
// (which recalculates) and then the change handler; the host applies and saves.
class TOutputPresetSettingsFrame : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void ShowPreset(TMultiheadPresetRef presetRef) = 0;
  // True calls the change handler with the frame.
  virtual void SetChanged(bool value) = 0;
  virtual bool IsChanged() const = 0;
  virtual void SetOnChange(TOutputFrameChange onChange) = 0;
  // From the host's timer, with the master tick: minimum sizes and layout.
  virtual void PeriodicUpdate(uint32_t tick) = 0;
};

// One head frame per head of the preset, stacked in a scroll box. Head frames write into
// the head records directly; the host recalculates and applies.
class TOutputHeadListFrame : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void ShowPreset(TMultiheadPresetRef presetRef) = 0;
  virtual bool IsAnyHeadChanged() const = 0;
  // Only what is shown changed (a description or its highlight).
  virtual bool IsAnyHeadDisplayChanged() const = 0;
  virtual void ClearHeadsChanged() = 0;
  virtual void ClearHeadsDisplayChanged() = 0;
  // Passed on to every head frame, also to those made later.
  virtual void SetOnChange(TOutputFrameChange onChange) = 0;
  virtual void PeriodicUpdate(uint32_t tick) = 0;
};

// A whole preset editor bound to one preset manager: selector, "Save", "Delete",
// "Save as..." and the pages "Settings" and "Heads". The host binds a manager, sets Live,
// calls ShowPreset(true) and then ApplyChanges on every timer tick.
class TOutputMultiheadEditorFrame : public QWidget {
 public:
  using QWidget::QWidget;
  virtual void SetPresetManager(TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager) = 0;
  virtual void ShowPreset(bool copyFromManager) = 0;
  virtual void ApplyChanges(uint32_t tick) = 0;
  virtual void RefreshSelector(bool selectCurrent) = 0;
  virtual void SetLive(bool live) = 0;
  virtual bool Live() const = 0;
  // An edit went to a manager that does not drive the output: the host re-sends the heads
  // to its clients and clears the flag.
  virtual bool Changed() const = 0;
  virtual void SetChanged(bool value) = 0;
  // Only head descriptions were applied.
  virtual bool DisplayApplied() const = 0;
  virtual void SetDisplayApplied(bool value) = 0;
};

// The reserved textures and surfaces of a project or of the device settings: edits a copy
// of the bound list.
class TOutputReservedResourcesFrame : public QWidget {
 public:
  using QWidget::QWidget;
  // Binds and copies the list; nullptr unbinds.
  virtual void SetList(TKELReservedTextureOrSurfaceList* list) = 0;
  // The bound list takes the edited items when they differ.
  virtual void ApplyChanges() = 0;
  // The copy changed since SetList: the host asks the renderer to initialise again.
  virtual bool Modified() const = 0;
};

struct TOutputSettingsFrameFactory {
  std::function<TOutputPresetSettingsFrame*(QWidget* parent)> PresetSettings;
  std::function<TOutputHeadListFrame*(QWidget* parent)> HeadList;
  std::function<TOutputMultiheadEditorFrame*(QWidget* parent)> MultiheadEditor;
  std::function<TOutputReservedResourcesFrame*(QWidget* parent)> ReservedResources;
};

// Installed by the program (an empty factory uninstalls).
void SetOutputSettingsFrames(TOutputSettingsFrameFactory factory);
// A new frame with the parent; nullptr while none is installed.
TOutputPresetSettingsFrame* CreatePresetSettingsFrame(QWidget* parent);
TOutputHeadListFrame* CreateHeadListFrame(QWidget* parent);
TOutputMultiheadEditorFrame* CreateMultiheadEditorFrame(QWidget* parent);
TOutputReservedResourcesFrame* CreateReservedResourcesFrame(QWidget* parent);
