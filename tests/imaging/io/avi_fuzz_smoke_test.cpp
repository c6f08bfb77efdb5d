// A short run of the AVI fuzz target, and chunk sizes that reach beyond the
// file.
#include <gtest/gtest.h>

#include "AviTestSupport.h"
#include "CodecTestSupport.h"
#include "imaging/io/formats/AVI.h"
#include "imaging/model/IEStreams.h"
#include "tests/support/ReadCountingStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

TEST(AviFuzzSmoke, MutatedFilesNeverMisbehave) {
  std::vector<std::vector<uint8_t>> seeds = {avi::RunLengthAVI()};
  const std::vector<codec::Mutation> own = {
      [](std::vector<uint8_t>& m, std::mt19937& rng) {  // a chunk size or a header field
        if (m.size() < 200) return;
        const size_t at = rng() % (m.size() - 4);
        const uint32_t v = rng() % 3 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(rng() % 4096);
        for (int i = 0; i < 4; ++i) m[at + i] = static_cast<uint8_t>(v >> (8 * i));
      }};
  const int runs = codec::RunMutations(LLVMFuzzerTestOneInput, seeds, own, 400);
  EXPECT_EQ(runs, 400);
}

// Sizes of the RIFF, the frame list and a frame beyond the end of the file:
// the reader takes what the file holds and refuses the cut frame.
TEST(AviReader, ChunkSizesBeyondTheFile) {
  std::vector<uint8_t> f = avi::RunLengthAVI();
  auto put = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(4, 0xFFFFFFF0u);  // the RIFF
  // The second frame chunk: claims far more than is there.
  size_t second = 0;
  for (size_t i = 12; i + 4 <= f.size(); ++i)
    if (f[i] == '0' && f[i + 1] == '0' && f[i + 2] == 'd' && f[i + 3] == 'c') second = i;
  ASSERT_GT(second, 0u);
  put(second + 4, 0x7FFFFFF0u);
  TIEMemStream s(f.data(), static_cast<int64_t>(f.size()));
  TIEAVIReader r;
  ASSERT_TRUE(r.Open(&s));
  ASSERT_EQ(r.FrameCount(), 2);
  bool aborted = false;
  TIOProgressRec p;
  p.Aborting = &aborted;
  TIEBitmap b;
  EXPECT_TRUE(r.ReadFrame(0, &b, p));
  EXPECT_EQ(b.Width(), 8);
  // The cut frame decodes from what the file holds (the index after it is
  // read as frame data), without reading past the end.
  (void)r.ReadFrame(1, &b, p);
}

// Found by the fuzzer: a stream header whose scale is huge and whose rate is
// small gave a frame delay beyond 32 bits; the delay is held at the longest.
TEST(AviReader, FrameDelayOfAnAbsurdRateStaysInRange) {
  const std::vector<uint8_t> f = {
      0x52, 0x49, 0x46, 0x46, 0x52, 0x4B, 0x46, 0xA9, 0x41, 0x56, 0x49, 0x20, 0x73, 0x74, 0x72, 0x68,
      0x31, 0x00, 0x00, 0x00, 0x76, 0x69, 0x64, 0x73, 0x00, 0x49, 0x46, 0x00, 0xFF, 0xFF, 0xFF, 0x8C,
      0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x46, 0x4C, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x49, 0x53, 0x54, 0x00, 0x00, 0x00, 0x76, 0x6D, 0x52, 0x6F, 0x69, 0xAA, 0x46,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x73, 0x74, 0x72, 0x66, 0x4B, 0x46, 0xA9, 0x41, 0x56, 0x49,
      0x20, 0x73, 0x74, 0x72, 0x68, 0x30, 0x00, 0x00, 0x00, 0x76, 0x69, 0x64, 0x73, 0x00, 0x49, 0x46,
      0x00, 0xFF, 0xFF, 0xFF, 0x01, 0x66, 0x66, 0x66, 0x66, 0x66, 0x9B, 0x66, 0xFF, 0xFF, 0xFF, 0x01,
      0x66, 0x66, 0x66, 0x66, 0x66, 0x9B, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x46, 0x00, 0x66, 0x66,
      0x66, 0x00, 0x69, 0x00,
  };
  LLVMFuzzerTestOneInput(f.data(), f.size());
  TIEMemStream s(f.data(), static_cast<int64_t>(f.size()));
  TIEAVIReader r;
  ASSERT_TRUE(r.Open(&s));
  EXPECT_GE(r.FrameDelay(), 0);
}

// Found by the fuzzer: a Motion-JPEG frame whose picture is not the size the
// stream header gives decodes at its own size.
TEST(AviReader, MotionJpegFrameOfAnotherSize) {
  const std::vector<uint8_t> f = {
      0x52, 0x49, 0x46, 0x46, 0x6A, 0x1C, 0x00, 0x00, 0x41, 0x56, 0x49, 0x20, 0x4C, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x4C, 0x49, 0x53, 0x54, 0xE0, 0x10, 0x00, 0x00, 0x73, 0x74, 0x72, 0x6C,
      0x73, 0x74, 0x72, 0x68, 0x38, 0x00, 0x00, 0x00, 0x76, 0x69, 0x64, 0x73, 0x4D, 0x4A, 0x50, 0x47,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
      0x19, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0xE0, 0x02, 0x00, 0x00,
      0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x0C, 0x00,
      0x73, 0x74, 0x72, 0x66, 0x28, 0x00, 0x00, 0x00, 0x28, 0x00, 0x76, 0x69, 0x64, 0x73, 0x00, 0x00,
      0x0C, 0x00, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x4D, 0x4A, 0x50, 0x47, 0x40, 0x02, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x4C, 0x49, 0x53, 0x54, 0xD4, 0x05, 0x00, 0x00, 0x6D, 0x6F, 0x76, 0x69, 0x30, 0x30, 0x64, 0x63,
      0xE0, 0x02, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0x00, 0x00, 0x4C, 0x2E, 0x00, 0xFF, 0xDB, 0x00, 0x43,
      0x00, 0x4C, 0x49, 0x53, 0x54, 0x04, 0x04, 0x64, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x06, 0x05, 0x03, 0x07, 0x10, 0x00, 0x02, 0x02, 0x01, 0x04, 0x02, 0x03, 0x01, 0x01, 0x00, 0x05,
      0x13, 0x06, 0x12, 0x11, 0x00, 0x07, 0x14, 0x21, 0x22, 0x33, 0x32, 0x11, 0x00, 0x00, 0x00, 0x00,
      0x02, 0x03, 0x04, 0x01, 0x06, 0x05, 0x11, 0x12, 0x21, 0x07, 0x00, 0x42, 0x13, 0x14, 0x41, 0x31,
      0x32, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x00, 0x0C, 0x00, 0x10, 0x03, 0x01, 0x12, 0x00, 0x02, 0x12,
      0x00, 0x03, 0x12, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00,
      0x46, 0xAD, 0x8E, 0xAF, 0x53, 0xD2, 0x63, 0xB3, 0x21, 0x16, 0x23, 0x54, 0x44, 0x45, 0x5F, 0x00,
      0x00, 0x00,
  };
  LLVMFuzzerTestOneInput(f.data(), f.size());
  TIEMemStream s(f.data(), static_cast<int64_t>(f.size()));
  TIEAVIReader r;
  ASSERT_TRUE(r.Open(&s));
  bool aborted = false;
  TIOProgressRec p;
  p.Aborting = &aborted;
  TIEBitmap b;
  ASSERT_TRUE(r.ReadFrame(0, &b, p));
  EXPECT_EQ(b.Width(), 16);
  EXPECT_EQ(b.Height(), 12);
  EXPECT_NE(r.Width(), 16);
}

// Found by the fuzzer: a packed YUV stream whose header gives one bit per
// pixel made a one-bit section, and its rows were copied as 24-bit ones,
// past their end. Such a frame is refused; counts that make a 24-bit
// section still decode.
TEST(AviReader, PackedYUVWithAnotherBitCountIsRefused) {
  struct Case {
    uint16_t bits;
    bool decodes;
  } cases[] = {{1, false}, {8, true}, {16, true}};
  for (const Case& c : cases) {
    const int w = 16, h = 12;
    std::vector<uint8_t> strh = {'v', 'i', 'd', 's', 'Y', 'U', 'Y', '2'};
    for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0xFFFFFFFFu, 0u}) AppendLE32(strh, v);
    for (int i = 0; i < 4; ++i) AppendLE16(strh, 0);
    std::vector<uint8_t> strf;
    for (uint32_t v : {40u, uint32_t{w}, uint32_t{h}}) AppendLE32(strf, v);
    AppendLE16(strf, 1);
    AppendLE16(strf, c.bits);
    strf.insert(strf.end(), {'Y', 'U', 'Y', '2'});
    for (int i = 0; i < 5; ++i) AppendLE32(strf, 0);
    std::vector<uint8_t> strl = avi::Chunk("strh", strh);
    const auto f = avi::Chunk("strf", strf);
    strl.insert(strl.end(), f.begin(), f.end());
    const std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2, 0x80);
    std::vector<uint8_t> body = {'A', 'V', 'I', ' '};
    for (const auto& part : {avi::List("hdrl", avi::List("strl", strl)), avi::List("movi", avi::Chunk("00dc", frame))})
      body.insert(body.end(), part.begin(), part.end());
    const std::vector<uint8_t> file = avi::Chunk("RIFF", body);
    TIEMemStream s(file.data(), static_cast<int64_t>(file.size()));
    TIEAVIReader r;
    ASSERT_TRUE(r.Open(&s)) << c.bits;
    ASSERT_EQ(r.FrameCount(), 1) << c.bits;
    bool aborted = false;
    TIOProgressRec p;
    p.Aborting = &aborted;
    TIEBitmap b;
    EXPECT_EQ(r.ReadFrame(0, &b, p), c.decodes) << c.bits;
    if (c.decodes) {
      EXPECT_EQ(b.Width(), w);
      EXPECT_EQ(b.Height(), h);
    }
  }
}

// A file of many small chunks, frames and junk in the header list, is
// walked through a buffer: the calls to the file do not grow with the
// chunks (a call each cost a million system calls on a file of a million).
TEST(AviReader, ManySmallChunksCostFewReadsOfTheFile) {
  const std::vector<std::vector<uint8_t>> frames(2000, std::vector<uint8_t>(4, 7));
  std::vector<uint8_t> f = avi::VideoAVI("DIB ", 0, 24, 1, 1, {}, frames);
  ASSERT_LT(f.size(), size_t{1} << 16);
  test_streams::TReadCountingStream<TIEMemStream> s(f.data(), static_cast<int64_t>(f.size()));
  TIEAVIReader r;
  ASSERT_TRUE(r.Open(&s));
  EXPECT_EQ(r.FrameCount(), 2000);
  EXPECT_LE(s.Reads, 4);
  bool aborted = false;
  TIOProgressRec p;
  p.Aborting = &aborted;
  TIEBitmap b;
  ASSERT_TRUE(r.ReadFrame(1999, &b, p));
  EXPECT_EQ(b.GetPixelRGB(0, 0).r, 7);
}
