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

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, uint16_t key) {
  std::vector<uint8_t> out(plain.size());
  encrypt(plain.data(), plain.size(), out.data(), key);
  return out;
}

void encrypt(const uint8_t* plain, std::size_t count, uint8_t* out, uint16_t& key) {
  // The key in a local for the whole pass: it then stays in a register.
  uint16_t r = key;
  for (std::size_t i = 0; i < count; ++i) out[i] = encryptByte(plain[i], r);
  key = r;
}

void encryptTwice(const uint8_t* plain, std::size_t count, uint8_t* out, uint16_t& inner, uint16_t& outer) {
  uint16_t r = inner, s = outer;
  for (std::size_t i = 0; i < count; ++i) out[i] = encryptByte(encryptByte(plain[i], r), s);
  inner = r;
  outer = s;
}

std::vector<uint8_t> decrypt(const std::vector<uint8_t>& cipher, uint16_t key) { return apply(cipher, key, decryptByte); }

}  // namespace t1
