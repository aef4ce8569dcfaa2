/*
 * Turns a disc choice into the image to mount and judges it, once for the boot and once for the
 * launcher's disc field. The boot side takes candidates from several sources in a fixed order,
 * normalizes each and runs the launch check on it. The launcher side calls identify_disc itself
 * with the checksum and netplay expectations added, fills a record and updates the session's disc
 * fields and the lobby. Both sides find a disc's expected serial in g_frontend through the
 * upper-case file stem.
 */
#include "frontend/choice/disc_choice.h"

#include <cstring>

#include "disc/disc_identity.h"
#include "frontend/choice/cached_paths.h"
#include "frontend/choice/player_message.h"
#include "frontend/frontend_state.h"
#include "platform/runtime_paths.h"
#include "platform/text.h"
#include "launcher/launcher_warning.h"
#include "state/netplay/psx_lobby_client.h"

namespace fs = std::filesystem;
using qv::frontend::choice::PlayerMessageKind;
using qv::frontend::choice::tell_player;

namespace {

// An empty path and a failed lookup both count as absent; the error_code form keeps a file system
// error from throwing.
bool exists_noerror(const fs::path &p) {
  std::error_code ec;
  return !p.empty() && fs::exists(p, ec) && !ec;
}

// N comes from the array itself, so the limit cannot drift from the field's size. Longer text is
// cut: "ABCDEFGHIJ" into a char[8] becomes "ABCDEFG" and the terminator.
template <size_t N>
void copy_text(char (&dst)[N], const std::string &src) {
  size_t n = src.size() < N - 1 ? src.size() : N - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

}  // namespace

// Only the last extension goes: "discs/Game (Disc 1).cue" gives "GAME (DISC 1)". Table keys must
// be stored in this form or the lookups below miss them.
std::string disc_stem_key(const fs::path &disc) { return qv::platform::uppercase_ascii(disc.stem().string()); }

// Works on a copy of the game-wide expectation, so a per-disc entry replaces the fingerprint alone
// and g_frontend stays unchanged.
QuorvalenV4::NetplayDiscExpect netplay_expect_for_disc(const fs::path &disc) {
  QuorvalenV4::NetplayDiscExpect e = g_frontend.netplay_disc_expect;
  if (!g_frontend.disc_netplay_fps.empty()) {
    auto it = g_frontend.disc_netplay_fps.find(disc_stem_key(disc));
    if (it != g_frontend.disc_netplay_fps.end()) e.required_disc_fp = it->second;
  }
  return e;
}

fs::path normalize_disc_path_for_launch(const fs::path &chosen) {
  return QuorvalenV4::resolve_disc_path(chosen).mount_path;
}

// The first match wins when two roster entries share a stem.
int roster_index_for_disc(const std::vector<fs::path> &roster, const fs::path &disc) {
  if (disc.empty()) return -1;
  const std::string key = disc_stem_key(disc);
  for (size_t i = 0; i < roster.size(); ++i)
    if (disc_stem_key(roster[i]) == key) return static_cast<int>(i);
  return -1;
}

std::string expected_serial_for_disc(const fs::path &disc, const std::string &default_serial) {
  if (g_frontend.disc_serials.empty()) return default_serial;
  auto it = g_frontend.disc_serials.find(disc_stem_key(disc));
  // The empty result for an unlisted disc matters: validate_disc_for_launch then skips the serial
  // comparison instead of testing against another disc's serial.
  return it == g_frontend.disc_serials.end() ? std::string() : it->second;
}

bool validate_disc_for_launch(const fs::path &disc, const std::string &default_serial) {
  const std::string expected = expected_serial_for_disc(disc, default_serial);
  // No checksum and no netplay expectation are passed here, unlike in ae_disc_verify, so the
  // launch check covers only opening, header, serial and an early end.
  QuorvalenV4::DiscIdentity id = QuorvalenV4::identify_disc(disc, expected, 0, false, false, nullptr);
  const bool serial_good = expected.empty() || id.serial_matches;
  std::string text = id.error;
  // An error text from identify_disc takes precedence; this sentence fills in only when the serial
  // is wrong and no text was given.
  if (id.image_opened && id.iso_header_found && !serial_good && text.empty())
    text = "The disc header is readable, but it does not contain the expected game ID " + qv::platform::uppercase_ascii(expected) +
           " in the early disc metadata.";
  if (!id.image_opened) {
    // A file that is there but cannot be opened or decoded is not missing.
    std::error_code ec;
    const fs::path data = QuorvalenV4::resolve_disc_path(disc).data_path;
    // The resolved data file is tested, not the path as given. The answer picks the title only;
    // both cases refuse the disc.
    const bool there = !data.empty() && fs::is_regular_file(data, ec);
    std::string msg = text + "\n\nSelected path:\n" + disc.string();
    launcher_warning(there ? "Disc Image Unreadable" : "Disc Image Not Found", msg.c_str());
    return false;
  }
  // These findings warn but do not refuse: an image that opens still returns true, even with a
  // wrong serial.
  if (!id.iso_header_found || !serial_good || id.ends_early) {
    std::string msg = text + "\n\nThis may be the wrong game or a corrupt image. The runtime will try to run it anyway.";
    tell_player("Disc Image Warning", msg.c_str(), PlayerMessageKind::kWarning);
  }
  return true;
}

fs::path resolve_disc_for_runtime(const fs::path &configured, const char *disc_option,
                                  const std::string &default_serial, const char *argv0) {
  // A disc given by option is final. If it fails the check the result is empty, and neither the
  // configured disc nor the picker is tried.
  if (disc_option && disc_option[0]) {
    fs::path p = normalize_disc_path_for_launch(disc_option);
    return validate_disc_for_launch(p, default_serial) ? p : fs::path();
  }
  if (!configured.empty()) {
    fs::path p = configured;
    if (!QuorvalenV4::host_path_is_absolute(configured)) {
      // When the search finds nothing, p keeps the relative path, which the existence test below
      // then takes against the current folder.
      fs::path found = resolve_existing_runtime_path(configured.string().c_str(), argv0);
      if (!found.empty()) p = found;
    }
    p = normalize_disc_path_for_launch(p);
    // Testing existence first lets a missing configured file pass on to the next source without a
    // warning box.
    if (exists_noerror(p) && validate_disc_for_launch(p, default_serial)) return p;
  }
  fs::path cached = read_cached_path(argv0, kDiscCfgName);
  if (!cached.empty()) {
    fs::path p = resolve_persisted_disc_path(cached, exe_dir_from_argv(argv0));
    if (exists_noerror(p) && validate_disc_for_launch(p, default_serial)) return p;
  }
  const std::string title =
      "Select " + g_frontend.picker_game_name + " disc image (.cue / .bin / .img / .iso / .car / .chd)";
  const PickerFilters filters = {
      {"PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)", "*.cue;*.bin;*.img;*.iso;*.car;*.chd"},
      {"All Files (*.*)", "*.*"},
  };
  // Asks again after each refused file; the loop ends with a disc that passes or when the picker
  // returns false. Only a disc picked here is written to disc.cfg.
  for (;;) {
    fs::path picked;
    if (!pick_runtime_file(title, filters, picked, "--disc")) return {};
    fs::path p = normalize_disc_path_for_launch(picked);
    if (validate_disc_for_launch(p, default_serial)) {
      write_cached_path(argv0, kDiscCfgName, p);
      return p;
    }
  }
}

extern "C" int ae_disc_verify(const char *field, VelderLauncherCDiscVerify *out) {
  if (!field || !field[0] || !out) return 0;
  std::memset(out, 0, sizeof *out);
  const fs::path disc(field);
  const std::string expected = expected_serial_for_disc(disc, g_frontend.lnch_expected_serial);
  QuorvalenV4::NetplayDiscExpect expect = netplay_expect_for_disc(disc);
  QuorvalenV4::DiscIdentity id = QuorvalenV4::identify_disc(disc, expected, g_frontend.lnch_expected_crc, g_frontend.lnch_has_crc,
                                                            g_frontend.lnch_has_crc, g_frontend.lnch_netplay_available ? &expect : nullptr);
  // The expected serial stands in when none was read, so a filled field does not prove that the
  // disc carries it.
  copy_text(out->serial, !id.serial.empty() ? id.serial : expected);
  copy_text(out->region, id.region);
  // Reports that the header was found, not that the serial matched; a mismatch shows in status.
  out->serial_ok = id.iso_header_found ? 1 : 0;
  if (g_frontend.lnch_netplay_available) {
    out->track_count = static_cast<int32_t>(id.track_count);
    out->netplay_match = id.netplay_ok ? 1 : 0;
    copy_text(out->fingerprint, id.toc_fingerprint);
    copy_text(out->note, id.netplay_message);
    frontend_set(&FrontendState::session_disc_fp, id.toc_fingerprint);
    // The fingerprint is published even for a disc that fails the match, but the session's OK flag
    // needs both a match and a non-empty fingerprint.
    frontend_set(&FrontendState::session_netplay_disc_ok, id.netplay_ok && !id.toc_fingerprint.empty());
    // The lobby offers and matches rooms by the disc in the launcher's field.
    psx_lobby_set_disc_fp(id.toc_fingerprint.c_str());
  } else {
    // With netplay unavailable the record reports a match, while the session fields are cleared so
    // that no earlier disc's result stays behind.
    out->netplay_match = 1;
    frontend_set(&FrontendState::session_netplay_disc_ok, false);
    frontend_set(&FrontendState::session_disc_fp, {});
  }
  // The tests below run from worst to mildest and the first hit decides: a disc with both a wrong
  // serial and a wrong CRC gets 3, not 2. A serial mismatch counts only when a serial was
  // expected.
  const bool serial_bad = id.expected_serial_given && !id.serial_matches;
  if (!id.image_opened || !id.iso_header_found || serial_bad)
    out->status = 3;
  // A declared CRC that could not be computed (a sector that does not
  // decode) was never checked: a warning. "Verified" there would report a
  // check that did not run as one that passed.
  else if (id.expected_checksum_given && (!id.checksum_computed || !id.checksum_matches))
    out->status = 2;
  else if (g_frontend.lnch_netplay_available)
    out->status = id.netplay_ok ? 1 : 2;
  else
    out->status = 1;
  return 1;
}
