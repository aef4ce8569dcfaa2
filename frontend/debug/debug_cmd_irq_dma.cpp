// The interrupt, timer and DMA commands: the interrupt controller and video
// timing, the root counters, the DMA controller's state, and the DMA
// module's trace, CD-ROM history and GPU hold rings with the dispatch tail.
// They read through the owners' own getters; only dma_trace_clear changes
// anything.
#include "frontend/debug/debug_commands_frontend.h"

#include "devices/cdrom/cdrom.h"
#include "diag/diag_sources.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_server.h"
#include "diag/server/debug_text.h"
#include "diag/trace/fntrace.h"
#include "frontend/debug/debug_seq_dump.h"
#include "frontend/services/host_services.h"
#include "gpu/gpu_diag.h"
#include "input/sio/sio.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_exception.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_runtime.h"
#include "runtime/include/psx_timers.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// Out of a text of 4096 bytes this leaves 192. A channel takes at most about 145 characters and a
// cancelled walk about 120, so either fits once begun.
constexpr size_t kStateRoom = 3904;  // dma_state starts a channel or cancel only below this

void cmd_irq_state(int id, const char *) {
  const CPUState *cpu = debug_server_cpu();
  // Without a CPU the status register reads as 0 and the rest of the reply is still sent.
  const uint32_t sr = cpu ? cpu->cop0[PSX_COP0_SR] : 0;
  // pending holds the raised interrupts that the mask lets through: i_stat 0x9 with i_mask 0x8
  // gives 0x8. IEc, IM2 and BEV are bits 0, 10 and 22 of the status register, so 0x00400401 shows
  // all three as 1.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"pending\":\"0x%08X\",\"cop0_sr\":\"0x%08X\","
      "\"IEc\":%u,\"IM2\":%u,\"BEV\":%u,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\"}",
      id, i_stat, i_mask, i_stat & i_mask, sr, sr & 1u, (sr >> 10) & 1u, (sr >> 22) & 1u, dma_get_dpcr(),
      dma_get_dicr());
}

void cmd_vblank_rate(int id, const char *) {
  // The handler works out no rate; it prints the counters and timing values as they stand.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"cycle_paced_raise\":%llu,\"delivered\":%llu,\"pollhack_raise\":%llu,\"doff_min\":%d,"
      "\"doff_max\":%d,\"doff_cnt\":%u,\"video_standard\":\"%s\",\"vblank_cycles\":%u,\"hblank_cycles\":%u,"
      "\"lines_per_frame\":%u,\"video_standard_changes\":%u}",
      id, static_cast<ull>(g_vblank_raise_count), static_cast<ull>(g_vblank_deliver_count),
      static_cast<ull>(g_pollhack_vblank_count), g_doff_min_last, g_doff_max_last, g_doff_cnt_last,
      psx_video_timing_is_pal() ? "PAL" : "NTSC", g_psx_vblank_cycles, g_psx_hblank_cycles, g_psx_lines_per_frame,
      psx_video_timing_generation());
}

void cmd_cycles_to_next_event(int id, const char *) {
  // One copy of the mask serves the printed field and the four device queries, so they all answer
  // for the same mask. cycles_to_next_event takes no argument and comes up with its own figure.
  const uint32_t mask = i_mask;
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"i_stat\":\"0x%08X\",\"i_mask\":\"0x%08X\",\"cycles_to_next_event\":%u,\"timers\":%u,"
      "\"cdrom\":%u,\"dma\":%u,\"sio\":%u}",
      id, i_stat, mask, cycles_to_next_event(), timers_cycles_to_irq(mask), cdrom_cycles_to_irq(mask),
      dma_cycles_to_irq(mask), sio_cycles_to_irq(mask));
}

void cmd_timers_state(int id, const char *) {
  uint16_t counts[3] = {}, targets[3] = {};
  uint32_t modes[3] = {}, toggles[3] = {}, remainders[3] = {};
  // The getter is given no lengths, so each array needs its three elements.
  timers_get_snapshot(counts, modes, targets, toggles, remainders);
  // An entry stays under 100 characters, so three of them and the opening fit well within 1024.
  DebugText t(1024);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"timers\":[", id);
  // Only the low 16 bits of the mode are shown. toggles goes out as irq_line and remainders as
  // frac.
  for (int n = 0; n < 3; ++n)
    t.add("%s{\"ch\":%d,\"counter\":%u,\"mode\":\"0x%04X\",\"target\":%u,\"irq_line\":%d,\"frac\":%u}", n ? "," : "", n,
          counts[n], modes[n] & 0xFFFFu, targets[n], static_cast<int>(toggles[n]), remainders[n]);
  t.close("]}");
  t.send();
}

void cmd_dma_state(int id, const char *) {
  DmaDebugState st{};
  dma_debug_get_state(&st);
  DmaGpuOtStats ot{};
  dma_debug_get_gpu_ot_stats(&ot);
  DebugText t(4096);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"dpcr\":\"0x%08X\",\"dicr\":\"0x%08X\",\"channels\":[", id, st.dpcr, st.dicr);
  for (int c = 0; c < PSX_DMA_CHANNELS; ++c) {
    const DmaChannelDebug &ch = st.ch[c];
    // The room is tested before the add, so a channel is not begun in the last 192 bytes.
    if (t.size() >= kStateRoom || !t.add("%s{\"ch\":%d,\"madr\":\"0x%08X\",\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"active\":%u,"
               "\"remaining_words\":%u,\"cycles_accum\":%u}",
               c ? "," : "", c, ch.madr, ch.bcr, ch.chcr, ch.active, ch.remaining, ch.credit))
      break;
  }
  // The low 32 bits are enough for picking ring slots, which needs only the lowest three.
  const uint32_t cancels = static_cast<uint32_t>(ot.walks_cancelled);
  // Several reply names differ from the fields behind them: rekicks is sent as starts_dropped and
  // the step counts as words.
  t.add("],\"gpu_ot\":{\"starts\":%llu,\"starts_dropped\":%llu,\"completes\":%llu,\"cancels\":%llu,"
          "\"nodes_last\":%u,\"nodes_max\":%u,\"words_last\":%u,\"words_max\":%u,\"cycles_last\":%llu,"
          "\"cycles_max\":%llu,\"active\":%u},\"gpu_ot_chcr\":{\"reads_total\":%llu,\"reads_in_walk\":%llu,"
          "\"cancel_ring_count\":%u,\"initiator_pc\":\"0x%08X\"},\"gpu_ot_cancels\":[",
          static_cast<ull>(ot.walks_started), static_cast<ull>(ot.rekicks), static_cast<ull>(ot.walks_completed),
          static_cast<ull>(ot.walks_cancelled), ot.last_nodes, ot.max_nodes, ot.last_steps,
          ot.max_steps, static_cast<ull>(ot.last_cycles), static_cast<ull>(ot.max_cycles), ot.walk_active,
          static_cast<ull>(ot.chcr_polls), static_cast<ull>(ot.chcr_polls_walking), cancels, ot.initiator_pc);
  const uint32_t n = cancels < 8 ? cancels : 8;
  // Past eight cancels the ring has wrapped and its oldest walk sits at cancels & 7. With 11
  // cancels the slots are read as 3 to 7 and then 0 to 2, which is walks 3 to 10, oldest first.
  // With 5 they are simply 0 to 4.
  const uint32_t start = cancels < 8 ? 0 : cancels;
  for (uint32_t j = 0; j < n; ++j) {
    const DmaGpuCancelledWalk &w = ot.cancelled[(j + start) & 7];
    if (t.size() >= kStateRoom) break;
    t.add("%s{\"pc\":\"0x%08X\",\"chcr\":\"0x%08X\",\"nodes\":%u,\"words\":%u,\"cycles\":%u,\"polls\":%u}",
          j ? "," : "", w.pc, w.chcr, w.nodes, w.steps, static_cast<uint32_t>(w.cycles), w.polls);
  }
  t.close("]}");
  t.send();
}

// Both bounds are inclusive and a negative one is open: lo 100 with hi -1 accepts frame 100 and
// later. The sign is tested before the cast, because -1 cast to uint32_t is 4294967295 and as lo
// would shut out nearly every frame. With lo above hi nothing passes.
bool frame_in(uint32_t frame, int lo, int hi) {
  return !(lo >= 0 && frame < static_cast<uint32_t>(lo)) && !(hi >= 0 && frame > static_cast<uint32_t>(hi));
}

// Turns the record's kind letter into the word used in the reply; an unlisted letter is reported
// as unknown instead of failing the dump.
const char *dma_kind_name(uint8_t kind) {
  switch (kind) {
    case 'S': return "start";
    case 'W': return "write";
    case 'C': return "complete";
    default: return "unknown";
  }
}

void cmd_dma_trace_dump(int id, const char *line) {
  // The upper limit is the ring's own size, since it cannot hold more records than that.
  const int count = json_get_int_clamped(line, "count", 256, 1, static_cast<int>(PSX_DMA_TRACE_CAP));
  uint64_t total = 0;
  const DmaTraceRecord *ring = dma_debug_get_trace(&total);
  // debug_seq_dump does the walking and sending. It is given the ring with its window, a filter,
  // which accepts every record here, and a writer for one record.
  debug_seq_dump(
      id, ring,
      DebugSeqWalk{total, PSX_DMA_TRACE_CAP, debug_seq_window(total, PSX_DMA_TRACE_CAP, uint64_t(count)), false, count,
                   512, 256},
      [](const DmaTraceRecord &) { return true; },
      [](DebugText &t, const DmaTraceRecord &r, bool first) {
        // first decides the comma, because only the walker knows which record opens the list. The
        // result tells it whether the record went into the text.
        return t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"ch\":%u,\"words\":%u,\"madr\":\"0x%08X\","
                     "\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\",\"dicr_before\":\"0x%08X\","
                     "\"dicr_after\":\"0x%08X\",\"i_stat_before\":\"0x%08X\",\"i_stat_after\":\"0x%08X\","
                     "\"func\":\"0x%08X\",\"pc\":\"0x%08X\"}",
                     first ? "" : ",", static_cast<ull>(r.seq), r.frame, dma_kind_name(r.kind), r.channel, r.words,
                     r.madr, r.bcr, r.chcr, r.dpcr, r.dicr_before, r.dicr_after, r.i_stat_before,
                     r.i_stat_after, r.func_addr, r.last_store_pc);
      });
}

void cmd_dma_trace_clear(int id, const char *) {
  dma_debug_clear_trace();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
}

void cmd_dma_cdrom_history(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, static_cast<int>(CDROM_DMA_HISTORY_ENTRIES));
  // A bound left out becomes -1, which frame_in treats as open.
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  const bool newest = json_get_int(line, "newest", 0) != 0;
  const CdromDmaRecord *ring = nullptr;
  // The getter works the other way round from the trace one: the total is returned and the ring
  // comes back through the pointer.
  const uint64_t total = dma_debug_get_cdrom_history(&ring);
  // Without newest the walk is asked to start at sequence 0. With it, the start is worked out
  // before the frame filter runs, so records the filter rejects still use up the window and fewer
  // than count may be listed.
  const uint64_t from = newest ? debug_seq_window(total, CDROM_DMA_HISTORY_ENTRIES, uint64_t(count)) : 0;
  debug_seq_dump(
      id, ring, DebugSeqWalk{total, CDROM_DMA_HISTORY_ENTRIES, from, false, count, 1152, 896},
      [&](const CdromDmaRecord &r) { return frame_in(r.frame_start, frame_lo, frame_hi); },
      [](DebugText &t, const CdromDmaRecord &r, bool first) {
        // This add leaves first_words open; the steps below fill it, open last_words and close the
        // entry.
        bool ok = t.add(
            "%s{\"seq\":%llu,\"frame_start\":%u,\"frame_end\":%u,\"start_addr\":\"0x%08X\",\"final_addr\":\"0x%08X\","
            "\"requested_words\":%u,\"moved_words\":%u,\"bcr\":\"0x%08X\",\"chcr\":\"0x%08X\",\"dpcr\":\"0x%08X\","
            "\"dicr_start\":\"0x%08X\",\"dicr_end\":\"0x%08X\",\"i_stat_start\":\"0x%08X\",\"i_stat_end\":\"0x%08X\","
            "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"lba\":%d,\"sector_size\":%d,\"sector_read_pos_start\":%d,"
            "\"sector_read_pos_end\":%d,\"mode\":\"0x%02X\",\"sector_available_start\":%u,"
            "\"sector_available_end\":%u,\"completed\":%u,\"first_words\":[",
            first ? "" : ",", static_cast<ull>(r.seq), r.frame_start, r.frame_end, r.addr, r.final_addr, r.words,
            r.words_done, r.bcr, r.chcr, r.dpcr, r.dicr_start, r.dicr_end, r.i_stat_start, r.i_stat_end, r.func_addr,
            r.last_store_pc, r.cd_last_lba, r.cd_sector_size, r.cd_data_fifo_pos_start, r.cd_data_fifo_pos_end,
            r.cd_mode, static_cast<uint32_t>(r.cd_data_available_start),
            static_cast<uint32_t>(r.cd_data_available_end), r.completed);
        // Both numbers are held to 16, the most that is printed from either array, whatever the
        // record says.
        const uint32_t firsts = r.first_count < 16 ? r.first_count : 16;
        const uint32_t lasts = r.last_count < 16 ? r.last_count : 16;
        for (uint32_t i = 0; ok && i < firsts; ++i) ok = t.add("%s\"0x%08X\"", i ? "," : "", r.first[i]);
        ok = ok && t.add("],\"last_words\":[");
        // last is used as a ring of 16 indexed by word number, and this reads it oldest first.
        // With 20 words done and 16 kept, the index runs from slot 4 to 15 and then 0 to 3, giving
        // words 4 to 19.
        for (uint32_t i = 0; ok && i < lasts; ++i)
          ok = t.add("%s\"0x%08X\"", i ? "," : "", r.last[(r.words_done - lasts + i) & 15]);
        // False as soon as any part did not fit, since ok carries each earlier failure down to
        // here.
        return ok && t.add("]}");
      });
}

void cmd_dma_hold_stats(int id, const char *) {
  DmaGpuHoldStats st{};
  dma_debug_get_gpu_hold(&st);
  // Mind the names: words is sent from steps, and steps from rounds. cmd_dma_hold_ring uses the
  // same pairing.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"frame\":%llu,\"count\":%llu,\"held_cycles\":%llu,\"host_us\":%llu,\"words\":%llu,"
      "\"steps\":%llu,\"exc_count\":%llu,\"exc_held_cycles\":%llu,\"exc_host_us\":%llu}",
      id, static_cast<ull>(s_frame_count), static_cast<ull>(st.holds), static_cast<ull>(st.cycles),
      static_cast<ull>(st.us), static_cast<ull>(st.steps), static_cast<ull>(st.rounds),
      static_cast<ull>(st.exc_holds), static_cast<ull>(st.exc_cycles), static_cast<ull>(st.exc_us));
}

void cmd_dma_hold_ring(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, static_cast<int>(PSX_DMA_GPU_HOLD_RING_CAP));
  const int frame_lo = json_get_int(line, "frame_lo", -1), frame_hi = json_get_int(line, "frame_hi", -1);
  DmaGpuHoldStats st{};
  const DmaGpuHoldRecord *ring = dma_debug_get_gpu_hold(&st);
  // The hold total also serves as the sequence number that the next record will get.
  const uint64_t total = st.holds;
  // With fewer holds than asked for, n shrinks to the total, so total - n below cannot go under 0.
  uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
  if (n > PSX_DMA_GPU_HOLD_RING_CAP) n = PSX_DMA_GPU_HOLD_RING_CAP;
  // An entry fits in 260 characters even with its numbers at full width, and 256 more cover the
  // rest. The default of 256 entries gives 66816 bytes.
  DebugText t(size_t(n) * 260 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  int emitted = 0;
  // A null ring ends the loop at once and gives an empty list.
  for (uint64_t seq = total - n; ring && seq < total; ++seq) {
    // The mask stands in for a modulo, which works only while the ring size is a power of two.
    const DmaGpuHoldRecord &r = ring[seq & (PSX_DMA_GPU_HOLD_RING_CAP - 1)];
    // The filter runs inside the window of the last n holds, so it does not reach back for older
    // matches.
    if (!frame_in(r.frame, frame_lo, frame_hi)) continue;
    // The comma follows emitted and not seq, because the filter may have skipped the first
    // records.
    if (!t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"held_cycles\":%u,\"words\":%u,\"steps\":%u,"
               "\"host_us\":%u,\"kick_pc\":\"0x%08X\",\"madr\":\"0x%08X\",\"in_exc\":%u,\"still_active\":%u}",
               emitted ? "," : "", static_cast<ull>(seq), static_cast<ull>(r.start_cycle), r.frame, r.cycles,
               r.steps, r.rounds, r.us, r.last_store_pc, r.madr2, r.in_exception, r.still_active))
      break;
    ++emitted;
  }
  // emitted tells the client how many of the window's records were listed after filtering.
  t.close("],\"emitted\":%d}", emitted);
  t.send();
}

void cmd_disp_ring(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 64, 1, static_cast<int>(PSX_DISP_TAIL_ENTRIES));
  // Read once, so the count, the window and the reply all use the same total.
  const uint64_t total = g_disp_tail_seq;
  const uint64_t n = uint64_t(count) < total ? uint64_t(count) : total;
  // 130 characters cover an entry with its numbers at full width.
  DebugText t(size_t(n) * 130 + 256);
  if (!t.ok()) return debug_reply_error(id, "oom");
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, static_cast<ull>(total));
  // With a total of 1000 and a count of 64 this lists 936 to 999, oldest first. A total of 0 gives
  // n 0 and an empty list.
  for (uint64_t seq = total - n; seq < total; ++seq) {
    // As in the hold ring, the mask needs a power of two as the number of entries.
    const PsxDispTailEntry &e = g_disp_tail[seq & (PSX_DISP_TAIL_ENTRIES - 1)];
    // Nothing is filtered here, so the first sequence number is enough to decide the comma.
    if (!t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\"}",
               seq == total - n ? "" : ",", static_cast<ull>(seq), static_cast<ull>(e.cycle), e.pc, e.ra, e.sp))
      break;
  }
  t.close("]}");
  t.send();
}

}  // namespace

// The null row closes the table; a handler becomes a command by getting a row above it.
const DebugCommandRow kDebugIrqDmaCommands[] = {
    {"irq_state", cmd_irq_state},
    {"vblank_rate", cmd_vblank_rate},
    {"cycles_to_next_event", cmd_cycles_to_next_event},
    {"timers_state", cmd_timers_state},
    {"dma_state", cmd_dma_state},
    {"dma_trace_dump", cmd_dma_trace_dump},
    {"dma_trace_clear", cmd_dma_trace_clear},
    {"dma_cdrom_history", cmd_dma_cdrom_history},
    {"dma_hold_stats", cmd_dma_hold_stats},
    {"dma_hold_ring", cmd_dma_hold_ring},
    {"disp_ring", cmd_disp_ring},
    {nullptr, nullptr},
};
