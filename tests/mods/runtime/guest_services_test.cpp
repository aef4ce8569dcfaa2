// The guest-facing mod API on the fake machine: host RAM writes and their
// split, the host-output scope and dropping plugins, guest calls that give
// every register back, uncharged windows, SPU upload, the VRAM upload of
// the game's library, and the internal resolution and resource queries.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "mods/runtime/guest_memory.h"
#include "mods/runtime/psx_mod_api.h"
#include "tests/mods/runtime/runtime_fixture.h"

namespace guest_services_test {

using namespace QuorvalenV4;
using Log = std::vector<std::string>;

namespace {

class GuestServices : public mod_test::RuntimeTest {
 protected:
  // Both values are set together, and nothing here resets them, so a test that wants to leave the
  // scope sets the depth back to 0 itself.
  void enter_host_output_scope() {
    runtime_state().netplay_own_view = 1;
    g_hook_tables.host_output_depth = 1;
  }
  // Keeps the entries that start with the prefix, in their order. A short prefix takes in longer
  // tags too: "spu" would also match "spudma".
  Log writes_of(const char *prefix) const {
    Log out;
    for (const std::string &w : machine->writes)
      if (w.rfind(prefix, 0) == 0) out.push_back(w);
    return out;
  }
};

TEST_F(GuestServices, HostRamWritesSplitIntoBytesWordsBytes) {
  struct Case {
    const char *what;
    uint32_t address;
    uint32_t length;
    int result;
    Log writes;
  };
  // From 0x80000001, three bytes reach the word boundary, one word follows and two bytes are left:
  // 3 + 4 + 2 = 9. The range is checked as a whole first, so the case that runs past RAM writes
  // nothing, not even its first byte.
  const Case kCases[] = {
      {"odd start", 0x80000001, 9, 1,
       {"b 80000001", "b 80000002", "b 80000003", "w 80000004", "b 80000008", "b 80000009"}},
      {"aligned", 0x00000010, 8, 1, {"w 00000010", "w 00000014"}},
      {"ends at the end of RAM", 0xA01FFFFE, 2, 1, {"b A01FFFFE", "b A01FFFFF"}},
      {"one byte past the end of RAM", 0x801FFFFF, 2, 0, {}},
      {"not a guest address", 0xC0000000, 1, 0, {}},
      {"nothing to write", 0x80000100, 0, 1, {}},
  };
  const uint8_t bytes[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (const Case &c : kCases) {
    machine->writes.clear();
    EXPECT_EQ(psx_mod_host_write_ram(c.address, bytes, c.length), c.result) << c.what;
    EXPECT_EQ(machine->writes, c.writes) << c.what;
  }
  // The word at 0x80000004 received source bytes 4, 5, 6 and 7, with the 4 at the lowest address.
  EXPECT_EQ(machine->word(0x80000004), 0x07060504u) << "words keep the guest's byte order";
  EXPECT_EQ(machine->ram[9], 9);
  EXPECT_EQ(psx_mod_host_write_ram(0x80000000, nullptr, 4), 0);
}

TEST_F(GuestServices, HostOutputScopePeeksAndChangesNothing) {
  machine->set_word(0x80000100, 0xAABBCCDDu);
  commit({mod_test::plan_plugin("watch", true)});
  enter_host_output_scope();
  // The counter is sampled after the commit, so only the reads below can move it.
  const uint64_t reads = machine->reads;
  // The fake refuses a misaligned peek, so the value must come from the word at 0x80000100: its
  // upper half is 0xAABB, and byte 1 of it is 0xCC.
  EXPECT_EQ(psx_mod_read_half(0x80000102), 0xAABBu) << "an odd halfword is the upper half of the aligned word";
  EXPECT_EQ(psx_mod_read_byte(0x80000101), 0xCCu);
  EXPECT_EQ(psx_mod_read_word(0x80000100), 0xAABBCCDDu);
  EXPECT_EQ(machine->reads, reads) << "peeks only";

  CPUState cpu{};
  const uint8_t four[4] = {};
  // From here to the allocation, the calls would change guest state, so each must be refused. The
  // fake's write paths log what they do, which makes the empty log below the proof.
  psx_mod_write_word(0x80000100, 0);
  psx_mod_write_code_word(0x80000100, 0);
  EXPECT_EQ(psx_mod_host_write_ram(0x80000100, four, 4), 0);
  EXPECT_EQ(psx_mod_dma_write_ram(0x80000100, four, 4, -1), 0);
  EXPECT_EQ(psx_mod_call_guest(&cpu, 0x80010000, 0x80020000, 0, 0, 0, 0), 0u);
  EXPECT_EQ(psx_mod_spu_upload(0, 0x80000100, 4, 0), 0);
  EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 2, 2, 0x80000100), 0);
  EXPECT_EQ(psx_mod_alloc_gpu_dma_memory(64, 4), 0u);
  EXPECT_TRUE(machine->writes.empty());
  EXPECT_EQ(cpu.gpr[2], 0u) << "no guest call ran";
  EXPECT_EQ(psx_mod_spu_private_voice_active(), 5u) << "the voice mask answers in every scope";

  // Outside the scope, a host_output plugin still observes only.
  g_hook_tables.host_output_depth = 0;
  // The refusal now depends on the plugin that is current and no longer on the scope, as the depth
  // is back to 0.
  runtime_state().current_plugin = &runtime_state().committed_plan.plugins[0];
  psx_mod_write_word(0x80000100, 0);
  psx_mod_write_byte(0x80000100, 0);
  EXPECT_EQ(machine->word(0x80000100), 0xAABBCCDDu);
  EXPECT_EQ(psx_mod_read_word(0x80000100), 0xAABBCCDDu);
  EXPECT_EQ(psx_mod_alloc_gpu_dma_memory(64, 4), 0x80800000u) << "allocation is allowed to it";
}

TEST_F(GuestServices, GuestCallsGiveEveryRegisterBack) {
  CPUState cpu{};
  // Different values in the registers make a swapped or shifted restore visible, not only a
  // missing one.
  for (uint32_t i = 0; i < 32; ++i) cpu.gpr[i] = i * 3;
  cpu.pc = 0x80011110;
  cpu.hi = 5;
  cpu.lo = 6;
  cpu.hilo_ready_cycle = 40;
  const CPUState before = cpu;
  machine->call_result = 0x55;
  machine->call_cycles = 100;

  EXPECT_EQ(psx_mod_call_guest(&cpu, 0x80010000, 0x80020000, 1, 2, 3, 4), 0x55u);
  EXPECT_EQ(0, std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr));
  EXPECT_EQ(cpu.pc, before.pc);
  EXPECT_EQ(cpu.hi, 5u);
  EXPECT_EQ(machine->host_call_depth, 0);
  // The machine starts at 1000 cycles, and the call adds 100.
  EXPECT_EQ(machine->cycle_count, 1100u) << "a plain call is charged";
  EXPECT_EQ(cpu.hilo_ready_cycle, 0xDEADu) << "and keeps the timing its guest code left";

  // The first call left these fields clobbered, so they get known values again before the
  // uncharged call is judged by them.
  cpu.hilo_ready_cycle = 40;
  cpu.pending_load_reg = 0;

  // A start value other than 0 or 1 shows that the call writes the flag.
  int charged = 9;
  uint64_t cycles = 0;
  EXPECT_EQ(psx_mod_call_guest_uncharged_counted(&cpu, 0x80010000, 0x80020000, 0, 0, 0, 0, 5000, &charged, &cycles),
            0x55u);
  EXPECT_EQ(charged, 0);
  EXPECT_EQ(cycles, 100u);
  EXPECT_EQ(machine->cycle_count, 1100u) << "a clean window costs no guest time";
  EXPECT_EQ(cpu.hilo_ready_cycle, 40u);
  EXPECT_EQ(cpu.pending_load_reg, 0) << "the timing fields are put back";
  EXPECT_EQ(0, std::memcmp(cpu.gpr, before.gpr, sizeof cpu.gpr));

  // With the window failing, the 100 cycles stay on the counter, 1100 + 100, and the call reports
  // itself as charged while still returning its result.
  machine->window_breaks = true;
  EXPECT_EQ(psx_mod_call_guest_uncharged(&cpu, 0x80010000, 0x80020000, 0, 0, 0, 0, 5000, &charged), 0x55u);
  EXPECT_EQ(charged, 1);
  EXPECT_EQ(machine->cycle_count, 1200u);
  EXPECT_EQ(cpu.gpr[2], before.gpr[2]) << "v0 too is restored";
}

TEST_F(GuestServices, SpuUploadSetsTheTransferModeAndFeedsWords) {
  machine->set_word(0x80000200, 0x11223344u);
  machine->set_word(0x80000204, 0x55667788u);
  // A count of 0 is accepted and sets up the transfer without data. The address register counts in
  // units of 8 bytes, so 0x1000 becomes 0x200, and SPUCNT goes from 0xC00F to 0xC02F, which
  // selects DMA write.
  EXPECT_EQ(psx_mod_spu_upload(0x1000, 0x80000200, 0, 0), 1);
  EXPECT_EQ(machine->writes, (Log{"spu 1F801DA6", "= 00000200", "spu 1F801DAA", "= 0000C02F"}));
  machine->writes.clear();
  EXPECT_EQ(psx_mod_spu_upload(0x1008, 0x80000200, 8, 1), 1);
  EXPECT_EQ(writes_of("spudma"), (Log{"spudma 11223344", "spudma 55667788"}));
  // The value put back is the one found on entry. That is already 0xC02F here, because the first
  // upload did not ask for a restore.
  EXPECT_EQ(machine->writes.back(), "= 0000C02F") << "the restore flag puts SPUCNT back";

  struct Case {
    uint32_t spu, source, count;
  };
  // In order: an SPU address that is no multiple of 8, one past the 512 KiB of sound RAM, a source
  // off a word boundary, a count that is no multiple of 4, more bytes than sound RAM holds, and a
  // source that runs past guest RAM.
  const Case kRefused[] = {{4, 0x80000200, 8}, {0x80000, 0x80000200, 8}, {0, 0x80000202, 8},
                           {0, 0x80000200, 6}, {0, 0x80000000, 0x80004}, {0, 0x801FFFFC, 8}};
  for (const Case &c : kRefused) EXPECT_EQ(psx_mod_spu_upload(c.spu, c.source, c.count, 0), 0) << c.spu << " " << c.count;
}

TEST_F(GuestServices, LoadImageSendsTheLibrarysPortSequence) {
  EXPECT_EQ(psx_mod_psyq_load_image(16, 32, 4, 4, 0x80000400), 1);
  // The last two words pack the position and the size with the vertical part in the upper half: y
  // 32 over x 16, then height 4 over width 4.
  const Log head = {"gp1 04000000", "gp0 01000000", "gp0 A0000000", "gp0 00200010", "gp0 00040004"};
  EXPECT_EQ(Log(machine->writes.begin(), machine->writes.begin() + 5), head);
  // Pixels are 16 bits wide, so 4 by 4 makes 32 bytes, or 8 words.
  EXPECT_EQ(writes_of("src").size(), 8u);
  EXPECT_EQ(machine->writes[5], "src 80000400") << "each data word names its guest address first";
  EXPECT_EQ(machine->writes.back(), "gp0 00000000") << "8 words stay below the FIFO's depth";

  machine->writes.clear();
  EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 6, 6, 0x80000400), 1);
  EXPECT_EQ(writes_of("src").size(), 18u);
  // A 6 by 6 image is 18 words, more than the 16 the FIFO holds, and the sequence then ends by
  // switching the DMA direction instead of on a data word.
  EXPECT_EQ(machine->writes.back(), "gp1 04000002");

  EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 1025, 1, 0x80000400), 0);
  EXPECT_EQ(psx_mod_psyq_load_image(0, 512, 1, 1, 0x80000400), 0);
  // The image needs 32 bytes, but only 16 remain before the end of RAM. The two calls above exceed
  // the 1024 by 512 VRAM by width and by row.
  EXPECT_EQ(psx_mod_psyq_load_image(0, 0, 4, 4, 0x801FFFF0), 0) << "no room for 8 words";
}

TEST_F(GuestServices, InternalResolutionRequests) {
  struct Case {
    uint32_t lines;
    int accepted;
    int request;
  };
  // The cases build on each other and must keep their order: a refused value leaves the previous
  // request standing, so 119 still shows 120 and 8193 still shows 8192. Zero is accepted and
  // clears the request.
  const Case kCases[] = {{120, 1, 120}, {119, 0, 120}, {8192, 1, 8192}, {8193, 0, 8192}, {0, 1, 0}};
  for (const Case &c : kCases) {
    EXPECT_EQ(psx_mod_set_internal_resolution(c.lines), c.accepted) << c.lines;
    EXPECT_EQ(psx_mod_internal_resolution_request(), c.request) << c.lines;
  }
  psx_mod_set_internal_resolution(720);
  psx_mod_internal_resolution_reset();
  EXPECT_EQ(psx_mod_internal_resolution_request(), 0);
}

TEST_F(GuestServices, ResourcesOfTheCurrentFeature) {
  commit({mod_test::plan_plugin("res")});
  RuntimeMods &s = runtime_state();
  ModResolution::Resource r;
  r.package = "pkg";
  r.feature = "main";
  r.id = "pack";
  r.path = "/mods/pack";  // 10 bytes
  r.media = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{1, 2, 3});
  // The resource is added to the committed plan directly, after the commit, so no file has to
  // exist at its path.
  s.committed_plan.resources.push_back(r);

  char buffer[16];
  EXPECT_EQ(psx_mod_current_resource_path("pack", buffer, 11), 0) << "no plugin is current";
  s.current_plugin = &s.committed_plan.plugins[0];
  // The path needs 10 bytes and its terminator, so 11 is the smallest size that works. With 10 the
  // call fails and leaves an empty string, not a cut-off path.
  EXPECT_EQ(psx_mod_current_resource_path("pack", buffer, 11), 1);
  EXPECT_STREQ(buffer, "/mods/pack");
  EXPECT_EQ(psx_mod_current_resource_path("pack", buffer, 10), 0);
  EXPECT_STREQ(buffer, "");
  const uint8_t *data = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(psx_mod_current_resource_bytes("pack", &data, &size), 1);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(data[2], 3);
  EXPECT_EQ(psx_mod_current_resource_bytes("other", &data, &size), 0);
  // The pointer still held the bytes of "pack", so null shows that a failed lookup clears it.
  EXPECT_EQ(data, nullptr);

  testing::internal::CaptureStderr();
  EXPECT_EQ(psx_mod_set_hd_texture_pack("textures", 1, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quorvalen: HD textures require a selected pack folder\n");
}

// A pack folder may be named anything: the lines that quote it, and the
// session's errors that quote it in turn, reach the terminal escaped.
TEST_F(GuestServices, TexturePackFolderLinesAreEscaped) {
  commit({mod_test::plan_plugin("res")});
  RuntimeMods &s = runtime_state();
  ModResolution::Resource r;
  r.package = "pkg";
  r.feature = "main";
  r.id = "pack";
  s.committed_plan.resources.push_back(r);
  s.current_plugin = &s.committed_plan.plugins[0];
  struct Case {
    const char *what;
    std::string folder;
    std::string error;  // what the texture session refuses with; "" accepted
    int result;
    std::string out, err;
  };
  // Control bytes appear as \x and two hex digits, while printable characters such as the bracket
  // pass through. The two-byte form of the CSI control is escaped byte by byte. Its literal is
  // split before 2J, or the 2 would be read as part of the hex escape.
  const Case kCases[] = {
      {"a plain folder", "/packs/hd", "", 1, "quorvalen: HD textures: /packs/hd (replacements on, dumping off)\n", ""},
      {"a folder that retitles the terminal", "/packs/\x1B]0;owned\x07", "", 1,
       "quorvalen: HD textures: /packs/\\x1B]0;owned\\x07 (replacements on, dumping off)\n", ""},
      {"a line feed and a one-byte CSI", "/packs/a\nb\xC2\x9B" "2J", "", 1,
       "quorvalen: HD textures: /packs/a\\x0Ab\\xC2\\x9B2J (replacements on, dumping off)\n", ""},
      {"a refusal quoting the folder", "/packs/\x1B[2J", "cannot create directories [/packs/\x1B[2J/dumps]", 0, "",
       "quorvalen: HD textures: cannot create directories [/packs/\\x1B[2J/dumps]\n"},
  };
  for (const Case &c : kCases) {
    // Only the path changes between cases, so the one resource added above is reused.
    s.committed_plan.resources[0].path = c.folder;
    machine->hd_texture_error = c.error;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(psx_mod_set_hd_texture_pack("pack", 1, 0), c.result) << c.what;
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
    // Escaping applies to the printed lines alone. An escaped folder name handed to the session
    // would point to a different folder.
    EXPECT_EQ(machine->hd_texture_folder, c.folder) << c.what << ": the session is given the folder unchanged";
  }
}

}  // namespace

}  // namespace guest_services_test
