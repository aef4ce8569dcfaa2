/* runtime/include/psx_escape.h — leaving the host stack of running guest code.
 *
 * Two places abandon host frames of running guest code and start over
 * further out:
 * - the scheduler run loop (psx_scheduler_run) takes thread switches of the
 *   HLE scheduler, savestate, rewind and self-check loads, returns to the
 *   lobby and the ends of the guest's dispatch. Whoever raises one fills the
 *   record g_sched_escape and calls psx_sched_escape_raise;
 * - the nested run of a guest exception handler (interrupt delivery) takes
 *   the handler's return (RFE, the exception sentinel) and the guest's jump
 *   into a context it restored itself (psx_exception_longjmp,
 *   psx_restore_state_escape, deferred_exception_longjmp).
 *
 * How: both are C++ exceptions, not long jumps.
 *
 * Between the run loop and an escape lie frames that this core does not
 * control: the host frame loop runs nested inside the vertical-blank event,
 * with the GPU's vblank tick, the mod runtime's hooks and plugins, the
 * savestate code and the audio pump around it. Those are C++ and hold
 * objects with destructors (locks, strings, buffers); a long jump over them
 * skips the destructors, which is undefined behaviour and in practice a leak
 * or a lock held forever. An exception runs them. The price is a throw per
 * escape (about a microsecond or two; the most frequent escape, the return
 * of an interrupt handler, happens once per delivered interrupt) and the
 * rules below. Entering and leaving a try block costs nothing.
 *
 * Rules for every frame that guest code can run under (host frame loop,
 * GPU, devices, mod runtime and plugins, savestate code, the dispatcher's
 * hooks):
 * 1. Never swallow qv::runtime::SchedulerEscape or qv::runtime::ExceptionEscape. Neither
 *    derives from std::exception, so `catch (const std::exception &)` lets
 *    them through; a `catch (...)` must rethrow (`throw;`).
 * 2. No function on the path may be noexcept (an exception leaving a
 *    noexcept function ends the program), and no escape may start in a
 *    destructor.
 * 3. C code on the path (translated code, shard libraries, BIOS modules) must
 *    have unwind tables. GCC and Clang emit them for C on x86-64 by default;
 *    building with -fexceptions states it explicitly. A compiler that emits
 *    no unwind tables cannot build code that an escape crosses.
 * 4. An escape never leaves the fiber it was raised on: exception escapes
 *    raised on another BIOS-thread fiber than the one that entered the
 *    exception are handed to the owner fiber (g_pending_exception_longjmp)
 *    and raised there again with psx_exception_escape_resume.
 * 5. Escapes do not restore globals that abandoned frames kept: whoever
 *    catches one resets them. The run loop's list: the snapshot host-call
 *    depth, the mod function-entry context, the shard shadow, the call-bail
 *    flag, the dispatch depth, psx_in_device_service, g_call_unit_depth, the
 *    local cycle accumulator, g_psx_cyc_bb_defer and g_psx_cyc_batch. The
 *    nested handler run restores its own (dispatch depth, the deferred block
 *    count, the mod context) and its scope guard puts the exception state
 *    back when a scheduler escape passes through it.
 *
 * The run loop's shape (the escape point):
 *
 *   for (;;) {
 *     try {
 *       qv::runtime::SchedulerEscapeScope scope;   // escapes may be raised now
 *       ...dispatch...
 *     } catch (const qv::runtime::SchedulerEscape &) {
 *       ...reset the list of rule 5, then act on g_sched_escape.code...
 *     }
 *   }
 *
 * An escape raised while nothing can take it (no run loop, or no exception
 * handler running for an exception escape) is a fatal stop with a crash
 * note, never an unhandled exception.
 *
 * Compiles as C11 and C++; the exception types exist only in C++. */
#ifndef PSX_ESCAPE_H
#define PSX_ESCAPE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define PSX_NORETURN [[noreturn]]
#else
#define PSX_NORETURN _Noreturn
#endif

/* ---- Scheduler escapes ---------------------------------------------------- */
#define PSX_SCHED_ESCAPE_NONE 0u   /* start or continue normally */
#define PSX_SCHED_ESCAPE_THREAD 1u /* restore the current TCB and dispatch there */
#define PSX_SCHED_ESCAPE_RESUME 2u /* resume at resume_pc */
#define PSX_SCHED_ESCAPE_ENDED 3u  /* the guest's dispatch ended */
#define PSX_SCHED_ESCAPE_LOBBY 4u  /* return to the lobby */
#define PSX_SCHED_ESCAPE_FATAL 5u  /* structured fatal stop */

typedef struct PsxSchedEscape {
  uint32_t code;       /* PSX_SCHED_ESCAPE_* */
  uint32_t target_tcb; /* thread switches: the TCB switched to (diagnostics only) */
  uint32_t resume_pc;  /* PSX_SCHED_ESCAPE_RESUME: where execution goes on */
} PsxSchedEscape;

extern PsxSchedEscape g_sched_escape;
/* 1 while a run loop's catch is in place (qv::runtime::SchedulerEscapeScope):
 * a scheduler escape raised now is taken. */
int32_t psx_sched_escape_armed(void);

/* Fills g_sched_escape with {code, target_tcb, resume_pc} and abandons every
 * host frame down to the run loop. Stops the program with a crash note when
 * no run loop is there to take it. */
PSX_NORETURN void psx_sched_escape_raise(uint32_t code, uint32_t target_tcb, uint32_t resume_pc);

/* ---- Exception escapes ---------------------------------------------------- */
#define PSX_EXC_ESCAPE_RETURN 1  /* the handler returned (RFE, sentinel) or gave up */
#define PSX_EXC_ESCAPE_RESTORE 2 /* go on from the context the guest restored (pc) */

/* Code left for the owner fiber when an escape was raised on another fiber;
 * 0 when none. */
extern int32_t g_pending_exception_longjmp;

/* 1 while a nested handler run can take an exception escape. */
int32_t psx_exception_escape_armed(void);
/* Logs a restore event and escapes with code 1 (sentinel reached, SYSCALL
 * handling, the interpreter). */
PSX_NORETURN void psx_exception_longjmp(void);
/* The escape itself: runs the shard loader's fix-up with the current epoch
 * and pc, hands the code to the owner fiber when another fiber raised it,
 * else escapes with code on this fiber. */
PSX_NORETURN void deferred_exception_longjmp(int32_t code, uint32_t pc);
/* Raises the escape with code on the current fiber, without fix-ups: the
 * owner fiber calls it for a handed-over code after clearing
 * g_pending_exception_longjmp. */
PSX_NORETURN void psx_exception_escape_resume(int32_t code);

#ifdef __cplusplus
}  // extern "C"

namespace qv::runtime {

/* Thrown by psx_sched_escape_raise; caught only by the scheduler run loop,
 * which reads g_sched_escape. */
struct SchedulerEscape {
  uint32_t code;
};

/* Thrown by the exception escapes; caught only by the nested handler run of
 * interrupt delivery. */
struct ExceptionEscape {
  int32_t code;
};

/* Held by the run loop inside its try block: escapes raised while one exists
 * are thrown, others stop the program. */
class SchedulerEscapeScope {
 public:
  SchedulerEscapeScope();
  ~SchedulerEscapeScope();
  SchedulerEscapeScope(const SchedulerEscapeScope &) = delete;
  SchedulerEscapeScope &operator=(const SchedulerEscapeScope &) = delete;
};

}  // namespace qv::runtime
#endif
#endif
