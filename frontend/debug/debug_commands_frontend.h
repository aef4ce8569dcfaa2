// frontend/debug/debug_commands_frontend.h — the debug commands whose state
// lives at the frontend's layer (guest state, host control, frame records,
// captures), and the one call that hands every built command to the debug
// server's table.
//
// Nothing starts the debug server in the product; tests start it. The
// handlers run on the emulation thread inside debug_server_poll.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diag/server/debug_commands.h"
#include "diag/text/diag_text.h"
#include "dyncode/interp/interp_logs.h"
#include "gpu/gpu.h"
#include "runtime/include/psx_cpu_state.h"

extern const DebugCommandRow kDebugExecCommands[];
extern const DebugCommandRow kDebugHostCommands[];
extern const DebugCommandRow kDebugFrameCommands[];
extern const DebugCommandRow kDebugModCommands[];
extern const DebugCommandRow kDebugBiosCommands[];
extern const DebugCommandRow kDebugOverlayCommands[];
extern const DebugCommandRow kDebugDirtyCommands[];
extern const DebugCommandRow kDebugIrqDmaCommands[];
extern const DebugCommandRow kDebugFreezeCommands[];
extern const DebugCommandRow kDebugGuestRecordCommands[];
extern const DebugCommandRow kDebugCdromCommands[];
extern const DebugCommandRow kDebugSioCommands[];
extern const DebugCommandRow kDebugSoundCommands[];
extern const DebugCommandRow kDebugVideoDecoderCommands[];
extern const DebugCommandRow kDebugLoadAccelCommands[];
extern const DebugCommandRow kDebugGpuCommands[];
extern const DebugCommandRow kDebugGeometryCommands[];
extern const DebugCommandRow kDebugVideoCommands[];
extern const DebugCommandRow kDebugFramegenCommands[];
extern const DebugCommandRow kDebugRendererCommands[];
extern const DebugCommandRow kDebugPresentCommands[];
extern const DebugCommandRow kDebugScreenshotCommands[];
extern const DebugCommandRow kDebugWidescreenCommands[];

// The seed of the debug server's 64-bit FNV-1a hashes (the VRAM hash of
// dynres_check), and that hash over the CPU copy of VRAM as it stands.
constexpr uint64_t kDebugHashSeed = 0xCBF29CE484222325ull;
uint64_t debug_vram_hash(void);

// The per-frame fingerprint of guest activity: RAM writes ("wr"), a hash of
// the dispatched pcs, write and store counts, a hash of the MMIO writes, the
// MMIO count, a hash of the stack pointers and the scheduler and queue
// counts. The hashes start from kDebugHashSeed. Nothing in this build adds
// to it; the ring (32,768 frames, slot = record number mod capacity) holds
// it as each recorded frame ends.
struct DebugFingerprint {
  uint64_t wr, pc, wc, ws, mmio, mc, sp, sc, qc;
};
struct DebugFingerprintEntry {
  uint32_t frame;
  DebugFingerprint fp;
  uint64_t cycles;  // guest cycles at the frame's end
};
constexpr uint32_t kDebugFingerprintSlots = 32768;
DebugFingerprint debug_fingerprint_start(void);
// Fingerprints ever recorded (0 before the start allocated the ring), the
// slots and the next slot to write.
uint64_t debug_fingerprint_ring(const DebugFingerprintEntry **slots, uint32_t *head);
// The display ring of the frame record (64 slots, slot = frame mod 64):
// -1 before its pixel store exists, 0 when the slot does not hold that
// frame, 1 with its display information and VRAM copy.
int debug_display_ring_get(uint32_t frame, GpuDisplayInfo *info, const uint16_t **vram);
// The valid slots and their smallest and largest frame (0, 0 when none).
int debug_display_ring_span(uint32_t *oldest, uint32_t *newest);

// The objects of a comma-separated list of JSON objects an owner wrote (0
// for an empty text): the list's top-level braces counted.
unsigned debug_json_object_count(const char *list);

// The resident packs of the mod runtime, as their owner registers them at
// start-up (install_reports_and_banks in
// frontend/boot/mod_machine_services.cpp; until then the status is an
// empty array and the events an empty window):
// each producer returns 1 with its JSON in the buffer when it fits, else 0
// (the command retries with a larger buffer). Status: an array of packs;
// events: an object {"total", "capacity", "entries"} of the events in the
// frame window (hi -1: no bound), at most count of them.
struct DebugResidentSource {
  int (*status)(char *buffer, size_t size);
  int (*events)(char *buffer, size_t size, int64_t frame_lo, int64_t frame_hi, int count);
};
// Null restores the empty answers this build gives without resident packs.
void debug_set_resident_source(const DebugResidentSource *source);
// The dirty-RAM interpreter's newest instruction, flow and block-entry
// records with their totals, and the instruction log's address gate
// (dyncode/interp/interp_logs.h), as debug_commands_install registers them. Null
// (or a table without the instruction record) restores the empty records
// and the gate this layer holds.
using DebugInsnLogEntry = DirtyRamInsnLog;
using DebugFlowLogEntry = DirtyRamFlowLog;
using DebugBlockLogEntry = DirtyRamBlockLog;
struct DebugInterpLogs {
  const DebugInsnLogEntry *insn;
  const uint64_t *insn_seq;
  const DebugFlowLogEntry *flow;
  const uint64_t *flow_seq;
  const DebugBlockLogEntry *block;
  const uint64_t *block_seq;
  uint32_t *gate_lo, *gate_hi;
};
void debug_set_interp_logs(const DebugInterpLogs *logs);

// The freeze dump's exporters of the frame history and the interpreter's
// block log (registered with the dump by debug_commands_install).
void debug_frames_freeze_export(qv::diag::DiagFile *file, uint32_t cap);
void debug_dirty_block_freeze_export(qv::diag::DiagFile *file, uint32_t cap);

// The serial port's control-register trace and the game's card-manager
// trace: the debug server keeps them (65,536 records each, on first append)
// but nothing in this build writes them; the appenders stamp seq.
constexpr uint32_t kDebugSioCtrlTraceEntries = 65536;
constexpr uint32_t kDebugCardMgrEntries = 65536;
constexpr int kDebugCardMgrWords = 24;
struct SioCtrlRecord {
  uint64_t seq;
  uint32_t pc, func, value, byte_seq, cpu_pc, ra, sp, v0, v1, a0, a1, a2, a3, sr, epc, istat, imask;
  uint8_t width, in_exc, ctr;
};
struct CardMgrRecord {
  uint64_t seq;
  uint8_t src;
  uint32_t rep, frame;
  uint32_t func, pc, ra, a0, a1, a2, a3, v0, t0, t1;
  uint32_t words[kDebugCardMgrWords];  // the guest words of the card manager, in reply order
};
void debug_sio_ctrl_trace_append(const SioCtrlRecord &record);
void debug_card_mgr_append(const CardMgrRecord &record);

// Registers every built command and the start's ring hook; returns the
// number of names the table did not hold (0).
int debug_commands_install(void);

// The wide capture of the displayed picture into a PNG at path: null on
// success (with its size), else the failure sentence; when the file cannot
// be opened, error (may be null) receives the system's errno, else 0.
const char *write_wide_png(const char *path, int *out_w, int *out_h, int *error);

// The gpu_frame_dump reply for the n entries the GP0 command ring gave for
// frame (the ring holds none in this build).
struct GpuGp0RingEntry;
void debug_gpu_frame_reply(int id, int frame, const GpuGp0RingEntry *entries, uint32_t n);
// The frame_perf reply for the OpenGL renderer's aggregates of all,
// native-wide and 4:3 frames (it times none in this build, so the reply is
// the failure of no samples).
struct GlPerfAggregate;
void debug_frame_perf_reply(int id, const GlPerfAggregate aggregates[3]);
void debug_capture_mark_state(int *frozen, int *count, unsigned long long *frame, const char **path, int *wide_ok);

extern "C" {
// The start's ring allocation: the frame history and fingerprint ring.
void debug_frames_alloc_rings(void);
// Records the frame that just ended and advances the frame counter (no
// caller in this build).
void debug_server_record_frame(void);
// Reports changed watched bytes as event lines (no caller in this build).
int debug_server_check_watchpoints(void);
// While quiet (and PSX_DEBUG_FMV_QUIET does not start with '0'), frames are
// counted but not recorded and watchpoints are not checked; returns the flag.
int debug_server_set_fmv_quiet(int quiet);
int debug_server_fmv_quiet(void);
// The run-time code dispatcher's one-shot break on a guest target range: 1
// when target hit the armed window (which then disarms). Every call also
// feeds the cycle watch (diag/server/debug_traces.h).
int debug_server_dirty_break_maybe_pause(uint32_t target, const CPUState *cpu);
// After a savestate load: when the fingerprint was set to start afresh on a
// load, clears that flag, the fingerprint and its ring; returns the flag's
// old value (no caller in this build). The setter is the fingerprint
// commands'.
int debug_server_note_savestate_loaded(void);
void debug_frames_set_fingerprint_reset_on_load(int on);
// Takes one wide capture and freezes the presentation rings; later calls
// return the frozen flag.
int debug_server_capture_mark(void);
// Clears the frozen flag and unfreezes the rings the mark froze.
void debug_server_capture_release(void);
}
