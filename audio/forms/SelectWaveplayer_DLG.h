#pragma once
// The small modal list that picks the wave player of a wave track address: all players or
// one of A to D, each shown with its device status; one click picks.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/Form_MOX.h"

class QListWidget;

class TForm_SelectWaveplayerDLG : public TFormMOXDialog {
  Q_OBJECT

 public:
  explicit TForm_SelectWaveplayerDLG(QWidget* parent = nullptr);
  // The entries, each player with statusText(n), and the one of current selected.
  void FillList(int32_t current, const std::function<std::string(int32_t player)>& statusText);

  QListWidget* ListBox_AvailableWavePlayers = nullptr;

 private:
  void FormCreate();
  void ListBox_AvailableWavePlayersClick();
};

class TSelectWaveplayerDLG {
 public:
  // The routing picked (-1 all players, 0..3 one); current when the dialog is closed
  // otherwise. chosen, when given, tells whether an entry was picked.
  int32_t Execute(int32_t current, bool* chosen = nullptr);
};

// The launcher; made at the unit's start in the first instance, freed at its end.
extern std::unique_ptr<TSelectWaveplayerDLG> SelectWaveplayerDLG;
void InitUnit_SelectWaveplayer_DLG();
void FinalizeUnit_SelectWaveplayer_DLG();
