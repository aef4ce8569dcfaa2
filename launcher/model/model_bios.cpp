// launcher/model/model_bios.cpp — the BIOS status check, the choice flow and
// its confirmations, and the PLAY gate's BIOS part.
#include "launcher/model/model_bios.h"

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/model/model_gates.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_sidecars.h"

namespace {

using namespace qv::launcher::model;

// Kept as one constant because both the hostless and the host-checked branch of the refresh show
// it.
constexpr char kUsingOpenBios[] = "Using OpenBIOS.";
constexpr char kVerificationFailed[] = "BIOS verification failed.";
constexpr char kPendingSentence[] =
    "This retail BIOS is not compiled into the current build. Generate & rebuild to add it (or Use OpenBIOS).";
constexpr size_t kFullPathLimit = 260;  // results of 1..259 characters are taken

// The host's check, the form with the user value first when given; -1 when
// the host has no check.
int host_check(const LauncherModel *m, const char *path, VelderLauncherCBiosVerify *rec) {
  // The record is cleared before either form of the check runs, so a field the host leaves
  // untouched reads as zero and the text as empty.
  std::memset(rec, 0, sizeof *rec);
  if (m->host.bios_verify_ex)
    return m->host.bios_verify_ex(m->host.host_user_data, path, m->content_selected ? m->content_path : "", rec) ? 1
                                                                                                                 : 0;
  if (m->host.bios_verify) return m->host.bios_verify(path, rec) ? 1 : 0;
  return -1;
}

// An empty path stays empty, because the empty string is how OpenBIOS is written everywhere in the
// model. A path is kept as given when it cannot be made absolute or when the result is too long:
// 259 characters are taken, 260 are not.
void absolute_of(const char *path, char (&out)[kLauncherPathSize]) {
  out[0] = '\0';
  if (empty(path)) return;
  std::error_code ec;
  const std::string full = std::filesystem::absolute(path, ec).string();
  copy_text(out, !ec && !full.empty() && full.size() < kFullPathLimit ? full.c_str() : path);
}

// Makes a choice final. The pending image and the saved previous choice are dropped, so a later
// lm_bios_restore_previous finds nothing to undo, and the status is rebuilt before the sidecars
// are written.
void take_path(LauncherModel *m, const char *path) {
  copy_text(m->settings.bios_path, path);
  m->pending_bios_path[0] = '\0';
  m->previous_bios_saved = 0;
  m->previous_bios_path[0] = '\0';
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

}  // namespace

extern "C" {

// Rebuilds the whole verdict from settings.bios_path. All flags and the sentence are cleared first
// so that no early return leaves a stale answer; this also ends a rejection, so bios_rejected must
// be set after any refresh.
void launcher_model_refresh_bios_status(LauncherModel *m) {
  if (!m) return;
  m->bios_ok = m->bios_crc_mismatch = m->bios_needs_prepare = m->bios_fixed = m->bios_rejected = 0;
  m->bios_status_text[0] = '\0';
  // A host that offers no BIOS choice counts as satisfied, with no sentence to show.
  if (!m->host.bios_offered) {
    m->bios_ok = 1;
    return;
  }
  const char *path = m->settings.bios_path;
  VelderLauncherCBiosVerify rec;
  const int checked = host_check(m, path, &rec);
  // With no host check the only test is whether the file opens; its contents are not judged.
  if (checked < 0) {
    if (empty(path)) {
      m->bios_ok = 1;
      copy_text(m->bios_status_text, kUsingOpenBios);
    } else if (file_opens(path)) {
      m->bios_ok = 1;
    } else {
      copy_text(m->bios_status_text, "BIOS file not found.");
    }
    return;
  }
  // bios_ok is still 0 here, and the record of a failed check is not read.
  if (!checked) {
    copy_text(m->bios_status_text, kVerificationFailed);
    return;
  }
  // The text was filled by the host, so its end is forced before it is read as a string.
  rec.text[sizeof rec.text - 1] = '\0';
  m->bios_fixed = rec.fixed ? 1 : 0;
  // A fixed BIOS counts as usable even when the host leaves ok at zero.
  m->bios_ok = rec.ok || rec.fixed;
  m->bios_crc_mismatch = rec.crc_mismatch ? 1 : 0;
  copy_text(m->bios_status_text, rec.text);
  // The host's own sentence wins over the OpenBIOS one, and a required BIOS name suppresses the
  // latter. Only a real path can need preparation, so with an empty one the flag stays 0 whatever
  // the record says.
  if (empty(path)) {
    if (!rec.text[0] && m->bios_ok && empty(m->host.required_bios_name)) copy_text(m->bios_status_text, kUsingOpenBios);
  } else {
    m->bios_needs_prepare = rec.needs_prepare ? 1 : 0;
  }
}

// The path is stored exactly as given, neither made absolute nor checked beforehand; the refresh
// inside take_path reports the host's verdict afterwards.
void launcher_model_set_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  m->bios_fixed = m->bios_rejected = 0;
  take_path(m, path);
}

// Judges the candidate before touching the settings, then takes it, holds it for confirmation,
// tries it tentatively or refuses it.
void launcher_model_request_bios_path(LauncherModel *m, const char *path) {
  if (!m) return;
  char candidate[kLauncherPathSize];
  absolute_of(path, candidate);
  // Picking the current BIOS again, ignoring letter case, changes nothing and writes no sidecars.
  if ((!candidate[0] && !m->settings.bios_path[0]) || strcasecmp(candidate, m->settings.bios_path) == 0) return;
  VelderLauncherCBiosVerify rec;
  const int checked = host_check(m, candidate, &rec);
  if (checked < 0) {
    take_path(m, candidate);
    return;
  }
  // A failed check is recast as an image needing preparation, so a picked file goes on to the
  // confirmation with the failure as its sentence.
  if (!checked) {
    std::memset(&rec, 0, sizeof rec);
    copy_text(rec.text, kVerificationFailed);
    rec.needs_prepare = candidate[0] ? 1 : 0;
  }
  rec.text[sizeof rec.text - 1] = '\0';
  // An empty candidate is taken whatever the check said, so the way back to OpenBIOS cannot be
  // refused.
  if (!candidate[0] || (rec.ok && !rec.needs_prepare)) {
    take_path(m, candidate);
    return;
  }
  if (rec.needs_prepare) {
    copy_text(m->pending_bios_path, candidate);
    const char *sentence = rec.text[0] ? rec.text : kPendingSentence;
    copy_text(m->bios_status_text, sentence);
    if (!m->setup_tools_step) {
      m->bios_confirm_open = 1;
      return;
    }
    // Inside the setup flow the image is tried at once; the previous choice
    // is kept to return to.
    if (!m->previous_bios_saved) {
      // With X chosen, picking A and then B keeps X here; saving again would record A, which was
      // only being tried.
      copy_text(m->previous_bios_path, m->settings.bios_path);
      m->previous_bios_saved = 1;
    }
    copy_text(m->settings.bios_path, candidate);
    launcher_model_refresh_bios_status(m);
    // The refresh wiped the sentence set above, so it is put back if the new check had nothing to
    // say.
    if (!m->bios_status_text[0]) copy_text(m->bios_status_text, sentence);
    return;
  }
  // The chosen BIOS and the sidecars stay as they were. No refresh follows, since it would clear
  // both this sentence and the flag.
  copy_text(m->bios_status_text, rec.text[0] ? rec.text : "That file is not a usable BIOS.");
  m->bios_rejected = 1;
}

// Turns the pending image into a tentative choice: the old path is saved first, so
// lm_bios_restore_previous can bring it back if the preparation does not succeed.
void launcher_model_bios_confirm_accept(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_confirm_open = 0;
  copy_text(m->previous_bios_path, m->settings.bios_path);
  m->previous_bios_saved = 1;
  copy_text(m->settings.bios_path, m->pending_bios_path);
  launcher_model_refresh_bios_status(m);
  if (m->host.setup_mode) {
    lm_setup_generate_step(m);
    return;
  }
  // Without a preparation service a pending image cannot become the BIOS.
  lm_bios_restore_previous(m);
  m->bios_confirm_from_setup = 0;
}

// The settings never held the pending image, so nothing is restored; the refresh only replaces the
// sentence about it with the status of the current BIOS.
void launcher_model_bios_confirm_cancel(LauncherModel *m) {
  if (!m) return;
  m->bios_confirm_open = 0;
  m->pending_bios_path[0] = '\0';
  if (m->bios_confirm_from_setup) {
    m->bios_confirm_from_setup = 0;
    m->setup_tools_step = 1;
  }
  launcher_model_refresh_bios_status(m);
}

int launcher_model_bios_applies(const LauncherModel *m) { return m && m->host.bios_offered && !m->bios_fixed; }

int launcher_model_bios_missing(const LauncherModel *m) {
  return m && m->host.bios_offered && !m->bios_fixed && !m->bios_ok;
}

int launcher_model_bios_blocks_play(const LauncherModel *m) {
  if (!m || !m->host.bios_offered || m->job_running) return 0;
  if (!m->content_selected || std::strcmp(m->content_size_text, "--") == 0) return 0;
  if (disc_profile(m) && (m->disc_identity.status == 0 || m->disc_identity.status == 3)) return 0;
  // OpenBIOS never holds back PLAY.
  if (!m->settings.bios_path[0]) return 0;
  // With a required name or a due preparation, only the preparation flag decides; otherwise any
  // BIOS that is not ok blocks.
  if (!empty(m->host.required_bios_name) || m->bios_needs_prepare) return m->bios_needs_prepare;
  return !m->bios_ok;
}

void launcher_model_bios_play_prompt(LauncherModel *m) {
  if (m) m->bios_play_prompt_open = 1;
}

void launcher_model_bios_play_cancel(LauncherModel *m) {
  if (m) m->bios_play_prompt_open = 0;
}

void launcher_model_bios_play_use_openbios(LauncherModel *m) {
  if (!m) return;
  m->bios_play_prompt_open = 0;
  launcher_model_request_bios_path(m, "");
}

// Unlike the confirmation, this saves no previous path: the image is already in the settings. The
// restore therefore acts only if an earlier step saved one.
void launcher_model_bios_play_generate(LauncherModel *m) {
  if (!m || m->job_running) return;
  m->bios_play_prompt_open = 0;
  if (m->host.setup_mode)
    lm_setup_generate_step(m);
  else
    lm_bios_restore_previous(m);
  m->bios_confirm_from_setup = 0;
}

int launcher_model_bios_prepare_available(const LauncherModel *m) {
  return m && m->host.setup_mode && m->host.prepare_bios;
}

const char *launcher_model_bios_prepare_title(const LauncherModel *m) {
  return m && !empty(m->host.bios_prepare_title) ? m->host.bios_prepare_title : "Prepare this BIOS";
}

const char *launcher_model_bios_prepare_note(const LauncherModel *m) {
  return m && !empty(m->host.bios_prepare_note)
             ? m->host.bios_prepare_note
             : "This BIOS is not part of the build yet. Preparing it compiles a backend from your own image on this "
               "machine, once; no disc or rebuild is needed. Or switch back to OpenBIOS to play now.";
}

const char *launcher_model_bios_prepare_button(const LauncherModel *m) {
  return m && !empty(m->host.bios_prepare_button) ? m->host.bios_prepare_button : "Prepare BIOS";
}

// The tentative path already sits in the settings, so committing means forgetting the way back.
// Without a saved choice nothing happens, not even a sidecar write.
void lm_bios_commit_tentative(LauncherModel *m) {
  if (!m || !m->previous_bios_saved) return;
  m->previous_bios_saved = 0;
  m->previous_bios_path[0] = '\0';
  m->pending_bios_path[0] = '\0';
  lm_persist_setup_sidecars(m);
}

// The flag, not the saved path, tells whether there is something to restore, because an empty
// saved path is a valid choice: OpenBIOS.
void lm_bios_restore_previous(LauncherModel *m) {
  if (!m || !m->previous_bios_saved) return;
  copy_text(m->settings.bios_path, m->previous_bios_path);
  m->previous_bios_saved = 0;
  m->previous_bios_path[0] = '\0';
  m->pending_bios_path[0] = '\0';
  launcher_model_refresh_bios_status(m);
  lm_persist_setup_sidecars(m);
}

}  // extern "C"
