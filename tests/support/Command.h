// Shell commands run by tests: the peers' tools, the display server's
// utilities, the program itself in a child process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace test_command {

struct TCommandRun {
  // The command's exit code; -1 when it could not start or was killed.
  int Status = -1;
  // What it wrote, standard output and errors together.
  std::string Output;
};

// Runs Command through the shell and waits for it.
inline TCommandRun Run(const std::string& Command) {
  TCommandRun r;
  FILE* p = ::popen(("( " + Command + ") 2>&1").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.Output.append(buf, n);
  const int st = ::pclose(p);
  r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

// What Command writes on standard output, its errors dropped (empty when it
// cannot start).
inline std::string Capture(const std::string& Command) {
  return Run("( " + Command + ") 2>/dev/null").Output;
}

// The running test program's own path, to start it again as a child with
// another filter (empty when it cannot be told).
inline std::string SelfPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

}  // namespace test_command
