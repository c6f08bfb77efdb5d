/*
 * Renders a small HTML-like markup into a canvas rectangle. With CheckHotSpot or CheckHeight set,
 * it only measures the text and finds the anchor or image under a point. DrawMarkupText builds a
 * TMarkupRenderer, which copies the request and gathers the result fields. Run decodes entities,
 * turns carriage returns into BR tags and walks the text one line at a time. For each line
 * InterpretMarkup first runs a layout pass, which consumes the source and fills the line's tagged
 * text, its size and StripVal; unless only the height is wanted, a second pass then replays that
 * text from the restored state and font to draw or hit-test at the aligned position. Tags change
 * the shared TState and the canvas font, and all measuring and drawing goes through the
 * replaceable gDevice.
 */
#include "panels/MarkupText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#include "panels/PictureContainer.h"
#include "panels/TUxNavBar.h"
#include "platform/DC.h"
#include "platform/Draw.h"
#include "platform/GdiHolders.h"
#include "platform/Region.h"
#include "platform/ShellIcons.h"
#include "platform/Text.h"
#include "rtl/FileUtils.h"
#include "rtl/Numeric.h"
#include "rtl/StrUtils.h"
#include "ui/TCanvas.h"
#include "ui/TGraphicsObject.h"
#include "ui/TImageList.h"

namespace {

// Stand-ins that the text preparation leaves for characters decoded from
// entities, so that a decoded "<", ">", "&" or space never starts a tag,
// a prefix or a line break; they become the characters when a run is
// measured or drawn.
constexpr char kLt = '\x01', kGt = '\x02', kAmp = '\x03', kNbsp = '\x04';

// The device used unless SetMarkupTextDevice installs another; it measures and draws through
// DrawText.
TMarkupTextDevice gPlatformDevice;
// Every Extent and Draw call of the renderer goes through this pointer.
TMarkupTextDevice* gDevice = &gPlatformDevice;

// Each byte is cast to uint8_t before std::toupper, since a negative char value is undefined for
// it.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(uint8_t(c)));
  return s;
}
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}
// Case-insensitive prefix test at position at; running off the end of s before what ends answers
// false.
bool StartsWithNoCase(const std::string& s, size_t at, const char* what) {
  for (size_t i = 0; what[i]; ++i)
    if (at + i >= s.size() || std::toupper(uint8_t(s[at + i])) != std::toupper(uint8_t(what[i]))) return false;
  return true;
}

// One left-to-right pass over the entities: each is decoded once, so that
// "&amp;lt;" shows "&lt;".
std::string DecodeEntities(const std::string& s) {
  // Entity names with their replacements; the ampersand, the non-breaking space and the angle
  // brackets become kAmp, kNbsp, kLt and kGt, which Shown and Plain translate later.
  static const struct {
    const char* Name;
    const char* Value;
  } kEntities[] = {
      {"&amp;", "\x03"},      {"&quot;", "\""},         {"&sect;", "\xC2\xA7"}, {"&permil;", "\xE2\x80\xB0"},
      {"&reg;", "\xC2\xAE"},  {"&copy;", "\xC2\xA9"},   {"&para;", "\xC2\xB6"}, {"&trade;", "\xE2\x84\xA2"},
      {"&euro;", "\xE2\x82\xAC"}, {"&nbsp;", "\x04"}, {"&lt;", "\x01"},       {"&gt;", "\x02"},
  };
  // Text without any ampersand is returned as it is.
  if (s.find('&') == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    // At an ampersand the first table name that matches, without case, is replaced and skipped, so
    // "&AMP;" decodes like "&amp;", while an unknown "&x;" is copied character by character.
    if (s[i] == '&')
      for (const auto& e : kEntities)
        if (StartsWithNoCase(s, i, e.Name)) {
          out += e.Value;
          i += std::char_traits<char>::length(e.Name);
          done = true;
          break;
        }
    if (!done) out += s[i++];
  }
  return out;
}

// The text of a run as it is measured and drawn (a decoded ampersand is
// doubled, the prefix processing then showing one).
std::string Shown(const std::string& run) {
  // Turns the marker characters back for Measure and gDevice->Draw, whose run flags leave prefix
  // processing on.
  std::string out;
  for (char c : run) {
    if (c == kLt) out += '<';
    else if (c == kGt) out += '>';
    else if (c == kAmp) out += "&&";
    else if (c == kNbsp) out += ' ';
    else out += c;
  }
  return out;
}
// The same for the plain-text output: what the reader sees.
std::string Plain(const std::string& run) {
  std::string out;
  for (size_t i = 0; i < run.size(); ++i) {
    const char c = run[i];
    if (c == kLt) out += '<';
    else if (c == kGt) out += '>';
    else if (c == kAmp) out += '&';
    else if (c == kNbsp) out += ' ';
    else out += c;
  }
  return out;
}

// The value between the first pair of double quotes after Name in the
// upper-cased tag, with the letter case of the tag itself; empty when the
// name or the quotes are missing.
bool AttrValue(const std::string& Tag, const std::string& UpperTag, const std::string& Name, std::string& Value,
               size_t From = 0) {
  // Name must be upper case, because it is searched in UpperTag from From, and the first
  // occurrence wins. The answer is true whenever the name is present, even with no quoted value,
  // so a present but empty attribute differs from a missing one. Names such as " COLOR" carry a
  // leading space so that they do not match inside BGCOLOR.
  size_t at = UpperTag.find(Name, From);
  if (at == std::string::npos) return false;
  // The quote search starts right after the name, so spaces or "=" between them do not matter, and
  // the value is cut from Tag, which keeps its letter case.
  size_t q1 = Tag.find('"', at + Name.size());
  Value.clear();
  if (q1 == std::string::npos) return true;
  size_t q2 = Tag.find('"', q1 + 1);
  if (q2 == std::string::npos) return true;
  Value = Tag.substr(q1 + 1, q2 - q1 - 1);
  return true;
}

// The leading integer of a value: optional sign, "$" or "0x" for
// hexadecimal; 0 when there is none. Clean: the whole value was the number.
int32_t LeadingInt(const std::string& v, bool* Clean = nullptr) {
  size_t i = 0;
  bool neg = false;
  while (i < v.size() && v[i] == ' ') ++i;
  // Leading spaces are skipped, then at most one sign is read.
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) neg = v[i++] == '-';
  int base = 10;
  if (i < v.size() && v[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // The value is built in 64 bits and capped at INT32_MAX after each digit, so a long digit string
  // cannot overflow; a negative result is therefore at least -INT32_MAX.
  int64_t n = 0;
  size_t start = i;
  for (; i < v.size(); ++i) {
    const int d = HexDigit(v[i]);
    // A character whose digit value is negative or not below the base ends the number, so "12px"
    // gives 12 with Clean false, and an empty value gives 0.
    if (d < 0 || d >= base) break;
    n = std::min<int64_t>(n * base + d, INT32_MAX);
  }
  // Clean needs at least one digit and nothing after the digits; leading spaces and a sign are
  // allowed before them.
  if (Clean) *Clean = i > start && i == v.size();
  return int32_t(neg ? -n : n);
}

// Sizes 1 to 5 are looked up as 8, 10, 12, 14 and 16, and any other value, zero or negative
// included, is returned as it is: 3 gives 12, 20 gives 20.
int32_t FontSizeOf(int32_t n) {
  static const int32_t kSizes[] = {8, 10, 12, 14, 16};
  return n >= 1 && n <= 5 ? kSizes[n - 1] : n;
}

// The markup state that tags set and closing tags undo. Run copies it before each line's layout
// pass and restores it before the second pass, so both passes start the same.
struct TState {
  bool InAnchor = false;
  // The quoted value of the open anchor tag, reported as AnchorVal or FocusAnchor.
  std::string Anchor;
  // X where the open anchor began. It is reset to the line's left when the anchor continues onto a
  // new line, and it is HoverRect's left.
  int32_t AnchorLeft = 0;
  bool AnchorHovered = false;  // this anchor got the hover look
  // Brush and font colour in force before a hovered anchor changed them, put back when it closes.
  TColor KeptAnchorBrush = clNone, KeptAnchorText = clNone;
  // Set while the anchor numbered FocusLink is open; FocusLeft and FocusTop mark where its focus
  // rectangle starts.
  bool FocusedAnchor = false;
  int32_t FocusLeft = 0, FocusTop = 0;
  // Anchors opened so far; once OpenAnchor has incremented it, it is the current anchor's number
  // counted from 1.
  int32_t AnchorCount = 0;
  // Nesting of UL tags; list items indent by it, with at least one level.
  int32_t ListLevel = 0;
  // Images met so far in the current pass, compared with HitImage.
  int32_t ImageCount = 0;
  int32_t Align = 0;  // 0 left, 1 right, 2 centre
  // Added to each line's left edge once a P tag sets INDENT; only a later INDENT changes it.
  int32_t ParaIndent = 0;
  // While set, each line of the painting pass starts by filling the whole width with ParaColor,
  // until </P>.
  bool ParaBackground = false;
  TColor ParaColor = clNone;
  // Brush before a solid paragraph background, restored by </P>.
  TColor KeptParaBrush = clNone;
  bool Shadow = false, Hidden = false, ErrorMark = false, Sub = false, Sup = false;
  TColor Brush = clNone;  // text background; clNone transparent
  // Brush before a FONT BGCOLOR, restored by </FONT> unless Selected.
  TColor KeptFontBrush = clNone;
  // Colours saved by HI. clNone in both means no HI is open, so a </HI> without one changes
  // nothing.
  TColor KeptHiText = clNone, KeptHiBrush = clNone;
  int32_t RotatedFrom = -1;  // orientation before an opening R, -1 none
};

// One laid-out line. The layout pass fills it and Run hands a copy to the second pass, so heights
// and offsets found anywhere in the line apply to every run in it.
struct TLine {
  std::string Text;  // the line's text with its tags
  // Height starts at GH and grows with runs and images; Width is the laid-out width less a
  // trailing space.
  int32_t Height = 0, Width = 0;
  // Sub and sup runs reserve a quarter of their height below or above the text; TextOffset lifts
  // the text for TOP or MIDDLE images.
  int32_t SubOffset = 0, SupOffset = 0, TextOffset = 0;
};

// The request it was given and the answers it builds up.
class TMarkupRenderer : public TMarkupTextRequest, public TMarkupTextResult {
 public:
  // Copies the request into its base so that its fields read as members; the result base is
  // default-constructed and filled as the run goes.
  explicit TMarkupRenderer(const TMarkupTextRequest& Request)
      : TMarkupTextRequest(Request), C(Request.Canvas), R(Request.Rect) {}
  TCanvas* C;
  TRect R;

  TState S;
  // The canvas font when Run began; closing tags and the end of Run restore from it.
  TFont Base;
  // The canvas brush colour when Run began. A BLINK in its off phase draws text in it, and Run
  // puts it back at the end.
  TColor StartBrush = clNone;
  int32_t HitImage = -1;  // the image found under the point
  // Set when the point is over an image inside an anchor; Run answers a hit when this or a text
  // hit occurred.
  bool ImageHit = false;

  bool Run(const std::string& Text);

 private:
  bool layout_ = false;  // the layout pass of a line
  // Only the second pass of a normal render paints; layout passes and passes for hot-spot or
  // height checks only measure.
  bool drawing() const { return !layout_ && !CheckHotSpot && !CheckHeight; }
  bool measuring() const { return !drawing(); }

  // The height of "gh" in the current font, used as one text line's height for focus rectangles,
  // hit tests and image alignment.
  int32_t GH() { return gDevice->Extent(C, "gh", RunFlags()).cy; }
  uint32_t RunFlags() const {
    // Runs draw on one line aligned to the bottom of their rectangle, with tabs expanded; without
    // word wrap a run too long for its rectangle ends in an ellipsis. DT_NOPREFIX is absent, so
    // "&&" shows one ampersand.
    return DT_SINGLELINE | DT_BOTTOM | DT_EXPANDTABS | (WordWrap ? 0 : DT_END_ELLIPSIS);
  }
  // Measuring adds DT_CALCRECT and external leading; Extent also drops the ellipsis flag, so the
  // whole run is measured.
  TSize Measure(const std::string& Shown) {
    return gDevice->Extent(C, Shown, RunFlags() | DT_EXTERNALLEADING | DT_CALCRECT);
  }
  void SetFontColor(TColor c) { C->Font()->SetColor(c); }
  void SetStyle(TFontStyle f, bool on) {
    TFontStyles st = C->Font()->Style();
    if (on) st.Include(f);
    else st.Exclude(f);
    C->Font()->SetStyle(st);
  }
  TGraphic* FindPicture(const std::string& Src);
  // The small or large system icon of a path (an existing file or folder as
  // it is, another path by its name) or of an index in the system list.
  bool SystemIcon(const std::string& Value, bool Large, HIMAGELIST& List, int32_t& Index);
  // Draws Bmp stretched into Dest as a device-independent bitmap (printing).
  void DrawAsDib(TBitmap& Bmp, const TRect& Dest);
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color);
  void FillArea(const TRect& A, TColor Color);
  void DrawFocus(int32_t l, int32_t t, int32_t r, int32_t b);

  // One tag as written and upper-cased; L and N are its first two letters
  // after "<" or "</".
  struct TTag {
    std::string Text, Up;
    bool Closing = false;
    char L = 0, N = 0;
  };
  // Where the line being laid out or drawn stands.
  struct TLineCursor {
    const TRect& LineRect;
    TLine& Out;
    int32_t X = 0;
    int32_t LineW = 0;  // width taken so far
    bool LineEnd = false;
    bool LineEmpty = true;  // nothing taken yet
    bool LiOnLine = false;
  };
  // An image tag's source and the room it takes.
  struct TImagePlace {
    int32_t Width = 0, Height = 0;
    int32_t Index = -1;  // in Images
    HIMAGELIST SysList = nullptr;
    int32_t SysIndex = -1;
    TGraphic* Picture = nullptr;
    std::string Align;
  };

  // Lays out (layout_) or draws one line of Text inside Line; consumes
  // what it laid out.
  void InterpretMarkup(std::string& Text, const TRect& LineRect, TLine& Out);
  // Applies the tag at the head of Text; answers false when the tag must
  // stay for the next line (an image that moved there, a second LI).
  bool ApplyTag(std::string& Text, TLineCursor& L);
  static TTag ReadTag(const std::string& Text, size_t Close);
  void Consume(std::string& Text, const TTag& T, TLineCursor& L);
  void CloseTag(const TTag& T, TLineCursor& L);
  void CloseAnchor(TLineCursor& L);
  void OpenAnchor(const TTag& T, TLineCursor& L);
  // B, BLINK, BODY and BR.
  void OpenBFamily(const TTag& T, TLineCursor& L);
  void PaintBody(const TTag& T);
  void OpenFont(const TTag& T);
  // HI and HR.
  void OpenHFamily(const TTag& T, TLineCursor& L);
  // I and IND.
  void OpenIFamily(const TTag& T, TLineCursor& L);
  TImagePlace FindImage(const TTag& T);
  void DrawImage(const TImagePlace& P, int32_t X, int32_t Top);
  bool OpenImage(std::string& Text, const TTag& T, TLineCursor& L);
  bool OpenListItem(std::string& Text, const TTag& T, TLineCursor& L);
  void OpenParagraph(const TTag& T, TLineCursor& L);
  void OpenRotation(const TTag& T);
  // S, SUB, SUP and SHAD.
  void OpenSFamily(const TTag& T);
};

bool TMarkupRenderer::SystemIcon(const std::string& Value, bool Large, HIMAGELIST& List, int32_t& Index) {
  const UINT size = SHGFI_SYSICONINDEX | (Large ? SHGFI_LARGEICON : SHGFI_SMALLICON);
  SHFILEINFO sfi;
  bool number = false;
  const int32_t n = LeadingInt(Value, &number);
  uintptr_t list = 0;
  // A purely numeric value is an index. A call with an empty path only fetches the system image
  // list, and the index is then used as given.
  if (number) {  // an index in the system image list
    list = SHGetFileInfo("", FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, size | SHGFI_USEFILEATTRIBUTES);
    sfi.iIcon = n;
  } else if (FileExists(Value) || DirectoryExists(Value)) {
    list = SHGetFileInfo(Value.c_str(), 0, &sfi, sizeof sfi, size);
  } else {  // by its name alone
    // Any other path is looked up by its name with normal file attributes, without touching the
    // disk.
    list = SHGetFileInfo(Value.c_str(), FILE_ATTRIBUTE_NORMAL, &sfi, sizeof sfi, size | SHGFI_USEFILEATTRIBUTES);
  }
  // With SHGFI_SYSICONINDEX the call returns the system image list handle; a null handle, or an
  // index outside the list, answers false.
  List = reinterpret_cast<HIMAGELIST>(list);
  if (!List || sfi.iIcon < 0 || sfi.iIcon >= ImageList_GetImageCount(List)) return false;
  Index = sfi.iIcon;
  return true;
}

void TMarkupRenderer::DrawAsDib(TBitmap& Bmp, const TRect& Dest) {
  const int32_t w = Bmp.Width(), h = Bmp.Height();
  if (w <= 0 || h <= 0) return;
  // After conversion to 32 bits each scan line is w uint32_t pixels, copied row by row into one
  // contiguous buffer, because the rows of the bitmap need not be adjacent in memory.
  Bmp.SetPixelFormat(pf32bit);
  std::vector<uint32_t> bits(size_t(w) * size_t(h));
  for (int32_t y = 0; y < h; ++y) {
    const auto* row = static_cast<const uint32_t*>(Bmp.ScanLine(y));
    std::copy(row, row + w, bits.begin() + ptrdiff_t(y) * w);
  }
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = -h;  // top row first
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  StretchDIBits(C->Handle(), Dest.Left, Dest.Top, Dest.Width(), Dest.Height(), 0, 0, w, h, bits.data(), &bi,
                DIB_RGB_COLORS, SRCCOPY);
}

TGraphic* TMarkupRenderer::FindPicture(const std::string& Src) {
  // A source with "://" goes to PictureCache, which adds an entry and sets its URL, loading
  // synchronously, when the source is not cached yet; without a cache there is no picture.
  if (Src.find("://") != std::string::npos) {
    if (!PictureCache) return nullptr;
    THTMLPicture* p = PictureCache->FindPicture(Src);
    if (!p) {
      p = PictureCache->AddPicture();
      p->ID = Src;
      p->Asynch = false;
      p->SetURL(Src);
    }
    return p;
  }
  // A source with no colon is a name in PictureContainer; anything else, such as a path with a
  // drive letter, finds nothing.
  if (Src.find(':') == std::string::npos && PictureContainer) return PictureContainer->FindPicture(Src);
  return nullptr;
}

void TMarkupRenderer::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor Color) {
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
  C->Pen()->SetColor(Color);
  C->MoveTo(x1, y1);
  C->LineTo(x2, y2);
}

void TMarkupRenderer::FillArea(const TRect& A, TColor Color) {
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(Color);
  C->FillRect(A);
}

void TMarkupRenderer::DrawFocus(int32_t l, int32_t t, int32_t r, int32_t b) {
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clWhite);
  // The focus rectangle reaches one pixel beyond each side of the span given.
  C->DrawFocusRect(TRect{l - 1, t, r + 1, b});
}

TMarkupRenderer::TTag TMarkupRenderer::ReadTag(const std::string& Text, size_t Close) {
  TTag t;
  // Close is the index of the first ">", so Text holds the tag with both brackets: "<br>" gives L
  // 'B' and N 'R', "<b>" gives L 'B' and N '>', and "</ul>" gives L 'U' and N 'L'.
  t.Text = Text.substr(0, Close + 1);
  t.Up = Upper(t.Text);
  // A closing tag needs at least four characters, "</x>", so that Up[3] lies within the tag.
  t.Closing = t.Up.size() >= 4 && t.Up[1] == '/';
  t.L = t.Closing ? t.Up[2] : t.Up[1];
  t.N = t.Closing ? t.Up[3] : t.Up[2];
  return t;
}

// The tag is copied into the line's text, so the second pass reads it again, and is then removed
// from the source.
void TMarkupRenderer::Consume(std::string& Text, const TTag& T, TLineCursor& L) {
  L.Out.Text += T.Text;
  Text.erase(0, T.Text.size());
}

bool TMarkupRenderer::ApplyTag(std::string& Text, TLineCursor& L) {
  const size_t close = Text.find('>');
  if (close == std::string::npos) {  // an unterminated tag ends the text
    Text.clear();
    L.LineEnd = true;
    return true;
  }
  const TTag t = ReadTag(Text, close);
  // Closing tags are always consumed, even when they end the line, so the next line never starts
  // with them.
  if (t.Closing) {
    Consume(Text, t, L);
    CloseTag(t, L);
    return true;
  }
  // An image or a list item may stay for the next line: they consume the
  // tag themselves.
  if (t.L == 'I' && t.N == 'M') return OpenImage(Text, t, L);
  if (t.L == 'L') return OpenListItem(Text, t, L);
  Consume(Text, t, L);
  // Dispatch is by the first letter only, with the second deciding inside each family; a tag with
  // any other letter is consumed and ignored.
  switch (t.L) {
    case 'A': OpenAnchor(t, L); break;
    case 'B': OpenBFamily(t, L); break;
    case 'E':
      // The error mark is set only in the painting pass, the only one that draws it.
      if (drawing()) S.ErrorMark = true;
      break;
    case 'F': OpenFont(t); break;
    case 'H': OpenHFamily(t, L); break;
    case 'I': OpenIFamily(t, L); break;
    case 'P': OpenParagraph(t, L); break;
    case 'R': OpenRotation(t); break;
    case 'S': OpenSFamily(t); break;
    case 'U':
      // <U> underlines; any other U tag, such as <UL>, opens a list level and ends the line.
      if (t.N == '>') SetStyle(fsUnderline, true);
      else {
        ++S.ListLevel;
        L.LineEnd = true;
      }
      break;
    case 'Z': S.Hidden = true; break;
    default: break;  // an unknown tag is dropped
  }
  return true;
}

void TMarkupRenderer::CloseAnchor(TLineCursor& L) {
  // A closing A without an open anchor changes nothing.
  if (!S.InAnchor) return;
  if (S.AnchorHovered) {
    SetStyle(fsUnderline, false);
    S.Brush = S.KeptAnchorBrush;
    SetFontColor(S.KeptAnchorText);
  }
  // With Selected the font colour is left to the caller; otherwise the base colour replaces
  // URLColor.
  if (!Selected) SetFontColor(Base.Color());
  if (S.FocusedAnchor) {
    if (drawing()) {
      // The focus rectangle is one text height tall, ending at the line's bottom lifted by
      // TextOffset, and runs from where the anchor began on this line to the pen.
      const int32_t b = L.LineRect.Bottom - L.Out.TextOffset;
      DrawFocus(S.FocusLeft, b - GH(), L.X, b);
    }
    S.FocusedAnchor = false;
  }
  // In a hot-spot pass HoverRect.Right stays -1 while the hit anchor is open; closing that anchor
  // ends the rectangle at the current pen position.
  if (!layout_ && CheckHotSpot && MouseLink == S.AnchorCount && HoverRect.Right == -1) HoverRect.Right = L.X;
  S.InAnchor = false;
  S.AnchorHovered = false;
}

void TMarkupRenderer::CloseTag(const TTag& T, TLineCursor& L) {
  switch (T.L) {
    case 'A': CloseAnchor(L); break;
    case 'B':
      if (T.N == '>') SetStyle(fsBold, false);
      else {  // BLINK, BODY and BR give the base colour back
        if (!Selected) SetFontColor(Base.Color());
        if (T.N == 'R') L.LineEnd = true;
      }
      break;
    case 'E': S.ErrorMark = false; break;
    case 'F':
      // Only the name and size come back, plus colour and brush unless Selected; font styles stay
      // as they are.
      C->Font()->SetName(Base.Name());
      C->Font()->SetSize(Base.Size());
      if (!Selected) {
        SetFontColor(Base.Color());
        S.Brush = S.KeptFontBrush;
      }
      break;
    case 'H':
      if (T.N == 'R') {
        if (drawing()) Line(L.LineRect.Left, L.LineRect.Bottom + 1, L.LineRect.Right, L.LineRect.Bottom + 1, clBlack);
        L.LineEnd = true;
      } else if (S.KeptHiText != clNone || S.KeptHiBrush != clNone) {
        SetFontColor(S.KeptHiText);
        S.Brush = S.KeptHiBrush;
        S.KeptHiText = S.KeptHiBrush = clNone;
      }
      break;
    case 'I': SetStyle(fsItalic, false); break;
    case 'L': L.LineEnd = true; break;
    case 'P':
      S.Brush = S.KeptParaBrush;
      S.ParaBackground = false;
      L.LineEnd = true;
      break;
    case 'R':
      if (S.RotatedFrom >= 0) {
        C->Font()->SetOrientation(S.RotatedFrom);
        S.RotatedFrom = -1;
      }
      break;
    case 'S':
      // </SUB> and </SUP> share N 'U' and clear both; </SHAD> has N 'H'; any other closing S tag
      // ends strike-out.
      if (T.N == 'U') S.Sub = S.Sup = false;
      else if (T.N == 'H') S.Shadow = false;
      else SetStyle(fsStrikeOut, false);
      break;
    case 'U':
      // </U> ends underlining, </UL> a list level; with no list open, an
      // end of list ends underlining too.
      if (T.N == '>') SetStyle(fsUnderline, false);
      else if (S.ListLevel > 0) --S.ListLevel;
      else SetStyle(fsUnderline, false);
      break;
    case 'Z': S.Hidden = false; break;
    default: break;
  }
}

void TMarkupRenderer::OpenAnchor(const TTag& T, TLineCursor& L) {
  std::string v;
  // An empty name matches at the start of the tag, so the anchor's value is the first quoted value
  // in the tag, whatever its attribute.
  AttrValue(T.Text, T.Up, "", v);
  S.InAnchor = true;
  S.Anchor = v;
  S.AnchorLeft = L.X;
  // FocusLink is compared before the count goes up and so counts anchors from 0, while HoverLink
  // and MouseLink are matched after it and count from 1.
  if (FocusLink == S.AnchorCount) {
    S.FocusedAnchor = true;
    S.FocusLeft = L.X;
    S.FocusTop = L.LineRect.Top;
  }
  ++S.AnchorCount;
  const bool hovered = S.AnchorCount == HoverLink;
  // Without the hover style every anchor is underlined; with it only the
  // one under the pointer.
  S.AnchorHovered = !HoverStyle || hovered;
  if (S.AnchorHovered) {
    SetStyle(fsUnderline, true);
    S.KeptAnchorBrush = S.Brush;
    // The hovered anchor also takes HoverColor as its brush and HoverFontColor as its text colour
    // when those are set.
    if (HoverColor != clNone && hovered) S.Brush = HoverColor;
    S.KeptAnchorText = C->Font()->Color();
    if (HoverFontColor != clNone && hovered) SetFontColor(HoverFontColor);
  }
  // Each anchor takes URLColor, except with Selected or when the hovered anchor already got
  // HoverFontColor.
  if (!Selected && !(hovered && HoverStyle && HoverFontColor != clNone)) SetFontColor(URLColor);
}

void TMarkupRenderer::OpenBFamily(const TTag& T, TLineCursor& L) {
  if (T.N == '>') SetStyle(fsBold, true);
  else if (T.N == 'L') {
    // A blink in its off phase draws in the background colour.
    if (!Blink) SetFontColor(StartBrush);
  } else if (T.N == 'O') {
    // BODY paints only while drawing and never with Selected.
    if (drawing() && !Selected) PaintBody(T);
  } else if (T.N == 'R') {
    // In layout a line break adds a carriage return to StripVal, so the plain text keeps the
    // break.
    if (layout_) StripVal += '\r';
    L.LineEnd = true;
  }
}

void TMarkupRenderer::PaintBody(const TTag& T) {
  std::string bg;
  // A BACKGROUND picture is tiled from the top-left of R and clipped to R, so the tiles at the
  // right and bottom edges are cut; the clip is removed again before any colour is painted.
  if (AttrValue(T.Text, T.Up, " BACKGROUND", bg)) {
    TGraphic* g = FindPicture(bg);
    if (g && !g->Empty() && g->Width() > 0 && g->Height() > 0) {
      TOwnedGdiObject<HRGN> clip(CreateRectRgn(R.Left, R.Top, R.Right, R.Bottom));
      SelectClipRgn(C->Handle(), clip.get());
      for (int32_t y = R.Top; y < R.Bottom; y += g->Height())
        for (int32_t x = R.Left; x < R.Right; x += g->Width()) C->Draw(x, y, g);
      SelectClipRgn(C->Handle(), nullptr);
    }
  }
  std::string c1, c2, dir = "H";
  // BGCOLOR is searched from "BODY" on. DIR defaults to "H", and DrawGradient gets true for "H" in
  // any letter case and false for any other value.
  const bool has1 = AttrValue(T.Text, T.Up, "BGCOLOR", c1, T.Up.find("BODY"));
  const bool has2 = AttrValue(T.Text, T.Up, "BGCOLORTO", c2);
  AttrValue(T.Text, T.Up, " DIR", dir);
  if (!has1 || c1.empty()) return;
  // A plain colour is filled from two pixels left of R.
  if (has2 && !c2.empty()) DrawGradient(C, MarkupColor(c1), MarkupColor(c2), 64, R, Upper(dir) == "H");
  else FillArea(TRect{R.Left - 2, R.Top, R.Right, R.Bottom}, MarkupColor(c1));
}

void TMarkupRenderer::OpenFont(const TTag& T) {
  std::string v;
  // Attributes are searched from "FONT" on, so anything before it in the tag is ignored.
  const size_t from = T.Up.find("FONT");
  if (AttrValue(T.Text, T.Up, "FACE", v, from)) C->Font()->SetName(v);
  if (AttrValue(T.Text, T.Up, " COLOR", v, from) && !Selected) SetFontColor(MarkupColor(v));
  if (AttrValue(T.Text, T.Up, "BGCOLOR", v, from) && !Selected) {
    S.KeptFontBrush = S.Brush;
    S.Brush = v.empty() ? clNone : MarkupColor(v);
  }
  // SIZE takes its value with or without quotes.
  const size_t at = T.Up.find("SIZE", from);
  // SIZE takes everything after the next "=", drops one opening quote and reads the leading
  // integer: size="3"> gives 3, which FontSizeOf turns into 12, and size=14> gives 14.
  if (at == std::string::npos) return;
  const size_t eq = T.Text.find('=', at);
  if (eq == std::string::npos) return;
  std::string num = T.Text.substr(eq + 1);
  if (!num.empty() && num[0] == '"') num.erase(0, 1);
  C->Font()->SetSize(FontSizeOf(LeadingInt(num)));
}

void TMarkupRenderer::OpenHFamily(const TTag& T, TLineCursor& L) {
  // HI saves the current colours and switches to the highlight colours.
  if (T.N == 'I') {
    S.KeptHiText = C->Font()->Color();
    S.KeptHiBrush = S.Brush;
    S.Brush = clHighlight;
    SetFontColor(clHighlightText);
  } else if (T.N == 'R') {
    if (drawing()) Line(L.LineRect.Left, L.LineRect.Bottom + 1, L.LineRect.Right, L.LineRect.Bottom + 1, clBlack);
    L.LineEnd = true;
  }
}

void TMarkupRenderer::OpenIFamily(const TTag& T, TLineCursor& L) {
  if (T.N == '>') {
    SetStyle(fsItalic, true);
    return;
  }
  if (T.N != 'N') return;
  // IND moves the pen to an indent, never back.
  std::string xv;
  const size_t xat = T.Up.find('X', 2);
  if (xat == std::string::npos || !AttrValue(T.Text, T.Up, "X", xv, xat)) return;
  bool clean = false;
  const int32_t x = LeadingInt(xv, &clean);
  // Only a whole number is used, and only beyond the width already taken: <IND x="40"> after 25
  // pixels moves the pen to the line's left plus 40, while x="10" or x="40px" changes nothing.
  if (clean && x > L.LineW) {
    L.LineW = x;
    L.X = L.LineRect.Left + x;
  }
}

TMarkupRenderer::TImagePlace TMarkupRenderer::FindImage(const TTag& T) {
  TImagePlace p;
  std::string src, alt, w, h;
  AttrValue(T.Text, T.Up, "SRC", src);
  // The image under the pointer shows its alternative source.
  if (S.ImageCount == HitImage && AttrValue(T.Text, T.Up, "ALT", alt)) src = alt;
  const bool hasW = AttrValue(T.Text, T.Up, "WIDTH", w), hasH = AttrValue(T.Text, T.Up, "HEIGHT", h);
  const int32_t aw = hasW ? LeadingInt(w) : 0, ah = hasH ? LeadingInt(h) : 0;
  AttrValue(T.Text, T.Up, "ALIGN", p.Align);
  // Sizes are scaled from 96 pixels per inch to the canvas's horizontal resolution, 96 being used
  // when the device reports none; at 144 the scale is 1.5, so a 16-pixel list entry takes 24.
  const int32_t ppi = GetDeviceCaps(C->Handle(), LOGPIXELSX);
  const double scale = (ppi > 0 ? ppi : 96) / 96.0;
  // IDX:n uses entry n of Images at the list's size; an index out of range, or no list, leaves the
  // image without a size.
  if (StartsWithNoCase(src, 0, "IDX:")) {
    p.Index = LeadingInt(src.substr(4));
    if (Images && p.Index >= 0 && p.Index < Images->Count()) {
      p.Width = int32_t(Round(Images->Width() * scale));
      p.Height = int32_t(Round(Images->Height() * scale));
    } else {
      p.Index = -1;
    }
  } else if (StartsWithNoCase(src, 0, "SSYS:") || StartsWithNoCase(src, 0, "LSYS:")) {
    // SSYS: and LSYS: take the small or large system icon for the rest of the source, at the
    // system list's icon size.
    if (SystemIcon(src.substr(5), StartsWithNoCase(src, 0, "LSYS:"), p.SysList, p.SysIndex)) {
      int32_t cx = 0, cy = 0;
      ImageList_GetIconSize(p.SysList, &cx, &cy);
      p.Width = int32_t(Round(cx * scale));
      p.Height = int32_t(Round(cy * scale));
    }
  } else {
    p.Picture = FindPicture(src);
    if (p.Picture && !p.Picture->Empty()) {
      // WIDTH and HEIGHT apply only to pictures, and only when both are at least 1; otherwise the
      // picture's own size is used.
      const bool stretch = aw >= 1 && ah >= 1;
      p.Width = int32_t(Round((stretch ? aw : p.Picture->Width()) * scale));
      p.Height = int32_t(Round((stretch ? ah : p.Picture->Height()) * scale));
    } else {
      p.Picture = nullptr;
    }
  }
  // When printing, sizes are multiplied by ResFactor after the resolution scaling.
  if (Print) {
    p.Width = int32_t(Round(p.Width * ResFactor));
    p.Height = int32_t(Round(p.Height * ResFactor));
  }
  // An image larger than the layout area is shrunk to it, keeping its
  // shape, so that it never reaches past the panel.
  const int32_t availW = R.Width() - 1, availH = R.Height();
  if (p.Width > 0 && p.Height > 0 && availW > 0 && availH > 0 && (p.Width > availW || p.Height > availH)) {
    // Both sides are multiplied by the smaller ratio: a 200 by 100 image with 100 by 300 available
    // gets 0.5 and becomes 100 by 50.
    const double f = std::min(double(availW) / p.Width, double(availH) / p.Height);
    p.Width = std::max<int32_t>(1, int32_t(p.Width * f));
    p.Height = std::max<int32_t>(1, int32_t(p.Height * f));
  }
  return p;
}

void TMarkupRenderer::DrawImage(const TImagePlace& P, int32_t X, int32_t Top) {
  const TRect dest{X, Top, X + P.Width, Top + P.Height};
  // Image list entries at their own size are drawn directly; a printed or rescaled entry is copied
  // into a bitmap first, printing going through DrawAsDib.
  if (P.Index >= 0) {
    if (Print) {
      TBitmap bmp;
      Images->GetBitmap(P.Index, &bmp);
      DrawAsDib(bmp, dest);
    } else if (P.Width == Images->Width() && P.Height == Images->Height()) {
      Images->Draw(C, X, Top, P.Index);
    } else {
      TBitmap bmp;
      Images->GetBitmap(P.Index, &bmp);
      C->StretchDraw(dest, &bmp);
    }
  } else if (P.SysIndex >= 0) {
    // System icons are drawn transparently at the place's width and height.
    ImageList_DrawEx(P.SysList, P.SysIndex, C->Handle(), X, Top, P.Width, P.Height, CLR_NONE, CLR_NONE,
                     ILD_TRANSPARENT);
  } else if (P.Picture) {
    C->StretchDraw(dest, P.Picture);
  }
}

bool TMarkupRenderer::OpenImage(std::string& Text, const TTag& T, TLineCursor& L) {
  // Its size first, then whether it moves to the next line.
  ++S.ImageCount;
  const TImagePlace p = FindImage(T);
  const int32_t iw = p.Width, ih = p.Height;
  // Only the layout pass moves an image. When it does not fit in the rest of the line, would fit
  // on a line of its own and the line already holds something, its tag stays in Text for the next
  // line.
  if (layout_ && iw > 0 && L.LineW + iw > L.LineRect.Width() && iw <= L.LineRect.Width() && !L.LineEmpty) {
    --S.ImageCount;  // counted again on the next line
    L.LineEnd = true;
    return false;
  }
  Consume(Text, T, L);
  // An image without a source or size is consumed without taking room.
  if (iw <= 0 || ih <= 0) return true;
  // The image stands on the line's bottom, lifted by the line's TextOffset.
  const int32_t top = L.LineRect.Bottom - L.Out.TextOffset - ih;
  if (drawing()) DrawImage(p, L.X, top);
  // In a hot-spot pass a point strictly inside the image makes it HitImage; inside an anchor it
  // also reports the anchor, like a text hit.
  if (!layout_ && CheckHotSpot && XPos > L.X && XPos < L.X + iw && YPos > top && YPos < top + ih) {
    HitImage = S.ImageCount;
    if (S.InAnchor) {
      ImageHit = true;
      AnchorVal = S.Anchor;
      MouseLink = S.AnchorCount;
    }
  }
  L.X += iw;
  L.LineW += iw;
  L.Out.Height = std::max(L.Out.Height, ih);
  // A top or middle image lifts the line's text with it.
  const std::string al = Upper(p.Align);
  const int32_t gh = GH();
  if (al.rfind("TOP", 0) == 0) L.Out.TextOffset = std::max(L.Out.TextOffset, L.Out.Height - gh);
  else if (al.rfind("MIDDLE", 0) == 0) L.Out.TextOffset = std::max(L.Out.TextOffset, (L.Out.Height - gh) / 2);
  return true;
}

bool TMarkupRenderer::OpenListItem(std::string& Text, const TTag& T, TLineCursor& L) {
  if (L.LiOnLine) {  // each LI starts a line
    L.LineEnd = true;
    return false;
  }
  Consume(Text, T, L);
  L.LiOnLine = true;
  // The bullet sits 12 pixels per level beyond the first, and the text 12 further: at level 2 the
  // bullet is drawn at left plus 12 and the text starts at left plus 24, while LineW grows by 24.
  const int32_t level = std::max(1, S.ListLevel);
  L.LineW += level * 12;
  L.X = L.LineRect.Left + 12 * (level - 1);
  // Hidden text hides the bullet too, but the item still takes its room.
  if (drawing() && !S.Hidden) {
    // Odd levels take a dot, even ones a circle.
    const std::string name = C->Font()->Name();
    // The bullet is drawn in the Symbol font with prefix processing off, and the font name is then
    // put back.
    C->Font()->SetName("Symbol");
    const std::string bullet = level % 2 == 1 ? "\xC2\xB7" : "o";
    const TSize e = Measure(bullet);
    gDevice->Draw(C, bullet, TRect{L.X, L.LineRect.Top, L.X + e.cx, L.LineRect.Bottom - L.Out.TextOffset},
                  DT_SINGLELINE | DT_BOTTOM | DT_NOPREFIX);
    C->Font()->SetName(name);
  }
  L.X += 12;
  return true;
}

void TMarkupRenderer::OpenParagraph(const TTag& T, TLineCursor& L) {
  std::string v;
  const size_t from = T.Up.find('P');
  if (AttrValue(T.Text, T.Up, "ALIGN", v, from)) {
    // Several words: centre wins over left, left over right.
    const std::string a = Upper(v);
    if (a.find("RIGHT") != std::string::npos) S.Align = 1;
    if (a.find("LEFT") != std::string::npos) S.Align = 0;
    if (a.find("CENTER") != std::string::npos) S.Align = 2;
  }
  // INDENT holds for this and each later line until another INDENT.
  if (AttrValue(T.Text, T.Up, "INDENT", v, from)) S.ParaIndent = LeadingInt(v);
  std::string c1, c2;
  const bool has1 = AttrValue(T.Text, T.Up, "BGCOLOR", c1, from);
  const bool has2 = AttrValue(T.Text, T.Up, "BGCOLORTO", c2, from);
  if (!has1 || c1.empty()) return;
  if (has2 && !c2.empty()) {
    // A gradient paragraph colours only its first line.
    if (drawing())
      DrawGradient(C, MarkupColor(c1), MarkupColor(c2), 64, TRect{R.Left, L.LineRect.Top, R.Right, L.LineRect.Bottom + 2},
                   true);
    return;
  }
  // A solid colour fills this line now and, through ParaBackground, each later line until </P>.
  S.KeptParaBrush = S.Brush;
  S.ParaBackground = true;
  S.ParaColor = MarkupColor(c1);
  if (drawing()) FillArea(TRect{R.Left, L.LineRect.Top, R.Right, L.LineRect.Bottom}, S.ParaColor);
}

void TMarkupRenderer::OpenRotation(const TTag& T) {
  std::string v;
  const size_t at = T.Up.find('A', 2);
  // Rotation applies only while drawing. The orientation before the first R is kept once, so </R>
  // can return to it, and the angle is multiplied by 10: A="90" sets 900.
  if (at == std::string::npos || !AttrValue(T.Text, T.Up, "A", v, at) || !drawing()) return;
  if (S.RotatedFrom < 0) S.RotatedFrom = C->Font()->Orientation();
  C->Font()->SetOrientation(LeadingInt(v) * 10);
}

void TMarkupRenderer::OpenSFamily(const TTag& T) {
  if (T.N == '>') SetStyle(fsStrikeOut, true);
  else if (StartsWithNoCase(T.Text, 0, "<SUB>")) S.Sub = true;
  else if (StartsWithNoCase(T.Text, 0, "<SUP>")) S.Sup = true;
  else if (T.N == 'H') S.Shadow = true;
}

void TMarkupRenderer::InterpretMarkup(std::string& Text, const TRect& LineRect, TLine& Out) {
  TLineCursor L{LineRect, Out};
  L.X = LineRect.Left;
  // X and lineW alias the cursor, so tag handlers and the run loop move the same pen.
  int32_t& X = L.X;
  int32_t& lineW = L.LineW;
  int32_t spaceW = 0;
  // Sub and sup never carry over into a new line.
  S.Sub = S.Sup = false;
  // A solid paragraph background is painted before anything else on the line, so runs draw over
  // it.
  if (!layout_ && S.ParaBackground && drawing())
    FillArea(TRect{R.Left, LineRect.Top, R.Right, LineRect.Bottom}, S.ParaColor);
  // An anchor that continues from the previous line restarts its focus and hover spans at this
  // line's left.
  if (!layout_ && S.FocusedAnchor) S.FocusLeft = LineRect.Left + 1;
  if (!layout_ && S.InAnchor) S.AnchorLeft = LineRect.Left;
  std::string taken;  // what this line took so far, tags included

  while (!Text.empty() && !L.LineEnd) {
    if (Text[0] == '<') {
      if (Text.size() <= 2) {  // "<" alone or with one character
        Text.clear();
        break;
      }
      const size_t before = Out.Text.size();
      // LineEmpty tells OpenImage whether this line has taken anything yet, tags included.
      L.LineEmpty = taken.empty();
      // A tag that stays for the next line ends this one.
      if (!ApplyTag(Text, L)) break;
      taken += Out.Text.substr(before);
      continue;
    }
    // A run: up to the next tag, or with word wrap up to and including the
    // first space.
    size_t end = Text.find('<');
    if (end == std::string::npos) end = Text.size();
    if (WordWrap) {
      size_t sp = Text.find(' ');
      // With word wrap a run stops after its first space, so a word and its space are measured and
      // wrapped as one: "one two<b>" gives "one " and then "two".
      if (sp != std::string::npos && sp < end) end = sp + 1;
    }
    const std::string run = Text.substr(0, end);
    const std::string shown = Shown(run);
    if (S.Hidden) {  // neither measured nor drawn; still part of the plain text
      if (layout_) {
        StripVal += Plain(run);
        Out.Text += run;
        taken += run;
      }
      Text.erase(0, end);
      continue;
    }
    TSize ext{0, 0};
    if (!run.empty()) {
      ext = Measure(shown);
      Out.Height = std::max(Out.Height, ext.cy);
      // Each sub or sup run reserves a quarter of its height, the largest in the line winning: a
      // run 16 high reserves 4.
      if (S.Sub) Out.SubOffset = std::max(Out.SubOffset, ext.cy / 4);
      if (S.Sup) Out.SupOffset = std::max(Out.SupOffset, ext.cy / 4);
    }
    if (layout_) {
      // A run fits when the line still has room for it, or when it is at least as wide as the
      // whole line, in which case it is taken anyway and overflows.
      const bool fits = lineW + ext.cx < LineRect.Width() || ext.cx >= LineRect.Width();
      // With word wrap a run that does not fit stays for the next line, but only when what the
      // line took so far ends in a space: width 100, 70 taken ending in a space and a run 40 wide
      // end the line here.
      if (WordWrap && !fits && !taken.empty() && taken.back() == ' ') break;
      StripVal += Plain(run);
      Out.Text += run;
      taken += run;
      Text.erase(0, end);
      // Without word wrap, a run that does not fit after something else is still kept, and the
      // rest of the source after it, tags included, is dropped.
      if (!WordWrap && !fits && lineW > 0) Text.clear();
    } else {
      Text.erase(0, end);
    }
    // Only the last run's trailing space counts, so Out.Width leaves out the space that ends the
    // line.
    spaceW = !run.empty() && run.back() == ' ' ? Measure(" ").cx : 0;
    lineW += ext.cx;
    if (!layout_) {
      // Text normally ends SubOffset above the line's bottom so subscripts have room; a sub run
      // drops by that amount and a sup run rises by SupOffset. With bottom 120, no TextOffset and
      // both offsets 4, normal text ends at 116, sub at 120 and sup at 112.
      const int32_t bottom = LineRect.Bottom - Out.SubOffset - Out.TextOffset - (S.Sup ? Out.SupOffset : 0) +
                             (S.Sub ? Out.SubOffset : 0);
      // Without word wrap the rectangle reaches the line's right edge, so an overflowing run is
      // cut by the ellipsis.
      const TRect rr{X, LineRect.Top, WordWrap ? X + ext.cx : LineRect.Right, bottom};
      if (CheckHotSpot) {
        if (S.InAnchor && XPos >= X && XPos < X + ext.cx) {
          const int32_t lb = LineRect.Bottom - Out.TextOffset;
          // A run is hit when the point lies within its width and within one text height above the
          // line's lifted bottom; HoverRect's right stays -1 until the anchor closes or the line
          // ends.
          if (YPos > lb - GH() && YPos < lb) {
            Hit = true;
            AnchorVal = S.Anchor;
            MouseLink = S.AnchorCount;
            HoverRect = TRect{S.AnchorLeft, LineRect.Top, -1, LineRect.Bottom};
          }
        }
      } else if (drawing()) {
        // A brush from FONT BGCOLOR, HI or a hovered anchor fills behind this run only.
        if (S.Brush != clNone) FillArea(TRect{X, rr.Top, X + ext.cx, rr.Bottom}, S.Brush);
        if (S.Shadow) {
          const TColor keep = C->Font()->Color();
          SetFontColor(ShadowColor);
          // The shadow copy goes first, shifted ShadowOffset right and down in ShadowColor, and
          // the text is drawn over it.
          gDevice->Draw(C, shown, TRect{rr.Left + ShadowOffset, rr.Top + ShadowOffset, rr.Right + ShadowOffset,
                                        rr.Bottom + ShadowOffset},
                        RunFlags());
          SetFontColor(keep);
        }
        gDevice->Draw(C, shown, rr, RunFlags());
        // The focused anchor's value is reported as FocusAnchor while it is drawn.
        if (S.FocusedAnchor) FocusAnchor = S.Anchor;
        if (S.ErrorMark) {
          C->Pen()->SetColor(clRed);
          // A zigzag of two-pixel steps on even columns, so that runs next
          // to each other join into one line.
          for (int32_t x = (X / 2) * 2; x < X + ext.cx; x += 2) {
            const bool low = (x / 2) % 2 == 0;
            C->SetPixels(x, LineRect.Bottom + (low ? 1 : -1), clRed);
            C->SetPixels(x + 1, LineRect.Bottom + (low ? 1 : -1), clRed);
          }
        }
      }
    }
    X += ext.cx;
  }
  // An anchor still open at the line's end closes the hover rectangle at the pen position.
  if (!layout_ && CheckHotSpot && S.InAnchor && MouseLink == S.AnchorCount && HoverRect.Right == -1)
    HoverRect.Right = X;
  // A focused anchor still open gets a focus rectangle over this line's part, from its start to
  // the pen.
  if (!layout_ && S.FocusedAnchor && drawing())
    DrawFocus(S.FocusLeft, LineRect.Top, X, LineRect.Bottom);
  // Width leaves out the last run's trailing space, so right and centre alignment ignore it.
  Out.Width = lineW - spaceW;
}

bool TMarkupRenderer::Run(const std::string& Source) {
  // Text preparation.
  std::string text = DecodeEntities(Source);
  // The first "<#...>" loses its "<" and the ">" after it, and its inside stays as text: "<#5>"
  // becomes "#5".
  size_t hash = text.find("<#");
  if (hash != std::string::npos) {
    text.erase(hash, 1);
    size_t gt = text.find('>', hash);
    if (gt != std::string::npos) text.erase(gt, 1);
  }
  {
    // Carriage returns become BR tags and line feeds vanish, so "a\r\nb" reads as "a<BR>b".
    std::string t;
    for (char c : text) {
      if (c == '\r') t += "<BR>";
      else if (c != '\n') t += c;
    }
    text.swap(t);
  }

  Base.Assign(C->Font());
  StartBrush = C->Brush()->Color();
  // Text is drawn transparently; backgrounds come only from FillArea and the picture and gradient
  // painting.
  C->Brush()->SetStyle(bsClear);
  SetBkMode(C->Handle(), TRANSPARENT);

  int32_t top = R.Top;
  const int32_t left = R.Left + 1;
  while (!text.empty()) {
    // State and font are saved before layout so that the second pass can replay the line from the
    // same start.
    const TState keptState = S;
    TFont keptFont;
    keptFont.Assign(C->Font());
    const int32_t gh = GH();
    TLine line;
    // A line is at least one text height, even when it holds only tags.
    line.Height = gh;
    layout_ = true;
    const TRect lineRect{left, top, R.Right, R.Bottom};
    InterpretMarkup(text, lineRect, line);
    layout_ = false;
    line.Height += LineSpacing;
    XSize = std::max(XSize, line.Width);

    // The second pass's rectangle starts at the line's top and is as tall as the line with its sub
    // and sup reserves.
    TRect dr{left, top, R.Right, top + line.Height + line.SubOffset + line.SupOffset};
    const int32_t avail = R.Right - left;
    if (S.Align == 1 && R.Right - line.Width > dr.Left) dr.Left = R.Right - line.Width;
    if (S.Align == 2 && (avail - line.Width) / 2 > 0) dr.Left = left + (avail - line.Width) / 2;
    dr.Left += S.ParaIndent;

    // A height check needs only the layout pass. Otherwise state and font are rewound and the
    // line's gathered text runs again, for drawing or hit-testing, with a copy of the layout TLine
    // so its height and offsets apply.
    if (!CheckHeight) {
      S = keptState;
      C->Font()->Assign(&keptFont);
      std::string lineText = line.Text;
      TLine again = line;
      again.Text.clear();
      InterpretMarkup(lineText, dr, again);
    }
    const int32_t step = line.Height + line.SubOffset + line.SupOffset;
    top += step;
    YSize += step;
    // Drawing and hit-testing stop once another text line would pass R.Bottom; a height check goes
    // on to the end of the text.
    if (top + GH() > R.Bottom && !CheckHeight) break;
  }
  // Empty text still reports one text height.
  if (YSize == 0) YSize = GH();

  // The caller's brush and the base font come back; a rotation that was
  // never closed goes with the base font.
  C->Brush()->SetColor(StartBrush);
  C->Font()->Assign(&Base);
  return Hit || ImageHit;
}

}  // namespace

// Measures with DrawText's DT_CALCRECT on an empty rectangle; the ellipsis flag is removed so the
// whole text's width is returned.
TSize TMarkupTextDevice::Extent(TCanvas* Canvas, const std::string& Text, uint32_t Flags) {
  TRect r{0, 0, 0, 0};
  HDC dc = Canvas->Handle();
  DrawText(dc, Text.data(), int(Text.size()), &r, (Flags | DT_CALCRECT) & ~UINT(DT_END_ELLIPSIS));
  return TSize{r.Width(), r.Height()};
}

// DrawText takes a writable rectangle, so a copy of R is passed.
void TMarkupTextDevice::Draw(TCanvas* Canvas, const std::string& Text, const TRect& R, uint32_t Flags) {
  TRect r = R;
  HDC dc = Canvas->Handle();
  DrawText(dc, Text.data(), int(Text.size()), &r, Flags);
}

// A null device brings back the platform device.
void SetMarkupTextDevice(TMarkupTextDevice* Device) { gDevice = Device ? Device : &gPlatformDevice; }

TColor MarkupColor(const std::string& Value) {
  // '#' takes three hexadecimal pairs as red, green and blue: "#FF8000" gives RGB(255, 128, 0),
  // and "#FFF" gives RGB(255, 0, 0) because its second and third pairs are incomplete.
  if (!Value.empty() && Value[0] == '#') {
    // A missing pair, or a character that is no digit, counts as 0.
    auto hex = [&](size_t i) -> int {
      if (i + 1 >= Value.size()) return 0;
      auto d = [](char c) { return std::max(HexDigit(c), 0); };
      return d(Value[i]) * 16 + d(Value[i + 1]);
    };
    return TColor(RGB(uint8_t(hex(1)), uint8_t(hex(3)), uint8_t(hex(5))));
  }
  static const struct {
    const char* Name;
    uint32_t Value;
  } kColors[] = {
      {"clred", 0x0000FF},        {"clblack", 0x000000},          {"clblue", 0xFF0000},
      {"clgreen", 0x008000},      {"claqua", 0xFFFF00},           {"clyellow", 0x00FFFF},
      {"clfuchsia", 0xFF00FF},    {"clwhite", 0xFFFFFF},          {"cllime", 0x00FF00},
      {"clsilver", 0xC0C0C0},     {"clgray", 0x808080},           {"clolive", 0x008080},
      {"clnavy", 0x800000},       {"clpurple", 0x800080},         {"clteal", 0x808000},
      {"clmaroon", 0x000080},     {"clbackground", 0xFF000001},   {"clactivecaption", 0xFF000002},
      {"clinactivecaption", 0xFF000003}, {"clmenu", 0xFF000004},  {"clwindow", 0xFF000005},
      {"clwindowframe", 0xFF000006}, {"clmenutext", 0xFF000007},  {"clwindowtext", 0xFF000008},
      {"clcaptiontext", 0xFF000009}, {"clactiveborder", 0xFF00000A}, {"clinactiveborder", 0xFF00000B},
      {"clappworkspace", 0xFF00000C}, {"clhighlight", 0xFF00000D}, {"clhighlighttext", 0xFF00000E},
      {"clbtnface", 0xFF00000F},  {"clbtnshadow", 0xFF000010},    {"clgraytext", 0xFF000011},
      {"clbtntext", 0xFF000012},  {"clinactivecaptiontext", 0xFF000013}, {"clbtnhighlight", 0xFF000014},
      {"cl3ddkshadow", 0xFF000015}, {"cl3dlight", 0xFF000016},    {"clinfotext", 0xFF000017},
      {"clinfobk", 0xFF000018},
  };
  // Names are matched in lower case against the table; an unknown name gives colour 0.
  const std::string l = Lower(Value);
  for (const auto& c : kColors)
    if (l == c.Name) return TColor(int32_t(c.Value));
  return TColor(0);
}

TMarkupTextResult DrawMarkupText(const TMarkupTextRequest& Request) {
  TMarkupRenderer m(Request);
  const bool hit = m.Run(Request.Text);
  // The result part of the renderer is copied out, then Hit and the number of anchors opened are
  // filled in.
  TMarkupTextResult out = m;
  out.Hit = hit;
  out.HyperLinks = m.S.AnchorCount;
  return out;
}
