// The plugin API's commands and counters: name limits, replacement in a full
// table, the output buffer's edges, and the overflow total past 128 names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/runtime/psx_mod_api.h"
#include "mods/runtime/runtime_state.h"
#include "mods/mod_runtime.h"

namespace mod_commands_test {

using namespace QuorvalenV4;

namespace {

// Fills and reads the command table and the counter table, which are global and so are emptied
// before and after each test. Commands are registered by name and run into a caller's buffer, and
// the tests check both the returned code and the text left behind. The three callbacks return 7, 8
// and 9, so a result tells which one ran and cannot be taken for -1, the answer when no command
// was run.
class ModCommands : public testing::Test {
 protected:
  void SetUp() override { mod_clear_commands_and_counters_for_tests(); }
  void TearDown() override { mod_clear_commands_and_counters_for_tests(); }
};

int echo(const char *argument, char *out, uint32_t size) {
  std::snprintf(out, size, "echo:%s", argument);
  return 7;
}
int other(const char *, char *out, uint32_t size) {
  std::snprintf(out, size, "other");
  return 8;
}
// Fills the whole buffer without a terminator.
int fill(const char *, char *out, uint32_t size) {
  // With no terminator written here, the string ends only because psx_mod_run_command sets the
  // last byte afterwards.
  std::memset(out, 'x', size);
  return 9;
}

TEST_F(ModCommands, RegistrationLimits) {
  const std::string n63(63, 'c'), n64(64, 'c');
  struct Case {
    const char *name;
    PsxModCommandFn fn;
    int result;
  };
  // 63 characters is the longest name accepted. The accepted case comes last and takes the first
  // slot of the table.
  const Case kCases[] = {{nullptr, echo, 0}, {"", echo, 0}, {n64.c_str(), echo, 0}, {"x", nullptr, 0},
                         {n63.c_str(), echo, 1}};
  for (const Case &c : kCases) EXPECT_EQ(psx_mod_register_command(c.name, c.fn), c.result) << (c.name ? c.name : "null");

  // Adds 15 names, 1 to 15, to the one registered above, which makes 16.
  for (int i = 1; i < 16; ++i) ASSERT_EQ(psx_mod_register_command(("cmd" + std::to_string(i)).c_str(), echo), 1);
  EXPECT_EQ(psx_mod_register_command("seventeenth", echo), 0) << "the table holds 16";
  EXPECT_EQ(psx_mod_register_command("cmd3", other), 1) << "a known name is replaced even in a full table";
  char out[32];
  EXPECT_EQ(psx_mod_run_command("cmd3", "a", out, sizeof out), 8);
  EXPECT_STREQ(out, "other");
}

TEST_F(ModCommands, RunningACommand) {
  ASSERT_EQ(psx_mod_register_command("echo", echo), 1);
  ASSERT_EQ(psx_mod_register_command("fill", fill), 1);
  char out[16];
  EXPECT_EQ(psx_mod_run_command("echo", "hi", out, sizeof out), 7);
  EXPECT_STREQ(out, "echo:hi");
  EXPECT_EQ(psx_mod_run_command("echo", nullptr, out, sizeof out), 7);
  EXPECT_STREQ(out, "echo:") << "a null argument is empty text";
  EXPECT_EQ(psx_mod_run_command("fill", "", out, sizeof out), 9);
  EXPECT_EQ(std::strlen(out), sizeof out - 1) << "the last byte is forced to NUL";
  EXPECT_EQ(psx_mod_run_command("echo", "long", out, 1), 7);
  EXPECT_STREQ(out, "") << "a buffer of one byte always reads empty";

  // Old text is put in first, so an empty string afterwards proves that the failed run cleared the
  // buffer.
  std::strcpy(out, "left");
  EXPECT_EQ(psx_mod_run_command("unknown", "", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "left");
  EXPECT_EQ(psx_mod_run_command(nullptr, "", out, sizeof out), -1);
  EXPECT_STREQ(out, "");
  std::strcpy(out, "left");
  EXPECT_EQ(psx_mod_run_command("echo", "", out, 0), -1);
  EXPECT_STREQ(out, "left") << "no room: nothing written";
  EXPECT_EQ(psx_mod_run_command("echo", "", nullptr, 8), -1);
}

TEST_F(ModCommands, The129thCounterGoesToTheOverflowTotal) {
  // Static, so the strings outlive the test body. All 130 are added before a pointer is taken,
  // because growth of the vector could move them.
  static std::vector<std::string> names;  // counters keep their callers' pointers
  names.clear();
  for (int i = 0; i < 130; ++i) names.push_back("mod.counter." + std::to_string(i));
  g_runtime_module.vblanks = 5;
  // Takes the first slot. The null and empty names add nothing, and names 1 to 127 then fill the
  // table to 128.
  psx_mod_counter_add("mod.memory_address.bad_alignment", 2);
  psx_mod_counter_add(nullptr, 9);
  psx_mod_counter_add("", 9);
  g_runtime_module.vblanks = 6;
  const std::string same_text = "mod.memory_address.bad_alignment";  // another pointer, equal text
  // Counters match by text, so this adds to the first slot: 2 + 3 = 5, and the stamp moves from 5
  // to 6.
  psx_mod_counter_add(same_text.c_str(), 3);
  for (int i = 1; i < 128; ++i) psx_mod_counter_add(names[size_t(i)].c_str(), 1);
  psx_mod_counter_add(names[128].c_str(), 7);
  // The overflow total is 64 bits wide: 7 + 4294967295 + 1 does not wrap at 32 bits.
  psx_mod_counter_add(names[129].c_str(), 0xFFFFFFFFu);
  psx_mod_counter_add(names[128].c_str(), 1);

  const char *got_names[200];
  uint64_t values[200], stamps[200], overflow = 0;
  ASSERT_EQ(psx_mod_counters_snapshot(got_names, values, stamps, 200, &overflow), 128);
  EXPECT_EQ(overflow, 8u + 0xFFFFFFFFull);
  EXPECT_STREQ(got_names[0], "mod.memory_address.bad_alignment");
  EXPECT_EQ(values[0], 5u);
  EXPECT_EQ(stamps[0], 6u) << "stamped with the vblank of the last change";
  EXPECT_EQ(got_names[127], names[127].c_str());

  // A smaller capacity copies the first counters and still counts them all.
  const char *two[2];
  // Output arrays that the caller does not need may be null.
  EXPECT_EQ(psx_mod_counters_snapshot(two, nullptr, nullptr, 2, nullptr), 128);
  EXPECT_EQ(two[1], names[1].c_str());
  g_runtime_module.vblanks = 0;
}

}  // namespace

}  // namespace mod_commands_test
