// tests/launcher/launcher_hash_test.cpp — the launcher's CRC-32, SHA-1 and
// SHA-256 against published values, at the lengths around the padding
// boundary (55 bytes fit one final block, 56 need a second one).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "launcher/files/launcher_hash.h"

namespace {

// Two lowercase digits for each byte without separators, the form of the published values. The
// pair buffer holds the two digits and the closing zero.
std::string hex(const uint8_t *bytes, int count) {
  std::string out;
  char pair[3];
  for (int i = 0; i < count; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
    out += pair;
  }
  return out;
}

TEST(LauncherHash, Crc32) {
  EXPECT_EQ(velderui_crc32_compute("abc", 3), 0x352441C2u);
  // No bytes at all may come with a null pointer; the sum is then 0.
  EXPECT_EQ(velderui_crc32_compute(nullptr, 0), 0u);
}

TEST(LauncherHash, Sha1AndSha256AroundTheLastBlock) {
  struct Case {
    std::string message;
    const char *sha1, *sha256;
  };
  // Padding adds one byte and an 8-byte length: 55 + 1 + 8 = 64 fills a block exactly, while the
  // third message, 56 bytes long, spills into another. With 64 bytes the message fills its block
  // and the padding takes one of its own.
  const Case kCases[] = {
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {std::string(55, 'a'), "c1c8bbdc22796e28c0e15163d20899b65621d65a",
       "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(64, 'a'), "0098ba824b5c16427bd7a1122a5a442a25ec644d",
       "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.message.size());
    uint8_t sha1[20], sha256[32];
    velderui_sha1_compute(c.message.data(), c.message.size(), sha1);
    velderui_sha256_compute(c.message.data(), c.message.size(), sha256);
    // Forty digits for the 20 bytes, and the closing zero.
    char text[41];
    velderui_sha1_hex(sha1, text);
    EXPECT_EQ(std::string(text), c.sha1);
    EXPECT_EQ(hex(sha1, 20), c.sha1);
    EXPECT_EQ(hex(sha256, 32), c.sha256);
  }
}

}  // namespace
