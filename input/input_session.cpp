/*
 * Defines the shared player table and the shortcut mask, which starts with no bit set.
 */
#include "input/input_session.h"

#include "diag/switches.h"

extern "C" {

namespace {
constexpr PlayerInput kNoPlayer = {kPsxInputSourceNone, "", 1, 3277, -1, nullptr, -1, -1, 0, 0, 0, 0, 0,
                                   {nullptr, -1, -1}, 0, 0, 0};
}

// If PSX_MAX_PLAYERS exceeded five, the extra entries would be zero-filled, not set to kNoPlayer.
PlayerInput g_players[PSX_MAX_PLAYERS] = {kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer, kNoPlayer};
uint32_t g_direct_shortcut_allowed = 0;

}
