#include "audio/DirectSound_Manager.h"

TDirectSoundManager::TDirectSoundManager(TPlayerFactory factory) : factory_(std::move(factory)) {}

std::unique_ptr<TDirectSoundWavePlayer> TDirectSoundManager::CreatePlayer(const std::string& name) {
  if (factory_) return factory_(name);
  return std::make_unique<TScriptedWavePlayer>(name);
}
