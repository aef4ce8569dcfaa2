/*
 * Reads the command lines of the encoder programs. A bad option leaves through fail as an
 * exception, so callers use the returned values without checking them.
 */
#include "tools/encoders/encoder_cli.h"

namespace qv::encoders {

long parse_number_option(const std::string &option, const std::string &text, long lo, long hi) {
  // Nine digits reach 999,999,999 at most, which fits even a 32-bit long. Leading zeros count
  // towards the nine.
  bool ok = !text.empty() && text.size() <= 9;
  long v = 0;
  for (char c : text) {
    ok = ok && c >= '0' && c <= '9';
    if (ok) v = v * 10 + (c - '0');
  }
  if (!ok || v < lo || v > hi)
    fail("The value of " + option + " must be a whole number from " + std::to_string(lo) + " to " +
         std::to_string(hi) + ", not \"" + text + "\".");
  return v;
}

bool asked_for_help(int argc, char **argv, const char *usage) {
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(usage, stdout);
      return true;
    }
  return false;
}

std::string option_value(int argc, char **argv, int &i) {
  const std::string option = argv[i];
  if (i + 1 >= argc) fail("The option " + option + " needs a value.");
  // Moves the caller's index onto the value, so its loop steps past it.
  return argv[++i];
}

}  // namespace qv::encoders
