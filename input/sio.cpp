/*
 * Models both serial ports as sixteen-bit registers with no device behind them. Reads and writes
 * find their port's entry in one shared table by address, and an address outside the window reads
 * 0 or is ignored. Only MODE, CTRL and BAUD are stored; DATA and STAT answer constants and drop
 * writes. The scheduler functions hold no state and report no event.
 */
#include "input/sio.h"

namespace {
constexpr uint32_t kStatIdle = 0x0005;  // TX ready (bit 0) and TX empty (bit 2)
constexpr uint32_t kNoAnswer = 0xFF;    // the bus floats high when nothing answers

struct SioPortRegs {
  uint16_t mode, ctrl, baud;
};
struct SioState {
  SioPortRegs port[2];
};
SioState s;

// 0x1F801040.. port 0, 0x1F801050.. port 1; register offset within the port.
SioPortRegs *port_of(uint32_t addr) {
  if (addr < 0x1F801040u || addr >= 0x1F801060u) return nullptr;
  // Bit 4 of the address picks the port: 0x1F801048 gives 0, 0x1F801058 gives 1.
  return &s.port[(addr >> 4) & 1];
}
}  // namespace

extern "C" uint32_t sio_read(uint32_t addr) {
  SioPortRegs *p = port_of(addr);
  if (!p) return 0;
  switch (addr & 0xF) {
    case 0x0: return kNoAnswer;
    case 0x4: return kStatIdle;
    case 0x8: return p->mode;
    case 0xA: return p->ctrl;
    case 0xE: return p->baud;
    default: return 0;
  }
}

extern "C" void sio_write(uint32_t addr, uint32_t value) {
  SioPortRegs *p = port_of(addr);
  if (!p) return;
  switch (addr & 0xF) {
    case 0x8: p->mode = uint16_t(value); break;
    case 0xA: p->ctrl = uint16_t(value); break;
    case 0xE: p->baud = uint16_t(value); break;
    default: break;
  }
}

extern "C" uint32_t sio_cycles_to_irq(uint32_t) { return 0xFFFFFFFFu; }
extern "C" void sio_advance(uint32_t) {}
extern "C" int sio_tick(int) { return 0; }
extern "C" uint32_t sio_get_seq(void) { return 0; }
extern "C" int32_t sio_card_protocol_active(void) { return 0; }
extern "C" int sio_hold_present_for_card(void) { return 0; }
extern "C" void sio_card_handoff_on_imask(uint32_t, uint32_t) {}
