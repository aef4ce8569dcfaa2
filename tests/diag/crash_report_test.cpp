// The crash and exit report, written by processes that end in each way the
// program can end. Every process runs in the test's own folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <unistd.h>

#include "diag/crash/crash_handlers.h"
#include "diag/crash/crash_trace.h"
#include "diag/crash/fatal.h"
#include "diag/diag_sources.h"
#include "diag/freeze/freeze_heartbeat.h"
#include "diag/guest/guest_view.h"
#include "diag/server/debug_server.h"
#include "tests/frontend/frontend_test_util.h"
#include "tests/frontend/json_reader.h"

namespace {

using qvtest::JsonValue;

// A small machine the report can peek at: 2 MiB of RAM, a scratchpad and a
// CPU whose return address follows a JAL.
uint8_t g_ram[0x200000];
uint8_t g_scratch[1024];
uint8_t *g_ram_ptr = g_ram;
const uint32_t kRamMask = 0x1FFFFF, kRamSize = 0x200000;
CPUState g_cpu{};

void put_word(uint32_t addr, uint32_t w) { std::memcpy(g_ram + (addr & kRamMask), &w, 4); }

void set_up_machine() {
  PsxDiagSources s{};
  s.ram = &g_ram_ptr;
  s.ram_mask = &kRamMask;
  s.ram_size = &kRamSize;
  s.scratchpad = [] { return g_scratch; };
  psx_diag_sources_register(&s);
  put_word(0x80010100u, 0x0C008000u);  // JAL 0x80020000
  g_cpu.gpr[31] = 0x80010108u;
  g_cpu.gpr[16] = 0x80030010u;
  g_cpu.pc = 0x80010200u;
  g_cpu.cop0[12] = 0x401;
  g_scratch[0] = 0xAB;
  debug_server_set_cpu(&g_cpu);
}

class CrashReport : public qvtest::TempDirTest {
 protected:
  JsonValue report(const char *what) {
    JsonValue v;
    std::string error;
    const std::string text = qvtest::read_file(dir_ / PSX_CRASH_REPORT_FILE);
    EXPECT_TRUE(qvtest::parse_json(text, &v, &error)) << what << ": " << error << "\n" << text.substr(0, 2000);
    return v;
  }
  // The fatal freeze dump, parsed; a null value when there is none.
  JsonValue fatal_dump(const char *what) {
    JsonValue v;
    for (const auto &e : std::filesystem::directory_iterator(dir_)) {
      if (e.path().filename().string().rfind("psx_freeze_dump_psx-runtime_", 0) != 0) continue;
      std::string error;
      EXPECT_TRUE(qvtest::parse_json(qvtest::read_file(e.path()), &v, &error)) << what << ": " << error;
      std::filesystem::remove(e.path());
    }
    return v;
  }
};

// Normal exits, termination, abort, a fault and the fatal halt, each in its
// own process; every report must parse as JSON.
TEST_F(CrashReport, EveryWayOfEndingLeavesItsReport) {
  struct Case {
    const char *what;
    std::function<void()> end;
    std::function<bool(int)> status;
    const char *reason;
    const char *origin;
    bool fault;
    bool fatal_dump;
    const char *code = nullptr;  // the fault object's, with its access kind and data address
    const char *access = nullptr;
    const char *fault_addr = nullptr;
  };
  const Case kCases[] = {
      {"a normal exit", [] { std::exit(0); }, testing::ExitedWithCode(0), "atexit", "unknown", false, false},
      {"a named exit",
       [] {
         psx_crash_trace_set_exit_origin("menu_quit");
         std::exit(0);
       },
       testing::ExitedWithCode(0), "atexit", "menu_quit", false, false},
      {"SIGTERM",
       [] {
         kill(getpid(), SIGTERM);
         for (;;) pause();
       },
       testing::ExitedWithCode(0), "atexit", "signal_sigterm", false, false},
      {"abort", [] { std::abort(); }, testing::KilledBySignal(SIGABRT), "signal_6", "unknown", false, true},
      {"a write through a null pointer",
       [] {
         volatile uintptr_t addr = 16;
         *reinterpret_cast<volatile int *>(addr) = 1;
       },
       testing::KilledBySignal(SIGSEGV), "seh", "unknown", true, true, "0x0000000B", "write", "0x10"},
      // Faults that reach no data address: the object still says so.
      {"an illegal instruction", [] { __builtin_trap(); }, testing::KilledBySignal(SIGILL), "seh", "unknown", true,
       true, "0x00000004", "?", "0x0"},
      {"an integer division by zero",
       [] {
         volatile int seven = 7, zero = 0;
         volatile int q = seven / zero;
         (void)q;
       },
       testing::KilledBySignal(SIGFPE), "seh", "unknown", true, true, "0x00000008", "?", "0x0"},
      {"the fatal halt", [] { psx_fatal_halt("GPU GP0 unknown command 0xE7"); }, testing::ExitedWithCode(1),
       "GPU GP0 unknown command 0xE7", "unknown", false, true},
  };
  for (const Case &c : kCases) {
    std::filesystem::remove(dir_ / PSX_CRASH_REPORT_FILE);
    const std::string dir = dir_.string();
    EXPECT_EXIT(
        {
          if (chdir(dir.c_str()) != 0) std::_Exit(9);
          // As the program does at start-up, long before the watchdog
          // starts: a crash that early still leaves its fatal dump.
          psx_crash_trace_install_handlers();
          psx_crash_trace_set_fatal_dump(freeze_heartbeat_fatal_dump);
          set_up_machine();
          c.end();
        },
        c.status, "")
        << c.what;
    const JsonValue v = report(c.what);
    EXPECT_EQ(v.at("reason").text, c.reason) << c.what;
    EXPECT_EQ(v.at("exit_origin").text, c.origin) << c.what;
    EXPECT_EQ(v.at("seh").kind != JsonValue::Null, c.fault) << c.what;
    EXPECT_EQ(v.at("cpu").at("pc").text, "0x80010200") << c.what;
    EXPECT_EQ(v.at("cpu").at("im2").number, 1) << c.what;
    EXPECT_EQ(v.at("ram_peeks").at("jal_target").at("addr").text, "0x80020000") << c.what;
    EXPECT_EQ(v.at("ram_peeks").at("jal_target").at("len").number, 64) << c.what;
    EXPECT_EQ(v.at("ram_peeks").at("ra").at("hex").text.substr(48, 8), "0080000c") << "the JAL at ra - 8: " << c.what;
    EXPECT_EQ(v.at("ram_peeks").at("scratchpad").at("hex").text.substr(0, 2), "ab") << c.what;
    EXPECT_EQ(v.at("native_stack").kind, JsonValue::Object) << "the walk finished: " << c.what;
    EXPECT_EQ(v.at("dirty_block_tail").at("total").number, 0) << c.what;
    const JsonValue dump = fatal_dump(c.what);
    EXPECT_EQ(dump.kind == JsonValue::Object, c.fatal_dump) << c.what;
    if (c.fatal_dump) {
      EXPECT_EQ(dump.at("wedge_kind_name").text, "fatal") << c.what;
      EXPECT_TRUE(dump.at("main_stack").items.empty()) << c.what;
      EXPECT_EQ(dump.at("main_stack_error").text,
                "a fatal dump takes no stack: the crash report psx_last_run_report.json holds the failing thread's")
          << "an empty stack says why: " << c.what;
    }
    if (c.fault) {
      const JsonValue &f = v.at("seh");
      EXPECT_EQ(f.at("access").text, c.access) << c.what;
      EXPECT_EQ(f.at("fault_addr").text, c.fault_addr) << c.what;
      EXPECT_EQ(f.at("code").text, c.code) << c.what;
      EXPECT_EQ(f.at("stack_scan").kind, JsonValue::Array) << c.what;
    }
  }
}

// A SIGSEGV another process sends with kill(2) is no fault: the report and
// the message say who sent it, and claim no address, 0 as for any fault
// without one (the kernel puts the sender's pid where a fault's address
// would be).
TEST_F(CrashReport, ASegmentationSignalSentWithKillNamesItsSender) {
  const std::string dir = dir_.string();
  EXPECT_EXIT(
      {
        if (chdir(dir.c_str()) != 0) std::_Exit(9);
        psx_crash_trace_install_handlers();
        set_up_machine();
        // A child sends it, so the sender is another process.
        const pid_t self = getpid();
        if (fork() == 0) {
          kill(self, SIGSEGV);
          std::_Exit(0);
        }
        for (;;) pause();
      },
      testing::KilledBySignal(SIGSEGV), "FATAL: SIGSEGV sent by process [0-9]+\n");
  const JsonValue v = report("a sent SIGSEGV");
  EXPECT_EQ(v.at("reason").text, "seh");
  const JsonValue &f = v.at("seh");
  ASSERT_EQ(f.kind, JsonValue::Object);
  EXPECT_EQ(f.at("sent_by").text.rfind("process ", 0), 0u) << f.at("sent_by").text;
  EXPECT_EQ(f.at("access").text, "?");
  EXPECT_EQ(f.at("fault_addr").text, "0x0") << "the sender's pid is no address, and no other exists";
}

// The reason and the peeks as the writer forms them, written in this
// process.
TEST_F(CrashReport, TheReasonIsEscapedAndPeeksStayInsideGuestMemory) {
  qvtest::ScopedCwd cwd(dir_);
  set_up_machine();
  struct Case {
    const char *reason;
    const char *shown;
  };
  for (const Case &c : {Case{"\x01\x02\n", "(unknown)"}, Case{"say \"hi\"\\", "say \"hi\"\\"},
                        Case{"tab\there", "tabhere"}}) {
    psx_crash_trace_dump(c.reason, nullptr);
    EXPECT_EQ(report(c.reason).at("reason").text, c.shown);
  }
  struct Peek {
    uint32_t addr, n, got;
  };
  uint8_t out[64];
  for (const Peek &p : {Peek{0x80010100u, 4, 4}, Peek{0x801FFFFEu, 8, 2}, Peek{0x1F8003FCu, 8, 4},
                        Peek{0x1F801000u, 4, 0}, Peek{0xBFC00000u, 4, 0}, Peek{0x00000000u, 16, 16}})
    EXPECT_EQ(crash_peek_guest(p.addr, out, p.n), p.got) << std::hex << p.addr;
  EXPECT_EQ(crash_jal_target(0x80010108u), 0x80020000u);
  EXPECT_EQ(crash_jal_target(4), 0u) << "ra below 8";
  EXPECT_EQ(crash_jal_target(0x80010110u), 0u) << "no J or JAL before it";
  psx_diag_sources_reset();
  debug_cpu_ptr = nullptr;
  psx_crash_trace_dump("x", nullptr);
  const JsonValue v = report("no machine");
  EXPECT_EQ(v.at("cpu").kind, JsonValue::Null);
  EXPECT_EQ(v.at("ram_peeks").at("ra").at("len").number, 0);
}

}  // namespace
