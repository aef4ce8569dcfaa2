// launcher/model/model_jobs.cpp — see model_jobs.h.
//
// Two threads only: the UI thread (starters, poll) and one detached worker.
// The job lock orders the worker's progress reports and its final writes
// against the poll; the record is reused only after the poll has cleared
// `model` and the model's job_running. The worker calls the host callbacks
// captured when the job started and never touches the model.
#include "launcher/model/model_jobs.h"

#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "launcher/model/model_bios.h"
#include "launcher/model/model_content.h"
#include "launcher/model/model_internal.h"
#include "launcher/model/model_sidecars.h"

namespace {

using namespace qv::launcher::model;

// Runs one long host operation at a time on a detached worker and turns its outcome into model
// state and sentences. A starter checks its preconditions and ends in start_job, which fills the
// shared record, copies the host callbacks and launches prep_thread_main; progress comes back
// through prep_progress_cb. The poll copies that progress to the model and, once the record is
// done, takes the outcome, frees the record and settles it. Settling a prepared disc may itself
// start a rebuild, so one action can run two jobs in a row.
LauncherPrepJob g_prep_job;
std::mutex g_prep_lock;  // constant-initialised: exists before the first worker

// The host callbacks of the job in flight, captured by its starter.
struct JobCalls {
  int (*prepare_disc)(const char *, char *, size_t, char *, size_t);
  // These four share one type and start_job fills the struct by position, so a changed order here
  // would still compile and run the wrong operation.
  VelderLauncherJobFn prepare_disc_progress, rebuild, optimize_fmv_playback, apply_fmv_timing;
  int (*ensure_toolchain)(int, const char *, char *, size_t, VelderLauncherProgressFn, void *);
  int (*prepare_bios)(const char *, char *, size_t, VelderLauncherProgressFn, void *);
};
// Written before the worker exists and read by it without the lock; creating the thread orders the
// write before those reads. The starters' job_running test keeps the model from replacing the
// callbacks in mid-job.
JobCalls s_calls;

const char *host_text(const char *text, const char *fallback) { return empty(text) ? fallback : text; }

// Starts a job of kind on input; when the worker cannot start, the model
// says so and nothing else changes.
void start_job(LauncherModel *m, LauncherJobKind kind, const char *input, const char *title, const char *status,
               int toolchain_mode = 0, const char *toolchain_zip = nullptr) {
  {
    // The whole record is reset under the lock, so no `done`, status_updated or text left from the
    // last job reaches the next poll.
    std::lock_guard<std::mutex> lock(g_prep_lock);
    std::memset(&g_prep_job, 0, sizeof g_prep_job);
    g_prep_job.model = m;
    g_prep_job.progress = -1.0f;
    g_prep_job.kind = kind;
    copy_text(g_prep_job.input_path, input);
    g_prep_job.toolchain_mode = toolchain_mode;
    copy_text(g_prep_job.toolchain_zip, toolchain_zip);
  }
  const VelderLauncherCGameInfo &h = m->host;
  s_calls = JobCalls{h.prepare_disc,           h.prepare_disc_progress, h.rebuild,    h.optimize_fmv_playback,
                     h.apply_fmv_timing,       h.ensure_toolchain,      h.prepare_bios};
  m->job_running = 1;
  m->job_spinner = 0.0f;
  m->job_progress = -1.0f;
  m->job_message[0] = '\0';
  copy_text(m->job_title, title);
  copy_text(m->job_status_line, status);
  try {
    // Detached because nothing joins it: the end of the job is seen through `done` alone.
    // std::thread throws when no thread can be created.
    std::thread(prep_thread_main, &g_prep_job).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    // Without a worker nobody would ever set `done`; clearing model and job_running lets another
    // job start.
    g_prep_job.model = nullptr;
    m->job_running = 0;
    m->job_status_line[0] = '\0';
    copy_text(m->job_message, "Failed to start prepare thread.");
  }
}

bool has_content(const LauncherModel *m) { return m->content_selected && m->content_path[0]; }
bool can_prepare_disc(const LauncherModel *m) { return m->host.prepare_disc_progress || m->host.prepare_disc; }

// An FMV confirmation accepted: it closes, and the job starts on the content.
void accept_fmv_job(LauncherModel *m, uint8_t LauncherModel::*confirm, LauncherJobKind kind, const char *no_content,
                    const char *title, const char *status) {
  if (m->job_running) return;
  // Closed before the content test, so a missing image also closes the question and leaves its
  // sentence in job_message. The member pointer lets both FMV questions share this path.
  m->*confirm = 0;
  if (!has_content(m)) {
    copy_text(m->job_message, no_content);
    return;
  }
  start_job(m, kind, m->content_path, title, status);
}

// Makes no checks of its own: the callers have tested the rebuild callback and that no job runs.
// The job lock must not be held here, since start_job takes it.
void begin_rebuild(LauncherModel *m, const char *status) {
  start_job(m, kLauncherJobRebuild, m->content_path, "", status);
}

// A private copy of the record's result, taken under the lock so that settling can run after its
// release; the text sizes match the record's.
struct Outcome {
  int32_t kind, ok;
  char output[512];
  char error[256];
};

void settle_build(LauncherModel *m, const Outcome &o) {
  static const char *const kDone[] = {"Build complete.", "FMV optimize complete.", "FMV timing applied."};
  static const char *const kRestart[] = {"Build complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                         "FMV optimize complete \xE2\x80\x94 restarting\xE2\x80\xA6",
                                         "FMV timing applied \xE2\x80\x94 restarting\xE2\x80\xA6"};
  static const char *const kFailed[] = {"Rebuild failed.", "FMV optimize failed.", "FMV timing apply failed."};
  // Indexes all the sentence tables here, which must keep the order rebuild, FMV optimise, FMV
  // timing.
  const int which = o.kind == kLauncherJobRebuild ? 0 : o.kind == kLauncherJobOptimizeFmv ? 1 : 2;
  const char *done_text[] = {m->host.build_done_text, m->host.optimize_fmv_done_text, m->host.fmv_timing_done_text};
  // Success needs a result path too: a callback that returns 1 with an empty output ends in the
  // failure branch, with the kFailed sentence if it gave no error text.
  if (o.ok && o.output[0]) {
    copy_text(m->prepared_output_path, o.output);
    m->prepared_output_ready = 1;
    // The BIOS choice is tentative until the job succeeds; the failure branch below puts the
    // previous one back.
    lm_bios_commit_tentative(m);
    m->bios_confirm_from_setup = 0;
    copy_text(m->job_status_line, host_text(done_text[which], kDone[which]));
    m->job_message[0] = '\0';
    if (m->host.restart_after_build) {
      copy_text(m->job_status_line, kRestart[which]);
      m->result = kLauncherExitRelaunch;
    }
    return;
  }
  lm_bios_restore_previous(m);
  m->job_status_line[0] = '\0';
  copy_text(m->job_message, host_text(o.error, kFailed[which]));
}

void settle_prepare_disc(LauncherModel *m, const Outcome &o) {
  if (o.ok && o.output[0]) {
    launcher_model_set_rom(m, o.output);
    if (m->host.build_after_prepare && m->host.rebuild) {
      // The BIOS stays tentative on this path, because settle_build commits or restores it when
      // the second job ends.
      begin_rebuild(m, host_text(m->host.disc_ready_text, "Sources ready \xE2\x80\x94 starting build\xE2\x80\xA6"));
    } else {
      lm_bios_commit_tentative(m);
      m->prepared_output_ready = 1;
      copy_text(m->job_status_line, host_text(m->host.disc_ready_text, "Disc ready."));
    }
  } else {
    lm_bios_restore_previous(m);
    m->job_status_line[0] = '\0';
    copy_text(m->job_message, host_text(o.error, "Disc prepare failed."));
    // Reads bios_confirm_from_setup before the reset below; clearing it earlier would lose this
    // case.
    if (m->bios_confirm_from_setup || m->host.requires_build_output) m->setup_tools_step = 1;
  }
  m->bios_confirm_from_setup = 0;
}

void settle(LauncherModel *m, const Outcome &o) {
  switch (o.kind) {
    case kLauncherJobRebuild:
    case kLauncherJobOptimizeFmv:
    case kLauncherJobFmvTiming:
      settle_build(m, o);
      break;
    case kLauncherJobEnsureToolchain:
      if (o.ok) {
        m->toolchain_ready = 1;
        m->toolchain_update_available = 0;
        m->job_title[0] = '\0';
        copy_text(m->job_status_line, "Build tools ready \xE2\x80\x94 continue with BIOS and disc.");
        m->setup_continue = 1;
        m->job_message[0] = '\0';
      } else {
        m->job_status_line[0] = '\0';
        copy_text(m->job_message, host_text(o.error, "Toolchain install failed."));
      }
      break;
    case kLauncherJobPrepareBios:
      if (o.ok) {
        lm_bios_commit_tentative(m);
        launcher_model_refresh_bios_status(m);
        m->job_title[0] = m->job_message[0] = '\0';
        copy_text(m->job_status_line, host_text(m->host.bios_ready_text, "BIOS ready."));
      } else {
        lm_bios_restore_previous(m);
        copy_text(m->job_message, host_text(o.error, "BIOS prepare failed."));
      }
      break;
    // Disc preparation is the default here as in the worker, so an out-of-range kind is settled as
    // the job that really ran.
    default:
      settle_prepare_disc(m, o);
      break;
  }
}

}  // namespace

extern "C" {

// Called by the host on the worker thread, from inside a job callback. An empty status keeps the
// last line while the figure is still replaced. Reports are not queued: a newer one overwrites one
// the poll has not yet seen.
void prep_progress_cb(void *job, float progress, const char *status) {
  auto *j = static_cast<LauncherPrepJob *>(job);
  if (!j) return;
  std::lock_guard<std::mutex> lock(g_prep_lock);
  j->progress = progress;
  if (!empty(status)) copy_text(j->status_text, status);
  j->status_updated = 1;
}

// Works on local buffers and calls the host without the lock, since prep_progress_cb takes it on
// each report and the mutex is not recursive. Only the final copy is locked, so the poll never
// waits for the operation itself.
void prep_thread_main(LauncherPrepJob *job) {
  char output[512] = "", error[256] = "";
  int ok = 0;
  const JobCalls &c = s_calls;
  const char *missing = nullptr;
  // A kind outside 0 to 5 runs as disc preparation: 6 or -1 becomes 0.
  const int kind = job->kind > kLauncherJobPrepareBios || job->kind < 0 ? kLauncherJobPrepareDisc : job->kind;
  VelderLauncherJobFn build = kind == kLauncherJobRebuild       ? c.rebuild
                              : kind == kLauncherJobOptimizeFmv ? c.optimize_fmv_playback
                                                                : c.apply_fmv_timing;
  switch (kind) {
    case kLauncherJobPrepareDisc:
      if (c.prepare_disc_progress)
        ok = c.prepare_disc_progress(job->input_path, output, sizeof output, error, sizeof error, prep_progress_cb, job);
      else if (c.prepare_disc)
        ok = c.prepare_disc(job->input_path, output, sizeof output, error, sizeof error);
      else
        missing = "No prepare callback.";
      break;
    case kLauncherJobRebuild:
    case kLauncherJobOptimizeFmv:
    case kLauncherJobFmvTiming:
      if (build)
        ok = build(job->input_path, output, sizeof output, error, sizeof error, prep_progress_cb, job);
      else
        missing = kind == kLauncherJobRebuild       ? "No rebuild callback."
                  : kind == kLauncherJobOptimizeFmv ? "No PGO optimize callback."
                                                    : "No FMV timing optimize callback.";
      break;
    case kLauncherJobEnsureToolchain:
      if (c.ensure_toolchain)
        ok = c.ensure_toolchain(job->toolchain_mode, job->toolchain_zip[0] ? job->toolchain_zip : nullptr, error,
                                sizeof error, prep_progress_cb, job);
      else
        missing = "No toolchain ensure callback.";
      break;
    default:
      if (c.prepare_bios)
        ok = c.prepare_bios(job->input_path, error, sizeof error, prep_progress_cb, job);
      else
        missing = "No BIOS prepare callback.";
      break;
  }
  // A callback may fill a buffer to its last byte without a terminator, and the copies below read
  // up to one.
  output[sizeof output - 1] = error[sizeof error - 1] = '\0';
  if (ok && (kind == kLauncherJobEnsureToolchain || kind == kLauncherJobPrepareBios)) copy_text(output, "ok");
  // `ok` is still 0 here, so the sentence reaches job_message as a failure.
  if (missing) copy_text(error, missing);
  // The outcome is published under the lock, `done` last.
  std::lock_guard<std::mutex> lock(g_prep_lock);
  copy_text(job->output_path, output);
  copy_text(job->error_text, error);
  job->ok = ok ? 1 : 0;
  job->done = 1;
}

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path) {
  if (!m || m->job_running || !can_prepare_disc(m) || empty(path)) return;
  if (!m->content_path[0] || std::strcmp(m->content_path, path) != 0) launcher_model_set_rom(m, path);
  lm_persist_setup_sidecars(m);
  start_job(m, kLauncherJobPrepareDisc, path, "", host_text(m->host.prepare_disc_text, "Preparing disc image\xE2\x80\xA6"));
}

// Unlike launcher_model_start_rebuild it does not check for selected content; the caller must have
// done so.
void launcher_model_begin_rebuild_locked(LauncherModel *m) {
  if (!m || m->job_running || !m->host.rebuild) return;
  begin_rebuild(m, host_text(m->host.rebuild_text, "Building game\xE2\x80\xA6"));
}

void launcher_model_start_rebuild(LauncherModel *m) {
  if (!m || m->job_running || !m->host.rebuild) return;
  if (!has_content(m)) {
    copy_text(m->job_message, "Select a ROM before rebuilding.");
    return;
  }
  launcher_model_begin_rebuild_locked(m);
}

void launcher_model_request_pgo_optimize(LauncherModel *m) {
  if (m && !m->job_running && m->host.optimize_fmv_playback) m->pgo_confirm_open = 1;
}

void launcher_model_pgo_confirm_cancel(LauncherModel *m) {
  if (m) m->pgo_confirm_open = 0;
}

void launcher_model_pgo_confirm_accept(LauncherModel *m) {
  if (m && m->host.optimize_fmv_playback)
    accept_fmv_job(m, &LauncherModel::pgo_confirm_open, kLauncherJobOptimizeFmv,
                   "Select a disc image before optimizing FMV.", "Optimize FMV Playback",
                   host_text(m->host.optimize_fmv_text,
                             "Optimizing FMV (instrument \xE2\x86\x92 train \xE2\x86\x92 rebuild)\xE2\x80\xA6"));
}

void launcher_model_request_fmv_timing_optimize(LauncherModel *m) {
  if (m && !m->job_running && m->host.apply_fmv_timing) m->fmv_timing_confirm_open = 1;
}

void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m) {
  if (m) m->fmv_timing_confirm_open = 0;
}

void launcher_model_fmv_timing_confirm_accept(LauncherModel *m) {
  if (m && m->host.apply_fmv_timing)
    accept_fmv_job(m, &LauncherModel::fmv_timing_confirm_open, kLauncherJobFmvTiming,
                   "Select a disc image before applying FMV timing.", "Apply FMV Timing Opt",
                   host_text(m->host.fmv_timing_text, "Regenerating sources and rebuilding\xE2\x80\xA6"));
}

void launcher_model_begin_bios_prepare(LauncherModel *m) {
  if (!m || m->job_running || !m->host.prepare_bios || !m->settings.bios_path[0]) return;
  start_job(m, kLauncherJobPrepareBios, m->settings.bios_path, host_text(m->host.bios_prepare_title, "Prepare this BIOS"),
            host_text(m->host.bios_prepare_status, "Compiling your BIOS for this build\xE2\x80\xA6"));
}

// The callback is not tested here; a host without one gets its error sentence from the worker.
void lm_start_toolchain_job(LauncherModel *m, int mode, const char *zip, const char *title, const char *status) {
  if (!m || m->job_running) return;
  start_job(m, kLauncherJobEnsureToolchain, "", title, status, mode, zip);
}

void launcher_model_poll_prepare_disc(LauncherModel *m) {
  if (!m || !m->job_running) return;
  // At 0.02 a poll the spinner goes from 0 to 1 in about fifty polls and starts over, whether or
  // not progress arrives.
  m->job_spinner += 0.02f;
  if (m->job_spinner > 1.0f) m->job_spinner = 0.0f;
  Outcome o;
  {
    std::lock_guard<std::mutex> lock(g_prep_lock);
    if (g_prep_job.model != m) return;
    if (g_prep_job.status_updated) {
      // A negative figure keeps the last one shown, so a report can change the sentence alone.
      if (g_prep_job.progress >= 0.0f) m->job_progress = g_prep_job.progress;
      if (g_prep_job.status_text[0]) copy_text(m->job_status_line, g_prep_job.status_text);
      g_prep_job.status_updated = 0;
    }
    if (!g_prep_job.done) return;
    o.kind = g_prep_job.kind;
    o.ok = g_prep_job.ok;
    copy_text(o.output, g_prep_job.output_path);
    copy_text(o.error, g_prep_job.error_text);
    // Frees the record. The worker sets `done` as its last write, so nothing more of that job's
    // outcome can land in it.
    g_prep_job.model = nullptr;
  }
  // Cleared before settling and after the lock is released: a prepared disc may start its rebuild
  // at once, which takes the lock again and sets job_running to 1. Clearing it afterwards would
  // hide the new job from the poll.
  m->job_running = 0;
  m->job_progress = -1.0f;
  settle(m, o);
}

}  // extern "C"
