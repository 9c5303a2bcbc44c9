#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The two encryptions of the Type 1 font format: eexec over the private part
// of the program, and charstring encryption of every Subrs and CharStrings
// entry. Both use the same step with different start keys.
namespace t1 {

inline constexpr uint16_t kEexecKey = 55665;
inline constexpr uint16_t kCharstringKey = 4330;
inline constexpr uint16_t kCryptC1 = 52845;
inline constexpr uint16_t kCryptC2 = 22719;

// The key after `cipher`: computed in 32 unsigned bits and cut to 16, as
// the format's arithmetic is; in int the product overflows.
inline uint16_t nextKey(uint8_t cipher, uint16_t key) {
  return static_cast<uint16_t>((uint32_t(cipher) + key) * uint32_t(kCryptC1) + kCryptC2);
}

// One step: the cipher byte of `plain` under `key`, which moves on.
inline uint8_t encryptByte(uint8_t plain, uint16_t& key) {
  uint8_t cipher = static_cast<uint8_t>(plain ^ (key >> 8));
  key = nextKey(cipher, key);
  return cipher;
}

inline uint8_t decryptByte(uint8_t cipher, uint16_t& key) {
  uint8_t plain = static_cast<uint8_t>(cipher ^ (key >> 8));
  key = nextKey(cipher, key);
  return plain;
}

std::vector<uint8_t> encrypt(const std::vector<uint8_t>& plain, uint16_t key);
// The cipher bytes of `count` plain bytes to `out` (which may be `plain`),
// `key` moving on past them.
void encrypt(const uint8_t* plain, std::size_t count, uint8_t* out, uint16_t& key);
// Encryption under `inner` and then under `outer` (a charstring inside the
// eexec part), in one pass: what encrypt with each in turn gives.
void encryptTwice(const uint8_t* plain, std::size_t count, uint8_t* out, uint16_t& inner, uint16_t& outer);
std::vector<uint8_t> decrypt(const std::vector<uint8_t>& cipher, uint16_t key);

}  // namespace t1
