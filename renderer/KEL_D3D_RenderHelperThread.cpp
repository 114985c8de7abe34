/*
 * Runs single jobs for the renderer on a pool of helper threads. StartHelperJob looks for an idle
 * helper, counts the job and hands it over; the helper runs it outside its own lock and reports
 * back through HelperJobDone. The count of pending jobs drives FAllJobsDoneEvent, which is set
 * when the last one ends. FHelperLock guards the pool, FHelperJobsLock the count, and each
 * helper's lock_ its job slot.
 */
#include "platform/RealTimePriority.h"
#include "renderer/KEL_D3D_Renderer.h"

TKEL_D3D_RenderHelperThread::TKEL_D3D_RenderHelperThread(TKEL_D3D_Renderer& renderer)
    : FRenderer(renderer), thread_([this] { Execute(); }) {}

TKEL_D3D_RenderHelperThread::~TKEL_D3D_RenderHelperThread() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TKEL_D3D_RenderHelperThread::Hand(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // One slot and no queue: a helper that still has a job, or is stopping, refuses, and the
    // caller has to look elsewhere.
    if (job_ || stop_) return false;
    job_ = std::move(job);
  }
  wake_.notify_all();
  return true;
}

bool TKEL_D3D_RenderHelperThread::Busy() const {
  std::lock_guard<std::mutex> guard(lock_);
  return static_cast<bool>(job_);
}

void TKEL_D3D_RenderHelperThread::Execute() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!stop_) {
    wake_.wait(guard, [this] { return stop_ || job_; });
    if (stop_) break;
    // A copy is run and job_ stays filled meanwhile, so Busy and Hand see the helper as occupied
    // until the job has ended.
    std::function<void()> job = job_;
    guard.unlock();
    // The render priority only while a job runs; a refusal leaves the thread as it is.
    if (!raised_ && FRenderer.GetRenderPriority() >= 5) {
      RequestRealTimePriority(FRenderer.GetRenderPriority() >= 6 ? TRealTimeLevel::Highest : TRealTimeLevel::High);
      raised_ = true;
    }
    try {
      job();
    } catch (const std::exception& e) {
      LogRendererMessage(std::string("TKEL_D3D_RenderHelperThread.Execute exception: ") + e.what());
    }
    guard.lock();
    // The slot is emptied before the job is reported done, so whoever is released by
    // FAllJobsDoneEvent finds this helper free again.
    job_ = nullptr;
    guard.unlock();
    FRenderer.HelperJobDone();
    guard.lock();
  }
}

void TKEL_D3D_Renderer::SetRenderHelperThreadCount(int32_t n) {
  n = std::max(0, n);
  std::vector<std::unique_ptr<TKEL_D3D_RenderHelperThread>> freed;
  {
    std::lock_guard<std::mutex> guard(FHelperLock);
    while (static_cast<int32_t>(FRenderHelperThreads.size()) < n)
      FRenderHelperThreads.push_back(std::make_unique<TKEL_D3D_RenderHelperThread>(*this));
    while (static_cast<int32_t>(FRenderHelperThreads.size()) > n) {
      freed.push_back(std::move(FRenderHelperThreads.back()));
      FRenderHelperThreads.pop_back();
    }
  }
  freed.clear();  // outside the lock: a running job ends first
}

int32_t TKEL_D3D_Renderer::GetRenderHelperThreadCount() const {
  std::lock_guard<std::mutex> guard(FHelperLock);
  return static_cast<int32_t>(FRenderHelperThreads.size());
}

bool TKEL_D3D_Renderer::StartHelperJob(std::function<void()> job) {
  std::lock_guard<std::mutex> guard(FHelperLock);
  for (auto& helper : FRenderHelperThreads) {
    if (helper->Busy()) continue;
    {
      // The count and the event change together: a helper's last job ending between a
      // count going up and its reset would leave the event set while a job runs.
      std::lock_guard<std::mutex> count(FHelperJobsLock);
      if (FPendingHelperJobs++ == 0) FAllJobsDoneEvent.Reset();
    }
    if (helper->Hand(job)) return true;
    // Takes back the count raised above, as the refused job will never report its own end.
    HelperJobDone();
  }
  // No helper took the job, which is also the answer with an empty pool; it has not run and is
  // left to the caller.
  return false;
}

void TKEL_D3D_Renderer::HelperJobDone() {
  std::lock_guard<std::mutex> count(FHelperJobsLock);
  if (--FPendingHelperJobs == 0) FAllJobsDoneEvent.Set();
}
