/*
 * Registers a set of factory lambdas, so code that asks for a frame needs no include of these
 * frame classes. Installing builds no widget: a frame is created when its lambda is called, with
 * the widget passed in as its parent.
 */
#include "output/forms/OutputSettingsFrames_Install.h"

#include "editor/OutputSettingsFrames.h"
#include "output/forms/Frame_MultiheadEditor.h"
#include "output/forms/Frame_Multihead_HeadPreset_Editor.h"
#include "output/forms/Frame_Multihead_MainConfigurator_Editor.h"
#include "output/forms/KEL_D3D_Renderer_ReservedResourcesManager.h"

void InstallOutputSettingsFrames() {
  TOutputSettingsFrameFactory f;
  f.PresetSettings = [](QWidget* parent) { return new TFrame_Multihead_MainConfigurator_Editor(parent); };
  f.HeadList = [](QWidget* parent) { return new TFrame_Multihead_HeadList_Editor(parent); };
  f.MultiheadEditor = [](QWidget* parent) { return new TFrame_MultiheadEditor(parent); };
  f.ReservedResources = [](QWidget* parent) { return new TFrame_KEL_D3D_Renderer_ReservedResourcesManager(parent); };
  SetOutputSettingsFrames(std::move(f));
}

void UninstallOutputSettingsFrames() { SetOutputSettingsFrames({}); }
