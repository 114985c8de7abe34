/*
 * Holds one program-wide set of functions that make frames, replaced as a whole by
 * SetOutputSettingsFrames; a slot left empty yields nullptr instead of a frame, so hosts must test
 * the result.
 */
#include "editor/OutputSettingsFrames.h"

namespace {
TOutputSettingsFrameFactory& Factory() {
  // Built on first use, so installing a factory does not depend on the initialisation order of
  // other globals.
  static TOutputSettingsFrameFactory factory;
  return factory;
}
template <typename T, typename F>
T* Make(const F& make, QWidget* parent) {
  return make ? make(parent) : nullptr;
}
}  // namespace

void SetOutputSettingsFrames(TOutputSettingsFrameFactory factory) { Factory() = std::move(factory); }
TOutputPresetSettingsFrame* CreatePresetSettingsFrame(QWidget* parent) {
  return Make<TOutputPresetSettingsFrame>(Factory().PresetSettings, parent);
}
TOutputHeadListFrame* CreateHeadListFrame(QWidget* parent) {
  return Make<TOutputHeadListFrame>(Factory().HeadList, parent);
}
TOutputMultiheadEditorFrame* CreateMultiheadEditorFrame(QWidget* parent) {
  return Make<TOutputMultiheadEditorFrame>(Factory().MultiheadEditor, parent);
}
TOutputReservedResourcesFrame* CreateReservedResourcesFrame(QWidget* parent) {
  return Make<TOutputReservedResourcesFrame>(Factory().ReservedResources, parent);
}
