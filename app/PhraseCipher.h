#pragma once
// The cipher of the encrypted-file roads: an entry of the cipher list keyed
// from a pass phrase through the hash manager, as every encrypted picture is
// coded.

#include <cstdint>
#include <string>

#include "crypto/TProtection.h"

class TCipherManager;
class THashManager;
class TStream;

// Selects the cipher at CipherIndex of the cipher list (an index outside it
// gives the manager's default cipher) and derives its key from PassPhrase.
void PrepareCipher(TCipherManager& Cipher, THashManager& Hash, int32_t CipherIndex, const std::string& PassPhrase);

// Encrypts Plain from its position to its end into Coded at its position,
// under that cipher and key, Progress told of each piece. The key is burnt
// as soon as the coding ends, however it ends.
void EncryptWithPhrase(TCipherManager& Cipher, THashManager& Hash, int32_t CipherIndex,
                       const std::string& PassPhrase, TStream& Plain, TStream& Coded,
                       const TProgressEvent& Progress = {});
