// textures/printable.h — text from a texture pack (config.yaml keys, file
// names) made safe to print: a pack must not be able to move the cursor,
// recolour or retitle the player's terminal through a note or a log line.
#pragma once

#include <string>
#include <string_view>

// The text with every control character (C0, DEL and the C1 range, whose
// U+009B is a terminal's one-character CSI), every byte of an invalid UTF-8
// sequence and the backslash written as \xNN (a backslash as \\); valid
// UTF-8 text from U+00A0 up is kept, so a Japanese file name stays readable.
std::string hd_printable(std::string_view text);
