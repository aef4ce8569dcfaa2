#include "frontend/frontend_state.h"

#include <utility>

namespace {
FrontendState s_frontend;
}  // namespace

const FrontendState &g_frontend = s_frontend;

template <typename T>
void frontend_set(T FrontendState::*member, std::type_identity_t<T> value) {
  s_frontend.*member = std::move(value);
}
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
const PsxDefaultPadRow k_default_pad_rows[kPsxPadRowCount] = {
    {"up", 0x0010, 0},        {"down", 0x0040, 0},      {"left", 0x0080, 0},       {"right", 0x0020, 0},
    {"cross", 0x4000, 0},     {"circle", 0x2000, 0},    {"square", 0x8000, 0},     {"triangle", 0x1000, 0},
    {"l1", 0x0400, 0},        {"r1", 0x0800, 0},        {"l2", 0x0100, 0},         {"r2", 0x0200, 0},
    {"l3", 0x0002, 0},        {"r3", 0x0004, 0},        {"start", 0x0008, 0},      {"select", 0x0001, 0},
    {"ls_up", 0, 0x0010},     {"ls_down", 0, 0x0040},   {"ls_left", 0, 0x0080},    {"ls_right", 0, 0x0020},
    {"rs_up", 0, 0},          {"rs_down", 0, 0},        {"rs_left", 0, 0},         {"rs_right", 0, 0},
};

std::mutex s_present_shot_mtx;
std::mutex g_video_res_applied_mutex;
