// The component lists, their cache files and the blacklist.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <fstream>

#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_FileRoutines.h"
#include "foundation/Globale_Routines.h"
#include "foundation/Program_Log.h"
#include "media/KEL_StreamingMEDIA_Manager.h"

namespace {

namespace fs = std::filesystem;

// A missing or unreadable file gives the same empty list as an empty one. Binary mode with the
// trailing CR cut lets lines ending in CRLF and in bare LF read alike. Empty lines are kept, since
// RescanFilters compares the lines by position.
std::vector<std::string> ReadLines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Replaced whole, so a crash leaves the old list or the new one.
bool WriteLines(const fs::path& file, const std::vector<std::string>& lines) {
  // The error code keeps create_directories from throwing; the result comes from the replacement
  // below alone.
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  std::string text;
  for (const auto& line : lines) text.append(line).append("\r\n");
  return ReplaceFileDurably(file, text);
}

// Writes each entry as a four-digit index directly followed by the name: index 7 with
// "demuxer:avi" becomes "0007demuxer:avi". ReadIndexed takes exactly four characters back, so the
// width must change in both places together.
std::vector<std::string> IndexedLines(const std::vector<std::pair<int32_t, std::string>>& list) {
  std::vector<std::string> lines;
  for (const auto& [index, name] : list) {
    char number[16];
    std::snprintf(number, sizeof number, "%.4d", index);
    lines.push_back(number + name);
  }
  return lines;
}

std::vector<std::pair<int32_t, std::string>> ReadIndexed(const fs::path& file) {
  std::vector<std::pair<int32_t, std::string>> list;
  for (const auto& line : ReadLines(file)) {
    // Stays in place when the line does not begin with four digits; the entry is then kept under
    // this index rather than skipped, with whatever follows the fourth character as its name, cut
    // at 1000 characters.
    int32_t index = 99999999;
    const std::string digits = line.substr(0, 4);
    if (digits.size() == 4 && digits.find_first_not_of("0123456789") == std::string::npos) index = std::stoi(digits);
    list.emplace_back(index, line.size() > 4 ? line.substr(4, 1000) : std::string());
  }
  return list;
}

fs::path ConfigFile(const char* name) { return ConfigurationPath / name; }

}  // namespace

void LogStreamingMessage(const std::string& text) { WriteLogLine(text, true, "streamingMEDIA base"); }

// Fragments are tested against the lower-cased name, but the blacklist is asked with the name as
// written, and not at all without a manager. "filter:abuffer", for example, is refused for the
// fragment "buffer", wherever that stands in the name.
bool IsFilterAllowed(TGlobal_streamingMEDIAObjectsManager* manager, const std::string& name, bool strict) {
  (void)strict;  // the strict list names Windows filters only; no FFmpeg component matches it
  const std::string lower = LowerCase(name);
  auto contains = [&](const char* fragment) { return lower.find(fragment) != std::string::npos; };
  for (const char* f : {"orbnsvsource", "photo story source filter", "screen capture filter"})
    if (contains(f)) return false;
  for (const char* f : {"bda ", "bda-", "wmt "})
    if (lower.rfind(f, 0) == 0) return false;
  for (const char* f : {"avi_renderer", "vbi surface", "audio source", "i-media", "sigma realmagic",
                        "nvidia cd audio reader", "pp ces", "editing", "slideshow", "declicker", "buffer"})
    if (contains(f)) return false;
  if (manager && manager->IsUnusedCodec(name)) return false;
  return true;
}

// The order of the result is part of its meaning: RescanFilters stores positions in this list as
// indexes and compares a cached list with it entry by entry.
std::vector<std::string> EnumerateComponents() {
  avdevice_register_all();
  std::set<const AVInputFormat*> devices;
  for (const AVInputFormat* d = av_input_video_device_next(nullptr); d; d = av_input_video_device_next(d))
    devices.insert(d);
  for (const AVInputFormat* d = av_input_audio_device_next(nullptr); d; d = av_input_audio_device_next(d))
    devices.insert(d);
  std::vector<std::string> names;
  void* state = nullptr;
  // FFmpeg's demuxer iteration can also yield the registered input devices; the set collected
  // above keeps them out, so that they appear under "device:" instead.
  while (const AVInputFormat* f = av_demuxer_iterate(&state))
    if (!devices.count(f)) names.push_back(std::string("demuxer:") + f->name);
  // An iteration keeps its place in state and starts from the beginning when that is null, hence
  // the reset before each one.
  state = nullptr;
  while (const AVCodec* c = av_codec_iterate(&state))
    if (av_codec_is_decoder(c)) names.push_back(std::string("decoder:") + c->name);
  state = nullptr;
  while (const AVFilter* f = av_filter_iterate(&state)) names.push_back(std::string("filter:") + f->name);
  for (const AVInputFormat* d = av_input_video_device_next(nullptr); d; d = av_input_video_device_next(d))
    names.push_back(std::string("device:") + d->name);
  for (const AVInputFormat* d = av_input_audio_device_next(nullptr); d; d = av_input_audio_device_next(d))
    names.push_back(std::string("device:") + d->name);
  return names;
}

void TGlobal_streamingMEDIAObjectsManager::LoadUnusedCodecs() {
  std::lock_guard guard(FilterLock);
  UnusedCodecs.clear();
  for (const auto& line : ReadLines(ConfigFile("Unused_Codecs.txt")))
    if (!line.empty()) UnusedCodecs.insert(line);
}

bool TGlobal_streamingMEDIAObjectsManager::SaveUnusedCodecs() {
  std::lock_guard guard(FilterLock);
  return WriteLines(ConfigFile("Unused_Codecs.txt"), {UnusedCodecs.begin(), UnusedCodecs.end()});
}

void TGlobal_streamingMEDIAObjectsManager::AddUnusedCodec(const std::string& name) {
  std::lock_guard guard(FilterLock);
  UnusedCodecs.insert(name);
}
void TGlobal_streamingMEDIAObjectsManager::RemoveUnusedCodec(const std::string& name) {
  std::lock_guard guard(FilterLock);
  UnusedCodecs.erase(name);
}
bool TGlobal_streamingMEDIAObjectsManager::IsUnusedCodec(const std::string& name) {
  std::lock_guard guard(FilterLock);
  return UnusedCodecs.count(name) > 0;
}

// Replaces the whole blacklist, leaving out empty names. The result tells whether it reached the
// disk; the list in memory has changed either way.
bool TGlobal_streamingMEDIAObjectsManager::SetUnusedCodecs(const std::vector<std::string>& names) {
  bool saved = false;
  {
    std::lock_guard guard(FilterLock);
    UnusedCodecs.clear();
    for (const auto& name : names)
      if (!name.empty()) UnusedCodecs.insert(name);
    // SaveUnusedCodecs takes FilterLock again on this thread, so the lock has to be a recursive
    // one. RescanFilters needs the same for its calls to IsFilterAllowed.
    saved = SaveUnusedCodecs();
  }
  // Forced, because the cache test compares component names alone and would not notice a changed
  // blacklist.
  RescanFilters(true);
  return saved;
}

namespace {

void DescribeOptions(const AVClass* priv, std::string& text) {
  if (!priv) return;
  for (const AVOption* o = priv->option; o && o->name; ++o) {
    // Constants are the named values of other options, not options that can be set themselves.
    if (o->type == AV_OPT_TYPE_CONST) continue;
    text += std::string("  -") + o->name;
    if (o->help) text += std::string("  ") + o->help;
    text += "\n";
  }
}

}  // namespace

// Splits at the first colon: "decoder:h264" looks up the decoder h264. The text is begun by head
// once the component is found, so a name without a colon, an unknown kind or an unknown component
// gives an empty string.
std::string DescribeMediaComponent(const std::string& name) {
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return {};
  const std::string kind = name.substr(0, colon), id = name.substr(colon + 1);
  std::string text;
  const auto head = [&](const char* longName) { text = name + "\n" + (longName ? longName : "") + "\n"; };
  if (kind == "decoder") {
    if (const AVCodec* c = avcodec_find_decoder_by_name(id.c_str())) {
      head(c->long_name);
      DescribeOptions(c->priv_class, text);
    }
  } else if (kind == "demuxer" || kind == "device") {
    if (kind == "device") avdevice_register_all();
    if (const AVInputFormat* f = av_find_input_format(id.c_str())) {
      head(f->long_name);
      DescribeOptions(f->priv_class, text);
    }
  } else if (kind == "filter") {
    if (const AVFilter* f = avfilter_get_by_name(id.c_str())) {
      head(f->description);
      DescribeOptions(f->priv_class, text);
    }
  }
  return text;
}

void TGlobal_streamingMEDIAObjectsManager::RescanFilters(bool forceRescan) {
  std::lock_guard guard(FilterLock);
  const std::vector<std::string> components = EnumerateComponents();
  SourceFilterNames.clear();
  SplitterNames.clear();
  lastScanUsedCache_ = false;
  const fs::path filters = ConfigFile("CurrentFilters.txt"), sources = ConfigFile("CurrentSources.txt"),
                 splitters = ConfigFile("CurrentSplitters.txt");
  std::error_code ec;
  if (!forceRescan && fs::exists(filters, ec) && fs::exists(sources, ec) && fs::exists(splitters, ec)) {
    LogStreamingMessage("Loading filters...");
    FilterNames = ReadLines(filters);
    // The cache counts only if its filter list has the same entries in the same order as the
    // components found now; otherwise the stored indexes would point at other components.
    bool valid = FilterNames.size() == components.size();
    for (size_t i = 0; valid && i < components.size(); ++i) valid = SameTextLocked(FilterNames[i], components[i]);
    if (valid) {
      SourceFilterNames = ReadIndexed(sources);
      SplitterNames = ReadIndexed(splitters);
      lastScanUsedCache_ = true;
      LogStreamingMessage("Loading filters OK");
      return;
    }
  }
  FilterNames = components;
  for (size_t i = 0; i < components.size(); ++i) {
    const std::string& name = components[i];
    // Skipped entries leave gaps in the indexes: i counts all components, so a stored index is a
    // position in FilterNames and not in the shorter lists.
    if (!IsFilterAllowed(this, name, false)) continue;
    // A demuxer splits a file into streams; a device is a source of its own.
    if (name.rfind("demuxer:", 0) == 0) SplitterNames.emplace_back(int32_t(i), name);
    if (name.rfind("device:", 0) == 0) SourceFilterNames.emplace_back(int32_t(i), name);
  }
  // The filter list vouches for the other two: it goes while they are written and comes
  // back last, so lists cut off between two files are scanned again.
  fs::remove(filters, ec);
  if (WriteLines(splitters, IndexedLines(SplitterNames)) && WriteLines(sources, IndexedLines(SourceFilterNames)))
    WriteLines(filters, FilterNames);
  LogStreamingMessage("Scanning filters OK");
}

// This getter and the two below return copies made under the lock, so a caller may walk its list
// while a rescan replaces the members.
std::vector<std::string> TGlobal_streamingMEDIAObjectsManager::GetFilterNames() {
  std::lock_guard guard(FilterLock);
  return FilterNames;
}
std::vector<std::pair<int32_t, std::string>> TGlobal_streamingMEDIAObjectsManager::GetSourceFilterNames() {
  std::lock_guard guard(FilterLock);
  return SourceFilterNames;
}
std::vector<std::pair<int32_t, std::string>> TGlobal_streamingMEDIAObjectsManager::GetSplitterNames() {
  std::lock_guard guard(FilterLock);
  return SplitterNames;
}
