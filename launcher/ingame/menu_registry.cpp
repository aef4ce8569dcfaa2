// launcher/ingame/menu_registry.cpp — the in-game menu provider registry.
// Set once before the frontend attaches a provider; nothing in this program
// registers one, so the built-in provider serves.
#include "launcher/ingame/psx_menu.h"

namespace {
struct MenuRegistryState {
  const PsxMenuProvider *provider;
  const void *disc_ops;  // opaque to the registry; nothing reads it yet
};
MenuRegistryState s_menu_registry;
}  // namespace

extern "C" {

int psx_menu_set_provider(const PsxMenuProvider *provider) {
  if (provider && provider->version != kPsxMenuProviderVersion) return 0;
  s_menu_registry.provider = provider;
  return 1;
}

const PsxMenuProvider *psx_menu_provider(void) { return s_menu_registry.provider; }

void psx_menu_set_disc_ops(const void *ops) { s_menu_registry.disc_ops = ops; }

const void *psx_menu_disc_ops(void) { return s_menu_registry.disc_ops; }
}
