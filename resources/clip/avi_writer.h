// Writing silent AVI clips: RIFF AVI with one video stream of 8-bit frames
// (a palette, uncompressed or RLE8) or 24-bit uncompressed frames, as the
// animation control plays them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvo::clip {

inline constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1;

struct AviVideo {
    int width = 0;
    int height = 0;  // negative: uncompressed rows stored from the top
    int bitCount = 8;
    std::uint32_t compression = kBiRle8;
    std::uint32_t microSecPerFrame = 0;
    std::vector<std::uint32_t> palette;  // 0x00RRGGBB, written as RGBQUAD
    std::vector<std::string> frames;     // each frame's bytes, as coded
};

// The bytes of the AVI file: the main header, one "vids" stream header and
// format (BITMAPINFOHEADER and palette), the frames as "00db" (uncompressed)
// or "00dc" (RLE8) chunks in the "movi" list, and the "idx1" index.
std::string aviFile(const AviVideo& video);

// PIXELS (WIDTH x HEIGHT palette indices, rows from the top) as one RLE8
// key frame: rows from the bottom, runs of equal pixels as counted runs,
// other stretches of three or more as absolute runs, an end of line after
// every row and the end of the bitmap last.
std::string encodeRle8(const std::vector<std::uint8_t>& pixels, int width, int height);

}  // namespace orvo::clip
