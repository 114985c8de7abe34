/*
 * Fills, refreshes and applies the dialog that edits a load-object command. LoadFromCommand copies
 * the command into the dialog's Working copy and its own media object, while some values of image
 * slot 0 live in the controls alone. Handlers change these, and UpdateControls then brings
 * widgets, tabs and enabled states in line again. ApplyToCommand handles one command per call and
 * writes the groups AppliesToCommand admits where they differ, with media, mask and connection
 * groups in helpers. One busy flag keeps refreshes from re-entering through widget signals, so a
 * caller that needs a refresh must have released it.
 */
#include "presentation/forms/LumaGRIDObjectLoadObjectEditor_DLG.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QImageReader>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "media/KEL_StreamingMEDIA_Manager.h"
#include "presentation/LumaGRID_DeviceDefaults.h"
#include "presentation/LumaGRID_Manager.h"
#include "presentation/LumaGRID_SetParametersCommand.h"
#include "media/forms/Frame_KEL_DSFilterConfiguration.h"
#include "presentation/forms/LumaGRIDCommandEditor_Shared.h"
#include "project/CommandList_Manager.h"
#include "renderer/KEL_D3D_Renderer.h"
#include "renderer/KEL_Renderer_Types.h"

namespace {

// The one editor object of this unit. LoadObjectCommandEditor hands out its plain pointer without
// passing ownership, and InitUnit and FinalizeUnit pass the holder on at start and end.
std::unique_ptr<TLumaGRIDObjectLoadObjectCommandEditor> gLoadObjectEditor;
// True while LoadFromCommand or UpdateControls runs: the handlers then change nothing.
bool LoadObjectEditorBusy = false;
// One flag for each of three combo handlers (image texture size, mask size, mask alpha method). A
// call that arrives while the same handler is still running returns at once.
bool gTextureSizeBusy = false, gMaskSizeBusy = false, gMaskAlphaBusy = false;

// Range of the relative device address in the spin. LoadFromCommand clamps a loaded connection
// into it for display, while the unclamped value stays in LoadedIndexConnectedObject and is what
// gets applied until the spin is changed.
constexpr int32_t kConnectionMin = -299, kConnectionMax = 299;
// Upper limit of the maximum-size edits. The validator admits five digits, so 99999 can be typed;
// LimitMaxImageSizeEdit lowers it to this value and MaxSizeOf clamps once more when reading.
constexpr int32_t kMaxImageSize = 65535;
constexpr uint32_t kSkippedBoxMs = 5000;

// The position in this table is the stored value: the combo index goes into MultiheadVisibility
// unchanged. A new name may therefore be added at the end, but reordering would change the meaning
// of existing commands.
const char* const kMultiheadNames[] = {"Both eyes (All heads)", "Left eye",         "Right eye",
                                       "Direct: Both eyes",     "Direct: Left eye", "Direct: Right eye"};
// Table position equals the stored alpha method for the image and both masks. The index is written
// and shown without translation, and StepMaxImageSize also passes it to the renderer as the
// method, so the order must stay.
const char* const kAlphaCalcNames[] = {"Color-map: Image-Alpha",
                                       "Color-map: A = 1, if (color <> 0)",
                                       "Color-map: A = 1",
                                       "Color-map: A = R",
                                       "Color-map: A = G",
                                       "Color-map: A = B",
                                       "Color-map: A = mean average(RGB)",
                                       "Color-map: A = min(RGB)",
                                       "Color-map: A = max(RGB)",
                                       "Color-map: A = sum(RGB)",
                                       "Bump-map: dU-dV",
                                       "Bump-map: dU-dV-Luminance",
                                       "Color-map: RGB without Alpha"};
// Table position equals the stored texture calculation of the 3D model's three texture levels.
const char* const kTexCalcNames[] = {"none", "XY", "XZ", "YZ"};
// First and last basic form offered in the list. Forms outside 3 to 20 get no entry, so a command
// holding one shows an empty selection and keeps its form when applied.
constexpr int32_t kFirstTransformForm = 3, kLastTransformForm = 20;

using TLoad = TLumaGRIDObjectLoadObjectCommand;

// The five preferred filter configurations the filter groups compare and copy.
const std::array<TKEL_DShowFilterConfiguration TKEL_MediaInformator::*, 5> kPreferredFilters = {
    &TKEL_MediaInformator::PreferredSource, &TKEL_MediaInformator::PreferredSplitter,
    &TKEL_MediaInformator::PreferredVideoCodec, &TKEL_MediaInformator::PreferredAudioCodec,
    &TKEL_MediaInformator::PreferredAdditionalVideoFilter};

// One value of a slot: written, and the change marked, only when it differs.
template <class Get, class Set, class V>
void PutSlot(TCustomCommandEditor& editor, TLoad& c, int32_t slot, Get get, Set set, const V& value) {
  // The comparison is exact, for floats too. That works because the edits show nine digits: a
  // ratio that was loaded, shown and read back untouched compares equal and does not mark the
  // command as changed.
  if ((c.*get)(slot) == value) return;
  // The change is marked before the setter runs, the same order the written-out groups in
  // ApplyToCommand keep.
  editor.MarkChanged(true);
  (c.*set)(slot, value);
}

// The size is two to the power of the index: 8 gives 256 and 13 gives 8192. An index of -1, from a
// combo without selection, is clamped and reads as 1.
QString TextureSizeName(int32_t index) { return "  " + QString::number(1 << std::clamp(index, 0, 13)); }

// Nine digits give a single-precision value back exactly, so an unchanged text writes nothing.
QString FloatText(double value) { return QString::number(float(value), 'g', 9); }

// Null while no manager exists. Callers take the renderer through this function and provide their
// own fallback, so the dialog also works without a running renderer.
TKEL_D3D_Renderer* Renderer() {
  TLumaGRIDManager* manager = EngineLumaGRIDManager();
  return manager ? &manager->Renderer() : nullptr;
}

// Width divided by height of the screen, with 4:3 as the stand-by value when there is no renderer.
// It feeds the Screen button, its hint and the starting value of the RTarget button.
double ScreenAspectRatio() {
  TKEL_D3D_Renderer* renderer = Renderer();
  return renderer ? renderer->GetAspectRatioScreen() : 4.0 / 3.0;
}

// Falls back to the project ratio kept in the defaults for new images. ApplyToCommand uses the
// result as well, when the base aspect ratio edit holds no readable number.
double ProjectAspectRatio() {
  TKEL_D3D_Renderer* renderer = Renderer();
  return renderer ? renderer->GetAspectRatioProject() : LumaGRIDNewImageDefaults().ProjectAspectRatio;
}

// Translates a stored value into its place in a format list. In the render-target list 21 is found
// at index 3; a value that is not listed gives -1, which the combos show as no selection.
int32_t IndexOf(const auto& values, int32_t value) {
  const auto it = std::find(values.begin(), values.end(), value);
  return it == values.end() ? -1 : int32_t(it - values.begin());
}

// The maximum-size edit as a number: nullopt for an empty text (digits only are typed).
std::optional<int32_t> MaxSizeOf(const QLineEdit* edit) {
  // The text is read as 64 bits and clamped before narrowing. "70000" thus comes back as 65535,
  // and an empty text yields no value at all, which ApplyToCommand treats as "leave the command's
  // size alone".
  bool ok = false;
  const qlonglong v = edit->text().trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return int32_t(std::clamp<qlonglong>(v, 0, kMaxImageSize));
}

// Shows a working value without disturbing someone typing: an edit with the focus is left alone.
// Equal text is not set again either, since setText would move the cursor to the end and drop the
// selection.
void ShowEditText(QLineEdit* edit, const std::string& text) {
  if (edit->hasFocus() || SameTextLocked(edit->text().toStdString(), text)) return;
  edit->setText(QString::fromStdString(text));
}

// Sets a combo from working data. The focused combo keeps its state so that a refresh cannot
// change a choice being made with the keyboard, and signals are blocked so that showing a value is
// not taken for choosing one. An index of -1 clears the selection.
void SelectUnfocused(QComboBox* combo, int index) {
  if (combo->hasFocus() || combo->currentIndex() == index) return;
  const QSignalBlocker block(combo);
  combo->setCurrentIndex(index);
}

// The id of a radio button is its position in the list, and so is its grid row. The ids are stored
// directly as aspect-ratio types, and the callers rely on the rows when they place the ratio edit
// beside the last item, "user defined:".
QButtonGroup* MakeRadioGroup(QGroupBox* group, QGridLayout* grid, std::initializer_list<const char*> items) {
  auto* buttons = new QButtonGroup(group);
  int id = 0;
  for (const char* item : items) {
    auto* radio = new QRadioButton(item, group);
    buttons->addButton(radio, id);
    grid->addWidget(radio, id++, 0);
  }
  return buttons;
}

// Leaves the group as it is when no button has that id, so an unexpected stored type changes
// nothing on screen. In an exclusive button group checking one button releases the previous one.
void SelectRadio(QButtonGroup* group, int id) {
  QAbstractButton* b = group->button(id);
  if (!b || b->hasFocus() || b->isChecked()) return;
  const QSignalBlocker block(group);
  b->setChecked(true);
}

}  // namespace

// Translates between combo index and stored format number: FillFixedLists adds one entry per
// element in this order, FormatSelect maps an index to the number and IndexOf maps it back.
// Element 0 is shown as the default in the plain render-target lists but stays 0 when stored.
const std::array<int32_t, 10> LumaGRIDRendertargetFormatValues = {0, 116, 113, 21, 35, 31, 22, 33, 25, 24};
// The same two-way table for the depth-buffer combos, with a length of its own, so a depth index
// must not be looked up in the render-target table.
const std::array<int32_t, 6> LumaGRIDDepthBufferFormatValues = {0, 71, 73, 75, 77, 80};

// Usable side of one texture field: the power of two less 2, with 4 as the smallest result. Index
// 8 gives 256 - 2 = 254; index 2 would give 2 and is raised to 4. UpdateImageSizeInfos divides by
// this value, so it must stay above zero.
int32_t LumaGRIDTextureFieldSize(int32_t index) { return std::max<int32_t>((1 << std::clamp(index, 0, 13)) - 2, 4); }

// Returns null while the unit holds no editor, which the dialog's destructor checks before it
// saves its page indices.
TLumaGRIDObjectLoadObjectCommandEditor* LoadObjectCommandEditor() { return gLoadObjectEditor.get(); }

// ---------------------------------------------------------------------------------------
// Editor object

TCommandEditorFormClass TLumaGRIDObjectLoadObjectCommandEditor::GetFormClass() const {
  return &CreateCommandEditorForm<TForm_LumaGRIDObjectLoadObjectCommandEditor>;
}

// Copies the command into the dialog in three stages: working copy and media object, then the
// controls that hold values of their own, then pages and refresh marks. The first stages run under
// the busy flag; the page change and the refresh follow after it is released.
void TLumaGRIDObjectLoadObjectCommandEditor::LoadFromCommand() {
  TCustomCommandEditor::LoadFromCommand();
  auto* d = EditorDialogAs<TForm_LumaGRIDObjectLoadObjectCommandEditor>(*this);
  // A dialog of another class, or a command that is not a load-object command, ends the load here
  // with the dialog unchanged.
  auto* c = d ? dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(d->Command) : nullptr;
  if (!c) return;
  {
    // Setting the controls below would otherwise start handlers that write half-loaded values back
    // and refresh in between. The flag falls at the end of this block, which must come before the
    // page change and the final UpdateControls, because both do their work only while it is clear.
    TReentryScope busy(LoadObjectEditorBusy);
    TLumaGRIDLoadObjectWorkingCopy& w = d->Working;
    w.DrawObject = c->DrawObject();
    // A slot is taken over as a whole, including the values of slot 0 that are afterwards edited
    // in controls. Of slot 0, ApplyToCommand reads the file names, texture size, compression,
    // formats, video and render-target flags from here.
    for (int32_t i = 0; i < TLumaGRIDObjectLoadObjectCommand::ImageSlotCount; ++i) w.ImageData[size_t(i)] = c->Slot(i);
    w.ImageRendertargetNonSquare = c->ImageRendertargetNonSquare();
    if (d->MediaData) {
      // A second load reuses the dialog's media object and overwrites its contents, so its
      // registration number stays valid.
      d->MediaData->Assign(c->MediaData(), true, true, true);
    } else if (c->MediaData()) {
      // The dialog now owns this copy through a plain pointer and releases it in its destructor.
      // Edits go to the copy, and the command's own media object is touched in ApplyToCommand
      // alone. When the command has no media object MediaData stays null, hence the tests for it
      // throughout the dialog.
      d->MediaData = TKEL_StreamingMediaDataObject::CreateCopy(c->MediaData()).release();
      // Remembered here so that the destructor can ask the manager about the object without having
      // to read from it.
      d->MediaRegistryID = d->MediaData ? d->MediaData->GetRegistryID() : 0;
    }
    // The effective preload time is loaded, and ApplyToCommand compares against the effective time
    // as well. Mixing it with a raw value would make an untouched command look changed.
    w.PreloadTime = c->GetEffectivePreloadTime();
    d->Label_ImageActualInfos->clear();
    if (TGlobal_streamingMEDIAObjectsManager* media = GetStreamingMediaObjectsManager())
      media->VideoInputDevicesChanged();
    // setText emits textChanged, so LimitMaxImageSizeEdit runs even now. With the busy flag set it
    // may lower a value above 65535 but starts no refresh.
    d->Edit_MaxImageWidth->setText(QString::number(c->MaxImageWidth()));
    d->Edit_MaxImageHeight->setText(QString::number(c->MaxImageHeight()));
    ShowSpinValue(d->SpinEdit_QuadersPerTexturefieldX, c->NumSubQuadratsPerTextureX(), false);
    ShowSpinValue(d->SpinEdit_QuadersPerTexturefieldY, c->NumSubQuadratsPerTextureY(), false);
    SetCheckedQuietly(d->CheckBox_ImageMirrorBorderRGB, c->MirrorBordersRGB());
    SetCheckedQuietly(d->CheckBox_ImageMirrorBorderAlpha, c->MirrorBordersAlpha());
    w.MultiheadVisibility = c->MultiheadVisibility();
    w.LoadOnHeads = c->GetLoadOnHeadsString();
    w.ZImageFile = c->ZImageFile();
    w.LayoutType = c->LayoutType();
    w.ThreeDeeModelFile = c->ThreeDeeModelFile();
    w.ThreeDeeModelLoadOwnTextures = c->ThreeDeeModelLoadOwnTextures();
    w.ThreeDeeModelAutoScale = c->ThreeDeeModelAutoScale();
    for (int32_t k = 0; k < 3; ++k) {
      w.ThreeDeeModelTexCalcOp[size_t(k)] = c->GetThreeDeeModelTexCalcOp(k);
      w.ThreeDeeModelAutoCorrectTexCoords[size_t(k)] = c->GetThreeDeeModelAutoCorrectTexCoords(k);
    }
    w.SurfaceFontType = c->SurfaceFontType();
    w.SurfaceFontName = c->SurfaceFontName();
    w.SurfaceFontHeight = c->SurfaceFontHeight();
    w.SurfaceFontPitch = c->SurfaceFontPitch();
    w.SurfaceFontStyle = c->SurfaceFontStyle();
    w.SurfaceFont_Text = c->SurfaceFontText();
    w.ShaderRendering = c->ShaderRendering();
    w.ShaderFile = c->ShaderFile();
    w.ShaderTechniqueToUse = c->ShaderTechniqueToUse();
    d->ShaderCompileFlags = 0;
    // The assignments are plain structures that ApplyToCommand compares byte by byte with the
    // command's, so they are copied whole here.
    for (int32_t e = 0; e < LumaGRIDShaderAssignmentCount; ++e)
      w.ShaderSetParameter[size_t(e)] = c->ShaderAssignment(e);
    w.ShaderRenderTarget = c->ShaderRenderTarget();

    // Slot 0's values the controls hold.
    const int form = d->ComboBox_BasicForm->findData(int(c->ImageForm()));
    // The entry is looked up by the form number kept as item data, not by position. Form 3 is the
    // first entry; an unlisted form gives -1, which empties the selection and makes ApplyToCommand
    // skip the form.
    if (!d->ComboBox_BasicForm->hasFocus()) d->ComboBox_BasicForm->setCurrentIndex(form);
    SelectUnfocused(d->ComboBox_ImageTextureFieldSize, c->GetTextureSize(0));
    SelectRadio(d->ImageAspectRatioButtons, c->GetAspectRatioType(0));
    SelectUnfocused(d->ComboBox_ImageAlphaCalcMethod, c->GetAlphaCalcMethod(0));
    // Must stand between the texture size and the mipmap count. The spin's maximum follows from
    // the chosen size, and a count set under the limit of the previously edited command could be
    // cut off.
    d->UpdateMipmapLimits();
    ShowSpinValue(d->SpinEdit_ImageMipmapCount, c->GetMipmapCount(0), false);
    // Nine digits let the text return the same float later, see FloatText. This edit is the place
    // where the ratio of slot 0 lives: ApplyToCommand reads the text, not the working copy.
    d->MouseUpDownEdit_ImageAspectRatio->SetText(FloatText(c->GetAspectRatio(0)));
    d->MouseUpDownEdit_ImageWorldAspectRatio->SetText(FloatText(c->ImageWorldAspectRatio()));
    // The two boxes are opposite views of one flag, so both are set here from the same value.
    // Applying reads the outside box alone.
    SetCheckedQuietly(d->CheckBox_lumaGRID_ScaleNewObjects_SMALL, !c->ImageTouchFromOutside());
    SetCheckedQuietly(d->CheckBox_lumaGRID_ScaleNewObjects_BIG, c->ImageTouchFromOutside());
    SetCheckedQuietly(d->CheckBox_ImageAlphafileModulateWithRGB, c->GetModulateAlphaWithRGB(0));
    SetCheckedQuietly(d->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero, c->GetAlphaZeroIfNeighborPixelZero(0));
    // Shows the mask slot that was current before the load. The page change below may switch to
    // another slot, and the refresh then shows that slot's value.
    SetCheckedQuietly(d->CheckBox_MaskTexture_Compressed, c->GetUseTextureCompression(d->CurrentMaskSlot));

    // "No connection" has no place in the spin's range: it shows 0 and is kept unless set.
    d->LoadedIndexConnectedObject = c->IndexConnectedObject();
    // While this stays false the loaded connection is what ApplyConnection carries on, not the
    // number in the spin. A loaded -500, for example, shows as -299 but is kept as -500 until the
    // spin is changed.
    d->IndexConnectedObjectSet = false;
    const int32_t connection = c->IndexConnectedObject() == LumaGRIDNotConnected
                                   ? 0
                                   : std::clamp(c->IndexConnectedObject(), kConnectionMin, kConnectionMax);
    ShowSpinValue(d->SpinEdit_IndexObjectToDraw, connection, false);

    // The remembered page is clamped to the pages that exist, since the number of tabs may differ
    // from the time it was stored.
    d->PageControl_Editor->setCurrentIndex(std::clamp(LastPage(), 0, d->PageControl_Editor->count() - 1));
    d->PageControl_LoadObject_ObjectDataSettings->setCurrentIndex(ObjectDataPageIndex);
    d->PageControl_StreamingMediaSource->setCurrentIndex(MediaSourcePageIndex);
    d->PageControl_StreamingMediaFile_Settings->setCurrentIndex(MediaFileSettingsPageIndex);
    d->PageControl_ShaderSettings->setCurrentIndex(ShaderSettingsPageIndex);
    d->PageControl_ShaderParameterDescriptions->setCurrentIndex(ShaderVariablesPageIndex);
    d->PageControl_streamingMEDIA_Settings->setCurrentIndex(MediaSettingsPageIndex);
    // The working copy is new: every shader and source control shows it again.
    d->EditShaderfileTag = 0;
    d->CheckBoxShaderRenderingTag = 0;
    d->CompilerFlagsTag = 0;
    d->StreamingMediaSourceTag = -1;
  }
  // Run by hand because the page was switched under the busy flag, when the connected slot does
  // nothing. It moves the mask panel to the right page and sets CurrentMaskSlot before the values
  // are shown.
  d->PageControl_LoadObject_ObjectDataSettingsChange();
  // An object that draws another device's object has its picture, mask and layout tabs hidden, so
  // the dialog opens on the basics page instead of the object data page.
  if (d->SpinEdit_IndexObjectToDraw->value() != 0 &&
      d->PageControl_Editor->currentWidget() == d->TabSheet_ObjectParameters)
    d->PageControl_Editor->setCurrentWidget(d->TabSheet_Basics);
  // Shows the loaded working copy once more after a possible page switch. Null as sender stands
  // for a refresh that no particular control caused.
  d->UpdateControls(nullptr);
}

// Writes the dialog into one command, which may be the one being edited or another selected one.
// Groups are compared first and written on a difference, so an unchanged command is not marked.
// The order matters around the media object: its update is opened before the groups, closed after
// the filters are copied, and the image files are brought up to date last.
void TLumaGRIDObjectLoadObjectCommandEditor::ApplyToCommand(TCustomCommand* customCommand) {
  TCustomCommandEditor::ApplyToCommand(customCommand);
  auto* d = EditorDialogAs<TForm_LumaGRIDObjectLoadObjectCommandEditor>(*this);
  auto* c = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(customCommand);
  if (!d || !c) return;
  // Results are written back into the dialog for this command alone. For another selected command
  // the dialog must stay as it is, since it still is the source for the commands that follow.
  const bool edited = c == d->Command;
  // The edited command starts a new count of skipped media settings. At the end of this function
  // the other commands add to the result instead of replacing it.
  if (edited) skippedInPass_ = false;
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  // Joins a group's "all selected" box with the class of this command into one decision. A missing
  // box counts as not ticked.
  auto applies = [&](const QCheckBox* box) { return AppliesToCommand(c, box && box->isChecked(), cls); };
  const TLumaGRIDLoadObjectWorkingCopy& w = d->Working;
  TKEL_StreamingMediaDataObject* media = c->MediaData();
  bool reloadMedia = false, mediaChanged = false, filtersChanged = false;
  // A media object that cannot begin its update within its time-out keeps its media
  // settings this pass; everything else applies.
  const bool mediaUpdating = media && media->BeginUpdate();
  if (media && !mediaUpdating) {
    // Kept for AfterApplyOutsideAccess, which tells the user. Here a log line has to do, because a
    // message box at this point would hold up the threads waiting for the store.
    skippedInPass_ = true;
    WriteLogLine("The media settings of " + c->GetCaption(true) + " were not applied: its media object is busy", true,
                 d->windowTitle().toStdString());
  }

  // 1: object type.
  if (applies(d->CheckBox_Selected_ObjectType)) {
    if (c->DrawObject() != w.DrawObject) {
      MarkChanged(true);
      c->SetDrawObject(w.DrawObject);
    }
    // Whether the streams are on belongs to the object type group and comes from the dialog's
    // media object, because the boxes for video and audio write their state there directly.
    if (d->MediaData && c->HasVideoStream() != d->MediaData->HasVideo()) {
      MarkChanged(true);
      c->SetStreamVideo(d->MediaData->HasVideo());
      mediaChanged = true;
    }
    if (d->MediaData && c->HasAudioStream() != d->MediaData->HasAudio()) {
      MarkChanged(true);
      c->SetStreamAudio(d->MediaData->HasAudio());
      mediaChanged = true;
    }
  }
  // 2-4: heads, preload, visibility.
  if (applies(d->CheckBox_Selected_HeadsToLoadList) && c->GetLoadOnHeadsString() != w.LoadOnHeads) {
    MarkChanged(true);
    c->SetLoadOnHeadsString(w.LoadOnHeads);
    // The command may hold the list in another spelling than the one typed. Reading it back keeps
    // the next comparison from finding a difference again and lets the edit show what is stored.
    if (edited) d->Working.LoadOnHeads = c->GetLoadOnHeadsString();
  }
  if (applies(d->CheckBox_Selected_PreloadTime) && c->GetEffectivePreloadTime() != w.PreloadTime) {
    MarkChanged(true);
    c->SetPreloadTime(w.PreloadTime);
  }
  if (applies(d->CheckBox_Selected_MultiheadVisibility) && c->MultiheadVisibility() != w.MultiheadVisibility) {
    MarkChanged(true);
    c->SetMultiheadVisibility(w.MultiheadVisibility);
  }
  // 5-18: the media settings.
  if (mediaUpdating && d->MediaData) ApplyMediaGroups(*d, *c, reloadMedia, mediaChanged, filtersChanged);

  // 19-23.
  if (applies(d->CheckBox_Selected_ImageScaling)) {
    // One box is enough, as the toggled handlers keep its partner opposite.
    const bool outside = d->CheckBox_lumaGRID_ScaleNewObjects_BIG->isChecked();
    if (c->ImageTouchFromOutside() != outside) {
      MarkChanged(true);
      c->SetImageTouchFromOutside(outside);
    }
  }
  if (applies(d->CheckBox_Selected_ImageWorldAspectRatio)) {
    float ratio = 0.0f;
    // An empty or unreadable text falls back to the project's ratio, in contrast to the image's
    // own ratio below, which falls back to 1.
    if (!ReadEditNumber(d->MouseUpDownEdit_ImageWorldAspectRatio->text(), ratio)) ratio = float(ProjectAspectRatio());
    if (c->ImageWorldAspectRatio() != ratio) {
      MarkChanged(true);
      c->SetImageWorldAspectRatio(ratio);
    }
  }
  if (applies(d->CheckBox_Selected_ImageAspectRatio)) {
    // The button id is the stored type, 0 to 3. It is -1 when no button is checked, and then the
    // type is left alone.
    const int type = d->ImageAspectRatioButtons->checkedId();
    if (type >= 0 && c->GetAspectRatioType(0) != type) {
      MarkChanged(true);
      c->SetAspectRatioType(0, uint8_t(type));
    }
    float ratio = 1.0f;
    if (!ReadEditNumber(d->MouseUpDownEdit_ImageAspectRatio->text(), ratio)) ratio = 1.0f;
    // The ratio is stored whichever type is chosen, so a user-defined value survives a switch to
    // another type and back.
    PutSlot(*this, *c, 0, &TLoad::GetAspectRatio, &TLoad::SetAspectRatio, ratio);
  }
  if (applies(d->CheckBox_Selected_ImageAlphaChannel)) {
    const int method = d->ComboBox_ImageAlphaCalcMethod->currentIndex();
    // While the list is dropped down the choice is still open, so nothing is written in that
    // state. The method follows with the next apply after the list has closed.
    if (method >= 0 && !d->ComboBox_ImageAlphaCalcMethod->view()->isVisible() && c->GetAlphaCalcMethod(0) != method) {
      MarkChanged(true);
      c->SetAlphaCalcMethod(0, method);
    }
    const bool zero = d->CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero->isChecked();
    PutSlot(*this, *c, 0, &TLoad::GetAlphaZeroIfNeighborPixelZero, &TLoad::SetAlphaZeroIfNeighborPixelZero, zero);
  }
  const TLumaGRIDObjectLoadObject_ImageSlot& image = w.ImageData[0];
  if (applies(d->CheckBox_Selected_ImageCompressed) && c->GetUseTextureCompression(0) != image.UseTextureCompression) {
    MarkChanged(true);
    c->SetUseTextureCompression(0, image.UseTextureCompression);
  }
  // 24: the texture size keeps the vertex count.
  auto showSubQuads = [&](bool adjusted) {
    // Changing the texture size or the picture can make the command adapt its sub-quads. The two
    // spins must then follow, or the later sub-quad group would read the old numbers and undo the
    // adjustment. Other commands do not touch the spins.
    if (!adjusted || !edited) return;
    ShowSpinValue(d->SpinEdit_QuadersPerTexturefieldX, c->NumSubQuadratsPerTextureX(), false);
    ShowSpinValue(d->SpinEdit_QuadersPerTexturefieldY, c->NumSubQuadratsPerTextureY(), false);
  };
  if (applies(d->CheckBox_Selected_ImageTextures) && c->GetTextureSize(0) != image.TextureSize) {
    MarkChanged(true);
    // The vertex count has to be taken before the size changes: it is the target the sub-quads are
    // adjusted to afterwards. Taken later, it would describe the new size and there would be
    // nothing to keep.
    const int32_t vertices = c->EstimateVertexCount();
    c->SetTextureSize(0, image.TextureSize);
    showSubQuads(c->AdjustSubQuadsToVertexCount(vertices));
  }
  // 25-31.
  if (applies(d->CheckBox_Selected_ImageMipmapCount)) {
    int32_t count = 0;
    // Goes by the text in the spin, so a box without a usable number writes nothing. For slot 0
    // the spin is the source of the count; the masks keep theirs in the working copy.
    if (SpinTextValue(d->SpinEdit_ImageMipmapCount, count) && c->GetMipmapCount(0) != count) {
      MarkChanged(true);
      c->SetMipmapCount(0, count);
    }
  }
  // Applies three independent format groups of one slot, each with its own box: the target itself,
  // motion blur and depth buffer. The stored numbers are compared and written, not the list
  // positions.
  auto applyFormats = [&](int32_t slot, QCheckBox* target, QCheckBox* blur, QCheckBox* depth) {
    const TLumaGRIDObjectLoadObject_ImageSlot& s = w.ImageData[size_t(slot)];
    if (applies(target) && c->GetRenderTargetTextureFormat(slot) != s.RenderTarget_TextureFormat) {
      MarkChanged(true);
      c->SetRenderTargetTextureFormat(slot, s.RenderTarget_TextureFormat);
    }
    if (applies(blur) && c->GetRenderTargetMotionBlurTextureFormat(slot) != s.RenderTarget_MotionBlurTextureFormat) {
      MarkChanged(true);
      c->SetRenderTargetMotionBlurTextureFormat(slot, s.RenderTarget_MotionBlurTextureFormat);
    }
    if (applies(depth) && c->GetRenderTargetDepthBufferFormat(slot) != s.RenderTarget_DepthBufferFormat) {
      MarkChanged(true);
      c->SetRenderTargetDepthBufferFormat(slot, s.RenderTarget_DepthBufferFormat);
    }
  };
  applyFormats(0, d->CheckBox_Selected_Image_Rendertarget, d->CheckBox_Selected_Image_Rendertarget_MotionBlur,
               d->CheckBox_Selected_Image_Rendertarget_Depth_Buffer);
  // Uses the mask slot shown last, even when another page is open now. The other mask values go
  // through ApplyMaskGroups, which does nothing unless a mask page is in front.
  applyFormats(d->CurrentMaskSlot, d->CheckBox_Selected_Mask_Rendertarget,
               d->CheckBox_Selected_Mask_Rendertarget_MotionBlur, d->CheckBox_Selected_Mask_Rendertarget_Depth_Buffer);
  // 32: the picture, only while the object draws its own content.
  if (d->SpinEdit_IndexObjectToDraw->value() == 0 && applies(d->CheckBox_Selected_ImageFile) &&
      (c->GetImageFileName(0) != image.Properties.FileName || c->GetVideoPlayback(0) != image.VideoPlayback ||
       c->GetRendertarget(0) != image.Rendertarget ||
       c->ImageRendertargetNonSquare() != w.ImageRendertargetNonSquare)) {
    MarkChanged(true);
    // Both render-target flags are set before the vertices are estimated, so the estimate is taken
    // for the new kind of slot. The switch of file or video below is then the step the sub-quads
    // are balanced against.
    c->SetRendertarget(0, image.Rendertarget);
    c->SetImageRendertargetNonSquare(w.ImageRendertargetNonSquare);
    const int32_t vertices = c->EstimateVertexCount();
    // With the video flag unchanged the file name is simply written. When the flag changes, the
    // setter for video playback is called instead and the name is not written here.
    if (c->GetVideoPlayback(0) == image.VideoPlayback) {
      c->SetImageFileName(0, image.Properties.FileName);
    } else {
      c->SetVideoPlayback(0, image.VideoPlayback);
      // After the switch the command's own file name counts, so it is read back and the edit shows
      // the name that is really stored.
      if (edited) d->Working.ImageData[0].Properties.FileName = c->GetImageFileName(0);
    }
    showSubQuads(c->AdjustSubQuadsToVertexCount(vertices));
  }
  // 33.
  if (applies(d->CheckBox_Selected_ImageAlphaSourcefile)) {
    // Alpha file and modulate box share one "all selected" box but are compared separately, so a
    // changed box alone does not write the file name again.
    PutSlot(*this, *c, 0, &TLoad::GetAlphaFileName, &TLoad::SetAlphaFileName, image.Properties.AlphaFileName);
    const bool modulate = d->CheckBox_ImageAlphafileModulateWithRGB->isChecked();
    PutSlot(*this, *c, 0, &TLoad::GetModulateAlphaWithRGB, &TLoad::SetModulateAlphaWithRGB, modulate);
  }
  // 34: the mask of the mask page shown.
  ApplyMaskGroups(*d, *c);
  // 35: an empty maximum size keeps the command's value.
  if (applies(d->CheckBox_Selected_MaximageSize)) {
    // An edit with the focus is skipped because its number may be half typed: on the way to 1024
    // it reads 1, 10 and 102. The value is taken over once the focus has gone, which is what the
    // "A" button brings about.
    if (!d->Edit_MaxImageWidth->hasFocus())
      if (const auto width = MaxSizeOf(d->Edit_MaxImageWidth); width && *width != c->MaxImageWidth()) {
        MarkChanged(true);
        c->SetMaxImageWidth(*width);
      }
    if (!d->Edit_MaxImageHeight->hasFocus())
      if (const auto height = MaxSizeOf(d->Edit_MaxImageHeight); height && *height != c->MaxImageHeight()) {
        MarkChanged(true);
        c->SetMaxImageHeight(*height);
      }
  }
  // 36, 37.
  if (applies(d->CheckBox_Selected_ImageNumberOfSubQuaders)) {
    // X and Y are checked separately, so an unreadable text in one spin does not hold back the
    // other.
    int32_t x = 0, y = 0;
    if (SpinTextValue(d->SpinEdit_QuadersPerTexturefieldX, x) && c->NumSubQuadratsPerTextureX() != x) {
      MarkChanged(true);
      c->SetNumSubQuadratsPerTextureX(x);
    }
    if (SpinTextValue(d->SpinEdit_QuadersPerTexturefieldY, y) && c->NumSubQuadratsPerTextureY() != y) {
      MarkChanged(true);
      c->SetNumSubQuadratsPerTextureY(y);
    }
  }
  if (applies(d->CheckBox_Selected_ImageBorders)) {
    const bool rgb = d->CheckBox_ImageMirrorBorderRGB->isChecked();
    const bool alpha = d->CheckBox_ImageMirrorBorderAlpha->isChecked();
    // The two flags form one group: when either differs, both are written under a single change.
    if (c->MirrorBordersRGB() != rgb || c->MirrorBordersAlpha() != alpha) {
      MarkChanged(true);
      c->SetMirrorBordersRGB(rgb);
      c->SetMirrorBordersAlpha(alpha);
    }
  }
  // 38.
  ApplyConnection(*d, *c);
  // 39: without a listed form nothing is written.
  if (applies(d->CheckBox_Selected_Appearance)) {
    const QVariant form = d->ComboBox_BasicForm->currentData();
    // The item data is the form number, so form 3 at list position 0 compares as 3. Without a
    // selection the data is invalid and the command keeps its form.
    if (form.isValid() && c->ImageForm() != form.toInt()) {
      MarkChanged(true);
      c->SetImageForm(form.toInt());
    }
  }
  // 40-46.
  if (applies(d->CheckBox_Selected_ZImage) && c->ZImageFile() != w.ZImageFile) {
    MarkChanged(true);
    c->SetZImageFile(w.ZImageFile);
  }
  if (applies(d->CheckBox_Selected_LayoutType) && c->LayoutType() != w.LayoutType) {
    MarkChanged(true);
    c->SetLayoutType(w.LayoutType);
  }
  if (applies(d->CheckBox_Selected_3DModel_File) && c->ThreeDeeModelFile() != w.ThreeDeeModelFile) {
    MarkChanged(true);
    c->SetThreeDeeModelFile(w.ThreeDeeModelFile);
  }
  if (applies(d->CheckBox_Selected_ThreedeeModel_Options)) {
    // Eight values make up this group: two flags plus a calculation and a correction flag for
    // three texture levels. They are compared together and, when one differs, written together.
    bool differs = c->ThreeDeeModelLoadOwnTextures() != w.ThreeDeeModelLoadOwnTextures ||
                   c->ThreeDeeModelAutoScale() != w.ThreeDeeModelAutoScale;
    for (int32_t k = 0; k < 3; ++k)
      differs = differs || c->GetThreeDeeModelTexCalcOp(k) != w.ThreeDeeModelTexCalcOp[size_t(k)] ||
                c->GetThreeDeeModelAutoCorrectTexCoords(k) != w.ThreeDeeModelAutoCorrectTexCoords[size_t(k)];
    if (differs) {
      MarkChanged(true);
      c->SetThreeDeeModelLoadOwnTextures(w.ThreeDeeModelLoadOwnTextures);
      c->SetThreeDeeModelAutoScale(w.ThreeDeeModelAutoScale);
      for (int32_t k = 0; k < 3; ++k) {
        c->SetThreeDeeModelTexCalcOp(k, w.ThreeDeeModelTexCalcOp[size_t(k)]);
        c->SetThreeDeeModelAutoCorrectTexCoords(k, w.ThreeDeeModelAutoCorrectTexCoords[size_t(k)]);
      }
    }
  }
  if (applies(d->CheckBox_Selected_Text_Type) && c->SurfaceFontType() != w.SurfaceFontType) {
    MarkChanged(true);
    c->SetSurfaceFontType(w.SurfaceFontType);
  }
  if (applies(d->CheckBox_Selected_Text_Font) &&
      (c->SurfaceFontName() != w.SurfaceFontName || c->SurfaceFontHeight() != w.SurfaceFontHeight ||
       c->SurfaceFontPitch() != w.SurfaceFontPitch || c->SurfaceFontStyle() != w.SurfaceFontStyle)) {
    // Name, height, pitch and style travel as one font, so the setters run as a block and the
    // command does not keep parts of two fonts.
    MarkChanged(true);
    c->SetSurfaceFontName(w.SurfaceFontName);
    c->SetSurfaceFontHeight(w.SurfaceFontHeight);
    c->SetSurfaceFontPitch(w.SurfaceFontPitch);
    c->SetSurfaceFontStyle(w.SurfaceFontStyle);
  }
  if (applies(d->CheckBox_Selected_Text_Content) && c->SurfaceFontText() != w.SurfaceFont_Text) {
    MarkChanged(true);
    c->SetSurfaceFontText(w.SurfaceFont_Text);
  }
  // 47-59: the shader; entry 10 of the assignments is never written.
  if (applies(d->CheckBox_Selected_ShaderRendering) &&
      (c->ShaderRendering() != w.ShaderRendering || !SameTextLocked(c->ShaderFile(), w.ShaderFile))) {
    // The switch and the file name go together. A changed name reaches the command even when
    // shader rendering is off on both sides.
    MarkChanged(true);
    c->SetShaderRendering(w.ShaderRendering);
    c->SetShaderFile(w.ShaderFile);
  }
  if (applies(d->CheckBox_Selected_ShaderTechniqueToUse) && c->ShaderTechniqueToUse() != w.ShaderTechniqueToUse) {
    MarkChanged(true);
    c->SetShaderTechniqueToUse(w.ShaderTechniqueToUse);
  }
  // Compares the raw bytes of both structures. This holds as long as the type is plain data
  // without pointers or strings; padding bytes take part too, so values should be copied as whole
  // structures.
  if (applies(d->CheckBox_Selected_ShaderRendertarget0) &&
      std::memcmp(&c->ShaderRenderTarget(), &w.ShaderRenderTarget, sizeof(TLumaGRIDShaderRenderTarget)) != 0) {
    MarkChanged(true);
    c->ShaderRenderTarget() = w.ShaderRenderTarget;
  }
  // Ten assignments, each with its own "all selected" box. The bytes are compared as for the
  // render target, which makes a whole-structure copy in LoadFromCommand come out equal.
  for (int32_t e = 0; e < 10; ++e) {
    const TLumaGRIDShaderAssignment& a = w.ShaderSetParameter[size_t(e)];
    if (applies(d->CheckBox_Selected_ShaderSubtrack[size_t(e)]) &&
        std::memcmp(&c->ShaderAssignment(e), &a, sizeof(TLumaGRIDShaderAssignment)) != 0) {
      MarkChanged(true);
      c->SetShaderAssignment(e, a);
    }
  }

  // Filter propagation.
  if (filtersChanged) {
    MarkChanged(true);
    // For a command other than the edited one the filters are copied only with the reset/update
    // box of the file-source frame ticked. The change itself was already marked above.
    if (edited || d->FilterFrameSelected(TLumaGRIDFilterFrameBox::ResetUpdate)) {
      TKEL_MediaInformator* info = media->GetInformator();
      TKEL_MediaInformator* from = d->MediaData->GetInformator();
      if (info && from) {
        // The member pointers pick the same five configurations ApplyMediaGroups compared, so
        // comparing and copying cannot drift apart when the table is extended.
        for (size_t k = 0; k < kPreferredFilters.size(); ++k) (info->*kPreferredFilters[k]).Assign(&(from->*kPreferredFilters[k]));
        // The filters found with the former preferences no longer count, so the used ids are
        // cleared before the informator is marked dirty.
        info->ClearUsedFilterIDs(true, true, true);
        info->MarkDirty(true);
      }
    }
    // New filters take effect for a file by loading it again; other source types are not reloaded
    // for this reason. A reload asked for earlier, by a changed loop setting, is kept.
    reloadMedia = reloadMedia || media->GetSourceType() == 0;
  }
  // Closes the update opened near the top. Between the two points the function must not return
  // early, or the media object would stay locked; the refresh and the copying back below also come
  // after it on purpose.
  if (mediaUpdating) media->EndUpdate(true);
  if (filtersChanged && edited && d->MediaData->GetSourceType() == 0)
    d->Frame_KEL_DSFilterConfiguration_FileSource->Refresh();
  // Runs after all groups, so one call covers every file, size and source change of this pass. It
  // is skipped when nothing changed and no reload was asked for.
  if (reloadMedia || ValueChanged()) {
    c->UpdateImageFiles(false, reloadMedia);
    if (edited && reloadMedia && d->MediaData) {
      // After a reload the command's media object may hold other values than the dialog's copy.
      // The copy is renewed and shown for the edited command, so that the next apply does not
      // write the old state back.
      d->MediaData->Assign(media, true, true, true);
      d->UpdateControls(nullptr);
    }
  }
  (void)mediaChanged;
  // The edited command replaces the result of earlier passes, the others are added to it. One busy
  // media object in the selection is therefore enough for the message on closing.
  if (edited)
    mediaGroupsSkipped_ = skippedInPass_;
  else
    mediaGroupsSkipped_ = mediaGroupsSkipped_ || skippedInPass_;
}

// Copies media settings from the dialog's object to the command's, group by group. The caller must
// hold the target's update and have checked that both objects exist, since both are dereferenced
// at once. The results go back by reference: a reload is asked for by a changed loop setting, and
// a filter change is completed by the caller.
void TLumaGRIDObjectLoadObjectCommandEditor::ApplyMediaGroups(TForm_LumaGRIDObjectLoadObjectCommandEditor& d,
                                                              TLumaGRIDObjectLoadObjectCommand& c, bool& reloadMedia,
                                                              bool& mediaChanged, bool& filtersChanged) {
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  auto applies = [&](bool checked) { return AppliesToCommand(&c, checked, cls); };
  auto box = [](const QCheckBox* b) { return b && b->isChecked(); };
  TKEL_StreamingMediaDataObject& from = *d.MediaData;
  TKEL_StreamingMediaDataObject& to = *c.MediaData();
  // Wraps the write of a group so that marking the change cannot be forgotten. The engine and
  // clock groups below mark theirs themselves.
  auto change = [&](auto&& write) {
    MarkChanged(true);
    write();
    mediaChanged = true;
  };
  // 5: the engine.
  if (applies(box(d.CheckBox_Selected_streamingMEDIA_Engine_Video)) &&
      (to.VMBE_UseGlobalSettings != from.VMBE_UseGlobalSettings || to.VMBE_ON != from.VMBE_ON ||
       to.VMBE_BufferLengthTotal != from.VMBE_BufferLengthTotal ||
       to.VMBE_BufferStepOffset != from.VMBE_BufferStepOffset ||
       to.VMBE_FrameBlendingTechnique != from.VMBE_FrameBlendingTechnique)) {
    // Five engine values form one group, so the target does not end up with, say, its old buffer
    // length and a new step offset.
    MarkChanged(true);
    to.VMBE_UseGlobalSettings = from.VMBE_UseGlobalSettings;
    to.VMBE_ON = from.VMBE_ON;
    to.VMBE_BufferLengthTotal = from.VMBE_BufferLengthTotal;
    to.VMBE_BufferStepOffset = from.VMBE_BufferStepOffset;
    to.VMBE_FrameBlendingTechnique = from.VMBE_FrameBlendingTechnique;
  }
  // 6: the clock.
  if (applies(box(d.CheckBox_Selected_streamingMEDIA_Clock)) &&
      (to.UseOwnClock != from.UseOwnClock || to.Loop != from.Loop ||
       to.Loop_CrossfadeTime != from.Loop_CrossfadeTime)) {
    MarkChanged(true);
    // Has to be worked out before the loop flag is copied two lines below: afterwards both sides
    // are equal and no reload would be asked for. The own clock and the crossfade time need no
    // reload.
    reloadMedia = reloadMedia || to.Loop != from.Loop;
    to.UseOwnClock = from.UseOwnClock;
    to.Loop = from.Loop;
    to.Loop_CrossfadeTime = from.Loop_CrossfadeTime;
  }
  // 7.
  if (applies(box(d.CheckBox_Selected_streamingMediaType)) && to.GetSourceType() != from.GetSourceType())
    change([&] { to.SetSourceType(from.GetSourceType()); });
  // 8-10: a capture device's filters.
  if (from.GetSourceType() == 1) {
    // Ties a frame's "selected" box to the accessor of its filter configuration. The accessor is a
    // member pointer, so one loop can call it on the dialog's object and on the command's.
    struct TFilterGroup {
      TLumaGRIDFilterFrameBox Box;
      TKEL_DShowFilterConfiguration* (TKEL_StreamingMediaDataObject::*Config)();
    };
    const TFilterGroup groups[] = {
        {TLumaGRIDFilterFrameBox::CaptureDevice, &TKEL_StreamingMediaDataObject::GetSourceFilterConfig},
        {TLumaGRIDFilterFrameBox::Crossbar, &TKEL_StreamingMediaDataObject::GetSplitterFilterConfig},
        {TLumaGRIDFilterFrameBox::AdditionalFilter, &TKEL_StreamingMediaDataObject::GetAdditionalVideoFilterConfig}};
    for (const TFilterGroup& g : groups) {
      TKEL_DShowFilterConfiguration* source = (from.*g.Config)();
      TKEL_DShowFilterConfiguration* target = (to.*g.Config)();
      // A configuration missing on either side skips the group, as does one that is already equal.
      // The test for null has to come first because the comparison uses the pointer.
      if (!source || !target || !applies(d.FilterFrameSelected(g.Box)) || target->IsEqualTo(source)) continue;
      change([&] {
        // For the device itself the source name and index of the media object follow the chosen
        // filter. Crossbar and additional filter leave the source alone.
        if (g.Box == TLumaGRIDFilterFrameBox::CaptureDevice) {
          to.SetSourceType(1);
          to.SetSourceName(source->FilterName);
          to.SetSourceIndex(source->FilterIndex);
        }
        target->Assign(source);
      });
      // The caller then copies the preferred filters as well, and refreshes the target's
      // informator.
      filtersChanged = true;
    }
  }
  // 11-18: a file's source, positions, rate, volume, streams and filters.
  if (from.GetSourceType() != 0) return;
  if (applies(box(d.CheckBox_Selected_StreamingMedia_Source_File)) &&
      (to.GetSourceName() != from.GetSourceName() || to.GetSourceIndex() != from.GetSourceIndex()))
    change([&] {
      to.SetSourceName(from.GetSourceName());
      to.SetSourceIndex(from.GetSourceIndex());
    });
  if (applies(box(d.CheckBox_Selected_StreamingMedia_PlayfromPosition)) &&
      to.GetPlayFromPosMS() != from.GetPlayFromPosMS())
    change([&] { to.SetPlayFromPosMS(from.GetPlayFromPosMS()); });
  // End position in milliseconds, compared and written by itself: a command can take the new start
  // position and keep its own end when just one of the two boxes is ticked.
  if (applies(box(d.CheckBox_Selected_StreamingMedia_PlayToPosition)) && to.GetPlayToPosMS() != from.GetPlayToPosMS())
    change([&] { to.SetPlayToPosMS(from.GetPlayToPosMS()); });
  if (applies(box(d.CheckBox_Selected_StreamingMedia_PlaybackRate)) && to.GetPlaybackRate() != from.GetPlaybackRate())
    change([&] { to.SetPlaybackRate(from.GetPlaybackRate()); });
  if (applies(box(d.CheckBox_Selected_StreamingMedia_AudioMasterVolume)) &&
      to.GetAudioMasterVolumeFactor() != from.GetAudioMasterVolumeFactor())
    change([&] { to.SetAudioMasterVolumeFactor(from.GetAudioMasterVolumeFactor()); });
  if (applies(box(d.CheckBox_Selected_VideoStreamID)) && to.GetVideoStreamIndex() != from.GetVideoStreamIndex())
    change([&] { to.SetVideoStreamIndex(from.GetVideoStreamIndex()); });
  if (applies(box(d.CheckBox_Selected_AudioStreamID)) && to.GetAudioStreamIndex() != from.GetAudioStreamIndex())
    change([&] { to.SetAudioStreamIndex(from.GetAudioStreamIndex()); });
  TKEL_MediaInformator* info = from.GetInformator();
  TKEL_MediaInformator* own = to.GetInformator();
  // Starts false when either side has no informator. The file's filter group then counts as
  // different, so the caller gets the chance to bring the target up to date.
  bool preferredEqual = info && own;
  for (size_t k = 0; preferredEqual && k < kPreferredFilters.size(); ++k)
    preferredEqual = (own->*kPreferredFilters[k]).IsEqualTo(&(info->*kPreferredFilters[k]));
  if (applies(d.FilterFrameSelected(TLumaGRIDFilterFrameBox::FileSource)) &&
      ((info && info->NeedsAnalysis.load()) || !preferredEqual)) {
    // Only reports the difference. The copying is left to ApplyToCommand, which does it once for
    // the capture and the file case and while the update is still open.
    mediaChanged = true;
    filtersChanged = true;
  }
}

// Writes the mask whose page is in front. Unlike slot 0, the values come from the working copy,
// because both masks share one set of controls and the controls can show just one of them.
void TLumaGRIDObjectLoadObjectCommandEditor::ApplyMaskGroups(TForm_LumaGRIDObjectLoadObjectCommandEditor& d,
                                                             TLumaGRIDObjectLoadObjectCommand& c) {
  QWidget* page = d.PageControl_LoadObject_ObjectDataSettings->currentWidget();
  // Mask page 1 gives slot 1 and mask page 2 gives slot 2. On the other pages the result is 0, the
  // image slot, which this function must not touch, so it returns.
  const int32_t m = page == d.TabSheet_LoadImage_Mask_1 ? 1 : page == d.TabSheet_LoadImage_Mask_2 ? 2 : 0;
  if (m == 0) return;
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  auto applies = [&](const QCheckBox* box) { return AppliesToCommand(&c, box->isChecked(), cls); };
  const TLumaGRIDObjectLoadObject_ImageSlot& s = d.Working.ImageData[size_t(m)];
  if (applies(d.CheckBox_Selected_MaskTexture) && c.GetTextureSize(m) != s.TextureSize) {
    MarkChanged(true);
    c.SetTextureSize(m, s.TextureSize);
  }
  // The handler of the mask spin stores the count in the working copy, so there is no spin text to
  // read as there is for slot 0.
  if (applies(d.CheckBox_Selected_MaskMipmapCount) && c.GetMipmapCount(m) != s.MipmapCount) {
    MarkChanged(true);
    c.SetMipmapCount(m, s.MipmapCount);
  }
  if (applies(d.CheckBox_Selected_MaskAspectRatio)) {
    // Type and ratio are compared separately through PutSlot. With one of them equal just the
    // other is written.
    PutSlot(*this, c, m, &TLoad::GetAspectRatioType, &TLoad::SetAspectRatioType, s.AspectRatioType);
    PutSlot(*this, c, m, &TLoad::GetAspectRatio, &TLoad::SetAspectRatio, s.AspectRatio);
  }
  if (applies(d.CheckBox_Selected_MaskAlphaChannel)) {
    PutSlot(*this, c, m, &TLoad::GetAlphaCalcMethod, &TLoad::SetAlphaCalcMethod, s.Properties.AlphaCalcMethod);
    PutSlot(*this, c, m, &TLoad::GetAlphaZeroIfNeighborPixelZero, &TLoad::SetAlphaZeroIfNeighborPixelZero,
            s.Properties.AlphaZeroIfNeighborPixelZero);
  }
  if (applies(d.CheckBox_Selected_MaskCompressed) && c.GetUseTextureCompression(m) != s.UseTextureCompression) {
    MarkChanged(true);
    c.SetUseTextureCompression(m, s.UseTextureCompression);
  }
  // File name, video flag and render-target flag describe one source. When one of them differs the
  // three are written as a set.
  if (applies(d.CheckBox_Selected_MaskFile) &&
      (c.GetImageFileName(m) != s.Properties.FileName || c.GetVideoPlayback(m) != s.VideoPlayback ||
       c.GetRendertarget(m) != s.Rendertarget)) {
    MarkChanged(true);
    c.SetImageFileName(m, s.Properties.FileName);
    c.SetVideoPlayback(m, s.VideoPlayback);
    c.SetRendertarget(m, s.Rendertarget);
  }
  if (applies(d.CheckBox_Selected_MaskAlphaSourcefile)) {
    PutSlot(*this, c, m, &TLoad::GetAlphaFileName, &TLoad::SetAlphaFileName, s.Properties.AlphaFileName);
    PutSlot(*this, c, m, &TLoad::GetModulateAlphaWithRGB, &TLoad::SetModulateAlphaWithRGB,
            s.Properties.ModulateAlphaWithRGB);
  }
}

// Writes the connection to another device, which is stored relative to the command's own address.
// "Absolute" gives every command the same target device, "relative" the same distance. With the
// edited command at address 10 and a value of 5, the absolute way makes a command at address 12
// store 3, since both mean device 15; the relative way makes it store 5.
void TLumaGRIDObjectLoadObjectCommandEditor::ApplyConnection(TForm_LumaGRIDObjectLoadObjectCommandEditor& d,
                                                             TLumaGRIDObjectLoadObjectCommand& c) {
  const TCommandClassDescriptor* cls = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
  // The value to carry: the operator's, else the loaded one ("no connection" stays none).
  const int32_t value =
      d.IndexConnectedObjectSet ? d.SpinEdit_IndexObjectToDraw->value() : d.LoadedIndexConnectedObject;
  const bool edited = &c == d.Command;
  // Until the spin is set, the edited command keeps what it has. Without this test a value that
  // the spin cannot show would be replaced by the clamped or zero display value.
  if (edited && !d.IndexConnectedObjectSet) return;
  const int32_t own = c.IndexConnectedObject();
  if (AppliesToCommand(&c, d.CheckBox_Selected_IndexObjectToDraw_Absolute->isChecked(), cls)) {
    // "No connection" is a marker, not a distance, so it must not enter the address sum. It is
    // passed on as it is; a command that was unconnected gets the distance from its own address.
    if (value == LumaGRIDNotConnected || own == LumaGRIDNotConnected) {
      const int32_t target = value == LumaGRIDNotConnected ? value : value + d.Command->Address() - c.Address();
      if (own != target) {
        MarkChanged(true);
        c.SetIndexConnectedObject(target);
      }
      return;
    }
    // Compares the two target devices in 64 bits, so large addresses cannot overflow. With 5 at
    // address 10 and 3 at address 12 both sides are 15 and the command is left unmarked.
    if (int64_t(value) + d.Command->Address() != int64_t(c.Address()) + own) {
      MarkChanged(true);
      c.SetIndexConnectedObject(value + d.Command->Address() - c.Address());
    }
    return;
  }
  // Reached when the absolute way does not apply. The number is handed over unchanged, "no
  // connection" included.
  if (AppliesToCommand(&c, d.CheckBox_Selected_IndexObjectToDraw_Relative->isChecked(), cls) && value != own) {
    MarkChanged(true);
    c.SetIndexConnectedObject(value);
  }
}

// Reports skipped media settings, and does so while the dialog is closing; during live updates the
// log line written in ApplyToCommand has to do.
void TLumaGRIDObjectLoadObjectCommandEditor::AfterApplyOutsideAccess() {
  auto* d = EditorDialogAs<TForm_LumaGRIDObjectLoadObjectCommandEditor>(*this);
  // Outside the store's access: the box must not hold the output threads back.
  if (d && d->Closing && mediaGroupsSkipped_)
    TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
        "The media settings could not be applied to every command: a media object is busy.\r\n"
        "Press OK again to retry.",
        d->windowTitle().toStdString(), kSkippedBoxMs, MB_ICONWARNING);
}

// ---------------------------------------------------------------------------------------
// Dialog

TForm_LumaGRIDObjectLoadObjectCommandEditor::TForm_LumaGRIDObjectLoadObjectCommandEditor(QWidget* parent)
    : TForm_CustomCommandEditor(parent) {
  setObjectName("Form_LumaGRIDObjectLoadObjectCommandEditor");
  setWindowTitle("Edit load-object command");
  // The base class provides the outer tab control, and this dialog adds its page to it. The build
  // functions called below create the members; the order of the calls follows what needs what.
  TabSheet_ObjectParameters = new QWidget(PageControl_Editor);
  TabSheet_ObjectParameters->setObjectName("TabSheet_ObjectParameters");
  PageControl_Editor->addTab(TabSheet_ObjectParameters, "Object data");
  auto* layout = new QVBoxLayout(TabSheet_ObjectParameters);
  // Creates both group boxes that are placed in the row right after it, so it has to run first.
  BuildObjectType(TabSheet_ObjectParameters);
  auto* top = new QHBoxLayout;
  top->addWidget(GroupBox_ObjectType, 1);
  top->addWidget(GroupBox_DrawObjectOfObjectDevice, 1);
  layout->addLayout(top);

  PageControl_LoadObject_ObjectDataSettings = new QTabWidget(TabSheet_ObjectParameters);
  PageControl_LoadObject_ObjectDataSettings->setObjectName("PageControl_LoadObject_ObjectDataSettings");
  auto page = [this](QWidget*& sheet, const char* name, const char* caption) {
    sheet = new QWidget(PageControl_LoadObject_ObjectDataSettings);
    sheet->setObjectName(name);
    PageControl_LoadObject_ObjectDataSettings->addTab(sheet, caption);
  };
  page(TabSheet_LoadImage_Image, "TabSheet_LoadImage_Image", "Image-texture");
  page(TabSheet_LoadImage_Mask_1, "TabSheet_LoadImage_Mask_1", "Mask-texture 1");
  page(TabSheet_LoadImage_Mask_2, "TabSheet_LoadImage_Mask_2", "Mask-texture 2");
  page(TabSheet_Basic, "TabSheet_Basic", "Basics");
  page(TabSheet_Layout, "TabSheet_Layout", "Layout");
  // The mask pages get just an empty layout. Their contents are one panel that moves between them,
  // and BuildMaskPanel as well as the page change put it into these layouts.
  for (QWidget* mask : {TabSheet_LoadImage_Mask_1, TabSheet_LoadImage_Mask_2}) new QVBoxLayout(mask);
  layout->addWidget(PageControl_LoadObject_ObjectDataSettings, 1);
  BuildImagePage();
  BuildMaskPanel();
  BuildBasicsPage();
  BuildLayoutPage();

  BuildShaderPage();
  BuildStreamingMediaPages();

  // Texture tabs the display device cannot blend.
  const int32_t textures = MarkLumaGRIDOptionRows().MaxSimultaneousTextures;
  const std::pair<QWidget*, int32_t> marks[] = {
      {TabSheet_LoadImage_Image, 1}, {TabSheet_LoadImage_Mask_1, 2}, {TabSheet_LoadImage_Mask_2, 3}};
  for (const auto& [sheet, needed] : marks) {
    const int index = PageControl_LoadObject_ObjectDataSettings->indexOf(sheet);
    if (textures < needed)
      PageControl_LoadObject_ObjectDataSettings->setTabText(
          index, "! " + PageControl_LoadObject_ObjectDataSettings->tabText(index));
  }
  // Comes after the pages, as it fills combos that the build functions have created.
  FillFixedLists();
  // Connected last, so that adding tabs during construction starts no refresh of a half-built
  // dialog. While the busy flag is set a page switch made by the program is ignored;
  // LoadFromCommand calls the handler itself afterwards.
  connect(PageControl_LoadObject_ObjectDataSettings, &QTabWidget::currentChanged, this, [this] {
    if (!LoadObjectEditorBusy) PageControl_LoadObject_ObjectDataSettingsChange();
  });
}

// Saves the open pages for the next dialog and releases the media copy. The page indices are
// handed over only if the unit's editor still exists and is the one this dialog belongs to.
TForm_LumaGRIDObjectLoadObjectCommandEditor::~TForm_LumaGRIDObjectLoadObjectCommandEditor() {
  if (TLumaGRIDObjectLoadObjectCommandEditor* editor = LoadObjectCommandEditor(); editor && Editor == editor) {
    editor->ObjectDataPageIndex = PageControl_LoadObject_ObjectDataSettings->currentIndex();
    editor->MediaSourcePageIndex = PageControl_StreamingMediaSource->currentIndex();
    editor->MediaFileSettingsPageIndex = PageControl_StreamingMediaFile_Settings->currentIndex();
    editor->ShaderSettingsPageIndex = PageControl_ShaderSettings->currentIndex();
    editor->ShaderVariablesPageIndex = PageControl_ShaderParameterDescriptions->currentIndex();
    editor->MediaSettingsPageIndex = PageControl_streamingMEDIA_Settings->currentIndex();
  }
  // The manager frees every object it still holds at its end: then the dialog only forgets it.
  TGlobal_streamingMEDIAObjectsManager* manager = GetStreamingMediaObjectsManager();
  // Deletes the copy only while the manager exists and still knows the object. The question is put
  // with the remembered registration number, because the pointer may already refer to freed memory
  // at this point.
  if (MediaData && manager && !manager->IsMediaObjectUnregistered(MediaRegistryID)) delete MediaData;
  MediaData = nullptr;
}

// Gives ApplyToCommand and ApplyMediaGroups one way to ask for a frame's box. Two of the five
// values belong to the file-source frame, the other three to a frame of their own. A value without
// a box reads as not selected.
bool TForm_LumaGRIDObjectLoadObjectCommandEditor::FilterFrameSelected(TLumaGRIDFilterFrameBox box) const {
  const QCheckBox* b = nullptr;
  switch (box) {
    case TLumaGRIDFilterFrameBox::FileSource:
      b = Frame_KEL_DSFilterConfiguration_FileSource->CheckBox_Selected_StreamingMediaFile_FiltersSource;
      break;
    case TLumaGRIDFilterFrameBox::ResetUpdate:
      b = Frame_KEL_DSFilterConfiguration_FileSource->CheckBox_Selected_ResetUpdate;
      break;
    case TLumaGRIDFilterFrameBox::CaptureDevice:
      b = Frame_KEL_DSFilterConfiguration_CaptureDevice->CheckBox_Selected_Configuration;
      break;
    case TLumaGRIDFilterFrameBox::Crossbar:
      b = Frame_KEL_DSFilterConfiguration_Crossbar->CheckBox_Selected_Configuration;
      break;
    case TLumaGRIDFilterFrameBox::AdditionalFilter:
      b = Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter->CheckBox_Selected_Configuration;
      break;
  }
  return b && b->isChecked();
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::AfterApply() { TForm_CustomCommandEditor::AfterApply(); }

// Builds the row with the object type and the connection to another object. The boxes show the
// state of the working copy and the media copy and are set again by each UpdateControls.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildObjectType(QWidget* page) {
  GroupBox_ObjectType = MakeGroup(page, "GroupBox_ObjectType", "Object type");
  auto* grid = new QGridLayout(GroupBox_ObjectType);
  CheckBox_Selected_ObjectType = MakeAllSelectedBox(GroupBox_ObjectType, "CheckBox_Selected_ObjectType");
  CheckBox_StreamingMedia_PlayVideo = new QCheckBox("Video streaming:", GroupBox_ObjectType);
  CheckBox_StreamingMedia_PlayVideo->setObjectName("CheckBox_StreamingMedia_PlayVideo");
  CheckBox_StreamingMedia_PlayAudio = new QCheckBox("Audio streaming", GroupBox_ObjectType);
  CheckBox_StreamingMedia_PlayAudio->setObjectName("CheckBox_StreamingMedia_PlayAudio");
  CheckBox_VisibleObject = new QCheckBox("Visible", GroupBox_ObjectType);
  CheckBox_VisibleObject->setObjectName("CheckBox_VisibleObject");
  Panel_VideoStreamSettings = new QWidget(GroupBox_ObjectType);
  Panel_VideoStreamSettings->setObjectName("Panel_VideoStreamSettings");
  auto* targets = new QHBoxLayout(Panel_VideoStreamSettings);
  targets->setContentsMargins(0, 0, 0, 0);
  const char* captions[] = {"I", "M1", "M2"};
  const char* hints[] = {"Draw video stream on image texture (Level 0)",
                         "Show video stream on mask texture 1 (Level 1)",
                         "Show video stream on mask texture 2 (Level 2)"};
  // Button k stands for image slot k: 0 is the image, 1 and 2 are the masks. Being checkable and
  // in no group, the three can be on together, so one video can run on several textures.
  for (int k = 0; k < 3; ++k) {
    auto* button = new QToolButton(Panel_VideoStreamSettings);
    button->setObjectName(QString("SpeedButton_VideoStreamTarget_%1").arg(k));
    button->setText(captions[k]);
    button->setToolTip(hints[k]);
    button->setCheckable(true);
    targets->addWidget(button);
    SpeedButton_VideoStreamTarget[size_t(k)] = button;
    // The clicked signal comes from the user alone; setting the check mark from UpdateControls
    // does not start the handler.
    connect(button, &QToolButton::clicked, this, [this, button] { SpeedButton_VideoStreamTarget_Click(button); });
  }
  grid->addWidget(CheckBox_VisibleObject, 0, 0);
  grid->addWidget(CheckBox_Selected_ObjectType, 0, 2);
  grid->addWidget(CheckBox_StreamingMedia_PlayVideo, 1, 0);
  grid->addWidget(Panel_VideoStreamSettings, 1, 1);
  grid->addWidget(CheckBox_StreamingMedia_PlayAudio, 2, 0);
  connect(CheckBox_VisibleObject, &QCheckBox::clicked, this, [this] { CheckBox_VisibleObjectClick(); });
  connect(CheckBox_StreamingMedia_PlayVideo, &QCheckBox::clicked, this,
          [this] { CheckBox_StreamingMedia_PlayVideoClick(); });
  connect(CheckBox_StreamingMedia_PlayAudio, &QCheckBox::clicked, this,
          [this] { CheckBox_StreamingMedia_PlayAudioClick(); });

  GroupBox_DrawObjectOfObjectDevice =
      MakeGroup(page, "GroupBox_DrawObjectOfObjectDevice", "Draw another object (0 = Self)",
                "Draw the object of another object-device by selecting it\xc2\xb4s address.\r\nA value of -1 disables "
                "this feature.");
  auto* draw = new QGridLayout(GroupBox_DrawObjectOfObjectDevice);
  SpinEdit_IndexObjectToDraw =
      MakeSpin(GroupBox_DrawObjectOfObjectDevice, "SpinEdit_IndexObjectToDraw", kConnectionMin, kConnectionMax);
  Label_DrawObject_AbsoluteAddress = new QLabel("= device [0]", GroupBox_DrawObjectOfObjectDevice);
  Label_DrawObject_AbsoluteAddress->setObjectName("Label_DrawObject_AbsoluteAddress");
  CheckBox_Selected_IndexObjectToDraw_Relative =
      MakeAllSelectedBox(GroupBox_DrawObjectOfObjectDevice, "CheckBox_Selected_IndexObjectToDraw_Relative");
  CheckBox_Selected_IndexObjectToDraw_Relative->setToolTip("Set relative address for all selected commands");
  CheckBox_Selected_IndexObjectToDraw_Absolute =
      MakeAllSelectedBox(GroupBox_DrawObjectOfObjectDevice, "CheckBox_Selected_IndexObjectToDraw_Absolute");
  CheckBox_Selected_IndexObjectToDraw_Absolute->setToolTip(
      "Set absolute destination address for all selected commands");
  // The two boxes exclude each other, since a selected command can take the same device or the
  // same distance, but not both. ApplyConnection would otherwise let the absolute one win.
  MakeExclusivePair(CheckBox_Selected_IndexObjectToDraw_Relative, CheckBox_Selected_IndexObjectToDraw_Absolute);
  draw->addWidget(new QLabel("Relative address:", GroupBox_DrawObjectOfObjectDevice), 0, 0);
  draw->addWidget(SpinEdit_IndexObjectToDraw, 0, 1);
  draw->addWidget(CheckBox_Selected_IndexObjectToDraw_Relative, 0, 2);
  draw->addWidget(Label_DrawObject_AbsoluteAddress, 1, 1);
  draw->addWidget(CheckBox_Selected_IndexObjectToDraw_Absolute, 1, 2);
  // A change outside a load or refresh is the user's choice and is recorded as such; from then on
  // the spin counts instead of the loaded connection. The test of the busy flag must come first,
  // or showing a loaded value would count as a choice.
  connect(SpinEdit_IndexObjectToDraw, &QSpinBox::valueChanged, this, [this] {
    if (LoadObjectEditorBusy) return;
    IndexConnectedObjectSet = true;
    UpdateControls(this);
  });
}

namespace {
// This helper and the next four create a named child widget. The parent given here owns it in Qt's
// way, so the members that keep the pointers must not delete it.
QToolButton* MakeArrow(QWidget* parent, const char* name, Qt::ArrowType arrow) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setArrowType(arrow);
  return b;
}
QLabel* MakeLabel(QWidget* parent, const char* name, const char* hint = nullptr) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  if (hint) label->setToolTip(hint);
  return label;
}
QCheckBox* MakeBox(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(name);
  if (hint) box->setToolTip(hint);
  return box;
}
QComboBox* MakeCombo(QWidget* parent, const char* name) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  return combo;
}
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption, const char* hint = nullptr) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  if (hint) b->setToolTip(hint);
  return b;
}
}  // namespace

// Builds the page of slot 0. A few of its controls write to Working.ImageData[0], while others
// keep their value until ApplyToCommand reads it, so a new control needs a decision for one of the
// two ways.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildImagePage() {
  QWidget* p = TabSheet_LoadImage_Image;
  auto* grid = new QGridLayout(p);
  GroupBox_Imagefile = MakeGroup(p, "GroupBox_Imagefile", "File to show");
  auto* file = new QGridLayout(GroupBox_Imagefile);
  Edit_Imagefile = new QLineEdit(GroupBox_Imagefile);
  Edit_Imagefile->setObjectName("Edit_Imagefile");
  BindFileNameEdit(Edit_Imagefile);
  Button_BrowseImagefile = MakeButton(GroupBox_Imagefile, "Button_BrowseImagefile", "...");
  CheckBox_Selected_ImageFile = MakeAllSelectedBox(GroupBox_Imagefile, "CheckBox_Selected_ImageFile");
  CheckBox_ImagefileIsVideo = MakeBox(GroupBox_Imagefile, "CheckBox_ImagefileIsVideo", "Videostream");
  CheckBox_ImageIsRendertarget = MakeBox(GroupBox_Imagefile, "CheckBox_ImageIsRendertarget", "Rendertarget");
  CheckBox_ImageRendertargetIsNonSquare = MakeBox(GroupBox_Imagefile, "CheckBox_ImageRendertargetIsNonSquare",
                                                  "non-square", "Videotexture / Rendertarget is non square");
  Label_ImageOriginal_Infos = MakeLabel(GroupBox_Imagefile, "Label_ImageOriginal_Infos", "Infos about original-image");
  Label_ImageActualInfos =
      MakeLabel(GroupBox_Imagefile, "Label_ImageActualInfos",
                "Actual image-infos: SIZE, TEXTURES (texture-fields), VERTEXES (sum of all points)");
  file->addWidget(Edit_Imagefile, 0, 0, 1, 3);
  file->addWidget(Button_BrowseImagefile, 0, 3);
  file->addWidget(CheckBox_Selected_ImageFile, 0, 4);
  file->addWidget(CheckBox_ImagefileIsVideo, 1, 0);
  file->addWidget(CheckBox_ImageIsRendertarget, 1, 1);
  file->addWidget(CheckBox_ImageRendertargetIsNonSquare, 1, 2);
  file->addWidget(Label_ImageOriginal_Infos, 2, 0, 1, 3);
  file->addWidget(Label_ImageActualInfos, 3, 0, 1, 3);
  grid->addWidget(GroupBox_Imagefile, 0, 0, 1, 2);

  GroupBox_ImageQuality = MakeGroup(p, "GroupBox_ImageQuality", "Max. image-size");
  auto* quality = new QGridLayout(GroupBox_ImageQuality);
  const char* sizeHint =
      "Reduce the image-size to this value, if X-size is larger, but keep aspect-ratio (so X and Y is reduced)";
  // One validator serves both size edits. It also admits an empty text, which means "keep the
  // command's size", and five digits, so values from 65536 to 99999 are caught later.
  auto* digits = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), this);
  auto sizeEdit = [&](const char* name) {
    auto* edit = new QLineEdit(GroupBox_ImageQuality);
    edit->setObjectName(name);
    edit->setToolTip(sizeHint);
    edit->setValidator(digits);
    // textChanged also fires for texts set by the program, so stepping, the "A" button and loading
    // pass through the same limit.
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { LimitMaxImageSizeEdit(edit); });
    return edit;
  };
  Edit_MaxImageWidth = sizeEdit("Edit_MaxImageWidth");
  Edit_MaxImageHeight = sizeEdit("Edit_MaxImageHeight");
  SpinButton_MaxImageWidthUp = MakeArrow(GroupBox_ImageQuality, "SpinButton_MaxImageWidthUp", Qt::UpArrow);
  SpinButton_MaxImageWidthDown = MakeArrow(GroupBox_ImageQuality, "SpinButton_MaxImageWidthDown", Qt::DownArrow);
  SpinButton_MaxImageHeightUp = MakeArrow(GroupBox_ImageQuality, "SpinButton_MaxImageHeightUp", Qt::UpArrow);
  SpinButton_MaxImageHeightDown = MakeArrow(GroupBox_ImageQuality, "SpinButton_MaxImageHeightDown", Qt::DownArrow);
  SpeedButton_SetImageSize = new QToolButton(GroupBox_ImageQuality);
  SpeedButton_SetImageSize->setObjectName("SpeedButton_SetImageSize");
  SpeedButton_SetImageSize->setText("A");
  CheckBox_Selected_MaximageSize = MakeAllSelectedBox(GroupBox_ImageQuality, "CheckBox_Selected_MaximageSize");
  quality->addWidget(new QLabel("X:", GroupBox_ImageQuality), 0, 0);
  quality->addWidget(Edit_MaxImageWidth, 0, 1);
  quality->addWidget(SpinButton_MaxImageWidthUp, 0, 2);
  quality->addWidget(SpinButton_MaxImageWidthDown, 0, 3);
  quality->addWidget(SpeedButton_SetImageSize, 0, 4);
  quality->addWidget(new QLabel("Y:", GroupBox_ImageQuality), 1, 0);
  quality->addWidget(Edit_MaxImageHeight, 1, 1);
  quality->addWidget(SpinButton_MaxImageHeightUp, 1, 2);
  quality->addWidget(SpinButton_MaxImageHeightDown, 1, 3);
  quality->addWidget(CheckBox_Selected_MaximageSize, 1, 4);
  // The picture's original size is read at the click, not when the connection is made, so the step
  // follows the file that is loaded at that time.
  connect(SpinButton_MaxImageWidthUp, &QToolButton::clicked, this,
          [this] { StepMaxImageSize(Edit_MaxImageWidth, true, ImageOriginalWidth); });
  connect(SpinButton_MaxImageWidthDown, &QToolButton::clicked, this,
          [this] { StepMaxImageSize(Edit_MaxImageWidth, false, ImageOriginalWidth); });
  connect(SpinButton_MaxImageHeightUp, &QToolButton::clicked, this,
          [this] { StepMaxImageSize(Edit_MaxImageHeight, true, ImageOriginalHeight); });
  connect(SpinButton_MaxImageHeightDown, &QToolButton::clicked, this,
          [this] { StepMaxImageSize(Edit_MaxImageHeight, false, ImageOriginalHeight); });
  connect(SpeedButton_SetImageSize, &QToolButton::clicked, this, [this] { SpeedButton_SetImageSizeClick(); });
  grid->addWidget(GroupBox_ImageQuality, 1, 0);

  RadioGroup_ImageAspectRatio = MakeGroup(p, "RadioGroup_ImageAspectRatio", "Aspect ratio");
  auto* aspect = new QGridLayout(RadioGroup_ImageAspectRatio);
  // The ids run from 0 to 3, and 3 is "user defined:". UpdateControls enables the ratio edit for
  // that id, so inserting an item here means changing the number there.
  ImageAspectRatioButtons =
      MakeRadioGroup(RadioGroup_ImageAspectRatio, aspect,
                     {"unchanged (original)", "fit to base aspect ratio", "quadratic", "user defined:"});
  MouseUpDownEdit_ImageAspectRatio = MakeValueEdit(RadioGroup_ImageAspectRatio, "MouseUpDownEdit_ImageAspectRatio");
  MouseUpDownEdit_ImageAspectRatio->setToolTip("User defined image aspect-ratio");
  CheckBox_Selected_ImageAspectRatio =
      MakeAllSelectedBox(RadioGroup_ImageAspectRatio, "CheckBox_Selected_ImageAspectRatio");
  aspect->addWidget(MouseUpDownEdit_ImageAspectRatio, 3, 1);
  aspect->addWidget(CheckBox_Selected_ImageAspectRatio, 0, 1);
  connect(ImageAspectRatioButtons, &QButtonGroup::idClicked, this, [this] { UpdateControls(this); });
  grid->addWidget(RadioGroup_ImageAspectRatio, 1, 1);

  QGroupBox* textures = MakeGroup(p, "GroupBox_ImageTextureFieldSize", "Texture size");
  auto* tex = new QGridLayout(textures);
  ComboBox_ImageTextureFieldSize = MakeCombo(textures, "ComboBox_ImageTextureFieldSize");
  Label_NumTextureFields = MakeLabel(textures, "Label_NumTextureFields");
  Label_NumTextureFields->setText("T-Fields");
  CheckBox_Selected_ImageTextures = MakeAllSelectedBox(textures, "CheckBox_Selected_ImageTextures");
  tex->addWidget(ComboBox_ImageTextureFieldSize, 0, 0);
  tex->addWidget(Label_NumTextureFields, 0, 1);
  tex->addWidget(CheckBox_Selected_ImageTextures, 0, 2);
  // The activated signal reports a choice by the user, not an index set by the program. The
  // handler can therefore correct the index itself without being called again.
  connect(ComboBox_ImageTextureFieldSize, &QComboBox::activated, this,
          [this] { ComboBox_ImageTextureFieldSizeChange(); });
  grid->addWidget(textures, 2, 0);

  GroupBox_ImageNumberOfSubQuaders =
      MakeGroup(p, "GroupBox_ImageNumberOfSubQuaders", "Vertexes per texture",
                "Number of sub-quaders per texture-field (Default = 1):\r\nIncrease this values to get smoother lights "
                "and morphings,\r\nbut for the cost of performance.");
  auto* sub = new QGridLayout(GroupBox_ImageNumberOfSubQuaders);
  // Up to 100000 sub-quads are allowed in each direction, and the product of both does not fit in
  // 32 bits. UpdateImageSizeInfos computes with that in mind.
  SpinEdit_QuadersPerTexturefieldX =
      MakeSpin(GroupBox_ImageNumberOfSubQuaders, "SpinEdit_QuadersPerTexturefieldX", 1, 100000);
  SpinEdit_QuadersPerTexturefieldY =
      MakeSpin(GroupBox_ImageNumberOfSubQuaders, "SpinEdit_QuadersPerTexturefieldY", 1, 100000);
  Label_ImageVertexes = MakeLabel(GroupBox_ImageNumberOfSubQuaders, "Label_ImageVertexes",
                                  "Number of vertexes (trinagle-points) used for this object.");
  CheckBox_Selected_ImageNumberOfSubQuaders =
      MakeAllSelectedBox(GroupBox_ImageNumberOfSubQuaders, "CheckBox_Selected_ImageNumberOfSubQuaders");
  sub->addWidget(new QLabel("X:", GroupBox_ImageNumberOfSubQuaders), 0, 0);
  sub->addWidget(SpinEdit_QuadersPerTexturefieldX, 0, 1);
  sub->addWidget(new QLabel("Y:", GroupBox_ImageNumberOfSubQuaders), 0, 2);
  sub->addWidget(SpinEdit_QuadersPerTexturefieldY, 0, 3);
  sub->addWidget(new QLabel("->", GroupBox_ImageNumberOfSubQuaders), 0, 4);
  sub->addWidget(Label_ImageVertexes, 0, 5);
  sub->addWidget(CheckBox_Selected_ImageNumberOfSubQuaders, 0, 6);
  // The command is not written here. The refresh brings the vertex count up to date, and the
  // numbers stay in the spins until they are applied.
  for (QSpinBox* spin : {SpinEdit_QuadersPerTexturefieldX, SpinEdit_QuadersPerTexturefieldY})
    connect(spin, &QSpinBox::valueChanged, this, [this] { UpdateControls(this); });
  grid->addWidget(GroupBox_ImageNumberOfSubQuaders, 2, 1);

  GroupBox_MipmapLevels_Image = MakeGroup(p, "GroupBox_MipmapLevels_Image", "Mipmap levels");
  auto* mip = new QHBoxLayout(GroupBox_MipmapLevels_Image);
  // 14 is the longest possible chain, from 8192 down to 1, and 0 leaves the number to the driver.
  // UpdateMipmapLimits lowers the maximum to fit the chosen texture size.
  SpinEdit_ImageMipmapCount = MakeSpin(GroupBox_MipmapLevels_Image, "SpinEdit_ImageMipmapCount", 0, 14);
  Label_ImageMipmapInfos =
      MakeLabel(GroupBox_MipmapLevels_Image, "Label_ImageMipmapInfos", "Size of the smallest created mipmap");
  CheckBox_Selected_ImageMipmapCount =
      MakeAllSelectedBox(GroupBox_MipmapLevels_Image, "CheckBox_Selected_ImageMipmapCount");
  mip->addWidget(SpinEdit_ImageMipmapCount);
  mip->addWidget(Label_ImageMipmapInfos, 1);
  mip->addWidget(CheckBox_Selected_ImageMipmapCount);
  connect(SpinEdit_ImageMipmapCount, &QSpinBox::valueChanged, this, [this] { UpdateControls(this); });
  grid->addWidget(GroupBox_MipmapLevels_Image, 3, 0);

  // Collects the settings that make sense for a picture, so that UpdatePageDependent can hide them
  // in one step when the slot shows a video or is a render target.
  Panel_Settings_Image = new QWidget(p);
  Panel_Settings_Image->setObjectName("Panel_Settings_Image");
  auto* settings = new QGridLayout(Panel_Settings_Image);
  settings->setContentsMargins(0, 0, 0, 0);
  QGroupBox* alpha = MakeGroup(Panel_Settings_Image, "GroupBox_ImageAlphaChannel", "Alpha- / texture-type");
  auto* alphaGrid = new QGridLayout(alpha);
  // The alpha method, the neighbour box, the modulate box and the border boxes get no handler on
  // this page. For slot 0 the control itself holds the value, and ApplyToCommand reads it from
  // there.
  ComboBox_ImageAlphaCalcMethod = MakeCombo(alpha, "ComboBox_ImageAlphaCalcMethod");
  CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero =
      MakeBox(alpha, "CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero", "A = 0 if neighbor-color 0");
  CheckBox_Selected_ImageAlphaChannel = MakeAllSelectedBox(alpha, "CheckBox_Selected_ImageAlphaChannel");
  alphaGrid->addWidget(ComboBox_ImageAlphaCalcMethod, 0, 0);
  alphaGrid->addWidget(CheckBox_Selected_ImageAlphaChannel, 0, 1);
  alphaGrid->addWidget(CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero, 1, 0);
  settings->addWidget(alpha, 0, 0);
  QGroupBox* alphaFile = MakeGroup(Panel_Settings_Image, "GroupBox_ImageAlphaSourcefile", "Alpha-file");
  auto* alphaFileGrid = new QGridLayout(alphaFile);
  Edit_ImageAlphafile = new QLineEdit(alphaFile);
  Edit_ImageAlphafile->setObjectName("Edit_ImageAlphafile");
  BindFileNameEdit(Edit_ImageAlphafile);
  Button_ImageAlphaFileBrowse = MakeButton(alphaFile, "Button_ImageAlphaFileBrowse", "...");
  CheckBox_ImageAlphafileModulateWithRGB = MakeBox(alphaFile, "CheckBox_ImageAlphafileModulateWithRGB",
                                                   "Modulate with image-RGB", "Mix the alpha-image into the image");
  CheckBox_Selected_ImageAlphaSourcefile = MakeAllSelectedBox(alphaFile, "CheckBox_Selected_ImageAlphaSourcefile");
  alphaFileGrid->addWidget(Edit_ImageAlphafile, 0, 0);
  alphaFileGrid->addWidget(Button_ImageAlphaFileBrowse, 0, 1);
  alphaFileGrid->addWidget(CheckBox_Selected_ImageAlphaSourcefile, 0, 2);
  alphaFileGrid->addWidget(CheckBox_ImageAlphafileModulateWithRGB, 1, 0);
  settings->addWidget(alphaFile, 0, 1);
  GroupBox_ImageBorders = MakeGroup(
      Panel_Settings_Image, "GroupBox_ImageBorders", "Border-color-mirroring",
      "Copy the bottom-line color (RGB, alpha) to the top-line of the image and vice-versa (left / "
      "right).\r\nStandardly all "
      "images have a black border.\r\nSelect this feature if you want to transform the image to a ball or pipe if you "
      "don\xc2\xb4t want to get a black-line in it.");
  auto* borders = new QHBoxLayout(GroupBox_ImageBorders);
  CheckBox_ImageMirrorBorderRGB = MakeBox(GroupBox_ImageBorders, "CheckBox_ImageMirrorBorderRGB", "RGB");
  CheckBox_ImageMirrorBorderAlpha = MakeBox(GroupBox_ImageBorders, "CheckBox_ImageMirrorBorderAlpha", "Alpha");
  CheckBox_Selected_ImageBorders = MakeAllSelectedBox(GroupBox_ImageBorders, "CheckBox_Selected_ImageBorders");
  borders->addWidget(CheckBox_ImageMirrorBorderRGB);
  borders->addWidget(CheckBox_ImageMirrorBorderAlpha);
  borders->addWidget(CheckBox_Selected_ImageBorders);
  settings->addWidget(GroupBox_ImageBorders, 1, 0);
  QGroupBox* compression = MakeGroup(Panel_Settings_Image, "GroupBox_ImageTextureCompression", "Texture compression");
  auto* comp = new QHBoxLayout(compression);
  CheckBox_ImageTexture_Compressed = MakeBox(compression, "CheckBox_ImageTexture_Compressed", "Use compressed format");
  CheckBox_Selected_ImageCompressed = MakeAllSelectedBox(compression, "CheckBox_Selected_ImageCompressed");
  comp->addWidget(CheckBox_ImageTexture_Compressed);
  comp->addWidget(CheckBox_Selected_ImageCompressed);
  settings->addWidget(compression, 1, 1);
  // The compression box writes straight into the slot and needs no refresh, as no other control
  // depends on it.
  connect(CheckBox_ImageTexture_Compressed, &QCheckBox::clicked, this,
          [this](bool on) { Working.ImageData[0].UseTextureCompression = on; });
  grid->addWidget(Panel_Settings_Image, 4, 0, 1, 2);

  // The numbers are grid places: the panel goes to row 5, the format group to row 3, column 1,
  // beside the mipmap group. The mask page passes other places to the same function.
  BuildRendertargetGroups(p, grid, "Image", 5, 3, 1, 1);
  grid->setRowStretch(6, 1);

  // editingFinished comes with Enter or when the focus leaves, so a file name is checked when it
  // is complete and not at each key.
  connect(Edit_Imagefile, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_Imagefile); });
  connect(Edit_ImageAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_ImageAlphafile); });
  connect(Button_BrowseImagefile, &QPushButton::clicked, this, [this] { Button_BrowseFileClick(Edit_Imagefile); });
  connect(Button_ImageAlphaFileBrowse, &QPushButton::clicked, this,
          [this] { Button_BrowseFileClick(Edit_ImageAlphafile); });
  // The last argument asks for a refresh at once, because the flag decides which groups the page
  // shows.
  connect(CheckBox_ImagefileIsVideo, &QCheckBox::clicked, this, [this](bool on) { SetSlotVideoPlayback(0, on, true); });
  connect(CheckBox_ImageIsRendertarget, &QCheckBox::clicked, this,
          [this](bool on) { SetSlotRendertarget(0, on, true); });
  connect(CheckBox_ImageRendertargetIsNonSquare, &QCheckBox::clicked, this, [this](bool on) {
    Working.ImageRendertargetNonSquare = on;
    UpdateControls(this);
  });
}

// The render-target panel (depth buffer, motion blur) and the format group of the image page
// or the mask panel: kind is "Image" or "Mask".
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildRendertargetGroups(QWidget* page, QGridLayout* grid,
                                                                          const char* kind, int panelRow, int groupRow,
                                                                          int groupColumn, int groupSpan) {
  // The kind chooses between two sets of members below and is also part of the object names.
  const bool image = std::string(kind) == "Image";
  const std::string k = kind;
  // Builds one format group and returns the box, handing combo and check box back through
  // references to the dialog's members. For kind "Mask" and part "_MotionBlur" the combo is named
  // "ComboBox_Mask_Rendertarget_MotionBlur_Format". The plain format has an empty part.
  auto formatGroup = [&](QWidget* parent, QLayout* into, const std::string& part, const char* caption,
                         QComboBox*& combo, QCheckBox*& box) {
    QGroupBox* g = MakeGroup(parent, ("GroupBox_" + k + "_Rendertarget" + part).c_str(), caption);
    auto* row = new QHBoxLayout(g);
    combo = MakeCombo(g, ("ComboBox_" + k + "_Rendertarget" + part + "_Format").c_str());
    box = MakeAllSelectedBox(g, ("CheckBox_Selected_" + k + "_Rendertarget" + part).c_str());
    row->addWidget(combo, 1);
    row->addWidget(box);
    into->addWidget(g);
    QComboBox* c = combo;
    // One handler serves the six format combos. It tells them apart by the pointer passed here,
    // which is why the members must be set before a choice can be made.
    connect(c, &QComboBox::activated, this, [this, c] { FormatSelect(c); });
    return g;
  };
  // A reference to the member, so the new panel is stored in the dialog and UpdatePageDependent
  // can show or hide it.
  QWidget*& panel = image ? Panel_Settings_Rendertarget : Panel_Settings_Mask_Rendertarget;
  panel = new QWidget(page);
  panel->setObjectName(image ? "Panel_Settings_Rendertarget" : "Panel_Settings_Mask_Rendertarget");
  auto* rt = new QHBoxLayout(panel);
  rt->setContentsMargins(0, 0, 0, 0);
  formatGroup(
      panel, rt, "_Depth_Buffer", "Rendertarget depth buffer",
      image ? ComboBox_Image_Rendertarget_Depth_Buffer_Format : ComboBox_Mask_Rendertarget_Depth_Buffer_Format,
      image ? CheckBox_Selected_Image_Rendertarget_Depth_Buffer : CheckBox_Selected_Mask_Rendertarget_Depth_Buffer);
  formatGroup(panel, rt, "_MotionBlur", "Rendertarget motion blur",
              image ? ComboBox_Image_Rendertarget_MotionBlur_Format : ComboBox_Mask_Rendertarget_MotionBlur_Format,
              image ? CheckBox_Selected_Image_Rendertarget_MotionBlur : CheckBox_Selected_Mask_Rendertarget_MotionBlur);
  grid->addWidget(panel, panelRow, 0, 1, 2);
  // The plain format group is placed outside the panel. A slot that shows a video needs this
  // format too, while depth buffer and motion blur, which sit in the panel, are for render
  // targets.
  auto* row = new QHBoxLayout;
  (image ? GroupBox_Image_Rendertarget : GroupBox_Mask_Rendertarget) = formatGroup(
      page, row, "", "Rendertarget", image ? ComboBox_Image_Rendertarget_Format : ComboBox_Mask_Rendertarget_Format,
      image ? CheckBox_Selected_Image_Rendertarget : CheckBox_Selected_Mask_Rendertarget);
  grid->addLayout(row, groupRow, groupColumn, 1, groupSpan);
}

// Builds one set of controls for both masks. The handlers write to the slot CurrentMaskSlot names
// at the time of the signal, so they must not keep a slot number of their own. The panel starts on
// the first mask page and is moved by the page change.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildMaskPanel() {
  Panel_LoadImage_MaskData = new QWidget(TabSheet_LoadImage_Mask_1);
  Panel_LoadImage_MaskData->setObjectName("Panel_LoadImage_MaskData");
  TabSheet_LoadImage_Mask_1->layout()->addWidget(Panel_LoadImage_MaskData);
  QWidget* p = Panel_LoadImage_MaskData;
  auto* grid = new QGridLayout(p);
  QGroupBox* file = MakeGroup(p, "GroupBox_Maskfile", "File to show");
  auto* fileGrid = new QGridLayout(file);
  Edit_Maskfile = new QLineEdit(file);
  Edit_Maskfile->setObjectName("Edit_Maskfile");
  BindFileNameEdit(Edit_Maskfile);
  Button_BrowseMaskFile = MakeButton(file, "Button_BrowseMaskFile", "...");
  CheckBox_Selected_MaskFile = MakeAllSelectedBox(file, "CheckBox_Selected_MaskFile");
  CheckBox_MaskfileIsVideo = MakeBox(file, "CheckBox_MaskfileIsVideo", "Videostream");
  CheckBox_MaskIsRendertarget = MakeBox(file, "CheckBox_MaskIsRendertarget", "Rendertarget");
  Label_MaskOriginal_Infos = MakeLabel(file, "Label_MaskOriginal_Infos", "Infos about image");
  fileGrid->addWidget(Edit_Maskfile, 0, 0, 1, 2);
  fileGrid->addWidget(Button_BrowseMaskFile, 0, 2);
  fileGrid->addWidget(CheckBox_Selected_MaskFile, 0, 3);
  fileGrid->addWidget(CheckBox_MaskfileIsVideo, 1, 0);
  fileGrid->addWidget(CheckBox_MaskIsRendertarget, 1, 1);
  fileGrid->addWidget(Label_MaskOriginal_Infos, 2, 0, 1, 3);
  grid->addWidget(file, 0, 0, 1, 2);

  QGroupBox* size = MakeGroup(p, "GroupBox_MaskSize", "Mask-size");
  auto* sizeRow = new QHBoxLayout(size);
  ComboBox_MaskSize = MakeCombo(size, "ComboBox_MaskSize");
  Label_SupportedMaskSizes = MakeLabel(size, "Label_SupportedMaskSizes", "Range of supported sizes");
  CheckBox_Selected_MaskTexture = MakeAllSelectedBox(size, "CheckBox_Selected_MaskTexture");
  sizeRow->addWidget(ComboBox_MaskSize);
  sizeRow->addWidget(Label_SupportedMaskSizes, 1);
  sizeRow->addWidget(CheckBox_Selected_MaskTexture);
  connect(ComboBox_MaskSize, &QComboBox::activated, this, [this] { ComboBox_MaskSizeChange(); });
  grid->addWidget(size, 1, 0);

  GroupBox_MipmapLevels_Mask = MakeGroup(p, "GroupBox_MipmapLevels_Mask", "Mipmap levels");
  auto* mip = new QHBoxLayout(GroupBox_MipmapLevels_Mask);
  SpinEdit_MaskMipmapCount = MakeSpin(GroupBox_MipmapLevels_Mask, "SpinEdit_MaskMipmapCount", 0, 14);
  Label_MaskMipmapInfos = MakeLabel(GroupBox_MipmapLevels_Mask, "Label_MaskMipmapInfos");
  CheckBox_Selected_MaskMipmapCount =
      MakeAllSelectedBox(GroupBox_MipmapLevels_Mask, "CheckBox_Selected_MaskMipmapCount");
  mip->addWidget(SpinEdit_MaskMipmapCount);
  mip->addWidget(Label_MaskMipmapInfos, 1);
  mip->addWidget(CheckBox_Selected_MaskMipmapCount);
  // The mask's count goes into the working copy at once, as the spin is needed for the other mask
  // too. The busy test keeps a value shown by a refresh from being stored as if it had been typed.
  connect(SpinEdit_MaskMipmapCount, &QSpinBox::valueChanged, this, [this](int v) {
    if (LoadObjectEditorBusy) return;
    Working.ImageData[size_t(CurrentMaskSlot)].MipmapCount = v;
    UpdateControls(nullptr);
  });
  grid->addWidget(GroupBox_MipmapLevels_Mask, 2, 0);

  RadioGroup_MaskAspectRatio = MakeGroup(p, "RadioGroup_MaskAspectRatio", "Aspect ratio");
  auto* aspect = new QGridLayout(RadioGroup_MaskAspectRatio);
  // The masks have one type more than the image: "fit to image" at id 1 moves the rest up, so
  // "user defined:" is 4 here and 3 on the image page. The ids of the two groups must not be
  // mixed.
  MaskAspectRatioButtons = MakeRadioGroup(
      RadioGroup_MaskAspectRatio, aspect,
      {"unchanged (original)", "fit to image", "fit to base aspect ratio", "quadratic", "user defined:"});
  MouseUpDownEdit_MaskAspectRatio = MakeValueEdit(RadioGroup_MaskAspectRatio, "MouseUpDownEdit_MaskAspectRatio");
  CheckBox_Selected_MaskAspectRatio =
      MakeAllSelectedBox(RadioGroup_MaskAspectRatio, "CheckBox_Selected_MaskAspectRatio");
  aspect->addWidget(MouseUpDownEdit_MaskAspectRatio, 4, 1);
  aspect->addWidget(CheckBox_Selected_MaskAspectRatio, 0, 1);
  connect(MaskAspectRatioButtons, &QButtonGroup::idClicked, this, [this](int id) {
    Working.ImageData[size_t(CurrentMaskSlot)].AspectRatioType = uint8_t(id);
    UpdateControls(this);
  });
  // textEdited reports typing only, so a text set by UpdateControls does not come back here.
  // Unreadable text stores 1 for the moment; there is no refresh, which would replace the text
  // while it is being typed.
  connect(MouseUpDownEdit_MaskAspectRatio, &QLineEdit::textEdited, this, [this](const QString& text) {
    float ratio = 1.0f;
    if (!ReadEditNumber(text, ratio)) ratio = 1.0f;
    Working.ImageData[size_t(CurrentMaskSlot)].AspectRatio = ratio;
  });
  grid->addWidget(RadioGroup_MaskAspectRatio, 1, 1, 2, 1);

  Panel_Settings_Mask_Image = new QWidget(p);
  Panel_Settings_Mask_Image->setObjectName("Panel_Settings_Mask_Image");
  auto* settings = new QGridLayout(Panel_Settings_Mask_Image);
  settings->setContentsMargins(0, 0, 0, 0);
  QGroupBox* alpha = MakeGroup(Panel_Settings_Mask_Image, "GroupBox_MaskAlphaChannel", "Alpha- / texture-type");
  auto* alphaGrid = new QGridLayout(alpha);
  ComboBox_MaskAlphaCalcMethod = MakeCombo(alpha, "ComboBox_MaskAlphaCalcMethod");
  CheckBox_MaskAlphaZeroIfNeighborPixelZero =
      MakeBox(alpha, "CheckBox_MaskAlphaZeroIfNeighborPixelZero", "A = 0 if neighbor-color 0");
  CheckBox_Selected_MaskAlphaChannel = MakeAllSelectedBox(alpha, "CheckBox_Selected_MaskAlphaChannel");
  alphaGrid->addWidget(ComboBox_MaskAlphaCalcMethod, 0, 0);
  alphaGrid->addWidget(CheckBox_Selected_MaskAlphaChannel, 0, 1);
  alphaGrid->addWidget(CheckBox_MaskAlphaZeroIfNeighborPixelZero, 1, 0);
  settings->addWidget(alpha, 0, 0);
  QGroupBox* alphaFile = MakeGroup(Panel_Settings_Mask_Image, "GroupBox_MaskAlphaFile", "Alpha-file");
  auto* alphaFileGrid = new QGridLayout(alphaFile);
  Edit_MaskAlphafile = new QLineEdit(alphaFile);
  Edit_MaskAlphafile->setObjectName("Edit_MaskAlphafile");
  BindFileNameEdit(Edit_MaskAlphafile);
  Button_MaskAlphafileBrowse = MakeButton(alphaFile, "Button_MaskAlphafileBrowse", "...");
  CheckBox_MaskAlphafileModulateWithRGB =
      MakeBox(alphaFile, "CheckBox_MaskAlphafileModulateWithRGB", "Modulate with mask-RGB");
  CheckBox_Selected_MaskAlphaSourcefile = MakeAllSelectedBox(alphaFile, "CheckBox_Selected_MaskAlphaSourcefile");
  alphaFileGrid->addWidget(Edit_MaskAlphafile, 0, 0);
  alphaFileGrid->addWidget(Button_MaskAlphafileBrowse, 0, 1);
  alphaFileGrid->addWidget(CheckBox_Selected_MaskAlphaSourcefile, 0, 2);
  alphaFileGrid->addWidget(CheckBox_MaskAlphafileModulateWithRGB, 1, 0);
  settings->addWidget(alphaFile, 0, 1);
  QGroupBox* compression =
      MakeGroup(Panel_Settings_Mask_Image, "GroupBox_MaskTextureCompression", "Texture compression");
  auto* comp = new QHBoxLayout(compression);
  CheckBox_MaskTexture_Compressed = MakeBox(compression, "CheckBox_MaskTexture_Compressed", "Use compressed format");
  CheckBox_Selected_MaskCompressed = MakeAllSelectedBox(compression, "CheckBox_Selected_MaskCompressed");
  comp->addWidget(CheckBox_MaskTexture_Compressed);
  comp->addWidget(CheckBox_Selected_MaskCompressed);
  settings->addWidget(compression, 1, 0);
  grid->addWidget(Panel_Settings_Mask_Image, 3, 0, 1, 2);
  // An index of -1 is stored as 0, the first method. The flag is held during the refresh so that
  // the handler cannot be entered a second time.
  connect(ComboBox_MaskAlphaCalcMethod, &QComboBox::activated, this, [this](int index) {
    if (gMaskAlphaBusy) return;
    TReentryScope guard(gMaskAlphaBusy);
    Working.ImageData[size_t(CurrentMaskSlot)].Properties.AlphaCalcMethod = uint8_t(std::max(index, 0));
    UpdateControls(this);
  });
  // This box and the two connected after it change a single value of the current mask slot.
  // Nothing else on the page depends on them, so they do without a refresh.
  connect(CheckBox_MaskAlphaZeroIfNeighborPixelZero, &QCheckBox::clicked, this,
          [this](bool on) { Working.ImageData[size_t(CurrentMaskSlot)].Properties.AlphaZeroIfNeighborPixelZero = on; });
  connect(CheckBox_MaskAlphafileModulateWithRGB, &QCheckBox::clicked, this,
          [this](bool on) { Working.ImageData[size_t(CurrentMaskSlot)].Properties.ModulateAlphaWithRGB = on; });
  connect(CheckBox_MaskTexture_Compressed, &QCheckBox::clicked, this,
          [this](bool on) { Working.ImageData[size_t(CurrentMaskSlot)].UseTextureCompression = on; });

  // The mask page puts the panel in row 4 and lets the format group fill both columns of row 5.
  BuildRendertargetGroups(p, grid, "Mask", 4, 5, 0, 2);
  grid->setRowStretch(6, 1);

  connect(Edit_Maskfile, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_Maskfile); });
  connect(Edit_MaskAlphafile, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_MaskAlphafile); });
  connect(Button_BrowseMaskFile, &QPushButton::clicked, this, [this] { Button_BrowseFileClick(Edit_Maskfile); });
  connect(Button_MaskAlphafileBrowse, &QPushButton::clicked, this,
          [this] { Button_BrowseFileClick(Edit_MaskAlphafile); });
  connect(CheckBox_MaskfileIsVideo, &QCheckBox::clicked, this,
          [this](bool on) { SetSlotVideoPlayback(CurrentMaskSlot, on, true); });
  connect(CheckBox_MaskIsRendertarget, &QCheckBox::clicked, this,
          [this](bool on) { SetSlotRendertarget(CurrentMaskSlot, on, true); });
}

// Builds the page with visibility, the list of heads and the preload time. The controls write to
// the working copy when a choice is made or an edit is finished, not while typing.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildBasicsPage() {
  QWidget* p = TabSheet_Basic;
  auto* layout = new QVBoxLayout(p);
  QGroupBox* visibility =
      MakeGroup(p, "GroupBox_MultiheadVisibility", "Visibility",
                "Multihead visibility: Defines on which head(s) this object will be drawn in Multihead-mode");
  auto* vis = new QHBoxLayout(visibility);
  ComboBox_MultiheadVisibility = MakeCombo(visibility, "ComboBox_MultiheadVisibility");
  CheckBox_Selected_MultiheadVisibility = MakeAllSelectedBox(visibility, "CheckBox_Selected_MultiheadVisibility");
  vis->addWidget(ComboBox_MultiheadVisibility, 1);
  vis->addWidget(CheckBox_Selected_MultiheadVisibility);
  layout->addWidget(visibility);
  QGroupBox* heads = MakeGroup(p, "GroupBox_HeadsToLoadList", "Load-on-Head list",
                               "Only load this object on clients rendering the entered head(s) (0,1,5,...)");
  auto* headsRow = new QHBoxLayout(heads);
  Edit_HeadsToLoadList = new QLineEdit(heads);
  Edit_HeadsToLoadList->setObjectName("Edit_HeadsToLoadList");
  CheckBox_Selected_HeadsToLoadList = MakeAllSelectedBox(heads, "CheckBox_Selected_HeadsToLoadList");
  headsRow->addWidget(Edit_HeadsToLoadList, 1);
  headsRow->addWidget(CheckBox_Selected_HeadsToLoadList);
  layout->addWidget(heads);
  QGroupBox* preload =
      MakeGroup(p, "GroupBox_PreloadTime", "Preload-time",
                "Edit the preload-time of the command (How much time can be used to transfer the image from "
                "harddisk to the graphics-card)");
  auto* preloadRow = new QHBoxLayout(preload);
  MouseUpDownEdit_PreloadTime = MakeValueEdit(preload, "MouseUpDownEdit_PreloadTime");
  // This edit holds a time, not a plain number, so its readability test is replaced. It uses the
  // same ParseTime as the handler that stores the value, so both agree on what is acceptable.
  MouseUpDownEdit_PreloadTime->IsReadable = [this](const QString& text) {
    int64_t time = 0;
    return ParseTime(text.toStdString(), time);
  };
  CheckBox_Selected_PreloadTime = MakeAllSelectedBox(preload, "CheckBox_Selected_PreloadTime");
  preloadRow->addWidget(MouseUpDownEdit_PreloadTime, 1);
  preloadRow->addWidget(CheckBox_Selected_PreloadTime);
  layout->addWidget(preload);
  layout->addStretch(1);
  connect(ComboBox_MultiheadVisibility, &QComboBox::activated, this, [this] { ComboBox_MultiheadVisibilityClick(); });
  connect(Edit_HeadsToLoadList, &QLineEdit::editingFinished, this, [this] { Edit_HeadsToLoadListExit(); });
  connect(MouseUpDownEdit_PreloadTime, &QLineEdit::editingFinished, this,
          [this] { MouseUpDownEdit_PreloadTimeExit(); });
}

// Builds the base ratio, the scaling and the three layout types. Base ratio and scaling live in
// their controls until applied; the contents of the three tabs go to the working copy, except for
// the basic form, which ApplyToCommand reads from its combo.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::BuildLayoutPage() {
  QWidget* p = TabSheet_Layout;
  auto* layout = new QVBoxLayout(p);
  auto* top = new QHBoxLayout;
  GroupBox_ImageWorldAspectRatio = MakeGroup(p, "GroupBox_ImageWorldAspectRatio", "Base aspect ratio");
  auto* world = new QHBoxLayout(GroupBox_ImageWorldAspectRatio);
  MouseUpDownEdit_ImageWorldAspectRatio =
      MakeValueEdit(GroupBox_ImageWorldAspectRatio, "MouseUpDownEdit_ImageWorldAspectRatio");
  Button_ImageWorldAspectRatio_To_ScreenAR =
      MakeButton(GroupBox_ImageWorldAspectRatio, "Button_ImageWorldAspectRatio_To_ScreenAR", "Screen");
  Button_ImageWorldAspectRatio_To_ProjectAR =
      MakeButton(GroupBox_ImageWorldAspectRatio, "Button_ImageWorldAspectRatio_To_ProjectAR", "Project");
  Button_ImageWorldAspectRatio_To_Rendertarget =
      MakeButton(GroupBox_ImageWorldAspectRatio, "Button_ImageWorldAspectRatio_To_Rendertarget", "RTarget",
                 "Set to aspectratio of current rendertarget (or Screen)");
  CheckBox_Selected_ImageWorldAspectRatio =
      MakeAllSelectedBox(GroupBox_ImageWorldAspectRatio, "CheckBox_Selected_ImageWorldAspectRatio");
  world->addWidget(MouseUpDownEdit_ImageWorldAspectRatio, 1);
  world->addWidget(Button_ImageWorldAspectRatio_To_ScreenAR);
  world->addWidget(Button_ImageWorldAspectRatio_To_ProjectAR);
  world->addWidget(Button_ImageWorldAspectRatio_To_Rendertarget);
  world->addWidget(CheckBox_Selected_ImageWorldAspectRatio);
  top->addWidget(GroupBox_ImageWorldAspectRatio, 2);
  QGroupBox* scaling = MakeGroup(p, "GroupBox_Scaling", "Scaling");
  auto* scale = new QHBoxLayout(scaling);
  CheckBox_lumaGRID_ScaleNewObjects_BIG =
      MakeBox(scaling, "CheckBox_lumaGRID_ScaleNewObjects_BIG", "Touch from outside",
              "Touch objects base aspect ratio rectangle from outside");
  CheckBox_lumaGRID_ScaleNewObjects_SMALL =
      MakeBox(scaling, "CheckBox_lumaGRID_ScaleNewObjects_SMALL", "Touch from inside",
              "Touch objects base aspect ratio rectangle from inside");
  CheckBox_Selected_ImageScaling = MakeAllSelectedBox(scaling, "CheckBox_Selected_ImageScaling");
  scale->addWidget(CheckBox_lumaGRID_ScaleNewObjects_BIG);
  scale->addWidget(CheckBox_lumaGRID_ScaleNewObjects_SMALL);
  scale->addWidget(CheckBox_Selected_ImageScaling);
  top->addWidget(scaling, 1);
  layout->addLayout(top);
  // The pair acts like two radio buttons: unticking one ticks the other, so one of them is on. The
  // partner is set quietly, otherwise the two handlers would keep calling each other.
  connect(CheckBox_lumaGRID_ScaleNewObjects_BIG, &QCheckBox::toggled, this,
          [this](bool on) { SetCheckedQuietly(CheckBox_lumaGRID_ScaleNewObjects_SMALL, !on); });
  connect(CheckBox_lumaGRID_ScaleNewObjects_SMALL, &QCheckBox::toggled, this,
          [this](bool on) { SetCheckedQuietly(CheckBox_lumaGRID_ScaleNewObjects_BIG, !on); });
  connect(Button_ImageWorldAspectRatio_To_ScreenAR, &QPushButton::clicked, this,
          [this] { Button_ImageWorldAspectRatio_To_ScreenARClick(); });
  connect(Button_ImageWorldAspectRatio_To_ProjectAR, &QPushButton::clicked, this,
          [this] { Button_ImageWorldAspectRatio_To_ProjectARClick(); });
  connect(Button_ImageWorldAspectRatio_To_Rendertarget, &QPushButton::clicked, this,
          [this] { Button_ImageWorldAspectRatio_To_RendertargetClick(); });

  auto* typeRow = new QHBoxLayout;
  auto* typeLabel = new QLabel("Type:", p);
  typeLabel->setToolTip("Select the layout for this object by selecting the corresponding tab");
  CheckBox_Selected_LayoutType = MakeAllSelectedBox(p, "CheckBox_Selected_LayoutType");
  typeRow->addWidget(typeLabel);
  typeRow->addStretch(1);
  typeRow->addWidget(CheckBox_Selected_LayoutType);
  layout->addLayout(typeRow);
  // The tab order is the stored layout type: 0 image, 1 3D model, 2 text. The tab control is the
  // selector itself, so the tabs must be added in this order.
  PageControl_LayoutType = new QTabWidget(p);
  PageControl_LayoutType->setObjectName("PageControl_LayoutType");
  layout->addWidget(PageControl_LayoutType, 1);

  auto* imageTab = new QWidget(PageControl_LayoutType);
  imageTab->setObjectName("TabSheet_Form_Image");
  PageControl_LayoutType->addTab(imageTab, "Image");
  auto* imageLayout = new QVBoxLayout(imageTab);
  GroupBox_ZImage = MakeGroup(imageTab, "GroupBox_ZImage", "Z-image");
  auto* z = new QGridLayout(GroupBox_ZImage);
  Edit_ZImagefile = new QLineEdit(GroupBox_ZImage);
  Edit_ZImagefile->setObjectName("Edit_ZImagefile");
  BindFileNameEdit(Edit_ZImagefile);
  Button_Browse_ZImage = MakeButton(GroupBox_ZImage, "Button_Browse_ZImage", "...");
  CheckBox_Selected_ZImage = MakeAllSelectedBox(GroupBox_ZImage, "CheckBox_Selected_ZImage");
  z->addWidget(new QLabel("The Z-image modifies the Z-coordinates of the basic-form.", GroupBox_ZImage), 0, 0, 1, 3);
  z->addWidget(Edit_ZImagefile, 1, 0);
  z->addWidget(Button_Browse_ZImage, 1, 1);
  z->addWidget(CheckBox_Selected_ZImage, 1, 2);
  imageLayout->addWidget(GroupBox_ZImage);
  GroupBox_BasicForm = MakeGroup(imageTab, "GroupBox_BasicForm", "Form");
  auto* form = new QHBoxLayout(GroupBox_BasicForm);
  // The choice has no handler; the form number is read from the item data when the command is
  // applied.
  ComboBox_BasicForm = MakeCombo(GroupBox_BasicForm, "ComboBox_BasicForm");
  CheckBox_Selected_Appearance = MakeAllSelectedBox(GroupBox_BasicForm, "CheckBox_Selected_Appearance");
  form->addWidget(ComboBox_BasicForm, 1);
  form->addWidget(CheckBox_Selected_Appearance);
  imageLayout->addWidget(GroupBox_BasicForm);
  imageLayout->addStretch(1);
  connect(Edit_ZImagefile, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_ZImagefile); });
  connect(Button_Browse_ZImage, &QPushButton::clicked, this, [this] { Button_BrowseFileClick(Edit_ZImagefile); });

  auto* modelTab = new QWidget(PageControl_LayoutType);
  modelTab->setObjectName("TabSheet_Form_3DModel");
  PageControl_LayoutType->addTab(modelTab, "3D-Model");
  auto* modelLayout = new QVBoxLayout(modelTab);
  QGroupBox* modelFile = MakeGroup(modelTab, "GroupBox_3DModel_File", "File");
  auto* mf = new QHBoxLayout(modelFile);
  Edit_3DModel_File = new QLineEdit(modelFile);
  Edit_3DModel_File->setObjectName("Edit_3DModel_File");
  BindFileNameEdit(Edit_3DModel_File);
  Button_Browse_3DModel_File = MakeButton(modelFile, "Button_Browse_3DModel_File", "...");
  CheckBox_Selected_3DModel_File = MakeAllSelectedBox(modelFile, "CheckBox_Selected_3DModel_File");
  mf->addWidget(Edit_3DModel_File, 1);
  mf->addWidget(Button_Browse_3DModel_File);
  mf->addWidget(CheckBox_Selected_3DModel_File);
  modelLayout->addWidget(modelFile);
  QGroupBox* options = MakeGroup(modelTab, "GroupBox_3DModel_Options", "Options");
  auto* og = new QGridLayout(options);
  CheckBox_ThreedeeModel_Options_Autoscale =
      MakeBox(options, "CheckBox_ThreedeeModel_Options_Autoscale", "Auto scale (to standard size 1)");
  CheckBox_ThreeDeeModel_Options_LoadTextures =
      MakeBox(options, "CheckBox_ThreeDeeModel_Options_LoadTextures", "Load referenced textures");
  CheckBox_Selected_ThreedeeModel_Options = MakeAllSelectedBox(options, "CheckBox_Selected_ThreedeeModel_Options");
  og->addWidget(CheckBox_ThreedeeModel_Options_Autoscale, 0, 0, 1, 2);
  og->addWidget(CheckBox_Selected_ThreedeeModel_Options, 0, 2);
  og->addWidget(CheckBox_ThreeDeeModel_Options_LoadTextures, 1, 0, 1, 2);
  // Level k has its row, combo and box, and the lambdas capture k by value, because the loop
  // variable is gone when a signal arrives.
  for (int k = 0; k < 3; ++k) {
    og->addWidget(new QLabel(QString("Tex[%1] calculation:").arg(k), options), 2 + k, 0);
    QComboBox* combo = MakeCombo(options, ("ComboBox_ThreeDeeModel_Options_TexCalctype_" + std::to_string(k)).c_str());
    QCheckBox* box =
        MakeBox(options, ("CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords_" + std::to_string(k)).c_str(),
                "Auto correct coordinates");
    ComboBox_ThreeDeeModel_Options_TexCalctype[size_t(k)] = combo;
    CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[size_t(k)] = box;
    og->addWidget(combo, 2 + k, 1);
    og->addWidget(box, 2 + k, 2);
    connect(combo, &QComboBox::activated, this,
            [this, k](int index) { Working.ThreeDeeModelTexCalcOp[size_t(k)] = uint8_t(std::max(index, 0)); });
    connect(box, &QCheckBox::clicked, this,
            [this, k](bool on) { Working.ThreeDeeModelAutoCorrectTexCoords[size_t(k)] = on; });
  }
  modelLayout->addWidget(options);
  modelLayout->addStretch(1);
  connect(CheckBox_ThreedeeModel_Options_Autoscale, &QCheckBox::clicked, this,
          [this](bool on) { Working.ThreeDeeModelAutoScale = on; });
  connect(CheckBox_ThreeDeeModel_Options_LoadTextures, &QCheckBox::clicked, this,
          [this](bool on) { Working.ThreeDeeModelLoadOwnTextures = on; });
  connect(Edit_3DModel_File, &QLineEdit::editingFinished, this, [this] { Edit_FileExit(Edit_3DModel_File); });
  connect(Button_Browse_3DModel_File, &QPushButton::clicked, this,
          [this] { Button_BrowseFileClick(Edit_3DModel_File); });

  auto* textTab = new QWidget(PageControl_LayoutType);
  textTab->setObjectName("TabSheet_Form_Text");
  PageControl_LayoutType->addTab(textTab, "Text");
  auto* textLayout = new QVBoxLayout(textTab);
  QGroupBox* font = MakeGroup(textTab, "GroupBox_Text_Font", "Font");
  auto* fontRow = new QHBoxLayout(font);
  Edit_Text_Font = new QLineEdit(font);
  Edit_Text_Font->setObjectName("Edit_Text_Font");
  // The text is made from the font values and cannot be turned back into them, so it is for
  // reading and the font is changed through the button.
  Edit_Text_Font->setReadOnly(true);
  Button_Text_Font = MakeButton(font, "Button_Text_Font", "select...");
  CheckBox_Selected_Text_Font = MakeAllSelectedBox(font, "CheckBox_Selected_Text_Font");
  fontRow->addWidget(Edit_Text_Font, 1);
  fontRow->addWidget(Button_Text_Font);
  fontRow->addWidget(CheckBox_Selected_Text_Font);
  textLayout->addWidget(font);
  QGroupBox* content = MakeGroup(textTab, "GroupBox_Text_Content", "Content");
  auto* contentRow = new QHBoxLayout(content);
  Memo_Text_Content = new QPlainTextEdit(content);
  Memo_Text_Content->setObjectName("Memo_Text_Content");
  CheckBox_Selected_Text_Content = MakeAllSelectedBox(content, "CheckBox_Selected_Text_Content");
  contentRow->addWidget(Memo_Text_Content, 1);
  contentRow->addWidget(CheckBox_Selected_Text_Content);
  textLayout->addWidget(content, 1);
  QGroupBox* type = MakeGroup(textTab, "GroupBox_Text_Type", "Type");
  auto* typeBox = new QHBoxLayout(type);
  ComboBox_Text_Type = MakeCombo(type, "ComboBox_Text_Type");
  CheckBox_Selected_Text_Type = MakeAllSelectedBox(type, "CheckBox_Selected_Text_Type");
  typeBox->addWidget(ComboBox_Text_Type, 1);
  typeBox->addWidget(CheckBox_Selected_Text_Type);
  textLayout->addWidget(type);
  connect(Button_Text_Font, &QPushButton::clicked, this, [this] { Button_Text_FontClick(); });
  // Showing a loaded text also fires textChanged. The busy flag keeps that from being written back
  // to the working copy; what the user types is stored at each change.
  connect(Memo_Text_Content, &QPlainTextEdit::textChanged, this, [this] {
    if (!LoadObjectEditorBusy) Working.SurfaceFont_Text = Memo_Text_Content->toPlainText().toStdString();
  });
  connect(ComboBox_Text_Type, &QComboBox::activated, this,
          [this](int index) { Working.SurfaceFontType = std::max(index, 0); });
  // The connection follows after the three tabs exist, so adding the first tab does not reach the
  // handler.
  connect(PageControl_LayoutType, &QTabWidget::currentChanged, this, [this] { PageControl_LayoutTypeChange(); });
}

// Fills the lists whose contents do not change while the dialog is open. Each list must be in the
// order its index is stored or translated in.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::FillFixedLists() {
  // Adding the first entry to an empty combo selects it. The flag makes sure that no refresh
  // starts from such a change before loading has brought in real values.
  TReentryScope busy(LoadObjectEditorBusy);
  for (const char* name : kMultiheadNames) ComboBox_MultiheadVisibility->addItem(name);
  // Both combos get the same sizes in the same order, so an index means two to its power on the
  // image page and on the mask page.
  for (int32_t i = 0; i < LumaGRIDTextureSizeCount; ++i) {
    ComboBox_ImageTextureFieldSize->addItem(TextureSizeName(i));
    ComboBox_MaskSize->addItem(TextureSizeName(i));
  }
  for (const char* name : kAlphaCalcNames) {
    ComboBox_ImageAlphaCalcMethod->addItem(name);
    ComboBox_MaskAlphaCalcMethod->addItem(name);
  }
  // Entry 0 is labelled with the name of format 21 and "(default)", yet choosing it stores 0 and
  // not 21. An entry for 21 itself follows at index 3.
  for (QComboBox* combo : {ComboBox_Image_Rendertarget_Format, ComboBox_Mask_Rendertarget_Format})
    for (size_t i = 0; i < LumaGRIDRendertargetFormatValues.size(); ++i)
      combo->addItem(i == 0 ? QString::fromStdString(GetD3DFormatName(21)) + " (default)"
                            : QString::fromStdString(GetD3DFormatName(uint32_t(LumaGRIDRendertargetFormatValues[i]))));
  // For motion blur entry 0 keeps the name that belongs to 0, as no default format is announced
  // here.
  for (QComboBox* combo : {ComboBox_Image_Rendertarget_MotionBlur_Format, ComboBox_Mask_Rendertarget_MotionBlur_Format})
    for (int32_t value : LumaGRIDRendertargetFormatValues)
      combo->addItem(QString::fromStdString(GetD3DFormatName(uint32_t(value))));
  for (QComboBox* combo :
       {ComboBox_Image_Rendertarget_Depth_Buffer_Format, ComboBox_Mask_Rendertarget_Depth_Buffer_Format})
    for (int32_t value : LumaGRIDDepthBufferFormatValues)
      combo->addItem(QString::fromStdString(GetD3DFormatName(uint32_t(value))));
  // The list begins at form 3, so position and form number differ by three. The number is attached
  // as item data, and both loading and applying use that instead of the position.
  for (int32_t form = kFirstTransformForm; form <= kLastTransformForm; ++form) {
    const std::string_view name = LumaGRIDBasicFormNames[form];
    ComboBox_BasicForm->addItem(QString::fromUtf8(name.data(), qsizetype(name.size())), form);
  }
  // The position is the stored type: 0 for the texture, 1 for the mesh.
  ComboBox_Text_Type->addItem("2D Texture");
  ComboBox_Text_Type->addItem("3D Mesh");
}

// ---- Page routines ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::LimitMaxImageSizeEdit(QLineEdit* edit) {
  // Called for each change of a size text, typed or set. A text of 70000 becomes 65535; an empty
  // one fails to convert and is left as it is.
  bool ok = false;
  const qlonglong v = edit->text().toLongLong(&ok);
  if (ok && v > kMaxImageSize) {
    // Without the block the corrected text would call this function again from within itself.
    const QSignalBlocker block(edit);
    edit->setText(QString::number(kMaxImageSize));
  }
  if (!LoadObjectEditorBusy) UpdateControls(edit);
}

// Moves a maximum size to the next border between texture fields, so that no field is left nearly
// empty. With 256 textures a field is 254 wide: from 300, up gives 508 and down gives 254. The new
// text passes through LimitMaxImageSizeEdit, which also refreshes the size texts.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::StepMaxImageSize(QLineEdit* edit, bool up, int32_t originalSize) {
  // With the focus in the edit, ApplyToCommand leaves this size alone until the focus moves on, so
  // the arrows can be clicked several times before the picture is computed anew.
  edit->setFocus();
  int64_t b = MaxSizeOf(edit).value_or(0);
  if (CheckBox_ImageIsRendertarget->isChecked() && CheckBox_ImageRendertargetIsNonSquare->isChecked()) {
    // A non-square render target has no picture that would be split into fields, so the size moves
    // by single pixels between 1 and 8192.
    b = std::clamp<int64_t>(b + (up ? 1 : -1), 1, 8192);
  } else {
    // A limit above the original has no effect, so stepping down starts from the original. With an
    // original of 1000 and a limit of 65535 the first step down counts from 1000 and gives 762,
    // which is three fields of 254.
    if (!up && originalSize < b) b = originalSize;
    // Amount taken off the texture side to get the field size. Uncompressed textures lose 2; DXT
    // formats lose 8, which keeps the field a multiple of their 4 x 4 blocks: 256 gives 248.
    int32_t d = 2;
    if (TKEL_D3D_Renderer* renderer = Renderer()) {
      const uint32_t format =
          renderer->GetTextureFormat(uint8_t(std::max(ComboBox_ImageAlphaCalcMethod->currentIndex(), 0)),
                                     CheckBox_ImageTexture_Compressed->isChecked());
      if (format >= uint32_t(D3DFMT_DXT1) && format <= uint32_t(D3DFMT_DXT5)) d = 8;
    }
    const int64_t e =
        std::max<int64_t>((int64_t(1) << std::clamp(ComboBox_ImageTextureFieldSize->currentIndex(), 0, 13)) - d, 4);
    // When the next border lies beyond the original size the limit is no longer needed, so it
    // jumps to the maximum. With an original of 400, 300 steps up to 65535, because the next
    // border would be 508.
    if (up && originalSize < e + b - (b % e)) {
      b = kMaxImageSize;
    } else {
      const int64_t f = b - (b % e);
      // Going down from between two borders stops at the lower one; from exactly on a border it
      // goes one field further. 300 becomes 254, and 254 becomes 0, which the clamp below turns
      // into 1.
      b = up ? f + e : (f < b ? f : f - e);
      b = std::clamp<int64_t>(b, 1, kMaxImageSize);
    }
  }
  edit->setText(QString::number(b));
}

// Names the smallest level of the chain. Size index 8 is 256; with three levels, 256, 128 and 64,
// the result index is 8 - 3 + 1 = 6, shown as 64. The counts 0 and 1 have a wording of their own
// since there is no chain to describe.
QString TForm_LumaGRIDObjectLoadObjectCommandEditor::ShowMipmapInfo(int32_t sizeIndex, int32_t count) {
  if (count == 0) return "by driver...";
  if (count == 1) return "no mipmaps";
  return TextureSizeName(std::clamp(sizeIndex - count + 1, 0, 12));
}

// A texture of index n can be halved n times, which gives n + 1 levels: 256 at index 8 allows 9.
// Without a selected size the limit is 1. Callers run this after the size is set and before a
// count is shown.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateMipmapLimits() {
  const std::pair<QSpinBox*, QComboBox*> pairs[] = {{SpinEdit_ImageMipmapCount, ComboBox_ImageTextureFieldSize},
                                                    {SpinEdit_MaskMipmapCount, ComboBox_MaskSize}};
  for (const auto& [spin, combo] : pairs) {
    const int limit = combo->currentIndex() >= 0 ? combo->currentIndex() + 1 : 1;
    // Lowering the maximum can change the value and fire valueChanged. Blocked, this does not
    // reach the mask handler, which would take the cut-off number for an entry by the user.
    const QSignalBlocker block(spin);
    spin->setMaximum(limit);  // a larger value is lowered to it
  }
}

// Switches the video on or off for one slot and keeps the media copy in step. An unchanged value
// returns before the refresh. Handlers that set several slots pass false and refresh once at the
// end.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::SetSlotVideoPlayback(int32_t slot, bool value, bool refresh) {
  TLumaGRIDObjectLoadObject_ImageSlot& s = Working.ImageData[size_t(slot)];
  if (s.VideoPlayback == value) return;
  s.VideoPlayback = value;
  if (value) {
    // A video texture has a single level and no compression. UpdateControls enforces the same rule
    // for loaded values. Switching the video off does not bring the former settings back.
    s.MipmapCount = 1;
    s.UseTextureCompression = false;
  }
  // The video stream is needed as long as one of the slots shows it. Switching it off with the
  // first slot that leaves would stop the picture on the others.
  bool any = false;
  for (const auto& each : Working.ImageData) any = any || each.VideoPlayback;
  if (MediaData) MediaData->SetVideoEnabled(any);
  if (refresh) UpdateControls(nullptr);
}

// Counterpart of SetSlotVideoPlayback for render targets, with the same limits on mipmaps and
// compression. The media copy is not involved. When a slot has both flags, UpdateControls lets the
// video win.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::SetSlotRendertarget(int32_t slot, bool value, bool refresh) {
  TLumaGRIDObjectLoadObject_ImageSlot& s = Working.ImageData[size_t(slot)];
  if (s.Rendertarget == value) return;
  s.Rendertarget = value;
  if (value) {
    s.MipmapCount = 1;
    s.UseTextureCompression = false;
  }
  if (refresh) UpdateControls(nullptr);
}

// Works out the expected image size, the number of texture fields and the vertex count for the
// labels and hints. It needs ImageOriginalWidth and ImageOriginalHeight, so UpdateControls calls
// UpdateOriginalSizes before it. Nothing is written to the working copy.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateImageSizeInfos() {
  const int32_t sizeIndex = ComboBox_ImageTextureFieldSize->currentIndex();
  const int64_t f = LumaGRIDTextureFieldSize(sizeIndex);
  const TLumaGRIDObjectLoadObject_ImageSlot& s = Working.ImageData[0];
  int64_t w = 0, h = 0;
  if (s.VideoPlayback) {
    // A media object that cannot be read at the moment leaves the size at 0 x 0. EndRead belongs
    // to a successful BeginRead and must be reached whether or not a stream is found.
    if (MediaData && MediaData->BeginRead()) {
      if (TKEL_MediaInformator* info = MediaData->GetInformator()) {
        // No chosen stream, -1, is taken as the first one. The test against the stream count also
        // covers a file without video.
        const int32_t index = std::max(MediaData->GetVideoStreamIndex(), 0);
        if (index < info->GetVideoStreamCount()) {
          const TRect rect = info->GetVideoStreamInfos(index).GetVideoRect();
          w = int64_t(rect.Right) - rect.Left;
          h = int64_t(rect.Bottom) - rect.Top;
        }
      }
      MediaData->EndRead();
    }
  } else if (s.Rendertarget && !Working.ImageRendertargetNonSquare) {
    // A square render target takes its size from the texture size less 2, so index 8 gives 254 x
    // 254. The non-square kind uses the two size edits in the next branch.
    w = h = (int64_t(1) << std::clamp(sizeIndex, 0, 13)) - 2;
  } else {
    w = MaxSizeOf(Edit_MaxImageWidth).value_or(0);
    h = MaxSizeOf(Edit_MaxImageHeight).value_or(0);
    if (!s.Rendertarget && ImageOriginalWidth > 0 && ImageOriginalHeight > 0 && w > 0 && h > 0) {
      // The tighter of both limits sets one scale for both sides, which keeps the proportions, and
      // a picture is never enlarged. For 2000 x 1000 with limits of 1024 the factors are 0.512 and
      // 1, so the result is 1024 x 512.
      const double scale = std::min(double(std::min<int64_t>(ImageOriginalHeight, h)) / ImageOriginalHeight,
                                    double(std::min<int64_t>(ImageOriginalWidth, w)) / ImageOriginalWidth);
      w = int64_t(std::nearbyint(ImageOriginalWidth * scale));
      h = int64_t(std::nearbyint(ImageOriginalHeight * scale));
    }
  }
  int64_t nx = 1, ny = 1;
  // Rounds up to whole fields. For 1024 x 512 and a field of 254 this is 1023 / 254 + 1 = 5 across
  // and 511 / 254 + 1 = 3 down, 15 fields in all. Videos and render targets count as a single
  // field.
  if (w > 0 && h > 0 && !s.VideoPlayback && !s.Rendertarget) {
    nx = (w - 1) / f + 1;
    ny = (h - 1) / f + 1;
  }
  const int64_t fields = nx * ny;
  // 100000 x 100000 sub-quads a side pass 32 bits: the count saturates.
  const long double exact = (long double)fields * SpinEdit_QuadersPerTexturefieldY->value() *
                            SpinEdit_QuadersPerTexturefieldX->value() * 6.0L;
  // Each sub-quad is two triangles and thus six vertexes: 15 fields with 1 x 1 sub-quads give 90.
  // The value is compared in floating point before it is converted, so the conversion cannot
  // overflow.
  ShownVertexCount =
      exact >= (long double)std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : int64_t(exact);
  const QString size = QString("(%1x%2)").arg(w).arg(h);
  Label_NumTextureFields->setText(QString("%1 %2x%3").arg(fields).arg(nx).arg(ny));
  Label_ImageActualInfos->setText(QString("%1,  %2,  %3").arg(size).arg(fields).arg(ShownVertexCount));
  Label_ImageVertexes->setText(QString("%1 vertexes").arg(ShownVertexCount));
  Label_NumTextureFields->setToolTip(
      QString("%1 texture-fields\r\n  ...for an image-size of %2\r\n  ...and an effective "
              "texture-field-size of %3")
          .arg(fields)
          .arg(size)
          .arg(f));
  const QString hint = QString("New image size: %1 pixels\r\n  ->%2 texture-fields").arg(size).arg(fields);
  for (QWidget* w2 : std::initializer_list<QWidget*>{Edit_MaxImageWidth, Edit_MaxImageHeight,
                                                     SpinButton_MaxImageWidthUp, SpinButton_MaxImageWidthDown,
                                                     SpinButton_MaxImageHeightUp, SpinButton_MaxImageHeightDown})
    w2->setToolTip(hint);
}

// ---- UpdateControls ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateControls(QObject* sender) {
  // A refresh asked for during a load or another refresh is dropped, not queued. The sections
  // below are in a fixed order, since later ones read boxes and spins that earlier ones have set.
  if (LoadObjectEditorBusy) return;
  TReentryScope busy(LoadObjectEditorBusy);
  TForm_CustomCommandEditor::UpdateControls(sender);
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  // 2: object type.
  const bool connected = SpinEdit_IndexObjectToDraw->value() != 0;
  // An object that is not visible, or that draws another device's object, has no texture for a
  // video, so the stream is switched off in the media copy before the boxes are set from it.
  if (MediaData && (!w.DrawObject || connected)) MediaData->SetVideoEnabled(false);
  if (!w.DrawObject && SpinEdit_IndexObjectToDraw->value() != 0) {
    // An invisible object cannot draw another one. The spin is reset and the reset counts as set
    // by the user, because ApplyConnection otherwise would go on with the loaded connection.
    ShowSpinValue(SpinEdit_IndexObjectToDraw, 0, false);
    IndexConnectedObjectSet = true;
  }
  // Read again and not taken from the value above, because the reset may have changed the spin in
  // between.
  const bool spinZero = SpinEdit_IndexObjectToDraw->value() == 0;
  if (MediaData && !spinZero) MediaData->SetAudioEnabled(false);
  // The box is set first and then serves as the source for the enabled states and tabs below.
  SetCheckedQuietly(CheckBox_VisibleObject, w.DrawObject);
  CheckBox_VisibleObject->setEnabled(true);
  SetCheckedQuietly(CheckBox_StreamingMedia_PlayVideo, MediaData && MediaData->HasVideo());
  SetCheckedQuietly(CheckBox_StreamingMedia_PlayAudio, MediaData && MediaData->HasAudio());
  ShowEditText(Edit_HeadsToLoadList, w.LoadOnHeads);
  GroupBox_DrawObjectOfObjectDevice->setVisible(w.DrawObject);
  CheckBox_StreamingMedia_PlayAudio->setEnabled(spinZero);
  CheckBox_StreamingMedia_PlayVideo->setEnabled(spinZero && CheckBox_VisibleObject->isChecked());
  Panel_VideoStreamSettings->setVisible(CheckBox_StreamingMedia_PlayVideo->isEnabled());
  // 3: hints.
  Button_ImageWorldAspectRatio_To_ScreenAR->setToolTip(
      "Set base aspect-ratio to the current screen aspect-ratio\r\n(" +
      QString::fromStdString(FormatFloatFixed(false, 7, false, float(ScreenAspectRatio()))) + ")");
  Button_ImageWorldAspectRatio_To_ProjectAR->setToolTip(
      "Set base aspect-ratio to the projects world aspect-ratio\r\n(" +
      QString::fromStdString(FormatFloatFixed(false, 7, false, float(ProjectAspectRatio()))) + ")");
  // 4: tabs and groups.
  QTabWidget* pages = PageControl_LoadObject_ObjectDataSettings;
  // Picture, mask and shader pages need a visible object that draws its own content. The basics
  // page needs only the visible object, so heads and preload time stay reachable for a connected
  // one.
  const bool imageVisible = CheckBox_VisibleObject->isChecked() && spinZero;
  const bool basicsVisible = CheckBox_VisibleObject->isChecked();
  pages->setTabVisible(pages->indexOf(TabSheet_LoadImage_Image), imageVisible);
  pages->setTabVisible(pages->indexOf(TabSheet_LoadImage_Mask_1), imageVisible);
  pages->setTabVisible(pages->indexOf(TabSheet_LoadImage_Mask_2), imageVisible);
  pages->setTabVisible(pages->indexOf(TabSheet_Basic), basicsVisible);
  pages->setTabVisible(pages->indexOf(TabSheet_Layout), basicsVisible && spinZero);
  // The streaming page is offered when either stream is on; the groups inside it follow the video
  // and the audio box separately.
  const bool streaming =
      CheckBox_StreamingMedia_PlayVideo->isChecked() || CheckBox_StreamingMedia_PlayAudio->isChecked();
  PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(TabSheet_ShaderRendering), imageVisible);
  PageControl_Editor->setTabVisible(PageControl_Editor->indexOf(TabSheet_StreamingMediaSettings), streaming);
  GroupBox_VideoStreams->setVisible(CheckBox_StreamingMedia_PlayVideo->isChecked());
  GroupBox_AudioStreams->setVisible(CheckBox_StreamingMedia_PlayAudio->isChecked());
  const bool layoutGroups = imageVisible || streaming || !spinZero;
  GroupBox_ImageWorldAspectRatio->setVisible(layoutGroups);
  GroupBox_BasicForm->setVisible(layoutGroups);
  GroupBox_ZImage->setVisible(layoutGroups);
  // 5: video targets.
  TLumaGRIDObjectLoadObject_ImageSlot& mask = w.ImageData[size_t(CurrentMaskSlot)];
  if (CheckBox_StreamingMedia_PlayVideo->isChecked()) {
    SetCheckedQuietly(CheckBox_ImagefileIsVideo, w.ImageData[0].VideoPlayback);
    SetCheckedQuietly(CheckBox_MaskfileIsVideo, mask.VideoPlayback);
    // While a slot shows the video its file name is not used, so the edit is locked; the browse
    // buttons below take over that state.
    Edit_Imagefile->setEnabled(!w.ImageData[0].VideoPlayback);
    Edit_Maskfile->setEnabled(!mask.VideoPlayback);
  } else {
    Edit_Imagefile->setEnabled(true);
    Edit_Maskfile->setEnabled(true);
  }
  Button_BrowseImagefile->setEnabled(Edit_Imagefile->isEnabled());
  Button_BrowseMaskFile->setEnabled(Edit_Maskfile->isEnabled());
  for (int k = 0; k < 3; ++k)
    SetCheckedQuietly(SpeedButton_VideoStreamTarget[size_t(k)], w.ImageData[size_t(k)].VideoPlayback);
  SetCheckedQuietly(CheckBox_ImageIsRendertarget, w.ImageData[0].Rendertarget);
  SetCheckedQuietly(CheckBox_MaskIsRendertarget, mask.Rendertarget);
  // 6: slot rules.
  for (TLumaGRIDObjectLoadObject_ImageSlot& s : w.ImageData) {
    // Enforces the rules of the slot setters for values that came from a command. A slot cannot
    // show a video and be a render target at once, and the video has priority.
    if (s.VideoPlayback || s.Rendertarget) {
      s.MipmapCount = 1;
      s.UseTextureCompression = false;
    }
    if (s.VideoPlayback) s.Rendertarget = false;
  }
  // Slot 0's mipmap count lives in its spin.
  if (w.ImageData[0].VideoPlayback || w.ImageData[0].Rendertarget) ShowSpinValue(SpinEdit_ImageMipmapCount, 1, false);
  // 7: the shader.
  UpdateShaderControls();
  // 8, 9: page-dependent settings and the size group's mode.
  UpdatePageDependent();
  // 10: formats.
  auto selectFormat = [](QComboBox* combo, const auto& values, int32_t value) {
    SelectUnfocused(combo, IndexOf(values, value));
  };
  selectFormat(ComboBox_Image_Rendertarget_Format, LumaGRIDRendertargetFormatValues,
               w.ImageData[0].RenderTarget_TextureFormat);
  selectFormat(ComboBox_Image_Rendertarget_MotionBlur_Format, LumaGRIDRendertargetFormatValues,
               w.ImageData[0].RenderTarget_MotionBlurTextureFormat);
  selectFormat(ComboBox_Image_Rendertarget_Depth_Buffer_Format, LumaGRIDDepthBufferFormatValues,
               w.ImageData[0].RenderTarget_DepthBufferFormat);
  selectFormat(ComboBox_Mask_Rendertarget_Format, LumaGRIDRendertargetFormatValues, mask.RenderTarget_TextureFormat);
  selectFormat(ComboBox_Mask_Rendertarget_MotionBlur_Format, LumaGRIDRendertargetFormatValues,
               mask.RenderTarget_MotionBlurTextureFormat);
  selectFormat(ComboBox_Mask_Rendertarget_Depth_Buffer_Format, LumaGRIDDepthBufferFormatValues,
               mask.RenderTarget_DepthBufferFormat);
  // 11: the shader's render target and the non-square box.
  UpdateShaderRendertarget();
  SetCheckedQuietly(CheckBox_ImageRendertargetIsNonSquare, w.ImageRendertargetNonSquare);
  // 12: the media.
  UpdateMediaControls();
  // 13, 14.
  int64_t shown = 0;
  // The text is compared by meaning and not by spelling: another way of writing the same time is
  // left as typed. An unreadable text is replaced by the working value.
  if (!ParseTime(MouseUpDownEdit_PreloadTime->text().toStdString(), shown) || shown != w.PreloadTime)
    MouseUpDownEdit_PreloadTime->SetText(QString::fromStdString(FormatTime(w.PreloadTime)));
  if (ComboBox_MultiheadVisibility->currentIndex() != w.MultiheadVisibility) {
    const QSignalBlocker block(ComboBox_MultiheadVisibility);
    // The hint repeats the entry's full text and has to be set by hand here, as the handler for a
    // user's choice does not run while signals are blocked.
    ComboBox_MultiheadVisibility->setCurrentIndex(w.MultiheadVisibility);
    ComboBox_MultiheadVisibility->setToolTip(ComboBox_MultiheadVisibility->currentText());
  }
  // 15-17.
  UpdateFilesAndLayout();
  // Reads the sizes that the info labels and UpdateImageSizeInfos below depend on.
  UpdateOriginalSizes();
  SelectUnfocused(ComboBox_MaskSize, mask.TextureSize);
  Label_SupportedMaskSizes->setText(QString("Max. %1").arg(TLumaGRIDObjectLoadObjectCommand::MaxTextureWidth()));
  // Limits first, then the count, as in LoadFromCommand: the mask size chosen two steps earlier
  // decides how many levels the spin accepts.
  UpdateMipmapLimits();
  ShowSpinValue(SpinEdit_MaskMipmapCount, mask.MipmapCount);
  SelectRadio(MaskAspectRatioButtons, mask.AspectRatioType);
  MouseUpDownEdit_MaskAspectRatio->SetText(FloatText(mask.AspectRatio));
  SelectUnfocused(ComboBox_MaskAlphaCalcMethod, mask.Properties.AlphaCalcMethod);
  SetCheckedQuietly(CheckBox_MaskAlphafileModulateWithRGB, mask.Properties.ModulateAlphaWithRGB);
  SetCheckedQuietly(CheckBox_MaskAlphaZeroIfNeighborPixelZero, mask.Properties.AlphaZeroIfNeighborPixelZero);
  // 18, 19.
  MouseUpDownEdit_ImageAspectRatio->setEnabled(ImageAspectRatioButtons->checkedId() == 3);
  MouseUpDownEdit_MaskAspectRatio->setEnabled(MaskAspectRatioButtons->checkedId() == 4);
  auto infos = [](int32_t width, int32_t height, float ratio) {
    return QString("Size: (%1x%2)  Aspect ratio: %3").arg(width).arg(height).arg(double(ratio), 0, 'f', 4);
  };
  Label_ImageOriginal_Infos->setText(infos(ImageOriginalWidth, ImageOriginalHeight, ImageOriginalAspectRatio));
  Label_MaskOriginal_Infos->setText(infos(MaskOriginalWidth, MaskOriginalHeight, MaskOriginalAspectRatio));
  // 20, 21.
  UpdateImageSizeInfos();
  UpdateMipmapLimits();
  Label_ImageMipmapInfos->setText(
      ShowMipmapInfo(ComboBox_ImageTextureFieldSize->currentIndex(), SpinEdit_ImageMipmapCount->value()));
  Label_MaskMipmapInfos->setText(ShowMipmapInfo(ComboBox_MaskSize->currentIndex(), SpinEdit_MaskMipmapCount->value()));
  const int32_t address = Command ? Command->Address() : 0;
  // The label adds the command's address to the distance: 5 at address 10 shows device 15. "No
  // connection" appears while such a command was loaded and the spin has not been set since,
  // although the spin shows 0.
  Label_DrawObject_AbsoluteAddress->setText(
      IndexConnectedObjectSet || LoadedIndexConnectedObject != LumaGRIDNotConnected
          ? QString("= device [%1]").arg(SpinEdit_IndexObjectToDraw->value() + address)
          : QString("No connection"));
  update();
}

// Sets what is visible on the page in front, depending on whether its slot holds a picture, a
// video or a render target. Hidden pages are left for later, because a page change refreshes the
// dialog again.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdatePageDependent() {
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  QWidget* page = PageControl_LoadObject_ObjectDataSettings->currentWidget();
  const bool hasVideo = MediaData && MediaData->HasVideo();
  if (page == TabSheet_LoadImage_Mask_1 || page == TabSheet_LoadImage_Mask_2) {
    const TLumaGRIDObjectLoadObject_ImageSlot& m = w.ImageData[size_t(CurrentMaskSlot)];
    CheckBox_MaskfileIsVideo->setEnabled(hasVideo);
    CheckBox_MaskIsRendertarget->setVisible(!m.VideoPlayback);
    Panel_Settings_Mask_Rendertarget->setVisible(m.Rendertarget);
    GroupBox_Mask_Rendertarget->setVisible(m.VideoPlayback || m.Rendertarget);
    // The tag remembers which title was set last, so the title is written on a change only and not
    // at each refresh.
    if (MaskRendertargetTag_ != int32_t(m.Rendertarget)) {
      MaskRendertargetTag_ = m.Rendertarget;
      GroupBox_Mask_Rendertarget->setTitle(m.Rendertarget ? "Rendertarget" : "Videostream");
    }
    GroupBox_MipmapLevels_Mask->setVisible(!m.VideoPlayback && !m.Rendertarget);
    Panel_Settings_Mask_Image->setVisible(!m.VideoPlayback && !m.Rendertarget);
  } else if (page == TabSheet_LoadImage_Image) {
    const TLumaGRIDObjectLoadObject_ImageSlot& s = w.ImageData[0];
    const bool special = s.VideoPlayback || s.Rendertarget;
    CheckBox_ImagefileIsVideo->setEnabled(hasVideo);
    CheckBox_ImageIsRendertarget->setEnabled(!s.VideoPlayback);
    CheckBox_ImageRendertargetIsNonSquare->setEnabled(special);
    Panel_Settings_Rendertarget->setVisible(s.Rendertarget);
    GroupBox_Image_Rendertarget->setVisible(special);
    if (ImageRendertargetTag_ != int32_t(s.Rendertarget)) {
      ImageRendertargetTag_ = s.Rendertarget;
      GroupBox_Image_Rendertarget->setTitle(s.Rendertarget ? "Rendertarget" : "Videostream");
    }
    GroupBox_MipmapLevels_Image->setVisible(!special);
    Panel_Settings_Image->setVisible(!special);
    // Pictures use the size limits, and non-square targets use the same edits as their real size.
    // For a square target the texture size says it all, so the group disappears.
    GroupBox_ImageQuality->setVisible(!special || w.ImageRendertargetNonSquare);
  }
  const TLumaGRIDObjectLoadObject_ImageSlot& s = w.ImageData[0];
  // Three uses of one group: 0 limits a picture, 1 gives the size of a render target, 2 that of a
  // video texture. The non-square flag alone is not enough; the slot must be a target or a video
  // as well.
  const int32_t mode =
      w.ImageRendertargetNonSquare && (s.Rendertarget || s.VideoPlayback) ? (s.VideoPlayback ? 2 : 1) : 0;
  // Titles and hints are replaced when the use changes. The tag makes a repeated refresh pass over
  // them.
  if (mode != ImageQualityTag_) {
    ImageQualityTag_ = mode;
    if (mode == 0) {
      GroupBox_ImageQuality->setTitle("Max. image-size");
      GroupBox_ImageQuality->setToolTip(
          "Maximum image size:\r\nIf width (X) or height (Y) of the image is larger as the given value,\r\nthe "
          "imagesize is "
          "reduced by keeping the original aspect ratio.");
      SpeedButton_SetImageSize->setToolTip(
          "Assign new imagesize (If \"Update\" enabled - you also can press the TAB-key to remove focus from "
          "edit-field)");
    } else if (mode == 2) {
      GroupBox_ImageQuality->setTitle("Videotexture size");
      GroupBox_ImageQuality->setToolTip(
          "Non-square videotexture size:\r\nIf used device doesn\xc2\xb4t support non-square rendertargets, \"Texture "
          "size\" "
          "is used instead");
      SpeedButton_SetImageSize->setToolTip("Set non-square video texture size to fit original videosize...");
    } else {
      GroupBox_ImageQuality->setTitle("Rendertarget size");
      GroupBox_ImageQuality->setToolTip(
          "Non-square rendertarget size:\r\nIf used device doesn\xc2\xb4t support non-square rendertargets, \"Texture "
          "size\" "
          "is used instead");
      SpeedButton_SetImageSize->setToolTip(
          "Assign rendertarget imagesize (If \"Update\" enabled - you also can press the TAB-key to remove focus from "
          "edit-field)");
    }
  }
}

// Shows files, layout, model options and font from the working copy. Edits with the focus are left
// out by ShowEditText, so a name being typed is not replaced; it is stored when the edit is
// finished.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateFilesAndLayout() {
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  ShowEditText(Edit_ZImagefile, w.ZImageFile);
  if (PageControl_LayoutType->currentIndex() != w.LayoutType) {
    // Keeps PageControl_LayoutTypeChange from taking the switch for a choice by the user.
    const QSignalBlocker block(PageControl_LayoutType);
    PageControl_LayoutType->setCurrentIndex(w.LayoutType);
  }
  ShowEditText(Edit_3DModel_File, w.ThreeDeeModelFile);
  SetCheckedQuietly(CheckBox_ThreeDeeModel_Options_LoadTextures, w.ThreeDeeModelLoadOwnTextures);
  SetCheckedQuietly(CheckBox_ThreedeeModel_Options_Autoscale, w.ThreeDeeModelAutoScale);
  // These three lists are filled at the first refresh. It has to happen before the selection
  // below, as an empty combo cannot take an index.
  if (ComboBox_ThreeDeeModel_Options_TexCalctype[0]->count() == 0)
    for (QComboBox* combo : ComboBox_ThreeDeeModel_Options_TexCalctype)
      for (const char* name : kTexCalcNames) combo->addItem(name);
  for (size_t k = 0; k < 3; ++k) {
    SelectUnfocused(ComboBox_ThreeDeeModel_Options_TexCalctype[k], w.ThreeDeeModelTexCalcOp[k]);
    SetCheckedQuietly(CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords[k], w.ThreeDeeModelAutoCorrectTexCoords[k]);
  }
  if (ComboBox_Text_Type->currentIndex() != w.SurfaceFontType) {
    const QSignalBlocker block(ComboBox_Text_Type);
    ComboBox_Text_Type->setCurrentIndex(w.SurfaceFontType);
  }
  ShowEditText(Edit_Text_Font,
               FormatFontText(w.SurfaceFontName, w.SurfaceFontHeight, IntegerToFontStyles(w.SurfaceFontStyle)));
  // The text is compared first, because setPlainText drops the cursor position and the undo
  // history. With the focus in the field it is left alone.
  if (!Memo_Text_Content->hasFocus() &&
      !SameTextLocked(Memo_Text_Content->toPlainText().toStdString(), w.SurfaceFont_Text))
    Memo_Text_Content->setPlainText(QString::fromStdString(w.SurfaceFont_Text));
  const TLumaGRIDObjectLoadObject_ImageSlot& image = w.ImageData[0];
  ShowEditText(Edit_Imagefile, image.Properties.FileName);
  SetCheckedQuietly(CheckBox_ImagefileIsVideo, image.VideoPlayback);
  ShowEditText(Edit_ImageAlphafile, image.Properties.AlphaFileName);
  SetCheckedQuietly(CheckBox_ImageTexture_Compressed, image.UseTextureCompression);
  const TLumaGRIDObjectLoadObject_ImageSlot& mask = w.ImageData[size_t(CurrentMaskSlot)];
  ShowEditText(Edit_Maskfile, mask.Properties.FileName);
  SetCheckedQuietly(CheckBox_MaskfileIsVideo, mask.VideoPlayback);
  ShowEditText(Edit_MaskAlphafile, mask.Properties.AlphaFileName);
  SetCheckedQuietly(CheckBox_MaskTexture_Compressed, mask.UseTextureCompression);
}

// Finds the original size of the image and of the current mask for the info labels and the step
// buttons.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::UpdateOriginalSizes() {
  // A video slot's size comes from the selected stream, a picture's from the file cache.
  auto videoSize = [this](int32_t& width, int32_t& height, float& ratio) {
    // Unlike the size preview, this needs a chosen stream: with -1 it reports failure, and the
    // caller turns to the file name. The outputs are written on success only.
    if (!MediaData || MediaData->GetVideoStreamIndex() < 0 || !MediaData->BeginRead()) return false;
    bool found = false;
    if (TKEL_MediaInformator* info = MediaData->GetInformator()) {
      const int32_t index = MediaData->GetVideoStreamIndex();
      if (index < info->GetVideoStreamCount()) {
        TKEL_MediaStreamInfos& stream = info->GetVideoStreamInfos(index);
        // The format has to be parsed before the rectangle is read; a stream whose format cannot
        // be parsed counts as not found.
        if (stream.ParseFormat()) {
          const TRect rect = stream.GetVideoRect();
          width = rect.Right - rect.Left;
          height = rect.Bottom - rect.Top;
          ratio = height ? float(width) / float(height) : 0.0f;
          found = true;
        }
      }
    }
    // Reached on success and on failure alike, since the lambda has no return between BeginRead
    // and this line.
    MediaData->EndRead();
    return found;
  };
  auto originalSize = [&](const TLumaGRIDObjectLoadObject_ImageSlot& slot, int32_t& width, int32_t& height,
                          float& ratio) {
    if (slot.VideoPlayback && videoSize(width, height, ratio)) return;
    // The outputs are the dialog's members and still hold the previous file's size. They are
    // cleared first, so an empty or unsuitable file name shows 0 x 0.
    width = height = 0;
    ratio = 0.0f;
    TCachedFileInfosWithThumbsManager* cache = GlobalThumbnailCache;
    if (!cache || !cache->AcceptsFile(slot.Properties.FileName)) return;
    if (const TCachedFileInfosWithThumb* entry = cache->GetThumbEntry(slot.Properties.FileName, false)) {
      width = entry->Width;
      height = entry->Height;
    }
    // A picture the cache has not read yet (no thumbnail made): its header tells the size.
    if ((width <= 0 || height <= 0) && IsImageFile(slot.Properties.FileName)) {
      // QImageReader takes the size from the header without decoding the picture. An unreadable
      // file gives -1 x -1, which is raised to 0 so that the ratio below becomes 0 as well.
      const QSize size = QImageReader(QString::fromStdString(slot.Properties.FileName)).size();
      width = std::max(0, size.width());
      height = std::max(0, size.height());
    }
    ratio = height ? float(width) / float(height) : 0.0f;
  };
  originalSize(Working.ImageData[0], ImageOriginalWidth, ImageOriginalHeight, ImageOriginalAspectRatio);
  originalSize(Working.ImageData[size_t(CurrentMaskSlot)], MaskOriginalWidth, MaskOriginalHeight,
               MaskOriginalAspectRatio);
}

// ---- Handlers ----

void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_VisibleObjectClick() {
  // Hiding the object also ends the video, in the media copy and in the three slots. Making it
  // visible again does not restore them; the video has to be switched on anew.
  Working.DrawObject = CheckBox_VisibleObject->isChecked();
  if (!Working.DrawObject) {
    if (MediaData) MediaData->SetVideoEnabled(false);
    for (auto& s : Working.ImageData) s.VideoPlayback = false;
  }
  UpdateControls(nullptr);
}

// Switches the stream in the media copy and then asks it for the result, rather than trusting the
// box. Without a media object the click has no effect on the data.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayVideoClick() {
  if (!MediaData) return;
  MediaData->SetVideoEnabled(CheckBox_StreamingMedia_PlayVideo->isChecked());
  if (MediaData->HasVideo()) {
    bool any = false;
    for (const auto& s : Working.ImageData) any = any || s.VideoPlayback;
    // A running video needs a target, so the image slot is chosen when no slot shows it yet.
    // Targets that are already set are kept.
    if (!any) SetSlotVideoPlayback(0, true, false);
  } else {
    for (auto& s : Working.ImageData) s.VideoPlayback = false;
  }
  UpdateControls(nullptr);
}

// Audio needs no texture slot, so the media copy is the only thing to change. The refresh then
// shows or hides the streaming page.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::CheckBox_StreamingMedia_PlayAudioClick() {
  if (MediaData) MediaData->SetAudioEnabled(CheckBox_StreamingMedia_PlayAudio->isChecked());
  UpdateControls(nullptr);
}

// Takes the state of the three buttons, not just that of the clicked one; SetSlotVideoPlayback
// passes over the unchanged ones. When the last button is released, the stream in the media copy
// is switched off and the refresh unticks the video box.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::SpeedButton_VideoStreamTarget_Click(QObject* sender) {
  if (!qobject_cast<QToolButton*>(sender)) return;
  for (int k = 0; k < 3; ++k) SetSlotVideoPlayback(k, SpeedButton_VideoStreamTarget[size_t(k)]->isChecked(), false);
  UpdateControls(this);
}

// Stores the index as the value and repeats the entry as a hint. No other control depends on it,
// so there is no refresh.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_MultiheadVisibilityClick() {
  if (LoadObjectEditorBusy) return;
  Working.MultiheadVisibility = uint8_t(std::max(ComboBox_MultiheadVisibility->currentIndex(), 0));
  ComboBox_MultiheadVisibility->setToolTip(ComboBox_MultiheadVisibility->currentText());
}

// The text is stored as typed. What the command makes of it comes back into the working copy when
// the edited command is applied.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Edit_HeadsToLoadListExit() {
  Working.LoadOnHeads = Edit_HeadsToLoadList->text().toStdString();
}

// An unreadable time leaves the working value as it was, and the refresh then puts that value back
// into the edit.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::MouseUpDownEdit_PreloadTimeExit() {
  int64_t time = Working.PreloadTime;
  if (ParseTime(MouseUpDownEdit_PreloadTime->text().toStdString(), time)) Working.PreloadTime = time;
  UpdateControls(this);
}

// Takes over a finished file name into the string that belongs to the edit. The mask edits lead to
// the current mask slot. The model edit is checked by a rule of its own, the others as image
// files.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Edit_FileExit(QLineEdit* edit) {
  std::string* target = nullptr;
  bool model = false;
  if (edit == Edit_Imagefile)
    target = &Working.ImageData[0].Properties.FileName;
  else if (edit == Edit_ImageAlphafile)
    target = &Working.ImageData[0].Properties.AlphaFileName;
  else if (edit == Edit_Maskfile)
    target = &Working.ImageData[size_t(CurrentMaskSlot)].Properties.FileName;
  else if (edit == Edit_MaskAlphafile)
    target = &Working.ImageData[size_t(CurrentMaskSlot)].Properties.AlphaFileName;
  else if (edit == Edit_ZImagefile)
    target = &Working.ZImageFile;
  else if (edit == Edit_3DModel_File)
    target = &Working.ThreeDeeModelFile, model = true;
  if (!target) return;
  const std::string text = edit->text().toStdString();
  if (model ? IsValid3DModelFileName(text, false) : IsValidImageFileName(text, false)) {
    *target = text;
    UpdateControls(this);
  } else {
    // A name that fails the check is replaced by the last accepted one, so edit and working copy
    // agree again. The working copy is not touched and no refresh is needed.
    edit->setText(QString::fromStdString(*target));
  }
}

// The chosen name goes through Edit_FileExit like a typed one, so it meets the same check.
// Cancelling leaves edit and working copy alone.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_BrowseFileClick(QLineEdit* edit) {
  std::string name = edit->text().toStdString();
  // Brackets the modal file dialog and must be undone before the result is looked at, since the
  // function may return right after it.
  SetBusy(true);
  const bool chosen =
      edit == Edit_3DModel_File ? ChooseLumaGRID3DModelFile(this, name) : ChooseLumaGRIDPictureFile(this, name);
  SetBusy(false);
  if (!chosen) return;
  edit->setText(QString::fromStdString(name));
  Edit_FileExit(edit);
}

// Stores the new texture size and brings dependent values in line. The size edits are limited
// after the index is stored, and the last refresh adjusts the mipmap limits and the field counts.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_ImageTextureFieldSizeChange() {
  if (gTextureSizeBusy) return;
  TReentryScope guard(gTextureSizeBusy);
  // Index 2, a side of 4, is the smallest size accepted. The entries for 1 and 2 are in the list
  // so that position and power of two agree, and a choice of them is raised here.
  if (ComboBox_ImageTextureFieldSize->currentIndex() < 2) ComboBox_ImageTextureFieldSize->setCurrentIndex(2);
  Working.ImageData[0].TextureSize = ComboBox_ImageTextureFieldSize->currentIndex();
  LimitMaxImageSizeEdit(Edit_MaxImageWidth);
  LimitMaxImageSizeEdit(Edit_MaxImageHeight);
  UpdateControls(nullptr);
}

// Same lower limit as for the image. The size goes to the slot of the mask shown, and the refresh
// lowers its mipmap count in the spin if the smaller size has fewer levels.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::ComboBox_MaskSizeChange() {
  if (gMaskSizeBusy) return;
  TReentryScope guard(gMaskSizeBusy);
  if (ComboBox_MaskSize->currentIndex() < 2) ComboBox_MaskSize->setCurrentIndex(2);
  Working.ImageData[size_t(CurrentMaskSlot)].TextureSize = ComboBox_MaskSize->currentIndex();
  UpdateControls(nullptr);
}

// Turns the chosen position into the stored format number. The sender decides on both the slot and
// the field; a combo that is neither a plain format nor a motion-blur list is a depth list and
// uses the other table.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::FormatSelect(QComboBox* sender) {
  const int index = sender->currentIndex();
  if (index < 0) return;
  const bool imageList = sender == ComboBox_Image_Rendertarget_Format ||
                         sender == ComboBox_Image_Rendertarget_MotionBlur_Format ||
                         sender == ComboBox_Image_Rendertarget_Depth_Buffer_Format;
  TLumaGRIDObjectLoadObject_ImageSlot& s = Working.ImageData[size_t(imageList ? 0 : CurrentMaskSlot)];
  if (sender == ComboBox_Image_Rendertarget_Format || sender == ComboBox_Mask_Rendertarget_Format)
    s.RenderTarget_TextureFormat = LumaGRIDRendertargetFormatValues[size_t(index)];
  else if (sender == ComboBox_Image_Rendertarget_MotionBlur_Format ||
           sender == ComboBox_Mask_Rendertarget_MotionBlur_Format)
    s.RenderTarget_MotionBlurTextureFormat = LumaGRIDRendertargetFormatValues[size_t(index)];
  else
    s.RenderTarget_DepthBufferFormat = LumaGRIDDepthBufferFormatValues[size_t(index)];
  UpdateControls(nullptr);
}

// Prepares the dialog for the page in front. It is connected to the tab control and also called by
// LoadFromCommand, which switches the page while the connection is muted.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::PageControl_LoadObject_ObjectDataSettingsChange() {
  QWidget* page = PageControl_LoadObject_ObjectDataSettings->currentWidget();
  if (page == TabSheet_LoadImage_Mask_1 || page == TabSheet_LoadImage_Mask_2) {
    // The boxes belong to the mask that was shown before. Left ticked, they would let the next
    // apply write the other mask's values into the selected commands.
    for (QCheckBox* box :
         {CheckBox_Selected_MaskFile, CheckBox_Selected_MaskAspectRatio, CheckBox_Selected_MaskCompressed,
          CheckBox_Selected_MaskAlphaSourcefile, CheckBox_Selected_MaskAlphaChannel, CheckBox_Selected_MaskTexture,
          CheckBox_Selected_MaskMipmapCount})
      box->setChecked(false);
    if (Panel_LoadImage_MaskData->parentWidget() != page) {
      // Giving a widget a new parent hides it in Qt, hence the show call after it has been added
      // to the new page's layout.
      Panel_LoadImage_MaskData->setParent(page);
      page->layout()->addWidget(Panel_LoadImage_MaskData);
      Panel_LoadImage_MaskData->show();
    }
    // Has to be set before the refresh below, which reads the slot to fill the panel that has just
    // been moved.
    CurrentMaskSlot = page == TabSheet_LoadImage_Mask_1 ? 1 : 2;
  }
  UpdateControls(nullptr);
}

// The index of the tab is the layout type. The clamp covers -1, which a tab control without a
// current tab reports, and stores it as 0.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::PageControl_LayoutTypeChange() {
  if (LoadObjectEditorBusy) return;
  Working.LayoutType = uint8_t(std::clamp(PageControl_LayoutType->currentIndex(), 0, 2));
}

// Only the edit changes. The base ratio has no place in the working copy and is read from this
// text when the command is applied; FloatText keeps it exact to single precision.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ScreenARClick() {
  MouseUpDownEdit_ImageWorldAspectRatio->SetText(FloatText(ScreenAspectRatio()));
  UpdateControls(nullptr);
}

void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_ProjectARClick() {
  MouseUpDownEdit_ImageWorldAspectRatio->SetText(FloatText(ProjectAspectRatio()));
  UpdateControls(nullptr);
}

// Looks up the render target this object is drawn into and takes its ratio. The way leads over the
// set-parameters command at the same address, which names the target device, to the load-object
// command there. If a link is missing, the screen's ratio stays.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_ImageWorldAspectRatio_To_RendertargetClick() {
  double value = ScreenAspectRatio();
  TCommandListmanager* store = Editor ? Editor->Store() : nullptr;
  if (Command && store) {
    // The middle of the command's time is taken as representative: from 1000 to 3000 it is 2000.
    // Written as start plus half the length, the sum of two large times is avoided.
    const int64_t t = Command->GetStartTime() + (Command->GetEndTime() - Command->GetStartTime()) / 2;
    TCustomCommand* found = nullptr;
    store->GetCommandAt(&TLumaGRIDObjectSetParametersCommand::ClassDescriptor(), Command->Address(), t, found);
    auto* parameters = dynamic_cast<TLumaGRIDObjectSetParametersCommand*>(found);
    // The target is given as a distance to this device, and 0 means that no other device is the
    // target.
    if (parameters && parameters->Status().Rendertarget_RelativeDevice != 0) {
      TCustomCommand* target = nullptr;
      store->GetCommandAt(&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor(),
                          Command->Address() + parameters->Status().Rendertarget_RelativeDevice, t, target);
      if (auto* load = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(target)) {
        // Texture levels 0 to 2 are the image and the two masks; the clamp keeps an odd value from
        // reading outside the slots.
        const int32_t level = std::clamp(parameters->Status().Rendertarget_TextureLevel, 0, 2);
        // Three cases: a slot that is no render target leaves the screen's ratio, a square one
        // gives 1, and a non-square image slot gives width by height, for example 1024 / 512 = 2.
        // A height of 0 is passed over, so there is no division by it.
        if (!load->GetRendertarget(level))
          value = ScreenAspectRatio();
        else if (level != 0 || !load->ImageRendertargetNonSquare())
          value = 1.0;
        else if (load->Slot(0).Properties.MaxHeight > 0)
          value = double(load->Slot(0).Properties.MaxWidth) / load->Slot(0).Properties.MaxHeight;
      }
    }
  }
  MouseUpDownEdit_ImageWorldAspectRatio->SetText(FloatText(value));
  UpdateControls(nullptr);
}

// For a non-square video texture the size of the stream is entered first. In the other cases the
// button does just one thing: it takes the focus away.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::SpeedButton_SetImageSizeClick() {
  if (Working.ImageRendertargetNonSquare && Working.ImageData[0].VideoPlayback && MediaData && MediaData->BeginRead()) {
    if (TKEL_MediaInformator* info = MediaData->GetInformator()) {
      const int32_t index = std::max(MediaData->GetVideoStreamIndex(), 0);
      if (index < info->GetVideoStreamCount()) {
        const TRect rect = info->GetVideoStreamInfos(index).GetVideoRect();
        const int32_t width = rect.Right - rect.Left, height = rect.Bottom - rect.Top;
        if (width > 0 && height > 0) {
          Edit_MaxImageWidth->setText(QString::number(width));
          Edit_MaxImageHeight->setText(QString::number(height));
        }
      }
    }
    MediaData->EndRead();
  }
  // ApplyToCommand skips a size edit that has the focus. Clearing it makes the number available to
  // the next apply.
  if (QWidget* focused = focusWidget()) focused->clearFocus();
}

// Builds a font from the stored values, lets the user change it and splits it up again. The stored
// height is used as the point size in both directions, so an unchanged font comes back with the
// same height.
void TForm_LumaGRIDObjectLoadObjectCommandEditor::Button_Text_FontClick() {
  TLumaGRIDLoadObjectWorkingCopy& w = Working;
  QFont font(QString::fromStdString(w.SurfaceFontName), w.SurfaceFontHeight);
  font.setBold(w.SurfaceFontStyle & fsBold);
  font.setItalic(w.SurfaceFontStyle & fsItalic);
  font.setUnderline(w.SurfaceFontStyle & fsUnderline);
  font.setStrikeOut(w.SurfaceFontStyle & fsStrikeOut);
  font.setFixedPitch(w.SurfaceFontPitch == 1);
  SetBusy(true);
  const bool chosen = ChooseLumaGRIDFont(this, font);
  SetBusy(false);
  // After a cancel the stored values stay as they are, including a pitch or style that the round
  // trip through QFont would alter.
  if (chosen) {
    w.SurfaceFontName = font.family().toStdString();
    w.SurfaceFontHeight = font.pointSize();
    // Pitch 1 stands for a fixed width. Any other stored pitch is written back as 0 once a font
    // has been chosen.
    w.SurfaceFontPitch = font.fixedPitch() ? 1 : 0;
    w.SurfaceFontStyle = uint8_t((font.bold() ? fsBold : 0) | (font.italic() ? fsItalic : 0) |
                                 (font.underline() ? fsUnderline : 0) | (font.strikeOut() ? fsStrikeOut : 0));
  }
  UpdateControls(this);
}

// Registers the editor for the load-object command class under the dialog's name. The name and
// class list must match those in FinalizeUnit, which takes the same registration down again.
void InitUnit_LumaGRIDObjectLoadObjectEditor_DLG() {
  StartCommandEditorUnit("Form_LumaGRIDObjectLoadObjectCommandEditor", gLoadObjectEditor,
                         {&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()});
}

// Takes the editor's registration down. A dialog destroyed after the editor is gone finds no
// editor to store its pages in and skips that step.
void FinalizeUnit_LumaGRIDObjectLoadObjectEditor_DLG() {
  EndCommandEditorUnit("Form_LumaGRIDObjectLoadObjectCommandEditor", gLoadObjectEditor,
                       {&TLumaGRIDObjectLoadObjectCommand::ClassDescriptor()});
}
