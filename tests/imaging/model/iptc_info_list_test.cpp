// IPTC datasets read from and written to their envelope: short lengths in
// two bytes, long ones in the extended form, both big-endian, and the
// Photoshop resource header's count of the bytes that follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/model/TIEIPTCInfoList.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> Head, size_t Filler = 0, uint8_t With = 'x') {
  std::vector<uint8_t> b(Head);
  b.insert(b.end(), Filler, With);
  return b;
}

}  // namespace

TEST(IPTCInfoList, ReadsShortAndExtendedLengthsBehindAResourceHeader) {
  std::vector<uint8_t> block = Bytes({'8', 'B', 'I', 'M', 0x04, 0x04, 0x1C, 0x02, 0x78, 0x00, 0x03, 'a', 'b', 'c'});
  // Extended: the top bit of the length field, four bytes of length (32769).
  const std::vector<uint8_t> extended = Bytes({0x1C, 0x02, 0x74, 0x80, 0x04, 0x00, 0x00, 0x80, 0x01}, 32769);
  block.insert(block.end(), extended.begin(), extended.end());
  TIEIPTCInfoList list;
  list.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.GetDataSet(0), 0x78);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.GetItemData(0)), 3), "abc");
  EXPECT_EQ(list.GetRecordNumber(1), 2);
  EXPECT_EQ(list.GetDataSet(1), 0x74);
  EXPECT_EQ(list.GetItemLength(1), 32769);
  // A length past the block's end ends the reading there.
  block.pop_back();
  list.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
  EXPECT_EQ(list.GetCount(), 1);
}

TEST(IPTCInfoList, WritesWhatItReads) {
  TIEIPTCInfoList list;
  const std::vector<uint8_t> caption(3, 'c'), note(32768, 'n');
  list.AddItem(2, 120, caption.data(), 3);
  list.AddItem(2, 116, note.data(), 32768);
  const std::vector<uint8_t> saved = list.SaveToBuffer(true);
  ASSERT_EQ(saved.size(), 26u + 5 + 3 + 9 + 32768 + 1);
  // The resource's length counts the datasets: 8 + 32777 = 0x8011 bytes.
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 22, saved.begin() + 26), Bytes({0x00, 0x00, 0x80, 0x11}));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 26, saved.begin() + 31), Bytes({0x1C, 0x02, 0x78, 0x00, 0x03}));
  EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 34, saved.begin() + 43),
            Bytes({0x1C, 0x02, 0x74, 0x80, 0x04, 0x00, 0x00, 0x80, 0x00}));
  for (bool header : {true, false}) {
    SCOPED_TRACE(header ? "with the resource header" : "with the record version");
    const std::vector<uint8_t> block = list.SaveToBuffer(header);
    TIEIPTCInfoList back;
    back.LoadFromBuffer(block.data(), static_cast<int64_t>(block.size()));
    const int first = header ? 0 : 1;  // the record version comes back as a dataset
    ASSERT_EQ(back.GetCount(), first + 2);
    EXPECT_EQ(back.GetDataSet(first), 120);
    EXPECT_EQ(back.GetItemLength(first), 3);
    EXPECT_EQ(back.GetDataSet(first + 1), 116);
    EXPECT_EQ(back.GetItemLength(first + 1), 32768);
    EXPECT_EQ(back.GetItemData(first + 1)[32767], 'n');
  }
}
