/*
 * Runs one parallel job at a time, guarded by busy_, over lazily started worker threads. The
 * caller publishes the job under lock_: body_ with its band bounds, or beside_. It then sets
 * joined_ and active_, bumps generation_ to wake the workers, runs its own share, and waits for
 * active_ to reach zero. Workers take bands by advancing next_ under lock_. t_in_band marks
 * threads inside a band, so loops they start stay serial. The first exception from any thread is
 * kept in error_ and rethrown to the caller.
 */
#include "rtl/TThreadPool.h"

#include <algorithm>
#include <system_error>

#include "rtl/DirectSystemCalls.h"

namespace {
// Set on the threads while they run a band: a loop inside a band runs there.
thread_local bool t_in_band = false;
}  // namespace

// A negative Workers count becomes 0. By default a loop may use every worker plus the caller.
TThreadPool::TThreadPool(int32_t Workers)
    : workers_(std::max(Workers, 0)), max_threads_(workers_ + 1) {
  threads_.reserve(static_cast<size_t>(workers_));
}

bool TThreadPool::StartWorkers(int32_t Count) {
  while (static_cast<int32_t>(threads_.size()) < std::min(Count, workers_)) {
    const auto index = static_cast<int32_t>(threads_.size());
    uint64_t seen;
    {
      std::lock_guard<std::mutex> g(lock_);
      seen = generation_;
    }
    try {
      threads_.emplace_back([this, index, seen] { WorkerLoop(index, seen); });
    } catch (const std::system_error&) {
      // std::thread reports a refused thread as system_error. The workers started before it stay
      // in threads_.
      return false;
    }
  }
  return true;
}

TThreadPool::~TThreadPool() {
  {
    std::lock_guard<std::mutex> g(lock_);
    // stop_ is set under the lock so a worker cannot miss it between its check and its wait.
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

TThreadPool& TThreadPool::Shared() {
  // Never freed: its threads wait for work until the program ends.
  static TThreadPool* pool = [] {
    // For example, 12 usable cores give 7 workers and 1 core gives none. The caller is the
    // remaining thread.
    return new TThreadPool(std::clamp(UsableCores(), 1, 8) - 1);
  }();
  return *pool;
}

int32_t TThreadPool::UsableCores() { return AffinityCoreCount(); }

int32_t TThreadPool::MaxThreads() const {
  std::lock_guard<std::mutex> g(lock_);
  return max_threads_;
}

void TThreadPool::SetMaxThreads(int32_t Value) {
  std::lock_guard<std::mutex> g(lock_);
  // For example, Value 0 gives 1, and Value 100 with 3 workers gives 4.
  max_threads_ = std::clamp<int32_t>(Value, 1, workers_ + 1);
}

void TThreadPool::WorkerLoop(int32_t index, uint64_t seen) {
  for (;;) {
    const std::function<void(int64_t)>* beside;
    {
      std::unique_lock<std::mutex> g(lock_);
      wake_.wait(g, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      // Recording the generation makes each worker run each job at most once.
      seen = generation_;
      // Only the first workers take part when the loop may use fewer.
      if (index >= joined_) continue;
      beside = beside_;
    }
    if (beside)
      RunAsBand([&] { (*beside)(index); });
    else
      RunBands();
    std::lock_guard<std::mutex> g(lock_);
    // The last helper to finish wakes the caller waiting in RunWithHelpers.
    if (--active_ == 0) done_.notify_all();
  }
}

void TThreadPool::RunBands() {
  t_in_band = true;
  for (;;) {
    int64_t first;
    {
      std::lock_guard<std::mutex> g(lock_);
      first = next_;
      if (first >= count_ || error_) break;
      // Bands are claimed under the lock. For example, Count 10 and band 3 give [0,3), [3,6),
      // [6,9) and [9,10). After an error no new band is taken.
      next_ = std::min(first + band_, count_);
    }
    try {
      (*body_)(first, std::min(first + band_, count_));
    } catch (...) {
      KeepError(std::current_exception());
    }
  }
  t_in_band = false;
}

void TThreadPool::RunAsBand(const std::function<void()>& Work) {
  t_in_band = true;
  try {
    Work();
  } catch (...) {
    KeepError(std::current_exception());
  }
  t_in_band = false;
}

void TThreadPool::KeepError(std::exception_ptr Error) {
  std::lock_guard<std::mutex> g(lock_);
  if (!error_) error_ = std::move(Error);
}

bool TThreadPool::TakeForLoop(int64_t Count, int64_t MinBand) {
  // try_lock comes last, so busy_ is taken only when every other test has passed, and it never
  // blocks.
  return MaxThreads() > 1 && !t_in_band && Count > MinBand && busy_.try_lock();
}

void TThreadPool::ParallelFor(int64_t Count, int64_t MinBand,
                              const std::function<void(int64_t First, int64_t Last)>& Body) {
  if (Count <= 0) return;
  MinBand = std::max<int64_t>(MinBand, 1);
  if (!TakeForLoop(Count, MinBand)) {
    Body(0, Count);
    return;
  }
  RunLoop(Count, MinBand, Body);
}

bool TThreadPool::TryParallelFor(int64_t Count, int64_t MinBand,
                                 const std::function<void(int64_t First, int64_t Last)>& Body) {
  MinBand = std::max<int64_t>(MinBand, 1);
  if (Count <= 0 || !TakeForLoop(Count, MinBand)) return false;
  RunLoop(Count, MinBand, Body);
  return true;
}

bool TThreadPool::TryRunBeside(int32_t Helpers, const std::function<void(int64_t Helper)>& Beside,
                               const std::function<void()>& Main) {
  if (Helpers <= 0 || !TakeForLoop(2, 1)) return false;
  // Adopts the lock that TakeForLoop took, so busy_ is released on every return path.
  std::lock_guard<std::mutex> busy(busy_, std::adopt_lock);
  // This is at least 1, because TakeForLoop required MaxThreads above 1.
  const int32_t helpers = std::min(Helpers, MaxThreads() - 1);
  // Beside may count on every helper it asked for.
  if (!StartWorkers(helpers)) return false;
  {
    std::lock_guard<std::mutex> g(lock_);
    beside_ = &Beside;
    error_ = nullptr;
  }
  // The caller holds busy_: a loop Main starts must not try to take it.
  RunWithHelpers(helpers, [&] { RunAsBand(Main); });
  return true;
}

void TThreadPool::RunLoop(int64_t Count, int64_t MinBand,
                          const std::function<void(int64_t, int64_t)>& Body) {
  std::lock_guard<std::mutex> busy(busy_, std::adopt_lock);
  const int32_t threads = MaxThreads();
  // A few bands per thread, so that a thread slowed by other work on the
  // machine does not hold up the end.
  const int64_t band = std::max(MinBand, (Count + threads * 4 - 1) / (threads * 4));
  const int32_t helpers =
      static_cast<int32_t>(std::min<int64_t>(threads - 1, (Count + band - 1) / band - 1));
  {
    std::lock_guard<std::mutex> g(lock_);
    body_ = &Body;
    count_ = Count;
    band_ = band;
    next_ = 0;
    error_ = nullptr;
  }
  RunWithHelpers(helpers, [this] { RunBands(); });
}

void TThreadPool::RunWithHelpers(int32_t Helpers, const std::function<void()>& Own) {
  // A thread the system refuses leaves the loop to the workers there are.
  if (!StartWorkers(Helpers)) Helpers = static_cast<int32_t>(threads_.size());
  {
    std::lock_guard<std::mutex> g(lock_);
    // Both counts are set before generation_ changes, so any woken worker sees the job complete.
    joined_ = Helpers;
    active_ = Helpers;
    ++generation_;
  }
  wake_.notify_all();
  // For a loop, the caller takes bands from the same next_ as the helpers.
  Own();
  std::exception_ptr error;
  {
    std::unique_lock<std::mutex> g(lock_);
    done_.wait(g, [&] { return active_ == 0; });
    // The pointers refer to the caller's functions, which end with this call, so they are cleared
    // before returning.
    body_ = nullptr;
    beside_ = nullptr;
    error = error_;
    error_ = nullptr;
  }
  if (error) std::rethrow_exception(error);
}
