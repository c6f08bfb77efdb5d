// imaging_verdicts: loads files as the viewer loads them and tells, for each,
// the verdict and what the view would draw, so that a damaged file can be
// judged beside a peer's read of it.
//
//   imaging_verdicts [--frame N] [--out DIR] FILE...
//
// One component loads every file in turn, as the viewer loads its next
// picture. For each file it prints a line, fields separated by tabs:
//   sound|flagged  valid  decoded  width  height  from_bottom  reason  file
// and, with --out, writes the bitmap as DIR/<index>.ppm (8-bit RGB).
// --frame N asks for the Nth frame or page of GIF, TIFF, DCX and ICO files.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "imaging/io/TImagoIO.h"
#include "imaging/io/TIOParamsVals.h"
#include "imaging/model/TIEBitmap.h"

namespace {

void WritePpm(TIEBitmap& b, const std::string& Name) {
  FILE* f = std::fopen(Name.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", b.Width(), b.Height());
  std::vector<unsigned char> row(static_cast<size_t>(b.Width()) * 3);
  for (int32_t y = 0; y < b.Height(); ++y) {
    for (int32_t x = 0; x < b.Width(); ++x) {
      const TRGB p = b.GetPixelRGB(x, y);
      row[x * 3] = p.r;
      row[x * 3 + 1] = p.g;
      row[x * 3 + 2] = p.b;
    }
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  std::string out;
  int frame = 0, index = 0;
  TImagoIO io(nullptr);
  io.IEBitmap()->MemoryThreshold = int64_t{1} << 40;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--out" && i + 1 < argc) { out = argv[++i]; continue; }
    if (a == "--frame" && i + 1 < argc) { frame = std::atoi(argv[++i]); continue; }
    TIOParamsVals* p = io.Params();
    p->ImageIndex = p->GifImageIndex = p->TiffImageIndex = p->DcxImageIndex = p->IcoImageIndex = frame;
    try {
      io.LoadFromFile(a);
    } catch (const std::exception&) {
    }
    const TIELoadOutcome o = io.LoadOutcome();
    TIEBitmap& b = *io.IEBitmap();
    std::printf("%s\t%d\t%d\t%d\t%d\t%d\t%s\t%s\n", io.Aborted() ? "flagged" : "sound", io.ValidRows(),
                io.DecodedRows(), b.Width(), b.Height(), o.RowsFromBottom ? 1 : 0, io.AbortReason().c_str(),
                a.c_str());
    std::fflush(stdout);
    if (!out.empty() && b.Width() > 0) WritePpm(b, out + "/" + std::to_string(index) + ".ppm");
    ++index;
  }
  return 0;
}
