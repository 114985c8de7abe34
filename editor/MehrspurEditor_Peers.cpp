/*
 * Keeps a non-owning pointer to the installed peers object; while it is null, the accessor hands
 * out the neutral instance, so callers need no null check.
 */
#include "editor/MehrspurEditor_Peers.h"

#include <QCoreApplication>

namespace {
IMehrspurEditorPeers gNeutralPeers;
IMehrspurEditorPeers* gPeers = nullptr;
}  // namespace

void IMehrspurEditorPeers::TerminateApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->quit();
}

IMehrspurEditorPeers& MehrspurEditorPeers() { return gPeers ? *gPeers : gNeutralPeers; }

IMehrspurEditorPeers* SetMehrspurEditorPeers(IMehrspurEditorPeers* peers) {
  IMehrspurEditorPeers* previous = gPeers;
  gPeers = peers;
  return previous;
}
