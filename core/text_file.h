// Text files in the system's ANSI code page: the code set of the current
// locale (nl_langinfo(CODESET)), lines ended by CR LF. Texts inside the
// component are UTF-8. Every failure (a missing file, a character the code
// set cannot hold, a byte sequence it cannot read) throws Failure, never
// drops a character.
#pragma once

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvo {

class Failure;

// The runtime's file failure NUMBER (5, 53, 57, 62, 76; any other: 75) with
// its text.
Failure fileError(int number);

// The current locale's code set ("GBK", "UTF-8", "ANSI_X3.4-1968", ...).
std::string ansiCodeSet();

// Converts between UTF-8 and a code set through iconv. Owns its iconv
// descriptor.
class CodeSetConverter {
public:
    // Failure 5 when iconv knows neither name.
    CodeSetConverter(const std::string& to, const std::string& from);
    ~CodeSetConverter();
    CodeSetConverter(const CodeSetConverter&) = delete;
    CodeSetConverter& operator=(const CodeSetConverter&) = delete;

    // Failure 5 for a character that the target cannot hold or an invalid
    // sequence in the input.
    std::string convert(std::string_view text);
    // The same, appended to OUT; after a failure OUT holds an unspecified
    // part of the text.
    void append(std::string_view text, std::string& out);

private:
    void convertPiece(std::string_view piece, std::string& out);

    void* descriptor_;
    // Both code sets write every ASCII character as that one byte, and no
    // multi-byte character holds a byte below '0': ASCII runs are copied,
    // and iconv sees only the stretches between them.
    bool copiesAscii_ = false;
};

class TextReader {
public:
    // Opens PATH for reading; Failure 53 when it does not exist, 75 when it
    // cannot be read.
    explicit TextReader(const std::filesystem::path& path, const std::string& codeSet = ansiCodeSet());

    bool AtEndOfStream();
    // The next line without its CR LF (or LF); Failure 62 at the end.
    std::string ReadLine();
    // Everything from here to the end, line ends as they stand.
    std::string ReadAll();
    // The next whole lines as the file holds them, unconverted (at its
    // end, the rest); empty at the end. Valid until the next call.
    std::string_view ReadLineBytes();
    void Close();

private:
    // Reads the next block onto buffer_; false at the end of the file.
    // Failure 57 when reading fails.
    bool fill();

    std::ifstream stream_;
    CodeSetConverter converter_;
    // Bytes read ahead; those before start_ have been handed out.
    std::string buffer_;
    std::size_t start_ = 0;
};

class TextWriter {
public:
    enum class Mode { Write, Append };
    // Opens PATH for writing (an existing file is emptied) or appending;
    // Failure 76 when its folder does not exist, 75 when it cannot be
    // written.
    TextWriter(const std::filesystem::path& path, Mode mode, const std::string& codeSet = ansiCodeSet());

    void Write(std::string_view text);
    // The pieces one after the other, written once all are converted.
    void Write(std::initializer_list<std::string_view> pieces);
    // Writes the text file at PATH, in the writer's code set, as
    // Write(readTextFile(PATH)) would (nothing when any of it fails to
    // convert) without holding it whole.
    void WriteFile(const std::filesystem::path& path);
    void WriteLine(std::string_view text = {});
    void WriteBlankLines(int count);
    // Flushes; Failure 57 when the data could not be written.
    void Close();

private:
    // Failure 57 when BYTES could not be written.
    void writeBytes(std::string_view bytes);
    // Converts twice through CONVERT, writing only the second time.
    template <class Convert>
    void writeChecked(const Convert& convert);

    std::ofstream stream_;
    std::string codeSet_;
    CodeSetConverter converter_;
};

// Reads / writes a whole file in one call.
std::string readTextFile(const std::filesystem::path& path, const std::string& codeSet = ansiCodeSet());
void writeTextFile(const std::filesystem::path& path, std::string_view text,
                   const std::string& codeSet = ansiCodeSet());

bool fileExists(const std::filesystem::path& path);
// Failure 53 when PATH does not exist, 75 when it cannot be deleted.
void deleteFile(const std::filesystem::path& path);
// The regular files directly in FOLDER, sorted by name; empty when the
// folder does not exist.
std::vector<std::filesystem::path> listFiles(const std::filesystem::path& folder);

}  // namespace orvo
