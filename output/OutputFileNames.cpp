/*
 * Turns names into single file name parts and holds two process-wide hooks, for file pushes and
 * for editor dialogs, in atomic pointers. The hooks are not owned here, so an installed object
 * must outlive its use.
 */
#include "output/OutputFileNames.h"

#include "foundation/Globale_Routines.h"

std::string ValidFileNamePart(const std::string& name) {
  std::string out = MakeValidFileName(name);
  // The cast keeps bytes of UTF-8 text, which are negative where char is signed, from counting as
  // control characters.
  for (char& c : out)
    if (c == '\\' || c == ':' || c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return out;
}

std::string BareName(const std::string& name) {
  const size_t cut = name.find_last_of("/\\:");
  std::string out = cut == std::string::npos ? name : name.substr(cut + 1);
  if (out == "." || out == "..") out.clear();
  return out;
}

#include <atomic>

#include "output/OutputFilePushes.h"

namespace {
std::atomic<IKEL_OutputFilePushes*> gPushes{nullptr};
}

IKEL_OutputFilePushes* SetOutputFilePushes(IKEL_OutputFilePushes* pushes) { return gPushes.exchange(pushes); }
IKEL_OutputFilePushes* GetOutputFilePushes() { return gPushes.load(); }

#include "output/OutputEditorDialogs.h"

namespace {
std::atomic<IKEL_OutputEditorDialogs*> gEditorDialogs{nullptr};
}

IKEL_OutputEditorDialogs* SetOutputEditorDialogs(IKEL_OutputEditorDialogs* dialogs) {
  return gEditorDialogs.exchange(dialogs);
}
IKEL_OutputEditorDialogs* GetOutputEditorDialogs() { return gEditorDialogs.load(); }
