// mods/runtime/session_media_preparation.h — the mod session's resource
// preparation, as the plan commit runs it before resolving the selection.
#pragma once

#include <filesystem>
#include <string>

namespace QuorvalenV4 {

// Runs the registered media preparers of the selection for this disc.
bool mod_runtime_prepare_resources(const std::filesystem::path &disc, std::string *error);

}  // namespace QuorvalenV4
