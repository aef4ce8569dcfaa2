/* runtime/include/qv_assert.h — invariants stated in code.
 *
 * QV_ASSERT(cond) checks in every build, the release build and the tests
 * alike (it does not depend on NDEBUG): when cond is false it prints
 * "file:line: function: assertion failed: cond" on stderr and aborts, which
 * the crash handler reports as any other abort. It is for cheap checks off
 * the hot paths: a layer's preconditions at its entry points, the size of a
 * record a writer produced, a module record after a snapshot read, a ring
 * index where a record is added outside per-instruction code.
 *
 * QV_ASSERT_HOT(cond) is for the hot paths (translated code, the bus, the
 * dispatcher, rasteriser inner loops, the mixer, the render thread per
 * command): it checks only in a checking build (cmake -DQV_CHECKED_HOT=ON
 * defines QV_CHECKED_HOT); elsewhere cond is compiled, so it cannot rot, but
 * never evaluated.
 *
 * A condition has no side effects: the program must behave the same with
 * every check removed. A failed check is a fault of this program, never of
 * its input: bad files, packets and savestates are refused with a sentence,
 * not asserted on.
 *
 * Header only, so translated code and shard libraries need no symbol of the
 * runtime for it. Compiles as C11 and as C++. */
#ifndef QV_ASSERT_H
#define QV_ASSERT_H

#include <stdio.h>
#include <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((noreturn, cold, noinline, unused)) static void qv_assert_fail(const char *file, int line,
                                                                              const char *function,
                                                                              const char *condition) {
  fprintf(stderr, "%s:%d: %s: assertion failed: %s\n", file, line, function, condition);
  fflush(stderr);
  abort();
}

#ifdef __cplusplus
}
#endif

#define QV_ASSERT(cond) \
  (__builtin_expect(!!(cond), 1) ? (void)0 : qv_assert_fail(__FILE__, __LINE__, __func__, #cond))

#ifdef QV_CHECKED_HOT
#define QV_ASSERT_HOT(cond) QV_ASSERT(cond)
#else
#define QV_ASSERT_HOT(cond) ((void)sizeof(!(cond)))
#endif

#endif
