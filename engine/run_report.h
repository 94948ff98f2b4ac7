// The run report: what a run did, as a JSON file to script against and an
// HTML page to read and file, with the same content. Neither holds a
// password or a connection string: only server and database names.
#pragma once

#include <string>

#include "engine/item_outcome.h"

namespace orvo::engine {

// The JSON text of RUN (schema "orvobaseie-run-report/1", described in
// README), indented, UTF-8.
std::string reportJson(const RunOutcome& run);

// A page in Chinese that needs no script and nothing from the network:
// the run's settings, a summary, the items that need attention first, then
// every item with its tables' counts.
std::string reportHtml(const RunOutcome& run);

struct ReportFiles {
    std::string json;
    std::string html;
};

// Writes both files of RUN into FOLDER (ending in "/"), named by the run's
// start time ("OrvoRun-20261214-103831.json"), and deletes the oldest pairs
// there beyond the newest KEEP. Throws Failure when a file cannot be
// written.
inline constexpr int kReportsKept = 50;
ReportFiles writeRunReport(const RunOutcome& run, const std::string& folder, int keep = kReportsKept);

// Writes the JSON of RUN to PATH, replacing it. Throws Failure when it
// cannot.
void writeReportJson(const RunOutcome& run, const std::string& path);

}  // namespace orvo::engine
