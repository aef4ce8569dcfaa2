// render/framegen/render_pass/frame_trace.cpp — the frame trace ring and its
// exports.
//
// Index: state; configuration; recording; sub-stage timer; reading; text
// exports.
#include "render/framegen/render_pass/frame_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/framegen/render_pass/render_pass.h"

namespace {

// Builds one record at a time in s.pending between open and commit, then copies it whole into the
// ring slot given by its seq. The recording calls between the two drop their data when no record
// is open, and the sub-stage timer feeds its times through the same path. Since open refuses a
// second record, seq and the committed count advance together, which lets for_window find the
// newest records by number alone. The raw read and the three text exports all go through that
// window; the exports format through Text, which measures and writes with the same code.
constexpr uint32_t kSaturated = 0xFFFFFFFFu;

// Indexed by stage number and also used as JSON keys and CSV column names. A new stage needs its
// name at the matching position, or the later names shift against stages_us.
const char *const kStageNames[FRAME_TRACE_STAGES] = {
    "guest_sim",     "pair_total",   "eye_begin_l",   "eye_guest_l",  "eye_end_l",      "eye_restore_l",
    "eye_begin_r",   "eye_guest_r",  "eye_end_r",     "eye_restore_r", "xr_wait_frame", "xr_begin_frame",
    "xr_acquire",    "xr_wait_image", "xr_copy",      "xr_release",   "xr_end_frame",   "pose_age",
    "hud_capture",   "hud_draw",     "hud_readback",  "game_env",     "game_world",     "game_text",
    "game_traverse", "game_icon",    "game_submit",   "game_laser",   "game_select"};

struct FlagName {
  uint32_t bit;
  const char *name;
};
// The order here is the order of the joined names. All ten joined take 84 characters, so the
// 96-byte buffers of the exports hold any combination; longer or further names must keep within
// that.
const FlagName kFlags[] = {{FRAME_TRACE_PUBLISHED, "published"},
                           {FRAME_TRACE_STALE, "stale"},
                           {FRAME_TRACE_SHED, "shed"},
                           {FRAME_TRACE_FAILED, "failed"},
                           {FRAME_TRACE_XR_EMPTY, "xr_empty"},
                           {FRAME_TRACE_SCENE, "scene"},
                           {FRAME_TRACE_IO, "io"},
                           {FRAME_TRACE_NO_TELEMETRY, "no_telemetry"},
                           {FRAME_TRACE_BASELINE_REUSED, "baseline_reused"},
                           {FRAME_TRACE_XR_REPEAT, "xr_repeat"}};

// Owned by the emulation thread; the ring is read by others slot by slot.
struct FrameTraceState {
  int enabled = 0;
  int configured = 0;
  // The slot is found with seq - 1 masked by cap - 1, which works only for a power of two; a value
  // above FRAME_TRACE_RING would index past s_ring.
  uint32_t cap = FRAME_TRACE_DEFAULT_CAP; /* a power of two */
  uint64_t (*clock)(void) = nullptr;
  FrameTraceRecord pending{};
  int open = 0;
  // opened numbers the records, committed bounds the export window, and missing counts commits
  // that had neither a stage time nor the shed flag.
  uint64_t opened = 0, committed = 0, missing = 0;
  // Highest clock reading so far; open times are taken from it, so they never go backwards.
  uint64_t high_water_ms = 0;
  uint64_t last_published_ms = 0;
  int have_published = 0;
  char runtime[128] = {};
  uint32_t target_period_us = 0;
  // Sub-stage timer of the traced eye.
  int stage_eye = -1;
  // Marks stages begun but not yet ended; an end without its mark is ignored.
  uint8_t stage_open[FRAME_TRACE_STAGES] = {};
  uint64_t stage_tick[FRAME_TRACE_STAGES] = {};
};
FrameTraceState s;
FrameTraceRecord s_ring[FRAME_TRACE_RING];

// Looks at the first character alone: "0" and "01" are off, while "1" and "no" are both on.
bool env_on(const char *name) {
  const char *v = std::getenv(name);
  return v && v[0] && v[0] != '0';
}

// strncpy leaves no terminator when the source fills the space, hence the explicit one. cap must
// be at least 1.
void copy_text(char *dst, size_t cap, const char *src) {
  std::strncpy(dst, src, cap - 1);
  dst[cap - 1] = '\0';
}

void ensure_configured() {
  if (!s.configured) psx_frame_trace_configure_from_env();
}

// Appends printf-style at the running position; the position always grows
// by the piece's whole length, so the total is the complete text's length.
struct Text {
  char *out;
  int size;
  long long pos = 0;
  void add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    va_list ap;
    va_start(ap, fmt);
    // Once the position reaches size, pieces are measured but not written. With size 10 and
    // position 8, a 5-character piece stores one character and a NUL and moves the position to 13;
    // the next piece gets a null target and no room.
    char *at = out && pos < size ? out + pos : nullptr;
    const size_t room = at ? size_t(size - pos) : 0;
    const int n = std::vsnprintf(at, room, fmt, ap);
    va_end(ap);
    if (n > 0) pos += n;
  }
  int finish() const {
    if (out && size > 0 && pos >= size) out[size - 1] = '\0';
    // The length excludes the NUL, so a buffer needs one byte more than the measured length to
    // hold the whole text.
    return int(pos);
  }
};

// JSON string escaping into at most limit characters; stops before an
// escape that does not fit.
void json_escape(const char *in, char *out, size_t limit) {
  size_t n = 0;
  // Read as unsigned so that bytes of 0x80 and above do not compare as below 0x20; they are copied
  // unchanged.
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(in); *p; ++p) {
    char piece[8];
    if (*p == '"' || *p == '\\') std::snprintf(piece, sizeof piece, "\\%c", *p);
    else if (*p == '\n') std::snprintf(piece, sizeof piece, "\\n");
    else if (*p < 0x20) std::snprintf(piece, sizeof piece, "\\u%04x", *p);
    else {
      piece[0] = char(*p);
      piece[1] = '\0';
    }
    const size_t len = std::strlen(piece);
    if (n + len > limit) break;
    std::memcpy(out + n, piece, len);
    n += len;
  }
  out[n] = '\0';
}

// A null out passes with any size from 0 up and just measures the text.
bool export_args_ok(const char *out, int size) { return size >= 0 && !(out && size == 0); }

// Calls fn for every record of the export window, oldest first.
template <typename Fn>
void for_window(size_t max, Fn fn) {
  // With cap 64, 100 records committed and max 10, this visits seq 91 to 100, the first in slot 90
  // & 63 = 26; max 0 gives seq 37 to 100. With nothing committed the loop does not run.
  uint64_t n = s.committed < s.cap ? s.committed : s.cap;
  if (max && max < n) n = max;
  for (uint64_t seq = s.committed - n + 1; seq <= s.committed; ++seq) {
    const FrameTraceRecord &r = s_ring[(seq - 1) & (s.cap - 1)];
    // A slot may hold another record, for instance after the capacity changed, so fewer than n
    // records can reach fn.
    if (r.seq == seq) fn(r);
  }
}

}  // namespace

extern "C" {

// ---- configuration ---------------------------------------------------------
void psx_frame_trace_configure_from_env(void) {
  // Calling this again reads the environment anew and replaces a choice made through
  // psx_frame_trace_set_enabled.
  s.configured = 1;
  s.enabled = env_on("PSX_FRAME_TRACE") ? 1 : 0;
  const char *cap = std::getenv("PSX_FRAME_TRACE_CAP");
  if (cap && cap[0]) {
    // Base 0 accepts decimal, 0x hexadecimal and leading-0 octal. Text that is not a number gives
    // 0 and leaves the capacity as it was.
    const long long v = std::strtoll(cap, nullptr, 0);
    if (v >= 64) {
      // Rounds up: 1000 becomes 1024, and 5000 stops at 4096.
      uint32_t c = 64;
      while (c < v && c < FRAME_TRACE_RING) c <<= 1;
      s.cap = c;
    }
  }
}

int psx_frame_trace_enabled(void) {
  ensure_configured();
  return s.enabled;
}

int psx_frame_trace_set_enabled(int on) {
  // Configuring first keeps a later lazy read of the environment from undoing the caller's choice.
  ensure_configured();
  // A record already open is not affected: it can still be filled and committed, and the next open
  // is the one refused.
  s.enabled = on != 0;
  return s.enabled;
}

void psx_frame_trace_set_clock(uint64_t (*clock_ms)(void)) { s.clock = clock_ms; }

void psx_frame_trace_reset(void) {
  // Seqs start at 1, so a zeroed slot with seq 0 never matches a record being looked for.
  std::memset(s_ring, 0, sizeof s_ring);
  s.runtime[0] = '\0';
  // opened and committed must restart together, because the window assumes the newest record's seq
  // equals the committed count.
  s.opened = s.committed = s.missing = 0;
  s.high_water_ms = 0;
  s.last_published_ms = 0;
  s.have_published = 0;
  // An open record is discarded, not committed.
  s.open = 0;
  s.target_period_us = 0;
}

void psx_frame_trace_session(const char *runtime, uint32_t target_period_us) {
  if (!s.enabled) return;
  s.target_period_us = target_period_us;
  // Compares just the 127 characters that can be stored, so a longer name with the same start
  // counts as unchanged. A null name keeps the old one.
  if (runtime && std::strncmp(runtime, s.runtime, sizeof s.runtime - 1) != 0)
    copy_text(s.runtime, sizeof s.runtime, runtime);
}

// ---- recording ---------------------------------------------------------------
int psx_frame_trace_open(void) {
  ensure_configured();
  if (!s.enabled || s.open) return 0;
  s.pending = FrameTraceRecord{};
  s.pending.seq = ++s.opened;
  // 0 would mean the left eye, so the zeroed record needs this set explicitly.
  s.pending.eye_failed = -1;
  const uint64_t now = s.clock ? s.clock() : 0;
  // Readings of 500 and then 480 both give an open time of 500, so the unsigned age computed at
  // commit cannot wrap. Without a clock the reading is 0 and the mark stays where it is.
  if (now > s.high_water_ms) s.high_water_ms = now;
  s.pending.open_ms = s.high_water_ms;
  s.open = 1;
  return 1;
}

void psx_frame_trace_add(int stage, uint64_t us) {
  if (!s.open || stage < 0 || stage >= FRAME_TRACE_STAGES) return;
  const uint64_t sum = uint64_t(s.pending.stages_us[stage]) + us;
  // The second test catches wrapping of the 64-bit sum: 5 plus the largest uint64_t gives 4, which
  // is less than us and so saturates.
  s.pending.stages_us[stage] = sum > kSaturated || sum < us ? kSaturated : uint32_t(sum);
}

void psx_frame_trace_ids(uint64_t guest_frame, uint64_t guest_cycle) {
  if (!s.open) return;
  s.pending.guest_frame = guest_frame;
  s.pending.guest_cycle = guest_cycle;
}

void psx_frame_trace_attempt(uint64_t attempt, uint32_t shed, uint32_t shed_ms) {
  if (!s.open) return;
  s.pending.attempt = attempt;
  s.pending.shed = shed;
  s.pending.shed_ms = shed_ms;
  // The flag also keeps commit from counting a shed attempt without stage times as missing.
  if (shed) s.pending.flags |= FRAME_TRACE_SHED;
}

void psx_frame_trace_result(int published, uint64_t pair_id, int eye_failed, const char *failure) {
  if (!s.open) return;
  s.pending.pair_id = pair_id;
  s.pending.eye_failed = eye_failed < 0 ? -1 : eye_failed;
  if (published) {
    // Replaces a source set earlier, and the early return ignores any failure text.
    s.pending.source = 1;
    s.pending.flags |= FRAME_TRACE_PUBLISHED;
    return;
  }
  // Not publishing marks the record stale; it counts as failed as well only when a failure text is
  // given.
  s.pending.flags |= FRAME_TRACE_STALE;
  if (failure && failure[0]) {
    s.pending.flags |= FRAME_TRACE_FAILED;
    copy_text(s.pending.failure, sizeof s.pending.failure, failure);
  }
}

void psx_frame_trace_source(uint8_t source) {
  // The first non-zero source is kept, since 0 stands for not set yet.
  if (s.open && s.pending.source == 0) s.pending.source = source;
}

void psx_frame_trace_draw(int eye, uint32_t prims, uint32_t tex_prims) {
  if (!s.open || (eye != 0 && eye != 1)) return;
  (eye ? s.pending.prims_r : s.pending.prims_l) = prims;
  (eye ? s.pending.tex_prims_r : s.pending.tex_prims_l) = tex_prims;
  // The plain counts hold the eye reported last, not a sum: 100 for the left and then 120 for the
  // right leaves 120.
  s.pending.prims = prims;
  s.pending.tex_prims = tex_prims;
}

void psx_frame_trace_eye_cycles(int eye, uint32_t cycles) {
  if (!s.open || (eye != 0 && eye != 1)) return;
  (eye ? s.pending.cycles_r : s.pending.cycles_l) = cycles;
}

void psx_frame_trace_gpu(uint64_t tex_bytes, uint32_t leaks) {
  if (!s.open) return;
  // Texture bytes and leaks add up over several calls, unlike the draw and cycle counts, which are
  // replaced.
  s.pending.tex_bytes += tex_bytes;
  const uint64_t sum = uint64_t(s.pending.vram_leaks) + leaks;
  s.pending.vram_leaks = sum > kSaturated ? kSaturated : uint32_t(sum);
}

void psx_frame_trace_xr_cadence(uint32_t delta_us, int fresh) {
  if (!s.open) return;
  s.pending.xr_display_delta_us = delta_us;
  s.pending.xr_submit_fresh = fresh ? 1 : 0;
  if (!fresh) s.pending.flags |= FRAME_TRACE_XR_REPEAT;
}

void psx_frame_trace_flag(uint32_t bits) {
  if (s.open) s.pending.flags |= bits;
}

void psx_frame_trace_note(const char *text) {
  // Shares its field with psx_frame_trace_io, so the later text replaces the earlier one.
  if (s.open && text) copy_text(s.pending.note, sizeof s.pending.note, text);
}

void psx_frame_trace_io(const char *text) {
  if (!s.open) return;
  // Set even when text is null; the note then stays as it was.
  s.pending.flags |= FRAME_TRACE_IO;
  if (text) copy_text(s.pending.note, sizeof s.pending.note, text);
}

void psx_frame_trace_commit(void) {
  if (!s.open) return;
  FrameTraceRecord &r = s.pending;
  bool timed = false;
  // A stage whose added time came to 0 us looks the same as one never timed.
  for (uint32_t us : r.stages_us) timed = timed || us != 0;
  if (!timed && !(r.flags & FRAME_TRACE_SHED)) {
    ++s.missing;
    r.flags |= FRAME_TRACE_NO_TELEMETRY;
  }
  if (r.flags & FRAME_TRACE_PUBLISHED) {
    s.have_published = 1;
    // Age runs between open times: a pair published from a record opened at 1000 and an
    // unpublished one opened at 1033 give 33. Before the first published pair the age stays 0 as
    // well.
    r.pair_age_ms = 0;
    s.last_published_ms = r.open_ms;
  } else if (s.have_published) {
    r.pair_age_ms = r.open_ms - s.last_published_ms;
  }
  // The slot is filled before the count rises, because the count is what brings the record into
  // the window. With cap 64, seq 65 lands in slot 0 and overwrites seq 1.
  s_ring[(r.seq - 1) & (s.cap - 1)] = r;
  ++s.committed;
  s.open = 0;
}

// ---- sub-stage timer ---------------------------------------------------------
void psx_frame_trace_stage_eye(int eye) {
  s.stage_eye = eye == 0 || eye == 1 ? eye : -1;
  // Cleared so that an end cannot pair with a begin left over from the previous eye.
  std::memset(s.stage_open, 0, sizeof s.stage_open);
}

void psx_mod_frame_trace_note(const char *text) {
  psx_frame_trace_note(text);
  psx_frame_trace_flag(FRAME_TRACE_SCENE);
}

void psx_mod_frame_trace_stage_begin(int stage) {
  if (s.stage_eye < 0 || stage < 0 || stage >= FRAME_TRACE_STAGES) return;
  // A second begin of the same stage before its end restarts the measurement.
  s.stage_open[stage] = 1;
  s.stage_tick[stage] = render_pass_renderer()->perf_ticks();
}

void psx_mod_frame_trace_stage_end(int stage) {
  if (s.stage_eye < 0 || stage < 0 || stage >= FRAME_TRACE_STAGES || !s.stage_open[stage]) return;
  const uint64_t ticks = render_pass_renderer()->perf_ticks() - s.stage_tick[stage];
  // Adds to the stage's total, so repeated begin and end pairs within one record accumulate; the
  // fraction of a microsecond is cut off each time.
  psx_frame_trace_add(stage, uint64_t(double(ticks) * render_pass_us_per_tick()));
  s.stage_open[stage] = 0;
}

// ---- reading -----------------------------------------------------------------
const char *psx_frame_trace_stage_name(int stage) {
  return stage >= 0 && stage < FRAME_TRACE_STAGES ? kStageNames[stage] : "?";
}

const char *psx_frame_trace_flag_names(uint32_t flags, char *out, int len) {
  if (!out || len <= 0) return "";
  out[0] = '\0';
  int used = 0;
  for (const FlagName &f : kFlags) {
    if (!(flags & f.bit)) continue;
    const int n = std::snprintf(out + used, size_t(len - used), "%s%s", used ? "|" : "", f.name);
    if (n < 0 || used + n >= len) break;  // cut short; nothing more after it
    used += n;
  }
  return out;
}

uint32_t psx_frame_trace_capacity(void) { return s.cap; }
uint64_t psx_frame_trace_committed(void) { return s.committed; }
uint64_t psx_frame_trace_missing(void) { return s.missing; }
// Records overwritten by newer ones: 3000 committed with a capacity of 2048 gives 952.
uint64_t psx_frame_trace_dropped(void) { return s.committed > s.cap ? s.committed - s.cap : 0; }

size_t psx_frame_trace_read(FrameTraceRecord *buf, size_t max) {
  if (!buf || !max || !s.committed) return 0;
  size_t n = 0;
  // The window never exceeds max, so buf cannot overflow; skipped slots leave no gaps in it.
  for_window(max, [&](const FrameTraceRecord &r) { buf[n++] = r; });
  return n;
}

// ---- text exports ------------------------------------------------------------
int psx_frame_trace_to_json(char *out, int size, size_t max) {
  if (!export_args_ok(out, size)) return 0;
  Text t{out, size};
  char runtime[256];
  json_escape(s.runtime, runtime, 255);
  // count is the total committed since the last reset, not the number of records listed, which max
  // and the ring can make smaller.
  t.add("{\"enabled\":%d,\"capacity\":%u,\"count\":%llu,\"dropped\":%llu,\"missing\":%llu,\"runtime\":\"%s\","
        "\"target_period_us\":%u,\"records\":[",
        s.enabled, s.cap, (unsigned long long)s.committed, (unsigned long long)psx_frame_trace_dropped(),
        (unsigned long long)s.missing, runtime, s.target_period_us);
  // The comma depends on whether a record was written, not on its seq, because the window can skip
  // slots.
  bool first = true;
  for_window(max, [&](const FrameTraceRecord &r) {
    char note[56], failure[56];
    json_escape(r.note, note, 55);
    json_escape(r.failure, failure, 55);
    t.add("%s{\"seq\":%llu,\"open_ms\":%llu,\"guest_frame\":%llu,\"guest_cycle\":%llu,\"attempt\":%llu,"
          "\"pair_id\":%llu,\"pair_age_ms\":%llu,\"source\":%u,\"eye_failed\":%d,\"shed\":%u,\"shed_ms\":%u,"
          "\"prims\":%u,\"tex_prims\":%u,\"prims_l\":%u,\"prims_r\":%u,\"tex_prims_l\":%u,\"tex_prims_r\":%u,"
          "\"cycles_l\":%u,\"cycles_r\":%u,\"vram_leaks\":%u,\"tex_bytes\":%llu,\"flags\":%u,"
          "\"xr_display_delta_us\":%u,\"xr_submit_fresh\":%u,\"failure\":\"%s\",\"note\":\"%s\",\"stages_us\":{",
          first ? "" : ",", (unsigned long long)r.seq, (unsigned long long)r.open_ms,
          (unsigned long long)r.guest_frame, (unsigned long long)r.guest_cycle, (unsigned long long)r.attempt,
          (unsigned long long)r.pair_id, (unsigned long long)r.pair_age_ms, r.source, r.eye_failed, r.shed,
          r.shed_ms, r.prims, r.tex_prims, r.prims_l, r.prims_r, r.tex_prims_l, r.tex_prims_r, r.cycles_l,
          r.cycles_r, r.vram_leaks, (unsigned long long)r.tex_bytes, r.flags, r.xr_display_delta_us,
          r.xr_submit_fresh, failure, note);
    for (int i = 0; i < FRAME_TRACE_STAGES; ++i) t.add("%s\"%s\":%u", i ? "," : "", kStageNames[i], r.stages_us[i]);
    t.add("}}");
    first = false;
  });
  t.add("]}");
  return t.finish();
}

int psx_frame_trace_to_csv(char *out, int size, size_t max) {
  if (!export_args_ok(out, size)) return 0;
  Text t{out, size};
  // The column order must match the row format below. The streak_ms column carries shed_ms.
  t.add("seq,open_ms,guest_frame,guest_cycle,attempt,pair_id,pair_age_ms,source,eye_failed,flags,shed,streak_ms,"
        "prims,tex_prims,prims_l,prims_r,tex_prims_l,tex_prims_r,cycles_l,cycles_r,vram_leaks,tex_bytes,"
        "xr_display_delta_us,xr_submit_fresh");
  for (const char *name : kStageNames) t.add(",%s", name);
  t.add(",failure,note\n");
  for_window(max, [&](const FrameTraceRecord &r) {
    char flags[96];
    psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
    t.add("%llu,%llu,%llu,%llu,%llu,%llu,%llu,%u,%d,\"%s\",%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%llu,%u,%u",
          (unsigned long long)r.seq, (unsigned long long)r.open_ms, (unsigned long long)r.guest_frame,
          (unsigned long long)r.guest_cycle, (unsigned long long)r.attempt, (unsigned long long)r.pair_id,
          (unsigned long long)r.pair_age_ms, r.source, r.eye_failed, flags, r.shed, r.shed_ms, r.prims,
          r.tex_prims, r.prims_l, r.prims_r, r.tex_prims_l, r.tex_prims_r, r.cycles_l, r.cycles_r, r.vram_leaks,
          (unsigned long long)r.tex_bytes, r.xr_display_delta_us, r.xr_submit_fresh);
    for (uint32_t us : r.stages_us) t.add(",%u", us);
    t.add(",\"%s\",\"%s\"\n", r.failure, r.note);
  });
  return t.finish();
}

int psx_frame_trace_to_chrome_json(char *out, int size, size_t max) {
  if (!export_args_ok(out, size)) return 0;
  Text t{out, size};
  t.add("{\"traceEvents\":[");
  bool first = true;
  for_window(max, [&](const FrameTraceRecord &r) {
    char flags[96];
    psx_frame_trace_flag_names(r.flags, flags, sizeof flags);
    // Trace-event times are in microseconds. The record keeps durations without start times, so
    // its stages are laid end to end in stage order: an open time of 10 ms with stages of 300 and
    // 200 us gives events at 10000 and 10300.
    uint64_t ts = r.open_ms * 1000;
    for (int i = 0; i < FRAME_TRACE_STAGES; ++i) {
      const uint32_t dur = r.stages_us[i];
      // Stages without time get no event, so an untimed record does not appear in this export at
      // all.
      if (!dur) continue;
      t.add("%s{\"name\":\"%s\",\"ph\":\"X\",\"ts\":%llu,\"dur\":%llu,\"pid\":1,\"tid\":1,\"args\":{\"seq\":%llu,"
            "\"attempt\":%llu,\"pair_id\":%llu,\"flags\":\"%s\"}}",
            first ? "" : ",", kStageNames[i], (unsigned long long)ts, (unsigned long long)dur,
            (unsigned long long)r.seq, (unsigned long long)r.attempt, (unsigned long long)r.pair_id, flags);
      ts += dur;
      first = false;
    }
  });
  t.add("]}");
  return t.finish();
}

}  // extern "C"
