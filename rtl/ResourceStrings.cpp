#include "rtl/ResourceStrings.h"

#include <atomic>

namespace {
// Resource strings are loaded on any thread; the loader is swapped whole.
std::atomic<TResStringLoader> g_loader{nullptr};
}  // namespace

std::string LoadResString(std::string_view Text) {
  std::string text(Text);
  if (TResStringLoader loader = g_loader.load(std::memory_order_acquire)) return loader(text);
  return text;
}

void SetResStringLoader(TResStringLoader Loader) {
  g_loader.store(Loader, std::memory_order_release);
}

TResStringLoader ResStringLoader() {
  return g_loader.load(std::memory_order_acquire);
}
