// tests/state/snapshot_edit.cpp — see snapshot_edit.h.
#include "tests/state/snapshot_edit.h"

#include <zlib.h>

#include <stdexcept>

namespace qv_state_test {
namespace {

// Reads a little-endian word. The top byte is widened to unsigned before the shift, since 0x80 or
// more moved up by 24 does not fit a signed int.
uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void put32(std::vector<uint8_t> &v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

}  // namespace

EditSnapshot parse_snapshot(const std::vector<uint8_t> &bytes) {
  // Nine header words of four bytes make 36, the smallest snapshot that can be taken apart.
  if (bytes.size() < 36) throw std::runtime_error("snapshot shorter than its header");
  EditSnapshot s;
  for (int i = 0; i < 9; ++i) s.header[i] = get32(bytes.data() + 4 * i);
  size_t pos = 36;
  for (uint32_t n = 0; n < s.header[7]; ++n) {
    // pos never passes the end of the buffer, so the subtraction cannot wrap.
    if (bytes.size() - pos < 16) throw std::runtime_error("section header cut short");
    EditSection sec;
    sec.id = get32(&bytes[pos]);
    sec.encoding = get32(&bytes[pos + 4]);
    const uint64_t len = get32(&bytes[pos + 8]) | uint64_t(get32(&bytes[pos + 12])) << 32;
    pos += 16;
    // Comparing with the bytes that are left avoids pos + len, which a huge 64-bit length could
    // wrap.
    if (len > bytes.size() - pos) throw std::runtime_error("section cut short");
    sec.stored.assign(bytes.begin() + long(pos), bytes.begin() + long(pos + len));
    pos += len;
    s.sections.push_back(std::move(sec));
  }
  s.tail.assign(bytes.begin() + long(pos), bytes.end());
  return s;
}

std::vector<uint8_t> build_snapshot(const EditSnapshot &s, bool fix_count) {
  std::vector<uint8_t> out;
  // Word 7 is the section count. With fix_count off, a test can announce 257 sections and write
  // fewer.
  for (int i = 0; i < 9; ++i) put32(out, i == 7 && fix_count ? uint32_t(s.sections.size()) : s.header[i]);
  for (const EditSection &sec : s.sections) {
    put32(out, sec.id);
    put32(out, sec.encoding);
    put32(out, uint32_t(sec.stored.size()));
    // The upper half of the 64-bit length, zero for the sizes used here.
    put32(out, 0);
    out.insert(out.end(), sec.stored.begin(), sec.stored.end());
  }
  out.insert(out.end(), s.tail.begin(), s.tail.end());
  return out;
}

std::vector<uint8_t> section_payload(const EditSection &s) {
  if (s.encoding == 0) return s.stored;
  const uint32_t want = get32(s.stored.data());
  std::vector<uint8_t> out(want);
  uLongf got = want;
  // A damaged stream, or one that inflates to more or fewer bytes than the leading length word
  // says, throws.
  if (uncompress(out.data(), &got, s.stored.data() + 4, uLong(s.stored.size() - 4)) != Z_OK || got != want)
    throw std::runtime_error("section does not inflate");
  return out;
}

EditSection raw_section(uint32_t id, const std::vector<uint8_t> &payload) { return {id, 0, payload}; }

// The length word comes from announced, not from the payload, so a test can make the two disagree.
EditSection zlib_section(uint32_t id, const std::vector<uint8_t> &payload, uint32_t announced) {
  // compressBound gives the worst case for the buffer; compress2 then lowers packed to the real
  // size, and the block is cut to it.
  uLongf packed = compressBound(uLong(payload.size()));
  std::vector<uint8_t> block(packed + 4);
  if (compress2(block.data() + 4, &packed, payload.data(), uLong(payload.size()), 1) != Z_OK)
    throw std::runtime_error("compress2 failed");
  block.resize(packed + 4);
  for (int i = 0; i < 4; ++i) block[i] = uint8_t(announced >> (8 * i));
  return {id, 1, block};
}

int find_section(const EditSnapshot &s, uint32_t id) {
  for (size_t i = 0; i < s.sections.size(); ++i)
    if (s.sections[i].id == id) return int(i);
  return -1;
}

void remove_section(EditSnapshot &s, uint32_t id) {
  // Searching again after each erase removes repeated ids too, and no index is used after the
  // sections have shifted.
  for (int i = find_section(s, id); i >= 0; i = find_section(s, id)) s.sections.erase(s.sections.begin() + i);
}

std::string differing_sections(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  const EditSnapshot x = parse_snapshot(a), y = parse_snapshot(b);
  std::string out;
  if (x.header != y.header) out += "header ";
  // Payloads are compared, so the same data stored raw and compressed counts as equal. The walk
  // follows the first snapshot's sections.
  for (const EditSection &s : x.sections) {
    const int j = find_section(y, s.id);
    if (j < 0 || section_payload(s) != section_payload(y.sections[size_t(j)])) out += std::to_string(s.id) + " ";
  }
  return out;
}

}  // namespace qv_state_test
