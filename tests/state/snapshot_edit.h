// tests/state/snapshot_edit.h — taking a machine snapshot apart and putting
// it back together, so tests can make the damaged and the older forms a
// loader must cope with.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv_state_test {

struct EditSection {
  uint32_t id = 0;
  uint32_t encoding = 0;
  std::vector<uint8_t> stored;  // as in the file (encoding 1: u32 length + zlib)
};

struct EditSnapshot {
  std::array<uint32_t, 9> header{};
  std::vector<EditSection> sections;
  std::vector<uint8_t> tail;  // bytes after the last counted section
};

EditSnapshot parse_snapshot(const std::vector<uint8_t> &bytes);
// The section count is written as it stands in header[7] unless fix_count.
std::vector<uint8_t> build_snapshot(const EditSnapshot &s, bool fix_count = true);

// A section's payload (inflated when compressed).
std::vector<uint8_t> section_payload(const EditSection &s);
EditSection raw_section(uint32_t id, const std::vector<uint8_t> &payload);
EditSection zlib_section(uint32_t id, const std::vector<uint8_t> &payload, uint32_t announced);
// Index of the first section with id, or -1.
int find_section(const EditSnapshot &s, uint32_t id);
void remove_section(EditSnapshot &s, uint32_t id);

// The ids whose payloads differ between two snapshots ("" when none).
std::string differing_sections(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b);

}  // namespace qv_state_test
