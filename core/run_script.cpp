#include "core/run_script.h"

#include <algorithm>
#include <optional>

#include "core/db/command.h"
#include "core/orvo_bie.h"
#include "core/texts.h"

namespace orvo {
namespace {

std::string trimSpaces(const std::string& line) {
    const auto begin = line.find_first_not_of(' ');
    if (begin == std::string::npos) return {};
    return line.substr(begin, line.find_last_not_of(' ') - begin + 1);
}

bool isGo(const std::string& trimmed) {
    return trimmed.size() == 2 && (trimmed[0] == 'G' || trimmed[0] == 'g') && (trimmed[1] == 'O' || trimmed[1] == 'o');
}

// The next line, or nothing at the end or when reading fails (which ends
// the script as its end would).
std::optional<std::string> nextLine(TextReader& reader) {
    try {
        if (reader.AtEndOfStream()) return std::nullopt;
        return reader.ReadLine();
    } catch (const Failure&) {
        return std::nullopt;
    }
}

// Runs one batch: the "Use" on the connection itself, then the batch
// through the command. The failure of the batch wins over that of the
// "Use" when both fail.
std::optional<Failure> runBatch(db::Connection& connection, db::Command& command, const std::string& database,
                                const std::string& batch) {
    std::optional<Failure> failure;
    try {
        connection.Execute(UseStatement(database));
    } catch (const Failure& f) {
        failure = f;
    }
    try {
        command.setCommandText(batch);
        command.Execute();
    } catch (const Failure& f) {
        failure = f;
    }
    return failure;
}

}  // namespace

std::string UseStatement(const std::string& database) {
    std::string quoted;
    for (const char c : database) {
        quoted += c;
        if (c == ']') quoted += ']';
    }
    return "Use [" + quoted + "]";
}

std::string ScriptErrorPrompt(const std::string& description, const std::string& source, const std::string& batch) {
    const std::string crlf = texts::kCrLf;
    return texts::kScriptErrorHead + crlf + texts::kCause + description + crlf + texts::kSource + source + crlf +
           texts::kScriptStatements + crlf + batch + texts::kScriptSyntax + crlf + texts::kScriptAbort + crlf +
           texts::kScriptRetry + crlf + texts::kScriptIgnore + crlf;
}

void RunScript(db::Connection& connection, std::unique_ptr<TextReader> reader, const std::string& database,
               bool showProgress, ui::ProgressBar* bar) {
    if (!reader) return;
    OrvoBIE& state = OrvoBIE::shared();
    db::Command command;
    command.setActiveConnection(connection);
    command.setCommandType(db::adCmdUnknown);
    std::string batch;
    while (const std::optional<std::string> line = nextLine(*reader)) {
        const std::string trimmed = trimSpaces(*line);
        if (!isGo(trimmed)) {
            batch += trimmed + texts::kCrLf;
            continue;
        }
        if (const std::optional<Failure> failure = runBatch(connection, command, database, batch)) {
            state.Pending.set(*failure);
            state.ErrorFlag = -1;
            if (state.Options.ShowErr) {
                const ui::Answer answer =
                    ui::messages().show(ScriptErrorPrompt(failure->description(), failure->source(), batch),
                                        texts::kMessageTitle, ui::style::Exclamation | ui::style::AbortRetryIgnore);
                if (answer == ui::Answer::Abort) {
                    reader->Close();
                    state.Pending.clear();
                    return;
                }
                if (answer == ui::Answer::Ignore) state.Options.ShowErr = false;
            }
            state.Pending.clear();
        }
        if (showProgress && bar != nullptr && bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + 1);
            ui::events().processEvents();
        }
        batch.clear();
    }
    reader->Close();
}

}  // namespace orvo
