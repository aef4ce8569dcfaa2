/* mods/mod_launcher_provider.h — the launcher's door to the mod catalog: a
 * constant table of plain functions and the fixed-size row records its
 * getters fill. The launcher library knows nothing of mod packages; it
 * reads these records directly, so their field order and widths are part
 * of the interface (launcher/launcher_records.h takes this declaration).
 *
 * Every text is NUL-terminated UTF-8 in a fixed array, cut to the array
 * size minus one; a getter zeroes the whole record before it fills it and
 * returns 1 when it filled it. Called while the game is not running. */
#ifndef QV_MODS_MOD_LAUNCHER_PROVIDER_H
#define QV_MODS_MOD_LAUNCHER_PROVIDER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VELDER_MOD_AUTHOR_LINKS 8

typedef struct VelderLauncherCModAuthorLink {
  char label[64];
  char url[256];
} VelderLauncherCModAuthorLink;

typedef struct VelderLauncherCModPackage {
  char id[96];
  char version[32]; /* the selected version, else the highest installed one */
  char name[128];
  char author[96];
  VelderLauncherCModAuthorLink author_links[VELDER_MOD_AUTHOR_LINKS];
  int32_t author_link_count;
  char description[512];
  char license[64];
  char source_name[128];
  char source_url[256];
  char reserved_text[256]; /* always empty */
  int32_t enabled;         /* a feature of it is enabled */
  int32_t option_count;    /* package and feature options together */
  int32_t removable;       /* installed, and no feature enabled or implicitly enabled */
  int32_t reserved;
} VelderLauncherCModPackage;

typedef struct VelderLauncherCModFeature {
  char id[96];
  char package_id[96];
  char version[32];
  char package_name[128];
  char name[128];
  char author[96]; /* the feature's, else the package's */
  VelderLauncherCModAuthorLink author_links[VELDER_MOD_AUTHOR_LINKS];
  int32_t author_link_count;
  char description[512];
  char source_name[128];
  char source_url[256];
  char group[96];
  char diagnostic[256]; /* the first diagnostic of the last resolution naming it */
  int32_t enabled;
  int32_t option_count;
  int32_t has_diagnostic;
  int32_t camera; /* the feature adds live camera controls; this runtime never sets it */
  int32_t hidden;
  int32_t channel; /* 0 stable, 1 experimental, 2 developer */
} VelderLauncherCModFeature;

typedef struct VelderLauncherCModOption {
  char id[96];
  char label[128];
  char description[512];
  char group[96];
  char value[128]; /* effective value */
  char default_value[128];
  int32_t type;    /* 0 boolean, 1 choice, 2 integer */
  int64_t minimum, maximum, step;
  int32_t choice_count;
  int32_t disabled; /* its disabling option is "true" */
} VelderLauncherCModOption;

typedef struct VelderLauncherCModChoice {
  char value[128];
  char label[128];
} VelderLauncherCModChoice;

typedef struct VelderLauncherCModVersion {
  char version[32];
  int32_t selected;
  int32_t removable;
} VelderLauncherCModVersion;

typedef struct VelderLauncherCModDiagnostic {
  int32_t severity; /* always 2: error */
  char resource[192];
  char message[512];
  char related_package[96];
  char related_feature[96];
} VelderLauncherCModDiagnostic;

typedef struct VelderLauncherCModResource {
  char id[96];
  char label[128];
  char description[512];
  char path[1024];  /* effective path for the selection */
  char status[256]; /* "Not selected", "Selected" or "Selected path is missing" */
  char file_patterns[128];
  char file_description[128];
  int32_t required;
  int32_t present;
  char format[64];
} VelderLauncherCModResource;

/* A package the provider found but could not load (slot 29). */
typedef struct VelderLauncherCModFailure {
  char name[128];    /* the package's folder or archive name */
  char message[512]; /* why it was refused, one sentence */
} VelderLauncherCModFailure;

/* Operation slots in fixed order; each takes the user data first. The one
 * table is s_provider in mods/launcher/launcher_provider.cpp, handed out by
 * mod_runtime_launcher_provider once the mod runtime is initialised; the
 * frontend passes it to the launcher (fill_game_info in
 * frontend/boot/launcher_handoff.cpp, and the in-game menu's records through
 * frontend/video/settings/menu_host_glue.cpp). Without it the launcher shows
 * no mods. */
typedef struct VelderLauncherCModProvider {
  void *user;
  int (*package_count)(void *user);
  int (*package_get)(void *user, int index, VelderLauncherCModPackage *out);
  int (*option_get)(void *user, const char *package, int index, VelderLauncherCModOption *out);
  int (*choice_get)(void *user, const char *package, const char *option, int index, VelderLauncherCModChoice *out);
  int (*version_count)(void *user, const char *package);
  int (*version_get)(void *user, const char *package, int index, VelderLauncherCModVersion *out);
  int (*install)(void *user, const char *archive_path);
  int (*remove)(void *user, const char *package, const char *version);
  int (*enable)(void *user, const char *package, int enabled);
  int (*select)(void *user, const char *package, const char *version);
  int (*set_option)(void *user, const char *package, const char *option, const char *value);
  int (*commit)(void *user, const char *content_path);
  const char *(*error)(void *user);
  int (*feature_count)(void *user);
  int (*feature_get)(void *user, int index, VelderLauncherCModFeature *out);
  int (*feature_option_get)(void *user, const char *package, const char *feature, int index,
                            VelderLauncherCModOption *out);
  int (*feature_choice_get)(void *user, const char *package, const char *feature, const char *option, int index,
                            VelderLauncherCModChoice *out);
  int (*feature_enable)(void *user, const char *package, const char *feature, int enabled);
  int (*feature_set_option)(void *user, const char *package, const char *feature, const char *option,
                            const char *value);
  int (*diagnostic_count)(void *user, const char *package, const char *feature);
  int (*diagnostic_get)(void *user, const char *package, const char *feature, int index,
                        VelderLauncherCModDiagnostic *out);
  /* The install picker's extension (".psxmod" when null or empty) and its
   * filter text; this runtime leaves both null. */
  const char *install_extension, *install_filter;
  int (*commit_netplay)(void *user, const char *content_path);
  int (*feature_resource_count)(void *user, const char *package, const char *feature);
  int (*feature_resource_get)(void *user, const char *package, const char *feature, int index,
                              VelderLauncherCModResource *out);
  int (*feature_resource_set_path)(void *user, const char *package, const char *feature, const char *resource,
                                   const char *path);
  /* The packages that could not be loaded (this runtime offers neither). */
  int (*failed_package_count)(void *user);
  int (*failed_package_get)(void *user, int index, VelderLauncherCModFailure *out);
  int32_t hide_hidden_features; /* the launcher conceals features marked hidden */
  /* Preparation in the background (this runtime offers none, so PLAY
   * commits on the launcher's thread): a nonzero flag makes PLAY run the
   * commit on a worker. With both operations the launcher first asks the
   * selection's stamp (flags 0) and whether the content is ready: 1 ready,
   * 0 a commit is needed, anything else a failure (error text as for commit). */
  int32_t async_prepare;
  int (*prepare_check)(void *user, const char *content_path);
  uint64_t (*prepare_token)(void *user, int flags);
} VelderLauncherCModProvider;

#ifdef __cplusplus
}

/* The table has 30 slots and then the switch. */
static_assert(__builtin_offsetof(VelderLauncherCModProvider, hide_hidden_features) == 30 * sizeof(void *),
              "the launcher reads the provider's slots by position");

namespace QuorvalenV4 {
/* The mod runtime's one table; its switch follows the player's settings
 * (mod_runtime_set_hide_hidden_features). */
const VelderLauncherCModProvider *mod_runtime_launcher_provider();
}  // namespace QuorvalenV4
#endif
#endif
