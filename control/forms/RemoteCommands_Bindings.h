#pragma once
// Where the remote-commands manager meets the windows: the main window's actions for the
// dot-commands, the commander's view of the ID string and its options, and the menu of
// the command table that the command editors open. The program installs them once its
// windows exist and removes them before they go. User-interface thread only.
#include "control/remote/KEL_RemoteCommands_Manager.h"

// Pops up the menu of the command table at the mouse cursor: the chosen command, nullptr
// for "- CANCEL / EXIT -" or when the menu was closed.
const TKEL_RemoteCommand_CustomCommand* SelectCommandByMenu(TKEL_RemoteCommands_Manager& manager);

void InstallRemoteCommandsBindings(TKEL_RemoteCommands_Manager* manager);
void RemoveRemoteCommandsBindings(TKEL_RemoteCommands_Manager* manager);
