// The sample Orvo account sets of tests/fixtures/accounts, loaded through
// the real driver, and a generator of large sets for tests and benchmarks.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/odbc_client.h"
#include "tests/support/sandbox_process.h"

namespace orvo::test {

enum class AccountSet {
    Empty,   // the schema and the rows a new account makes for itself
    Source,  // the account in use, with data in every table
    Target,  // an older copy of it: fewer rows, some renamed, some its own
};

// The tables that an account set holds, in the order its data is loaded
// (a table after the tables it refers to).
const std::vector<std::string>& accountTables();

// Creates DATABASE afresh on SANDBOX (dropping one of that name; no session
// may be using it) and loads the schema, the set's data, the foreign keys
// (checked against the data) and the audit trigger. Throws
// std::runtime_error naming the file and batch when a batch fails.
void loadAccountSet(SandboxProcess& sandbox, const std::string& database, AccountSet which);

// Makes DATABASE on SANDBOX when missing and gives it only what marks an
// Orvo account set to the component: t_SystemProfile with Base/Version
// VERSION and IC/ICClosed IC_CLOSED, made afresh.
void profileDatabase(SandboxProcess& sandbox, const std::string& database, const char* version, const char* icClosed);

// Adds COUNT materials to the account set in DATABASE: a t_Item row of
// class 4 and a t_ICItem row each, keys after the largest FItemID, numbers
// "9." + key, the smallest unit and detail account the set has (or NULL).
// Sent as multi-row INSERTs. Throws std::runtime_error when a batch fails.
void generateMaterials(SandboxProcess& sandbox, const std::string& database, int count);

// The batches of a script: the text between lines that read GO (trimmed,
// any letter case); text after the last GO line is not a batch.
std::vector<std::string> scriptBatches(std::string_view script);

// Runs the batches of the script at PATH on CONNECTION, in order. Throws
// std::runtime_error naming the file and batch when one fails.
void runScriptFile(OdbcConnection& connection, const std::filesystem::path& path);

}  // namespace orvo::test
