// devices/spu/spu_banks.cpp — host sample banks and private voices for mods.
//
// Mods add sound without touching the guest's voices or sound RAM: banks 1..31
// hold SPU ADPCM blocks in host memory (addresses are offsets into the bank,
// with sound RAM's 19-bit wrap), a guest voice can be bound to a bank for one
// key-on, and 24 private voices (mixer voices 24..47) play from banks with
// their own register blocks after the guest voices. Banks are host data: no
// snapshot carries them. Refusals return 0 and change nothing.
#include <cstring>
#include <memory>
#include <new>

#include "devices/spu/spu_internal.h"

namespace qv::spu {
namespace {

constexpr uint32_t kMaxBankBytes = kRamBytes;

struct SampleBank {
  std::unique_ptr<uint8_t[]> data;
  uint32_t length = 0;
};
SampleBank banks[kBanks];  // entry 0 unused: bank 0 is sound RAM

}  // namespace

const uint8_t *bank_block(uint32_t bank, uint32_t a) {
  if (bank == 0 || bank >= kBanks) return nullptr;
  const SampleBank &b = banks[bank];
  if (!b.data || b.length < 16 || a > b.length - 16) return nullptr;
  return &b.data[a];
}

bool bank_registered(uint32_t bank) { return bank > 0 && bank < kBanks && banks[bank].data; }

void banks_free_all() {
  for (SampleBank &b : banks) {
    b.data.reset();
    b.length = 0;
  }
}

}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

int spu_register_sample_bank(uint32_t bank, const void *data, uint32_t length) {
  if (bank == 0 || bank >= kBanks || !data || length == 0 || length > kMaxBankBytes || length % 16) return 0;
  SampleBank &b = banks[bank];
  if (b.data) return b.length == length && std::memcmp(b.data.get(), data, length) == 0;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
  if (!copy) return 0;
  std::memcpy(copy.get(), data, length);
  b.data = std::move(copy);
  b.length = length;
  return 1;
}

int spu_bind_next_voice_bank(uint32_t voice, uint32_t bank) {
  if (voice >= static_cast<uint32_t>(kGuestVoices) || bank >= kBanks) return 0;
  if (bank != 0 && !bank_registered(bank)) return 0;
  s_spu.voices[voice].next_bank = bank;
  return 1;
}

int spu_private_voice_play(uint32_t voice, uint32_t bank, const uint16_t *regs, uint32_t mode) {
  if (voice >= static_cast<uint32_t>(kPrivateVoices) || !bank_registered(bank) || !regs || mode > 3) return 0;
  s_spu.private_enabled = 1;
  uint16_t *r = s_spu.private_regs[voice];
  std::memcpy(r, regs, sizeof s_spu.private_regs[voice]);
  s_spu.private_modes[voice] = static_cast<uint8_t>(mode);
  const int vi = kGuestVoices + static_cast<int>(voice);
  SpuVoice &v = s_spu.voices[vi];
  v = SpuVoice{};
  v.active = 1;
  v.bank = bank;
  v.index = kBlockSamples;
  v.phase = kAttack;
  v.addr = (static_cast<uint32_t>(r[kVoiceStart]) << 3) & 0x7FFF0u;
  v.loop_addr = (static_cast<uint32_t>(r[kVoiceRepeat]) << 3) & 0x7FFF0u;
  for (int side = 0; side < 2; ++side) {
    SpuSweep &sw = s_spu.sweep_voice[vi][side];
    if (!(r[side] & 0x8000)) sw.level = static_cast<int16_t>(r[side] << 1);
    sw.counter = 0;
  }
  ++s_spu.key_on_count;
  spu_event_record(SPU_EVENT_KEYON, vi, v.addr);
  return 1;
}

void spu_private_voice_stop(uint32_t mask) {
  for (int k = 0; k < kPrivateVoices; ++k) {
    SpuVoice &v = s_spu.voices[kGuestVoices + k];
    if (!(mask & (1u << k)) || !v.active) continue;
    spu_event_record(SPU_EVENT_KEYOFF, kGuestVoices + k, v.addr);
    v.phase = kRelease;
    v.env_counter = 0;
  }
}

int spu_private_voice_volume(uint32_t voice, uint16_t left, uint16_t right) {
  if (voice >= static_cast<uint32_t>(kPrivateVoices)) return 0;
  const int vi = kGuestVoices + static_cast<int>(voice);
  const uint16_t values[2] = {left, right};
  for (int side = 0; side < 2; ++side) {
    s_spu.private_regs[voice][side] = values[side];
    SpuSweep &sw = s_spu.sweep_voice[vi][side];
    if (!(values[side] & 0x8000)) sw.level = static_cast<int16_t>(values[side] << 1);
    sw.counter = 0;
  }
  return 1;
}

uint32_t spu_private_voice_active(void) {
  uint32_t mask = 0;
  for (int k = 0; k < kPrivateVoices; ++k)
    if (s_spu.voices[kGuestVoices + k].active) mask |= 1u << k;
  return mask;
}

}  // extern "C"
