#include "config/overlay_codegen_hash.h"

namespace QuorvalenV4 {
uint32_t overlay_codegen_config_hash(const GameConfig &) { return 0; }
}  // namespace QuorvalenV4
