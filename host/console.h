// The command line's only way to the terminal: every text goes through
// here and has its secrets masked first (all but the program's fixed
// usage), so that no password given in a connection string reaches the
// output, whoever wrote the text (the driver's messages included). One
// thread.
#pragma once

#include <string>
#include <string_view>

namespace orvo::host {

// Registers the password of every argument that reads as a connection
// string with one ("Pwd=" or "Password="), so that its value is masked
// wherever it shows up. Call before anything is printed.
void registerSecrets(int argc, char** argv);
// Registers the password of CONNECTIONSTRING (one read from elsewhere).
void registerSecret(const std::string& connectionString);

// TEXT with every "Pwd=..." / "Password=..." value and every registered
// password of 4 characters or more replaced by "****"; CR LF becomes LF.
std::string masked(std::string_view text);

// Writes TEXT, masked, to standard output / standard error, flushed.
// After keepOutputFor(), out() writes to standard error as well.
void out(std::string_view text);
void err(std::string_view text);
// Writes a fixed text of the program's own, which can hold no secret, to
// standard output as it stands: the usage, whose example connection string
// would lose its password placeholder to the masking.
void outFixed(std::string_view text);

// Standard output is kept for one document (a report written there):
// everything out() writes goes to standard error from here on.
void keepOutputFor();
// Writes TEXT, which holds no secret, to standard output as it stands.
void outDocument(std::string_view text);

// Whether standard input / standard error is a terminal.
bool inputIsTerminal();
bool errorIsTerminal();

}  // namespace orvo::host
