#pragma once
// Names that become paths: preset, warp and mask names are file names in their folders,
// never paths of their own.
#include <string>

// The name with every character that may not stand in a file name, "/", "\" and ":"
// included, made "_".
std::string ValidFileNamePart(const std::string& name);
// What follows the last "/", "\" or ":" of a name from a peer; "." and ".." give empty.
std::string BareName(const std::string& name);
