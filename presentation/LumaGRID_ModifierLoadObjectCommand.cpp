/*
 * Holds a command's modifier image together with the target, source and per-axis addressing that
 * go with it, and moves them through section files, binary records and copies. Loading and
 * assigning pass the image name to SetModifierImage, which registers the command as a user of a
 * shared image file, and finish with UpdateModifierImage, which refreshes the picture if its
 * source changed. A global hook is told of such a refresh, and also before the image is given up
 * in Delete. A source is an index in memory and in binary records, but a separate code in section
 * files, so the two must not be mixed.
 */
#include <algorithm>
#include <atomic>
#include <filesystem>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "presentation/GlobalImageDatei_Manager.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"
#include "project/GlobalMedia_Manager.h"
#include "project/SearchPath_Manager.h"

// Indexed by the target number, which is also the number saved in files. Reordering the names
// would make the hints disagree with stored projects.
const std::string_view LumaGRIDModifierTargetNames[LumaGRIDModifierTargetCount] = {
    "Position X",      "Position Y",       "Position Z",      "Position XY",     "Position XZ",     "Position YZ",
    "Position XYZ",    "Image texture X",  "Image texture Y", "Image texture XY", "Mask 1 texture X",
    "Mask 1 texture Y", "Mask 1 texture XY", "Mask 2 texture X", "Mask 2 texture Y", "Mask 2 texture XY"};
// Indexed by the addressing value: 0 is CLAMP, 1 is WRAP, 2 is MIRROR.
const std::string_view LumaGRIDModifierAddressingNames[3] = {"CLAMP", "WRAP", "MIRROR"};
// Indexed by the in-memory source, not by the section file code; entry 3 is the first XYZ-Image
// form although its file code is 18.
const std::string_view LumaGRIDBasicFormNames[LumaGRIDModifierSourceCount] = {
    "Modification: Vertex-positions",     "Modification: Triangle-center",
    "Modification: Quader-center",        "Transformation: XYZ-Image",
    "Transformation: XYZ-Image (YZX)",    "Transformation: XYZ-Image (ZXY)",
    "Transformation: XZ-Ball",            "Transformation: XZ-Ball (ZX)",
    "Transformation: XYZ-Ball",           "Transformation: XYZ-Ball (YZX)",
    "Transformation: XYZ-Ball (ZXY)",     "Transformation: XYZ-Halfball",
    "Transformation: XYZ-Halfball (YZX)", "Transformation: XYZ-Halfball (ZXY)",
    "Transformation: XZ-Pipe",            "Transformation: XZ-Pipe (ZX)",
    "Transformation: XYZ-Quader",         "Transformation: XYZ-Quader (YZX)",
    "Transformation: XYZ-Quader (ZXY)",   "Transformation: XZ-QuadPipe",
    "Transformation: XZ-QuadPipe (ZX)",   "Manipulation: XYZ-Vertex-Explosion",
    "Manipulation: XYZ-Triangle-Explosion", "Manipulation: XYZ-Quader-Explosion"};

namespace {

// Position is the source index, value is the code in section files. Index 3 is written as 18, and
// code 3 reads back as index 6. Each code occurs once, so the search in ModifierSourceFromFileCode
// is the exact inverse; a duplicate would make the later source unreachable.
constexpr int32_t kSourceCodes[LumaGRIDModifierSourceCount] = {0, 1,  2,  18, 19, 20, 3,  4,  7,  8,  9,  10,
                                                               11, 12, 5, 6,  13, 14, 15, 16, 17, 21, 22, 23};
// The default target when a file names none.
constexpr uint8_t kStoredDefaultTarget = 2;
constexpr int32_t kModifierFormatA8R8G8B8 = 21;
// Shared by all commands of this class. Callers load it once into a local, so the null test and
// the call use the same pointer even if the hook is replaced in between.
std::atomic<TLumaGRIDModifierLoadObjectCommand::TModifierImageChanged> gImageChanged{nullptr};

void LogModifier(const std::string& text) { WriteLogLine(text, true, "LumaGRID"); }


}  // namespace

// Returns -1 for an index outside the table.
int32_t ModifierSourceFileCode(int32_t source) {
  return source >= 0 && source < LumaGRIDModifierSourceCount ? kSourceCodes[source] : -1;
}

int32_t ModifierSourceFromFileCode(int32_t code) {
  for (int32_t i = 0; i < LumaGRIDModifierSourceCount; ++i)
    if (kSourceCodes[i] == code) return i;
  return -1;
}

const TLumaGRIDCommandClass& TLumaGRIDModifierLoadObjectCommand::ClassDescriptor() {
  static const TLumaGRIDCommandClass d("TLumaGRIDModifierLoadObjectCommand",
                                       &TLumaGRIDCustomLoadObjectCommand::ClassDescriptor(),
                                       &CreateCommandOf<TLumaGRIDModifierLoadObjectCommand>,
                                       {37, "Modifier: Load-modifier-image", 2, false, true});
  return d;
}

void TLumaGRIDModifierLoadObjectCommand::SetModifierImageChangedHook(TModifierImageChanged hook) {
  gImageChanged.store(hook);
}

TLumaGRIDModifierLoadObjectCommand::TLumaGRIDModifierLoadObjectCommand(TCommandListmanager* store)
    : TLumaGRIDCustomLoadObjectCommand(store) {
  InitValues();
}

// Leaves the image file's user list, which would otherwise keep a pointer to a destroyed command.
TLumaGRIDModifierLoadObjectCommand::~TLumaGRIDModifierLoadObjectCommand() { ReleaseImage(); }

// Clearing the pointer makes a second call do nothing, so Delete followed by the destructor
// removes the user only once.
void TLumaGRIDModifierLoadObjectCommand::ReleaseImage() {
  if (!imageFile_) return;
  imageFile_->RemoveUser(this);
  imageFile_ = nullptr;
}

// The hook runs before the release, while the command still has its image, and only if an image is
// held and the global media manager exists.
void TLumaGRIDModifierLoadObjectCommand::Delete() {
  if (imageFile_ && GlobalMediaManager.load())
    if (auto hook = gImageChanged.load()) hook(Address(), *this);
  ReleaseImage();
  TLumaGRIDCustomLoadObjectCommand::Delete();
}

void TLumaGRIDModifierLoadObjectCommand::SetModifierImage(const std::string& fileName) {
  // An unchanged name is skipped only if its file is already held or the name is empty. The same
  // name without a file goes on, so an earlier failed request is tried again.
  if (SameTextLocked(fileName, modifierImage_) && (imageFile_ || fileName.empty())) return;
  ReleaseImage();
  TLumaGRIDBitmapProperties request;
  request.FileName = fileName;
  request.MaxWidth = request.MaxHeight = 65535;
  request.TextureFormat = kModifierFormatA8R8G8B8;
  if (GlobalImageDateiManager) imageFile_ = GlobalImageDateiManager->GetImageFile(request, true, this);
  // With an image file, its own name replaces the requested one and is what later gets saved and
  // compared. Without one, the requested name is kept so that the setting is not lost.
  modifierImage_ = imageFile_ ? imageFile_->GetFileName() : fileName;
  if (Store()) Store()->RequestFileWatchRebuild();
}

// The check is made on the 64-bit value, before it is narrowed to a byte. An invalid target such
// as -1 becomes 2, "Position Z".
void TLumaGRIDModifierLoadObjectCommand::SetModifierTarget(int64_t value) {
  if (value < 0 || value >= LumaGRIDModifierTargetCount) {
    LogModifier("Modifier target " + std::to_string(value) + " is out of range; the default is used");
    value = kStoredDefaultTarget;
  }
  target_ = uint8_t(value);
}

// Takes the index, not the section file code. Unlike an invalid target, an invalid source leaves
// the current one in place.
void TLumaGRIDModifierLoadObjectCommand::SetModifierSource(int64_t value) {
  if (value < 0 || value >= LumaGRIDModifierSourceCount) {
    LogModifier("Modifier source " + std::to_string(value) + " is out of range; the source stays");
    return;
  }
  source_ = uint8_t(value);
}

// An axis outside 0 to 2 reads as 1, which is WRAP.
uint8_t TLumaGRIDModifierLoadObjectCommand::GetAddressing(int32_t axis) const {
  return axis >= 0 && axis < 3 ? addressing_[size_t(axis)] : 1;
}

// Keeps the low seven bits, so 130 is stored as 2. Values from 3 to 127 are accepted too and show
// as plain numbers in the hint.
void TLumaGRIDModifierLoadObjectCommand::SetAddressing(int32_t axis, int64_t value) {
  if (axis >= 0 && axis < 3) addressing_[size_t(axis)] = uint8_t(value & 0x7F);
}

// Forced, it marks the picture for reload and skips the source check; otherwise it goes on only if
// the source changed. A TLumaGRIDPreparedPicture that was not refreshed yet reports a change, so
// the unforced call also performs its first preparation.
void TLumaGRIDModifierLoadObjectCommand::UpdateModifierImage(bool force) {
  if (IsDeleted() || !imageFile_) return;
  const auto& bitmap = imageFile_->Bitmap();
  if (!bitmap) return;
  bool needed = false;
  if (force) {
    bitmap->MarkForReload();
    needed = true;
  } else {
    needed = !bitmap->IsSourceUnchanged();
  }
  if (!needed) return;
  bitmap->Refresh();
  // The name is taken over before the hook runs, so the hook sees the command with the refreshed
  // picture and its current name. The repaint is left out while the store has updates switched
  // off.
  modifierImage_ = bitmap->GetFileName();
  if (auto hook = gImageChanged.load()) hook(Address(), *this);
  if (Store() && Store()->UpdatesEnabled()) InvalidateArea();
}

void TLumaGRIDModifierLoadObjectCommand::SaveToSection(TSectionItemDatei& f, const std::string& s) {
  TCustomSubTrackFadeValuesCommand::SaveToSection(f, s);
  f.WriteString(s, "ModifierImage", modifierImage_);
  f.WriteInt64(s, "ModifierTarget", target_);
  // Written as the file code, so it must be read through ModifierSourceFromFileCode; the target
  // above is written as its plain index.
  f.WriteInt64(s, "FModifierSource", ModifierSourceFileCode(source_));
  for (int32_t axis = 0; axis < 3; ++axis)
    f.WriteInt64(s, "ModifierImageAddressing" + std::to_string(axis), addressing_[size_t(axis)] & 0x7F);
}

void TLumaGRIDModifierLoadObjectCommand::LoadFromSection(TSectionItemDatei& f, const std::string& s) {
  TLumaGRIDCustomLoadObjectCommand::LoadFromSection(f, s);
  SetModifierImage(f.ReadString(s, "ModifierImage", ""));
  SetModifierTarget(f.ReadInt64(s, "ModifierTarget", kStoredDefaultTarget));
  // The current source, turned into its code, serves as default, so a missing key leaves the
  // source as it is. A missing target, in contrast, becomes 2.
  const int64_t code = f.ReadInt64(s, "FModifierSource", ModifierSourceFileCode(source_));
  // A code no source has reads as a missing key.
  const int32_t source = code < INT32_MIN || code > INT32_MAX ? -1 : ModifierSourceFromFileCode(int32_t(code));
  if (source < 0)
    LogModifier("Modifier source code " + std::to_string(code) + " is unknown; the source stays");
  else
    source_ = uint8_t(source);
  for (int32_t axis = 0; axis < 3; ++axis)
    SetAddressing(axis, f.ReadInt64(s, "ModifierImageAddressing" + std::to_string(axis), addressing_[size_t(axis)]));
  UpdateModifierImage(false);
}

// These values carry no keys, so their order and number must match ReadBinary. The source goes out
// as its index here, not as the section file code.
void TLumaGRIDModifierLoadObjectCommand::WriteBinary(TKELFileStream& stream) {
  TCustomSubTrackFadeValuesCommand::WriteBinary(stream);
  stream.WriteString(modifierImage_);
  stream.WriteInteger(target_);
  stream.WriteInteger(source_);
  for (uint8_t a : addressing_) stream.WriteInteger(a);
}

void TLumaGRIDModifierLoadObjectCommand::ReadBinary(TKELFileStream& stream) {
  TLumaGRIDCustomLoadObjectCommand::ReadBinary(stream);
  // Every value is read in stream order before one is applied; a value that a setter later rejects
  // has still been consumed, which keeps the reading position right.
  std::string image = ReadRecordString(stream, "ModifierImage");
  const int32_t target = ReadRecordInt(stream, "ModifierTarget");
  const int32_t source = ReadRecordInt(stream, "ModifierSource");
  int32_t axes[3];
  for (int32_t& a : axes) a = ReadRecordInt(stream, "ModifierImageAddressing");
  SetModifierImage(image);
  SetModifierTarget(target);
  SetModifierSource(source);
  for (int32_t axis = 0; axis < 3; ++axis) SetAddressing(axis, axes[axis]);
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  // On an accepted client the received name may not fit the local disk, so it is looked up through
  // the search paths. A hit replaces the image set above; without one the received name stays.
  if (engine && engine->IsAcceptedClient() && !modifierImage_.empty() && SearchPathManager) {
    std::string found;
    if (SearchPathManager->FindFileAs(modifierImage_, false, false, false, false, found) && !found.empty())
      SetModifierImage(found);
  }
  UpdateModifierImage(false);
}

// A source of another class, or the command itself, gets only the base class's part. The image is
// set by name, not by copying the pointer, so this command registers as a user of its own and can
// release it independently.
void TLumaGRIDModifierLoadObjectCommand::AssignFrom(TCustomCommand* source, bool withDuration) {
  TLumaGRIDCustomLoadObjectCommand::AssignFrom(source, withDuration);
  auto* other = dynamic_cast<TLumaGRIDModifierLoadObjectCommand*>(source);
  if (!other || other == this) return;
  SetModifierImage(other->modifierImage_);
  SetModifierTarget(other->target_);
  source_ = other->source_;
  for (int32_t axis = 0; axis < 3; ++axis) SetAddressing(axis, other->addressing_[size_t(axis)]);
  UpdateModifierImage(false);
}

bool TLumaGRIDModifierLoadObjectCommand::AddUsedFiles(std::vector<std::string>& fileNames) {
  TLumaGRIDCustomLoadObjectCommand::AddUsedFiles(fileNames);
  if (modifierImage_.empty()) return false;
  fileNames.push_back(modifierImage_);
  return true;
}

bool TLumaGRIDModifierLoadObjectCommand::UsesFile(const std::string& fileName) {
  return SameTextLocked(fileName, modifierImage_);
}

void TLumaGRIDModifierLoadObjectCommand::ReloadMedia() {
  TLumaGRIDCustomLoadObjectCommand::ReloadMedia();
  UpdateModifierImage(false);
}

// Drag mode 0 has no hint, and the modifier lines appear only if bit 2 of parts is set. A prepared
// picture shows its bare file name; otherwise the stored name is shown in full, followed by two
// blanks.
std::string TLumaGRIDModifierLoadObjectCommand::GetHintText(int32_t dragMode, int32_t parts) {
  if (dragMode == 0) return "";
  std::string text = TLumaGRIDCustomLoadObjectCommand::GetHintText(dragMode, parts);
  if (!(parts & 2)) return text;
  const bool prepared = imageFile_ && imageFile_->Bitmap() && imageFile_->Bitmap()->IsPrepared();
  text += "\r\nImage: " +
          (prepared ? std::filesystem::path(imageFile_->Bitmap()->GetFileName()).filename().string()
                    : modifierImage_ + "  ");
  // A value past its name table shows as the number.
  auto name = [](const std::string_view* table, int32_t count, int32_t index) {
    return index >= 0 && index < count ? std::string(table[index]) : std::to_string(index);
  };
  text += "\r\n - Target: " + name(LumaGRIDModifierTargetNames, LumaGRIDModifierTargetCount, target_);
  text += "\r\n - Source: " + name(LumaGRIDBasicFormNames, LumaGRIDModifierSourceCount, source_);
  text += "\r\n - Addressing-X: " + name(LumaGRIDModifierAddressingNames, 3, addressing_[0]);
  text += "\r\n - Addressing-Y: " + name(LumaGRIDModifierAddressingNames, 3, addressing_[1]);
  return text;
}
