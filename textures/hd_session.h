// textures/hd_session.h — the texture session's record and the module state
// around it, shared by the session's files (lifecycle, tracking, residency).
//
// Owner: the main thread creates, swaps and destroys the session; while the
// OpenGL render thread runs, tracking and lending run there with the main
// thread parked (the renderer's table). Nothing here takes a lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "textures/beetle/hd_texture_pack.h"
#include "textures/duck/duck_texture_pack.h"
#include "textures/hd_texture_renderer.h"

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
  // Reused for every tracked upload, so tracking allocates nothing once it
  // has held the largest upload.
  std::vector<uint16_t> upload_copy;
  HdTextureRendererHooks renderer;
};

HdTexturesState &hd_textures_state();
