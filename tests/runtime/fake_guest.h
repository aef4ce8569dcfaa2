// Guest code for the run-loop, SYSCALL, thread and kernel-call tests: C++
// functions keyed by guest address, run by a BIOS backend whose dispatch
// loops over them the way the dispatcher runs translated code (each leaves
// the next address in pc, 0 ends the dispatch). Header-only: the test folder
// builds its *_test.cpp files.
#ifndef QV_TESTS_RUNTIME_FAKE_GUEST_H
#define QV_TESTS_RUNTIME_FAKE_GUEST_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "runtime/include/psx_bios.h"
#include "runtime/include/psx_bios_registry.h"
#include "runtime/include/psx_bios_threads.h"
#include "runtime/include/psx_exception.h"

struct FakeGuest {
  std::map<uint32_t, std::function<void(CPUState *)>> code;
  std::vector<uint32_t> trail;  // addresses run, in order
  PsxBiosImage image{};
  PsxBiosBackend backend{};
  FakeGuest();
  // Makes this the active BIOS backend.
  void activate();
};

inline FakeGuest *g_fake_guest = nullptr;

inline void fake_guest_run(CPUState *cpu, uint32_t pc, uint32_t ra, bool call) {
  for (;;) {
    if (!pc || (call && pc == ra)) {
      cpu->pc = 0;
      return;
    }
    auto it = g_fake_guest->code.find(pc);
    if (it == g_fake_guest->code.end()) {
      ADD_FAILURE() << "no guest code at 0x" << std::hex << pc;
      cpu->pc = 0;
      return;
    }
    g_fake_guest->trail.push_back(pc);
    cpu->pc = 0;
    it->second(cpu);
    psx_rfe_escape_check(cpu);  // the dispatcher's check after the jump that follows RFE
    pc = cpu->pc;
  }
}

inline void fake_guest_dispatch(CPUState *cpu, uint32_t pc) { fake_guest_run(cpu, pc, 0, false); }
inline void fake_guest_dispatch_call(CPUState *cpu, uint32_t pc, uint32_t ra) { fake_guest_run(cpu, pc, ra, true); }

inline FakeGuest::FakeGuest() {
  image.size = PSX_BIOS_ROM_BYTES;
  image.image_id = "FAKE";
  backend.image = &image;
  backend.dispatch = fake_guest_dispatch;
  backend.dispatch_call = fake_guest_dispatch_call;
}

inline void FakeGuest::activate() {
  g_fake_guest = this;
  psx_bios_activate(&backend);
}

// Kernel variables of a small thread setup: process control block at 0x200,
// TCB array of `count` entries at 0x1000, all in use, the first one current.
constexpr uint32_t kFakePcb = 0x200;
constexpr uint32_t kFakeTcbBase = 0x1000;
inline uint32_t fake_tcb(int i) { return kFakeTcbBase + PSX_TCB_BYTES * static_cast<uint32_t>(i); }

inline void fake_threads(CPUState &cpu, int count) {
  cpu.write_word(PSX_KERNEL_PCB_ADDR, kFakePcb);
  cpu.write_word(kFakePcb, fake_tcb(0));
  cpu.write_word(PSX_KERNEL_TCB_BASE_ADDR, kFakeTcbBase);
  cpu.write_word(PSX_KERNEL_TCB_SIZE_ADDR, PSX_TCB_BYTES * static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) cpu.write_word(fake_tcb(i), PSX_TCB_STATUS_USED);
}

// A folder of its own for a death test: the child enters it before the
// fatal stop, so the crash note stays out of the shared test folder and the
// parent can read it. A death test's child runs only its test again, up to
// the statement, so the folder is named after what the child can know too:
// the test, the parent process and how many scratch folders are alive in the
// test at that point. (A count over the whole process would differ in the
// child whenever other tests ran before this one in the parent.)
struct CrashScratch {
  std::string dir;
  CrashScratch() {
    const bool child = !GTEST_FLAG_GET(internal_run_death_test).empty();
    const ::testing::TestInfo *t = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = std::string("/tmp/qv_core3_crash_") + (t ? t->test_suite_name() : "none") + "_" +
          (t ? t->name() : "none") + "_" + std::to_string(child ? getppid() : getpid()) + "_" +
          std::to_string(alive()++);
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  ~CrashScratch() {
    --alive();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  CrashScratch(const CrashScratch &) = delete;
  CrashScratch &operator=(const CrashScratch &) = delete;
  static int &alive() {
    static int n = 0;
    return n;
  }
  void enter() const {
    if (chdir(dir.c_str()) != 0) std::abort();
  }
  std::string note() const {
    std::ifstream f(dir + "/psx_crash.txt");
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
};

#endif
