// The pad protocol through the serial port: polls in every mode,
// configuration mode, the analog lock and deferred mode requests, the motor
// map, the JogCon and NeGcon, the legacy configuration replies, and the
// host's sample.
#include <functional>

#include "tests/input/sio_fixture.h"

namespace sio_pad_test {

using namespace sio_test;
using Bytes = std::vector<uint8_t>;

// 01 cmd 00, the parameters, then zeros up to nine bytes: long enough for
// every reply; bytes past the reply's end come back FF (a 0x01 there would
// start a new exchange).
Bytes command(uint8_t cmd, Bytes params = {}) {
  // For example, command(0x43, {0x01}) gives 01 43 00 01 00 00 00 00 00. Six parameters fill the
  // nine bytes exactly.
  Bytes b{0x01, cmd, 0x00};
  for (uint8_t v : params) b.push_back(v);
  while (b.size() < 9) b.push_back(0x00);
  return b;
}

// The number of leading acknowledged bytes (the pad acknowledges all but
// the last reply byte, then nothing).
int acked(const std::vector<Answer> &a) {
  int n = 0;
  while (n < static_cast<int>(a.size()) && a[n].ack) ++n;
  // An acknowledge after a gap returns -1, which matches no expected count, so a pad that falls
  // silent and then answers again fails the case. Flags 1 1 1 1 0 give 4.
  for (size_t i = n; i < a.size(); ++i)
    if (a[i].ack) return -1;
  return n;
}

// Reply positions match the sent bytes: [1] is the ID, [2] is 0x5A in a full reply and [3] is the
// first payload byte. Selection is dropped at the end, so each call is an exchange of its own.
Bytes talk(uint8_t cmd, Bytes params = {}) { return rx_of(exchange(command(cmd, params))); }

TEST_F(SioTest, DigitalPollIsFiveBytesWithFourAcknowledged) {
  sio_set_pad_state_slot(0, 0xBEEF);
  const auto a = exchange({0x01, 0x42, 0x00, 0x00, 0x00});
  // The button word goes out low byte first: 0xBEEF arrives as EF, then BE.
  EXPECT_EQ(rx_of(a), (Bytes{0xFF, 0x41, 0x5A, 0xEF, 0xBE}));
  EXPECT_EQ(acks_of(a), (std::vector<bool>{true, true, true, true, false}));
}

TEST_F(SioTest, PadReplies) {
  struct Case {
    const char *what;
    std::function<void()> setup;
    uint8_t cmd;
    Bytes params;
    Bytes rx;  // from byte 1 on, nine bytes
    // 8 stands for a full nine-byte reply and 4 for the five-byte digital one. 1 means only the
    // address byte was acknowledged, even where the byte after it still carries an ID.
    int acked;
  };
  const uint8_t kLx = 0x11, kLy = 0x22, kRx = 0x33, kRy = 0x44;
  // The setter takes the left stick first, while the reply carries the right one first, so four
  // distinct values expose any swap.
  auto analog = [=] { sio_set_pad_analog(0, 1, kLx, kLy, kRx, kRy); };
  // This exchange is itself answered in the old mode; configuration holds from the next one, which
  // is the command the row tests.
  auto config = [] { exchange(command(0x43, {0x01})); };
  const Case kCases[] = {
      {"analog poll: right stick first", analog, 0x42, {},
       {0xFF, 0x73, 0x5A, 0xFF, 0xFF, kRx, kRy, kLx, kLy}, 8},
      {"analog 0x43 outside configuration answers as a poll", analog, 0x43, {},
       {0xFF, 0x73, 0x5A, 0xFF, 0xFF, kRx, kRy, kLx, kLy}, 8},
      {"digital 0x43 answers four reply bytes", [] {}, 0x43, {}, {0xFF, 0x41, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 4},
      {"a pad without configuration answers 0x43 with its ID only", [] { sio_set_pad_config_capable(0, 0); },
       0x43, {}, {0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"unknown commands are not answered", [] {}, 0x4D, {}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"configuration poll of a digital pad carries the sticks", [=] {
         // Sets the sticks without changing the type, so the pad stays digital and the sticks
         // appear only because the configuration reply is nine bytes long.
         sio_set_pad_sticks(0, kLx, kLy, kRx, kRy);
         exchange(command(0x43, {0x01}));
       },
       0x42, {}, {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, kRx, kRy, kLx, kLy}, 8},
      {"0x45 of a digital pad: LED off", config, 0x45, {}, {0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}, 8},
      {"0x45 of an analog pad: LED on", [=] { analog(); config(); }, 0x45, {},
       {0xFF, 0xF3, 0x5A, 0x03, 0x01, 0x01, 0x02, 0x01, 0x00}, 8},
      {"0x46", config, 0x46, {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x02, 0x00, 0x0A}, 8},
      {"0x47", config, 0x47, {}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x02, 0x00, 0x01, 0x00}, 8},
      {"0x4C", config, 0x4C, {}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}, 8},
      {"0x4D answers the map before it", config, 0x4D, {0x00, 0x01},
       {0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 8},
      {"0x4F", config, 0x4F, {}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8},
      {"0x48 is not answered in configuration mode", config, 0x48, {},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"JogCon 0x45", [] { sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80); exchange(command(0x43, {0x01})); },
       0x45, {}, {0xFF, 0xF3, 0x5A, 0x01, 0x02, 0x01, 0x01, 0x01, 0x00}, 8},
      {"JogCon 0x46 with parameter 1", [] { sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80); exchange(command(0x43, {0x01})); },
       0x46, {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x14}, 8},
      {"JogCon 0x47 with parameter 1", [] { sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80); exchange(command(0x43, {0x01})); },
       0x47, {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8},
      {"JogCon 0x4C with parameter 1", [] { sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80); exchange(command(0x43, {0x01})); },
       0x4C, {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00}, 8},
      {"NeGcon poll: twist, I, II, L", [] {
         // The twist travels in the left stick's X argument (0x90); the three analog buttons have
         // a setter of their own.
         sio_set_pad_type(0, 3, 0x90, 0x80, 0x80, 0x80);
         sio_set_pad_negcon(0, 0xA1, 0xA2, 0xA3);
       },
       0x42, {}, {0xFF, 0x23, 0x5A, 0xFF, 0xFF, 0x90, 0xA1, 0xA2, 0xA3}, 8},
      {"NeGcon does not answer 0x43", [] { sio_set_pad_type(0, 3, 0x80, 0x80, 0x80, 0x80); }, 0x43, {},
       {0xFF, 0x23, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"legacy: 0x43 answers F3 and zeros and configuration never starts", [] { sio_set_legacy_cfg(1); }, 0x43,
       {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8},
      {"legacy: 0x45 at any time", [] { sio_set_legacy_cfg(1); }, 0x45, {},
       {0xFF, 0xF3, 0x5A, 0x03, 0x00, 0x01, 0x02, 0x01, 0x00}, 8},
      {"legacy: 0x4D answers zeros", [] { sio_set_legacy_cfg(1); }, 0x4D, {0x00},
       {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8},
      {"legacy, chosen before the boot, holds after it", [] {
         // SetUp() has already cleared the flag for this row, so setting it and then running
         // sio_init again shows that the choice outlives a boot. The pad is plugged in after
         // sio_init, in the same order as SetUp().
         sio_set_legacy_cfg(1);
         sio_init();
         sio_set_pad_connected(0, 1);
       },
       0x43, {0x01}, {0xFF, 0xF3, 0x5A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 8},
      {"legacy: 0x44 is not answered", [] { sio_set_legacy_cfg(1); }, 0x44, {},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
  };
  for (const Case &c : kCases) {
    // GoogleTest runs SetUp() once per test, not per row. Calling it here keeps configuration
    // mode, pad type and the legacy flag of one row out of the next.
    SetUp();
    c.setup();
    const auto a = exchange(command(c.cmd, c.params));
    EXPECT_EQ(rx_of(a), c.rx) << c.what;
    EXPECT_EQ(acked(a), c.acked) << c.what;
  }
}

TEST_F(SioTest, ConfigurationModeComesAndGoes) {
  // Index 1 is the ID byte, which shows the mode the pad was in when it answered: 0x41 digital,
  // 0xF3 configuration.
  EXPECT_EQ(talk(0x43, {0x01})[1], 0x41) << "entering answers in the old mode";
  EXPECT_EQ(talk(0x42)[1], 0xF3);
  EXPECT_EQ(talk(0x43, {0x00})[1], 0xF3) << "leaving answers in configuration mode";
  EXPECT_EQ(talk(0x42)[1], 0x41);
  // Losing configuration capability ends it too.
  talk(0x43, {0x01});
  sio_set_pad_config_capable(0, 0);
  EXPECT_EQ(talk(0x42)[1], 0x41);
  // So does switching to the legacy behaviour.
  sio_set_pad_config_capable(0, 1);
  talk(0x43, {0x01});
  sio_set_legacy_cfg(1);
  EXPECT_EQ(talk(0x42)[1], 0x41);
}

TEST_F(SioTest, AnalogLockHoldsRequestsButNotNegcon) {
  talk(0x43, {0x01});
  // 0x44 is sent between the two 0x43 exchanges because it is answered in configuration mode. The
  // first parameter chooses the mode, the second the lock.
  talk(0x44, {0x01, 0x03});  // analog, locked
  talk(0x43, {0x00});
  EXPECT_EQ(sio_get_pad_analog(0), 1);
  EXPECT_EQ(sio_get_pad_mode_locked(0), 1);
  EXPECT_EQ(sio_get_pad_mode_locked(1), 0) << "slot 1 has no pad whose mode could be locked";

  // The type numbers map to poll IDs: 0 is digital (0x41), 1 analog (0x73), 2 JogCon (0xE3) and 3
  // NeGcon (0x23).
  sio_request_pad_type(0, 0);
  EXPECT_EQ(talk(0x42)[1], 0x73) << "the lock holds digital back";
  EXPECT_EQ(talk(0x42)[1], 0x73) << "and keeps holding it";

  sio_request_pad_type(0, 3);
  EXPECT_EQ(talk(0x42)[1], 0x23) << "a NeGcon request crosses the lock";
  EXPECT_EQ(sio_get_pad_mode_locked(0), 0);

  // Without a lock a request applies at the next exchange, not before.
  sio_request_pad_type(0, 1);
  // The getter still reports the NeGcon because the request is only pending; the next poll applies
  // it before answering and so already carries 0x73.
  EXPECT_EQ(sio_get_pad_analog(0), 3);
  EXPECT_EQ(talk(0x42)[1], 0x73);

  // Configuration mode holds any request.
  talk(0x43, {0x01});
  sio_request_pad_type(0, 0);
  // The request is held, not dropped: it shows up as 0x41 once configuration mode has been left.
  EXPECT_EQ(talk(0x42)[1], 0xF3);
  talk(0x43, {0x00});
  EXPECT_EQ(talk(0x42)[1], 0x41);

  // Unlocking through 0x44 parameter 1 = 0x02; parameter 0 other than 1 is digital.
  talk(0x43, {0x01});
  // Locks analog mode first so that the next 0x44 has a lock and a mode to undo. The lock holds
  // back host requests, but not 0x44 itself.
  talk(0x44, {0x01, 0x03});
  talk(0x44, {0x00, 0x02});
  talk(0x43, {0x00});
  EXPECT_EQ(sio_get_pad_mode_locked(0), 0);
  EXPECT_EQ(sio_get_pad_analog(0), 0);
}

TEST_F(SioTest, MotorMapDrivesTheMotors) {
  uint8_t small = 9, large = 9;
  talk(0x43, {0x01});
  // The reply is all FF because nothing has been mapped yet; the map sent here is seen only in the
  // answer to the next 0x4D.
  EXPECT_EQ(talk(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}), (Bytes{0xFF, 0xF3, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(talk(0x4D, {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF})[3], 0x00) << "the map read back";
  talk(0x43, {0x00});
  // Parameters are bytes 3 and 4 of the poll. Map entry 0 is 0x00 and takes 0x7F to the small
  // motor; entry 1 is 0x01 and takes 0xC0 to the large one.
  exchange({0x01, 0x42, 0x00, 0x7F, 0xC0});
  EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0x7F) << "a digital poll carries both motor bytes";
  EXPECT_EQ(large, 0xC0);
  // Both variables hold values from the call before, so zeros here show that the getter writes its
  // outputs even for an empty port.
  EXPECT_EQ(sio_get_pad_rumble(1, &small, &large), 0) << "no pad in port 2";
  EXPECT_EQ(small | large, 0);
  sio_set_pad_connected(0, 0);
  EXPECT_EQ(sio_get_pad_rumble(0, &small, &large), 0);
  EXPECT_EQ(large, 0);
}

TEST_F(SioTest, JogconSteeringAndMotor) {
  sio_set_pad_type(0, 2, 0x80, 0x80, 0x80, 0x80);
  talk(0x43, {0x01});
  // Only parameter 0 is mapped; FF leaves the others without a motor.
  talk(0x4D, {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  talk(0x43, {0x00});
  // The motor byte 0x35 splits into nibbles: command 3 in the high one and strength 5 in the low
  // one.
  const Bytes poll{0x01, 0x42, 0x00, 0x35, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Steering is the stick's distance from the centre 0x80: 0x90 gives +0x10, sent as 10 00.
  sio_set_pad_sticks(0, 0x90, 0x80, 0x80, 0x80);
  auto r = rx_of(exchange(poll));
  EXPECT_EQ(r[1], 0xE3);
  EXPECT_EQ(r[5], 0x10) << "steering low byte";
  EXPECT_EQ(r[6], 0x00) << "steering high byte";
  // The low nibble tells how the dial moved since the last poll, the high nibble the motor command
  // already in force. This poll delivers the first command, so only the next reply can show it.
  EXPECT_EQ(r[7], 0x01) << "no motor command yet, turned one way";
  uint8_t cmd = 0, strength = 0;
  EXPECT_EQ(sio_get_pad_jogcon_motor(0, &cmd, &strength), 3) << "parameter 0 drives the motor";
  EXPECT_EQ(strength, 5);
  r = rx_of(exchange(poll));
  EXPECT_EQ(r[7], 0x30) << "motor command 3, standing still";
  // 0x70 - 0x80 is -0x10, or 0xFFF0 in 16 bits, sent as F0 FF.
  sio_set_pad_sticks(0, 0x70, 0x80, 0x80, 0x80);
  r = rx_of(exchange(poll));
  EXPECT_EQ(r[5], 0xF0);
  EXPECT_EQ(r[6], 0xFF) << "negative steering sign-extends";
  EXPECT_EQ(r[7], 0x32) << "turned the other way";
  sio_set_pad_connected(0, 0);
  EXPECT_EQ(sio_get_pad_jogcon_motor(0, &cmd, &strength), 0);
  EXPECT_EQ(strength, 0);
}

TEST_F(SioTest, UnpluggedPadStopsAtTheFirstByte) {
  sio_set_pad_connected(0, 0);
  const auto a = exchange(command(0x42));
  EXPECT_EQ(acked(a), 0);
  // Parentheses make nine copies of 0xFF; braces would make the two bytes 09 FF.
  EXPECT_EQ(rx_of(a), Bytes(9, 0xFF));
}

TEST_F(SioTest, HostSampleReachesThePad) {
  PsxNetPad p{0xFFF7, {0x10, 0x20, 0x30, 0x40}, 1, 1};
  psx_pad_apply_to_sio(0, &p);
  EXPECT_EQ(sio_get_pad_analog(0), 0) << "the type waits for the next exchange";
  // The sample lists the left stick first and the poll the right one, so 10 20 30 40 comes back as
  // 30 40 10 20. The buttons 0xFFF7 arrive as F7 FF.
  EXPECT_EQ(rx_of(exchange(command(0x42))), (Bytes{0xFF, 0x73, 0x5A, 0xF7, 0xFF, 0x30, 0x40, 0x10, 0x20}));

  PsxNetPad n{0xFFFF, {0x90, 0xA3, 0xA1, 0xA2}, 3, 1};  // twist, L, I, II
  psx_pad_apply_to_sio(0, &n);
  EXPECT_EQ(rx_of(exchange(command(0x42))), (Bytes{0xFF, 0x23, 0x5A, 0xFF, 0xFF, 0x90, 0xA1, 0xA2, 0xA3}));
  uint8_t sticks[4];
  sio_get_pad_sticks(0, sticks);
  // The L value 0xA3 sits in the sample's second axis but must not end up as a stick position;
  // that axis stays centred.
  EXPECT_EQ(sticks[1], 0x80);

  PsxNetPad odd{0xFFFF, {0x80, 0x80, 0x80, 0x80}, 7, 1};  // unknown types are digital
  psx_pad_apply_to_sio(0, &odd);
  EXPECT_EQ(talk(0x42)[1], 0x41);

  psx_pad_apply_to_sio(1, &p);
  psx_pad_apply_to_sio(0, nullptr);
  // The sample p holds 0xFFF7, so had the call for slot 1 reached this pad, the word would differ
  // from 0xFFFF.
  EXPECT_EQ(sio_get_pad_buttons(), 0xFFFF) << "other slots and null samples are ignored";
}

TEST_F(SioTest, NetplayCanonicalPad) {
  // Type, sticks, buttons and configuration mode are all moved off their defaults first, so that
  // the checks after the call have something to see undone.
  sio_set_pad_type(0, 2, 0x10, 0x10, 0x10, 0x10);
  sio_set_pad_state_slot(0, 0x0000);
  talk(0x43, {0x01});
  sio_netplay_canonicalize_session_pads(1);
  EXPECT_EQ(sio_get_pad_analog(0), 0);
  EXPECT_EQ(sio_get_pad_buttons(), 0xFFFF);
  EXPECT_EQ(sio_get_pad_connected(0), 1);
  // The ID 0x41 instead of 0xF3 shows that configuration mode ended too. The digital reply is five
  // bytes long, so the last four are idle FF.
  EXPECT_EQ(talk(0x42), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

}  // namespace
