// The memory accesses of one stretch of a thread that the race detector of a
// thread-sanitizer build is told to leave unchecked. For the rare reader that
// takes bytes another thread is still writing, on purpose and without a
// lock, because a library writes them in a single call no lock can reach
// into, and that proves every byte it took by other means (a checksum the
// data carry): the detector rightly calls each such read a race, and would
// fail the build's tests on a design that is sound by its proof. Only the
// accesses of the thread that holds the object, while it holds it, go
// unchecked; its atomic operations still order it against the others.
// Outside a thread-sanitizer build the object does nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define NOBRIVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define NOBRIVO_THREAD_SANITIZER 1
#endif
#endif

#ifdef NOBRIVO_THREAD_SANITIZER
extern "C" {
void AnnotateIgnoreReadsBegin(const char* File, int Line);
void AnnotateIgnoreReadsEnd(const char* File, int Line);
void AnnotateIgnoreWritesBegin(const char* File, int Line);
void AnnotateIgnoreWritesEnd(const char* File, int Line);
}
#endif

class TUncheckedAccesses {
 public:
  TUncheckedAccesses() {
#ifdef NOBRIVO_THREAD_SANITIZER
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    AnnotateIgnoreWritesBegin(__FILE__, __LINE__);
#endif
  }
  ~TUncheckedAccesses() {
#ifdef NOBRIVO_THREAD_SANITIZER
    AnnotateIgnoreWritesEnd(__FILE__, __LINE__);
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
#endif
  }
  TUncheckedAccesses(const TUncheckedAccesses&) = delete;
  TUncheckedAccesses& operator=(const TUncheckedAccesses&) = delete;
};
