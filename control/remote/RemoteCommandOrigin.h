#pragma once
// Where a dot-command text came from: this machine (the operator, the show's own cues, a
// matched input preset) or a network peer. Commands that reach the system itself (files,
// programs, power) refuse network text unless the operator allowed it.
#include <string>

struct TCommandOrigin {
  enum class TKind { Local, Network };
  TKind Kind = TKind::Local;
  std::string Peer;  // the peer's address, for the log

  static TCommandOrigin Local() { return {}; }
  static TCommandOrigin Network(std::string peer) { return {TKind::Network, std::move(peer)}; }
  bool IsNetwork() const { return Kind == TKind::Network; }
};
