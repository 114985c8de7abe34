#pragma once
// Makes the output forms' frames the ones the settings dialogs and the server window ask
// for (editor/OutputSettingsFrames.h).
void InstallOutputSettingsFrames();
void UninstallOutputSettingsFrames();
