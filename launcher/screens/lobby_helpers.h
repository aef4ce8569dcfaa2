// launcher/screens/lobby_helpers.h — what the launcher's netplay pages share
// when a host supplies lobby operations (model.lobby.ops): the local
// player's shown name, the local address list, connecting and listing,
// joining the selected lobby or an automatch queue, sending the blocked
// accounts, turning the host's last error code into a sentence, the network
// settings file, and three drawing routines. Every helper that takes only
// the model does nothing without a model, with netplay off or without
// operations. UI thread.
#pragma once

#include <cstddef>

#include "launcher/launcher_records.h"
#include "launcher/model/launcher_model.h"

// The network settings file, relative to the working folder.
extern const char kNetworkSettingsPath[];

const char *np_effective_name(const LauncherModel *model);
void np_refresh_host_ip(LauncherModel *model);
void np_connect_and_list(LauncherModel *model);
void np_automatch_queue(LauncherModel *model, const char *queue);
void np_join_selected(LauncherModel *model);
void np_push_blocks(LauncherModel *model);
void np_ingest_last_error(LauncherModel *model, const VelderLauncherCNetplayCallbacks *table);
// Writes the network settings file (lobby_url, preferred_ip, preferred_port);
// 0 also when the file cannot be made.
int np_save_network_settings(const LauncherModel *model);
// Reads the network settings file into the lobby URL, the shown and
// preferred addresses and the port text; a missing file changes nothing, a
// damaged one changes nothing and puts its sentence into the status line.
void np_load_network_settings(LauncherModel *model);

// A clickable card 150 high; whether it was clicked.
bool np_mode_card(const LauncherTheme *theme, const char *id, const char *title, const char *description, float width,
                  bool selected);
// A read-only text field whose text can be selected and copied.
void np_copyable_readonly_input(const char *label, char *buffer, size_t size, const LauncherTheme *theme);
void draw_lobby_room_panel(LauncherModel *model, const LauncherTheme *theme, const VelderLauncherCNetplayCallbacks *table);
