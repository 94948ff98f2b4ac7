// The script runner: executes a T-SQL script file batch by batch, batches
// ended by lines that read GO.
#pragma once

#include <memory>
#include <string>

#include "core/db/connection.h"
#include "core/text_file.h"
#include "core/ui/message_service.h"

namespace orvo {

// Runs the script that READER (owned from here on; closed when done, also
// after an abort) is open on against CONNECTION, switching to DATABASE
// before each batch with "Use [DATABASE]". A failed batch sets ErrorFlag to
// -1 and, while Options.ShowErr is set, asks Abort/Retry/Ignore through the
// message service (Ignore clears ShowErr). With SHOWPROGRESS, BAR advances
// by one per batch while below its maximum, and events are pumped after
// each step. No READER: returns at once. Never throws.
void RunScript(db::Connection& connection, std::unique_ptr<TextReader> reader, const std::string& database,
               bool showProgress, ui::ProgressBar* bar);

// "Use [" + DATABASE + "]" with every "]" doubled.
std::string UseStatement(const std::string& database);

// The Abort/Retry/Ignore prompt's text for a failed BATCH.
std::string ScriptErrorPrompt(const std::string& description, const std::string& source, const std::string& batch);

}  // namespace orvo
