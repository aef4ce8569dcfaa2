// frontend/settings/widescreen_push.h — game.toml's widescreen configuration
// pushed into the widescreen engine (GPU) and the GTE: the switches, guards and
// gates of [widescreen], its site tables and the dome sites. Start-up does this
// once after loading game.toml; the test runner does the same.
#pragma once

#include "config/config_loader.h"

// The three steps in start-up order (the frontend pushes its draw-distance
// and immediate sites between the second and the third), and all three.
void push_widescreen_switches(const QuorvalenV4::GameConfig &cfg);
void push_widescreen_cull_sites(const QuorvalenV4::GameConfig &cfg);
void push_widescreen_cone_and_screen_sites(const QuorvalenV4::GameConfig &cfg);
void push_widescreen_engine(const QuorvalenV4::GameConfig &cfg);
