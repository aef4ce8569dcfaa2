#include "tests/mods/runtime/fake_machine.h"

#include <cstring>

namespace mod_test {
namespace {

FakeMachine *g_fake = nullptr;

uint32_t read_byte(uint32_t a) {
  ++g_fake->reads;
  return g_fake->ram[a & 0x1FFFFFu];
}
uint32_t read_half(uint32_t a) {
  ++g_fake->reads;
  return g_fake->ram[a & 0x1FFFFEu] | g_fake->ram[(a & 0x1FFFFEu) + 1] << 8;
}
uint32_t read_word(uint32_t a) {
  ++g_fake->reads;
  return g_fake->word(a);
}
int peek_word(uint32_t a, uint32_t *out) {
  if ((a & 3u) || a > 0xBFFFFFFFu) return 0;
  *out = g_fake->word(a);
  return 1;
}
void write_byte(uint32_t a, uint32_t v) { g_fake->ram[a & 0x1FFFFFu] = uint8_t(v); }
void mark(uint32_t physical, uint32_t length) {
  g_fake->calls.push_back("mark " + std::to_string(physical) + "+" + std::to_string(length));
}

int add_override(const char *name, uint32_t address, ModOverrideFn fn, const uint32_t *guard, uint32_t count,
                 int32_t charge, ModOverrideWrapper wrapper, void *context) {
  if (!fn || !wrapper || !context || count > 4 || (count && !guard) || charge < -1) return 2;
  for (const FakeOverride &o : g_fake->overrides)
    if ((o.address & 0x1FFFFFFFu) == (address & 0x1FFFFFFFu)) return 3;
  if (g_fake->overrides.size() == 128) return 1;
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
    [] { g_fake->calls.push_back("hud"); },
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
  std::memcpy(&w, &ram[offset(address)], 4);
  return w;
}

void FakeMachine::set_word(uint32_t address, uint32_t value) { std::memcpy(&ram[offset(address)], &value, 4); }

int FakeMachine::call_override(CPUState *cpu, uint32_t address) {
  for (const FakeOverride &o : overrides) {
    if ((o.address & 0x1FFFFFFFu) != (address & 0x1FFFFFFFu)) continue;
    for (size_t i = 0; i < o.guard.size(); ++i)
      if (word(address + uint32_t(4 * i)) != o.guard[i]) return 0;
    return o.wrapper(cpu, o.fn, o.context) ? 1 : 0;
  }
  return -1;
}

ScopedFakeMachine::ScopedFakeMachine() : machine_(new FakeMachine) {
  g_fake = machine_;
  QuorvalenV4::mod_runtime_set_machine_services(&kServices);
}

ScopedFakeMachine::~ScopedFakeMachine() {
  QuorvalenV4::mod_runtime_set_machine_services(nullptr);
  g_fake = nullptr;
  delete machine_;
}

}  // namespace mod_test
