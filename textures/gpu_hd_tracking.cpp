// textures/gpu_hd_tracking.cpp — the session's side of VRAM upload and copy
// tracking: the GPU's events (upload, copy, fill, write, drawn area) routed
// to the packs, the uploads remembered for a restage after a savestate
// load, and the debug listing of uploads under a point.
//
// Runs once per GPU command on the thread that executes them: no lock, and
// no allocation here once the copy buffer has held the largest upload (the
// replacements-folder pack keeps a snapshot of each upload it tracks).
#include <new>

#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"

namespace {

constexpr int kVramWidth = int(HD_TEXTURE_VRAM_WIDTH);
constexpr int kVramHeight = int(HD_TEXTURE_VRAM_HEIGHT);
constexpr size_t kRestageMaxEntries = 256;
constexpr uint64_t kRestageMaxWords = 524288;

uint32_t wrap_x(int x) { return uint32_t(((x % kVramWidth) + kVramWidth) % kVramWidth); }
uint32_t wrap_y(int y) { return uint32_t(((y % kVramHeight) + kVramHeight) % kVramHeight); }

uint64_t pack_rect(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  return uint64_t(x) | uint64_t(y) << 16 | uint64_t(w) << 32 | uint64_t(h) << 48;
}

// Copies a rectangle out of VRAM, wrapping at the edges, into the reused
// buffer; false when the buffer cannot grow.
bool copy_out(HdTexturesState &s, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  try {
    s.upload_copy.resize(size_t(w) * h);
  } catch (const std::bad_alloc &) {
    return false;
  }
  uint16_t *dst = s.upload_copy.data();
  for (uint32_t r = 0; r < h; ++r) {
    const uint16_t *row = s.native_vram + size_t((y + r) % kVramHeight) * kVramWidth;
    for (uint32_t c = 0; c < w; ++c) *dst++ = row[(x + c) % kVramWidth];
  }
  return true;
}

void remember_for_restage(HdTextureSession &session, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  auto &list = session.restage_uploads;
  const uint64_t packed = pack_rect(x, y, w, h);
  for (uint64_t e : list)
    if (e == packed) return;
  list.push_back(packed);
  auto words = [&] {
    uint64_t sum = 0;
    for (uint64_t e : list) sum += (e >> 32 & 0xFFFF) * (e >> 48);
    return sum;
  };
  while (list.size() > 1 && (list.size() > kRestageMaxEntries || words() > kRestageMaxWords)) list.erase(list.begin());
}

// Ignored for an empty rectangle; an oversize one resets everything, so no
// stale upload survives an event the packs cannot describe.
void invalidate(int x, int y, int w, int h) {
  HdTextureSession *session = hd_textures_state().session.get();
  if (!session || w <= 0 || h <= 0) return;
  if (w > kVramWidth || h > kVramHeight) {
    gpu_hd_textures_reset_tracking();
    return;
  }
  hd_texture_pack_invalidate(session->beetle_pack, wrap_x(x), wrap_y(y), uint32_t(w), uint32_t(h));
  duck_texture_pack_invalidate(session->duck_pack, wrap_x(x), wrap_y(y), uint32_t(w), uint32_t(h));
}

}  // namespace

extern "C" void gpu_hd_textures_track_upload(int x, int y, int w, int h) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session || !s.native_vram || w < 1 || w > kVramWidth || h < 1 || h > kVramHeight) return;
  if (w == kVramWidth && h == kVramHeight) {
    gpu_hd_textures_reset_tracking();
    return;
  }
  const uint32_t ux = wrap_x(x), uy = wrap_y(y), uw = uint32_t(w), uh = uint32_t(h);
  if (!copy_out(s, ux, uy, uw, uh)) {
    gpu_hd_textures_reset_tracking();
    return;
  }
  uint32_t hash = 0;
  hd_texture_pack_track_upload(session->beetle_pack, int(ux), int(uy), uw, uh, s.upload_copy.data(),
                               size_t(uw) * uh, &hash);
  duck_texture_pack_track_upload(session->duck_pack, ux, uy, uw, uh, s.native_vram, HD_TEXTURE_VRAM_WORDS);
  if (session->beetle_pack && hd_texture_pack_has_texture(session->beetle_pack, hash))
    remember_for_restage(*session, ux, uy, uw, uh);
}

extern "C" void gpu_hd_textures_begin_upload(int x, int y, int w, int h) { invalidate(x, y, w, h); }

extern "C" void gpu_hd_textures_invalidate(int x, int y, int w, int h) { invalidate(x, y, w, h); }

extern "C" void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session || !s.native_vram) return;
  session->copy_pending = false;
  if (w < 1 || w > kVramWidth || h < 1 || h > kVramHeight) {
    gpu_hd_textures_reset_tracking();
    return;
  }
  // The hash-named pack does not follow copies: the destination's words
  // leave their uploads and the copied words stay untracked.
  const uint32_t dx = wrap_x(dst_x), dy = wrap_y(dst_y);
  hd_texture_pack_invalidate(session->beetle_pack, dx, dy, uint32_t(w), uint32_t(h));
  // The other pack may follow the copy (re-capturing what it writes into);
  // when it does not, its destination is simply overwritten.
  session->copy_pending = duck_texture_pack_begin_copy(session->duck_pack, uint16_t(wrap_x(src_x)),
                                                       uint16_t(wrap_y(src_y)), dx, dy, uint32_t(w), uint32_t(h),
                                                       s.native_vram, HD_TEXTURE_VRAM_WORDS) > 0;
  if (!session->copy_pending) duck_texture_pack_invalidate(session->duck_pack, dx, dy, uint32_t(w), uint32_t(h));
}

extern "C" void gpu_hd_textures_end_copy(void) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session || !session->copy_pending) return;
  session->copy_pending = false;
  // With a copy pending the pack answers 0 only when its re-capture failed:
  // what it had removed for the copy is gone, so nothing tracked is sound.
  if (duck_texture_pack_end_copy(session->duck_pack, s.native_vram, HD_TEXTURE_VRAM_WORDS) <= 0)
    gpu_hd_textures_reset_tracking();
}

extern "C" void gpu_hd_textures_reset_tracking(void) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session) return;
  s.renderer.clear_cache();
  session->copy_pending = false;
  hd_compositions_clear(*session);
  hd_texture_pack_reset_tracking(session->beetle_pack);
  duck_texture_pack_reset_tracking(session->duck_pack);
}

extern "C" void gpu_hd_textures_restage(void) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session) return;
  gpu_hd_textures_reset_tracking();
  if (!session->beetle_pack || !s.native_vram) return;
  for (uint64_t e : session->restage_uploads) {
    const uint32_t x = uint32_t(e & 0xFFFF), y = uint32_t(e >> 16 & 0xFFFF);
    const uint32_t w = uint32_t(e >> 32 & 0xFFFF), h = uint32_t(e >> 48);
    if (!copy_out(s, x, y, w, h)) return;
    const size_t words = size_t(w) * h;
    if (hd_texture_pack_has_texture(session->beetle_pack, hd_texture_crc32_words_le(s.upload_copy.data(), words)))
      hd_texture_pack_track_upload(session->beetle_pack, int(x), int(y), w, h, s.upload_copy.data(), words, nullptr);
  }
}

extern "C" uint32_t gpu_hd_textures_debug_uploads_at(int x, int y, char *out, size_t cap) {
  if (out && cap) out[0] = 0;
  const HdTextureSession *session = hd_textures_state().session.get();
  if (!session || !session->beetle_pack || x < 0 || y < 0) return 0;
  const int n = hd_texture_pack_debug_uploads_at(session->beetle_pack, uint32_t(x), uint32_t(y), out, cap);
  return n > 0 ? uint32_t(n) : 0;
}
