#include "network/moxnet/MOX_LAN_ServerClients.h"

#include <algorithm>

#include "foundation/Globale_Routines.h"
#include "network/SimpleTCP.h"

bool TMOXLANServerClientsListItem::IsConnected() const {
  return ControlConnection != nullptr && ControlConnection->Connected();
}

void TMOXLANServerClientsListItem::SetBlackScreen(bool on) {
  if (BlackScreen != on) BlackScreenChanged = true;
  BlackScreen = on;
}

void TMOXLANServerClientsListItem::ClearUpload() {
  UploadStream.reset();
  RequestedFile.clear();
  UploadSource.clear();
  UploadSize = 0;
  UploadPosition = 0;
  UploadBudget = 0;
}

std::string TMOXLANServerClientsListItem::GetHeadAssignmentText(bool shortText) const {
  if (heads_.empty()) return shortText ? "def." : "Default-view (Project)";
  std::string joined;
  for (size_t i = 0; i < heads_.size(); ++i) {
    if (i) joined += ", ";
    joined += std::to_string(heads_[i]);
  }
  if (shortText) return joined;
  return std::to_string(heads_.size()) + "-head (" + joined + ")";
}

int32_t TMOXLANServerClientsListItem::GetHeadAssignment(int32_t clientHead) const {
  if (clientHead < 0 || clientHead >= int32_t(heads_.size())) return -1;
  return heads_[size_t(clientHead)];
}

void TMOXLANServerClientsListItem::SetHeadCount(int32_t count) {
  heads_.resize(size_t(std::clamp(count, 0, MaxHeads)), 0);
}

void TMOXLANServerClientsListItem::SetHeadAssignment(int32_t clientHead, int32_t presetHead) {
  if (clientHead < 0 || clientHead >= int32_t(heads_.size())) return;
  heads_[size_t(clientHead)] = presetHead;
}

TMOXLANServerClientsList::~TMOXLANServerClientsList() = default;

TMOXLANServerClientsListItem* TMOXLANServerClientsList::Items(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return items_[size_t(index)].get();
}

int32_t TMOXLANServerClientsList::IndexOf(const TMOXLANServerClientsListItem* item) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (items_[size_t(i)].get() == item) return i;
  return -1;
}

TMOXLANServerClientsListItem* TMOXLANServerClientsList::FindByKey(const std::string& upperHost) const {
  for (const auto& item : items_)
    if (UpperCase(item->Host) == upperHost) return item.get();
  return nullptr;
}

TMOXLANServerClientsListItem* TMOXLANServerClientsList::AddKeyed(const std::string& upperHost) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto item = std::make_unique<TMOXLANServerClientsListItem>();
  item->Host = upperHost;
  item->List = this;
  items_.push_back(std::move(item));
  TMOXLANServerClientsListItem* added = items_.back().get();
  Resort();
  return added;
}

TMOXLANServerClientsListItem* TMOXLANServerClientsList::AddBlank(bool onlyOneBlank) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (onlyOneBlank) {
    for (const auto& item : items_)
      if (item->Host.empty()) return nullptr;
  }
  return AddKeyed("");
}

bool TMOXLANServerClientsList::Delete(int32_t index) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TMOXLANServerClientsListItem* item = Items(index);
  if (!item || item->ControlConnection) return false;
  items_.erase(items_.begin() + index);
  return true;
}

void TMOXLANServerClientsList::Resort() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  std::stable_sort(items_.begin(), items_.end(), [](const auto& a, const auto& b) {
    return UpperCase(a->Host) < UpperCase(b->Host);
  });
}
