// tests/devices/mdec_test_util.h — driving the MDEC through its registers
// and DMA entry points in the tests.
#ifndef QV_TESTS_DEVICES_MDEC_TEST_UTIL_H
#define QV_TESTS_DEVICES_MDEC_TEST_UTIL_H

#include <cstdint>
#include <vector>

#include "devices/mdec/mdec.h"

namespace mdec_test {

constexpr uint32_t kData = 0x1F801820;
constexpr uint32_t kControl = 0x1F801824;

inline uint32_t decode_command(int depth, bool signed_out, bool bit15, uint32_t words) {
  return 0x20000000u | uint32_t(depth) << 27 | uint32_t(signed_out) << 26 | uint32_t(bit15) << 25 | words;
}

// Halfwords as parameter words, low halfword first (an odd count is padded
// with an end marker).
inline std::vector<uint32_t> pack(const std::vector<uint16_t> &h) {
  std::vector<uint32_t> w;
  for (size_t i = 0; i < h.size(); i += 2) w.push_back(h[i] | uint32_t(i + 1 < h.size() ? h[i + 1] : 0xFE00) << 16);
  return w;
}

inline void send_words(const std::vector<uint32_t> &w) {
  for (uint32_t v : w) mdec_write(kData, v);
}

inline void set_scale(const uint16_t params[64]) {
  mdec_write(kData, 0x60000000);
  send_words(pack(std::vector<uint16_t>(params, params + 64)));
}

inline void set_quant(const uint8_t luma[64], const uint8_t chroma[64]) {
  mdec_write(kData, 0x40000001);
  for (int i = 0; i < 128; i += 4) {
    const uint8_t *t = i < 64 ? luma + i : chroma + (i - 64);
    mdec_write(kData, t[0] | t[1] << 8 | t[2] << 16 | uint32_t(t[3]) << 24);
  }
}

inline std::vector<uint8_t> read_output() {
  std::vector<uint8_t> out;
  while (mdec_dma_read_ready()) {
    const uint32_t w = mdec_dma_read_word();
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
  }
  return out;
}

// One decode through the data register; returns the whole output.
inline std::vector<uint8_t> decode(const std::vector<uint16_t> &stream, int depth, bool signed_out = false,
                                   bool bit15 = false) {
  const std::vector<uint32_t> words = pack(stream);
  mdec_write(kData, decode_command(depth, signed_out, bit15, uint32_t(words.size())));
  send_words(words);
  return read_output();
}

}  // namespace mdec_test

#endif
