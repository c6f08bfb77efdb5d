/*
 * Asks the system which core the calling thread is on; sched_getcpu gives −1 on failure.
 */
#include "rtl/CoreMark.h"

#include <sched.h>

int32_t CurrentCore() {
  return static_cast<int32_t>(::sched_getcpu());
}
