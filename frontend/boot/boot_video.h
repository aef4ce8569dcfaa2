// frontend/boot/boot_video.h — the video configuration of the boot: the
// renderer backend the GPU draws through, the GPU's power-on, internal
// resolution and supersampling, the renderer switches of the environment, the
// precision-geometry session and the lines that report what was decided. The
// window and the renderer's context come later, with the host bring-up.
#pragma once

// Runs the configuration; false after the refusal line when a netplay
// profile refuses the requested renderer (the boot then ends with exit 1).
bool configure_boot_video(bool netplay);

// PSX_SUPERSAMPLE: digits (whole part at most 100), an optional "." with
// decimals of which the first three count, an optional "x" or "X"; the value
// must lie in 1.0..4.0. True with the thousandths in *milli.
bool psx_supersample_parse(const char *text, int *milli);

// The label of an internal resolution in lines: its preset's label or
// "<n> lines".
const char *internal_resolution_label(int lines, char *buf, int cap);
