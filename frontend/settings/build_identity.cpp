#include "frontend/settings/startup_options.h"

// Fixed when the build is configured (see CMakeLists.txt).
const char *build_identity() { return QV_BUILD_IDENTITY; }
