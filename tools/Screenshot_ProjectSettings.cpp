// The project settings dialog on each of its seven pages, the track and toolbar
// configurators, and the copy-project dialog.
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <fstream>

#include "UiScreenshots.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/forms/Control_SpurControl.h"
#include "devices/forms/DMX_SpurControl.h"
#include "devices/forms/ZLNK_SpurControl.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "editor/Export_CopyProject.h"
#include "editor/Form_MehrspurEditor.h"
#include "editor/MehrSpur_Component.h"
#include "editor/ProjektSettings_DLG.h"
#include "editor/ToolBar_Configurator_DLG.h"
#include "editor/Tracks_Configurator_DLG.h"
#include "foundation/Globale_Definitionen.h"

namespace {

// One static object serves every dialog made here, so the address they receive stays valid until
// the program ends. Each call fetches from the engine again, and the fallbacks below fill in just
// an empty mixer list or a zero length.
TProjektSettingsClass& SampleSettings() {
  static TProjektSettingsClass settings;
  settings.FetchFromEngine();
  if (settings.WaveMixerSettings.empty())
    settings.WaveMixerSettings = {{"SampleRate", "44100"}, {"BlockNumber", "4"}, {"BlockSizeMS", "100"}};
  // 600000 ms times 10000 units per millisecond is 6000000000, ten minutes. That does not fit into
  // 32 bits, so the LL suffix is needed.
  if (settings.Length == 0) settings.Length = 600000 * 10000LL;
  return settings;
}

// The page index counts from 0, so the seven pages are 0 to 6. The values are loaded before the
// page is chosen.
std::unique_ptr<QWidget> ProjectSettingsOn(int page) {
  auto form = std::make_unique<TForm_ProjektSettingsDialog>(&SampleSettings());
  form->LoadValues(false);
  form->PageControl_ProjectSettings->setCurrentIndex(page);
  return form;
}

}  // namespace

std::unique_ptr<QWidget> MakeSampleProjectSettings(int page) { return ProjectSettingsOn(page); }

// With the program's seven track types.
std::unique_ptr<QWidget> MakeSampleTracksConfigurator() {
  // Six units are initialised for seven track classes, because the LumaGRID unit supplies both a
  // global and an object track.
  for (void (*init)() : {&InitUnit_MehrSpur_Component, &InitUnit_Wave_SpurControl, &InitUnit_ZLNK_SpurControl,
                         &InitUnit_DMX_SpurControl, &InitUnit_Control_SpurControl, &InitUnit_LumaGRID_SpurControl})
    init();
  // The cast gives the first entry the pointer type of the others; a braced list in a loop needs
  // one common type.
  for (const TTrackClassDescriptor* track :
       {static_cast<const TTrackClassDescriptor*>(&TCustomSpurControl::ClassDescriptor()), &WaveSpurControlClass(), &ZLNKSpurControlClass(), &DMXSpurControlClass(),
        &ControlSpurControlClass(), &LumaGRIDGlobalSpurControlClass(), &LumaGRIDObjectSpurControlClass()})
    RegisterTrackClass(track);
  auto form = std::make_unique<TForm_ConfigurateTracks>(nullptr, nullptr);
  // The form is built while the classes are registered, and the registry is emptied again so that
  // it does not carry over into later screenshots. The check boxes used below already exist by
  // then.
  UnregisterTrackClasses();
  // The returned unique_ptr owns the form. If closing it also deleted it, it would be freed twice.
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  form->Switch_Tracktype(form->CheckBoxes[0], false);
  return form;
}

std::unique_ptr<QWidget> MakeSampleToolbarConfigurator() {
  std::unique_ptr<QWidget> main = MakeSampleMainWindow();
  auto form = std::make_unique<TForm_ToolbarConfigurator>(nullptr, qobject_cast<TFormMehrspurEditor*>(main.get()));
  form->setAttribute(Qt::WA_DeleteOnClose, false);
  return form;
}

// A show with its project file in the demo's place.
std::unique_ptr<QWidget> MakeSampleCopyProject() {
  // Static, so the folder outlasts this call and the project file still exists while the returned
  // dialog is in use.
  static QTemporaryDir folder;
  const std::filesystem::path show =
      std::filesystem::path(folder.path().toStdString()) / "Screenshot show" / "Night show.MOX_Project_ORVEL";
  // An ofstream does not create missing folders, so the show's folder comes first. The temporary
  // stream closes at the end of its statement, so the file is complete before the dialog is built.
  std::filesystem::create_directories(show.parent_path());
  std::ofstream(show) << "[GlobalMediaManager]\n";
  auto form = std::make_unique<TForm_Export_CopyProject>(show.string(), nullptr);
  return form;
}
