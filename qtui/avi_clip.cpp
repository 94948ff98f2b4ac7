/*
 * Parses an AVI file held in memory into an AviClip: its frame size, coding, palette, frame
 * interval and the file offsets of its picture chunks, and decodes one frame onto an RGB32 canvas.
 * Every read goes through Bytes, which checks bounds and yields 0 past the end, so malformed input
 * gives a rejected clip or partial frames. parseAviClip walks the top-level chunks, reads the
 * header list (which must hold exactly one video stream with a format), then collects the frames
 * of the first movi list. The clip keeps the file bytes, and decodeAviFrame reads its spans from
 * them.
 */
#include "qtui/avi_clip.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace orvo::qtui {
namespace {

constexpr std::uint32_t kBiRgb = 0, kBiRle8 = 1;
constexpr std::size_t kMainHeaderBytes = 40;    // avih up to dwHeight
constexpr std::size_t kStreamHeaderBytes = 28;  // strh up to dwRate
constexpr std::size_t kBitmapHeaderBytes = 40;  // BITMAPINFOHEADER
constexpr int kDefaultIntervalMs = 100;

// A bounded view of the file: every read is checked against its end.
class Bytes {
public:
    Bytes(const QByteArray& file, std::size_t begin, std::size_t end)
        : data_(reinterpret_cast<const std::uint8_t*>(file.constData())), begin_(begin), end_(end) {}

    std::size_t begin() const { return begin_; }
    std::size_t end() const { return end_; }
    std::size_t size() const { return end_ - begin_; }
    // The count is compared with the bytes remaining, not offset+count, so the sum cannot
    // overflow. For a size of 10, offset 8 with count 4 fails because 4 > 2.
    bool has(std::size_t offset, std::size_t count) const { return offset <= size() && count <= size() - offset; }

    // Little-endian values; 0 for bytes past the end.
    std::uint8_t u8(std::size_t offset) const { return has(offset, 1) ? data_[begin_ + offset] : 0; }
    // The low byte comes first, so the bytes 0x34 0x12 give 0x1234.
    std::uint16_t u16(std::size_t offset) const { return static_cast<std::uint16_t>(u8(offset) | u8(offset + 1) << 8); }
    std::uint32_t u32(std::size_t offset) const {
        return u16(offset) | static_cast<std::uint32_t>(u16(offset + 2)) << 16;
    }
    bool fourcc(std::size_t offset, std::string_view code) const {
        return has(offset, 4) && std::memcmp(data_ + begin_ + offset, code.data(), 4) == 0;
    }
    // Offset and count are both clamped to this view, so the result may be shorter than asked but
    // never reaches past it. Callers detect cutting by comparing sizes.
    Bytes sub(std::size_t offset, std::size_t count) const {
        const std::size_t from = begin_ + std::min(offset, size());
        return {data_, from, from + std::min(count, end_ - from)};
    }

private:
    Bytes(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), begin_(begin), end_(end) {}
    const std::uint8_t* data_;
    std::size_t begin_, end_;
};

// Calls VISIT(id, body, whole) for every chunk in AREA; a body that the
// area cuts short is visited with WHOLE false, and is the last. Stops at a
// chunk whose header does not fit.
template <class Visit>
void forEachChunk(const Bytes& area, Visit&& visit) {
    std::size_t at = 0;
    while (area.has(at, 8)) {
        const std::uint32_t length = area.u32(at + 4);
        const Bytes body = area.sub(at + 8, length);
        const bool whole = body.size() == length;
        visit(area.sub(at, 4), body, whole);
        if (!whole) return;
        // A body of odd length is followed by one pad byte, so after a 5-byte body the next header
        // starts 14 bytes later.
        at += 8 + std::size_t{length} + (length & 1);
    }
}

// A LIST body starts with its list type, which is why callers skip 4 bytes to reach the contents.
bool isList(const Bytes& id, const Bytes& body, std::string_view type) {
    return id.fourcc(0, "LIST") && body.fourcc(0, type);
}

struct Header {
    std::uint32_t microSecPerFrame = 0;
    int streams = 0;
    bool video = false;
    std::uint32_t scale = 0, rate = 0;
    std::optional<Bytes> format;
};

void readStreamList(const Bytes& list, Header& header) {
    // Every strl list is counted, even one without strh, so readHeaderList rejects any file whose
    // count is not 1.
    ++header.streams;
    forEachChunk(list.sub(4, list.size()), [&](const Bytes& id, const Bytes& body, bool) {
        if (id.fourcc(0, "strh") && body.has(0, kStreamHeaderBytes)) {
            header.video = body.fourcc(0, "vids");
            // These are the stream header's scale and rate, whose ratio rate/scale is the frame
            // rate.
            header.scale = body.u32(20);
            header.rate = body.u32(24);
        } else if (id.fourcc(0, "strf")) {
            header.format = body;
        }
    });
}

std::optional<Header> readHeaderList(const Bytes& list) {
    Header header;
    bool mainHeader = false;
    forEachChunk(list.sub(4, list.size()), [&](const Bytes& id, const Bytes& body, bool) {
        if (id.fourcc(0, "avih") && body.has(0, kMainHeaderBytes)) {
            mainHeader = true;
            header.microSecPerFrame = body.u32(0);
        } else if (isList(id, body, "strl")) {
            readStreamList(body, header);
        }
    });
    // The clip is rejected when there is no usable main header, when the stream count is not 1,
    // when the stream is not video or when it has no format.
    if (!mainHeader || header.streams != 1 || !header.video || !header.format) return std::nullopt;
    return header;
}

// Fills CLIP's size, coding and palette from the stream's BITMAPINFOHEADER.
bool readFormat(const Bytes& format, AviClip& clip) {
    if (!format.has(0, kBitmapHeaderBytes)) return false;
    // The header size only decides where the palette starts, and a value below 40 still places it
    // at 40.
    const std::uint32_t headerSize = format.u32(0);
    const auto width = static_cast<std::int32_t>(format.u32(4));
    const auto height = static_cast<std::int32_t>(format.u32(8));
    const std::uint16_t bitCount = format.u16(14);
    const std::uint32_t compression = format.u32(16);
    const std::uint32_t colorsUsed = format.u32(32);

    if (bitCount == 8 && compression == kBiRgb)
        clip.coding = AviClip::Coding::Rgb8;
    else if (bitCount == 8 && compression == kBiRle8)
        clip.coding = AviClip::Coding::Rle8;
    else if (bitCount == 24 && compression == kBiRgb)
        clip.coding = AviClip::Coding::Rgb24;
    else
        return false;

    clip.topDown = height < 0;
    // A negative height marks top-down rows, which are not accepted with RLE8.
    if (clip.topDown && clip.coding == AviClip::Coding::Rle8) return false;
    // The negation is done in 64 bits, so INT32_MIN does not overflow.
    const std::int64_t rows = height < 0 ? -std::int64_t{height} : height;
    if (width < 1 || width > kMaxFrameSide || rows < 1 || rows > kMaxFrameSide) return false;
    clip.width = width;
    clip.height = static_cast<int>(rows);

    if (bitCount == 8) {
        clip.palette.assign(256, qRgb(0, 0, 0));
        // A zero or oversized count means 256. Indices past the entries actually present stay
        // black: with a count of 16, indices 16 to 255 read black.
        const std::size_t declared = colorsUsed == 0 || colorsUsed > 256 ? 256 : colorsUsed;
        const Bytes entries = format.sub(std::max<std::size_t>(headerSize, kBitmapHeaderBytes), declared * 4);
        for (std::size_t i = 0; i < entries.size() / 4; ++i) {
            const std::uint32_t bgr = entries.u32(i * 4);
            // Entries are stored blue, green, red, reserved, so the little-endian read puts red in
            // bits 16 to 23.
            clip.palette[i] = qRgb((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF);
        }
    }
    return true;
}

// The first stream's picture chunks ("00db", "00dc") that the file holds
// whole, also inside "rec " lists; other streams' chunks and palette
// changes are passed over.
void collectFrames(const Bytes& movi, AviClip& clip, bool inRecord = false) {
    forEachChunk(movi, [&](const Bytes& id, const Bytes& body, bool whole) {
        // The inRecord flag limits rec lists to one level of nesting.
        if (!inRecord && isList(id, body, "rec "))
            collectFrames(body.sub(4, body.size()), clip, true);
        else if (whole && (id.fourcc(0, "00db") || id.fourcc(0, "00dc")))
            clip.frames.push_back({body.begin(), body.size()});
    });
}

// Writes pixel X of ROW on CANVAS when it lies inside.
void put(QImage& canvas, std::int64_t x, std::int64_t row, QRgb color) {
    if (x < 0 || x >= canvas.width() || row < 0 || row >= canvas.height()) return;
    // Pixels that runs or deltas push outside the frame are dropped.
    reinterpret_cast<QRgb*>(canvas.scanLine(static_cast<int>(row)))[x] = color;
}

void decodeRle8(const AviClip& clip, const Bytes& data, QImage& canvas) {
    std::int64_t x = 0, y = 0;  // y counts rows from the bottom
    // Rows are stored bottom-up, so y 0 maps to the canvas's last line.
    const auto row = [&] { return clip.height - 1 - y; };
    std::size_t at = 0;
    while (data.has(at, 2) && y < clip.height) {
        const std::uint8_t first = data.u8(at), second = data.u8(at + 1);
        at += 2;
        // An encoded run gives a count and a palette index: 03 05 paints three pixels of colour 5.
        if (first > 0) {
            for (int i = 0; i < first; ++i) put(canvas, x + i, row(), clip.palette[second]);
            x += first;
        } else if (second == 0) {
            x = 0;
            ++y;
        } else if (second == 1) {
            return;
        } else if (second == 2) {
            if (!data.has(at, 2)) return;
            x += data.u8(at);
            y += data.u8(at + 1);
            at += 2;
        } else {
            const std::size_t count = second;
            const Bytes run = data.sub(at, count);
            for (std::size_t i = 0; i < run.size(); ++i)
                put(canvas, x + static_cast<std::int64_t>(i), row(), clip.palette[run.u8(i)]);
            // In a cut-short literal run, the pixels present are drawn and decoding stops.
            if (run.size() < count) return;
            x += second;
            // Literal runs are padded to an even length, so a count of 3 consumes 4 bytes.
            at += count + (count & 1);
        }
    }
}

void decodeUncompressed(const AviClip& clip, const Bytes& data, QImage& canvas) {
    const int bytesPerPixel = clip.coding == AviClip::Coding::Rgb24 ? 3 : 1;
    // Rows are padded to a multiple of 4 bytes: a width of 10 in RGB24 gives 30 bytes, padded to
    // 32.
    const std::size_t stride = (static_cast<std::size_t>(clip.width) * bytesPerPixel + 3) & ~std::size_t{3};
    // Frame data that is too short leaves the canvas unchanged.
    if (data.size() < stride * static_cast<std::size_t>(clip.height)) return;
    for (int line = 0; line < clip.height; ++line) {
        const int row = clip.topDown ? line : clip.height - 1 - line;
        const std::size_t base = static_cast<std::size_t>(line) * stride;
        for (int x = 0; x < clip.width; ++x) {
            const std::size_t at = base + static_cast<std::size_t>(x) * bytesPerPixel;
            put(canvas, x, row,
                bytesPerPixel == 1 ? clip.palette[data.u8(at)] : qRgb(data.u8(at + 2), data.u8(at + 1), data.u8(at)));
        }
    }
}

}  // namespace

std::optional<AviClip> parseAviClip(QByteArray file) {
    if (file.size() > kMaxClipBytes) return std::nullopt;
    const Bytes whole(file, 0, static_cast<std::size_t>(file.size()));
    if (!whole.fourcc(0, "RIFF") || !whole.fourcc(8, "AVI ")) return std::nullopt;
    // The RIFF size counts from offset 8 and includes the form type, so 4 is subtracted to get the
    // contents from offset 12. The max keeps the subtraction from wrapping when the size is below
    // 4.
    const Bytes riff = whole.sub(12, std::max<std::uint32_t>(whole.u32(4), 4) - 4);

    AviClip clip;
    std::optional<Header> header;
    bool formatRead = false;
    forEachChunk(riff, [&](const Bytes& id, const Bytes& body, bool) {
        // Only the first header list is read, and frames are taken only from the first movi list
        // that follows a readable format.
        if (isList(id, body, "hdrl") && !header) {
            header = readHeaderList(body);
            // readHeaderList returns a header only when its format is present, so the dereference
            // is covered.
            formatRead = header && readFormat(*header->format, clip);
        } else if (isList(id, body, "movi") && formatRead && clip.frames.empty()) {
            collectFrames(body.sub(4, body.size()), clip);
        }
    });
    if (!formatRead || clip.frames.empty()) return std::nullopt;

    clip.microSecPerFrame = header->microSecPerFrame;
    // When the main header gives no interval, it is taken from scale/rate: scale 1 and rate 15
    // give 66666 µs.
    if (clip.microSecPerFrame == 0 && header->rate != 0 && header->scale != 0)
        clip.microSecPerFrame =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(1000000ull * header->scale / header->rate, UINT32_MAX));
    // The file is kept because the frame spans point into it.
    clip.file = std::move(file);
    return clip;
}

void decodeAviFrame(const AviClip& clip, int index, QImage& canvas) {
    if (index < 0 || static_cast<std::size_t>(index) >= clip.frames.size()) return;
    // The canvas must already match the clip's size and RGB32 format (as restart makes it), or
    // nothing is drawn.
    if (canvas.size() != QSize(clip.width, clip.height) || canvas.format() != QImage::Format_RGB32) return;
    const AviClip::Span& span = clip.frames[static_cast<std::size_t>(index)];
    const Bytes data = Bytes(clip.file, 0, static_cast<std::size_t>(clip.file.size())).sub(span.offset, span.size);
    if (clip.coding == AviClip::Coding::Rle8)
        decodeRle8(clip, data, canvas);
    else
        decodeUncompressed(clip, data, canvas);
}

int frameIntervalMs(const AviClip& clip) {
    if (clip.microSecPerFrame == 0) return kDefaultIntervalMs;
    // The value is rounded to the nearest millisecond and is never below 1: 66666 µs gives 67, and
    // 400 µs gives 1.
    return static_cast<int>(std::max<std::uint32_t>((clip.microSecPerFrame + 500) / 1000, 1));
}

}  // namespace orvo::qtui
