// Runs the peer tools (ImageMagick, netpbm) in a temporary folder and reads
// the portable any-map files (8 and 16 bits) they decode to.
#pragma once

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/support/Command.h"

namespace peer {

namespace fs = std::filesystem;

inline const char* kConvert = "/usr/bin/convert";

inline bool Available(const char* tool) { return ::access(tool, X_OK) == 0; }

// Runs a shell command; true on exit status 0.
inline bool Run(const std::string& cmd) { return std::system(("(" + cmd + ") 2>/dev/null").c_str()) == 0; }

// The standard output of a command (empty on failure).
using test_command::Capture;

// An image as RGBA bytes, row 0 on top.
struct Image {
  int width = 0, height = 0;
  bool has_alpha = false;
  std::vector<uint8_t> rgba;
  const uint8_t* At(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

class Folder {
 public:
  Folder() {
    path_ = fs::temp_directory_path() /
            ("nbv-io-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
  static inline int counter_ = 0;
};

inline std::vector<uint8_t> ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A decoded any-map: samples row by row, depth channels each, max value.
struct PNM {
  int width = 0, height = 0, depth = 0, maxval = 0;
  bool bits = false;  // P4: one bit a pixel, 1 black
  std::vector<uint16_t> samples;
  uint16_t At(int x, int y, int c) const {
    return samples[(static_cast<size_t>(y) * width + x) * depth + c];
  }
};

// P4, P5, P6 and P7, 8 or 16 bits; false when the file is not one.
inline bool ParsePNM(const std::vector<uint8_t>& d, PNM& img) {
  size_t i = 0;
  auto skip_space = [&] {
    while (i < d.size()) {
      if (d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
      } else if (std::isspace(d[i])) {
        ++i;
      } else {
        break;
      }
    }
  };
  auto token = [&] {
    skip_space();
    std::string t;
    while (i < d.size() && !std::isspace(d[i])) t += static_cast<char>(d[i++]);
    return t;
  };
  const std::string magic = token();
  if (magic == "P7") {
    std::string key;
    while ((key = token()) != "ENDHDR" && !key.empty()) {
      if (key == "WIDTH") img.width = std::stoi(token());
      else if (key == "HEIGHT") img.height = std::stoi(token());
      else if (key == "DEPTH") img.depth = std::stoi(token());
      else if (key == "MAXVAL") img.maxval = std::stoi(token());
      else if (key == "TUPLTYPE") token();
    }
  } else if (magic == "P4" || magic == "P5" || magic == "P6") {
    img.width = std::stoi(token());
    img.height = std::stoi(token());
    img.maxval = magic == "P4" ? 1 : std::stoi(token());
    img.depth = magic == "P6" ? 3 : 1;
  } else {
    return false;
  }
  ++i;  // the single white-space character after the header
  const size_t n = static_cast<size_t>(img.width) * img.height * img.depth;
  img.samples.resize(n);
  if (magic == "P4") {
    img.bits = true;
    const size_t row = (static_cast<size_t>(img.width) + 7) / 8;
    if (i + row * img.height > d.size()) return false;
    for (int y = 0; y < img.height; ++y)
      for (int x = 0; x < img.width; ++x)  // 1 is black: as a grey of max 1
        img.samples[static_cast<size_t>(y) * img.width + x] =
            (d[i + y * row + x / 8] >> (7 - x % 8)) & 1 ? 0 : 1;
    return true;
  }
  const size_t bytes = img.maxval > 255 ? 2 : 1;
  if (i + n * bytes > d.size()) return false;
  for (size_t k = 0; k < n; ++k)
    img.samples[k] = bytes == 2 ? static_cast<uint16_t>(d[i + 2 * k] << 8 | d[i + 2 * k + 1])
                                : d[i + k];
  return true;
}

inline bool ReadPNM(const std::string& file, PNM& img) { return ParsePNM(ReadFile(file), img); }

// Reads P4 files and P5, P6 and P7 files with a maximum value of 255 into
// RGBA.
inline bool ReadPNM(const std::string& file, Image& img) {
  PNM pnm;
  if (!ParsePNM(ReadFile(file), pnm)) return false;
  if ((pnm.maxval != 255 && !pnm.bits) || pnm.depth < 1) return false;
  img.width = pnm.width;
  img.height = pnm.height;
  const int depth = pnm.depth;
  img.has_alpha = depth == 2 || depth == 4;
  img.rgba.assign(static_cast<size_t>(img.width) * img.height * 4, 255);
  for (size_t i = 0; i < static_cast<size_t>(img.width) * img.height; ++i) {
    const uint16_t* s = &pnm.samples[i * depth];
    uint8_t* p = &img.rgba[i * 4];
    if (pnm.bits) {
      p[0] = p[1] = p[2] = s[0] ? 255 : 0;
    } else if (depth <= 2) {
      p[0] = p[1] = p[2] = static_cast<uint8_t>(s[0]);
      if (depth == 2) p[3] = static_cast<uint8_t>(s[1]);
    } else {
      p[0] = static_cast<uint8_t>(s[0]);
      p[1] = static_cast<uint8_t>(s[1]);
      p[2] = static_cast<uint8_t>(s[2]);
      if (depth == 4) p[3] = static_cast<uint8_t>(s[3]);
    }
  }
  return true;
}

// Writes a P6 file.
inline void WritePPM(const std::string& file, int w, int h, const std::vector<uint8_t>& rgb) {
  std::ofstream out(file, std::ios::binary);
  out << "P6\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// Pillow and gdk-pixbuf (through python3-gi) decode a file to RGBA; both
// say whether the picture has alpha. False when the peer refuses the file.
inline const char* kPython = "/usr/bin/python3";
inline bool HasPillow() { return Run(std::string(kPython) + " -c 'import PIL.Image'"); }
inline bool HasPixbuf() {
  return Run(std::string(kPython) +
             " -c 'import gi; gi.require_version(\"GdkPixbuf\", \"2.0\"); from gi.repository import GdkPixbuf'");
}

// Reads what the scripts below write: "width height alpha", a line feed,
// then the RGBA bytes.
inline bool ReadRGBADump(const std::string& file, Image& img) {
  const std::vector<uint8_t> d = ReadFile(file);
  size_t i = 0;
  int v[3] = {0, 0, 0};
  for (int& x : v) {
    while (i < d.size() && d[i] == ' ') ++i;
    while (i < d.size() && std::isdigit(d[i])) x = x * 10 + (d[i++] - '0');
  }
  if (i >= d.size() || d[i] != '\n') return false;
  img.width = v[0];
  img.height = v[1];
  img.has_alpha = v[2] != 0;
  img.rgba.assign(d.begin() + static_cast<std::ptrdiff_t>(i) + 1, d.end());
  return img.rgba.size() == static_cast<size_t>(img.width) * img.height * 4;
}

// Commands that decode every file named to File + ".pillow" and File +
// ".pixbuf" (what ReadRGBADump reads), one interpreter for all of them; a
// file the peer refuses gets no such file. Truncated, Pillow keeps what it
// decoded of a file whose data fail it.
inline std::string PillowDecodeCommand(const std::vector<std::string>& files, bool Truncated = false) {
  std::string cmd = std::string(kPython) +
                    " -c 'import sys, PIL.Image, PIL.ImageFile\n"
                    "PIL.ImageFile.LOAD_TRUNCATED_IMAGES = " + (Truncated ? "True" : "False") + "\n"
                    "for f in sys.argv[1:]:\n"
                    " try:\n"
                    "  im = PIL.Image.open(f); a = im.mode in (\"RGBA\", \"LA\", \"PA\") or \"transparency\" in im.info\n"
                    "  b = im.convert(\"RGBA\").tobytes()\n"
                    "  open(f + \".pillow\", \"wb\").write(b\"%d %d %d\\n\" % (im.width, im.height, a) + b)\n"
                    " except Exception: pass'";
  for (const std::string& f : files) cmd += " '" + f + "'";
  return cmd;
}
inline std::string PixbufDecodeCommand(const std::vector<std::string>& files) {
  std::string cmd = std::string(kPython) +
                    " -c 'import sys, gi; gi.require_version(\"GdkPixbuf\", \"2.0\"); from gi.repository import GdkPixbuf\n"
                    "for f in sys.argv[1:]:\n"
                    " try:\n"
                    "  p = GdkPixbuf.Pixbuf.new_from_file(f)\n"
                    "  w, h, n, s, d = p.get_width(), p.get_height(), p.get_n_channels(), p.get_rowstride(), p.get_pixels()\n"
                    "  b = b\"\".join(bytes(d[y * s + x * n:y * s + x * n + n]) + (b\"\" if n == 4 else b\"\\xff\") "
                    "for y in range(h) for x in range(w))\n"
                    "  open(f + \".pixbuf\", \"wb\").write(b\"%d %d %d\\n\" % (w, h, p.get_has_alpha()) + b)\n"
                    " except Exception: pass'";
  for (const std::string& f : files) cmd += " '" + f + "'";
  return cmd;
}

inline bool DecodeWithPillow(const std::string& file, Image& img, bool Truncated = false) {
  fs::remove(file + ".pillow");
  return Run(PillowDecodeCommand({file}, Truncated)) && ReadRGBADump(file + ".pillow", img);
}

inline bool DecodeWithPixbuf(const std::string& file, Image& img) {
  fs::remove(file + ".pixbuf");
  return Run(PixbufDecodeCommand({file})) && ReadRGBADump(file + ".pixbuf", img);
}

// Decodes every file of Files with ImageMagick (its first frame, at 8 bits)
// and with Pillow, one run of each for them all, and hands Judge each
// file's index, the peer's name and the peer's picture (null where the peer
// refused the file).
inline void DecodeWithImageMagickAndPillow(
    const std::vector<std::string>& files,
    const std::function<void(size_t Index, const std::string& Peer, const Image* Got)>& judge) {
  std::string magick;
  for (const std::string& f : files) {
    fs::remove(f + ".pam");
    fs::remove(f + ".pillow");
    magick += std::string(kConvert) + " '" + f + "[0]' -depth 8 pam:'" + f + ".pam'; ";
  }
  Run(magick);
  Run(PillowDecodeCommand(files));
  for (size_t i = 0; i < files.size(); ++i) {
    Image im, pillow;
    judge(i, "ImageMagick", ReadPNM(files[i] + ".pam", im) ? &im : nullptr);
    judge(i, "Pillow", ReadRGBADump(files[i] + ".pillow", pillow) ? &pillow : nullptr);
  }
}

// Files of the pixel layouts users open, each made by the peers from one
// 8-bit PPM (the picture): name and file. Names: "photo", "RGBA", "grey
// with alpha", "16-bit RGB", "grey", "16-bit grey", "grey TIFF" (8-bit
// levels as a grey TIFF loads), "palette TIFF" (200 colours in an 8-bit
// palette, as such a TIFF loads), "4 colours" (2-bit palette),
// "8 colours" and "32 colours" (3- and 5-bit GIF tables), "16 colours"
// (4-bit palette), "256 colours" (GIF), "8-bit BMP", "two colours" (navy
// and orange, 1-bit palette), "black and white", "RGB555" (16-bit BMP),
// "CMYK" (JPEG).
struct LayoutSource {
  std::string name, file;
};
inline std::vector<LayoutSource> MakeLayoutSources(const Folder& dir, const std::string& ppm,
                                                   const std::vector<std::string>& names) {
  const std::string im = std::string(kConvert) + " '" + ppm + "' ";
  const std::string bits = "ppmtopgm '" + ppm + "' | pgmtopbm -threshold";
  const struct {
    const char* name;
    const char* ext;
    std::string make;  // writes to {out}
  } kinds[] = {
      {"photo", "ppm", "cat '" + ppm + "' > {out}"},
      {"RGBA", "png", im + "-alpha set -channel A -fx 'i/w' +channel png32:{out}"},
      {"grey with alpha", "png",
       im + "-colorspace gray -alpha set -channel A -fx 'j/h' +channel -depth 8 -define png:color-type=4 {out}"},
      {"16-bit RGB", "png", im + "-depth 16 png48:{out}"},
      {"grey", "png", "ppmtopgm '" + ppm + "' | pnmtopng > {out}"},
      {"16-bit grey", "png", "ppmtopgm '" + ppm + "' | pamdepth 65535 | pnmtopng > {out}"},
      {"grey TIFF", "tif", "ppmtopgm '" + ppm + "' | pamtotiff > {out}"},
      {"palette TIFF", "tif", im + "-colors 200 -type palette -compress none {out}"},
      {"4 colours", "png", "pnmquant 4 '" + ppm + "' | pnmtopng > {out}"},
      {"8 colours", "gif", im + "-colors 8 {out}"},
      {"32 colours", "gif", im + "-colors 32 {out}"},
      {"16 colours", "png", "pnmquant 16 '" + ppm + "' | pnmtopng > {out}"},
      {"256 colours", "gif", im + "-colors 256 {out}"},
      {"8-bit BMP", "bmp", im + "-colors 200 -type palette -define bmp:format=bmp3 -compress none {out}"},
      {"two colours", "png", bits + " | pgmtoppm navy-orange | pnmtopng > {out}"},
      {"black and white", "png", bits + " | pnmtopng > {out}"},
      {"RGB555", "bmp", im + "-define bmp:subtype=RGB555 {out}"},
      {"CMYK", "jpg", im + "-colorspace cmyk -quality 95 {out}"},
  };
  std::vector<LayoutSource> made;
  for (const std::string& name : names)
    for (const auto& k : kinds) {
      if (name != k.name) continue;
      const std::string out = dir / ("source-" + std::to_string(made.size()) + "." + k.ext);
      std::string cmd = k.make;
      cmd.replace(cmd.find("{out}"), 5, "'" + out + "'");
      if (Run(cmd)) made.push_back({name, out});
    }
  return made;
}

}  // namespace peer
