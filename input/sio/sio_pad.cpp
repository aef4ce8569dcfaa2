// input/sio/sio_pad.cpp — the pad protocol: the guest's exchanges with the pad in
// port 1, and the host's setters and getters.
//
// An exchange: host byte 1 is 0x01, byte 2 the command, byte 3 is ignored,
// bytes 4 on are parameters 0, 1, 2... The pad answers 0xFF to byte 1, the
// ID to byte 2 and reply byte k - 2 to byte k, and acknowledges every byte
// except the one carrying the last reply byte: that missing /ACK is how the
// guest's driver sees the end of the exchange.
#include "input/sio/sio_pad.h"

#include <cstring>

#include "input/sio/sio_internal.h"

namespace qv::sio {
// Answers the guest's serial bytes for a single pad from one shared state object, port1_pad. Host
// setters write buttons, sticks and mode into it, while pad_process_byte steps each exchange from
// idle to addressed to answering. answer builds the whole reply when the command byte arrives, and
// parameter then applies the bytes that follow, such as motor values, which the getters hand back
// to the host. Nothing here locks, so host calls and guest bytes must come from one thread.
// pad_power_on supplies the neutral values: in a zeroed object every active-low button reads as
// pressed.
PadState port1_pad;
}  // namespace qv::sio

using namespace qv::sio;

namespace {

// Indexed by mode. The low digit counts the 16-bit words after the 0x5A byte: 0x41 means one word,
// so four reply bytes; 0x73 means three, so eight. response_len in poll_reply has to agree with
// it.
constexpr uint8_t kIdByMode[4] = {0x41, 0x73, 0xE3, 0x23};
constexpr uint8_t kIdConfig = 0xF3;
// Any map value other than 0 or 1 drives no motor, so a map filled with this makes poll parameters
// harmless.
constexpr uint8_t kNoMotor = 0xFF;
constexpr int kPadSlot = 0;
constexpr int kConfigReplyBytes = 8;

// Configuration replies of 0x46 to 0x4C, indexed by command - 0x46; 0x48 to
// 0x4B are never answered. A JogCon's replies of 0x46, 0x47 and 0x4C start
// the same and change with parameter 0 (jogcon_parameter below).
constexpr uint8_t kConfigTable[7][8] = {
    {0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A},  // 0x46
    {0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00},  // 0x47
    {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0x48
    {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0x49
    {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0x4A
    {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 0x4B
    {0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00},  // 0x4C
};

bool is_negcon(int mode) { return mode == kPadModeNegcon; }
bool plugged() { return port1_pad.connected & 1u; }
// Keeps the result within 0 to 3, which also keeps kIdByMode in bounds: -1 and 7 both become 0.
int clamp_type(int type) { return type < 0 || type > kPadModeNegcon ? kPadModeDigital : type; }

void motors_off() { port1_pad.rumble_small = port1_pad.rumble_large = 0; }

void jogcon_off() {
  port1_pad.jogcon_command = port1_pad.jogcon_strength = 0;
  port1_pad.jogcon_last_steering = 0;
}

// A NeGcon has no configuration mode, lock or motors: crossing into or out
// of NeGcon mode starts those afresh.
void change_mode(int mode) {
  // Both comparisons need the old mode, so the new one is stored last.
  if (mode != port1_pad.analog) jogcon_off();
  // Digital to analog compares false with false and keeps lock and motor map; analog to NeGcon
  // compares false with true and clears them.
  if (is_negcon(mode) != is_negcon(port1_pad.analog)) {
    port1_pad.in_config = 0;
    port1_pad.locked = 0;
    std::memset(port1_pad.rumble_map, kNoMotor, sizeof port1_pad.rumble_map);
    motors_off();
  }
  port1_pad.analog = static_cast<uint8_t>(mode);
}

void store_sticks(uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  port1_pad.stick[0] = lx;
  port1_pad.stick[1] = ly;
  port1_pad.stick[2] = rx;
  port1_pad.stick[3] = ry;
}

// A host request waits for the next exchange; configuration mode holds it,
// and so does the lock unless the change crosses NeGcon mode.
void apply_request() {
  // A held request stays in type_req and is tried again at the next idle byte.
  if (port1_pad.type_req < 0 || port1_pad.in_config) return;
  const int req = port1_pad.type_req;
  // With a locked analog pad, a request for digital stays pending, while one for NeGcon goes
  // through and change_mode drops the lock.
  if (port1_pad.locked && is_negcon(req) == is_negcon(port1_pad.analog)) return;
  change_mode(req);
  // Remembers which device command 0x44 should switch back to; digital and NeGcon leave the
  // earlier choice alone.
  if (req == kPadModeAnalog || req == kPadModeJogcon) port1_pad.analog_device = static_cast<uint8_t>(req);
  port1_pad.type_req = -1;
}

// The reference to an array of eight makes the compiler reject a longer list and lets sizeof give
// the full size. Later bytes of the buffer keep old contents, which response_len keeps from being
// sent.
void reply(const uint8_t (&bytes)[8]) {
  std::memcpy(port1_pad.response, bytes, sizeof bytes);
  port1_pad.response_len = kConfigReplyBytes;
}

void poll_reply(uint8_t id) {
  uint8_t *r = port1_pad.response;
  r[0] = id;
  r[1] = 0x5A;
  r[2] = static_cast<uint8_t>(port1_pad.buttons);
  r[3] = static_cast<uint8_t>(port1_pad.buttons >> 8);
  port1_pad.response_len = kConfigReplyBytes;
  switch (port1_pad.analog) {
    case kPadModeNegcon:
      r[4] = port1_pad.stick[0];  // twist
      r[5] = port1_pad.negcon[0];
      r[6] = port1_pad.negcon[1];
      r[7] = port1_pad.negcon[2];
      break;
    case kPadModeJogcon: {
      // Steering as a signed 16-bit offset from the centre, and the turn
      // direction since the previous poll.
      const int8_t s = static_cast<int8_t>(static_cast<uint8_t>(port1_pad.stick[0] - 0x80));
      // With the stick at 0x70, s is -16, sent as 0xF0 0xFF; after a previous poll at the centre
      // the direction is 2. The comparison must come before the stored steering is updated below.
      const uint8_t turn = s > port1_pad.jogcon_last_steering ? 1 : s < port1_pad.jogcon_last_steering ? 2 : 0;
      r[4] = static_cast<uint8_t>(s);
      r[5] = s < 0 ? 0xFF : 0x00;
      // Echoes the motor command in the high four bits: command 3 with direction 1 gives 0x31.
      r[6] = static_cast<uint8_t>(port1_pad.jogcon_command << 4 | turn);
      r[7] = 0;
      port1_pad.jogcon_last_steering = s;
      break;
    }
    case kPadModeDigital:
      // In configuration mode the ID is 0xF3, which promises eight bytes, so even a digital pad
      // falls through and sends its sticks.
      if (!port1_pad.in_config) {
        port1_pad.response_len = 4;
        break;
      }
      [[fallthrough]];
    default:
      // The right stick goes out before the left, the reverse of the order in the stick array.
      r[4] = port1_pad.stick[2];
      r[5] = port1_pad.stick[3];
      r[6] = port1_pad.stick[0];
      r[7] = port1_pad.stick[1];
      break;
  }
}

void status_reply() {
  const uint8_t led = port1_pad.analog != kPadModeDigital ? 1 : 0;
  reply({0xF3, 0x5A, 0x03, led, 0x01, 0x02, 0x01, 0x00});
}

// Fills the reply to a command byte; false when the pad does not answer it.
bool answer(uint8_t cmd) {
  const int mode = port1_pad.analog;
  // Tested before the legacy flag, so a NeGcon behaves the same with either setting.
  if (is_negcon(mode)) {  // no configuration commands at all
    if (cmd != 0x42) return false;
    poll_reply(kIdByMode[kPadModeNegcon]);
    return true;
  }
  // Without supports_config the legacy flag has no effect here and the ordinary path below
  // decides.
  if (port1_pad.legacy_cfg && port1_pad.supports_config) {
    switch (cmd) {
      case 0x42: poll_reply(kIdByMode[mode]); return true;
      case 0x43:
      case 0x4D: reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0}); return true;
      case 0x45: status_reply(); return true;
      case 0x46:
      case 0x47:
      case 0x4C: reply(kConfigTable[cmd - 0x46]); return true;
      default: return false;
    }
  }
  // Outside configuration mode 0x43 is answered like a poll, with live buttons and the normal ID.
  // The mode turns on only when parameter 0 arrives, so 0xF3 first shows in the next exchange.
  if (!port1_pad.in_config) {
    if (cmd != 0x42 && !(cmd == 0x43 && port1_pad.supports_config)) return false;
    poll_reply(kIdByMode[mode]);
    return true;
  }
  switch (cmd) {
    case 0x42: poll_reply(kIdConfig); return true;
    case 0x43:
    case 0x44:
    case 0x4F: reply({0xF3, 0x5A, 0, 0, 0, 0, 0, 0}); return true;
    case 0x45:
      if (mode == kPadModeJogcon) reply({0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00});
      else status_reply();
      return true;
    case 0x46:
    case 0x47:
    case 0x4C: reply(kConfigTable[cmd - 0x46]); return true;
    case 0x4D: {
      const uint8_t *m = port1_pad.rumble_map;
      // Copies the map before the new values arrive, so the guest reads back the old mapping while
      // it writes the new one.
      reply({0xF3, 0x5A, m[0], m[1], m[2], m[3], m[4], m[5]});
      return true;
    }
    default: return false;
  }
}

// A JogCon's parameter 0 of 0x46, 0x47 and 0x4C picks reply bytes 4 to 7.
void jogcon_parameter(uint8_t cmd, uint8_t value) {
  // Parameter 0 arrives while reply byte 2 is being sent, so bytes 4 to 7 can still be replaced in
  // time.
  uint8_t *tail = port1_pad.response + 4;
  static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
  // Values without an entry answer four zeros: 0x46 with 1 gives 01 01 01 14, with 2 gives 00 00
  // 00 00.
  const uint8_t *pick = kZero;
  static constexpr uint8_t k46[2][4] = {{0x01, 0x02, 0x00, 0x0A}, {0x01, 0x01, 0x01, 0x14}};
  static constexpr uint8_t k47[4] = {0x02, 0x00, 0x01, 0x00};
  static constexpr uint8_t k4C[2][4] = {{0x00, 0x04, 0x00, 0x00}, {0x03, 0x00, 0x00, 0x00}};
  if (cmd == 0x46 && value < 2) pick = k46[value];
  if (cmd == 0x47 && value == 0) pick = k47;
  if (cmd == 0x4C && value < 2) pick = k4C[value];
  std::memcpy(tail, pick, 4);
}

// p is -1 for the ignored third byte of an exchange, which is why the cases test for p == 0 or a
// lower bound.
void parameter(int p, uint8_t value) {
  const uint8_t cmd = port1_pad.current_cmd;
  switch (cmd) {
    case 0x42:
      // The upper bound is the size of rumble_map. A digital pad's four-byte poll ends after
      // parameter 1, so motors mapped to later parameters get no value from it.
      if (p < 0 || p >= 6 || is_negcon(port1_pad.analog)) break;
      // With a map starting 0, 1, poll parameters 0x01 and 0x80 set the small motor to 0x01 and
      // the large one to 0x80.
      if (port1_pad.rumble_map[p] == 0) {
        if (port1_pad.analog == kPadModeJogcon) {
          // A value of 0x3A splits into command 3 and strength 10.
          port1_pad.jogcon_command = value >> 4;
          port1_pad.jogcon_strength = value & 0x0F;
        } else {
          port1_pad.rumble_small = value;
        }
      } else if (port1_pad.rumble_map[p] == 1) {
        port1_pad.rumble_large = value;
      }
      break;
    case 0x4D:
      if (p >= 0 && p < 6) port1_pad.rumble_map[p] = value;
      break;
    case 0x43:
      // Any value but 0x01 leaves configuration mode.
      if (!port1_pad.legacy_cfg && p == 0) port1_pad.in_config = value == 0x01;
      break;
    case 0x44:
      if (port1_pad.legacy_cfg) break;
      if (p == 0) {
        port1_pad.analog = value == 0x01 ? port1_pad.analog_device : kPadModeDigital;
        // Drops a waiting host request, which would otherwise override the game's choice once
        // configuration mode ends.
        port1_pad.type_req = -1;
      } else if (p == 1) {
        // Other values leave the lock as it was.
        if (value == 0x03) port1_pad.locked = 1;
        else if (value == 0x02) port1_pad.locked = 0;
      }
      break;
    case 0x46:
    case 0x47:
    case 0x4C:
      if (p == 0 && port1_pad.analog == kPadModeJogcon) jogcon_parameter(cmd, value);
      break;
    default:
      break;
  }
}

}  // namespace

namespace qv::sio {

void pad_power_on() {
  // The legacy flag is configuration rather than pad state, so it is carried over the wipe.
  const int32_t legacy = port1_pad.legacy_cfg;
  port1_pad = PadState{};
  port1_pad.legacy_cfg = legacy;
  port1_pad.buttons = 0xFFFF;
  std::memset(port1_pad.stick, 0x80, sizeof port1_pad.stick);
  port1_pad.analog_device = kPadModeAnalog;
  // Zero would be a valid request for digital mode, so "none" has to be set explicitly.
  port1_pad.type_req = -1;
  port1_pad.supports_config = 1;
  std::memset(port1_pad.rumble_map, kNoMotor, sizeof port1_pad.rumble_map);
}

// Mode, lock, motor map and the bytes in the reply buffer survive; only the progress of the
// exchange is cleared.
void pad_idle() {
  port1_pad.state = 0;
  port1_pad.current_cmd = 0;
  port1_pad.response_idx = 0;
  port1_pad.response_len = 0;
}

ByteReply pad_process_byte(uint8_t byte, uint32_t selected_port) {
  switch (port1_pad.state) {
    case 0:
      // Runs on every byte seen while idle, even one not meant for the pad. Applying requests only
      // here keeps the mode from changing between the ID and the data of one reply.
      apply_request();
      // The port is range-checked before it is used as a shift count.
      if (byte == 0x01 && selected_port < 2 && ((port1_pad.connected >> selected_port) & 1u)) {
        port1_pad.state = 1;
        port1_pad.active_logical = selected_port;
        return {0xFF, true};
      }
      return {0xFF, false};
    case 1: {
      port1_pad.current_cmd = byte;
      // Reply byte 0 goes out with this call, so the next byte continues at index 1.
      port1_pad.response_idx = 1;
      // The host may unplug the pad between the address byte and the command.
      if (port1_pad.active_logical != kPadSlot || !plugged()) {
        pad_idle();
        return {0xFF, false};
      }
      // A refused command ends the exchange without /ACK. A NeGcon, or a digital pad without
      // configuration commands, still puts its ID on the line; other pads send 0xFF.
      if (!answer(byte)) {
        const int mode = port1_pad.analog;
        port1_pad.state = 0;
        if (is_negcon(mode)) return {kIdByMode[kPadModeNegcon], false};
        if (mode == kPadModeDigital && !port1_pad.supports_config) return {kIdByMode[kPadModeDigital], false};
        return {0xFF, false};
      }
      port1_pad.state = 2;
      return {port1_pad.response[0], true};
    }
    default: {
      // Must run before the reply byte is read, since a parameter can rewrite the rest of the
      // reply. The index minus 2 turns the fourth byte, at index 2, into parameter 0.
      if (port1_pad.active_logical == kPadSlot) parameter(static_cast<int>(port1_pad.response_idx) - 2, byte);
      const uint8_t rx = port1_pad.response_idx < kPadReplyCap ? port1_pad.response[port1_pad.response_idx] : 0xFF;
      ++port1_pad.response_idx;
      // For a four-byte reply, indexes 1 and 2 are acknowledged; sending index 3 raises the index
      // to 4, which ends the exchange without /ACK.
      if (port1_pad.response_idx >= port1_pad.response_len) {
        pad_idle();
        return {rx, false};
      }
      return {rx, true};
    }
  }
}

void pad_canonicalize() {
  pad_idle();
  // pad_idle leaves old reply bytes behind; zeroing them makes the buffer independent of earlier
  // exchanges.
  std::memset(port1_pad.response, 0, sizeof port1_pad.response);
  port1_pad.connected |= 1u;
  // Looks at the old mode, so it has to precede the assignment below.
  if (port1_pad.analog != kPadModeDigital) jogcon_off();
  port1_pad.analog = kPadModeDigital;
  port1_pad.type_req = -1;
  std::memset(port1_pad.stick, 0x80, sizeof port1_pad.stick);
  port1_pad.buttons = 0xFFFF;
  port1_pad.supports_config = 1;
  port1_pad.in_config = 0;
  port1_pad.locked = 0;
  port1_pad.analog_device = kPadModeAnalog;
  std::memset(port1_pad.rumble_map, kNoMotor, sizeof port1_pad.rumble_map);
  motors_off();
}

void pad_set_legacy(int flag) {
  // In legacy mode 0x43 no longer changes this flag, so the guest could not end a configuration
  // mode left on, and apply_request would keep holding host requests.
  port1_pad.in_config = 0;
  port1_pad.legacy_cfg = flag ? 1 : 0;
}

}  // namespace qv::sio

extern "C" {

void psx_pad_apply_to_sio(int slot, const PsxNetPad *sample) {
  if (slot != kPadSlot || !sample) return;
  // A pad behind a multitap without multitap analog loses its configuration
  // commands; this product has no multitap, so the check never holds.
  if (sio_pad_on_multitap(slot) && !sio_get_multitap_analog()) sio_set_pad_config_capable(slot, 0);
  port1_pad.buttons = sample->buttons;
  const uint8_t *a = sample->axes;
  if (sample->type == kPadModeNegcon) {
    store_sticks(a[0], 0x80, 0x80, 0x80);
    // The sample carries twist, L, I, II but the pad stores I, II, L, hence the crossed indexes.
    port1_pad.negcon[0] = a[2];
    port1_pad.negcon[1] = a[3];
    port1_pad.negcon[2] = a[1];
  } else {
    store_sticks(a[0], a[1], a[2], a[3]);
    std::memset(port1_pad.negcon, 0, sizeof port1_pad.negcon);
  }
  // Buttons and axes count at once, but the type waits for apply_request, so the old mode may
  // still format the new values for a while.
  sio_request_pad_type(slot, sample->type > kPadModeNegcon ? kPadModeDigital : sample->type);
}

void sio_set_pad_connected(int slot, int connected) {
  if (slot != kPadSlot) return;
  if (connected) {
    port1_pad.connected |= 1u;
    return;
  }
  port1_pad.connected &= static_cast<uint8_t>(~1u);
  // Mode, lock and configuration state are kept; only motor output stops, so replugging does not
  // resume an old rumble.
  motors_off();
  jogcon_off();
}

void sio_connect_pad(int port) {
  if (port == kPadSlot) port1_pad.connected |= 1u;
}

void sio_set_pad_config_capable(int slot, int capable) {
  if (slot != kPadSlot) return;
  port1_pad.supports_config = capable ? 1 : 0;
  if (capable) return;
  // answer checks in_config before supports_config, so leaving it set would keep the configuration
  // commands answering.
  port1_pad.in_config = 0;
  motors_off();
}

void sio_set_pad_state_slot(int slot, uint16_t buttons) {
  if (slot == kPadSlot) port1_pad.buttons = buttons;
}

void sio_set_pad_state(uint16_t buttons) { port1_pad.buttons = buttons; }

void sio_set_pad_sticks(int slot, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (slot == kPadSlot) store_sticks(lx, ly, rx, ry);
}

void sio_set_pad_negcon(int slot, uint8_t i, uint8_t ii, uint8_t l) {
  if (slot != kPadSlot) return;
  port1_pad.negcon[0] = i;
  port1_pad.negcon[1] = ii;
  port1_pad.negcon[2] = l;
}

void sio_set_pad_analog(int slot, int analog, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (slot != kPadSlot) return;
  // Takes effect at once, ignoring the guest's lock and configuration mode, unlike a deferred
  // request.
  change_mode(analog ? kPadModeAnalog : kPadModeDigital);
  if (analog) port1_pad.analog_device = kPadModeAnalog;
  // An older deferred request would otherwise undo this change at the next exchange.
  port1_pad.type_req = -1;
  store_sticks(lx, ly, rx, ry);
}

void sio_set_pad_type(int slot, int type, uint8_t lx, uint8_t ly, uint8_t rx, uint8_t ry) {
  if (slot != kPadSlot) return;
  const int mode = clamp_type(type);
  if (mode == kPadModeJogcon) {
    port1_pad.supports_config = 1;
    port1_pad.analog_device = kPadModeJogcon;
  } else if (mode == kPadModeAnalog) {
    port1_pad.analog_device = kPadModeAnalog;
  }
  change_mode(mode);
  port1_pad.type_req = -1;
  store_sticks(lx, ly, rx, ry);
}

void sio_request_pad_type(int slot, int type) {
  if (slot != kPadSlot) return;
  const int mode = clamp_type(type);
  if (mode == kPadModeJogcon) port1_pad.supports_config = 1;
  // Asking for the current mode cancels a waiting request: on a digital pad, a request for 1
  // followed by one for 0 leaves -1.
  port1_pad.type_req = mode == port1_pad.analog ? -1 : static_cast<int16_t>(mode);
}

int sio_get_legacy_cfg(void) { return port1_pad.legacy_cfg; }

uint16_t sio_get_pad_buttons(void) { return port1_pad.buttons; }
// Other slots read as nothing pressed, since buttons are active low.
uint16_t sio_get_pad_buttons_slot(int slot) { return slot == kPadSlot ? port1_pad.buttons : 0xFFFF; }
int sio_get_pad_connected(int slot) { return slot == kPadSlot ? port1_pad.connected & 1u : 0; }
int sio_get_pad_analog(int slot) { return slot == kPadSlot ? port1_pad.analog : 0; }

void sio_get_pad_sticks(int slot, uint8_t out[4]) {
  if (!out) return;
  if (slot == kPadSlot) std::memcpy(out, port1_pad.stick, 4);
  else std::memset(out, 0x80, 4);
}

void sio_get_pad_negcon(int slot, uint8_t *i, uint8_t *ii, uint8_t *l) {
  const bool mine = slot == kPadSlot;
  if (i) *i = mine ? port1_pad.negcon[0] : 0;
  if (ii) *ii = mine ? port1_pad.negcon[1] : 0;
  if (l) *l = mine ? port1_pad.negcon[2] : 0;
}

int sio_get_pad_mode_locked(int slot) { return slot == kPadSlot ? port1_pad.locked : 0; }

uint8_t sio_get_pad_rumble(int slot, uint8_t *small_motor, uint8_t *large_motor) {
  const bool on = slot == kPadSlot && plugged();
  const uint8_t small = on ? port1_pad.rumble_small : 0, large = on ? port1_pad.rumble_large : 0;
  if (small_motor) *small_motor = small;
  if (large_motor) *large_motor = large;
  return small;
}

uint8_t sio_get_pad_jogcon_motor(int slot, uint8_t *command, uint8_t *strength) {
  // The mode is checked as well as the plug, so stored motor values are reported only while the
  // pad acts as a JogCon.
  const bool on = slot == kPadSlot && plugged() && port1_pad.analog == kPadModeJogcon;
  const uint8_t c = on ? port1_pad.jogcon_command : 0, s = on ? port1_pad.jogcon_strength : 0;
  if (command) *command = c;
  if (strength) *strength = s;
  return c;
}

}  // extern "C"
