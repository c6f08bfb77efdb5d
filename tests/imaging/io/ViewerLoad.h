#pragma once
// A file loaded as the viewer loads a file by its name, for the tests that
// compare what it shows with what the peers read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PeerSupport.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/TObject.h"

inline TOwned<TImagoIO> LoadAsTheViewer(const std::string& File) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromFile(File);
  EXPECT_FALSE(io->Aborted()) << File;
  return io;
}

// The picture as the viewer shows it, as RGBA.
inline peer::Image Shown(TIEBitmap* b) {
  peer::Image img;
  img.width = b->Width();
  img.height = b->Height();
  img.has_alpha = b->HasAlphaChannel();
  img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const TRGB c = b->GetPixelRGB(x, y);
      uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = img.has_alpha ? b->GetAlpha(x, y) : 255;
    }
  return img;
}

// Reads each of Files back as the viewer opens a file, and with ImageMagick
// and Pillow, and hands Judge each file's index, the reader's name
// ("viewer", "ImageMagick", "Pillow") and the picture it shows (null where
// it refused the file).
inline void ReadBackByEveryReader(
    const std::vector<std::string>& Files,
    const std::function<void(size_t Index, const std::string& Reader, const peer::Image* Got)>& Judge) {
  for (size_t i = 0; i < Files.size(); ++i) {
    TOwned<TImagoIO> back(new TImagoIO(nullptr));
    back->LoadFromFile(Files[i]);
    const peer::Image viewer = Shown(back->IEBitmap());
    Judge(i, "viewer", back->Aborted() ? nullptr : &viewer);
  }
  peer::DecodeWithImageMagickAndPillow(Files, Judge);
}
