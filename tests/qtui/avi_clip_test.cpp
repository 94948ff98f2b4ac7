// The AVI reader and the animation control: the build's clip, the RLE8 and
// uncompressed codings case by case, and broken or lying files, which must
// be refused or read within their bytes (the sanitizer build checks every
// read).
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qtui/avi_animation.h"
#include "qtui/avi_clip.h"
#include "resources/clip/avi_writer.h"

namespace orvo::qtui {
namespace {

QString generatedClip() { return QString::fromLocal8Bit(std::getenv("ORVO_COMPONENT_DIR")) + "/DbsCopy.avi"; }

QByteArray bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// Palette index d of the small test clips is shown as the digit d.
const std::vector<std::uint32_t> kDigits{0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};

clip::AviVideo smallVideo(int width, int height, std::vector<std::string> frames, int bitCount = 8,
                          std::uint32_t compression = clip::kBiRle8) {
    clip::AviVideo video;
    video.width = width;
    video.height = height;
    video.bitCount = bitCount;
    video.compression = compression;
    video.microSecPerFrame = 50000;
    if (bitCount == 8) video.palette = kDigits;
    video.frames = std::move(frames);
    return video;
}

// CANVAS as digits, rows from the top; "?" for a colour of no digit.
std::vector<std::string> digits(const QImage& canvas) {
    std::vector<std::string> rows;
    for (int y = 0; y < canvas.height(); ++y) {
        std::string row;
        for (int x = 0; x < canvas.width(); ++x) {
            const QRgb pixel = canvas.pixel(x, y) & 0xFFFFFF;
            const auto found = std::find(kDigits.begin(), kDigits.end(), pixel);
            row += found == kDigits.end() ? '?' : static_cast<char>('0' + (found - kDigits.begin()));
        }
        rows.push_back(row);
    }
    return rows;
}

QImage canvasFor(const AviClip& clip) {
    QImage canvas(clip.width, clip.height, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

// Every frame of CLIP decoded in order; the canvas after the last one.
QImage decodeAll(const AviClip& clip) {
    QImage canvas = canvasFor(clip);
    for (int i = 0; i < static_cast<int>(clip.frames.size()); ++i) decodeAviFrame(clip, i, canvas);
    return canvas;
}

std::string raw(std::initializer_list<int> values) {
    std::string out;
    for (const int value : values) out += static_cast<char>(value);
    return out;
}

TEST(AviClip, TheBuildsClipIsAnRle8LoopOfTheControlsSize) {
    QFile file(generatedClip());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << generatedClip().toStdString();
    const std::optional<AviClip> clip = parseAviClip(file.readAll());
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(clip->coding, AviClip::Coding::Rle8);
    EXPECT_EQ(QSize(clip->width, clip->height), QSize(248, 44));
    EXPECT_EQ(clip->frames.size(), 32u);
    EXPECT_EQ(frameIntervalMs(*clip), 67);

    // Each frame is a key frame: decoded alone it equals the loop's frame;
    // background at the corner, paper somewhere, frames that move.
    QImage previous;
    for (int i = 0; i < 32; ++i) {
        QImage inOrder = canvasFor(*clip), alone = canvasFor(*clip);
        for (int j = 0; j <= i; ++j) decodeAviFrame(*clip, j, inOrder);
        decodeAviFrame(*clip, i, alone);
        EXPECT_EQ(inOrder, alone) << i;
        EXPECT_EQ(alone.pixel(0, 0) & 0xFFFFFF, 0xEFEFEFu) << i;
        bool paper = false;
        for (int y = 0; y < alone.height() && !paper; ++y)
            for (int x = 0; x < alone.width() && !paper; ++x) paper = (alone.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF;
        EXPECT_TRUE(paper) << i;
        EXPECT_NE(alone, previous) << i;
        previous = alone;
    }
}

struct RleCase {
    const char* name;
    std::string frame;
    std::vector<std::string> rows;  // from the top, after the all-4 key frame
};

TEST(AviClip, Rle8FramesDrawOnThePreviousFrame) {
    const std::vector<RleCase> cases{
        {"counted runs and line ends", raw({2, 1, 2, 2, 0, 0, 4, 3, 0, 0, 1, 1, 0, 1}), {"1444", "3333", "1122"}},
        {"an absolute run and its pad byte", raw({0, 3, 1, 2, 3, 0, 1, 1, 0, 1}), {"4444", "4444", "1231"}},
        {"a delta keeps the pixels it skips", raw({1, 1, 0, 2, 2, 1, 1, 2, 0, 1}), {"4444", "4442", "1444"}},
        {"a run past the row's end is clipped", raw({6, 1, 0, 0, 1, 2, 0, 1}), {"4444", "2444", "1111"}},
        {"the stream ending early ends the frame", raw({2, 3}), {"4444", "4444", "3344"}},
        {"an absolute run cut short", raw({0, 5, 1, 2}), {"4444", "4444", "1244"}},
        {"end of bitmap stops", raw({1, 1, 0, 1, 1, 2}), {"4444", "4444", "1444"}},
        {"rows above the top are not drawn", raw({0, 0, 0, 0, 0, 0, 1, 1, 0, 1}), {"4444", "4444", "4444"}},
        {"a delta beyond the edge", raw({0, 2, 9, 0, 1, 1, 0, 2, 0, 9, 1, 1}), {"4444", "4444", "4444"}},
        {"a delta cut short", raw({0, 2, 1}), {"4444", "4444", "4444"}},
        {"an empty frame changes nothing", "", {"4444", "4444", "4444"}},
    };
    const std::string key = clip::encodeRle8(std::vector<std::uint8_t>(12, 4), 4, 3);
    for (const RleCase& c : cases) {
        const std::optional<AviClip> clip = parseAviClip(bytes(clip::aviFile(smallVideo(4, 3, {key, c.frame}))));
        ASSERT_TRUE(clip.has_value()) << c.name;
        EXPECT_EQ(digits(decodeAll(*clip)), c.rows) << c.name;
    }
}

TEST(AviClip, TheEncoderRoundTrips) {
    const std::vector<std::uint8_t> pixels{1, 1, 1, 2, 3, 4, 0, 0,  //
                                           4, 3, 2, 1, 4, 3, 2, 1,  //
                                           0, 2, 2, 0, 1, 2, 1, 1};
    const std::optional<AviClip> clip =
        parseAviClip(bytes(clip::aviFile(smallVideo(8, 3, {clip::encodeRle8(pixels, 8, 3)}))));
    ASSERT_TRUE(clip.has_value());
    EXPECT_EQ(digits(decodeAll(*clip)), (std::vector<std::string>{"11123400", "43214321", "02201211"}));
}

TEST(AviClip, UncompressedFramesAreReadRowByRowWithTheirPadding) {
    struct Case {
        const char* name;
        clip::AviVideo video;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases{
        {"8 bits from the bottom", smallVideo(3, 2, {raw({1, 2, 3, 9, 4, 0, 1, 9})}, 8, clip::kBiRgb), {"401", "123"}},
        {"8 bits from the top", smallVideo(3, -2, {raw({1, 2, 3, 9, 4, 0, 1, 9})}, 8, clip::kBiRgb), {"123", "401"}},
        {"24 bits", smallVideo(2, 1, {raw({0, 0, 0xFF, 0xFF, 0, 0, 7, 7})}, 24, clip::kBiRgb), {"13"}},
        {"a short frame changes nothing",
         smallVideo(3, 2, {raw({1, 2, 3, 9, 4, 0, 1})}, 8, clip::kBiRgb),
         {"000", "000"}},
    };
    for (const Case& c : cases) {
        const std::optional<AviClip> clip = parseAviClip(bytes(clip::aviFile(c.video)));
        ASSERT_TRUE(clip.has_value()) << c.name;
        EXPECT_EQ(digits(decodeAll(*clip)), c.rows) << c.name;
    }
}

// --- Broken files ---

std::string keyFrame() { return clip::encodeRle8({1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 1, 1}, 4, 3); }

// Two frames: a key frame and a change.
std::string validClip() { return clip::aviFile(smallVideo(4, 3, {keyFrame(), raw({2, 1, 0, 1})})); }

std::size_t at(const std::string& file, const char* fourcc, std::size_t from = 0) {
    const std::size_t found = file.find(fourcc, from);
    EXPECT_NE(found, std::string::npos) << fourcc;
    return found;
}

void put32(std::string& file, std::size_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void put16(std::string& file, std::size_t offset, std::uint16_t value) {
    file[offset] = static_cast<char>(value & 0xFF);
    file[offset + 1] = static_cast<char>(value >> 8);
}

// The stream list doubled: a second stream in the header list.
void secondStream(std::string& file) {
    const std::size_t list = at(file, "strl") - 8;
    std::uint32_t size = 0;
    std::memcpy(&size, file.data() + list + 4, 4);
    const std::string copy = file.substr(list, 8 + size);
    file.insert(list + copy.size(), copy);
    const std::size_t hdrl = at(file, "hdrl") - 4;
    std::uint32_t hdrlSize = 0;
    std::memcpy(&hdrlSize, file.data() + hdrl, 4);
    put32(file, hdrl, hdrlSize + static_cast<std::uint32_t>(copy.size()));
    put32(file, 4, static_cast<std::uint32_t>(file.size() - 8));
}

TEST(AviClip, EveryTruncationIsRefusedOrReadWithinItsBytes) {
    const std::string file = validClip();
    const std::size_t firstFrameEnd = at(file, "00dc") + 8 + keyFrame().size();
    for (std::size_t length = 0; length < file.size(); ++length) {
        const std::optional<AviClip> clip = parseAviClip(bytes(file.substr(0, length)));
        if (length < firstFrameEnd) {
            EXPECT_FALSE(clip.has_value()) << length;
        } else {
            ASSERT_TRUE(clip.has_value()) << length;
            EXPECT_LE(clip->frames.size(), 2u);
            decodeAll(*clip);
        }
    }
}

TEST(AviClip, LyingHeadersAreRefusedOrReadWithinTheFile) {
    struct Case {
        const char* name;
        std::function<void(std::string&)> change;
        int frames;  // -1: refused
    };
    const auto format = [](std::string& f) { return at(f, "strf") + 8; };
    const std::vector<Case> cases{
        {"not RIFF", [](std::string& f) { f.replace(0, 4, "RIFX"); }, -1},
        {"not AVI", [](std::string& f) { f.replace(8, 4, "WAVE"); }, -1},
        {"RIFF size past the end", [](std::string& f) { put32(f, 4, 0xFFFFFFFF); }, 2},
        {"RIFF size zero", [](std::string& f) { put32(f, 4, 0); }, -1},
        {"no main header", [](std::string& f) { f.replace(at(f, "avih"), 4, "junk"); }, -1},
        {"main header size past the end", [](std::string& f) { put32(f, at(f, "avih") + 4, 0xFFFFFFF0); }, -1},
        {"an audio stream", [](std::string& f) { f.replace(at(f, "vids"), 4, "auds"); }, -1},
        {"two streams", secondStream, -1},
        {"no stream format", [](std::string& f) { f.replace(at(f, "strf"), 4, "strd"); }, -1},
        {"Motion JPEG", [&](std::string& f) { f.replace(format(f) + 16, 4, "MJPG"); }, -1},
        {"16 bits", [&](std::string& f) { put16(f, format(f) + 14, 16); }, -1},
        {"width 0", [&](std::string& f) { put32(f, format(f) + 4, 0); }, -1},
        {"width past the limit", [&](std::string& f) { put32(f, format(f) + 4, 100000); }, -1},
        {"negative width", [&](std::string& f) { put32(f, format(f) + 4, 0xFFFFFFFC); }, -1},
        {"RLE8 from the top", [&](std::string& f) { put32(f, format(f) + 8, 0xFFFFFFFD); }, -1},
        {"height of the most negative number", [&](std::string& f) { put32(f, format(f) + 8, 0x80000000); }, -1},
        {"palette count past the chunk", [&](std::string& f) { put32(f, format(f) + 32, 0x7FFFFFFF); }, 2},
        {"palette past the chunk", [&](std::string& f) { put32(f, format(f), 0xFFFFFFF0); }, 2},
        {"movi size past the end", [](std::string& f) { put32(f, at(f, "movi") - 4, 0xFFFFFFF0); }, 2},
        {"last frame size past the end",
         [](std::string& f) { put32(f, f.rfind("00dc", at(f, "idx1")) + 4, 0xFFFFFFF0); }, 1},
        {"no frame of the first stream",
         [](std::string& f) {
             for (std::size_t i = f.find("00dc"); i != std::string::npos; i = f.find("00dc")) f.replace(i, 4, "01wb");
         },
         -1},
    };
    for (const Case& c : cases) {
        std::string file = validClip();
        c.change(file);
        const std::optional<AviClip> clip = parseAviClip(bytes(file));
        EXPECT_EQ(clip ? static_cast<int>(clip->frames.size()) : -1, c.frames) << c.name;
        if (clip) decodeAll(*clip);
    }
}

// --- The control ---

TEST(AviAnimation, AClipThatCannotBeOpenedLeavesTheControlEmpty) {
    QTemporaryDir folder;
    QFile garbage(folder.filePath("garbage.avi"));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a clip");
    garbage.close();

    AviAnimation animation;
    animation.setAutoPlay(true);
    ASSERT_TRUE(animation.open(generatedClip()));
    for (const QString& path : {folder.filePath("missing.avi"), garbage.fileName(), folder.path()}) {
        EXPECT_FALSE(animation.open(path)) << path.toStdString();
        EXPECT_FALSE(animation.isOpen());
        EXPECT_FALSE(animation.isPlaying());
        EXPECT_TRUE(animation.frame().isNull());
        EXPECT_EQ(animation.frameCount(), 0);
    }
    animation.play();
    EXPECT_FALSE(animation.isPlaying());
}

TEST(AviAnimation, PlaysTheClipInALoopAtItsRateWhileAutomaticPlayIsOn) {
    QFile file(generatedClip());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::optional<AviClip> clip = parseAviClip(file.readAll());
    ASSERT_TRUE(clip.has_value());
    const auto frameAlone = [&](int index) {
        QImage canvas = canvasFor(*clip);
        decodeAviFrame(*clip, index, canvas);
        return canvas;
    };

    AviAnimation animation;
    ASSERT_TRUE(animation.open(generatedClip()));
    EXPECT_FALSE(animation.isPlaying());  // automatic play is off
    EXPECT_EQ(animation.currentFrame(), 0);
    EXPECT_EQ(animation.frame(), frameAlone(0));

    animation.setAutoPlay(true);
    ASSERT_TRUE(animation.open(generatedClip()));
    EXPECT_TRUE(animation.isPlaying());
    EXPECT_EQ(animation.frameInterval(), 67);
    EXPECT_EQ(animation.frameSize(), QSize(248, 44));
    EXPECT_EQ(animation.frameCount(), 32);
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation.currentFrame() > 0; }, 5000));

    animation.seek(31);  // seeking stops
    EXPECT_FALSE(animation.isPlaying());
    EXPECT_EQ(animation.frame(), frameAlone(31));
    animation.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return animation.currentFrame() == 0; }, 5000));  // round again
    EXPECT_EQ(animation.frame(), frameAlone(0));

    animation.setAutoPlay(false);
    EXPECT_FALSE(animation.isPlaying());
    animation.seek(3);
    animation.seek(2);
    EXPECT_EQ(animation.frame(), frameAlone(2));
}

}  // namespace
}  // namespace orvo::qtui
