// The sound commands: the SPU's global state and 24 voices, a window of SPU
// RAM, the SPU's voice events, the audio trace's taps and events with the
// host output's figures, and the audio trace's WAV capture. Their failures
// use the key "err".
//
// Index: SPU state and voices; SPU RAM and events; audio trace; the rows.
#include "frontend/debug/debug_commands_frontend.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu.h"
#include "diag/server/debug_commands.h"
#include "diag/server/debug_output.h"
#include "diag/server/debug_request.h"
#include "diag/server/debug_text.h"
#include "frontend/audio/psx_sdl_audio.h"

using qv::diag::DebugText;

namespace {

using ull = unsigned long long;

// The range of the loop that builds the spu_voices reply. The masks printed as six hex digits
// carry one bit per voice, so 24 bits fill them exactly.
constexpr int kVoices = 24;
// 512 KiB, so the last address spu_ram accepts is 0x7FFFF, which fits the five hex digits used for
// addresses.
constexpr uint32_t kSpuRamBytes = 524288;
// Gives each of the 24 voices about 680 bytes. A row runs to roughly 300, which leaves ample room
// for the header and the closing brackets. Recheck this when adding keys to add_voice.
constexpr size_t kVoicesReply = 16384;

// The text goes between the quotes unescaped, so it must not contain quotes or backslashes. Text
// from the system goes through send_err_reason, which escapes it.
void send_err(int id, const char *text) { debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\"}", id, text); }
// The failure with what the system said about the file in a key of its own
// (as debug_reply_error_reason does for the other families).
void send_err_reason(int id, const char *text, const char *reason) {
  // An empty reason drops the key altogether instead of sending it blank. The pointer is read
  // here, so pass "" and not null when there is nothing to say.
  if (!*reason) return send_err(id, text);
  char escaped[512];
  json_escape_string(escaped, sizeof escaped, reason);
  debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"err\":\"%s\",\"reason\":\"%s\"}", id, text, escaped);
}

// The position in the table is the event's kind, so the order must match the numbers the SPU
// records. Kind 3 gives END_STOP; 0 and anything from 6 up give "?".
const char *spu_event_name(unsigned kind) {
  static const char *const kNames[] = {"?", "KEYON", "KEYOFF", "END_STOP", "END_LOOP", "IRQ"};
  return kind < sizeof kNames / sizeof *kNames ? kNames[kind] : "?";
}

// Indexed by kind in the same way: 10 gives SINK_DROP, and 11 or more gives "?" without reading
// past the table.
const char *audio_event_name(unsigned kind) {
  static const char *const kNames[] = {"?",      "REG",     "RENDER", "SKIP",    "UNDERRUN",  "MUTE",
                                       "UNMUTE", "CD_PUSH", "DMA",    "XA_ZERO", "SINK_DROP"};
  return kind < sizeof kNames / sizeof *kNames ? kNames[kind] : "?";
}

// ---- SPU state and voices ----------------------------------------------------------------

void cmd_spu_status(int id, const char *) {
  SpuDebugInfo d{};
  spu_debug_info(&d);
  SpuGlobalState g{};
  spu_get_global_state(&g);
  // The values must stay in the order of the format's keys. The CD volumes pass through int16_t so
  // that a raw 0x8000 prints as -32768, and the 64-bit counters are cast to match %llu on every
  // platform.
  debug_server_send_fmt(
      "{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"active_mask\":\"0x%06X\",\"main_l\":%d,\"main_r\":%d,"
      "\"cd_l\":%d,\"cd_r\":%d,\"key_on_count\":%u,\"render_frames\":%llu,\"nonzero_frames\":%llu,\"last_peak\":%d,"
      "\"peak\":%d,\"cd_frames\":%u,\"cd_push_frames\":%llu,\"cd_overflow_frames\":%llu,"
      "\"cd_underflow_frames\":%llu,\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
      "\"irq_flag\":%u,\"irq_addr\":\"0x%05X\",\"reverb_on\":%u,\"reverb_mbase\":\"0x%05X\",\"reverb_cur\":\"0x%05X\","
      "\"capture_pos\":\"0x%03X\",\"noise_lfsr\":\"0x%04X\",\"sweep_l_mask\":\"0x%06X\",\"sweep_r_mask\":\"0x%06X\","
      "\"sweep_main\":%u}",
      id, d.control & 0xFFFFu, d.active_mask, d.main_volume_left, d.main_volume_right, int16_t(d.cd_volume_left),
      int16_t(d.cd_volume_right), d.key_on_count, ull(d.render_frames), ull(d.nonzero_frames), int(d.last_peak),
      int(d.peak), unsigned(d.cd_frames_buffered), ull(d.cd_push_frames), ull(d.cd_overflow_frames),
      ull(d.cd_underflow_frames), g.pitch_mod_mask & 0xFFFFFFu, g.noise_mask & 0xFFFFFFu,
      g.reverb_send_mask & 0xFFFFFFu, g.endx_latch, g.irq_flag, g.irq_address, g.reverb_enable, g.reverb_base,
      g.reverb_cur, g.capture_pos, g.noise_lfsr, g.sweep_left_mask, g.sweep_right_mask, g.main_sweep_bits);
}

// Appends one voice as a JSON object and returns whether the text took it. The comma goes before
// every voice but 0, so voice 0 has to be written first.
bool add_voice(DebugText &t, int v) {
  SpuVoiceState s{};
  spu_get_voice_state(uint32_t(v), &s);
  // start_address and repeat_address count in units of 8 bytes and are scaled to byte addresses,
  // so 0x0200 prints as 0x01000; loop_addr and addr are printed as they are. The cast on level
  // keeps a negative value to four digits, -1 giving 0xFFFF.
  return t.add("%s{\"v\":%d,\"active\":%d,\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\",\"pitch\":\"0x%04X\","
               "\"start\":\"0x%05X\",\"loop\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
               "\"cur_addr\":\"0x%05X\",\"repeat_addr\":\"0x%05X\",\"flags\":\"0x%02X\",\"sample_idx\":%d,"
               "\"phase\":\"0x%04X\",\"env\":\"0x%04X\",\"env_phase\":%d,\"vol_cur_l\":%d,\"vol_cur_r\":%d}",
               v ? "," : "", v, int(s.active), s.volume_left, s.volume_right, s.pitch, uint32_t(s.start_address) * 8,
               s.loop_addr, s.adsr_low, s.adsr_high, s.addr, uint32_t(s.repeat_address) * 8, s.flags, int(s.index),
               s.counter, uint16_t(s.level), int(s.phase), s.current_volume_left, s.current_volume_right);
}

void cmd_spu_voices(int id, const char *) {
  SpuGlobalState g{};
  spu_get_global_state(&g);
  DebugText t(kVoicesReply);
  if (!t.ok()) return send_err(id, "alloc");
  t.add("{\"id\":%d,\"ok\":true,\"ctrl\":\"0x%04X\",\"main_l\":\"0x%04X\",\"main_r\":\"0x%04X\",\"kon\":\"0x%06X\","
        "\"koff\":\"0x%06X\",\"pmon\":\"0x%06X\",\"non\":\"0x%06X\",\"eon\":\"0x%06X\",\"endx\":\"0x%06X\","
        "\"active_mask\":\"0x%06X\",\"voices\":[",
        id, g.control, g.main_volume_left, g.main_volume_right, g.kon_latch, g.koff_latch, g.pitch_mod_mask & 0xFFFFFFu,
        g.noise_mask & 0xFFFFFFu, g.reverb_send_mask & 0xFFFFFFu, g.endx_latch, g.active_mask);
  for (int v = 0; v < kVoices; ++v) add_voice(t, v);
  t.close("]}");
  t.send();
}

// ---- SPU RAM and events ------------------------------------------------------------------

void cmd_spu_ram(int id, const char *line) {
  // A negative addr wraps to a huge unsigned value, -1 becoming 0xFFFFFFFF, and so fails the same
  // range test as one past the end of RAM.
  const uint32_t addr = uint32_t(json_get_int(line, "addr", 0));
  // The upper limit is the size of the bytes array below, and hex is sized from it too; change all
  // three together.
  const int len = json_get_int_clamped(line, "len", 16, 1, 4096);
  uint8_t bytes[4096];
  // An address out of range is not an error: the reply is still ok, with len 0 and an empty hex
  // string. Otherwise len reports what the peek returned, not what was asked for.
  const size_t n = addr < kSpuRamBytes ? spu_ram_peek(addr, bytes, size_t(len)) : 0;
  // Two digits for each byte and one terminator, 8193 characters in all.
  char hex[2 * 4096 + 1];
  // Each call writes two digits and a terminator, which the next call overwrites.
  for (size_t i = 0; i < n; ++i) std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
  // Needed when n is 0, since the loop then never runs and hex would be left uninitialised.
  hex[2 * n] = '\0';
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%05X\",\"len\":%u,\"hex\":\"%s\"}", id, addr, unsigned(n), hex);
}

// The owner's getter fills an array of the newest count events, oldest
// first; put() writes one of them.
template <typename Event, typename Get, typename Put>
void events_reply(int id, int count, uint64_t total, size_t per_event, size_t base, Get get, Put put) {
  // The nothrow form turns a failed allocation into a null pointer, and so into an err reply
  // instead of an exception.
  std::unique_ptr<Event[]> events(new (std::nothrow) Event[size_t(count)]);
  if (!events) return send_err(id, "alloc");
  const size_t n = get(events.get(), size_t(count));
  // Sized from the events actually fetched. A full spu_events reply of 4096 events at 256 bytes,
  // plus the base of 256, comes to 1,048,832 bytes, so per_event must cover the longest row put
  // can write.
  DebugText t(n * per_event + base);
  if (!t.ok()) return send_err(id, "alloc");
  // total was read by the caller before the events were fetched; count is the number fetched,
  // which can be lower than the number requested.
  t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%u,\"events\":[", id, ull(total), unsigned(n));
  for (size_t i = 0; i < n; ++i)
    if (!put(t, events[i], i == 0)) break;
  t.close("]}");
  t.send();
}

void cmd_spu_events(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, 4096);
  events_reply<SpuEvent>(id, count, spu_event_total(), 256, 256, spu_event_get,
                         [](DebugText &t, const SpuEvent &e, bool first) {
                           // adsr holds both halves in one word, the low 16 bits first: 0x1FC080FF
                           // prints as adsr_lo 0x80FF and adsr_hi 0x1FC0. The address is cut to 20
                           // bits to keep to its five digits.
                           return t.add("%s{\"seq\":%llu,\"frame\":%u,\"kind\":\"%s\",\"v\":%d,\"pitch\":\"0x%04X\","
                                        "\"addr\":\"0x%05X\",\"adsr_lo\":\"0x%04X\",\"adsr_hi\":\"0x%04X\","
                                        "\"vol_l\":\"0x%04X\",\"vol_r\":\"0x%04X\"}",
                                        first ? "" : ",", ull(e.seq), e.frame, spu_event_name(e.kind), int(e.voice),
                                        e.pitch, e.value & 0xFFFFFu, e.adsr & 0xFFFFu, e.adsr >> 16, e.volume_left,
                                        e.volume_right);
                         });
}

void cmd_spu_events_reset(int id, const char *) {
  spu_event_reset();
  debug_server_send_fmt("{\"id\":%d,\"ok\":true}", id);
  // No other command here follows its reply with an empty line.
  debug_server_send_line("");
}

// ---- Audio trace ----------------------------------------------------------------------------

bool add_taps(DebugText &t, const AudioTraceStats &st) {
  static const char *const kTaps[] = {"spu_out", "cd_in", "host"};
  if (!t.add("\"taps\":[")) return false;
  for (int i = 0; i < 3; ++i)
    if (!t.add("%s{\"name\":\"%s\",\"frames\":%llu,\"nonzero\":%llu,\"audible\":%llu,\"peak\":%d,\"rate\":%u}",
               i ? "," : "", kTaps[i], ull(st.frames[i]), ull(st.nonzero[i]), ull(st.audible[i]), int(st.peak[i]),
               audio_trace_tap_rate(i)))
      return false;
  return t.add("]");
}

void cmd_audio_stats(int id, const char *) {
  AudioTraceStats st{};
  audio_trace_get_stats(&st);
  double fill = 0, target = 0, correction = 0;
  uint64_t underruns = 0, overflow = 0;
  int legacy = 0, host_rate = 0;
  // Fills the host output's figures through the pointers; the locals start at zero so that the
  // reply never prints an unset value. The result only decides the active flag.
  const int active = psx_audio_out_stats(&fill, &target, &underruns, &overflow, &correction, &legacy, &host_rate);
  DebugText t(2048);
  if (!t.ok()) return send_err(id, "alloc");
  t.add("{\"id\":%d,\"ok\":true,", id);
  add_taps(t, st);
  // These underruns are the trace's own count. The key of the same name inside "out" comes from
  // the host output, and the two need not agree.
  t.add(",\"pump_calls\":%llu,\"pump_skips\":%llu,\"underruns\":%llu,\"queue_hiwater\":%u,\"queue_lowater\":%u,"
        "\"mutes\":%llu,\"unmutes\":%llu,\"events_total\":%llu,",
        ull(st.pump_calls), ull(st.pump_skips), ull(st.underruns), st.queue_hiwater, st.queue_lowater,
        ull(st.mute_events), ull(st.unmute_events), ull(st.events_total));
  t.add("\"out\":{\"active\":%d,\"mode\":\"%s\",\"host_rate\":%d,\"fill_ms\":%.1f,\"target_ms\":%.1f,"
        "\"underruns\":%llu,\"overflow_drops\":%llu,\"correction\":%.5f},",
        active ? 1 : 0, legacy ? "legacy-push" : "bridge-pull", host_rate, fill, target, ull(underruns),
        ull(overflow), correction);
  // The first closing brace ends spu_out and the second the whole reply, "out" having been closed
  // by the piece before.
  t.close("\"spu_out\":{\"queued\":%u,\"drops\":%llu}}", spu_output_available(), ull(spu_output_overflow_drops()));
  t.send();
}

void cmd_audio_events(int id, const char *line) {
  const int count = json_get_int_clamped(line, "count", 256, 1, 8192);
  events_reply<AudioTraceEvent>(id, count, audio_trace_events_total(), 192, 256, audio_trace_events_get,
                                [](DebugText &t, const AudioTraceEvent &e, bool first) {
                                  // a and b are printed unpadded, so 0 shows as 0x0 and 31 as
                                  // 0x1F.
                                  return t.add("%s{\"seq\":%llu,\"smp\":%llu,\"frame\":%u,\"kind\":\"%s\","
                                               "\"a\":\"0x%X\",\"b\":\"0x%X\"}",
                                               first ? "" : ",", ull(e.seq), ull(e.spu_frames), e.frame,
                                               audio_event_name(e.kind), e.a, e.b);
                                });
}

void cmd_audio_wav(int id, const char *line) {
  qv::diag::DebugOutput out;
  // An absent or refused path is answered at once. A path that could not be opened goes on to the
  // common failure below, so that its reply can carry the system's reason.
  const auto opened = out.open_arg(line, "path", nullptr, 511, qv::diag::DebugOutput::kFile);
  if (opened == qv::diag::DebugOutput::kAbsent) return send_err(id, "missing path");
  if (opened == qv::diag::DebugOutput::kRefused) return send_err(id, out.error());
  const int tap = json_get_int(line, "tap", 0);
  const int64_t start = json_get_i64(line, "start", -1);
  uint64_t count = 0;
  json_get_u64(line, "count", &count);
  // A file the dump leaves empty (it writes nothing in this build) goes
  // again when the helper closes it.
  const int64_t frames = opened == qv::diag::DebugOutput::kOpen ? audio_trace_dump_wav(tap, out.path(), start, count) : -1;
  // The dump writes through the path, not through this object, so the close has to come after it.
  // It also comes before either reply, so the file is finished with by the time the client hears
  // of it.
  out.close();
  // Negative covers both a failed dump and a file that never opened, which was set to -1 above.
  // Zero frames counts as success.
  if (frames < 0) {
    const char *sentence = "dump failed (bad tap/path or empty ring)";
    // Only a failed open has a reason to give; the empty string makes send_err_reason leave the
    // key out.
    return send_err_reason(id, sentence, opened == qv::diag::DebugOutput::kCannotOpen ? out.reason() : "");
  }
  debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tap\":%d,\"frames\":%lld,\"rate\":%u,\"tap_total\":%llu}", id, tap,
                        static_cast<long long>(frames), audio_trace_tap_rate(tap), ull(audio_trace_tap_total(tap)));
}

}  // namespace

// The handlers are local to this file, so other code reaches them through this table. The null
// pair marks the end, and new rows must go before it.
const DebugCommandRow kDebugSoundCommands[] = {
    {"spu_status", cmd_spu_status},   {"spu_voices", cmd_spu_voices},
    {"spu_ram", cmd_spu_ram},         {"spu_events", cmd_spu_events},
    {"spu_events_reset", cmd_spu_events_reset},
    {"audio_stats", cmd_audio_stats}, {"audio_events", cmd_audio_events},
    {"audio_wav", cmd_audio_wav},     {nullptr, nullptr},
};
