#include "explorer/ExplorerFileCommands.h"

#include <QByteArray>
#include <QFile>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "foundation/Datei_SectionItem.h"
#include "foundation/Globale_FileRoutines.h"

namespace fs = std::filesystem;

namespace explorer_files {

namespace {
// The desktop's own marker of a cut: its first line is "cut" or "copy".
constexpr const char* kCutMime = "x-special/gnome-copied-files";

bool Exists(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec));
}

bool Inside(const fs::path& item, const fs::path& folder) {
  const fs::path a = fs::weakly_canonical(item), b = fs::weakly_canonical(folder);
  auto i = a.begin();
  for (auto j = b.begin(); j != b.end(); ++j, ++i)
    if (i == a.end() || *i != *j) return false;
  return true;
}

bool CopyItem(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(from, ec);
  if (fs::is_symlink(status))
    fs::copy_symlink(from, to, ec);
  else if (fs::is_directory(status))
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  else
    fs::copy_file(from, to, ec);
  return !ec;
}
}  // namespace

bool RenameItem(const fs::path& item, const std::string& newName, fs::path* renamed) {
  if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos) return false;
  if (!Exists(item)) return false;
  const fs::path target = item.parent_path() / newName;
  if (target == item) return true;
  if (Exists(target)) return false;
  TLongPathCacheBypass bypass;
  std::error_code ec;
  fs::rename(item, target, ec);
  if (ec) return false;
  if (renamed) *renamed = target;
  return true;
}

fs::path FreeNameIn(const fs::path& folder, const std::string& name) {
  fs::path candidate = folder / name;
  const fs::path n(name);
  const std::string stem = n.stem().string(), ext = n.extension().string();
  for (int i = 2; Exists(candidate); ++i) candidate = folder / (stem + " (" + std::to_string(i) + ")" + ext);
  return candidate;
}

std::vector<fs::path> PasteItems(const std::vector<fs::path>& items, const fs::path& folder, bool move) {
  std::vector<fs::path> made;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return made;
  TLongPathCacheBypass bypass;
  for (const fs::path& item : items) {
    if (!Exists(item)) continue;
    const bool sameFolder = fs::equivalent(item.parent_path(), folder, ec);
    if (move && (sameFolder || (fs::is_directory(item, ec) && !fs::is_symlink(item, ec) && Inside(folder, item)))) continue;
    if (!move && fs::is_directory(item, ec) && !fs::is_symlink(item, ec) && Inside(folder, item)) continue;
    const fs::path target = FreeNameIn(folder, item.filename().string());
    if (move) {
      fs::rename(item, target, ec);
      if (ec) {
        // Another file system: copied, then the original goes.
        if (!CopyItem(item, target)) continue;
        fs::remove_all(item, ec);
      }
    } else if (!CopyItem(item, target)) {
      continue;
    }
    made.push_back(target);
  }
  return made;
}

bool MoveToTrash(const fs::path& item) {
  TLongPathCacheBypass bypass;
  QFile file(QString::fromStdString(item.string()));
  return file.moveToTrash();
}

fs::path NewFolderIn(const fs::path& folder) {
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return {};
  const fs::path made = FreeNameIn(folder, "New folder");
  TLongPathCacheBypass bypass;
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
    if (value.rfind("$HOME", 0) == 0) return homePath / value.substr(value.size() > 5 && value[5] == '/' ? 6 : 5);
    if (!value.empty() && value.front() == '/') return value;
  }
  return homePath / "Templates";
}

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
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) items.emplace_back(url.toLocalFile().toStdString());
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
  for (size_t i = 0; i < columns.size() && int64_t(i) < count; ++i) {
    const std::string key = "Column" + std::to_string(i) + "_";
    TExplorerColumn& c = columns[i];
    c.Visible = in.ReadBool(kColumnsSection, key + "Visible", c.Visible);
    c.Width = int(std::clamp<int64_t>(in.ReadInt64(kColumnsSection, key + "Width", c.Width), 0, 4000));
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
  const int64_t count = std::clamp<int64_t>(in.ReadInt64(kHistorySection, "Count", 0), 0, maxLevels);
  const int64_t at = in.ReadInt64(kHistorySection, "Current", count - 1);
  locations.clear();
  for (int64_t i = 0; i < count; ++i) {
    std::string location = in.ReadString(kHistorySection, "Location" + std::to_string(i), "");
    if (!location.empty()) locations.push_back(std::move(location));
  }
  in.Close();
  current = locations.empty() ? -1 : int(std::clamp<int64_t>(at, 0, int64_t(locations.size()) - 1));
  return true;
}

}  // namespace explorer_files
