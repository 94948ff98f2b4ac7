#include "resources/help/chm_writer.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "resources/help/little_endian.h"

namespace orvo::help {
namespace {

constexpr std::uint32_t kItsfHeaderSize = 0x60;
constexpr std::uint32_t kHeaderSection0Size = 0x18;
constexpr std::uint32_t kItspHeaderSize = 0x54;
constexpr std::uint32_t kListingHeaderSize = 0x14;  // PMGL
constexpr std::uint32_t kIndexHeaderSize = 0x08;    // PMGI
// Readers keep a path in a buffer of this many bytes.
constexpr std::size_t kMaxNameLength = 512;
// One quick-reference offset for every 1 + (1 << density) entries.
constexpr std::uint32_t kQuickRefDensity = 2;
constexpr std::size_t kQuickRefStep = 1 + (1u << kQuickRefDensity);

// {7C01FD10-7BAA-11D0-9E0C-00A0C922E6EC} and {7C01FD11-...}, as stored.
constexpr unsigned char kItsfGuids[32] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11, 0x9E, 0x0C, 0x00,
                                          0xA0, 0xC9, 0x22, 0xE6, 0xEC, 0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B,
                                          0xD0, 0x11, 0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
// {5D02926A-212E-11D0-9DF9-00A0C922E6EC}
constexpr unsigned char kItspGuid[16] = {0x6A, 0x92, 0x02, 0x5D, 0x2E, 0x21, 0xD0, 0x11,
                                         0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};

void put16(std::string& out, std::uint32_t value) { PutLittleEndian(out, value, 2); }
void put32(std::string& out, std::uint32_t value) { PutLittleEndian(out, value, 4); }
void put64(std::string& out, std::uint64_t value) { PutLittleEndian(out, value, 8); }
void putBytes(std::string& out, const unsigned char* bytes, std::size_t count) {
    out.append(reinterpret_cast<const char*>(bytes), count);
}

// The directory's variable-length integer: seven bits a byte, most
// significant first, the high bit set on every byte but the last.
void putEncInt(std::string& out, std::uint64_t value) {
    unsigned char groups[10];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value != 0);
    while (count-- > 0) out.push_back(static_cast<char>(groups[count] | (count > 0 ? 0x80 : 0)));
}

unsigned char foldCase(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

// The readers' order of names: bytes compared unsigned, ASCII letters
// without regard to case (strcasecmp in the C locale).
int compareNoCase(const std::string& a, const std::string& b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int d = foldCase(a[i]) - foldCase(b[i]);
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

struct Entry {
    std::string name;
    std::string encoded;  // the whole directory entry, name included
};

struct Chunk {
    std::string firstName;
    std::string entries;
    std::vector<std::size_t> entryOffsets;  // from the first entry
};

// The quick-reference area at a chunk's end for COUNT entries: the count
// itself and the offset of every kQuickRefStep-th entry after the first.
std::size_t quickRefSize(std::size_t count) { return 2 + 2 * (count == 0 ? 0 : (count - 1) / kQuickRefStep); }

// Fills chunks of CHUNKSIZE (each with HEADERSIZE bytes of header) with
// ENTRIES in order, starting a new chunk where the next entry and the
// grown quick-reference area would not fit. Throws for an entry that fits
// no chunk.
std::vector<Chunk> packChunks(const std::vector<Entry>& entries, std::uint32_t chunkSize, std::uint32_t headerSize) {
    std::vector<Chunk> chunks(1);
    for (const Entry& entry : entries) {
        auto fits = [&](const Chunk& chunk) {
            return headerSize + chunk.entries.size() + entry.encoded.size() +
                       quickRefSize(chunk.entryOffsets.size() + 1) <=
                   chunkSize;
        };
        if (!fits(chunks.back())) {
            if (chunks.back().entryOffsets.empty())
                throw std::invalid_argument("name too long for a chunk: " + entry.name);
            chunks.emplace_back();
            if (!fits(chunks.back())) throw std::invalid_argument("name too long for a chunk: " + entry.name);
        }
        Chunk& chunk = chunks.back();
        if (chunk.entryOffsets.empty()) chunk.firstName = entry.name;
        chunk.entryOffsets.push_back(chunk.entries.size());
        chunk.entries += entry.encoded;
    }
    return chunks;
}

// HEADER, then the chunk's entries, zeros, and the quick-reference area
// written backwards from the chunk's end.
std::string finishChunk(std::string header, const Chunk& chunk, std::uint32_t chunkSize) {
    std::string out = std::move(header);
    out += chunk.entries;
    out.resize(chunkSize, '\0');
    std::size_t at = chunkSize - 2;
    std::string word;
    put16(word, static_cast<std::uint32_t>(chunk.entryOffsets.size()));
    out.replace(at, 2, word);
    for (std::size_t i = kQuickRefStep; i < chunk.entryOffsets.size(); i += kQuickRefStep) {
        at -= 2;
        word.clear();
        put16(word, static_cast<std::uint32_t>(chunk.entryOffsets[i]));
        out.replace(at, 2, word);
    }
    return out;
}

// An index entry: the first name of a chunk one level down, and its number.
Entry indexEntry(const std::string& name, std::uint32_t chunkNumber) {
    Entry entry{name, {}};
    putEncInt(entry.encoded, name.size());
    entry.encoded += name;
    putEncInt(entry.encoded, chunkNumber);
    return entry;
}

std::uint32_t freeSpace(const Chunk& chunk, std::uint32_t chunkSize, std::uint32_t headerSize) {
    return static_cast<std::uint32_t>(chunkSize - headerSize - chunk.entries.size());
}

void checkNames(const std::vector<ChmFile>& sorted) {
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const std::string& name = sorted[i].name;
        if (name.empty() || name[0] != '/') throw std::invalid_argument("name must begin with '/': " + name);
        if (name.size() > kMaxNameLength) throw std::invalid_argument("name too long: " + name);
        if (i > 0 && compareNoCase(sorted[i - 1].name, name) == 0)
            throw std::invalid_argument("name given twice: " + name);
    }
}

// "::DataSpace/NameList": the names of the content sections, of which
// there is one, "Uncompressed". Words: the file's length in words, the
// number of names, then each name's length, its UTF-16 characters and a
// NUL.
std::string nameList() {
    const std::string name = "Uncompressed";
    std::string out;
    put16(out, static_cast<std::uint32_t>(2 + 1 + name.size() + 1));
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(name.size()));
    for (char c : name) put16(out, static_cast<unsigned char>(c));
    put16(out, 0);
    return out;
}

}  // namespace

std::string BuildChm(std::vector<ChmFile> files, std::uint32_t lcid, std::uint32_t chunkSize) {
    auto byName = [](const ChmFile& a, const ChmFile& b) { return compareNoCase(a.name, b.name) < 0; };
    std::stable_sort(files.begin(), files.end(), byName);
    checkNames(files);
    files.insert(std::upper_bound(files.begin(), files.end(), ChmFile{kNameListFile, {}}, byName),
                 {kNameListFile, nameList()});

    std::vector<Entry> listing;
    std::uint64_t contentSize = 0;
    for (const ChmFile& file : files) {
        Entry entry{file.name, {}};
        putEncInt(entry.encoded, file.name.size());
        entry.encoded += file.name;
        putEncInt(entry.encoded, 0);  // the uncompressed content section
        putEncInt(entry.encoded, contentSize);
        putEncInt(entry.encoded, file.data.size());
        listing.push_back(std::move(entry));
        contentSize += file.data.size();
    }

    std::vector<Chunk> listingChunks = packChunks(listing, chunkSize, kListingHeaderSize);
    const auto listingCount = static_cast<std::int32_t>(listingChunks.size());
    std::vector<std::string> chunks;
    std::vector<Entry> level;
    for (std::int32_t i = 0; i < listingCount; ++i) {
        std::string header = "PMGL";
        put32(header, freeSpace(listingChunks[i], chunkSize, kListingHeaderSize));
        put32(header, 0);
        put32(header, static_cast<std::uint32_t>(i == 0 ? -1 : i - 1));
        put32(header, static_cast<std::uint32_t>(i + 1 == listingCount ? -1 : i + 1));
        chunks.push_back(finishChunk(std::move(header), listingChunks[i], chunkSize));
        level.push_back(indexEntry(listingChunks[i].firstName, static_cast<std::uint32_t>(i)));
    }

    // Index chunks level by level until one chunk covers the level below.
    std::int32_t depth = 1;
    std::int32_t root = -1;
    while (level.size() > 1) {
        std::vector<Entry> above;
        for (const Chunk& chunk : packChunks(level, chunkSize, kIndexHeaderSize)) {
            std::string header = "PMGI";
            put32(header, freeSpace(chunk, chunkSize, kIndexHeaderSize));
            const auto number = static_cast<std::uint32_t>(chunks.size());
            chunks.push_back(finishChunk(std::move(header), chunk, chunkSize));
            above.push_back(indexEntry(chunk.firstName, number));
        }
        ++depth;
        root = static_cast<std::int32_t>(chunks.size()) - 1;
        level = std::move(above);
    }

    const std::uint64_t directorySize = kItspHeaderSize + std::uint64_t{chunkSize} * chunks.size();
    const std::uint64_t directoryOffset = kItsfHeaderSize + kHeaderSection0Size;
    const std::uint64_t contentOffset = directoryOffset + directorySize;

    std::string out = "ITSF";
    put32(out, 3);
    put32(out, kItsfHeaderSize);
    put32(out, 1);
    put32(out, 0);  // time stamp: none, so that a build is reproducible
    put32(out, lcid);
    putBytes(out, kItsfGuids, sizeof kItsfGuids);
    put64(out, kItsfHeaderSize);
    put64(out, kHeaderSection0Size);
    put64(out, directoryOffset);
    put64(out, directorySize);
    put64(out, contentOffset);

    put32(out, 0x01FE);
    put32(out, 0);
    put64(out, contentOffset + contentSize);
    put32(out, 0);
    put32(out, 0);

    out += "ITSP";
    put32(out, 1);
    put32(out, kItspHeaderSize);
    put32(out, 0x0A);
    put32(out, chunkSize);
    put32(out, kQuickRefDensity);
    put32(out, static_cast<std::uint32_t>(depth));
    put32(out, static_cast<std::uint32_t>(root));
    put32(out, 0);                                             // first listing chunk
    put32(out, static_cast<std::uint32_t>(listingCount - 1));  // last listing chunk
    put32(out, static_cast<std::uint32_t>(-1));
    put32(out, static_cast<std::uint32_t>(chunks.size()));
    put32(out, lcid);
    putBytes(out, kItspGuid, sizeof kItspGuid);
    put32(out, kItspHeaderSize);
    for (int i = 0; i < 3; ++i) put32(out, static_cast<std::uint32_t>(-1));

    for (const std::string& chunk : chunks) out += chunk;
    for (const ChmFile& file : files) out += file.data;
    return out;
}

}  // namespace orvo::help
