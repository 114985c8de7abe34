/*
 * Analyses the media files of the selected load-object commands again and counts those whose
 * stream description changed. With an empty selection it selects all load-object commands first
 * and deselects them at the end. The commands are copied into a list before the store is opened
 * for the scan, and Escape can stop the loop between two commands. The closing steps, which are
 * deselecting, refreshing the renderer and showing the result, run after a cancel too.
 */
#include "presentation/LumaGRID_CodecScan.h"

#include <atomic>
#include <string>
#include <vector>

#include <QtCore/Qt>

#include "foundation/InputState.h"
#include "foundation/Program_Log.h"
#include "foundation/UserDialogs.h"
#include "media/KEL_StreamingMEDIA_BaseClasses.h"
#include "presentation/LumaGRID_LoadObjectCommand.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"

namespace {

constexpr const char* kCodecScanLog = "Multitrack editor";
constexpr uint32_t kCodecScanBoxMs = 20000;
std::atomic<bool> gScanningCodecs{false};

// A video or audio stream from a file.
bool ScansMedia(TLumaGRIDObjectLoadObjectCommand& command) {
  TKEL_StreamingMediaDataObject* media = command.MediaData();
  // The null test comes first because the calls after it use the media object.
  return media && (command.HasVideoStream() || command.HasAudioStream()) && media->GetSourceType() == 0 &&
         !media->GetSourceName().empty();
}

bool EscapeCancels() {
  // The question is asked only while Escape is held down; any answer but yes lets the scan go on.
  return IsKeyDown(Qt::Key_Escape) &&
         TMOXDialogWithTimeOut::ExecuteDialogWithTimeOut("You pressed escape...",
                                                         "Do you want to cancel the scan of used codecs?",
                                                         kCodecScanBoxMs, false, true) == IDYES;
}

}  // namespace

bool IsScanningCodecs() { return gScanningCodecs.load(); }

TLumaGRIDCodecScanResult ScanUsedCodecs(TCommandListmanager& store, const TLumaGRIDCodecScanHooks& hooks) {
  TLumaGRIDCodecScanResult result;
  // A call during a running scan returns an empty result at once. This has to stand before TEnd,
  // whose destructor would otherwise clear the flag of the scan still running.
  if (gScanningCodecs.exchange(true)) return result;
  struct TEnd {
    ~TEnd() { gScanningCodecs.store(false); }
  } end;
  // Selecting takes the store's exclusive access, so it happens outside the scan's own.
  const bool selectAll = store.SelectedCount() == 0;
  if (selectAll) {
    // The add mode is switched on so that the selections add up, and put back to its former state
    // afterwards.
    const bool adding = store.AddToSelection();
    store.SetAddToSelection(true);
    const TCommandClassDescriptor* loadClass = &TLumaGRIDObjectLoadObjectCommand::ClassDescriptor();
    for (int32_t address = 0; address <= LumaGRIDMaxAddress; ++address)
      if (TCommandList* list = store.GetCommandList(loadClass, address, false))
        for (int32_t i = 0; i < list->Size(); ++i)
          if (!list->At(i)->IsDeleted()) list->At(i)->SetSelected(true);
    store.SetAddToSelection(adding);
  }
  const std::vector<TCustomCommand*> selected = store.SelectedCommands();
  {
    TCommandStoreAccess access(&store, false);
    // Without access to the store the total is 0, the loop is skipped and the result reads 0 of 0.
    const int32_t total = access ? int32_t(selected.size()) : 0;
    for (int32_t k = 0; k < total; ++k) {
      // The first command is handled without asking, so a key still held from before cannot cancel
      // at once.
      if (k > 0 && EscapeCancels()) {
        result.Cancelled = true;
        break;
      }
      auto* command = dynamic_cast<TLumaGRIDObjectLoadObjectCommand*>(selected[size_t(k)]);
      if (!command || !ScansMedia(*command)) continue;
      ++result.Streams;
      std::string line = "Checking used codecs of command " + std::to_string(k + 1) + " of " +
                         std::to_string(total) + " (" + std::to_string(result.Streams) + " streams";
      if (result.Changed > 0) line += " ," + std::to_string(result.Changed) + " changed)";
      WriteLogLine(line + ")...", true, kCodecScanLog);
      if (hooks.ProcessMessages) hooks.ProcessMessages();
      TKEL_StreamingMediaDataObject* media = command->MediaData();
      TKEL_StreamingMediaDataObject before;
      // The copy has to be made before the analysis, which works on the command's own object; the
      // comparison below needs the old state.
      before.Assign(media, true, true, false);
      media->GetInformator()->NeedsAnalysis = true;
      media->Analyse();
      if (!before.IsEqualTo(media, false, true, true)) {
        ++result.Changed;
        if (hooks.MarkModified) hooks.MarkModified();
      }
    }
  }
  // Only a selection made by the scan is undone; the user's own stays as it was.
  if (selectAll)
    for (TCustomCommand* command : selected) command->SetSelected(false);
  if (hooks.RefreshRendererMedia) hooks.RefreshRendererMedia();
  const std::string counts = std::to_string(result.Changed) + " of " + std::to_string(result.Streams);
  WriteLogLine("Checking used codecs finished (" + counts + " changed)", true, kCodecScanLog);
  TMOXDialogWithTimeOut::MessageBoxWithTimeOut(counts + " stream-configurations changed",
                                               "Checking used codecs finished", kCodecScanBoxMs,
                                               MB_OK | MB_ICONINFORMATION);
  return result;
}
