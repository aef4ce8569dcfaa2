/* dyncode/code_provider.h — the code provider: the table of operations
 * through which the rest of the program asks for uncompiled guest code to be
 * compiled. Every operation may be absent; callers test before calling. */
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

#ifdef __cplusplus
}
#endif
#endif
