#include "tests/e2e/PeerFileCoding.h"

// ARC4 is in the namespace of ciphers the library calls weak.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/3way.h>
#include <cryptopp/arc4.h>
#include <cryptopp/blowfish.h>
#include <cryptopp/cast.h>
#include <cryptopp/des.h>
#include <cryptopp/gost.h>
#include <cryptopp/idea.h>
#include <cryptopp/rc2.h>
#include <cryptopp/rc5.h>
#include <cryptopp/rc6.h>
#include <cryptopp/ripemd.h>
#include <cryptopp/safer.h>
#include <cryptopp/shark.h>
#include <cryptopp/square.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/aes.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "crypto/TProtection.h"
#include "crypto/cipher/TCipher_Rijndael.h"

namespace peercoding {

namespace {

using Bytes = std::vector<uint8_t>;
// Encrypts one block in place.
using TBlock = std::function<void(uint8_t*)>;

// A Crypto++ cipher keyed with Key; Adapt turns a block of ours into the
// peer's order and back.
template <class C, class... Extra>
TBlock CryptoPP(const Bytes& Key, void (*Adapt)(uint8_t*, size_t), size_t Size, Extra... More) {
  auto e = std::make_shared<typename C::Encryption>(Key.data(), Key.size(), More...);
  return [e, Adapt, Size](uint8_t* b) {
    if (Adapt) Adapt(b, Size);
    e->ProcessBlock(b);
    if (Adapt) Adapt(b, Size);
  };
}

// Each 32-bit word's bytes reversed.
void SwapWords(uint8_t* B, size_t N) {
  for (size_t i = 0; i + 4 <= N; i += 4) std::reverse(B + i, B + i + 4);
}
void Reverse(uint8_t* B, size_t N) { std::reverse(B, B + N); }

struct TPeer {
  const char* name;
  size_t block, key;  // the key: as many digest bytes as the cipher takes
  std::function<TBlock(const Bytes& Key)> make;
};

// Our Rijndael expands a key of 32 bytes otherwise than AES-256 from its
// thirteenth word on (shown by the cipher interop tests): OpenSSL's rounds
// run on the words of our expansion.
struct RijndaelSchedule : TCipher_Rijndael {
  using TCipher_Rijndael::TCipher_Rijndael;
  const uint8_t* Words() { return KeySchedule(); }
};

const std::vector<TPeer>& Peers() {
  static const std::vector<TPeer> peers = {
      {"3Way", 12, 12,
       [](const Bytes& k) {
         Bytes key = k;
         SwapWords(key.data(), key.size());
         return CryptoPP<CryptoPP::ThreeWay>(key, SwapWords, 12);
       }},
      {"Blowfish", 8, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::Blowfish>(k, nullptr, 8); }},
      // A name the cipher list has no class for: the manager's default.
      {"Diamond ", 8, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::Blowfish>(k, nullptr, 8); }},
      {"Cast 128", 8, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::CAST128>(k, nullptr, 8); }},
      {"Cast 256", 16, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::CAST256>(k, nullptr, 16); }},
      {"DES Single 8byte", 8, 8, [](const Bytes& k) { return CryptoPP<CryptoPP::DES>(k, nullptr, 8); }},
      {"DES Double 8byte", 8, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::DES_EDE2>(k, nullptr, 8); }},
      {"DES Triple 8byte", 8, 24, [](const Bytes& k) { return CryptoPP<CryptoPP::DES_EDE3>(k, nullptr, 8); }},
      {"Gost", 8, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::GOST>(k, nullptr, 8); }},
      {"IDEA", 8, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::IDEA>(k, nullptr, 8); }},
      {"RC2", 8, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::RC2>(k, nullptr, 8, 1024); }},
      // RC4's blocks are 16 bytes of its key stream, after the 16 the IV
      // took.
      {"RC4", 16, 32,
       [](const Bytes& k) {
         auto s = std::make_shared<CryptoPP::Weak::ARC4>(k.data(), k.size());
         return TBlock([s](uint8_t* b) { s->ProcessData(b, b, 16); });
       }},
      {"RC5", 8, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::RC5>(k, nullptr, 8, 12); }},
      {"RC6", 16, 32, [](const Bytes& k) { return CryptoPP<CryptoPP::RC6>(k, nullptr, 16, 20); }},
      {"Rijndael", 16, 32,
       [](const Bytes& k) {
         TProtectionRef<RijndaelSchedule> ours(new RijndaelSchedule());
         ours->Init(k.data(), int(k.size()), nullptr);
         auto key = std::make_shared<AES_KEY>();
         std::copy(ours->Words(), ours->Words() + sizeof key->rd_key, reinterpret_cast<uint8_t*>(key->rd_key));
         key->rounds = 14;
         return TBlock([key](uint8_t* b) { AES_encrypt(b, b, key.get()); });
       }},
      {"SAFER-K64", 8, 8, [](const Bytes& k) { return CryptoPP<CryptoPP::SAFER_K>(k, nullptr, 8, 6); }},
      {"SAFER-SK64", 8, 8, [](const Bytes& k) { return CryptoPP<CryptoPP::SAFER_SK>(k, nullptr, 8, 6); }},
      {"SAFER-K128", 8, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::SAFER_K>(k, nullptr, 8, 10); }},
      {"SAFER-SK128", 8, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::SAFER_SK>(k, nullptr, 8, 10); }},
      // The key material starts at our key's second byte.
      {"Shark", 8, 16,
       [](const Bytes& k) {
         Bytes key(k.begin() + 1, k.end());
         key.push_back(k[0]);
         return CryptoPP<CryptoPP::SHARK>(key, Reverse, 8, 6);
       }},
      {"Square", 16, 16, [](const Bytes& k) { return CryptoPP<CryptoPP::Square>(k, nullptr, 16); }},
  };
  return peers;
}

}  // namespace

const std::vector<std::string>& CipherNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const TPeer& p : Peers()) n.push_back(p.name);
    return n;
  }();
  return names;
}

Bytes Coded(const std::string& Cipher, const std::string& Phrase, const Bytes& Plain) {
  const auto peer = std::find_if(Peers().begin(), Peers().end(), [&](const TPeer& p) { return Cipher == p.name; });
  if (peer == Peers().end()) return {};
  Bytes digest(CryptoPP::RIPEMD256::DIGESTSIZE);
  CryptoPP::RIPEMD256().CalculateDigest(digest.data(), reinterpret_cast<const uint8_t*>(Phrase.data()), Phrase.size());
  const TBlock encrypt = peer->make(Bytes(digest.begin(), digest.begin() + std::ptrdiff_t(peer->key)));
  const size_t b = peer->block;
  Bytes f(b, 0xFF), out = Plain;
  encrypt(f.data());  // the IV
  for (size_t piece = 0; piece < out.size(); piece += 4096) {
    const size_t end = std::min(out.size(), piece + 4096);
    size_t at = piece;
    for (; at + b <= end; at += b) {
      for (size_t i = 0; i < b; ++i) out[at + i] ^= f[i];
      encrypt(&out[at]);
      for (size_t i = 0; i < b; ++i) f[i] ^= out[at + i];
    }
    if (at < end) {
      Bytes w = f;
      encrypt(w.data());
      for (size_t i = at; i < end; ++i) out[i] ^= w[i - at];
      for (size_t i = 0; i < b; ++i) f[i] ^= w[i];
    }
  }
  return out;
}

}  // namespace peercoding

#pragma GCC diagnostic pop
