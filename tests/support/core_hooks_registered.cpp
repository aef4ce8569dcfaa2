// tests/support/core_hooks_registered.cpp — registers the tables run-time
// loaded code, the mod runtime and render passes give the console core, as
// the program's start-up does, before any test runs. A test program that
// drives the core through those layers (dispatch of code the tables do not
// serve, the load/store shadow) compiles this file in and links qv_dyncode,
// qv_mods and qv_framegen.
#include "dyncode/dyncode_core_hooks.h"
#include "mods/mod_runtime.h"
#include "render/framegen/render_pass/render_pass.h"

namespace {
bool register_core_hooks() {
  dyncode_register_core_hooks();
  mod_runtime_register_core_hooks();
  render_pass_register_core_hooks();
  return true;
}
[[maybe_unused]] const bool kRegistered = register_core_hooks();
}  // namespace
