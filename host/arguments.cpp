#include "host/arguments.h"

#include <charconv>
#include <cstdlib>
#include <map>

#include "core/db/connection_string.h"
#include "core/row_batches.h"
#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

template <class T>
T pick(const std::string& option, const std::string& value, const std::map<std::string, T>& names) {
    const auto found = names.find(value);
    if (found == names.end()) throw UsageError(texts::kBadValue + option + "=" + value);
    return found->second;
}

// The options each command takes; true: the option takes a value.
const std::map<std::string, bool>& optionsOf(Command command) {
    static const std::map<std::string, bool> transfer = {
        {"--source", true},
        {"--source-env", true},
        {"--target", true},
        {"--target-env", true},
        {"--items", true},
        {"--all", false},
        {"--system", false},
        {"--user", false},
        {"--mode", true},
        {"--archive", true},
        {"--keep-archive", false},
        {"--on-error", true},
        {"--add-missing-columns", true},
        {"--dry-run", false},
        {"--login-timeout", true},
        {"--query-timeout", true},
        {"--rows-per-batch", true},
        {"--report", true},
        {"--no-proof", false},
    };
    static const std::map<std::string, bool> compare = {
        {"--source", true}, {"--source-env", true},    {"--target", true},       {"--target-env", true},
        {"--items", true},  {"--all", false},          {"--system", false},      {"--user", false},
        {"--report", true}, {"--login-timeout", true}, {"--query-timeout", true}};
    static const std::map<std::string, bool> catalogue = {
        {"--source", true}, {"--source-env", true}, {"--login-timeout", true}, {"--query-timeout", true}};
    static const std::map<std::string, bool> wizard = {
        {"--source", true}, {"--source-env", true}, {"--target", true}, {"--target-env", true}};
    if (command == Command::Wizard) return wizard;
    if (command == Command::Compare) return compare;
    return command == Command::Transfer ? transfer : catalogue;
}

// Takes the connection option NAME or NAME-env (exactly one) from GIVEN
// into VALUE and FROM; MISSING says that neither was given.
void takeConnection(std::map<std::string, std::string>& given, const std::string& name, std::string& value, From& from,
                    const char* missing) {
    const std::string fromVariable = name + "-env";
    const bool plain = given.contains(name);
    const bool variable = given.contains(fromVariable);
    if (plain && variable) throw UsageError(texts::kEitherOption + name + "、" + fromVariable);
    if (!plain && !variable) throw UsageError(missing);
    value = given[variable ? fromVariable : name];
    from = variable ? From::Environment : value == "-" ? From::Input : From::Argument;
}

// The connection string that VALUE names as FROM says; OPTION names it in
// the error.
std::string connectionString(const std::string& option, const std::string& value, From from, std::istream& input) {
    switch (from) {
    case From::Argument: return value;
    case From::Environment: {
        const char* text = std::getenv(value.c_str());
        if (text == nullptr || *text == '\0') throw UsageError(texts::kNoVariable + value);
        return text;
    }
    case From::Input: break;
    }
    std::string line;
    if (std::getline(input, line) && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) throw UsageError(texts::kNoInputLine + option);
    return line;
}

// The whole number of seconds that OPTION gives, if given; at most a day.
void takeSeconds(std::map<std::string, std::string>& given, const std::string& option, int& seconds) {
    if (!given.contains(option)) return;
    const std::string& value = given[option];
    int parsed = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || parsed < 0 || parsed > 86400)
        throw UsageError(texts::kBadValue + option + "=" + value);
    seconds = parsed;
}

}  // namespace

int usageError(const std::string& text) {
    err(texts::kUsageError + text + texts::kSeeUsage);
    return exit_status::kUsage;
}

Arguments parseArguments(const std::vector<std::string>& args, bool interactive) {
    Arguments parsed;
    parsed.command = Command::Wizard;
    if (args.empty()) return parsed;
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return Arguments{};
    if (args[0] == "--version") {
        parsed.command = Command::Version;
        return parsed;
    }
    std::size_t first = 1;
    if (args[0] == "transfer")
        parsed.command = Command::Transfer;
    else if (args[0] == "catalogue")
        parsed.command = Command::Catalogue;
    else if (args[0] == "compare")
        parsed.command = Command::Compare;
    else if (args[0].starts_with("--source") || args[0].starts_with("--target"))
        first = 0;
    else
        throw UsageError(texts::kUnknownCommand + args[0]);

    std::map<std::string, std::string> given;
    const std::map<std::string, bool>& known = optionsOf(parsed.command);
    for (std::size_t i = first; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") return Arguments{};
        const auto option = known.find(name);
        if (option == known.end()) throw UsageError(texts::kUnknownOption + name);
        if (option->second && !value) {
            if (i + 1 == args.size()) throw UsageError(texts::kMissingValue + name);
            value = args[++i];
        }
        if (!option->second && value) throw UsageError(texts::kTakesNoValue + name);
        if (!given.emplace(name, value.value_or("")).second) throw UsageError(texts::kRepeatedOption + name);
    }

    takeConnection(given, "--source", parsed.source, parsed.sourceFrom, texts::kMissingSource);
    takeSeconds(given, "--login-timeout", parsed.loginTimeout);
    takeSeconds(given, "--query-timeout", parsed.queryTimeout);
    if (parsed.command == Command::Catalogue) return parsed;
    takeConnection(given, "--target", parsed.target, parsed.targetFrom, texts::kMissingTarget);
    if (parsed.command == Command::Wizard) return parsed;
    // Standard input holds connection strings, not answers.
    interactive = interactive && parsed.sourceFrom != From::Input && parsed.targetFrom != From::Input;

    const std::map<std::string, Choice> choices = {
        {"--items", Choice::Items}, {"--all", Choice::All}, {"--system", Choice::System}, {"--user", Choice::User}};
    int chosen = 0;
    for (const auto& [option, choice] : choices)
        if (given.contains(option)) {
            parsed.choice = choice;
            ++chosen;
        }
    if (chosen != 1) throw UsageError(texts::kOneSelection);
    parsed.items = given["--items"];
    if (parsed.command == Command::Compare) {
        if (given.contains("--report")) parsed.report = given["--report"];
        return parsed;
    }

    if (given.contains("--mode"))
        parsed.mode = pick<Mode>("--mode", given["--mode"],
                                 {{"replace", Mode::Replace}, {"append", Mode::Append}, {"verify", Mode::Verify}});
    parsed.onError = interactive ? OnError::Ask : OnError::Abort;
    if (given.contains("--on-error"))
        parsed.onError = pick<OnError>(
            "--on-error", given["--on-error"],
            {{"abort", OnError::Abort}, {"retry", OnError::Retry}, {"ignore", OnError::Ignore}, {"ask", OnError::Ask}});
    parsed.addColumns = interactive ? AddColumns::Ask : AddColumns::No;
    if (given.contains("--add-missing-columns"))
        parsed.addColumns =
            pick<AddColumns>("--add-missing-columns", given["--add-missing-columns"],
                             {{"yes", AddColumns::Yes}, {"no", AddColumns::No}, {"ask", AddColumns::Ask}});
    if (given.contains("--archive")) {
        if (given["--archive"].empty()) throw UsageError(std::string(texts::kBadValue) + "--archive=");
        parsed.archive = given["--archive"];
    }
    parsed.keepArchive = given.contains("--keep-archive");
    parsed.dryRun = given.contains("--dry-run");
    if (given.contains("--rows-per-batch")) {
        const std::optional<int> rows = ParseRowsPerBatch(given["--rows-per-batch"]);
        if (!rows) throw UsageError(texts::kBadValue + std::string("--rows-per-batch=") + given["--rows-per-batch"]);
        parsed.rowsPerBatch = *rows;
    }
    parsed.proof = !given.contains("--no-proof");
    if (given.contains("--report")) {
        if (given["--report"].empty()) throw UsageError(std::string(texts::kBadValue) + "--report=");
        parsed.report = given["--report"];
    }
    return parsed;
}

void readConnectionStrings(Arguments& arguments, std::istream& input) {
    if (arguments.command == Command::Help || arguments.command == Command::Version) return;
    if (arguments.command == Command::Wizard && arguments.source.empty()) return;
    arguments.source = connectionString("--source", arguments.source, arguments.sourceFrom, input);
    if (arguments.command != Command::Catalogue)
        arguments.target = connectionString("--target", arguments.target, arguments.targetFrom, input);
}

bool passwordOnCommandLine(const Arguments& arguments) {
    const auto visible = [](const std::string& text, From from) {
        return from == From::Argument && !db::ConnectionString::parse(text).value("Pwd").empty();
    };
    return visible(arguments.source, arguments.sourceFrom) || visible(arguments.target, arguments.targetFrom);
}

}  // namespace orvo::host
