// tools/harness/harness_main.cpp — psx-harness: runs a guest program on the
// built-in BIOS headless, for tests (see harness_options.h and
// harness_session.h).
#include <cstdio>
#include <string>

#include "diag/log.h"
#include "platform/printable.h"
#include "tools/harness/harness_options.h"
#include "tools/harness/harness_session.h"

int main(int argc, char **argv) {
  using namespace qv::harness;
  HarnessOptions options;
  std::string error;
  if (!parse_harness_options(argc, argv, options, error)) {
    psx_log("psx-harness: %s (see --help)\n",
            qv::platform::printable_text(error, qv::platform::PrintableForm::kLines).c_str());
    return kExitBadInput;
  }
  if (options.help) {
    psx_log_out("%s", harness_usage());
    return kExitNormal;
  }
  return run_harness(options, argc > 0 ? argv[0] : nullptr);
}
