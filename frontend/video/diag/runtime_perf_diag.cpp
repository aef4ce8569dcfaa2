// frontend/video/diag/runtime_perf_diag.cpp — runtime performance diagnostics.
#include "frontend/video/diag/runtime_perf_diag.h"

#include <cstdarg>
#include <cstdio>

// Turns running totals into rates and differences. The tick compares a fresh snapshot and sample
// with the previous pair in s, writes a cadence line and then keeps the fresh pair for the next
// one. The benchmark line subtracts two snapshots given by its caller and leaves s alone. Both
// take the tick frequency from g_runtime_perf and write through the host's callback. The stack
// profile is separate and reads just the ring's globals.
RuntimePerf g_runtime_perf;

extern "C" {
uint32_t g_stack_frame_now = 0, g_stack_used_now_kb = 0, g_stack_used_max_kb = 0;
uint32_t g_stack_prof[kStackProfRing][2];
// Runs on past the ring size and is reduced modulo kStackProfRing when read. As 512 divides 2^32,
// the slot order also holds when the sequence wraps.
uint32_t g_stack_prof_seq = 0;
}

namespace {
// The values the next cadence line subtracts; last and last_sample mean nothing until have_last is
// set.
struct TickState {
  bool have_last = false;
  RuntimePerfSnapshot last{};
  RuntimePerfSample last_sample{};
};
TickState s;

unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// A tick account's difference in ms per second of the interval.
double ms_per_s(uint64_t ticks, uint64_t freq, double secs) {
  // 30,000,000 ticks at 10,000,000 per second are 3,000 ms; over 5 s that gives 600 ms/s, or 60%
  // of the interval. An empty interval gives 0.
  return secs > 0 ? double(ticks) * 1000.0 / double(freq) / secs : 0.0;
}
double per_s(uint64_t count, double secs) { return secs > 0 ? double(count) / secs : 0.0; }
double ms(uint64_t ticks, uint64_t freq) { return double(ticks) * 1000.0 / double(freq); }

// Appends to text[0..capacity) at *len; nothing once the text is full.
void append(char *text, int capacity, int *len, const char *fmt, ...) {
  // One byte stays reserved for the terminator, so *len ends at capacity - 1 at most.
  if (*len >= capacity - 1) return;
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(text + *len, size_t(capacity - *len), fmt, ap);
  va_end(ap);
  // vsnprintf returns the full length even when it cut the text, so *len is limited to what was
  // stored: capacity 100, *len 90 and n 20 give 99.
  if (n < 0) return;
  *len = *len + n < capacity - 1 ? *len + n : capacity - 1;
}
}  // namespace

void runtime_perf_reset_for_test() {
  g_runtime_perf = RuntimePerf{};
  s = TickState{};
}

// The tick accounts are copied after host.counters, so the record's values stand whatever the
// callback left in those fields. The time is the caller's t, which lets the tick use one reading
// for its interval test and its snapshot.
RuntimePerfSnapshot *runtime_perf_snapshot_with(const RuntimePerfHost &host, RuntimePerfSnapshot *out, uint64_t t) {
  *out = RuntimePerfSnapshot{};
  host.counters(out);
  out->time = t;
  out->guest_work = g_runtime_perf.guest_work;
  out->pacer = g_runtime_perf.pacer;
  out->autocapture = g_runtime_perf.autocapture;
  out->provider_poll = g_runtime_perf.provider_poll;
  return out;
}

void runtime_perf_diag_tick_with(const RuntimePerfHost &host) {
  const RuntimePerf &rp = g_runtime_perf;
  if (!rp.enabled) return;
  // A frequency of 0 counts as 1, because the conversions divide by it.
  const uint64_t freq = rp.frequency ? rp.frequency : 1;
  const uint64_t t = host.perf_counter();
  // An interval of 5,000 ms at 10,000,000 ticks per second is 50,000,000 ticks. The cast makes the
  // product 64-bit; it would not fit in 32 bits.
  if (s.have_last && t - s.last.time < uint64_t(rp.interval) * freq / 1000) return;
  RuntimePerfSnapshot now;
  runtime_perf_snapshot_with(host, &now, t);
  RuntimePerfSample smp{};
  host.sample(&smp);
  // The first tick has nothing to subtract from, so it stores the baseline and writes no line.
  if (!s.have_last) {
    s.have_last = true;
    s.last = now;
    s.last_sample = smp;
    return;
  }
  const RuntimePerfSnapshot &a = s.last;
  const RuntimePerfSample &p = s.last_sample;
  const double secs = double(t - a.time) / double(freq);
  char line[2048];
  // Most totals print as differences from the previous line. The audio fill, the correction, the
  // longest and last load, the two addresses, hot_native_activations and last_dispatch_delta print
  // as they stand. captured_regions can drop: 3 after 5 wraps as unsigned, and the cast to int
  // prints it as -2.
  std::snprintf(
      line, sizeof line,
      "quorvalen: runtime cadence: guest=%.2f Hz, spu=%.1f Hz, audio_fill=%.1f ms, underruns=+%llu, overflows=+%llu, "
      "corr=%+.5f; GL upload=%.1f calls/s %.1f rect/s %.2f Mpix/s, cpu=%.1f tex=%.1f draw=%.1f ms/s; work guest=%.1f "
      "pacer=%.1f autocapture=%.1f provider_poll=%.1f ms/s, dirty=%.0f insn/s %.0f dispatch/s; overlay native=+%llu "
      "interp=+%llu hot_native_owner=0x%08X/activations>=+%llu shadow=+%llu div=+%llu first_div=0x%08X loads=+%u "
      "revalidations=+%u load_wall=%.1f ms max=%.1f last=%.1f ms; capture triggers=+%u overlays=+%d "
      "last_dispatch_delta=%llu\n",
      per_s(now.frame - a.frame, secs), per_s(smp.spu_frames - p.spu_frames, secs), smp.audio_fill_ms,
      ull(smp.underruns - p.underruns), ull(smp.overflows - p.overflows), smp.correction,
      per_s(smp.gl_calls - p.gl_calls, secs), per_s(smp.gl_rects - p.gl_rects, secs),
      per_s(smp.gl_pixels - p.gl_pixels, secs) / 1e6, ms_per_s(smp.gl_cpu_ticks - p.gl_cpu_ticks, freq, secs),
      ms_per_s(smp.gl_tex_ticks - p.gl_tex_ticks, freq, secs), ms_per_s(smp.gl_draw_ticks - p.gl_draw_ticks, freq, secs),
      ms_per_s(now.guest_work - a.guest_work, freq, secs), ms_per_s(now.pacer - a.pacer, freq, secs),
      ms_per_s(now.autocapture - a.autocapture, freq, secs), ms_per_s(now.provider_poll - a.provider_poll, freq, secs),
      per_s(now.dirty_insns - a.dirty_insns, secs), per_s(now.dirty_dispatches - a.dirty_dispatches, secs),
      ull(now.native_dispatches - a.native_dispatches), ull(now.interpreted_dispatches - a.interpreted_dispatches),
      now.hot_native_owner, ull(now.hot_native_activations), ull(now.shadow_calls - a.shadow_calls),
      ull(now.divergences - a.divergences), now.divergence_addr, now.overlay_loads - a.overlay_loads,
      now.revalidations - a.revalidations, double(smp.load_total_us - p.load_total_us) / 1000.0,
      double(smp.load_max_us) / 1000.0, double(smp.load_last_us) / 1000.0, now.capture_triggers - a.capture_triggers,
      int(now.captured_regions - a.captured_regions), ull(now.last_dispatch_delta));
  host.write(line);
  // The VR figures print as sampled, not as differences from the previous line.
  if (smp.vr_active) {
    std::snprintf(line, sizeof line,
                  "quorvalen: VR pairs=%llu shed=%llu empty=%llu failures=%llu avg_pair_ms=%.3f last_pair_ms=%.3f "
                  "verify=%llu mismatch=%llu\n",
                  ull(smp.vr_pairs), ull(smp.vr_shed), ull(smp.vr_empty), ull(smp.vr_failures), smp.vr_avg_pair_ms,
                  smp.vr_last_pair_ms, ull(smp.vr_verify), ull(smp.vr_mismatch));
    host.write(line);
  }
  // a and p refer to these two records, so they are replaced only after the last line that reads
  // them.
  s.last = now;
  s.last_sample = smp;
}

// a is the earlier snapshot; in the other order the unsigned differences would wrap. Frames 100
// and 400 print window=100:400 frames=300. Times are whole milliseconds spent in the window, not
// rates per second.
void runtime_perf_bench_line(const RuntimePerfHost &host, const RuntimePerfSnapshot &a, const RuntimePerfSnapshot &b) {
  const uint64_t freq = g_runtime_perf.frequency ? g_runtime_perf.frequency : 1;
  char line[1024];
  std::snprintf(
      line, sizeof line,
      "[BENCH] window=%llu:%llu frames=%llu wall_ms=%.3f guest_work_ms=%.3f pacer_ms=%.3f autocapture_main_ms=%.3f "
      "provider_poll_ms=%.3f dirty_insns=+%llu dirty_dispatches=+%llu overlay_native=+%llu overlay_interp=+%llu "
      "overlay_loads=+%u overlay_invalidations=+%u overlay_unregistered=+%u overlay_stale=+%llu "
      "overlay_revalidations=+%u capture_triggers=+%u capture_overlays=+%d capture_last_dispatch_delta=%llu\n",
      ull(a.frame), ull(b.frame), ull(b.frame - a.frame), ms(b.time - a.time, freq), ms(b.guest_work - a.guest_work, freq),
      ms(b.pacer - a.pacer, freq), ms(b.autocapture - a.autocapture, freq), ms(b.provider_poll - a.provider_poll, freq),
      ull(b.dirty_insns - a.dirty_insns), ull(b.dirty_dispatches - a.dirty_dispatches),
      ull(b.native_dispatches - a.native_dispatches), ull(b.interpreted_dispatches - a.interpreted_dispatches),
      b.overlay_loads - a.overlay_loads, b.overlay_invalidations - a.overlay_invalidations,
      b.overlay_unregistered - a.overlay_unregistered, ull(b.stale_blocked - a.stale_blocked),
      b.revalidations - a.revalidations, b.capture_triggers - a.capture_triggers,
      int(b.captured_regions - a.captured_regions), ull(b.last_dispatch_delta));
  host.write(line);
}

extern "C" int stack_profile_json(char *text, int capacity) {
  // There is no room even for a terminator here, so text is left untouched.
  if (!text || capacity <= 0) return 0;
  text[0] = '\0';
  // The main thread may append while this runs: the sequence is read once,
  // and a sample rewritten during the copy shows the newer pair.
  const uint32_t seq = g_stack_prof_seq;
  // Until the ring is full just the first seq slots hold samples; after that all 512 do.
  const uint32_t count = seq < kStackProfRing ? seq : kStackProfRing;
  int len = 0;
  append(text, capacity, &len, "{\"now\":{\"f\":%u,\"kb\":%u},\"max_kb\":%u,\"stride\":%u,\"count\":%u,\"samples\":[",
         g_stack_frame_now, g_stack_used_now_kb, g_stack_used_max_kb, kStackProfStride, count);
  // The longest sample takes 33 characters with its comma, so the 48 held back also leave room for
  // the closing brackets and the terminator. A small buffer gets fewer samples, while count still
  // tells how many the ring holds.
  for (uint32_t i = 0; i < count && len < capacity - 48; ++i) {
    // Oldest first: with seq 600 and count 512, i = 0 reads slot 88 and i = 511 reads slot 87, the
    // newest.
    const uint32_t *pair = g_stack_prof[(seq - count + i) % kStackProfRing];
    append(text, capacity, &len, "%s{\"f\":%u,\"kb\":%u}", i ? "," : "", pair[0], pair[1]);
  }
  append(text, capacity, &len, "]}");
  return len;
}
