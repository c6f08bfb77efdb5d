#include "rtl/StepAside.h"

#include <pthread.h>

bool TStepAside::Leave(int32_t Core) {
  // Asked once: a thread that could not step aside does not ask the system
  // again at every turn.
  if (tried_ || Core < 0 || Core >= CPU_SETSIZE) return false;
  tried_ = true;
  if (::pthread_getaffinity_np(::pthread_self(), sizeof kept_, &kept_) != 0) return false;
  cpu_set_t rest = kept_;
  CPU_CLR(Core, &rest);
  if (CPU_COUNT(&rest) == 0 || ::pthread_setaffinity_np(::pthread_self(), sizeof rest, &rest) != 0)
    return false;
  left_ = true;
  return true;
}

TStepAside::~TStepAside() {
  if (left_) ::pthread_setaffinity_np(::pthread_self(), sizeof kept_, &kept_);
}
