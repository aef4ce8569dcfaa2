// plugins/plugin_list.h — the registration of every plugin compiled into the
// program, run by main before anything else reads the plugin registry.
#pragma once

// Runs each plugin's registration function once, per-title plugins (kesto.*)
// before the built-in ones (psx.*); a second call does nothing.
void plugins_register_all();
