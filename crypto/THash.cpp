/*
 * Hash base class, its class descriptor and TMAC, which let a hash both compute digests and act as
 * a link in a protection chain. THashClassInfo::Create builds objects through the class's factory,
 * and DigestOfString runs Reset, Update and Finish on a temporary object and renders the digest as
 * text. Reset and Finish consult the chained object: a TMAC mixes a pass-phrase digest into the
 * starting digest and scrambles the final one through its own chain, while any other chained
 * protection scrambles the final digest directly. BeginAction, ProcessChunk and EndAction turn the
 * digest into replacement data, a plain checksum or an XOR keystream, depending on the action.
 */
#include "crypto/THash.h"

#include <algorithm>
#include <cstring>

#include "crypto/CodingRoutines.h"
#include "crypto/TStringFormat.h"
#include "rtl/Wipe.h"

namespace {
constexpr uint8_t kTestInput[32] = {0x30, 0x44, 0xED, 0x6E, 0x45, 0xA4, 0x96, 0xF5,
                                    0xF6, 0x35, 0xA2, 0xEB, 0x3D, 0x1A, 0x5D, 0xD6,
                                    0xCB, 0x1D, 0x09, 0x82, 0x2D, 0xBD, 0xF5, 0x60,
                                    0xC2, 0xB8, 0x58, 0xA1, 0x91, 0xF9, 0x81, 0xB1};
}  // namespace

THashClass THash::StaticClass() {
  static const THashClassInfo info{{"THash", TProtection::StaticClass(), nullptr, nullptr},
                                   0, ::crypto_detail::HashFactory<THash>()};
  return &info;
}

HASH_DEFINE_CLASS(TChecksum, THash, 0)
RTL_DEFINE_CLASS(TMAC, TProtection)

TProtectionRef<THash> THashClassInfo::Create(TProtection* AProtection) const {
  // A null factory marks an abstract class, which cannot be instantiated.
  if (!NewInstance)
    throw EProtection("Can not create an object of the abstract class " + std::string(Name));
  return TProtectionRef<THash>(NewInstance(AProtection));
}

std::string THashClassInfo::DigestOfString(const std::string& Value, TProtection* AProtection,
                                           int Format) const {
  // The temporary object's chain holds AProtection only for the duration; the
  // caller's own hold on it is left as it was, so an object nobody else
  // references is not freed behind the caller's back.
  if (AProtection) AProtection->AddRef();
  std::string result;
  try {
    TProtectionRef<THash> h = Create(AProtection);
    h->Reset();
    h->Update(Value.data(), static_cast<int64_t>(Value.size()));
    h->Finish();
    // Format 0 gives an empty string, because BinaryToFormat returns empty for id 0 without
    // looking up a format.
    result = BinaryToFormat(h->GetDigest(), h->DigestSize(), Format);
  } catch (...) {
    if (AProtection) AProtection->ReleaseKeep();
    throw;
  }
  if (AProtection) AProtection->ReleaseKeep();
  return result;
}

THash::THash(THashClass AClass, TProtection* AProtection) : TProtection(AProtection) {}

void THash::BeforeDestruction() {
  // The base check throws while references remain, so the digest is only cleared for an object
  // that can really be freed; the empty asm keeps the memset from being dropped as a dead store.
  TProtection::BeforeDestruction();
  const int n = DigestSize();
  if (n > 0) {
    uint8_t* d = GetDigest();
    std::memset(d, 0, static_cast<size_t>(n));
    asm volatile("" : : "r"(d) : "memory");
  }
}

const uint8_t* THash::KnownAnswer() { return kTestInput; }

void THash::Reset() {
  // Only a chained TMAC changes the starting digest; with any other chain, or none, Reset leaves
  // the digest as it is.
  if (TMAC* mac = dynamic_cast<TMAC*>(GetChained())) mac->PrepareHash(this);
}

void THash::Update(const void* Data, int64_t Size) {}

// With no chain the digest stays as computed; a TMAC seals it, and any other protection scrambles
// it in place.
void THash::Finish() {
  TProtection* c = GetChained();
  if (!c) return;
  if (TMAC* mac = dynamic_cast<TMAC*>(c))
    mac->SealDigest(this);
  else
    c->ProcessBuffer(GetDigest(), DigestSize(), caScramble);
}

// One static buffer is refilled on every call and shared by all base objects, so writes through
// the returned pointer last only until the next call.
uint8_t* THash::GetDigest() {
  // The base has no digest: a private copy of the test input.
  static uint8_t copy[32];
  std::memcpy(copy, kTestInput, sizeof copy);
  return copy;
}

void THash::BeginAction(TCodeAction Action) {
  Reset();
  if (Action == caWipe) XorWithRandom(TimeSeed(), GetDigest(), DigestSize());
  inherited::BeginAction(Action);
}

void THash::EndAction(TCodeAction Action) {
  inherited::EndAction(Action);
  // Only calculation keeps the finished digest as its result; every other action resets the state
  // afterwards.
  if (Action == caCalculate)
    Finish();
  else
    Reset();
}

void THash::ProcessChunk(void* Buffer, int64_t Size, TCodeAction Action) {
  // The chain codes before this hash for every action except decoding, where it codes after, so
  // decoding undoes the layers in the reverse of the encoding order.
  if (Action != caDecode) inherited::ProcessChunk(Buffer, Size, Action);
  if (Actions().Contains(Action) && Buffer) {
    uint8_t* p = static_cast<uint8_t*>(Buffer);
    const int64_t n = DigestSize();
    switch (Action) {
      case caScramble:
      case caWipe:
        // Each piece of up to DigestSize bytes is hashed into the running state and overwritten by
        // the first k digest bytes; for Size 50 and DigestSize 20 the pieces are 20, 20 and 10. A
        // zero digest size leaves the buffer unchanged.
        for (int64_t done = 0; n > 0 && done < Size;) {
          const int64_t k = std::min(n, Size - done);
          Update(p + done, k);
          Finish();
          std::memcpy(p + done, GetDigest(), static_cast<size_t>(k));
          done += k;
        }
        break;
      case caCalculate:
        Update(p, Size);
        break;
      case caEncode:
      case caDecode:
        // The keystream comes from rehashing the digest itself and never from the data, so
        // encoding and decoding perform the same XOR.
        for (int64_t done = 0; n > 0 && done < Size;) {
          const int64_t k = std::min(n, Size - done);
          Update(GetDigest(), n);
          Finish();
          XorBlocks(p + done, GetDigest(), k, p + done);
          done += k;
        }
        break;
    }
  }
  if (Action == caDecode && Buffer) inherited::ProcessChunk(Buffer, Size, Action);
}

TMAC::~TMAC() { WipeString(pass_phrase_); }

void TMAC::SetPassPhrase(const std::string& Value) {
  // The old phrase is wiped before the string is reused.
  WipeString(pass_phrase_);
  pass_phrase_ = Value;
}

void TMAC::PrepareHash(THash* Hash) {
  if (pass_phrase_.empty() || !Hash) return;
  // The phrase is digested by the hash's own class, rendered with format id 1 and computed through
  // this MAC's chain; at most DigestSize bytes of the text are XORed into the digest.
  std::string s = Hash->HashClassType()->DigestOfString(pass_phrase_, GetChained(), 1);
  const int n = std::min<int>(static_cast<int>(s.size()), Hash->DigestSize());
  XorBlocks(Hash->GetDigest(), s.data(), n, Hash->GetDigest());
  WipeString(s);
}

void TMAC::SealDigest(THash* Hash) {
  if (GetChained() && Hash) GetChained()->ProcessBuffer(Hash->GetDigest(), Hash->DigestSize(), caScramble);
}
