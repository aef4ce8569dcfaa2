/* bench/gte/without_precision_hooks.h — included first into one
 * translation of the benchmark's guest program: after the runtime header
 * has declared it, the hooks' switch becomes the constant 0, so the
 * compiler drops every hook call and its test. That translation is the
 * baseline against which the benchmark measures what the hooks cost. */
#ifndef QV_BENCH_WITHOUT_PRECISION_HOOKS_H
#define QV_BENCH_WITHOUT_PRECISION_HOOKS_H
#include "psx_runtime.h"
#define g_pgxp_active 0
#endif
