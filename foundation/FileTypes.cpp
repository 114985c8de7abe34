/*
 * Keeps the records that describe the program's file types and decides from a name's extension
 * which kind of file it is. BuildFileTypeTables copies the single records and the generated media,
 * image and backup records into tables, and joins them in AllFileTypes. The table tests reduce a
 * name to its lower-case extension and look for a record that carries it, so they match nothing
 * until the tables are built. The tests read the tables without a lock, so the build has to finish
 * before other threads ask. The icon name list at the end is separate and has its own mutex.
 */
#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"

#include <QByteArray>
#include <QImageReader>
#include <QList>

#include <algorithm>
#include <map>
#include <mutex>
#include <string_view>

#include "foundation/Globale_FileRoutines.h"

namespace {

constexpr TFileTypeFlags kRealProject = ftfRealFileType | ftfProject;
constexpr TFileTypeFlags kPreset = ftfRealFileType;
constexpr TFileTypeFlags kVideo = ftfRealFileType | ftfMedia | ftfVideo;
constexpr TFileTypeFlags kAudio = ftfRealFileType | ftfMedia | ftfAudio;

// The strings come by value and are moved into the record, so a literal or a temporary is built
// only once.
TFileTypeDescr Record(std::string extension, std::string description, std::string icon,
                      int32_t level, TFileTypeFlags flags, bool associate, bool listed) {
  TFileTypeDescr r;
  r.Extension = std::move(extension);
  r.Description = std::move(description);
  r.IconResourceName = std::move(icon);
  r.Level = level;
  r.Flags = flags;
  r.Associate = associate;
  r.Listed = listed;
  return r;
}

// A header has no extension, and the lookups skip records with an empty one, so a header can stand
// in any table without matching a name.
TFileTypeDescr Header(std::string description, std::string icon = {}) {
  return Record({}, std::move(description), std::move(icon), 0, ftfGroupHeader, false, true);
}

TFileTypeDescr VideoRecord(std::string extension, std::string description) {
  return Record(std::move(extension), std::move(description), "ICON_VIDEO", 1, kVideo, false, true);
}

TFileTypeDescr AudioRecord(std::string extension, std::string description) {
  return Record(std::move(extension), std::move(description), "ICON_AUDIO", 1, kAudio, false, true);
}

// The 43 video records in table order.
TFileTypeDescrs VideoRecords() {
  // Each call builds a new vector that belongs to the caller, which is why BuildVideoFileTypes may
  // move the records out of it.
  return {
      VideoRecord(".avi", "AVI Video (.AVI)"),
      VideoRecord(".divx", "DivX Video (.DIVX)"),
      VideoRecord(".mpeg", "MPEG Video (.MPEG)"),
      VideoRecord(".mpg", "MPEG Video (.MPG)"),
      VideoRecord(".m1v", "MPEG Video (.M1V)"),
      VideoRecord(".m2v", "M2V Video (.M2V)"),
      VideoRecord(".vob", "DVD-file Video (.VOB)"),
      VideoRecord(".ifo", "DVD-file Video (.IFO)"),
      VideoRecord(".dv", "DV Video (.DV)"),
      VideoRecord(".asf", "Advanced Systems Format (.ASF)"),
      VideoRecord(".asx", "Advanced Systems Format (.ASX)"),
      VideoRecord(".wax", "Windows Media (.WAX)"),
      VideoRecord(".wm", "Windows Media (.WM)"),
      VideoRecord(".wmv", "Windows Media Video (.WMV)"),
      VideoRecord(".wmx", "Windows Media Video (.WMX)"),
      VideoRecord(".wvx", "Windows Media Video (.WVX)"),
      VideoRecord(".mov", "QuickTime Video (.MOV)"),
      VideoRecord(".qt", "QuickTime Video (.QT)"),
      VideoRecord(".rm", "RealMedia Video (.RM)"),
      VideoRecord(".swf", "ShockWave Flash (.SWF)"),
      VideoRecord(".mp4", "MPEG-4 (H.264) Video (.MP4)"),
      VideoRecord(".mts", "MPEG-4 (AVCHD) Video (.MTS)"),
      VideoRecord(".m2p", "M2P Video (.M2P)"),
      VideoRecord(".m2t", "M2T Video (.M2T)"),
      VideoRecord(".m2ts", "M2T Video (.M2TS)"),
      VideoRecord(".rv", "RealVideo (.RV)"),
      VideoRecord(".ivf", "IFV VIDEO (.IVF)"),
      VideoRecord(".fli", "Autodesk Flic (.FLI)"),
      VideoRecord(".flc", "Autodesk Flic (.FLC)"),
      VideoRecord(".3gp", "3GP VIDEO (.3GP)"),
      VideoRecord(".3g2", "3G2 VIDEO (.3G2)"),
      VideoRecord(".sdv", "SD-VIDEO  (.SDV)"),
      VideoRecord(".dat", "S/M/VCD VIDEO (.DAT)"),
      VideoRecord(".sdp", "Streaming movie (.SDP)"),
      VideoRecord(".rtsp", "Streaming movie (.RTSP)"),
      VideoRecord(".hdmov", "HD quicktime movie (.HDMOV)"),
      VideoRecord(".flv", "Flash video (.FLV)"),
      VideoRecord(".bik", "Bink video (.BIK)"),
      VideoRecord(".smk", "Smacker Video (.SMK)"),
      VideoRecord(".ts", "MPEG Transport Stream (.TS)"),
      VideoRecord(".mkv", "Matroska Video (.NKV)"),
      VideoRecord(".rmvb", "Real Media Variable Bitrate (.RMVB)"),
      VideoRecord(".mxf", "XDCAM Format (.MXF)"),
  };
}

// The 16 audio records in table order (".ape" twice, as the dialogs have always shown it).
TFileTypeDescrs AudioRecords() {
  return {
      AudioRecord(".wav", "Wave Audio (.WAV)"),
      AudioRecord(".wma", "Windows Media Audio (.WMA)"),
      AudioRecord(".mp3", "MP3 Audio (.MP3)"),
      AudioRecord(".mpeg3", "MPEG3 Audio (.MPEG3)"),
      AudioRecord(".ogg", "Ogg Vorbis Audio (.OGG)"),
      AudioRecord(".ac3", "AC3 Audio (.AC3)"),
      AudioRecord(".ape", "Monkey Audio (.APE)"),
      AudioRecord(".mod", "MOD / Tracker Audio (.MOD)"),
      AudioRecord(".mo3", "MOD / Tracker Audio (.MO3)"),
      AudioRecord(".it", "MOD / Tracker Audio (.IT)"),
      AudioRecord(".xm", "MOD / Tracker Audio (.XM)"),
      AudioRecord(".s3m", "MOD / Tracker Audio (.S3M)"),
      AudioRecord(".mtm", "MOD / Tracker Audio (.MTM)"),
      AudioRecord(".umx", "MOD / Tracker Audio (.UMX)"),
      AudioRecord(".ape", "Monkey's Audio (.APE)"),
      AudioRecord(".mka", "Matroska Audio (.MKA)"),
  };
}



// The common first step of every test: the long-path form and its lower-case extension.
// False for an empty name or an extension that does not begin with ".".
bool PrepareName(const std::string& name, std::string& longName, std::string& ext) {
  if (name.empty()) return false;
  longName = ConvertToLongPathFileName(name);
  // When the conversion gives nothing, the name is used as it came, so the extension can still be
  // tested.
  if (longName.empty()) longName = name;
  // Lower case matters to IsUndoFile, which compares single characters; the table lookups go
  // through SameTextLocked instead.
  ext = LowerCase(ExtractFileExtOrURL(longName));
  return !ext.empty() && ext[0] == '.';
}

bool TableHasExtension(const TFileTypeDescrs& table, const std::string& ext) {
  // The comparison has to ignore case: ext is lower case here, while records hold forms such as
  // ".PNG" or ".MOX_Macro".
  return std::any_of(table.begin(), table.end(), [&](const TFileTypeDescr& t) {
    return !t.Extension.empty() && SameTextLocked(t.Extension, ext);
  });
}

bool IsInTable(const std::string& name, const TFileTypeDescrs& table) {
  std::string longName, ext;
  return PrepareName(name, longName, ext) && TableHasExtension(table, ext);
}

// An entry of AllFileTypes carrying all of `flags`; backups only with includeBackups.
bool IsKindInAllFileTypes(const std::string& name, TFileTypeFlags flags, bool includeBackups) {
  std::string longName, ext;
  if (!PrepareName(name, longName, ext)) return false;
  return std::any_of(AllFileTypes.begin(), AllFileTypes.end(), [&](const TFileTypeDescr& t) {
    if (t.Extension.empty() || !t.HasFlags(flags)) return false;
    // A backup record is passed over rather than ending the search, so a later record with the
    // same extension can still match.
    if (!includeBackups && (t.Flags & ftfBackup) != 0) return false;
    return SameTextLocked(t.Extension, ext);
  });
}

// Shared body of the IsValid... functions. The test passed in looks into a table, so
// BuildFileTypeTables must have run, or every name that is not empty is turned down.
bool IsValidName(const std::string& name, bool mustExist, bool (*test)(const std::string&)) {
  // Comes first, so an empty name is valid even when mustExist is set.
  if (name.empty()) return true;
  if (mustExist && !FileExistsOrURL(name)) return false;
  return test(name);
}

// Guards the one build for the whole process. If a build throws, call_once leaves the flag unset
// and the next call starts again; the builders clear or assign their tables, so that run does not
// double any records.
std::once_flag tablesBuilt;

// Guards iconPositions, which may be replaced while another thread looks up an icon.
std::mutex iconNamesLock;
std::map<std::string, int> iconPositions;  // lower-case name -> position in resource order

}  // namespace

// The records from here on are the masters. The tables receive copies, so a change to a master
// after the build does not reach them, while HasFileTypeExtension, IsWarpFile and
// IsSoftedgeMaskFile read whichever record they are given or name directly.
TFileTypeDescr MacroFileType =
    Record(".MOX_Macro", "MOX Macro", "MOX_MACRO", 0, ftfRealFileType | ftfMacro, true, true);
TFileTypeDescr CuewardenProjectFileType =
    Record(".MOX_Project_Cuewarden", "MOX Cuewarden Project", "MOX_PROJECT_CUEWARDEN", 0,
           kRealProject, false, true);
TFileTypeDescr LumaGRIDLightProjectFileType =
    Record(".MOX_Project_lumaGRID_light", "MOX lumaGRID light Project",
           "MOX_PROJECT_LUMAGRID_LIGHT", 0, kRealProject, true, true);
TFileTypeDescr LumaGRIDBasicProjectFileType =
    Record(".MOX_Project_lumaGRID_basic", "MOX lumaGRID basic Project",
           "MOX_PROJECT_LUMAGRID_BASIC", 0, kRealProject, true, true);
TFileTypeDescr LumaGRIDStandardProjectFileType =
    Record(".MOX_Project_lumaGRID_standard", "MOX lumaGRID standard Project",
           "MOX_PROJECT_LUMAGRID_STANDARD", 0, kRealProject, true, true);
TFileTypeDescr LumaGRIDProfessionalProjectFileType =
    Record(".MOX_Project_lumaGRID_professional", "MOX lumaGRID professional Project",
           "MOX_PROJECT_LUMAGRID_PROFESSIONAL", 0, kRealProject, true, true);
TFileTypeDescr ORVELProjectFileType = Record(".MOX_Project_ORVEL", "MOX ORVEL Project",
                                             "MOX_PROJECT_ORVEL", 0, kRealProject, true, true);
// Has no backup table and is added to AllFileTypes without ftfSaveAsCurrentType, so IsProjectFile
// accepts ".mp" but IsConvertOnSaveProjectFile does not.
TFileTypeDescr MPProjectFileType =
    Record(".mp", "Older MOX Z-LNK Project (MP)", "ICON_MP", 0, kRealProject, true, true);
TFileTypeDescr CurveFileType =
    Record(".crv", "MOX Fadecurve (CRV)", "ICON_CURVE", 0, ftfRealFileType | ftfCurve, true, true);
// BuildFileTypeTables puts none of the kPreset records into a table, so IsKnownFileType does not
// find them through it; HasFileTypeExtension can test a name against one of them directly.
TFileTypeDescr ReservedResourcesListFileType =
    Record(".MOX_ReservedResourcesList",
           "MOX Reserved resources preset (.MOX_ReservedResourcesList)", "ICON_CURVE", 0, kPreset,
           false, true);
TFileTypeDescr OldNetAdapterPresetFileType =
    Record(".MOX LANAdapterInputPreset",
           "MOX Multihead configuration (.MOX LANAdapterInputPreset)", "ICON_CURVE", 0, kPreset,
           false, true);
TFileTypeDescr OldMultiHeadPresetFileType =
    Record(".MOX MultiHeadPreset", "MOX Multihead configuration (.MOX MultiHeadPreset)",
           "ICON_CURVE", 0, kPreset, false, true);
// Differs from WarpFileType by a space in place of the underscore. The two extensions are
// different texts, so a test against one record does not accept the other spelling.
TFileTypeDescr OldWarpFileType = Record(".MOX Warp", "MOX Warp configuration (.MOX Warp)",
                                        "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr OldSoftedgeMaskFileType =
    Record(".MOX Softedge mask", "MOX Softedge mask configuration (.MOX Softedge mask)",
           "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr MultiHeadPresetFileType =
    Record(".MOX_MultiHeadPreset", "MOX Multihead configuration (.MOX_MultiHeadPreset)",
           "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr NetAdapterPresetFileType =
    Record(".MOX_LANAdapterInputPreset",
           "MOX-NET Adapter input preset (.MOX_LANAdapterInputPreset)", "ICON_CURVE", 0, kPreset,
           false, true);
TFileTypeDescr CommandInputPresetFileType =
    Record(".MOX_CommandInputPreset", "MOX command input preset (.MOX_CommandInputPreset)",
           "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr WarpFileType = Record(".MOX_Warp", "MOX Warp configuration (.MOX_Warp)",
                                     "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr SoftedgeWarpFileType =
    Record(".MOX_Softedge_warp", "MOX Softedge warp configuration (.MOX_Softedge_warp)",
           "ICON_CURVE", 0, kPreset, false, true);
TFileTypeDescr SoftedgeMaskFileType =
    Record(".MOX_Softedge_mask", "MOX Softedge mask configuration (.MOX_Softedge_mask)",
           "ICON_CURVE", 0, kPreset, false, true);
// A record of its own beside the ".wav" entry of AudioRecords: this one has level 0 and
// ICON_SOUND, that one level 1 and ICON_AUDIO. AllFileTypes ends up with both, this one first.
TFileTypeDescr WaveFileType =
    Record(".wav", "Sound file (.WAV)", "ICON_SOUND", 0, kAudio, false, true);
TFileTypeDescr ShaderFileType = Record(".fx", "DX Effect file (.FX)", "ICON_VIDEO", 1,
                                       ftfRealFileType | ftfShader, false, true);
TFileTypeDescr ModelFileType = Record(".x", "Microsoft X file (.X)", "ICON_VIDEO", 1,
                                      ftfRealFileType | ftf3DModel, false, true);

// These tables start empty and are filled by BuildFileTypeTables; until then the tests that search
// them return false.
TFileTypeDescrs ImageFileTypes;
TFileTypeDescrs VideoFileTypes;
TFileTypeDescrs WindowsMediaFileTypes;
TFileTypeDescrs AudioFileTypes;
TFileTypeDescrs MP3FileTypes;
TFileTypeDescrs StreamingMediaFileTypes;
TFileTypeDescrs ShaderFileTypes;
TFileTypeDescrs ModelFileTypes;
TFileTypeDescrs WaveFileTypes;
TFileTypeDescrs CurveFileTypes;
TFileTypeDescrs CurrentProjectFileType;
TFileTypeDescrs AllFileTypes;

TFileTypeDescrs ORVELProjectBackupFileTypes;
TFileTypeDescrs LumaGRIDProfessionalProjectBackupFileTypes;
TFileTypeDescrs LumaGRIDStandardProjectBackupFileTypes;
TFileTypeDescrs LumaGRIDBasicProjectBackupFileTypes;
TFileTypeDescrs LumaGRIDLightProjectBackupFileTypes;
TFileTypeDescrs CuewardenProjectBackupFileTypes;
TFileTypeDescrs MacroBackupFileTypes;

// Derives the backup records of one file type by adding a suffix to its extension and icon name.
// From MacroFileType, slot 3 gets the extension ".MOX_Macro_Backup_3", the icon
// "MOX_MACRO_Backup_3" and the description "Backup 3 of MOX Macro".
void BuildBackupFileTypes(TFileTypeDescrs& table, const TFileTypeDescr& fileType) {
  // fileType must not be an element of table, since this would destroy it before it is copied.
  table.clear();
  // One header, one "_Backup_Actual" record and ten numbered ones make 12.
  table.reserve(12);
  auto add = [&](const std::string& suffix, const std::string& text, TFileTypeFlags added,
                 int32_t level) {
    TFileTypeDescr r = fileType;
    r.Extension += suffix;
    r.IconResourceName += suffix;
    r.Description = text + fileType.Description;
    // The flags of the base type stay, so the backup of a project carries ftfProject and ftfBackup
    // together, which IsProjectBackupFile relies on.
    r.Flags = static_cast<TFileTypeFlags>(fileType.Flags | added);
    r.Level = level;
    r.Associate = false;
    r.Listed = false;
    table.push_back(std::move(r));
  };
  // Unlike the records made by Header, this one has an extension, the same as the record after it,
  // so a lookup may stop at either. Both carry the backup flags, so the answer is the same.
  add("_Backup_Actual", "Backups of ", ftfGroupHeader | ftfBackup | ftfSaveAsCurrentType, 0);
  add("_Backup_Actual", "Backup copy of ", ftfBackup | ftfSaveAsCurrentType, 1);
  for (int i = 0; i <= 9; ++i)
    add("_Backup_" + std::to_string(i), "Backup " + std::to_string(i) + " of ",
        ftfBackup | ftfSaveAsCurrentType, 1);
}

// Copies types[0] to types[high] to the end of table. high is the last index and not a count: 11
// takes all of a backup table of 12, 0 takes one record and -1 none. types must not view table
// itself, because push_back may move its storage and leave the span dangling.
void AppendFileTypes(TFileTypeDescrs& table, std::span<TFileTypeDescr> types, int high,
                     bool markConvertOnSave) {
  // The negative case is clamped before the cast, as a negative int would turn into a huge size_t.
  // A high past the end is cut to the size of types.
  const size_t count = std::min(types.size(), static_cast<size_t>(std::max(high + 1, 0)));
  for (size_t i = 0; i < count; ++i) {
    // Changes the source record as well as the copy made from it, which is why the span is not
    // const.
    if (markConvertOnSave) types[i].Flags |= ftfSaveAsCurrentType;
    table.push_back(types[i]);
  }
}

void BuildImageFileTypes() {
  ImageFileTypes.clear();
  ImageFileTypes.push_back(Header("Image-files"));
  // Qt reports one format name per extension it reads, in lower case.
  std::vector<std::string> formats;
  // The list depends on the image plugins Qt finds, so the table can differ between installations.
  for (const QByteArray& format : QImageReader::supportedImageFormats()) {
    const std::string name = UpperCase(format.toStdString());
    if (!name.empty()) formats.push_back(name);
  }
  // std::unique removes only neighbours that are equal, so the names have to be sorted first.
  // Upper-casing came earlier still, so "jpg" and "JPG" would count as one.
  std::sort(formats.begin(), formats.end());
  formats.erase(std::unique(formats.begin(), formats.end()), formats.end());
  // "PNG" becomes the extension ".PNG" with the description "PNG image", an empty icon name and
  // ftfPicture as its only flag.
  for (const std::string& format : formats)
    ImageFileTypes.push_back(Record("." + format, format + " image", {}, 1, ftfPicture, false, true));
}

void BuildVideoFileTypes() {
  VideoFileTypes.clear();
  VideoFileTypes.push_back(Header("Video-files", "ICON_VIDEO"));
  for (TFileTypeDescr& r : VideoRecords()) VideoFileTypes.push_back(std::move(r));

  WindowsMediaFileTypes.clear();
  // Taken from AudioRecords because AudioFileTypes is filled only after this function has run.
  const TFileTypeDescrs audio = AudioRecords();
  // The order of this list is the order of the table. Seven of the extensions are video records
  // and ".wma" is found among the audio records; one found in neither would be left out.
  for (const char* ext : {".asf", ".asx", ".wax", ".wm", ".wmv", ".wma", ".wmx", ".wvx"}) {
    // The records are passed by reference, so the iterator returned still points into the caller's
    // table.
    auto find = [&](const TFileTypeDescrs& records) {
      return std::find_if(records.begin(), records.end(),
                          [&](const TFileTypeDescr& r) { return r.Extension == ext; });
    };
    auto v = find(VideoFileTypes);
    if (v != VideoFileTypes.end()) {
      WindowsMediaFileTypes.push_back(*v);
    } else if (auto a = find(audio); a != audio.end()) {
      WindowsMediaFileTypes.push_back(*a);
    }
  }
}

void BuildAudioFileTypes() {
  AudioFileTypes.clear();
  AudioFileTypes.push_back(Header("Audio-files", "ICON_AUDIO"));
  for (TFileTypeDescr& r : AudioRecords()) AudioFileTypes.push_back(std::move(r));

  MP3FileTypes.clear();
  // Reads the table filled just above, so this loop has to follow it. It picks two records, ".mp3"
  // and ".mpeg3", and the header drops out because its extension is empty.
  for (const TFileTypeDescr& r : AudioFileTypes)
    if (r.Extension == ".mp3" || r.Extension == ".mpeg3") MP3FileTypes.push_back(r);
}

// Needs the video and audio tables.
void BuildStreamingMediaFileTypes() {
  StreamingMediaFileTypes.clear();
  StreamingMediaFileTypes.push_back(Header("StreamingMEDIA-files"));
  // The headers of both tables are copied along with their records: 1 own header, 44 video entries
  // and 17 audio entries give 62.
  AppendFileTypes(StreamingMediaFileTypes, VideoFileTypes,
                  static_cast<int>(VideoFileTypes.size()) - 1, false);
  AppendFileTypes(StreamingMediaFileTypes, AudioFileTypes,
                  static_cast<int>(AudioFileTypes.size()) - 1, false);
}

// Assigning a new list replaces the old content, so no clear is needed here.
void BuildShaderFileTypes() { ShaderFileTypes = {Header("Shader-files"), ShaderFileType}; }

void Build3DModelFileTypes() { ModelFileTypes = {Header("3DModel-files"), ModelFileType}; }

void BuildFileTypeTables() {
  // A thread that calls while another is building waits until the build is done. The order inside
  // counts: streaming media copies the video and audio tables, and AllFileTypes copies from all
  // the steps before it.
  std::call_once(tablesBuilt, [] {
    BuildImageFileTypes();
    BuildVideoFileTypes();
    BuildAudioFileTypes();
    BuildStreamingMediaFileTypes();
    BuildShaderFileTypes();
    Build3DModelFileTypes();
    WaveFileTypes = {WaveFileType};
    CurveFileTypes = {CurveFileType};
    CurrentProjectFileType = {ORVELProjectFileType};

    BuildBackupFileTypes(ORVELProjectBackupFileTypes, ORVELProjectFileType);
    BuildBackupFileTypes(LumaGRIDProfessionalProjectBackupFileTypes,
                         LumaGRIDProfessionalProjectFileType);
    BuildBackupFileTypes(LumaGRIDStandardProjectBackupFileTypes, LumaGRIDStandardProjectFileType);
    BuildBackupFileTypes(LumaGRIDBasicProjectBackupFileTypes, LumaGRIDBasicProjectFileType);
    BuildBackupFileTypes(LumaGRIDLightProjectBackupFileTypes, LumaGRIDLightProjectFileType);
    BuildBackupFileTypes(CuewardenProjectBackupFileTypes, CuewardenProjectFileType);
    BuildBackupFileTypes(MacroBackupFileTypes, MacroFileType);

    // The last index is size - 1, so an empty table gives -1 and adds nothing.
    auto appendAll = [](TFileTypeDescrs& table, bool markConvertOnSave) {
      AppendFileTypes(AllFileTypes, table, static_cast<int>(table.size()) - 1, markConvertOnSave);
    };
    auto appendOne = [](TFileTypeDescr& record) {
      // Treats the single record as a span of length one, whose last index is 0.
      AppendFileTypes(AllFileTypes, std::span<TFileTypeDescr>(&record, 1), 0, false);
    };
    AllFileTypes.clear();
    appendAll(CurrentProjectFileType, false);
    appendOne(LumaGRIDProfessionalProjectFileType);
    appendOne(LumaGRIDStandardProjectFileType);
    appendOne(LumaGRIDBasicProjectFileType);
    appendOne(LumaGRIDLightProjectFileType);
    appendOne(CuewardenProjectFileType);
    // BuildBackupFileTypes has already set ftfSaveAsCurrentType on these records, so marking them
    // again changes nothing.
    appendAll(ORVELProjectBackupFileTypes, true);
    appendAll(LumaGRIDProfessionalProjectBackupFileTypes, true);
    appendAll(LumaGRIDStandardProjectBackupFileTypes, true);
    appendAll(LumaGRIDBasicProjectBackupFileTypes, true);
    appendAll(LumaGRIDLightProjectBackupFileTypes, true);
    appendAll(CuewardenProjectBackupFileTypes, true);
    appendOne(MPProjectFileType);
    appendOne(MacroFileType);
    appendAll(MacroBackupFileTypes, true);
    appendAll(CurveFileTypes, false);
    appendAll(WaveFileTypes, false);
    appendAll(ImageFileTypes, false);
    appendAll(VideoFileTypes, false);
    appendAll(AudioFileTypes, false);
    appendAll(ShaderFileTypes, false);
    appendAll(ModelFileTypes, false);
  });
}

bool IsKnownFileType(const std::string& name, bool includeBackups) {
  // No flags are asked for, so any record with the right extension counts; only the backup filter
  // still applies.
  return IsKindInAllFileTypes(name, 0, includeBackups);
}

bool IsProjectFile(const std::string& name, bool includeBackups) {
  // A name ending in ".MOX_Project_ORVEL_Backup_3" is a project file only when includeBackups is
  // true, because its record carries ftfBackup too.
  return IsKindInAllFileTypes(name, ftfProject, includeBackups);
}

bool IsProjectBackupFile(const std::string& name) {
  // includeBackups has to be true, or the filter would drop the very records that ftfBackup asks
  // for.
  return IsKindInAllFileTypes(name, ftfProject | ftfBackup, true);
}

bool IsConvertOnSaveProjectFile(const std::string& name) {
  // True for project backups, since the build gives ftfSaveAsCurrentType to backup records only;
  // with includeBackups false nothing would be left to match.
  return IsKindInAllFileTypes(name, ftfProject | ftfSaveAsCurrentType, true);
}

bool IsMacroFile(const std::string& name, bool includeBackups) {
  return IsKindInAllFileTypes(name, ftfMacro, includeBackups);
}

bool IsImageFile(const std::string& name) { return IsInTable(name, ImageFileTypes); }

bool IsVideoFileOrURL(const std::string& name) {
  if (name.empty()) return false;
  // An address counts as video whatever its extension, even with none at all. IsStreamingMediaFile
  // has no such step and goes by the extension alone.
  if (IsURLOrNetworkPath(name)) return true;
  return IsInTable(name, VideoFileTypes);
}

bool IsStreamingMediaFile(const std::string& name) {
  return IsInTable(name, StreamingMediaFileTypes);
}
bool IsShaderFile(const std::string& name) { return IsInTable(name, ShaderFileTypes); }
bool Is3DModelFile(const std::string& name) { return IsInTable(name, ModelFileTypes); }
bool IsMP3File(const std::string& name) { return IsInTable(name, MP3FileTypes); }
bool IsWindowsMediaFile(const std::string& name) { return IsInTable(name, WindowsMediaFileTypes); }
bool IsWaveFile(const std::string& name) { return IsInTable(name, WaveFileTypes); }
bool IsCurveFile(const std::string& name) { return IsInTable(name, CurveFileTypes); }

bool IsUndoFile(const std::string& name) {
  std::string longName, ext;
  // Undo files are looked for among local names only, so a URL or network path is turned down even
  // when its extension fits.
  if (!PrepareName(name, longName, ext) || IsURLOrNetworkPath(longName)) return false;
  if (ext == ".ucurrent") return true;
  // Snapshot slots are numbered ".U%.2d": at least two digits. Anything else starting
  // with ".u" (".umx" audio, say) is not an undo file.
  if (ext.size() < 4 || ext[1] != 'u') return false;
  // Starts after ".u". ".u05" has four characters and two digits and passes, ".u123" passes too,
  // and ".u5" was already turned down for its length.
  return std::all_of(ext.begin() + 2, ext.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares with the given record and needs no table, so it works before the build and for types
// that are in no table. A header record matches nothing because its extension is empty.
bool HasFileTypeExtension(const std::string& name, const TFileTypeDescr& fileType) {
  std::string longName, ext;
  return PrepareName(name, longName, ext) && !fileType.Extension.empty() &&
         SameTextLocked(fileType.Extension, ext);
}

bool IsWarpFile(const std::string& name) {
  std::string longName, ext;
  if (!PrepareName(name, longName, ext)) return false;
  // Searches the whole long path and not just its end, so "stage.MOX_Warp.bak" matches as well.
  // The second search is needed because ".MOX_Softedge_warp" does not contain ".MOX_Warp".
  return ContainsText(longName, WarpFileType.Extension) ||
         ContainsText(longName, SoftedgeWarpFileType.Extension);
}

bool IsSoftedgeMaskFile(const std::string& name) {
  std::string longName, ext;
  if (!PrepareName(name, longName, ext)) return false;
  // Like IsWarpFile, finds the text anywhere in the path, but PrepareName still demands that the
  // name has an extension.
  return ContainsText(longName, SoftedgeMaskFileType.Extension);
}

bool IsValidImageFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, IsImageFile);
}
bool IsValid3DModelFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, Is3DModelFile);
}
bool IsValidShaderFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, IsShaderFile);
}
bool IsValidStreamingMediaFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, IsStreamingMediaFile);
}
bool IsValidCurveFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, IsCurveFile);
}
bool IsValidWaveFileName(const std::string& name, bool mustExist) {
  return IsValidName(name, mustExist, IsWaveFile);
}

void SetProgramIconGroupNames(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(iconNamesLock);
  // Clearing and refilling under one lock means a lookup sees the old list or the new one, never a
  // half-filled map.
  iconPositions.clear();
  // A repeated name keeps its first position but still uses up a number: "A", "a", "B" gives "a" 0
  // and "b" 2.
  for (size_t i = 0; i < names.size(); ++i)
    iconPositions.emplace(LowerCase(names[i]), static_cast<int>(i));  // first one wins
}

int GetIconResourceIndex(const std::string& iconName) {
  std::lock_guard<std::mutex> lock(iconNamesLock);
  auto it = iconPositions.find(LowerCase(iconName));
  // An unknown name gives 0, the same as the first icon, so the caller cannot tell the two apart.
  // Before SetProgramIconGroupNames has run, every name gives 0.
  return it == iconPositions.end() ? 0 : it->second;
}
