// Saving a 6000 x 4000 (24-megapixel, 72 MB) uncompressed TIFF through the
// main window's save road, beside the front end's own write of the same
// picture: what the road adds to the writer and to the file system's flush.
//
// The program runs on the headless backend with the picture opened; the
// save dialog is answered with a name at once, so the road times from the
// click on the save item to the file in place. Beside it, in the same
// process and on the same picture: the bare write (TImagoIO.SaveToFile), the
// bare write made durable (fsync, as the road's atomic writer does), and
// the bare load and write. Medians of alternating rounds; the road's ratio
// to the durable bare write is printed (aim: at most 1.3).
// The encrypted-save road is timed too, for the same picture written as
// that TIFF and as a JPEG, beside the plain road to the same JPEG: what the
// coding under a pass phrase adds to a save.
// `app_save_bench --rounds N` sets the rounds (5 by default);
// `app_save_bench --road-child DIR` saves once through the road into DIR,
// for running under a profiler.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/Program.h"
#include "app/TfrmMain.h"
#include "app/TfrmPassword.h"
#include "bench/Median.h"
#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "platform/Backend.h"
#include "toolbar/TTBKButton.h"
#include "toolbar/TTBKItem.h"
#include "ui/TApplication.h"
#include "ui/TComboBox.h"
#include "ui/TEdit.h"
#include "ui/TScreen.h"

namespace {

constexpr int kW = 6000, kH = 4000;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Timed(const std::function<void()>& Work) {
  const auto t0 = std::chrono::steady_clock::now();
  Work();
  return Since(t0);
}

bool Durable(const std::string& File) {
  const int fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The picture, and the program started with it opened.
std::string StartOnPicture(const std::string& Dir) {
  setenv("NOBRIVO_CONFIG_DIR", (Dir + "/config").c_str(), 1);
  std::filesystem::create_directories(Dir + "/config");
  const std::string picture = Dir + "/photo.tif";
  if (!std::filesystem::exists(picture)) {
    TImagoIO io(nullptr);
    image_bench::FillPhoto(io.IEBitmap());
    io.Params()->TiffCompression = 0;
    io.SaveToFile(picture);
  }
  std::string reason;
  if (!InitPlatformWith("headless", &reason)) return {};
  HeadlessSetScreenSize(1920, 1080);
  InitControls();
  CreateProgramWindows();
  frmMain->Show();
  Application->ProcessMessages();
  frmMain->OpenImage(picture);
  Application->ProcessMessages();
  return frmMain->btnSave->Enabled() ? picture : std::string();
}

void StopProgram() {
  DoneControls();
  ShutdownPlatform();
}

// The save road from the click on Item, the dialog answered with Target.
double SaveThroughRoad(TTBKItem* Item, const std::string& Target) {
  frmMain->SaveDialogExecute = [Target](std::string& Name) {
    Name = Target;
    return true;
  };
  std::filesystem::remove(Target);
  return Timed([Item] { Item->Click(); });
}

// The encrypted-save road from the click, the pass-phrase dialog answered
// (Blowfish, a phrase) as soon as it waits.
double SaveEncryptedThroughRoad(const std::string& Target) {
  HeadlessSetIdleHandler([]() -> bool {
    if (Screen->ActiveForm() != frmPassword) return false;
    frmPassword->cbCipher->SetItemIndex(1);
    frmPassword->edPassword->SetText("a bench phrase");
    frmPassword->TBKButton1->Click();
    return true;
  });
  const double t = SaveThroughRoad(frmMain->btnSaveCrypted, Target);
  HeadlessSetIdleHandler(nullptr);
  return t;
}

int RoadChild(const std::string& Dir) {
  if (StartOnPicture(Dir).empty()) return 1;
  const double t = SaveThroughRoad(frmMain->btnSave, Dir + "/road.tif");
  std::fprintf(stderr, "%.6f\n", t);
  StopProgram();
  return std::filesystem::exists(Dir + "/road.tif") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--road-child") return RoadChild(argv[2]);
  int rounds = 5;
  if (argc == 3 && std::string(argv[1]) == "--rounds") rounds = std::max(1, std::atoi(argv[2]));
  char tmpl[] = "/tmp/nobrivo-save-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string picture = StartOnPicture(dir);
  if (picture.empty()) {
    std::printf("the picture does not open\n");
    return 1;
  }
  TImagoIO bare(nullptr);
  bare.LoadFromFile(picture);
  if (bare.Aborted() || bare.IEBitmap()->Width() != kW) {
    std::printf("the picture does not load\n");
    return 1;
  }
  std::vector<double> road, write, durable, loadWrite, roadJpeg, codedTiff, codedJpeg;
  for (int r = 0; r < rounds; ++r) {
    const std::string out = dir + "/out.tif";
    const auto bareWrite = [&] {
      std::filesystem::remove(out);
      write.push_back(Timed([&] { bare.SaveToFile(out); }));
      std::filesystem::remove(out);
      durable.push_back(Timed([&] {
        bare.SaveToFile(out);
        Durable(out);
      }));
      std::filesystem::remove(out);
      loadWrite.push_back(Timed([&] {
        TImagoIO io(nullptr);
        io.LoadFromFile(picture);
        io.SaveToFile(out);
      }));
    };
    if (r % 2) bareWrite();
    road.push_back(SaveThroughRoad(frmMain->btnSave, dir + "/road.tif"));
    if (!std::filesystem::exists(dir + "/road.tif")) {
      std::printf("the road wrote nothing\n");
      return 1;
    }
    if (r % 2 == 0) bareWrite();
    roadJpeg.push_back(SaveThroughRoad(frmMain->btnSave, dir + "/road.jpg"));
    codedTiff.push_back(SaveEncryptedThroughRoad(dir + "/coded.tif"));
    codedJpeg.push_back(SaveEncryptedThroughRoad(dir + "/coded.jpg"));
    for (const char* made : {"/road.jpg", "/coded.tif", "/coded.jpg"})
      if (!std::filesystem::exists(dir + made)) {
        std::printf("the road wrote no %s\n", made + 1);
        return 1;
      }
  }
  using bench::Median;
  std::printf("Saving a %d x %d uncompressed TIFF (%.0f MB), medians of %d:\n", kW, kH,
              std::filesystem::file_size(picture) / 1e6, rounds);
  std::printf("  save road, click to file in place   %8.1f ms\n", Median(road) * 1e3);
  std::printf("  bare write                          %8.1f ms\n", Median(write) * 1e3);
  std::printf("  bare write and flush (fsync)        %8.1f ms\n", Median(durable) * 1e3);
  std::printf("  bare load and write                 %8.1f ms\n", Median(loadWrite) * 1e3);
  std::printf("  road / bare write and flush         %8.2fx (aim: at most 1.30x)\n",
              Median(road) / Median(durable));
  std::printf("  save road, JPEG                     %8.1f ms\n", Median(roadJpeg) * 1e3);
  std::printf("  encrypted save road, TIFF           %8.1f ms\n", Median(codedTiff) * 1e3);
  std::printf("  encrypted save road, JPEG           %8.1f ms\n", Median(codedJpeg) * 1e3);
  StopProgram();
  std::filesystem::remove_all(dir);
  return 0;
}
