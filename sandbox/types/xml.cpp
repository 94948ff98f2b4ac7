#include "sandbox/types/xml.h"

#include <cstdint>

#include "sandbox/types/codepage.h"

namespace orvo::sandbox {

namespace {

// Where a parse stopped, as a failure to turn into SQL Server's message.
struct XmlFailure {
    std::int32_t number;
    std::string_view what;
    std::size_t at;  // byte offset of the character the parse stopped at
};

// Failures that are not reported with a line and character: a DTD, which
// SQL Server parses only with CONVERT's style 2, and an entity a DTD would
// have to declare, which the sandbox does not read.
constexpr std::int32_t kDtd = -1;
constexpr std::int32_t kUndeclaredEntity = -2;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNamePart(unsigned char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// TEXT with the characters markup would read escaped; in an attribute
// value, the double quote too.
std::string escaped(std::string_view text, bool attribute) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
    return out;
}

// A recursive-descent parse of an xml fragment that writes the serialised
// form as it goes. Throws XmlFailure.
class XmlParser {
public:
    explicit XmlParser(std::string_view text) : in_(text) {}

    std::string fragment() {
        if (in_.substr(0, 5) == "<?xml" && in_.size() > 5 && isSpace(in_[5])) {
            const std::size_t end = in_.find("?>");
            if (end == std::string_view::npos) fail(9400, "unexpected end of input", in_.size());
            pos_ = end + 2;
        }
        content(nullptr);
        return std::move(out_);
    }

private:
    [[noreturn]] void fail(std::int32_t number, std::string_view what, std::size_t at) const {
        throw XmlFailure{number, what, at};
    }
    [[noreturn]] void endOfInput() const { fail(9400, "unexpected end of input", in_.size()); }

    bool atEnd() const { return pos_ >= in_.size(); }
    char peek() const {
        if (atEnd()) endOfInput();
        return in_[pos_];
    }
    bool startsWith(std::string_view s) const { return in_.substr(pos_, s.size()) == s; }
    void skipSpace() {
        while (!atEnd() && isSpace(in_[pos_])) ++pos_;
    }
    void expect(char c) {
        if (peek() != c) fail(9455, "illegal qualified name character", pos_);
        ++pos_;
    }

    std::string_view name() {
        const std::size_t start = pos_;
        if (!isNameStart(static_cast<unsigned char>(peek()))) fail(9455, "illegal qualified name character", pos_);
        while (!atEnd() && isNamePart(static_cast<unsigned char>(in_[pos_]))) ++pos_;
        return in_.substr(start, pos_ - start);
    }

    // The text up to DELIMITER, which is consumed.
    std::string_view until(std::string_view delimiter) {
        const std::size_t end = in_.find(delimiter, pos_);
        if (end == std::string_view::npos) endOfInput();
        const std::string_view text = in_.substr(pos_, end - pos_);
        pos_ = end + delimiter.size();
        return text;
    }

    // An entity or character reference after its '&' (consumed), decoded into OUT.
    void reference(std::string& out) {
        const std::size_t start = pos_ - 1;  // the '&'
        if (peek() == '#') {
            ++pos_;
            const bool hex = peek() == 'x';
            if (hex) ++pos_;
            std::uint32_t cp = 0;
            std::size_t digits = 0;
            for (; !atEnd() && in_[pos_] != ';'; ++pos_, ++digits) {
                const char c = in_[pos_];
                const int d = c >= '0' && c <= '9'          ? c - '0'
                              : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                            : -1;
                if (d < 0 || cp > 0x10FFFF) fail(9421, "illegal name character", pos_);
                cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            }
            expect(';');
            if (digits == 0 || cp == 0 || cp > 0x10FFFF) fail(9420, "illegal xml character", start);
            appendUtf8(out, cp);
            return;
        }
        if (!isNameStart(static_cast<unsigned char>(peek()))) fail(9421, "illegal name character", pos_);
        const std::string_view entity = name();
        expect(';');
        static constexpr std::pair<std::string_view, char> predefined[] = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& [written, c] : predefined)
            if (entity == written) {
                out += c;
                return;
            }
        fail(kUndeclaredEntity, "", start);
    }

    // Character data up to the next '<' (or the end), written escaped
    // unless it is whitespace alone.
    void text() {
        std::string value;
        bool blank = true;
        while (!atEnd() && in_[pos_] != '<') {
            const char c = in_[pos_++];
            if (c == '&') {
                reference(value);
                blank = false;
            } else {
                value += c;
                blank = blank && isSpace(c);
            }
        }
        if (!blank) out_ += escaped(value, false);
    }

    // Elements, text, comments, CDATA and processing instructions up to the
    // end tag of OPEN (with it), or to the end of input for the top level.
    void content(const std::string_view* open) {
        for (;;) {
            if (atEnd()) {
                if (open) endOfInput();
                return;
            }
            if (peek() != '<') {
                text();
                continue;
            }
            if (startsWith("</")) {
                if (!open) fail(9455, "illegal qualified name character", pos_ + 1);
                pos_ += 2;
                const std::string_view closing = name();
                skipSpace();
                if (peek() != '>' || closing != *open) fail(9436, "end tag does not match start tag", pos_);
                ++pos_;
                return;
            }
            if (startsWith("<!--")) {
                pos_ += 4;
                out_ += "<!--" + std::string(until("-->")) + "-->";
            } else if (startsWith("<![CDATA[")) {
                pos_ += 9;
                out_ += escaped(until("]]>"), false);
            } else if (startsWith("<!")) {
                fail(kDtd, "", pos_);
            } else if (startsWith("<?")) {
                pos_ += 2;
                const std::string_view target = name();
                std::string_view body = until("?>");
                while (!body.empty() && isSpace(body.front())) body.remove_prefix(1);
                out_ += "<?" + std::string(target) + (body.empty() ? "" : " ") + std::string(body) + "?>";
            } else {
                element();
            }
        }
    }

    void element() {
        ++pos_;
        const std::string_view tag = name();
        out_ += "<" + std::string(tag);
        for (;;) {
            const bool spaced = !atEnd() && isSpace(in_[pos_]);
            skipSpace();
            if (startsWith("/>")) {
                pos_ += 2;
                out_ += " />";
                return;
            }
            if (peek() == '>') break;
            if (!spaced) fail(9455, "illegal qualified name character", pos_);
            const std::string_view attribute = name();
            skipSpace();
            expect('=');
            skipSpace();
            const char quote = peek();
            if (quote != '"' && quote != '\'') fail(9455, "illegal qualified name character", pos_);
            ++pos_;
            std::string value;
            while (peek() != quote) {
                if (in_[pos_] == '<') fail(9455, "illegal qualified name character", pos_);
                if (in_[pos_++] == '&')
                    reference(value);
                else
                    value += in_[pos_ - 1];
            }
            ++pos_;
            out_ += " " + std::string(attribute) + "=\"" + escaped(value, true) + "\"";
        }
        ++pos_;
        const std::size_t mark = out_.size();
        out_ += ">";
        content(&tag);
        if (out_.size() == mark + 1) {
            out_.resize(mark);
            out_ += " />";
        } else {
            out_ += "</" + std::string(tag) + ">";
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string out_;
};

// The 1-based line and character of byte AT of TEXT, counting characters,
// not bytes; the end of the text is its last character.
std::pair<std::size_t, std::size_t> position(std::string_view text, std::size_t at) {
    std::size_t line = 1, character = 0;
    const std::size_t end = std::min(at + 1, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            character = 0;
        } else if ((c & 0xC0) != 0x80) {
            ++character;
        }
    }
    return {line, character};
}

}  // namespace

Result<std::string> normalizeXml(std::string_view text) {
    try {
        return XmlParser(text).fragment();
    } catch (const XmlFailure& failure) {
        if (failure.number == kDtd)
            return SqlError{6359, 16, 1,
                            "Parsing XML with internal subset DTDs not allowed. Use CONVERT with style option 2 to "
                            "enable limited internal subset DTD support."};
        if (failure.number == kUndeclaredEntity)
            return SqlError{50000, 16, 1,
                            "orvo-sandbox does not support entity references in xml values other than XML's "
                            "predefined ones."};
        const auto [line, character] = position(text, failure.at);
        return SqlError{failure.number, 16, 1,
                        "XML parsing: line " + std::to_string(line) + ", character " + std::to_string(character) +
                            ", " + std::string(failure.what)};
    }
}

}  // namespace orvo::sandbox
