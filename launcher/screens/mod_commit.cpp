// launcher/screens/mod_commit.cpp — PLAY's commit of the mod selection for
// the chosen disc, on the launcher thread: the provider resolves the
// selection for the effective disc and fixes the content plan the game
// session will use; a BIOS that no longer verifies refuses the launch too.
// A provider that prepares in the background commits on the job's worker
// thread instead, whose body is here too.
#include <cstdio>
#include <exception>

#include "launcher/screens/mods_page.h"
#include "launcher/shell/shell.h"

bool mod_commit_launch(LauncherModel *m) {
  if (!m) return true;
  const VelderLauncherCModProvider *p = m->host.mod_provider;
  if (p && p->commit && !p->commit(p->user, launcher_model_effective_rom_path(m))) {
    mod_report_failure(m);
    return false;
  }
  if (!mod_refresh_bios(m) || m->bios_ok) return true;
  std::snprintf(m->status_text, sizeof m->status_text, "%s", m->bios_status_text);
  return false;
}

namespace {

void job_failed(LauncherModCommitJob *job, const char *why) {
  job->ok = 0;
  std::snprintf(job->error_text, sizeof job->error_text, "%s", why && why[0] ? why : "The mod operation failed.");
}

}  // namespace

void mod_commit_job_run(LauncherModCommitJob *job) {
  if (!job) return;
  try {
    if (job->commit && job->commit(job->user, job->content_path.c_str()))
      job->ok = 1;
    else
      job_failed(job, job->error ? job->error(job->user) : nullptr);
  } catch (const std::exception &e) {
    job_failed(job, e.what());
  } catch (...) {
    job_failed(job, "The mod operation raised an exception.");
  }
  // The launcher thread reads ok and the error text only after it sees done.
  __atomic_store_n(&job->done, 1, __ATOMIC_RELEASE);
}
