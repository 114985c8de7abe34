#pragma once
// The command classes in the order the program's class table registers them
// (InitUnit_CommandClasses in app/ProgramUnits.cpp), for code that loads whole shows.
#include <vector>

#include "audio/Wave_Command.h"
#include "control/Control_Command.h"
#include "devices/DMX_Command.h"
#include "devices/ZLNK_Command.h"
#include "presentation/LumaGRID_Command.h"

inline std::vector<const TCommandClassDescriptor*> ProgramCommandClasses() {
  std::vector<const TCommandClassDescriptor*> classes = {&TWaveReferenceCommand::ClassDescriptor(),
                                                         &TWaveVolumeCommand::ClassDescriptor(),
                                                         &TControlCommand::ClassDescriptor()};
  for (const TCommandClassDescriptor* c : LumaGRIDCommandClasses()) classes.push_back(c);
  for (const TCommandClassDescriptor* c : ZLNKCommandClasses()) classes.push_back(c);
  classes.push_back(&TDMXFadeValueCommand::ClassDescriptor());
  return classes;
}
