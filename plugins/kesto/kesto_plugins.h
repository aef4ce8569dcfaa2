// plugins/kesto/kesto_plugins.h — the registration functions of the
// per-title kesto.* plugins, one per plugin file. Each registers the
// plugin's callbacks, guest hooks and function overrides; nothing runs
// until a committed plan names the plugin.
#pragma once

void kesto_register_analog_dpad_plugin();          // kesto.analog_dpad
void kesto_register_opposing_directions_plugin();  // kesto.opposing_directions
void kesto_register_fmvskip_plugin();              // kesto.fmvskip
void kesto_register_brightness_plugin();           // kesto.brightness
void kesto_register_frame_interpolation_plugin();  // kesto.framerate.*
void kesto_register_dev_menu_plugin();             // kesto.devmenu
void kesto_register_debug_overlay_plugin();        // kesto.debug_overlay
void kesto_register_block_delta_plugin();          // kesto.block_delta
void kesto_register_cheats_plugin();               // kesto.cheats
void kesto_register_enemy_health_plugin();         // kesto.enemyhealth
void kesto_register_grabbed_enemy_fix_plugin();    // kesto.grabbed_enemy_fix
void kesto_register_riglock_plugin();              // kesto.riglock
void kesto_register_rigrange_plugin();             // kesto.rigrange
void kesto_register_slowdown_fix_plugin();         // kesto.slowdown_fix
void kesto_register_beam_color_plugin();           // kesto.beamcolor
void kesto_register_language_plugin();             // kesto.language
void kesto_register_japanese_text_plugin();        // kesto.japanese_text
void kesto_register_collision_boxes_plugin();      // kesto.collision_boxes
void kesto_register_missile_catch_plugin();        // kesto.missile_catch
void kesto_register_widescreen_plugin();           // kesto.widescreen
