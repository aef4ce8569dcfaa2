// diag/server/debug_freeze_export.h — the debug server's rings written into a
// freeze dump: eight exporters, each writing one JSON array.
//
// They run on whichever thread writes the dump (the watchdog or a crashing
// thread), read the rings without locks and allocate nothing. A ring the
// server's start never allocated, or one that holds nothing, is written
// "[]"; a null file writes nothing. The frame history and the interpreter's
// block log live above this layer, which registers their two exporters
// (debug_freeze_export_register); until it does they write "[]".
#ifndef QV_DIAG_DEBUG_FREEZE_EXPORT_H
#define QV_DIAG_DEBUG_FREEZE_EXPORT_H

#include <cstdint>

#include "diag/text/diag_text.h"

using DebugFreezeExporter = void (*)(qv::diag::DiagFile *file, uint32_t cap);

void debug_server_freeze_dump_wtrace_all_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_wtrace_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_frame_history_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_sio_pc_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_thread_trace_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_restore_trace_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_fn_entry_json(qv::diag::DiagFile *file, uint32_t cap);
void debug_server_freeze_dump_dirty_block_json(qv::diag::DiagFile *file, uint32_t cap);

// The two exporters of the layers above (null: "[]" again), registered at
// boot by debug_commands_install (frontend/debug/debug_commands_install.cpp).
struct DebugFreezeExportSources {
  DebugFreezeExporter frame_history;
  DebugFreezeExporter dirty_block;
};
void debug_freeze_export_register(const DebugFreezeExportSources *sources);

#endif
