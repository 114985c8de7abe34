/*
 * Keeps a thumbnail per file in three in-memory image lists and as a JPEG on disk, and decides
 * when it must be made again. RefreshThumbnail is the main path: it compares the file with what
 * the picture was made from, decodes outside the manager's lock, lets ApplyThumbSource draw into
 * the shared bitmap128_, and StoreInImageLists derives the small sizes and masks and assigns the
 * slot. Since the working bitmaps are shared, drawing and storing must follow each other without
 * another entry in between. The same cache also answers size and time queries through FileInfos.
 */
#include "explorer/CachedFileInfosWithThumbs_Manager.h"

#include <QByteArray>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>

#include <atomic>
#include <filesystem>
#include <exception>
#include <memory>
#include <mutex>

#include "foundation/Globale_Definitionen.h"
#include "foundation/KEL_Exceptions.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/FileTypes.h"
#include "explorer/ThumbJpeg.h"

namespace fs = std::filesystem;

TCachedFileInfosWithThumbsManager* GlobalThumbnailCache = nullptr;

// Key (lower case) -> the entry owning its image-list slot. Shared with the entries, which
// may outlive the manager's own members while the base frees them.
struct TThumbKeyList {
  // Filled under LowerCase(GetNameOrExtension()). An owner whose ImageIndex is negative counts as
  // having no slot.
  std::map<std::string, TCachedFileInfosWithThumb*> Keys;
};

// Centres a picture smaller than the box at its own size and shrinks others to fit, keeping the
// proportions. With a box of 128, 100x50 gives left 14, top 39, right 114, bottom 89; 256x128 has
// ratio 2, so cut is (128 - 64) / 2 = 32 and the picture covers rows 32 to 96. Right and Bottom
// are exclusive. A height of zero or less with a width of at least the box yields the whole box,
// which avoids the division.
TRect FitThumbRect(int width, int height) {
  constexpr int box = kThumbBoxSize;
  if (width < box && height < box) {
    const int left = (box - width) / 2, top = (box - height) / 2;
    return {left, top, left + width, top + height};
  }
  TRect r{0, 0, box, box};
  if (width == height || height <= 0) return r;
  const double ratio = double(width) / double(height);
  if (ratio > 1) {
    const int cut = int((box - box / ratio) / 2);
    r.Top += cut;
    r.Bottom -= cut;
  } else {
    const int cut = int((box - ratio * box) / 2);
    r.Left += cut;
    r.Right -= cut;
  }
  return r;
}

// Gives all lookups one spelling: "JPG", ".jpg" and "jpg" become ".jpg", and an empty text becomes
// ".".
std::string TKEL_FileInfosWithThumbsExtensionsList::Normalize(const std::string& extension) {
  std::string e = LowerCase(extension);
  if (e.empty() || e.front() != '.') e.insert(e.begin(), '.');
  return e;
}

// emplace leaves an extension that is already listed alone, its colour included.
void TKEL_FileInfosWithThumbsExtensionsList::Add(const std::string& extension) {
  items_.emplace(Normalize(extension), kNoExtensionColor);
}

// The result is a position in the container's order, so it may change when an extension is added;
// do not keep it.
int TKEL_FileInfosWithThumbsExtensionsList::IndexOf(const std::string& extension) const {
  const auto it = items_.find(Normalize(extension));
  return it == items_.end() ? -1 : int(std::distance(items_.begin(), it));
}

// An unknown extension and a listed one without a colour give the same answer; IndexOf tells them
// apart.
uint32_t TKEL_FileInfosWithThumbsExtensionsList::GetColor(const std::string& extension) const {
  const auto it = items_.find(Normalize(extension));
  return it == items_.end() ? kNoExtensionColor : it->second;
}

// Extensions not in the list are ignored. FillExtensionsList relies on this, as its colour table
// also names formats that Qt may not read here.
void TKEL_FileInfosWithThumbsExtensionsList::SetColor(const std::string& extension, uint32_t color) {
  const auto it = items_.find(Normalize(extension));
  if (it != items_.end()) it->second = color;
}

namespace {

// Extensions is split at commas without trimming, so a space in it would become part of an
// extension.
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

constexpr QRgb kThumbBackground = 0xFFEE82EE;  // violet, masked out when drawn

// Built from width and height because QRect's own right and bottom are inclusive, while those of
// TRect are exclusive here.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

// Gives the bits that carry colour rather than the storage size: RGB32 takes 32 bits per pixel but
// counts as 24. Formats not listed report the depth passed in.
int BitsOfFormat(QImage::Format format, int depth) {
  switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    case QImage::Format_Indexed8:
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_Grayscale16:
    case QImage::Format_RGB16:
    case QImage::Format_RGB555: return 16;
    case QImage::Format_RGB32:
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    default: return depth;
  }
}

// Decodes a picture no larger than it is drawn: a big source is read at its box's size.
bool ReadPicture(const std::string& fileName, QImage& picture, QSize& fullSize, QImage::Format& format) {
  QImageReader reader(QString::fromStdString(fileName));
  reader.setAutoTransform(true);
  fullSize = reader.size();
  format = reader.imageFormat();
  // A 4000x2000 source is decoded at 128x64 for a box of 128, while fullSize stays 4000x2000 for
  // the entry's facts. If the reader cannot tell the size beforehand, the picture is decoded in
  // full and its size taken afterwards.
  if (fullSize.isValid()) {
    const QRect fit = ToQRect(FitThumbRect(fullSize.width(), fullSize.height()));
    if (fit.size() != fullSize && !fit.isEmpty()) reader.setScaledSize(fit.size());
  }
  if (!reader.read(&picture)) return false;
  if (!fullSize.isValid()) fullSize = picture.size();
  if (format == QImage::Format_Invalid) format = picture.format();
  return true;
}

// The large icon of a file that is no picture: a page, drawn here rather than asked of a
// desktop theme, which worker threads cannot reach.
const QImage& FileTypeIcon() {
  // Initialised once even when several threads arrive together, and only read after that.
  static const QImage icon = [] {
    QImage image(32, 32, QImage::Format_RGB888);
    image.fill(QColor(kThumbBackground));
    QPainter p(&image);
    const QPoint page[] = {{6, 2}, {20, 2}, {26, 8}, {26, 29}, {6, 29}};
    p.setPen(QColor(90, 90, 90));
    p.setBrush(Qt::white);
    p.drawPolygon(page, 5);
    p.drawLine(20, 2, 20, 8);
    p.drawLine(20, 8, 26, 8);
    return image;
  }();
  return icon;
}

// One refresh at a time program-wide: the thread, the load-object editor and the copy page
// share the working bitmaps. A caller on another thread waits; a call from inside a running
// refresh on the same thread gets false.
std::mutex gThumbRefreshLock;
// Tested before gThumbRefreshLock is taken: std::mutex is not recursive, so a nested refresh on
// the same thread must turn back instead of locking again.
thread_local bool tThumbRefreshRunning = false;

// These guards nest on one thread, for example RefreshThumbnail around HoldsEntry, so the
// manager's Lock has to admit the thread that already holds it.
struct TCacheLock {
  explicit TCacheLock(TCachedFileAccessManager& m) : manager(m) { manager.Lock(); }
  ~TCacheLock() { manager.Unlock(); }
  TCacheLock(const TCacheLock&) = delete;
  TCacheLock& operator=(const TCacheLock&) = delete;
  TCachedFileAccessManager& manager;
};

}  // namespace

// Takes its own share of the key list, which the destructor needs after the manager's members are
// gone.
TCachedFileInfosWithThumb::TCachedFileInfosWithThumb(const std::string& sourceName,
                                                     TCachedFileInfosWithThumbsManager& manager)
    : TCachedFileInfos(sourceName, manager), keys_(manager.keys_) {
  SetDescription("Unknown filetype");
}

TCachedFileInfosWithThumb::~TCachedFileInfosWithThumb() {
  // Without this, Keys would still point to the destroyed entry and StoreInImageLists would read
  // through it.
  keys_->Keys.erase(LowerCase(GetNameOrExtension()));
}

TCachedFileInfosWithThumbsManager& TCachedFileInfosWithThumb::ThumbManager() const {
  return static_cast<TCachedFileInfosWithThumbsManager&>(manager_);
}

// Decides who shares a slot. Type 1 uses the full file name, so each file has its own picture; any
// other Type uses the extension, so such files share one slot and one cached JPEG.
std::string TCachedFileInfosWithThumb::GetNameOrExtension() const {
  return Type == 1 ? GetKeyFileName() : ExtractFileExtOrURL(GetKeyFileName());
}

// Each read passes the current value as its default, so an item absent from the index leaves the
// field as it was.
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
  // Treats the indexed file information as the picture's source. While the file keeps that size
  // and write time, RefreshThumbnail can load the stored JPEG instead of decoding the file again.
  // It must follow the base call.
  pictureSource_ = keyFileInformation_;
}

// ImageIndex is left out on purpose of the format: it is a slot in lists that exist only in memory
// and are filled again in each run.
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
    : TCachedFileInfosWithThumbsManager(name, filePrefix, kImageListMaxCount) {}

// One ImageIndex addresses all three lists, so they get the same limit and must always be added
// to, replaced and cleared together.
TCachedFileInfosWithThumbsManager::TCachedFileInfosWithThumbsManager(const std::string& name,
                                                                     const std::string& filePrefix, int maxImages)
    : TCachedFileAccessManager(name, filePrefix),
      keys_(std::make_shared<TThumbKeyList>()),
      bitmap128_(128, 128, QImage::Format_RGB888),
      bitmap32_(32, 32, QImage::Format_RGB888),
      bitmap16_(16, 16, QImage::Format_RGB888),
      mask128_(128, 128, QImage::Format_RGB888),
      mask32_(32, 32, QImage::Format_RGB888),
      mask16_(16, 16, QImage::Format_RGB888),
      list128_(128, 32, true, maxImages),
      list32_(32, 32, true, maxImages),
      list16_(16, 32, true, maxImages) {
  // Makes the base create entries of the thumbnail class. The cast holds because the function is
  // set on this manager only.
  SetEntryClass([](const std::string& key, TCachedFileAccessManager& manager) {
    return std::make_unique<TCachedFileInfosWithThumb>(key, static_cast<TCachedFileInfosWithThumbsManager&>(manager));
  });
  FillExtensionsList(true);
}

// Null when there is no entry or it is of another class. The lock ends with the return, so the
// entry may be gone later; the refresh methods therefore check the pointer with HoldsEntry first.
TCachedFileInfosWithThumb* TCachedFileInfosWithThumbsManager::GetThumbEntry(const std::string& fileName,
                                                                           bool addAlways) {
  TCacheLock guard(*this);
  return dynamic_cast<TCachedFileInfosWithThumb*>(FindEntry(fileName, addAlways));
}

// Call with the lock held, as it takes none itself. Keys keeps its records; their owners now have
// ImageIndex -1, which StoreInImageLists treats as no slot.
void TCachedFileInfosWithThumbsManager::ClearImageLists() {
  list128_.Clear();
  list32_.Clear();
  list16_.Clear();
  // Every entry loses its slot, those sharing another's too; each is stored again on its
  // next refresh.
  for (int i = 0; i < Count(); ++i)
    if (auto* e = dynamic_cast<TCachedFileInfosWithThumb*>(GetEntry(i))) e->ImageIndex = -1;
}

// Works only on its own result and touches no entry or working bitmap, which is why
// RefreshThumbnail may run it without the lock. For a file that is no picture, Decoded tells
// whether a pre-made thumbnail was found and read.
TThumbSource TCachedFileInfosWithThumbsManager::DecodeThumbSource(const std::string& name) {
  TThumbSource source;
  source.Readable = ReadFileInformation(name, source.Info);
  if (!source.Readable) return source;
  if (IsImageFile(name)) {
    source.Image = true;
    source.Decoded = ReadPicture(name, source.Picture, source.Size, source.Format);
    return source;
  }
  std::string premade;
  source.Decoded = FindPremadeThumbnail(name, premade) && ReadPicture(premade, source.Picture, source.Size, source.Format);
  // The type is told by the name alone: the file is not opened.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(name), QMimeDatabase::MatchExtension);
  source.TypeName = mime.comment().toStdString();
  return source;
}

// Fills bitmap128_ and the entry's facts but no image list; StoreInImageLists has to follow before
// another entry uses the bitmaps. Unlike RefreshThumbnail it holds the lock while decoding.
bool TCachedFileInfosWithThumbsManager::MakeThumbnail(TCachedFileInfosWithThumb& entry) {
  TCacheLock guard(*this);
  return ApplyThumbSource(entry, DecodeThumbSource(entry.GetKeyFileName()));
}

// Expects a source decoded from this entry's file. An unreadable one leaves a black bitmap and
// returns false, yet the update time still moves on.
bool TCachedFileInfosWithThumbsManager::ApplyThumbSource(TCachedFileInfosWithThumb& entry, const TThumbSource& source) {
  TCacheLock guard(*this);
  entry.KnownFileType = false;
  bitmap128_.fill(Qt::black);
  const std::string& name = entry.GetKeyFileName();
  if (source.Readable) {
    // Recorded even if decoding failed, so a damaged picture is not decoded again at each refresh
    // but only once the file changes.
    entry.pictureSource_ = source.Info;
    if (source.Image) {
      entry.KnownFileType = true;
      // A picture that does not decode keeps its black box and its earlier facts.
      if (source.Decoded) {
        // Width and Height come before DrawThumbFromPicture, which computes the box from them; old
        // values would place the new picture in the old one's box.
        entry.Width = source.Size.width();
        entry.Height = source.Size.height();
        entry.BitDepth = BitsOfFormat(source.Format, source.Picture.depth());
        entry.SetDescription(std::to_string(entry.Width) + "x" + std::to_string(entry.Height));
        entry.Type = 1;
        entry.DrawThumbFromPicture(source.Picture);
      }
    } else {
      entry.KnownFileType = IsKnownFileType(name, true);
      const QImage& icon = FileTypeIcon();
      // The icon's size applies unless a pre-made thumbnail replaces it below.
      entry.Width = icon.width();
      entry.Height = icon.height();
      entry.BitDepth = 0;
      entry.SetDescription(source.TypeName);
      entry.Type = 1;
      if (source.Decoded) {
        entry.Width = source.Size.width();
        entry.Height = source.Size.height();
        entry.BitDepth = PremadeThumbnailBitDepth;
        entry.DrawThumbFromPicture(source.Picture);
      } else {
        entry.DrawThumbFromPicture(icon);
      }
    }
  }
  MarkIndexChanged();
  entry.lastUpdate_ = NowAsDateTime();
  return source.Readable;
}

// Compares addresses and never reads through entry, so it accepts a pointer whose entry has been
// deleted meanwhile.
bool TCachedFileInfosWithThumbsManager::HoldsEntry(const TCachedFileInfos* entry) {
  TCacheLock guard(*this);
  for (int i = 0; i < Count(); ++i)
    if (GetEntry(i) == entry) return true;
  return false;
}

// Needs the manager's lock, as bitmap128_ belongs to all entries. ThumbRect is kept because the
// masks are cut from it later.
void TCachedFileInfosWithThumb::DrawThumbFromPicture(const QImage& picture) {
  TCachedFileInfosWithThumbsManager& m = ThumbManager();
  // The picture may come decoded at its box's size already: the box follows the source.
  ThumbRect = FitThumbRect(Width > 0 ? Width : picture.width(), Height > 0 ? Height : picture.height());
  m.bitmap128_.fill(QColor(kThumbBackground));
  QPainter p(&m.bitmap128_);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(ToQRect(ThumbRect), picture);
}

// Expects ThumbRect to describe what bitmap128_ holds now. The masks are black over the picture
// and white around it: a ThumbRect covering rows 32 to 96 blackens rows 8 to 23 of mask32_.
void TCachedFileInfosWithThumb::MakeSmallThumbsAndMasks() {
  TCachedFileInfosWithThumbsManager& m = ThumbManager();
  m.bitmap32_ = m.bitmap128_.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m.bitmap16_ = m.bitmap128_.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  m.mask128_.fill(Qt::white);
  QPainter(&m.mask128_).fillRect(ToQRect(ThumbRect), Qt::black);
  // Scaled without smoothing, unlike the pictures, so that the masks stay pure black and white.
  m.mask32_ = m.mask128_.scaled(32, 32);
  m.mask16_ = m.mask128_.scaled(16, 16);
}

void TCachedFileInfosWithThumb::SaveThumbJpeg() {
  // A cache file that cannot be written is made again on the next start.
  WriteThumbJpeg(ThumbManager().bitmap128_, GetCachedFilePath());
}

// Puts what bitmap128_ holds into the image lists, and into the cache file when saveFile is set.
// If the key already has an owner with a slot, that slot is overwritten and shared; otherwise a
// new one is added. The owner found may be this entry itself, which is the usual case for a
// repeated refresh.
void TCachedFileInfosWithThumb::StoreInImageLists(bool saveFile) {
  TCachedFileInfosWithThumbsManager& m = ThumbManager();
  TCacheLock guard(m);
  const std::string key = LowerCase(GetNameOrExtension());
  const auto it = m.keys_->Keys.find(key);
  if (it != m.keys_->Keys.end() && it->second->ImageIndex >= 0) {
    const TCachedFileInfosWithThumb& owner = *it->second;
    cachedFileName_ = owner.cachedFileName_;
    ImageIndex = owner.ImageIndex;
    if (saveFile) SaveThumbJpeg();
    MakeSmallThumbsAndMasks();
    m.list128_.Replace(ImageIndex, m.bitmap128_, m.mask128_);
    m.list32_.Replace(ImageIndex, m.bitmap32_, m.mask32_);
    m.list16_.Replace(ImageIndex, m.bitmap16_, m.mask16_);
    return;
  }
  // The name comes first because SaveThumbJpeg takes its path from it.
  SetCachedFileName(m.GetFilePrefix() + m.BuildCacheFileName(key) + ".jpg");
  if (saveFile) SaveThumbJpeg();
  MakeSmallThumbsAndMasks();
  ImageIndex = m.list128_.Add(m.bitmap128_, m.mask128_);
  // A negative index means the list is full. All lists are then emptied and the picture is added
  // again: with room for three, a fourth key costs the other three their slots until their next
  // refresh.
  if (ImageIndex < 0) {
    m.ClearImageLists();
    ImageIndex = m.list128_.Add(m.bitmap128_, m.mask128_);
  }
  // The smaller lists follow only after the large one accepted the picture, which keeps the slot
  // numbers equal.
  if (ImageIndex >= 0) {
    m.list32_.Add(m.bitmap32_, m.mask32_);
    m.list16_.Add(m.bitmap16_, m.mask16_);
  }
  // The newest slot of a key wins, so a key whose owner lost its slot is not added anew
  // at each refresh.
  m.keys_->Keys[key] = this;
}

namespace {
// Size and last write time stand for the content, so the file itself need not be read.
bool SamePictureSource(const TFileInformation& now, const TFileInformation& made) {
  return FileInformationSize(now) == FileInformationSize(made) && now.ftLastWriteTime == made.ftLastWriteTime;
}
}  // namespace

// The membership test must stay first: entry may already be deleted, and only then may ImageIndex
// be read.
bool TCachedFileInfosWithThumbsManager::EntryLostPicture(TCachedFileInfosWithThumb* entry) {
  TCacheLock guard(*this);
  return HoldsEntry(entry) && entry->ImageIndex < 0;
}

// A file that cannot be read now counts as unchanged, so its last picture remains in use.
bool TCachedFileInfosWithThumbsManager::PictureSourceChanged(TCachedFileInfosWithThumb* entry) {
  TCacheLock guard(*this);
  if (!HoldsEntry(entry)) return false;
  // An entry whose slot went with an emptied list has nothing to draw: made again.
  if (entry->ImageIndex < 0) return true;
  TFileInformation now;
  return ReadFileInformation(entry->GetKeyFileName(), now) && !SamePictureSource(now, entry->pictureSource_);
}

// Returns true only if a picture was made anew from a readable file; loading the JPEG, merely
// touching the entry, a vanished entry and a nested call all give false. Do not call it while
// holding the manager's lock: it takes gThumbRefreshLock first and the manager's lock second, and
// the opposite order in another thread could block both.
bool TCachedFileInfosWithThumbsManager::RefreshThumbnail(TCachedFileInfosWithThumb* entry, bool force) {
  if (tThumbRefreshRunning) return false;
  std::lock_guard<std::mutex> serial(gThumbRefreshLock);
  // Clears the flag on each return and on an exception; declared after the mutex guard, it does so
  // before the mutex is released.
  struct TRunning {
    TRunning() { tThumbRefreshRunning = true; }
    ~TRunning() { tThumbRefreshRunning = false; }
  } running;
  // Files may be written meanwhile: long names are not answered from the cache.
  TLongPathCacheBypass bypass;
  enum class TStep { Rebuild, FromJpeg, Touch } step;
  std::string name, jpeg;
  {
    TCacheLock guard(*this);
    if (!HoldsEntry(entry)) return false;
    name = entry->GetKeyFileName();
    TFileInformation now;
    if (!ReadFileInformation(name, now)) {
      entry->keyFileExists_ = false;
      return false;
    }
    entry->keyFileExists_ = true;
    const bool changed = !SamePictureSource(now, entry->pictureSource_);
    // A forced or changed entry is rebuilt, an unchanged one with a slot is only touched, and an
    // unchanged one without a slot, as after ClearImageLists, is loaded from its JPEG.
    step = force || changed ? TStep::Rebuild : entry->ImageIndex >= 0 ? TStep::Touch : TStep::FromJpeg;
    if (step == TStep::FromJpeg && !entry->GetCachedFileName().empty()) jpeg = entry->GetCachedFilePath();
  }
  if (step == TStep::Touch) {
    TCacheLock guard(*this);
    // The lock was released in between, so the pointer has to be checked again before use.
    if (HoldsEntry(entry)) entry->Touch();
    return false;
  }
  // Pictures are decoded outside the lock, so drawing never waits for a decode; the entry
  // may have gone meanwhile.
  QImage cached;
  // A missing name or an unreadable JPEG is no failure: the picture is made from the file instead.
  if (step == TStep::FromJpeg && (jpeg.empty() || !ReadThumbJpeg(jpeg, cached)))
    step = TStep::Rebuild;
  TThumbSource source;
  if (step == TStep::Rebuild) source = DecodeThumbSource(name);
  TCacheLock guard(*this);
  if (!HoldsEntry(entry)) return false;
  if (step == TStep::FromJpeg) {
    // Black first, so nothing of the previous entry's picture shows should the JPEG not cover the
    // bitmap. The JPEG is not saved again, as it is where the picture came from.
    bitmap128_.fill(Qt::black);
    QPainter(&bitmap128_).drawImage(0, 0, cached);
    entry->StoreInImageLists(false);
    entry->Touch();
    return false;
  }
  const bool made = ApplyThumbSource(*entry, source);
  entry->StoreInImageLists(true);
  entry->Touch();
  return made;
}

// Returns false and leaves the canvas alone when the entry has no slot. A rect of exactly the box
// size is drawn directly; any other goes through a box-sized work image that is scaled into rect.
bool TCachedFileInfosWithThumb::DrawThumbnail(QImage& canvas, const QRect& rect, unsigned style,
                                              QColor blendColor, QColor backColor) const {
  TCachedFileInfosWithThumbsManager& m = ThumbManager();
  TCacheLock guard(m);
  if (ImageIndex < 0 || ImageIndex >= m.list128_.Count()) return false;
  QPainter target(&canvas);
  if (rect.size() == QSize(kThumbBoxSize, kThumbBoxSize))
    return m.list128_.Draw(target, ImageIndex, rect.x(), rect.y(), style, blendColor);
  QImage work(kThumbBoxSize, kThumbBoxSize, QImage::Format_RGB32);
  // Without a valid backColor the canvas area under rect is copied in, so the masked parts show
  // what was there before.
  if (backColor.isValid())
    work.fill(backColor);
  else
    work = canvas.copy(rect).scaled(kThumbBoxSize, kThumbBoxSize).convertToFormat(QImage::Format_RGB32);
  QPainter p(&work);
  // The overlay bit is taken out here and the overlay drawn separately on the work image, so it is
  // scaled along with the picture.
  const bool drew = m.list128_.Draw(p, ImageIndex, 0, 0, style & ~unsigned(idsLinkOverlay), blendColor);
  if (style & idsLinkOverlay) p.drawImage(0, 0, LinkOverlayBitmap());
  p.end();
  target.setRenderHint(QPainter::SmoothPixmapTransform);
  target.drawImage(rect, work);
  return drew;
}

// Starts from an empty list, so earlier colours are lost and withColours false leaves every
// extension without one. The formats are added before the colours because SetColor skips unknown
// extensions.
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
      // Splits at commas: ".tif,.tiff" yields ".tif" from 0 to 4, then start 5 finds no comma and
      // takes the rest up to 10.
      size_t end = list.find(',', start);
      if (end == std::string::npos) end = list.size();
      extensions_.SetColor(list.substr(start, end - start), row.Color);
      start = end + 1;
    }
  }
}

// The extension is tried first; only other files cost a look on disk for a pre-made thumbnail.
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

bool TCachedFileInfosWithThumbsManager::HasPremadeThumbnailForItem(const std::string& itemPath) {
  std::error_code ec;
  const fs::path item(itemPath);
  if (fs::is_symlink(item, ec)) {
    // Only one link is followed. A relative target counts from the link's folder: "/a/l" pointing
    // to "../b/x.bin" is looked up as "/a/../b/x.bin".
    const fs::path target = fs::read_symlink(item, ec);
    if (!ec) return HasPremadeThumbnail((target.is_absolute() ? target : item.parent_path() / target).string());
  }
  if (!fs::is_regular_file(item, ec)) return false;
  return HasPremadeThumbnail(itemPath);
}

// The full file name is kept: "/p/clip.bin" leads to "/p/MOX thumbnails/clip.bin.jpg", then to the
// same name with ".bmp". Use pictureName only after true, since a failed search leaves the last
// name tried in it.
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

// Never creates an entry, which is how it differs from FindEntry with addAlways set.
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
  // A changed count is the sign that FindEntry has just created the entry.
  const bool made = Count() != before;
  // The entry alone would keep the size of its last refresh: the file is read again.
  TFileInformation probe;
  if (!ReadFileInformation(entry->GetKeyFileName(), probe)) return false;
  // New or changed information is kept for the next start.
  TLongPathCacheBypass bypass;
  // Refresh stands first so that it also runs for an entry just made.
  if (entry->Refresh(false) || made) MarkIndexChanged();
  const TFileInformation info = entry->GetKeyFileInformation();
  facts.SourceName = entry->GetKeyFileName();
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined. High
  // 1 and low 5 give 4294967301.
  facts.Size = int64_t((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  facts.LastWriteTime = FileTimeToUInt64(info.ftLastWriteTime);
  return true;
}

// sourceName is set as soon as an entry exists, even when the result is false because nothing
// changed.
bool TCachedFileInfosWithThumbsManager::RefreshIfChanged(const std::string& fileName, std::string& sourceName) {
  TCacheLock guard(*this);
  TCachedFileInfos* entry = FindExistingEntry(fileName);
  if (!entry) return false;
  sourceName = entry->GetKeyFileName();
  TLongPathCacheBypass bypass;
  if (!entry->Refresh(false)) return false;
  MarkIndexChanged();
  return true;
}

// Does nothing on a second call. A failed index load is logged and the cache goes on without it;
// it is offered to the file routines only after the load.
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
  // Withdrawn from the file routines first, so they do not reach a cache that is being saved and
  // deleted.
  SetFileInformationCache(nullptr);
  try {
    GlobalThumbnailCache->SaveIndex();
  } catch (const std::exception& e) {
    LogCacheMessage(std::string("CachedFiles: saving the index failed: ") + e.what());
  }
  delete GlobalThumbnailCache;
  GlobalThumbnailCache = nullptr;
}
