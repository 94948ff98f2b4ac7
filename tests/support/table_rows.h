// Tables of the sample account sets read as text rows, so that a target can
// be compared with its source after a transfer, and the tables that the
// default catalogue's items write.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/sandbox_process.h"

namespace orvo::test {

// A table's rows as read: FNumber (when the table has one) and the row's
// values joined by "|".
using KeyedRows = std::vector<std::pair<std::string, std::string>>;

// TABLE's rows in DATABASE on SANDBOX, filtered by WHERE (" WHERE ..." or
// empty). The timestamp column and FStatus, which a run's last batch
// rewrites, are left out. A NULL or empty text arrives as one blank (the
// INSERT statements write both so), and all three read "NULL". Throws
// std::runtime_error when the table cannot be read.
KeyedRows readKeyedRows(SandboxProcess& sandbox, const std::string& database, const std::string& table,
                        const std::string& where = {});

// The lines of ROWS, sorted.
std::vector<std::string> sortedLines(const KeyedRows& rows);

// readKeyedRows' lines, sorted.
std::vector<std::string> tableRows(SandboxProcess& sandbox, const std::string& database, const std::string& table,
                                   const std::string& where = {});

// The rows that only one of two sorted row lists holds, marked "-" (only in
// EXPECTED) and "+" (only in ACTUAL): empty when they are equal, and short
// failure output when not.
std::vector<std::string> rowDifference(const std::vector<std::string>& expected,
                                       const std::vector<std::string>& actual);

// A table that a catalogue item writes, with the filter that source and
// target share for it.
struct ItemTable {
    const char* table;
    const char* where;
};

// The tables of the default catalogue's items 1 (suppliers), 3 (stocks),
// 4 (materials), 8 (units) and 9 (accounts); none for the others.
std::vector<ItemTable> itemTables(int item);

}  // namespace orvo::test
