#pragma once
// A benchmark's child process: started afresh so that it pays what a user's
// process pays (loading, first touch of memory), with what it writes to its
// error stream read back as its report. The benchmarks that time whole
// processes and the ones that time a first load in a fresh process share it.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct TChildRun {
  bool ok = false;   // exited by itself with status 0
  std::string err;   // all it wrote to its error stream
  double wall = 0;   // seconds from its start (the fork) to its exit, as a user waits for it
  double cpu = 0;    // seconds of processor time, user and system, of it and its threads
  int64_t peak_memory = 0;  // its peak resident bytes
};

// Runs Path with Argv (Argv[0] included). Its output goes to StdoutPath
// (created or emptied) when one is given, else to this process's output;
// its input comes from StdinPath when one is given (a filter such as
// ppmtoppm reads no file argument).
inline TChildRun RunChild(const char* Path, const std::vector<std::string>& Argv, const char* StdoutPath = nullptr,
                          const char* StdinPath = nullptr) {
  TChildRun run;
  int err[2];
  if (::pipe(err) != 0) return run;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(err[0]);
    ::close(err[1]);
    return run;
  }
  if (pid == 0) {
    if (StdoutPath) {
      const int out = ::open(StdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (out >= 0) ::dup2(out, STDOUT_FILENO);
    }
    if (StdinPath) {
      const int in = ::open(StdinPath, O_RDONLY);
      if (in >= 0) ::dup2(in, STDIN_FILENO);
    }
    ::dup2(err[1], STDERR_FILENO);
    ::close(err[0]);
    std::vector<char*> args;
    for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(Path, args.data());
    ::_exit(127);
  }
  ::close(err[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;) run.err.append(buf, size_t(n));
  ::close(err[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.peak_memory = int64_t{usage.ru_maxrss} * 1024;
  return run;
}

}  // namespace bench
