/*
 * Draws and measures text in the style of the platform's device-context calls on top of FreeType
 * and fontconfig, which are opened only when text is first needed. A LOGFONT on the selected font
 * becomes a FontFace through MakeFace, cached weakly by a key of its settings; the face holds
 * metrics taken from the font's OS/2 and hhea tables and renders and caches one glyph per code
 * point, asking fallback faces for characters it lacks. Out places a run by alignment and
 * rotation, paints its background, reports cut text to an observer, then draws the glyphs and
 * decoration bands. DrawTextEx splits text into lines and shortens them with ellipses through
 * Layout before handing each run to Out. Every public entry point takes the one recursive
 * TextLock, since the caches and faces are shared by all callers.
 */
#include "platform/Text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/DCInternal.h"
#include "platform/Draw.h"
#include "platform/Raster.h"
#include "platform/SharedLibrary.h"
#include "rtl/StrUtils.h"

using namespace raster;

namespace {

// The font libraries, opened at the first font lookup, measurement or
// drawing of text (platform/SharedLibrary.h): a process that shows no text,
// such as a command-line conversion, does not pay for mapping them and the
// libraries they bring. Null when either cannot be opened: text then
// behaves as with no font installed (faces without glyphs, empty
// measurements, no families listed).
struct TFontLibraries {
  // Each pointer is typed by decltype of the header's own declaration, so it has the library
  // function's exact signature.
  decltype(&::FT_Init_FreeType) FT_Init_FreeType = nullptr;
  decltype(&::FT_New_Face) FT_New_Face = nullptr;
  decltype(&::FT_Done_Face) FT_Done_Face = nullptr;
  decltype(&::FT_Set_Char_Size) FT_Set_Char_Size = nullptr;
  decltype(&::FT_Set_Transform) FT_Set_Transform = nullptr;
  decltype(&::FT_Get_Sfnt_Table) FT_Get_Sfnt_Table = nullptr;
  decltype(&::FT_Get_Char_Index) FT_Get_Char_Index = nullptr;
  decltype(&::FT_Load_Glyph) FT_Load_Glyph = nullptr;
  decltype(&::FT_Render_Glyph) FT_Render_Glyph = nullptr;
  decltype(&::FT_Outline_Embolden) FT_Outline_Embolden = nullptr;
  decltype(&::FcInit) FcInit = nullptr;
  decltype(&::FcPatternCreate) FcPatternCreate = nullptr;
  decltype(&::FcPatternDestroy) FcPatternDestroy = nullptr;
  decltype(&::FcPatternAddString) FcPatternAddString = nullptr;
  decltype(&::FcPatternAddInteger) FcPatternAddInteger = nullptr;
  decltype(&::FcPatternAddBool) FcPatternAddBool = nullptr;
  decltype(&::FcPatternAddCharSet) FcPatternAddCharSet = nullptr;
  decltype(&::FcPatternGetString) FcPatternGetString = nullptr;
  decltype(&::FcPatternGetInteger) FcPatternGetInteger = nullptr;
  decltype(&::FcPatternGetCharSet) FcPatternGetCharSet = nullptr;
  decltype(&::FcCharSetCreate) FcCharSetCreate = nullptr;
  decltype(&::FcCharSetAddChar) FcCharSetAddChar = nullptr;
  decltype(&::FcCharSetHasChar) FcCharSetHasChar = nullptr;
  decltype(&::FcCharSetDestroy) FcCharSetDestroy = nullptr;
  decltype(&::FcConfigSubstitute) FcConfigSubstitute = nullptr;
  decltype(&::FcDefaultSubstitute) FcDefaultSubstitute = nullptr;
  decltype(&::FcFontMatch) FcFontMatch = nullptr;
  decltype(&::FcFontSort) FcFontSort = nullptr;
  decltype(&::FcFontList) FcFontList = nullptr;
  decltype(&::FcFontSetDestroy) FcFontSetDestroy = nullptr;
  decltype(&::FcObjectSetBuild) FcObjectSetBuild = nullptr;
  decltype(&::FcObjectSetDestroy) FcObjectSetDestroy = nullptr;
};

const TFontLibraries* Fonts() {
  // The lambda runs once; the && chain stops at the first symbol missing, and then the answer
  // stays null for the rest of the process, with no retry.
  static const TFontLibraries* api = []() -> const TFontLibraries* {
    static TSharedLibrary freetype({"libfreetype.so.6"});
    static TSharedLibrary fontconfig({"libfontconfig.so.1"});
    static TFontLibraries l;
    if (!(freetype.Bind(l.FT_Init_FreeType, "FT_Init_FreeType") &&
          freetype.Bind(l.FT_New_Face, "FT_New_Face") &&
          freetype.Bind(l.FT_Done_Face, "FT_Done_Face") &&
          freetype.Bind(l.FT_Set_Char_Size, "FT_Set_Char_Size") &&
          freetype.Bind(l.FT_Set_Transform, "FT_Set_Transform") &&
          freetype.Bind(l.FT_Get_Sfnt_Table, "FT_Get_Sfnt_Table") &&
          freetype.Bind(l.FT_Get_Char_Index, "FT_Get_Char_Index") &&
          freetype.Bind(l.FT_Load_Glyph, "FT_Load_Glyph") &&
          freetype.Bind(l.FT_Render_Glyph, "FT_Render_Glyph") &&
          freetype.Bind(l.FT_Outline_Embolden, "FT_Outline_Embolden") &&
          fontconfig.Bind(l.FcInit, "FcInit") &&
          fontconfig.Bind(l.FcPatternCreate, "FcPatternCreate") &&
          fontconfig.Bind(l.FcPatternDestroy, "FcPatternDestroy") &&
          fontconfig.Bind(l.FcPatternAddString, "FcPatternAddString") &&
          fontconfig.Bind(l.FcPatternAddInteger, "FcPatternAddInteger") &&
          fontconfig.Bind(l.FcPatternAddBool, "FcPatternAddBool") &&
          fontconfig.Bind(l.FcPatternAddCharSet, "FcPatternAddCharSet") &&
          fontconfig.Bind(l.FcPatternGetString, "FcPatternGetString") &&
          fontconfig.Bind(l.FcPatternGetInteger, "FcPatternGetInteger") &&
          fontconfig.Bind(l.FcPatternGetCharSet, "FcPatternGetCharSet") &&
          fontconfig.Bind(l.FcCharSetCreate, "FcCharSetCreate") &&
          fontconfig.Bind(l.FcCharSetAddChar, "FcCharSetAddChar") &&
          fontconfig.Bind(l.FcCharSetHasChar, "FcCharSetHasChar") &&
          fontconfig.Bind(l.FcCharSetDestroy, "FcCharSetDestroy") &&
          fontconfig.Bind(l.FcConfigSubstitute, "FcConfigSubstitute") &&
          fontconfig.Bind(l.FcDefaultSubstitute, "FcDefaultSubstitute") &&
          fontconfig.Bind(l.FcFontMatch, "FcFontMatch") &&
          fontconfig.Bind(l.FcFontSort, "FcFontSort") &&
          fontconfig.Bind(l.FcFontList, "FcFontList") &&
          fontconfig.Bind(l.FcFontSetDestroy, "FcFontSetDestroy") &&
          fontconfig.Bind(l.FcObjectSetBuild, "FcObjectSetBuild") &&
          fontconfig.Bind(l.FcObjectSetDestroy, "FcObjectSetDestroy")))
      return nullptr;
    // FcInit loads fontconfig's default configuration before any lookup uses it.
    l.FcInit();
    return &l;
  }();
  return api;
}

}  // namespace

// A face at one size and slant, with its metrics and rendered glyphs.
class FontFace {
 public:
  // When loading or rendering fails, the cached glyph keeps advance 0 or an empty coverage, and
  // drawing skips it.
  struct Glyph {
    int32_t advance = 0;  // whole pixels along the baseline
    int32_t left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage;  // rows x width, 0..255
    // Rotated faces: the pen movement for this glyph.
    double ax = 0, ay = 0;
  };

  // Null when no font file could be opened; Get then answers empty glyphs and measurements come
  // out 0.
  FT_Face face = nullptr;
  std::string family;
  // synthBold and synthItalic are set when the matched file lacks the weight or slant asked for.
  bool synthBold = false, synthItalic = false, mono = false;
  // The symbol face's bullet (0xB7) is drawn as the Unicode bullet.
  bool symbol = false;
  double angle = 0;  // radians, counter-clockwise
  TEXTMETRIC tm;
  // Pixels: underlinePos is measured down from the baseline, strikePos up from it.
  int32_t underlinePos = 1, underlineThick = 1, strikePos = 0, strikeThick = 1;
  // Keyed by the code point as asked, before the symbol face's remapping.
  std::unordered_map<uint32_t, Glyph> glyphs;
  // What fallback faces need to match this one: the em size in pixels, the
  // style asked for and the rotation or shear (when transformed).
  double em = 0;
  bool bold = false, italic = false, transformed = false;
  // 16.16 fixed-point matrix, the one given to FreeType; fallback faces reuse it.
  FT_Matrix matrix{};
  // Faces that supplied characters this one lacks, by file and index.
  std::map<std::string, FT_Face> fallbacks;

  ~FontFace() {
    // A fallback entry can be null when its file failed to open, hence the check; Fonts() is
    // non-null whenever a face exists.
    for (auto& f : fallbacks)
      if (f.second) Fonts()->FT_Done_Face(f.second);
    if (face) Fonts()->FT_Done_Face(face);
  }
  const Glyph& Get(uint32_t cp);

 private:
  FT_Face FallbackFor(uint32_t cp);
};

namespace {

// Recursive, so code already holding it can reach another locked entry point, such as FontObject's
// destructor, on the same thread without blocking.
std::recursive_mutex& TextLock() {
  static std::recursive_mutex m;
  return m;
}

// An empty function means no cut is reported.
std::function<void(const TTextCut&)>& CutObserver() {
  static std::function<void(const TTextCut&)> f;
  return f;
}

// Plain UTF-8 encoding for the observer's text: 0xE9 becomes C3 A9.
std::string Encode(const uint32_t* cps, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = cps[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// width is the run's full width and shown the part visible, both in pixels.
void ReportCut(const uint32_t* cps, size_t n, int32_t width, int32_t shown) {
  if (CutObserver()) CutObserver()(TTextCut{Encode(cps, n), width, shown});
}

FT_Library Library() {
  // One FreeType library for the process, made on first use; it is only reached once a font file
  // was found, which needs Fonts() to be non-null.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    Fonts()->FT_Init_FreeType(&l);
    return l;
  }();
  return lib;
}

// An empty file means fontconfig found no face.
struct Match {
  std::string file;
  int index = 0;
  std::string family;
  bool bold = false, italic = false;
};

// A fontconfig pattern asking for a scalable face of the family and style
// (the font libraries are open: the lookups check first).
FcPattern* StylePattern(const std::string& family, bool bold, bool italic) {
  const TFontLibraries& fc = *Fonts();
  FcPattern* p = fc.FcPatternCreate();
  fc.FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  fc.FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  fc.FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  // Scalable faces only, so bitmap-only fonts are never chosen.
  fc.FcPatternAddBool(p, FC_SCALABLE, FcTrue);
  return p;
}

// The index in its file and the style of a face fontconfig found (so the
// font libraries are open).
void TakeFaceStyle(FcPattern* face, Match& m) {
  const TFontLibraries& fc = *Fonts();
  int idx = 0, weight = 0, slant = 0;
  fc.FcPatternGetInteger(face, FC_INDEX, 0, &idx);
  fc.FcPatternGetInteger(face, FC_WEIGHT, 0, &weight);
  fc.FcPatternGetInteger(face, FC_SLANT, 0, &slant);
  m.index = idx;
  // Demibold or heavier counts as bold, and any slant but roman as italic; MakeFace compares these
  // with the style asked for to decide what to synthesise.
  m.bold = weight >= FC_WEIGHT_DEMIBOLD;
  m.italic = slant != FC_SLANT_ROMAN;
}

// fontconfig lookup of family, weight and slant; cached.
Match FindFont(const std::string& family, bool bold, bool italic) {
  // Failed lookups are cached as well, and the cache is never cleared, so fonts installed later
  // are not seen by a running process.
  static std::map<std::tuple<std::string, bool, bool>, Match> cache;
  auto key = std::make_tuple(family, bold, italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Match m;
  if (!Fonts()) return m;  // no font libraries: as if nothing were installed
  const TFontLibraries& fc = *Fonts();
  FcPattern* p = StylePattern(family, bold, italic);
  // Configuration substitution, then defaults, before matching, the order fontconfig's own
  // matching uses.
  fc.FcConfigSubstitute(nullptr, p, FcMatchPattern);
  fc.FcDefaultSubstitute(p);
  FcResult res;
  FcPattern* f = fc.FcFontMatch(nullptr, p, &res);
  if (f) {
    FcChar8* file = nullptr;
    FcChar8* fam = nullptr;
    if (fc.FcPatternGetString(f, FC_FILE, 0, &file) == FcResultMatch)
      m.file = reinterpret_cast<char*>(file);
    // A face may carry several family names ("DejaVu Sans" and "DejaVu
    // Sans Condensed"): the one asked for is its name here.
    for (int i = 0; fc.FcPatternGetString(f, FC_FAMILY, i, &fam) == FcResultMatch; ++i) {
      std::string name = reinterpret_cast<char*>(fam);
      // Asked for "dejavu sans condensed" on a face naming "DejaVu Sans" then "DejaVu Sans
      // Condensed": i=0 sets the first name, i=1 equals the request, replaces it and stops; with
      // no name equal, the first stays.
      if (i == 0 || LowerCase(name) == LowerCase(family)) m.family = name;
      if (LowerCase(name) == LowerCase(family)) break;
    }
    TakeFaceStyle(f, m);
    fc.FcPatternDestroy(f);
  }
  fc.FcPatternDestroy(p);
  cache[key] = m;
  return m;
}

// The installed face that fontconfig ranks first for the family and style
// among those that hold the character; an empty file when none does.
Match FindFallbackFont(const std::string& family, bool bold, bool italic, uint32_t cp) {
  static std::map<std::tuple<std::string, bool, bool, uint32_t>, Match> cache;
  auto key = std::make_tuple(family, bold, italic, cp);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  Match m;
  if (!Fonts()) return m;  // no font libraries: as if nothing were installed
  const TFontLibraries& fc = *Fonts();
  FcPattern* p = StylePattern(family, bold, italic);
  FcCharSet* wanted = fc.FcCharSetCreate();
  // FcPatternAddCharSet copies the set, so the local one is destroyed at once.
  fc.FcCharSetAddChar(wanted, cp);
  fc.FcPatternAddCharSet(p, FC_CHARSET, wanted);
  fc.FcCharSetDestroy(wanted);
  fc.FcConfigSubstitute(nullptr, p, FcMatchPattern);
  fc.FcDefaultSubstitute(p);
  FcResult res;
  // Sorted by closeness to the pattern, the character set counting; the
  // first face that really holds the character is taken.
  FcFontSet* set = fc.FcFontSort(nullptr, p, FcFalse, nullptr, &res);
  // FcFontSort without trimming lists every font, so the charset check below decides; a character
  // no font holds leaves the file empty.
  for (int i = 0; set && i < set->nfont; ++i) {
    FcCharSet* cs = nullptr;
    FcChar8* file = nullptr;
    if (fc.FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch || !fc.FcCharSetHasChar(cs, cp))
      continue;
    if (fc.FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    m.file = reinterpret_cast<char*>(file);
    TakeFaceStyle(set->fonts[i], m);
    break;
  }
  if (set) fc.FcFontSetDestroy(set);
  fc.FcPatternDestroy(p);
  cache[key] = m;
  return m;
}

// UTF-8 to code points; a byte that does not start a valid sequence is taken
// as a Windows-1252 character.
std::vector<uint32_t> Decode(const char* s, size_t n) {
  static const uint16_t k1252[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::vector<uint32_t> out;
  out.reserve(n);
  const auto* p = reinterpret_cast<const uint8_t*>(s);
  size_t i = 0;
  while (i < n) {
    uint8_t c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    // The lead byte gives the length; a stray continuation byte or a byte from 0xF8 up gives 0 and
    // fails.
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    uint32_t cp = len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
    // A sequence cut short by the end of the text fails.
    bool ok = len > 0 && i + size_t(len) <= n;
    for (int k = 1; ok && k < len; ++k) {
      if ((p[i + size_t(k)] & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (p[i + size_t(k)] & 0x3F);
    }
    // Overlong forms, values past 0x10FFFF and surrogates fail: C0 80 would give 0 from two bytes
    // and is rejected.
    if (ok && ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
               cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.push_back(cp);
      i += size_t(len);
    } else {
      // Only the failing lead byte is consumed: "E9 41" yields 0xE9 then 'A'. Bytes 0x80 to 0x9F
      // go through the table, bytes from 0xA0 on keep their value.
      out.push_back(c < 0xA0 ? k1252[c - 0x80] : c);
      ++i;
    }
  }
  return out;
}

std::shared_ptr<FontFace> MakeFace(const LOGFONT& lf) {
  // Weak entries keep a face alive only while some font object holds it; an expired entry is
  // rebuilt on the next request.
  static std::map<std::string, std::weak_ptr<FontFace>> cache;
  std::string family = MapFontFamily(lf.lfFaceName);
  // Semibold or heavier asks for a bold face.
  bool bold = lf.lfWeight >= FW_SEMIBOLD, italic = lf.lfItalic != 0;
  char key[512];
  // The key holds every setting that changes the face; the symbol flag is in it because "Symbol"
  // maps to the same family as the default yet draws 0xB7 differently.
  std::snprintf(key, sizeof key, "%s|%d|%d|%d|%d|%d|%d|%d", family.c_str(), int(lf.lfHeight), bold,
                italic, int(lf.lfEscapement), int(lf.lfQuality == NONANTIALIASED_QUALITY),
                int(lf.lfWidth), int(LowerCase(lf.lfFaceName) == "symbol"));
  auto it = cache.find(key);
  if (it != cache.end())
    if (auto f = it->second.lock()) return f;

  auto ff = std::make_shared<FontFace>();
  Match m = FindFont(family, bold, italic);
  // face is reset after each failed open, so it is non-null only for a face that loaded; DejaVu
  // Sans is the second try.
  if (m.file.empty() || Fonts()->FT_New_Face(Library(), m.file.c_str(), m.index, &ff->face) != 0) {
    ff->face = nullptr;
    m = FindFont("DejaVu Sans", bold, italic);
    if (m.file.empty() || Fonts()->FT_New_Face(Library(), m.file.c_str(), m.index, &ff->face) != 0) {
      ff->face = nullptr;
      // This empty face is not cached, so a later request searches again, though FindFont answers
      // from its own cache.
      return ff;  // no fonts at all: text measures as empty
    }
  }
  ff->family = m.family;
  ff->synthBold = bold && !m.bold;
  ff->synthItalic = italic && !m.italic;
  ff->mono = lf.lfQuality == NONANTIALIASED_QUALITY;
  ff->symbol = LowerCase(lf.lfFaceName) == "symbol";
  FT_Face f = ff->face;
  // A face reporting 0 units per em is measured as 2048.
  double upem = f->units_per_EM ? f->units_per_EM : 2048;
  auto* os2 = static_cast<TT_OS2*>(Fonts()->FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  auto* hhea = static_cast<TT_HoriHeader*>(Fonts()->FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  // The OS/2 table's Windows ascent and descent are used when the ascent is non-zero, otherwise
  // FreeType's ascender and descender.
  double winAsc = os2 && os2->usWinAscent ? os2->usWinAscent : f->ascender;
  double winDesc = os2 && os2->usWinAscent ? os2->usWinDescent : -f->descender;
  // Negative heights ask for the character (em) height, positive ones for
  // the cell height; 0 is the default cell of 16 pixels.
  double em;
  if (lf.lfHeight < 0)
    em = -double(lf.lfHeight);
  else
    em = (lf.lfHeight > 0 ? lf.lfHeight : 16) * upem / (winAsc + winDesc);
  // Sizes are held between 1 and 2000 pixels.
  em = std::clamp(em, 1.0, 2000.0);
  ff->em = em;
  ff->bold = bold;
  ff->italic = italic;
  double scale = em / upem;
  // At 72 dpi a point is a pixel, so em*64 is the pixel size in 26.6 fixed point.
  Fonts()->FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
  TEXTMETRIC& tm = ff->tm;
  // Continuing the example: ascent 1900*13.65/2048 ≈ 12.67 rounds to 13 and descent ≈ 3.33 to 3, a
  // height of 16 with internal leading 16 - 14 = 2.
  tm.tmAscent = LONG(std::lround(winAsc * scale));
  tm.tmDescent = LONG(std::lround(winDesc * scale));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(em)));
  if (hhea) {
    // The hhea line spacing beyond the Windows cell is the external leading; a negative gap counts
    // as 0.
    double lineGap = hhea->Ascender - hhea->Descender + hhea->Line_Gap - (winAsc + winDesc);
    tm.tmExternalLeading = std::max<LONG>(0, LONG(std::lround(lineGap * scale)));
  }
  tm.tmAveCharWidth =
      os2 ? LONG(std::lround(os2->xAvgCharWidth * scale)) : LONG(std::lround(em / 2));
  tm.tmMaxCharWidth = LONG(std::lround((hhea ? hhea->advance_Width_Max : upem) * scale));
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmItalic = italic;
  tm.tmUnderlined = lf.lfUnderline;
  tm.tmStruckOut = lf.lfStrikeOut;
  tm.tmPitchAndFamily = FT_IS_FIXED_WIDTH(f) ? 0 : 1;  // the bit set means variable pitch
  tm.tmCharSet = lf.lfCharSet;
  ff->underlineThick = std::max(1, int(std::lround(f->underline_thickness * scale)));
  // FreeType's underline position is negative below the baseline; negated, it becomes pixels down,
  // at least 1.
  ff->underlinePos = std::max(1, int(std::lround(-f->underline_position * scale)));
  if (os2 && os2->yStrikeoutSize) {
    ff->strikeThick = std::max(1, int(std::lround(os2->yStrikeoutSize * scale)));
    ff->strikePos = int(std::lround(os2->yStrikeoutPosition * scale));
  } else {
    ff->strikeThick = ff->underlineThick;
    // Without OS/2 strike-out data, the line sits a third of the ascent above the baseline with
    // the underline's thickness.
    ff->strikePos = int(std::lround(tm.tmAscent / 3.0));
  }
  // lfEscapement is in tenths of a degree: 900 gives π/2.
  ff->angle = lf.lfEscapement / 10.0 * M_PI / 180.0;
  // A transform is set only for a rotation that is not whole turns, or for synthetic italic.
  if (lf.lfEscapement % 3600 != 0 || ff->synthItalic) {
    FT_Matrix mat;
    double c = std::cos(ff->angle), s = std::sin(ff->angle);
    double shear = ff->synthItalic ? 0.2 : 0.0;
    // Rotation after the italic shear (x' = x + shear * y).
    mat.xx = FT_Fixed(std::lround(c * 65536));
    // Rotation times shear: with italic and no rotation xx = yy = 65536, yx = 0 and xy = 0.2*65536
    // ≈ 13107.
    mat.xy = FT_Fixed(std::lround((c * shear - s) * 65536));
    mat.yx = FT_Fixed(std::lround(s * 65536));
    mat.yy = FT_Fixed(std::lround((s * shear + c) * 65536));
    Fonts()->FT_Set_Transform(f, &mat, nullptr);
    ff->transformed = true;
    ff->matrix = mat;
  }
  // Only faces that loaded reach the cache.
  cache[key] = ff;
  return ff;
}

}  // namespace

FT_Face FontFace::FallbackFor(uint32_t cp) {
  // A face already taken for another character often holds this one too
  // (the rest of a Japanese name), which spares fontconfig's search.
  for (auto& f : fallbacks)
    if (f.second && Fonts()->FT_Get_Char_Index(f.second, cp) != 0) return f.second;
  // Not held by a face already open: fontconfig's ranked choice; null when no installed face holds
  // the character.
  Match m = FindFallbackFont(family, bold, italic, cp);
  if (m.file.empty()) return nullptr;
  // Faces are kept per FontFace under "file#index"; a failed open is stored as null and answered
  // as none on later asks.
  const std::string key = m.file + "#" + std::to_string(m.index);
  auto it = fallbacks.find(key);
  if (it != fallbacks.end()) return it->second;
  FT_Face f = nullptr;
  if (Fonts()->FT_New_Face(Library(), m.file.c_str(), m.index, &f) != 0) f = nullptr;
  if (f) {
    // The same em size as this face, so the characters sit on one baseline
    // at one size; rotation and shear as this face has them.
    Fonts()->FT_Set_Char_Size(f, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72);
    // Set after the size, with this face's own matrix, so fallback glyphs rotate and slant like
    // the face's own.
    if (transformed) Fonts()->FT_Set_Transform(f, &matrix, nullptr);
  }
  fallbacks[key] = f;
  return f;
}

const FontFace::Glyph& FontFace::Get(uint32_t cp) {
  auto it = glyphs.find(cp);
  if (it != glyphs.end()) return it->second;
  // The entry is created before rendering, so a glyph that fails is cached as empty and not tried
  // again.
  Glyph& g = glyphs[cp];
  if (!face) return g;
  // The remap comes after the cache lookup, so the glyph stays cached under 0xB7.
  if (symbol && cp == 0xB7) cp = 0x2022;
  FT_Face use = face;
  FT_UInt index = Fonts()->FT_Get_Char_Index(face, cp);
  // A character the face lacks comes from an installed face that has it,
  // as desktop programs draw it, rather than as the face's empty box.
  if (index == 0 && cp >= 0x20) {
    if (FT_Face other = FallbackFor(cp)) {
      use = other;
      index = Fonts()->FT_Get_Char_Index(other, cp);
    }
  }
  FT_Int32 flags = mono ? FT_LOAD_TARGET_MONO : FT_LOAD_DEFAULT;
  if (Fonts()->FT_Load_Glyph(use, index, flags) != 0) return g;
  FT_GlyphSlot slot = use->glyph;
  // Widens outlines by y_ppem*2 in 1/64 pixel, at least one pixel: a 16-pixel face gets 32, raised
  // to 64, while a 40-pixel face gets 80, 1.25 pixels.
  if (synthBold && slot->format == FT_GLYPH_FORMAT_OUTLINE)
    Fonts()->FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, use->size->metrics.y_ppem * 2));
  // Advances are whole pixels as measured without rotation.
  FT_Fixed lin = slot->linearHoriAdvance;  // 16.16, unhinted
  // Any angle that is not a whole number of turns counts as rotated.
  bool rotated = std::fmod(std::fabs(angle), 2 * M_PI) > 1e-9;
  if (rotated || synthItalic) {
    // Rotated or slanted glyphs take the unhinted linear advance, 16.16 rounded; upright ones the
    // hinted 26.6 advance, so 460/64 rounds to (460+32)>>6 = 7.
    g.advance = int32_t(std::lround(lin / 65536.0));
  } else {
    g.advance = int32_t((slot->advance.x + 32) >> 6);
  }
  // One extra pixel per glyph for the synthetic bold's widening.
  if (synthBold) g.advance += 1;
  g.ax = g.advance * std::cos(angle);
  // ay is negative for counter-clockwise angles since device y grows downwards.
  g.ay = -g.advance * std::sin(angle);
  if (Fonts()->FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
  const FT_Bitmap& bm = slot->bitmap;
  g.left = slot->bitmap_left;
  g.top = slot->bitmap_top;
  g.width = int32_t(bm.width);
  g.rows = int32_t(bm.rows);
  g.coverage.resize(size_t(g.width) * size_t(g.rows));
  for (int32_t y = 0; y < g.rows; ++y) {
    const uint8_t* src = bm.buffer + ptrdiff_t(y) * bm.pitch;
    for (int32_t x = 0; x < g.width; ++x) {
      // Mono bitmaps pack eight pixels per byte, most significant bit first; each bit becomes
      // coverage 0 or 255.
      uint8_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO
                      ? (((src[x >> 3] >> (7 - (x & 7))) & 1) ? 255 : 0)
                      : src[x];
      g.coverage[size_t(y) * size_t(g.width) + size_t(x)] = v;
    }
  }
  return g;
}

std::string MapFontFamily(const std::string& faceName) {
  // The user-interface faces take the family whose widths come closest to
  // theirs, so that captions laid out for them fit: at 8 points (11 pixels)
  // the classic dialog faces (Tahoma, MS Sans Serif, MS Shell Dlg) have a
  // horizontal dialog base unit of 6 pixels, the 52 letters A-Z a-z
  // measuring about 300 pixels. DejaVu Sans Condensed measures 318 there
  // (base unit 6), Liberation Sans 334 (6) and DejaVu Sans 359 (7). Verdana
  // is the wide face of the set and keeps DejaVu Sans, which is a little
  // narrower still; Arial and its look-alikes keep Liberation Sans, made to
  // Arial's widths.
  static const std::map<std::string, std::string> kMap = {
      {"", "DejaVu Sans"},
      {"tahoma", "DejaVu Sans Condensed"},
      {"verdana", "DejaVu Sans"},
      {"ms sans serif", "DejaVu Sans Condensed"},
      {"microsoft sans serif", "DejaVu Sans Condensed"},
      {"ms shell dlg", "DejaVu Sans Condensed"},
      {"ms shell dlg 2", "DejaVu Sans Condensed"},
      {"segoe ui", "DejaVu Sans Condensed"},
      {"system", "DejaVu Sans"},
      {"default", "DejaVu Sans"},
      {"arial", "Liberation Sans"},
      {"helvetica", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"times", "Liberation Serif"},
      {"ms serif", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
      {"courier", "Liberation Mono"},
      {"fixedsys", "DejaVu Sans Mono"},
      {"terminal", "DejaVu Sans Mono"},
      {"lucida console", "DejaVu Sans Mono"},
      {"symbol", "DejaVu Sans"},
  };
  // The lookup ignores letter case; names not listed come back unchanged, as given.
  auto it = kMap.find(LowerCase(faceName));
  return it != kMap.end() ? it->second : faceName;
}

int EnumFontFamiliesEx(HDC dc, const LOGFONT* lf, FONTENUMPROC proc, intptr_t data, DWORD) {
  // Families are gathered under the lock and the callback is called after it is released; the
  // answer is the callback's last result, or 1 when nothing was listed.
  if (!IsDC(dc) || !lf || !proc) return 0;
  std::vector<std::string> names;
  {
    std::lock_guard<std::recursive_mutex> g(TextLock());
    std::vector<std::string> installed;
    if (const TFontLibraries* fc = Fonts()) {
      FcPattern* p = fc->FcPatternCreate();
      FcObjectSet* os = fc->FcObjectSetBuild(FC_FAMILY, nullptr);
      FcFontSet* set = fc->FcFontList(nullptr, p, os);
      for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* fam = nullptr;
        for (int k = 0; fc->FcPatternGetString(set->fonts[i], FC_FAMILY, k, &fam) == FcResultMatch; ++k)
          installed.push_back(reinterpret_cast<char*>(fam));
      }
      if (set) fc->FcFontSetDestroy(set);
      fc->FcObjectSetDestroy(os);
      fc->FcPatternDestroy(p);
    }
    std::sort(installed.begin(), installed.end());
    // Sorted, then duplicates removed, so a family spread over several files is listed once; the
    // comparison keeps letter case.
    installed.erase(std::unique(installed.begin(), installed.end()), installed.end());
    std::string want = LowerCase(lf->lfFaceName);
    if (want.empty()) {
      // An empty face name lists every installed family.
      names = installed;
    } else {
      std::string mapped = LowerCase(MapFontFamily(lf->lfFaceName));
      for (const std::string& n : installed)
        if (LowerCase(n) == want || (mapped != want && LowerCase(n) == mapped)) {
          names.push_back(lf->lfFaceName);
          break;
        }
    }
  }
  int result = 1;
  for (const std::string& n : names) {
    LOGFONT f = *lf;
    // The family name is cut to fit lfFaceName.
    std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", n.c_str());
    HFONT h = CreateFontIndirect(&f);
    HDC mem = CreateCompatibleDC(nullptr);
    SelectObject(mem, h);
    TEXTMETRIC tm;
    // The metrics come from a font made for the entry and selected into a temporary memory DC.
    GetTextMetrics(mem, &tm);
    DeleteDC(mem);
    DeleteObject(h);
    result = proc(&f, &tm, TRUETYPE_FONTTYPE, data);
    // A callback answer of 0 stops the listing.
    if (result == 0) break;
  }
  return result;
}

namespace {

FontFace* FaceOf(HDC dc) {
  HFONT f = dc->st.font;
  // A DC with no font selected uses the stock system font.
  if (!f) f = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  // The face is made on first use and kept on the font object, whose shared_ptr keeps the returned
  // pointer alive.
  if (!f->face) f->face = MakeFace(f->lf);
  return f->face.get();
}

// Width of a run of code points in whole pixels (no rotation applied).
int32_t Width(HDC dc, FontFace* ff, const uint32_t* cps, size_t n) {
  int32_t w = 0;
  // The DC's extra character spacing is added after every character.
  for (size_t i = 0; i < n; ++i) w += ff->Get(cps[i]).advance + dc->st.charExtra;
  return w;
}

void BlendSpan(uint32_t* p, int32_t n, const uint8_t* cov, uint32_t color) {
  // Coverage acts as alpha over the destination's colour; full coverage stores the colour as
  // given.
  uint32_t cr = (color >> 16) & 0xFF, cg = (color >> 8) & 0xFF, cb = color & 0xFF;
  for (int32_t i = 0; i < n; ++i) {
    uint32_t a = cov[i];
    if (!a) continue;
    if (a == 255) {
      p[i] = color;
      continue;
    }
    uint32_t d = p[i];
    // Example: coverage 128 of black over white gives (255*127+127)/255 = 127 for each channel.
    uint32_t r = (cr * a + ((d >> 16) & 0xFF) * (255 - a) + 127) / 255;
    uint32_t g = (cg * a + ((d >> 8) & 0xFF) * (255 - a) + 127) / 255;
    uint32_t b = (cb * a + (d & 0xFF) * (255 - a) + 127) / 255;
    p[i] = (r << 16) | (g << 8) | b;
  }
}

// Draws glyphs with the pen starting at the baseline origin (surface
// coordinates, fractional for rotated text).
void DrawGlyphs(HDC dc, Target& t, FontFace* ff, const uint32_t* cps, size_t n, double ox,
                double oy, const int* dx) {
  uint32_t color = Px(dc->st.textColor);
  double c = std::cos(ff->angle), s = std::sin(ff->angle);
  double px = ox, py = oy;
  std::vector<uint8_t> row;
  for (size_t i = 0; i < n; ++i) {
    const FontFace::Glyph& g = ff->Get(cps[i]);
    // bitmap_top is measured upwards from the pen, so it is subtracted in device coordinates.
    int32_t gx = int32_t(std::lround(px)) + g.left, gy = int32_t(std::lround(py)) - g.top;
    for (int32_t y = 0; y < g.rows; ++y) {
      int32_t sy = gy + y;
      if (sy < 0 || sy >= t.Height()) continue;
      const uint8_t* cov = &g.coverage[size_t(y) * size_t(g.width)];
      // Each glyph row is cut to the clip's spans, and the coverage is offset by where the span
      // starts within the glyph.
      dc->Clip().ForEachSpan(sy, gx, gx + g.width, [&](int32_t l, int32_t r) {
        t.Modify(sy, l, r, [&](uint32_t* p, int32_t xs, int32_t cnt) {
          BlendSpan(p, cnt, cov + (xs - gx), color);
        });
      });
    }
    // A dx entry replaces both the advance and the extra spacing for that character.
    double adv = (dx ? dx[i] : g.advance + dc->st.charExtra);
    px += adv * c;
    // The pen moves along the baseline's direction; y is subtracted since device y grows
    // downwards.
    py -= adv * s;
  }
}

// A filled band along the baseline (underline, strike-out) of length w.
void Band(HDC dc, Target& t, FontFace* ff, double ox, double oy, int32_t w, int32_t below,
          int32_t thick) {
  uint32_t color = Px(dc->st.textColor);
  double c = std::cos(ff->angle), s = std::sin(ff->angle);
  if (std::fabs(s) < 1e-9) {
    int32_t x0 = int32_t(std::lround(ox)), y0 = int32_t(std::lround(oy)) + below;
    // Upright but turned half round (cosine negative), the band runs leftwards from the origin.
    if (c < 0) x0 -= w;
    for (int32_t y = y0; y < y0 + thick; ++y) {
      if (y < 0 || y >= t.Height()) continue;
      dc->Clip().ForEachSpan(y, x0, x0 + w, [&](int32_t l, int32_t r) {
        t.Modify(y, l, r, [&](uint32_t* p, int32_t, int32_t cnt) { std::fill(p, p + cnt, color); });
      });
    }
    return;
  }
  // Rotated: plot along the direction.
  for (int32_t k = 0; k < thick; ++k)
    for (int32_t i = 0; i < w; ++i) {
      // Pixels are plotted one by one: i along the baseline, below + k across it in the text's
      // downward direction (s, c).
      double x = ox + i * c + (below + k) * s, y = oy - i * s + (below + k) * c;
      int32_t xi = int32_t(std::lround(x)), yi = int32_t(std::lround(y));
      if (xi < 0 || yi < 0 || xi >= t.Width() || yi >= t.Height() || !dc->Clip().Contains(xi, yi))
        continue;
      t.Modify(yi, xi, xi + 1, [&](uint32_t* p, int32_t, int32_t) { p[0] = color; });
    }
}

// Text out at a logical reference point, honouring alignment, background
// mode and the font's decorations. Answers the text width.
int32_t Out(HDC dc, int32_t x, int32_t y, const std::vector<uint32_t>& cps, const TRect* opaqueRect,
            const TRect* clipRect, const int* dx) {
  FontFace* ff = FaceOf(dc);
  Target t(dc);
  int32_t w = 0;
  // The width is the sum of dx when given, otherwise the measured advances.
  if (dx) {
    for (size_t i = 0; i < cps.size(); ++i) w += dx[i];
  } else {
    w = Width(dc, ff, cps.data(), cps.size());
  }
  // Without a drawable target the text is only measured.
  if (!t.Valid()) return w;
  UINT align = dc->st.textAlign;
  // With TA_UPDATECP the current position replaces x and y, and only its x is advanced at the end.
  if (align & TA_UPDATECP) {
    x = dc->st.curPos.X;
    y = dc->st.curPos.Y;
  }
  double c = std::cos(ff->angle), s = std::sin(ff->angle);
  // Offsets in the text's own frame (right along the baseline, down).
  double along = 0, down = 0;
  // Masking with TA_CENTER, which includes TA_RIGHT's bit, yields left, right or centre.
  switch (align & TA_CENTER) {
    case TA_RIGHT:
      along = -w;
      break;
    case TA_CENTER:
      along = -w / 2.0;
      break;
    default:
      break;
  }
  // Top alignment, the default, moves the baseline down by the ascent; bottom moves it up by the
  // descent.
  switch (align & TA_BASELINE) {
    case TA_BASELINE:
      break;
    case TA_BOTTOM:
      down = -ff->tm.tmDescent;
      break;
    default:
      down = ff->tm.tmAscent;
      break;
  }
  double sx = dc->SX(x), sy = dc->SY(y);
  // Offsets turned into device space: at 90° (c 0, s 1) a top-aligned run with ascent 12 gets its
  // baseline 12 pixels to the right of the point, as the text runs upwards.
  double ox = sx + along * c + down * s, oy = sy - along * s + down * c;
  bool clipped = clipRect != nullptr;
  if (clipped) {
    // ETO_CLIPPED narrows the clip in a saved DC state, restored after drawing.
    SaveDC(dc);
    IntersectClipRect(dc, clipRect->Left, clipRect->Top, clipRect->Right, clipRect->Bottom);
  }
  if (opaqueRect) {
    HBRUSH b = CreateSolidBrush(dc->st.bkColor);
    // The opaque rectangle is filled in logical coordinates with the background colour.
    FillRect(dc, opaqueRect, b);
    DeleteObject(b);
  } else if (dc->st.bkMode == OPAQUE && w > 0) {
    // Upright text gets its ascent-to-descent cell filled directly with a solid pattern of the
    // background colour.
    if (std::fabs(s) < 1e-9 && c > 0) {
      TRect cell{int32_t(std::lround(ox)), int32_t(std::lround(oy)) - ff->tm.tmAscent,
                 int32_t(std::lround(ox)) + w, int32_t(std::lround(oy)) + ff->tm.tmDescent};
      Pattern pat;
      pat.null = false;
      pat.solid = true;
      pat.color = Px(dc->st.bkColor);
      std::fill(std::begin(pat.px), std::end(pat.px), pat.color);
      std::fill(std::begin(pat.paint), std::end(pat.paint), true);
      PatternRect(dc, t, pat, 0xF0, cell);
    } else {
      // Rotated cell as a polygon.
      TPoint pts[4];
      double a = -ff->tm.tmAscent, d = ff->tm.tmDescent;
      double corners[4][2] = {{0, a}, {double(w), a}, {double(w), d}, {0, d}};
      TPoint off = dc->DeviceOffset();
      for (int i = 0; i < 4; ++i) {
        double px = ox + corners[i][0] * c + corners[i][1] * s;
        double py = oy - corners[i][0] * s + corners[i][1] * c;
        // Polygon takes logical coordinates, so the DC origin and device offset are taken back
        // out.
        pts[i] = TPoint{int32_t(std::lround(px)) - dc->origin.X - off.X,
                        int32_t(std::lround(py)) - dc->origin.Y - off.Y};
      }
      SaveDC(dc);
      HBRUSH b = CreateSolidBrush(dc->st.bkColor);
      SelectObject(dc, b);
      SelectObject(dc, StockPen(NULL_PEN));
      // The mix mode is set to copy inside the saved state, so RestoreDC puts the caller's back.
      dc->st.rop2 = R2_COPYPEN;
      Polygon(dc, pts, 4);
      RestoreDC(dc, -1);
      DeleteObject(b);
    }
  }
  // Only upright text is checked; the visible width is measured on the cell's middle row against
  // the clip and target, and only a partly shown run is reported.
  if (CutObserver() && w > 0 && std::fabs(s) < 1e-9 && c > 0) {
    // How much of the run shows along the middle of its cell.
    int32_t x0 = int32_t(std::lround(ox)), x1 = x0 + w;
    int32_t mid = int32_t(std::lround(oy)) - ff->tm.tmAscent + ff->tm.tmHeight / 2;
    int32_t shown = 0;
    if (mid >= 0 && mid < t.Height())
      dc->Clip().ForEachSpan(mid, std::max(0, x0), std::min(t.Width(), x1),
                             [&](int32_t l, int32_t r) { shown += r - l; });
    if (shown > 0 && shown < w) ReportCut(cps.data(), cps.size(), w, shown);
  }
  // Glyphs go after the background so the fill cannot cover them.
  DrawGlyphs(dc, t, ff, cps.data(), cps.size(), ox, oy, dx);
  HFONT font = dc->st.font;
  if (font && font->lf.lfUnderline)
    Band(dc, t, ff, ox, oy, w, ff->underlinePos, ff->underlineThick);
  // A negative distance below the baseline puts the strike-out band above it.
  if (font && font->lf.lfStrikeOut) Band(dc, t, ff, ox, oy, w, -ff->strikePos, ff->strikeThick);
  if (clipped) RestoreDC(dc, -1);
  if (align & TA_UPDATECP) dc->st.curPos.X = x + w;
  return w;
}

size_t Length(const char* text, int len) {
  // A negative len means a NUL-terminated string.
  return len < 0 ? std::strlen(text) : size_t(len);
}

}  // namespace

void SetTextCutObserver(std::function<void(const TTextCut&)> Observer) {
  // The observer is called during drawing with the lock held, on the drawing thread.
  std::lock_guard<std::recursive_mutex> g(TextLock());
  CutObserver() = std::move(Observer);
}

FontObject::~FontObject() {
  std::lock_guard<std::recursive_mutex> g(TextLock());
  // Releasing the face can free FreeType faces, so it happens under the lock.
  face.reset();
}

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* tm) {
  if (!IsDC(dc) || !tm) return FALSE;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  *tm = FaceOf(dc)->tm;
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC dc, const char* text, int len, TSize* size) {
  return GetTextExtentExPoint(dc, text, len, 0, nullptr, nullptr, size);
}

// dx receives cumulative widths per decoded character, not per byte; fit counts characters up to
// the last whose cumulative width is within maxExtent: advances 7 and 6 with maxExtent 10 give dx
// {7, 13} and fit 1.
BOOL GetTextExtentExPoint(HDC dc, const char* text, int len, int maxExtent, int* fit, int* dx,
                          TSize* size) {
  if (!IsDC(dc) || (!text && len != 0)) return FALSE;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  FontFace* ff = FaceOf(dc);
  std::vector<uint32_t> cps = text ? Decode(text, Length(text, len)) : std::vector<uint32_t>{};
  int32_t w = 0;
  int n = 0;
  for (size_t i = 0; i < cps.size(); ++i) {
    w += ff->Get(cps[i]).advance + dc->st.charExtra;
    if (dx) dx[i] = w;
    if (w <= maxExtent) n = int(i) + 1;
  }
  if (fit) *fit = n;
  // The height is always the font's cell height, whatever the text.
  if (size) *size = TSize{w, ff->tm.tmHeight};
  return TRUE;
}

int GetTextFace(HDC dc, int size, char* name) {
  if (!IsDC(dc)) return 0;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  const std::string& fam = FaceOf(dc)->family;
  // A null buffer asks for the length with its terminating 0; otherwise at most size-1 characters
  // are copied and their count returned.
  if (!name) return int(fam.size()) + 1;
  if (size <= 0) return 0;
  size_t n = std::min(fam.size(), size_t(size - 1));
  std::memcpy(name, fam.data(), n);
  name[n] = 0;
  return int(n);
}

BOOL TextOut(HDC dc, int32_t x, int32_t y, const char* text, int len) {
  if (!IsDC(dc) || (!text && len != 0)) return FALSE;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  std::vector<uint32_t> cps = text ? Decode(text, Length(text, len)) : std::vector<uint32_t>{};
  Out(dc, x, y, cps, nullptr, nullptr, nullptr);
  return TRUE;
}

BOOL ExtTextOut(HDC dc, int32_t x, int32_t y, UINT options, const TRect* r, const char* text,
                UINT len, const int* dx) {
  if (!IsDC(dc)) return FALSE;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  std::vector<uint32_t> cps = text ? Decode(text, len) : std::vector<uint32_t>{};
  if (dx && cps.size() != len) dx = nullptr;  // spacing is per byte only for plain ASCII text
  const TRect* opaque = (options & ETO_OPAQUE) && r ? r : nullptr;
  const TRect* clip = (options & ETO_CLIPPED) && r ? r : nullptr;
  int oldMode = dc->st.bkMode;
  // With the rectangle already filled, OPAQUE mode would paint the cell again; the mode is
  // switched off for this call and restored.
  if (opaque) dc->st.bkMode = TRANSPARENT;
  Out(dc, x, y, cps, opaque, clip, dx);
  dc->st.bkMode = oldMode;
  return TRUE;
}

// DrawText

namespace {

struct Line {
  std::vector<uint32_t> cps;
  // Indexes are into cps as stripped, not into the original text.
  std::vector<int> prefixAt;  // indexes of underlined characters
};

constexpr uint32_t kTab = 9;

// Removes prefix marks; records which characters they underline.
Line StripPrefix(const std::vector<uint32_t>& in, UINT format) {
  // "&&" becomes a plain "&"; "&File && Edit" gives "File & Edit" with index 0 underlined.
  Line l;
  bool process = !(format & DT_NOPREFIX);
  for (size_t i = 0; i < in.size(); ++i) {
    uint32_t c = in[i];
    if (process && c == '&') {
      if (i + 1 < in.size()) {
        ++i;
        if (in[i] != '&') l.prefixAt.push_back(int(l.cps.size()));
        l.cps.push_back(in[i]);
      }
      continue;  // a trailing "&" is dropped
    }
    l.cps.push_back(c);
  }
  return l;
}

class Layout {
 public:
  Layout(HDC dc, FontFace* ff, UINT format, int tabChars) : dc_(dc), ff_(ff), format_(format) {
    // The tab width is the tab count times the average character width, each at least 1: 8 x 7
    // gives 56.
    tabWidth_ = std::max(1, tabChars) * std::max<LONG>(1, ff->tm.tmAveCharWidth);
  }
  int32_t Advance(uint32_t c, int32_t x) const {
    // Tabs move to the next stop: from x 60 with stops of 56 the advance is 112-60 = 52, and from
    // a stop itself a whole 56.
    if (c == kTab && (format_ & DT_EXPANDTABS)) return ((x / tabWidth_) + 1) * tabWidth_ - x;
    // Other control characters take no width; a tab without DT_EXPANDTABS measures as its glyph.
    if (c < 32 && c != kTab) return 0;
    return ff_->Get(c).advance + dc_->st.charExtra;
  }
  int32_t Width(const std::vector<uint32_t>& s, size_t from = 0, size_t to = SIZE_MAX) const {
    int32_t x = 0;
    to = std::min(to, s.size());
    // x starts at 0 at from, so tab stops count from the start of the measured range.
    for (size_t i = from; i < to; ++i) x += Advance(s[i], x);
    return x;
  }

 private:
  HDC dc_;
  FontFace* ff_;
  UINT format_;
  int32_t tabWidth_;
};

const std::vector<uint32_t> kEllipsis = {'.', '.', '.'};

// Cuts the line from its end until line + "..." fits; prefix marks past the
// cut are dropped.
void EndEllipsis(Line& l, const Layout& lay, int32_t width) {
  if (lay.Width(l.cps) <= width) return;
  int32_t ew = lay.Width(kEllipsis);
  // The longest start of the line that leaves room for the ellipsis.
  size_t keep = 0;
  int32_t x = 0;
  for (size_t i = 0; i < l.cps.size(); ++i) {
    x += lay.Advance(l.cps[i], x);
    // Example: width 40, letters 7 wide and "..." 9: four letters stay (28+9 = 37, 35+9 = 44 is
    // over), giving "abcd...".
    if (int64_t(x) + ew > width) break;
    keep = i + 1;
  }
  l.cps.resize(keep);
  l.cps.insert(l.cps.end(), kEllipsis.begin(), kEllipsis.end());
  // Underlines of characters cut off are dropped.
  std::erase_if(l.prefixAt, [&](int i) { return i >= int(keep); });
}

// Keeps the part from the last path separator and fills the middle with
// "..."; when even that is too wide, ends with an ellipsis instead.
void PathEllipsis(Line& l, const Layout& lay, int32_t width) {
  if (lay.Width(l.cps) <= width) return;
  // The last '\' or '/' starts the kept tail, separator included.
  size_t sep = SIZE_MAX;
  for (size_t i = 0; i < l.cps.size(); ++i)
    if (l.cps[i] == '\\' || l.cps[i] == '/') sep = i;
  if (sep == SIZE_MAX) {
    EndEllipsis(l, lay, width);
    return;
  }
  std::vector<uint32_t> tail(l.cps.begin() + ptrdiff_t(sep), l.cps.end());
  std::vector<uint32_t> head(l.cps.begin(), l.cps.begin() + ptrdiff_t(sep));
  int32_t fixed = lay.Width(kEllipsis) + lay.Width(tail);
  // When "..." plus the tail is itself too wide, "..." and the tail are end-cut to width, and
  // every underline is dropped.
  if (fixed > width) {
    Line t;
    t.cps = kEllipsis;
    t.cps.insert(t.cps.end(), tail.begin(), tail.end());
    EndEllipsis(t, lay, width);
    l.cps = t.cps;
    l.prefixAt.clear();
    return;
  }
  size_t keep = 0;
  int32_t x = 0;
  // As much of the head is kept as leaves room for "..." and the tail: "C:\dir\sub\file.txt" may
  // become "C:\d...\file.txt".
  for (size_t i = 0; i < head.size(); ++i) {
    x += lay.Advance(head[i], x);
    if (int64_t(x) + fixed > width) break;
    keep = i + 1;
  }
  head.resize(keep);
  head.insert(head.end(), kEllipsis.begin(), kEllipsis.end());
  head.insert(head.end(), tail.begin(), tail.end());
  l.cps = head;
  std::erase_if(l.prefixAt, [&](int i) { return i >= int(keep); });
}

// Splits text into lines: hard breaks, then word breaks within width.
std::vector<Line> BreakLines(const Line& all, const Layout& lay, UINT format, int32_t width) {
  // Hard breaks come at CR, LF or CRLF, a CRLF counting once: "a\r\n\nb" gives "a", "" and "b".
  std::vector<Line> out;
  auto push = [&](size_t a, size_t b) {
    Line l;
    l.cps.assign(all.cps.begin() + ptrdiff_t(a), all.cps.begin() + ptrdiff_t(b));
    for (int p : all.prefixAt)
      if (p >= int(a) && p < int(b)) l.prefixAt.push_back(p - int(a));
    out.push_back(std::move(l));
  };
  std::vector<std::pair<size_t, size_t>> hard;
  if (format & DT_SINGLELINE) {
    hard.push_back({0, all.cps.size()});
  } else {
    size_t start = 0;
    for (size_t i = 0; i < all.cps.size(); ++i) {
      uint32_t c = all.cps[i];
      if (c == '\r' || c == '\n') {
        hard.push_back({start, i});
        if (c == '\r' && i + 1 < all.cps.size() && all.cps[i + 1] == '\n') ++i;
        start = i + 1;
      }
    }
    hard.push_back({start, all.cps.size()});
  }
  // With DT_SINGLELINE no breaking is done and CR or LF stay in the text; DrawTextEx then skips
  // them as control characters.
  bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
  for (auto [a, b] : hard) {
    if (!wrap) {
      push(a, b);
      continue;
    }
    size_t s = a;
    while (true) {
      // Take words while they fit; the first word always goes on the line.
      // x is the width from s to e, grown word by word.
      size_t e = s, lastFit = s, split = 0;
      bool any = false;
      int32_t x = 0;
      // Each step measures the spaces before the next word plus the word, continuing from x so tab
      // stops stay right.
      while (e < b) {
        size_t w = e;
        while (w < b && all.cps[w] == ' ') ++w;
        size_t we = w;
        while (we < b && all.cps[we] != ' ') ++we;
        // Only spaces remain: they end the line and are trimmed later.
        if (w == we) {
          e = b;
          break;
        }
        int32_t nx = x;
        for (size_t i = e; i < we; ++i) nx += lay.Advance(all.cps[i], nx);
        // A word that does not fit starts the next line, but the first word stays even if too
        // wide, unless DT_EDITCONTROL asks for it to be split.
        if (any && nx > width) break;
        if (!any && nx > width && (format & DT_EDITCONTROL)) {
          // As a multi-line edit control does, a word longer than the line
          // breaks where the line ends, after one character at least.
          split = w;
          // Measured from the line's start: width 20 with a word of letters 7 wide splits after
          // two letters, 14+7 being over 20.
          for (int32_t cx = lay.Width(all.cps, s, w); split < we; ++split) {
            const int32_t advance = lay.Advance(all.cps[split], cx);
            if (split > w && cx + advance > width) break;
            cx += advance;
          }
          break;
        }
        x = nx;
        lastFit = we;
        any = true;
        e = we;
      }
      // The rest of the long word starts the next line, after any spaces there.
      if (split) {
        push(s, split);
        s = split;
        while (s < b && all.cps[s] == ' ') ++s;
        if (s >= b) break;
        continue;
      }
      // An empty hard line, or one of only spaces, still yields one line, so blank lines keep
      // their height.
      if (!any) {
        push(s, b);
        break;
      }
      if (lastFit >= b || e >= b) {
        push(s, b);
        break;
      }
      push(s, lastFit);
      // The spaces at the break vanish.
      s = lastFit;
      while (s < b && all.cps[s] == ' ') ++s;
      if (s >= b) break;
    }
  }
  // Trailing blanks of wrapped lines do not count.
  if (wrap)
    for (Line& l : out)
      while (!l.cps.empty() && l.cps.back() == ' ') l.cps.pop_back();
  return out;
}

}  // namespace

int DrawText(HDC dc, const char* text, int len, TRect* r, UINT format) {
  return DrawTextEx(dc, text, len, r, format, nullptr);
}

int DrawTextEx(HDC dc, const char* text, int len, TRect* outer, UINT format,
               DRAWTEXTPARAMS* params) {
  // Text may be null only when len is 0.
  if (!IsDC(dc) || !outer || (!text && len != 0)) return 0;
  if (params && params->cbSize != sizeof(DRAWTEXTPARAMS)) return 0;
  std::lock_guard<std::recursive_mutex> g(TextLock());
  FontFace* ff = FaceOf(dc);
  int tabChars = params && params->iTabLength > 0 ? params->iTabLength : 8;
  if (format & DT_TABSTOP) {
    // The second byte holds the tab length instead of flags.
    if ((format >> 8) & 0xFF) tabChars = int((format >> 8) & 0xFF);
    format &= ~0xFF00u;
  }
  // lim clamps 64-bit sums to the int32 range, so extreme rectangles and margins cannot overflow.
  auto lim = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  int32_t leftMargin = params ? params->iLeftMargin : 0,
          rightMargin = params ? params->iRightMargin : 0;
  TRect inner{lim(int64_t(outer->Left) + leftMargin), outer->Top,
              lim(int64_t(outer->Right) - rightMargin), outer->Bottom};
  TRect* r = &inner;
  size_t bytes = text ? Length(text, len) : 0;
  // Every byte is reported as drawn, set before layout.
  if (params) params->uiLengthDrawn = UINT(std::min<size_t>(bytes, UINT32_MAX));
  std::vector<uint32_t> cps = text ? Decode(text, bytes) : std::vector<uint32_t>{};
  Line all = StripPrefix(cps, format);
  Layout lay(dc, ff, format, tabChars);
  int32_t width = lim(int64_t(r->Right) - r->Left);
  std::vector<Line> lines = BreakLines(all, lay, format, width);
  for (Line& l : lines) {
    // The cut is reported before shortening, with the line's full width and the width available;
    // DT_CALCRECT reports nothing.
    const bool cutsToFit = (format & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS)) &&
                           !(format & DT_CALCRECT) && lay.Width(l.cps) > width;
    if (cutsToFit) ReportCut(l.cps.data(), l.cps.size(), lay.Width(l.cps), width);
    // Path ellipsis takes precedence; DT_WORD_ELLIPSIS is handled like the end ellipsis, cutting
    // at any character.
    if (format & DT_PATH_ELLIPSIS)
      PathEllipsis(l, lay, width);
    else if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS))
      EndEllipsis(l, lay, width);
  }
  int32_t lineH = ff->tm.tmHeight + ((format & DT_EXTERNALLEADING) ? ff->tm.tmExternalLeading : 0);
  int32_t total = lineH * int32_t(lines.size());
  if (format & DT_CALCRECT) {
    int32_t maxW = 0;
    for (const Line& l : lines) maxW = std::max(maxW, lay.Width(l.cps));
    // Only Right and Bottom change: left 10, margins 5 and 5 and a widest line of 80 give Right =
    // 15+80+5 = 100.
    outer->Right = lim(int64_t(r->Left) + maxW + rightMargin);
    outer->Bottom = lim(int64_t(r->Top) + total);
    return total;
  }
  int32_t y = r->Top;
  bool single = format & DT_SINGLELINE;
  // Vertical centring and bottom alignment apply only to single-line text.
  if (single && (format & DT_VCENTER))
    y = lim(int64_t(r->Top) + (int64_t(r->Bottom) - r->Top - total) / 2);
  else if (single && (format & DT_BOTTOM))
    y = lim(int64_t(r->Bottom) - total);
  int saved = 0;
  if (!(format & DT_NOCLIP)) {
    // Drawing is clipped to the rectangle inside the margins unless DT_NOCLIP; the saved state is
    // restored at the end.
    saved = SaveDC(dc);
    IntersectClipRect(dc, r->Left, r->Top, r->Right, r->Bottom);
  }
  UINT oldAlign = dc->st.textAlign;
  // Out follows the DC's alignment, so it is forced to left and top here, making y each line's
  // top; the caller's is restored after.
  dc->st.textAlign = TA_LEFT | TA_TOP;
  bool drawText = !(format & DT_PREFIXONLY);
  // DT_PREFIXONLY draws only the underlines; DT_HIDEPREFIX and DT_NOPREFIX draw none.
  bool underline = !(format & (DT_HIDEPREFIX | DT_NOPREFIX));
  Target t(dc);
  for (const Line& l : lines) {
    int32_t w = lay.Width(l.cps);
    int32_t x = r->Left;
    if (format & DT_CENTER)
      x = lim(int64_t(r->Left) + (int64_t(width) - w) / 2);
    else if (format & DT_RIGHT)
      x = lim(int64_t(r->Right) - w);
    if (drawText) {
      // Runs between tabs and control characters are drawn as text.
      int32_t pos = 0;
      size_t i = 0;
      // The line is cut at characters below 32: text runs go through Out, and tabs advance by
      // Layout from the line's start.
      while (i < l.cps.size()) {
        size_t j = i;
        while (j < l.cps.size() && l.cps[j] >= 32) ++j;
        if (j > i) {
          std::vector<uint32_t> run(l.cps.begin() + ptrdiff_t(i), l.cps.begin() + ptrdiff_t(j));
          pos += Out(dc, lim(int64_t(x) + pos), y, run, nullptr, nullptr, nullptr);
        }
        if (j < l.cps.size()) pos += lay.Advance(l.cps[j], pos);
        i = j + 1;
      }
    }
    if (underline && t.Valid()) {
      for (int p : l.prefixAt) {
        if (p < 0 || p >= int(l.cps.size())) continue;
        // The underline starts at the prefixed character's offset and is that character's advance
        // long, one pixel thick.
        int32_t px = lim(int64_t(x) + lay.Width(l.cps, 0, size_t(p)));
        int32_t pw = lay.Advance(l.cps[size_t(p)], px - x);
        // SY(y) plus the ascent is the baseline in surface coordinates, which is where Band
        // measures from.
        double ox = dc->SX(px), oy = dc->SY(y) + ff->tm.tmAscent;
        Band(dc, t, ff, ox, oy, pw, ff->underlinePos, 1);
      }
    }
    y = lim(int64_t(y) + lineH);
  }
  dc->st.textAlign = oldAlign;
  if (saved) RestoreDC(dc, saved);
  // Centred or bottom single lines answer the height from the rectangle's top to the text's
  // bottom: top 0, bottom 30 and a 16-pixel line give y 7 and an answer of 23.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return lim(int64_t(y) - r->Top);
  return total;
}

// fontconfig loses a block while it parses its configuration; leak checks of
// sanitizer builds are told to look past the library.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
