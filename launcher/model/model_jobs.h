// launcher/model/model_jobs.h — long host operations on one worker thread:
// preparing a disc image, rebuilding the game program, installing the build
// tools, optimising FMV playback, applying FMV timing and preparing a retail
// BIOS. The UI thread starts a job, polls it once per frame while the setup
// wizard is shown and turns its outcome into sentences and state; at most
// one job exists at a time. Every starter does nothing while a job runs. The
// host gives the callbacks (the setup ones only in setup mode); this
// program's host gives none, so no job starts here.
#pragma once

#include <cstdint>

#include "launcher/model/launcher_model.h"

extern "C" {

enum LauncherJobKind : int32_t {
  kLauncherJobPrepareDisc = 0,
  kLauncherJobRebuild = 1,
  kLauncherJobEnsureToolchain = 2,
  kLauncherJobOptimizeFmv = 3,
  kLauncherJobFmvTiming = 4,
  kLauncherJobPrepareBios = 5,
};

// The one job record, shared by the UI thread and the worker under the job
// lock (its fields are the worker's interface to the UI, in this order).
struct LauncherPrepJob {
  LauncherModel *model;  // null once the UI collected the outcome
  char input_path[512];
  char output_path[512];  // the result path; "ok" for jobs 2 and 5
  char error_text[256];
  char status_text[256];  // the latest progress line
  char toolchain_zip[512];
  float progress;  // 0..1, -1 without a figure
  int32_t kind;
  int32_t toolchain_mode;  // 0 from toolchain_zip, 1 download and install, 2 download an update
  int32_t ok;
  int32_t done;  // set by the worker last
  int32_t status_updated;
};
static_assert(sizeof(LauncherPrepJob) == 2080);

void launcher_model_start_prepare_disc(LauncherModel *m, const char *path);
void launcher_model_start_rebuild(LauncherModel *m);
void launcher_model_begin_rebuild_locked(LauncherModel *m);
void launcher_model_request_pgo_optimize(LauncherModel *m);
void launcher_model_pgo_confirm_accept(LauncherModel *m);
void launcher_model_pgo_confirm_cancel(LauncherModel *m);
void launcher_model_request_fmv_timing_optimize(LauncherModel *m);
void launcher_model_fmv_timing_confirm_accept(LauncherModel *m);
void launcher_model_fmv_timing_confirm_cancel(LauncherModel *m);
void launcher_model_begin_bios_prepare(LauncherModel *m);
// Starts job 2 in a mode with the archive (or null) and the texts.
void lm_start_toolchain_job(LauncherModel *m, int mode, const char *zip, const char *title, const char *status);
// Once per frame while the setup wizard is shown.
void launcher_model_poll_prepare_disc(LauncherModel *m);

// The worker's body and the progress callback the host calls from it.
void prep_thread_main(LauncherPrepJob *job);
void prep_progress_cb(void *job, float progress, const char *status);

}  // extern "C"
