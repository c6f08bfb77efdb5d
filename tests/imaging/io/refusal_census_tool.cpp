// imaging_refusals: loads files as the viewer loads them, by their names,
// and tells how each load ends.
//
//   imaging_refusals FILE...     (or the names on standard input, a line each)
//
// prints a line for each file, its fields separated by tabs: the format its
// name gives ("-" for none), "sound" or "refused", the reason's format and
// code ("-" for none), the reason's words and the file's name.
// scripts/refusal-census counts them.
#include <cstdio>
#include <iostream>
#include <string>

#include "imaging/io/IEFormats.h"
#include "imaging/io/TImagoIO.h"
#include "rtl/FileUtils.h"

namespace {

void Census(const std::string& Name) {
  TImagoIO io(nullptr);
  try {
    io.LoadFromFile(Name);
  } catch (const std::exception&) {
    // A file that cannot be opened is refused as every failed load is.
  }
  const TIOFormatEntry* e = FindFormatInfoByExtension(ExtractFileExt(Name));
  const TIELoadOutcome o = io.LoadOutcome();
  std::string code = "-";
  if (o.Reason.Given()) code = std::to_string(o.Reason.Format) + ":" + std::to_string(o.Reason.Code);
  std::printf("%s\t%s\t%s\t%s\t%s\n", e ? e->Description.c_str() : "-", io.Aborted() ? "refused" : "sound",
              code.c_str(), io.AbortReason().c_str(), Name.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) Census(argv[i]);
    return 0;
  }
  for (std::string line; std::getline(std::cin, line);)
    if (!line.empty()) Census(line);
  return 0;
}
