/* input/memcard/memcard.h — the two memory cards as 128 KiB images bound to card
 * files.
 *
 * A card file holds the 131,072-byte image (1,024 sectors of 128 bytes) and
 * then up to 131,072 trailing bytes, which every flush writes back
 * unchanged (or as an installed extension codec produces them). A card file
 * is never rewritten in place: a flush writes a uniquely named temporary
 * sibling (qv::platform::SiblingFile), commits it to the disk and moves it over
 * the card file, so the file is
 * always either the old or the new whole card. A missing card file is
 * created, formatted, at boot; a file that exists but cannot be read, or is
 * shorter than an image, leaves its card absent and the file untouched. A
 * card path must fit 511 bytes; longer paths are refused (the card stays
 * unbound) rather than cut.
 *
 * Slots are 0 (port 1) and 1 (port 2). Main thread only. input/memcard/ is a
 * leaf library of its own (the launcher links it without the console core):
 * it includes only diag/ and platform/. */
#ifndef QV_INPUT_MEMCARD_H
#define QV_INPUT_MEMCARD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MEMCARD_IMAGE_BYTES 131072u
#define MEMCARD_SECTOR_BYTES 128u
#define MEMCARD_SECTORS 1024u
#define MEMCARD_EXTENSION_MAX 131072u
#define MEMCARD_PATH_CAP 512u /* path field, terminator included */

/* Flush results. */
enum { MEMCARD_FLUSH_WRITTEN = 0, MEMCARD_FLUSH_FAILED = -1, MEMCARD_FLUSH_REFUSED = -2 };

typedef struct PsxMemcardSlots {
  const char *slot1_path; /* null or empty: card1.mcd in the folder */
  int slot1_enabled;
  const char *slot2_path; /* null or empty: card2.mcd in the folder */
  int slot2_enabled;
} PsxMemcardSlots;

/* Binds and loads both cards: a given path, else "%s/card%d.mcd" in the
 * folder (created with its parents), else unbound. slots may be null (both
 * enabled, no paths). */
void memcard_init_slots(const char *folder, const PsxMemcardSlots *slots);
void memcard_init(const char *folder);

/* What binding found for a card file it leaves out, will not write or could
 * not create, as one sentence for the host to tell the player ("memory card 1
 * (<path>) is 1 byte, shorter than ..."); "" when the card bound as it should,
 * is disabled or unbound, and for larger slots. Nothing here prints: each
 * result is a status for the host. */
const char *memcard_bind_note(int slot);

int memcard_is_present(int slot);
/* 0, or -1 (slot out of range, card absent, sector above 1,023; out is then
 * untouched). */
int memcard_read_sector(int slot, uint32_t sector, uint8_t out[128]);
int memcard_write_sector(int slot, uint32_t sector, const uint8_t in[128]);
/* Writes the card file when the card is dirty and bound; the outcome is
 * memcard_last_flush_result (0 written, -1 failed, -2 refused). */
void memcard_flush(int slot);
int memcard_last_flush_result(int slot);
void memcard_flush_all(void);

/* The extension codec owns the trailing bytes. load: (slot, image, trailing
 * bytes or null, their length) -> negative refuses the card. save: (slot,
 * image, out, capacity 131,072) -> bytes written. Installing it marks every
 * present card refused until reloaded; two nulls remove it. */
typedef int (*MemcardExtensionLoadFn)(int slot, const uint8_t *image, const uint8_t *ext, uint32_t ext_len);
typedef int (*MemcardExtensionSaveFn)(int slot, const uint8_t *image, uint8_t *out, uint32_t cap);
void memcard_set_extension_codec(MemcardExtensionLoadFn load, MemcardExtensionSaveFn save);
int memcard_extension_codec_active(void);

/* A freshly formatted image: directory block with every entry free, blocks
 * 1 to 15 all 0xFF. */
void memcard_format(uint8_t image[131072]);
/* Writes a formatted card to path (moved into place whole, never written in
 * place: a crash or a full disk part-way would leave a torn card where the
 * player's saves were); 0 or -1.
 * velderui_memcard_format_file is the launcher's name for it: the card the
 * player creates with "New". */
int memcard_format_file(const char *path);
int velderui_memcard_format_file(const char *path);

typedef struct MemcardSummary {
  uint32_t file_exists;
  uint32_t formatted;   /* at least an image's worth of bytes, beginning "MC" */
  uint32_t used_blocks;
  uint32_t block_count; /* always 15 */
  uint8_t used[15];     /* blocks 1 to 15 */
  int64_t mtime;        /* seconds */
  int64_t file_size;
} MemcardSummary;
/* -1 for a null output, else 0 (a missing file gives file_exists 0). */
int memcard_summary_path(const char *path, MemcardSummary *out);

/* Views for hosts and the debug server. */
int memcard_debug_info(int slot, const char **path, uint8_t first_bytes[2], int *present, int *dirty);
uint32_t memcard_debug_read_buffer(int slot, uint32_t offset, uint32_t length, uint8_t *dst);
int memcard_export_raw(int slot, uint8_t dst[131072]);
int memcard_import_raw(int slot, const uint8_t src[131072]);

/* Re-binding (available to hosts; nothing in this program calls it). */
int memcard_rebind_dir(const char *folder);
int memcard_rebind_paths(const char *path1, const char *path2);
int memcard_rebind_path(int slot, const char *path);
int memcard_reload_bound(void);

#ifdef __cplusplus
}
#endif
#endif
