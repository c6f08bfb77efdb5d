// Temporary image storage holds no plain pixels: what an image keeps in a
// temporary file is encrypted under the process's key, any area of it reads
// back on its own, and areas never written read as zeros.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/model/IESealedStream.h"
#include "imaging/model/IEStorageCipher.h"
#include "imaging/model/TIEBitmap.h"
#include "imaging/model/TIEFileBuffer.h"
#include "imaging/model/TImagoProc.h"
#include "rtl/TStream.h"
#include "tests/imaging/model/ThresholdScope.h"
#include "tests/support/ResidentMemory.h"

namespace {

// The whole content of every temporary image file this process holds open
// (they are unlinked at creation: only their descriptors find them).
std::vector<std::vector<uint8_t>> TemporaryImageFiles() {
  std::vector<std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
    if (ec || target.find("/IMG-") == std::string::npos) continue;
    const int fd = std::atoi(e.path().filename().c_str());
    struct stat st;
    if (::fstat(fd, &st) != 0) continue;
    std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
    const ssize_t got = ::pread(fd, data.data(), data.size(), 0);
    data.resize(got > 0 ? static_cast<size_t>(got) : 0);
    files.push_back(std::move(data));
  }
  return files;
}

bool Holds(const std::vector<uint8_t>& file, const uint8_t* row, size_t n) {
  return std::search(file.begin(), file.end(), row, row + n) != file.end();
}

}  // namespace

TEST(TemporaryStorage, AfterARotationNoTemporaryFileHoldsAPlainRow) {
  ThresholdScope scope(1);  // every image, undo copies included, goes to disk
  TImagoProc* proc = new TImagoProc(nullptr);
  TIEBitmap& img = *proc->IEBitmap();
  img.Allocate(200, 120, ieRGB24);
  ASSERT_EQ(img.Location(), ieTempFile);
  // Rows that differ from each other and from any key stream by chance.
  std::vector<std::vector<uint8_t>> plain;
  for (int32_t y = 0; y < img.Height(); ++y) {
    uint8_t* row = img.GetScanline(y);
    for (int32_t i = 0; i < img.Width() * 3; ++i) row[i] = static_cast<uint8_t>((i * 7 + y * 13) ^ (i >> 3));
    plain.emplace_back(row, row + img.Width() * 3);
  }
  img.UnmapRows();
  proc->Rotate(90, false, raNone, -1);
  ASSERT_EQ(img.Width(), 120);
  ASSERT_GE(proc->UndoCount(), 1);
  for (int32_t y = 0; y < img.Height(); ++y) {
    const uint8_t* row = img.GetScanline(y);
    plain.emplace_back(row, row + img.Width() * 3);
  }
  img.UnmapRows();

  const auto files = TemporaryImageFiles();
  ASSERT_GE(files.size(), 2u) << "the image and its undo copy live in temporary files";
  size_t bytes = 0;
  for (const auto& f : files) {
    bytes += f.size();
    for (size_t r = 0; r < plain.size(); ++r)
      ASSERT_FALSE(Holds(f, plain[r].data(), 48)) << "plain row " << r << " found in a temporary file";
  }
  EXPECT_GE(bytes, size_t{2} * 200 * 120 * 3);

  // Undo reads the encrypted copy back.
  proc->Undo();
  ASSERT_EQ(img.Width(), 200);
  for (int32_t y = 0; y < img.Height(); ++y)
    ASSERT_EQ(std::memcmp(img.GetScanline(y), plain[static_cast<size_t>(y)].data(), 600), 0) << y;
  proc->Free();
}

TEST(TemporaryStorage, AnyAreaReadsBackAndHolesReadAsZeros) {
  TIEFileBuffer buffer;
  ASSERT_TRUE(buffer.AllocateFile("IMG", 100000));
  std::vector<uint8_t> pattern(5000);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 31 + 7);
  // Areas at odd offsets, one crossing another, one past the first's end.
  struct Area {
    int64_t at, size;
  } areas[] = {{3, 1000}, {2001, 37}, {500, 1700}, {99000, 1000}};
  std::vector<uint8_t> expected(100000, 0);
  for (const Area& a : areas) {
    uint8_t* block = buffer.MapBlock(iedWrite, a.at, a.size);
    std::memcpy(block, pattern.data() + a.at % 97, static_cast<size_t>(a.size));
    std::memcpy(expected.data() + a.at, pattern.data() + a.at % 97, static_cast<size_t>(a.size));
    buffer.UnmapBlock(block);
  }
  for (int64_t at : {int64_t{0}, int64_t{1}, int64_t{1500}, int64_t{2030}, int64_t{5000}, int64_t{98990}}) {
    const int64_t n = std::min<int64_t>(3000, 100000 - at);
    uint8_t* block = buffer.MapBlock(iedRead, at, n);
    EXPECT_EQ(std::memcmp(block, expected.data() + at, static_cast<size_t>(n)), 0) << "area at " << at;
    buffer.UnmapBlock(block);
  }
  // Cut and grown again, the cut-off data are gone.
  buffer.SetFileSize(600);
  buffer.SetFileSize(100000);
  uint8_t* block = buffer.MapBlock(iedRead, 0, 2000);
  EXPECT_EQ(std::memcmp(block, expected.data(), 600), 0);
  EXPECT_TRUE(std::all_of(block + 600, block + 2000, [](uint8_t b) { return b == 0; }));
  buffer.UnmapBlock(block);
  // Copied to another file (another nonce), the bytes stay the same.
  TIEFileBuffer copy;
  ASSERT_TRUE(copy.AllocateFile("IMG", 100000));
  buffer.CopyTo(&copy, 0, 100000);
  block = copy.MapBlock(iedRead, 0, 700);
  EXPECT_EQ(std::memcmp(block, expected.data(), 600), 0);
  copy.UnmapBlock(block);
}

// An image on disk whose rows were mostly never written (a frame claimed far
// larger than its data) is copied into memory at the cost of the rows its
// file holds: those read back, the others are zeros, and their pages are
// never brought in.
TEST(TemporaryStorage, ACopyIntoMemoryReadsOnlyTheRowsTheFileHolds) {
  constexpr int32_t kSide = 6000;  // 108 MB of 24-bit rows
  TIEBitmap disk;
  disk.MemoryThreshold = 0;
  disk.Allocate(kSide, kSide, ieRGB24);
  ASSERT_EQ(disk.Location(), ieTempFile);
  const int32_t written[] = {0, 17, 2999};
  for (const int32_t y : written) {
    uint8_t* row = disk.GetScanline(y);
    for (int32_t x = 0; x < kSide * 3; ++x) row[x] = static_cast<uint8_t>(x * 7 + y + 1);
  }
  TIEBitmap memory;
  memory.MemoryThreshold = INT64_MAX;
  test_memory::ResetPeakResident();
  const int64_t before = test_memory::ResidentBytes();
  memory.Assign(&disk);
  const int64_t grown = test_memory::PeakResidentBytes() - before;
  ASSERT_EQ(memory.Location(), ieMemory);
  ASSERT_EQ(memory.Height(), kSide);
  for (const int32_t y : {0, 1, 17, 18, 2999, 3000, kSide - 1}) {
    const bool held = std::find(std::begin(written), std::end(written), y) != std::end(written);
    const uint8_t* row = memory.GetScanline(y);
    for (int32_t x = 0; x < kSide * 3; x += 101)
      ASSERT_EQ(row[x], held ? static_cast<uint8_t>(x * 7 + y + 1) : 0) << "row " << y << ", byte " << x;
  }
  if (before > 0) {
    EXPECT_LT(grown, int64_t{32} << 20) << "the copy brought in " << (grown >> 20) << " MB";
  }
}

// Under a file-size limit, a temporary file larger than it is never made:
// sizing one would end the process. The image goes to memory instead.
TEST(TemporaryStorage, AFileSizeLimitKeepsImagesOutOfFilesItCannotHold) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A child process takes the limit, so that the other tests keep theirs.
    const struct rlimit limit = {1 << 20, 1 << 20};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(2);
    if (TempFolderFreeBytes() > (1 << 20)) ::_exit(3);
    TIEBitmap image;
    image.MemoryThreshold = 0;
    image.Allocate(2000, 1000, ieRGB24);  // 6 MB
    ::_exit(image.Location() == ieMemory && image.Height() == 1000 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(TemporaryStorage, TheKeyStreamDependsOnTheOffsetAndTheFileOnly) {
  TIEStorageCipher a, b;
  std::vector<uint8_t> zeros(100, 0), whole(100), part(40), again(100), other(100);
  a.Apply(0, zeros.data(), whole.data(), 100);
  a.Apply(37, zeros.data(), part.data(), 40);
  EXPECT_EQ(std::memcmp(part.data(), whole.data() + 37, 40), 0) << "an area starting inside a block";
  a.Apply(0, whole.data(), again.data(), 100);
  EXPECT_EQ(again, zeros) << "applied twice, the cipher gives the plain bytes back";
  b.Apply(0, zeros.data(), other.data(), 100);
  EXPECT_NE(other, whole) << "two files never share a key stream";
  EXPECT_NE(whole, zeros);
}

namespace {

// Whether Needle occurs anywhere in Hay.
bool Holds(TMemoryStream& Hay, const std::vector<uint8_t>& Needle) {
  const auto* b = static_cast<const uint8_t*>(Hay.Memory());
  return std::search(b, b + Hay.Size(), Needle.begin(), Needle.end()) != b + Hay.Size();
}

}  // namespace

// A file written through a sealed stream as writers write (a placeholder
// header, the data in pieces of many sizes, the header filled in last)
// holds none of its plain bytes, and reads back plain from anywhere.
TEST(SealedStream, AWriterGoingBackLeavesNoPlainBytesAndReadsBackWhole) {
  std::vector<uint8_t> plain(300000);
  uint32_t x = 12345;
  for (auto& b : plain) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  TMemoryStream file;
  TIESealedStream sealed(file);
  const uint8_t placeholder[8] = {};
  sealed.WriteBuffer(placeholder, 8);
  size_t done = 8;
  for (size_t n = 1; done < plain.size(); n = n * 3 + 7) {
    const size_t take = std::min(n, plain.size() - done);
    sealed.WriteBuffer(plain.data() + done, int64_t(take));
    done += take;
  }
  sealed.SetPosition(0);
  sealed.WriteBuffer(plain.data(), 8);
  sealed.Seek(0, soEnd);
  ASSERT_EQ(file.Size(), int64_t(plain.size()));
  // Any 16 plain bytes of the file, the header's among them.
  for (size_t at : {size_t{0}, size_t{5000}, size_t{65530}, plain.size() - 16})
    EXPECT_FALSE(Holds(file, std::vector<uint8_t>(plain.begin() + long(at), plain.begin() + long(at) + 16))) << at;
  for (int64_t at : {int64_t{0}, int64_t{3}, int64_t{65535}, int64_t{299990}}) {
    std::vector<uint8_t> back(size_t(std::min<int64_t>(7000, int64_t(plain.size()) - at)));
    sealed.SetPosition(at);
    sealed.ReadBuffer(back.data(), int64_t(back.size()));
    EXPECT_TRUE(std::equal(back.begin(), back.end(), plain.begin() + long(at))) << at;
  }
}
