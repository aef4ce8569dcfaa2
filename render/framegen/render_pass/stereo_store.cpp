// render/framegen/render_pass/stereo_store.cpp — the pair store the renderer
// registers for the stereo producer (until it does, nothing is staged and
// nothing can be published), and the freshness of a published pair.
#include "render/framegen/render_pass/stereo_pair.h"

namespace {
constexpr uint64_t kFreshFrames = 24;  // vblank periods a pair stands for at most

void no_stage_reset() {}
int no_publish(uint64_t, uint64_t, const GTERenderView *) { return 0; }
int no_readback(int, int, void *) { return 0; }
int no_presentation(int) { return 0; }
void no_reset() {}
const RenderStereoStore kNoStore = {no_stage_reset, no_publish, no_readback, no_presentation, no_reset};
RenderStereoStore s_store = kNoStore;  // emulation thread

template <typename T>
void take(T &slot, T given, T neutral) {
  slot = given ? given : neutral;
}
}  // namespace

extern "C" {

void render_stereo_register_store(const RenderStereoStore *store) {
  const RenderStereoStore &g = store ? *store : kNoStore;
  take(s_store.stage_reset, g.stage_reset, kNoStore.stage_reset);
  take(s_store.publish, g.publish, kNoStore.publish);
  take(s_store.readback_pair, g.readback_pair, kNoStore.readback_pair);
  take(s_store.set_presentation, g.set_presentation, kNoStore.set_presentation);
  take(s_store.reset, g.reset, kNoStore.reset);
}

const RenderStereoStore *render_stereo_store(void) { return &s_store; }

int render_pass_stereo_pair_fresh(uint64_t pair_cycle, uint64_t now_cycle, uint64_t frame_cycles) {
  return now_cycle >= pair_cycle && now_cycle - pair_cycle <= kFreshFrames * frame_cycles ? 1 : 0;
}

}  // extern "C"
