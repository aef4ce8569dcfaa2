// mods/mod_runtime.h — what the console core sees of this module is declared
// with the core, in runtime/include/psx_mod_runtime.h; this name is kept for the
// callers above the core.
#pragma once
#include "runtime/include/psx_mod_runtime.h"
