// devices/spu/spu_events.cpp — the SPU event ring: key-on, key-off, loop ends and
// interrupts, with the voice's registers at that moment (diagnostics).
#include <cstring>

#include "devices/spu/spu_internal.h"
#include "diag/trace/seq_ring.h"
#include "runtime/include/psx_host.h"

namespace qv::spu {
namespace {

constexpr uint32_t kEventEntries = 1u << 20;

// Only entries recorded since the last reset are ever read back, so a reset
// need not touch the 32 MiB of the ring: it only counts from 0 again.
qv::diag::SeqRing<SpuEvent, kEventEntries> ring;

}  // namespace

namespace {
// Events of a voice-major batch, staged with their frame: at most one block
// fetch per voice and frame.
struct StagedEvent {
  uint16_t frame;
  uint8_t kind, voice;
  uint32_t value;
};
constexpr uint32_t kStageEntries = kVoices * kBatchFrames;
StagedEvent s_staged[kStageEntries];
StagedEvent s_sorted[kStageEntries];
uint32_t s_frame_starts[kBatchFrames + 1];
uint32_t s_staged_count = 0;
int32_t s_defer_frame = -1;  // -1: events are recorded at once

void record_now(uint8_t kind, uint32_t voice, uint32_t value) {
  SpuEvent &e = ring.push_numbered(SpuEvent{});
  e.frame = psx_host_frame32();
  e.kind = kind;
  e.voice = static_cast<uint8_t>(voice);
  e.value = value;
  if (voice < static_cast<uint32_t>(kVoices)) {
    const uint16_t *r = voice_reg_block(static_cast<int>(voice));
    e.pitch = r[kVoicePitch];
    e.adsr = r[kVoiceAdsrLo] | static_cast<uint32_t>(r[kVoiceAdsrHi]) << 16;
    e.volume_left = r[kVoiceVolL];
    e.volume_right = r[kVoiceVolR];
  }
}
}  // namespace

void spu_event_record(uint8_t kind, uint32_t voice, uint32_t value) {
  if (s_defer_frame < 0) {
    record_now(kind, voice, value);
    return;
  }
  s_staged[s_staged_count++] = {static_cast<uint16_t>(s_defer_frame), kind, static_cast<uint8_t>(voice), value};
}

void events_defer_begin() {
  s_staged_count = 0;
  s_defer_frame = 0;
}

void events_defer_frame(uint32_t frame) { s_defer_frame = static_cast<int32_t>(frame); }

// Records the staged events in frame order. Voices were mixed in ascending
// order, so a stable counting sort by frame gives the order in which a
// frame-by-frame mix would have recorded them.
void events_defer_end() {
  s_defer_frame = -1;
  if (!s_staged_count) return;
  std::memset(s_frame_starts, 0, sizeof s_frame_starts);
  for (uint32_t k = 0; k < s_staged_count; ++k) ++s_frame_starts[s_staged[k].frame + 1];
  for (uint32_t f = 0; f < kBatchFrames; ++f) s_frame_starts[f + 1] += s_frame_starts[f];
  for (uint32_t k = 0; k < s_staged_count; ++k) s_sorted[s_frame_starts[s_staged[k].frame]++] = s_staged[k];
  for (uint32_t k = 0; k < s_staged_count; ++k) record_now(s_sorted[k].kind, s_sorted[k].voice, s_sorted[k].value);
  s_staged_count = 0;
}

void events_clear() { ring.total = 0; }

}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

uint64_t spu_event_total(void) { return ring.total; }

size_t spu_event_get(SpuEvent *dst, size_t count) {
  if (!dst || count == 0) return 0;
  const uint64_t n = count < ring.size() ? count : ring.size();
  for (uint64_t i = 0; i < n; ++i) dst[i] = ring.at(ring.total - n + i);
  return static_cast<size_t>(n);
}

void spu_event_reset(void) { events_clear(); }

}  // extern "C"

static_assert(sizeof(SpuEvent) == 32);
