// The preset file and the one-line LAN texts.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string_view>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "output/OutputFileNames.h"
#include "output/OutputIniFields.h"
#include "output/OutputRendererPeer.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset.h"
#include "output/presets/KEL_MultiAdapterPresentationConfiguration_Preset_Manager.h"
#include "output/softedge/KEL_SoftedgeMaskConfiguration.h"
#include "output/warp/KEL_WarpConfiguration.h"

using TPreset = TKEL_MultiAdapterPresentationConfiguration_Preset;
using THead = TKEL_SingleAdapterPresentationConfiguration;

namespace {

// Section and key names are the file format: after a rename, existing files would no longer supply
// the values stored under the old name.
constexpr const char* kGlobalSection = "MAPCP_GlobalSettings";
constexpr const char* kHeadSectionPrefix = "AdapterSettings";
// The value of MB_DEFBUTTON2: in a Yes/No box it preselects No, so a stray Enter does not
// overwrite a file.
constexpr uint32_t kFileDefaultButtonNo = 0x100;
// Edge order of the file's keys.
constexpr int32_t kFileEdgeOrder[kEdgeCount] = {1, 2, 3, 4, 0};

// The global keys after the heads, in file order.
template <typename IO>
void VisitGlobalTail(TPreset& p, IO& io) {
  // One list serves both directions: SaveToFile passes a writer as io and LoadFromFile a reader,
  // so a field added here is both saved and loaded under the same key. ResultingAspectRatio and
  // GridZoomFactor are not part of it, although the LAN line carries them.
  io.Int("NumLines", p.NumLines);
  io.Byte("Mode", p.Mode);
  io.Bool("Aspectratio_Preset_From_Project", p.Aspectratio_Preset_From_Project);
  io.Bool("Automatic_SoftedgeMaskCalculation", p.Automatic_SoftedgeMaskCalculation);
  io.Bool("DrawSoftedgeMasks", p.DrawSoftedgeMasks);
  io.Bool("FitAspectRatioCF", p.FitAspectRatioCF);
  io.Bool("Fit_ZoomToVPlanePositions", p.Fit_ZoomToVPlanePositions);
  io.Bool("Fit_Automatic_ViewPlanePosition", p.Fit_Automatic_ViewPlanePosition);
  io.Bool("Automatic_Zoom", p.Automatic_Zoom);
  io.Bool("Automatic_CamDirection", p.Automatic_CamDirection);
  io.Bool("Automatic_CamPosition", p.Automatic_CamPosition);
  io.Double("Aspectratio_CorrectionFactor", p.Aspectratio_CorrectionFactor);
  io.Double("Aspectratio_Screen", p.Aspectratio_Screen);
  io.Double("Aspectratio_Head", p.Aspectratio_Head);
  io.Float("AutoOffset_ViewPlanePositionX", p.AutoOffset_ViewPlanePositionX);
  io.Float("AutoOffset_ViewPlanePositionY", p.AutoOffset_ViewPlanePositionY);
  io.Float("AutoOffset_ZoomX", p.AutoOffset_ZoomX);
  io.Float("AutoOffset_ZoomY", p.AutoOffset_ZoomY);
  io.Float("AutoOffset_CamDirectionX", p.AutoOffset_CamDirectionX);
  io.Float("AutoOffset_CamDirectionY", p.AutoOffset_CamDirectionY);
  io.Float("AutoOffset_CamDirectionZ", p.AutoOffset_CamDirectionZ);
  io.Float("AutoOffset_CamPositionX", p.AutoOffset_CamPositionX);
  io.Float("AutoOffset_CamPositionY", p.AutoOffset_CamPositionY);
  io.Float("AutoOffset_CamPositionZ", p.AutoOffset_CamPositionZ);
  io.Float("SoftedgeOverlappingX", p.SoftedgeOverlappingX);
  io.Float("SoftedgeOverlappingY", p.SoftedgeOverlappingY);
  io.Double("SoftedgeCorrectionOffset", p.SoftedgeCorrectionOffset);
  io.Double("SoftedgeCorrectionOffsetY", p.SoftedgeCorrectionOffsetY);
  io.Int("SoftedgeCorrectionOffsetCenterBrightness", p.SoftedgeCorrectionOffsetCenterBrightness);
  io.Bool("ExpandView", p.ExpandView);
  io.Bool("ExpandView_From_Project", p.ExpandView_From_Project);
  io.Bool("Enable_UserPerHeadZoomFactor", p.Enable_UserPerHeadZoomFactor);
  io.Float("UserPerHeadZoomFactorX", p.UserPerHeadZoomFactorX);
  io.Float("UserPerHeadZoomFactorY", p.UserPerHeadZoomFactorY);
  io.Bool("Enable_UserViewportZoomFactor", p.Enable_UserViewportZoomFactor);
  io.Float("UserViewportZoomFactorX", p.UserViewportZoomFactorX);
  io.Float("UserViewportZoomFactorY", p.UserViewportZoomFactorY);
  io.Bool("Enable_UserViewportPositionOffset", p.Enable_UserViewportPositionOffset);
  io.Float("UserViewportPositionOffsetX", p.UserViewportPositionOffsetX);
  io.Float("UserViewportPositionOffsetY", p.UserViewportPositionOffsetY);
}

// A head's keys up to its warp name, in file order.
template <typename IO>
void VisitHead(THead& h, IO& io) {
  // Serves reading and writing alike. ShowDescription, Identify and the effective SoftedgeActive
  // flags are left out, so the file does not hold them. The mask and mask warp names are handled
  // by the callers, because loading gives them defaults that can depend on head and edge.
  io.Text("HeadDescription", h.HeadDescription);
  io.Byte("ViewportAdjustment", h.ViewportAdjustment);
  io.Bool("StereoRightEye", h.StereoRightEye);
  io.Bool("BlackHead", h.BlackHead);
  io.Float("Offset_ViewPlanePositionX", h.Offset_ViewPlanePositionX);
  io.Float("Offset_ViewPlanePositionY", h.Offset_ViewPlanePositionY);
  io.Float("Offset_ViewZoomX", h.Offset_ViewZoomX);
  io.Float("Offset_ViewZoomY", h.Offset_ViewZoomY);
  io.Float("Offset_CamDirectionX", h.Offset_CamDirectionX);
  io.Float("Offset_CamDirectionY", h.Offset_CamDirectionY);
  io.Float("Offset_CamDirectionZ", h.Offset_CamDirectionZ);
  io.Float("Offset_CamPositionX", h.Offset_CamPositionX);
  io.Float("Offset_CamPositionY", h.Offset_CamPositionY);
  io.Float("Offset_CamPositionZ", h.Offset_CamPositionZ);
  io.Float("Offset_CamViewingAngle", h.Offset_CamViewingAngle);
  // AreaOf returns a reference, so a reader can store through the same call that a writer reads
  // from. The edge order puts Resulting_SoftedgeArea_Left first and Resulting_SoftedgeArea_Center
  // last.
  for (int32_t e : kFileEdgeOrder) io.Bool(("Resulting_SoftedgeArea_" + std::string(EdgeName(e))).c_str(), h.AreaOf(e));
  for (int32_t e : kFileEdgeOrder) io.Double(("SoftedgeCorrection_" + std::string(EdgeName(e))).c_str(), h.CorrectionOf(e));
  for (int32_t e : kFileEdgeOrder)
    io.Double(("SoftedgeManualOffset_" + std::string(EdgeName(e))).c_str(), h.ManualOffsetOf(e));
  io.Bool("WARP_Enabled", h.WARP_Enabled);
  io.Text("WARP_Name", h.WARP_Name);
}

// True is written as -1; the reading side accepts any non-zero number as true.
std::string BoolField(bool v) { return v ? "-1" : "0"; }
std::string FloatField(double v) { return FloatToTextGeneral(v, 15); }

// Reads the fields of one LAN line in order; the first failure ends it.
class TLineFields {
 public:
  // Only a view is kept, so the text behind it must stay alive and unchanged until Rest has been
  // used for the last time.
  explicit TLineFields(std::string_view rest) : rest_(rest) {}
  std::string_view Rest() const { return rest_; }
  // The error text doubles as the state, so a caller can read all fields in a row and test once at
  // the end.
  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }

  void Int(int32_t& v) {
    const std::string f = Numeric();
    std::string_view t = f;
    // std::from_chars accepts a leading minus but no plus, so "+5" is cut to "5" first.
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    int32_t x = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), x);
    // The whole field has to be used up: "12.5" stops at the point and fails, as do an empty field
    // and a number too large for 32 bits. v is written only on success.
    if (t.empty() || ec != std::errc() || p != t.data() + t.size()) return Fail(f, "an integer");
    v = x;
  }
  void Byte(uint8_t& v) {
    int32_t x = v;
    Int(x);
    // A number out of range is clamped and not refused: 300 becomes 255 and -4 becomes 0.
    if (!Failed()) v = static_cast<uint8_t>(std::clamp(x, 0, 255));
  }
  void Bool(bool& v) {
    const std::string f = Numeric();
    double x = 0;
    if (!TextToFloatDot(f, x)) return Fail(f, "a number");
    // The field is parsed as a floating point number, so -1, 1 and 0.5 all read as true.
    v = x != 0;
  }
  void Double(double& v) {
    const std::string f = Numeric();
    if (!TextToFloatDot(f, v)) Fail(f, "a floating point value");
  }
  void Float(float& v) {
    const std::string f = Numeric();
    double x = 0;
    // The range is tested before the cast, because converting a double beyond the float range,
    // such as 1e39, has no defined result.
    if (!TextToFloatDot(f, x) || std::fabs(x) > FLT_MAX) return Fail(f, "a floating point value");
    v = static_cast<float>(x);
  }
  void Text(std::string& v) {
    // A text cannot fail by itself: without a closing ";" it reads as empty. After an earlier
    // failure v keeps its value.
    if (Failed()) return;
    v = Take();
  }

 private:
  std::string Numeric() {
    if (Failed()) return {};
    // Skips other characters in front of a number, so "abc12;" reads as "12". The ";" is in the
    // set so that an empty field ends there and does not run on into the digits of the next one.
    const size_t start = rest_.find_first_of("0123456789+,-.;");
    rest_.remove_prefix(start == std::string_view::npos ? rest_.size() : start);
    return Take();
  }
  // The text before the next ";", which is consumed with it; none: empty, nothing taken.
  std::string Take() {
    const size_t semi = rest_.find(';');
    if (semi == std::string_view::npos) return {};
    std::string f(rest_.substr(0, semi));
    // The separator goes too: from "12;0;" the field is "12" and "0;" is left.
    rest_.remove_prefix(semi + 1);
    return f;
  }
  void Fail(const std::string& field, const char* what) {
    // Only the first failure is kept; later ones come from the empty fields that follow it and
    // would hide the cause.
    if (error_.empty()) error_ = "'" + field + "' is not " + what;
  }

  std::string_view rest_;
  std::string error_;
};

// A text field of a line: ";" would end it early, so it is removed (and logged).
std::string LineText(const std::string& text, const char* what, bool& logged) {
  if (text.find(';') == std::string::npos) return EncodeLineBreaks(text);
  if (!logged) WriteLogLine(std::string("Preset line: \";\" removed from ") + what + " \"" + text + "\"", true,
                            "MOX realtime-RENDERER");
  // The flag is shared by all names of one head line, so three names with a ";" lead to one log
  // entry, not three.
  logged = true;
  return EncodeLineBreaks(RemoveCharacter(';', text));
}

// A text field as received: its line breaks decoded, and any raw break in it turned into
// the form a line carries, so the text sent on reads back the same.
std::string LineFieldText(const std::string& field) {
  return DecodeLineBreaks(EncodeLineBreaks(DecodeLineBreaks(field)));
}

}  // namespace

bool TPreset::AskOverwrite(const std::filesystem::path& target) {
  const int answer = TMOXDialogWithTimeOut::MessageBoxWithTimeOut(
      "Overwrite\r\n" + target.string() + "\r\n?", "File already exists", kQuestionTimeOutMs,
      MB_YESNO | MB_ICONQUESTION | kFileDefaultButtonNo);
  // Every answer but Yes keeps the existing file, whatever the box returns when its time runs out.
  return answer == IDYES;
}

bool TPreset::SaveToFile(const std::filesystem::path& fileName) {
  // A unique_lock, because the lock has to be dropped while the overwrite question is on screen.
  std::unique_lock g(lock_);
  // False means that nothing was written and is no error; a write that fails throws EKELException
  // further down.
  if (Locked || SubsetOfHeads) return false;
  bool isCurrent = false;
  if (manager_) {
    // True when the requested file carries the manager's own name, in whatever folder. An empty
    // fileName never matches.
    isCurrent = SameTextLocked(fileName.filename().string(), manager_->Name() + kMultiHeadPresetExt);
  }
  if (isCurrent) {
    // While ReceivedFromServer is set, the file under the manager's name is not written. With
    // ServerClientPreview it is written only if that name contains "Server".
    if (ReceivedFromServer || (ServerClientPreview && !ContainsText(manager_->Name(), "Server"))) return false;
  } else if (Name.size() >= 4 && Name.compare(0, 4, "MOX ") == 0) {
    // This renames the preset itself, and must do so before GetFileName and the Name key use the
    // name: "MOX Stage" is saved as "Stage".
    Name.erase(0, 4);
  }
  const std::filesystem::path target = fileName.empty() ? GetFileName() : fileName;
  if (target.filename().empty()) return false;
  std::error_code ec;
  // The question comes only after a rename; saving again under an unchanged name overwrites the
  // file without asking. With the error_code overload a failing check counts as "does not exist"
  // and does not throw.
  if (!isCurrent && NameChanged && std::filesystem::exists(target, ec)) {
    // Holding the lock during the dialog would stop every other thread that uses the preset. Only
    // one level is released, so a caller that holds the lock itself still keeps it. The target
    // stays the one worked out above, even if the preset is renamed meanwhile.
    g.unlock();
    if (!AskOverwrite(target)) return false;
    g.lock();
  }
  Log("Saving multihead preset: " + target.string() + " ...");
  NameChanged = false;
  // Counted as file work while it lasts: long names are not answered from the cache.
  TLongPathCacheBypass fileWork;
  TKELIniFile ini(target);
  {
    // One save replaces the whole file: a crash or a refused write leaves the old one.
    TKELIniFile::TUpdateBatch batch(ini);
    // Old sections go first: a preset reduced from 6 heads to 4 would otherwise leave
    // AdapterSettings4 and AdapterSettings5 in the file.
    for (const std::string& s : ini.ReadSections()) ini.EraseSection(s);
    std::string description;
    // The break goes between lines only, not after the last one, so that the split in LoadFromFile
    // gives the same lines back.
    for (size_t i = 0; i < Description.size(); ++i) description += (i ? "\r\n" : "") + Description[i];
    TIniFieldWriter global{ini, kGlobalSection, 127};
    global.Text("Name", Name);
    global.Text("Description", description);
    int32_t count = AdaptersCount();
    global.Int("AdaptersCount", count);
    for (int32_t i = 0; i < count; ++i) {
      THead& h = Heads[static_cast<size_t>(i)];
      TIniFieldWriter w{ini, kHeadSectionPrefix + std::to_string(i), 127};
      VisitHead(h, w);
      // The centre has no mask or mask warp keys in the file.
      for (int32_t e = 1; e <= 4; ++e) {
        const std::string E = EdgeName(e);
        w.Text(("SoftedgeMask_Name_" + E).c_str(), h.SoftedgeMask_Name[e]);
        w.Bool(("SoftedgeMaskWarp_Enabled_" + E).c_str(), h.SoftedgeMaskWarp_Enabled[e]);
        w.Text(("SoftedgeMaskWarp_Name_" + E).c_str(), h.SoftedgeMaskWarp_Name[e]);
      }
    }
    VisitGlobalTail(*this, global);
  }
  // Stands outside the batch's scope, because the collected changes have to be written before the
  // result can be asked for.
  if (ini.LastSaveFailed()) {
    Log("Saving multihead preset: " + target.string() + " failed");
    throw EKELException("Unable to write " + target.string());
  }
  Log("Saving multihead preset: " + target.string() + " OK");
  return true;
}

void TPreset::LoadFromFile(const std::filesystem::path& fileName) {
  {
    std::lock_guard g(lock_);
    if (Locked) return;
    const std::filesystem::path source = fileName.empty() ? GetFileName() : fileName;
    TLongPathCacheBypass fileWork;
    TKELIniFile ini(source);
    // The name about to be read belongs to the file, so it does not count as a rename.
    NameChanged = false;
    // Keeps IsUpdating true until all fields are in; the closing call then recalculates from the
    // complete set, unless an outer bracket is still open.
    BeginEndUpdate(true);
    TIniFieldReader global{ini, kGlobalSection};
    global.Text("Name", Name);
    std::string description;
    for (size_t i = 0; i < Description.size(); ++i) description += (i ? "\r\n" : "") + Description[i];
    global.Text("Description", description);
    Description.clear();
    // Splits at each line break: for "a", CR LF, "b" the first pass takes "a" at position 0, the
    // second starts at 3 and takes "b" as the last piece. An empty text gives no lines, as the
    // condition is tested before the first pass.
    for (size_t pos = 0; !description.empty();) {
      const size_t br = description.find("\r\n", pos);
      Description.push_back(description.substr(pos, br == std::string::npos ? std::string::npos : br - pos));
      if (br == std::string::npos) break;
      pos = br + 2;
    }
    int32_t count = 0;
    global.Int("AdaptersCount", count);
    // The count is clamped in there, so a 0 still leaves one head. The loop below therefore goes
    // by AdaptersCount and not by count.
    SetHeadCount(count);
    for (int32_t i = 0; i < AdaptersCount(); ++i) {
      THead& h = Heads[static_cast<size_t>(i)];
      TIniFieldReader r{ini, kHeadSectionPrefix + std::to_string(i)};
      h.HeadIndex = i;
      VisitHead(h, r);
      for (int32_t e = 1; e <= 4; ++e) {
        const std::string E = EdgeName(e);
        h.SoftedgeMask_Name[e] = ini.ReadString(r.section, "SoftedgeMask_Name_" + E, "Default");
        // The default above covers a missing key, this test a key that is present but empty, so
        // edges 1 to 4 end up with a name either way.
        if (h.SoftedgeMask_Name[e].empty()) h.SoftedgeMask_Name[e] = "Default";
        h.SoftedgeMaskWarp_Enabled[e] = ini.ReadBool(r.section, "SoftedgeMaskWarp_Enabled_" + E, false);
        h.SoftedgeMaskWarp_Name[e] = ini.ReadString(r.section, "SoftedgeMaskWarp_Name_" + E, FormatMaskHeadName(i, e));
        if (h.SoftedgeMaskWarp_Name[e].empty()) h.SoftedgeMaskWarp_Name[e] = FormatMaskHeadName(i, e);
      }
      for (int32_t e = 0; e < kEdgeCount; ++e) {
        // Kept pointers belong to the old names. Once cleared, they are looked up again by the new
        // names when GetHeadSoftedgeMask or GetHeadSoftedgeMaskWarp is next called.
        h.SoftedgeMaskConfig[e] = nullptr;
        h.SoftedgeMaskWarpConfig[e] = nullptr;
      }
    }
    VisitGlobalTail(*this, global);
    BeginEndUpdate(false);
  }
  if (!manager_) return;
  manager_->IncChangeCount();
  IKEL_OutputRendererPeer* r = manager_->Renderer();
  // The match goes by name and not by object, so loading another preset with the current one's
  // name also notifies the renderer.
  if (r && SameTextLocked(GetName(), manager_->CurrentPreset().GetName())) r->SetHeadSettingsChanged();
}

std::string TPreset::PresetMainConfigToString() const {
  // The fields carry no keys, so their order is the format: the 26 fields here must stay in step
  // with StringToPresetMainConfig. The automatic offsets and the Fit switches for view plane and
  // zoom are not among them.
  std::string s = kPresetMainLineHeader;
  auto add = [&](const std::string& f) { s += f + ";"; };
  add(std::to_string(Mode));
  add(BoolField(DrawSoftedgeMasks));
  add(BoolField(Automatic_SoftedgeMaskCalculation));
  add(BoolField(FitAspectRatioCF));
  for (double v : {ResultingAspectRatio, Aspectratio_Screen, Aspectratio_Head, Aspectratio_CorrectionFactor,
                   GridZoomFactor, static_cast<double>(SoftedgeOverlappingX),
                   static_cast<double>(SoftedgeOverlappingY), SoftedgeCorrectionOffset, SoftedgeCorrectionOffsetY})
    add(FloatField(v));
  add(std::to_string(SoftedgeCorrectionOffsetCenterBrightness));
  add(BoolField(ExpandView));
  add(BoolField(ExpandView_From_Project));
  add(BoolField(Enable_UserViewportZoomFactor));
  add(FloatField(UserViewportZoomFactorX));
  add(FloatField(UserViewportZoomFactorY));
  add(BoolField(Enable_UserViewportPositionOffset));
  add(FloatField(UserViewportPositionOffsetX));
  add(FloatField(UserViewportPositionOffsetY));
  add(BoolField(Enable_UserPerHeadZoomFactor));
  add(FloatField(UserPerHeadZoomFactorX));
  add(FloatField(UserPerHeadZoomFactorY));
  // At most 1 is sent: 3 lines go out as 1, while 0 stays 0. The parser cuts larger values in the
  // same way.
  add(std::to_string(NumLines >= 2 ? 1 : NumLines));
  return s;
}

bool TPreset::StringToPresetMainConfig(std::string& text) {
  // The header may stand anywhere in the text; whatever precedes it is skipped and, on success,
  // dropped.
  const size_t at = text.find(kPresetMainLineHeader);
  if (at == std::string::npos) return false;
  TLineFields f(std::string_view(text).substr(at + std::char_traits<char>::length(kPresetMainLineHeader)));
  // Parsed into a copy: a line that fails half-way leaves the preset as it was.
  struct TMain {
    uint8_t Mode;
    bool Draw, Auto, FitCF, Expand, ExpandProj, EnVZ, EnVP, EnPH;
    double RAR, ARs, ARh, CF, GZ, CorrX, CorrY;
    float OX, OY, VZX, VZY, VPX, VPY, PHX, PHY;
    int32_t Centre, Lines;
  } m{};
  f.Byte(m.Mode);
  f.Bool(m.Draw);
  f.Bool(m.Auto);
  f.Bool(m.FitCF);
  f.Double(m.RAR);
  f.Double(m.ARs);
  f.Double(m.ARh);
  f.Double(m.CF);
  f.Double(m.GZ);
  f.Float(m.OX);
  f.Float(m.OY);
  f.Double(m.CorrX);
  f.Double(m.CorrY);
  f.Int(m.Centre);
  f.Bool(m.Expand);
  f.Bool(m.ExpandProj);
  f.Bool(m.EnVZ);
  f.Float(m.VZX);
  f.Float(m.VZY);
  f.Bool(m.EnVP);
  f.Float(m.VPX);
  f.Float(m.VPY);
  f.Bool(m.EnPH);
  f.Float(m.PHX);
  f.Float(m.PHY);
  f.Int(m.Lines);
  if (f.Failed()) {
    Log("StringToPresetMainConfig exception: " + f.Error());
    return false;
  }
  {
    // One lock around all the assignments keeps others that take it from seeing half of the new
    // values. Neither Recalculate nor Changed is touched here, so the caller decides what follows.
    std::lock_guard g(lock_);
    Mode = m.Mode;
    DrawSoftedgeMasks = m.Draw;
    Automatic_SoftedgeMaskCalculation = m.Auto;
    FitAspectRatioCF = m.FitCF;
    ResultingAspectRatio = m.RAR;
    Aspectratio_Screen = m.ARs;
    Aspectratio_Head = m.ARh;
    Aspectratio_CorrectionFactor = m.CF;
    GridZoomFactor = m.GZ;
    SoftedgeOverlappingX = m.OX;
    SoftedgeOverlappingY = m.OY;
    SoftedgeCorrectionOffset = m.CorrX;
    SoftedgeCorrectionOffsetY = m.CorrY;
    SoftedgeCorrectionOffsetCenterBrightness = m.Centre;
    ExpandView = m.Expand;
    ExpandView_From_Project = m.ExpandProj;
    Enable_UserViewportZoomFactor = m.EnVZ;
    UserViewportZoomFactorX = m.VZX;
    UserViewportZoomFactorY = m.VZY;
    Enable_UserViewportPositionOffset = m.EnVP;
    UserViewportPositionOffsetX = m.VPX;
    UserViewportPositionOffsetY = m.VPY;
    Enable_UserPerHeadZoomFactor = m.EnPH;
    UserPerHeadZoomFactorX = m.PHX;
    UserPerHeadZoomFactorY = m.PHY;
    NumLines = m.Lines > 1 ? 1 : m.Lines;
  }
  // Rest is a view into text, so it has to be copied into a new string before text is overwritten.
  // A line that follows in the same text can then be parsed next.
  text = std::string(f.Rest());
  return true;
}

std::string TPreset::AdapterConfigToString(int32_t index) const {
  std::lock_guard g(lock_);
  // An index out of range gives the nearest head: with 4 heads, 9 yields head 3. This needs at
  // least one head.
  const THead& h = Heads[static_cast<size_t>(std::clamp(index, 0, AdaptersCount() - 1))];
  std::string s = kPresetHeadLineHeader;
  auto add = [&](const std::string& f) { s += f + ";"; };
  bool logged = false;
  add(std::to_string(h.HeadIndex));
  add(EncodeLineBreaks(RemoveCharacter(';', h.HeadDescription)));
  add(BoolField(h.ShowDescription));
  add(std::to_string(h.ViewportAdjustment));
  add(BoolField(h.StereoRightEye));
  add(BoolField(h.BlackHead));
  for (float v : {h.Offset_ViewPlanePositionX, h.Offset_ViewPlanePositionY, h.Offset_ViewZoomX, h.Offset_ViewZoomY,
                  h.Offset_CamDirectionX, h.Offset_CamDirectionY, h.Offset_CamDirectionZ, h.Offset_CamPositionX,
                  h.Offset_CamPositionY, h.Offset_CamPositionZ, h.Offset_CamViewingAngle})
    add(FloatField(v));
  // The effective flags travel, not the choices behind AreaOf. Edges run from 0 to 4 here, centre
  // first, unlike in the file.
  for (int32_t e = 0; e < kEdgeCount; ++e) add(BoolField(h.SoftedgeActive[e]));
  for (int32_t e = 0; e < kEdgeCount; ++e) add(FloatField(h.CorrectionOf(e)));
  for (int32_t e = 0; e < kEdgeCount; ++e) add(FloatField(h.ManualOffsetOf(e)));
  add(BoolField(h.WARP_Enabled));
  add(LineText(h.WARP_Name, "a warp name", logged));
  for (int32_t e = 0; e < kEdgeCount; ++e) add(LineText(h.SoftedgeMask_Name[e], "a mask name", logged));
  // Mask names start at edge 0 but the warp fields at 1, so the centre has a name field and no
  // warp fields. The parser has to count the same way.
  for (int32_t e = 1; e < kEdgeCount; ++e) add(BoolField(h.SoftedgeMaskWarp_Enabled[e]));
  for (int32_t e = 1; e < kEdgeCount; ++e) add(LineText(h.SoftedgeMaskWarp_Name[e], "a mask warp name", logged));
  return s;
}

bool TPreset::StringToAdapterConfig(int32_t index, std::string& text) {
  const size_t at = text.find(kPresetHeadLineHeader);
  if (at == std::string::npos) return false;
  TLineFields f(std::string_view(text).substr(at + std::char_traits<char>::length(kPresetHeadLineHeader)));
  // A fresh record, not a copy of the present head: its configuration pointers are null, so the
  // new names get looked up again, and fields that the line does not carry take their defaults.
  THead h{};
  h.Offset_ViewZoomX = h.Offset_ViewZoomY = 0;
  f.Int(h.HeadIndex);
  f.Text(h.HeadDescription);
  f.Bool(h.ShowDescription);
  f.Byte(h.ViewportAdjustment);
  f.Bool(h.StereoRightEye);
  f.Bool(h.BlackHead);
  for (float* v : {&h.Offset_ViewPlanePositionX, &h.Offset_ViewPlanePositionY, &h.Offset_ViewZoomX, &h.Offset_ViewZoomY,
                   &h.Offset_CamDirectionX, &h.Offset_CamDirectionY, &h.Offset_CamDirectionZ, &h.Offset_CamPositionX,
                   &h.Offset_CamPositionY, &h.Offset_CamPositionZ, &h.Offset_CamViewingAngle})
    f.Float(*v);
  for (int32_t e = 0; e < kEdgeCount; ++e) f.Bool(h.SoftedgeActive[e]);
  for (int32_t e = 0; e < kEdgeCount; ++e) f.Double(h.CorrectionOf(e));
  for (int32_t e = 0; e < kEdgeCount; ++e) f.Double(h.ManualOffsetOf(e));
  f.Bool(h.WARP_Enabled);
  f.Text(h.WARP_Name);
  for (int32_t e = 0; e < kEdgeCount; ++e) f.Text(h.SoftedgeMask_Name[e]);
  for (int32_t e = 1; e < kEdgeCount; ++e) f.Bool(h.SoftedgeMaskWarp_Enabled[e]);
  for (int32_t e = 1; e < kEdgeCount; ++e) f.Text(h.SoftedgeMaskWarp_Name[e]);
  if (f.Failed()) {
    Log("StringToAdapterConfig exception: " + f.Error());
    return false;
  }
  h.HeadDescription = LineFieldText(h.HeadDescription);
  // Names from a peer name files in our own folders only.
  h.WARP_Name = BareName(LineFieldText(h.WARP_Name));
  for (int32_t e = 0; e < kEdgeCount; ++e) {
    h.SoftedgeMask_Name[e] = BareName(LineFieldText(h.SoftedgeMask_Name[e]));
    h.SoftedgeMaskWarp_Name[e] = BareName(LineFieldText(h.SoftedgeMaskWarp_Name[e]));
  }
  std::lock_guard g(lock_);
  // Tested under the lock, since another thread may change the head count. On a bad index text
  // stays as it was.
  if (index < 0 || index >= AdaptersCount()) return false;
  h.Owner = this;
  // The record goes into the slot given by index, whatever HeadIndex the line carried.
  Heads[static_cast<size_t>(index)] = h;
  text = std::string(f.Rest());
  return true;
}

bool PresetLineTexts(const TPreset& preset, std::string& mainText, std::vector<std::string>& headTexts) {
  // Held across all the calls, so that the main text and the head texts describe the same state;
  // AdapterConfigToString takes the re-entrant lock again.
  std::lock_guard g(preset.Mutex());
  mainText = preset.PresetMainConfigToString();
  headTexts.clear();
  for (int32_t i = 0; i < preset.AdaptersCount(); ++i) headTexts.push_back(preset.AdapterConfigToString(i));
  return true;
}

const char* HeadFileExtension(THeadFileKind kind) {
  switch (kind) {
    case THeadFileKind::Warp:
      return kWarpFileExt;
    case THeadFileKind::MaskWarp:
      return kMaskWarpFileExt;
    case THeadFileKind::Mask:
      // Mask takes the return behind the switch, which also gives a result for a value outside the
      // enum.
      break;
  }
  return kSoftedgeMaskFileExt;
}

void VisitHeadFiles(THead& head, const std::function<void(THeadFileKind kind, std::string& name)>& visit) {
  // The names are passed by reference, so a visitor can change them in the head itself.
  if (head.WARP_Enabled && !head.WARP_Name.empty()) visit(THeadFileKind::Warp, head.WARP_Name);
  for (int32_t e = 1; e < kEdgeCount; ++e)
    if (head.SoftedgeMaskWarp_Enabled[e] && !head.SoftedgeMaskWarp_Name[e].empty())
      visit(THeadFileKind::MaskWarp, head.SoftedgeMaskWarp_Name[e]);
  // Starts at 0, unlike the warps above: the centre is visited once it is active and has a mask
  // name, which NewHead does not give it.
  for (int32_t e = 0; e < kEdgeCount; ++e)
    if (head.SoftedgeActive[e] && !head.SoftedgeMask_Name[e].empty()) visit(THeadFileKind::Mask, head.SoftedgeMask_Name[e]);
}
