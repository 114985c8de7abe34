// The load-object editor's shader and streaming-media pages: the automatic assignment from
// a technique's documented variables (bounded by the table), the compiler-flag ticks, the
// pass captions, the status from the effect and the tick that follows the object on
// screen, the clock, the presets and the stream lines of a generated clip.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <thread>

#include "LumaGRIDEditorTestSupport.h"
#include "media/KEL_DeviceEnumeration.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"
#include "presentation/LumaGRID_Devices.h"
#include "project/SearchPath_Manager.h"
#include "support/MesaRendererSupport.h"
#include "renderer/KEL_D3D_Image.h"
#include "renderer/effects/KEL_ShaderRendering_Effect.h"
#include "tests/media/MediaClips.h"

using namespace lumagrideditortest;

namespace loadobjectpagestest {

using TLoadDialog = TForm_LumaGRIDObjectLoadObjectCommandEditor;

// Returns the captions in list order, so a test can compare a whole combo box with one expected
// list, order included; an empty box gives an empty list.
QStringList Texts(const QComboBox* combo) {
  QStringList texts;
  for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

// Builds the full path of an effect under the fixtures' "effects" folder. It comes back as a
// string by value, so nothing refers to the temporary path.
std::string Effect(const char* name) {
  return (std::filesystem::path(ORVEL_FIXTURES_DIR) / "effects" / name).string();
}

// Effects without GL: found as named, compiled never.
struct TNoDeviceEffects : IKEL_EffectRenderer {
  // No device is reported, so an effect can be created and handed around without any GL context.
  bool HasDevice() override { return false; }
  void LogRendererMessage(const std::string&) override {}
  // Answers yes and leaves the name as it was passed in, so the file is neither searched for nor
  // checked on disk here.
  bool FindFile(std::string&) override { return true; }
};

// Puts one load object on the test timeline and opens its editor on it. The helpers stand in for
// the user: they choose a technique and move the focus, including the signals and events that Qt
// does not produce for changes made from code.
class LoadObjectPagesTest : public LumaGRIDEditorTest {
 protected:
  // File and technique are set on the object before the dialog opens, so the dialog starts from
  // them. An empty technique opens the editor with none chosen. Each call adds a new object and
  // points c_ at it.
  TLoadDialog* OpenShader(const char* file, const char* technique) {
    c_ = AddObject(7, 2 * kSecond, 6 * kSecond);
    c_->SetShaderRendering(true);
    c_->SetShaderFile(Effect(file));
    c_->SetShaderTechniqueToUse(technique);
    return Open<TLoadDialog>(c_);
  }
  // The technique as chosen from the list.
  static void ChooseTechnique(TLoadDialog* d, const char* technique) {
    // The name is added when the list lacks it, since without a compiled effect the list need not
    // hold the file's techniques. setCurrentIndex does not emit activated, which Qt keeps for a
    // choice by the user, so the signal is emitted by hand; without it a handler connected to
    // activated would not run.
    QComboBox* list = d->ComboBox_ShaderTechniqueToUse;
    if (list->findText(technique) < 0) list->addItem(technique);
    list->setCurrentIndex(list->findText(technique));
    emit list->activated(list->currentIndex());
  }
  // A hidden widget cannot hold the focus, so the dialog is shown and activated first. The pending
  // events are then run, so that the focus change has been delivered before the test clicks or
  // types.
  static void Focus(TLoadDialog* d, QWidget* w) {
    d->show();
    d->activateWindow();
    w->setFocus();
    QApplication::processEvents();
  }
  TLumaGRIDObjectLoadObjectCommand* c_ = nullptr;
};

// The technique documents seven variables, so entries 0 to 6 are rewritten. Entries 7 to 9 are
// filled beforehand with a recognisable assignment and must still hold it afterwards.
TEST_F(LoadObjectPagesTest, AChosenTechniqueAssignsItsDocumentedVariablesWithinTheTable) {
  TLoadDialog* d = OpenShader("EditorTechniques.fx", "");
  ASSERT_NE(d, nullptr);
  const TLumaGRIDShaderAssignment kept{5, 1, 2};
  for (size_t e = 7; e < 10; ++e) d->Working.ShaderSetParameter[e] = kept;
  ChooseTechnique(d, "FiveFloatsTwoColours");
  // The variable numbers expected in entries 0 to 6, in ascending order. The first five are floats
  // with one dimension and the last two are colours with four: entry 4 gets variable 19 with 1,
  // entry 5 gets variable 30 with 4.
  const uint8_t expected[] = {1, 4, 10, 12, 19, 30, 33};
  for (size_t e = 0; e < 7; ++e) {
    const TLumaGRIDShaderAssignment& a = d->Working.ShaderSetParameter[e];
    EXPECT_EQ(a.Destination, expected[e]) << e;
    EXPECT_EQ(a.CalcType, 0) << e;
    EXPECT_EQ(a.Dimensions, e < 5 ? 1 : 4) << e;
    // The index in the type box is the variable number itself, so the order of its items must stay
    // that of the variables.
    EXPECT_EQ(d->ComboBox_ShaderSubtrack_Type[e]->currentIndex(), expected[e]);
  }
  for (size_t e = 7; e < 10; ++e) {
    EXPECT_EQ(d->Working.ShaderSetParameter[e].Destination, kept.Destination);
    EXPECT_EQ(d->ComboBox_ShaderSubtrack_nDims[e]->currentIndex(), 1);
  }
  // The documented name is part of the item's caption. It is read in row 3, whose own choice is
  // variable 12, so a row's list also names variables that the row does not use.
  EXPECT_EQ(d->ComboBox_ShaderSubtrack_Type[3]->itemText(1), "fShaderVar[1] Speed");
  // These edits are indexed by variable number, not by table entry: 33 is the variable in entry 6.
  // Variable 0 is not among the seven, so its edit stays empty.
  EXPECT_EQ(d->ShaderVariableEdits[33]->text(), "Glow");
  EXPECT_TRUE(d->ShaderVariableEdits[0]->text().isEmpty());
  // Up to here the checks read the dialog's Working record; after Apply the same values must be
  // found on the object itself.
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c_->ShaderAssignment(6).Destination, 33);
  EXPECT_EQ(c_->ShaderTechniqueToUse(), "FiveFloatsTwoColours");

  // All 35 documented: the 11 entries take the first 11, and nothing after the table moves.
  d->Working.ShaderRenderTarget = {1, 22, 0, 64, 32};
  ChooseTechnique(d, "AllVariables");
  for (size_t e = 0; e < 11; ++e) EXPECT_EQ(d->Working.ShaderSetParameter[e].Destination, e);
  const TLumaGRIDShaderRenderTarget& rt = d->Working.ShaderRenderTarget;
  EXPECT_EQ(int32_t(rt.SizeX), 64);  // copied: the record is packed
  EXPECT_EQ(int32_t(rt.SizeY), 32);
}

TEST_F(LoadObjectPagesTest, CompilerFlagTicksShareTheOptimisationBits) {
  TLoadDialog* d = OpenShader("TestEffect.fx", "ThreePasses");
  ASSERT_NE(d, nullptr);
  // Finds a flag's item by its exact caption. For an unknown name value(0) gives a null pointer,
  // which the callers use unchecked, so the names here must match the list to the letter.
  auto item = [d](const char* name) {
    return d->CheckListBox_Shader_CompilerFlags->findItems(name, Qt::MatchExactly).value(0);
  };
  ASSERT_EQ(d->CheckListBox_Shader_CompilerFlags->count(), 16);
  EXPECT_EQ(d->CheckListBox_Shader_CompilerFlags->item(0)->text(), "D3DXSHADER_AVOID_FLOW_CONTROL");
  // LEVEL1 (0) shows ticked for no flags.
  EXPECT_EQ(item("D3DXSHADER_OPTIMIZATION_LEVEL1")->checkState(), Qt::Checked);
  // The steps build on each other. LEVEL0 is bit 14 (16384) and LEVEL2 is bits 14 and 15 together
  // (49152), so ticking LEVEL2 replaces the level instead of adding to it. The other flags are
  // added to it: 49152 + 65536 = 114688, and with the debug bit 114689.
  struct {
    const char* Tick;
    int32_t Flags;
  } const steps[] = {{"D3DXSHADER_OPTIMIZATION_LEVEL0", 16384},
                     {"D3DXSHADER_OPTIMIZATION_LEVEL2", 49152},
                     {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", 49152 | 65536},
                     {"D3DXSHADER_DEBUG", 49152 | 65536 | 1}};
  for (const auto& step : steps) {
    item(step.Tick)->setCheckState(Qt::Checked);
    EXPECT_EQ(d->ShaderCompileFlags, step.Flags) << step.Tick;
  }
  // The level must be compared as a value of the two-bit field. With 49152 set, a plain test for
  // bit 14 would also tick LEVEL0, and one for bit 15 would tick LEVEL3.
  for (const char* level : {"D3DXSHADER_OPTIMIZATION_LEVEL0", "D3DXSHADER_OPTIMIZATION_LEVEL1",
                            "D3DXSHADER_OPTIMIZATION_LEVEL3"})
    EXPECT_EQ(item(level)->checkState(), Qt::Unchecked) << level;
  EXPECT_EQ(item("D3DXSHADER_OPTIMIZATION_LEVEL2")->checkState(), Qt::Checked);
  EXPECT_EQ(item("D3DXSHADER_USE_LEGACY_D3DX9_31_DLL")->checkState(), Qt::Checked);
}

TEST_F(LoadObjectPagesTest, PassCountsCaptionTheAdditionalRendertarget) {
  TLoadDialog* d = OpenShader("TestEffect.fx", "ThreePasses");
  ASSERT_NE(d, nullptr);
  // The page is looked up by its widget, so the caption checks do not depend on the order of the
  // tabs.
  const int page = d->PageControl_ShaderSettings->indexOf(d->TabSheet_AdditionalRendertarget);
  EXPECT_EQ(d->PageControl_ShaderSettings->tabText(page), "Additional rendertarget (2)");
  EXPECT_EQ(d->CheckBox_ShaderRendertarget0_Enable->text(), "Enabled (2)");
  EXPECT_TRUE(d->CheckBox_ShaderRendertarget0_Enable->isChecked());
  // The cast makes an aligned copy of the packed field, because the macro takes its arguments by
  // reference.
  EXPECT_EQ(int32_t(d->Working.ShaderRenderTarget.Format), 21);  // "A8R8G8B8" named in the file
  // The technique's passes are read again when the file display is rebuilt, as at activation.
  ChooseTechnique(d, "NoPixelShader");
  d->FormActivate();
  d->UpdateControls(nullptr);
  EXPECT_EQ(d->PageControl_ShaderSettings->tabText(page), "Additional rendertarget (off)");
  EXPECT_EQ(d->CheckBox_ShaderRendertarget0_Enable->text(), "Enabled");
  // A size text that is no integer keeps the size.
  d->MouseUpDownEdit_ShaderRendertarget0_SizeX->setText("12x");
  // setText moves no focus, so the exit handler is called directly with the edit concerned.
  // Afterwards the edit must show the stored number again, not the rejected text.
  d->MouseUpDownEdit_ShaderRendertarget0_SizeXYExit(d->MouseUpDownEdit_ShaderRendertarget0_SizeX);
  EXPECT_EQ(d->MouseUpDownEdit_ShaderRendertarget0_SizeX->text(), QString::number(int32_t(d->Working.ShaderRenderTarget.SizeX)));
  d->MouseUpDownEdit_ShaderRendertarget0_SizeX->setText("300");
  d->MouseUpDownEdit_ShaderRendertarget0_SizeXYExit(d->MouseUpDownEdit_ShaderRendertarget0_SizeX);
  EXPECT_EQ(int32_t(d->Working.ShaderRenderTarget.SizeX), 300);
}

TEST_F(LoadObjectPagesTest, TheTickFollowsTheEffectOfTheObjectOnScreen) {
  TLoadDialog* d = OpenShader("TestEffect.fx", "ThreePasses");
  ASSERT_NE(d, nullptr);
  // Not on screen: the status reads "unloaded" in the window-text colour.
  d->ShownEffectSerial = 5;
  d->Label_EffectAction->setStyleSheet("color: red");
  // The tick is called directly instead of waiting for the timer. The serial 5 and the red style
  // were planted just before, so the tick has something to correct; -1 is the serial for no effect
  // shown.
  d->Timer_UpdateValuesTimer(0);
  EXPECT_EQ(d->ShownEffectSerial, -1);
  EXPECT_EQ(d->Label_EffectAction->text(), "unloaded");
  EXPECT_TRUE(d->Label_EffectAction->styleSheet().isEmpty());
  EXPECT_EQ(d->Memo_EffectErrorMessage->toPlainText(), "unloaded");

  TLumaGRID_ObjectDevice* device = manager_->GetObjectDevice(7);
  ASSERT_NE(device, nullptr);
  // Loads the object at 3 seconds, a time at which it is on screen. The device's current command
  // is then the one being edited, which the tick needs in order to take its status from this
  // device's image.
  device->UpdateLoadObject(&Store(), true, 3 * kSecond);
  ASSERT_EQ(device->CurrentLoadCommand(), c_);
  TKEL_D3D_Image& image = device->Drawer().Image();
  TNoDeviceEffects renderer;
  // Declared after the renderer whose address it receives, so it is destroyed before it.
  TKEL_ShaderRendering_Effect_Manager effects(&renderer);
  std::string file = Effect("TestEffect.fx");
  TKEL_ShaderRendering_Effect* effect = effects.GetEffect(file, "ThreePasses", true, 0);
  ASSERT_NE(effect, nullptr);
  // The effect is put into the image by hand, so the tick finds a loaded image although nothing
  // was compiled. The test must take it out again at the end.
  image.Content.Effect = effect;
  image.Loaded = true;
  d->Timer_UpdateValuesTimer(0);
  EXPECT_EQ(d->ShownEffectSerial, effect->LoadGeneration.load());
  EXPECT_EQ(d->EditShaderfileTag, 1);

  // A new serial while a load holds the image: the tick returns at once and takes it later.
  effect->NextLoadGeneration();
  // A handshake between the two threads: held is set once the loader has the lock, and the loader
  // keeps the lock until release is set. The tick in between is therefore certain to meet a locked
  // image.
  std::atomic<bool> held{false}, release{false};
  std::thread loader([&] {
    image.Lock(kRendererInfinite);
    held = true;
    while (!release) std::this_thread::yield();
    image.Unlock();
  });
  while (!held) std::this_thread::yield();
  // The tick must not wait for the image. The loader lets go only after this call has returned, so
  // a waiting tick would hang the test.
  d->Timer_UpdateValuesTimer(0);
  EXPECT_NE(d->ShownEffectSerial, effect->LoadGeneration.load());
  release = true;
  // After the join the image is certainly unlocked, so the next tick can take the new serial.
  loader.join();
  d->Timer_UpdateValuesTimer(0);
  EXPECT_EQ(d->ShownEffectSerial, effect->LoadGeneration.load());
  // The image belongs to the device and outlives the local effect manager, so the pointer is
  // cleared before the effect is released; otherwise the image would keep a dangling pointer.
  image.Content.Effect = nullptr;
  image.Loaded = false;
  effects.ReleaseEffect(effect);
}

TEST_F(LoadObjectPagesTest, ClockPresetsAndTheStreamLinesOfAClip) {
  QTemporaryDir dir;
  const std::filesystem::path clip = std::filesystem::path(dir.path().toStdString()) / "clip.avi";
  MakeClip(clip, TClipContent{});
  c_ = AddObject(7, 2 * kSecond, 6 * kSecond);
  c_->SetStreamVideo(true);
  c_->MediaData()->SetSourceName(clip.string());
  c_->MediaData()->Analyse();
  TLoadDialog* d = Open<TLoadDialog>(c_);
  ASSERT_NE(d, nullptr);
  TKEL_StreamingMediaDataObject* m = d->MediaData;
  ASSERT_NE(m, nullptr);
  // The analysis and the choice of stream come before UpdateControls, which brings the two stream
  // lists up to date.
  m->Analyse();
  m->SetVideoStreamIndex(0);
  d->UpdateControls(nullptr);
  ASSERT_EQ(d->ListBox_VideoStreamID->count(), 1);
  const QString line = d->ListBox_VideoStreamID->item(0)->text();
  // The line counts streams from 1 although the index set above counts from 0. The frame rate
  // itself is left unchecked; only its unit, the picture size and the depth are.
  EXPECT_TRUE(line.startsWith("1.  :  ")) << line.toStdString();
  EXPECT_TRUE(line.contains("fps  (320x240, 24bit)  ")) << line.toStdString();
  ASSERT_EQ(d->ListBox_AudioStreamID->count(), 1);
  EXPECT_TRUE(d->ListBox_AudioStreamID->item(0)->text().contains("kHz  PCM")) << d->ListBox_AudioStreamID->item(0)->text().toStdString();

  // Both tab controls are turned to the page with the check boxes first, since a widget on a
  // hidden page cannot take the focus.
  d->PageControl_Editor->setCurrentWidget(d->TabSheet_StreamingMediaSettings);
  d->PageControl_streamingMEDIA_Settings->setCurrentIndex(0);
  Focus(d, d->CheckBox_streaminMEDIA_Synctype_Live);
  // The two sync boxes exclude each other and each sets a pair of values: live turns own clock and
  // loop on, to project turns both off. click() toggles, so the box must be unticked before it is
  // clicked.
  d->CheckBox_streaminMEDIA_Synctype_Live->click();
  EXPECT_TRUE(m->UseOwnClock);
  EXPECT_TRUE(m->Loop);
  EXPECT_FALSE(d->CheckBox_streaminMEDIA_Synctype_ToProject->isChecked());
  Focus(d, d->CheckBox_streaminMEDIA_Synctype_ToProject);
  d->CheckBox_streaminMEDIA_Synctype_ToProject->click();
  EXPECT_FALSE(m->UseOwnClock);
  EXPECT_FALSE(m->Loop);

  // A rate that is no number keeps the rate.
  Focus(d, d->MouseUpDownEdit_StreamingMedia_PlaybackRate);
  d->MouseUpDownEdit_StreamingMedia_PlaybackRate->setText("fast");
  d->MouseUpDownEdit_StreamingMedia_PlaybackRateExit();
  EXPECT_EQ(m->GetPlaybackRate(), 1.0);
  // The source page stays while a file is named; without one it turns to a capture device.
  d->PageControl_StreamingMediaSource->setCurrentWidget(d->TabSheet_StreamingMediaSource_CaptureDevice);
  EXPECT_EQ(d->PageControl_StreamingMediaSource->currentWidget(), d->TabSheet_StreamingMediaSource_File);
  EXPECT_EQ(m->GetSourceType(), 0);
  // With the name emptied, the same change of page is accepted and the source type goes from 0
  // (file) to 1 (capture device).
  m->SetSourceName("");
  d->PageControl_StreamingMediaSource->setCurrentWidget(d->TabSheet_StreamingMediaSource_CaptureDevice);
  EXPECT_EQ(m->GetSourceType(), 1);
  EXPECT_EQ(m->GetSourceFilterConfig()->CategoryCLSID, CLSID_VideoInputDeviceCategory);
  EXPECT_EQ(m->GetAdditionalVideoFilterConfig()->CategoryCLSID, CLSID_LegacyAmFilterCategory);
  // Compares pointers: the frame edits the very configuration object of the media data, not a
  // copy.
  EXPECT_EQ(d->Frame_KEL_DSFilterConfiguration_CaptureDevice->Configuration(), m->GetSourceFilterConfig());
  EXPECT_FALSE(d->Button_CodecConfigDialog_Capture->isEnabled());

  m->VMBE_UseGlobalSettings = false;
  d->UpdateControls(nullptr);
  d->PageControl_streamingMEDIA_Settings->setCurrentWidget(d->TabSheet_streamingMEDIA_Playback);
  QComboBox* presets = d->ComboBox_VideoMultibufferEngine_Presets;
  ASSERT_EQ(presets->count(), 9);
  Focus(d, presets);
  // Asserted separately, so that a window without focus is not mistaken for a preset that does not
  // work.
  ASSERT_TRUE(presets->hasFocus());
  presets->setCurrentIndex(4);
  emit presets->activated(4);
  // One choice sets both lengths. Index 4, the fifth of the nine presets, gives a total of 4000 *
  // 10000 = 40,000,000 and a step offset of 1500 * 10000 = 15,000,000.
  EXPECT_EQ(m->VMBE_BufferLengthTotal, 4000LL * 10000);
  EXPECT_EQ(m->VMBE_BufferStepOffset, 1500LL * 10000);
  d->hide();
}

}  // namespace loadobjectpagestest

namespace loadobjectpagestest {

// On a ready renderer without GL nothing compiles: the page shows what the effect says.
TEST_F(LoadObjectPagesTest, TheStatusLineShowsTheEffectsStatusInItsColour) {
  QTemporaryDir folders;
  const std::filesystem::path root = folders.path().toStdString();
  std::filesystem::create_directories(root / "config");
  std::filesystem::create_directories(root / "prog");
  SearchPathManager = std::make_unique<TSearchPathManager>(root / "config", root / "prog");
  TFixedOutputWindow window(64, 48);
  TKEL_D3D_Renderer& renderer = manager_->Renderer();
  renderer.SetOutputControl(&window);
  ASSERT_TRUE(renderer.Renderer_Initialize());
  ASSERT_TRUE(renderer.IsReady());
  std::string file = Effect("TestEffect.fx");
  // Taken from the renderer's own manager with the file and technique that the dialog will use, so
  // the status written here is the one the dialog shows.
  TKEL_ShaderRendering_Effect* effect = renderer.EffectManager().GetEffect(file, "ThreePasses", true, 0);
  ASSERT_NE(effect, nullptr);
  // The two texts of the second case differ only in the capital L, so label and memo cannot be
  // swapped unnoticed.
  struct {
    int32_t Result;
    const char* Status;
    const char* Messages;
    const char* Colour;
  } const cases[] = {{TKEL_ShaderRendering_Effect::E_FAIL_Result, "Shader compiler error", "line 3: error", "red"},
                     {TKEL_ShaderRendering_Effect::S_OK_Result, "Effect loaded OK", "Effect Loaded OK", "green"}};
  for (const auto& c : cases) {
    effect->LastResult = c.Result;
    effect->SetStatusText(c.Status);
    effect->SetCompilerMessages(c.Messages);
    // A fresh dialog for each case, because the status is read while it opens. It is deleted at
    // the end of the pass, before the next one opens.
    TLoadDialog* d = OpenShader("TestEffect.fx", "ThreePasses");
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Label_EffectAction->text(), c.Status);
    EXPECT_TRUE(d->Label_EffectAction->styleSheet().contains(c.Colour)) << c.Status;
    EXPECT_EQ(d->Memo_EffectErrorMessage->toPlainText(), c.Messages);
    delete d;
  }
  // The effect goes back first, then the renderer is reset and detached from the window, which is
  // local to this test and must not stay known to the renderer.
  renderer.EffectManager().ReleaseEffect(effect);
  renderer.Renderer_Reset(true, true, false);
  renderer.SetOutputControl(nullptr);
  SearchPathManager.reset();
}

}  // namespace loadobjectpagestest

namespace loadobjectpagestest {

// The renderer on Mesa: the page compiles the effect itself.
class LoadObjectPagesMesaTest : public LoadObjectPagesTest {
 protected:
  void SetUp() override {
    std::string version;
    // The skip returns before the base SetUp has run, so nothing exists yet that TearDown could
    // take apart.
    if (!platform::ProbeOpenGL33Core(version)) GTEST_SKIP() << "no OpenGL 3.3 core context";
    // The base SetUp comes first because the lines below already use manager_.
    LoadObjectPagesTest::SetUp();
    const std::filesystem::path root = folders_.path().toStdString();
    std::filesystem::create_directories(root / "config");
    SearchPathManager = std::make_unique<TSearchPathManager>(root / "config", root / "config");
    manager_->Renderer().SetOutputControl(&window_);
    ASSERT_TRUE(manager_->Renderer().Renderer_Initialize());
  }
  void TearDown() override {
    // GoogleTest calls TearDown after a skip in SetUp too; the early return keeps it away from a
    // manager that was never set up.
    if (IsSkipped()) return;
    // A test may leave its last editor open. It is deleted while the renderer still stands, before
    // the reset below.
    if (TForm_CustomCommandEditor* open = OpenCommandEditorDialog()) delete open;
    manager_->Renderer().Renderer_Reset(true, true, false);
    manager_->Renderer().SetOutputControl(nullptr);
    SearchPathManager.reset();
    LoadObjectPagesTest::TearDown();
  }
  // Builds the manager from the usual test environment with only the renderer part exchanged for
  // Mesa, at the same 64 x 48 as window_.
  void AddOutputManagers(TEngineOutputManagers& managers) override {
    TLumaGRIDManagerEnvironment env = LumaGRIDTestEnvironment();
    env.Renderer = MesaRendererEnvironment(64, 48);
    managers.LumaGRID = std::make_unique<TLumaGRIDManager>(env);
  }
  QTemporaryDir folders_;
  TFixedOutputWindow window_{64, 48};
};

TEST_F(LoadObjectPagesMesaTest, TechniquesOfACompiledEffectAndTheMessagesOfABrokenOne) {
  TLoadDialog* d = OpenShader("TestEffect.fx", "ThreePasses");
  ASSERT_NE(d, nullptr);
  // The object names only ThreePasses, so the second entry must come from the compiled file. The
  // comparison also fixes the order.
  EXPECT_EQ(Texts(d->ComboBox_ShaderTechniqueToUse), (QStringList{"ThreePasses", "NoPixelShader"}));
  EXPECT_TRUE(d->Label_EffectAction->styleSheet().contains("green")) << d->Label_EffectAction->text().toStdString();
  delete d;
  d = OpenShader("BrokenEffect.fx", "");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->Label_EffectAction->styleSheet().contains("red"));
  EXPECT_EQ(d->Label_EffectAction->text(), "Shader compiler error");
  EXPECT_FALSE(d->Memo_EffectErrorMessage->toPlainText().isEmpty());
  // "unloaded" is the text for an object that is not on screen, so the memo must hold something
  // else here: the messages of the failed compilation.
  EXPECT_NE(d->Memo_EffectErrorMessage->toPlainText(), "unloaded");
}

}  // namespace loadobjectpagestest
