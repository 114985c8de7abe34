/*
 * Hands out shared image files to commands and frees those left without a user. GetImageFile
 * brings the names into long form, looks for an entry with equal properties, and only then
 * resolves missing files and has a picture made. StartScanForUnusedImages sets scanIndex_ to the
 * last entry, and repeated calls of ScanForUnusedImages walk it down to -1, which means no scan.
 * Both take lock_ first; GetImageFile takes the list lock inside it, and that order has to stay.
 */
#include "presentation/GlobalImageDatei_Manager.h"

#include <filesystem>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/SearchPath_Manager.h"

std::unique_ptr<TGlobalImageDateiManager> GlobalImageDateiManager;

namespace {

constexpr uint32_t kScanStepMs = 5;
const char* const kImageFilesLogSource = "MOX lumaGRID manager";

// A picture that prepares nothing: the registry still shares requests without a renderer.
class TPlainPicture : public ILumaGRIDPicture {
 public:
  explicit TPlainPicture(const TLumaGRIDBitmapProperties& p) : fileName_(p.FileName) {}
  bool Refresh() override { return false; }
  void MarkForReload() override {}
  bool IsSourceUnchanged() override { return true; }
  void SetFileNames(const std::string& fileName, const std::string&) override { fileName_ = fileName; }
  std::string GetFileName() const override { return fileName_; }
  bool IsPrepared() const override { return false; }

 private:
  std::string fileName_;
};

bool FileExists(const std::string& name) {
  // The error_code form does not throw: a name that cannot be queried counts as missing.
  std::error_code error;
  return std::filesystem::exists(name, error);
}

// An existing file passes; a missing one goes through the search paths and the user,
// only when asked to.
bool ResolveMissing(std::string& name, bool askIfMissing) {
  if (FileExists(name)) return true;
  if (!askIfMissing || !FileNotFoundDLG) return false;
  return FileNotFoundDLG->Execute(name, false, true, true);
}

}  // namespace

TImageDatei::TImageDatei(TGlobalImageDateiManager& owner, const TLumaGRIDBitmapProperties& properties,
                         std::shared_ptr<ILumaGRIDPicture> bitmap)
    : TDataFile(&owner), properties_(properties), bitmap_(std::move(bitmap)) {
  TDataFile::SetFileName(properties.FileName);
}

// The picture's name comes first because SetFileNames can respell it; properties_ keeps the
// request's names, which GetImageFile compares.
std::string TImageDatei::GetFileName() const { return bitmap_ ? bitmap_->GetFileName() : properties_.FileName; }

TGlobalImageDateiManager::TGlobalImageDateiManager() : Tick(GetMasterTickMS) {}

// Frees the files while lock_ and the other members still exist; the base destructor runs after
// they are gone.
TGlobalImageDateiManager::~TGlobalImageDateiManager() { FreeAllFiles(); }

bool TGlobalImageDateiManager::AcceptsFile(const std::string& fileName) { return IsImageFile(fileName); }

TImageDatei* TGlobalImageDateiManager::GetImageFile(TLumaGRIDBitmapProperties& request, bool askIfMissing,
                                                    TCustomCommand* user) {
  std::lock_guard guard(lock_);
  if (request.FileName.empty()) return nullptr;
  request.FileName = ConvertToLongPathFileName(request.FileName);
  if (!request.AlphaFileName.empty()) request.AlphaFileName = ConvertToLongPathFileName(request.AlphaFileName);
  {
    std::lock_guard listGuard(ListLock());
    for (int32_t i = 0; i < Count(); ++i) {
      auto* file = dynamic_cast<TImageDatei*>(GetFile(i));
      if (file && SameBitmapProperties(file->Properties(), request)) {
        if (user) file->AddUser(user);
        return file;
      }
    }
  }
  // The list lock is released by now, so the missing-file dialog and the picture factory run
  // without it; lock_ stays held.
  if (!ResolveMissing(request.FileName, askIfMissing)) return nullptr;
  if (!request.AlphaFileName.empty() && !ResolveMissing(request.AlphaFileName, askIfMissing)) return nullptr;
  std::shared_ptr<ILumaGRIDPicture> bitmap =
      pictureFactory_ ? pictureFactory_(request) : std::make_shared<TPlainPicture>(request);
  std::lock_guard listGuard(ListLock());
  auto* file = new TImageDatei(*this, request, std::move(bitmap));
  if (user) file->AddUser(user);
  return file;
}

void TGlobalImageDateiManager::StartScanForUnusedImages() {
  if (ShuttingDown) return;
  std::lock_guard guard(lock_);
  // An empty list gives -1, so no scan begins; a call during a scan starts over from the end.
  scanIndex_ = Count() - 1;
}

void TGlobalImageDateiManager::ScanForUnusedImages() {
  if (ShuttingDown || scanIndex_ < 0) return;
  std::lock_guard guard(lock_);
  // The list can shrink between steps: with index 9 saved and 4 files left, the walk goes on at 3.
  scanIndex_ = std::min(scanIndex_, Count() - 1);
  WriteLogLine("Scanning for unused images (" + std::to_string(scanIndex_) + ")...", true, kImageFilesLogSource);
  const uint32_t begin = Tick();
  while (scanIndex_ >= 0 && !TickReached(Tick(), begin + kScanStepMs)) {
    if (TDataFile* file = GetFile(scanIndex_)) {
      try {
        file->ReleaseUser(nullptr);  // frees the file when no command uses it
      } catch (const std::exception& error) {
        WriteLogLine(std::string("Releasing an image failed: ") + error.what(), true, kImageFilesLogSource);
      }
    }
    // Outside the try, so a file whose release throws is passed over instead of being tried again.
    // Going downwards, a removed entry does not shift those still to come.
    --scanIndex_;
  }
  if (scanIndex_ < 0) WriteLogLine("Scanning for unused images finished", true, kImageFilesLogSource);
}

void InitUnit_GlobalImageDatei_Manager() {
  StartupManager_InitUnit("GlobalImageDatei_Manager");
  // In later instances the pointer stays null, so users of the registry have to check it.
  if (IsFirstApplicationInstance()) GlobalImageDateiManager = std::make_unique<TGlobalImageDateiManager>();
}

void FinalizeUnit_GlobalImageDatei_Manager() {
  GlobalImageDateiManager.reset();
  StartupManager_FinalizeUnit("GlobalImageDatei_Manager");
}
