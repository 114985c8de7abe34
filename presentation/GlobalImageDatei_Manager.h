#pragma once
// The shared pictures of the load-object and modifier commands: one image file per
// distinct preparation request (file names without case, every other setting exactly),
// each owning one prepared picture. A command registers as a user of the files it holds;
// a file no command uses is freed by an idle scan in steps of at most 5 ms.
//
// The prepared picture is shared, not owned: a renderer image that still draws it keeps
// it alive after the scan freed its image file.
//
// Threads: GetImageFile and the scan run on the user-interface thread under Lock; the
// list itself is thread-safe (TDataFileList).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/DataFile.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"

// What the commands ask of a prepared picture. The renderer's picture class implements
// it; until a factory is set, pictures are plain records that prepare nothing.
class ILumaGRIDPicture {
 public:
  virtual ~ILumaGRIDPicture() = default;
  // Prepares the picture again when its sources changed; True when it did.
  virtual bool Refresh() = 0;
  virtual void MarkForReload() = 0;
  virtual bool IsSourceUnchanged() = 0;
  // The names as the command spells them.
  virtual void SetFileNames(const std::string& fileName, const std::string& alphaFileName) = 0;
  virtual std::string GetFileName() const = 0;
  virtual bool IsPrepared() const = 0;
};
using TLumaGRIDPictureFactory =
    std::function<std::shared_ptr<ILumaGRIDPicture>(const TLumaGRIDBitmapProperties& properties)>;

class TGlobalImageDateiManager;

class TImageDatei : public TDataFile {
 public:
  TImageDatei(TGlobalImageDateiManager& owner, const TLumaGRIDBitmapProperties& properties,
              std::shared_ptr<ILumaGRIDPicture> bitmap);
  std::string GetFileName() const override;
  const TLumaGRIDBitmapProperties& Properties() const { return properties_; }
  const std::shared_ptr<ILumaGRIDPicture>& Bitmap() const { return bitmap_; }

 private:
  TLumaGRIDBitmapProperties properties_;
  std::shared_ptr<ILumaGRIDPicture> bitmap_;
};

class TGlobalImageDateiManager : public TDataFileList {
 public:
  TGlobalImageDateiManager();
  ~TGlobalImageDateiManager() override;

  bool AcceptsFile(const std::string& fileName) override;

  // The image file prepared with equal properties, a new one, or nullptr (an empty name,
  // a missing file that could not be resolved). The request's names become their
  // long-path form. A user given is added under the lock, so the scan cannot free the
  // file between the answer and the registration.
  TImageDatei* GetImageFile(TLumaGRIDBitmapProperties& request, bool askIfMissing, TCustomCommand* user = nullptr);

  void StartScanForUnusedImages();
  // One step of at most 5 ms of the master tick.
  void ScanForUnusedImages();
  bool Scanning() const { return scanIndex_ >= 0; }

  void SetPictureFactory(TLumaGRIDPictureFactory factory) { pictureFactory_ = std::move(factory); }
  // The master tick the scan measures its steps with; tests inject their own.
  std::function<uint32_t()> Tick;
  // Set while the program ends: no scan starts or runs.
  bool ShuttingDown = false;

 private:
  std::recursive_mutex lock_;
  int32_t scanIndex_ = -1;
  TLumaGRIDPictureFactory pictureFactory_;
};

// The registry, when this process created it (the first instance).
extern std::unique_ptr<TGlobalImageDateiManager> GlobalImageDateiManager;
void InitUnit_GlobalImageDatei_Manager();
void FinalizeUnit_GlobalImageDatei_Manager();
