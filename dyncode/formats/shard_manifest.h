/* dyncode/formats/shard_manifest.h — the shard cache's names and the ".ranges"
 * manifest beside every shard library: its grammar, its checks, and the
 * delay-slot rule that decides whether a CRC over a function's ranges covers
 * every instruction it may execute.
 *
 * Pure functions over names, text and words: the shard loader, the shard
 * compiler (tools/shardc) and the fuzz targets share them.
 *
 * Manifest text (ASCII, lines end in LF, a CR before the LF is not content):
 *   S <segment>            at most once, before the first F: 0, 80000000 or A0000000
 *   P <pair id>            at most once, 1..16 hex digits
 *   F <entry> <crc>        starts an entry: guest address and CRC-32 of its ranges
 *   R <start> <length>     adds a range (KSEG0 form) to the last F; at most 16
 *   H <sha256>             the SHA-256 of the library the compiler published
 *                          with it, 64 hex digits; read by shard_manifest_library_sha256
 * Fields are 1..8 hex digits without prefix, separated by blanks (tab, VT,
 * FF, CR, space). Lines over 128 characters, NUL or bytes of 0x80 and above
 * make the whole file bad; lines that are not records are ignored, except
 * the provenance line "# quorvalen overlay provenance <kind>". */
#ifndef QV_DYNCODE_SHARD_MANIFEST_H
#define QV_DYNCODE_SHARD_MANIFEST_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SHARD_MAX_RANGES 16
#define SHARD_ABI 0x20022u              /* what overlay_abi must answer */
#define SHARD_CODEGEN_VERSION 18
#define SHARD_CODEGEN_HASH 0xD99B4244u  /* names the tag folder; toolchain/overlay_codegen_hash.h holds a copy */
#define SHARD_FLAVOR 2u
#define SHARD_ARCH_ABI "linux-x64"
#define SHARD_LIBRARY_SUFFIX ".so"
#define SHARD_RESIDENT_MARKER "quorvalen bios resident shard v1"

typedef struct ShardManifestEntry {
  uint32_t entry;  /* guest address, segment bits included */
  uint32_t crc;    /* CRC-32 of the ranges' bytes, in range order */
  int32_t valid;   /* 1 for parsed entries */
  uint32_t start[SHARD_MAX_RANGES];
  uint32_t length[SHARD_MAX_RANGES];
  int32_t nranges;
} ShardManifestEntry;

/* Provenance: 0 none, 1 "hosted-v1", 2 "orphan-v1", -1 anything else or a
 * second provenance line (kept out of pair de-duplication). */

/* Parses manifest text. Sets count, pair id, has-pair and provenance to 0
 * and the segment to 0x80000000 first (each output may be null except count
 * and segment). Returns a malloc'd array the caller frees, or null when the
 * text is bad or fails the checks. */
ShardManifestEntry *parse_manifest_text(const char *text, size_t size, int *count, uint64_t *pair_id,
                                        int *has_pair, int *provenance, uint32_t *segment);
/* The same for a file; one that cannot be read counts as missing. */
ShardManifestEntry *parse_manifest(const char *path, int *count, uint64_t *pair_id, int *has_pair,
                                   int *provenance, uint32_t *segment);

/* The library digest of manifest text: 1 with the digest when exactly one
 * well-formed "H" line is present, 0 when there is none, -1 when an "H"
 * line is malformed or repeated. parse_manifest_text ignores "H" lines, so
 * the two read the same text side by side. */
int shard_manifest_library_sha256(const char *text, size_t size, uint8_t digest[32]);

/* 1 when the entry can be validated and run: 1..16 ranges in KSEG0 form,
 * aligned, inside 8 MiB, not overlapping, the entry word inside one. */
int man_structurally_valid(const ShardManifestEntry *e);

/* "RRRRRRRR_CCCCCCCC.so" or "RRRRRRRR_CCCCCCCC_XXXXXXXX.so" (hex of either
 * case, ".so" compared with case): 1 with region and crc. */
int psx_overlay_cache_name_parse(const char *name, uint32_t *region, uint32_t *crc);
/* The shape the ABI sweep accepts: the length and the underscores only. */
int shard_name_shape_ok(const char *name);

/* The segment of a library from its parent folder: "seg-kuseg" 0x00000000,
 * "seg-kseg1" 0xA0000000 (9 characters, any case), else 0x80000000. */
uint32_t cache_seg_from_path(const char *path);
/* Same length, equal characters ignoring case, '/' equal to '\\'. */
int cache_path_equal(const char *a, const char *b);
/* 1 when a component of path between separators equals name, ignoring case. */
int path_component_eq(const char *path, const char *name);

/* The delay-slot rule over guest words read through word_at (physical
 * address -> word): 1 when the delay slot of every branch and jump in the
 * ranges lies in the ranges and is no branch itself, and no word makes the
 * stretch unprovable (REGIMM with other rt, coprocessor branches, the
 * branch-likely opcodes 20..23). ram_size bounds the ranges. */
typedef uint32_t (*ShardWordReader)(void *context, uint32_t phys);
int ranges_delay_slots_hashed(const uint32_t *starts, const uint32_t *lengths, int count, uint32_t ram_size,
                              ShardWordReader word_at, void *context);

#ifdef __cplusplus
}

#include <string>

namespace qv::dyncode {

// The whole text of the file at path, opened without blocking and only as a
// regular file (a FIFO or a device planted in the cache reads as missing);
// false when it cannot be opened or read.
bool shard_manifest_read_file(const char *path, std::string *text);

}  // namespace qv::dyncode
#endif
#endif
