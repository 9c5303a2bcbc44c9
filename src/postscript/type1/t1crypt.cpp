#include "postscript/type1/t1crypt.h"

namespace t1 {

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, uint16_t key) {
  std::vector<uint8_t> out;
  out.reserve(plain.size());
  for (uint8_t p : plain)
    out.push_back(encryptByte(p, key));
  return out;
}

std::vector<uint8_t> decrypt(const std::vector<uint8_t>& cipher, uint16_t key) {
  std::vector<uint8_t> out;
  out.reserve(cipher.size());
  for (uint8_t c : cipher)
    out.push_back(decryptByte(c, key));
  return out;
}

}  // namespace t1
