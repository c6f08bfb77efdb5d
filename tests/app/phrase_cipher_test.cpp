// The encrypted-file roads' cipher: a picture encrypted under a list entry
// and a pass phrase is the encrypted file the managers write, and the key is
// burnt after the coding whichever way it ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/PhraseCipher.h"
#include "crypto/TCipherManager.h"
#include "crypto/THashManager.h"
#include "rtl/Exception.h"
#include "rtl/TStream.h"

namespace fs = std::filesystem;

namespace {

// 5000 bytes of a picture file: more than one piece of the coder, and not
// whole blocks of any cipher.
std::string PlainBytes() {
  std::string s(5000, '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 131 + 7) % 256);
  return s;
}

// A destination that takes Room bytes and then fails, as a full disk does.
class TFullStream : public TMemoryStream {
 public:
  explicit TFullStream(int64_t Room) : room_(Room) {}
  int64_t Write(const void* Buffer, int64_t Count) override {
    if (Position() + Count > room_) throw EWriteError("Stream write error: no room left");
    return TMemoryStream::Write(Buffer, Count);
  }

 private:
  int64_t room_;
};

// Whether the manager's cipher holds no key: it codes nothing until keyed
// again, and its IV is wiped.
bool KeyBurnt(TCipherManager& Manager) {
  TCipher* c = Manager.GetCipher();
  for (int i = 0; i < c->BlockSize(); ++i)
    if (c->IV()[i] != 0xFF) return false;
  return !c->Initialized();
}

}  // namespace

TEST(PhraseCipher, EncryptsAsTheManagersEncryptFilesAndBurnsTheKey) {
  const std::string dir = fs::temp_directory_path() / ("nbv-phrase-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string plain = PlainBytes();
  std::ofstream(dir + "/plain", std::ios::binary) << plain;
  // 3Way has 12-byte blocks, RC4 is a stream cipher, "Diamond " names none
  // (Blowfish), and -1 is no selection (Blowfish too).
  const struct {
    int32_t index;
    const char* name;
  } cases[] = {{0, "3Way"}, {1, "Blowfish"}, {21, "RC4"}, {11, "Diamond "}, {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    THashManager hash(nullptr), fileHash(nullptr);
    TCipherManager cipher(nullptr), fileCipher(nullptr);
    fileCipher.SetHashManager(&fileHash);
    fileCipher.SetAlgorithm(c.name);
    fileCipher.InitKey("open sesame", nullptr);
    fileCipher.EncodeFile(dir + "/plain", dir + "/coded");
    std::ifstream in(dir + "/coded", std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    TStringStream source(plain), coded;
    EncryptWithPhrase(cipher, hash, c.index, "open sesame", source, coded);
    EXPECT_EQ(coded.DataString(), expected);
    EXPECT_TRUE(KeyBurnt(cipher));
    cipher.SetHashManager(nullptr);
    fileCipher.SetHashManager(nullptr);
  }
  fs::remove_all(dir);
}

// A source whose size promises more bytes than it gives, as a file cut
// while it is coded does.
class TShortStream : public TStringStream {
 public:
  using TStringStream::TStringStream;
  int64_t Size() override { return TStringStream::Size() + 100; }
};

// A coding that cannot go over every byte raises, rather than ending with a
// coded file shorter than its source or a tail left as it was: a disk that
// is full, a source that ends early. The encrypted save relies on it to put
// no file in place that is not coded whole. The key is burnt either way.
TEST(PhraseCipher, ACodingThatCannotGoOverEveryByteRaisesAndBurnsTheKey) {
  for (const bool full : {true, false}) {
    SCOPED_TRACE(full ? "destination full" : "source short");
    THashManager hash(nullptr);
    TCipherManager cipher(nullptr);
    TShortStream shortSource(PlainBytes());
    TStringStream source(PlainBytes()), coded;
    TFullStream fullCoded(4096);
    if (full)
      EXPECT_THROW(EncryptWithPhrase(cipher, hash, 1, "open sesame", source, fullCoded), EWriteError);
    else
      EXPECT_THROW(EncryptWithPhrase(cipher, hash, 1, "open sesame", shortSource, coded), EReadError);
    EXPECT_TRUE(KeyBurnt(cipher));
    cipher.SetHashManager(nullptr);
  }
}
