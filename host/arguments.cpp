#include "host/arguments.h"

#include <map>

#include "host/commands.h"
#include "host/console.h"
#include "host/texts.h"

namespace orvo::host {
namespace {

template <class T> T pick(const std::string& option, const std::string& value, const std::map<std::string, T>& names) {
    const auto found = names.find(value);
    if (found == names.end()) throw UsageError(texts::kBadValue + option + ": '" + value + "'");
    return found->second;
}

// The options each command takes; true: the option takes a value.
const std::map<std::string, bool>& optionsOf(Command command) {
    static const std::map<std::string, bool> transfer = {
        {"--source", true},  {"--target", true},        {"--items", true},    {"--all", false},
        {"--system", false}, {"--user", false},         {"--mode", true},     {"--archive", true},
        {"--keep-archive", false}, {"--on-error", true}, {"--add-missing-columns", true}, {"--dry-run", false},
    };
    static const std::map<std::string, bool> catalogue = {{"--source", true}};
    return command == Command::Transfer ? transfer : catalogue;
}

}  // namespace

int usageError(const std::string& text) {
    err(texts::kUsageError + text + texts::kSeeUsage);
    return exit_status::kUsage;
}

Arguments parseArguments(const std::vector<std::string>& args, bool interactive) {
    Arguments parsed;
    if (args.empty()) throw UsageError(texts::kNoCommand);
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") return parsed;
    if (args[0] == "transfer")
        parsed.command = Command::Transfer;
    else if (args[0] == "catalogue")
        parsed.command = Command::Catalogue;
    else
        throw UsageError(texts::kUnknownCommand + args[0] + "'");

    std::map<std::string, std::string> given;
    const std::map<std::string, bool>& known = optionsOf(parsed.command);
    for (std::size_t i = 1; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
        }
        if (name == "--help" || name == "-h") return Arguments{};
        const auto option = known.find(name);
        if (option == known.end()) throw UsageError(texts::kUnknownOption + name + "'");
        if (option->second && !value) {
            if (i + 1 == args.size()) throw UsageError(texts::kMissingValue + name);
            value = args[++i];
        }
        if (!option->second && value) throw UsageError(texts::kBadValue + name + ": '" + *value + "'");
        if (!given.emplace(name, value.value_or("")).second) throw UsageError(texts::kRepeatedOption + name);
    }

    if (!given.contains("--source")) throw UsageError(texts::kMissingSource);
    parsed.source = given["--source"];
    if (parsed.command == Command::Catalogue) return parsed;
    if (!given.contains("--target")) throw UsageError(texts::kMissingTarget);
    parsed.target = given["--target"];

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

    if (given.contains("--mode"))
        parsed.mode = pick<Mode>("--mode", given["--mode"],
                                 {{"replace", Mode::Replace}, {"append", Mode::Append}, {"verify", Mode::Verify}});
    parsed.onError = interactive ? OnError::Ask : OnError::Abort;
    if (given.contains("--on-error"))
        parsed.onError = pick<OnError>("--on-error", given["--on-error"],
                                       {{"abort", OnError::Abort}, {"retry", OnError::Retry},
                                        {"ignore", OnError::Ignore}, {"ask", OnError::Ask}});
    parsed.addColumns = interactive ? AddColumns::Ask : AddColumns::No;
    if (given.contains("--add-missing-columns"))
        parsed.addColumns = pick<AddColumns>("--add-missing-columns", given["--add-missing-columns"],
                                             {{"yes", AddColumns::Yes}, {"no", AddColumns::No}, {"ask", AddColumns::Ask}});
    if (given.contains("--archive")) {
        if (given["--archive"].empty()) throw UsageError(std::string(texts::kBadValue) + "--archive: ''");
        parsed.archive = given["--archive"];
    }
    parsed.keepArchive = given.contains("--keep-archive");
    parsed.dryRun = given.contains("--dry-run");
    return parsed;
}

}  // namespace orvo::host
