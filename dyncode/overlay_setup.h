/* dyncode/overlay_setup.h — what the start-up configures of run-time loaded
 * code before the first guest instruction: the capture store, the shard
 * loader, automatic capture, the external compiler and the code provider.
 * The frontend's code-overlay worker calls these once, on its own thread,
 * before the main thread touches any of it.
 *
 * overlay_setup_state reads back what each of them kept. */
#ifndef QV_DYNCODE_OVERLAY_SETUP_H
#define QV_DYNCODE_OVERLAY_SETUP_H

#include <stdint.h>

#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/compiler/code_provider.h"
#include "dyncode/loader/overlay_loader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The operations themselves: dyncode/capture/overlay_capture.h (capture store,
 * autocapture), dyncode/loader/overlay_loader.h (shard loader),
 * dyncode/compiler/autocompile.h (external compiler), dyncode/compiler/code_provider.h
 * (tiers and the provider). */

/* ---- What was configured (diagnostics and tests) ------------------------------------ */
typedef struct OverlaySetupState {
  const char *capture_path;
  int capture_enabled;
  int history_enabled;
  const char *history_dir;     /* empty when none */
  const char *history_game_id; /* as kept for file names */
  const char *addendum_path;
  const char *cache_dir;
  const char *loader_game_id;
  uint32_t config_hash;
  int native_block_count;
  const uint32_t *native_block;
  int autocapture_enabled;
  int toolchain_degraded;
  const char *toolchain_degraded_reason;
  const char *compile_command; /* empty: the compiler is off */
  const char *compile_cwd;
  const char *compile_cache_dir;
  const char *compile_capture_path;
  int provider_initialised;
  int provider_tier;
} OverlaySetupState;
void overlay_setup_state(OverlaySetupState *out);
/* Everything back to the state of a fresh process (tests). */
void overlay_setup_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
