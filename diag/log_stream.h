/* diag/log_stream.h — log lines to a stream the caller chooses.
 *
 * The same lines as log.h, for code that takes its output and error streams
 * as parameters (so tests can read them): standard output for what the
 * program reports, standard error for what went wrong. Every call flushes. */
#ifndef QV_DIAG_LOG_STREAM_H
#define QV_DIAG_LOG_STREAM_H

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

void psx_log_to(FILE *stream, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif
#endif
