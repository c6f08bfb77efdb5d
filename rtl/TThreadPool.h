// A small pool of threads for data-parallel loops: ParallelFor cuts a range
// into bands and runs them on the pool's threads and on the caller's own.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThreadPool {
 public:
  // Workers besides the calling thread. A worker's thread starts when a loop
  // first asks for that many helpers: a process whose work stays small (a
  // short picture) never pays for threads it does not use.
  explicit TThreadPool(int32_t Workers);
  ~TThreadPool();
  TThreadPool(const TThreadPool&) = delete;
  TThreadPool& operator=(const TThreadPool&) = delete;

  // The program's pool: one thread per core the process may run on (at most
  // eight) counting the caller; made on first use and kept for the
  // program's life.
  static TThreadPool& Shared();

  // The cores the calling thread may run on: its affinity mask, which a
  // user's taskset or a container's CPU set narrows below the machine's
  // online cores (at least 1). Threads beyond it only take turns on them.
  static int32_t UsableCores();

  // How many threads a loop may use, the caller included (1: the caller
  // alone). Never more than the workers plus the caller.
  int32_t MaxThreads() const;
  void SetMaxThreads(int32_t Value);

  // Runs Body(First, Last) over bands [First, Last) that cover 0..Count-1,
  // none shorter than MinBand (but the last), and returns when all are done.
  // The bands run in no particular order and at once: Body must write only
  // what its band owns. Raises the first exception a band raised. A loop
  // started inside a band, or while another thread's loop holds the pool,
  // runs on the calling thread alone.
  void ParallelFor(int64_t Count, int64_t MinBand,
                   const std::function<void(int64_t First, int64_t Last)>& Body);
  // As ParallelFor, but only where the bands would run on more than the
  // calling thread: false, and Body not called, when the pool has one
  // thread, is held by another loop, or the call comes from inside a band.
  // For work that pays only when split (each band redoing part of what the
  // one before it did), and has a cheaper road of its own otherwise.
  bool TryParallelFor(int64_t Count, int64_t MinBand,
                      const std::function<void(int64_t First, int64_t Last)>& Body);
  // Runs Main on the calling thread while up to Helpers of the pool's
  // threads each run Beside(Helper) once, Helper counting from 0, and returns
  // when all are done. Beside must return on its own once Main is done: Main
  // (or the caller, from what Main leaves) tells it, also when Main throws.
  // Main runs as a band: loops it starts run on its thread alone. False, and
  // nothing run, where TryParallelFor would refuse or no helper may join.
  // Raises the first exception Main or a helper raised.
  bool TryRunBeside(int32_t Helpers, const std::function<void(int64_t Helper)>& Beside,
                    const std::function<void()>& Main);

 private:
  // Whether a loop of Count may be split over the pool; on true the caller
  // holds busy_ and runs the loop with RunLoop.
  bool TakeForLoop(int64_t Count, int64_t MinBand);
  void RunLoop(int64_t Count, int64_t MinBand, const std::function<void(int64_t, int64_t)>& Body);
  // Starts Helpers workers on the work set up, and waits for them after the
  // caller's own part; the first exception raised is kept in error_.
  void RunWithHelpers(int32_t Helpers, const std::function<void()>& Own);
  // Starts the threads of the first Count workers not running yet; the
  // caller holds busy_. False when the system refused a thread: the workers
  // started so far stay.
  bool StartWorkers(int32_t Count);
  void WorkerLoop(int32_t index, uint64_t seen);
  void RunBands();
  // Runs Work as a band: loops it starts stay on its thread, and what it
  // raises is kept for the caller.
  void RunAsBand(const std::function<void()>& Work);
  // Keeps the first exception a band raised.
  void KeepError(std::exception_ptr Error);

  const int32_t workers_;
  std::vector<std::thread> threads_;  // the workers started, in order
  mutable std::mutex lock_;
  std::condition_variable wake_, done_;
  bool stop_ = false;
  uint64_t generation_ = 0;
  int32_t max_threads_;
  int32_t joined_ = 0;  // workers taking part in the current loop
  int32_t active_ = 0;  // of those, still at work
  // The loop in progress; one at a time.
  std::mutex busy_;
  const std::function<void(int64_t, int64_t)>* body_ = nullptr;
  // Or the work each helper runs once beside the caller.
  const std::function<void(int64_t)>* beside_ = nullptr;
  int64_t count_ = 0, band_ = 1, next_ = 0;
  std::exception_ptr error_;
};
