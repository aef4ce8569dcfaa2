// frontend/boot/mod_machine_services.h — hands the mod runtime the machine
// services it uses (guest memory, function overrides, immediate selectors, the
// session services activation resets).
#pragma once

// Registers the table; called once at start-up, before mods are initialised.
void mod_machine_services_install();
