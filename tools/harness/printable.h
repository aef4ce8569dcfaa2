// tools/harness/printable.h — text from files made safe for a terminal.
#pragma once

#include <string>
#include <string_view>

namespace qv::harness {

// The text with every byte that could drive a terminal written as \xHH:
// control characters (line feeds and tabs aside), DEL, the C1 controls and
// bytes that are not UTF-8. Printable ASCII and other UTF-8 characters (file
// names) pass unchanged. For messages that quote a file's bytes, such as a
// bad magic.
std::string printable_text(std::string_view text);

}  // namespace qv::harness
