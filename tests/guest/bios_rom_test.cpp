// tests/guest/bios_rom_test.cpp — the built-in BIOS as built: ROM size and
// images, the layout description against the linked symbols and the fixed
// ABI, and the code forms the runtime depends on (RAM vectors, kernel
// variables, ChangeThread, the exception return, the exit BREAK).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "guest/bios/include/bios_abi.h"
#include "tests/guest/bios_files.h"

namespace {

using qv_test::Elf32;

// Every test compares up to three views of one build: the layout values, the ELF symbols and the
// ROM bytes. A fatal failure in SetUp keeps the test body from running, so the bodies can rely on
// a loaded ROM of the full size.
class BiosRom : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(files_.error.empty()) << files_.error;
    ASSERT_EQ(files_.rom.size(), BIOS_ROM_BYTES) << "openbios.bin missing or of the wrong size";
  }

  static uint32_t key(const std::string &k) { return files_.key(k); }
  static uint32_t sym(const std::string &name) { return files_.sym(name); }
  static uint32_t rom_word(uint32_t off) { return files_.rom_word(off); }
  // ROM offset of a kernel RAM address (inside the copied image).
  static uint32_t kernel_rom_offset(uint32_t ram) { return key("kernel_rom_off") + (ram - key("kernel_ram_lo")); }

  static inline const qv_test::BiosFiles &files_ = qv_test::bios_files();
  // This reference and the next bind to members of files_, so they have to be declared after it.
  static inline const Elf32 &elf_ = files_.elf;
  static inline const std::vector<uint8_t> &rom_ = files_.rom;
};

TEST_F(BiosRom, LayoutMatchesTheFixedAbi) {
  struct Case {
    const char *key;
    uint32_t want;
  };
  const Case cases[] = {
      {"rom_size", BIOS_ROM_BYTES},
      {"rom_base", BIOS_ROM_BASE},
      {"reset_entry", BIOS_ROM_BASE},
      {"bev_exception_entry", BIOS_BEV_ENTRY},
      {"kernel_ram_lo", BIOS_KERNEL_RAM_LO},
      {"kernel_rom_off", BIOS_KERNEL_ROM_OFF},
      {"shell_ram", BIOS_SHELL_RAM},
      {"shell_entry", BIOS_SHELL_RAM},
      {"shell_entry_phys", BIOS_SHELL_ENTRY_PHYS},
      {"shell_rom_off", BIOS_SHELL_ROM_OFF},
      {"exit_break_code", BIOS_EXIT_BREAK_CODE},
  };
  for (const auto &c : cases) EXPECT_EQ(key(c.key), c.want) << c.key;
  // These three values are read from the map directly because key() would parse them as
  // hexadecimal numbers. For the hash only the length is checked: 256 bits are 64 hex digits.
  EXPECT_EQ(files_.layout.at("image_id"), "OPENBIOS");
  EXPECT_EQ(files_.layout.at("rom_file"), "openbios.bin");
  EXPECT_EQ(files_.layout.at("rom_sha256").size(), 64u);
}

TEST_F(BiosRom, LayoutMatchesTheLinkedSymbols) {
  struct Case {
    const char *key;
    const char *symbol;
  };
  const Case cases[] = {
      {"reset_entry", "rom_reset"},
      {"bev_exception_entry", "rom_bev_exception"},
      {"flush_cache", "rom_flush_cache"},
      {"kernel_ram_lo", "__kernel_window_start"},
      {"kernel_ram_hi", "__kernel_window_end"},
      {"kernel_image_end", "__kernel_image_end"},
      {"kernel_bss_end", "__kernel_bss_end"},
      {"kernel_init", "kernel_init"},
      {"exception_handler", "kernel_exception_entry"},
      {"return_from_exception", "kernel_return_from_exception"},
      {"a0_dispatch", "kernel_a0_dispatch"},
      {"b0_dispatch", "kernel_b0_dispatch"},
      {"c0_dispatch", "kernel_c0_dispatch"},
      {"change_thread", "kernel_change_thread"},
      {"deliver_event_ret", "deliver_event_ret"},
      {"tty_putc", "bios_tty_putc"},
      {"exit", "bios_exit"},
      {"vector_templates", "kernel_vector_templates"},
      {"sysvar_template", "kernel_sysvar_template"},
      {"shell_ram", "__shell_start"},
      {"shell_entry", "shell_main"},
  };
  for (const auto &c : cases) EXPECT_EQ(key(c.key), sym(c.symbol)) << c.key;
  // The symbols are full addresses while these keys are offsets or a size, so the matching base is
  // subtracted first.
  EXPECT_EQ(key("kernel_rom_off"), sym("__kernel_rom") - BIOS_ROM_BASE);
  EXPECT_EQ(key("shell_rom_off"), sym("__shell_rom") - BIOS_ROM_BASE);
  EXPECT_EQ(key("shell_size"), sym("__shell_image_end") - BIOS_SHELL_RAM);
}

TEST_F(BiosRom, WindowsStayInsideTheirLimits) {
  EXPECT_LT(key("kernel_ram_lo"), key("kernel_ram_hi"));
  EXPECT_LE(key("kernel_ram_hi"), key("kernel_image_end"));
  EXPECT_LE(key("kernel_bss_end"), BIOS_KERNEL_RAM_LIMIT);
  // The end of the kernel image in ROM is its offset plus its length in RAM. It may touch the
  // start of the shell image but not run into it.
  EXPECT_LE(key("kernel_rom_off") + (key("kernel_image_end") - key("kernel_ram_lo")),
            key("shell_rom_off"));
  EXPECT_LE(key("shell_rom_off") + key("shell_size"), BIOS_ROM_BYTES);
  EXPECT_LE(key("shell_size"), BIOS_SHELL_MAX_BYTES);
}

// The ROM holds each piece at its load address, exactly as linked for its run
// address, so the kernel copied to RAM verifies against the ROM.
TEST_F(BiosRom, RomCarriesTheLinkedImages) {
  struct Image {
    const char *what;
    uint32_t run_lo, run_hi, rom_off;
  };
  // Each range is half-open, from run_lo up to but not including run_hi, and rom_off is where its
  // first byte lies in the ROM.
  const Image images[] = {
      {"kernel", key("kernel_ram_lo"), key("kernel_image_end"), key("kernel_rom_off")},
      {"shell", key("shell_ram"), key("shell_ram") + key("shell_size"), key("shell_rom_off")},
      {"boot code", BIOS_ROM_BASE, sym("__rom_code_end"), 0},
  };
  for (const auto &im : images) {
    auto bytes = elf_.read(im.run_lo, im.run_hi - im.run_lo);
    // This has to be fatal, because the next line dereferences the bytes.
    ASSERT_TRUE(bytes) << im.what << ": image not covered by the ELF sections";
    EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), rom_.begin() + im.rom_off)) << im.what;
  }
  EXPECT_NE(rom_word(0), 0u) << "reset vector holds no code";
  EXPECT_EQ(rom_word(key("kernel_rom_off")), BIOS_KERNEL_MAGIC);
  // The kernel image opens with two header words, the magic and then the address of kernel_init.
  EXPECT_EQ(rom_word(key("kernel_rom_off") + 4), key("kernel_init"));
}

// The four RAM stubs, decoded the way the runtime decodes them.
TEST_F(BiosRom, RamVectorTemplatesHaveTheDecodedForms) {
  struct Case {
    const char *what;
    uint32_t lui_hi, addiu_hi, jr, target;
  };
  // The exception stub goes through k0 (LUI, ADDIU, JR), since the interrupted program's other
  // registers must survive until the handler saves them. The call stubs use t0, which a caller
  // does not expect to be kept.
  const Case cases[] = {
      {"0x80 exception", 0x3C1A, 0x275A, 0x03400008, key("exception_handler")},
      {"0xA0 calls", 0x3C08, 0x2508, 0x01000008, key("a0_dispatch")},
      {"0xB0 calls", 0x3C08, 0x2508, 0x01000008, key("b0_dispatch")},
      {"0xC0 calls", 0x3C08, 0x2508, 0x01000008, key("c0_dispatch")},
  };
  uint32_t off = kernel_rom_offset(key("vector_templates"));
  for (const auto &c : cases) {
    uint32_t w0 = rom_word(off), w1 = rom_word(off + 4);
    EXPECT_EQ(w0 >> 16, c.lui_hi) << c.what;
    EXPECT_EQ(w1 >> 16, c.addiu_hi) << c.what;
    EXPECT_EQ(rom_word(off + 8), c.jr) << c.what;
    // The fourth word is the delay slot of the JR and has to be a NOP.
    EXPECT_EQ(rom_word(off + 12), 0u) << c.what;
    // ADDIU sign-extends its immediate, so the halves are added rather than joined: a LUI half of
    // 0x0001 with a low half of 0x9000 gives 0x00010000 - 0x7000 = 0x9000.
    uint32_t target = (w0 << 16) + uint32_t(int32_t(int16_t(w1 & 0xFFFF)));
    EXPECT_EQ(target, c.target) << c.what;
    // The templates lie back to back, four words each, so the order of the table above must follow
    // their order in the ROM.
    off += 16;
  }
}

TEST_F(BiosRom, KernelVariablesNameTheKernelArrays) {
  uint32_t base = kernel_rom_offset(key("sysvar_template"));
  // The template's first word stands for RAM address 0x100, so a variable at 0x108 is read 8 bytes
  // into it.
  auto var = [&](uint32_t addr) { return rom_word(base + (addr - 0x100)); };
  EXPECT_EQ(var(BIOS_VAR_EXCB), sym("k_int_chains"));
  EXPECT_EQ(var(BIOS_VAR_PCB), sym("k_pcb"));
  EXPECT_EQ(var(BIOS_VAR_PCB_SIZE), 4u);
  EXPECT_EQ(var(BIOS_VAR_TCB), sym("k_tcb"));
  EXPECT_EQ(var(BIOS_VAR_TCB_SIZE), BIOS_TCB_DEFAULT_COUNT * BIOS_TCB_BYTES);
  EXPECT_EQ(var(BIOS_VAR_EVCB), sym("k_evcb"));
  EXPECT_EQ(var(BIOS_VAR_EVCB_SIZE), BIOS_EVCB_DEFAULT_COUNT * BIOS_EVCB_BYTES);
  // The size variables above describe the default number of blocks, while the arrays themselves
  // reserve room for the maximum.
  EXPECT_EQ(elf_.symbol("k_tcb")->size, BIOS_TCB_MAX * BIOS_TCB_BYTES);
  EXPECT_EQ(elf_.symbol("k_evcb")->size, BIOS_EVCB_MAX * BIOS_EVCB_BYTES);
  // The arrays live after the verified window and below the program area,
  // and nothing of the kernel covers the exception sentinel word.
  EXPECT_GE(var(BIOS_VAR_TCB), key("kernel_ram_hi"));
  EXPECT_GE(var(BIOS_VAR_EVCB), key("kernel_ram_hi"));
  EXPECT_GT(key("kernel_ram_lo"), BIOS_SENTINEL);
}

// Finds the first index of a word sequence inside a function's code.
int find_sequence(const Elf32 &elf, const char *fn, std::initializer_list<uint32_t> seq) {
  const auto *s = elf.symbol(fn);
  // A missing symbol and a function shorter than the sequence both give -1, so callers test for an
  // index of at least 0.
  if (!s || s->size < 4 * seq.size()) return -1;
  // The last start tried still leaves room for the whole sequence: four words in a 24-byte
  // function are tried at offsets 0, 4 and 8.
  for (uint32_t i = 0; i + 4 * seq.size() <= s->size; i += 4) {
    uint32_t k = 0;
    for (uint32_t w : seq) {
      if (elf.word(s->value + i + 4 * k) != w) break;
      k++;
    }
    // k reaches the full length only when no word differed. The result counts words, not bytes, so
    // a match at byte offset 8 returns 2.
    if (k == seq.size()) return int(i / 4);
  }
  return -1;
}

TEST_F(BiosRom, RuntimeFacingCodeForms) {
  // kA0Is3 is ADDIU a0, zero, 3. The words are compared whole, so an equivalent instruction with
  // another encoding does not match.
  const uint32_t kSyscall = 0x0000000C, kJrRa = 0x03E00008, kNop = 0, kJrK0 = 0x03400008,
                 kRfe = 0x42000010, kA0Is3 = 0x24040003;
  int sc = find_sequence(elf_, "kernel_change_thread", {kA0Is3, kSyscall, kJrRa, kNop});
  EXPECT_GE(sc, 0) << "ChangeThread is not a0 = 3, SYSCALL, JR ra, NOP";

  const auto *rfe = elf_.symbol("kernel_return_from_exception");
  ASSERT_NE(rfe, nullptr);
  // The routine must end in exactly these two words: RFE sits in the delay slot of JR k0, so the
  // previous processor mode comes back together with the jump to the interrupted code.
  EXPECT_EQ(elf_.word(rfe->value + rfe->size - 8), kJrK0);
  EXPECT_EQ(elf_.word(rfe->value + rfe->size - 4), kRfe);
  EXPECT_GE(find_sequence(elf_, "rom_bev_exception", {kJrK0, kRfe}), 0);

  // The code field of BREAK starts at bit 6, above the function code 0x0D; a code of 1 would give
  // 0x4D. It has to be the very first word of the exit routine.
  EXPECT_EQ(elf_.word(key("exit")), 0x0000000Du | (BIOS_EXIT_BREAK_CODE << 6));
  // The routines a host takes over are exported functions of the ELF.
  for (const char *name : {"bios_tty_putc", "bios_exit", "shell_main", "kernel_init"}) {
    const auto *s = elf_.symbol(name);
    ASSERT_NE(s, nullptr) << name;
    // In an ELF symbol, type 2 is STT_FUNC and binding 1 is STB_GLOBAL.
    EXPECT_EQ(s->type, 2) << name << " is not a function symbol";
    EXPECT_EQ(s->bind, 1) << name << " is not global";
    EXPECT_GT(s->size, 0u) << name;
  }
  // The event-handler anchor is the return address of a JALR.
  uint32_t before = elf_.word(key("deliver_event_ret") - 8);
  // A JALR returns past its delay slot, which puts it 8 bytes before the return address. The mask
  // drops the rs and rd fields, so the registers do not matter: JALR ra, t9 is 0x0320F809 and
  // masks to 0x00000009.
  EXPECT_EQ(before & 0xFC1F07FF, 0x00000009u) << "no JALR before deliver_event_ret";
}

}  // namespace
