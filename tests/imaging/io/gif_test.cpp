// The GIF codec, reader and writer on hand-built files: code streams that
// must fail, frames and their extensions, the writer's fixed blocks, frame
// counting and removal, and the composition of an animation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "GifTestSupport.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/GIF.h"
#include "imaging/model/PixelHelpers.h"
#include "imaging/model/TIEQuantizer.h"
#include "rtl/TThreadPool.h"

namespace {

using gif::CodeStream;
using gif::Frame;
using gif::OneFrame;

// The file the writer made of the few-colour picture below before its
// colours were looked up by value rather than searched for, less the empty
// comment extension it then ended with.
constexpr size_t kFewColoursFileSize = 14164;
constexpr uint64_t kFewColoursFingerprint = 15805214830348551232u;
// The photograph-like picture of many colours below, as the writer made it
// when it searched its colour network pixel by pixel.
constexpr size_t kManyColoursFileSize = 105518;
constexpr uint64_t kManyColoursFingerprint = 18434724001661110548u;

std::vector<uint32_t> Ramp(int n) {
  std::vector<uint32_t> t;
  for (int i = 0; i < n; ++i) t.push_back(static_cast<uint32_t>(i * 0x010203 % 0x1000000));
  return t;
}

TRGB Rgb(uint32_t c) { return MakeRGB(c >> 16 & 255, c >> 8 & 255, c & 255); }

}  // namespace

TEST(GifLZW, EncodedIndexesDecodeBackAtEveryDepth) {
  struct Case {
    int w, h, bits;
    bool interlaced;
    int kind;  // 0 random, 1 one colour (long strings), 2 stripes
  } cases[] = {{1, 1, 1, false, 0},   {9, 3, 2, true, 0},   {300, 17, 5, false, 0},
               {64, 64, 8, true, 1},  {640, 400, 8, false, 0}, {513, 7, 8, true, 2},
               {3, 11, 1, true, 2},   {2000, 30, 4, false, 1}};
  std::mt19937 rng(7);
  for (const Case& c : cases) {
    std::vector<uint8_t> idx(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < idx.size(); ++i)
      idx[i] = static_cast<uint8_t>(c.kind == 0 ? rng() % (1u << c.bits)
                                    : c.kind == 1 ? 1 : (i / 5) % (1u << c.bits));
    const auto data = gif::Encode(idx, c.w, c.h, c.interlaced, c.bits);
    TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
    std::vector<uint8_t> out(idx.size(), 0xEE);
    GIFLZWDecode(&s, c.h, c.w, c.interlaced, out.data());
    EXPECT_EQ(s.Position(), static_cast<int64_t>(data.size())) << c.w << "x" << c.h;
    EXPECT_EQ(out, idx) << c.w << "x" << c.h << " bits " << c.bits;
  }
}

TEST(GifLZW, BadCodeStreamsFailWithThePositionBack) {
  auto fails = [](std::vector<uint8_t> data) {
    TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
    std::vector<uint8_t> out(16);
    GIFLZWDecode(&s, 4, 4, false, out.data());
    return s.Position() == 0;
  };
  // Code sizes outside 2..11: from 12 on the first codes would be wider
  // than any code of the format.
  EXPECT_TRUE(fails({1, 1, 0x00, 0}));
  EXPECT_TRUE(fails({12, 1, 0x00, 0}));
  {  // A code above the next free one: clear, literal 1, then 300.
    CodeStream c(8);
    c.Raw(256);
    c.Literal(1);
    c.Raw(300);
    EXPECT_TRUE(fails(c.Data()));
  }
  // The table filled to 4096 entries: a clear code lets decoding go on.
  {
    CodeStream c(8);
    c.Raw(256);
    while (c.next < 4096) c.Literal(7);
    c.Clear();
    c.Literal(3);
    c.Raw(257);
    EXPECT_FALSE(fails(c.Data()));
  }
  // A well-formed stream succeeds.
  CodeStream ok(2);
  ok.Raw(4);
  ok.Literal(1);
  ok.Literal(2);
  ok.Raw(5);
  EXPECT_FALSE(fails(ok.Data()));
}

TEST(GifLZW, AFullTableWithoutAClearKeepsDecodingWithItsStrings) {
  // Literals only: entry 6 + j is the pair (L[j], L[j + 1]); 4091 literals
  // fill the table to 4096. Then, with no clear code, codes 6 and 4095 and a
  // literal name the first pair, the last pair and one index.
  const auto data = gif::DeferredClearData();
  const std::vector<uint8_t> lit = gif::DeferredClearLiterals();
  std::vector<uint8_t> want = lit;
  want.insert(want.end(), {lit[0], lit[1], lit[4089], lit[4090], 3});
  ASSERT_EQ(want.size(), 4096u);
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  std::vector<uint8_t> out(want.size(), 0xEE);
  GIFLZWDecode(&s, 64, 64, false, out.data());
  EXPECT_EQ(s.Position(), static_cast<int64_t>(data.size()));
  EXPECT_EQ(out, want);
  // Through the reader: no failure, and the last row ends in those pixels.
  gif::File f = OneFrame(64, 64, {}, Ramp(4), 2);
  f.frames[0].data = data;
  auto r = gif::Read(gif::Build(f));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.At(63, 63), Rgb(Ramp(4)[3]));
  EXPECT_EQ(r.At(61, 63), Rgb(Ramp(4)[lit[4089]]));
}

TEST(GifReader, FramesParametersAndTheEndOfTheStream) {
  gif::File f;
  f.width = 5;
  f.height = 4;
  f.global = Ramp(4);
  f.background = 2;
  for (int i = 0; i < 2; ++i) {
    Frame fr = gif::FrameAt(i, 2 * i, 3, 2, 2);
    fr.indexes = {0, 1, 2, 3, 2, 1};
    fr.interlaced = i == 1;
    fr.control = gif::Control(i + 1, -1, 10 * (i + 1));
    f.frames.push_back(fr);
  }
  for (const bool trailer : {true, false}) {
    f.trailer = trailer;
    auto r = gif::Read(gif::Build(f), 1);
    ASSERT_FALSE(r.aborted);
    EXPECT_EQ(r.frames, 2);
    EXPECT_EQ(r.params->GifImageCount, 2);
    EXPECT_EQ(r.params->GifWinWidth, 5);
    EXPECT_EQ(r.params->GifBackground, Rgb(f.global[2]));
    EXPECT_EQ(r.params->GifXPos, 1);
    EXPECT_EQ(r.params->GifYPos, 2);
    EXPECT_EQ(r.params->GifDelayTime, 20);
    EXPECT_EQ(r.params->GifAction, 2);
    EXPECT_TRUE(r.params->GifInterlaced);
    EXPECT_EQ(r.params->BitsPerSample, 2);
    ASSERT_EQ(r.bitmap->Width(), 3);
    EXPECT_EQ(r.At(2, 1), Rgb(f.global[1]));
    EXPECT_EQ(r.mask, nullptr);
  }
  // An index past the last frame: nothing decoded, no failure, the count kept.
  auto r = gif::Read(gif::Build(f), 5);
  EXPECT_FALSE(r.aborted);
  EXPECT_EQ(r.frames, 2);
  EXPECT_TRUE(r.bitmap->IsEmpty());
}

// The background is the global table's entry, and black for a file without
// a global table: a loader read before from a file with one keeps nothing
// of it, whichever frame is asked for.
TEST(GifReader, AFileWithoutAGlobalTableHasABlackBackgroundInAReusedLoader) {
  gif::File with = OneFrame(4, 2, {0, 1, 2, 3, 3, 2, 1, 0}, {0x102030, 0x405060, 0xC0FFEE, 0x708090}, 2);
  with.background = 2;
  with.frames.push_back(with.frames[0]);
  gif::File without = with;
  without.global.clear();
  for (Frame& fr : without.frames) fr.local = {0x112233, 0x445566, 0x778899, 0xAABBCC};
  const std::vector<uint8_t> first = gif::Build(with), second = gif::Build(without);
  TIOParamsVals params(nullptr);
  for (const auto* bytes : {&first, &second}) {
    TIEMemStream s(bytes->data(), static_cast<int64_t>(bytes->size()));
    bool aborted = false;
    TIOProgressRec p;
    p.Aborting = &aborted;
    TIEBitmap bitmap;
    std::unique_ptr<TIEMask> mask;
    int32_t frames = 0;
    ReadGIFStream(&s, &bitmap, frames, false, mask, false, p, params);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(params.GifBackground, bytes == &first ? MakeRGB(0xC0, 0xFF, 0xEE) : MakeRGB(0, 0, 0));
  }
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    TImagoIO io(nullptr);
    io.Params()->GifImageIndex = index;
    io.LoadFromBuffer(first.data(), static_cast<int64_t>(first.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted()) << io.AbortReason();
    EXPECT_EQ(io.Params()->GifBackground, MakeRGB(0xC0, 0xFF, 0xEE));
    io.Params()->GifImageIndex = index;
    io.LoadFromBuffer(second.data(), static_cast<int64_t>(second.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted()) << io.AbortReason();
    EXPECT_EQ(io.Params()->GifBackground, MakeRGB(0, 0, 0));
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(1, 0), MakeRGB(0x44, 0x55, 0x66));
  }
}

// A load stopped (by the user, or a load started meanwhile) while the
// frames' places are weighed, before the first frame is read, stops there:
// the rest of the file is not read, and the load ends without a reason.
TEST(GifLoad, AStopWhileTheFramesPlacesAreWeighedEndsTheLoadThere) {
  // A stream that raises the load's stop once it has given From bytes.
  class TStoppingStream : public TMemoryStream {
   public:
    TStoppingStream(bool* Stop, int64_t From) : stop_(Stop), from_(From) {}
    int64_t Read(void* Buffer, int64_t Count) override {
      const int64_t n = TMemoryStream::Read(Buffer, Count);
      given_ += n;
      if (given_ >= from_) *stop_ = true;
      return n;
    }
    int64_t Given() const { return given_; }

   private:
    bool* stop_;
    int64_t from_, given_ = 0;
  };
  gif::File f = OneFrame(2, 2, {0, 1, 2, 3}, Ramp(4), 2);
  f.width = f.height = 300;
  for (int k = 1; k < 40000; ++k) {
    f.frames.push_back(gif::FrameAt(k % 299, k % 297, 1, 1, 2));
    // A clear code, the literal k % 4 and the end code, three bits each.
    const uint32_t codes = 4u | (k % 4u) << 3 | 5u << 6;
    f.frames.back().data = {2, 2, static_cast<uint8_t>(codes), static_cast<uint8_t>(codes >> 8), 0};
  }
  const std::vector<uint8_t> bytes = gif::Build(f);
  ASSERT_GT(bytes.size(), size_t{600000});
  bool stop = false;
  TIEReason why;
  TStoppingStream s(&stop, 100000);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  TIOProgressRec p;
  p.Aborting = &stop;
  p.RefusalReason = &why;
  TIOParamsVals params(nullptr);
  params.GifImageIndex = 39999;
  TIEBitmap bitmap;
  std::unique_ptr<TIEMask> mask;
  GIFFormatHandler().Read(&s, &bitmap, params, false, p, mask);
  EXPECT_TRUE(stop);
  EXPECT_FALSE(why.Given());
  EXPECT_TRUE(bitmap.IsEmpty());
  // A read ahead or two past the stop.
  EXPECT_LT(s.Given(), 300000);
}

TEST(GifReader, BlackAndWhiteFramesAreOneBitWithEveryColumn) {
  std::vector<uint8_t> idx(9 * 2, 0);
  idx[8] = 1;   // the ninth column of row 0
  idx[9] = 1;
  auto r = gif::Read(gif::Build(OneFrame(9, 2, idx, {0x000000, 0xFFFFFF}, 1)));
  ASSERT_FALSE(r.aborted);
  ASSERT_EQ(r.bitmap->PixelFormat(), ieMono1);
  EXPECT_EQ(r.At(8, 0), MakeRGB(255, 255, 255));
  EXPECT_EQ(r.At(7, 0), MakeRGB(0, 0, 0));
  EXPECT_EQ(r.At(0, 1), MakeRGB(255, 255, 255));
  EXPECT_EQ(r.mask, nullptr);  // no graphic control extension: nothing transparent
  // Another pair of colours is a 24-bit frame, or a palette one when native.
  r = gif::Read(gif::Build(OneFrame(9, 2, idx, {0x000000, 0xFFFFFE}, 1)));
  EXPECT_EQ(r.bitmap->PixelFormat(), ieRGB24);
  r = gif::Read(gif::Build(OneFrame(9, 2, idx, {0x000000, 0xFFFFFE}, 1)), 0, false, true);
  EXPECT_EQ(r.bitmap->PixelFormat(), iePalette8);
  EXPECT_EQ(r.bitmap->GetPaletteEntry(1), MakeRGB(255, 255, 254));
}

TEST(GifReader, IndexesBeyondTheTableAndFramesWithoutATable) {
  // Code size 3 allows indexes 0..7 against a two-entry table: black beyond
  // it, and the frame flagged from that pixel's row on (no colour of the
  // file's stands for it), every row shown.
  auto f = OneFrame(4, 1, {0, 1, 5, 7}, {0xFF0000, 0x00FF00}, 3);
  auto r = gif::Read(gif::Build(f));
  EXPECT_EQ(r.why, GIFReason(TGifReason::IndexPastTable, 2));
  EXPECT_EQ(r.params->ValidRows, 0);
  EXPECT_EQ(r.params->DecodedRows, 1);
  EXPECT_EQ(r.At(1, 0), MakeRGB(0, 255, 0));
  EXPECT_EQ(r.At(2, 0), MakeRGB(0, 0, 0));
  EXPECT_EQ(r.At(3, 0), MakeRGB(0, 0, 0));
  EXPECT_EQ(r.params->ColorMapCount(), 2);
  // No table at all: the indexes read as a grey ramp.
  f.global.clear();
  r = gif::Read(gif::Build(f));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.At(2, 0), MakeRGB(5, 5, 5));
  EXPECT_EQ(r.params->BitsPerSample, 8);
}

TEST(GifReader, ControlExtensionIsReadAsSubBlocksAndGivesTheMask) {
  auto f = OneFrame(3, 1, {0, 1, 2}, {0x102030, 0x405060, 0x708090, 0}, 2);
  // A longer first block and a second block: fields from the first, and the
  // image after them still found.
  f.frames[0].control = {0xF9, 5, 0x09, 0x2C, 0x01, 1, 0x3B, 2, 0x2C, 0x21, 0};
  auto r = gif::Read(gif::Build(f));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params->GifAction, 2);
  EXPECT_TRUE(r.params->GifTransparent);
  EXPECT_EQ(r.params->GifDelayTime, 300);
  EXPECT_EQ(r.params->GifTranspColor, Rgb(0x405060));
  ASSERT_NE(r.mask, nullptr);
  EXPECT_EQ(r.mask->GetPixel(0, 0), 255);
  EXPECT_EQ(r.mask->GetPixel(1, 0), 0);
  EXPECT_EQ(r.At(2, 0), Rgb(0x708090));
  // A control extension for another frame does not apply to this one.
  f.before = {{0x21, 0xF9, 4, 0x05, 0, 0, 1, 0}};
  f.frames[0].control.clear();
  f.frames.push_back(f.frames[0]);
  r = gif::Read(gif::Build(f), 1);
  EXPECT_FALSE(r.params->GifTransparent);
  EXPECT_EQ(r.mask, nullptr);
}

TEST(GifReader, HostileFilesAbortWithoutHugeAllocations) {
  // A 65535 x 65535 frame behind a few bytes of data.
  auto f = OneFrame(2, 2, {0, 1, 1, 0}, {0, 0xFFFFFF, 0x123456, 0}, 2);
  f.frames[0].width = f.frames[0].height = 65535;
  f.frames[0].data = {2, 2, 0x44, 0x01, 0};
  EXPECT_TRUE(gif::Read(gif::Build(f)).aborted);
  // Not a GIF; a header alone.
  EXPECT_TRUE(gif::Read({'G', 'I', 'X', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}).aborted);
  auto only = gif::Build(OneFrame(1, 1, {0}, {0, 0}, 2));
  only.resize(13);
  EXPECT_TRUE(gif::Read(only).aborted);
}

// GIF holds 65535 pixels on a side: such a frame of colours, as the writer
// saves it with nothing after its data but the trailer, reads back whole.
TEST(GifReader, FramesOfUpTo65535PixelsOnASideRead) {
  const struct {
    int w, h;
  } sizes[] = {{65000, 1}, {65001, 1}, {65534, 1}, {65535, 1}, {1, 65535}, {65535, 3}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h));
    TIEBitmap image;
    image.Allocate(size.w, size.h, ieRGB24);
    for (int y = 0; y < size.h; ++y)
      for (int x = 0; x < size.w; ++x) image.SetRGB24(x, y, Rgb((x + y) % 3 == 0 ? 0xC81E1E : 0x1EC8C8));
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 2;
    bool aborted = true;
    const auto bytes = gif::Write(&image, p, &aborted);
    ASSERT_FALSE(aborted);
    gif::Result r = gif::Read(bytes);
    ASSERT_FALSE(r.aborted) << r.reason;
    ASSERT_EQ(r.bitmap->Width(), size.w);
    ASSERT_EQ(r.bitmap->Height(), size.h);
    EXPECT_EQ(r.At(size.w - 1, size.h - 1), image.GetPixelRGB(size.w - 1, size.h - 1));
    EXPECT_EQ(r.At(0, 0), Rgb(0xC81E1E));
  }
}

// A small frame, then a huge frame whose code stream is a few bytes, then
// junk: the frame may claim what its own sub-blocks could describe, not
// what the junk behind them could.
TEST(GifReader, AFrameClaimsOnlyWhatItsOwnCodeStreamCanHold) {
  auto f = OneFrame(10, 10, std::vector<uint8_t>(100, 1), {0, 0xFFFFFF, 0x123456, 0}, 2);
  Frame huge = gif::FrameAt(0, 0, 32768, 32768, 2);
  huge.data = {2, 3, 0x44, 0x01, 0x00, 0};
  f.frames.push_back(huge);
  f.trailer = false;
  std::vector<uint8_t> bytes = gif::Build(f);
  bytes.resize(bytes.size() + 400000, 0);
  gif::Result r = gif::Read(bytes, 1);
  EXPECT_TRUE(r.aborted);
  EXPECT_EQ(r.why, IECommonReason(TIECommonReason::ClaimTooLargeForData, 32768, 32768)) << r.reason;
  // The first frame still reads.
  EXPECT_FALSE(gif::Read(bytes, 0).aborted);
}

TEST(GifWriter, AlphaFixedBlocksVersionAndLongComments) {
  TIEBitmap image;
  image.Allocate(20, 10, ieRGB24);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) image.SetRGB24(x, y, MakeRGB(x * 12, y * 25, 7));
  image.GetAlphaChannel()->Fill(255);
  image.SetAlpha(3, 4, 0);
  image.SetAlpha(4, 4, 200);
  image.SetAlpha(6, 4, 127);
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 8;
  p.GifVersion = "GIF87a";
  const std::string long_line(300, 'x');
  p.GifComments = {"first", long_line, "", "last"};
  bool aborted = true;
  const auto bytes = gif::Write(&image, p, &aborted);
  ASSERT_FALSE(aborted);
  // Extensions follow, so the file says 89a.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_EQ(bytes[10], 0xF7);  // global table of 256 entries
  // The graphic control extension after the table: transparent index 255.
  const size_t gce = 13 + 768;
  ASSERT_GE(bytes.size(), gce + 8);
  EXPECT_EQ(bytes[gce], 0x21);
  EXPECT_EQ(bytes[gce + 1], 0xF9);
  EXPECT_EQ(bytes[gce + 3] & 1, 1);
  EXPECT_EQ(bytes[gce + 6], 255);
  EXPECT_TRUE(p.GifTransparent);
  EXPECT_EQ(bytes.back(), 0x3B);

  auto r = gif::Read(bytes);
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params->GifComments, (std::vector<std::string>{"first", long_line, "last"}));
  ASSERT_NE(r.mask, nullptr);
  EXPECT_EQ(r.mask->GetPixel(3, 4), 0);
  EXPECT_EQ(r.mask->GetPixel(4, 4), 255);  // soft alpha is cut at half
  EXPECT_EQ(r.mask->GetPixel(5, 4), 255);
  EXPECT_EQ(r.mask->GetPixel(6, 4), 0);
  EXPECT_EQ(r.At(10, 5), MakeRGB(120, 125, 7));  // 200 colours fit the 255 entries

  // Without comments no comment extension is written: the image data's
  // terminator is followed by the trailer.
  TIOParamsVals q(nullptr);
  q.BitsPerSample = 1;
  image.RemoveAlphaChannel();
  const auto mono = gif::Write(&image, q);
  const std::vector<uint8_t> tail(mono.end() - 2, mono.end());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0x00, 0x3B}));
  static const uint8_t kComment[] = {0x21, 0xFE};
  EXPECT_EQ(std::search(mono.begin(), mono.end(), std::begin(kComment), std::end(kComment)), mono.end());
}

// Files that other writers made: a comment extension with no text at all,
// before and after the image, reads as no comment and spoils nothing.
TEST(GifReader, EmptyCommentExtensionsAreAccepted) {
  gif::File f = OneFrame(2, 1, {0, 1}, {0x000000, 0xFFFFFF}, 2);
  f.before.push_back({0x21, 0xFE, 0x00});
  f.trailer = false;
  auto bytes = gif::Build(f);
  for (uint8_t b : {0x21, 0xFE, 0x00, 0x3B}) bytes.push_back(b);
  auto r = gif::Read(bytes);
  ASSERT_FALSE(r.aborted);
  EXPECT_TRUE(r.params->GifComments.empty());
  EXPECT_EQ(r.At(0, 0), MakeRGB(0, 0, 0));
  EXPECT_EQ(r.At(1, 0), MakeRGB(255, 255, 255));
}

// Many comment lines, in extensions of one line and of several, a line of
// more than one full sub-block among them, are all kept in their order,
// however the list of them makes room for them.
TEST(GifReader, ManyCommentLinesAreAllKeptInOrder) {
  gif::File f = OneFrame(2, 1, {0, 1}, {0x000000, 0xFFFFFF}, 2);
  std::vector<std::string> want;
  const std::string long_line(300, 'w');
  for (int e = 0; e < 3000; ++e) {
    std::vector<uint8_t> ext{0x21, 0xFE};
    for (int k = 0; k <= e % 3; ++k) {
      const std::string line = e == 1500 && k == 0 ? long_line : "c" + std::to_string(e) + "." + std::to_string(k);
      if (line.size() > 255) {
        ext.push_back(255);
        ext.insert(ext.end(), line.begin(), line.begin() + 255);
      }
      const std::string rest = line.size() > 255 ? line.substr(255) : line;
      ext.push_back(static_cast<uint8_t>(rest.size()));
      ext.insert(ext.end(), rest.begin(), rest.end());
      want.push_back(line);
    }
    ext.push_back(0);
    f.before.push_back(ext);
  }
  auto r = gif::Read(gif::Build(f));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.params->GifComments.size(), want.size());
  EXPECT_EQ(r.params->GifComments, want);
}

// A picture of two colours saved at one bit (as a two-colour file reads)
// keeps its two colours in the file's table; black and white stay so.
TEST(GifWriter, TwoColourPicturesKeepTheirColoursAtOneBit) {
  const TRGB pairs[][2] = {{MakeRGB(255, 0, 0), MakeRGB(255, 255, 255)},
                           {MakeRGB(0, 0, 0), MakeRGB(255, 255, 255)},
                           {MakeRGB(10, 200, 30), MakeRGB(0, 0, 90)}};
  for (const auto& pair : pairs) {
    TIEBitmap image;
    image.Allocate(9, 4, ieRGB24);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) image.SetRGB24(x, y, pair[(x + y) % 2]);
    TIOParamsVals q(nullptr);
    q.BitsPerSample = 1;
    auto r = gif::Read(gif::Write(&image, q));
    ASSERT_FALSE(r.aborted);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x) EXPECT_EQ(r.At(x, y), pair[(x + y) % 2]) << x << "," << y;
  }
}

// A black-and-white GIF with a transparent colour reads as a one-bit picture
// with alpha; saved again at its one bit, both of its colours and its
// transparency come back (one bit cannot hold two colours and a transparent
// entry: the table grows to two bits).
TEST(GifWriter, OneBitPicturesWithAlphaKeepTheirColoursAndTransparency) {
  gif::File f = OneFrame(4, 2, {0, 1, 0, 1, 1, 1, 0, 0}, {0x000000, 0xFFFFFF}, 2);
  f.frames[0].control = gif::Control(1, 0);  // black is transparent
  // A second pair of colours, the transparent one white, on a picture of
  // its own two colours.
  gif::File g = OneFrame(4, 2, {0, 1, 0, 1, 1, 1, 0, 0}, {0xFF0000, 0xFFFFFF}, 2);
  g.frames[0].control = gif::Control(1, 1);
  for (const gif::File& file : {f, g}) {
    const auto bytes = gif::Build(file);
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted());
    ASSERT_EQ(io.Params()->BitsPerSample, 1);
    ASSERT_TRUE(io.IEBitmap()->HasAlphaChannel());
    TIEBitmap before;
    before.Assign(io.IEBitmap());
    TMemoryStream saved;
    io.SaveToStream(&saved, ieftGIF);
    ASSERT_FALSE(io.Aborted());
    io.LoadFromBuffer(saved.Memory(), saved.Size(), ieftGIF);
    ASSERT_FALSE(io.Aborted());
    TIEBitmap* after = io.IEBitmap();
    ASSERT_TRUE(after->HasAlphaChannel());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(after->GetAlpha(x, y), before.GetAlpha(x, y)) << x << "," << y;
        if (before.GetAlpha(x, y) == 255) {
          EXPECT_EQ(after->GetPixelRGB(x, y), before.GetPixelRGB(x, y)) << x << "," << y;
        }
      }
  }
}

// A GIF whose transparent entry no pixel uses reads opaque; saved again,
// no pixel turns transparent, where the entry of the colour nearest to the
// transparent one used to hide its pixels. A transparent colour of the
// record that pixels have still hides them.
TEST(GifWriter, ATransparentColourNoPixelHasHidesNothing) {
  // Red transparent and unused; orange, the nearest colour to it, used.
  gif::File f = OneFrame(4, 2, {1, 2, 3, 1, 3, 3, 2, 1}, {0xFF0000, 0xF01010, 0x1EC8C8, 0x0A0A5A}, 2);
  f.frames[0].control = gif::Control(1, 0);
  const auto bytes = gif::Build(f);
  TImagoIO io(nullptr);
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  ASSERT_FALSE(io.Aborted());
  ASSERT_TRUE(io.Params()->GifTransparent);
  ASSERT_FALSE(io.IEBitmap()->HasAlphaChannel());
  TIEBitmap before;
  before.Assign(io.IEBitmap());
  TMemoryStream saved;
  io.SaveToStream(&saved, ieftGIF);
  ASSERT_FALSE(io.Aborted());
  const auto* b = static_cast<const uint8_t*>(saved.Memory());
  auto r = gif::Read(std::vector<uint8_t>(b, b + saved.Size()));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.mask, nullptr) << "a pixel turned transparent";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.At(x, y), before.GetPixelRGB(x, y)) << x << "," << y;

  TIEBitmap image;
  image.Allocate(3, 1, ieRGB24);
  image.SetRGB24(0, 0, Rgb(0x102030));
  image.SetRGB24(1, 0, Rgb(0x405060));
  image.SetRGB24(2, 0, Rgb(0x102030));
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 2;
  p.GifTransparent = 1;
  p.GifTranspColor = Rgb(0x405060);
  r = gif::Read(gif::Write(&image, p));
  ASSERT_NE(r.mask, nullptr);
  EXPECT_EQ(r.mask->GetPixel(0, 0), 255);
  EXPECT_EQ(r.mask->GetPixel(1, 0), 0);
}

// A picture whose alpha hides no pixel (none below half) gives no entry to
// transparency: four colours, one of them half transparent, keep their own
// entries at two bits, all shown.
TEST(GifWriter, AlphaThatHidesNothingTakesNoEntry) {
  TIEBitmap image;
  image.Allocate(4, 2, ieRGB24);
  const uint32_t colours[] = {0x2E7769, 0x71867F, 0xD5C764, 0xC299F2};
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) image.SetRGB24(x, y, Rgb(colours[x]));
  TIEBitmap* alpha = image.GetAlphaChannel();
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) alpha->GetScanline(y)[x] = x == 2 ? 128 : 255;
  alpha->UnmapRows();
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 2;
  auto r = gif::Read(gif::Write(&image, p));
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.mask, nullptr) << "a pixel turned transparent";
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(r.At(x, y), Rgb(colours[x])) << x << "," << y;
}

// A picture of at most 256 colours is saved with its own colours, in the
// order they first appear, each pixel mapped straight to its entry: the
// file is byte for byte the one this writer has always made (its
// fingerprint), and reads back to the same pixels.
TEST(GifWriter, FewColoursAreMappedToTheirOwnEntries) {
  TIEBitmap image;
  image.Allocate(300, 200, ieRGB24);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 300; ++x) {
      const int c = (x / 7 + y / 5 * 3) % 250;
      image.SetRGB24(x, y, MakeRGB(uint8_t(c * 37), uint8_t(c * 11), uint8_t(255 - c)));
    }
  TRGB palette[256];
  ASSERT_TRUE(TIEQuantizer(&image, 256, palette, -1).HasExactColors());
  TIOParamsVals p(nullptr);
  p.BitsPerSample = 8;
  bool aborted = true;
  const auto bytes = gif::Write(&image, p, &aborted);
  ASSERT_FALSE(aborted);
  uint64_t fingerprint = 14695981039346656037u;  // FNV-1a
  for (uint8_t b : bytes) fingerprint = (fingerprint ^ b) * 1099511628211u;
  EXPECT_EQ(bytes.size(), kFewColoursFileSize);
  EXPECT_EQ(fingerprint, kFewColoursFingerprint);
  auto r = gif::Read(bytes);
  ASSERT_FALSE(r.aborted);
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 300; x += 3) ASSERT_EQ(r.At(x, y), image.GetPixelRGB(x, y)) << x << "," << y;
}

// A photograph-like picture of many colours through the colour network:
// the file is byte for byte the one this writer made when it searched the
// network pixel by pixel on one thread (its fingerprint), whether its rows
// map on one thread or on several.
TEST(GifWriter, ManyColoursSaveAsTheyAlwaysHaveOnAnyThreads) {
  TIEBitmap image;
  image.Allocate(480, 320, ieRGB24);
  std::mt19937 noise(7);
  for (int y = 0; y < 320; ++y)
    for (int x = 0; x < 480; ++x) {
      const int n = static_cast<int>(noise() % 17) - 8;
      const bool sky = y < 120 + x / 8;
      const int r = sky ? 90 + y / 4 : 120 + x / 6, g = sky ? 140 + y / 3 : 90 - y / 8, b = sky ? 230 - x / 10 : 40;
      image.SetRGB24(x, y, MakeRGB(uint8_t(std::clamp(r + n, 0, 255)), uint8_t(std::clamp(g + n, 0, 255)),
                                   uint8_t(std::clamp(b - n, 0, 255))));
    }
  ASSERT_EQ(image.Location(), ieMemory);
  TRGB palette[256];
  ASSERT_EQ(TIEQuantizer(&image, 256, palette, -1).Method(), 0);
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  std::vector<uint8_t> files[2];
  for (int k = 0; k < 2; ++k) {
    pool.SetMaxThreads(k == 0 ? 1 : std::max(threads, 4));
    TIOParamsVals p(nullptr);
    p.BitsPerSample = 8;
    bool aborted = true;
    files[k] = gif::Write(&image, p, &aborted);
    ASSERT_FALSE(aborted);
  }
  pool.SetMaxThreads(threads);
  uint64_t fingerprint = 14695981039346656037u;  // FNV-1a
  for (uint8_t b : files[1]) fingerprint = (fingerprint ^ b) * 1099511628211u;
  EXPECT_EQ(files[1].size(), kManyColoursFileSize);
  EXPECT_EQ(fingerprint, kManyColoursFingerprint);
  EXPECT_TRUE(files[0] == files[1]);
}

namespace {
int gif_encodes = 0, gif_decodes = 0;
void CountingGifEncode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced, const uint8_t* Data,
                       int32_t BitsPerPixel) {
  ++gif_encodes;
  GIFLZWEncode(Stream, Height, Width, Interlaced, Data, BitsPerPixel);
}
void CountingGifDecode(TStream* Stream, int32_t Height, int32_t Width, bool Interlaced, uint8_t* Data) {
  ++gif_decodes;
  GIFLZWDecode(Stream, Height, Width, Interlaced, Data);
}
}  // namespace

// A record's LZW routines code the frame in place of the built-in codec;
// without a record's or an installed routine, reading and writing abort.
TEST(GifWriter, LzwRoutinesOfTheRecordAreUsed) {
  TIEBitmap image;
  image.Allocate(6, 4, ieRGB24);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) image.SetRGB24(x, y, MakeRGB(uint8_t(x * 40), uint8_t(y * 60), 7));
  TIOParamsVals p(nullptr);
  EXPECT_EQ(p.GifLZWCompress, DefaultGIFLZWCompress);
  EXPECT_EQ(p.GifLZWDecompress, DefaultGIFLZWDecompress);
  p.BitsPerSample = 8;
  p.GifLZWCompress = CountingGifEncode;
  gif_encodes = 0;
  bool aborted = true;
  const auto bytes = gif::Write(&image, p, &aborted);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(gif_encodes, 1);

  auto read = [&bytes](TIOParamsVals& params, TIEBitmap& into) {
    TIEMemStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
    bool failed = false;
    TIOProgressRec pr;
    pr.Aborting = &failed;
    std::unique_ptr<TIEMask> mask;
    int32_t frames = 0;
    ReadGIFStream(&s, &into, frames, false, mask, false, pr, params);
    return !failed;
  };
  TIOParamsVals r(nullptr);
  r.GifLZWDecompress = CountingGifDecode;
  TIEBitmap got;
  gif_decodes = 0;
  ASSERT_TRUE(read(r, got));
  EXPECT_EQ(gif_decodes, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x) ASSERT_EQ(got.GetPixelRGB(x, y), image.GetPixelRGB(x, y)) << x << "," << y;

  DefaultGIFLZWDecompress = nullptr;
  DefaultGIFLZWCompress = nullptr;
  TIOParamsVals none(nullptr);
  none.BitsPerSample = 8;
  gif::Write(&image, none, &aborted);
  EXPECT_TRUE(aborted);
  TIEBitmap nothing;
  EXPECT_FALSE(read(none, nothing));
  DefaultGIFLZWDecompress = GIFLZWDecode;
  DefaultGIFLZWCompress = GIFLZWEncode;
}

TEST(GifFrames, CountingAndRemovingFrames) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("nbv-gif-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string name = (dir / "one.gif").string();
  auto save = [&](const std::vector<uint8_t>& b) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                 static_cast<std::streamsize>(b.size()));
  };
  auto load = [&] {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  };
  auto f = OneFrame(2, 2, {0, 1, 1, 0}, {0, 0xFFFFFF}, 2);
  f.version = "GIF87a";
  const auto one = gif::Build(f);
  save(one);
  EXPECT_EQ(DeleteGIFImage(name, -1, false), 1);
  EXPECT_EQ(load(), one);
  EXPECT_EQ(DeleteGIFImage(name, 0, true), 0);
  std::vector<uint8_t> expected(one.begin(), one.begin() + 13 + 6);
  std::memcpy(expected.data() + 3, "89a", 3);
  expected.push_back(0x3B);
  EXPECT_EQ(load(), expected);

  // Two frames: removing the first keeps the second with its own control.
  f.frames.push_back(f.frames[0]);
  f.frames[0].control = gif::Control(1, 0);
  f.frames[1].control = gif::Control(2, 1);
  f.frames[1].indexes = {1, 1, 1, 0};
  save(gif::Build(f));
  EXPECT_EQ(DeleteGIFImage(name, 0, true), 1);
  auto r = gif::Read(load());
  ASSERT_FALSE(r.aborted);
  EXPECT_EQ(r.frames, 1);
  EXPECT_EQ(r.params->GifAction, 2);
  EXPECT_EQ(r.At(1, 0), MakeRGB(255, 255, 255));

  // A file cut inside a frame's data is counted but never replaced by the
  // partial copy.
  auto cut = gif::Build(f);
  cut.resize(cut.size() - 4);
  save(cut);
  DeleteGIFImage(name, 0, true);
  EXPECT_EQ(load(), cut);
  fs::remove_all(dir);
}

TEST(GifLoad, AnimationFramesAreComposedWithTheirDisposal) {
  // A 4 x 2 screen: frame 0 fills it red; frame 1 (disposal 2) paints green
  // at (1, 0); frame 2 paints blue at (3, 1). Loading frame 2 shows frame 1's
  // square restored to the background, or with disposal 3 to frame 0's red.
  gif::File f;
  f.width = 4;
  f.height = 2;
  f.global = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  f.background = 3;
  Frame full;
  full.width = 4;
  full.height = 2;
  full.indexes.assign(8, 0);
  full.bits = 2;
  full.control = gif::Control(1, -1);
  Frame green = full;
  green.left = 1;
  green.width = green.height = 1;
  green.indexes = {1};
  green.control = gif::Control(2, -1);
  Frame blue = green;
  blue.left = 3;
  blue.top = 1;
  blue.indexes = {2};
  blue.control = gif::Control(1, -1);
  f.frames = {full, green, blue};
  const auto bytes = gif::Build(f);

  TImagoIO io(nullptr);
  for (const int wanted : {1, 2}) {
    io.Params()->GifImageIndex = wanted;
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted());
    TIEBitmap* b = io.IEBitmap();
    ASSERT_EQ(b->Width(), 4);
    ASSERT_EQ(b->Height(), 2);
    EXPECT_EQ(b->GetPixelRGB(1, 0), wanted == 1 ? MakeRGB(0, 255, 0) : MakeRGB(128, 128, 128));
    EXPECT_EQ(b->GetPixelRGB(3, 1), wanted == 1 ? MakeRGB(255, 0, 0) : MakeRGB(0, 0, 255));
    EXPECT_EQ(b->GetPixelRGB(0, 0), MakeRGB(255, 0, 0));
    EXPECT_EQ(io.Params()->GifAction, 2);
    EXPECT_EQ(io.Params()->GifXPos, 0);
    EXPECT_EQ(io.Params()->GifImageIndex, wanted);
  }
  EXPECT_EQ(io.Params()->GifImageCount, 3);
  EXPECT_EQ(io.IEBitmap()->GetAlpha(1, 0), 0);  // the restored square is transparent

  // Disposal 3 puts back what the frame covered: the red of frame 0.
  f.frames[1].control = gif::Control(3, -1);
  const auto restored = gif::Build(f);
  io.Params()->GifImageIndex = 2;
  io.LoadFromBuffer(restored.data(), static_cast<int64_t>(restored.size()), ieftGIF);
  ASSERT_FALSE(io.Aborted());
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(1, 0), MakeRGB(255, 0, 0));
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 1), MakeRGB(0, 0, 255));
  EXPECT_FALSE(io.IEBitmap()->HasAlphaChannel());
  // Frames of disposal 3 that reach past the screen or lie beyond it.
  for (const int left : {3, 9000}) {
    f.frames[1].left = left;
    f.frames[1].width = 3;
    f.frames[1].indexes.assign(3, 1);
    const auto outside = gif::Build(f);
    io.LoadFromBuffer(outside.data(), static_cast<int64_t>(outside.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted()) << left;
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 0), MakeRGB(255, 0, 0)) << left;
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 1), MakeRGB(0, 0, 255)) << left;
  }
}

// Composing frame k reads the file k + 1 times; its comments come back once,
// so that saving the picture again does not multiply them.
TEST(GifLoad, ComposedFramesKeepTheFilesCommentsOnce) {
  gif::File f = OneFrame(2, 1, {0, 1}, {0x000000, 0xFFFFFF}, 2);
  f.before.push_back({0x21, 0xFE, 5, 'f', 'i', 'r', 's', 't', 0});
  f.frames[0].control = gif::Control(1, -1);
  f.frames.push_back(f.frames[0]);
  f.frames.push_back(f.frames[0]);
  auto bytes = gif::Build(f);
  bytes.pop_back();  // a second comment after the last frame
  const std::vector<uint8_t> last{0x21, 0xFE, 4, 'l', 'a', 's', 't', 0, 0x3B};
  bytes.insert(bytes.end(), last.begin(), last.end());

  TImagoIO io(nullptr);
  for (const int wanted : {0, 2}) {
    io.Params()->GifImageIndex = wanted;
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    ASSERT_FALSE(io.Aborted()) << wanted;
    EXPECT_EQ(io.Params()->GifComments, (std::vector<std::string>{"first", "last"})) << wanted;
  }
  TMemoryStream saved;
  io.SaveToStream(&saved, ieftGIF);
  io.Params()->GifImageIndex = 0;
  io.LoadFromBuffer(saved.Memory(), saved.Size(), ieftGIF);
  ASSERT_FALSE(io.Aborted());
  EXPECT_EQ(io.Params()->GifComments, (std::vector<std::string>{"first", "last"}));
}

// A small first frame on a tall, narrow screen passes the canvas bound;
// a wide second frame must not then grow the canvas to what the screen's
// height times its width would be (here 4000 x 60000 from a file of a
// few hundred bytes).
TEST(GifLoad, TheCanvasGrowsOnlyAsFarAsTheFileCouldCover) {
  gif::File f;
  f.width = 1;
  f.height = 60000;
  f.global = {0xFF0000, 0x00FF00};
  Frame first;
  first.indexes = {0};
  first.bits = 2;
  first.control = gif::Control(1, -1);
  Frame wide = first;
  wide.width = 4000;
  wide.indexes.assign(4000, 1);
  f.frames = {first, wide};
  const auto bytes = gif::Build(f);
  ASSERT_LT(bytes.size(), 1000u);

  TImagoIO io(nullptr);
  io.Params()->GifImageIndex = 1;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  TIEBitmap* b = io.IEBitmap();
  EXPECT_LE(int64_t{b->Width()} * b->Height(), int64_t{1} << 20);
}

// A frame whose code stream stops before its last pixel is damaged: the
// read is refused with a reason, and the rows the data filled whole stay,
// counted from the top. Interlaced, row 1 comes in the last pass: only row
// 0 is whole before it.
TEST(GifReader, AFrameWhoseDataStopEarlyKeepsItsWholeRowsAndIsRefused) {
  constexpr int kW = 6, kH = 12;
  std::vector<uint8_t> idx(kW * kH);
  for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(1 + (i / kW) % 3);
  // Literals only, so that each code is one pixel: the end code after N
  // of them, or a code past the table.
  auto stream = [&](bool interlaced, size_t pixels, bool bad_code) {
    std::vector<size_t> order;
    for (int p = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; p < (interlaced ? 4 : 1); ++p)
      for (int r = interlaced ? start[p] : 0; r < kH; r += interlaced ? step[p] : 1) order.push_back(r);
    CodeStream c(2);
    c.Raw(4);
    for (size_t n = 0; n < pixels; ++n) {
      c.Literal(idx[order[n / kW] * kW + n % kW]);
      if (c.next >= 4095) c.Clear();
    }
    c.Raw(bad_code ? c.next + 1 : 5);
    return c.Data();
  };
  const TIEReason kCut = IECommonReason(TIECommonReason::DataEndsBeforeLastRow);
  struct Case {
    const char* name;
    bool interlaced;
    size_t pixels;
    bool bad_code;
    int32_t rows;
    TIEReason reason;
  } cases[] = {
      {"end code after 4.5 rows", false, kW * 9 / 2, false, 4, kCut},
      {"code past the table after 7 rows", false, kW * 7, true, 7, GIFReason(TGifReason::UndefinedCode)},
      {"interlaced, all but the last pass", true, kW * 6, false, 1, kCut},
      {"interlaced, the first pass", true, kW * 2, false, 1, kCut},
      {"one pixel short", false, kW * kH - 1, false, kH - 1, kCut},
  };
  for (const Case& c : cases) {
    gif::File f = OneFrame(kW, kH, {}, Ramp(4), 2);
    f.frames[0].interlaced = c.interlaced;
    f.frames[0].data = stream(c.interlaced, c.pixels, c.bad_code);
    const std::vector<uint8_t> bytes = gif::Build(f);
    gif::Result r = gif::Read(bytes);
    EXPECT_TRUE(r.aborted) << c.name;
    EXPECT_EQ(r.reason, IEReasonText(c.reason)) << c.name;
    EXPECT_EQ(r.params->ValidRows, c.rows) << c.name;
    ASSERT_EQ(r.bitmap->Height(), kH) << c.name;
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < kW; ++x) ASSERT_EQ(r.At(x, y), Rgb(Ramp(4)[idx[y * kW + x]])) << c.name << " " << x << "," << y;

    // The component keeps them too, and says how many are sound.
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_TRUE(io.Aborted()) << c.name;
    EXPECT_EQ(io.LoadOutcome().Reason, c.reason) << c.name << ": " << io.AbortReason();
    EXPECT_EQ(io.ValidRows(), c.rows) << c.name;
    EXPECT_EQ(io.IEBitmap()->Height(), kH) << c.name;
  }
  // The whole stream: no refusal, every row.
  gif::File whole = OneFrame(kW, kH, {}, Ramp(4), 2);
  whole.frames[0].data = stream(false, kW * kH, false);
  TImagoIO io(nullptr);
  const std::vector<uint8_t> bytes = gif::Build(whole);
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_FALSE(io.Aborted());
  EXPECT_EQ(io.ValidRows(), kH);
}

// An index the colour table lacks stands for no colour of the file's: the
// codes went wrong there at the latest (giftopnm refuses the pixel). The
// rows before it, in the order the decoder writes them, stand; every row
// decoded is shown. The transparent index takes no colour and may lie past
// the table.
TEST(GifReader, AnIndexPastTheColourTableIsAFaultInItsRow) {
  constexpr int kW = 4, kH = 8;
  struct Case {
    const char* name;
    bool interlaced;
    int stray_row;     // -1: none
    int transparent;   // -1: none
    int32_t rows;      // the rows that stand
  } cases[] = {
      {"no index past the table", false, -1, -1, kH},
      {"an index past the table in row 5", false, 5, -1, 5},
      {"the transparent index past the table", false, 5, 3, kH},
      {"interlaced, past the table in row 4 (the second pass)", true, 4, -1, 1},
      {"interlaced, past the table in row 3 (the last pass)", true, 3, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> idx(kW * kH);
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<uint8_t>(i / kW % 2);
    if (c.stray_row >= 0) idx[static_cast<size_t>(c.stray_row * kW + 2)] = 3;
    gif::File f = OneFrame(kW, kH, idx, {0x102030, 0xF0E0D0}, 2);
    f.frames[0].interlaced = c.interlaced;
    if (c.transparent >= 0) f.frames[0].control = gif::Control(0, c.transparent);
    const std::vector<uint8_t> bytes = gif::Build(f);
    gif::Result r = gif::Read(bytes);
    EXPECT_EQ(r.aborted, c.rows < kH);
    if (c.rows < kH) {
      EXPECT_EQ(r.why, GIFReason(TGifReason::IndexPastTable, 2));
      EXPECT_EQ(r.params->ValidRows, c.rows);
      EXPECT_EQ(r.params->DecodedRows, kH);
    }
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_EQ(io.Aborted(), c.rows < kH);
    EXPECT_EQ(io.Aborted() ? io.ValidRows() : io.IEBitmap()->Height(), c.rows);
    EXPECT_EQ(io.LoadOutcome().DecodedRows, kH);
  }
}

// A sub-block the file's end cuts short, whose codes then fail: its length
// claimed bytes the file lacks, the blocks out of step with their lengths
// (a block removed, a length damaged), and none of its codes is the file's
// (giftopnm reads none of it). A file only cut there keeps every whole row
// its codes give.
TEST(GifReader, CodesThatFailInASubBlockCutShortAreNotTheFiles) {
  constexpr int kW = 6, kH = 12;
  // Literals of 6 x 12 pixels, the last sub-block claiming 200 bytes.
  auto file = [&](size_t literals, bool bad_code, size_t first_block) {
    CodeStream c(2);
    c.Raw(4);
    for (size_t n = 0; n < literals; ++n) c.Literal(static_cast<int>(1 + n / kW % 3));
    if (bad_code) c.Raw(c.next + 1);
    std::vector<uint8_t> codes = c.bytes;
    if (c.nbits) codes.push_back(static_cast<uint8_t>(c.acc));
    std::vector<uint8_t> data = {2, static_cast<uint8_t>(first_block)};
    data.insert(data.end(), codes.begin(), codes.begin() + static_cast<long>(first_block));
    data.push_back(200);
    data.insert(data.end(), codes.begin() + static_cast<long>(first_block), codes.end());
    gif::File f = OneFrame(kW, kH, {}, Ramp(4), 2);
    f.frames[0].data = data;
    f.trailer = false;
    return gif::Build(f);
  };
  // The literals whose codes end within the first block's bytes.
  auto literals_in = [&](size_t bytes) {
    CodeStream c(2);
    c.Raw(4);
    size_t n = 0;
    for (; n < kW * kH; ++n) {
      c.Literal(1);
      if (c.bytes.size() * 8 + static_cast<size_t>(c.nbits) > bytes * 8) break;
    }
    return n;
  };
  struct Case {
    const char* name;
    size_t literals;
    bool bad_code;
    size_t first_block;
    int32_t rows;
    int32_t shown;
  } cases[] = {
      {"a bad code in the cut sub-block", kW * 9, true, 8, static_cast<int32_t>(literals_in(8) / kW), 9},
      {"a bad code in the cut sub-block, the first one longer", kW * 9, true, 14,
       static_cast<int32_t>(literals_in(14) / kW), 9},
      {"cut only", kW * 9 + 2, false, 8, 9, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> bytes = file(c.literals, c.bad_code, c.first_block);
    gif::Result r = gif::Read(bytes);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.params->ValidRows, c.rows);
    EXPECT_EQ(r.params->DecodedRows, c.shown);
    if (c.bad_code) {
      EXPECT_LT(c.rows, 9);
    }
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_EQ(io.ValidRows(), c.rows);
    EXPECT_EQ(io.LoadOutcome().DecodedRows, c.shown);
  }
}

// A bad code after the frame's last pixel costs no pixel: every row is
// there, the reader goes on, and the blocks after its data are read (a
// second frame is still counted). The codes past the last pixel flag the
// load, every row shown.
TEST(GifReader, ABadCodeAfterTheLastPixelKeepsEveryRowAndFlagsTheLoad) {
  constexpr int kW = 5, kH = 4;
  CodeStream c(2);
  c.Raw(4);
  for (int n = 0; n < kW * kH; ++n) c.Literal(n % 3 + 1);
  c.Raw(c.next + 1);  // stands for nothing
  gif::File f = OneFrame(kW, kH, {}, Ramp(4), 2);
  f.frames[0].data = c.Data();
  gif::Frame second = f.frames[0];
  second.data.clear();
  second.indexes.assign(kW * kH, 2);
  f.frames.push_back(second);
  const std::vector<uint8_t> bytes = gif::Build(f);

  gif::Result r = gif::Read(bytes);
  EXPECT_FALSE(r.aborted) << r.reason;
  EXPECT_EQ(r.params->GifImageCount, 2);
  ASSERT_EQ(r.bitmap->Height(), kH);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(r.At(x, y), Rgb(Ramp(4)[(y * kW + x) % 3 + 1])) << x << "," << y;

  TImagoIO io(nullptr);
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_EQ(io.LoadOutcome().Verdict, TIELoadVerdict::Damaged);
  EXPECT_EQ(io.LoadOutcome().Reason, GIFReason(TGifReason::DataPastLastPixel)) << io.AbortReason();
  EXPECT_EQ(io.ValidRows(), kH);
  ASSERT_EQ(io.IEBitmap()->Height(), kH);
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(kW - 1, kH - 1), Rgb(Ramp(4)[(kW * kH - 1) % 3 + 1]));
}

// A file that ends inside a frame's image data after its last pixel (a sub-block
// cut short, or no terminator after the last one) is cut: every row is shown,
// the load flagged. A file whose last frame's data end whole and which lacks
// only its trailer is sound, as many writers leave it.
TEST(GifReader, AFileCutAfterTheLastPixelKeepsEveryRowAndIsFlagged) {
  constexpr int kW = 5, kH = 4;
  struct Case {
    const char* name;
    bool end_code, past_end;
    int cut;  // 0: whole, 1: the last sub-block short by 5, 2: no terminator
    std::optional<TGifReason> reason;
  } cases[] = {
      {"the end code, the terminator, no trailer", true, false, 0, std::nullopt},
      {"the last pixel, the terminator, no trailer", false, false, 0, std::nullopt},
      {"the end code in a sub-block cut short", true, false, 1, TGifReason::DataEndsAfterLastPixel},
      {"the last pixel in a sub-block cut short", false, false, 1, TGifReason::DataEndsAfterLastPixel},
      {"the end code, no terminator", true, false, 2, TGifReason::DataEndsAfterLastPixel},
      {"the last pixel, no terminator", false, false, 2, TGifReason::DataEndsAfterLastPixel},
      {"a code past the last pixel, no terminator", false, true, 2, TGifReason::DataPastLastPixel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CodeStream codes(2);
    for (int n = 0; n < kW * kH; ++n) codes.Literal(n % 3 + 1);
    if (c.past_end) codes.Literal(1);
    if (c.end_code) codes.Raw(5);
    gif::File f = OneFrame(kW, kH, {}, Ramp(4), 2);
    f.trailer = false;
    f.frames[0].data = codes.Data();
    std::vector<uint8_t>& d = f.frames[0].data;
    ASSERT_LT(d.size(), 255u);  // one sub-block
    if (c.cut == 1) d[1] = static_cast<uint8_t>(d[1] + 5);
    if (c.cut > 0) d.pop_back();
    const std::vector<uint8_t> bytes = gif::Build(f);
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_EQ(io.LoadOutcome().Verdict, c.reason ? TIELoadVerdict::Damaged : TIELoadVerdict::Sound);
    if (c.reason) {
      EXPECT_EQ(io.LoadOutcome().Reason, GIFReason(*c.reason)) << io.AbortReason();
    }
    EXPECT_EQ(io.ValidRows(), kH);
    ASSERT_EQ(io.IEBitmap()->Height(), kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        ASSERT_EQ(io.IEBitmap()->GetPixelRGB(x, y), Rgb(Ramp(4)[(y * kW + x) % 3 + 1])) << x << "," << y;
  }
}

// In an animation the codes past a frame's last pixel cost none of its
// pixels, nor those of the frames before it on the canvas, nor those of
// the frames after it: that frame alone is flagged, every row of the canvas
// shown as sound, as giftopnm warns of that frame alone.
TEST(GifReader, CodesPastAFramesLastPixelFlagThatFrameAloneWithEveryRowOfTheCanvas) {
  constexpr int kW = 5, kH = 8, kTop = 2, kFrameH = 3;
  gif::File f = OneFrame(kW, kH, std::vector<uint8_t>(kW * kH, 1), Ramp(4), 2);
  gif::Frame second = gif::FrameAt(0, kTop, kW, kFrameH);
  CodeStream c(2);
  for (int n = 0; n < kW * kFrameH; ++n) c.Literal(2);
  c.Literal(3);  // one pixel past the frame
  c.Raw(5);
  second.data = c.Data();
  f.frames.push_back(second);
  gif::Frame third = gif::FrameAt(0, 0, kW, 1, 2);  // over the first rows only
  third.indexes.assign(kW, 3);
  f.frames.push_back(third);
  const std::vector<uint8_t> bytes = gif::Build(f);
  for (const int index : {0, 1, 2}) {
    SCOPED_TRACE(index);
    TImagoIO io(nullptr);
    io.Params()->GifImageIndex = index;
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_EQ(io.ValidRows(), kH);
    ASSERT_EQ(io.IEBitmap()->Height(), kH);
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(0, 0), Rgb(Ramp(4)[index == 2 ? 3 : 1]));
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(0, kTop + kFrameH - 1), Rgb(Ramp(4)[index == 0 ? 1 : 2]));
    EXPECT_EQ(io.IEBitmap()->GetPixelRGB(0, kH - 1), Rgb(Ramp(4)[1]));
    if (index != 1) {
      EXPECT_FALSE(io.Aborted()) << io.AbortReason();
      continue;
    }
    EXPECT_EQ(io.LoadOutcome().Verdict, TIELoadVerdict::Damaged);
    EXPECT_EQ(io.LoadOutcome().Reason, GIFReason(TGifReason::DataPastLastPixel)) << io.AbortReason();
  }
}

// A file of no image at all, its header and then its end (or not even
// that), ends its load without a picture: the load is refused, and says so.
TEST(GifLoad, AFileOfNoImageIsRefused) {
  for (const bool trailer : {true, false}) {
    gif::File f;
    f.width = 10;
    f.height = 10;
    f.global = Ramp(4);
    f.trailer = trailer;
    const std::vector<uint8_t> bytes = gif::Build(f);
    TImagoIO io(nullptr);
    io.IEBitmap()->Allocate(3, 3, ieRGB24);  // the picture loaded before
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_TRUE(io.Aborted()) << trailer;
    EXPECT_FALSE(io.AbortReason().empty()) << trailer;
    if (trailer) {
      EXPECT_EQ(io.LoadOutcome().Reason, IECommonReason(TIECommonReason::NoPicture)) << io.AbortReason();
    }
    EXPECT_EQ(io.ValidRows(), 0) << trailer;
  }
}

// In an animation, a damaged frame shown over the frames before it keeps
// the canvas above its sound rows; asked for a later frame, the load keeps
// nothing: what the frames after the damage would show is not known,
// unless a frame after it covers the canvas whole with pixels of its own.
TEST(GifLoad, ADamagedFrameOfAnAnimation) {
  gif::File f = gif::OneFrame(4, 8, std::vector<uint8_t>(32, 0), {0xFF0000, 0x00FF00, 0x0000FF, 0x808080}, 2);
  Frame full = f.frames[0];
  full.control = gif::Control(1, -1);
  Frame lower = full;
  lower.top = 2;
  lower.height = 4;
  CodeStream c(2);
  c.Raw(4);
  for (int n = 0; n < 4 * 2 + 1; ++n) c.Literal(1);  // two rows and a pixel
  c.Raw(5);
  lower.data = c.Data();
  Frame last = full;
  last.indexes.assign(32, 2);
  f.frames = {full, lower, last};
  const auto bytes = gif::Build(f);

  TImagoIO io(nullptr);
  io.Params()->GifImageIndex = 1;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(io.LoadOutcome().Reason, IECommonReason(TIECommonReason::DataEndsBeforeLastRow)) << io.AbortReason();
  EXPECT_EQ(io.ValidRows(), 4);  // frame 0's two rows, then two of frame 1
  ASSERT_EQ(io.IEBitmap()->Height(), 8);
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(0, 1), MakeRGB(255, 0, 0));
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 3), MakeRGB(0, 255, 0));

  // The last frame covers the canvas, no pixel of it transparent: the
  // damaged frame shows nowhere. With a transparent index, it may.
  io.Params()->GifImageIndex = 2;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_FALSE(io.Aborted()) << io.AbortReason();
  EXPECT_EQ(io.LoadOutcome().Verdict, TIELoadVerdict::Sound);
  ASSERT_EQ(io.IEBitmap()->Height(), 8);
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 3), MakeRGB(0, 0, 255));
  f.frames[2].control = gif::Control(1, 3);
  const auto see_through = gif::Build(f);
  io.LoadFromBuffer(see_through.data(), static_cast<int64_t>(see_through.size()), ieftGIF);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(io.LoadOutcome().Reason, IECommonReason(TIECommonReason::DataEndsBeforeLastRow)) << io.AbortReason();
  EXPECT_EQ(io.ValidRows(), 0);
  // Frame 0 alone is sound.
  io.Params()->GifImageIndex = 0;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_FALSE(io.Aborted());
  EXPECT_EQ(io.ValidRows(), 8);
}

// A damaged frame that covers the canvas, asked for after frames it hides:
// they are passed over, so the rows below its sound ones are those its
// codes gave, not a composition of frames that were never decoded.
TEST(GifLoad, ADamagedFrameCoveringTheFramesBeforeItShowsItsOwnRows) {
  gif::File f = gif::OneFrame(4, 8, std::vector<uint8_t>(32, 0), {0xFF0000, 0x00FF00, 0x0000FF, 0x808080}, 2);
  Frame full = f.frames[0];
  Frame cut = full;
  CodeStream c(2);
  c.Raw(4);
  for (int n = 0; n < 4 * 2 + 1; ++n) c.Literal(1);  // two rows and a pixel
  c.Raw(5);
  cut.data = c.Data();
  f.frames = {full, full, cut};
  const auto bytes = gif::Build(f);
  TImagoIO io(nullptr);
  io.Params()->GifImageIndex = 2;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(io.LoadOutcome().Reason, IECommonReason(TIECommonReason::DataEndsBeforeLastRow)) << io.AbortReason();
  EXPECT_EQ(io.ValidRows(), 2);
  EXPECT_EQ(io.DecodedRows(), 3);
  ASSERT_EQ(io.IEBitmap()->Height(), 8);
  EXPECT_EQ(io.IEBitmap()->GetPixelRGB(3, 1), MakeRGB(0, 255, 0));
}

// A frame that covers the canvas whose codes give no pixel, asked for after
// frames it hides: nothing is drawn, and nothing of the picture loaded
// before, of another size, is shown as its rows.
TEST(GifLoad, ACoveringFrameWithoutAPixelShowsNothing) {
  gif::File f;
  f.width = 4;
  f.height = 8;
  f.global = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
  Frame full;
  full.width = 4;
  full.height = 8;
  full.indexes.assign(32, 0);
  full.bits = 2;
  Frame empty = full;
  empty.data = {2, 4, 0xFF, 0xFF, 0xFF, 0xFF, 0};  // a code that stands for nothing first
  f.frames = {full, full, empty};
  const auto bytes = gif::Build(f);
  gif::File other;
  other.width = 9;
  other.height = 5;
  other.global = {0xFFFFFF, 0};
  Frame white;
  white.width = 9;
  white.height = 5;
  white.indexes.assign(45, 0);
  white.bits = 2;
  other.frames = {white};
  const auto before = gif::Build(other);
  TImagoIO io(nullptr);
  io.LoadFromBuffer(before.data(), static_cast<int64_t>(before.size()), ieftGIF);
  ASSERT_FALSE(io.Aborted()) << io.AbortReason();
  io.Params()->GifImageIndex = 2;
  io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
  EXPECT_TRUE(io.Aborted());
  EXPECT_EQ(io.LoadOutcome().Reason, GIFReason(TGifReason::NoPixels)) << io.AbortReason();
  EXPECT_EQ(io.ValidRows(), 0);
  EXPECT_EQ(io.DecodedRows(), 0);
}

// Codes end without the end code after the last pixel. Where the bits that
// fill the last byte are as many as a code's width, they form a code past
// the last pixel, which readers take for one (giftopnm: extraneous data):
// the load is flagged, every row kept. Fewer of them are no code at all.
TEST(GifReader, AWholeCodeInTheLastBytesFillIsACodePastTheLastPixel) {
  int flagged = 0, sound = 0;
  for (int n = 4; n <= 40; ++n) {
    SCOPED_TRACE(n);
    CodeStream c(2);
    for (int k = 0; k < n; ++k) c.Literal(k % 3 + 1);
    const bool whole_code = c.nbits > 0 && 8 - c.nbits >= c.width;
    gif::File f = OneFrame(n, 1, {}, Ramp(4), 2);
    f.frames[0].data = c.Data();
    const std::vector<uint8_t> bytes = gif::Build(f);
    TImagoIO io(nullptr);
    io.LoadFromBuffer(bytes.data(), static_cast<int64_t>(bytes.size()), ieftGIF);
    EXPECT_EQ(io.LoadOutcome().Verdict, whole_code ? TIELoadVerdict::Damaged : TIELoadVerdict::Sound);
    if (whole_code) {
      EXPECT_EQ(io.LoadOutcome().Reason, GIFReason(TGifReason::DataPastLastPixel)) << io.AbortReason();
    }
    EXPECT_EQ(io.ValidRows(), 1);
    (whole_code ? flagged : sound)++;
  }
  EXPECT_GT(flagged, 3);
  EXPECT_GT(sound, 3);
}

// An animation cut inside its second frame's colour table: the frame is
// there (it is counted), but none of its pixels. Asked for, it is flagged,
// showing the canvas of the frames before, of which the rows above the cut
// frame are its picture's; the first frame reads as it is.
TEST(GifReader, AFrameCutInItsColourTableIsCountedAndFlaggedWhenAskedFor) {
  constexpr int kW = 6, kH = 8, kTop = 3;
  gif::File f = OneFrame(kW, kH, std::vector<uint8_t>(kW * kH, 1), Ramp(4), 2);
  gif::Frame second = gif::FrameAt(0, kTop, kW, 2, 4);
  second.local = Ramp(16);
  second.indexes.assign(kW * 2, 9);
  f.frames.push_back(second);
  const std::vector<uint8_t> whole = gif::Build(f);
  // The second frame's table begins 10 bytes after its separator, the last
  // 0x2C of the file before its table; cut halfway through the table.
  size_t at = whole.size();
  for (size_t i = 13 + 12; i < whole.size(); ++i)
    if (whole[i] == 0x2C && i + 10 < whole.size() && whole[i + 9] == 0x83) at = i;
  ASSERT_LT(at, whole.size());
  const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(at + 10 + 24));

  TImagoIO first(nullptr);
  first.LoadFromBuffer(cut.data(), static_cast<int64_t>(cut.size()), ieftGIF);
  EXPECT_FALSE(first.Aborted()) << first.AbortReason();
  EXPECT_EQ(first.Params()->GifImageCount, 2);

  TImagoIO io(nullptr);
  io.Params()->GifImageIndex = 1;
  io.LoadFromBuffer(cut.data(), static_cast<int64_t>(cut.size()), ieftGIF);
  EXPECT_EQ(io.LoadOutcome().Verdict, TIELoadVerdict::Damaged) << io.AbortReason();
  EXPECT_EQ(io.LoadOutcome().Reason, IECommonReason(TIECommonReason::DataEndsEarly));
  EXPECT_EQ(io.ValidRows(), kTop);
  EXPECT_EQ(io.DecodedRows(), kH);
  ASSERT_EQ(io.IEBitmap()->Height(), kH);
  for (int y = 0; y < kTop; ++y)
    for (int x = 0; x < kW; ++x) ASSERT_EQ(io.IEBitmap()->GetPixelRGB(x, y), Rgb(Ramp(4)[1])) << x << "," << y;
}
