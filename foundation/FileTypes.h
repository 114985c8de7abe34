#pragma once
// Every file type the program handles, as tables of TFileTypeDescr records, and the
// tests that tell a file's kind from its extension. The tables are built once at
// set-up (BuildFileTypeTables) before other threads exist and are read-only afterwards,
// except for the Associate bytes that the settings dialog changes on the main thread.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

using TFileTypeFlags = uint16_t;

// Kind bits of TFileTypeDescr::Flags.
inline constexpr TFileTypeFlags ftfRealFileType = 1u << 0;
inline constexpr TFileTypeFlags ftfGroupHeader = 1u << 1;
inline constexpr TFileTypeFlags ftfBackup = 1u << 2;
inline constexpr TFileTypeFlags ftfSaveAsCurrentType = 1u << 3;  // saved under the current project type
inline constexpr TFileTypeFlags ftfProject = 1u << 4;
inline constexpr TFileTypeFlags ftfMacro = 1u << 5;
inline constexpr TFileTypeFlags ftfCurve = 1u << 6;
inline constexpr TFileTypeFlags ftfPicture = 1u << 7;
inline constexpr TFileTypeFlags ftfMedia = 1u << 8;
inline constexpr TFileTypeFlags ftfAudio = 1u << 9;
inline constexpr TFileTypeFlags ftfVideo = 1u << 10;
inline constexpr TFileTypeFlags ftfShader = 1u << 11;
inline constexpr TFileTypeFlags ftf3DModel = 1u << 12;

struct TFileTypeDescr {
  std::string Extension;         // with leading "."; empty for a group header
  std::string Description;
  std::string IconResourceName;  // icon group of the program; empty for none
  int32_t Reserved = 0;
  int32_t Level = 0;             // 0 header or main entry, 1 listed under a header
  TFileTypeFlags Flags = 0;
  bool Associate = false;        // to be associated with the program ("LinkToApplication" + extension)
  bool Listed = false;           // the explorer lists files of this type

  bool HasFlags(TFileTypeFlags flags) const { return (Flags & flags) == flags; }
};

using TFileTypeDescrs = std::vector<TFileTypeDescr>;

// Fixed records.
extern TFileTypeDescr MacroFileType;                       // ".MOX_Macro"
extern TFileTypeDescr CuewardenProjectFileType;            // ".MOX_Project_Cuewarden"
extern TFileTypeDescr LumaGRIDLightProjectFileType;        // ".MOX_Project_lumaGRID_light"
extern TFileTypeDescr LumaGRIDBasicProjectFileType;        // ".MOX_Project_lumaGRID_basic"
extern TFileTypeDescr LumaGRIDStandardProjectFileType;     // ".MOX_Project_lumaGRID_standard"
extern TFileTypeDescr LumaGRIDProfessionalProjectFileType; // ".MOX_Project_lumaGRID_professional"
extern TFileTypeDescr ORVELProjectFileType;                // ".MOX_Project_ORVEL"
extern TFileTypeDescr MPProjectFileType;                   // ".mp"
extern TFileTypeDescr CurveFileType;                       // ".crv"
// Preset files; the older spellings serve the folder migration only.
extern TFileTypeDescr ReservedResourcesListFileType;       // ".MOX_ReservedResourcesList"
extern TFileTypeDescr OldNetAdapterPresetFileType;         // ".MOX LANAdapterInputPreset"
extern TFileTypeDescr OldMultiHeadPresetFileType;          // ".MOX MultiHeadPreset"
extern TFileTypeDescr OldWarpFileType;                     // ".MOX Warp"
extern TFileTypeDescr OldSoftedgeMaskFileType;             // ".MOX Softedge mask"
extern TFileTypeDescr MultiHeadPresetFileType;             // ".MOX_MultiHeadPreset"
extern TFileTypeDescr NetAdapterPresetFileType;            // ".MOX_LANAdapterInputPreset"
extern TFileTypeDescr CommandInputPresetFileType;          // ".MOX_CommandInputPreset"
extern TFileTypeDescr WarpFileType;                        // ".MOX_Warp"
extern TFileTypeDescr SoftedgeWarpFileType;                // ".MOX_Softedge_warp"
extern TFileTypeDescr SoftedgeMaskFileType;                // ".MOX_Softedge_mask"
extern TFileTypeDescr WaveFileType;                        // ".wav" "Sound file (.WAV)"
extern TFileTypeDescr ShaderFileType;                      // ".fx"
extern TFileTypeDescr ModelFileType;                       // ".x"

// Tables.
extern TFileTypeDescrs ImageFileTypes;
extern TFileTypeDescrs VideoFileTypes;
extern TFileTypeDescrs WindowsMediaFileTypes;
extern TFileTypeDescrs AudioFileTypes;
extern TFileTypeDescrs MP3FileTypes;
extern TFileTypeDescrs StreamingMediaFileTypes;
extern TFileTypeDescrs ShaderFileTypes;
extern TFileTypeDescrs ModelFileTypes;
extern TFileTypeDescrs WaveFileTypes;
extern TFileTypeDescrs CurveFileTypes;
extern TFileTypeDescrs CurrentProjectFileType;  // one record: ".MOX_Project_ORVEL"
extern TFileTypeDescrs AllFileTypes;

// Backup tables (twelve records each) of the project types and the macro type.
extern TFileTypeDescrs ORVELProjectBackupFileTypes;
extern TFileTypeDescrs LumaGRIDProfessionalProjectBackupFileTypes;
extern TFileTypeDescrs LumaGRIDStandardProjectBackupFileTypes;
extern TFileTypeDescrs LumaGRIDBasicProjectBackupFileTypes;
extern TFileTypeDescrs LumaGRIDLightProjectBackupFileTypes;
extern TFileTypeDescrs CuewardenProjectBackupFileTypes;
extern TFileTypeDescrs MacroBackupFileTypes;

// Builds every table above; later calls do nothing.
void BuildFileTypeTables();

// Table := the twelve backup records of fileType.
void BuildBackupFileTypes(TFileTypeDescrs& table, const TFileTypeDescr& fileType);
// Appends types[0..high]; with markConvertOnSave the appended and the source records get
// ftfSaveAsCurrentType.
void AppendFileTypes(TFileTypeDescrs& table, std::span<TFileTypeDescr> types, int high,
                     bool markConvertOnSave);
void BuildImageFileTypes();
void BuildVideoFileTypes();
void BuildAudioFileTypes();
void BuildStreamingMediaFileTypes();
void BuildShaderFileTypes();
void Build3DModelFileTypes();

// File-type tests: an empty name or an extension without a leading "." gives false;
// extensions compare case-insensitively.
bool IsKnownFileType(const std::string& name, bool includeBackups);
bool IsProjectFile(const std::string& name, bool includeBackups);
bool IsProjectBackupFile(const std::string& name);
bool IsConvertOnSaveProjectFile(const std::string& name);
bool IsMacroFile(const std::string& name, bool includeBackups);
bool IsImageFile(const std::string& name);
bool IsVideoFileOrURL(const std::string& name);  // any URL or network name counts
bool IsStreamingMediaFile(const std::string& name);
bool IsShaderFile(const std::string& name);
bool Is3DModelFile(const std::string& name);
bool IsMP3File(const std::string& name);
bool IsWindowsMediaFile(const std::string& name);
bool IsWaveFile(const std::string& name);
bool IsCurveFile(const std::string& name);
// Undo snapshots: ".U" and two or more digits, or ".uCurrent"; never a URL.
bool IsUndoFile(const std::string& name);
bool HasFileTypeExtension(const std::string& name, const TFileTypeDescr& fileType);
bool IsWarpFile(const std::string& name);
bool IsSoftedgeMaskFile(const std::string& name);

// Name checks of the command dialogs: an empty name is accepted; with mustExist the file
// must exist (FileExistsOrURL); then the matching test decides.
bool IsValidImageFileName(const std::string& name, bool mustExist);
bool IsValid3DModelFileName(const std::string& name, bool mustExist);
bool IsValidShaderFileName(const std::string& name, bool mustExist);
bool IsValidStreamingMediaFileName(const std::string& name, bool mustExist);
bool IsValidCurveFileName(const std::string& name, bool mustExist);
bool IsValidWaveFileName(const std::string& name, bool mustExist);

// The program's icon groups in resource order; the window layer sets them.
void SetProgramIconGroupNames(std::vector<std::string> names);
// Position of the icon group among the program's icon groups (case-insensitive); 0 when unknown.
int GetIconResourceIndex(const std::string& iconName);
