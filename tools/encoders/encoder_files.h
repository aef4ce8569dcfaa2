// tools/encoders/encoder_files.h — reading inputs and writing outputs for the
// content encoders. Inside the encoders a bad input throws EncodeError with
// one sentence for the user; the entry points catch it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::encoders {

struct EncodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string &sentence);

// A path in double quotes, for messages.
std::string quoted(const std::filesystem::path &p);

// The whole file; fails with a sentence naming it (missing, a folder,
// unreadable, larger than max_bytes).
std::vector<uint8_t> read_input_file(const std::filesystem::path &path, uint64_t max_bytes);

// Writes through a temporary sibling moved over the target, creating the
// target's folder when missing; the target is untouched on failure.
void write_output_file(const std::filesystem::path &path, const std::vector<uint8_t> &bytes);

// Little-endian stores and loads.
inline void put_le16(uint8_t *p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_le32(uint8_t *p, uint32_t v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}
inline uint32_t le16(const uint8_t *p) { return p[0] | uint32_t{p[1]} << 8; }
inline uint32_t le32(const uint8_t *p) { return le16(p) | le16(p + 2) << 16; }

}  // namespace qv::encoders
