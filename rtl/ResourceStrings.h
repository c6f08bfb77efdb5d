// The program's resource strings: the fixed texts its libraries show the
// user (the message dialogs' titles and buttons, hints of standard items).
// Code reads each through LoadResString rather than using the literal, so
// that a translation component can stand in front of all of them at once.
#pragma once

#include <string>
#include <string_view>

// A loader gets a resource string's own text and answers the text to show.
using TResStringLoader = std::string (*)(const std::string& Text);

// The text to show for the resource string whose own text is Text: what the
// installed loader answers, or Text itself while none is installed.
std::string LoadResString(std::string_view Text);

// Sends every later LoadResString, on any thread, through Loader; null
// gives the plain texts again.
void SetResStringLoader(TResStringLoader Loader);
TResStringLoader ResStringLoader();
