// imaging_many_blocks_table: files made of very many small parts, each a
// whole process of ours (imaging_convert FILE, the picture written as PPM to
// /dev/null) beside the peer's tool on the same file, in processor time of
// all threads (user and system, as the system accounts it at the exit) and
// wall time, the medians of rounds in which the two take turns. Files of N
// parts should cost what reading N parts costs: each row's ratio to its
// peer shows whether they do.
//
//   rows: JPEG files of 100,000 empty comments and of 400,000 APP5
//   segments (beside djpeg), the comments in a TIFF page's JPEG strip
//   (tiff2rgba) and in a motion-JPEG frame (ffmpeg), and a TIFF page of
//   512 x 512 pixels in tiles of one pixel each (tifftopnm).
//
//   imaging_many_blocks_table [--rounds N]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/Median.h"
#include "bench/imaging/ImageBench.h"
#include "imaging/io/TImagoIO.h"
#include "imaging/model/TIEBitmap.h"
#include "rtl/ByteOrder.h"
#include "rtl/TStream.h"

namespace {

namespace fs = std::filesystem;

bool Write(const std::string& File, const std::vector<uint8_t>& Bytes) {
  std::ofstream out(File, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  return static_cast<bool>(out);
}

// A 64 x 64 photograph coded by our writer.
std::vector<uint8_t> SmallJPEG() {
  TImagoIO io(nullptr);
  image_bench::FillCameraPhoto(io.IEBitmap(), 64, 64);
  TMemoryStream out;
  io.SaveToStream(&out, ieftJPEG);
  const auto* b = static_cast<const uint8_t*>(out.Memory());
  return {b, b + out.Size()};
}

// Jpeg with N segments of Marker, each of Payload bytes, behind its start.
std::vector<uint8_t> WithSegments(const std::vector<uint8_t>& Jpeg, uint8_t Marker, int N, uint32_t Payload) {
  std::vector<uint8_t> one = {0xFF, Marker, static_cast<uint8_t>((Payload + 2) >> 8),
                              static_cast<uint8_t>(Payload + 2)};
  one.resize(4 + Payload, 'x');
  std::vector<uint8_t> f(Jpeg.begin(), Jpeg.begin() + 2);
  f.reserve(Jpeg.size() + one.size() * static_cast<size_t>(N));
  for (int i = 0; i < N; ++i) f.insert(f.end(), one.begin(), one.end());
  f.insert(f.end(), Jpeg.begin() + 2, Jpeg.end());
  return f;
}

// A little-endian TIFF file of one page: the data, then the directory of
// Entries (tag, type, values; a list of more than fits goes behind it).
struct TiffEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};
std::vector<uint8_t> Tiff(const std::vector<uint8_t>& Data, const std::vector<TiffEntry>& Entries) {
  std::vector<uint8_t> f = {'I', 'I', 42, 0};
  const uint32_t ifd = 8 + static_cast<uint32_t>(Data.size() + (Data.size() & 1));
  AppendLE32(f, ifd);
  f.insert(f.end(), Data.begin(), Data.end());
  if (Data.size() & 1) f.push_back(0);
  uint32_t extra = ifd + 2 + 12 * static_cast<uint32_t>(Entries.size()) + 4;
  std::vector<uint8_t> lists;
  AppendLE16(f, static_cast<uint16_t>(Entries.size()));
  for (const TiffEntry& e : Entries) {
    const uint32_t size = e.type == 3 ? 2 : 4;
    AppendLE16(f, e.tag);
    AppendLE16(f, e.type);
    AppendLE32(f, static_cast<uint32_t>(e.values.size()));
    std::vector<uint8_t> v;
    for (const uint32_t x : e.values) size == 2 ? AppendLE16(v, x) : AppendLE32(v, x);
    if (v.size() <= 4) {
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      AppendLE32(f, extra + static_cast<uint32_t>(lists.size()));
      lists.insert(lists.end(), v.begin(), v.end());
    }
  }
  AppendLE32(f, 0);
  f.insert(f.end(), lists.begin(), lists.end());
  return f;
}

std::vector<uint8_t> JPEGStripTiff(const std::vector<uint8_t>& Jpeg) {
  return Tiff(Jpeg, {{256, 4, {64}}, {257, 4, {64}}, {258, 3, {8, 8, 8}}, {259, 3, {7}}, {262, 3, {6}},
                     {273, 4, {8}}, {277, 3, {3}}, {278, 4, {64}}, {279, 4, {static_cast<uint32_t>(Jpeg.size())}}});
}

// W x H RGB in tiles of one pixel, uncompressed.
std::vector<uint8_t> OnePixelTiles(uint32_t W, uint32_t H) {
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets, counts(static_cast<size_t>(W) * H, 3);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      offsets.push_back(8 + static_cast<uint32_t>(data.size()));
      for (uint32_t c = 0; c < 3; ++c) data.push_back(static_cast<uint8_t>(x * 3 + y * 5 + c * 70));
    }
  return Tiff(data, {{256, 4, {W}}, {257, 4, {H}}, {258, 3, {8, 8, 8}}, {259, 3, {1}}, {262, 3, {2}},
                     {277, 3, {3}}, {322, 4, {1}}, {323, 4, {1}}, {324, 4, offsets}, {325, 4, counts}});
}

// An AVI of one motion-JPEG frame of 64 x 64.
std::vector<uint8_t> MotionJPEG(const std::vector<uint8_t>& Jpeg) {
  auto chunk = [](const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> c(id, id + 4);
    AppendLE32(c, static_cast<uint32_t>(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (body.size() & 1) c.push_back(0);
    return c;
  };
  auto list = [&](const char* type, std::vector<uint8_t> body) {
    body.insert(body.begin(), type, type + 4);
    return chunk("LIST", body);
  };
  std::vector<uint8_t> avih;
  for (const uint32_t v : {40000u, 0u, 0u, 0u, 1u, 0u, 1u, 0u, 64u, 64u, 0u, 0u, 0u, 0u}) AppendLE32(avih, v);
  std::vector<uint8_t> strh = {'v', 'i', 'd', 's', 'M', 'J', 'P', 'G'};
  for (const uint32_t v : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0xFFFFFFFFu, 0u, 0u}) AppendLE32(strh, v);
  AppendLE16(strh, 64);
  AppendLE16(strh, 64);
  std::vector<uint8_t> strf;
  for (const uint32_t v : {40u, 64u, 64u}) AppendLE32(strf, v);
  AppendLE16(strf, 1);
  AppendLE16(strf, 24);
  strf.insert(strf.end(), {'M', 'J', 'P', 'G'});
  for (int i = 0; i < 5; ++i) AppendLE32(strf, 0);
  std::vector<uint8_t> strl = chunk("strh", strh), sf = chunk("strf", strf);
  strl.insert(strl.end(), sf.begin(), sf.end());
  std::vector<uint8_t> hdrl = chunk("avih", avih), sl = list("strl", strl);
  hdrl.insert(hdrl.end(), sl.begin(), sl.end());
  std::vector<uint8_t> idx;
  for (const uint32_t v : {0x63643030u, 0x10u, 4u, static_cast<uint32_t>(Jpeg.size())}) AppendLE32(idx, v);
  std::vector<uint8_t> body = {'A', 'V', 'I', ' '};
  for (const auto& part : {list("hdrl", hdrl), list("movi", chunk("00dc", Jpeg)), chunk("idx1", idx)})
    body.insert(body.end(), part.begin(), part.end());
  return chunk("RIFF", body);
}

struct Row {
  std::string name, file, peer;
  std::vector<std::string> peer_argv;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[++i]));
  const std::string here = fs::absolute(argv[0]).parent_path().string();
  const std::string convert = here + "/imaging_convert", dir = image_bench::Dir();
  const std::vector<uint8_t> jpeg = SmallJPEG();
  const std::vector<uint8_t> comments = WithSegments(jpeg, 0xFE, 100000, 0);
  const std::vector<Row> rows = {
      {"JPEG of 100,000 empty comments", dir + "/comments.jpg", "/usr/bin/djpeg", {"djpeg", dir + "/comments.jpg"}},
      {"JPEG of 400,000 APP5 segments", dir + "/app5.jpg", "/usr/bin/djpeg", {"djpeg", dir + "/app5.jpg"}},
      {"TIFF JPEG strip of 100,000 comments", dir + "/comments.tif", "/usr/bin/tiff2rgba",
       {"tiff2rgba", dir + "/comments.tif", dir + "/rgba.tif"}},
      {"motion-JPEG frame of 100,000 comments", dir + "/comments.avi", "/usr/bin/ffmpeg",
       {"ffmpeg", "-loglevel", "quiet", "-i", dir + "/comments.avi", "-f", "rawvideo", "-y", "/dev/null"}},
      {"TIFF of 512 x 512 tiles of one pixel", dir + "/tiles.tif", "/usr/bin/tifftopnm",
       {"tifftopnm", dir + "/tiles.tif"}},
  };
  Write(rows[0].file, comments);
  Write(rows[1].file, WithSegments(jpeg, 0xE5, 400000, 10));
  Write(rows[2].file, JPEGStripTiff(comments));
  Write(rows[3].file, MotionJPEG(comments));
  Write(rows[4].file, OnePixelTiles(512, 512));
  std::printf("%-40s %10s %10s %7s %10s %10s  (medians of %d rounds, seconds)\n", "file", "ours cpu", "peer cpu",
              "ratio", "ours wall", "peer wall", rounds);
  for (const Row& r : rows) {
    std::vector<double> ours_cpu, ours_wall, peer_cpu, peer_wall;
    bool ok = true, peer_ok = true;
    for (int k = 0; k < rounds; ++k) {
      // The first to run turns each round.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn + k) % 2 == 0) {
          const bench::TChildRun o = bench::RunChild(convert.c_str(), {"imaging_convert", r.file}, "/dev/null");
          ok = ok && o.ok;
          ours_cpu.push_back(o.cpu);
          ours_wall.push_back(o.wall);
        } else if (::access(r.peer.c_str(), X_OK) == 0) {
          const bench::TChildRun p = bench::RunChild(r.peer.c_str(), r.peer_argv, "/dev/null");
          peer_ok = peer_ok && p.ok;
          peer_cpu.push_back(p.cpu);
          peer_wall.push_back(p.wall);
        }
      }
    }
    const double oc = bench::Median(ours_cpu), pc = bench::Median(peer_cpu);
    std::printf("%-40s %10.3f %10.3f %7.2f %10.3f %10.3f%s%s\n", r.name.c_str(), oc, pc, pc > 0 ? oc / pc : 0.0,
                bench::Median(ours_wall), bench::Median(peer_wall), ok ? "" : "  (ours failed)",
                peer_cpu.empty() ? "  (no peer)" : peer_ok ? "" : "  (peer failed)");
    std::remove(r.file.c_str());
  }
  std::remove((dir + "/rgba.tif").c_str());
  ::rmdir(dir.c_str());
  return 0;
}
