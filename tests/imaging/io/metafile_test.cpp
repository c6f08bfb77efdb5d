// Content tests of Windows and enhanced metafiles: the placeable key and
// the standard header behind it, each field that must hold, short streams,
// the position kept, and the place of both tests in content detection.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/io/IEFormats.h"
#include "imaging/io/formats/Metafile.h"
#include "imaging/model/IEStreams.h"
#include "rtl/ByteOrder.h"

namespace {

// A standard header (type 1, 9 words, no parameters) at Offset of a stream
// of Size bytes.
std::vector<uint8_t> Wmf(size_t Offset, size_t Size = 64) {
  // Bytes outside the header stay zero, so the parameter count at Offset + 16 is 0. The header
  // fills 18 bytes, which is why Wmf(0, 18) is the shortest stream still accepted.
  std::vector<uint8_t> b(Size, 0);
  StoreLE16(&b[Offset], 1);
  StoreLE16(&b[Offset + 2], 9);
  StoreLE16(&b[Offset + 4], 0x0300);
  StoreLE32(&b[Offset + 6], 32);
  return b;
}

// The placeable key sits at byte 0 and the standard header 22 bytes on, so 40 bytes are needed;
// the 39-byte case cuts the standard header by one byte.
std::vector<uint8_t> Placeable() {
  auto b = Wmf(22);
  StoreLE32(&b[0], 0x9AC6CDD7);
  return b;
}

// A 108-byte enhanced header record holds Type at 0, its size 108 at 4 and Signature at 40;
// cutting at 43 bytes leaves the signature one byte short.
std::vector<uint8_t> Emf(uint32_t Type = 1, uint32_t Signature = 0x464D4520) {
  std::vector<uint8_t> b(108, 0);
  StoreLE32(&b[0], Type);
  StoreLE32(&b[4], 108);
  StoreLE32(&b[40], Signature);
  return b;
}

}  // namespace

TEST(MetafileTest, TestsReadTheHeadersAtThePosition) {
  auto params = Wmf(0);
  StoreLE16(&params[16], 2);
  auto words = Wmf(0);
  StoreLE16(&words[2], 10);
  auto disk = Wmf(0);
  StoreLE16(&disk[0], 2);
  auto key_without_header = Wmf(0);
  const auto placeable = Placeable();
  const auto emf = Emf();
  // The key is written over the start of a standard header. With only zeros at byte 22 the
  // placeable form fails, and the overwritten type fails the plain form.
  StoreLE32(&key_without_header[0], 0x9AC6CDD7);
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
    bool wmf, emf;
  } cases[] = {
      {"standard header", Wmf(0), true, false},
      {"placeable header", placeable, true, false},
      {"standard header alone", Wmf(0, 18), true, false},
      {"placeable header cut in the standard one", std::vector<uint8_t>(placeable.begin(), placeable.begin() + 39), false, false},
      {"parameters in the header", params, false, false},
      {"header of ten words", words, false, false},
      {"metafile on disk", disk, false, false},
      {"placeable key, standard header at the start", key_without_header, false, false},
      {"enhanced metafile", emf, false, true},
      {"header record of another type", Emf(2), false, false},
      {"another signature", Emf(1, 0x464D4521), false, false},
      {"enhanced header cut before the signature", std::vector<uint8_t>(emf.begin(), emf.begin() + 43), false, false},
      {"empty", {}, false, false},
  };
  // Two bytes ahead of each header check that both tests read from the stream's position, not its
  // start, and put the position back so the next test sees the same bytes.
  for (const Case& c : cases) {
    std::vector<uint8_t> data = {0xAA, 0xBB};
    data.insert(data.end(), c.data.begin(), c.data.end());
    TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
    s.SetPosition(2);
    EXPECT_EQ(IsWMFStream(&s), c.wmf) << c.name;
    EXPECT_EQ(s.Position(), 2) << c.name;
    EXPECT_EQ(IsEMFStream(&s), c.emf) << c.name;
    EXPECT_EQ(s.Position(), 2) << c.name;
  }
}

TEST(MetafileTest, DetectionFindsBothKindsThatAreReadNotWritten) {
  // Content detection from position 0 finds the matching kind for all three forms and leaves the
  // position at 0.
  for (const auto& [data, id] : {std::pair{Placeable(), ieftWMF}, std::pair{Wmf(0), ieftWMF}, std::pair{Emf(), ieftEMF}}) {
    TIEMemStream s(data.data(), static_cast<int64_t>(data.size()));
    EXPECT_EQ(FindStreamFormat(&s), id);
    EXPECT_EQ(s.Position(), 0);
  }
  // Both kinds have a read procedure; the null write procedures show that neither is written.
  EXPECT_NE(FindFormatInfo(ieftWMF)->ReadProc, nullptr);
  EXPECT_NE(FindFormatInfo(ieftEMF)->ReadProc, nullptr);
  EXPECT_EQ(FindFormatInfo(ieftWMF)->WriteProc, nullptr);
  EXPECT_EQ(FindFormatInfo(ieftEMF)->WriteProc, nullptr);
}
