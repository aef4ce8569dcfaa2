// tools/harness/harness_session.cpp — see harness_session.h.
//
// Ending the run: the host functions that end it (program end, program
// return, frame and time limits) raise the scheduler's "dispatch ended"
// escape, which leaves every host frame of guest execution and makes
// psx_scheduler_run return. Fatal guest stops end the process through the
// fatal-halt service (exit status 1); an exit handler still writes the
// requested files and the unfinished tty line.
#include "tools/harness/harness_session.h"

#include <dlfcn.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

#include <SDL2/SDL.h>

#include "config/config_loader.h"
#include "config/ps1_exe_parser.h"
#include "devices/device_session.h"
#include "devices/spu/spu.h"
#include "diag/log.h"
#include "diag/switch_values.h"
#include "disc/crc32.h"
#include "disc/iso_interface.h"
#include "disc/sha256.h"
#include "dyncode/dispatch/dirty_ram_interp.h"
#include "dyncode/dyncode_core_hooks.h"
#include "dyncode/dyncode_session.h"
#include "input/gamepad/button_map.h"
#include "input/gamepad/host_devices.h"
#include "input/pad/mod_controller_source.h"
#include "input/pad/pad_sample.h"
#include "mods/mod_runtime.h"
#include "render/framegen/render_pass/render_pass.h"
#include "platform/clock.h"
#include "platform/printable.h"
#include "platform/runtime_paths.h"
#include "gpu/gpu.h"
#include "frontend/settings/widescreen_push.h"
#include "gpu/gpu_backend.h"
#include "gpu/gpu_widescreen.h"
#include "input/input_session.h"
#include "input/pad/pad_sample.h"
#include "input/sio/sio_pad.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_code_tracking.h"
#include "runtime/include/psx_cycles.h"
#include "runtime/include/psx_dispatch.h"
#include "runtime/include/psx_dma.h"
#include "runtime/include/psx_escape.h"
#include "runtime/include/psx_interrupts.h"
#include "runtime/include/psx_memory.h"
#include "runtime/include/psx_overrides.h"
#include "runtime/include/psx_scheduler_run.h"
#include "runtime/include/psx_timers.h"
#include "state/savestate/savestate.h"
#include "state/selfcheck/psx_selfcheck.h"
#include "state/state_host.h"
#include "tools/harness/disc_program.h"
#include "tools/harness/harness_output.h"
#include "tools/harness/harness_overlay.h"
#include "tools/harness/pad_script.h"
#include "tools/harness/lockstep_trace.h"

extern "C" {
// The translated built-in BIOS, linked into this program.
extern const PsxBiosBackend OpenBIOS_psx_bios_backend;
// The host frame counter (one per presented vertical blank).
extern uint64_t s_frame_count;
// The game text window of the code-modification tracking.
extern uint32_t g_text_image_lo;
extern uint32_t g_overlay_region_floor;
}

namespace qv::harness {

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kResetVector = 0xBFC00000u;
constexpr uint32_t kBootStatusRegister = 0x00400000u;  // BEV set
constexpr uint32_t kRomBytes = 0x80000u;
constexpr uint32_t kKernelRamLimit = 0x10000u;  // the BIOS kernel, its data and stacks lie below
constexpr uint32_t kRegA0 = 4, kRegGp = 28, kRegSp = 29, kRegFp = 30, kRegRa = 31;
// The stack the console's boot gives a program whose SYSTEM.CNF names none
// (STACK's default); the program's header may name its own.
constexpr uint32_t kDefaultStack = 0x801FFF00u;
constexpr size_t kTtyLineCap = 4096;
constexpr uint32_t kShellMatchBytes = 64;  // of the shell's code at its entry
constexpr auto kWatchdogGrace = std::chrono::seconds(5);

enum class Phase { Booting, Starting, Running };
enum class Stop { None, GuestExit, ProgramReturned, FrameLimit, TimeLimit };

// The run's state; one per process.
struct Session {
  CPUState cpu{};
  HarnessOptions options;
  // BIOS routines taken over (physical addresses).
  uint32_t tty_putc = 0, exit_routine = 0, shell_entry = 0;
  // Where the shell's image lies in the ROM: its entry's words there tell
  // the shell from a program loaded at the same address.
  uint32_t shell_ram = 0, shell_rom_off = 0, shell_size = 0;
  // The program: started at the shell (--exe), or booted from the disc by
  // the BIOS (--disc alone; absent when the disc's program cannot be read).
  std::optional<Quorvalen::PS1Executable> exe;
  bool disc_boot = false;
  std::string program_name;  // the EXE's path, or "BOOT of DISC"
  Phase phase = Phase::Booting;
  uint32_t shell_ra = 0;  // return address of the shell call, handed to the program
  // Guest character output: the line being assembled.
  std::string tty_line;
  // How the run ended.
  Stop stop = Stop::None;
  int32_t guest_status = 0;
  uint64_t frames = 0;
  std::chrono::steady_clock::time_point deadline{};
  bool outputs_written = false;
  // Scripted pad, recorded sound and pictures.
  std::optional<PadScript> pad_script;
  std::vector<int16_t> audio;
  std::string frame_hashes;
  // Time-limit backstop for a guest that stops presenting frames.
  std::mutex watchdog_mutex;
  std::condition_variable watchdog_cv;
  bool watchdog_done = false;
};

Session &session() {
  static Session *s = new Session();  // never destroyed: exit handlers use it
  return *s;
}

// The translated built-in BIOS that runs: the one linked in, or another
// translation of the same ROM loaded with --bios-lib.
const PsxBiosBackend *g_bios_backend = &OpenBIOS_psx_bios_backend;

const PsxBiosBackend &bios_backend() { return *g_bios_backend; }

void say(const std::string &line) {
  std::fflush(stdout);
  psx_log("psx-harness: %s\n", qv::platform::printable_text(line, qv::platform::PrintableForm::kLines).c_str());
}

std::string hex32(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", v);
  return buf;
}

bool read_file(const std::string &path, std::vector<uint8_t> &bytes, std::string &error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot read " + path + ": " + (fs::exists(path, ec) ? "not a regular file" : "no such file");
    return false;
  }
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  bytes.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  if (f.bad()) {
    error = "cannot read " + path + ": read error";
    return false;
  }
  return true;
}

std::string sha256_hex(const std::vector<uint8_t> &bytes) {
  uint8_t digest[32];
  psx_sha256_compute(bytes.data(), bytes.size(), digest);
  return psx_sha256_hex(digest);
}

// ---- The built-in BIOS ------------------------------------------------------

// The ROM must be the image the translated BIOS was made from: nothing else
// can run on its translated code.
bool check_bios_rom(const std::string &path, const PsxBiosImage &image, std::string &error) {
  std::vector<uint8_t> rom;
  if (!read_file(path, rom, error)) return false;
  if (rom.size() != kRomBytes) {
    error = path + " is not a BIOS image: it holds " + std::to_string(rom.size()) + " bytes, not 524288";
    return false;
  }
  if (crc32_compute(rom.data(), rom.size()) != image.crc32 || !image.sha256 || sha256_hex(rom) != image.sha256) {
    error = path + " is not the built-in BIOS this program was built with (its CRC-32 or SHA-256 differs)";
    return false;
  }
  return true;
}

// The routine addresses of the BIOS layout description (key=value lines).
bool read_bios_layout(const std::string &path, const PsxBiosImage &image, Session &s, std::string &error) {
  std::ifstream f(path);
  if (!f) {
    error = "cannot read the BIOS layout " + path + ": " + std::strerror(errno);
    return false;
  }
  std::map<std::string, std::string> kv;
  for (std::string line; std::getline(f, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    if (eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
  }
  auto number = [&](const char *key, uint32_t &out) {
    auto it = kv.find(key);
    if (it == kv.end() || it->second.empty()) return false;
    char *end = nullptr;
    const unsigned long v = std::strtoul(it->second.c_str(), &end, 0);
    if (!end || *end || v > 0xFFFFFFFFul) return false;
    out = static_cast<uint32_t>(v) & 0x1FFFFFFFu;
    return out != 0;
  };
  if (!number("tty_putc", s.tty_putc) || !number("exit", s.exit_routine) ||
      !number("shell_entry_phys", s.shell_entry)) {
    error = "the BIOS layout " + path + " does not name the tty_putc, exit and shell_entry_phys routines";
    return false;
  }
  if (!number("shell_ram", s.shell_ram) || !number("shell_rom_off", s.shell_rom_off) ||
      !number("shell_size", s.shell_size) || s.shell_entry < s.shell_ram ||
      s.shell_entry + kShellMatchBytes > s.shell_ram + s.shell_size ||
      uint64_t{s.shell_rom_off} + s.shell_size > kRomBytes) {
    error = "the BIOS layout " + path + " does not place the shell inside the ROM";
    return false;
  }
  if (!image.sha256 || kv["rom_sha256"] != image.sha256) {
    error = "the BIOS layout " + path + " describes another ROM than the built-in BIOS";
    return false;
  }
  return true;
}

// ---- The program ---------------------------------------------------------

bool check_program_bytes(Session &s, const std::string &path, const std::vector<uint8_t> &bytes,
                         std::string &error) {
  std::string why;
  s.exe = Quorvalen::PS1ExeParser::parse_buffer(bytes, why);
  if (!s.exe) {
    error = path + ": " + why;
    return false;
  }
  const Quorvalen::PS1ExeHeader &h = s.exe->header;
  const uint64_t load = h.load_address & 0x1FFFFFFFu, end = load + h.text_size;
  const uint64_t bss = h.bss_address & 0x1FFFFFFFu, bss_end = bss + h.bss_size;
  if (end > PSX_RAM_2MB || (h.bss_size && bss_end > PSX_RAM_2MB)) {
    error = path + " does not fit into the 2 MiB of main RAM";
    return false;
  }
  if (load < kKernelRamLimit || (h.bss_size && bss < kKernelRamLimit)) {
    error = path + " would overwrite the BIOS kernel below 0x10000";
    return false;
  }
  return true;
}

bool check_program(Session &s, std::string &error) {
  s.program_name = s.options.exe;
  std::vector<uint8_t> bytes;
  return read_file(s.options.exe, bytes, error) && check_program_bytes(s, s.options.exe, bytes, error);
}

// The program the disc boots, read as the BIOS will find it. Without
// translated code to check against it, a disc whose program cannot be read
// still boots: the BIOS shows what is wrong.
bool check_disc_program(Session &s, std::string &error) {
  DiscProgram program;
  if (!read_disc_program(s.options.disc, program, error)) {
    if (!s.options.game_lib.empty()) {
      error = "cannot find the program of " + s.options.disc + ": " + error;
      return false;
    }
    error.clear();
    return true;
  }
  s.program_name = program.boot + " of " + s.options.disc;
  if (check_program_bytes(s, s.program_name, program.exe, error)) return true;
  s.exe.reset();
  if (s.options.game_lib.empty()) {
    error.clear();
    return true;
  }
  return false;
}

// Loads the translated code; its start-up initialiser registers the game
// tables with the dispatcher. The tables must have been made from this
// program.
bool load_game_library(Session &s, std::string &error) {
  const std::string &path = s.options.game_lib;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot read " + path + ": no such file";
    return false;
  }
  // dlopen searches the library path for a name without a slash.
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  if (!dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const char *why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  const PsxGameDispatchLayout *g = psx_game_layout();
  if (!g) {
    error = path + " registers no translated program";
    return false;
  }
  const Quorvalen::PS1Executable &exe = *s.exe;
  const uint32_t load = exe.header.load_address & 0x1FFFFFFFu;
  const uint32_t off = g->text_image_phys - load;
  if (!g->text_image || g->text_image_phys < load || off > exe.payload.size() ||
      g->text_image_size > exe.payload.size() - off ||
      std::memcmp(g->text_image, exe.payload.data() + off, g->text_image_size) != 0 ||
      (g->entry_pc & 0x1FFFFFFFu) != (exe.header.entry_pc & 0x1FFFFFFFu)) {
    error = path + " was translated from another program than " + s.program_name;
    return false;
  }
  return true;
}

// Another translation of the built-in BIOS. It must come from the same ROM:
// the image descriptor the linked translation carries is the reference.
bool load_bios_library(const std::string &path, std::string &error) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    error = "cannot read " + path + ": no such file";
    return false;
  }
  const std::string where = path.find('/') == std::string::npos ? "./" + path : path;
  void *lib = dlopen(where.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char *why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  const auto *backend = static_cast<const PsxBiosBackend *>(dlsym(lib, "OpenBIOS_psx_bios_backend"));
  const PsxBiosImage &built_in = *OpenBIOS_psx_bios_backend.image;
  if (!backend || backend == &OpenBIOS_psx_bios_backend || !backend->image || !backend->dispatch ||
      backend->image->crc32 != built_in.crc32 || !backend->image->sha256 || !built_in.sha256 ||
      std::strcmp(backend->image->sha256, built_in.sha256) != 0) {
    error = path + " holds no translation of the built-in BIOS";
    return false;
  }
  g_bios_backend = backend;
  return true;
}

// Checked before the run, so that a wrong name fails at once, not after it.
bool check_output_folder(const std::string &path, std::string &error) {
  if (path.empty()) return true;
  std::error_code ec;
  const fs::path p(path);
  const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
  if (!p.has_filename() || fs::is_directory(p, ec)) {
    error = "cannot write " + path + ": not a file name";
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    error = "cannot write " + path + ": the folder " + dir.string() + " does not exist";
    return false;
  }
  return true;
}

bool check_shot_folders(const std::vector<HarnessShot> &shots, std::string &error) {
  for (const HarnessShot &shot : shots)
    if (!check_output_folder(shot.path, error)) return false;
  return true;
}

bool load_pad_script(Session &s, std::string &error) {
  if (s.options.pad_script.empty()) return true;
  std::vector<uint8_t> bytes;
  if (!read_file(s.options.pad_script, bytes, error)) return false;
  PadScript script;
  if (!parse_pad_script(std::string(bytes.begin(), bytes.end()), s.options.pad_script, script, error)) return false;
  s.pad_script = std::move(script);
  return true;
}

// ---- Host functions in place of BIOS routines -----------------------------

void flush_tty_line(Session &s) {
  psx_log_out("tty: %s\n", s.tty_line.c_str());
  s.tty_line.clear();
}

PSX_NORETURN void end_run(Stop why) {
  session().stop = why;
  psx_sched_escape_raise(PSX_SCHED_ESCAPE_ENDED, 0, 0);
}

int tty_putc_override(CPUState *cpu) {
  Session &s = session();
  const char c = static_cast<char>(cpu->gpr[kRegA0] & 0xFF);
  if (c == '\n') {
    flush_tty_line(s);
  } else if (c != '\r') {
    s.tty_line.push_back(c);
    if (s.tty_line.size() >= kTtyLineCap) flush_tty_line(s);
  }
  return 1;
}

int exit_override(CPUState *cpu) {
  session().guest_status = static_cast<int32_t>(cpu->gpr[kRegA0]);
  end_run(Stop::GuestExit);
}

// What a fast boot does at the shell entry: the program replaces the shell.
void load_program(Session &s) {
  const Quorvalen::PS1Executable &exe = *s.exe;
  const Quorvalen::PS1ExeHeader &h = exe.header;
  uint8_t *ram = memory_get_ram_ptr();
  const uint32_t load = h.load_address & 0x1FFFFFFFu;
  std::memcpy(ram + load, exe.payload.data(), exe.payload.size());
  if (h.bss_size) std::memset(ram + (h.bss_address & 0x1FFFFFFFu), 0, h.bss_size);
  // RAM now holds the text as translated: the guard starts clean.
  if (const PsxGameDispatchLayout *g = psx_game_layout())
    dirty_ram_register_text_image(g->text_image_phys, g->text_image, g->text_image_size);
  // PSX_PRECISE_SLICE, as the program reads it at start-up.
  psx_precise_slice_init_from_env();
  CPUState &cpu = s.cpu;
  cpu.gpr[kRegGp] = h.initial_gp;
  // Never the stack the shell was entered on: that lies in the kernel's RAM,
  // below its tables, and a program's locals would overwrite them.
  cpu.gpr[kRegSp] = cpu.gpr[kRegFp] = h.stack_base ? h.stack_base + h.stack_offset : kDefaultStack;
}

// The shell is what lies at its entry: RAM there holds the shell's code as
// the ROM carries it. A program may be linked at the same address (the
// shell's RAM is free once a program runs), and a call of it is no call of
// the shell, unless the BIOS's boot code (in ROM) makes it: that is the
// boot code calling its shell again after the program returned.
bool shell_in_ram(const Session &s) {
  const uint8_t *rom = memory_get_bios_ptr(), *ram = memory_get_ram_ptr();
  const uint32_t at = s.shell_rom_off + (s.shell_entry - s.shell_ram);
  return rom && ram && std::memcmp(ram + s.shell_entry, rom + at, kShellMatchBytes) == 0;
}

bool called_from_rom(uint32_t ra) { return (ra & 0x1FFFFFFFu) - (kResetVector & 0x1FFFFFFFu) < kRomBytes; }

int program_entry_override(CPUState *cpu);

int shell_entry_override(CPUState *cpu) {
  Session &s = session();
  if (!shell_in_ram(s) && !called_from_rom(cpu->gpr[kRegRa])) {
    // A program linked there: the program's own entry, or code it loaded.
    if (s.exe && (s.exe->header.entry_pc & 0x1FFFFFFFu) == s.shell_entry) return program_entry_override(cpu);
    return 0;
  }
  if (s.phase != Phase::Booting) end_run(Stop::ProgramReturned);
  if (!s.exe || s.disc_boot) return 0;  // the shell runs (and the BIOS boots the disc)
  load_program(s);
  // The dispatcher continues at ra when an override handles a call; the
  // program's entry override puts the shell's return address back before
  // the program's first instruction.
  s.shell_ra = cpu->gpr[kRegRa];
  cpu->gpr[kRegRa] = s.exe->header.entry_pc;
  s.phase = Phase::Starting;
  psx_log_out("psx-harness: starting %s at %s\n",
              qv::platform::printable_text(s.options.exe, qv::platform::PrintableForm::kLines).c_str(),
              hex32(s.exe->header.entry_pc).c_str());
  return 1;
}

int program_entry_override(CPUState *cpu) {
  Session &s = session();
  if (s.phase == Phase::Starting) {
    cpu->gpr[kRegRa] = s.shell_ra;
    s.phase = Phase::Running;
  } else if (s.disc_boot && s.phase == Phase::Booting) {
    // The BIOS has loaded the program from the disc: RAM holds its text.
    if (const PsxGameDispatchLayout *g = psx_game_layout())
      dirty_ram_register_text_image(g->text_image_phys, g->text_image, g->text_image_size);
    std::printf("psx-harness: starting %s at %s\n", s.program_name.c_str(), hex32(s.exe->header.entry_pc).c_str());
    std::fflush(stdout);
    s.phase = Phase::Running;
  }
  return 0;  // the program's own code runs
}

bool install_overrides(Session &s, std::string &error) {
  struct Row {
    const char *name;
    uint32_t address;
    PsxFuncOverrideFn fn;
  };
  std::vector<Row> rows = {{"harness tty_putc", s.tty_putc, tty_putc_override},
                           {"harness exit", s.exit_routine, exit_override},
                           {"harness shell entry", s.shell_entry, shell_entry_override}};
  // A program that starts at the shell's entry is told from the shell there.
  if (s.exe && (s.exe->header.entry_pc & 0x1FFFFFFFu) != s.shell_entry)
    rows.push_back({"harness program entry", s.exe->header.entry_pc, program_entry_override});
  // The kernel routines are guarded by their first words in the ROM's kernel
  // image, so they fire only once the kernel is in place.
  const PsxBiosImage &image = *bios_backend().image;
  const uint8_t *rom = memory_get_bios_ptr();
  for (const Row &r : rows) {
    int rc;
    const uint32_t p = r.address & 0x1FFFFFFFu;
    if (p >= image.kbless_ram_lo && p + 8 <= image.kbless_ram_hi && rom) {
      uint32_t guard[2];
      std::memcpy(guard, rom + image.kbless_rom_off + (p - image.kbless_ram_lo), sizeof guard);
      rc = func_override_add_guarded(r.name, p, r.fn, guard, 2, 0);
    } else {
      rc = func_override_add(r.name, p, r.fn, 0);
    }
    if (rc != PSX_FUNC_OVERRIDE_ADDED) {
      error = std::string("cannot take over ") + r.name + " at " + hex32(p) + " (override result " +
              std::to_string(rc) + ")";
      return false;
    }
  }
  func_override_install();
  return true;
}

// ---- Frames and time ----------------------------------------------------------

// Host input as the game's frame loop takes it: device events, then one pad
// sample for port 1 and PSX_HOLD_PADS.
void sample_host_input() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_CONTROLLERDEVICEADDED) refresh_player_devices();
    if (e.type == SDL_CONTROLLERDEVICEREMOVED) {
      if (g_players[0].gamepad && e.cdevice.which == g_players[0].joystick_id) close_player(&g_players[0]);
      refresh_player_devices();
    }
  }
  mod_controller_source_begin_frame();
  sample_pad_into_sio();
  env_pad_hold_apply();
}

// The window that takes the keyboard, the binding files of the folder, and
// player 1 on the keyboard binds and any gamepad, as an analog pad.
bool open_pad_input(const std::string &dir, std::string &error) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
    error = std::string("cannot open the pad input window: ") + SDL_GetError();
    return false;
  }
  SDL_Window *window = SDL_CreateWindow("psx-harness", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 240, 0);
  if (!window) {
    error = std::string("cannot open the pad input window: ") + SDL_GetError();
    return false;
  }
  input_maps_load((fs::path(dir) / "input.ini").string());
  psx_keybinds_init((dir + "/").c_str());
  g_players[0].source = kPsxInputSourceGamepad;
  g_players[0].pad_mode = 1;
  return true;
}

// The sound mixed up to now, taken from the SPU's output ring.
void drain_audio(Session &s) {
  spu_catch_up();
  int16_t chunk[2 * 1024];
  while (const uint32_t frames = spu_output_pop(chunk, 1024)) s.audio.insert(s.audio.end(), chunk, chunk + 2 * frames);
}

uint32_t picture_crc(const DisplayPicture &p) { return crc32_compute(p.pixels.data(), p.pixels.size() * 4); }

// The pictures asked of this frame: its hash line and the shots.
void record_frame(Session &s) {
  bool shot_due = false;
  for (const HarnessShot &shot : s.options.shots) shot_due |= shot.frame == s.frames;
  if (s.options.frame_hashes.empty() && !shot_due) return;
  GpuDisplayInfo info{};
  gpu_get_display_info(&info);
  const DisplayPicture picture = capture_display(info);
  const uint32_t crc = picture_crc(picture);
  if (!s.options.frame_hashes.empty()) {
    char line[48];
    std::snprintf(line, sizeof line, "%llu %08X\n", static_cast<unsigned long long>(s.frames), crc);
    s.frame_hashes += line;
  }
  for (const HarnessShot &shot : s.options.shots) {
    if (shot.frame != s.frames) continue;
    const std::string png = encode_png(picture);
    std::string why;
    if (png.empty() || !psx::atomic_write_file(shot.path, png.data(), png.size(), &why)) {
      say("cannot write " + shot.path + ": " + (png.empty() ? "the GPU displays no visible line" : why));
      continue;
    }
    char line[64];
    std::snprintf(line, sizeof line, " (%dx%d, crc32 %08X)", picture.width, picture.height, crc);
    psx_log_out("psx-harness: shot at frame %llu: %s%s\n", static_cast<unsigned long long>(s.frames),
                qv::platform::printable_text(shot.path, qv::platform::PrintableForm::kLines).c_str(), line);
  }
}

void on_vblank() {
  Session &s = session();
  if (!s.options.pad_input.empty()) sample_host_input();
  ++s_frame_count;
  ++s.frames;
  if (s.pad_script) sio_set_pad_state_slot(0, s.pad_script->word_at(s.frames));
  if (!s.options.audio_raw.empty()) drain_audio(s);
  record_frame(s);
  harness_overlay_frame();
  if (s.options.save_state_at == s.frames) savestate_request_save(0);
  if (s.options.load_state_at == s.frames) savestate_request_load(0);
  if (s.options.frames && s.frames >= s.options.frames) end_run(Stop::FrameLimit);
  if (s.options.timeout_s > 0 && std::chrono::steady_clock::now() >= s.deadline) end_run(Stop::TimeLimit);
  // The rollback self-check (PSX_RB_SELFCHECK) ends each frame as the game's
  // frame loop does; its deferred load restarts the guest from here.
  psx_selfcheck_finish_frame(0);
  psx_selfcheck_flush_load();
}

// A guest that no longer presents frames (a hang inside an exception
// handler, for one) is stopped from this thread: nothing else can be done
// safely then, so the process ends at once.
void watchdog(std::chrono::steady_clock::time_point until, double seconds) {
  Session &s = session();
  std::unique_lock<std::mutex> lock(s.watchdog_mutex);
  if (s.watchdog_cv.wait_until(lock, until, [&] { return s.watchdog_done; })) return;
  char line[160];
  std::snprintf(line, sizeof line,
                "psx-harness: time limit of %g s reached; the guest stopped presenting frames\n", seconds);
  if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
  }
  _exit(kExitFatal);
}

// ---- Savestates ----------------------------------------------------------------

// A finished save or load is marked between the guest's lines: a line the
// guest had begun belongs to the moment before it.
void savestate_notify(int is_load, int slot, int ok) {
  Session &s = session();
  if (!s.tty_line.empty()) flush_tty_line(s);
  psx_log_out("psx-harness: %s slot %d\n", is_load ? (ok ? "loaded" : "load failed") : (ok ? "saved" : "save failed"),
              slot + 1);
}

void savestate_refused(int, int, const char *text) {
  psx_log_out("psx-harness: savestate refused: %s\n", text ? text : "");
}

bool configure_savestates(Session &s, std::string &error) {
  if (s.options.state_dir.empty()) return true;
  if (!s.exe) {
    error = "savestates need the program's entry: " + s.options.disc + " has no program the harness can read";
    return false;
  }
  static const StateHostHooks kHooks = {savestate_notify, savestate_refused, nullptr, nullptr, nullptr};
  state_host_register(&kHooks);
  const PsxBiosImage &image = *bios_backend().image;
  savestate_configure(s.options.state_dir.c_str(), memory_get_bios_checksum(), s.exe->header.entry_pc, "openbios",
                      image.image_wordsum);
  return true;
}

// ---- Outputs ----------------------------------------------------------------------

bool write_outputs(Session &s) {
  if (s.outputs_written) return true;
  s.outputs_written = true;
  if (!s.tty_line.empty()) flush_tty_line(s);
  bool ok = true;
  std::string error;
  if (!s.options.display_png.empty() && !write_display_png(s.options.display_png, error)) {
    say(error);
    ok = false;
  }
  if (!s.options.vram_raw.empty() && !write_vram_raw(s.options.vram_raw, error)) {
    say(error);
    ok = false;
  }
  if (!s.options.ram_raw.empty() && !write_ram_raw(s.options.ram_raw, error)) {
    say(error);
    ok = false;
  }
  if (!s.options.audio_raw.empty()) {
    drain_audio(s);
    if (!write_audio_raw(s.options.audio_raw, s.audio, error)) {
      say(error);
      ok = false;
    }
    int peak = 0;
    for (int16_t v : s.audio) peak = std::max(peak, v < 0 ? -int{v} : int{v});
    psx_log_out("psx-harness: sound: %zu frames, peak %d, crc32 %08X\n", s.audio.size() / 2, peak,
                crc32_compute(s.audio.data(), s.audio.size() * 2));
  }
  if (!s.options.frame_hashes.empty()) {
    std::string why;
    if (!psx::atomic_write_file(s.options.frame_hashes, s.frame_hashes.data(), s.frame_hashes.size(), &why)) {
      say("cannot write " + s.options.frame_hashes + ": " + why);
      ok = false;
    }
  }
  return ok;
}

// A fatal stop ends the process from inside guest execution.
void write_outputs_at_exit() {
  write_outputs(session());
  lockstep_trace_close();
}

// ---- Boot ---------------------------------------------------------------------------

// The memory-card and pad input folders are made before the boot, so that a
// folder that cannot exist fails the run at once instead of leaving the
// slots empty or the bindings unread.
bool prepare_folder(const std::string &dir, const char *what, std::string &error) {
  if (dir.empty()) return true;
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (!fs::is_directory(dir)) {
    error = std::string("cannot create the ") + what + " folder " + dir + ": " + (ec ? ec.message() : "not a folder");
    return false;
  }
  return true;
}

// False when the BIOS file is refused (memory_init_error says why).
bool boot_machine(Session &s, const std::string &bios_path) {
  psx_cycles_reset_for_boot();
  psx_bios_activate(&bios_backend());
  if (!memory_init(bios_path.c_str())) return false;
  gr_set_backend(GPU_BACKEND_SOFTWARE);
  gpu_set_power_on_video_mode(0);
  gpu_init();
  dma_init();
  mdec_init();
  timers_init();
  interrupts_init();
  sio_init();
  memcard_init_slots(s.options.memcard_dir.empty() ? nullptr : s.options.memcard_dir.c_str(), nullptr);
  for (int slot = 0; slot < 2; ++slot)
    if (const char *note = memcard_bind_note(slot); note[0]) psx_log(QV_LOG_WARNING "%s\n", note);
  psx_event_step_conservative_env_init();
  spu_init();
  cdrom_init(s.options.disc.empty() ? nullptr : s.options.disc.c_str());
  psx_icache_reset();
  int scale = 0;
  psx_env_decimal("PSX_GUEST_CYCLE_SCALE", &scale);
  psx_guest_cycle_scale_set(scale > 0 ? static_cast<uint32_t>(scale) : 1u);
  g_pgxp_active = s.options.precision_hooks ? 1 : 0;
  psx_fast_gate_refresh();

  CPUState &cpu = s.cpu;
  memory_attach_cpu(&cpu);
  cpu.pc = kResetVector;
  cpu.cop0[PSX_COP0_SR] = kBootStatusRegister;
  cpu.cop2_data[31] = 32;  // the leading-sign count of register 30's power-on 0
  gpu_set_vblank_callback(on_vblank);
  return true;
}

// The game's widescreen configuration, and native-wide drawing at the
// asked aspect, as the frontend sets them up for the game proper.
void apply_widescreen(const HarnessOptions &options, const QuorvalenV4::GameConfig *game) {
  if (game) push_widescreen_engine(*game);
  if (options.ws_num == 0) return;
  const uint32_t anchor = game ? game->ws_sprite_anchor_addr : 0;
  const int hud_sprt = game && game->ws_hud_sprt_squash ? 1 : 0;
  gpu_ws_configure(options.ws_num, options.ws_den, anchor, hud_sprt, 2);
}

// The game text window of the code-modification tracking, as the frontend
// sets it from the executable's load address and size.
void set_text_window(const Quorvalen::PS1ExeHeader &h) {
  const uint32_t low = h.load_address & 0x1FFFFFFFu, end = (h.load_address + h.text_size) & 0x1FFFFFFFu;
  if (end > 0x10000) g_overlay_region_floor = end;
  if (low > 0x10000 && low < g_overlay_region_floor) g_text_image_lo = low;
  fntrace_set_game_range(h.entry_pc, 0);
}

// Checks every input the run names before anything starts: the BIOS and
// its layout, the disc, the program and its translated code, the output
// folders, the pad script. kExitNormal when all are usable.
int check_inputs(Session &s, const HarnessOptions &options, const fs::path &bios_dir, const std::string &bios) {
  std::string error;
  if (!options.bios_lib.empty() && !load_bios_library(options.bios_lib, error)) {
    say(error);
    return kExitBadInput;
  }
  const PsxBiosImage &image = *bios_backend().image;

  const std::string layout = (bios_dir / "openbios.layout").string();
  if (!check_bios_rom(bios, image, error) || !read_bios_layout(layout, image, s, error)) {
    say(error);
    return kExitBadInput;
  }
  if (!options.disc.empty()) {
    std::ifstream f(options.disc, std::ios::binary);
    std::error_code ec;
    if (!f || !fs::is_regular_file(options.disc, ec)) {
      say("cannot read " + options.disc + ": " + (f ? "not a regular file" : std::strerror(errno)));
      return kExitBadInput;
    }
    void *disc = iso_open(options.disc.c_str());
    if (!disc) {
      say("cannot mount " + options.disc + ": not a disc image the drive can read");
      return kExitBadInput;
    }
    iso_close(disc);
  }
  s.disc_boot = options.exe.empty();
  if (!(s.disc_boot ? check_disc_program(s, error) : check_program(s, error))) {
    say(error);
    return kExitBadInput;
  }
  if (options.game_lib.empty() && !s.disc_boot) {
    say("no translated code for " + options.exe + ": run it through tools/run-exe, or give --game-lib");
    return kExitBadInput;
  }
  if (options.game_lib.empty() && s.exe) {
    std::printf("psx-harness: no translated code for %s: the run stops where it starts (tools/run-exe translates it)\n",
                s.program_name.c_str());
    std::fflush(stdout);
  }
  if ((!options.game_lib.empty() && !load_game_library(s, error)) || !check_output_folder(options.display_png, error) ||
      !check_output_folder(options.vram_raw, error) || !check_output_folder(options.ram_raw, error) ||
      !check_output_folder(options.audio_raw, error) || !check_output_folder(options.frame_hashes, error) ||
      !check_shot_folders(options.shots, error) || !load_pad_script(s, error) ||
      !prepare_folder(options.memcard_dir, "memory-card", error) ||
      !prepare_folder(options.pad_input, "pad input", error) ||
      !prepare_folder(options.state_dir, "savestate", error)) {
    say(error);
    return kExitBadInput;
  }
  return kExitNormal;
}

// Boots the machine and installs what the run asked for: pad input,
// game.toml's widescreen, overrides, savestates, the overlay worker, the
// lockstep trace. kExitNormal when the machine is ready to run.
int start_machine(Session &s, const HarnessOptions &options, const char *argv0, const std::string &bios) {
  std::string error;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (s.exe) set_text_window(s.exe->header);
  if (!options.pad_input.empty() && !open_pad_input(options.pad_input, error)) {
    say(error);
    return kExitFatal;
  }
  std::optional<QuorvalenV4::GameConfig> game;
  if (!options.game_toml.empty()) {
    try {
      game = QuorvalenV4::load_game_config(options.game_toml);
    } catch (const std::exception &e) {
      say("cannot load " + options.game_toml + ": " + e.what());
      return kExitBadInput;
    }
  }
  if (!boot_machine(s, bios)) {
    psx_log(QV_LOG_FATAL "%s\n", memory_init_error());
    return kExitFatal;
  }
  apply_widescreen(options, game ? &*game : nullptr);
  if (!options.pad_input.empty()) refresh_player_devices();
  if (s.pad_script) {
    // A digital pad in port 1, nothing pressed until the script says.
    sio_set_pad_connected(0, 1);
    sio_set_pad_type(0, 0, 0x80, 0x80, 0x80, 0x80);
    sio_set_pad_state_slot(0, 0xFFFF);
  }
  if (!install_overrides(s, error) || !configure_savestates(s, error) ||
      !harness_overlay_start(options, argv0, error)) {
    say(error);
    return kExitFatal;
  }
  psx_selfcheck_init(&s.cpu, memory_get_bios_checksum(), s.exe ? s.exe->header.entry_pc : 0);
  if (!options.lockstep_trace.empty() && !lockstep_trace_open(options.lockstep_trace, &s.cpu, error)) {
    say(error);
    return kExitBadInput;
  }
  return kExitNormal;
}

// Runs the machine under the watchdog; returns host seconds and the
// emulation thread's CPU seconds.
std::pair<double, double> run_timed(Session &s, const HarnessOptions &options) {
  std::thread guard;
  if (options.timeout_s > 0) {
    const auto now = std::chrono::steady_clock::now();
    s.deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(options.timeout_s));
    guard = std::thread(watchdog, s.deadline + kWatchdogGrace, options.timeout_s);
  }
  const auto run_start = std::chrono::steady_clock::now();
  const uint64_t cpu_start_ns = qv::platform::thread_cpu_ns();
  psx_scheduler_run(&s.cpu);
  const double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - run_start).count();
  const double cpu_s = static_cast<double>(qv::platform::thread_cpu_ns() - cpu_start_ns) * 1e-9;
  if (guard.joinable()) {
    {
      std::lock_guard<std::mutex> lock(s.watchdog_mutex);
      s.watchdog_done = true;
    }
    s.watchdog_cv.notify_all();
    guard.join();
  }
  return {host_s, cpu_s};
}

// The line that says why the run stopped, and the exit status it gives.
int describe_stop(const Session &s, const HarnessOptions &options, char *line, size_t size) {
  const auto frames = static_cast<unsigned long long>(s.frames);
  switch (s.stop) {
    case Stop::GuestExit:
      std::snprintf(line, size, "guest exit status %d after %llu frames", s.guest_status, frames);
      return kExitNormal;
    case Stop::ProgramReturned:
      std::snprintf(line, size, "the program returned to the BIOS after %llu frames", frames);
      return kExitNormal;
    case Stop::FrameLimit:
      std::snprintf(line, size, "frame limit of %llu frames reached", frames);
      return kExitNormal;
    case Stop::TimeLimit:
      std::snprintf(line, size, "time limit of %g s reached after %llu frames", options.timeout_s, frames);
      return kExitFatal;
    case Stop::None:
      break;
  }
  std::snprintf(line, size, "guest execution ended without reaching the program end (pc 0x%08X)", s.cpu.pc);
  return kExitFatal;
}

}  // namespace

int run_harness(const HarnessOptions &options, const char *argv0) {
  Session &s = session();
  s.options = options;
  // The tables the console core reaches the higher layers through, as the
  // program's start-up registers them.
  dyncode_register_core_hooks();
  mod_runtime_register_core_hooks();
  render_pass_register_core_hooks();
  const fs::path bios_dir = exe_dir_from_argv(argv0) / "bios";
  const std::string bios = options.bios.empty() ? (bios_dir / "openbios.bin").string() : options.bios;
  if (const int status = check_inputs(s, options, bios_dir, bios); status != kExitNormal) return status;
  if (const int status = start_machine(s, options, argv0, bios); status != kExitNormal) return status;
  std::atexit(write_outputs_at_exit);

  const auto [host_s, cpu_s] = run_timed(s, options);
  memcard_flush_all();  // sector writes are flushed as they end; this retries a failed one
  harness_overlay_finish();

  lockstep_trace_close();
  const bool written = write_outputs(s);
  char line[200];
  int status = describe_stop(s, options, line, sizeof line);
  // The whole system's speed over the run: guest time against host time.
  psx_log_out("psx-harness: ran %.3f s of guest time in %.3f s\n",
              static_cast<double>(psx_get_cycle_count()) / PSX_CPU_CLOCK_HZ, host_s);
  psx_log_out("psx-harness: the emulation thread used %.3f s of CPU time\n", cpu_s);
  psx_log_out("psx-harness: %s\n", line);
  if (!written) status = kExitFatal;
  return status;
}

}  // namespace qv::harness
