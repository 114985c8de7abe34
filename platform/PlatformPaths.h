#pragma once
// Where the program and the user's folders lie on this machine.
#include <filesystem>
#include <string>

namespace platform {

// Full path of the running executable (/proc/self/exe unless overridden).
std::filesystem::path ProgramFilePath();
// Tests and tools may point the program elsewhere; an empty path restores the default.
void SetProgramFilePath(const std::filesystem::path& file);

// Per-user folders; none of them is created here.
std::filesystem::path UserConfigFolder();     // $XDG_CONFIG_HOME or ~/.config
std::filesystem::path UserDataFolder();       // $XDG_DATA_HOME or ~/.local/share
std::filesystem::path UserDocumentsFolder();  // XDG documents folder (~/Documents)
std::filesystem::path SystemTempFolder();     // $TMPDIR or /tmp

// Private per-user folder (0700) for lock files and events; created on demand.
// $XDG_RUNTIME_DIR/Orvel_server, else /tmp/Orvel_server-<uid>.
std::filesystem::path RuntimeFolder();

// Name of the folder under the user's configuration folder that holds the registry store.
inline constexpr const char* kVendorFolderName = "Orvel_server";

namespace detail {
// File-name form of an object name (mutexes, events): bytes outside [A-Za-z0-9._-]
// become %XX, so distinct names stay distinct; very long names are shortened with a hash.
std::string RuntimeFileName(const std::string& name);
// Makes Folder with mode 0700 when missing. With OwnedByUser (a folder in a shared place
// such as /tmp) it throws std::runtime_error when the folder is a symbolic link, not a
// folder, or not owned by the current user, and sets its mode to 0700.
void EnsurePrivateFolder(const std::filesystem::path& folder, bool ownedByUser);
}  // namespace detail

}  // namespace platform
