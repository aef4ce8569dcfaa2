// tools/encoders/encoder_cli.h — what the three encoder programs share: the
// error line and exit status, and number options.
#pragma once

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "tools/encoders/encoder_files.h"

namespace qv::encoders {

// True (with the usage printed on stdout) when --help or -h is among the
// arguments: the tool then ends with status 0 whatever else was given.
bool asked_for_help(int argc, char **argv, const char *usage);

// Runs body; an EncodeError (or anything thrown) becomes one line
// "<tool>: <sentence>" on stderr and exit status 1.
template <typename Body>
int run_encoder_tool(const char *tool, Body body) {
  try {
    body();
    return 0;
  } catch (const EncodeError &e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
  } catch (const std::bad_alloc &) {
    std::fprintf(stderr, "%s: There is not enough memory for this input.\n", tool);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s: The encoder stopped: %s.\n", tool, e.what());
  }
  return 1;
}

// A whole decimal number from lo to hi, or a failure naming the option.
long parse_number_option(const std::string &option, const std::string &text, long lo, long hi);

// The value after an option; a failure when the option ends the command line.
std::string option_value(int argc, char **argv, int &i);

}  // namespace qv::encoders
