// frontend/launch_timing.h — the launch timing ring, kept by the mod runtime
// (mods/runtime/launch_timing.h); the frontend opens its spans through it.
#pragma once

#include "mods/runtime/launch_timing.h"
