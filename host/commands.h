// The command line's commands. Each runs on the calling thread with the
// shared state, prints through host/console.h and returns the exit status.
#pragma once

#include <optional>

#include "catalogue/catalogue.h"
#include "core/db/recordset.h"
#include "host/arguments.h"

namespace orvo::host {

namespace exit_status {
constexpr int kDone = 0;     // every item ended without a failed batch
constexpr int kFailed = 1;   // an item failed, or nothing could run
constexpr int kUsage = 2;    // wrong usage, or a connection that cannot be opened
constexpr int kRefused = 3;  // refused before anything ran: versions, replace mode, a run in progress
}  // namespace exit_status

// Writes "orvobaseie：" + TEXT and the hint to the usage; kUsage.
int usageError(const std::string& text);

// The command that ARGV names, run to its end: the arguments checked, the
// connection strings read (and their passwords registered for masking), a
// warning when a password stands on the command line. The exit status.
int runCommandLine(int argc, char** argv);

// Opens both connections as ShowByDefault does, checks versions and the
// replace mode as the options step does, selects the items with their
// prerequisites, and runs the engine as the progress dialog does.
int runTransfer(const Arguments& arguments);

// Opens both connections, reads the source's catalogue without installing
// or changing anything, and compares the chosen items' tables in the two
// databases by user key (engine::compareItem): one line per table, the
// first differing keys, a summary; with --report the JSON. kDone when every
// table holds the same rows on both sides, kFailed otherwise.
int runCompare(const Arguments& arguments);

// Opens the source as ShowByDefault does and lists its catalogue (installing
// the default one when missing): number, name, kind, tables, needs.
int runCatalogue(const Arguments& arguments);

// OpenCatalogue, which installs or replaces the source's catalogue where
// needed, or with DRYRUN leaves it alone; prints where the rows come from
// when that is not simply the source's catalogue (a dry run always says).
// Nothing on failure (the message has been shown).
std::optional<db::Recordset> openCatalogue(bool dryRun);

// The launcher, in the ERP client's part: loads libOrvoBaseImpExp.so at run
// time from the component's folder (beside the program in the build tree,
// lib/OrvoBaseIE under the install prefix) and calls its Show, or its
// ShowByDefault with the two connection strings. A library that cannot be
// loaded, no display, or a wizard that cannot load: one line on standard
// error and kFailed.
int runLauncher(const Arguments& arguments);

}  // namespace orvo::host
