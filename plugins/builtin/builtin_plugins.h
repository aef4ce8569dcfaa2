// plugins/builtin/builtin_plugins.h — the generic plugins that suit any
// game. Each registers only an activation callback; when a committed plan
// names it, the callback reads its options and turns the matching frontend
// or device setting on. None of them hooks guest code.
#pragma once

void psx_register_builtin_speed_plugins();        // psx.fast-loading, psx.cd-speed
void psx_register_builtin_pgxp_plugin();          // psx.pgxp
void psx_register_builtin_bezel_plugin();         // psx.bezel
void psx_register_builtin_ram_plugins();          // psx.8mb-ram
void psx_register_builtin_hd_textures_plugin();   // psx.hd-textures
