// frontend/boot/diag_registration.h — hands the diagnostics (diag/) what
// they read from the layers above them.
#pragma once

// Registers the console core's, the run-time code layer's and the frame
// loop's values with the diagnostics. Once per process, before the freeze
// watchdog starts reading them and before the CPUState is bound for
// diagnostics (which installs the cycle profile through them).
void register_diag_sources();
