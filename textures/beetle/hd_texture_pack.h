/* textures/beetle/hd_texture_pack.h — the hash-named texture pack: PNG
 * files named by the CRC-32 of the guest texture's upload and of its
 * palette, an index built from them once, the tracking of CPU-to-VRAM
 * uploads that draws are matched against, and a background decode cache.
 *
 * Every function takes the pack first and accepts a null pack (it then does
 * nothing, or answers as documented). Results: -1 invalid or failed, 0 not
 * (yet) available, 1 success, 2 ambiguous. No exception crosses them.
 *
 * Threads: the index never changes after creation and is read by any
 * thread. Tracking and matching belong to the thread that runs the texture
 * session (the render thread while it runs); they take no lock. The decode
 * cache has its own lock; its worker runs below normal priority. */
#ifndef QV_TEXTURES_BEETLE_HD_TEXTURE_PACK_H
#define QV_TEXTURES_BEETLE_HD_TEXTURE_PACK_H

#include <stddef.h>
#include <stdint.h>

#include "textures/hd_texture_preload.h"
#include "textures/hd_texture_query.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct HdTexturePack HdTexturePack;

/* The palette hash of an "index" file: its red channel holds CLUT indices
 * the renderer resolves through the draw's live palette. */
#define HD_TEXTURE_INDEX_PALETTE 0xFFFFFFFFu

typedef struct HdTexturePackInfo {
  const char *root_dir;        /* owned by the pack */
  const char *replacement_dir; /* owned by the pack */
  uint64_t png_count;          /* files accepted as replacement images */
  uint64_t replacement_count;  /* keys minus ambiguous keys */
  uint64_t ambiguous_count;
  uint64_t hashes_ini_count;   /* distinct keys Hashes.ini named */
} HdTexturePackInfo;

typedef struct HdTextureLookup {
  uint32_t texture_hash;
  uint32_t palette_hash;
  const char *path; /* owned by the pack */
  const char *name; /* Hashes.ini name, "" when none; owned by the pack */
} HdTextureLookup;

typedef struct HdTextureMatch {
  uint32_t texture_hash;
  uint32_t palette_hash;
  const char *path;
  const char *name;
  uint64_t upload_serial;
  uint16_t upload_width;  /* VRAM words */
  uint16_t upload_height; /* rows */
  uint16_t offset_x;      /* word of the draw's first texel inside the upload */
  uint16_t offset_y;
} HdTextureMatch;

/* A loan of decoded pixels: RGBA8, stride width x 4. Zeroed holds nothing. */
typedef struct HdTexturePixels {
  const uint8_t *pixels;
  uint32_t width;
  uint32_t height;
  uint32_t stride;
  void *holder;
} HdTexturePixels;

/* ---- index ---- */
/* root null or empty: QUORVALEN_HD_TEXTURE_ROOT. 1 with *out owning the pack,
 * or 0 with *out null and one sentence in err. */
int hd_texture_pack_create(const char *root, HdTexturePack **out, char *err, size_t err_size);
void hd_texture_pack_get_info(const HdTexturePack *pack, HdTexturePackInfo *out);
int hd_texture_pack_lookup(const HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash,
                           HdTextureLookup *out);
uint32_t hd_texture_pack_identity(const HdTexturePack *pack); /* never 0 for a pack */
int hd_texture_pack_has_texture(const HdTexturePack *pack, uint32_t texture_hash);

/* ---- upload tracking (VRAM words; rectangles wrap at 1024 x 512) ---- */
int hd_texture_pack_track_upload(HdTexturePack *pack, int x, int y, uint32_t width, uint32_t height,
                                 const uint16_t *words, size_t word_count, uint32_t *hash_out);
void hd_texture_pack_invalidate(HdTexturePack *pack, uint32_t x, uint32_t y, uint32_t width, uint32_t height);
void hd_texture_pack_reset_tracking(HdTexturePack *pack);
size_t hd_texture_pack_tracking_upload_count(const HdTexturePack *pack);
/* JSON objects of the uploads covering (x, y), newest first, comma-joined;
 * the number written. */
int hd_texture_pack_debug_uploads_at(const HdTexturePack *pack, uint32_t x, uint32_t y, char *out, size_t cap);

/* ---- hashes and matching ---- */
uint32_t hd_texture_crc32_words_le(const uint16_t *words, size_t count);
uint32_t hd_texture_hash_clut(const uint16_t *vram, size_t vram_words, uint16_t clut_x, uint16_t clut_y,
                              uint8_t depth);
int hd_texture_pack_match(const HdTexturePack *pack, const HdTextureDrawQuery *query, HdTextureMatch *out);
int hd_texture_pack_match_draw(const HdTexturePack *pack, uint16_t texpage, uint16_t clut_x, uint16_t clut_y,
                               uint8_t u_min, uint8_t u_max, uint8_t v_min, uint8_t v_max, const uint16_t *vram,
                               size_t vram_words, HdTextureMatch *out);

/* ---- decode cache ---- */
int hd_texture_pack_request_decode(HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash);
int hd_texture_pack_acquire_decoded(HdTexturePack *pack, uint32_t texture_hash, uint32_t palette_hash,
                                    HdTexturePixels *out);
void hd_texture_pixels_release(HdTexturePixels *p);
void hd_texture_pack_set_decode_budget(HdTexturePack *pack, uint64_t bytes);
/* Decodes and pins the pack's images as far as budget bytes allow
 * (textures/hd_texture_preload.h says when and what it answers). */
int hd_texture_pack_preload(HdTexturePack *pack, uint64_t budget, uint32_t threads, HdTexturePreloadStats *out);
/* Stops and joins the decode worker, then frees the pack. */
void hd_texture_pack_destroy(HdTexturePack *pack);

/* ---- tracking state ("HDT1"), also inside the savestate residency blob ---- */
int hd_texture_pack_tracking_state_save(HdTexturePack *pack, void **out, size_t *out_size);
int hd_texture_pack_tracking_state_check(const void *data, size_t size);
int hd_texture_pack_tracking_state_load(HdTexturePack *pack, const void *data, size_t size);

#ifdef __cplusplus
}
#endif
#endif
