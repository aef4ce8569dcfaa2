// frontend/audio/host_volume.h — the host output volume the audio pump scales
// the game's sound by, 0..100 (100 at start). The hotkeys change it through
// host_volume_adjust (frontend/video/osd/host_osd.h), which also shows the
// volume bar; the launcher hand-off keeps it in the launcher's record.
//
// Main thread (the emulation thread, which runs the pump); one aligned word.
#pragma once

extern "C" {
int host_volume_get(void);
void host_volume_set(int volume);  // clamped to 0..100; shows nothing
}
