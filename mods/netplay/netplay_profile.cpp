// mods/netplay/netplay_profile.cpp — the registry of the title's netplay
// profile: the one record, the aspect the players agreed on, whether a
// netplay session uses the profile, and the fingerprint of the title
// settings the session agreed on; the session id and content identity
// derived from them.
#include <cstring>
#include <string>

#include "disc/sha256.h"
#include "mods/mod_netplay.h"
#include "mods/netplay/netplay_internal.h"

namespace {

constexpr uint32_t kFnvOffset = 0x811C9DC5u;
constexpr uint32_t kFnvPrime = 0x01000193u;
constexpr size_t kVersionLimit = 64;  // characters, exclusive
// One bit for each aspect code: 1, 2 and 4 for the codes 0, 1 and 2.
constexpr uint32_t kAspectMaskAll = 7;
constexpr int kRendererOpenGl = 1;   // GpuBackendKind
// Sets these identities apart from every other SHA-256 the program takes;
// changing it changes every content identity peers compare.
constexpr char kContentDomain[] = "quorvalen netplay content identity v1";

// Owned by the emulation thread; the profile is registered during static
// initialisation and never removed.
struct NetplayProfileState {
  // The record is kept by pointer, not copied, so it must outlive its registration.
  const PSXModNetplayProfile *title_profile = nullptr;
  int profile_aspect = PSX_NETPLAY_ASPECT_4_3;
  // Non-zero only while title_profile is set; functions that test this flag use the pointer
  // without a null test.
  int profile_active = 0;
  char options_identity[65] = {};  // empty, or 64 lower-case hex digits
};
NetplayProfileState s_profile;

bool given(const char *text) { return text && text[0]; }
// Both absent, or both present and non-empty.
bool paired(const char *a, const char *b) { return (!a && !b) || (given(a) && given(b)); }

bool profile_sound(const PSXModNetplayProfile &p) {
  if (!given(p.name) || !given(p.version) || std::strlen(p.version) >= kVersionLimit) return false;
  if (p.aspect_mask > kAspectMaskAll) return false;
  if (p.renderer_plugin_id && !p.renderer_plugin_id[0]) return false;
  if (!paired(p.settings_package_id, p.settings_feature_id)) return false;
  if (!paired(p.settings_option_id, p.settings_option_value)) return false;
  // The option is read from the settings feature and serves to switch on the renderer plugin, so
  // it makes no sense without both.
  if (p.settings_option_id && (!p.renderer_plugin_id || !p.settings_package_id)) return false;
  return true;
}

// The range is tested before the shift. Mask 5 allows the codes 0 and 2 but not 1; mask 0 allows
// none.
bool aspect_allowed(uint32_t mask, int code) { return code >= 0 && code <= 2 && (mask & (1u << code)) != 0; }

// Reduces a flag to 0 or 1 before it is narrowed to a byte for hashing; 256 would otherwise become
// 0.
int flag(int32_t value) { return value ? 1 : 0; }

// Takes the running hash as an argument so that calls can be chained; the product wraps at 32
// bits.
uint32_t fnv1a(uint32_t hash, const void *data, size_t length) {
  const auto *bytes = static_cast<const uint8_t *>(data);
  for (size_t i = 0; i < length; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
  return hash;
}

// Lower-cases 64 hexadecimal digits into out; false for anything else.
bool normalised_hex64(const char *text, char out[65]) {
  // On failure out may be partly written, so callers pass a local buffer and not the value they
  // want to keep.
  if (std::strlen(text) != 64) return false;
  for (int i = 0; i < 64; ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') out[i] = c;
    else if (c >= 'a' && c <= 'f') out[i] = c;
    else if (c >= 'A' && c <= 'F') out[i] = static_cast<char>(c - 'A' + 'a');
    else return false;
  }
  out[64] = '\0';
  return true;
}

void hash_text(PsxSha256Ctx &ctx, const char *text) {
  // Null hashes like an empty text. The byte after each text keeps neighbours apart: "ab", "c" and
  // "a", "bc" feed different bytes.
  if (text) psx_sha256_update(&ctx, text, std::strlen(text));
  psx_sha256_update(&ctx, "", 1);
}

}  // namespace

extern "C" {

int psx_mod_register_netplay_profile(const PSXModNetplayProfile *profile) {
  if (!profile || !profile_sound(*profile)) return 0;
  // Registering the same record again succeeds; a different one is refused and the first stays.
  if (s_profile.title_profile) return s_profile.title_profile == profile ? 1 : 0;
  s_profile.title_profile = profile;
  const uint32_t mask = profile->aspect_mask;
  // Starts with the lowest allowed aspect: mask 0 or 3 gives 4:3, mask 6 gives 16:9 and mask 4
  // gives 21:9.
  s_profile.profile_aspect = (mask == 0 || (mask & 1u)) ? PSX_NETPLAY_ASPECT_4_3
                             : (mask & 2u)              ? PSX_NETPLAY_ASPECT_16_9
                                                        : PSX_NETPLAY_ASPECT_21_9;
  return 1;
}

const PSXModNetplayProfile *psx_mod_netplay_profile(void) { return s_profile.title_profile; }

const char *psx_mod_netplay_version(const char *fallback) {
  return s_profile.title_profile ? s_profile.title_profile->version : fallback;
}

int psx_mod_netplay_rollback_supported(void) {
  return s_profile.title_profile ? flag(s_profile.title_profile->rollback_supported) : 1;
}

int psx_mod_netplay_savestates_supported(void) {
  // Tests the active session and not just the registration, so the title's limit does not reach
  // offline play.
  return s_profile.profile_active ? flag(s_profile.title_profile->savestates_supported) : 1;
}

// Without a registered profile the flag stays 0 whatever is asked.
void psx_mod_netplay_set_active(int active) { s_profile.profile_active = active && s_profile.title_profile ? 1 : 0; }
int psx_mod_netplay_is_active(void) { return s_profile.profile_active; }

int psx_mod_netplay_set_aspect(int code) {
  // A refused code leaves the current aspect unchanged.
  if (!s_profile.title_profile || !aspect_allowed(s_profile.title_profile->aspect_mask, code)) return 0;
  s_profile.profile_aspect = code;
  return 1;
}
int psx_mod_netplay_aspect(void) { return s_profile.profile_aspect; }

int psx_mod_netplay_has_state_digest(void) {
  return s_profile.profile_active && s_profile.title_profile->state_digest ? 1 : 0;
}
uint32_t psx_mod_netplay_state_digest(void) {
  // 0 can also be a real digest; psx_mod_netplay_has_state_digest tells the two apart.
  return psx_mod_netplay_has_state_digest() ? s_profile.title_profile->state_digest() : 0;
}

int psx_mod_netplay_requires_texture_banks(void) {
  return s_profile.title_profile ? flag(s_profile.title_profile->requires_texture_banks) : 0;
}

int psx_mod_netplay_renderer_allowed(int renderer) {
  if (!psx_mod_netplay_requires_texture_banks()) return 1;
  return renderer == kRendererOpenGl ? 1 : 0;
}

uint32_t psx_mod_netplay_session_id(uint32_t base) {
  const PSXModNetplayProfile *p = s_profile.title_profile;
  if (!p) return base;
  uint32_t hash = fnv1a(kFnvOffset, p->version, std::strlen(p->version));
  // The aspect counts only when the profile lets players choose one. Version and aspect are mixed
  // first and base is folded in last, so peers need all of them equal to expect the same id.
  if (p->aspect_mask) hash = (hash ^ static_cast<uint32_t>(s_profile.profile_aspect)) * kFnvPrime;
  return hash ^ base;
}

int psx_mod_netplay_set_options_identity(const char *text) {
  if (!text) return 0;
  if (!text[0]) {
    s_profile.options_identity[0] = '\0';
    return 1;
  }
  // Checked and lower-cased in a local, so a refused text leaves the stored identity as it was.
  char folded[65];
  if (!s_profile.title_profile || !s_profile.title_profile->settings_package_id || !normalised_hex64(text, folded))
    return 0;
  std::memcpy(s_profile.options_identity, folded, sizeof folded);
  return 1;
}

int psx_mod_netplay_content_identity(const char *content_id, char *out) {
  // The buffer at out must hold 65 characters; it is not written on failure.
  if (!out) return 0;
  char content[65] = {};
  if (content_id && content_id[0] && !normalised_hex64(content_id, content)) return 0;
  const PSXModNetplayProfile *p = s_profile.title_profile;
  // Without a profile the identity is the content id itself in lower case, or empty text when none
  // was given.
  if (!p) {
    std::memcpy(out, content, sizeof content);
    return 1;
  }
  PsxSha256Ctx ctx;
  psx_sha256_init(&ctx);
  psx_sha256_update(&ctx, kContentDomain, sizeof kContentDomain);  // with its NUL
  hash_text(ctx, content);
  hash_text(ctx, p->name);
  hash_text(ctx, p->version);
  const int aspect = p->aspect_mask ? s_profile.profile_aspect : 0;
  // The order of these bytes is part of the identity. Mask 3, aspect 1 and rollback alone give 3,
  // 1, 1, 0, 0, 0.
  const uint8_t flags[6] = {static_cast<uint8_t>(p->aspect_mask & 0xFFu), static_cast<uint8_t>(aspect),
                            static_cast<uint8_t>(flag(p->rollback_supported)),
                            static_cast<uint8_t>(flag(p->savestates_supported)),
                            static_cast<uint8_t>(flag(p->content_variant)),
                            static_cast<uint8_t>(flag(p->requires_texture_banks))};
  psx_sha256_update(&ctx, flags, sizeof flags);
  // At aspect 0 the renderer is left out here. With title settings it is hashed again below
  // regardless of aspect, because the agreed option can switch it on at aspect 0 too.
  hash_text(ctx, aspect != 0 ? p->renderer_plugin_id : nullptr);
  if (p->settings_package_id) {
    hash_text(ctx, p->settings_package_id);
    hash_text(ctx, p->settings_feature_id);
    hash_text(ctx, s_profile.options_identity);
    hash_text(ctx, p->renderer_plugin_id);
    hash_text(ctx, p->settings_option_id);
    hash_text(ctx, p->settings_option_value);
  }
  uint8_t digest[32];
  psx_sha256_final(&ctx, digest);
  const std::string hex = psx_sha256_hex(digest);
  std::memcpy(out, hex.c_str(), 65);
  return 1;
}

}  // extern "C"

// Assigning a fresh state resets the aspect, the active flag and the settings identity along with
// the profile, so another one can be registered.
void psx_mod_netplay_profile_reset_for_tests() { s_profile = NetplayProfileState{}; }
