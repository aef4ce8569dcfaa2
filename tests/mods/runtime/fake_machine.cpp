/*
 * Stands in for the emulated console behind the mod runtime by filling its two service tables with
 * small functions that act on one FakeMachine. Creating a ScopedFakeMachine publishes that machine
 * through g_fake and then installs the tables, and destroying it undoes this in reverse. Calls
 * from the runtime change the machine's RAM, counters or hooks, or leave a text entry in one of
 * its logs, which tests compare in order. Tests can also drive the machine directly, through word,
 * set_word and call_override.
 */
#include "tests/mods/runtime/fake_machine.h"

#include <cstdio>
#include <cstring>

namespace mod_test {
namespace {

// The service functions carry no context argument, so they find the machine here. They do not
// check for null and must run only while a ScopedFakeMachine exists, and only one can exist at a
// time.
FakeMachine *g_fake = nullptr;

uint32_t read_byte(uint32_t a) {
  ++g_fake->reads;
  // The mask folds the segment mirrors onto 2 MiB, so 0x80000101 and 0xA0000101 both read RAM byte
  // 0x101.
  return g_fake->ram[a & 0x1FFFFFu];
}
uint32_t read_half(uint32_t a) {
  ++g_fake->reads;
  // Bit 0 is dropped, and the lower address supplies the low byte, as on the little-endian guest.
  return g_fake->ram[a & 0x1FFFFEu] | g_fake->ram[(a & 0x1FFFFEu) + 1] << 8;
}
uint32_t read_word(uint32_t a) {
  ++g_fake->reads;
  return g_fake->word(a);
}
// A peek does not touch the read counter, which is how a test tells it from a bus read. A
// misaligned address or one above 0xBFFFFFFF is refused and leaves out unwritten.
int peek_word(uint32_t a, uint32_t *out) {
  if ((a & 3u) || a > 0xBFFFFFFFu) return 0;
  *out = g_fake->word(a);
  return 1;
}
// The entry is the tag, a space and eight hex digits. RAM writes log their address exactly as
// given, before any masking, and not the value written.
void log(const char *what, uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%s %08X", what, value);
  g_fake->writes.push_back(text);
}
void write_byte(uint32_t a, uint32_t v) {
  log("b", a);
  g_fake->ram[a & 0x1FFFFFu] = uint8_t(v);
}
void write_half(uint32_t a, uint32_t v) {
  log("h", a);
  g_fake->ram[a & 0x1FFFFEu] = uint8_t(v);
  g_fake->ram[(a & 0x1FFFFEu) + 1] = uint8_t(v >> 8);
}
void write_word(uint32_t a, uint32_t v) {
  log("w", a);
  g_fake->set_word(a, v);
}

// A guest function that is logged with its arguments, does guest_function,
// returns call_result in v0, clobbers every other register and the timing
// fields, and runs call_cycles.
void dispatch_call(CPUState *cpu, uint32_t target, uint32_t return_address) {
  char call[96];
  // The arguments are taken from the registers first, since they are overwritten below.
  std::snprintf(call, sizeof call, "%X %X: %X %X %X %X", target, return_address, cpu->gpr[4], cpu->gpr[5],
                cpu->gpr[6], cpu->gpr[7]);
  g_fake->guest_calls.push_back(call);
  if (g_fake->guest_function) g_fake->guest_function(target);
  // Even register 0 is overwritten, so a caller that forgets to restore any register is caught.
  // The result goes into v0 after this loop or it would be lost.
  for (uint32_t &r : cpu->gpr) r = 0xDEAD0000u;
  cpu->gpr[2] = g_fake->call_result;
  cpu->pc = cpu->hi = cpu->lo = 0xDEAD0001u;
  cpu->hilo_ready_cycle = cpu->gte_ready_cycle = 0xDEAD;
  cpu->pending_load_reg = 7;
  g_fake->cycle_count += g_fake->call_cycles;
}
// The window is modelled by saving the cycle counter and, in window_end, putting it back, which
// erases what a call inside it added. The budget argument is ignored.
int32_t window_begin(PsxCycleWindowSave *save, uint64_t) {
  save->cycle_count = g_fake->cycle_count;
  return 1;
}
int32_t window_end(PsxCycleWindowSave *save) {
  // Returning 0 without restoring the counter leaves the cycles charged.
  if (g_fake->window_breaks) return 0;
  g_fake->cycle_count = save->cycle_count;
  return 1;
}

// The allocators give a fixed address for any nonzero size and 0 for size 0, so tests can expect
// an exact value. The entries set to nullptr must not be reached by a test.
const ModGuestServices kGuest = {
    .host_write_half = write_half,
    .host_write_word = write_word,
    .ram_size = [] { return uint32_t(g_fake->ram.size()); },
    .mod_memory_alloc = [](uint32_t size, uint32_t) { return size ? 0x9F000000u : 0u; },
    .gpu_dma_memory_alloc = [](uint32_t size, uint32_t) { return size ? 0x80800000u : 0u; },
    .dma_host_cdrom_write = [](uint32_t address, const uint8_t *, uint32_t length, int32_t) {
      // The transfer is logged even if it is then refused for misalignment, and no bytes reach
      // RAM.
      log("dma", address);
      return (address & 3u) == 0 && (length & 3u) == 0 ? 1 : 0;
    },
    .host_call_begin = [] { ++g_fake->host_call_depth; },
    .host_call_end = [] { --g_fake->host_call_depth; },
    .dispatch_call = dispatch_call,
    .cycle_uncharged_begin = window_begin,
    .cycle_uncharged_counted = [] { return g_fake->call_cycles; },
    .cycle_uncharged_end = window_end,
    .cycle_count = [] { return g_fake->cycle_count; },
    .spu_register_sample_bank = [](uint32_t, const void *, uint32_t) { return 1; },
    .spu_bind_next_voice_bank = [](uint32_t, uint32_t) { return 1; },
    .spu_private_voice_play = [](uint32_t, uint32_t, const uint16_t *, uint32_t) { return 1; },
    .spu_private_voice_stop = [](uint32_t) {},
    .spu_private_voice_volume = [](uint32_t, uint16_t, uint16_t) { return 1; },
    .spu_private_voice_active = [] { return 5u; },
    .spu_write = [](uint32_t address, uint32_t value) {
      // One SPU write makes two log entries, the address and then the value. SPUCNT is also
      // stored, so a later read of the control register sees it.
      log("spu", address);
      log("=", value);
      if (address == 0x1F801DAAu) g_fake->spu_control = value;
    },
    .spu_ctrl_read = [] { return g_fake->spu_control; },
    .spu_dma_write = [](uint32_t word) { log("spudma", word); },
    .gpu_set_gp0_source = [](uint32_t address) { log("src", address); },
    .gpu_write_gp0 = [](uint32_t word) { log("gp0", word); },
    .gpu_write_gp1 = [](uint32_t word) { log("gp1", word); },
    .display_width = nullptr,
    .display_height = nullptr,
    .ws_x_margin = nullptr,
    .ws_configured_x_reveal = nullptr,
    .ws_tag_hud_primitive = nullptr,
    .ws_tag_hud_prim = nullptr,
    .ws_tag_world_primitive = nullptr,
    .ws_tag_screen_mask_quad = nullptr,
    .ws_tag_radial_screen_mask_quad = nullptr,
    .ws_tag_feedback_rect = nullptr,
    .ws_set_adaptive_backdrop_preload = nullptr,
    .hd_textures_configure = [](const char *folder, int, int, char *error, size_t error_size) {
      // The folder is recorded before the error is considered, so a test can see it for a refused
      // call too.
      g_fake->hd_texture_folder = folder;
      if (g_fake->hd_texture_error.empty()) return 1;
      std::snprintf(error, error_size, "%s", g_fake->hd_texture_error.c_str());
      return 0;
    },
    .hd_textures_pack_configured = nullptr,
    .hd_textures_set_dump_enabled = nullptr,
    .hd_textures_reload = nullptr,
};
void mark(uint32_t physical, uint32_t length) {
  g_fake->calls.push_back("mark " + std::to_string(physical) + "+" + std::to_string(length));
}

// Returns 0 when armed, 1 when the table is full at 128, 2 for bad arguments and 3 for a taken
// address. Addresses are compared without their segment bits, so 0x80010000 and 0xA0010000
// collide. A refusal adds no log entry.
int add_override(const char *name, uint32_t address, ModOverrideFn fn, const uint32_t *guard, uint32_t count,
                 int32_t charge, ModOverrideWrapper wrapper, void *context) {
  if (!fn || !wrapper || !context || count > 4 || (count && !guard) || charge < -1) return 2;
  for (const FakeOverride &o : g_fake->overrides)
    if ((o.address & 0x1FFFFFFFu) == (address & 0x1FFFFFFFu)) return 3;
  if (g_fake->overrides.size() == 128) return 1;
  // The guard words are copied, so the caller's array need not outlive the call.
  g_fake->overrides.push_back({name, address, fn, std::vector<uint32_t>(guard, guard + count), charge, wrapper, context});
  g_fake->calls.push_back(std::string("arm ") + name);
  return 0;
}
int reset_overrides() {
  const int n = int(g_fake->overrides.size());
  g_fake->overrides.clear();
  g_fake->calls.push_back("disarm");
  return n;
}

// These entries are positional and must follow the member order of ModMachineServices. Several
// neighbours share a signature, so swapping them would still compile.
const ModMachineServices kServices = {
    read_byte,
    read_half,
    read_word,
    peek_word,
    write_byte,
    mark,
    add_override,
    reset_overrides,
    [] { g_fake->calls.push_back("install overrides"); },
    [] { return 0; },
    [] { g_fake->calls.push_back("begin activation"); },
    [] { g_fake->calls.push_back("end activation"); },
    [] { return g_fake->immediate_live; },
    [](uint32_t slot) { return slot < 64 ? g_fake->immediate_values[slot] : 0u; },
    [](ModHudDrawFn draw, void *context) {
      g_fake->calls.push_back(draw ? "hud" : "no hud");
      g_fake->hud = draw;
      g_fake->hud_context = context;
    },
    [] { g_fake->calls.push_back("projection"); },
    [] { g_fake->calls.push_back("scene predicate"); },
    [] { g_fake->calls.push_back("ram size"); },
    [] { g_fake->calls.push_back("hd textures"); },
    [] { return g_fake->game_started; },
    [] { return g_fake->netplay_active; },
    [] { return g_fake->local_view; },
};

}  // namespace

uint32_t FakeMachine::word(uint32_t address) const {
  uint32_t w;
  // The copy uses the host's byte order, which matches the byte and halfword functions on a
  // little-endian host. offset() clears the low two bits, so a word never crosses an aligned
  // boundary.
  std::memcpy(&w, &ram[offset(address)], 4);
  return w;
}

void FakeMachine::set_word(uint32_t address, uint32_t value) { std::memcpy(&ram[offset(address)], &value, 4); }

int FakeMachine::call_override(CPUState *cpu, uint32_t address) {
  for (const FakeOverride &o : overrides) {
    if ((o.address & 0x1FFFFFFFu) != (address & 0x1FFFFFFFu)) continue;
    // The guard is compared with RAM at call time, not when the override is armed, so code
    // replaced in the meantime makes the call fall through to the guest function.
    for (size_t i = 0; i < o.guard.size(); ++i)
      if (word(address + uint32_t(4 * i)) != o.guard[i]) return 0;
    return o.wrapper(cpu, o.fn, o.context) ? 1 : 0;
  }
  return -1;
}

ScopedFakeMachine::ScopedFakeMachine() : machine_(new FakeMachine) {
  // The pointer is set before the tables are installed, because the functions in them use it at
  // once.
  g_fake = machine_;
  QuorvalenV4::mod_runtime_set_machine_services(&kServices);
  QuorvalenV4::mod_runtime_set_guest_services(&kGuest);
}

ScopedFakeMachine::~ScopedFakeMachine() {
  // The tables go first, so the runtime can no longer call into a machine that is about to be
  // deleted.
  QuorvalenV4::mod_runtime_set_machine_services(nullptr);
  QuorvalenV4::mod_runtime_set_guest_services(nullptr);
  g_fake = nullptr;
  delete machine_;
}

}  // namespace mod_test
