// Aspect cone and angle sites: the widened view cone with its guard band,
// hysteresis and queue protection, and the widened view half-angles.
#include <cstdint>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "runtime/include/psx_host.h"
#include "runtime/include/psx_cpu_state.h"
#include "tests/gpu/gpu_fixture.h"

namespace {

// Feeds object positions to the aspect cone and angles to the angle sites, then compares the
// answers and the debug counters with worked values. A cone decision takes the game's own verdict,
// where 1 means cull, and may turn it into 0 when the object lies in the widened cone, in the
// guard band or, if it was kept before, in the hysteresis zone. Forward vector, object types and
// queue counts come from the fake guest memory in g_nb. The site tables are global, so TearDown
// empties the cone's table and the angle test clears its own.
class WsAspectCone : public WsTest {
 protected:
  void TearDown() override {
    gpu_ws_set_aspect_cone(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0,
                           nullptr, nullptr, nullptr);
    WsTest::TearDown();
  }
};

constexpr uint32_t kSite = 0x80060000u, kSlt = 0x0085102Au;
constexpr uint32_t kForward = 0x80070000u;     // forward x, z, y halfwords
constexpr uint32_t kQueueCount = 0x80070010u;  // the first queue's element count
constexpr uint32_t kObject = 0x80080000u;
constexpr uint32_t kTypeOffset = 8;

// The casts to uint16_t stop a negative x from being sign-extended over the z halfword above it.
void set_forward(int16_t fx, int16_t fz, int16_t fy) {
  g_nb.guest_words[kForward] = (uint16_t)fx | (uint32_t)(uint16_t)fz << 16;
  g_nb.guest_words[kForward + 4] = (uint16_t)fy;
}

// One site, cosine 724/1024 (a 45-degree half-angle), the first queue of
// capacity 32 with reserve 2 holding object type 3.
void configure_cone(uint32_t queue_guard, uint32_t hysteresis = 20) {
  // obj, x, z and y are register numbers, which only the site form uses; the other calls pass the
  // values directly. 724/1024 is about 0.707, the cosine of 45 degrees.
  const uint32_t threshold = 724, obj = 4, x = 5, z = 6, y = 7;
  // Bit 3 of the mask assigns type 3 to the first queue. The other two queues have no types and no
  // capacity.
  const uint32_t counts[3] = {kQueueCount, 0, 0}, caps[3] = {32, 0, 0}, masks[3] = {1u << 3, 0, 0};
  gpu_ws_set_aspect_cone(&kSite, &kSlt, &threshold, &obj, &x, &z, &y, &queue_guard, 1, kForward, kTypeOffset,
                         hysteresis, 2, counts, caps, masks);
  set_forward(0, 4096, 0);  // straight ahead along z
  g_nb.guest_words[kObject + kTypeOffset] = 3;
  g_nb.guest_words[kQueueCount] = 0;
}

void next_frame() { ++*g_psx_host_frames; }

GpuWsDebug debug() {
  GpuWsDebug d{};
  gpu_ws_get_debug(&d);
  return d;
}

TEST_F(WsAspectCone, ConeGeometry) {
  struct Case {
    const char *what;
    int32_t x, z, y, fx, fz, fy, c, m;
    int expected;
  };
  // The margin scales the sideways reach by (160 + m) / 160. At depth 1000 a margin of 53 moves
  // the edge from about 1000 to 1332, which takes in x 1036 but not 2747. Height is not widened,
  // so y 1100 stays outside. A cosine of 0 or 1024, a negative margin or a forward vector without
  // a horizontal part gives 0.
  const Case kCases[] = {
      {"straight ahead", 0, 1000, 0, 0, 4096, 0, 1000, 0, 1},
      {"straight ahead, forward along x", 1000, 0, 0, 4096, 0, 0, 1, 0, 1},
      {"behind", 0, -1000, 0, 0, 4096, 0, 724, 53, 0},
      {"threshold 0", 0, 1000, 0, 0, 4096, 0, 0, 53, 0},
      {"threshold 1024", 0, 1000, 0, 0, 4096, 0, 1024, 53, 0},
      {"no forward vector", 0, 1000, 0, 0, 0, 4096, 724, 53, 0},
      {"negative margin", 0, 1000, 0, 0, 4096, 0, 724, -1, 0},
      {"46 degrees right, 4:3 cone of 45", 1036, 1000, 0, 0, 4096, 0, 724, 0, 0},
      {"46 degrees right, widened", 1036, 1000, 0, 0, 4096, 0, 724, 53, 1},
      {"70 degrees right, widened", 2747, 1000, 0, 0, 4096, 0, 724, 53, 0},
      {"above the cone", 0, 1000, 1100, 0, 4096, 0, 724, 53, 0},
  };
  for (const Case &c : kCases)
    EXPECT_EQ(psx_ws_aspect_cone_contains(c.x, c.z, c.y, c.fx, c.fz, c.fy, c.c, c.m), c.expected) << c.what;
}

TEST_F(WsAspectCone, DecisionsWithGuardAndHysteresis) {
  configure_cone(0);
  gpu_ws_set_cull_guard_pixels(10);
  // The reaches follow from the same scale: 223/160 gives 1394 for the guard band and 243/160
  // gives 1519 with the hysteresis of 20 added.
  gpu_ws_configure(16, 9, 0, 0, 1);  // M = 53 + 10
  // At depth 1000 a 45-degree cone reaches x = 1000; widened by 53 (visible)
  // to 1332, by M = 63 (the guard band) to 1394, by 83 (hysteresis) to 1519.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 0, kObject, 3000, 1000, 0), 0u) << "the game keeps it";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1300, 1000, 0), 0u) << "inside the widened cone";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1380, 1000, 0), 0u) << "in the guard band";
  next_frame();
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1500, 1000, 0), 0u) << "kept: hysteresis";
  // Same position as the call before, but this object was never kept, so the hysteresis does not
  // apply to it.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject + 64, 1500, 1000, 0), 1u) << "a new object there";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 2000, 1000, 0), 1u) << "beyond the hysteresis";
  // The rejection at 2000 also dropped the object from memory, so 1500 no longer keeps it.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1500, 1000, 0), 1u) << "no longer kept";
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite + 4, 1, kObject, 0, 1000, 0), 1u) << "no site: the game's answer";
  const GpuWsDebug d = debug();
  // The call for the unknown site is not counted. The other seven split into 1 + 1 + 1 + 1 + 3
  // below.
  EXPECT_EQ(d.cone[0], 7u) << "calls";
  EXPECT_EQ(d.cone[2], 1u) << "vanilla keeps";
  EXPECT_EQ(d.cone[3], 1u) << "visible keeps";
  EXPECT_EQ(d.cone[4], 1u) << "guard keeps";
  EXPECT_EQ(d.cone[5], 1u) << "hysteresis keeps";
  EXPECT_EQ(d.cone[6], 3u) << "outside rejects";
  GpuWsAspectConeSiteDebug site{};
  ASSERT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite, &site), 1);
  // The address is reported in its 0x80000000 form, whichever segment it was given in.
  EXPECT_EQ(site.address, (kSite & 0x1FFFFFFFu) | 0x80000000u);
  EXPECT_EQ(site.counters[0], 7u);
  EXPECT_EQ(gpu_ws_get_aspect_cone_site_debug(kSite + 4, &site), 0);
}

// After a widened period, the first 4:3 decision forgets the objects once:
// an object kept before is then no longer held by the hysteresis.
TEST_F(WsAspectCone, FourThreeKeepsTheGameAnswerAndForgetsObjects) {
  configure_cone(0);
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1300, 1000, 0), 0u);
  // 1400 is beyond the visible reach of 1332, so only the memory of the call before can keep it.
  // The same position is asked again after the 4:3 period.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1400, 1000, 0), 0u) << "held by the hysteresis";
  gpu_ws_configure(4, 3, 0, 0, 0);
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1300, 1000, 0), 1u);
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 0, kObject, 1300, 1000, 0), 0u);
  gpu_ws_configure(16, 9, 0, 0, 1);
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1400, 1000, 0), 1u) << "forgotten";
  EXPECT_EQ(debug().cone[1], 2u) << "4:3 identities";
}

TEST_F(WsAspectCone, QueueGuardProtectsTheGameQueues) {
  configure_cone(1);
  gpu_ws_set_cull_guard_pixels(10);
  gpu_ws_configure(16, 9, 0, 0, 1);
  g_nb.guest_words[kObject + 64 + kTypeOffset] = 3;
  g_nb.guest_words[kQueueCount] = 30;  // capacity 32, reserve 2: full
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject, 1300, 1000, 0), 0u) << "visible keeps ignore queues";
  // A second object is used because the first was just kept and the hysteresis could hold it. The
  // queue counts as full at 32 - 2 = 30, and 29 leaves room.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject + 64, 1380, 1000, 0), 1u) << "guard band, queue full";
  g_nb.guest_words[kQueueCount] = 29;
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject + 64, 1380, 1000, 0), 0u) << "room left";
  // Object 0 has no type to look up, so the guard refuses it, and it counts as the second queue
  // reject.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, 0, 1380, 1000, 0), 1u) << "object 0";
  g_nb.guest_words[kObject + 128 + kTypeOffset] = 40;
  g_nb.guest_words[kQueueCount] = 31;
  // Type 40 has no bit in a 32-bit mask and so belongs to no queue: it is kept although the count
  // of 31 is past the limit. That 31 is also the high-water mark checked below.
  EXPECT_EQ(psx_ws_aspect_cone_result(kSite, 1, kObject + 128, 1380, 1000, 0), 0u) << "type above 31";
  const GpuWsDebug d = debug();
  EXPECT_EQ(d.cone[7], 2u) << "queue rejects";
  EXPECT_EQ(d.queue_high_water[0], 31);
}

TEST_F(WsAspectCone, SiteFormReadsTheRegisters) {
  configure_cone(0);
  gpu_ws_configure(16, 9, 0, 0, 1);
  CPUState cpu{};
  cpu.gpr[4] = kObject;
  // The upper half is filled with other bits to show that they are ignored. Register 7, the
  // height, stays 0 from the initialiser.
  cpu.gpr[5] = 0xABCD0000u | 1300;  // the low halfword is the direction
  cpu.gpr[6] = 1000;
  uint32_t out = 7;
  EXPECT_EQ(psx_ws_aspect_cone_site(&cpu, kSite, kSlt, 1, &out), 1);
  EXPECT_EQ(out, 0u);
  EXPECT_EQ(psx_ws_aspect_cone_site(&cpu, kSite, 0, 1, &out), 1) << "word 0: by address alone";
  // The return value says whether the site was handled. A non-zero word must match the registered
  // one, or the call is refused.
  EXPECT_EQ(psx_ws_aspect_cone_site(&cpu, kSite, kSlt + 1, 1, &out), 0);
}

TEST_F(WsAspectCone, AnglesWiden) {
  struct Case {
    int32_t angle, margin, expected;
  };
  // 4096 units make a full turn, so 512 is 45 degrees. Its tangent times 213/160 gives about 53.1
  // degrees, which is 604. Results stop at 1023, just under a right angle, and inputs of 2000 and
  // -5 end there too.
  const Case kCases[] = {{512, 53, 604}, {0, 53, 0}, {2000, 53, 1023}, {-5, 53, 1023}, {512, 0, 512},
                         {1, 53, 1}, {1023, 53, 1023}};
  for (const Case &c : kCases)
    EXPECT_EQ(psx_ws_widen_angle_q12(c.angle, c.margin), c.expected) << c.angle << " by " << c.margin;

  const uint32_t site = 0x80090000u, addiu = 0x24020200u;  // ADDIU v0, zero, 512
  gpu_ws_set_angle_sites(&site, &addiu, 1);
  int32_t out = 0;
  EXPECT_EQ(psx_ws_angle_site(site, addiu, &out), 1);
  EXPECT_EQ(out, 512) << "4:3";
  gpu_ws_configure(16, 9, 0, 0, 1);
  // The uncached alias of the address finds the same site, because the segment bits are not
  // compared.
  EXPECT_EQ(psx_ws_angle_site(site | 0xA0000000u, addiu, &out), 1);
  EXPECT_EQ(out, 604);
  EXPECT_EQ(psx_ws_angle_site(site, addiu + 1, &out), 0);
  EXPECT_EQ(psx_ws_angle_widen(256), psx_ws_widen_angle_q12(256, 53));
  const GpuWsDebug d = debug();
  // The two accepted site calls and psx_ws_angle_widen are counted; the refused word and the plain
  // psx_ws_widen_angle_q12 are not. The one identity is the 4:3 call.
  EXPECT_EQ(d.angle_calls, 3u);
  EXPECT_EQ(d.angle_identity, 1u);
  EXPECT_EQ(d.angle_max_vanilla, 512);
  EXPECT_EQ(d.angle_max_widened, 604);
  gpu_ws_set_angle_sites(nullptr, nullptr, 0);
}

}  // namespace
