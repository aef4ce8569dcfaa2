/*
 * Reports that no toolchain for automatic compilation is available here.
 */
#include "runtime/include/psx_autocompile.h"

extern "C" int autocompile_toolchain_available(void) { return 0; }
