// tests/harness/lockstep_test.cpp — the reference and the fast translation of
// the built-in BIOS and of every guest program, in lockstep.
//
// psx-translate's per-instruction reference form is what translated code
// must look like from outside; the fast form only reaches the same state
// another way. Each run here boots the built-in BIOS and runs a program (or
// boots the test disc) twice through psx-harness, once on each translation,
// recording the machine's observable state at every block end, dispatch,
// device access, exception and SYSCALL, and RAM at the end
// (tools/harness/lockstep_trace.h). The two records must be equal; the first
// difference is reported with its position, kind and guest address. Every
// setting that changes how translated code accounts for its cycles gets its
// own test: the defaults, load timing off, a guest cycle scale of 3,
// conservative event stepping, precision-geometry hooks on, precise
// interrupt slicing and the idle skip (which keeps every block end on the
// whole interrupt check).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/harness/harness_test_util.h"

namespace lockstep_test {

using namespace qv_harness_test;

struct Setting {
  const char *name;
  std::vector<std::string> env;
  std::vector<std::string> args;
  const char *frames;  // per run; conservative stepping advances one cycle at a time
};

void PrintTo(const Setting &s, std::ostream *os) { *os << s.name; }

struct Record {
  uint32_t kind, addr;
  uint64_t hash;
};

fs::path lockstep_library(const std::string &name, const char *form) {
  return build_dir() / "tests" / "lockstep" / (name + "_" + form + ".so");
}

fs::path discboot_cue() { return build_dir() / "tests" / "harness-discs" / "DISCBOOT.cue"; }

std::vector<Record> read_records(const fs::path &path) {
  std::vector<Record> out;
  std::ifstream f(path, std::ios::binary);
  Record r;
  while (f.read(reinterpret_cast<char *>(&r), sizeof r)) out.push_back(r);
  return out;
}

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

const char *kind_name(uint32_t k) {
  switch (k) {
    case 1: return "dispatch";
    case 2: return "device access";
    case 3: return "exception";
    case 4: return "SYSCALL";
    case 16: return "block end";
    case 255: return "RAM at the end";
    default: return "?";
  }
}

// The output but the lines that report the run's host and CPU time.
std::string without_host_time(const std::string &output) {
  std::string out;
  for (const std::string &l : output_lines(output))
    if (l.rfind("psx-harness: ran ", 0) != 0 && l.rfind("psx-harness: the emulation thread used ", 0) != 0)
      out += l + "\n";
  return out;
}

// Runs one program (empty: the disc boot) on one translation form.
RunResult run_form(const Setting &s, const std::string &program, const char *form, const ScratchFolder &dir) {
  const std::string tag = program.empty() ? std::string("discboot") : program;
  std::vector<std::string> argv = {"/usr/bin/env"};
  argv.insert(argv.end(), s.env.begin(), s.env.end());
  argv.push_back(harness_program().string());
  if (!program.empty()) argv.insert(argv.end(), {"--exe", guest_test_exe(program).string()});
  argv.insert(argv.end(), {"--disc", discboot_cue().string(), "--game-lib",
                           lockstep_library(program.empty() ? "discboot_test" : program, form).string(),
                           "--bios-lib", lockstep_library("openbios", form).string(), "--memcard-dir",
                           dir.file(std::string("cards_") + form).string(), "--frames", s.frames, "--timeout-s",
                           "300", "--lockstep-trace", dir.file(tag + "_" + form + ".trace").string()});
  argv.insert(argv.end(), s.args.begin(), s.args.end());
  return run_program(argv, dir.path());
}

void expect_lockstep(const Setting &s, const std::string &program) {
  const std::string tag = program.empty() ? std::string("disc boot") : program;
  ScratchFolder dir;
  const RunResult ref = run_form(s, program, "reference", dir);
  const RunResult fast = run_form(s, program, "fast", dir);
  ASSERT_NE(ref.status, 2) << tag << "\n" << ref.output;
  EXPECT_EQ(fast.status, ref.status) << tag << "\n" << fast.output;
  EXPECT_EQ(without_host_time(fast.output), without_host_time(ref.output)) << tag;
  const std::string base = program.empty() ? std::string("discboot") : program;
  const std::vector<Record> a = read_records(dir.file(base + "_reference.trace"));
  const std::vector<Record> b = read_records(dir.file(base + "_fast.trace"));
  ASSERT_FALSE(a.empty()) << tag << ": no state was recorded\n" << ref.output;
  ASSERT_EQ(a.back().kind, 255u) << tag << ": the reference run's record has no end\n" << ref.output;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i].kind == b[i].kind && a[i].addr == b[i].addr && a[i].hash == b[i].hash) continue;
    ADD_FAILURE() << tag << ": the fast translation leaves the lockstep at record " << i << " of " << a.size()
                  << ": reference " << kind_name(a[i].kind) << " at " << hex(a[i].addr) << ", fast "
                  << kind_name(b[i].kind) << " at " << hex(b[i].addr)
                  << (a[i].kind == b[i].kind && a[i].addr == b[i].addr ? " with another state" : "")
                  << (i ? ", after " + std::string(kind_name(a[i - 1].kind)) + " at " + hex(a[i - 1].addr) : "");
    return;
  }
  EXPECT_EQ(a.size(), b.size()) << tag << ": one record stops early";
}

const char *const kPrograms[] = {"cpu_test",     "exc_test",      "rcnt_test",   "dma_test",
                                 "event_thread_test", "bioslib_test", "unresolved_test", "mdec_test",
                                 "memcard_test", "cdrom_test",    "pad_test",    "selfmod_test",
                                 "cdfile_test",  "discboot_test", "biospad_test", "cardfile_test"};

class Lockstep : public ::testing::TestWithParam<Setting> {};

TEST_P(Lockstep, FastTranslationKeepsTheReferenceState) {
  const Setting &s = GetParam();
  expect_lockstep(s, "");
  for (const char *p : kPrograms) expect_lockstep(s, p);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, Lockstep,
    ::testing::Values(Setting{"Defaults", {}, {}, "10"},
                      Setting{"LoadTimingOff", {"PSX_LOAD_DELAY=0"}, {}, "10"},
                      Setting{"CycleScale3", {"PSX_GUEST_CYCLE_SCALE=3"}, {}, "10"},
                      Setting{"ConservativeStepping", {"PSX_EVENT_STEP_CONSERVATIVE=1"}, {}, "2"},
                      Setting{"PrecisionHooks", {}, {"--precision-hooks"}, "10"},
                      Setting{"PreciseSlicing", {"PSX_PRECISE_SLICE=1", "PSX_PRECISE_ALWAYS=1"}, {}, "10"},
                      Setting{"IdleSkip", {"PSX_IDLE_SKIP=1"}, {}, "10"}),
    [](const ::testing::TestParamInfo<Setting> &i) { return std::string(i.param.name); });

}  // namespace
