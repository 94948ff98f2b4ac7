#include "resources/clip/avi_writer.h"

#include <algorithm>
#include <cstdlib>

namespace orvo::clip {
namespace {

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string chunk(const char* id, const std::string& body) {
    std::string out(id, 4);
    put32(out, static_cast<std::uint32_t>(body.size()));
    out += body;
    if (body.size() % 2 != 0) out += '\0';
    return out;
}

std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }

std::uint32_t frameBytes(const AviVideo& video) {
    std::size_t largest = 0;
    for (const std::string& frame : video.frames) largest = std::max(largest, frame.size());
    return static_cast<std::uint32_t>(largest);
}

std::string mainHeader(const AviVideo& video) {
    std::string out;
    put32(out, video.microSecPerFrame);
    put32(out, 0);     // max bytes per second
    put32(out, 0);     // padding granularity
    put32(out, 0x10);  // AVIF_HASINDEX
    put32(out, static_cast<std::uint32_t>(video.frames.size()));
    put32(out, 0);  // initial frames
    put32(out, 1);  // streams
    put32(out, frameBytes(video));
    put32(out, static_cast<std::uint32_t>(video.width));
    put32(out, static_cast<std::uint32_t>(std::abs(video.height)));
    for (int i = 0; i < 4; ++i) put32(out, 0);
    return out;
}

std::string streamHeader(const AviVideo& video) {
    std::string out = "vids";
    out += video.compression == kBiRle8 ? std::string("mrle") : std::string(4, '\0');
    put32(out, 0);                       // flags
    put16(out, 0);                       // priority
    put16(out, 0);                       // language
    put32(out, 0);                       // initial frames
    put32(out, video.microSecPerFrame);  // scale / rate = seconds per frame
    put32(out, 1000000);
    put32(out, 0);  // start
    put32(out, static_cast<std::uint32_t>(video.frames.size()));
    put32(out, frameBytes(video));
    put32(out, 0xFFFFFFFF);  // quality: default
    put32(out, 0);           // sample size
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(video.width));
    put16(out, static_cast<std::uint32_t>(std::abs(video.height)));
    return out;
}

std::string streamFormat(const AviVideo& video) {
    std::string out;
    put32(out, 40);
    put32(out, static_cast<std::uint32_t>(video.width));
    put32(out, static_cast<std::uint32_t>(video.height));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(video.bitCount));
    put32(out, video.compression);
    put32(out, 0);  // image size: may be 0 for BI_RGB; the frames carry theirs
    put32(out, 0);
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(video.palette.size()));
    put32(out, 0);
    for (const std::uint32_t color : video.palette) put32(out, color & 0xFFFFFF);
    return out;
}

}  // namespace

std::string aviFile(const AviVideo& video) {
    const char* frameId = video.compression == kBiRle8 ? "00dc" : "00db";
    std::string movi, index;
    std::uint32_t offset = 4;  // from the "movi" type code
    for (const std::string& frame : video.frames) {
        index += frameId;
        put32(index, 0x10);  // AVIIF_KEYFRAME
        put32(index, offset);
        put32(index, static_cast<std::uint32_t>(frame.size()));
        const std::string framed = chunk(frameId, frame);
        movi += framed;
        offset += static_cast<std::uint32_t>(framed.size());
    }
    const std::string headers =
        list("hdrl", chunk("avih", mainHeader(video)) +
                         list("strl", chunk("strh", streamHeader(video)) + chunk("strf", streamFormat(video))));
    const std::string body = "AVI " + headers + list("movi", movi) + chunk("idx1", index);
    std::string out = "RIFF";
    put32(out, static_cast<std::uint32_t>(body.size()));
    return out + body;
}

std::string encodeRle8(const std::vector<std::uint8_t>& pixels, int width, int height) {
    std::string out;
    for (int row = height - 1; row >= 0; --row) {
        const std::uint8_t* line = pixels.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width);
        int x = 0;
        while (x < width) {
            const auto runFrom = [&](int at) {
                int run = 1;
                while (at + run < width && run < 255 && line[at + run] == line[at]) ++run;
                return run;
            };
            const int run = runFrom(x);
            if (run >= 2) {
                out += static_cast<char>(run);
                out += static_cast<char>(line[x]);
                x += run;
                continue;
            }
            int literal = 1;  // up to the next run of two or the row's end
            while (x + literal < width && literal < 255 && runFrom(x + literal) < 2) ++literal;
            if (literal < 3) {
                for (int i = 0; i < literal; ++i) {
                    out += '\x01';
                    out += static_cast<char>(line[x + i]);
                }
            } else {
                out += '\0';
                out += static_cast<char>(literal);
                out.append(reinterpret_cast<const char*>(line + x), static_cast<std::size_t>(literal));
                if (literal % 2 != 0) out += '\0';
            }
            x += literal;
        }
        out += '\0';
        out += row == 0 ? '\x01' : '\0';
    }
    return out;
}

}  // namespace orvo::clip
