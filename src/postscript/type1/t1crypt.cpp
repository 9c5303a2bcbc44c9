#include "postscript/type1/t1crypt.h"

namespace t1 {

namespace {

std::vector<uint8_t> apply(const std::vector<uint8_t>& in, uint16_t key, uint8_t (*step)(uint8_t, uint16_t&)) {
  // Sized at once: the step is a few instructions per byte, and a check
  // of the room before each byte cost as much again.
  std::vector<uint8_t> out(in.size());
  uint8_t* to = out.data();
  for (uint8_t b : in) *to++ = step(b, key);
  return out;
}

}  // namespace

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, uint16_t key) { return apply(plain, key, encryptByte); }

std::vector<uint8_t> decrypt(const std::vector<uint8_t>& cipher, uint16_t key) { return apply(cipher, key, decryptByte); }

}  // namespace t1
