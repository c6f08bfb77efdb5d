// Libraries opened by name when a road first needs them, and the lookup of a
// library only if something in the process has already opened it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/SharedLibrary.h"
#include "tests/support/MappedLibraries.h"

using test_maps::LibraryMapped;

// The colour engine: installed for the program, and opened by nothing the
// platform layer does.
TEST(SharedLibrary, IfLoadedNeverLoadsALibraryAndFindsOneThatIs) {
  const char* lib = "liblcms2.so.2";
  ASSERT_FALSE(LibraryMapped(lib)) << "opened before the test";
  {
    TSharedLibrary probe(TSharedLibrary::IfLoaded, {lib});
    EXPECT_FALSE(probe.Loaded());
    EXPECT_FALSE(probe.Error().empty());
  }
  EXPECT_FALSE(LibraryMapped(lib)) << "looking did not load it";
  TSharedLibrary opened({"liblcms2-missing.so.9", lib});
  ASSERT_TRUE(opened.Loaded()) << opened.Error();
  EXPECT_TRUE(LibraryMapped(lib));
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
