// The load-object editor: opening and OK without a change write nothing for any kind of
// object, the groups reach the other selected load-object command only with their box and
// never a set-parameters command, the mask groups only while their page is shown, a busy
// media object keeps its media settings and OK open, "no connection" kept, an emptied
// maximum size kept, the saturated vertex count, the size steps and the pages' rules.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <thread>

#include "LumaGRIDEditorTestSupport.h"
#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"
#include "support/CapturedDialogs.h"

using namespace lumagrideditortest;

namespace loadobjecteditortest {

using TLoadDialog = TForm_LumaGRIDObjectLoadObjectCommandEditor;
using TLoadCmd = TLumaGRIDObjectLoadObjectCommand;

class LoadObjectEditorTest : public LumaGRIDEditorTest {
 protected:
  // Starts at 2 s and lasts 6 s. The start matters to the preload test, where it is the upper
  // bound of the preload time.
  TLoadCmd* Load(int32_t address) { return AddObject(address, 2 * kSecond, 6 * kSecond); }
  // Runs f with write access to the command store held, and gives the access back when f returns.
  // Direct changes to stored commands in these tests go through it.
  template <class F>
  void Edit(F&& f) {
    TCommandStoreAccess access(&Store(), true);
    f();
  }
  // Looked up through the page widget and not by a fixed number. A hidden tab keeps its index, so
  // the result also serves to ask whether the tab is visible.
  int32_t PageIndex(TLoadDialog* d, QWidget* page) {
    return d->PageControl_LoadObject_ObjectDataSettings->indexOf(page);
  }
};

// The kinds of object a load-object command shows: a picture, a video on the image and on
// mask 2, a render target, a 3D model, a text, and no connection or a connection to another
// device's object.
const char* const kObjectKinds[] = {"Picture", "VideoOnImage", "VideoOnMask2", "RenderTarget",
                                    "Model3D", "Text",         "NotConnected", "Connected"};

TEST_F(LoadObjectEditorTest, OpenAndOkChangeNoKeyAndRecordNoUndoStepForEveryKindOfObject) {
  TSectionItemDatei fixture;
  fixture.SetFileName(std::filesystem::path(ORVEL_FIXTURES_DIR) / "presentation" / "load_object_editor_kinds.txt");
  ASSERT_TRUE(fixture.OpenForReading());
  for (const char* name : kObjectKinds) {
    SCOPED_TRACE(name);
    // Each kind gets a new command at the same address, which LoadFromSection then fills from the
    // fixture section of that name.
    TLoadCmd* c = AddObject(7, 0, kSecond);
    c->LoadFromSection(fixture, name);
    // Loading changed the command behind the store's back, so the indexes are rebuilt under write
    // access before anything looks the command up.
    Edit([&] { Store().RebuildIndexes(true, true); });
    ASSERT_EQ(c->Address(), 7);
    // This check and the next make sure the section was really read. A command left at its
    // defaults would pass the rest of the test without covering its kind.
    if (std::string(name) == "NotConnected") ASSERT_EQ(c->IndexConnectedObject(), LumaGRIDNotConnected);
    if (std::string(name) == "Picture") ASSERT_EQ(c->GetImageFileName(0), "pictures/stage.png");
    // Taken after loading, so it holds the section as the command itself writes it, and
    // differences in the fixture's own layout do not matter.
    const std::string before = SectionText(c);
    const int32_t steps = UndoCount();
    ASSERT_EQ(FindCommandEditor(c), LoadObjectCommandEditor());
    TLoadDialog* d = Open<TLoadDialog>(c);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->windowTitle().left(5), "Edit ");
    // Apply returns whether it changed anything. False here means that reading the controls back
    // gives exactly what was put into them.
    EXPECT_FALSE(Apply());
    Ok();
    EXPECT_EQ(OpenCommandEditorDialog(), nullptr);
    EXPECT_EQ(SectionText(c), before);
    EXPECT_EQ(UndoCount(), steps);
  }
}

// One group: its box, one change of the working copy or of a control that the command
// does not have yet.
struct TGroupCase {
  // Shown as the trace of a failing pass, since all the groups run in one loop.
  const char* Name;
  // A function and not a pointer, because the cases are built without reference to a particular
  // dialog and some boxes sit inside a frame or an array of it.
  std::function<QCheckBox*(TLoadDialog*)> Box;
  std::function<void(TLoadDialog*)> Change;
};

// Wraps a pointer to one of the dialog's box members as the Box function. Boxes that are not
// direct members need a hand-written case.
TGroupCase Case(const char* name, QCheckBox* TLoadDialog::*box, std::function<void(TLoadDialog*)> change) {
  return {name, [box](TLoadDialog* d) { return d->*box; }, std::move(change)};
}

// The cases run in this order on one dialog and their changes add up. Each must therefore set
// something that differs from the state left by the ones before it, or Apply finds nothing to do
// and the test stops there.
std::vector<TGroupCase> GroupCases() {
  std::vector<TGroupCase> cases = {
      Case("2 heads", &TLoadDialog::CheckBox_Selected_HeadsToLoadList,
           [](TLoadDialog* d) { d->Working.LoadOnHeads = "2,5"; }),
      Case("3 preload", &TLoadDialog::CheckBox_Selected_PreloadTime,
           [](TLoadDialog* d) { d->Working.PreloadTime = 15000000; }),
      Case("4 visibility", &TLoadDialog::CheckBox_Selected_MultiheadVisibility,
           [](TLoadDialog* d) { d->Working.MultiheadVisibility = 2; }),
      Case("5 engine", &TLoadDialog::CheckBox_Selected_streamingMEDIA_Engine_Video,
           [](TLoadDialog* d) { d->MediaData->VMBE_BufferLengthTotal = 7000LL * 10000; }),
      Case("6 clock", &TLoadDialog::CheckBox_Selected_streamingMEDIA_Clock,
           [](TLoadDialog* d) { d->MediaData->UseOwnClock = true; }),
      Case("11 source file", &TLoadDialog::CheckBox_Selected_StreamingMedia_Source_File,
           [](TLoadDialog* d) { d->MediaData->SetSourceName("clips/other.mp4"); }),
      Case("12 play from", &TLoadDialog::CheckBox_Selected_StreamingMedia_PlayfromPosition,
           [](TLoadDialog* d) { d->MediaData->SetPlayFromPosMS(1500); }),
      Case("13 play to", &TLoadDialog::CheckBox_Selected_StreamingMedia_PlayToPosition,
           [](TLoadDialog* d) { d->MediaData->SetPlayToPosMS(4500); }),
      Case("14 rate", &TLoadDialog::CheckBox_Selected_StreamingMedia_PlaybackRate,
           [](TLoadDialog* d) { d->MediaData->SetPlaybackRate(2.0); }),
      Case("15 volume", &TLoadDialog::CheckBox_Selected_StreamingMedia_AudioMasterVolume,
           [](TLoadDialog* d) { d->MediaData->SetAudioMasterVolumeFactor(0.5); }),
      Case("16 video stream", &TLoadDialog::CheckBox_Selected_VideoStreamID,
           [](TLoadDialog* d) { d->MediaData->SetVideoStreamIndex(1); }),
      Case("17 audio stream", &TLoadDialog::CheckBox_Selected_AudioStreamID,
           [](TLoadDialog* d) { d->MediaData->SetAudioStreamIndex(0); }),
      Case("19 scaling", &TLoadDialog::CheckBox_Selected_ImageScaling,
           [](TLoadDialog* d) { d->CheckBox_lumaGRID_ScaleNewObjects_BIG->setChecked(true); }),
      Case("20 base aspect", &TLoadDialog::CheckBox_Selected_ImageWorldAspectRatio,
           [](TLoadDialog* d) { d->MouseUpDownEdit_ImageWorldAspectRatio->setText("2.5"); }),
      Case("21 aspect", &TLoadDialog::CheckBox_Selected_ImageAspectRatio,
           [](TLoadDialog* d) { d->MouseUpDownEdit_ImageAspectRatio->setText("1.25"); }),
      Case("22 alpha", &TLoadDialog::CheckBox_Selected_ImageAlphaChannel,
           [](TLoadDialog* d) { d->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero->setChecked(true); }),
      Case("23 compression", &TLoadDialog::CheckBox_Selected_ImageCompressed,
           [](TLoadDialog* d) { d->Working.ImageData[0].UseTextureCompression = true; }),
      Case("24 texture size", &TLoadDialog::CheckBox_Selected_ImageTextures,
           [](TLoadDialog* d) { d->Working.ImageData[0].TextureSize = 7; }),
      Case("25 mipmaps", &TLoadDialog::CheckBox_Selected_ImageMipmapCount,
           [](TLoadDialog* d) { d->SpinEdit_ImageMipmapCount->setValue(4); }),
      Case("26 target format", &TLoadDialog::CheckBox_Selected_Image_Rendertarget,
           [](TLoadDialog* d) { d->Working.ImageData[0].RenderTarget_TextureFormat = 113; }),
      Case("27 blur format", &TLoadDialog::CheckBox_Selected_Image_Rendertarget_MotionBlur,
           [](TLoadDialog* d) { d->Working.ImageData[0].RenderTarget_MotionBlurTextureFormat = 22; }),
      Case("28 depth format", &TLoadDialog::CheckBox_Selected_Image_Rendertarget_Depth_Buffer,
           [](TLoadDialog* d) { d->Working.ImageData[0].RenderTarget_DepthBufferFormat = 75; }),
      Case("29 mask target format", &TLoadDialog::CheckBox_Selected_Mask_Rendertarget,
           [](TLoadDialog* d) { d->Working.ImageData[size_t(d->CurrentMaskSlot)].RenderTarget_TextureFormat = 35; }),
      Case("32 image file", &TLoadDialog::CheckBox_Selected_ImageFile,
           [](TLoadDialog* d) { d->Working.ImageData[0].Properties.FileName = "pictures/new.png"; }),
      Case("33 alpha file", &TLoadDialog::CheckBox_Selected_ImageAlphaSourcefile,
           [](TLoadDialog* d) { d->Working.ImageData[0].Properties.AlphaFileName = "pictures/new_alpha.png"; }),
      Case("35 max size", &TLoadDialog::CheckBox_Selected_MaximageSize,
           [](TLoadDialog* d) { d->Edit_MaxImageWidth->setText("800"); }),
      Case("36 sub-quads", &TLoadDialog::CheckBox_Selected_ImageNumberOfSubQuaders,
           [](TLoadDialog* d) { d->SpinEdit_QuadersPerTexturefieldY->setValue(5); }),
      Case("37 borders", &TLoadDialog::CheckBox_Selected_ImageBorders,
           [](TLoadDialog* d) { d->CheckBox_ImageMirrorBorderRGB->setChecked(true); }),
      Case("39 form", &TLoadDialog::CheckBox_Selected_Appearance,
           [](TLoadDialog* d) { d->ComboBox_BasicForm->setCurrentIndex(d->ComboBox_BasicForm->findData(14)); }),
      Case("40 z-image", &TLoadDialog::CheckBox_Selected_ZImage,
           [](TLoadDialog* d) { d->Working.ZImageFile = "pictures/z.png"; }),
      Case("41 layout", &TLoadDialog::CheckBox_Selected_LayoutType, [](TLoadDialog* d) { d->Working.LayoutType = 2; }),
      Case("42 model", &TLoadDialog::CheckBox_Selected_3DModel_File,
           [](TLoadDialog* d) { d->Working.ThreeDeeModelFile = "models/a.x"; }),
      Case("43 model options", &TLoadDialog::CheckBox_Selected_ThreedeeModel_Options,
           [](TLoadDialog* d) { d->Working.ThreeDeeModelTexCalcOp[2] = 3; }),
      Case("44 text type", &TLoadDialog::CheckBox_Selected_Text_Type,
           [](TLoadDialog* d) { d->Working.SurfaceFontType = 0; }),
      Case("45 font", &TLoadDialog::CheckBox_Selected_Text_Font,
           [](TLoadDialog* d) { d->Working.SurfaceFontHeight = 30; }),
      Case("46 text", &TLoadDialog::CheckBox_Selected_Text_Content,
           [](TLoadDialog* d) { d->Working.SurfaceFont_Text = "Line"; }),
      Case("47 shader", &TLoadDialog::CheckBox_Selected_ShaderRendering,
           [](TLoadDialog* d) { d->Working.ShaderRendering = true; }),
      Case("48 technique", &TLoadDialog::CheckBox_Selected_ShaderTechniqueToUse,
           [](TLoadDialog* d) { d->Working.ShaderTechniqueToUse = "Glow"; }),
      Case("49 shader target", &TLoadDialog::CheckBox_Selected_ShaderRendertarget0,
           [](TLoadDialog* d) { d->Working.ShaderRenderTarget.SizeX = 320; }),
  };
  // The filter frames' boxes: a decoder preferred for the file (copied to another command
  // with the reset-and-update box), and a capture device's configurations.
  cases.push_back({"18 file filters",
                   [](TLoadDialog* d) {
                     return d->Frame_KEL_DSFilterConfiguration_FileSource->CheckBox_Selected_StreamingMediaFile_FiltersSource;
                   },
                   [](TLoadDialog* d) {
                     // Ticked as part of the change because the loop ticks just the one box that
                     // Box returns, and the copy to another command needs both.
                     d->Frame_KEL_DSFilterConfiguration_FileSource->CheckBox_Selected_ResetUpdate->setChecked(true);
                     TKEL_DShowFilterConfiguration& codec = d->MediaData->GetInformator()->PreferredVideoCodec;
                     codec.SetCategoryIndex(2);
                     codec.SetFilterName("decoder:h264");
                   }});
  // Builds the cases of the three frames that share a type. One member pointer selects the frame,
  // the other the getter of the configuration that the frame edits.
  auto capture = [](const char* name, TFrame_KEL_DSFilterConfiguration* TLoadDialog::*frame,
                    TKEL_DShowFilterConfiguration* (TKEL_StreamingMediaDataObject::*config)()) {
    return TGroupCase{name, [frame](TLoadDialog* d) { return (d->*frame)->CheckBox_Selected_Configuration; },
                      [config](TLoadDialog* d) {
                        // These configurations belong to a capture source. The first of the three
                        // cases switches the media object to type 1 and it stays there, so setting
                        // type 2 in the later source type case is still a change.
                        d->MediaData->SetSourceType(1);
                        TKEL_DShowFilterConfiguration* c = ((*d->MediaData).*config)();
                        c->SetCategoryIndex(0);
                        c->SetFilterName("Stage Cam");
                      }};
  };
  cases.push_back(capture("8 capture device", &TLoadDialog::Frame_KEL_DSFilterConfiguration_CaptureDevice,
                          &TKEL_StreamingMediaDataObject::GetSourceFilterConfig));
  cases.push_back(capture("9 crossbar", &TLoadDialog::Frame_KEL_DSFilterConfiguration_Crossbar,
                          &TKEL_StreamingMediaDataObject::GetSplitterFilterConfig));
  cases.push_back(capture("10 additional filter", &TLoadDialog::Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter,
                          &TKEL_StreamingMediaDataObject::GetAdditionalVideoFilterConfig));
  // Entries 0 to 9 have a box each and get destinations 20 to 29. The lambdas take e by value
  // because they run long after this loop has ended.
  for (int e = 0; e < 10; ++e)
    cases.push_back({"50-59 shader entry",
                     [e](TLoadDialog* d) { return d->CheckBox_Selected_ShaderSubtrack[size_t(e)]; },
                     [e](TLoadDialog* d) { d->Working.ShaderSetParameter[size_t(e)].Destination = uint8_t(20 + e); }});
  // Late: a connected object stores no files of its own; an invisible one drops its video
  // and its connection.
  cases.push_back(Case("7 source type", &TLoadDialog::CheckBox_Selected_streamingMediaType,
                       [](TLoadDialog* d) { d->MediaData->SetSourceType(2); }));
  cases.push_back(Case("38 connection", &TLoadDialog::CheckBox_Selected_IndexObjectToDraw_Relative,
                       [](TLoadDialog* d) { d->SpinEdit_IndexObjectToDraw->setValue(2); }));
  // Has to stay last: an invisible object drops its video and its connection, so cases placed
  // after it would have nothing to change.
  cases.push_back(Case("1 object type", &TLoadDialog::CheckBox_Selected_ObjectType,
                       [](TLoadDialog* d) { d->Working.DrawObject = false; }));
  return cases;
}

TEST_F(LoadObjectEditorTest, EachGroupReachesTheSecondLoadOnlyWithItsBoxAndNeverTheSetParametersCommand) {
  TLoadCmd* edited = Load(4);
  TLoadCmd* second = Load(7);
  // The same selection also holds a command of another kind, which must come through all the
  // passes with its text unchanged.
  auto* other = Add<TLumaGRIDObjectSetParametersCommand>(12, 2 * kSecond, 0);
  // Both play a clip on mask 2, so that their media settings are stored and the image slot
  // keeps its mipmaps.
  Edit([&] {
    for (TLoadCmd* c : {edited, second}) {
      c->MediaData()->SetSourceName("clips/show.mp4");
      c->SetVideoPlayback(2, true);
    }
  });
  Select({edited, second, other});
  TLoadDialog* d = Open<TLoadDialog>(edited);
  ASSERT_NE(d, nullptr);
  const std::string otherText = SectionText(other);
  // Each pass applies three times: without the box just the edited command changes, with it the
  // second follows, and with the box cleared nothing is left. Afterwards both hold the same value
  // for this group, and the next pass builds on that.
  for (const TGroupCase& g : GroupCases()) {
    SCOPED_TRACE(g.Name);
    // Taken anew in each pass, since the texts already contain the changes of the earlier groups.
    const std::string editedBefore = SectionText(edited);
    const std::string secondBefore = SectionText(second);
    g.Change(d);
    ASSERT_TRUE(Apply());
    EXPECT_NE(SectionText(edited), editedBefore) << "the edited command always";
    EXPECT_EQ(SectionText(second), secondBefore) << "not without its box";
    QCheckBox* box = g.Box(d);
    box->setChecked(true);
    // The edited command already has the value, so it is the change to the second command alone
    // that makes this Apply return true.
    ASSERT_TRUE(Apply());
    EXPECT_NE(SectionText(second), secondBefore) << "with its box";
    box->setChecked(false);
    EXPECT_FALSE(Apply()) << "nothing left to change";
  }
  // Compared once after the loop, which covers all the groups together.
  EXPECT_EQ(SectionText(other), otherText);
  // Entry 10 of the shader assignments is never written.
  d->Working.ShaderSetParameter[10].Destination = 33;
  // Ten entries, 0 to 9, have boxes and are stored. The change to index 10 stays in the working
  // copy, so there is nothing to apply.
  EXPECT_FALSE(Apply());
}

TEST_F(LoadObjectEditorTest, MaskChangesApplyOnlyWhileTheirPageIsShownAndThePanelMoves) {
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  QTabWidget* pages = d->PageControl_LoadObject_ObjectDataSettings;
  // Both mask pages share one panel. Showing a page moves the panel onto it and switches
  // CurrentMaskSlot, which decides the slot that the mask controls and Apply refer to.
  pages->setCurrentWidget(d->TabSheet_LoadImage_Mask_2);
  EXPECT_EQ(d->CurrentMaskSlot, 2);
  EXPECT_EQ(d->Panel_LoadImage_MaskData->parentWidget(), d->TabSheet_LoadImage_Mask_2);
  d->Working.ImageData[2].TextureSize = 6;
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->GetTextureSize(2), 6);
  // Ticked on the page of mask 2 and expected clear on that of mask 1. Otherwise a tick meant for
  // one mask would carry the other mask's settings to the selected commands.
  d->CheckBox_Selected_MaskTexture->setChecked(true);
  pages->setCurrentWidget(d->TabSheet_LoadImage_Mask_1);
  EXPECT_FALSE(d->CheckBox_Selected_MaskTexture->isChecked()) << "a mask page unchecks the mask boxes";
  EXPECT_EQ(d->Panel_LoadImage_MaskData->parentWidget(), d->TabSheet_LoadImage_Mask_1);
  EXPECT_EQ(d->CurrentMaskSlot, 1);
  d->Working.ImageData[1].Properties.FileName = "pictures/m1.png";
  // Leaves the mask pages with a change to slot 1 pending. The change stays in the working copy,
  // and the command's file name remains empty.
  pages->setCurrentWidget(d->TabSheet_Basic);
  EXPECT_FALSE(Apply()) << "not while another page is shown";
  EXPECT_EQ(c->GetImageFileName(1), "");
  EXPECT_EQ(d->Working.ImageData[2].TextureSize, 6) << "each mask keeps its working values";
}

TEST_F(LoadObjectEditorTest, ABusyMediaObjectKeepsItsMediaSettingsAndOkStaysOpenWithABox) {
  // Takes the place of the user dialogs so that the message is recorded instead of shown. The
  // previous object is put back at the end of the test, as dialogs is a local.
  TCapturedDialogs dialogs;
  IUserDialogs* previous = SetUserDialogs(&dialogs);
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  // One change to the media settings and one outside them, so the test can see that the busy media
  // object holds back the first and not the second.
  d->MediaData->SetPlaybackRate(3.0);
  d->CheckBox_ImageMirrorBorderAlpha->setChecked(true);
  std::atomic<bool> held{false}, release{false};
  // Holds the write access to the command's media object from another thread until release is set,
  // so that the dialog's own attempt to write finds it taken.
  std::thread writer([&] {
    if (!c->MediaData()->BeginWrite()) return;
    held = true;
    while (!release) std::this_thread::yield();
    c->MediaData()->EndWrite();
  });
  while (!held) std::this_thread::yield();
  // Called once the other thread reports that it holds the access, so the outcome does not depend
  // on which thread is quicker.
  d->Button_OKClick();
  // Waits out the close delay and then drives the timer by hand. A dialog that was going to close
  // after OK would be gone after this.
  Wait(TCustomCommandEditor::kCloseDelayMs);
  LoadObjectCommandEditor()->CloseTimerTick(GetMasterTickMS());
  release = true;
  // Joined before the ASSERT further down, which may leave the function: destroying a std::thread
  // that is still joinable ends the program.
  writer.join();
  EXPECT_EQ(OpenCommandEditorDialog(), d) << "OK stays open";
  EXPECT_TRUE(c->MirrorBordersAlpha()) << "the other groups apply";
  // The rate of 3.0 is not lost, as it remains in the dialog's media object. The second OK, with
  // the access free again, stores it.
  EXPECT_EQ(c->MediaData()->GetPlaybackRate(), 1.0);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_GT(dialogs.lastTimeOutMs, 0u);
  Ok();
  EXPECT_EQ(OpenCommandEditorDialog(), nullptr);
  EXPECT_EQ(c->MediaData()->GetPlaybackRate(), 3.0);
  SetUserDialogs(previous);
}

TEST_F(LoadObjectEditorTest, NoConnectionShowsZeroAndStaysNoneAbsoluteCarryKeepsNone) {
  TLoadCmd* edited = Load(4);
  TLoadCmd* second = Load(7);
  Edit([&] {
    edited->SetIndexConnectedObject(LumaGRIDNotConnected);
    second->SetIndexConnectedObject(2);
  });
  Select({edited, second});
  TLoadDialog* d = Open<TLoadDialog>(edited);
  ASSERT_NE(d, nullptr);
  // The spin shows 0 both for no connection and for an offset of 0, so the label is what tells
  // them apart. The Apply below must not turn the shown 0 into a stored 0.
  EXPECT_EQ(d->SpinEdit_IndexObjectToDraw->value(), 0);
  EXPECT_EQ(d->Label_DrawObject_AbsoluteAddress->text(), "No connection");
  EXPECT_FALSE(Apply());
  EXPECT_EQ(edited->IndexConnectedObject(), LumaGRIDNotConnected);
  // The edited command has nothing to change here. Apply returns true because the second command's
  // connection of 2 is replaced by none.
  d->CheckBox_Selected_IndexObjectToDraw_Absolute->setChecked(true);
  ASSERT_TRUE(Apply());
  EXPECT_EQ(second->IndexConnectedObject(), LumaGRIDNotConnected) << "none carried as none";
  // A value the operator sets is written and carried as the same target.
  d->SpinEdit_IndexObjectToDraw->setValue(5);
  // The connection is relative to the command's own address: 4 + 5 = 9. With the absolute box
  // still ticked the target is carried, so the second command stores 9 - 7 = 2.
  EXPECT_EQ(d->Label_DrawObject_AbsoluteAddress->text(), "= device [9]");
  ASSERT_TRUE(Apply());
  EXPECT_EQ(edited->IndexConnectedObject(), 5);
  EXPECT_EQ(second->IndexConnectedObject(), 2) << "device 9 from address 7";
}

TEST_F(LoadObjectEditorTest, AnEmptiedMaximumSizeKeepsItsValueAndEveryOtherGroupApplies) {
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  // Read from the command before the edit, so the test does not depend on what the default maximum
  // is.
  const int32_t width = c->MaxImageWidth();
  // The empty field comes first, and the height, the mirrored border and the text are there to
  // show that it does not stop the groups read after it.
  d->Edit_MaxImageWidth->setText("");
  d->Edit_MaxImageHeight->setText("640");
  d->CheckBox_ImageMirrorBorderRGB->setChecked(true);
  d->Working.SurfaceFont_Text = "after";
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->MaxImageWidth(), width);
  EXPECT_EQ(c->MaxImageHeight(), 640);
  EXPECT_TRUE(c->MirrorBordersRGB());
  EXPECT_EQ(c->SurfaceFontText(), "after");
  // No letters, nothing past 65535.
  d->Edit_MaxImageHeight->setText("99999");
  // The field itself corrects the text to the largest size, so the check needs no Apply.
  EXPECT_EQ(d->Edit_MaxImageHeight->text(), "65535");
}

TEST_F(LoadObjectEditorTest, FieldsVerticesAndTheSaturatedCountOfTheImagePage) {
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  d->PageControl_LoadObject_ObjectDataSettings->setCurrentWidget(d->TabSheet_LoadImage_Image);
  d->ComboBox_ImageTextureFieldSize->setCurrentIndex(8);  // 256: fields of 254
  d->Edit_MaxImageWidth->setText("1920");
  d->Edit_MaxImageHeight->setText("1080");
  d->SpinEdit_QuadersPerTexturefieldX->setValue(1);
  d->SpinEdit_QuadersPerTexturefieldY->setValue(1);
  d->UpdateControls(nullptr);
  // Partly filled fields count as whole ones: 1920 / 254 = 7.6 gives 8 columns, 1080 / 254 = 4.3
  // gives 5 rows, 40 fields in all. One quad per field with 6 vertexes makes the 240 below.
  EXPECT_EQ(d->Label_NumTextureFields->text(), "40 8x5");
  EXPECT_EQ(d->Label_ImageVertexes->text(), "240 vertexes");
  EXPECT_EQ(d->Label_ImageActualInfos->text(), "(1920x1080),  40,  240");
  d->SpinEdit_QuadersPerTexturefieldX->setValue(100000);
  d->SpinEdit_QuadersPerTexturefieldY->setValue(100000);
  // Taken literally, 40 fields of 100000 x 100000 quads with 6 vertexes each are 2.4 * 10^12, far
  // beyond an int32_t. The count has to stop at its maximum instead of wrapping round to a small
  // or negative number.
  EXPECT_EQ(d->ShownVertexCount, std::numeric_limits<int32_t>::max());
  // The steps: past the original width gives 65535, down again the last multiple below it.
  d->SpinEdit_QuadersPerTexturefieldX->setValue(1);
  // The field holds 1920, which is the original width as well, so a step up has no multiple left
  // to offer and goes to the limit. Down again, 8 * 254 = 2032 is too wide and 7 * 254 = 1778 is
  // taken.
  d->StepMaxImageSize(d->Edit_MaxImageWidth, true, 1920);
  EXPECT_EQ(d->Edit_MaxImageWidth->text(), "65535");
  d->StepMaxImageSize(d->Edit_MaxImageWidth, false, 1920);
  EXPECT_EQ(d->Edit_MaxImageWidth->text(), "1778");
  // Mipmaps: never above the size index + 1.
  d->ComboBox_ImageTextureFieldSize->setCurrentIndex(3);
  d->UpdateControls(nullptr);
  // Size index 3 allows 3 + 1 = 4 levels.
  EXPECT_EQ(d->SpinEdit_ImageMipmapCount->maximum(), 4);
  // The arguments are the size index and the level count. Index 8 is 256, so three levels are 256,
  // 128 and 64, and the last one is shown.
  EXPECT_EQ(TLoadDialog::ShowMipmapInfo(8, 0), "by driver...");
  EXPECT_EQ(TLoadDialog::ShowMipmapInfo(8, 1), "no mipmaps");
  EXPECT_EQ(TLoadDialog::ShowMipmapInfo(8, 3), "  64");
}

TEST_F(LoadObjectEditorTest, ThePicturesOriginalSizeShowsBeforeTheCacheHasReadIt) {
  // The cache is global and may exist already. The test finalizes it at the end just when it was
  // created here, so that a cache set up elsewhere stays in use.
  const bool ownCache = !GlobalThumbnailCache;
  if (ownCache) InitUnit_CachedFileInfosWithThumbs_Manager();
  ASSERT_NE(GlobalThumbnailCache, nullptr);
  const std::string file = (env_.Dir("data") / "stage_1024.png").string();
  QImage picture(1024, 768, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  ASSERT_TRUE(picture.save(QString::fromStdString(file)));
  // An entry may already exist, but its width must still be 0. Otherwise the label could take the
  // size from the cache, and the case meant here would not be tested.
  if (const TCachedFileInfosWithThumb* entry = GlobalThumbnailCache->GetThumbEntry(file, false))
    ASSERT_EQ(entry->Width, 0) << "no thumbnail made yet";
  TLoadCmd* c = Load(4);
  Edit([&] { c->SetImageFileName(0, file); });
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Label_ImageOriginal_Infos->text().toStdString(), "Size: (1024x768)  Aspect ratio: 1.3333");
  // The dialog is deleted before the cache is finalized, so it cannot use the cache after its end.
  delete OpenCommandEditorDialog();
  if (ownCache) FinalizeUnit_CachedFileInfosWithThumbs_Manager();
}

TEST_F(LoadObjectEditorTest, VisibleAndADrawAddressHideThePagesAndHeadsAreStoredNormalised) {
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  QTabWidget* pages = d->PageControl_LoadObject_ObjectDataSettings;
  // click toggles the box as a user would and runs its handler. The first click makes the object
  // invisible and hides even the basic page, the second brings the pages back.
  d->CheckBox_VisibleObject->click();
  EXPECT_FALSE(pages->isTabVisible(PageIndex(d, d->TabSheet_LoadImage_Image)));
  EXPECT_FALSE(pages->isTabVisible(PageIndex(d, d->TabSheet_Basic)));
  EXPECT_FALSE(pages->isTabVisible(PageIndex(d, d->TabSheet_Layout)));
  d->CheckBox_VisibleObject->click();
  EXPECT_TRUE(pages->isTabVisible(PageIndex(d, d->TabSheet_LoadImage_Mask_2)));
  d->SpinEdit_IndexObjectToDraw->setValue(3);
  // An object that draws another one has no picture or layout of its own to edit, but unlike an
  // invisible object it keeps the basic page.
  EXPECT_FALSE(pages->isTabVisible(PageIndex(d, d->TabSheet_LoadImage_Image)));
  EXPECT_FALSE(pages->isTabVisible(PageIndex(d, d->TabSheet_Layout)));
  EXPECT_TRUE(pages->isTabVisible(PageIndex(d, d->TabSheet_Basic)));
  EXPECT_FALSE(d->CheckBox_StreamingMedia_PlayAudio->isEnabled());
  // Back to no connection, so that the checks below work on an ordinary object again.
  d->SpinEdit_IndexObjectToDraw->setValue(0);
  // Heads typed loosely come back in the command's form.
  d->Edit_HeadsToLoadList->setText("1,1, 3;x7");
  // The exit handler is called directly. From "1,1, 3;x7" it drops the repeated 1, takes the
  // semicolon as a separator and ignores the blank and the letter, which leaves 1,3,7.
  d->Edit_HeadsToLoadListExit();
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->GetLoadOnHeadsString(), "1,3,7");
  EXPECT_EQ(d->Working.LoadOnHeads, "1,3,7");
  // "RTarget" without a set-parameters command: the screen's aspect ratio.
  d->MouseUpDownEdit_ImageWorldAspectRatio->setText("9");
  // The 9 entered before is far from a screen's ratio, so the button must have replaced it. The
  // field holds rounded text, hence the tolerance in the comparison.
  d->Button_ImageWorldAspectRatio_To_Rendertarget->click();
  float ratio = 0;
  ASSERT_TRUE(ReadEditNumber(d->MouseUpDownEdit_ImageWorldAspectRatio->text(), ratio));
  EXPECT_NEAR(ratio, manager_->Renderer().GetAspectRatioScreen(), 1e-5);
  EXPECT_EQ(d->ComboBox_BasicForm->count(), 18);
  EXPECT_EQ(d->ComboBox_ImageTextureFieldSize->itemText(8), "  256");
  EXPECT_TRUE(d->ComboBox_Image_Rendertarget_Format->itemText(0).endsWith(" (default)"));
}

TEST_F(LoadObjectEditorTest, VideoAndRenderTargetExcludeEachOtherAndResetMipmapsAndCompression) {
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  // Both values are set away from what a render target allows, so the two checks below show that
  // SetSlotRendertarget resets them and not that they were right to begin with.
  d->Working.ImageData[1].MipmapCount = 4;
  d->Working.ImageData[1].UseTextureCompression = true;
  d->SetSlotRendertarget(1, true, true);
  EXPECT_EQ(d->Working.ImageData[1].MipmapCount, 1);
  EXPECT_FALSE(d->Working.ImageData[1].UseTextureCompression);
  d->SetSlotVideoPlayback(1, true, true);
  EXPECT_FALSE(d->Working.ImageData[1].Rendertarget) << "a video slot is no render target";
  d->SpinEdit_ImageMipmapCount->setValue(3);
  // The count of 3 was entered in the spin and not in Working, so for slot 0 the reset has to
  // reach the control as well.
  d->SetSlotRendertarget(0, true, true);
  EXPECT_EQ(d->SpinEdit_ImageMipmapCount->value(), 1) << "the image slot's count is in its spin";
}

}  // namespace loadobjecteditortest

namespace loadobjecteditortest {

// Gives every file name the size 1920x1080, so the picture named in the test need not exist.
bool FullHdPicture(const std::string&, int32_t& width, int32_t& height) {
  width = 1920;
  height = 1080;
  return true;
}

TEST_F(LoadObjectEditorTest, ANewTextureSizeKeepsTheVertexCountAndThePreloadIsBounded) {
  // The lookup is static and thus shared by all load commands. It is cleared again at the end of
  // the test so that later tests do not get this size.
  TLoadCmd::SetPictureSizeLookup(&FullHdPicture);
  TLoadCmd* c = Load(4);
  Edit([&] {
    c->SetImageFileName(0, "pictures/stage.png");
    c->SetTextureSize(0, 8);
    c->SetNumSubQuadratsPerTextureX(2);
    c->SetNumSubQuadratsPerTextureY(2);
  });
  // Taken before the size changes. Counted as on the image page: 8 x 5 fields with 2 x 2 quads and
  // 6 vertexes each, 40 * 4 * 6 = 960.
  const int32_t vertices = c->EstimateVertexCount();
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  d->Working.ImageData[0].TextureSize = 9;
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->GetTextureSize(0), 9);
  // 512 has a quarter of 256's fields: kept 2 x 2 sub-quads would give a quarter as many.
  EXPECT_GT(c->NumSubQuadratsPerTextureX(), 2);
  // Size 512 needs 4 x 3 = 12 fields, and with 2 x 2 quads that would be 12 * 4 * 6 = 288, below
  // half of 960. The sub-quads have to be raised to pass.
  EXPECT_GT(c->EstimateVertexCount(), vertices / 2);
  EXPECT_EQ(d->SpinEdit_QuadersPerTexturefieldX->value(), c->NumSubQuadratsPerTextureX())
      << "the spins show the new counts";
  EXPECT_EQ(d->SpinEdit_QuadersPerTexturefieldY->value(), c->NumSubQuadratsPerTextureY());
  // Preload: at least 1 s, at most the time from the project's start to the command's.
  d->Working.PreloadTime = 1000000;
  // The 1000000 asked for is a tenth of a second and is raised to 10000000, which is 1 s.
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->GetEffectivePreloadTime(), 10000000);
  d->Working.PreloadTime = 100 * kSecond;
  ASSERT_TRUE(Apply());
  // The command starts at 2 s, so of the 100 s asked for no more than 2 s can lie before it.
  EXPECT_LE(c->GetEffectivePreloadTime(), 2 * kSecond);
  TLoadCmd::SetPictureSizeLookup(nullptr);
}

}  // namespace loadobjecteditortest

namespace loadobjecteditortest {

TEST_F(LoadObjectEditorTest, TabsTheDeviceCannotBlendAreMarkedAndTheChoosersFillTheWorkingCopy) {
  TKEL_DeviceParameterCaps caps;
  caps.MaxSimultaneousTextures = 1;
  // Set before the dialog opens. With one texture at a time the image keeps its plain tab text,
  // and both masks, which would be the second and third texture, are marked.
  SetLumaGRIDEditorDeviceCaps(caps);
  TLoadCmd* c = Load(4);
  TLoadDialog* d = Open<TLoadDialog>(c);
  ASSERT_NE(d, nullptr);
  QTabWidget* pages = d->PageControl_LoadObject_ObjectDataSettings;
  EXPECT_EQ(pages->tabText(PageIndex(d, d->TabSheet_LoadImage_Image)), "Image-texture");
  EXPECT_EQ(pages->tabText(PageIndex(d, d->TabSheet_LoadImage_Mask_1)), "! Mask-texture 1");
  EXPECT_EQ(pages->tabText(PageIndex(d, d->TabSheet_LoadImage_Mask_2)), "! Mask-texture 2");
  EXPECT_TRUE(d->GroupBox_DrawObjectOfObjectDevice->toolTip().endsWith("A value of -1 disables this feature."));
  // Replaces the modal font dialog with a fixed answer. Returning true means the font was
  // accepted, and its name, height and style then go to the working copy.
  SetLumaGRIDFontChooser([](QWidget*, QFont& font) {
    font = QFont("Courier", 20);
    font.setBold(true);
    return true;
  });
  d->Button_Text_Font->click();
  EXPECT_EQ(d->Working.SurfaceFontName, "Courier");
  EXPECT_EQ(d->Working.SurfaceFontHeight, 20);
  EXPECT_EQ(d->Working.SurfaceFontStyle, fsBold);
  EXPECT_TRUE(d->Edit_Text_Font->text().startsWith("Courier"));
  SetLumaGRID3DModelFileChooser([](QWidget*, std::string& name) {
    name = "models/stage.x";
    return true;
  });
  d->Button_Browse_3DModel_File->click();
  EXPECT_EQ(d->Working.ThreeDeeModelFile, "models/stage.x");
  // Until here the chosen font and model file are in the working copy. This carries them into the
  // command, which the last two checks read.
  ASSERT_TRUE(Apply());
  EXPECT_EQ(c->SurfaceFontHeight(), 20);
  EXPECT_EQ(c->ThreeDeeModelFile(), "models/stage.x");
}

}  // namespace loadobjecteditortest
