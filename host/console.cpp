#include "host/console.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "core/db/connection_string.h"

namespace orvo::host {
namespace {

constexpr std::string_view kMask = "****";
// Shorter passwords are too likely to occur in ordinary text to be masked
// wherever they appear; their "Pwd=" form is still masked.
constexpr std::size_t kShortestMaskedSecret = 4;

std::vector<std::string>& secrets() {
    static std::vector<std::string> registered;
    return registered;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether TEXT at AT begins with KEY (ASCII letter case ignored).
bool startsWithKey(std::string_view text, std::size_t at, std::string_view key) {
    if (text.size() - at < key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lower(text[at + i]) != key[i]) return false;
    return true;
}

// Masks the value of every "pwd=" / "password=" attribute: up to the next
// ";" or line end (or the closing "}" of a braced value), or the end of
// TEXT. Masking too much is harmless; too little is not.
std::string maskAttributes(std::string_view text) {
    std::string result;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t keyLength = 0;
        const bool boundary = i == 0 || text[i - 1] == ';' || text[i - 1] == ' ' || text[i - 1] == '"' ||
                              text[i - 1] == '\'' || text[i - 1] == '\n';
        if (boundary && startsWithKey(text, i, "pwd=")) keyLength = 4;
        if (boundary && startsWithKey(text, i, "password=")) keyLength = 9;
        if (keyLength == 0) {
            result += text[i++];
            continue;
        }
        result.append(text.substr(i, keyLength));
        i += keyLength;
        const bool braced = i < text.size() && text[i] == '{';
        const std::size_t end = braced ? text.find('}', i) : text.find_first_of(";\r\n", i);
        result += kMask;
        i = end == std::string_view::npos ? text.size() : end + (braced ? 1 : 0);
    }
    return result;
}

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

}  // namespace

void registerSecrets(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) registerSecret(argv[i]);
}

void registerSecret(const std::string& connectionString) {
    const std::string password = db::ConnectionString::parse(connectionString).value("Pwd");
    if (password.size() >= kShortestMaskedSecret) secrets().push_back(password);
}

std::string masked(std::string_view text) {
    std::string result = maskAttributes(text);
    for (const std::string& secret : secrets())
        for (std::size_t at = result.find(secret); at != std::string::npos; at = result.find(secret, at))
            result.replace(at, secret.size(), kMask);
    std::string plain;
    plain.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        if (!(result[i] == '\r' && i + 1 < result.size() && result[i + 1] == '\n')) plain += result[i];
    return plain;
}

namespace {

// Set once standard output carries a document of its own.
bool& outputKept() {
    static bool kept = false;
    return kept;
}

}  // namespace

void out(std::string_view text) { write(outputKept() ? stderr : stdout, masked(text)); }
void keepOutputFor() { outputKept() = true; }
void outDocument(std::string_view text) { write(stdout, text); }
void err(std::string_view text) { write(stderr, masked(text)); }
void outFixed(std::string_view text) { write(stdout, text); }

bool inputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool errorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

}  // namespace orvo::host
