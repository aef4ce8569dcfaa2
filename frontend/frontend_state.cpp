/*
 * Owns the one mutable record behind the read-only g_frontend, so other modules change it only
 * through frontend_set and frontend_reset.
 */
#include "frontend/frontend_state.h"

#include <utility>

namespace {
FrontendState s_frontend;
}  // namespace

const FrontendState &g_frontend = s_frontend;

// T is deduced from the member alone, so a plain 1 passed for a uint32_t member converts instead
// of clashing with int.
template <typename T>
void frontend_set(T FrontendState::*member, std::type_identity_t<T> value) {
  s_frontend.*member = std::move(value);
}
// The template's body is visible only here: a member of a new type needs its own line, or callers
// elsewhere fail to link.
template void frontend_set(int FrontendState::*, int);
template void frontend_set(uint8_t FrontendState::*, uint8_t);
template void frontend_set(uint32_t FrontendState::*, uint32_t);
template void frontend_set(bool FrontendState::*, bool);
template void frontend_set(char **FrontendState::*, char **);
template void frontend_set(const char *FrontendState::*, const char *);
template void frontend_set(std::string FrontendState::*, std::string);
template void frontend_set(QuorvalenV4::NetplayDiscExpect FrontendState::*, QuorvalenV4::NetplayDiscExpect);
template void frontend_set(std::unordered_map<std::string, std::string> FrontendState::*,
                           std::unordered_map<std::string, std::string>);

void frontend_reset() { s_frontend = FrontendState{}; }

const char *const s_bundled_bios_rel = "bios/openbios.bin";

std::mutex s_present_shot_mtx;
std::mutex g_video_res_applied_mutex;
