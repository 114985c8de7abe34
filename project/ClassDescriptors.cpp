/*
 * Links each class descriptor to its base's descriptor, so ancestry questions are answered by
 * walking a chain of pointers, and creation goes through a stored factory function. Two
 * process-wide tables, one for command classes and one for track classes, hold the registered
 * descriptors as unowned pointers behind one mutex. Registration fills them; the look-ups then
 * scan linearly and compare type numbers or names. A descriptor must therefore outlive its
 * registration and every descriptor derived from it.
 */
#include "project/ClassDescriptors.h"

#include <mutex>

#include "foundation/Globale_Routines.h"
#include "project/CustomCommand.h"

TCommandClassDescriptor::TCommandClassDescriptor(std::string className, const TCommandClassDescriptor* base,
                                                 TFactory factory)
    : className_(std::move(className)), base_(base), factory_(factory) {}

bool TCommandClassDescriptor::InheritsFrom(const TCommandClassDescriptor* ancestor) const {
  // The walk starts at the class itself and ends after the root, whose base is null. With C
  // derived from B derived from A, C matches C, B and A, while a null ancestor matches nothing.
  for (const TCommandClassDescriptor* d = this; d; d = d->base_)
    if (d == ancestor) return true;
  return false;
}

bool TCommandClassDescriptor::InheritsFromName(std::string_view ancestorName) const {
  for (const TCommandClassDescriptor* d = this; d; d = d->base_)
    if (SameTextLocked(d->className_, ancestorName)) return true;
  return false;
}

TCustomCommand* TCommandClassDescriptor::Create(TCommandListmanager* store) const {
  return factory_ ? factory_(store) : nullptr;
}

const TTrackClassDescriptor* TCommandClassDescriptor::GetSpurControlClass() const {
  return &CustomSpurControlClass();
}

const TCommandClassDescriptor* TCommandClassDescriptor::GetListClass() const { return &CustomCommandClass(); }

const TCommandClassDescriptor* TCommandClassDescriptor::GetProgressIconClass() const {
  return &CustomCommandClass();
}

std::unique_ptr<TCommandScalerData> TCommandClassDescriptor::CreateScalerData() const {
  return std::make_unique<TCommandScalerData>();
}

TTrackClassDescriptor::TTrackClassDescriptor(std::string className, const TTrackClassDescriptor* base,
                                             TFactory factory)
    : className_(std::move(className)), base_(base), factory_(factory) {}

bool TTrackClassDescriptor::InheritsFrom(const TTrackClassDescriptor* ancestor) const {
  for (const TTrackClassDescriptor* d = this; d; d = d->base_)
    if (d == ancestor) return true;
  return false;
}

TBaseCustomSpurControl* TTrackClassDescriptor::Create(TBaseCustomMehrSpurControl* owner) const {
  return factory_ ? factory_(owner) : nullptr;
}

const TTrackClassDescriptor& CustomSpurControlClass() {
  // Built on the first call, so descriptors constructed during static initialization can name it
  // as base whatever the file order. It has neither base nor factory: it ends a chain, and its
  // Create gives nullptr.
  static const TTrackClassDescriptor descriptor("TCustomSpurControl", nullptr, nullptr);
  return descriptor;
}

namespace {

// Written at start-up and in tests; the lock keeps a look-up from meeting a registration.
std::mutex gTableLock;
std::vector<const TCommandClassDescriptor*> gCommandClasses;
std::vector<const TTrackClassDescriptor*> gTrackClasses;

}  // namespace

void RegisterCommandClasses(const std::vector<const TCommandClassDescriptor*>& table) {
  std::lock_guard<std::mutex> lock(gTableLock);
  gCommandClasses.clear();
  // Null entries are dropped here because the look-ups dereference each entry unchecked.
  for (const TCommandClassDescriptor* d : table)
    if (d) gCommandClasses.push_back(d);
}

void UnregisterCommandClasses() {
  std::lock_guard<std::mutex> lock(gTableLock);
  gCommandClasses.clear();
}

std::vector<const TCommandClassDescriptor*> CommandClassTable() {
  std::lock_guard<std::mutex> lock(gTableLock);
  // Returns a copy, so the caller can iterate without the lock; later registrations do not show in
  // it.
  return gCommandClasses;
}

const TCommandClassDescriptor* FindCommandClassByTypeID(int32_t typeID, const TCommandClassDescriptor* def) {
  // -1 is also what a descriptor answers by default, so without this exit a registered class that
  // sets no type number would match.
  if (typeID == -1) return def;
  std::lock_guard<std::mutex> lock(gTableLock);
  // GetCommandTypeID runs under the lock, which is not recursive: an override must not call back
  // into the registry.
  for (const TCommandClassDescriptor* d : gCommandClasses)
    if (d->GetCommandTypeID() == typeID) return d;
  return def;
}

const TCommandClassDescriptor* FindCommandClassByName(std::string_view className) {
  std::lock_guard<std::mutex> lock(gTableLock);
  for (const TCommandClassDescriptor* d : gCommandClasses)
    if (SameTextLocked(d->ClassName(), className)) return d;
  return nullptr;
}

void RegisterTrackClass(const TTrackClassDescriptor* trackClass) {
  if (!trackClass) return;
  std::lock_guard<std::mutex> lock(gTableLock);
  // A reference to the slot, so the assignment below changes the table itself and keeps the
  // position.
  for (const TTrackClassDescriptor*& d : gTrackClasses) {
    if (SameTextLocked(d->ClassName(), trackClass->ClassName())) {
      d = trackClass;
      return;
    }
  }
  gTrackClasses.push_back(trackClass);
}

void UnregisterTrackClasses() {
  std::lock_guard<std::mutex> lock(gTableLock);
  gTrackClasses.clear();
}

std::vector<const TTrackClassDescriptor*> TrackClassTable() {
  std::lock_guard<std::mutex> lock(gTableLock);
  return gTrackClasses;
}

const TTrackClassDescriptor* FindTrackClassByName(std::string_view className) {
  std::lock_guard<std::mutex> lock(gTableLock);
  for (const TTrackClassDescriptor* d : gTrackClasses)
    if (SameTextLocked(d->ClassName(), className)) return d;
  return nullptr;
}
