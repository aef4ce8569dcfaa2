// tests/guest/mini_machine.cpp — see mini_machine.h.
#include "tests/guest/mini_machine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "guest/bios/include/bios_abi.h"

namespace qv_test {
namespace {

constexpr uint32_t kCyclesPerFrame = 564480;  // NTSC: 33,868,800 Hz / 60
constexpr uint32_t kCyclesPerLine = 2146;
constexpr uint32_t kCyclesPerDot = 5;

// Words of a GP0 command by opcode: 0 unknown, -1 polyline.
int gp0_words(uint32_t op) {
  if (op == 0x02) return 3;
  if (op == 0x1F) return 0;
  if (op < 0x20) return 1;
  // Indexed by opcode bits 2 to 4, and the counts include the command word itself. Opcode 0x38
  // gives index 6 and so 8 words: four colours, the first inside the command word, and four
  // vertices.
  static const int kPoly[8] = {4, 7, 5, 9, 6, 9, 8, 12};
  if (op < 0x40) return kPoly[(op - 0x20) >> 2];
  if (op < 0x48) return 3;
  if (op < 0x50) return -1;
  if (op < 0x58) return 4;
  if (op < 0x60) return -1;
  static const int kRect[8] = {3, 4, 2, 3, 2, 3, 2, 3};
  if (op < 0x80) return kRect[(op - 0x60) >> 2];
  if (op < 0xA0) return 4;
  if (op < 0xE0) return 3;
  if (op < 0xF0 || op == 0xFF) return 1;
  return 0;
}

uint16_t rgb15(uint32_t c) {
  // Keeps the top five bits of each component, with red lowest: 0xFF8040 has red 8, green 16 and
  // blue 31, which gives 0x7E08.
  return uint16_t(((c & 0xFF) >> 3) | (((c >> 8) & 0xFF) >> 3) << 5 | (((c >> 16) & 0xFF) >> 3) << 10);
}

// Exception codes (Cause bits 2 to 6) the machine raises besides interrupts
// and SYSCALL.
constexpr uint32_t kExcAdEL = 4;       // address error on a load
constexpr uint32_t kExcAdES = 5;       // address error on a store
constexpr uint32_t kExcReserved = 10;  // reserved instruction

// Primary opcodes the R3000A does not define (the later MIPS levels' 64-bit,
// likely-branch and cache operations among them): they raise the
// reserved-instruction exception. Coprocessor opcodes are not among them.
bool reserved_opcode(uint32_t op) {
  return (op >= 0x14 && op <= 0x1F) || op == 0x27 || op == 0x2C || op == 0x2D || op == 0x2F ||
         (op >= 0x34 && op <= 0x37) || op >= 0x3C;
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

}  // namespace

MiniMachine::MiniMachine(std::vector<uint8_t> rom) : rom_(std::move(rom)) {
  // The fixed size keeps the ROM offsets used by load independent of the length of the image
  // passed in.
  rom_.resize(BIOS_ROM_BYTES, 0);
  cop0_[12] = 0x00400000;  // BEV set at reset
}

void MiniMachine::fail(const std::string &why) {
  // The first reason wins; a later failure or one after an exit changes nothing. The current step
  // still runs on until it returns, and run then leaves its loop.
  if (stop_ == Stop::None) {
    stop_ = Stop::Fatal;
    fatal_ = why;
  }
}

MiniMachine::Stop MiniMachine::run(uint64_t max_instructions) {
  // Clearing the last stop lets a caller continue with another run. The breakpoint is tested
  // before the step, so the instruction there has not executed yet, and a run that starts on it
  // returns at once; move the breakpoint first to go on. The limit counts steps, including those
  // that only enter an interrupt.
  stop_ = Stop::None;
  for (uint64_t i = 0; i < max_instructions && stop_ == Stop::None; i++) {
    if (pc_ == breakpoint_) return Stop::Breakpoint;
    step();
  }
  return stop_ == Stop::None ? Stop::Limit : stop_;
}

// ---- Memory ----

uint32_t MiniMachine::load(uint32_t addr, int size) {
  if (addr >= 0xC0000000 && addr < 0xFFFE0000) return 0;
  if (addr >= 0xFFFE0000) return 0;
  // Dropping the top three bits makes the cached and uncached segments reach the same memory:
  // 0x80010000 and 0xA0010000 both become 0x00010000.
  uint32_t phys = addr & 0x1FFFFFFF;
  const uint8_t *p = nullptr;
  // The 2 MB of RAM repeat through the first 8 MB, so 0x200010 reads the byte at 0x10.
  if (phys < 0x800000) p = &ram_[phys & 0x1FFFFF];
  else if (phys >= 0x1F800000 && phys < 0x1F800400) p = &scratch_[phys & 0x3FF];
  else if (phys >= 0x1FC00000 && phys < 0x1FC80000) p = &rom_[phys & 0x7FFFF];
  else if (phys >= 0x1F801000 && phys < 0x1F803000) {
    // Devices are read as whole words and the wanted bytes shifted down: a byte load at 0x1F801071
    // returns bits 8 to 15 of i_stat_. A narrow load therefore has the same side effects as a full
    // one.
    uint32_t w = io_read(phys & ~3u);
    w >>= 8 * (phys & 3);
    return size == 4 ? w : size == 2 ? (w & 0xFFFF) : (w & 0xFF);
  }
  if (!p) return 0;
  // Starting from zero makes narrow loads zero-extended; the sign-extending instructions do their
  // part in step.
  uint32_t v = 0;
  std::memcpy(&v, p, size_t(size));
  return v;
}

uint32_t MiniMachine::read32(uint32_t addr) { return load(addr, 4); }
// Takes the same path as a guest store, so it reaches the device registers and is dropped while
// the cache is isolated.
void MiniMachine::write32(uint32_t addr, uint32_t value) { store(addr, value, 4); }

void MiniMachine::store(uint32_t addr, uint32_t value, int size) {
  if (cop0_[12] & 0x10000) return;  // cache isolated: the store stays in the cache
  if (addr >= 0xC0000000) return;   // cache control and KSEG2
  uint32_t phys = addr & 0x1FFFFFFF;
  // ROM has no case below, so p stays null for it and the store is ignored.
  uint8_t *p = nullptr;
  if (phys < 0x800000) p = &ram_[phys & 0x1FFFFF];
  else if (phys >= 0x1F800000 && phys < 0x1F800400) p = &scratch_[phys & 0x3FF];
  else if (phys >= 0x1F801000 && phys < 0x1F803000) {
    io_write(phys, value, size);
    return;
  }
  if (p) std::memcpy(p, &value, size_t(size));
}

uint32_t MiniMachine::io_read(uint32_t phys) {
  if (phys == 0x1F801070) return i_stat_;
  if (phys == 0x1F801074) return i_mask_;
  if (phys == 0x1F8010F0) return dpcr_;
  if (phys == 0x1F8010F4) return dicr_read();
  if (phys >= 0x1F801080 && phys < 0x1F8010F0) {
    // Channel registers lie 16 bytes apart: 0x1F8010A8 is channel 2, register 8, its control word.
    uint32_t ch = (phys - 0x1F801080) >> 4, reg = phys & 0xF;
    return reg == 0 ? madr_[ch] : reg == 4 ? bcr_[ch] : reg == 8 ? chcr_[ch] : 0;
  }
  if (phys >= 0x1F801100 && phys < 0x1F801130) {
    Timer &t = timers_[(phys - 0x1F801100) >> 4];
    switch (phys & 0xF) {
      case 0: return t.count;
      case 4: {
        // The reached-target (0x800) and wrapped (0x1000) flags are handed out once: the read
        // returns them and then clears them.
        uint32_t m = t.mode;
        t.mode &= ~0x1800u;
        return m;
      }
      case 8: return t.target;
    }
    return 0;
  }
  if (phys == 0x1F801810) return gpuread();
  // Bits 26 and 28 are constantly set because commands finish within the write that completes
  // them, so the GPU is never busy. Bit 27 is set only while a VRAM read still has pixels to
  // deliver.
  if (phys == 0x1F801814)
    return (1u << 26) | (1u << 28) | (rd_i_ < rd_n_ ? 1u << 27 : 0) | (dma_dir_ << 29) |
           (display_enabled_ ? 0 : 1u << 23);
  return 0;
}

void MiniMachine::io_write(uint32_t phys, uint32_t value, int size) {
  // This has to precede the size test below, which would drop the byte write.
  if (phys == 0x1F802023 && size == 1) {
    tty_.push_back(char(value & 0xFF));
    return;
  }
  if (size != 4 || (phys & 3)) return;  // SPU and other narrow registers: ignored
  // Writing 0 to a bit acknowledges that interrupt and writing 1 leaves it: with 0x9 pending,
  // 0xFFFFFFFE leaves 0x8.
  if (phys == 0x1F801070) i_stat_ &= value | ~0x7FFu;
  else if (phys == 0x1F801074) i_mask_ = value & 0x7FF;
  else if (phys >= 0x1F801080 && phys < 0x1F801100) dma_write(phys, value);
  else if (phys >= 0x1F801100 && phys < 0x1F801130) {
    Timer &t = timers_[(phys - 0x1F801100) >> 4];
    switch (phys & 0xF) {
      case 0: t.count = value & 0xFFFF; break;
      case 4:
        // A mode write drops both reached flags and restarts the count. It is also what re-arms a
        // one-shot timer, whose enable bits timer_tick cleared when it fired.
        t.mode = (value & 0x3FF) | 0x400;
        t.count = 0;
        t.frac = 0;
        break;
      case 8: t.target = value & 0xFFFF; break;
    }
  } else if (phys == 0x1F801810) gp0_write(value);
  else if (phys == 0x1F801814) gp1_write(value);
}

// ---- Devices ----

void MiniMachine::tick(uint32_t cycles) {
  cycles_ += cycles;
  for (int n = 0; n < 3; n++) {
    Timer &t = timers_[n];
    // Cycles per count: 1 unless the mode selects the dot clock, the line clock or, for timer 2,
    // the system clock divided by 8.
    uint32_t per = 1;
    if (n == 0 && (t.mode & 0x100)) per = kCyclesPerDot;
    if (n == 1 && (t.mode & 0x100)) per = kCyclesPerLine;
    if (n == 2 && (t.mode & 0x200)) per = 8;
    // Left-over cycles carry over in frac; at 8 cycles per count, eight calls with one cycle make
    // a single count.
    t.frac += cycles;
    if (t.frac >= per) {
      timer_tick(n, t.frac / per);
      t.frac %= per;
    }
  }
  // A loop, so that a tick longer than a frame would still count each vertical blank.
  while (cycles_ >= next_vblank_) {
    next_vblank_ += kCyclesPerFrame;
    frames_++;
    raise(0);
  }
}

void MiniMachine::timer_tick(int n, uint32_t ticks) {
  Timer &t = timers_[n];
  auto fire = [&] {
    raise(4 + uint32_t(n));
    // Without the repeat bit 0x40, both interrupt enables go off, so the timer stays silent until
    // its mode is written again.
    if (!(t.mode & 0x40)) t.mode &= ~0x30u;  // one-shot
  };
  while (ticks) {
    // Each pass jumps straight to the next event instead of counting singly. A count already at
    // the target has a full circle to go. With count 10 and target 5, to_target is 0xFFFB and
    // to_wrap 0xFFF6, so the wrap comes first and the target 5 ticks later.
    uint32_t to_target = (t.target - t.count) & 0xFFFF;
    if (to_target == 0) to_target = 0x10000;
    uint32_t to_wrap = 0x10000 - t.count;
    uint32_t step = std::min({ticks, to_target, to_wrap});
    t.count = (t.count + step) & 0xFFFF;
    ticks -= step;
    // Both this test and the next can hold in one pass: with target 0 the count arrives there by
    // wrapping, and both flags are set.
    if (step == to_target) {
      t.mode |= 0x800;
      if (t.mode & 0x10) fire();
      if (t.mode & 0x08) t.count = 0;
    }
    if (step == to_wrap) {
      t.mode |= 0x1000;
      if (t.mode & 0x20) fire();
    }
  }
}

uint32_t MiniMachine::dicr_read() const {
  // Bit 31 is never stored but derived on each read: bit 15 forces it, otherwise it needs the
  // master enable (bit 23) and at least one channel flag in bits 24 to 30.
  bool irq = (dicr_ & 0x8000) || ((dicr_ & 0x800000) && (dicr_ & 0x7F000000));
  return dicr_ | (irq ? 0x80000000u : 0);
}

void MiniMachine::dma_write(uint32_t phys, uint32_t value) {
  if (phys == 0x1F8010F0) {
    dpcr_ = value;
    return;
  }
  if (phys == 0x1F8010F4) {
    // Interrupt 3 follows the rising edge of bit 31, so its state is taken before the register
    // changes; a write that leaves it set raises nothing new.
    bool before = dicr_read() >> 31;
    // The two exclusive-ors take the bits in 0x00FF807F from value and keep the others. The next
    // line then clears the channel flags that were written as 1.
    dicr_ = ((value ^ dicr_) & 0x00FF807F) ^ dicr_;
    dicr_ &= ~(value & 0x7F000000);
    if (!before && (dicr_read() >> 31)) raise(3);
    return;
  }
  uint32_t ch = (phys - 0x1F801080) >> 4;
  if (ch > 6) return;
  switch (phys & 0xF) {
    case 0: madr_[ch] = value & 0xFFFFFF; break;
    case 4: bcr_[ch] = value; break;
    case 8:
      chcr_[ch] = value;
      // A transfer needs the start bit and the channel's enable in dpcr_, which for channel 2 is
      // 0x800. It runs to its end inside this store, so the guest never sees it half done.
      if ((value & 0x01000000) && (dpcr_ & (8u << (4 * ch)))) dma_run(int(ch));
      break;
  }
}

void MiniMachine::dma_complete(int ch) {
  // Clearing the start bits 24 and 28 is what a guest polling the control register waits for.
  chcr_[ch] &= ~0x11000000u;
  // The flag is kept only if the master enable and the channel's own enable are set: channel 2 is
  // enabled by 0x40000 and reports in 0x4000000.
  if ((dicr_ & 0x800000) && (dicr_ & (1u << (16 + ch)))) {
    bool before = dicr_read() >> 31;
    dicr_ |= 1u << (24 + ch);
    if (!before) raise(3);
  }
}

void MiniMachine::dma_run(int ch) {
  // The mask in both helpers keeps addresses word-aligned and inside the 2 MB of RAM.
  auto get32 = [&](uint32_t a) {
    uint32_t v;
    std::memcpy(&v, &ram_[a & 0x1FFFFC], 4);
    return v;
  };
  auto put32 = [&](uint32_t a, uint32_t v) { std::memcpy(&ram_[a & 0x1FFFFC], &v, 4); };
  uint32_t bs = bcr_[ch] & 0xFFFF, ba = bcr_[ch] >> 16;
  if (ch == 6) {
    // Builds an empty linked list downwards, each word pointing to the one below and the last
    // holding the end marker. With n 3 and a 0x100, 0x100 holds 0xFC, 0xFC holds 0xF8 and 0xF8
    // holds 0x00FFFFFF. A count of 0 means 0x10000.
    uint32_t n = bs ? bs : 0x10000, a = madr_[ch] & 0x1FFFFC;
    for (uint32_t i = 0; i < n; i++, a -= 4) put32(a, (i == n - 1) ? 0x00FFFFFF : ((a - 4) & 0xFFFFFF));
  } else if (ch == 2) {
    uint32_t mode = (chcr_[ch] >> 9) & 3, a = madr_[ch] & 0x1FFFFC;
    int32_t step = (chcr_[ch] & 2) ? -4 : 4;
    if (mode == 2) {
      // Each node's header has its word count in the top byte and the next address below it, with
      // bit 23 marking the end. The cap keeps a list that links back to itself from hanging the
      // run.
      for (int nodes = 0; nodes < 1000000; nodes++) {
        uint32_t header = get32(a);
        for (uint32_t i = 1; i <= (header >> 24); i++) gp0_write(get32(a + 4 * i));
        if (header & 0x800000) break;
        a = header & 0x1FFFFC;
      }
    } else {
      // Mode 1 moves ba blocks of bs words; otherwise bs alone is the count, with 0 meaning
      // 0x10000.
      uint32_t words = mode == 1 ? bs * ba : (bs ? bs : 0x10000);
      for (uint32_t i = 0; i < words; i++, a += uint32_t(step)) {
        if (chcr_[ch] & 1) gp0_write(get32(a));
        else if (mode == 1) put32(a, gpuread());
      }
      madr_[ch] = a & 0xFFFFFF;
    }
  }
  // Channels other than 2 and 6 move no data here but still complete, so a guest waiting for them
  // goes on.
  dma_complete(ch);
}

void MiniMachine::gp0_write(uint32_t word) {
  // An upload in progress claims every word as two pixels before any decoding, or pixel data would
  // be taken for commands. With an odd pixel count the upper half of the last word is dropped.
  // Coordinates wrap at the edges of VRAM.
  if (up_i_ < up_n_) {
    for (int half = 0; half < 2 && up_i_ < up_n_; half++, up_i_++) {
      uint32_t x = (up_x_ + up_i_ % up_w_) & 1023, y = (up_y_ + up_i_ / up_w_) & 511;
      vram_[y * 1024 + x] = uint16_t(word >> (16 * half));
    }
    return;
  }
  if (polyline_) {
    // The vertices of a polyline are skipped until its terminator, since their number is not known
    // beforehand.
    if ((word & 0xF000F000) == 0x50005000) polyline_ = false;
    return;
  }
  if (gp0_have_ == 0) {
    uint32_t op = word >> 24;
    int n = gp0_words(op);
    if (n == 0) {
      fail("GPU GP0 unknown command " + hex(word));
      return;
    }
    // Counted at the first word, so a command whose parameters have not all arrived is included.
    gp0_counts_[op]++;
    if (n < 0) {
      polyline_ = true;
      return;
    }
    gp0_needed_ = n;
  }
  gp0_buf_[size_t(gp0_have_++)] = word;
  if (gp0_have_ == gp0_needed_) {
    gp0_have_ = 0;
    gp0_execute();
  }
}

void MiniMachine::gp0_execute() {
  // For shorter commands the second and third words are left over from earlier ones; the two cases
  // below use them only for opcodes that take three words. Other commands leave VRAM untouched.
  uint32_t op = gp0_buf_[0] >> 24, w1 = gp0_buf_[1], w2 = gp0_buf_[2];
  if (op == 0x02) {
    uint32_t x0 = w1 & 0x3F0, y0 = (w1 >> 16) & 0x1FF;
    // The fill width is rounded up to a multiple of 16, so 17 becomes 32, while a width or height
    // of 0 fills nothing.
    uint32_t w = ((w2 & 0x3FF) + 15) & ~15u, h = (w2 >> 16) & 0x1FF;
    uint16_t c = rgb15(gp0_buf_[0]);
    for (uint32_t y = 0; y < h; y++)
      for (uint32_t x = 0; x < w; x++) vram_[((y0 + y) & 511) * 1024 + ((x0 + x) & 1023)] = c;
  } else if (op >= 0xA0 && op < 0xE0) {
    uint32_t x = w1 & 0x3FF, y = (w1 >> 16) & 0x1FF;
    // Unlike in a fill, a size of 0 means the maximum here, 1024 or 512. Only the cursor is set
    // up: gp0_write then consumes the upload, and gpuread delivers the download.
    uint32_t w = (w2 & 0x3FF) ? (w2 & 0x3FF) : 1024, h = ((w2 >> 16) & 0x1FF) ? ((w2 >> 16) & 0x1FF) : 512;
    if (op < 0xC0) {
      up_x_ = x, up_y_ = y, up_w_ = w, up_h_ = h, up_i_ = 0, up_n_ = w * h;
    } else {
      rd_x_ = x, rd_y_ = y, rd_w_ = w, rd_h_ = h, rd_i_ = 0, rd_n_ = w * h;
    }
  }
}

uint32_t MiniMachine::gpuread() {
  // Delivers two pixels per call, the first in the low half, and moves the cursor shared by CPU
  // loads and DMA. Once the area is used up the result is 0.
  uint32_t v = 0;
  for (int half = 0; half < 2 && rd_i_ < rd_n_; half++, rd_i_++) {
    uint32_t x = (rd_x_ + rd_i_ % rd_w_) & 1023, y = (rd_y_ + rd_i_ / rd_w_) & 511;
    v |= uint32_t(vram_[y * 1024 + x]) << (16 * half);
  }
  return v;
}

void MiniMachine::gp1_write(uint32_t word) {
  uint32_t cmd = (word >> 24) & 0x3F;
  switch (cmd) {
    // A reset falls through because it must also drop a partly received command, polyline or
    // upload. VRAM keeps its contents.
    case 0x00:
      display_enabled_ = false;
      dma_dir_ = 0;
      gp1_mode_ = 0;
      [[fallthrough]];
    case 0x01:
      gp0_have_ = 0;
      polyline_ = false;
      up_n_ = up_i_ = 0;
      break;
    case 0x03: display_enabled_ = !(word & 1); break;
    case 0x04: dma_dir_ = word & 3; break;
    case 0x08: gp1_mode_ = word & 0xFF; break;
    default:
      if (cmd == 0x02 || (cmd >= 0x05 && cmd <= 0x07) || (cmd >= 0x10 && cmd <= 0x1F)) break;
      fail("GPU GP1 unknown command " + hex(word));
  }
}

// ---- CPU ----

void MiniMachine::address_error(uint32_t code, uint32_t vaddr, uint32_t pc, bool in_delay) {
  cop0_[8] = vaddr;  // BadVaddr
  exception(code, pc, in_delay);
}

void MiniMachine::exception(uint32_t code, uint32_t pc, bool in_delay) {
  uint32_t &cause = cop0_[13];
  // Replaces only the exception code and the delay-slot bit; the pending interrupt bits must
  // survive.
  cause = (cause & ~0x8000007Cu) | (code << 2) | (in_delay ? 0x80000000u : 0);
  // For a fault in a delay slot the return address is the branch, so that both run again: a fault
  // at 0x80010004 gives 0x80010000.
  cop0_[14] = in_delay ? pc - 4 : pc;
  uint32_t &sr = cop0_[12];
  // Pushes the three-level stack of mode and interrupt-enable pairs. The new current pair is 0,
  // kernel mode with interrupts off: low bits 0x01 become 0x04.
  sr = (sr & ~0x3Fu) | ((sr << 2) & 0x3C);
  set_pc((sr & 0x400000) ? 0xBFC00180 : 0x80000080);
  branch_ = true;  // suppresses the delay-slot bookkeeping of the faulting step
}

void MiniMachine::step() {
  uint32_t &sr = cop0_[12], &cause = cop0_[13];
  // Cause bit 10 follows the interrupt line at every step instead of latching, so it falls once
  // the guest acknowledges or masks the source.
  if (i_stat_ & i_mask_ & 0x7FF) cause |= 0x400;
  else cause &= ~0x400u;
  // Tested before the fetch, so the return address names an instruction that has not run yet.
  if ((sr & 1) && (sr & cause & 0x400)) {
    exception(0, pc_, delay_slot_);
    return;
  }

  uint32_t cur = pc_;
  bool in_delay = delay_slot_;
  if (cur & 3) {
    fail("misaligned instruction fetch at " + hex(cur));
    return;
  }
  uint32_t phys = cur & 0x1FFFFFFF;
  if (!(phys < 0x800000 || (phys >= 0x1FC00000 && phys < 0x1FC80000))) {
    fail("instruction fetch outside RAM and ROM at " + hex(cur));
    return;
  }
  uint32_t ins = load(cur, 4);
  // The program counter advances before execution and a branch changes only next_pc_, which gives
  // the delay slot: a jump at 0x1000 to 0x2000 leaves pc_ at 0x1004, and 0x2000 follows after
  // that.
  pc_ = next_pc_;
  next_pc_ += 4;
  branch_ = false;
  bool is_branch = false;

  uint32_t op = ins >> 26, rs = (ins >> 21) & 31, rt = (ins >> 16) & 31, rd = (ins >> 11) & 31;
  uint32_t sa = (ins >> 6) & 31, fn = ins & 63;
  uint32_t imm = uint32_t(int32_t(int16_t(ins & 0xFFFF))), uimm = ins & 0xFFFF;
  // Both operands are read before any register is written, so a jump that links into its own
  // source register still uses the old target.
  uint32_t a = r_[rs], b = r_[rt];
  // Register 0 must stay zero, so writes to it are discarded.
  auto wr = [&](uint32_t n, uint32_t v) { if (n) r_[n] = v; };
  auto jump = [&](uint32_t target) {
    next_pc_ = target;
    is_branch = true;
  };
  auto branch = [&](bool taken) {
    is_branch = true;
    if (taken) next_pc_ = cur + 4 + (imm << 2);
  };
  // The sum is checked in 64 bits. Overflow ends the run as fatal instead of raising a guest
  // exception, and the destination register keeps its value.
  auto overflow = [&](int64_t v) {
    if (v != int64_t(int32_t(v))) {
      fail("arithmetic overflow at " + hex(cur));
      return true;
    }
    return false;
  };
  uint32_t ea = a + imm;

  switch (op) {
    case 0x00:
      switch (fn) {
        case 0x00: wr(rd, b << sa); break;
        case 0x02: wr(rd, b >> sa); break;
        case 0x03: wr(rd, uint32_t(int32_t(b) >> sa)); break;
        case 0x04: wr(rd, b << (a & 31)); break;
        case 0x06: wr(rd, b >> (a & 31)); break;
        case 0x07: wr(rd, uint32_t(int32_t(b) >> (a & 31))); break;
        case 0x08: jump(a); break;
        case 0x09: wr(rd, cur + 8); jump(a); break;
        case 0x0C: exception(8, cur, in_delay); return;
        case 0x0D: {
          uint32_t code = (ins >> 6) & 0xFFFFF;
          // This one BREAK code is how a guest program ends, with its status in register 4; other
          // codes are fatal.
          if (code == BIOS_EXIT_BREAK_CODE) {
            stop_ = Stop::Exited;
            exit_status_ = int32_t(r_[4]);
          } else {
            fail("BREAK " + hex(code) + " at " + hex(cur));
          }
          return;
        }
        case 0x10: wr(rd, hi_); break;
        case 0x11: hi_ = a; break;
        case 0x12: wr(rd, lo_); break;
        case 0x13: lo_ = a; break;
        case 0x18: {
          int64_t p = int64_t(int32_t(a)) * int32_t(b);
          lo_ = uint32_t(p), hi_ = uint32_t(uint64_t(p) >> 32);
          break;
        }
        case 0x19: {
          uint64_t p = uint64_t(a) * b;
          lo_ = uint32_t(p), hi_ = uint32_t(p >> 32);
          break;
        }
        case 0x1A:
          // Division by zero does not trap: the quotient becomes -1 or 1 and the remainder is the
          // dividend. The case of 0x80000000 by -1 is set apart because that division overflows,
          // which is undefined in C++.
          if (b == 0) lo_ = int32_t(a) >= 0 ? 0xFFFFFFFF : 1, hi_ = a;
          else if (a == 0x80000000 && b == 0xFFFFFFFF) lo_ = 0x80000000, hi_ = 0;
          else lo_ = uint32_t(int32_t(a) / int32_t(b)), hi_ = uint32_t(int32_t(a) % int32_t(b));
          break;
        case 0x1B:
          if (b == 0) lo_ = 0xFFFFFFFF, hi_ = a;
          else lo_ = a / b, hi_ = a % b;
          break;
        case 0x20: if (!overflow(int64_t(int32_t(a)) + int32_t(b))) wr(rd, a + b); break;
        case 0x21: wr(rd, a + b); break;
        case 0x22: if (!overflow(int64_t(int32_t(a)) - int32_t(b))) wr(rd, a - b); break;
        case 0x23: wr(rd, a - b); break;
        case 0x24: wr(rd, a & b); break;
        case 0x25: wr(rd, a | b); break;
        case 0x26: wr(rd, a ^ b); break;
        case 0x27: wr(rd, ~(a | b)); break;
        case 0x2A: wr(rd, int32_t(a) < int32_t(b)); break;
        case 0x2B: wr(rd, a < b); break;
        default: exception(kExcReserved, cur, in_delay); return;
      }
      break;
    case 0x01: {
      bool taken = (rt & 1) ? int32_t(a) >= 0 : int32_t(a) < 0;
      // The link register is written whether or not the branch is taken.
      if ((rt & 0x1E) == 0x10) wr(31, cur + 8);
      branch(taken);
      break;
    }
    case 0x02: jump((cur & 0xF0000000) | ((ins & 0x3FFFFFF) << 2)); break;
    case 0x03: wr(31, cur + 8); jump((cur & 0xF0000000) | ((ins & 0x3FFFFFF) << 2)); break;
    case 0x04: branch(a == b); break;
    case 0x05: branch(a != b); break;
    case 0x06: branch(int32_t(a) <= 0); break;
    case 0x07: branch(int32_t(a) > 0); break;
    case 0x08: if (!overflow(int64_t(int32_t(a)) + int32_t(imm))) wr(rt, a + imm); break;
    case 0x09: wr(rt, a + imm); break;
    case 0x0A: wr(rt, int32_t(a) < int32_t(imm)); break;
    case 0x0B: wr(rt, a < imm); break;
    case 0x0C: wr(rt, a & uimm); break;
    case 0x0D: wr(rt, a | uimm); break;
    case 0x0E: wr(rt, a ^ uimm); break;
    case 0x0F: wr(rt, uimm << 16); break;
    case 0x10:
      // A write to Cause changes only the software interrupt bits 8 and 9. The third case returns
      // from an exception by popping what exception pushed, so low bits 0x04 become 0x01 again.
      if (rs == 0x00) wr(rt, cop0_[rd]);
      else if (rs == 0x04) cop0_[rd] = (rd == 13) ? ((cop0_[13] & ~0x300u) | (b & 0x300)) : b;
      else if (rs == 0x10 && fn == 0x10) sr = (sr & ~0xFu) | ((sr >> 2) & 0xF);
      else fail("unsupported COP0 instruction " + hex(ins));
      break;
    // Loaded values reach the register at once; there is no load delay slot, so the next
    // instruction already sees them.
    case 0x20: wr(rt, uint32_t(int32_t(int8_t(load(ea, 1))))); break;
    case 0x24: wr(rt, load(ea, 1)); break;
    case 0x21:
    case 0x25:
      // The alignment test precedes the access, so a faulting load touches no device and leaves
      // the register as it was.
      if (ea & 1) { address_error(kExcAdEL, ea, cur, in_delay); return; }
      wr(rt, op == 0x21 ? uint32_t(int32_t(int16_t(load(ea, 2)))) : load(ea, 2));
      break;
    case 0x23:
      if (ea & 3) { address_error(kExcAdEL, ea, cur, in_delay); return; }
      wr(rt, load(ea, 4));
      break;
    case 0x22: {
      uint32_t w = load(ea & ~3u, 4), k = ea & 3;
      // With k 1, the low two bytes of the aligned word become the upper half and the register
      // keeps its lower half.
      wr(rt, (b & (0x00FFFFFFu >> (8 * k))) | (w << (24 - 8 * k)));
      break;
    }
    case 0x26: {
      uint32_t w = load(ea & ~3u, 4), k = ea & 3;
      // An offset of 0 is handled apart because the mask would need a shift by 32, undefined in
      // C++. With k 1 the register keeps its top byte and takes the upper three bytes of the word.
      wr(rt, k == 0 ? w : (b & (0xFFFFFFFFu << (32 - 8 * k))) | (w >> (8 * k)));
      break;
    }
    case 0x28: store(ea, b, 1); break;
    case 0x29:
      if (ea & 1) { address_error(kExcAdES, ea, cur, in_delay); return; }
      store(ea, b, 2);
      break;
    case 0x2B:
      if (ea & 3) { address_error(kExcAdES, ea, cur, in_delay); return; }
      store(ea, b, 4);
      break;
    case 0x2A: {
      uint32_t w = load(ea & ~3u, 4), k = ea & 3;
      // Merges into the aligned word and stores it whole: with k 1, the top two bytes of the
      // register replace the word's low half.
      store(ea & ~3u, k == 3 ? b : (w & (0xFFFFFF00u << (8 * k))) | (b >> (24 - 8 * k)), 4);
      break;
    }
    case 0x2E: {
      uint32_t w = load(ea & ~3u, 4), k = ea & 3;
      store(ea & ~3u, k == 0 ? b : (b << (8 * k)) | (w & (0xFFFFFFFFu >> (32 - 8 * k))), 4);
      break;
    }
    default:
      // Undefined opcodes are the guest's to handle through its exception vector; defined ones
      // that this machine does not model end the run.
      if (reserved_opcode(op)) exception(kExcReserved, cur, in_delay);
      else fail("unsupported instruction " + hex(ins) + " at " + hex(cur));
      return;
  }
  instructions_++;
  // Each instruction that gets here costs one cycle. Devices advance after it, so an interrupt
  // raised now is seen at the start of the next step.
  tick(1);
  // An untaken branch has a delay slot too, so is_branch is set regardless of the outcome.
  if (!branch_) delay_slot_ = is_branch;
}

bool MiniMachine::load_exe(const std::vector<uint8_t> &exe, std::string &error) {
  auto u32 = [&](size_t off) {
    uint32_t v;
    std::memcpy(&v, &exe[off], 4);
    return v;
  };
  if (exe.size() < 2052 || std::memcmp(exe.data(), "PS-X EXE", 8) != 0) {
    error = "not a PS-X EXE";
    return false;
  }
  uint32_t pc = u32(0x10), gp = u32(0x14), taddr = u32(0x18), tsize = u32(0x1C);
  uint32_t baddr = u32(0x28), bsize = u32(0x2C), saddr = u32(0x30), ssize = u32(0x34);
  // The body must be exactly as long as the header says and fit into RAM, as the copy below relies
  // on both.
  if (exe.size() != 2048 + size_t(tsize) || (taddr & 0x1FFFFFFF) + tsize > ram_.size()) {
    error = "PS-X EXE size does not match its header";
    return false;
  }
  std::memcpy(&ram_[taddr & 0x1FFFFF], exe.data() + 2048, tsize);
  for (uint32_t i = 0; i < bsize; i++) ram_[(baddr + i) & 0x1FFFFF] = 0;
  r_[28] = gp;
  // A stack base of 0 keeps the present stack pointer. Registers other than 28 and 29 keep what
  // the boot left in them.
  if (saddr) r_[29] = saddr + ssize;
  set_pc(pc);
  return true;
}

}  // namespace qv_test
