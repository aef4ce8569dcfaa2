/*
 * Writes the in-memory trace rings to a dump file as JSON arrays. Five of the exporters share the
 * export_ring template and differ in the ring they read and the object they format for each entry.
 * Two others hand the file to a function held in s_sources, and one writes a constant empty array.
 * The cap argument bounds the number of entries and goes unchanged to the ring walk or to the
 * registered function.
 */
#include "diag/server/debug_freeze_export.h"

#include "diag/server/debug_commands.h"
#include "diag/server/debug_mem_trace.h"
#include "diag/server/debug_traces.h"

using namespace qv::diag;

namespace {

using ull = unsigned long long;

// Both pointers start null, so an exporter called before registration finds no source and falls
// back to the empty array.
DebugFreezeExportSources s_sources = {};

// The newest min(total, capacity, cap) entries of a ring, oldest first; an
// entry whose seq is not its sequence (a slot never written) is left out.
template <typename Entry, typename Put>
void export_ring(qv::diag::DiagFile *f, const qv::diag::RingView<Entry> &v, uint32_t cap, Put put) {
  // The brackets are written outside the walk, so a ring that yields no entries still gives a
  // valid "[]".
  f->put_str("[");
  bool first = true;
  v.each_oldest_first(cap, [&](uint64_t seq, const Entry &e) {
    // This return leaves the lambda, not the walk. Because first is still true, skipping the
    // oldest entry puts no stray comma after the bracket.
    if (e.seq != seq) return;
    // The separator goes before an entry, not after it, since the walk does not say which entry is
    // last. Three kept entries get "", "," and ",".
    put(e, first ? "" : ",");
    first = false;
  });
  f->put_str("]");
}

}  // namespace

// The struct is copied, so the caller's may go away afterwards. Both pointers are replaced
// together: a call that fills one leaves the other null, and a null argument clears both.
void debug_freeze_export_register(const DebugFreezeExportSources *sources) {
  s_sources = sources ? *sources : DebugFreezeExportSources{};
}

void debug_server_freeze_dump_wtrace_all_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  export_ring(f, wtrace_all_ring(), cap, [f](const WtraceShortRecord &r, const char *sep) {
    // The cast makes seq match %llu on platforms where uint64_t is another type, such as unsigned
    // long. Hexadecimal values are quoted because JSON has no hexadecimal numbers.
    f->put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"new\":\"0x%08X\",\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"frame\":%u,"
           "\"w\":%u}",
           sep, static_cast<ull>(r.seq), r.addr, r.nw, r.pc, r.ra, r.frame, r.w);
  });
}

void debug_server_freeze_dump_wtrace_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  export_ring(f, wtrace_ring(), cap, [f](const WtraceRecord &r, const char *sep) {
    // Arguments follow the keys one for one. Most are 32-bit words printed alike, so two swapped
    // arguments would still compile and put values under the wrong keys.
    f->put("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"old\":\"0x%08X\",\"new\":\"0x%08X\",\"ra\":\"0x%08X\","
           "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"cpu_pc\":\"0x%08X\",\"sp\":\"0x%08X\",\"v0\":\"0x%08X\","
           "\"v1\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t0\":\"0x%08X\","
           "\"t1\":\"0x%08X\",\"frame\":%u,\"w\":%u}",
           sep, static_cast<ull>(r.seq), r.addr, r.old, r.nw, r.ra, r.func, r.pc, r.cpu_pc, r.sp, r.v0, r.v1, r.a0,
           r.a1, r.a2, r.a3, r.t0, r.t1, r.frame, r.w);
  });
}

void debug_server_freeze_dump_frame_history_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  // The registered function must write the whole array, brackets included, as nothing is added
  // around its output. It receives a file already checked for null.
  if (s_sources.frame_history) return s_sources.frame_history(f, cap);
  f->put_str("[]");
}

// The serial port keeps no pc trace; the section stays for readers of dumps.
void debug_server_freeze_dump_sio_pc_json(qv::diag::DiagFile *f, uint32_t) {
  if (f) f->put_str("[]");
}

void debug_server_freeze_dump_thread_trace_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  export_ring(f, debug_thread_trace(), cap, [f](const DebugThreadEntry &e, const char *sep) {
    // This is a subset of the entry: the saved_ and task_ fields, for instance, are left out. The
    // kind's name is placed between quotes without escaping, so those names must contain no quote
    // or backslash.
    f->put("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"current_tcb\":\"0x%08X\",\"target_tcb\":\"0x%08X\","
           "\"current_state\":\"0x%08X\",\"target_state\":\"0x%08X\",\"target_pc\":\"0x%08X\",\"func\":\"0x%08X\","
           "\"store_pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
           "\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
           sep, static_cast<ull>(e.seq), e.kind, thread_kind_name(e.kind), e.current_tcb, e.target_tcb,
           e.current_state, e.target_state, e.target_pc, e.func, e.store_pc, e.ra, e.sp, e.a0, e.a1, e.sr, e.epc,
           e.istat, e.imask, e.frame, e.in_exc);
  });
}

void debug_server_freeze_dump_restore_trace_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  export_ring(f, debug_restore_trace(), cap, [f](const DebugRestoreEntry &e, const char *sep) {
    // The kind appears both as a number and as a name, while byte_seq and jmp are decimal
    // counterparts to the quoted address words.
    f->put("%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\",\"jmp\":%u,\"target\":\"0x%08X\",\"cpu_pc\":\"0x%08X\","
           "\"func\":\"0x%08X\",\"store_pc\":\"0x%08X\",\"byte_seq\":%u,\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
           "\"sr\":\"0x%08X\",\"epc\":\"0x%08X\",\"istat\":\"0x%08X\",\"imask\":\"0x%08X\",\"frame\":%u,\"in_exc\":%u}",
           sep, static_cast<ull>(e.seq), e.kind, restore_kind_name(e.kind), e.jmp, e.target, e.cpu_pc, e.func,
           e.store_pc, e.byte_seq, e.ra, e.sp, e.sr, e.epc, e.istat, e.imask, e.frame, e.in_exc);
  });
}

void debug_server_freeze_dump_fn_entry_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  export_ring(f, debug_fn_entries(), cap, [f](const DebugFnEntry &e, const char *sep) {
    f->put("%s{\"seq\":%llu,\"func\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
           "\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"t1\":\"0x%08X\",\"frame\":%u}",
           sep, static_cast<ull>(e.seq), e.func, e.ra, e.a0, e.a1, e.a2, e.a3, e.t1, e.frame);
  });
}

void debug_server_freeze_dump_dirty_block_json(qv::diag::DiagFile *f, uint32_t cap) {
  if (!f) return;
  // Same contract as the frame history: the registered function owns the complete array, and the
  // fallback keeps the section parseable.
  if (s_sources.dirty_block) return s_sources.dirty_block(f, cap);
  f->put_str("[]");
}
