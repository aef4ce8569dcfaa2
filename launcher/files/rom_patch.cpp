// launcher/files/rom_patch.cpp — see rom_patch.h.
#include "launcher/files/rom_patch.h"

#include <cstdlib>
#include <cstring>

#include "launcher/files/launcher_hash.h"

namespace {

// A growing malloc'd output buffer.
struct Output {
  uint8_t *data = nullptr;
  size_t length = 0, capacity = 0;
  ~Output() { std::free(data); }
  // Makes room for need bytes by doubling from 4096, so a need of 5000 gives 8192. New bytes are
  // uninitialised and length is left alone, so callers fill the space and set length themselves.
  // When realloc fails, data still owns the old block and the destructor frees it.
  bool reserve(size_t need) {
    if (need > kRomPatchMaxOutput) return false;
    if (need <= capacity) return true;
    size_t cap = capacity ? capacity : 4096;
    while (cap < need) cap *= 2;
    if (cap > kRomPatchMaxOutput) cap = kRomPatchMaxOutput;
    auto *grown = static_cast<uint8_t *>(std::realloc(data, cap));
    if (!grown) return false;
    data = grown;
    capacity = cap;
    return true;
  }
  void hand_out(uint8_t **out, size_t *out_size) {
    *out = data ? data : static_cast<uint8_t *>(std::malloc(1));
    *out_size = length;
    // Ownership has passed to the caller; without this the destructor would free the buffer just
    // handed out.
    data = nullptr;
  }
};

uint32_t read_be(const uint8_t *p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

uint32_t read_le32(const uint8_t *p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A BPS number at *pos (before limit): value += (byte & 0x7F) * shift; a
// byte with bit 7 set ends it; otherwise shift *= 128 and value += shift.
bool bps_number(const uint8_t *p, size_t limit, size_t *pos, uint64_t *value) {
  // Adding shift after each continued byte gives every value a single encoding. The byte 0xFF
  // alone is 127; 0x00 0x80 is 128: the first byte adds 0, the continuation adds 128, and the last
  // adds 0.
  uint64_t v = 0, shift = 1;
  for (int count = 0; count < 10; ++count) {
    if (*pos >= limit) return false;
    const uint8_t byte = p[(*pos)++];
    uint64_t part;
    if (__builtin_mul_overflow(uint64_t{byte & 0x7Fu}, shift, &part) || __builtin_add_overflow(v, part, &v))
      return false;
    if (byte & 0x80) {
      *value = v;
      return true;
    }
    if (__builtin_mul_overflow(shift, uint64_t{128}, &shift) || __builtin_add_overflow(v, shift, &v)) return false;
  }
  return false;
}

// Moves a cursor by a signed BPS distance (bit 0 the sign); false when it
// would leave 0..limit.
bool move_cursor(uint64_t *cursor, uint64_t encoded, uint64_t limit) {
  // For example, 5 is binary 101: distance 2, backwards. From cursor 10 that leads to 8.
  const uint64_t distance = encoded >> 1;
  if (encoded & 1) {
    if (distance > *cursor) return false;
    *cursor -= distance;
  } else {
    if (__builtin_add_overflow(*cursor, distance, cursor)) return false;
  }
  return *cursor <= limit;
}

}  // namespace

extern "C" {

// The longer signatures are compared only when five bytes exist, so a four-byte buffer can match
// nothing but BPS.
int ips_detect_format(const uint8_t *data, size_t size) {
  if (!data || size < 4) return kPatchFormatNone;
  if (size >= 5 && std::memcmp(data, "PATCH", 5) == 0) return kPatchFormatIps;
  if (size >= 5 && std::memcmp(data, "IPS32", 5) == 0) return kPatchFormatIps32;
  if (std::memcmp(data, "BPS1", 4) == 0) return kPatchFormatBps;
  return kPatchFormatNone;
}

// Starts from a copy of the source and lays each record over it in patch order, so a later record
// wins where two overlap. The output grows when a record reaches past its end. Every early return
// frees the partial output through Output's destructor.
bool ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size) {
  if (!out || !out_size || (!source && source_size) || !patch || patch_size <= 4) return false;
  const int format = ips_detect_format(patch, patch_size);
  if (format != kPatchFormatIps && format != kPatchFormatIps32) return false;
  const bool wide = format == kPatchFormatIps32;
  const char *terminator = wide ? "EEOF" : "EOF";
  const size_t term_len = wide ? 4 : 3, offset_len = wide ? 4 : 3;
  // Guarantees that the first subtraction of pos below cannot wrap; later ones hold because pos
  // advances only over bytes already checked to exist.
  if (patch_size < 5 + term_len) return false;
  Output o;
  if (!o.reserve(source_size ? source_size : 4096)) return false;
  if (source_size) std::memcpy(o.data, source, source_size);
  o.length = source_size;
  size_t pos = 5;
  for (;;) {
    const size_t remaining = patch_size - pos;
    // Tested before the offset is read, because the terminator is as wide as an offset and sits in
    // the same place.
    if (remaining >= term_len && std::memcmp(patch + pos, terminator, term_len) == 0) break;
    if (remaining < offset_len) break;  // ends after a record without a terminator
    const uint64_t offset = read_be(patch + pos, static_cast<int>(offset_len));
    pos += offset_len;
    if (patch_size - pos < 2) return false;
    const uint32_t size = read_be(patch + pos, 2);
    pos += 2;
    uint32_t length = size, fill = 0;
    // For example, the IPS record 00 00 10, 00 00, 00 04, FF writes four 0xFF bytes at offset 16.
    const bool run = size == 0;
    if (run) {
      if (patch_size - pos < 3) return false;
      length = read_be(patch + pos, 2);
      fill = patch[pos + 2];
      pos += 3;
    } else if (patch_size - pos < size) {
      return false;
    }
    // Summed in 64 bits, because a 32-bit offset near its top plus the length would wrap and pass
    // the limit check.
    const uint64_t end = offset + length;
    if (end > kRomPatchMaxOutput || !o.reserve(static_cast<size_t>(end))) return false;
    if (end > o.length) {
      // Fills the gap between the old end and the record, which reserve left uninitialised. With
      // length 100 and 8 bytes at offset 120, bytes 100 to 119 become zero and the length 128.
      if (offset > o.length) std::memset(o.data + o.length, 0, static_cast<size_t>(offset) - o.length);
      o.length = static_cast<size_t>(end);
    }
    if (run) {
      std::memset(o.data + offset, static_cast<int>(fill), length);
    } else {
      std::memcpy(o.data + offset, patch + pos, length);
      pos += length;
    }
  }
  o.hand_out(out, out_size);
  return true;
}

// Checks the patch and source checksums first, then builds the target front to back from the
// actions, and hands it out only when its own checksum matches too.
bool bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size) {
  // The smallest patch is 19 bytes: 4 of signature, three one-byte numbers and the 12-byte footer.
  if (!out || !out_size || (!source && source_size) || !patch || patch_size < 19) return false;
  if (std::memcmp(patch, "BPS1", 4) != 0) return false;
  // Also the limit for every read of numbers and literal data, so no action can consume the
  // checksums.
  const size_t footer = patch_size - 12;
  if (velderui_crc32_compute(patch, patch_size - 4) != read_le32(patch + patch_size - 4)) return false;
  if (velderui_crc32_compute(source, source_size) != read_le32(patch + footer)) return false;
  size_t pos = 4;
  uint64_t stated_source, target_size, metadata;
  if (!bps_number(patch, footer, &pos, &stated_source) || !bps_number(patch, footer, &pos, &target_size) ||
      !bps_number(patch, footer, &pos, &metadata))
    return false;
  // bps_number never moves pos beyond footer, so the subtraction cannot wrap.
  if (stated_source != source_size || metadata > footer - pos) return false;
  pos += static_cast<size_t>(metadata);
  if (target_size > kRomPatchMaxOutput) return false;
  Output o;
  if (!o.reserve(target_size ? static_cast<size_t>(target_size) : 1)) return false;
  // The two copy cursors persist from action to action: each distance is relative to where the
  // previous copy of the same kind ended, not to the output position.
  uint64_t written = 0, source_cursor = 0, target_cursor = 0;
  while (written < target_size) {
    uint64_t action;
    if (!bps_number(patch, footer, &pos, &action)) return false;
    // The low two bits choose the action and the rest is the length minus one: 13 is action 1 with
    // length 4. A length of zero therefore cannot occur, and each pass makes progress.
    const uint64_t length = (action >> 2) + 1;
    if (length > target_size - written) return false;
    switch (action & 3) {
      case 0:  // source read at the output position
        // Both terms are bounded by target_size, already held to the output limit, so the sum
        // cannot wrap.
        if (written + length > source_size) return false;
        std::memcpy(o.data + written, source + written, static_cast<size_t>(length));
        break;
      case 1:  // target read from the patch
        if (length > footer - pos) return false;
        std::memcpy(o.data + written, patch + pos, static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        break;
      case 2: {  // source copy
        uint64_t distance;
        if (!bps_number(patch, footer, &pos, &distance) || !move_cursor(&source_cursor, distance, source_size))
          return false;
        // move_cursor has kept the cursor within the source, so this difference cannot go
        // negative.
        if (length > source_size - source_cursor) return false;
        std::memcpy(o.data + written, source + source_cursor, static_cast<size_t>(length));
        source_cursor += length;
        break;
      }
      default: {  // target copy: byte by byte, so a run may repeat what it just wrote
        uint64_t distance;
        // The cursor must point at a byte already written. Both positions then advance together,
        // so the copy never reads beyond what it has produced: with written 10, cursor 9 and
        // length 5, byte 9 is repeated five times.
        if (!bps_number(patch, footer, &pos, &distance) || !move_cursor(&target_cursor, distance, written) ||
            target_cursor >= written)
          return false;
        for (uint64_t i = 0; i < length; ++i) o.data[written + i] = o.data[target_cursor++];
        break;
      }
    }
    written += length;
  }
  // The actions must end exactly at the footer; leftover bytes after a complete target refuse the
  // patch.
  if (pos != footer) return false;
  o.length = static_cast<size_t>(target_size);
  if (velderui_crc32_compute(o.data, o.length) != read_le32(patch + footer + 4)) return false;
  o.hand_out(out, out_size);
  return true;
}

// Anything not recognised as BPS goes to ips_apply, which refuses data with neither IPS signature.
bool rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                     uint8_t **out, size_t *out_size) {
  if (ips_detect_format(patch, patch_size) == kPatchFormatBps)
    return bps_apply(source, source_size, patch, patch_size, out, out_size);
  return ips_apply(source, source_size, patch, patch_size, out, out_size);
}

}  // extern "C"
