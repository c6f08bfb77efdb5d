/*
 * Sends a client message through the display of an existing SDL window on X11, so tests can watch
 * how the backend takes the server's reply.
 */
#include "tests/platform/X11Probe.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool SendToAMissingX11Window() {
  SDL_Window* any = nullptr;
  // Takes the first live window among ids 1 to 63.
  for (Uint32 id = 1; !any && id < 64; ++id) any = SDL_GetWindowFromID(id);
  if (!any) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.format = 32;
  XSendEvent(display, 0x1FFFFF, False, NoEventMask, &e);
  // Waits for the server, so any error arrives before returning.
  XSync(display, False);
  return true;
}
