#pragma once
// A hook told the name of every file a TFileStream is made for, before it
// opens or creates it: for tests that count how often a road opens a file.

#include <string>

// Null (the default) tells nobody. The hook may be called on any thread.
using TFileOpenHook = void (*)(const std::string& FileName);
void SetFileOpenHook(TFileOpenHook Hook);
