#pragma once
// The explorer's file list as the editor windows ask it through their peers, and a scope that
// installs peers and puts the previous ones back.
#include <QObject>
#include <string>
#include <vector>

#include "editor/MehrspurEditor_Peers.h"

class TExplorerListPeers : public IMehrspurEditorPeers {
 public:
  bool IsExplorerFileList(QObject* source) override { return source == &explorerList; }
  std::vector<std::string> ExplorerSelectedFiles() override { return selected; }

  QObject explorerList;
  std::vector<std::string> selected;
};

class TInstalledPeers {
 public:
  explicit TInstalledPeers(IMehrspurEditorPeers* peers) : previous_(SetMehrspurEditorPeers(peers)) {}
  ~TInstalledPeers() { SetMehrspurEditorPeers(previous_); }
  TInstalledPeers(const TInstalledPeers&) = delete;
  TInstalledPeers& operator=(const TInstalledPeers&) = delete;

 private:
  IMehrspurEditorPeers* previous_;
};
