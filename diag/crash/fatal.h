/* diag/crash/fatal.h — the orderly fatal stop.
 *
 * psx_fatal_halt ends the emulator on an unrecoverable guest or protocol
 * error. Its first call marks the process as dying with the message as the
 * fatal reason, writes the crash report and the fatal freeze dump, and
 * prints "FATAL: <message>"; it then ends the process with exit code 1 (the
 * exit hook sees the fatal reason and leaves the report alone). Were a
 * debug server listening, it would stay serving post-mortem queries
 * instead. A report function a test registers runs first (once). */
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
