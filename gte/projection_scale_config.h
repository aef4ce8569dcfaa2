/* gte/projection_scale_config.h — the field-of-view scale of the game
 * configuration ([video] fov_scale). */
#ifndef QV_GTE_PROJECTION_SCALE_CONFIG_H
#define QV_GTE_PROJECTION_SCALE_CONFIG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The [video] fov_scale of the game.toml at the path, in (0, 8]; 1.0 (the
 * console's own field of view) when it is missing or not valid. */
double psx_projection_scale_load_config(const char *game_toml_path);

#ifdef __cplusplus
}
#endif
#endif
