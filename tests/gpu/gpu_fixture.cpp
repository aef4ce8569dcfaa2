// tests/gpu/gpu_fixture.cpp — stand-ins for the GPU's neighbours that the
// tests observe, and the fixture.
#include "tests/gpu/gpu_fixture.h"

#include <cstdlib>
#include <cstring>

#include "diag/switches.h"
#include "gte/gte.h"
#include "gte/pgxp.h"
#include "gpu/gpu_precision.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_session.h"
#include "gpu/gpu_diag.h"
#include "gpu/gpu_services.h"
#include "gpu/gpu_vram_dirty.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/sw/sw_raster.h"
#include "tests/gpu/recording_backend.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#undef STB_IMAGE_WRITE_IMPLEMENTATION

Neighbours g_nb;

extern "C" {
// ---- execution core ----
void psx_irq_raise(uint32_t line, int32_t source) { g_nb.irqs.push_back({line, source}); }
int32_t psx_video_timing_set_pal(int32_t pal) {
  g_nb.pal_calls.push_back(pal);
  return 1;
}
int32_t psx_get_in_exception(void) { return g_nb.in_exception; }
uint32_t psx_compiled_irq_resume_pc(void) { return g_nb.resume_pc; }
uint32_t psx_last_irq_check_pc(void) { return 0; }
// Guest memory is a sparse map keyed by word-aligned address. Reading uses find, so an absent word
// gives 0 without being added to the map.
uint32_t psx_read_word(uint32_t addr) {
  auto it = g_nb.guest_words.find(addr & ~3u);
  return it == g_nb.guest_words.end() ? 0 : it->second;
}
// Bit 1 of the address picks the half and bit 0 is ignored: with 0x22221111 stored at 0x100,
// reading 0x102 gives 0x2222.
uint32_t psx_read_half(uint32_t addr) { return (psx_read_word(addr) >> (8 * (addr & 2))) & 0xFFFF; }
void psx_host_write_half(uint32_t addr, uint32_t value) {
  // Indexing creates an absent word as 0, so the half that is not written reads as 0 until
  // something sets it.
  uint32_t &w = g_nb.guest_words[addr & ~3u];
  const int shift = 8 * (int)(addr & 2);
  w = (w & ~(0xFFFFu << shift)) | (value & 0xFFFFu) << shift;
}
uint32_t psx_peek_word_untraced(uint32_t addr) { return psx_read_word(addr); }
uint32_t psx_read_byte(uint32_t addr) { return (psx_read_word(addr) >> (8 * (addr & 3))) & 0xFF; }
int32_t g_psx_render_pass_active = 0;
// ---- MDEC ----
int mdec_recently_active(int frames) {
  g_nb.mdec_frames_asked = frames;
  return g_nb.mdec_active;
}
// The two masks together equal 0x1FFFFC, the same reduction as the resolver below. Mirrors of one
// RAM word therefore share a key: 0x80012344 and 0x00012344 both give 0x12344.
uint32_t psx_gpu_packet_key(uint32_t a) { return a & 0x1FFFFFFC & 0x1FFFFF; }
uint32_t psx_mod_gpu_dma_resolve_address(uint32_t a) { return a & 0x1FFFFC; }
// ---- serial port and netplay ----
int sio_hold_present_for_card(void) { return g_nb.card_hold; }
}

namespace {
// ---- host frame counter and netplay ----
uint64_t frames = 0;
// Nothing here advances the counter, so host time stands still at frame 0.
const PsxHostServices kHost = {&frames};
int32_t netplay_active(void) { return g_nb.netplay; }
// ---- mod texture banks ----
uint16_t packet_bank(uint32_t, const uint32_t *, uint32_t) { return g_nb.texture_bank; }
// Returns 0 and leaves both float outputs unwritten.
int packet_precision(uint32_t, float *, float *) { return 0; }
// ---- HD textures ----
int hd_active(void) { return g_nb.hd_active; }
int hd_dump_enabled(void) { return g_nb.hd_dump; }
void hd_set_vram(const uint16_t *) {}
// The first number of every note tells its kind: 0 invalidate, 1 track upload, 2 begin upload, 3
// begin copy, 4 end copy, 5 observed draw. Tests compare against these codes, so keep them stable.
void hd_invalidate(int x, int y, int w, int h) { g_nb.hd_notes.push_back({0, x, y, w, h}); }
void hd_track_upload(int x, int y, int w, int h) { g_nb.hd_notes.push_back({1, x, y, w, h}); }
void hd_begin_upload(int x, int y, int w, int h) { g_nb.hd_notes.push_back({2, x, y, w, h}); }
void hd_begin_copy(int sx, int sy, int dx, int dy, int w, int h) {
  // The destination goes before the source, so the changed rectangle sits in the same places as in
  // the upload notes.
  g_nb.hd_notes.push_back({3, dx, dy, w, h, sx, sy});
}
void hd_end_copy(void) { g_nb.hd_notes.push_back({4}); }
void hd_observe_draw(uint32_t texpage, int clut_x, int clut_y, const int uv[4], uint32_t, int) {
  g_nb.hd_notes.push_back({5, (int)texpage, clut_x, clut_y, uv[0], uv[1], uv[2], uv[3]});
}
}  // namespace

extern "C" {
// ---- what the GTE and its precision shadow use of the execution core ----
uint32_t g_debug_last_store_pc = 0;
uint32_t g_psx_last_fn_entry = 0;
int g_pgxp_active = 0;
void psx_fast_gate_refresh(void) {}
uint32_t g_psx_ram_mask = 0x1FFFFF;
void psx_gte_set(CPUState *, uint32_t) {}
uint32_t psx_gte_cmd_latency(uint32_t) { return 0; }
int psx_mod_gpu_dma_memory_contains(uint32_t, uint32_t) { return 0; }
int psx_overlay_shadow_diff_active(void) { return 0; }
}

// The order matters: the record is cleared first, then the services are registered, the
// process-wide settings an earlier test may have changed are put back, and gpu_init runs last on
// top of them.
void GpuTest::SetUp() {
  g_nb.clear();
  PsxSessionHooks session{};
  session.netplay_active = netplay_active;
  psx_session_register(&session);
  psx_host_register(&kHost);
  GpuServices services{};
  services.vk_backend = recorder_backend_get;
  services.hd_active = hd_active;
  services.hd_dump_enabled = hd_dump_enabled;
  services.hd_set_vram = hd_set_vram;
  services.hd_invalidate = hd_invalidate;
  services.hd_track_upload = hd_track_upload;
  services.hd_begin_upload = hd_begin_upload;
  services.hd_begin_copy = hd_begin_copy;
  services.hd_end_copy = hd_end_copy;
  services.hd_observe_draw = hd_observe_draw;
  services.packet_bank = packet_bank;
  services.packet_precision = packet_precision;
  // Resetting first keeps services registered by an earlier test from lingering.
  gpu_services_reset();
  gpu_services_register(&services);
  // Precision geometry off, with a fresh shadow.
  gpu_texture_correction_set(0);
  gte_geometry_correction_set(0);
  pgxp_invalidate_all();
  // Switches read from the environment are cached, so a test that sets a variable must also reset
  // this cache afterwards.
  psx_switch_cache_reset();
  gpu_ws_configure(4, 3, 0, 0, 0);
  gpu_ws_census_set(0);
  gpu_vram_dirty_set_tracking(0);
  sw_renderer_set_scale(1);
  sw_set_faithful_authority(0);
  gpu_set_vblank_callback(nullptr);
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  gpu_set_power_on_video_mode(0);
  gpu_init();
  // Drops whatever the set-up itself recorded, so tests can count interrupts and video-mode calls
  // from zero.
  g_nb.irqs.clear();
  g_nb.pal_calls.clear();
}

void GpuTest::TearDown() { sw_renderer_set_scale(1); }

void RecorderTest::SetUp() {
  GpuTest::SetUp();
  // The Vulkan slot is served by the recorder registered in the base set-up. It is marked
  // available before the backend is selected, and the GPU is then initialised again under it.
  g_recorder_available = true;
  gr_set_backend(GPU_BACKEND_VULKAN);
  gpu_init();
  open_draw_area();
  // Cleared last, so calls made by the set-up do not appear in a test's recording.
  g_calls.clear();
}

void RecorderTest::TearDown() {
  g_recorder_available = false;
  // Goes back to the software backend before the base tear-down changes the renderer's scale.
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  GpuTest::TearDown();
}

void WsTest::SetUp() {
  GpuTest::SetUp();
  display_320x240();
  reset_widescreen();
}

void WsTest::TearDown() {
  reset_widescreen();
  GpuTest::TearDown();
}

// Every frame counts as a widescreen scene (full 2D) unless a test of the
// scene decision says otherwise.
void WsTest::reset_widescreen() {
  gpu_ws_configure(4, 3, 0, 0, 0);
  gpu_ws_set_full_2d(1);
  gpu_ws_set_margin_override(-1);
  gpu_ws_set_cull_guard_pixels(0);
  gpu_ws_set_activation_guard_pixels(0);
  gpu_ws_set_local_view_only(0);
  gpu_ws_set_native_scene_predicate(nullptr);
}

// Counts the pixels equal to v in the rectangle; a zero width or height gives 0.
int GpuTest::count_px(int x0, int y0, int w, int h, uint16_t v) {
  int n = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) n += px(x, y) == v;
  return n;
}

uint32_t vram_crc32() {
  uint32_t crc = 0xFFFFFFFFu;
  const uint16_t *v = gpu_get_vram();
  for (int i = 0; i < GPU_VRAM_PIXELS; i++) {
    // Each pixel is fed low byte first, whatever the host's byte order, so the expected values
    // hold on every machine.
    const uint8_t b[2] = {(uint8_t)v[i], (uint8_t)(v[i] >> 8)};
    for (uint8_t byte : b) {
      crc ^= byte;
      // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, which applies the
      // reflected CRC-32 polynomial without a branch.
      for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
  }
  return ~crc;
}

void vram_png(const char *path, int x0, int y0, int w, int h, int scale) {
  const int W = w * scale, H = h * scale;
  std::vector<uint8_t> rgb((size_t)W * H * 3);
  const uint16_t *v = gpu_get_vram();
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Division repeats each source pixel scale times both ways, so scale must be at least 1. The
      // masks wrap at the VRAM edges: x0 = 1020 with x = 6 at scale 1 reads column 2.
      const uint16_t p = v[((y0 + y / scale) & 511) * 1024 + ((x0 + x / scale) & 1023)];
      uint8_t *o = &rgb[((size_t)y * W + x) * 3];
      // Five bits are widened by a plain shift, so full intensity 31 becomes 248, not 255. Bit 15,
      // the mask bit, is not shown.
      o[0] = (uint8_t)((p & 31) << 3);
      o[1] = (uint8_t)(((p >> 5) & 31) << 3);
      o[2] = (uint8_t)(((p >> 10) & 31) << 3);
    }
  stbi_write_png(path, W, H, 3, rgb.data(), W * 3);
}
