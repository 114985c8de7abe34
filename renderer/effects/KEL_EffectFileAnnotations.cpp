/*
 * Scans effect files line by line for MOX comment markers and turns them into variable
 * descriptions, value presets, a render-target format with a pass count, and compile flags. The
 * readers load the whole file through ReadLines. Descriptions and presets then look only at the
 * lines LooseSection cuts out for one technique, while the format reader finds its technique line
 * by a stricter test and follows comments itself. Matching is plain text search, not parsing, so
 * marker spelling, letter case and single blanks matter.
 */
#include "renderer/effects/KEL_EffectFileAnnotations.h"

#include <charconv>
#include <fstream>
#include <optional>

#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"

namespace {

// Upper bound on the lines kept from one file; what follows is dropped without an error, so
// markers beyond it are not seen.
constexpr size_t kMaxLines = 1000000;

// The file's lines (CR LF or LF), none when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& fileName) {
  if (fileName.empty() || !FileExistsOrURL(fileName)) return std::nullopt;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line) && lines.size() < kMaxLines) {
    // The stream is opened in binary mode, so the CR of a CR LF ending is still there and would
    // otherwise end up in names and descriptions.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

// Strips blanks only; tabs and other white space stay part of the text.
std::string TrimLeft(const std::string& s) {
  const size_t p = s.find_first_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(p);
}

std::string TrimRight(const std::string& s) {
  const size_t p = s.find_last_not_of(' ');
  return p == std::string::npos ? std::string() : s.substr(0, p + 1);
}

bool Contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// The lines of the technique's section (description and preset readers): after the first
// line holding both "technique" and the name, up to the next line holding "technique".
std::vector<std::string> LooseSection(const std::vector<std::string>& lines, const std::string& technique) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < lines.size() && !(Contains(lines[i], "technique") && Contains(lines[i], technique.c_str()))) ++i;
  // The first increment steps over the technique line itself. When no line matched, i is already
  // past the end and the section comes back empty.
  for (++i; i < lines.size() && !Contains(lines[i], "technique"); ++i) out.push_back(lines[i]);
  return out;
}

// The whole text has to be a number, otherwise the result is 0: "1.5" gives 1.5 and "1.5x" gives
// 0. The leading plus is stepped over because from_chars does not accept one.
double FloatOf(const std::string& text) {
  double v = 0;
  const char* b = text.data();
  if (!text.empty() && text[0] == '+') ++b;
  const auto r = std::from_chars(b, text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() ? v : 0;
}

}  // namespace

// Reads one entry per marker line, split at the first blank: "// MOX:Radius Blur radius in pixels"
// gives the name "Radius" and the description "Blur radius in pixels". Lines without both parts
// are skipped, and the result is true only when at least one entry was found.
bool ReadShaderTechniqueParameterDescriptions(const std::string& fileName, const std::string& techniqueName,
                                              TKEL_ShaderTechniqueParameterDescriptionList& list) {
  list.clear();
  try {
    if (techniqueName.empty()) return false;
    auto lines = ReadLines(fileName);
    if (!lines) return false;
    for (const std::string& line : LooseSection(*lines, techniqueName)) {
      const size_t p = line.find("// MOX:");
      if (p == std::string::npos) continue;
      const std::string text = TrimLeft(line.substr(p + 7));
      const size_t blank = text.find(' ');
      if (blank == std::string::npos || blank == 0) continue;
      const std::string name = RemoveCharacter(' ', text.substr(0, blank));
      const std::string description = text.substr(blank + 1);
      if (name.empty() || description.empty()) continue;
      list.push_back({name, description});
    }
    return !list.empty();
  } catch (...) {
    return false;
  }
}

// Linear search in which the first match wins; description is left untouched when nothing matches.
bool FindShaderTechniqueParameterDescription(const std::string& name,
                                             const TKEL_ShaderTechniqueParameterDescriptionList& list,
                                             TKEL_ShaderTechniqueParameterDescription& description) {
  for (const auto& d : list)
    if (SameTextLocked(d.Name, name)) {
      description = d;
      return true;
    }
  return false;
}

bool ReadShaderTechniqueParameterPresets(const std::string& fileName, const std::string& techniqueName,
                                         TKEL_ShaderTechniqueParameterPresetList& presets) {
  presets.clear();
  try {
    if (techniqueName.empty()) return false;
    auto lines = ReadLines(fileName);
    if (!lines) return false;
    const std::vector<std::string> section = LooseSection(*lines, techniqueName);
    // Turns true with the first value line read. Presets that have a name but no values are still
    // listed, yet on their own they do not make the call succeed.
    bool any = false;
    for (size_t i = 0; i < section.size(); ++i) {
      const size_t p = section[i].find("// MOX-ValuepresetName:");
      if (p == std::string::npos) continue;
      TKEL_ShaderTechniqueParameterPreset preset;
      preset.Name = TrimLeft(section[i].substr(p + 23));
      if (preset.Name.empty()) continue;
      // Value lines follow; the first other non-empty line ends the preset and is used up.
      for (++i; i < section.size(); ++i) {
        const std::string& line = section[i];
        if (line.empty()) continue;
        const size_t q = line.find("MOX-Valuepreset:");
        if (q == std::string::npos) break;
        const std::string text = TrimLeft(line.substr(q + 16));
        const size_t blank = text.find(' ');
        if (blank == std::string::npos) continue;
        TKEL_ShaderTechniqueParameterPresetItem item;
        item.Name = TrimRight(text.substr(0, blank));
        std::string rest = text.substr(blank + 1);
        if (rest.size() < 2) continue;
        // Takes up to four numbers separated by single blanks; the rest keep their default 0.
        // "MOX-Valuepreset: Tint 1 0.5 0" fills Values with 1, 0.5, 0, 0.
        for (int k = 0; k < 4 && !rest.empty(); ++k) {
          const size_t e = rest.find(' ');
          item.Values[k] = FloatOf(rest.substr(0, e));
          rest = e == std::string::npos ? std::string() : rest.substr(e + 1);
        }
        preset.Items.push_back(std::move(item));
        any = true;
      }
      presets.push_back(std::move(preset));
    }
    return any;
  } catch (...) {
    return false;
  }
}

// Succeeds only for techniques with more than one pass. With a single pass it returns false, but
// passCount is 1 and formatName still holds whatever the marker gave.
bool ReadShaderRendertargetFormats(const std::string& fileName, const std::string& techniqueName,
                                   std::string& formatName, int& passCount) {
  formatName.clear();
  passCount = 0;
  try {
    if (techniqueName.empty()) return false;
    auto lines = ReadLines(fileName);
    if (!lines) return false;
    // The technique line: "technique" before the whole name.
    size_t i = 0;
    for (; i < lines->size(); ++i) {
      const std::string& l = (*lines)[i];
      const size_t t = l.find("technique");
      if (t == std::string::npos) continue;
      const size_t n = l.find(techniqueName, t);
      if (n == std::string::npos) continue;
      const size_t after = n + techniqueName.size();
      // Looks at the character behind the name, so a search for "Blur" passes over "technique
      // BlurWide", where a 'W' follows.
      if (after >= l.size() - 1 || l[after] == ' ' || l[after] == '\r' || l[after] == '\n' || l[after] == '/') break;
    }
    bool blockOpen = false;
    for (++i; i < lines->size(); ++i) {
      const std::string& l = (*lines)[i];
      const size_t open = l.find("/*"), close = l.find("*/");
      if (open != std::string::npos && (close == std::string::npos || close < open)) blockOpen = true;
      if (close != std::string::npos && (open == std::string::npos || open < close)) blockOpen = false;
      auto commented = [&](size_t p) {
        const size_t slashes = l.find("//");
        if (slashes != std::string::npos && slashes <= p) return true;
        return blockOpen && (open == std::string::npos || open <= p);
      };
      const size_t tech = l.find("technique");
      // Ends the section at the next live technique; one that is commented out does not cut the
      // pass count short.
      if (tech != std::string::npos && !commented(tech)) break;
      // Searched without the comment test, since the marker is itself a comment. A later marker in
      // the same technique replaces an earlier one.
      const size_t f = l.find("// MOX-ShaderRendertargetformat:");
      if (f != std::string::npos) {
        formatName = TrimRight(TrimLeft(l.substr(f + 32)));
        continue;
      }
      const size_t pass = l.find("pass ");
      if (pass != std::string::npos && !commented(pass)) ++passCount;
    }
    return passCount > 1;
  } catch (...) {
    return false;
  }
}

// Collects flags from the whole file, not from one technique, and ORs them over all marker lines.
// A line naming D3DXSHADER_DEBUG and D3DXSHADER_SKIPOPTIMIZATION gives 1 | 4 = 5.
// D3DXSHADER_OPTIMIZATION_LEVEL1 has the value 0 and so adds nothing, and names not in the table
// are ignored. An unreadable file leaves flags at 0.
void ReadShaderCompileFlags(const std::string& fileName, uint32_t& flags) {
  using namespace KELShaderFlags;
  flags = 0;
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"D3DXSHADER_AVOID_FLOW_CONTROL", D3DXSHADER_AVOID_FLOW_CONTROL},
      {"D3DXSHADER_DEBUG", D3DXSHADER_DEBUG},
      {"D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY", D3DXSHADER_ENABLE_BACKWARDS_COMPATIBILITY},
      {"D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT", D3DXSHADER_FORCE_PS_SOFTWARE_NOOPT},
      {"D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT", D3DXSHADER_FORCE_VS_SOFTWARE_NOOPT},
      {"D3DXSHADER_IEEE_STRICTNESS", D3DXSHADER_IEEE_STRICTNESS},
      {"D3DXSHADER_NO_PRESHADER", D3DXSHADER_NO_PRESHADER},
      {"D3DXSHADER_OPTIMIZATION_LEVEL0", D3DXSHADER_OPTIMIZATION_LEVEL0},
      {"D3DXSHADER_OPTIMIZATION_LEVEL1", D3DXSHADER_OPTIMIZATION_LEVEL1},
      {"D3DXSHADER_OPTIMIZATION_LEVEL2", D3DXSHADER_OPTIMIZATION_LEVEL2},
      {"D3DXSHADER_OPTIMIZATION_LEVEL3", D3DXSHADER_OPTIMIZATION_LEVEL3},
      {"D3DXSHADER_PARTIALPRECISION", D3DXSHADER_PARTIALPRECISION},
      {"D3DXSHADER_PREFER_FLOW_CONTROL", D3DXSHADER_PREFER_FLOW_CONTROL},
      {"D3DXSHADER_SKIPOPTIMIZATION", D3DXSHADER_SKIPOPTIMIZATION},
      {"D3DXSHADER_SKIPVALIDATION", D3DXSHADER_SKIPVALIDATION},
      {"D3DXSHADER_USE_LEGACY_D3DX9_31_DLL", D3DXSHADER_USE_LEGACY_D3DX9_31_DLL},
  };
  try {
    auto lines = ReadLines(fileName);
    if (!lines) return;
    for (const std::string& l : *lines) {
      const size_t m = l.find("MOX: Compileflags=");
      if (m == std::string::npos) continue;
      for (const auto& [name, flag] : kNames) {
        // Only the first occurrence on the line counts, so one before the marker does not.
        const size_t at = l.find(name);
        if (at != std::string::npos && at > m) flags |= flag;
      }
    }
  } catch (...) {
    // Drops the flags gathered so far, so a failure halfway does not hand out a partial set.
    flags = 0;
  }
}
