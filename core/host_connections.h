// What a host's connection strings go through: ShowByDefault opens the
// shared connections with them, and the options step reads the connection
// descriptions back from the open connections. Used by the public class and
// the command line, on the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/db/connection.h"
#include "core/orvo_bie.h"
#include "core/texts.h"

namespace orvo {

// Opens CONNECTION with CONNECTIONSTRING passed unchanged, empty user and
// password, options unspecified. On failure shows the failure's details
// (ShowMessage with an empty text) and returns false; the connection stays
// closed.
bool openWithConnectionString(db::Connection& connection, const std::string& connectionString);

// The five properties "DBMS Name", "Data Source", "Initial Catalog",
// "User ID" and "Password" of CONNECTION as a connection description; a
// property that cannot be read leaves its field empty.
DbConnectInfo ConnectInfoOf(const db::Connection& connection);

// The version message of the options step's Next for COMPARISON (1: the
// source is newer, -1: older), naming SourceInfo's and TargetInfo's
// server and database; CONCLUSION is its last line (the data transfer
// mode's box ends it differently).
std::string versionRefusal(std::int16_t comparison, const char* conclusion = texts::kVersionRefusedNext);

// Whether the target's business part is in use: its profile value
// IC/ICClosed, read as a 16-bit number, is 1. A value that cannot be read
// (reported by GetProfileValue) counts as not in use.
bool targetRefusesReplace();

// The replace refusal, naming TargetInfo's server and database.
std::string replaceRefusal();

}  // namespace orvo
