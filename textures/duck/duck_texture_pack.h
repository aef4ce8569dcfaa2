/* textures/duck/duck_texture_pack.h — the replacements-folder texture pack:
 * a root holding "replacements" (images named "texupload-" or "texpage-"
 * with the XXH3 hashes of the guest texture and its palette), "dumps" (the
 * guest textures this pack writes, named the same way) and an optional
 * "config.yaml".
 *
 * The pack tracks CPU-to-VRAM uploads as snapshots, matches draws against
 * its entries, decodes and dumps on one worker thread of its own (below
 * normal priority), and reports notes and counters.
 *
 * Every function takes the pack first and accepts a null pack. Results:
 * -1 invalid or failed, 0 nothing done or not (yet) available, 1 success,
 * 2 ambiguous. Messages go into a caller buffer through "%s". No exception
 * crosses them.
 *
 * Threads: tracking, matching and dumping belong to the thread that runs
 * the texture session and take no lock; the worker's queues, decode records
 * and counters have the worker's own mutex. */
#ifndef QV_TEXTURES_DUCK_DUCK_TEXTURE_PACK_H
#define QV_TEXTURES_DUCK_DUCK_TEXTURE_PACK_H

#include <stddef.h>
#include <stdint.h>

#include "textures/hd_texture_preload.h"
#include "textures/hd_texture_query.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DuckTexturePack DuckTexturePack;

enum { DUCK_KIND_TEXUPLOAD = 0, DUCK_KIND_TEXPAGE = 1 };
enum { DUCK_FORMAT_P4 = 0, DUCK_FORMAT_P8 = 1, DUCK_FORMAT_C16 = 2 };

/* What a replacement or a dump stands for; its written form is the file
 * name. Texels per VRAM word: 4 for P4, 2 for P8, 1 for C16. */
typedef struct DuckTextureKey {
  uint64_t texture_hash;
  uint64_t palette_hash;  /* 0 for C16 */
  uint16_t source_width;  /* hashed source, VRAM words */
  uint16_t source_height; /* rows */
  uint16_t offset_x;      /* replaced rectangle inside the source, texels */
  uint16_t offset_y;      /* rows */
  uint16_t width;         /* texels */
  uint16_t height;        /* rows */
  uint8_t kind;           /* DUCK_KIND_* */
  uint8_t format;         /* DUCK_FORMAT_* */
  uint8_t semi_transparent;
  uint8_t palette_min;
  uint8_t palette_max;
} DuckTextureKey;

/* One replacement for one draw: the key's rectangle (origin, width, height)
 * and the part of it the draw covers, in texels of the draw's page. */
typedef struct DuckTextureMatch {
  DuckTextureKey key;
  uint64_t entry_id; /* the entry's index + 1 */
  const char *path;  /* owned by the pack */
  int32_t origin_u, origin_v;
  uint16_t width, height;
  int32_t u, v;
  uint16_t covered_width, covered_height;
} DuckTextureMatch;

/* A loan of decoded pixels: RGBA8, stride width x 4. Zeroed holds nothing. */
typedef struct DuckTexturePixels {
  const uint8_t *pixels;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  void *holder;
} DuckTexturePixels;

typedef struct DuckTexturePackInfo {
  const char *root; /* valid until the pack is destroyed */
  const char *text; /* notes, tracking error, dump error; valid until the next call */
  uint64_t entries;
  uint64_t ambiguous;
  uint64_t notes;
  uint64_t dumps_queued;
  uint64_t pending_sources;
  uint64_t pending_records;
  uint64_t snapshot_bytes;
  uint64_t decodes;
  uint64_t evictions;
  uint64_t decoded_bytes; /* decoded images that are not pinned */
} DuckTexturePackInfo;

/* The config.yaml options, each under its option's name. */
typedef struct DuckTexturePackConfig {
  uint16_t MaxVRAMWriteSplits;
  uint16_t MaxVRAMWriteCoalesceWidth;
  uint16_t MaxVRAMWriteCoalesceHeight;
  uint16_t DumpTextureWidthThreshold;
  uint16_t DumpTextureHeightThreshold;
  uint16_t DumpVRAMWriteWidthThreshold;
  uint16_t DumpVRAMWriteHeightThreshold;
  uint8_t DumpTexturePages;
  uint8_t DumpFullTexturePages;
  uint8_t DumpTextureForceAlphaChannel;
  uint8_t DumpVRAMWriteForceAlphaChannel;
  uint8_t DumpC16Textures;
  uint8_t ReducePaletteRange;
  uint8_t ConvertCopiesToWrites;
  uint8_t ReplacementScaleLinearFilter;
} DuckTexturePackConfig;

/* ---- names and hashes ---- */
int duck_texture_parse_name(const char *name, DuckTextureKey *key);
int duck_texture_format_name(const DuckTextureKey *key, char *buffer, size_t size);
uint64_t duck_texture_hash_words_le(const uint16_t *words, size_t count);
uint64_t duck_texture_hash_rect(const uint16_t *vram, size_t vram_words, uint16_t x, uint16_t y, uint16_t w,
                                uint16_t h);

/* ---- the pack ---- */
int duck_texture_pack_create(const char *root, DuckTexturePack **out, char *err, size_t err_size);
/* Flushes pending dumps (errors ignored), stops the worker, frees the pack. */
void duck_texture_pack_destroy(DuckTexturePack *pack);
void duck_texture_pack_get_info(DuckTexturePack *pack, DuckTexturePackInfo *out);
void duck_texture_pack_get_config(const DuckTexturePack *pack, DuckTexturePackConfig *out);
int duck_texture_pack_linear_filter(const DuckTexturePack *pack);
uint64_t duck_texture_pack_revision(const DuckTexturePack *pack);

/* ---- tracking (VRAM words; vram is 1024 x 512 words) ---- */
int duck_texture_pack_track_upload(DuckTexturePack *pack, uint32_t x, uint32_t y, uint32_t width, uint32_t height,
                                   const uint16_t *vram, size_t vram_words);
void duck_texture_pack_invalidate(DuckTexturePack *pack, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void duck_texture_pack_reset_tracking(DuckTexturePack *pack);
int duck_texture_pack_begin_copy(DuckTexturePack *pack, uint16_t src_x, uint16_t src_y, uint32_t dst_x, uint32_t dst_y,
                                 uint32_t width, uint32_t height, const uint16_t *vram, size_t vram_words);
int duck_texture_pack_end_copy(DuckTexturePack *pack, const uint16_t *vram, size_t vram_words);
/* The old pack's tracking into the new one (the same folder configured again). */
int duck_texture_pack_copy_tracking(DuckTexturePack *dst, DuckTexturePack *src);

/* ---- matching ---- */
int duck_texture_pack_match_parts(DuckTexturePack *pack, const HdTextureDrawQuery *query, unsigned semi,
                                  DuckTextureMatch *out, size_t capacity, size_t *count);
int duck_texture_pack_match_draw(DuckTexturePack *pack, const HdTextureDrawQuery *query, unsigned semi,
                                 DuckTextureMatch *out);
int duck_texture_pack_match(DuckTexturePack *pack, const HdTextureDrawQuery *query, DuckTextureMatch *out);

/* ---- decoding ---- */
int duck_texture_pack_request_decode(DuckTexturePack *pack, uint64_t entry_id);
int duck_texture_pack_acquire_decoded(DuckTexturePack *pack, uint64_t entry_id, DuckTexturePixels *out);
void duck_texture_pixels_release(DuckTexturePixels *p);
void duck_texture_pack_set_decode_budget(DuckTexturePack *pack, uint64_t bytes);
/* Decodes and pins the pack's images as far as budget bytes allow
 * (textures/hd_texture_preload.h says when and what it answers). */
int duck_texture_pack_preload(DuckTexturePack *pack, uint64_t budget, uint32_t threads, HdTexturePreloadStats *out);

/* ---- dumping ---- */
int duck_texture_pack_dump_draw(DuckTexturePack *pack, const HdTextureDrawQuery *query, int semi, char *message,
                                size_t message_size);
int duck_texture_pack_checkpoint_dumps(DuckTexturePack *pack, char *message, size_t message_size);
int duck_texture_pack_flush_dumps(DuckTexturePack *pack, char *message, size_t message_size);
void duck_texture_pack_reset_dump(DuckTexturePack *pack);

#ifdef __cplusplus
}
#endif
#endif
