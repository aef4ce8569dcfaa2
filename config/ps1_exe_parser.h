// config/ps1_exe_parser.h — reading and checking PS-X EXE files.
//
// A PS-X EXE is a 2048-byte header followed by the payload that is loaded into
// main RAM. The parser accepts only files whose header, size and zero-filled
// region agree with each other; every refusal is one sentence in the caller's
// error text. Nothing here throws or logs.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Quorvalen {

static_assert(std::endian::native == std::endian::little,
              "the header is copied byte for byte and read as little-endian words");

// The header exactly as it lies in the file; all words little-endian.
struct PS1ExeHeader {
  char magic[8];                  // 0x000 "PS-X EXE", no terminator
  uint8_t zero_008[8];            // 0x008
  uint32_t entry_pc;              // 0x010
  uint32_t initial_gp;            // 0x014
  uint32_t load_address;          // 0x018
  uint32_t text_size;             // 0x01C payload bytes
  uint32_t data_address;          // 0x020
  uint32_t data_size;             // 0x024
  uint32_t bss_address;           // 0x028 zero-initialised region
  uint32_t bss_size;              // 0x02C 0 = none
  uint32_t stack_base;            // 0x030 initial stack address
  uint32_t stack_offset;          // 0x034
  uint8_t reserved_038[20];       // 0x038
  uint8_t text_04c[1940];         // 0x04C licence text and padding
  char guard_marker[8];           // 0x7E0 "QVRNGRD1" when guard bytes are declared
  uint32_t guard_byte_count;      // 0x7E8
  uint8_t zero_7ec[20];           // 0x7EC
};
static_assert(sizeof(PS1ExeHeader) == 2048);
static_assert(offsetof(PS1ExeHeader, entry_pc) == 0x010);
static_assert(offsetof(PS1ExeHeader, stack_base) == 0x030);
static_assert(offsetof(PS1ExeHeader, guard_marker) == 0x7E0);
static_assert(offsetof(PS1ExeHeader, guard_byte_count) == 0x7E8);

constexpr size_t kPs1ExeHeaderBytes = 2048;
// The header plus at least one instruction.
constexpr size_t kPs1ExeMinimumBytes = kPs1ExeHeaderBytes + 4;

struct PS1Executable {
  PS1ExeHeader header{};
  std::vector<uint8_t> payload;       // exactly header.text_size bytes
  uint32_t analysis_guard_bytes = 0;  // 0 when the file declares none

  // Header checks, payload size and the zero-initialised region; changes nothing.
  bool validate(std::string &error) const;
};

class PS1ExeParser {
 public:
  // The file size is checked against the header before the payload is read,
  // so a wrong or huge file is refused without reading it whole.
  static std::optional<PS1Executable> parse_file(const std::filesystem::path &path, std::string &error);
  static std::optional<PS1Executable> parse_buffer(const std::vector<uint8_t> &data, std::string &error);
  // True when the header is acceptable. An entry point outside the loaded
  // range still passes but leaves a warning sentence in error.
  static bool validate_header(const PS1ExeHeader &header, std::string &error);
};

// The guard-byte count a header declares for the given text size, or 0 when
// the marker is missing or the count is unusable.
uint32_t decode_analysis_guard_bytes(const PS1ExeHeader &header, uint32_t text_size);

// Confirms or narrows the executable's text to the configured analysis size
// (game.text_size). On refusal the executable is unchanged.
bool apply_static_analysis_bound(PS1Executable &exe, uint32_t bound, std::string &error);

}  // namespace Quorvalen
