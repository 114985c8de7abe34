/*
 * Lets the user route a wave track by clicking one row of a small list opened at the mouse.
 * Execute builds a form for each call, has FillList write the rows with the text
 * WavePlayerStatusText fetches, and waits in ShowModal until the click handler ends it with mrOk.
 * Rows and routing values differ by one: row 0 is routing -1 and row 1 is player 0, so FillList
 * and Execute have to agree on that shift.
 */
#include "audio/forms/SelectWaveplayer_DLG.h"

#include <QListWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "audio/DirectSound_Manager.h"
#include "audio/WaveMixer.h"
#include "editor/SelectTrackName_DLG.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/InputState.h"
#include "project/GlobalMedia_Manager.h"

std::unique_ptr<TSelectWaveplayerDLG> SelectWaveplayerDLG;

namespace {

// The device text the player's last SetDevice left; empty without a mixer.
std::string WavePlayerStatusText(int32_t player) {
  // Each link may come out null, from a missing manager to a mixer or player of another type, and
  // then the text is empty.
  const TGlobalMediaManager* engine = GlobalMediaManager.load();
  auto* mixer = engine ? dynamic_cast<TWaveMixer*>(engine->WaveMixer()) : nullptr;
  auto* stream = mixer ? dynamic_cast<TDirectSoundStreamPlayer*>(mixer->GetWavePlayer(player)) : nullptr;
  return stream ? stream->StatusText() : std::string();
}

}  // namespace

TForm_SelectWaveplayerDLG::TForm_SelectWaveplayerDLG(QWidget* parent) : TFormMOXDialog(parent) {
  setObjectName("Form_SelectWaveplayerDLG");
  setWindowTitle("Select waveplayer");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ListBox_AvailableWavePlayers = new QListWidget(this);
  ListBox_AvailableWavePlayers->setObjectName("ListBox_AvailableWavePlayers");
  layout->addWidget(ListBox_AvailableWavePlayers);
  connect(ListBox_AvailableWavePlayers, &QListWidget::itemClicked, this,
          [this] { ListBox_AvailableWavePlayersClick(); });
  FormCreate();
}

void TForm_SelectWaveplayerDLG::FillList(int32_t current,
                                         const std::function<std::string(int32_t player)>& statusText) {
  QListWidget* list = ListBox_AvailableWavePlayers;
  list->clear();
  list->addItem("ALL waveplayers (A...D)");
  for (int32_t n = 0; n < WaveMixerPlayerCount; ++n)
    list->addItem(QString::fromStdString(std::string("Waveplayer ") + char('A' + n) + ": " + statusText(n)));
  // Makes room for all rows without scrolling: four players, an 18 pixel row and a 1 pixel frame
  // give 5 * 18 + 2 = 92. The rows must be in before this, since Qt's hint for a missing row is
  // -1.
  resize(320, (WaveMixerPlayerCount + 1) * std::max(1, list->sizeHintForRow(0)) + 2 * list->frameWidth());
  list->setCurrentRow(current + 1);
}

void TForm_SelectWaveplayerDLG::FormCreate() { ApplyDialogTransparency(this); }

void TForm_SelectWaveplayerDLG::ListBox_AvailableWavePlayersClick() { SetModalResult(mrOk); }

int32_t TSelectWaveplayerDLG::Execute(int32_t current, bool* chosen) {
  if (chosen) *chosen = false;
  TForm_SelectWaveplayerDLG form;
  QListWidget* list = form.ListBox_AvailableWavePlayers;
  form.FillList(current, &WavePlayerStatusText);
  form.SetOpenAtCursor(false);
  form.move(CurrentCursorPos());
  // Closing the dialog and having no current row both hand back current; chosen alone tells this
  // from picking the same entry again.
  if (form.ShowModal() != mrOk || list->currentRow() < 0) return current;
  if (chosen) *chosen = true;
  return list->currentRow() - 1;
}

void InitUnit_SelectWaveplayer_DLG() {
  StartupManager_InitUnit("SelectWaveplayer_DLG");
  if (IsFirstApplicationInstance()) SelectWaveplayerDLG = std::make_unique<TSelectWaveplayerDLG>();
}

void FinalizeUnit_SelectWaveplayer_DLG() {
  SelectWaveplayerDLG.reset();
  StartupManager_FinalizeUnit("SelectWaveplayer_DLG");
}
