#include "imaging/io/formats/TIFFOldJPEG.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/io/formats/FormatFields.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/TIFF.h"
#include "imaging/io/formats/TIFFDecode.h"
#include "imaging/io/formats/TIFFDirectory.h"
#include "imaging/io/formats/TIFFTags.h"
#include "imaging/model/IEStreams.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TStream.h"

namespace {

using formats::ReadExact;

// JPEG markers the joining of an old-style JPEG page's pieces looks at.
constexpr uint8_t kMarkerRST0 = 0xD0, kMarkerRST7 = 0xD7, kMarkerEOI = 0xD9, kMarkerSOS = 0xDA,
                  kMarkerDRI = 0xDD;

// Whether the marker segments before the first scan of Header set a restart
// interval.
bool SetsRestartInterval(const std::vector<uint8_t>& Header) {
  size_t i = 2;  // past the start of image
  while (i + 4 <= Header.size() && Header[i] == 0xFF) {
    const uint8_t m = Header[i + 1];
    if (m == 0xFF) {  // fill
      ++i;
      continue;
    }
    if (m == kMarkerSOS) return false;
    if (m == kMarkerDRI) return true;
    i += 2 + (size_t{Header[i + 2]} << 8 | Header[i + 3]);
  }
  return false;
}

bool EndsWithRestart(const std::vector<uint8_t>& b) {
  return b.size() >= 2 && b[b.size() - 2] == 0xFF && b.back() >= kMarkerRST0 && b.back() <= kMarkerRST7;
}

// The pieces an old-style JPEG page's stream is cut into: its strips, or
// its tiles, and the rows of the page each holds. Tiles of the page's width
// lie one below the other as strips do; tiles side by side (Across) cannot
// be pieces of one stream, whose rows of blocks span the whole page.
struct TPieces {
  const std::vector<uint32_t>& offsets;
  const std::vector<uint32_t>& counts;
  int64_t rows;
  bool across;
};

TPieces PiecesOf(const TTIFFVars& v) {
  if (TIFFBlocksAreTiles(v))
    return {v.TileOffsets, v.TileByteCounts, v.TileLength, v.TileWidth > 0 && v.TileWidth < v.ImageWidth};
  return {v.StripOffsets, v.StripByteCounts, v.RowsPerStrip, false};
}

// The JPEG stream of an old-style JPEG page whose pieces lie apart: Header
// (the stream the page names, made ready by OldJPEGStreamHeader; none when
// it names none), then every strip or tile in order. Writers cut one stream
// into pieces at its restart intervals and leave the markers out; they are
// put back between the pieces, and the end of image after the last, as
// other readers do. Empty when a piece lies before the file or has no
// bytes, or when the pieces add up to more than the file could hold several
// times over (pieces sharing their bytes: a file built to waste memory).
std::vector<uint8_t> JoinedJPEGStream(const TPieces& p, TStream* s, int64_t base, const std::vector<uint8_t>& Header) {
  constexpr int64_t kMaxReadsOfFile = 4;
  const int64_t size = s->Size();
  std::vector<std::pair<int64_t, int64_t>> pieces;  // file position, bytes
  for (size_t i = 0; i < p.offsets.size(); ++i) {
    if (i >= p.counts.size() || p.counts[i] == 0) return {};
    pieces.emplace_back(base + p.offsets[i], p.counts[i]);
  }
  // Strips that end past the end of the file (the file was cut short
  // there): the stream ends with the bytes there are, and no end-of-image
  // marker is added, so that the JPEG reader sees its data end early.
  int64_t total = 0;
  bool cut = false;
  for (size_t k = 0; k < pieces.size(); ++k) {
    auto& [at, n] = pieces[k];
    if (at < 0 || n <= 0) return {};
    if (at >= size) {
      pieces.resize(k);
      cut = true;
      break;
    }
    if (n > size - at) {
      n = size - at;
      cut = true;
    }
    total += n;
  }
  if ((pieces.empty() && Header.empty()) || total > kMaxReadsOfFile * size) return {};
  std::vector<uint8_t> joined = Header;
  joined.reserve(Header.size() + static_cast<size_t>(total) + 2 * pieces.size() + 2);
  bool restarts = !Header.empty() && SetsRestartInterval(joined);
  int32_t interval = 0;
  std::vector<uint8_t> piece;
  for (size_t k = 0; k < pieces.size(); ++k) {
    piece.resize(static_cast<size_t>(pieces[k].second));
    s->SetPosition(pieces[k].first);
    if (!ReadExact(s, piece.data(), pieces[k].second)) return {};
    // Between the strips, where neither holds a marker of its own.
    if (k > 0 && restarts && !EndsWithRestart(joined) &&
        !(piece.size() >= 2 && piece[0] == 0xFF && piece[1] >= kMarkerRST0 && piece[1] <= kMarkerRST7)) {
      joined.push_back(0xFF);
      joined.push_back(static_cast<uint8_t>(kMarkerRST0 + interval++ % 8));
    }
    joined.insert(joined.end(), piece.begin(), piece.end());
    if (k == 0 && Header.empty()) restarts = SetsRestartInterval(joined);
  }
  if (!cut && (joined.size() < 2 || joined[joined.size() - 2] != 0xFF || joined.back() != kMarkerEOI)) {
    joined.push_back(0xFF);
    joined.push_back(kMarkerEOI);
  }
  return joined;
}

// More JPEG markers: those of the segments before a scan.
constexpr uint8_t kMarkerSOF0 = 0xC0, kMarkerSOF1 = 0xC1, kMarkerDHT = 0xC4, kMarkerSOI = 0xD8, kMarkerDQT = 0xDB,
                  kMarkerTEM = 0x01;

// What the marker segments of a JPEG stream hold before its scan's data.
struct TJPEGHeader {
  bool scan = false;             // a scan header ends them
  size_t scan_at = 0;            // where it begins
  std::vector<uint8_t> tables;   // the DQT and DHT segments
  std::vector<uint8_t> restart;  // the DRI segment, if any
  std::vector<uint8_t> frame;    // the frame's components, 3 bytes each
  bool quant[4]{}, dc[4]{}, ac[4]{};  // the tables defined
};

// Notes the tables a DQT or DHT segment's Body defines; false when the
// segment is malformed.
bool NoteTables(uint8_t Marker, const uint8_t* Body, size_t Size, TJPEGHeader& h) {
  size_t p = 0;
  while (p < Size) {
    const uint8_t kind = Body[p];
    if (Marker == kMarkerDQT) {
      h.quant[kind & 3] = true;
      p += 1 + ((kind >> 4) ? 128 : 64);
      continue;
    }
    if (p + 17 > Size) return false;
    size_t values = 0;
    for (size_t i = 1; i <= 16; ++i) values += Body[p + i];
    ((kind >> 4) ? h.ac : h.dc)[kind & 3] = true;
    p += 17 + values;
  }
  return p == Size;
}

// Appends a marker segment of Body to Out.
void PutSegment(std::vector<uint8_t>& Out, uint8_t Marker, const uint8_t* Body, size_t Size) {
  const size_t n = Size + 2;
  Out.insert(Out.end(), {0xFF, Marker, static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)});
  Out.insert(Out.end(), Body, Body + Size);
}

// The marker segments of Bytes, the start of a JPEG stream, up to its scan
// header or its end; false when they begin no JPEG stream or are malformed.
bool ParseJPEGHeader(const std::vector<uint8_t>& Bytes, TJPEGHeader& h) {
  if (Bytes.size() < 2 || Bytes[0] != 0xFF || Bytes[1] != kMarkerSOI) return false;
  size_t p = 2;
  while (p + 2 <= Bytes.size() && Bytes[p] == 0xFF) {
    const uint8_t m = Bytes[p + 1];
    if (m == 0xFF) {  // fill
      ++p;
      continue;
    }
    if (m == kMarkerEOI) break;
    if (m == kMarkerSOI || m == kMarkerTEM || (m >= kMarkerRST0 && m <= kMarkerRST7)) {
      p += 2;
      continue;
    }
    if (p + 4 > Bytes.size()) break;
    const size_t length = size_t{Bytes[p + 2]} << 8 | Bytes[p + 3];
    if (length < 2 || p + 2 + length > Bytes.size()) break;
    const uint8_t* body = &Bytes[p + 4];
    const size_t n = length - 2;
    if (m == kMarkerSOS) {
      h.scan = true;
      h.scan_at = p;
      return true;
    }
    if (m == kMarkerDQT || m == kMarkerDHT) {
      if (!NoteTables(m, body, n, h)) return false;
      PutSegment(h.tables, m, body, n);
    } else if (m == kMarkerDRI) {
      h.restart.clear();
      PutSegment(h.restart, m, body, n);
    } else if (m == kMarkerSOF0 || m == kMarkerSOF1) {
      if (n < 6 || n != 6 + size_t{body[5]} * 3) return false;
      h.frame.assign(body + 6, body + n);
    }
    p += 2 + length;
  }
  return true;
}

// The tables of the page's JPEGQTables, JPEGDCTables and JPEGACTables tags,
// table i for component i, as marker segments in place of H's; false when a
// tag lists no table for a component or one lies past the end of the stream.
bool TablesOfTags(const TTIFFDirectory& dir, int32_t Components, TJPEGHeader& h) {
  const std::vector<uint32_t> q = dir.GetTIFFTagArray(TIFFTag::JPEGQTables),
                              dc = dir.GetTIFFTagArray(TIFFTag::JPEGDCTables),
                              ac = dir.GetTIFFTagArray(TIFFTag::JPEGACTables);
  if (std::min({q.size(), dc.size(), ac.size()}) < static_cast<size_t>(Components)) return false;
  TStream* s = dir.Stream();
  auto read = [&](uint32_t at, size_t n, std::vector<uint8_t>& out) {
    const size_t had = out.size();
    out.resize(had + n);
    s->SetPosition(dir.Base() + at);
    return dir.Base() + at >= 0 && ReadExact(s, out.data() + had, static_cast<int64_t>(n));
  };
  TJPEGHeader t;
  for (int32_t i = 0; i < Components; ++i) {
    std::vector<uint8_t> body = {static_cast<uint8_t>(i)};
    if (!read(q[i], 64, body)) return false;
    PutSegment(t.tables, kMarkerDQT, body.data(), body.size());
    t.quant[i] = true;
    for (const bool is_ac : {false, true}) {
      const uint32_t at = (is_ac ? ac : dc)[i];
      body = {static_cast<uint8_t>((is_ac ? 0x10 : 0) | i)};
      if (!read(at, 16, body)) return false;
      size_t values = 0;
      for (size_t k = 1; k <= 16; ++k) values += body[k];
      if (values == 0 || values > 256 || !read(at + 16, values, body)) return false;
      PutSegment(t.tables, kMarkerDHT, body.data(), body.size());
      (is_ac ? t.ac : t.dc)[i] = true;
    }
  }
  t.restart = std::move(h.restart);
  h = std::move(t);
  return true;
}

// The restart interval an old-style JPEG page's pieces are read with when
// its stream sets none: writers that cut the stream into strips (or tiles)
// of whole rows of blocks restart its coding at each, and other readers take
// each such piece as one interval; else the page's own interval, or none.
int64_t StripRestartInterval(const TTIFFDirectory& dir, const TTIFFVars& v, const TPieces& p,
                             const std::vector<uint8_t>& Frame) {
  int32_t across = 1, down = 1;  // the block's size in 8-pixel units
  for (size_t i = 0; i + 2 < Frame.size(); i += 3) {
    across = std::max(across, Frame[i + 1] >> 4);
    down = std::max(down, Frame[i + 1] & 15);
  }
  const int64_t rows = p.rows;
  if (p.offsets.size() > 1 && rows > 0 && rows < v.ImageLength && rows % (8 * down) == 0) {
    const int64_t blocks = (int64_t{v.ImageWidth} + 8 * across - 1) / (8 * across) * (rows / (8 * down));
    if (blocks > 0 && blocks <= 0xFFFF) return blocks;
  }
  const int64_t page = dir.GetTIFFTagInt(TIFFTag::JPEGRestartInterval, 0);
  return page > 0 && page <= 0xFFFF ? page : 0;
}

// The marker segments the first piece of an old-style JPEG page begins
// with, before its coded data: some writers end the stream the page names
// after its tables, or its frame, and put the rest of the header (the scan
// header at least) in front of the first strip.
struct TPieceHeader {
  bool frame = false, scan = false;
};

TPieceHeader FirstPieceHeader(const TPieces& p, TStream* s, int64_t base) {
  TPieceHeader lead;
  if (p.offsets.empty() || p.counts.empty()) return lead;
  // Far more than the tables, frame and scan headers of a real stream take.
  constexpr int64_t kMaxHeader = 64 << 10;
  const int64_t at = base + p.offsets[0];
  if (at < 0 || at >= s->Size()) return lead;
  std::vector<uint8_t> b(static_cast<size_t>(std::min({int64_t{p.counts[0]}, s->Size() - at, kMaxHeader})));
  s->SetPosition(at);
  if (!ReadExact(s, b.data(), static_cast<int64_t>(b.size()))) return lead;
  size_t i = 0;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const uint8_t m = b[i + 1];
    if (m == 0xFF) {  // fill
      ++i;
      continue;
    }
    // Markers without a segment: the pieces' own joins and ends.
    if (m == 0 || m == kMarkerSOI || m == kMarkerEOI || m == kMarkerTEM || (m >= kMarkerRST0 && m <= kMarkerRST7))
      break;
    if (m == kMarkerSOS) {
      lead.scan = true;
      break;
    }
    // Start of frame: C0 to CF but for the tables DHT (C4), JPG (C8) and DAC (CC).
    if ((m & 0xF0) == 0xC0 && m != kMarkerDHT && m != 0xC8 && m != 0xCC) lead.frame = true;
    i += 2 + (size_t{b[i + 2]} << 8 | b[i + 3]);
  }
  return lead;
}

// The stream an old-style JPEG page names, Bytes, made ready to have the
// page's pieces follow it. Where it holds a scan header it stands as it is,
// with a restart interval of a piece where it sets none. Where it holds
// tables alone, as some writers store it, it is made a header of its own:
// its tables (else those of the page's tags, as other readers take them when
// the stream has no frame), a frame of the page's size and a scan of every
// component. A frame or scan header the first piece begins with stands in
// place of the stream's or ours: a stream holds one of each. Bytes that
// begin no JPEG stream stand as they are.
std::vector<uint8_t> OldJPEGStreamHeader(const TTIFFDirectory& dir, const TTIFFVars& v, const TPieces& p,
                                         const TPieceHeader& Lead, std::vector<uint8_t> Bytes) {
  TJPEGHeader h;
  if (!ParseJPEGHeader(Bytes, h)) return Bytes;
  if (h.scan) {
    if (Lead.scan) Bytes.resize(h.scan_at);
    if (const int64_t interval = h.restart.empty() ? StripRestartInterval(dir, v, p, h.frame) : 0; interval > 0) {
      const uint8_t dri[] = {0xFF, kMarkerDRI, 0, 4, static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)};
      Bytes.insert(Bytes.begin() + static_cast<std::ptrdiff_t>(h.scan_at), std::begin(dri), std::end(dri));
    }
    return Bytes;
  }
  if (v.ImageWidth > 0xFFFF || v.ImageLength > 0xFFFF) return Bytes;
  const int32_t components = std::clamp(v.SamplesPerPixel, 1, 4);
  const bool tagged = h.frame.empty() && TablesOfTags(dir, components, h);
  if (h.frame.empty()) {
    auto valid = [](int32_t f) { return f == 1 || f == 2 || f == 4; };
    const int32_t sh = valid(v.YCbCrSubsampling[0]) ? v.YCbCrSubsampling[0] : 2;
    const int32_t sv = valid(v.YCbCrSubsampling[1]) ? v.YCbCrSubsampling[1] : 2;
    const bool ycbcr = v.PhotometricInterpretation == 6 && components >= 3;
    for (int32_t i = 0; i < components; ++i) {
      const uint8_t sampling = i == 0 && ycbcr ? static_cast<uint8_t>(sh << 4 | sv) : 0x11;
      const uint8_t quant = tagged ? static_cast<uint8_t>(i) : i > 0 && h.quant[1] ? 1 : 0;
      h.frame.insert(h.frame.end(), {static_cast<uint8_t>(i + 1), sampling, quant});
    }
  }
  const auto n = static_cast<uint8_t>(h.frame.size() / 3);
  if (n == 0 || h.frame.size() != size_t{n} * 3) return Bytes;
  std::vector<uint8_t> scan = {n};
  for (uint8_t i = 0; i < n; ++i) {
    if (!h.quant[h.frame[i * 3 + 2] & 3]) return Bytes;
    const uint8_t dc = tagged ? i : i > 0 && h.dc[1] ? 1 : 0;
    const uint8_t ac = tagged ? i : i > 0 && h.ac[1] ? 1 : 0;
    if (!h.dc[dc] || !h.ac[ac]) return Bytes;
    scan.insert(scan.end(), {h.frame[i * 3], static_cast<uint8_t>(dc << 4 | ac)});
  }
  scan.insert(scan.end(), {0, 63, 0});  // the whole spectrum at full precision
  if (h.restart.empty()) {
    if (const int64_t interval = StripRestartInterval(dir, v, p, h.frame); interval > 0) {
      const uint8_t body[] = {static_cast<uint8_t>(interval >> 8), static_cast<uint8_t>(interval)};
      PutSegment(h.restart, kMarkerDRI, body, 2);
    }
  }
  std::vector<uint8_t> header = {0xFF, kMarkerSOI};
  header.insert(header.end(), h.tables.begin(), h.tables.end());
  header.insert(header.end(), h.restart.begin(), h.restart.end());
  std::vector<uint8_t> frame = {8, static_cast<uint8_t>(v.ImageLength >> 8), static_cast<uint8_t>(v.ImageLength),
                                static_cast<uint8_t>(v.ImageWidth >> 8), static_cast<uint8_t>(v.ImageWidth), n};
  frame.insert(frame.end(), h.frame.begin(), h.frame.end());
  if (!Lead.frame) PutSegment(header, kMarkerSOF0, frame.data(), frame.size());
  if (!Lead.scan) PutSegment(header, kMarkerSOS, scan.data(), scan.size());
  return header;
}

// An old-style JPEG page whose JPEG stream holds a picture narrower or
// shorter than the page claims is damaged: its stream is not the page's (a
// preview, say), or the page's size is wrong. The picture is the stream's,
// and no row of it counts as the page's.
void RefuseOfAnotherSize(const TTIFFVars& v, TIEBitmap* Bitmap, TIOProgressRec& Progress) {
  if (Progress.IsAborting() || v.ImageWidth <= 0 || v.ImageLength <= 0) return;
  const int32_t w = Bitmap->Width(), h = Bitmap->Height();
  if (w >= v.ImageWidth && h >= v.ImageLength) return;
  if (v.Params) v.Params->ValidRows = 0;
  Progress.Refuse(TIFFReason(TTiffReason::OldJPEGOtherSize, v.ImageWidth, v.ImageLength, w, h));
}

}  // namespace

void ReadTIFFOldJPEG(const TTIFFDirectory& dir, TTIFFVars& v, TStream* s, int64_t base, TIEBitmap* bitmap,
                     TIOProgressRec& progress, bool Thumbnail) {
  TIOParamsVals temp(nullptr);
  // The first fault the JPEG reader meets in the stream is the page's: the
  // rows above it are the file's, and, on a page of several strips, only
  // those above the strip it lies in (the library meets garbage in a
  // strip's data where it notices it, rows after the garbage began, and
  // libtiff reads the strips whole). Every row the library decoded is
  // shown, past the fault as well, as on any TIFF page.
  auto decode = [&](TStream* jpeg) {
    TIEFaultLog faults;
    TIOProgressRec inner = progress;
    inner.Faults = &faults;
    ReadJPEGStream(jpeg, nullptr, bitmap, temp, inner, /*ParamsOnly=*/false, /*RawYCbCr=*/false,
                   /*ReadMetadata=*/false, /*InvertCMYK=*/false, /*ApplyICC=*/true);
    // Data the JPEG reader finds no JPEG data in are the page's, damaged.
    if (progress.RefusalReason && *progress.RefusalReason == IECommonReason(TIECommonReason::NotOfFormat, ieftJPEG))
      return progress.Refuse(TIFFReason(TTiffReason::OldJPEGNotJPEG));
    if (!Thumbnail) RefuseOfAnotherSize(v, bitmap, progress);
    const std::optional<TIEFault> fault = faults.First();
    if (progress.IsAborting() || !fault) return;
    const int32_t h = bitmap->Height();
    int32_t kept = static_cast<int32_t>(std::clamp<int64_t>(fault->Row, 0, h));
    if (v.RowsPerStrip > 0 && v.RowsPerStrip < h && kept < h) kept -= kept % v.RowsPerStrip;
    if (v.Params) v.Params->DecodedRows = h;
    const bool ended = JPEGFaultIsDataEnd(fault->Reason, jpeg);
    progress.ReportFault(
        TIFFReason(ended ? TTiffReason::DataEndsEarly : TTiffReason::CorruptData, kept, h, h > kept + 1 ? h : 0), kept);
  };
  const TPieces p = PiecesOf(v);
  int64_t start = v.JPEGInterchangeFormat;
  if (start == 0 && !p.offsets.empty()) start = p.offsets[0];
  // The offset is the file's word: one before the stream's start is as
  // damaged as one past its end.
  if (start < 0 || base + start < 0 || base + start >= s->Size())
    return progress.Refuse(TIFFReason(TTiffReason::OldJPEGPastEnd));
  s->SetPosition(base + start);
  const int64_t length = MeasureJPEGStream(s);
  // Pieces outside the stream the page names, or pieces apart from one
  // another when it names none, hold the pieces of one stream.
  bool pieces = false;
  if (v.JPEGInterchangeFormat != 0) {
    const int64_t header = v.JPEGInterchangeFormatLength > 0 ? v.JPEGInterchangeFormatLength : length;
    for (size_t i = 0; i < p.offsets.size() && i < p.counts.size(); ++i)
      pieces = pieces || p.offsets[i] < start || int64_t{p.offsets[i]} + p.counts[i] > start + header;
    if (pieces && p.across) return progress.Refuse(TIFFReason(TTiffReason::OldJPEGTilesAcross));
    if (pieces && header > 0) {
      std::vector<uint8_t> named(static_cast<size_t>(std::min(header, s->Size() - (base + start))));
      s->SetPosition(base + start);
      std::vector<uint8_t> joined;
      if (ReadExact(s, named.data(), static_cast<int64_t>(named.size())))
        joined = JoinedJPEGStream(p, s, base, OldJPEGStreamHeader(dir, v, p, FirstPieceHeader(p, s, base), std::move(named)));
      if (!joined.empty()) {
        TIEMemStream m(joined.data(), static_cast<int64_t>(joined.size()));
        return decode(&m);
      }
    }
  } else {
    for (size_t i = 1; i < p.offsets.size() && i < p.counts.size(); ++i)
      pieces = pieces || int64_t{p.offsets[i]} != int64_t{p.offsets[i - 1]} + p.counts[i - 1];
    if ((pieces || (length <= 0 && p.offsets.size() > 1)) && p.across)
      return progress.Refuse(TIFFReason(TTiffReason::OldJPEGTilesAcross));
    if (pieces || (length <= 0 && p.offsets.size() > 1)) {
      std::vector<uint8_t> joined = JoinedJPEGStream(p, s, base, {});
      if (!joined.empty()) {
        TIEMemStream m(joined.data(), static_cast<int64_t>(joined.size()));
        return decode(&m);
      }
    }
  }
  if (length <= 0) return progress.Refuse(IECommonReason(TIECommonReason::NoPictureData));
  if (base + start + length > s->Size()) return progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  TMemoryStream m;
  m.SetSize(length);
  s->SetPosition(base + start);
  // A file that shrinks as it is read ends early.
  if (!ReadExact(s, m.Memory(), length)) return progress.Refuse(IECommonReason(TIECommonReason::DataEndsEarly));
  m.SetPosition(0);
  decode(&m);
}

bool IsOldJPEGPage(const TTIFFDirectory& dir, const TTIFFVars& v) {
  if (v.JPEGProc > 1) return false;
  if (v.Compression == 6) return true;
  return !dir.Has(TIFFTag::Compression) && v.JPEGInterchangeFormat != 0 && v.StripOffsets.empty() &&
         v.TileOffsets.empty();
}

