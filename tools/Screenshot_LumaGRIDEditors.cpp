// The 3D command editors on commands of the demo show's project: the fade-values editor
// with three values, the set-parameters editor's "Connections" and "Image-texture" pages,
// the fade-parameters editor's "Material" page, the shader fade-all editor's "Colors" with
// the descriptions of its object's effect, the fog, light and modifier editors, and the
// load-object editor's "Image-texture", "Mask-texture 1", "Basics" and "Layout" pages, its
// "Shader" pages on a renderer of its own (Mesa) and its streaming-media pages on the demo
// clip, and the filter configurator dialog.
#include <QCheckBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>

#include "DemoTimeline.h"
#include "UiScreenshots.h"
#include "foundation/Global_StartupManager.h"
#include "media/forms/Form_StandardDLG_DSFilterConfigurator.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "presentation/forms/LumaGRID_CommandEditors.h"
#include "presentation/forms/LumaGRID_SpurControl.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpur_Projekt.h"
#include "project/SearchPath_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"

namespace {

// Puts prepared commands into a demo show and returns their editor dialogs as widgets, opened on a
// chosen page. Nearly everything runs through OpenDemoShowCommandEditor: it opens the show, has
// one callback place and fill a command, lets a second preset the editor, then opens the dialog
// and hands the show over to it. Pages are chosen in two ways, either by a remembered index set
// before the command is edited, or on the finished dialog. The filter configurator at the end
// needs neither show nor command.
constexpr int64_t kEditorSecond = TGlobalMediaManager::UnitsPerSecond;

// The static flag makes every call after the first return at once, so the Init functions run once
// per process however many dialogs are made. It has to run before the first editor lookup.
void StartEditorUnits() {
  static bool started = false;
  if (started) return;
  started = true;
  StartupManager_InitUnit("ui_screenshots_editors");
  for (const TLumaGRIDCommandEditorUnit& unit : LumaGRIDCommandEditorUnits) unit.Init();
}

// The demo show stays with the dialog: freed after it.
class TShowHolder : public QObject {
 public:
  explicit TShowHolder(QObject* parent) : QObject(parent) {}
  // Declared before Show because members are destroyed in reverse order: the show, which was
  // opened on this sheet, goes while the sheet still exists.
  QWidget Sheet;
  std::unique_ptr<TDemoShow> Show;
};

// Start and duration are in media units, so callers multiply seconds by kEditorSecond. Call it
// only while the store is held for access, as it is around the place callback.
template <class T>
T* Place(TCommandListmanager& store, int32_t address, int64_t start, int64_t duration) {
  T* command = NewCommand<T>(&store);
  command->SetAddress(address);
  command->SetStartTime(start);
  command->SetDuration(duration);
  command->GetCommandList();
  return command;
}

// The output a renderer of the dialogs draws for: a fixed small window.
struct TEditorOutput : IRendererOutputWindow {
  // A stand-alone number, with no real window behind it; the other answers are constants too, so
  // the renderer sees a visible 64 x 48 output.
  uint64_t WindowHandle() override { return 1; }
  int32_t ClientWidth() override { return 64; }
  int32_t ClientHeight() override { return 48; }
  int32_t MonitorIndex() override { return 0; }
  bool IsVisible() override { return true; }
  bool IsMinimized() override { return false; }
  void MakeVisible() override {}
};

}  // namespace

// The editor of the command that place puts into the demo show's store, opened; with
// renderer, the show's engine has a 3D output whose renderer is ready (EGL surfaceless).
std::unique_ptr<QWidget> OpenDemoShowCommandEditor(const std::function<TCustomCommand*(TCommandListmanager&)>& place,
                                                   const std::function<void(TCustomCommandEditor&)>& before,
                                                   bool renderer) {
  StartEditorUnits();
  auto holder = std::make_unique<TShowHolder>(nullptr);
  if (renderer) {
    // Static, because the renderer is given a pointer to it and lives on inside the returned
    // dialog. The temporary folder is static for a like reason: its destructor deletes it, and the
    // global search path manager was given its path.
    static TEditorOutput output;
    static QTemporaryDir settings;
    if (!SearchPathManager) SearchPathManager = std::make_unique<TSearchPathManager>(settings.path().toStdString());
    // The callback adds the 3D manager while the engine's outputs are being put together; the
    // branch without a renderer adds none.
    holder->Show = OpenDemoShow(&holder->Sheet, [](TEngineOutputManagers& managers) {
      managers.LumaGRID = std::make_unique<TLumaGRIDManager>(TLumaGRIDManagerEnvironment{});
    });
    // Without a manager the renderer is left alone and the dialog still opens. The output is set
    // first, so that it is there when the renderer initializes.
    if (TLumaGRIDManager* manager = EngineLumaGRIDManager()) {
      manager->Renderer().SetOutputControl(&output);
      manager->Renderer().Renderer_Initialize();
    }
  } else {
    holder->Show = OpenDemoShow(&holder->Sheet);
  }
  TCommandListmanager& store = holder->Show->Project().Store();
  TCustomCommand* command = nullptr;
  {
    // The block limits the access: it covers placing the command and rebuilding the indexes, and
    // ends before the editor is opened.
    TCommandStoreAccess access(&store, true);
    command = place(store);
    // Place callbacks may add more than one command, so the indexes are rebuilt once, after all of
    // them are in.
    store.RebuildIndexes(true, true);
  }
  TCustomCommandEditor* editor = FindCommandEditor(command);
  // Comes before EditCommand, so that a page index preset here is already in place when the
  // command is taken up. An empty function is skipped.
  if (before) before(*editor);
  editor->EditCommand(command);
  TForm_CustomCommandEditor* dialog = OpenCommandEditorDialog();
  dialog->CheckBox_AutoUpdate->setChecked(false);
  // Called by hand because setChecked does not emit Qt's clicked signal.
  dialog->CheckBox_AutoUpdateClick();
  // From here Qt owns the holder. A widget deletes its children in the base class destructor, so
  // the show is still alive while the dialog's own destructor runs. Up to this line the unique_ptr
  // would free it if something threw.
  holder.release()->setParent(dialog);
  return std::unique_ptr<QWidget>(dialog);
}

std::unique_ptr<QWidget> MakeSampleFadeValuesEditor() {
  return OpenDemoShowCommandEditor([](TCommandListmanager& store) {
    // Starts at 2 s and lasts 3 s, so the fade ends at 5 s.
    auto* c = Place<TLumaGRIDObjectFadeColorRGBCommand>(store, 4, 2 * kEditorSecond, 3 * kEditorSecond);
    c->SetValue(0, 0.75f);
    c->SetValue(1, 0.5f);
    c->SetValue(2, 0.125f);
    return c;
  });
}

namespace {
TCustomCommand* SampleSetParameters(TCommandListmanager& store) {
  auto* c = Place<TLumaGRIDObjectSetParametersCommand>(store, 12, 2 * kEditorSecond, 0);
  // A reference into the command: the assignments below change the command itself, with no setter
  // to call afterwards.
  TKEL_SetParametersStatus& s = c->Status();
  s.ConnectedToObject = -2;
  s.Rendertarget_RelativeDevice = 3;
  s.UsedMaskCoords[0] = 1;
  s.TexFilterMIN[0] = 2;
  return c;
}
}  // namespace

std::unique_ptr<QWidget> MakeSampleSetParametersConnections() {
  return OpenDemoShowCommandEditor(SampleSetParameters, [](TCustomCommandEditor& e) {
    // The cast is unchecked. It holds because SampleSetParameters places the command class this
    // editor belongs to; change one and the other must follow.
    static_cast<TLumaGRIDObjectSetParametersCommandEditor&>(e).RememberedInnerPage = 0;
  });
}

std::unique_ptr<QWidget> MakeSampleSetParametersImageTexture() {
  return OpenDemoShowCommandEditor(SampleSetParameters, [](TCustomCommandEditor& e) {
    // The same command as for the "Connections" page; only the page index differs.
    static_cast<TLumaGRIDObjectSetParametersCommandEditor&>(e).RememberedInnerPage = 5;
  });
}

std::unique_ptr<QWidget> MakeSampleFadeParametersMaterial() {
  return OpenDemoShowCommandEditor(
      [](TCommandListmanager& store) {
        auto* c = Place<TLumaGRIDObjectFadeParametersCommand>(store, 4, 0, 2 * kEditorSecond);
        // The indexes are sparse: just 1, 8 and 12 are set, the rest stay as the new command has
        // them.
        c->SetValue(1, 0.5f);
        c->SetValue(8, 0.25f);
        c->SetValue(12, 12.5f);
        return c;
      },
      [](TCustomCommandEditor& e) { static_cast<TLumaGRIDObjectFadeParametersCommandEditor&>(e).RememberedInnerPage = 0; });
}

std::unique_ptr<QWidget> MakeSampleShaderFadeAllColors() {
  return OpenDemoShowCommandEditor(
      [](TCommandListmanager& store) {
        // Loads the object whose effect describes the fade's values. It shares address 4 with the
        // fade and runs from 0 to 10 s, so the fade from 4 to 5 s lies inside it. The fade is
        // returned, as that is the command to edit.
        auto* load = Place<TLumaGRIDObjectLoadObjectCommand>(store, 4, 0, 10 * kEditorSecond);
        load->SetShaderRendering(true);
        load->SetShaderFile(
            (std::filesystem::path(ORVEL_DEMO_DIR) / ".." / "tests" / "fixtures" / "effects" / "TestEffect.fx").string());
        load->SetShaderTechniqueToUse("ThreePasses");
        auto* c = Place<TLumaGRIDShaderFadeAllValuesCommand>(store, 4, 4 * kEditorSecond, kEditorSecond);
        // Gives 0.2, 0.4 and 0.6 to values 34 to 36, and 1.0 to value 37.
        for (int i = 34; i < 38; ++i) c->SetValue(i, i == 37 ? 1.0f : 0.2f * float(i - 33));
        return c;
      },
      [](TCustomCommandEditor& e) {
        static_cast<TLumaGRIDShaderFadeAllParametersCommandEditor&>(e).RememberedVariablesPage = 3;
      });
}

std::unique_ptr<QWidget> MakeSampleFogSetModeEditor() {
  return OpenDemoShowCommandEditor([](TCommandListmanager& store) {
    auto* c = Place<TLumaGRIDFogSetParametersCommand>(store, 4, kEditorSecond, 0);
    c->SetFogType(3);
    return c;
  });
}

std::unique_ptr<QWidget> MakeSampleLightSetModeEditor() {
  return OpenDemoShowCommandEditor([](TCommandListmanager& store) {
    auto* c = Place<TLumaGRIDLightSetParametersCommand>(store, 7, kEditorSecond, 0);
    c->SetLightType(1);
    c->SetConnectedToObject(-3);
    return c;
  });
}

std::unique_ptr<QWidget> MakeSampleModifierLoadObjectEditor() {
  return OpenDemoShowCommandEditor([](TCommandListmanager& store) {
    auto* c = Place<TLumaGRIDModifierLoadObjectCommand>(store, 4, 0, 4 * kEditorSecond);
    c->SetModifierTarget(6);
    c->SetAddressing(1, 2);
    return c;
  });
}

namespace {
// A picture object with a mask, its editor on the object-data page given.
std::unique_ptr<QWidget> LoadObjectEditorOn(int32_t page) {
  // The command is the same for every page, so the dialogs differ only by the index, which the
  // second callback captures by value.
  return OpenDemoShowCommandEditor(
      [](TCommandListmanager& store) {
        auto* c = Place<TLumaGRIDObjectLoadObjectCommand>(store, 4, 2 * kEditorSecond, 6 * kEditorSecond);
        c->SetImageFileName(0, "pictures/stage.png");
        c->SetImageFileName(1, "pictures/mask.png");
        c->SetTextureSize(0, 8);
        c->SetMaxImageWidth(1920);
        c->SetMaxImageHeight(1080);
        c->SetLoadOnHeadsString("1,3");
        c->SetSurfaceFontText("Welcome");
        return c;
      },
      [page](TCustomCommandEditor& e) { static_cast<TLumaGRIDObjectLoadObjectCommandEditor&>(e).ObjectDataPageIndex = page; });
}
}  // namespace

std::unique_ptr<QWidget> MakeSampleLoadObjectImageTexture() { return LoadObjectEditorOn(0); }
std::unique_ptr<QWidget> MakeSampleLoadObjectMaskTexture1() { return LoadObjectEditorOn(1); }
// The index is the page's position, not a running number of these functions: 2 is not used here.
std::unique_ptr<QWidget> MakeSampleLoadObjectBasics() { return LoadObjectEditorOn(3); }
std::unique_ptr<QWidget> MakeSampleLoadObjectLayout() { return LoadObjectEditorOn(4); }

namespace {
std::string FixtureEffect(const char* name) {
  // The path is joined, not resolved, so the ".." stays in the string handed to the command.
  return (std::filesystem::path(ORVEL_DEMO_DIR) / ".." / "tests" / "fixtures" / "effects" / name).string();
}

// A picture object with the effect's technique, its editor on the "Shader" page and the
// inner page given.
std::unique_ptr<QWidget> ShaderPageOf(const char* effect, const char* technique, int32_t inner) {
  // The callback captures the bare pointers of effect and technique, which is enough because it
  // runs before this call returns. The empty braces mean there is nothing to preset, and true asks
  // for the renderer.
  auto dialog = OpenDemoShowCommandEditor(
      [effect, technique](TCommandListmanager& store) {
        auto* c = Place<TLumaGRIDObjectLoadObjectCommand>(store, 4, 2 * kEditorSecond, 6 * kEditorSecond);
        c->SetImageFileName(0, "pictures/stage.png");
        c->SetShaderRendering(true);
        c->SetShaderFile(FixtureEffect(effect));
        c->SetShaderTechniqueToUse(technique);
        c->SetShaderAssignment(0, {2, 0, 1});
        c->SetShaderAssignment(1, {31, 1, 4});
        return c;
      },
      {}, true);
  // Pages are switched on the finished dialog here. The outer page is found by its widget and
  // survives a new tab order; the inner one is an index and does not.
  auto* d = static_cast<TForm_LumaGRIDObjectLoadObjectCommandEditor*>(dialog.get());
  d->PageControl_Editor->setCurrentWidget(d->TabSheet_ShaderRendering);
  d->PageControl_ShaderSettings->setCurrentIndex(inner);
  return dialog;
}

// The demo clip's object, its editor on the "streamingMEDIA" page: the source page's inner
// page given, or (-1) the "Engine" page.
std::unique_ptr<QWidget> MediaPageOf(int32_t inner) {
  auto dialog = OpenDemoShowCommandEditor([](TCommandListmanager& store) {
    auto* c = Place<TLumaGRIDObjectLoadObjectCommand>(store, 4, 2 * kEditorSecond, 6 * kEditorSecond);
    c->SetStreamVideo(true);
    c->SetStreamAudio(true);
    c->MediaData()->SetSourceName((std::filesystem::path(ORVEL_DEMO_DIR) / "Demo_Clip.avi").string());
    // Runs between naming the source and choosing the streams, so that index 0 refers to streams
    // of the clip just analysed.
    c->MediaData()->Analyse();
    c->MediaData()->SetVideoStreamIndex(0);
    c->MediaData()->SetAudioStreamIndex(0);
    c->MediaData()->VMBE_UseGlobalSettings = false;
    return c;
  });
  auto* d = static_cast<TForm_LumaGRIDObjectLoadObjectCommandEditor*>(dialog.get());
  d->UpdateControls(nullptr);
  d->PageControl_Editor->setCurrentWidget(d->TabSheet_StreamingMediaSettings);
  // A negative value selects the "Engine" page, which lies beside the source page and has no inner
  // index. Otherwise the source page, index 0, is opened first and inner picks the page within it.
  if (inner < 0) {
    d->PageControl_streamingMEDIA_Settings->setCurrentWidget(d->TabSheet_streamingMEDIA_Playback);
  } else {
    d->PageControl_streamingMEDIA_Settings->setCurrentIndex(0);
    d->PageControl_StreamingMediaFile_Settings->setCurrentIndex(inner);
  }
  return dialog;
}
}  // namespace

std::unique_ptr<QWidget> MakeSampleLoadObjectShader() { return ShaderPageOf("TestEffect.fx", "ThreePasses", 0); }
std::unique_ptr<QWidget> MakeSampleLoadObjectShaderBroken() { return ShaderPageOf("BrokenEffect.fx", "", 0); }
std::unique_ptr<QWidget> MakeSampleLoadObjectTechniqueVariables() {
  return ShaderPageOf("TestEffect.fx", "ThreePasses", 1);
}
std::unique_ptr<QWidget> MakeSampleLoadObjectShaderAssignment() {
  return ShaderPageOf("TestEffect.fx", "ThreePasses", 3);
}
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaPlayback() { return MediaPageOf(0); }
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaStreams() { return MediaPageOf(1); }
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaCodecs() { return MediaPageOf(2); }
std::unique_ptr<QWidget> MakeSampleLoadObjectMediaEngine() { return MediaPageOf(-1); }

std::unique_ptr<QWidget> MakeSampleDSFilterConfigurator() {
  auto dialog = std::make_unique<TForm_StandardDLG_DSFilterConfigurator>();
  // The order matters: the category is picked from the list filled here, and the filter from that
  // category.
  dialog->FillCategories();
  dialog->SetCategory(2);
  dialog->SetFilter(0);
  return dialog;
}
