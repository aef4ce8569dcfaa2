// tools/encoders/mdec_movie.h — our movie file: the MDEC streams of all
// frames behind a small header, laid out so that a player reads it sector
// by sector.
//
// All numbers little-endian:
//    0  "QVMV"
//    4  u16 version (1)
//    6  u16 width, 8  u16 height (pixels, multiples of 16)
//   10  u16 0
//   12  u32 frame count
//   16  u8[64]  luminance quantisation table  } the set-quant command's 128
//   80  u8[64]  colour quantisation table     } bytes (command 0x40000001)
//  144  s16[64] the set-scale command's 64 halfwords (command 0x60000000)
//  272  the frame table: per frame u32 offset, u32 size in bytes
// Every frame starts on a 2,048-byte boundary of the file, so a frame is
// whole sectors of the disc file and its first sector is offset / 2,048; its
// size is a multiple of 128 bytes (32-word DMA blocks), and the decode
// command for it is 0x30000000 (24-bit) or 0x38000000 (15-bit) plus size / 4.
// The file ends padded with zeros to a whole sector.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/encoders/image_input.h"

namespace qv::encoders {

constexpr uint32_t kMovieHeaderBytes = 272;
constexpr uint32_t kMovieVersion = 1;
constexpr uint32_t kSectorUserBytes = 2048;

// The whole file. Fails (EncodeError) without frames, on frames of
// different sizes or one the MDEC encoder refuses, or past 4 GiB.
std::vector<uint8_t> mdec_build_movie(const std::vector<RgbImage> &frames, int qscale);

// A file cut into Form 1 sector bodies for a file of XA sectors (2,336
// bytes each: the subheader twice, 2,048 bytes of the file, zeros where the
// disc writer puts EDC and ECC). The subheader gives the file and channel
// number and marks data; the last sector also ends the record and the file.
std::vector<uint8_t> form1_sector_bodies(const std::vector<uint8_t> &file, uint8_t file_number, uint8_t channel);

}  // namespace qv::encoders
