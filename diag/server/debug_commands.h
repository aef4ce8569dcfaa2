/* diag/server/debug_commands.h — the debug server's command table and the reply
 * conventions every command follows.
 *
 * Every command is one row of a fixed table in a fixed order: a name and a
 * handler taking the request id and the whole request line. The table lives
 * here, below the layers whose state the commands read, so the names are
 * fixed here and the handlers are registered by name from above
 * (debug_commands_register): the frontend registers every set of rows at
 * boot, in debug_commands_install (frontend/debug/debug_commands_install.cpp,
 * called from prepare_cpu in frontend/boot/boot_sequence.cpp). A name with no
 * handler registered is served
 * like a name the table does not hold: "unknown command".
 *
 * Handlers answer by appending lines to the reply buffer, which keeps lines
 * only while a command runs (debug_server_poll brackets each command); the
 * socket thread sends the whole buffer when the command returns. Replies
 * are JSON written by hand: numbers in decimal, addresses, words and masks
 * as "0x%08X" strings, texts from outside escaped with json_escape_string.
 *
 * Owner: the emulation thread (inside the poll); registration happens at
 * start-up before the server starts. */
#ifndef QV_DIAG_DEBUG_COMMANDS_H
#define QV_DIAG_DEBUG_COMMANDS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DEBUG_COMMAND_COUNT 372
#define DEBUG_REPLY_INITIAL_CAP 65536u
#define DEBUG_REPLY_MAX_CAP 67108864u /* a line that needs more is dropped */

typedef void (*DebugCommandHandler)(int id, const char *request);

typedef struct DebugCommandRow {
  const char *name;
  DebugCommandHandler handler;
} DebugCommandRow;

/* Hands handlers to the rows of the same names, up to a row whose name is
 * null; returns how many names were not in the table (0 when all were). */
int debug_commands_register(const DebugCommandRow *rows);
/* Row i of the table (name null past the end; handler null while none is
 * registered). */
DebugCommandRow debug_command_row(int index);
/* The first row of that exact (case-sensitive) name with a handler, or null. */
DebugCommandHandler debug_command_find(const char *name);
/* Forgets every registered handler (tests). */
void debug_commands_reset_for_tests(void);

/* The reply buffer: the poll opens it before a command and closes it after;
 * lines are appended only while it is open. */
void debug_reply_begin(void);
void debug_reply_end(void);
int debug_reply_open(void);
const char *debug_reply_data(void); /* the lines held, NUL-terminated */
size_t debug_reply_length(void);
size_t debug_reply_capacity(void);

/* Appends line and a newline (dropped outside a command, or when the
 * buffer would need more than 64 MiB or cannot grow). */
void debug_server_send_line(const char *line);
/* Formats one line and appends it; a line longer than 65,535 characters is
 * formatted again on the heap and still sent whole. */
void debug_server_send_fmt(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* The failure line {"id":id,"ok":false,"error":"message"} (message escaped). */
void debug_reply_error(int id, const char *message);
/* The failure line of a file that could not be opened or written, with
 * what the system said in a key of its own:
 * {"id":id,"ok":false,"error":"message","reason":"reason"}, or the plain
 * failure line when reason is empty. The error stays the command's fixed
 * sentence that a client matches; a reason folded into it would break
 * that match, and one left out would leave the reader guessing. */
void debug_reply_error_reason(int id, const char *message, const char *reason);

/* text escaped for a JSON string into out (always NUL-terminated; an
 * escape is never cut in half; null text gives the empty string). */
void json_escape_string(char *out, size_t size, const char *text);
/* A JSON array of "0xXXXXXXXX" strings at *pos, closed early when fewer
 * than 16 bytes of the buffer remain before a further word. */
void append_word_array(char *buffer, size_t size, size_t *pos, const uint32_t *words, size_t count);

/* The 32 general registers as a JSON object keyed by their names
 * ("zero" .. "ra"), each "0xXXXXXXXX". */
#define DEBUG_GPR_OBJECT_BYTES (32 * 24 + 8)
void debug_gpr_object(char out[DEBUG_GPR_OBJECT_BYTES], const uint32_t gpr[32]);

/* One entry of the BIOS thread trace. */
typedef struct DebugThreadEntry {
  uint64_t seq;
  uint32_t kind;
  uint32_t current_tcb, target_tcb, current_state, target_state, current_ptr, target_pc, func, store_pc;
  uint32_t ra, sp, a0, a1, a2, a3, s0, s1, s2, s3, sr, epc;
  uint32_t saved_a0, saved_a1, saved_a2, saved_a3, saved_s0, saved_s1, saved_s2, saved_s3;
  uint32_t saved_sp, saved_ra, saved_pc, saved_sr;
  uint32_t task_ptr, task_state, task_mode, task_submode, istat, imask;
  uint32_t frame, in_exc;
} DebugThreadEntry;

const char *thread_kind_name(unsigned kind);
/* Appends "," (unless first) and the entry's object; returns the new
 * position (never past size - 1). */
size_t append_thread_entry(char *buffer, size_t pos, size_t size, const DebugThreadEntry *entry, int first);

#ifdef __cplusplus
}
#endif
#endif
