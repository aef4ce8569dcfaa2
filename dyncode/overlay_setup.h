/* dyncode/overlay_setup.h — what the start-up configures of run-time loaded
 * code before the first guest instruction: the capture store, the shard
 * loader, automatic capture, the external compiler and the code provider.
 * The frontend's code-overlay worker calls these once, on its own thread,
 * before the main thread touches any of it.
 *
 * Capture, shards and compilation are not built yet: each call keeps what it
 * is given (within the sizes below) and answers as the real module will, so
 * the start-up's choices can be checked; nothing is captured, loaded or
 * compiled. */
#ifndef QV_DYNCODE_OVERLAY_SETUP_H
#define QV_DYNCODE_OVERLAY_SETUP_H

#include <stdint.h>

#include "dyncode/overlay_loader.h"
#include "runtime/include/psx_autocompile.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Capture store ------------------------------------------------------------- */
/* The capture file. Null or empty selects "overlay_captures.json"; a path of
 * more than 767 bytes is refused (0) with "quorvalen: overlay capture path is
 * too long (%zu bytes)" on standard error and the previous path stays. */
int overlay_capture_set_path(const char *path);
void overlay_capture_set_enabled(int on);
/* Names the addendum "overlay_captures.addendum.jsonl" beside the capture
 * file and the session ("<UTC %Y%m%dT%H%M%SZ>-p<pid>"); keeps the game id as
 * a file-name part (letters, digits and '-', everything else '_', at most 63,
 * "UNKNOWN" when missing) and the history folder (at most 599 bytes) when
 * given. With history on it prints "quorvalen: durable overlay capture
 * history enabled (<addendum>[; immutable dir=<folder>])". */
void overlay_capture_configure_history(int enabled, const char *history_dir, const char *game_id);

/* ---- Shard loader: dyncode/overlay_loader.h (overlay_loader_init,
 * overlay_loader_native_block_add, overlay_loader_codegen_hash). ------------ */

/* ---- Automatic capture ------------------------------------------------------------ */
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_get_status(int *enabled, uint64_t *compile_requests, uint64_t *last_ram_dispatch_delta);

/* ---- External compiler ------------------------------------------------------------- */
/* 0 only when "<include_dir>/overlay_codegen_hash.h" names a
 * PSX_OVERLAY_CODEGEN_HASH other than runtime_hash (the compiler is then
 * marked degraded with a reason); 1 in every other case. */
int autocompile_check_toolchain_hash(const char *include_dir, uint32_t runtime_hash);
/* Kept (at most 511 bytes each; null kept as empty) for the compiler's
 * environment. */
void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path);
/* Keeps the working folder (at most 511 bytes) and the command, which
 * /bin/sh runs: a command of more than 8191 characters is refused with a line
 * on standard error and leaves the compiler off. */
void autocompile_configure(const char *command, const char *working_dir);

/* ---- Compiler tiers and the code provider -------------------------------------------- */
enum { OVERLAY_TIER_GCC = 1, OVERLAY_TIER_TCC = 3, OVERLAY_TIER_AUTO_NO_GCC = 4 };
/* 1 (gcc) or 3 (tcc): "gcc" gives 1, "tcc" and "auto-no-gcc" 3, anything
 * else is automatic (1 with gcc available, else 3). PSX_OVERLAY_BACKEND, set
 * and not empty, overrides the configured name. */
int overlay_backend_resolve(const char *configured, int gcc_available);
/* "gcc" for 1, "tcc" for 3, "auto-no-gcc" for 4, "auto" otherwise. */
const char *overlay_backend_name(int tier);
/* Resolves the tier again and makes the compiled-code provider active. */
void code_provider_init(const char *configured, int gcc_available);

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
  const char *backend_message; /* the last tier decision */
} OverlaySetupState;
void overlay_setup_state(OverlaySetupState *out);
/* Everything back to the state of a fresh process (tests). */
void overlay_setup_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
