/*
 * Prepares the folders, settings file and start values that the program shares, and writes the
 * settings back at the end. Set-up is a chain in which each step feeds the next: find a writable
 * base folder, derive the other folders from it, move older files into them, open the INI file,
 * then read settings from it. The accessors reach the file through GetGlobalIniFile under one
 * recursive lock; it opens the file on demand and gives null while ConfigurationPath is empty. A
 * probe file held open in TempPath shows that the folder can be written, and is deleted when the
 * probe is released.
 */
#include "foundation/Globale_Definitionen.h"

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "foundation/FileTypes.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_ProgramState.h"
#include "foundation/Globale_Routines.h"
#include "foundation/KELIniFile.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/UserDialogs.h"
#include "platform/PlatformPaths.h"
#include "platform/PlatformTime.h"
#include "platform/Registry.h"

namespace fs = std::filesystem;

std::string ProgramName;
fs::path TempPath;
fs::path BasePath;
fs::path ConfigurationPath;
fs::path PresetsPath;
fs::path WarpPresetsPath;
fs::path SoftedgeMaskPresetsPath;
fs::path MultiheadPresetsPath;
fs::path ReservedResourcesPresetsPath;
fs::path NetAdapterPresetsPath;
fs::path InputPresetsPath;
fs::path ProjectsPath;
fs::path MacrosPath;
fs::path ScreenshotsPath;
fs::path ExportPath;
fs::path ClientProjectsPath;
fs::path InstalledMacrosPath;
fs::path InstalledImagesPath;

std::atomic<bool> ProgramClosing{true};
std::atomic<bool> ProgramStarted{false};
std::atomic<bool> ShutdownBegun{false};
std::atomic<bool> ProgramExitConfirmed{false};
std::atomic<bool> ProgramEndRequested{false};
std::atomic<bool> ApplicationIsActive{false};
std::atomic<bool> WindowsSessionEnding{false};

std::atomic<uint8_t> TimeFormat{1};
int StoredProgramVersion = 0;
std::string ProgIDPrefix;

namespace {

const char* const kGlobalSection = "Global Settings";

// True between set-up and tear-down; both test it first, which makes a repeated call harmless.
bool gSetUp = false;
// Recursive because the calls nest: an accessor locks, then calls GetGlobalIniFile, which locks
// again and may call CreateGlobalIniFile, which locks a third time. A plain mutex would deadlock
// there.
std::recursive_mutex GlobalSettingsLock;
std::unique_ptr<TKELIniFile> gGlobalIni;
// Descriptor of the probe file that CheckTempPath keeps open, or -1 when there is none.
// gTempTestFileName is meaningful just while this is not negative.
int gTempTestFile = -1;
fs::path gTempTestFileName;

// Says whether gEngineTick may be used; while it is false, GetMasterTickMS asks the platform
// timer.
std::atomic<bool> gEngineTickValid{false};
std::atomic<uint32_t> gEngineTick{0};

// Folder names end with a separator, so that names can be appended as text.
fs::path AsFolder(const fs::path& p) {
  // An empty path stays empty. Adding the separator would turn "no folder" into "/", the root, and
  // back() must not be called on an empty string.
  if (p.empty()) return p;
  std::string s = p.string();
  if (s.back() != '/') s += '/';
  return fs::path(s);
}

void ForceFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);  // failures are not fatal here
}

// Releases the probe of CheckTempPath: closes the descriptor, then deletes the file. Resetting the
// descriptor to -1 makes a second call do nothing, which the tear-down relies on because it can
// come here twice.
void CloseTempTestFile() {
  if (gTempTestFile >= 0) {
    ::close(gTempTestFile);
    gTempTestFile = -1;
    std::error_code ec;
    fs::remove(gTempTestFileName, ec);
  }
}

// Moves every file of Folder whose name matches into Target, one rename each; a file
// whose target exists stays where it is.
template <class Match>
void MoveMatchingFiles(const fs::path& folder, const fs::path& target, Match match) {
  std::error_code ec;
  // When both names lead to the same folder there is nothing to move.
  if (fs::equivalent(folder, target, ec)) return;
  // The one error code serves the whole loop. A failed rename sets it, but increment resets it
  // when it succeeds, so one file that cannot be moved does not end the pass; a folder that cannot
  // be read does.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (!match(name)) continue;
    const fs::path dest = target / name;
    // A POSIX rename silently replaces an existing target, so without this test an older file
    // could overwrite the current one.
    if (fs::exists(dest, ec)) continue;
    fs::rename(it->path(), dest, ec);
  }
}

// The length test comes first because the subtraction is unsigned and would wrap for a name
// shorter than the tail.
bool EndsWithNoCase(const std::string& name, const std::string& tail) {
  return name.size() >= tail.size() && SameTextLocked(name.substr(name.size() - tail.size()), tail);
}

// Gives files in the folder a new extension and keeps the rest of the name: with ".MOX Warp" and
// ".MOX_Warp", "Dome.MOX Warp" becomes "Dome.MOX_Warp". If the iterator meets a renamed file
// again, it no longer ends in the old extension and is skipped.
void RenameExtensions(const fs::path& folder, const std::string& oldExt, const std::string& newExt) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = it->path().filename().string();
    if (!EndsWithNoCase(name, oldExt)) continue;
    const fs::path dest = folder / (name.substr(0, name.size() - oldExt.size()) + newExt);
    if (fs::exists(dest, ec)) continue;
    fs::rename(it->path(), dest, ec);
  }
}

// Needs the folder variables filled and the folders created, since a rename does not create its
// target folder. It can run at every start: files already moved or renamed no longer match, and
// existing targets are left alone.
void MigrateEarlierLayouts() {
  MoveMatchingFiles(BasePath, ConfigurationPath, [](const std::string& n) {
    return EndsWithNoCase(n, ".ini") || EndsWithNoCase(n, ".cfg");
  });
  MoveMatchingFiles(BasePath, ReservedResourcesPresetsPath, [](const std::string& n) {
    return EndsWithNoCase(n, ".MOX_ReservedResourcesList");
  });
  MoveMatchingFiles(BasePath, NetAdapterPresetsPath, [](const std::string& n) {
    return ContainsText(n, ".MOX_LANAdapterInputPreset");
  });
  RenameExtensions(NetAdapterPresetsPath, ".MOX LANAdapterInputPreset", ".MOX_LANAdapterInputPreset");
  RenameExtensions(MultiheadPresetsPath, ".MOX MultiHeadPreset", ".MOX_MultiHeadPreset");
  RenameExtensions(WarpPresetsPath, ".MOX Warp", ".MOX_Warp");
  RenameExtensions(SoftedgeMaskPresetsPath, ".MOX Softedge mask", ".MOX_Softedge_mask");
}

// Does not return: after the message box it throws EProgramHalt. Callers depend on this and have
// no error path of their own behind the call.
void InitFail(const std::string& text) {
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(text, "Init-error", 20000, MB_OK);
  throw EProgramHalt(text);
}

}  // namespace

bool IsGlobaleDefinitionenSetUp() { return gSetUp; }

namespace {
void (*gCreateSplashScreen)() = nullptr;
}

void SetCreateSplashScreenHook(void (*createSplash)()) { gCreateSplashScreen = createSplash; }

// Converts pixels at 96 per inch to points at 72 per inch, with the sign reversed: height -11
// gives 8.25, rounded to size 8. A positive height therefore gives a negative size.
void TFontDescr::SetHeight(int32_t height) {
  height_ = height;
  size_ = static_cast<int32_t>(std::lround(-height * 72.0 / 96.0));
}

// The inverse of SetHeight: size 8 gives 10.67, rounded to height -11. Both directions round, so a
// height set first and then replaced through its size may shift by a pixel.
void TFontDescr::SetSize(int32_t size) {
  size_ = size;
  height_ = -static_cast<int32_t>(std::lround(size * 96.0 / 72.0));
}

// Tests TempPath by opening a file in it for reading and writing, and keeps that file open on
// success. It changes shared state: the former probe is released even if the new test fails, and
// TempPath gets its trailing separator. ProgramName must be set before, as it names the probe.
bool CheckTempPath() {
  CloseTempTestFile();
  if (TempPath.empty()) return false;
  TempPath = AsFolder(TempPath);
  std::error_code ec;
  if (!fs::is_directory(TempPath, ec)) return false;
  const fs::path test = TempPath / (ProgramName + ".tmp");
  if (!fs::exists(test, ec)) {
    // O_EXCL lets this call create the file but not open one that appeared since the test above.
    // Failure is not handled here because the second open decides the result.
    const int fd = ::open(test.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  const int fd = ::open(test.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  // A folder or other non-file under that name does not prove the folder usable.
  if (!fs::is_regular_file(test, ec)) {
    ::close(fd);
    return false;
  }
  gTempTestFile = fd;
  gTempTestFileName = test;
  return true;
}

// Opens the settings file once; further calls return at once while it is open. A failure does not
// show as a null pointer, because InitFail throws out of the handler.
void CreateGlobalIniFile() {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (gGlobalIni) return;
  if (ConfigurationPath.empty()) return;  // no set-up ran (second instance): no settings file
  try {
    gGlobalIni = std::make_unique<TKELIniFile>(ConfigurationPath / (ProgramName + ".INI"));
    gGlobalIni->SetOwnerOnly(true);
  } catch (const std::exception&) {
    InitFail("Inifile creation failed");
  }
}

void FreeGlobalIniFile() {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  gGlobalIni.reset();
}

// Opens the file on first use, so a setting can be read before the set-up has come to it. The lock
// ends with this call while the pointer lives on, so a caller must hold GlobalSettingsLock itself
// for as long as it uses the pointer; otherwise FreeGlobalIniFile could delete the object
// meanwhile.
TKELIniFile* GetGlobalIniFile() {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (!gGlobalIni) CreateGlobalIniFile();
  return gGlobalIni.get();
}

// Like the other readers below, gives back def when there is no settings file; the writers then
// drop the value without an error.
std::string ReadGlobalString(const std::string& section, const std::string& ident,
                             const std::string& def) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  return ini ? ini->ReadString(section, ident, def) : def;
}

void WriteGlobalString(const std::string& section, const std::string& ident,
                       const std::string& value) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (TKELIniFile* ini = GetGlobalIniFile()) ini->WriteString(section, ident, value);
}

int32_t ReadGlobalInteger(const std::string& section, const std::string& ident, int32_t def) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  return ini ? ini->ReadInteger(section, ident, def) : def;
}

void WriteGlobalInteger(const std::string& section, const std::string& ident, int32_t value) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (TKELIniFile* ini = GetGlobalIniFile()) ini->WriteInteger(section, ident, value);
}

bool ReadGlobalBool(const std::string& section, const std::string& ident, bool def) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  return ini ? ini->ReadBool(section, ident, def) : def;
}

void WriteGlobalBool(const std::string& section, const std::string& ident, bool value) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (TKELIniFile* ini = GetGlobalIniFile()) ini->WriteBool(section, ident, value);
}

double ReadGlobalFloat(const std::string& section, const std::string& ident, double def) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  return ini ? ini->ReadFloat(section, ident, def) : def;
}

void WriteGlobalFloat(const std::string& section, const std::string& ident, double value) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  if (TKELIniFile* ini = GetGlobalIniFile()) ini->WriteFloat(section, ident, value);
}

// Present values of font serve as defaults, so a missing key leaves its field as it was. Without a
// settings file the font is untouched.
void ReadGlobalFont(const std::string& section, const std::string& keyPrefix, TFontDescr& font) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  if (!ini) return;
  font.Name = ini->ReadString(section, keyPrefix + "FontName", font.Name);
  font.CharSet = ini->ReadInteger(section, keyPrefix + "FontCharSet", font.CharSet);
  font.Color = ini->ReadInteger(section, keyPrefix + "FontColor", font.Color);
  font.SetHeight(ini->ReadInteger(section, keyPrefix + "FontHeight", font.Height()));
  // The mask clears the sign bit, so Pitch is not negative: a stored -1 becomes 2147483647.
  // WriteGlobalFont applies the same mask.
  font.Pitch = ini->ReadInteger(section, keyPrefix + "FontPitch", font.Pitch) & 0x7FFFFFFF;
  // Must follow SetHeight. A stored size wins over the stored height: height -16 with size 8 ends
  // as -11. If the size key is missing, the default is the size just derived from the height: -16
  // gives 12, and SetSize(12) gives -16 again.
  font.SetSize(ini->ReadInteger(section, keyPrefix + "FontSize", font.Size()));
  // Built from zero, so that a stored false clears a bit the font had before.
  uint8_t styles = 0;
  if (ini->ReadBool(section, keyPrefix + "FontStyleBold", font.Styles & 1)) styles |= 1;
  if (ini->ReadBool(section, keyPrefix + "FontStyleItalic", font.Styles & 2)) styles |= 2;
  if (ini->ReadBool(section, keyPrefix + "FontStyleUnderline", font.Styles & 4)) styles |= 4;
  if (ini->ReadBool(section, keyPrefix + "FontStyleStrikeOut", font.Styles & 8)) styles |= 8;
  font.Styles = styles;
}

// The member order matters. Members are destroyed in reverse, so the batch ends while the lock is
// still held. The lock belongs to the thread that built the object, so the object must be
// destroyed on that same thread.
struct TGlobalSettingsBatch::TState {
  std::lock_guard<std::recursive_mutex> guard{GlobalSettingsLock};
  std::optional<TKELIniFile::TUpdateBatch> batch;
};

TGlobalSettingsBatch::TGlobalSettingsBatch() : state_(std::make_unique<TState>()) {
  if (TKELIniFile* ini = GetGlobalIniFile()) state_->batch.emplace(*ini);
}

// Defined here, where TState is complete; unique_ptr cannot delete the type that the header merely
// declares.
TGlobalSettingsBatch::~TGlobalSettingsBatch() = default;

void WriteGlobalFont(const std::string& section, const std::string& keyPrefix,
                     const TFontDescr& font) {
  std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
  TKELIniFile* ini = GetGlobalIniFile();
  if (!ini) return;
  // Declared after the guard and so destroyed before it: the ten writes are finished as one batch
  // with the lock still held.
  TKELIniFile::TUpdateBatch batch(*ini);
  ini->WriteString(section, keyPrefix + "FontName", font.Name);
  ini->WriteInteger(section, keyPrefix + "FontCharSet", font.CharSet);
  ini->WriteInteger(section, keyPrefix + "FontColor", font.Color);
  ini->WriteInteger(section, keyPrefix + "FontHeight", font.Height());
  ini->WriteInteger(section, keyPrefix + "FontPitch", font.Pitch & 0x7FFFFFFF);
  ini->WriteInteger(section, keyPrefix + "FontSize", font.Size());
  ini->WriteBool(section, keyPrefix + "FontStyleBold", font.Styles & 1);
  ini->WriteBool(section, keyPrefix + "FontStyleItalic", font.Styles & 2);
  ini->WriteBool(section, keyPrefix + "FontStyleUnderline", font.Styles & 4);
  ini->WriteBool(section, keyPrefix + "FontStyleStrikeOut", font.Styles & 8);
}

// Returns true just when the path changed. False covers both a folder equal to the present one and
// one that cannot be made or is no directory; in these cases neither the variable nor the setting
// changes. An empty folder is refused as well, so this call cannot clear the path.
bool SetClientProjectsPath(const fs::path& folder) {
  const fs::path f = AsFolder(folder);
  if (SameTextLocked(f.string(), ClientProjectsPath.string())) return false;
  std::error_code ec;
  fs::create_directories(f, ec);
  if (!fs::is_directory(f, ec)) return false;
  ClientProjectsPath = f;
  WriteGlobalString(kGlobalSection, "Path_ClientProjects", f.string());
  return true;
}

int64_t RoundToInt64(long double value) {
  // NaN has to be caught first: it fails every comparison below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  const long double r = std::nearbyintl(value);
  // The limits are tested before the cast, because converting an out-of-range floating value to an
  // integer is undefined. In the default rounding mode 2.5 gives 2 and 3.5 gives 4; 1e30 gives the
  // largest value.
  if (r >= 9223372036854775807.0L) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int32_t RoundToInt32(long double value) {
  if (std::isnan(value)) return 0;
  const long double r = std::nearbyintl(value);
  if (r >= 2147483647.0L) return std::numeric_limits<int32_t>::max();
  if (r <= -2147483648.0L) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(r);
}

int64_t ClampToInt64(__int128 value) {
  if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

uint32_t GetMasterTickMS() {
  // The acquire pairs with the release in SetEngineTickValid. A reader that sees true also sees
  // the tick stored before the flag was set, so the engine has to publish a first tick before it
  // calls SetEngineTickValid(true).
  if (gEngineTickValid.load(std::memory_order_acquire))
    return gEngineTick.load(std::memory_order_relaxed);
  return platform::TimeGetTimeMS();
}

void PublishEngineMasterTick(uint32_t tick) { gEngineTick.store(tick, std::memory_order_relaxed); }

void SetEngineTickValid(bool valid) { gEngineTickValid.store(valid, std::memory_order_release); }

void InitGlobaleDefinitionen() {
  if (gSetUp) return;
  // Set before the work starts, so a nested call made during the set-up returns at once.
  gSetUp = true;

  // Every plain float-to-text conversion of the program uses ".".
  std::setlocale(LC_NUMERIC, "C");
  if (gCreateSplashScreen) gCreateSplashScreen();
  UpdateCaptionGradientColor();
  BuildFileTypeTables();

  const fs::path programFile = platform::ProgramFilePath();
  // Has to precede the first CheckTempPath and the INI name, which are both built from it. The
  // stem drops just the last extension: "Server.bin" gives "Server".
  ProgramName = programFile.stem().string();

  // The program's folder when it is writable; else a per-user folder that survives a reboot.
  TempPath = AsFolder(programFile.parent_path());
  if (!CheckTempPath()) {
    TempPath = AsFolder(platform::UserDataFolder() / ProgramName);
    ForceFolder(TempPath);
    if (!CheckTempPath()) TempPath = AsFolder(platform::SystemTempFolder());
  }
  // Keeps the base folder apart from TempPath, which served as the candidate variable so far and
  // is replaced further down by the stored setting.
  BasePath = TempPath;

  ConfigurationPath = AsFolder(BasePath / "Configuration");
  PresetsPath = AsFolder(BasePath / "Presets");
  WarpPresetsPath = AsFolder(PresetsPath / "Warp");
  SoftedgeMaskPresetsPath = AsFolder(PresetsPath / "SoftedgeMask");
  MultiheadPresetsPath = AsFolder(PresetsPath / "Multihead");
  ReservedResourcesPresetsPath = AsFolder(PresetsPath / "Reserved Resources");
  NetAdapterPresetsPath = AsFolder(PresetsPath / "MOX-NET Adapter");
  InputPresetsPath = AsFolder(PresetsPath / "InputPresets");
  for (const fs::path* f : {&ConfigurationPath, &PresetsPath, &WarpPresetsPath,
                            &SoftedgeMaskPresetsPath, &MultiheadPresetsPath,
                            &ReservedResourcesPresetsPath, &NetAdapterPresetsPath, &InputPresetsPath})
    ForceFolder(*f);

  // Runs before the settings file is opened, so that an INI file still lying in the base folder is
  // found in its new place instead of a new one being started.
  MigrateEarlierLayouts();
  {
    // A setting read before this set-up opened the file of the folder an earlier one left.
    std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
    if (gGlobalIni && gGlobalIni->FileName() != ConfigurationPath / (ProgramName + ".INI")) gGlobalIni.reset();
  }
  CreateGlobalIniFile();

  // Replaces the probe in the base folder by one in the configured folder. A stored value that
  // fails the test falls back to the system's temp folder; if that fails too, the program cannot
  // start.
  TempPath = ReadGlobalString(kGlobalSection, "TempPath", "");
  if (!CheckTempPath()) {
    TempPath = AsFolder(platform::SystemTempFolder());
    if (!CheckTempPath()) InitFail("Temp-Path not correct");
  }

  const fs::path documents = platform::UserDocumentsFolder() / "MOX";
  ProjectsPath = documents / "Projects";
  MacrosPath = documents / "Macros";
  ScreenshotsPath = documents / "Screenshots";
  ExportPath = documents / "Export";
  for (const fs::path* f : {&ProjectsPath, &MacrosPath, &ScreenshotsPath, &ExportPath}) ForceFolder(*f);

  CreateGlobalRegistryManager();
  for (auto [name, target] : {std::pair{"MOX Macros", &InstalledMacrosPath},
                              std::pair{"MOX Images", &InstalledImagesPath}}) {
    std::string value;
    if (GlobalRegistryManager &&
        GlobalRegistryManager->ReadRegistryString("\\SOFTWARE\\MOX Team Hollek\\ORVEL server", name,
                                                  value, platform::THive::LocalMachine)) {
      // The registry text is taken over only if it names an existing directory; otherwise the
      // target path keeps its value.
      value = CollapseParentFolder(value);
      std::error_code ec;
      if (!value.empty() && fs::is_directory(value, ec)) *target = AsFolder(value);
    }
  }

  int32_t tf = ReadGlobalInteger(kGlobalSection, "TimeFormat", 1);
  // Values outside 0 to 2 fall back to 1, so a stored 7 is read as 1. The test is made on the
  // 32-bit value, since the cast to uint8_t would turn 256 into a valid 0.
  TimeFormat = static_cast<uint8_t>(tf >= 0 && tf <= 2 ? tf : 1);
  StoredProgramVersion = ReadGlobalInteger(kGlobalSection, "Program-Version", 0);
  const std::string client = ReadGlobalString(kGlobalSection, "Path_ClientProjects", "");
  if (!client.empty()) ClientProjectsPath = AsFolder(client);

  for (auto& type : AllFileTypes)
    type.Associate = ReadGlobalBool(kGlobalSection, "LinkToApplication" + type.Extension, type.Associate);
}

void FinalizeGlobaleDefinitionen() {
  if (!gSetUp) return;
  {
    // This block ends before FreeGlobalIniFile is called: the batch refers to the INI object and
    // has to be finished while that object exists.
    std::lock_guard<std::recursive_mutex> guard(GlobalSettingsLock);
    if (TKELIniFile* ini = GetGlobalIniFile()) {
      TKELIniFile::TUpdateBatch batch(*ini);
      for (const auto& type : AllFileTypes)
        ini->WriteBool(kGlobalSection, "LinkToApplication" + type.Extension, type.Associate);
      CloseTempTestFile();
      ini->WriteString(kGlobalSection, "TempPath", TempPath.string());
      ini->WriteInteger(kGlobalSection, "TimeFormat", TimeFormat.load());
      // Stores the running version, which the next start reads into StoredProgramVersion.
      ini->WriteInteger(kGlobalSection, "Program-Version", SoftwareVersion);
      ini->WriteString(kGlobalSection, "Path_ClientProjects", ClientProjectsPath.string());
    }
  }
  CloseTempTestFile();
  FreeGlobalIniFile();
  FreeFileNameCaches();
  gSetUp = false;
}

void InitUnit_Globale_Definitionen() {
  // Prepares just the file-name cache, and only when the startup manager accepts the unit. Folders
  // and settings wait for InitGlobaleDefinitionen.
  if (StartupManager_InitUnit("Globale_Definitionen")) InitFileNameCaches();
}

void FinalizeUnit_Globale_Definitionen() {
  // Limited to the first instance, so that another one does not write its values over the shared
  // settings.
  if (IsFirstApplicationInstance()) FinalizeGlobaleDefinitionen();
  StartupManager_FinalizeUnit("Globale_Definitionen");
}
