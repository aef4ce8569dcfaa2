// frontend/video/widescreen_projection.h — the widescreen projection refresh.
#pragma once

// Applies the projection rules for the current display aspect, widescreen
// mode and scene; every host frame while widescreen is engaged.
void refresh_widescreen_projection();
