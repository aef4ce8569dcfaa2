/* diag/crash/crash_handlers.h — the process-level handlers that lead to the
 * crash and exit report.
 *
 * psx_crash_trace_install_handlers must run on the main thread before any
 * other thread exists: it blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT for the
 * process (threads created later inherit the mask) and starts one thread that
 * waits for them and ends the process softly with exit(0), so the exit hook
 * and every atexit handler run. The exit origin names the signal, or the
 * console event when the terminal raised it: "console_ctrl_c" (Ctrl+C),
 * "console_ctrl_break" (the quit key) or "console_close" (a hangup).
 * Before it calls exit it runs the soft-exit preparation a higher layer
 * registered, which brings the threads still working to a safe point:
 * exit handlers registered late (a library's function-local statics,
 * constructed at their first use) run first, so nothing registered at
 * start-up can be relied on to run before them.
 *
 * The faults (SEGV, BUS, ILL, FPE) and SIGABRT are caught on an alternate
 * stack by a handler that uses static buffers and write(2) only: it writes
 * one line to standard error, the crash report (a fault with its fault
 * object and reason "seh", an abort with reason "signal_6") and the fatal
 * freeze dump, marks the process as dying (g_psx_fatal_reason) and delivers
 * the signal again with its default action. At a normal exit the report is
 * written with the reason "atexit" unless a fatal event already wrote one.
 * The fatal dump is the freeze watchdog's, which this layer cannot call: the
 * program registers its writer (psx_crash_trace_set_fatal_dump) as it
 * installs the handlers; a process that registers none gets the report
 * alone. */
#ifndef QV_DIAG_CRASH_HANDLERS_H
#define QV_DIAG_CRASH_HANDLERS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reason text of the first fatal event (fault, abort, fatal halt); null
 * until one happens. Set by the crash handlers and the fatal halt; it tells
 * the exit hook that a report was already written and the watchdog that the
 * process is dying. */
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

/* Writes the fatal dump after the report, on the failing thread (inside a
 * signal handler too); the program registers the freeze watchdog's. Null
 * clears. */
typedef void (*PsxFatalDumpFn)(const char *reason);
void psx_crash_trace_set_fatal_dump(PsxFatalDumpFn fn);
/* Runs the registered fatal dump with the reason; nothing without one. */
void psx_crash_trace_fatal_dump(const char *reason);

/* Records the calling thread's stack bounds, so the report of a crash on it
 * walks exactly its stack; the installation records the main thread's. */
void psx_crash_trace_prepare_thread(void);
/* The crashing thread's stack [low, high) when it was recorded; safe in a
 * signal handler. */
int diag_crash_thread_stack(uintptr_t *low, uintptr_t *high);

#ifdef __cplusplus
}
#endif
#endif
