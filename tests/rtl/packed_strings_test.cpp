// The packed list of texts: what goes in comes out, in order, empty texts
// and texts with zero bytes included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "rtl/PackedStrings.h"

namespace {

TEST(PackedStrings, KeepsEveryTextInOrder) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {""}, {"", ""}, {"one"}, {"made by", "", "the tests"}, {std::string("a\0b", 3), "c"}};
  for (const auto& texts : cases) {
    TPackedStrings list;
    for (const std::string& t : texts) list.push_back(t);
    EXPECT_EQ(list.size(), texts.size());
    EXPECT_EQ(list.empty(), texts.empty());
    EXPECT_TRUE(list == texts);
    std::vector<std::string> back;
    for (std::string_view t : list) back.emplace_back(t);
    EXPECT_EQ(back, texts);
  }
}

TEST(PackedStrings, EqualityAndClear) {
  TPackedStrings a{"x", "yz"}, b{"x", "yz"}, c{"xy", "z"};
  EXPECT_EQ(a, b);
  EXPECT_FALSE(a == c);  // the same bytes parted elsewhere
  EXPECT_FALSE(a == (std::vector<std::string>{"x"}));
  a.clear();
  EXPECT_TRUE(a.empty());
  EXPECT_EQ(a.HeldBytes(), TPackedStrings().HeldBytes());  // its memory given back
  a.push_back("again");
  EXPECT_EQ(a[0], "again");
}

// Texts of random lengths from a fixed seed: each read back as written.
TEST(PackedStrings, RandomTextsRoundTrip) {
  std::mt19937 rng(103);
  std::vector<std::string> texts;
  TPackedStrings list;
  for (int i = 0; i < 2000; ++i) {
    std::string t(rng() % 40, '\0');
    for (char& ch : t) ch = static_cast<char>(rng());
    texts.push_back(t);
    list.push_back(t);
  }
  ASSERT_EQ(list.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(list[i], texts[i]) << i;
}

}  // namespace
