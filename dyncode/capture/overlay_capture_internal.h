// dyncode/capture/overlay_capture_internal.h — what the capture store
// (overlay_capture.cpp) and autocapture (overlay_autocapture.cpp) share: a
// capture job, its writing and commit, and the preserve queue.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dyncode/formats/capture_file.h"

namespace qv::dyncode::capture {

struct CaptureSnapshot {
  CaptureImage image;
  uint32_t floor = 0;       // the overlay region floor when it was taken
  std::string path;         // the capture file it is committed to
  uint64_t signature = 0;   // of the committed file; 0 while not committed
  uint64_t sequence = 0;
  uint64_t retry_frame = 0;
  uint32_t attempts = 0;
  uint32_t preserve_failures = 0;
};

// A snapshot of all RAM now, with the executed pages of [a, b) (neighbours
// widen them by a page); null when it cannot be allocated. Main thread.
std::unique_ptr<CaptureSnapshot> take_snapshot(uint32_t a, uint32_t b, bool neighbours);
// Writes and commits; the signature, 0 on failure. Any thread.
uint64_t write_snapshot(CaptureSnapshot &job, const char *reason);
// Hands a job to the preserve writer (starting it); false, with the job
// left to the caller, when the writer cannot start.
bool preserve_enqueue(std::unique_ptr<CaptureSnapshot> &&job);
uint64_t next_sequence();

// The clock of the pacing and the host frame counter.
uint64_t now_ms();
uint64_t frame_now();

bool capture_active();
bool capture_enabled();
void autocapture_reset();
// Shutdown: joins a running writer; an uncommitted job goes to the preserve
// queue.
void autocapture_wait_pending();

}  // namespace qv::dyncode::capture
