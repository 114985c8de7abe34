#pragma once
// The windows ui_screenshots renders: a name (the PNG file's name) and a factory that
// builds the window filled with sample content.
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QLabel;
class TCommandListmanager;
class TCustomCommand;
class TCustomCommandEditor;
class TKEL_D3D_Renderer;
class TKEL_Object_Drawer;
struct TLumaGRID_ObjectGeometryStatus;
struct TLumaGRID_ObjectDrawStatus;

struct TScreenshotWindow {
  const char* Name;
  std::unique_ptr<QWidget> (*Factory)();
};

// Every window, in the order they are rendered (ScreenshotList.cpp).
std::span<const TScreenshotWindow> ScreenshotWindows();

// Screenshot_BaseWindows.cpp
std::unique_ptr<QWidget> MakeSampleToolWindow();
std::unique_ptr<QWidget> MakeSampleToolsContainer();
// A floating tool window dragged over the Tools pages: the dock frame where it will go.
std::unique_ptr<QWidget> MakeSampleToolsDockDrag();
std::unique_ptr<QWidget> MakeSampleDialog();

// Screenshot_LogAndProgress.cpp
std::unique_ptr<QWidget> MakeSampleLogWindow();
std::unique_ptr<QWidget> MakeSampleSplash();
std::unique_ptr<QWidget> MakeSampleProgressWindow();
std::unique_ptr<QWidget> MakeSampleMessageBox();

// Screenshot_Bars.cpp
std::unique_ptr<QWidget> MakeSampleScrollZoomBars();
std::unique_ptr<QWidget> MakeSampleScrollZoomViewer();

// Screenshot_Timeline.cpp
std::unique_ptr<QWidget> MakeSampleTimeline();

// Screenshot_TimelineEditing.cpp
std::unique_ptr<QWidget> MakeSampleTimelineRubberBand();
std::unique_ptr<QWidget> MakeSampleTimelineMacroPreview();

// Screenshot_MainWindow.cpp
std::unique_ptr<QWidget> MakeSampleMainWindow();
// The same with the grid snapping and the fine-step fields shown.
std::unique_ptr<QWidget> MakeSampleMainWindowWithGrid();
// The demo show, with a track of every type.
std::unique_ptr<QWidget> MakeSampleMainWindowDemoShow();
// The work area after the standard window arrangement.
std::unique_ptr<QWidget> MakeSampleStandardArrangement();

// Screenshot_Control.cpp
std::unique_ptr<QWidget> MakeSampleControlTrack();
std::unique_ptr<QWidget> MakeSampleControlCommander();

// Screenshot_TCPIP.cpp
std::unique_ptr<QWidget> MakeSampleTCPIPServer();
std::unique_ptr<QWidget> MakeSampleTCPIPClient();

// Screenshot_LANAdapter.cpp
std::unique_ptr<QWidget> MakeSampleLANAdapterWindow();
std::unique_ptr<QWidget> MakeSampleLANAdapterInputEditor();
std::unique_ptr<QWidget> MakeSampleRemoteControlLPT();
// The MOX-NET Server window with two connected clients.
std::unique_ptr<QWidget> MakeSampleMOXNETServer();
// The MOX-NET Client window connected to a server.
std::unique_ptr<QWidget> MakeSampleMOXNETClient();

// Screenshot_Heads.cpp
// One frame drawn and presented by this thread (the loop is stopped); the target read back.
void PresentOneRendererFrame(TKEL_D3D_Renderer& renderer, std::vector<uint8_t>& rgba, int32_t& w, int32_t& h);
// The frame read back as the label's picture (its size), or the failure text when there is
// none (null: the label stays as it is).
void ShowReadBack(QLabel& label, const std::vector<uint8_t>& rgba, int32_t w, int32_t h, const char* failure);
std::unique_ptr<QWidget> MakeSampleHeadsReadback();
std::unique_ptr<QWidget> MakeSampleHeadWindow();
std::unique_ptr<QWidget> MakeSampleDMXTracks();
std::unique_ptr<QWidget> MakeSampleTimelineDropPreview();

// Screenshot_Image.cpp
// The object of address 0 drawn with that geometry and status, active, its world matrix made.
std::unique_ptr<TKEL_Object_Drawer> MakeShotDrawer(TKEL_D3D_Renderer& renderer, TLumaGRID_ObjectGeometryStatus& geometry,
                                                   TLumaGRID_ObjectDrawStatus& status);
// A picture object in 4 x 3 tiles, turned, lit by a spot light in a linear fog, loaded and
// drawn by the renderer's frame, read back.
std::unique_ptr<QWidget> MakeSampleImageObject();
// The same in the edit highlight: its wireframe, its axes and the line to its light.
std::unique_ptr<QWidget> MakeSampleImageHighlight();
// The same with its depth moved by a modifier picture of rings.
std::unique_ptr<QWidget> MakeSampleImageModifier();
// A text object of two lines under the same light: drawn from the glyph texture, and as
// extruded 3D characters.
std::unique_ptr<QWidget> MakeSampleImageGlyphText();
std::unique_ptr<QWidget> MakeSampleImageMeshText();
// The picture through an effect of three passes: the picture, it in grey, then half the
// grey one beside half of the first pass's result.
std::unique_ptr<QWidget> MakeSampleImagePassChain();

// Screenshot_Video.cpp
// The demo clip playing on a turned picture object, drawn at show time 2 s and at 7.48 s.
std::unique_ptr<QWidget> MakeSampleVideoObjectAt2s();
std::unique_ptr<QWidget> MakeSampleVideoObjectAt7s();

// Screenshot_Output.cpp
// The output window with the screen disabled and its menu popped up.
std::unique_ptr<QWidget> MakeSampleOutputWindowMenu();
std::unique_ptr<QWidget> MakeSampleOutputWindowDemoShow();
std::unique_ptr<QWidget> MakeSampleOutputWindowSoftEdges();

// Screenshot_LumaGRIDEditors.cpp: the editor of the command that place puts into the demo
// show's store, opened (before runs on the editor object first; with renderer, the show has
// a 3D output whose renderer is ready).
std::unique_ptr<QWidget> OpenDemoShowCommandEditor(const std::function<TCustomCommand*(TCommandListmanager&)>& place,
                                                   const std::function<void(TCustomCommandEditor&)>& before = {},
                                                   bool renderer = false);

// Screenshot_CurveEditor.cpp: the curve editor with a marked area and the locator, the
// curve chooser, the import dialog, and the five Z-LNK command editors.
std::unique_ptr<QWidget> MakeSampleCurveEditor();
std::unique_ptr<QWidget> MakeSampleMediaPlayer();
std::unique_ptr<QWidget> MakeSampleCurveChooser();
std::unique_ptr<QWidget> MakeSampleCurveImport();
std::unique_ptr<QWidget> MakeSampleZLNKCommandEditor(int kind);  // fade, flash, transport, RS-232, IR

// Screenshot_ZLNK.cpp
std::unique_ptr<QWidget> MakeSampleZLNKTrack();
std::unique_ptr<QWidget> MakeSampleZLNKScannedHeader();
// The device settings dialog on a page (0 settings, 1 info, 2 download, 3 infrared).
std::unique_ptr<QWidget> MakeSampleZLNKDeviceSettings(int page);

// Screenshot_Audio.cpp
std::unique_ptr<QWidget> MakeSampleLevelMeters();
std::unique_ptr<QWidget> MakeSampleSelectWaveplayer();
std::unique_ptr<QWidget> MakeSampleFadeSettings();
std::unique_ptr<QWidget> MakeSampleNormalizeSettings();
std::unique_ptr<QWidget> MakeSampleWaveTrack();
std::unique_ptr<QWidget> MakeSampleWaveVolumeEditor();
std::unique_ptr<QWidget> MakeSampleWaveReferenceEditor();

// Screenshot_Export.cpp
std::unique_ptr<QWidget> MakeSampleExportDialog();
std::unique_ptr<QWidget> MakeSampleExportDialogRunning();
std::unique_ptr<QWidget> MakeSampleExportVideoChooser();
std::unique_ptr<QWidget> MakeSampleExportAudioChooser();

// Screenshot_WaveEditor.cpp
std::unique_ptr<QWidget> MakeSampleWaveEditor();
std::unique_ptr<QWidget> MakeSampleNewWaveFile();
// page: 0 the active file, 1 buffers, 2 devices, 3 editor.
std::unique_ptr<QWidget> MakeSampleWaveEditorSettings(int page);
std::unique_ptr<QWidget> MakeSampleWaveOutDevices();
std::unique_ptr<QWidget> MakeSampleWaveInDevices();

// Screenshot_Explorer.cpp
std::unique_ptr<QWidget> MakeSampleExplorer();
std::unique_ptr<QWidget> MakeSampleExplorerReport();
std::unique_ptr<QWidget> MakeSampleExplorerFavorites();

// Screenshot_LumaGRIDEditors.cpp
std::unique_ptr<QWidget> MakeSampleFadeValuesEditor();
std::unique_ptr<QWidget> MakeSampleSetParametersConnections();
std::unique_ptr<QWidget> MakeSampleSetParametersImageTexture();
std::unique_ptr<QWidget> MakeSampleFadeParametersMaterial();
std::unique_ptr<QWidget> MakeSampleShaderFadeAllColors();
std::unique_ptr<QWidget> MakeSampleFogSetModeEditor();
std::unique_ptr<QWidget> MakeSampleLightSetModeEditor();
std::unique_ptr<QWidget> MakeSampleModifierLoadObjectEditor();
std::unique_ptr<QWidget> MakeSampleLoadObjectImageTexture();
std::unique_ptr<QWidget> MakeSampleLoadObjectMaskTexture1();
std::unique_ptr<QWidget> MakeSampleLoadObjectBasics();
std::unique_ptr<QWidget> MakeSampleLoadObjectLayout();
std::unique_ptr<QWidget> MakeSampleLoadObjectShader();
std::unique_ptr<QWidget> MakeSampleLoadObjectShaderBroken();
std::unique_ptr<QWidget> MakeSampleLoadObjectTechniqueVariables();
std::unique_ptr<QWidget> MakeSampleLoadObjectShaderAssignment();
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaPlayback();
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaStreams();
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaCodecs();
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaEngine();
std::unique_ptr<QWidget> MakeSampleDSFilterConfigurator();
// Screenshot_WarpEditors.cpp
std::unique_ptr<QWidget> MakeSampleWarpEditor();
std::unique_ptr<QWidget> MakeSampleSoftedgeMaskEditor();

// Screenshot_OutputSettings.cpp
std::unique_ptr<QWidget> MakeSamplePresetSettingsFrame();
std::unique_ptr<QWidget> MakeSampleHeadListFrame();
std::unique_ptr<QWidget> MakeSampleServerPresetEditor();
std::unique_ptr<QWidget> MakeSampleReservedResourcesFrame();
std::unique_ptr<QWidget> MakeSampleReservedResourceItemEditor();
std::unique_ptr<QWidget> MakeSampleReservedResourcesAssistant();

// Screenshot_Popups.cpp
std::unique_ptr<QWidget> MakeSampleTrackPopups();

// Screenshot_GlobalSettings.cpp: the dialog on a page, a "Screen" sub-page and, by control
// name, a page of another page control (each may be null).
std::unique_ptr<QWidget> MakeSampleGlobalSettings(const char* page, const char* subPage, const char* innerPage);
std::unique_ptr<QWidget> MakeSampleGlobalSettingsSerialPorts();
std::unique_ptr<QWidget> MakeSampleMaskEditorFromPresets();
// Screenshot_ProjectSettings.cpp
std::unique_ptr<QWidget> MakeSampleProjectSettings(int page);
std::unique_ptr<QWidget> MakeSampleTracksConfigurator();
std::unique_ptr<QWidget> MakeSampleToolbarConfigurator();
std::unique_ptr<QWidget> MakeSampleCopyProject();
