/*
 * Supplies track descriptors and small command objects with which a project file can be saved and
 * loaded. The descriptors are function-local statics, built on first call and kept until the
 * program ends, so their addresses serve as class identities and can be stored without ownership.
 * Building a command's descriptor also builds the track descriptor it points to, whatever the
 * order of registration. The two register functions hand the descriptors to the registries and
 * must run before a file naming these classes is loaded. Commands with a field of their own write
 * it after the base class's data and read it back in the same order.
 */
#pragma once
// Track and command classes for project files in tests and benchmarks, registered the way
// the subsystems register theirs: the seven track classes a project file names, and three
// command classes (the control command of old files, a media command that looks its file
// up like the real media commands, and a ZLNK-like command with a value of its own).
#include <string>
#include <utility>

#include "TestTrackClass.h"
#include "foundation/Datei_SectionItem.h"
#include "foundation/Datei_Stream.h"
#include "project/ClassDescriptors.h"
#include "project/CommandRecords.h"
#include "project/CustomCommand.h"
#include "project/SearchPath_Manager.h"

namespace projecttest {

// Returns the same object at each call; code that compares descriptors by address relies on that,
// so a copy would not count as this class.
inline const TTestTrackClass& WaveTrack() {
  static const TTestTrackClass c("TWaveSpurControl", 63);
  return c;
}
inline const TTestTrackClass& ZLNKTrack() {
  static const TTestTrackClass c("TZLNKSpurControl", 63);
  return c;
}
inline const TTestTrackClass& DMXTrack() {
  static const TTestTrackClass c("TDMXSpurControl", 15);
  return c;
}
inline const TTestTrackClass& ControlTrack() {
  static const TTestTrackClass c("TControlSpurControl", 0);
  return c;
}
inline const TTestTrackClass& LumaGlobalTrack() {
  static const TTestTrackClass c("TLumaGRIDGlobalSpurControl", 0);
  return c;
}
inline const TTestTrackClass& LumaObjectTrack() {
  static const TTestTrackClass c("TLumaGRIDObjectSpurControl", 299);
  return c;
}

// In the order the timeline knows them.
inline void RegisterTestTrackClasses() {
  // Earlier registrations are dropped first, so a second call starts from an empty registry
  // instead of adding to the old one.
  UnregisterTrackClasses();
  // The casts give the braced list a single element type; a loop over a braced list of mixed
  // pointer types would not compile.
  for (const TTrackClassDescriptor* c :
       {static_cast<const TTrackClassDescriptor*>(&CustomSpurControlClass()),
        static_cast<const TTrackClassDescriptor*>(&WaveTrack()), static_cast<const TTrackClassDescriptor*>(&ZLNKTrack()),
        static_cast<const TTrackClassDescriptor*>(&DMXTrack()), static_cast<const TTrackClassDescriptor*>(&ControlTrack()),
        static_cast<const TTrackClassDescriptor*>(&LumaGlobalTrack()),
        static_cast<const TTrackClassDescriptor*>(&LumaObjectTrack())})
    RegisterTrackClass(c);
}

// The answers a TCommandClass gives, filled by position in the braces below, so a reordered field
// changes the meaning of each initializer. Track is borrowed and must outlive the descriptor;
// TrackTypeName must not be null, since a std::string is made from it.
struct TClassValues {
  int32_t TypeID;
  int32_t MaxAddress;
  int64_t Resolution;
  bool Point;
  const TTrackClassDescriptor* Track;
  const char* TrackTypeName;
};

// One descriptor type serves all the test commands: the virtual getters read from values_ instead
// of being overridden per class. TCustomCommand's descriptor is passed to the base as the parent.
class TCommandClass : public TCommandClassDescriptor {
 public:
  TCommandClass(std::string name, TFactory factory, TClassValues values)
      : TCommandClassDescriptor(std::move(name), &TCustomCommand::ClassDescriptor(), factory), values_(values) {}
  int32_t GetCommandTypeID() const override { return values_.TypeID; }
  int32_t GetMaxAddress() const override { return values_.MaxAddress; }
  // Counted in units of 100 ns: the lamp command's 500000 is 50 ms, and a value of 1 is the finest
  // step.
  int64_t GetTimeResolution() const override { return values_.Resolution; }
  bool HasNoDuration() const override { return values_.Point; }
  const TTrackClassDescriptor* GetSpurControlClass() const override { return values_.Track; }
  std::string GetTrackTypeName() const override { return values_.TrackTypeName; }
  // Drops the leading T, so "TTestLampCommand" becomes "TestLampCommand". The class name must not
  // be empty, or substr throws.
  std::string GetCommandName() const override { return ClassName().substr(1); }
  // Returning itself gives each class a list of its own instead of one shared with a related
  // class.
  const TCommandClassDescriptor* GetListClass() const override { return this; }

 private:
  TClassValues values_;
};

// The control track's command; old files keep it as "TSpeakerSupportCommand" lists.
class TControlCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  static const TCommandClass& ClassDescriptor() {
    // Type 9, highest address 0, resolution 1 and no duration, on the control track.
    static const TCommandClass d("TControlCommand", &CreateCommandOf<TControlCommand>,
                                 {9, 0, 1, true, &ControlTrack(), "Control"});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
};

// Names a media file; a missing one is looked up as the media commands do.
class TMediaCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  static const TCommandClass& ClassDescriptor() {
    static const TCommandClass d("TTestMediaCommand", &CreateCommandOf<TMediaCommand>,
                                 {951, 63, 1, false, &WaveTrack(), "Wave"});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  void SaveToSection(TSectionItemDatei& file, const std::string& section) override {
    TCustomCommand::SaveToSection(file, section);
    file.WriteString(section, "FileName", FileName);
  }
  void LoadFromSection(TSectionItemDatei& file, const std::string& section) override {
    TCustomCommand::LoadFromSection(file, section);
    // A section without the key gives an empty name, which skips the lookup below; so does a
    // program state without a search path manager.
    FileName = file.ReadString(section, "FileName", "");
    if (!FileName.empty() && SearchPathManager) SearchPathManager->FindFile(FileName, true, true, false, false);
  }
  void WriteBinary(TKELFileStream& stream) override {
    TCustomCommand::WriteBinary(stream);
    stream.WriteString(FileName);
  }
  void ReadBinary(TKELFileStream& stream) override {
    TCustomCommand::ReadBinary(stream);
    // The check comes before the read, so that a stream cut off here is noticed at this field. The
    // name is taken as stored: unlike the section load, this path makes no file lookup.
    RequireStreamBytes(stream, 4, "file name");
    FileName = stream.ReadString();
  }
  std::string FileName;
};

// A bus command in 50 ms steps with a value of its own.
class TLampCommand : public TCustomCommand {
 public:
  using TCustomCommand::TCustomCommand;
  static const TCommandClass& ClassDescriptor() {
    static const TCommandClass d("TTestLampCommand", &CreateCommandOf<TLampCommand>,
                                 {952, 63, 500000, false, &ZLNKTrack(), "Z-LNK"});
    return d;
  }
  const TCommandClassDescriptor& Descriptor() const override { return ClassDescriptor(); }
  void SaveToSection(TSectionItemDatei& file, const std::string& section) override {
    TCustomCommand::SaveToSection(file, section);
    file.WriteInt64(section, "Value", Value);
  }
  void LoadFromSection(TSectionItemDatei& file, const std::string& section) override {
    TCustomCommand::LoadFromSection(file, section);
    // Sections hold 64-bit integers, so the value is narrowed on the way in; what SaveToSection
    // wrote came from an int32_t and fits. A missing key gives 0.
    Value = int32_t(file.ReadInt64(section, "Value", 0));
  }
  void WriteBinary(TKELFileStream& stream) override {
    TCustomCommand::WriteBinary(stream);
    stream.WriteInteger(Value);
  }
  void ReadBinary(TKELFileStream& stream) override {
    TCustomCommand::ReadBinary(stream);
    // Four bytes are the size of the one integer that WriteBinary adds after the base class's
    // data.
    RequireStreamBytes(stream, 4, "value");
    Value = stream.ReadInteger();
  }
  int32_t Value = 0;
};

// Touches the command descriptors only. The track classes they point to are built by this, but
// finding those by name still needs RegisterTestTrackClasses.
inline void RegisterTestCommandClasses() {
  RegisterCommandClasses({&TControlCommand::ClassDescriptor(), &TMediaCommand::ClassDescriptor(),
                          &TLampCommand::ClassDescriptor()});
}

}  // namespace projecttest
