// platform/printable.h — text from outside (a texture pack's keys and file
// names, a file's bytes quoted in a message) made safe to print: such text
// must not be able to move the cursor, recolour or retitle the player's
// terminal through a note or a log line.
#pragma once

#include <string>
#include <string_view>

namespace qv::platform {

// What may pass unchanged besides printable ASCII and readable UTF-8.
enum class PrintableForm {
  // One line of a note or a log: line feeds and tabs are escaped too, and the
  // backslash is written as \\ so that every \xNN reads back unambiguously.
  kOneLine,
  // A message that may span lines: line feeds and tabs pass, and so does the
  // backslash.
  kLines,
};

// The text with every control character (C0, DEL and the C1 range, whose
// U+009B is a terminal's one-character CSI) and every byte of an invalid
// UTF-8 sequence written as \xNN; valid UTF-8 text from U+00A0 up is kept,
// so a Japanese file name stays readable.
std::string printable_text(std::string_view text, PrintableForm form);

}  // namespace qv::platform
