// launcher/screens/mod_commit.cpp — PLAY's commit of the mod selection for
// the chosen disc, on the launcher thread: the provider resolves the
// selection for the effective disc and fixes the content plan the game
// session will use; a BIOS that no longer verifies refuses the launch too.
// A provider that prepares in the background commits on the job's worker
// thread instead, whose body is here too.
#include <cstdio>
#include <exception>
#include <string>

#include "launcher/screens/mods_page.h"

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

bool mod_prepares_in_background(const VelderLauncherCModProvider *p) { return p && p->async_prepare && p->commit; }

void mod_commit_job_request(LauncherModCommitJob *job, const VelderLauncherCModProvider *p, const std::string &path,
                            bool launch) {
  if (!job || !p) return;
  job->content_path = path;
  job->user = p->user;
  job->commit = p->commit;
  job->error = p->error;
  job->launch_after_commit = launch ? 1 : 0;
  job->error_text[0] = '\0';
  job->done = job->ok = 0;
  job->running = 1;
  job->start_requested = 1;
}

int mod_prepare_check(LauncherModCommitJob *job, const VelderLauncherCModProvider *p, const std::string &path,
                      bool force, std::string *why) {
  if (!job || !p || !p->prepare_check || !p->prepare_token) return 0;
  const auto failed = [&](const char *text) {
    *why = text && text[0] ? text : "The mod operation failed.";
    return -1;
  };
  try {
    const uint64_t stamp = p->prepare_token(p->user, 0);
    const bool same = job->memo.valid && job->memo.provider == p && job->memo.path == path && job->memo.stamp == stamp;
    if (same && !force) return 2;
    job->memo.provider = p;
    job->memo.path = path;
    job->memo.stamp = stamp;
    job->memo.valid = true;
    job->check_attempted = 1;
    const int ready = p->prepare_check(p->user, path.c_str());
    if (ready == 1 || ready == 0) return ready;
    return failed(p->error ? p->error(p->user) : nullptr);
  } catch (const std::exception &e) {
    return failed(e.what()[0] ? e.what() : "The mod preparation callback raised an exception.");
  } catch (...) {
    return failed("The mod preparation callback raised an exception.");
  }
}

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
