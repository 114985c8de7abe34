#pragma once
// A multi-head preset: how one rendered show is spread over up to 100 heads (projectors),
// their view-plane positions, zooms, camera offsets, soft edges and warps; its file and
// the one-line texts that carry it between machines.
//
// Every operation holds the preset's re-entrant lock. Head records handed out by GetHead
// are read and written under that lock only (Lock ... Unlock around a set of reads).
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class TKEL_MultiAdapterPresentationConfiguration_Preset;
class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
class TKEL_SoftedgeMaskConfiguration;
class TKEL_WarpConfiguration;

inline constexpr int32_t kMaxPresetHeads = 100;
inline constexpr int32_t kEdgeCount = 5;
// Edge numbers: 0 centre, 1 left, 2 right, 3 top, 4 bottom.
const char* EdgeName(int32_t edge);
// "Mask H" + head + "_" + edge name.
std::string FormatMaskHeadName(int32_t head, int32_t edge);
inline constexpr const char* kMultiHeadPresetExt = ".MOX_MultiHeadPreset";
inline constexpr const char* kPresetMainLineHeader = "<MOX_NET_PresetConfig_1.004>";
inline constexpr const char* kPresetHeadLineHeader = "<MOX_LAN_HeadConfig_4.91>";

// One head of a preset.
struct TKEL_SingleAdapterPresentationConfiguration {
  TKEL_MultiAdapterPresentationConfiguration_Preset* Owner = nullptr;
  int32_t HeadIndex = 0;
  std::string HeadDescription;
  uint8_t ViewportAdjustment = 0;  // 0 centred, 1..8 anchors
  bool StereoRightEye = false;
  bool BlackHead = false;
  float Offset_ViewPlanePositionX = 0, Offset_ViewPlanePositionY = 0;
  float Offset_ViewZoomX = 1, Offset_ViewZoomY = 1;
  float Offset_CamDirectionX = 0, Offset_CamDirectionY = 0, Offset_CamDirectionZ = 0;
  float Offset_CamPositionX = 0, Offset_CamPositionY = 0, Offset_CamPositionZ = 0;
  float Offset_CamViewingAngle = 0;
  bool Resulting_SoftedgeArea_Center = false, Resulting_SoftedgeArea_Left = false,
       Resulting_SoftedgeArea_Right = false, Resulting_SoftedgeArea_Top = false,
       Resulting_SoftedgeArea_Bottom = false;
  double SoftedgeCorrection_Center = 0, SoftedgeCorrection_Left = 0, SoftedgeCorrection_Right = 0,
         SoftedgeCorrection_Top = 0, SoftedgeCorrection_Bottom = 0;
  double SoftedgeManualOffset_Center = 0, SoftedgeManualOffset_Left = 0, SoftedgeManualOffset_Right = 0,
         SoftedgeManualOffset_Top = 0, SoftedgeManualOffset_Bottom = 0;
  std::string SoftedgeMask_Name[kEdgeCount];
  TKEL_SoftedgeMaskConfiguration* SoftedgeMaskConfig[kEdgeCount] = {};
  bool WARP_Enabled = false;
  std::string WARP_Name;
  bool SoftedgeMaskWarp_Enabled[kEdgeCount] = {};
  std::string SoftedgeMaskWarp_Name[kEdgeCount];
  TKEL_WarpConfiguration* SoftedgeMaskWarpConfig[kEdgeCount] = {};
  bool SoftedgeActive[kEdgeCount] = {};  // effective, from Recalculate
  bool ShowDescription = false;
  bool Identify = false;  // the output's identify overlay; not stored

  // The operator's (or automatic) soft-edge area choice of an edge.
  bool& AreaOf(int32_t edge);
  bool AreaOf(int32_t edge) const;
  double& CorrectionOf(int32_t edge);
  double& ManualOffsetOf(int32_t edge);
  double CorrectionOf(int32_t edge) const;
  double ManualOffsetOf(int32_t edge) const;
};

// The files a head names, by kind: its warp (when it warps), the soft-edge warps of its
// enabled slots 1 to 4 and the masks of its active soft edges. Empty names are skipped.
enum class THeadFileKind { Warp, MaskWarp, Mask };
const char* HeadFileExtension(THeadFileKind kind);
void VisitHeadFiles(TKEL_SingleAdapterPresentationConfiguration& head,
                    const std::function<void(THeadFileKind kind, std::string& name)>& visit);

class TKEL_MultiAdapterPresentationConfiguration_Preset {
 public:
  explicit TKEL_MultiAdapterPresentationConfiguration_Preset(
      TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager = nullptr);
  TKEL_MultiAdapterPresentationConfiguration_Preset(const TKEL_MultiAdapterPresentationConfiguration_Preset&) = delete;
  TKEL_MultiAdapterPresentationConfiguration_Preset& operator=(const TKEL_MultiAdapterPresentationConfiguration_Preset&) =
      delete;

  void Lock() const { lock_.lock(); }
  void Unlock() const { lock_.unlock(); }
  std::recursive_mutex& Mutex() const { return lock_; }
  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* Manager() const { return manager_; }

  // Copying.
  void Assign(const TKEL_MultiAdapterPresentationConfiguration_Preset* source, bool withHeads, bool trackRename);
  bool AssignHead(const TKEL_MultiAdapterPresentationConfiguration_Preset* source, int32_t sourceIndex,
                  int32_t destIndex);

  // Heads; out-of-range indices give the defaults.
  int32_t AdaptersCount() const { return static_cast<int32_t>(Heads.size()); }
  TKEL_SingleAdapterPresentationConfiguration* GetHead(int32_t index);
  const TKEL_SingleAdapterPresentationConfiguration* GetHead(int32_t index) const;
  bool GetHeadBlackHead(int32_t index) const;
  bool GetHeadStereoRightEye(int32_t index) const;
  uint8_t GetHeadViewportAdjustment(int32_t index) const;
  bool GetHeadSoftedgeActive(int32_t index, int32_t edge) const;
  // The edge's configuration (edges 1..4), looked up through the manager's renderer on
  // first use and kept in the head; an empty name becomes the default one. None without a
  // head, a manager or its configuration managers. The look-up may read or create a file:
  // selecting a preset does it for the effective preset, so the frame finds it kept.
  TKEL_SoftedgeMaskConfiguration* GetHeadSoftedgeMask(int32_t index, int32_t edge);
  // Only for an edge whose mask warp is on.
  TKEL_WarpConfiguration* GetHeadSoftedgeMaskWarp(int32_t index, int32_t edge);
  std::string GetHeadDescription(int32_t index) const;
  std::string GetHeadDescriptionBracketed(int32_t index) const;
  void SetHeadCount(int32_t n);

  std::string GetName() const;
  std::filesystem::path GetFileName() const;
  void SetName(const std::string& text);
  bool IsUpdating() const { return UpdateCount.load() > 0; }
  void BeginEndUpdate(bool begin);

  // Turns the global settings into the per-head layout; always false.
  bool Recalculate();

  // The file.
  bool SaveToFile(const std::filesystem::path& fileName = {});
  void LoadFromFile(const std::filesystem::path& fileName = {});
  // The one-line texts. A parse stores nothing unless every field converted; on success
  // `text` becomes what follows the parsed fields.
  std::string PresetMainConfigToString() const;
  bool StringToPresetMainConfig(std::string& text);
  std::string AdapterConfigToString(int32_t index) const;
  bool StringToAdapterConfig(int32_t index, std::string& text);

  // Setters: nothing when unchanged; then Recalculate or only Changed.
  void SetAspectratioHead(double v);
  void SetAspectratioScreen(double v);
  void SetAspectratioFromProject(bool v);
  void SetFitAutomaticViewPlanePosition(bool v);
  void SetAutoOffsetViewPlanePosition(float x, float y);
  void SetDrawSoftedgeMasks(bool v);
  void SetFitAspectRatioCF(bool v);
  void SetMode(uint8_t v);
  void SetAutomaticSoftedgeMaskCalculation(bool v);
  void SetNumLines(int32_t v);
  void SetEnableUserViewportZoomFactor(bool v);
  void SetUserViewportZoomFactor(float x, float y);
  void SetExpandView(bool v);
  void SetExpandViewFromProject(bool v);
  void SetEnableUserPerHeadZoomFactor(bool v);
  void SetUserPerHeadZoomFactor(float x, float y);
  void SetEnableUserViewportPositionOffset(bool v);
  void SetUserViewportPositionOffset(float x, float y);
  void SetSoftedgeOverlapping(float x, float y);
  void SetSoftedgeCorrectionOffsetEdges(double v);
  void SetSoftedgeCorrectionOffsetY(double v);
  void SetSoftedgeCorrectionOffsetCenterBrightness(int32_t v);

  // Fields, in the order of the file's tables.
  std::atomic<int32_t> UpdateCount{0};
  bool Recalculating = false;
  bool Changed = true;
  bool NameChanged = false;
  bool Locked = false;
  std::string Name;
  std::vector<std::string> Description;
  bool SubsetOfHeads = false;
  bool ReceivedFromServer = false;
  bool ServerClientPreview = false;
  uint8_t Mode = 0;
  bool FitAspectRatioCF = true;
  bool DrawSoftedgeMasks = false;
  bool Aspectratio_Preset_From_Project = false;
  bool ExpandView = false;
  bool ExpandView_From_Project = true;
  bool Fit_Automatic_ViewPlanePosition = true;
  bool Automatic_Zoom = false;
  bool Automatic_CamDirection = false;
  bool Automatic_CamPosition = false;
  bool Fit_ZoomToVPlanePositions = false;
  float AutoOffset_ViewPlanePositionX = 1, AutoOffset_ViewPlanePositionY = 0;
  float AutoOffset_ZoomX = 1, AutoOffset_ZoomY = 0;
  float AutoOffset_CamDirectionX = 28, AutoOffset_CamDirectionY = 0, AutoOffset_CamDirectionZ = 0;
  float AutoOffset_CamPositionX = 1, AutoOffset_CamPositionY = 0, AutoOffset_CamPositionZ = 0;
  double ResultingAspectRatio = 0;
  double Aspectratio_Head = 4.0 / 3.0;
  double Aspectratio_Screen = 4.0 / 3.0;
  double Aspectratio_CorrectionFactor = 1;
  double GridZoomFactor = 1;
  float UserViewportZoomFactorX = 1, UserViewportZoomFactorY = 1;
  float UserViewportPositionOffsetX = 0, UserViewportPositionOffsetY = 0;
  float UserPerHeadZoomFactorX = 1, UserPerHeadZoomFactorY = 1;
  int32_t NumLines = 0;
  std::vector<TKEL_SingleAdapterPresentationConfiguration> Heads;
  float SoftedgeOverlappingX = 0, SoftedgeOverlappingY = 0;
  double SoftedgeCorrectionOffset = 0;
  double SoftedgeCorrectionOffsetY = 0;
  int32_t SoftedgeCorrectionOffsetCenterBrightness = 0;
  bool Automatic_SoftedgeMaskCalculation = true;
  bool Enable_UserViewportZoomFactor = false;
  bool Enable_UserPerHeadZoomFactor = false;
  bool Enable_UserViewportPositionOffset = false;

 private:
  friend class TKEL_MultiAdapterPresentationConfiguration_Preset_Manager;
  // Copies every global value that Assign copies (not the name, description or heads).
  void CopyGlobals(const TKEL_MultiAdapterPresentationConfiguration_Preset& s);
  void NewHead(TKEL_SingleAdapterPresentationConfiguration& h, int32_t position);
  void CountChange();
  void Log(const std::string& text) const;
  bool AskOverwrite(const std::filesystem::path& target);
  void LayoutStep(int32_t& columns);

  TKEL_MultiAdapterPresentationConfiguration_Preset_Manager* manager_;
  mutable std::recursive_mutex lock_;
};

// The one-line texts that carry a preset to a client: its main text and one per head.
bool PresetLineTexts(const TKEL_MultiAdapterPresentationConfiguration_Preset& preset, std::string& mainText,
                     std::vector<std::string>& headTexts);
