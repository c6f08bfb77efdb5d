// The PNG reader's texts: those netpbm and exiftool write (international
// ones in UTF-8 included) read as written, and a flood of compressed texts
// keeps no more than the file's budget for texts while its picture reads
// as pngtopam reads it; texts saved again read back as the file held them.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CodecTestSupport.h"
#include "PngTestSupport.h"
#include "imaging/io/formats/PNG.h"
#include "imaging/io/formats/PNGTexts.h"

using namespace codec;

namespace {

struct Read {
  TIEBitmap image;
  TIOParamsVals params{nullptr};
  bool aborted = false;
};

void ReadPNG(const std::vector<uint8_t>& data, Read& r) {
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  Progress p;
  ReadPNGStream(&s, &r.image, r.params, p.rec, false);
  r.aborted = p.aborted;
}

using TTexts = std::vector<std::pair<std::string, std::string>>;

TTexts TextsOf(const TIOParamsVals& p) {
  TTexts t;
  for (size_t i = 0; i < p.PngTextKeys.size() && i < p.PngTextValues.size(); ++i)
    t.emplace_back(p.PngTextKeys[i], p.PngTextValues[i]);
  EXPECT_EQ(p.PngTextKeys.size(), p.PngTextValues.size());
  return t;
}

std::vector<uint8_t> Of(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// A text chunk of Type: the keyword, its separator and Body.
void TextChunk(std::vector<uint8_t>& f, const char* Type, const std::string& Key, const std::vector<uint8_t>& Body) {
  std::vector<uint8_t> data = Of(Key);
  data.push_back(0);
  data.insert(data.end(), Body.begin(), Body.end());
  pngtest::Chunk(f, Type, data);
}

// A 4 x 4 grey picture of levels 0, 16, ... 240 with the chunks Before
// ahead of its data.
std::vector<uint8_t> GreyWith(const std::vector<uint8_t>& Before) {
  pngtest::TShape s;
  s.w = s.h = 4;
  s.colour = pngtest::kGrey;
  std::vector<uint8_t> rows;
  for (int y = 0; y < 4; ++y) {
    rows.push_back(0);
    for (int x = 0; x < 4; ++x) rows.push_back(static_cast<uint8_t>((y * 4 + x) * 16));
  }
  return pngtest::PngOf(s, pngtest::Zlib(rows), 1 << 20, Before);
}

void ExpectGreyPicture(TIEBitmap& b) {
  ASSERT_EQ(b.Width(), 4);
  ASSERT_EQ(b.Height(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint8_t v = static_cast<uint8_t>((y * 4 + x) * 16);
      EXPECT_EQ(b.GetPixelRGB(x, y), MakeRGBTriple(v, v, v)) << x << "," << y;
    }
}

}  // namespace

TEST(PngTexts, PeerWrittenTextsReadAsWritten) {
  if (!peer::Available("/usr/bin/pnmtopng") || !peer::Available("/usr/bin/exiftool"))
    GTEST_SKIP() << "netpbm or exiftool not installed";
  Folder dir;
  WriteFile(dir / "g.pgm", Of("P5\n3 2\n255\n\x10\x20\x30\x40\x50\x60"));
  WriteFile(dir / "texts", Of("Title A title\nComment Some words, and more of them\n"));
  const TTexts netpbm = {{"Title", "A title"}, {"Comment", "Some words, and more of them"}};
  const std::string exif = "/usr/bin/exiftool -q -overwrite_original ";
  const std::string kInternational = "\xC3\xA9t\xC3\xA9 \xE2\x98\x83";
  std::string internationals;
  for (int i = 0; i < 40; ++i) internationals += kInternational + " " + std::to_string(i) + ", ";
  struct Case {
    const char* name;
    std::string make;
    TTexts expect;
  } cases[] = {
      {"tEXt", "/usr/bin/pnmtopng -text=" + dir / "texts " + dir / "g.pgm > " + dir / "tEXt.png", netpbm},
      {"zTXt", "/usr/bin/pnmtopng -ztxt=" + dir / "texts " + dir / "g.pgm > " + dir / "zTXt.png", netpbm},
      {"exiftool-zTXt",
       "/usr/bin/pnmtopng " + dir / "g.pgm > " + dir / "exiftool-zTXt.png && " + exif +
           "-z -PNG:Description=\"" + std::string(300, 'd') + "\" -PNG:Title=\"Short\" " + dir / "exiftool-zTXt.png",
       {{"Description", std::string(300, 'd')}, {"Title", "Short"}}},
      // International texts, in UTF-8: stored as they are, and compressed.
      {"iTXt", "/usr/bin/pnmtopng " + dir / "g.pgm > " + dir / "iTXt.png && " + exif + "-PNG:Comment=\"" + kInternational +
                   "\" " + dir / "iTXt.png",
       {{"Comment", kInternational}}},
      {"iTXt-compressed", "/usr/bin/pnmtopng " + dir / "g.pgm > " + dir / "iTXt-compressed.png && " + exif +
                              "-z -PNG:Comment=\"" + internationals + "\" " + dir / "iTXt-compressed.png",
       {{"Comment", internationals}}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(codec::Run(c.make)) << c.name;
    Read r;
    ReadPNG(ReadFile(dir / (std::string(c.name) + ".png")), r);
    ASSERT_FALSE(r.aborted) << c.name;
    EXPECT_EQ(TextsOf(r.params), c.expect) << c.name;
  }
}

// Texts read and saved again read back the same through Pillow: a Latin-1
// text of a plain chunk stays a plain chunk's, and a UTF-8 one of an
// international chunk goes in an international chunk (in a plain one its
// bytes would read as other Latin-1 characters).
TEST(PngTexts, SavedTextsReadBackAsTheFileHeldThem) {
  if (!peer::Available("/usr/bin/pnmtopng") || !peer::Available("/usr/bin/exiftool") || !peer::HasPillow())
    GTEST_SKIP() << "netpbm, exiftool or Pillow not installed";
  Folder dir;
  WriteFile(dir / "g.pgm", Of("P5\n3 2\n255\n\x10\x20\x30\x40\x50\x60"));
  WriteFile(dir / "texts", Of("Title caf\xE9 \xA9 2026\nAuthor plain words\n"));
  const std::string make =
      "/usr/bin/pnmtopng -text=" + dir / "texts " + dir / "g.pgm > " + dir / "in.png && /usr/bin/exiftool -q " +
      "-overwrite_original -PNG:Comment=\"\xC3\xA9t\xC3\xA9 \xE2\x98\x83\" -PNG:Description=\"\xC3\xA9t\xC3\xA9\" " +
      dir / "in.png";
  ASSERT_TRUE(codec::Run(make));
  Read r;
  ReadPNG(ReadFile(dir / "in.png"), r);
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.params.PngTextKeys.size(), 4u);
  TMemoryStream saved;
  Progress p;
  WritePNGStream(&saved, &r.image, r.params, p.rec, nullptr);
  ASSERT_FALSE(p.aborted);
  WriteFile(dir / "out.png", Bytes(saved));
  const auto texts = [&](const char* name) {
    return Capture(std::string(peer::kPython) +
                   " -c 'import sys, PIL.Image; t = PIL.Image.open(sys.argv[1]).text; "
                   "print(ascii(sorted((k, str(v)) for k, v in t.items())))' " +
                   dir / name);
  };
  const std::string before = texts("in.png");
  EXPECT_NE(before.find("caf\\xe9 \\xa9"), std::string::npos) << before;
  EXPECT_NE(before.find("\\u2603"), std::string::npos) << before;
  EXPECT_EQ(texts("out.png"), before);
  // The Latin-1 texts are still plain chunks.
  const std::vector<uint8_t> out = Bytes(saved);
  EXPECT_NE(std::search(out.begin(), out.end(), "tEXtTitle", "tEXtTitle" + 9), out.end());
}

// A damaged compressed text is left out, the texts after it kept, as
// pngtopam keeps them: a short one, and one of 64 KB of data that could
// inflate past the whole budget but costs only what its data inflated to
// before they broke off.
TEST(PngTexts, DamagedCompressedTextIsLeftOutAndTheTextsAfterItKept) {
  std::mt19937 rng(7);
  std::vector<uint8_t> large(size_t{64} << 10);
  for (uint8_t& b : large) b = static_cast<uint8_t>('a' + rng() % 26);
  std::vector<uint8_t> packed = {0};
  const std::vector<uint8_t> after = pngtest::Zlib(Of("Some words"));
  packed.insert(packed.end(), after.begin(), after.end());
  for (const std::vector<uint8_t>& words : {Of("lost words"), large})
    for (const char* type : {"zTXt", "iTXt"}) {
      SCOPED_TRACE(std::string(type) + " of " + std::to_string(words.size()) + " bytes");
      std::vector<uint8_t> damaged = std::string(type) == "zTXt" ? std::vector<uint8_t>{0}
                                                                  : std::vector<uint8_t>{1, 0, 0, 0};
      const std::vector<uint8_t> z = pngtest::Zlib(words);
      damaged.insert(damaged.end(), z.begin(), z.end() - 1);  // its checksum cut
      std::vector<uint8_t> chunks;
      TextChunk(chunks, type, "Broken", damaged);
      TextChunk(chunks, "tEXt", "Title", Of("A title"));
      TextChunk(chunks, "zTXt", "Comment", packed);
      Read r;
      ReadPNG(GreyWith(chunks), r);
      ASSERT_FALSE(r.aborted);
      EXPECT_EQ(TextsOf(r.params), (TTexts{{"Title", "A title"}, {"Comment", "Some words"}}));
      ExpectGreyPicture(r.image);
    }
}

// Compressed texts with no data, or nothing past their keyword, are left
// out and cost nothing: the texts after them are kept.
TEST(PngTexts, CompressedTextsWithoutAStreamAreLeftOut) {
  std::vector<uint8_t> chunks;
  pngtest::Chunk(chunks, "zTXt", {});
  pngtest::Chunk(chunks, "iTXt", {});
  TextChunk(chunks, "zTXt", "Bare", {});
  TextChunk(chunks, "iTXt", "Bare", {});
  TextChunk(chunks, "iTXt", "Flags", {1, 0});
  TextChunk(chunks, "tEXt", "Title", Of("A title"));
  Read r;
  ReadPNG(GreyWith(chunks), r);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(TextsOf(r.params), (TTexts{{"Title", "A title"}}));
  ExpectGreyPicture(r.image);
}

TEST(PngTexts, CompressedTextFloodKeepsTheFirstTextsThatFitTheFilesBudget) {
  // 24 texts of 1 MB of spaces each, about a kilobyte each in the file,
  // then a short text that would fit were it alone.
  constexpr size_t kText = size_t{1} << 20;
  std::vector<uint8_t> packed = {0};
  const std::vector<uint8_t> z = pngtest::Zlib(std::vector<uint8_t>(kText, ' '), 9);
  packed.insert(packed.end(), z.begin(), z.end());
  std::vector<uint8_t> chunks;
  for (int i = 0; i < 24; ++i) TextChunk(chunks, "zTXt", "Comment" + std::to_string(100 + i), packed);
  TextChunk(chunks, "tEXt", "Title", Of("A title"));
  const std::vector<uint8_t> file = GreyWith(chunks);

  Read r;
  ReadPNG(file, r);
  ASSERT_FALSE(r.aborted);
  const TTexts texts = TextsOf(r.params);
  // As many as fit, first to last: each is its key's 10 bytes and its text.
  const int64_t budget = TPNGTexts::Budget(static_cast<int64_t>(file.size()));
  const auto fit = static_cast<size_t>(budget / static_cast<int64_t>(10 + kText));
  ASSERT_GE(fit, 8u);
  ASSERT_LT(fit, 24u);
  ASSERT_EQ(texts.size(), fit);
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].first, "Comment" + std::to_string(100 + i));
    EXPECT_EQ(texts[i].second.size(), kText);
    EXPECT_EQ(texts[i].second.find_first_not_of(' '), std::string::npos);
  }
  ExpectGreyPicture(r.image);

  // The picture is the one the peer reads.
  if (!peer::Available("/usr/bin/pngtopam")) GTEST_SKIP() << "netpbm not installed";
  Folder dir;
  WriteFile(dir / "flood.png", file);
  ASSERT_TRUE(codec::Run("/usr/bin/pngtopam " + dir / "flood.png > " + dir / "flood.pgm"));
  PNM g;
  ASSERT_TRUE(ReadPNM(dir / "flood.pgm", g));
  ASSERT_EQ(g.width, 4);
  ASSERT_EQ(g.height, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.image.GetPixelRGB(x, y).r, g.At(x, y, 0)) << x << "," << y;
}

TEST(PngTexts, CompressedTextThatFillsWhatIsLeftOfTheBudgetIsKept) {
  // Two texts of 7,999,000 spaces (under libpng's own limit for a chunk)
  // leave less than a megabyte of the budget; the third text's key and
  // words fill it exactly, or pass it by a byte. A short text follows.
  constexpr size_t kBig = 7999000;
  std::vector<uint8_t> big = {0};
  const std::vector<uint8_t> spaces = pngtest::Zlib(std::vector<uint8_t>(kBig, ' '), 9);
  big.insert(big.end(), spaces.begin(), spaces.end());
  std::vector<uint8_t> before;
  TextChunk(before, "zTXt", "A", big);
  TextChunk(before, "zTXt", "C", big);
  struct Case {
    const char* type;
    int64_t over;  // bytes past what is left
  } cases[] = {{"zTXt", 0}, {"iTXt", 0}, {"zTXt", 1}};
  for (const Case& c : cases) {
    const bool itxt = std::string(c.type) == "iTXt";
    // The words' length that fills the budget depends on the file's length,
    // which depends a little on the words': settled in a few rounds.
    std::vector<uint8_t> file;
    size_t words = 800000;
    for (int round = 0; round < 8; ++round) {
      std::vector<uint8_t> body = itxt ? Of(std::string("\x01\x00" "fr\0Mot\0", 9)) : std::vector<uint8_t>{0};
      const std::vector<uint8_t> z = pngtest::Zlib(std::vector<uint8_t>(words, 'b'), 9);
      body.insert(body.end(), z.begin(), z.end());
      std::vector<uint8_t> chunks = before;
      TextChunk(chunks, c.type, "B", body);
      TextChunk(chunks, "tEXt", "T", Of("t"));
      file = GreyWith(chunks);
      const int64_t left = TPNGTexts::Budget(static_cast<int64_t>(file.size())) - 2 * int64_t{1 + kBig};
      const auto fill = static_cast<size_t>(left - 1 + c.over);  // the key "B" is a byte
      if (fill == words) break;
      words = fill;
    }
    Read r;
    ReadPNG(file, r);
    ASSERT_FALSE(r.aborted) << c.type;
    const TTexts texts = TextsOf(r.params);
    ASSERT_EQ(texts.size(), c.over == 0 ? 3u : 2u) << c.type << " " << c.over;
    EXPECT_EQ(texts[0].first, "A");
    EXPECT_EQ(texts[1].first, "C");
    if (c.over == 0) {
      EXPECT_EQ(texts[2].first, "B");
      EXPECT_EQ(texts[2].second, std::string(words, 'b')) << c.type;
    }
    ExpectGreyPicture(r.image);
  }
}
