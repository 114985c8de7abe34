/*
 * Carries out the explorer's work on files and folders: renaming, pasting, trashing, deleting,
 * making new ones, passing file lists through the clipboard, and storing column and history
 * settings. The functions keep no state between calls; what they learn goes back in return values,
 * out parameters and optional error texts. FileListMimeData and ReadFileListMimeData are a pair,
 * and the items and cut flag that the second one yields fit the items and move arguments of
 * PasteItems. Pasted and newly made items get their names from FreeNameIn, so that they land
 * beside existing files. MoveToTrash chooses a trash folder on the item's own medium and leaves
 * the entry and the move to TrashInto.
 */
#include "explorer/ExplorerFileCommands.h"

#include <QByteArray>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <system_error>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_FileRoutines.h"
#include "platform/PlatformPaths.h"

namespace fs = std::filesystem;

namespace explorer_files {

namespace {
// The desktop's own marker of a cut: its first line is "cut" or "copy".
constexpr const char* kCutMime = "x-special/gnome-copied-files";

// Looks at the entry itself and not at a link's target, so a dangling link counts as existing and
// its name as taken.
bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

// Compares whole path components after links are resolved, so "/data/foo2" is not inside
// "/data/foo" although the text begins the same. A folder counts as inside itself.
bool Inside(const fs::path& item, const fs::path& folder) {
  const fs::path a = fs::weakly_canonical(item), b = fs::weakly_canonical(folder);
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i)
    if (i == a.end() || *i != *j) return false;
  return true;
}

// A copy that fails leaves nothing at to (a free name the copy made).
bool CopyItem(const fs::path& from, const fs::path& to, std::error_code& ec) {
  ec.clear();
  // The kind is taken from the link itself, so that a link to a folder is copied as a link and not
  // as the folder's contents.
  const fs::file_status status = fs::symlink_status(from, ec);
  if (ec) return false;
  if (fs::is_symlink(status))
    fs::copy_symlink(from, to, ec);
  else if (fs::is_directory(status))
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  else
    fs::copy_file(from, to, ec);
  if (!ec) return true;
  std::error_code ignored;
  // Clears whatever lies at to, including a half-copied tree, so a caller must pass a free name.
  // The separate error code keeps the copy's own error in ec for the message.
  fs::remove_all(to, ignored);
  return false;
}

// Whether the original of a move to another file system can go once copied: its folder, and
// for a folder every folder inside, take removals. Checked before anything is copied.
bool CanRemove(const fs::path& item, std::string& why) {
  // Removing an entry needs write permission on the folder that holds it, not on the entry, which
  // is why only folders are tested.
  const auto writable = [&](const fs::path& folder) {
    if (::access(folder.c_str(), W_OK) == 0) return true;
    why = folder.string() + ": " + std::strerror(errno);
    return false;
  };
  if (!writable(item.parent_path())) return false;
  std::error_code ec;
  // A single file or a link is settled by its parent's check; for a link, the target's contents
  // are not touched by the removal.
  if (fs::is_symlink(item, ec) || !fs::is_directory(item, ec)) return true;
  if (!writable(item)) return false;
  // Stops at the first folder that cannot be written, with why already set. Linked folders are
  // passed over because only the link would be removed. An error while walking also counts as not
  // removable.
  for (fs::recursive_directory_iterator it(item, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec) && !writable(it->path())) return false;
  if (ec) why = item.string() + ": " + ec.message();
  return !ec;
}

void Fail(std::vector<std::string>* failures, const fs::path& item, const std::string& why) {
  if (failures) failures->push_back(item.filename().string() + ": " + why);
}
}  // namespace

bool RenameItem(const fs::path& item, const std::string& newName, fs::path* renamed) {
  // The new name must be a single component: with a slash in it the rename would become a move
  // into another folder.
  if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos) return false;
  if (!Exists(item)) return false;
  const fs::path target = item.parent_path() / newName;
  // An unchanged name is a success without any work, and renamed is not written in that case.
  if (target == item) return true;
  // Checked beforehand because a rename on this platform silently replaces an existing file.
  if (Exists(target)) return false;
  TLongPathCacheBypass bypass;
  std::error_code ec;
  fs::rename(item, target, ec);
  if (ec) return false;
  if (renamed) *renamed = target;
  return true;
}

// Numbers go before the last extension: with "photo.jpg" taken the result is "photo (2).jpg", then
// "photo (3).jpg"; "a.tar.gz" gives "a.tar (2).gz". The name is only found, not reserved, so it
// should be used at once.
fs::path FreeNameIn(const fs::path& folder, const std::string& name) {
  fs::path candidate = folder / name;
  const fs::path n(name);
  const std::string stem = n.stem().string(), ext = n.extension().string();
  for (int i = 2; Exists(candidate); ++i) candidate = folder / (stem + " (" + std::to_string(i) + ")" + ext);
  return candidate;
}

// Handles each item on its own: a failure is noted and the next item follows. The result lists the
// new paths, which can differ from the old names when a name was taken.
std::vector<fs::path> PasteItems(const std::vector<fs::path>& items, const fs::path& folder, bool move,
                                 std::vector<std::string>* failures) {
  std::vector<fs::path> made;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    for (const fs::path& item : items) Fail(failures, item, "the target folder " + folder.string() + " is missing");
    return made;
  }
  TLongPathCacheBypass bypass;
  for (const fs::path& item : items) {
    if (!Exists(item)) {
      Fail(failures, item, "no longer there");
      continue;
    }
    // Moving within the same folder changes nothing and is skipped, while copying there goes on
    // and yields a numbered duplicate.
    const bool sameFolder = fs::equivalent(item.parent_path(), folder, ec);
    // A folder cannot go into itself or into a folder below it; a recursive copy there would meet
    // its own output. Such items are skipped without a failure text and do not appear in the
    // result. A link to a folder is exempt, since just the link travels.
    if (move && (sameFolder || (fs::is_directory(item, ec) && !fs::is_symlink(item, ec) && Inside(folder, item)))) continue;
    if (!move && fs::is_directory(item, ec) && !fs::is_symlink(item, ec) && Inside(folder, item)) continue;
    const fs::path target = FreeNameIn(folder, item.filename().string());
    if (move) {
      // The rename is tried first because it moves a whole tree in one step. Only the cross-device
      // error leads to the copy below; any other error ends this item.
      fs::rename(item, target, ec);
      if (ec && ec != std::errc::cross_device_link) {
        Fail(failures, item, "cannot be moved: " + ec.message());
        continue;
      }
      if (ec) {
        // Another file system: copied, then the original goes.
        std::string why;
        if (!CanRemove(item, why)) {
          Fail(failures, item, "cannot be moved, its original cannot be removed (" + why + ")");
          continue;
        }
        if (!CopyItem(item, target, ec)) {
          Fail(failures, item, "cannot be copied to " + folder.string() + ": " + ec.message());
          continue;
        }
        fs::remove_all(item, ec);
        if (ec) {
          // A file stays whole, so its copy goes again; a folder may have lost part of its
          // contents already, so the copy holds the only whole set and stays.
          std::error_code ignored;
          if (fs::is_directory(item, ignored) && !fs::is_symlink(item, ignored)) {
            Fail(failures, item, "copied to " + target.string() + ", but part of the original stays: " + ec.message());
            made.push_back(target);
          } else {
            fs::remove_all(target, ignored);
            Fail(failures, item, "cannot be removed from its folder: " + ec.message());
          }
          continue;
        }
      }
    } else if (!CopyItem(item, target, ec)) {
      Fail(failures, item, "cannot be copied to " + folder.string() + ": " + ec.message());
      continue;
    }
    made.push_back(target);
  }
  return made;
}

namespace {
constexpr const char* kTrashInfoExtension = ".trashinfo";
// Tries for a free name in the trash: a full trash folder never keeps the caller waiting.
constexpr int kTrashNameTries = 200;

fs::path HomeTrashFolder() { return platform::UserDataFolder() / "Trash"; }

// The device of path, or of its nearest parent that exists.
bool DeviceOf(fs::path p, dev_t& device) {
  // Climbs until a path can be examined, so a trash folder not yet made is judged by the folder it
  // would be made in. The root is its own parent, which ends the loop; device is then left as it
  // was.
  while (true) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      device = st.st_dev;
      return true;
    }
    if (p == p.parent_path() || p.empty()) return false;
    p = p.parent_path();
  }
}

// The top folder of the medium folder lies on.
fs::path TopFolderOf(fs::path folder, dev_t device) {
  // Climbs while the parent is on the same device. With a medium mounted at "/media/usb", the
  // folder "/media/usb/a/b" leads to "/media/usb", because "/media" has another device number.
  while (folder != folder.parent_path()) {
    struct stat st {};
    if (::stat(folder.parent_path().c_str(), &st) != 0 || st.st_dev != device) break;
    folder = folder.parent_path();
  }
  return folder;
}

// A trash folder of ours: made when missing, never a link, and one's own.
bool MakeTrashFolder(const fs::path& folder, std::string& why) {
  // Makes just the last component, so the parent must be there already. An existing entry is no
  // error here; the check that follows decides whether it can be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    why = folder.string() + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // lstat does not follow links, so a link fails the folder test even when it points to a folder
  // of this user.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
    why = folder.string() + " is no folder of this user";
    return false;
  }
  return true;
}

// Cuts to at most the given number of bytes without splitting a character. text[bytes] is the
// first byte dropped; while it is a continuation byte the cut moves back. "aé" is 61 C3 A9:
// cutting at 2 would split the "é", so the cut falls to 1 and leaves "a".
std::string Utf8Prefix(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

// The name in the trash for the try-th attempt: the item's own, then "stem.2.ext" ...,
// each cut (at a character) to fit the trash's info-file name.
std::string TrashName(const std::string& name, int attempt, size_t maxBytes) {
  std::string stem = name, extension;
  const size_t dot = name.rfind('.');
  // A leading dot starts a hidden name and not an extension, and a tail of more than 16 bytes, dot
  // included, is treated as part of the stem so that it can be shortened.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
    stem = name.substr(0, dot);
    extension = name.substr(dot);
  }
  const std::string number = attempt > 1 ? "." + std::to_string(attempt) : "";
  if (attempt <= 1 && name.size() <= maxBytes) return name;
  // Only the stem is shortened. With maxBytes 245, a first attempt for a 250-byte name ending in
  // ".jpg" keeps 241 bytes of the stem; for "photo.jpg" the second attempt gives "photo.2.jpg".
  return Utf8Prefix(stem, maxBytes - number.size() - extension.size()) + number + extension;
}

// A write may take only part of the text, so it goes on from where the last one ended. An
// interrupted call is repeated; a result of zero counts as failure, which keeps the loop from
// running forever.
bool WriteAllTo(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// One trash folder: the info file first (made exclusively, so a name is never taken
// twice), then the item moved beside it; the info file goes again when the move fails.
bool TrashInto(const fs::path& trash, const fs::path& item, const fs::path& topFolder, std::string& why) {
  const fs::path files = trash / "files", info = trash / "info";
  if (!MakeTrashFolder(files, why) || !MakeTrashFolder(info, why)) return false;
  long nameMax = ::pathconf(info.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0 || nameMax > 255) nameMax = 255;
  // The info file's name is the longer of the two, so it sets the limit: 255 less the 10 bytes of
  // ".trashinfo" leaves 245 for the item's name.
  const size_t maxBytes = size_t(nameMax) - std::strlen(kTrashInfoExtension);
  // The home trash records the absolute path. A trash on another medium records it relative to
  // that medium's top folder, so the entry still holds when the medium is mounted elsewhere.
  const std::string original = topFolder.empty() ? item.string() : item.lexically_relative(topFolder).string();
  char date[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&now, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  // Percent encoding leaves the slashes but turns a blank into "%20" and a line break into "%0A",
  // so that the path stays on one line of the entry.
  const std::string text = "[Trash Info]\nPath=" +
                           QByteArray::fromStdString(original).toPercentEncoding("/").toStdString() +
                           "\nDeletionDate=" + date + "\n";
  for (int attempt = 1; attempt <= kTrashNameTries; ++attempt) {
    const std::string name = TrashName(item.filename().string(), attempt, maxBytes);
    const fs::path infoFile = info / (name + kTrashInfoExtension), trashed = files / name;
    // O_EXCL makes the check and the creation one step, so two programs trashing files of the same
    // name cannot both get it. A taken name leads to the next attempt; any other error ends the
    // search.
    const int fd = ::open(infoFile.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      why = "its entry in " + trash.string() + " cannot be written: " + std::strerror(errno);
      return false;
    }
    const bool written = WriteAllTo(fd, text);
    // Kept before close, which may set errno anew.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
      ::unlink(infoFile.c_str());
      why = "its entry in " + trash.string() + " cannot be written: " + std::strerror(written ? errno : writeError);
      return false;
    }
    struct stat st {};
    // Looked up before the move because rename would replace a file of that name in the trash.
    if (::lstat(trashed.c_str(), &st) == 0) {
      // A file without its entry holds the name: the next one.
      ::unlink(infoFile.c_str());
      continue;
    }
    if (::rename(item.c_str(), trashed.c_str()) != 0) {
      // Saved first, since unlink may change errno before the message is built.
      const int error = errno;
      ::unlink(infoFile.c_str());
      why = "it cannot be moved into " + trash.string() + ": " + std::strerror(error);
      return false;
    }
    return true;
  }
  why = "no free name in " + trash.string();
  return false;
}
}  // namespace

bool MoveToTrash(const fs::path& given, std::string* why) {
  TLongPathCacheBypass bypass;
  std::string reason;
  const auto refuse = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  std::error_code ec;
  // Made absolute and normal by text alone, so a link given as the item remains the link and is
  // trashed itself. A path without a last name, such as the root, is refused below.
  const fs::path item = fs::absolute(given, ec).lexically_normal();
  if (ec || !Exists(item) || !item.has_filename()) return refuse("no such file or folder");
  dev_t device = 0, homeDevice = 0;
  // The parent's device counts, as the item leaves that folder by a rename, which works only
  // within one file system. For a link, the item's own look-up would give the device of its
  // target.
  if (!DeviceOf(item.parent_path(), device)) return refuse(item.parent_path().string() + ": " + std::strerror(errno));
  // The home trash takes what lies on its own medium; any other medium has its own trash at
  // its top folder (a shared, sticky ".Trash/<uid>" when the administrator made one).
  const fs::path home = HomeTrashFolder();
  if (DeviceOf(home, homeDevice) && homeDevice == device) {
    fs::create_directories(home, ec);
    if (ec) return refuse(home.string() + ": " + ec.message());
    if (!MakeTrashFolder(home, reason) || !TrashInto(home, item, {}, reason)) return refuse(reason);
    return true;
  }
  const fs::path top = TopFolderOf(item.parent_path(), device);
  const std::string uid = std::to_string(::getuid());
  struct stat st {};
  const fs::path shared = top / ".Trash";
  // The sticky bit keeps users from removing each other's folders in the shared one, and lstat
  // rules out a link. If this way fails, the user's own folder at the top is tried: for uid 1000,
  // first ".Trash/1000", then ".Trash-1000".
  if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const fs::path own = shared / uid;
    if (MakeTrashFolder(own, reason) && TrashInto(own, item, top, reason)) return true;
  }
  const fs::path own = top / (".Trash-" + uid);
  if (!MakeTrashFolder(own, reason) || !TrashInto(own, item, top, reason)) return refuse(reason);
  return true;
}

bool DeleteForGood(const fs::path& item, std::string* why) {
  TLongPathCacheBypass bypass;
  std::error_code ec;
  fs::remove_all(item, ec);
  // An item that was not there to begin with counts as deleted, because remove_all reports no
  // error for it.
  if (!ec && !Exists(item)) return true;
  if (why) *why = ec ? ec.message() : "it is still there";
  return false;
}

fs::path NewFolderIn(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  const fs::path made = FreeNameIn(folder, "New folder");
  TLongPathCacheBypass bypass;
  // create_directory also returns false when the name has been taken since the look-up, so an
  // empty path tells the caller that no new folder was made.
  return fs::create_directory(made, ec) ? made : fs::path();
}

fs::path TemplatesFolder() {
  const char* home = std::getenv("HOME");
  const fs::path homePath = home && *home ? fs::path(home) : fs::path("/");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const fs::path dirs = (config && *config ? fs::path(config) : homePath / ".config") / "user-dirs.dirs";
  std::ifstream in(dirs);
  for (std::string line; std::getline(in, line);) {
    const std::string key = "XDG_TEMPLATES_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // The slash after "$HOME" is skipped because appending a path that begins with one would
    // replace the home folder. "$HOME/Vorlagen" is cut at 6 and gives "Vorlagen" below the home
    // folder; a bare "$HOME" is cut at 5 and leaves nothing to append.
    if (value.rfind("$HOME", 0) == 0) return homePath / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    // A value that is neither below "$HOME" nor absolute is passed over, and the search goes on to
    // the default at the end.
    if (!value.empty() && value.front() == '/') return value;
  }
  return homePath / "Templates";
}

// A missing templates folder gives an empty list. Subfolders are left out, links to regular files
// are included, and sorting is needed because a directory is read in no fixed order.
std::vector<fs::path> TemplateFiles() {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(TemplatesFolder(), ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

fs::path NewFileFromTemplate(const fs::path& templateFile, const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || !fs::is_regular_file(templateFile, ec)) return {};
  const fs::path made = FreeNameIn(folder, templateFile.filename().string());
  TLongPathCacheBypass bypass;
  // Without an overwrite option the copy fails if the name has been taken meanwhile, and the
  // caller gets an empty path.
  return fs::copy_file(templateFile, made, ec) ? made : fs::path();
}

QMimeData* FileListMimeData(const std::vector<fs::path>& items, bool cut) {
  QList<QUrl> urls;
  QByteArray marked(cut ? "cut" : "copy");
  for (const fs::path& item : items) {
    const QUrl url = QUrl::fromLocalFile(QString::fromStdString(item.string()));
    urls.push_back(url);
    marked += "\n" + url.toEncoded();
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setData(kCutMime, marked);
  return data;
}

bool ReadFileListMimeData(const QMimeData* data, std::vector<fs::path>& items, bool& cut) {
  items.clear();
  cut = false;
  if (!data || !data->hasUrls()) return false;
  // URLs that are not local files are dropped; when nothing else is left the result is false.
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) items.emplace_back(url.toLocalFile().toStdString());
  // Data without the marker yields an empty array here, so a plain URL list is taken as a copy and
  // the originals stay.
  cut = data->data(kCutMime).startsWith("cut");
  return !items.empty();
}

namespace {
constexpr const char* kColumnsSection = "Columns";
constexpr const char* kHistorySection = "History";
}  // namespace

bool SaveColumnsFile(const fs::path& file, const std::vector<TExplorerColumn>& columns) {
  TSectionItemDatei out;
  out.SetFileName(file);
  if (!out.OpenForWriting()) return false;
  // The count lets a later load cope with a different number of columns. Keys take the form
  // "Column0_Width".
  out.WriteInt64(kColumnsSection, "Count", int64_t(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string key = "Column" + std::to_string(i) + "_";
    out.WriteBool(kColumnsSection, key + "Visible", columns[i].Visible);
    out.WriteInt64(kColumnsSection, key + "Width", columns[i].Width);
    out.WriteInt64(kColumnsSection, key + "Position", columns[i].Position);
  }
  return out.Close();
}

bool LoadColumnsFile(const fs::path& file, std::vector<TExplorerColumn>& columns) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  TSectionItemDatei in;
  in.SetFileName(file);
  if (!in.OpenForReading()) return false;
  const int64_t count = in.ReadInt64(kColumnsSection, "Count", 0);
  // Runs to the smaller of the stored count and the columns given, so further columns keep the
  // values they came with. A missing key also leaves the column's present value, which is passed
  // as the default.
  for (size_t i = 0; i < columns.size() && int64_t(i) < count; ++i) {
    const std::string key = "Column" + std::to_string(i) + "_";
    TExplorerColumn& c = columns[i];
    c.Visible = in.ReadBool(kColumnsSection, key + "Visible", c.Visible);
    c.Width = int(std::clamp<int64_t>(in.ReadInt64(kColumnsSection, key + "Width", c.Width), 0, 4000));
    // The loop body runs only with at least one column, so the upper bound is never below zero.
    // Clamping keeps a position in range but does not make it unique.
    c.Position = int(std::clamp<int64_t>(in.ReadInt64(kColumnsSection, key + "Position", c.Position), 0, int64_t(columns.size()) - 1));
  }
  in.Close();
  return true;
}

bool SaveHistoryFile(const fs::path& file, const std::vector<std::string>& locations, int current) {
  TSectionItemDatei out;
  out.SetFileName(file);
  if (!out.OpenForWriting()) return false;
  out.WriteInt64(kHistorySection, "Count", int64_t(locations.size()));
  out.WriteInt64(kHistorySection, "Current", current);
  for (size_t i = 0; i < locations.size(); ++i) out.WriteString(kHistorySection, "Location" + std::to_string(i), locations[i]);
  return out.Close();
}

bool LoadHistoryFile(const fs::path& file, std::vector<std::string>& locations, int& current, int maxLevels) {
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  TSectionItemDatei in;
  in.SetFileName(file);
  if (!in.OpenForReading()) return false;
  // Bounds the loop whatever the file says: a stored count of 1000000 with maxLevels 50 reads 50
  // entries.
  const int64_t count = std::clamp<int64_t>(in.ReadInt64(kHistorySection, "Count", 0), 0, maxLevels);
  // Without a stored position the last entry is taken as the current one.
  const int64_t at = in.ReadInt64(kHistorySection, "Current", count - 1);
  locations.clear();
  for (int64_t i = 0; i < count; ++i) {
    std::string location = in.ReadString(kHistorySection, "Location" + std::to_string(i), "");
    if (!location.empty()) locations.push_back(std::move(location));
  }
  in.Close();
  // An empty history has the position -1; otherwise the position is kept within the entries
  // actually read, because empty ones were left out.
  current = locations.empty() ? -1 : int(std::clamp<int64_t>(at, 0, int64_t(locations.size()) - 1));
  return true;
}

}  // namespace explorer_files
