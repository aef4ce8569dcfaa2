/* diag/crash_handlers.h — the process-level handlers that lead to the crash
 * and exit report.
 *
 * psx_crash_trace_install_handlers must run on the main thread before any
 * other thread exists: it blocks SIGINT, SIGTERM and SIGHUP for the process
 * (threads created later inherit the mask) and starts one thread that waits
 * for them and ends the process softly with exit(0), so the exit hook and
 * every atexit handler run. Before it calls exit it runs the soft-exit
 * preparation a higher layer registered, which brings the threads still
 * working to a safe point: exit handlers registered late (a library's
 * function-local statics, constructed at their first use) run first, so
 * nothing registered at start-up can be relied on to run before them. The fault signals (SEGV, BUS, ILL, FPE, ABRT) are
 * caught on an alternate stack by an async-signal-safe handler that writes
 * one line with write(2), asks for the crash report, and re-raises the signal
 * with its default action. At exit the report is written with the reason
 * "atexit" unless a fatal event already wrote one. */
#ifndef QV_DIAG_CRASH_HANDLERS_H
#define QV_DIAG_CRASH_HANDLERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reason text of the first fatal event; null until one happens. */
extern const char *volatile g_psx_fatal_reason;

/* Installs the handlers once; later calls do nothing. Returns 0 on success
 * (the result of registering the exit hook). */
int psx_crash_trace_install_handlers(void);

/* Names why the process exits ("sdl_window_close", "menu_quit" ...); the text
 * must live for the rest of the process. Null is ignored. */
void psx_crash_trace_set_exit_origin(const char *origin);
const char *psx_crash_trace_exit_origin(void); /* "unknown" until set */

/* Runs on the signal thread before it calls exit(0); it may block (it does
 * not return when the process must end another way). Null clears. */
typedef void (*PsxSoftExitPrepareFn)(void);
void psx_crash_trace_set_soft_exit_prepare(PsxSoftExitPrepareFn fn);

#ifdef __cplusplus
}
#endif
#endif
