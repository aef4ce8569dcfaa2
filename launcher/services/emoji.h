// launcher/services/emoji.h — colour emoji and country flags for the
// launcher's text, whose font has no colour glyphs: a scanner that finds
// emoji sequences in UTF-8 text, a renderer that turns one sequence into a
// straight-RGBA image (a country flag from the program's flag sheet,
// anything else through a colour-emoji font backend), and the flag sheet
// itself: 26 x 26 cells, the cell of a code in row (first letter - 'A') and
// column (second letter - 'A').
//
// This host has no colour-emoji font backend: the backend reports "none",
// so only flags render. Process-wide, launcher UI thread.
#pragma once

#include <cstddef>

extern "C" {

// width x height x 4 bytes, straight RGBA, rows top to bottom; zeroed when
// rendering fails. Free with velder_emoji_free.
struct VelderEmojiImage {
  int width, height;
  unsigned char *pixels;
};

// 1 with the offset and byte length of the first emoji sequence at or after
// start (zero-width-joiner sequences whole); 0 when there is none or an
// argument is null.
int velder_emoji_scan(const char *text, size_t length, size_t start, size_t *offset, size_t *sequence_length);
// 1 with the sequence's image pixel_size high; 0 on failure (out zeroed).
int velder_emoji_render(const char *sequence, size_t length, int pixel_size, VelderEmojiImage *out);
void velder_emoji_free(VelderEmojiImage *image);
// "none": no colour-emoji backend on this host (probed on first use).
const char *velder_emoji_backend_name(void);
int velder_emoji_backend_available(void);
// No FreeType backend in this program: always 0 and "none".
int velder_emoji_render_freetype(const char *sequence, size_t length, int pixel_size, VelderEmojiImage *out);
const char *velder_emoji_freetype_name(void);

// Loads the flag sheet (replacing any); 0 for an empty path, an unreadable
// image or a size that is not a multiple of 26 of at least 26.
int velder_emoji_flags_load(const char *path);
int velder_emoji_flags_available(void);
// 1 when the sheet has a non-empty cell for the code (letters in either case).
int velder_emoji_flags_has(char first, char second);
// 1 when the sequence is exactly two regional indicators, with 'A'..'Z' written to the non-null outputs.
int velder_emoji_flags_code(const char *sequence, size_t length, char *first, char *second);
// 1 with the flag pixel_height high and as wide as the cell's aspect gives.
int velder_emoji_flags_render(char first, char second, int pixel_height, VelderEmojiImage *out);

}  // extern "C"
