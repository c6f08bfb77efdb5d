// Builds small AVI files for the tests: RIFF chunks and lists, and a file of
// 8-bit run-length frames.
#pragma once

#include <cstdint>
#include <vector>

#include "rtl/ByteOrder.h"

namespace avi {

inline std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c(id, id + 4);
  AppendLE32(c, static_cast<uint32_t>(data.size()));
  c.insert(c.end(), data.begin(), data.end());
  if (data.size() & 1) c.push_back(0);
  return c;
}
inline std::vector<uint8_t> List(const char* type, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> d(type, type + 4);
  d.insert(d.end(), body.begin(), body.end());
  return Chunk("LIST", d);
}


// Four characters as the little-endian code a RIFF file stores.
inline uint32_t FourCC(const char* c) {
  return uint32_t{uint8_t(c[0])} | uint32_t{uint8_t(c[1])} << 8 | uint32_t{uint8_t(c[2])} << 16 |
         uint32_t{uint8_t(c[3])} << 24;
}

// An AVI of one video stream of W x H: its handler (four characters) and
// compression code, its bits a pixel and colour table (4 bytes an entry),
// and its frames, the first a key frame.
inline std::vector<uint8_t> VideoAVI(const char* handler, uint32_t compression, uint16_t bits, int w, int h,
                                     const std::vector<uint8_t>& palette,
                                     const std::vector<std::vector<uint8_t>>& frames) {
  std::vector<uint8_t> avih;
  AppendLE32(avih, 40000);
  for (int i = 0; i < 3; ++i) AppendLE32(avih, 0);
  AppendLE32(avih, static_cast<uint32_t>(frames.size()));
  AppendLE32(avih, 0);
  AppendLE32(avih, 1);
  AppendLE32(avih, 0);
  AppendLE32(avih, static_cast<uint32_t>(w));
  AppendLE32(avih, static_cast<uint32_t>(h));
  for (int i = 0; i < 4; ++i) AppendLE32(avih, 0);
  std::vector<uint8_t> strh = {'v', 'i', 'd', 's'};
  AppendLE32(strh, FourCC(handler));
  for (uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, static_cast<uint32_t>(frames.size()), 0u, 0xFFFFFFFFu, 0u}) AppendLE32(strh, v);
  for (int i = 0; i < 4; ++i) AppendLE16(strh, static_cast<uint16_t>(i == 2 ? w : i == 3 ? h : 0));
  std::vector<uint8_t> strf;
  AppendLE32(strf, 40);
  AppendLE32(strf, static_cast<uint32_t>(w));
  AppendLE32(strf, static_cast<uint32_t>(h));
  AppendLE16(strf, 1);
  AppendLE16(strf, bits);
  AppendLE32(strf, compression);
  AppendLE32(strf, 0);
  AppendLE32(strf, 0);
  AppendLE32(strf, 0);
  AppendLE32(strf, static_cast<uint32_t>(palette.size() / 4));
  AppendLE32(strf, 0);
  strf.insert(strf.end(), palette.begin(), palette.end());
  std::vector<uint8_t> strl = Chunk("strh", strh);
  const auto f = Chunk("strf", strf);
  strl.insert(strl.end(), f.begin(), f.end());
  std::vector<uint8_t> hdrl = Chunk("avih", avih);
  const auto sl = List("strl", strl);
  hdrl.insert(hdrl.end(), sl.begin(), sl.end());
  std::vector<uint8_t> movi, idx;
  for (const auto& fr : frames) {
    AppendLE32(idx, 0x63643030);  // "00dc"
    AppendLE32(idx, &fr == &frames[0] ? 0x10 : 0);
    AppendLE32(idx, static_cast<uint32_t>(4 + movi.size()));
    AppendLE32(idx, static_cast<uint32_t>(fr.size()));
    const auto c = Chunk("00dc", fr);
    movi.insert(movi.end(), c.begin(), c.end());
  }
  std::vector<uint8_t> body = {'A', 'V', 'I', ' '};
  for (const auto& part : {List("hdrl", hdrl), List("movi", movi), Chunk("idx1", idx)})
    body.insert(body.end(), part.begin(), part.end());
  return Chunk("RIFF", body);
}

// An AVI of 8-bit run-length frames (ffmpeg decodes them but cannot make
// them): 8 x 4, a key frame of runs and absolute runs, then a frame that
// skips ahead and paints three pixels over the previous one.
inline std::vector<uint8_t> RunLengthAVI() {
  const int w = 8, h = 4;
  std::vector<std::vector<uint8_t>> frames(2);
  for (int y = 0; y < h; ++y) {
    auto& f = frames[0];
    const uint8_t y8 = static_cast<uint8_t>(y);
    f.insert(f.end(), {4, static_cast<uint8_t>(y * 10 + 1), 0, 4, y8, uint8_t(y8 + 1), uint8_t(y8 + 2),
                       uint8_t(y8 + 3), 0, 0});
  }
  frames[0].insert(frames[0].end(), {0, 1});
  frames[1] = {0, 2, 2, 1, 3, 200, 0, 1};
  std::vector<uint8_t> palette;
  for (int i = 0; i < 256; ++i)
    palette.insert(palette.end(), {static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 5), static_cast<uint8_t>(i * 3), 0});
  return VideoAVI("mrle", 1, 8, w, h, palette, frames);  // run-length, 8 bits
}

// An AVI of one motion-JPEG frame of W x H.
inline std::vector<uint8_t> MotionJPEGAVI(const std::vector<uint8_t>& jpeg, int w, int h) {
  return VideoAVI("MJPG", FourCC("MJPG"), 24, w, h, {}, {jpeg});
}

}  // namespace avi
