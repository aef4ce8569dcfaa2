// diag/le_cursor.h — little-endian cursors over a buffer whose size the
// caller has already checked, for snapshot sections laid out by hand.
//
// They do no bounds checking of their own: a section's reader first checks
// the whole length, then reads field by field.
#ifndef QV_DIAG_LE_CURSOR_H
#define QV_DIAG_LE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace psx {

struct LeWriter {
  uint8_t *p;
  void u8(uint8_t v) { *p++ = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void i16(int16_t v) { u16(static_cast<uint16_t>(v)); }
  void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
  void bytes(const uint8_t *b, size_t n) {
    std::memcpy(p, b, n);
    p += n;
  }
};

struct LeReader {
  const uint8_t *p;
  uint8_t u8() { return *p++; }
  uint16_t u16() {
    const uint16_t v = static_cast<uint16_t>(p[0] | p[1] << 8);
    p += 2;
    return v;
  }
  uint32_t u32() {
    const uint32_t lo = u16();
    return lo | static_cast<uint32_t>(u16()) << 16;
  }
  int16_t i16() { return static_cast<int16_t>(u16()); }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  void bytes(uint8_t *b, size_t n) {
    std::memcpy(b, p, n);
    p += n;
  }
};

}  // namespace psx

#endif
