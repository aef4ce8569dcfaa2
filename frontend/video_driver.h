// frontend/video_driver.h — the SDL video driver each start of SDL's video
// subsystem in this process opens.
//
// Left to itself, SDL chooses a driver at every start of its video
// subsystem: the one SDL_VIDEODRIVER names, else the first of its drivers
// whose display opens, in its own order, which ends at "offscreen" (always
// opens, shows nothing) and "dummy". A start at which the display refused a
// connection for a moment (an X server at its client limit, a lost cookie)
// came up there without a word, and a game the player had just returned to
// the launcher from booted again unseen. So this module decides, once for
// the process:
//   - SDL_VIDEODRIVER, when the player sets it, stands (a run that asks for
//     "offscreen" or "dummy" gets it);
//   - otherwise the first start may open any driver that shows a window, in
//     SDL's order, and never one that does not;
//   - every later start asks for the driver the first one opened, and fails
//     rather than open another.
// A start that finds no display fails with one sentence; its caller says so
// and the program ends instead of running where nobody sees it.
//
// Main thread only (SDL's video subsystem is).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// SDL's drivers that show nothing.
bool video_driver_shows_nothing(const std::string &driver);

// The driver list SDL is asked for, or "" when the player's SDL_VIDEODRIVER
// (player_driver, NULL or empty when unset) stands: the driver this process
// opened first (opened), else those of compiled (SDL's drivers, in its
// order) that show a window, joined by commas. Pure.
std::string video_driver_request(const char *player_driver, const std::string &opened,
                                 const std::vector<std::string> &compiled);

// Starts SDL's subsystems flags (SDL_INIT_VIDEO among them) on the driver
// the rules above give, and remembers the driver the first start opened. A
// start while video is up only adds the other subsystems. False, with why
// (when given) one sentence beginning "no display", when the driver cannot
// open its display; a driver this process opened before is tried a few
// times first, since what refused it is usually a passing state of the
// display server.
bool video_driver_start(uint32_t flags, std::string *why);

// The driver the first start in this process opened ("" before one did, or
// when the player's SDL_VIDEODRIVER stands).
const std::string &video_driver_opened();

// Forgets the driver opened (tests only).
void video_driver_reset_for_test();
