// The command line's arguments, checked before anything connects.
#pragma once

#include <istream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/db/connection.h"
#include "core/orvo_bie.h"

namespace orvo::host {

// Wrong usage: the text says what is wrong (no usage attached).
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Wizard: the launcher (no arguments, or only the two connections).
enum class Command { Help, Version, Transfer, Catalogue, Compare, Wizard };
enum class Choice { Items, All, System, User };
enum class Mode { Replace, Append, Verify };
enum class OnError { Abort, Retry, Ignore, Ask };
enum class AddColumns { Yes, No, Ask };
// Where a connection string is read from: the option's value, the
// environment variable it names (--source-env), or a line of standard
// input (--source -).
enum class From { Argument, Environment, Input };

struct Arguments {
    Command command = Command::Help;
    // The connection strings once readConnectionStrings has run; before,
    // the option's value (a variable's name, "-").
    std::string source;
    std::string target;
    From sourceFrom = From::Argument;
    From targetFrom = From::Argument;
    Choice choice = Choice::Items;
    std::string items;  // --items LIST as given
    Mode mode = Mode::Replace;
    std::optional<std::string> archive;
    bool keepArchive = false;
    OnError onError = OnError::Abort;
    AddColumns addColumns = AddColumns::No;
    bool dryRun = false;
    // Seconds to wait for a login and for each batch (0: no limit).
    int loginTimeout = db::kDefaultConnectionTimeout;
    int queryTimeout = db::kDefaultCommandTimeout;
    int rowsPerBatch = kDefaultRowsPerBatch;
    // --report FILE: the run report's JSON also written there; "-" for
    // standard output, which then carries nothing else.
    std::optional<std::string> report;
    // --no-proof: the target's rows are not read back before a commit.
    bool proof = true;
};

// Reads ARGS (without the program name). INTERACTIVE (standard input is a
// terminal) makes ask the default answer policy, unless a connection string
// is to be read from standard input. Throws UsageError.
Arguments parseArguments(const std::vector<std::string>& args, bool interactive);

// Replaces the source and target that name a variable or standard input by
// the connection strings read from there: INPUT gives one line for each,
// the source's first. Throws UsageError for an unset or empty variable and
// a missing or empty line.
void readConnectionStrings(Arguments& arguments, std::istream& input);

// Whether a connection string given as an option's value holds a password,
// which other users of the machine can read from the process list.
bool passwordOnCommandLine(const Arguments& arguments);

}  // namespace orvo::host
