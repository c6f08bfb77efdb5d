// Environment variables a test changes, put back as they were when the
// scope ends (unset again where they were unset).
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace test_env {

class TEnvironmentScope {
 public:
  explicit TEnvironmentScope(std::initializer_list<const char*> Names) {
    for (const char* n : Names) {
      const char* v = std::getenv(n);
      kept_.push_back({n, v ? v : "", v != nullptr});
    }
  }
  ~TEnvironmentScope() {
    for (const TKept& k : kept_) {
      if (k.set)
        ::setenv(k.name.c_str(), k.value.c_str(), 1);
      else
        ::unsetenv(k.name.c_str());
    }
  }
  TEnvironmentScope(const TEnvironmentScope&) = delete;
  TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

 private:
  struct TKept {
    std::string name;
    std::string value;
    bool set;
  };
  std::vector<TKept> kept_;
};

}  // namespace test_env
