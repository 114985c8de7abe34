/*
 * Turns a path named by a server into a path under the client's download root, and decides whether
 * a received file may be written there. MapServerPathToLocal only rewrites text and never looks at
 * the disk. CheckReceivedTarget first refuses names by their text, then maps the rest with forced
 * mapping, and finally tests the result against the confining folder, lexically and with links
 * resolved. The order matters: the disk is consulted only for a path that already lies inside by
 * its text. Separators are unified to "/" before paths are compared.
 */
#include "network/moxnet/MOX_LAN_PathMapping.h"

#include <filesystem>
#include <system_error>

#include "foundation/FileTypes.h"
#include "foundation/Globale_Routines.h"

namespace fs = std::filesystem;

namespace {

std::string Slashes(std::string text) {
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

// A lone "/" is kept, so the file system root does not become an empty string.
std::string WithoutTrailingSlash(std::string text) {
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// Slashes are unified first, so "\\host\share" is recognised as a network path just like
// "//host/share".
bool IsUrlOrNetworkPath(const std::string& path) {
  const std::string p = Slashes(path);
  return p.find("://") != std::string::npos || p.rfind("//", 0) == 0 || ContainsText(path, "http:") ||
         ContainsText(path, "https:") || ContainsText(path, "ftp:");
}

bool HasPlaceholder(const std::string& path) {
  const size_t open = path.find("[_");
  return open != std::string::npos && path.find("_]", open + 2) != std::string::npos;
}

std::string FileNamePart(const std::string& path) {
  const std::string p = Slashes(path);
  const size_t at = p.rfind('/');
  return at == std::string::npos ? p : p.substr(at + 1);
}

// Compares whole path parts, so "a/../b" is caught while a file called "a..b" passes. The loop
// bound includes the end of the text, so a last part of ".." is seen too.
bool HasDotDot(const std::string& path) {
  const std::string p = Slashes(path);
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (p.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// The closing "/" in the prefix keeps "/srv/media2/x" from counting as inside "/srv/media". The
// folder itself is not inside either, because something must follow the prefix.
bool InsideFolder(const std::string& file, const std::string& folder) {
  const std::string prefix = WithoutTrailingSlash(folder) + "/";
  return file.size() > prefix.size() && SameTextLocked(std::string_view(file).substr(0, prefix.size()), prefix);
}

// weakly_canonical resolves links in the part of the path that exists and accepts a missing rest.
// An error gives an empty string, which CheckReceivedTarget takes as a refusal.
std::string Canonical(const fs::path& p) {
  std::error_code ec;
  const fs::path c = fs::weakly_canonical(p, ec);
  return ec ? std::string() : c.lexically_normal().string();
}

bool IsInlineFileType(const std::string& name) {
  return IsWarpFile(name) || IsSoftedgeMaskFile(name) || HasFileTypeExtension(name, SoftedgeWarpFileType) ||
         HasFileTypeExtension(name, MultiHeadPresetFileType) || HasFileTypeExtension(name, CommandInputPresetFileType) ||
         HasFileTypeExtension(name, NetAdapterPresetFileType);
}

}  // namespace

// The letters between "[_" and "_]" become the drive. Text without a complete pair is returned as
// it came.
std::string ResolveDrivePlaceholder(const std::string& path) {
  const size_t open = path.find("[_");
  if (open == std::string::npos) return path;
  const size_t close = path.find("_]", open + 2);
  if (close == std::string::npos) return path;
  return path.substr(open + 2, close - open - 2) + ":" + path.substr(close + 2);
}

std::string MapServerPathToLocal(const std::string& serverPath, bool forceMapping, const std::string& root,
                                 const std::string& undoFolder) {
  if (IsUrlOrNetworkPath(serverPath)) return serverPath;
  const std::string base = WithoutTrailingSlash(Slashes(root)) + "/";
  const std::string name = FileNamePart(serverPath);
  // A project file goes straight into the root, even when it is relative and mapping is not
  // forced.
  if (IsProjectFile(serverPath, false)) return base + name;
  const std::string path = Slashes(serverPath);
  const bool absolute = path.find(':') != std::string::npos || path.rfind('/', 0) == 0;
  // A path that already holds a placeholder has been mapped before; mapping it again would nest
  // it. A relative path stays as it is unless mapping is forced.
  if (!(forceMapping || absolute) || HasPlaceholder(path)) return serverPath;
  if (IsUndoFile(serverPath) && !undoFolder.empty()) return WithoutTrailingSlash(Slashes(undoFolder)) + "/" + name;
  if (IsWarpFile(serverPath)) return base + "MOX/Warps/" + name;
  if (IsSoftedgeMaskFile(serverPath) || HasFileTypeExtension(serverPath, SoftedgeWarpFileType))
    return base + "MOX/SoftedgeMasks/" + name;
  std::string folder = path.substr(0, path.size() - name.size());
  std::string placeholder;
  const size_t colon = folder.find(':');
  if (colon != std::string::npos && colon >= 1) {
    // The drive becomes a folder name, so characters not fit for one are dropped. With root
    // "/srv", "D:\Media\clip.avi" gives drive "D", placeholder "[_D_]/" and folder "Media/", hence
    // "/srv/[_D_]/Media/clip.avi".
    std::string drive;
    for (char c : folder.substr(0, colon))
      if (std::string("*/:<>?\\|").find(c) == std::string::npos) drive += c;
    if (!drive.empty()) placeholder = "[_" + drive + "_]/";
  }
  if (folder.size() > 1) {
    // A folder already under the root loses that prefix, as base is put in front again below:
    // "/srv/a/" becomes "a/".
    if (LowerCase(folder).rfind(LowerCase(base), 0) == 0) {
      folder = folder.substr(base.size());
    } else if (colon != std::string::npos) {
      // Skips the colon and the slash after it, as the placeholder now stands for the drive.
      folder = folder.substr(std::min(folder.size(), colon + 2));
    } else if (folder[0] == '/') {
      folder = folder.substr(1);  // a server's absolute path goes under the root
    }
  }
  return base + placeholder + folder + name;
}

TReceivedTarget CheckReceivedTarget(const std::string& serverName, const std::string& root, const std::string& undoFolder,
                                    bool inlineFile) {
  TReceivedTarget t;
  if (serverName.empty()) {
    t.Refusal = "empty name";
    return t;
  }
  // A NUL would end the name where the file system reads it, after the type was judged.
  for (const char c : serverName)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      t.Refusal = "a control character";
      return t;
    }
  if (IsUrlOrNetworkPath(serverName)) {
    t.Refusal = "a URL or network path";
    return t;
  }
  // Must come before the mapping, which for some file types keeps only the file name and would
  // hide the "..".
  if (HasDotDot(serverName)) {
    t.Refusal = "a \"..\" part";
    return t;
  }
  if (inlineFile && !IsInlineFileType(serverName)) {
    t.Refusal = "not a warp, mask or preset file";
    return t;
  }
  std::string local = Slashes(MapServerPathToLocal(serverName, true, root, undoFolder));
  // An undo snapshot is confined to the undo folder instead of the root, matching where the
  // mapping puts it.
  const bool snapshot = IsUndoFile(serverName) && !undoFolder.empty();
  const std::string confine = WithoutTrailingSlash(Slashes(snapshot ? undoFolder : root));
  // This applies to "[_D_]/a.avi", which the mapping returns unchanged.
  if (!local.empty() && local[0] != '/') local = confine + "/" + local;  // a relative name stays under the root
  // Judged lexically first, then on the real folders, so that no link leads out.
  const std::string lexical = fs::path(local).lexically_normal().string();
  if (!InsideFolder(lexical, confine)) {
    t.Refusal = HasPlaceholder(serverName) ? "a drive placeholder outside the download root" : "outside the download root";
    return t;
  }
  const std::string canonicalRoot = Canonical(confine);
  // The parent folder is resolved rather than the file, which may not exist yet. It may equal the
  // root, a case InsideFolder alone would reject.
  const std::string canonicalFolder = Canonical(fs::path(lexical).parent_path());
  if (canonicalRoot.empty() || canonicalFolder.empty() ||
      !(SameTextLocked(canonicalFolder, canonicalRoot) || InsideFolder(canonicalFolder, canonicalRoot))) {
    t.Refusal = "a link leads out of the download root";
    return t;
  }
  std::error_code ec;
  // The parent check does not cover the last part of the path: an existing link there could lead a
  // write elsewhere. A missing file is no link and passes.
  if (fs::is_symlink(lexical, ec)) {
    t.Refusal = "the target is a link";
    return t;
  }
  t.Allowed = true;
  t.LocalPath = lexical;
  return t;
}
