// The mini mark-up renderer laid out through a fixed text metric: sizes,
// line breaks, plain text, entities, bullets, colours, alignment, anchors
// and hit tests, images, and what the call leaves on the canvas.

#include <gtest/gtest.h>

#include "panels/MarkupText.h"
#include "platform/Font.h"
#include "tests/panels/MarkupTestSupport.h"
#include "tests/panels/PanelsTestSupport.h"
#include "platform/ShellIcons.h"
#include "tests/support/EnvironmentScope.h"
#include "ui/TImageList.h"

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

class Markup : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    bmp.SetPixelFormat(pf24bit);
    bmp.SetSize(300, 200);
    C = bmp.Canvas();
    C->Font()->SetName("Tahoma");
    C->Font()->SetSize(8);  // lines of 13 pixels, 6 pixels a character
    C->Font()->SetColor(clBlack);
  }
  TBitmap bmp;
  TCanvas* C = nullptr;
  // Declared in the fixture, so each test's runs are recorded in dev.Runs from the first RunMarkup
  // on.
  TFixedMarkupDevice dev;
};

TEST_F(Markup, LayoutTable) {
  // Each row is measured in Measure mode, and its size follows from 6 pixels a character and 13 a
  // line. Worked rows: "Hello world" in 50 pixels wraps to "Hello", 30 wide on two lines, 26 high.
  // "$20" is hexadecimal 32, plus 6 for "y", giving 38. "0x1f" is 31 + 6 = 37, and "0XaB" is 171 +
  // 6 = 177.
  struct {
    const char* Text;
    int32_t RectWidth;
    bool WordWrap;
    int32_t Width, Height;
    const char* Plain;
  } cases[] = {
      {"", 200, true, 0, 13, ""},
      {"Options", 200, true, 42, 13, "Options"},
      {"Hello world", 200, true, 66, 13, "Hello world"},
      // Breaks after the space; the trailing space does not count.
      {"Hello world", 50, true, 30, 26, "Hello world"},
      {"a<BR>b", 200, true, 6, 26, "a\rb"},
      {"a\r\nb", 200, true, 6, 26, "a\rb"},
      // Entities are decoded once.
      {"&amp;lt;", 200, true, 24, 13, "&lt;"},
      {"a&amp;b", 200, true, 18, 13, "a&b"},
      {"&LT;b&gt;x", 200, true, 24, 13, "<b>x"},
      {"x&nbsp;y", 200, true, 18, 13, "x y"},
      {"<B>bold</B>x", 200, true, 34, 13, "boldx"},
      {"<FONT size=\"3\">x</FONT>", 200, true, 6, 17, "x"},
      {"<FONT size=20>x", 200, true, 6, 25, "x"},
      {"<Z>hidden</Z>shown", 200, true, 30, 13, "hiddenshown"},
      {"abc<unterminated", 200, true, 18, 13, "abc"},
      {"abc<q>def", 200, true, 36, 13, "abcdef"},
      {"<#1>", 200, true, 12, 13, "#1"},
      {"<UL><LI>one<LI>two</UL>", 200, true, 30, 39, "onetwo"},
      {"<P align=\"right\">r</P>s", 200, true, 6, 26, "rs"},
      // One line without word wrap: what does not fit is cut.
      {"Hello world wide", 40, false, 96, 13, "Hello world wide"},
      {"one<HR>two", 200, true, 18, 26, "onetwo"},
      // Subscripts make room below the line.
      {"a<SUB>b</SUB>", 200, true, 12, 16, "ab"},
      {"<IND x=\"50\">y", 200, true, 56, 13, "y"},
      {"<IND x=\"5px\">y", 200, true, 6, 13, "y"},
      // Hexadecimal after "$" or "0x", in either case; a decimal number
      // stops at a letter, a hexadecimal one at a letter past F.
      {"<IND x=\"$20\">y", 200, true, 38, 13, "y"},
      {"<IND x=\"0x1f\">y", 200, true, 37, 13, "y"},
      {"<IND x=\"0XaB\">y", 200, true, 177, 13, "y"},
      {"<IND x=\"$1g\">y", 200, true, 6, 13, "y"},
      {"<IND x=\"12a\">y", 200, true, 6, 13, "y"},
  };
  for (const auto& c : cases) {
    // The rect height is 100 for every row; only the width and the word-wrap flag vary.
    TMarkupResult m = RunMarkup(C, c.Text, TRect{0, 0, c.RectWidth, 100}, TMarkupMode::Measure, c.WordWrap);
    EXPECT_EQ(m.Width, c.Width) << c.Text;
    EXPECT_EQ(m.Height, c.Height) << c.Text;
    EXPECT_EQ(m.Plain, c.Plain) << c.Text;
  }
}

TEST_F(Markup, PaintsRunsWithTheirFontsAndColours) {
  // Paint mode records one run per style change. "a " is 12 pixels from x 1, so "b" starts at 13.
  RunMarkup(C, "a <B>b</B> <FONT color=\"clRed\" face=\"Verdana\">c</FONT> &amp;<I>d", TRect{0, 0, 200, 100},
         TMarkupMode::Paint);
  const TDrawnRun* a = dev.Find("a ");
  const TDrawnRun* b = dev.Find("b");
  const TDrawnRun* c = dev.Find("c");
  // The decoded ampersand is looked up by its drawn run text, "&&".
  const TDrawnRun* amp = dev.Find("&&");
  const TDrawnRun* d = dev.Find("d");
  ASSERT_TRUE(a && b && c && amp && d);
  EXPECT_EQ(a->Rect.Left, 1) << "the first line starts one pixel in";
  EXPECT_EQ(a->Rect.Bottom, 13);
  EXPECT_EQ(b->Rect.Left, 13);
  EXPECT_TRUE(b->Style.Contains(fsBold));
  EXPECT_EQ(c->Color, clRed);
  EXPECT_EQ(c->FontName, "Verdana");
  EXPECT_FALSE(c->Style.Contains(fsBold));
  EXPECT_EQ(amp->Color, clBlack) << "the closing FONT restores the base colour";
  EXPECT_EQ(amp->FontName, "Tahoma");
  EXPECT_TRUE(d->Style.Contains(fsItalic));
  // The caller's font and brush come back.
  EXPECT_FALSE(C->Font()->Style().Contains(fsItalic));
  EXPECT_EQ(C->Font()->Name(), "Tahoma");
}

TEST_F(Markup, BoldWithoutClosingTagHoldsOnLaterLines) {
  // The bold from the unclosed B carries past the line break. "two" ends at 26, the bottom of the
  // second 13-pixel line.
  RunMarkup(C, "<B>one<BR>two", TRect{0, 0, 200, 100}, TMarkupMode::Paint);
  ASSERT_TRUE(dev.Find("two"));
  EXPECT_TRUE(dev.Find("two")->Style.Contains(fsBold));
  EXPECT_EQ(dev.Find("two")->Rect.Bottom, 26);
}

TEST_F(Markup, BulletsInSymbolTwelvePixelsBeforeTheText) {
  // The area starts at x 10, so lines start at 11. A bullet sits at 11 and its text 12 further, at
  // 23. One level deeper shifts both by 12, putting "deep" at 35.
  RunMarkup(C, "<UL><LI>one<LI>two</UL><UL><UL><LI>deep</UL></UL>", TRect{10, 0, 200, 100}, TMarkupMode::Paint);
  std::vector<const TDrawnRun*> bullets;
  // Bullets are the only runs drawn in Symbol, which is how they are told apart from the text.
  for (const auto& r : dev.Runs)
    if (r.FontName == "Symbol") bullets.push_back(&r);
  ASSERT_EQ(bullets.size(), 3u);
  EXPECT_EQ(bullets[0]->Text, "\xC2\xB7");
  EXPECT_EQ(bullets[0]->Rect.Left, 11);
  EXPECT_EQ(bullets[2]->Text, "o") << "even levels";
  EXPECT_EQ(bullets[2]->Rect.Left, 11 + 12);
  ASSERT_TRUE(dev.Find("one") && dev.Find("two") && dev.Find("deep"));
  EXPECT_EQ(dev.Find("one")->Rect.Left, 11 + 12);
  EXPECT_EQ(dev.Find("two")->Rect.Left, 11 + 12);
  EXPECT_GT(dev.Find("two")->Rect.Top, dev.Find("one")->Rect.Top) << "each LI starts a line";
  EXPECT_EQ(dev.Find("deep")->Rect.Left, 11 + 24);
  EXPECT_EQ(dev.Find("one")->FontName, "Tahoma") << "the font name comes back after the bullet";
}

TEST_F(Markup, RightAlignmentHoldsUntilAnotherAlign) {
  // "ab" ends at the area's right edge, 200 - 12. The </P> does not reset alignment, so "cde" on
  // the next line is also right-aligned at 200 - 18. Only align="left" brings "f" back to 1.
  RunMarkup(C, "<P align=\"right\">ab</P>cde<BR><P align=\"left\">f", TRect{0, 0, 200, 100}, TMarkupMode::Paint);
  ASSERT_TRUE(dev.Find("ab") && dev.Find("cde") && dev.Find("f"));
  EXPECT_EQ(dev.Find("ab")->Rect.Left, 200 - 12);
  EXPECT_EQ(dev.Find("cde")->Rect.Left, 200 - 18);
  EXPECT_EQ(dev.Find("f")->Rect.Left, 1);
}

TEST_F(Markup, BackgroundsAndLinesArePainted) {
  // White is painted first so unfilled pixels can be told apart. The brush is then set to 0x123456
  // to check that it comes back.
  C->Brush()->SetColor(clWhite);
  C->FillRect(TRect{0, 0, 300, 200});
  C->Brush()->SetColor(TColor(0x123456));
  RunMarkup(C, "<BODY bgcolor=\"#00FF00\">a<HR>b<BR><P bgcolor=\"clRed\">c</P>d", TRect{10, 10, 200, 100},
            TMarkupMode::Paint);
  // Pixels are read as Hex values of the canvas colours.
  auto at = [&](int32_t x, int32_t y) { return Hex(C->Pixels(x, y)); };
  EXPECT_EQ(at(8, 12), 0x00FF00u) << "the body fill starts two pixels left of the area";
  // The body fill covers up to x 199, and x 200 stays white. The first line spans rows 10..22, so
  // the rule at row 24 is one pixel below it.
  EXPECT_EQ(at(199, 99), 0x00FF00u);
  EXPECT_EQ(at(200, 50), 0xFFFFFFu);
  EXPECT_EQ(at(100, 24), 0x000000u) << "the rule one pixel below the first line";
  EXPECT_EQ(at(100, 30), 0x00FF00u);
  EXPECT_EQ(at(100, 40), 0xFF0000u) << "the paragraph's line background";
  EXPECT_EQ(at(100, 55), 0x00FF00u) << "the paragraph ended with its line";
  EXPECT_EQ(C->Brush()->Color(), TColor(0x123456)) << "the caller's brush colour comes back";
}

TEST_F(Markup, ParagraphIndentAndSubscripts) {
  // A paragraph indent of 10 puts "x" at 1 + 10 = 11. "a", after the </P>, stays at 11 as well.
  RunMarkup(C, "<P indent=\"10\">x</P>a<SUB>b</SUB>c<SUP>d</SUP>", TRect{0, 0, 200, 100}, TMarkupMode::Paint);
  ASSERT_TRUE(dev.Find("x") && dev.Find("a") && dev.Find("b") && dev.Find("d"));
  EXPECT_EQ(dev.Find("x")->Rect.Left, 11);
  EXPECT_EQ(dev.Find("a")->Rect.Left, 11) << "the indent holds for the paragraph's following lines";
  EXPECT_GT(dev.Find("b")->Rect.Bottom, dev.Find("a")->Rect.Bottom) << "subscript below";
  EXPECT_LT(dev.Find("d")->Rect.Bottom, dev.Find("a")->Rect.Bottom) << "superscript above";
}

TEST_F(Markup, EllipsisWithoutWordWrap) {
  // Without word wrap, the 96-pixel line goes into the 40-pixel area as a single run.
  RunMarkup(C, "Hello world wide", TRect{0, 0, 40, 100}, TMarkupMode::Paint, false);
  ASSERT_FALSE(dev.Runs.empty());
  EXPECT_EQ(dev.Runs[0].Text, "Hello world wide") << "one run cut by the drawing rectangle";
  EXPECT_EQ(dev.Runs[0].Rect.Right, 40) << "cut at the line's right edge, with an ellipsis";
}

TEST_F(Markup, AnchorsAreColouredUnderlinedAndFound) {
  // "go " is 3 characters from x 1, so "here" spans 19..43 and "there" spans 67..97. The hit
  // points below are chosen from these spans.
  const std::string text = "go <A href=\"http://example.org/\">here</A> or <A href=\"local\">there</A>";
  RunMarkup(C, text, TRect{0, 0, 300, 100}, TMarkupMode::Paint);
  ASSERT_TRUE(dev.Find("here") && dev.Find("go ") && dev.Find("there"));
  // The anchor text is blue and underlined. The run after </A> is back to black with no underline.
  EXPECT_EQ(dev.Find("here")->Color, clBlue);
  EXPECT_TRUE(dev.Find("here")->Style.Contains(fsUnderline));
  ASSERT_TRUE(dev.Find("or "));
  EXPECT_EQ(dev.Find("or ")->Color, clBlack);
  EXPECT_FALSE(dev.Find("or ")->Style.Contains(fsUnderline));

  // "go " 1..19, "here" 19..43, " or " 43..67, "there" 67..97; text 0..13.
  struct {
    int32_t X, Y;
    bool Hit;
    const char* Anchor;
    int32_t Link;
  } points[] = {
      {25, 6, true, "http://example.org/", 1}, {70, 6, true, "local", 2}, {5, 6, false, "", -1},
      {50, 6, false, "", -1},                  {25, 40, false, "", -1},
  };
  for (const auto& p : points) {
    // Hit-test mode reports the anchor under the point and its 1-based link number. Points on
    // plain text or below the line give no hit, an empty anchor and -1. Links counts both anchors
    // whatever the point.
    TMarkupResult m = RunMarkup(C, text, TRect{0, 0, 300, 100}, TMarkupMode::HitTest, true, TPoint{p.X, p.Y});
    EXPECT_EQ(m.Hit, p.Hit) << p.X << "," << p.Y;
    EXPECT_EQ(m.Anchor, p.Anchor) << p.X << "," << p.Y;
    EXPECT_EQ(m.Link, p.Link) << p.X << "," << p.Y;
    EXPECT_EQ(m.Links, 2);
    if (p.Link == 1) {
      EXPECT_EQ(m.LinkRect, (TRect{19, 0, 43, 13}));
    }
  }
}

TEST_F(Markup, HoverStyleMarksOnlyTheHoveredAnchor) {
  const std::string text = "<A href=\"a\">one</A> <A href=\"b\">two</A>";
  // The trailing arguments pass 2 and true. Only the second anchor, "two", comes out underlined,
  // and "one" does not.
  RunMarkup(C, text, TRect{0, 0, 300, 100}, TMarkupMode::Paint, true, {0, 0}, nullptr, 2, true);
  ASSERT_TRUE(dev.Find("one") && dev.Find("two"));
  EXPECT_FALSE(dev.Find("one")->Style.Contains(fsUnderline));
  EXPECT_TRUE(dev.Find("two")->Style.Contains(fsUnderline));
}

TEST_F(Markup, ImagesFromTheListAndOutOfRange) {
  TImageList list(nullptr);
  list.SetSize(16, 16);
  TBitmap img;
  img.SetSize(16, 16);
  list.Add(&img, nullptr);
  // With one 16 by 16 image, "a", the image and "b" take 12 + 16. The 16-pixel image sets the line
  // height above 13.
  TMarkupResult in =
      RunMarkup(C, "a<IMG src=\"IDX:0\">b", TRect{0, 0, 200, 100}, TMarkupMode::Measure, true, {0, 0}, &list);
  EXPECT_EQ(in.Width, 12 + 16);
  EXPECT_EQ(in.Height, 16);
  TMarkupResult out =
      RunMarkup(C, "a<IMG src=\"IDX:1\">b", TRect{0, 0, 200, 100}, TMarkupMode::Measure, true, {0, 0}, &list);
  EXPECT_EQ(out.Width, 12) << "an index past the list takes no room";
  EXPECT_EQ(out.Height, 13);
}

TEST_F(Markup, ImageLargerThanTheAreaIsShrunkToIt) {
  TImageList list(nullptr);
  list.SetSize(64, 64);
  TBitmap img;
  img.SetSize(64, 64);
  list.Add(&img, nullptr);
  // A 64 by 64 image in a 41 by 30 area must come out no wider than 40, no taller than 30, and not
  // empty.
  TMarkupResult m = RunMarkup(C, "<IMG src=\"IDX:0\">", TRect{0, 0, 41, 30}, TMarkupMode::Paint, true, {0, 0}, &list);
  EXPECT_LE(m.Width, 40);
  EXPECT_LE(m.Height, 30);
  EXPECT_GT(m.Width, 0);
}

TEST_F(Markup, RotatedTextLeavesNoRotatedFontSelected) {
  // The recording device is switched off, so the real device context can be inspected. It is
  // switched back at the end for the rest of the fixture.
  SetMarkupTextDevice(nullptr);  // the platform's text calls
  RunMarkup(C, "<R a=\"90\">turned", TRect{0, 0, 200, 100}, TMarkupMode::Paint);
  EXPECT_EQ(C->Font()->Orientation(), 0);
  LOGFONT lf;
  HGDIOBJ f = GetCurrentObject(C->Handle(), OBJ_FONT);
  ASSERT_NE(f, nullptr);
  // The font selected in the device context must have zero escapement, not only the canvas font's
  // Orientation.
  ASSERT_GT(GetObject(f, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  SetMarkupTextDevice(&dev);
}

// A desktop without an icon theme, so that system icons are the platform's
// drawn set; the environment comes back afterwards.
class MarkupSystemIcons : public Markup {
 protected:
  // A per-process directory stands in for HOME and both data paths, so no icon theme is found.
  // ReloadShellIcons makes the icon code read the new settings.
  void SetUp() override {
    Markup::SetUp();
    dir_ = std::filesystem::temp_directory_path() / ("nobrivo-markup-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // The scope is created before setenv, so it holds the values to restore.
    env_.emplace({"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"});
    for (const char* n : {"HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS"}) setenv(n, dir_.c_str(), 1);
    ReloadShellIcons();
  }
  void TearDown() override {
    // The environment is restored before the reload, so later tests see the original icons. Only
    // then is the directory removed.
    env_.reset();
    ReloadShellIcons();
    std::filesystem::remove_all(dir_);
    Markup::TearDown();
  }
  // Paints with the print flag and scale.
  void Print(const std::string& Text, double Scale, TCustomImageList* Images, int32_t& W, int32_t& H) {
    TMarkupTextRequest q;
    q.Canvas = C;
    q.Text = Text;
    q.Rect = TRect{0, 0, 200, 100};
    q.Images = Images;
    q.Print = true;
    q.ResFactor = Scale;
    const TMarkupTextResult r = DrawMarkupText(q);
    W = r.XSize;
    H = r.YSize;
  }
  // Keeps the low 24 bits of the pixel, in the canvas's own byte order.
  uint32_t Px(int32_t x, int32_t y) { return uint32_t(C->Pixels(x, y)) & 0xFFFFFF; }
  std::filesystem::path dir_;
  std::optional<test_env::TEnvironmentScope> env_;
};

TEST_F(MarkupSystemIcons, SmallAndLargeIconsByPathOrIndexTakeTheirRoom) {
  const std::string folder = dir_.string();
  struct {
    std::string Src;
    int32_t Width, Height;
  } cases[] = {
      {"SSYS:/nowhere/photo.png", 12 + 16, 16},  // by its name alone
      {"LSYS:/nowhere/photo.png", 12 + 32, 32},
      {"ssys:" + folder, 12 + 16, 16},  // an existing folder
      {"SSYS:1", 12 + 16, 16},          // an index in the system list
      {"LSYS:0", 12 + 32, 32},
      {"SSYS:999", 12, 13},             // past the list: no room
      {"SSYS:-1", 12, 13},
  };
  for (const auto& c : cases) {
    TMarkupResult m = RunMarkup(C, "a<IMG src=\"" + c.Src + "\">b", TRect{0, 0, 200, 100}, TMarkupMode::Measure);
    EXPECT_EQ(m.Width, c.Width) << c.Src;
    EXPECT_EQ(m.Height, c.Height) << c.Src;
  }
}

TEST_F(MarkupSystemIcons, IconsAreDrawnTransparentAtTheLineStart) {
  C->Brush()->SetColor(clWhite);
  C->FillRect(TRect{0, 0, 300, 200});
  RunMarkup(C, "<IMG src=\"SSYS:1\">", TRect{0, 0, 200, 100}, TMarkupMode::Paint);
  const std::vector<uint32_t> folder = DrawnShellIcon(TDrawnShellIcon::Folder, 16);
  // Row 10, column 8 of the 16-wide drawn folder icon must be opaque, and its corner fully
  // transparent. Both ASSERTs hold before any pixel is compared.
  const uint32_t inside = folder[size_t(10) * 16 + 8];
  ASSERT_EQ(inside >> 24, 0xFFu);
  ASSERT_EQ(folder[0] >> 24, 0u);
  const uint32_t rgb = inside & 0xFFFFFF;  // the canvas keeps 0x00BBGGRR
  // The icon starts at x 1, so its column 8 is canvas x 9. R and B are swapped to match the canvas
  // order.
  EXPECT_EQ(Px(1 + 8, 10), ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | (rgb >> 16));
  EXPECT_EQ(Px(1, 0), 0xFFFFFFu) << "the icon's transparent corner keeps the canvas";
  // Past the icon's 16 columns, the canvas stays white.
  EXPECT_EQ(Px(1 + 16 + 2, 10), 0xFFFFFFu);
}

TEST_F(MarkupSystemIcons, PrintingScalesImagesAndDrawsListImagesAsBitmaps) {
  TImageList list(nullptr);
  list.SetSize(16, 16);
  TBitmap img;
  img.SetSize(16, 16);
  img.Canvas()->Brush()->SetColor(clRed);
  img.Canvas()->FillRect(TRect{0, 0, 16, 16});
  list.Add(&img, nullptr);
  C->Brush()->SetColor(clWhite);
  C->FillRect(TRect{0, 0, 300, 200});
  int32_t w = 0, h = 0;
  // A scale of 2.0 draws the 16-pixel list image at 32 by 32, in red from (1, 0) to (32, 31). The
  // pixels just right of it and just below it stay white.
  Print("<IMG src=\"IDX:0\">", 2.0, &list, w, h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(Px(1, 0), 0x0000FFu);  // red, as the canvas keeps it
  EXPECT_EQ(Px(32, 31), 0x0000FFu);
  EXPECT_EQ(Px(33, 10), 0xFFFFFFu);
  EXPECT_EQ(Px(10, 32), 0xFFFFFFu);
  // The 32-pixel large system icon at scale 1.5 measures 48 by 48.
  Print("<IMG src=\"LSYS:0\">", 1.5, nullptr, w, h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
}

TEST_F(Markup, ColourValues) {
  // #RRGGBB is read one pair at a time. "#1G2Z3x" keeps the first digit of each pair, giving 0x10,
  // 0x20 and 0x30, while "#FF80F" leaves blue at 0 for its half pair. cl names match in any case,
  // and an unknown word gives 0.
  const struct {
    const char* Value;
    TColor Color;
  } cases[] = {
      {"#FF8000", TColor(RGB(255, 128, 0))},
      {"#ff8000", TColor(RGB(255, 128, 0))},
      {"#0a0B0c", TColor(RGB(10, 11, 12))},
      {"#9FaF10", TColor(RGB(0x9F, 0xAF, 0x10))},
      // A character that is no hexadecimal digit counts as 0, the rest of
      // its pair still counts.
      {"#G1Z2x3", TColor(RGB(1, 2, 3))},
      {"#1G2Z3x", TColor(RGB(0x10, 0x20, 0x30))},
      {"#:@/`gF", TColor(RGB(0, 0, 0x0F))},
      {"# -+.FF", TColor(RGB(0, 0, 0xFF))},
      {"#\xC3\xA9\xAA\xBB\xFF\xFF", TColor(0)},
      // A missing or half pair counts as 0.
      {"#FF80", TColor(RGB(255, 128, 0))},
      {"#FF80F", TColor(RGB(255, 128, 0))},
      {"#F", TColor(0)},
      {"#", TColor(0)},
      {"clNavy", TColor(0x800000)},
      {"CLBTNFACE", clBtnFace},
      {"clInfoBk", clInfoBk},
      {"purplish", TColor(0)},
  };
  // Each value is checked on its own, and a failure reports it.
  for (const auto& c : cases) EXPECT_EQ(MarkupColor(c.Value), c.Color) << c.Value;
}

}  // namespace
