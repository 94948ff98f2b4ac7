// Draws the progress dialog's animation clip and writes it as an RLE8 AVI
// file: sheets of paper flying in an arc from the left (the source
// database's side) to the right (the target's), turning as they fly.
//
// Usage: make_clip OUTPUT.avi. Exit status 1 when the file cannot be written.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <numbers>
#include <vector>

#include "resources/clip/avi_writer.h"

namespace {

constexpr int kWidth = 248, kHeight = 44;  // the dialog's animation control
constexpr int kFrames = 32;
constexpr int kSheets = 3;
constexpr std::uint32_t kMicroSecPerFrame = 66667;  // 15 frames a second

enum Color : std::uint8_t { Background, Paper, Edge, Writing, Trail };
const std::vector<std::uint32_t> kPalette{0xEFEFEF, 0xFFFFFF, 0x404850, 0x5B7DB8, 0xC8CED8};

class Canvas {
public:
    Canvas() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, Background) {}

    void fill(int left, int top, int width, int height, Color color) {
        for (int y = std::max(top, 0); y < std::min(top + height, kHeight); ++y)
            for (int x = std::max(left, 0); x < std::min(left + width, kWidth); ++x)
                pixels_[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = color;
    }

    // A sheet WIDTH wide (it narrows as it turns) centred on X, its top at Y.
    void sheet(int x, int y, int width) {
        constexpr int height = 16;
        const int left = x - width / 2;
        fill(left, y, width, height, Edge);
        fill(left + 1, y + 1, width - 2, height - 2, Paper);
        for (int line = 4; line < height - 2; line += 3) fill(left + 2, y + line, width - 4, 1, Writing);
    }

    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    std::vector<std::uint8_t> pixels_;
};

// Frame FRAME: every sheet at its own point of the arc, a dotted trail
// along the arc's floor.
std::vector<std::uint8_t> drawFrame(int frame) {
    Canvas canvas;
    for (int x = 6; x < kWidth - 6; x += 6) canvas.fill(x, kHeight - 3, 2, 1, Trail);
    for (int i = 0; i < kSheets; ++i) {
        const double t = std::fmod((frame + static_cast<double>(i) * kFrames / kSheets) / kFrames, 1.0);
        const int x = static_cast<int>(std::lround(12 + t * (kWidth - 24)));
        const int y = static_cast<int>(std::lround(24 - 22 * std::sin(t * std::numbers::pi)));
        const int width = static_cast<int>(std::lround(4 + 8 * std::fabs(std::cos(t * 3 * std::numbers::pi))));
        canvas.sheet(x, y, width);
    }
    return canvas.pixels();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_clip OUTPUT.avi\n";
        return 1;
    }
    orvo::clip::AviVideo video;
    video.width = kWidth;
    video.height = kHeight;
    video.microSecPerFrame = kMicroSecPerFrame;
    video.palette = kPalette;
    for (int frame = 0; frame < kFrames; ++frame)
        video.frames.push_back(orvo::clip::encodeRle8(drawFrame(frame), kWidth, kHeight));

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << orvo::clip::aviFile(video);
    out.close();
    if (!out) {
        std::cerr << "make_clip: cannot write " << argv[1] << '\n';
        return 1;
    }
    return 0;
}
