// textures/hd_session.h — the texture session's record and the module state
// around it, shared by the session's files (lifecycle, tracking, residency).
//
// Owner: the main thread creates, swaps and destroys the session; while the
// OpenGL render thread runs, tracking and lending run there with the main
// thread parked (the renderer's table). Nothing here takes a lock.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/gpu_hd_image.h"
#include "textures/gpu_hd_textures.h"
#include "textures/hd_texture_renderer.h"

// A replacement image composed for one draw from the guest texels and the
// ready parts of a replacements-folder match (gpu_hd_compose.cpp).
struct Composition {
  std::vector<uint64_t> identity;  // what it was built from
  std::vector<uint8_t> pixels;     // RGBA8, width x 4 bytes a row
  uint32_t width = 0, height = 0;
  uint64_t key = 0;  // bit 63 set
  uint64_t last_use = 0;
  uint64_t ready_mask = 0;  // bit i: part i was drawn in
};
using CompositionRef = std::shared_ptr<const Composition>;

// What a lent image holds until its release; each may be empty.
struct HdTextureImageHolder {
  HdTexturePixels beetle{};
  DuckTexturePixels duck{};
  CompositionRef composition;
  HdTextureImageHolder() = default;
  // Takes the loans over, leaving o empty.
  HdTextureImageHolder(HdTextureImageHolder &&o) noexcept
      : beetle(o.beetle), duck(o.duck), composition(std::move(o.composition)) {
    o.beetle = HdTexturePixels{};
    o.duck = DuckTexturePixels{};
  }
  HdTextureImageHolder &operator=(HdTextureImageHolder &&) = delete;
  ~HdTextureImageHolder() {
    hd_texture_pixels_release(&beetle);
    duck_texture_pixels_release(&duck);
  }
};

struct HdTextureSession {
  std::string dir;                      // the pack folder as configured
  HdTexturePack *beetle_pack = nullptr;  // owned; none when the folder is not hash-named
  DuckTexturePack *duck_pack = nullptr;  // owned; in every installed session, and it writes all dumps
  bool replacements = false;
  bool dump = false;
  bool dump_failed = false;   // a dump submission or flush failed: nothing more is offered
  bool copy_pending = false;  // between begin and end of a copy the other pack follows
  std::string error;          // the last dump error text
  // Uploads that hit a pack texture, re-registered from VRAM after a
  // savestate load: x bits 0-15, y 16-31, width 32-47, height 48-63.
  std::vector<uint64_t> restage_uploads;
  std::list<std::shared_ptr<Composition>> compositions;
  uint64_t composition_bytes = 0;
  uint64_t composition_clock = 0;
  // Stable storage for the diagnostic texts handed out: only grows.
  std::deque<std::string> diag_texts;
  // Only the counter fields are written.
  HdTextureDiag stats{};

  HdTextureSession() = default;
  HdTextureSession(const HdTextureSession &) = delete;
  HdTextureSession &operator=(const HdTextureSession &) = delete;
  ~HdTextureSession();
};

struct HdTexturesState {
  std::unique_ptr<HdTextureSession> session;
  const uint16_t *native_vram = nullptr;  // 1024 x 512 words the packs read
  bool dumps_suppressed = false;
  uint64_t generation = 1;  // raised at every swap and shutdown
  uint64_t composition_serial = 0;  // source of composed-image keys
  std::vector<uint64_t> composition_identity;  // reused by every composed draw
  // Reused for every tracked upload, so tracking allocates nothing once it
  // has held the largest upload.
  std::vector<uint16_t> upload_copy;
  HdTextureRendererHooks renderer;
  // The mode last given to the renderer (1 replacements or dumping on, 0
  // off), handed again to a renderer that registers later: the session is
  // configured while the mod plugins are activated, before the OpenGL
  // context (and with it the renderer's table) exists.
  int renderer_mode = 0;
};

// Gives the renderer its replacement mode and remembers it.
void hd_set_renderer_mode(int mode);

HdTexturesState &hd_textures_state();

// The draw as both packs see it; false for a draw no pack can read.
bool hd_build_query(uint32_t texpage, int clut_x, int clut_y, const int uv[4], uint32_t texture_window,
                    HdTextureDrawQuery *q);
// Offers the draw for dumping when dumping is on, has not failed and is not
// suppressed; a failure stops dumping.
void hd_dump_query(HdTextureSession &session, const HdTextureDrawQuery &q, int semi);
// The composed image for a draw the parts answer, or null (gpu_hd_compose.cpp).
CompositionRef hd_compose(HdTextureSession &session, const HdTextureDrawQuery &q, const DuckTextureMatch *parts,
                          size_t count);
// Drops every cached composition (a tracking reset).
void hd_compositions_clear(HdTextureSession &session);
