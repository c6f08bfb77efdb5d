#include "imaging/model/IEStorageCipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/mman.h>

#include <atomic>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/SharedLibrary.h"
#include "rtl/Exception.h"

namespace {

constexpr int kKeyBytes = 32;
constexpr int kBlockBytes = 16;

// The crypto library's soname: the one the headers here describe.
constexpr std::initializer_list<const char*> kCryptoNames = {"libcrypto.so.3"};

// The crypto library, opened when temporary storage first needs a key
// (platform/SharedLibrary.h): most sessions never keep an image on disk,
// and a library this large costs every process's start. Storage without it
// fails; it never falls back to writing plain pixels.
struct TCrypto {
  decltype(&::RAND_bytes) RandBytes = nullptr;
  decltype(&::OPENSSL_cleanse) Cleanse = nullptr;
  decltype(&::EVP_CIPHER_CTX_new) CtxNew = nullptr;
  decltype(&::EVP_CIPHER_CTX_free) CtxFree = nullptr;
  decltype(&::EVP_aes_256_ctr) Aes256Ctr = nullptr;
  decltype(&::EVP_EncryptInit_ex) EncryptInit = nullptr;
  decltype(&::EVP_EncryptUpdate) EncryptUpdate = nullptr;
};

const TCrypto& Crypto() {
  static std::string why;
  static const TCrypto* api = []() -> const TCrypto* {
    static TSharedLibrary lib(kCryptoNames);
    static TCrypto c;
    if (lib.Bind(c.RandBytes, "RAND_bytes") && lib.Bind(c.Cleanse, "OPENSSL_cleanse") &&
        lib.Bind(c.CtxNew, "EVP_CIPHER_CTX_new") && lib.Bind(c.CtxFree, "EVP_CIPHER_CTX_free") &&
        lib.Bind(c.Aes256Ctr, "EVP_aes_256_ctr") && lib.Bind(c.EncryptInit, "EVP_EncryptInit_ex") &&
        lib.Bind(c.EncryptUpdate, "EVP_EncryptUpdate"))
      return &c;
    why = lib.Error();
    return nullptr;
  }();
  if (!api) throw Exception("Temporary image storage cannot be encrypted: " + why);
  return *api;
}

// The process key: drawn once, kept off swap where the system allows it, and
// wiped at exit. It is never written anywhere.
struct ProcessKey {
  alignas(64) unsigned char bytes[kKeyBytes];
  ProcessKey() {
    if (Crypto().RandBytes(bytes, kKeyBytes) != 1) throw Exception("No random key for temporary storage");
    ::mlock(bytes, sizeof bytes);
  }
  ~ProcessKey() {
    Crypto().Cleanse(bytes, sizeof bytes);
    ::munlock(bytes, sizeof bytes);
  }
};

const unsigned char* Key() {
  static ProcessKey key;
  return key.bytes;
}

// Nonces count up: two files of one process never share a key stream.
std::atomic<uint64_t> g_next_nonce{1};

}  // namespace

void ReleaseCryptoThreadState() {
  // Bound once the library is found in the process; until then each call
  // only asks the loader whether it is there (the web client's TLS stack
  // may bring it in without temporary storage ever being used).
  static std::atomic<decltype(&::OPENSSL_thread_stop)> stop{nullptr};
  auto f = stop.load(std::memory_order_acquire);
  if (!f) {
    TSharedLibrary lib(TSharedLibrary::IfLoaded, kCryptoNames);
    if (!lib.Bind(f, "OPENSSL_thread_stop")) return;
    stop.store(f, std::memory_order_release);
  }
  f();
}

struct TIEStorageCipher::Context {
  const TCrypto& api = Crypto();
  EVP_CIPHER_CTX* ctx = api.CtxNew();
  ~Context() { api.CtxFree(ctx); }
};

TIEStorageCipher::TIEStorageCipher()
    : context_(std::make_unique<Context>()), nonce_(g_next_nonce.fetch_add(1)) {
  const TCrypto& api = context_->api;
  if (!context_->ctx || api.EncryptInit(context_->ctx, api.Aes256Ctr(), nullptr, Key(), nullptr) != 1)
    throw Exception("Cannot set up the cipher of temporary storage");
}

TIEStorageCipher::~TIEStorageCipher() = default;

void TIEStorageCipher::Apply(int64_t Position, const uint8_t* In, uint8_t* Out, int64_t Size) {
  if (Size <= 0) return;
  // Counter block: the nonce, then the index of the 16-byte block, both big
  // endian; the library counts on from there.
  unsigned char iv[kBlockBytes];
  const uint64_t block = static_cast<uint64_t>(Position) / kBlockBytes;
  for (int i = 0; i < 8; ++i) {
    iv[i] = static_cast<unsigned char>(nonce_ >> (56 - 8 * i));
    iv[8 + i] = static_cast<unsigned char>(block >> (56 - 8 * i));
  }
  const TCrypto& api = context_->api;
  EVP_CIPHER_CTX* ctx = context_->ctx;
  if (api.EncryptInit(ctx, nullptr, nullptr, nullptr, iv) != 1)
    throw Exception("Temporary storage cipher failed");
  int n = 0;
  // An area that starts inside a block skips the key stream bytes before it.
  const int skip = static_cast<int>(static_cast<uint64_t>(Position) % kBlockBytes);
  if (skip) {
    unsigned char scratch[kBlockBytes] = {};
    if (api.EncryptUpdate(ctx, scratch, &n, scratch, skip) != 1)
      throw Exception("Temporary storage cipher failed");
  }
  constexpr int64_t kChunk = 1 << 30;
  for (int64_t done = 0; done < Size; done += kChunk) {
    const int len = static_cast<int>(Size - done < kChunk ? Size - done : kChunk);
    if (api.EncryptUpdate(ctx, Out + done, &n, In + done, len) != 1)
      throw Exception("Temporary storage cipher failed");
  }
}
