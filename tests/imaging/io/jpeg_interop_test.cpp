// The JPEG reader against djpeg of the same library, and the writer's files
// as ImageMagick and exiftool read them. Fixtures are made at test time with
// cjpeg, ImageMagick and exiftool in a temporary folder.
#include <gtest/gtest.h>

#include <lcms2.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "CodecTestSupport.h"
#include "imaging/io/IEReadLimits.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/io/formats/JPEG.h"
#include "imaging/io/formats/JPEGLibrary.h"
#include "rtl/TThreadPool.h"
#include "tests/support/Psnr.h"

using namespace codec;

namespace {

bool HavePeers() {
  return ::access("/usr/bin/cjpeg", X_OK) == 0 && ::access("/usr/bin/djpeg", X_OK) == 0;
}

void LoadJPEG(const std::string& file, int scale_code, TIEBitmap& image, TIOParamsVals& params,
              bool& aborted) {
  const std::vector<uint8_t> data = ReadFile(file);
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  Progress p;
  params.JpegScale = static_cast<uint8_t>(scale_code);
  ReadJPEGStream(&s, nullptr, &image, params, p.rec, /*ParamsOnly=*/false, /*RawYCbCr=*/false,
                 /*ReadMetadata=*/true, /*InvertCMYK=*/false, /*ApplyICC=*/true);
  aborted = p.aborted;
}

// LoadJPEG at full size with the pool allowed Threads threads (one: a read
// in order, as on a machine of one core), put back afterwards.
void LoadJPEGOnThreads(const std::string& file, int32_t Threads, TIEBitmap& image, TIOParamsVals& params,
                       bool& aborted) {
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  pool.SetMaxThreads(Threads);
  LoadJPEG(file, 1, image, params, aborted);
  pool.SetMaxThreads(threads);
}

double PSNR(TIEBitmap& a, const PNM& b) {
  double sum = 0;
  int64_t n = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const TRGB p = a.GetRGB24(x, y);
      const int v[3] = {p.r, p.g, p.b};
      for (int c = 0; c < 3; ++c) {
        const double d = v[c] - b.At(x, y, b.depth == 1 ? 0 : c);
        sum += d * d;
        ++n;
      }
    }
  return test_images::Psnr(sum, static_cast<double>(n));
}

}  // namespace

TEST(JpegInterop, LoadsEqualDjpegAtEveryScale) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 157, h = 93;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 157x93 -seed 7 plasma:fractal " + dir / "plasma.ppm"));
  struct Fixture {
    const char* name;
    const char* source;
    const char* options;
  } fixtures[] = {
      {"baseline", "src.ppm", ""},
      {"progressive", "plasma.ppm", "-progressive"},
      {"grey", "plasma.ppm", "-grayscale"},
      {"rgb", "plasma.ppm", "-rgb"},
      {"full-chroma", "src.ppm", "-sample 1x1 -quality 60"},
      {"optimized-restarts", "plasma.ppm", "-optimize -restart 1 -quality 30"},
      {"float", "plasma.ppm", "-dct float -sample 2x1"},
  };
  for (const Fixture& f : fixtures) {
    const std::string jpg = dir / (std::string(f.name) + ".jpg");
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/cjpeg ") + f.options + " -outfile " + jpg + " " +
                    dir / f.source))
        << f.name;
    for (int code = 1; code <= 4; ++code) {
      const int denom = 1 << (code - 1);
      const std::string ref = dir / "ref.pnm";
      ASSERT_TRUE(codec::Run("/usr/bin/djpeg -scale 1/" + std::to_string(denom) + " -outfile " + ref +
                      " " + jpg));
      PNM want;
      ASSERT_TRUE(ReadPNM(ref, want));
      TIEBitmap got;
      TIOParamsVals params(nullptr);
      bool aborted = true;
      LoadJPEG(jpg, code, got, params, aborted);
      ASSERT_FALSE(aborted) << f.name;
      EXPECT_EQ(params.JpegScaleUsed, denom);
      ASSERT_EQ(got.Width(), want.width) << f.name << " 1/" << denom;
      ASSERT_EQ(got.Height(), want.height);
      int64_t diffs = 0;
      for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
          const TRGB p = got.GetRGB24(x, y);
          const int v[3] = {p.r, p.g, p.b};
          for (int c = 0; c < 3; ++c)
            diffs += v[c] != want.At(x, y, want.depth == 1 ? 0 : c);
        }
      EXPECT_EQ(diffs, 0) << f.name << " at 1/" << denom;
    }
  }
}

TEST(JpegInterop, SavesCarryDensityProgressionAndMarkers) {
  if (!HavePeers() || ::access("/usr/bin/exiftool", X_OK) != 0 ||
      ::access("/usr/bin/identify", X_OK) != 0)
    GTEST_SKIP() << "peers not installed";
  Folder dir;
  const int w = 120, h = 80;
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 120x80 -seed 5 plasma:fractal -depth 8 " + dir / "src.ppm"));
  PNM source;
  ASSERT_TRUE(ReadPNM(dir / "src.ppm", source));
  std::vector<uint8_t> rgb(source.samples.begin(), source.samples.end());
  // An EXIF block as exiftool writes it, taken from a file it tagged.
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -outfile " + dir / "base.jpg " + dir / "src.ppm"));
  ASSERT_TRUE(codec::Run("/usr/bin/exiftool -q -Make=NobrivoCam -Model=Z1 -o " + dir / "exif.jpg " +
                  dir / "base.jpg"));
  TIEBitmap scratch;
  TIOParamsVals tagged(nullptr);
  bool aborted = true;
  LoadJPEG(dir / "exif.jpg", 1, scratch, tagged, aborted);
  ASSERT_FALSE(aborted);
  const int32_t exif = tagged.JpegMarkerList.IndexOf(0xE1);
  ASSERT_GE(exif, 0);

  // The sRGB profile as one APP2 chunk.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsUInt32Number icc_len = 0;
  cmsSaveProfileToMem(srgb, nullptr, &icc_len);
  std::vector<uint8_t> icc(icc_len);
  cmsSaveProfileToMem(srgb, icc.data(), &icc_len);
  cmsCloseProfile(srgb);
  std::vector<uint8_t> app2(14);
  std::memcpy(app2.data(), "ICC_PROFILE", 12);
  app2[12] = 1;
  app2[13] = 1;
  app2.insert(app2.end(), icc.begin(), icc.end());

  for (bool progressive : {false, true}) {
    TImagoIO io(nullptr);
    FillBitmap(*io.IEBitmap(), w, h, rgb);
    TIOParamsVals& p = *io.Params();
    p.SetDpiX(150);
    p.SetDpiY(200);
    p.JpegProgressive = progressive;
    p.JpegQuality = 92;
    // Without metadata: the frame header's density is what the peers read.
    io.SaveToFile(dir / "plain.jpg");
    ASSERT_FALSE(io.Aborted());
    EXPECT_EQ(Capture("/usr/bin/identify -format '%[fx:resolution.x] %[fx:resolution.y] "
                      "%[interlace] %[units]' " + dir / "plain.jpg"),
              std::string("150 200 ") + (progressive ? "JPEG" : "None") + " PixelsPerInch");

    p.JpegMarkerList.AddMarker(0xE1, tagged.JpegMarkerList.GetMarkerData(exif),
                               tagged.JpegMarkerList.GetMarkerLength(exif));
    p.JpegMarkerList.AddMarker(0xE2, app2.data(), static_cast<int32_t>(app2.size()));
    p.IPTCInfoList.AddItem(2, 120, "Private picture", 15);
    const std::string out = dir / "out.jpg";
    io.SaveToFile(out);
    ASSERT_FALSE(io.Aborted());

    EXPECT_EQ(Capture("/usr/bin/identify -format '%[interlace]' " + out),
              progressive ? "JPEG" : "None");
    EXPECT_EQ(Capture("/usr/bin/exiftool -s -s -s -Make -Model -IPTC:Caption-Abstract "
                      "-ICC_Profile:ColorSpaceData -JFIF:XResolution -JFIF:YResolution "
                      "-JFIF:ResolutionUnit " + out),
              "NobrivoCam\nZ1\nPrivate picture\nRGB\n150\n200\ninches\n");
    ASSERT_TRUE(codec::Run("/usr/bin/convert " + out + " -depth 8 " + dir / "back.ppm"));
    PNM back;
    ASSERT_TRUE(ReadPNM(dir / "back.ppm", back));
    TIEBitmap src;
    FillBitmap(src, w, h, rgb);
    EXPECT_GT(PSNR(src, back), 30.0);

    // The reader finds everything again; the profile opens.
    TIEBitmap again;
    TIOParamsVals rp(nullptr);
    LoadJPEG(out, 1, again, rp, aborted);
    ASSERT_FALSE(aborted);
    EXPECT_EQ(rp.JpegProgressive, progressive);
    EXPECT_EQ(rp.DpiX(), 150);
    EXPECT_TRUE(rp.GetInputICCProfile()->IsValid());
    EXPECT_EQ(rp.GetInputICCProfile()->RawLength(), static_cast<int64_t>(icc.size()));
    ASSERT_EQ(rp.IPTCInfoList.GetCount(), 1);
  }
}

namespace {

// Differing samples between our load and djpeg's output over the first
// Rows rows (all of them when Rows is negative).
int64_t DiffersFromDjpeg(TIEBitmap& got, const PNM& want, int rows = -1) {
  const int h = rows < 0 ? want.height : rows;
  int64_t diffs = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < want.width; ++x) {
      const TRGB p = got.GetRGB24(x, y);
      const int v[3] = {p.r, p.g, p.b};
      for (int c = 0; c < 3; ++c) diffs += v[c] != want.At(x, y, want.depth == 1 ? 0 : c);
    }
  return diffs;
}

// A file as djpeg shows it and as the reader loads it. djpeg warns and exits
// 2 on damaged data; its picture is what counts.
struct TBesideDjpeg {
  PNM want;
  TIEBitmap got;
  TIOParamsVals params{nullptr};
  bool aborted = true;
};

bool LoadBesideDjpeg(const std::string& Jpg, const std::string& Ref, TBesideDjpeg& b) {
  codec::Run("/usr/bin/djpeg -outfile " + Ref + " " + Jpg);
  if (!ReadPNM(Ref, b.want)) return false;
  LoadJPEG(Jpg, 1, b.got, b.params, b.aborted);
  return true;
}

// LoadBesideDjpeg, and the reader shows the whole W x H picture, djpeg's
// samples, with a warning where the data are Damaged.
void ExpectDjpegsWholePicture(const std::string& Jpg, const std::string& Ref, int W, int H, bool Damaged,
                              TBesideDjpeg& b) {
  ASSERT_TRUE(LoadBesideDjpeg(Jpg, Ref, b));
  ASSERT_FALSE(b.aborted);
  ASSERT_EQ(b.got.Width(), W);
  ASSERT_EQ(b.got.Height(), H);
  EXPECT_EQ(DiffersFromDjpeg(b.got, b.want), 0);
  EXPECT_EQ(b.params.JpegWarningTotal > 0, Damaged);
}

// Where a file's first scan's coded data begin and end (the end-of-image
// marker's offset).
std::pair<size_t, size_t> ScanData(const std::vector<uint8_t>& f) {
  for (size_t i = 2; i + 3 < f.size();) {
    if (f[i] != 0xFF) return {0, 0};
    const size_t len = size_t{f[i + 2]} << 8 | f[i + 3];
    if (f[i + 1] == 0xDA) return {i + 2 + len, f.size() - 2};
    i += 2 + len;
  }
  return {0, 0};
}

// Offsets of the restart markers of a file.
std::vector<size_t> RestartMarkers(const std::vector<uint8_t>& f) {
  std::vector<size_t> at;
  for (size_t i = 0; i + 1 < f.size(); ++i)
    if (f[i] == 0xFF && f[i + 1] >= 0xD0 && f[i + 1] <= 0xD7) at.push_back(i);
  return at;
}

}  // namespace

// A camera file with a damaged restart interval early in the picture, and
// files cut short after their first rows: djpeg shows the whole picture
// (the decoder resynchronises at the next restart marker, or pads what the
// data no longer hold), and so does the reader, sample for sample.
TEST(JpegInterop, DamagedRestartIntervalsAndCutFilesShowWhatDjpegShows) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 256x192 -seed 3 plasma:fractal -depth 8 " + dir / "src.ppm"));
  // 16 x 12 blocks of 16 pixels, a restart marker every 4 of them.
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -restart 4B -outfile " + dir / "rst.jpg " + dir / "src.ppm"));
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -progressive -outfile " + dir / "prog.jpg " + dir / "src.ppm"));
  const std::vector<uint8_t> rst = ReadFile(dir / "rst.jpg");
  const std::vector<size_t> markers = RestartMarkers(rst);
  ASSERT_GE(markers.size(), 40u);
  // Interval 12 starts the fourth row of blocks, of 12.
  const size_t bad = markers[11];
  std::vector<uint8_t> wrong_number = rst;
  wrong_number[bad + 1] = static_cast<uint8_t>(0xD0 + (wrong_number[bad + 1] - 0xD0 + 3) % 8);
  std::vector<uint8_t> junk = rst;
  for (size_t i = bad + 2; i < markers[12]; ++i) junk[i] = 0x55;
  std::vector<uint8_t> lost = rst;
  lost[bad + 1] = 0;
  const std::vector<uint8_t> prog = ReadFile(dir / "prog.jpg");
  struct Fixture {
    const char* name;
    std::vector<uint8_t> data;
  } fixtures[] = {
      {"restart marker of the wrong number", wrong_number},
      {"restart interval of junk", junk},
      {"restart marker lost", lost},
      {"cut at a third", {rst.begin(), rst.begin() + static_cast<long>(rst.size() / 3)}},
      {"progressive cut at a tenth", {prog.begin(), prog.begin() + static_cast<long>(prog.size() / 10)}},
  };
  for (const Fixture& f : fixtures) {
    const std::string jpg = dir / "damaged.jpg", ref = dir / "ref.ppm";
    WriteFile(jpg, f.data);
    TBesideDjpeg b;
    ASSERT_TRUE(LoadBesideDjpeg(jpg, ref, b)) << f.name;
    EXPECT_FALSE(b.aborted) << f.name;
    ASSERT_EQ(b.got.Width(), b.want.width) << f.name;
    ASSERT_EQ(b.got.Height(), b.want.height) << f.name;
    EXPECT_EQ(DiffersFromDjpeg(b.got, b.want), 0) << f.name;
    EXPECT_GT(b.params.JpegWarningTotal, 0) << f.name;
  }
}

// A large picture cut short whose padding would cost far more than the file
// holds: only the rows its data hold are allocated and shown, each as djpeg
// shows it.
TEST(JpegInterop, LargePictureCutShortShowsOnlyTheRowsItHolds) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  ASSERT_TRUE(codec::Run("/usr/bin/convert -size 8192x2560 gradient:white-black -depth 8 " + dir / "src.pgm"));
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -grayscale -outfile " + dir / "big.jpg " + dir / "src.pgm"));
  const std::vector<uint8_t> big = ReadFile(dir / "big.jpg");
  const std::string jpg = dir / "cut.jpg", ref = dir / "ref.pgm";
  WriteFile(jpg, {big.begin(), big.begin() + static_cast<long>(big.size() * 2 / 5)});
  codec::Run("/usr/bin/djpeg -outfile " + ref + " " + jpg);
  PNM want;
  ASSERT_TRUE(ReadPNM(ref, want));
  ASSERT_EQ(want.height, 2560);
  TIEBitmap got;
  TIOParamsVals params(nullptr);
  bool aborted = true;
  LoadJPEG(jpg, 1, got, params, aborted);
  ASSERT_FALSE(aborted);
  EXPECT_EQ(got.Width(), 8192);
  // About two fifths of the rows, in whole rows of blocks.
  EXPECT_GT(got.Height(), 2560 / 4);
  EXPECT_LT(got.Height(), 2560 / 2);
  EXPECT_EQ(got.Height() % 8, 0);
  EXPECT_EQ(params.Height, got.Height());
  EXPECT_EQ(DiffersFromDjpeg(got, want, got.Height()), 0);
}

// A picture large enough to be decoded in bands on the pool, each band's
// decoder passing over the rows above it first, shows what djpeg shows, in
// every sampling, with restart markers and arithmetic coding; damaged data
// (a restart marker out of turn) are read again in order and show what
// djpeg shows too.
TEST(JpegInterop, LargePicturesInBandsShowWhatDjpegShows) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 2400, h = 1800;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  struct Fixture {
    const char* name;
    const char* options;
  } fixtures[] = {
      {"4:2:0", "-quality 90"},
      {"4:4:4 with restart markers", "-sample 1x1 -restart 7"},
      {"4:2:2 arithmetic", "-sample 2x1 -arithmetic"},
      {"grey", "-grayscale"},
      {"restart marker of the wrong number", "-restart 2"},
      // One component in rows of two blocks, the last row of blocks half
      // full; and chroma halved down only, upsampled from the rows around.
      {"grey in 2x2 blocks", "-grayscale -sample 2x2"},
      {"4:4:0", "-sample 1x2"},
      // Intervals that begin rows of blocks only every seventh row.
      {"restart markers every 7 blocks", "-restart 7B"},
      {"bytes before the end of the image", "-restart 1"},
      {"restart interval of junk", "-restart 1"},
      // Without restart markers the scan is entropy-decoded by our decoder.
      {"a bad code two thirds down", "-quality 90"},
      {"a comment before the end", "-quality 90"},
      {"data ending in the last row of blocks", "-quality 90"},
  };
  for (const Fixture& f : fixtures) {
    const std::string jpg = dir / "big.jpg", ref = dir / "ref.pnm";
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/cjpeg ") + f.options + " -outfile " + jpg + " " + dir / "src.ppm"))
        << f.name;
    const bool wrong_number = std::string(f.name) == "restart marker of the wrong number";
    const bool before_end = std::string(f.name) == "bytes before the end of the image";
    const bool junk = std::string(f.name) == "restart interval of junk";
    const bool bad_code = std::string(f.name) == "a bad code two thirds down";
    const bool comment = std::string(f.name) == "a comment before the end";
    const bool cut_late = std::string(f.name) == "data ending in the last row of blocks";
    const bool damaged = wrong_number || before_end || junk || bad_code || cut_late;
    if (bad_code || comment || cut_late) {
      std::vector<uint8_t> data = ReadFile(jpg);
      const auto [from, end] = ScanData(data);
      ASSERT_GT(end, from + 4096) << f.name;
      if (bad_code) {
        // A run of one bits longer than any code.
        const size_t at = from + (end - from) * 2 / 3;
        for (size_t i = at; i < at + 64; i += 2) data[i] = 0xFF, data[i + 1] = 0x00;
      } else if (comment) {
        const uint8_t com[] = {0xFF, 0xFE, 0x00, 0x07, 'n', 'o', 't', 'e', '.'};
        data.insert(data.begin() + static_cast<long>(end), std::begin(com), std::end(com));
      } else {
        data.erase(data.begin() + static_cast<long>(end - 600), data.begin() + static_cast<long>(end));
      }
      WriteFile(jpg, data);
    }
    if (wrong_number) {
      std::vector<uint8_t> data = ReadFile(jpg);
      const std::vector<size_t> markers = RestartMarkers(data);
      ASSERT_GT(markers.size(), 40u);
      // Deep in the picture, where a band's decoder passes over it first.
      const size_t bad = markers[markers.size() * 3 / 4];
      data[bad + 1] = static_cast<uint8_t>(0xD0 + (data[bad + 1] - 0xD0 + 3) % 8);
      WriteFile(jpg, data);
    }
    if (junk) {
      // A row of blocks two thirds down that is no Huffman code at all.
      std::vector<uint8_t> data = ReadFile(jpg);
      const std::vector<size_t> markers = RestartMarkers(data);
      ASSERT_GT(markers.size(), 40u);
      const size_t from = markers[markers.size() * 2 / 3];
      for (size_t i = from + 2; i < markers[markers.size() * 2 / 3 + 1]; ++i) data[i] = 0x55;
      WriteFile(jpg, data);
    }
    if (before_end) {
      // Stray bytes after the last interval: the picture is whole, and the
      // decoder warns where it looks for the end.
      std::vector<uint8_t> data = ReadFile(jpg);
      ASSERT_EQ(data[data.size() - 1], 0xD9);
      // More than the entropy decoder reads ahead as bits of the last MCUs.
      data.insert(data.end() - 2, 100, 0x12);
      WriteFile(jpg, data);
    }
    TBesideDjpeg b;
    {
      SCOPED_TRACE(f.name);
      ASSERT_NO_FATAL_FAILURE(ExpectDjpegsWholePicture(jpg, ref, w, h, damaged, b));
    }
    {
      // A read in order, the pool allowed one thread, warns the same.
      TIEBitmap in_order;
      TIOParamsVals params(nullptr);
      bool aborted = true;
      LoadJPEGOnThreads(jpg, 1, in_order, params, aborted);
      ASSERT_FALSE(aborted) << f.name;
      EXPECT_EQ(params.JpegWarningTotal, b.params.JpegWarningTotal) << f.name;
      EXPECT_EQ(params.JpegWarningCode, b.params.JpegWarningCode) << f.name;
    }
    {
      // Two threads, as on a machine of few cores: the entropy decoder has
      // one helper, which waits for several rows at a time.
      TIEBitmap one_helper;
      TIOParamsVals params(nullptr);
      bool aborted = true;
      LoadJPEGOnThreads(jpg, 2, one_helper, params, aborted);
      ASSERT_FALSE(aborted) << f.name;
      EXPECT_EQ(DiffersFromDjpeg(one_helper, b.want), 0) << f.name << ", one helper";
      EXPECT_EQ(params.JpegWarningTotal, b.params.JpegWarningTotal) << f.name << ", one helper";
    }
    if (&f == &fixtures[0]) {
      // The program's view keeps its picture in a platform bitmap.
      TIEBitmap shown;
      shown.SetLocation(ieTBitmap);
      TIOParamsVals params(nullptr);
      bool aborted = true;
      LoadJPEG(jpg, 1, shown, params, aborted);
      ASSERT_FALSE(aborted);
      ASSERT_EQ(shown.Location(), ieTBitmap);
      EXPECT_EQ(DiffersFromDjpeg(shown, b.want), 0) << "in a platform bitmap";
    }
  }
}

namespace {

// A file's data from memory, counting every byte handed out, by reads in
// order and at offsets.
class Counted : public TIEMemStream {
 public:
  using TIEMemStream::TIEMemStream;
  std::atomic<int64_t> given{0};
  int64_t Read(void* Buffer, int64_t Count) override { return Tally(TIEMemStream::Read(Buffer, Count)); }
  int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override {
    return Tally(TIEMemStream::ReadAt(Offset, Buffer, Count));
  }

 private:
  int64_t Tally(int64_t n) {
    if (n > 0) given += n;
    return n;
  }
};

}  // namespace

// A picture read in order has its scan entropy-decoded by our own decoder,
// in place of the library's. It shows what djpeg shows in every sampling, at
// a size that leaves partial blocks at the edges. Data our decoder does not
// take as they are (damaged early or late, cut short, bytes or fill before
// the end) are read again by the library alone: djpeg's picture still, with
// a warning where djpeg warns.
TEST(JpegInterop, PicturesReadByOurEntropyDecoderShowWhatDjpegShows) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 1203, h = 805;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  enum class TChange { None, JunkBelow, JunkAbove, CutShort, BytesBeforeEnd, FillBeforeEnd, BytesAfterEnd };
  struct Fixture {
    const char* name;
    const char* options;
    TChange change;
    bool damaged;
  } fixtures[] = {
      {"4:2:0", "-quality 90", TChange::None, false},
      {"4:4:4", "-sample 1x1", TChange::None, false},
      {"4:2:2", "-sample 2x1", TChange::None, false},
      {"4:4:0", "-sample 1x2", TChange::None, false},
      {"grey", "-grayscale", TChange::None, false},
      {"grey in 2x2 blocks", "-grayscale -sample 2x2", TChange::None, false},
      // The whole file lies in the reader's first read, end marker included.
      {"a small file", "-grayscale -quality 30", TChange::None, false},
      {"bytes after the end of the image", "-quality 90", TChange::BytesAfterEnd, false},
      {"a marker late in the data", "-quality 90", TChange::JunkBelow, true},
      {"a marker early in the data", "-quality 90", TChange::JunkAbove, true},
      {"cut short", "-quality 90", TChange::CutShort, true},
      {"bytes before the end of the image", "-quality 90", TChange::BytesBeforeEnd, true},
      {"fill bytes before the end of the image", "-quality 90", TChange::FillBeforeEnd, false},
  };
  for (const Fixture& f : fixtures) {
    const std::string jpg = dir / "mp.jpg", ref = dir / "ref.pnm";
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/cjpeg ") + f.options + " -outfile " + jpg + " " + dir / "src.ppm"))
        << f.name;
    std::vector<uint8_t> data = ReadFile(jpg);
    const auto [from, to] = ScanData(data);
    ASSERT_LT(from, to) << f.name;
    const size_t length = to - from;
    switch (f.change) {
      case TChange::None:
        break;
      case TChange::JunkBelow:
      case TChange::JunkAbove: {
        // A marker where none belongs: the data stop there for the decoder.
        const size_t at = from + length * (f.change == TChange::JunkBelow ? 9 : 2) / 10;
        data[at] = 0xFF;
        data[at + 1] = 0xD5;
        break;
      }
      case TChange::CutShort:
        data.resize(from + length * 9 / 10);
        break;
      case TChange::BytesBeforeEnd:
        data.insert(data.end() - 2, 100, 0x12);
        break;
      case TChange::FillBeforeEnd:
        data.insert(data.end() - 2, 3, 0xFF);
        break;
      case TChange::BytesAfterEnd:
        data.insert(data.end(), 70000, 0x5A);
        break;
    }
    WriteFile(jpg, data);
    TBesideDjpeg b;
    {
      SCOPED_TRACE(f.name);
      ASSERT_NO_FATAL_FAILURE(ExpectDjpegsWholePicture(jpg, ref, w, h, f.damaged, b));
    }
    const std::string warned = codec::Capture("/usr/bin/djpeg -outfile /dev/null " + jpg + " 2>&1");
    EXPECT_EQ(!warned.empty(), f.damaged) << f.name << ": " << warned;
  }
  {
    // Our decoder reads the coded data past what the library's reader
    // holds at offsets, as the library's own reading does not.
    ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -outfile " + dir / "mp.jpg " + dir / "src.ppm"));
    class Counted : public TIEMemStream {
     public:
      using TIEMemStream::TIEMemStream;
      std::atomic<int> at{0};
      int64_t ReadAt(int64_t Offset, void* Buffer, int64_t Count) override {
        ++at;
        return TIEMemStream::ReadAt(Offset, Buffer, Count);
      }
    };
    const std::vector<uint8_t> data = ReadFile(dir / "mp.jpg");
    Counted s(data.data(), static_cast<int64_t>(data.size()));
    TIEBitmap got;
    TIOParamsVals params(nullptr);
    Progress p;
    ReadJPEGStream(&s, nullptr, &got, params, p.rec, /*ParamsOnly=*/false, /*RawYCbCr=*/false,
                   /*ReadMetadata=*/true, /*InvertCMYK=*/false, /*ApplyICC=*/true);
    ASSERT_FALSE(p.aborted);
    EXPECT_GT(s.at.load(), 0);
  }
}

// A large picture's coded data are decoded once, however many threads share
// the rest of the work: the stream is read about once over, and the picture
// is djpeg's. A scan our entropy decoder reads is read in order; one it does
// not (arithmetic coding) is entropy-decoded on one thread for helpers that
// do the rest in bands.
TEST(JpegInterop, LargePicturesAreReadOnce) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  if (TThreadPool::Shared().MaxThreads() < 2) GTEST_SKIP() << "one core";
  Folder dir;
  const int w = 2400, h = 1800;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  for (const bool arithmetic : {false, true}) {
    SCOPED_TRACE(arithmetic ? "arithmetic coding, in bands" : "Huffman coding, in order");
    const std::string jpg = dir / "big.jpg", ref = dir / "ref.ppm";
    ASSERT_TRUE(codec::Run(std::string("/usr/bin/cjpeg -quality 95 ") + (arithmetic ? "-arithmetic " : "") +
                           "-outfile " + jpg + " " + dir / "src.ppm"));
    ASSERT_TRUE(codec::Run("/usr/bin/djpeg -outfile " + ref + " " + jpg));
    PNM want;
    ASSERT_TRUE(ReadPNM(ref, want));
    const std::vector<uint8_t> data = ReadFile(jpg);
    TThreadPool& pool = TThreadPool::Shared();
    const int32_t threads = pool.MaxThreads();
    // Few cores give the entropy decoder one helper, more give it two.
    for (const int32_t allowed : {2, threads}) {
      pool.SetMaxThreads(allowed);
      Counted s(data.data(), static_cast<int64_t>(data.size()));
      ASSERT_TRUE(s.CanReadAt());
      TIEBitmap got;
      TIOParamsVals params(nullptr);
      Progress p;
      int reports = 0;
      p.rec.fOnProgress = [&](TObject*, int32_t) { ++reports; };
      ReadJPEGStream(&s, nullptr, &got, params, p.rec, /*ParamsOnly=*/false, /*RawYCbCr=*/false,
                     /*ReadMetadata=*/true, /*InvertCMYK=*/false, /*ApplyICC=*/true);
      pool.SetMaxThreads(threads);
      ASSERT_FALSE(p.aborted) << allowed << " threads";
      ASSERT_EQ(got.Height(), h);
      // In bands, told by rows of blocks as they are decoded, not by rows of
      // pixels: the rows were written on other threads.
      if (arithmetic) EXPECT_LT(reports, h / 8) << allowed << " threads";
      EXPECT_EQ(DiffersFromDjpeg(got, want), 0) << allowed << " threads";
      EXPECT_EQ(params.JpegWarningTotal, 0);
      EXPECT_LT(s.given.load(), static_cast<int64_t>(data.size()) * 5 / 4)
          << s.given.load() << " bytes read of " << data.size() << " with " << allowed << " threads";
    }
  }
}

// A viewer's next picture takes its last one's memory again, and a picture
// read in order writes its rows over the last one's as they come: none is
// cleared before the read (bands, which come in any order, are), and every
// row holds the new picture at the end.
TEST(JpegInterop, LargePicturesReadInOrderAreWrittenOverTheLastOneAsTheyCome) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 2400, h = 1800;
  ASSERT_GE(int64_t{w} * h, jpeg_library::kBandsFromPixels);
  std::vector<uint8_t> last = Picture(w, h), next = last;
  for (uint8_t& v : next) v = static_cast<uint8_t>(255 - v);
  WritePPM(dir / "last.ppm", w, h, last);
  WritePPM(dir / "next.ppm", w, h, next);
  const std::string last_jpg = dir / "last.jpg", next_jpg = dir / "next.jpg", ref = dir / "ref.ppm";
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 95 -outfile " + last_jpg + " " + dir / "last.ppm"));
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 95 -outfile " + next_jpg + " " + dir / "next.ppm"));
  ASSERT_TRUE(codec::Run("/usr/bin/djpeg -outfile " + ref + " " + next_jpg));
  PNM want;
  ASSERT_TRUE(ReadPNM(ref, want));
  TIEBitmap shown;
  TIOParamsVals params(nullptr);
  bool aborted = true;
  LoadJPEG(last_jpg, 1, shown, params, aborted);
  ASSERT_FALSE(aborted);
  const std::vector<uint8_t> last_bottom(shown.GetScanline(h - 1), shown.GetScanline(h - 1) + w * 3);
  ASSERT_NE(std::count(last_bottom.begin(), last_bottom.end(), 0), w * 3);

  const std::vector<uint8_t> data = ReadFile(next_jpg);
  TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
  TIOParamsVals next_params(nullptr);
  Progress p;
  int first_report = -1;
  bool bottom_kept = false;
  p.rec.fOnProgress = [&](TObject*, int32_t percent) {
    if (first_report >= 0) return;
    first_report = percent;
    bottom_kept = std::equal(last_bottom.begin(), last_bottom.end(), shown.GetScanline(h - 1));
  };
  ReadJPEGStream(&s, nullptr, &shown, next_params, p.rec, /*ParamsOnly=*/false, /*RawYCbCr=*/false,
                 /*ReadMetadata=*/true, /*InvertCMYK=*/false, /*ApplyICC=*/true);
  ASSERT_FALSE(p.aborted);
  ASSERT_GE(first_report, 0);
  EXPECT_LT(first_report, 50);
  EXPECT_TRUE(bottom_kept) << "the last picture's rows were cleared before the read";
  EXPECT_EQ(DiffersFromDjpeg(shown, want), 0);
}

// A large picture whose data are fewer than its claim may cost unproven is
// measured as it is decoded, the rows past its data's end left out. Our
// entropy decoder reads it as any other: sound, it shows djpeg's picture;
// with bytes before its end it is flagged, as djpeg warns.
TEST(JpegInterop, LargePicturesMeasuredAsTheyAreDecodedShowWhatDjpegShows) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 6000, h = 3000;
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x / 24), p[1] = static_cast<uint8_t>(y / 12), p[2] = static_cast<uint8_t>((x + y) / 36);
    }
  WritePPM(dir / "src.ppm", w, h, rgb);
  const std::string sound = dir / "sound.jpg";
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -outfile " + sound + " " + dir / "src.ppm"));
  const std::vector<uint8_t> data = ReadFile(sound);
  // Fewer bytes than make the picture's 54 MB plausible unproven.
  ASSERT_LT(static_cast<int64_t>(data.size()) * 8 + (int64_t{48} << 20), int64_t{w} * h * 3);
  struct Case {
    const char* name;
    bool damaged;
  } cases[] = {{"as written", false}, {"a comment before the end", false}, {"bytes before the end", true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<uint8_t> f = data;
    const auto [from, end] = ScanData(f);
    ASSERT_GT(end, from);
    if (std::string(k.name) == "a comment before the end") {
      const uint8_t com[] = {0xFF, 0xFE, 0x00, 0x07, 'n', 'o', 't', 'e', '.'};
      f.insert(f.begin() + static_cast<long>(end), std::begin(com), std::end(com));
    } else if (k.damaged) {
      const uint8_t junk[] = {1, 2, 3, 4, 5, 6};
      f.insert(f.begin() + static_cast<long>(end), std::begin(junk), std::end(junk));
    }
    const std::string jpg = dir / "big.jpg", ref = dir / "ref.ppm";
    WriteFile(jpg, f);
    TBesideDjpeg b;
    ASSERT_NO_FATAL_FAILURE(ExpectDjpegsWholePicture(jpg, ref, w, h, k.damaged, b));
  }
}

namespace {

struct TSaved {
  std::vector<uint8_t> bytes;
  int reports = 0;
  bool aborted = false;
};

// A save through the writer; InOrder keeps it on the calling thread alone
// (the pool allowed one thread), as on a machine of one core.
TSaved SaveJPEG(TIEBitmap& image, TIOParamsVals& params, bool InOrder) {
  TThreadPool& pool = TThreadPool::Shared();
  const int32_t threads = pool.MaxThreads();
  if (InOrder) pool.SetMaxThreads(1);
  TMemoryStream s;
  Progress p;
  TSaved out;
  p.rec.fOnProgress = [&](TObject*, int32_t) { ++out.reports; };
  WriteJPEGStream(&s, &image, params, p.rec);
  pool.SetMaxThreads(threads);
  out.bytes = Bytes(s);
  out.aborted = p.aborted;
  return out;
}

// A file without its JFIF segment: cjpeg writes no density there.
std::vector<uint8_t> WithoutJFIF(std::vector<uint8_t> f) {
  if (f.size() > 6 && f[2] == 0xFF && f[3] == 0xE0) {
    const size_t len = size_t{f[4]} << 8 | f[5];
    f.erase(f.begin() + 2, f.begin() + 4 + static_cast<long>(len));
  }
  return f;
}

}  // namespace

// A large save is made in chunks on the pool and coded in order: the file is
// the one the save in order writes, byte for byte, and the one cjpeg writes
// from the same picture (but for the density cjpeg does not write). Odd
// sizes leave a last chunk of a few rows and blocks past the right edge.
TEST(JpegInterop, LargePicturesSavedInBandsAreTheFilesOfASaveInOrder) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  if (TThreadPool::Shared().MaxThreads() < 2) GTEST_SKIP() << "one core";
  Folder dir;
  struct Size {
    int w, h;
    TIEBitmap image;
    std::string ppm;
  } sizes[2] = {{4099, 1031, {}, ""}, {2048, 2049, {}, ""}};
  for (Size& z : sizes) {
    const std::vector<uint8_t> rgb = Picture(z.w, z.h);
    FillBitmap(z.image, z.w, z.h, rgb);
    z.ppm = dir / ("src" + std::to_string(z.w) + ".ppm");
    WritePPM(z.ppm, z.w, z.h, rgb);
  }
  const std::string exif = std::string("Exif\0\0", 6) + "MM\0*\0\0\0\x08\0\0";
  const std::string comment = "saved in bands";
  struct Case {
    const char* name;
    int size;
    uint8_t space, dct;
    int quality;
    const char* cjpeg;  // null: markers cjpeg cannot write
  } cases[] = {
      {"YCbCr 4:2:0", 0, 2, 0, 90, "-quality 90"},
      {"YCbCr, square", 1, 2, 0, 75, "-quality 75"},
      {"grey", 0, 1, 0, 90, "-grayscale -quality 90"},
      {"RGB", 1, 0, 0, 85, "-rgb -quality 85"},
      {"fast transform", 0, 2, 1, 90, "-dct fast -quality 90"},
      {"float transform", 1, 2, 2, 95, "-dct float -quality 95"},
      {"EXIF and comment", 0, 2, 0, 90, nullptr},
  };
  for (const Case& c : cases) {
    Size& z = sizes[c.size];
    TIOParamsVals params(nullptr);
    params.JpegColorSpace = c.space;
    params.JpegDCTMethod = c.dct;
    params.JpegQuality = c.quality;
    if (!c.cjpeg) {
      params.JpegMarkerList.AddMarker(0xE1, reinterpret_cast<const uint8_t*>(exif.data()),
                                      static_cast<int32_t>(exif.size()));
      params.JpegMarkerList.AddMarker(0xFE, reinterpret_cast<const uint8_t*>(comment.data()),
                                      static_cast<int32_t>(comment.size()));
    }
    const TSaved bands = SaveJPEG(z.image, params, false);
    const TSaved in_order = SaveJPEG(z.image, params, true);
    ASSERT_FALSE(bands.aborted) << c.name;
    ASSERT_FALSE(in_order.aborted) << c.name;
    // Told by chunks, not by rows: the save took the road in bands.
    EXPECT_LT(bands.reports, z.h / 16) << c.name;
    EXPECT_EQ(in_order.reports, z.h) << c.name;
    EXPECT_TRUE(bands.bytes == in_order.bytes) << c.name << ": " << bands.bytes.size() << " against "
                                               << in_order.bytes.size() << " bytes";
    if (c.cjpeg) {
      const std::string jpg = dir / "cjpeg.jpg";
      ASSERT_TRUE(codec::Run(std::string("/usr/bin/cjpeg ") + c.cjpeg + " -outfile " + jpg + " " + z.ppm)) << c.name;
      EXPECT_TRUE(WithoutJFIF(bands.bytes) == WithoutJFIF(ReadFile(jpg))) << c.name;
    } else {
      TIEBitmap back;
      TIOParamsVals read(nullptr);
      bool aborted = true;
      const std::string jpg = dir / "marked.jpg";
      WriteFile(jpg, bands.bytes);
      LoadJPEG(jpg, 1, back, read, aborted);
      ASSERT_FALSE(aborted);
      ASSERT_EQ(read.JpegMarkerList.GetCount(), 2);
      EXPECT_EQ(read.JpegMarkerList.GetMarkerType(0), 0xE1);
      EXPECT_EQ(read.JpegMarkerList.GetMarkerType(1), 0xFE);
    }
  }
}

// A save in bands aborted midway stops at the next chunk, and one into a
// stream that takes nothing fails without coding the whole picture; neither
// hangs.
TEST(JpegInterop, LargePicturesSavedInBandsStopWhenAbortedOrTheStreamFails) {
  if (TThreadPool::Shared().MaxThreads() < 2) GTEST_SKIP() << "one core";
  const int w = 4099, h = 1031;
  TIEBitmap image;
  FillBitmap(image, w, h, Picture(w, h));
  TIOParamsVals params(nullptr);
  const TSaved whole = SaveJPEG(image, params, false);
  ASSERT_FALSE(whole.aborted);

  TMemoryStream s;
  Progress p;
  int reports = 0;
  p.rec.fOnProgress = [&](TObject*, int32_t) {
    if (++reports == 3) p.aborted = true;
  };
  WriteJPEGStream(&s, &image, params, p.rec);
  EXPECT_TRUE(p.aborted);
  EXPECT_EQ(reports, 3);
  EXPECT_LT(s.Size(), static_cast<int64_t>(whole.bytes.size()) / 2);

  class FullDisk : public TMemoryStream {
   public:
    int64_t offered = 0;
    int64_t Write(const void*, int64_t Count) override {
      offered += Count;
      return 0;
    }
  } full;
  Progress q;
  WriteJPEGStream(&full, &image, params, q.rec);
  EXPECT_TRUE(q.aborted);
  EXPECT_LT(full.offered, static_cast<int64_t>(whole.bytes.size()) / 2);

  // A progress routine that raises: the error comes back to the caller.
  TMemoryStream t;
  Progress r;
  reports = 0;
  r.rec.fOnProgress = [&](TObject*, int32_t) {
    if (++reports == 2) throw std::runtime_error("progress");
  };
  EXPECT_THROW(WriteJPEGStream(&t, &image, params, r.rec), std::runtime_error);
  EXPECT_EQ(reports, 2);
}

// A save that finds the pool taken (here: started inside one of its loops)
// is written in order, with the same bytes, and nothing of a start in bands
// before it.
TEST(JpegInterop, LargePicturesSavedWhereThePoolIsTakenAreWrittenInOrder) {
  if (TThreadPool::Shared().MaxThreads() < 2) GTEST_SKIP() << "one core";
  const int w = 2048, h = 2049;
  TIEBitmap image;
  FillBitmap(image, w, h, Picture(w, h));
  TIOParamsVals params(nullptr);
  params.JpegMarkerList.AddMarker(0xFE, reinterpret_cast<const uint8_t*>("taken"), 5);
  const TSaved bands = SaveJPEG(image, params, false);
  TSaved inside;
  TThreadPool::Shared().ParallelFor(2, 1, [&](int64_t first, int64_t) {
    if (first == 0) inside = SaveJPEG(image, params, false);
  });
  ASSERT_FALSE(inside.aborted);
  EXPECT_EQ(inside.reports, h);
  EXPECT_LT(bands.reports, h / 16);
  EXPECT_TRUE(inside.bytes == bands.bytes);
}

namespace {

// A load through the component, as the viewer loads a file, counting the
// bytes the stream hands out.
struct TVerdict {
  bool aborted = true;
  std::string reason;
  TIEReason why;
  int32_t valid_rows = 0;
  int32_t warnings = 0;
  int64_t bytes_read = 0;
  TIEBitmap got;
};

void LoadThroughComponent(const std::vector<uint8_t>& data, TVerdict& v) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  Counted s(data.data(), static_cast<int64_t>(data.size()));
  io->LoadFromStreamOfType(&s, ieftJPEG);
  v.aborted = io->Aborted();
  v.reason = io->AbortReason();
  v.why = io->LoadOutcome().Reason;
  v.valid_rows = io->ValidRows();
  v.warnings = io->Params()->JpegWarningTotal;
  v.bytes_read = s.given.load();
  v.got.Assign(io->IEBitmap());
}

// Data written to Jpg and loaded through the component into Verdict, and
// djpeg's picture of the file written to Ref: gives what djpeg warns
// (nothing where it finds the data sound).
std::string LoadThroughComponentBesideDjpeg(const std::vector<uint8_t>& Data, const std::string& Jpg,
                                            const std::string& Ref, TVerdict& Verdict) {
  WriteFile(Jpg, Data);
  LoadThroughComponent(Data, Verdict);
  return codec::Capture("/usr/bin/djpeg -outfile " + Ref + " " + Jpg + " 2>&1");
}

// Where a file's segment of marker M begins (its FF), or 0.
size_t SegmentAt(const std::vector<uint8_t>& f, uint8_t M) {
  for (size_t i = 2; i + 3 < f.size();) {
    if (f[i + 1] == M) return i;
    if (f[i + 1] == 0xDA) return 0;
    i += 2 + (size_t{f[i + 2]} << 8 | f[i + 3]);
  }
  return 0;
}

}  // namespace

// Every verdict of the reader on files made from a sound one (cut, flipped,
// re-tagged, with bytes or segments put in): a sound file loads whole and is
// read once, whatever lies between its scan and its end; a damaged one
// loads flagged with the rows that are still the file's, djpeg's rows; one
// the reader cannot show is refused with its cause. The pictures are large
// enough for our entropy decoder to read them.
TEST(JpegInterop, EveryVerdictIsTrue) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  const int w = 720, h = 480;
  WritePPM(dir / "src.ppm", w, h, Picture(w, h));
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -outfile " + dir / "huff.jpg " + dir / "src.ppm"));
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -arithmetic -outfile " + dir / "arith.jpg " + dir / "src.ppm"));
  const std::vector<uint8_t> huff = ReadFile(dir / "huff.jpg"), arith = ReadFile(dir / "arith.jpg");
  const auto [from, to] = ScanData(huff);
  const auto [arith_from, arith_to] = ScanData(arith);
  ASSERT_LT(from, to);
  ASSERT_LT(arith_from, arith_to);
  const size_t sof = SegmentAt(huff, 0xC0);
  ASSERT_GT(sof, 0u);

  // Bytes put in before the end marker.
  const auto before_end = [&](std::vector<uint8_t> bytes) {
    std::vector<uint8_t> f = huff;
    f.insert(f.end() - 2, bytes.begin(), bytes.end());
    return f;
  };
  const auto cut = [](const std::vector<uint8_t>& f, size_t at, bool marked) {
    std::vector<uint8_t> c(f.begin(), f.begin() + static_cast<long>(at));
    if (marked) c.insert(c.end(), {0xFF, 0xD9});
    return c;
  };
  std::vector<uint8_t> camera = huff;
  camera.insert(camera.end() - 2, 0xFF);
  std::vector<uint8_t> fewer_rows = huff;
  fewer_rows[sof + 5] = 400 >> 8;
  fewer_rows[sof + 6] = 400 & 0xFF;
  std::vector<uint8_t> twelve_bits = huff;
  twelve_bits[sof + 4] = 12;
  // 64 bits of ones halfway: no table holds a code of them.
  std::vector<uint8_t> bad_code = huff;
  size_t bad = from + (to - from) / 2;
  while (bad_code[bad - 1] == 0xFF) ++bad;
  for (size_t i = 0; i < 16; ++i) bad_code[bad + i] = i % 2 ? 0x00 : 0xFF;
  if (bad_code[bad + 16] == 0x00) bad_code[bad + 16] = 0x01;

  const int32_t block_rows = 16;  // 4:2:0
  const TIEReason kCut = JPEGReason(TJpegReason::DataEndsBeforeLastRow);
  enum class TKind { Sound, Flagged, Refused };
  struct Fixture {
    const char* name;
    std::vector<uint8_t> data;
    TKind kind;
    TIEReason reason;         // of a flagged or refused file
    int32_t valid_rows = -1;  // of a flagged one, where exact (-1: between none and all)
    int32_t rows = h;         // the rows it shows
  } fixtures[] = {
      {"a comment before the end", before_end({0xFF, 0xFE, 0x00, 0x07, 'n', 'o', 't', 'e', '!'}), TKind::Sound},
      {"an APP segment before the end", before_end({0xFF, 0xE9, 0x00, 0x04, 0x01, 0x02}), TKind::Sound},
      {"a DNL segment before the end", before_end({0xFF, 0xDC, 0x00, 0x04, h >> 8, h & 0xFF}), TKind::Sound},
      {"fill bytes before the end", before_end({0xFF, 0xFF, 0xFF}), TKind::Sound},
      {"a restart marker before the end", before_end({0xFF, 0xD3}), TKind::Sound},
      {"a camera's FF FF D9", camera, TKind::Sound},
      {"two stray bytes before the end", before_end({0x12, 0x34}), TKind::Sound},
      // Bytes the decoder does not need take no row away.
      {"six stray bytes before the end", before_end({1, 2, 3, 4, 5, 6}), TKind::Flagged,
       JPEGReason(TJpegReason::DataBeyondPicture), h},
      {"fewer rows declared than the data hold", fewer_rows, TKind::Flagged,
       JPEGReason(TJpegReason::DataBeyondPicture), 400, 400},
      {"a code no table holds", bad_code, TKind::Flagged, JPEGReason(TJpegReason::CorruptData)},
      // The rows the library had given when its codes ran into the marker:
      // it holds back the last row group above a row of blocks (two rows of
      // 4:2:0), whose colours come from the row below too.
      {"data ending inside the last row of blocks", cut(huff, to - 40, true), TKind::Flagged,
       JPEGReason(TJpegReason::CorruptData), h - block_rows - 2},
      {"cut at half", cut(huff, from + (to - from) / 2, false), TKind::Flagged, kCut},
      {"arithmetic-coded, cut at half", cut(arith, arith_from + (arith_to - arith_from) / 2, false), TKind::Flagged,
       kCut},
      {"arithmetic-coded, cut at 60 %", cut(arith, arith_from + (arith_to - arith_from) * 6 / 10, false),
       TKind::Flagged, kCut},
      {"arithmetic-coded, cut at 90 %", cut(arith, arith_from + (arith_to - arith_from) * 9 / 10, false),
       TKind::Flagged, kCut},
      // Data that end in the last row of blocks without an end marker after
      // them: the missing marker is the sign of a cut.
      {"arithmetic-coded without its end marker", cut(arith, arith.size() - 2, false), TKind::Flagged,
       kCut},
      {"samples of 12 bits", twelve_bits, TKind::Refused, JPEGReason(TJpegReason::Precision, 12)},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    const std::string ref = dir / "v.ppm";
    TVerdict v;
    const std::string warned = LoadThroughComponentBesideDjpeg(f.data, dir / "v.jpg", ref, v);
    if (f.kind == TKind::Sound) {
      EXPECT_FALSE(v.aborted) << v.reason;
      EXPECT_EQ(v.warnings, f.name == std::string("two stray bytes before the end") ? 1 : 0);
      // Decoded once: the data are read about once over.
      EXPECT_LT(v.bytes_read, static_cast<int64_t>(f.data.size()) * 5 / 4);
    } else {
      EXPECT_TRUE(v.aborted);
      EXPECT_EQ(v.why, f.reason) << v.reason;
      EXPECT_FALSE(warned.empty()) << "djpeg warns of damaged data";
    }
    if (f.kind == TKind::Refused) {
      EXPECT_EQ(v.valid_rows, 0);
      continue;
    }
    PNM want;
    ASSERT_TRUE(ReadPNM(ref, want));
    ASSERT_EQ(want.height, f.rows);
    ASSERT_EQ(v.got.Width(), w);
    ASSERT_EQ(v.got.Height(), f.rows);
    const int32_t rows = f.kind == TKind::Sound ? f.rows : v.valid_rows;
    if (f.kind == TKind::Flagged) {
      if (f.valid_rows >= 0) {
        EXPECT_EQ(v.valid_rows, f.valid_rows);
      } else {
        EXPECT_GT(v.valid_rows, h / 8);
        EXPECT_LT(v.valid_rows, h);
      }
    }
    EXPECT_EQ(DiffersFromDjpeg(v.got, want, rows), 0);
  }
}

namespace {

// The segment of marker M's table of class Class and number Id in a DHT
// segment of f: where its 16 counts begin, or 0.
size_t HuffmanTableAt(const std::vector<uint8_t>& f, int Class, int Id) {
  for (size_t i = 2; i + 3 < f.size();) {
    const size_t len = size_t{f[i + 2]} << 8 | f[i + 3];
    if (f[i + 1] == 0xDA) return 0;
    if (f[i + 1] == 0xC4)
      for (size_t t = i + 4; t + 17 <= i + 2 + len;) {
        size_t n = 0;
        for (int k = 1; k <= 16; ++k) n += f[t + k];
        if (f[t] == (Class << 4 | Id)) return t + 1;
        t += 17 + n;
      }
    i += 2 + len;
  }
  return 0;
}

// f with the header's picture height declared as Rows.
std::vector<uint8_t> WithRowsDeclared(std::vector<uint8_t> f, int Rows) {
  for (size_t i = 2; i + 8 < f.size();) {
    const uint8_t m = f[i + 1];
    if (m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC) {
      f[i + 5] = static_cast<uint8_t>(Rows >> 8);
      f[i + 6] = static_cast<uint8_t>(Rows & 0xFF);
      return f;
    }
    i += 2 + (size_t{f[i + 2]} << 8 | f[i + 3]);
  }
  return {};
}

}  // namespace

// Damaged files, small and large (read in order by our entropy decoder, or
// in bands on several threads): each is flagged,
// and shows the rows decoded from its own data before the damage, djpeg's
// rows. Bytes its decoder did not need never take decoded rows away; a
// damaged restart interval, data no picture is coded with, or arithmetic
// data cut in the last row are flagged though the library goes on.
TEST(JpegInterop, DamagedFilesShowTheRowsBeforeTheDamageOnEveryRoad) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  struct Size {
    int w, h;
  } sizes[] = {{320, 240}, {2400, 1800}};
  ASSERT_GE(int64_t{2400} * 1800, jpeg_library::kBandsFromPixels);
  for (const Size& size : sizes) {
    const int w = size.w, h = size.h;
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    WritePPM(dir / "src.ppm", w, h, Picture(w, h));
    // Grey, flat above two thirds of the way down and noise below: the AC
    // code of a coefficient of 1 is met there first.
    const int flat = h * 2 / 3 / 8 * 8;
    {
      std::vector<uint8_t> grey(static_cast<size_t>(w) * h * 3, 128);
      uint32_t seed = 7;
      for (size_t i = static_cast<size_t>(flat) * w * 3; i < grey.size(); i += 3) {
        seed = seed * 1664525u + 1013904223u;
        grey[i] = grey[i + 1] = grey[i + 2] = static_cast<uint8_t>(96 + (seed >> 26));
      }
      WritePPM(dir / "grey.ppm", w, h, grey);
    }
    const auto make = [&](const std::string& options, const std::string& src = "src.ppm") {
      const std::string out = dir / "made.jpg";
      EXPECT_TRUE(codec::Run("/usr/bin/cjpeg " + options + " -outfile " + out + " " + dir / src));
      return ReadFile(out);
    };
    const std::vector<uint8_t> huff = make("-quality 90"), arith = make("-quality 90 -arithmetic"),
                               restart = make("-quality 90 -restart 1"), prog = make("-quality 90 -progressive");
    const int32_t block_rows = 16;  // 4:2:0

    std::vector<uint8_t> stray = huff;
    stray.insert(stray.end() - 2, 16, 0x5A);
    const auto [from, to] = ScanData(huff);
    // FF 00 pairs half way down: 64 one bits, a code no table holds.
    std::vector<uint8_t> ff00 = huff;
    {
      size_t at = from + (to - from) / 2;
      while (ff00[at - 1] == 0xFF) ++at;
      for (int i = 0; i < 8; ++i) ff00.insert(ff00.begin() + static_cast<long>(at), {0xFF, 0x00});
    }
    // The second half of the interval (a row of blocks) half way down lost.
    std::vector<uint8_t> interval = restart;
    const std::vector<size_t> markers = RestartMarkers(restart);
    ASSERT_GT(markers.size(), 8u);
    const size_t k = markers.size() / 2;
    interval.erase(interval.begin() + static_cast<long>((markers[k - 1] + markers[k]) / 2),
                   interval.begin() + static_cast<long>(markers[k]));
    const auto [arith_from, arith_to] = ScanData(arith);
    const std::vector<uint8_t> arith_cut(arith.begin(), arith.begin() + static_cast<long>(arith_to - 40));
    // The luminance AC code of a coefficient of 1 read as one 15 places
    // later: the noise's first block pushes past its end.
    std::vector<uint8_t> past_block = make("-quality 90 -grayscale", "grey.ppm");
    {
      const size_t t = HuffmanTableAt(past_block, 1, 0);
      ASSERT_GT(t, 0u);
      size_t n = 0;
      for (int l = 0; l < 16; ++l) n += past_block[t + l];
      bool found = false;
      for (size_t i = t + 16; i < t + 16 + n; ++i)
        if (past_block[i] == 0x01) past_block[i] = 0xF1, found = true;
      ASSERT_TRUE(found);
    }
    const int declared = h * 5 / 6;
    enum class TReason { Damaged, Beyond, Cut, Stray };
    struct Fixture {
      const char* name;
      std::vector<uint8_t> data;
      TReason reason;
      int32_t valid_rows;  // -1: between none and all; -2: in the last two rows of blocks
      int32_t rows;
    } fixtures[] = {
        {"stray bytes before the end", stray, TReason::Beyond, h, h},
        {"FF 00 in the scan", ff00, TReason::Damaged, -1, h},
        // The rows the library had given when the interval's codes ran into
        // the marker (it holds back the last row group, two rows of 4:2:0).
        {"a restart interval cut", interval, TReason::Damaged, static_cast<int32_t>(k) * block_rows - 2, h},
        {"arithmetic data cut in the last row", arith_cut, TReason::Cut, -2, h},
        {"data past the block", past_block, TReason::Damaged, flat, h},
        {"fewer rows declared, sequential", WithRowsDeclared(huff, declared), TReason::Beyond, declared, declared},
        {"fewer rows declared, restart-coded", WithRowsDeclared(restart, declared), TReason::Beyond, declared,
         declared},
        {"fewer rows declared, arithmetic", WithRowsDeclared(arith, declared), TReason::Beyond, declared, declared},
        // Met between the scans, before the library gives any row.
        {"fewer rows declared, progressive", WithRowsDeclared(prog, declared), TReason::Stray, 0, declared},
    };
    for (const Fixture& f : fixtures) {
      SCOPED_TRACE(f.name);
      const std::string ref = dir / "v.pnm";
      TVerdict v;
      const std::string warned = LoadThroughComponentBesideDjpeg(f.data, dir / "v.jpg", ref, v);
      EXPECT_TRUE(v.aborted);
      EXPECT_FALSE(warned.empty()) << "djpeg warns of damaged data";
      EXPECT_EQ(v.why, JPEGReason(f.reason == TReason::Damaged  ? TJpegReason::CorruptData
                                  : f.reason == TReason::Beyond ? TJpegReason::DataBeyondPicture
                                  : f.reason == TReason::Stray  ? TJpegReason::StrayBytes
                                                                : TJpegReason::DataEndsBeforeLastRow))
          << v.reason;
      PNM want;
      ASSERT_TRUE(ReadPNM(ref, want));
      ASSERT_EQ(want.height, f.rows);
      ASSERT_EQ(v.got.Height(), f.rows);
      if (f.valid_rows >= 0) {
        EXPECT_EQ(v.valid_rows, f.valid_rows);
      } else {
        EXPECT_GT(v.valid_rows, f.valid_rows == -2 ? h - 2 * block_rows : 0);
        EXPECT_LT(v.valid_rows, h);
      }
      EXPECT_EQ(DiffersFromDjpeg(v.got, want, v.valid_rows), 0);
    }
  }
}

// A picture whose scan holds a code no table has (FF 00 pairs half way
// down), read whole and at a half, a quarter and an eighth of its size as
// thumbnails and previews read it: each read is flagged for damaged data
// and keeps the rows above the damage at its own scale, djpeg's rows at that
// scale, and none of the rows djpeg's read of the damaged file gets wrong.
TEST(JpegInterop, ACodeNoTableHoldsIsFlaggedWhereItIsMetAtEveryScale) {
  if (!HavePeers()) GTEST_SKIP() << "cjpeg/djpeg not installed";
  Folder dir;
  WritePPM(dir / "src.ppm", 640, 480, Picture(640, 480));
  const std::string sound = dir / "sound.jpg", damaged = dir / "damaged.jpg";
  ASSERT_TRUE(codec::Run("/usr/bin/cjpeg -quality 90 -outfile " + sound + " " + dir / "src.ppm"));
  std::vector<uint8_t> ff00 = ReadFile(sound);
  const auto [from, to] = ScanData(ff00);
  size_t at = from + (to - from) / 2;
  while (ff00[at - 1] == 0xFF) ++at;
  for (int i = 0; i < 8; ++i) ff00.insert(ff00.begin() + static_cast<long>(at), {0xFF, 0x00});
  WriteFile(damaged, ff00);
  for (const int scale : {1, 2, 4, 8}) {
    SCOPED_TRACE(scale);
    const std::string option = " -scale 1/" + std::to_string(scale) + " -outfile ";
    PNM want, spoiled;
    codec::Run("/usr/bin/djpeg" + option + dir / "want.pnm" + " " + sound);
    codec::Run("/usr/bin/djpeg" + option + dir / "spoiled.pnm" + " " + damaged);
    ASSERT_TRUE(ReadPNM(dir / "want.pnm", want));
    ASSERT_TRUE(ReadPNM(dir / "spoiled.pnm", spoiled));
    // The first row djpeg's read of the damaged file gets wrong.
    int32_t wrong = 0;
    while (wrong < want.height && std::equal(want.samples.begin() + int64_t{wrong} * want.width * 3,
                                             want.samples.begin() + int64_t{wrong + 1} * want.width * 3,
                                             spoiled.samples.begin() + int64_t{wrong} * want.width * 3))
      ++wrong;
    ASSERT_LT(wrong, want.height);
    TOwned<TImagoIO> io(new TImagoIO(nullptr));
    io->Params()->JpegScale = static_cast<uint8_t>(scale == 1 ? 1 : scale == 2 ? 2 : scale == 4 ? 3 : 4);
    io->LoadFromFile(damaged);
    EXPECT_TRUE(io->Aborted());
    EXPECT_EQ(io->LoadOutcome().Reason, JPEGReason(TJpegReason::CorruptData)) << io->AbortReason();
    ASSERT_EQ(io->IEBitmap()->Height(), want.height);
    EXPECT_LE(io->ValidRows(), wrong);
    EXPECT_GT(io->ValidRows(), wrong - 16 / scale - 2);
    EXPECT_EQ(DiffersFromDjpeg(*io->IEBitmap(), want, io->ValidRows()), 0);
  }
}
