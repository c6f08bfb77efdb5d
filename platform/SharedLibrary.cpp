#include "platform/SharedLibrary.h"

#include <dlfcn.h>

// Local: the library's names never stand in for another's; now: a missing
// symbol shows at the load, not in the middle of a road.
TSharedLibrary::TSharedLibrary(std::initializer_list<const char*> Names) {
  Open(Names, RTLD_NOW | RTLD_LOCAL);
}

TSharedLibrary::TSharedLibrary(TIfLoaded, std::initializer_list<const char*> Names) {
  Open(Names, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

void TSharedLibrary::Open(std::initializer_list<const char*> Names, int Mode) {
  for (const char* name : Names) {
    handle_ = ::dlopen(name, Mode);
    if (handle_) {
      // A name tried before is no failure of the library opened.
      name_ = name;
      error_.clear();
      return;
    }
    const char* why = ::dlerror();
    if (!error_.empty()) error_ += "; ";
    error_ += why ? why : name;
  }
}

TSharedLibrary::~TSharedLibrary() {
  // Libraries stay mapped for the process's life: their own threads and
  // exit handlers (a TLS stack's) may still point into them.
  handle_ = nullptr;
}

void* TSharedLibrary::Find(const char* Symbol) {
  if (!handle_) return nullptr;
  void* p = ::dlsym(handle_, Symbol);
  if (!p && error_.empty()) error_ = name_ + ": missing symbol " + Symbol;
  return p;
}
