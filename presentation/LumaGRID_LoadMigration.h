// The object tracks of files before 4.09 brought to the load-object layout of the newer
// ones: a load command starts at its first colour fade with the time before it as its
// load time and lasts until the next one; load commands without a picture or connected
// object go, and modifier images last until the next one.
#pragma once

#include <cstdint>

class TCommandListmanager;

// Does nothing for files of 4.09 and later (version in hundredths).
void MigrateLumaGRIDObjectTracks(TCommandListmanager& store, int64_t versionHundredths);

// The unit installs the migration in the project loader and takes it out again.
void InitUnit_LumaGRID_LoadMigration();
void FinalizeUnit_LumaGRID_LoadMigration();
