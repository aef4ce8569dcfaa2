// state/netplay/psx_net_pad.cpp — the pad sample as every pad source hands it on.
#include "input/sio/sio.h"
#include "state/netplay/psx_netplay.h"

namespace {

// Brings a pad sample into one agreed form in place, so small stick drift and unknown pad types do
// not reach its users.
constexpr uint8_t kCentre = 0x80;

void dead_band(uint8_t &axis) {
  if (axis >= PSX_NET_PAD_DEAD_LOW && axis <= PSX_NET_PAD_DEAD_HIGH) axis = kCentre;
}

}  // namespace

extern "C" {

void psx_netplay_normalize_pad(PsxNetPad *pad) {
  if (!pad) return;
  pad->present = 1;
  // Must precede the switch: a type of 7 becomes 0 and gets centred axes instead of falling into
  // the default case.
  if (pad->type > PSX_NET_PAD_TYPE_NEGCON) pad->type = 0;
  switch (pad->type) {
    case 0:
      for (uint8_t &a : pad->axes) a = kCentre;
      break;
    case PSX_NET_PAD_TYPE_NEGCON: dead_band(pad->axes[0]); break;
    default:
      for (uint8_t &a : pad->axes) dead_band(a);
      break;
  }
}

void psx_netplay_release_pads(void) { sio_netplay_canonicalize_session_pads(1); }

}  // extern "C"
