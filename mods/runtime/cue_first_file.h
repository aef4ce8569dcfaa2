// mods/runtime/cue_first_file.h — the cue sheet reading behind raw_image_path,
// apart so that it can be fuzzed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QuorvalenV4 {

// The name of the first FILE line of a cue sheet's text (the keyword in any
// letter case, after leading blanks; a quoted name runs to the next quote,
// another to the next blank), or nothing when no line names one.
std::optional<std::string> cue_first_file_name(std::string_view text);

}  // namespace QuorvalenV4
