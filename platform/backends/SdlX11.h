#pragma once
// What SDL cannot tell an X11 window manager about a window: which frame
// buttons it gets, that a dialog is a dialog, which window it belongs to and
// whether it is modal, and its name in both encodings. Does nothing on other
// video drivers.

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>

#include "platform/Geometry.h"
#include "platform/Surface.h"
#include "platform/Types.h"

// Sets the frame's functions and decorations from the window's style bits
// (system menu, thick frame, minimise and maximise boxes; a modal-frame
// window is a dialog). Before the window is first shown.
void SetX11FrameHints(SDL_Window* window, DWORD style, DWORD exStyle);

// The frame's thickness (left, top, right, bottom) as the window manager
// tells it; asks for it when the window manager has not told it yet. False
// when no window manager answers.
bool GetX11FrameExtents(SDL_Window* window, TRect& extents);

// Whether a window manager runs on the window's display that maximises a
// window when the program asks (it names both maximised states among those
// it supports).
bool X11WindowManagerMaximises(SDL_Window* window);

// The window it belongs to (WM_TRANSIENT_FOR: kept above that window, full
// screen included, and the focus goes back to it) and whether it is modal
// for it (_NET_WM_STATE_MODAL). A null owner removes both. Before the window
// is mapped, when the window manager reads them.
void SetX11Owner(SDL_Window* window, SDL_Window* owner, bool modal);

// The title as UTF-8 (_NET_WM_NAME) and in the legacy property (WM_NAME,
// Latin-1 or compound text as the conventions say), whatever the locale:
// SDL converts the legacy one through the locale's character set, which
// garbles names that set cannot hold.
void SetX11Title(SDL_Window* window, const std::string& title);

// Gives a shown window the keyboard focus at once. The window manager may
// refuse the program's request to activate a window (SDL_RaiseWindow) while
// another window of the program, full screen, holds the focus; the program
// holds the focus, so it may pass it on.
void FocusX11Window(SDL_Window* window);

// Where the pointer is on the screen, asked of the X server (the display of
// window). SDL's own answer is a cached one that only raw-motion events
// renew, so it goes stale where the server sends none (XTest input, some
// servers): the program would then judge hints and hovers by an old point.
bool QueryX11Pointer(SDL_Window* window, TPoint& pointer);

// Where a pointer button went down or up, from the X event that tells it
// (an SDL_SYSWMEVENT): the screen point of the press itself. SDL gives a
// button the position of the last motion it saw, and the pointer may be far
// from there by the time the program reads the event. False for any other
// event.
bool X11ButtonPoint(const SDL_SysWMmsg* message, TPoint& point);

// Whether Present below can show pixels in this window: an X11 window of
// 24-bit true colour whose pixels the server keeps in 32 bits, in the byte
// order of the program's buffers, on a server that shares memory with the
// program. Asked once per window: the answer does not change.
bool CanPresentX11(SDL_Window* window);

// Shows Pixels (as large as the window, top row first) in the window.
// The pixels pass through one small shared memory segment, reused band by
// band for every window: SDL's window surface would be a new segment as
// large as the window, whose every page the program and then the X server
// fault in on the first showing, and again whenever the window is resized.
// False when it could not show them (the caller shows them through SDL).
bool PresentX11(SDL_Window* window, const Surface& pixels);

// Gives back the shared segment; before the display closes.
void ReleaseX11Presenter();

// Installs, for the whole process, an X error handler that reports the
// failed request on standard error and lets the program go on. Xlib's own
// handler ends the process on any protocol error, from whichever thread
// meets it, and the exit then frees under the feet of the threads still
// running. A no-op unless SDL drives an X11 display.
void InstallX11ErrorHandler();

// Blocks until the X11 connection of Window has something for the program,
// WakeFd can be read, or TimeoutMs (-1: no limit) has passed. Without a
// window (or when Window is not on X11) it waits for WakeFd alone. Requests
// still buffered go to the server first.
void WaitX11(SDL_Window* window, int wakeFd, int timeoutMs);
