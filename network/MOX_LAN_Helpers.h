#pragma once
// Small helpers of the networking code: file-extension replacement, folder chains and the
// computer's own name.
#include <string>

// Blanks and leading dots leave the extension; an empty one keeps the dot ("b.txt" -> "b."),
// which lets names be compared without their extensions.
std::string ChangeFileExtension(const std::string& fileName, const std::string& extension);
// Creates the folder and its missing parents; false on an empty path or a failed step.
bool CreateFolderChain(const std::string& path);
// The machine's host name (upper case is left to the callers).
std::string GetLocalComputerName();
