// textures/gpu_hd_residency.cpp — the residency blob written beside every
// savestate slot: the hash-named pack's upload tracking, which VRAM alone
// cannot rebuild (it keeps the words, not which upload wrote them), so that
// replacements reappear at once after a load.
//
// "PHDR", u32 version 2, u32 CRC-32 of the whole VRAM (words as
// little-endian byte pairs), u32 pack identity, then the tracking state.
// Applied only when the identity and the CRC both match what runs now.
#include <cstdlib>
#include <cstring>

#include "textures/gpu_hd_textures.h"
#include "textures/hd_session.h"

namespace {

constexpr uint32_t kVersion = 2;
constexpr size_t kHeaderBytes = 16;

void put_u32_le(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get_u32_le(const uint8_t *p) { return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int gpu_hd_textures_residency_save(uint8_t **out, size_t *out_len) {
  if (!out) return 0;
  *out = nullptr;
  if (!out_len) return 0;
  *out_len = 0;
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!session || !session->beetle_pack || !s.native_vram) return 0;
  void *state = nullptr;
  size_t size = 0;
  if (!hd_texture_pack_tracking_state_save(session->beetle_pack, &state, &size)) return 0;
  auto *blob = static_cast<uint8_t *>(std::malloc(kHeaderBytes + size));
  if (!blob) {
    std::free(state);
    return 0;
  }
  std::memcpy(blob, "PHDR", 4);
  put_u32_le(blob + 4, kVersion);
  put_u32_le(blob + 8, hd_texture_crc32_words_le(s.native_vram, HD_TEXTURE_VRAM_WORDS));
  put_u32_le(blob + 12, hd_texture_pack_identity(session->beetle_pack));
  std::memcpy(blob + kHeaderBytes, state, size);
  std::free(state);
  *out = blob;
  *out_len = kHeaderBytes + size;
  return 1;
}

extern "C" int gpu_hd_textures_residency_load(const uint8_t *blob, size_t len) {
  HdTexturesState &s = hd_textures_state();
  HdTextureSession *session = s.session.get();
  if (!blob || len < kHeaderBytes || !session || !session->beetle_pack || !s.native_vram) return 0;
  if (std::memcmp(blob, "PHDR", 4) != 0 || get_u32_le(blob + 4) != kVersion ||
      get_u32_le(blob + 12) != hd_texture_pack_identity(session->beetle_pack) ||
      get_u32_le(blob + 8) != hd_texture_crc32_words_le(s.native_vram, HD_TEXTURE_VRAM_WORDS))
    return 0;
  const uint8_t *state = blob + kHeaderBytes;
  const size_t size = len - kHeaderBytes;
  if (!hd_texture_pack_tracking_state_check(state, size)) return 0;
  return hd_texture_pack_tracking_state_load(session->beetle_pack, state, size);
}
