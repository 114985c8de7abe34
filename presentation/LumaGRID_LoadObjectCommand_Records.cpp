// The stored forms of the load-object command: the project's section keys, the binary
// record of undo snapshots and MOX-NET, and the copy between commands.
#include <algorithm>
#include <cmath>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"

namespace {


// Each CR LF pair becomes the two characters 0x0C 0x0B, so the stored key value holds no such
// pair; a CR or LF standing alone passes through unchanged. Used for the section form alone: the
// binary record carries the text as it is.
std::string EncodeFontText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\x0C\x0B";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}
// Reverses EncodeFontText. A 0x0C without a following 0x0B is ordinary text and is kept, also at
// the very end of the string, where the length test stops the look-ahead.
std::string DecodeFontText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x0C' && i + 1 < text.size() && text[i + 1] == '\x0B') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Older files named other head layouts with the same numbers.
uint8_t ConvertMultiheadVisibility(int64_t stored, uint8_t current, int64_t version) {
  // Only the low seven bits count, so the number looked at lies between 0 and 127. Versions are in
  // hundredths, 494 meaning 4.94. Newer files and the values 0 to 2 need no translation.
  const int32_t v = int32_t(stored & 0x7F);
  if (version > 494 || v <= 2) return uint8_t(v);
  if (v <= 5) return 0;
  // Up to 4.50, the values 6 to 8 meant what is now 3; anything higher is unknown and leaves the
  // command's present setting alone.
  if (version <= 450) return v <= 8 ? 3 : current;
  // From 4.51 to 4.94 the numbers were split more finely: 6 becomes 0, 7 becomes 3, 8 and 9 become
  // 4, 10 to 13 become 3. A stored 8 therefore gives 3 from a 4.50 file but 4 from a 4.60 one.
  if (v == 6) return 0;
  if (v == 7) return 3;
  if (v <= 9) return 4;
  if (v <= 13) return 3;
  return current;
}

// Files before 2.06 stored the mask size in pixels.
int64_t PixelsToExponent(int64_t pixels) {
  // Halves until 1 is left and counts the steps: 256 gives 8. Sizes between two powers round down,
  // so 300 gives 8 too, and 1, 0 and negative numbers give 0.
  int64_t exponent = 0;
  while (pixels > 1) {
    pixels /= 2;
    ++exponent;
  }
  return exponent;
}

// The length is checked before the read, so a record that is cut short is caught before value is
// used; what names the item concerned. The eight bytes are taken in memory order, the way
// WriteInt64Item puts them.
int64_t ReadInt64Item(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 8, what);
  int64_t value = 0;
  stream.ReadBuffer(&value, 8);
  return value;
}
// Counterpart of WriteExtended, whose numbers take ten bytes in the stream. Callers narrow the
// result to the double or float they keep.
long double ReadExtendedItem(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 10, what);
  return stream.ReadExtended();
}
void WriteInt64Item(TKELFileStream& stream, int64_t value) { stream.WriteBuffer(&value, 8); }

// A file name received from a MOX-NET server, found on this machine.
void FindLocally(std::string& name) {
  // The name is replaced only on an accepted client and only when the search finds something. In
  // every other case the received name stays, so a file that is not found can still be seen by its
  // name.
  if (name.empty() || !SearchPathManager) return;
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine || !engine->IsAcceptedClient()) return;
  std::string found;
  if (SearchPathManager->FindFileAs(name, false, false, false, false, found) && !found.empty()) name = found;
}

// Indexed directly by the mask's slot number, so entry 0 is just a filler. Mask 1 has keys without
// a suffix, such as MaskSize, and mask 2 has MaskSize_2. Changing these strings would cut the link
// to stored projects.
const char* const kMaskSuffix[] = {"", "", "_2"};

}  // namespace

// ---------------------------------------------------------------------------------------
// Section form

void TLumaGRIDObjectLoadObjectCommand::SaveToSection(TSectionItemDatei& f, const std::string& s) {
  TCustomSubTrackFadeValuesCommand::SaveToSection(f, s);
  // Saving changes the command itself here, not just the file: the names are emptied in memory
  // first, and the writes below then store the empty strings.
  if (DrawsConnectedObject()) {
    // An object drawn from another device holds no files of its own; "no connection"
    // keeps the pictures its device shows.
    SetZImageFile("");
    for (int32_t i = 0; i < ImageSlotCount; ++i) {
      SetImageFileName(i, "");
      SetAlphaFileName(i, "");
    }
  }
  f.WriteBool(s, "DrawObject", drawObject_);
  // Asked once, so that the two flags in the file and the decision to write the media keys agree.
  // LoadFromSection makes the same decision from the flags it has read.
  const bool video = HasVideoStream(), audio = HasAudioStream();
  f.WriteBool(s, "StreamVideo", video);
  f.WriteBool(s, "StreamAudio", audio);
  // The effective time is what the project keeps. The requested one in preloadTime_ is lost in
  // this form, whereas the binary record carries both.
  f.WriteInt64(s, "PreloadTime", GetEffectivePreloadTime());
  if ((video || audio) && media_) media_->SaveToSection(f, s);
  // The key names speak of a move's start and duration, but the values are the fade-in and
  // fade-out areas. Loading pairs them in the same way, so neither name can be changed on one side
  // alone.
  f.WriteInt64(s, "ASCTime_MoveStartZeit", GetEffectiveFadeInArea());
  f.WriteInt64(s, "ASCTime_MoveDauer", GetEffectiveFadeOutArea());
  f.WriteBool(s, "ShaderRendering", shaderRendering_);
  f.WriteString(s, "ShaderFile", shaderFile_);
  f.WriteString(s, "ShaderTechniqueToUse", shaderTechnique_);
  f.WriteBool(s, "ShaderRenderTarget_SizeOfBackbuffer", shaderRenderTarget_.SizeOfBackbuffer != 0);
  f.WriteInt64(s, "ShaderRenderTarget_Format", shaderRenderTarget_.Format);
  f.WriteInt64(s, "ShaderRenderTarget_SizeX", shaderRenderTarget_.SizeX);
  f.WriteInt64(s, "ShaderRenderTarget_SizeY", shaderRenderTarget_.SizeY);
  f.WriteInt64(s, "CurvilinearProjection", curvilinearProjection_);
  f.WriteInt64(s, "ImageForm", imageForm_);
  f.WriteInt64(s, "NumSubQuadratsPerTextureX", subQuadsX_);
  f.WriteInt64(s, "NumSubQuadratsPerTextureY", subQuadsY_);
  f.WriteBool(s, "MirrorBordersRGB", MirrorBordersRGB());
  f.WriteBool(s, "MirrorBordersAlpha", MirrorBordersAlpha());
  f.WriteInt64(s, "MaxImageWidth", maxImageWidth_);
  f.WriteInt64(s, "MaxImageHeight", maxImageHeight_);
  // Slot 0 is stored under keys beginning with Image, the masks under keys beginning with Mask.
  // They cannot share a loop, since single names differ in more than the prefix, as in
  // ModulateAlphaImageWithRGB against MaskAlphaModulateWithRGB.
  const TLumaGRIDObjectLoadObject_ImageSlot& image = slots_[0];
  f.WriteString(s, "ImageFile", image.Properties.FileName);
  f.WriteInt64(s, "ImageTextureSize", image.TextureSize);
  f.WriteInt64(s, "ImageMipmapCount", image.MipmapCount);
  f.WriteString(s, "ImageAlphaFile", image.Properties.AlphaFileName);
  f.WriteBool(s, "ModulateAlphaImageWithRGB", image.Properties.ModulateAlphaWithRGB);
  f.WriteBool(s, "ImageAlphaZeroIfNeighborPixelZero", image.Properties.AlphaZeroIfNeighborPixelZero);
  f.WriteInt64(s, "ImageAlphaCalcMethod", image.Properties.AlphaCalcMethod);
  f.WriteInt64(s, "ImageAspectRatioType", image.AspectRatioType);
  f.WriteFloat(s, "ImageAspectRatio", image.AspectRatio);
  f.WriteFloat(s, "ImageWorldAspectRatio", imageWorldAspectRatio_);
  f.WriteBool(s, "ImageRendertargetNonSquare", imageRendertargetNonSquare_);
  f.WriteBool(s, "ImageTouchFromOutside", imageTouchFromOutside_);
  for (int32_t m = 1; m <= 2; ++m) {
    const TLumaGRIDObjectLoadObject_ImageSlot& mask = slots_[size_t(m)];
    const std::string x = kMaskSuffix[m];
    f.WriteString(s, "MaskImageFile" + x, mask.Properties.FileName);
    f.WriteString(s, "MaskAlphaFile" + x, mask.Properties.AlphaFileName);
    f.WriteBool(s, "MaskAlphaModulateWithRGB" + x, mask.Properties.ModulateAlphaWithRGB);
    f.WriteBool(s, "MaskAlphaZeroIfNeighborPixelZero" + x, mask.Properties.AlphaZeroIfNeighborPixelZero);
    f.WriteInt64(s, "MaskSize" + x, mask.TextureSize);
    f.WriteInt64(s, "MaskMipmapCount" + x, mask.MipmapCount);
    f.WriteInt64(s, "MaskAspectRatioType" + x, mask.AspectRatioType);
    f.WriteFloat(s, "MaskAspectRatio" + x, mask.AspectRatio);
    f.WriteInt64(s, "MaskAlphaCalcMethod" + x, mask.Properties.AlphaCalcMethod);
  }
  // These settings follow a third naming scheme, the slot number after an underscore for all slots
  // alike: Rendertarget_0 is the image, Rendertarget_1 the first mask.
  for (int32_t i = 0; i < ImageSlotCount; ++i) {
    const TLumaGRIDObjectLoadObject_ImageSlot& slot = slots_[size_t(i)];
    const std::string n = "_" + std::to_string(i);
    f.WriteBool(s, "Rendertarget" + n, slot.Rendertarget);
    f.WriteBool(s, "VideoPlayback" + n, slot.VideoPlayback);
    f.WriteBool(s, "UseTextureCompression" + n, slot.UseTextureCompression);
    f.WriteInt64(s, "RenderTarget_TextureFormat" + n, slot.RenderTarget_TextureFormat);
    f.WriteInt64(s, "RenderTarget_MotionBlurTextureFormat" + n, slot.RenderTarget_MotionBlurTextureFormat);
    f.WriteInt64(s, "RenderTarget_DepthBufferFormat" + n, slot.RenderTarget_DepthBufferFormat);
  }
  f.WriteString(s, "ZImageFile", zImageFile_);
  f.WriteInt64(s, "LayoutType", layoutType_);
  f.WriteString(s, "ThreeDeeModelFile", modelFile_);
  f.WriteBool(s, "ThreeDeeModelAutoScale", modelAutoScale_);
  f.WriteBool(s, "ThreeDeeModelLoadOwnTextures", modelOwnTextures_);
  for (int32_t i = 0; i < 3; ++i) {
    f.WriteInt64(s, "ThreeDeeModelTexCalcOp_" + std::to_string(i), modelTexCalcOp_[size_t(i)]);
    f.WriteBool(s, "ThreeDeeModelAutoCorrectTexCoords_" + std::to_string(i), modelAutoCorrect_[size_t(i)]);
  }
  f.WriteInt64(s, "SurfaceFontStyle", fontStyle_);
  f.WriteInt64(s, "SurfaceFontHeight", fontHeight_);
  f.WriteInt64(s, "SurfaceFontPitch", fontPitch_);
  f.WriteString(s, "SurfaceFontName", fontName_);
  f.WriteInt64(s, "SurfaceFontType", fontType_);
  // Stored through EncodeFontText; LoadFromSection must decode it again to get the line breaks
  // back.
  f.WriteString(s, "SurfaceFont_Text", EncodeFontText(fontText_));
  f.WriteInt64(s, "MultiheadVisibility", multiheadVisibility_);
  f.WriteString(s, "LoadOnHeadsString", GetLoadOnHeadsString());
  f.WriteInt64(s, "IndexConnectedObject", indexConnectedObject_);
  // Here the number follows the name without an underscore, as in ShaderSetParameter_DestVarID0.
  for (int32_t i = 0; i < LumaGRIDShaderAssignmentCount; ++i) {
    const std::string n = std::to_string(i);
    f.WriteInt64(s, "ShaderSetParameter_DestVarID" + n, shaderAssignments_[size_t(i)].Destination);
    f.WriteInt64(s, "ShaderSetParameter_DestVarCalcType" + n, shaderAssignments_[size_t(i)].CalcType);
    f.WriteInt64(s, "ShaderSetParameter_DestDimensions" + n, shaderAssignments_[size_t(i)].Dimensions);
  }
}

void TLumaGRIDObjectLoadObjectCommand::LoadFromSection(TSectionItemDatei& f, const std::string& s) {
  TLumaGRIDCustomFadeValuesCommand::LoadFromSection(f, s);
  // In hundredths, so 4.53 is 453. The comparisons below are made with whole numbers and do not
  // depend on the rounding of a floating-point version.
  const int64_t v = VersionHundredths(f.Version);
  // The default decides what a missing key does. Where the present value is passed, the command
  // keeps it; file names, slot switches and some others are given an empty string, false or 0 and
  // are thereby reset.
  auto readInt = [&](const std::string& key, int64_t def) { return f.ReadInt64(s, key, def); };
  auto readInt32 = [&](const std::string& key, int32_t def) { return Int32Of(readInt(key, def), def); };
  // 1.
  SetDrawObject(f.ReadBool(s, "DrawObject", drawObject_));
  // Both stream flags have to be set before step 3, which loads the media keys only if one of them
  // is on.
  SetStreamVideo(f.ReadBool(s, "StreamVideo", HasVideoStream()));
  SetStreamAudio(f.ReadBool(s, "StreamAudio", HasAudioStream()));
  // 2. Times; files up to 4.53 counted audio samples.
  const bool oldKeys = v < 420;
  // Files before 4.20 hold the same two times under other names. PreloadTime has one name
  // throughout.
  const char* fadeInKey = oldKeys ? "CommandsInProgressTime_MoveStartZeit" : "ASCTime_MoveStartZeit";
  const char* fadeOutKey = oldKeys ? "CommandsInProgressTime_MoveDauer" : "ASCTime_MoveDauer";
  // A missing or unreadable key returns the present time before any conversion. Passing that time
  // as the read default would not do: in an old file it would be taken for a sample count and
  // converted a second time. INT64_MIN serves as the mark for unreadable. Without a Store there is
  // no rate to convert with, and the stored number is used as it is.
  auto readTime = [&](const char* key, int64_t current) {
    std::string text;
    if (!f.ReadValue(s, key, text)) return current;
    const int64_t stored = f.ReadInt64(s, key, INT64_MIN);
    if (stored == INT64_MIN) return current;
    if (v <= 453) return Store() ? Store()->Host().SamplesToRefTime(stored) : stored;
    return stored;
  };
  SetPreloadTime(readTime("PreloadTime", GetEffectivePreloadTime()));
  SetFadeInArea(readTime(fadeInKey, GetEffectiveFadeInArea()));
  SetFadeOutArea(readTime(fadeOutKey, GetEffectiveFadeOutArea()));
  // 3.
  if ((HasVideoStream() || HasAudioStream()) && media_) {
    media_->LoadFromSection(f, s);
    // The positions are set after the media keys are loaded, so the command's own times win over
    // anything read there. The media object takes milliseconds, and its end is the start plus the
    // duration: a start of 10 s and a duration of 5 s end at 15000.
    media_->SetLoadPosMS(RefTimeToMS(GetStartTime()));
    media_->SetStartPosMS(RefTimeToMS(StartTime()));
    media_->SetEndPosMS(RefTimeToMS(StartTime() + Duration()));
  }
  // 4.
  SetShaderRendering(f.ReadBool(s, "ShaderRendering", shaderRendering_));
  SetShaderFile(f.ReadString(s, "ShaderFile", shaderFile_));
  shaderTechnique_ = f.ReadString(s, "ShaderTechniqueToUse", shaderTechnique_);
  // The field is a number, not a bool, and is kept at exactly 0 or 1. The binary form writes the
  // whole structure as raw bytes, this number included.
  shaderRenderTarget_.SizeOfBackbuffer =
      f.ReadBool(s, "ShaderRenderTarget_SizeOfBackbuffer", shaderRenderTarget_.SizeOfBackbuffer != 0) ? 1 : 0;
  shaderRenderTarget_.Format = readInt32("ShaderRenderTarget_Format", shaderRenderTarget_.Format);
  shaderRenderTarget_.SizeX = readInt32("ShaderRenderTarget_SizeX", shaderRenderTarget_.SizeX);
  shaderRenderTarget_.SizeY = readInt32("ShaderRenderTarget_SizeY", shaderRenderTarget_.SizeY);
  // 5.
  curvilinearProjection_ = uint8_t(readInt("CurvilinearProjection", curvilinearProjection_) & 0xFF);
  SetImageForm(readInt("ImageForm", imageForm_));
  SetNumSubQuadratsPerTextureX(readInt("NumSubQuadratsPerTextureX", subQuadsX_));
  SetNumSubQuadratsPerTextureY(readInt("NumSubQuadratsPerTextureY", subQuadsY_));
  SetMirrorBordersRGB(f.ReadBool(s, "MirrorBordersRGB", MirrorBordersRGB()));
  SetMirrorBordersAlpha(f.ReadBool(s, "MirrorBordersAlpha", MirrorBordersAlpha()));
  maxImageWidth_ = readInt32("MaxImageWidth", maxImageWidth_);
  maxImageHeight_ = readInt32("MaxImageHeight", maxImageHeight_);
  // 6.
  TLumaGRIDObjectLoadObject_ImageSlot& image = slots_[0];
  // The slot setters run in the same order here, for the masks, in ReadBinary and in AssignFrom:
  // aspect ratio, alpha options, sizes, and the file names last.
  SetAspectRatioType(0, uint8_t(readInt("ImageAspectRatioType", image.AspectRatioType) & 0xFF));
  SetAspectRatio(0, float(f.ReadFloat(s, "ImageAspectRatio", image.AspectRatio)));
  SetAlphaCalcMethod(0, readInt("ImageAlphaCalcMethod", image.Properties.AlphaCalcMethod));
  SetModulateAlphaWithRGB(0, f.ReadBool(s, "ModulateAlphaImageWithRGB", image.Properties.ModulateAlphaWithRGB));
  SetAlphaZeroIfNeighborPixelZero(
      0, f.ReadBool(s, "ImageAlphaZeroIfNeighborPixelZero", image.Properties.AlphaZeroIfNeighborPixelZero));
  SetTextureSize(0, readInt32("ImageTextureSize", image.TextureSize));
  SetMipmapCount(0, readInt32("ImageMipmapCount", image.MipmapCount));
  // A missing key means no picture. The name the command had before loading does not survive.
  SetImageFileName(0, f.ReadString(s, "ImageFile", ""));
  SetAlphaFileName(0, f.ReadString(s, "ImageAlphaFile", ""));
  // 7.
  SetImageWorldAspectRatio(f.ReadFloat(s, "ImageWorldAspectRatio", LumaGRIDNewImageDefaults().ProjectAspectRatio));
  imageRendertargetNonSquare_ = f.ReadBool(s, "ImageRendertargetNonSquare", imageRendertargetNonSquare_);
  imageTouchFromOutside_ = f.ReadBool(s, "ImageTouchFromOutside", imageTouchFromOutside_);
  // 8., 9.
  for (int32_t m = 1; m <= 2; ++m) {
    TLumaGRIDObjectLoadObject_ImageSlot& mask = slots_[size_t(m)];
    const std::string x = kMaskSuffix[m];
    SetAspectRatioType(m, uint8_t(readInt("MaskAspectRatioType" + x, mask.AspectRatioType) & 0xFF));
    SetAspectRatio(m, float(f.ReadFloat(s, "MaskAspectRatio" + x, mask.AspectRatio)));
    int64_t size = readInt("MaskSize" + x, mask.TextureSize);
    // Only the first mask is converted, and only for files before 2.06: 512 pixels become exponent
    // 9.
    if (m == 1 && v < 206) size = PixelsToExponent(size);
    // Clamped while still 64 bits wide, so an oversized number cannot wrap when narrowed. The
    // upper end, 13, stands for 8192 pixels.
    SetTextureSize(m, int32_t(std::clamp<int64_t>(size, 0, 13)));
    SetMipmapCount(m, readInt32("MaskMipmapCount" + x, mask.MipmapCount));
    SetAlphaCalcMethod(m, readInt("MaskAlphaCalcMethod" + x, mask.Properties.AlphaCalcMethod));
    SetModulateAlphaWithRGB(m, f.ReadBool(s, "MaskAlphaModulateWithRGB" + x, mask.Properties.ModulateAlphaWithRGB));
    SetAlphaZeroIfNeighborPixelZero(
        m, f.ReadBool(s, "MaskAlphaZeroIfNeighborPixelZero" + x, mask.Properties.AlphaZeroIfNeighborPixelZero));
    SetImageFileName(m, f.ReadString(s, "MaskImageFile" + x, ""));
    SetAlphaFileName(m, f.ReadString(s, "MaskAlphaFile" + x, ""));
  }
  // 10.
  for (int32_t i = 0; i < ImageSlotCount; ++i) {
    const std::string n = "_" + std::to_string(i);
    // With these defaults a file that lacks the keys switches the slot's options off, whatever the
    // command had before.
    SetRendertarget(i, f.ReadBool(s, "Rendertarget" + n, false));
    SetVideoPlayback(i, f.ReadBool(s, "VideoPlayback" + n, false));
    SetUseTextureCompression(i, f.ReadBool(s, "UseTextureCompression" + n, false));
    SetRenderTargetTextureFormat(i, readInt32("RenderTarget_TextureFormat" + n, 0));
    SetRenderTargetMotionBlurTextureFormat(i, readInt32("RenderTarget_MotionBlurTextureFormat" + n, 0));
    SetRenderTargetDepthBufferFormat(i, readInt32("RenderTarget_DepthBufferFormat" + n, 0));
  }
  // 11.
  {
    std::string text;
    // The key's presence is tested first, so that the present value is not run through the
    // conversion of old numbers when nothing is stored. For files up to 4.40 the result is
    // provisional: StereoVisibility, read in step 17, replaces it if present.
    if (f.ReadValue(s, "MultiheadVisibility", text))
      multiheadVisibility_ =
          ConvertMultiheadVisibility(readInt("MultiheadVisibility", multiheadVisibility_), multiheadVisibility_, v);
  }
  // 12.
  SetLoadOnHeadsString(f.ReadString(s, "LoadOnHeadsString", ""));
  SetZImageFile(f.ReadString(s, "ZImageFile", ""));
  layoutType_ = uint8_t(readInt("LayoutType", 0) & 0xFF);
  modelFile_ = f.ReadString(s, "ThreeDeeModelFile", "");
  modelAutoScale_ = f.ReadBool(s, "ThreeDeeModelAutoScale", modelAutoScale_);
  modelOwnTextures_ = f.ReadBool(s, "ThreeDeeModelLoadOwnTextures", modelOwnTextures_);
  for (int32_t i = 0; i < 3; ++i) {
    SetThreeDeeModelTexCalcOp(i, uint8_t(readInt("ThreeDeeModelTexCalcOp_" + std::to_string(i), modelTexCalcOp_[size_t(i)]) & 0xFF));
    SetThreeDeeModelAutoCorrectTexCoords(
        i, f.ReadBool(s, "ThreeDeeModelAutoCorrectTexCoords_" + std::to_string(i), modelAutoCorrect_[size_t(i)]));
  }
  // 13.
  SetSurfaceFontStyle(uint8_t(readInt("SurfaceFontStyle", 0) & 15));
  fontHeight_ = readInt32("SurfaceFontHeight", fontHeight_);
  fontPitch_ = uint8_t(readInt("SurfaceFontPitch", fontPitch_) & 0xFF);
  fontName_ = f.ReadString(s, "SurfaceFontName", fontName_);
  fontType_ = readInt32("SurfaceFontType", fontType_);
  fontText_ = DecodeFontText(f.ReadString(s, "SurfaceFont_Text", ""));
  // 14., 15.
  SetIndexConnectedObject(readInt32("IndexConnectedObject", 0));
  for (int32_t i = 0; i < LumaGRIDShaderAssignmentCount; ++i) {
    const std::string n = std::to_string(i);
    // Missing keys fall back to the default assignment for this index, not to what the command
    // holds. Each of the three numbers has its own key and its own fallback, so a partly stored
    // assignment is filled up from the default.
    const TLumaGRIDShaderAssignment d = DefaultShaderAssignment(i);
    shaderAssignments_[size_t(i)] = {uint8_t(readInt("ShaderSetParameter_DestVarID" + n, d.Destination) & 0xFF),
                                     uint8_t(readInt("ShaderSetParameter_DestVarCalcType" + n, d.CalcType) & 0xFF),
                                     uint8_t(readInt("ShaderSetParameter_DestDimensions" + n, d.Dimensions) & 0xFF)};
  }
  // 16.
  SetRecalcNeeded(true);
  // Waits until file names, slot switches and heads are all read, so the images are brought up to
  // date once, from the finished settings.
  UpdateImageFiles(false, false);
  // 17. Files up to 4.4 kept the eye choice in a key of its own.
  if (v <= 440)
    multiheadVisibility_ = uint8_t(readInt("StereoVisibility", multiheadVisibility_) & 0xFF);
  // Comes last, when the times and the media object both have their loaded values.
  CommitMediaPositions();
}

// ---------------------------------------------------------------------------------------
// Binary form

void TLumaGRIDObjectLoadObjectCommand::WriteBinary(TKELFileStream& stream) {
  // The record has no keys and no field lengths to skip by: ReadBinary must take every item in
  // this order and with the same width. A new field has to be added at the same place in both
  // methods, and both ends of a connection must agree on it.
  TCustomSubTrackFadeValuesCommand::WriteBinary(stream);
  stream.WriteByte(drawObject_ ? 1 : 0);
  stream.WriteByte(HasVideoStream() ? 1 : 0);
  stream.WriteByte(HasAudioStream() ? 1 : 0);
  // Requested and effective preload time both travel, in this order, so the receiver need not work
  // out the effective one for itself.
  WriteInt64Item(stream, preloadTime_);
  WriteInt64Item(stream, GetEffectivePreloadTime());
  // Unlike the section form, the media object is written even when both streams are off, because
  // ReadBinary expects it unconditionally. Without one no valid record can be made, hence the
  // exception instead of a gap.
  if (!media_ || !media_->SaveToStream(stream)) throw ECommandRecordError("media object could not be written");
  WriteInt64Item(stream, GetEffectiveFadeInArea());
  WriteInt64Item(stream, GetEffectiveFadeOutArea());
  stream.WriteByte(shaderRendering_ ? 1 : 0);
  stream.WriteString(shaderFile_);
  stream.WriteString(shaderTechnique_);
  // Written as raw memory. Size, field order and padding of the structure are therefore part of
  // the record, and changing the type changes the format.
  stream.WriteBuffer(&shaderRenderTarget_, int32_t(sizeof(shaderRenderTarget_)));
  stream.WriteByte(curvilinearProjection_);
  stream.WriteInteger(imageForm_);
  stream.WriteInteger(subQuadsX_);
  stream.WriteInteger(subQuadsY_);
  stream.WriteByte(MirrorBordersRGB() ? 1 : 0);
  stream.WriteByte(MirrorBordersAlpha() ? 1 : 0);
  stream.WriteInteger(maxImageWidth_);
  stream.WriteInteger(maxImageHeight_);
  stream.WriteExtended(imageWorldAspectRatio_);
  // One block per slot, image first and then the masks. The reader loops over ImageSlotCount, so
  // the number of slots is also fixed by the format.
  for (const TLumaGRIDObjectLoadObject_ImageSlot& slot : slots_) {
    // Small enumerations like this one go out as full integers, while curvilinearProjection_ above
    // takes a single byte. The reader follows the same widths item by item; evening them out on
    // one side would shift everything after it.
    stream.WriteInteger(slot.AspectRatioType);
    stream.WriteExtended(slot.AspectRatio);
    stream.WriteInteger(slot.Properties.AlphaCalcMethod);
    stream.WriteByte(slot.Properties.ModulateAlphaWithRGB ? 1 : 0);
    stream.WriteByte(slot.Properties.AlphaZeroIfNeighborPixelZero ? 1 : 0);
    stream.WriteInteger(slot.TextureSize);
    stream.WriteInteger(slot.MipmapCount);
    stream.WriteString(slot.Properties.FileName);
    stream.WriteString(slot.Properties.AlphaFileName);
    stream.WriteByte(slot.Rendertarget ? 1 : 0);
    stream.WriteByte(slot.VideoPlayback ? 1 : 0);
    stream.WriteByte(slot.UseTextureCompression ? 1 : 0);
    stream.WriteInteger(slot.RenderTarget_TextureFormat);
    stream.WriteInteger(slot.RenderTarget_MotionBlurTextureFormat);
    stream.WriteInteger(slot.RenderTarget_DepthBufferFormat);
  }
  stream.WriteByte(imageRendertargetNonSquare_ ? 1 : 0);
  stream.WriteByte(imageTouchFromOutside_ ? 1 : 0);
  stream.WriteInteger(multiheadVisibility_);
  stream.WriteString(GetLoadOnHeadsString());
  stream.WriteString(zImageFile_);
  stream.WriteInteger(layoutType_);
  stream.WriteString(modelFile_);
  stream.WriteByte(modelAutoScale_ ? 1 : 0);
  stream.WriteByte(modelOwnTextures_ ? 1 : 0);
  for (int32_t i = 0; i < 3; ++i) {
    stream.WriteInteger(modelTexCalcOp_[size_t(i)]);
    stream.WriteByte(modelAutoCorrect_[size_t(i)] ? 1 : 0);
  }
  stream.WriteInteger(fontStyle_);
  stream.WriteInteger(fontHeight_);
  stream.WriteInteger(fontPitch_);
  stream.WriteString(fontName_);
  stream.WriteInteger(fontType_);
  // Line breaks stay as they are, with no EncodeFontText, and the reader does not decode.
  stream.WriteString(fontText_);
  stream.WriteInteger(indexConnectedObject_);
  // The whole table as raw memory, which ties the record to the number of assignments and to their
  // layout.
  stream.WriteBuffer(shaderAssignments_.data(), int32_t(sizeof(shaderAssignments_)));
}

void TLumaGRIDObjectLoadObjectCommand::ReadBinary(TKELFileStream& stream) {
  TCustomSubTrackFadeValuesCommand::ReadBinary(stream);
  // Checked before BeginUpdate, since everything below relies on the object and the record holds
  // its data in any case.
  if (!media_) throw ECommandRecordError("load-object command without its media object");
  // The media object changes as a whole: a player sees it before or after the record.
  const bool updating = media_->BeginUpdate();
  // Ends the media update when an exception leaves the method midway, for instance on a record
  // that is cut short. It acts only if BeginUpdate succeeded, so an update that was not begun is
  // not ended.
  struct TUpdateEnd {
    TKEL_StreamingMediaDataObject* media;
    bool active;
    ~TUpdateEnd() {
      if (active) media->EndUpdate(false);
    }
  } updateEnd{media_, updating};
  {
    SetDrawObject(ReadRecordByte(stream, "DrawObject") != 0);
    // Both flags are taken from the stream before either is applied, which keeps the reads in
    // record order whatever the setters do.
    const bool video = ReadRecordByte(stream, "StreamVideo") != 0;
    const bool audio = ReadRecordByte(stream, "StreamAudio") != 0;
    SetStreamVideo(video);
    SetStreamAudio(audio);
    const int64_t preload = ReadInt64Item(stream, "PreloadTime");
    const int64_t effective = ReadInt64Item(stream, "EffectivePreloadTime");
    // The record comes from a peer: both times within their bounds (1 s up to the start,
    // the effective one up to the requested one).
    preloadTime_ = std::clamp<int64_t>(preload, LumaGRIDMinPreloadTime, std::max(LumaGRIDMinPreloadTime, StartTime()));
    // preloadTime_ has just been clamped and is at least the minimum, so the range given to
    // std::clamp is valid; the std::max above does the same for a start earlier than one second.
    // With a requested 5 s, a received effective time of 8 s becomes 5 s.
    effPreloadTime_.store(std::clamp<int64_t>(effective, LumaGRIDMinPreloadTime, preloadTime_),
                          std::memory_order_relaxed);
    // The two times were stored directly and not through SetPreloadTime, so the load time that
    // depends on them is worked out here.
    RecomputeLoadTime();
    // The media data must be consumed at this point even when both streams are off, or the items
    // that follow would be read from the wrong place.
    if (!media_->LoadFromStream(stream)) throw ECommandRecordError("media object record cut short");
  }
  SetFadeInArea(ReadInt64Item(stream, "FadeInArea"));
  SetFadeOutArea(ReadInt64Item(stream, "FadeOutArea"));
  SetShaderRendering(ReadRecordByte(stream, "ShaderRendering") != 0);
  SetShaderFile(ReadRecordString(stream, "ShaderFile"));
  shaderTechnique_ = ReadRecordString(stream, "ShaderTechniqueToUse");
  // The size check comes first, so the structure is not partly overwritten by a record that ends
  // too early.
  RequireStreamBytes(stream, int64_t(sizeof(shaderRenderTarget_)), "ShaderRenderTarget");
  stream.ReadBuffer(&shaderRenderTarget_, int32_t(sizeof(shaderRenderTarget_)));
  curvilinearProjection_ = ReadRecordByte(stream, "CurvilinearProjection");
  SetImageForm(ReadRecordInt(stream, "ImageForm"));
  SetNumSubQuadratsPerTextureX(ReadRecordInt(stream, "NumSubQuadratsPerTextureX"));
  SetNumSubQuadratsPerTextureY(ReadRecordInt(stream, "NumSubQuadratsPerTextureY"));
  SetMirrorBordersRGB(ReadRecordByte(stream, "MirrorBordersRGB") != 0);
  SetMirrorBordersAlpha(ReadRecordByte(stream, "MirrorBordersAlpha") != 0);
  maxImageWidth_ = ReadRecordInt(stream, "MaxImageWidth");
  maxImageHeight_ = ReadRecordInt(stream, "MaxImageHeight");
  // Ten bytes in the stream, narrowed to double; the slots' aspect ratios below are narrowed
  // further, to float.
  SetImageWorldAspectRatio(double(ReadExtendedItem(stream, "ImageWorldAspectRatio")));
  for (int32_t i = 0; i < ImageSlotCount; ++i) {
    SetAspectRatioType(i, uint8_t(ReadRecordInt(stream, "AspectRatioType") & 0xFF));
    SetAspectRatio(i, float(ReadExtendedItem(stream, "AspectRatio")));
    SetAlphaCalcMethod(i, ReadRecordInt(stream, "AlphaCalcMethod"));
    SetModulateAlphaWithRGB(i, ReadRecordByte(stream, "ModulateAlphaWithRGB") != 0);
    SetAlphaZeroIfNeighborPixelZero(i, ReadRecordByte(stream, "AlphaZeroIfNeighborPixelZero") != 0);
    SetTextureSize(i, ReadRecordInt(stream, "TextureSize"));
    SetMipmapCount(i, ReadRecordInt(stream, "MipmapCount"));
    // Both names are read before any search starts, then looked up on this machine, and only the
    // result reaches the setters. The slot is thus given the local path straight away and not the
    // sender's path first.
    std::string file = ReadRecordString(stream, "FileName");
    std::string alpha = ReadRecordString(stream, "AlphaFileName");
    FindLocally(file);
    FindLocally(alpha);
    SetImageFileName(i, file);
    SetAlphaFileName(i, alpha);
    SetRendertarget(i, ReadRecordByte(stream, "Rendertarget") != 0);
    SetVideoPlayback(i, ReadRecordByte(stream, "VideoPlayback") != 0);
    SetUseTextureCompression(i, ReadRecordByte(stream, "UseTextureCompression") != 0);
    SetRenderTargetTextureFormat(i, ReadRecordInt(stream, "RenderTarget_TextureFormat"));
    SetRenderTargetMotionBlurTextureFormat(i, ReadRecordInt(stream, "RenderTarget_MotionBlurTextureFormat"));
    SetRenderTargetDepthBufferFormat(i, ReadRecordInt(stream, "RenderTarget_DepthBufferFormat"));
  }
  imageRendertargetNonSquare_ = ReadRecordByte(stream, "ImageRendertargetNonSquare") != 0;
  imageTouchFromOutside_ = ReadRecordByte(stream, "ImageTouchFromOutside") != 0;
  multiheadVisibility_ = uint8_t(ReadRecordInt(stream, "MultiheadVisibility") & 0xFF);
  SetLoadOnHeadsString(ReadRecordString(stream, "LoadOnHeadsString"));
  std::string zImage = ReadRecordString(stream, "ZImageFile");
  FindLocally(zImage);
  SetZImageFile(zImage);
  layoutType_ = uint8_t(ReadRecordInt(stream, "LayoutType") & 0xFF);
  modelFile_ = ReadRecordString(stream, "ThreeDeeModelFile");
  // Searched in place, because the model file is a plain field without a setter. Like the others,
  // it keeps the received name if nothing is found.
  FindLocally(modelFile_);
  modelAutoScale_ = ReadRecordByte(stream, "ThreeDeeModelAutoScale") != 0;
  modelOwnTextures_ = ReadRecordByte(stream, "ThreeDeeModelLoadOwnTextures") != 0;
  for (int32_t i = 0; i < 3; ++i) {
    SetThreeDeeModelTexCalcOp(i, uint8_t(ReadRecordInt(stream, "ThreeDeeModelTexCalcOp") & 0xFF));
    SetThreeDeeModelAutoCorrectTexCoords(i, ReadRecordByte(stream, "ThreeDeeModelAutoCorrectTexCoords") != 0);
  }
  SetSurfaceFontStyle(uint8_t(ReadRecordInt(stream, "SurfaceFontStyle") & 15));
  fontHeight_ = ReadRecordInt(stream, "SurfaceFontHeight");
  fontPitch_ = uint8_t(ReadRecordInt(stream, "SurfaceFontPitch") & 0xFF);
  fontName_ = ReadRecordString(stream, "SurfaceFontName");
  fontType_ = ReadRecordInt(stream, "SurfaceFontType");
  fontText_ = ReadRecordString(stream, "SurfaceFont_Text");
  SetIndexConnectedObject(ReadRecordInt(stream, "IndexConnectedObject"));
  // The source name arrived inside the media data, so it is looked up afterwards and only if a
  // stream uses it. It is set again only when the search gave a different name, which spares an
  // unchanged source. This still belongs to the update begun above, so the sender's path and the
  // local one are not seen one after the other.
  if (HasVideoStream() || HasAudioStream()) {
    std::string source = media_->GetSourceName();
    const std::string received = source;
    FindLocally(source);
    if (source != received) media_->SetSourceName(source);
  }
  // Disarmed before the regular end, so the guard's destructor does not end the same update a
  // second time.
  updateEnd.active = false;
  if (updating) media_->EndUpdate(false);
  // The last item, matching the end of WriteBinary. The size must be the same on both sides.
  RequireStreamBytes(stream, int64_t(sizeof(shaderAssignments_)), "ShaderSetParameter");
  stream.ReadBuffer(shaderAssignments_.data(), int32_t(sizeof(shaderAssignments_)));
  // The follow-up work starts once the whole record has been read; an exception further up skips
  // it.
  SetRecalcNeeded(true);
  CommitMediaPositions();
  UpdateImageFiles(false, false);
}

// ---------------------------------------------------------------------------------------
// Copy

void TLumaGRIDObjectLoadObjectCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  // The base part is copied for any source, before its type is known. What follows needs a command
  // of this same class.
  TLumaGRIDCustomLoadObjectCommand::AssignFrom(source, withDuration);
  auto* other = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(source);
  // The cast gives null for a null source and for other kinds of command, which then leave this
  // part untouched. Copying onto itself also stops here.
  if (!other || other == this) return;
  // The contents are copied between the two media objects; each command keeps its own, so later
  // changes to one do not reach the other through a shared pointer.
  if (media_ && other->media_) media_->Assign(other->media_, true, true, true);
  // The source's effective time becomes the requested time of the copy: if the source asked for 10
  // s but got 6 s, the copy asks for 6 s. The fade areas are treated alike.
  SetPreloadTime(other->GetEffectivePreloadTime());
  SetFadeInArea(other->GetEffectiveFadeInArea());
  SetFadeOutArea(other->GetEffectiveFadeOutArea());
  SetShaderRendering(other->shaderRendering_);
  SetShaderFile(other->shaderFile_);
  shaderTechnique_ = other->shaderTechnique_;
  curvilinearProjection_ = other->curvilinearProjection_;
  SetImageForm(other->imageForm_);
  SetNumSubQuadratsPerTextureX(other->subQuadsX_);
  SetNumSubQuadratsPerTextureY(other->subQuadsY_);
  SetMirrorBordersRGB(other->MirrorBordersRGB());
  SetMirrorBordersAlpha(other->MirrorBordersAlpha());
  maxImageWidth_ = other->maxImageWidth_;
  maxImageHeight_ = other->maxImageHeight_;
  for (int32_t i = 0; i < ImageSlotCount; ++i) {
    // Read from the source's slot, written through this command's setters, so the copy passes
    // through the same steps as a loaded slot.
    const TLumaGRIDObjectLoadObject_ImageSlot& from = other->slots_[size_t(i)];
    SetAspectRatioType(i, from.AspectRatioType);
    SetAspectRatio(i, from.AspectRatio);
    SetAlphaCalcMethod(i, from.Properties.AlphaCalcMethod);
    SetModulateAlphaWithRGB(i, from.Properties.ModulateAlphaWithRGB);
    SetAlphaZeroIfNeighborPixelZero(i, from.Properties.AlphaZeroIfNeighborPixelZero);
    SetTextureSize(i, from.TextureSize);
    SetMipmapCount(i, from.MipmapCount);
    // No FindLocally here, as the source command lives in this process and its names are taken
    // over unchanged.
    SetImageFileName(i, from.Properties.FileName);
    SetAlphaFileName(i, from.Properties.AlphaFileName);
    SetRendertarget(i, from.Rendertarget);
    SetVideoPlayback(i, from.VideoPlayback);
    SetRenderTargetTextureFormat(i, from.RenderTarget_TextureFormat);
    SetRenderTargetMotionBlurTextureFormat(i, from.RenderTarget_MotionBlurTextureFormat);
    SetRenderTargetDepthBufferFormat(i, from.RenderTarget_DepthBufferFormat);
  }
  imageRendertargetNonSquare_ = other->imageRendertargetNonSquare_;
  multiheadVisibility_ = other->multiheadVisibility_;
  SetZImageFile(other->zImageFile_);
  layoutType_ = other->layoutType_;
  modelFile_ = other->modelFile_;
  modelAutoScale_ = other->modelAutoScale_;
  modelOwnTextures_ = other->modelOwnTextures_;
  // Copied as whole arrays, without the setters that loading calls for each entry.
  modelTexCalcOp_ = other->modelTexCalcOp_;
  modelAutoCorrect_ = other->modelAutoCorrect_;
  fontStyle_ = other->fontStyle_;
  fontHeight_ = other->fontHeight_;
  fontPitch_ = other->fontPitch_;
  fontName_ = other->fontName_;
  fontType_ = other->fontType_;
  fontText_ = other->fontText_;
  SetIndexConnectedObject(other->indexConnectedObject_);
  shaderAssignments_ = other->shaderAssignments_;
  // Runs after the media contents and the times have been taken over; the image files follow when
  // every slot has its new names and switches.
  CommitMediaPositions();
  UpdateImageFiles(false, false);
}
