#include "postscript/type1/t1crypt.h"

namespace t1 {

namespace {

std::vector<uint8_t> apply(const std::vector<uint8_t>& in, uint16_t key, uint8_t (*step)(uint8_t, uint16_t&)) {
  std::vector<uint8_t> out;
  out.reserve(in.size());
  for (uint8_t b : in)
    out.push_back(step(b, key));
  return out;
}

}  // namespace

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, uint16_t key) { return apply(plain, key, encryptByte); }

std::vector<uint8_t> decrypt(const std::vector<uint8_t>& cipher, uint16_t key) { return apply(cipher, key, decryptByte); }

}  // namespace t1
