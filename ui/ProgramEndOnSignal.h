#pragma once
// SIGINT and SIGTERM end the program through its own exit, run from the main loop only:
// every box and dialog open at that moment is first answered with its safe default, so
// the code waiting on it returns before the program is taken down beneath it.
#include <cstdint>
#include <functional>

// Answers every open self-closing box with its safe answer, closes an open menu and rejects
// the modal dialog on top; the number of boxes, menus and dialogs that were open.
int CloseOpenDialogsForProgramEnd();

// Runs `endInOrder` once no box or dialog is open, no nested loop runs and `mayEndNow`
// (when set) agrees; after `giveUpMs` it runs whatever still waits.
void EndProgramAfterOpenDialogs(std::function<bool()> mayEndNow, std::function<void()> endInOrder,
                                uint32_t giveUpMs = 4000);

// The handler runs on the user-interface thread at each signal. Uninstall restores the
// default handling (the test programs).
bool InstallTerminationSignalHandlers(std::function<void()> onSignal);
void UninstallTerminationSignalHandlers();
