#include "audio/DirectSound_Manager.h"

#include "foundation/Globale_Definitionen.h"

TDirectSoundManager::TDirectSoundManager(TPlayerFactory factory) : factory_(std::move(factory)) {}

std::unique_ptr<TDirectSoundWavePlayer> TDirectSoundManager::CreatePlayer(const std::string& name) {
  if (factory_) return factory_(name);
  auto player = std::make_unique<TScriptedWavePlayer>(name);
  player->pace = [] { return GetMasterTickMS(); };
  return player;
}
