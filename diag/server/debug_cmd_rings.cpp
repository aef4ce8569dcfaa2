// The commands over this layer's profiling and parity records: the parity
// trace, the guest cycle profile, the starvation ring, the EvCB walk ring
// and the phase sampler's tables.
//
// Index: parity; guest cycle profile; starvation; EvCB ring; phase sampler;
// the table rows.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "diag/server/debug_command_sets.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "diag/trace/guest_cycle_profile.h"
#include "diag/trace/parity_trace.h"
#include "diag/trace/seq_ring.h"
#include "diag/trace/starvation_ring.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// 12580864 lies 2048 bytes below the 12 MiB reply size. The dump starts no new entry once the text
// is longer than that, which leaves room for the entry in progress and the closing fields.
constexpr size_t kParityReply = 12582912, kParityRoom = 12580864;
// The table holds 16384 slots, and an address may settle in its start slot or one of the 63 after
// it. Both numbers go into the hash and the probe loop of gcp_tally.
constexpr uint32_t kGcpSlots = 16384, kGcpProbe = 64;
constexpr size_t kGcpPathMax = 511;
constexpr uint32_t kGoldenRatio = 0x9E3779B1u;
// Caps the "count" argument and sizes the array of sequence numbers on the stack of
// cmd_starv_ring, so the clamp there must not go above it.
constexpr int kStarvMax = 2048;

// ---- Parity --------------------------------------------------------------------------------------

bool same_run(const ParityTraceEntry &a, const ParityTraceEntry &b) {
  // Only dispatch entries fold, and only when epc, state and every watch value agree. The pc, ra,
  // sp, cycle and frame are not compared, so they may differ inside a run.
  return a.kind == PARITY_DISPATCH && b.kind == PARITY_DISPATCH && a.tcb_epc == b.tcb_epc &&
         a.tcb_state == b.tcb_state && std::memcmp(a.watch_value, b.watch_value, sizeof a.watch_value) == 0;
}

// Returns false as soon as one piece does not fit and leaves the half-written entry in the text;
// the caller has to cut it back to where it began.
bool put_parity(DebugText &t, const ParityTraceEntry &e, uint32_t reps, bool first) {
  bool ok = t.add("%s{\"seq\":%llu,\"frame\":%u,\"cycle\":%llu,\"reps\":%u,\"kind\":\"%s\",\"cur_tcb\":\"0x%08X\","
                  "\"pc\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"epc\":\"0x%08X\",\"state\":\"0x%08X\","
                  "\"target\":\"0x%08X\"",
                  first ? "" : ",", static_cast<ull>(e.seq), e.frame, static_cast<ull>(e.cycle), reps,
                  parity_kind_str(e.kind), e.cur_tcb, e.pc, e.ra, e.sp, e.tcb_epc, e.tcb_state, e.addr);
  // The order of these names must match the cases below: value, writer pc, write cycle, write
  // frame, writing thread. Each name becomes one array with an element per watch, so the same
  // index in all five arrays describes the same watch.
  const char *keys[] = {"w", "wwpc", "wwcy", "wwf", "wwt"};
  for (int k = 0; ok && k < 5; ++k) {
    ok = t.add(",\"%s\":[", keys[k]);
    for (int i = 0; ok && i < PARITY_TRACE_WATCHES; ++i) {
      const char *sep = i ? "," : "";
      switch (k) {
        case 0: ok = t.add("%s\"0x%08X\"", sep, e.watch_value[i]); break;
        case 1: ok = t.add("%s\"0x%08X\"", sep, e.writer_pc[i]); break;
        case 2: ok = t.add("%s%llu", sep, static_cast<ull>(e.write_cycle[i])); break;
        case 3: ok = t.add("%s%u", sep, e.write_frame[i]); break;
        default: ok = t.add("%s\"0x%08X\"", sep, e.write_tcb[i]); break;
      }
    }
    ok = ok && t.add("]");
  }
  return ok && t.add("}");
}

void cmd_parity_dump(int id, const char *line) {
  // Without "count" the whole trace is asked for, and the clamp to at least 1 keeps the array
  // below from being empty.
  const int count = json_get_int_clamped(line, "count", int(PARITY_TRACE_ENTRIES), 1, int(PARITY_TRACE_ENTRIES));
  const bool transitions = json_get_int(line, "transitions", 0) != 0;
  // The nothrow form turns a failed allocation into a null pointer, which is answered with an
  // "oom" reply instead of an exception.
  std::unique_ptr<ParityTraceEntry[]> entries(new (std::nothrow) ParityTraceEntry[count]);
  if (!entries) return debug_reply_error(id, "oom");
  const uint32_t n = parity_trace_get(entries.get(), static_cast<uint32_t>(count));
  DebugText t(kParityReply);
  if (!t.ok()) return debug_reply_error(id, "oom");
  // "count" is the number of entries copied from the trace before folding, while "emitted" at the
  // end is the number of objects written. Five equal dispatches followed by a different one give
  // count 6 and emitted 2, with reps 5 and 1.
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"armed\":%d,\"frozen\":%d,\"count\":%u,\"entries\":[", id,
        static_cast<ull>(parity_trace_total()), parity_trace_is_armed(), parity_trace_is_frozen(), n);
  int emitted = 0;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t reps = 1;
    if (transitions)
      while (i + 1 < n && same_run(entries[i], entries[i + 1])) {
        // Moving i along makes the last entry of the run the one that is printed. If entries 0 to
        // 2 are alike, i ends at 2, reps is 3, and the object shows the seq, cycle and pc of entry
        // 2.
        ++i;
        ++reps;
      }
    if (t.size() > kParityRoom) break;
    // Remembers where the entry starts, so that one that does not fit is removed whole and the
    // array still closes as valid JSON.
    const size_t mark = t.size();
    if (!put_parity(t, entries[i], reps, emitted == 0)) {
      t.truncate(mark);
      break;
    }
    ++emitted;
  }
  t.close("],\"emitted\":%d}\n", emitted);
  t.send();
}

void cmd_parity_ctl(int id, const char *line) {
  // The reset comes before the arming, so one request can empty the trace and start it again. The
  // reply reads the state after both steps.
  if (json_get_int(line, "reset", 0) != 0) parity_trace_reset();
  // The default of -1 means "leave as it is"; any value other than 0 or 1 is ignored in the same
  // way, so a request without arguments only reports the state.
  const int arm = json_get_int(line, "arm", -1);
  if (arm == 0 || arm == 1) parity_trace_arm(arm);
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"armed\":%d,\"frozen\":%d,\"total\":%llu}\n", id,
                        parity_trace_is_armed(), parity_trace_is_frozen(), static_cast<ull>(parity_trace_total()));
}

// ---- Guest cycle profile ---------------------------------------------------------------------

uint32_t gcp_key_address(const GcpSample &s, char key) {
  // Only the first letter of the key counts, so "block" and "b" pick the same address. A letter
  // without a case falls back to the function address.
  switch (key) {
    case 'b': return s.block;
    case 'r': return s.ra;
    case 'n': return s.native;
    case 'd': return s.disp;
    default: return s.fn;
  }
}

// The reply's opening fields: the profile's period, totals and the frames
// and cycles its oldest and newest samples hold (samples oldest..total-1).
void gcp_head(int id, uint64_t oldest, uint64_t total, char *head, size_t size) {
  GcpSample first{}, last{};
  // The test total > oldest comes first, so an empty profile never reaches total - 1, which would
  // wrap when total is 0. If either sample cannot be read, all four frame and cycle fields are
  // sent as 0.
  const bool any = total > oldest && guest_cycle_profile_get(oldest, &first) && guest_cycle_profile_get(total - 1, &last);
  // The text has no enclosing braces. Callers put it after their own opening brace and append
  // further fields, so it must stay a plain list of members.
  std::snprintf(head, size,
                "\"id\":%d,\"ok\":true,\"period\":%d,\"total\":%llu,\"capacity\":%u,\"oldest_frame\":%u,"
                "\"newest_frame\":%u,\"oldest_cycle\":%llu,\"newest_cycle\":%llu",
                id, guest_cycle_profile_period(), static_cast<ull>(total), guest_cycle_profile_capacity(),
                any ? first.frame : 0u, any ? last.frame : 0u, static_cast<ull>(any ? first.cycle : 0),
                static_cast<ull>(any ? last.cycle : 0));
}

// The samples of frames lo..hi into the CSV file the "path" argument names.
void gcp_write_csv(int id, const char *line, const char *head, uint64_t lo, uint64_t hi) {
  qv::diag::DebugOutput out;
  // The path is read from the request again here, because the caller kept only enough of it to see
  // that one was given.
  const auto opened = out.open_arg(line, "path", nullptr, kGcpPathMax, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kRefused) return debug_reply_error(id, out.error());
  uint64_t rows = 0, weight = 0;
  // Cleared just before the write and read right after it, ahead of close, so that neither an
  // earlier error nor one from closing is reported as the cause. The writer runs only when the
  // output is open.
  errno = 0;
  const int written =
      opened == qv::diag::DebugOutput::kOpen && guest_cycle_profile_write_csv(out.path(), lo, hi, &rows, &weight);
  const int why = errno;
  out.close();
  if (!written) return debug_reply_error_reason(id, "cannot open path", out.reason(why));
  debug_server_send_fmt("{%s,\"rows\":%llu,\"weight\":%llu}", head, static_cast<ull>(rows), static_cast<ull>(weight));
}

// The weight of the samples oldest..total-1 of frames lo..hi by the address the key picks,
// in an open-addressed table of kGcpSlots; a sample whose address finds no
// slot within kGcpProbe counts as dropped.
struct GcpSlot {
  // The address and weight mean something only while used is set. A separate flag is needed
  // because address 0 can be a key of its own.
  uint32_t addr;
  uint64_t weight;
  bool used;
};
// rows and weight cover every sample in the frame range, including those without a slot. drops is
// the weight of the latter, not their number, so the weights in the table and drops add up to
// weight.
struct GcpTally {
  uint64_t rows = 0, weight = 0, drops = 0;
};

GcpTally gcp_tally(GcpSlot *table, char key, uint64_t oldest, uint64_t total, uint64_t lo, uint64_t hi) {
  GcpTally tally;
  for (uint64_t seq = oldest; seq < total; ++seq) {
    GcpSample smp{};
    // Both frame limits are inclusive. A sample that cannot be fetched is passed over like one out
    // of range and adds to no total.
    if (!guest_cycle_profile_get(seq, &smp) || smp.frame < lo || smp.frame > hi) continue;
    ++tally.rows;
    tally.weight += smp.weight;
    const uint32_t addr = gcp_key_address(smp, key);
    // Dividing by 4 removes the low bits that are zero in a word-aligned address. The remainder
    // keeps the low 14 bits of the product: 0x80010000 starts at slot 0 and 0x80010004 at slot
    // 14769. Addresses 0x10000 apart share a start, and the probing separates them.
    const uint32_t start = ((addr / 4) * kGoldenRatio) % kGcpSlots;
    bool placed = false;
    for (uint32_t i = 0; i < kGcpProbe && !placed; ++i) {
      GcpSlot &s = table[(start + i) % kGcpSlots];
      // A free slot is claimed with weight 0 and then passes the address test below, so new and
      // known addresses are added to by the same line. The index wraps, so a start at 16383
      // continues at slot 0.
      if (!s.used) s = GcpSlot{addr, 0, true};
      if (s.addr == addr) {
        s.weight += smp.weight;
        placed = true;
      }
    }
    if (!placed) tally.drops += smp.weight;
  }
  return tally;
}

// The top addresses, heaviest first, each taken out of the table once listed.
void gcp_put_top(DebugText &t, GcpSlot *table, int top, uint64_t weight) {
  for (int k = 0; k < top; ++k) {
    int best = -1;
    // A full scan for every line of the list, which needs no sorted copy. The strict comparison
    // gives a tie to the lower slot.
    for (uint32_t i = 0; i < kGcpSlots; ++i)
      if (table[i].used && (best < 0 || table[i].weight > table[best].weight)) best = int(i);
    // No slot in use is left, which happens when fewer than top distinct addresses were tallied.
    if (best < 0) break;
    const GcpSlot s = table[best];
    // This lets the next scan find the next heaviest address. It also uses the table up, so it
    // cannot be listed a second time.
    table[best].used = false;
    // The share is taken of the whole tallied weight, dropped samples included: 250 of 1000 gives
    // 0.2500. The shares of a cut list therefore need not add up to 1.
    t.add("%s{\"addr\":\"0x%08X\",\"weight\":%llu,\"share\":%.4f}", k ? "," : "", s.addr, static_cast<ull>(s.weight),
          weight ? double(s.weight) / double(weight) : 0.0);
  }
}

// The profile's header; with "path" its samples as CSV, with "key" the
// heaviest addresses of that kind.
void cmd_gcp_ring(int id, const char *line) {
  int frame_lo = json_get_int(line, "frame_lo", 0);
  if (frame_lo < 0) frame_lo = 0;
  const int frame_hi = json_get_int(line, "frame_hi", -1);
  // A missing or negative "frame_hi" means no upper limit, while 0 selects frame 0 alone.
  const uint64_t lo = uint64_t(frame_lo), hi = frame_hi < 0 ? UINT64_MAX : uint64_t(frame_hi);
  const int top = json_get_int_clamped(line, "top", 32, 1, 256);
  char path[2] = "", key[16] = "";
  json_get_str(line, "path", path, sizeof path);  // only whether one is given
  json_get_str(line, "key", key, sizeof key);
  // One range of samples for the header and the tally.
  const uint64_t total = guest_cycle_profile_total();
  const uint64_t oldest = guest_cycle_profile_oldest();
  char head[384];
  gcp_head(id, oldest, total, head, sizeof head);
  // A path takes precedence over a key when both are given; with neither, the header is the whole
  // reply.
  if (path[0]) return gcp_write_csv(id, line, head, lo, hi);
  if (!key[0]) return debug_server_send_fmt("{%s}", head);

  // The trailing parentheses zero the slots. gcp_tally depends on this, since it takes every slot
  // whose used flag is false as free.
  std::unique_ptr<GcpSlot[]> table(new (std::nothrow) GcpSlot[kGcpSlots]());
  // A listed address takes at most 67 bytes of text, so 96 each leaves a margin, and the 1024 hold
  // the header and totals. The default top of 32 gives 4096 bytes.
  DebugText t(size_t(top) * 96 + 1024);
  if (!table || !t.ok()) return debug_reply_error(id, "oom");
  const GcpTally tally = gcp_tally(table.get(), key[0], oldest, total, lo, hi);
  char key_text[40];
  // The key comes from the request, so quotes and the like must be escaped before it is repeated
  // inside the reply.
  json_escape_string(key_text, sizeof key_text, key);
  t.add("{%s,\"key\":\"%s\",\"rows\":%llu,\"weight\":%llu,\"drops\":%llu,\"top\":[", head, key_text,
        static_cast<ull>(tally.rows), static_cast<ull>(tally.weight), static_cast<ull>(tally.drops));
  gcp_put_top(t, table.get(), top, tally.weight);
  t.close("]}");
  t.send();
}

// ---- Starvation -----------------------------------------------------------------------------------------

void cmd_starv_ring(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 128, 1, kStarvMax);
  const int kind = json_get_int(line, "kind", -1);
  const uint64_t total = starvation_ring_total();
  if (total == 0)
    return debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"returned\":0,\"entries\":[]}", id);
  // Only sequence numbers are collected on the way back through the ring; the entries are read
  // again when they are printed.
  uint64_t seqs[kStarvMax];
  int collected = 0;
  // Counting from total and reading seq - 1 lets the unsigned counter stop at 0 without wrapping:
  // a total of 5 reads 4, 3, 2, 1, 0. The count applies to entries that pass the kind filter.
  for (uint64_t seq = total; seq > 0 && collected < count; --seq) {
    StarvationEntry e{};
    // The first entry that cannot be read ends the walk, since the ones still to come are older.
    if (!starvation_ring_get(seq - 1, &e)) break;
    // Only the low byte of the event is its kind, and the argument is cut down likewise, so 257
    // selects kind 1. A negative kind turns the filter off.
    if (kind >= 0 && (e.event & 0xFFu) != (uint32_t(kind) & 0xFFu)) continue;
    seqs[collected++] = seq - 1;
  }
  DebugText t(size_t(collected + 2) * 160);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"returned\":%d,\"entries\":[", id, static_cast<ull>(total), collected);
  bool first = true;
  // The numbers were gathered newest first, so walking them backwards lists the entries oldest
  // first.
  for (int i = collected - 1; i >= 0; --i) {
    StarvationEntry e{};
    if (!starvation_ring_get(seqs[i], &e)) continue;
    if (t.limit() - t.size() < 192) break;
    // us, func, store_pc and in_exc are fixed zeros in the text and are not taken from the entry.
    t.add("%s{\"seq\":%llu,\"kind\":%u,\"cyc\":%llu,\"us\":0,\"func\":\"0x00000000\",\"store_pc\":\"0x00000000\","
          "\"in_exc\":0}",
          first ? "" : ",", static_cast<ull>(e.seq), e.event & 0xFFu, static_cast<ull>(e.cycle));
    first = false;
  }
  t.close("]}");
  t.send();
}

// ---- EvCB ring ----------------------------------------------------------------------------------------

struct EvcbRingState {
  // Allocated by the server's start.
  qv::diag::SeqRingOnHeap<qv::diag::SeqRing<DebugEvcbSnapshot, kDebugEvcbRingEntries>> ring;
  // Running counts beside the ring; appending raises one of the first two according to the tag,
  // and the ring's size does not limit them.
  uint64_t entry_count = 0, exit_count = 0, unwound_count = 0;
  int32_t pending_active = 0;
};
EvcbRingState s_evcb;

void cmd_evcb_walk_dump(int id, const char *line) {
  if (!s_evcb.ring.armed()) return debug_reply_error(id, "evcb ring not allocated");
  const int count = json_get_int_clamped(line, "count", 8, 1, int(kDebugEvcbRingEntries));
  const qv::diag::RingView<DebugEvcbSnapshot> ring = s_evcb.ring.view();
  const uint64_t shown = ring.available() < uint64_t(count) ? ring.available() : uint64_t(count);
  // The reply goes out in pieces, so "shown" has to be settled before the first snapshot is sent.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,\"shown\":%llu,"
                        "\"snapshots\":[",
                        id, static_cast<ull>(ring.total), static_cast<ull>(s_evcb.entry_count),
                        static_cast<ull>(s_evcb.exit_count), static_cast<ull>(shown));
  ring.each_oldest_first(shown, [&](uint64_t q, const DebugEvcbSnapshot &e) {
    // The oldest snapshot shown has number total - shown and gets no comma. With total 10 and 3
    // shown, the numbers are 7, 8 and 9, and only 8 and 9 are preceded by one.
    if (q != ring.total - shown) debug_server_send_line(",");
    debug_evcb_emit(e);
  });
  debug_server_send_line("]}\n");
}

void cmd_evcb_walk_stats(int id, const char *) {
  // The ring capacity and entry limit are literals in this text, so a change to the constants
  // behind them has to be repeated here.
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entry_count\":%llu,\"exit_count\":%llu,"
                        "\"unwound_count\":%llu,\"pending_active\":%d,\"ring_cap\":4096,\"max_entries\":32}\n",
                        id, static_cast<ull>(s_evcb.ring.view().total), static_cast<ull>(s_evcb.entry_count),
                        static_cast<ull>(s_evcb.exit_count), static_cast<ull>(s_evcb.unwound_count),
                        s_evcb.pending_active);
}

// ---- Phase sampler ----------------------------------------------------------------------------------

double share(uint64_t part, uint64_t whole) { return whole ? double(part) / double(whole) : 0.0; }

void cmd_phase_profile(int id, const char *line) {
  const int window = json_get_int_clamped(line, "window", 10, 1, 62);
  const DebugPhaseTables *p = debug_phase_tables();
  // The sampler's clock: steady milliseconds, counted in whole seconds.
  const uint64_t now = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
  uint64_t samples = 0, interp = 0, native = 0, statik = 0, gpu = 0, exc = 0;
  // Starts one second back, because the current second is still being filled. With now at 100 and
  // a window of 3, seconds 99, 98 and 97 are summed.
  for (int back = 1; back <= window; ++back) {
    if (now < uint64_t(back)) break;
    const uint64_t sec = now - uint64_t(back);
    const uint32_t slot = uint32_t(sec % DEBUG_PHASE_SECONDS);
    // Slots are reused in a circle, so the stamp tells whether a slot holds the wanted second or
    // one from another lap. Seconds without a matching stamp add nothing.
    if (p->sec[slot] != sec) continue;
    samples += p->total[slot];
    interp += p->interp[slot];
    native += p->native[slot];
    statik += p->statik[slot];
    gpu += p->gpu[slot];
    exc += p->exc[slot];
  }
  const uint64_t known = interp + native + statik + gpu;
  // What the four groups leave over; 100 samples with 90 known give 10. The test keeps the
  // unsigned difference from wrapping. exc is no part of known and is reported beside the groups.
  const uint64_t other = samples > known ? samples - known : 0;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"window_s\":%d,\"samples\":%llu,\"interp_samples\":%llu,\"interp_share\":%.4f,"
      "\"native_samples\":%llu,\"native_share\":%.4f,\"static_samples\":%llu,\"static_share\":%.4f,"
      "\"gpu_samples\":%llu,\"gpu_share\":%.4f,\"other_samples\":%llu,\"other_share\":%.4f,\"exc_samples\":%llu,"
      "\"exc_share\":%.4f,\"samples_total\":%llu,\"interp_total\":%llu}",
      id, window, static_cast<ull>(samples), static_cast<ull>(interp), share(interp, samples),
      static_cast<ull>(native), share(native, samples), static_cast<ull>(statik), share(statik, samples),
      static_cast<ull>(gpu), share(gpu, samples), static_cast<ull>(other), share(other, samples),
      static_cast<ull>(exc), share(exc, samples), static_cast<ull>(p->samples_all), static_cast<ull>(p->interp_all));
}

void cmd_phase_hot(int id, const char *line) {
  // The upper limit of 64 is also the size of the two kept arrays below; raise them together.
  const int top = json_get_int_clamped(line, "top", 20, 1, 64);
  char set[16] = "native";
  json_get_str(line, "set", set, sizeof set);
  const bool statik = set[0] == 's';
  const DebugPhaseTables *p = debug_phase_tables();
  const uint32_t *addrs = statik ? p->static_addr : p->native_addr;
  const uint64_t *counts = statik ? p->static_cnt : p->native_cnt;
  const uint64_t total = statik ? p->static_total : p->native_total;
  uint32_t kept_addr[64];
  uint64_t kept_cnt[64];
  int kept = 0;
  for (uint32_t i = 0; i < DEBUG_PHASE_HOT_SLOTS; ++i) {
    // Address 0 marks a free slot.
    if (!addrs[i]) continue;
    // Once the list is full, a count must beat its smallest member to enter, so the earlier slot
    // wins a tie.
    if (kept == top && counts[i] <= kept_cnt[kept - 1]) continue;
    // Takes a new place at the end while there is room, otherwise the place of the smallest entry.
    // With top 3, kept counts 9, 5, 2 and a new 7, the 2 is dropped, the 5 moves down, and the
    // list becomes 9, 7, 5.
    int at = kept < top ? kept++ : kept - 1;
    while (at > 0 && kept_cnt[at - 1] < counts[i]) {
      kept_addr[at] = kept_addr[at - 1];
      kept_cnt[at] = kept_cnt[at - 1];
      --at;
    }
    kept_addr[at] = addrs[i];
    kept_cnt[at] = counts[i];
  }
  DebugText t(4096 - DebugText::kReserve);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"set\":\"%s\",\"phase_samples_total\":%llu,\"hash_drops\":%llu,\"top\":[", id,
        statik ? "static" : "native", static_cast<ull>(total),
        static_cast<ull>(statik ? p->static_drops : p->native_drops));
  // The list can end before all kept addresses are written, once the text is longer than 3999
  // bytes.
  for (int k = 0; k < kept && t.size() <= 3999; ++k)
    t.add("%s{\"addr\":\"0x%08X\",\"samples\":%llu,\"share\":%.4f}", k ? "," : "", kept_addr[k],
          static_cast<ull>(kept_cnt[k]), share(kept_cnt[k], total));
  t.close("]}");
  t.send();
}

}  // namespace

void debug_evcb_emit(const DebugEvcbSnapshot &e) {
  // Sends one object without a newline or separator; the caller supplies what stands between
  // snapshots. Any nonzero tag reads as "exit".
  debug_server_send_fmt(
      "{\"seq\":%llu,\"fn_entry_seq\":%llu,\"tag\":\"%s\",\"evcb_base\":\"0x%08X\",\"evcb_total_bytes\":%u,"
      "\"entry_count\":%u,\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"v0\":\"0x%08X\",\"counter_7514\":%u,"
      "\"flag_755A\":\"0x%08X\",\"flag_75C0\":\"0x%08X\",\"frame\":%u,\"entries\":[",
      static_cast<ull>(e.seq), static_cast<ull>(e.fn_entry_seq), e.tag ? "exit" : "entry", e.evcb_base,
      e.evcb_total_bytes, e.entry_count, e.a0, e.a1, e.v0, e.counter_7514, e.flag_755A, e.flag_75C0, e.frame);
  // entry_count above is sent as recorded, but the loop is capped at kDebugEvcbMax so that it does
  // not read past the stored entries.
  const uint32_t n = e.entry_count < kDebugEvcbMax ? e.entry_count : kDebugEvcbMax;
  for (uint32_t i = 0; i < n; ++i) {
    if (i) debug_server_send_line(",");
    const uint32_t *w = e.entries[i];
    debug_server_send_fmt("{\"i\":%u,\"class\":\"0x%08X\",\"status\":\"0x%08X\",\"spec\":\"0x%08X\",\"mode\":\"0x%08X\","
                          "\"fhandler\":\"0x%08X\"}",
                          i, w[0], w[1], w[2], w[3], w[4]);
  }
  debug_server_send_line("]}");
}

void debug_evcb_ring_alloc(void) { s_evcb.ring.arm(); }

void debug_evcb_ring_append(const DebugEvcbSnapshot &snapshot) {
  // Snapshots that arrive before debug_evcb_ring_alloc has armed the ring are dropped and not
  // counted either.
  if (!s_evcb.ring.armed()) return;
  s_evcb.ring.ring->push_numbered(snapshot);
  ++(snapshot.tag ? s_evcb.exit_count : s_evcb.entry_count);
}

void debug_evcb_ring_reset_for_tests(void) {
  // Drops the ring as well as the counters, so it has to be allocated again before anything is
  // recorded.
  s_evcb.ring.release();
  s_evcb = EvcbRingState{};
}

// The row of null pointers ends the table; new commands go above it.
const DebugCommandRow kDebugRingCommands[] = {
    {"parity_dump", cmd_parity_dump},
    {"parity_ctl", cmd_parity_ctl},
    {"gcp_ring", cmd_gcp_ring},
    {"starv_ring", cmd_starv_ring},
    {"evcb_walk_dump", cmd_evcb_walk_dump},
    {"evcb_walk_stats", cmd_evcb_walk_stats},
    {"phase_profile", cmd_phase_profile},
    {"phase_hot", cmd_phase_hot},
    {nullptr, nullptr},
};
