// The display the stand-ins of display_standins.cpp show.
#pragma once

#include <atomic>
#include <cstdint>

// Thrown by the stand-in of the guest run's end when the window is closed.
struct WindowCloseRequested {};

struct DisplayStandin {
  int width = 320, height = 240;
  int disabled = 0;
  int depth24 = 0;
  uint32_t colour = 0xFFFF0000u;  // every displayed pixel
  int backend_set = -1, scale_set = -1;  // the last backend and scale handed to the GPU; -1 none
};
extern DisplayStandin g_display_standin;
// Times the GPU's deferred present was dropped; read by the test while a
// host loop runs.
extern std::atomic<int> g_deferred_present_clears;

// Set by the stand-in of the run loop's return to the lobby.
extern "C" int g_lobby_return_requested;
extern "C" int g_netplay_viewport_on, g_netplay_viewport_slot;
// What the stand-in of the netplay interface answers for an active session.
extern "C" int g_netplay_active_standin;
