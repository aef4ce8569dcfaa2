// tests/harness/pad_script_test.cpp — psx-harness's scripted pad: the pad
// word each frame gets, and one sentence naming the line for a bad script.
#include <gtest/gtest.h>

#include <string>

#include "tools/harness/pad_script.h"

namespace {

using qv::harness::PadScript;
using qv::harness::parse_pad_script;

TEST(PadScript, EachStepHoldsItsButtonsUntilTheNext) {
  // The script text mixes a full-line comment, an empty line, a trailing comment, upper-case names
  // and the lone '-', so one parse covers the accepted syntax.
  PadScript script;
  std::string error;
  // Fatal on failure, because the rows below would otherwise query a script that was never parsed.
  ASSERT_TRUE(parse_pad_script("# title\n\n100 start   # press\n106 -\n420 UP+Cross\n480 select+l1+r2+square\n",
                               "pad.txt", script, error))
      << error;
  struct Row {
    const char *what;
    uint64_t frame;
    // Active low: a held button clears its bit, so 0xFFFF means nothing is pressed. Up and Cross
    // are 0x0010 + 0x4000 = 0x4010, and 0xFFFF less that is 0xBFEF.
    uint16_t word;
  };
  // Frames 99 and 100 pin the boundary: a step counts from its own frame on, not from the one
  // after.
  const Row rows[] = {
      {"before the first step nothing is pressed", 1, 0xFFFF},
      {"the frame before a step keeps the old buttons", 99, 0xFFFF},
      {"Start (bit 3) from its frame", 100, 0xFFF7},
      {"and until the next step", 105, 0xFFF7},
      {"'-' releases everything", 106, 0xFFFF},
      {"names in any case, joined by '+': Up (bit 4) and Cross (bit 14)", 420, 0xBFEF},
      {"Select, L1, R2 and Square (bits 0, 10, 9, 15)", 480, 0x79FE},
      {"the last step holds to the end", 100000, 0x79FE},
  };
  for (const Row &r : rows) EXPECT_EQ(script.word_at(r.frame), r.word) << r.what;
}

TEST(PadScript, BadLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char *text;
    const char *error;
  };
  // Comment lines count towards the line number, frames start at 1 and must strictly rise (a
  // repeated 100 is refused like a step back to 90), and a trailing '+' leaves an empty button
  // name. The names in the message run in bit order, select (0) to square (15).
  const Case cases[] = {
      {"100\n", "pad.txt line 1: expected a frame and the buttons held from it, as in \"120 start\""},
      {"# c\n100 start extra\n", "pad.txt line 2: expected a frame and the buttons held from it, as in \"120 start\""},
      {"0 start\n", "pad.txt line 1: the frame must be a whole number from 1 to 1000000000, not '0'"},
      {"-5 start\n", "pad.txt line 1: the frame must be a whole number from 1 to 1000000000, not '-5'"},
      {"12x start\n", "pad.txt line 1: the frame must be a whole number from 1 to 1000000000, not '12x'"},
      {"100 start\n100 -\n", "pad.txt line 2: frame 100 does not come after the line before"},
      {"100 start\n90 -\n", "pad.txt line 2: frame 90 does not come after the line before"},
      {"100 start+jump\n",
       "pad.txt line 1: 'jump' is not a button (select, l3, r3, start, up, right, down, left, l2, r2, l1, r1, "
       "triangle, circle, cross, square)"},
      {"100 start+\n",
       "pad.txt line 1: '' is not a button (select, l3, r3, start, up, right, down, left, l2, r2, l1, r1, "
       "triangle, circle, cross, square)"},
  };
  // A fresh script and error for each case, so no message left by an earlier one can satisfy the
  // comparison.
  for (const Case &c : cases) {
    PadScript script;
    std::string error;
    EXPECT_FALSE(parse_pad_script(c.text, "pad.txt", script, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

}  // namespace
