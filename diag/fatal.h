/* diag/fatal.h — the orderly fatal stop.
 *
 * psx_fatal_halt prints "FATAL: <message>" and ends the process with exit
 * code 1. A crash report writer can register itself to run first (once). */
#ifndef QV_DIAG_FATAL_H
#define QV_DIAG_FATAL_H

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn)) void psx_fatal_halt(const char *message);

/* Called once, with the message, before the process ends. */
typedef void (*PsxFatalReportFn)(const char *message);
void psx_fatal_set_report(PsxFatalReportFn fn);

#ifdef __cplusplus
}
#endif
#endif
