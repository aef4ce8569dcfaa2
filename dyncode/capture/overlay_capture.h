/* dyncode/capture/overlay_capture.h — code capture: the executed windows of guest
 * RAM written to the capture file (dyncode/formats/capture_file.h) for the shard
 * compiler. This folder holds the capture store and autocapture; they ask
 * the code provider (dyncode/compiler/) to compile and only read the
 * dispatch road's and the loader's statistics.
 *
 * Three roads lead to a snapshot: preservation (before a CD-ROM DMA
 * overwrites pages that hold executed code, on the "overlay-preserve-write"
 * thread), autocapture (a paced check once per host frame, written on the
 * "overlay-capture-write" thread, then a compile request to the active code
 * provider) and the final or manual snapshot (synchronous). Every committed
 * snapshot replaces the capture file through a temporary sibling, and is
 * kept once by content in the history folder "<capture file>.d"; with
 * history on, a line goes to "overlay_captures.addendum.jsonl" beside it and
 * a copy to the persist folder.
 *
 * Capture stays inactive until the first DMA after the game proper started.
 * Configuration and the DMA hooks run on the main thread. */
#ifndef QV_DYNCODE_OVERLAY_CAPTURE_H
#define QV_DYNCODE_OVERLAY_CAPTURE_H

#include <stdint.h>


#ifdef __cplusplus
extern "C" {
#endif

/* The DMA controller's hooks (through runtime/include/psx_dyncode_hooks.h):
 * before and after a DMA writes RAM. */
void overlay_capture_before_dma(uint32_t addr, uint32_t length);
void overlay_capture_on_dma(uint32_t addr, uint32_t length, const uint8_t *bytes);

/* Null or empty selects "overlay_captures.json"; more than 767 bytes is
 * refused (0, "quorvalen: overlay capture path is too long (%zu bytes)") and
 * the previous path stays. Starts the preserve writer. */
int overlay_capture_set_path(const char *path);
void overlay_capture_set_out_dir(const char *folder);
void overlay_capture_init(const char *folder);
void overlay_capture_set_enabled(int on);
/* Game id as a file-name part (letters, digits and '-', others '_', at most
 * 63, "UNKNOWN" when missing); the persist folder at most 599 bytes; the
 * addendum beside the capture file; the session "<UTC>-p<pid>". */
void overlay_capture_configure_history(int enabled, const char *persist_dir, const char *game_id);
void overlay_capture_write_json(void);   /* "shutdown-or-manual" snapshot */
void overlay_capture_wait_pending(void); /* shutdown: the preserve queue drained */
uint32_t overlay_capture_count(void);    /* DMA blocks recorded */
uint32_t overlay_capture_get_region_crc(uint32_t addr, uint32_t size);

/* What was configured (diagnostics and tests). */
typedef struct OverlayCaptureConfig {
  const char *path;
  int enabled;
  int active;
  int history_enabled;
  const char *persist_dir; /* empty when none */
  const char *game_id;     /* as kept for file names */
  const char *addendum_path;
  const char *session;
} OverlayCaptureConfig;
void overlay_capture_config(OverlayCaptureConfig *out);

/* ---- Autocapture --------------------------------------------------------------- */
void overlay_autocapture_set_enabled(int on);
void overlay_autocapture_tick(void);
void overlay_autocapture_shutdown(void);
void overlay_autocapture_get_status(int *enabled, uint64_t *triggers, uint64_t *last_dispatch_delta);
uint64_t overlay_autocapture_last_insns_delta(void);
void overlay_autocapture_get_futility(uint32_t *multiplier, uint64_t *futile);
const char *overlay_autocapture_gate_name(int gate);
int overlay_autocapture_last_gate(void);
uint64_t overlay_autocapture_ms_since_sample(void);
void overlay_autocapture_get_gates(int *active, int *writer_state, int *job_present, uint32_t *job_attempts,
                                   int *provider_pending, uint32_t *provider_attempts);

/* Tests: the clock in milliseconds (null: the monotonic clock), and
 * everything back to a fresh process. */
void overlay_capture_set_clock_for_tests(uint64_t (*now_ms)(void));
void overlay_capture_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
