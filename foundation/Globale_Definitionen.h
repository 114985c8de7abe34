#pragma once
// What the whole program shares: its folders, the global settings file with its locked
// accessors, program-wide flags and the master millisecond tick.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

class TKELIniFile;

// Folders. Each is set once by InitGlobaleDefinitionen (TempPath and ClientProjectsPath
// may change later).
extern std::string ProgramName;  // the program file's name without folder and extension
extern std::filesystem::path TempPath;
extern std::filesystem::path BasePath;
extern std::filesystem::path ConfigurationPath;
extern std::filesystem::path PresetsPath;
extern std::filesystem::path WarpPresetsPath;
extern std::filesystem::path SoftedgeMaskPresetsPath;
extern std::filesystem::path MultiheadPresetsPath;
extern std::filesystem::path ReservedResourcesPresetsPath;
extern std::filesystem::path NetAdapterPresetsPath;
extern std::filesystem::path InputPresetsPath;
extern std::filesystem::path ProjectsPath;
extern std::filesystem::path MacrosPath;
extern std::filesystem::path ScreenshotsPath;
extern std::filesystem::path ExportPath;
extern std::filesystem::path ClientProjectsPath;
extern std::filesystem::path InstalledMacrosPath;
extern std::filesystem::path InstalledImagesPath;

inline constexpr int SoftwareVersion = 497;
inline constexpr int WindowManagerVersion = 466;

// Program-wide flags read by many threads.
extern std::atomic<bool> ProgramClosing;  // true through start-up and again once closing began
extern std::atomic<bool> ProgramStarted;  // set once the engine has started
extern std::atomic<bool> ShutdownBegun;   // the main window may close / the session ends
extern std::atomic<bool> ProgramExitConfirmed;
extern std::atomic<bool> ApplicationIsActive;
extern std::atomic<bool> WindowsSessionEnding;
extern std::atomic<bool> ProgramEndRequested;  // a termination signal came: long work stops at its next step

extern std::atomic<uint8_t> TimeFormat;  // 0 samples, 1 h:m:s.t, 2 ms
extern int StoredProgramVersion;          // "Program-Version" of the previous run, 0 at first
extern std::string ProgIDPrefix;          // prefix of the program's file-type ProgIDs

// The window layer shows the splash from the set-up; until it installs this, none is shown.
void SetCreateSplashScreenHook(void (*createSplash)());

// Set-up and tear-down of the unit (first instance only); a second call does nothing.
void InitGlobaleDefinitionen();
void FinalizeGlobaleDefinitionen();
bool IsGlobaleDefinitionenSetUp();

// The global settings INI (ConfigurationPath + ProgramName + ".INI").
void CreateGlobalIniFile();
void FreeGlobalIniFile();
TKELIniFile* GetGlobalIniFile();

bool CheckTempPath();
bool SetClientProjectsPath(const std::filesystem::path& folder);

// Many global settings written as one save of the file: holds GlobalSettingsLock, then the
// file's batch, in the accessors' lock order. Without a settings file it does nothing.
class TGlobalSettingsBatch {
 public:
  TGlobalSettingsBatch();
  ~TGlobalSettingsBatch();
  TGlobalSettingsBatch(const TGlobalSettingsBatch&) = delete;
  TGlobalSettingsBatch& operator=(const TGlobalSettingsBatch&) = delete;

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// Global settings accessors; every one holds GlobalSettingsLock for its INI call.
std::string ReadGlobalString(const std::string& section, const std::string& ident,
                             const std::string& def);
void WriteGlobalString(const std::string& section, const std::string& ident,
                       const std::string& value);
int32_t ReadGlobalInteger(const std::string& section, const std::string& ident, int32_t def);
void WriteGlobalInteger(const std::string& section, const std::string& ident, int32_t value);
bool ReadGlobalBool(const std::string& section, const std::string& ident, bool def);
void WriteGlobalBool(const std::string& section, const std::string& ident, bool value);
double ReadGlobalFloat(const std::string& section, const std::string& ident, double def);
void WriteGlobalFloat(const std::string& section, const std::string& ident, double value);

// A font as the settings keep it; the windows turn it into a QFont.
struct TFontDescr {
  std::string Name = "Tahoma";
  int32_t CharSet = 1;  // default character set
  int32_t Color = 0;
  int32_t Pitch = 0;
  uint8_t Styles = 0;   // bold 1, italic 2, underline 4, strike-out 8

  int32_t Height() const { return height_; }
  int32_t Size() const { return size_; }
  // Height and size describe the same thing at 96 pixels per inch; the last one set wins.
  void SetHeight(int32_t height);
  void SetSize(int32_t size);

 private:
  int32_t height_ = -11;
  int32_t size_ = 8;
};

void ReadGlobalFont(const std::string& section, const std::string& keyPrefix, TFontDescr& font);
void WriteGlobalFont(const std::string& section, const std::string& keyPrefix,
                     const TFontDescr& font);

// The master tick: while the engine thread runs, the value it stored at the start of its
// latest pass; otherwise the multimedia timer. A flag test and a load, no lock.
uint32_t GetMasterTickMS();
inline uint32_t GetMasterTickMSTwin() { return GetMasterTickMS(); }
// Master ticks wrap after 49 days: whether now has reached (or passed) target is judged on
// the signed difference.
inline bool TickReached(uint32_t now, uint32_t target) { return static_cast<int32_t>(now - target) >= 0; }
// Whether now is strictly after target.
inline bool TickPassed(uint32_t now, uint32_t target) { return static_cast<int32_t>(now - target) > 0; }
// Called by the engine thread only.
void PublishEngineMasterTick(uint32_t tick);
void SetEngineTickValid(bool valid);

// Nearest integer, halfway to even, saturated to the type's range; NaN gives 0.
int64_t RoundToInt64(long double value);
int32_t RoundToInt32(long double value);
// Saturated to the Int64 range.
int64_t ClampToInt64(__int128 value);

// Unit start and end, called in the fixed order from the program entry.
void InitUnit_Globale_Definitionen();
void FinalizeUnit_Globale_Definitionen();
