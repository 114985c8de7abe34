#pragma once
// Start-up and shut-down of the streaming-media units, in the program's unit order, and the
// templates that describe the system's own filters.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Globale_Routines.h"

struct TKEL_FilterTemplate {
  std::string Name;
  TGUID CLSID;
  TGUID Category;
  uint32_t Merit = 0;
  int32_t PinCount = 0;
  std::string PinName;     // of the one input pin, when there is one
  TGUID PinMajortype;      // the pin's one media type; subtype any
};

// The templates added by the units below (the texture renderer and the URL source).
std::vector<TKEL_FilterTemplate> SystemFilterTemplates();

// Saves the floating-point environment, creates the empty stream infos and the one
// streaming-media objects manager.
void InitUnit_KEL_StreamingMEDIA_BaseClasses();
void FinalizeUnit_KEL_StreamingMEDIA_BaseClasses();
void InitUnit_KEL_VideoRenderFilter();
void FinalizeUnit_KEL_VideoRenderFilter();
void InitUnit_KEL_URLStreamingSource();
void FinalizeUnit_KEL_URLStreamingSource();
