#pragma once
// The object load-object command: what the object device of its address shows while the
// show time lies between the command's load time and its end (pictures, masks, a video,
// a model, a text, an effect), with the preload time before its start and the fade
// areas after its start and before its end. Also the class facts of the modifier's
// load-image command and the object set-parameters command, whose own fields are not
// kept yet (the program's class table leaves them out).
//
// Threads: every setter runs on the editing thread inside the store's access. The
// render thread reads the derived times from atomics (GetStartTime, the fade edges) and
// never waits on the media object's lock: the media positions are written by the
// setters, not by the readers.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/LumaGRID_Command.h"
#include "renderer/KEL_D3D_ImageLoadStatistics.h"

class TKEL_StreamingMediaDataObject;
class TImageDatei;

// The defaults a new load-object command takes from the global device's settings (the
// 3D output sets them when its global device reads its settings).
struct TLumaGRIDNewImageDefaults {
  int32_t MaxImageWidth = 1530;
  int32_t MaxImageHeight = 1530;
  int32_t TextureSize = 9;  // exponent: 512 pixels
  bool Compressed = false;
  bool TouchFromOutside = false;
  double ProjectAspectRatio = 4.0 / 3.0;
};
const TLumaGRIDNewImageDefaults& LumaGRIDNewImageDefaults();
void SetLumaGRIDNewImageDefaults(const TLumaGRIDNewImageDefaults& defaults);

// How one picture is prepared for a texture: the request the image-file registry shares
// pictures by.
struct TLumaGRIDBitmapProperties {
  std::string FileName;
  std::string AlphaFileName;
  int32_t MaxWidth = 0;
  int32_t MaxHeight = 0;
  uint8_t NoBorder = 0;
  bool MirrorBordersRGB = false;
  bool MirrorBordersAlpha = false;
  bool ModulateAlphaWithRGB = false;
  bool AlphaZeroIfNeighborPixelZero = false;
  uint8_t AlphaCalcMethod = 2;
  int32_t TextureFormat = 0;
};
// File names without case, every other field exactly.
bool SameBitmapProperties(const TLumaGRIDBitmapProperties& a, const TLumaGRIDBitmapProperties& b);

struct TLumaGRIDObjectLoadObject_ImageSlot {
  TLumaGRIDBitmapProperties Properties;
  int32_t TextureSize = 9;
  int32_t MipmapCount = 1;
  uint8_t AspectRatioType = 0;
  float AspectRatio = 1.0f;
  bool Rendertarget = false;
  bool VideoPlayback = false;
  bool UseTextureCompression = false;
  int32_t RenderTarget_TextureFormat = 0;
  int32_t RenderTarget_MotionBlurTextureFormat = 0;
  int32_t RenderTarget_DepthBufferFormat = 0;
};

#pragma pack(push, 1)
struct TLumaGRIDShaderRenderTarget {
  int32_t PassCount = 0;
  int32_t Format = 21;
  uint8_t SizeOfBackbuffer = 0;
  int32_t SizeX = 0;
  int32_t SizeY = 0;
};
#pragma pack(pop)
static_assert(sizeof(TLumaGRIDShaderRenderTarget) == 17);
static_assert(sizeof(TLumaGRIDShaderAssignment) == 3);

enum TLumaGRIDFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

inline constexpr int64_t LumaGRIDMinPreloadTime = 10000000;     // 1 s
inline constexpr int64_t LumaGRIDDefaultPreloadTime = 30000000;  // 3 s
inline constexpr int64_t LumaGRIDPreloadSnapMark = 5000000;      // 0.5 s before the start

// The object device's side of a load-object command, filled by the 3D output.
struct TLumaGRIDLoadObjectDeviceHooks {
  // The object device of address shows command: mark it changed, with reload its object.
  void (*NotifyObjectDevice)(int32_t address, TLumaGRIDObjectLoadObjectCommand& command, bool reload) = nullptr;
  // The command (or only its media object) goes away.
  void (*MediaDataObjectRemoved)(int32_t address, TLumaGRIDObjectLoadObjectCommand* command,
                                 TKEL_StreamingMediaDataObject* media) = nullptr;
  // The connection of address's object device changed.
  void (*ObjectDeviceChanged)(int32_t address) = nullptr;
};
void SetLumaGRIDLoadObjectDeviceHooks(const TLumaGRIDLoadObjectDeviceHooks& hooks);

class TLumaGRIDObjectLoadObjectCommand : public TLumaGRIDCustomLoadObjectCommand {
 public:
  explicit TLumaGRIDObjectLoadObjectCommand(TCommandListmanager* store);
  ~TLumaGRIDObjectLoadObjectCommand() override;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  static constexpr int32_t ImageSlotCount = 3;  // the image and its two masks

  // ---- Stored forms ----
  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;
  bool UsesFile(const std::string& fileName) override;
  void Delete() override;
  void ResolveReferences() override;
  void UpdateReferences(int32_t addressDelta) override;
  void ReloadMedia() override;

  // ---- Shared resources ----
  // Acquires the slots' pictures and the Z-image from the image-file registry; with
  // forceReload the pictures are prepared again; tells the object device with
  // notifyDevice or when a picture was prepared anew.
  void UpdateImageFiles(bool forceReload, bool notifyDevice);
  void NotifyObjectDevice(bool reload);
  TImageDatei* GetImageFileObject(int32_t index) const;
  TImageDatei* ZImage() const { return zImage_; }
  // The renderer's texture format for an alpha rule and compression (A8R8G8B8 until the
  // renderer sets its own).
  using TTextureFormatLookup = int32_t (*)(uint8_t alphaCalcMethod, bool compressed);
  static void SetTextureFormatLookup(TTextureFormatLookup lookup);

  // ---- Times ----
  // The load time: the store sorts and finds the command from it.
  int64_t GetStartTime() const override { return loadTime_.load(std::memory_order_relaxed); }
  bool UpdateEndTime() override;
  bool UpdateDuration() override;
  void SetStartTime(int64_t time) override;
  void SetDuration(int64_t duration) override;
  int64_t ApplyStartDelta(int64_t& delta) override;
  int64_t ApplyDurationDelta(int64_t& delta) override;
  int64_t GetSnapTime(int64_t& bestDistance, int64_t time, int64_t currentBest, int64_t rangeStart,
                      int64_t rangeEnd) override;
  bool ResizeDuration(int64_t duration) override;
  bool MoveToTime(int64_t time) override;
  // The scaler maps the load time and the fade edges with the start and the end: the
  // limiting passes hand them on with their bounds, the apply pass sets them.
  void StoreScalerData() override;
  void ApplyScaler() override;

  int64_t GetPreloadTime() const { return preloadTime_; }
  int64_t GetEffectivePreloadTime();
  int64_t GetFadeInArea() const { return fadeInArea_; }
  int64_t GetFadeOutArea() const { return fadeOutArea_; }
  int64_t GetEffectiveFadeInArea();
  int64_t GetEffectiveFadeOutArea();
  int64_t GetFadeInEndTime();
  int64_t GetFadeOutStartTime();
  void SetPreloadTime(int64_t value);
  void SetEffectivePreloadTime(int64_t value);
  void SetFadeInArea(int64_t value);
  void SetFadeOutArea(int64_t value);
  void SetFadeInAreaLimited(int64_t value);
  void SetFadeOutAreaLimited(int64_t value);
  // True when an effective area changed.
  virtual bool RecalculateFadeAreas();
  // Writes the load, start and end positions into the media object (its write lock, up
  // to 30 s); the editing thread calls it after a change of the times.
  void CommitMediaPositions();

  // ---- Content ----
  bool HasDrawableContent() const;
  bool DrawObject() const { return drawObject_; }
  void SetDrawObject(bool value);
  bool HasVideoStream() const;
  bool HasAudioStream() const;
  void SetStreamVideo(bool value);
  void SetStreamAudio(bool value);
  TKEL_StreamingMediaDataObject* MediaData() const { return media_; }
  // The statistics of its object's last load (the renderer writes them); neither stored
  // nor copied by AssignFrom.
  const TKEL_D3D_ImageLoadStatisticsRef& LoadInfo() const { return loadInfo_; }

  const TLumaGRIDObjectLoadObject_ImageSlot& Slot(int32_t index) const;
  const std::string& GetImageFileName(int32_t index) const;
  const std::string& GetAlphaFileName(int32_t index) const;
  int32_t GetTextureSize(int32_t index) const;
  int32_t GetMipmapCount(int32_t index) const;
  uint8_t GetAspectRatioType(int32_t index) const;
  float GetAspectRatio(int32_t index) const;
  uint8_t GetAlphaCalcMethod(int32_t index) const;
  bool GetModulateAlphaWithRGB(int32_t index) const;
  bool GetAlphaZeroIfNeighborPixelZero(int32_t index) const;
  bool GetVideoPlayback(int32_t index) const;
  bool GetRendertarget(int32_t index) const;
  bool GetUseTextureCompression(int32_t index) const;
  int32_t GetRenderTargetTextureFormat(int32_t index) const;
  int32_t GetRenderTargetMotionBlurTextureFormat(int32_t index) const;
  int32_t GetRenderTargetDepthBufferFormat(int32_t index) const;

  void SetImageFileName(int32_t index, const std::string& name);
  void SetAlphaFileName(int32_t index, const std::string& name);
  void SetTextureSize(int32_t index, int32_t value);
  void SetMipmapCount(int32_t index, int32_t value);
  void SetAspectRatioType(int32_t index, uint8_t value);
  void SetAspectRatio(int32_t index, float value);
  void SetAlphaCalcMethod(int32_t index, int64_t value);
  void SetModulateAlphaWithRGB(int32_t index, bool value);
  void SetAlphaZeroIfNeighborPixelZero(int32_t index, bool value);
  void SetVideoPlayback(int32_t index, bool value);
  void SetRendertarget(int32_t index, bool value);
  void SetUseTextureCompression(int32_t index, bool value);
  void SetRenderTargetTextureFormat(int32_t index, int32_t value);
  void SetRenderTargetMotionBlurTextureFormat(int32_t index, int32_t value);
  void SetRenderTargetDepthBufferFormat(int32_t index, int32_t value);

  int32_t IndexConnectedObject() const { return indexConnectedObject_; }
  void SetIndexConnectedObject(int32_t value);
  uint8_t CurvilinearProjection() const { return curvilinearProjection_; }
  void SetCurvilinearProjection(uint8_t value) { curvilinearProjection_ = value; }
  float ImageWorldAspectRatio() const { return imageWorldAspectRatio_; }
  void SetImageWorldAspectRatio(double value);
  bool ImageRendertargetNonSquare() const { return imageRendertargetNonSquare_; }
  void SetImageRendertargetNonSquare(bool value) { imageRendertargetNonSquare_ = value; }
  uint8_t MultiheadVisibility() const { return multiheadVisibility_; }
  void SetMultiheadVisibility(uint8_t value) { multiheadVisibility_ = value; }
  const std::vector<int32_t>& LoadOnHeads() const { return loadOnHeads_; }
  std::string GetLoadOnHeadsString() const;
  void SetLoadOnHeadsString(const std::string& text);
  uint8_t ImageForm() const { return imageForm_; }
  void SetImageForm(int64_t value);
  const std::string& ZImageFile() const { return zImageFile_; }
  void SetZImageFile(const std::string& name);
  int32_t NumSubQuadratsPerTextureX() const { return subQuadsX_; }
  int32_t NumSubQuadratsPerTextureY() const { return subQuadsY_; }
  void SetNumSubQuadratsPerTextureX(int64_t value);
  void SetNumSubQuadratsPerTextureY(int64_t value);
  int32_t MaxImageWidth() const { return maxImageWidth_; }
  int32_t MaxImageHeight() const { return maxImageHeight_; }
  void SetMaxImageWidth(int32_t value) { maxImageWidth_ = value; }
  void SetMaxImageHeight(int32_t value) { maxImageHeight_ = value; }
  bool MirrorBordersRGB() const { return slots_[0].Properties.MirrorBordersRGB; }
  bool MirrorBordersAlpha() const { return slots_[0].Properties.MirrorBordersAlpha; }
  void SetMirrorBordersRGB(bool value) { slots_[0].Properties.MirrorBordersRGB = value; }
  void SetMirrorBordersAlpha(bool value) { slots_[0].Properties.MirrorBordersAlpha = value; }
  bool ShaderRendering() const { return shaderRendering_; }
  void SetShaderRendering(bool value) { shaderRendering_ = value; }
  const std::string& ShaderFile() const { return shaderFile_; }
  void SetShaderFile(const std::string& name) { shaderFile_ = name; }
  const std::string& ShaderTechniqueToUse() const { return shaderTechnique_; }
  void SetShaderTechniqueToUse(const std::string& name) { shaderTechnique_ = name; }
  TLumaGRIDShaderRenderTarget& ShaderRenderTarget() { return shaderRenderTarget_; }
  bool ImageTouchFromOutside() const { return imageTouchFromOutside_; }
  void SetImageTouchFromOutside(bool value) { imageTouchFromOutside_ = value; }
  uint8_t LayoutType() const { return layoutType_; }
  void SetLayoutType(uint8_t value) { layoutType_ = value; }
  const std::string& ThreeDeeModelFile() const { return modelFile_; }
  void SetThreeDeeModelFile(const std::string& name) { modelFile_ = name; }
  bool ThreeDeeModelAutoScale() const { return modelAutoScale_; }
  void SetThreeDeeModelAutoScale(bool value) { modelAutoScale_ = value; }
  bool ThreeDeeModelLoadOwnTextures() const { return modelOwnTextures_; }
  void SetThreeDeeModelLoadOwnTextures(bool value) { modelOwnTextures_ = value; }
  uint8_t GetThreeDeeModelTexCalcOp(int32_t stage) const;
  void SetThreeDeeModelTexCalcOp(int32_t stage, uint8_t value);
  bool GetThreeDeeModelAutoCorrectTexCoords(int32_t stage) const;
  void SetThreeDeeModelAutoCorrectTexCoords(int32_t stage, bool value);
  uint8_t SurfaceFontStyle() const { return fontStyle_; }
  void SetSurfaceFontStyle(uint8_t value) { fontStyle_ = value & 15; }
  int32_t SurfaceFontHeight() const { return fontHeight_; }
  void SetSurfaceFontHeight(int32_t value) { fontHeight_ = value; }
  uint8_t SurfaceFontPitch() const { return fontPitch_; }
  void SetSurfaceFontPitch(uint8_t value) { fontPitch_ = value; }
  const std::string& SurfaceFontName() const { return fontName_; }
  void SetSurfaceFontName(const std::string& name) { fontName_ = name; }
  int32_t SurfaceFontType() const { return fontType_; }
  void SetSurfaceFontType(int32_t value) { fontType_ = value; }
  const std::string& SurfaceFontText() const { return fontText_; }
  void SetSurfaceFontText(const std::string& text) { fontText_ = text; }
  const TLumaGRIDShaderAssignment& ShaderAssignment(int32_t entry) const;
  void SetShaderAssignment(int32_t entry, const TLumaGRIDShaderAssignment& assignment);
  int32_t DropAction() const { return dropAction_; }

  // ---- Dropped files ----
  // The drop-action menu of a file dropped on the command's preview: a video or URL can
  // play on the image or a mask, a picture replace one of the pictures; any other file
  // has no items.
  std::vector<std::string> DropFileMenuItems(const std::string& fileName) const;
  // The menu pops up through the chooser the tracks install (the chosen item's number,
  // 0 for none; without a chooser nothing is chosen); the choice is then applied.
  void DropFile(const std::string& fileName);
  virtual void DropActionMenuClick(int32_t tag) { dropAction_ = tag; }
  void ApplyDropAction(const std::string& fileName, int32_t choice);
  using TDropMenuChooser = int32_t (*)(const std::vector<std::string>& items);
  static void SetDropMenuChooser(TDropMenuChooser chooser);
  static TDropMenuChooser DropMenuChooser();
  // The slots' texture sizes after the media's first video stream (within the graphics
  // device's largest texture), the sub-quads after a vertex count when it is above 0.
  void AdaptTextureSizesToMedia(bool selectVideoSlot, int32_t targetVertexCount);
  // The graphics device's largest texture (the renderer sets it).
  static void SetMaxTextureSize(int32_t width, int32_t height);
  static int32_t MaxTextureWidth();
  TLumaGRIDObjectLoadObjectCommand* ConnectedCommand() const { return connectedCommand_; }

  // Back-compatible names of the getters the other commands use.
  const std::string& ImageFileName(int32_t slot) const { return GetImageFileName(slot); }
  bool ImageUsesVideo(int32_t slot) const { return GetVideoPlayback(slot); }
  void SetImageUsesVideo(int32_t slot, bool value) { SetVideoPlayback(slot, value); }

  // ---- Sub-quads against the vertex count ----
  // The vertices slot 0 is drawn with, for a picture of width x height (0 when unknown);
  // 64-bit and saturating.
  int32_t EstimateVertexCount(int64_t width, int64_t height) const;
  // The picture size EstimateVertexCount works on; the pictures' cache answers it.
  using TPictureSizeLookup = bool (*)(const std::string& fileName, int32_t& width, int32_t& height);
  static void SetPictureSizeLookup(TPictureSizeLookup lookup);
  int32_t EstimateVertexCount() const;
  bool AdjustSubQuadsToVertexCount(int32_t target);
  static void ScaleSubQuads(int32_t& x, int32_t& y, int64_t newSize, int64_t oldSize);

 private:
  TLumaGRIDObjectLoadObject_ImageSlot* SlotAt(int32_t index);
  void RequestFileWatch();
  void RecomputeLoadTime();
  void ReleaseImageFiles();
  // A real connection to another device's object: neither 0 (own content) nor "none".
  bool DrawsConnectedObject() const {
    return indexConnectedObject_ != 0 && indexConnectedObject_ != LumaGRIDNotConnected;
  }

  std::array<TImageDatei*, ImageSlotCount> imageFiles_{};
  TImageDatei* zImage_ = nullptr;

  int32_t indexConnectedObject_ = 0;
  uint8_t curvilinearProjection_ = 0;
  bool drawObject_ = true;
  TKEL_StreamingMediaDataObject* media_ = nullptr;
  const TKEL_D3D_ImageLoadStatisticsRef loadInfo_ = std::make_shared<TKEL_D3D_ImageLoadStatistics>();
  std::array<TLumaGRIDObjectLoadObject_ImageSlot, ImageSlotCount> slots_;
  float imageWorldAspectRatio_ = 1.0f;
  bool imageRendertargetNonSquare_ = false;
  uint8_t multiheadVisibility_ = 0;
  std::vector<int32_t> loadOnHeads_;
  uint8_t imageForm_ = 3;
  std::string zImageFile_;
  int32_t subQuadsX_ = 1;
  int32_t subQuadsY_ = 1;
  int32_t maxImageWidth_ = 1530;
  int32_t maxImageHeight_ = 1530;
  int64_t preloadTime_ = LumaGRIDDefaultPreloadTime;
  std::atomic<int64_t> effPreloadTime_{LumaGRIDDefaultPreloadTime};
  int64_t fadeInArea_ = LumaGRIDDefaultPreloadTime;
  std::atomic<int64_t> effFadeInArea_{LumaGRIDDefaultPreloadTime};
  int64_t fadeOutArea_ = LumaGRIDDefaultPreloadTime;
  std::atomic<int64_t> effFadeOutArea_{LumaGRIDDefaultPreloadTime};
  std::atomic<int64_t> loadTime_{-LumaGRIDDefaultPreloadTime};
  std::atomic<int64_t> fadeInEndTime_{LumaGRIDDefaultPreloadTime};
  std::atomic<int64_t> fadeOutStartTime_{-LumaGRIDDefaultPreloadTime};
  TLumaGRIDObjectLoadObjectCommand* connectedCommand_ = nullptr;
  // The times the scaler maps from, taken with its snapshot.
  int64_t scalerLoadTime_ = 0, scalerFadeInEnd_ = 0, scalerFadeOutStart_ = 0;
  bool shaderRendering_ = false;
  std::string shaderFile_;
  std::string shaderTechnique_;
  TLumaGRIDShaderRenderTarget shaderRenderTarget_;
  bool imageTouchFromOutside_ = false;
  uint8_t layoutType_ = 0;
  std::string modelFile_;
  bool modelAutoScale_ = true;
  bool modelOwnTextures_ = true;
  std::array<uint8_t, 3> modelTexCalcOp_{0, 0, 0};
  std::array<bool, 3> modelAutoCorrect_{true, false, false};
  uint8_t fontStyle_ = 0;
  int32_t fontHeight_ = 12;
  uint8_t fontPitch_ = 0;
  std::string fontName_ = "Arial";
  int32_t fontType_ = 1;
  std::string fontText_;
  std::array<TLumaGRIDShaderAssignment, LumaGRIDShaderAssignmentCount> shaderAssignments_;
  int32_t dropAction_ = 0;
};

// The default assignment of entry n: destination n, added, one dimension.
TLumaGRIDShaderAssignment DefaultShaderAssignment(int32_t entry);

// The modifier's load-image command: the picture whose pixels displace the vertices or
// texture coordinates of the objects that use the modifier device of its address.
inline constexpr int32_t LumaGRIDModifierTargetCount = 16;
inline constexpr int32_t LumaGRIDModifierSourceCount = 24;
extern const std::string_view LumaGRIDModifierTargetNames[LumaGRIDModifierTargetCount];
extern const std::string_view LumaGRIDModifierAddressingNames[3];
// The renderer's basic forms (a load-object command's ImageForm, a modifier's source).
extern const std::string_view LumaGRIDBasicFormNames[LumaGRIDModifierSourceCount];
// The source's code in section files, and back (-1 for a code no source has).
int32_t ModifierSourceFileCode(int32_t source);
int32_t ModifierSourceFromFileCode(int32_t code);

class TLumaGRIDModifierLoadObjectCommand : public TLumaGRIDCustomLoadObjectCommand {
 public:
  explicit TLumaGRIDModifierLoadObjectCommand(TCommandListmanager* store);
  ~TLumaGRIDModifierLoadObjectCommand() override;
  static const TLumaGRIDCommandClass& ClassDescriptor();
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }

  void SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) override;
  void ReadBinary(TKELFileStream& stream) override;
  void WriteBinary(TKELFileStream& stream) override;
  void AssignFrom(TCustomCommand* source, bool withDuration) override;
  bool AddUsedFiles(std::vector<std::string>& fileNames) override;
  bool UsesFile(const std::string& fileName) override;
  void ReloadMedia() override;
  void Delete() override;
  std::string GetHintText(int32_t dragMode, int32_t parts) override;

  const std::string& ModifierImage() const { return modifierImage_; }
  void SetModifierImage(const std::string& fileName);
  TImageDatei* ImageFile() const { return imageFile_; }
  uint8_t ModifierTarget() const { return target_; }
  void SetModifierTarget(int64_t value);
  uint8_t ModifierSource() const { return source_; }
  void SetModifierSource(int64_t value);
  uint8_t GetAddressing(int32_t axis) const;
  void SetAddressing(int32_t axis, int64_t value);
  // Brings the modifier device up to date with the picture (through the device hook).
  void UpdateModifierImage(bool force);

  // The modifier device's side, filled by the 3D output.
  using TModifierImageChanged = void (*)(int32_t address, TLumaGRIDModifierLoadObjectCommand& command);
  static void SetModifierImageChangedHook(TModifierImageChanged hook);

 private:
  void ReleaseImage();

  std::string modifierImage_;
  TImageDatei* imageFile_ = nullptr;
  uint8_t target_ = 0;
  uint8_t source_ = 0;
  std::array<uint8_t, 3> addressing_{0, 0, 0};
};
