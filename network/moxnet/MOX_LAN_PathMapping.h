#pragma once
// Where a MOX-NET client keeps what a server names: server paths mapped into the download
// root ("[_D_]" stands for a drive, warps and masks go to "MOX/Warps" and
// "MOX/SoftedgeMasks"), and the check that a name received for writing ends inside the root
// (an undo snapshot: inside the open project's undo folder). "\" and "/" both separate.
#include <string>

// The Part's mapping. root: the download root (no trailing separator needed). undoFolder:
// the open project's undo folder, empty when none.
std::string MapServerPathToLocal(const std::string& serverPath, bool forceMapping, const std::string& root,
                                 const std::string& undoFolder = {});
// "[_D_]/a/b" -> "D:/a/b"; other text unchanged.
std::string ResolveDrivePlaceholder(const std::string& path);

struct TReceivedTarget {
  bool Allowed = false;
  std::string LocalPath;  // where the file is written
  std::string Refusal;    // why not, for the log
};
// A name received for writing ("^SendFile=", "^SendStringFileInPlace=", "^ForceFileUpload=",
// head configurations): mapped, then refused when it holds a control character or "..", is a URL or a network path,
// holds a drive placeholder outside the root, or ends (lexically or through a link) outside
// the root, or the undo folder for an undo snapshot. inlineFile: only warp, soft-edge warp,
// mask and preset files may arrive inline.
TReceivedTarget CheckReceivedTarget(const std::string& serverName, const std::string& root,
                                    const std::string& undoFolder = {}, bool inlineFile = false);
