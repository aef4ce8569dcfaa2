// tools/translate/settings.h — the translator's inputs besides the image:
// the [recompiler] section of a game.toml, a BIOS profile, and seed files.
// Every reader throws TranslateError with one sentence.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/translate/program.h"

namespace qv::translate {

struct RecompilerPatchSetting {
  std::string id;
  uint32_t address = 0, expected = 0, replacement = 0;
};

// The keys of game.toml's [recompiler] that concern translation.
struct RecompilerSettings {
  std::string seeds;                  // resolved path
  std::string out_dir;                // resolved path
  bool strict = true;
  std::string discovery = "whole-image";
  std::string out_stem;               // derived from the exe name when absent
  std::vector<RecompilerPatchSetting> patches;
  std::vector<uint32_t> mod_function_entry_funcs;
  std::vector<uint32_t> mod_instruction_sites;
};

RecompilerSettings read_game_recompiler(const std::string &game_toml);

// The widescreen sites translated code calls the engine at, from a game.toml
// with a [widescreen] table (read and checked by the configuration loader,
// so the whole file must load); none without one.
WsSites read_game_widescreen_sites(const std::string &game_toml);

// The immediate-selector sites ([[mod_immediate.sites]]) of a game.toml, by
// physical address, checked as the configuration loader checks them; none
// without the table.
std::multimap<uint32_t, ImmediateSite> read_game_immediate_sites(const std::string &game_toml);

// A BIOS profile: the image, its copy ranges and the BIOS-specific tables.
struct BiosCopyRange {
  std::string name;
  uint32_t rom_lo = 0, rom_hi = 0;  // ROM addresses of the image that is copied
  uint32_t ram_lo = 0;              // RAM address it is copied to
  uint32_t runtime_base = 0;        // address the code runs at
  bool dispatch_ram = false;        // looked up by RAM address ("ram") or ROM address ("rom")
  bool kernel_bless = false;        // the verified kernel window
};

struct BiosVectorTable {
  uint32_t ram_addr = 0, index_reg = 0, table_rom_addr = 0, table_count = 0, table_ram_addr = 0;
};

struct BiosInstallSlotSetting {
  uint32_t ram_addr = 0, len = 16;
  int resume = 0;  // 0 jalr, 1 fallthrough, 2 none
};

struct BiosProfile {
  std::string name, id;
  std::string image_path;
  uint32_t load_address = 0, entry_pc = 0, text_size = 0;
  bool redistributable = false;
  std::string seeds, out_dir, out_stem;
  bool strict = true;
  std::vector<BiosVectorTable> vectors;
  std::vector<std::pair<uint32_t, uint32_t>> aliases;  // ram_addr, target_key
  std::vector<BiosCopyRange> copies;
  std::vector<BiosInstallSlotSetting> install_slots;
  uint32_t shell_entry_phys = 0, deliver_event_ret = 0;
  std::vector<Seed> layout_seeds;  // code entries a layout description names
};

BiosProfile read_bios_profile(const std::string &path);

// A BIOS layout description, the small "key=value" file our own BIOS build
// writes beside its ROM ('#' starts a comment; numbers in any C base). The
// keys the translator reads: kernel_ram_lo, kernel_ram_hi, kernel_rom_off
// (kernel window), shell_ram, shell_rom_off, shell_size (the shell: where it
// runs, where it lies in the ROM, how long it is), shell_entry_phys,
// deliver_event_ret, image_id, rom_file, elf (files beside the layout),
// bundled (default 1), and the code entries reset_entry,
// bev_exception_entry, exception_handler, return_from_exception,
// a0_dispatch, b0_dispatch, c0_dispatch, change_thread, kernel_init,
// shell_entry, flush_cache, tty_putc, exit. It becomes the equivalent
// profile.
BiosProfile read_bios_layout(const std::string &path, std::string &elf_path);

// A seed file: one function entry per line, "<hex address> [name]"; '#'
// starts a comment.
std::vector<Seed> read_seeds(const std::string &path);

uint32_t parse_hex(const std::string &text, const std::string &field);
std::string derive_out_stem(const std::string &name);

}  // namespace qv::translate
