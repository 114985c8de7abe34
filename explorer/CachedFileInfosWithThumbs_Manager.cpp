#include "explorer/CachedFileInfosWithThumbs_Manager.h"

#include <QByteArray>
#include <QImageReader>

#include <exception>
#include <memory>

#include "foundation/Globale_Definitionen.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"

TCachedFileInfosWithThumbsManager* GlobalThumbnailCache = nullptr;

std::string TKEL_FileInfosWithThumbsExtensionsList::Normalize(const std::string& extension) {
  std::string e = LowerCase(extension);
  if (e.empty() || e.front() != '.') e.insert(e.begin(), '.');
  return e;
}

void TKEL_FileInfosWithThumbsExtensionsList::Add(const std::string& extension) {
  items_.emplace(Normalize(extension), kNoExtensionColor);
}

int TKEL_FileInfosWithThumbsExtensionsList::IndexOf(const std::string& extension) const {
  const auto it = items_.find(Normalize(extension));
  return it == items_.end() ? -1 : int(std::distance(items_.begin(), it));
}

uint32_t TKEL_FileInfosWithThumbsExtensionsList::GetColor(const std::string& extension) const {
  const auto it = items_.find(Normalize(extension));
  return it == items_.end() ? kNoExtensionColor : it->second;
}

void TKEL_FileInfosWithThumbsExtensionsList::SetColor(const std::string& extension, uint32_t color) {
  const auto it = items_.find(Normalize(extension));
  if (it != items_.end()) it->second = color;
}

namespace {

struct TExtensionColors {
  uint32_t Color;
  const char* Extensions;
};
constexpr TExtensionColors kExtensionColors[] = {
    {0xBADDDD, ".jpg,.jpeg,.jif,.jfif,.jpe"},
    {0xEFD3D3, ".bmp,.rle,.dib"},
    {0x7DC7B0, ".emf,.wmf"},
    {0xCCDBCC, ".gif"},
    {0xDAB6DA, ".png"},
    {0xDBB5B0, ".tif,.tiff,.fax,.eps"},
    {0xD6D6DB, ".pcx,.dcx,.pcc,.scr"},
    {0xEFEFD6, ".tga,.vst,.vda,.win,.icb,.afi"},
    {0xD3EFEF, ".psd,.pdd"},
    {0x93C0DD, ".psp"},
    {0xC2BBE3, ".sgi,.rgba,.rgb,.bw"},
    {0xD3EFEF, ".rla,.rpf"},
    {0x95D4DD, ".ppm,.pgm,.pbm"},
    {0xAFEFEE, ".cel,.pic,.cut,.pcd"},
};

struct TCacheLock {
  explicit TCacheLock(TCachedFileAccessManager& m) : manager(m) { manager.Lock(); }
  ~TCacheLock() { manager.Unlock(); }
  TCacheLock(const TCacheLock&) = delete;
  TCacheLock& operator=(const TCacheLock&) = delete;
  TCachedFileAccessManager& manager;
};

}  // namespace

TCachedFileInfosWithThumb::TCachedFileInfosWithThumb(const std::string& sourceName,
                                                     TCachedFileAccessManager& manager)
    : TCachedFileInfos(sourceName, manager) {
  SetDescription("Unknown filetype");
}

void TCachedFileInfosWithThumb::LoadFromIndex(TSectionItemDatei& indexFile, const std::string& section) {
  TCachedFileInfos::LoadFromIndex(indexFile, section);
  KnownFileType = indexFile.ReadBool(section, "KnownFileType", KnownFileType);
  Type = uint8_t(indexFile.ReadInt64(section, "Type", Type));
  Width = int32_t(indexFile.ReadInt64(section, "Width", Width));
  Height = int32_t(indexFile.ReadInt64(section, "Height", Height));
  BitDepth = int32_t(indexFile.ReadInt64(section, "BitDepth", BitDepth));
  try {
    indexFile.ReadRect(section, "ThumbRect", ThumbRect, ThumbRect);
  } catch (const EKELException&) {
    // A malformed rectangle keeps the entry's own; the picture is fitted again when made.
  }
}

void TCachedFileInfosWithThumb::SaveToIndex(TSectionItemDatei& indexFile, const std::string& section) {
  TCachedFileInfos::SaveToIndex(indexFile, section);
  indexFile.WriteString(section, "KnownFileType", KnownFileType ? "1" : "0");
  indexFile.WriteInt64(section, "Width", Width);
  indexFile.WriteInt64(section, "Height", Height);
  indexFile.WriteInt64(section, "BitDepth", BitDepth);
  indexFile.WriteInt64(section, "Type", Type);
  indexFile.WriteRect(section, "ThumbRect", ThumbRect);
}

TCachedFileInfosWithThumbsManager::TCachedFileInfosWithThumbsManager(const std::string& name,
                                                                     const std::string& filePrefix)
    : TCachedFileAccessManager(name, filePrefix) {
  SetEntryClass([](const std::string& key, TCachedFileAccessManager& manager) {
    return std::make_unique<TCachedFileInfosWithThumb>(key, manager);
  });
  FillExtensionsList(true);
}

void TCachedFileInfosWithThumbsManager::FillExtensionsList(bool withColours) {
  TCacheLock guard(*this);
  extensions_.Clear();
  for (const QByteArray& format : QImageReader::supportedImageFormats())
    if (format.compare("ico", Qt::CaseInsensitive) != 0) extensions_.Add(format.toStdString());
  if (!withColours) return;
  for (const TExtensionColors& row : kExtensionColors) {
    const std::string list = row.Extensions;
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      extensions_.SetColor(list.substr(start, end - start), row.Color);
      start = end + 1;
    }
  }
}

bool TCachedFileInfosWithThumbsManager::AcceptsFile(const std::string& fileName) {
  if (fileName.empty()) return false;
  const std::string extension = ExtractFileExtOrURL(fileName);
  if (!extension.empty() && extensions_.Contains(extension)) return true;
  return HasPremadeThumbnail(fileName);
}

bool TCachedFileInfosWithThumbsManager::HasPremadeThumbnail(const std::string& fileName) {
  std::string picture;
  return FindPremadeThumbnail(fileName, picture);
}

bool TCachedFileInfosWithThumbsManager::FindPremadeThumbnail(const std::string& fileName, std::string& pictureName) {
  const size_t slash = fileName.find_last_of('/');
  if (slash == std::string::npos) return false;
  const std::string folder = fileName.substr(0, slash + 1);
  // A network path of the original program's form never has pre-made pictures.
  if (folder.empty() || folder.front() == '\\') return false;
  pictureName = folder + "MOX thumbnails/" + fileName.substr(slash + 1) + ".jpg";
  if (FileExistsOrURL(pictureName)) return true;
  pictureName.replace(pictureName.size() - 4, 4, ".bmp");
  return FileExistsOrURL(pictureName);
}

TCachedFileInfos* TCachedFileInfosWithThumbsManager::FindExistingEntry(const std::string& fileName) {
  TCacheLock guard(*this);
  for (int i = 0; i < Count(); ++i)
    if (TCachedFileInfos* e = GetEntry(i); e && SameTextLocked(e->GetKeyFileName(), fileName)) return e;
  return nullptr;
}

bool TCachedFileInfosWithThumbsManager::FileInfos(const std::string& fileName, bool create, TCachedFileFacts& facts) {
  if (fileName.empty()) return false;
  TCacheLock guard(*this);
  const int before = Count();
  TCachedFileInfos* entry = create ? FindEntry(fileName, true) : FindExistingEntry(fileName);
  if (!entry) return false;
  const bool made = Count() != before;
  // The entry alone would keep the size of its last refresh: the file is read again.
  TFileInformation probe;
  if (!ReadFileInformation(entry->GetKeyFileName(), probe)) return false;
  // New or changed information is kept for the next start.
  if (entry->Refresh(false) || made) MarkIndexChanged();
  const TFileInformation info = entry->GetKeyFileInformation();
  facts.SourceName = entry->GetKeyFileName();
  facts.Size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  facts.LastWriteTime = FileTimeToUInt64(info.ftLastWriteTime);
  return true;
}

bool TCachedFileInfosWithThumbsManager::RefreshIfChanged(const std::string& fileName, std::string& sourceName) {
  TCacheLock guard(*this);
  TCachedFileInfos* entry = FindExistingEntry(fileName);
  if (!entry) return false;
  sourceName = entry->GetKeyFileName();
  if (!entry->Refresh(false)) return false;
  MarkIndexChanged();
  return true;
}

void InitUnit_CachedFileInfosWithThumbs_Manager() {
  if (GlobalThumbnailCache || !IsGlobaleDefinitionenSetUp()) return;
  GlobalThumbnailCache = new TCachedFileInfosWithThumbsManager("CachedFiles", "MOX_CT_");
  try {
    GlobalThumbnailCache->LoadIndex();
  } catch (const std::exception& e) {
    LogCacheMessage(std::string("CachedFiles: loading the index failed: ") + e.what());
  }
  SetFileInformationCache(GlobalThumbnailCache);
}

void FinalizeUnit_CachedFileInfosWithThumbs_Manager() {
  if (!GlobalThumbnailCache) return;
  SetFileInformationCache(nullptr);
  try {
    GlobalThumbnailCache->SaveIndex();
  } catch (const std::exception& e) {
    LogCacheMessage(std::string("CachedFiles: saving the index failed: ") + e.what());
  }
  delete GlobalThumbnailCache;
  GlobalThumbnailCache = nullptr;
}
