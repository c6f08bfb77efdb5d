// The X screen as ImageMagick's import saves it, read back as 8-bit RGB:
// what a user would see, checked pixel by pixel.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace test_screen {

struct TScreenImage {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  // 0xRRGGBB; 0xFFFFFFFF outside the image.
  uint32_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0xFFFFFFFFu;
    const uint8_t* p = &Rgb[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
  }
};

// A binary PPM (P6) as import writes it: samples of 8 or 16 bits (the high
// byte kept).
inline bool ReadPpm(const std::string& Path, TScreenImage& Img) {
  std::ifstream in(Path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> Img.Width >> Img.Height >> maxval;
  if (!in || magic != "P6" || (maxval != 255 && maxval != 65535) || Img.Width <= 0 ||
      Img.Height <= 0 || Img.Width > 10000 || Img.Height > 10000)
    return false;
  in.get();
  const size_t samples = size_t(Img.Width) * size_t(Img.Height) * 3, bytes = maxval == 255 ? 1 : 2;
  std::vector<uint8_t> raw(samples * bytes);
  in.read(reinterpret_cast<char*>(raw.data()), std::streamsize(raw.size()));
  if (!in) return false;
  Img.Rgb.resize(samples);
  for (size_t i = 0; i < samples; ++i) Img.Rgb[i] = raw[i * bytes];
  return true;
}

// The whole screen of $DISPLAY, saved to Path and read back.
inline bool Shoot(const std::string& Path, TScreenImage& Img) {
  if (std::system(("/usr/bin/import -window root 'ppm:" + Path + "'").c_str()) != 0) return false;
  return ReadPpm(Path, Img);
}

// A colour as six hexadecimal digits, for messages that say which it was.
inline std::string Hex(uint32_t Rgb) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", Rgb);
  return b;
}

}  // namespace test_screen
