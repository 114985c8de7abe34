// One line per window; the factory is declared in UiScreenshots.h and defined in a file of
// its own beside this one.
#include <iterator>

#include "UiScreenshots.h"

namespace {
// Each row pairs a name with the address of a factory, so listing a window does not build it. The
// names are distinct and are written out by hand, not derived from the functions:
// "renderer_three_heads" goes with MakeSampleHeadsReadback. Several rows may show one subject in
// different states, as the three timeline rows do. A new window needs its declaration, its
// definition and a row here; a row whose factory is declared but defined nowhere fails at link
// time. The array takes its size from the rows, so there is no count to keep in step.
const TScreenshotWindow kWindows[] = {
    {"tool_window", &MakeSampleToolWindow},
    {"tools_container", &MakeSampleToolsContainer},
    {"dialog", &MakeSampleDialog},
    {"log_window", &MakeSampleLogWindow},
    {"splash", &MakeSampleSplash},
    {"progress_window", &MakeSampleProgressWindow},
    {"message_box", &MakeSampleMessageBox},
    {"scroll_zoom_bars", &MakeSampleScrollZoomBars},
    {"scroll_zoom_viewer", &MakeSampleScrollZoomViewer},
    {"timeline", &MakeSampleTimeline},
    {"timeline_rubber_band", &MakeSampleTimelineRubberBand},
    {"timeline_macro_preview", &MakeSampleTimelineMacroPreview},
    {"main_window", &MakeSampleMainWindow},
    {"main_window_grid", &MakeSampleMainWindowWithGrid},
    {"main_window_demo_show", &MakeSampleMainWindowDemoShow},
    {"control_track", &MakeSampleControlTrack},
    {"control_commander", &MakeSampleControlCommander},
    {"tcpip_server", &MakeSampleTCPIPServer},
    {"tcpip_client", &MakeSampleTCPIPClient},
    {"moxnet_server", &MakeSampleMOXNETServer},
    {"moxnet_client", &MakeSampleMOXNETClient},
    {"renderer_three_heads", &MakeSampleHeadsReadback},
    {"renderer_head_window", &MakeSampleHeadWindow},
    {"renderer_image_object", &MakeSampleImageObject},
    {"renderer_image_highlight", &MakeSampleImageHighlight},
    {"renderer_image_modifier", &MakeSampleImageModifier},
    {"renderer_image_glyph_text", &MakeSampleImageGlyphText},
    {"renderer_image_mesh_text", &MakeSampleImageMeshText},
    {"renderer_image_pass_chain", &MakeSampleImagePassChain},
    {"renderer_video_object_2s", &MakeSampleVideoObjectAt2s},
    {"renderer_video_object_7s", &MakeSampleVideoObjectAt7s},
    {"output_window_menu", &MakeSampleOutputWindowMenu},
    {"output_window_demo_show", &MakeSampleOutputWindowDemoShow},
    {"output_window_soft_edges", &MakeSampleOutputWindowSoftEdges},
    {"dmx_tracks", &MakeSampleDMXTracks},
    {"zlnk_track", &MakeSampleZLNKTrack},
    {"level_meters", &MakeSampleLevelMeters},
    {"select_waveplayer", &MakeSampleSelectWaveplayer},
    {"fade_settings", &MakeSampleFadeSettings},
    {"normalize_settings", &MakeSampleNormalizeSettings},
    {"wave_track", &MakeSampleWaveTrack},
    {"wave_editor", &MakeSampleWaveEditor},
    {"new_wave_file", &MakeSampleNewWaveFile},
    {"explorer", &MakeSampleExplorer},
    {"editor_fade_values", &MakeSampleFadeValuesEditor},
    {"editor_set_parameters_connections", &MakeSampleSetParametersConnections},
    {"editor_set_parameters_image_texture", &MakeSampleSetParametersImageTexture},
    {"editor_fade_parameters_material", &MakeSampleFadeParametersMaterial},
    {"editor_shader_fade_all_colors", &MakeSampleShaderFadeAllColors},
    {"editor_fog_set_mode", &MakeSampleFogSetModeEditor},
    {"editor_light_set_mode", &MakeSampleLightSetModeEditor},
    {"editor_modifier_load_object", &MakeSampleModifierLoadObjectEditor},
};
}  // namespace

// The span refers to the table without copying it. That is valid for the whole run because
// kWindows has static storage; a local array here would leave the caller with a dangling view. The
// length comes from the array type, and the rows are seen in the order written above. Callers get
// read-only access, while the table itself stays private to this translation unit.
std::span<const TScreenshotWindow> ScreenshotWindows() { return kWindows; }
