// launcher/files/rom_patch.h — IPS, IPS32 and BPS patch decoders.
//
// IPS: "PATCH", records of a 3-byte big-endian offset, a 2-byte size and the
// data (size 0: a run of a 2-byte count and one fill byte), ended by "EOF".
// IPS32: "IPS32", 4-byte offsets, ended by "EEOF". BPS: "BPS1", variable-
// length numbers (source size, target size, metadata size), the metadata,
// actions until the target is complete, and a footer of three little-endian
// CRC-32s (source, target, the patch without these last four bytes).
//
// Patches are outside input: every offset, length and cursor is checked
// before it is used, and an output larger than kRomPatchMaxOutput is
// refused. On success *out is one malloc'd buffer the caller frees; on a
// refusal nothing is handed out. Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

constexpr size_t kRomPatchMaxOutput = size_t{256} << 20;

enum { kPatchFormatNone = 0, kPatchFormatIps = 1, kPatchFormatIps32 = 2, kPatchFormatBps = 3 };
int ips_detect_format(const uint8_t *data, size_t size);

bool rom_patch_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size,
                     uint8_t **out, size_t *out_size);
bool ips_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size);
bool bps_apply(const uint8_t *source, size_t source_size, const uint8_t *patch, size_t patch_size, uint8_t **out,
               size_t *out_size);

}  // extern "C"
