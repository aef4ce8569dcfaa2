// tests/guest/mini_machine.h — a small, slow reference machine for checking
// our guest code (the built-in BIOS and the guest test programs) in tests,
// independent of the runtime: an R3000A interpreter with branch delay slots,
// COP0 exceptions and RFE (misaligned loads and stores raise address errors
// with BadVaddr, undefined opcodes the reserved-instruction exception), the
// cache-isolation bit, and just enough devices:
// interrupt controller, three root counters, vertical blank, DMA channels 2
// (GPU block, linked list) and 6 (OTC), and a GPU front end that keeps VRAM
// transfers and counts commands. One instruction costs one cycle; loads
// write their register at once (the guest code never relies on the load
// delay). Character output is taken from the BIOS's TTY port store, and a
// BREAK with the BIOS exit code ends the run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv_test {

class MiniMachine {
 public:
  enum class Stop { None, Exited, Fatal, Limit, Breakpoint };

  explicit MiniMachine(std::vector<uint8_t> rom);

  // Runs until the program exits, a fatal condition, the instruction limit,
  // or (when set) the breakpoint pc is about to execute.
  Stop run(uint64_t max_instructions);
  void set_breakpoint(uint32_t pc) { breakpoint_ = pc; }

  // Loads a PS-X EXE as a fast boot does (payload, bss cleared, pc, gp and
  // sp from the header). Returns false with a reason for a bad file.
  bool load_exe(const std::vector<uint8_t> &exe, std::string &error);

  uint32_t read32(uint32_t addr);
  void write32(uint32_t addr, uint32_t value);  // a bus store, as the CPU makes it
  uint32_t reg(int n) const { return r_[n]; }
  void set_reg(int n, uint32_t v) { if (n) r_[n] = v; }
  uint32_t pc() const { return pc_; }
  void set_pc(uint32_t pc) { pc_ = pc; next_pc_ = pc + 4; delay_slot_ = false; }
  uint32_t cop0(int n) const { return cop0_[n]; }

  const std::string &tty() const { return tty_; }
  const std::string &fatal() const { return fatal_; }
  int exit_status() const { return exit_status_; }
  uint64_t frames() const { return frames_; }
  uint64_t instructions() const { return instructions_; }
  uint32_t gp0_count(uint8_t opcode) const { return gp0_counts_[opcode]; }
  bool display_enabled() const { return display_enabled_; }
  const std::vector<uint16_t> &vram() const { return vram_; }
  uint32_t gp1_display_mode() const { return gp1_mode_; }

 private:
  struct Timer {
    uint32_t count = 0, mode = 0, target = 0, frac = 0;
  };

  void step();
  void exception(uint32_t code, uint32_t pc, bool in_delay);
  void address_error(uint32_t code, uint32_t vaddr, uint32_t pc, bool in_delay);
  void fail(const std::string &why);
  void tick(uint32_t cycles);
  void timer_tick(int n, uint32_t ticks);
  void raise(uint32_t line) { i_stat_ |= 1u << line; }

  uint32_t load(uint32_t addr, int size);
  void store(uint32_t addr, uint32_t value, int size);
  uint32_t io_read(uint32_t phys);
  void io_write(uint32_t phys, uint32_t value, int size);

  void dma_write(uint32_t phys, uint32_t value);
  void dma_run(int ch);
  void dma_complete(int ch);
  uint32_t dicr_read() const;
  void gp0_write(uint32_t word);
  void gp0_execute();
  void gp1_write(uint32_t word);
  uint32_t gpuread();

  std::vector<uint8_t> rom_;
  std::vector<uint8_t> ram_ = std::vector<uint8_t>(2 * 1024 * 1024, 0);
  std::array<uint8_t, 1024> scratch_{};
  std::array<uint32_t, 32> r_{};
  std::array<uint32_t, 32> cop0_{};
  uint32_t pc_ = 0xBFC00000, next_pc_ = 0xBFC00004, hi_ = 0, lo_ = 0;
  bool delay_slot_ = false, branch_ = false;
  uint32_t breakpoint_ = 0xFFFFFFFF;

  uint64_t cycles_ = 0, instructions_ = 0, frames_ = 0, next_vblank_ = 564480;
  uint32_t i_stat_ = 0, i_mask_ = 0;
  std::array<Timer, 3> timers_{};
  std::array<uint32_t, 7> madr_{}, bcr_{}, chcr_{};
  uint32_t dpcr_ = 0x07654321, dicr_ = 0;

  std::vector<uint16_t> vram_ = std::vector<uint16_t>(1024 * 512, 0);
  std::array<uint32_t, 16> gp0_buf_{};
  int gp0_needed_ = 0, gp0_have_ = 0;
  bool polyline_ = false;
  uint32_t up_x_ = 0, up_y_ = 0, up_w_ = 0, up_h_ = 0, up_i_ = 0, up_n_ = 0;
  uint32_t rd_x_ = 0, rd_y_ = 0, rd_w_ = 0, rd_h_ = 0, rd_i_ = 0, rd_n_ = 0;
  uint32_t dma_dir_ = 0, gp1_mode_ = 0;
  bool display_enabled_ = false;
  std::array<uint32_t, 256> gp0_counts_{};

  Stop stop_ = Stop::None;
  std::string tty_, fatal_;
  int exit_status_ = 0;
};

}  // namespace qv_test
