/* dyncode/loader/overlay_loader.h — the shard loader: native libraries of guest
 * code that the shard compiler built from captured RAM code. This folder
 * holds the cache, the libraries' checks and registration, selection and
 * native dispatch, the services shard code calls, the shadow comparison and
 * the widescreen slots; it reads dyncode/formats/, records and replays
 * through the load/store shadow (dyncode/shadow/) and reaches the dispatch
 * road's interpreter only through the road that one registers
 * (overlay_interp_road.h), never capture or the compiler.
 *
 * The console core reaches its write checks, shadow fix-ups and callback
 * table through the table this layer registers
 * (runtime/include/psx_dyncode_hooks.h); the pending-cycles hook and the
 * text-image bounds it shares with the core are in
 * runtime/include/psx_overlay_loader.h.
 *
 * The cache: "<root>/<game>/<tier>/linux-x64/cg18_d99b4244_gc<config>_f2"
 * per compiler tier (gcc, tcc), with "seg-kuseg" and "seg-kseg1" beside the
 * KSEG0 libraries; each library "<region>_<crc>.so" has a ".ranges"
 * manifest (dyncode/formats/shard_manifest.h), maybe a ".resident" marker, and each
 * folder an ABI stamp ".abi_00020022.ok" once every library in it passed.
 *
 * A library is only loaded when its bytes are the ones our compiler
 * published (the SHA-256 its manifest records) and, read as ELF, nothing of
 * it runs while it is mapped, it carries the ABI tag of our shard compiler
 * and the manifest's pair id (dyncode/formats/shard_elf.h). What is mapped is a
 * sealed in-memory copy of the bytes so judged.
 *
 * Main thread only, except overlay_loader_prepare_published (any thread).
 * The loader prints nothing: its last message is overlay_loader_last_msg. */
#ifndef QV_DYNCODE_OVERLAY_LOADER_H
#define QV_DYNCODE_OVERLAY_LOADER_H

#include <stddef.h>
#include <stdint.h>

#include "runtime/include/psx_overlay_loader.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- What the console core asks (through runtime/include/psx_dyncode_hooks.h) ---- */
/* The callback table shard code is handed at overlay_init, slot by slot;
 * overlay_loader_callbacks fills it. */
extern void *s_callbacks[PSX_OVERLAY_CALLBACK_SLOTS];
void **overlay_loader_callbacks(void);
const char *overlay_loader_arch_abi(void); /* PSX_CODE_ARCH_ABI */
void overlay_loader_active_write_check(uint32_t ram_offset, uint32_t width);
void overlay_loader_note_code_write(void);
void overlay_loader_resync_validation_after_restore(void);
void overlay_loader_shadow_escape_fixup(uint32_t epoch, uint32_t pc);
int overlay_loader_shadow_native_thread_switch_bail(void);
void overlay_loader_shadow_scheduler_escape_fixup(void);
int psx_overlay_shadow_diff_active(void); /* non-zero during a shadow-diff replay */

struct CPUState;

/* ---- Set-up ------------------------------------------------------------------ */
/* Cache root (kept to 511 bytes), game id (63), configuration hash; scans the
 * cache, preloads BIOS-resident shards and reads the PSX_ switches. */
void overlay_loader_init(const char *cache_root, const char *game_id, uint32_t config_hash);
void overlay_loader_rescan(void);
uint32_t overlay_loader_codegen_hash(void); /* 0xD99B4244 */
const char *overlay_loader_last_msg(void);
/* The libraries the last cache scan's ABI sweeps refused, each a sentence
 * naming the file and why (the loader's last message keeps only the last
 * of them, then the sweep's count); i from 0 to count - 1, else null. */
int overlay_loader_sweep_refusal_count(void);
const char *overlay_loader_sweep_refusal(int i);
int overlay_loader_active(void);
uint32_t overlay_loader_config_hash(void);

/* ---- Dispatch ---------------------------------------------------------------- */
/* 1 when a native entry starts at the physical address (lazy index or a
 * registered candidate). */
int overlay_loader_is_candidate(uint32_t phys);
/* 1 when a native entry ran the call (pc holds the next address), 0 when the
 * caller must interpret. */
int overlay_loader_dispatch(struct CPUState *cpu, uint32_t target);
int overlay_loader_call_native(struct CPUState *cpu, uint32_t target);
/* The last CRC any validation computed (0 when a range was outside RAM);
 * writes 0 to the flag. */
int psx_overlay_resident_crc_at(uint32_t phys, uint32_t *crc_out, uint8_t *flag_out);
int overlay_loader_has_cached_crc(uint32_t region, uint32_t crc);
void overlay_loader_check_cache(uint32_t addr, uint32_t length, const uint8_t *bytes);

/* The rollback self-check holds loads back for a window so that every
 * replay runs the same code. */
void overlay_loader_set_load_freeze(int frozen);
int overlay_loader_load_frozen(void);
int overlay_loader_registered_count(void); /* candidates in state valid */
void overlay_loader_clear_lazy_miss(void);

int overlay_loader_set_native_exec(int on);
int overlay_loader_get_native_exec(void);
/* Physical addresses that never run natively: the count after adding, the
 * same count for a listed address, -1 when all 64 are taken. */
int overlay_loader_native_block_add(uint32_t addr);
void overlay_loader_native_block_clear(void);
int overlay_loader_native_block_list(uint32_t *out, int max);
uint64_t overlay_loader_native_block_hits(void);

uint32_t overlay_loader_native_inprogress(void);
uint32_t overlay_loader_get_inprogress(void);
void overlay_loader_native_nesting(int *depth, uint32_t *inprogress);
void overlay_loader_set_native_nesting(int depth, uint32_t inprogress);
int overlay_loader_call_unit_depth(void);
void overlay_loader_cps_probe_set(uint32_t addr);
void overlay_loader_cps_probe_get(uint32_t *addr, uint32_t *count, uint32_t *entry, int32_t *cand, int32_t *nranges,
                                  int32_t *matched, int32_t *outcome, uint32_t *in_range);

/* ---- Publication of freshly compiled libraries -------------------------------- */
typedef struct PreparedShard PreparedShard;
/* Any thread: resolves the path inside the cache, checks it and loads the
 * library without registering it; null when refused. */
PreparedShard *overlay_loader_prepare_published(const char *path);
/* Main thread: registers a prepared library (takes the record); the
 * candidates registered, -1 for a duplicate pair, 0 when refused. */
int overlay_loader_commit_published(PreparedShard *prepared);
void overlay_loader_discard_prepared(PreparedShard *prepared);
/* The canonical path of a file by its name, or of the file an open handle
 * (a descriptor) refers to: 1 with the path in the buffer, 0 when it names
 * nothing, the handle is negative or closed, there is no buffer, or the
 * buffer (at least 2 bytes) cannot hold the path. */
int overlay_path_canonicalize(const char *path, char *buffer, size_t size);
int overlay_path_canonicalize_handle(int handle, char *buffer, size_t size);

/* The entry points of a loader that scans the cache and opens libraries by
 * name. This loader reads each library through one descriptor it has
 * checked (prepare and commit above, the cache scan), so these answer
 * nothing (0 or null) and nothing here calls them. */
int psx_overlay_posix_scan_cache_dir(const char *cache_dir);
int psx_overlay_posix_find_other_cache_tag(const char *cache_dir, char *buffer, size_t size);
void *psx_overlay_posix_library_open(const char *path);
void *psx_overlay_posix_library_symbol(void *library, const char *name);
void *psx_overlay_posix_library_entry(void *library, uint32_t address);
void psx_overlay_posix_library_close(void *library);

/* ---- Services of shard code (the callback table's own slots) ------------------- */
void overlay_dispatch_call_probed(struct CPUState *cpu, uint32_t target, uint32_t return_address);
void overlay_ci_wrapper(struct CPUState *cpu);
void overlay_ci_at_wrapper(struct CPUState *cpu, uint32_t pc);
void overlay_cpu_charge(uint32_t cycles);
void psx_native_bad_entry(struct CPUState *cpu, uint32_t pc, uint32_t owner);
int overlay_loader_set_irq_suppress(int on, uint32_t rate);
void overlay_loader_get_irq_suppress(int *on, uint32_t *rate, uint64_t *suppressed);
void overlay_loader_bad_entry_stats(uint32_t *owner, uint32_t *pc, uint64_t *count);
int overlay_unit_defer_enabled(void);

/* ---- Shadow comparison -------------------------------------------------------------- */
/* With diff mode on (PSX_OVERLAY_DIFF), a selected candidate's call runs in
 * the interpreter and is replayed natively on a scratch CPU fed from the
 * interpreter's load/store trace; the first differing value of the end
 * states (pc, registers, HI/LO, COP0, GTE, ready cycles, latency bytes,
 * cycles used) is recorded and the candidate never runs natively again. A
 * candidate is compared at most 32 times in a row without a divergence,
 * always when PSX_OVERLAY_DIFF_ADDR names it. */
int overlay_loader_set_diff_mode(int on);
/* The JSON dumps (each returns the characters written; lists stop when the
 * buffer is nearly full). */
int overlay_loader_dump_shadow(char *buffer, size_t size);
int overlay_loader_dump_shadow_detail(char *buffer, size_t size);
int overlay_loader_dump_native_ring(char *buffer, size_t size);
int overlay_loader_dump_candidates(char *buffer, size_t size);
int overlay_loader_dump_candidates_at(uint32_t addr, char *buffer, size_t size);
int overlay_loader_dump_lazy_at(uint32_t addr, char *buffer, size_t size);

/* ---- Diagnostics ---------------------------------------------------------------- */
int overlay_fp_enabled(void); /* PSX_OVERLAY_FP_LOG */
int overlay_loader_cache_count(void); /* libraries in the cache index */
int overlay_loader_lazy_manifest_count(void);
int overlay_loader_lazy_manifest_overflow(void);
int overlay_loader_range_link_count(void);
int overlay_loader_range_index_overflow(void);
uint64_t overlay_loader_candidate_overflow(void);
uint64_t overlay_loader_pair_aliases(void);
/* Libraries of the boot text the image-warm thread has mapped ahead, and
 * those still queued for it. */
int overlay_loader_image_warm_loaded(void);
int overlay_loader_image_warm_pending(void);
uint64_t overlay_loader_segment_alias_interp(void);
uint64_t overlay_loader_segment_native(void);
uint64_t overlay_loader_gen_fastpath(void);
void overlay_loader_get_reload_debug(int *valid, uint64_t *selfmod, int *candidates, int *libraries,
                                     uint32_t *last_crc, uint64_t *rehash, uint64_t *rehash_miss,
                                     uint32_t *last_crc_again);
void overlay_loader_get_status(int *active, int *valid, int *checked_count, char *root, size_t root_size,
                               char *game, size_t game_size, uint32_t *checked, int max_checked,
                               uint32_t *last_crc, int *file_found);

/* Everything back to a fresh process (tests). */
void overlay_loader_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
