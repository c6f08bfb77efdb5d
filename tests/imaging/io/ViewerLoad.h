#pragma once
// A file loaded as the viewer loads a file by its name, for the tests that
// compare what it shows with what the peers read.
#include <gtest/gtest.h>

#include <string>

#include "imaging/io/TImagoIO.h"
#include "rtl/TObject.h"

inline TOwned<TImagoIO> LoadAsTheViewer(const std::string& File) {
  TOwned<TImagoIO> io(new TImagoIO(nullptr));
  io->LoadFromFile(File);
  EXPECT_FALSE(io->Aborted()) << File;
  return io;
}
