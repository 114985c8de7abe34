/*
 * Carries a project's settings between three places: the snapshot object, the live engine with its
 * managers, and the project file. FetchFromEngine copies the live values into the snapshot and
 * ApplyToEngine pushes them back. Saving and loading let each manager handle its own sections,
 * while the engine block is written from and read into the snapshot alone. So an engine block
 * changed in the engine reaches the file only after a fetch, and a loaded one reaches the engine
 * only after an apply. A manager that is null or lacks the settings interface is skipped.
 */
#include "project/ProjektSettings.h"

#include <algorithm>
#include <climits>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_Definitionen.h"

namespace {

constexpr const char* kSection = TProjektSettingsClass::SectionName;

// The engine's manager interface and the settings interface are unrelated bases, so this casts
// across the object that implements both. The result is null for a null manager or one without
// settings; callers must test it.
template <class T>
IProjectSettingsManager* Records(T* manager) {
  return dynamic_cast<IProjectSettingsManager*>(manager);
}

IControlProjectSettings* ControlOf(TGlobalMediaManager& e) {
  return dynamic_cast<IControlProjectSettings*>(e.ControlManager());
}

ILumaGRIDProjectSettings* LumaOf(TGlobalMediaManager& e) {
  return dynamic_cast<ILumaGRIDProjectSettings*>(e.LumaGRIDManager());
}

// A grid or fine step of 0 from a file would reach the divisions of the snapping code.
double AtLeastOne(double v) { return v < 1.0 ? 1.0 : v; }

}  // namespace

// These fields alone decide whether a device counts as changed; a further field that matters to
// the project has to be added here as well.
bool SameDeviceCustomSettings(const TDevice_CustomSettings& a, const TDevice_CustomSettings& b) {
  return a.Name == b.Name && a.Enabled == b.Enabled;
}

// Compares the small fields first, then up to 5 x 300 = 1500 devices, leaving at the first
// difference.
bool SameLumaGRIDSettings(const TLumaGRIDManagerSettings& a, const TLumaGRIDManagerSettings& b) {
  if (a.Flags != b.Flags || !SameDeviceCustomSettings(a.GlobalDevice, b.GlobalDevice) ||
      a.GlobalDeviceSettings != b.GlobalDeviceSettings || a.ReservedResources != b.ReservedResources)
    return false;
  for (int k = 0; k < LumaGRIDDeviceKindCount; ++k) {
    if (a.Kinds[k].Values != b.Kinds[k].Values) return false;
    for (int d = 0; d < LumaGRIDDevicesPerKind; ++d)
      if (!SameDeviceCustomSettings(a.Kinds[k].Devices[d], b.Kinds[k].Devices[d])) return false;
  }
  return true;
}

// The rates and lengths are compared exactly, without a tolerance. The casts select the comparison
// of the inherited automatic-command part, which is therefore included.
bool SameEngineProjectBlock(const TEngineProjectBlock& a, const TEngineProjectBlock& b) {
  return a.Syncmode == b.Syncmode && a.Playbackrate_Min == b.Playbackrate_Min &&
         a.Playbackrate_Max == b.Playbackrate_Max && a.Grid_Length == b.Grid_Length &&
         a.Grid_Offset == b.Grid_Offset && a.XFine_Length == b.XFine_Length &&
         a.YFine_Multiplikator == b.YFine_Multiplikator &&
         static_cast<const TAutomaticCommandValues&>(a) == static_cast<const TAutomaticCommandValues&>(b);
}

TProjektSettingsClass::TProjektSettingsClass(IProjektSettingsOwner* owner) : TCustomProjektSettingsClass(owner) {
  // Without an engine the block keeps its own initial values.
  if (GlobalMediaManager.load()) {
    EngineBlock.Grid_Length = TGlobalMediaManager::StrToTimeFloat("00:00:01.000");
    EngineBlock.XFine_Length = TGlobalMediaManager::StrToTimeFloat("00:00:00.100");
    EngineBlock.Playbackrate_Min = 0.0;
    EngineBlock.Playbackrate_Max = 2.0;
  }
}

std::unique_ptr<TCustomProjektSettingsClass> TProjektSettingsClass::Create(IProjektSettingsOwner* owner) const {
  return std::make_unique<TProjektSettingsClass>(owner);
}

// Owner and Length are not copied: the target stays with its own control and project length.
void TProjektSettingsClass::Assign(const TProjektSettingsClass& source) {
  EngineBlock = source.EngineBlock;
  WaveMixerSettings = source.WaveMixerSettings;
  ControlEnabled = source.ControlEnabled;
  ZLNKManagerSettings = source.ZLNKManagerSettings;
  DMXManagerSettings = source.DMXManagerSettings;
  AssignLumaGRIDSettings(source.LumaGRIDSettings);
}

// Copies field by field, so a field added to the settings struct must be added here and in
// SameLumaGRIDSettings.
void TProjektSettingsClass::AssignLumaGRIDSettings(const TLumaGRIDManagerSettings& source) {
  LumaGRIDSettings.Flags = source.Flags;
  LumaGRIDSettings.GlobalDevice = source.GlobalDevice;
  LumaGRIDSettings.GlobalDeviceSettings = source.GlobalDeviceSettings;
  LumaGRIDSettings.ReservedResources = source.ReservedResources;
  LumaGRIDSettings.Kinds = source.Kinds;
}

// A null other counts as no difference. Length is not compared, so a changed length alone gives
// false.
bool TProjektSettingsClass::Differs(const TProjektSettingsClass* other) const {
  if (!other) return false;
  // Every device of every kind counts: a change of any of them is a change of the project.
  return !SameEngineProjectBlock(EngineBlock, other->EngineBlock) || WaveMixerSettings != other->WaveMixerSettings ||
         ZLNKManagerSettings != other->ZLNKManagerSettings || DMXManagerSettings != other->DMXManagerSettings ||
         ControlEnabled != other->ControlEnabled || !SameLumaGRIDSettings(LumaGRIDSettings, other->LumaGRIDSettings);
}

void TProjektSettingsClass::FetchFromEngine() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  // Holds the values from before the fetch, for the comparison at the end. It has no owner, so it
  // cannot touch the project.
  TProjektSettingsClass kept(nullptr);
  kept.Assign(*this);
  EngineBlock = engine->ProjectBlock;
  if (auto* r = Records(engine->WaveMixer())) WaveMixerSettings = r->GetSettings();
  if (auto* r = Records(engine->ZLnkManager())) ZLNKManagerSettings = r->GetSettings();
  if (auto* r = Records(engine->DMXManager())) DMXManagerSettings = r->GetSettings();
  if (auto* c = ControlOf(*engine)) ControlEnabled = c->GetEnabled();
  if (auto* l = LumaOf(*engine)) {
    TLumaGRIDManagerSettings current;
    l->GetSettings(current);
    AssignLumaGRIDSettings(current);
  }
  if (Owner) {
    Length = Owner->GetProjectLength();
    // The flag is only ever raised here: a project already modified stays so even when the fetch
    // brought nothing new.
    Owner->SetProjectModified(Owner->ProjectModified() || Differs(&kept));
  }
}

void TProjektSettingsClass::ApplyToEngine() {
  TGlobalMediaManager* engine = GlobalMediaManager.load();
  if (!engine) return;
  // From here on every path must reach EndAccess(true) below; the early returns all lie before
  // access is granted.
  if (!TGlobalMediaManager::BeginAccess(true)) return;
  if (!ShutdownBegun.load() && Owner) engine->SetActiveMehrSpurControl(Owner->SettingsControl());
  // Both outputs are switched off before their managers take new records. This method does not
  // switch them on again itself.
  if (IZLnkManager* z = engine->ZLnkManager()) z->SetPortsOpen(false);
  if (IDMXManager* d = engine->DMXManager()) d->SetOutputActive(false);
  engine->SetProjectBlock(EngineBlock);
  if (auto* r = Records(engine->WaveMixer())) r->ApplySettings(WaveMixerSettings);
  if (auto* r = Records(engine->ZLnkManager())) r->ApplySettings(ZLNKManagerSettings);
  if (auto* r = Records(engine->DMXManager())) r->ApplySettings(DMXManagerSettings);
  if (auto* c = ControlOf(*engine)) c->SetEnabled(ControlEnabled);
  if (auto* l = LumaOf(*engine)) {
    l->SetSettings(LumaGRIDSettings);
    // The layout depends on the settings just handed over, so it is recomputed after them, and not
    // during full screen.
    if (!l->FullScreen()) l->RecalculateOutputLayout();
  }
  // Length is what the last fetch or a caller stored, initially 0; LoadFromSection does not set
  // it.
  if (Owner) Owner->SetProjectLength(Length);
  TGlobalMediaManager::EndAccess(true);
}

void TProjektSettingsClass::SaveToSection(TSectionItemDatei& file) {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    if (auto* r = Records(engine->WaveMixer())) r->SaveToProject(file);
    if (auto* c = ControlOf(*engine)) c->SaveSettings(file);
    if (auto* r = Records(engine->ZLnkManager())) r->SaveToProject(file);
    if (auto* r = Records(engine->DMXManager())) r->SaveToProject(file);
    if (auto* l = LumaOf(*engine)) l->SaveToProjectFile(file);
  }
  // The managers above save their live state, but these values come from the snapshot.
  const TEngineProjectBlock& b = EngineBlock;
  file.WriteInt64(kSection, "Syncmode", b.Syncmode);
  file.WriteFloat(kSection, "Playbackrate_Min", b.Playbackrate_Min);
  file.WriteFloat(kSection, "Playbackrate_Max", b.Playbackrate_Max);
  file.WriteFloat(kSection, "Grid_Length", b.Grid_Length);
  file.WriteInt64(kSection, "Grid_Offset", b.Grid_Offset);
  file.WriteFloat(kSection, "XFine_Length", b.XFine_Length);
  file.WriteFloat(kSection, "YFine_Multiplikator", b.YFine_Multiplikator);
  // The automatic-command values are the machine's, not the project's.
  WriteAutomaticCommandValues(kSection, b);
}

void TProjektSettingsClass::LoadFromSection(TSectionItemDatei& file) {
  if (TGlobalMediaManager* engine = GlobalMediaManager.load()) {
    if (auto* r = Records(engine->WaveMixer())) {
      r->LoadFromProject(file);
      // Reading the settings back after the load makes the snapshot hold what the manager really
      // took, not the raw file content.
      WaveMixerSettings = r->GetSettings();
    }
    if (auto* c = ControlOf(*engine)) {
      c->LoadSettings(file);
      ControlEnabled = c->GetEnabled();
    }
    // A project of a lumaGRID type keeps the machine's bus settings.
    const int32_t type = Owner ? Owner->ProjectFileType() : 12;
    // Example: type 5 during a project load keeps the bus settings, while type 0, 11 or 12, or a
    // load with ProjectLoading unset, reads them from the file. Without an owner the type is taken
    // as 12, so they are read. The records are fetched in either case, so a later apply hands back
    // the kept settings.
    const bool keepBuses = engine->ProjectLoading.load() && type >= 1 && type <= 10;
    if (auto* r = Records(engine->ZLnkManager())) {
      if (!keepBuses) r->LoadFromProject(file);
      ZLNKManagerSettings = r->GetSettings();
    }
    if (auto* r = Records(engine->DMXManager())) {
      if (!keepBuses) r->LoadFromProject(file);
      DMXManagerSettings = r->GetSettings();
    }
    if (auto* l = LumaOf(*engine)) {
      l->LoadFromProjectFile(file);
      TLumaGRIDManagerSettings current;
      l->GetSettings(current);
      AssignLumaGRIDSettings(current);
    }
  }
  TEngineProjectBlock& b = EngineBlock;
  // Serves twice: as the fixed grid length for files older than 4.91, whatever they contain, and
  // as the default for newer files without the entry.
  constexpr double kOneSecond = static_cast<double>(TGlobalMediaManager::UnitsPerSecond);
  b.Syncmode = static_cast<uint8_t>(file.ReadInt64(kSection, "Syncmode", 0));
  b.Playbackrate_Min = file.ReadFloat(kSection, "Playbackrate_Min", 0.0);
  // The two limits are forced to enclose 0 to 1, so normal speed is always allowed: a stored 0.5
  // and 0.8 become 0.0 and 1.0, while -1.0 and 2.0 stay.
  if (b.Playbackrate_Min > 0.0) b.Playbackrate_Min = 0.0;
  b.Playbackrate_Max = file.ReadFloat(kSection, "Playbackrate_Max", 2.0);
  if (b.Playbackrate_Max < 1.0) b.Playbackrate_Max = 1.0;
  // The version is read as a float: compare with a margin below 4.91.
  b.Grid_Length = file.Version < 4.91L - 1e-6L ? kOneSecond : AtLeastOne(file.ReadFloat(kSection, "Grid_Length", kOneSecond));
  b.Grid_Offset = file.ReadInt64(kSection, "Grid_Offset", 0);
  // A missing entry keeps the value this object already has, which is why the constructor's
  // default matters; a stored 0 becomes 1.
  b.XFine_Length = AtLeastOne(file.ReadFloat(kSection, "XFine_Length", b.XFine_Length));
  b.YFine_Multiplikator = file.ReadFloat(kSection, "YFine_Multiplikator", b.YFine_Multiplikator);
  ReadAutomaticCommandValues(kSection, b);
}
