/* runtime/include/psx_game_addresses.h — the game's own fixed addresses that
 * the generic layers know by number.
 *
 * The runtime serves one game, and a few of its behaviours hang on places in
 * that game's program: sites it counts, loops it treats specially, words its
 * reports show. They live here, one named row each, so a reader of the
 * generic code sees what an address is and a port to another build of the
 * game has one table to check. A row never takes effect on its own: each use
 * also checks that the game is the one running, as its caller says. */
#ifndef PSX_GAME_ADDRESSES_H
#define PSX_GAME_ADDRESSES_H

#ifdef __cplusplus
#include <cstdint>

namespace qv::game {

// The entry whose dispatches are counted per frame (g_site_dd954, and
// g_site_interp for the interpreter's calls into it) and in the crossing
// summaries.
inline constexpr uint32_t kCountedEntryA954 = 0x8001A954u;
// The second entry counted per frame (g_site_dd264).
inline constexpr uint32_t kCountedEntry6264 = 0x80046264u;

// The two loops that poll for the vertical blank: a present requested from
// them is postponed, and in netplay a pending vertical blank alone is not
// taken there.
inline constexpr uint32_t kVblankPollSites[2] = {0x8006CD54u, 0x800768C8u};

// The word each interrupt-context record shows.
inline constexpr uint32_t kIrqWatchedWord = 0x80079D44u;

// The callback table and its mask, shown by the address-error report.
inline constexpr uint32_t kCallbackTable = 0x800DFEE0u;
inline constexpr uint32_t kCallbackMask = 0x800DFF0Cu;

// The store that writes the GP0 port from the game's drawing code.
inline constexpr uint32_t kGp0StorePc = 0x80050B1Cu;

// The two stores to RAM word 0 that the game's write guards drop.
inline constexpr uint32_t kWordZeroStorePcs[2] = {0x80012434u, 0x800125ACu};

// Where the game keeps its ordering tables: the only addresses the
// software rasteriser's ordering-table hints accept.
inline constexpr uint32_t kOrderingTablesLo = 0x800F0000u;
inline constexpr uint32_t kOrderingTablesHi = 0x800F7FFFu;

}  // namespace qv::game

#endif /* __cplusplus */
#endif /* PSX_GAME_ADDRESSES_H */
