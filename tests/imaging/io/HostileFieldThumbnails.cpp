// Files of the field generator loaded as a thumbnail is: small JPEG pictures
// of every coding whose frame claims a huge size, read at the smallest scale
// that covers a 16 x 16 view. A reduced load decodes every block of what it
// measures all the same, so a claim must cost it no more than a full load.
#include <random>
#include <string>
#include <vector>

#include "HostileFields.h"
#include "JpegLibrarySupport.h"
#include "imaging/io/IEFormats.h"

namespace hostile {

namespace {

// 64 x 64 of noise, so that no coding describes it in fewer bytes.
std::vector<uint8_t> NoiseJPEG(bool arithmetic, bool progressive) {
  std::mt19937 rng(7);
  std::vector<uint8_t> rgb(64 * 64 * 3);
  for (uint8_t& b : rgb) b = static_cast<uint8_t>(rng());
  return jpeg_support::Compress(64, 64, 3, rgb.data(), 64 * 3, 90, [&](jpeg_compress_struct& c) {
    c.arith_code = arithmetic ? TRUE : FALSE;
    if (progressive) jpeg_simple_progression(&c);
  });
}

// The picture with its frame claiming Width x Height.
std::vector<uint8_t> Claiming(std::vector<uint8_t> f, int Width, int Height) {
  for (size_t at = 2; at + 9 < f.size(); ++at) {
    const uint8_t m = f[at + 1];
    if (f[at] != 0xFF || m < 0xC0 || m > 0xCF || m == 0xC4 || m == 0xC8 || m == 0xCC) continue;
    f[at + 5] = static_cast<uint8_t>(Height >> 8);
    f[at + 6] = static_cast<uint8_t>(Height);
    f[at + 7] = static_cast<uint8_t>(Width >> 8);
    f[at + 8] = static_cast<uint8_t>(Width);
    break;
  }
  return f;
}

}  // namespace

std::vector<TCase> Thumbnails() {
  std::vector<TCase> cases;
  for (bool arithmetic : {false, true})
    for (bool progressive : {false, true}) {
      const std::string reader = std::string("JPEG ") + (arithmetic ? "arithmetic" : "Huffman") +
                                 (progressive ? " progressive" : " sequential");
      for (const auto& [w, h] : {std::pair{65500, 65500}, std::pair{65303, 16625}, std::pair{65500, 4000}}) {
        TCase c{reader, "claiming " + std::to_string(w) + " x " + std::to_string(h) + ", as a thumbnail", ieftJPEG, 0,
                [=] { return Claiming(NoiseJPEG(arithmetic, progressive), w, h); }};
        c.thumbnail = true;
        cases.push_back(std::move(c));
      }
    }
  return cases;
}

}  // namespace hostile
