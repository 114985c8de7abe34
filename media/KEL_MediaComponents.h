#pragma once
// FFmpeg components as the filters of a source's chain: "demuxer:", "decoder:", "filter:"
// or "device:" followed by FFmpeg's own name, each with a GUID made from that text.
#include <string>
#include <vector>

#include "foundation/Globale_Routines.h"

TGUID ComponentGUID(const std::string& componentName);
// True when this machine's FFmpeg has the component; a name of another form is not.
bool IsComponentAvailable(const std::string& componentName);

// The names FFmpeg may open for a source name, tried in order, and the protocols allowed
// while doing so. Empty for a name that is neither a plain file nor a URL of a known scheme.
std::vector<std::string> MediaOpenCandidates(const std::string& name, std::string& protocols);
