// devices/spu/spu.cpp — the SPU's outside: the register file as the guest reads
// and writes it, sound-RAM transfers (manual and DMA channel 4), and reset.
//
// Every access catches the mixer up first, so the guest always sees the SPU
// at the current cycle. The written value is always stored in the register
// file first; some registers then act, and some read back live state.
#include <cstring>

#include "devices/spu/audio_trace.h"
#include "devices/spu/spu_internal.h"
#include "devices/spu/spu_shadow.h"

namespace qv::spu {
namespace {

constexpr uint32_t kMirrorBase = kRegEnd;  // 0x1F801E00: current voice volumes

uint16_t status_word() {
  const uint16_t ctrl = s_spu.regs[kCtrl];
  return static_cast<uint16_t>((ctrl & 0x3F) | (s_spu.irq_flag ? 0x40 : 0) | ((ctrl & 0x20) << 2) |
                               (((s_spu.capture_pos >> 9) & 1) << 11));
}

// A volume register reads the sweep's live level while it is in sweep mode.
uint16_t volume_read(uint16_t reg, const SpuSweep &sw) {
  return (reg & 0x8000) ? static_cast<uint16_t>(sw.level) : reg;
}

// Sweep mode only restarts the sweep's counter (the level carries on from
// where it is); fixed mode also sets the level, so a later switch to sweep
// mode starts from the fixed volume.
void volume_write(uint16_t value, SpuSweep &sw) {
  if (!(value & 0x8000)) sw.level = static_cast<int16_t>(value << 1);
  sw.counter = 0;
}

void manual_write(uint16_t value) {
  const uint32_t a = s_spu.transfer_addr;
  spu_irq_check_if_enabled(a, 2);
  if (a + 1 <= kRamMask) {
    ram[a] = static_cast<uint8_t>(value);
    ram[a + 1] = static_cast<uint8_t>(value >> 8);
  }
  s_spu.transfer_addr = (a + 2) & kRamMask;
}

void write_register(uint32_t idx, uint16_t value) {
  if (idx < 8u * kGuestVoices) {
    const uint32_t v = idx >> 3;
    switch (idx & 7) {
      case kVoiceVolL:
      case kVoiceVolR: volume_write(value, s_spu.sweep_voice[v][idx & 1]); break;
      case kVoiceRepeat: s_spu.voices[v].loop_addr = (static_cast<uint32_t>(value) << 3) & 0x7FFF0u; break;
      default: break;
    }
    return;
  }
  switch (idx) {
    case kMainVolL:
    case kMainVolR: volume_write(value, s_spu.sweep_main[idx - kMainVolL]); break;
    case kKonLo:
      s_spu.kon_latch = (s_spu.kon_latch & 0xFFFF0000u) | value;
      key_on(value);
      break;
    case kKonHi:
      s_spu.kon_latch = (s_spu.kon_latch & 0xFFFFu) | static_cast<uint32_t>(value) << 16;
      key_on(static_cast<uint32_t>(value & 0xFF) << 16);
      break;
    case kKoffLo:
      s_spu.koff_latch = (s_spu.koff_latch & 0xFFFF0000u) | value;
      key_off(value);
      break;
    case kKoffHi:
      s_spu.koff_latch = (s_spu.koff_latch & 0xFFFFu) | static_cast<uint32_t>(value) << 16;
      key_off(static_cast<uint32_t>(value & 0xFF) << 16);
      break;
    case kRevBase: s_spu.rev_cur = static_cast<uint32_t>(value) << 3; break;
    case kIrqAddr: spu_irq_check_if_enabled(s_spu.transfer_addr, 2); break;
    case kTransferAddr:
      s_spu.transfer_addr = static_cast<uint32_t>(value) << 3;
      spu_irq_check_if_enabled(s_spu.transfer_addr, 2);
      break;
    case kTransferData: manual_write(value); break;
    case kCtrl:
      if (!(value & kCtrlIrqEnable)) s_spu.irq_flag = 0;  // acknowledge
      else spu_irq_check_if_enabled(s_spu.transfer_addr, 2);
      break;
    default: break;
  }
}

uint16_t read_register(uint32_t idx) {
  if (idx < 8u * kGuestVoices) {
    const uint32_t v = idx >> 3;
    switch (idx & 7) {
      case kVoiceVolL:
      case kVoiceVolR: return volume_read(s_spu.regs[idx], s_spu.sweep_voice[v][idx & 1]);
      case kVoiceLevel: return static_cast<uint16_t>(s_spu.voices[v].level);
      default: return s_spu.regs[idx];
    }
  }
  switch (idx) {
    case kMainVolL:
    case kMainVolR: return volume_read(s_spu.regs[idx], s_spu.sweep_main[idx - kMainVolL]);
    case kEndxLo: return static_cast<uint16_t>(s_spu.endx_latch);
    case kEndxHi: return static_cast<uint16_t>(s_spu.endx_latch >> 16);
    case kStat: return status_word();
    case kCurMainL:
    case kCurMainR: {
      const uint32_t r = kMainVolL + (idx - kCurMainL);
      return static_cast<uint16_t>(effective_volume(s_spu.regs[r], s_spu.sweep_main[idx - kCurMainL]));
    }
    default: return s_spu.regs[idx];
  }
}

}  // namespace
}  // namespace qv::spu

using namespace qv::spu;

extern "C" {

void spu_init(void) {
  banks_free_all();
  std::memset(ram, 0, sizeof ram);
  s_spu = SpuState{};
  events_clear();
  rings_reset();
  spu_shadow_reset();
  mixer_reset();
}

uint32_t spu_read(uint32_t addr) {
  spu_catch_up();
  if (addr >= kRegBase && addr < kRegEnd) return read_register((addr - kRegBase) >> 1);
  if (addr >= kMirrorBase && addr < kMirrorEnd) {
    const uint32_t v = (addr - kMirrorBase) >> 2, side = (addr >> 1) & 1;
    return static_cast<uint16_t>(effective_volume(s_spu.regs[8 * v + side], s_spu.sweep_voice[v][side]));
  }
  return 0;
}

void spu_write(uint32_t addr, uint32_t value) {
  spu_catch_up();
  if (addr < kRegBase || addr >= kRegEnd) return;
  audio_trace_event(AUDIO_TRACE_REG, static_cast<int>(addr), static_cast<int>(value));
  const uint32_t idx = (addr - kRegBase) >> 1;
  s_spu.regs[idx] = static_cast<uint16_t>(value);
  write_register(idx, static_cast<uint16_t>(value));
}

uint32_t spu_ctrl_read(void) { return s_spu.regs[kCtrl]; }

void spu_dma_write(uint32_t word) {
  spu_catch_up();
  const uint32_t a = s_spu.transfer_addr;
  spu_irq_check_if_enabled(a, 4);
  if (a + 3 <= kRamMask) std::memcpy(&ram[a], &word, 4);  // little-endian host
  s_spu.transfer_addr = (a + 4) & kRamMask;
}

uint32_t spu_dma_read(void) {
  spu_catch_up();
  const uint32_t a = s_spu.transfer_addr;
  spu_irq_check_if_enabled(a, 4);
  uint32_t word = 0;
  if (a + 3 <= kRamMask) std::memcpy(&word, &ram[a], 4);
  s_spu.transfer_addr = (a + 4) & kRamMask;
  return word;
}

int spu_dma_ready(void) { return 1; }

uint8_t *spu_get_ram(void) { return ram; }
uint8_t *spu_get_ram_ptr(void) { return ram; }
size_t spu_get_ram_bytes(void) { return kRamBytes; }

}  // extern "C"
