#include "core/db/variant.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "core/db/ascii.h"
#include "core/db/failure.h"

namespace orvo::db {
namespace {

// Shortest text that reads back to the same value, "." as the mark.
template <class T>
std::string shortestText(T value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string withoutTrailingZeros(std::string text) {
    const auto mark = text.find('.');
    if (mark == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0" || text.empty()) return "0";
    return text;
}

double parseNumber(const std::string& text) {
    const std::string trimmed(trimSpaces(text));
    if (trimmed.empty()) throw typeMismatch();
    double value = 0;
    const char* first = trimmed.data();
    if (*first == '+') ++first;
    const auto [stop, ec] = std::from_chars(first, trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || stop != trimmed.data() + trimmed.size()) throw typeMismatch();
    return value;
}

}  // namespace

Failure typeMismatch() { return Failure(13, "类型不匹配", "OrvoBaseImpExp"); }
Failure invalidUseOfNull() { return Failure(94, "无效使用 Null", "OrvoBaseImpExp"); }
Failure overflow() { return Failure(6, "溢出", "OrvoBaseImpExp"); }

std::string Variant::toText() const {
    struct Visitor {
        std::string operator()(const Empty&) const { return {}; }
        std::string operator()(const Null&) const { throw invalidUseOfNull(); }
        std::string operator()(bool v) const { return v ? "True" : "False"; }
        std::string operator()(std::int64_t v) const { return std::to_string(v); }
        std::string operator()(float v) const { return shortestText(v); }
        std::string operator()(double v) const { return shortestText(v); }
        std::string operator()(const Decimal& v) const { return withoutTrailingZeros(v.text); }
        std::string operator()(const std::string& v) const { return v; }
        std::string operator()(const Bytes&) const { throw typeMismatch(); }
        std::string operator()(const DateTime& v) const {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour,
                          v.minute, v.second);
            return buffer;
        }
    };
    return std::visit(Visitor{}, value_);
}

double Variant::toDouble() const {
    struct Visitor {
        double operator()(const Empty&) const { return 0; }
        double operator()(const Null&) const { throw invalidUseOfNull(); }
        double operator()(bool v) const { return v ? -1 : 0; }
        double operator()(std::int64_t v) const { return static_cast<double>(v); }
        double operator()(float v) const { return v; }
        double operator()(double v) const { return v; }
        double operator()(const Decimal& v) const { return parseNumber(v.text); }
        double operator()(const std::string& v) const { return parseNumber(v); }
        double operator()(const Bytes&) const { throw typeMismatch(); }
        double operator()(const DateTime&) const { throw typeMismatch(); }
    };
    return std::visit(Visitor{}, value_);
}

bool Variant::toBool() const {
    if (isNull() || isEmpty()) return false;
    if (const bool* b = get<bool>()) return *b;
    return toDouble() != 0;
}

}  // namespace orvo::db
