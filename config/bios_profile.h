// config/bios_profile.h — BIOS profiles: a TOML description of one BIOS
// image (or executable) as input to ahead-of-time translation: where the
// image is, where it lives in the console's address space, and the tables
// translation needs (vector tables, aliases, ROM-to-RAM copy ranges,
// install slots, runtime exports).
//
// A profile describes an image, not a player's preference, so a [runtime]
// table is refused. Nothing in the program reads profiles yet; the reader is
// part of the configuration interface beside load_game_config.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace QuorvalenV4 {

// [[recompiler.bios_vectors]]: a dispatch table the BIOS copies to RAM,
// indexed by a register (A0, B0, C0 style calls).
struct BiosVectorTable {
  uint32_t ram_addr = 0;        // the call vector in RAM
  uint32_t index_reg = 0;       // the register holding the function number
  uint32_t table_rom_addr = 0;  // the table in the image
  uint32_t table_count = 0;     // its entries
  uint32_t table_ram_addr = 0;  // the table's copy in RAM; 0 when not given
};

// [[recompiler.bios_aliases]]: a RAM address that dispatches as target_key.
struct BiosAlias {
  uint32_t ram_addr = 0;
  uint32_t target_key = 0;
};

// [[recompiler.address_model.copy]]: image bytes rom_lo..rom_hi copied to
// RAM at ram_lo.
struct BiosCopyRange {
  std::string name;
  uint32_t rom_lo = 0, rom_hi = 0, ram_lo = 0;
  uint32_t runtime_base = 0;
  bool dispatch_ram = false;  // dispatch_key "ram" (true) or "rom" (false)
  bool kernel_bless = false;
};

// [[recompiler.install_slots]]: a RAM slot the BIOS installs code into.
struct BiosInstallSlot {
  uint32_t ram_addr = 0;
  uint32_t len = 16;
  uint32_t resume = 0;  // 0 "jalr", 1 "fallthrough", 2 "none"
};

struct BiosProfile {
  std::filesystem::path config_path;   // the profile, absolute
  std::filesystem::path project_root;  // find_project_root of the profile
  std::string name;
  std::string id;
  std::filesystem::path image_path;  // rom (else exe), or the same model's image beside it
  uint32_t load_address = 0;
  uint32_t entry_pc = 0;  // load_address when not given
  uint32_t text_size = 0;
  std::string image_sha256;  // as written; empty when not given
  bool redistributable = false;
  std::filesystem::path seeds_path;
  std::filesystem::path out_dir;  // "generated" under the project root when not given
  bool strict = true;
  std::string out_stem;  // the image's file name without .bin/.exe when not given
  std::vector<BiosVectorTable> vectors;
  std::vector<BiosAlias> aliases;
  std::vector<BiosCopyRange> copies;
  std::vector<BiosInstallSlot> install_slots;
  uint32_t shell_entry_phys = 0;   // enables the boot skip; 0 when not given
  uint32_t deliver_event_ret = 0;  // enables the kernel-call HLE tier; 0 when not given
};

// Reads the profile at path (absolute, or relative to the current folder).
// Throws std::runtime_error with one sentence naming the file on a refusal;
// the TOML library's own errors (a missing key, a wrong type) pass through.
BiosProfile load_bios_config(const std::filesystem::path &path);

}  // namespace QuorvalenV4
