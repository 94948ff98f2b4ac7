// Silent AVI clips as the animation control plays them: a RIFF AVI file
// with one video stream whose frames are uncompressed (8 bits with a
// palette, or 24 bits) or run-length encoded (RLE8 with a palette).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvo::qtui {

struct AviClip {
    enum class Coding { Rgb8, Rgb24, Rle8 };

    QByteArray file;  // the whole file; frames point into it
    int width = 0;
    int height = 0;
    bool topDown = false;  // uncompressed rows stored from the top
    Coding coding = Coding::Rgb8;
    std::vector<QRgb> palette;  // 256 entries for the 8-bit codings
    std::uint32_t microSecPerFrame = 0;
    struct Span {
        std::size_t offset;
        std::size_t size;
    };
    std::vector<Span> frames;  // in playing order
};

// The largest clip read, and the largest frame side: a clip for a small
// control, so that a lying header cannot make the reader allocate much.
inline constexpr qsizetype kMaxClipBytes = 16 * 1024 * 1024;
inline constexpr int kMaxFrameSide = 2048;

// Reads FILE as a silent AVI clip. nullopt when it is not one of the kinds
// above: not RIFF AVI, no main header, not exactly one stream or not a
// video stream, an unsupported coding or size, or no frame. Every size and
// offset in the file is checked against the data: a truncated file keeps
// the frames that it holds whole. Never reads outside FILE.
std::optional<AviClip> parseAviClip(QByteArray file);

// Decodes frame INDEX of CLIP onto CANVAS (Format_RGB32, the clip's size).
// RLE8 frames change only the pixels they name, on top of the previous
// frame, so frames must be decoded in order from a key frame; runs past the
// frame's edge are clipped and a stream that ends early ends the frame. An
// uncompressed frame shorter than a full picture leaves CANVAS as it was.
void decodeAviFrame(const AviClip& clip, int index, QImage& canvas);

// The time between frames in milliseconds (at least 1): the main header's
// microseconds per frame.
int frameIntervalMs(const AviClip& clip);

}  // namespace orvo::qtui
