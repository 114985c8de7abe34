/*
 * Gives each timeline edit mode its status text, cursor, track kind, focus rule and action name. A
 * mode's number is the index of its row, and the table's length yields EditModeCount. The check at
 * the end compares numbers, not contents, so the order of the rows has to be kept by hand when a
 * mode is added or moved.
 */
#pragma once
// The timeline's edit modes: one row each, in the order of the EditMode... values
// (project/BaseSpurControl.h). The count of modes is this table's; a mode without its row
// does not compile.
#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/Globale_ProgramState.h"
#include "project/BaseSpurControl.h"

// Stays a plain aggregate of constants, so the table can be built at compile time. The two texts
// point to string literals, which live as long as the program.
struct TSBMDescription {
  const char* Description;
  int32_t Cursor;
  int32_t TrackKind;   // 0 any, 1 wave, 2 ZLNK, 3 control, 4 LumaGRID, 5 DMX
  int32_t DropFocus;   // 1: entering the mode clears the focused command
  const char* Action;  // the action whose image the mode shows (nullptr: none of its own)
};

// to_array takes the length from the rows, so there is no size to keep in step. Read across, the
// row for Z-LNK flash commands gives its text, its cursor, track kind 2 (ZLNK), 0 for keeping the
// focused command and the action that lends its image.
inline constexpr std::array EditModeTable = std::to_array<TSBMDescription>({
    {" Mode: Playback only (Locked) ", crLocked, 0, 0, nullptr},
    {" Mode: Editing (Unlocked) ", crDefault, 0, 0, nullptr},
    {" Mode: Mark area ", crMarkArea, 0, 0, "Action_Area_CreateWithTheMouse"},
    {" Commands: Select commands within rectangle ", crSelectRect, 0, 0, "Action_Commands_Select_WithinMouseRectangle"},
    {" Edit: Paste clipboard data ", crPasteClipboard, 0, 1, "Action_Edit_Paste"},
    {" Commands: Scale / stretch selected commands ", crDefault, 0, 0, "Action_EditMode_Function_StretchSelectedCommands"},
    {" Wave: Insert sample ", crInsertCustom, 1, 1, "Action_EditMode_Wave_InsertSample"},
    {" Wave: Insert volume-points ", crInsertVolumePoint, 1, 1, "Action_EditMode_Wave_InsertVolumePoints"},
    {" Wave: Automatic volume reduction ", crAutoFadeDown, 1, 0, nullptr},
    {" Z-LNK: Insert fade commands ", crZLNKLamp, 2, 0, "Action_EditMode_ZLNK_InsertFadeCommands"},
    {" Z-LNK: Insert fades with slide-transport ", crZLNKLampTransport, 2, 0, "Action_EditMode_ZLNK_InsertFadeCommandsWithTransport"},
    {" Z-LNK: Insert flash commands ", crInsertZLNKFlashCommands, 2, 0, "Action_EditMode_ZLNK_InsertFlashCommands"},
    {" Z-LNK: Insert transport commands ", crInsertZLNKTransportCommand, 2, 0, "Action_EditMode_ZLNK_InsertSlideTransportCommands"},
    {" Z-LNK: Insert shutter commands ", crInsertZLNKShutterCommands, 2, 0, "Action_EditMode_ZLNK_InsertShutterCommands"},
    {" Z-LNK: Insert standby commands ", crInsertZLNKStandbyCommands, 2, 0, "Action_EditMode_ZLNK_InsertStandbyCommands"},
    {" Z-LNK: Insert relay commands ", crInsertZLNKRELAISCOMMAND, 2, 0, "Action_EditMode_ZLNK_InsertRelaisCommands"},
    {" Z-LNK: Insert RS232 commands ", crINSERTRS232COMMAND, 2, 0, "Action_EditMode_ZLNK_InsertRS232commands"},
    {" Z-LNK: Insert IR commands ", crINSERTIRCOMMAND, 2, 0, "Action_EditMode_ZLNK_InsertIRcommands"},
    {" Control: Insert control command ", crInsertControlCommands, 3, 1, "Action_EditMode_InsertControlCommands"},
    {" lumaGRID: Insert single command ", crInsertLumaGRIDSingleCommand, 4, 1, "Action_EditMode_lumaGRID_InsertSingleCommand"},
    {" lumaGRID: Insert a group of commands ", crInsertLumaGRIDGroupOfCommands, 4, 1, "Action_EditMode_lumaGRID_InsertGroupOfCommands"},
    {" lumaGRID: Insert complete status ", crInsertLumaGRIDCompleteCommands, 4, 1, "Action_EditMode_lumaGRID_InsertCompleteStatusOfCommands"},
    {" DMX512: Insert fade commands ", crINSERTDMX512COMMAND, 5, 1, "Action_EditMode_DMX_InsertFadeCommands"},
});
inline constexpr int32_t EditModeCount = int32_t(EditModeTable.size());
// Mode numbers start at 0, so the last one is the count less one: with the 23 rows above,
// EditModeDMXInsertFades has to be 22. A mode added behind it needs its row here and its name in
// this test.
static_assert(EditModeCount == EditModeDMXInsertFades + 1, "every EditMode... value has its row in EditModeTable");
