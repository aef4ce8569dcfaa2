// devices/spu/spu_diag.cpp — read-only views of the SPU for diagnostics.
#include <cstddef>
#include <cstring>

#include "devices/spu/spu_internal.h"

namespace qv::spu {
namespace {

// Voice v lands in bit v, so voices 0 and 3 running give 0x9. Private voices follow the guest ones
// in the same array and are left out; spu_private_voice_active reports those.
uint32_t active_guest_mask() {
  uint32_t mask = 0;
  for (int v = 0; v < kGuestVoices; ++v)
    if (s_spu.voices[v].active) mask |= 1u << v;
  return mask;
}

// The main volume on the register's 15-bit scale.
int16_t main_volume_15(uint32_t side) {
  const uint16_t reg = s_spu.regs[kMainVolL + side];
  // With bit 15 set the volume is swept, so the live value is the sweep's 16-bit level, halved to
  // the 15-bit scale.
  if (reg & 0x8000) return static_cast<int16_t>(s_spu.sweep_main[side].level / 2);
  // The left shift drops bit 15 and puts bit 14 in the sign position; shifting back extends it.
  // 0x3FFF stays 16383, 0x4000 becomes -16384.
  return static_cast<int16_t>(static_cast<int16_t>(reg << 1) >> 1);
}

}  // namespace
}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

// Like the other views here, this does not catch up: it shows the state after the last mixed
// frame, so a caller wanting the present guest cycle runs spu_catch_up first.
void spu_debug_info(SpuDebugInfo *out) {
  if (!out) return;
  *out = SpuDebugInfo{};
  out->control = s_spu.regs[kCtrl];
  out->active_mask = active_guest_mask();
  out->main_volume_left = main_volume_15(0);
  out->main_volume_right = main_volume_15(1);
  out->cd_volume_left = s_spu.regs[kCdVolL];
  out->cd_volume_right = s_spu.regs[kCdVolR];
  out->key_on_count = s_spu.key_on_count;
  out->render_frames = s_spu.render_frames;
  out->nonzero_frames = s_spu.nonzero_frames;
  out->last_peak = s_spu.last_peak;
  out->peak = s_spu.peak;
  out->cd_frames_buffered = s_cd_audio_ring.count;
  out->cd_push_frames = s_cd_audio_ring.push_frames;
  out->cd_overflow_frames = s_cd_audio_ring.overflow_frames;
  out->cd_underflow_frames = s_cd_audio_ring.underflow_frames;
}

SpuVoiceState *spu_get_voice_state(uint32_t voice, SpuVoiceState *out) {
  if (!out) return nullptr;
  *out = SpuVoiceState{};
  // An out-of-range voice, private ones included, yields a zeroed record rather than null; only a
  // null out returns null.
  if (voice >= static_cast<uint32_t>(kGuestVoices)) return out;
  const SpuVoice &v = s_spu.voices[voice];
  const uint16_t *r = voice_regs(static_cast<int>(voice));
  out->active = v.active;
  out->volume_left = r[kVoiceVolL];
  out->volume_right = r[kVoiceVolR];
  out->pitch = r[kVoicePitch];
  out->start_address = r[kVoiceStart];
  out->adsr_low = r[kVoiceAdsrLo];
  out->adsr_high = r[kVoiceAdsrHi];
  out->repeat_address = r[kVoiceRepeat];
  out->addr = v.addr;
  out->loop_addr = v.loop_addr;
  out->flags = v.flags;
  out->index = static_cast<uint8_t>(v.index);
  out->counter = static_cast<uint16_t>(v.counter);
  out->level = v.level;
  out->phase = v.phase;
  out->current_volume_left = effective_volume(r[kVoiceVolL], s_spu.sweep_voice[voice][0]);
  out->current_volume_right = effective_volume(r[kVoiceVolR], s_spu.sweep_voice[voice][1]);
  return out;
}

void spu_get_global_state(SpuGlobalState *out) {
  if (!out) return;
  *out = SpuGlobalState{};
  out->control = s_spu.regs[kCtrl];
  out->main_volume_left = s_spu.regs[kMainVolL];
  out->main_volume_right = s_spu.regs[kMainVolR];
  out->kon_latch = s_spu.kon_latch & 0xFFFFFF;
  out->koff_latch = s_spu.koff_latch & 0xFFFFFF;
  out->pitch_mod_mask = reg_pair(kPmonLo);
  out->noise_mask = reg_pair(kNoiseLo);
  out->reverb_send_mask = reg_pair(kRevSendLo);
  out->endx_latch = s_spu.endx_latch & 0xFFFFFF;
  out->active_mask = active_guest_mask();
  out->irq_flag = s_spu.irq_flag;
  // Mirrors the control bit handed to the reverb step. finish_frame runs the reverb and mixes its
  // output even when this is 0.
  out->reverb_enable = (s_spu.regs[kCtrl] & kCtrlReverbWrite) ? 1 : 0;
  // Address registers count 8-byte units: 0x0200 means byte 0x1000.
  out->irq_address = static_cast<uint32_t>(s_spu.regs[kIrqAddr]) * 8;
  out->reverb_base = static_cast<uint32_t>(s_spu.regs[kRevBase]) * 8;
  out->reverb_cur = s_spu.rev_cur;
  // An even byte offset, 0 to 0x3FE, shared by the four capture areas.
  out->capture_pos = s_spu.capture_pos;
  out->noise_lfsr = s_spu.noise_lfsr;
  for (int v = 0; v < kGuestVoices; ++v) {
    if (s_spu.regs[8 * v + kVoiceVolL] & 0x8000) out->sweep_left_mask |= 1u << v;
    if (s_spu.regs[8 * v + kVoiceVolR] & 0x8000) out->sweep_right_mask |= 1u << v;
  }
  // Bit 0 is left and bit 1 right, so 3 means both are swept.
  out->main_sweep_bits = ((s_spu.regs[kMainVolL] >> 15) & 1) | (((s_spu.regs[kMainVolR] >> 15) & 1) << 1);
}

size_t spu_ram_peek(uint32_t position, void *dst, size_t length) {
  if (!dst || position > kRamMask) return 0;
  // Clips at the end of sound RAM instead of wrapping: 64 bytes asked at 0x7FFF0 give 16.
  // Comparing with the remaining space avoids overflow in position + length.
  const size_t n = length < kRamBytes - position ? length : kRamBytes - position;
  std::memcpy(dst, &ram[position], n);
  return n;
}

}  // extern "C"

// These checks pin the sizes and offsets of the records, so a reordered or resized field stops the
// build.
static_assert(sizeof(SpuDebugInfo) == 80 && offsetof(SpuDebugInfo, render_frames) == 24 &&
              offsetof(SpuDebugInfo, cd_frames_buffered) == 48);
static_assert(sizeof(SpuVoiceState) == 40 && offsetof(SpuVoiceState, addr) == 20 &&
              offsetof(SpuVoiceState, level) == 32 && offsetof(SpuVoiceState, current_volume_left) == 36);
static_assert(sizeof(SpuGlobalState) == 72 && offsetof(SpuGlobalState, irq_flag) == 36 &&
              offsetof(SpuGlobalState, noise_lfsr) == 56 && offsetof(SpuGlobalState, main_sweep_bits) == 68);
