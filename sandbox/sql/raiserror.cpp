// RAISERROR: a message of the batch's own, formatted as printf formats,
// raised as an error (severity 11 to 18) or sent as information (0 to 10).
#include <cstdio>

#include "sandbox/sql/executor.h"
#include "sandbox/sql/lexer.h"
#include "sandbox/types/sqltype.h"

namespace orvo::sandbox::sql {

namespace {

// SQL Server's limit on a raised message, in characters.
constexpr std::size_t kMaxMessage = 2047;

// TEXT with its placeholders (%[flags][width][.precision][h|l]type, type
// one of d i o s u x X; %% for a percent sign) filled from ARGUMENTS in
// turn: integers for the numeric types, text for s. A placeholder without
// an argument reads "(null)", as SQL Server's does.
std::string formatMessage(std::string_view text, const std::vector<Value>& arguments, const std::vector<SqlType>& types,
                          const ExprContext& context) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const std::size_t start = i++;
        if (i < text.size() && text[i] == '%') {
            out += '%';
            continue;
        }
        while (i < text.size() && std::string_view("-+ 0#").find(text[i]) != std::string_view::npos) ++i;
        while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.')) ++i;
        std::string spec(text.substr(start, i - start));
        if (i < text.size() && (text[i] == 'h' || text[i] == 'l')) ++i;
        if (i >= text.size()) {
            out += text.substr(start);
            break;
        }
        const char type = text[i];
        const bool numeric = std::string_view("dioxXu").find(type) != std::string_view::npos;
        if (!numeric && type != 's') {
            out += text.substr(start, i - start + 1);
            continue;
        }
        if (next >= arguments.size() || isNull(arguments[next])) {
            out += "(null)";
            ++next;
            continue;
        }
        const Value& argument = arguments[next];
        const SqlType& argumentType = types[next++];
        char buffer[512];
        if (numeric) {
            const auto value = std::get<std::int64_t>(
                convertOrThrow(argument, argumentType, {TypeId::BigInt}, ConversionMode::Implicit, context));
            spec += "ll";
            spec += type;
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(value));
        } else {
            const std::string argumentText = textOf(argument, argumentType, context);
            spec += 's';
            std::snprintf(buffer, sizeof buffer, spec.c_str(), argumentText.c_str());
        }
        out += buffer;
    }
    if (out.size() > kMaxMessage) out = out.substr(0, utf8Prefix(out, kMaxMessage - 3)) + "...";
    return out;
}

}  // namespace

// A message text gets number 50000; a message number is looked up among
// the messages added with sp_addmessage, of which the sandbox has none.
// Severities above 18 (WITH LOG's) are not run.
void Executor::execute(const RaiseErrorStmt& s) {
    const ExprContext context = exprContext();
    const std::vector<Source> none;
    const auto value = [&](const Expr& e, SqlType& type) {
        const BoundExpr bound = Binder(none, context).scalar(e);
        type = bound.type;
        return evaluate(bound, RowContext{}, context);
    };
    const auto integer = [&](const Expr& e) {
        SqlType type;
        const Value v = value(e, type);
        if (isNull(v)) return std::int64_t{0};
        return std::get<std::int64_t>(convertOrThrow(v, type, {TypeId::Int}, ConversionMode::Implicit, context));
    };
    const std::int64_t severity = integer(*s.severity);
    if (severity > 18) throw errors::unsupported("RAISERROR severities above 18");
    const std::int64_t state = integer(*s.state);
    SqlType messageType;
    const Value message = value(*s.message, messageType);
    std::vector<Value> arguments;
    std::vector<SqlType> types;
    for (const ExprPtr& argument : s.arguments) {
        types.emplace_back();
        arguments.push_back(value(*argument, types.back()));
    }
    if (!isStringType(messageType.id)) throw errors::noSuchMessage(integer(*s.message), severity, state);
    SqlException raised(
        50000, isNull(message) ? std::string() : formatMessage(std::get<Text>(message).utf8, arguments, types, context),
        ErrorScope::Statement, static_cast<std::uint8_t>(std::max<std::int64_t>(severity, 0)),
        static_cast<std::uint8_t>(state < 0 ? 1 : std::min<std::int64_t>(state, 255)));
    raised.raised = true;
    if (severity > 10) throw raised;
    report(raised, currentLine_);
    done(std::nullopt);
    session_.lastError = s.setError ? raised.number : 0;
}

}  // namespace orvo::sandbox::sql
