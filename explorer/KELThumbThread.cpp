#include "explorer/KELThumbThread.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "explorer/CachedFileInfosWithThumbs_Manager.h"
#include "foundation/Globale_Definitionen.h"
#include "foundation/Globale_Routines.h"
#include "platform/RealTimePriority.h"

TKELThumbThread::TKELThumbThread(IThumbNodeList& list, TCachedFileInfosWithThumbsManager* cache, bool run)
    : list_(list), cache_(cache) {
  if (run)
    thread_ = std::thread([this] {
      RequestLoweredPriority();  // scrolling and the show come first
      Execute();
    });
}

TKELThumbThread::~TKELThumbThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    queue_.clear();
    terminated_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TKELThumbThread::SameName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && LowerCase(a) == LowerCase(b);
}

bool TKELThumbThread::Add(const std::string& fileName, TThumbnailData* record) {
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!stopping_ && std::none_of(queue_.begin(), queue_.end(),
                                   [&](const TQueued& q) { return SameName(q.FileName, fileName); })) {
      queue_.push_back({fileName, record});
      added = true;
    }
    event_ = true;
  }
  wake_.notify_all();
  return added;
}

bool TKELThumbThread::AddForced(const std::string& fileName, TThumbnailData* record) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    record->Processed = 0;
    record->ForceRefresh = 1;
  }
  return Add(fileName, record);
}

bool TKELThumbThread::Remove(const std::string& fileName) {
  std::lock_guard<std::mutex> guard(lock_);
  const auto it =
      std::find_if(queue_.begin(), queue_.end(), [&](const TQueued& q) { return SameName(q.FileName, fileName); });
  if (it == queue_.end()) return false;
  queue_.erase(it);
  return true;
}

bool TKELThumbThread::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  const bool held = !queue_.empty();
  queue_.clear();
  return held;
}

int TKELThumbThread::Count() {
  std::lock_guard<std::mutex> guard(lock_);
  return int(queue_.size());
}

bool TKELThumbThread::RequestIfDue(const std::string& fileName, TThumbnailData& record, uint32_t nowTick) {
  if (ProgramClosing.load()) return false;
  TCachedFileInfosWithThumb* entry = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (record.Requested) {
      const bool finished = record.ThumbReady && record.Processed && record.Entry;
      if (!finished) return false;
      entry = record.Entry;
    }
  }
  // An item is drawn again only when its source changes: one whose entry lost its slot to
  // an emptied list is queued at once, not left with its icon.
  // The tick wraps after 49 days: the difference tells which lies ahead.
  if (entry && int32_t(nowTick - record.NextCheck) < 0 && !(cache_ && cache_->EntryLostPicture(entry))) return false;
  if (entry && !(cache_ && cache_->PictureSourceChanged(entry))) {
    std::lock_guard<std::mutex> guard(lock_);
    record.NextCheck = nowTick + kThumbRecheckMs;
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    record.Requested = 1;
    record.NextCheck = nowTick + kThumbRecheckMs;
  }
  return Add(fileName, &record);
}

bool TKELThumbThread::RecordStillOwned(const TThumbnailData* record, const void* node, uint32_t index) {
  return node && list_.NodeAt(index) == node && list_.RecordOf(node) == record && record->Node == node;
}

int TKELThumbThread::ProcessQueue() {
  int handled = 0;
  while (handled < kThumbFilesPerWake && ProgramStarted.load() && !ProgramClosing.load()) {
    TQueued head;
    TThumbnailData copy;
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (queue_.empty() || terminated_) break;
      head = queue_.front();
      copy = *head.Record;
      if (RecordStillOwned(head.Record, copy.Node, copy.NodeIndex)) {
        head.Record->Processed = 0;
        head.Record->Entry = nullptr;
      }
    }
    TCachedFileInfosWithThumb* entry = nullptr;
    try {
      // The picture is made whether or not its item is still shown: the cache keeps it.
      entry = cache_ ? cache_->GetThumbEntry(head.FileName, false) : nullptr;
      if (entry) cache_->RefreshThumbnail(entry, copy.ForceRefresh != 0);
    } catch (const std::exception&) {
      // One file's failure is that file's alone.
    }
    std::lock_guard<std::mutex> guard(lock_);
    // A file the cache has no entry for leaves the queue too, so the thread never spins.
    if (!queue_.empty() && queue_.front().Record == head.Record && SameName(queue_.front().FileName, head.FileName)) {
      if (RecordStillOwned(head.Record, copy.Node, copy.NodeIndex)) {
        head.Record->ForceRefresh = 0;
        head.Record->Processed = 1;
        head.Record->ThumbReady = 1;
        head.Record->Entry = entry;
        list_.InvalidateNode(copy.Node);
      }
      queue_.pop_front();
    }
    ++handled;
  }
  return handled;
}

void TKELThumbThread::Execute() {
  using namespace std::chrono;
  std::unique_lock<std::mutex> guard(lock_);
  while (!terminated_) {
    const bool signalled = wake_.wait_for(guard, milliseconds(kThumbIdleWaitMs), [this] { return event_ || terminated_; });
    const bool working = !terminated_ && ProgramStarted.load() && !ProgramClosing.load();
    if (signalled && working) {
      event_ = false;
      guard.unlock();
      ProcessQueue();
      guard.lock();
    }
    if (terminated_) break;
    if (working) {
      guard.unlock();
      list_.PollFolderChanges();
      guard.lock();
      if (terminated_) break;
    }
    if (!working) {
      // Before the start and while closing, a pending wake must not turn this into a spin.
      wake_.wait_for(guard, milliseconds(kThumbIdleWaitMs), [this] { return terminated_; });
    } else if (queue_.empty()) {
      // Nothing to do: wait for the next Add, or look again in a second.
      wake_.wait_for(guard, milliseconds(kThumbIdleWaitMs), [this] { return event_ || terminated_; });
    } else {
      event_ = true;
    }
  }
}
