/* mods/mod_resident.h — resident packs: chosen files of the game disc kept
 * in memory as whole 2048-byte sectors, with blobs a deriver computed from
 * them, built from the effective disc or loaded from a verified cache file
 * ("PSXRES01" packs under PSX_RESIDENT_CACHE or the user's cache folder).
 * Offered to plugin code; the debug server reads the two reports.
 *
 * Preparation, the deriver, the queries, the event recorder and the reports
 * all run on one thread (the emulation thread); nothing here takes a lock. */
#ifndef QV_MODS_MOD_RESIDENT_H
#define QV_MODS_MOD_RESIDENT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PSXResidentPack PSXResidentPack; /* owned by its preparation record */
typedef struct PSXResidentSink PSXResidentSink; /* exists while a pack is built */

/* One disc file a pack request names. */
typedef struct PSXResidentFileSpec {
  const char *path;             /* ISO 9660 path on the disc, non-empty */
  uint32_t expected_size;       /* 0: not given */
  const char *expected_sha256;  /* null, or 64 lower-case hex digits over the file's whole sectors */
} PSXResidentFileSpec;

/* Called once per file after it is stored; bytes are its whole sectors,
 * valid only during the call. 0 fails the preparation. */
typedef int (*PSXResidentDeriveFn)(PSXResidentSink *sink, uint32_t file, const uint8_t *bytes, uint32_t count,
                                   int stock, void *user);

typedef struct PSXResidentSpec {
  uint32_t size;         /* sizeof as the caller knows it; below 72 refused */
  const char *title;     /* cache folder and record name: non-empty, no ".", "/", ":" or "\" */
  const char *format;    /* cache file prefix: ASCII letters, digits, "_", "-", "." */
  const PSXResidentFileSpec *files;
  uint32_t file_count;   /* at least 1 */
  uint32_t strict;       /* 1: a file that differs from its expected digest fails */
  uint32_t max_file_bytes; /* 0: 737,280,000 */
  PSXResidentDeriveFn derive; /* may be null */
  void *user;
  uint32_t keep_packs;   /* older packs of the format kept beside the current one; 0: 3 */
} PSXResidentSpec;

/* The record's pack, valid until the same title and format are prepared
 * again; null on failure (the status report says why). Never freed by the
 * caller. */
const PSXResidentPack *psx_resident_prepare(const PSXResidentSpec *spec);
/* From a deriver: adds a derived blob of file (which must be the file the
 * deriver was called for). params: 16 bytes or null (zeros). 1 added. */
int psx_resident_emit(PSXResidentSink *sink, uint32_t file, uint32_t kind, const uint8_t *params,
                      const uint8_t *data, uint32_t count);

/* Queries: 0 or null for a null pack or an index not below the count;
 * pointers reach into the pack's data and live as long as the pack. */
uint32_t psx_resident_file_count(const PSXResidentPack *pack);
const uint8_t *psx_resident_file(const PSXResidentPack *pack, uint32_t index, uint32_t *out_size,
                                 uint32_t *out_stored_size);
uint32_t psx_resident_file_lba(const PSXResidentPack *pack, uint32_t index);
uint32_t psx_resident_file_stock(const PSXResidentPack *pack, uint32_t index);
uint32_t psx_resident_modified_files(const PSXResidentPack *pack);
uint32_t psx_resident_derived_count(const PSXResidentPack *pack);
const uint8_t *psx_resident_derived(const PSXResidentPack *pack, uint32_t index, uint32_t *out_file,
                                    uint32_t *out_kind, uint8_t *out_params16, uint32_t *out_size);
/* The bytes of sector lba inside the file whose kept sectors hold count
 * bytes from there; null when no file does. */
const uint8_t *psx_resident_find_lba(const PSXResidentPack *pack, uint32_t lba, uint32_t count,
                                     uint32_t *out_file);

typedef struct PSXResidentRange {
  uint32_t start, end; /* guest addresses, end exclusive */
} PSXResidentRange;
/* 1 when the SHA-256 of the guest bytes of the ranges, in order, is the
 * expected lower-case hex text exactly. */
int psx_resident_guest_ranges_match(const PSXResidentRange *ranges, uint32_t count, const char *expected_sha256);

/* Records one serve event (op must be a literal: its pointer is kept);
 * returns served unchanged. */
uint32_t psx_resident_record(const char *op, int32_t file, uint32_t lba, uint32_t bytes, uint32_t served);

/* JSON reports: 1 written with its NUL; 0 for a null destination or one too
 * small (left untouched). */
int psx_resident_status_json(char *out, uint32_t size);
int psx_resident_events_json(char *out, uint32_t size, uint64_t first_frame, uint64_t last_frame, uint32_t most);

#ifdef __cplusplus
}
#endif
#endif
