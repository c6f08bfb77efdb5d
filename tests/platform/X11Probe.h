#pragma once
// Requests the SDL backend would never make, for the tests of how it takes
// the X server's protocol errors. Kept apart: Xlib's macros clash with the
// test framework's names.

// Sends an event to a window id no client made, on the X display of the
// program's first SDL window, and waits until the server has answered.
// False when the program has no SDL window on an X display.
bool SendToAMissingX11Window();
