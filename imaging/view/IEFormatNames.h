// The names the open and save dialogs give the built-in formats in their
// file-type lists, in the language of the dialog.
#pragma once

#include <string>

#include "imaging/view/IEDialogWords.h"

struct TIOFormatEntry;

// The entry's description in Language: a built-in format's own name as the
// language says it; a format a program registered, or a description a
// program changed, as it stands.
std::string FormatDescription(const TIOFormatEntry& Entry, TMsgLanguage Language);
