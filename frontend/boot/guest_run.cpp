/*
 * Runs the guest through the scheduler and, once that returns, picks one of three ways out: a
 * closed window, a return to the launcher, or the normal exit with its trace file and final lines.
 * The return to the launcher takes down netplay, audio, renderers, windows and SDL step by step
 * and clears the session flags, because the same process may start another session. The trace is
 * built as JSON text apart from the file writing, from the CPU record, the function-trace ring and
 * the guest stack.
 */
#include "frontend/boot/guest_run.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "devices/device_session.h"
#include "diag/crash/fatal.h"
#include "diag/server/debug_server.h"
#include "dyncode/capture/overlay_capture.h"
#include "dyncode/compiler/autocompile.h"
#include "dyncode/dyncode_session.h"
#include "frontend/audio/psx_sdl_audio.h"
#include "frontend/boot/host_io.h"
#include "frontend/boot/soft_exit.h"
#include "frontend/exit/run_exit.h"
#include "frontend/frontend_state.h"
#include "frontend/menu/menu_host.h"
#include "frontend/session_globals.h"
#include "frontend/video/pacing/present_cadence.h"
#include "gpu/gpu_backend.h"
#include "gpu/sw/sw_raster.h"
#include "input/gamepad/host_devices.h"
#include "input/input_session.h"
#include "mods/netplay/netplay_plans.h"
#include "frontend/video/frame/host_frame.h"
#include "frontend/renderer_host/renderer_host.h"
#include "state/netplay/psx_lobby_client.h"
#include "state/netplay/psx_netplay.h"
#include "state/rewind/psx_rewind.h"
#include "diag/switches.h"
#include "diag/log.h"
#include "platform/fiber.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_scheduler_run.h"

namespace {

constexpr uint64_t kExitTraceTail = 128;
constexpr int kExitTraceStackWords = 40;
constexpr uint32_t kExitTraceStackBelowSp = 64;
constexpr const char *kExitTraceFile = "psx_cps_exit_trace.json";

// Declared apart from the definition because GCC does not accept the attribute on a definition; it
// lets the compiler check the arguments against the format.
void appendf(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string &out, const char *fmt, ...) {
  char line[256];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the whole text would have had, so a longer line is cut to the 255
  // characters that fit. A negative result, an encoding error, appends nothing.
  if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

}  // namespace

std::string format_exit_trace(const CPUState &cpu, uint64_t seq, const PsxFnTraceEntry *ring, uint64_t ring_entries) {
  const uint32_t sp = cpu.gpr[29];
  std::string out;
  appendf(out,
          "{\n  \"final_pc\": \"0x%08X\",\n  \"final_ra\": \"0x%08X\",\n  \"final_sp\": \"0x%08X\",\n"
          "  \"fntrace_seq\": %llu,\n  \"tail\": [\n",
          cpu.pc, cpu.gpr[31], sp, static_cast<unsigned long long>(seq));
  // A null or empty ring gives no entries. With seq 5 the tail is 0 to 4; with seq 1000 it is 872
  // to 999.
  const uint64_t count = ring && ring_entries ? (seq < kExitTraceTail ? seq : kExitTraceTail) : 0;
  for (uint64_t s = seq - count; s < seq; ++s) {
    // The mask replaces a modulo and needs a power of two: in a ring of 4096, entry 5000 lies in
    // slot 904. A ring shorter than the tail would show the same slots twice.
    const PsxFnTraceEntry &e = ring[s & (ring_entries - 1)];
    appendf(out,
            "    {\"seq\":%llu,\"frame\":%u,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\",\"a0\":\"0x%08X\","
            "\"a1\":\"0x%08X\"}%s\n",
            static_cast<unsigned long long>(s), e.frame, e.pc, e.ra, e.sp, e.a0, e.a1, s + 1 < seq ? "," : "");
  }
  out += "  ],\n  \"stack\": [\n";
  // For sp 0x801FFFF2 this gives 0x801FFFB0. With an aligned sp, the first 16 words lie below it
  // and word 16 is the one at sp.
  const uint32_t base = (sp - kExitTraceStackBelowSp) & ~3u;
  for (int i = 0; i < kExitTraceStackWords; ++i) {
    const uint32_t addr = base + 4u * static_cast<uint32_t>(i);
    // A record without a read callback still yields the full list, with zeros as values.
    const uint32_t value = cpu.read_word ? cpu.read_word(addr) : 0;
    appendf(out, "    {\"addr\":\"0x%08X\",\"val\":\"0x%08X\"}%s\n", addr, value,
            i + 1 < kExitTraceStackWords ? "," : "");
  }
  out += "  ]\n}\n";
  return out;
}

void write_exit_trace(const CPUState &cpu) {
  FILE *f = std::fopen(kExitTraceFile, "wb");
  if (!f) return;
  const std::string text = format_exit_trace(cpu, g_fntrace_seq, g_fntrace_ring, PSX_FNTRACE_RING_ENTRIES);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

int lobby_teardown() {
  const LobbyTeardownCalls lobby = {psx_lobby_set_ready, psx_lobby_clear_launch_pending, psx_lobby_disconnect};
  return lobby_teardown_with(lobby);
}

int lobby_teardown_with(const LobbyTeardownCalls &lobby) {
  // Netplay had switched vsync off; the flag is cleared first, then the cadence is applied anew
  // for the next session.
  if (g_session.netplay_vsync_forced_off) {
    g_session.netplay_vsync_forced_off = 0;
    apply_present_cadence();
  }
  psx_netplay_shutdown();
  psx_rewind_shutdown();
  memcard_flush_all();
  psx_audio_shut_down();
  close_player(&g_players[0]);
  if (g_session.vk_active) {
    vk_host().shutdown();
    g_session.vk_active = 0;
  }
  if (g_session.gl_active) {
    // The order matters: the render thread stops, then the overlay goes, then the context. The
    // windows follow after both renderers, since a context needs its window.
    gl_host().render_thread_stop();
    velder_overlay_teardown();  // the provider goes while its OpenGL context lives
    gl_host().shutdown();
    g_session.gl_active = 0;
  }
  host_io_teardown_windows();
  g_session.netplay_sw_gpu_locked = g_session.netplay_gl_present = g_session.netplay_sim_native_scale = 0;
  gl_host().set_cpu_auth_dual(0);
  sw_set_faithful_authority(0);
  // A launch that goes straight on to the game's start keeps the player
  // ready in the lobby and its launch pending.
  if (!g_ovl_launch_to_start) {
    lobby.set_ready(0);
    lobby.clear_launch_pending();
  }
  psx_clear_return_to_lobby();
  QuorvalenV4::mod_runtime_end_netplay();
  // The disconnect comes after the ready and launch calls above, so those still reach a connected
  // client.
  lobby.disconnect();
  host_io_quit_sdl();
  return 0;
}

int run_guest_and_shut_down(CPUState &cpu, bool *to_launcher) {
  if (to_launcher) *to_launcher = false;
  soft_exit_poll();
  psx_scheduler_run(&cpu);
  soft_exit_poll();
  // A closed window ends with the runtime's shutdown alone: no trace is written and no final lines
  // are printed.
  if (run_exit_window_closed()) {
    shutdown_runtime();
    return 0;
  }
  // Both conditions are needed; with netplay_from_lobby at zero, a return request goes on to the
  // normal exit below.
  if (psx_return_to_lobby_requested() && g_session.netplay_from_lobby) {
    if (to_launcher) *to_launcher = true;
    return lobby_teardown();
  }

  // Written before shutdown_runtime, because the stack words are read through the CPU record's
  // callback. It also precedes the optional halt, so the file exists while the process is held.
  write_exit_trace(cpu);
  if (psx_switch("PSX_EXIT_HALT"))
    psx_fatal_halt("top-level dispatch returned PC=0 (abnormal boot exit — inspect live)");
  psx_log_out("quorvalen runtime: execution completed, PC=0x%08X\n", cpu.pc);
  psx_log_out(
      "quorvalen runtime: [slice diag] slice_fired=%llu slice_irq_taken=%llu dirty_insns=%llu exit_pc=0x%08X "
      "reason=%u iter=%u dispatchable=%u dirty=%u in_text=%u want=%u\n",
      static_cast<unsigned long long>(g_slice_fired), static_cast<unsigned long long>(g_slice_irq_taken),
      static_cast<unsigned long long>(g_dirty_ram_insns_run), g_slice_exit_pc, g_slice_exit_reason,
      g_slice_exit_iter, g_slice_exit_dispatchable, g_slice_exit_dirty, g_slice_exit_in_text, g_slice_exit_want);
  shutdown_runtime();
  host_io_teardown();
  return 0;
}
