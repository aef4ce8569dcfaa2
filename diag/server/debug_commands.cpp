#include "diag/server/debug_commands.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The table's names in their fixed order; the handlers are registered from
// the layers that own the state each command reads.
constexpr const char *kNames[DEBUG_COMMAND_COUNT] = {
    "phase_profile",
    "starv_ring",
    "data_shards",
    "vsync_query_hle",
    "warm_cd_route",
    "phase_hot",
    "gcp_ring",
    "idle_skip", "lockstep", "lockstep_func", "ping", "xlate",
    "parity_dump", "parity_ctl",
    "devtrace_dump", "devtrace_ctl",
    "latency",
    "vk_perf",
    "game_options",
    "stack_profile", "xprobe", "xprobe_arm", "xprobe_watch", "ce_profile",
    "frame",
    "frame_fingerprint",
    "record_frame", "record_frame_dump", "record_reads_dump",
    "get_registers", "read_ram", "dump_ram", "write_ram",
    "gpu_state",
    "geom_correction", "pgxp", "pgxp_tri_ring", "pgxp_store_ring", "pgxp_shadow",
    "host_profile", "host_span_ring", "frame_wall_ring",
    "pgxp_miss_ring",
    "ws_aspect_cone_site", "ws_margin", "ws_hud_mode", "ws_tag_stats",
    "mod_counters", "mod_cmd",
    "host_launch_timings",
    "resident_status",
    "netplay_status",
    "resident_events",
    "capture_mark", "present_image_ring_stats",
    "render_thread", "frame_gen",
    "present_image_ring_get",
    "kernel_bless",
    "ws_aspect", "display_aspect",
    "perf",
    "hd_uploads",
    "window_size",
    "ws_nw",
    "debug_key", "host_pause", "host_key", "host_button",
    "menu_host",
    "host_mouse",
    "scanline",
    "ws_backdrop_ring", "ws_ui_groups", "ws_backdrop_margin", "ws_backdrop_stretch", "ws_dbg_stretch", "ws_far_threshold", "ws_dome", "ws_dome_probe", "ws_census", "dravik_freshfix",
    "mem_words",
    "vram_peek",
    "func_override",
    "gl_coh_ring", "gl_present_ring",
    "present_ring", "gpu_timeline",
    "nclip_stats",
    "frame_perf",
    "batch_sites", "post_aa", "post_shader", "fmv_chroma", "texture_lod", "accurate_blending", "texture_filter", "bloom", "dithering", "gl_ws_ablate", "gl_interp",
    "render_pass_stats", "openxr_stats", "openxr_views", "openxr_control", "openxr_input", "openxr_hands", "stereo_stats", "frame_trace", "stereo_dump", "render_pass_dump", "render_pass_refuse",
    "gl_wide_fast", "gl_texwin_batch",
    "synth_recurse",
    "gl_fbo_peek", "gl_vram_diff",
    "irq_state", "vblank_rate", "cycles_to_next_event", "timers_state",
    "cdrom_state", "cdrom_sector_dump", "cdrom_sector_history", "cdrom_sector_history_clear", "cdrom_command_history", "cdrom_command_history_clear", "cdrom_trace_dump", "cdrom_trace_clear",
    "dma_state", "dma_trace_dump", "dma_trace_clear", "dma_cdrom_history",
    "sio_state",
    "mc_status",
    "spu_status", "spu_voices", "spu_ram", "spu_events", "spu_events_reset", "audio_stats", "audio_wav", "audio_events",
    "card_buffer_dump",
    "sio_arm_audit", "sio_burst_stats", "pace_state", "chain_trace", "sio_trace", "sio_trace_window", "sio_pc_trace", "sio_pc_window", "sio_ctrl_reg_trace", "sio_ctrl_reg_window", "sio_ctrl_reg_clear",
    "restore_trace", "restore_trace_window", "restore_trace_clear", "thread_trace", "thread_trace_clear", "thread_ctx_ring", "sreg_trace_dump", "sreg_trace_find", "sreg_trace_stats", "sreg_trace_clear", "probe_trace", "probe_clear",
    "dirty_ram_stats", "dirty_ram_unsupported", "dirty_block_log", "dirty_flow_log", "dirty_insn_log", "dirty_insn_dump_file", "dirty_block_dump_file",
    "fntrace_arm", "fntrace_arm_clear", "fntrace_armed", "fntrace_clear", "fntrace_dump", "unknown_dispatch_log",
    "bioscall_dump", "guest_tty_dump", "bios_info", "hle_dump",
    "card_trace_dump", "card_txn_dump", "card_read_summary", "card_read_summary_reset", "card_data_writes", "card_data_writes_reset",
    "sio_irq_dump", "sio_irq_window",
    "evcb_snapshot", "evcb_walk_dump", "evcb_walk_stats",
    "imask_trace",
    "card_handoff",
    "watch", "unwatch", "wtrace_arm", "wtrace_disarm", "wtrace_disarm_all", "wtrace_reset", "wtrace_ranges", "wtrace_dump",
    "cdrom_timing_dump",
    "wtrace_stats", "wtrace_boot_dump", "wtrace_boot_summary", "wtrace_boot_stats", "wtrace_boot_reset", "wtrace_all_dump", "wtrace_all_stats", "wtrace_all_reset", "wtrace_trans_dump", "wtrace_trans_stats", "wtrace_trans_reset",
    "call_focus_dump", "call_focus_stats", "call_focus_reset",
    "wtrace_range", "wtrace_add", "wtrace_del", "wtrace_clear",
    "freeze_check", "d44_ring", "irqctx_ring", "irq_exc_stats",
    "dma_hold_stats", "dma_hold_ring",
    "sp_ring",
    "disp_ring",
    "cyc_watch", "cyc_watch_dump", "cyc_watch_clear", "pc_probe_arm", "pc_probe_dump", "pc_probe_clear",
    "mmio_dump", "mmio_clear",
    "capture_freeze",
    "rtrace_dump", "rtrace_clear", "rtrace_arm", "rtrace_ranges", "rtrace_stats",
    "gp1_dump", "mdec_state", "mdec_trace", "fmv_state", "mdec_trace_clear",
    "set_input", "press", "pad_status",
    "rewind_status",
    "clear_input", "input_route_clear", "input_route_append", "input_route_start", "input_route_stop", "input_route_status",
    "savestate", "savestate_status", "snapshot_status", "turbo", "turbo_state",
    "pause", "continue", "step", "run_to_frame", "dirty_break_range", "dirty_break_clear", "dirty_break_state",
    "history", "get_frame", "frame_range", "frame_timeseries", "first_failure", "read_frame_ram", "set_snapshot", "get_snapshots",
    "screenshot", "screenshot_file", "screenshot_hires", "present_shot", "present_shot_seq", "host_osd_shot", "display_ring_get", "display_ring_aux", "display_ring_stats", "dump_buffer", "wide_full",
    "video_info", "video_set", "hd_textures", "dynres", "dynres_force", "dynres_check",
    "screenshot_wide_hires", "wide_shot",
    "gpu_opcodes", "gpu_ring_stats", "gpu_frame_dump",
    "a0_history", "c0_history",
    "capture_quads", "get_quads",
    "gte_state", "gte_ring_dump", "gte_intpl_dump", "gte_frame_stats", "gte_latch_dump",
    "quit",
    "dispatch_stats", "segment_misses", "dispatch_check", "dispatch_tail",
    "card_mgr_trace", "card_mgr_clear",
    "fn_filter", "fn_disable", "fn_clear", "fn_stats", "fn_entry_dump", "fn_entry_tail", "fn_exit_dump",
    "overlay_dump",
    "cd_read_log",
    "runtime_menu",
    "disc_tray_log", "disc_select", "cd_reinsert",
    "overlay_loader_status", "overlay_candidates", "overlay_static_entries", "overlay_native_ring", "overlay_irq_suppress_on", "overlay_irq_suppress_off", "overlay_irq_ratelimit", "overlay_native_event_granularity",
    "event_ring_dump", "event_ring_tail", "event_ring_clear",
    "overlay_diff_on", "overlay_diff_off", "overlay_shadow_dump", "overlay_shadow_detail", "overlay_fp_dump",
    "dirty_insn_gate",
    "insn_freeze", "insn_freeze_status", "insn_freeze_target",
    "s3_smear_watch", "callret_watch",
    "insn_freeze_snapshot",
    "ra_load_watch",
    "overlay_native_on", "overlay_native_off", "overlay_native_block", "overlay_cps_probe", "overlay_capture_dump",
    "cdrom_instant_rate", "cd_overwrite", "cdrom_bursts", "cdrom_timing",
    "turbo_loads", "turbo_audio_sink", "load_transitions",
    "autocompile_status", "autocompile_run", "overlay_rescan",

};

constexpr size_t kFmtWork = 65536;

struct DebugCommandsState {
  DebugCommandHandler handlers[DEBUG_COMMAND_COUNT];
  // Reply buffer: complete lines, each ended by a newline, then a NUL.
  char *resp_buf;
  size_t resp_cap, resp_len;
  int in_command;
  char fmt_work[kFmtWork];
};
DebugCommandsState s;

int index_of(const char *name) {
  if (!name) return -1;
  for (int i = 0; i < DEBUG_COMMAND_COUNT; ++i)
    if (std::strcmp(kNames[i], name) == 0) return i;
  return -1;
}

void append(const char *line, size_t n) {
  if (!s.in_command) return;
  const size_t need = s.resp_len + n + 2;
  if (need > s.resp_cap) {
    size_t cap = s.resp_cap ? s.resp_cap : DEBUG_REPLY_INITIAL_CAP;
    while (cap < need && cap <= DEBUG_REPLY_MAX_CAP) cap *= 2;
    if (cap > DEBUG_REPLY_MAX_CAP) return;
    char *grown = static_cast<char *>(std::realloc(s.resp_buf, cap));
    if (!grown) return;
    s.resp_buf = grown;
    s.resp_cap = cap;
  }
  std::memcpy(s.resp_buf + s.resp_len, line, n);
  s.resp_buf[s.resp_len + n] = '\n';
  s.resp_buf[s.resp_len + n + 1] = '\0';
  s.resp_len += n + 1;
}

}  // namespace

extern "C" {

int debug_commands_register(const DebugCommandRow *rows) {
  int missing = 0;
  for (; rows && rows->name; ++rows) {
    const int i = index_of(rows->name);
    if (i < 0)
      ++missing;
    else
      s.handlers[i] = rows->handler;
  }
  return missing;
}

DebugCommandRow debug_command_row(int index) {
  if (index < 0 || index >= DEBUG_COMMAND_COUNT) return DebugCommandRow{nullptr, nullptr};
  return DebugCommandRow{kNames[index], s.handlers[index]};
}

DebugCommandHandler debug_command_find(const char *name) {
  const int i = index_of(name);
  return i < 0 ? nullptr : s.handlers[i];
}

void debug_commands_reset_for_tests(void) {
  for (auto &h : s.handlers) h = nullptr;
}

void debug_reply_begin(void) {
  s.resp_len = 0;
  if (s.resp_buf) s.resp_buf[0] = '\0';
  s.in_command = 1;
}
void debug_reply_end(void) { s.in_command = 0; }
int debug_reply_open(void) { return s.in_command; }
const char *debug_reply_data(void) { return s.resp_buf ? s.resp_buf : ""; }
size_t debug_reply_length(void) { return s.resp_len; }
size_t debug_reply_capacity(void) { return s.resp_cap; }

void debug_server_send_line(const char *line) {
  if (line) append(line, std::strlen(line));
}

void debug_server_send_fmt(const char *format, ...) {
  if (!s.in_command || !format) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(s.fmt_work, kFmtWork, format, args);
  va_end(args);
  if (n >= 0 && static_cast<size_t>(n) < kFmtWork) {
    append(s.fmt_work, static_cast<size_t>(n));
  } else if (n >= 0) {
    char *big = static_cast<char *>(std::malloc(static_cast<size_t>(n) + 1));
    if (big) {
      std::vsnprintf(big, static_cast<size_t>(n) + 1, format, again);
      append(big, static_cast<size_t>(n));
      std::free(big);
    }
  }
  va_end(again);
}

void debug_reply_error(int id, const char *message) {
  char escaped[512];
  json_escape_string(escaped, sizeof escaped, message);
  debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\"}", id, escaped);
}

void debug_reply_error_reason(int id, const char *message, const char *reason) {
  if (!reason || !*reason) return debug_reply_error(id, message);
  char escaped[512], why[512];
  json_escape_string(escaped, sizeof escaped, message);
  json_escape_string(why, sizeof why, reason);
  debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"%s\",\"reason\":\"%s\"}", id, escaped, why);
}

void json_escape_string(char *out, size_t size, const char *text) {
  if (!out || size == 0) return;
  size_t o = 0;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : ""); *p; ++p) {
    char piece[8];
    size_t n;
    if (*p == '"' || *p == '\\') {
      piece[0] = '\\';
      piece[1] = static_cast<char>(*p);
      n = 2;
    } else if (*p < 0x20) {
      n = static_cast<size_t>(std::snprintf(piece, sizeof piece, "\\u00%02X", *p));
    } else {
      piece[0] = static_cast<char>(*p);
      n = 1;
    }
    if (o + n + 1 > size) break;
    std::memcpy(out + o, piece, n);
    o += n;
  }
  out[o] = '\0';
}

void append_word_array(char *buffer, size_t size, size_t *pos, const uint32_t *words, size_t count) {
  if (!buffer || !pos || *pos >= size) return;
  auto put = [&](const char *format, uint32_t word) {
    if (*pos >= size) return;
    const int n = std::snprintf(buffer + *pos, size - *pos, format, word);
    if (n > 0) *pos += static_cast<size_t>(n) < size - *pos ? static_cast<size_t>(n) : size - *pos - 1;
  };
  put("[", 0);
  for (size_t i = 0; i < count; ++i) {
    if (i > 0 && size - *pos < 16) break;
    put(i ? ",\"0x%08X\"" : "\"0x%08X\"", words[i]);
  }
  put("]", 0);
}

const char *thread_kind_name(unsigned kind) {
  switch (kind) {
    case 1: return "save";
    case 2: return "restore";
    case 3: return "change_enter";
    case 4: return "invalid";
    case 5: return "same";
    case 6: return "inactive_current";
    case 7: return "target_missing";
    case 8: return "switch_to";
    case 9: return "switch_back";
    case 10: return "fiber_entry";
    case 11: return "fiber_done";
    case 12: return "fiber_return_restore";
    case 13: return "fiber_dispatch_exit";
    case 20: return "syscall3_enter";
    case 24: return "syscall3_enter_in_exc";
    case 26: return "fiber_dispatch_exit_in_exc";
    case 30: return "inexc_switch_escape";
    case 31: return "inexc_switch_defer";
    case 32: return "deferred_switch_escape";
    case 33: return "deferred_switch_stale";
    default: return "unknown";
  }
}

size_t append_thread_entry(char *buffer, size_t pos, size_t size, const DebugThreadEntry *e, int first) {
  if (!buffer || !e || pos >= size) return pos;
  const uint32_t words[] = {e->current_tcb, e->target_tcb, e->current_state, e->target_state, e->current_ptr,
                            e->target_pc,   e->func,       e->store_pc,      e->ra,           e->sp,
                            e->a0,          e->a1,         e->a2,            e->a3,           e->s0,
                            e->s1,          e->s2,         e->s3,            e->sr,           e->epc,
                            e->saved_a0,    e->saved_a1,   e->saved_a2,      e->saved_a3,     e->saved_s0,
                            e->saved_s1,    e->saved_s2,   e->saved_s3,      e->saved_sp,     e->saved_ra,
                            e->saved_pc,    e->saved_sr,   e->task_ptr,      e->task_state,   e->task_mode,
                            e->task_submode, e->istat,     e->imask};
  static constexpr const char *kKeys[] = {
      "current_tcb", "target_tcb", "current_state", "target_state", "current_ptr", "target_pc", "func",
      "store_pc",    "ra",         "sp",            "a0",           "a1",          "a2",        "a3",
      "s0",          "s1",         "s2",            "s3",           "sr",          "epc",       "saved_a0",
      "saved_a1",    "saved_a2",   "saved_a3",      "saved_s0",     "saved_s1",    "saved_s2",  "saved_s3",
      "saved_sp",    "saved_ra",   "saved_pc",      "saved_sr",     "task_ptr",    "task_state", "task_mode",
      "task_submode", "istat",     "imask"};
  static_assert(sizeof kKeys / sizeof kKeys[0] == sizeof words / sizeof words[0]);
  auto advance = [&](int n) {
    if (n > 0) pos += static_cast<size_t>(n) < size - pos ? static_cast<size_t>(n) : size - pos - 1;
  };
  advance(std::snprintf(buffer + pos, size - pos, "%s{\"seq\":%llu,\"kind\":%u,\"name\":\"%s\"", first ? "" : ",",
                        static_cast<unsigned long long>(e->seq), e->kind, thread_kind_name(e->kind)));
  for (size_t i = 0; i < sizeof words / sizeof words[0]; ++i)
    advance(std::snprintf(buffer + pos, size - pos, ",\"%s\":\"0x%08X\"", kKeys[i], words[i]));
  advance(std::snprintf(buffer + pos, size - pos, ",\"frame\":%u,\"in_exc\":%u}", e->frame, e->in_exc));
  return pos;
}

}  // extern "C"

extern "C" void debug_gpr_object(char out[DEBUG_GPR_OBJECT_BYTES], const uint32_t gpr[32]) {
  static constexpr const char *kNames[32] = {"zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2",
                                             "t3",   "t4", "t5", "t6", "t7", "s0", "s1", "s2", "s3", "s4", "s5",
                                             "s6",   "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};
  size_t pos = 0;
  for (int i = 0; i < 32; ++i)
    pos += static_cast<size_t>(std::snprintf(out + pos, DEBUG_GPR_OBJECT_BYTES - pos, "%s\"%s\":\"0x%08X\"",
                                             i ? "," : "{", kNames[i], gpr[i]));
  std::snprintf(out + pos, DEBUG_GPR_OBJECT_BYTES - pos, "}");
}
