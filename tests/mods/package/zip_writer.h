// tests/mods/package/zip_writer.h — ZIP archives the tests write: stored and
// deflated entries, data descriptors, comments, and on request records that
// lie (a declared size, CRC-32, method, flag or entry count of the test's
// choosing), with the offsets of every record so a test can damage one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disc/crc32.h"
#include "tests/mods/package/deflate_writer.h"

namespace mod_test {

using ZipBytes = std::vector<uint8_t>;

struct ZipItem {
  std::string name;
  ZipBytes data;
  bool deflate = false;
  uint16_t flags = 0;
  bool descriptor = false;             // flag bit 3: zero sizes in the local header, a descriptor after the data
  std::optional<uint16_t> method;      // default: 8 when deflated, else 0
  std::optional<uint32_t> crc;         // default: the data's CRC-32
  std::optional<uint32_t> uncompressed;  // default: the data's size
  std::optional<ZipBytes> payload;     // default: the data, deflated when asked
  uint16_t made_by = 20;               // the central record's "version made by" (high byte: the host)
  uint32_t external = 0;               // external attributes (Unix hosts: the mode in the high half)
};

inline ZipItem zip_item(std::string name, ZipBytes data, bool deflate) {
  ZipItem item;
  item.name = std::move(name);
  item.data = std::move(data);
  item.deflate = deflate;
  return item;
}

struct ZipLayout {
  std::vector<size_t> local;    // offset of each local header
  std::vector<size_t> central;  // offset of each central record
  size_t end = 0;               // offset of the end record
};

inline void zip_put16(ZipBytes &b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void zip_put32(ZipBytes &b, uint32_t v) {
  zip_put16(b, v & 0xFFFF);
  zip_put16(b, v >> 16);
}
inline void zip_set16(ZipBytes &b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
inline void zip_set32(ZipBytes &b, size_t at, uint32_t v) {
  zip_set16(b, at, v & 0xFFFF);
  zip_set16(b, at + 2, v >> 16);
}

inline ZipBytes build_zip(const std::vector<ZipItem> &items, const ZipBytes &comment = {}, ZipLayout *layout = nullptr,
                          std::optional<uint16_t> count = std::nullopt) {
  ZipBytes out;
  ZipLayout where;
  struct Written {
    uint16_t flags, method;
    uint32_t crc, compressed, uncompressed;
  };
  std::vector<Written> written;
  for (const ZipItem &item : items) {
    const ZipBytes payload = item.payload ? *item.payload : item.deflate ? zlib_raw_deflate(item.data, 6) : item.data;
    Written w{uint16_t(item.flags | (item.descriptor ? 8 : 0)), item.method.value_or(item.deflate ? 8 : 0),
              item.crc.value_or(crc32_compute(item.data.data(), item.data.size())), uint32_t(payload.size()),
              item.uncompressed.value_or(uint32_t(item.data.size()))};
    where.local.push_back(out.size());
    zip_put32(out, 0x04034B50);
    zip_put16(out, 20);
    zip_put16(out, w.flags);
    zip_put16(out, w.method);
    zip_put32(out, 0);  // time and date
    zip_put32(out, item.descriptor ? 0 : w.crc);
    zip_put32(out, item.descriptor ? 0 : w.compressed);
    zip_put32(out, item.descriptor ? 0 : w.uncompressed);
    zip_put16(out, uint32_t(item.name.size()));
    zip_put16(out, 4);  // an extra field the reader must skip
    out.insert(out.end(), item.name.begin(), item.name.end());
    zip_put32(out, 0xCAFE0000);
    out.insert(out.end(), payload.begin(), payload.end());
    if (item.descriptor) {
      zip_put32(out, 0x08074B50);
      zip_put32(out, w.crc);
      zip_put32(out, w.compressed);
      zip_put32(out, w.uncompressed);
    }
    written.push_back(w);
  }
  const size_t directory = out.size();
  for (size_t i = 0; i < items.size(); ++i) {
    const Written &w = written[i];
    where.central.push_back(out.size());
    zip_put32(out, 0x02014B50);
    zip_put16(out, items[i].made_by);
    zip_put16(out, 20);
    zip_put16(out, w.flags);
    zip_put16(out, w.method);
    zip_put32(out, 0);
    zip_put32(out, w.crc);
    zip_put32(out, w.compressed);
    zip_put32(out, w.uncompressed);
    zip_put16(out, uint32_t(items[i].name.size()));
    zip_put16(out, 2);  // extra field
    zip_put16(out, 3);  // comment
    zip_put16(out, 0);
    zip_put16(out, 0);
    zip_put32(out, items[i].external);
    zip_put32(out, uint32_t(where.local[i]));
    out.insert(out.end(), items[i].name.begin(), items[i].name.end());
    zip_put16(out, 0);
    out.insert(out.end(), {'c', 'm', 't'});
  }
  where.end = out.size();
  zip_put32(out, 0x06054B50);
  zip_put32(out, 0);
  const uint16_t n = count.value_or(uint16_t(items.size()));
  zip_put16(out, n);
  zip_put16(out, n);
  zip_put32(out, uint32_t(where.end - directory));
  zip_put32(out, uint32_t(directory));
  zip_put16(out, uint32_t(comment.size()));
  out.insert(out.end(), comment.begin(), comment.end());
  if (layout) *layout = where;
  return out;
}

inline ZipBytes text_bytes(const std::string &text) { return ZipBytes(text.begin(), text.end()); }

}  // namespace mod_test
