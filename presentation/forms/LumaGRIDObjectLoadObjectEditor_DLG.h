/*
 * The command editor and its form split the work of changing load-object commands between them.
 * The editor object moves values from a command into the form and back again, while the form owns
 * the controls, a plain working copy and a media object that its handlers write to. In the media
 * pages a handler stores one value and, where other controls depend on it, calls UpdateControls to
 * redraw them from the stored state. Tag fields starting at -1 remember what a group of controls
 * last showed. Page positions are kept in the editor object and not in the form, so that a later
 * form can open at the same place.
 */
#pragma once
// The object load-object command's editor: what the object shows (picture, video slot,
// render target, 3D model, text), its masks, texture sizes, vertex counts, heads and
// preload, written into every selected load-object command where the group's "all
// selected" box says so. The pages change only the dialog's working copy; applying writes
// it group by group, each group only when it differs, so an apply without differences
// records no undo step.
//
// User-interface thread only; applying runs inside the store's exclusive access and holds
// each command's media object in its update state meanwhile.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "presentation/forms/CustomSubtrackCommandEditor_DLG.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QButtonGroup;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TKEL_ShaderRendering_Effect;
class TKEL_StreamingMediaDataObject;
class TMouseUpDownEdit;

// The command's values the pages edit; those held in the controls (maximum sizes,
// sub-quads, borders, connection, form, aspect ratios, slot 0's alpha rule and mipmaps) are
// read from the controls at apply.
struct TLumaGRIDLoadObjectWorkingCopy {
  // The initialisers give a form that no command has been loaded into a defined state, so a
  // refresh that runs early reads fixed values and not leftover memory.
  bool DrawObject = true;
  int64_t PreloadTime = 0;
  // Sized by the command's own ImageSlotCount, so a slot number that is valid for the command is
  // valid here too. Slot 0 is the main image; the masks use the slots after it, which is why
  // CurrentMaskSlot starts at 1.
  std::array<TLumaGRIDObjectLoadObject_ImageSlot, TLumaGRIDObjectLoadObjectCommand::ImageSlotCount> ImageData;
  bool ImageRendertargetNonSquare = false;
  uint8_t MultiheadVisibility = 0;
  std::string LoadOnHeads;
  std::string ZImageFile;
  bool ShaderRendering = false;
  std::string ShaderFile;
  std::string ShaderTechniqueToUse;
  // The braces value-initialise each row. Without them, a plain number or flag that has no
  // initialiser of its own in the row type would hold an undefined value until the command is
  // loaded.
  std::array<TLumaGRIDShaderAssignment, LumaGRIDShaderAssignmentCount> ShaderSetParameter{};
  TLumaGRIDShaderRenderTarget ShaderRenderTarget;
  uint8_t LayoutType = 0;
  std::string ThreeDeeModelFile;
  bool ThreeDeeModelLoadOwnTextures = true;
  bool ThreeDeeModelAutoScale = true;
  // Three entries here and in the next array, matching the three combo boxes and the three check
  // boxes among the model options; a change of the count has to be made in all four places.
  std::array<uint8_t, 3> ThreeDeeModelTexCalcOp{};
  std::array<bool, 3> ThreeDeeModelAutoCorrectTexCoords{};
  int32_t SurfaceFontType = 1;
  std::string SurfaceFontName;
  int32_t SurfaceFontHeight = 12;
  uint8_t SurfaceFontPitch = 0;
  uint8_t SurfaceFontStyle = 0;
  std::string SurfaceFont_Text;
};

// The "all selected" boxes of the filter frames of the streaming-media pages.
enum class TLumaGRIDFilterFrameBox { FileSource, CaptureDevice, Crossbar, AdditionalFilter, ResetUpdate };

// The texture-size table: entry i is 2^i pixels; the effective field is that minus 2, at
// least 4.
inline constexpr int32_t LumaGRIDTextureSizeCount = 14;
// With 14 entries the table runs from 1 pixel (index 0) to 8192 pixels (index 13). Index 13
// therefore gives a field of 8190, index 3 gives 6, and index 2, where 4 - 2 would be 2, is raised
// to 4.
int32_t LumaGRIDTextureFieldSize(int32_t index);
// The render-target, motion-blur and depth-buffer format values of the format lists.
extern const std::array<int32_t, 10> LumaGRIDRendertargetFormatValues;
// The element count is part of the declared type here and in the table above, so the definition
// must be given the same count whenever a format is added or removed.
extern const std::array<int32_t, 6> LumaGRIDDepthBufferFormatValues;
// The shader variables of the assignment rows, by destination (0..34).
inline constexpr int32_t LumaGRIDShaderVariableCount = 35;
// The effect compiler's flags the "Compiler flags" page lists, sorted by name.
struct TLumaGRIDShaderCompilerFlag {
  // A bare pointer that copies nothing: the text has to live as long as the table, which string
  // literals do.
  const char* Name;
  // May cover more than one bit. For the optimisation levels an "all bits set" test would mislead:
  // with both bit 14 and bit 15 set, a level that uses just bit 14 would pass as well, and a level
  // with neither bit would pass for any flags. That is why the two bits have to be compared as a
  // pair.
  uint32_t Value;
};
// Sorted by name, so a row number says nothing about a bit position; code that turns a list row
// into a flag has to go through Value.
extern const std::array<TLumaGRIDShaderCompilerFlag, 16> LumaGRIDShaderCompilerFlags;
// Whether the flag's entry shows ticked for the flags: the four optimisation levels share
// bits 14 and 15, the others are ticked when all their bits are set.
bool LumaGRIDShaderCompilerFlagTicked(uint32_t value, int32_t flags);

// One object serves form after form, so it holds what has to outlast a form: the open pages, the
// scroll position and the outcome of the last apply. The values being edited are not kept here;
// they are in the form's Working, in its MediaData and in the controls, and the private Apply
// routines get the form passed in to read them.
class TLumaGRIDObjectLoadObjectCommandEditor : public TCustomCommandEditor {
 public:
  TCommandEditorFormClass GetFormClass() const override;
  void LoadFromCommand() override;
  void ApplyToCommand(TCustomCommand* command) override;
  void AfterApplyOutsideAccess() override;
  // Reads the flag without clearing it, so asking twice gives the same answer. True means that
  // media changes did not reach at least one command, and closing the form now would drop what the
  // operator entered.
  bool KeepOpenAfterApply() const override { return mediaGroupsSkipped_; }

  // The dialog's view between two openings.
  int32_t ObjectDataPageIndex = 0;
  // Button_UndoClick also reads this to put the source pages back before it undoes. Index 0 is the
  // file page and 1 the capture page, the same numbers the media object uses as its source type.
  int32_t MediaSourcePageIndex = 0;
  int32_t CaptureSettingsPageIndex = 0;
  int32_t MediaFileSettingsPageIndex = 0;
  int32_t ShaderSettingsPageIndex = 0;
  int32_t ShaderVariablesPageIndex = 0;
  int32_t MediaSettingsPageIndex = 0;
  int32_t ShaderAssignmentScrollPos = 0;

 private:
  // The three flags come back by reference, so the caller has to give them a starting value. The
  // word "class" in the first parameter also declares the form's name in the surrounding
  // namespace; without it the next two declarations could not name the form, which is defined
  // further down.
  void ApplyMediaGroups(class TForm_LumaGRIDObjectLoadObjectCommandEditor& d, TLumaGRIDObjectLoadObjectCommand& c,
                        bool& reloadMedia, bool& mediaChanged, bool& filtersChanged);
  void ApplyMaskGroups(TForm_LumaGRIDObjectLoadObjectCommandEditor& d, TLumaGRIDObjectLoadObjectCommand& c);
  // Needs the form's IndexConnectedObjectSet next to the spin's value. A command with no
  // connection still makes the spin show some number, and writing that number without asking the
  // flag would connect an object that the operator never chose.
  void ApplyConnection(TForm_LumaGRIDObjectLoadObjectCommandEditor& d, TLumaGRIDObjectLoadObjectCommand& c);
  // Set in a pass whose media update could not begin on some command; OK then stays open.
  bool mediaGroupsSkipped_ = false;
  // Kept apart from mediaGroupsSkipped_, the flag that KeepOpenAfterApply returns, so setting this
  // one does not by itself hold the form open.
  bool skippedInPass_ = false;
};

// Control values flow in two directions that must not feed each other. Handlers carry input from
// the controls into Working or MediaData, and the Update routines carry the stored values back
// into the controls. In the media pages signal blockers and focus tests keep the second direction
// from being taken for input; a new control needs one of the two as well.
class TForm_LumaGRIDObjectLoadObjectCommandEditor : public TForm_CustomCommandEditor {
  Q_OBJECT

 public:
  explicit TForm_LumaGRIDObjectLoadObjectCommandEditor(QWidget* parent = nullptr);
  ~TForm_LumaGRIDObjectLoadObjectCommandEditor() override;  // FormDestroy
  void AfterApply() override;
  void UpdateControls(QObject* sender) override;

  // ---- Working copy and dialog state ----
  TLumaGRIDLoadObjectWorkingCopy Working;
  // Null is a legal state. The media handlers test for it and then do nothing, and
  // UpdateMediaControls returns at once, so the streaming pages simply stay as they are.
  TKEL_StreamingMediaDataObject* MediaData = nullptr;  // owned unless the manager freed it
  uint64_t MediaRegistryID = 0;
  // Both mask pages share a single panel of controls, so the controls alone cannot tell which mask
  // they show. This number does, and it has to be right before any value of the panel is stored.
  int32_t CurrentMaskSlot = 1;
  int32_t ShaderCompileFlags = 0;
  int32_t ImageOriginalWidth = 0, ImageOriginalHeight = 0;
  float ImageOriginalAspectRatio = 0.0f;
  int32_t MaskOriginalWidth = 0, MaskOriginalHeight = 0;
  float MaskOriginalAspectRatio = 0.0f;
  // The connection the command had when loaded, and whether the operator changed the spin:
  // "no connection" cannot show in the spin, so only a value set here is written.
  int32_t LoadedIndexConnectedObject = 0;
  bool IndexConnectedObjectSet = false;

  // The filter frames' "all selected" boxes.
  bool FilterFrameSelected(TLumaGRIDFilterFrameBox box) const;

  // ---- Routines of the pages ----
  void UpdateImageSizeInfos();
  void StepMaxImageSize(QLineEdit* edit, bool up, int32_t originalSize);
  void LimitMaxImageSizeEdit(QLineEdit* edit);
  // Static, so the text can use nothing of the form but the two arguments, and it can be asked for
  // a size that is not the one selected.
  static QString ShowMipmapInfo(int32_t sizeIndex, int32_t count);
  void UpdateMipmapLimits();
  void SetSlotVideoPlayback(int32_t slot, bool value, bool refresh);
  void SetSlotRendertarget(int32_t slot, bool value, bool refresh);
  // The vertex count UpdateImageSizeInfos shows (64-bit, saturating at the 32-bit maximum).
  int64_t ShownVertexCount = 0;
  void FillShaderVariableLists(bool autoAssign);
  void ShowShaderVariableDescriptions();
  void UpdateCompilerFlagChecks();
  // The effect the object on screen was last seen with (-1: none shown).
  int32_t ShownEffectSerial = -1;
  // Kept together with the serial because a new effect can be placed at the address of a deleted
  // one. An equal pointer alone does not prove that the effect is still the same.
  const TKEL_ShaderRendering_Effect* ShownEffect = nullptr;
  // The passes the technique has, as read from the effect file.
  int32_t ShaderPassCount() const { return Working.ShaderRenderTarget.PassCount; }
  // Every activation reloads the shader display.
  void FormActivate();
  // A 32-bit count of milliseconds wraps after about 49.7 days. Time spans should be formed by
  // unsigned subtraction of two such values, which stays right across the wrap, and not by
  // comparing the values themselves.
  void Timer_UpdateValuesTimer(uint32_t nowMs) override;
  // Overridden to set the source pages back first; the undo itself is left to the base class.
  void Button_UndoClick() override;
  // The effect's status from the object device's image (the second half of the tick).
  void FollowShownEffect();

  // ---- Handlers ----
  void CheckBox_VisibleObjectClick();
  void CheckBox_StreamingMedia_PlayVideoClick();
  void CheckBox_StreamingMedia_PlayAudioClick();
  void SpeedButton_VideoStreamTarget_Click(QObject* sender);
  void ComboBox_MultiheadVisibilityClick();
  void Edit_HeadsToLoadListExit();
  void MouseUpDownEdit_PreloadTimeExit();
  void Edit_FileExit(QLineEdit* edit);
  void Button_BrowseFileClick(QLineEdit* edit);
  void ComboBox_ImageTextureFieldSizeChange();
  void ComboBox_MaskSizeChange();
  void FormatSelect(QComboBox* sender);
  void PageControl_LoadObject_ObjectDataSettingsChange();
  void PageControl_LayoutTypeChange();
  void Button_ImageWorldAspectRatio_To_ScreenARClick();
  void Button_ImageWorldAspectRatio_To_ProjectARClick();
  void Button_ImageWorldAspectRatio_To_RendertargetClick();
  void SpeedButton_SetImageSizeClick();
  void Button_Text_FontClick();
  // Shader page.
  void CheckBox_ShaderRenderingClick();
  void Edit_ShaderfileExit();
  void Button_ShaderFileClick();
  void ComboBox_ShaderTechniqueToUseExit();
  void CheckListBox_Shader_CompilerFlagsClickCheck();
  void ComboBox_ShaderSubtrack_Select(QComboBox* sender);
  void ComboBox_ShaderRendertarget0_FormatSelect();
  void ComboBox_ShaderRendertarget0_SizeSelect();
  void MouseUpDownEdit_ShaderRendertarget0_SizeXYExit(QLineEdit* sender);
  void CheckBox_ShaderRendertarget_SizeOfBackbufferClick();
  void Button_FitShaderRendertargetSizeToImageSizeClick();
  // Streaming-media pages.
  bool PageControl_StreamingMediaSourceChanging() const;
  // Meant to run after PageControl_StreamingMediaSourceChanging has agreed, because it resets the
  // filter choices of the media object for the new source type.
  void PageControl_StreamingMediaSourceChange();
  void Button_StreamingMedia_Source_File_BrowseClick();
  void Edit_StreamingMediaSource_FileExit();
  // Shared by the start and the stop edit. The sender decides which position is written: the start
  // edit writes the start, and any other sender is taken for the stop edit.
  void MouseUpDownEdit_StreamingMedia_PositionExit(QLineEdit* sender);
  // Connected to typing as well as to the end of editing, so it has to cope with half-typed
  // numbers; the same holds for the volume handler below.
  void MouseUpDownEdit_StreamingMedia_PlaybackRateExit();
  void MouseUpDownEdit_StreamingMedia_AudioMasterVolumeExit();
  // Connected to the end of editing alone, unlike the other value edits of the playback page, so
  // half-typed times do not reach it.
  void MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTimeExit();
  void CheckBox_streaminMEDIA_Loop_ONClick();
  // Serves two boxes that show one flag as opposites, so ticking one and unticking the other come
  // to the same result.
  void CheckBox_streaminMEDIA_Synctype_Click(QCheckBox* sender);
  // The flag picks the list, and with it whether the video or the audio stream index is set.
  void ListBox_StreamIDClick(bool video);
  void CheckBox_streamingMEDIA_Multibuffer_EnableClick();
  void CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettingsClick();
  void ComboBox_VideoMultibufferEngine_PresetsClick();
  // A spin box reports values set by code as well as typed ones, so the handler has to find out by
  // the keyboard focus whether a change is meant to be stored.
  void SpinEdit_VideoMultibufferEngine_Change(QSpinBox* sender);
  void ComboBox_VideoMultibufferEngine_TechniqueSelect();

  // ---- Controls (the names of the form) ----
  QWidget* TabSheet_ObjectParameters = nullptr;
  QGroupBox* GroupBox_ObjectType = nullptr;
  QCheckBox* CheckBox_Selected_ObjectType = nullptr;
  QCheckBox* CheckBox_StreamingMedia_PlayVideo = nullptr;
  QCheckBox* CheckBox_StreamingMedia_PlayAudio = nullptr;
  QCheckBox* CheckBox_VisibleObject = nullptr;
  QWidget* Panel_VideoStreamSettings = nullptr;
  std::array<QToolButton*, 3> SpeedButton_VideoStreamTarget{};
  QGroupBox* GroupBox_DrawObjectOfObjectDevice = nullptr;
  QSpinBox* SpinEdit_IndexObjectToDraw = nullptr;
  QLabel* Label_DrawObject_AbsoluteAddress = nullptr;
  QCheckBox* CheckBox_Selected_IndexObjectToDraw_Relative = nullptr;
  QCheckBox* CheckBox_Selected_IndexObjectToDraw_Absolute = nullptr;

  QTabWidget* PageControl_LoadObject_ObjectDataSettings = nullptr;
  QWidget* TabSheet_LoadImage_Image = nullptr;
  QWidget* TabSheet_LoadImage_Mask_1 = nullptr;
  QWidget* TabSheet_LoadImage_Mask_2 = nullptr;
  QWidget* TabSheet_Basic = nullptr;
  QWidget* TabSheet_Layout = nullptr;

  // "Image-texture"
  QGroupBox* GroupBox_Imagefile = nullptr;
  QLineEdit* Edit_Imagefile = nullptr;
  QPushButton* Button_BrowseImagefile = nullptr;
  QCheckBox* CheckBox_Selected_ImageFile = nullptr;
  QCheckBox* CheckBox_ImagefileIsVideo = nullptr;
  QCheckBox* CheckBox_ImageIsRendertarget = nullptr;
  QCheckBox* CheckBox_ImageRendertargetIsNonSquare = nullptr;
  QLabel* Label_ImageOriginal_Infos = nullptr;
  QLabel* Label_ImageActualInfos = nullptr;
  QGroupBox* GroupBox_ImageQuality = nullptr;
  QLineEdit* Edit_MaxImageWidth = nullptr;
  QLineEdit* Edit_MaxImageHeight = nullptr;
  QToolButton* SpinButton_MaxImageWidthUp = nullptr;
  QToolButton* SpinButton_MaxImageWidthDown = nullptr;
  QToolButton* SpinButton_MaxImageHeightUp = nullptr;
  QToolButton* SpinButton_MaxImageHeightDown = nullptr;
  QToolButton* SpeedButton_SetImageSize = nullptr;
  QCheckBox* CheckBox_Selected_MaximageSize = nullptr;
  QGroupBox* RadioGroup_ImageAspectRatio = nullptr;
  // Not a widget: a button group makes its radio buttons exclude each other and gives them ids,
  // while the group box above draws the frame around them.
  QButtonGroup* ImageAspectRatioButtons = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ImageAspectRatio = nullptr;
  QCheckBox* CheckBox_Selected_ImageAspectRatio = nullptr;
  QComboBox* ComboBox_ImageTextureFieldSize = nullptr;
  QLabel* Label_NumTextureFields = nullptr;
  QCheckBox* CheckBox_Selected_ImageTextures = nullptr;
  QGroupBox* GroupBox_ImageNumberOfSubQuaders = nullptr;
  QSpinBox* SpinEdit_QuadersPerTexturefieldX = nullptr;
  QSpinBox* SpinEdit_QuadersPerTexturefieldY = nullptr;
  QLabel* Label_ImageVertexes = nullptr;
  QCheckBox* CheckBox_Selected_ImageNumberOfSubQuaders = nullptr;
  QGroupBox* GroupBox_MipmapLevels_Image = nullptr;
  QSpinBox* SpinEdit_ImageMipmapCount = nullptr;
  QLabel* Label_ImageMipmapInfos = nullptr;
  QCheckBox* CheckBox_Selected_ImageMipmapCount = nullptr;
  QWidget* Panel_Settings_Image = nullptr;
  QComboBox* ComboBox_ImageAlphaCalcMethod = nullptr;
  QCheckBox* CheckBox_ImageMaskAlphaZeroIfNeighborPixelZero = nullptr;
  QCheckBox* CheckBox_Selected_ImageAlphaChannel = nullptr;
  QLineEdit* Edit_ImageAlphafile = nullptr;
  QPushButton* Button_ImageAlphaFileBrowse = nullptr;
  QCheckBox* CheckBox_ImageAlphafileModulateWithRGB = nullptr;
  QCheckBox* CheckBox_Selected_ImageAlphaSourcefile = nullptr;
  QGroupBox* GroupBox_ImageBorders = nullptr;
  QCheckBox* CheckBox_ImageMirrorBorderRGB = nullptr;
  QCheckBox* CheckBox_ImageMirrorBorderAlpha = nullptr;
  QCheckBox* CheckBox_Selected_ImageBorders = nullptr;
  QCheckBox* CheckBox_ImageTexture_Compressed = nullptr;
  QCheckBox* CheckBox_Selected_ImageCompressed = nullptr;
  QWidget* Panel_Settings_Rendertarget = nullptr;
  QComboBox* ComboBox_Image_Rendertarget_Depth_Buffer_Format = nullptr;
  QCheckBox* CheckBox_Selected_Image_Rendertarget_Depth_Buffer = nullptr;
  QComboBox* ComboBox_Image_Rendertarget_MotionBlur_Format = nullptr;
  QCheckBox* CheckBox_Selected_Image_Rendertarget_MotionBlur = nullptr;
  QGroupBox* GroupBox_Image_Rendertarget = nullptr;
  QComboBox* ComboBox_Image_Rendertarget_Format = nullptr;
  QCheckBox* CheckBox_Selected_Image_Rendertarget = nullptr;

  // The mask panel, moved onto the mask page shown.
  QWidget* Panel_LoadImage_MaskData = nullptr;
  QLineEdit* Edit_Maskfile = nullptr;
  QPushButton* Button_BrowseMaskFile = nullptr;
  QCheckBox* CheckBox_Selected_MaskFile = nullptr;
  QCheckBox* CheckBox_MaskfileIsVideo = nullptr;
  QCheckBox* CheckBox_MaskIsRendertarget = nullptr;
  QLabel* Label_MaskOriginal_Infos = nullptr;
  QComboBox* ComboBox_MaskSize = nullptr;
  QLabel* Label_SupportedMaskSizes = nullptr;
  QCheckBox* CheckBox_Selected_MaskTexture = nullptr;
  QGroupBox* GroupBox_MipmapLevels_Mask = nullptr;
  QSpinBox* SpinEdit_MaskMipmapCount = nullptr;
  QLabel* Label_MaskMipmapInfos = nullptr;
  QCheckBox* CheckBox_Selected_MaskMipmapCount = nullptr;
  QGroupBox* RadioGroup_MaskAspectRatio = nullptr;
  QButtonGroup* MaskAspectRatioButtons = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_MaskAspectRatio = nullptr;
  QCheckBox* CheckBox_Selected_MaskAspectRatio = nullptr;
  QWidget* Panel_Settings_Mask_Image = nullptr;
  QComboBox* ComboBox_MaskAlphaCalcMethod = nullptr;
  QCheckBox* CheckBox_MaskAlphaZeroIfNeighborPixelZero = nullptr;
  QCheckBox* CheckBox_Selected_MaskAlphaChannel = nullptr;
  QLineEdit* Edit_MaskAlphafile = nullptr;
  QPushButton* Button_MaskAlphafileBrowse = nullptr;
  QCheckBox* CheckBox_MaskAlphafileModulateWithRGB = nullptr;
  QCheckBox* CheckBox_Selected_MaskAlphaSourcefile = nullptr;
  QCheckBox* CheckBox_MaskTexture_Compressed = nullptr;
  QCheckBox* CheckBox_Selected_MaskCompressed = nullptr;
  QWidget* Panel_Settings_Mask_Rendertarget = nullptr;
  QComboBox* ComboBox_Mask_Rendertarget_Depth_Buffer_Format = nullptr;
  QCheckBox* CheckBox_Selected_Mask_Rendertarget_Depth_Buffer = nullptr;
  QComboBox* ComboBox_Mask_Rendertarget_MotionBlur_Format = nullptr;
  QCheckBox* CheckBox_Selected_Mask_Rendertarget_MotionBlur = nullptr;
  QGroupBox* GroupBox_Mask_Rendertarget = nullptr;
  QComboBox* ComboBox_Mask_Rendertarget_Format = nullptr;
  QCheckBox* CheckBox_Selected_Mask_Rendertarget = nullptr;

  // Inner "Basics"
  QComboBox* ComboBox_MultiheadVisibility = nullptr;
  QCheckBox* CheckBox_Selected_MultiheadVisibility = nullptr;
  QLineEdit* Edit_HeadsToLoadList = nullptr;
  QCheckBox* CheckBox_Selected_HeadsToLoadList = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_PreloadTime = nullptr;
  QCheckBox* CheckBox_Selected_PreloadTime = nullptr;

  // "Layout"
  QTabWidget* PageControl_LayoutType = nullptr;
  QCheckBox* CheckBox_Selected_LayoutType = nullptr;
  QGroupBox* GroupBox_ImageWorldAspectRatio = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ImageWorldAspectRatio = nullptr;
  QPushButton* Button_ImageWorldAspectRatio_To_ScreenAR = nullptr;
  QPushButton* Button_ImageWorldAspectRatio_To_ProjectAR = nullptr;
  QPushButton* Button_ImageWorldAspectRatio_To_Rendertarget = nullptr;
  QCheckBox* CheckBox_Selected_ImageWorldAspectRatio = nullptr;
  QCheckBox* CheckBox_lumaGRID_ScaleNewObjects_BIG = nullptr;
  QCheckBox* CheckBox_lumaGRID_ScaleNewObjects_SMALL = nullptr;
  QCheckBox* CheckBox_Selected_ImageScaling = nullptr;
  QGroupBox* GroupBox_ZImage = nullptr;
  QLineEdit* Edit_ZImagefile = nullptr;
  QPushButton* Button_Browse_ZImage = nullptr;
  QCheckBox* CheckBox_Selected_ZImage = nullptr;
  QGroupBox* GroupBox_BasicForm = nullptr;
  QComboBox* ComboBox_BasicForm = nullptr;
  QCheckBox* CheckBox_Selected_Appearance = nullptr;
  QLineEdit* Edit_3DModel_File = nullptr;
  QPushButton* Button_Browse_3DModel_File = nullptr;
  QCheckBox* CheckBox_Selected_3DModel_File = nullptr;
  QCheckBox* CheckBox_ThreedeeModel_Options_Autoscale = nullptr;
  QCheckBox* CheckBox_ThreeDeeModel_Options_LoadTextures = nullptr;
  // Entry i here goes with entry i of the check boxes on the next line and of the two three-entry
  // arrays in the working copy.
  std::array<QComboBox*, 3> ComboBox_ThreeDeeModel_Options_TexCalctype{};
  std::array<QCheckBox*, 3> CheckBox_ThreeDeeModel_Options_AutoCorrectTexCoords{};
  QCheckBox* CheckBox_Selected_ThreedeeModel_Options = nullptr;
  QLineEdit* Edit_Text_Font = nullptr;
  QPushButton* Button_Text_Font = nullptr;
  QCheckBox* CheckBox_Selected_Text_Font = nullptr;
  QPlainTextEdit* Memo_Text_Content = nullptr;
  QCheckBox* CheckBox_Selected_Text_Content = nullptr;
  QComboBox* ComboBox_Text_Type = nullptr;
  QCheckBox* CheckBox_Selected_Text_Type = nullptr;

  // "Shader"
  QWidget* TabSheet_ShaderRendering = nullptr;
  QCheckBox* CheckBox_ShaderRendering = nullptr;
  QLineEdit* Edit_Shaderfile = nullptr;
  QPushButton* Button_ShaderFile = nullptr;
  QLabel* Label_EffectAction = nullptr;
  QComboBox* ComboBox_ShaderTechniqueToUse = nullptr;
  QTabWidget* PageControl_ShaderSettings = nullptr;
  QWidget* TabSheet_Status = nullptr;
  QPlainTextEdit* Memo_EffectErrorMessage = nullptr;
  QWidget* TabSheet_Shader_ParameterComments = nullptr;
  QTabWidget* PageControl_ShaderParameterDescriptions = nullptr;
  // The 35 description edits in variable order (Edit_fShaderVar0 .. Edit_ParameterInfo_ShaderColor_4).
  std::array<QLineEdit*, LumaGRIDShaderVariableCount> ShaderVariableEdits{};
  QWidget* TabSheet_Shader_CompilerFlags = nullptr;
  QListWidget* CheckListBox_Shader_CompilerFlags = nullptr;
  QCheckBox* CheckBox_Selected_CompilerFlags = nullptr;
  QWidget* TabSheet3 = nullptr;
  // Ten rows of three lists each. The same index in these three arrays and in
  // CheckBox_Selected_ShaderSubtrack belongs to one row, so the four arrays have to keep the same
  // length and order.
  std::array<QComboBox*, 10> ComboBox_ShaderSubtrack_Type{};
  std::array<QComboBox*, 10> ComboBox_ShaderSubtrack_CalcType{};
  std::array<QComboBox*, 10> ComboBox_ShaderSubtrack_nDims{};
  QWidget* TabSheet_AdditionalRendertarget = nullptr;
  QGroupBox* GroupBox_ShaderRendertarget0 = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ShaderRendertarget0_SizeX = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_ShaderRendertarget0_SizeY = nullptr;
  QComboBox* ComboBox_ShaderRendertarget0_Size = nullptr;
  QComboBox* ComboBox_ShaderRendertarget0_Format = nullptr;
  QCheckBox* CheckBox_ShaderRendertarget0_Enable = nullptr;
  QPushButton* Button_FitShaderRendertargetSizeToImageSize = nullptr;
  QCheckBox* CheckBox_ShaderRendertarget_SizeOfBackbuffer = nullptr;
  QCheckBox* CheckBox_Selected_ShaderRendering = nullptr;
  QCheckBox* CheckBox_Selected_ShaderTechniqueToUse = nullptr;
  QCheckBox* CheckBox_Selected_ShaderRendertarget0 = nullptr;
  std::array<QCheckBox*, 10> CheckBox_Selected_ShaderSubtrack{};
  // The refresh marks of the shader controls (the form's Tags).
  int32_t EditShaderfileTag = 0;
  int32_t CheckBoxShaderRenderingTag = 0;
  int32_t CompilerFlagsTag = 0;
  // No width or height can equal -1, so neither size counts as already shown at the start.
  std::array<int32_t, 2> ShaderRendertargetSizeTag{-1, -1};

  // "streamingMEDIA"
  QWidget* TabSheet_StreamingMediaSettings = nullptr;
  QTabWidget* PageControl_streamingMEDIA_Settings = nullptr;
  QTabWidget* PageControl_StreamingMediaSource = nullptr;
  // The source type the pages were last filled for: 0 file, 1 capture device, -1 none.
  // UpdateMediaControls refills the file name or the capture frames when the media's type differs
  // from it. Code that changes the source without changing its type must set it to -1, or the next
  // refresh leaves the old name or filters on screen.
  int32_t StreamingMediaSourceTag = -1;
  QWidget* TabSheet_StreamingMediaSource_File = nullptr;
  QLineEdit* Edit_StreamingMediaSource_File = nullptr;
  QPushButton* Button_StreamingMediaSource_File_Browse = nullptr;
  QTabWidget* PageControl_StreamingMediaFile_Settings = nullptr;
  QWidget* TabSheet_StreamingMediaSource_CaptureDevice = nullptr;
  QTabWidget* PageControl_LiveCaptureDeviceSettings = nullptr;
  // The word "class" declares the frame types on the spot, so users of this header do not need the
  // frames' own header; code that calls into a frame does.
  class TFrame_KEL_DSFilterConfiguration_FileSource* Frame_KEL_DSFilterConfiguration_FileSource = nullptr;
  class TFrame_KEL_DSFilterConfiguration* Frame_KEL_DSFilterConfiguration_CaptureDevice = nullptr;
  class TFrame_KEL_DSFilterConfiguration* Frame_KEL_DSFilterConfiguration_Crossbar = nullptr;
  class TFrame_KEL_DSFilterConfiguration* Frame_KEL_DSFilterConfiguration_AdditionalVideoFilter = nullptr;
  // Created disabled by BuildCapturePage, like the button for the additional filter. The crossbar
  // page has no such button.
  QPushButton* Button_CodecConfigDialog_Capture = nullptr;
  QPushButton* Button_ConfigDialog_AdditionalVideoFilter = nullptr;
  // Shows the reverse of the media's UseOwnClock, while the box below shows the flag itself. A
  // refresh sets both, so they cannot stay ticked together.
  QCheckBox* CheckBox_streaminMEDIA_Synctype_ToProject = nullptr;
  QCheckBox* CheckBox_streaminMEDIA_Synctype_Live = nullptr;
  QGroupBox* GroupBox_streamingMEDIA_Loop = nullptr;
  QCheckBox* CheckBox_streaminMEDIA_Loop_ON = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_streamingMEDIA_Loop_CrossfadeTime = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayfromPosition = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlayToPosition = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_PlaybackRate = nullptr;
  TMouseUpDownEdit* MouseUpDownEdit_StreamingMedia_AudioMasterVolume = nullptr;
  QGroupBox* GroupBox_VideoStreams = nullptr;
  QGroupBox* GroupBox_AudioStreams = nullptr;
  QListWidget* ListBox_VideoStreamID = nullptr;
  QListWidget* ListBox_AudioStreamID = nullptr;
  QWidget* TabSheet_streamingMEDIA_Playback = nullptr;
  QCheckBox* CheckBox_streamingMEDIA_Multibuffer_Enable = nullptr;
  QCheckBox* CheckBox_streamingMEDIA_Multibuffer_UseGlobalSettings = nullptr;
  QComboBox* ComboBox_VideoMultibufferEngine_Presets = nullptr;
  // Shows milliseconds, as does the step edit below, whereas the media object stores both in units
  // of 100 ns: 500 in the control is 5,000,000 in the media.
  QSpinBox* SpinEdit_VideoMultibufferEngine_BufferTotalLength = nullptr;
  QSpinBox* SpinEdit_VideoMultibufferEngine_BufferStepOffset = nullptr;
  QComboBox* ComboBox_VideoMultibufferEngine_Technique = nullptr;
  QCheckBox* CheckBox_Selected_streamingMEDIA_Engine_Video = nullptr;
  QCheckBox* CheckBox_Selected_streamingMEDIA_Clock = nullptr;
  QCheckBox* CheckBox_Selected_streamingMediaType = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMedia_Source_File = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMedia_PlayfromPosition = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMedia_PlayToPosition = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMedia_PlaybackRate = nullptr;
  QCheckBox* CheckBox_Selected_StreamingMedia_AudioMasterVolume = nullptr;
  QCheckBox* CheckBox_Selected_VideoStreamID = nullptr;
  QCheckBox* CheckBox_Selected_AudioStreamID = nullptr;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The control pointers above are null until the Build routines have run, so no handler or Update
  // routine may run before them. The pages of the streaming media are given parents as they are
  // built, and Qt deletes such widgets with their parent; nothing has to delete them by hand.
  void BuildObjectType(QWidget* page);
  void BuildImagePage();
  void BuildMaskPanel();
  void BuildRendertargetGroups(QWidget* page, QGridLayout* grid, const char* kind, int panelRow, int groupRow,
                               int groupColumn, int groupSpan);
  void BuildBasicsPage();
  void BuildLayoutPage();
  void FillFixedLists();
  void UpdatePageDependent();
  void UpdateFilesAndLayout();
  void UpdateOriginalSizes();
  void BuildShaderPage();
  void BuildStreamingMediaPages();
  // Also calls the builders of the playback page and the capture page, and connects the page
  // change last, once both source tabs exist.
  void BuildMediaSourcePages(QWidget* page);
  void BuildMediaPlaybackPage(QWidget* page);
  void BuildMediaEnginePage(QWidget* page);
  void UpdateShaderControls();
  void UpdateEffectStatus();
  void UpdateShaderRendertarget();
  // Copies the media object into the controls. Most of it runs at every refresh, but the source
  // part depends on StreamingMediaSourceTag.
  void UpdateMediaControls();
  // Uses MediaData without testing it; UpdateMediaControls, which calls it, has done so.
  void UpdateStreamLists();
  void ShowEffectUnloaded();
  // Expects a valid MediaData and the read access its caller holds, and ends by invalidating
  // StreamingMediaSourceTag.
  void SetCaptureCategories();
  void BuildCapturePage(QWidget* page);
  // Like the two tags below it starts at -1, so nothing counts as shown yet.
  int32_t ImageQualityTag_ = -1;
  int32_t MaskRendertargetTag_ = -1;
  int32_t ImageRendertargetTag_ = -1;
};

// Can give null, which Button_UndoClick tests before it uses the result. The pointer also serves
// for identity: comparing it with the form's current editor tells whether the form is working for
// this kind of command.
TLumaGRIDObjectLoadObjectCommandEditor* LoadObjectCommandEditor();

// Unit start and end ("Form_LumaGRIDObjectLoadObjectCommandEditor").
void InitUnit_LumaGRIDObjectLoadObjectEditor_DLG();
void FinalizeUnit_LumaGRIDObjectLoadObjectEditor_DLG();
