// Libraries opened by name when a road first needs them, and the lookup of a
// library only if something in the process has already opened it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>

#include "platform/SharedLibrary.h"

namespace {

bool Mapped(const std::string& Name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash != std::string::npos && line.compare(slash + 1, Name.size(), Name) == 0) return true;
  }
  return false;
}

}  // namespace

// The colour engine: installed for the program, and opened by nothing the
// platform layer does.
TEST(SharedLibrary, IfLoadedNeverLoadsALibraryAndFindsOneThatIs) {
  const char* lib = "liblcms2.so.2";
  ASSERT_FALSE(Mapped(lib)) << "opened before the test";
  {
    TSharedLibrary probe(TSharedLibrary::IfLoaded, {lib});
    EXPECT_FALSE(probe.Loaded());
    EXPECT_FALSE(probe.Error().empty());
  }
  EXPECT_FALSE(Mapped(lib)) << "looking did not load it";
  TSharedLibrary opened({"liblcms2-missing.so.9", lib});
  ASSERT_TRUE(opened.Loaded()) << opened.Error();
  EXPECT_TRUE(Mapped(lib));
  TSharedLibrary probe(TSharedLibrary::IfLoaded, {lib});
  EXPECT_TRUE(probe.Loaded());
}

// Bound functions are the library's own, typed from its header.
TEST(SharedLibrary, BindsByNameAndReportsAMissingSymbol) {
  TSharedLibrary z({"libz.so.1"});
  ASSERT_TRUE(z.Loaded()) << z.Error();
  decltype(&::crc32) crc = nullptr;
  ASSERT_TRUE(z.Bind(crc, "crc32"));
  const unsigned char text[] = "123456789";
  EXPECT_EQ(crc(0, text, 9), 0xCBF43926u);  // the check value of CRC-32
  decltype(&::crc32) none = nullptr;
  EXPECT_FALSE(z.Bind(none, "no_such_function_here"));
  EXPECT_EQ(none, nullptr);
  EXPECT_NE(z.Error().find("no_such_function_here"), std::string::npos);
}
