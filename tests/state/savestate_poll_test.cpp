// tests/state/savestate_poll_test.cpp — savestate requests and the safe
// point on a stand-in console core (state_core.h): the refusals in their
// order, the choice of the resume pc, the deferral of a save with an
// injected clock, the load with its backup, cancellation and the order of a
// save and a load pending together.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "state/savestate/savestate.h"
#include "state/state_core.h"
#include "state/state_host.h"
#include "tests/state/machine_fixture.h"

namespace qv_state_test {
namespace savestate_poll_test {

using qv::state::CoreServices;
using qv::state::set_core_services;

constexpr uint32_t kBios = 0x1234, kEntry = 0x80010000u;
// Both are MIPS exception vectors, one in RAM and one in the boot ROM. The fake core calls them
// dispatchable, so when a test sees them turned away, the savestate code itself did it.
constexpr uint32_t kExcVector = 0x80000080u, kBevVector = 0xBFC00180u;

// The stand-in core: every answer is a field the test sets.
struct Core {
  // Milliseconds, moved only by the tests. The deferral test steps it from 0 to 4000 to cross the
  // two-second limit without waiting.
  double now = 0;
  int32_t site = 0;
  uint32_t site_pc = 0, compiled = 0, last = 0;
  std::set<uint32_t> unsafe;  // pcs the interrupt layer refuses
  bool nothing_safe = false;
  int32_t mod_entry = 0;
  int hle = 1, netplay = 0, host = 0, mods_allow = 1;
  int save_ok = 1, raw_ok = 1, load_ok = 1;
  // Non-zero and different from the pcs the tests poll with, so a resume at it can only come from
  // the load.
  uint32_t loaded_pc = 0x80012340u;  // the pc a slot load restores
  std::vector<uint32_t> saved_pcs;
  std::vector<std::string> events;  // "raw", "load_file", "load_buffer", "resync"
  std::string hd_blob;                // the HD texture residency a save finds; empty: none
  int hd_accept = 1;                  // whether a load takes the residency back
  std::vector<std::string> hd_loaded;  // what loads handed back
};
// Global because the services are plain function pointers made from lambdas without captures,
// which can reach no test object. SetUp replaces it whole before each case.
Core g;

// Thrown by the fake's resume service, where the real jump to a restored pc would not come back.
// The exception unwinds savestate_poll, and the fixture's poll() turns it into a return value.
struct Resumed {
  uint32_t pc;
};

// Results, refusals and the "loaded" signal share one list, so comparing it checks the order
// between them as well as the texts.
struct Host {
  std::vector<std::string> notes;  // "save 0 ok", "load 3 fail", "refused load 2: text", "loaded"
};
Host h;

// The table is filled by position, so its entries must stay in the order of the members of
// CoreServices. Entries of the same signature can be swapped without a compile error.
const CoreServices kFake = {
    [] { return g.now; },
    [] { return g.site; },
    [] { return g.site_pc; },
    [](uint32_t pc) -> int32_t { return !g.nothing_safe && !g.unsafe.count(pc); },
    [] { return g.compiled; },
    [] { return g.last; },
    [] { return uint32_t(0); },
    [](uint32_t pc) { return pc != 0 && pc != 0x80000048u ? 1 : 0; },
    [] { return g.mod_entry; },
    [] { return g.hle; },
    [] { return int32_t(g.netplay); },
    [] { return g.host; },
    [] { return g.mods_allow; },
    [](CPUState *cpu, uint32_t, uint32_t, const char *) {
      // Records the pc of the record handed to the save, which may be a copy. The tests compare it
      // with the chosen resume pc and check the live record separately.
      g.saved_pcs.push_back(cpu->pc);
      return g.save_ok;
    },
    [](CPUState *, uint32_t, uint32_t, uint8_t **out, size_t *len) {
      // The four bytes are never read, only their number matters: a backup that is put back shows
      // up later as "load_buffer 4".
      g.events.push_back("raw");
      *out = static_cast<uint8_t *>(std::malloc(4));
      *len = 4;
      return g.raw_ok;
    },
    [](const uint8_t *, size_t len, uint32_t, uint32_t, CPUState *) {
      g.events.push_back("load_buffer " + std::to_string(len));
      return 1;
    },
    [](const char *, uint32_t, uint32_t, CPUState *cpu) {
      g.events.push_back("load_file");
      // The pc changes only on success. A case can thus restore a vector or 0 with load_ok set and
      // reach the check the poll makes on the restored pc.
      if (g.load_ok) cpu->pc = g.loaded_pc;
      return g.load_ok;
    },
    [](CPUState *) { g.events.push_back("resync"); },
    [](uint32_t pc) { throw Resumed{pc}; },
    [](int) { return 1; },
    [] { return 0; },
    [](uint32_t *) {},
    [](uint8_t **out, size_t *len) {
      *out = nullptr;
      *len = 0;
      // An empty blob stands for a machine without residency: the answer is 0 with a null buffer
      // and length 0.
      if (g.hd_blob.empty()) return 0;
      *out = static_cast<uint8_t *>(std::malloc(g.hd_blob.size()));
      std::memcpy(*out, g.hd_blob.data(), g.hd_blob.size());
      *len = g.hd_blob.size();
      return 1;
    },
    [](const uint8_t *data, size_t len) {
      // The bytes are copied at once, so the test can look at them after the load has finished
      // with its buffer.
      g.hd_loaded.emplace_back(reinterpret_cast<const char *>(data), len);
      return g.hd_accept;
    },
};

const StateHostHooks kHost = {
    [](int is_load, int slot, int ok) {
      h.notes.push_back(std::string(is_load ? "load " : "save ") + std::to_string(slot) + (ok ? " ok" : " fail"));
    },
    [](int is_load, int slot, const char *text) {
      h.notes.push_back(std::string("refused ") + (is_load ? "load " : "save ") + std::to_string(slot) + ": " + text);
    },
    [] { h.notes.push_back("loaded"); },
    nullptr,
    nullptr,
};

// Every test gets a fresh fake core, host log and savestate module. The table tests also call
// SetUp themselves at the top of each row, so anything a row changes has to be reset there and not
// only in the constructor.
class SavestatePoll : public ::testing::Test {
 protected:
  void SetUp() override {
    g = Core{};
    h = Host{};
    set_core_services(&kFake);
    state_host_register(&kHost);
    savestate_reset_for_test();
    savestate_set_title_blocked(0);
    savestate_set_disc_scope(0);
    savestate_set_content_scope(nullptr);
    savestate_configure((temp_dir() + "/poll").c_str(), kBios, kEntry, "openbios", 0);
    // The member initialiser runs once per test, but SetUp runs once per row, so the record is
    // cleared here again to drop the last row's pc and registers.
    std::memset(&cpu, 0, sizeof cpu);
  }
  void TearDown() override {
    // The fake and the hooks are taken out again so that later tests in the same process do not
    // inherit them.
    set_core_services(nullptr);
    state_host_register(nullptr);
    savestate_reset_for_test();
  }
  // One poll; the pc a load resumed at, or 0 when the poll returned.
  uint32_t poll(uint32_t hint) {
    try {
      savestate_poll(&cpu, hint);
    } catch (const Resumed &r) {
      // Since 0 also means "returned", this only tells the two apart while no load resumes at pc
      // 0; the load table expects exactly that pc to be rejected.
      return r.pc;
    }
    return 0;
  }
  CPUState cpu{};
};

TEST_F(SavestatePoll, RequestsAreRefusedInOrderWithTheirTexts) {
  struct Case {
    const char *what;
    int netplay, host, scope_valid, blocked, mods_allow, configured, hle;
    int is_load, slot;
    int accepted;
    const char *note;  // what the player is shown, "" nothing
    const char *log;   // a line on standard error, "" none expected
  };
  // Rows break several conditions at once, and the expected text shows which check comes first.
  // With an invalid scope, a blocked title and mods disallowed, the content plan text wins. "slot
  // 12" also lacks the HLE scheduler yet stays silent, so the range check precedes the scheduler
  // check. Slots 0 to 11 are valid. Netplay refusals reach only the log, not the player.
  const Case kCases[] = {
      {"netplay host", 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, "", "savestate: during netplay use host Shift+F / F (synced path)"},
      {"netplay guest", 1, 0, 0, 1, 1, 1, 1, 1, 0, 0, "", "savestate: netplay guest cannot save/load (host-only)"},
      {"content scope invalid", 0, 0, 0, 1, 0, 1, 1, 0, 2, 0, "refused save 2: Save states require a verified content plan",
       "savestate: Save states require a verified content plan"},
      {"title blocked", 0, 0, 1, 1, 0, 1, 1, 1, 2, 0, "refused load 2: Save states are unavailable in this game mode",
       "savestate: Save states are unavailable in this game mode"},
      {"netplay profile", 0, 0, 1, 0, 0, 0, 1, 0, 3, 0,
       "refused save 3: Save states are unavailable in this netplay mode",
       "savestate: Save states are unavailable in this netplay mode"},
      {"not configured", 0, 0, 1, 0, 1, 0, 0, 1, 3, 0, "refused load 3: Save states are not available yet",
       "savestate: not configured"},
      {"slot 12", 0, 0, 1, 0, 1, 1, 0, 1, 12, 0, "", ""},
      {"slot -1", 0, 0, 1, 0, 1, 1, 1, 0, -1, 0, "", ""},
      {"load without the HLE scheduler", 0, 0, 1, 0, 1, 1, 0, 1, 4, 0,
       "refused load 4: Cannot load: this run uses the legacy thread scheduler",
       "savestate: load requires the HLE scheduler (default); PSX_HLE_SCHEDULER=0 run cannot load states."},
      {"a save without it is fine", 0, 0, 1, 0, 1, 1, 0, 0, 4, 1, "", ""},
      {"slot 11", 0, 0, 1, 0, 1, 1, 1, 1, 11, 1, "", ""},
  };
  for (const Case &c : kCases) {
    SetUp();
    g.netplay = c.netplay;
    g.host = c.host;
    g.mods_allow = c.mods_allow;
    g.hle = c.hle;
    // Null is accepted as a scope, while the text "INVALID" makes every request fail with the
    // content plan message.
    savestate_set_content_scope(c.scope_valid ? nullptr : "INVALID");
    savestate_set_title_blocked(c.blocked);
    // A directory name of 600 characters is expected to be turned down, which also undoes the
    // configuration SetUp has just made.
    if (!c.configured) savestate_configure(std::string(600, 'r').c_str(), kBios, kEntry, "openbios", 0);
    testing::internal::CaptureStderr();
    const int got = c.is_load ? savestate_request_load(c.slot) : savestate_request_save(c.slot);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, c.accepted) << c.what;
    EXPECT_EQ(savestate_pending(), c.accepted) << c.what;
    EXPECT_EQ(h.notes, c.note[0] ? std::vector<std::string>{c.note} : std::vector<std::string>{}) << c.what;
    if (c.log[0]) {
      // The added newline requires the message to end there, so a longer line that merely starts
      // with the expected text does not pass.
      EXPECT_NE(err.find(std::string(c.log) + "\n"), std::string::npos) << c.what << ": " << err;
    } else {
      EXPECT_EQ(err, "") << c.what;
    }
    SavestateStatus st;
    savestate_get_status(&st);
    // A refused request leaves the status alone: last_slot keeps its reset value of -1 instead of
    // naming the refused slot.
    EXPECT_EQ(st.last_slot, c.accepted ? c.slot : -1) << c.what;
  }
}

// The order tried is the active resume site, the hint, the CPU's pc, then the return address.
// Choosing and checking are separate steps: the first dispatchable candidate is taken, and if the
// interrupt layer refuses it the save waits.
TEST_F(SavestatePoll, TheResumePcIsTheFirstSafeDispatchableCandidate) {
  struct Case {
    const char *what;
    uint32_t hint, cpu_pc, ra, site, site_pc, compiled, last;
    std::set<uint32_t> unsafe;
    uint32_t saved;  // 0: deferred
  };
  // In the vectors row the hint 0x80000080 and the pc 0x80000000 are passed over and ra 0x80014000
  // is saved. In the unsafe row the hint 0x80011000 is refused and the good pc 0x80012000 is not
  // tried in its place. Without a hint, the compiled pc 0x80016000 is not used even when it is the
  // only one. A KSEG1 address is saved as it is, not folded to KSEG0.
  const Case kCases[] = {
      {"the hint", 0x80011000, 0x80012000, 0x80013000, 0, 0, 0, 0, {}, 0x80011000},
      {"an active resume site first", 0x80011000, 0x80012000, 0, 1, 0x80015000, 0, 0, {}, 0x80015000},
      {"an inactive site's pc is no candidate", 0x80011000, 0, 0, 0, 0x80015000, 0, 0, {}, 0x80011000},
      {"vectors and KSEG0 zero are skipped", 0x80000080, 0x80000000, 0x80014000, 0, 0, 0, 0, {}, 0x80014000},
      {"an unaligned hint is skipped", 0x80011002, 0x80012000, 0, 0, 0, 0, 0, {}, 0x80012000},
      {"the return sentinel is not dispatchable", 0x80000048, 0x80012000, 0, 0, 0, 0, 0, {}, 0x80012000},
      {"no hint: the CPU's own pc", 0, 0x80012000, 0, 0, 0, 0x80016000, 0, {}, 0x80012000},
      {"no hint, a KSEG1 alias of the CPU's pc", 0, 0xA0012000, 0, 0, 0, 0, 0, {}, 0xA0012000},
      {"no hint and only a later candidate", 0, 0, 0, 0, 0, 0x80016000, 0, {}, 0},
      {"the chosen pc is unsafe", 0x80011000, 0x80012000, 0, 0, 0, 0, 0, {0x80011000}, 0},
      {"only vectors", kExcVector, kBevVector, 0, 0, 0, 0, 0, {}, 0},
  };
  for (const Case &c : kCases) {
    SetUp();
    cpu.pc = c.cpu_pc;
    // Register 31 is the MIPS return address register, the last candidate this table sees
    // accepted.
    cpu.gpr[31] = c.ra;
    g.site = int32_t(c.site);
    g.site_pc = c.site_pc;
    g.compiled = c.compiled;
    g.last = c.last;
    g.unsafe = c.unsafe;
    ASSERT_EQ(savestate_request_save(0), 1);
    testing::internal::CaptureStderr();
    poll(c.hint);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.saved) {
      // Stops the test here when nothing was saved, because the next line reads element 0.
      ASSERT_EQ(g.saved_pcs.size(), 1u) << c.what << ": " << err;
      EXPECT_EQ(g.saved_pcs[0], c.saved) << c.what;
      EXPECT_EQ(cpu.pc, c.cpu_pc) << c.what << ": the live record keeps its pc";
      EXPECT_EQ(savestate_last_save_pc(), c.saved) << c.what;
      EXPECT_EQ(h.notes, std::vector<std::string>{"save 0 ok"}) << c.what;
      // Compares two truths: the notice about a zero resume pc must appear when the hint is 0 and
      // must be absent otherwise.
      EXPECT_EQ(err.find("resume_pc was 0") != std::string::npos, c.hint == 0) << c.what << ": " << err;
      // The log names the slot by its index, as the file does.
      char pst[1024], line[1200];
      ASSERT_EQ(savestate_slot_path(0, pst, sizeof pst), 1);
      std::snprintf(line, sizeof line, "savestate: SAVED slot 0 @ pc=0x%08X -> %s\n", c.saved, pst);
      EXPECT_NE(err.find(line), std::string::npos) << c.what << ": " << err;
    } else {
      EXPECT_TRUE(g.saved_pcs.empty()) << c.what;
      EXPECT_EQ(savestate_pending(), 1) << c.what << ": deferred";
      EXPECT_NE(err.find("savestate: deferring slot 0 — no safe resume PC"), std::string::npos) << c.what << err;
    }
  }
}

TEST_F(SavestatePoll, ASaveWithoutASafePcIsDeferredForTwoSecondsThenFails) {
  // Both remaining candidates are vectors and the polls pass a hint of 0, so no step of this test
  // can find a resume pc.
  cpu.pc = kExcVector;
  cpu.gpr[31] = kBevVector;
  ASSERT_EQ(savestate_request_save(1), 1);
  struct Step {
    double now;
    const char *request;  // "" none, "save N" or "load N" before the poll
    // These two count the lines of this one poll, while the notes below add up over the whole
    // test.
    int deferring_lines, failed_lines;
    const char *notes;  // notes so far, joined by "|"
  };
  // The deferral begins at 0 and is announced once; 1999 is still inside it and prints nothing.
  // The new request at 2000 restarts the clock, otherwise the save would fail there. 3999 is again
  // 1999 ms in, and at 4000 the full 2000 ms have passed.
  const Step kSteps[] = {
      {0, "", 1, 0, ""},
      {1999, "load 5", 0, 0, ""},          // the load waits behind the deferred save
      {2000, "save 1", 1, 0, ""},          // a new request starts the deferral again
      {3999, "", 0, 0, ""},
      {4000, "", 0, 1, "save 1 fail|load 5 fail"},  // given up; the load is served in the same poll
  };
  for (const Step &st : kSteps) {
    g.now = st.now;
    const std::string req = st.request;
    // Both "save " and "load " are five characters long, so the slot number starts at offset 5 in
    // either case.
    const int slot = req.empty() ? -1 : std::atoi(req.c_str() + 5);
    if (req.rfind("save ", 0) == 0) {
      ASSERT_EQ(savestate_request_save(slot), 1);
    } else if (req.rfind("load ", 0) == 0) {
      ASSERT_EQ(savestate_request_load(slot), 1);
    }
    // Makes the waiting load fail once it is served, so poll() returns normally and the log can be
    // counted.
    g.load_ok = 0;
    testing::internal::CaptureStderr();
    poll(0);
    const std::string err = testing::internal::GetCapturedStderr();
    auto count = [&err](const std::string &what) {
      size_t n = 0;
      for (size_t at = err.find(what); at != std::string::npos; at = err.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("savestate: deferring slot 1 — no safe resume PC (hint=0x00000000 cpu=0x80000080"),
              size_t(st.deferring_lines))
        << "at " << st.now << ": " << err;
    EXPECT_EQ(count("savestate: SAVE FAILED slot 1 — no safe resume PC"), size_t(st.failed_lines)) << st.now << err;
    std::string notes;
    for (const std::string &n : h.notes) notes += (notes.empty() ? "" : "|") + n;
    EXPECT_EQ(notes, st.notes) << "at " << st.now;
  }
  EXPECT_EQ(savestate_take_save_failed(), 1);
  EXPECT_EQ(savestate_take_save_failed(), 0) << "a result is read once";
  EXPECT_EQ(savestate_pending(), 0);
  SavestateStatus s;
  savestate_get_status(&s);
  // The generation counts finished operations. The repeated save request and the polls that only
  // deferred add nothing to it.
  EXPECT_EQ(s.generation, 2u) << "one failed save, one failed load";
}

// The backup has to be taken before the slot is read, because the load overwrites the live
// machine. The event list proves that order.
TEST_F(SavestatePoll, LoadsKeepABackupAndPutItBackWhenTheyFail) {
  struct Case {
    const char *what;
    int load_ok;
    uint32_t loaded_pc;
    int raw_ok;
    bool resumes;
    std::vector<std::string> events;
    const char *log;
  };
  // In the vector row the file loads, its pc 0x80000080 is rejected, and the 4-byte backup is
  // loaded over it. When taking the backup fails, the load is still tried, but no load_buffer
  // follows. On success the resync comes before the jump, since nothing after the jump runs.
  const Case kCases[] = {
      {"a good load resumes at the restored pc", 1, 0x80012340, 1, true, {"raw", "load_file", "resync"},
       "savestate: LOADED slot 2 -> resuming pc=0x80012340"},
      {"a refused snapshot: the backup goes back", 0, 0, 1, false, {"raw", "load_file", "load_buffer 4"},
       "savestate: LOAD FAILED slot 2 "},
      {"an exception vector as pc: undone", 1, kExcVector, 1, false, {"raw", "load_file", "load_buffer 4"},
       "savestate: LOAD FAILED slot 2 — resume pc=0x80000080 (null/undispatchable)\n"},
      {"a null pc: undone", 1, 0, 1, false, {"raw", "load_file", "load_buffer 4"}, "(null/undispatchable)"},
      {"without a backup nothing can go back", 0, 0, 0, false, {"raw", "load_file"}, "savestate: LOAD FAILED"},
  };
  for (const Case &c : kCases) {
    SetUp();
    g.load_ok = c.load_ok;
    g.loaded_pc = c.loaded_pc;
    g.raw_ok = c.raw_ok;
    cpu.pc = 0x80011000;
    ASSERT_EQ(savestate_request_load(2), 1);
    testing::internal::CaptureStderr();
    const uint32_t resumed = poll(0x80011000);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(resumed != 0, c.resumes) << c.what;
    if (c.resumes) {
      EXPECT_EQ(resumed, c.loaded_pc) << c.what;
    }
    EXPECT_EQ(g.events, c.events) << c.what;
    EXPECT_NE(err.find(c.log), std::string::npos) << c.what << ": " << err;
    // "loaded" is sent only when the machine really moved to the restored moment, and before the
    // result. A load that was undone reports just the failure.
    const std::vector<std::string> notes =
        c.resumes ? std::vector<std::string>{"loaded", "load 2 ok"} : std::vector<std::string>{"load 2 fail"};
    EXPECT_EQ(h.notes, notes) << c.what;
    EXPECT_EQ(savestate_take_load_failed(), c.resumes ? 0 : 1) << c.what;
    EXPECT_EQ(savestate_take_load_completed(), c.resumes ? 1 : 0) << c.what;
    SavestateStatus st;
    savestate_get_status(&st);
    EXPECT_EQ(st.last_ok, c.resumes ? 1 : 0) << c.what;
    EXPECT_EQ(st.pending, 0) << c.what;
  }
}

// The load is requested first to show that the order of requests does not matter. Were it served
// first, the save would hold the loaded machine: the saved pc is 0x80011000, not the restored
// 0x80012340.
TEST_F(SavestatePoll, ASaveAndALoadPendingTogetherAreServedSaveFirst) {
  cpu.pc = 0x80011000;
  ASSERT_EQ(savestate_request_load(4), 1);
  ASSERT_EQ(savestate_request_save(3), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(poll(0x80011000), g.loaded_pc);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.saved_pcs, std::vector<uint32_t>{0x80011000});
  EXPECT_EQ(h.notes, (std::vector<std::string>{"save 3 ok", "loaded", "load 4 ok"}));
}

// The HD texture residency of the saved moment lies beside the slot: written
// when there is one, removed when there is none, handed back after a load of
// that slot (a refusal said once), and never waited on when it is a FIFO.
TEST_F(SavestatePoll, TheHdTextureResidencyTravelsBesideTheSlot) {
  namespace fs = std::filesystem;
  char pst[600];
  ASSERT_EQ(savestate_slot_path(5, pst, sizeof pst), 1);
  std::string hdres = pst;
  // Swaps the three-letter ending of the slot file for "hdres", so the residency file shares the
  // slot's name and directory.
  hdres.replace(hdres.size() - 3, 3, "hdres");
  auto save = [&] {
    ASSERT_EQ(savestate_request_save(5), 1);
    poll(0x80011000);
  };
  // Uses EXPECT because an ASSERT returns without a value and cannot stand in a lambda that
  // returns a string. It also captures standard error itself, and captures cannot nest, so callers
  // must have closed theirs.
  auto load = [&] {
    EXPECT_EQ(savestate_request_load(5), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(poll(0x80011000), g.loaded_pc);
    return testing::internal::GetCapturedStderr();
  };
  const std::string kRefused =
      "savestate: slot 5 HD texture residency not restored (different pack or VRAM); replacements resume on new "
      "uploads\n";
  cpu.pc = 0x80011000;
  testing::internal::CaptureStderr();
  g.hd_blob = "resident";
  save();
  testing::internal::GetCapturedStderr();
  std::ifstream in(hdres, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "resident");

  EXPECT_EQ(load().find(kRefused), std::string::npos);
  EXPECT_EQ(g.hd_loaded, std::vector<std::string>{"resident"});
  // A refused residency does not fail the load: load() still expects the resume at the restored
  // pc, and only the log line is added.
  g.hd_accept = 0;
  EXPECT_NE(load().find(kRefused), std::string::npos);

  g.hd_blob.clear();
  testing::internal::CaptureStderr();
  save();
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(fs::exists(hdres)) << "a stale residency is removed";
  g.hd_loaded.clear();
  // Creating the FIFO needs the name to be free, which the removal checked above guarantees.
  // Opening a FIFO for reading normally blocks until a writer appears, so a load that simply
  // opened it would hang this test.
  ASSERT_EQ(::mkfifo(hdres.c_str(), 0600), 0);
  EXPECT_EQ(load().find(kRefused), std::string::npos);
  EXPECT_TRUE(g.hd_loaded.empty()) << "a FIFO is no residency";
}

TEST_F(SavestatePoll, NothingHappensWhileAModHookRunsOrNothingIsPending) {
  testing::internal::CaptureStderr();
  poll(0x80011000);
  ASSERT_EQ(savestate_request_save(0), 1);
  // While a mod hook is running the poll must leave the request pending and not drop it; the first
  // poll after the hook serves it, exactly once.
  g.mod_entry = 1;
  poll(0x80011000);
  EXPECT_TRUE(g.saved_pcs.empty());
  EXPECT_EQ(savestate_pending(), 1);
  g.mod_entry = 0;
  poll(0x80011000);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(g.saved_pcs.size(), 1u);
}

TEST_F(SavestatePoll, BlockingOrANewScopeCancelsWhatIsPending) {
  struct Case {
    const char *what;
    void (*cancel)();
  };
  // Each row cancels through a setter alone, without a poll in between, so the pending requests
  // must be dropped inside that call.
  const Case kCases[] = {
      {"title blocked", [] { savestate_set_title_blocked(1); }},
      {"another content plan", [] { savestate_set_content_scope(std::string(64, 'b').c_str()); }},
  };
  for (const Case &c : kCases) {
    SetUp();
    ASSERT_EQ(savestate_request_load(1), 1);
    ASSERT_EQ(savestate_request_save(2), 1);
    c.cancel();
    EXPECT_EQ(savestate_pending(), 0) << c.what;
    // A cancelled request counts as failed for whoever reads the result, once, although the player
    // gets no note about it.
    EXPECT_EQ(savestate_take_load_failed(), 1) << c.what;
    EXPECT_EQ(savestate_take_load_failed(), 0) << c.what;
    EXPECT_EQ(savestate_take_save_failed(), 1) << c.what;
    poll(0x80011000);
    EXPECT_TRUE(g.events.empty() && g.saved_pcs.empty()) << c.what << ": nothing is served";
    EXPECT_TRUE(h.notes.empty()) << c.what << ": nothing is shown";
    savestate_set_content_scope(nullptr);
  }
}

TEST_F(SavestatePoll, StatusJsonNamesTheLastOperation) {
  char text[160];
  savestate_status_json(text, sizeof text);
  // The text has no braces, so it is a run of members for a larger JSON object. Before the first
  // request last_op reads "save" and the slot is -1.
  EXPECT_STREQ(text, "\"generation\":0,\"pending\":0,\"last_ok\":0,\"last_op\":\"save\",\"last_slot\":-1");
  ASSERT_EQ(savestate_request_load(7), 1);
  savestate_status_json(text, sizeof text);
  // A request alone already sets the operation and the slot; the generation stays 0 until the load
  // has finished.
  EXPECT_STREQ(text, "\"generation\":0,\"pending\":1,\"last_ok\":0,\"last_op\":\"load\",\"last_slot\":7");
}

}  // namespace
}  // namespace qv_state_test
