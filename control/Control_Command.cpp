/*
 * Moves a cue point's values between memory, a section of keys and a binary record, and builds its
 * texts and repaint range. Both readers let the base class read first and then bring numbers
 * outside their range back to a default, while the setters store what they are given, so code that
 * indexes a name table checks again. The binary record has no keys: its reader must take the
 * fields in exactly the order and width in which the writer puts them. The track class and the
 * popup hook are shared by all control commands, whereas the other state belongs to the single
 * command.
 */
#include "control/Control_Command.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "control/Control_Manager.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "foundation/Globale_Routines.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CommandRecords.h"

namespace {

// constinit makes this ready before any dynamic initialisation runs, so other static objects may
// ask for the class during start-up.
constinit TReplaceableTrackClass<TControlSpurControlClass> gTrackClass;
std::atomic<TControlCommand::TPopupHook> gPopupHook{nullptr};

// Stored values outside their range read as the first value, so that no name table is
// indexed past its end.
uint8_t ActionInRange(int64_t value) {
  // The test is made on the 64-bit value, before narrowing. Cast first, a stored 257 would turn
  // into 1 and pass for caPause; here it reads as caNoAction, as do 10 and -1.
  return value >= 0 && value < ControlActionCount ? uint8_t(value) : uint8_t(caNoAction);
}
// Falls back to the caller's value instead of cutting bits off: 3000000000 gives def, not a
// negative number.
int32_t Int32InRange(int64_t value, int32_t def) {
  return value < INT32_MIN || value > INT32_MAX ? def : int32_t(value);
}

// A string of the binary record; a length beyond the stream's end stops the whole record.
std::string ReadCueString(TKELFileStream& stream, const char* what) {
  RequireStreamBytes(stream, 4, what);
  const int32_t length = stream.ReadInteger();
  RequireStreamBytes(stream, std::max(0, length), what);
  // ReadString reads the length itself, so the position goes back over the 4 bytes that were only
  // peeked at. For a 5-character string the checks ask for 4 and then 5 bytes, and reading starts
  // again at the length.
  stream.SetPosition(stream.GetPosition() - 4);
  return stream.ReadString();
}

// Files up to 3.07 stored "Goto 0 and STOP" as action 2.
constexpr int64_t kLastVersionWithOldStop = 307;

}  // namespace

// ---------------------------------------------------------------------------------------
// Classes

TControlSpurControlClass::TControlSpurControlClass()
    : TTrackClassDescriptor("TControlSpurControl", &CustomSpurControlClass(), nullptr) {}

const TTrackClassDescriptor& ControlSpurControlClass() { return gTrackClass.Get(); }

void SetControlSpurControlClass(const TTrackClassDescriptor* trackClass) { gTrackClass.Install(trackClass); }

TControlCommand::TClass::TClass()
    : TCommandClassDescriptor("TControlCommand", &TCustomCommand::ClassDescriptor(), &CreateCommandOf<TControlCommand>) {}

// One object serves the whole program, created on first use. GetListClass returns its address, so
// command lists are looked up by this very pointer.
const TControlCommand::TClass& TControlCommand::ClassDescriptor() {
  static const TClass descriptor;
  return descriptor;
}

TControlCommand::TControlCommand(TCommandListmanager* store) : TCustomCommand(store) {}

// ---------------------------------------------------------------------------------------
// Values

void TControlCommand::SetDuration(int64_t /*duration*/) { TCustomCommand::SetDuration(0); }

// No range check is made here; only the two readers limit the action.
void TControlCommand::SetAction(uint8_t action) {
  if (action != action_) action_ = action;
}

void TControlCommand::SetID(const std::string& id) {
  if (id != id_) id_ = id;
}

// The fallback fsGlobal is not the default of a new command, which is fsAuto. A stored 4 therefore
// reads as fsGlobal, while a key that is absent keeps the value the command already has.
uint8_t EnabledModeInRange(int64_t value) { return value >= 0 && value <= fsOff ? uint8_t(value) : uint8_t(fsGlobal); }

uint8_t FreezeModeInRange(int64_t value) {
  return value >= 0 && value <= MaxControlFreezeScreenMode ? uint8_t(value) : uint8_t(0);
}

std::string FreezeScreenText(const TControlCommand& command) {
  // The setter accepts any byte, so the mode is limited once more before it indexes the name
  // table. fsOn with 250 ms gives "ON@250ms"; a fade time of -1 is printed as it stands.
  const uint8_t mode = EnabledModeInRange(command.GetFreezeScreenEnabledMode());
  if (mode == fsOff) return {};
  return std::string(FreezeScreenEnabledModeNames[mode]) + "@" +
         std::to_string(command.GetFreezeScreenFadeDurationMS()) + "ms";
}

// ---------------------------------------------------------------------------------------
// Section record

void TControlCommand::SaveToSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomCommand::SaveToSection(sectionFile, section);

  // A line break inside a value would end it and let the rest pass for keys.
  sectionFile.WriteInt64(section, "Action", action_);
  sectionFile.WriteString(section, "ID", EncodeLineBreaks(id_));
  sectionFile.WriteString(section, "GotoID", EncodeLineBreaks(gotoID_));
  sectionFile.WriteString(section, "OnJumpHereExecuteCommand", EncodeLineBreaks(onJumpHereExecuteCommand_));
  sectionFile.WriteBool(section, "OnContinue_SyncToVideoEnd", onContinue_SyncToVideoEnd_);
  sectionFile.WriteBool(section, "OnGotoFrom_SyncToVideoEnd", onGotoFrom_SyncToVideoEnd_);
  sectionFile.WriteInt64(section, "FreezeScreenEnabledMode", freezeScreenEnabledMode_);
  sectionFile.WriteInt64(section, "FreezeScreenTimeOutMS", freezeScreenTimeOutMS_);
  sectionFile.WriteInt64(section, "FreezeScreenFadeDurationMS", freezeScreenFadeDurationMS_);
  sectionFile.WriteInt64(section, "FreezeScreenMode", freezeScreenMode_);

  // Each line gets its own key, so the comment needs no encoding of its line breaks. "a" and "b"
  // on two lines give a count of 2, CommentLine0 = a and CommentLine1 = b.
  const std::vector<std::string> lines = SplitTextLines(GetComment());
  sectionFile.WriteInt64(section, "CommentLineCount", int64_t(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i)
    sectionFile.WriteString(section, "CommentLine" + std::to_string(i), lines[i]);
}

void TControlCommand::LoadFromSection(TSectionItemDatei& sectionFile, const std::string& section) {
  TCustomCommand::LoadFromSection(sectionFile, section);
  action_ = ActionInRange(sectionFile.ReadInt64(section, "Action", caNoAction));
  id_ = DecodeLineBreaks(sectionFile.ReadString(section, "ID", ""));
  gotoID_ = DecodeLineBreaks(sectionFile.ReadString(section, "GotoID", ""));
  onJumpHereExecuteCommand_ = DecodeLineBreaks(sectionFile.ReadString(section, "OnJumpHereExecuteCommand", ""));
  onContinue_SyncToVideoEnd_ = sectionFile.ReadBool(section, "OnContinue_SyncToVideoEnd", true);
  onGotoFrom_SyncToVideoEnd_ = sectionFile.ReadBool(section, "OnGotoFrom_SyncToVideoEnd", false);
  // The version is a fraction that may be stored inexactly, so it is rounded: 3.08 held as
  // 3.0799999 gives 308 and counts as new, where cutting off would give 307. Only files up to 307
  // have their action 2 turned into 4. It must run after the action has been read.
  if (std::llround(double(sectionFile.Version) * 100) <= kLastVersionWithOldStop && action_ == caStop)
    action_ = caGotoZeroAndStop;

  // The freeze settings use the command's present values as defaults, so absent keys leave them
  // alone. The IDs and sync flags above go to fixed defaults instead.
  freezeScreenEnabledMode_ =
      EnabledModeInRange(sectionFile.ReadInt64(section, "FreezeScreenEnabledMode", freezeScreenEnabledMode_));
  freezeScreenTimeOutMS_ = Int32InRange(
      sectionFile.ReadInt64(section, "FreezeScreenTimeOutMS", freezeScreenTimeOutMS_), freezeScreenTimeOutMS_);
  freezeScreenFadeDurationMS_ =
      Int32InRange(sectionFile.ReadInt64(section, "FreezeScreenFadeDurationMS", freezeScreenFadeDurationMS_),
                   freezeScreenFadeDurationMS_);
  freezeScreenMode_ = FreezeModeInRange(sectionFile.ReadInt64(section, "FreezeScreenMode", freezeScreenMode_));

  std::string comment;
  const int64_t count = sectionFile.ReadInt64(section, "CommentLineCount", 0);
  for (int64_t i = 0; i < count; ++i) {
    // Breaks go between lines only, so a count of 2 yields one break and a count of 0 an empty
    // comment. A missing line key still keeps its place as an empty line.
    if (i > 0) comment += "\r\n";
    comment += sectionFile.ReadString(section, "CommentLine" + std::to_string(i), "");
  }
  SetComment(comment);
}

// ---------------------------------------------------------------------------------------
// Binary record

void TControlCommand::WriteBinary(TKELFileStream& stream) {
  // The order here is the format: action, three strings, two bytes, four integers. A change needs
  // the same change in ReadBinary, and records already written would no longer fit.
  TCustomCommand::WriteBinary(stream);
  stream.WriteInteger(action_);
  stream.WriteString(id_);
  stream.WriteString(gotoID_);
  stream.WriteString(onJumpHereExecuteCommand_);
  stream.WriteByte(onContinue_SyncToVideoEnd_ ? 1 : 0);
  stream.WriteByte(onGotoFrom_SyncToVideoEnd_ ? 1 : 0);
  stream.WriteInteger(freezeScreenEnabledMode_);
  stream.WriteInteger(freezeScreenTimeOutMS_);
  stream.WriteInteger(freezeScreenFadeDurationMS_);
  stream.WriteInteger(freezeScreenMode_);
}

void TControlCommand::ReadBinary(TKELFileStream& stream) {
  TCustomCommand::ReadBinary(stream);
  // A record of another build may carry a duration; a cue point has none.
  if (Duration() != 0 || RequestedDuration() != 0) SetTimesAsRead(RequestedStart(), StartTime(), 0, 0);
  RequireStreamBytes(stream, 4, "action");
  const uint8_t action = ActionInRange(stream.ReadInteger());
  // The action and the strings wait in locals until the last length check has passed. A record
  // that ends too early thus leaves these fields as they were, though the base part has been read
  // by then.
  std::string id = ReadCueString(stream, "ID");
  std::string gotoID = ReadCueString(stream, "GotoID");
  std::string onJumpHere = ReadCueString(stream, "OnJumpHereExecuteCommand");
  // Two flag bytes and four 4-byte integers, 18 bytes, are checked in one go; a field added to the
  // tail must be added to this sum.
  RequireStreamBytes(stream, 2 + 4 * 4, "freeze-screen settings");
  onContinue_SyncToVideoEnd_ = stream.ReadByte() != 0;
  onGotoFrom_SyncToVideoEnd_ = stream.ReadByte() != 0;
  freezeScreenEnabledMode_ = EnabledModeInRange(stream.ReadInteger());
  freezeScreenTimeOutMS_ = stream.ReadInteger();
  freezeScreenFadeDurationMS_ = stream.ReadInteger();
  freezeScreenMode_ = FreezeModeInRange(stream.ReadInteger());
  action_ = action;
  id_ = std::move(id);
  gotoID_ = std::move(gotoID);
  onJumpHereExecuteCommand_ = std::move(onJumpHere);
}

// ---------------------------------------------------------------------------------------
// Repaint

void TControlCommand::InvalidateArea() {
  TCommandListmanager* store = Store();
  if (IsDeleted() || !store || !store->UpdatesEnabled()) return;
  // Held until the end of the method, as the neighbours' start times are read from the same store.
  TCommandStoreAccess access(store, false);
  if (!access) return;
  const TCustomCommand* previous = GetNeighbour(-1);
  const TCustomCommand* next = GetNeighbour(1);
  // With cues at 100, 200 and 300, the one at 200 reports 100 to 300. The first cue starts the
  // range at its own time, and the last one extends it to MaxShowTime.
  store->NotifyCommandArea(GetListClass(), Address(), previous ? previous->GetStartTime() : GetStartTime(),
                           next ? next->GetStartTime() : MaxShowTime);
}

// ---------------------------------------------------------------------------------------
// Hint and popup

std::string TControlCommand::GetHintText(int32_t dragMode, int32_t parts) {
  std::string text = TCustomCommand::GetHintText(dragMode, parts);
  // An empty base hint stays empty, even when the position part is asked for.
  if (text.empty() || !(parts & 2)) return text;
  text += "\r\nAction: " + std::string(ControlActionName(action_));
  if (!id_.empty()) text += "\r\nID: " + id_;
  return text;
}

void TControlCommand::SetPopupHook(TPopupHook hook) { gPopupHook.store(hook); }

void TControlCommand::PopupAtCursor() {
  // The hook is loaded once into a local, so it cannot become null between the test and the call.
  // Without a hook nothing happens.
  if (const TPopupHook hook = gPopupHook.load()) hook(*this);
}
