/*
 * Starts and ends the program's units from one table of function pairs, and builds the output
 * managers for the engine. InitProgramUnits runs the table forwards and counts each unit whose
 * init has returned; FinalizeProgramUnits counts back down, so a unit can rely on those above it
 * at both ends. Two of the units are written here: one fills the command and track class tables,
 * the other connects the missing-file window. CreateEngineOutputManagers links the managers by
 * plain pointers before it moves them into its result, and it reads TempPath, which has to be set
 * by then.
 */
#include "app/ProgramUnits.h"

#include <cstddef>

#include "audio/DirectSound_Manager.h"
#include "audio/GlobalWaveDatei_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveRecorder.h"
#include "audio/Waveplayer.h"
#include "audio/Wave_Command.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "devices/forms/FlashCommandCurveSelector_DLG.h"
#include "project/forms/MD1_CurveImport_DLG.h"
#include "devices/forms/ZLNKFlashCommandEditor_DLG.h"
#include "devices/forms/ZLNKIRCommandEditor_DLG.h"
#include "devices/forms/ZLNKLampCommandEditor_DLG.h"
#include "devices/forms/ZLNKRS232CommandEditor_DLG.h"
#include "devices/forms/ZLNKTransportCommandEditor_DLG.h"
#include "audio/forms/FadeSettings_DLG.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/WaveTreiber_DLG.h"
#include "audio/forms/WaveReferenceEditor_DLG.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/forms/Control_SpurControl.h"
#include "control/adapters/KEL_LAN_Adapter_Manager.h"
#include "control/forms/Form_MOX_LAN_Adapter_Manager.h"
#include "control/remote/KEL_RemoteCommands_Manager.h"
#include "output/forms/RenderMultihead_HeadsToShow_Dialog.h"
#include "devices/DMX_Command.h"
#include "devices/DMX_Manager.h"
#include "devices/ZLNK_Command.h"
#include "devices/forms/DMX_SpurControl.h"
#include "devices/ZLnk_Manager.h"
#include "devices/ZLnk_WaveMixerLink.h"
#include "devices/forms/ZLNKDeviceSettings_DLG.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "editor/Form_StretchmodeTools.h"
#include "ui/Form_MediaPlayer.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "export/filters/KEL_DS_WaveDestFilter.h"
#include "export/filters/KEL_DSlumaGRIDStreamingSource.h"
#include "export/forms/TrackbounceToAVI_DLG.h"
#include "editor/MehrSpur_Component.h"
#include "editor/SelectTrackAddress_DLG.h"
#include "editor/SelectTrackName_DLG.h"
#include "editor/SubTracks_SpurControl.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/NewMPSettings_DLG.h"
#include "editor/Export_CopyProject.h"
#include "editor/GlobalSettings_DLG.h"
#include "editor/ProjektSettings_DLG.h"
#include "editor/ToolBar_Configurator_DLG.h"
#include "editor/Tracks_Configurator_DLG.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "output/forms/KEL_D3D_Renderer_ReservedResourcesManager.h"
#include "output/forms/KEL_SoftedgeMask_Editor_Dialog.h"
#include "output/forms/KEL_Warp_Editor_Dialog.h"
#include "output/forms/OutputSettingsFrames_Install.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_Command.h"
#include "presentation/LumaGRID_LoadMigration.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "presentation/forms/LumaGRID_CommandEditors.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Program_Log.h"
#include "project/ClassDescriptors.h"
#include "project/CommandList_Manager.h"
#include "project/Curve.h"
#include "project/Custom_Device.h"
#include "project/GlobalMehrspurProjektDatei_Manager.h"
#include "ui/CustomCommandEditor_DLG.h"
#include "ui/FileNotFound_DLG.h"
#include "project/SearchPath_Manager.h"
#include "media/KEL_AudioStreamReader.h"
#include "media/KEL_StreamingMEDIA_Units.h"
#include "media/forms/Form_StandardDLG_DSFilterConfigurator.h"
#include "renderer/KEL_Bitmap_Class.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "ui/AboutMeridon2_DLG.h"
#include "ui/KEL_Components.h"
#include "ui/Progress_Dlg.h"

namespace {

// The command classes in the order of the class table (the first class of a type number
// wins), and the track classes a project may hold; the subsystems add theirs here.
void InitUnit_CommandClasses() {
  // Any instance but the first leaves here with nothing registered. The test needs the first unit
  // of kUnits to have run, so this unit can't move above it.
  if (!IsFirstApplicationInstance()) return;
  // A class put in front of these could take over a type number that one of them answers for now,
  // so a new class goes behind those whose numbers must keep their meaning.
  std::vector<const TCommandClassDescriptor*> classes = {&TWaveReferenceCommand::ClassDescriptor(),
                                                         &TWaveVolumeCommand::ClassDescriptor(),
                                                         &TControlCommand::ClassDescriptor()};
  for (const TCommandClassDescriptor* lumaGRID : LumaGRIDCommandClasses()) classes.push_back(lumaGRID);
  for (const TCommandClassDescriptor* zlnk : ZLNKCommandClasses()) classes.push_back(zlnk);
  // Comes last, so a class above wins over it on a shared type number.
  classes.push_back(&TDMXFadeValueCommand::ClassDescriptor());
  RegisterCommandClasses(classes);
  // This list is separate from the command classes: a new kind of track needs its own line here,
  // even if its commands are already registered above.
  RegisterTrackClass(&CustomSpurControlClass());
  RegisterTrackClass(&WaveSpurControlClass());
  RegisterTrackClass(&ControlSpurControlClass());
  RegisterTrackClass(&ZLNKSpurControlClass());
  RegisterTrackClass(&DMXSpurControlClass());
  RegisterTrackClass(&LumaGRIDGlobalSpurControlClass());
  RegisterTrackClass(&LumaGRIDObjectSpurControlClass());
}
// Takes the tables down in the reverse of their filling, tracks before commands. It doesn't repeat
// the instance test, so it also runs where the init registered nothing.
void FinalizeUnit_CommandClasses() {
  UnregisterTrackClasses();
  UnregisterCommandClasses();
}

// The missing-file question is asked in its window.
TFileNotFoundDialogWindow gFileNotFoundWindow;
void InitUnit_FileNotFoundWindow() {
  // FileNotFoundDLG may be null; then only the search path edit is connected, a step that is given
  // nothing but the window.
  if (FileNotFoundDLG) FileNotFoundDLG->SetDialog(&gFileNotFoundWindow);
  ConnectSearchPathEdit(gFileNotFoundWindow);
}
// The window is a static object that lives on until the process ends, so the pointer to it is
// taken back here, in the unit's turn, and not left to the order of static destruction.
void FinalizeUnit_FileNotFoundWindow() {
  if (FileNotFoundDLG) FileNotFoundDLG->SetDialog(nullptr);
}

}  // namespace

// The window sits in the unnamed namespace, out of reach for other source files, so this is their
// way to it. The reference holds for the whole run, but the window is connected to the
// missing-file question only between its unit's init and finalize.
TFileNotFoundDialogWindow& ProgramFileNotFoundWindow() { return gFileNotFoundWindow; }

namespace {

// One row of the table. Both pointers are called without a null test, so a unit with nothing to do
// at one end still needs an empty function there.
struct TProgramUnit {
  void (*init)();
  void (*finalize)();
};

// The first unit announces first, so the instance test, the folders and the settings
// exist before any other unit creates its objects.
const TProgramUnit kUnits[] = {
    {InitUnit_Globale_Definitionen, FinalizeUnit_Globale_Definitionen},
    {InitUnit_GlobalRegistry_Manager, FinalizeUnit_GlobalRegistry_Manager},
    {InitUnit_Global_SyncThreadAccessManager, FinalizeUnit_Global_SyncThreadAccessManager},
    {InitUnit_AboutMeridon2_DLG, FinalizeUnit_AboutMeridon2_DLG},
    {InitUnit_KEL_Components, FinalizeUnit_KEL_Components},
    {InitUnit_Progress_Dlg, FinalizeUnit_Progress_Dlg},
    {InitUnit_CustomCommandEditor_DLG, FinalizeUnit_CustomCommandEditor_DLG},
    {InitUnit_Custom_Device, FinalizeUnit_Custom_Device},
    {InitUnit_KEL_D3D_Renderer, FinalizeUnit_KEL_D3D_Renderer},
    {InitUnit_MOX_Bitmap_Class, FinalizeUnit_MOX_Bitmap_Class},
    {InitUnit_Form_StandardDLG_DSFilterConfigurator, FinalizeUnit_Form_StandardDLG_DSFilterConfigurator},
    {InitUnit_KEL_StreamingMEDIA_BaseClasses, FinalizeUnit_KEL_StreamingMEDIA_BaseClasses},
    {InitUnit_KEL_VideoRenderFilter, FinalizeUnit_KEL_VideoRenderFilter},
    {InitUnit_KEL_URLStreamingSource, FinalizeUnit_KEL_URLStreamingSource},
    {InitUnit_CommandList_Manager, FinalizeUnit_CommandList_Manager},
    {InitUnit_GlobalMehrspurProjektDatei_Manager, FinalizeUnit_GlobalMehrspurProjektDatei_Manager},
    {InitUnit_GlobalWaveDatei_Manager, FinalizeUnit_GlobalWaveDatei_Manager},
    {InitUnit_Waveplayer, FinalizeUnit_Waveplayer},
    {InitUnit_WaveRecorder, FinalizeUnit_WaveRecorder},
    {InitUnit_CommandClasses, FinalizeUnit_CommandClasses},
    {InitUnit_GlobalImageDatei_Manager, FinalizeUnit_GlobalImageDatei_Manager},
    {InitUnit_LumaGRID_LoadMigration, FinalizeUnit_LumaGRID_LoadMigration},
    {InitUnit_MehrSpur_Component, FinalizeUnit_MehrSpur_Component},
    {InitUnit_Control_SpurControl, FinalizeUnit_Control_SpurControl},
    {InitUnit_SubTracks_SpurControl, FinalizeUnit_SubTracks_SpurControl},
    {InitUnit_DMX_SpurControl, FinalizeUnit_DMX_SpurControl},
    {InitUnit_LumaGRID_SpurControl, FinalizeUnit_LumaGRID_SpurControl},
    {InitUnit_CustomSubtrackCommandEditor_DLG, FinalizeUnit_CustomSubtrackCommandEditor_DLG},
    {InitUnit_CustomSubTrackFadeValuesCommandEditor_DLG, FinalizeUnit_CustomSubTrackFadeValuesCommandEditor_DLG},
    {InitUnit_LumaGRIDSceneFadeParametersEditor_DLG, FinalizeUnit_LumaGRIDSceneFadeParametersEditor_DLG},
    {InitUnit_LumaGRIDObjectSetParametersEditor_DLG, FinalizeUnit_LumaGRIDObjectSetParametersEditor_DLG},
    {InitUnit_LumaGRIDObjectFadeParametersEditor_DLG, FinalizeUnit_LumaGRIDObjectFadeParametersEditor_DLG},
    {InitUnit_LumaGRIDShaderFadeAllParametersEditor_DLG, FinalizeUnit_LumaGRIDShaderFadeAllParametersEditor_DLG},
    {InitUnit_LumaGRIDFogSetModeEditor_DLG, FinalizeUnit_LumaGRIDFogSetModeEditor_DLG},
    {InitUnit_LumaGRIDLightSetModeEditor_DLG, FinalizeUnit_LumaGRIDLightSetModeEditor_DLG},
    {InitUnit_LumaGRIDModifierLoadObjectEditor_DLG, FinalizeUnit_LumaGRIDModifierLoadObjectEditor_DLG},
    {InitUnit_LumaGRIDObjectLoadObjectEditor_DLG, FinalizeUnit_LumaGRIDObjectLoadObjectEditor_DLG},
    {InitUnit_ZLNK_SpurControl, FinalizeUnit_ZLNK_SpurControl},
    {InitUnit_ZLNKDeviceSettings_DLG, FinalizeUnit_ZLNKDeviceSettings_DLG},
    {InitUnit_FlashCommandCurveSelector_DLG, FinalizeUnit_FlashCommandCurveSelector_DLG},
    {InitUnit_ZLNKLampCommandEditor_DLG, FinalizeUnit_ZLNKLampCommandEditor_DLG},
    {InitUnit_ZLNKFlashCommandEditor_DLG, FinalizeUnit_ZLNKFlashCommandEditor_DLG},
    {InitUnit_ZLNKTransportCommandEditor_DLG, FinalizeUnit_ZLNKTransportCommandEditor_DLG},
    {InitUnit_ZLNKRS232CommandEditor_DLG, FinalizeUnit_ZLNKRS232CommandEditor_DLG},
    {InitUnit_ZLNKIRCommandEditor_DLG, FinalizeUnit_ZLNKIRCommandEditor_DLG},
    {InitUnit_Wave_SpurControl, FinalizeUnit_Wave_SpurControl},
    {InitUnit_SelectWaveplayer_DLG, FinalizeUnit_SelectWaveplayer_DLG},
    {InitUnit_WaveOutTreiber_DLG, FinalizeUnit_WaveOutTreiber_DLG},
    {InitUnit_WaveInTreiber_DLG, FinalizeUnit_WaveInTreiber_DLG},
    {InitUnit_FadeSettings_DLG, FinalizeUnit_FadeSettings_DLG},
    {InitUnit_WaveVolumeEditor_DLG, FinalizeUnit_WaveVolumeEditor_DLG},
    {InitUnit_WaveReferenceEditor_DLG, FinalizeUnit_WaveReferenceEditor_DLG},
    {InitUnit_ControlCommandEditor_DLG, FinalizeUnit_ControlCommandEditor_DLG},
    {InitUnit_KEL_RemoteCommands_Manager, FinalizeUnit_KEL_RemoteCommands_Manager},
    {InitUnit_KEL_LAN_Adapter_Manager, FinalizeUnit_KEL_LAN_Adapter_Manager},
    {InitUnit_LAN_Adapter_InputEditor_Dialog, FinalizeUnit_LAN_Adapter_InputEditor_Dialog},
    {InitUnit_Form_StretchmodeTools, FinalizeUnit_Form_StretchmodeTools},
    {InitUnit_RenderMultihead_HeadsToShow_Dialog, FinalizeUnit_RenderMultihead_HeadsToShow_Dialog},
    {InitUnit_SelectTrackName_DLG, FinalizeUnit_SelectTrackName_DLG},
    {InitUnit_SelectTrackAddress_DLG, FinalizeUnit_SelectTrackAddress_DLG},
    {InitUnit_Curve, FinalizeUnit_Curve},
    {InitUnit_MD1_CurveImport_DLG, FinalizeUnit_MD1_CurveImport_DLG},
    {InitUnit_SearchPath_Manager, FinalizeUnit_SearchPath_Manager},
    {InitUnit_FileNotFoundWindow, FinalizeUnit_FileNotFoundWindow},
    {InitUnit_NewMPSettings_DLG, FinalizeUnit_NewMPSettings_DLG},
    {InitUnit_GlobalSettings_DLG, FinalizeUnit_GlobalSettings_DLG},
    {InitUnit_Tracks_Configurator_DLG, FinalizeUnit_Tracks_Configurator_DLG},
    {InitUnit_ToolBar_Configurator_DLG, FinalizeUnit_ToolBar_Configurator_DLG},
    {InitUnit_Export_CopyProject, FinalizeUnit_Export_CopyProject},
    {InitUnit_ProjektSettings_DLG, FinalizeUnit_ProjektSettings_DLG},
    {InitUnit_CachedFileInfosWithThumbs_Manager, FinalizeUnit_CachedFileInfosWithThumbs_Manager},
    {InitUnit_KEL_Warp_Editor_Dialog, FinalizeUnit_KEL_Warp_Editor_Dialog},
    {InitUnit_KEL_SoftedgeMask_Editor_Dialog, FinalizeUnit_KEL_SoftedgeMask_Editor_Dialog},
    {InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog,
     FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_NewProjectSettingsDialog},
    {InitUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor,
     FinalizeUnit_MOX_D3D_Renderer_ReservedResourcesManager_ItemEditor},
    // The frames the settings dialogs and the server window host.
    {InstallOutputSettingsFrames, UninstallOutputSettingsFrames},
    {InitUnit_KEL_DSlumaGRIDStreamingSource, FinalizeUnit_KEL_DSlumaGRIDStreamingSource},
    {InitUnit_KEL_DS_WaveDestFilter, FinalizeUnit_KEL_DS_WaveDestFilter},
    {InitUnit_TrackbounceToAVI_DLG, FinalizeUnit_TrackbounceToAVI_DLG},
    {InitUnit_Form_MehrspurEditor, FinalizeUnit_Form_MehrspurEditor},
    {InitUnit_Form_MediaPlayer, FinalizeUnit_Form_MediaPlayer},
    {InitUnit_AudioStreamReaderManager, FinalizeUnit_AudioStreamReaderManager},
};

// Number of units whose init has returned, which is also the index of the next one to start. The
// rows below it still need their finalize.
size_t gStarted = 0;

}  // namespace

// Runs once before each FinalizeProgramUnits: the loop starts at the first row whatever gStarted
// holds, so a second run would count past the end of the table.
void InitProgramUnits() {
  for (const TProgramUnit& unit : kUnits) {
    unit.init();
    // Counted after init and not before: if the third unit's init throws, gStarted stays at 2, and
    // FinalizeProgramUnits ends rows 1 and 0 without touching the half-started one.
    ++gStarted;
  }
}

// The count drops before the call, so with gStarted at 3 the rows run 2, 1, 0, and no unit is
// ended twice even if a finalize throws and this is called again. With nothing started it does
// nothing.
void FinalizeProgramUnits() {
  while (gStarted > 0) kUnits[--gStarted].finalize();
}

// Makes each manager in a local, links it to those it needs and then moves it into the result.
// Moving a unique_ptr leaves the object at its address, so the plain pointers exchanged here stay
// valid; what they rely on is the order in which the engine later frees the managers.
TEngineOutputManagers CreateEngineOutputManagers() {
  TEngineOutputManagers managers;
  // The sound cards, then the null output and the WAV file output (into the temporary
  // folder); a machine without a sound card plays on the null output, device 0.
  platform::TSoundDeviceOptions sound_options;
  // Both paths go in before the manager is made: its constructor lists the devices from these
  // options, and nothing here passes them again.
  sound_options.WavFile = TempPath / "WAV_file_output.wav";
  // The wave editor's "WAV file input" records this file's frames, where it exists.
  sound_options.WavInputFile = TempPath / "WAV_file_input.wav";
  auto sound = std::make_unique<TDirectSoundManager>(sound_options);
  // Reading a description opens no device, so one named in this log may still fail to open later;
  // OpenDevices reports that in a line of its own.
  for (int32_t d = 0; d < sound->DeviceCount(); ++d) {
    TDirectSoundDeviceDescr descr;
    sound->GetDeviceDescr(d, descr);
    WriteLogLine("Sound device " + std::to_string(d) + ": " + descr.Description, true, "DirectSound_Manager");
  }
  // The mixer gets a plain pointer to the sound manager, and a TDirectSoundStreamPlayer calls its
  // manager once more in its destructor to unregister. The sound manager must therefore outlive
  // the players.
  auto mixer = std::make_unique<TWaveMixer>(sound.get());
  // Logged player by player, since each has its own device setting. The cast passes over an empty
  // slot and a player of another class.
  for (int32_t p = 0; p < WaveMixerPlayerCount; ++p)
    if (auto* player = dynamic_cast<TDirectSoundStreamPlayer*>(mixer->GetWavePlayer(p)))
      WriteLogLine(player->Name() + ": " + player->StatusText(), true, "DirectSound_Manager");
  auto zlnk = std::make_unique<TZLnkManager>();
  // The engine frees the bus before the mixer, so the bus keeps the link.
  ConnectZLnkToWaveMixer(*zlnk, *mixer);
  // These moves empty the locals. The log lines and the link between bus and mixer use them, and
  // so have to stay above.
  managers.WaveMixer = std::move(mixer);
  managers.DirectSound = std::move(sound);
  managers.ZLnk = std::move(zlnk);
  auto control = std::make_unique<TControlManager>();
  managers.DMX = std::make_unique<TDMXManager>();
  // The 3D output with its renderer and devices; the control track's cues freeze its
  // picture. The engine frees the 3D output before the control runtime, which lets the
  // freeze go first.
  auto luma = std::make_unique<TLumaGRIDManager>();
  // The control runtime now holds the address of an object the 3D output hands out, so this
  // pointer has to be cleared before the 3D output is gone.
  control->SetFreezeScreen(&luma->FreezeScreenOutput());
  // The lambda takes the bare pointer and not the local control, which the next move empties; the
  // object itself stays where it is. The control runtime must still exist when this runs.
  luma->OnBeforeDestroy = [c = control.get()] { c->SetFreezeScreen(nullptr); };
  managers.Control = std::move(control);
  managers.LumaGRID = std::move(luma);
  return managers;
}
