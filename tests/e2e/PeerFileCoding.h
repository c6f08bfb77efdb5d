// An encrypted picture file as the independent libraries code it: the pass
// phrase hashed with RIPEMD-256 (Crypto++), the cipher keyed with as much of
// the digest as it takes, its IV the encryption of a block of 0xFF bytes, and
// the file coded in pieces of 4096 bytes, each in whole blocks chained by
// F := F xor C after C := E(P xor F), its short end as W := E(F),
// out := in xor W, F := F xor W. The block functions are Crypto++'s and
// OpenSSL's, with the byte orders the library's blocks take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peercoding {

// The ciphers of the program's list that a peer holds: their names as the
// list shows them.
const std::vector<std::string>& CipherNames();

// The file the program's encrypted-save road should write for Plain under
// the cipher of that name and Phrase (ASCII); empty for a cipher no peer
// holds.
std::vector<uint8_t> Coded(const std::string& Cipher, const std::string& Phrase, const std::vector<uint8_t>& Plain);

}  // namespace peercoding
