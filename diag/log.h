/* diag/log.h — the program's log lines.
 *
 * Lines are plain text without levels; the caller writes the prefix that the
 * line belongs to ("quorvalen: ", "quorvalen: WARNING: ", "cdrom: " ...) and
 * the trailing newline. Every call flushes, so a line is never lost to a crash
 * that follows it. Never call these on a hot path: count instead (counters.h). */
#ifndef QV_DIAG_LOG_H
#define QV_DIAG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

#define QV_LOG "quorvalen: "
#define QV_LOG_RUNTIME "quorvalen runtime: "
#define QV_LOG_WARNING "quorvalen: WARNING: "
#define QV_LOG_ERROR "quorvalen: ERROR: "
#define QV_LOG_FATAL "FATAL: "

/* Standard error, flushed. */
void psx_log(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
/* Standard output, flushed. */
void psx_log_out(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

#ifdef __cplusplus
}
#endif
#endif
