// The floor under the program's start on the SDL backend: a bare program
// that links SDL alone, opens one window as large as the program's
// maximised main window, fills it with one colour and shows it, measured
// from starting its process the way app_startup_bench measures the
// program. What the program takes above this is its own; what lies below it
// is the X server's, SDL's and the loader's.
//
//   sdl_floor_bench [--rounds N]      (under xvfb-run, or on a desktop)
#include <SDL.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Median.h"

namespace {

double MonotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The child: SDL's video with the hints the program gives it, one window
// over the usable part of the screen, painted once.
int Child() {
  static const double entered = MonotonicSeconds();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // As the program does: no session bus to be started on SDL's behalf.
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "%s\n", SDL_GetError());
    return 1;
  }
  SDL_Rect r{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &r);
  SDL_Window* w = SDL_CreateWindow("floor", r.x, r.y, r.w, r.h, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (!w) return 1;
  SDL_ShowWindow(w);
  SDL_Surface* s = SDL_GetWindowSurface(w);
  if (!s) return 1;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 166, 202, 240));
  SDL_UpdateWindowSurface(w);
  std::fprintf(stderr, "%.6f %.6f\n", entered, MonotonicSeconds());
  std::fflush(stderr);
  ::_exit(0);
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--child") == 0) return Child();
  int rounds = 11;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
  std::vector<double> times, loader;
  for (int r = 0; r < rounds; ++r) {
    const double t0 = MonotonicSeconds();
    const bench::TChildRun child = bench::RunChild("/proc/self/exe", {"/proc/self/exe", "--child"});
    double entered = 0, painted = 0;
    if (!child.ok || std::sscanf(child.err.c_str(), "%lf %lf", &entered, &painted) != 2) {
      std::printf("the bare window did not show: %s\n", child.err.c_str());
      return 1;
    }
    times.push_back(painted - t0);
    loader.push_back(entered - t0);
  }
  std::printf("start to a bare SDL window painted: %.1f ms, median of %d\n"
              "  of which before its first line: %.1f ms\n",
              Median(times) * 1e3, rounds, Median(loader) * 1e3);
  return 0;
}
