// mods/netplay/netplay_internal.h — what the netplay files of the mod
// runtime share beyond their public headers.
#pragma once

// Forgets the registered profile and its session state (tests only: a
// title's profile is never removed in the program).
void psx_mod_netplay_profile_reset_for_tests();
