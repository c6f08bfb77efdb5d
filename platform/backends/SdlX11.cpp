#include "platform/backends/SdlX11.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// Xlib's region type would take the name of the platform's own.
#define Region XlibRegion
#include <X11/Xutil.h>
#undef Region

#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "platform/DebugOutput.h"
#include "platform/Window.h"

namespace {

// The Motif window-manager hints, which the X11 window managers still read
// for the buttons of a frame.
struct TMotifHints {
  unsigned long Flags;
  unsigned long Functions;
  unsigned long Decorations;
  long InputMode;
  unsigned long State;
};

enum : unsigned long {
  kHintsFunctions = 1 << 0,
  kHintsDecorations = 1 << 1,
};
enum : unsigned long {
  kFuncResize = 1 << 1,
  kFuncMove = 1 << 2,
  kFuncMinimize = 1 << 3,
  kFuncMaximize = 1 << 4,
  kFuncClose = 1 << 5,
};
enum : unsigned long {
  kDecorBorder = 1 << 1,
  kDecorResizeH = 1 << 2,
  kDecorTitle = 1 << 3,
  kDecorMenu = 1 << 4,
  kDecorMinimize = 1 << 5,
  kDecorMaximize = 1 << 6,
};

}  // namespace

void SetX11FrameHints(SDL_Window* window, DWORD style, DWORD exStyle) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;

  TMotifHints hints{kHintsFunctions | kHintsDecorations, kFuncMove, kDecorBorder | kDecorTitle, 0, 0};
  if (style & WS_SYSMENU) {
    hints.Functions |= kFuncClose;
    hints.Decorations |= kDecorMenu;
  }
  if (style & WS_THICKFRAME) {
    hints.Functions |= kFuncResize;
    hints.Decorations |= kDecorResizeH;
  }
  if ((style & WS_SYSMENU) && (style & WS_MINIMIZEBOX)) {
    hints.Functions |= kFuncMinimize;
    hints.Decorations |= kDecorMinimize;
  }
  if ((style & WS_SYSMENU) && (style & WS_MAXIMIZEBOX)) {
    hints.Functions |= kFuncMaximize;
    hints.Decorations |= kDecorMaximize;
  }
  Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints),
                  5);

  if (exStyle & WS_EX_DLGMODALFRAME) {
    Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, xwindow, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&dialog),
                    1);
  }
  XFlush(display);
}

namespace {

// The 32-bit items of a window's property of the given type, at most Max of
// them; none when the window lacks it or holds it in another type or size.
// Xlib hands 32-bit items over as longs whatever the machine's word size.
std::vector<long> ReadProperty32(Display* display, ::Window on, Atom property, Atom type, long Max) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, on, property, 0, Max, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      actual == type && format == 32 && data) {
    const auto* v = reinterpret_cast<const long*>(data);
    items.assign(v, v + count);
  }
  if (data) XFree(data);
  return items;
}

bool ReadFrameExtents(Display* display, ::Window xwindow, Atom property, TRect& extents) {
  const std::vector<long> v = ReadProperty32(display, xwindow, property, XA_CARDINAL, 4);
  if (v.size() != 4) return false;
  extents = TRect{int32_t(v[0]), int32_t(v[2]), int32_t(v[1]), int32_t(v[3])};
  return true;
}

// The window manager that runs on the display, as it names itself on the
// root window (a child window whose own property names itself again, so that
// a stale property of a window manager that has gone does not count).
::Window RunningWindowManager(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  auto read = [&](::Window on, ::Window& found) {
    const std::vector<long> v = ReadProperty32(display, on, check, XA_WINDOW, 1);
    if (v.size() != 1) return false;
    found = static_cast<::Window>(v[0]);
    return true;
  };
  ::Window wm = 0, self = 0;
  if (!read(DefaultRootWindow(display), wm) || !wm) return 0;
  // The child may be gone already: its error must not end the program.
  auto* previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  bool alive = read(wm, self) && self == wm;
  XSync(display, False);
  XSetErrorHandler(previous);
  return alive ? wm : 0;
}

// Whether the atoms the running window manager names as supported include
// every one of Names.
bool WindowManagerSupports(Display* display, std::initializer_list<const char*> Names) {
  if (!RunningWindowManager(display)) return false;
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const std::vector<long> atoms = ReadProperty32(display, DefaultRootWindow(display), supported, XA_ATOM, 4096);
  return std::all_of(Names.begin(), Names.end(), [&](const char* name) {
    return std::find(atoms.begin(), atoms.end(), static_cast<long>(XInternAtom(display, name, False))) !=
           atoms.end();
  });
}

}  // namespace

bool X11WindowManagerMaximises(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  return WindowManagerSupports(info.info.x11.display, {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"});
}

bool GetX11FrameExtents(SDL_Window* window, TRect& extents) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  Display* display = info.info.x11.display;
  ::Window xwindow = info.info.x11.window;
  Atom property = XInternAtom(display, "_NET_FRAME_EXTENTS", False);
  if (ReadFrameExtents(display, xwindow, property, extents)) return true;
  // Without a window manager that answers the request nobody would: the
  // window has no frame, and waiting for one would only hold up the program
  // (a bare X server at start-up).
  if (!WindowManagerSupports(display, {"_NET_REQUEST_FRAME_EXTENTS"})) return false;
  // A window just mapped may not have its frame yet: ask, and wait a moment
  // for the answer.
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xwindow;
  request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  ::Window root = DefaultRootWindow(display);
  XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  for (int i = 0; i < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XSync(display, False);
    if (ReadFrameExtents(display, xwindow, property, extents)) return true;
  }
  return false;
}

namespace {

bool X11Of(SDL_Window* window, Display*& display, ::Window& xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  display = info.info.x11.display;
  xwindow = info.info.x11.window;
  return true;
}

}  // namespace

void SetX11Owner(SDL_Window* window, SDL_Window* owner, bool modal) {
  Display* display = nullptr;
  ::Window xwindow = 0, xowner = 0;
  if (!X11Of(window, display, xwindow)) return;
  Display* ownerDisplay = nullptr;
  if (owner && !X11Of(owner, ownerDisplay, xowner)) owner = nullptr;
  if (owner)
    XSetTransientForHint(display, xwindow, xowner);
  else
    XDeleteProperty(display, xwindow, XA_WM_TRANSIENT_FOR);

  // The state list keeps what SDL put there (full screen, above); only the
  // modal state comes and goes.
  Atom state = XInternAtom(display, "_NET_WM_STATE", False);
  Atom modalAtom = XInternAtom(display, "_NET_WM_STATE_MODAL", False);
  std::vector<Atom> atoms;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xwindow, state, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_ATOM && format == 32 && data) {
    const auto* v = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count; ++i)
      if (v[i] != modalAtom) atoms.push_back(v[i]);
  }
  if (data) XFree(data);
  if (owner && modal) atoms.push_back(modalAtom);
  if (atoms.empty())
    XDeleteProperty(display, xwindow, state);
  else
    XChangeProperty(display, xwindow, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
  XFlush(display);
}

void SetX11Title(SDL_Window* window, const std::string& title) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return;
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  XChangeProperty(display, xwindow, netName, utf8, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
  // Latin-1 when every character fits; else compound text, which Xlib makes
  // only where the locale knows the characters; else UTF-8 as it stands,
  // which window managers of today read.
  std::string latin1;
  bool fits = true;
  for (size_t i = 0; i < title.size() && fits;) {
    auto c = static_cast<unsigned char>(title[i]);
    if (c < 0x80) {
      latin1 += char(c);
      ++i;
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < title.size() &&
               (static_cast<unsigned char>(title[i + 1]) & 0xC0) == 0x80) {
      latin1 += char(((c & 0x03) << 6) | (static_cast<unsigned char>(title[i + 1]) & 0x3F));
      i += 2;
    } else {
      fits = false;
    }
  }
  if (fits) {
    XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(latin1.data()), int(latin1.size()));
  } else {
    char* list[] = {const_cast<char*>(title.c_str())};
    XTextProperty prop{};
    if (Xutf8TextListToTextProperty(display, list, 1, XCompoundTextStyle, &prop) == Success && prop.value) {
      XSetWMName(display, xwindow, &prop);
      XFree(prop.value);
    } else {
      if (prop.value) XFree(prop.value);
      XChangeProperty(display, xwindow, XA_WM_NAME, utf8, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(title.data()), int(title.size()));
    }
  }
  XFlush(display);
}

void FocusX11Window(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xwindow, &attributes) || attributes.map_state != IsViewable) return;
  XSetInputFocus(display, xwindow, RevertToParent, CurrentTime);
  XFlush(display);
}

bool X11ButtonPoint(const SDL_SysWMmsg* message, TPoint& point) {
  if (!message || message->subsystem != SDL_SYSWM_X11) return false;
  const XEvent& e = message->msg.x11.event;
  if (e.type != ButtonPress && e.type != ButtonRelease) return false;
  point = TPoint{e.xbutton.x_root, e.xbutton.y_root};
  return true;
}

bool QueryX11Pointer(SDL_Window* window, TPoint& pointer) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  ::Window root = 0, child = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, xwindow, &root, &child, &rootX, &rootY, &winX, &winY, &mask)) return false;
  pointer = TPoint{rootX, rootY};
  return true;
}

namespace {

// The segment the pixels pass through. Large enough that a band of a wide
// window is many rows, small enough that faulting it in once is cheap.
constexpr size_t kBandBytes = size_t{512} << 10;

struct TX11Band {
  Display* Display_ = nullptr;
  XShmSegmentInfo Info{};
  XImage* Image = nullptr;
  int32_t Width = 0;  // pixels per row the image was made for
};
TX11Band Band;
bool BandFailed = false;  // the server would not share memory: not asked again

bool XErrorSeen = false;
int NoteXError(Display*, XErrorEvent*) {
  XErrorSeen = true;
  return 0;
}

void DropBand() {
  if (Band.Image) {
    XShmDetach(Band.Display_, &Band.Info);
    XSync(Band.Display_, False);
    Band.Image->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(Band.Image);
  }
  if (Band.Info.shmaddr && Band.Info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(Band.Info.shmaddr);
  Band = TX11Band{};
}

// A band image of Width pixels per row in the shared segment. The segment
// is made once and stays attached until the backend stops; a window of
// another width only reshapes the image over it.
XImage* BandFor(Display* display, Visual* visual, int32_t width) {
  if (BandFailed || int64_t(width) * 4 > int64_t(kBandBytes)) return nullptr;
  if (Band.Image && Band.Display_ == display && Band.Width == width) return Band.Image;
  if (Band.Image && Band.Display_ == display) {
    // The segment stays; only the image's shape changes.
    Band.Image->width = width;
    Band.Image->bytes_per_line = width * 4;
    Band.Image->height = int(kBandBytes / size_t(Band.Image->bytes_per_line));
    Band.Width = width;
    return Band.Image;
  }
  DropBand();
  if (!XShmQueryExtension(display)) {
    BandFailed = true;
    return nullptr;
  }
  const int rows = int(kBandBytes / size_t(width * 4));
  XImage* image = XShmCreateImage(display, visual, 24, ZPixmap, nullptr, &Band.Info, unsigned(width), unsigned(rows));
  if (!image) {
    BandFailed = true;
    return nullptr;
  }
  // Only the program's user may read the pixels in the segment.
  Band.Info.shmid = shmget(IPC_PRIVATE, kBandBytes, IPC_CREAT | 0600);
  Band.Info.shmaddr =
      Band.Info.shmid >= 0 ? static_cast<char*>(shmat(Band.Info.shmid, nullptr, 0)) : reinterpret_cast<char*>(-1);
  if (Band.Info.shmaddr == reinterpret_cast<char*>(-1)) {
    if (Band.Info.shmid >= 0) shmctl(Band.Info.shmid, IPC_RMID, nullptr);
    XDestroyImage(image);
    Band = TX11Band{};
    BandFailed = true;
    return nullptr;
  }
  image->data = Band.Info.shmaddr;
  Band.Info.readOnly = True;
  // A server on another machine cannot attach: it answers with an error,
  // which must not end the program.
  XSync(display, False);
  XErrorSeen = false;
  auto* previous = XSetErrorHandler(NoteXError);
  bool attached = XShmAttach(display, &Band.Info);
  XSync(display, False);
  attached = attached && !XErrorSeen;
  XSetErrorHandler(previous);
  // Marked for removal now: it goes when both sides let go, also when the
  // program ends abnormally.
  shmctl(Band.Info.shmid, IPC_RMID, nullptr);
  Band.Display_ = display;
  Band.Image = image;
  Band.Width = width;
  if (!attached) {
    image->data = nullptr;
    XDestroyImage(image);
    shmdt(Band.Info.shmaddr);
    Band = TX11Band{};
    BandFailed = true;
    return nullptr;
  }
  return image;
}

}  // namespace

bool CanPresentX11(SDL_Window* window) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (!X11Of(window, display, xwindow)) return false;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xwindow, &attributes) || !attributes.visual) return false;
  const Visual* v = attributes.visual;
  if (attributes.depth != 24 || DefaultDepth(display, DefaultScreen(display)) != 24 ||
      (v->c_class != TrueColor && v->c_class != DirectColor) || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 ||
      v->blue_mask != 0xFF)
    return false;
  if (ImageByteOrder(display) != LSBFirst) return false;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool bits32 = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == 24) bits32 = formats[i].bits_per_pixel == 32;
  if (formats) XFree(formats);
  return bits32 && XShmQueryExtension(display);
}

bool PresentX11(SDL_Window* window, const Surface& pixels) {
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (pixels.Empty() || !X11Of(window, display, xwindow)) return false;
  XImage* image = BandFor(display, DefaultVisual(display, DefaultScreen(display)), pixels.Width());
  if (!image) return false;
  GC gc = DefaultGC(display, DefaultScreen(display));
  const size_t rowBytes = size_t(pixels.Width()) * 4;
  for (int32_t top = 0; top < pixels.Height(); top += image->height) {
    const int32_t rows = std::min<int32_t>(image->height, pixels.Height() - top);
    for (int32_t y = 0; y < rows; ++y)
      std::memcpy(image->data + size_t(y) * size_t(image->bytes_per_line), pixels.Row(top + y), rowBytes);
    XShmPutImage(display, xwindow, gc, image, 0, 0, 0, top, unsigned(pixels.Width()), unsigned(rows), False);
    // The server reads the segment when it gets to the request: the next
    // band may go into it only after that.
    XSync(display, False);
  }
  return true;
}

void ReleaseX11Presenter() {
  if (Band.Display_) DropBand();
  BandFailed = false;
}

namespace {

// Reported lines are capped: a fault that repeats would otherwise flood the
// error stream while the program goes on.
constexpr int kReportedXErrors = 20;
std::atomic<int> ReportedXErrors{0};

int ReportXError(Display* display, XErrorEvent* e) {
  if (ReportedXErrors.fetch_add(1) >= kReportedXErrors) return 0;
  char text[160] = "";
  XGetErrorText(display, e->error_code, text, sizeof text);
  char line[320];
  std::snprintf(line, sizeof line, "X error ignored: %s (request %d.%d, resource 0x%lx, serial %lu)", text,
                int(e->request_code), int(e->minor_code), e->resourceid, e->serial);
  OutputDebugString(line);
  return 0;
}

}  // namespace

void InstallX11ErrorHandler() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  XSetErrorHandler(ReportXError);
}

void WaitX11(SDL_Window* window, int wakeFd, int timeoutMs) {
  pollfd fds[2];
  nfds_t count = 0;
  fds[count++] = pollfd{wakeFd, POLLIN, 0};
  Display* display = nullptr;
  ::Window xwindow = 0;
  if (X11Of(window, display, xwindow)) {
    XFlush(display);
    // Events Xlib has already read off the connection would not wake poll.
    if (XEventsQueued(display, QueuedAlready) > 0) return;
    fds[count++] = pollfd{ConnectionNumber(display), POLLIN, 0};
  }
  // Interrupted by a signal, it returns early: the caller's loop looks at
  // its queue and waits again.
  poll(fds, count, timeoutMs);
}
