// The fiber layer under BIOS threads: switches between fibers that keep their
// own stacks, stack sizes, and freeing.
#include <string>
#include <vector>

#include "platform/fiber.h"
#include "tests/runtime/runtime_fixture.h"

namespace {

struct PingPong {
  qv::platform::Fiber *main = nullptr;
  qv::platform::Fiber *other = nullptr;
  std::vector<std::string> log;
};

void other_entry(void *p) {
  auto *pp = static_cast<PingPong *>(p);
  std::string kept = "other's local";  // survives the switches on this stack
  for (int i = 0; i < 3; ++i) {
    pp->log.push_back("other " + std::to_string(i) + " " + kept);
    qv::platform::fiber_switch(pp->main);
  }
  pp->log.push_back("other done");
  qv::platform::fiber_switch(pp->main);
}

TEST(Fiber, SwitchesKeepEachStack) {
  PingPong pp;
  pp.main = qv::platform::fiber_convert_thread();
  ASSERT_NE(pp.main, nullptr);
  EXPECT_EQ(qv::platform::fiber_convert_thread(), pp.main) << "already a fiber: the current one";
  EXPECT_EQ(qv::platform::fiber_current(), pp.main);
  pp.other = qv::platform::fiber_create(64 * 1024, other_entry, &pp);
  ASSERT_NE(pp.other, nullptr);
  int main_local = 42;
  for (int i = 0; i < 4; ++i) {
    qv::platform::fiber_switch(pp.other);
    EXPECT_EQ(qv::platform::fiber_current(), pp.main);
  }
  EXPECT_EQ(main_local, 42);
  const std::vector<std::string> want = {"other 0 other's local", "other 1 other's local", "other 2 other's local",
                                         "other done"};
  EXPECT_EQ(pp.log, want);
  EXPECT_GE(qv::platform::fiber_stack_bytes(pp.other), 64u * 1024u);
  EXPECT_EQ(qv::platform::fiber_stack_bytes(pp.main), 0u);
  qv::platform::fiber_destroy(pp.other);
  qv::platform::fiber_destroy(pp.main);  // the thread's own fiber is never freed
  qv::platform::fiber_destroy(nullptr);
  EXPECT_EQ(qv::platform::fiber_current(), pp.main);
}

TEST(Fiber, StacksAreRoundedToPages) {
  qv::platform::fiber_convert_thread();
  qv::platform::Fiber *f = qv::platform::fiber_create(1000, [](void *) {}, nullptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(qv::platform::fiber_stack_bytes(f) % 4096, 0u);
  EXPECT_GE(qv::platform::fiber_stack_bytes(f), 1000u);
  qv::platform::fiber_destroy(f);
  EXPECT_EQ(qv::platform::fiber_create(1000, nullptr, nullptr), nullptr);
}

void returning_entry(void *) {}

// A fiber's entry must end by switching away; one that returns stops the
// process with the assertion's message.
TEST(FiberDeathTest, AnEntryThatReturnsStopsTheProcess) {
  EXPECT_EXIT(
      {
        qv::platform::fiber_convert_thread();
        qv::platform::fiber_switch(qv::platform::fiber_create(64 * 1024, returning_entry, nullptr));
      },
      testing::KilledBySignal(SIGABRT), "assertion failed: !\"a fiber's entry function returned\"");
}

}  // namespace
