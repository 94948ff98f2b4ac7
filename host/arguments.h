// The command line's arguments, checked before anything connects.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvo::host {

// Wrong usage: the text says what is wrong (no usage attached).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { Help, Transfer, Catalogue };
enum class Choice { Items, All, System, User };
enum class Mode { Replace, Append, Verify };
enum class OnError { Abort, Retry, Ignore, Ask };
enum class AddColumns { Yes, No, Ask };

struct Arguments {
    Command command = Command::Help;
    std::string source;
    std::string target;
    Choice choice = Choice::Items;
    std::string items;  // --items LIST as given
    Mode mode = Mode::Replace;
    std::optional<std::string> archive;
    bool keepArchive = false;
    OnError onError = OnError::Abort;
    AddColumns addColumns = AddColumns::No;
    bool dryRun = false;
};

// Reads ARGS (without the program name). INTERACTIVE (standard input is a
// terminal) makes ask the default answer policy. Throws UsageError.
Arguments parseArguments(const std::vector<std::string>& args, bool interactive);

}  // namespace orvo::host
