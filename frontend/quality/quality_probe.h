// frontend/quality/quality_probe.h — describing the host machine for the
// quality classifier: CPU name, logical CPUs, memory, Steam Deck, and the
// OpenGL renderer string that names the GPU which will really draw.
//
// On this host the CPU name is /proc/cpuinfo's "model name". There is no
// display-adapter list to ask without a graphics context, so the host probe
// leaves the GPU name empty; the renderer probe, run when a classification is
// actually made, supplies it. Main thread only; nothing here logs.
#pragma once

#include <cstddef>
#include <string>

#include "frontend/quality/quality_tier.h"

// Fills host (zeroed first); never fails: what it cannot learn stays empty.
void psx_quality_probe_host(PsxHostInfo *host);

// Creates a hidden 1x1 OpenGL 3.2 core window, reads GL_RENDERER and tears
// it down. 1 when it wrote a renderer string (possibly empty after trimming),
// else 0 with an empty buffer (unless the buffer is null or size 0).
int psx_quality_probe_gl_renderer(char *text, size_t size);

// The frontend's renderer probe: none under SDL_VIDEODRIVER dummy or
// offscreen; brings the video subsystem up (and down again) when it is not
// up, and gives the caller's current OpenGL context back afterwards.
int quality_gl_probe(char *text, size_t size);

// The probe's text rules, exposed for tests.
// Leading blanks and tabs skipped; trailing line feeds, carriage returns and
// blanks dropped (a trailing tab stays); at most size - 1 bytes and a NUL.
void quality_trim_into(const char *src, char *dst, size_t size);
namespace qv::frontend::quality {
// The first "model name" value of a /proc/cpuinfo text, trimmed as above and
// cut at 127 characters; empty when there is none.
std::string quality_cpu_name_from_cpuinfo(const std::string &cpuinfo);
}  // namespace qv::frontend::quality
// SteamDeck's value: on only when it begins with '1'.
int quality_steam_deck_from_env(const char *value);
