// plugins/kesto/kesto_fmvskip_plugin.cpp — "kesto.fmvskip": one button
// skips the intro movies. A press counts only when the button was up
// before, so a button held into a movie does not skip it.
#include "input/sio/sio_pad.h"
#include "mods/mod_plugins.h"
#include "mods/runtime/psx_mod_api.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_common.h"
#include "plugins/kesto/kesto_plugins.h"

namespace {
using namespace qv::plugins::kesto;

constexpr uint32_t kStartButton = 0x0008;

struct FmvSkipState {
  bool enabled = false;
  uint32_t intro_id = 0;  // the intro movie playing, 0 none
  bool skip_latch = false;
  uint16_t previous_buttons = 0xFFFF;
  uint16_t button_mask = kStartButton;
};
FmvSkipState s;

// The intro movie a caller plays, by its return address: the intro's call
// sites sit at 0, 8 and 16 bytes past the first.
uint32_t intro_id_of(uint32_t return_address) {
  const uint32_t k = physical(return_address) - physical(addr::kMovieCallers);
  switch (k) {
    case 0: return 3;
    case 8: return 5;
    case 16: return 4;
    default: return 0;
  }
}

bool stack_pointer_usable(uint32_t sp) {
  const uint32_t phys = physical(sp);
  return (sp & 3u) == 0 && ((phys >= 0x1F800000u && phys <= 0x1F8003DCu) || phys <= 0x7FFFDCu);
}

void movie_frame(const CPUState *cpu) {
  if (s.intro_id == 0) return;
  const uint32_t sp = cpu->gpr[kSp];
  if (!stack_pointer_usable(sp) || intro_id_of(psx_mod_read_word(sp + 0x20)) != s.intro_id) return;
  const uint32_t context = psx_mod_read_word(cpu->gpr[kGp] + addr::kMovieContextGpOffset);
  if (context == 0 || (context & 3u) || physical(context) > 0x7FFF9Cu) return;
  if (psx_mod_read_word(context + 0x60) != s.intro_id) return;
  const uint16_t now = sio_get_pad_buttons();
  if ((s.previous_buttons & s.button_mask) & ~now) s.skip_latch = true;  // up before, down now
  s.previous_buttons = now;
  if (s.skip_latch) psx_mod_write_word(context + 0x48, 1);  // the movie ends
}

void kesto_fmvskip_entry(CPUState *cpu, uint32_t address) {
  if (!s.enabled || !psx_mod_game_started()) return;
  const uint32_t movie = cpu->gpr[kA0];
  if (same_physical(address, addr::kMovieStart)) {
    const uint32_t id = intro_id_of(cpu->gpr[kRa]);
    s.intro_id = movie == id ? id : 0;
    // The two later intros play back to back: a skip carries over to them.
    if (id == 0 || id == 3 || movie != id) {
      s.skip_latch = false;
      s.previous_buttons = sio_get_pad_buttons();
    }
  } else if (same_physical(address, addr::kMovieEnd)) {
    if (s.intro_id == 4) s.skip_latch = false;
    s.intro_id = 0;
  } else if (same_physical(address, addr::kMovieFrame)) {
    movie_frame(cpu);
  }
}

void kesto_fmvskip_activate() {
  s = FmvSkipState{};
  s.enabled = true;
  s.previous_buttons = sio_get_pad_buttons();
  const std::optional<std::string> button = option("kesto.enhancement.fmvskip", "fmv_skip", "skip_button");
  if (button == "cross") s.button_mask = 0x4000;
  else if (button == "square") s.button_mask = 0x8000;
  else if (button == "triangle") s.button_mask = 0x1000;
  else if (button == "select") s.button_mask = 0x0001;
}
}  // namespace

void kesto_register_fmvskip_plugin() {
  constexpr const char *kId = "kesto.fmvskip";
  psx_mod_register_activation_plugin(kId, kesto_fmvskip_activate);
  for (uint32_t address : {addr::kMovieStart, addr::kMovieFrame, addr::kMovieEnd})
    psx_mod_register_function_entry_plugin(kId, address, kesto_fmvskip_entry);
}
