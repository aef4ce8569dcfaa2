// gpu/ws/ws_interp.cpp — the engine's hooks as separately compiled code
// reaches them: shard libraries and BIOS modules call the hooks of their
// sites through the shard loader's callback table, which takes them from
// the table published here. (The interpreter of changed RAM code asks the
// site tests of ws_cull.h itself, dyncode/interp/interp_ws.cpp.)
#include <cstdint>

#include "gpu/gpu_widescreen.h"
#include "gpu/ws/ws_cull.h"
#include "gpu/ws/ws_state.h"
#include "runtime/include/psx_ws_sites.h"

namespace {

// The hooks shard code calls at its sites, in the callback table's order.
void *const kShardHooks[PSX_WS_SHARD_HOOKS] = {
    reinterpret_cast<void *>(&psx_ws_backdrop_x),       reinterpret_cast<void *>(&psx_ws_x_margin),
    reinterpret_cast<void *>(&psx_ws_sprite_tag),       reinterpret_cast<void *>(&psx_ws_backdrop_value),
    reinterpret_cast<void *>(&psx_ws_player_x_bound),   reinterpret_cast<void *>(&psx_ws_depth_bound),
    reinterpret_cast<void *>(&psx_ws_plane_nx),         reinterpret_cast<void *>(&psx_ws_xclip_bound),
    reinterpret_cast<void *>(&psx_ws_cull_keep_result), reinterpret_cast<void *>(&psx_ws_aspect_cone_result),
    reinterpret_cast<void *>(&psx_ws_angle_widen),      reinterpret_cast<void *>(&psx_ws_screen_x_bound),
    reinterpret_cast<void *>(&psx_ws_masked_reject),    reinterpret_cast<void *>(&psx_ws_nclip_branch),
    reinterpret_cast<void *>(&psx_ws_cull_scale)};

}  // namespace

// The shard loader may read the pointer on its start-up worker meanwhile.
void ws_shard_hooks_publish(void) {
  __atomic_store_n(&g_psx_ws_shard_hooks, static_cast<void *const *>(kShardHooks), __ATOMIC_RELEASE);
}
