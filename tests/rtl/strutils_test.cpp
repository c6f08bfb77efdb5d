/*
 * Pins down the behaviour of the string and number routines: integer and float parsing with their
 * exact error messages, hex output, fifteen-digit float text, ASCII versus wider case mapping,
 * comparisons, trimming, one-based Pos and Copy, StringReplace, quoting, and the Format directives
 * with their refusals. Table-driven tests stream the failing input after each assertion, so a
 * broken case names itself. One test changes the global FormatSettings and restores it by copy, so
 * later tests see the defaults. The last test feeds pseudo-random bytes to every parser and checks
 * only invariants, not values.
 */
#include "rtl/StrUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "rtl/Exception.h"
#include "rtl/FormatSettings.h"

// Hex takes a '$', '0x', '0X' or bare 'x' prefix and is read as a 32-bit pattern, so '$FFFFFFFF'
// gives -1 and '$80000000' gives INT32_MIN. Leading zeros beyond eight digits, as in
// '$00000000000A' = 10, are accepted, and so are leading spaces.
TEST(StrUtils, StrToIntAcceptsTheOldSyntax) {
  struct Case {
    const char* in;
    int32_t out;
  };
  const Case cases[] = {{"0", 0},
                        {"123", 123},
                        {"-123", -123},
                        {"+7", 7},
                        {"  42", 42},
                        {"007", 7},
                        {"$1F", 31},
                        {"0x1F", 31},
                        {"0X1f", 31},
                        {"x1F", 31},
                        {"-$10", -16},
                        {"$FFFFFFFF", -1},
                        {"$80000000", INT32_MIN},
                        {"2147483647", INT32_MAX},
                        {"-2147483648", INT32_MIN},
                        {"$00000000000A", 10}};
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.in), c.out) << c.in;
}

// A tab, trailing blanks, a lone prefix, a doubled sign, an exponent and any decimal outside int32
// all throw. '2147483648' is refused although '$80000000' above is accepted, because only hex
// wraps. StrToIntDef must give the default for exactly the same inputs.
TEST(StrUtils, StrToIntRefusesWithTheOldMessage) {
  const char* bad[] = {"",    " ",          "12 ",         "1.5",        "abc", "$",   "0x",
                       "--1", "2147483648", "-2147483649", "$100000000", "1e3", "\t1", "12a"};
  for (const char* s : bad) {
    EXPECT_THROW(StrToInt(s), EConvertError) << s;
    EXPECT_EQ(StrToIntDef(s, -99), -99) << s;
  }
  // FAIL() is reached only if nothing was thrown. The message is compared verbatim, quotes
  // included.
  try {
    StrToInt("x");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x' is not a valid integer value");
  }
}

TEST(StrUtils, Int64AndHex) {
  EXPECT_EQ(StrToInt64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
  // Hex fills the whole 64-bit pattern, so sixteen F's give -1.
  EXPECT_EQ(StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
  EXPECT_EQ(StrToInt64("4294967296"), int64_t{1} << 32);
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_EQ(StrToInt64Def("nope", 5), 5);

  // The second argument is a minimum digit count and never truncates. A negative 32-bit value
  // prints as its eight-digit pattern ('-1, 2' gives 'FFFFFFFF'); the int64_t form gives sixteen
  // digits.
  EXPECT_EQ(IntToHex(255, 4), "00FF");
  EXPECT_EQ(IntToHex(255, 0), "FF");
  EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFF");
  EXPECT_EQ(IntToHex(int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
  EXPECT_EQ(IntToHex(uint32_t{0xABCDEF01}, 8), "ABCDEF01");
  EXPECT_EQ(IntToHex(0, 1), "0");
  std::string bytes;
  // Each byte becomes two digits, uppercase unless THexCase::Lower is passed, so five bytes make
  // ten characters.
  for (uint8_t b : {0x00, 0x0A, 0x7F, 0xFF}) AppendHexByte(bytes, b);
  AppendHexByte(bytes, 0xAB, THexCase::Lower);
  EXPECT_EQ(bytes, "000A7FFFab");

  EXPECT_EQ(HexToInt("1F"), 31);
  EXPECT_EQ(HexToInt("$1f"), 31);
  // HexToInt accepts the same prefixes and wraps '0xFFFFFFFF' to -1, but it rejects a sign.
  EXPECT_EQ(HexToInt("0xFFFFFFFF"), -1);
  EXPECT_THROW(HexToInt("-1"), EConvertError);
  EXPECT_THROW(HexToInt("G"), EConvertError);
  EXPECT_EQ(HexToIntDef("", 3), 3);
  // One digit of either case; the characters next to the digits and
  // letters in the code table are none.
  for (const auto& [c, value] : std::vector<std::pair<char, int>>{
           {'0', 0}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15}, {'/', -1}, {':', -1},
           {'@', -1}, {'G', -1}, {'`', -1}, {'g', -1}, {' ', -1}, {'\xC3', -1}})
    EXPECT_EQ(HexDigit(c), value) << c;
  // INT64_MIN prints in full, although its magnitude has no positive int64 counterpart.
  EXPECT_EQ(IntToStr(-42), "-42");
  EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
}

// Values are rounded to fifteen significant digits and trailing zeros are dropped. 'E' notation,
// with no plus sign or padding, is used when the exponent is below -4 or more than fifteen digits
// would be needed. So 1234567890123456 becomes '1.23456789012346E15', 0.0001 stays plain and
// 0.00001 becomes '1E-5'. Negative zero prints as '0'.
TEST(StrUtils, FloatToStrUsesFifteenDigitsAndTheOldNotation) {
  struct Case {
    double in;
    const char* out;
  };
  const Case cases[] = {{0, "0"},
                        {0.5, "0.5"},
                        {-1.25, "-1.25"},
                        {100, "100"},
                        {0.1 + 0.2, "0.3"},  // 15 digits hide the binary error
                        {1.0 / 3, "0.333333333333333"},
                        {2.0 / 3, "0.666666666666667"},
                        {123456789012345.0, "123456789012345"},
                        {1234567890123456.0, "1.23456789012346E15"},
                        {1e20, "1E20"},
                        {0.0001, "0.0001"},
                        {0.00001, "1E-5"},
                        {1.5e-7, "1.5E-7"},
                        {-0.0, "0"},
                        {std::numeric_limits<double>::infinity(), "INF"},
                        {-std::numeric_limits<double>::infinity(), "-INF"},
                        {std::numeric_limits<double>::quiet_NaN(), "NAN"}};
  for (const Case& c : cases) EXPECT_EQ(FloatToStr(c.in), c.out) << c.in;
}

// Parsing uses '.' and allows surrounding blanks, a bare leading or trailing point, and an
// exponent. Underflow to zero is accepted, but overflow ('1e400'), special names, hex, a lone
// point and a comma are refused.
TEST(StrUtils, StrToFloatIgnoresTheLocale) {
  struct Case {
    const char* in;
    double out;
  };
  const Case cases[] = {{"1.5", 1.5}, {" -2.25 ", -2.25}, {"1e3", 1000}, {"1E-2", 0.01},
                        {".5", 0.5},  {"5.", 5},          {"+3", 3},     {"1e-400", 0}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(StrToFloat(c.in), c.out) << c.in;
  const char* bad[] = {"", "1,5", "abc", "1e", "inf", "nan", "0x10", "1e400", ".", "1.5x", "- 1"};
  for (const char* s : bad) EXPECT_THROW(StrToFloat(s), EConvertError) << s;
  EXPECT_EQ(StrToFloatDef("?", 2.5), 2.5);
  try {
    StrToFloat("1,5");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'1,5' is not a valid floating point value");
  }
}

// UpperCase and LowerCase change ASCII letters only. The Ansi forms also map Latin-1, Latin
// Extended, Cyrillic and Greek letters, and turn final sigma into capital sigma. They leave 'ß',
// '÷' and '×' alone.
TEST(StrUtils, CaseMapping) {
  EXPECT_EQ(UpperCase("abc xyz é"), "ABC XYZ é");
  EXPECT_EQ(LowerCase("ABC É"), "abc É");
  EXPECT_EQ(AnsiUpperCase("àéîõüñç ÿ œ š ž ß"), "ÀÉÎÕÜÑÇ Ÿ Œ Š Ž ß");
  EXPECT_EQ(AnsiLowerCase("ÀÉÎÕÜÑÇ Ÿ Œ Š Ž ÷×"), "àéîõüñç ÿ œ š ž ÷×");
  EXPECT_EQ(AnsiUpperCase("łńśźż ĳ ğ"), "ŁŃŚŹŻ Ĳ Ğ");
  EXPECT_EQ(AnsiUpperCase("привет αβγ ς"), "ПРИВЕТ ΑΒΓ Σ");
  EXPECT_EQ(AnsiLowerCase("ПРИВЕТ ΑΒΓ Ё"), "привет αβγ ё");
  // Malformed bytes pass through untouched.
  EXPECT_EQ(AnsiUpperCase("a\xFF"
                          "b\xC3"),
            "A\xFF"
            "B\xC3");
  // Every mapping keeps the UTF-8 length of the character and is undone by the other.
  for (uint32_t c = 0; c < 0x500; ++c) {
    // Across the first 0x500 code points, no mapping moves a character across the ASCII boundary,
    // and mapping back returns the original. The one exception is final sigma 0x3C2, whose capital
    // lowers to ordinary sigma 0x3C3.
    uint32_t u = AnsiUpperChar(c), l = AnsiLowerChar(c);
    EXPECT_EQ(c < 0x80, u < 0x80) << std::hex << c;
    EXPECT_EQ(c < 0x80, l < 0x80) << std::hex << c;
    if (u != c) {
      EXPECT_EQ(AnsiLowerChar(u), c == 0x3C2 ? 0x3C3u : c) << std::hex << c;
    }
    if (l != c) {
      EXPECT_EQ(AnsiUpperChar(l), c) << std::hex << c;
    }
  }
}

// CompareStr compares bytes, so uppercase sorts before lowercase, and a longer string with an
// equal prefix is greater.
TEST(StrUtils, Comparisons) {
  EXPECT_LT(CompareStr("ABC", "abc"), 0);
  EXPECT_GT(CompareStr("abcd", "abc"), 0);
  EXPECT_EQ(CompareStr("x", "x"), 0);
  EXPECT_EQ(CompareText("HeLLo", "hello"), 0);
  EXPECT_TRUE(SameText("FILE.JPG", "file.jpg"));
  EXPECT_FALSE(SameText("É", "é"));  // ASCII only
  // Folding to upper case puts '_' after the letters.
  EXPECT_GT(CompareText("a_", "ab"), 0);
  // A prefix is smaller whatever the case of either string.
  EXPECT_LT(CompareText("a", "AB"), 0);
  EXPECT_TRUE(AnsiSameText("ÉCOLE", "école"));
  EXPECT_EQ(AnsiCompareText("Zürich", "ZÜRICH"), 0);
  EXPECT_LT(AnsiCompareText("apple", "Banana"), 0);
  // The Ansi comparison orders '_' differently: 'a_' sorts before 'ab', the reverse of
  // CompareText.
  EXPECT_LT(AnsiCompareText("a_", "ab"), 0);
  EXPECT_GT(AnsiCompareText("abc", "ab"), 0);
}

// Control bytes as well as spaces go from both ends, while UTF-8 bytes stay.
TEST(StrUtils, TrimPosCopy) {
  EXPECT_EQ(Trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x \n"), "  x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(Trim("é "), "é");  // bytes above 0x7F are not blanks

  // Pos and PosEx are one-based. They return 0 when the text is not found, when the needle is
  // empty, and when the start is zero or past the end.
  EXPECT_EQ(Pos("b", "abcb"), 2);
  EXPECT_EQ(Pos("z", "abc"), 0);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(PosEx("b", "abcb", 3), 4);
  EXPECT_EQ(PosEx("b", "abcb", 0), 0);
  EXPECT_EQ(PosEx("b", "abcb", 5), 0);

  struct Case {
    int64_t index, count;
    const char* out;
  };
  // Copy is one-based. An index below 1 acts as 1, and a count running past the end is clipped,
  // INT64_MAX included. A zero or negative count, or an index past the end, gives an empty string.
  const Case cases[] = {
      {1, 3, "abc"}, {2, 2, "bc"}, {0, 2, "ab"}, {-5, 1, "a"}, {4, 10, "def"},
      {6, 1, "f"},   {7, 1, ""},   {2, 0, ""},   {2, -1, ""},  {1, INT64_MAX, "abcdef"}};
  for (const Case& c : cases)
    EXPECT_EQ(Copy("abcdef", c.index, c.count), c.out) << c.index << "," << c.count;
}

// Without rfReplaceAll only the first match changes. Scanning resumes after the inserted text, so
// 'aaa' with 'aa' to 'a' replaces one pair and leaves 'aa'. An empty pattern replaces nothing, and
// rfIgnoreCase folds non-ASCII letters too.
TEST(StrUtils, StringReplace) {
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", {}), "a::b.c");
  EXPECT_EQ(StringReplace("a.b.c", ".", "::", {rfReplaceAll}), "a::b::c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", {rfReplaceAll}), "aXb-c");
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", {rfReplaceAll, rfIgnoreCase}), "a-b-c");
  EXPECT_EQ(StringReplace("ÉTÉ été", "é", "e", {rfReplaceAll, rfIgnoreCase}), "eTe ete");
  EXPECT_EQ(StringReplace("aaa", "aa", "a", {rfReplaceAll}), "aa");  // no rescanning
  EXPECT_EQ(StringReplace("abc", "", "x", {rfReplaceAll}), "abc");
  EXPECT_EQ(StringReplace("", "a", "x", {rfReplaceAll}), "");
}

// Quoting doubles each embedded quote character. Dequoting undoes that and stops at the first lone
// closing quote, dropping any text after it. Unquoted input comes back unchanged, and an
// unterminated string loses only its opening quote.
TEST(StrUtils, Quoting) {
  EXPECT_EQ(QuotedStr("it's"), "'it''s'");
  EXPECT_EQ(QuotedStr(""), "''");
  EXPECT_EQ(AnsiQuotedStr("say \"hi\"", '"'), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
  EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
  EXPECT_EQ(AnsiDequotedStr("'open", '\''), "open");
  EXPECT_EQ(AnsiDequotedStr("'a' rest", '\''), "a");
  EXPECT_EQ(AnsiDequotedStr("''", '\''), "''");  // the old runtime's rule for an empty text
  // pos is zero-based. On success it is left just past the closing quote, at 7, the comma before
  // 'c'. When the text at pos is not the quote, the result is empty and pos is unchanged.
  std::size_t pos = 2;
  EXPECT_EQ(AnsiExtractQuotedStr("x,\"a,b\",c", pos, '"'), "a,b");
  EXPECT_EQ(pos, 7u);
  pos = 0;
  EXPECT_EQ(AnsiExtractQuotedStr("abc", pos, '"'), "");
  EXPECT_EQ(pos, 0u);
}

// For %d, %u and %x, precision means minimum digits, with the sign outside them ('-007'). %u and
// %x show negatives as the unsigned pattern of the argument's own width. %s takes strings or chars
// and counts width and precision in characters. 'n:' picks an argument, and later directives
// continue after it. '*' takes the next argument as width or precision, and directive letters
// ignore case.
TEST(StrUtils, FormatConversions) {
  EXPECT_EQ(Format("%d items", {42}), "42 items");
  EXPECT_EQ(Format("%5d|%-5d|%.3d|%.3d", {42, 42, 7, -7}), "   42|42   |007|-007");
  EXPECT_EQ(Format("%u %u", {-1, int64_t{-1}}), "4294967295 18446744073709551615");
  EXPECT_EQ(Format("%x %X %.4x %x", {255, 255, 10, -1}), "FF FF 000A FFFFFFFF");
  EXPECT_EQ(Format("%d", {uint32_t{4000000000u}}), "4000000000");
  EXPECT_EQ(Format("%s=%s", {"key", std::string("value")}), "key=value");
  EXPECT_EQ(Format("[%6s][%-6s][%.2s]", {"abc", "abc", "abcdef"}), "[   abc][abc   ][ab]");
  EXPECT_EQ(Format("[%4s][%.1s]", {"éé", "éé"}), "[  éé][é]");  // characters, not bytes
  EXPECT_EQ(Format("%s%s", {'x', 'y'}), "xy");
  EXPECT_EQ(Format("100%%", {}), "100%");
  EXPECT_EQ(Format("%1:s %0:s %s", {"a", "b"}), "b a b");
  EXPECT_EQ(Format("%*d|%-*d|%.*f", {4, 1, 3, 2, 1, 2.25}), "   1|2  |2.3");
  EXPECT_EQ(Format("%D %S", {1, "s"}), "1 s");
}

TEST(StrUtils, FormatFloats) {
  struct Case {
    const char* fmt;
    double v;
    const char* out;
  };
  // Fixed notation rounds half away from zero on the stored binary value, so 2.5 gives 3, while
  // 1.005, stored just below the half, gives 1.00. A bare '%f' gives two decimals, and a negative
  // value that rounds to zero loses its sign. %g uses FloatToStr's notation, with precision as
  // significant digits.
  const Case cases[] = {{"%f", 1, "1.00"},
                        {"%.0f", 2.5, "3"},  // half away from zero, not to even
                        {"%.0f", -2.5, "-3"},
                        {"%.1f", 0.25, "0.3"},
                        {"%.1f", 0.15, "0.1"},  // 0.1499999... stays below the half
                        {"%.2f", 1.005, "1.00"},
                        {"%.2f", -0.001, "0.00"},
                        {"%.3f", 1234.5678, "1234.568"},
                        {"%8.2f", 3.14159, "    3.14"},
                        {"%-8.2f|", 3.14159, "3.14    |"},
                        {"%.2f", 999.996, "1000.00"},
                        {"%.0f", 0.4, "0"},
                        {"%.2f", 1e17, "100000000000000000.00"},
                        {"%g", 0.5, "0.5"},
                        {"%g", 1e20, "1E20"},
                        {"%.3g", 3.14159, "3.14"},
                        {"%.3g", 31415.9, "3.14E4"},
                        {"%g", 100, "100"}};
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, {c.v}), c.out) << c.fmt << " " << c.v;
}

// Each mismatch throws EConvertError instead of printing: wrong argument kind, too few arguments,
// an unfinished or unknown directive, an index past the arguments, or an oversized width.
TEST(StrUtils, FormatRefusesMismatches) {
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%f", {1}), EConvertError);
  EXPECT_THROW(Format("%d", {1.5}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%", {1}), EConvertError);
  EXPECT_THROW(Format("%5", {1}), EConvertError);
  EXPECT_THROW(Format("%q", {1}), EConvertError);
  EXPECT_THROW(Format("%3:d", {1}), EConvertError);
  EXPECT_THROW(Format("%999999999d", {1}), EConvertError);
  try {
    Format("%d", {"a"});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Format '%d' invalid or incompatible with argument");
  }
  try {
    Format("%s %s", {"a"});
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "No argument for format '%s %s'");
  }
}

TEST(StrUtils, ConversionsIgnoreTheTranslatedSeparators) {
  // A translation may set a decimal comma; stored numbers must still read back.
  TFormatSettings saved = FormatSettings;
  // Neither separator may affect the three conversions below.
  FormatSettings.DecimalSeparator = ',';
  FormatSettings.ThousandSeparator = '.';
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(StrToFloat("1.5"), 1.5);
  EXPECT_EQ(Format("%.2f", {1.5}), "1.50");
  FormatSettings = saved;
  // The defaults carry English month and day names, indexed from zero.
  EXPECT_EQ(FormatSettings.LongMonthNames[11], "December");
  EXPECT_EQ(FormatSettings.ShortDayNames[0], "Sun");
}

// Hostile input: random bytes never crash the parsers, and the case mapping
// keeps every byte position, which StringReplace relies on.
TEST(StrUtils, RandomInputIsHandled) {
  // A fixed seed makes every run see the same 5000 strings, so a failure reproduces.
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  const char alphabet[] = "%-*.:0123456789dsuxfgXSzq$ \xC3\xA9\xFF\xE2\x82\xAC'\"aAe+";
  for (int round = 0; round < 5000; ++round) {
    std::string s;
    // Lengths run from 0 to 11. Three draws in four take a character from the alphabet; the fourth
    // takes the generator's top byte, so malformed UTF-8 appears too.
    const int length = static_cast<int>(next() % 12);
    for (int k = 0; k < length; ++k)
      s +=
          (next() & 3) ? alphabet[next() % (sizeof alphabet - 1)] : static_cast<char>(next() >> 24);
    // Only EConvertError may escape Format; any other exception fails the test.
    try {
      Format(s, {1, "x", 2.5, 'c'});
    } catch (const EConvertError&) {
    }
    int32_t i;
    int64_t i64;
    double d;
    // The Try forms must return without throwing; their results are not checked.
    TryStrToInt(s, i);
    TryStrToInt64(s, i64);
    TryStrToFloat(s, d);
    // Case mapping, and replacing 'e' with 'E' ignoring case, keep the byte count. Quoting
    // round-trips, except that an empty string dequotes to two quotes.
    EXPECT_EQ(AnsiUpperCase(s).size(), s.size());
    EXPECT_EQ(AnsiLowerCase(s).size(), s.size());
    EXPECT_EQ(AnsiDequotedStr(AnsiQuotedStr(s, '\''), '\''), s.empty() ? "''" : s);
    EXPECT_EQ(StringReplace(s, "e", "E", {rfReplaceAll, rfIgnoreCase}).size(), s.size());
  }
}
