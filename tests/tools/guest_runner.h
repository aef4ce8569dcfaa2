// tests/tools/guest_runner.h — runs translated guest programs on the real
// runtime bus for the translator's tests and benchmark: boots the execution
// core, loads a PS-X EXE into RAM, and dispatches through the generated game
// table the way the runtime's dispatcher does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "psx_dispatch_layout.h"
#include "tools/translate/elf32.h"

namespace qv::testing {

// A guest address no program uses: functions the tests call return to it.
constexpr uint32_t kReturnSentinel = 0x80FFFF00u;
constexpr uint32_t kStackTop = 0x801FFF00u;

class GuestMachine {
 public:
  // Boots the core with an empty BIOS ROM, loads the executable and reads
  // the symbols of its ELF file. Problems are kept in error().
  GuestMachine(const PsxGameDispatchLayout *layout, const std::string &exe, const std::string &elf);

  CPUState cpu{};

  // Loads another translated executable beside the first one (at its own
  // address) and makes its tables the ones run() uses.
  bool load(const PsxGameDispatchLayout *layout, const std::string &exe, const std::string &elf);

  // Makes the tables of an executable loaded before the ones run() uses.
  void use(const PsxGameDispatchLayout *layout) { layout_ = layout; }

  uint32_t sym(const std::string &name);  // 0 (and an error) when missing
  const GameDispatchEntry *row(uint32_t addr) const;

  // Calls fn with a0..a3 and runs until it returns to kReturnSentinel.
  // Returns false (and keeps the reason in error()) when the run goes
  // elsewhere.
  bool call(uint32_t fn, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0);
  // Dispatches from pc until pc becomes stop; at most max_dispatches.
  bool run(uint32_t pc, uint32_t stop, uint64_t max_dispatches = 10'000'000);
  const std::string &error() const { return error_; }

  uint32_t read32(uint32_t addr) const;
  void write32(uint32_t addr, uint32_t value);
  std::vector<uint8_t> ram() const;
  void set_ram(const std::vector<uint8_t> &bytes);

  const PsxGameDispatchLayout *layout() const { return layout_; }
  const qv::translate::ElfFile &elf() const { return elf_; }

 private:
  const PsxGameDispatchLayout *layout_ = nullptr;
  qv::translate::ElfFile elf_;
  std::string error_;
};

}  // namespace qv::testing
