/* diag/crash/crash_trace.h — the crash and exit report,
 * "psx_last_run_report.json" in the current folder: why and how the process
 * ended and what the machine was doing.
 *
 * crash/ holds the report, the handlers that lead to it and the fatal stop.
 * It reads the table of sources, guest/, trace/ and the server's hook state,
 * writes with text/, and runs the fatal dump freeze/ registers; nothing in it
 * allocates or takes a lock.
 *
 * Written at every normal exit, on a fault, on an abort signal and on every
 * fatal halt; the last writer wins (a crash marks g_psx_fatal_reason, and
 * the exit that follows leaves its report alone). The writer takes no lock
 * and allocates nothing: its 8 MiB buffer and side buffers are static and
 * the file is written with write(2), so it also runs inside a fault
 * handler. One report is written at a time; a second thread crashing while
 * one is being written skips its own. A complete report is on disk before
 * the riskier walk of the native stack, which then rewrites it. */
#ifndef QV_DIAG_CRASH_TRACE_H
#define QV_DIAG_CRASH_TRACE_H

#include <stdint.h>

#include "diag/server/debug_hooks.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PSX_CRASH_REPORT_FILE "psx_last_run_report.json"
#define PSX_CRASH_REPORT_BYTES 8388608u

/* A fault as its signal handler received it: the signal, its siginfo_t and
 * the ucontext_t of the interrupted code. */
typedef struct PsxCrashFault {
  int signal;
  const void *info;
  const void *context;
} PsxCrashFault;

/* Writes the report with the reason text; fault is null for a report
 * without a fault (exit, abort, fatal halt). */
void psx_crash_trace_dump(const char *reason, const PsxCrashFault *fault);

/* Copies up to n bytes of guest memory at a guest address without the bus:
 * the scratchpad window, or main RAM through its mask; nothing elsewhere.
 * Returns the bytes copied. */
uint32_t crash_peek_guest(uint32_t addr, uint8_t *dest, uint32_t n);
/* The target of the J or JAL whose delay slot ends just before a guest
 * return address (the call that returns there); 0 when there is none. */
uint32_t crash_jal_target(uint32_t ra);

#ifdef __cplusplus
}
#endif
#endif
