// frontend/code/overlay_capture_path.h — where the capture file of run-time
// loaded code lives: PSX_OVERLAY_CAPTURES or PSX_OVERLAY_CAPTURE_ROOT from the
// environment, else from ".quorvalen.env" / ".env" files beside the game's
// configuration or beside the executable and above it, else
// "overlay_captures.json" beside the executable.
#pragma once

#include <filesystem>
#include <string>

// The capture file path, its folder created. Never fails: a folder that
// cannot be created is reported on standard error and the default beside the
// executable is returned.
std::filesystem::path resolve_overlay_capture_path(const std::filesystem::path &game_root,
                                                   const std::filesystem::path &exe_dir, const std::string &game_id);
