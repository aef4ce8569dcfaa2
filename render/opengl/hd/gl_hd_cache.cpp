// render/opengl/hd/gl_hd_cache.cpp — the bounded cache of HD replacement
// textures: one GL texture per lent image, found through a hint table,
// evicted least recently drawn first when the entries or the byte budget run
// out.
//
// A miss scans all entries, which is rare (a replacement image is created
// once and then drawn many times); a hit costs one hint slot.
#include <cstdlib>
#include <cstring>

#include "diag/switches.h"
#include "render/opengl/gl_internal.h"
#include "render/opengl/hd/gl_hd.h"

// Hands out GL textures for lent images: hd_gl_texture_for looks the key pair up through
// hd_gl_find and, on a miss, checks the image, evicts until an entry and enough bytes are free,
// then creates and records the texture. An entry counts as live while its texture is non-zero, and
// the byte total follows insertions and evictions. GL work goes through ops() and notifications
// through gl_hd_lender, so the table logic makes no direct GL call.
GlHdCache gl_hd_cache = {};

namespace {
constexpr uint64_t kMiB = 1048576;
constexpr long long kDefaultMib = 2048, kMinMib = 64, kMaxMib = 16384;

const GlHdCacheOps *s_ops_override = nullptr;

const GlHdCacheOps &ops() { return s_ops_override ? *s_ops_override : kGlHdCacheGlOps; }

bool evict_oldest() {
  int oldest = -1;
  for (int i = 0; i < kHdGlCacheEntries; ++i) {
    const HdGlEntry &e = gl_hd_cache.e[i];
    if (e.texture && (oldest < 0 || e.last_use < gl_hd_cache.e[oldest].last_use)) oldest = i;
  }
  if (oldest < 0) return false;
  HdGlEntry &e = gl_hd_cache.e[oldest];
  ops().before_evict();
  ops().destroy(e.texture);
  gl_hd_lender.note_gl_cache(1);
  gl_hd_cache.bytes -= e.bytes;
  uint16_t &slot = gl_hd_cache.hint[hd_gl_hash(e.key_a, e.key_b)];
  // Another pair with the same hash may have taken the slot since, so it is cleared only while it
  // still names the evicted entry.
  if (slot == uint16_t(oldest + 1)) slot = 0;
  e = HdGlEntry{};
  return true;
}

int first_free() {
  for (int i = 0; i < kHdGlCacheEntries; ++i)
    if (!gl_hd_cache.e[i].texture) return i;
  return -1;
}

bool qualifies(const GpuHdTextureImage &im, uint64_t bytes) {
  if (!im.pixels || im.width == 0 || im.height == 0 || im.extent_u == 0 || im.extent_v == 0) return false;
  // Rows must be packed at four bytes per pixel: a width of 256 needs a stride of 1024.
  if (uint64_t(im.stride) != uint64_t(im.width) * 4) return false;
  const uint32_t edge = im.width > im.height ? im.width : im.height;
  if (gl_renderer.gl_max_dim > 0 && edge > uint32_t(gl_renderer.gl_max_dim)) return false;
  // An image larger than the whole budget is refused here; otherwise the eviction loop would empty
  // the cache for nothing.
  return bytes <= hd_gl_budget();
}
}  // namespace

void gl_hd_cache_set_ops(const GlHdCacheOps *o) { s_ops_override = o; }

uint32_t hd_gl_hash(uint64_t a, uint64_t b) {
  // The shift by 51 keeps the top 13 bits of the product, so the result stays within 0 to 8191.
  return uint32_t(((a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull) >> 51);
}

uint64_t hd_gl_budget_from(const char *text) {
  long long mib = kDefaultMib;
  if (text) {
    // Decimal digits; anything else reads as 0 and takes the floor.
    mib = 0;
    // Stops once the value passes kMaxMib, so a long number cannot overflow: "99999" ends clamped
    // to 16384, while "512x" reads as 512.
    for (const char *p = text; *p >= '0' && *p <= '9' && mib <= kMaxMib; ++p) mib = mib * 10 + (*p - '0');
  }
  if (mib < kMinMib) mib = kMinMib;
  if (mib > kMaxMib) mib = kMaxMib;
  return uint64_t(mib) * kMiB;
}

uint64_t hd_gl_budget(void) {
  if (!gl_hd_cache.budget_read) {
    gl_hd_cache.budget = hd_gl_budget_from(psx_env_value("PSX_HD_GL_CACHE_MIB"));
    gl_hd_cache.budget_read = 1;
  }
  return gl_hd_cache.budget;
}

int hd_gl_find(uint64_t a, uint64_t b) {
  uint16_t &slot = gl_hd_cache.hint[hd_gl_hash(a, b)];
  if (slot) {
    const HdGlEntry &e = gl_hd_cache.e[slot - 1];
    if (e.texture && e.key_a == a && e.key_b == b) return slot - 1;
  }
  for (int i = 0; i < kHdGlCacheEntries; ++i) {
    const HdGlEntry &e = gl_hd_cache.e[i];
    if (e.texture && e.key_a == a && e.key_b == b) {
      // Repoints the hint, so colliding pairs share one slot and the latest found owns it.
      slot = uint16_t(i + 1);
      return i;
    }
  }
  return -1;
}

GLuint hd_gl_texture_for(const GpuHdTextureImage *image) {
  if (!image) return 0;
  const int hit = hd_gl_find(image->key, image->generation);
  if (hit >= 0) {
    HdGlEntry &e = gl_hd_cache.e[hit];
    e.last_use = ++gl_hd_cache.clock;
    return e.texture;
  }
  const uint64_t bytes = uint64_t(image->width) * uint64_t(image->height) * 4;
  if (!qualifies(*image, bytes)) return 0;
  int free_at = first_free();
  // A total equal to the budget is allowed: at 64 MiB, sixteen 1024x1024 images fit and the
  // seventeenth evicts one.
  while (free_at < 0 || gl_hd_cache.bytes + bytes > hd_gl_budget()) {
    if (!evict_oldest()) return 0;
    free_at = first_free();
  }
  const GLuint tex = ops().create(image);
  if (!tex) return 0;
  HdGlEntry &e = gl_hd_cache.e[free_at];
  e.key_a = image->key;
  e.key_b = image->generation;
  e.last_use = ++gl_hd_cache.clock;
  e.texture = tex;
  e.bytes = bytes;
  e.width = int32_t(image->width);
  e.height = int32_t(image->height);
  gl_hd_cache.bytes += bytes;
  gl_hd_cache.hint[hd_gl_hash(e.key_a, e.key_b)] = uint16_t(free_at + 1);
  gl_hd_lender.note_gl_cache(0);
  return tex;
}

void hd_gl_cache_reset(int with_context) {
  if (with_context)
    for (const HdGlEntry &e : gl_hd_cache.e)
      if (e.texture) ops().destroy(e.texture);
  std::memset(gl_hd_cache.e, 0, sizeof gl_hd_cache.e);
  std::memset(gl_hd_cache.hint, 0, sizeof gl_hd_cache.hint);
  gl_hd_cache.bytes = 0;
  gl_hd_cache.clock = 0;
}
