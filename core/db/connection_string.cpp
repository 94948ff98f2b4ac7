#include "core/db/connection_string.h"

#include <algorithm>

#include "core/db/ascii.h"
#include "core/db/db_error.h"

namespace orvo::db {
namespace {

using Attributes = std::vector<ConnectionString::Attribute>;

// ODBC rules as the driver reads them: a braced value runs to the first
// "};" (or to a final "}" at the end of the text); any other value runs to
// the next ";".
Attributes readOdbc(std::string_view text) {
    Attributes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ';') {
            ++i;
            continue;
        }
        const auto equals = text.find('=', i);
        if (equals == std::string_view::npos) break;
        std::string key(trimBlanks(text.substr(i, equals - i)));
        std::string value;
        i = equals + 1;
        if (i < text.size() && text[i] == '{') {
            const auto close = text.find("};", i + 1);
            const auto end = close != std::string_view::npos             ? close
                             : text.back() == '}' && text.size() > i + 1 ? text.size() - 1
                                                                         : text.size();
            value = std::string(text.substr(i + 1, end - i - 1));
            i = std::min(end + 1, text.size());
        } else {
            const auto end = std::min(text.find(';', i), text.size());
            value = std::string(text.substr(i, end - i));
            i = end;
        }
        if (!key.empty()) out.push_back({std::move(key), std::move(value)});
    }
    return out;
}

// ADO/OLE DB rules: blanks around keys and values are dropped; a value may be
// quoted with " or ' (the quote doubled inside).
Attributes readAdo(std::string_view text) {
    Attributes out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ';' || text[i] == ' ') {
            ++i;
            continue;
        }
        const auto equals = text.find('=', i);
        if (equals == std::string_view::npos) break;
        std::string key(trimBlanks(text.substr(i, equals - i)));
        i = equals + 1;
        while (i < text.size() && text[i] == ' ') ++i;
        std::string value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i];
            for (++i; i < text.size(); ++i) {
                if (text[i] == quote && !(i + 1 < text.size() && text[i + 1] == quote)) break;
                value += text[i];
                if (text[i] == quote) ++i;
            }
            i = std::min(text.find(';', i), text.size());
        } else {
            const auto end = std::min(text.find(';', i), text.size());
            value = std::string(trimBlanks(text.substr(i, end - i)));
            i = end;
        }
        if (!key.empty()) out.push_back({std::move(key), std::move(value)});
    }
    return out;
}

const std::string* find(const Attributes& attributes, std::initializer_list<std::string_view> keys) {
    for (const auto& a : attributes)
        for (const auto key : keys)
            if (equalsIgnoringCase(a.key, key)) return &a.value;
    return nullptr;
}

bool isAdoStyle(const Attributes& attributes) {
    return find(attributes, {"Provider", "Data Source", "Initial Catalog", "User ID"}) != nullptr;
}

Attributes translateAdo(const Attributes& ado) {
    // The OLE DB provider for ODBC carries a whole ODBC string of its own.
    const std::string* provider = find(ado, {"Provider"});
    const std::string* extended = find(ado, {"Extended Properties"});
    if (provider && extended && equalsIgnoringCase(std::string_view(*provider).substr(0, 7), "MSDASQL"))
        return readOdbc(*extended);
    Attributes odbc{{"Driver", "SQL Server"}};
    const auto copy = [&](std::initializer_list<std::string_view> from, const char* to) {
        if (const std::string* v = find(ado, from)) odbc.push_back({to, *v});
    };
    copy({"Data Source", "Server", "Address", "Addr", "Network Address"}, "Server");
    copy({"Initial Catalog", "Database"}, "Database");
    copy({"User ID", "UID", "User"}, "Uid");
    copy({"Password", "PWD"}, "Pwd");
    if (const std::string* integrated = find(ado, {"Integrated Security", "Trusted_Connection"})) {
        for (const char* yes : {"SSPI", "true", "yes"})
            if (equalsIgnoringCase(*integrated, yes)) {
                odbc.push_back({"Trusted_Connection", "Yes"});
                break;
            }
    }
    return odbc;
}

}  // namespace

ConnectionString ConnectionString::parse(std::string_view text) {
    ConnectionString result;
    Attributes odbc = readOdbc(text);
    if (isAdoStyle(odbc)) odbc = translateAdo(readAdo(text));
    result.attributes_ = std::move(odbc);
    return result;
}

std::string ConnectionString::value(std::string_view key) const {
    const std::string* v = find(attributes_, {key});
    return v ? *v : std::string();
}

void ConnectionString::set(std::string_view key, std::string value) {
    for (auto& a : attributes_) {
        if (equalsIgnoringCase(a.key, key)) {
            a.value = std::move(value);
            return;
        }
    }
    attributes_.push_back({std::string(key), std::move(value)});
}

std::string ConnectionString::text() const {
    std::string out;
    for (const auto& a : attributes_) {
        if (!out.empty() && out.back() != ';') out += ';';
        out += a.key + "=" + odbcValue(a.value, equalsIgnoringCase(a.key, "Driver"));
    }
    return out;
}

// Note: FreeTDS 1.3 (Debian 12's tdsodbc) reads a braced value up to the
// first "};" and takes "}}" literally; a braced value at the very end of the
// string keeps its closing brace. Tried against the sandbox: Pwd={a;b};
// logs in, Pwd={a;b} and Pwd={a}}b}; do not. So a braced value is always
// followed by ";", "}" is not doubled, and a value holding "};" cannot be
// written at all.
std::string odbcValue(std::string_view value, bool braced) {
    const bool needs = braced || value.find_first_of(";{}") != std::string_view::npos ||
                       (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needs) return std::string(value);
    if (value.find("};") != std::string_view::npos)
        throw DbError(Failure::kUnspecified, "连接参数中不能含有“};”。", "OrvoBaseImpExp.Connection");
    return "{" + std::string(value) + "};";
}

std::string componentConnectionString(std::string_view server, std::string_view database, std::string_view user,
                                      std::string_view password) {
    ConnectionString text;
    text.set("Driver", "SQL Server");
    text.set("Server", std::string(server));
    text.set("Database", std::string(database));
    text.set("Uid", std::string(user));
    text.set("Pwd", std::string(password));
    return text.text();
}

}  // namespace orvo::db
