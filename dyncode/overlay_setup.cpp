// dyncode/overlay_setup.cpp — one view of what the start-up configured of
// run-time loaded code, read from the capture store, the shard loader, the
// external compiler and the code provider.
#include "dyncode/overlay_setup.h"

#include <string>

#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/loader/overlay_loader.h"

namespace {

// Size of the copy array and the limit passed to the loader with it, so the two must stay equal.
constexpr int kNativeBlockMax = 64;

// Copies the view points into; refreshed by every overlay_setup_state.
struct View {
  // Own the text that the cache_dir and loader_game_id pointers handed out refer to.
  std::string cache_dir, loader_game_id;
  uint32_t native_block[kNativeBlockMax] = {};
  int autocapture_enabled = 0;
};
// One unlocked instance, shared by all callers: each state call overwrites what the previous one
// handed out.
View s;

}  // namespace

extern "C" {

// The pointers placed in out are borrowed. The two loader strings and the block list live in s, so
// they hold only until the next call or reset; a caller that needs them longer must copy them. A
// null out leaves s as it was.
void overlay_setup_state(OverlaySetupState *out) {
  if (!out) return;
  *out = OverlaySetupState{};
  OverlayCaptureConfig cap{};
  overlay_capture_config(&cap);
  out->capture_path = cap.path;
  out->capture_enabled = cap.enabled;
  out->history_enabled = cap.history_enabled;
  out->history_dir = cap.persist_dir;
  out->history_game_id = cap.game_id;
  out->addendum_path = cap.addendum_path;
  // These buffers end with the call, so their text is copied into s before any pointer to it is
  // given out.
  char root[512], game[64];
  overlay_loader_get_status(nullptr, nullptr, nullptr, root, sizeof root, game, sizeof game, nullptr, 0, nullptr,
                            nullptr);
  s.cache_dir = root;
  s.loader_game_id = game;
  out->cache_dir = s.cache_dir.c_str();
  out->loader_game_id = s.loader_game_id.c_str();
  out->config_hash = overlay_loader_config_hash();
  out->native_block_count = overlay_loader_native_block_list(s.native_block, kNativeBlockMax);
  out->native_block = s.native_block;
  overlay_autocapture_get_status(&s.autocapture_enabled, nullptr, nullptr);
  out->autocapture_enabled = s.autocapture_enabled;
  // A null reason means the toolchain is not degraded; it becomes an empty string, so readers can
  // print the field without a null test.
  const char *reason = autocompile_degraded_reason();
  out->toolchain_degraded = reason ? 1 : 0;
  out->toolchain_degraded_reason = reason ? reason : "";
  AutocompileConfig ac{};
  autocompile_config(&ac);
  out->compile_command = ac.command;
  out->compile_cwd = ac.working_dir;
  out->compile_cache_dir = ac.cache_dir;
  out->compile_capture_path = ac.capture_path;
  out->provider_initialised = code_provider_initialised();
  out->provider_tier = overlay_backend_active();
}

void overlay_setup_reset_for_tests(void) {
  overlay_capture_reset_for_tests();
  overlay_loader_reset_for_tests();
  autocompile_reset_for_tests();
  code_provider_reset_for_tests();
  // Ends the life of the strings and block list that earlier states point into.
  s = View{};
}

}  // extern "C"
