/* dyncode/compiler/autocompile.h — the external shard compiler. This folder holds
 * it and the code provider; it hands finished libraries to the shard loader
 * (dyncode/loader/) and reads the shard names of dyncode/formats/.
 *
 * The compiler is the configured command run by /bin/sh on the capture file,
 * in a process group of its own, whose output announces each finished shard
 * library ("PSX_SHARD_PUBLISHED <path>") and ends with a summary
 * ("PSX_SHARD_RESULT ok=%u failed=%u skipped=%u"). A watcher thread reads the
 * output, a preparer thread loads each published library without registering
 * it, and the main thread's poll commits one per frame and rescans the cache
 * when the run ends.
 *
 * The child's environment is explicit: ours, plus PSX_OVERLAY_CACHE_DIR,
 * PSX_OVERLAY_CAPTURES, PSX_OVERLAY_LIVE_AUTOCOMPILE=1, PSX_OVERLAY_FLAVOR=2
 * and PSX_OVERLAY_ARCH_ABI=linux-x64, and with a cache folder TEMP, TMP and
 * TMPDIR pointing at its "tmp" subfolder. Failed runs back off: 1 s, 2 s,
 * 4 s ... up to 5 minutes. Mistakes that make every run fail leave one
 * degraded reason for the life of the process. A run whose C compiler
 * cannot be started says so in a line "PSX_SHARD_NO_COMPILER cannot start
 * gcc: <reason>", which the first such run repeats once on our output
 * ("quorvalen: overlay autocompile: cannot start gcc: ...") at its end.
 *
 * These are the operations of the code provider "gcc"
 * (dyncode/compiler/code_provider.h). Main thread, except the two threads above. */
#ifndef QV_DYNCODE_AUTOCOMPILE_H
#define QV_DYNCODE_AUTOCOMPILE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the external C compiler can be found. */
int autocompile_toolchain_available(void);

/* A command over 8,191 characters disables autocompile with a line on
 * standard error; a non-empty one is checked at once (the interpreter
 * resolves on PATH, --recompiler and --runtime-include name existing
 * paths). */
void autocompile_configure(const char *command, const char *working_dir);
void autocompile_set_cache_paths(const char *cache_dir, const char *capture_path);
/* 0 when "<include_dir>/overlay_codegen_hash.h" names another
 * PSX_OVERLAY_CODEGEN_HASH than runtime_hash (the module is then degraded). */
int autocompile_check_toolchain_hash(const char *include_dir, uint32_t runtime_hash);
int autocompile_configured(void);
int autocompile_request(void);
int autocompile_busy(void);
void autocompile_poll_main(void);
int autocompile_shutdown(void); /* the run state before */
const char *autocompile_degraded_reason(void);
int autocompile_status_json(char *buffer, size_t size);

/* The stored configuration (diagnostics and tests). */
typedef struct AutocompileConfig {
  const char *command; /* empty: off */
  const char *working_dir;
  const char *cache_dir;
  const char *capture_path;
} AutocompileConfig;
void autocompile_config(AutocompileConfig *out);

/* The output protocol. A summary line: 1 with its three values (each output
 * may be null). A publication line: 1 with the path, -1 when the path is
 * longer than 767 characters, 0 when the line is something else. */
int autocompile_parse_result(const char *line, uint32_t *ok, uint32_t *failed, uint32_t *skipped);
int autocompile_parse_published(const char *line, char *path, size_t size);

/* Tests: the clock in milliseconds (null: the monotonic clock), and
 * everything back to a fresh process (stops a run first). */
void autocompile_set_clock_for_tests(uint64_t (*now_ms)(void));
void autocompile_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
