/* dyncode/compiler/code_provider.h — the code provider: the table of operations
 * through which the rest of the program asks for uncompiled guest code to be
 * compiled, and the choice of the compiler tier (gcc or tcc). Every
 * operation may be absent; callers test before calling.
 *
 * The one provider is "gcc" (kGccProvider in dyncode/compiler/code_provider.cpp),
 * active from process start; its operations are
 * the external shard compiler's (dyncode/compiler/autocompile.h). The tier only
 * changes which compile command the start-up configures. */
#ifndef QV_DYNCODE_CODE_PROVIDER_H
#define QV_DYNCODE_CODE_PROVIDER_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CodeProvider {
  const char *name;         /* shown in diagnostics */
  int (*configured)(void);  /* 1 when the provider can compile at all */
  int (*request)(void);     /* starts compiling the latest capture; non-zero when started */
  int (*busy)(void);        /* 1 while a compile runs or is not yet collected */
  void (*poll_main)(void);  /* per-frame main-thread step that collects results */
} CodeProvider;

/* The active provider; there is always one. */
const CodeProvider *code_provider_active(void);

enum { OVERLAY_TIER_GCC = 1, OVERLAY_TIER_TCC = 3, OVERLAY_TIER_AUTO_NO_GCC = 4 };
/* 1 (gcc) or 3 (tcc), recorded: PSX_OVERLAY_BACKEND set and not empty
 * overrides the wanted name when it is "gcc", "tcc", "auto-no-gcc" or "auto"
 * (compared with case); "gcc" gives 1, "tcc" and "auto-no-gcc" 3, anything
 * else is automatic: 1 with a gcc toolchain, else 3. */
int overlay_backend_resolve(const char *wanted, int gcc_available);
/* "gcc" for 1, "tcc" for 3, "auto-no-gcc" for 4, "auto" otherwise. */
const char *overlay_backend_name(int tier);
int overlay_backend_active(void); /* the recorded tier, 0 before */
/* The last decision, "backend resolved: want=W effective=T (gcc_toolchain=0|1)"
 * (W the name that decided, "auto" for none); nothing prints it. */
const char *overlay_backend_last_msg(void);
/* Resolves and records the tier and makes the "gcc" provider active. */
void code_provider_init(const char *wanted, int gcc_available);
int code_provider_initialised(void);
void code_provider_reset_for_tests(void);

#ifdef __cplusplus
}
#endif
#endif
