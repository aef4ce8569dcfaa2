// frontend/video/widescreen_projection.h — the widescreen projection refresh.
#pragma once

// The projection in force: 0 the boot's, 2 the local viewport's; -1 asks the
// next refresh to choose again (at game entry).
extern "C" int g_ws_projection_mode;

// Applies the projection rules for the current display aspect, widescreen
// mode and scene; every host frame while widescreen is engaged.
void refresh_widescreen_projection();
