#pragma once
// Class-level answers of command and track classes. Many questions are asked of a class
// rather than of an instance (type number, address range, list class, track class, time
// resolution, ...): each class has one descriptor object that answers them and creates
// instances. A descriptor knows the descriptor of its base class, so "inherits from"
// questions work without instances. The 58 concrete command classes and the track
// classes live in their subsystems and register here at start-up; the store, the engine
// and the project find them only through this registry.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCustomCommand;
class TCommandListmanager;
class TCommandScalerData;
class TBaseCustomSpurControl;
class TBaseCustomMehrSpurControl;
class TTrackClassDescriptor;

class TCommandClassDescriptor {
 public:
  // The virtual constructor: a new command linked into store (nullptr: free-standing).
  using TFactory = TCustomCommand* (*)(TCommandListmanager* store);

  TCommandClassDescriptor(std::string className, const TCommandClassDescriptor* base, TFactory factory);
  virtual ~TCommandClassDescriptor() = default;
  TCommandClassDescriptor(const TCommandClassDescriptor&) = delete;
  TCommandClassDescriptor& operator=(const TCommandClassDescriptor&) = delete;

  const std::string& ClassName() const { return className_; }
  const TCommandClassDescriptor* Base() const { return base_; }
  // True for the class itself and for every class derived from ancestor.
  bool InheritsFrom(const TCommandClassDescriptor* ancestor) const;
  // The same by class name (case-insensitive), for base classes that no table lists.
  bool InheritsFromName(std::string_view ancestorName) const;
  bool CanCreate() const { return factory_ != nullptr; }
  // nullptr for a class that only serves as a base.
  TCustomCommand* Create(TCommandListmanager* store) const;

  // Class-level operations; the defaults are those of the command base class.
  virtual int32_t GetCommandTypeID() const { return -1; }  // the type number files store
  virtual const TTrackClassDescriptor* GetSpurControlClass() const;
  virtual std::string GetDeviceClassName() const { return "TCustom_Device"; }
  virtual int32_t GetSubTrackIndex() const { return -1; }
  virtual int32_t GetMinAddress() const { return 0; }
  virtual int32_t GetMaxAddress() const { return 0; }
  virtual bool HasNoDuration() const { return false; }  // point commands
  // Commands of one list class share one time-sorted list per address.
  virtual const TCommandClassDescriptor* GetListClass() const;
  virtual const TCommandClassDescriptor* GetProgressIconClass() const;
  virtual const TCommandClassDescriptor* GetMoveGroupClass() const { return GetListClass(); }
  virtual std::string GetCommandName() const { return "CustomCommand"; }
  virtual std::string GetTrackTypeName() const { return "Custom-track"; }
  virtual int32_t GetLastDrawPass() const { return 0; }
  virtual int32_t GetFirstBackgroundDrawPass() const { return 0; }
  virtual const TCommandClassDescriptor* GetMultiEditClass() const { return nullptr; }
  virtual bool LimitToNextCommandEnd() const { return false; }
  virtual int64_t GetTimeResolution() const { return 1; }  // 100 ns units
  // True when GetStartTime may report a start before the effective one (a fade that begins
  // before its command): the lists then search by asking each command.
  virtual bool ReportsEarlierStart() const { return false; }
  // The scaler's snapshot of one command (GetScalerDataClass).
  virtual std::unique_ptr<TCommandScalerData> CreateScalerData() const;
  virtual bool FollowsScaler() const { return true; }

 private:
  std::string className_;
  const TCommandClassDescriptor* base_;
  TFactory factory_;
};

class TTrackClassDescriptor {
 public:
  using TFactory = TBaseCustomSpurControl* (*)(TBaseCustomMehrSpurControl* owner);

  TTrackClassDescriptor(std::string className, const TTrackClassDescriptor* base, TFactory factory);
  virtual ~TTrackClassDescriptor() = default;
  TTrackClassDescriptor(const TTrackClassDescriptor&) = delete;
  TTrackClassDescriptor& operator=(const TTrackClassDescriptor&) = delete;

  const std::string& ClassName() const { return className_; }
  const TTrackClassDescriptor* Base() const { return base_; }
  bool InheritsFrom(const TTrackClassDescriptor* ancestor) const;
  bool CanCreate() const { return factory_ != nullptr; }
  TBaseCustomSpurControl* Create(TBaseCustomMehrSpurControl* owner) const;

  virtual int32_t GetMinTrackAddress() const { return 0; }
  virtual int32_t GetMaxTrackAddress() const { return 0; }

 private:
  std::string className_;
  const TTrackClassDescriptor* base_;
  TFactory factory_;
};

// A subsystem's track class: the plain descriptor until the forms side installs its
// own class (with the track factory), which then answers instead. The plain one is made
// on first use, so a file-scope holder needs no ordering against other descriptors.
template <class TPlain>
class TReplaceableTrackClass {
 public:
  constexpr TReplaceableTrackClass() = default;
  const TTrackClassDescriptor& Get() const {
    static const TPlain plain;
    const TTrackClassDescriptor* installed = installed_.load();
    return installed ? *installed : plain;
  }
  // nullptr goes back to the plain descriptor.
  void Install(const TTrackClassDescriptor* trackClass) { installed_.store(trackClass); }

 private:
  std::atomic<const TTrackClassDescriptor*> installed_{nullptr};
};

// The descriptor of the command base class (defined with TCustomCommand).
const TCommandClassDescriptor& CustomCommandClass();
// The descriptor of the track base class "TCustomSpurControl": the track of a command
// class that names none. The timeline's track base uses it as its own.
const TTrackClassDescriptor& CustomSpurControlClass();

// The command class table: the concrete classes in registration order. Registering
// replaces a previous table. Set up at start-up, before other threads read it.
void RegisterCommandClasses(const std::vector<const TCommandClassDescriptor*>& table);
void UnregisterCommandClasses();
std::vector<const TCommandClassDescriptor*> CommandClassTable();
// The first registered class of that type number; def for -1 or no match.
const TCommandClassDescriptor* FindCommandClassByTypeID(int32_t typeID, const TCommandClassDescriptor* def);
// A registered class by name (case-insensitive); nullptr when none.
const TCommandClassDescriptor* FindCommandClassByName(std::string_view className);

// The track classes a project may hold, in registration order; a class registered again
// under the same name replaces the earlier one in its place.
void RegisterTrackClass(const TTrackClassDescriptor* trackClass);
void UnregisterTrackClasses();
std::vector<const TTrackClassDescriptor*> TrackClassTable();
const TTrackClassDescriptor* FindTrackClassByName(std::string_view className);
