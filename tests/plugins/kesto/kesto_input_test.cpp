// The input plugins on a fake machine: the d-pad driving the analog stick,
// the opposing-directions rule through the host's pad transform, and the
// movie-skip latch over a seeded movie context.
#include "input/mod_input_api.h"
#include "input/pad/mod_pad_transform.h"
#include "input/sio/sio_pad.h"
#include "plugins/kesto/kesto_addresses.h"
#include "plugins/kesto/kesto_opposing_directions.h"
#include "plugins/kesto/kesto_plugins.h"
#include "tests/plugins/kesto/kesto_fixture.h"


namespace kesto_input_test {
using namespace qv::plugins::kesto;
using kesto_test::KestoTest;

// Active-low button words of the console's bit order.
constexpr uint16_t kNone = 0xFFFF, kLeft = 0x80, kRight = 0x20, kUp = 0x10, kDown = 0x40;
// The complement promotes to int, so the cast brings it back to 16 bits: held(kLeft) is 0xFF7F,
// with every bit set but the pressed one.
constexpr uint16_t held(uint16_t pressed) { return uint16_t(~pressed); }

TEST_F(KestoTest, AnalogDpadMovesTheStickOfAnAnalogPadOnly) {
  kesto_register_analog_dpad_plugin();
  const ModOverrideFn prehook = override_named("kesto.analog_dpad");
  struct Case {
    const char *what;
    uint32_t record, receive, pad_id;
    uint16_t pressed;  // console bit order, active high
    // Where a1 changes, the pressed direction bits shifted up eight are set in it and 0x10000 is
    // cleared: kDown, kLeft and kRight make 0xE0, so 0x1A000 becomes 0xE000. The stick values are
    // halfwords, so 0xFF80 is -128.
    uint32_t a1_in, a1_out, stick_x, stick_y;
  };
  const Case kCases[] = {
      {"a digital pad is left alone", addr::kPadRecordPort1, addr::kPadReceivePort1, 0x41, kLeft, 0x12345, 0x12345, 0, 0},
      {"left on port 1", addr::kPadRecordPort1, addr::kPadReceivePort1, 0x73, kLeft, 0x10000, 0x8000, 0xFF80, 0},
      {"up and right on port 2", addr::kPadRecordPort2, addr::kPadReceivePort2, 0x73, kUp | kRight, 0, 0x3000, 128,
       0xFF80},
      {"down with left and right keeps only the vertical", addr::kPadRecordPort1, addr::kPadReceivePort1, 0x73,
       kDown | kLeft | kRight, 0x1A000, 0xE000, 0, 128},
      {"no direction changes nothing", addr::kPadRecordPort1, addr::kPadReceivePort1, 0x73, 0x0008, 0x10000, 0x10000, 0,
       0},
      {"another record is not a pad", 0x8007C790, addr::kPadReceivePort1, 0x73, kLeft, 0x10000, 0x10000, 0, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    // Each row starts from zeroed memory, so a stick value cannot be carried over from the row
    // before, and the rows that expect 0 mean it.
    std::fill(machine->ram.begin(), machine->ram.end(), 0);
    const uint16_t raw = held(c.pressed);
    // The receive buffer holds the pad id, then the active-low button word, low byte first: left
    // gives 0x73, 0x7F, 0xFF.
    set_byte(c.receive, c.pad_id);
    set_byte(c.receive + 1, raw & 0xFF);
    set_byte(c.receive + 2, raw >> 8);
    cpu.gpr[kA0] = c.record;
    cpu.gpr[kA1] = c.a1_in;
    EXPECT_EQ(prehook(&cpu), 0) << "the game's store always runs";
    EXPECT_EQ(cpu.gpr[kA1], c.a1_out);
    EXPECT_EQ(half(c.record + 12), c.stick_x);
    EXPECT_EQ(half(c.record + 14), c.stick_y);
  }
}

TEST(OpposingDirections, TheLastPressedDirectionWins) {
  struct Step {
    const char *what;
    uint16_t in, out;
  };
  const Step kSteps[] = {
      {"left alone", held(kLeft), held(kLeft)},
      {"right pressed while left is held wins", held(kLeft | kRight), held(kRight)},
      {"and keeps winning while both stay held", held(kLeft | kRight), held(kRight)},
      {"left released keeps right", held(kRight), held(kRight)},
      {"nothing", kNone, kNone},
      {"both in the same frame: neither", held(kLeft | kRight), kNone},
      {"still both: still neither", held(kLeft | kRight), kNone},
      {"up then down on the other axis, left alone", held(kUp), held(kUp)},
      {"down wins, the horizontal pair stays neutral", held(kUp | kDown | kLeft | kRight), held(kDown)},
  };
  // One object lives through all the steps because the rule depends on earlier frames: left must
  // be seen alone for right to win in the next step, and the neutral word further on clears that
  // history before both are pressed together.
  OpposingDirections port;
  for (const Step &s : kSteps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(port.resolve(s.in), s.out);
  }
}

TEST_F(KestoTest, OpposingDirectionsActsAsPlayerOnesPadTransform) {
  kesto_register_opposing_directions_plugin();
  QuorvalenV4::mod_invoke_activation_plugin("kesto.opposing_directions");
  PSXModPadFrame frame{44, 0, held(kLeft), {0x80, 0x80, 0x80, 0x80}, 0, 0, 0, 0};
  PSXModPadOutput out{};
  ASSERT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 1);
  EXPECT_EQ(out.buttons, held(kLeft));
  frame.buttons = held(kLeft | kRight);
  ASSERT_EQ(mod_pad_transform_run(0, &frame, nullptr, &out), 1);
  EXPECT_EQ(out.buttons, held(kRight));
  // The transform is set per port outside the fixture object, so it is taken off here for the
  // tests that follow.
  psx_mod_set_pad_transform(0, nullptr);
}

class FmvSkip : public KestoTest {
 protected:
  static constexpr uint32_t kStack = 0x801FFF00, kGpValue = 0x80070000, kContext = 0x80100000;
  // Activation is left to each test, since the skip button option has to be set before it.
  void SetUp() override {
    KestoTest::SetUp();
    kesto_register_fmvskip_plugin();
    machine->game_started = 1;
    sio_set_pad_state(kNone);
  }
  void TearDown() override {
    sio_set_pad_state(kNone);
    KestoTest::TearDown();
  }
  // The intro movie id of a caller k bytes past the first call site.
  void start_movie(uint32_t id, uint32_t k) {
    cpu.gpr[kA0] = id;
    cpu.gpr[kRa] = addr::kMovieCallers + k;
    run_entry("kesto.fmvskip", addr::kMovieStart);
    // The start hook has run with the id and the caller in registers; what follows is the state
    // for the frame hook: the return address at sp + 0x20, the context pointer at its gp offset
    // and the movie id at context + 0x60.
    cpu.gpr[kSp] = kStack;
    cpu.gpr[kGp] = kGpValue;
    set_word(kStack + 0x20, addr::kMovieCallers + k);
    set_word(kGpValue + addr::kMovieContextGpOffset, kContext);
    set_word(kContext + 0x60, id);
    // This word turns 1 when the movie is skipped; clearing it makes each start independent of the
    // last.
    set_word(kContext + 0x48, 0);
  }
  // The word is read but not cleared, so once a press has skipped the movie the later frames
  // return true as well.
  bool frame_with(uint16_t buttons) {
    sio_set_pad_state(buttons);
    run_entry("kesto.fmvskip", addr::kMovieFrame);
    return word(kContext + 0x48) == 1;
  }
};

TEST_F(FmvSkip, APressDuringTheMovieSkipsItAButtonHeldFromBeforeDoesNot) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.fmvskip");
  sio_set_pad_state(held(0x0008));  // start held before the movie
  start_movie(3, 0);
  EXPECT_FALSE(frame_with(held(0x0008))) << "held from before";
  // A frame with everything released comes in between, so the same button then counts as a new
  // press.
  EXPECT_FALSE(frame_with(kNone));
  EXPECT_TRUE(frame_with(held(0x0008))) << "pressed during the movie";
  EXPECT_TRUE(frame_with(kNone)) << "the latch holds until the movie ends";

  run_entry("kesto.fmvskip", addr::kMovieEnd);
  start_movie(7, 4);  // not an intro
  EXPECT_FALSE(frame_with(kNone));
  EXPECT_FALSE(frame_with(held(0x0008)));
}

TEST_F(FmvSkip, TheSkipButtonOption) {
  struct Case {
    const char *value;
    uint16_t skips, ignored;
  };
  // The circle row skips on 0x0008, the button that also skips when no option is set, and ignores
  // 0x2000.
  const Case kCases[] = {{"cross", 0x4000, 0x0008}, {"select", 0x0001, 0x0008}, {"circle", 0x0008, 0x2000}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.value);
    set_option("kesto.enhancement.fmvskip", "fmv_skip", "skip_button", c.value);
    QuorvalenV4::mod_invoke_activation_plugin("kesto.fmvskip");
    start_movie(5, 8);
    EXPECT_FALSE(frame_with(held(c.ignored)));
    EXPECT_FALSE(frame_with(kNone));
    EXPECT_TRUE(frame_with(held(c.skips)));
    run_entry("kesto.fmvskip", addr::kMovieEnd);
  }
}

TEST_F(FmvSkip, ABadMovieContextIsNeverWritten) {
  QuorvalenV4::mod_invoke_activation_plugin("kesto.fmvskip");
  start_movie(4, 16);
  set_word(kContext + 0x60, 3);  // the context plays another movie
  EXPECT_FALSE(frame_with(kNone));
  EXPECT_FALSE(frame_with(held(0x0008)));
  set_word(kContext + 0x60, 4);
  // The id matches again; now the stack names the caller at offset 0, while the movie was started
  // from offset 16.
  set_word(kStack + 0x20, addr::kMovieCallers);  // a frame of another caller
  EXPECT_FALSE(frame_with(held(0x0008)));
}

}  // namespace
