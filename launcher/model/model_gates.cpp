// launcher/model/model_gates.cpp — see model_gates.h.
#include "launcher/model/model_gates.h"

#include <cstdio>
#include <cstring>

#include "launcher/model/model_bios.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_jobs.h"
#include "launcher/model/model_sidecars.h"

namespace {

using namespace qv::launcher::model;

// A selected file is not enough: while its size text is still the "--" placeholder, the content
// counts as not yet measured.
bool content_measured(const LauncherModel *m) {
  return m->content_selected && std::strcmp(m->content_size_text, "--") != 0;
}

// Statuses 0 and 3 are refused and every other value passes, so a newly added status is accepted
// unless it is listed here.
bool disc_accepted(const LauncherModel *m) {
  return m->disc_identity.status != 0 && m->disc_identity.status != 3;
}

// A count of 0 or 1 passes without asking how many discs are ready. For a set of three, the ready
// count must be exactly 3.
bool whole_disc_set(const LauncherModel *m) {
  return m->disc_count <= 1 || launcher_model_discs_ready_count(m) == m->disc_count;
}

bool can_prepare_disc(const LauncherModel *m) { return m->host.prepare_disc_progress || m->host.prepare_disc; }

// Skipping hides an update without clearing the available flag, so both flags must be read
// together.
bool update_pending(const LauncherModel *m) { return m->toolchain_update_available && !m->toolchain_update_skipped; }

}  // namespace

extern "C" {

// Conditions are tested in turn and the first failure refuses the launch. Disc profiles are judged
// by the disc identity, others by the content verdict. A running job blocks launching even when
// everything else is in order.
int launcher_model_can_launch(const LauncherModel *m) {
  if (!m || !content_measured(m)) return 0;
  if (m->host.rom_patch_offered && m->settings.rom_patch_enabled && !m->settings.rom_patch_path[0]) return 0;
  if (disc_profile(m)) {
    if (!disc_accepted(m)) return 0;
  } else if (states_expectation(m) || accepts_some_dump(m)) {
    // The verdict matters only if the profile states an expectation or accepts some dump. With
    // neither, measured content is enough.
    if (m->content_verdict != kLauncherVerdictVerified) return 0;
  }
  if (m->host.bios_offered && !m->bios_ok) return 0;
  return !m->job_running;
}

// Differs from the launch gate: it wants a content path, the whole disc set and any required build
// output, but looks at neither the content verdict nor the ROM patch.
uint8_t launcher_model_can_finish_setup(const LauncherModel *m) {
  if (!m || m->job_running || !m->content_selected || !m->content_path[0]) return 0;
  if (m->host.bios_offered && !m->bios_ok) return 0;
  if (!whole_disc_set(m)) return 0;
  if (m->host.requires_build_output && !m->prepared_output_ready) return 0;
  if (disc_profile(m)) {
    if (!disc_accepted(m)) return 0;
    // Netplay is stricter than plain acceptance, so a disc that passed the check above can still
    // be refused here.
    if (m->netplay_enabled && !m->disc_identity.netplay_match) return 0;
  }
  return 1;
}

// Tests the gate again itself, so a call made too early changes nothing.
void launcher_model_finish_setup(LauncherModel *m) {
  if (!launcher_model_can_finish_setup(m)) return;
  lm_persist_setup_sidecars(m);
  m->setup_tools_step = 0;
  m->job_status_line[0] = m->job_message[0] = '\0';
}

uint8_t launcher_model_setup_media_confirm_only(const LauncherModel *m) {
  return m && m->host.setup_mode && !m->host.requires_build_output && can_prepare_disc(m);
}

uint8_t launcher_model_setup_needs_bios_regen(const LauncherModel *m) {
  return m && m->host.setup_mode && m->host.bios_offered && m->settings.bios_path[0] && m->bios_needs_prepare;
}

// A null result means either that no regeneration is needed or that nothing blocks it. Callers
// must therefore test launcher_model_setup_needs_bios_regen as well, as
// launcher_model_can_start_bios_regen does.
const char *launcher_model_setup_bios_regen_blocker(const LauncherModel *m) {
  if (!launcher_model_setup_needs_bios_regen(m)) return nullptr;
  if (m->job_running) return "Wait for the current job to finish";
  // With its own BIOS hook the host needs no disc, because lm_setup_generate_step takes that
  // branch first. Without the hook the work goes through disc preparation, hence the disc checks
  // below.
  if (m->host.prepare_bios) return nullptr;
  if (!can_prepare_disc(m)) return "Generate is unavailable (project/SDK not found)";
  if (!content_measured(m)) return "Select a disc image first";
  if (!whole_disc_set(m)) return "Locate every disc of the set first";
  if (disc_profile(m) && !disc_accepted(m)) return "Disc image not accepted";
  return nullptr;
}

int launcher_model_can_start_bios_regen(const LauncherModel *m) {
  return launcher_model_setup_needs_bios_regen(m) && !launcher_model_setup_bios_regen_blocker(m);
}

void launcher_model_setup_start_bios_regen(LauncherModel *m) {
  if (!launcher_model_can_start_bios_regen(m)) return;
  // Must run before lm_setup_generate_step, which clears setup_tools_step. The flag remembers that
  // the request came from the tools step, so that step can be opened again.
  if (m->setup_tools_step) m->bios_confirm_from_setup = 1;
  if (!m->job_running) lm_setup_generate_step(m);
}

// Without a pending update a ready toolchain is enough. Otherwise a source is needed: with an
// update pending, automatic download off and no zip chosen, the result is 0 until the update is
// skipped.
uint8_t launcher_model_can_advance_toolchain(const LauncherModel *m) {
  if (!m) return 0;
  if (!m->host.toolchain_offered) return 1;
  if (m->job_running) return 0;
  if (m->toolchain_ready && !update_pending(m)) return 1;
  return m->toolchain_auto_download || m->toolchain_zip_path[0];
}

void launcher_model_skip_toolchain_update(LauncherModel *m) {
  if (!m || !m->host.toolchain_offered || !m->toolchain_ready || !m->toolchain_update_available) return;
  m->toolchain_update_skipped = 1;
  m->setup_continue = 1;
  copy_text(m->job_status_line, "Keeping current toolchain \xE2\x80\x94 continue with BIOS and disc.");
}

void launcher_picked_toolchain(LauncherModel *m, const char *path) {
  if (!m || !path) return;
  // A path longer than the field is cut to fit and still terminated. The "%s" format keeps percent
  // signs in a path literal.
  std::snprintf(m->toolchain_zip_path, sizeof m->toolchain_zip_path, "%s", path);
  m->job_message[0] = '\0';
}

// Ends in one of three ways: the toolchain is already usable and setup may continue, a job starts,
// or job_message says why neither happened.
void launcher_model_start_ensure_toolchain(LauncherModel *m) {
  if (!m || m->job_running) return;
  if (!m->host.toolchain_offered) {
    m->toolchain_ready = 1;
    m->setup_continue = 1;
    return;
  }
  const bool pending = update_pending(m);
  // The host is probed only when the toolchain is not marked ready and no update is pending. A
  // pending update thus goes on to the install path even though a toolchain is present.
  const bool present_now = !m->toolchain_ready && !pending && m->host.toolchain_present && m->host.toolchain_present();
  if ((m->toolchain_ready && !pending) || present_now) {
    m->toolchain_ready = 1;
    m->setup_continue = 1;
    m->job_message[0] = '\0';
    copy_text(m->job_status_line, "Using existing portable toolchain.");
    return;
  }
  if (!m->host.ensure_toolchain) {
    copy_text(m->job_message, "Toolchain install is not available in this build.");
    return;
  }
  const char *title = pending ? "Updating build tools\xE2\x80\xA6" : "Installing build tools\xE2\x80\xA6";
  if (m->toolchain_auto_download) {
    // The second argument is 2 for a downloaded update, 1 for a first download and 0 for a zip.
    // Automatic download wins over a chosen zip.
    lm_start_toolchain_job(m, pending ? 2 : 1, nullptr, title,
                           pending ? "Downloading toolchain update\xE2\x80\xA6"
                                   : "Downloading portable cmake/clang\xE2\x80\xA6");
  } else if (m->toolchain_zip_path[0]) {
    lm_start_toolchain_job(m, 0, m->toolchain_zip_path, title, "Installing toolchain from zip\xE2\x80\xA6");
  } else {
    copy_text(m->job_message, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
  }
}

// Tries BIOS preparation first, then requires a toolchain if one is offered, then starts disc
// preparation. If none of these applies, it restores the previous BIOS and may reopen the tools
// step.
void lm_setup_generate_step(LauncherModel *m) {
  if (!m) return;
  // Read before the next line clears the field, because the fallback at the end depends on the old
  // value.
  const bool tools_step_was_clear = !m->setup_tools_step;
  m->setup_tools_step = m->bios_confirm_open = m->bios_play_prompt_open = 0;
  if (m->host.prepare_bios && m->settings.bios_path[0]) {
    launcher_model_begin_bios_prepare(m);
    return;
  }
  if (m->host.toolchain_offered) {
    // The probe can only raise the ready flag; a negative answer leaves an earlier ready state as
    // it was.
    if (m->host.toolchain_present && m->host.toolchain_present()) m->toolchain_ready = 1;
    if (!m->toolchain_ready) {
      if (m->bios_confirm_from_setup || m->host.requires_build_output) {
        m->setup_tools_step = 1;
        // The toolchain is still missing, so the step opens without permission to continue. The
        // fallback below opens it with setup_continue set to 1.
        m->setup_continue = 0;
        m->bios_confirm_from_setup = 0;
      } else {
        lm_bios_restore_previous(m);
      }
      return;
    }
  }
  if (m->content_selected && m->content_path[0] && can_prepare_disc(m)) {
    lm_persist_setup_sidecars(m);
    launcher_model_start_prepare_disc(m, m->content_path);
    return;
  }
  lm_bios_restore_previous(m);
  // If the tools step was open, setup did not ask for the BIOS and no build output is required,
  // the step stays closed. In the other cases it opens.
  if (m->bios_confirm_from_setup || m->host.requires_build_output || tools_step_was_clear) {
    m->setup_tools_step = 1;
    m->setup_continue = 1;
  }
  m->bios_confirm_from_setup = 0;
}

}  // extern "C"
