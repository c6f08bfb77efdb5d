/*
 * Keys a cipher from the list with a pass phrase and codes a stream with it. EncryptWithPhrase
 * runs PrepareCipher first, and the same cipher manager then holds the key until it is burnt.
 */
#include "app/PhraseCipher.h"

#include "app/CipherList.h"
#include "crypto/TCipherManager.h"
#include "rtl/ScopeExit.h"
#include "rtl/TStream.h"

void PrepareCipher(TCipherManager& Cipher, THashManager& Hash, int32_t CipherIndex, const std::string& PassPhrase) {
  Cipher.SetHashManager(&Hash);
  // An index outside 0 to kCipherCount-1 gives an empty algorithm name.
  const std::string name =
      CipherIndex >= 0 && CipherIndex < kCipherCount ? std::string(kCipherNames[size_t(CipherIndex)]) : std::string();
  Cipher.SetAlgorithm(name);
  Cipher.InitKey(PassPhrase, nullptr);
}

void EncryptWithPhrase(TCipherManager& Cipher, THashManager& Hash, int32_t CipherIndex,
                       const std::string& PassPhrase, TStream& Plain, TStream& Coded,
                       const TProgressEvent& Progress) {
  PrepareCipher(Cipher, Hash, CipherIndex, PassPhrase);
  // Registered once the key exists, so the key is burnt whether ProcessStream returns or raises.
  const TScopeExit burnKey([&Cipher] { Cipher.Burn(); });
  // The byte count is what lies after Plain's position, so a partly read stream codes only its
  // rest.
  Cipher.GetCipher()->ProcessStream(&Plain, &Coded, Plain.Size() - Plain.Position(), caEncode,
                                     Progress);
}
