// guest/demo/assets/demo_assets.h — the demo disc's content, made at build
// time from nothing but code: the intro movie's frames, the sound effects,
// the streamed music, the title screen's CD audio track, and the tables
// the program is compiled with (sine, textures, font). Everything is
// computed with fixed seeds, so two builds write the same bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::demo_assets {

constexpr int kMovieWidth = 320;
constexpr int kMovieHeight = 240;
constexpr int kMovieFrames = 45;  // three seconds at 15 frames per second

constexpr int kSfxRate = 22050;     // the SPU plays them at pitch 0x0800
constexpr int kMusicRate = 37800;   // XA-ADPCM, mono
constexpr int kCdRate = 44100;      // CD-DA, stereo

// 24-bit RGB, row after row, frame after frame.
std::vector<uint8_t> render_movie();

// Mono 16-bit samples at kSfxRate.
std::vector<int16_t> sfx_collect();
std::vector<int16_t> sfx_jump();
std::vector<int16_t> sfx_select();
// Mono 16-bit samples at kMusicRate: the scene's loop.
std::vector<int16_t> music_loop();
// Interleaved stereo 16-bit samples at kCdRate: the title screen's track.
std::vector<int16_t> title_track();

// The C source of the program's tables (demo_tables.h declares them).
std::string tables_source();

// The 5x7 glyph of a character (seven rows, bit 4 the leftmost pixel);
// null for one the font does not draw. Lower case is drawn as upper case.
const uint8_t *glyph(char c);

}  // namespace qv::demo_assets
