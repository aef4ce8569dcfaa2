// HUD and background tags: the packet content hash, ages, the content guard,
// the probe window, the refusals of each entry point and the lookups.
#include <cmath>
#include <cstdint>
#include <vector>

#include "gpu/gpu_state.h"
#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_hooks.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_cpu_state.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_memory.h"
#include "tests/gpu/gpu_fixture.h"

using qv::gpu::s_gpu;

using qv::gpu::ws::ws_tracking;
using qv::gpu::ws::WsScreenTag;

namespace {

// The tests work on two separate copies of a packet: guest memory, which is filled before a packet
// is tagged, and s_gpu's command buffer, which stands for the command being drawn at lookup.
// Because the helpers fill them independently, a test can let the two differ.
class WsTags : public WsTest {
 protected:
  void SetUp() override {
    WsTest::SetUp();
    *g_psx_host_frames = 100;
  }
  // A packet at header: a header word, then the command words.
  static void put_packet(uint32_t header, const std::vector<uint32_t> &words) {
    // The word count goes in the top byte and the end-of-list link in the low 24 bits, so the
    // three words of kRect give 0x03FFFFFF.
    g_nb.guest_words[header] = (uint32_t)words.size() << 24 | 0xFFFFFF;
    for (size_t i = 0; i < words.size(); i++) g_nb.guest_words[header + 4 + 4 * (uint32_t)i] = words[i];
  }
  // The GPU executing the packet's command as the list walker hands it over.
  static void executing(uint32_t header, const std::vector<uint32_t> &words) {
    // The GPU records the address of the first command word, not of the header, so a tag keyed by
    // its header is found 4 bytes below this address.
    s_gpu.gp0_cmd_source_addr = header + 4;
    s_gpu.gp0_words_needed = (int32_t)words.size();
    // Only the command buffer is filled; guest memory keeps whatever put_packet left there.
    for (size_t i = 0; i < words.size(); i++) s_gpu.gp0_cmd_buf[i] = words[i];
  }
  static void next_frame() { ++*g_psx_host_frames; }
};

const std::vector<uint32_t> kRect = {0x60FFFFFFu, 0x00100020u, 0x00100010u};  // 16 x 16 at (32, 16)
// The same place and size as kRect, but the texture word in third position moves the size to the
// fourth word.
const std::vector<uint32_t> kSprite = {0x64808080u, 0x00100020u, 0x00000000u, 0x00100010u};

// 99 means that no tag matched; the anchors expected from a match here are -1 and 1, so it can't
// be mistaken for one.
int anchor_of_current() {
  int a = 99;
  return ws_explicit_hud_anchor(&a) ? a : 99;
}

TEST_F(WsTags, PacketHash) {
  // The exact value pins the hash of an empty packet. Null goes with a count of 0, so there is no
  // word to read.
  EXPECT_EQ(ws_packet_hash(nullptr, 0), 0x44BD2BD473CCF799ull);
  const uint32_t one[] = {0x01020304u}, swapped[] = {0x04030201u};
  EXPECT_NE(ws_packet_hash(one, 1), ws_packet_hash(swapped, 1)) << "bytes are taken least significant first";
  const uint32_t zero[] = {0};
  EXPECT_NE(ws_packet_hash(zero, 1), ws_packet_hash(nullptr, 0)) << "the count is part of the hash";
}

TEST_F(WsTags, HudTagAgesAndContentGuard) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t header = 0x80040000u;
  put_packet(header, kRect);
  GpuWsTagStats before{};
  gpu_ws_get_tag_stats(&before, nullptr);  // the statistics are never cleared
  // A stored tag returns the frame it was stored in, here 100. The anchor keeps only its sign, so
  // -7 is looked up as -1.
  ASSERT_EQ(gpu_ws_tag_hud_prim(header, -7), 100u);
  executing(header, kRect);
  EXPECT_EQ(anchor_of_current(), -1);
  next_frame();
  next_frame();
  EXPECT_EQ(anchor_of_current(), -1) << "frame n + 2";
  next_frame();
  EXPECT_EQ(anchor_of_current(), 99) << "frame n + 3";
  // Tagging again at frame 103 renews the age. Memory still holds kRect, so that is the content
  // the tag now stands for.
  gpu_ws_tag_hud_prim(header, 5);
  std::vector<uint32_t> changed = kRect;
  // Only the colour differs. The address matches and the tag is fresh, so the content guard alone
  // can refuse it.
  changed[0] = 0x60FF00FFu;
  executing(header, changed);
  EXPECT_EQ(anchor_of_current(), 99) << "the game wrote other words";
  GpuWsTagStats hud{};
  gpu_ws_get_tag_stats(&hud, nullptr);
  EXPECT_EQ(hud.tag_calls - before.tag_calls, 2u);
  // The hits are the lookups at frames 100 and 102. The one at 103 counts as stale, and the
  // changed colour counts as a guard mismatch.
  EXPECT_EQ(hud.hit - before.hit, 2u);
  EXPECT_EQ(hud.stale - before.stale, 1u);
  EXPECT_EQ(hud.guard_mismatch - before.guard_mismatch, 1u);
  EXPECT_EQ(hud.last_tag_frame, 103u);
}

TEST_F(WsTags, NinthCollidingTagTakesTheHomeSlot) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  // Keys 16 KiB apart share one home slot of the 4,096.
  for (uint32_t i = 0; i < 9; i++) {
    // The step of 0x4000 bytes is 4,096 words, one full turn of the table. All nine tags carry the
    // same frame, so none is old enough to give up its slot.
    const uint32_t header = 0x80040000u + i * 0x4000u;
    put_packet(header, kRect);
    ASSERT_NE(gpu_ws_tag_hud_prim(header, 1), 0u) << i;
  }
  for (uint32_t i = 0; i < 9; i++) {
    executing(0x80040000u + i * 0x4000u, kRect);
    // The ninth tag displaced the first, so packet 0 misses while packets 1 to 8 are still found.
    EXPECT_EQ(anchor_of_current(), i == 0 ? 99 : 1) << "packet " << i;
  }
  // Three frames on, an old entry in the window is reused before the home slot.
  for (int k = 0; k < 3; k++) next_frame();
  put_packet(0x80040000u, kRect);
  gpu_ws_tag_hud_prim(0x80040000u + 9 * 0x4000u, -1);
  executing(0x80040000u + 8 * 0x4000u, kRect);
  EXPECT_EQ(anchor_of_current(), 99) << "the last old slot of the window was reused";
}

TEST_F(WsTags, EntryPointsRefuseWhatTheyCannotTag) {
  const uint32_t header = 0x80050000u;
  put_packet(header, kRect);
  GpuWsTagStats before{}, hud{};
  gpu_ws_get_tag_stats(&before, nullptr);  // the statistics are never cleared
  // Zero is the refusal value, and the refusal is also counted once in tag_rejected.
  EXPECT_EQ(gpu_ws_tag_hud_prim(header, 1), 0u) << "mode 0, 1:1";
  gpu_ws_get_tag_stats(&hud, nullptr);
  EXPECT_EQ(hud.tag_rejected - before.tag_rejected, 1u);
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_NE(gpu_ws_tag_hud_prim(header, 1), 0u) << "mode 1 with a ratio";
  EXPECT_EQ(gpu_ws_tag_hud_prim(header + 2, 1), 0u) << "misaligned";
  // This address is a multiple of 4, so alignment isn't the reason for the refusal; adding 4 to
  // reach the command word would wrap to 0.
  EXPECT_EQ(gpu_ws_tag_hud_prim(0xFFFFFFFCu, 1), 0u);
  EXPECT_EQ(gpu_ws_tag_background_prim(header), 0u) << "native-wide only";

  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t quad = 0x80060000u;
  // A flat quad with its corners at (0, 0), (320, 0), (0, 240) and (320, 240), x in the low half
  // of each word and y in the high half.
  put_packet(quad, {0x28000000u, 0, 320, 240u << 16, 320u | 240u << 16});
  struct Case {
    const char *what;
    float strength;
    bool stored;
  };
  // Both limits, 1 and 64, are accepted. NaN needs its own case because it compares false with
  // everything, so a test for "below 1 or above 64" would let it pass.
  const Case kCases[] = {{"0.5", 0.5f, false}, {"65", 65.0f, false}, {"NaN", std::nanf(""), false},
                         {"1", 1.0f, true},     {"64", 64.0f, true}};
  for (const Case &c : kCases)
    EXPECT_EQ(gpu_ws_tag_radial_screen_mask_quad(quad, c.strength) != 0, c.stored) << "radial strength " << c.what;
  EXPECT_NE(gpu_ws_tag_screen_mask_quad(quad), 0u);
  EXPECT_EQ(gpu_ws_tag_screen_mask_quad(header), 0u) << "not a flat quad";

  const uint32_t sprite = 0x80070000u;
  put_packet(sprite, {0x64808080u, 0, 200u, 16u << 16 | 64u});  // U 200, width 64
  EXPECT_EQ(gpu_ws_tag_repeat_rect(sprite, 2), 0u) << "U + width > 256";
  // 100 + 64 = 164 stays within the 256 texels, where 200 + 64 = 264 did not.
  put_packet(sprite, {0x64808080u, 0, 100u, 16u << 16 | 64u});
  EXPECT_NE(gpu_ws_tag_repeat_rect(sprite, 2), 0u);
  // The same packet was just accepted with a count of 2, so only the count can cause this refusal.
  EXPECT_EQ(gpu_ws_tag_repeat_rect(sprite, 0), 0u) << "repeat count 0";
  EXPECT_NE(gpu_ws_tag_background_prim(sprite), 0u);
  EXPECT_NE(gpu_ws_tag_black_reveal_rect(sprite), 0u);
  EXPECT_NE(gpu_ws_tag_feedback_rect(sprite), 0u);
  EXPECT_EQ(gpu_ws_background_requires_full_composite(), 1);
  EXPECT_EQ(gpu_ws_tag_tiled_strip(header, 0, 8, 16), 0u) << "period shorter than the tile";
  // The span from 10 to 10 has no width that could be scaled to 0..320.
  EXPECT_EQ(gpu_ws_tag_stretched_prim(header, 10, 10, 0, 320), 0u) << "empty stretch";
}

// A hook tag matches by the header or the command address; a screen tag,
// guarded by the content, only by the header and only in mode 1.
TEST_F(WsTags, HookAndScreenTags) {
  gpu_ws_configure(16, 9, 0x80001000u, 0, 1);
  // The hook takes its anchor from the address given to gpu_ws_configure. The upper half is
  // filler: the expected -40 shows that only the low 16 bits count, read as signed.
  g_nb.guest_words[0x80001000u] = 0xABCD0000u | (uint16_t)-40;
  const uint32_t hooked = 0x80080000u, screen = 0x80090000u;
  CPUState cpu{};
  // Register 4 is the first argument register of the MIPS calling convention and carries the
  // packet address. The read callback must be set before the hook runs, because the anchor is in
  // guest memory.
  cpu.gpr[4] = hooked;
  cpu.read_word = psx_read_word;
  psx_ws_sprite_tag(&cpu);
  EXPECT_EQ(ws_tracking.last_tag_stamp, 100);
  int anchor = 0;
  executing(hooked, kRect);
  EXPECT_TRUE(ws_tagged_anchor(&anchor));
  EXPECT_EQ(anchor, -40);
  // executing adds 4, so the source address is now exactly the hooked address.
  executing(hooked - 4, kRect);  // the command address as the key
  EXPECT_TRUE(psx_ws_prim_is_tagged());

  // The packet has to be in memory before it is tagged, since the guard is taken from its words.
  // The hooked packet above never needed that.
  put_packet(screen, kSprite);
  ASSERT_NE(gpu_ws_tag_screen_prim(screen, 160), 0u);
  executing(screen, kSprite);
  WsScreenTag tag{};
  EXPECT_TRUE(ws_screen_tag(&tag));
  EXPECT_EQ(tag.anchor, 160);
  EXPECT_TRUE(psx_ws_prim_is_tagged());
  executing(screen - 4, kSprite);
  EXPECT_FALSE(psx_ws_prim_is_tagged()) << "a guarded tag only by its header";
  // Frame and content stay the same, so the mode is the only reason for the next miss. The hook
  // tag survives the new configuration.
  gpu_ws_configure(16, 9, 0x80001000u, 0, 2);
  executing(screen, kSprite);
  EXPECT_FALSE(psx_ws_prim_is_tagged()) << "guarded tags count in mode 1 only";
  executing(hooked, kRect);
  EXPECT_TRUE(psx_ws_prim_is_tagged());
}

// A frame's first shaded polygon starts its shaded phase and stamps the
// frame as the last with 3D drawing, which the debug record reports; flat
// polygons and sprites do neither.
TEST_F(WsTags, ShadedPolygonsStampTheLastFrameWith3D) {
  struct Case {
    const char *what;
    std::vector<uint32_t> words;
    bool shaded;
  };
  const Case kCases[] = {
      {"a flat triangle", {0x20FFFFFFu, 0, 10, 10u << 16}, false},
      {"a gouraud triangle", {0x30FFFFFFu, 0, 0xFF, 10, 0xFF, 10u << 16}, true},
      {"a textured sprite", kSprite, false},
      {"a gouraud textured quad",
       {0x3C808080u, 0, 0, 0x808080u, 10, 0x000A, 0x808080u, 10u << 16, 0x0A00, 0x808080u, 10u << 16 | 10u, 0x0A0A},
       true},
  };
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  // The expected stamp starts from the value already there and moves only on shaded cases, so the
  // others must leave it untouched.
  int32_t want = d.last_3d_stamp;  // never, before any
  for (const Case &c : kCases) {
    // Each case needs a frame of its own; otherwise the phase started by the gouraud triangle
    // would still be 1 when the sprite is checked.
    next_frame();
    // The words go through the real GP0 port, so each list must hold a complete command: 4, 6, 4
    // and 12 words.
    for (uint32_t w : c.words) gpu_write_gp0(w);
    if (c.shaded) want = int32_t(*g_psx_host_frames);
    gpu_ws_get_debug(&d);
    EXPECT_EQ(d.last_3d_stamp, want) << c.what;
    EXPECT_EQ(ws_tracking.bg2d_phase, c.shaded ? 1 : 0) << c.what;
  }
}

TEST_F(WsTags, RolesCombineOnlyWithinAFrame) {
  const uint32_t header = 0x800A0000u;
  executing(header, kRect);
  EXPECT_EQ(gpu_ws_tag_world_primitive(header, 1), 1);
  // Both roles hold when set in one frame, and the anchor -3 is again reduced to its sign.
  EXPECT_EQ(gpu_ws_tag_hud_primitive(header, -3), 1);
  int anchor = 0;
  EXPECT_TRUE(ws_primitive_world_role());
  EXPECT_TRUE(ws_primitive_hud_role(&anchor));
  EXPECT_EQ(anchor, -1);
  next_frame();
  EXPECT_EQ(gpu_ws_tag_hud_primitive(header, 1), 1);
  EXPECT_FALSE(ws_primitive_world_role()) << "a HUD tag in a later frame clears the world role";
  // The HUD role was renewed at frame 101, and these steps lead to 104.
  for (int k = 0; k < 3; k++) next_frame();
  EXPECT_FALSE(ws_primitive_hud_role(&anchor)) << "3 frames old";
}

TEST_F(WsTags, ResetClearsTheModTables) {
  gpu_ws_configure(16, 9, 0, 0, 2);
  const uint32_t header = 0x80040000u;
  put_packet(header, kRect);
  gpu_ws_tag_hud_prim(header, 1);
  gpu_ws_tag_background_prim(header);
  // The test neither moves the frame counter nor alters the packet, so age and content guard can't
  // explain the misses that follow.
  gpu_init();
  executing(header, kRect);
  EXPECT_EQ(anchor_of_current(), 99);
  EXPECT_EQ(gpu_ws_background_requires_full_composite(), 0);
}

}  // namespace
