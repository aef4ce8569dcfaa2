// platform/paths.h — where the running program and the user's folders are.
#pragma once
#include <string>

namespace qv::platform {

// Full path of the running executable (from /proc/self/exe); empty when the
// kernel cannot tell.
std::string executable_path();

// Per-user data and cache folders ($XDG_DATA_HOME or ~/.local/share,
// $XDG_CACHE_HOME or ~/.cache). Empty when neither the variable nor HOME is set.
std::string user_data_dir();
std::string user_cache_dir();

}  // namespace qv::platform
